// The themed page control: tab sheets, the tab strip in the non-client area, its measuring,
// painting, scrolling and the clicks on tabs.
#include "hue/controls/HuePgCtl.h"

#include <algorithm>

#include "hue/HueList.h"
#include "hue/controls/HueHintWnd.h"
#include "hue/controls/HueImgFrm.h"
#include "hue/controls/HueUxTheme.h"
#include "platform/core/CodePages.h"
#include "platform/core/ScopeGuard.h"
#include "platform/gui/UxTheme.h"
#include "platform/rtl/SysUtils.h"

// ---------------------------------------------------------------------------------
// The sheet

THueTabSheet::THueTabSheet(TComponent* AOwner) : TCustomControl(AOwner) {
  // A sheet starts hidden and becomes visible through ChangeActivePage. THuePageControl::Paint
  // relies on this: it takes any visible sheet as proof that the client area is already covered.
  SetAlign(alClient);
  TControlStyle style = ControlStyle();
  style.Include(csAcceptsControls);
  style.Include(csNoDesignVisible);
  SetControlStyle(style);
  SetColor(clBtnFace);
  SetVisible(false);
}

// RemovePage runs while this object is still whole, because it reads the sheet's place in the list
// and hides the sheet. When the page control dies first, its destructor has already cleared
// FPageControl, so that call is skipped.
THueTabSheet::~THueTabSheet() {
  if (FPageControl) FPageControl->RemovePage(this);
  FPageControl = nullptr;
  if (FTabMenu) FTabMenu->RemoveFreeNotification(this);
}

void THueTabSheet::SetParentComponent(TComponent* Value) {
  // The resource's nesting puts the sheet into its page control's list.
  if (auto* pc = dynamic_cast<THuePageControl*>(Value)) SetPageControl(pc);
}

// Moves the sheet from its old page control to Value; null just takes it out and leaves it without
// a parent. The old control must let go before FPageControl changes, as RemovePage chooses a new
// active page there. InsertPage ignores a sheet that is already listed, so a repeated insert does
// no harm.
void THueTabSheet::SetPageControl(THuePageControl* Value) {
  if (FPageControl == Value) return;
  if (FPageControl) FPageControl->RemovePage(this);
  FPageControl = Value;
  SetParent(Value);
  if (Value) {
    Value->InsertPage(this);
    if (FTabVisible) Value->RedrawTabs(false);
    // The first sheet to join a control without an active page becomes the active one. During
    // loading SetActivePage only stores the pointer, and Loaded activates it later.
    if (!Value->ActivePage()) Value->SetActivePage(this);
  }
  // SWP_FRAMECHANGED makes Windows send WM_NCCALCSIZE again. The sheet's frame depends on the
  // theme and border of its page control, so a window made under another parent needs a new frame.
  if (ThemesBound && HandleAllocated())
    SetWindowPos(Handle(), nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
}

int THueTabSheet::PageIndex() const { return FPageControl ? FPageControl->FPages->IndexOf(this) : -1; }

// Without a page control the call is ignored. With three pages the highest index accepted is 2; a
// larger one throws before the list is touched.
void THueTabSheet::SetPageIndex(int Value) {
  if (!FPageControl) return;
  const int last = FPageControl->PageCount() - 1;
  if (Value > last)
    throw EListError(Format("%d is an invalid PageIndex value.  PageIndex must be between 0 and %d", {Value, last}));
  // Taken before the move only to learn whether the sheet has a tab on the strip. A sheet without
  // one changes its place in the list and the strip is left alone.
  const int had = TabIndex();
  FPageControl->FPages->Move(PageIndex(), Value);
  if (had >= 0) FPageControl->UpdateTabs(false);
}

// Counts just the sheets with a shown tab, so it can differ from PageIndex. With pages A, B, C and
// B's tab hidden, C has PageIndex 2 but TabIndex 1. The result is -1 when this sheet's own tab is
// not shown.
int THueTabSheet::TabIndex() const {
  if (!TabShowing()) return -1;
  int n = 0;
  for (int i = 0; i < FPageControl->PageCount(); ++i) {
    THueTabSheet* p = FPageControl->Pages(i);
    if (p == this) return n;
    if (p->TabShowing()) ++n;
  }
  return -1;
}

void THueTabSheet::SetCaption(const std::u16string& Value) {
  if (FCaption == Value) return;
  FCaption = Value;
  // A new text can change the tab's width, so this goes through UpdateTabs, while SetImageIndex
  // gets by with RedrawTabs.
  if (FTabVisible && FPageControl) FPageControl->UpdateTabs(false);
}

void THueTabSheet::SetHint(const std::u16string& Value) { SetWideHint(this, FHint, Value); }

void THueTabSheet::SetImageIndex(int Value) {
  if (FImageIndex == Value) return;
  FImageIndex = Value;
  if (FTabVisible && FPageControl) FPageControl->RedrawTabs(false);
}

void THueTabSheet::SetTabVisible(bool Value) {
  if (FTabVisible == Value) return;
  // TabShowing is compared before and after, as the flag alone need not change what is on the
  // strip. TabShowing must stay false without a page control: this setter, SetTabEnabled and
  // TabIndex use FPageControl unchecked once it returns true.
  const bool was = TabShowing();
  FTabVisible = Value;
  if (was != TabShowing()) FPageControl->UpdateTabs(false);
}

void THueTabSheet::SetTabEnabled(bool Value) {
  if (FTabEnabled == Value) return;
  FTabEnabled = Value;
  if (TabShowing()) FPageControl->RedrawTabs(false);
}

void THueTabSheet::SetTabColor(TColor Value) {
  if (FTabColor == Value) return;
  FTabColor = Value;
  if (Parent() && FPageControl) FPageControl->RedrawTabs(false);
}

void THueTabSheet::SetUseTabColor(bool Value) {
  if (FUseTabColor == Value) return;
  FUseTabColor = Value;
  if (Parent() && FPageControl) FPageControl->RedrawTabs(false);
}

void THueTabSheet::SetShowCloseButton(bool Value) {
  if (FShowCloseButton == Value) return;
  FShowCloseButton = Value;
  // The pressed state is dropped along with the change, so a button that is taken away and brought
  // back does not reappear pressed.
  FCloseButtonDown = false;
  if (HandleAllocated() && FPageControl && FPageControl->CloseButtonMode() != cbmNone) FPageControl->RedrawTabs(true);
}

// The menu is only referred to. The free notification lets Notification clear the pointer when the
// menu is destroyed first, and it is withdrawn from the old menu before the switch.
void THueTabSheet::SetTabMenu(TPopupMenu* Value) {
  if (FTabMenu == Value) return;
  if (FTabMenu) FTabMenu->RemoveFreeNotification(this);
  FTabMenu = Value;
  if (Value) Value->FreeNotification(this);
}

void THueTabSheet::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomControl::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FTabMenu) FTabMenu = nullptr;
}

