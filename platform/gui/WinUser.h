// The window manager: rectangles, system colours and metrics, the classic 3-D edges
// and frame controls, focus rectangles and formatted text; windows, messages, painting,
// input, focus and system parameters.
//
// The calls report by result (FALSE, null, 0) with the reason in GetLastError and raise
// nothing of their own; what a window procedure raises reaches the caller of the send or
// dispatch that ran it (the framework's controls catch their own). A window belongs to
// the thread that made it: DestroyWindow from another thread fails (ERROR_ACCESS_DENIED),
// and it is moved and painted by that thread alone; any thread may send or post to it (a
// send to another thread waits for that thread to handle it).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/core/ClipboardFormats.h"
#include "platform/core/GlobalMemory.h"
#include "platform/gui/WinGdi.h"

// ---------------------------------------------------------------------------------
// Rectangles (right and bottom lie outside)

BOOL SetRect(RECT* rc, int left, int top, int right, int bottom);
BOOL CopyRect(RECT* dst, const RECT* src);
BOOL IsRectEmpty(const RECT* rc);
BOOL EqualRect(const RECT* a, const RECT* b);
BOOL OffsetRect(RECT* rc, int dx, int dy);
BOOL InflateRect(RECT* rc, int dx, int dy);
BOOL IntersectRect(RECT* dst, const RECT* a, const RECT* b);  // empty result: all zero, FALSE
BOOL UnionRect(RECT* dst, const RECT* a, const RECT* b);
BOOL PtInRect(const RECT* rc, POINT pt);

// ---------------------------------------------------------------------------------
// System colours (the classic palette) and metrics (96 DPI)

inline constexpr int COLOR_SCROLLBAR = 0, COLOR_BACKGROUND = 1, COLOR_ACTIVECAPTION = 2, COLOR_INACTIVECAPTION = 3,
                     COLOR_MENU = 4, COLOR_WINDOW = 5, COLOR_WINDOWFRAME = 6, COLOR_MENUTEXT = 7, COLOR_WINDOWTEXT = 8,
                     COLOR_CAPTIONTEXT = 9, COLOR_ACTIVEBORDER = 10, COLOR_INACTIVEBORDER = 11, COLOR_APPWORKSPACE = 12,
                     COLOR_HIGHLIGHT = 13, COLOR_HIGHLIGHTTEXT = 14, COLOR_BTNFACE = 15, COLOR_3DFACE = 15,
                     COLOR_BTNSHADOW = 16, COLOR_3DSHADOW = 16, COLOR_GRAYTEXT = 17, COLOR_BTNTEXT = 18,
                     COLOR_INACTIVECAPTIONTEXT = 19, COLOR_BTNHIGHLIGHT = 20, COLOR_3DHILIGHT = 20,
                     COLOR_3DHIGHLIGHT = 20, COLOR_3DDKSHADOW = 21, COLOR_3DLIGHT = 22, COLOR_INFOTEXT = 23,
                     COLOR_INFOBK = 24, COLOR_HOTLIGHT = 26, COLOR_GRADIENTACTIVECAPTION = 27,
                     COLOR_GRADIENTINACTIVECAPTION = 28, COLOR_MENUHILIGHT = 29, COLOR_MENUBAR = 30;

DWORD GetSysColor(int index);  // 0 for an unknown index
HBRUSH GetSysColorBrush(int index);  // a stock brush: never delete it

inline constexpr int SM_CXSCREEN = 0, SM_CYSCREEN = 1, SM_CXVSCROLL = 2, SM_CYHSCROLL = 3, SM_CYCAPTION = 4,
                     SM_CXBORDER = 5, SM_CYBORDER = 6, SM_CXDLGFRAME = 7, SM_CYDLGFRAME = 8, SM_CYVTHUMB = 9,
                     SM_CXHTHUMB = 10, SM_CXICON = 11, SM_CYICON = 12, SM_CXCURSOR = 13, SM_CYCURSOR = 14,
                     SM_CYMENU = 15, SM_CXFULLSCREEN = 16, SM_CYFULLSCREEN = 17, SM_CYVSCROLL = 20, SM_CXHSCROLL = 21,
                     SM_CXMIN = 28, SM_CYMIN = 29, SM_CXSIZE = 30, SM_CYSIZE = 31, SM_CXFRAME = 32, SM_CYFRAME = 33,
                     SM_CXDOUBLECLK = 36, SM_CYDOUBLECLK = 37, SM_CXICONSPACING = 38, SM_CYICONSPACING = 39,
                     SM_CXEDGE = 45, SM_CYEDGE = 46, SM_CXSMICON = 49, SM_CYSMICON = 50, SM_CYSMCAPTION = 51,
                     SM_CXSMSIZE = 52, SM_CYSMSIZE = 53, SM_CXMENUSIZE = 54, SM_CYMENUSIZE = 55, SM_CXMENUCHECK = 71,
                     SM_CYMENUCHECK = 72, SM_CXDRAG = 68, SM_CYDRAG = 69, SM_CXFOCUSBORDER = 83, SM_CYFOCUSBORDER = 84;
inline constexpr int SM_CXMAXIMIZED = 61, SM_CYMAXIMIZED = 62, SM_XVIRTUALSCREEN = 76, SM_YVIRTUALSCREEN = 77,
                     SM_CXVIRTUALSCREEN = 78, SM_CYVIRTUALSCREEN = 79, SM_CMONITORS = 80;

int GetSystemMetrics(int index);  // the classic values at 96 DPI; 0 for an unknown index

// ---------------------------------------------------------------------------------
// Filling and framing. A brush argument may also be a system colour index + 1.

int FillRect(HDC hdc, const RECT* rc, HBRUSH brush);
int FrameRect(HDC hdc, const RECT* rc, HBRUSH brush);
BOOL InvertRect(HDC hdc, const RECT* rc);
// A one-pixel dotted frame drawn by XOR: drawing it twice restores the pixels.
BOOL DrawFocusRect(HDC hdc, const RECT* rc);

// ---------------------------------------------------------------------------------
// DrawEdge

inline constexpr UINT BDR_RAISEDOUTER = 0x1, BDR_SUNKENOUTER = 0x2, BDR_RAISEDINNER = 0x4, BDR_SUNKENINNER = 0x8,
                      BDR_OUTER = 0x3, BDR_INNER = 0xC, EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER,
                      EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER, EDGE_ETCHED = BDR_SUNKENOUTER | BDR_RAISEDINNER,
                      EDGE_BUMP = BDR_RAISEDOUTER | BDR_SUNKENINNER;
inline constexpr UINT BF_LEFT = 0x1, BF_TOP = 0x2, BF_RIGHT = 0x4, BF_BOTTOM = 0x8, BF_TOPLEFT = BF_TOP | BF_LEFT,
                      BF_TOPRIGHT = BF_TOP | BF_RIGHT, BF_BOTTOMLEFT = BF_BOTTOM | BF_LEFT,
                      BF_BOTTOMRIGHT = BF_BOTTOM | BF_RIGHT, BF_RECT = 0xF, BF_DIAGONAL = 0x10,
                      BF_DIAGONAL_ENDTOPRIGHT = BF_DIAGONAL | BF_TOP | BF_RIGHT,
                      BF_DIAGONAL_ENDTOPLEFT = BF_DIAGONAL | BF_TOP | BF_LEFT,
                      BF_DIAGONAL_ENDBOTTOMLEFT = BF_DIAGONAL | BF_BOTTOM | BF_LEFT,
                      BF_DIAGONAL_ENDBOTTOMRIGHT = BF_DIAGONAL | BF_BOTTOM | BF_RIGHT, BF_MIDDLE = 0x800,
                      BF_SOFT = 0x1000, BF_ADJUST = 0x2000, BF_FLAT = 0x4000, BF_MONO = 0x8000;

BOOL DrawEdge(HDC hdc, RECT* rc, UINT edge, UINT flags);

// ---------------------------------------------------------------------------------
// DrawFrameControl

inline constexpr UINT DFC_CAPTION = 1, DFC_MENU = 2, DFC_SCROLL = 3, DFC_BUTTON = 4, DFC_POPUPMENU = 5;
inline constexpr UINT DFCS_CAPTIONCLOSE = 0x0, DFCS_CAPTIONMIN = 0x1, DFCS_CAPTIONMAX = 0x2, DFCS_CAPTIONRESTORE = 0x3,
                      DFCS_CAPTIONHELP = 0x4;
inline constexpr UINT DFCS_MENUARROW = 0x0, DFCS_MENUCHECK = 0x1, DFCS_MENUBULLET = 0x2, DFCS_MENUARROWRIGHT = 0x4;
inline constexpr UINT DFCS_SCROLLUP = 0x0, DFCS_SCROLLDOWN = 0x1, DFCS_SCROLLLEFT = 0x2, DFCS_SCROLLRIGHT = 0x3,
                      DFCS_SCROLLCOMBOBOX = 0x5, DFCS_SCROLLSIZEGRIP = 0x8, DFCS_SCROLLSIZEGRIPRIGHT = 0x10;
inline constexpr UINT DFCS_BUTTONCHECK = 0x0, DFCS_BUTTONRADIOIMAGE = 0x1, DFCS_BUTTONRADIOMASK = 0x2,
                      DFCS_BUTTONRADIO = 0x4, DFCS_BUTTON3STATE = 0x8, DFCS_BUTTONPUSH = 0x10;
inline constexpr UINT DFCS_INACTIVE = 0x100, DFCS_PUSHED = 0x200, DFCS_CHECKED = 0x400, DFCS_TRANSPARENT = 0x800,
                      DFCS_HOT = 0x1000, DFCS_ADJUSTRECT = 0x2000, DFCS_FLAT = 0x4000, DFCS_MONO = 0x8000;

BOOL DrawFrameControl(HDC hdc, RECT* rc, UINT type, UINT state);

// ---------------------------------------------------------------------------------
// DrawText

inline constexpr UINT DT_TOP = 0x0, DT_LEFT = 0x0, DT_CENTER = 0x1, DT_RIGHT = 0x2, DT_VCENTER = 0x4, DT_BOTTOM = 0x8,
                      DT_WORDBREAK = 0x10, DT_SINGLELINE = 0x20, DT_EXPANDTABS = 0x40, DT_TABSTOP = 0x80,
                      DT_NOCLIP = 0x100, DT_EXTERNALLEADING = 0x200, DT_CALCRECT = 0x400, DT_NOPREFIX = 0x800,
                      DT_INTERNAL = 0x1000, DT_EDITCONTROL = 0x2000, DT_PATH_ELLIPSIS = 0x4000,
                      DT_END_ELLIPSIS = 0x8000, DT_MODIFYSTRING = 0x10000, DT_RTLREADING = 0x20000,
                      DT_WORD_ELLIPSIS = 0x40000, DT_NOFULLWIDTHCHARBREAK = 0x80000, DT_HIDEPREFIX = 0x100000,
                      DT_PREFIXONLY = 0x200000;

