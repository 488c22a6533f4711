// The toolbar library's shared routines: integer and text helpers, the menu delay with
// its settings fallback, the hook registry, WM_PRINT answering and sorting.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/Registry.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Graphics.h"
#include "tests/platform/gui/Golden.h"
#include "tests/support/TestSupport.h"
#include "toolbars/TbrCommon.h"
#include "toolbars/TbrHook.h"

namespace {

// The wanted values differ from plain C++ division as soon as a remainder exists: -7 / 2 truncates
// to -3 but -4 is wanted, and 1 / 3 truncates to 0 but 1 is wanted. Exact quotients such as 6 / 3,
// and a zero dividend, stay as they are. The row 7 / -2 covers a negative divisor.
TEST(TbrCommon, DivRoundAwayMovesRemaindersAwayFromZero) {
  struct Case {
    int x, y, want;
  } cases[] = {{-7, 2, -4}, {7, 2, 4}, {6, 3, 2}, {-6, 3, -2}, {7, -2, -4}, {0, 5, 0}, {1, 3, 1}, {-1, 3, -1}};
  for (const Case& c : cases) EXPECT_EQ(DivRoundAway(c.x, c.y), c.want) << c.x << "/" << c.y;
}

// Holds the screen DC with the toolbar font selected, so that Width and the library's routines
// measure with the same font and their results can be compared for equality.
class ScreenDC {
public:
  ScreenDC() : dc_(GetDC(nullptr)) { old_ = SelectObject(dc_, ToolbarFont()->Handle()); }
  ~ScreenDC() {
    // The earlier font goes back in before the DC is released, because the DC only borrows the
    // toolbar font.
    SelectObject(dc_, old_);
    ReleaseDC(nullptr, dc_);
  }
  HDC dc() const { return dc_; }
  // Measures the bytes as they are, counting an ampersand like any other character. That makes it
  // the yardstick for both settings of the flag of TextWidthOf.
  int Width(const std::string& s) {
    SIZE sz;
    GetTextExtentPoint32A(dc_, s.data(), static_cast<int>(s.size()), &sz);
    return sz.cx;
  }

private:
  HDC dc_;
  HGDIOBJ old_;
};

TEST(TbrCommon, TextWidthOfLeavesOutSingleAmpersands) {
  ScreenDC dc;
  EXPECT_GT(dc.Width("File"), 0);
  EXPECT_EQ(TextWidthOf(dc.dc(), "&File", true), dc.Width("File"));
  EXPECT_EQ(TextWidthOf(dc.dc(), "&File", false), dc.Width("&File"));
  // A doubled ampersand stands for one literal ampersand, while the single one before Q only marks
  // the accelerator and takes no width.
  EXPECT_EQ(TextWidthOf(dc.dc(), "Save && &Quit", true), dc.Width("Save & Quit"));
  EXPECT_EQ(TextWidthOf(dc.dc(), "&Größe", true), dc.Width("Größe"));
  // Read from the left: "a" stays, "&&" becomes "&", the third "&" is dropped before "b", and the
  // trailing "&" with nothing after it is dropped too, which leaves "a&b".
  EXPECT_EQ(StripAccelChars("a&&&b&"), "a&b");
  TEXTMETRICA tm;
  GetTextMetricsA(dc.dc(), &tm);
  EXPECT_EQ(TextHeightOf(dc.dc()), tm.tmHeight);
}

TEST(TbrCommon, MenuFontIsTheSystemMenuFont) {
  NONCLIENTMETRICSA ncm;
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0));
  EXPECT_EQ(ToolbarFont()->Name(), std::string(ncm.lfMenuFont.lfFaceName));
  EXPECT_EQ(ToolbarFont()->Height(), ncm.lfMenuFont.lfHeight);
}