void THueTabSheet::DoShow() {
  if (OnShow) OnShow(this);
}

void THueTabSheet::DoHide() {
  if (OnHide) OnHide(this);
}

// Paints by the first source that applies: the theme's pane, then the image form's background,
// then a solid fill with Color. Result is set to 1 at the start, so Windows does not erase again
// whichever branch is taken.
void THueTabSheet::EraseBackground(TMessage& Message) {
  Message.Result = 1;
  HDC dc = reinterpret_cast<HDC>(Message.WParam);
  if (!dc) return;
  const RECT r = ClientRect();
  THuePageControl* pc = FPageControl;
  if (pc && pc->IsThemed()) {
    // The pane part reaches beyond the sheet so its border lies outside the client.
    RECT wr{};
    GetWindowRect(Handle(), &wr);
    // Screen coordinates become client coordinates, which is what the DC uses. For a window at
    // (100, 100) whose client area starts at (102, 102), the left and top edges come out as -2.
    MapWindowPoints(nullptr, Handle(), reinterpret_cast<POINT*>(&wr), 2);
    // The factor is one higher here than in NCPaintThemed for the same ShowBorder setting.
    const RECT pane = PaneRect(dc, wr, pc->ShowBorder() ? 1 : 2);
    DrawThemeBackground(pc->Theme(), dc, 9, 0, &pane, nullptr);
    return;
  }
  // The image form is left out in the designer. If it paints nothing, the call returns false and
  // the solid fill below takes over.
  if (pc && pc->ImageForm() && !ComponentState().Contains(csDesigning) &&
      PaintImageFormBackground(this, pc->ImageForm(), dc, r))
    return;
  HBRUSH b = CreateSolidBrush(ColorToRGB(Color()));
  FillRect(dc, &r, b);
  DeleteObject(b);
}

// Needs a page control with an open theme; both callers are reached only when IsThemed holds. For
// a base of (0, 0, 200, 100), border widths of 2 and K = 1, the result is (-2, -2, 202, 102), and
// with tabs on top the top edge moves on to -4.
RECT THueTabSheet::PaneRect(HDC DC, RECT Base, int K) const {
  // The pane's border widths, K times outward, and one more on the side of the tabs.
  THuePageControl* pc = FPageControl;
  // Starting from Base gives border widths of zero if the theme call fails and leaves content
  // untouched.
  RECT content = Base;
  GetThemeBackgroundContentRect(pc->Theme(), DC, 9, 0, &Base, &content);
  const int bx = content.left - Base.left, by = content.top - Base.top;
  RECT r = Base;
  InflateRect(&r, K * bx, K * by);
  const THueTabStyle s = pc->Style();
  // The extra width on the tab side applies to these four styles, and only while the tabs are
  // shown.
  if (pc->ShowTabs() && (s == etsTabs || s == etsNetTabs || s == etsFlatTabs || s == etsAngledTabs)) {
    switch (pc->TabPosition()) {
      case etpTop: r.top -= by; break;
      case etpBottom: r.bottom += by; break;
      case etpRight: r.right += bx; break;
      case etpLeft: r.left -= bx; break;
    }
  }
  return r;
}

void THueTabSheet::NCPaintThemed() {
  // The pane's background around the client area, on the window DC.
  RECT wr{};
  GetWindowRect(Handle(), &wr);
  const POINT client = ClientToScreen(POINT{0, 0});
  const RECT cr = ClientRect();
  // The client area in window coordinates, since a window DC has its origin at the window's
  // corner. A window at (100, 50) with a client area of 196 by 96 starting at screen (102, 52)
  // gives (2, 2, 198, 98). It must be worked out before wr is moved to the origin below.
  RECT inner{client.x - wr.left, client.y - wr.top, client.x - wr.left + cr.right, client.y - wr.top + cr.bottom};
  OffsetRect(&wr, -wr.left, -wr.top);
  HDC dc = GetWindowDC(Handle());
  // Keeps the frame painting off the client area, which EraseBackground fills itself.
  ExcludeClipRect(dc, inner.left, inner.top, inner.right, inner.bottom);
  const RECT pane = PaneRect(dc, wr, FPageControl->ShowBorder() ? 0 : 1);
  DrawThemeBackground(FPageControl->Theme(), dc, 9, 0, &pane, nullptr);
  ReleaseDC(Handle(), dc);
}

