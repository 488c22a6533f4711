// Dragging a dockable window between rows, docks and floating, and sizing a floating
// frame by its border. Both run a message loop of their own with the mouse captured;
// keys and the other buttons are swallowed meanwhile, everything else is dispatched.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "platform/core/ScopeGuard.h"
#include "platform/gui/WinGdi.h"
#include "toolbars/TbrCommon.h"
#include "toolbars/TbrDock.h"

namespace {

// The 50 % checkerboard the outlines are inverted with.
HBRUSH CreateDitherBrush() {
  static const WORD rows[8] = {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA};
  HBITMAP pattern = CreateBitmap(8, 8, 1, 1, rows);
  HBRUSH brush = CreatePatternBrush(pattern);
  DeleteObject(pattern);
  return brush;
}

// A rectangle's outline Width thick, as a region (empty without a rectangle).
HRGN OutlineRegion(const RECT* R, SIZE Width) {
  HRGN result = CreateRectRgn(0, 0, 0, 0);
  if (!R || IsRectEmpty(R)) return result;
  RECT inner = *R;
  InflateRect(&inner, -Width.cx, -Width.cy);
  HRGN outer = CreateRectRgnIndirect(R);
  HRGN hole = CreateRectRgnIndirect(&inner);
  CombineRgn(result, outer, hole, RGN_XOR);
  DeleteObject(outer);
  DeleteObject(hole);
  return result;
}

// Moves an inverted outline from Old to New in one pass: only the exclusive-or of the two
// outlines is inverted, so the old one vanishes where the new one does not cover it.
void DrawDragFrame(HDC DC, const RECT* New, const RECT* Old, SIZE NewWidth, SIZE OldWidth) {
  HRGN newRgn = OutlineRegion(New, NewWidth);
  HRGN oldRgn = OutlineRegion(Old, OldWidth);
  HRGN paint = CreateRectRgn(0, 0, 0, 0);
  CombineRgn(paint, newRgn, oldRgn, RGN_XOR);
  HBRUSH brush = CreateDitherBrush();
  SaveDC(DC);
  SelectClipRgn(DC, paint);
  RECT box;
  GetClipBox(DC, &box);
  SelectObject(DC, brush);
  PatBlt(DC, box.left, box.top, box.right - box.left, box.bottom - box.top, PATINVERT);
  RestoreDC(DC, -1);
  DeleteObject(brush);
  DeleteObject(paint);
  DeleteObject(newRgn);
  DeleteObject(oldRgn);
}

bool IsSwallowedButton(UINT Msg) {
  return Msg == WM_RBUTTONDOWN || Msg == WM_RBUTTONUP || Msg == WM_RBUTTONDBLCLK || Msg == WM_MBUTTONDOWN ||
      Msg == WM_MBUTTONUP || Msg == WM_MBUTTONDBLCLK;
}

POINT MessagePoint() {
  const DWORD p = GetMessagePos();
  return POINT{static_cast<short>(LOWORD(p)), static_cast<short>(HIWORD(p))};
}

// The loop both drags run while Capture holds the mouse: Escape cancels, other keys go to
// OnKey (and are swallowed), mouse moves to OnMove, a left release accepts, another left
// press cancels, right and middle buttons are swallowed, everything else is dispatched.
// A quit message is posted again and ends it. True when accepted.
bool RunCaptureLoop(HWND Capture, const std::function<void(const MSG&)>& OnKey, const std::function<void()>& OnMove) {
  while (GetCapture() == Capture) {
    MSG m;
    if (!GetMessage(&m, nullptr, 0, 0)) {
      PostQuitMessage(static_cast<int>(m.wParam));
      return false;
    }
    if (m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST) {
      if (m.message == WM_KEYDOWN && m.wParam == VK_ESCAPE) return false;
      if (OnKey) OnKey(m);
      continue;
    }
    if (m.message == WM_MOUSEMOVE) {
      OnMove();
      continue;
    }
    if (m.message == WM_LBUTTONUP) return true;
    if (m.message == WM_LBUTTONDOWN || m.message == WM_LBUTTONDBLCLK) return false;
    if (IsSwallowedButton(m.message)) continue;
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  return false;
}

// The desktop's window DC for an outline, with the desktop's updates locked while held.
class TbrDesktopOutlineDC {
public:
  TbrDesktopOutlineDC() {
    LockWindowUpdate(GetDesktopWindow());
    DC = GetDCEx(GetDesktopWindow(), nullptr, DCX_WINDOW | DCX_CACHE | DCX_LOCKWINDOWUPDATE);
  }
  ~TbrDesktopOutlineDC() {
    if (DC) ReleaseDC(GetDesktopWindow(), DC);
    LockWindowUpdate(nullptr);
  }
  TbrDesktopOutlineDC(const TbrDesktopOutlineDC&) = delete;
  TbrDesktopOutlineDC& operator=(const TbrDesktopOutlineDC&) = delete;
  HDC DC = nullptr;
};

}  // namespace

// One place the dragged window may take: a dock (null: floating) with its screen
// rectangle, the window's outer size there, and the dock's row thicknesses (bit 16: the
// row holds a FullSize window).
struct TbrDragPlace {
  TTbrDock* Dock = nullptr;
  RECT ScreenRect{0, 0, 0, 0};
  POINT Size{0, 0};
  std::vector<int> RowSizes;
};

struct TbrDragSession {
  TTbrCustomDockableWindow* W;
  TTbrDock* StartDock = nullptr;
  int StartRow = 0;
  bool Vertical = false, StartInRowMode = false;
  POINT GrabPoint{0, 0}, GrabSize{0, 0};
  bool CtrlDown = false, CannotFloat = false, Smooth = false, DocksConsidered = false, Accepted = false;
  std::vector<TTbrDock*> Docks;
  std::vector<TbrDragPlace> Places;  // the floating place first
  TTbrDock* OverDock = nullptr;
  RECT DragRect{0, 0, 0, 0};
  POINT StartPos{0, 0}, PrevPos{0, 0};
  HCURSOR StartCursor = nullptr;
  std::unique_ptr<TbrDesktopOutlineDC> Outline;

