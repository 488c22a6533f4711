// The tree in OLE drag and drop: starting a drag with its picture, the drop-target
// callbacks with drop modes and effects, and auto-expansion of the drop target.
#include <algorithm>
#include <cstdlib>

#include "grove/GroveTrees.h"
#include "platform/core/ScopeGuard.h"

namespace {

// A drag's key state carries Alt as a bit of its own.
TShiftState DragKeysToShiftState(DWORD KeyState) {
  TShiftState shift = KeysToShiftState(static_cast<WORD>(KeyState));
  if (KeyState & MK_ALT) shift.Include(ssAlt);
  return shift;
}

// An empty set stands for no restriction and allows all three effects. Otherwise the bits add up:
// doCopy with doLink gives 1 | 4 = 5.
DWORD DragOperationEffects(TDragOperations Operations) {
  if (Operations.Empty()) return DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
  DWORD effects = 0;
  if (Operations.Contains(doCopy)) effects |= DROPEFFECT_COPY;
  if (Operations.Contains(doMove)) effects |= DROPEFFECT_MOVE;
  if (Operations.Contains(doLink)) effects |= DROPEFFECT_LINK;
  return effects;
}

}  // namespace

// ---------------------------------------------------------------------------------
// Starting a drag

void TBaseGroveTree::BeginDrag(bool Immediate, int Threshold) {
  using S = TGroveTreeState;
  // The framework's own drag protocol does not exist here; only OLE drags run.
  if (FDragType != dtOLE) return;
  // One drag per tree at a time: a call during a waiting or running drag changes nothing, not even
  // the threshold.
  if (HasState(S::OLEDragPending) || HasState(S::OLEDragging)) return;
  // A negative threshold asks for the system's drag width; zero is kept as given.
  FDragThreshold = Threshold < 0 ? GetSystemMetrics(SM_CXDRAG) : Threshold;
  // The immediate branch returns only when the whole drag is over, because DoDragDrop runs its own
  // modal loop. The other branch merely marks the drag as pending.
  if (Immediate) DoDragging(FLastClickPos);
  else DoStateChange({S::OLEDragPending});
}

// True already while a drag is pending, before any OLE loop runs.
bool TBaseGroveTree::DragInProgress() const {
  return HasState(TGroveTreeState::OLEDragging) || HasState(TGroveTreeState::OLEDragPending);
}

bool TBaseGroveTree::CanShowDragImage() { return FDragImageKind != diNoImage; }

