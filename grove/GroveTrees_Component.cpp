// The tree as a component: construction and destruction, the window hooks and the
// option object's assignment.
#include <algorithm>
#include <cstdlib>
#include <new>

#include "grove/GroveTrees.h"
#include "grove/ThemeSrv.h"

void TCustomGroveTreeOptions::AssignTo(TPersistent* Dest) const {
  auto* other = dynamic_cast<TCustomGroveTreeOptions*>(Dest);
  if (!other) {
    TPersistent::AssignTo(Dest);
    return;
  }
  other->SetPaintOptions(FPaintOptions);
  other->SetAnimationOptions(FAnimationOptions);
  other->SetAutoOptions(FAutoOptions);
  other->SetSelectionOptions(FSelectionOptions);
  other->SetMiscOptions(FMiscOptions);
}

TBaseGroveTree::TBaseGroveTree(TComponent* AOwner) : TCustomControl(AOwner) {
  InitializeTreeGlobals();
  FBackgroundPicture->OnChange = [this](TObject*) {
    if (HandleAllocated()) Invalidate();
  };
  TControlStyle style = ControlStyle();
  style.Exclude(csSetCaption);
  style = style + TControlStyle{csCaptureMouse, csOpaque, csReplicatable, csDisplayDragImage, csReflector};
  SetControlStyle(style);
  SetBounds(Left(), Top(), 200, 100);
  SetTabStop(true);
  SetParentColor(false);
  FHeader = std::make_unique<TGVHeader>(this);
  FClipboardFormats = std::make_unique<TClipboardFormats>(this);
  FOptions = std::make_unique<TCustomGroveTreeOptions>(this);
  FColors = std::make_unique<TGVColors>(this);
  FScrollBarOptions = std::make_unique<TScrollBarOptions>(this);
  // Any change of an image list in use repaints (not while the tree goes).
  for (std::unique_ptr<TChangeLink>* link : {&FImageChangeLink, &FStateChangeLink, &FCustomCheckChangeLink}) {
    *link = std::make_unique<TChangeLink>();
    (*link)->OnChange = [this](TObject*) {
      if (!FDestroying && HandleAllocated()) Invalidate();
    };
  }
  FCheckImages = CheckImageList(FCheckImageKind);
  FDragImage = std::make_unique<TGVDragImage>(this);
  FDragImage->SetRadialFade(true);
  FDragImage->SetOpacity(200);
  StartWorkerThread();
  FWorkerReferenced = true;

  // The hidden root: the header and internal data, no user data.
  void* block = std::calloc(1, sizeof(TGroveNode) + FTotalInternalDataSize);
  if (!block) throw std::bad_alloc();
  FRoot = static_cast<PGroveNode>(block);
  FRoot->Parent = reinterpret_cast<PGroveNode>(this);
  FRoot->PrevSibling = FRoot->NextSibling = FRoot;
  FRoot->States = nsInitialized | nsExpanded | nsHasChildren | nsVisible;
  FRoot->TotalCount = 1;
  FRoot->NodeHeight = static_cast<std::uint16_t>(FDefaultNodeHeight);
  FRoot->TotalHeight = static_cast<std::uint32_t>(FDefaultNodeHeight);
  FRoot->Align = 50;
  // Only a whole tree may be named by a "Grove Tree Reference".
  NoteGroveTreeAlive(this, true);
}

