// The themed page control: pages (tab sheets) of which one is shown, and a strip of
// tabs on one of four sides that lives in the control's non-client area, so the client
// area belongs wholly to the pages. The strip is measured on every WM_NCCALCSIZE and
// laid out and painted on every WM_NCPAINT through one off-screen bitmap.
//
// HuePgCtl.cpp: the page model, keyboard, streaming, docking, page painting;
// HuePgCtl_Layout.cpp: the strip (reservation, measuring, single- and multi-line
// layout, hit test); HuePgCtl_Painters.cpp: the six tab painters;
// HuePgCtl_Mouse.cpp: the mouse in the strip, scroll and close buttons, page dragging,
// tab hints. UI thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "hue/HueSndMap.h"
#include "hue/controls/HueTimers.h"
#include "hue/controls/HueXPThemedControl.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/ImgList.h"
#include "platform/gui/Menus.h"

class THueList;
class THuePageControl;
class THueTabSheet;
class THueTabs;
class TCustomElImageForm;
class TImgFormChangeLink;

PUBLISHED_ENUM(THueTabStyle, etsTabs, etsButtons, etsFlatButtons, etsNetTabs, etsFlatTabs, etsAngledTabs)
PUBLISHED_ENUM(THueTabPosition, etpTop, etpBottom, etpRight, etpLeft)
PUBLISHED_ENUM(THueCloseBtnMode, cbmNone, cbmActive, cbmAll)
enum THueTabDrawState { tdsBackground, tdsFrame, tdsContents };

using THueTabChangingEvent = std::function<void(TObject* Sender, THueTabSheet* NewPage, bool& AllowChange)>;
using THueTabGetImageEvent = std::function<void(TObject* Sender, int PageIndex, int& ImageIndex)>;
using THueMeasureTabEvent = std::function<void(TObject* Sender, TCanvas* Canvas, THueTabSheet* Page, SIZE& Size)>;
using THuePaintTabEvent = std::function<void(TObject* Sender, TCanvas* Canvas, THueTabSheet* Page, const RECT& Rect,
                                             THueTabDrawState DrawStep, bool& DefaultDrawing)>;
using THuePageCloseQueryEvent = std::function<void(TObject* Sender, THueTabSheet* Page, bool& CanClose)>;

// The page control's private re-activation message, posted when it becomes showing.
inline constexpr UINT HUE_PM_REACTIVATE = 0x210A;

// ---------------------------------------------------------------------------------
// A page

// Owned by its component owner (the page control for NewPage's sheets); the page
// control only lists it. The tab menu is only referred to.
class THueTabSheet : public TCustomControl {
public:
  explicit THueTabSheet(TComponent* AOwner);
  // Leaves its page control first.
  ~THueTabSheet() override;
  std::string ClassName() const override { return "THueTabSheet"; }