  explicit TbrDragSession(TTbrCustomDockableWindow* Window) : W(Window) {}

  static bool DockAcceptsWindow(TTbrDock* D, TTbrCustomDockableWindow* Window) {
    return D->AllowDrag() && Window->DockableTo.Contains(D->Position());
  }

  bool InsideDragged(TControl* C) const {
    for (TControl* p = C; p; p = p->Parent())
      if (p == W) return true;
    return false;
  }

  void Walk(TWinControl* C) {
    if (!C->Showing() || InsideDragged(C)) return;
    for (TTbrDockPosition pos : {dpTop, dpBottom, dpLeft, dpRight})
      for (int i = 0; i < C->ControlCount(); ++i)
        if (auto* d = dynamic_cast<TTbrDock*>(C->Controls(i)); d && d->Position() == pos) Walk(d);
    for (int i = 0; i < C->ControlCount(); ++i) {
      auto* wc = dynamic_cast<TWinControl*>(C->Controls(i));
      if (wc && !dynamic_cast<TTbrDock*>(wc)) Walk(wc);
    }
    if (auto* d = dynamic_cast<TTbrDock*>(C);
        d && DockAcceptsWindow(d, W) && std::find(Docks.begin(), Docks.end(), d) == Docks.end())
      Docks.push_back(d);
  }

  void CollectCandidateDocks() {
    if (W->DockMode == dmCannotFloatOrChangeDocks) {
      if (W->CurrentDock()) Docks.push_back(W->CurrentDock());
      return;
    }
    if (W->CurrentDock() && DockAcceptsWindow(W->CurrentDock(), W)) Docks.push_back(W->CurrentDock());
    if (TCustomForm* form = W->GetToplevelForm()) Walk(form);
  }

  void BuildPlaces() {
    const TTbrDockKind kind = DockKindOf(W->CurrentDock(), W->Floating());
    TbrDragPlace floating;
    floating.Size = W->LayoutContents(false, kind, true, nullptr);
    POINT tl, br;
    GetFloatingNCArea(W, tl, br);
    floating.Size.x += tl.x + br.x;
    floating.Size.y += tl.y + br.y;
    Places.push_back(floating);
    for (TTbrDock* d : Docks) {
      TbrDragPlace p;
      p.Dock = d;
      GetWindowRect(d->Handle(), &p.ScreenRect);
      if (d == W->CurrentDock()) {
        p.Size = POINT{W->Width(), W->Height()};
      } else {
        p.Size = W->LayoutContents(false, kind, false, d);
        const int along = 4 + W->DragHandleSize();
        p.Size.x += d->IsVertical() ? 4 : along;
        p.Size.y += d->IsVertical() ? along : 4;
      }
      const int highest = d->GetHighestRow(true);
      for (int r = 0; r <= highest; ++r) {
        bool full = false;
        const int t = d->GetRowThickness(r, full);
        p.RowSizes.push_back((t & 0xFFFF) | (full ? 0x10000 : 0));
      }
      Places.push_back(std::move(p));
    }
  }