struct DRAWTEXTPARAMS {
  UINT cbSize = sizeof(DRAWTEXTPARAMS);
  int iTabLength = 0;  // in average character widths
  int iLeftMargin = 0;
  int iRightMargin = 0;
  UINT uiLengthDrawn = 0;
};

// Returns the height of the text (with DT_VCENTER or DT_BOTTOM: the offset from the
// rectangle's top to the bottom of the text), 0 on failure. DT_MODIFYSTRING is not
// supported: the text is never written to.
int DrawTextW(HDC hdc, const WCHAR* text, int count, RECT* rc, UINT format);
int DrawTextA(HDC hdc, const char* text, int count, RECT* rc, UINT format);  // UTF-8
inline int DrawText(HDC hdc, const char* text, int count, RECT* rc, UINT format) {
  return DrawTextA(hdc, text, count, rc, format);
}
int DrawTextExW(HDC hdc, const WCHAR* text, int count, RECT* rc, UINT format, DRAWTEXTPARAMS* params);
int DrawTextExA(HDC hdc, const char* text, int count, RECT* rc, UINT format, DRAWTEXTPARAMS* params);

// Tab-expanded text: tab stops at the given positions (none: every 8 average
// character widths; one: every that many pixels). Returns the extent (height in the
// high word, width in the low word).
DWORD GetTabbedTextExtentW(HDC hdc, const WCHAR* text, int count, int tabCount, const int* tabs);
// The same for 8-bit (UTF-8) text; count is in bytes.
DWORD GetTabbedTextExtentA(HDC hdc, const char* text, int count, int tabCount, const int* tabs);

// =================================================================================
// Windows and messages
//
// Every window is our own object: a class, a window procedure, styles, a parent or
// an owner, children in z-order, visibility, focus and capture. Only top-level
// windows get a surface on the window system. Messages go through one queue per
// thread. The 8-bit ("A") entry points take UTF-8; the "W" ones UTF-16.

