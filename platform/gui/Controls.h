// The framework's control core: controls with a message method, windowed controls
// whose window is made when first needed, self-drawn controls, graphic controls that
// borrow their parent's window, alignment, and the framework's own notifications.
//
// Controls are made, used and freed on the thread that runs their windows. Errors raise:
// EInvalidOperation for a control that needs a window but has no parent window or is
// made its own parent, EOSError when the window system refuses a window. An exception a
// handler raises while a message is dispatched goes to Application->HandleException
// instead of unwinding through the window layer. A control is owned by its owner
// component; a parent only shows its children and never frees them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Graphics.h"
#include "platform/gui/WinUser.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypInfo.h"

class EInvalidOperation : public Exception {
public:
  using Exception::Exception;
};

// A message as the controls' message methods see it.
struct TMessage {
  UINT Msg = 0;
  WPARAM WParam = 0;
  LPARAM LParam = 0;
  LRESULT Result = 0;
};

// The message method of a control; replaceable, so components can watch a control.
using TWndMethod = std::function<void(TMessage& Message)>;

// ---------------------------------------------------------------------------------
// The framework's notifications between controls.

inline constexpr UINT CM_BASE = 0xB000;
inline constexpr UINT CM_ACTIVATE = CM_BASE + 0, CM_DEACTIVATE = CM_BASE + 1, CM_GOTFOCUS = CM_BASE + 2,
                      CM_LOSTFOCUS = CM_BASE + 3, CM_CANCELMODE = CM_BASE + 4, CM_DIALOGKEY = CM_BASE + 5,
                      CM_DIALOGCHAR = CM_BASE + 6, CM_FOCUSCHANGED = CM_BASE + 7, CM_PARENTFONTCHANGED = CM_BASE + 8,
                      CM_PARENTCOLORCHANGED = CM_BASE + 9, CM_HITTEST = CM_BASE + 10, CM_VISIBLECHANGED = CM_BASE + 11,
                      CM_ENABLEDCHANGED = CM_BASE + 12, CM_COLORCHANGED = CM_BASE + 13, CM_FONTCHANGED = CM_BASE + 14,
                      CM_CURSORCHANGED = CM_BASE + 15, CM_CTL3DCHANGED = CM_BASE + 16,
                      CM_PARENTCTL3DCHANGED = CM_BASE + 17, CM_TEXTCHANGED = CM_BASE + 18, CM_MOUSEENTER = CM_BASE + 19,
                      CM_MOUSELEAVE = CM_BASE + 20, CM_MENUCHANGED = CM_BASE + 21, CM_APPKEYDOWN = CM_BASE + 22,
                      CM_APPSYSCOMMAND = CM_BASE + 23, CM_BUTTONPRESSED = CM_BASE + 24,
                      CM_SHOWINGCHANGED = CM_BASE + 25, CM_ENTER = CM_BASE + 26, CM_EXIT = CM_BASE + 27,
                      CM_DESIGNHITTEST = CM_BASE + 28, CM_ICONCHANGED = CM_BASE + 29, CM_WANTSPECIALKEY = CM_BASE + 30,
                      CM_INVOKEHELP = CM_BASE + 31, CM_WINDOWHOOK = CM_BASE + 32, CM_RELEASE = CM_BASE + 33,
                      CM_SHOWHINTCHANGED = CM_BASE + 34, CM_PARENTSHOWHINTCHANGED = CM_BASE + 35,
                      CM_SYSCOLORCHANGE = CM_BASE + 36, CM_WININICHANGE = CM_BASE + 37, CM_FONTCHANGE = CM_BASE + 38,
                      CM_TIMECHANGE = CM_BASE + 39, CM_TABSTOPCHANGED = CM_BASE + 40, CM_UIACTIVATE = CM_BASE + 41,
                      CM_UIDEACTIVATE = CM_BASE + 42, CM_DOCWINDOWACTIVATE = CM_BASE + 43,
                      CM_CONTROLLISTCHANGE = CM_BASE + 44, CM_GETDATALINK = CM_BASE + 45, CM_CHILDKEY = CM_BASE + 46,
                      CM_DRAG = CM_BASE + 47, CM_HINTSHOW = CM_BASE + 48, CM_DIALOGHANDLE = CM_BASE + 49,
                      CM_ISTOOLCONTROL = CM_BASE + 50, CM_RECREATEWND = CM_BASE + 51, CM_INVALIDATE = CM_BASE + 52,
                      CM_SYSFONTCHANGED = CM_BASE + 53, CM_CONTROLCHANGE = CM_BASE + 54, CM_CHANGED = CM_BASE + 55,
                      CM_DOCKCLIENT = CM_BASE + 56, CM_UNDOCKCLIENT = CM_BASE + 57, CM_FLOAT = CM_BASE + 58,
                      CM_BORDERCHANGED = CM_BASE + 59, CM_BIDIMODECHANGED = CM_BASE + 60,
                      CM_PARENTBIDIMODECHANGED = CM_BASE + 61, CM_ALLCHILDRENFLIPPED = CM_BASE + 62,
                      CM_ACTIONUPDATE = CM_BASE + 63, CM_ACTIONEXECUTE = CM_BASE + 64, CM_HINTSHOWPAUSE = CM_BASE + 65,
                      CM_DOCKNOTIFICATION = CM_BASE + 66, CM_MOUSEWHEEL = CM_BASE + 67;