  THuePageControl* PageControl() const { return FPageControl; }
  void SetPageControl(THuePageControl* Value);
  // -1 without a page control. Beyond the last page raises EListError.
  int PageIndex() const;
  void SetPageIndex(int Value);
  // The number of tab-showing pages before this one; -1 when its tab is not showing.
  int TabIndex() const;
  const std::u16string& Caption() const { return FCaption; }
  void SetCaption(const std::u16string& Value);
  const std::u16string& Hint() const { return FHint; }
  void SetHint(const std::u16string& Value);
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int Value);
  bool TabVisible() const { return FTabVisible; }
  void SetTabVisible(bool Value);
  bool TabEnabled() const { return FTabEnabled; }
  void SetTabEnabled(bool Value);
  TColor TabColor() const { return FTabColor; }
  void SetTabColor(TColor Value);
  bool UseTabColor() const { return FUseTabColor; }
  void SetUseTabColor(bool Value);
  bool ShowCloseButton() const { return FShowCloseButton; }
  void SetShowCloseButton(bool Value);
  TPopupMenu* TabMenu() const { return FTabMenu; }
  void SetTabMenu(TPopupMenu* Value);
  TNotifyEvent OnShow, OnHide;

  // Strip state of the last layout, in the page control's window coordinates.
  bool TabShowing() const { return FPageControl != nullptr && FTabVisible; }
  const RECT& TabRect() const { return FTabRect; }
  int TabRow() const { return FTabRow; }
  bool FullyShown() const { return FFullyShown; }
  bool Painted() const { return FPainted; }
  const RECT& CloseButtonRect() const { return FCloseButtonRect; }
  bool CloseButtonDown() const { return FCloseButtonDown; }

  void WndProc(TMessage& Message) override;

  PUBLISHED(THueTabSheet, TCustomControl, PUBLISHED_PROPERTY(Caption, Caption, SetCaption),
            PUBLISHED_PROPERTY(Hint, HintValue, SetHint), PUBLISHED_PROPERTY(ImageIndex, ImageIndex, SetImageIndex),
            PUBLISHED_PROPERTY(TabVisible, TabVisible, SetTabVisible),
            PUBLISHED_PROPERTY(TabEnabled, TabEnabled, SetTabEnabled),
            PUBLISHED_PROPERTY(PageControl, PageControl, SetPageControl))

protected:
  std::u16string HintValue() const { return FHint; }
  virtual void DoShow();
  virtual void DoHide();
  void Notification(TComponent* AComponent, TOperation Operation) override;
  bool HasParent() const override { return true; }
  void SetParentComponent(TComponent* Value) override;

private:
  friend class THuePageControl;
  friend class THueTabs;
  friend class THueTab;
  void EraseBackground(TMessage& Message);
  // Themed: Base grown by K pane borders, and one more toward the tabs.
  RECT PaneRect(HDC DC, RECT Base, int K) const;
  void NCPaintThemed();
  void CreateWnd() override;

  THuePageControl* FPageControl = nullptr;
  std::u16string FCaption, FHint;
  int FImageIndex = -1;
  bool FTabVisible = true, FTabEnabled = true;
  TColor FTabColor = clBtnFace;
  bool FUseTabColor = false, FShowCloseButton = false;
  TPopupMenu* FTabMenu = nullptr;
  RECT FTabRect{};
  int FTabRow = -1;
  bool FFullyShown = false, FPainted = false;
  RECT FCloseButtonRect{};
  bool FCloseButtonDown = false;
};

// ---------------------------------------------------------------------------------
// The painters

// Draws one tab style: the common steps here, metrics and shapes in the subclasses.
class THueTab : public TObject {
public:
  explicit THueTab(THueTabs* Owner) : FOwner(Owner) {}
  std::string ClassName() const override { return "THueTab"; }

  // One tab: background, frame, close button and contents, each offered to OnDrawTab.
  void PaintTab(TCanvas* Canvas, RECT Rect, THueTabSheet* Page);

