// The dockable toolbar: its view, sizing for each place, the chevron for what does not fit, and
// hosted controls.
#include "toolbars/TbrToolbar.h"

#include <algorithm>
#include <cstdlib>

#include "platform/core/ScopeGuard.h"
#include "platform/gui/Forms.h"
#include "platform/gui/WinGdi.h"
#include "toolbars/TbrCommon.h"

namespace {

// Runs a toolbar in each place it can be: docked, floating or directly on a form. PlaceSettings
// turns the place into a chevron offset or a wrap width, LayoutContents hands these to the view,
// and the view reports its size back through ResizeWindow. Mouse and keyboard messages arrive in
// the toolbar, which selects a viewer and lets the view track it. Hosted controls are mirrored by
// control items, kept in step by Loaded and ControlListChanged. Bars that process shortcuts share
// one list and one application hook. While floating, a drag chooses from sizes computed when it
// begins.
constexpr int kChevronSize = 12;

// The bars registered for the form's shortcuts, in registration order.
std::vector<TTbrCustomToolbar*>& ShortCutBars() {
  // Never destroyed: windows and controls leave it as they go, some in static destructors.
  static auto* bars = new std::vector<TTbrCustomToolbar*>;
  return *bars;
}
// Only the address matters: it is the key that ties the unhook call to the hook call.
const char kShortCutHookKey = 0;

// Entries streamed inside a toolbar go into its Items.
void TbrToolbarAddItem(void*, TComponent* Container, TTbrCustomItem* Item) {
  // The cast needs a container that TbrIsToolbar has accepted.
  static_cast<TTbrCustomToolbar*>(Container)->Items()->Add(Item);
}
bool TbrIsToolbar(const TObject* Obj) { return dynamic_cast<const TTbrCustomToolbar*>(Obj) != nullptr; }

TTbrItemViewer* MakeChevronViewer(TTbrView* View, TTbrCustomItem* Item) {
  return new TTbrChevronItemViewer(View, Item);
}

// Draws an 8 x 8 one-bit glyph (rows top first, leftmost pixel in the high bit) in Color.
void DrawGlyph(HDC DC, const BYTE* Rows, int X, int Y, COLORREF Color) {
  // Clear bits draw nothing, so the background stays visible and a second copy can be laid over
  // the first.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      if (Rows[y] & (0x80 >> x)) SetPixel(DC, X + x, Y + y, Color);
}

}  // namespace

// --- the view --------------------------------------------------------------------

TTbrToolbarView::TTbrToolbarView(TTbrCustomToolbar* AToolbar, TTbrCustomItem* AItems)
    : TTbrView(nullptr, nullptr, AItems, AToolbar, true, true), FToolbar(AToolbar) {}

TTbrCustomItem* TTbrToolbarView::ChevronItem() { return FToolbar->FChevronItem.get(); }

TFont* TTbrToolbarView::GetFont() { return FToolbar->SystemFont() ? ToolbarFont() : FToolbar->Font(); }

void TTbrToolbarView::InvalidateLayout() {
  TTbrView::InvalidateLayout();
  // PlaceSettings ignores a CurrentSize of 0, so after a change the bar is measured at its full
  // length until it is given a new size.
  FToolbar->CurrentSize = 0;
}

void TTbrToolbarView::ResizeWindow(int AWidth, int AHeight) {
  // The base size is stored even if the window keeps its size, because GetBaseSize answers from
  // it. A bar on a form without AutoResize is not resized by its contents.
  FToolbar->FBaseSize = BaseSize();
  if (FToolbar->IsAutoResized()) FToolbar->ChangeSize(AWidth, AHeight);
}

void TTbrToolbarView::Relayout(POINT& NewSize) {
  TTbrCustomToolbar* t = FToolbar;
  t->CurrentSize = 0;
  const bool vertical = Orientation() == voVertical;
  if (t->Docked()) {
    // At least as thick as the other bars of the row.
    const int row = t->CurrentDock()->GetRowThicknessExcept(t->EffectiveDockRow, t);
    // The row thickness includes the bar's frame while NewSize is a client size, so the frame
    // comes off: a row of 30 and a frame of 4 ask for at least 26.
    const POINT nc = t->GetDockedNCSize();
    (vertical ? NewSize.x : NewSize.y) = std::max(vertical ? NewSize.x : NewSize.y, row - (vertical ? nc.x : nc.y));
    // WrapWidth is the usable dock length in wrap mode and 0 otherwise, so a full-size bar is
    // stretched here only when it wraps.
    if (t->FullSize()) (vertical ? NewSize.y : NewSize.x) = std::max(vertical ? NewSize.y : NewSize.x, WrapWidth());
  }
  // The layout may move hosted controls, which would call AlignControls and start another layout
  // from inside this one. The guard releases the lock on an exception too.
  ++t->FAlignLock;
  const auto unlock = core::OnScopeExit([t] { --t->FAlignLock; });
  TTbrView::Relayout(NewSize);
}

// --- the chevron -----------------------------------------------------------------