// Docking messages to the site: CM_DOCKCLIENT (LParam TDockClientRecord*; result 1 when
// the site docked the control itself), CM_UNDOCKCLIENT (WParam the new site or 0,
// LParam the control), CM_DOCKNOTIFICATION (WParam the docked control, LParam the
// TMessage* it received: WM_SETTEXT or CM_VISIBLECHANGED).
class TControl;
struct TDockClientRecord {
  TControl* Control;
  RECT DockRect;  // in the site's client coordinates
};

// Where a dock drag stands over a site.
enum TDragState { dsDragEnter, dsDragLeave, dsDragMove };

// Messages a parent reflects back to the child control they concern.
inline constexpr UINT CN_BASE = 0xBC00;
inline constexpr UINT CN_CHARTOITEM = CN_BASE + WM_CHARTOITEM, CN_COMMAND = CN_BASE + WM_COMMAND,
                      CN_COMPAREITEM = CN_BASE + WM_COMPAREITEM, CN_CTLCOLORBTN = CN_BASE + WM_CTLCOLORBTN,
                      CN_CTLCOLOREDIT = CN_BASE + WM_CTLCOLOREDIT, CN_CTLCOLORLISTBOX = CN_BASE + WM_CTLCOLORLISTBOX,
                      CN_CTLCOLORSTATIC = CN_BASE + WM_CTLCOLORSTATIC, CN_DELETEITEM = CN_BASE + WM_DELETEITEM,
                      CN_DRAWITEM = CN_BASE + WM_DRAWITEM, CN_HSCROLL = CN_BASE + WM_HSCROLL,
                      CN_MEASUREITEM = CN_BASE + WM_MEASUREITEM, CN_NOTIFY = CN_BASE + WM_NOTIFY,
                      CN_VKEYTOITEM = CN_BASE + WM_VKEYTOITEM, CN_VSCROLL = CN_BASE + WM_VSCROLL,
                      CN_KEYDOWN = CN_BASE + WM_KEYDOWN, CN_KEYUP = CN_BASE + WM_KEYUP, CN_CHAR = CN_BASE + WM_CHAR,
                      CN_SYSKEYDOWN = CN_BASE + WM_SYSKEYDOWN, CN_SYSCHAR = CN_BASE + WM_SYSCHAR;

// WM_GETDLGCODE answers.
inline constexpr LRESULT DLGC_WANTARROWS = 0x1, DLGC_WANTTAB = 0x2, DLGC_WANTALLKEYS = 0x4, DLGC_WANTMESSAGE = 0x4,
                         DLGC_HASSETSEL = 0x8, DLGC_DEFPUSHBUTTON = 0x10, DLGC_UNDEFPUSHBUTTON = 0x20,
                         DLGC_RADIOBUTTON = 0x40, DLGC_WANTCHARS = 0x80, DLGC_STATIC = 0x100, DLGC_BUTTON = 0x2000;

// ---------------------------------------------------------------------------------
// Types

PUBLISHED_ENUM(TAlign, alNone, alTop, alBottom, alLeft, alRight, alClient)
using TAlignSet = TSet<TAlign>;

enum TMouseButton { mbLeft, mbRight, mbMiddle };
ENUM_TYPEINFO(TMouseButton, mbLeft, mbRight, mbMiddle)

// Horizontal alignment of a text (tree columns, status panels).
PUBLISHED_ENUM(TAlignment, taLeftJustify, taRightJustify, taCenter)

// The cut of a bevel (panels, themed controls).
PUBLISHED_ENUM(TBevelCut, bvNone, bvLowered, bvRaised, bvSpace)

// The bevel settings of a windowed control (the tree and the themed controls draw them).
enum TBevelKind : std::uint8_t { bkNone, bkTile, bkSoft, bkFlat };
enum TBevelEdge : std::uint8_t { beLeft, beTop, beRight, beBottom };
using TBevelEdges = TSet<TBevelEdge>;
ENUM_TYPEINFO(TBevelKind, bkNone, bkTile, bkSoft, bkFlat)
ENUM_TYPEINFO(TBevelEdge, beLeft, beTop, beRight, beBottom)