  virtual int GetOuterMargin() { return 0; }
  virtual int GetTabSpacing() { return 0; }
  virtual void DrawTabContents(TCanvas* Canvas, RECT Rect, THueTabSheet* Page);
  virtual void AdvanceTab(TCanvas* Canvas, int& X, int& Y, int RowHeight, int ColumnWidth);
  // Whether the active tab is painted in the final pass (Final) or the ordinary one.
  virtual bool PaintActiveInPass(bool Final) { return !Final; }
  virtual int GetStripMargin() { return 0; }
  virtual void AdjustTabRect(bool Active, RECT& Rect) { (void)Active, (void)Rect; }
  virtual void AdjustTabSize(SIZE& Size) { (void)Size; }
  virtual void AdjustFillRect(bool After, RECT& Rect, THueTabSheet* Page);
  virtual void DrawStripEdge(TCanvas* Canvas, const RECT& Rect) { (void)Canvas, (void)Rect; }
  virtual void FillStrip(TCanvas* Canvas, const RECT& Rect);
  virtual void FillTab(TCanvas* Canvas, RECT Rect, THueTabSheet* Page);
  virtual void DrawScrollButtons(TCanvas* Canvas, const RECT& PrevRect, const RECT& NextRect, bool PrevEnabled,
                                 bool NextEnabled);
  virtual int GetRowSpacing() { return 0; }
  virtual void DrawTabFrame(TCanvas* Canvas, RECT& Rect, THueTabSheet* Page) = 0;
  virtual void DrawCloseButton(TCanvas* Canvas, RECT& Rect, THueTabSheet* Page);
  virtual int GetContentMargin() { return 4; }
  virtual void AfterTabPaint(TCanvas* Canvas, const RECT& Rect, THueTabSheet* Page) {
    (void)Canvas, (void)Rect, (void)Page;
  }

protected:
  THuePageControl* Control() const;
  bool Themed() const;
  THueTabPosition Position() const;
  // clBtnShadow when Flat, cl3DDkShadow otherwise.
  TColor DarkEdge() const;
  // The fill of a tab: its own colour, the active or the inactive colour.
  TColor TabFillColor(THueTabSheet* Page) const;
  // The themed tab-item frame of the styles on the "TAB" class, top strips only.
  void DrawThemedTabFrame(TCanvas* Canvas, RECT& Rect, THueTabSheet* Page, bool BodyWhenNormal);
  // The three outer sides of an active tab: Light on the outer-left and outer edges,
  // Dark on the far side.
  void DrawOuterSides(TCanvas* Canvas, const RECT& R, TColor Light, TColor Dark);
  // The page-side line of the classic styles, open under the active tab.
  void DrawClassicEdge(TCanvas* Canvas, const RECT& Rect, TColor Near, TColor Far);
  // The themed margins of a part added to Size (swapped for side strips).
  void AddThemeMargins(SIZE& Size, HTHEME Theme, int Part, int State);
  // The room of the styles on the "TAB" class: the active tab-item margins themed,
  // else Extra each way.
  void TabClassSize(SIZE& Size, int Extra);
  THueTabs* FOwner;
};

class THueStdTab : public THueTab {
public:
  using THueTab::THueTab;
  std::string ClassName() const override { return "THueStdTab"; }
  int GetOuterMargin() override { return 2; }
  int GetStripMargin() override { return 2; }
  bool PaintActiveInPass(bool Final) override { return Final; }
  void AdjustTabRect(bool Active, RECT& Rect) override;
  void AdjustTabSize(SIZE& Size) override;
  void AdjustFillRect(bool After, RECT& Rect, THueTabSheet* Page) override;
  void FillTab(TCanvas* Canvas, RECT Rect, THueTabSheet* Page) override;
  void DrawTabFrame(TCanvas* Canvas, RECT& Rect, THueTabSheet* Page) override;
  void DrawStripEdge(TCanvas* Canvas, const RECT& Rect) override;
};

class THueBtnTab : public THueTab {
public:
  using THueTab::THueTab;
  std::string ClassName() const override { return "THueBtnTab"; }
  int GetTabSpacing() override { return 4; }
  int GetRowSpacing() override { return 2; }
  void AdvanceTab(TCanvas* Canvas, int& X, int& Y, int RowHeight, int ColumnWidth) override;
  void AdjustTabSize(SIZE& Size) override;
  void FillTab(TCanvas* Canvas, RECT Rect, THueTabSheet* Page) override;
  void DrawTabFrame(TCanvas* Canvas, RECT& Rect, THueTabSheet* Page) override;
};

class THueFlatBtnTab : public THueBtnTab {
public:
  using THueBtnTab::THueBtnTab;
  std::string ClassName() const override { return "THueFlatBtnTab"; }
  int GetTabSpacing() override { return 10; }
  void AdvanceTab(TCanvas* Canvas, int& X, int& Y, int RowHeight, int ColumnWidth) override;
  void AdjustFillRect(bool After, RECT& Rect, THueTabSheet* Page) override;
  void DrawTabFrame(TCanvas* Canvas, RECT& Rect, THueTabSheet* Page) override;
};

