// Docks and dockable windows: rows on a dock, docking, floating and dragging, and the stored
// positions.
#include "toolbars/TbrDock.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "toolbars/TbrCommon.h"
#include "toolbars/TbrConsts.h"
#include "platform/core/ScopeGuard.h"

namespace tbr_dock_detail {
// Keeps dockable windows in rows on a dock and sizes the dock to fit them. FDockList holds the
// windows that belong to the dock, hidden and floating ones included; FVisibleList holds those
// that sit on it and show. Changes to membership, bounds or options end in ArrangeRows, which
// waits while FArrangeLock is held or the dock is loading. ArrangeRowsOnce then works on scratch
// records: it settles row numbers, shares out each row's length, stores the effective places and
// finally sets the bounds. Stored places (FDockRow, FDockPos) follow the effective ones only on a
// commit. Dispatch handles background, frame and key messages.
bool TbrDestroying(const TComponent* C) { return C->ComponentState().Contains(csDestroying); }
}  // namespace tbr_dock_detail
using tbr_dock_detail::TbrDestroying;

// Floating wins over the dock, so a floating window that still names a dock is dkFloating; a null
// dock is looked at only after that.
TTbrDockKind DockKindOf(TTbrDock* Dock, bool Floating) {
  if (Floating) return dkFloating;
  if (!Dock) return dkNotDocked;
  return Dock->IsVertical() ? dkLeftRight : dkTopBottom;
}

// --- dock -------------------------------------------------------------------------------

TTbrDock::TTbrDock(TComponent* AOwner) : TCustomControl(AOwner) {
  TControlStyle cs = ControlStyle();
  cs.Include(csAcceptsControls);
  cs.Include(csMenuEvents);
  cs.Exclude(csOpaque);
  cs.Exclude(csClickEvents);
  cs.Exclude(csCaptureMouse);
  SetControlStyle(cs);
  SetColor(clBtnFace);
  SetAlign(alTop);
  // The height starts at 0 because an empty dock takes no room; ArrangeRowsOnce sets the real
  // thickness.
  SetBounds(0, 0, 150, 0);
}

TTbrDock::~TTbrDock() {
  if (FBackground) FBackground->UnregisterChanges([this](TObject* S) { BackgroundChanged(S); });
  // Windows listed here or sitting on the dock forget it before it is half gone.
  std::vector<TTbrCustomDockableWindow*> known = FDockList;
  // A window both listed and sitting here enters known twice, which does no harm: the loop below
  // only clears pointers that still name this dock.
  for (int i = 0; i < ControlCount(); ++i)
    if (auto* w = dynamic_cast<TTbrCustomDockableWindow*>(Controls(i))) known.push_back(w);
  FDockList.clear();
  FVisibleList.clear();
  for (TTbrCustomDockableWindow* w : known) {
    if (w->FLastDock == this) w->FLastDock = nullptr;
    if (w->FDefaultDock == this) w->FDefaultDock = nullptr;
    if (w->FCurrentDock == this) {
      w->FCurrentDock = nullptr;
      w->FDocked = false;
    }
  }
}

void TTbrDock::CreateParams(TCreateParams& Params) {
  TCustomControl::CreateParams(Params);
  // Without these class styles a resize does not invalidate the whole client area, so a dock that
  // changes size often repaints only what is newly exposed.
  Params.WindowClass.style &= ~(CS_HREDRAW | CS_VREDRAW);
}

void TTbrDock::SetParent(TWinControl* AParent) {
  // The whole parent chain is searched, so a dock nested deeper inside a tool window is refused
  // too. The throw comes before the inherited call and leaves the old parent in place; a null
  // parent passes.
  for (TWinControl* p = AParent; p; p = p->Parent())
    if (dynamic_cast<TTbrDock*>(p) || dynamic_cast<TTbrCustomDockableWindow*>(p))
      throw EInvalidOperation(STBDockParentNotAllowed);
  TCustomControl::SetParent(AParent);
}

void TTbrDock::SetPosition(TTbrDockPosition Value) {
  if (FPosition == Value) return;
  // Placed windows were laid out for the current direction, so the position may change only while
  // the dock holds no controls. Setting the present value again returns earlier and never throws.
  if (ControlCount() > 0) throw EInvalidOperation(STBDockCannotChangePosition);
  FPosition = Value;
  // Indexed by the position's value, so the order here must match the order of TTbrDockPosition.
  static const TAlign kAlign[] = {alTop, alBottom, alLeft, alRight};
  SetAlign(kAlign[Value]);
}