// Each case gets a store of its own.
class TbrSettings : public ::testing::Test {
protected:
  // The query is set for the whole process, so it is cleared here to keep one case's fake answer
  // from reaching the next.
  void TearDown() override { tbrtest::SetMenuDelayQuery(nullptr); }
  // Stores the raw bytes under the given type, so callers include the terminator themselves:
  // std::string("250", 4) holds three digits and the zero byte. ASSERT_EQ needs a void function
  // and on failure leaves only this helper, not the calling test.
  static void SetDelay(DWORD type, const std::string& bytes) {
    HKEY k;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                              nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(k, "MenuShowDelay", 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                   static_cast<DWORD>(bytes.size()));
    RegCloseKey(k);
  }
  // A query that reports failure forces MenuDelay onto its fallback, the value stored by SetDelay.
  static void FailQuery() {
    tbrtest::SetMenuDelayQuery([](DWORD&) { return FALSE; });
  }
  // Must stay declared before config_, whose initializer uses its path. Members are destroyed in
  // reverse order, so the directory also outlives the environment setting that points to it.
  testsupport::TempDir dir_;
  testsupport::ScopedEnv config_{"XDG_CONFIG_HOME", dir_.path().string()};
};

TEST_F(TbrSettings, MenuDelayTakesTheSystemAnswer) {
  EXPECT_EQ(MenuDelay(), 400);  // the classic desktop's answer
  tbrtest::SetMenuDelayQuery([](DWORD& d) {
    d = 123;
    return TRUE;
  });
  // A stored 250 is put beside the query's 123 to show that the fallback is not consulted when the
  // query succeeds.
  SetDelay(REG_SZ, std::string("250", 4));
  EXPECT_EQ(MenuDelay(), 123);
}

TEST_F(TbrSettings, MenuDelayFallsBackToTheSettings) {
  // Only a missing value gives the default of 400. A value that is present but unusable, whether
  // by its text, sign, type or length, gives 0 instead.
  struct Case {
    const char* name;
    bool present;
    DWORD type;
    std::string bytes;
    int want;
  } cases[] = {
      {"absent", false, REG_SZ, "", 400},
      {"number", true, REG_SZ, std::string("250", 4), 250},
      {"not a number", true, REG_SZ, std::string("abc", 4), 0},
      {"negative", true, REG_SZ, std::string("-5", 3), 0},
      {"not a string", true, REG_DWORD, std::string("\x10\0\0\0", 4), 0},
      {"too long", true, REG_SZ, std::string(40, '1') + std::string(1, '\0'), 0},
  };
  for (const Case& c : cases) {
    HKEY k;
    // The rows share one store, so the value left by the row before is deleted first. The key is
    // opened and not created, since before the first SetDelay it may not exist, and then there is
    // nothing to delete.
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, KEY_ALL_ACCESS, &k) == ERROR_SUCCESS) {
      RegDeleteValueA(k, "MenuShowDelay");
      RegCloseKey(k);
    }
    if (c.present) SetDelay(c.type, c.bytes);
    // Belongs inside the loop: MenuDelay keeps the value it has read, as
    // MenuDelayReadsTheSettingsOnce shows, and the rows can only see their own values if
    // installing the query again makes it read afresh.
    FailQuery();
    EXPECT_EQ(MenuDelay(), c.want) << c.name;
  }
}

TEST_F(TbrSettings, MenuDelayReadsTheSettingsOnce) {
  SetDelay(REG_SZ, std::string("250", 4));
  FailQuery();
  EXPECT_EQ(MenuDelay(), 250);
  // The stored value changes but the query is not installed again, so the value read first, 250,
  // has to remain.
  SetDelay(REG_SZ, std::string("300", 4));
  EXPECT_EQ(MenuDelay(), 250);
}

// Goes from no key, to a key without a value, to an empty string, to a file name; only the last
// counts as assigned. The length of 10 is the nine characters of "click.wav" and the terminator.
TEST_F(TbrSettings, SoundAssignedNeedsANamedSound) {
  EXPECT_FALSE(SoundAssigned("MenuCommand"));
  HKEY k;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "AppEvents\\Schemes\\Apps\\.Default\\MenuCommand\\.Current", 0, nullptr,
                            0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  EXPECT_FALSE(SoundAssigned("MenuCommand"));  // the key without a value
  RegSetValueExA(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1);
  EXPECT_FALSE(SoundAssigned("MenuCommand"));
  RegSetValueExA(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>("click.wav"), 10);
  EXPECT_TRUE(SoundAssigned("MenuCommand"));
  EXPECT_FALSE(SoundAssigned("MenuPopup"));
  RegCloseKey(k);
}