class THueNetTab : public THueTab {
public:
  using THueTab::THueTab;
  std::string ClassName() const override { return "THueNetTab"; }
  int GetOuterMargin() override { return 4; }
  int GetTabSpacing() override { return 3; }
  int GetStripMargin() override { return 2; }
  bool PaintActiveInPass(bool Final) override { return Final; }
  void AdvanceTab(TCanvas* Canvas, int& X, int& Y, int RowHeight, int ColumnWidth) override;
  void AdjustTabRect(bool Active, RECT& Rect) override;
  void AdjustTabSize(SIZE& Size) override;
  void AdjustFillRect(bool After, RECT& Rect, THueTabSheet* Page) override;
  void FillStrip(TCanvas* Canvas, const RECT& Rect) override;
  void FillTab(TCanvas* Canvas, RECT Rect, THueTabSheet* Page) override;
  void DrawTabFrame(TCanvas* Canvas, RECT& Rect, THueTabSheet* Page) override;
  void DrawStripEdge(TCanvas* Canvas, const RECT& Rect) override;
  void DrawScrollButtons(TCanvas* Canvas, const RECT& PrevRect, const RECT& NextRect, bool PrevEnabled,
                         bool NextEnabled) override;
};

class TEl2DFlatTab : public THueTab {
public:
  using THueTab::THueTab;
  std::string ClassName() const override { return "TEl2DFlatTab"; }
  int GetOuterMargin() override { return 4; }
  int GetTabSpacing() override { return 2; }
  int GetStripMargin() override { return 2; }
  bool PaintActiveInPass(bool Final) override { return Final; }
  void AdjustTabRect(bool Active, RECT& Rect) override;
  void AdjustTabSize(SIZE& Size) override;
  void AdjustFillRect(bool After, RECT& Rect, THueTabSheet* Page) override;
  void FillTab(TCanvas* Canvas, RECT Rect, THueTabSheet* Page) override;
  void DrawTabFrame(TCanvas* Canvas, RECT& Rect, THueTabSheet* Page) override;
  void DrawStripEdge(TCanvas* Canvas, const RECT& Rect) override;
};

class THueAngledTab : public THueTab {
public:
  using THueTab::THueTab;
  std::string ClassName() const override { return "THueAngledTab"; }
  int GetOuterMargin() override { return 4; }
  int GetTabSpacing() override { return -5; }
  int GetStripMargin() override { return 2; }
  int GetContentMargin() override { return 9; }
  bool PaintActiveInPass(bool Final) override {
    (void)Final;
    return true;
  }
  void AdjustTabRect(bool Active, RECT& Rect) override;
  void AdjustTabSize(SIZE& Size) override;
  void AdjustFillRect(bool After, RECT& Rect, THueTabSheet* Page) override;
  void FillTab(TCanvas* Canvas, RECT Rect, THueTabSheet* Page) override;
  void DrawTabFrame(TCanvas* Canvas, RECT& Rect, THueTabSheet* Page) override;
  void DrawStripEdge(TCanvas* Canvas, const RECT& Rect) override;
  void AfterTabPaint(TCanvas* Canvas, const RECT& Rect, THueTabSheet* Page) override;

private:
  int FSaveDC = 0;
};

// ---------------------------------------------------------------------------------
// The strip's layout object

// The strip of one page control, owned by it; owns its painter.
class THueTabs : public TObject {
public:
  explicit THueTabs(THuePageControl* Owner);
  ~THueTabs() override;
  std::string ClassName() const override { return "THueTabs"; }