  const TbrDragPlace* PlaceOf(TTbrDock* D) const {
    for (const TbrDragPlace& p : Places)
      if (p.Dock == D) return &p;
    return nullptr;
  }

  // Where the window would lie at that place with the cursor at Pos: the grab point
  // keeps its share of the window whatever the size there.
  RECT GetDragRect(TTbrDock* D, POINT Pos) const {
    RECT r{0, 0, 0, 0};
    const TbrDragPlace* p = PlaceOf(D);
    if (!p) return r;
    const int dx = GrabSize.x ? MulDiv(p->Size.x - 1, GrabPoint.x, GrabSize.x) : 0;
    const int dy = GrabSize.y ? MulDiv(p->Size.y - 1, GrabPoint.y, GrabSize.y) : 0;
    r.left = Pos.x - dx;
    r.top = Pos.y - dy;
    r.right = r.left + p->Size.x;
    r.bottom = r.top + p->Size.y;
    return r;
  }

  bool IsCursorOverDock(TTbrDock* D, POINT Pos) const {
    const TbrDragPlace* p = PlaceOf(D);
    if (!p) return false;
    RECT r = p->ScreenRect;
    InflateRect(&r, 3, 3);
    const RECT d = GetDragRect(D, Pos);
    const int a = GrabSize.x ? MulDiv(25, GrabPoint.x, GrabSize.x) : 0;
    const int b = GrabSize.y ? MulDiv(25, GrabPoint.y, GrabSize.y) : 0;
    if (Pos.x < r.left - (25 - a) || Pos.x >= r.right + a) return false;
    if (D->IsVertical() && (Pos.y < r.top || Pos.y >= r.bottom)) return false;
    if (Pos.y < r.top - (25 - b) || Pos.y >= r.bottom + b) return false;
    RECT meet;
    return IntersectRect(&meet, &r, &d) != FALSE;
  }

  SIZE OutlineWidth(TTbrDock* D) const {
    if (D) return SIZE{1, 1};
    const POINT b = GetFloatingBorderSize(W);
    return SIZE{b.x, b.y};
  }

  // The row a drop at Offset (across the rows, dock coordinates) goes to: the first
  // quarter of a row opens a new row before it, the middle half joins it, the last
  // quarter belongs to what follows; against a full-size row, or with a full-size
  // window, halves instead of quarters.
  int RowAtDropOffset(const std::vector<int>& Rows, int Offset, bool& NewRow) const {
    NewRow = false;
    int sum = 0;
    for (size_t i = 0; i < Rows.size(); ++i) {
      const int t = Rows[i] & 0xFFFF;
      if (t == 0) continue;
      const bool full = W->FullSize() || (Rows[i] & 0x10000) != 0;
      const int q = full ? t / 2 : t / 4;
      if (Offset < sum + q) {
        NewRow = true;
        return static_cast<int>(i);
      }
      sum += t;
      if (!full && Offset < sum - q) return static_cast<int>(i);
    }
    return static_cast<int>(Rows.size());
  }