TTbrChevronItem::TTbrChevronItem(TTbrCustomToolbar* AToolbar) : TTbrCustomItem(nullptr), FToolbar(AToolbar) {
  FItemStyle.Include(tbtSubmenu);
  FItemStyle.Include(tbtNoAutoOpen);
  // The chevron borrows the bar's items as its submenu, so FItems must exist before the chevron is
  // made.
  SetLinkSubitems(AToolbar->Items());
}

// A non-null answer is how ShowPopupWindow recognises a chevron: it then shows the bar's items and
// aligns the popup to the bar's orientation.
TTbrView* TTbrChevronItem::ChevronSourceView() { return FToolbar->View(); }

TTbrItemViewerClass TTbrChevronItem::ViewerClass(TTbrView*) { return MakeChevronViewer; }

void TTbrChevronItemViewer::Paint(TCanvas* Canvas, const RECT& ClientAreaRect, bool, bool IsPushed, bool IsSelected) {
  HDC dc = Canvas->Handle();
  RECT r = ClientAreaRect;
  const bool enabled = Item->Enabled();
  // Without BF_ADJUST the edge leaves r unchanged, so the glyph position does not depend on the
  // state drawn here.
  if (enabled && IsPushed) DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
  else if (enabled && IsSelected) DrawEdge(dc, &r, BDR_RAISEDINNER, BF_RECT);
  static const BYTE right[8] = {0xCC, 0x66, 0x33, 0x66, 0xCC, 0x00, 0x00, 0x00};
  static const BYTE down[8] = {0x88, 0xD8, 0x70, 0x20, 0x88, 0xD8, 0x70, 0x20};
  const bool vertical = View->Orientation() == voVertical;
  int x = vertical ? r.right - 9 : r.left + 2, y = vertical ? r.top + 2 : 4;
  if (IsPushed) ++x, ++y;
  const BYTE* rows = vertical ? down : right;
  if (enabled) {
    DrawGlyph(dc, rows, x, y, GetSysColor(COLOR_BTNTEXT));
  } else {
    // The light copy goes first, one pixel down and right, so that the dark one covers it and the
    // glyph looks engraved.
    DrawGlyph(dc, rows, x + 1, y + 1, GetSysColor(COLOR_BTNHIGHLIGHT));
    DrawGlyph(dc, rows, x, y, GetSysColor(COLOR_BTNSHADOW));
  }
}

// --- the toolbar -----------------------------------------------------------------

struct TTbrCustomToolbar::TSizingState {
  // Handles 0, 3 and 6 move the left side and 2, 3 and 4 the top. Handles 2 and 5 are measured by
  // height, the others by width.
  int SizeHandle = 0;
  RECT StartFrame{};
  int ClientOffset = 0;
  int SavedRightX = 0;
  std::vector<POINT> Sizes;  // outer sizes, by width (or height for the top and bottom edges)
  // Distance from the starting size within which a drag counts as no change.
  int Snap = 12;
  int WrapWidth = 0;  // of the size chosen last
};

TTbrCustomToolbar::TTbrCustomToolbar(TComponent* AOwner) : TTbrCustomDockableWindow(AOwner) {
  FItems = std::make_unique<TTbrRootItem>(nullptr);
  FItems->SetRootParentComponent(this);
  TbrRegisterItemContainer(TbrIsToolbar, TbrToolbarAddItem, nullptr);
  // The order counts: the chevron links to FItems, and the view is given the items and later asks
  // for the chevron.
  FChevronItem = std::make_unique<TTbrChevronItem>(this);
  FView = std::make_unique<TTbrToolbarView>(this, FItems.get());
  FView->RebuildViewers();  // the view could not ask for the chevron while it was being made
  TbrRegisterControlItemClass();
  SetColor(clBtnFace);
  SetBounds(Left(), Top(), 23, 22);
  DockableWindowStyles.Exclude(dwsResizeFromCorners);
  DockableWindowStyles.Exclude(dwsConfineCursor);
  TControlStyle cs = ControlStyle();
  cs.Include(csAcceptsControls);
  cs.Exclude(csCaptureMouse);
  SetControlStyle(cs);
}

TTbrCustomToolbar::~TTbrCustomToolbar() {
  // Leaves the shortcut list first, since the hook calls into the items. The view then goes before
  // the chevron and the items it refers to, and with FView empty Dispatch passes everything
  // straight to the base class.
  SetProcessShortCuts(false);
  FView.reset();
  FChevronItem.reset();
  // Control items go with the tree; the controls they free leave the bar first.
  FItems.reset();
  TbrUnregisterItemContainer(TbrIsToolbar, TbrToolbarAddItem, nullptr);
}

void TTbrCustomToolbar::GetChildren(const TGetChildProc& Proc, TComponent* Root) {
  // The items are copied first so that Proc may reorder them, and they are offered before the
  // children of the base class.
  std::vector<TTbrCustomItem*> kids;
  for (int i = 0; i < FItems->Count(); ++i) kids.push_back(FItems->GetItem(i));
  for (TTbrCustomItem* c : kids) Proc(c);
  TTbrCustomDockableWindow::GetChildren(Proc, Root);
}