  THueTab* Painter() const { return FTab.get(); }
  THuePageControl* PageControl() const { return FOwner; }
  // Replaces the painter by one of Style's class; nothing for the style in use.
  void SetTabClass(THueTabStyle Style);
  // The strip's size: (0, 0) without ShowTabs, else a layout without painting.
  virtual void CalcSize(SIZE& Size);
  // Fills the background (DoPaint), resets every tab's strip state and lays out.
  void Paint(TCanvas* Canvas, const RECT& Rect, SIZE& Size, bool DoPaint);
  void MeasureTab(TCanvas* Canvas, THueTabSheet* Page, SIZE& Size);
  // The canvas font turned by Angle (tenths of degrees) for side strips.
  void CreateRotatedFont(TCanvas* Canvas, int Angle);
  // The font a tab is measured and drawn with, rotated for side strips.
  void SelectTabFont(TCanvas* Canvas, THueTabSheet* Page);
  bool ShowsCloseButton(THueTabSheet* Page) const;

private:
  friend class THuePageControl;
  void LayoutTabs(TCanvas* Canvas, const RECT& Rect, SIZE& Size, bool DoPaint);
  void LayoutSingle(TCanvas* Canvas, const RECT& Rect, SIZE& Size, bool DoPaint);
  void LayoutMulti(TCanvas* Canvas, const RECT& Rect, SIZE& Size, bool DoPaint);
  // Row assignment over the stored sizes from FirstTab around the list; a break is
  // forced before BreakBefore (when set) and at the wrap. Returns the number of rows.
  int AssignRows(THueTabSheet* BreakBefore, bool UseStored, TCanvas* Canvas, bool DoPaint);
  void JustifyRows(int RowCount);
  int ReflowRows(THueTabSheet* BreakBefore);
  void StretchRows(int RowCount);
  void SetCrossSize(int Cross);

  THuePageControl* FOwner;
  std::unique_ptr<THueTab> FTab;
  THueTabStyle FTabStyle = etsTabs;
};

// ---------------------------------------------------------------------------------
// The page control

// Thread that runs the windows only. Owns its page list, strip, hint timer and fonts; the
// image list, image form, sound map and default page are only referred to and forgotten
// on their free notification.
class THuePageControl : public THueXPThemedControl {
public:
  explicit THuePageControl(TComponent* AOwner);
  ~THuePageControl() override;
  std::string ClassName() const override { return "THuePageControl"; }

  // Pages. The control owns its sheets (as their component owner and parent); a returned
  // sheet is borrowed. Pages raises EHueListError for an index outside the list.
  int PageCount() const;
  THueTabSheet* Pages(int Index) const;
  THueTabSheet* ActivePage() const { return FActivePage; }
  void SetActivePage(THueTabSheet* Value);
  // -1 without an active page.
  int ActivePageIndex() const;
  // An index outside the list makes ActivePage null.
  void SetActivePageIndex(int Value);
  int TabIndex() const;
  void SetTabIndex(int Value);
  // A new sheet at the end, owned by the control.
  THueTabSheet* NewPage();
  THueTabSheet* FirstTab() const { return FFirstTab; }
  void SetFirstTab(THueTabSheet* Value);
  THueTabSheet* DefaultPage() const { return FDefaultPage; }
  void SetDefaultPage(THueTabSheet* Value);
  void SelectNextPage(bool GoForward);
  // nullptr when no page qualifies; a CurPage that is not a page starts at the end.
  THueTabSheet* FindNextPage(THueTabSheet* CurPage, bool GoForward, bool CheckTabVisible, bool CheckTabEnabled) const;