TBaseGroveTree::~TBaseGroveTree() {
  // No "Grove Tree Reference" names this tree from now on.
  NoteGroveTreeAlive(this, false);
  FDestroying = true;
  ReleaseDragAndClipboard();
  // A hint of this tree goes while the tree is whole: its window's data names the tree.
  if (Application && Application->HintControl() == this) Application->CancelHint();
  // A link still held goes now; its editor is a child control that goes with the window.
  if (HasState(TGroveTreeState::Editing)) DoCancelEdit();
  FEditLink.reset();
  StopWheelPanning();
  KillInputTimers();
  if (FPlusBM) DeleteObject(FPlusBM);
  if (FMinusBM) DeleteObject(FMinusBM);
  if (FDottedBrush) DeleteObject(FDottedBrush);
  FDottedBrush = nullptr;
  for (TCustomImageList* list : {FImages, FStateImages, FCustomCheckImages})
    if (list) list->RemoveFreeNotification(this);
  FImages = FStateImages = FCustomCheckImages = nullptr;
  // Clearing must work even for a read-only tree.
  TGVMiscOptions misc = FOptions->MiscOptions();
  misc.Exclude(toReadOnly);
  FOptions->SetMiscOptions(misc);
  // Nothing iterates any more: every node goes.
  DoStateChange({}, {TGroveTreeState::Iterating});
  InterruptValidation();
  FClipboardFormats.reset();
  Clear();
  if (HandleAllocated()) {
    KillTimer(FHandle, 5);
    KillTimer(FHandle, 6);
  }
  if (FWorkerReferenced) StopWorkerThread(this);
  FWorkerWindow = nullptr;
  std::free(FRoot);
  FRoot = nullptr;
}

void TBaseGroveTree::CreateParams(TCreateParams& Params) {
  TCustomControl::CreateParams(Params);
  Params.Style |= WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  static constexpr DWORD bars[] = {0, WS_HSCROLL, WS_VSCROLL, WS_HSCROLL | WS_VSCROLL};
  Params.Style |= bars[FScrollBarOptions->ScrollBars()];
  if (FOptions->MiscOptions().Contains(toFullRepaintOnResize)) Params.WindowClass.style |= CS_HREDRAW | CS_VREDRAW;
  else Params.WindowClass.style &= ~(CS_HREDRAW | CS_VREDRAW);
  if (FBorderStyle == bsSingle) {
    if (FCtl3D) {
      Params.Style &= ~static_cast<DWORD>(WS_BORDER);
      Params.ExStyle |= WS_EX_CLIENTEDGE;
    } else {
      Params.Style |= WS_BORDER;
    }
  } else {
    Params.Style &= ~static_cast<DWORD>(WS_BORDER);
  }
  if (FBiDiMode != bdLeftToRight) Params.ExStyle |= WS_EX_LEFTSCROLLBAR;
}

void TBaseGroveTree::SetBorderStyle(TFormBorderStyle Value) {
  if (FBorderStyle == Value) return;
  FBorderStyle = Value;
  RecreateWnd();
}

void TBaseGroveTree::SetCtl3D(bool Value) {
  if (FCtl3D == Value) return;
  FCtl3D = Value;
  RecreateWnd();
}

void TBaseGroveTree::CreateWnd() {
  {
    DoStateChange({TGroveTreeState::WindowCreating});
    TGroveStateScope leave([this] { DoStateChange({}, {TGroveTreeState::WindowCreating}); });
    TCustomControl::CreateWnd();
  }
  UpdateThemedState();
  if (FHeader->Options().Contains(hoAutoResize)) FHeader->Columns()->ApplyAutoSizeRule(ColumnNotFound, false);
  PrepareBitmaps(true, true);
  UpdateDropTargetRegistration();
  FWorkerWindow = FHandle;
  UpdateScrollBars(true);
  UpdateHeaderRect();
}

void TBaseGroveTree::DestroyWnd() {
  // The worker reports through the window: let it finish with this tree first.
  InterruptValidation();
  FWorkerWindow = nullptr;
  TCustomControl::DestroyWnd();
}

