// The control core: messages and their dispatch, windowed and graphic controls, alignment, capture,
// hints and drag and drop among controls.
#include "platform/gui/Controls.h"

#include <algorithm>

#include "platform/core/ScopeGuard.h"
#include "platform/gui/ActnList.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Menus.h"
#include "platform/gui/WinUser_Controls.h"

// Turns window messages into the behaviour of controls. A new window's first message binds it to
// its TWinControl; later ones run through MainWndProc, WindowProc, WndProc and Dispatch, and what
// is left goes to DefaultHandler and the class's own window procedure. Graphic controls have no
// window, so their parent paints them and hands them its mouse messages. Layout starts from
// SetBounds, which asks the parent to align its children, while levels and flags stop that from
// recursing. Capture, hover and borrowed device contexts are kept outside the controls, so removal
// and destruction must clear them.
thread_local TPreprocessedKey PreprocessedKey;

namespace {

// Whether the application's loop already offered this key message as its CN_ form.
bool AlreadyOffered(HWND h, const TMessage& m) {
  // A match clears the record, so it excuses one message; the same key pressed again is offered
  // afresh.
  TPreprocessedKey& k = PreprocessedKey;
  if (k.Wnd != h || k.Msg != m.Msg || k.WParam != m.WParam) return false;
  k = TPreprocessedKey{};
  return true;
}

// The control whose window is being made: its window's first message binds the two.
thread_local TWinControl* CreationControl = nullptr;
// The graphic control that holds the mouse through its parent's window. Capture by a windowed
// control is not recorded here, since the system's capture window already identifies it.
TControl* CaptureControl = nullptr;
// The control the pointer was last seen over, which is owed a CM_MOUSELEAVE when the pointer goes
// elsewhere.
TControl* MouseControl = nullptr;
// Device contexts taken by control canvases outside painting; given back after each message.
std::vector<TControlCanvas*>& CanvasList() {
  // Never destroyed: windows and controls leave it as they go, some in static destructors.
  static auto* list = new std::vector<TControlCanvas*>;
  return *list;
}
// Window property that leads from a window back to its control. CreateHandle sets it once the
// window exists and DestroyWindowHandle removes it before the window goes, so FindControl finds
// nothing in between those states.
constexpr const char* kControlProp = "TagvaneWinControl";

// The leading fields of every WM_NOTIFY record.
struct NotifyHeader {
  // Field order and types must match the system's notification header, because LParam is cast
  // straight to this record.
  HWND hwndFrom;
  UINT_PTR idFrom;
  UINT code;
};

void FreeDeviceContexts() {
  // A copy: FreeHandle takes each canvas out of the list it would be walking.
  auto list = CanvasList();
  for (TControlCanvas* c : list) c->FreeHandle();
}

}  // namespace

// Window procedure of the registered classes, used for a window's first message. It stores the
// handle before CreateWindowExW has returned, so handlers of the creation messages can already use
// it, then swaps in the control's thunk and passes the message on so that it is not lost.
// CreationControl is cleared at once, so a window made while this message is handled does not bind
// to the same control.
LRESULT InitWndProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  TWinControl* c = CreationControl;
  CreationControl = nullptr;
  if (!c || !c->FObjectInstance) return DefWindowProcW(h, msg, wParam, lParam);
  c->FHandle = h;
  SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(c->FObjectInstance));
  return CallWindowProcW(c->FObjectInstance, h, msg, wParam, lParam);
}

TShiftState KeysToShiftState(WORD Keys) {
  TShiftState s;
  if (Keys & MK_SHIFT) s.Include(ssShift);
  if (Keys & MK_CONTROL) s.Include(ssCtrl);
  if (Keys & MK_LBUTTON) s.Include(ssLeft);
  if (Keys & MK_RBUTTON) s.Include(ssRight);
  if (Keys & MK_MBUTTON) s.Include(ssMiddle);
  // The mouse flags carry no Alt, so it is read from the keyboard; a negative state means the key
  // is down.
  if (GetKeyState(VK_MENU) < 0) s.Include(ssAlt);
  return s;
}

TShiftState KeyDataToShiftState(LPARAM KeyData) {
  TShiftState s;
  if (GetKeyState(VK_SHIFT) < 0) s.Include(ssShift);
  if (GetKeyState(VK_CONTROL) < 0) s.Include(ssCtrl);
  // Bit 29 of a key message's data is set while Alt is held.
  if (KeyData & 0x20000000) s.Include(ssAlt);
  return s;
}

TControl* GetCaptureControl() {
  HWND cap = GetCapture();
  if (!cap) return nullptr;
  // The system knows just the parent's window as the capture owner. The stored graphic control
  // counts while that window still has the capture; if another window took it, the answer comes
  // from that window instead.
  if (CaptureControl && CaptureControl->Parent() && CaptureControl->Parent()->HandleAllocated() &&
      CaptureControl->Parent()->Handle() == cap)
    return CaptureControl;
  return FindControl(cap);
}

// Drops the current capture before setting a new one. A windowed control captures with its own
// window, which is created if needed; a graphic one is remembered and captures through its parent.
// A graphic control without a parent ends up with no capture.
void SetCaptureControl(TControl* Control) {
  ReleaseCapture();
  CaptureControl = nullptr;
  if (!Control) return;
  if (auto* w = dynamic_cast<TWinControl*>(Control)) {
    SetCapture(w->Handle());
    return;
  }
  if (Control->Parent()) {
    CaptureControl = Control;
    SetCapture(Control->Parent()->Handle());
  }
}

TWinControl* FindControl(HWND Handle) {
  if (!Handle || !IsWindow(Handle)) return nullptr;
  return static_cast<TWinControl*>(GetPropA(Handle, kControlProp));
}

TControl* FindDragTarget(POINT Pos, bool AllowDisabled) {
  TWinControl* w = FindControl(WindowFromPoint(Pos));
  if (!w) return nullptr;
  TControl* c = w->ControlAtPos(w->ScreenToClient(Pos), AllowDisabled);
  // With no child under the point, the window's own control is the target.
  return c ? c : w;
}

// Climbs to the topmost parent and answers it if it is a form. A form placed inside another
// control is passed over, and a tree whose top is not a form gives null.
TCustomForm* GetParentForm(TControl* Control) {
  if (!Control) return nullptr;
  while (Control->Parent()) Control = Control->Parent();
  return dynamic_cast<TCustomForm*>(Control);
}

// Wraps a method as a window procedure whose return value is the Result the method leaves in the
// message. The caller releases it with FreeObjectInstance.
WNDPROC MakeObjectInstance(TWndMethod Method) {
  WNDPROC proc = CreateWindowProcThunk(
      [Method = std::move(Method)](HWND, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        TMessage m{msg, wParam, lParam, 0};
        Method(m);
        return m.Result;
      },
      false);
  if (!proc) throw EInvalidOperation("Error creating window procedure");
  return proc;
}

void FreeObjectInstance(WNDPROC ObjectInstance) {
  if (ObjectInstance) DestroyWindowProcThunk(ObjectInstance);
}

// Without a zero character find gives npos, and substr then returns the whole hint.
std::string HintUpToNul(const std::string& Hint) { return Hint.substr(0, Hint.find('\0')); }

// "Open|Opens a file" gives "Open" here and "Opens a file" from GetLongHint; a hint without a bar
// is returned whole by both.
std::string GetShortHint(const std::string& Hint) {
  const std::string h = HintUpToNul(Hint);
  auto p = h.find('|');
  return p == std::string::npos ? h : h.substr(0, p);
}

std::string GetLongHint(const std::string& Hint) {
  const std::string h = HintUpToNul(Hint);
  auto p = h.find('|');
  return p == std::string::npos ? h : h.substr(p + 1);
}

// ---------------------------------------------------------------------------------
// TControlCanvas

TControlCanvas::~TControlCanvas() { FreeHandle(); }

void TControlCanvas::SetControl(TControl* Value) {
  if (FControl == Value) return;
  // The context belongs to the old control's window, so it is given back before the control
  // changes.
  FreeHandle();
  FControl = Value;
}

// Borrows a device context when the canvas is first used outside painting. An existing window is
// asked for first; Handle further down creates one when there is none.
void TControlCanvas::CreateHandle() {
  if (!FControl) return;
  HWND h = FControl->PaintWindowHandle();
  if (!h) {
    auto* w = dynamic_cast<TWinControl*>(FControl);
    if (w) h = w->Handle();
    else if (FControl->Parent()) h = FControl->Parent()->Handle();
  }
  if (!h) return;
  HDC dc = GetDCEx(h, nullptr, DCX_CACHE | DCX_CLIPSIBLINGS);
  if (!dc) return;
  if (!dynamic_cast<TWinControl*>(FControl)) {
    // Moves the origin to the control's corner so that it draws from (0, 0): for a control at (40,
    // 10) that is point (40, 10) of the parent. The clip that follows is given in the moved
    // coordinates, so the order matters.
    SetViewportOrgEx(dc, FControl->Left(), FControl->Top(), nullptr);
    IntersectClipRect(dc, 0, 0, FControl->Width(), FControl->Height());
  }
  FDC = dc;
  FWindow = h;
  // Listed so that the context is returned after the outermost message, or earlier if its window
  // is destroyed.
  CanvasList().push_back(this);
  SetHandle(dc);
}

void TControlCanvas::FreeHandle() {
  // FDC is set just for contexts borrowed by CreateHandle. One lent through SetHandle during
  // painting leaves it null and is not released here.
  if (!FDC) return;
  SetHandle(nullptr);
  ReleaseDC(FWindow, FDC);
  FDC = nullptr;
  FWindow = nullptr;
  auto& list = CanvasList();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// ---------------------------------------------------------------------------------
// TControl

TControl::TControl(TComponent* AOwner) : TComponent(AOwner), FSelf(std::make_shared<TControl*>(this)) {
  // Messages enter through this replaceable function, which by default calls the virtual WndProc.
  // Code that installs its own can look at each message before the control does.
  WindowProc = [this](TMessage& m) { WndProc(m); };
  FFont = std::make_unique<TFont>();
  FFont->OnChange = [this](TObject* s) { FontChanged(s); };
  FControlStyle = {csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
  FConstraints = std::make_unique<TSizeConstraints>(this);
}

// Clears what may still point at the control before its memory goes: capture, hover, the menu's
// notification, the application's references and the parent's child list. Derived parts are
// already gone here, so virtual calls end in TControl's versions.
TControl::~TControl() {
  Destroying();
  if (CaptureControl == this) {
    CaptureControl = nullptr;
    ReleaseCapture();
  }
  if (MouseControl == this) MouseControl = nullptr;
  FActionLink.reset();
  if (FPopupMenu) FPopupMenu->RemoveFreeNotification(this);
  FPopupMenu = nullptr;
  if (Application) Application->ControlDestroyed(this);
  SetParent(nullptr);
  *FSelf = nullptr;
  // Weak references taken by message handlers and docked clients expire here, which is how they
  // learn that the control is gone.
  FSelf.reset();
}

// Delivers a message directly and synchronously, without the system's queue, so it works for
// controls that have no window. The result starts at 0, which many callers here read as "not
// handled".
LRESULT TControl::Perform(UINT Msg, WPARAM WParam, LPARAM LParam) {
  TMessage m{Msg, WParam, LParam, 0};
  if (WindowProc) WindowProc(m);
  else WndProc(m);
  return m.Result;
}

void TControl::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_MOUSEMOVE:
      if (Application) Application->HintMouseMessage(this, Message);
      break;
    // Each double-click code lies 2 above its button's press code, so one subtraction serves all
    // three: WM_LBUTTONDBLCLK 0x203 becomes WM_LBUTTONDOWN 0x201.
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
      // Controls that do not tell double clicks apart see a second press.
      if (!FControlStyle.Contains(csDoubleClicks)) Message.Msg -= WM_LBUTTONDBLCLK - WM_LBUTTONDOWN;
      break;
    default: break;
  }
  Dispatch(Message);
}

