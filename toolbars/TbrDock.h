// Docks and dockable windows: a dock is a strip along a form's edge holding dockable
// windows in rows; a dockable window (the base of toolbars and tool windows) sits on a
// dock, floats in a small frame of its own, or lies directly on a form, and moves between
// these places by re-parenting without losing its window handle. UI thread only.
// Docks and windows belong to their owner component; they refer to one another (current,
// default and last dock, a dock's lists) without owning, and free notification clears
// the references when one goes. Misuse raises EInvalidOperation (texts per call); other
// setters take any value.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Controls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Menus.h"
#include "platform/core/Registry.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/TypInfo.h"

enum TTbrDockPosition { dpTop, dpBottom, dpLeft, dpRight };
using TTbrDockableTo = TSet<TTbrDockPosition>;
enum TTbrDockBoundLinesValues { blTop, blBottom, blLeft, blRight };
using TTbrDockBoundLines = TSet<TTbrDockBoundLinesValues>;
enum TTbrDragHandleStyle { dhDouble, dhNone, dhSingle };
enum TTbrDockMode { dmCanFloat, dmCannotFloat, dmCannotFloatOrChangeDocks };
enum TTbrFloatingMode { fmOnTopOfParentForm, fmOnTopOfAllForms };
enum TTbrShrinkMode { tbsmNone, tbsmWrap, tbsmChevron };
enum TTbrDockKind { dkNotDocked, dkFloating, dkTopBottom, dkLeftRight };
enum TTbrDockableWindowStyle { dwsResizeFromCorners, dwsConfineCursor };
using TTbrDockableWindowStyles = TSet<TTbrDockableWindowStyle>;
ENUM_TYPEINFO(TTbrDockPosition, dpTop, dpBottom, dpLeft, dpRight)
ENUM_TYPEINFO(TTbrDockBoundLinesValues, blTop, blBottom, blLeft, blRight)
ENUM_TYPEINFO(TTbrDragHandleStyle, dhDouble, dhNone, dhSingle)
ENUM_TYPEINFO(TTbrDockMode, dmCanFloat, dmCannotFloat, dmCannotFloatOrChangeDocks)
ENUM_TYPEINFO(TTbrFloatingMode, fmOnTopOfParentForm, fmOnTopOfAllForms)

// Private non-client hit codes of a docked frame and a floating frame.
inline constexpr int HitDragHandle = 2000, HitCloseButton = 2001, HitCaption = 2002;

class TTbrDock;
class TTbrCustomDockableWindow;
class TTbrFloatingWindowParent;

using TTbrInsertRemoveEvent = std::function<void(TObject* Sender, bool Inserting, TTbrCustomDockableWindow* Bar)>;
using TTbrRequestDockEvent = std::function<void(TObject* Sender, TTbrCustomDockableWindow* Bar, bool& Accept)>;
using TTbrDockChangingEvent = std::function<void(TObject* Sender, bool Floating, TTbrDock* DockingTo)>;
using TTbrCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;

// The routines the position store reads and writes through (section = the window's Name).
using TTbrPositionReadIntProc = std::function<int(const std::string& Section, const std::string& Ident, int Default)>;
using TTbrPositionReadStringProc =
    std::function<std::string(const std::string& Section, const std::string& Ident, const std::string& Default)>;
using TTbrPositionWriteIntProc = std::function<void(const std::string& Section, const std::string& Ident, int Value)>;
using TTbrPositionWriteStringProc =
    std::function<void(const std::string& Section, const std::string& Ident, const std::string& Value)>;
// The routines a window reads or writes its stored place through, and the store they
// work on (opaque here).
struct TTbrPositionReader {
  TTbrPositionReadIntProc ReadInteger;
  TTbrPositionReadStringProc ReadString;
  void* Store = nullptr;
};
struct TTbrPositionWriter {
  TTbrPositionWriteIntProc WriteInteger;
  TTbrPositionWriteStringProc WriteString;
  void* Store = nullptr;
};

// dkFloating when Floating, dkNotDocked without a dock, else dkLeftRight or dkTopBottom
// by the dock's direction.
TTbrDockKind DockKindOf(TTbrDock* Dock, bool Floating);

