// The "STATIC" class: text, frames, rectangles, etched lines and pictures.
#include <algorithm>
#include <string>

#include "platform/gui/WinGdi.h"
#include "platform/gui/WinUser_Controls.h"
#include "platform/gui/internal/ControlsInternal.h"

namespace {

// Implements the window procedure and the painting of the static control. Each control has a
// heap-allocated StaticState whose pointer sits in the window's extra bytes: StaticProc creates it
// on WM_NCCREATE, finds it through StaticOf on later messages and frees it on WM_NCDESTROY.
// Messages that change the font, text, image or enabled state leave the drawing to WM_PAINT, where
// PaintStatic reads the style, text and state afresh and picks the drawing by the style's type
// bits.
struct StaticState {
  HWND hwnd = nullptr;
  HFONT font = nullptr;
  HANDLE image = nullptr;
};

// Reads the pointer at offset 0 of the window's extra bytes, so the class must reserve room for
// one there. The result is null before WM_NCCREATE and after WM_NCDESTROY.
StaticState* StaticOf(HWND h) { return reinterpret_cast<StaticState*>(GetWindowLongPtrW(h, 0)); }

void PaintStatic(StaticState& s, HDC given) {
  ControlPaint paint(s.hwnd, given, s.font);
  HDC dc = paint.dc();
  RECT c;
  GetClientRect(s.hwnd, &c);
  DWORD st = static_cast<DWORD>(GetWindowLongPtrW(s.hwnd, GWL_STYLE));
  DWORD kind = st & SS_TYPEMASK;
  HWND parent = GetParent(s.hwnd);
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
  // The default colours are set on the DC before this request, so that a parent answering
  // WM_CTLCOLORSTATIC can replace them.
  HBRUSH brush = ControlBrush(parent, WM_CTLCOLORSTATIC, dc, s.hwnd, COLOR_BTNFACE);
  switch (kind) {
    case SS_BLACKRECT: FillRect(dc, &c, GetSysColorBrush(COLOR_WINDOWFRAME)); break;
    case SS_GRAYRECT: FillRect(dc, &c, GetSysColorBrush(COLOR_BTNSHADOW)); break;
    case SS_WHITERECT: FillRect(dc, &c, GetSysColorBrush(COLOR_WINDOW)); break;
    case SS_BLACKFRAME: FrameRect(dc, &c, GetSysColorBrush(COLOR_WINDOWFRAME)); break;
    case SS_GRAYFRAME: FrameRect(dc, &c, GetSysColorBrush(COLOR_BTNSHADOW)); break;
    case SS_WHITEFRAME: FrameRect(dc, &c, GetSysColorBrush(COLOR_WINDOW)); break;
    case SS_ETCHEDHORZ: {
      // The etched line is two pixels thick and stays at the top edge, however tall the control
      // is.
      RECT r{c.left, c.top, c.right, c.top + 2};
      DrawEdge(dc, &r, EDGE_ETCHED, BF_TOP);
      break;
    }
    case SS_ETCHEDVERT: {
      RECT r{c.left, c.top, c.left + 2, c.bottom};
      DrawEdge(dc, &r, EDGE_ETCHED, BF_LEFT);
      break;
    }
    case SS_ETCHEDFRAME: DrawEdge(dc, &c, EDGE_ETCHED, BF_RECT); break;
    case SS_BITMAP: {
      FillRect(dc, &c, brush);
      if (s.image) {
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(mem, s.image);
        BITMAP bm{};
        // If the handle is not a bitmap, bm stays zeroed and the blit below covers no pixels.
        GetObjectW(s.image, sizeof bm, &bm);
        // Centring splits the spare space evenly: a 40 pixel bitmap in a 100 pixel client area
        // starts at 30. A bitmap larger than the area gets a negative start and is cropped on both
        // sides.
        int x = (st & SS_CENTERIMAGE) ? (c.right - bm.bmWidth) / 2 : 0;
        int y = (st & SS_CENTERIMAGE) ? (c.bottom - bm.bmHeight) / 2 : 0;
        BitBlt(dc, x, y, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
        // The bitmap must leave the memory DC before the DC goes, since it belongs to the caller
        // and is used again at the next paint.
        SelectObject(mem, old);
        DeleteDC(mem);
      }
      break;
    }
    case SS_OWNERDRAW: {
      DRAWITEMSTRUCT di;
      di.CtlType = ODT_STATIC;
      di.CtlID = static_cast<UINT>(GetDlgCtrlID(s.hwnd));
      di.itemAction = ODA_DRAWENTIRE;
      di.hwndItem = s.hwnd;
      di.hDC = dc;
      di.rcItem = c;
      if (parent) SendMessageW(parent, WM_DRAWITEM, di.CtlID, reinterpret_cast<LPARAM>(&di));
      break;
    }
    default: {
      FillRect(dc, &c, brush);
      int n = GetWindowTextLengthW(s.hwnd);
      // One element more than the length leaves room for the terminator; the resize then trims the
      // string to what was really copied.
      std::u16string t(static_cast<size_t>(n) + 1, u'\0');
      t.resize(static_cast<size_t>(std::max(0, GetWindowTextW(s.hwnd, t.data(), n + 1))));
      UINT fmt = kind == SS_CENTER                         ? DT_CENTER | DT_WORDBREAK
          : kind == SS_RIGHT                               ? DT_RIGHT | DT_WORDBREAK
          : kind == SS_SIMPLE || kind == SS_LEFTNOWORDWRAP ? DT_SINGLELINE
                                                           : DT_WORDBREAK;
      if (st & SS_NOPREFIX) fmt |= DT_NOPREFIX;
      // The ellipsis styles share a two-bit field, so the masked value is compared whole; testing
      // single bits would take a word ellipsis for both of the others.
      if ((st & SS_WORDELLIPSIS) == SS_ENDELLIPSIS) fmt |= DT_END_ELLIPSIS;
      if ((st & SS_WORDELLIPSIS) == SS_PATHELLIPSIS) fmt |= DT_PATH_ELLIPSIS;
      // DT_VCENTER works only with single-line text, so word wrapping is dropped here.
      if (st & SS_CENTERIMAGE) fmt = (fmt & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
      // Comes after the parent's colour answer, so disabled text is grey whatever the parent
      // chose.
      if (!IsWindowEnabled(s.hwnd)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
      SetBkMode(dc, TRANSPARENT);
      DrawTextW(dc, t.c_str(), static_cast<int>(t.size()), &c, fmt);
      break;
    }
  }
  // Drawn last, so that the contents do not cover the edge.
  if (st & SS_SUNKEN) DrawEdge(dc, &c, BDR_SUNKENOUTER, BF_RECT);
}

LRESULT StaticProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  StaticState* s = StaticOf(h);
  if (!s) {
    // Messages can arrive before WM_NCCREATE, when there is no state yet; they get the default
    // handling.
    if (msg != WM_NCCREATE) return DefWindowProcW(h, msg, wParam, lParam);
    s = new StaticState;
    s->hwnd = h;
    SetWindowLongPtrW(h, 0, reinterpret_cast<LONG_PTR>(s));
    return DefWindowProcW(h, msg, wParam, lParam);
  }
  DWORD st = static_cast<DWORD>(GetWindowLongPtrW(h, GWL_STYLE));
  switch (msg) {
    case WM_NCDESTROY:
      SetWindowLongPtrW(h, 0, 0);
      delete s;
      return DefWindowProcW(h, msg, wParam, lParam);
    case WM_NCHITTEST:
      // Only a static that notifies takes the mouse.
      return (st & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
    case WM_PAINT: PaintStatic(*s, reinterpret_cast<HDC>(wParam)); return 0;
    // Reports the background as erased, because text and bitmap painting fill the client area
    // themselves and a separate erase would flicker.
    case WM_ERASEBKGND: return 1;
    case WM_SETFONT:
      s->font = reinterpret_cast<HFONT>(wParam);
      if (LOWORD(lParam)) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    case WM_SETTEXT: {
      // The default procedure stores the text first; the repaint reads it back from the window.
      LRESULT r = DefWindowProcW(h, msg, wParam, lParam);
      InvalidateRect(h, nullptr, TRUE);
      return r;
    }
    case WM_ENABLE: InvalidateRect(h, nullptr, TRUE); return 0;
    case WM_GETDLGCODE: return kDlgStatic;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (st & SS_NOTIFY) SendControlNotify(GetParent(h), h, msg == WM_LBUTTONDOWN ? STN_CLICKED : STN_DBLCLK);
      return 0;
    case STM_SETIMAGE: {
      // The previous image goes back to the sender. The control never deletes an image, not even
      // on destruction, so ownership stays outside.
      HANDLE old = s->image;
      s->image = reinterpret_cast<HANDLE>(lParam);
      InvalidateRect(h, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETIMAGE: return reinterpret_cast<LRESULT>(s->image);
    default: return DefWindowProcW(h, msg, wParam, lParam);
  }
}

}  // namespace

WNDPROC StandardStaticProc() { return StaticProc; }