// Runs one drag from start to finish. P is a client position; the selection is fixed first, then
// the picture is prepared, then OLE takes over until the drop or the cancel.
void TBaseGroveTree::DoDragging(POINT P) {
  using S = TGroveTreeState;
  TOperation operation(this);
  if (IsEditing()) DoCancelEdit();
  if (FHotNode) {
    // The field is cleared before the repaint is requested, so the node is painted without its hot
    // look.
    PGroveNode hot = FHotNode;
    FHotNode = nullptr;
    InvalidateNode(hot);
  }
  // A focused node outside the selection joins it here, before the snapshot below, so it is
  // dragged along.
  if (FFocusedNode && !Selected(FFocusedNode)) {
    InternalAddToSelection(FFocusedNode, false);
    InvalidateNode(FFocusedNode);
  }
  // Outstanding paints are carried out now, before the modal loop starts.
  if (HandleAllocated()) UpdateWindow(FHandle);

  // The list is taken once and kept for the whole drag: the deletion after a move works on these
  // nodes, whatever the selection has become by then.
  FDragSelection = GetSelectionArray(true);
  // Pending is swapped for dragging in a single call, so DragInProgress has no gap between the
  // two.
  DoStateChange({S::OLEDragging}, {S::ClearPending, S::OLEDragPending});
  // Runs on every way out, exceptions included. Without it a failed drag would leave OLEDragging
  // set and BeginDrag would refuse each later drag.
  auto done = core::OnScopeExit([this] {
    DoStateChange({}, {TGroveTreeState::OLEDragging});
    FDragSelection.clear();
  });
  {
    TDragObject* dragObject = nullptr;
    DoStartDrag(dragObject);
    // Only OLE drags run, so an object supplied by the start handler is discarded at once;
    // deleting null does nothing.
    delete dragObject;
  }
  IVTDragManager* manager = DragManager();
  ComPtr<IDataObject> data = manager->CurrentDataObject();
  // Subtracting the scroll offset turns the client position into a tree position: x 50 with an
  // offset of -200 gives 250.
  PrepareDragImage(POINT{P.x - FOffsetX, P.y - FOffsetY}, data.Get());
  SetDropTarget(FDropTargetNode, dmOnNode);
  // Starts at none, so a drag that fails or is cancelled deletes no nodes below.
  DWORD effect = DROPEFFECT_NONE;
  const DWORD allowed = DragOperationEffects(FDragOperations);
  ComPtr<IDropSource> source;
  manager->QueryInterface(IID_IDropSource, reinterpret_cast<void**>(source.Put()));
  ::DoDragDrop(data.Get(), source.Get(), allowed, &effect);
  manager->EndHelperDrag();
  POINT cursor;
  GetCursorPos(&cursor);
  if (HandleAllocated()) ::ScreenToClient(FHandle, &cursor);
  DoEndDrag(nullptr, cursor.x, cursor.y);
  // Frees the bitmaps but keeps the picture object, which PrepareDragImage uses again for the next
  // drag.
  if (FDragImage) FDragImage->EndImage();
  // The comparison is exact: nodes are deleted only if the target reported a plain move, and only
  // with the option set.
  if (effect == DROPEFFECT_MOVE && FOptions->AutoOptions().Contains(toAutoDeleteMovedNodes)) {
    TGroveUpdateBracket bracket(this);
    // Nodes a target moved into itself are no longer this tree's.
    for (PGroveNode node : FDragSelection)
      if (OwnerTreeOfNode(node) == this) DeleteNode(node);
  }
}

// Paints a cut-out of the tree around HotSpot, given in tree coordinates, and hands it to the drag
// picture in screen coordinates. The picture stays hidden until ShowImage.
void TBaseGroveTree::PrepareDragImage(POINT HotSpot, IDataObject* DataObject) {
  if (!CanShowDragImage() || !HandleAllocated()) return;
  if (!FDragImage) {
    FDragImage = std::make_unique<TGVDragImage>(this);
    FDragImage->SetRadialFade(true);
    FDragImage->SetOpacity(200);
  }
  int width = FDragWidth, height = FDragHeight;
  // The picture is centred on the hot spot; what lies before the tree's origin is cut off.
  RECT window{HotSpot.x - width / 2, HotSpot.y - height / 2, 0, 0};
  // Right and bottom are fixed before left and top are clipped, so clipping shrinks the picture
  // instead of shifting it. With width 200 and a hot spot at x 30, the span -70..130 becomes
  // 0..130 and the width 130.
  window.right = window.left + width;
  window.bottom = window.top + height;
  if (window.left < 0) window.left = 0;
  if (window.top < 0) window.top = 0;
  width = window.right - window.left;
  height = window.bottom - window.top;
  if (width <= 0 || height <= 0) return;
  TBitmap picture;
  picture.SetPixelFormat(pf32bit);
  picture.SetWidth(width);
  picture.SetHeight(height);
  // The ground has the same colour as the key colour set below, so places the tree leaves
  // unpainted turn transparent.
  picture.Canvas()->Brush()->SetColor(Color());
  RECT all{0, 0, width, height};
  picture.Canvas()->FillRect(all);
  const std::uint8_t options = FDragImageKind == diMainColumnOnly ? 0xC8 : 0x88;
  PaintTree(picture.Canvas(), window, POINT{0, 0}, options);
  // Adding the scroll offset leads back from tree to client coordinates, which ClientToScreen
  // expects.
  POINT position{window.left + FOffsetX, window.top + FOffsetY};
  ::ClientToScreen(FHandle, &position);
  POINT hot{HotSpot.x + FOffsetX, HotSpot.y + FOffsetY};
  ::ClientToScreen(FHandle, &hot);
  // Has to precede PrepareImage, which builds the alpha channel from this key.
  FDragImage->SetKeyColor(Color());
  FDragImage->PrepareImage(picture.Handle(), position, DataObject, hot);
}

