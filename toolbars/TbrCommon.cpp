// The toolbar library's shared routines: measuring text, draining messages, printing non-client
// areas, the menu delay and keyboard cues.
#include "toolbars/TbrCommon.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/core/Process.h"
#include "platform/core/Registry.h"
#include "platform/core/Threads.h"
#include "platform/gui/Graphics.h"

// Wraps the Win32 calls that toolbar windows need for painting, measuring, message queues,
// monitors and user settings, with a fallback for many of the queries that can fail. Some answers
// last for the whole process: the system version, the registry menu delay, the mouse-tracking
// count and the menu font. None of that later state is locked, so callers on several threads would
// have to arrange their own order. RequestMouseLeave works only after BindTrackMouseEvent, and
// ToolbarFont loads the font on first use.
static_assert(sizeof(NONCLIENTMETRICSA) == 340, "the menu font is asked for with the 340-byte record");

namespace {

struct TbrOSVersion {
  DWORD Major = 0;
  DWORD Platform = 0;
};

// Asked once and kept. If the call fails both fields stay 0, which callers treat as an old system:
// a delay of 400, cues shown, sounds assumed assigned.
TbrOSVersion TbrVersion() {
  static const TbrOSVersion v = [] {
    OSVERSIONINFOA info;
    info.dwOSVersionInfoSize = sizeof info;
    TbrOSVersion r;
    if (GetVersionExA(&info)) {
      r.Major = info.dwMajorVersion;
      r.Platform = info.dwPlatformId;
    }
    return r;
  }();
  return v;
}

// The menu delay: the system query (replaceable by tests) and the settings value read once.
tbrtest::TMenuDelayQuery& TbrMenuDelayQuery() {
  static tbrtest::TMenuDelayQuery q;
  return q;
}
bool tbrRegMenuDelayRead = false;
int tbrRegMenuDelay = 0;

// A missing key or value gives 400, but a value that is unreadable, of another type or malformed
// gives 0. So "250" gives 250, "12a" gives 0, and "-5" gives -5, which MenuDelay then raises to 0.
int ReadMenuDelayFromRegistry() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return 400;
  DWORD type = 0;
  char buf[33] = {};
  // One byte less than the buffer, since a registry string may be stored without its terminator
  // and one is added below.
  DWORD size = 32;
  LONG r = RegQueryValueExA(key, "MenuShowDelay", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
  RegCloseKey(key);
  if (r == ERROR_FILE_NOT_FOUND) return 400;
  if (r != ERROR_SUCCESS || type != REG_SZ) return 0;
  buf[std::min<DWORD>(size, 32)] = 0;
  // A decimal integer, nothing else.
  const char* p = buf;
  bool neg = false;
  if (*p == '-' || *p == '+') neg = *p++ == '-';
  if (*p < '0' || *p > '9') return 0;
  long long v = 0;
  for (; *p; ++p) {
    if (*p < '0' || *p > '9') return 0;
    v = v * 10 + (*p - '0');
    // Checked after each digit, so v cannot overflow however long the digits run, and its negative
    // also fits an int.
    if (v > 0x7FFFFFFF) return 0;
  }
  return neg ? -static_cast<int>(v) : static_cast<int>(v);
}

int tbrTrackMouseBindCount = 0;

std::unique_ptr<TFont>& TbrMenuFontSlot() {
  static std::unique_ptr<TFont> f;
  return f;
}

}  // namespace

bool ActiveWindowExists() { return GetActiveWindow() != nullptr; }

// Works on a copy and writes back only at the end, so Compare sees the list in its old order
// throughout. For 3,1,2 the first pass gives 1,3 and 2, the second 1,2,3.
void SortList(TList* List, const TTbrListSortExProc& Compare, void* Data) {
  if (!List || List->Count() < 2) return;
  // A merge sort: whatever Compare answers, no index leaves the list.
  std::vector<void*> a(List->List(), List->List() + List->Count()), b(a.size());
  for (std::size_t width = 1; width < a.size(); width *= 2) {
    for (std::size_t lo = 0; lo < a.size(); lo += 2 * width) {
      std::size_t mid = std::min(lo + width, a.size()), hi = std::min(lo + 2 * width, a.size());
      std::size_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) b[k++] = Compare(a[j], a[i], Data) < 0 ? a[j++] : a[i++];
      while (i < mid) b[k++] = a[i++];
      while (j < hi) b[k++] = a[j++];
    }
    a.swap(b);
  }
  for (std::size_t i = 0; i < a.size(); ++i) List->Put(static_cast<int>(i), a[i]);
}