  // Strip
  void UpdateTabs(bool ResetFirst);
  void RedrawTabs(bool EraseNow);
  void MakeTabVisible(THueTabSheet* Page);
  void RotateRows();
  // Point in window coordinates; the active tab wins.
  THueTabSheet* TabFromPoint(POINT Point) const;
  bool CanScrollLeft() const;
  bool CanScrollRight() const;
  int RowCount() const { return FRowCount; }
  SIZE StripSize() const { return FStripSize; }
  const RECT& ScrollLeftRect() const { return FScrollLeftRect; }
  const RECT& ScrollRightRect() const { return FScrollRightRect; }
  THueTabSheet* HotTab() const { return FHotTab; }
  THueTabSheet* PressedTab() const { return FPressedTab; }
  int ScrollState() const { return FScrollState; }
  THueTabs* Tabs() const { return FTabs.get(); }
  // The hint timer and, while a scroll button is held, the repeat timer (else null).
  THueTimer* HintTimer() const { return FHintTimer.get(); }
  TTimer* ScrollTimer() const { return FScrollTimer; }
  THintWindow* TabHintWindow() const { return FHintWindow; }
  // The net-tab strip colour: Color raised by 20 in each channel.
  TColor NetTabColor() const { return FNetTabColor; }
  bool IsThemed() const { return IsThemeApplied(); }
  HTHEME ButtonTheme() const { return FButtonTheme; }
  HTHEME SpinTheme() const { return FSpinTheme; }
  HTHEME WindowTheme() const { return FWindowTheme; }

  // Properties
  THueSoundName ActivateSound;
  THueSoundMap* SoundMap() const { return FSoundMap; }
  void SetSoundMap(THueSoundMap* Value);
  TColor ActiveTabColor() const { return FActiveTabColor; }
  void SetActiveTabColor(TColor Value);
  TColor InactiveTabColor() const { return FInactiveTabColor; }
  void SetInactiveTabColor(TColor Value);
  TColor TabBkColor() const { return FTabBkColor; }
  void SetTabBkColor(TColor Value);
  TColor FlatTabBorderColor() const { return FFlatTabBorderColor; }
  void SetFlatTabBorderColor(TColor Value);
  int BorderWidthValue() const { return FBorderWidth; }
  // Below 0 raises EInvalidOperation.
  void SetBorderWidth(int Value);
  bool DrawFocus() const { return FDrawFocus; }
  void SetDrawFocus(bool Value);
  bool Flat() const { return FFlat; }
  void SetFlat(bool Value);
  bool HotTrack() const { return FHotTrack; }
  void SetHotTrack(bool Value);
  TCustomElImageForm* ImageForm() const { return FImageForm; }
  void SetImageForm(TCustomElImageForm* Value);
  TCustomImageList* Images() const { return FImages; }
  void SetImages(TCustomImageList* Value);
  int MinTabHeight() const { return FMinTabHeight; }
  void SetMinTabHeight(int Value);
  int MinTabWidth() const { return FMinTabWidth; }
  void SetMinTabWidth(int Value);
  bool Multiline() const { return FMultiline; }
  // Refused for angled tabs.
  void SetMultiline(bool Value);
  bool RaggedRight() const { return FRaggedRight; }
  void SetRaggedRight(bool Value);
  bool ScrollOpposite() const { return FScrollOpposite; }
  void SetScrollOpposite(bool Value);
  bool ShowBorder() const { return FShowBorder; }
  void SetShowBorder(bool Value);
  bool ShowImages() const { return FShowImages; }
  void SetShowImages(bool Value);
  bool ShowTabs() const { return FShowTabs; }
  void SetShowTabs(bool Value);
  THueTabStyle Style() const { return FStyle; }
  // Angled tabs are refused while Multiline.
  void SetStyle(THueTabStyle Value);
  unsigned TabHeight() const { return FTabHeight; }
  void SetTabHeight(unsigned Value);
  unsigned TabWidth() const { return FTabWidth; }
  void SetTabWidth(unsigned Value);
  THueTabPosition TabPosition() const { return FTabPosition; }
  void SetTabPosition(THueTabPosition Value);
  TFont* HotTrackFont() const { return FHotTrackFont.get(); }
  TFont* ActiveTabFont() const { return FActiveTabFont.get(); }
  bool UseActiveTabFont() const { return FUseActiveTabFont; }
  void SetUseActiveTabFont(bool Value);
  bool ShowTabHints = true;
  bool SavvyMode() const { return FSavvyMode; }
  void SetSavvyMode(bool Value);
  bool VerticalSideCaptions() const { return FVerticalSideCaptions; }
  void SetVerticalSideCaptions(bool Value);
  bool DraggablePages() const { return FDraggablePages; }
  void SetDraggablePages(bool Value);
  TCursor TabCursor = crDefault;
  THueCloseBtnMode CloseButtonMode() const { return FCloseButtonMode; }
  void SetCloseButtonMode(THueCloseBtnMode Value);
  const std::u16string& Hint() const { return FHint; }
  void SetHint(const std::u16string& Value);

