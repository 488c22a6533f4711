// System parameters of the classic desktop, and message boxes.
#include <QGuiApplication>

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <cstdint>
#include <mutex>
#include <map>
#include <string_view>
#include <vector>

#include "platform/core/Errors.h"
#include "platform/core/Threads.h"
#include "platform/gui/internal/GdiInternal.h"
#include "platform/gui/internal/WindowInternal.h"
#include "platform/gui/WinUser_Controls.h"

using namespace wnd;

namespace {

// Shared by the ANSI and wide font structures, so face must have the same character type as
// lfFaceName. Clearing the whole structure first matters: the copy loop stops after LF_FACESIZE -
// 1 characters and writes no terminator, so the zero left behind ends the name. A longer face name
// is cut there.
template <class LF, class Ch>
void Tahoma(LF* lf, bool bold, const Ch* face) {
  *lf = LF{};
  // A negative height asks for that character height, without the internal leading a positive cell
  // height would include.
  lf->lfHeight = -11;
  lf->lfWeight = bold ? FW_BOLD : FW_NORMAL;
  lf->lfCharSet = DEFAULT_CHARSET;
  for (int i = 0; face[i] && i < LF_FACESIZE - 1; ++i) lf->lfFaceName[i] = face[i];
}

// Works on both the A and W structure because their field names agree. It leaves cbSize alone,
// since Spi reads it beforehand as the caller's claim of which layout the buffer has.
template <class NCM, class Ch>
void FillMetrics(NCM* m, const Ch* face) {
  m->iBorderWidth = 1;
  m->iScrollWidth = GetSystemMetrics(SM_CXVSCROLL);
  m->iScrollHeight = GetSystemMetrics(SM_CYHSCROLL);
  m->iCaptionWidth = GetSystemMetrics(SM_CXSIZE);
  m->iCaptionHeight = GetSystemMetrics(SM_CYSIZE);
  Tahoma(&m->lfCaptionFont, true, face);
  m->iSmCaptionWidth = GetSystemMetrics(SM_CXSMSIZE);
  m->iSmCaptionHeight = GetSystemMetrics(SM_CYSMSIZE);
  Tahoma(&m->lfSmCaptionFont, true, face);
  m->iMenuWidth = GetSystemMetrics(SM_CXMENUSIZE);
  m->iMenuHeight = GetSystemMetrics(SM_CYMENUSIZE);
  Tahoma(&m->lfMenuFont, false, face);
  Tahoma(&m->lfStatusFont, false, face);
  Tahoma(&m->lfMessageFont, false, face);
}

// T fixes how many bytes land in the caller's buffer, so callers name it explicitly:
// Put<DWORD>(pv, 400) writes four bytes whatever the type of the literal. The copy goes through
// memcpy because pv is untyped and may not be aligned for T.
template <class T>
BOOL Put(void* pv, T value) {
  if (!pv) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::memcpy(pv, &value, sizeof value);
  return TRUE;
}

// Settings a program may change for itself: kept per process, they start as the fixed
// desktop answers and never reach other programs.
struct SpiLocal {
  std::mutex lock;
  std::map<UINT, UINT> values;  // the GET action -> value
};
// Built on the first call, which the language makes safe between threads; after that, access to
// values goes through lock.
SpiLocal& TheSpiLocal() {
  static SpiLocal s;
  return s;
}

// The SET action's GET partner and whether its value comes in pvParam (else uiParam).
bool SpiSetTarget(UINT action, UINT& get, bool& inPv) {
  // get and inPv are written only when the result is true. A new pair whose value is not a BOOL
  // also needs its own case in Spi's switch over stored values, otherwise its default branch would
  // turn a stored 250 into 1.
  switch (action) {
    case SPI_SETMENUANIMATION:
      get = SPI_GETMENUANIMATION;
      inPv = true;
      return true;
    case SPI_SETMENUFADE:
      get = SPI_GETMENUFADE;
      inPv = true;
      return true;
    case SPI_SETKEYBOARDCUES:
      get = SPI_GETKEYBOARDCUES;
      inPv = true;
      return true;
    case SPI_SETMENUDROPALIGNMENT:
      get = SPI_GETMENUDROPALIGNMENT;
      inPv = false;
      return true;
    case SPI_SETMENUSHOWDELAY:
      get = SPI_GETMENUSHOWDELAY;
      inPv = false;
      return true;
    case SPI_SETWHEELSCROLLLINES:
      get = SPI_GETWHEELSCROLLLINES;
      inPv = false;
      return true;
    default: return false;
  }
}

// Tries three things in turn: a SET stores the value under its GET action, a GET that was set
// before returns the stored value, and anything else gets the fixed answer. The lock covers just
// the first two, so the metric and monitor calls further down run without it.
BOOL Spi(UINT action, UINT param, void* pv, bool wide) {
  {
    UINT get = 0;
    bool inPv = false;
    auto& local = TheSpiLocal();
    std::lock_guard guard(local.lock);
    if (SpiSetTarget(action, get, inPv)) {
      // For the inPv actions the pointer itself is the value and is never followed.
      // SPI_SETMENUFADE with pv holding 1 stores 1 under SPI_GETMENUFADE, and the next GET writes
      // TRUE.
      local.values[get] = inPv ? static_cast<UINT>(reinterpret_cast<std::uintptr_t>(pv)) : param;
      return TRUE;
    }
    // Finds an entry only after a matching SET in this process; until then the GET falls through
    // to the fixed table.
    auto it = local.values.find(action);
    if (it != local.values.end()) {
      switch (action) {
        case SPI_GETMENUSHOWDELAY: return Put<DWORD>(pv, it->second);
        case SPI_GETWHEELSCROLLLINES: return Put<UINT>(pv, it->second);
        default: return Put<BOOL>(pv, it->second != 0);
      }
    }
  }
  switch (action) {
    case SPI_GETWORKAREA: return Put(pv, MonitorAreas().front().work);
    case SPI_GETNONCLIENTMETRICS: {
      if (!pv) return FALSE;
      if (wide) {
        auto* m = static_cast<NONCLIENTMETRICSW*>(pv);
        // Either statement of the size is enough, the cbSize field or param; the call fails only
        // when both disagree with the layout chosen by wide. This keeps FillMetrics from writing
        // past a smaller structure.
        if (m->cbSize != sizeof(NONCLIENTMETRICSW) && param != sizeof(NONCLIENTMETRICSW)) return FALSE;
        FillMetrics(m, u"Tahoma");
      } else {
        auto* m = static_cast<NONCLIENTMETRICSA*>(pv);
        if (m->cbSize != sizeof(NONCLIENTMETRICSA) && param != sizeof(NONCLIENTMETRICSA)) return FALSE;
        FillMetrics(m, "Tahoma");
      }
      return TRUE;
    }
    case SPI_GETICONTITLELOGFONT:
      if (!pv) return FALSE;
      if (wide) Tahoma(static_cast<LOGFONTW*>(pv), false, u"Tahoma");
      else Tahoma(static_cast<LOGFONTA*>(pv), false, "Tahoma");
      return TRUE;
    case SPI_GETWHEELSCROLLLINES:
    case SPI_GETWHEELSCROLLCHARS: return Put<UINT>(pv, 3);
    case SPI_GETKEYBOARDDELAY: return Put<int>(pv, 1);
    case SPI_GETKEYBOARDSPEED: return Put<DWORD>(pv, 31);
    case SPI_GETMENUSHOWDELAY: return Put<DWORD>(pv, 400);
    case SPI_GETMOUSEHOVERTIME: return Put<UINT>(pv, 400);
    case SPI_GETMOUSEHOVERWIDTH:
    case SPI_GETMOUSEHOVERHEIGHT: return Put<UINT>(pv, 4);
    case SPI_GETMOUSESPEED: return Put<int>(pv, 10);
    case SPI_GETMOUSE: {
      int v[3] = {6, 10, 1};
      if (!pv) return FALSE;
      std::memcpy(pv, v, sizeof v);
      return TRUE;
    }
    case SPI_ICONHORIZONTALSPACING:
    case SPI_ICONVERTICALSPACING: return Put<int>(pv, 75);
    case SPI_GETBORDER:
    case SPI_GETFOCUSBORDERWIDTH:
    case SPI_GETFOCUSBORDERHEIGHT:
    case SPI_GETCARETWIDTH: return Put<UINT>(pv, 1);
    case SPI_GETSCREENSAVETIMEOUT: return Put<int>(pv, 600);
    // Effects: the plain classic desktop, no animation.
    case SPI_GETMENUANIMATION:
    case SPI_GETMENUFADE:
    case SPI_GETCOMBOBOXANIMATION:
    case SPI_GETLISTBOXSMOOTHSCROLLING:
    case SPI_GETTOOLTIPANIMATION:
    case SPI_GETTOOLTIPFADE:
    case SPI_GETSELECTIONFADE:
    case SPI_GETCURSORSHADOW:
    case SPI_GETDROPSHADOW:
    case SPI_GETFLATMENU:
    case SPI_GETKEYBOARDCUES:
    case SPI_GETSCREENSAVEACTIVE:
    case SPI_GETSCREENSAVERRUNNING:
    case SPI_GETMENUDROPALIGNMENT:
    case SPI_GETKEYBOARDPREF:
    case SPI_GETSCREENREADER:
    case SPI_GETSHOWIMEUI:
    case SPI_GETACTIVEWINDOWTRACKING: return Put<BOOL>(pv, FALSE);
    case SPI_GETHOTTRACKING:
    case SPI_GETGRADIENTCAPTIONS:
    case SPI_GETUIEFFECTS:
    case SPI_GETDRAGFULLWINDOWS:
    case SPI_GETBEEP:
    case SPI_GETICONTITLEWRAP:
    case SPI_GETFONTSMOOTHING: return Put<BOOL>(pv, TRUE);
    default: SetLastError(ERROR_INVALID_PARAMETER); return FALSE;
  }
}

// --- message boxes ---------------------------------------------------------------

std::mutex& AnswerLock() {
  static std::mutex m;
  return m;
}
MessageBoxAnswerer& Answerer() {
  // Allocated once and never deleted, so it remains usable while other static objects are being
  // destroyed at exit.
  static auto* a = new MessageBoxAnswerer;
  return *a;
}

// The order counts twice: it is the left-to-right order on screen and the order the MB_DEFBUTTON
// index refers to. The list is never empty, as unknown types get a lone OK, and DefaultButton and
// ShowBox rely on that.
std::vector<int> Buttons(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    case MB_YESONLY: return {IDYES};
    default: return {IDOK};
  }
}