void TTbrDock::SetAllowDrag(bool Value) {
  if (FAllowDrag == Value) return;
  FAllowDrag = Value;
  for (int i = 0; i < ControlCount(); ++i)
    if (auto* w = dynamic_cast<TTbrCustomDockableWindow*>(Controls(i))) w->RecomputeFrame();
  ArrangeRows();
}

void TTbrDock::BackgroundChanged(TObject*) {
  Invalidate();
  for (int i = 0; i < ControlCount(); ++i) Controls(i)->Invalidate();
}

void TTbrDock::SetBackground(TTbrBasicBackground* Value) {
  if (FBackground == Value) return;
  if (FBackground) {
    FBackground->UnregisterChanges([this](TObject* S) { BackgroundChanged(S); });
    FBackground->RemoveFreeNotification(this);
  }
  FBackground = Value;
  if (Value) {
    // The free notification brings opRemove to Notification, which clears FBackground before the
    // pointer can dangle.
    Value->FreeNotification(this);
    Value->RegisterChanges([this](TObject* S) { BackgroundChanged(S); });
  }
  BackgroundChanged(this);
}

void TTbrDock::SetBackgroundOnToolbars(bool Value) {
  if (FBackgroundOnToolbars == Value) return;
  FBackgroundOnToolbars = Value;
  BackgroundChanged(this);
}

void TTbrDock::SetBoundLines(TTbrDockBoundLines Value) {
  if (FBoundLines == Value) return;
  FBoundLines = Value;
  // One pixel per line, kept as totals: left and right lines together give a width of 2.
  // ArrangeRowsOnce subtracts these from the dock's size, so they must agree with what
  // WM_NCCALCSIZE takes off.
  FNonClientWidth = (Value.Contains(blLeft) ? 1 : 0) + (Value.Contains(blRight) ? 1 : 0);
  FNonClientHeight = (Value.Contains(blTop) ? 1 : 0) + (Value.Contains(blBottom) ? 1 : 0);
  // SWP_FRAMECHANGED makes the system send WM_NCCALCSIZE again; without it the client area would
  // keep the old border. Before the handle exists there is nothing to recalculate.
  if (HandleAllocated())
    SetWindowPos(Handle(), nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  ArrangeRows();
}

void TTbrDock::SetFixAlign(bool Value) {
  if (FFixAlign == Value) return;
  FFixAlign = Value;
  ArrangeRows();
}

void TTbrDock::Loaded() {
  TCustomControl::Loaded();
  // Requests made during loading were only noted, because ArrangeRows refuses to run under
  // csLoading; this call does the work once the inherited Loaded has cleared that state.
  ArrangeRows();
}

void TTbrDock::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomControl::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent == FBackground) {
    // Half gone already: nothing is asked of it.
    FBackground = nullptr;
    BackgroundChanged(this);
  }
  // Compares addresses only, since the component is already being destroyed. It erases directly
  // instead of going through ChangeVisibleList, so neither an arrangement nor OnInsertRemoveBar is
  // set off.
  auto drop = [AComponent](std::vector<TTbrCustomDockableWindow*>& L) {
    L.erase(std::remove(L.begin(), L.end(), AComponent), L.end());
  };
  drop(FDockList);
  drop(FVisibleList);
  if (DraggingWindow == AComponent) DraggingWindow = nullptr;
}

void TTbrDock::AlignControls(TControl* AControl, RECT& Rect) {
  (void)AControl;
  (void)Rect;
  // Replaces the inherited alignment altogether: the row layout alone decides where the windows
  // go, and their own Align has no part in it.
  ArrangeRows();
}

void TTbrDock::EndArrangeUpdate() {
  // A surplus call is ignored, so the lock cannot go negative. With two nested locks the first
  // call only lowers the count to 1; the second reaches 0 and arranges, if a request came in
  // meanwhile.
  if (FArrangeLock <= 0) return;
  if (--FArrangeLock == 0 && FArrangeNeeded) ArrangeRows();
}

int TTbrDock::GetHighestRow(bool Effective) const {
  // The result for an empty list is -1, so the highest row plus one is a valid new row number even
  // then.
  int h = -1;
  for (const TTbrCustomDockableWindow* w : FDockList) h = std::max(h, Effective ? w->EffectiveDockRow : w->FDockRow);
  return h;
}

