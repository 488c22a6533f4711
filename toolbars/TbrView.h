// Views show the children of one item in one window: one item viewer per child measures
// and paints it; the view lays the viewers out (wrapping, chevron hiding, floating
// margins, vertical bars) and keeps them in step with the item's change notifications.
// UI thread only. A view is a component of its window's owner; it owns its viewers and
// the popup window it opened, and refers to its items and parent view with free
// notification (or change subscriptions). Nothing here raises of its own; exceptions of
// item handlers pass through (the tracking loop hands them to the application).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Controls.h"
#include "platform/gui/Graphics.h"
#include "toolbars/TbrItem.h"

enum TTbrViewOrientation { voHorizontal, voVertical, voFloating };

enum TTbrViewStateItem {
  vsTracking,
  vsMouseInView,
  vsDrawInOrder,
  vsOpenedLeft,
  vsIgnoreMouseUp,
  vsShowAccels,
  vsMenuOpen,
  vsChildClosed
};
using TTbrViewState = TSet<TTbrViewStateItem>;
enum TTbrViewStyleItem { gvsMenuBar, gvsShowHints };
using TTbrViewStyle = TSet<TTbrViewStyleItem>;

class TTbrView;

// What a tracking loop ends with (the result record belongs to the loop's caller).
enum TTbrTrackingResultKind { trNone, trClick, trSysMenuKey, trHelp };
struct TTbrTrackingResult {
  TTbrTrackingResultKind Kind = trNone;
  TTbrCustomItem* Item = nullptr;  // trClick
  bool PlaySound = false;  // trClick
  HWND Wnd = nullptr;  // trSysMenuKey
  WORD Key = 0;  // trSysMenuKey
  int HelpContext = 0;  // trHelp
};
// One tracking loop's state; viewers and views set Done to end it.
struct TTbrTrackingState {
  TTbrView* Root = nullptr;
  bool Done = false;
  bool MouseDownOnMenu = false;
  bool TrackRightButton = false;
  TTbrTrackingResult* Result = nullptr;
};

// Measures, paints and hit-tests one item inside a view. Owned by the view.
class TTbrItemViewer : public TObject {
public:
  TTbrItemViewer(TTbrView* AView, TTbrCustomItem* AItem);
  std::string ClassName() const override { return "TTbrItemViewer"; }

  RECT BoundsRect{};  // client coordinates of the view's window
  TTbrCustomItem* Item;
  bool OffEdge = false;  // hidden by chevron hiding
  bool Show = false;  // laid out and visible
  TTbrView* View;
  bool NeedsFullRepaint = false;
  bool LineBreak = false;  // a separator turned into a line break by wrapping

  // The viewer's size in the view's present orientation, measured with Canvas's font.
  virtual void CalcSize(TCanvas* Canvas, int& AWidth, int& AHeight);
  // R is (0, 0, width, height): the canvas origin is at the viewer's top-left.
  virtual void Paint(TCanvas* Canvas, const RECT& ClientAreaRect, bool IsMenuStyle, bool IsPushed, bool IsSelected);
  // Draws Text in R with DrawText Format (rotated on a vertical bar's toolbar-style
  // viewer); Embossed: the disabled look, highlight offset by one then shadow.
  virtual void DrawCaptionText(TCanvas* Canvas, RECT R, UINT Format, bool Embossed, const std::string& Text);
  // The caption up to its first TAB.
  virtual void GetCaptionText(std::string& Text);
  // The cursor over Pt (unchanged: none of its own).
  virtual void GetCursor(POINT Pt, HCURSOR& ACursor) {
    (void)Pt;
    (void)ACursor;
  }
  // Whether (X, Y) clicks the item rather than opening its submenu: everything of a plain
  // item, nothing of a submenu item, the part left of a split button's arrow.
  virtual bool InButtonPart(int X, int Y);
  // A key while the viewer is selected (Key 0: handled); nothing here.
  virtual void KeyDown(WORD& Key, TShiftState Shift, TTbrTrackingState& State) { (void)Key, (void)Shift, (void)State; }
  // The selection moves off the viewer.
  virtual void Leaving() {}
  // The view let the mouse capture go: the viewer is repainted.
  virtual void LosingCapture();
  // Tracking: a press and a release at (X, Y) in the viewer's own coordinates.
  virtual void MouseDown(TShiftState Shift, int X, int Y, TTbrTrackingState& State);
  virtual void MouseUp(int X, int Y, TTbrTrackingState& State);
  // Whether the caption is drawn, by display mode, image and toolbar size.
  virtual bool CaptionShown();