// --- hooks -------------------------------------------------------------------------

HWND PlainWindow(DWORD style = WS_POPUP, HWND parent = nullptr, RECT r = RECT{0, 0, 50, 40}) {
  static bool registered = [] {
    WNDCLASSA wc;
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "TbrPlainWnd";
    return RegisterClassA(&wc) != 0;
  }();
  (void)registered;
  return CreateWindowExA(0, "TbrPlainWnd", "", style, r.left, r.top, r.right - r.left, r.bottom - r.top, parent,
                         nullptr, nullptr, nullptr);
}

struct HookLog {
  std::vector<std::string> calls;
};
// Shared by the two procedures below, which are plain functions and have no object to keep state
// in. Tests clear it before each message they check.
HookLog hookLog;

// Logs before it throws, so the log proves that it was called even though it failed.
void FirstHookProc(TTbrHookKind Kind, HWND, WPARAM, LPARAM) {
  hookLog.calls.push_back("first:" + std::to_string(Kind));
  throw std::runtime_error("a listener that fails");
}
void SecondHookProc(TTbrHookKind Kind, HWND, WPARAM, LPARAM) {
  hookLog.calls.push_back("second:" + std::to_string(Kind));
}

// Two registrations of the same procedure are counted, not called twice: after one removal a
// message still yields a single "first:0". The "second:0" behind it shows that the exception from
// the first procedure stops neither the later one nor the sender.
TEST(TbrHook, CountsRegistrationsAndSkipsAFailingProcedure) {
  HWND w = PlainWindow();
  hookLog.calls.clear();
  RegisterHookProc(FirstHookProc, {hkActivateApp, hkDestroyWindow}, false);
  RegisterHookProc(FirstHookProc, {hkActivateApp}, false);
  RegisterHookProc(SecondHookProc, {hkActivateApp}, false);
  UnregisterHookProc(FirstHookProc);  // registered twice: still there
  SendMessageA(w, WM_ACTIVATEAPP, 1, 0);
  EXPECT_EQ(hookLog.calls, (std::vector<std::string>{"first:0", "second:0"}));

  hookLog.calls.clear();
  UnregisterHookProc(FirstHookProc);
  SendMessageA(w, WM_ACTIVATEAPP, 1, 0);
  EXPECT_EQ(hookLog.calls, (std::vector<std::string>{"second:0"}));

  hookLog.calls.clear();
  UnregisterHookProc(SecondHookProc);
  SendMessageA(w, WM_ACTIVATEAPP, 1, 0);
  EXPECT_TRUE(hookLog.calls.empty());
  DestroyWindow(w);
}

HWND destroyedSeen = nullptr;
MSG lastGotten{};
// For hkGetMessage, LParam carries the address of the retrieved MSG. The copy is taken before the
// change, so the test can tell what was posted from what the caller of PeekMessageA receives.
// Other messages pass untouched.
void DestroyAndQueueProc(TTbrHookKind Kind, HWND Wnd, WPARAM, LPARAM LParam) {
  if (Kind == hkDestroyWindow) destroyedSeen = Wnd;
  if (Kind == hkGetMessage) {
    auto* m = reinterpret_cast<MSG*>(LParam);
    if (m->message == WM_USER + 7) {
      lastGotten = *m;
      m->wParam = 99;  // the procedure may change the record
    }
  }
}