int TTbrDock::GetRowThickness(int Row, bool& FullSizeRow) const {
  FullSizeRow = false;
  if (Row < 0) return 0;
  int t = 0;
  for (const TTbrCustomDockableWindow* w : FVisibleList)
    if (w->Parent() == this && w->Visible() && w->EffectiveDockRow == Row) {
      // Measures the outer size across the row, frame included, unlike GetRowThicknessExcept,
      // which uses the RowThickness stored by the last arrangement.
      t = std::max(t, IsVertical() ? w->Width() : w->Height());
      if (w->FFullSize) FullSizeRow = true;
    }
  return t;
}

// Tells how thick a row would be without the given window, from the contents' thickness that
// ArrangeRowsOnce recorded. The result is 0 when no other visible window is in the row.
int TTbrDock::GetRowThicknessExcept(int Row, TTbrCustomDockableWindow* Except) const {
  int t = 0;
  for (const TTbrCustomDockableWindow* w : FVisibleList)
    if (w != Except && w->Parent() == this && w->Visible() && w->EffectiveDockRow == Row)
      t = std::max(t, w->RowThickness);
  return t;
}

void TTbrDock::ChangeDockList(bool Insert, TTbrCustomDockableWindow* Window) {
  auto it = std::find(FDockList.begin(), FDockList.end(), Window);
  if (Insert && it == FDockList.end()) {
    FDockList.push_back(Window);
    Window->FreeNotification(this);
  } else if (!Insert && it != FDockList.end()) {
    FDockList.erase(it);
  }
  // ForceRemove is not needed on removal: ChangeVisibleList tests membership of FDockList, which
  // was updated just above, and so drops the window by itself.
  ChangeVisibleList(Window, false);
}

void TTbrDock::ChangeVisibleList(TTbrCustomDockableWindow* Window, bool ForceRemove) {
  // Visibility is worked out afresh from the window's state, so callers can call this after any
  // change to its parent, visibility or membership. When nothing changed, no arrangement runs and
  // no event fires.
  const bool want = !ForceRemove && Window->Parent() == this && Window->Visible() &&
      std::find(FDockList.begin(), FDockList.end(), Window) != FDockList.end();
  auto it = std::find(FVisibleList.begin(), FVisibleList.end(), Window);
  const bool has = it != FVisibleList.end();
  if (want == has) return;
  if (want) FVisibleList.push_back(Window);
  else FVisibleList.erase(it);
  ArrangeRows();
  if (OnInsertRemoveBar) OnInsertRemoveBar(this, want, Window);
}

void TTbrDock::CommitEffectivePositions() {
  // Makes the places the last arrangement chose the stored ones; hidden and floating windows keep
  // theirs.
  for (TTbrCustomDockableWindow* w : FVisibleList) {
    w->FDockRow = w->EffectiveDockRow;
    w->FDockPos = w->EffectiveDockPos;
  }
}

void TTbrDock::ChangeDockSize(int Thickness) {
  if (Align() == alClient) return;
  int l = Left(), t = Top(), w = Width(), h = Height();
  if (IsVertical()) {
    // The outer edge must stay put, so a right dock moves its left side. With Left 770, Width 30
    // and Thickness 50 the new Left is 770 + 30 - 50 = 750. The bottom dock does the same with
    // Top.
    if (Align() == alRight) l += w - Thickness;
    w = Thickness;
  } else {
    if (Align() == alBottom) t += h - Thickness;
    h = Thickness;
  }
  SetBounds(l, t, w, h);
}

namespace tbr_dock_detail {
// Scratch data for one window during an arrangement. Row is -1 for a window that is not visible on
// the dock, while ActualRow still carries its row number along as rows move. Records are filled by
// position in ArrangeRowsOnce, so the field order matters.
struct TbrRowRec {
  TTbrCustomDockableWindow* W;
  int Row, ActualRow, PrecSpace = 0, FullLength = 0, MinimumLength = 0, Length = 0, Overlap = 0, Pos;
  TTbrShrinkMode Mode;
  bool NeedArrange = false;
};
}  // namespace tbr_dock_detail

void TTbrDock::ArrangeRows() {
  if (FArrangeLock > 0 || ComponentState().Contains(csLoading)) {
    FArrangeNeeded = true;
    return;
  }
  // A window whose contents change while the rows are placed (a bar that sizes its own
  // control to the width it was given) asks again: the rows are placed once more with its
  // new size, a bounded number of times. Dropping that request left the row as thick as the
  // contents before the change, and the next row over it.
  const bool commit = CommitPositions;
  for (int pass = 0; pass < 3; ++pass) {
    FArrangeNeeded = false;
    CommitPositions = commit;
    ArrangeRowsOnce();
    if (!FArrangeNeeded) break;
  }
  FArrangeNeeded = false;
}