// Paints in the order non-client area, background, client area, children, owned windows, so later
// parts cover earlier ones. Result is 1 even when PRF_CHECKVISIBLE stops the printing of a hidden
// window.
void HandlePrint(HWND Wnd, TMessage& Message, const TTbrPaintNonClientProc& PaintNonClient, void* Data) {
  Message.Result = 1;
  HDC dc = reinterpret_cast<HDC>(Message.WParam);
  const LPARAM flags = Message.LParam;
  if ((flags & PRF_CHECKVISIBLE) && !IsWindowVisible(Wnd)) return;
  int saved = SaveDC(dc);
  if ((flags & PRF_NONCLIENT) && PaintNonClient) {
    int s = SaveDC(dc);
    PaintNonClient(Wnd, dc, Data);
    RestoreDC(dc, s);
  }
  RECT wr;
  GetWindowRect(Wnd, &wr);
  POINT client{0, 0};
  ClientToScreen(Wnd, &client);
  const POINT offset{client.x - wr.left, client.y - wr.top};
  if (flags & PRF_CLIENT) {
    // With the non-client area printed too, the DC's origin is the window's corner and the client
    // part must shift by the border and caption; without it, the client part starts at the origin
    // itself.
    const bool moved = (flags & PRF_NONCLIENT) != 0;
    POINT old;
    if (flags & PRF_ERASEBKGND) {
      if (moved) OffsetViewportOrgEx(dc, offset.x, offset.y, &old);
      SendMessageA(Wnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
      if (moved) SetViewportOrgEx(dc, old.x, old.y, nullptr);
    }
    if (moved) OffsetViewportOrgEx(dc, offset.x, offset.y, &old);
    SendMessageA(Wnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), flags);
    if (moved) SetViewportOrgEx(dc, old.x, old.y, nullptr);
  }
  OffsetViewportOrgEx(dc, offset.x, offset.y, nullptr);
  // Moves the origin to w's corner: with the client origin at 100,120 and w at 110,150 the shift
  // is 10,30. The clip holds w to its own size, and restoring the DC undoes both before the next
  // window.
  auto printAt = [&](HWND w, LPARAM childFlags) {
    RECT r;
    GetWindowRect(w, &r);
    int s = SaveDC(dc);
    OffsetViewportOrgEx(dc, r.left - client.x, r.top - client.y, nullptr);
    IntersectClipRect(dc, 0, 0, r.right - r.left, r.bottom - r.top);
    SendMessageA(w, WM_PRINT, reinterpret_cast<WPARAM>(dc), childFlags);
    RestoreDC(dc, s);
  };
  if (flags & PRF_CHILDREN) {
    // Handles are gathered before any message is sent, so a z-order change during printing cannot
    // upset the walk.
    std::vector<HWND> kids;
    for (HWND c = GetWindow(Wnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) kids.push_back(c);
    // The bottom of the z-order first, so the upper windows end on top.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it)
      if (IsWindowVisible(*it) && GetParent(*it) == Wnd)
        printAt(*it, PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND | PRF_CHILDREN);
  }
  if (flags & PRF_OWNED) {
    std::vector<HWND> owned;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND w, LPARAM l) -> BOOL {
          reinterpret_cast<std::vector<HWND>*>(l)->push_back(w);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&owned));
    // Owned windows get the caller's flags unchanged, PRF_OWNED included, so the request carries
    // on down the chain of owners.
    for (auto it = owned.rbegin(); it != owned.rend(); ++it)
      if (GetWindow(*it, GW_OWNER) == Wnd && IsWindowVisible(*it)) printAt(*it, flags);
  }
  RestoreDC(dc, saved);
}

// Paint must be set, as it is called without a test, unlike in HandlePrint. Its Data argument is
// null here.
void PaintNonClientArea(HWND Wnd, HRGN Rgn, const TTbrPaintNonClientProc& Paint) {
  HDC dc = GetWindowDC(Wnd);
  SaveDC(dc);
  ClipToNonClientRegion(Wnd, dc, Rgn);
  Paint(Wnd, dc, nullptr);
  RestoreDC(dc, -1);
  ReleaseDC(Wnd, dc);
}