  // Whether the image is drawn, by display mode and image index.
  bool ImageShown();
  // The item's Images, else the nearest SubMenuImages up the views; null for none.
  TCustomImageList* ImageListFor();
  // Drawn and sized as a toolbar button; laid out side by side.
  bool IsToolbarStyle();
  // Measured as a toolbar button (the view is a toolbar's, or tboToolbarSize).
  bool UsesToolbarSize();
};

// A separator: a line across the bar or menu (nothing for a blank one).
class TTbrSeparatorItemViewer : public TTbrItemViewer {
public:
  using TTbrItemViewer::TTbrItemViewer;
  std::string ClassName() const override { return "TTbrSeparatorItemViewer"; }
  void CalcSize(TCanvas* Canvas, int& AWidth, int& AHeight) override;
  void Paint(TCanvas* Canvas, const RECT& ClientAreaRect, bool IsMenuStyle, bool IsPushed, bool IsSelected) override;
};

// The viewers of one item's children in one window.
class TTbrView : public TComponent {
public:
  // Subscribes to AParentItem and shows the children of its content item in AWindow.
  TTbrView(TComponent* AOwner, TTbrView* AParentView, TTbrCustomItem* AParentItem, TWinControl* AWindow,
           bool AIsToolbar, bool AUsePriorityList);
  ~TTbrView() override;
  std::string ClassName() const override { return "TTbrView"; }

  // --- overridable
  // Gives the window that client size (nothing without a window).
  virtual void ResizeWindow(int AWidth, int AHeight);
  // Lays the viewers out in the view's settings; NewSize gets the client size needed, and
  // the window is resized to it.
  virtual void Relayout(POINT& NewSize);
  // The chevron item shown when viewers are hidden (none here).
  virtual TTbrCustomItem* ChevronItem() { return nullptr; }
  // The font viewers are measured and drawn with (the shared menu font here).
  virtual TFont* GetFont();
  // The layout is stale: the window is invalidated and the next use lays out again.
  virtual void InvalidateLayout();

  // --- layout and hit testing
  // Lays the viewers out; true when any viewer changed place, visibility or line break.
  bool ComputeLayout(bool CanMoveControls, TTbrViewOrientation AOrientation, int& LineCount, POINT& NewSize,
                     POINT& ABaseSize, int AChevronSize, int AChevronOffset, int AWrapWidth);
  // Relayout when the layout is stale; TryEnsureLayout not while updating or while the
  // item (or its owner) is loading.
  void EnsureLayout();
  void TryEnsureLayout();
  // The shown viewer at P (client coordinates), or null.
  TTbrItemViewer* ViewerAtPoint(POINT P);
  // The viewer of Item, or null.
  TTbrItemViewer* Find(const TTbrCustomItem* Item) const;
  // Repaints one viewer (not a control item's), when laid out and shown.
  void InvalidateViewer(TTbrItemViewer* V);
  // Every viewer's item brings its action up to date (items removed meanwhile skipped).
  void UpdateViewerActions();
  // Moves a used viewer to the front of the priority list, so chevron hiding hides it
  // last. An item used from a chevron's popup keeps its place behind the chevron.
  void PromoteViewer(TTbrItemViewer* V);
  // Closes submenus and makes every viewer again from the root item's children.
  void RebuildViewers();
  // Closes the open view's submenus, then frees the open popup window.
  void CloseSubmenus();
  // Opens the selected viewer's submenu unless it is open already (SelectFirstItem: its
  // first selectable entry is selected); true when a submenu is open afterwards.
  bool OpenSubmenu(bool SelectFirstItem);
  // The first viewer after (Forward) or before From, cyclically, that is shown, visible
  // and selectable; null when none.
  TTbrItemViewer* NextSelectable(TTbrItemViewer* From, bool Forward);
  TTbrItemViewer* FirstSelectable() { return NextSelectable(nullptr, true); }
  // The popup just opened from Viewer: the view remembers it (and frees it on close).
  void SetOpenSubmenu(TTbrItemViewer* Viewer, TTbrView* AView, TWinControl* AWindow);
  TTbrView* OpenViewerView() const { return FOpenViewerView; }
  TWinControl* OpenViewerWindow() const { return FOpenViewerWindow; }
  // The monitor the view's popups stay on (empty: not fixed).
  RECT MonitorRect() const { return FMonitorRect; }
  void SetMonitorRect(const RECT& R) { FMonitorRect = R; }

