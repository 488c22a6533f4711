// The tests' data object over fixed blocks that notes each format read from it.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/ole/OleData.h"

class ReadNotingData final : public ComObject<IDataObject> {
public:
  // Adopt takes over the reference that CreateBlockDataObject returns, so no extra Release is
  // needed.
  explicit ReadNotingData(std::map<UINT, std::string> blocks)
      : Blocks(ComPtr<IDataObject>::Adopt(CreateBlockDataObject(std::move(blocks)))) {}
  std::vector<UINT> Read;
  HRESULT GetData(FORMATETC* f, STGMEDIUM* m) override {
    // Noted before the call is forwarded, so failed and repeated requests show up too, in the
    // order they came.
    Read.push_back(f->cfFormat);
    return Blocks->GetData(f, m);
  }
  // Forwarded without a note, as are the format queries below: Read grows only through GetData, so
  // a caller may ask what is offered without changing the log.
  HRESULT GetDataHere(FORMATETC* f, STGMEDIUM* m) override { return Blocks->GetDataHere(f, m); }
  HRESULT QueryGetData(FORMATETC* f) override { return Blocks->QueryGetData(f); }
  HRESULT GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) override {
    return Blocks->GetCanonicalFormatEtc(in, out);
  }
  HRESULT SetData(FORMATETC* f, STGMEDIUM* m, BOOL release) override { return Blocks->SetData(f, m, release); }
  HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** e) override { return Blocks->EnumFormatEtc(direction, e); }
  HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

private:
  ComPtr<IDataObject> Blocks;
};