// ---------------------------------------------------------------------------------
// The drop target

DWORD TBaseGroveTree::SuggestDropEffect(TObject* Source, TShiftState Shift, POINT, DWORD AllowedEffects) {
  // If neither default below applies, the whole allowed mask is returned: a foreign source
  // allowing move and link (2 | 4) yields 6 without keys. A drag within the tree prefers move, one
  // from elsewhere copy.
  DWORD result = AllowedEffects;
  if (Source == this && (AllowedEffects & DROPEFFECT_MOVE)) result = DROPEFFECT_MOVE;
  else if (Source != this && (AllowedEffects & DROPEFFECT_COPY)) result = DROPEFFECT_COPY;
  const bool ctrl = Shift.Contains(ssCtrl), shift = Shift.Contains(ssShift), alt = Shift.Contains(ssAlt);
  // A key asking for an effect the source does not allow falls back to the default instead of
  // refusing the drop.
  auto allowedOr = [&](DWORD Effect) { return (AllowedEffects & Effect) ? Effect : result; };
  // The pair is tested first, since Ctrl alone would otherwise catch it and give a copy.
  if (ctrl && shift) return allowedOr(DROPEFFECT_LINK);
  if (ctrl) return allowedOr(DROPEFFECT_COPY);
  if (shift) return allowedOr(DROPEFFECT_MOVE);
  if (alt) return allowedOr(DROPEFFECT_LINK);
  return result;
}

bool TBaseGroveTree::DoDragOver(TObject* Source, TShiftState Shift, TDragState State, POINT Pt, TGVDropMode Mode,
                                DWORD& Effect) {
  // Without a handler the answer stays false, so a tree with no OnDragOver accepts no drop.
  bool accept = false;
  if (OnDragOver) OnDragOver(this, Source, Shift, State, Pt, Mode, Effect, accept);
  return accept;
}

void TBaseGroveTree::DoDragDrop(TObject* Source, IDataObject* DataObject, const TFormatArray& Formats,
                                TShiftState Shift, POINT Pt, DWORD& Effect, TGVDropMode Mode) {
  if (OnDragDrop) OnDragDrop(this, Source, DataObject, Formats, Shift, Pt, Effect, Mode);
}

HRESULT TBaseGroveTree::OLEDragEnter(IDataObject*, DWORD KeyState, POINT Pt, DWORD& Effect) {
  TOperation operation(this);
  try {
    FAutoScrollWanted = 0;
    const TShiftState shift = DragKeysToShiftState(KeyState);
    POINT p = Pt;
    ::ScreenToClient(FHandle, &p);
    TBaseGroveTree* source = DragManager()->SourceTree();
    // Effect arrives as the mask of allowed effects and leaves as the suggestion, which the
    // handler may still change.
    Effect = SuggestDropEffect(source, shift, p, Effect);
    // Where the drop would go decides the mode the handler hears.
    THitInfo hit;
    GetHitTestInfoAt(p.x, p.y, true, hit);
    TGVDropMode mode = dmNowhere;
    if (hit.HitNode) {
      if (hit.HitPositions & hpOnItemLabel) {
        mode = dmOnNode;
      } else {
        RECT r = GetNodeCellRect(hit.HitNode, ColumnNone);
        // Beside the label the cell is split at its middle: for rows 100 to 120, y 109 means above
        // and y 110 below.
        mode = p.y < (r.top + r.bottom) / 2 ? dmAbove : dmBelow;
      }
    }
    // Here the target is marked only once the handler has accepted; OLEDragOverStep marks it
    // before asking.
    if (DoDragOver(source, shift, dsDragEnter, p, mode, Effect)) {
      SetDropTarget(hit.HitNode, mode);
      // Entering straight over a closed node: it opens after the delay as any other.
      if (hit.HitNode && FOptions->AutoOptions().Contains(toAutoDropExpand) && (hit.HitNode->States & nsHasChildren))
        SetTimer(FHandle, 1, static_cast<UINT>(std::max(FAutoExpandDelay, 0)), nullptr);
    } else {
      Effect = DROPEFFECT_NONE;
    }
    // The picture belongs to the source tree, which need not be the tree being entered. It is
    // drawn by hand only when no helper is available.
    if (source && !DragManager()->HelperAvailable() && source->FDragImage) source->FDragImage->ShowImage();
    return S_OK;
  } catch (...) {
    // The drop-target calls answer a drag loop that may belong to another program: nothing
    // may cross it, so any failure becomes the COM code the loop understands.
    return E_UNEXPECTED;
  }
}