struct HWND__;
struct HMENU__;
struct HHOOK__;
using HWND = HWND__*;
using HMENU = HMENU__*;
using HHOOK = HHOOK__*;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using LONG_PTR = std::intptr_t;
using ULONG_PTR = std::uintptr_t;
using UINT_PTR = std::uintptr_t;
using ATOM = WORD;

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using HOOKPROC = LRESULT (*)(int code, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

constexpr WORD LOWORD(std::uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
constexpr WORD HIWORD(std::uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
constexpr LONG MAKELONG(WORD lo, WORD hi) {
  return static_cast<LONG>(static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16));
}
constexpr WPARAM MAKEWPARAM(WORD lo, WORD hi) { return static_cast<DWORD>(MAKELONG(lo, hi)); }
constexpr LPARAM MAKELPARAM(WORD lo, WORD hi) { return MAKELONG(lo, hi); }
constexpr LRESULT MAKELRESULT(WORD lo, WORD hi) { return MAKELONG(lo, hi); }
// Signed coordinates packed in an LPARAM.
constexpr int GET_X_LPARAM(LPARAM l) { return static_cast<SHORT>(LOWORD(static_cast<std::uintptr_t>(l))); }
constexpr int GET_Y_LPARAM(LPARAM l) { return static_cast<SHORT>(HIWORD(static_cast<std::uintptr_t>(l))); }
constexpr short GET_WHEEL_DELTA_WPARAM(WPARAM w) { return static_cast<short>(HIWORD(w)); }
inline const char16_t* MAKEINTRESOURCEW(WORD id) {
  return reinterpret_cast<const char16_t*>(static_cast<std::uintptr_t>(id));
}
inline const char* MAKEINTRESOURCEA(WORD id) { return reinterpret_cast<const char*>(static_cast<std::uintptr_t>(id)); }
inline bool IS_INTRESOURCE(const void* p) { return reinterpret_cast<std::uintptr_t>(p) >> 16 == 0; }

inline HWND const HWND_TOP = nullptr;
inline HWND const HWND_BOTTOM = reinterpret_cast<HWND>(1);
inline HWND const HWND_TOPMOST = reinterpret_cast<HWND>(-1);
inline HWND const HWND_NOTOPMOST = reinterpret_cast<HWND>(-2);
inline HWND const HWND_MESSAGE = reinterpret_cast<HWND>(-3);
inline HWND const HWND_BROADCAST = reinterpret_cast<HWND>(0xFFFF);

// ---------------------------------------------------------------------------------
// Messages

inline constexpr UINT WM_NULL = 0x0000, WM_CREATE = 0x0001, WM_DESTROY = 0x0002, WM_MOVE = 0x0003, WM_SIZE = 0x0005,
                      WM_ACTIVATE = 0x0006, WM_SETFOCUS = 0x0007, WM_KILLFOCUS = 0x0008, WM_ENABLE = 0x000A,
                      WM_SETREDRAW = 0x000B, WM_SETTEXT = 0x000C, WM_GETTEXT = 0x000D, WM_GETTEXTLENGTH = 0x000E,
                      WM_PAINT = 0x000F, WM_CLOSE = 0x0010, WM_QUERYENDSESSION = 0x0011, WM_QUIT = 0x0012,
                      WM_ERASEBKGND = 0x0014, WM_SYSCOLORCHANGE = 0x0015, WM_ENDSESSION = 0x0016,
                      WM_SHOWWINDOW = 0x0018, WM_SETTINGCHANGE = 0x001A, WM_WININICHANGE = 0x001A,
                      WM_ACTIVATEAPP = 0x001C, WM_FONTCHANGE = 0x001D, WM_TIMECHANGE = 0x001E, WM_CANCELMODE = 0x001F,
                      WM_SETCURSOR = 0x0020, WM_MOUSEACTIVATE = 0x0021, WM_CHILDACTIVATE = 0x0022,
                      WM_GETMINMAXINFO = 0x0024, WM_DRAWITEM = 0x002B, WM_MEASUREITEM = 0x002C, WM_DELETEITEM = 0x002D,
                      WM_VKEYTOITEM = 0x002E, WM_CHARTOITEM = 0x002F, WM_SETFONT = 0x0030, WM_GETFONT = 0x0031,
                      WM_QUERYDRAGICON = 0x0037, WM_COMPAREITEM = 0x0039, WM_GETOBJECT = 0x003D,
                      WM_WINDOWPOSCHANGING = 0x0046, WM_WINDOWPOSCHANGED = 0x0047, WM_COPYDATA = 0x004A,
                      WM_CANCELJOURNAL = 0x004B, WM_NOTIFY = 0x004E, WM_INPUTLANGCHANGE = 0x0051, WM_HELP = 0x0053,
                      WM_NOTIFYFORMAT = 0x0055, WM_CONTEXTMENU = 0x007B, WM_STYLECHANGING = 0x007C,
                      WM_STYLECHANGED = 0x007D, WM_DISPLAYCHANGE = 0x007E, WM_GETICON = 0x007F, WM_SETICON = 0x0080,
                      WM_NCCREATE = 0x0081, WM_NCDESTROY = 0x0082, WM_NCCALCSIZE = 0x0083, WM_NCHITTEST = 0x0084,
                      WM_NCPAINT = 0x0085, WM_NCACTIVATE = 0x0086, WM_GETDLGCODE = 0x0087, WM_NCMOUSEMOVE = 0x00A0,
                      WM_NCLBUTTONDOWN = 0x00A1, WM_NCLBUTTONUP = 0x00A2, WM_NCLBUTTONDBLCLK = 0x00A3,
                      WM_NCRBUTTONDOWN = 0x00A4, WM_NCRBUTTONUP = 0x00A5, WM_NCRBUTTONDBLCLK = 0x00A6,
                      WM_NCMBUTTONDOWN = 0x00A7, WM_NCMBUTTONUP = 0x00A8, WM_NCMBUTTONDBLCLK = 0x00A9,
                      WM_KEYFIRST = 0x0100, WM_KEYDOWN = 0x0100, WM_KEYUP = 0x0101, WM_CHAR = 0x0102,
                      WM_DEADCHAR = 0x0103, WM_SYSKEYDOWN = 0x0104, WM_SYSKEYUP = 0x0105, WM_SYSCHAR = 0x0106,
                      WM_SYSDEADCHAR = 0x0107, WM_UNICHAR = 0x0109, WM_KEYLAST = 0x0109,
                      WM_IME_STARTCOMPOSITION = 0x010D, WM_IME_ENDCOMPOSITION = 0x010E, WM_IME_COMPOSITION = 0x010F,
                      WM_INITDIALOG = 0x0110, WM_COMMAND = 0x0111, WM_SYSCOMMAND = 0x0112, WM_TIMER = 0x0113,
                      WM_HSCROLL = 0x0114, WM_VSCROLL = 0x0115, WM_INITMENU = 0x0116, WM_INITMENUPOPUP = 0x0117,
                      WM_MENUSELECT = 0x011F, WM_MENUCHAR = 0x0120, WM_ENTERIDLE = 0x0121, WM_UNINITMENUPOPUP = 0x0125,
                      WM_CHANGEUISTATE = 0x0127, WM_UPDATEUISTATE = 0x0128, WM_QUERYUISTATE = 0x0129,
                      WM_CTLCOLORMSGBOX = 0x0132, WM_CTLCOLOREDIT = 0x0133, WM_CTLCOLORLISTBOX = 0x0134,
                      WM_CTLCOLORBTN = 0x0135, WM_CTLCOLORDLG = 0x0136, WM_CTLCOLORSCROLLBAR = 0x0137,
                      WM_CTLCOLORSTATIC = 0x0138, WM_MOUSEFIRST = 0x0200, WM_MOUSEMOVE = 0x0200,
                      WM_LBUTTONDOWN = 0x0201, WM_LBUTTONUP = 0x0202, WM_LBUTTONDBLCLK = 0x0203,
                      WM_RBUTTONDOWN = 0x0204, WM_RBUTTONUP = 0x0205, WM_RBUTTONDBLCLK = 0x0206,
                      WM_MBUTTONDOWN = 0x0207, WM_MBUTTONUP = 0x0208, WM_MBUTTONDBLCLK = 0x0209, WM_MOUSEWHEEL = 0x020A,
                      WM_MOUSEHWHEEL = 0x020E, WM_MOUSELAST = 0x020E, WM_PARENTNOTIFY = 0x0210,
                      WM_ENTERMENULOOP = 0x0211, WM_EXITMENULOOP = 0x0212, WM_NEXTMENU = 0x0213, WM_SIZING = 0x0214,
                      WM_CAPTURECHANGED = 0x0215, WM_MOVING = 0x0216, WM_ENTERSIZEMOVE = 0x0231,
                      WM_EXITSIZEMOVE = 0x0232, WM_DROPFILES = 0x0233, WM_MOUSEHOVER = 0x02A1, WM_MOUSELEAVE = 0x02A3,
                      WM_NCMOUSEHOVER = 0x02A0, WM_NCMOUSELEAVE = 0x02A2, WM_CUT = 0x0300, WM_COPY = 0x0301,
                      WM_PASTE = 0x0302, WM_CLEAR = 0x0303, WM_UNDO = 0x0304, WM_RENDERFORMAT = 0x0305,
                      WM_RENDERALLFORMATS = 0x0306, WM_PALETTECHANGED = 0x0311, WM_PRINT = 0x0317,
                      WM_PRINTCLIENT = 0x0318, WM_THEMECHANGED = 0x031A, WM_USER = 0x0400, WM_APP = 0x8000;

// WM_ACTIVATE
inline constexpr WORD WA_INACTIVE = 0, WA_ACTIVE = 1, WA_CLICKACTIVE = 2;
// WM_MOUSEACTIVATE results
inline constexpr LRESULT MA_ACTIVATE = 1, MA_ACTIVATEANDEAT = 2, MA_NOACTIVATE = 3, MA_NOACTIVATEANDEAT = 4;
// WM_SIZE
inline constexpr WPARAM SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2, SIZE_MAXSHOW = 3, SIZE_MAXHIDE = 4;
// WM_SHOWWINDOW lParam
inline constexpr LPARAM SW_PARENTCLOSING = 1, SW_OTHERZOOM = 2, SW_PARENTOPENING = 3, SW_OTHERUNZOOM = 4;
// WM_SIZING edges
inline constexpr WPARAM WMSZ_LEFT = 1, WMSZ_RIGHT = 2, WMSZ_TOP = 3, WMSZ_TOPLEFT = 4, WMSZ_TOPRIGHT = 5,
                        WMSZ_BOTTOM = 6, WMSZ_BOTTOMLEFT = 7, WMSZ_BOTTOMRIGHT = 8;
// Mouse message key flags
inline constexpr WPARAM MK_LBUTTON = 0x1, MK_RBUTTON = 0x2, MK_SHIFT = 0x4, MK_CONTROL = 0x8, MK_MBUTTON = 0x10,
                        MK_XBUTTON1 = 0x20, MK_XBUTTON2 = 0x40;
inline constexpr int WHEEL_DELTA = 120;
inline constexpr UINT WHEEL_PAGESCROLL = 0xFFFFFFFF;

// WM_NCHITTEST results
inline constexpr LRESULT HTERROR = -2, HTTRANSPARENT = -1, HTNOWHERE = 0, HTCLIENT = 1, HTCAPTION = 2, HTSYSMENU = 3,
                         HTGROWBOX = 4, HTSIZE = 4, HTMENU = 5, HTHSCROLL = 6, HTVSCROLL = 7, HTMINBUTTON = 8,
                         HTREDUCE = 8, HTMAXBUTTON = 9, HTZOOM = 9, HTLEFT = 10, HTRIGHT = 11, HTTOP = 12,
                         HTTOPLEFT = 13, HTTOPRIGHT = 14, HTBOTTOM = 15, HTBOTTOMLEFT = 16, HTBOTTOMRIGHT = 17,
                         HTBORDER = 18, HTCLOSE = 20, HTHELP = 21;

// WM_NCCALCSIZE results
inline constexpr LRESULT WVR_ALIGNTOP = 0x10, WVR_ALIGNLEFT = 0x20, WVR_ALIGNBOTTOM = 0x40, WVR_ALIGNRIGHT = 0x80,
                         WVR_HREDRAW = 0x100, WVR_VREDRAW = 0x200, WVR_REDRAW = 0x300, WVR_VALIDRECTS = 0x400;

// WM_SYSCOMMAND
inline constexpr WPARAM SC_SIZE = 0xF000, SC_MOVE = 0xF010, SC_MINIMIZE = 0xF020, SC_MAXIMIZE = 0xF030,
                        SC_NEXTWINDOW = 0xF040, SC_PREVWINDOW = 0xF050, SC_CLOSE = 0xF060, SC_VSCROLL = 0xF070,
                        SC_HSCROLL = 0xF080, SC_MOUSEMENU = 0xF090, SC_KEYMENU = 0xF100, SC_RESTORE = 0xF120,
                        SC_TASKLIST = 0xF130, SC_SCREENSAVE = 0xF140, SC_HOTKEY = 0xF150, SC_DEFAULT = 0xF160,
                        SC_CONTEXTHELP = 0xF180;

// WM_PRINT flags
inline constexpr LPARAM PRF_CHECKVISIBLE = 0x1, PRF_NONCLIENT = 0x2, PRF_CLIENT = 0x4, PRF_ERASEBKGND = 0x8,
                        PRF_CHILDREN = 0x10, PRF_OWNED = 0x20;

// WM_SETICON / WM_GETICON
inline constexpr WPARAM ICON_SMALL = 0, ICON_BIG = 1;

// ---------------------------------------------------------------------------------
// Window styles

inline constexpr DWORD WS_OVERLAPPED = 0x00000000, WS_POPUP = 0x80000000, WS_CHILD = 0x40000000,
                       WS_MINIMIZE = 0x20000000, WS_VISIBLE = 0x10000000, WS_DISABLED = 0x08000000,
                       WS_CLIPSIBLINGS = 0x04000000, WS_CLIPCHILDREN = 0x02000000, WS_MAXIMIZE = 0x01000000,
                       WS_CAPTION = 0x00C00000, WS_BORDER = 0x00800000, WS_DLGFRAME = 0x00400000,
                       WS_VSCROLL = 0x00200000, WS_HSCROLL = 0x00100000, WS_SYSMENU = 0x00080000,
                       WS_THICKFRAME = 0x00040000, WS_SIZEBOX = 0x00040000, WS_GROUP = 0x00020000,
                       WS_TABSTOP = 0x00010000, WS_MINIMIZEBOX = 0x00020000, WS_MAXIMIZEBOX = 0x00010000,
                       WS_ICONIC = WS_MINIMIZE, WS_CHILDWINDOW = WS_CHILD,
                       WS_OVERLAPPEDWINDOW =
                           WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX,
                       WS_POPUPWINDOW = WS_POPUP | WS_BORDER | WS_SYSMENU;

inline constexpr DWORD WS_EX_DLGMODALFRAME = 0x1, WS_EX_NOPARENTNOTIFY = 0x4, WS_EX_TOPMOST = 0x8,
                       WS_EX_ACCEPTFILES = 0x10, WS_EX_TRANSPARENT = 0x20, WS_EX_MDICHILD = 0x40,
                       WS_EX_TOOLWINDOW = 0x80, WS_EX_WINDOWEDGE = 0x100, WS_EX_CLIENTEDGE = 0x200,
                       WS_EX_CONTEXTHELP = 0x400, WS_EX_RIGHT = 0x1000, WS_EX_RTLREADING = 0x2000,
                       WS_EX_LEFTSCROLLBAR = 0x4000, WS_EX_CONTROLPARENT = 0x10000, WS_EX_STATICEDGE = 0x20000,
                       WS_EX_APPWINDOW = 0x40000, WS_EX_LAYERED = 0x80000, WS_EX_NOINHERITLAYOUT = 0x100000,
                       WS_EX_LAYOUTRTL = 0x400000, WS_EX_COMPOSITED = 0x2000000, WS_EX_NOACTIVATE = 0x8000000,
                       WS_EX_OVERLAPPEDWINDOW = WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE,
                       WS_EX_PALETTEWINDOW = WS_EX_WINDOWEDGE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST;

// Class styles
inline constexpr UINT CS_VREDRAW = 0x1, CS_HREDRAW = 0x2, CS_DBLCLKS = 0x8, CS_OWNDC = 0x20, CS_CLASSDC = 0x40,
                      CS_PARENTDC = 0x80, CS_NOCLOSE = 0x200, CS_SAVEBITS = 0x800, CS_BYTEALIGNCLIENT = 0x1000,
                      CS_BYTEALIGNWINDOW = 0x2000, CS_GLOBALCLASS = 0x4000, CS_DROPSHADOW = 0x20000;

inline constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000);

// Get/SetWindowLong and Get/SetClassLong indexes
inline constexpr int GWL_WNDPROC = -4, GWL_HINSTANCE = -6, GWL_HWNDPARENT = -8, GWL_STYLE = -16, GWL_EXSTYLE = -20,
                     GWL_USERDATA = -21, GWL_ID = -12;
inline constexpr int GWLP_WNDPROC = -4, GWLP_HINSTANCE = -6, GWLP_HWNDPARENT = -8, GWLP_USERDATA = -21, GWLP_ID = -12;
inline constexpr int GCL_MENUNAME = -8, GCL_HBRBACKGROUND = -10, GCL_HCURSOR = -12, GCL_HICON = -14, GCL_HMODULE = -16,
                     GCL_CBWNDEXTRA = -18, GCL_CBCLSEXTRA = -20, GCL_WNDPROC = -24, GCL_STYLE = -26, GCW_ATOM = -32,
                     GCL_HICONSM = -34;
inline constexpr int GCLP_HBRBACKGROUND = -10, GCLP_HCURSOR = -12, GCLP_HICON = -14, GCLP_WNDPROC = -24;

// ---------------------------------------------------------------------------------
// Records

struct MSG {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  DWORD time = 0;
  POINT pt;
  DWORD lPrivate = 0;  // ties a key message to the text the keyboard produced
};

struct WNDCLASSA {
  UINT style = 0;
  WNDPROC lpfnWndProc = nullptr;
  int cbClsExtra = 0;
  int cbWndExtra = 0;
  HINSTANCE hInstance = nullptr;
  HICON hIcon = nullptr;
  HCURSOR hCursor = nullptr;
  HBRUSH hbrBackground = nullptr;
  const char* lpszMenuName = nullptr;
  const char* lpszClassName = nullptr;
};
struct WNDCLASSW {
  UINT style = 0;
  WNDPROC lpfnWndProc = nullptr;
  int cbClsExtra = 0;
  int cbWndExtra = 0;
  HINSTANCE hInstance = nullptr;
  HICON hIcon = nullptr;
  HCURSOR hCursor = nullptr;
  HBRUSH hbrBackground = nullptr;
  const WCHAR* lpszMenuName = nullptr;
  const WCHAR* lpszClassName = nullptr;
};
struct WNDCLASSEXA {
  UINT cbSize = sizeof(WNDCLASSEXA);
  UINT style = 0;
  WNDPROC lpfnWndProc = nullptr;
  int cbClsExtra = 0;
  int cbWndExtra = 0;
  HINSTANCE hInstance = nullptr;
  HICON hIcon = nullptr;
  HCURSOR hCursor = nullptr;
  HBRUSH hbrBackground = nullptr;
  const char* lpszMenuName = nullptr;
  const char* lpszClassName = nullptr;
  HICON hIconSm = nullptr;
};
struct WNDCLASSEXW {
  UINT cbSize = sizeof(WNDCLASSEXW);
  UINT style = 0;
  WNDPROC lpfnWndProc = nullptr;
  int cbClsExtra = 0;
  int cbWndExtra = 0;
  HINSTANCE hInstance = nullptr;
  HICON hIcon = nullptr;
  HCURSOR hCursor = nullptr;
  HBRUSH hbrBackground = nullptr;
  const WCHAR* lpszMenuName = nullptr;
  const WCHAR* lpszClassName = nullptr;
  HICON hIconSm = nullptr;
};
using WNDCLASS = WNDCLASSA;
using WNDCLASSEX = WNDCLASSEXA;

struct CREATESTRUCTA {
  void* lpCreateParams = nullptr;
  HINSTANCE hInstance = nullptr;
  HMENU hMenu = nullptr;
  HWND hwndParent = nullptr;
  int cy = 0;
  int cx = 0;
  int y = 0;
  int x = 0;
  LONG style = 0;
  const char* lpszName = nullptr;
  const char* lpszClass = nullptr;
  DWORD dwExStyle = 0;
};
struct CREATESTRUCTW {
  void* lpCreateParams = nullptr;
  HINSTANCE hInstance = nullptr;
  HMENU hMenu = nullptr;
  HWND hwndParent = nullptr;
  int cy = 0;
  int cx = 0;
  int y = 0;
  int x = 0;
  LONG style = 0;
  const WCHAR* lpszName = nullptr;
  const WCHAR* lpszClass = nullptr;
  DWORD dwExStyle = 0;
};
using CREATESTRUCT = CREATESTRUCTA;

struct WINDOWPOS {
  HWND hwnd = nullptr;
  HWND hwndInsertAfter = nullptr;
  int x = 0;
  int y = 0;
  int cx = 0;
  int cy = 0;
  UINT flags = 0;
};

struct NCCALCSIZE_PARAMS {
  RECT rgrc[3];
  WINDOWPOS* lppos = nullptr;
};

struct MINMAXINFO {
  POINT ptReserved;
  POINT ptMaxSize;
  POINT ptMaxPosition;
  POINT ptMinTrackSize;
  POINT ptMaxTrackSize;
};

struct PAINTSTRUCT {
  HDC hdc = nullptr;
  BOOL fErase = 0;
  RECT rcPaint;
  BOOL fRestore = 0;
  BOOL fIncUpdate = 0;
  BYTE rgbReserved[32] = {};
};

// WINDOWPLACEMENT's flags: a minimised window that a restore maximises.
inline constexpr UINT WPF_RESTORETOMAXIMIZED = 0x2;

struct WINDOWPLACEMENT {
  UINT length = sizeof(WINDOWPLACEMENT);
  UINT flags = 0;
  UINT showCmd = 0;
  POINT ptMinPosition;
  POINT ptMaxPosition;
  RECT rcNormalPosition;  // in screen coordinates for top-level windows
};

struct STYLESTRUCT {
  DWORD styleOld = 0;
  DWORD styleNew = 0;
};

struct TRACKMOUSEEVENT {
  DWORD cbSize = sizeof(TRACKMOUSEEVENT);
  DWORD dwFlags = 0;
  HWND hwndTrack = nullptr;
  DWORD dwHoverTime = 0;
};
inline constexpr DWORD TME_HOVER = 0x1, TME_LEAVE = 0x2, TME_NONCLIENT = 0x10, TME_QUERY = 0x40000000,
                       TME_CANCEL = 0x80000000;
inline constexpr DWORD HOVER_DEFAULT = 0xFFFFFFFF;

// Hooks
struct CWPSTRUCT {
  LPARAM lParam = 0;
  WPARAM wParam = 0;
  UINT message = 0;
  HWND hwnd = nullptr;
};
struct CWPRETSTRUCT {
  LRESULT lResult = 0;
  LPARAM lParam = 0;
  WPARAM wParam = 0;
  UINT message = 0;
  HWND hwnd = nullptr;
};
struct CBT_CREATEWNDA {
  CREATESTRUCTA* lpcs = nullptr;
  HWND hwndInsertAfter = nullptr;
};
struct CBT_CREATEWNDW {
  CREATESTRUCTW* lpcs = nullptr;
  HWND hwndInsertAfter = nullptr;
};
struct CBTACTIVATESTRUCT {
  BOOL fMouse = 0;
  HWND hWndActive = nullptr;
};

inline constexpr int WH_MSGFILTER = -1, WH_GETMESSAGE = 3, WH_CALLWNDPROC = 4, WH_CBT = 5, WH_KEYBOARD = 2,
                     WH_MOUSE = 7, WH_CALLWNDPROCRET = 12;
inline constexpr int HC_ACTION = 0;
inline constexpr int HCBT_MOVESIZE = 0, HCBT_MINMAX = 1, HCBT_QS = 2, HCBT_CREATEWND = 3, HCBT_DESTROYWND = 4,
                     HCBT_ACTIVATE = 5, HCBT_CLICKSKIPPED = 6, HCBT_KEYSKIPPED = 7, HCBT_SYSCOMMAND = 8,
                     HCBT_SETFOCUS = 9;

// ---------------------------------------------------------------------------------
// Window classes

ATOM RegisterClassA(const WNDCLASSA* wc);
ATOM RegisterClassW(const WNDCLASSW* wc);
ATOM RegisterClassExA(const WNDCLASSEXA* wc);
ATOM RegisterClassExW(const WNDCLASSEXW* wc);
inline ATOM RegisterClass(const WNDCLASSA* wc) { return RegisterClassA(wc); }
// Fails while a window of the class exists.
BOOL UnregisterClassA(const char* className, HINSTANCE instance);
BOOL UnregisterClassW(const WCHAR* className, HINSTANCE instance);
BOOL GetClassInfoA(HINSTANCE instance, const char* className, WNDCLASSA* wc);
BOOL GetClassInfoW(HINSTANCE instance, const WCHAR* className, WNDCLASSW* wc);
inline BOOL GetClassInfo(HINSTANCE instance, const char* className, WNDCLASSA* wc) {
  return GetClassInfoA(instance, className, wc);
}
int GetClassNameA(HWND hwnd, char* buffer, int size);
int GetClassNameW(HWND hwnd, WCHAR* buffer, int size);
inline int GetClassName(HWND hwnd, char* buffer, int size) { return GetClassNameA(hwnd, buffer, size); }
ULONG_PTR GetClassLongPtrA(HWND hwnd, int index);
ULONG_PTR SetClassLongPtrA(HWND hwnd, int index, LONG_PTR value);
inline ULONG_PTR GetClassLong(HWND hwnd, int index) { return GetClassLongPtrA(hwnd, index); }
inline ULONG_PTR SetClassLong(HWND hwnd, int index, LONG_PTR value) { return SetClassLongPtrA(hwnd, index, value); }

// ---------------------------------------------------------------------------------
// Creation and destruction

HWND CreateWindowExA(DWORD exStyle, const char* className, const char* windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, void* param);
HWND CreateWindowExW(DWORD exStyle, const WCHAR* className, const WCHAR* windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* param);
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
// True when the window's procedure takes UTF-16 text.
BOOL IsWindowUnicode(HWND hwnd);

// ---------------------------------------------------------------------------------
// Window procedures

LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
inline LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}
// Calls a procedure taken from GetWindowLong(GWL_WNDPROC); text parameters are
// converted when the procedure expects the other character size.
LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// A window procedure bound to a function object: a real procedure address that can be
// stored with SetWindowLong, compared and chained like any other. The program's
// framework turns its controls' message methods into procedures through this.
// Returns null when every slot is in use.
using WindowProcFunction = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;
WNDPROC CreateWindowProcThunk(WindowProcFunction function, bool unicode = false);
void DestroyWindowProcThunk(WNDPROC proc);

