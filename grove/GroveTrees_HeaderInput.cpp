// The header's mouse and keyboard behaviour: hot tracking, clicks, resizing columns by
// their dividers, moving columns by drag and drop, double-click fitting, the popup menu.
#include <algorithm>
#include <cassert>

#include "grove/GroveTrees.h"
#include "platform/core/Threads.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Menus.h"

namespace grove_header_input {

// Turns the window messages that reach the tree's header into column clicks, resizes and moves,
// and raises the matching events. HandleHeaderMessage is the hub: a press chooses a pending state,
// mouse moves promote it to tracking or dragging, and the release settles the result and resets
// the state. That state is shared through FStates and the column list's indexes, where -1 stands
// for no column. A drag goes through StartColumnDrag, then DragColumnTo as the mouse moves, and
// the release works out the new position. Column fitting measures with GetMaxColumnWidth and sets
// the width directly or through AnimateColumnWidth.
constexpr UINT_PTR HeaderTimer = 3, EditTimer = 2, ScrollTimer = 4;

// GetKeyState sets the high bit of its SHORT result while a key is down, so a negative value means
// pressed. It is used where a message carries no key flags, as with the non-client mouse messages.
TShiftState CurrentShiftState() {
  TShiftState shift;
  if (GetKeyState(VK_SHIFT) < 0) shift.Include(ssShift);
  if (GetKeyState(VK_CONTROL) < 0) shift.Include(ssCtrl);
  if (GetKeyState(VK_MENU) < 0) shift.Include(ssAlt);
  return shift;
}

}  // namespace grove_header_input

using namespace grove_header_input;

// P is a client point, so a point over the header has a negative y. Without a window handle there
// is nothing to convert against and the answer is false.
bool TGVHeader::InHeader(POINT P) const {
  if (!FOwner->HandleAllocated()) return false;
  // The header rectangle is kept in window coordinates; the client origin lies inside.
  RECT r = FOwner->HeaderRect();
  RECT window;
  GetWindowRect(FOwner->Handle(), &window);
  POINT origin{0, 0};
  ::ClientToScreen(FOwner->Handle(), &origin);
  // Adding the window corner and subtracting the client origin moves the rectangle from window to
  // client coordinates. With the window at screen y 100 and the client origin at 120, a header
  // from 0 to 20 becomes -20 to 0.
  OffsetRect(&r, window.left - origin.x, window.top - origin.y);
  return PtInRect(&r, P) != 0;
}

// P is a client point; adding the header height gives the coordinates that ColumnAtPoint and the
// events expect. Without Force a click counts only if the release hits the column that was
// pressed, which FDownIndex remembers. Force is for double clicks and for the right and middle
// buttons, which record no pressed column here.
void TGroveTreeColumns::ProcessHeaderClick(POINT P, TMouseButton Button, bool Force, bool DoubleClick) {
  TBaseGroveTree* tree = FHeader->Treeview();
  POINT h{P.x, P.y + FHeader->Height()};
  TColumnIndex column = ColumnAtPoint(h, true);
  if (column >= 0 && (*this)[column]->FOptions.Contains(coAllowClick) && (Force || column == FDownIndex)) {
    // Set before the event is raised, so a handler already sees the clicked column. The
    // double-click code reads it afterwards to decide whether to raise its own event.
    FClickIndex = column;
    TShiftState shift = CurrentShiftState();
    if (DoubleClick) shift.Include(ssDouble);
    tree->DoHeaderClick(column, Button, shift, h.x, h.y);
    InvalidateColumnCell(column);
  } else {
    FClickIndex = -1;
  }
}