enum TShiftStateItem { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = TSet<TShiftStateItem>;

enum TControlStateItem {
  csLButtonDown,
  csClicked,
  csPalette,
  csReadingState,
  csAlignmentNeeded,
  csFocusing,
  csCreating,
  csPaintCopy,
  csCustomPaint,
  csDestroyingHandle,
  csDocking
};
using TControlState = TSet<TControlStateItem>;

enum TControlStyleItem {
  csAcceptsControls,
  csCaptureMouse,
  csDesignInteractive,
  csClickEvents,
  csFramed,
  csSetCaption,
  csOpaque,
  csDoubleClicks,
  csFixedWidth,
  csFixedHeight,
  csNoDesignVisible,
  csReplicatable,
  csNoStdEvents,
  csDisplayDragImage,
  csReflector,
  csActionClient,
  csMenuEvents
};
using TControlStyle = TSet<TControlStyleItem>;

using TCursor = std::int16_t;
inline constexpr TCursor crDefault = 0, crNone = -1, crArrow = -2, crCross = -3, crIBeam = -4, crSizeNESW = -6,
                         crSizeNS = -7, crSizeNWSE = -8, crSizeWE = -9, crUpArrow = -10, crHourGlass = -11,
                         crDrag = -12, crNoDrop = -13, crHSplit = -14, crVSplit = -15, crMultiDrag = -16,
                         crSQLWait = -17, crNo = -18, crAppStart = -19, crHelp = -20, crHandPoint = -21,
                         crSizeAll = -22, crSize = -22;

using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
// Wheel events: MousePos in screen coordinates; Handled stops the default handling.
using TMouseWheelEvent =
    std::function<void(TObject* Sender, TShiftState Shift, int WheelDelta, POINT MousePos, bool& Handled)>;
using TMouseWheelUpDownEvent = std::function<void(TObject* Sender, TShiftState Shift, POINT MousePos, bool& Handled)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
// What a drag carries in the framework's own drag protocol; a start-drag handler may make
// one (the control that started the drag frees it).
class TDragObject : public TObject {
public:
  std::string ClassName() const override { return "TDragObject"; }
};
using TStartDragEvent = std::function<void(TObject* Sender, TDragObject*& DragObject)>;
// Target: the control the drag ended over (null: none); X, Y in the source's client area.
using TEndDragEvent = std::function<void(TObject* Sender, TObject* Target, int X, int Y)>;
// A drop onto the control and the question whether it would take one; Source is what is
// dragged (a control or a drag object), X, Y in the control's client area.
using TDragDropEvent = std::function<void(TObject* Sender, TObject* Source, int X, int Y)>;
using TDragOverEvent =
    std::function<void(TObject* Sender, TObject* Source, int X, int Y, TDragState State, bool& Accept)>;
using TKeyEvent = std::function<void(TObject* Sender, WORD& Key, TShiftState Shift)>;
// The character is a UTF-16 unit: windowed controls take text in UTF-16.
using TKeyPressEvent = std::function<void(TObject* Sender, char16_t& Key)>;

// The shift state of a key message (its key data) or a mouse message (its key flags).
TShiftState KeysToShiftState(WORD Keys);
TShiftState KeyDataToShiftState(LPARAM KeyData);

class TWinControl;
class TControl;
class TPopupMenu;

PUBLISHED_ENUM(TAnchorKind, akLeft, akTop, akRight, akBottom)
using TAnchors = TSet<TAnchorKind>;

using TContextPopupEvent = std::function<void(TObject* Sender, POINT MousePos, bool& Handled)>;

// What a docking operation carries to the site: the control, where it goes (site
// client coordinates), the side it was dropped on and the control dropped onto.
struct TDragDockObject {
  TControl* Control = nullptr;
  RECT DockRect{};
  TAlign DropAlign = alNone;
  TControl* DropOnControl = nullptr;
};
// A site's dock events: the drop (after the site took the control), the hover during a
// dock drag (Accept starts true), the site's influence rectangle (screen coordinates;
// CanDock starts true) and the undock (Allow starts true; false keeps the control).
using TDockDropEvent = std::function<void(TObject* Sender, TDragDockObject* Source, int X, int Y)>;
using TDockOverEvent =
    std::function<void(TObject* Sender, TDragDockObject* Source, int X, int Y, TDragState State, bool& Accept)>;
using TGetSiteInfoEvent =
    std::function<void(TObject* Sender, TControl* DockClient, RECT& InfluenceRect, POINT MousePos, bool& CanDock)>;
using TUnDockEvent = std::function<void(TObject* Sender, TControl* Client, TWinControl* NewTarget, bool& Allow)>;
using TConstrainedResizeEvent =
    std::function<void(TObject* Sender, int& MinWidth, int& MinHeight, int& MaxWidth, int& MaxHeight)>;

// The smallest and largest size a control may take (0: no limit). Changing them
// brings the control within them at once.
class TSizeConstraints : public TPersistent {
public:
  explicit TSizeConstraints(TControl* Control) : FControl(Control) {}
  std::string ClassName() const override { return "TSizeConstraints"; }
  int MinWidth() const { return FMinWidth; }
  int MinHeight() const { return FMinHeight; }
  int MaxWidth() const { return FMaxWidth; }
  int MaxHeight() const { return FMaxHeight; }
  void SetMinWidth(int Value);
  void SetMinHeight(int Value);
  void SetMaxWidth(int Value);
  void SetMaxHeight(int Value);
  void Assign(const TPersistent* Source) override;
  TNotifyEvent OnChange;