void TTbrDock::ArrangeRowsOnce() {
  using tbr_dock_detail::TbrRowRec;
  // While this is held, ArrangeRows calls caused by SetBounds or layout only set FArrangeNeeded,
  // which prevents recursion. The scope guard releases it on the early return and on exceptions
  // too.
  ++FArrangeLock;
  const auto done = core::OnScopeExit([this] {
    --FArrangeLock;
    CommitPositions = false;
  });
  auto visibleOn = [this](const TTbrCustomDockableWindow* w) { return w->Parent() == this && w->Visible(); };
  // With no visible window the dock collapses, to 1 pixel under FFixAlign and otherwise to 0, and
  // the stored rows stay untouched.
  if (std::none_of(FDockList.begin(), FDockList.end(), visibleOn)) {
    ChangeDockSize(FFixAlign ? 1 : 0);
    return;
  }
  // Runs backwards so that an erase does not shift entries still to be visited.
  for (size_t i = FDockList.size(); i-- > 0;)
    if (TbrDestroying(FDockList[i])) {
      TTbrCustomDockableWindow* w = FDockList[i];
      FDockList.erase(FDockList.begin() + static_cast<std::ptrdiff_t>(i));
      FVisibleList.erase(std::remove(FVisibleList.begin(), FVisibleList.end(), w), FVisibleList.end());
    }
  if (LimitToOneRow)
    for (TTbrCustomDockableWindow* w : FDockList) w->FDockRow = 0;

  // 5. The work list in row and position order.
  std::vector<TTbrCustomDockableWindow*> work = FDockList;
  const auto byPlace = [](const TTbrCustomDockableWindow* a, const TTbrCustomDockableWindow* b) {
    return a->FDockRow != b->FDockRow ? a->FDockRow < b->FDockRow : a->FDockPos < b->FDockPos;
  };
  // The index before sorting is remembered because a RowOnlyDrag must not let the dragged window
  // change its place in the order: it is put back at that index after the sort.
  const auto dragBefore = std::find(work.begin(), work.end(), DraggingWindow);
  const int dragWas = dragBefore == work.end() ? -1 : static_cast<int>(dragBefore - work.begin());
  std::stable_sort(work.begin(), work.end(), byPlace);
  int dragIndex = -1;
  if (dragWas >= 0) {
    dragIndex = static_cast<int>(std::find(work.begin(), work.end(), DraggingWindow) - work.begin());
    if (RowOnlyDrag && dragIndex != dragWas) {
      work.erase(work.begin() + dragIndex);
      work.insert(work.begin() + dragWas, DraggingWindow);
      dragIndex = dragWas;
    }
  }
  std::stable_sort(FVisibleList.begin(), FVisibleList.end(), byPlace);

  int highest = -1;
  for (const TTbrCustomDockableWindow* w : FDockList) highest = std::max(highest, w->FDockRow);
  std::vector<TbrRowRec> rec;
  rec.reserve(work.size());
  // A hidden or floating window gets Row -1, so it takes no length and no thickness, but keeps its
  // ActualRow for when it returns.
  for (TTbrCustomDockableWindow* w : work)
    rec.push_back(TbrRowRec{w, visibleOn(w) ? w->FDockRow : -1, w->FDockRow, 0, 0, 0, 0, 0, w->FDockPos,
                            w->GetShrinkMode(), false});
  const int n = static_cast<int>(rec.size());

  // 8. Rows of their own: rows are visited by the numbers in use, never counted up to
  // them, so a huge stored row number costs nothing.
  for (int pass = 0; pass < 2; ++pass) {
    // With one row allowed a request for a new row is not honoured, but full-size windows still
    // get a row of their own in the second pass.
    if (pass == 0 && LimitToOneRow) continue;
    auto qualifies = [&](const TbrRowRec& r) { return pass == 0 ? r.W->InsertAsNewRow : r.W->FFullSize; };
    int R = 0;
    while (R <= highest) {
      int next = INT_MAX;
      for (const TbrRowRec& r : rec)
        if (qualifies(r) && r.Row >= R) next = std::min(next, r.Row);
      if (next == INT_MAX || next > highest) break;
      R = next;
      for (int s = 0; s < n; ++s) {
        if (!qualifies(rec[s]) || rec[s].Row != R) continue;
        bool shared = false;
        for (int o = 0; o < n; ++o)
          if (o != s && rec[o].Row == R) shared = true;
        if (!shared) continue;
        // The qualifying window keeps row R and the others from R on move down by one. If F is
        // full size in row 1 beside B, and C is in row 2, then B goes to 2 and C to 3.
        for (int o = 0; o < n; ++o)
          if (o != s && rec[o].Row >= R) {
            ++rec[o].Row;
            ++rec[o].ActualRow;
            highest = std::max(highest, rec[o].Row);
          }
      }
      ++R;
    }
  }

  // 9. Empty rows close up: each run of unused row numbers goes in one step, so the
  // numbers do not matter, only their order.
  {
    int R = 0;
    while (R <= highest) {
      bool used = false;
      int next = INT_MAX;
      for (const TbrRowRec& r : rec) {
        if (r.Row == R) used = true;
        if (r.Row > R) next = std::min(next, r.Row);
      }
      if (used) {
        ++R;
        continue;
      }
      // With rows 0 and 5 in use, R is 1 and next is 5, so the gap is 4 and row 5 becomes 1. When
      // nothing lies above R, the gap reaches past highest and the loop ends. The long long
      // arithmetic keeps large row numbers from overflowing.
      const long long gap =
          next == INT_MAX ? static_cast<long long>(highest) - R + 1 : static_cast<long long>(next) - R;
      for (TbrRowRec& r : rec) {
        // A hidden window's row may lie inside the gap, so it is held at R at least: with R 1 and
        // gap 4, a hidden window in row 3 lands in row 1, not -1.
        if (r.ActualRow > R) r.ActualRow = static_cast<int>(std::max<long long>(R, r.ActualRow - gap));
        if (r.Row > R) r.Row = static_cast<int>(r.Row - gap);
      }
      highest = static_cast<int>(highest - gap);
    }
  }

  // 10. Lengths and positions row by row.
  const bool vert = IsVertical();
  const int clientW = std::max(0, Width() - FNonClientWidth), clientH = std::max(0, Height() - FNonClientHeight);
  const int maxLength = vert ? clientH : clientW;
  for (int R = 0; R <= highest; ++R) {
    int rowLength = 0, count = 0, minTotal = 0;
    for (int i = 0; i < n; ++i) {
      TbrRowRec& s = rec[i];
      if (s.Row != R) continue;
      POINT base{0, 0};
      s.W->GetBaseSize(base);
      s.FullLength = vert ? base.y + s.W->GetDockedNCHeight() : base.x + s.W->GetDockedNCWidth();
      s.Length = s.FullLength;
      int minLen = 0;
      s.W->GetMinShrinkSize(minLen);
      s.MinimumLength = std::min(minLen, s.FullLength);
      // A chevron window counts with its minimum because it can shrink to that; the others count
      // in full.
      minTotal += s.Mode == tbsmChevron ? s.MinimumLength : s.FullLength;
      // The window that no longer fits starts the next row, and all records after it move down
      // too. With a length of 300 and three unshrinkable windows of 120, the totals run 120, 240,
      // 360, so the third moves. The first window stays even if too long, or this would never end.
      if (count > 0 && minTotal > maxLength) {
        for (int j = i; j < n; ++j) {
          if (rec[j].ActualRow >= R) ++rec[j].ActualRow;
          if (rec[j].Row >= R) ++rec[j].Row;
        }
        ++highest;
        break;
      }
      rowLength += s.FullLength;
      ++count;
    }
    std::vector<int> row;
    for (int i = 0; i < n; ++i)
      if (rec[i].Row == R) row.push_back(i);
    // Positive when the row is too long and must shrink, negative when there is room to spare.
    int sizeDiff = rowLength - maxLength;

    int shift = 0, curPos = 0, prevEnd = 0, minSoFar = 0, dragPos = 0;
    for (int i : row) {
      TbrRowRec& s = rec[i];
      int p = s.W->FDockPos + shift;
      if (i == dragIndex) dragPos = p;
      p = std::max(p, minSoFar);
      // The first window at position 50 gets PrecSpace 50, and with length 100 it ends at 150. A
      // next window at 120 starts before that end, so its Overlap is 30. Gaps are kept only in a
      // row that fits and has no full-size window at that place.
      if (curPos < p) {
        if (sizeDiff > 0 || s.W->FFullSize) shift += p - curPos;
        else s.PrecSpace = p - curPos;
        curPos = p;
      } else if (p < prevEnd) {
        s.Overlap = prevEnd - p;
      }
      curPos += s.Length;
      prevEnd = p + s.Length;
      minSoFar += s.MinimumLength;
    }
    // Makes windows 0 to k end by limit by using up the free space before them, nearest k first.
    // With gaps 50 and 40, lengths 100 and 100 and limit 250, the excess is 40: the second gap
    // vanishes and the first stays. Lengths are never touched here.
    auto shiftLeft = [&](int k, int limit) {
      int excess = -limit;
      for (int x = 0; x <= k; ++x) excess += rec[row[x]].PrecSpace + rec[row[x]].Length;
      for (int x = k; x >= 0 && excess > 0; --x) {
        const int take = std::min(rec[row[x]].PrecSpace, excess);
        rec[row[x]].PrecSpace -= take;
        excess -= take;
      }
    };
    if (!row.empty()) {
      const auto dragAt = std::find(row.begin(), row.end(), dragIndex);
      // In a row with room, the windows before the dragged one give up their gaps so that they end
      // where it begins; this lets it push them along.
      if (sizeDiff < 0 && dragAt != row.end() && dragAt != row.begin())
        shiftLeft(static_cast<int>(dragAt - row.begin()) - 1, dragPos);
      shiftLeft(static_cast<int>(row.size()) - 1, maxLength);
    }
    if (sizeDiff > 0) {
      int carry = 0;
      for (size_t x = 0; x < row.size(); ++x) {
        TbrRowRec& s = rec[row[x]];
        if (count > 1 && s.W == DraggingWindow) DraggedRowOverflow = true;
        // An overlap is paid for by the windows before it. With sizeDiff 40 and Overlap 30, a
        // chevron window of length 100 and minimum 80 gives 20, and the remaining 10 is asked of
        // the one before. The cap at sizeDiff stops windows shrinking more than the row needs.
        carry = std::min(sizeDiff, carry + s.Overlap);
        if (carry <= 0) continue;
        for (size_t y = x; y-- > 0;) {
          TbrRowRec& t = rec[row[y]];
          int take = t.Mode == tbsmChevron ? carry : 0;
          take = std::max(0, std::min(take, t.Length - t.MinimumLength));
          const bool whole = take == carry;
          t.Length -= take;
          sizeDiff -= take;
          carry -= take;
          // The search stops at the dragged window, so windows beyond it do not shrink for an
          // overlap on its other side.
          if (whole || row[y] == dragIndex) break;
        }
      }
    }
    // What is still too long comes off from the row's end backwards, each window down to its
    // minimum. A wrapping window gives way only when it is alone in its row.
    for (size_t x = row.size(); sizeDiff > 0 && x-- > 0;) {
      TbrRowRec& s = rec[row[x]];
      if (s.Mode == tbsmChevron || (s.Mode == tbsmWrap && count <= 1)) {
        const int give = std::min(s.Length - s.MinimumLength, sizeDiff);
        if (give > 0) {
          s.Length -= give;
          sizeDiff -= give;
        }
      }
    }
    // A bar behind its chevron needs only the room of the items it shows and the chevron;
    // the rest would be a gap beside the chevron while the next bar hides items. It goes to
    // the next bar of the row behind its chevron, which may show more; a second pass offers
    // what is left to the bars before; the last such bar keeps what nobody could use, so
    // the row stays filled.
    int slack = 0, last = -1;
    for (int pass = 0; pass < 2; ++pass)
      for (int i : row) {
        TbrRowRec& s = rec[i];
        if (s.Mode != tbsmChevron || s.Length >= s.FullLength) continue;
        last = i;
        // The offer includes the slack gathered so far: a bar of length 100 that uses 90 leaves
        // 10, and the next bar of length 80 is asked what it would use of 90. An answer below the
        // minimum is not taken.
        const int used = s.W->ShrunkLength(this, std::min(s.FullLength, s.Length + slack));
        if (used < s.MinimumLength) continue;
        slack += s.Length - used;
        s.Length = used;
      }
    if (last >= 0 && slack > 0) rec[last].Length += slack;
    int sum = 0;
    for (int i : row) {
      rec[i].Pos = sum + rec[i].PrecSpace;
      sum += rec[i].PrecSpace + rec[i].Length;
    }
  }

  // 11. What the arrangement decided.
  for (TbrRowRec& r : rec) {
    // The effective place is always recorded, the stored one only on a commit, so a window
    // squeezed by a small dock can return to its own place when the dock grows.
    r.W->EffectiveDockRow = r.ActualRow;
    r.W->EffectiveDockPos = r.Pos;
    if (CommitPositions) {
      r.W->FDockRow = r.ActualRow;
      r.W->FDockPos = r.Pos;
    }
  }
  if (CommitPositions) FDockList = work;

  // 12. Placing, row by row.
  int rowStart = 0;
  for (int R = 0; R <= highest; ++R) {
    int thickness = 0;
    std::vector<int> row;
    for (int i = 0; i < n; ++i)
      if (rec[i].Row == R) row.push_back(i);
    for (int i : row) {
      TbrRowRec& s = rec[i];
      TTbrCustomDockableWindow* w = s.W;
      const int before = w->CurrentSize;
      // Zero stands for the full length, so a shrunk window is told apart by any other value.
      w->CurrentSize = s.Length == s.FullLength ? 0 : s.Length;
      POINT size{0, 0};
      // Contents are laid out again only when the length changed. A wrapping window still shrunk
      // to the same length keeps its present size less its frame, since its base size would give
      // the unwrapped thickness.
      if (s.Mode != tbsmNone && w->CurrentSize != before) {
        size = w->LayoutContents(false, DockKindOf(this, false), false, this);
        s.NeedArrange = true;
      } else if (s.Mode == tbsmWrap && s.Length < s.FullLength) {
        size = POINT{w->Width() - w->GetDockedNCWidth(), w->Height() - w->GetDockedNCHeight()};
      } else {
        w->GetBaseSize(size);
      }
      w->RowThickness = vert ? size.x : size.y;
      thickness = std::max(thickness, w->RowThickness);
    }
    // Added once for the row, so a row of thickness 22 takes 26, while a row whose contents have
    // no thickness adds nothing.
    if (thickness > 0) thickness += 4;
    for (int i : row) {
      TbrRowRec& s = rec[i];
      TTbrCustomDockableWindow* w = s.W;
      ++w->FArrangeDisable;
      const auto undo = core::OnScopeExit([w] { --w->FArrangeDisable; });
      if (s.NeedArrange) w->FArrangeNeeded = true;
      // SetBounds and Arrange can run the window's own code, so the size chosen above is put back
      // afterwards.
      const int keep = w->CurrentSize;
      if (vert) w->SetBounds(rowStart, s.Pos, thickness, w->FFullSize ? clientH : s.Length);
      else w->SetBounds(s.Pos, rowStart, w->FFullSize ? clientW : s.Length, thickness);
      if (w->FArrangeNeeded) w->Arrange();
      w->CurrentSize = keep;
    }
    rowStart += thickness;
  }
  // The lock is still held, so a request caused by this resize is left to the next pass of
  // ArrangeRows.
  ChangeDockSize((vert ? FNonClientWidth : FNonClientHeight) + rowStart);
}