  void DropAt() {
    if (OverDock) {
      RECT dr;
      GetWindowRect(OverDock->Handle(), &dr);
      RECT r = DragRect;
      OffsetRect(&r, -dr.left, -dr.top);
      const bool vertical = OverDock->IsVertical();
      int row;
      bool newRow = false;
      if (OverDock->RowOnlyDrag) {
        row = W->DockRow();
      } else {
        const int mid = vertical ? (r.left + r.right) / 2 : (r.top + r.bottom) / 2;
        row = RowAtDropOffset(PlaceOf(OverDock)->RowSizes, mid, newRow);
        if (newRow) StartInRowMode = false;
      }
      if (StartInRowMode) {
        if (OverDock == StartDock && row == StartRow) {
          const int moved = Vertical ? StartPos.y - PrevPos.y : StartPos.x - PrevPos.x;
          if (std::abs(moved) >= 10) {
            StartInRowMode = false;
            OverDock->RowOnlyDrag = true;
            SetCursor(LoadCursor(nullptr, Vertical ? IDC_SIZENS : IDC_SIZEWE));
          }
        } else {
          StartInRowMode = false;
        }
      }
      TTbrDock* dock = OverDock;
      const auto reset = core::OnScopeExit([this] { W->InsertAsNewRow = false; });
      dock->BeginArrangeUpdate();
      {
        // One arrangement for row, place and parent together.
        const auto arrange = core::OnScopeExit([dock] { dock->EndArrangeUpdate(); });
        W->SetDockRow(row);
        W->SetDockPos(vertical ? r.top : r.left);
        W->SetParent(dock);
        if (!W->SmoothDragging) dock->CommitPositions = true;
        W->InsertAsNewRow = newRow;
      }
    } else {
      StartInRowMode = false;
      W->SetFloatingPosition(POINT{DragRect.left, DragRect.top});
      W->SetFloating(true);
      W->KeepOnScreen(true);
    }
    if (W->HandleAllocated()) RedrawWindow(W->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW);
  }

  void DragStep() {
    TTbrDock* oldDock = OverDock;
    const RECT oldRect = DragRect;
    POINT pos;
    GetCursorPos(&pos);
    if (W->CurrentDock() && W->CurrentDock()->RowOnlyDrag) {
      OverDock = W->CurrentDock();
    } else {
      OverDock = nullptr;
      if (DocksConsidered && !CtrlDown)
        for (TTbrDock* d : Docks) {
          if (!IsCursorOverDock(d, pos)) continue;
          bool accept = true;
          if (d->OnRequestDock) d->OnRequestDock(d, W, accept);
          if (accept) {
            OverDock = d;
            break;
          }
        }
    }
    if (!OverDock) {
      RECT wa;
      MonitorRectOfPoint(pos, true, wa);
      pos.x = std::clamp(pos.x, wa.left, std::max(wa.left, wa.right - 1));
      pos.y = std::clamp(pos.y, wa.top, std::max(wa.top, wa.bottom - 1));
    }
    DragRect = GetDragRect(OverDock, pos);
    if (!OverDock) KeepReachable(pos);
    if (!CannotFloat || OverDock) {
      if (W->CurrentDock() && W->CurrentDock()->RowOnlyDrag)
        SetCursor(LoadCursor(nullptr, Vertical ? IDC_SIZENS : IDC_SIZEWE));
      else SetCursor(StartCursor);
    } else {
      DragRect = RECT{0, 0, 0, 0};
      SetCursor(LoadCursor(nullptr, IDC_NO));
    }
    if (Outline) {
      const SIZE was = OutlineWidth(oldDock), is = OutlineWidth(OverDock);
      if (Outline->DC && (!EqualRect(&oldRect, &DragRect) || was.cx != is.cx || was.cy != is.cy))
        DrawDragFrame(Outline->DC, &DragRect, &oldRect, is, was);
    } else if (!IsRectEmpty(&DragRect)) {
      const bool held = GetCapture() == W->Handle();
      DropAt();
      // Hiding the frame the window leaves takes the capture with it in this window
      // system; the drag itself goes on.
      if (held && GetCapture() != W->Handle() && W->HandleAllocated()) SetCapture(W->Handle());
    }
  }

  // A floating rectangle stays where it can be grabbed again.
  void KeepReachable(POINT Pos) {
    RECT wa;
    MonitorRectOfPoint(Pos, true, wa);
    const POINT b = GetFloatingBorderSize(W);
    RECT inner = wa;
    InflateRect(&inner, -(b.x + 4), -(b.y + 4));
    RECT& r = DragRect;
    if (r.bottom < inner.top) OffsetRect(&r, 0, inner.top - r.bottom);
    if (r.top > inner.bottom) OffsetRect(&r, 0, inner.bottom - r.top);
    if (r.right < inner.left) OffsetRect(&r, inner.left - r.right, 0);
    if (r.left > inner.right) OffsetRect(&r, inner.right - r.left, 0);
    POINT tl, br;
    GetFloatingNCArea(W, tl, br);
    const int captionTop = wa.top - tl.y + 4;
    if (r.top < captionTop) OffsetRect(&r, 0, captionTop - r.top);
  }