  PUBLISHED(TSizeConstraints, TPersistent, PUBLISHED_PROPERTY(MaxHeight, MaxHeight, SetMaxHeight),
            PUBLISHED_PROPERTY(MaxWidth, MaxWidth, SetMaxWidth), PUBLISHED_PROPERTY(MinHeight, MinHeight, SetMinHeight),
            PUBLISHED_PROPERTY(MinWidth, MinWidth, SetMinWidth))

private:
  void Changed();
  TControl* FControl;
  int FMinWidth = 0, FMinHeight = 0, FMaxWidth = 0, FMaxHeight = 0;
};

// The link of a client that shows an action's properties. The action calls the
// setters before it takes a new value; a link passes a value on only while its client
// still shows the action's old one (Is…Linked), so what a client was given by hand stays.
class TActionLink : public TBasicActionLink {
public:
  explicit TActionLink(TObject* AClient) : TBasicActionLink(AClient) {}
  std::string ClassName() const override { return "TActionLink"; }
  virtual bool IsCaptionLinked() const;
  virtual bool IsCheckedLinked() const;
  virtual bool IsEnabledLinked() const;
  virtual bool IsHelpContextLinked() const;
  virtual bool IsHintLinked() const;
  virtual bool IsImageIndexLinked() const;
  virtual bool IsShortCutLinked() const;
  virtual bool IsVisibleLinked() const;
  virtual void SetCaption(const std::string& Value) { (void)Value; }
  virtual void SetChecked(bool Value) { (void)Value; }
  virtual void SetEnabled(bool Value) { (void)Value; }
  virtual void SetHelpContext(int Value) { (void)Value; }
  virtual void SetHint(const std::string& Value) { (void)Value; }
  virtual void SetImageIndex(int Value) { (void)Value; }
  virtual void SetShortCut(WORD Value) { (void)Value; }
  virtual void SetVisible(bool Value) { (void)Value; }
};

// The link between a control and its action: the control shows the action's caption,
// enablement, hint and visibility, and a click runs the action.
class TControlActionLink : public TActionLink {
public:
  explicit TControlActionLink(TControl* AClient) : TActionLink(nullptr), FClient(AClient) {}
  std::string ClassName() const override { return "TControlActionLink"; }
  bool IsCaptionLinked() const override;
  bool IsEnabledLinked() const override;
  bool IsHintLinked() const override;
  bool IsVisibleLinked() const override;
  void SetCaption(const std::string& Value) override;
  void SetEnabled(bool Value) override;
  void SetHint(const std::string& Value) override;
  void SetVisible(bool Value) override;

protected:
  void Change() override;
  TControl* FClient;
};

// A control's canvas: a device context on the control's window (a graphic control's
// part of its parent's window), taken when first drawn on and given back by FreeHandle.
class TControlCanvas : public TCanvas {
public:
  TControlCanvas() = default;
  ~TControlCanvas() override;
  std::string ClassName() const override { return "TControlCanvas"; }

  TControl* Control() const { return FControl; }
  void SetControl(TControl* Value);
  void FreeHandle();

protected:
  void CreateHandle() override;

private:
  friend class TWinControl;
  TControl* FControl = nullptr;
  HDC FDC = nullptr;
  HWND FWindow = nullptr;
};

// ---------------------------------------------------------------------------------
// TControl

class TControl : public TComponent {
public:
  explicit TControl(TComponent* AOwner);
  ~TControl() override;
  std::string ClassName() const override { return "TControl"; }

  // The message method: Perform sends through it, and it ends in WndProc.
  TWndMethod WindowProc;
  // Runs the message method directly, so a handler's exception reaches the caller (only
  // messages from the window system are caught and reported).
  LRESULT Perform(UINT Msg, WPARAM WParam, LPARAM LParam);
  virtual void WndProc(TMessage& Message);
  // Per-message handling; what no class handles reaches DefaultHandler.
  virtual void Dispatch(TMessage& Message);
  virtual void DefaultHandler(TMessage& Message);

  // A weak reference: expires when the control is destroyed.
  std::weak_ptr<TControl*> WeakRef() const { return FSelf; }

  TWinControl* Parent() const { return FParent; }
  // Moves the control into AParent's children (null: out of any); the parent does not
  // take ownership. A control as its own parent raises EInvalidOperation.
  virtual void SetParent(TWinControl* AParent);