void TBaseGroveTree::Loaded() {
  TCustomControl::Loaded();
  if (HasState(TGroveTreeState::RootCountPending)) {
    // The count read from the form makes its nodes now, even for a read-only tree.
    DoStateChange({}, {TGroveTreeState::RootCountPending});
    const std::uint32_t count = FRoot->ChildCount;
    FRoot->ChildCount = 0;
    const TGVMiscOptions misc = FOptions->MiscOptions();
    TGVMiscOptions writable = misc;
    writable.Exclude(toReadOnly);
    FOptions->SetMiscOptions(writable);
    TGroveStateScope restore([this, misc] { FOptions->SetMiscOptions(misc); });
    BeginUpdate();
    TGroveStateScope close([this] { EndUpdate(); });
    SetRootNodeCount(count);
  }
  // Positions and the main column were stored unchecked while the form was read.
  FHeader->Columns()->RebuildPositionMap();
  if (FHeader->Columns()->Count() > 0)
    FHeader->SetMainColumn(std::clamp(FHeader->MainColumn(), 0, FHeader->Columns()->Count() - 1));
  FHeader->RecalculateHeader();
  if (FHeader->Options().Contains(hoAutoResize)) FHeader->Columns()->ApplyAutoSizeRule(ColumnNotFound, false);
}

void TBaseGroveTree::KillInputTimers() {
  if (!HandleAllocated()) return;
  for (UINT_PTR id : {1, 2, 3, 4, 7}) KillTimer(FHandle, id);
}