// Slides the pixels right of the column's edge in 32 steps and only then sets the real width. The
// sliding is purely visual: without a window handle the width is still set.
void TGroveTreeColumns::AnimateColumnWidth(TColumnIndex Column, int NewWidth) {
  TGroveTreeColumn* column = (*this)[Column];
  // Clamping comes before the comparison, so a request beyond a limit the column already sits at
  // ends here with no animation.
  NewWidth = std::clamp(NewWidth, column->FMinWidth, column->FMaxWidth);
  const int oldWidth = column->FWidth;
  if (NewWidth == oldWidth) return;
  TBaseGroveTree* tree = FHeader->Treeview();
  if (tree->HandleAllocated()) {
    HWND hwnd = tree->Handle();
    HDC dc = GetWindowDC(hwnd);
    // The window DC must be given back to the window it came from. The destructor does so at the
    // end of this block, before SetWidth runs.
    struct Release {
      HWND W;
      HDC D;
      ~Release() { ReleaseDC(W, D); }
    } release{hwnd, dc};
    RECT header = tree->HeaderRect();
    RECT client{header.left, header.bottom, header.left + tree->ClientWidth(), header.bottom + tree->ClientHeight()};
    // The old right edge of the column in window coordinates; what lies right of it moves, both in
    // the header and in the client area below.
    const int edge = header.left + column->FLeft + oldWidth;
    header.left = client.left = edge;
    // Integer division: growing from 100 to 180 gives steps of 2 and moves 64 pixels, and SetWidth
    // supplies the other 16. A change of less than 32 pixels gives a step of 0 and no scrolling.
    const int step = (NewWidth - oldWidth) / 32;
    if (step > 0) {
      // When growing, this strip is filled with the tree's colour, so the first scroll leaves
      // background at the old edge rather than a copy of the neighbouring column.
      RECT gap{edge, client.top, edge + step, client.bottom};
      HBRUSH brush = CreateSolidBrush(ColorToRGB(tree->Color()));
      FillRect(dc, &gap, brush);
      DeleteObject(brush);
    } else {
      // When shrinking, the scrolled area has to begin one step further left, because ScrollDC
      // clips to the same rectangle and would otherwise cut off the pixels moving into the column.
      header.left += step;
      client.left += step;
    }
    for (int i = 0; i < 32 && step != 0; ++i) {
      ScrollDC(dc, step, 0, &header, &header, nullptr, nullptr);
      header.left += step;
      ScrollDC(dc, step, 0, &client, &client, nullptr, nullptr);
      client.left += step;
      Sleep(1);
    }
    // Takes about as long as the 32 one-millisecond pauses above, so small changes keep a similar
    // pace.
    if (step == 0) Sleep(32);
  }
  column->SetWidth(NewWidth);
}

void TGroveTreeColumn::RevertWidth() { Owner()->AnimateColumnWidth(Index(), FLastWidth); }

void TGVHeader::FitColumnsToContent(bool Animated) {
  // Walks a copy of the position map, so a change to the column order while widths are being set
  // cannot invalidate the loop. Hidden and non-resizable columns keep their widths.
  for (TColumnIndex index : std::vector<TColumnIndex>(FColumns->PositionMap())) {
    TGroveTreeColumn* column = (*FColumns)[index];
    if (!column->FOptions.Contains(coResizable) || !column->FOptions.Contains(coVisible)) continue;
    int width = FOwner->GetMaxColumnWidth(index);
    if (Animated) FColumns->AnimateColumnWidth(index, width);
    else column->SetWidth(width);
  }
}

// Goes from the last position to the first, the reverse of FitColumnsToContent, also over a copy.
// The columns it touches pass the same two option tests.
void TGVHeader::RevertColumnWidths() {
  const std::vector<TColumnIndex> map = FColumns->PositionMap();
  for (auto it = map.rbegin(); it != map.rend(); ++it) {
    TGroveTreeColumn* column = (*FColumns)[*it];
    if (column->FOptions.Contains(coResizable) && column->FOptions.Contains(coVisible)) column->RevertWidth();
  }
}

// Both points are client points: StartPoint is where the button went down and picks the column, P
// is where the mouse is now and becomes the hot spot of the drag image.
void TGVHeader::StartColumnDrag(POINT P, POINT StartPoint) {
  FColumns->FDropTarget = -1;
  // Looked up again from the press point because the caller has already reset FDownIndex, which
  // keeps the cell from being painted as pressed in the drag picture.
  FColumns->FDragIndex = FColumns->ColumnAtPoint(POINT{StartPoint.x, StartPoint.y + FHeight}, true);
  if (FColumns->FDragIndex < 0 || !FOwner->HandleAllocated()) return;
  // The cell's picture: the header painted into a bitmap of the cell's size, shifted so
  // that the cell lands at its origin.
  TGroveTreeColumn* column = (*FColumns)[FColumns->FDragIndex];
  const int left = column->LeftInClient(), width = column->Width();
  if (width <= 0 || FHeight <= 0) return;
  TBitmap picture;
  picture.SetPixelFormat(pf32bit);
  picture.SetWidth(width);
  picture.SetHeight(FHeight);
  picture.Canvas()->Brush()->SetColor(clBtnFace);
  RECT all{0, 0, width, FHeight};
  picture.Canvas()->FillRect(all);
  // The left edge of -left shifts the whole header. For a cell at client x 120 the rectangle
  // starts at -120, so that cell is painted at x 0 of the picture.
  FColumns->PaintHeader(picture.Canvas()->Handle(), RECT{-left, 0, FOwner->ClientWidth() - left, FHeight},
                        FOwner->OffsetX());
  // The header lies above the client area, so the cell's top left corner is at y -FHeight before
  // the conversion to screen coordinates.
  POINT position{left, -FHeight};
  ::ClientToScreen(FOwner->Handle(), &position);
  POINT hot = P;
  ::ClientToScreen(FOwner->Handle(), &hot);
  FColumnDragImage->SetAxisLock(FOptions.Contains(hoRestrictDrag) ? ilHorizontal : ilNone);
  FColumnDragImage->PrepareImage(picture.Handle(), position, nullptr, hot);
  FColumnDragImage->ShowImage();
}