void TTbrDock::DrawBoundLines(HDC DC) {
  if (FBoundLines.Empty() || FVisibleList.empty()) return;
  RECT r;
  GetWindowRect(Handle(), &r);
  // Moves the window rectangle to 0,0, since the DC's origin is the window's corner and not the
  // client area's.
  OffsetRect(&r, -r.left, -r.top);
  RECT client{r.left + (FBoundLines.Contains(blLeft) ? 1 : 0), r.top + (FBoundLines.Contains(blTop) ? 1 : 0),
              r.right - (FBoundLines.Contains(blRight) ? 1 : 0), r.bottom - (FBoundLines.Contains(blBottom) ? 1 : 0)};
  HBRUSH fill = CreateSolidBrush(ColorToRGB(Color()));
  FillRect(DC, &client, fill);
  DeleteObject(fill);
  // System colour brushes belong to the system and are not deleted, unlike the fill brush. The
  // highlight lines come last, so they own the corners they share with the shadow lines.
  HBRUSH shadow = GetSysColorBrush(COLOR_BTNSHADOW), light = GetSysColorBrush(COLOR_BTNHIGHLIGHT);
  auto line = [DC](RECT l, HBRUSH b) { FillRect(DC, &l, b); };
  if (FBoundLines.Contains(blTop)) line(RECT{r.left, r.top, r.right, r.top + 1}, shadow);
  if (FBoundLines.Contains(blLeft)) line(RECT{r.left, r.top, r.left + 1, r.bottom}, shadow);
  if (FBoundLines.Contains(blBottom)) line(RECT{r.left, r.bottom - 1, r.right, r.bottom}, light);
  if (FBoundLines.Contains(blRight)) line(RECT{r.right - 1, r.top, r.right, r.bottom}, light);
}