void THueTabSheet::CreateWnd() {
  TCustomControl::CreateWnd();
  if (FPageControl && FPageControl->IsThemed()) {
    // Has the frame measured again now that the window exists, then repaints frame and client area
    // together, so both show the same pane.
    SetWindowPos(Handle(), nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
    RedrawWindow(Handle(), nullptr, nullptr, RDW_FRAME | RDW_ERASE | RDW_INVALIDATE);
  }
}

void THueTabSheet::WndProc(TMessage& Message) {
  // Read before the message is handled, so the WM_THEMECHANGED branch goes by the state the sheet
  // had when the message arrived.
  const bool themed = FPageControl && FPageControl->IsThemed();
  switch (Message.Msg) {
    case WM_NCCALCSIZE:
      if (!themed) break;
      // With a border the pane's border is the sheet's frame.
      if (FPageControl->ShowBorder() && Message.LParam) {
        // LParam points to a RECT or to an NCCALCSIZE_PARAMS, whose first member is a RECT, so the
        // cast holds for both forms of the message. If the theme call fails the rectangle stays
        // whole.
        auto* rc = reinterpret_cast<RECT*>(Message.LParam);
        RECT content = *rc;
        if (GetThemeBackgroundContentRect(FPageControl->Theme(), nullptr, 9, 0, rc, &content) == S_OK) *rc = content;
      }
      // Zero with an unchanged rectangle makes the client area cover the whole window, which is
      // the case for a themed sheet without a border.
      Message.Result = 0;
      return;
    case WM_NCPAINT:
      if (!themed) break;
      NCPaintThemed();
      Message.Result = 0;
      return;
    case WM_THEMECHANGED:
      TCustomControl::WndProc(Message);
      if (themed && HandleAllocated()) {
        SetWindowPos(Handle(), nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
        RedrawWindow(Handle(), nullptr, nullptr, RDW_FRAME | RDW_ERASE | RDW_INVALIDATE);
      }
      return;
    case WM_ERASEBKGND: EraseBackground(Message); return;
    case CM_DIALOGCHAR:
      // A sheet with a hidden tab does not answer to its accelerator. The wide caption is
      // converted because the test works on 8-bit text, and Result 1 ends the search for a taker.
      if (Enabled() && FTabVisible && FPageControl &&
          IsAccel(static_cast<WORD>(Message.WParam), WideToAnsi(FCaption))) {
        FPageControl->SetActivePage(this);
        Message.Result = 1;
        return;
      }
      break;
    case CM_HINTSHOW:
      TCustomControl::WndProc(Message);
      HueHintShow(*reinterpret_cast<THintInfo*>(Message.LParam), TControl::Hint(), FHint);
      return;
    case CM_SHOWINGCHANGED:
      // The base class goes first, so that Showing already tells the new state when OnShow or
      // OnHide is chosen.
      TCustomControl::WndProc(Message);
      if (Showing()) DoShow();
      else DoHide();
      return;
    default: break;
  }
  TCustomControl::WndProc(Message);
}

// ---------------------------------------------------------------------------------
// The page control: construction and properties

THuePageControl::THuePageControl(TComponent* AOwner) : THueXPThemedControl(AOwner) {
  SetBounds(Left(), Top(), 289, 193);
  SetControlStyle(TControlStyle{csOpaque, csDoubleClicks});
  SetParentColor(true);
  FPages = std::make_unique<THueList>();
  FTabs = std::make_unique<THueTabs>(this);
  FHotTrackFont = std::make_unique<TFont>();
  FHotTrackFont->SetColor(clBlue);
  FActiveTabFont = std::make_unique<TFont>();
  FHintTimer = std::make_unique<THueTimer>();
  FHintTimer->Interval = 1000;
  FHintTimer->OnTimer = [this](TObject* Sender) { ShowTabHint(Sender); };
  FImageLink = std::make_unique<TChangeLink>();
  // A change in the image list may alter the image size and with it the tabs, hence UpdateTabs.
  // The image form below affects painting alone, so its link redraws the strip and the active
  // sheet.
  FImageLink->OnChange = [this](TObject*) { UpdateTabs(false); };
  FImgFormLink = std::make_unique<TImgFormChangeLink>();
  FImgFormLink->Sender = this;
  FImgFormLink->OnChange = [this](TObject*) {
    RedrawTabs(false);
    if (FActivePage) FActivePage->Invalidate();
  };
  UpdateNetTabColor();
}

// The timer goes first, so it cannot call ShowTabHint during the teardown. Both change links are
// unregistered before their unique_ptr members free them, otherwise the image list and the image
// form would keep dangling links.
THuePageControl::~THuePageControl() {
  FHintTimer.reset();
  HideTabHint();
  delete FScrollTimer;
  FScrollTimer = nullptr;
  // Cuts each sheet loose, because sheets owned by this control are destroyed later by the base
  // class. Their destructors would otherwise call RemovePage on a control whose list is gone.
  for (int i = 0; i < PageCount(); ++i) Pages(i)->FPageControl = nullptr;
  FPages->Clear();
  SetImageForm(nullptr);
  if (FImages) FImages->UnRegisterChanges(FImageLink.get());
}

int THuePageControl::PageCount() const { return FPages->Count(); }

THueTabSheet* THuePageControl::Pages(int Index) const { return static_cast<THueTabSheet*>(FPages->GetItem(Index)); }

// The new sheet is owned by this control, joins at the end of the list and becomes active if no
// page was.
THueTabSheet* THuePageControl::NewPage() {
  auto* sheet = new THueTabSheet(this);
  sheet->SetPageControl(this);
  return sheet;
}

bool THuePageControl::HasVisibleTabs() const {
  for (int i = 0; i < PageCount(); ++i)
    if (Pages(i)->TabVisible()) return true;
  return false;
}

void THuePageControl::InsertPage(THueTabSheet* Page) {
  if (FPages->IndexOf(Page) >= 0) return;
  // The state before the insert is kept to see whether the first visible tab has just arrived,
  // since then the strip itself appears. In multiline mode a further tab can change the rows, so
  // the layout is redone each time.
  const bool had = HasVisibleTabs();
  FPages->Add(Page);
  Page->FPageControl = this;
  if (IsThemed() && Page->HandleAllocated())
    SetWindowPos(Page->Handle(), nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
  if (had != HasVisibleTabs() || FMultiline) UpdateTabs(false);
}

// Takes the page out and clears every pointer this control holds to it. Neighbours have to be
// found while the page is still listed, because FindNextPage starts from its index.
void THuePageControl::RemovePage(THueTabSheet* Page) {
  const bool had = HasVisibleTabs();
  // In the designer pages with hidden tabs qualify as well, so the removal can land on any page
  // that remains.
  const bool visibleTabs = !ComponentState().Contains(csDesigning);
  if (Page == FFirstTab) FFirstTab = FindNextPage(FFirstTab, false, visibleTabs, false);
  THueTabSheet* successor = nullptr;
  const bool wasActive = Page == FActivePage;
  // With pages A, B, C and C active, the forward search wraps round and yields A. With a single
  // page it yields that same page, which is sorted out below.
  if (wasActive) successor = FindNextPage(Page, true, visibleTabs, false);
  if (FDefaultPage == Page) FDefaultPage = nullptr;
  Page->FPageControl = nullptr;
  FPages->Remove(Page);
  if (FHotTab == Page) FHotTab = nullptr;
  if (FPressedTab == Page) FPressedTab = nullptr;
  if (FUndockingPage == Page) FUndockingPage = nullptr;
  // The backward search above also returns the page itself when no other qualifies, so the pointer
  // is cleared here in that case.
  if (FFirstTab == Page) FFirstTab = nullptr;
  if (FDragSource == Page) FDragSource = nullptr;
  if (wasActive) {
    if (successor == Page) successor = nullptr;
    // The page is gone from the list: the writer sees no active page to compare with.
    FActivePage = nullptr;
    Page->SetVisible(false);
    // The successor passes through OnChanging like any other page; if it is refused, no page is
    // active. Without a successor, Change still reports that the active page has gone.
    if (successor) SetActivePage(successor);
    else if (!ComponentState().Contains(csDestroying)) Change();
  }
  if (ComponentState().Contains(csDestroying)) return;
  if (had != HasVisibleTabs() || FMultiline) UpdateTabs(false);
  else RedrawTabs(false);
}

// Walks the list in a ring for at most one full round, so CurPage itself is the last candidate and
// is returned when it alone qualifies. Callers that need a different page must compare the result.
THueTabSheet* THuePageControl::FindNextPage(THueTabSheet* CurPage, bool GoForward, bool CheckTabVisible,
                                            bool CheckTabEnabled) const {
  const int n = PageCount();
  if (n == 0) return nullptr;
  int start = CurPage ? FPages->IndexOf(CurPage) : -1;
  // With no valid start, the first step has to land on an end of the list. For three pages,
  // forward starts at 2 and looks at 0 first; backward starts at 0 and looks at 2 first.
  if (start < 0) start = GoForward ? n - 1 : 0;
  int i = start;
  const bool designing = ComponentState().Contains(csDesigning);
  for (int step = 0; step < n; ++step) {
    // Adding n before the subtraction keeps the index from going negative: from 0 with three
    // pages, (0 + 3 - 1) % 3 is 2.
    i = GoForward ? (i + 1) % n : (i + n - 1) % n;
    THueTabSheet* p = Pages(i);
    if (CheckTabVisible && !p->TabVisible()) continue;
    if (CheckTabEnabled && !p->TabEnabled() && !designing) continue;
    return p;
  }
  return nullptr;
}

int THuePageControl::ActivePageIndex() const { return FActivePage ? FPages->IndexOf(FActivePage) : -1; }

// An index outside the list deselects: the active page becomes null, provided CanChange agrees.
void THuePageControl::SetActivePageIndex(int Value) {
  SetActivePage(Value >= 0 && Value < PageCount() ? Pages(Value) : nullptr);
}

// When the active page has no shown tab, the nearest later page with one stands in, then the
// nearest earlier one. With pages A, B, C, where B is active and its tab hidden, the result is 1,
// the tab of C.
int THuePageControl::TabIndex() const {
  if (!FActivePage) return -1;
  if (FActivePage->TabShowing()) return FActivePage->TabIndex();
  const int at = FPages->IndexOf(FActivePage);
  for (int i = at + 1; i < PageCount(); ++i)
    if (Pages(i)->TabShowing()) return Pages(i)->TabIndex();
  for (int i = at - 1; i >= 0; --i)
    if (Pages(i)->TabShowing()) return Pages(i)->TabIndex();
  return -1;
}

void THuePageControl::SetTabIndex(int Value) {
  if (ComponentState().Contains(csLoading)) {
    // Kept, never applied: the resource's ActivePage decides.
    FLoadedTabIndex = Value;
    return;
  }
  if (Value == -1) {
    SetActivePage(nullptr);
    return;
  }
  // Value counts visible tabs rather than pages. A value past the last visible tab ends the loop
  // and leaves the active page as it is.
  int n = 0;
  for (int i = 0; i < PageCount(); ++i) {
    THueTabSheet* p = Pages(i);
    if (!p->TabVisible()) continue;
    if (n == Value) {
      if (p != FActivePage) SetActivePage(p);
      return;
    }
    ++n;
  }
}

// A disabled tab is refused by default, except in the designer, but OnChanging has the last word
// and can turn the answer either way. NewPage is null when the control is about to have no active
// page.
bool THuePageControl::CanChange(THueTabSheet* NewPage) {
  bool allow = !NewPage || NewPage->TabEnabled() || ComponentState().Contains(csDesigning);
  if (OnChanging) OnChanging(this, NewPage, allow);
  return allow;
}

void THuePageControl::Change() {
  if (FSoundMap) FSoundMap->Play(ActivateSound.str());
  if (OnChange) OnChange(this);
}

// The guarded way to change the page: it asks CanChange first, then ChangeActivePage does the
// switch and the strip is brought up to date.
void THuePageControl::SetActivePage(THueTabSheet* Value) {
  if (Value == FActivePage) return;
  // During loading the page is stored without checks, focus handling or events; Loaded clears the
  // field and makes the call again.
  if (ComponentState().Contains(csLoading)) {
    FActivePage = Value;
    return;
  }
  if (Value && Value->PageControl() != this) return;
  if (!CanChange(Value)) return;
  ChangeActivePage(Value);
  // The active page is compared again because ChangeActivePage may have given up over the focus,
  // and an OnChange handler may have chosen another page.
  if (Value && FActivePage == Value && Value->TabShowing()) MakeTabVisible(Value);
  RotateRows();
  RedrawTabs(false);
}

// Switches the sheets without asking CanChange. FActivePage changes only after the focus has moved
// and the old sheet is hidden, so code that runs on those focus changes still sees the old page.
void THuePageControl::ChangeActivePage(THueTabSheet* Page) {
  if (Page == FActivePage) return;
  TCustomForm* form = GetParentForm(this);
  THueTabSheet* old = FActivePage;
  bool hadFocus = false;
  if (form && old && form->ActiveControl() && old->ContainsControl(form->ActiveControl())) {
    hadFocus = true;
    TWinControl* before = form->ActiveControl();
    // The focus is first drawn back from the inner control to the old sheet. This gives the form a
    // chance to refuse before anything visible has changed.
    form->SetActiveControl(old);
    if (form->ActiveControl() == before) return;  // the form refused: the tab stays
  }
  if (Page) {
    // The new sheet is shown before the old one is hidden, so the client area stays covered and
    // the focus has a visible place to go.
    Page->SetVisible(true);
    Page->BringToFront();
    if (form && hadFocus) {
      if (Page->CanFocus()) form->SetActiveControl(Page);
      else if (CanFocus()) form->SetActiveControl(this);
    }
  }
  if (old) {
    old->SetVisible(false);
    // In savvy mode a page that is not active keeps no window; the new page gets its own further
    // down.
    if (FSavvyMode && old->HandleAllocated()) old->DestroyHandle();
  }
  FActivePage = Page;
  if (FSavvyMode && Page && HandleAllocated() && !Page->HandleAllocated()) Page->HandleNeeded();
  // When the sheet itself holds the focus, it is passed on to the first control on the sheet that
  // takes part in tabbing.
  if (form && Page && form->ActiveControl() == Page) Page->SelectNext(nullptr, true, true);
  Change();
}

void THuePageControl::UpdateActivePage() {
  const int t = TabIndex();
  SetActivePage(t < 0 ? nullptr : (t < PageCount() ? Pages(t) : nullptr));
}

void THuePageControl::SelectNextPage(bool GoForward) {
  // Skips hidden and disabled tabs and wraps at the ends. If the active page is the only one that
  // qualifies, it comes back as next and nothing happens.
  THueTabSheet* next = FindNextPage(FActivePage, GoForward, true, true);
  if (next && next != FActivePage && CanChange(next)) SetTabIndex(next->TabIndex());
}

void THuePageControl::SetDefaultPage(THueTabSheet* Value) {
  if (FDefaultPage == Value) return;
  if (FDefaultPage) FDefaultPage->RemoveFreeNotification(this);
  FDefaultPage = Value;
  if (Value) Value->FreeNotification(this);
}

void THuePageControl::SetFirstTab(THueTabSheet* Value) {
  if (FFirstTab == Value) return;
  FFirstTab = Value;
  if (!FMultiline) RedrawTabs(true);
}

void THuePageControl::SetSoundMap(THueSoundMap* Value) {
  if (FSoundMap == Value) return;
  if (FSoundMap) FSoundMap->RemoveFreeNotification(this);
  FSoundMap = Value;
  if (Value) Value->FreeNotification(this);
}

// Setters built from this macro affect only how tabs are painted. Those that can change the size
// or place of tabs use HUE_PG_RELAYOUT, which calls UpdateTabs; there the last argument is true
// for the border, the strip's side and the direction of side captions.
#define HUE_PG_REDRAW(Setter, Field, Type)   \
  void THuePageControl::Setter(Type Value) { \
    if (Field == Value) return;              \
    Field = Value;                           \
    RedrawTabs(false);                       \
  }
HUE_PG_REDRAW(SetInactiveTabColor, FInactiveTabColor, TColor)
HUE_PG_REDRAW(SetTabBkColor, FTabBkColor, TColor)
HUE_PG_REDRAW(SetDrawFocus, FDrawFocus, bool)
HUE_PG_REDRAW(SetFlat, FFlat, bool)
HUE_PG_REDRAW(SetHotTrack, FHotTrack, bool)
#undef HUE_PG_REDRAW

#define HUE_PG_RELAYOUT(Setter, Field, Type, ResetFirst) \
  void THuePageControl::Setter(Type Value) {             \
    if (Field == Value) return;                          \
    Field = Value;                                       \
    UpdateTabs(ResetFirst);                              \
  }
HUE_PG_RELAYOUT(SetMinTabHeight, FMinTabHeight, int, false)
HUE_PG_RELAYOUT(SetMinTabWidth, FMinTabWidth, int, false)
HUE_PG_RELAYOUT(SetShowImages, FShowImages, bool, false)
HUE_PG_RELAYOUT(SetShowTabs, FShowTabs, bool, false)
HUE_PG_RELAYOUT(SetTabHeight, FTabHeight, unsigned, false)
HUE_PG_RELAYOUT(SetTabWidth, FTabWidth, unsigned, false)
HUE_PG_RELAYOUT(SetCloseButtonMode, FCloseButtonMode, THueCloseBtnMode, false)
HUE_PG_RELAYOUT(SetShowBorder, FShowBorder, bool, true)
HUE_PG_RELAYOUT(SetTabPosition, FTabPosition, THueTabPosition, true)
HUE_PG_RELAYOUT(SetVerticalSideCaptions, FVerticalSideCaptions, bool, true)
#undef HUE_PG_RELAYOUT

void THuePageControl::SetActiveTabColor(TColor Value) {
  if (FActiveTabColor == Value) return;
  FActiveTabColor = Value;
  // Only the active tab is concerned, so nothing is redrawn when there is none or its tab is not
  // shown.
  if (FActivePage && FActivePage->TabShowing()) RedrawTabs(false);
}

void THuePageControl::SetFlatTabBorderColor(TColor Value) {
  if (FFlatTabBorderColor == Value) return;
  FFlatTabBorderColor = Value;
  if (FStyle == etsFlatTabs) {
    RedrawTabs(false);
    if (FActivePage) FActivePage->Invalidate();
  }
}

void THuePageControl::SetBorderWidth(int Value) {
  if (Value < 0) throw EInvalidOperation(Format("Border width must be between 0 and %d", {2147483647}));
  if (FBorderWidth == Value) return;
  FBorderWidth = Value;
  UpdateTabs(true);
}

void THuePageControl::SetMultiline(bool Value) {
  if (FMultiline == Value) return;
  // Multiline and angled tabs exclude each other. SetStyle checks the same pair from the other
  // side, so the order of assignment does not matter, and both throw before changing the field.
  if (Value && FStyle == etsAngledTabs) throw Exception("Multiline style is not supported for angled tabs");
  FMultiline = Value;
  UpdateTabs(true);
}

void THuePageControl::SetRaggedRight(bool Value) {
  if (FRaggedRight == Value) return;
  FRaggedRight = Value;
  if (FMultiline) UpdateTabs(true);
}

void THuePageControl::SetScrollOpposite(bool Value) {
  if (FScrollOpposite == Value) return;
  FScrollOpposite = Value;
  if (FMultiline) RedrawTabs(false);
}

void THuePageControl::SetStyle(THueTabStyle Value) {
  if (FStyle == Value) return;
  if (Value == etsAngledTabs && FMultiline) throw Exception("Multiline style is not supported for angled tabs");
  FStyle = Value;
  // FTabs has to know the new style before UpdateTabs runs, or the layout would go by the previous
  // one.
  FTabs->SetTabClass(Value);
  // CM_COLORCHANGED keeps this colour current only while the net style is in use, so it has to be
  // caught up when switching to that style.
  if (Value == etsNetTabs) UpdateNetTabColor();
  UpdateTabs(false);
}

void THuePageControl::SetUseActiveTabFont(bool Value) {
  if (FUseActiveTabFont == Value) return;
  FUseActiveTabFont = Value;
  RedrawTabs(true);
}

// There is no test for an equal value: each assignment, even a repeated one, sets FDragState back
// to -1.
void THuePageControl::SetDraggablePages(bool Value) {
  FDraggablePages = Value;
  FDragState = -1;
}

// In savvy mode only the active page has a window. Switching it on destroys the windows of the
// other pages; switching it off creates them, but only if this control has a window of its own to
// parent them.
void THuePageControl::SetSavvyMode(bool Value) {
  if (FSavvyMode == Value) return;
  FSavvyMode = Value;
  for (int i = 0; i < PageCount(); ++i) {
    THueTabSheet* p = Pages(i);
    if (p == FActivePage) continue;
    if (Value) {
      if (p->HandleAllocated()) p->DestroyHandle();
    } else if (HandleAllocated()) {
      p->HandleNeeded();
    }
  }
}

void THuePageControl::SetImages(TCustomImageList* Value) {
  if (FImages == Value) return;
  if (FImages) {
    FImages->UnRegisterChanges(FImageLink.get());
    FImages->RemoveFreeNotification(this);
  }
  FImages = Value;
  if (Value) {
    Value->RegisterChanges(FImageLink.get());
    Value->FreeNotification(this);
  }
  UpdateTabs(false);
}

void THuePageControl::SetImageForm(TCustomElImageForm* Value) {
  if (FImageForm == Value) return;
  if (FImageForm) {
    FImageForm->UnregisterChanges(FImgFormLink.get());
    FImageForm->RemoveFreeNotification(this);
  }
  FImageForm = Value;
  if (Value) {
    Value->RegisterChanges(FImgFormLink.get());
    Value->FreeNotification(this);
  }
  // The destructor also calls this setter with null to unregister the link, and by then the strip
  // must no longer be redrawn.
  if (!ComponentState().Contains(csDestroying)) RedrawTabs(false);
}

void THuePageControl::SetHint(const std::u16string& Value) { SetWideHint(this, FHint, Value); }

void THuePageControl::UpdateNetTabColor() {
  // System colours are resolved to real channel values first. Each channel is then raised by 20
  // and capped at 255: 192 becomes 212, while 240 would give 260 and stays at 255.
  const COLORREF c = ColorToRGB(Color());
  FNetTabColor = static_cast<TColor>(
      RGB(std::min(255, GetRValue(c) + 20), std::min(255, GetGValue(c) + 20), std::min(255, GetBValue(c) + 20)));
}

void THuePageControl::Notification(TComponent* AComponent, TOperation Operation) {
  THueXPThemedControl::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent == FImages) {
    // The list is already being destroyed, so its pointer is just dropped. The strip is laid out
    // again because the tabs lose their images.
    FImages = nullptr;
    UpdateTabs(false);
  }
  if (AComponent == FImageForm) FImageForm = nullptr;
  if (AComponent == FSoundMap) FSoundMap = nullptr;
  if (AComponent == FDefaultPage) FDefaultPage = nullptr;
}

// ---------------------------------------------------------------------------------
// Streaming and loading

void THuePageControl::GetChildren(const TGetChildProc& Proc, TComponent* Root) {
  (void)Root;
  // Goes by the page list rather than the child controls, whose stacking order changes whenever
  // ChangeActivePage brings a sheet to the front.
  for (int i = 0; i < PageCount(); ++i) Proc(Pages(i));
}

void THuePageControl::SetChildOrder(TComponent* Child, int Order) {
  if (auto* sheet = dynamic_cast<THueTabSheet*>(Child)) sheet->SetPageIndex(Order);
}

void THuePageControl::Loaded() {
  THueXPThemedControl::Loaded();
  FNoDesignerNotify = true;
  RedrawTabs(false);
  // The page stored during loading is activated properly now. The field must be null first, or
  // SetActivePage would see an equal value and return; a sheet that belongs to another page
  // control is dropped.
  THueTabSheet* page = FActivePage;
  FActivePage = nullptr;
  if (page && page->PageControl() == this) SetActivePage(page);
  UpdateNetTabColor();
  // The default page, if its tab is visible, takes precedence over the active page that was
  // loaded.
  if (FDefaultPage && FDefaultPage->PageControl() == this && FDefaultPage->TabVisible()) SetActivePage(FDefaultPage);
  FNoDesignerNotify = false;
}

void THuePageControl::CreateHandle() {
  THueXPThemedControl::CreateHandle();
  // Without a current page the forward search begins at index 0, so this finds the first page with
  // a visible tab.
  if (!FFirstTab) FFirstTab = FindNextPage(nullptr, true, true, false);
}

void THuePageControl::CreateParams(TCreateParams& Params) {
  THueXPThemedControl::CreateParams(Params);
  // Keeps this control's painting off the sheets, which are child windows and paint themselves.
  Params.Style |= WS_CLIPCHILDREN;
}

void THuePageControl::CreateThemeHandle() {
  THueXPThemedControl::CreateThemeHandle();
  if (ThemesBound && HandleAllocated()) {
    FButtonTheme = OpenThemeData(Handle(), reinterpret_cast<const WCHAR*>(u"BUTTON"));
    FSpinTheme = OpenThemeData(Handle(), reinterpret_cast<const WCHAR*>(u"SPIN"));
    FWindowTheme = OpenThemeData(Handle(), reinterpret_cast<const WCHAR*>(u"WINDOW"));
  }
}

void THuePageControl::FreeThemeHandle() {
  // Each handle is set to null after closing, so a second call closes nothing twice.
  // WM_THEMECHANGED relies on this method followed by CreateThemeHandle to reopen all handles.
  for (HTHEME* t : {&FButtonTheme, &FSpinTheme, &FWindowTheme}) {
    if (*t) CloseThemeData(*t);
    *t = nullptr;
  }
  THueXPThemedControl::FreeThemeHandle();
}

void THuePageControl::ShowControl(TControl* AControl) {
  // A request to show a sheet becomes a normal page change, with its checks and events, instead of
  // a mere change of visibility.
  if (auto* sheet = dynamic_cast<THueTabSheet*>(AControl); sheet && sheet->PageControl() == this) SetActivePage(sheet);
}

// ---------------------------------------------------------------------------------
// Painting the pages

void THuePageControl::Paint() {
  for (int i = 0; i < PageCount(); ++i)
    if (Pages(i)->Visible()) return;  // the active sheet covers the client area
  const RECT r = ClientRect();
  // If the theme cannot draw the part, the image form and then the plain colour are tried.
  if (IsThemed() && DrawThemeBackground(Theme(), Canvas()->Handle(), 10, 0, &r, nullptr) == S_OK) return;
  if (FImageForm && !ComponentState().Contains(csDesigning) &&
      PaintImageFormBackground(this, FImageForm, Canvas()->Handle(), r))
    return;
  Canvas()->Brush()->SetColor(Color());
  Canvas()->FillRect(r);
}

void THuePageControl::PaintWindowBuffered(TMessage& Message) {
  // Double-buffered: erase and paint into a memory bitmap, then one copy.
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(Handle(), &ps);
  const RECT client = ClientRect();
  HDC mem = CreateCompatibleDC(dc);
  // At least one pixel each way is requested, so an empty client area does not ask for a bitmap of
  // size zero.
  HBITMAP bmp = CreateCompatibleBitmap(dc, std::max<LONG>(1, client.right), std::max<LONG>(1, client.bottom));
  HGDIOBJ old = SelectObject(mem, bmp);
  RECT box = ps.rcPaint;
  if (IsRectEmpty(&box)) box = client;
  InflateRect(&box, 1, 1);
  // SelectClipRgn works with a copy of the region, so the region can be deleted at once.
  HRGN clip = CreateRectRgnIndirect(&box);
  SelectClipRgn(mem, clip);
  DeleteObject(clip);
  // WndProc answers this message with 1 and paints nothing; the background comes from Paint, which
  // PaintWindow leads to.
  Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(mem), reinterpret_cast<LPARAM>(mem));
  PaintWindow(mem);
  // The whole client area is copied, but the DC from BeginPaint is clipped to the update region,
  // so pixels that were not repainted in memory do not reach the screen.
  BitBlt(dc, 0, 0, client.right, client.bottom, mem, 0, 0, SRCCOPY);
  // The old bitmap goes back first, because a bitmap must not be deleted while it is selected into
  // a DC.
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  EndPaint(Handle(), &ps);
  Message.Result = 0;
}

// ---------------------------------------------------------------------------------
// Keyboard

void THuePageControl::KeyDownMessage(TMessage& Message) {
  THueXPThemedControl::WndProc(Message);
  if (!FShowTabs) return;
  const int key = static_cast<int>(Message.WParam);
  if (key != VK_LEFT && key != VK_RIGHT) return;
  // Walks in page order without wrapping, unlike SelectNextPage. With no active page the index is
  // -1, so the right arrow begins at page 0 and the left arrow finds nothing.
  const int at = ActivePageIndex();
  const int step = key == VK_LEFT ? -1 : 1;
  for (int i = at + step; i >= 0 && i < PageCount(); i += step) {
    THueTabSheet* p = Pages(i);
    if (p->TabVisible() && p->TabEnabled()) {
      SetActivePageIndex(i);
      break;
    }
  }
  Message.WParam = 0;  // swallowed, also when no page qualifies
}

// ---------------------------------------------------------------------------------
// Messages

void THuePageControl::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_NCCALCSIZE: NCCalcSize(Message); return;
    case WM_NCPAINT: NCPaint(Message); return;
    // Reported as done without painting, since PaintWindowBuffered covers the whole client area
    // and a separate erase would flicker.
    case WM_ERASEBKGND: Message.Result = 1; return;
    case WM_PAINT:
      // A nonzero WParam is a DC supplied by the caller; the base class then paints into that one.
      if (Message.WParam == 0 && HandleAllocated()) {
        PaintWindowBuffered(Message);
        return;
      }
      break;
    case WM_SIZE:
      THueXPThemedControl::WndProc(Message);
      UpdateTabs(true);
      return;
    case WM_GETDLGCODE: Message.Result = DLGC_WANTARROWS | DLGC_WANTALLKEYS; return;
    case WM_KEYDOWN: KeyDownMessage(Message); return;
    case CM_DIALOGKEY: {
      const TShiftState shift = KeyDataToShiftState(Message.LParam);
      TCustomForm* form = GetParentForm(this);
      TWinControl* focus = form ? form->ActiveControl() : nullptr;
      const bool inside = focus && (focus == this || ContainsControl(focus));
      // Ctrl+Tab goes forward and Ctrl+Shift+Tab back, but only while the focus is on this control
      // or inside it. Otherwise the key goes on to the base class.
      if (inside && FShowTabs && Message.WParam == VK_TAB && shift.Contains(ssCtrl)) {
        SelectNextPage(!shift.Contains(ssShift));
        Message.Result = 1;
        return;
      }
      break;
    }
    case CM_FOCUSCHANGED:
      THueXPThemedControl::WndProc(Message);
      RedrawTabs(false);
      return;
    case CM_SHOWINGCHANGED:
      THueXPThemedControl::WndProc(Message);
      // Posted rather than called, so the page is activated again only after the current change of
      // visibility has been fully handled.
      if (HandleAllocated()) PostMessageW(Handle(), HUE_PM_REACTIVATE, 0, 0);
      return;
    case HUE_PM_REACTIVATE: {
      // Shows the page again, with its focus handling and both events.
      THueTabSheet* page = FActivePage;
      // Cleared so that SetActivePage does not take the same page for no change and return at
      // once.
      FActivePage = nullptr;
      SetActivePage(page);
      return;
    }
    case CM_CONTROLLISTCHANGE:
      THueXPThemedControl::WndProc(Message);
      // Without a parent there is no window to make yet; pages still join.
      if (Parent()) HandleNeeded();
      UpdateTabs(false);
      return;
    case CM_COLORCHANGED:
      THueXPThemedControl::WndProc(Message);
      if (!HasVisibleTabs()) Invalidate();
      // Skipped during loading because Loaded computes the colour once at the end.
      if (FStyle == etsNetTabs && !ComponentState().Contains(csLoading)) UpdateNetTabColor();
      if (FShowBorder) RedrawTabs(false);
      return;
    case CM_SYSCOLORCHANGE:
      THueXPThemedControl::WndProc(Message);
      if (!HasVisibleTabs()) Invalidate();
      RedrawTabs(false);
      return;
    case CM_FONTCHANGED:
      THueXPThemedControl::WndProc(Message);
      // The hot-track font follows the name and size only, so it keeps the colour it was given.
      if (ParentFont()) {
        FHotTrackFont->SetName(Font()->Name());
        FHotTrackFont->SetSize(Font()->Size());
      }
      Canvas()->SetFont(Font());
      RedrawTabs(false);
      return;
    case CM_HINTSHOW:
      THueXPThemedControl::WndProc(Message);
      HueHintShow(*reinterpret_cast<THintInfo*>(Message.LParam), TControl::Hint(), FHint);
      return;
    case WM_WINDOWPOSCHANGED:
      THueXPThemedControl::WndProc(Message);
      // Child controls may paint a part of this control's background, so a move or resize is
      // passed on to them as a background change.
      Perform(ELM_BKGNDCHANGED, 0, 0);
      return;
    case ELM_BKGNDCHANGED:
      Message.Result = 0;
      Invalidate();
      if (FShowTabs) RedrawTabs(false);
      for (int i = 0; i < ControlCount(); ++i) Controls(i)->Perform(ELM_BKGNDCHANGED, 0, 0);
      return;
    case ELM_PAINTSOWNBKGND: Message.Result = 1; return;
    case ELM_GETBKGNDRECT:
      if (Message.LParam) {
        RECT r = BoundsRect();
        // Moves the bounds to the origin: (10, 20, 299, 213) is reported as (0, 0, 289, 193), the
        // whole control in its own window coordinates.
        OffsetRect(&r, -r.left, -r.top);
        *reinterpret_cast<RECT*>(Message.LParam) = r;
      }
      return;
    case WM_THEMECHANGED:
      if (ThemesBound && UseXPThemes()) {
        FreeThemeHandle();
        CreateThemeHandle();
        SetWindowPos(Handle(), nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
        RedrawWindow(Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE);
      }
      Message.Result = 1;
      return;
    // The strip's mouse (HuePgCtl_Mouse.cpp).
    case WM_NCHITTEST: {
      THueXPThemedControl::WndProc(Message);
      if (ComponentState().Contains(csDesigning)) return;
      const POINT screen{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)};
      UpdateHotState(WindowPointOf(screen), Message.Result);
      return;
    }
    case WM_NCLBUTTONDOWN: NCLButtonDown(Message); return;
    case WM_NCLBUTTONUP: NCLButtonUp(Message); return;
    case WM_NCMOUSEMOVE: NCMouseMove(Message); return;
    case WM_NCRBUTTONUP: NCRButtonUp(Message); return;
    case WM_SETCURSOR:
      if (SetCursorMessage(Message)) return;
      break;
    case CM_MOUSELEAVE:
    case WM_NCMOUSELEAVE:
      THueXPThemedControl::WndProc(Message);
      MouseLeft();
      return;
    // The mouse is over the client area now and no longer on a tab, so the tab's hint goes away.
    case WM_MOUSEMOVE: HideTabHint(); break;
    // With the mouse captured, the release of a press on the strip arrives as a client message. It
    // is turned into screen coordinates and sent on as a non-client release, so NCLButtonUp
    // handles both cases.
    case WM_LBUTTONUP: {
      THueXPThemedControl::WndProc(Message);
      ReleaseCapture();
      POINT p{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)};
      p = ClientToScreen(p);
      // The casts to WORD keep negative screen coordinates intact: -5 travels as 0xFFFB and
      // GET_X_LPARAM reads it back as -5.
      Perform(WM_NCLBUTTONUP, HTBORDER, MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
      return;
    }
    case WM_NCLBUTTONDBLCLK: {
      THueXPThemedControl::WndProc(Message);
      // A double click on the tab of a docked control undocks it.
      const POINT screen{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)};
      if (THueTabSheet* p = TabFromPoint(WindowPointOf(screen)))
        if (TControl* docked = DockedOn(p)) docked->ManualDock(nullptr);
      return;
    }
    case CM_DOCKCLIENT: DockClientMessage(Message); return;
    case CM_DOCKNOTIFICATION: DockNotificationMessage(Message); return;
    case CM_UNDOCKCLIENT: {
      auto* client = reinterpret_cast<TControl*>(Message.LParam);
      // The sheet is noted while the client is still on it; DoRemoveDockClient deletes it
      // afterwards.
      FUndockingPage = client ? dynamic_cast<THueTabSheet*>(client->Parent()) : nullptr;
      if (client) client->SetAlign(alNone);
      Message.Result = 1;
      return;
    }
    default: break;
  }
  THueXPThemedControl::WndProc(Message);
}