  THueTabChangingEvent OnChanging;
  TNotifyEvent OnChange;
  THueTabGetImageEvent OnGetImageIndex;
  THueMeasureTabEvent OnMeasureTab;
  THuePaintTabEvent OnDrawTab;
  THuePageCloseQueryEvent OnClosePageQuery;

  void WndProc(TMessage& Message) override;
  // The framework's request to show a child: a sheet of this control becomes active.
  void ShowControl(TControl* AControl);

  PUBLISHED(THuePageControl, THueXPThemedControl, PUBLISHED_PROPERTY(Style, Style, SetStyle),
            PUBLISHED_PROPERTY(TabPosition, TabPosition, SetTabPosition),
            PUBLISHED_PROPERTY(Multiline, Multiline, SetMultiline),
            PUBLISHED_PROPERTY(ShowBorder, ShowBorder, SetShowBorder), PUBLISHED_PROPERTY(Flat, Flat, SetFlat),
            PUBLISHED_FIELD(ShowTabHints), PUBLISHED_PROPERTY(Images, Images, SetImages),
            PUBLISHED_PROPERTY(BorderWidth, BorderWidthValue, SetBorderWidth),
            PUBLISHED_PROPERTY(TabIndex, TabIndex, SetTabIndex),
            PUBLISHED_PROPERTY(ActivePage, ActivePage, SetActivePage),
            PUBLISHED_PROPERTY(DefaultPage, DefaultPage, SetDefaultPage), PUBLISHED_PROPERTY(Hint, HintValue, SetHint))

protected:
  std::u16string HintValue() const { return FHint; }
  std::u16string GetThemedClassName() const override { return u"TAB"; }
  void CreateThemeHandle() override;
  void FreeThemeHandle() override;
  void CreateParams(TCreateParams& Params) override;
  void CreateHandle() override;
  void Loaded() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void GetChildren(const TGetChildProc& Proc, TComponent* Root) override;
  void SetChildOrder(TComponent* Child, int Order) override;
  void Paint() override;
  // Docking: a control docked here gets a page of its own; undocking frees that page.
  void DoAddDockClient(TControl* Client, const RECT& ARect) override;
  void DoRemoveDockClient(TControl* Client) override;

