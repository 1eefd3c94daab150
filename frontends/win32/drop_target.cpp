/*
 * Takes files dragged onto one window through OLE drag and drop and hands their paths, as UTF-8,
 * to a handler. Register binds the target to a window. DragEnter checks once whether the data
 * offers a file list. DragEnter, DragOver and Drop then let the core's ChooseDropEffect pick the
 * effect from that check, the Ctrl and Shift keys, an optional busy callback and what the source
 * allows. On Drop, DroppedFilePaths reads the list, using two small holders that give back the
 * storage medium and unlock its memory on every return.
 */
#include "frontends/win32/drop_target.h"

#include <shellapi.h>

#include "core/form/drop_effect.h"
#include "frontends/win32/wide_text.h"

namespace quorlin {
namespace {

// A file list in global memory (CF_HDROP), for the whole content and any index.
FORMATETC FileListFormat() { return {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}; }

DWORD ToDropEffect(DropEffect effect) {
  switch (effect) {
    case DropEffect::kCopy: return DROPEFFECT_COPY;
    case DropEffect::kMove: return DROPEFFECT_MOVE;
    case DropEffect::kLink: return DROPEFFECT_LINK;
    case DropEffect::kNone: break;
  }
  return DROPEFFECT_NONE;
}

// Each DROPEFFECT bit the source allows becomes one flag of the core's AllowedEffects, in copy,
// move, link order.
AllowedEffects AllowedFrom(DWORD allowed) {
  return {(allowed & DROPEFFECT_COPY) != 0, (allowed & DROPEFFECT_MOVE) != 0, (allowed & DROPEFFECT_LINK) != 0};
}

// Gives the storage medium back on every way out.
class StorageMedium {
 public:
  StorageMedium() = default;
  ~StorageMedium() {
    if (ok_) ReleaseStgMedium(&medium_);
  }
  StorageMedium(const StorageMedium&) = delete;
  StorageMedium& operator=(const StorageMedium&) = delete;

  bool Get(IDataObject* data, FORMATETC format) {
    ok_ = SUCCEEDED(data->GetData(&format, &medium_));
    // A medium of another type is still released by the destructor, but it counts as unusable.
    return ok_ && medium_.tymed == TYMED_HGLOBAL && medium_.hGlobal != nullptr;
  }
  HGLOBAL global() const { return medium_.hGlobal; }

 private:
  STGMEDIUM medium_{};
  bool ok_ = false;
};

// Keeps a global memory block locked while it is read.
class LockedGlobal {
 public:
  // GlobalLock gives null on failure; the destructor then skips the unlock and the caller gives
  // up.
  explicit LockedGlobal(HGLOBAL global) : global_(global), data_(::GlobalLock(global)) {}
  ~LockedGlobal() {
    if (data_ != nullptr) GlobalUnlock(global_);
  }
  LockedGlobal(const LockedGlobal&) = delete;
  LockedGlobal& operator=(const LockedGlobal&) = delete;
  void* data() const { return data_; }