void TBaseGroveTree::WndProc(TMessage& Message) {
  // The header sees every message first.
  if (HandleAllocated() && FHeader->HandleHeaderMessage(Message)) return;
  if (HandleAllocated() && HandleInputMessage(Message)) return;
  switch (Message.Msg) {
    case WM_NCCALCSIZE: {
      TCustomControl::WndProc(Message);
      if (Message.LParam != 0) {
        auto* rc = reinterpret_cast<RECT*>(Message.LParam);
        // The bevel and the border band, then the header, take from the client area.
        AdjustClientForFrame(*rc);
        if (FHeader->Options().Contains(hoVisible)) rc->top = std::min(rc->top + FHeader->Height(), rc->bottom);
      }
      return;
    }
    case WM_NCHITTEST: {
      TCustomControl::WndProc(Message);
      if (Message.Result == HTNOWHERE && FHeader->Options().Contains(hoVisible) && HandleAllocated()) {
        POINT p{static_cast<short>(Message.LParam & 0xFFFF), static_cast<short>((Message.LParam >> 16) & 0xFFFF)};
        ::ScreenToClient(FHandle, &p);
        p.y += FHeader->Height();
        if (p.y >= 0 && p.y < FHeader->Height()) Message.Result = HTBORDER;
      }
      return;
    }
    case WM_NCPAINT: {
      if (HandleAllocated() && HasState(TGroveTreeState::UseThemes) &&
          (GetWindowLongW(FHandle, GWL_EXSTYLE) & WS_EX_CLIENTEDGE)) {
        // The themed border replaces the client edge: the default painting stays inside it.
        RECT r;
        GetWindowRect(FHandle, &r);
        InflateRect(&r, -GetSystemMetrics(SM_CXEDGE), -GetSystemMetrics(SM_CYEDGE));
        HRGN inside = CreateRectRgnIndirect(&r);
        if (Message.WParam != 1) CombineRgn(inside, inside, reinterpret_cast<HRGN>(Message.WParam), RGN_AND);
        const WPARAM given = Message.WParam;
        Message.WParam = reinterpret_cast<WPARAM>(inside);
        TCustomControl::WndProc(Message);
        Message.WParam = given;
        DeleteObject(inside);
      } else {
        TCustomControl::WndProc(Message);
      }
      if (!HandleAllocated()) return;
      HDC dc = GetWindowDC(FHandle);
      if (FHeader->Options().Contains(hoVisible)) {
        UpdateHeaderRect();
        RECT r = FHeaderRect;
        if (r.right > r.left && r.bottom > r.top) FHeader->Columns()->PaintHeader(dc, r, FOffsetX);
      }
      PaintBorder(dc);
      ReleaseDC(FHandle, dc);
      if (HasState(TGroveTreeState::UseThemes)) ThemeServices()->PaintTreeBorder(this, true);
      return;
    }
    case WM_NCDESTROY:
      InterruptValidation();
      KillTimer(FHandle, 5);
      KillTimer(FHandle, 6);
      if (FDottedBrush) DeleteObject(FDottedBrush);
      FDottedBrush = nullptr;
      // A hint animation of this tree must not outlive its window.
      if (HasState(TGroveTreeState::Animating)) GroveHintWindowGone = true;
      break;
    case WM_ENABLE:
      TCustomControl::WndProc(Message);
      // Inside an update the redraw is off and this repaint is dropped: the header and the
      // scroll bars would keep the look of the other state, so the update's end paints them.
      if (FUpdateCount > 0) FFramePaintPending = true;
      RedrawWindow(FHandle, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOCHILDREN);
      return;
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_NCMBUTTONDOWN:
      if (!Focused() && CanFocus()) SetFocus();
      break;
    case CM_COLORCHANGED:
    case CM_FONTCHANGED:
      TCustomControl::WndProc(Message);
      if (!ComponentState().Contains(csLoading)) {
        PrepareBitmaps(true, false);
        if (HandleAllocated()) Invalidate();
      }
      return;
    case CM_CTL3DCHANGED:
      if (FBorderStyle == bsSingle) RecreateWnd();
      break;
    case CM_BASE + 2000: Message.Result = 1; return;
    case WM_CANCELMODE: KillInputTimers(); break;
    case WM_ERASEBKGND:
      // Rows paint their own background; erasing first would only flicker.
      Message.Result = 1;
      return;
    case WM_PRINT:
      // The header lives in the non-client area: it goes into the DC (window coordinates)
      // before the default printing of frame and client.
      if (!((Message.LParam & PRF_CHECKVISIBLE) && !IsWindowVisible(FHandle)) &&
          FHeader->Options().Contains(hoVisible) && Message.WParam != 0) {
        UpdateHeaderRect();
        RECT r = FHeaderRect;
        if (r.right > r.left && r.bottom > r.top)
          FHeader->Columns()->PaintHeader(reinterpret_cast<HDC>(Message.WParam), r, FOffsetX);
      }
      TCustomControl::WndProc(Message);
      return;
    case WM_PRINTCLIENT:
      if ((Message.LParam & PRF_CHECKVISIBLE) && !IsWindowVisible(FHandle)) return;
      if (HDC dc = reinterpret_cast<HDC>(Message.WParam)) {
        TCanvas canvas;
        canvas.SetHandle(dc);
        RECT r = ClientRect();
        OffsetRect(&r, -FOffsetX, -FOffsetY);
        PaintTree(&canvas, r, POINT{0, 0}, 0x3D);
        canvas.SetHandle(nullptr);
      }
      return;
    case WM_SIZE:
      UpdateHeaderRect();
      TCustomControl::WndProc(Message);
      WMSize();
      return;
    case WM_HSCROLL:
    case WM_VSCROLL: WMScroll(Message, Message.Msg == WM_VSCROLL); return;
    case CM_MOUSEWHEEL:
      StopWheelPanning();
      // OnMouseWheel and its kin first; the tree scrolls only what they left.
      TCustomControl::WndProc(Message);
      if (Message.Result == 0) WMMouseWheel(Message);
      return;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
      // A press while panning only ends it; otherwise it may start it.
      if (HasState(TGroveTreeState::WheelPanning) || HasState(TGroveTreeState::WheelPanPending)) {
        StopWheelPanning();
        return;
      }
      if (FOptions->MiscOptions().Contains(toWheelPanning) && (FRangeX > ClientWidth() || FRangeY > ClientHeight())) {
        StartWheelPanning(POINT{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)});
        return;
      }
      break;
    case WM_MBUTTONUP:
      if (HasState(TGroveTreeState::WheelPanPending)) {
        // Released before the pointer left the drag threshold: panning goes on until the
        // next press. Released after such a move: it ends.
        POINT p{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)};
        if (std::abs(p.x - FPanningAnchor.x) > GetSystemMetrics(SM_CXDRAG) ||
            std::abs(p.y - FPanningAnchor.y) > GetSystemMetrics(SM_CYDRAG))
          StopWheelPanning();
        else DoStateChange({}, {TGroveTreeState::WheelPanPending});
        return;
      }
      if (HasState(TGroveTreeState::WheelPanning)) {
        StopWheelPanning();
        return;
      }
      break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK: StopWheelPanning(); break;
    case WM_KILLFOCUS:
      // The anchor window hands the focus straight back; that is no focus loss.
      if (!FPanningWindow || reinterpret_cast<HWND>(Message.WParam) != FPanningWindow) {
        StopWheelPanning();
        KillInputTimers();
      }
      break;
    case WM_MOUSEMOVE:
      if (HasState(TGroveTreeState::WheelPanning)) {
        UpdatePanningCursor(POINT{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)});
        return;
      }
      break;
    case WM_SETCURSOR:
      if (HasState(TGroveTreeState::WheelPanning) && FPanningCursor) {
        ::SetCursor(FPanningCursor);
        Message.Result = 1;
        return;
      }
      // The tree's own window chooses its cursor unless the program has set one for the
      // whole screen: the hot cursor over a hot node, else the control's, as OnGetCursor says.
      if (reinterpret_cast<HWND>(Message.WParam) == FHandle && !ComponentState().Contains(csDesigning) && Screen &&
          Screen->Cursor() == crDefault) {
        TCursor cursor = FOptions->PaintOptions().Contains(toHotTrack) && FHotNode ? FHotCursor : Cursor();
        DoGetCursor(cursor);
        ::SetCursor(Screen->Cursors(cursor));
        Message.Result = 1;
        return;
      }
      break;
    case WM_CHANGESTATE: WMChangeState(Message); return;
    case WM_THEMECHANGED:
      TCustomControl::WndProc(Message);
      ThemeServices()->UpdateThemes();
      UpdateThemedState();
      RedrawWindow(FHandle, nullptr, nullptr, RDW_INVALIDATE | RDW_VALIDATE | RDW_FRAME);
      return;
    case CM_SYSCOLORCHANGE:
      // The strips drawn in system colours follow the new scheme.
      ReloadSystemColorImages();
      Invalidate();
      break;
    case WM_PAINT: {
      // A drag picture shown over the tree lies on the screen above the window: what the
      // paint changed under it goes into its saved background, and it is drawn again.
      TCustomControl::WndProc(Message);
      if (TGVDragImage* image = ShownDragImageOver()) image->RecaptureUnder(this, ClientRect(), nullptr, false, true);
      return;
    }
    case WM_COPY: CopyToClipboard(); return;
    case WM_CUT: CutToClipboard(); return;
    case WM_PASTE: PasteFromClipboard(); return;
    case WM_TIMER:
      if (Message.WParam == 1) {
        DoAutoExpand();
        return;
      }
      if (Message.WParam == 2) {
        KillTimer(FHandle, 2);
        StartNodeEdit();
        return;
      }
      if (Message.WParam == 4 &&
          (HasState(TGroveTreeState::WheelPanning) || HasState(TGroveTreeState::WheelPanPending))) {
        DoPanningStep();
        return;
      }
      if (Message.WParam == 4) {
        if (HasState(TGroveTreeState::ScrollPending)) {
          SetTimer(FHandle, 4, FAutoScrollInterval, nullptr);
          DoStateChange({TGroveTreeState::Scrolling}, {TGroveTreeState::ScrollPending});
        }
        POINT p;
        GetCursorPos(&p);
        ::ScreenToClient(FHandle, &p);
        DoAutoScroll(p.x, p.y);
        return;
      }
      if (Message.WParam == 7) {
        StopIncrementalSearch();
        return;
      }
      if (Message.WParam == 5) {
        DoChange(FLastChangedNode);
        return;
      }
      if (Message.WParam == 6) {
        DoStructureChange(FLastStructureChangedNode, FLastStructureChangeReason);
        return;
      }
      break;
    default: break;
  }
  TCustomControl::WndProc(Message);
}