namespace {

// A press anywhere on a form ends what its focused control has going (an open drop-down
// list): CM_CANCELMODE with the pressed control in LParam.
void SendCancelMode(TControl* Sender) {
  if (TCustomForm* form = GetParentForm(Sender)) {
    TWinControl* active = form->ActiveControl();
    // The active control is not told about a press on itself.
    if (active && active != Sender) active->Perform(CM_CANCELMODE, 0, reinterpret_cast<LPARAM>(Sender));
  }
}

}  // namespace

void TControl::Dispatch(TMessage& m) {
  // Decoded for all messages, but meaningful just for those that carry a point. The macros keep
  // the sign, so a captured mouse left of the control gives -5 and not 65531.
  int x = GET_X_LPARAM(m.LParam), y = GET_Y_LPARAM(m.LParam);
  WORD keys = LOWORD(m.WParam);
  switch (m.Msg) {
    case WM_LBUTTONDOWN:
      SendCancelMode(this);
      // Capture brings the button's release here even when the pointer has left the control by
      // then.
      if (FControlStyle.Contains(csCaptureMouse)) SetMouseCapture(true);
      // Remembers that the press began on this control; the release turns it into a click.
      if (FControlStyle.Contains(csClickEvents)) FControlState.Include(csClicked);
      DoMouseDown(m, mbLeft, {});
      return;
    // csClicked is not set here, so the release after a double click raises no further click.
    case WM_LBUTTONDBLCLK:
      if (FControlStyle.Contains(csCaptureMouse)) SetMouseCapture(true);
      DblClick();
      DoMouseDown(m, mbLeft, {ssDouble});
      return;
    case WM_RBUTTONDOWN: DoMouseDown(m, mbRight, {}); return;
    case WM_RBUTTONDBLCLK: DoMouseDown(m, mbRight, {ssDouble}); return;
    case WM_MBUTTONDOWN: DoMouseDown(m, mbMiddle, {}); return;
    case WM_MBUTTONDBLCLK: DoMouseDown(m, mbMiddle, {ssDouble}); return;
    case WM_MOUSEMOVE:
      if (!FControlStyle.Contains(csNoStdEvents)) MouseMove(KeysToShiftState(keys), x, y);
      return;
    case WM_LBUTTONUP: {
      // Capture and the click mark are given up before Click runs, so a handler that opens a
      // window or menu starts from a released mouse.
      if (FControlStyle.Contains(csCaptureMouse)) SetMouseCapture(false);
      bool clicked = FControlState.Contains(csClicked);
      FControlState.Exclude(csClicked);
      // A click handler may free this control; the expired reference then keeps DoMouseUp from
      // running on it.
      std::weak_ptr<TControl*> alive = FSelf;
      if (clicked) {
        RECT r = ClientRect();
        // The release must be inside the control. Right and bottom edges are outside: with a width
        // of 75, x = 74 clicks and x = 75 does not.
        if (PtInRect(&r, POINT{x, y})) Click();
      }
      if (!alive.expired()) DoMouseUp(m, mbLeft);
      return;
    }
    case WM_RBUTTONUP: {
      // The default handling asks for the context menu first.
      std::weak_ptr<TControl*> alive = FSelf;
      DefaultHandler(m);
      if (!alive.expired()) DoMouseUp(m, mbRight);
      return;
    }
    case WM_MBUTTONUP: DoMouseUp(m, mbMiddle); return;
    case WM_MOUSEWHEEL:
      // The wheel events are tried first through CM_MOUSEWHEEL; a result of 0 lets the default
      // handling have the message.
      m.Result = Perform(CM_MOUSEWHEEL, m.WParam, m.LParam);
      if (m.Result == 0) DefaultHandler(m);
      return;
    case CM_MOUSEWHEEL:
      // Unlike the other mouse messages, the wheel carries its point in screen coordinates, and it
      // is passed on that way.
      m.Result = DoMouseWheel(KeysToShiftState(keys), GET_WHEEL_DELTA_WPARAM(m.WParam), POINT{x, y}) ? 1 : 0;
      return;
    case WM_CANCELMODE:
      if (GetCaptureControl() == this) SetCaptureControl(nullptr);
      return;
    case CM_ENABLEDCHANGED:
    case CM_COLORCHANGED:
    case CM_FONTCHANGED: Invalidate(); return;
    case CM_PARENTFONTCHANGED:
      if (FParentFont && FParent) {
        // Assign raises the font's OnChange, and FontChanged clears FParentFont; the flag is set
        // again because this change came from the parent. FontChanged also passes the font on to
        // this control's children.
        FFont->Assign(FParent->Font());
        FParentFont = true;
      }
      return;
    case CM_PARENTCOLORCHANGED:
      if (FParentColor && FParent) {
        // SetColor treats the value as the control's own and clears FParentColor, so the flag is
        // restored afterwards.
        SetColor(FParent->Color());
        FParentColor = true;
      }
      return;
    case CM_PARENTSHOWHINTCHANGED:
      if (FParentShowHint && FParent) {
        FShowHint = FParent->ShowHint();
        FParentShowHint = true;
        // On down to the children that follow this control.
        if (auto* w = dynamic_cast<TWinControl*>(this)) w->NotifyControls(CM_PARENTSHOWHINTCHANGED);
      }
      return;
    // A non-zero answer means the point belongs to the control. One that answers 0 is skipped by
    // ControlAtPos, and the mouse reaches what lies under it.
    case CM_HITTEST: m.Result = HTCLIENT; return;
    case WM_CONTEXTMENU: {
      if (m.Result != 0) return;
      // (-1, -1) is a request from the keyboard: the menu goes to the control's corner.
      POINT pt{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)};
      bool keyboard = pt.x == -1 && pt.y == -1;
      bool handled = false;
      // The handler gets client coordinates, or (-1, -1) unchanged for a keyboard request.
      DoContextPopup(keyboard ? POINT{-1, -1} : ScreenToClient(pt), handled);
      if (handled) {
        m.Result = 1;
        return;
      }
      if (FPopupMenu && FPopupMenu->AutoPopup()) {
        // A control still holding the mouse is told to let go, so that the menu can receive it.
        if (TControl* cap = GetCaptureControl()) cap->Perform(WM_CANCELMODE, 0, 0);
        // Set before the menu opens, so that handlers run from it can tell which control it was
        // opened for.
        FPopupMenu->SetPopupComponent(this);
        if (keyboard) pt = ClientToScreen(POINT{0, 0});
        FPopupMenu->Popup(pt.x, pt.y);
        m.Result = 1;
        return;
      }
      DefaultHandler(m);
      return;
    }
    default: DefaultHandler(m);
  }
}

void TControl::DefaultHandler(TMessage& m) {
  switch (m.Msg) {
    // Counts UTF-16 units, as the window messages expect, not the bytes of the UTF-8 text: "é" is
    // 2 bytes but has length 1.
    case WM_GETTEXTLENGTH: m.Result = static_cast<LRESULT>(typinfo::Utf8ToWide(FText).size()); return;
    case WM_GETTEXT: {
      std::u16string t = typinfo::Utf8ToWide(FText);
      auto* buf = reinterpret_cast<WCHAR*>(m.LParam);
      // WParam is the buffer's size with its terminator. For "Caption" and a size of 5, four
      // characters and a zero are written and the result is 4; a size of 0 writes nothing.
      std::size_t n = std::min<std::size_t>(t.size(), m.WParam ? m.WParam - 1 : 0);
      if (buf && m.WParam) {
        std::copy_n(t.data(), n, buf);
        buf[n] = 0;
      }
      m.Result = static_cast<LRESULT>(n);
      return;
    }
    case WM_SETTEXT:
      FText = m.LParam ? typinfo::WideToUtf8(reinterpret_cast<const WCHAR*>(m.LParam)) : std::string();
      m.Result = 1;
      return;
    default: m.Result = 0;
  }
}

void TControl::DoMouseDown(TMessage& m, TMouseButton Button, TShiftState Shift) {
  if (FControlStyle.Contains(csNoStdEvents)) return;
  MouseDown(Button, KeysToShiftState(LOWORD(m.WParam)) + Shift, GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam));
}

void TControl::DoMouseUp(TMessage& m, TMouseButton Button) {
  if (FControlStyle.Contains(csNoStdEvents)) return;
  MouseUp(Button, KeysToShiftState(LOWORD(m.WParam)), GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam));
}

void TControl::Click() {
  // A handler of its own wins; otherwise the action runs.
  if (OnClick) OnClick(this);
  else if (FActionLink && FActionLink->Action()) FActionLink->Execute(this);
}

// ---- actions, popup menus, anchors, constraints, auto-size

void TControl::SetAction(TBasicAction* Value) {
  if (!Value) {
    FActionLink.reset();
    FControlStyle.Exclude(csActionClient);
    return;
  }
  FControlStyle.Include(csActionClient);
  // An existing link is kept and pointed at the new action.
  if (!FActionLink) FActionLink = CreateActionLink();
  FActionLink->SetAction(Value);
  // Asks to be told when the action is freed; Notification then drops the link.
  Value->FreeNotification(this);
  // While loading, values already read from the stream take precedence over the action's.
  ActionChange(Value, ComponentState().Contains(csLoading));
}

std::unique_ptr<TBasicActionLink> TControl::CreateActionLink() { return std::make_unique<TControlActionLink>(this); }

// Copies the action's four properties to the control. With CheckDefaults a property is taken over
// only while it still has its default: empty caption or hint, enabled, visible. A control loaded
// with Enabled false thus stays disabled even if the action is enabled.
void TControl::ActionChange(TObject* Sender, bool CheckDefaults) {
  auto* a = dynamic_cast<TCustomAction*>(Sender);
  if (!a) return;
  if (!CheckDefaults || FText.empty()) SetCaption(a->Caption());
  if (!CheckDefaults || FEnabled) SetEnabled(a->Enabled());
  if (!CheckDefaults || FHint.empty()) SetHint(a->Hint());
  if (!CheckDefaults || FVisible) SetVisible(a->Visible());
}

namespace {
TCustomAction* CustomActionOf(TBasicAction* a) { return dynamic_cast<TCustomAction*>(a); }
}  // namespace

// A property follows its action while both hold the same value. Once the control has been given a
// caption of its own the comparison fails, and SetCaption below leaves it alone. The other three
// properties work alike.
bool TControlActionLink::IsCaptionLinked() const {
  return TActionLink::IsCaptionLinked() && FClient->Caption() == CustomActionOf(FAction)->Caption();
}
bool TControlActionLink::IsEnabledLinked() const {
  return TActionLink::IsEnabledLinked() && FClient->Enabled() == CustomActionOf(FAction)->Enabled();
}
bool TControlActionLink::IsHintLinked() const {
  return TActionLink::IsHintLinked() && FClient->Hint() == CustomActionOf(FAction)->Hint();
}
bool TControlActionLink::IsVisibleLinked() const {
  return TActionLink::IsVisibleLinked() && FClient->Visible() == CustomActionOf(FAction)->Visible();
}
void TControlActionLink::SetCaption(const std::string& Value) {
  if (IsCaptionLinked()) FClient->SetCaption(Value);
}
void TControlActionLink::SetEnabled(bool Value) {
  if (IsEnabledLinked()) FClient->SetEnabled(Value);
}
void TControlActionLink::SetHint(const std::string& Value) {
  if (IsHintLinked()) FClient->SetHint(Value);
}
void TControlActionLink::SetVisible(bool Value) {
  if (IsVisibleLinked()) FClient->SetVisible(Value);
}

// A general change of the action copies all four properties, without the linked tests that the
// single setters make.
void TControlActionLink::Change() {
  TBasicActionLink::Change();
  if (FAction && FClient) FClient->ActionChange(FAction, false);
}