void TTbrCustomToolbar::SetChildOrder(TComponent* Child, int Order) {
  // Items and child controls are ordered in separate lists, so the type of the child decides which
  // list is meant.
  if (dynamic_cast<TTbrCustomItem*>(Child)) FItems->SetChildOrder(Child, Order);
  else TTbrCustomDockableWindow::SetChildOrder(Child, Order);
}

bool TTbrCustomToolbar::IsAutoResized() const { return AutoResize() || Docked() || Floating(); }

void TTbrCustomToolbar::PlaceSettings(bool AFloating, TTbrDock* Dock, int& ChevronOffset, int& WrapWidth) const {
  // At most one of the two results becomes non-zero. A wrap width of 0 means a single unwrapped
  // layout.
  ChevronOffset = 0;
  WrapWidth = 0;
  if (AFloating) {
    WrapWidth = FFloatingRightX;
  } else if (Dock) {
    const bool vertical = Dock->IsVertical();
    POINT tl, br;
    GetDockedNCArea(vertical, tl, br);
    const int nc = vertical ? tl.y + br.y : tl.x + br.x;
    // The present length says nothing about another dock, so there the bar is measured in full. In
    // its own dock a CurrentSize of 200 with a frame of 12 gives an offset of 188.
    if (FShrinkMode == tbsmChevron && Dock == CurrentDock() && CurrentSize > 0)
      ChevronOffset = std::max(0, CurrentSize - nc);
    // The inside length of the dock less the bar's own frame: a width of 800 with 4 for the dock's
    // border and 10 for the bar leaves 786.
    if (FShrinkMode == tbsmWrap)
      WrapWidth =
          vertical ? Dock->Height() - Dock->NonClientHeight() - nc : Dock->Width() - Dock->NonClientWidth() - nc;
  } else if (!(AutoResize() && !(Anchors().Contains(akLeft) && Anchors().Contains(akRight)))) {
    // Placed directly on a form: its own width limits it.
    const int w = const_cast<TTbrCustomToolbar*>(this)->ClientWidth();
    // An auto-sized bar gets here only when anchored left and right. Otherwise its width follows
    // from its contents and cannot also limit them.
    if (FShrinkMode == tbsmChevron) ChevronOffset = w;
    else if (FShrinkMode == tbsmWrap) WrapWidth = w;
  }
}

void TTbrCustomToolbar::UpdateViewProperties() {
  const TTbrDockKind kind = DockKindOf(CurrentDock(), Floating());
  FView->SetOrientation(kind == dkFloating ? voFloating : kind == dkLeftRight ? voVertical : voHorizontal);
  FView->SetChevronSize(kChevronSize);
  int offset = 0, wrap = 0;
  PlaceSettings(Floating(), CurrentDock(), offset, wrap);
  FView->SetChevronOffset(offset);
  FView->SetWrapWidth(wrap);
}

POINT TTbrCustomToolbar::LayoutContents(bool CanMove, TTbrDockKind, bool AFloating, TTbrDock* Dock) {
  POINT size{0, 0};
  // With CanMove the view takes on the current place and is really laid out. Without it the given
  // place is only measured and the view's settings stay as they are. Both ways overwrite
  // FWrappedLines, which GetFloatingSizes reads after each trial.
  if (CanMove) {
    UpdateViewProperties();
    FView->Relayout(size);
    // The line count of what is shown now.
    POINT measured{0, 0}, base{0, 0};
    FView->ComputeLayout(false, FView->Orientation(), FWrappedLines, measured, base, kChevronSize,
                         FView->ChevronOffset(), FView->WrapWidth());
    return size;
  }
  const TTbrDockKind kind = DockKindOf(Dock, AFloating);
  const TTbrViewOrientation o = kind == dkFloating ? voFloating : kind == dkLeftRight ? voVertical : voHorizontal;
  int offset = 0, wrap = 0;
  PlaceSettings(AFloating, Dock, offset, wrap);
  POINT base{0, 0};
  FView->ComputeLayout(false, o, FWrappedLines, size, base, kChevronSize, offset, wrap);
  return size;
}

void TTbrCustomToolbar::GetBaseSize(POINT& Size) {
  // FBaseSize is stored during a layout, so a pending one has to run before it is read.
  FView->EnsureLayout();
  Size = FBaseSize;
}

int TTbrCustomToolbar::ShrunkLength(TTbrDock* Dock, int Length) {
  if (FShrinkMode != tbsmChevron || !Dock) return Length;
  const bool vertical = Dock->IsVertical();
  POINT tl, br;
  GetDockedNCArea(vertical, tl, br);
  const int nc = vertical ? tl.y + br.y : tl.x + br.x;
  const int offset = Length - nc;
  // No room is left inside the frame, so there is nothing to shrink to.
  if (offset <= 0) return Length;
  POINT size{0, 0}, base{0, 0};
  int lines = 0;
  // Measures what would be shown at this length without changing the view. For Length 200 and a
  // frame of 10 the offset is 190; if the items that fit take 150, the result is 150 + 12 + 10 =
  // 172, and the dock can use the other 28.
  FView->ComputeLayout(false, vertical ? voVertical : voHorizontal, lines, size, base, kChevronSize, offset, 0);
  if (offset >= (vertical ? base.y : base.x)) return Length;  // nothing hidden
  // The shown items, then the chevron.
  return std::min(Length, static_cast<int>(vertical ? size.y : size.x) + kChevronSize + nc);
}