void THuePageControl::DoGetImageIndex(int PageIndex, int& ImageIndex) {
  if (OnGetImageIndex) OnGetImageIndex(this, PageIndex, ImageIndex);
}

void THuePageControl::DoMeasureTab(TCanvas* Canvas, THueTabSheet* Page, SIZE& Size) {
  // Cleared first, so without a handler the caller gets 0 by 0 rather than an old size.
  Size = SIZE{0, 0};
  if (OnMeasureTab) OnMeasureTab(this, Canvas, Page, Size);
}

void THuePageControl::DoDrawTab(TCanvas* Canvas, THueTabSheet* Page, const RECT& Rect, THueTabDrawState DrawStep,
                                bool& DefaultDrawing) {
  if (OnDrawTab) OnDrawTab(this, Canvas, Page, Rect, DrawStep, DefaultDrawing);
}

void THuePageControl::DoClosePageQuery(THueTabSheet* Page, bool& CanClose) {
  if (OnClosePageQuery) OnClosePageQuery(this, Page, CanClose);
}

// ---------------------------------------------------------------------------------
// Docking

TControl* THuePageControl::DockedOn(THueTabSheet* Page) const {
  // Only a control whose dock site is this page control counts; others placed on the sheet are
  // passed over.
  for (int i = 0; i < Page->ControlCount(); ++i)
    if (Page->Controls(i)->HostDockSite() == this) return Page->Controls(i);
  return nullptr;
}