void TControl::InitiateAction() {
  if (FActionLink) FActionLink->Update();
}

// Exchanges the free notifications with the pointer, so that Notification can null FPopupMenu when
// the menu is freed elsewhere.
void TControl::SetPopupMenu(TPopupMenu* Value) {
  if (FPopupMenu == Value) return;
  if (FPopupMenu) FPopupMenu->RemoveFreeNotification(this);
  FPopupMenu = Value;
  if (FPopupMenu) FPopupMenu->FreeNotification(this);
}

// Runs when a component this control refers to is freed or leaves. The menu pointer is nulled and
// a link to a freed action is dropped, since both would otherwise dangle.
void TControl::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent == static_cast<TComponent*>(FPopupMenu)) FPopupMenu = nullptr;
  if (FActionLink && AComponent == static_cast<TComponent*>(FActionLink->Action())) FActionLink.reset();
}

// The general event comes first; if it leaves the turn unhandled, the event for its direction
// follows. A delta of -120 goes to OnMouseWheelDown, and a delta of 0 to neither.
bool TControl::DoMouseWheel(TShiftState Shift, int WheelDelta, POINT MousePos) {
  bool handled = false;
  if (OnMouseWheel) OnMouseWheel(this, Shift, WheelDelta, MousePos, handled);
  if (!handled) {
    if (WheelDelta < 0 && OnMouseWheelDown) OnMouseWheelDown(this, Shift, MousePos, handled);
    if (WheelDelta > 0 && OnMouseWheelUp) OnMouseWheelUp(this, Shift, MousePos, handled);
  }
  return handled;
}

void TControl::DoContextPopup(POINT MousePos, bool& Handled) {
  if (OnContextPopup) OnContextPopup(this, MousePos, Handled);
}

// Keeps minimum and maximum from crossing by moving the other one: with a maximum of 150, a
// minimum of 200 raises the maximum to 200. A maximum of 0 means no limit and is left as it is.
// Negative values become 0.
void TSizeConstraints::SetMinWidth(int Value) {
  if (Value == FMinWidth) return;
  FMinWidth = std::max(Value, 0);
  if (FMaxWidth && FMinWidth > FMaxWidth) FMaxWidth = FMinWidth;
  Changed();
}
void TSizeConstraints::SetMinHeight(int Value) {
  if (Value == FMinHeight) return;
  FMinHeight = std::max(Value, 0);
  if (FMaxHeight && FMinHeight > FMaxHeight) FMaxHeight = FMinHeight;
  Changed();
}
// The mirror of SetMinWidth: with a minimum of 150, a maximum of 100 lowers the minimum to 100.
// Setting 0 lifts the limit and leaves the minimum alone.
void TSizeConstraints::SetMaxWidth(int Value) {
  if (Value == FMaxWidth) return;
  FMaxWidth = std::max(Value, 0);
  if (FMaxWidth && FMinWidth > FMaxWidth) FMinWidth = FMaxWidth;
  Changed();
}
void TSizeConstraints::SetMaxHeight(int Value) {
  if (Value == FMaxHeight) return;
  FMaxHeight = std::max(Value, 0);
  if (FMaxHeight && FMinHeight > FMaxHeight) FMinHeight = FMaxHeight;
  Changed();
}
void TSizeConstraints::Assign(const TPersistent* Source) {
  auto* c = dynamic_cast<const TSizeConstraints*>(Source);
  if (!c) {
    TPersistent::Assign(Source);
    return;
  }
  // The fields are copied directly, so the setters do not adjust half-copied pairs and Changed
  // runs once.
  FMinWidth = c->FMinWidth, FMinHeight = c->FMinHeight, FMaxWidth = c->FMaxWidth, FMaxHeight = c->FMaxHeight;
  Changed();
}
void TSizeConstraints::Changed() {
  // Asking for the present bounds makes SetBounds apply the new limits; if the size already fits,
  // it returns without a change.
  if (FControl) FControl->SetBounds(FControl->Left(), FControl->Top(), FControl->Width(), FControl->Height());
  if (OnChange) OnChange(this);
}

void TControl::ApplyConstraints(int& Width, int& Height) {
  int minW = FConstraints->MinWidth(), minH = FConstraints->MinHeight();
  int maxW = FConstraints->MaxWidth(), maxH = FConstraints->MaxHeight();
  // The handler may alter the limits for this one call; the stored constraints stay as they are.
  if (OnConstrainedResize) OnConstrainedResize(this, minW, minH, maxW, maxH);
  if (maxW > 0) Width = std::min(Width, maxW);
  if (maxH > 0) Height = std::min(Height, maxH);
  // The minimum is applied last and so wins over a smaller maximum: 90 with a maximum of 80 and a
  // minimum of 100 ends at 100.
  Width = std::max(Width, minW);
  Height = std::max(Height, minH);
}

bool TControl::CanAutoSize(int&, int&) { return false; }

void TControl::SetAutoSize(bool Value) {
  if (FAutoSize == Value) return;
  FAutoSize = Value;
  if (Value) AdjustSize();
}

// Measures again by setting the present bounds, since SetBounds asks CanAutoSize. It is skipped
// during a measurement in progress and while loading; Loaded calls it once the properties are
// complete.
void TControl::AdjustSize() {
  if (!FAutoSize || FAutoSizing || ComponentState().Contains(csLoading)) return;
  SetBounds(FLeft, FTop, FWidth, FHeight);
}

void TControl::SetAnchors(TAnchors Value) {
  FAnchors = Value;
  UpdateAnchorRules();
}

// Records the control's distances to the four sides of the parent's client area, and that area's
// size, as the base for AlignControls. In a parent 300 wide, a control at left 20 with width 100
// gets right = 180. Moves made by the anchoring itself do not change the record.
void TControl::UpdateAnchorRules() {
  if (FAnchoring || !FParent) return;
  RECT pr = FParent->ClientRect();
  FAnchorParentSize = POINT{pr.right, pr.bottom};
  FAnchorRules = RECT{FLeft, FTop, pr.right - (FLeft + FWidth), pr.bottom - (FTop + FHeight)};
}
void TControl::DblClick() {
  if (OnDblClick) OnDblClick(this);
}
void TControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
}
void TControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (OnMouseUp) OnMouseUp(this, Button, Shift, X, Y);
}
void TControl::MouseMove(TShiftState Shift, int X, int Y) {
  if (OnMouseMove) OnMouseMove(this, Shift, X, Y);
}
void TControl::Resize() {
  if (OnResize) OnResize(this);
}
void TControl::Changed() { Perform(CM_CHANGED, 0, reinterpret_cast<LPARAM>(this)); }

// Leaves the old parent before entering the new one, so the control is in one child list at a
// time. FParent itself is written by RemoveControl and InsertControl.
void TControl::SetParent(TWinControl* AParent) {
  if (FParent == AParent) return;
  if (AParent == this) throw EInvalidOperation("A control cannot have itself as its parent");
  if (FParent) FParent->RemoveControl(this);
  if (AParent) AParent->InsertControl(this);
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  // The flag keeps a measurement that changes bounds from starting another. Constraints are
  // applied afterwards and therefore win over the automatic size.
  if (FAutoSize && !FAutoSizing) {
    FAutoSizing = true;
    int w = AWidth, h = AHeight;
    if (CanAutoSize(w, h)) AWidth = w, AHeight = h;
    FAutoSizing = false;
  }
  ApplyConstraints(AWidth, AHeight);
  if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight) return;
  // Runs on the way out, after the new bounds, the Resize handler and the parent's layout, so the
  // anchors are based on the final place.
  auto rules = core::OnScopeExit([this] { UpdateAnchorRules(); });
  // Invalidated once with the old bounds and once with the new, so the parent repaints both
  // places.
  Invalidate();
  bool sized = AWidth != FWidth || AHeight != FHeight;
  FLeft = ALeft, FTop = ATop, FWidth = AWidth, FHeight = AHeight;
  Invalidate();
  if (sized && !ComponentState().Contains(csLoading)) Resize();
  RequestAlign();
}

// Just records bounds that the window already has; it sends no message and starts no layout.
void TControl::UpdateBoundsRect(const RECT& R) {
  FLeft = R.left, FTop = R.top, FWidth = R.right - R.left, FHeight = R.bottom - R.top;
}

RECT TControl::ClientRect() { return RECT{0, 0, FWidth, FHeight}; }

void TControl::SetClientSize(int AWidth, int AHeight) {
  RECT r = ClientRect();
  // Adds the frame to the wanted client size: with an outer width of 200 and a client width of
  // 190, a request for 300 sets 200 - 190 + 300 = 310.
  SetBounds(FLeft, FTop, FWidth - (r.right - r.left) + AWidth, FHeight - (r.bottom - r.top) + AHeight);
}

POINT TControl::ClientOrigin() {
  if (auto* w = dynamic_cast<TWinControl*>(this); w && w->FHandle) {
    POINT p{0, 0};
    ::ClientToScreen(w->FHandle, &p);
    return p;
  }
  // Without a window the origin is the sum of the offsets up to the first parent that has one.
  if (!FParent) return POINT{FLeft, FTop};
  POINT p = FParent->ClientOrigin();
  return POINT{p.x + FLeft, p.y + FTop};
}

POINT TControl::ClientToScreen(POINT P) {
  POINT o = ClientOrigin();
  return POINT{P.x + o.x, P.y + o.y};
}

POINT TControl::ScreenToClient(POINT P) {
  POINT o = ClientOrigin();
  return POINT{P.x - o.x, P.y - o.y};
}

void TControl::SetAlign(TAlign Value) {
  if (FAlign == Value) return;
  TAlign old = FAlign;
  FAlign = Value;
  (void)old;
  RequestAlign();
}

// A change of bounds, alignment or visibility can affect siblings, so the parent lays out all its
// children. Without a parent there is nothing to do.
void TControl::RequestAlign() {
  if (FParent) FParent->AlignControl(this);
}

void TControl::SetVisible(bool Value) {
  if (FVisible == Value) return;
  VisibleChanging();
  // Changed before the message goes out, because the handlers read the field to decide whether to
  // show the window.
  FVisible = Value;
  Perform(CM_VISIBLECHANGED, Value ? 1 : 0, 0);
  RequestAlign();
  if (TWinControl* site = HostDockSite()) {
    // The dock site gets a pointer to this local message, which is valid just for the duration of
    // the call.
    TMessage m{CM_VISIBLECHANGED, static_cast<WPARAM>(Value ? 1 : 0), 0, 0};
    site->Perform(CM_DOCKNOTIFICATION, reinterpret_cast<WPARAM>(this), reinterpret_cast<LPARAM>(&m));
  }
}

void TControl::Show() {
  // Parents are shown first, up to the top, since a child of a hidden parent would stay unseen.
  if (FParent) FParent->Show();
  SetVisible(true);
}

void TControl::Hide() { SetVisible(false); }

void TControl::SetEnabled(bool Value) {
  if (FEnabled == Value) return;
  FEnabled = Value;
  Perform(CM_ENABLEDCHANGED, 0, 0);
}

void TControl::SetText(const std::string& Value) {
  if (GetText() == Value) return;
  std::u16string w = typinfo::Utf8ToWide(Value);
  Perform(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(w.c_str()));
  // A control with a window passes WM_SETTEXT to that window and not to FText, so the field is set
  // here as well. The UTF-16 copy must live until the notification below is done.
  FText = Value;
  Perform(CM_TEXTCHANGED, 0, 0);
  if (TWinControl* site = HostDockSite()) {
    TMessage m{WM_SETTEXT, 0, reinterpret_cast<LPARAM>(w.c_str()), 0};
    site->Perform(CM_DOCKNOTIFICATION, reinterpret_cast<WPARAM>(this), reinterpret_cast<LPARAM>(&m));
  }
}