  // --- painting: every viewer, the selected one last
  void DrawAll(TCanvas* Canvas);
  // Paints one shown viewer (not a control item) in its pushed, selected or plain look.
  void DrawViewer(TCanvas* Canvas, TTbrItemViewer* V);

  // --- state (setters store the value and repaint or invalidate the layout as needed)
  POINT BaseSize() const { return FBaseSize; }
  bool Capture() const { return FCapture; }
  void SetCapture(bool Value);
  int ChevronOffset() const { return FChevronOffset; }
  void SetChevronOffset(int Value);
  int ChevronSize() const { return FChevronSize; }
  void SetChevronSize(int Value);
  // The toolbar view a chevron popup lists the hidden items of (free notification).
  TTbrView* ChevronOwnerView() const { return FChevronOwnerView; }
  void SetChevronOwnerView(TTbrView* Value);
  TTbrCustomItem* RootItem() const { return FRootItem; }
  TTbrCustomItem* ParentItem() const { return FParentItem; }
  TTbrView* ParentView() const { return FParentView; }
  int TrailingViewers() const { return FTrailingViewers; }
  bool IsPopup() const { return FIsPopup; }
  bool IsToolbar() const { return FIsToolbar; }
  void SetIsToolbar(bool Value) { FIsToolbar = Value; }
  bool MouseOverSelected() const { return FMouseOverSelected; }
  void SetMouseOverSelected(bool Value);
  TTbrItemViewer* OpenViewer() const { return FOpenViewer; }
  void SetOpenViewer(TTbrItemViewer* Value);
  TTbrViewOrientation Orientation() const { return FOrientation; }
  void SetOrientation(TTbrViewOrientation Value);
  const std::vector<TTbrItemViewer*>* PriorityList() const { return FPriorityList.get(); }
  // A new selection cancels the capture and tells the old viewer it is left.
  TTbrItemViewer* Selected() const { return FSelected; }
  void SetSelected(TTbrItemViewer* Value);