void TBaseGroveTree::UpdateThemedState() {
  if (FOptions->PaintOptions().Contains(toThemeAware) && ThemeServices()->ThemesEnabled())
    DoStateChange({TGroveTreeState::UseThemes});
  else DoStateChange({}, {TGroveTreeState::UseThemes});
}

void TBaseGroveTree::SetBiDiMode(TBiDiMode Value) {
  if (FBiDiMode == Value) return;
  FBiDiMode = Value;
  TGroveTreeColumns* columns = FHeader->Columns();
  for (int i = 0; i < columns->Count(); ++i) (*columns)[i]->RefreshParentBiDiMode();
  // The scroll bar's side is a window style.
  RecreateWnd();
  Invalidate();
}

TCollectionItemClass TBaseGroveTree::GetColumnClass() {
  return [](TCollection* C) -> TCollectionItem* { return new TGroveTreeColumn(C); };
}

void TBaseGroveTree::DoColumnResize(TColumnIndex Column) {
  if (HandleAllocated() && !ComponentState().Contains(csLoading)) {
    // Multiline rows wrap anew in the new width.
    for (PGroveNode n = GetFirstInitialized(); n; n = GetNextInitialized(n))
      if (n->States & nsMultiline) n->States &= static_cast<std::uint16_t>(~nsHeightMeasured);
    UpdateHorizontalScrollBar(false);
    TGroveTreeColumns* columns = FHeader->Columns();
    if (columns->ColumnIndexValid(Column)) {
      RECT r{0, 0, ClientWidth(), ClientHeight()};
      if (!FOptions->AutoOptions().Contains(toAutoSpanColumns)) r.left = (*columns)[Column]->LeftInClient();
      InvalidateRect(FHandle, &r, FALSE);
      FHeader->InvalidateColumn(Column, true);
      // While a divider is dragged the change shows at once.
      if (FHeader->States().Contains(THeaderState::Tracking)) UpdateWindow(FHandle);
    }
    // A running editor follows its cell.
    UpdateEditBounds();
  }
  if (OnColumnResize) OnColumnResize(this, Column);
}

