#pragma once

#include <ole2.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/form/drop_effect.h"

namespace quorlin {

// A drop slot: the OLE drop target of one window (a picture panel). It only
// decides the drop effect and, on a drop, reads the shell's file list and
// hands the paths on as one FilesDropped text; the loading is the
// handler's.
//
// Only data that offers the shell's file list (CF_HDROP) is accepted; the
// effect follows the keys held and the effects the source allows (see
// ChooseDropEffect). What a drop reports back as done is never "move" (see
// PerformedDropEffect).
class DropTarget : public IDropTarget {
 public:
  using FilesDropped = std::function<void(const std::string& text)>;

  // COM objects live on the heap and go with their last reference.
  static DropTarget* Create(FilesDropped on_files_dropped);

  // Makes this slot the drop target of `window`; false when the system
  // refuses (no OLE on this thread, a window that has a target already).
  bool Register(HWND window);
  // Unbinds the slot; nothing when unbound.
  void Revoke();
  // While `busy` answers true every drag is refused (effect none) and no
  // drop is taken, as the window refuses its other input meanwhile.
  void RefuseWhile(std::function<bool()> busy) { busy_ = std::move(busy); }
  HWND bound_window() const { return bound_; }

  // IUnknown:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // IDropTarget:
  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) override;
  HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL point, DWORD* effect) override;
  HRESULT STDMETHODCALLTYPE DragLeave() override;
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) override;

 private:
  explicit DropTarget(FilesDropped on_files_dropped);
  virtual ~DropTarget() = default;

  DropEffect EffectFor(DWORD keys, DWORD allowed) const;

  LONG references_ = 1;
  FilesDropped on_files_dropped_;
  std::function<bool()> busy_;
  HWND bound_ = nullptr;
  // Whether the drag now over the window offers a file list: set when it
  // enters, cleared when it leaves or drops.
  bool acceptable_ = false;
};

// The paths of the shell's file list that `data` carries, in list order, as
// UTF-8; none when it carries no file list.
std::optional<std::vector<std::string>> DroppedFilePaths(IDataObject* data);

}  // namespace quorlin