// A background docks and docked windows can paint with (nothing in the program makes one).
class TTbrBasicBackground : public TComponent {
public:
  using TComponent::TComponent;
  std::string ClassName() const override { return "TTbrBasicBackground"; }
  // Paints Rect of DC; OriginRect's top-left is the form's client origin in DC
  // coordinates; ExcludeRect (may be null) stays unpainted.
  virtual void Draw(HDC DC, const RECT& Rect, const RECT& OriginRect, const RECT* ExcludeRect) = 0;
  // The palette to realise before drawing; null for none (still the background's).
  virtual HPALETTE GetPalette() = 0;
  // Notify is called whenever the picture changes, until unregistered (docks register
  // while they use the background).
  virtual void RegisterChanges(const TNotifyEvent& Notify) = 0;
  virtual void SysColorChanged() = 0;
  virtual void UnregisterChanges(const TNotifyEvent& Notify) = 0;
  // Whether there is anything to paint.
  virtual bool UsingBackground() = 0;
};

// A strip along one edge of a form holding dockable windows in rows. Each setter stores
// its value and brings frames, rows and painting in line.
class TTbrDock : public TCustomControl {
public:
  explicit TTbrDock(TComponent* AOwner);
  ~TTbrDock() override;
  std::string ClassName() const override { return "TTbrDock"; }

  // Windows on this dock show a drag handle and can be dragged.
  bool AllowDrag() const { return FAllowDrag; }
  void SetAllowDrag(bool Value);
  // Referred to, not owned (free notification).
  TTbrBasicBackground* Background() const { return FBackground; }
  void SetBackground(TTbrBasicBackground* Value);
  bool BackgroundOnToolbars() const { return FBackgroundOnToolbars; }
  void SetBackgroundOnToolbars(bool Value);
  // One-pixel lines on the chosen edges, taken from the client area.
  TTbrDockBoundLines BoundLines() const { return FBoundLines; }
  void SetBoundLines(TTbrDockBoundLines Value);
  // An empty dock keeps a thickness of one pixel.
  bool FixAlign() const { return FFixAlign; }
  void SetFixAlign(bool Value);
  bool LimitToOneRow = false;
  TTbrDockPosition Position() const { return FPosition; }
  // EInvalidOperation while the dock holds controls.
  void SetPosition(TTbrDockPosition Value);
  bool IsVertical() const { return FPosition == dpLeft || FPosition == dpRight; }
  // EInvalidOperation inside a dockable window or another dock; the parent stays.
  void SetParent(TWinControl* AParent) override;

  TTbrInsertRemoveEvent OnInsertRemoveBar;
  TTbrRequestDockEvent OnRequestDock;

  PUBLISHED(TTbrDock, TCustomControl, PUBLISHED_PROPERTY(AllowDrag, AllowDrag, SetAllowDrag),
            PUBLISHED_PROPERTY(Background, Background, SetBackground),
            PUBLISHED_PROPERTY(BackgroundOnToolbars, BackgroundOnToolbars, SetBackgroundOnToolbars),
            PUBLISHED_PROPERTY(BoundLines, BoundLines, SetBoundLines),
            PUBLISHED_PROPERTY(FixAlign, FixAlign, SetFixAlign), PUBLISHED_FIELD(LimitToOneRow),
            PUBLISHED_PROPERTY(PopupMenu, PopupMenu, SetPopupMenu), PUBLISHED_PROPERTY(Position, Position, SetPosition),
            PUBLISHED_FIELD(OnInsertRemoveBar), PUBLISHED_FIELD(OnRequestDock))

  // Lays the windows out in rows and sizes the dock (again when a window asked meanwhile).
  void ArrangeRows();
  // Holds arranging back until the matching End, which arranges once if anything asked
  // meanwhile (an End without a Begin does nothing).
  void BeginArrangeUpdate() { ++FArrangeLock; }
  void EndArrangeUpdate();
  // The highest stored (or, Effective, laid-out) row of the dock list's windows; -1 for
  // none.
  int GetHighestRow(bool Effective) const;
  // The thickest shown window on a laid-out row (0 for none or a negative row);
  // FullSizeRow tells whether a full-size window is on it.
  int GetRowThickness(int Row, bool& FullSizeRow) const;
  // The largest RowThickness on a row, leaving Except out.
  int GetRowThicknessExcept(int Row, TTbrCustomDockableWindow* Except) const;
  // Adds a window to (or takes it off) the dock list, with free notification, and brings
  // the visible list in line.
  void ChangeDockList(bool Insert, TTbrCustomDockableWindow* Window);
  // The window is on the visible list exactly while it is docked here, shown and on the
  // dock list (never with ForceRemove); a change arranges and fires OnInsertRemoveBar.
  void ChangeVisibleList(TTbrCustomDockableWindow* Window, bool ForceRemove);
  // The laid-out rows and positions become the stored ones.
  void CommitEffectivePositions();

