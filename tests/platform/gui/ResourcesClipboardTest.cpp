// Resources linked into the program (bitmaps, cursors, raw data), cursors made from
// bit planes, the clipboard's formats with the two text formats made from each other,
// and the dialog base units.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Errors.h"
#include "platform/core/GlobalMemory.h"
#include "platform/core/Threads.h"
#include "platform/gui/DesktopTransfer.h"
#include "platform/gui/ImageFiles.h"
#include "platform/gui/WinUser.h"
#include "tests/support/TestSupport.h"

namespace {

void Put16(std::vector<unsigned char>& v, unsigned x) {
  v.push_back(x & 0xFF);
  v.push_back((x >> 8) & 0xFF);
}
void Put32(std::vector<unsigned char>& v, unsigned x) {
  Put16(v, x & 0xFFFF);
  Put16(v, x >> 16);
}

// A 2 × 2 24-bit bitmap as a compiled bitmap resource holds it: the DIB without the
// file header. Rows bottom-up: blue, green / red, white.
std::vector<unsigned char> MakeDib() {
  std::vector<unsigned char> v;
  Put32(v, 40), Put32(v, 2), Put32(v, 2), Put16(v, 1), Put16(v, 24), Put32(v, 0), Put32(v, 16);
  Put32(v, 0), Put32(v, 0), Put32(v, 0), Put32(v, 0);
  const unsigned char rows[] = {255, 0, 0,   0,   255, 0,   0, 0,  // bottom: blue, green, pad
                                0,   0, 255, 255, 255, 255, 0, 0};  // top: red, white, pad
  v.insert(v.end(), rows, rows + sizeof rows);
  return v;
}

// A 4 × 4 cursor file, 32-bit, hot spot (3, 1), opaque black but a clear first row.
std::vector<unsigned char> MakeCur() {
  std::vector<unsigned char> img;
  Put32(img, 40), Put32(img, 4), Put32(img, 8), Put16(img, 1), Put16(img, 32), Put32(img, 0), Put32(img, 0);
  Put32(img, 0), Put32(img, 0), Put32(img, 0), Put32(img, 0);
  for (int y = 3; y >= 0; --y)
    for (int x = 0; x < 4; ++x) Put32(img, y == 0 ? 0u : 0xFF000000u);
  for (int y = 0; y < 4; ++y) Put32(img, 0);  // AND mask, rows padded to 32 bits
  std::vector<unsigned char> v;
  Put16(v, 0), Put16(v, 2), Put16(v, 1);
  v.push_back(4), v.push_back(4), v.push_back(0), v.push_back(0);
  Put16(v, 3), Put16(v, 1), Put32(v, static_cast<unsigned>(img.size())), Put32(v, 22);
  v.insert(v.end(), img.begin(), img.end());
  return v;
}

const std::vector<unsigned char>& Dib() {
  static const auto v = MakeDib();
  return v;
}
const std::vector<unsigned char>& Cur() {
  static const auto v = MakeCur();
  return v;
}
const char kNotes[] = "linked bytes";

const LinkedResource kDibResource(RT_BITMAP, "TESTDIB", Dib().data(), static_cast<DWORD>(Dib().size()));
const LinkedResource kCurResource(RT_CURSOR, "Pointer", Cur().data(), static_cast<DWORD>(Cur().size()));
const LinkedResource kRawResource(RT_RCDATA, MAKEINTRESOURCEA(7), kNotes, sizeof kNotes);

COLORREF PixelOf(HBITMAP bm, int x, int y) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bm);
  COLORREF c = GetPixel(dc, x, y);
  SelectObject(dc, old);
  DeleteDC(dc);
  return c;
}