  // Docking without dragging: the site the control is docked in (null when none).
  TWinControl* HostDockSite() const;
  // Undocks from the current site (its DoUnDock may refuse: false; then CM_UNDOCKCLIENT
  // and the site's DoRemoveDockClient) and docks into NewDockSite (CM_DOCKCLIENT; a
  // site that leaves it unanswered gets the control through Dock; then the site's
  // DockDrop). A null site leaves the control without a parent.
  bool ManualDock(TWinControl* NewDockSite, TControl* DropControl = nullptr, TAlign ControlSide = alNone);
  // The framework's dock step: the site takes the control through DoAddDockClient.
  void Dock(TWinControl* NewDockSite, const RECT& ARect);

  int Left() const { return FLeft; }
  int Top() const { return FTop; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  void SetLeft(int Value) { SetBounds(Value, FTop, FWidth, FHeight); }
  void SetTop(int Value) { SetBounds(FLeft, Value, FWidth, FHeight); }
  void SetWidth(int Value) { SetBounds(FLeft, FTop, Value, FHeight); }
  void SetHeight(int Value) { SetBounds(FLeft, FTop, FWidth, Value); }
  virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
  RECT BoundsRect() const { return RECT{FLeft, FTop, FLeft + FWidth, FTop + FHeight}; }
  void SetBoundsRect(const RECT& R) { SetBounds(R.left, R.top, R.right - R.left, R.bottom - R.top); }
  virtual RECT ClientRect();
  int ClientWidth() { return ClientRect().right; }
  int ClientHeight() { return ClientRect().bottom; }
  void SetClientWidth(int Value) { SetClientSize(Value, ClientHeight()); }
  void SetClientHeight(int Value) { SetClientSize(ClientWidth(), Value); }
  virtual void SetClientSize(int AWidth, int AHeight);
  POINT ClientOrigin();
  POINT ClientToScreen(POINT P);
  POINT ScreenToClient(POINT P);

  TAlign Align() const { return FAlign; }
  void SetAlign(TAlign Value);

  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  void Show();
  void Hide();
  virtual bool Enabled() const { return FEnabled; }
  virtual void SetEnabled(bool Value);

  std::string Caption() const { return GetText(); }
  void SetCaption(const std::string& Value) { SetText(Value); }
  std::string Text() const { return GetText(); }
  void SetText(const std::string& Value);
  int GetTextLen() const { return static_cast<int>(GetText().size()); }

  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  bool ParentColor() const { return FParentColor; }
  void SetParentColor(bool Value);
  TFont* Font() const { return FFont.get(); }
  void SetFont(const TFont* Value) { FFont->Assign(Value); }
  bool ParentFont() const { return FParentFont; }
  void SetParentFont(bool Value);
  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor Value);
  const std::string& Hint() const { return FHint; }
  void SetHint(const std::string& Value) { FHint = Value; }
  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool Value);
  bool ParentShowHint() const { return FParentShowHint; }
  void SetParentShowHint(bool Value);

  // Sides of the parent the control keeps its distance to when the parent is sized
  // (controls that are not aligned).
  TAnchors Anchors() const { return FAnchors; }
  void SetAnchors(TAnchors Value);
  TSizeConstraints* Constraints() const { return FConstraints.get(); }
  // Sizes itself to its contents (CanAutoSize says to what).
  bool AutoSize() const { return FAutoSize; }
  virtual void SetAutoSize(bool Value);
  void AdjustSize();

  // The menu a right click (or the menu key) shows, with OnContextPopup asked first.
  TPopupMenu* PopupMenu() const { return FPopupMenu; }
  void SetPopupMenu(TPopupMenu* Value);
  TContextPopupEvent OnContextPopup;
  TConstrainedResizeEvent OnConstrainedResize;

  // The action the control is linked to; it shows the action's state.
  TBasicAction* Action() const { return FActionLink ? FActionLink->Action() : nullptr; }
  void SetAction(TBasicAction* Value);
  TBasicActionLink* ActionLink() const { return FActionLink.get(); }
  // Brings the linked action up to date (idle time, before a shortcut runs it).
  virtual void InitiateAction();

  TControlState ControlState() const { return FControlState; }
  void SetControlState(TControlState Value) { FControlState = Value; }
  TControlStyle ControlStyle() const { return FControlStyle; }
  void SetControlStyle(TControlStyle Value) { FControlStyle = Value; }

  virtual void Invalidate();
  virtual void Update();
  virtual void Repaint();
  void Refresh() { Repaint(); }
  void BringToFront();
  bool MouseCapture() const;
  void SetMouseCapture(bool Value);

  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TMouseEvent OnMouseDown;
  TMouseWheelEvent OnMouseWheel;
  TMouseWheelUpDownEvent OnMouseWheelDown, OnMouseWheelUp;
  TMouseEvent OnMouseUp;
  TMouseMoveEvent OnMouseMove;
  TNotifyEvent OnResize;
  // Around a drag the control runs (controls that start drags call DoStartDrag/DoEndDrag).
  TStartDragEvent OnStartDrag;
  TEndDragEvent OnEndDrag;