  // The windows that belong to the dock (docked here, or floating with it as LastDock)
  // and those shown on it; the dock owns the lists, not the windows.
  const std::vector<TTbrCustomDockableWindow*>& DockList() const { return FDockList; }
  const std::vector<TTbrCustomDockableWindow*>& VisibleList() const { return FVisibleList; }
  int NonClientWidth() const { return FNonClientWidth; }
  int NonClientHeight() const { return FNonClientHeight; }
  int ArrangeLock() const { return FArrangeLock; }
  // A background is assigned and paints.
  bool UsingBackground() const;
  // Paints DrawRect of DC (dock client coordinates moved by ClientOrigin) through the
  // background, aligned to the dock's parent's client origin.
  void DrawBackground(HDC DC, const RECT& DrawRect, POINT ClientOrigin);
  // The background's palette; null without an active background.
  HPALETTE GetPalette() const;

  // Set by the drag code and read by ArrangeRows.
  TTbrCustomDockableWindow* DraggingWindow = nullptr;
  bool RowOnlyDrag = false;
  bool DraggedRowOverflow = false;
  bool CommitPositions = false;

protected:
  void Loaded() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void AlignControls(TControl* AControl, RECT& Rect) override;
  void Dispatch(TMessage& Message) override;
  void CreateParams(TCreateParams& Params) override;
  void Paint() override;

private:
  // One placing of the rows (ArrangeRows).
  void ArrangeRowsOnce();
  friend class TTbrCustomDockableWindow;
  void ChangeDockSize(int Thickness);
  void DrawBoundLines(HDC DC);
  void BackgroundChanged(TObject* Sender);
  void RelayToFloatingWindows(TMessage& Message);
  bool FAllowDrag = true;
  bool FBackgroundOnToolbars = true;
  bool FFixAlign = false;
  TTbrBasicBackground* FBackground = nullptr;
  TTbrDockBoundLines FBoundLines;
  TTbrDockPosition FPosition = dpTop;
  std::vector<TTbrCustomDockableWindow*> FDockList, FVisibleList;
  int FArrangeLock = 0;
  bool FArrangeNeeded = false;
  int FNonClientWidth = 0, FNonClientHeight = 0;
};

// The base of toolbars and tool windows: docked, floating or on a form. Descendants
// supply the contents' size (LayoutContents, GetBaseSize) and may refine the virtual
// steps below; the defaults do nothing.
class TTbrCustomDockableWindow : public TCustomControl {
public:
  explicit TTbrCustomDockableWindow(TComponent* AOwner);
  ~TTbrCustomDockableWindow() override;
  std::string ClassName() const override { return "TTbrCustomDockableWindow"; }

  // --- place
  bool Docked() const { return FDocked; }
  bool Floating() const { return FFloating; }
  // Floats in a frame owned by the form, or back onto the form (EInvalidOperation
  // "Control '…' has no parent window" without one).
  void SetFloating(bool Value);
  TTbrDock* CurrentDock() const { return FCurrentDock; }
  // A dock, or null for the top-level form.
  void SetCurrentDock(TTbrDock* Value);
  // Where a double click docks a window that has no LastDock (referred to, not owned).
  TTbrDock* DefaultDock() const { return FDefaultDock; }
  void SetDefaultDock(TTbrDock* Value);
  // The dock a floating window goes back to; while docked with UseLastDock it is always
  // the current dock. Setting one puts the window on its dock list.
  TTbrDock* LastDock() const { return FLastDock; }
  void SetLastDock(TTbrDock* Value);
  bool UseLastDock() const { return FUseLastDock; }
  void SetUseLastDock(bool Value);
  TTbrFloatingWindowParent* FloatParent() const { return FFloatParent; }
  // Every move between places comes here; the window handle and children stay.
  void SetParent(TWinControl* AParent) override;