void TTbrCustomToolbar::GetMinShrinkSize(int& Size) {
  FView->EnsureLayout();
  const bool vertical = CurrentDock() && CurrentDock()->IsVertical();
  int first = 0;
  const std::vector<TTbrItemViewer*>* order = FView->PriorityList();
  auto consider = [&](TTbrItemViewer* v) {
    // The first viewer that qualifies sets the size and later ones are passed over. Separators and
    // viewers without an area do not count. If none qualifies, only the frame and the chevron
    // remain; an item of 23 with a frame of 10 gives 45.
    if (first || !v->Show || IsRectEmpty(&v->BoundsRect) || dynamic_cast<TTbrSeparatorItem*>(v->Item)) return;
    first = vertical ? v->BoundsRect.bottom - v->BoundsRect.top : v->BoundsRect.right - v->BoundsRect.left;
  };
  if (order) {
    for (TTbrItemViewer* v : *order) consider(v);
  } else {
    for (int i = 0; i < FView->ViewerCount(); ++i) consider(FView->Viewers(i));
  }
  const POINT nc = GetDockedNCSize();
  Size = first + (vertical ? nc.y : nc.x) + kChevronSize;
}

void TTbrCustomToolbar::IsPointOverChild(POINT Pt, bool& Over) {
  TTbrCustomDockableWindow::IsPointOverChild(Pt, Over);
  if (Over) return;
  // Items have no window of their own, so the base class cannot find them. The hot item is brought
  // up to date for this point first, which also changes the selection. Click-through items still
  // count as bare bar.
  UpdateHotItem(Pt);
  Over = FView->Selected() && !FView->Selected()->Item->Traits().Contains(tbtClickThrough);
}

void TTbrCustomToolbar::UpdateHotItem(POINT ClientPoint) {
  if (!HandleAllocated()) return;
  POINT p = ClientPoint;
  ::ClientToScreen(Handle(), &p);
  // TrackPoint is given screen coordinates, hence the conversion and the need for a handle.
  FView->TrackPoint(&p, true);
}

void TTbrCustomToolbar::MouseMove(TShiftState Shift, int X, int Y) {
  UpdateHotItem(POINT{X, Y});
  TTbrItemViewer* hot = FView->Selected();
  // The hint follows the hot item on each move and is cleared over bare bar, or the text of the
  // item left behind would remain.
  SetHint(hot && !hot->Item->ResolvedOptions().Contains(tboLongHintInMenuOnly) ? hot->Item->Hint() : std::string());
  // Windows reports leaving only once per request, so it is asked for again on each move. The
  // message then clears the hot item in Dispatch.
  RequestMouseLeave(Handle(), TME_LEAVE);
  TTbrCustomDockableWindow::MouseMove(Shift, X, Y);
}

void TTbrCustomToolbar::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TWinControl* parentBefore = Parent();
  TTbrCustomDockableWindow::MouseDown(Button, Shift, X, Y);
  // The base class may have dragged the bar to another dock or frame during the call. A changed
  // parent means that the press has been used up and must not also open an item.
  if (Parent() != parentBefore || Button != mbLeft) return;
  UpdateHotItem(POINT{X, Y});
  TTbrItemViewer* v = FView->Selected();
  if (!v || v->Item->Traits().Contains(tbtClickThrough)) return;
  // Keeps the mouse-leave messages that come during tracking from clearing the selection. The
  // guard resets it however tracking ends.
  FMouseDownTracking = true;
  const auto done = core::OnScopeExit([this] { FMouseDownTracking = false; });
  FView->TrackFromBar(1);
}

void TTbrCustomToolbar::Paint() {
  if (FView) FView->DrawAll(Canvas());
}

void TTbrCustomToolbar::AlignControls(TControl*, RECT&) {
  // Positions of hosted controls come from the item layout, so a request to align means arranging
  // the whole bar, unless a layout is already running.
  if (FAlignLock == 0 && FView) Arrange();
}

void TTbrCustomToolbar::InitiateAction() {
  TTbrCustomDockableWindow::InitiateAction();
  if (UpdateActions) FView->UpdateViewerActions();
}