// Over a column, the half under the mouse decides the side: for a cell from 100 to 200, x 149
// means before and x 150 means after. Off the columns the last drop target stays as it was.
void TGVHeader::DragColumnTo(POINT ScreenPoint) {
  POINT p = ScreenPoint;
  ::ScreenToClient(FOwner->Handle(), &p);
  p.y += FHeight;
  int left = 0, right = 0;
  TColumnIndex column = FColumns->ColumnAtPoint(p, true);
  if (column >= 0) {
    FColumns->ColumnAndBoundsAt(p, true, left, right);
    FColumns->SetDropTarget(column, p.x < (left + right) / 2);
  }
  // The marks just changed are painted before the picture saves what lies under it.
  FColumnDragImage->MoveImage(ScreenPoint, true);
}

// The header's share of the tree's messages; true when the header took the message.
// Invariants of its mouse states (TrackPending -> Tracking, DragPending -> Dragging):
// - the tree holds the mouse capture from the press that enters a pending state until the
//   button-up, Escape or loss of focus that leaves it; the button-up leaves all four;
// - FTrackIndex names the column being sized while tracking, FDownIndex the pressed column
//   from the press to the button-up, FDragIndex and FDropTarget the dragged column and its
//   target while dragging; the button-up sets FTrackIndex and FDownIndex back to -1;
// - the header lies above the client area: the points given to the tree's header events
//   are client points moved down by FHeight.
bool TGVHeader::HandleHeaderMessage(TMessage& Message) {
  TBaseGroveTree* tree = FOwner;
  if (!tree->HandleAllocated()) return false;
  HWND hwnd = tree->Handle();
  TGroveTreeColumns& columns = *FColumns;
  auto clientOf = [&](LPARAM L) {
    POINT p{GET_X_LPARAM(L), GET_Y_LPARAM(L)};
    ::ScreenToClient(hwnd, &p);
    return p;
  };
  auto enterCaptured = [&](THeaderState S) {
    EnterState(S);
    SetCapture(hwnd);
  };
  // These three flags are taken before any case changes FStates, so the code below can leave a
  // state and still act on what was true when the message arrived.
  const bool anyState = !FStates.Empty();
  const bool dragging = FStates.Contains(THeaderState::Dragging);
  const bool tracking = FStates.Contains(THeaderState::Tracking);

  switch (Message.Msg) {
    case WM_SIZE:
      // Sizes reported while the window is still being created are left out of the automatic
      // column sizing.
      if (FOptions.Contains(hoAutoResize) && !tree->HasState(TGroveTreeState::WindowCreating)) {
        columns.ApplyAutoSizeRule(ColumnNotFound, false);
        InvalidateColumn(ColumnNone);
      }
      return false;

    case WM_KEYDOWN:
    case WM_KILLFOCUS:
      if (Message.Msg == WM_KEYDOWN && Message.WParam != VK_ESCAPE) return false;
      // Cancels the drag: the image goes, the drop mark is cleared and no column moves. The state
      // is left here, so the later button-up no longer sees a drag to complete.
      if (dragging) {
        ReleaseCapture();
        FColumnDragImage->EndImage();
        LeaveState(THeaderState::Dragging);
        columns.SetDropTarget(-1, false);
        InvalidateColumn(ColumnNone);
        Message.Result = 0;
        return true;
      }
      if (tracking) {
        // The width tracked so far stays.
        ReleaseCapture();
        LeaveState(THeaderState::Tracking);
        Message.Result = 0;
        return true;
      }
      return false;

    case WM_SETCURSOR: {
      // While a header action is in progress the cursor stays as it is; the result 1 tells Windows
      // to stop handling the message.
      if (anyState) {
        Message.Result = 1;
        return true;
      }
      if (!FOptions.Contains(hoColumnResize)) return false;
      POINT p;
      GetCursorPos(&p);
      ::ScreenToClient(hwnd, &p);
      if (!InHeader(p)) return false;
      HCURSOR standard = Screen->Cursors(crDefault), cursor = standard;
      if (HitColumnDivider(p)) cursor = Screen->Cursors(crHeaderSplit);
      tree->DoGetHeaderCursor(cursor);
      // If neither the divider test nor the event handler has changed the cursor, the message goes
      // on to its usual handling.
      if (cursor == standard) return false;
      SetCursor(cursor);
      Message.Result = 1;
      return true;
    }

    case WM_NCMOUSEMOVE: {
      POINT p = clientOf(Message.LParam);
      tree->DoHeaderMouseMove(CurrentShiftState(), p.x, p.y + FHeight);
      if (InHeader(p)) {
        bool hotChanged = columns.UpdateHotColumn(p);
        if (hotChanged || (columns.FDownIndex >= 0 && columns.FDownIndex != columns.FHoverIndex)) {
          // Windows does not report to this case that the mouse has left the header, so a timer
          // checks every 50 ms. Setting it again with the same id restarts it rather than adding a
          // second one.
          SetTimer(hwnd, HeaderTimer, 50, nullptr);
          if (FOptions.Contains(hoShowHint) && Application) {
            // The hint code is fed a made-up client move, with the y value moved down by the
            // header height like the points of the header events.
            TMessage move{WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y + FHeight), 0};
            Application->HintMouseMessage(tree, move);
          }
        }
      }
      return false;
    }

    case WM_TIMER: {
      if (Message.WParam != HeaderTimer) return false;
      POINT p;
      GetCursorPos(&p);
      ::ScreenToClient(hwnd, &p);
      // The timer keeps running while the mouse is over the header and any pressed column is also
      // the hovered one. Otherwise it stops itself and clears the hover, click and press marks.
      if (InHeader(p) && !(columns.FDownIndex >= 0 && columns.FDownIndex != columns.FHoverIndex)) return false;
      KillTimer(hwnd, HeaderTimer);
      columns.FHoverIndex = columns.FClickIndex = columns.FDownIndex = -1;
      InvalidateColumn(ColumnNone);
      Message.Result = 0;
      return true;
    }

    case WM_NCLBUTTONDOWN: {
      if (Application) Application->CancelHint();
      // A press on the non-client area ends a pending edit or scroll of the tree, so both timers
      // and the matching states go before the header looks at the point.
      KillTimer(hwnd, ScrollTimer);
      KillTimer(hwnd, EditTimer);
      tree->DoStateChange({},
                          {TGroveTreeState::Scrolling, TGroveTreeState::ScrollPending, TGroveTreeState::EditPending});
      POINT p = clientOf(Message.LParam);
      FLeftDownPoint = p;
      // Kept in screen coordinates for the distance test that starts a drag, while FLeftDownPoint
      // holds the same press as a client point for finding the column.
      FDragStartPoint = POINT{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)};
      if (!InHeader(p)) return false;
      tree->DoHeaderMouseDown(mbLeft, CurrentShiftState(), p.x, p.y + FHeight);
      // The divider is tested first, so a press on it starts a resize and does not mark a column
      // as pressed.
      if (FOptions.Contains(hoColumnResize) && HitColumnDivider(p)) {
        columns.FHoverIndex = -1;
        enterCaptured(THeaderState::TrackPending);
      } else {
        columns.UpdatePressedColumn(p);
        // Only a column that UpdatePressedColumn accepted can be dragged, so it must also be
        // clickable and enabled. A press that cannot lead to a drag takes no capture and returns
        // false.
        if (FOptions.Contains(hoDrag) && columns.FDownIndex >= 0 &&
            columns[columns.FDownIndex]->FOptions.Contains(coDraggable))
          enterCaptured(THeaderState::DragPending);
        else return false;
      }
      Message.Result = 0;
      return true;
    }

    case WM_MOUSEMOVE: {
      POINT p{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)};
      if (FStates.Contains(THeaderState::TrackPending)) {
        // The first move only switches to tracking; the width changes from the second move on.
        KillTimer(hwnd, HeaderTimer);
        LeaveState(THeaderState::TrackPending);
        EnterState(THeaderState::Tracking);
      } else if (tracking) {
        // FTrackStart is the x value at which the width would be 0: with 100 there and the mouse
        // at 180, the column is asked to be 80 wide.
        if (columns.FTrackIndex >= 0) columns[columns.FTrackIndex]->SetWidth(p.x - FTrackStart);
      } else if (FStates.Contains(THeaderState::DragPending)) {
        POINT screen = p;
        ::ClientToScreen(hwnd, &screen);
        // The event is asked before the distance is tested, so a handler can be called on many
        // moves during one pending drag. The distance must exceed the system limit: with a limit
        // of 4, moving 4 pixels is not enough but 5 is.
        if (FOptions.Contains(hoDrag) && tree->DoHeaderDragging(columns.FDownIndex) &&
            (std::abs(screen.x - FDragStartPoint.x) > GetSystemMetrics(SM_CXDRAG) ||
             std::abs(screen.y - FDragStartPoint.y) > GetSystemMetrics(SM_CYDRAG))) {
          KillTimer(hwnd, HeaderTimer);
          TColumnIndex old = columns.FDownIndex;
          // Cleared before the picture is taken, so it shows neither pressed nor hot, and the
          // release after the drag does not count as a click.
          columns.FDownIndex = columns.FHoverIndex = -1;
          if (old >= 0) InvalidateColumn(old);
          StartColumnDrag(p, FLeftDownPoint);
          LeaveState(THeaderState::DragPending);
          EnterState(THeaderState::Dragging);
        }
      } else if (dragging) {
        POINT screen = p;
        ::ClientToScreen(hwnd, &screen);
        DragColumnTo(screen);
      } else {
        return false;
      }
      Message.Result = 0;
      return true;
    }

    case WM_NCLBUTTONUP:
    case WM_LBUTTONUP: {
      // A release under capture arrives as a client message with a client point, one without
      // capture over the header as a non-client message with a screen point. Both forms are needed
      // below.
      const bool nonClient = Message.Msg == WM_NCLBUTTONUP;
      POINT screen{}, p{};
      if (nonClient) {
        screen = POINT{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)};
        p = clientOf(Message.LParam);
      } else {
        p = POINT{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)};
        screen = p;
        ::ClientToScreen(hwnd, &screen);
      }
      bool handled = false;
      if (anyState) {
        if (Application) Application->CancelHint();
        ReleaseCapture();
        if (dragging) {
          // Read before the cleanup below, where SetDropTarget(-1, false) erases the target.
          TColumnIndex dragged = columns.FDragIndex, target = columns.FDropTarget;
          FColumnDragImage->EndImage();
          RECT window;
          GetWindowRect(hwnd, &window);
          if (dragged >= 0) {
            if (PtInRect(&window, screen)) {
              if (target >= 0 && target != dragged) {
                TGroveTreeColumn* d = columns[dragged];
                const TColumnPosition from = d->FPosition, to = columns[target]->FPosition;
                TColumnPosition position;
                // Taking the column out first shifts those after it down by one. In A B C D,
                // dropping A before D goes from 0 to 2 and gives B C A D; dropping D after A goes
                // from 3 to 1 and gives A D B C.
                if (columns.FDropBefore) position = from < to ? (to > 0 ? to - 1 : 0) : to;
                else position = from < to ? to : to + 1;
                d->SetPosition(position);
                // Raised after the move, so the column already has its new position and the old
                // one is passed along.
                tree->DoHeaderDragged(dragged, from);
              }
            } else {
              tree->DoHeaderDraggedOut(dragged, screen);
            }
          }
          columns.SetDropTarget(-1, false);
          InvalidateColumn(ColumnNone);
        }
        Message.Result = 0;
        handled = true;
      }
      if (nonClient) {
        columns.ProcessHeaderClick(p, mbLeft, false, false);
        tree->DoHeaderMouseUp(mbLeft, CurrentShiftState(), p.x, p.y + FHeight);
      } else {
        // A finished drag has FDownIndex at -1 and so raises no click here. A pending drag that
        // never moved far enough still has its pressed column and does.
        if (columns.FDownIndex >= 0) columns.ProcessHeaderClick(p, mbLeft, false, false);
        if (anyState)
          tree->DoHeaderMouseUp(mbLeft, KeysToShiftState(static_cast<WORD>(Message.WParam)), p.x, p.y + FHeight);
      }
      // The cells are repainted while the indexes still name them; resetting first would lose
      // which ones to redraw.
      if (columns.FTrackIndex >= 0) InvalidateColumn(columns.FTrackIndex);
      if (columns.FDownIndex >= 0) InvalidateColumn(columns.FDownIndex);
      columns.FTrackIndex = columns.FDownIndex = -1;
      for (THeaderState s :
           {THeaderState::Dragging, THeaderState::DragPending, THeaderState::Tracking, THeaderState::TrackPending})
        LeaveState(s);
      return handled;
    }

    case WM_NCLBUTTONDBLCLK:
    case WM_NCRBUTTONDBLCLK:
    case WM_NCMBUTTONDBLCLK: {
      POINT p = clientOf(Message.LParam);
      if (!InHeader(p)) return false;
      TMouseButton button = Message.Msg == WM_NCLBUTTONDBLCLK ? mbLeft
          : Message.Msg == WM_NCRBUTTONDBLCLK                 ? mbRight
                                                              : mbMiddle;
      // Fits the column to its content. The hit test comes first because the index read in this
      // branch is the one it leaves in FTrackIndex.
      if (FOptions.Contains(hoDblClickResize) && HitColumnDivider(p)) {
        TColumnIndex sizing = columns.FTrackIndex;
        assert(columns.ColumnIndexValid(sizing));  // a divider hit names its column
        columns.AnimateColumnWidth(sizing, std::max(columns[sizing]->FMinWidth, tree->GetMaxColumnWidth(sizing)));
      } else {
        // Force is needed because a double-click message replaces the second press, so no column
        // is marked as pressed.
        columns.ProcessHeaderClick(p, button, true, true);
      }
      if (columns.FClickIndex >= 0) {
        TShiftState shift = CurrentShiftState();
        shift.Include(ssDouble);
        tree->DoHeaderDblClick(columns.FClickIndex, button, shift, p.x, p.y + FHeight);
      }
      Message.Result = 0;
      return true;
    }

    case WM_NCRBUTTONDOWN:
    case WM_NCMBUTTONDOWN: {
      POINT p = clientOf(Message.LParam);
      if (InHeader(p))
        tree->DoHeaderMouseDown(Message.Msg == WM_NCRBUTTONDOWN ? mbRight : mbMiddle, CurrentShiftState(), p.x,
                                p.y + FHeight);
      return false;
    }

    case WM_NCRBUTTONUP: {
      if (tree->ComponentState().Contains(csDesigning)) return false;
      POINT p = clientOf(Message.LParam);
      if (!InHeader(p)) return false;
      if (Application) Application->CancelHint();
      columns.ProcessHeaderClick(p, mbRight, true, false);
      tree->DoHeaderMouseUp(mbRight, CurrentShiftState(), p.x, p.y + FHeight);
      columns.FDownIndex = columns.FTrackIndex = -1;
      if (!FPopupMenu) return false;
      KillTimer(hwnd, ScrollTimer);
      KillTimer(hwnd, HeaderTimer);
      columns.FHoverIndex = -1;
      tree->DoStateChange({}, {TGroveTreeState::Scrolling, TGroveTreeState::ScrollPending});
      FPopupMenu->SetPopupComponent(tree);
      // Non-client messages carry screen coordinates, which the menu takes without conversion.
      FPopupMenu->Popup(GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam));
      Message.Result = 0;
      return true;
    }

    case WM_NCMBUTTONUP: {
      POINT p = clientOf(Message.LParam);
      if (!InHeader(p)) return false;
      columns.ProcessHeaderClick(p, mbMiddle, true, false);
      tree->DoHeaderMouseUp(mbMiddle, CurrentShiftState(), p.x, p.y + FHeight);
      columns.FDownIndex = -1;
      return false;
    }

    case CM_PARENTFONTCHANGED:
    case CM_FONTCHANGED:
      // The tree's own font changed (its children hear it as their parent's).
      if (FParentFont) FFont->Assign(tree->Font());
      return false;

    case CM_BIDIMODECHANGED:
    case CM_PARENTBIDIMODECHANGED:
      for (int i = 0; i < columns.Count(); ++i) columns[i]->RefreshParentBiDiMode();
      return false;

    default: return false;
  }
}