void TBaseGroveTree::UpdateHeaderRect() {
  FHeaderRect = {0, 0, Width(), 0};
  if (!FHeader->Options().Contains(hoVisible)) return;
  if (HandleAllocated()) {
    // The header sits right above the client area, inside the window's border.
    RECT window;
    GetWindowRect(FHandle, &window);
    POINT origin{0, 0};
    ::ClientToScreen(FHandle, &origin);
    int left = origin.x - window.left, top = origin.y - window.top - FHeader->Height();
    FHeaderRect = {left, std::max(top, 0), left + ClientWidth(), std::max(top, 0) + FHeader->Height()};
  } else {
    FHeaderRect.bottom = FHeader->Height();
  }
}

void TBaseGroveTree::DefineProperties(TFiler* Filer) {
  TCustomControl::DefineProperties(Filer);
  // The columns differ from an inherited form's only when they are not the same.
  bool hasData = FHeader->Columns()->Count() > 0;
  if (auto* ancestor = dynamic_cast<const TBaseGroveTree*>(Filer->Ancestor()))
    hasData = !FHeader->Columns()->SameAs(*ancestor->Header()->Columns());
  hasData = hasData && FHeader->ShouldStoreColumns();
  Filer->DefineProperty(
      "Columns", [this](TReader& R) { FHeader->LoadFormColumns(R); },
      [this](TWriter& W) { FHeader->StoreFormColumns(W); }, hasData);
  // Old forms kept all options in one set; it is read, never written.
  Filer->DefineProperty(
      "Options", [this](TReader& R) { ReadOldOptions(R); }, nullptr, false);
}
