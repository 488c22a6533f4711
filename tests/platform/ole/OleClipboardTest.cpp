#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "platform/gui/WinUser.h"
#include "platform/ole/OleClipboard.h"

namespace {

// A data object over fixed blocks, counting the live ones.
class ClipTestData final : public ComObject<IDataObject> {
 public:
  static inline int Live = 0;
  explicit ClipTestData(std::map<CLIPFORMAT, std::string> data) : Data(std::move(data)) { ++Live; }
  ~ClipTestData() override { --Live; }

  HRESULT GetData(FORMATETC* f, STGMEDIUM* m) override {
    HRESULT hr = QueryGetData(f);
    if (hr != S_OK) return hr;
    const std::string& bytes = Data[f->cfFormat];
    m->tymed = TYMED_HGLOBAL;
    m->hGlobal = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    std::memcpy(GlobalLock(m->hGlobal), bytes.data(), bytes.size());
    GlobalUnlock(m->hGlobal);
    m->pUnkForRelease = nullptr;
    return S_OK;
  }
  HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT QueryGetData(FORMATETC* f) override {
    if (!Data.count(f->cfFormat)) return DV_E_FORMATETC;
    return f->tymed & TYMED_HGLOBAL ? S_OK : DV_E_TYMED;
  }
  HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return DATA_S_SAMEFORMATETC; }
  HRESULT SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT EnumFormatEtc(DWORD dir, IEnumFORMATETC** e) override {
    if (dir != DATADIR_GET) return E_NOTIMPL;
    std::vector<FORMATETC> list;
    for (auto& [cf, bytes] : Data) {
      FORMATETC f;
      f.cfFormat = cf;
      list.push_back(f);
    }
    return SHCreateStdEnumFmtEtc(static_cast<UINT>(list.size()), list.data(), e);
  }
  HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

 private:
  std::map<CLIPFORMAT, std::string> Data;
};

std::string ClassicRead(UINT format) {
  EXPECT_TRUE(OpenClipboard(nullptr));
  std::string out;
  if (HANDLE h = GetClipboardData(format)) {
    out.assign(static_cast<const char*>(GlobalLock(h)), GlobalSize(h));
    GlobalUnlock(h);
  }
  CloseClipboard();
  return out;
}

std::string OleRead(IDataObject* d, CLIPFORMAT cf) {
  FORMATETC f;
  f.cfFormat = cf;
  STGMEDIUM m;
  if (FAILED(d->GetData(&f, &m))) return "<none>";
  std::string out(static_cast<const char*>(GlobalLock(m.hGlobal)), GlobalSize(m.hGlobal));
  GlobalUnlock(m.hGlobal);
  ReleaseStgMedium(&m);
  return out;
}

}  // namespace

TEST(OleClipboard, SharesOneContentWithTheClassicCalls) {
  const CLIPFORMAT tree = static_cast<CLIPFORMAT>(RegisterClipboardFormatA("Grove Tree Data"));
  const std::string rows("\x01\x00\xffrows", 7);
  auto* data = new ClipTestData({{CF_TEXT, std::string("h\xC3\xA9llo", 7)}, {tree, rows}});
  ASSERT_EQ(OleSetClipboard(data), S_OK);
  EXPECT_EQ(OleIsCurrentClipboard(data), S_OK);
  EXPECT_EQ(ClassicRead(tree), rows);
  EXPECT_EQ(ClassicRead(CF_TEXT), std::string("h\xC3\xA9llo", 7));
  // The classic clipboard makes the wide text from the 8-bit one.
  std::string wide = ClassicRead(CF_UNICODETEXT);
  EXPECT_EQ(wide.size(), 12u);

  IDataObject* got = nullptr;
  ASSERT_EQ(OleGetClipboard(&got), S_OK);
  EXPECT_EQ(got, data);
  got->Release();
  data->Release();
  EXPECT_EQ(ClipTestData::Live, 1);  // the clipboard keeps it

  // Someone writes the clipboard the classic way: the object is let go at the next call.
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  const char plain[] = "plain";
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, sizeof plain);
  std::memcpy(GlobalLock(h), plain, sizeof plain);
  GlobalUnlock(h);
  SetClipboardData(CF_TEXT, h);
  CloseClipboard();
  EXPECT_EQ(OleIsCurrentClipboard(nullptr), S_FALSE);
  EXPECT_EQ(ClipTestData::Live, 0);

  // What the clipboard now holds reads through a data object.
  ASSERT_EQ(OleGetClipboard(&got), S_OK);
  EXPECT_EQ(OleRead(got, CF_TEXT), std::string(plain, sizeof plain));
  EXPECT_EQ(OleRead(got, tree), "<none>");
  FORMATETC f;
  f.cfFormat = CF_TEXT;
  EXPECT_EQ(got->QueryGetData(&f), S_OK);
  f.tymed = TYMED_ISTREAM;
  EXPECT_EQ(got->QueryGetData(&f), DV_E_TYMED);
  f.tymed = TYMED_HGLOBAL;
  f.dwAspect = DVASPECT_THUMBNAIL;
  EXPECT_EQ(got->QueryGetData(&f), DV_E_DVASPECT);
  f.dwAspect = DVASPECT_CONTENT;
  f.lindex = 3;
  EXPECT_EQ(got->QueryGetData(&f), DV_E_LINDEX);
  f.lindex = -1;
  f.cfFormat = tree;
  EXPECT_EQ(got->QueryGetData(&f), DV_E_FORMATETC);
  IEnumFORMATETC* en = nullptr;
  ASSERT_EQ(got->EnumFormatEtc(DATADIR_GET, &en), S_OK);
  std::vector<CLIPFORMAT> listed;
  FORMATETC e;
  while (en->Next(1, &e, nullptr) == S_OK) listed.push_back(e.cfFormat);
  en->Release();
  EXPECT_NE(std::find(listed.begin(), listed.end(), CF_TEXT), listed.end());
  EXPECT_NE(std::find(listed.begin(), listed.end(), CF_UNICODETEXT), listed.end());
  got->Release();
}

TEST(OleClipboard, FlushKeepsTheDataAfterTheObjectGoes) {
  const CLIPFORMAT rtf = static_cast<CLIPFORMAT>(RegisterClipboardFormatA("Rich Text Format"));
  auto* data = new ClipTestData({{rtf, "{\\rtf1 x}"}});
  ASSERT_EQ(OleSetClipboard(data), S_OK);
  data->Release();
  ASSERT_EQ(OleFlushClipboard(), S_OK);
  EXPECT_EQ(ClipTestData::Live, 0);
  EXPECT_EQ(ClassicRead(rtf), "{\\rtf1 x}");
  ASSERT_EQ(OleSetClipboard(nullptr), S_OK);
  EXPECT_EQ(ClassicRead(rtf), "");
  EXPECT_FALSE(IsClipboardFormatAvailable(rtf));
}

TEST(OleClipboard, ReplacingTheObjectReleasesTheOldOne) {
  auto* a = new ClipTestData({{CF_TEXT, "a"}});
  auto* b = new ClipTestData({{CF_TEXT, "b"}});
  ASSERT_EQ(OleSetClipboard(a), S_OK);
  a->Release();
  ASSERT_EQ(OleSetClipboard(b), S_OK);
  EXPECT_EQ(ClipTestData::Live, 1);
  EXPECT_EQ(OleIsCurrentClipboard(b), S_OK);
  b->Release();
  OleSetClipboard(nullptr);
  EXPECT_EQ(ClipTestData::Live, 0);
}