// Sets a colour of the control's own, which ends following the parent. Children that follow this
// control are told to take the new colour.
void TControl::SetColor(TColor Value) {
  if (FColor == Value) return;
  FColor = Value;
  FParentColor = false;
  Perform(CM_COLORCHANGED, 0, 0);
  if (auto* w = dynamic_cast<TWinControl*>(this)) w->NotifyControls(CM_PARENTCOLORCHANGED);
}

void TControl::SetParentColor(bool Value) {
  if (FParentColor == Value) return;
  FParentColor = Value;
  if (Value && FParent) Perform(CM_PARENTCOLORCHANGED, 0, 0);
}

// Reached on each change of the font object, even one made by copying the parent's font; code that
// does so sets FParentFont again afterwards.
void TControl::FontChanged(TObject*) {
  FParentFont = false;
  Perform(CM_FONTCHANGED, 0, 0);
  if (auto* w = dynamic_cast<TWinControl*>(this)) w->NotifyControls(CM_PARENTFONTCHANGED);
}

void TControl::SetParentFont(bool Value) {
  if (FParentFont == Value) return;
  FParentFont = Value;
  if (Value && FParent) Perform(CM_PARENTFONTCHANGED, 0, 0);
}

void TControl::SetCursor(TCursor Value) {
  if (FCursor == Value) return;
  FCursor = Value;
  Perform(CM_CURSORCHANGED, 0, 0);
}

void TControl::SetShowHint(bool Value) {
  // Setting the value it already has still matters while the control follows its parent, because
  // it then becomes the control's own.
  if (FShowHint == Value && !FParentShowHint) return;
  FShowHint = Value;
  FParentShowHint = false;
  Perform(CM_SHOWHINTCHANGED, 0, 0);
  if (auto* w = dynamic_cast<TWinControl*>(this)) w->NotifyControls(CM_PARENTSHOWHINTCHANGED);
}

void TControl::SetParentShowHint(bool Value) {
  if (FParentShowHint == Value) return;
  FParentShowHint = Value;
  if (Value && FParent) Perform(CM_PARENTSHOWHINTCHANGED, 0, 0);
}

HWND TControl::PaintWindowHandle() const { return FParent && FParent->HandleAllocated() ? FParent->FHandle : nullptr; }

void TControl::Invalidate() {
  if (!FParent || !FParent->HandleAllocated() || !FVisible) return;
  RECT r = BoundsRect();
  // The rectangle is in the parent's coordinates, as the parent's window does the painting. An
  // opaque control covers its area itself, so the background need not be erased.
  InvalidateRect(FParent->FHandle, &r, !FControlStyle.Contains(csOpaque));
}

void TControl::Update() {
  if (FParent) FParent->Update();
}

void TControl::Repaint() {
  Invalidate();
  Update();
}

void TControl::SetZOrder(bool TopMost) {
  if (!FParent) return;
  auto& list = FParent->FControls;
  auto it = std::find(list.begin(), list.end(), this);
  if (it == list.end()) return;
  list.erase(it);
  // The end of the list is the top: it is painted last, and ControlAtPos searches from there.
  if (TopMost) list.push_back(this);
  else list.insert(list.begin(), this);
  Invalidate();
}

void TControl::BringToFront() { SetZOrder(true); }

bool TControl::MouseCapture() const { return GetCaptureControl() == this; }

void TControl::SetMouseCapture(bool Value) {
  // A control that does not hold the mouse returns here when it releases, so it cannot take the
  // capture from another one.
  if (MouseCapture() == Value) return;
  SetCaptureControl(Value ? this : nullptr);
}

void TControl::Loaded() {
  TComponent::Loaded();
  // A stream gives the size before the font, so an auto-sized control was measured with
  // the font it had before; measure it again now that everything is read.
  AdjustSize();
  RequestAlign();
}

// ---------------------------------------------------------------------------------
// TWinControl

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

// Takes the control apart in a fixed order. Focus leaves while the form can still be found, the
// window goes while its thunk can still handle the closing messages, and then the children are
// removed and deleted. The thunk is freed last, because the window calls it until it is destroyed.
TWinControl::~TWinControl() {
  Destroying();
  if (FParent) {
    if (TCustomForm* f = GetParentForm(this)) f->DefocusControl(this, true);
  }
  if (FHandle) DestroyHandle();
  while (!FControls.empty()) {
    TControl* c = FControls.back();
    RemoveControl(c);
    delete c;
  }
  if (FObjectInstance) DestroyWindowProcThunk(FObjectInstance);
  FObjectInstance = nullptr;
}

HWND TWinControl::Handle() {
  HandleNeeded();
  return FHandle;
}

void TWinControl::HandleNeeded() {
  if (FHandle) return;
  // A child window needs its parent's window at creation, so missing parents are created first,
  // from the top down.
  if (FParent) FParent->HandleNeeded();
  CreateHandle();
}

// Fills the creation record from the control's fields; derived classes can adjust it before
// CreateWnd uses it. The style has no visible bit: the window is created hidden and shown by
// CM_SHOWINGCHANGED.
void TWinControl::CreateParams(TCreateParams& Params) {
  Params = TCreateParams();
  Params.Caption = FText;
  Params.Style = WS_CHILD | WS_CLIPSIBLINGS;
  if (FControlStyle.Contains(csAcceptsControls)) {
    Params.Style |= WS_CLIPCHILDREN;
    Params.ExStyle |= WS_EX_CONTROLPARENT;
  }
  if (!FEnabled) Params.Style |= WS_DISABLED;
  if (FTabStop) Params.Style |= WS_TABSTOP;
  Params.X = FLeft, Params.Y = FTop, Params.Width = FWidth, Params.Height = FHeight;
  // A control without a framework parent may sit in a foreign window set by SetParentWindow.
  Params.WndParent = FParent ? FParent->Handle() : FParentWindow;
  Params.WindowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
  Params.WindowClass.lpfnWndProc = DefWindowProcW;
  Params.WindowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
  Params.WinClassName = ClassName();
}

// Bases the window class on an existing system class such as an edit. Its procedure stays in the
// record and becomes FDefWndProc in CreateWnd. An unknown class name leaves Params as they were.
void TWinControl::CreateSubClass(TCreateParams& Params, const char* ControlClassName) {
  WNDCLASSW wc;
  std::u16string name = typinfo::Utf8ToWide(ControlClassName);
  if (!GetClassInfoW(nullptr, name.c_str(), &wc)) return;
  // The base class draws and behaves; the framework's procedure only sits in front of it.
  UINT keep = Params.WindowClass.style & (CS_VREDRAW | CS_HREDRAW);
  Params.WindowClass = wc;
  // Drops the system class's own redraw bits and puts back those the control had asked for.
  Params.WindowClass.style = (wc.style & ~(CS_VREDRAW | CS_HREDRAW)) | keep;
  Params.WindowClass.lpszClassName = nullptr;
}

void TWinControl::CreateWnd() {
  TCreateParams p;
  CreateParams(p);
  if (!p.WndParent && (p.Style & WS_CHILD)) throw EInvalidOperation("Control '" + Name() + "' has no parent window");
  // What the control does not handle itself goes to this procedure, through DefaultHandler.
  FDefWndProc = p.WindowClass.lpfnWndProc ? p.WindowClass.lpfnWndProc : DefWindowProcW;
  std::u16string cls = typinfo::Utf8ToWide(p.WinClassName);
  WNDCLASSW existing;
  bool registered = GetClassInfoW(nullptr, cls.c_str(), &existing) != 0;
  // A class of this name with another procedure is replaced, since its windows would not pass
  // through InitWndProc and so would not be bound to their control.
  if (!registered || existing.lpfnWndProc != InitWndProc) {
    if (registered) UnregisterClassW(cls.c_str(), nullptr);
    WNDCLASSW wc = p.WindowClass;
    wc.lpfnWndProc = InitWndProc;
    wc.lpszClassName = cls.c_str();
    if (!RegisterClassW(&wc)) throw EOSError("Error creating window class", 0);
  }
  // Made once and kept when the window is recreated; the destructor frees it.
  if (!FObjectInstance) {
    FObjectInstance = CreateWindowProcThunk(
        [this](HWND, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
          TMessage m{msg, wParam, lParam, 0};
          MainWndProc(m);
          return m.Result;
        },
        true);
    if (!FObjectInstance) throw EInvalidOperation("Error creating window procedure");
  }
  p.WinClassName = typinfo::WideToUtf8(cls);
  CreationControl = this;
  {
    // InitWndProc normally clears this already. The guard covers a creation that fails before the
    // first message, so that a later window does not bind to this control.
    auto created = core::OnScopeExit([] { CreationControl = nullptr; });
    CreateWindowHandle(p);
  }
  if (!FHandle) throw EOSError("Error creating window", 0);
  // The window may have settled on other bounds than those asked for.
  UpdateBounds();
}

void TWinControl::CreateWindowHandle(const TCreateParams& Params) {
  std::u16string cls = typinfo::Utf8ToWide(Params.WinClassName), caption = typinfo::Utf8ToWide(Params.Caption);
  HWND h = CreateWindowExW(Params.ExStyle, cls.c_str(), caption.c_str(), Params.Style, Params.X, Params.Y, Params.Width,
                           Params.Height, Params.WndParent, nullptr, nullptr, Params.Param);
  FHandle = h;
}