// Sends the control a WM_PAINT with the DC in WParam, so its ordinary paint handler does the
// printing; saving the DC discards whatever state that handler leaves.
void HandlePrintClient(TWinControl* Control, TMessage& Message) {
  HDC dc = reinterpret_cast<HDC>(Message.WParam);
  int saved = SaveDC(dc);
  TMessage paint{WM_PAINT, Message.WParam, 0, 0};
  Control->Dispatch(paint);
  RestoreDC(dc, saved);
}

// Division truncates toward zero, so a remainder pushes the quotient one further out: 7/2 gives 4,
// -7/2 gives -4, 6/2 stays 3. Y must not be 0.
int DivRoundAway(int X, int Y) {
  int q = X / Y;
  if (X % Y != 0) q += ((X < 0) != (Y < 0)) ? -1 : 1;
  return q;
}

int TextHeightOf(HDC DC) {
  TEXTMETRICA tm;
  GetTextMetricsA(DC, &tm);
  return tm.tmHeight;
}

// "A&&B &C" becomes "A&B C", and a lone "&" at the end is dropped.
std::string StripAccelChars(const std::string& Text) {
  std::string s;
  s.reserve(Text.size());
  for (std::size_t i = 0; i < Text.size(); ++i) {
    if (Text[i] == '&') {
      // "&&" keeps one "&"; a single one goes.
      if (i + 1 < Text.size() && Text[i + 1] == '&') s += '&', ++i;
      continue;
    }
    s += Text[i];
  }
  return s;
}

int TextWidthOf(HDC DC, const std::string& Text, bool StripPrefix) {
  const std::string s = StripPrefix ? StripAccelChars(Text) : Text;
  SIZE sz;
  if (!GetTextExtentPoint32A(DC, s.data(), static_cast<int>(s.size()), &sz)) return 0;
  return sz.cx;
}

// WM_PAINT keeps coming back until the window's update region is validated, so the loop relies on
// each paint handler doing that.
void DispatchPendingPaints() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) {
    // PeekMessage returns WM_QUIT whatever the filter, and it has now been removed; posting it
    // again lets the main loop still see it.
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    DispatchMessageA(&msg);
  }
}

// Discards the messages in the range without dispatching them, except WM_QUIT, which is put back
// and ends the drain.
void DrainMessages(UINT First, UINT Last) {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, First, Last, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
  }
}

void ClipToNonClientRegion(HWND Wnd, HDC DC, HRGN Rgn) {
  // WM_NCPAINT passes 1 to mean the whole window, so 0 and 1 are not region handles and leave the
  // DC unclipped.
  if (reinterpret_cast<std::uintptr_t>(Rgn) <= 1) return;
  RECT r;
  GetWindowRect(Wnd, &r);
  if (SelectClipRgn(DC, Rgn) == ERROR) {
    HRGN whole = CreateRectRgnIndirect(&r);
    SelectClipRgn(DC, whole);
    DeleteObject(whole);
  }
  // Both regions are in screen coordinates but a window DC starts at the window's corner: for a
  // window at 300,200 the clip moves by -300,-200.
  OffsetClipRgn(DC, -r.left, -r.top);
}

bool ListAddOnce(TList*& List, void* Item) {
  if (!List) List = new TList;
  if (List->IndexOf(Item) >= 0) return false;
  List->Add(Item);
  return true;
}

// Frees the list with its last item and nulls the caller's pointer, which ListAddOnce takes as the
// sign to create a new one.
void ListRemoveAndFree(TList*& List, void* Item) {
  if (!List) return;
  List->Remove(Item);
  if (List->Count() == 0) {
    delete List;
    List = nullptr;
  }
}

int MenuDelay() {
  if (TbrVersion().Major < 4) return 400;
  DWORD delay = 0;
  BOOL ok =
      TbrMenuDelayQuery() ? TbrMenuDelayQuery()(delay) : SystemParametersInfoA(SPI_GETMENUSHOWDELAY, 0, &delay, 0);
  int result;
  if (ok) {
    result = static_cast<int>(delay);
  } else {
    // The registry is read only if the system query fails, and just once; SetMenuDelayQuery clears
    // the flag so the next failure reads it again.
    if (!tbrRegMenuDelayRead) {
      tbrRegMenuDelay = ReadMenuDelayFromRegistry();
      tbrRegMenuDelayRead = true;
    }
    result = tbrRegMenuDelay;
  }
  // Also catches a system value above 0x7FFFFFFF, which turns negative in the cast.
  return result < 0 ? 0 : result;
}