  PUBLISHED(TControl, TComponent, PUBLISHED_PROPERTY(Left, Left, SetLeft), PUBLISHED_PROPERTY(Top, Top, SetTop),
            PUBLISHED_PROPERTY(Width, Width, SetWidth), PUBLISHED_PROPERTY(Height, Height, SetHeight),
            PUBLISHED_PROPERTY(Align, Align, SetAlign), PUBLISHED_PROPERTY(Caption, Caption, SetCaption),
            PUBLISHED_PROPERTY(Color, Color, SetColor), PUBLISHED_PROPERTY(Enabled, Enabled, SetEnabled),
            PUBLISHED_PROPERTY_STORED(Font, Font, SetFont, IsFontStored), PUBLISHED_PROPERTY(Hint, Hint, SetHint),
            PUBLISHED_PROPERTY(ShowHint, ShowHint, SetShowHint), PUBLISHED_PROPERTY(Visible, Visible, SetVisible))
  // A control that takes its parent's font stores none of its own; a stream that holds a
  // font gives the control its own (ParentFont false) as it is read.
  bool IsFontStored() const { return !FParentFont; }

protected:
  friend class TWinControl;
  friend class TControlCanvas;

  virtual std::string GetText() const { return FText; }
  virtual void Click();
  virtual void DblClick();
  virtual void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
  // The wheel: OnMouseWheel, then OnMouseWheelDown or OnMouseWheelUp; true when handled.
  // WM_MOUSEWHEEL arrives as CM_MOUSEWHEEL (Result 1 when handled); an unhandled one gets
  // the default handling, which passes it to the parent window.
  virtual bool DoMouseWheel(TShiftState Shift, int WheelDelta, POINT MousePos);
  virtual void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual void MouseMove(TShiftState Shift, int X, int Y);
  // OnStartDrag; the caller owns (and frees) a drag object the handler made.
  virtual void DoStartDrag(TDragObject*& DragObject) {
    if (OnStartDrag) OnStartDrag(this, DragObject);
  }
  virtual void DoEndDrag(TObject* Target, int X, int Y) {
    if (OnEndDrag) OnEndDrag(this, Target, X, Y);
  }
  virtual void Resize();
  virtual void Changed();
  // The action told of a change: the control copies what it shows (with CheckDefaults
  // only where it still has its default).
  virtual void ActionChange(TObject* Sender, bool CheckDefaults);
  // The link SetAction makes for this control (the framework's action link class).
  virtual std::unique_ptr<TBasicActionLink> CreateActionLink();
  virtual void DoContextPopup(POINT MousePos, bool& Handled);
  // The size the control would take to show its contents; false to keep the size.
  virtual bool CanAutoSize(int& NewWidth, int& NewHeight);
  // The constraints applied to a size about to be set.
  void ApplyConstraints(int& Width, int& Height);
  // Distances to the parent's sides, kept when the control is placed, so anchors can
  // hold them when the parent changes size.
  void UpdateAnchorRules();
  void Notification(TComponent* AComponent, TOperation Operation) override;
  // The window whose area the control draws into, and its offset inside it.
  virtual HWND PaintWindowHandle() const;
  // Tells the parent to lay its children out again.
  void RequestAlign();
  // The parent's part of the sizes: the control keeps itself in place.
  virtual void SetZOrder(bool TopMost);
  virtual void VisibleChanging() {}
  void Loaded() override;

  // The default message handling of every control.
  void DoMouseDown(TMessage& Message, TMouseButton Button, TShiftState Shift);
  void DoMouseUp(TMessage& Message, TMouseButton Button);
  void FontChanged(TObject* Sender);
  void UpdateBoundsRect(const RECT& R);

  TWinControl* FParent = nullptr;
  int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
  TAlign FAlign = alNone;
  bool FVisible = true;
  bool FEnabled = true;
  std::string FText;
  TColor FColor = clWindow;
  bool FParentColor = true;
  std::unique_ptr<TFont> FFont;
  bool FParentFont = true;
  TCursor FCursor = crDefault;
  std::string FHint;
  bool FShowHint = false;
  bool FParentShowHint = true;
  TControlState FControlState;
  TControlStyle FControlStyle;
  TAnchors FAnchors = {akLeft, akTop};
  std::unique_ptr<TSizeConstraints> FConstraints;
  bool FAutoSize = false;
  bool FAutoSizing = false;
  bool FAnchoring = false;  // being placed by its anchors
  RECT FAnchorRules{};  // left, top, distance to the right, distance to the bottom
  POINT FAnchorParentSize{};
  TPopupMenu* FPopupMenu = nullptr;
  std::unique_ptr<TBasicActionLink> FActionLink;
  std::weak_ptr<TControl*> FHostDockSite;  // expires with the site

private:
  friend class TControlActionLink;
  std::shared_ptr<TControl*> FSelf;
};