void TTbrDock::RelayToFloatingWindows(TMessage& Message) {
  // Iterates over a copy because a window's handler may dock, close or move windows and so change
  // FDockList. The first nonzero result ends the relay.
  for (TTbrCustomDockableWindow* w : std::vector<TTbrCustomDockableWindow*>(FDockList))
    if (w->FFloating && w->Showing() && w->Enabled()) {
      Message.Result = w->Perform(Message.Msg, Message.WParam, Message.LParam);
      if (Message.Result != 0) return;
    }
}

void TTbrDock::Paint() {
  // The background was already drawn by WM_ERASEBKGND; filling here would cover it.
  if (FBackground && FBackground->UsingBackground()) return;
  Canvas()->Brush()->SetColor(Color());
  Canvas()->FillRect(ClientRect());
}

bool TTbrDock::UsingBackground() const { return FBackground && FBackground->UsingBackground(); }

HPALETTE TTbrDock::GetPalette() const { return UsingBackground() ? FBackground->GetPalette() : nullptr; }

void TTbrDock::DrawBackground(HDC DC, const RECT& DrawRect, POINT ClientOrigin) {
  // The pattern starts at the dock's parent's client origin, so docks and windows line up.
  POINT o{0, 0};
  // Maps the parent's client origin into dock coordinates: for a dock without border lines at 0,30
  // this gives 0,-30. FBackground must be set, so callers test UsingBackground first.
  if (Parent() && Parent()->HandleAllocated()) MapWindowPoints(Parent()->Handle(), Handle(), &o, 1);
  o.x += ClientOrigin.x;
  o.y += ClientOrigin.y;
  const RECT origin{o.x, o.y, o.x + (Parent() ? Parent()->ClientWidth() : Width()),
                    o.y + (Parent() ? Parent()->ClientHeight() : Height())};
  FBackground->Draw(DC, DrawRect, origin, nullptr);
}