TEST(Resources, FoundByNameOrNumberAndLoaded) {
  HRSRC r = FindResourceA(HInstance(), MAKEINTRESOURCEA(7), RT_RCDATA);
  ASSERT_TRUE(r);
  EXPECT_EQ(SizeofResource(HInstance(), r), sizeof kNotes);
  EXPECT_STREQ(static_cast<const char*>(LockResource(LoadResource(HInstance(), r))), "linked bytes");
  EXPECT_TRUE(FindResourceW(HInstance(), u"testdib", MAKEINTRESOURCEW(2)));  // names ignore case
  EXPECT_FALSE(FindResourceA(HInstance(), "MISSING", RT_BITMAP));
  EXPECT_EQ(GetLastError(), 1814u);

  HBITMAP bm = LoadBitmapA(HInstance(), "TestDib");
  ASSERT_TRUE(bm);
  BITMAP info;
  GetObjectW(bm, sizeof info, &info);
  EXPECT_EQ(info.bmWidth, 2);
  EXPECT_EQ(PixelOf(bm, 0, 0), RGB(255, 0, 0));
  EXPECT_EQ(PixelOf(bm, 1, 0), RGB(255, 255, 255));
  EXPECT_EQ(PixelOf(bm, 0, 1), RGB(0, 0, 255));
  EXPECT_EQ(PixelOf(bm, 1, 1), RGB(0, 255, 0));
  DeleteObject(bm);
  EXPECT_FALSE(LoadBitmapA(HInstance(), "MISSING"));
}

TEST(Resources, FilesNamedInTheBuildAreLinkedIn) {
  HBITMAP linked = LoadBitmapA(HInstance(), "Linked_Picture");
  ASSERT_TRUE(linked);
  HBITMAP file = LoadBitmapFromImageFile((testsupport::DataDir() / "gui/scroll_bars.png").string());
  ASSERT_TRUE(file);
  BITMAP a, b;
  GetObjectW(linked, sizeof a, &a);
  GetObjectW(file, sizeof b, &b);
  EXPECT_EQ(a.bmWidth, b.bmWidth);
  EXPECT_EQ(a.bmHeight, b.bmHeight);
  for (POINT p : {POINT{0, 0}, POINT{b.bmWidth / 2, b.bmHeight / 2}, POINT{b.bmWidth - 1, b.bmHeight - 1}})
    EXPECT_EQ(PixelOf(linked, p.x, p.y), PixelOf(file, p.x, p.y));
  DeleteObject(linked);
  DeleteObject(file);
}

TEST(Resources, CursorsCarryTheirHotSpotAndAreShared) {
  HCURSOR c = LoadCursorA(HInstance(), "POINTER");
  ASSERT_TRUE(c);
  EXPECT_EQ(LoadCursorA(HInstance(), "pointer"), c);  // loaded once
  ICONINFO ii;
  ASSERT_TRUE(GetIconInfo(c, &ii));
  EXPECT_FALSE(ii.fIcon);
  EXPECT_EQ(ii.xHotspot, 3u);
  EXPECT_EQ(ii.yHotspot, 1u);
  ASSERT_TRUE(ii.hbmMask);
  EXPECT_EQ(PixelOf(ii.hbmMask, 0, 0), RGB(255, 255, 255));  // the clear row
  EXPECT_EQ(PixelOf(ii.hbmMask, 0, 2), RGB(0, 0, 0));
  DeleteObject(ii.hbmMask);
  if (ii.hbmColor) DeleteObject(ii.hbmColor);
  // A cursor from planes: AND above XOR in one mask twice as high.
  const unsigned char andBits[4 * 2] = {0xF0, 0, 0xF0, 0, 0x0F, 0, 0x0F, 0};
  const unsigned char xorBits[4 * 2] = {0, 0, 0, 0, 0xF0, 0, 0xF0, 0};
  HCURSOR made = CreateCursor(HInstance(), 1, 2, 8, 4, andBits, xorBits);
  ASSERT_TRUE(made);
  ASSERT_TRUE(GetIconInfo(made, &ii));
  EXPECT_EQ(ii.xHotspot, 1u);
  BITMAP mb;
  GetObjectW(ii.hbmMask, sizeof mb, &mb);
  EXPECT_EQ(mb.bmHeight, 8);
  EXPECT_EQ(PixelOf(ii.hbmMask, 0, 0), RGB(255, 255, 255));
  EXPECT_EQ(PixelOf(ii.hbmMask, 4, 0), RGB(0, 0, 0));
  EXPECT_EQ(PixelOf(ii.hbmMask, 0, 6), RGB(255, 255, 255));
  DeleteObject(ii.hbmMask);
  EXPECT_TRUE(DestroyCursor(made));
}