TEST(TbrHook, HearsDestructionAndQueueRetrieval) {
  RegisterHookProc(DestroyAndQueueProc, {hkDestroyWindow, hkGetMessage}, false);
  HWND w = PlainWindow();
  DestroyWindow(w);
  EXPECT_EQ(destroyedSeen, w);
  HWND v = PlainWindow();
  PostMessageA(v, WM_USER + 7, 5, 0);
  MSG m;
  // The procedure runs before PeekMessageA returns: it saw the posted 5, and the caller gets the
  // 99 it wrote.
  ASSERT_TRUE(PeekMessageA(&m, v, WM_USER + 7, WM_USER + 7, PM_REMOVE));
  EXPECT_EQ(lastGotten.wParam, 5u);
  EXPECT_EQ(m.wParam, 99u);
  UnregisterHookProc(DestroyAndQueueProc);
  DestroyWindow(v);
}

// With the last argument true the procedure is registered but hears nothing from the system, and
// the registration still has to be taken back.
TEST(TbrHook, DesigningRegistersWithoutSystemHooks) {
  hookLog.calls.clear();
  RegisterHookProc(SecondHookProc, {hkActivateApp}, true);
  HWND w = PlainWindow();
  SendMessageA(w, WM_ACTIVATEAPP, 1, 0);
  EXPECT_TRUE(hookLog.calls.empty());
  UnregisterHookProc(SecondHookProc);
  DestroyWindow(w);
}

// --- WM_PRINT ------------------------------------------------------------------------

LRESULT PrintedWndProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The colours tell the windows apart: frame, background, client.
  const bool child = (GetWindowLongPtrA(h, GWL_STYLE) & WS_CHILD) != 0;
  // A child window has a parent but no owner, so this holds only for the popup, and the three
  // kinds of window get different colours.
  const bool owned = GetWindow(h, GW_OWNER) != nullptr;
  const COLORREF frame = RGB(0, 0, 128),
                 back = child ? RGB(255, 255, 0)
      : owned                 ? RGB(0, 200, 0)
                              : RGB(200, 200, 200),
                 inner = child ? RGB(255, 0, 0)
      : owned                  ? RGB(0, 90, 0)
                               : RGB(255, 255, 255);
  switch (msg) {
    case WM_PRINT: {
      // HandlePrint works on a message record and leaves its answer in Result. The lambda is its
      // frame painter; background and client come back through WM_ERASEBKGND and WM_PRINTCLIENT
      // below.
      TMessage m{msg, wParam, lParam, 0};
      HandlePrint(
          h, m,
          [=](HWND w, HDC dc, void*) {
            RECT r;
            GetWindowRect(w, &r);
            // The window's screen rectangle is moved to the origin, since the frame is drawn in
            // window coordinates.
            RECT all{0, 0, r.right - r.left, r.bottom - r.top};
            HBRUSH b = CreateSolidBrush(frame);
            FillRect(dc, &all, b);
            DeleteObject(b);
          },
          nullptr);
      return m.Result;
    }
    case WM_ERASEBKGND: {
      RECT r;
      GetClientRect(h, &r);
      HBRUSH b = CreateSolidBrush(back);
      FillRect(reinterpret_cast<HDC>(wParam), &r, b);
      DeleteObject(b);
      return 1;
    }
    case WM_PRINTCLIENT: {
      RECT r;
      GetClientRect(h, &r);
      // The inset leaves a ring of background 4 pixels wide, so a probe 1 pixel in shows the erase
      // colour and one 5 pixels in shows the client colour.
      InflateRect(&r, -4, -4);
      HBRUSH b = CreateSolidBrush(inner);
      FillRect(reinterpret_cast<HDC>(wParam), &r, b);
      DeleteObject(b);
      return 0;
    }
    default: return DefWindowProcA(h, msg, wParam, lParam);
  }
}

HWND PrintedWindow(DWORD style, HWND parent, RECT r) {
  static bool registered = [] {
    WNDCLASSA wc;
    wc.lpfnWndProc = PrintedWndProc;
    wc.lpszClassName = "TbrPrintedWnd";
    return RegisterClassA(&wc) != 0;
  }();
  (void)registered;
  return CreateWindowExA(0, "TbrPrintedWnd", "", style, r.left, r.top, r.right - r.left, r.bottom - r.top, parent,
                         nullptr, nullptr, nullptr);
}