  void Run(POINT ClientPoint) {
    if (TTbrDock* d = W->CurrentDock(); W->Docked() && d) {
      d->DraggingWindow = W;
      d->RowOnlyDrag = false;
      d->DraggedRowOverflow = false;
      d->CommitPositions = true;
      d->ArrangeRows();
      Vertical = d->IsVertical();
      StartInRowMode = d->DraggedRowOverflow;
    }
    StartDock = W->CurrentDock();
    StartRow = W->DockRow();
    Smooth = W->SmoothDrag;
    W->SmoothDragging = Smooth;
    HWND frameWnd = W->Floating() && W->FloatParent() ? W->FloatParent()->Handle() : W->Handle();
    RECT wr;
    GetWindowRect(frameWnd, &wr);
    POINT p = ClientPoint;
    ClientToScreen(W->Handle(), &p);
    GrabPoint = POINT{p.x - wr.left, p.y - wr.top};
    GrabSize = POINT{wr.right - wr.left - 1, wr.bottom - wr.top - 1};
    CtrlDown = GetKeyState(VK_CONTROL) < 0;
    CannotFloat = W->DockMode != dmCanFloat;
    CollectCandidateDocks();
    for (TTbrDock* d : Docks) d->CommitEffectivePositions();
    BuildPlaces();
    DispatchPendingPaints();
    StartCursor = GetCursor();
    if (!Smooth) Outline = std::make_unique<TbrDesktopOutlineDC>();
    SetCapture(W->Handle());
    GetCursorPos(&StartPos);
    PrevPos = StartPos;
    DocksConsidered = W->Docked();
    DragStep();
    DocksConsidered = true;
    Accepted = RunCaptureLoop(
        W->Handle(),
        [this](const MSG& m) {
          if ((m.message == WM_KEYDOWN || m.message == WM_KEYUP) && m.wParam == VK_CONTROL) {
            const bool down = m.message == WM_KEYDOWN;
            if (down != CtrlDown) {
              CtrlDown = down;
              DragStep();
            }
          }
        },
        [this] {
          const POINT pos = MessagePoint();
          if (pos.x != PrevPos.x || pos.y != PrevPos.y) {
            DragStep();
            PrevPos = pos;
          }
        });
  }