void TWinControl::CreateHandle() {
  if (FHandle) return;
  CreateWnd();
  SetPropA(FHandle, kControlProp, this);
  if (FParent) {
    // Keep the window's z-order that of the child list: below the next windowed sibling.
    auto& list = FParent->FControls;
    auto it = std::find(list.begin(), list.end(), this);
    // Stays at the top when no later sibling has a window yet. With siblings A, B, C and B created
    // last, B is placed directly below C.
    HWND above = HWND_TOP;
    if (it != list.end())
      for (auto j = it + 1; j != list.end(); ++j)
        if (auto* w = dynamic_cast<TWinControl*>(*j); w && w->FHandle) {
          above = w->FHandle;
          break;
        }
    SetWindowPos(FHandle, above, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
}

std::string TWinControl::GetText() const {
  // While there is a window its text is the valid one, as the user may have typed into it; FText
  // may be out of date.
  if (!FHandle) return FText;
  int n = GetWindowTextLengthW(FHandle);
  std::u16string buf(static_cast<std::size_t>(n) + 1, u'\0');
  int got = GetWindowTextW(FHandle, buf.data(), n + 1);
  buf.resize(static_cast<std::size_t>(std::max(got, 0)));
  return typinfo::WideToUtf8(buf);
}

void TWinControl::SaveWindowState() {
  // Keeps the window's text for CreateParams, which gives it to the next window as its caption.
  if (FHandle) FText = GetText();
}

void TWinControl::DestroyWnd() {
  SaveWindowState();
  // Borrowed contexts are given back while the window still exists. The loop walks a copy because
  // FreeHandle removes the canvas from the list.
  for (TControlCanvas* c : std::vector<TControlCanvas*>(CanvasList()))
    if (c->FWindow == FHandle) c->FreeHandle();
  DestroyWindowHandle();
}

void TWinControl::DestroyWindowHandle() {
  FControlState.Include(csDestroyingHandle);
  HWND h = FHandle;
  if (h) {
    // Removed first, so that FindControl no longer leads from the dying window to this control.
    RemovePropA(h, kControlProp);
    DestroyWindow(h);
  }
  FControlState.Exclude(csDestroyingHandle);
  FHandle = nullptr;
  FShowing = false;
}

void TWinControl::DestroyHandle() {
  if (!FHandle) return;
  // Children go first, each saving its text; destroying this window would otherwise take theirs
  // along before that.
  for (TControl* c : std::vector<TControl*>(FControls))
    if (auto* w = dynamic_cast<TWinControl*>(c)) w->DestroyHandle();
  DestroyWnd();
}

void TWinControl::RecreateWnd() {
  if (FHandle) Perform(CM_RECREATEWND, 0, 0);
}

void TWinControl::SetParentWindow(HWND Value) {
  if (FParent || FParentWindow == Value) return;
  if (FHandle && Value) SetParent(nullptr);
  // The parent window is fixed at creation, so the window is destroyed here and made anew by
  // UpdateControlState if the control is to show.
  DestroyHandle();
  FParentWindow = Value;
  UpdateControlState();
}

void TWinControl::UpdateShowing() {
  // A child's window is visible whenever the control is; its parents hide it otherwise.
  bool show = FVisible;
  if (show) {
    // Window and children are made ready before this window is shown, so the whole appears at
    // once.
    if (!FHandle) CreateHandle();
    for (TControl* c : std::vector<TControl*>(FControls))
      if (auto* w = dynamic_cast<TWinControl*>(c)) w->UpdateShowing();
  }
  if (FHandle && FShowing != show) {
    FShowing = show;
    // If showing fails with an exception the old state is put back, so that a later call tries
    // again.
    auto failed = core::OnScopeFailure([this, show] { FShowing = !show; });
    Perform(CM_SHOWINGCHANGED, 0, 0);
  }
}

// Acts only if all parents are showing and the top is a form or sits in a foreign window.
// Otherwise it stops, and UpdateShowing reaches this control on its way down when the parent is
// shown.
void TWinControl::UpdateControlState() {
  TWinControl* top = this;
  while (top->FParent) {
    top = top->FParent;
    if (!top->FShowing) return;
  }
  if (dynamic_cast<TCustomForm*>(top) || top->FParentWindow) UpdateShowing();
}

TControl* TWinControl::Controls(int Index) const {
  if (Index < 0 || Index >= ControlCount())
    throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
  return FControls[static_cast<std::size_t>(Index)];
}

// A control counts as containing itself; null is contained in nothing.
bool TWinControl::ContainsControl(TControl* Control) const {
  while (Control && Control != this) Control = Control->Parent();
  return Control != nullptr;
}

// Takes a control in as the topmost child. It is linked to the parent and listed before it
// inherits font, colour and hints, because those steps read the parent. Then its window is made if
// this one is showing, and the layout follows. CM_CONTROLLISTCHANGE comes last, when the child is
// fully in place.
void TWinControl::InsertControl(TControl* AControl) {
  AControl->FParent = this;
  AControl->UpdateAnchorRules();
  FControls.push_back(AControl);
  if (auto* w = dynamic_cast<TWinControl*>(AControl)) FTabList.push_back(w);
  if (AControl->FParentFont) {
    AControl->FFont->Assign(FFont.get());
    AControl->FParentFont = true;
  }
  if (AControl->FParentColor) {
    AControl->FColor = FColor;
  }
  // Through the message, so that a subtree made before its parent had one follows too.
  if (AControl->FParentShowHint) AControl->Perform(CM_PARENTSHOWHINTCHANGED, 0, 0);
  Perform(CM_CONTROLCHANGE, reinterpret_cast<WPARAM>(AControl), 1);
  if (auto* w = dynamic_cast<TWinControl*>(AControl)) w->UpdateControlState();
  else AControl->Invalidate();
  AlignControl(AControl);
  Perform(CM_CONTROLLISTCHANGE, reinterpret_cast<WPARAM>(AControl), 1);
}

// Undoes InsertControl: listeners are told while the child is still in place, focus moves away,
// and its window is destroyed while the parent link still exists. The layout then closes the gap.
// A control that is not a child is ignored.
void TWinControl::RemoveControl(TControl* AControl) {
  auto it = std::find(FControls.begin(), FControls.end(), AControl);
  if (it == FControls.end()) return;
  Perform(CM_CONTROLCHANGE, reinterpret_cast<WPARAM>(AControl), 0);
  if (auto* w = dynamic_cast<TWinControl*>(AControl)) {
    if (TCustomForm* f = GetParentForm(this)) f->DefocusControl(w, true);
    w->DestroyHandle();
  } else {
    AControl->Invalidate();
  }
  // By address: a windowed control that is being destroyed is no longer one by its
  // dynamic type when its last base leaves the parent, and must not stay in the list.
  FTabList.erase(std::remove_if(FTabList.begin(), FTabList.end(),
                                [AControl](TWinControl* w) { return static_cast<TControl*>(w) == AControl; }),
                 FTabList.end());
  if (CaptureControl == AControl) CaptureControl = nullptr;
  if (MouseControl == AControl) MouseControl = nullptr;
  // Searched again, because the messages sent above may have changed the list since the first
  // search.
  FControls.erase(std::find(FControls.begin(), FControls.end(), AControl));
  AControl->FParent = nullptr;
  Perform(CM_CONTROLLISTCHANGE, reinterpret_cast<WPARAM>(AControl), 0);
  Realign();
}

void TWinControl::Broadcast(TMessage& Message) {
  // Walks a copy, as a handler may add or remove children. The first non-zero result ends the
  // round.
  for (TControl* c : std::vector<TControl*>(FControls)) {
    c->WindowProc(Message);
    if (Message.Result != 0) return;
  }
}

// Offers an Alt key depth first to visible, enabled children until one takes it. A child with
// csMenuEvents gets the message itself; other windowed ones have their children searched.
bool TWinControl::OfferMenuKey(TMessage& Message) {
  if (!Showing()) return false;
  for (TControl* c : std::vector<TControl*>(FControls)) {
    if (!c->Visible() || !c->Enabled()) continue;
    if (c->ControlStyle().Contains(csMenuEvents)) {
      // The control offers the key to its own children itself.
      Message.Result = 0;
      c->WindowProc(Message);
      if (Message.Result != 0) return true;
    } else if (auto* wc = dynamic_cast<TWinControl*>(c); wc && wc->OfferMenuKey(Message)) {
      return true;
    }
  }
  return false;
}

void TWinControl::NotifyControls(UINT Msg) {
  TMessage m{Msg, 0, 0, 0};
  Broadcast(m);
}

TControl* TWinControl::ControlAtPos(POINT Pos, bool AllowDisabled, bool AllowWinControls) {
  TControl* capture = GetCaptureControl();
  // A graphic child that holds the mouse gets it even when the point lies outside its bounds.
  if (capture && capture->Parent() == this && !dynamic_cast<TWinControl*>(capture)) return capture;
  // From the end of the list, so the topmost of overlapping children is found.
  for (auto it = FControls.rbegin(); it != FControls.rend(); ++it) {
    TControl* c = *it;
    if (!AllowWinControls && dynamic_cast<TWinControl*>(c)) continue;
    if (!c->FVisible || (!c->Enabled() && !AllowDisabled)) continue;
    RECT r = c->BoundsRect();
    if (!PtInRect(&r, Pos)) continue;
    // The hit test is asked in the child's own coordinates: (50, 30) in a child at (40, 10)
    // becomes (10, 20).
    POINT local{Pos.x - c->FLeft, Pos.y - c->FTop};
    if (c->Perform(CM_HITTEST, 0, MAKELPARAM(static_cast<WORD>(local.x), static_cast<WORD>(local.y))) == 0) continue;
    return c;
  }
  return nullptr;
}

// ---- alignment

void TWinControl::DisableAlign() { ++FAlignLevel; }

void TWinControl::EnableAlign() {
  // Calls must pair up with DisableAlign. The layout runs when the last level is lifted, and just
  // if one was asked for meanwhile.
  if (--FAlignLevel == 0 && FControlState.Contains(csAlignmentNeeded)) Realign();
}

void TWinControl::Realign() { AlignControl(nullptr); }

void TWinControl::AlignControl(TControl* AControl) {
  if (ComponentState().Contains(csDestroying)) return;
  // While layout is held back or the control is loading, the request is noted and not carried out.
  if (FAlignLevel != 0 || ComponentState().Contains(csLoading)) {
    FControlState.Include(csAlignmentNeeded);
    return;
  }
  // The SetBounds calls of the layout ask for alignment in turn; the raised level turns those
  // requests into a mark.
  DisableAlign();
  auto aligned = core::OnScopeExit([this] {
    // Cleared before the level drops, so the requests caused by this layout do not start another
    // one.
    FControlState.Exclude(csAlignmentNeeded);
    EnableAlign();
  });
  RECT r = ClientRect();
  AlignControls(AControl, r);
}

void TWinControl::AlignControls(TControl* AControl, RECT& Rect) {
  AdjustClientRect(Rect);
  // Orders controls by the edge they lean on, so their present places decide the sequence. With
  // equal edges a control goes behind those already listed at the top and left, and in front of
  // them at the bottom and right.
  auto before = [](TControl* a, TControl* b, TAlign al) {
    switch (al) {
      case alTop: return a->FTop < b->FTop;
      case alBottom: return a->FTop + a->FHeight >= b->FTop + b->FHeight;
      case alLeft: return a->FLeft < b->FLeft;
      case alRight: return a->FLeft + a->FWidth >= b->FLeft + b->FWidth;
      default: return false;
    }
  };
  // Each kind takes its strip from what the earlier kinds left. In 400 x 300, a top control of 30,
  // a bottom one of 20 and a left one of 100 leave a client control 300 wide and 250 high at (100,
  // 30).
  for (TAlign al : {alTop, alBottom, alLeft, alRight, alClient}) {
    std::vector<TControl*> list;
    // The control that asked keeps its place among the others of its kind.
    if (AControl && AControl->FAlign == al && AControl->FVisible && AControl->FParent == this) list.push_back(AControl);
    for (TControl* c : FControls) {
      if (c->FAlign != al || !c->FVisible || c == AControl) continue;
      std::size_t j = 0;
      while (j < list.size() && !before(c, list[j], al)) ++j;
      list.insert(list.begin() + static_cast<std::ptrdiff_t>(j), c);
    }
    for (TControl* c : list) {
      int l = Rect.left, t = Rect.top, w = Rect.right - Rect.left, h = Rect.bottom - Rect.top;
      switch (al) {
        case alTop:
          h = c->FHeight;
          Rect.top += h;
          break;
        case alBottom:
          h = c->FHeight;
          Rect.bottom -= h;
          t = Rect.bottom;
          break;
        case alLeft:
          w = c->FWidth;
          Rect.left += w;
          break;
        case alRight:
          w = c->FWidth;
          Rect.right -= w;
          l = Rect.right;
          break;
        default: break;
      }
      // When the strips use up more than there is, the rest is negative and the size is held at 0.
      c->SetBounds(l, t, std::max(w, 0), std::max(h, 0));
    }
  }
  // Controls that are not aligned keep their distances to the anchored sides.
  RECT full = ClientRect();
  for (TControl* c : FControls) {
    // The control that asked is left where its caller just put it.
    if (c->FAlign != alNone || c == AControl) continue;
    TAnchors a = c->FAnchors;
    // Anchored to left and top alone, a control keeps its place whatever size the parent takes.
    if (a.Contains(akLeft) && a.Contains(akTop) && !a.Contains(akRight) && !a.Contains(akBottom)) continue;
    const RECT& r = c->FAnchorRules;
    // Continuing the example of a control at 20, 100 wide, in a parent 300 wide: at 360 dw is 60
    // and origW is 300 - 20 - 180 = 100. With both side anchors the width becomes 160; with the
    // right one alone left becomes 80; with neither, 50.
    int dw = full.right - c->FAnchorParentSize.x, dh = full.bottom - c->FAnchorParentSize.y;
    int origW = c->FAnchorParentSize.x - r.left - r.right, origH = c->FAnchorParentSize.y - r.top - r.bottom;
    int l = r.left, t = r.top, w = origW, h = origH;
    if (a.Contains(akRight)) {
      if (a.Contains(akLeft)) w = origW + dw;
      else l = r.left + dw;
    } else if (!a.Contains(akLeft)) {
      l = r.left + dw / 2;  // neither side: stays centred on its old share
    }
    if (a.Contains(akBottom)) {
      if (a.Contains(akTop)) h = origH + dh;
      else t = r.top + dh;
    } else if (!a.Contains(akTop)) {
      t = r.top + dh / 2;
    }
    // Keeps SetBounds from recording new anchor rules. Each layout is thus computed from the same
    // base, and the rounding of dw / 2 does not add up over many resizes.
    c->FAnchoring = true;
    auto anchored = core::OnScopeExit([c] { c->FAnchoring = false; });
    c->SetBounds(l, t, std::max(w, 0), std::max(h, 0));
  }
  if (FAutoSize) AdjustSize();
}

bool TWinControl::CanAutoSize(int& NewWidth, int& NewHeight) {
  // Wraps the visible children that are not aligned, the frame around the client kept.
  int right = 0, bottom = 0;
  bool any = false;
  for (TControl* c : FControls) {
    if (!c->FVisible || c->FAlign != alNone) continue;
    right = std::max(right, c->FLeft + c->FWidth);
    bottom = std::max(bottom, c->FTop + c->FHeight);
    any = true;
  }
  // With no child to wrap, the size asked for stands.
  if (!any) return false;
  RECT cr = ClientRect();
  // With a width of 210, a client width of 200 and children reaching to 150, the new width is 150
  // + 10 = 160.
  NewWidth = right + (FWidth - cr.right);
  NewHeight = bottom + (FHeight - cr.bottom);
  return true;
}

// ---- bounds

RECT TWinControl::ClientRect() {
  if (FHandle) {
    RECT r;
    ::GetClientRect(FHandle, &r);
    return r;
  }
  return TControl::ClientRect();
}

void TWinControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  if (FAutoSize && !FAutoSizing) {
    FAutoSizing = true;
    int w = AWidth, h = AHeight;
    if (CanAutoSize(w, h)) AWidth = w, AHeight = h;
    FAutoSizing = false;
  }
  ApplyConstraints(AWidth, AHeight);
  if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight) return;
  auto rules = core::OnScopeExit([this] { UpdateAnchorRules(); });
  // With a normal window the fields are not written here. The window's own size and position
  // messages come back through Dispatch, which updates the bounds, realigns the children and calls
  // Resize.
  if (FHandle && !IsIconic(FHandle)) {
    SetWindowPos(FHandle, nullptr, ALeft, ATop, AWidth, AHeight, SWP_NOZORDER | SWP_NOACTIVATE);
  } else {
    bool sized = AWidth != FWidth || AHeight != FHeight;
    FLeft = ALeft, FTop = ATop, FWidth = AWidth, FHeight = AHeight;
    if (FHandle) {
      WINDOWPLACEMENT wp;
      GetWindowPlacement(FHandle, &wp);
      // A minimised window keeps its icon state; the new bounds are stored as the place it will be
      // restored to.
      wp.rcNormalPosition = BoundsRect();
      SetWindowPlacement(FHandle, &wp);
    } else if (sized) {
      // With no window no size message will arrive, so the layout and Resize are run from here.
      Realign();
      if (!ComponentState().Contains(csLoading)) Resize();
    }
  }
  RequestAlign();
}