// ---------------------------------------------------------------------------------
// Window data

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index);
LONG_PTR GetWindowLongPtrW(HWND hwnd, int index);
LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value);
LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value);
// Pointer-sized here: user data and procedures are addresses.
inline LONG_PTR GetWindowLong(HWND hwnd, int index) { return GetWindowLongPtrA(hwnd, index); }
inline LONG_PTR SetWindowLong(HWND hwnd, int index, LONG_PTR value) { return SetWindowLongPtrA(hwnd, index, value); }
inline LONG_PTR GetWindowLongA(HWND hwnd, int index) { return GetWindowLongPtrA(hwnd, index); }
inline LONG_PTR GetWindowLongW(HWND hwnd, int index) { return GetWindowLongPtrW(hwnd, index); }
inline LONG_PTR GetWindowLongPtr(HWND hwnd, int index) { return GetWindowLongPtrA(hwnd, index); }
inline LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value) { return SetWindowLongPtrA(hwnd, index, value); }

BOOL SetPropA(HWND hwnd, const char* name, void* data);
void* GetPropA(HWND hwnd, const char* name);
void* RemovePropA(HWND hwnd, const char* name);

// Text goes through WM_SETTEXT / WM_GETTEXT, as the window's procedure may answer them.
BOOL SetWindowTextA(HWND hwnd, const char* text);
BOOL SetWindowTextW(HWND hwnd, const WCHAR* text);
int GetWindowTextA(HWND hwnd, char* buffer, int size);
int GetWindowTextW(HWND hwnd, WCHAR* buffer, int size);
int GetWindowTextLengthA(HWND hwnd);
int GetWindowTextLengthW(HWND hwnd);

HWND FindWindowA(const char* className, const char* windowName);
HWND FindWindowW(const WCHAR* className, const WCHAR* windowName);
HWND FindWindowExA(HWND parent, HWND childAfter, const char* className, const char* windowName);

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId);

// ---------------------------------------------------------------------------------
// The window tree

inline constexpr UINT GW_HWNDFIRST = 0, GW_HWNDLAST = 1, GW_HWNDNEXT = 2, GW_HWNDPREV = 3, GW_OWNER = 4, GW_CHILD = 5,
                      GW_ENABLEDPOPUP = 6;
inline constexpr UINT GA_PARENT = 1, GA_ROOT = 2, GA_ROOTOWNER = 3;