void TTbrDock::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_ERASEBKGND:
      if (UsingBackground()) {
        DrawBackground(reinterpret_cast<HDC>(Message.WParam), ClientRect(), POINT{0, 0});
        // A nonzero result tells the system that erasing is done.
        Message.Result = 1;
        return;
      }
      break;
    case WM_MOVE:
      TCustomControl::Dispatch(Message);
      // The pattern is anchored to the parent, so after a move the pixels carried along no longer
      // line up and must be drawn again.
      if (UsingBackground()) BackgroundChanged(this);
      return;
    case CM_SYSCOLORCHANGE:
      TCustomControl::Dispatch(Message);
      if (FBackground) FBackground->SysColorChanged();
      return;
    case WM_NCCALCSIZE: {
      TCustomControl::Dispatch(Message);
      // In both forms of this message LParam starts with the proposed window rectangle, so one
      // cast serves both. It is deflated after the inherited handling.
      auto* r = reinterpret_cast<RECT*>(Message.LParam);
      if (FBoundLines.Contains(blTop)) ++r->top;
      if (FBoundLines.Contains(blBottom)) --r->bottom;
      if (FBoundLines.Contains(blLeft)) ++r->left;
      if (FBoundLines.Contains(blRight)) --r->right;
      return;
    }
    case WM_NCPAINT:
      PaintNonClientArea(Handle(), reinterpret_cast<HRGN>(Message.WParam),
                         [this](HWND, HDC DC, void*) { DrawBoundLines(DC); });
      Message.Result = 0;
      return;
    case WM_PRINT:
      HandlePrint(
          Handle(), Message, [this](HWND, HDC DC, void*) { DrawBoundLines(DC); }, nullptr);
      return;
    case WM_PRINTCLIENT: HandlePrintClient(this, Message); return;
    case WM_SYSCOMMAND:
    case CM_DIALOGKEY:
    case CM_DIALOGCHAR:
      // The result is cleared first because it decides what follows: only when no floating window
      // has taken the message does the dock handle it.
      Message.Result = 0;
      RelayToFloatingWindows(Message);
      if (Message.Result == 0) TCustomControl::Dispatch(Message);
      return;
    default: break;
  }
  TCustomControl::Dispatch(Message);
}

void TbrRegisterDockClass() {
  // The static initialiser runs once, so repeated calls register the class a single time.
  static const bool once = [] {
    RegisterClass("TTbrDock", [](TComponent* Owner) -> TComponent* { return new TTbrDock(Owner); });
    return true;
  }();
  (void)once;
}
