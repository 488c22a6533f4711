// The tree's published look and settings: their setters and effects, the image lists with
// their change links and removal, the bevel and border frame, assignment between trees,
// the legacy option stream, focus and scaling.
#include <algorithm>
#include <string>

#include "grove/GroveTrees.h"
#include "grove/ThemeSrv.h"
#include "platform/gui/Menus.h"

namespace grove_properties {

// While this holds, property setters store their value and leave out repainting and bitmap work.
bool Loading(const TBaseGroveTree* Tree) { return Tree->ComponentState().Contains(csLoading); }

// Repaints a tree that has a window and is not being read.
void RepaintTree(TBaseGroveTree* Tree) {
  if (Tree->HandleAllocated() && !Loading(Tree)) Tree->Invalidate();
}

// Recomputes the non-client frame after a change of its parts.
void FrameChanged(TBaseGroveTree* Tree) {
  // Without a window there is no frame to recompute; the stored values are read when the frame is
  // next calculated.
  if (!Tree->HandleAllocated()) return;
  // SWP_FRAMECHANGED makes Windows ask for the client area again through WM_NCCALCSIZE even though
  // neither size nor position changes. The redraw that follows then paints the new frame and
  // leaves child windows out.
  SetWindowPos(Tree->Handle(), nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  RedrawWindow(Tree->Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOCHILDREN);
}

// The width one bevel takes on the edges it covers.
int BevelSize(TBevelCut Inner, TBevelCut Outer, int Width) {
  // Each cut other than bvNone takes the full width. With Width 2, an inner and an outer cut give
  // 4 pixels, one cut alone gives 2. PaintBorder and AdjustClientForFrame both rely on this sum,
  // so the painted frame and the reserved space agree.
  return (Inner != bvNone ? Width : 0) + (Outer != bvNone ? Width : 0);
}

}  // namespace grove_properties

using grove_properties::RepaintTree;

// Like the setters below, this returns early on an equal value, so that assigning the same setting
// again causes no repaint.
void TBaseGroveTree::SetAlignment(TAlignment Value) {
  if (FAlignment == Value) return;
  FAlignment = Value;
  RepaintTree(this);
}

void TBaseGroveTree::SetLineMode(TGVLineMode Value) {
  if (FLineMode == Value) return;
  FLineMode = Value;
  RepaintTree(this);
}

void TBaseGroveTree::SetLineStyle(TGVLineStyle Value) {
  if (FLineStyle == Value) return;
  FLineStyle = Value;
  // During loading the value is stored and nothing else happens; the line bitmaps are left as they
  // are.
  if (grove_properties::Loading(this)) return;
  // The second argument asks for the line bitmaps, the first for the button bitmaps, as the button
  // setters below show. They have to be rebuilt before the repaint, which would otherwise draw the
  // old style.
  PrepareBitmaps(false, true);
  RepaintTree(this);
}

void TBaseGroveTree::SetButtonStyle(TGVButtonStyle Value) {
  if (FButtonStyle == Value) return;
  FButtonStyle = Value;
  if (grove_properties::Loading(this)) return;
  PrepareBitmaps(true, false);
  RepaintTree(this);
}

void TBaseGroveTree::SetButtonFillMode(TGVButtonFillMode Value) {
  if (FButtonFillMode == Value) return;
  FButtonFillMode = Value;
  if (grove_properties::Loading(this)) return;
  // The fill mode is part of the prepared button bitmaps, so a repaint alone would not show the
  // change.
  PrepareBitmaps(true, false);
  RepaintTree(this);
}

void TBaseGroveTree::SetNodeAlignment(TGVNodeAlignment Value) {
  if (FNodeAlignment == Value) return;
  FNodeAlignment = Value;
  RepaintTree(this);
}

void TBaseGroveTree::SetSelectionCurveRadius(int Value) {
  // Clamped before the comparison, so that a negative value on a tree whose radius is already 0
  // counts as no change.
  Value = std::max(Value, 0);
  if (FSelectionCurveRadius == Value) return;
  FSelectionCurveRadius = Value;
  RepaintTree(this);
}

void TBaseGroveTree::SetTextMargin(int Value) {
  if (FTextMargin == Value) return;
  FTextMargin = Value;
  RepaintTree(this);
}

// Switching the search off ends a search in progress; a change between the other modes leaves the
// typed text and the last match alone.
void TBaseGroveTree::SetIncrementalSearch(TGVIncrementalSearch Value) {
  if (FIncrementalSearch == Value) return;
  FIncrementalSearch = Value;
  if (Value == isNone) StopIncrementalSearch();
}

// Ends a running or pending search and forgets its text and last node, so the next one starts from
// nothing. It may be called without a window and when no search is running.
void TBaseGroveTree::StopIncrementalSearch() {
  if (HandleAllocated()) KillTimer(FHandle, 7);
  DoStateChange({}, {TGroveTreeState::IncrementalSearching, TGroveTreeState::IncrementalSearchPending});
  FSearchBuffer.clear();
  FLastSearchNode = nullptr;
}

// ---------------------------------------------------------------------------------
// Image lists

namespace grove_properties {

// Moves the change link and the free notification from the old list to the new one.
void SwapImageList(TBaseGroveTree* Tree, TCustomImageList*& Field, TCustomImageList* Value, TChangeLink* Link) {
  // The old list must be released before Field is overwritten, because Field is a reference to the
  // tree's own member and the old pointer is lost afterwards. Either list may be null, which is
  // how a list is attached for the first time or taken away.
  if (Field) {
    Field->UnRegisterChanges(Link);
    Field->RemoveFreeNotification(Tree);
  }
  Field = Value;
  if (Field) {
    // The change link reports changes in the list's images; the free notification makes the list's
    // destruction arrive in the tree's Notification, which clears the pointer.
    Field->RegisterChanges(Link);
    Field->FreeNotification(Tree);
  }
}

}  // namespace grove_properties

// The tree refers to the list and does not own it. Each of the three list properties has its own
// change link, so a change can be told apart by the list it came from.
void TBaseGroveTree::SetImages(TCustomImageList* Value) {
  if (FImages == Value) return;
  grove_properties::SwapImageList(this, FImages, Value, FImageChangeLink.get());
  RepaintTree(this);
}

void TBaseGroveTree::SetStateImages(TCustomImageList* Value) {
  if (FStateImages == Value) return;
  grove_properties::SwapImageList(this, FStateImages, Value, FStateChangeLink.get());
  RepaintTree(this);
}

void TBaseGroveTree::SetCustomCheckImages(TCustomImageList* Value) {
  if (FCustomCheckImages == Value) return;
  grove_properties::SwapImageList(this, FCustomCheckImages, Value, FCustomCheckChangeLink.get());
  // FCheckImages is the list actually drawn from. It has to follow the custom list while the kind
  // is ckCustom, or it would keep pointing at the list just replaced.
  if (FCheckImageKind == ckCustom) FCheckImages = Value;
  RepaintTree(this);
}

// Chooses the list that check boxes are drawn from. For ckCustom that is FCustomCheckImages, which
// may be null; NodeImagesWidth then reserves no room for a check box.
void TBaseGroveTree::SetCheckImageKind(TCheckImageKind Value) {
  if (FCheckImageKind == Value) return;
  FCheckImageKind = Value;
  FCheckImages = Value == ckCustom ? FCustomCheckImages : CheckImageList(Value);
  // Inside an update block or while loading, the new list is in place but no repaint is requested
  // here.
  if (HandleAllocated() && FUpdateCount == 0 && !grove_properties::Loading(this))
    InvalidateRect(FHandle, nullptr, FALSE);
}

// Drops the tree's references to a component that is about to be destroyed. The tests are separate
// rather than chained, because one image list may serve several properties at once and each of
// those pointers has to be cleared.
void TBaseGroveTree::Notification(TComponent* AComponent, ::TOperation Operation) {
  if (Operation == opRemove && AComponent) {
    bool repaint = false;
    if (AComponent == FImages) {
      // Cleared directly and not through SetImages, which would call back into the list that is
      // just going away.
      FImages = nullptr;
      repaint = true;
    }
    if (AComponent == FStateImages) {
      FStateImages = nullptr;
      repaint = true;
    }
    if (AComponent == FCustomCheckImages) {
      FCustomCheckImages = nullptr;
      // If the kind was ckCustom, FCheckImages still points at the vanishing list; choosing a
      // built-in kind replaces that pointer.
      SetCheckImageKind(ckLightCheck);
      repaint = true;
    }
    // The header may be missing, for example while the tree is being built or torn down, so it is
    // tested before its own references are looked at.
    if (FHeader && AComponent == FHeader->Images()) FHeader->SetImages(nullptr);
    if (FHeader && AComponent == static_cast<TComponent*>(FHeader->PopupMenu())) FHeader->SetPopupMenu(nullptr);
    // A tree that is being destroyed gets its pointers cleared but is not repainted.
    if (repaint && !FDestroying && HandleAllocated()) Invalidate();
  }
  TCustomControl::Notification(AComponent, Operation);
}

// ---------------------------------------------------------------------------------
// The bevel and border frame

void TBaseGroveTree::SetBevelEdges(TBevelEdges Value) {
  if (FBevelEdges == Value) return;
  FBevelEdges = Value;
  // The edges decide how much room the bevel takes, so the client area has to be recalculated and
  // not just repainted. The other bevel setters do the same for their part.
  grove_properties::FrameChanged(this);
}

void TBaseGroveTree::SetBevelInner(TBevelCut Value) {
  if (FBevelInner == Value) return;
  FBevelInner = Value;
  grove_properties::FrameChanged(this);
}

void TBaseGroveTree::SetBevelOuter(TBevelCut Value) {
  if (FBevelOuter == Value) return;
  FBevelOuter = Value;
  grove_properties::FrameChanged(this);
}

void TBaseGroveTree::SetBevelKind(TBevelKind Value) {
  if (FBevelKind == Value) return;
  FBevelKind = Value;
  grove_properties::FrameChanged(this);
}

void TBaseGroveTree::SetBevelWidth(int Value) {
  // A bevel is at least one pixel wide. To have none, set the kind or both cuts to none.
  Value = std::max(Value, 1);
  if (FBevelWidth == Value) return;
  FBevelWidth = Value;
  grove_properties::FrameChanged(this);
}

void TBaseGroveTree::SetBorderWidth(int Value) {
  // Zero means no band; a negative width would make AdjustClientForFrame enlarge the client area
  // instead of shrinking it.
  Value = std::max(Value, 0);
  if (FBorderWidth == Value) return;
  FBorderWidth = Value;
  grove_properties::FrameChanged(this);
}

// Paints the bevel and the coloured band inside it, working inward from the window's edge. The
// steps must take the same space as AdjustClientForFrame, or the frame would leave a gap or reach
// into the client area.
void TBaseGroveTree::PaintBorder(HDC DC) {
  if (FBevelKind == bkNone && FBorderWidth == 0) return;
  RECT r;
  GetWindowRect(FHandle, &r);
  // The window rectangle comes in screen coordinates; moved to 0,0 it matches a DC that covers the
  // whole window.
  OffsetRect(&r, -r.left, -r.top);
  // Inside the window's own frame: -1 for a plain border, the dialog frame, the client edge.
  const LONG style = GetWindowLongW(FHandle, GWL_STYLE), exStyle = GetWindowLongW(FHandle, GWL_EXSTYLE);
  if (style & WS_BORDER) InflateRect(&r, -1, -1);
  if (style & WS_DLGFRAME) InflateRect(&r, -GetSystemMetrics(SM_CXDLGFRAME), -GetSystemMetrics(SM_CYDLGFRAME));
  if (exStyle & WS_EX_CLIENTEDGE) InflateRect(&r, -GetSystemMetrics(SM_CXEDGE), -GetSystemMetrics(SM_CYEDGE));
  if (FBevelKind != bkNone) {
    // The two cuts map to independent bits that DrawEdge combines. A cut that is neither lowered
    // nor raised sets no bit, yet BevelSize still counts its width unless it is bvNone.
    UINT edge = 0;
    if (FBevelInner == bvLowered) edge |= BDR_SUNKENINNER;
    if (FBevelInner == bvRaised) edge |= BDR_RAISEDINNER;
    if (FBevelOuter == bvLowered) edge |= BDR_SUNKENOUTER;
    if (FBevelOuter == bvRaised) edge |= BDR_RAISEDOUTER;
    UINT flags = 0;
    if (FBevelEdges.Contains(beLeft)) flags |= BF_LEFT;
    if (FBevelEdges.Contains(beTop)) flags |= BF_TOP;
    if (FBevelEdges.Contains(beRight)) flags |= BF_RIGHT;
    if (FBevelEdges.Contains(beBottom)) flags |= BF_BOTTOM;
    if (FBevelKind == bkFlat) flags |= BF_FLAT;
    if (FBevelKind == bkSoft) flags |= BF_SOFT;
    // Without the 3D look the edge is drawn as a flat monochrome line.
    if (!FCtl3D) flags |= BF_MONO;
    // DrawEdge gets a copy, so that r changes only by the widths computed below.
    RECT edgeRect = r;
    DrawEdge(DC, &edgeRect, edge, flags);
    const int size = grove_properties::BevelSize(FBevelInner, FBevelOuter, FBevelWidth);
    // Only edges that carry a bevel move inward. With two cuts of width 2 and only the left edge
    // set, r.left grows by 4 and the other sides stay.
    if (flags & BF_LEFT) r.left += size;
    if (flags & BF_TOP) r.top += size;
    if (flags & BF_RIGHT) r.right -= size;
    if (flags & BF_BOTTOM) r.bottom -= size;
  }
  if (FBorderWidth > 0) {
    // The band between here and the client area (the header lies inside it).
    HRGN outer = CreateRectRgn(r.left, r.top, r.right, r.bottom);
    // With a border of 5, a rectangle from 0 to 100 leaves an inner one from 5 to 95; the
    // difference of the two regions is the band, and the client area is never filled.
    HRGN inner =
        CreateRectRgn(r.left + FBorderWidth, r.top + FBorderWidth, r.right - FBorderWidth, r.bottom - FBorderWidth);
    CombineRgn(outer, outer, inner, RGN_DIFF);
    HBRUSH b = CreateSolidBrush(ColorToRGB(FColors->BorderColor()));
    FillRgn(DC, outer, b);
    // The brush and both regions are created on every call and belong to this method, so they are
    // freed here.
    DeleteObject(b);
    DeleteObject(inner);
    DeleteObject(outer);
  }
}

// The client area inside the bevel and border band (WM_NCCALCSIZE).
void TBaseGroveTree::AdjustClientForFrame(RECT& R) const {
  if (FBevelKind != bkNone) {
    const int size = grove_properties::BevelSize(FBevelInner, FBevelOuter, FBevelWidth);
    if (FBevelEdges.Contains(beLeft)) R.left += size;
    if (FBevelEdges.Contains(beTop)) R.top += size;
    if (FBevelEdges.Contains(beRight)) R.right -= size;
    if (FBevelEdges.Contains(beBottom)) R.bottom -= size;
  }
  InflateRect(&R, -FBorderWidth, -FBorderWidth);
  // Keeps a very small window from getting a client area of negative size. With left 0, right 6
  // and a border of 5, the edges become 5 and 1, and right is lifted back to 5.
  R.right = std::max(R.right, R.left);
  R.bottom = std::max(R.bottom, R.top);
}

// ---------------------------------------------------------------------------------
// Assignment, legacy options, focus and scaling

void TBaseGroveTree::Assign(const TPersistent* Source) {
  auto* other = dynamic_cast<const TBaseGroveTree*>(Source);
  // A source that is not a tree, null included, goes to the base class, and so does every
  // assignment to a read-only tree; none of the settings below are then copied here.
  if (!other || FOptions->MiscOptions().Contains(toReadOnly)) {
    TCustomControl::Assign(Source);
    return;
  }
  SetAlign(other->Align());
  SetAnchors(other->Anchors());
  SetAutoScrollDelay(other->AutoScrollDelay());
  SetAutoScrollInterval(other->AutoScrollInterval());
  SetAutoSize(other->AutoSize());
  SetBackground(other->Background());
  SetBevelEdges(other->BevelEdges());
  SetBevelInner(other->BevelInner());
  SetBevelKind(other->BevelKind());
  SetBevelOuter(other->BevelOuter());
  SetBevelWidth(other->BevelWidth());
  SetBiDiMode(other->BiDiMode());
  SetBorderStyle(other->BorderStyle());
  SetBorderWidth(other->BorderWidth());
  SetChangeDelay(other->ChangeDelay());
  SetCheckImageKind(other->CheckImageKind());
  SetColor(other->Color());
  SetColors(other->Colors());
  Constraints()->Assign(other->Constraints());
  SetCtl3D(other->Ctl3D());
  SetDefaultNodeHeight(other->DefaultNodeHeight());
  SetDefaultPasteMode(other->DefaultPasteMode());
  SetDragImageKind(other->DragImageKind());
  SetEnabled(other->Enabled());
  SetFont(other->Font());
  FHeader->Assign(other->Header());
  SetHintAnimation(other->HintAnimation());
  SetHintMode(other->HintMode());
  SetHotCursor(other->HotCursor());
  // Both trees then share one list. SetImages registers this tree's own change link and free
  // notification with it.
  SetImages(other->Images());
  SetIndent(other->Indent());
  SetMargin(other->Margin());
  SetNodeAlignment(other->NodeAlignment());
  // The data size comes before the root count further down, which creates nodes.
  SetNodeDataSize(other->NodeDataSize());
  FOptions->Assign(other->TreeOptions());
  SetParentColor(other->ParentColor());
  SetParentFont(other->ParentFont());
  SetParentShowHint(other->ParentShowHint());
  SetPopupMenu(other->PopupMenu());
  // The count makes fresh, uninitialised nodes; contents are not copied.
  SetRootNodeCount(other->RootNodeCount());
  SetScrollBarOptions(other->ScrollBarOptions());
  SetShowHint(other->ShowHint());
  SetStateImages(other->StateImages());
  SetTabStop(other->TabStop());
  SetVisible(other->Visible());
  SetSelectionCurveRadius(other->SelectionCurveRadius());
  SetSelectionBlendFactor(other->SelectionBlendFactor());
}

// Reads the single option set of older streams and spreads its names over the five option groups
// of today.
void TBaseGroveTree::ReadOldOptions(TReader& Reader) {
  // Only a set is an option list; anything else is passed over.
  if (Reader.NextValue() != vaSet) {
    Reader.SkipValue();
    return;
  }
  // Consumes the set marker that NextValue only looked at; the names follow it.
  Reader.ReadValue();
  TGVPaintOptions paint;
  TGVAnimationOptions animation;
  TGVAutoOptions autoOptions;
  TGVSelectionOptions selection;
  TGVMiscOptions misc;
  // One table serves five different enum types, so the value is held as an int and Set tells which
  // type to cast it back to.
  struct TOldOption {
    const char* Name;
    int Set;  // 0 paint, 1 animation, 2 auto, 3 selection, 4 misc
    int Value;
  };
  // Set and Value have to belong together: a wrong group number would cast the value to another
  // enum and switch on an unrelated option. For example, voAutoSort has group 2 and ends up in
  // autoOptions.
  static constexpr TOldOption Table[] = {
      {"voAnimatedToggle", 1, toAnimatedToggle},
      {"voAutoDropExpand", 2, toAutoDropExpand},
      {"voAutoExpand", 2, toAutoExpand},
      {"voAutoScroll", 2, toAutoScroll},
      {"voAutoSort", 2, toAutoSort},
      {"voAutoSpanColumns", 2, toAutoSpanColumns},
      {"voAutoTristateTracking", 2, toAutoTristateTracking},
      {"voDisableDrawSelection", 3, toDisableDrawSelection},
      {"voExtendedFocus", 3, toExtendedFocus},
      {"voFullRowSelect", 3, toFullRowSelect},
      {"voLevelSelectConstraint", 3, toLevelSelectConstraint},
      {"voMiddleClickSelect", 3, toMiddleClickSelect},
      {"voMultiSelect", 3, toMultiSelect},
      {"voRightClickSelect", 3, toRightClickSelect},
      {"voSiblingSelectConstraint", 3, toSiblingSelectConstraint},
      {"voHideFocusRect", 0, toHideFocusRect},
      {"voHideSelection", 0, toHideSelection},
      {"voHotTrack", 0, toHotTrack},
      {"voPopupMode", 0, toPopupMode},
      {"voShowBackground", 0, toShowBackground},
      {"voShowButtons", 0, toShowButtons},
      {"voShowDropmark", 0, toShowDropmark},
      {"voShowHorzGridLines", 0, toShowHorzGridLines},
      {"voShowRoot", 0, toShowRoot},
      {"voShowTreeLines", 0, toShowTreeLines},
      {"voShowVertGridLines", 0, toShowVertGridLines},
      {"voAcceptOLEDrop", 4, toAcceptOLEDrop},
      {"voCheckSupport", 4, toCheckSupport},
      {"voEditable", 4, toEditable},
      {"voGridExtensions", 4, toGridExtensions},
      {"voInitOnSave", 4, toInitOnSave},
      {"voToggleOnDblClick", 4, toToggleOnDblClick},
  };
  // An empty string ends the set, and reading it also moves the reader past the end marker. A name
  // that is not in the table matches nothing and is skipped without an error.
  for (std::string name = Reader.ReadStr(); !name.empty(); name = Reader.ReadStr()) {
    for (const TOldOption& option : Table) {
      if (name != option.Name) continue;
      switch (option.Set) {
        case 0: paint.Include(static_cast<TGVPaintOption>(option.Value)); break;
        case 1: animation.Include(static_cast<TGVAnimationOption>(option.Value)); break;
        case 2: autoOptions.Include(static_cast<TGVAutoOption>(option.Value)); break;
        case 3: selection.Include(static_cast<TGVSelectionOption>(option.Value)); break;
        default: misc.Include(static_cast<TGVMiscOption>(option.Value)); break;
      }
    }
  }
  // The five groups started empty and replace the current ones completely, so an option not named
  // in the stream is off afterwards, whatever its default was.
  FOptions->SetPaintOptions(paint);
  FOptions->SetAnimationOptions(animation);
  FOptions->SetAutoOptions(autoOptions);
  FOptions->SetSelectionOptions(selection);
  FOptions->SetMiscOptions(misc);
}

// Adds the state of the surrounding form to the base class's answer. At design time the form is
// not asked, and a tree without a parent form may take the focus.
bool TBaseGroveTree::CanFocus() {
  if (!TCustomControl::CanFocus()) return false;
  if (ComponentState().Contains(csDesigning)) return true;
  TCustomForm* form = GetParentForm(this);
  return !form || (form->Enabled() && form->Visible());
}

// Scales by M / D. Equal values or a missing toAutoChangeScale leave everything as it is.
void TBaseGroveTree::ChangeScale(int M, int D) {
  if (M == D || !FOptions->AutoOptions().Contains(toAutoChangeScale)) return;
  // While loading, scaling goes ahead only once the state says that the default node height has
  // been set; otherwise the header is left unscaled as well.
  if (grove_properties::Loading(this) && !HasState(TGroveTreeState::DefaultNodeHeightSet)) return;
  // Stored directly: existing rows keep their heights.
  FDefaultNodeHeight = MulDiv(FDefaultNodeHeight, M, D);
  // MulDiv rounds to the nearest integer: a height of 18 scaled by 120 / 96 is 22.5 and becomes
  // 23.
  FHeader->SetHeight(MulDiv(FHeader->Height(), M, D));
  // A header that uses its parent's font is left out, so only a font of its own is scaled here.
  if (!FHeader->ParentFont()) {
    TFont* font = FHeader->Font();
    font->SetHeight(MulDiv(font->Height(), M, D));
  }
}

// ---------------------------------------------------------------------------------
// Events of selection, focus, check boxes, input and search

bool TBaseGroveTree::DoChecking(PGroveNode Node, TCheckState& NewCheckState) {
  // A read-only tree refuses every change without asking.
  if (FOptions->MiscOptions().Contains(toReadOnly)) return false;
  bool allowed = true;
  // NewCheckState is passed by reference, so the handler can replace the new state as well as
  // forbid the change. Without a handler the change is allowed.
  if (OnChecking) OnChecking(this, Node, NewCheckState, allowed);
  return allowed;
}

void TBaseGroveTree::DoChecked(PGroveNode Node) {
  if (OnChecked) OnChecked(this, Node);
}

// Asks before the focus moves to another node or column. The move is allowed unless the handler
// clears the flag.
bool TBaseGroveTree::DoFocusChanging(PGroveNode OldNode, PGroveNode NewNode, TColumnIndex OldColumn,
                                     TColumnIndex NewColumn) {
  bool allowed = true;
  if (OnFocusChanging) OnFocusChanging(this, OldNode, NewNode, OldColumn, NewColumn, allowed);
  return allowed;
}

void TBaseGroveTree::DoFocusChanged(PGroveNode Node, TColumnIndex Column) {
  if (OnFocusChanged) OnFocusChanged(this, Node, Column);
}

void TBaseGroveTree::DoHotChange(PGroveNode Old, PGroveNode New) {
  if (OnHotChange) OnHotChange(this, Old, New);
}

void TBaseGroveTree::DoGetCursor(TCursor& Cursor) {
  if (OnGetCursor) OnGetCursor(this, Cursor);
}

bool TBaseGroveTree::DoGetCellIsEmpty(PGroveNode Node, TColumnIndex Column) {
  // Without a handler each cell counts as empty; a handler has to say otherwise.
  bool empty = true;
  if (OnGetCellIsEmpty) OnGetCellIsEmpty(this, Node, Column, empty);
  return empty;
}

int TBaseGroveTree::DoGetHelpContext(PGroveNode Node, TColumnIndex Column) {
  int context = 0;
  if (OnGetHelpContext) OnGetHelpContext(this, Node, Column, context);
  return context;
}

// Finds the context menu for a node, or for the empty area when Node is null or the hidden root.
// Without a handler there is none.
TPopupMenu* TBaseGroveTree::DoGetPopupMenu(PGroveNode Node, TColumnIndex Column, POINT Position) {
  TPopupMenu* menu = nullptr;
  if (!OnGetPopupMenu) return nullptr;
  // Passed by reference: a handler that clears it stops the walk at its node, even if it gave no
  // menu. For a child inside a top-level node, the handler is asked for the child first, then for
  // the parent, and the hidden root is never passed.
  bool askParent = true;
  if (!Node || Node == FRoot) {
    OnGetPopupMenu(this, nullptr, ColumnNone, Position, askParent, menu);
    return menu;
  }
  // The node first, then its ancestors while none answered and the handler wants them asked.
  for (PGroveNode run = Node; run && run != FRoot && !menu && askParent; run = run->Parent)
    OnGetPopupMenu(this, run, Column, Position, askParent, menu);
  return menu;
}

int TBaseGroveTree::DoIncrementalSearch(PGroveNode Node, const std::u16string& Text) {
  int result = 0;
  if (OnIncrementalSearch) OnIncrementalSearch(this, Node, Text, result);
  return result;
}

// The key and shift state are references, so a handler may swap the key for another one or clear
// the flag to suppress the default action.
bool TBaseGroveTree::DoKeyAction(WORD& CharCode, TShiftState& Shift) {
  bool doDefault = true;
  if (OnKeyAction) OnKeyAction(this, CharCode, Shift, doDefault);
  return doDefault;
}

void TBaseGroveTree::DoColumnClick(TColumnIndex Column, TShiftState Shift) {
  if (OnColumnClick) OnColumnClick(this, Column, Shift);
}

void TBaseGroveTree::DoColumnDblClick(TColumnIndex Column, TShiftState Shift) {
  if (OnColumnDblClick) OnColumnDblClick(this, Column, Shift);
}
