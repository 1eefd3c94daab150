/*
 * Builds the drag data that the drop tests hand to drop targets. Create returns an object already
 * holding one reference, which the caller adopts; Release deletes it when the count reaches zero.
 * QueryGetData and GetData both go through Offers, so each object answers for exactly one format:
 * a wide file list, or, in text mode, the same null-separated paths as plain text.
 */
#include "tests/win32/file_list_data.h"

#include <shlobj.h>

#include <cstring>

namespace quorlin::testing {

FileListData* FileListData::Create(std::vector<std::wstring> paths, bool text_only) {
  return new FileListData(std::move(paths), text_only);
}

HRESULT FileListData::QueryInterface(REFIID id, void** object) {
  if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDataObject)) {
    *object = static_cast<IDataObject*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG FileListData::Release() {
  const ULONG left = --references_;
  if (left == 0) delete this;
  return left;
}

// Any request for the other format, another aspect, or a medium without HGLOBAL is refused with
// DV_E_FORMATETC.
bool FileListData::Offers(const FORMATETC& format) const {
  const CLIPFORMAT wanted = text_only_ ? CF_UNICODETEXT : CF_HDROP;
  return format.cfFormat == wanted && format.dwAspect == DVASPECT_CONTENT && (format.tymed & TYMED_HGLOBAL) != 0;
}

HRESULT FileListData::QueryGetData(FORMATETC* format) { return Offers(*format) ? S_OK : DV_E_FORMATETC; }

HRESULT FileListData::GetData(FORMATETC* format, STGMEDIUM* medium) {
  if (!Offers(*format)) return DV_E_FORMATETC;
  // DROPFILES, then each path with its terminator, then one more.
  std::wstring names;
  for (const std::wstring& path : paths_) names += path + L'\0';
  names += L'\0';
  // For paths a and bc, names is a\0bc\0\0, which is six wide characters, so size is
  // sizeof(DROPFILES) plus 12 bytes.
  const std::size_t size = sizeof(DROPFILES) + names.size() * sizeof(wchar_t);
  const HGLOBAL global = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
  if (global == nullptr) return E_OUTOFMEMORY;
  auto* bytes = static_cast<unsigned char*>(GlobalLock(global));
  // Text mode copies the names to the start of the block; the unused header-sized tail stays
  // zero-filled.
  if (text_only_) {
    std::memcpy(bytes, names.data(), names.size() * sizeof(wchar_t));
  } else {
    auto* header = reinterpret_cast<DROPFILES*>(bytes);
    header->pFiles = sizeof(DROPFILES);
    header->fWide = TRUE;
    std::memcpy(bytes + sizeof(DROPFILES), names.data(), names.size() * sizeof(wchar_t));
  }
  GlobalUnlock(global);
  medium->tymed = TYMED_HGLOBAL;
  medium->hGlobal = global;
  // With no releasing object set, the receiver frees the block.
  medium->pUnkForRelease = nullptr;
  return S_OK;
}

}  // namespace quorlin::testing
