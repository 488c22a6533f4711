// Views show the children of one item in one window: one item viewer per child measures
// and paints it; the view lays the viewers out (wrapping, chevron hiding, floating
// margins, vertical bars) and keeps them in step with the item's change notifications.
// UI thread only.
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

// What a tracking loop ends with.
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

  virtual void CalcSize(TCanvas* Canvas, int& AWidth, int& AHeight);
  // R is (0, 0, width, height): the canvas origin is at the viewer's top-left.
  virtual void Paint(TCanvas* Canvas, const RECT& ClientAreaRect, bool IsMenuStyle, bool IsPushed, bool IsSelected);
  virtual void DrawCaptionText(TCanvas* Canvas, RECT R, UINT Format, bool Embossed, const std::string& Text);
  // The caption up to its first TAB.
  virtual void GetCaptionText(std::string& Text);
  virtual void GetCursor(POINT Pt, HCURSOR& ACursor) {
    (void)Pt;
    (void)ACursor;
  }
  virtual bool InButtonPart(int X, int Y);
  virtual void KeyDown(WORD& Key, TShiftState Shift, TTbrTrackingState& State) { (void)Key, (void)Shift, (void)State; }
  virtual void Leaving() {}
  virtual void LosingCapture();
  // Tracking: a press and a release at (X, Y) in the viewer's own coordinates.
  virtual void MouseDown(TShiftState Shift, int X, int Y, TTbrTrackingState& State);
  virtual void MouseUp(int X, int Y, TTbrTrackingState& State);
  virtual bool CaptionShown();

  bool ImageShown();
  TCustomImageList* ImageListFor();
  // Drawn and sized as a toolbar button; laid out side by side.
  bool IsToolbarStyle();
  bool UsesToolbarSize();
};

class TTbrSeparatorItemViewer : public TTbrItemViewer {
public:
  using TTbrItemViewer::TTbrItemViewer;
  std::string ClassName() const override { return "TTbrSeparatorItemViewer"; }
  void CalcSize(TCanvas* Canvas, int& AWidth, int& AHeight) override;
  void Paint(TCanvas* Canvas, const RECT& ClientAreaRect, bool IsMenuStyle, bool IsPushed, bool IsSelected) override;
};

class TTbrView : public TComponent {
public:
  // Subscribes to AParentItem and shows the children of its content item in AWindow.
  TTbrView(TComponent* AOwner, TTbrView* AParentView, TTbrCustomItem* AParentItem, TWinControl* AWindow,
           bool AIsToolbar, bool AUsePriorityList);
  ~TTbrView() override;
  std::string ClassName() const override { return "TTbrView"; }

  // --- overridable
  virtual void ResizeWindow(int AWidth, int AHeight);
  virtual void Relayout(POINT& NewSize);
  virtual TTbrCustomItem* ChevronItem() { return nullptr; }
  virtual TFont* GetFont();
  virtual void InvalidateLayout();

  // --- layout and hit testing
  // Lays the viewers out; true when any viewer changed place, visibility or line break.
  bool ComputeLayout(bool CanMoveControls, TTbrViewOrientation AOrientation, int& LineCount, POINT& NewSize,
                     POINT& ABaseSize, int AChevronSize, int AChevronOffset, int AWrapWidth);
  void EnsureLayout();
  void TryEnsureLayout();
  TTbrItemViewer* ViewerAtPoint(POINT P);
  TTbrItemViewer* Find(const TTbrCustomItem* Item) const;
  void InvalidateViewer(TTbrItemViewer* V);
  void UpdateViewerActions();
  void PromoteViewer(TTbrItemViewer* V);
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
  void DrawViewer(TCanvas* Canvas, TTbrItemViewer* V);

  // --- state
  POINT BaseSize() const { return FBaseSize; }
  bool Capture() const { return FCapture; }
  void SetCapture(bool Value);
  int ChevronOffset() const { return FChevronOffset; }
  void SetChevronOffset(int Value);
  int ChevronSize() const { return FChevronSize; }
  void SetChevronSize(int Value);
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
  TTbrItemViewer* Selected() const { return FSelected; }
  void SetSelected(TTbrItemViewer* Value);

  // --- tracking
  // Runs the modal tracking loop on this view (see TbrTrack.h); Result receives the outcome.
  void TrackingLoop(bool InitialMouseDown, bool MenuOpen, TTbrTrackingResult& Result, bool TrackRightButton,
                    bool SelectFirstItem);
  // A toolbar view tracks from its bar: Options bit 0 a mouse press, bit 1 open the
  // selection's menu, bit 2 select its first entry. Carries out the result afterwards.
  void TrackFromBar(int Options);
  void TrackPoint(const POINT* P, bool AllowNewSelection);
  void SelectNext(bool Forward);
  // The next viewer whose accelerator (or, unless RequirePrimary, first character) is Key.
  TTbrItemViewer* NextAccelViewer(TTbrItemViewer* From, char16_t Key, bool& IsOnlyOne, bool RequirePrimary);
  void SyncSubmenu();
  bool ExecuteSelected(TTbrTrackingState& State);
  void CancelCapture();
  void ShowAccels(bool Show);
  virtual void KeyDown(WORD& Key, TShiftState Shift, TTbrTrackingState& State);
  // The nearest toolbar view up the parent chain, this one included.
  TTbrView* RootToolbarView();
  // Delay timers of a popup view (0: not running).
  int OpenTimer = 0;
  int CloseTimer = 0;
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