  virtual bool CanChange(THueTabSheet* NewPage);
  virtual void Change();
  virtual void InsertPage(THueTabSheet* Page);
  virtual void RemovePage(THueTabSheet* Page);
  virtual void UpdateActivePage();
  virtual void DoGetImageIndex(int PageIndex, int& ImageIndex);
  virtual void DoMeasureTab(TCanvas* Canvas, THueTabSheet* Page, SIZE& Size);
  virtual void ShowTabHint(TObject* Sender);
  virtual void DoDrawTab(TCanvas* Canvas, THueTabSheet* Page, const RECT& Rect, THueTabDrawState DrawStep,
                         bool& DefaultDrawing);
  virtual void DoClosePageQuery(THueTabSheet* Page, bool& CanClose);

private:
  friend class THueTabSheet;
  friend class THueTabs;
  friend class THueTab;
  void ChangeActivePage(THueTabSheet* Page);
  bool HasVisibleTabs() const;
  void NCCalcSize(TMessage& Message);
  void NCPaint(TMessage& Message);
  void PaintWindowBuffered(TMessage& Message);
  void KeyDownMessage(TMessage& Message);
  // Mouse in the strip (HuePgCtl_Mouse.cpp).
  POINT WindowPointOf(POINT Screen) const;
  bool UpdateHotState(POINT WindowPoint, LRESULT& HitCode);
  void SetHotTab(THueTabSheet* Value);
  void SetScrollState(int Value);
  void ScrollTimerTick(TObject* Sender);
  void NCLButtonDown(TMessage& Message);
  void NCLButtonUp(TMessage& Message);
  void NCMouseMove(TMessage& Message);
  void NCRButtonUp(TMessage& Message);
  bool SetCursorMessage(TMessage& Message);
  void MouseLeft();
  void HideTabHint();
  void UpdateNetTabColor();
  void DockClientMessage(TMessage& Message);
  void DockNotificationMessage(TMessage& Message);
  // The control docked on Page, null when none.
  TControl* DockedOn(THueTabSheet* Page) const;

  std::unique_ptr<THueList> FPages;
  THueTabSheet* FActivePage = nullptr;
  THueTabSheet* FFirstTab = nullptr;
  THueTabSheet* FDefaultPage = nullptr;
  THueTabSheet* FHotTab = nullptr;
  THueTabSheet* FPressedTab = nullptr;
  THueTabSheet* FDragSource = nullptr;
  THueTabSheet* FUndockingPage = nullptr;
  THueTabSheet* FNewDockSheet = nullptr;
  std::unique_ptr<THueTabs> FTabs;
  std::unique_ptr<THueTimer> FHintTimer;
  TTimer* FScrollTimer = nullptr;
  THintWindow* FHintWindow = nullptr;
  HTHEME FButtonTheme = nullptr, FSpinTheme = nullptr, FWindowTheme = nullptr;
  std::unique_ptr<TFont> FHotTrackFont, FActiveTabFont;
  std::unique_ptr<TChangeLink> FImageLink;
  std::unique_ptr<TImgFormChangeLink> FImgFormLink;
  TCustomImageList* FImages = nullptr;
  TCustomElImageForm* FImageForm = nullptr;
  THueSoundMap* FSoundMap = nullptr;

  SIZE FStripSize{0, 0};
  POINT FStripOrigin{0, 0};
  int FRowCount = 0;
  RECT FScrollLeftRect{}, FScrollRightRect{};
  int FScrollState = 0;
  int FDragState = -1;
  POINT FLastHintPos{-1, -1};
  TColor FNetTabColor = 0;
  int FLoadedTabIndex = -1;
  bool FNoDesignerNotify = false;

  TColor FActiveTabColor = clBtnFace, FInactiveTabColor = clBtnFace, FTabBkColor = clBtnFace;
  TColor FFlatTabBorderColor = clBtnShadow;
  int FBorderWidth = 0;
  bool FDrawFocus = false, FFlat = false, FHotTrack = true;
  int FMinTabHeight = 40, FMinTabWidth = 40;
  bool FMultiline = false, FRaggedRight = false, FScrollOpposite = false;
  bool FShowBorder = true, FShowImages = true, FShowTabs = true;
  THueTabStyle FStyle = etsTabs;
  unsigned FTabHeight = 0, FTabWidth = 0;
  THueTabPosition FTabPosition = etpTop;
  bool FUseActiveTabFont = false, FSavvyMode = false, FVerticalSideCaptions = true, FDraggablePages = false;
  THueCloseBtnMode FCloseButtonMode = cbmNone;
  std::u16string FHint;
};

// The height of the current cursor below its hot spot, read from its mask; the
// system's cursor height when the cursor's bitmaps cannot be read.
int CursorDepth();