void TTbrCustomToolbar::GetTabOrderList(std::vector<TWinControl*>& List) {
  TTbrCustomDockableWindow::GetTabOrderList(List);
  for (int i = 0; i < FView->ViewerCount(); ++i) {
    TTbrItemViewer* v = FView->Viewers(i);
    auto* ci = dynamic_cast<TTbrControlItem*>(v->Item);
    // A control whose viewer is off the edge cannot be seen, so Tab must not reach it.
    auto* hidden = ci && v->OffEdge ? dynamic_cast<TWinControl*>(ci->Control()) : nullptr;
    if (!hidden) continue;
    List.erase(std::remove_if(List.begin(), List.end(),
                              [hidden](TWinControl* c) {
                                // Walks up the parents, so that controls nested inside the hidden
                                // one leave the list as well.
                                for (TControl* p = c; p; p = p->Parent())
                                  if (p == hidden) return true;
                                return false;
                              }),
               List.end());
  }
}

void TTbrCustomToolbar::Loaded() {
  // Child controls without a control item get one, in child order.
  for (int i = 0; i < ControlCount(); ++i) {
    // ControlListChanged adds nothing while the form is loading. The gaps are filled here, once
    // the streamed items are present, which avoids a second item for a control that already has
    // one.
    TControl* c = Controls(i);
    bool has = false;
    for (int k = 0; k < FItems->Count() && !has; ++k)
      if (auto* ci = dynamic_cast<TTbrControlItem*>(FItems->GetItem(k))) has = ci->Control() == c;
    if (!has) InsertControlItem(FItems->Count(), c);
  }
  TTbrCustomDockableWindow::Loaded();
}

void TTbrCustomToolbar::InsertControlItem(int Index, TControl* Control) {
  auto* item = TTbrControlItem::CreateControlItem(Owner(), Control);
  FItems->Insert(Index, item);
}

void TTbrCustomToolbar::ControlListChanged(TControl* Control, bool Inserting) {
  if (!FItems) return;  // the tree is going: its control items free their controls
  if (Inserting) {
    // Loaded catches up on controls that arrive from a stream. The search below covers a control
    // that already has its item.
    if (ComponentState().Contains(csLoading) || UpdateLock() > 0) return;
    for (int k = 0; k < FItems->Count(); ++k)
      if (auto* ci = dynamic_cast<TTbrControlItem*>(FItems->GetItem(k)); ci && ci->Control() == Control) return;
    InsertControlItem(FItems->Count(), Control);
    return;
  }
  // The control leaves the bar: its items go, the control stays.
  for (int k = FItems->Count() - 1; k >= 0; --k)
    if (auto* ci = dynamic_cast<TTbrControlItem*>(FItems->GetItem(k)); ci && ci->Control() == Control) {
      // Must be set before the delete, because a control item otherwise frees its control. The
      // loop runs from the end so that a deletion does not shift the indexes still to be visited.
      ci->DontFreeControl = true;
      delete ci;
    }
}

void TTbrCustomToolbar::SetFloatingRightX(int Value) {
  if (FFloatingRightX == Value) return;
  FFloatingRightX = Value;
  // A docked bar only remembers the value; PlaceSettings reads it when the bar floats.
  if (Floating()) {
    UpdateViewProperties();
    Arrange();
  }
}

void TTbrCustomToolbar::SetShrinkMode(TTbrShrinkMode Value) {
  if (FShrinkMode == Value) return;
  FShrinkMode = Value;
  // A new length can move the bar's neighbours, so the whole dock is arranged. A floating bar
  // needs nothing, since its layout does not depend on the shrink mode.
  if (Docked()) CurrentDock()->ArrangeRows();
  else if (!Floating()) Arrange();
}

void TTbrCustomToolbar::SetSystemFont(bool Value) {
  if (FSystemFont == Value) return;
  FSystemFont = Value;
  FView->InvalidateLayout();
  Arrange();
}

void TTbrCustomToolbar::SetMenuBar(bool Value) {
  if (FMenuBar == Value) return;
  FMenuBar = Value;
  // Alt with a letter reaches the bar through the form's menu-key offer (csMenuEvents).
  TControlStyle cs = ControlStyle();
  if (Value) cs.Include(csMenuEvents);
  else cs.Exclude(csMenuEvents);
  SetControlStyle(cs);
  TTbrViewStyle st = FView->Style();
  if (Value) st.Include(gvsMenuBar);
  else st.Exclude(gvsMenuBar);
  FView->SetStyle(st);
  // While loading, these properties come from the stream, and setting them here could overwrite
  // values already read.
  if (!ComponentState().Contains(csLoading)) {
    SetFullSize(Value);
    SetShrinkMode(Value ? tbsmWrap : tbsmChevron);
    SetCloseButton(!Value);
    SetProcessShortCuts(Value);
  }
}

void TTbrCustomToolbar::SetProcessShortCuts(bool Value) {
  FProcessShortCuts = Value;
  // The wish is stored above in any case, but a bar in the designer is never registered.
  // FShortCutsRegistered keeps a bar from entering the list twice.
  if (ComponentState().Contains(csDesigning) || Value == FShortCutsRegistered || !Application) return;
  auto& bars = ShortCutBars();
  if (Value) {
    // One hook serves all bars: the first to register installs it and the last to leave removes
    // it.
    if (bars.empty()) Application->HookMainWindow(ShortCutHook, &kShortCutHookKey);
    bars.push_back(this);
  } else {
    bars.erase(std::remove(bars.begin(), bars.end(), this), bars.end());
    if (bars.empty()) Application->UnhookMainWindow(&kShortCutHookKey);
  }
  FShortCutsRegistered = Value;
}