HWND GetDesktopWindow();
// The parent of a child window; the owner of a pop-up window.
HWND GetParent(HWND hwnd);
HWND SetParent(HWND child, HWND newParent);
HWND GetAncestor(HWND hwnd, UINT flags);
HWND GetWindow(HWND hwnd, UINT cmd);
BOOL IsChild(HWND parent, HWND hwnd);
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND hwnd);
using WNDENUMPROC = BOOL (*)(HWND, LPARAM);
BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam);  // top-level windows
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam);  // all descendants
BOOL EnumThreadWindows(DWORD threadId, WNDENUMPROC proc, LPARAM lParam);

// ---------------------------------------------------------------------------------
// State, position and size

inline constexpr int SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_NORMAL = 1, SW_SHOWMINIMIZED = 2, SW_SHOWMAXIMIZED = 3,
                     SW_MAXIMIZE = 3, SW_SHOWNOACTIVATE = 4, SW_SHOW = 5, SW_MINIMIZE = 6, SW_SHOWMINNOACTIVE = 7,
                     SW_SHOWNA = 8, SW_RESTORE = 9, SW_SHOWDEFAULT = 10;

inline constexpr UINT SWP_NOSIZE = 0x1, SWP_NOMOVE = 0x2, SWP_NOZORDER = 0x4, SWP_NOREDRAW = 0x8, SWP_NOACTIVATE = 0x10,
                      SWP_FRAMECHANGED = 0x20, SWP_DRAWFRAME = 0x20, SWP_SHOWWINDOW = 0x40, SWP_HIDEWINDOW = 0x80,
                      SWP_NOCOPYBITS = 0x100, SWP_NOOWNERZORDER = 0x200, SWP_NOREPOSITION = 0x200,
                      SWP_NOSENDCHANGING = 0x400, SWP_DEFERERASE = 0x2000, SWP_ASYNCWINDOWPOS = 0x4000,
                      SWP_STATECHANGED = 0x8000;  // set by the system on minimise/maximise/restore

BOOL ShowWindow(HWND hwnd, int cmd);
BOOL IsWindowVisible(HWND hwnd);  // the window and all its ancestors have WS_VISIBLE
BOOL IsIconic(HWND hwnd);
BOOL IsZoomed(HWND hwnd);
BOOL EnableWindow(HWND hwnd, BOOL enable);  // returns TRUE when it was disabled
BOOL IsWindowEnabled(HWND hwnd);
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL GetWindowRect(HWND hwnd, RECT* rc);  // screen coordinates
BOOL GetClientRect(HWND hwnd, RECT* rc);  // (0, 0, width, height)
BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* wp);
BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* wp);
BOOL AdjustWindowRectEx(RECT* rc, DWORD style, BOOL menu, DWORD exStyle);

// Batched SetWindowPos: applied one window after another by EndDeferWindowPos.
struct HDWP__;
using HDWP = HDWP__*;
HDWP BeginDeferWindowPos(int count);
HDWP DeferWindowPos(HDWP info, HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL EndDeferWindowPos(HDWP info);

BOOL ClientToScreen(HWND hwnd, POINT* pt);
BOOL ScreenToClient(HWND hwnd, POINT* pt);
// Returns the offset as (dy << 16 | dx); null windows stand for the screen.
int MapWindowPoints(HWND from, HWND to, POINT* pts, UINT count);
HWND WindowFromPoint(POINT pt);  // screen point; hidden, disabled and transparent windows pass it on
HWND ChildWindowFromPoint(HWND parent, POINT pt);  // client point of the parent
inline constexpr UINT CWP_ALL = 0, CWP_SKIPINVISIBLE = 1, CWP_SKIPDISABLED = 2, CWP_SKIPTRANSPARENT = 4;
HWND ChildWindowFromPointEx(HWND parent, POINT pt, UINT flags);

// ---------------------------------------------------------------------------------
// Message queue

// Help commands
inline constexpr UINT HELP_CONTEXT = 0x1, HELP_QUIT = 0x2, HELP_CONTEXTPOPUP = 0x8;
inline constexpr int HELPINFO_WINDOW = 0x1, HELPINFO_MENUITEM = 0x2;
// What WM_HELP's LParam points to.
struct HELPINFO {
  UINT cbSize = sizeof(HELPINFO);
  int iContextType = HELPINFO_WINDOW;
  int iCtrlId = 0;  // the control or menu item identifier
  HANDLE hItemHandle = nullptr;
  DWORD_PTR dwContextId = 0;
  POINT MousePos{};
};
inline constexpr UINT PM_NOREMOVE = 0x0, PM_REMOVE = 0x1, PM_NOYIELD = 0x2;
inline constexpr DWORD QS_KEY = 0x1, QS_MOUSEMOVE = 0x2, QS_MOUSEBUTTON = 0x4, QS_POSTMESSAGE = 0x8, QS_TIMER = 0x10,
                       QS_PAINT = 0x20, QS_SENDMESSAGE = 0x40, QS_HOTKEY = 0x80,
                       QS_MOUSE = QS_MOUSEMOVE | QS_MOUSEBUTTON, QS_INPUT = QS_MOUSE | QS_KEY,
                       QS_ALLEVENTS = QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY,
                       QS_ALLINPUT = QS_ALLEVENTS | QS_SENDMESSAGE;

// WM_COPYDATA's block: the receiver may read lpData (cbData bytes) only while it handles
// the message.
struct COPYDATASTRUCT {
  ULONG_PTR dwData = 0;
  DWORD cbData = 0;
  void* lpData = nullptr;
};

// Sends and returns the result. To a window of another thread the caller waits while
// that thread handles it inside its own message calls, and meanwhile handles messages
// sent to itself. 0 when the window does not exist (or goes away meanwhile).
LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
inline LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return SendMessageA(hwnd, msg, wParam, lParam);
}
inline constexpr UINT SMTO_NORMAL = 0x0, SMTO_BLOCK = 0x1, SMTO_ABORTIFHUNG = 0x2;
// 0 (and the result untouched) when the timeout passes first.
LRESULT SendMessageTimeoutA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeout,
                            ULONG_PTR* result);
// Same thread: like SendMessage; another thread: queued for it without waiting.
BOOL SendNotifyMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
inline BOOL SendNotifyMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return SendNotifyMessageA(hwnd, msg, wParam, lParam);
}
BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
inline BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return PostMessageA(hwnd, msg, wParam, lParam);
}
BOOL PostThreadMessageA(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam);
inline BOOL PostThreadMessage(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
  return PostThreadMessageA(threadId, msg, wParam, lParam);
}
void PostQuitMessage(int exitCode);
// Order: messages sent from other threads are handled first; then posted messages and
// input, WM_QUIT, WM_PAINT, WM_TIMER. A window filter of (HWND)-1 takes only messages
// posted to the thread itself. GetMessage returns 0 for WM_QUIT.
BOOL GetMessageA(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax);
BOOL GetMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax);
inline BOOL GetMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  return GetMessageA(msg, hwnd, filterMin, filterMax);
}
BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags);
BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags);
inline BOOL PeekMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
  return PeekMessageA(msg, hwnd, filterMin, filterMax, removeFlags);
}
BOOL WaitMessage();
// WAIT_OBJECT_0 + count when a message of the given kinds arrives first.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds, DWORD wakeMask);
DWORD GetQueueStatus(UINT flags);
// Posts WM_CHAR (WM_SYSCHAR) for a key message that produces text.
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);
LRESULT DispatchMessageW(const MSG* msg);
inline LRESULT DispatchMessage(const MSG* msg) { return DispatchMessageA(msg); }
BOOL ReplyMessage(LRESULT result);
DWORD GetMessageTime();
DWORD GetMessagePos();  // screen position of the last message retrieved, packed
// Identifiers from 0xC000 up, one per name (case-insensitive), for the process.
UINT RegisterWindowMessageA(const char* name);
UINT RegisterWindowMessageW(const WCHAR* name);

// Timers: WM_TIMER comes when the queue is otherwise empty; missed periods do not pile up.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

// Hooks for the calling thread (a thread id of 0 means the calling thread too).
HHOOK SetWindowsHookExA(int idHook, HOOKPROC proc, HINSTANCE module, DWORD threadId);
HHOOK SetWindowsHookExW(int idHook, HOOKPROC proc, HINSTANCE module, DWORD threadId);
inline HHOOK SetWindowsHookEx(int idHook, HOOKPROC proc, HINSTANCE module, DWORD threadId) {
  return SetWindowsHookExA(idHook, proc, module, threadId);
}
BOOL UnhookWindowsHookEx(HHOOK hook);
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);

// ---------------------------------------------------------------------------------
// Painting

inline constexpr UINT RDW_INVALIDATE = 0x1, RDW_INTERNALPAINT = 0x2, RDW_ERASE = 0x4, RDW_VALIDATE = 0x8,
                      RDW_NOINTERNALPAINT = 0x10, RDW_NOERASE = 0x20, RDW_NOCHILDREN = 0x40, RDW_ALLCHILDREN = 0x80,
                      RDW_UPDATENOW = 0x100, RDW_ERASENOW = 0x200, RDW_FRAME = 0x400, RDW_NOFRAME = 0x800;
inline constexpr UINT SW_SCROLLCHILDREN = 0x1, SW_INVALIDATE = 0x2, SW_ERASE = 0x4;
inline constexpr DWORD DCX_WINDOW = 0x1, DCX_CACHE = 0x2, DCX_NORESETATTRS = 0x4, DCX_CLIPCHILDREN = 0x8,
                       DCX_CLIPSIBLINGS = 0x10, DCX_PARENTCLIP = 0x20, DCX_EXCLUDERGN = 0x40, DCX_INTERSECTRGN = 0x80,
                       DCX_LOCKWINDOWUPDATE = 0x400, DCX_VALIDATE = 0x200000;

// Device contexts on a window draw into its top-level window's picture, clipped to what
// of the window is visible (and, with WS_CLIPCHILDREN / WS_CLIPSIBLINGS, outside its
// children and the siblings above it). The drawing shows when the DC is released.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps);
HDC GetDC(HWND hwnd);  // client area; null window: the screen
HDC GetWindowDC(HWND hwnd);  // whole window, frame included
HDC GetDCEx(HWND hwnd, HRGN clip, DWORD flags);
int ReleaseDC(HWND hwnd, HDC hdc);
HWND WindowFromDC(HDC hdc);
BOOL InvalidateRect(HWND hwnd, const RECT* rc, BOOL erase);
BOOL ValidateRect(HWND hwnd, const RECT* rc);
BOOL GetUpdateRect(HWND hwnd, RECT* rc, BOOL erase);
int GetUpdateRgn(HWND hwnd, HRGN rgn, BOOL erase);
BOOL RedrawWindow(HWND hwnd, const RECT* rc, HRGN rgn, UINT flags);
BOOL UpdateWindow(HWND hwnd);
BOOL LockWindowUpdate(HWND hwnd);
int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update, RECT* updateRect,
                   UINT flags);
BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip);
// Draws the window (and with PW_CLIENTONLY only its client area) into a DC through WM_PRINT.
inline constexpr UINT PW_CLIENTONLY = 0x1;
BOOL PrintWindow(HWND hwnd, HDC hdc, UINT flags);

// ---------------------------------------------------------------------------------
// Focus, activation, capture and input state

HWND SetFocus(HWND hwnd);
HWND GetFocus();  // the calling thread's focus window
HWND SetActiveWindow(HWND hwnd);
HWND GetActiveWindow();
BOOL SetForegroundWindow(HWND hwnd);
HWND SetCapture(HWND hwnd);
HWND GetCapture();
BOOL ReleaseCapture();
BOOL TrackMouseEvent(TRACKMOUSEEVENT* tme);
inline BOOL _TrackMouseEvent(TRACKMOUSEEVENT* tme) { return TrackMouseEvent(tme); }
UINT GetDoubleClickTime();
BOOL GetCursorPos(POINT* pt);
BOOL SetCursorPos(int x, int y);

// Virtual keys
inline constexpr int VK_LBUTTON = 0x01, VK_RBUTTON = 0x02, VK_CANCEL = 0x03, VK_MBUTTON = 0x04, VK_XBUTTON1 = 0x05,
                     VK_XBUTTON2 = 0x06, VK_BACK = 0x08, VK_TAB = 0x09, VK_CLEAR = 0x0C, VK_RETURN = 0x0D,
                     VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12, VK_PAUSE = 0x13, VK_CAPITAL = 0x14,
                     VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24,
                     VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28, VK_SELECT = 0x29, VK_PRINT = 0x2A,
                     VK_SNAPSHOT = 0x2C, VK_INSERT = 0x2D, VK_DELETE = 0x2E, VK_HELP = 0x2F, VK_LWIN = 0x5B,
                     VK_RWIN = 0x5C, VK_APPS = 0x5D, VK_NUMPAD0 = 0x60, VK_MULTIPLY = 0x6A, VK_ADD = 0x6B,
                     VK_SEPARATOR = 0x6C, VK_SUBTRACT = 0x6D, VK_DECIMAL = 0x6E, VK_DIVIDE = 0x6F, VK_F1 = 0x70,
                     VK_F2 = 0x71, VK_F3 = 0x72, VK_F4 = 0x73, VK_F5 = 0x74, VK_F6 = 0x75, VK_F7 = 0x76, VK_F8 = 0x77,
                     VK_F9 = 0x78, VK_F10 = 0x79, VK_F11 = 0x7A, VK_F12 = 0x7B, VK_NUMLOCK = 0x90, VK_SCROLL = 0x91,
                     VK_LSHIFT = 0xA0, VK_RSHIFT = 0xA1, VK_LCONTROL = 0xA2, VK_RCONTROL = 0xA3, VK_LMENU = 0xA4,
                     VK_RMENU = 0xA5, VK_OEM_1 = 0xBA, VK_OEM_PLUS = 0xBB, VK_OEM_COMMA = 0xBC, VK_OEM_MINUS = 0xBD,
                     VK_OEM_PERIOD = 0xBE, VK_OEM_2 = 0xBF, VK_OEM_3 = 0xC0, VK_OEM_4 = 0xDB, VK_OEM_5 = 0xDC,
                     VK_OEM_6 = 0xDD, VK_OEM_7 = 0xDE, VK_PROCESSKEY = 0xE5, VK_PACKET = 0xE7;
// The key's state as of the last message the thread retrieved: bit 15 down, bit 0 toggled.
SHORT GetKeyState(int vk);
BOOL GetKeyboardState(BYTE* state);  // 256 bytes
BOOL SetKeyboardState(const BYTE* state);
// The characters the key gives on the US layout with the given key state; the count.
int ToUnicode(UINT vk, UINT scanCode, const BYTE* keyState, WCHAR* buffer, int size, UINT flags);
UINT MapVirtualKeyA(UINT code, UINT mapType);
inline constexpr UINT MAPVK_VK_TO_VSC = 0, MAPVK_VSC_TO_VK = 1, MAPVK_VK_TO_CHAR = 2;
// The name of a key on the US layout, by the scan code in bits 16-23 of lParam and the
// extended-key flag in bit 24 ("Num 7", "Home", "Caps Lock", "A", ";"); at most size - 1
// characters and a zero go to buffer. The characters written, 0 for a key without a name.
int GetKeyNameTextW(LONG lParam, WCHAR* buffer, int size);

// Cursors. Stock cursors come from LoadCursor with a null instance.
inline const char* const IDC_ARROW = MAKEINTRESOURCEA(32512);
inline const char* const IDC_IBEAM = MAKEINTRESOURCEA(32513);
inline const char* const IDC_WAIT = MAKEINTRESOURCEA(32514);
inline const char* const IDC_CROSS = MAKEINTRESOURCEA(32515);
inline const char* const IDC_UPARROW = MAKEINTRESOURCEA(32516);
inline const char* const IDC_SIZENWSE = MAKEINTRESOURCEA(32642);
inline const char* const IDC_SIZENESW = MAKEINTRESOURCEA(32643);
inline const char* const IDC_SIZEWE = MAKEINTRESOURCEA(32644);
inline const char* const IDC_SIZENS = MAKEINTRESOURCEA(32645);
inline const char* const IDC_SIZEALL = MAKEINTRESOURCEA(32646);
inline const char* const IDC_NO = MAKEINTRESOURCEA(32648);
inline const char* const IDC_HAND = MAKEINTRESOURCEA(32649);
inline const char* const IDC_APPSTARTING = MAKEINTRESOURCEA(32650);
inline const char* const IDC_HELP = MAKEINTRESOURCEA(32651);
HCURSOR LoadCursorA(HINSTANCE instance, const char* name);
HCURSOR LoadCursorW(HINSTANCE instance, const WCHAR* name);
inline HCURSOR LoadCursor(HINSTANCE instance, const char* name) { return LoadCursorA(instance, name); }
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();

// ---------------------------------------------------------------------------------
// System parameters

inline constexpr UINT SPI_GETBEEP = 0x1, SPI_GETMOUSE = 0x3, SPI_GETBORDER = 0x5, SPI_GETKEYBOARDSPEED = 0xA,
                      SPI_ICONHORIZONTALSPACING = 0xD, SPI_GETSCREENSAVETIMEOUT = 0xE, SPI_GETSCREENSAVEACTIVE = 0x10,
                      SPI_GETICONTITLELOGFONT = 0x1F, SPI_GETKEYBOARDDELAY = 0x16, SPI_ICONVERTICALSPACING = 0x18,
                      SPI_GETICONTITLEWRAP = 0x19, SPI_GETMENUDROPALIGNMENT = 0x1B, SPI_GETDRAGFULLWINDOWS = 0x26,
                      SPI_GETNONCLIENTMETRICS = 0x29, SPI_GETWORKAREA = 0x30, SPI_GETHIGHCONTRAST = 0x42,
                      SPI_GETKEYBOARDPREF = 0x44, SPI_GETSCREENREADER = 0x46, SPI_GETFONTSMOOTHING = 0x4A,
                      SPI_GETMOUSEHOVERWIDTH = 0x62, SPI_GETMOUSEHOVERHEIGHT = 0x64, SPI_GETMOUSEHOVERTIME = 0x66,
                      SPI_GETWHEELSCROLLLINES = 0x68, SPI_GETMENUSHOWDELAY = 0x6A, SPI_GETSHOWIMEUI = 0x6E,
                      SPI_GETMOUSESPEED = 0x70, SPI_GETSCREENSAVERRUNNING = 0x72, SPI_GETACTIVEWINDOWTRACKING = 0x1000,
                      SPI_GETMENUANIMATION = 0x1002, SPI_GETCOMBOBOXANIMATION = 0x1004,
                      SPI_GETLISTBOXSMOOTHSCROLLING = 0x1006, SPI_GETGRADIENTCAPTIONS = 0x1008,
                      SPI_GETKEYBOARDCUES = 0x100A, SPI_GETMENUUNDERLINES = 0x100A, SPI_GETHOTTRACKING = 0x100E,
                      SPI_GETMENUFADE = 0x1012, SPI_GETSELECTIONFADE = 0x1014, SPI_GETTOOLTIPANIMATION = 0x1016,
                      SPI_GETTOOLTIPFADE = 0x1018, SPI_GETCURSORSHADOW = 0x101A, SPI_GETFLATMENU = 0x1022,
                      SPI_GETDROPSHADOW = 0x1024, SPI_GETUIEFFECTS = 0x103E, SPI_GETFOCUSBORDERWIDTH = 0x200E,
                      SPI_GETFOCUSBORDERHEIGHT = 0x2010, SPI_GETWHEELSCROLLCHARS = 0x006C, SPI_GETCARETWIDTH = 0x2006;
// Settings a program may change; they stay local to the process (the fixed desktop is
// shared by every test): value in uiParam, or for the on/off ones in pvParam.
inline constexpr UINT SPI_SETMENUDROPALIGNMENT = 0x1C, SPI_SETWHEELSCROLLLINES = 0x69, SPI_SETMENUSHOWDELAY = 0x6B,
                      SPI_SETMENUANIMATION = 0x1003, SPI_SETKEYBOARDCUES = 0x100B, SPI_SETMENUFADE = 0x1013;
inline constexpr UINT SPIF_UPDATEINIFILE = 0x1, SPIF_SENDCHANGE = 0x2;

struct NONCLIENTMETRICSA {
  UINT cbSize = sizeof(NONCLIENTMETRICSA);
  int iBorderWidth = 0;
  int iScrollWidth = 0;
  int iScrollHeight = 0;
  int iCaptionWidth = 0;
  int iCaptionHeight = 0;
  LOGFONTA lfCaptionFont;
  int iSmCaptionWidth = 0;
  int iSmCaptionHeight = 0;
  LOGFONTA lfSmCaptionFont;
  int iMenuWidth = 0;
  int iMenuHeight = 0;
  LOGFONTA lfMenuFont;
  LOGFONTA lfStatusFont;
  LOGFONTA lfMessageFont;
};
struct NONCLIENTMETRICSW {
  UINT cbSize = sizeof(NONCLIENTMETRICSW);
  int iBorderWidth = 0;
  int iScrollWidth = 0;
  int iScrollHeight = 0;
  int iCaptionWidth = 0;
  int iCaptionHeight = 0;
  LOGFONTW lfCaptionFont;
  int iSmCaptionWidth = 0;
  int iSmCaptionHeight = 0;
  LOGFONTW lfSmCaptionFont;
  int iMenuWidth = 0;
  int iMenuHeight = 0;
  LOGFONTW lfMenuFont;
  LOGFONTW lfStatusFont;
  LOGFONTW lfMessageFont;
};
using NONCLIENTMETRICS = NONCLIENTMETRICSA;