HRESULT TBaseGroveTree::OLEDragOver(TObject* Source, DWORD KeyState, TDragState State, POINT Pt, DWORD& Effect) {
  TOperation operation(this);
  try {
    // The work sits in a step of its own because OLEDragDrop runs it too, under its own catch.
    return OLEDragOverStep(Source, KeyState, State, Pt, Effect);
  } catch (...) {
    // The drop-target calls answer a drag loop that may belong to another program: nothing
    // may cross it, so any failure becomes the COM code the loop understands.
    return E_UNEXPECTED;
  }
}

// The order matters: scroll, find the node, mark and repaint it, move the picture, then ask the
// handler. Each stage relies on what the one before left on screen or in the fields.
HRESULT TBaseGroveTree::OLEDragOverStep(TObject* Source, DWORD KeyState, TDragState State, POINT Pt, DWORD& Effect) {
  // Null for a missing source as well as for one that is not a tree; in both cases no picture is
  // handled here.
  auto* sourceTree = dynamic_cast<TBaseGroveTree*>(Source);
  const bool helper = DragManager()->HelperAvailable();
  // A tree of this process draws its own picture: the view must not scroll it away.
  TBaseGroveTree* imageTree = helper ? nullptr : sourceTree;
  TGVDragImage* image = imageTree ? imageTree->FDragImage.get() : nullptr;
  const unsigned scrollOptions = imageTree ? 8 : 15;
  const TShiftState shift = DragKeysToShiftState(KeyState);
  POINT p = Pt;
  ::ScreenToClient(FHandle, &p);

  // Auto-scroll at the edges.
  bool scrolled = false;
  const unsigned directions = DetermineScrollDirections(p.x, p.y);
  if (directions) {
    int dx = 0, dy = 0;
    // A vertical step never exceeds the client height, so no rows are skipped unseen.
    const int vertical = std::min(static_cast<int>(FScrollBarOptions->VerticalIncrement()), ClientHeight());
    const int horizontal = static_cast<int>(FScrollBarOptions->HorizontalIncrement());
    // Offsets are zero or negative, so a negative one means there is content above. Downwards, a
    // height of 400 at offset -500 ends at 900 and scrolls on while the range is larger.
    if ((directions & 2) && FOffsetY < 0) dy = vertical;
    if ((directions & 8) && ClientHeight() - FOffsetY < FRangeY) dy = -vertical;
    if ((directions & 1) && FOffsetX < 0) dx = horizontal;
    if ((directions & 4) && ClientWidth() - FOffsetX < FRangeX) dx = -horizontal;
    if (dx || dy) {
      // The picture lies directly on the screen, so scrolling would drag its pixels along. Showing
      // it again saves the background afresh.
      if (image) image->HideImage();
      scrolled = SetScrollOffset(POINT{FOffsetX + dx, FOffsetY + dy}, scrollOptions);
      if (image) image->ShowImage();
    }
  }

  THitInfo hit;
  // Tested after the scroll, since the same point may now lie over another node.
  GetHitTestInfoAt(p.x, p.y, true, hit);
  PGroveNode node = hit.HitNode;
  // In report mode only the label or icon in the main column counts as hitting a node; elsewhere
  // the target becomes none.
  if (FOptions->MiscOptions().Contains(toReportMode) && node &&
      !((hit.HitPositions & (hpOnItemLabel | hpOnNormalIcon)) && hit.HitColumn == FHeader->MainColumn()))
    node = nullptr;
  TGVDropMode mode = dmNowhere;
  if (node) {
    // Without a drop mark to show above or below, each hit counts as on the node.
    if ((hit.HitPositions & (hpOnItemLabel | hpOnNormalIcon)) || !FOptions->PaintOptions().Contains(toShowDropmark)) {
      mode = dmOnNode;
    } else {
      RECT r = GetNodeCellRect(node, ColumnNone);
      mode = p.y < (r.top + r.bottom) / 2 ? dmAbove : dmBelow;
    }
  }

  if (node != FDropTargetNode || mode != FLastDropMode) {
    // Only the mode changed: one node is repainted and a running expand timer keeps its time.
    if (node == FDropTargetNode) {
      SetDropTarget(node, mode);
      if (node) RepaintUnderDragImage(imageTree, GetNodeCellRect(node, ColumnNone));
    } else {
      // The timer was meant for the old target; left running, it would open the new one too early.
      if (HandleAllocated()) KillTimer(FHandle, 1);
      PGroveNode old = FDropTargetNode;
      SetDropTarget(node, mode);
      if (node && FFocusedColumn < 0) FFocusedColumn = FHeader->MainColumn();
      // After a scroll the whole client area is repainted rather than the two cells alone.
      if (scrolled) {
        RepaintUnderDragImage(imageTree, ClientRect());
      } else {
        if (old) RepaintUnderDragImage(imageTree, GetNodeCellRect(old, ColumnNone));
        if (node) RepaintUnderDragImage(imageTree, GetNodeCellRect(node, ColumnNone));
      }
      // The delay restarts with each new target that has children. A negative delay counts as 0,
      // since converted to UINT it would become a huge wait.
      if (node && FOptions->AutoOptions().Contains(toAutoDropExpand) && (node->States & nsHasChildren) &&
          HandleAllocated())
        SetTimer(FHandle, 1, static_cast<UINT>(std::max(FAutoExpandDelay, 0)), nullptr);
    }
  } else if (scrolled && imageTree) {
    RepaintUnderDragImage(imageTree, ClientRect());
  }
  // Painted before the picture moves, because MoveImage saves the newly covered strips from the
  // screen and would otherwise keep stale pixels.
  if (HandleAllocated()) UpdateWindow(FHandle);
  if (image) image->MoveImage(Pt);

  Effect = SuggestDropEffect(Source, shift, p, Effect);
  if (!DoDragOver(Source, shift, State, p, mode, Effect)) Effect = DROPEFFECT_NONE;
  // Added even after a refusal, so a nonzero effect alone does not mean the drop is accepted;
  // OLEDragDrop masks this bit out.
  if (scrolled) Effect |= DROPEFFECT_SCROLL;
  return S_OK;
}