// The key message the application's loop has already offered to a control as its
// CN_ form (CN_KEYDOWN, CN_CHAR, …): dispatching it does not offer it again.
struct TPreprocessedKey {
  HWND Wnd = nullptr;
  UINT Msg = 0;
  WPARAM WParam = 0;
};
extern thread_local TPreprocessedKey PreprocessedKey;

// The control that has the mouse captured (a graphic control through its parent's
// window), and the control under the mouse as the controls last saw it.
TControl* GetCaptureControl();
void SetCaptureControl(TControl* Control);
// The windowed control of a window made by the framework; nullptr for other windows.
TWinControl* FindControl(HWND Handle);
// The control at a screen point: the deepest control of the framework there.
TControl* FindDragTarget(POINT Pos, bool AllowDisabled);
// The system draws controls in the new style (3-D edges, the border metrics of today's
// systems): always so here. Controls that size themselves to a font read it; tests may
// switch it off to see the old rule.
inline bool NewStyleControls = true;

// ---------------------------------------------------------------------------------
// TWinControl

struct TCreateParams {
  std::string Caption;
  DWORD Style = 0;
  DWORD ExStyle = 0;
  int X = 0, Y = 0, Width = 0, Height = 0;
  HWND WndParent = nullptr;
  void* Param = nullptr;
  WNDCLASSW WindowClass;
  std::string WinClassName;
};

class TWinControl : public TControl {
public:
  explicit TWinControl(TComponent* AOwner);
  ~TWinControl() override;
  std::string ClassName() const override { return "TWinControl"; }

  // The window, made (with the windows of the parents) on first use; raises when it
  // cannot be made (see the top of this header). The window is the control's: it goes
  // with the control or with DestroyHandle, never by a caller's DestroyWindow.
  HWND Handle();
  bool HandleAllocated() const { return FHandle != nullptr; }
  void HandleNeeded();
  // A window made anew; children, text and settings come back with it.
  void RecreateWnd();
  // The window of a parentless control that lives inside a foreign window.
  void SetParentWindow(HWND Value);

  int ControlCount() const { return static_cast<int>(FControls.size()); }
  TControl* Controls(int Index) const;
  bool ContainsControl(TControl* Control) const;
  // The visible enabled child at a client point (graphic controls only, unless AllowWinControls).
  TControl* ControlAtPos(POINT Pos, bool AllowDisabled, bool AllowWinControls = false);
  void InsertControl(TControl* AControl);
  void RemoveControl(TControl* AControl);
  void Broadcast(TMessage& Message);
  // Alt with a key (WM_SYSCOMMAND SC_KEYMENU): offered to the visible, enabled controls that
  // take menu events (csMenuEvents), depth first; true when one took it.
  bool OfferMenuKey(TMessage& Message);
  // Accepts docked controls (ManualDock).
  bool DockSite = false;
  // Whether a site lays its docked controls out through a dock manager of its own.
  bool UseDockManager = false;
  TDockDropEvent OnDockDrop;
  TDockOverEvent OnDockOver;
  TGetSiteInfoEvent OnGetSiteInfo;
  TUnDockEvent OnUnDock;
  // The site's steps of a dock drag and of ManualDock, each firing its event: the
  // influence rectangle (the site's screen rectangle grown by 10 pixels), the hover,
  // the drop, and the undock (false: the control stays).
  virtual void GetSiteInfo(TControl* Client, RECT& InfluenceRect, POINT MousePos, bool& CanDock);
  virtual void DockOver(TDragDockObject& Source, int X, int Y, TDragState State, bool& Accept);
  virtual void DockDrop(TDragDockObject& Source, int X, int Y);
  virtual bool DoUnDock(TWinControl* NewTarget, TControl* Client);
  // The site's part of docking and undocking: the default makes the site the client's
  // parent and leaves removal alone.
  virtual void DoAddDockClient(TControl* Client, const RECT& ARect);
  virtual void DoRemoveDockClient(TControl* Client);
  void NotifyControls(UINT Msg);

  void DisableAlign();
  void EnableAlign();
  void Realign();

  // Focus. SetFocus on a form that is hidden or disabled raises EInvalidOperation.
  virtual bool CanFocus();
  bool Focused() const;
  virtual void SetFocus();
  bool TabStop() const { return FTabStop; }
  void SetTabStop(bool Value);
  int TabOrder() const;
  void SetTabOrder(int Value);
  // Virtual: a container may leave out children the user cannot reach.
  virtual void GetTabOrderList(std::vector<TWinControl*>& List);
  TWinControl* FindNextControl(TWinControl* CurControl, bool GoForward, bool CheckTabStop, bool CheckParent);
  void SelectNext(TWinControl* CurControl, bool GoForward, bool CheckTabStop);
  bool Showing() const { return FShowing; }