// A bare 32-bit DIB of Width x Height, every pixel opaque black; Rows of them present.
std::vector<unsigned char> MakeBlackDib(unsigned Width, unsigned Height, unsigned Rows) {
  std::vector<unsigned char> v;
  Put32(v, 40), Put32(v, Width), Put32(v, Height), Put16(v, 1), Put16(v, 32), Put32(v, 0), Put32(v, 0);
  Put32(v, 0), Put32(v, 0), Put32(v, 0), Put32(v, 0);
  for (unsigned i = 0; i < Width * Rows; ++i) Put32(v, 0xFF000000u);
  return v;
}

// Icons and cursors stop at 1,024 pixels a side: a larger one, whole or (as a damaged
// resource says) with almost no pixels behind its header, loads as nothing.
TEST(Resources, OversizedIconsAndHollowPicturesAreRefused) {
  struct Case {
    const char* name;
    unsigned width, height, rows;
    bool loads;
  };
  const Case cases[] = {{"SIDE1024", 1024, 2, 2, true},
                        {"WIDE1025", 1025, 2, 2, false},
                        {"TALL1025", 2, 1025, 1025, false},
                        {"CLAIMS27392", 1024, 27392, 1, false}};
  // Registered bytes stay for the whole run.
  static std::vector<std::vector<unsigned char>> kept;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kept.push_back(MakeBlackDib(c.width, c.height, c.rows));
    const std::vector<unsigned char>& dib = kept.back();
    for (UINT type : {UINT(IMAGE_ICON), UINT(IMAGE_CURSOR)}) {
      RegisterLinkedResource(type == IMAGE_ICON ? RT_ICON : RT_CURSOR, c.name, dib.data(),
                             static_cast<DWORD>(dib.size()));
      HANDLE h = LoadImageA(HInstance(), c.name, type, 0, 0, 0);
      EXPECT_EQ(h != nullptr, c.loads) << type;
      if (h) DestroyIcon(static_cast<HICON>(h));
    }
  }
  // A bitmap may be large, but its rows must be there: one whose header claims millions of
  // pixels over a single row is refused instead of made up.
  kept.push_back(MakeBlackDib(1024, 27392, 1));
  RegisterLinkedResource(RT_BITMAP, "HOLLOW", kept.back().data(), static_cast<DWORD>(kept.back().size()));
  EXPECT_FALSE(LoadBitmapA(HInstance(), "HOLLOW"));
  kept.push_back(MakeBlackDib(1500, 40, 40));
  RegisterLinkedResource(RT_BITMAP, "WHOLE", kept.back().data(), static_cast<DWORD>(kept.back().size()));
  HBITMAP whole = LoadBitmapA(HInstance(), "WHOLE");
  ASSERT_TRUE(whole);
  EXPECT_EQ(PixelOf(whole, 1499, 39), RGB(0, 0, 0));
  DeleteObject(whole);
}

HGLOBAL Block(const void* data, size_t n) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, n);
  std::memcpy(GlobalLock(h), data, n);
  GlobalUnlock(h);
  return h;
}

std::u16string WideOf(HANDLE h) {
  std::u16string s = static_cast<const char16_t*>(GlobalLock(h));
  GlobalUnlock(h);
  return s;
}

TEST(Clipboard, TextFormatsAreMadeFromEachOther) {
  const std::u16string wide = u"Привет, 中文 \U0001F600";
  const std::string utf8 = "Привет, 中文 \xF0\x9F\x98\x80";
  ASSERT_TRUE(OpenClipboard(nullptr));
  ASSERT_TRUE(EmptyClipboard());
  ASSERT_TRUE(SetClipboardData(CF_UNICODETEXT, Block(wide.c_str(), (wide.size() + 1) * 2)));
  HANDLE a = GetClipboardData(CF_TEXT);
  ASSERT_TRUE(a);
  EXPECT_EQ(GlobalSize(a), utf8.size() + 1);
  EXPECT_STREQ(static_cast<const char*>(GlobalLock(a)), utf8.c_str());
  GlobalUnlock(a);
  EXPECT_EQ(GetClipboardData(CF_TEXT), a);  // made once
  std::vector<UINT> formats;
  for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f)) formats.push_back(f);
  EXPECT_EQ(formats, (std::vector<UINT>{CF_UNICODETEXT, CF_TEXT, CF_OEMTEXT}));
  // The other way round, with a registered format beside it.
  UINT mine = RegisterClipboardFormatA("Tagvane Rows");
  EXPECT_EQ(RegisterClipboardFormatA("tagvane rows"), mine);
  EXPECT_GE(mine, 0xC000u);
  EmptyClipboard();
  SetClipboardData(CF_TEXT, Block(utf8.c_str(), utf8.size() + 1));
  SetClipboardData(mine, Block("x", 1));
  EXPECT_EQ(WideOf(GetClipboardData(CF_UNICODETEXT)), wide);
  EXPECT_EQ(GlobalSize(GetClipboardData(mine)), 1u);
  EXPECT_TRUE(CloseClipboard());
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  EXPECT_TRUE(IsClipboardFormatAvailable(mine));
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_DIB));
  char name[32];
  EXPECT_EQ(GetClipboardFormatNameA(mine, name, sizeof name), 12);
  // Closed, it gives nothing.
  EXPECT_FALSE(GetClipboardData(CF_TEXT));
  EXPECT_FALSE(SetClipboardData(CF_TEXT, nullptr));
  EXPECT_FALSE(CloseClipboard());
  // Opened again it still holds the text.
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_EQ(WideOf(GetClipboardData(CF_UNICODETEXT)), wide);
  CloseClipboard();
}