// ---------------------------------------------------------------------------------
// The tree's header events

int TBaseGroveTree::GetMaxColumnWidth(TColumnIndex Column) {
  // Over every shown node: in the structure column the indentation of its level and the
  // check image, in every column twice the margin, the images and the content.
  const bool structureColumn = Column < 0 || Column == FHeader->MainColumn();
  // One extra indent applies to all levels when root lines are shown. With an indent of 18, a
  // level 2 node is then shifted by 36 + 18 = 54 pixels.
  const int rootIndent = FOptions->PaintOptions().Contains(toShowRoot) ? FIndent : 0;
  int widest = 0;
  for (PGroveNode n = GetFirstVisible(); n; n = GetNextVisible(n)) {
    int width = 2 * FMargin + NodeImagesWidth(n, Column, structureColumn) + DoGetNodeWidth(n, Column);
    if (structureColumn) width += static_cast<int>(GetNodeLevel(n)) * FIndent + rootIndent;
    widest = std::max(widest, width);
  }
  // Leaves a pixel for the vertical grid line. A tree without visible nodes therefore gives 1 with
  // grid lines and 0 without.
  if (FOptions->PaintOptions().Contains(toShowVertGridLines)) ++widest;
  return widest;
}

void TBaseGroveTree::DoHeaderClick(TColumnIndex Column, TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (OnHeaderClick) OnHeaderClick(FHeader.get(), Column, Button, Shift, X, Y);
}