void TWinControl::UpdateBounds() {
  if (!FHandle) return;
  RECT r;
  if (IsIconic(FHandle)) {
    WINDOWPLACEMENT wp;
    GetWindowPlacement(FHandle, &wp);
    r = wp.rcNormalPosition;
  } else {
    GetWindowRect(FHandle, &r);
    HWND parent = (GetWindowLongPtrW(FHandle, GWL_STYLE) & WS_CHILD) ? GetParent(FHandle) : nullptr;
    // A child's bounds are relative to its parent's client area, so the screen rectangle is
    // converted, treated as its two corner points. Top-level windows keep screen coordinates.
    if (parent) MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  }
  UpdateBoundsRect(r);
}

void TWinControl::SetZOrder(bool TopMost) {
  // The child list and the window order are changed together, so hit tests and painting agree with
  // what is on screen.
  TControl::SetZOrder(TopMost);
  if (FHandle)
    SetWindowPos(FHandle, TopMost ? HWND_TOP : HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// ---- painting

void TWinControl::Invalidate() {
  if (FHandle) InvalidateRect(FHandle, nullptr, !FControlStyle.Contains(csOpaque));
}

void TWinControl::Update() {
  if (FHandle) UpdateWindow(FHandle);
}

void TWinControl::Repaint() {
  Invalidate();
  Update();
}

void TWinControl::PaintWindow(HDC DC) {
  // The device context travels in WParam to the class's window procedure. Controls that draw
  // themselves replace this method.
  TMessage m{WM_PAINT, reinterpret_cast<WPARAM>(DC), 0, 0};
  DefaultHandler(m);
}

// Paints the window and then its graphic children. A context in WParam belongs to the caller and
// is used as it is; otherwise the method opens and closes its own paint cycle.
void TWinControl::PaintHandler(TMessage& Message) {
  HDC dc = reinterpret_cast<HDC>(Message.WParam);
  PAINTSTRUCT ps;
  if (!dc) dc = BeginPaint(FHandle, &ps);
  // The guard ends the paint cycle even if drawing fails with an exception; without EndPaint the
  // cycle would stay open.
  auto ended = core::OnScopeExit([&] {
    if (!Message.WParam) EndPaint(FHandle, &ps);
  });
  int saved = SaveDC(dc);
  // Opaque graphic children paint their own area; the window does not paint under them.
  for (TControl* c : FControls)
    if (!dynamic_cast<TWinControl*>(c) && c->FVisible && c->FControlStyle.Contains(csOpaque))
      ExcludeClipRect(dc, c->FLeft, c->FTop, c->FLeft + c->FWidth, c->FTop + c->FHeight);
  PaintWindow(dc);
  // Lifts the excluded areas again before the graphic children draw, as they would be clipped away
  // otherwise.
  RestoreDC(dc, saved);
  PaintControls(dc, nullptr);
}

// Draws the graphic children from the back to the front, starting at First or, when it is null, at
// the lowest. Windowed children paint themselves.
void TWinControl::PaintControls(HDC DC, TControl* First) {
  auto it = FControls.begin();
  if (First) it = std::find(FControls.begin(), FControls.end(), First);
  for (; it != FControls.end(); ++it) {
    TControl* c = *it;
    if (dynamic_cast<TWinControl*>(c) || !c->FVisible) continue;
    RECT r = c->BoundsRect(), clip, both;
    GetClipBox(DC, &clip);
    // Children outside the area being repainted are skipped.
    if (!IntersectRect(&both, &r, &clip)) continue;
    int saved = SaveDC(DC);
    POINT org;
    GetViewportOrgEx(DC, &org);
    // Added to the present origin and not set outright, since a context passed in may already be
    // shifted.
    SetViewportOrgEx(DC, org.x + c->FLeft, org.y + c->FTop, nullptr);
    IntersectClipRect(DC, 0, 0, c->FWidth, c->FHeight);
    c->Perform(WM_PAINT, reinterpret_cast<WPARAM>(DC), 0);
    RestoreDC(DC, saved);
  }
}

// ---- focus

bool TWinControl::CanFocus() {
  TCustomForm* f = GetParentForm(this);
  if (!f) return false;
  // One hidden or disabled control on the way up is enough to refuse the focus.
  for (TControl* c = this; c; c = c->FParent)
    if (!c->FVisible || !c->Enabled()) return false;
  return true;
}

bool TWinControl::Focused() const { return FHandle && GetFocus() == FHandle; }

void TWinControl::SetFocus() {
  // Goes through the form, so that its active control stays in step with the real focus.
  if (TCustomForm* f = GetParentForm(this)) f->FocusControl(this);
  else if (FParentWindow) ::SetFocus(Handle());
  else Handle(), ::SetFocus(FHandle);
}

void TWinControl::SetTabStop(bool Value) {
  if (FTabStop == Value) return;
  FTabStop = Value;
  // A live window has its style bit changed; without a window, CreateParams picks the value up
  // later.
  if (FHandle) {
    LONG_PTR s = GetWindowLongPtrW(FHandle, GWL_STYLE);
    SetWindowLongPtrW(FHandle, GWL_STYLE, Value ? (s | WS_TABSTOP) : (s & ~static_cast<LONG_PTR>(WS_TABSTOP)));
  }
  Perform(CM_TABSTOPCHANGED, 0, 0);
}

int TWinControl::TabOrder() const {
  if (!FParent) return -1;
  auto& l = FParent->FTabList;
  auto it = std::find(l.begin(), l.end(), this);
  return it == l.end() ? -1 : static_cast<int>(it - l.begin());
}

void TWinControl::SetTabOrder(int Value) {
  if (!FParent) return;
  auto& l = FParent->FTabList;
  auto it = std::find(l.begin(), l.end(), this);
  if (it == l.end()) return;
  l.erase(it);
  // Clamped after the removal: of three controls two are left, so the valid places are 0 to 2 and
  // a request for 9 puts it last.
  Value = std::clamp(Value, 0, static_cast<int>(l.size()));
  l.insert(l.begin() + Value, this);
}

void TWinControl::GetTabOrderList(std::vector<TWinControl*>& List) {
  // Depth first: a container is followed by its own controls before the next sibling.
  for (TWinControl* c : FTabList) {
    List.push_back(c);
    c->GetTabOrderList(List);
  }
}

TWinControl* TWinControl::FindNextControl(TWinControl* CurControl, bool GoForward, bool CheckTabStop,
                                          bool CheckParent) {
  std::vector<TWinControl*> list;
  GetTabOrderList(list);
  if (list.empty()) return nullptr;
  int n = static_cast<int>(list.size());
  auto at = std::find(list.begin(), list.end(), CurControl);
  // When CurControl is not in the list, the start is chosen so that the first step lands on index
  // 0 going forward and on n - 1 going back.
  int start = at == list.end() ? (GoForward ? n - 1 : 0) : static_cast<int>(at - list.begin());
  int i = start;
  // Goes round once at most and gives null if nothing fits or it is back at CurControl. With
  // CheckParent set CurControl must not be null, because its parent is read.
  for (int k = 0; k < n; ++k) {
    i = GoForward ? (i + 1) % n : (i - 1 + n) % n;
    TWinControl* c = list[static_cast<std::size_t>(i)];
    if (c == CurControl) break;
    if (c->CanFocus() && (!CheckTabStop || c->FTabStop) && (!CheckParent || c->FParent == CurControl->FParent))
      return c;
  }
  return nullptr;
}

void TWinControl::SelectNext(TWinControl* CurControl, bool GoForward, bool CheckTabStop) {
  // When tab stops are ignored, the search stays among CurControl's siblings; without a CurControl
  // there is no parent to compare, so that test is off.
  if (TWinControl* next = FindNextControl(CurControl, GoForward, CheckTabStop, !CheckTabStop && CurControl))
    next->SetFocus();
}

void TWinControl::DoEnter() {
  if (OnEnter) OnEnter(this);
}
void TWinControl::DoExit() {
  if (OnExit) OnExit(this);
}

// ---- keys

void TWinControl::KeyDown(WORD& Key, TShiftState Shift) {
  if (OnKeyDown) OnKeyDown(this, Key, Shift);
}
void TWinControl::KeyUp(WORD& Key, TShiftState Shift) {
  if (OnKeyUp) OnKeyUp(this, Key, Shift);
}
void TWinControl::KeyPress(char16_t& Key) {
  if (OnKeyPress) OnKeyPress(this, Key);
}

bool TWinControl::DoKeyDown(TMessage& m) {
  // A form with KeyPreview sees its controls' keys first.
  TCustomForm* f = GetParentForm(this);
  // A true result means the form consumed the key, and the control does not see it.
  if (f && f != this && f->KeyPreview() && f->DoKeyDown(m)) return true;
  if (FControlStyle.Contains(csNoStdEvents)) return false;
  WORD key = static_cast<WORD>(m.WParam);
  KeyDown(key, KeyDataToShiftState(m.LParam));
  // A handler consumes the key by setting it to 0. Any other change goes back into the message, so
  // the window acts on the replaced key.
  if (key == 0) return true;
  m.WParam = key;
  return false;
}

bool TWinControl::DoKeyUp(TMessage& m) {
  TCustomForm* f = GetParentForm(this);
  if (f && f != this && f->KeyPreview() && f->DoKeyUp(m)) return true;
  if (FControlStyle.Contains(csNoStdEvents)) return false;
  WORD key = static_cast<WORD>(m.WParam);
  KeyUp(key, KeyDataToShiftState(m.LParam));
  if (key == 0) return true;
  m.WParam = key;
  return false;
}

bool TWinControl::DoKeyPress(TMessage& m) {
  TCustomForm* f = GetParentForm(this);
  if (f && f != this && f->KeyPreview() && f->DoKeyPress(m)) return true;
  if (FControlStyle.Contains(csNoStdEvents)) return false;
  // Same contract for characters: a handler that turns 'a' into 'A' makes an edit receive 'A', and
  // one that sets 0 swallows it.
  char16_t ch = static_cast<char16_t>(m.WParam);
  KeyPress(ch);
  if (ch == 0) return true;
  m.WParam = ch;
  return false;
}

bool TWinControl::IsMenuKey(TMessage& m) {
  if (ComponentState().Contains(csDesigning)) return false;
  // The nearest menu wins: the control's own popup menu, then those of its parents, then the
  // form's shortcuts, and last the application's window.
  for (TControl* c = this; c; c = c->Parent())
    if (c->PopupMenu() && c->PopupMenu()->IsShortCut(m)) return true;
  TCustomForm* f = GetParentForm(this);
  if (f && f->IsShortCut(m)) return true;
  return Application && SendMessageW(Application->Handle(), CM_APPKEYDOWN, m.WParam, m.LParam) != 0;
}

// ---- messages

void TWinControl::MainWndProc(TMessage& Message) {
  // Counts nested messages on this thread. An outer handler may still be drawing on a borrowed
  // canvas while an inner message ends, so contexts are returned when the outermost one is done.
  static thread_local int depth = 0;
  ++depth;
  try {
    WindowProc(Message);
  } catch (...) {
    // Reported, not passed on: the window layer's dispatch is no place for an error to unwind.
    if (Application) Application->HandleException(this);
  }
  // Canvases borrowed outside painting go back after each message.
  if (--depth == 0) FreeDeviceContexts();
}

// Hands a mouse message to the graphic child under it and says whether there was one. A graphic
// child holding the capture comes before any search by position.
bool TWinControl::IsControlMouseMsg(TMessage& m) {
  POINT p{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)};
  TControl* c = nullptr;
  TControl* capture = GetCaptureControl();
  if (capture && capture->Parent() == this && !dynamic_cast<TWinControl*>(capture)) c = capture;
  else c = ControlAtPos(p, false);
  if (m.Msg == WM_MOUSEMOVE) TrackMouse(c ? c : this);
  if (!c) return false;
  // The point is rebased to the child. The casts to WORD keep the low 16 bits, from which the
  // receiver's macros recover a negative value.
  LPARAM local = MAKELPARAM(static_cast<WORD>(p.x - c->FLeft), static_cast<WORD>(p.y - c->FTop));
  m.Result = c->Perform(m.Msg, m.WParam, local);
  return true;
}

void TWinControl::TrackMouse(TControl* Target) {
  // A leave request is used up when it fires, so it is renewed with each move.
  if (FHandle) {
    TRACKMOUSEEVENT t;
    t.dwFlags = TME_LEAVE;
    t.hwndTrack = FHandle;
    TrackMouseEvent(&t);
  }
  if (MouseControl == Target) return;
  TControl* old = MouseControl;
  // Changed before the leave message goes out, so its handler already sees the new target.
  MouseControl = Target;
  if (old) old->Perform(CM_MOUSELEAVE, 0, 0);
  // Tested again because the leave handler may have moved the pointer's owner or freed the target,
  // which clears MouseControl.
  if (MouseControl == Target && Target) Target->Perform(CM_MOUSEENTER, 0, 0);
}

void TWinControl::ReflectToChild(TMessage& m, HWND Child) {
  if (TWinControl* c = FindControl(Child); c && c != this) {
    // The child gets its notification at an offset from the original number: WM_COMMAND arrives as
    // CN_BASE + WM_COMMAND. Windows without a control, and this one itself, go to the default
    // handling.
    m.Result = c->Perform(CN_BASE + m.Msg, m.WParam, m.LParam);
    return;
  }
  DefaultHandler(m);
}

void TWinControl::WndProc(TMessage& m) {
  switch (m.Msg) {
    case WM_SETFOCUS:
      // If the form refuses this control as its focused one, the message stops here.
      if (TCustomForm* f = GetParentForm(this); f && !f->SetFocusedControl(this)) return;
      break;
    case WM_KILLFOCUS:
      if (FControlState.Contains(csFocusing)) return;
      break;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
      // Graphic children come first; a message one of them took does not reach this control's own
      // events.
      if (IsControlMouseMsg(m)) return;
      break;
    case WM_MOUSELEAVE:
      // If the pointer has already entered another window, MouseControl has moved on and its leave
      // message has been sent, so nothing more is done here.
      if (MouseControl &&
          (MouseControl == this || (MouseControl->Parent() == this && !dynamic_cast<TWinControl*>(MouseControl)))) {
        TControl* old = MouseControl;
        MouseControl = nullptr;
        old->Perform(CM_MOUSELEAVE, 0, 0);
      }
      break;
    case WM_CANCELMODE:
      // The system tells the window; the graphic child that captures through it has to be told in
      // turn.
      if (CaptureControl && CaptureControl->Parent() == this && GetCapture() == FHandle)
        CaptureControl->Perform(WM_CANCELMODE, 0, 0);
      break;
    default: break;
  }
  TControl::WndProc(m);
}

// Keys and characters: offered first to the control as CN_ messages (menus, the form's
// dialog keys and accelerators), then to its own key events, then to its window.
void TWinControl::DispatchKeyMessage(TMessage& m) {
  switch (m.Msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      // AlreadyOffered is asked first since it also uses up the record. If the application's loop
      // has offered this key before, the CN_ step is not repeated.
      if (!AlreadyOffered(FHandle, m) &&
          Perform(m.Msg == WM_KEYDOWN ? CN_KEYDOWN : CN_SYSKEYDOWN, m.WParam, m.LParam) != 0)
        return;
      if (DoKeyDown(m)) return;
      DefaultHandler(m);
      return;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      if (DoKeyUp(m)) return;
      DefaultHandler(m);
      return;
    case WM_CHAR:
      if (!AlreadyOffered(FHandle, m) && Perform(CN_CHAR, m.WParam, m.LParam) != 0) return;
      if (DoKeyPress(m)) return;
      DefaultHandler(m);
      return;
    case WM_SYSCHAR:
      // Alt with a letter: the control with that accelerator on the form takes it.
      if (!AlreadyOffered(FHandle, m) && Perform(CN_SYSCHAR, m.WParam, m.LParam) != 0) return;
      DefaultHandler(m);
      return;
    case CN_CHAR: {
      TCustomForm* f = GetParentForm(this);
      // A plain character acts as an accelerator just when the control does not want characters,
      // so typing into an edit does not trigger a button.
      m.Result = f && (Perform(WM_GETDLGCODE, 0, 0) & DLGC_WANTCHARS) == 0 &&
          f->Perform(CM_DIALOGCHAR, m.WParam, m.LParam) != 0;
      return;
    }
    case CN_SYSCHAR: {
      TCustomForm* f = GetParentForm(this);
      // Alt with the space bar is left alone, because it opens the window's system menu.
      m.Result = m.WParam != VK_SPACE && f && f->Perform(CM_DIALOGCHAR, m.WParam, m.LParam) != 0;
      return;
    }
    case CN_KEYDOWN:
    case CN_SYSKEYDOWN: {
      // Shortcuts come before anything the focused control or the form would do with the key.
      if (IsMenuKey(m)) {
        m.Result = 1;
        return;
      }
      if (m.Msg == CN_SYSKEYDOWN) {
        m.Result = 0;
        return;
      }
      if (Perform(CM_CHILDKEY, m.WParam, reinterpret_cast<LPARAM>(this)) != 0) {
        m.Result = 1;
        return;
      }
      // Names the dialog code with which a control can claim the key. It stays 0 for keys that
      // have no meaning to a form, and those go straight on to the key events.
      LRESULT mask = 0;
      switch (m.WParam) {
        case VK_TAB: mask = DLGC_WANTTAB; break;
        case VK_LEFT:
        case VK_RIGHT:
        case VK_UP:
        case VK_DOWN: mask = DLGC_WANTARROWS; break;
        case VK_RETURN:
        case VK_ESCAPE:
        case VK_CANCEL: mask = DLGC_WANTALLKEYS; break;
        default: break;
      }
      TCustomForm* f = GetParentForm(this);
      // The form gets the key just if the control claims it neither through CM_WANTSPECIALKEY nor
      // through its dialog code. Tab thus moves the focus, except in a control that answers
      // DLGC_WANTTAB.
      m.Result = mask && f && Perform(CM_WANTSPECIALKEY, m.WParam, 0) == 0 &&
          (Perform(WM_GETDLGCODE, 0, 0) & mask) == 0 && f->Perform(CM_DIALOGKEY, m.WParam, m.LParam) != 0;
      return;
    }
    default: return;
  }
}

// Notifications a child window sends its parent go back to the child control they
// concern, found by the window the message names.
void TWinControl::DispatchChildMessage(TMessage& m) {
  switch (m.Msg) {
    // For a menu command LParam is null; no child is found and the default handling gets the
    // message.
    case WM_COMMAND: ReflectToChild(m, reinterpret_cast<HWND>(m.LParam)); return;
    case WM_NOTIFY: {
      auto* hdr = reinterpret_cast<const NotifyHeader*>(m.LParam);
      ReflectToChild(m, hdr ? hdr->hwndFrom : nullptr);
      return;
    }
    case WM_DRAWITEM:
    case WM_DELETEITEM: {
      // The record names the item's window: a control the framework made has no identifier.
      HWND item = m.Msg == WM_DRAWITEM ? reinterpret_cast<const DRAWITEMSTRUCT*>(m.LParam)->hwndItem
                                       : reinterpret_cast<const DELETEITEMSTRUCT*>(m.LParam)->hwndItem;
      ReflectToChild(m, item ? item : m.WParam ? GetDlgItem(FHandle, static_cast<int>(m.WParam)) : nullptr);
      return;
    }
    case WM_MEASUREITEM:
    case WM_COMPAREITEM: {
      HWND item = m.WParam ? GetDlgItem(FHandle, static_cast<int>(m.WParam)) : nullptr;
      // The measure record has an identifier but no window, so without a usable identifier the
      // sender is looked up separately.
      if (!item && m.Msg == WM_MEASUREITEM) item = MeasureItemSender();
      ReflectToChild(m, item);
      return;
    }
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC: ReflectToChild(m, reinterpret_cast<HWND>(m.LParam)); return;
    default: return;
  }
}

void TWinControl::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_PAINT: PaintHandler(m); return;
    case WM_ERASEBKGND: {
      RECT r = ClientRect();
      HBRUSH b = CreateSolidBrush(ColorToRGB(FColor));
      ::FillRect(reinterpret_cast<HDC>(m.WParam), &r, b);
      DeleteObject(b);
      // Tells the system that the background is done.
      m.Result = 1;
      return;
    }
    case WM_SIZE:
      // The stored bounds are refreshed first, since the layout and the Resize handler read them.
      UpdateBounds();
      DefaultHandler(m);
      // A minimised window keeps its controls where they were: laid out in the caption's
      // size, bars would wrap onto rows that stay after the restore.
      if (m.WParam != SIZE_MINIMIZED) Realign();
      if (!ComponentState().Contains(csLoading)) Resize();
      return;
    case WM_WINDOWPOSCHANGED:
      UpdateBounds();
      // DefWindowProcW answers this message by sending the move and size messages, and the layout
      // depends on the latter.
      DefaultHandler(m);
      return;
    case WM_NCDESTROY:
      DefaultHandler(m);
      // Cleared after the default handling, which still needs the handle. It also covers windows
      // destroyed along with their parent by the system.
      FHandle = nullptr;
      FShowing = false;
      return;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP:
    case WM_CHAR:
    case WM_SYSCHAR:
    case CN_CHAR:
    case CN_SYSCHAR:
    case CN_KEYDOWN:
    case CN_SYSKEYDOWN: DispatchKeyMessage(m); return;
    case WM_CONTEXTMENU:
      if (m.Result == 0 && FHandle) {
        // A graphic control under the point answers first.
        POINT pt{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)};
        if (pt.x != -1 || pt.y != -1) {
          if (TControl* c = ControlAtPos(ScreenToClient(pt), false)) {
            m.Result = c->Perform(WM_CONTEXTMENU, m.WParam, m.LParam);
            if (m.Result) return;
          }
        }
      }
      TControl::Dispatch(m);
      return;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
      // A window of a system class (an edit, a list box) does its own work with the
      // mouse first; the control's events follow.
      if (FHandle && FDefWndProc && FDefWndProc != DefWindowProcW) {
        // The class's own mouse work can run code that frees the control; its events are then left
        // out.
        std::weak_ptr<TControl*> alive = WeakRef();
        DefaultHandler(m);
        if (alive.expired()) return;
      }
      TControl::Dispatch(m);
      return;
    case WM_GETMINMAXINFO: {
      // The defaults are filled in first and then overridden. A constraint of 0 is no limit and
      // leaves the system's value.
      DefaultHandler(m);
      auto* mmi = reinterpret_cast<MINMAXINFO*>(m.LParam);
      if (!mmi) return;
      if (FConstraints->MinWidth() > 0) mmi->ptMinTrackSize.x = FConstraints->MinWidth();
      if (FConstraints->MinHeight() > 0) mmi->ptMinTrackSize.y = FConstraints->MinHeight();
      if (FConstraints->MaxWidth() > 0) mmi->ptMaxTrackSize.x = FConstraints->MaxWidth();
      if (FConstraints->MaxHeight() > 0) mmi->ptMaxTrackSize.y = FConstraints->MaxHeight();
      return;
    }
    case WM_GETDLGCODE:
      // The window's class says what keys it wants (an edit: characters, selection).
      DefaultHandler(m);
      return;
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_DRAWITEM:
    case WM_DELETEITEM:
    case WM_MEASUREITEM:
    case WM_COMPAREITEM:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC: DispatchChildMessage(m); return;
    case WM_SETCURSOR:
      if (LOWORD(m.LParam) == HTCLIENT && reinterpret_cast<HWND>(m.WParam) == FHandle) {
        POINT p;
        GetCursorPos(&p);
        TControl* c = ControlAtPos(ScreenToClient(p), false);
        // The child under the pointer comes before this control, and a cursor set on Screen before
        // both. If the outcome is crDefault, the window's class decides.
        TCursor cur = c ? c->Cursor() : FCursor;
        if (Screen && Screen->Cursor() != crDefault) cur = Screen->Cursor();
        if (cur != crDefault && Screen) {
          ::SetCursor(Screen->Cursors(cur));
          m.Result = 1;
          return;
        }
      }
      DefaultHandler(m);
      return;
    case CM_ENABLEDCHANGED:
      if (FHandle) EnableWindow(FHandle, FEnabled);
      Invalidate();
      return;
    case CM_VISIBLECHANGED: UpdateControlState(); return;
    case CM_SHOWINGCHANGED:
      // Changes visibility alone: place, size, order and activation stay as they are.
      if (FHandle)
        SetWindowPos(
            FHandle, nullptr, 0, 0, 0, 0,
            SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | (FShowing ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
      return;
    case CM_RECREATEWND: {
      bool wasFocused = Focused();
      FRecreating = true;
      {
        auto recreated = core::OnScopeExit([this] { FRecreating = false; });
        // Takes the windows of all children down too; UpdateControlState then rebuilds the tree if
        // the control is showing. The texts survive because DestroyWnd saves them.
        DestroyHandle();
        UpdateControlState();
      }
      // The focus was lost with the old window, so the new one gets it back.
      if (wasFocused && FHandle) ::SetFocus(FHandle);
      return;
    }
    case CM_ENTER: DoEnter(); return;
    case CM_EXIT: DoExit(); return;
    case CM_DIALOGKEY:
    // Passed to the children until one answers with a non-zero result.
    case CM_DIALOGCHAR: Broadcast(m); return;
    case WM_SYSCOMMAND:
      // The system uses the low four bits of the command, so they are masked off. Space and '-'
      // belong to the system menus, and no menu is opened while the mouse is captured.
      if ((m.WParam & 0xFFF0) == SC_KEYMENU && m.LParam != ' ' && m.LParam != '-' && !GetCapture() && OfferMenuKey(m)) {
        m.Result = 1;
        return;
      }
      DefaultHandler(m);
      return;
    case WM_SETTEXT:
      // Without a window the text is kept in FText, from which a later window takes its caption.
      if (!FHandle) {
        TControl::DefaultHandler(m);
        return;
      }
      DefaultHandler(m);
      return;
    default: TControl::Dispatch(m);
  }
}