 private:
  HGLOBAL global_;
  void* data_;
};

}  // namespace

std::optional<std::vector<std::string>> DroppedFilePaths(IDataObject* data) {
  if (data == nullptr) return std::nullopt;
  StorageMedium medium;
  if (!medium.Get(data, FileListFormat())) return std::nullopt;
  const LockedGlobal lock(medium.global());
  if (lock.data() == nullptr) return std::nullopt;
  const auto list = static_cast<HDROP>(lock.data());
  // The index 0xFFFFFFFF asks for the number of files instead of a name.
  const UINT count = DragQueryFileW(list, 0xFFFFFFFF, nullptr, 0);
  std::vector<std::string> paths;
  paths.reserve(count);
  for (UINT index = 0; index < count; ++index) {
    // The wide names spell every file name the file system can hold.
    const UINT length = DragQueryFileW(list, index, nullptr, 0);
    // The length has no terminator, so the buffer gets one more; for a 10-character name the
    // buffer is 11, copied is 10, and the resize leaves 10.
    std::wstring path(length + 1, L'\0');
    const UINT copied = DragQueryFileW(list, index, path.data(), length + 1);
    path.resize(copied);
    paths.push_back(WideToUtf8(path));
  }
  return paths;
}

DropTarget* DropTarget::Create(FilesDropped on_files_dropped) { return new DropTarget(std::move(on_files_dropped)); }

DropTarget::DropTarget(FilesDropped on_files_dropped) : on_files_dropped_(std::move(on_files_dropped)) {}

bool DropTarget::Register(HWND window) {
  // One window at a time: a second Register without a Revoke in between fails.
  if (bound_ != nullptr || window == nullptr) return false;
  if (FAILED(RegisterDragDrop(window, this))) return false;
  bound_ = window;
  acceptable_ = false;
  return true;
}

void DropTarget::Revoke() {
  if (bound_ == nullptr) return;
  RevokeDragDrop(bound_);
  bound_ = nullptr;
  acceptable_ = false;
}

HRESULT DropTarget::QueryInterface(REFIID id, void** object) {
  if (object == nullptr) return E_POINTER;
  if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDropTarget)) {
    *object = static_cast<IDropTarget*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG DropTarget::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&references_)); }

ULONG DropTarget::Release() {
  const LONG left = InterlockedDecrement(&references_);
  if (left == 0) delete this;
  return static_cast<ULONG>(left);
}

DropEffect DropTarget::EffectFor(DWORD keys, DWORD allowed) const {
  // With no busy callback the window is never busy; while it reports busy, every drop is refused.
  const bool busy = busy_ && busy_();
  return ChooseDropEffect(acceptable_ && !busy, (keys & MK_CONTROL) != 0, (keys & MK_SHIFT) != 0, AllowedFrom(allowed));
}

HRESULT DropTarget::DragEnter(IDataObject* data, DWORD keys, POINTL, DWORD* effect) {
  if (effect == nullptr) return E_INVALIDARG;
  FORMATETC format = FileListFormat();
  // Only S_OK counts. S_FALSE or an error refuses the whole drag until the next DragEnter.
  acceptable_ = data != nullptr && data->QueryGetData(&format) == S_OK;
  *effect = ToDropEffect(EffectFor(keys, *effect));
  return S_OK;
}

HRESULT DropTarget::DragOver(DWORD keys, POINTL, DWORD* effect) {
  if (effect == nullptr) return E_INVALIDARG;
  *effect = ToDropEffect(EffectFor(keys, *effect));
  return S_OK;
}

HRESULT DropTarget::DragLeave() {
  // Cleared so that an acceptance cannot carry over into the next drag.
  acceptable_ = false;
  return S_OK;
}

HRESULT DropTarget::Drop(IDataObject* data, DWORD keys, POINTL, DWORD* effect) {
  if (effect == nullptr) return E_INVALIDARG;
  const AllowedEffects allowed = AllowedFrom(*effect);
  // Chosen before acceptable_ is cleared, because EffectFor reads it.
  const DropEffect chosen = EffectFor(keys, *effect);
  acceptable_ = false;
  *effect = DROPEFFECT_NONE;
  // The effect was already set to none, so each early return tells the source that nothing was
  // done.
  if (chosen == DropEffect::kNone) return S_OK;
  const std::optional<std::vector<std::string>> paths = DroppedFilePaths(data);
  if (!paths) return S_OK;
  // The source learns what was done to its file: at most a copy.
  *effect = ToDropEffect(PerformedDropEffect(chosen, allowed));
  // Held for the handler's run: it may close the window, which revokes
  // this slot and drops the window's reference.
  AddRef();
  // The handler gets all the paths as the single value that the core's JoinDroppedPaths makes of
  // them.
  on_files_dropped_(JoinDroppedPaths(*paths));
  Release();
  return S_OK;
}

}  // namespace quorlin