TEST(TbrCommon, HandlePrintDrawsFrameClientChildAndOwnedPopup) {
  HWND main = PrintedWindow(WS_POPUP | WS_VISIBLE | WS_DLGFRAME, nullptr, RECT{100, 100, 220, 190});
  HWND child = PrintedWindow(WS_CHILD | WS_VISIBLE, main, RECT{10, 10, 50, 40});
  HWND hiddenChild = PrintedWindow(WS_CHILD, main, RECT{60, 10, 100, 30});
  // The main client area begins at screen 103, 103, so this popup lies at 60, 40 in it and at 63,
  // 43 on the canvas.
  HWND popup = PrintedWindow(WS_POPUP | WS_VISIBLE, main, RECT{163, 143, 203, 173});
  goldens::Canvas c(120, 90, RGB(255, 255, 255));
  EXPECT_EQ(SendMessageA(main, WM_PRINT, reinterpret_cast<WPARAM>(c.dc()),
                         PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND | PRF_CHILDREN | PRF_OWNED),
            1);
  // The client starts 3 pixels in (the dialog frame); the child sits 10 in from there,
  // the popup at its screen place relative to the client.
  EXPECT_EQ(GetPixel(c.dc(), 1, 1), RGB(0, 0, 128));
  EXPECT_EQ(GetPixel(c.dc(), 4, 4), RGB(200, 200, 200));
  EXPECT_EQ(GetPixel(c.dc(), 8, 60), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(c.dc(), 3 + 10 + 1, 3 + 10 + 1), RGB(255, 255, 0));
  EXPECT_EQ(GetPixel(c.dc(), 3 + 10 + 5, 3 + 10 + 5), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(c.dc(), 3 + 60 + 2, 3 + 10 + 2), RGB(255, 255, 255));  // the hidden child is left out
  EXPECT_EQ(GetPixel(c.dc(), 63 + 1, 43 + 1), RGB(0, 200, 0));
  EXPECT_EQ(GetPixel(c.dc(), 63 + 5, 43 + 5), RGB(0, 90, 0));
  EXPECT_TRUE(goldens::Matches(c.bitmap(), "tbr_handle_print"));

  // PRF_CHECKVISIBLE on a hidden window draws nothing.
  ShowWindow(main, SW_HIDE);
  // A colour that no window here paints, so any drawing would show. The message is still answered
  // with 1.
  goldens::Canvas blank(120, 90, RGB(1, 2, 3));
  EXPECT_EQ(SendMessageA(main, WM_PRINT, reinterpret_cast<WPARAM>(blank.dc()), PRF_CHECKVISIBLE | PRF_CLIENT), 1);
  EXPECT_EQ(GetPixel(blank.dc(), 60, 45), RGB(1, 2, 3));
  // Children and the owned popup go first, because destroying the main window would destroy them
  // with it and leave their handles stale.
  DestroyWindow(popup);
  DestroyWindow(hiddenChild);
  DestroyWindow(child);
  DestroyWindow(main);
}

// A control that paints itself red and answers WM_PRINTCLIENT through HandlePrintClient.
class TRedControl : public TCustomControl {
public:
  using TCustomControl::TCustomControl;

protected:
  void Paint() override {
    RECT r = ClientRect();
    HBRUSH b = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(Canvas()->Handle(), &r, b);
    DeleteObject(b);
  }
  // Returns after HandlePrintClient so that the inherited handling does not answer the same
  // message again.
  void Dispatch(TMessage& Message) override {
    if (Message.Msg == WM_PRINTCLIENT) {
      HandlePrintClient(this, Message);
      return;
    }
    TCustomControl::Dispatch(Message);
  }
};