  // --- tracking
  // Runs the modal tracking loop on this view (see TbrTrack.h); Result receives the outcome.
  void TrackingLoop(bool InitialMouseDown, bool MenuOpen, TTbrTrackingResult& Result, bool TrackRightButton,
                    bool SelectFirstItem);
  // A toolbar view tracks from its bar: Options bit 0 a mouse press, bit 1 open the
  // selection's menu, bit 2 select its first entry. Carries out the result afterwards.
  void TrackFromBar(int Options);
  // Follows the pointer (screen point, null: outside) while tracking: the viewer under it
  // becomes the selection (a new one only with AllowNewSelection).
  void TrackPoint(const POINT* P, bool AllowNewSelection);
  // Selects the next (or previous) selectable viewer, cyclically.
  void SelectNext(bool Forward);
  // The next viewer whose accelerator (or, unless RequirePrimary, first character) is Key.
  TTbrItemViewer* NextAccelViewer(TTbrItemViewer* From, char16_t Key, bool& IsOnlyOne, bool RequirePrimary);
  // Opens the selection's submenu while a menu is open, else closes the submenus.
  void SyncSubmenu();
  // Enter on the selection: opens its submenu (false: tracking goes on), or records a
  // click in State's result (true: tracking ends). There must be a selection.
  bool ExecuteSelected(TTbrTrackingState& State);
  // Lets the mouse capture go, telling the selected viewer.
  void CancelCapture();
  // Underlines accelerators (always outside menu bars, or when the system shows cues).
  void ShowAccels(bool Show);
  // The tracking loop's keys: arrows, Home, End, Tab, Enter, Escape, Alt, F10, F1 and
  // accelerators.
  virtual void KeyDown(WORD& Key, TShiftState Shift, TTbrTrackingState& State);
  // The nearest toolbar view up the parent chain, this one included.
  TTbrView* RootToolbarView();
  // Delay timers of a popup view (0: not running).
  int OpenTimer = 0;
  int CloseTimer = 0;
  // Stops both delay timers.
  void StopTimers();
  TTbrViewState State() const { return FState; }
  void SetState(TTbrViewState Value) { FState = Value; }
  TTbrViewStyle Style() const { return FStyle; }
  void SetStyle(TTbrViewStyle Value);
  int UpdateCount() const { return FUpdateCount; }
  bool UsePriorityList() const { return FUsePriorityList; }
  bool LayoutValid() const { return FLayoutValid; }
  int ViewerCount() const { return static_cast<int>(FViewers.size()); }
  TTbrItemViewer* Viewers(int Index) const { return FViewers[static_cast<std::size_t>(Index)].get(); }
  TWinControl* Window() const { return FWindow; }
  int WrapWidth() const { return FWrapWidth; }
  void SetWrapWidth(int Value);

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void ItemChanged(TTbrCustomItem* Ancestor, bool Relayed, TTbrItemChangedAction Action, int Index,
                   TTbrCustomItem* Item);
  void ParentItemChanged(TTbrCustomItem* Ancestor, bool Relayed, TTbrItemChangedAction Action, int Index,
                         TTbrCustomItem* Item);

private:
  static void ItemChangedProc(void* Data, TTbrCustomItem* Ancestor, bool Relayed, TTbrItemChangedAction Action,
                              int Index, TTbrCustomItem* Item);
  static void ParentItemChangedProc(void* Data, TTbrCustomItem* Ancestor, bool Relayed, TTbrItemChangedAction Action,
                                    int Index, TTbrCustomItem* Item);
  void LinkToParentItem(TTbrCustomItem* Dying);
  void InsertViewer(int Index, TTbrCustomItem* Item);
  void RemoveViewer(TTbrItemViewer* V);
  void FreeViewers();
  void PaintAtOnce();
  std::unique_ptr<TTbrItemViewer> MakeViewer(TTbrCustomItem* Item);

  POINT FBaseSize{};
  bool FCapture = false;
  int FChevronOffset = 0;
  TTbrView* FChevronOwnerView = nullptr;
  int FChevronSize = 0;
  TTbrCustomItem* FRootItem = nullptr;
  int FTrailingViewers = 0;
  bool FIsPopup;
  bool FIsToolbar;
  RECT FMonitorRect{};
  bool FMouseOverSelected = false;
  TTbrItemViewer* FOpenViewer = nullptr;
  TTbrView* FOpenViewerView = nullptr;
  TWinControl* FOpenViewerWindow = nullptr;
  TTbrView* FParentView;
  TTbrCustomItem* FParentItem = nullptr;
  std::unique_ptr<std::vector<TTbrItemViewer*>> FPriorityList;
  TTbrViewOrientation FOrientation = voHorizontal;
  TTbrItemViewer* FSelected = nullptr;
  TTbrViewState FState;
  TTbrViewStyle FStyle;
  int FUpdateCount = 0;
  bool FUsePriorityList;
  bool FLayoutValid = false;
  // Viewers came or went since the last layout: the window must show it even when the
  // remaining viewers keep their places.
  bool FViewerListChanged = false;
  std::vector<std::unique_ptr<TTbrItemViewer>> FViewers;
  TWinControl* FWindow;
  int FWrapWidth = 0;
};