// The default button number sits in the bits of MB_DEFMASK, counted from zero after the shift. An
// index past the end is clamped to the last button: MB_YESNO with MB_DEFBUTTON3 gives index 2,
// clamped to 1, so IDNO.
int DefaultButton(UINT type) {
  auto b = Buttons(type);
  size_t i = (type & MB_DEFMASK) >> 8;
  return b[std::min(i, b.size() - 1)];
}

// The ampersand marks the letter that BoxKey accepts as a shortcut; OK and Cancel carry none and
// are reached with Enter, Escape or the mouse.
const char16_t* Label(int id) {
  switch (id) {
    case IDOK: return u"OK";
    case IDCANCEL: return u"Cancel";
    case IDABORT: return u"&Abort";
    case IDRETRY: return u"&Retry";
    case IDIGNORE: return u"&Ignore";
    case IDYES: return u"&Yes";
    case IDNO: return u"&No";
    default: return u"";
  }
}

// State shared by ShowBox, BoxProc and BoxKey, living on ShowBox's stack. A result of 0 means no
// answer yet; the message loop runs until it changes, so a button identifier must never be 0.
struct Box {
  std::vector<int> buttons;
  int result = 0;
  bool canCancel = false;
};

// The box is made of a "STATIC" text and "BUTTON"s: a click on one ends it with the
// button's identifier.
LRESULT BoxProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The pointer is stored only after CreateWindowExW returns and is cleared before DestroyWindow,
  // so messages sent during creation and destruction find null here and take the default path.
  auto* b = reinterpret_cast<Box*>(GetWindowLongPtrW(h, GWL_USERDATA));
  if (!b) return DefWindowProcW(h, msg, wParam, lParam);
  switch (msg) {
    case WM_COMMAND:
      // A nonzero lParam is the control's window handle, which tells a button click from a menu or
      // accelerator command.
      if (HIWORD(wParam) == BN_CLICKED && lParam) b->result = LOWORD(wParam);
      return 0;
    case WM_CLOSE:
      // Closing only records an answer; ShowBox destroys the window once its loop ends. A box with
      // a single OK reports IDOK, and a Yes/No box has no cancel, so the request is swallowed and
      // the box stays open.
      if (b->canCancel) b->result = b->buttons.size() == 1 ? b->buttons[0] : IDCANCEL;
      return 0;
    default: return DefWindowProcW(h, msg, wParam, lParam);
  }
}