// Makes a new sheet for the incoming control and docks it there. If this fails, the sheet is
// deleted again, and its destructor takes it off the page list.
void THuePageControl::DockClientMessage(TMessage& Message) {
  auto* record = reinterpret_cast<TDockClientRecord*>(Message.LParam);
  if (!record || !record->Control) return;
  TControl* control = record->Control;
  auto* sheet = new THueTabSheet(this);
  if (auto* form = dynamic_cast<TCustomForm*>(control)) sheet->SetCaption(AnsiToWide(form->Caption()));
  // While this is set, DoAddDockClient puts the client on the new sheet instead of directly on the
  // page control.
  FNewDockSheet = sheet;
  {
    // Declared first so it runs last: the sheet goes only after it stops being the new one.
    auto dropSheet = core::OnScopeFailure([sheet] { delete sheet; });
    auto forgetSheet = core::OnScopeExit([this] { FNewDockSheet = nullptr; });
    sheet->SetPageControl(this);
    control->Dock(this, record->DockRect);
  }
  // The tab follows the control's visibility, so a control docked while hidden gets a hidden tab
  // and does not become the active page.
  sheet->SetTabVisible(control->Visible());
  if (control->Visible()) SetActivePage(sheet);
  control->SetAlign(alClient);
  Message.Result = 1;
}

