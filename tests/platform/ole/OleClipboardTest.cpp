#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "platform/gui/DesktopTransfer.h"
#include "platform/gui/WinUser.h"
#include "platform/gui/WindowDriver.h"
#include "platform/ole/DesktopFormats.h"
#include "platform/ole/OleClipboard.h"

namespace {

// A data object over fixed blocks, counting the live ones and the formats asked for;
// OnGetData runs before each answer.
class ClipTestData final : public ComObject<IDataObject> {
public:
  static inline int Live = 0;
  static inline std::map<CLIPFORMAT, int> Asked;
  static inline std::function<void(CLIPFORMAT)> OnGetData;
  explicit ClipTestData(std::map<CLIPFORMAT, std::string> data) : Data(std::move(data)) { ++Live; }
  ~ClipTestData() override { --Live; }

  HRESULT GetData(FORMATETC* f, STGMEDIUM* m) override {
    HRESULT hr = QueryGetData(f);
    if (hr != S_OK) return hr;
    ++Asked[f->cfFormat];
    if (OnGetData) OnGetData(f->cfFormat);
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

namespace {

// A shown window, so that the desktop's clipboard is reached from this thread.
void NeedOfferDesktop() {
  static HWND keep = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "OleClipboardTestWnd";
    RegisterClassA(&wc);
    return CreateWindowExA(0, "OleClipboardTestWnd", "c", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr,
                           nullptr, nullptr);
  }();
  (void)keep;
  windriver::Pump();
  ASSERT_TRUE(desktop::ClipboardReachable());
}

std::string WideText(const std::u16string& s) {
  return std::string(reinterpret_cast<const char*>(s.c_str()), (s.size() + 1) * 2);
}

// Ends the run when a test hangs (a deadlock would otherwise stop the whole suite).
class HangWatch {
public:
  explicit HangWatch(const char* what)
      : Thread([this, what] {
          std::unique_lock lock(Lock);
          if (!Wake.wait_for(lock, std::chrono::seconds(60), [&] { return Done; })) {
            std::fprintf(stderr, "\nwatchdog: %s hangs; stopping the run\n", what);
            std::fflush(stderr);
            std::_Exit(3);
          }
        }) {}
  ~HangWatch() {
    {
      std::lock_guard lock(Lock);
      Done = true;
    }
    Wake.notify_all();
    Thread.join();
  }

private:
  std::mutex Lock;
  std::condition_variable Wake;
  bool Done = false;
  std::thread Thread;
};

}  // namespace

TEST(OleClipboard, FormatsAreAskedOfTheObjectOnlyWhenRead) {
  NeedOfferDesktop();
  const CLIPFORMAT rtf = static_cast<CLIPFORMAT>(RegisterClipboardFormatA("Rich Text Format"));
  const CLIPFORMAT html = static_cast<CLIPFORMAT>(RegisterClipboardFormatA("HTML Format"));
  const CLIPFORMAT tree = static_cast<CLIPFORMAT>(RegisterClipboardFormatA("Grove Tree Data"));
  const std::string rows("\x00\x01\xfe rows\x80", 8);
  const std::string rtfBytes = "{\\rtf1\\ansi caf\\'e9}";
  ClipTestData::Asked.clear();
  auto* data = new ClipTestData(
      {{CF_UNICODETEXT, WideText(u"Ёжик ✓")}, {rtf, rtfBytes}, {html, HtmlToHtmlFormat("<b>東京</b>")}, {tree, rows}});
  ASSERT_EQ(OleSetClipboard(data), S_OK);
  const DWORD sequence = GetClipboardSequenceNumber();
  // Setting asks for nothing; the formats are there all the same.
  EXPECT_TRUE(ClipTestData::Asked.empty());
  EXPECT_TRUE(IsClipboardFormatAvailable(tree));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  auto types = desktop::ClipboardTypes();
  for (const char* t : {"text/plain", "text/rtf", "text/html", "application/x-tagvane-Grove%20Tree%20Data"})
    EXPECT_NE(std::find(types.begin(), types.end(), t), types.end()) << t;
  EXPECT_TRUE(ClipTestData::Asked.empty());

  // A classic read asks for its format once; the desktop then reads the same bytes.
  EXPECT_EQ(ClassicRead(rtf), rtfBytes);
  EXPECT_EQ(ClassicRead(rtf), rtfBytes);
  EXPECT_EQ(desktop::ClipboardData("text/rtf"), std::optional<std::string>(rtfBytes));
  EXPECT_EQ(ClipTestData::Asked, (std::map<CLIPFORMAT, int>{{rtf, 1}}));
  // A read through the desktop asks for the formats of its type only.
  EXPECT_EQ(desktop::ClipboardData("text/html"), std::optional<std::string>("<b>東京</b>"));
  EXPECT_EQ(desktop::ClipboardData("text/html"), std::optional<std::string>("<b>東京</b>"));
  EXPECT_EQ(ClipTestData::Asked, (std::map<CLIPFORMAT, int>{{rtf, 1}, {html, 1}}));
  // Rendering changes no content: the object stays the clipboard's.
  EXPECT_EQ(GetClipboardSequenceNumber(), sequence);
  EXPECT_EQ(OleIsCurrentClipboard(data), S_OK);

  // Flushing asks for the rest, once each, and the data outlives the object; while
  // another thread holds the clipboard open it cannot, and keeps the object.
  data->Release();
  std::atomic<int> holder = 0;
  std::thread other([&] {
    holder = OpenClipboard(nullptr) ? 1 : 2;
    while (holder == 1) std::this_thread::yield();
    CloseClipboard();
  });
  while (holder == 0) std::this_thread::yield();
  ASSERT_EQ(holder, 1);
  EXPECT_EQ(OleFlushClipboard(), CLIPBRD_E_CANT_OPEN);
  EXPECT_EQ(ClipTestData::Live, 1);
  EXPECT_EQ(OleIsCurrentClipboard(data), S_OK);
  holder = 3;
  other.join();
  ASSERT_EQ(OleFlushClipboard(), S_OK);
  EXPECT_EQ(ClipTestData::Live, 0);
  EXPECT_EQ(ClipTestData::Asked, (std::map<CLIPFORMAT, int>{{CF_UNICODETEXT, 1}, {rtf, 1}, {html, 1}, {tree, 1}}));
  EXPECT_EQ(ClassicRead(tree), rows);
  EXPECT_EQ(ClassicRead(rtf), rtfBytes);
  EXPECT_EQ(desktop::ClipboardData("text/plain"), std::optional<std::string>("Ёжик ✓"));
  EXPECT_EQ(desktop::ClipboardData("application/x-tagvane-Grove%20Tree%20Data"), std::optional<std::string>(rows));
  EXPECT_EQ(GetClipboardSequenceNumber(), sequence);

  // Once other content replaces it, the offer answers nothing stale.
  auto* next = new ClipTestData({{CF_UNICODETEXT, WideText(u"next")}});
  ASSERT_EQ(OleSetClipboard(next), S_OK);
  next->Release();
  EXPECT_EQ(desktop::ClipboardData("text/plain"), std::optional<std::string>("next"));
  EXPECT_EQ(desktop::ClipboardData("text/rtf"), std::nullopt);
  ASSERT_EQ(OleSetClipboard(nullptr), S_OK);
  EXPECT_EQ(ClipTestData::Live, 0);
}

TEST(OleClipboard, ReadingOurOwnOfferInProcessNeverDeadlocks) {
  NeedOfferDesktop();
  HangWatch watch("OleClipboard.ReadingOurOwnOfferInProcessNeverDeadlocks");
  const CLIPFORMAT html = static_cast<CLIPFORMAT>(RegisterClipboardFormatA("HTML Format"));
  const CLIPFORMAT tree = static_cast<CLIPFORMAT>(RegisterClipboardFormatA("Grove Tree Data"));
  ClipTestData::Asked.clear();
  auto* data = new ClipTestData(
      {{CF_UNICODETEXT, WideText(u"текст")}, {html, HtmlToHtmlFormat("<i>x</i>")}, {tree, std::string("\0t", 2)}});
  // Rendering one format reads another through the desktop edge and asks the clipboard
  // what it holds: each of these takes the clipboard's lock or renders in turn.
  std::string nested;
  ClipTestData::OnGetData = [&](CLIPFORMAT f) {
    if (f != html) return;
    nested = desktop::ClipboardData("text/plain").value_or("<none>");
    EXPECT_TRUE(IsClipboardFormatAvailable(tree));
    EXPECT_GT(CountClipboardFormats(), 0);
    GetClipboardSequenceNumber();
  };
  ASSERT_EQ(OleSetClipboard(data), S_OK);
  // The calls that look at the desktop for news see our own offer and render nothing.
  EXPECT_TRUE(IsClipboardFormatAvailable(html));
  EXPECT_GT(CountClipboardFormats(), 2);
  GetClipboardSequenceNumber();
  ASSERT_TRUE(OpenClipboard(nullptr));
  CloseClipboard();
  EXPECT_TRUE(ClipTestData::Asked.empty());

  EXPECT_EQ(desktop::ClipboardData("text/html"), std::optional<std::string>("<i>x</i>"));
  EXPECT_EQ(nested, "текст");

  // A reader on another thread holds the clipboard open while this thread (the owner
  // window's) renders.
  std::atomic<bool> done = false;
  std::string read;
  std::thread reader([&] {
    if (OpenClipboard(nullptr)) {
      if (HANDLE h = GetClipboardData(tree)) {
        read.assign(static_cast<const char*>(GlobalLock(h)), GlobalSize(h));
        GlobalUnlock(h);
      }
      CloseClipboard();
    }
    done = true;
  });
  while (!done) {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    std::this_thread::yield();
  }
  reader.join();
  EXPECT_EQ(read, std::string("\0t", 2));
  EXPECT_EQ(ClipTestData::Asked, (std::map<CLIPFORMAT, int>{{CF_UNICODETEXT, 1}, {html, 1}, {tree, 1}}));
  EXPECT_EQ(OleIsCurrentClipboard(data), S_OK);
  ClipTestData::OnGetData = nullptr;
  data->Release();
  ASSERT_EQ(OleSetClipboard(nullptr), S_OK);
  EXPECT_EQ(ClipTestData::Live, 0);
}

// What a thread put on the clipboard outlives the thread's OLE: its last OleUninitialize
// flushes it (an earlier one, or another thread's, does not), and a thread that ends
// without one renders it as it goes. Each format is asked for once.
TEST(OleClipboard, AThreadsLastOleUninitializeOrItsEndFlushesWhatItSet) {
  const CLIPFORMAT rtf = static_cast<CLIPFORMAT>(RegisterClipboardFormatA("Rich Text Format"));
  const std::string rtfBytes = "{\\rtf1 caf\\'e9}";
  ClipTestData::Asked.clear();
  int liveAfterFirst = -1, liveAfterLast = -1;
  bool currentAfterFirst = false;
  std::string readOnThread;
  std::thread([&] {
    OleInitialize(nullptr);
    OleInitialize(nullptr);
    auto* data = new ClipTestData({{rtf, rtfBytes}, {CF_UNICODETEXT, WideText(u"кот")}});
    ASSERT_EQ(OleSetClipboard(data), S_OK);
    data->Release();
    OleUninitialize();
    liveAfterFirst = ClipTestData::Live;
    currentAfterFirst = OleIsCurrentClipboard(data) == S_OK;
    OleUninitialize();
    liveAfterLast = ClipTestData::Live;
    readOnThread = ClassicRead(rtf);
  }).join();
  EXPECT_EQ(liveAfterFirst, 1);
  EXPECT_TRUE(currentAfterFirst);
  EXPECT_EQ(liveAfterLast, 0);
  EXPECT_EQ(readOnThread, rtfBytes);
  EXPECT_EQ(ClassicRead(rtf), rtfBytes);
  EXPECT_EQ(ClassicRead(CF_UNICODETEXT), WideText(u"кот"));
  EXPECT_EQ(ClipTestData::Asked, (std::map<CLIPFORMAT, int>{{CF_UNICODETEXT, 1}, {rtf, 1}}));

  // Another thread's OLE coming and going leaves this thread's object alone.
  auto* mine = new ClipTestData({{rtf, "{\\rtf1 mine}"}});
  ASSERT_EQ(OleSetClipboard(mine), S_OK);
  mine->Release();
  std::thread([] {
    OleInitialize(nullptr);
    OleUninitialize();
  }).join();
  EXPECT_EQ(ClipTestData::Live, 1);
  EXPECT_EQ(OleIsCurrentClipboard(mine), S_OK);

  // A thread that ends with its object on the clipboard.
  ClipTestData::Asked.clear();
  std::thread([&] {
    auto* data = new ClipTestData({{rtf, "{\\rtf1 ended}"}});
    ASSERT_EQ(OleSetClipboard(data), S_OK);
    data->Release();
  }).join();
  EXPECT_EQ(ClipTestData::Live, 0);
  EXPECT_EQ(ClipTestData::Asked, (std::map<CLIPFORMAT, int>{{rtf, 1}}));
  EXPECT_EQ(ClassicRead(rtf), "{\\rtf1 ended}");
  ASSERT_EQ(OleSetClipboard(nullptr), S_OK);
}