// The dialog keys of the box, before its buttons see them: Tab and the arrows move
// among the buttons (the focused one is the default), Enter picks the focused one,
// Escape cancels. True when the key was one of them.
bool BoxKey(HWND box, Box& b, const MSG& m) {
  // Only keys aimed at the box or one of its direct children are examined; others go on to normal
  // dispatch.
  if ((m.message != WM_KEYDOWN && m.message != WM_SYSKEYDOWN) || (m.hwnd != box && GetParent(m.hwnd) != box))
    return false;
  HWND focus = GetFocus();
  // If the focus is on none of the buttons, at stays 0 and the first button counts as the focused
  // one.
  int at = 0, n = static_cast<int>(b.buttons.size());
  for (int i = 0; i < n; ++i)
    if (GetDlgItem(box, b.buttons[static_cast<size_t>(i)]) == focus) at = i;
  // A button's underlined letter picks it, with Alt or without.
  for (int id : b.buttons) {
    // For a letter key wParam is the upper-case letter, so the label's letter is raised before
    // comparing: "&No" matches the N key. This runs ahead of the WM_KEYDOWN test below because Alt
    // with a letter arrives as WM_SYSKEYDOWN.
    const std::u16string_view label = Label(id);
    const size_t amp = label.find(u'&');
    if (amp != std::u16string_view::npos && amp + 1 < label.size() &&
        static_cast<WPARAM>(std::towupper(static_cast<wint_t>(label[amp + 1]))) == m.wParam) {
      b.result = id;
      return true;
    }
  }
  if (m.message != WM_KEYDOWN) return false;
  switch (m.wParam) {
    case VK_RETURN: b.result = b.buttons[static_cast<size_t>(at)]; return true;
    case VK_ESCAPE:
      // Cancel where there is one, else No, else the only button.
      if (b.canCancel) b.result = n == 1 ? b.buttons[0] : IDCANCEL;
      else if (std::find(b.buttons.begin(), b.buttons.end(), IDNO) != b.buttons.end()) b.result = IDNO;
      // The key is consumed even if no answer was set: in an Abort/Retry/Ignore box Escape does
      // nothing and the box stays.
      return true;
    case VK_TAB:
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN: {
      bool back = m.wParam == VK_LEFT || m.wParam == VK_UP || (m.wParam == VK_TAB && GetKeyState(VK_SHIFT) < 0);
      // Going back adds n - 1 rather than subtracting 1, which keeps the remainder from turning
      // negative. With three buttons, back from 0 gives (0 + 2) % 3 = 2, the last one.
      int next = (at + (back ? n - 1 : 1)) % n;
      // Restyling every button, not just two, leaves exactly one drawn as the default.
      for (int i = 0; i < n; ++i)
        SendMessageW(GetDlgItem(box, b.buttons[static_cast<size_t>(i)]), BM_SETSTYLE,
                     i == next ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
      SetFocus(GetDlgItem(box, b.buttons[static_cast<size_t>(next)]));
      return true;
    }
    default: return false;
  }
}

// Runs the whole life of one box: place and size it, build the controls, disable the thread's
// other windows, pump messages until there is an answer, then undo everything in a suitable order.
// Returns the chosen identifier, the default button if the loop ends without a choice, or 0 if the
// class or window could not be made.
int ShowBox(HWND owner, const std::u16string& text, const std::u16string& caption, UINT type) {
  // Runs once per process and keeps its outcome, so a failed registration makes every later call
  // return 0 too.
  static const bool registered = [] {
    WNDCLASSW wc;
    wc.lpfnWndProc = BoxProc;
    // A class background may be a system colour index plus one; the addition keeps index 0 from
    // looking like a null brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_BTNFACE + 1));
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    wc.lpszClassName = u"#32770";
    return RegisterClassW(&wc) != 0 || GetLastError() == 1410;
  }();
  if (!registered) return 0;
  Box box;
  box.buttons = Buttons(type);
  box.canCancel =
      std::find(box.buttons.begin(), box.buttons.end(), IDCANCEL) != box.buttons.end() || box.buttons.size() == 1;
  int def = DefaultButton(type);
  int focus = static_cast<int>(std::find(box.buttons.begin(), box.buttons.end(), def) - box.buttons.begin());
  if (focus >= static_cast<int>(box.buttons.size())) focus = 0;

  // The box opens on its owner's monitor (the primary one without an owner), centred on
  // its work area. A hidden owner (the application's own window) stands for the window the
  // user works in: the thread's active window places the box then.
  HWND ownerTop = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
  // Only the position follows placeBy. The window created below is still owned by ownerTop, even
  // when that one is hidden.
  HWND placeBy = ownerTop;
  if (placeBy && !IsWindowVisible(placeBy))
    if (HWND active = GetActiveWindow(); active && IsWindowVisible(active)) placeBy = active;
  RECT ownerRect{0, 0, 1, 1};
  if (placeBy) GetWindowRect(placeBy, &ownerRect);
  const RECT work = placeBy ? MonitorOfRect(ownerRect).work : MonitorAreas().front().work;
  // Size: the text wrapped at a third of the monitor, the buttons below it.
  NONCLIENTMETRICSW ncm;
  // The size given as param satisfies the size check in Spi. The same message font is used for
  // measuring here and for the controls later, so the measured text fits its label.
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0);
  HFONT font = CreateFontIndirectW(&ncm.lfMessageFont);
  HDC screen = GetDC(nullptr);
  HGDIOBJ old = SelectObject(screen, font);
  // The width is a limit for wrapping: a 1920 wide work area gives 640, an 800 wide one gives 266
  // and so the minimum of 300. DT_CALCRECT then replaces right and bottom with the size really
  // needed, so short text makes a narrower box.
  RECT tr{0, 0, std::max<int>(300, (work.right - work.left) / 3), 0};
  DrawTextW(screen, text.c_str(), static_cast<int>(text.size()), &tr, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  SelectObject(screen, old);
  ReleaseDC(nullptr, screen);
  const int bw = 75, bh = 23, gap = 6, margin = 12;
  int count = static_cast<int>(box.buttons.size());
  // Three buttons take 3 * 75 + 2 * 6 = 237. With narrower text the client width becomes 237 + 24
  // = 261, and text 13 high gives a client height of 12 + 13 + 12 + 23 + 12 = 72.
  int buttonsW = count * bw + (count - 1) * gap;
  int clientW = std::max<int>(tr.right, buttonsW) + 2 * margin;
  int clientH = margin + tr.bottom + margin + bh + margin;
  DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  RECT wr{0, 0, clientW, clientH};
  // Grows the client size to the outer window size, so the style and frame style must match those
  // given to CreateWindowExW.
  AdjustWindowRectEx(&wr, style, FALSE, WS_EX_DLGMODALFRAME);
  int ww = wr.right - wr.left, wh = wr.bottom - wr.top;
  const int bx = work.left + (work.right - work.left - ww) / 2, by = work.top + (work.bottom - work.top - wh) / 2;
  const RECT placed = FitRectInto(RECT{bx, by, bx + ww, by + wh}, work);
  HWND h = CreateWindowExW(WS_EX_DLGMODALFRAME | ((type & MB_TOPMOST) ? WS_EX_TOPMOST : 0), u"#32770", caption.c_str(),
                           style, placed.left, placed.top, placed.right - placed.left, placed.bottom - placed.top,
                           ownerTop, nullptr, nullptr, nullptr);
  if (!h) {
    DeleteObject(font);
    return 0;
  }
  // From here on BoxProc reacts to clicks and closing. The pointer refers to a local, hence the
  // reset to 0 before the window is destroyed.
  SetWindowLongPtrW(h, GWL_USERDATA, reinterpret_cast<LONG_PTR>(&box));
  // SS_NOPREFIX pairs with DT_NOPREFIX in the measurement, so an ampersand in the message is both
  // counted and shown. The identifier differs from all button identifiers, which keeps GetDlgItem
  // from finding the label instead.
  HWND label = CreateWindowExW(0, u"STATIC", text.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, margin,
                               margin, tr.right, tr.bottom, h,
                               reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(0xFFFF)), nullptr, nullptr);
  SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  int x = (clientW - buttonsW) / 2;
  for (int i = 0; i < count; ++i, x += bw + gap) {
    int id = box.buttons[static_cast<size_t>(i)];
    HWND b = CreateWindowExW(0, u"BUTTON", Label(id),
                             WS_CHILD | WS_VISIBLE | WS_TABSTOP | (i == focus ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON), x,
                             clientH - margin - bh, bw, bh, h, reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(id)),
                             nullptr, nullptr);
    SendMessageW(b, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
  // Modal to the whole task, as a modal form is: the owner is often the application's
  // hidden window, and a click on any other window of the thread would act behind the
  // question's back.
  std::vector<HWND> disabled;
  // The owner is added by hand because the enumeration below skips hidden windows. One that is
  // already disabled stays off the list, or the clean-up would enable a window that somebody else
  // had disabled.
  if (ownerTop && IsWindowEnabled(ownerTop)) disabled.push_back(ownerTop);
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND w, LPARAM p) -> BOOL {
        auto* list = reinterpret_cast<std::vector<HWND>*>(p);
        if (IsWindowVisible(w) && IsWindowEnabled(w) && std::find(list->begin(), list->end(), w) == list->end())
          list->push_back(w);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&disabled));
  // The box must not be on the list, since a disabled window takes no mouse or keyboard input.
  std::erase(disabled, h);
  // A button or list holding the mouse would otherwise keep getting it.
  if (HWND cap = GetCapture()) SendMessageW(cap, WM_CANCELMODE, 0, 0);
  ReleaseCapture();
  for (HWND w : disabled) EnableWindow(w, FALSE);
  ShowWindow(h, SW_SHOW);
  SetFocus(GetDlgItem(h, box.buttons[static_cast<size_t>(focus)]));
  MSG m;
  while (!box.result && IsWindow(h)) {
    if (!GetMessageW(&m, nullptr, 0, 0)) {
      // The quit message has been taken from the queue, so it is posted again with its exit code
      // for the outer loop to end as well. The box then answers with its default button.
      PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    // Handled keys skip translation and dispatch, so they produce no character message and the
    // focused button never sees them.
    if (BoxKey(h, box, m)) continue;
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  // The windows are enabled before the box goes away; with the owner still disabled, the system
  // would activate some other window when the box is destroyed.
  for (HWND w : disabled)
    if (IsWindow(w)) EnableWindow(w, TRUE);
  if (IsWindow(h)) {
    SetWindowLongPtrW(h, GWL_USERDATA, 0);
    DestroyWindow(h);
  }
  // Comes after the window and its controls are gone, because they were using this font.
  DeleteObject(font);
  if (ownerTop && IsWindow(ownerTop)) SetActiveWindow(ownerTop);
  return box.result ? box.result : def;
}

}  // namespace