  // The stored row and position along it (-1: before the others of its row); the dock
  // arranges again when they change while docked. ArrangeRows orders stored rows, it never
  // counts up to them.
  int DockRow() const { return FDockRow; }
  void SetDockRow(int Value);
  int DockPos() const { return FDockPos; }
  void SetDockPos(int Value);
  // Takes a whole row's length.
  bool FullSize() const { return FFullSize; }
  void SetFullSize(bool Value);
  // Where the last arrangement put the window, its size along the row and its row's
  // thickness (kept by the dock).
  int EffectiveDockRow = -1, EffectiveDockPos = 0;
  int CurrentSize = 0;
  int RowThickness = 0;
  bool InsertAsNewRow = false;

  // --- look and behaviour
  // Takes the size its contents ask for even when neither docked nor floating.
  bool AutoResize() const { return FAutoResize; }
  void SetAutoResize(bool Value);
  bool ActivateParent = true;
  bool HideWhenInactive = true;
  bool CloseButton() const { return FCloseButton; }
  // Redraws the frame's caption and close button.
  void SetCloseButton(bool Value);
  // The docked frame's close button; the frame is computed again while docked (as for
  // BorderStyle and DragHandleStyle).
  bool CloseButtonWhenDocked() const { return FCloseButtonWhenDocked; }
  void SetCloseButtonWhenDocked(bool Value);
  bool Resizable() const { return FResizable; }
  // The frame's window is made again (with or without a sizing border) while floating.
  void SetResizable(bool Value);
  bool ShowCaption() const { return FShowCaption; }
  // The frame's margins are computed again and the window arranged.
  void SetShowCaption(bool Value);
  TBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle Value);
  TTbrDockMode DockMode = dmCanFloat;
  TTbrDragHandleStyle DragHandleStyle() const { return FDragHandleStyle; }
  void SetDragHandleStyle(TTbrDragHandleStyle Value);
  TTbrDockableTo DockableTo{dpTop, dpBottom, dpLeft, dpRight};
  TTbrFloatingMode FloatingMode() const { return FFloatingMode; }
  // Shows or hides, re-owns and restacks the frame for the new mode.
  void SetFloatingMode(TTbrFloatingMode Value);
  bool SmoothDrag = true;
  TTbrDockableWindowStyles DockableWindowStyles{dwsResizeFromCorners, dwsConfineCursor};
  POINT FloatingPosition{0, 0};
  // The frame moves there keeping its size when floating.
  void SetFloatingPosition(POINT Value);
  bool InactiveCaption = false;
  bool SmoothDragging = false;
  // The docked close button's pressed and hot looks; a change redraws the frame.
  bool CloseButtonDown() const { return FCloseButtonDown; }
  bool CloseButtonHover() const { return FCloseButtonHover; }
  void SetCloseButtonDown(bool Value);
  // The docked close button in window coordinates.
  RECT GetDockedCloseButtonRect(bool Vertical);
  // Paints the docked frame (border, handle, close button) into a window DC.
  void DrawDockedNCArea(HDC DC);
  // The dock's background palette while docked; null otherwise.
  HPALETTE GetPalette() const;
  // Told of a palette change; a change not for the foreground redraws the docked frame.
  // Nothing answers it here, so the result is false.
  bool PaletteChanged(bool Foreground);

  // --- sizes
  // The drag handle's length along the row axis: 9/0/6 by style, 14 with a close button.
  int DragHandleSize() const;
  // Margins of the docked frame, (0, 0) when not docked.
  POINT GetDockedNCSize() const;
  int GetDockedNCWidth() const { return GetDockedNCSize().x; }
  int GetDockedNCHeight() const { return GetDockedNCSize().y; }
  // Top-left and bottom-right margins of the docked frame on a dock of that direction.
  void GetDockedNCArea(bool Vertical, POINT& TopLeft, POINT& BottomRight) const;
  void AddDockedNCSize(POINT& Size, bool Vertical) const;
  // Docked on a dock that allows dragging, or floating.
  bool CanDrag() const;

  // --- arranging
  // Sizes the window to its contents (when docked, floating or AutoResize); put off
  // while updating, loading or without a parent, and done at the end.
  void Arrange();
  // A client size for the window: docked, the dock arranges its rows instead; otherwise
  // the frame is added and sides anchored on both ends keep their length.
  void ChangeSize(int AWidth, int AHeight);
  // Holds Arrange back until the matching EndUpdate (an EndUpdate without a Begin does
  // nothing).
  void BeginUpdate() { ++FUpdateLock; }
  void EndUpdate();
  // Floating, the frame takes the size and the window sits at its client origin; a size
  // change is announced through SizeChanging first.
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
  // Only while floating: moves the frame back into the work area of its monitor (with
  // OnlyIfFullyOffscreen only when it lies wholly outside it).
  void KeepOnScreen(bool OnlyIfFullyOffscreen);
  // The frame joins or leaves the always-on-top layer as the window's mode asks.
  void UpdateTopmost();
  // A docked window floats (dmCanFloat); another docks to LastDock, else to DefaultDock
  // first in its top row.
  void DoubleClickToggle();
  // OnCloseQuery may refuse; otherwise hidden, then OnClose.
  void Close();
  // Shown while the window is, not locked, and (floating) its form is shown and not
  // minimised and, with HideWhenInactive, the application is active.
  virtual bool ShouldBeVisible();
  // The frame's caption look and the handle's visibility brought in line.
  void UpdateVisibility();
  // Moves the window with the mouse between rows, docks and floating until the left
  // button is released (Escape, another button or a lost capture cancel); ClientPoint is
  // the press point in client coordinates. Runs its own message loop.
  void DragWindow(POINT ClientPoint);
  // Sizes the floating frame by one edge or corner (0..7: the hit code minus HTLEFT)
  // until the left button is released; nothing when not floating. Own message loop; the
  // cursor is never left confined.
  void DragSize(int SizeHandle);

  // Counters (re-entrancy guards), readable for tests.
  int ArrangeDisable() const { return FArrangeDisable; }
  int UpdateLock() const { return FUpdateLock; }
  int OnMoveDisable() const { return FOnMoveDisable; }
  int HideLock() const { return FHideLock; }
  bool ArrangeNeeded() const { return FArrangeNeeded; }

  TNotifyEvent OnClose, OnDockChanged, OnMove, OnRecreated, OnRecreating, OnVisibleChanged;
  TTbrCloseQueryEvent OnCloseQuery;
  TTbrDockChangingEvent OnDockChanging, OnDockChangingHidden;

  // --- form streams
  // Written (always true) only when the window is stored at run time.
  bool SavedAtRunTime = false;
  // The size belongs to the dock or the frame while the window is on one.
  bool IsSizeStored() const { return !FDocked && !FFloating; }
  bool IsLastDockStored() const { return !FDocked; }
  // The parent is not a stored value: writing CurrentDock re-parents.
  bool IsCurrentDockStored() const { return false; }
  // The control the window lies in; none while floating, so the frame (which the stream
  // does not hold) is never named as its parent.
  TComponent* GetParentComponent() const override;
  PUBLISHED(TTbrCustomDockableWindow, TCustomControl, PUBLISHED_PROPERTY_STORED(Width, Width, SetWidth, IsSizeStored),
            PUBLISHED_PROPERTY_STORED(Height, Height, SetHeight, IsSizeStored))

  // --- what descendants supply
  // Sets Over when Pt (client coordinates) lies on a shown child control that is not
  // transparent; leaves it alone otherwise.
  virtual void IsPointOverChild(POINT Pt, bool& Over);
  // The client size the contents need in the described place (moved there with CanMove).
  virtual POINT LayoutContents(bool CanMove, TTbrDockKind PreviousDockKind, bool AFloating, TTbrDock* Dock) = 0;
  // The contents' natural size, unwrapped.
  virtual void GetBaseSize(POINT& Size) = 0;
  // The least length a shrinking window takes on a row (unchanged: no limit).
  virtual void GetMinShrinkSize(int& Size) { (void)Size; }
  // The length the contents need when the dock gives the window Length along its row: less
  // when a bar behind its chevron shows items that leave a gap beside the chevron.
  virtual int ShrunkLength(TTbrDock* Dock, int Length) {
    (void)Dock;
    return Length;
  }
  // Client size limits while floating and resized (unchanged: none).
  virtual void GetMinMaxSize(int& MinClientWidth, int& MinClientHeight, int& MaxClientWidth, int& MaxClientHeight) {
    (void)MinClientWidth, (void)MinClientHeight, (void)MaxClientWidth, (void)MaxClientHeight;
  }
  // How the window gives way when its row is short.
  virtual TTbrShrinkMode GetShrinkMode() { return tbsmNone; }
  // Told before the window's size changes (outside the window's own arranging).
  virtual void SizeChanging(int NewWidth, int NewHeight) { (void)NewWidth, (void)NewHeight; }
  // Whether a child control lets the background show through.
  virtual bool IsChildControlTransparent(TControl* Control) {
    (void)Control;
    return false;
  }
  // The window's own values in the position store, under its Name.
  virtual void LoadPositionData(const TTbrPositionReader& Reader) { (void)Reader; }
  virtual void SavePositionData(const TTbrPositionWriter& Writer) { (void)Writer; }
  virtual void FinishLoadingPositionData(const TTbrPositionReader& Reader) { (void)Reader; }
  // Floating resizing by a frame edge (SizeHandle 0..7 from HTLEFT); see DragSize.
  virtual void SizingBegin(int SizeHandle) { (void)SizeHandle; }
  // May adjust NewRect (screen, the frame's outer rectangle); true when it did.
  virtual bool SizingTrack(RECT& NewRect, const RECT& OrigRect) {
    (void)NewRect, (void)OrigRect;
    return false;
  }
  virtual void SizingTrackAccept() {}
  virtual void SizingEnd() {}

  // The form the window belongs to: the first form among its parents (or the floating
  // frame's form); null when none.
  TCustomForm* GetToplevelForm() const;
  // The same; EInvalidOperation "Control '…' has no parent window" when there is none.
  TCustomForm* GetToplevelFormOrRaise() const;