// The active form's bars first, then the main form's; a bar whose form is disabled (a
// modal dialog is up) hears nothing.
bool TTbrCustomToolbar::ShortCutHook(TMessage& Message) {
  if (Message.Msg != CM_APPKEYDOWN) return false;
  std::vector<TCustomForm*> forms;
  if (Screen && Screen->ActiveForm()) forms.push_back(Screen->ActiveForm());
  // The main form is added only if it is not already there as the active form, so no bar is asked
  // twice.
  if (Application->MainForm() && (forms.empty() || forms[0] != Application->MainForm()))
    forms.push_back(Application->MainForm());
  for (TCustomForm* form : forms) {
    // A copy: a handler may free a bar.
    const std::vector<TTbrCustomToolbar*> bars = ShortCutBars();
    for (TTbrCustomToolbar* bar : bars) {
      // The copy may hold a bar that an earlier handler has freed. The pointer is looked up in the
      // live list before anything is read through it.
      if (std::find(ShortCutBars().begin(), ShortCutBars().end(), bar) == ShortCutBars().end()) continue;
      if (bar->GetToplevelForm() != form || !form->HandleAllocated() || !IsWindowEnabled(form->Handle())) continue;
      bool handled = false;
      // The bar's own event goes before its items. The first taker sets the result and ends the
      // search, so of two bars on one form the one registered earlier wins.
      if (bar->OnShortCut) bar->OnShortCut(Message, handled);
      if (!handled) handled = bar->Items()->IsShortCut(Message);
      if (handled) {
        Message.Result = 1;
        return true;
      }
    }
  }
  return false;
}

bool TTbrCustomToolbar::MenuBarHasAccel(char16_t Key, LPARAM KeyData) {
  // Only Alt with the letter: a plain letter in a dialog stays the bar's.
  if (!(KeyData & (1 << 29)) && GetKeyState(VK_MENU) >= 0) return false;
  TCustomForm* form = GetParentForm(this);
  if (!form) return false;
  for (int i = 0; i < form->ComponentCount(); ++i) {
    auto* bar = dynamic_cast<TTbrCustomToolbar*>(form->Components(i));
    // Another menu bar on the form that is visible and enabled takes precedence: if one of its
    // enabled items has the letter, this bar leaves the key to it.
    if (!bar || bar == this || !bar->FMenuBar || !bar->FView || !bar->Enabled() || !bar->Showing()) continue;
    bool only = false;
    if (TTbrItemViewer* v = bar->FView->NextAccelViewer(nullptr, Key, only, true); v && v->Item->Enabled()) return true;
  }
  return false;
}

bool TTbrCustomToolbar::KeyboardOpen(char16_t Key, bool RequirePrimary) {
  FView->ShowAccels(true);
  TTbrItemViewer* v = nullptr;
  if (Key) {
    bool only = false;
    v = FView->NextAccelViewer(nullptr, Key, only, RequirePrimary);
    // A disabled item does not use up the key, so the caller can offer it elsewhere.
    if (!v || !v->Item->Enabled()) return false;
    const auto hide = core::OnScopeExit([this] { FView->ShowAccels(false); });
    const bool submenu = v->Item->Traits().Contains(tbtSubmenu);
    // A single match acts directly: a plain item is clicked, and one with a submenu is selected
    // and tracked. With several matches a menu bar selects the first and waits for the user, while
    // another bar only uses up the key.
    if (only && !submenu) {
      v->Item->Click();
    } else if (only) {
      FView->SetSelected(v);
      FView->TrackFromBar(6);
    } else if (FMenuBar) {
      FView->SetSelected(v);
      FView->TrackFromBar(4);
    }
    return true;
  }
  // Key 0 means that no letter was given, as when Alt is pressed alone, so tracking starts at the
  // first selectable item.
  v = FView->FirstSelectable();
  if (!v) return false;
  const auto hide = core::OnScopeExit([this] { FView->ShowAccels(false); });
  FView->SetSelected(v);
  FView->TrackFromBar(4);
  return true;
}