  // The outline is erased with a fresh desktop DC, the capture given back.
  void Finish() {
    if (GetCapture() == W->Handle()) ReleaseCapture();
    if (Outline) {
      Outline.reset();
      TbrDesktopOutlineDC fresh;
      if (fresh.DC && !IsRectEmpty(&DragRect))
        DrawDragFrame(fresh.DC, nullptr, &DragRect, SIZE{0, 0}, OutlineWidth(OverDock));
    }
    SetCursor(StartCursor);
  }
};

void TTbrCustomDockableWindow::DragWindow(POINT ClientPoint) {
  TbrDragSession s(this);
  // Always, however the drag ends: no half-dragged state stays behind.
  const auto cleanUp = core::OnScopeExit([this] {
    SmoothDragging = false;
    if (FDocked && FCurrentDock && FCurrentDock->DraggingWindow == this) FCurrentDock->DraggingWindow = nullptr;
  });
  {
    const auto finish = core::OnScopeExit([&s] { s.Finish(); });
    s.Run(ClientPoint);
  }
  SmoothDragging = false;
  if (s.Accepted && !IsRectEmpty(&s.DragRect)) {
    if (s.Smooth && s.OverDock && FCurrentDock == s.OverDock) {
      // The last step already placed the window and the dock has changed since the rows
      // were measured (a bottom or right dock grows towards the form): deciding the row
      // again from those rows could move the window away from where the user let go.
      // The arrangement shown is what is kept.
      s.OverDock->CommitEffectivePositions();
      s.OverDock->CommitPositions = true;
      s.OverDock->ArrangeRows();
    } else {
      s.DropAt();
    }
  }
  if (FFloatParent && Parent() != FFloatParent) {
    // The frame a smooth drag kept alive for a return to floating is not needed any more.
    TTbrFloatingWindowParent* f = FFloatParent;
    FFloatParent = nullptr;
    delete f;
  }
}

void TTbrCustomDockableWindow::DragSize(int SizeHandle) {
  if (!FFloating || !FFloatParent) return;
  TTbrFloatingWindowParent* frame = FFloatParent;
  int minW = 0, minH = 0, maxW = 0, maxH = 0;
  GetMinMaxSize(minW, minH, maxW, maxH);
  const int ncW = frame->Width() - Width(), ncH = frame->Height() - Height();
  minW += ncW;
  minH += ncH;
  if (maxW > 0) maxW += ncW;
  if (maxH > 0) maxH += ncH;
  const bool horizontal = SizeHandle != 2 && SizeHandle != 5;
  const bool leftMoves = SizeHandle == 0 || SizeHandle == 3 || SizeHandle == 6;
  const bool vertical = SizeHandle >= 2;
  const bool topMoves = SizeHandle == 2 || SizeHandle == 3 || SizeHandle == 4;
  SizingBegin(SizeHandle);
  const auto sizingEnd = core::OnScopeExit([this] { SizingEnd(); });
  DispatchPendingPaints();
  const bool smooth = SmoothDrag;
  std::unique_ptr<TbrDesktopOutlineDC> outline;
  if (!smooth) outline = std::make_unique<TbrDesktopOutlineDC>();
  const POINT border = GetFloatingBorderSize(this);
  const SIZE outlineWidth{border.x, border.y};
  RECT start, now;
  GetWindowRect(frame->Handle(), &start);
  now = start;
  bool accepted = false;
  auto apply = [&] {
    BeginUpdate();
    const auto done = core::OnScopeExit([this] { EndUpdate(); });
    SizingTrackAccept();
    frame->SetBounds(now.left, now.top, now.right - now.left, now.bottom - now.top);
    SetBounds(Left(), Top(), frame->ClientWidth(), frame->ClientHeight());
    KeepOnScreen(true);
  };
  {
    // The capture, the confined cursor and the outline go on every way out.
    const auto release = core::OnScopeExit([&] {
      if (GetCapture() == Handle()) ReleaseCapture();
      ClipCursor(nullptr);
      if (outline) {
        outline.reset();
        TbrDesktopOutlineDC fresh;
        if (fresh.DC) DrawDragFrame(fresh.DC, nullptr, &now, SIZE{0, 0}, outlineWidth);
      }
    });
    SetCapture(Handle());
    if (DockableWindowStyles.Contains(dwsConfineCursor) && !MultipleMonitors()) {
      RECT screen;
      PrimaryMonitorRect(false, screen);
      ClipCursor(&screen);
    }
    if (outline && outline->DC) DrawDragFrame(outline->DC, &now, nullptr, outlineWidth, outlineWidth);
    POINT startPos, last;
    GetCursorPos(&startPos);
    last = startPos;
    auto step = [&] {
      POINT pos;
      GetCursorPos(&pos);
      if (pos.x == last.x && pos.y == last.y) return;
      last = pos;
      const RECT previous = now;
      now = start;
      const int dx = pos.x - startPos.x, dy = pos.y - startPos.y;
      if (horizontal) (leftMoves ? now.left : now.right) += dx;
      if (vertical) (topMoves ? now.top : now.bottom) += dy;
      auto limit = [](LONG& Moving, LONG Fixed, bool MovingIsStart, int Size, int Min, int Max) {
        int want = Size;
        if (Size < Min) want = Min;
        else if (Max > 0 && Size > Max) want = Max;
        if (want != Size) Moving = MovingIsStart ? Fixed - want : Fixed + want;
      };
      if (horizontal) {
        if (leftMoves) limit(now.left, now.right, true, now.right - now.left, minW, maxW);
        else limit(now.right, now.left, false, now.right - now.left, minW, maxW);
      }
      if (vertical) {
        if (topMoves) limit(now.top, now.bottom, true, now.bottom - now.top, minH, maxH);
        else limit(now.bottom, now.top, false, now.bottom - now.top, minH, maxH);
      }
      SizingTrack(now, start);
      if (!outline) apply();
      else if (outline->DC && !EqualRect(&previous, &now))
        DrawDragFrame(outline->DC, &now, &previous, outlineWidth, outlineWidth);
    };
    accepted = RunCaptureLoop(Handle(), nullptr, step);
  }
  if (accepted && !smooth) apply();
}