// The classic desktop at 96 DPI: a 1920 × 1080 screen whose work area leaves a
// The work area is the primary monitor's; Tahoma 8 pt fonts, animations off.
BOOL SystemParametersInfoA(UINT action, UINT param, void* pv, UINT winIni);
BOOL SystemParametersInfoW(UINT action, UINT param, void* pv, UINT winIni);
inline BOOL SystemParametersInfo(UINT action, UINT param, void* pv, UINT winIni) {
  return SystemParametersInfoA(action, param, pv, winIni);
}

// Monitors: the window system's screens (the primary one first), as they are now.
struct HMONITOR__;
using HMONITOR = HMONITOR__*;
struct MONITORINFO {
  DWORD cbSize = sizeof(MONITORINFO);
  RECT rcMonitor;
  RECT rcWork;
  DWORD dwFlags = 0;
};
inline constexpr DWORD MONITOR_DEFAULTTONULL = 0, MONITOR_DEFAULTTOPRIMARY = 1, MONITOR_DEFAULTTONEAREST = 2,
                       MONITORINFOF_PRIMARY = 1;
HMONITOR MonitorFromPoint(POINT pt, DWORD flags);
HMONITOR MonitorFromRect(const RECT* rc, DWORD flags);
HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags);
BOOL GetMonitorInfoA(HMONITOR monitor, MONITORINFO* info);

// ---------------------------------------------------------------------------------
// Message boxes

inline constexpr UINT MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_ABORTRETRYIGNORE = 0x2, MB_YESNOCANCEL = 0x3, MB_YESNO = 0x4,
                      MB_RETRYCANCEL = 0x5, MB_TYPEMASK = 0xF, MB_ICONHAND = 0x10, MB_ICONERROR = 0x10,
                      MB_ICONSTOP = 0x10, MB_ICONQUESTION = 0x20, MB_ICONEXCLAMATION = 0x30, MB_ICONWARNING = 0x30,
                      MB_ICONASTERISK = 0x40, MB_ICONINFORMATION = 0x40, MB_ICONMASK = 0xF0, MB_DEFBUTTON1 = 0x0,
                      MB_DEFBUTTON2 = 0x100, MB_DEFBUTTON3 = 0x200, MB_DEFMASK = 0xF00, MB_APPLMODAL = 0x0,
                      MB_SYSTEMMODAL = 0x1000, MB_TASKMODAL = 0x2000, MB_SETFOREGROUND = 0x10000, MB_TOPMOST = 0x40000;
inline constexpr int IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7;
// This platform's own type (7 names no other): a box with the one button Yes.
inline constexpr UINT MB_YESONLY = 0x7;

int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type);
int MessageBoxW(HWND owner, const WCHAR* text, const WCHAR* caption, UINT type);
// Who answers message boxes. Tests install a function that records the question and
// gives the answer; with none installed, a box on the offscreen platform answers with
// its default button at once, and on a display it is shown as a modal window.
using MessageBoxAnswerer =
    std::function<int(HWND owner, const std::u16string& text, const std::u16string& caption, UINT type)>;
MessageBoxAnswerer SetMessageBoxAnswerer(MessageBoxAnswerer answerer);
// No sound is made; a listener (tests) hears each beep's type. Returns the previous one.
using MessageBeepListener = std::function<void(UINT type)>;
MessageBeepListener SetMessageBeepListener(MessageBeepListener listener);
BOOL MessageBeep(UINT type);

// =================================================================================
// Window services: scroll bars, carets, menus, window shapes and layering, the
// screen, resources, the clipboard and dialog units.

// ---------------------------------------------------------------------------------
// Scroll bars of a window (WS_HSCROLL / WS_VSCROLL, drawn in its non-client area)

inline constexpr int SB_HORZ = 0, SB_VERT = 1, SB_CTL = 2, SB_BOTH = 3;
// WM_HSCROLL / WM_VSCROLL codes
inline constexpr WORD SB_LINEUP = 0, SB_LINELEFT = 0, SB_LINEDOWN = 1, SB_LINERIGHT = 1, SB_PAGEUP = 2, SB_PAGELEFT = 2,
                      SB_PAGEDOWN = 3, SB_PAGERIGHT = 3, SB_THUMBPOSITION = 4, SB_THUMBTRACK = 5, SB_TOP = 6,
                      SB_LEFT = 6, SB_BOTTOM = 7, SB_RIGHT = 7, SB_ENDSCROLL = 8;
inline constexpr UINT SIF_RANGE = 0x1, SIF_PAGE = 0x2, SIF_POS = 0x4, SIF_DISABLENOSCROLL = 0x8, SIF_TRACKPOS = 0x10,
                      SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;
inline constexpr UINT ESB_ENABLE_BOTH = 0x0, ESB_DISABLE_LTUP = 0x1, ESB_DISABLE_RTDN = 0x2, ESB_DISABLE_BOTH = 0x3,
                      ESB_DISABLE_LEFT = 0x1, ESB_DISABLE_RIGHT = 0x2, ESB_DISABLE_UP = 0x1, ESB_DISABLE_DOWN = 0x2;

// Scroll-bar controls that keep their own scroll information answer these (LParam:
// SCROLLINFO*).
inline constexpr UINT SBM_SETSCROLLINFO = 0x00E9, SBM_GETSCROLLINFO = 0x00EA;

struct SCROLLINFO {
  UINT cbSize = sizeof(SCROLLINFO);
  UINT fMask = 0;
  int nMin = 0;
  int nMax = 0;
  UINT nPage = 0;
  int nPos = 0;
  int nTrackPos = 0;
};

// Positions run from nMin to nMax − max(nPage − 1, 0). A bar whose range leaves nothing to
// scroll is hidden, or with SIF_DISABLENOSCROLL shown disabled. Returns the new position.
int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* si, BOOL redraw);
// FALSE when the window has no such bar settings (never set and no style).
BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* si);
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw);  // the previous position
int GetScrollPos(HWND hwnd, int bar);
BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show);
// FALSE when the arrows were already in that state.
BOOL EnableScrollBar(HWND hwnd, int bar, UINT arrows);
// Moves pixels of a DC by (dx, dy) within the scroll rectangle, clipped; the uncovered
// area goes to the region and rectangle given (device units).
BOOL ScrollDC(HDC hdc, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update, RECT* updateRect);

// ---------------------------------------------------------------------------------
// Carets: one per thread, drawn by inverting, hidden while its window paints.

BOOL CreateCaret(HWND hwnd, HBITMAP bitmap, int width, int height);
BOOL DestroyCaret();
BOOL ShowCaret(HWND hwnd);  // hwnd null: the caret's window
BOOL HideCaret(HWND hwnd);  // hides nest: as many ShowCaret calls are needed
BOOL SetCaretPos(int x, int y);
BOOL GetCaretPos(POINT* pt);
BOOL SetCaretBlinkTime(UINT milliseconds);

// ---------------------------------------------------------------------------------
// Menus: our own pop-up windows drawn in the classic look.

inline constexpr UINT MF_INSERT = 0x0, MF_CHANGE = 0x80, MF_APPEND = 0x100, MF_DELETE = 0x200, MF_REMOVE = 0x1000,
                      MF_BYCOMMAND = 0x0, MF_BYPOSITION = 0x400, MF_SEPARATOR = 0x800, MF_ENABLED = 0x0,
                      MF_GRAYED = 0x1, MF_DISABLED = 0x2, MF_UNCHECKED = 0x0, MF_CHECKED = 0x8,
                      MF_USECHECKBITMAPS = 0x200, MF_STRING = 0x0, MF_BITMAP = 0x4, MF_OWNERDRAW = 0x100,
                      MF_POPUP = 0x10, MF_MENUBARBREAK = 0x20, MF_MENUBREAK = 0x40, MF_UNHILITE = 0x0, MF_HILITE = 0x80,
                      MF_DEFAULT = 0x1000, MF_RIGHTJUSTIFY = 0x4000;
inline constexpr UINT MFT_STRING = MF_STRING, MFT_BITMAP = MF_BITMAP, MFT_MENUBARBREAK = MF_MENUBARBREAK,
                      MFT_MENUBREAK = MF_MENUBREAK, MFT_OWNERDRAW = MF_OWNERDRAW, MFT_RADIOCHECK = 0x200,
                      MFT_SEPARATOR = MF_SEPARATOR, MFT_RIGHTORDER = 0x2000, MFT_RIGHTJUSTIFY = MF_RIGHTJUSTIFY;
inline constexpr UINT MFS_GRAYED = 0x3, MFS_DISABLED = MFS_GRAYED, MFS_CHECKED = MF_CHECKED, MFS_HILITE = MF_HILITE,
                      MFS_ENABLED = MF_ENABLED, MFS_UNCHECKED = MF_UNCHECKED, MFS_UNHILITE = MF_UNHILITE,
                      MFS_DEFAULT = MF_DEFAULT;
inline constexpr UINT MIIM_STATE = 0x1, MIIM_ID = 0x2, MIIM_SUBMENU = 0x4, MIIM_CHECKMARKS = 0x8, MIIM_TYPE = 0x10,
                      MIIM_DATA = 0x20, MIIM_STRING = 0x40, MIIM_BITMAP = 0x80, MIIM_FTYPE = 0x100;
inline constexpr UINT TPM_LEFTBUTTON = 0x0, TPM_RIGHTBUTTON = 0x2, TPM_LEFTALIGN = 0x0, TPM_CENTERALIGN = 0x4,
                      TPM_RIGHTALIGN = 0x8, TPM_TOPALIGN = 0x0, TPM_VCENTERALIGN = 0x10, TPM_BOTTOMALIGN = 0x20,
                      TPM_HORIZONTAL = 0x0, TPM_VERTICAL = 0x40, TPM_NONOTIFY = 0x80, TPM_RETURNCMD = 0x100,
                      TPM_RECURSE = 0x1, TPM_NOANIMATION = 0x4000;
// WM_MENUCHAR results (high word)
inline constexpr WORD MNC_IGNORE = 0, MNC_CLOSE = 1, MNC_EXECUTE = 2, MNC_SELECT = 3;
// WM_MENUSELECT flags beyond the MF_ ones
inline constexpr UINT MF_MOUSESELECT = 0x8000, MF_SYSMENU = 0x2000;
inline constexpr UINT GMDI_USEDISABLED = 0x1, GMDI_GOINTOPOPUPS = 0x2;