void tbrtest::SetMenuDelayQuery(TMenuDelayQuery Query) {
  TbrMenuDelayQuery() = std::move(Query);
  tbrRegMenuDelayRead = false;
}

bool KeyboardCuesShown() {
  if (TbrVersion().Major < 5) return true;
  BOOL on = FALSE;
  if (!SystemParametersInfoA(SPI_GETKEYBOARDCUES, 0, &on, 0)) return true;
  return on != FALSE;
}

// Two empty events match. Otherwise only plain function pointers can be compared, so events
// holding lambdas or bound objects give false, even for copies of one event.
bool SameMethod(const TNotifyEvent& A, const TNotifyEvent& B) {
  if (!A || !B) return !A && !B;
  using Plain = void (*)(TObject*);
  const Plain* a = A.target<Plain>();
  const Plain* b = B.target<Plain>();
  return a && b && *a == *b;
}

void PrimaryMonitorRect(bool WorkArea, RECT& R) {
  if (WorkArea && SystemParametersInfoA(SPI_GETWORKAREA, 0, &R, 0)) return;
  R = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

bool MultipleMonitors() { return GetSystemMetrics(SM_CMONITORS) > 1; }

namespace {
void TbrMonitorRect(HMONITOR Mon, bool WorkArea, RECT& Result) {
  MONITORINFO info;
  if (Mon && GetMonitorInfoA(Mon, &info)) Result = WorkArea ? info.rcWork : info.rcMonitor;
  else PrimaryMonitorRect(WorkArea, Result);
}
}  // namespace

// Takes the nearest monitor, so a rectangle lying off every screen still gets a usable answer.
void MonitorRectOfRect(const RECT& R, bool WorkArea, RECT& Result) {
  if (MultipleMonitors()) TbrMonitorRect(MonitorFromRect(&R, MONITOR_DEFAULTTONEAREST), WorkArea, Result);
  else PrimaryMonitorRect(WorkArea, Result);
}

void MonitorRectOfPoint(POINT P, bool WorkArea, RECT& Result) {
  if (MultipleMonitors()) TbrMonitorRect(MonitorFromPoint(P, MONITOR_DEFAULTTONEAREST), WorkArea, Result);
  else PrimaryMonitorRect(WorkArea, Result);
}

// The platform always has the call, so binding is only the count.
void BindTrackMouseEvent() { ++tbrTrackMouseBindCount; }

void UnbindTrackMouseEvent() {
  // An extra unbind is ignored; a negative count would get past the zero test in
  // RequestMouseLeave.
  if (tbrTrackMouseBindCount > 0) --tbrTrackMouseBindCount;
}

bool RequestMouseLeave(HWND Wnd, DWORD Flags) {
  if (tbrTrackMouseBindCount == 0) return false;
  TRACKMOUSEEVENT tme;
  tme.cbSize = sizeof tme;  // the platform's record (16 bytes with 32-bit handles)
  tme.dwFlags = Flags;
  tme.hwndTrack = Wnd;
  tme.dwHoverTime = 0;
  return TrackMouseEvent(&tme) != FALSE;
}

HFONT CreateVerticalFont(HDC DC) {
  LOGFONTA lf;
  HGDIOBJ font = GetCurrentObject(DC, OBJ_FONT);
  if (!font || GetObjectA(font, sizeof lf, &lf) == 0) return nullptr;
  // 2700 tenths of a degree makes text run from top to bottom. Only TrueType faces are accepted,
  // as bitmap fonts such as MS Sans Serif do not rotate, hence the change to Arial below.
  lf.lfEscapement = lf.lfOrientation = 2700;
  lf.lfOutPrecision = OUT_TT_ONLY_PRECIS;
  auto same = [&](const char* face) { return strcasecmp(lf.lfFaceName, face) == 0; };
  if (same("MS Sans Serif") || same("Microsoft Sans Serif")) std::strcpy(lf.lfFaceName, "Arial");
  return CreateFontIndirectA(&lf);
}

void DrawRotatedText(HDC DC, const std::string& Text, const RECT& R, UINT Format) {
  HFONT rotated = CreateVerticalFont(DC);
  if (!rotated) return;
  HGDIOBJ oldFont = SelectObject(DC, rotated);
  // Strip the prefixes and remember the last accelerator character.
  std::string s;
  int accelPos = -1;
  int accelLen = 0;
  for (std::size_t i = 0; i < Text.size(); ++i) {
    if (Text[i] == '&') {
      if (i + 1 < Text.size() && Text[i + 1] == '&') {
        s += '&';
        ++i;
        continue;
      }
      if (i + 1 < Text.size()) {
        // The byte position in the stripped text where the next character will land: "&File" gives
        // 0, "Save &As" gives 5. A later mark replaces an earlier one.
        accelPos = static_cast<int>(s.size());
        // One character: a UTF-8 lead byte and its continuation bytes.
        accelLen = 1;
        while (i + 1 + accelLen < Text.size() && (static_cast<unsigned char>(Text[i + 1 + accelLen]) & 0xC0) == 0x80)
          ++accelLen;
      }
      continue;
    }
    s += Text[i];
  }
  SIZE ext{};
  GetTextExtentPoint32A(DC, s.data(), static_cast<int>(s.size()), &ext);
  TEXTMETRICA tm;
  GetTextMetricsA(DC, &tm);
  const int len = ext.cx;
  // The text runs downward, so its measured width is centred in the height of R: 60 in a height of
  // 100 starts 20 below the top.
  const int y = R.top + ((R.bottom - R.top) - len) / 2;
  const int x = R.left + ((R.right - R.left) - tm.tmHeight) / 2;
  // Turned this way the bottom of the letters faces left, so with TA_BOTTOM x is the left edge of
  // the text column.
  UINT oldAlign = SetTextAlign(DC, TA_BOTTOM);
  TextOutA(DC, x, y, s.data(), static_cast<int>(s.size()));
  SetTextAlign(DC, oldAlign);
  if (accelPos >= 0 && !(Format & DT_HIDEPREFIX)) {
    SIZE before{}, ch{};
    GetTextExtentPoint32A(DC, s.data(), accelPos, &before);
    GetTextExtentPoint32A(DC, s.data() + accelPos, accelLen, &ch);
    HPEN pen = CreatePen(PS_SOLID, 1, GetTextColor(DC));
    HGDIOBJ oldPen = SelectObject(DC, pen);
    // The baseline lies tmDescent to the right of x; the underline sits two pixels left of it,
    // which is below the letters as read.
    const int ux = x + tm.tmDescent - 2;
    MoveToEx(DC, ux, y + before.cx, nullptr);
    LineTo(DC, ux, y + before.cx + ch.cx);
    SelectObject(DC, oldPen);
    DeleteObject(pen);
  }
  // The rotated font must be out of the DC before it is deleted.
  SelectObject(DC, oldFont);
  DeleteObject(rotated);
}

// Asks for the size first, then the data. A missing key or an empty value means no sound; an empty
// string may still hold its terminator, hence the test of the first character.
bool SoundAssigned(const std::string& EventName) {
  if (TbrVersion().Major < 5 || TbrVersion().Platform != VER_PLATFORM_WIN32_NT) return true;
  HKEY key = nullptr;
  const std::string path = "AppEvents\\Schemes\\Apps\\.Default\\" + EventName + "\\.Current";
  if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
  DWORD type = 0, size = 0;
  LONG r = RegQueryValueExA(key, nullptr, nullptr, &type, nullptr, &size);
  std::string value(size, '\0');
  if (r == ERROR_SUCCESS && size > 0)
    r = RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size);
  RegCloseKey(key);
  return r == ERROR_SUCCESS && !value.empty() && value[0] != '\0';
}

int MinInt(int A, int B) { return A < B ? A : B; }

void ReloadMenuFont() {
  std::unique_ptr<TFont>& f = TbrMenuFontSlot();
  // The TFont object is made once and only its handle is replaced, so pointers handed out by
  // ToolbarFont stay valid after a reload. If the query fails, the font keeps what it had.
  if (!f) f = std::make_unique<TFont>();
  NONCLIENTMETRICSA ncm;
  ncm.cbSize = 340;
  if (SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, 340, &ncm, 0)) {
    HFONT h = CreateFontIndirectA(&ncm.lfMenuFont);
    f->SetHandle(h);
    DeleteObject(h);
  }
}

// The font belongs to the slot, so callers must not delete it.
TFont* ToolbarFont() {
  if (!TbrMenuFontSlot()) ReloadMenuFont();
  return TbrMenuFontSlot().get();
}