// The last argument is ignored: a changed setting is neither saved nor announced.
BOOL SystemParametersInfoA(UINT action, UINT param, void* pv, UINT) { return Spi(action, param, pv, false); }
BOOL SystemParametersInfoW(UINT action, UINT param, void* pv, UINT) { return Spi(action, param, pv, true); }

// Returns the previous function so that a caller can put it back later. Installing an empty one
// brings back the normal handling in MessageBoxW.
MessageBoxAnswerer SetMessageBoxAnswerer(MessageBoxAnswerer answerer) {
  std::lock_guard lock(AnswerLock());
  std::swap(Answerer(), answerer);
  return answerer;
}

int MessageBoxW(HWND owner, const WCHAR* text, const WCHAR* caption, UINT type) {
  std::u16string t = text ? text : u"";
  std::u16string c = caption ? caption : u"Error";
  // The function is copied under the lock and called after its release, so an answerer may itself
  // show a message box or install another answerer without a deadlock.
  MessageBoxAnswerer a;
  {
    std::lock_guard lock(AnswerLock());
    a = Answerer();
  }
  if (a) return a(owner, t, c, type);
  gdi::EnsureGuiApplication();
  // No box can be shown away from the Qt thread or on the offscreen platform, so the default
  // button is returned at once: MB_YESNO with MB_DEFBUTTON2 answers IDNO. The application object
  // has to exist before the platform name is asked for.
  if (!OnQtThread() || QGuiApplication::platformName() == QLatin1String("offscreen")) return DefaultButton(type);
  return ShowBox(owner, t, c, type);
}