struct MENUITEMINFOW {
  UINT cbSize = sizeof(MENUITEMINFOW);
  UINT fMask = 0;
  UINT fType = 0;
  UINT fState = 0;
  UINT wID = 0;
  HMENU hSubMenu = nullptr;
  HBITMAP hbmpChecked = nullptr;
  HBITMAP hbmpUnchecked = nullptr;
  ULONG_PTR dwItemData = 0;
  WCHAR* dwTypeData = nullptr;
  UINT cch = 0;
  HBITMAP hbmpItem = nullptr;
};
struct MENUITEMINFOA {
  UINT cbSize = sizeof(MENUITEMINFOA);
  UINT fMask = 0;
  UINT fType = 0;
  UINT fState = 0;
  UINT wID = 0;
  HMENU hSubMenu = nullptr;
  HBITMAP hbmpChecked = nullptr;
  HBITMAP hbmpUnchecked = nullptr;
  ULONG_PTR dwItemData = 0;
  char* dwTypeData = nullptr;
  UINT cch = 0;
  HBITMAP hbmpItem = nullptr;
};
using MENUITEMINFO = MENUITEMINFOA;
struct TPMPARAMS {
  UINT cbSize = sizeof(TPMPARAMS);
  RECT rcExclude;  // screen area the menu must not cover
};

HMENU CreateMenu();
HMENU CreatePopupMenu();
BOOL DestroyMenu(HMENU menu);  // sub-menus go with it
BOOL IsMenu(HMENU menu);
// A window's menu bar: the window keeps the menu (not owned) but no bar is drawn;
// DrawMenuBar only checks the window.
BOOL SetMenu(HWND hwnd, HMENU menu);
HMENU GetMenu(HWND hwnd);
BOOL DrawMenuBar(HWND hwnd);
// Text items may carry "&" before their mnemonic and a tab before their shortcut text.
BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR idOrSub, const WCHAR* text);
BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idOrSub, const WCHAR* text);
BOOL InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR idOrSub, const char* text);
BOOL ModifyMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idOrSub, const WCHAR* text);
BOOL InsertMenuItemW(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOW* mii);
BOOL InsertMenuItemA(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOA* mii);
BOOL GetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, MENUITEMINFOW* mii);
BOOL GetMenuItemInfoA(HMENU menu, UINT item, BOOL byPosition, MENUITEMINFOA* mii);
BOOL SetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOW* mii);
BOOL SetMenuItemInfoA(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOA* mii);
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);  // destroys a sub-menu
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);  // keeps a sub-menu
int GetMenuItemCount(HMENU menu);  // -1 for a bad menu
UINT GetMenuItemID(HMENU menu, int position);  // 0xFFFFFFFF for a sub-menu or no item
HMENU GetSubMenu(HMENU menu, int position);
UINT GetMenuState(HMENU menu, UINT id, UINT flags);  // 0xFFFFFFFF when there is no such item
int GetMenuStringW(HMENU menu, UINT item, WCHAR* buffer, int size, UINT flags);
int GetMenuStringA(HMENU menu, UINT item, char* buffer, int size, UINT flags);
DWORD CheckMenuItem(HMENU menu, UINT item, UINT check);  // the previous state; -1 when none
BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags);
BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable);  // the previous state; -1 when none
BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT byPosition);  // item -1: none
UINT GetMenuDefaultItem(HMENU menu, UINT byPosition, UINT flags);
// Shows a pop-up menu at a screen point, kept on the screen, and runs its modal loop:
// the mouse, arrows, Enter, Escape, mnemonics and sub-menus. The owner gets
// WM_ENTERMENULOOP, WM_INITMENUPOPUP, WM_MENUSELECT, WM_MENUCHAR, WM_EXITMENULOOP and
// then WM_COMMAND for the chosen item, unless TPM_RETURNCMD asks for the identifier as
// the result. Without TPM_RETURNCMD the result is TRUE when an item was chosen.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* ignored);
BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, const TPMPARAMS* params);
// Ends the thread's running menu loop as Escape would.
BOOL EndMenu();

// ---------------------------------------------------------------------------------
// Window shapes, layering, the caption, the cursor's confinement

// The window owns the region after a successful call (null: the whole window again).
// Outside it the window neither draws nor takes the mouse.
int SetWindowRgn(HWND hwnd, HRGN rgn, BOOL redraw);
int GetWindowRgn(HWND hwnd, HRGN rgn);  // a copy into rgn, window coordinates; ERROR when none

inline constexpr DWORD LWA_COLORKEY = 0x1, LWA_ALPHA = 0x2;
inline constexpr DWORD ULW_COLORKEY = 0x1, ULW_ALPHA = 0x2, ULW_OPAQUE = 0x4;
// WS_EX_LAYERED windows: a constant alpha and/or colour key over the window's own drawing...
BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF key, BYTE alpha, DWORD flags);
// ...or a picture with per-pixel alpha (premultiplied, AC_SRC_ALPHA) given whole, which
// then is the window's look until the next call.
BOOL UpdateLayeredWindow(HWND hwnd, HDC screen, const POINT* dst, const SIZE* size, HDC src, const POINT* srcPt,
                         COLORREF key, const BLENDFUNCTION* blend, DWORD flags);

inline constexpr UINT DC_ACTIVE = 0x1, DC_SMALLCAP = 0x2, DC_ICON = 0x4, DC_TEXT = 0x8, DC_INBUTTON = 0x10,
                      DC_GRADIENT = 0x20, DC_BUTTONS = 0x1000;
// Draws a caption bar for the window's text into the rectangle, classic look.
BOOL DrawCaption(HWND hwnd, HDC hdc, const RECT* rc, UINT flags);

// Keeps the cursor in a screen rectangle; null lets it go anywhere.
BOOL ClipCursor(const RECT* rc);
BOOL GetClipCursor(RECT* rc);

// ---------------------------------------------------------------------------------
// Resources linked into the program, by name or number

inline const char* const RT_CURSOR = MAKEINTRESOURCEA(1);
inline const char* const RT_BITMAP = MAKEINTRESOURCEA(2);
inline const char* const RT_ICON = MAKEINTRESOURCEA(3);
inline const char* const RT_RCDATA = MAKEINTRESOURCEA(10);
inline const char* const RT_GROUP_CURSOR = MAKEINTRESOURCEA(12);
inline const char* const RT_GROUP_ICON = MAKEINTRESOURCEA(14);
inline constexpr UINT IMAGE_BITMAP = 0, IMAGE_ICON = 1, IMAGE_CURSOR = 2;
inline constexpr UINT LR_DEFAULTCOLOR = 0x0, LR_MONOCHROME = 0x1, LR_LOADFROMFILE = 0x10, LR_LOADTRANSPARENT = 0x20,
                      LR_DEFAULTSIZE = 0x40, LR_CREATEDIBSECTION = 0x2000, LR_SHARED = 0x8000;

// Registers a resource: the bytes must outlive the program (static data). Names are
// matched ignoring case; a number is given with MAKEINTRESOURCEA. Bitmaps are BMP
// (file or bare DIB), PNG or JPEG data; cursors and icons .cur / .ico files (a PNG
// also does, its hot spot at the centre). LoadCursor/LoadIcon with the program's
// instance load them once and share the handle.
void RegisterLinkedResource(const char* type, const char* name, const void* data, DWORD size);
// Static registration from a source file the build generates from resource files.
struct LinkedResource {
  LinkedResource(const char* type, const char* name, const void* data, DWORD size) {
    RegisterLinkedResource(type, name, data, size);
  }
};

struct HRSRC__;
using HRSRC = HRSRC__*;
HRSRC FindResourceA(HMODULE module, const char* name, const char* type);
HRSRC FindResourceW(HMODULE module, const WCHAR* name, const WCHAR* type);
// The resource's bytes stay where they are: LockResource gives their address.
HGLOBAL LoadResource(HMODULE module, HRSRC res);
void* LockResource(HGLOBAL res);
DWORD SizeofResource(HMODULE module, HRSRC res);
HINSTANCE HInstance();  // the program's module

HBITMAP LoadBitmapA(HINSTANCE instance, const char* name);  // a new bitmap the caller deletes
HBITMAP LoadBitmapW(HINSTANCE instance, const WCHAR* name);
HICON LoadIconA(HINSTANCE instance, const char* name);
inline const char* const IDI_APPLICATION = MAKEINTRESOURCEA(32512);
HANDLE LoadImageA(HINSTANCE instance, const char* name, UINT type, int cx, int cy, UINT flags);
HANDLE LoadImageW(HINSTANCE instance, const WCHAR* name, UINT type, int cx, int cy, UINT flags);
// A monochrome cursor from AND and XOR planes (1 bit per pixel, rows padded to 16 bits).
HCURSOR CreateCursor(HINSTANCE instance, int hotX, int hotY, int width, int height, const void* andPlane,
                     const void* xorPlane);
BOOL DestroyCursor(HCURSOR cursor);  // not for shared (loaded) cursors

// ---------------------------------------------------------------------------------
// The clipboard, shared with the desktop: text both ways.

inline constexpr UINT CF_TEXT = 1, CF_BITMAP = 2, CF_OEMTEXT = 7, CF_DIB = 8, CF_UNICODETEXT = 13, CF_HDROP = 15,
                      CF_LOCALE = 16;
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
BOOL EmptyClipboard();  // the clipboard open; the owner becomes the opener
// Takes ownership of the memory block (an HGLOBAL holding NUL-terminated text for the
// text formats: CF_TEXT is UTF-8). Null when the clipboard is not open. A null block
// delays the rendering: the owner (the window that emptied the clipboard) gets
// WM_RENDERFORMAT (wParam the format) when someone reads the format, and answers with
// SetClipboardData without opening the clipboard. Filling a delayed format is not a
// change of content: the sequence number stays.
HANDLE SetClipboardData(UINT format, HANDLE data);
// The block stays the clipboard's. CF_TEXT and CF_UNICODETEXT are each made from the
// other; text that the desktop holds comes in as both. A delayed format is rendered
// first (no lock is held while its owner renders); null when the owner renders nothing.
HANDLE GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);
int CountClipboardFormats();
UINT EnumClipboardFormats(UINT format);
HWND GetClipboardOwner();
// RegisterClipboardFormat and GetClipboardFormatName: platform/core/ClipboardFormats.h.
// A number that changes whenever the clipboard's content does (the desktop's included).
DWORD GetClipboardSequenceNumber();

// ---------------------------------------------------------------------------------
// Dialog units: the average character width (low word) and height (high word) of the
// system's dialog font.
LONG GetDialogBaseUnits();