void TWinControl::DefaultHandler(TMessage& m) {
  if (!FHandle) {
    TControl::DefaultHandler(m);
    return;
  }
  // The framework's own notifications mean nothing to a window procedure.
  if (m.Msg >= CM_BASE && m.Msg < CN_BASE + 0x400) {
    m.Result = 0;
    return;
  }
  m.Result = CallWindowProcW(FDefWndProc, FHandle, m.Msg, m.WParam, m.LParam);
}

// ---------------------------------------------------------------------------------
// TCustomControl and TGraphicControl

TCustomControl::TCustomControl(TComponent* AOwner) : TWinControl(AOwner) {
  FCanvas = std::make_unique<TControlCanvas>();
  FCanvas->SetControl(this);
}

TCustomControl::~TCustomControl() { FCanvas->FreeHandle(); }

void TCustomControl::PaintWindow(HDC DC) {
  // A borrowed context is returned first, so that the canvas draws on the one passed in.
  FCanvas->FreeHandle();
  FCanvas->SetHandle(DC);
  // The context belongs to the paint cycle; the canvas lets go of it even if Paint raises.
  auto release = core::OnScopeExit([this] { FCanvas->SetHandle(nullptr); });
  FCanvas->Font()->Assign(FFont.get());
  Paint();
}