  RECT ClientRect() override;
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
  void Invalidate() override;
  void Update() override;
  void Repaint() override;
  void DefaultHandler(TMessage& Message) override;
  void Dispatch(TMessage& Message) override;
  void WndProc(TMessage& Message) override;

  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;
  TKeyEvent OnKeyDown;
  TKeyEvent OnKeyUp;
  TKeyPressEvent OnKeyPress;

  PUBLISHED(TWinControl, TControl, PUBLISHED_PROPERTY(TabStop, TabStop, SetTabStop))

protected:
  friend class TControl;
  friend class TControlCanvas;
  friend LRESULT InitWndProc(HWND, UINT, WPARAM, LPARAM);

  virtual void CreateParams(TCreateParams& Params);
  virtual void CreateWnd();
  virtual void CreateWindowHandle(const TCreateParams& Params);
  virtual void CreateHandle();
  virtual void DestroyWnd();
  virtual void DestroyWindowHandle();
  void DestroyHandle();
  // The class of an existing window type is taken as the base of this control's window.
  void CreateSubClass(TCreateParams& Params, const char* ControlClassName);
  // The control's state lives in its window while it has one: DestroyWnd saves it and
  // CreateWnd gives it back.
  std::string GetText() const override;
  virtual void UpdateShowing();
  void UpdateControlState();
  virtual void AlignControls(TControl* AControl, RECT& Rect);
  virtual void AdjustClientRect(RECT& Rect) { (void)Rect; }
  void AlignControl(TControl* AControl);
  virtual void PaintWindow(HDC DC);
  void PaintHandler(TMessage& Message);
  void PaintControls(HDC DC, TControl* First);
  bool CanAutoSize(int& NewWidth, int& NewHeight) override;
  // Shortcuts of the popup menus of this control and its parents, of the form and of
  // the application: true when one ran.
  bool IsMenuKey(TMessage& Message);
  virtual void KeyDown(WORD& Key, TShiftState Shift);
  virtual void KeyUp(WORD& Key, TShiftState Shift);
  virtual void KeyPress(char16_t& Key);
  bool DoKeyDown(TMessage& Message);
  bool DoKeyUp(TMessage& Message);
  bool DoKeyPress(TMessage& Message);
  virtual void DoEnter();
  virtual void DoExit();
  void UpdateBounds();
  void SetZOrder(bool TopMost) override;
  HWND PaintWindowHandle() const override { return FHandle; }
  void MainWndProc(TMessage& Message);

  HWND FHandle = nullptr;
  HWND FParentWindow = nullptr;
  WNDPROC FDefWndProc = nullptr;
  bool FShowing = false;
  bool FTabStop = false;
  bool FRecreating = false;
  int FAlignLevel = 0;
  std::vector<TControl*> FControls;  // children, bottom to top; not owned
  std::vector<TWinControl*> FTabList;

private:
  bool IsControlMouseMsg(TMessage& Message);
  // Dispatch's key and child-notification families.
  void DispatchKeyMessage(TMessage& Message);
  void DispatchChildMessage(TMessage& Message);
  void TrackMouse(TControl* Target);
  void ReflectToChild(TMessage& Message, HWND Child);
  void SaveWindowState();
  WNDPROC FObjectInstance = nullptr;
};

// A windowed control that paints itself on its canvas.
class TCustomControl : public TWinControl {
public:
  explicit TCustomControl(TComponent* AOwner);
  ~TCustomControl() override;
  std::string ClassName() const override { return "TCustomControl"; }
  TCanvas* Canvas() const { return FCanvas.get(); }

protected:
  virtual void Paint() {}
  void PaintWindow(HDC DC) override;

private:
  std::unique_ptr<TControlCanvas> FCanvas;
};

// A control without a window of its own, drawn on its parent's window.
class TGraphicControl : public TControl {
public:
  explicit TGraphicControl(TComponent* AOwner);
  ~TGraphicControl() override;
  std::string ClassName() const override { return "TGraphicControl"; }
  TCanvas* Canvas() const { return FCanvas.get(); }
  void Dispatch(TMessage& Message) override;

protected:
  virtual void Paint() {}

private:
  std::unique_ptr<TControlCanvas> FCanvas;
};

class TCustomForm;
// The form a control sits on (the topmost parent when it is a form), nullptr when none.
TCustomForm* GetParentForm(TControl* Control);
// A window procedure (8-bit messages) that hands every message to Method as a TMessage
// and answers its Result: how a component that is no control subclasses a window.
// Raises EInvalidOperation when no procedure can be made. FreeObjectInstance gives it back.
WNDPROC MakeObjectInstance(TWndMethod Method);
void FreeObjectInstance(WNDPROC ObjectInstance);
// The text before and after the "|" of a hint.
// The hint readers take an 8-bit hint up to its first NUL: a control may carry more
// after it (a packed UTF-16 copy) that is not for them.
std::string HintUpToNul(const std::string& Hint);
std::string GetShortHint(const std::string& Hint);
std::string GetLongHint(const std::string& Hint);