protected:
  friend class TTbrDock;
  friend class TTbrFloatingWindowParent;
  friend struct TbrDragSession;
  virtual void DoDockChangingHidden(bool AFloating, TTbrDock* Dock);
  void DoMove();
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void Loaded() override;
  void Dispatch(TMessage& Message) override;
  void UpdateFloatingList();
  void RecomputeFrame();
  void SyncPlace();
  // The floating side (TbrDock_Float.cpp): messages answered there, a removed form.
  bool FloatDispatch(TMessage& Message);
  // The docked frame's messages (TbrDock_Frame.cpp); true when answered.
  bool FrameDispatch(TMessage& Message);
  void RedrawFrame();
  // A docked window moved over an active background paints its frame, background and
  // contents through an off-screen bitmap and validates itself, so nothing flickers;
  // a client already wholly invalid only gets its frame.
  void RedrawBackgroundFlickerFree();
  void FloatNotification(TComponent* AComponent);
  void DefineProperties(TFiler* Filer) override;

private:
  TTbrDock* FCurrentDock = nullptr;
  TTbrDock* FDefaultDock = nullptr;
  TTbrDock* FLastDock = nullptr;
  TTbrFloatingWindowParent* FFloatParent = nullptr;
  bool FDocked = false, FFloating = false;
  bool FUseLastDock = true;
  bool FAutoResize = true;
  bool FFullSize = false;
  bool FCloseButtonWhenDocked = false;
  TBorderStyle FBorderStyle = bsSingle;
  TTbrDragHandleStyle FDragHandleStyle = dhSingle;
  int FDockRow = 0, FDockPos = -1;
  int FArrangeDisable = 0, FUpdateLock = 0, FOnMoveDisable = 0, FHideLock = 0;
  bool FCloseButtonDown = false, FCloseButtonHover = false;
  bool FCloseButton = true, FResizable = true, FShowCaption = true;
  TTbrFloatingMode FFloatingMode = fmOnTopOfParentForm;
  bool FArrangeNeeded = false;
};

