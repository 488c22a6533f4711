// The themed windowed base: the theme handle's life with the window, the themed non-client border
// and a theme change.
#include "hue/controls/HueXPThemedControl.h"

// Keeps one theme handle in step with the control's window and paints the non-client border with
// it. CreateWnd opens the handle once the base has made the window, DestroyWnd closes it after the
// base has destroyed it, and the destructor closes what is left. WndProc picks out the non-client
// paint and the theme change and passes other messages to the base. FTheme is the shared state: a
// null handle makes IsThemeApplied false, and the themed border is then skipped.
THueXPThemedControl::THueXPThemedControl(TComponent* AOwner) : TCustomControl(AOwner) {}

THueXPThemedControl::~THueXPThemedControl() { CloseWindowTheme(FTheme); }

void THueXPThemedControl::CreateThemeHandle() {
  // The assignment does not close an earlier handle, which is why WMThemeChanged frees before it
  // creates.
  FTheme = HandleAllocated() ? OpenWindowTheme(FHandle, GetThemedClassName().c_str()) : nullptr;
}

void THueXPThemedControl::FreeThemeHandle() { CloseWindowTheme(FTheme); }

void THueXPThemedControl::SetUseXPThemes(bool Value) {
  if (FUseXPThemes == Value) return;
  FUseXPThemes = Value;
  if (ThemesBound && HandleAllocated() && !ComponentState().Contains(csDestroying)) {
    if (Value) CreateThemeHandle();
    else FreeThemeHandle();
    RecreateWnd();
  }
}

void THueXPThemedControl::CreateWnd() {
  TCustomControl::CreateWnd();
  if (FUseXPThemes && !IsThemeApplied()) CreateThemeHandle();
}

void THueXPThemedControl::DestroyWnd() {
  TCustomControl::DestroyWnd();
  if (FUseXPThemes && IsThemeApplied()) FreeThemeHandle();
}

void THueXPThemedControl::WndProc(TMessage& Message) {
  if (Message.Msg == WM_NCPAINT) {
    WMNCPaint(Message);
    return;
  }
  if (Message.Msg == WM_THEMECHANGED) {
    WMThemeChanged(Message);
    return;
  }
  TCustomControl::WndProc(Message);
}

void THueXPThemedControl::WMNCPaint(TMessage& Message) {
  if (IsThemeApplied() && (BevelKind != bkNone || BorderWidth > 0)) {
    HDC dc = GetWindowDC(FHandle);
    if (dc) {
      RECT window, client;
      GetWindowRect(FHandle, &window);
      GetClientRect(FHandle, &client);
      POINT origin{0, 0};
      ::ClientToScreen(FHandle, &origin);
      // A window DC counts from the window's corner: with the window at (100, 50) and the client
      // origin at (104, 54) on screen, the client rectangle starts at (4, 4).
      OffsetRect(&client, origin.x - window.left, origin.y - window.top);
      // Without this the background fill below would cover the client area.
      ExcludeClipRect(dc, client.left, client.top, client.right, client.bottom);
      RECT outer = client;
      InflateRect(&outer, BorderWidth, BorderWidth);
      RECT content = outer;
      if (BevelKind != bkNone) {
        const int edge = (BevelInner != bvNone ? BevelWidth : 0) + (BevelOuter != bvNone ? BevelWidth : 0);
        if (BevelEdges.Contains(beLeft)) outer.left -= edge;
        if (BevelEdges.Contains(beTop)) outer.top -= edge;
        if (BevelEdges.Contains(beRight)) outer.right += edge;
        if (BevelEdges.Contains(beBottom)) outer.bottom += edge;
        const LONG_PTR style = GetWindowLong(FHandle, GWL_STYLE);
        if (style & WS_VSCROLL) outer.right += GetSystemMetrics(SM_CYVSCROLL);
        if (style & WS_HSCROLL) outer.bottom += GetSystemMetrics(SM_CXHSCROLL);
        // These tables are indexed by the bevel enumerators' values, so their entries must keep
        // the enumerators' order.
        static const UINT innerEdges[] = {0, BDR_SUNKENINNER, BDR_RAISEDINNER, 0};
        static const UINT outerEdges[] = {0, BDR_SUNKENOUTER, BDR_RAISEDOUTER, 0};
        static const UINT kinds[] = {0, 0, BF_SOFT, BF_FLAT};
        UINT flags = static_cast<UINT>(BevelEdges.Bits()) | kinds[BevelKind] | BF_ADJUST;
        if (!Ctl3D) flags |= BF_MONO;
        // The content rectangle starts as the whole frame, so the background still has an area
        // when the edge function is not bound.
        content = outer;
        if (HueThemeApi.DrawThemeEdge)
          HueThemeApi.DrawThemeEdge(FTheme, dc, 0, 0, &outer, innerEdges[BevelInner] | outerEdges[BevelOuter], flags,
                                    &content);
      }
      IntersectClipRect(dc, outer.left, outer.top, outer.right, outer.bottom);
      if (HueThemeApi.DrawThemeBackground) HueThemeApi.DrawThemeBackground(FTheme, dc, 0, 0, &content, nullptr);
      ReleaseDC(FHandle, dc);
    }
  }
  TCustomControl::WndProc(Message);
}

void THueXPThemedControl::WMThemeChanged(TMessage& Message) {
  if (ThemesBound && FUseXPThemes) {
    FreeThemeHandle();
    CreateThemeHandle();
    if (HandleAllocated()) {
      // Nothing moves or resizes; SWP_FRAMECHANGED only makes the system work out the frame again
      // before the redraw.
      SetWindowPos(FHandle, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
      RedrawWindow(FHandle, nullptr, nullptr, RDW_FRAME | RDW_ERASE | RDW_INVALIDATE);
    }
  }
  Message.Result = 1;
}