void TTbrCustomToolbar::Dispatch(TMessage& Message) {
  // There is no view early in construction or late in destruction, and the cases below use it
  // freely.
  if (!FView) {
    TTbrCustomDockableWindow::Dispatch(Message);
    return;
  }
  switch (Message.Msg) {
    case CM_CONTROLCHANGE:
      TTbrCustomDockableWindow::Dispatch(Message);
      // An arriving control is handled after the base class has seen the message, a leaving one
      // before it.
      if (Message.LParam) ControlListChanged(reinterpret_cast<TControl*>(Message.WParam), true);
      return;
    case CM_CONTROLLISTCHANGE:
      if (!Message.LParam) ControlListChanged(reinterpret_cast<TControl*>(Message.WParam), false);
      break;
    case CM_DIALOGCHAR:
      // Menu bars stay out here because they receive their letters through WM_SYSCOMMAND below. A
      // letter claimed by a menu bar of the form is left to that bar.
      if (!FMenuBar && Enabled() && Showing() && Message.WParam != 0 &&
          !MenuBarHasAccel(static_cast<char16_t>(Message.WParam), Message.LParam) &&
          KeyboardOpen(static_cast<char16_t>(Message.WParam), true)) {
        Message.Result = 1;
        return;
      }
      break;
    case CM_DIALOGKEY:
      if (FMenuBar && Message.WParam == VK_MENU) FView->ShowAccels(true);
      break;
    case WM_SYSCOMMAND:
      // Windows uses the low four bits of the command itself, so they are masked off. Alt with
      // Space is left to the system menu, and a held mouse capture means that another operation is
      // under way.
      if ((Message.WParam & 0xFFF0) == SC_KEYMENU && FMenuBar && Enabled() && Showing() && Message.LParam != ' ' &&
          !GetCapture()) {
        if (KeyboardOpen(static_cast<char16_t>(Message.LParam), false)) {
          // Non-zero: the form offering the key stops there.
          Message.Result = 1;
          return;
        }
      }
      break;
    case CM_MOUSELEAVE:
    case WM_MOUSELEAVE:
      // During tracking or capture the pointer may leave the bar while its item has to stay
      // selected.
      if (!FMouseDownTracking && GetCapture() != Handle() && !FView->State().Contains(vsTracking))
        FView->SetSelected(nullptr);
      break;
    case CM_HINTSHOW: {
      // The hint of the viewer under the hint's cursor position, for as long as the
      // cursor stays on that viewer.
      auto* info = reinterpret_cast<THintInfo*>(Message.LParam);
      info->HintStr.clear();
      if (TTbrItemViewer* v = FView->ViewerAtPoint(info->CursorPos); v && !IsRectEmpty(&v->BoundsRect)) {
        info->CursorRect = v->BoundsRect;
        info->HintStr = v->Item->HintText();
      }
      Message.Result = 0;
      return;
    }
    case CM_SHOWHINTCHANGED: {
      TTbrViewStyle st = FView->Style();
      if (ShowHint()) st.Include(gvsShowHints);
      else st.Exclude(gvsShowHints);
      FView->SetStyle(st);
      break;
    }
    case CM_FONTCHANGED:
      // A bar with the system font does not draw with its own font, so a change to that has no
      // effect on the layout.
      if (!FSystemFont) {
        FView->InvalidateLayout();
        Arrange();
      }
      break;
    default: break;
  }
  TTbrCustomDockableWindow::Dispatch(Message);
}

// --- floating resizing ----------------------------------------------------------

void TTbrCustomToolbar::GetFloatingSizes(std::vector<POINT>& List) {
  // Every wrap width from the unwrapped one down to 8 that the layout takes exactly; of
  // widths with the same number of lines only the narrowest is kept.
  const int saved = FFloatingRightX;
  // PlaceSettings reads the field, so each trial width has to be written to it. The guard puts the
  // real value back even if a layout throws.
  const auto restore = core::OnScopeExit([this, saved] { FFloatingRightX = saved; });
  std::vector<int> lines;
  FFloatingRightX = 0;
  POINT s0 = LayoutContents(false, dkFloating, true, nullptr);
  List.push_back(s0);
  lines.push_back(FWrappedLines);
  int w = s0.x - 1;
  while (w >= 8) {
    FFloatingRightX = w;
    const POINT s = LayoutContents(false, dkFloating, true, nullptr);
    // The contents cannot get narrower than this, so smaller widths would bring nothing new.
    if (w < s.x) break;
    if (w == s.x) {
      // Same number of lines as the last entry, so the narrower size replaces it and the list
      // holds one size for each line count.
      if (!lines.empty() && lines.back() == FWrappedLines) {
        List.back() = s;
      } else {
        List.push_back(s);
        lines.push_back(FWrappedLines);
      }
      --w;
    } else {
      // Jumps to the width really needed. A trial at 199 that needs only 150 goes on at 150, which
      // then fits exactly and is recorded.
      w = s.x;
    }
  }
}