// The small tool form a floating window lives in: owned by the window's form, it draws
// its own frame, caption and close button and answers the hit tests for moving and sizing.
class TTbrFloatingWindowParent : public TCustomForm {
public:
  explicit TTbrFloatingWindowParent(TComponent* AOwner);
  ~TTbrFloatingWindowParent() override;
  std::string ClassName() const override { return "TTbrFloatingWindowParent"; }
  TTbrCustomDockableWindow* DockableWindow() const { return FDockableWindow; }
  TCustomForm* ParentForm() const { return FParentForm; }
  bool ShouldShow = false;
  // The caption's close button drawn pressed; a change repaints it while shown.
  bool CloseButtonPressed() const { return FCloseButtonPressed; }
  void SetCloseButtonPressed(bool Value);
  // The caption strip (0, 0, client width, caption height - 1), in window coordinates
  // with AdjustForBorder; MinusCloseButton leaves the button's square out.
  RECT GetCaptionRect(bool AdjustForBorder, bool MinusCloseButton);
  // The close button's square at the caption's right end, same coordinates.
  RECT GetCloseButtonRect(bool AdjustForBorder);
  // Parts: 1 frame, 2 caption, 4 close button.
  void DrawFloatingNCArea(HDC DC, int Parts);

protected:
  friend class TTbrCustomDockableWindow;
  void CreateParams(TCreateParams& Params) override;
  void Dispatch(TMessage& Message) override;
  void AlignControls(TControl* AControl, RECT& Rect) override {
    (void)AControl;
    (void)Rect;
  }

private:
  int HitTest(POINT WindowPoint);
  bool FCloseButtonPressed = false;
  TTbrCustomDockableWindow* FDockableWindow = nullptr;
  TCustomForm* FParentForm = nullptr;
};