TEST(TbrCommon, HandlePrintClientPaintsIntoTheGivenDC) {
  TForm form(nullptr);
  auto* red = new TRedControl(&form);
  red->SetParent(&form);
  red->SetBounds(0, 0, 20, 10);
  goldens::Canvas c(30, 20, RGB(255, 255, 255));
  // An unusual text colour serves as a marker: it survives only if the DC's state is restored
  // after painting.
  SetTextColor(c.dc(), RGB(1, 2, 3));
  SendMessageA(red->Handle(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(c.dc()), PRF_CLIENT);
  EXPECT_EQ(GetPixel(c.dc(), 5, 5), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(c.dc(), 25, 15), RGB(255, 255, 255));
  EXPECT_EQ(GetTextColor(c.dc()), RGB(1, 2, 3));  // the DC's state comes back
}

TEST(TbrCommon, DrainingAndPendingPaintsKeepAQuit) {
  HWND w = PlainWindow();
  PostMessageA(w, WM_USER + 1, 0, 0);
  PostMessageA(w, WM_USER + 2, 0, 0);
  PostMessageA(w, WM_USER + 9, 0, 0);
  DrainMessages(WM_USER, WM_USER + 5);
  MSG m;
  EXPECT_FALSE(PeekMessageA(&m, w, WM_USER, WM_USER + 5, PM_NOREMOVE));
  EXPECT_TRUE(PeekMessageA(&m, w, WM_USER + 9, WM_USER + 9, PM_REMOVE));
  PostQuitMessage(7);
  // This range takes in WM_QUIT, so draining could swallow the request to end. It has to be back
  // in the queue afterwards with its exit code of 7.
  DrainMessages(0, 0xFFFF);
  ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));  // posted again
  EXPECT_EQ(m.wParam, 7u);
  DestroyWindow(w);
}

void TbrTestHandlerA(TObject*) {}
void TbrTestHandlerB(TObject*) {}

TEST(TbrCommon, SameMethodAndKeyboardCues) {
  EXPECT_TRUE(SameMethod(nullptr, nullptr));
  EXPECT_TRUE(SameMethod(TbrTestHandlerA, TbrTestHandlerA));
  EXPECT_FALSE(SameMethod(TbrTestHandlerA, TbrTestHandlerB));
  EXPECT_FALSE(SameMethod(TbrTestHandlerA, nullptr));
  // Two lambdas have different types even with equal bodies, so they do not count as the same
  // method.
  EXPECT_FALSE(SameMethod([](TObject*) {}, [](TObject*) {}));
  BOOL cues = TRUE;
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETKEYBOARDCUES, 0, &cues, 0));
  EXPECT_EQ(KeyboardCuesShown(), cues != FALSE);
  EXPECT_EQ(MinInt(3, -2), -2);
}

TEST(TbrCommon, ClipToNonClientRegionClipsInWindowCoordinates) {
  HWND w = PlainWindow(WS_POPUP, nullptr, RECT{100, 50, 160, 90});
  goldens::Canvas c(60, 40, RGB(255, 255, 255));
  // With the window at 100, 50, this region becomes 10, 10 to 30, 20 in window coordinates, which
  // is the clip box expected below.
  HRGN rgn = CreateRectRgn(110, 60, 130, 70);  // screen coordinates, as WM_NCPAINT gives them
  ClipToNonClientRegion(w, c.dc(), rgn);
  RECT box;
  GetClipBox(c.dc(), &box);
  EXPECT_EQ(box.left, 10);
  EXPECT_EQ(box.top, 10);
  EXPECT_EQ(box.right, 30);
  EXPECT_EQ(box.bottom, 20);
  DeleteObject(rgn);
  // The whole-frame values 0 and 1 leave the DC alone.
  goldens::Canvas d(60, 40, RGB(255, 255, 255));
  ClipToNonClientRegion(w, d.dc(), reinterpret_cast<HRGN>(std::uintptr_t{1}));
  // GetClipRgn needs an existing region to fill; its result of 0 means that the DC has no clip
  // region.
  HRGN probe = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetClipRgn(d.dc(), probe), 0);
  DeleteObject(probe);
  DestroyWindow(w);
}