void TBaseGroveTree::DoHeaderDblClick(TColumnIndex Column, TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (OnHeaderDblClick) OnHeaderDblClick(FHeader.get(), Column, Button, Shift, X, Y);
}

void TBaseGroveTree::DoHeaderMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (OnHeaderMouseDown) OnHeaderMouseDown(FHeader.get(), Button, Shift, X, Y);
}

void TBaseGroveTree::DoHeaderMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (OnHeaderMouseUp) OnHeaderMouseUp(FHeader.get(), Button, Shift, X, Y);
}

void TBaseGroveTree::DoHeaderMouseMove(TShiftState Shift, int X, int Y) {
  if (OnHeaderMouseMove) OnHeaderMouseMove(FHeader.get(), Shift, X, Y);
}

bool TBaseGroveTree::DoHeaderDragging(TColumnIndex Column) {
  // With no handler set, dragging is allowed; a handler refuses it by setting the flag to false.
  bool allowed = true;
  if (OnHeaderDragging) OnHeaderDragging(FHeader.get(), Column, allowed);
  return allowed;
}

void TBaseGroveTree::DoHeaderDragged(TColumnIndex Column, TColumnPosition OldPosition) {
  if (OnHeaderDragged) OnHeaderDragged(FHeader.get(), Column, OldPosition);
}