TGraphicControl::TGraphicControl(TComponent* AOwner) : TControl(AOwner) {
  FCanvas = std::make_unique<TControlCanvas>();
  FCanvas->SetControl(this);
}

TGraphicControl::~TGraphicControl() { FCanvas->FreeHandle(); }

void TGraphicControl::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_PAINT:
      // The parent passes a context already shifted and clipped to this control. A paint message
      // without one does nothing.
      if (m.WParam && !ComponentState().Contains(csDestroying)) {
        FCanvas->FreeHandle();
        FCanvas->SetHandle(reinterpret_cast<HDC>(m.WParam));
        auto release = core::OnScopeExit([this] { FCanvas->SetHandle(nullptr); });
        FCanvas->Font()->Assign(FFont.get());
        Paint();
      }
      return;
    case CM_VISIBLECHANGED: {
      // Shown or hidden, the parent paints the area again.
      if (FParent && FParent->HandleAllocated()) {
        RECT r = BoundsRect();
        // Invalidate does nothing for a hidden control, so the parent's window is addressed
        // directly.
        InvalidateRect(FParent->Handle(), &r, TRUE);
      }
      return;
    }
    case CM_TEXTCHANGED: Invalidate(); return;
    default: TControl::Dispatch(m);
  }
}

// ---------------------------------------------------------------------------------
// Docking without dragging

TWinControl* TControl::HostDockSite() const {
  // Held weakly: a site that has been destroyed reads as null.
  if (auto site = FHostDockSite.lock()) return static_cast<TWinControl*>(*site);
  return nullptr;
}

void TControl::Dock(TWinControl* NewDockSite, const RECT& ARect) {
  // The site is recorded before the control moves in, so that handlers run by the move can already
  // find it.
  FHostDockSite = NewDockSite ? NewDockSite->WeakRef() : std::weak_ptr<TControl*>();
  if (NewDockSite) NewDockSite->DoAddDockClient(this, ARect);
}

// Moves the control from its present site to another, or out of docking when NewDockSite is null.
// It gives false just when the old site refuses to let go; being there already counts as success.
bool TControl::ManualDock(TWinControl* NewDockSite, TControl* DropControl, TAlign ControlSide) {
  if (TWinControl* old = HostDockSite()) {
    if (old == NewDockSite) return true;
    if (!old->DoUnDock(NewDockSite, this)) return false;
    old->Perform(CM_UNDOCKCLIENT, reinterpret_cast<WPARAM>(NewDockSite), reinterpret_cast<LPARAM>(this));
    FHostDockSite.reset();
    // The control leaves its host first: the site may free what held it.
    SetParent(nullptr);
    if (!old->ComponentState().Contains(csDestroying)) old->DoRemoveDockClient(this);
  }
  if (!NewDockSite) return true;
  // Proposes the present size at the origin. The site can change the rectangle while handling
  // CM_DOCKCLIENT, and the steps below use the changed one.
  TDockClientRecord record{this, RECT{0, 0, FWidth, FHeight}};
  // A result of 0 means the site did not do the docking itself, so the standard way is taken.
  if (NewDockSite->Perform(CM_DOCKCLIENT, 0, reinterpret_cast<LPARAM>(&record)) == 0)
    Dock(NewDockSite, record.DockRect);
  TDragDockObject drop;
  drop.Control = this;
  drop.DockRect = record.DockRect;
  drop.DropAlign = ControlSide;
  drop.DropOnControl = DropControl;
  // The drop is reported once the control is in its new place.
  NewDockSite->DockDrop(drop, record.DockRect.left, record.DockRect.top);
  return true;
}

void TWinControl::GetSiteInfo(TControl* Client, RECT& InfluenceRect, POINT MousePos, bool& CanDock) {
  GetWindowRect(Handle(), &InfluenceRect);
  // Extends the catching area by 10 on each side: a site from 100 to 300 catches from 90 to 310.
  // The event may then change it.
  InflateRect(&InfluenceRect, 10, 10);
  if (OnGetSiteInfo) OnGetSiteInfo(this, Client, InfluenceRect, MousePos, CanDock);
}

void TWinControl::DockOver(TDragDockObject& Source, int X, int Y, TDragState State, bool& Accept) {
  if (OnDockOver) OnDockOver(this, &Source, X, Y, State, Accept);
}

void TWinControl::DockDrop(TDragDockObject& Source, int X, int Y) {
  if (OnDockDrop) OnDockDrop(this, &Source, X, Y);
}

bool TWinControl::DoUnDock(TWinControl* NewTarget, TControl* Client) {
  // Without a handler, leaving is allowed.
  bool allow = true;
  if (OnUnDock) OnUnDock(this, Client, NewTarget, allow);
  return allow;
}

void TWinControl::DoAddDockClient(TControl* Client, const RECT& ARect) {
  // The parent comes first, because the bounds that follow are relative to it.
  Client->SetParent(this);
  Client->SetBounds(ARect.left, ARect.top, ARect.right - ARect.left, ARect.bottom - ARect.top);
}

void TWinControl::DoRemoveDockClient(TControl* Client) { (void)Client; }