// The owner of delayed formats: renders each when asked, counting the requests; the
// format "Never Rendered" it leaves out.
std::map<UINT, int> renderAsked;
std::map<UINT, std::string> renderBytes;

LRESULT RenderingOwnerProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_RENDERFORMAT) {
    const UINT f = static_cast<UINT>(wParam);
    ++renderAsked[f];
    if (auto it = renderBytes.find(f); it != renderBytes.end()) {
      HGLOBAL b = Block(it->second.data(), it->second.size());
      if (!SetClipboardData(f, b)) GlobalFree(b);
    }
    return 0;
  }
  return DefWindowProcA(h, msg, wParam, lParam);
}

std::string BytesOf(HANDLE h) {
  if (!h) return "<none>";
  std::string out(static_cast<const char*>(GlobalLock(h)), GlobalSize(h));
  GlobalUnlock(h);
  return out;
}

TEST(Clipboard, DelayedFormatsAreRenderedByTheirOwnerWhenFirstRead) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = RenderingOwnerProc;
  wc.lpszClassName = "RenderingOwner";
  RegisterClassA(&wc);
  HWND owner = CreateWindowExA(0, "RenderingOwner", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_TRUE(owner);
  const UINT rows = RegisterClipboardFormatA("Delayed Rows");
  const UINT never = RegisterClipboardFormatA("Never Rendered");
  const UINT late = RegisterClipboardFormatA("Rendered Across Threads");
  const std::u16string wide = u"ёлка 木";
  renderAsked.clear();
  renderBytes = {{rows, std::string("\0r\xffows", 6)},
                 {CF_UNICODETEXT, std::string(reinterpret_cast<const char*>(wide.c_str()), (wide.size() + 1) * 2)},
                 {late, "from the owner's thread"}};

  ASSERT_TRUE(OpenClipboard(owner));
  ASSERT_TRUE(EmptyClipboard());
  for (UINT f : {rows, UINT(CF_UNICODETEXT), never, late}) SetClipboardData(f, nullptr);
  ASSERT_TRUE(CloseClipboard());
  const DWORD sequence = GetClipboardSequenceNumber();
  EXPECT_EQ(GetClipboardOwner(), owner);
  EXPECT_TRUE(IsClipboardFormatAvailable(rows));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));  // made from the delayed wide text
  EXPECT_TRUE(renderAsked.empty());

  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE r = GetClipboardData(rows);
  EXPECT_EQ(BytesOf(r), renderBytes[rows]);
  EXPECT_EQ(GetClipboardData(rows), r);  // rendered once, then held
  EXPECT_EQ(renderAsked[rows], 1);
  // The 8-bit text is made from the wide text, which its owner renders first.
  EXPECT_EQ(std::string(static_cast<const char*>(GlobalLock(GetClipboardData(CF_TEXT)))), "ёлка 木");
  GlobalUnlock(GetClipboardData(CF_TEXT));
  EXPECT_EQ(renderAsked[CF_UNICODETEXT], 1);
  EXPECT_EQ(WideOf(GetClipboardData(CF_UNICODETEXT)), wide);
  EXPECT_EQ(renderAsked[CF_UNICODETEXT], 1);
  // An owner that renders nothing leaves nothing; it is asked again next time.
  EXPECT_FALSE(GetClipboardData(never));
  EXPECT_FALSE(GetClipboardData(never));
  EXPECT_EQ(renderAsked[never], 2);
  ASSERT_TRUE(CloseClipboard());
  // Rendering is no change of content.
  EXPECT_EQ(GetClipboardSequenceNumber(), sequence);
  EXPECT_EQ(GetClipboardOwner(), owner);

  // A reader on another thread: the owner's thread renders while it serves its queue,
  // and its SetClipboardData needs no open clipboard.
  std::atomic<bool> done = false;
  std::string read;
  std::thread reader([&] {
    if (OpenClipboard(nullptr)) {
      read = BytesOf(GetClipboardData(late));
      CloseClipboard();
    }
    done = true;
  });
  for (int i = 0; i < 5000 && !done; ++i) {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    Sleep(1);
  }
  reader.join();
  EXPECT_EQ(read, "from the owner's thread");
  EXPECT_EQ(renderAsked[late], 1);
  EXPECT_EQ(GetClipboardSequenceNumber(), sequence);
  // Outside a render nobody but the opener sets data.
  HGLOBAL stray = Block("x", 1);
  EXPECT_FALSE(SetClipboardData(never, stray));
  GlobalFree(stray);

  DestroyWindow(owner);
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  CloseClipboard();
}