void TTbrCustomToolbar::SizingBegin(int SizeHandle) {
  TTbrFloatingWindowParent* frame = FloatParent();
  // Without a floating frame FSizing stays empty, and the later sizing calls then do nothing.
  if (!frame) return;
  FSizing = std::make_unique<TSizingState>();
  TSizingState& st = *FSizing;
  st.SizeHandle = SizeHandle;
  GetWindowRect(frame->Handle(), &st.StartFrame);
  POINT origin{0, 0};
  ::ClientToScreen(Handle(), &origin);
  // SizingTrack takes this off twice to get from an outer width to a client width: 206 with an
  // offset of 3 gives 200.
  st.ClientOffset = origin.x - st.StartFrame.left;
  st.SavedRightX = FFloatingRightX;
  GetFloatingSizes(st.Sizes);
  POINT tl, br;
  GetFloatingNCArea(this, tl, br);
  // The layout gives client sizes, but the drag works on the outer rectangle, so the frame is
  // added to each.
  for (POINT& p : st.Sizes) p.x += tl.x + br.x, p.y += tl.y + br.y;
  const bool byHeight = SizeHandle == 2 || SizeHandle == 5;
  std::sort(st.Sizes.begin(), st.Sizes.end(),
            [byHeight](POINT a, POINT b) { return byHeight ? a.y < b.y : a.x < b.x; });
  const int cur = byHeight ? st.StartFrame.bottom - st.StartFrame.top : st.StartFrame.right - st.StartFrame.left;
  // The snap shrinks so that the neighbouring sizes can still be reached.
  for (size_t i = 0; i < st.Sizes.size(); ++i) {
    const int len = byHeight ? st.Sizes[i].y : st.Sizes[i].x;
    if (len == cur) continue;
    // One less than the distance to the nearest other size, and never above 12: with 200 now and
    // 206 next to it the snap is 5, with 230 it stays 12.
    st.Snap = std::max(0, std::min(st.Snap, std::abs(len - cur) - 1));
  }
  // Starts with the present value, so accepting without any movement changes nothing.
  st.WrapWidth = FFloatingRightX;
}

bool TTbrCustomToolbar::SizingTrack(RECT& NewRect, const RECT& OrigRect) {
  if (!FSizing || FSizing->Sizes.empty()) return false;
  TSizingState& st = *FSizing;
  const bool byHeight = st.SizeHandle == 2 || st.SizeHandle == 5;
  const RECT& start = st.StartFrame;
  const int startLen = byHeight ? start.bottom - start.top : start.right - start.left;
  int want = byHeight ? NewRect.bottom - NewRect.top : NewRect.right - NewRect.left;
  if (std::abs(want - startLen) <= st.Snap) want = startLen;
  const auto key = [byHeight](POINT p) { return byHeight ? p.y : p.x; };
  POINT chosen = st.Sizes.back();
  bool widest = true;
  // Growing takes the next size up and shrinking the next one down, so the frame moves ahead of
  // the pointer. With sizes 100, 150 and 200 and a start at 150, 170 gives 200 and 130 gives 100,
  // while 160 lies within the snap and stays at 150. Beyond the list the last or first size is
  // used.
  if (want >= startLen) {
    for (size_t i = 0; i < st.Sizes.size(); ++i)
      if (key(st.Sizes[i]) >= want) {
        chosen = st.Sizes[i];
        widest = i + 1 == st.Sizes.size();
        break;
      }
  } else {
    chosen = st.Sizes.front();
    widest = st.Sizes.size() == 1;
    for (size_t i = st.Sizes.size(); i-- > 0;)
      if (key(st.Sizes[i]) <= want) {
        chosen = st.Sizes[i];
        widest = i + 1 == st.Sizes.size();
        break;
      }
  }
  const RECT before = NewRect;
  const bool leftMoves = st.SizeHandle == 0 || st.SizeHandle == 3 || st.SizeHandle == 6;
  const bool topMoves = st.SizeHandle == 2 || st.SizeHandle == 3 || st.SizeHandle == 4;
  // The side opposite the dragged one stays fixed: with OrigRect.right 500 and a chosen width of
  // 200 the left side goes to 300. Both dimensions are set even if one edge is dragged, as a new
  // width brings a new height.
  if (leftMoves) NewRect.left = OrigRect.right - chosen.x;
  else NewRect.left = OrigRect.left, NewRect.right = OrigRect.left + chosen.x;
  if (leftMoves) NewRect.right = OrigRect.right;
  if (topMoves) NewRect.top = OrigRect.bottom - chosen.y, NewRect.bottom = OrigRect.bottom;
  else NewRect.top = OrigRect.top, NewRect.bottom = OrigRect.top + chosen.y;
  st.WrapWidth = widest ? 0 : chosen.x - 2 * st.ClientOffset;
  // True tells the caller that the rectangle it passed in has been altered.
  return !EqualRect(&before, &NewRect);
}

void TTbrCustomToolbar::SizingTrackAccept() {
  // Only here does the chosen width reach the bar and rearrange it; during the drag it is kept in
  // FSizing alone.
  if (FSizing) SetFloatingRightX(FSizing->WrapWidth);
}

void TTbrCustomToolbar::SizingEnd() { FSizing.reset(); }

// --- the position store ---------------------------------------------------------

void TTbrCustomToolbar::LoadPositionData(const TTbrPositionReader& Reader) {
  // A missing entry reads as 0 and a negative one is raised to it, which means unwrapped.
  SetFloatingRightX(std::max(0, Reader.ReadInteger(Name(), "FloatRightX", 0)));
}

void TTbrCustomToolbar::SavePositionData(const TTbrPositionWriter& Writer) {
  Writer.WriteInteger(Name(), "FloatRightX", FFloatingRightX);
}
