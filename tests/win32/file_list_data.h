#pragma once

#include <ole2.h>

#include <string>
#include <vector>

namespace quorlin::testing {

// Dragged data as the shell offers it: a file list (CF_HDROP) of the given
// paths, or, with `text_only`, plain text and no file list. Enough of
// IDataObject for a drop target; the rest answers E_NOTIMPL.
class FileListData : public IDataObject {
 public:
  static FileListData* Create(std::vector<std::wstring> paths, bool text_only = false);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override;

  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override;
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override;
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

 private:
  FileListData(std::vector<std::wstring> paths, bool text_only)
      : paths_(std::move(paths)), text_only_(text_only) {}
  virtual ~FileListData() = default;
  bool Offers(const FORMATETC& format) const;

  ULONG references_ = 1;
  std::vector<std::wstring> paths_;
  bool text_only_;
};

}  // namespace quorlin::testing