TEST(TbrCommon, SortListOrdersByTheComparisonWithItsData) {
  TList list;
  int values[] = {5, 3, 9, 1, 7, 3, 0};
  // The list holds the addresses of the array's elements, so the comparison gets pointers to int
  // and the array has to outlive the list's use. The value 3 occurs twice to show that equal
  // entries are both kept.
  for (int& v : values) list.Add(&v);
  int calls = 0;
  SortList(
      &list,
      [](void* a, void* b, void* data) {
        ++*static_cast<int*>(data);
        return *static_cast<int*>(b) - *static_cast<int*>(a);  // descending
      },
      &calls);
  std::vector<int> got;
  for (int i = 0; i < list.Count(); ++i) got.push_back(*static_cast<int*>(list.Items(i)));
  EXPECT_EQ(got, (std::vector<int>{9, 7, 5, 3, 3, 1, 0}));
  EXPECT_GT(calls, 0);
}

// The list pointer itself is managed: the first addition creates the list from null, a duplicate
// is refused, and removing the last entry frees the list and sets the pointer back to null.
// Removing a leaves b, so the list must still exist in between.
TEST(TbrCommon, ListAddOnceAndRemoveAndFree) {
  TList* list = nullptr;
  int a = 0, b = 0;
  EXPECT_TRUE(ListAddOnce(list, &a));
  EXPECT_FALSE(ListAddOnce(list, &a));
  EXPECT_TRUE(ListAddOnce(list, &b));
  ListRemoveAndFree(list, &a);
  ASSERT_NE(list, nullptr);
  ListRemoveAndFree(list, &b);
  EXPECT_EQ(list, nullptr);
}

TEST(TbrCommon, MonitorQueriesAndMouseLeave) {
  RECT r;
  PrimaryMonitorRect(true, r);
  RECT work;
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_TRUE(EqualRect(&r, &work));
  PrimaryMonitorRect(false, r);
  EXPECT_EQ(r.right, GetSystemMetrics(SM_CXSCREEN));
  // Holds only on a desktop with a single monitor, which the tests therefore need.
  EXPECT_FALSE(MultipleMonitors());
  MonitorRectOfPoint(POINT{5, 5}, true, r);
  EXPECT_TRUE(EqualRect(&r, &work));
  HWND w = PlainWindow();
  EXPECT_FALSE(RequestMouseLeave(w, TME_LEAVE));  // nothing bound yet
  BindTrackMouseEvent();
  EXPECT_TRUE(RequestMouseLeave(w, TME_LEAVE));
  // The mouse is not over the window: the leave notice comes at once.
  MSG m;
  EXPECT_TRUE(PeekMessageA(&m, w, WM_MOUSELEAVE, WM_MOUSELEAVE, PM_REMOVE));
  UnbindTrackMouseEvent();
  EXPECT_FALSE(RequestMouseLeave(w, TME_LEAVE));
  DestroyWindow(w);
}

TEST(TbrCommon, VerticalFontRunsTopToBottomAndReplacesOldFaces) {
  HDC dc = GetDC(nullptr);
  LOGFONTA lf{};
  lf.lfHeight = -11;
  std::strcpy(lf.lfFaceName, "MS Sans Serif");
  HFONT f = CreateFontIndirectA(&lf);
  // CreateVerticalFont takes only the DC, so the font to be turned has to be selected there first.
  HGDIOBJ old = SelectObject(dc, f);
  HFONT v = CreateVerticalFont(dc);
  ASSERT_NE(v, nullptr);
  LOGFONTA got{};
  GetObjectA(v, sizeof got, &got);
  // Escapement and orientation count tenths of a degree, so 2700 is 270 degrees, text running
  // downwards. The face changes to Arial while the height of -11 carries over.
  EXPECT_EQ(got.lfEscapement, 2700);
  EXPECT_EQ(got.lfOrientation, 2700);
  EXPECT_EQ(got.lfOutPrecision, OUT_TT_ONLY_PRECIS);
  EXPECT_STREQ(got.lfFaceName, "Arial");
  EXPECT_EQ(got.lfHeight, -11);
  DeleteObject(v);
  // The original font is selected again before f is deleted, as a font must not be deleted while a
  // DC still holds it.
  SelectObject(dc, old);
  DeleteObject(f);
  ReleaseDC(nullptr, dc);
}

}  // namespace