HRESULT TBaseGroveTree::OLEDragLeave() {
  TOperation operation(this);
  try {
    if (HandleAllocated()) KillTimer(FHandle, 1);
    TBaseGroveTree* source = DragManager()->SourceTree();
    // Hidden before the window updates: restoring the saved background afterwards would put old
    // pixels over the fresh paint.
    if (source && !DragManager()->HelperAvailable() && source->FDragImage) source->FDragImage->HideImage();
    PGroveNode old = FDropTargetNode;
    // Read before SetDropTarget resets it, so the handler still hears the last mode.
    const TGVDropMode mode = FLastDropMode;
    SetDropTarget(nullptr, dmNowhere);
    if (old) InvalidateNode(old);
    if (HandleAllocated()) UpdateWindow(FHandle);
    DWORD effect = DROPEFFECT_NONE;
    DoDragOver(nullptr, TShiftState(), dsDragLeave, POINT{0, 0}, mode, effect);
    return S_OK;
  } catch (...) {
    // The drop-target calls answer a drag loop that may belong to another program: nothing
    // may cross it, so any failure becomes the COM code the loop understands.
    return E_UNEXPECTED;
  }
}

HRESULT TBaseGroveTree::OLEDragDrop(IDataObject* DataObject, DWORD KeyState, POINT Pt, DWORD& Effect) {
  TOperation operation(this);
  HRESULT result = E_FAIL;
  // Clears the target mark on every exit, the early failures included. Being a scope guard it runs
  // after DoDragDrop, which still needs FLastDropMode.
  auto forget = core::OnScopeExit([this] {
    PGroveNode old = FDropTargetNode;
    SetDropTarget(nullptr, dmNowhere);
    if (old) InvalidateNode(old);
  });
  try {
    if (HandleAllocated()) {
      KillTimer(FHandle, 1);
      KillTimer(FHandle, 4);
    }
    DoStateChange({}, {TGroveTreeState::Scrolling, TGroveTreeState::ScrollPending});
    TBaseGroveTree* source = DragManager()->SourceTree();
    if (source && source->FDragImage) source->FDragImage->HideImage();
    // One more step at the drop point settles node, mode and effect, so the drop follows the final
    // position and keys, not the last move.
    if (FAILED(OLEDragOverStep(source, KeyState, dsDragMove, Pt, Effect))) return E_FAIL;
    // A refused drop may still carry the scroll bit; with that bit removed, zero means nobody
    // accepted.
    if (!(Effect & ~DROPEFFECT_SCROLL)) return E_FAIL;
    TFormatArray formats;
    ComPtr<IEnumFORMATETC> enumerator;
    if (FAILED(DataObject->EnumFormatEtc(DATADIR_GET, enumerator.Put())) || !enumerator) return E_UNEXPECTED;
    FORMATETC format;
    // Formats are fetched one by one until the enumerator runs out. Only the clipboard format is
    // kept, so one offered in several media appears several times.
    ULONG fetched = 0;
    while (enumerator->Next(1, &format, &fetched) == S_OK && fetched == 1) formats.push_back(format.cfFormat);
    POINT p = Pt;
    ::ScreenToClient(FHandle, &p);
    DoDragDrop(source, DataObject, formats, DragKeysToShiftState(KeyState), p, Effect, FLastDropMode);
    // Reached only if the handler returned normally.
    result = S_OK;
  } catch (...) {
    // The drop-target calls answer a drag loop that may belong to another program: nothing
    // may cross it, so any failure becomes the COM code the loop understands.
    result = E_UNEXPECTED;
  }
  return result;
}