// The small caption's height and the floating border of a window.
int GetSmallCaptionHeight();
POINT GetFloatingBorderSize(const TTbrCustomDockableWindow* Window);
void GetFloatingNCArea(const TTbrCustomDockableWindow* Window, POINT& TopLeft, POINT& BottomRight);
// Walking up the z-order from Owner: the first window not owned (directly or through its
// owners) by Owner and, when Topmost, itself topmost; null for the top of the order.
HWND FindOwnerInsertAfter(HWND Owner, bool Topmost);
// Among the thread's visible, enabled windows other than Except and the application
// window: the first that is not topmost, else the first topmost one; null when none.
HWND FindFallbackActiveWindow(HWND Except);
// The thread hook every dockable window registers (counted by the hook registry, which
// installs nothing in design mode).
void TbrRegisterShowStateHook(bool Designing);
void TbrUnregisterShowStateHook();
// Tracks a press on a button drawn by Window: Feedback hears whether the cursor is over
// Rect (screen coordinates) until the capture ends; true when released over it.
bool TrackButtonPress(HWND Window, const RECT& Rect, const std::function<void(bool)>& Feedback);
// A floating frame's caption drawn without the system's routine: the caption colour,
// "MS Sans Serif" -11, one centred line; a caption too wide is cut before "..." but
// keeps at least four characters.
void DrawCaptionFallback(HDC DC, RECT R, const std::u16string& Caption, bool Active);
// The layout of Owner's docks and dockable windows in a store organised in sections, one
// per window named after its Name. Exception "Cannot save dockable window's position
// because Name property is not set" for an unnamed window, and (saving) "… because
// DockedTo's Name property not set" for an unnamed dock that allows dragging. Loading
// holds every dock's arrangement meanwhile and lets them arrange once, also after an error.
void LoadDockablePositions(TComponent* Owner, const TTbrPositionReadIntProc& ReadInteger,
                           const TTbrPositionReadStringProc& ReadString, void* Store = nullptr);
void SaveDockablePositions(TComponent* Owner, const TTbrPositionWriteIntProc& WriteInteger,
                           const TTbrPositionWriteStringProc& WriteString, void* Store = nullptr);
// The same through a registry key (KeyPath under RootKey, created when missing), one
// subkey per window.
void LoadToolbarPositions(TComponent* Owner, HKEY RootKey, const std::string& KeyPath);
void SaveToolbarPositions(TComponent* Owner, HKEY RootKey, const std::string& KeyPath);
// The first dock among Owner's components named exactly Name (case counts); null when none.
TTbrDock* FindDockByName(TComponent* Owner, const std::string& Name);
namespace tbrtest {
// Pretends the system's caption routine is (or is not) there.
void SetSystemCaptionDrawing(bool Available);
}  // namespace tbrtest
// Makes TTbrDock known to form streams by class name.
void TbrRegisterDockClass();
// Every dockable window whose parent is a floating frame (the list does not own them).
const std::vector<TTbrCustomDockableWindow*>& FloatingWindowList();