// An owner of delayed formats that renders them only all at once, as WM_RENDERALLFORMATS
// asks before it goes, counting the requests; "Never Rendered" it leaves out.
std::map<UINT, std::string> allBytes;
std::atomic<int> allAsked = 0;

LRESULT RenderAllOwnerProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_RENDERALLFORMATS) {
    ++allAsked;
    if (OpenClipboard(h)) {
      if (GetClipboardOwner() == h)
        for (const auto& [f, bytes] : allBytes) {
          HGLOBAL b = Block(bytes.data(), bytes.size());
          if (!SetClipboardData(f, b)) GlobalFree(b);
        }
      CloseClipboard();
    }
    return 0;
  }
  return DefWindowProcA(h, msg, wParam, lParam);
}

HWND MakeRenderAllOwner(HWND parent) {
  static const bool registered = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = RenderAllOwnerProc;
    wc.lpszClassName = "RenderAllOwner";
    return RegisterClassA(&wc) != 0;
  }();
  (void)registered;
  return CreateWindowExA(0, "RenderAllOwner", "", parent ? WS_CHILD : WS_POPUP, 0, 0, 10, 10, parent, nullptr, nullptr,
                         nullptr);
}

// Puts the formats of allBytes and "Never Rendered" on the clipboard, all delayed.
void OfferDelayed(HWND owner, UINT never) {
  ASSERT_TRUE(OpenClipboard(owner));
  ASSERT_TRUE(EmptyClipboard());
  for (const auto& [f, bytes] : allBytes) SetClipboardData(f, nullptr);
  SetClipboardData(never, nullptr);
  ASSERT_TRUE(CloseClipboard());
}