int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) {
  std::u16string t = FromUtf8(text ? text : "");
  // The null caption is replaced here because c_str() below is never null, so MessageBoxW could no
  // longer tell a missing caption from an empty one.
  std::u16string c = caption ? FromUtf8(caption) : std::u16string(u"Error");
  return MessageBoxW(owner, t.c_str(), c.c_str(), type);
}

// No sound device: a beep is silent.
namespace {
MessageBeepListener& BeepListener() {
  static MessageBeepListener listener;
  return listener;
}
}  // namespace

MessageBeepListener SetMessageBeepListener(MessageBeepListener listener) {
  return std::exchange(BeepListener(), std::move(listener));
}

// Reports success with or without a listener.
BOOL MessageBeep(UINT type) {
  if (BeepListener()) BeepListener()(type);
  return TRUE;
}

LONG GetDialogBaseUnits() {
  // The system font's average width of the letters (rounded) and its height, the way
  // dialog templates are scaled.
  static const LONG units = [] {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, GetStockObject(SYSTEM_FONT));
    SIZE sz;
    const char16_t* letters = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    GetTextExtentPoint32W(dc, letters, 52, &sz);
    TEXTMETRICW tm;
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    DeleteDC(dc);
    // Dividing the width of 52 letters by 26 gives twice the average, and adding 1 before halving
    // rounds it: 390 gives 15, then 16 / 2 = 8. The width goes in the low word and the height in
    // the high word.
    return MAKELONG(static_cast<WORD>((sz.cx / 26 + 1) / 2), static_cast<WORD>(tm.tmHeight));
  }();
  return units;
}