void TBaseGroveTree::RepaintUnderDragImage(TBaseGroveTree* SourceTree, RECT R) {
  if (!HandleAllocated() || IsRectEmpty(&R)) return;
  // The paint itself takes the part under the picture into the picture's saved background
  // (WM_PAINT, ShownDragImageOver).
  (void)SourceTree;
  // Only marks the area; the painting happens at the next UpdateWindow or paint message.
  InvalidateRect(FHandle, &R, FALSE);
}

// Finds the picture that a paint of this tree must respect: first that of the source tree dragging
// over this one, then this tree's own. The pointer stays owned by its tree; null means none is
// shown.
TGVDragImage* TBaseGroveTree::ShownDragImageOver() const {
  if (FDragManager && FDragManager->IsOverTree() && !FDragManager->HelperAvailable())
    if (TBaseGroveTree* source = FDragManager->SourceTree())
      if (source->FDragImage && source->FDragImage->IsShown()) return source->FDragImage.get();
  if (FDragImage && FDragImage->IsShown()) return FDragImage.get();
  return nullptr;
}

void TBaseGroveTree::DoAutoExpand() {
  // A window timer repeats until it is killed, so this makes the expansion happen once.
  if (HandleAllocated()) KillTimer(FHandle, 1);
  PGroveNode node = FDropTargetNode;
  // The target may have gone or been opened since the timer started. As expanded nodes are turned
  // away here, ToggleNode can only open.
  if (!node || (node->States & nsExpanded) || !(node->States & nsHasChildren)) return;
  TBaseGroveTree* source = FDragManager ? FDragManager->SourceTree() : nullptr;
  TGVDragImage* image = source && FDragManager && !FDragManager->HelperAvailable() ? source->FDragImage.get() : nullptr;
  if (image) image->HideImage();
  ToggleNode(node);
  // The opened rows are painted before ShowImage saves the screen beneath the picture.
  if (HandleAllocated()) UpdateWindow(FHandle);
  if (image) image->ShowImage();
}