void THuePageControl::DoAddDockClient(TControl* Client, const RECT& ARect) {
  if (!FNewDockSheet) {
    THueXPThemedControl::DoAddDockClient(Client, ARect);
    return;
  }
  Client->SetParent(FNewDockSheet);
}

void THuePageControl::DoRemoveDockClient(TControl* Client) {
  (void)Client;
  if (ComponentState().Contains(csDestroying)) return;
  // Looked up before the delete, while the active page can still serve as the starting point. The
  // search may wrap round to the sheet that is about to go, hence the comparison below.
  THueTabSheet* next = FindNextPage(FActivePage, true, true, false);
  THueTabSheet* gone = FUndockingPage;
  // Cleared before the delete, so nothing that runs during it can find the old pointer.
  FUndockingPage = nullptr;
  if (next == gone) next = nullptr;
  // The sheet's destructor calls RemovePage, which may itself activate another page. Deleting null
  // is harmless when no sheet was noted.
  delete gone;
  if (next && next->PageControl() == this) SetActivePage(next);
}

void THuePageControl::DockNotificationMessage(TMessage& Message) {
  auto* control = reinterpret_cast<TControl*>(Message.WParam);
  auto* note = reinterpret_cast<TMessage*>(Message.LParam);
  THueTabSheet* sheet = control ? dynamic_cast<THueTabSheet*>(control->Parent()) : nullptr;
  if (!sheet || !note || sheet->PageControl() != this) {
    DefaultHandler(Message);
    return;
  }
  if (note->Msg == WM_SETTEXT) {
    std::u16string text = reinterpret_cast<const char16_t*>(note->LParam);
    // A tab shows one line, so the text is cut at the first line break: "Report\r\nDraft" becomes
    // "Report".
    const size_t end = text.find_first_of(u"\r\n");
    sheet->SetCaption(end == std::u16string::npos ? text : text.substr(0, end));
  } else if (note->Msg == CM_VISIBLECHANGED) {
    sheet->SetTabVisible(note->WParam != 0);
  } else {
    DefaultHandler(Message);
  }
}