void TBaseGroveTree::DoHeaderDraggedOut(TColumnIndex Column, POINT DropPosition) {
  if (OnHeaderDraggedOut) OnHeaderDraggedOut(FHeader.get(), Column, DropPosition);
}

void TBaseGroveTree::DoGetHeaderCursor(HCURSOR& Cursor) {
  if (OnGetHeaderCursor) OnGetHeaderCursor(FHeader.get(), Cursor);
}

void TBaseGroveTree::DoHeaderDraw(TCanvas* Canvas, TGroveTreeColumn* Column, const RECT& R, bool Hover, bool Pressed,
                                  TGVDropMarkMode DropMark) {
  if (OnHeaderDraw) OnHeaderDraw(FHeader.get(), Canvas, Column, R, Hover, Pressed, DropMark);
}

void TBaseGroveTree::DoHeaderDrawQueryElements(THeaderPaintInfo& PaintInfo, THeaderPaintElements& Elements) {
  if (OnHeaderDrawQueryElements) OnHeaderDrawQueryElements(FHeader.get(), PaintInfo, Elements);
}

void TBaseGroveTree::DoAdvancedHeaderDraw(THeaderPaintInfo& PaintInfo, THeaderPaintElements Elements) {
  if (OnAdvancedHeaderDraw) OnAdvancedHeaderDraw(FHeader.get(), PaintInfo, Elements);
}