// What an owner delayed outlives it: before the window goes (with its parent here), or
// its thread ends, it renders everything; what it leaves unrendered is gone, not offered
// as data no one can give any more. The content does not change, and the text offered to
// other programs when it was put is still theirs to read.
TEST(Clipboard, DelayedFormatsAreRenderedBeforeTheirOwnerGoes) {
  const UINT rows = RegisterClipboardFormatA("Rows Rendered At The End");
  const UINT never = RegisterClipboardFormatA("Never Rendered");
  const std::u16string wide = u"ёлка 木 \U0001F332";
  allBytes = {{rows, std::string("\0r\xffows", 6)},
              {CF_UNICODETEXT, std::string(reinterpret_cast<const char*>(wide.c_str()), (wide.size() + 1) * 2)}};
  allAsked = 0;
  // Shown, as the program's first window is, so that this thread reaches the desktop's
  // clipboard even when no test before this one showed a window.
  HWND parent =
      CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(desktop::ClipboardReachable());
  HWND owner = MakeRenderAllOwner(parent);
  ASSERT_TRUE(owner);
  OfferDelayed(owner, never);
  const DWORD sequence = GetClipboardSequenceNumber();
  EXPECT_EQ(allAsked, 0);
  ASSERT_TRUE(DestroyWindow(parent));
  EXPECT_EQ(allAsked, 1);
  EXPECT_EQ(GetClipboardOwner(), nullptr);
  EXPECT_EQ(GetClipboardSequenceNumber(), sequence);
  EXPECT_TRUE(IsClipboardFormatAvailable(rows));
  EXPECT_FALSE(IsClipboardFormatAvailable(never));
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_EQ(BytesOf(GetClipboardData(rows)), allBytes[rows]);
  EXPECT_EQ(WideOf(GetClipboardData(CF_UNICODETEXT)), wide);
  EXPECT_EQ(std::string(static_cast<const char*>(GlobalLock(GetClipboardData(CF_TEXT)))), "ёлка 木 \xF0\x9F\x8C\xB2");
  GlobalUnlock(GetClipboardData(CF_TEXT));
  EXPECT_FALSE(GetClipboardData(never));
  CloseClipboard();
  // Other programs were offered the text when it was put, and still read it.
  ASSERT_TRUE(desktop::ClipboardReachable());
  EXPECT_EQ(desktop::ClipboardData("text/plain"), std::optional<std::string>("ёлка 木 \xF0\x9F\x8C\xB2"));

  // A thread that ends with its owner window still there.
  allBytes[rows] = "from a thread that ended";
  std::thread worker([never] {
    HWND mine = MakeRenderAllOwner(nullptr);
    if (mine) OfferDelayed(mine, never);
  });
  worker.join();
  EXPECT_EQ(allAsked, 2);
  EXPECT_EQ(GetClipboardOwner(), nullptr);
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_EQ(BytesOf(GetClipboardData(rows)), "from a thread that ended");
  EXPECT_EQ(WideOf(GetClipboardData(CF_UNICODETEXT)), wide);
  EXPECT_FALSE(GetClipboardData(never));
  EmptyClipboard();
  CloseClipboard();

  // An owner that delayed nothing is not asked.
  HWND plain = MakeRenderAllOwner(nullptr);
  ASSERT_TRUE(OpenClipboard(plain));
  EmptyClipboard();
  SetClipboardData(rows, Block("x", 1));
  CloseClipboard();
  DestroyWindow(plain);
  EXPECT_EQ(allAsked, 2);
  EXPECT_TRUE(IsClipboardFormatAvailable(rows));
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  CloseClipboard();
}

LRESULT ExitOwnerProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != WM_RENDERALLFORMATS) return DefWindowProcA(h, msg, wParam, lParam);
  if (OpenClipboard(h)) {
    HGLOBAL b = Block("kept", 4);
    if (GetClipboardOwner() == h && SetClipboardData(CF_TEXT, b)) std::fputs("rendered as the program ends\n", stderr);
    else GlobalFree(b);
    CloseClipboard();
  }
  return 0;
}

// The program ends (its main thread exits) with a window's delayed text on the clipboard:
// the window renders it first.
TEST(ClipboardDeathTest, AnOwnerRendersAsTheProgramEnds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        WNDCLASSA wc{};
        wc.lpfnWndProc = ExitOwnerProc;
        wc.lpszClassName = "ExitOwner";
        RegisterClassA(&wc);
        HWND owner = CreateWindowExA(0, "ExitOwner", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        if (owner && OpenClipboard(owner) && EmptyClipboard()) {
          SetClipboardData(CF_TEXT, nullptr);
          CloseClipboard();
        }
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "rendered as the program ends");
}

TEST(DialogUnits, AreTheSystemFontsAverageWidthAndHeight) {
  LONG u = GetDialogBaseUnits();
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, GetStockObject(SYSTEM_FONT));
  TEXTMETRICW tm;
  GetTextMetricsW(dc, &tm);
  // Four horizontal dialog units are one average letter of the font.
  SIZE sz;
  GetTextExtentPoint32W(dc, u"TheQuickBrownFoxJumpsOverTheLazyDog", 35, &sz);
  DeleteDC(dc);
  EXPECT_EQ(HIWORD(static_cast<DWORD>(u)), tm.tmHeight);
  EXPECT_NEAR(LOWORD(static_cast<DWORD>(u)), sz.cx / 35.0, 1.0);
}

}  // namespace
