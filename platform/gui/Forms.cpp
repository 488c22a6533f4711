// Forms and the application: top-level windows, modal showing and closing, the message loop and
// idle work, hints, and the screen's list of forms.
#include "platform/gui/Forms.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/core/ScopeGuard.h"
#include "platform/core/Threads.h"
#include "platform/gui/ActnList.h"
#include "platform/gui/Menus.h"
#include "platform/gui/internal/WindowInternal.h"

// Initialised in this order, so the application's constructor runs while Screen is still null.
// Code that can run this early or very late tests both pointers first.
TApplication* Application = new TApplication(nullptr);
TScreen* Screen = new TScreen(nullptr);

namespace {

std::u16string FormWide(const std::string& s) { return typinfo::Utf8ToWide(s); }

// Procedures of utility windows that were let go while one of them was running; freed
// once no utility window procedure is running any more.
thread_local int utilDepth = 0;
std::vector<WNDPROC>& PendingThunks() {
  // Never destroyed: windows and controls leave it as they go, some in static destructors.
  static auto* list = new std::vector<WNDPROC>;
  return *list;
}

void FlushPendingThunks() {
  // Inside a utility window procedure on this thread the thunk being run may be on the list, so
  // nothing is freed until the outermost call has returned.
  if (utilDepth != 0) return;
  // The list is emptied before any thunk is destroyed, so an entry added meanwhile lands in a
  // fresh list and does not disturb the loop.
  auto list = std::move(PendingThunks());
  PendingThunks().clear();
  for (WNDPROC p : list) DestroyWindowProcThunk(p);
}

constexpr UINT_PTR kHintTimer = 1;

// Numbered from 1 because 0 in FHintTimerKind means that no hint timer is running.
enum { htmShowHint = 1, htmHideHint = 2 };

int ShowCommand(TWindowState s) {
  return s == wsMaximized ? SW_SHOWMAXIMIZED : s == wsMinimized ? SW_SHOWMINIMIZED : SW_SHOWNORMAL;
}

// Follows the process's own executable link and drops the last extension, so tool.bin gives
// "tool". If the link cannot be read the title is empty.
std::string ExeTitle() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.stem().string();
}

}  // namespace

// Makes an invisible, zero-sized window whose messages go to Method. Returns null on failure;
// without a Method the window just keeps the default procedure. Pair it with DeallocateHWnd, which
// also gets rid of the thunk.
HWND AllocateHWnd(TWndMethod Method) {
  FlushPendingThunks();
  // Runs once per process. A failed registration is remembered too, so later calls keep returning
  // null.
  static const bool registered = [] {
    WNDCLASSW wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"TagvaneUtilWindow";
    return RegisterClassW(&wc) != 0;
  }();
  if (!registered) return nullptr;
  HWND h = CreateWindowExW(WS_EX_TOOLWINDOW, u"TagvaneUtilWindow", u"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                           nullptr);
  if (!h || !Method) return h;
  WNDPROC thunk = CreateWindowProcThunk(
      [Method = std::move(Method)](HWND, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        TMessage m{msg, wParam, lParam, 0};
        // The depth tells FlushPendingThunks that this very code is running. The scope guard
        // lowers it again even when Method throws.
        ++utilDepth;
        auto leave = core::OnScopeExit([] { --utilDepth; });
        Method(m);
        return m.Result;
      },
      true);
  if (!thunk) {
    // Without a thunk Method would never be called, so the window is given up rather than handed
    // out deaf.
    DestroyWindow(h);
    return nullptr;
  }
  // Installed only after creation, so the messages sent during CreateWindowExW go to
  // DefWindowProcW and Method does not see them.
  SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(thunk));
  return h;
}

void DeallocateHWnd(HWND Wnd) {
  if (!Wnd || !IsWindow(Wnd)) return;
  // Read before the window goes, since its handle cannot be queried afterwards.
  auto proc = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(Wnd, GWLP_WNDPROC));
  // Destruction still sends messages through the thunk, so the thunk must outlive this call.
  DestroyWindow(Wnd);
  // Queued rather than destroyed outright: Method may be releasing its own window. Outside a
  // utility procedure the flush below frees it at once, otherwise a later allocation or release
  // does. DefWindowProcW marks a window that never had a thunk.
  if (proc && proc != DefWindowProcW) PendingThunks().push_back(proc);
  FlushPendingThunks();
}

// ---------------------------------------------------------------------------------
// TCustomForm

TCustomForm::TCustomForm(TComponent* AOwner) : TWinControl(AOwner) {
  FControlStyle = {csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
  // A form starts hidden; Show, ShowModal or Application->Run makes it visible.
  FVisible = false;
  FColor = clBtnFace;
  FParentColor = false;
  FParentFont = false;
  FWidth = 320;
  FHeight = 240;
  FCanvas = std::make_unique<TControlCanvas>();
  FCanvas->SetControl(this);
  if (Screen) Screen->AddForm(this);
}

TCustomForm::~TCustomForm() {
  Destroying();
  // The window goes while the object is still a form, so its messages find one.
  if (HandleAllocated()) DestroyHandle();
  FCanvas->FreeHandle();
  if (Screen) Screen->RemoveForm(this);
  // Leaves the application no pointer to a dead main form.
  if (Application && Application->MainForm() == this) Application->SetMainForm(nullptr);
}

// Translates the form's properties into window styles. ClientRect also calls this without creating
// a window, so it should do no more than fill in Params.
void TCustomForm::CreateParams(TCreateParams& Params) {
  TWinControl::CreateParams(Params);
  if (!FParent && !FParentWindow) {
    // A top-level form is owned by the application's hidden window, and the styles that belong to
    // child windows are taken off.
    Params.WndParent = Application ? Application->Handle() : nullptr;
    Params.Style &= ~(WS_CHILD | WS_GROUP | WS_TABSTOP);
  }
  Params.WindowClass.style = CS_DBLCLKS;
  if (FPosition == poDefault || FPosition == poDefaultPosOnly) Params.X = Params.Y = CW_USEDEFAULT;
  // A local copy that the border style narrows below; the property keeps what was set.
  TBorderIcons icons = FBorderIcons;
  switch (FBorderStyle) {
    case bsNone:
      if (!FParent && !FParentWindow) Params.Style |= WS_POPUP;
      icons = {};
      break;
    case bsSingle:
    case bsToolWindow: Params.Style |= WS_CAPTION | WS_BORDER; break;
    case bsSizeable:
    case bsSizeToolWin: Params.Style |= WS_CAPTION | WS_THICKFRAME; break;
    case bsDialog:
      Params.Style |= WS_POPUP | WS_CAPTION;
      // Assigned rather than added, so this replaces extended styles set up to here; later ones
      // are added on top.
      Params.ExStyle = WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
      // The product of two sets is their intersection, so a dialog keeps at most the system menu
      // and help icons, whatever was asked for.
      icons = icons * TBorderIcons{biSystemMenu, biHelp};
      Params.WindowClass.style |= CS_SAVEBITS | CS_BYTEALIGNWINDOW;
      break;
  }
  if (FBorderStyle == bsToolWindow || FBorderStyle == bsSizeToolWin) {
    Params.ExStyle |= WS_EX_TOOLWINDOW;
    // Tool windows keep only the system menu, which also rules out minimise, maximise and help.
    icons = icons * TBorderIcons{biSystemMenu};
  }
  if (FFormStyle == fsStayOnTop) Params.ExStyle |= WS_EX_TOPMOST;
  if (icons.Contains(biSystemMenu)) Params.Style |= WS_SYSMENU;
  if (icons.Contains(biMinimize)) Params.Style |= WS_MINIMIZEBOX;
  if (icons.Contains(biMaximize) && FBorderStyle != bsSingle && FBorderStyle != bsToolWindow)
    Params.Style |= WS_MAXIMIZEBOX;
  if (icons.Contains(biHelp)) Params.ExStyle |= WS_EX_CONTEXTHELP;
}

void TCustomForm::CreateWnd() {
  TWinControl::CreateWnd();
  if (FFormStyle == fsStayOnTop)
    SetWindowPos(FHandle, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// Once there is a window it is asked. Before that, the size is estimated from the styles it would
// get, so layout can run without creating it.
RECT TCustomForm::ClientRect() {
  if (HandleAllocated()) return TWinControl::ClientRect();
  TCreateParams p;
  CreateParams(p);
  RECT frame{0, 0, 0, 0};
  // Starting from an empty rectangle, the result is the frame alone. A frame 16 wide and 39 high
  // leaves 304 by 201 of a 320 by 240 form; the max keeps tiny forms from going negative.
  AdjustWindowRectEx(&frame, p.Style, FALSE, p.ExStyle);
  return RECT{0, 0, std::max(0, FWidth - (frame.right - frame.left)),
              std::max(0, FHeight - (frame.bottom - frame.top))};
}

void TCustomForm::SetBorderStyle(TFormBorderStyle Value) {
  if (FBorderStyle == Value) return;
  FBorderStyle = Value;
  // The border is fixed in the styles CreateParams produces, so the window has to be made anew.
  RecreateWnd();
}

void TCustomForm::SetBorderIcons(TBorderIcons Value) {
  if (FBorderIcons == Value) return;
  FBorderIcons = Value;
  RecreateWnd();
}

void TCustomForm::SetFormStyle(TFormStyle Value) {
  if (FFormStyle == Value) return;
  FFormStyle = Value;
  // Only the topmost state is changed on the live window, without recreating, moving or activating
  // it. With no handle yet, CreateParams and CreateWnd apply the style later.
  if (HandleAllocated())
    SetWindowPos(FHandle, Value == fsStayOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TCustomForm::SetWindowState(TWindowState Value) {
  if (FWindowState == Value) return;
  FWindowState = Value;
  // For a hidden form the value is only stored; ShowingChanged uses it when the form is shown.
  if (FHandle && FShowing) ShowWindow(FHandle, ShowCommand(Value));
}

void TCustomForm::Show() {
  SetVisible(true);
  BringToFront();
}

void TCustomForm::Hide() { SetVisible(false); }

// Without a handler the form may close.
bool TCustomForm::CloseQuery() {
  bool can = true;
  if (OnCloseQuery) OnCloseQuery(this, can);
  return can;
}

void TCustomForm::DoClose(TCloseAction& Action) {
  if (OnClose) OnClose(this, Action);
}

void TCustomForm::Close() {
  // A modal form is not closed here. Setting the result makes the ShowModal loop call CloseModal,
  // which asks CloseQuery and may still refuse.
  if (FFormState.Contains(fsModal)) {
    FModalResult = mrCancel;
    return;
  }
  if (!CloseQuery()) return;
  TCloseAction action = caHide;
  DoClose(action);
  // caNone from the OnClose handler keeps the form as it is.
  if (action == caNone) return;
  // Closing the main form ends the program, whichever action other than caNone was chosen.
  if (Application && Application->MainForm() == this) Application->Terminate();
  else if (action == caHide) Hide();
  else if (action == caMinimize) SetWindowState(wsMinimized);
  else Release();
}

// Posted rather than done at once, so the handlers now running on this form can return before
// Dispatch deletes it.
void TCustomForm::Release() { PostMessageW(Handle(), CM_RELEASE, 0, 0); }

// Called by ShowModal once a result is set. If the query or the close handler refuses, the result
// goes back to mrNone, which keeps the modal loop running.
void TCustomForm::CloseModal() {
  TCloseAction action = caNone;
  if (CloseQuery()) {
    action = caHide;
    DoClose(action);
  }
  if (action == caNone) FModalResult = mrNone;
  else if (action == caFree) Release();
}

namespace {
struct ThreadWindows {
  HWND except;
  std::vector<HWND> list;
};
// Skips windows that are already disabled, so that restoring does not enable something an outer
// modal form had switched off.
BOOL CollectEnabled(HWND h, LPARAM p) {
  auto* tw = reinterpret_cast<ThreadWindows*>(p);
  if (h != tw->except && IsWindowVisible(h) && IsWindowEnabled(h)) tw->list.push_back(h);
  // TRUE asks the enumeration to go on with the next window.
  return TRUE;
}
}  // namespace

// Runs a nested message loop until a result stands. The other windows of this thread are disabled
// meanwhile, and scope guards undo everything even if a handler throws.
int TCustomForm::ShowModal() {
  if (Visible() || !Enabled() || FFormState.Contains(fsModal) || FFormStyle == fsMDIChild)
    throw EInvalidOperation("Cannot make a visible window modal");
  // Whoever holds the mouse is told to stop, since its window is about to be disabled and might
  // not see the button come up.
  if (HWND cap = GetCapture()) SendMessageW(cap, WM_CANCELMODE, 0, 0);
  ReleaseCapture();
  FFormState.Include(fsModal);
  // Remembered before anything is disabled, so activation can return to the same window.
  HWND activeWindow = GetActiveWindow();
  ThreadWindows others{Handle(), {}};
  EnumThreadWindows(GetCurrentThreadId(), CollectEnabled, reinterpret_cast<LPARAM>(&others));
  for (HWND h : others.list) EnableWindow(h, FALSE);
  auto restore = [&] {
    // Windows may have been destroyed while the loop ran, so each handle is tested before use.
    for (HWND h : others.list)
      if (IsWindow(h)) EnableWindow(h, TRUE);
    if (activeWindow && IsWindow(activeWindow)) SetActiveWindow(activeWindow);
    FFormState.Exclude(fsModal);
  };
  // Declared in this order so the form hides before the other windows come back.
  auto restoreOthers = core::OnScopeExit(restore);
  Show();
  auto hide = core::OnScopeExit([this] { Hide(); });
  // Reset after showing, so a result left from an earlier run cannot end the loop at once.
  FModalResult = mrNone;
  do {
    Application->HandleMessage();
    // When the application is quitting the loop ends without CloseQuery or OnClose having a say.
    if (Application->Terminated()) FModalResult = mrCancel;
    else if (FModalResult != mrNone) CloseModal();
  } while (FModalResult == mrNone);
  return FModalResult;  // read before the guards hide the form
}

void TCustomForm::DoShow() {
  if (OnShow) OnShow(this);
}
void TCustomForm::DoHide() {
  if (OnHide) OnHide(this);
}
void TCustomForm::Activate() {
  if (OnActivate) OnActivate(this);
}
void TCustomForm::Deactivate() {
  if (OnDeactivate) OnDeactivate(this);
}
void TCustomForm::Paint() {
  if (OnPaint) OnPaint(this);
}

void TCustomForm::PaintWindow(HDC DC) {
  // The canvas gives up any handle of its own, then borrows DC for the length of Paint only. The
  // guard takes it back even if OnPaint throws, so no drawing can follow on a stale context.
  FCanvas->FreeHandle();
  FCanvas->SetHandle(DC);
  auto release = core::OnScopeExit([this] { FCanvas->SetHandle(nullptr); });
  Paint();
}

// Reached through CM_SHOWINGCHANGED. On showing, the OnShow handler runs first, then the form is
// placed, and only then does its window appear, so changes made in the handler are in effect from
// the first view.
void TCustomForm::ShowingChanged() {
  if (FShowing) {
    FFormState.Include(fsShowing);
    {
      auto shown = core::OnScopeExit([this] { FFormState.Exclude(fsShowing); });
      // When the window is merely being rebuilt the user sees no new showing, so neither OnShow
      // here nor OnHide below is fired.
      if (!FRecreating) DoShow();
    }
    TCustomForm* mainForm = Application ? Application->MainForm() : nullptr;
    // Both centring modes use the main form. The main form itself, or a form shown before the main
    // window exists, is not centred this way.
    bool ownerCentred = (FPosition == poMainFormCenter || FPosition == poOwnerFormCenter) && mainForm &&
        mainForm != this && mainForm->HandleAllocated();
    if (!FParent && !FParentWindow) {
      // A top-level form opens on its owner's monitor (the main form's; its own for the main
      // form), wholly inside that monitor's work area.
      RECT ownerRect =
          mainForm && mainForm != this && mainForm->HandleAllocated() ? mainForm->BoundsRect() : BoundsRect();
      RECT work = Screen->MonitorWorkAreaRect(ownerRect);
      RECT area = ownerCentred ? ownerRect : work;
      RECT placed = BoundsRect();
      if (FPosition == poScreenCenter || FPosition == poDesktopCenter || ownerCentred) {
        // In a work area 1920 wide and 1040 high a 320 by 240 form gets x = 800 and y = 400,
        // relative to the area's corner.
        int x = area.left + ((area.right - area.left) - FWidth) / 2;
        int y = area.top + ((area.bottom - area.top) - FHeight) / 2;
        placed = RECT{x, y, x + FWidth, y + FHeight};
      } else {
        // A form that keeps its own position is fitted to the monitor it lies on, not to the main
        // form's.
        work = Screen->MonitorWorkAreaRect(placed);
      }
      // A maximised window takes its bounds from ShowWindow, so fitting would only spoil the
      // normal size.
      if (FWindowState != wsMaximized) {
        RECT fitted = wnd::FitRectInto(placed, work), now = BoundsRect();
        if (!EqualRect(&fitted, &now))
          SetBounds(fitted.left, fitted.top, fitted.right - fitted.left, fitted.bottom - fitted.top);
      }
    }
    ShowWindow(FHandle, ShowCommand(FWindowState));
    FFormState.Include(fsVisible);
  } else {
    // OnHide runs while the window is still on the screen.
    if (!FRecreating) DoHide();
    FFormState.Exclude(fsVisible);
    if (FHandle) ShowWindow(FHandle, SW_HIDE);
  }
}

void TCustomForm::SetActive(bool Value) {
  FActive = Value;
  if (!Value) return;
  // On first activation the form picks a control to take the keyboard; while designing it keeps
  // none.
  if (!FActiveControl && !ComponentState().Contains(csDesigning))
    FActiveControl = FindNextControl(nullptr, true, true, false);
  SetWindowFocus();
}

void TCustomForm::SetWindowFocus() {
  HWND h = FActiveControl ? FActiveControl->Handle() : Handle();
  if (h) ::SetFocus(h);
}

// Records which control should have the keyboard. The focus itself moves only if the form is
// active; otherwise SetActive applies the choice later.
void TCustomForm::SetActiveControl(TWinControl* Control) {
  if (FActiveControl == Control) return;
  // Null is allowed and clears the choice. Any other control must be a descendant of this form
  // and, except while loading, able to take the focus.
  if (Control &&
      (Control == this || GetParentForm(Control) != this ||
       (!ComponentState().Contains(csLoading) && !Control->CanFocus())))
    throw EInvalidOperation("Cannot focus a disabled or invisible window");
  FActiveControl = Control;
  if (!ComponentState().Contains(csLoading) && FActive) SetWindowFocus();
}

void TCustomForm::FocusControl(TWinControl* Control) {
  // Read first, because on an active form SetActiveControl has already moved the focus and nothing
  // more is needed.
  bool wasActive = FActive;
  SetActiveControl(Control);
  if (!wasActive) SetFocus();
}

void TCustomForm::SetFocus() {
  if (FActive) return;
  if (!FVisible || !FEnabled) throw EInvalidOperation("Cannot focus a disabled or invisible window");
  ::SetActiveWindow(Handle());
  // Activation normally arrives as WM_ACTIVATE during the call above and sets the focus through
  // SetActive. If it did not, the focus is set directly.
  if (!FActive) SetWindowFocus();
}

bool TCustomForm::CanFocus() { return TWinControl::CanFocus(); }

void TCustomForm::DefocusControl(TWinControl* Control, bool Removing) {
  // ContainsControl covers nested children too. On removal the parent takes over as the point from
  // which SetFocusedControl later sends its leave messages.
  if (Removing && FFocusedControl && Control->ContainsControl(FFocusedControl)) FFocusedControl = Control->Parent();
  if (FActiveControl && Control->ContainsControl(FActiveControl)) FActiveControl = nullptr;
  if (Screen && Screen->FActiveControl && Control->ContainsControl(Screen->FActiveControl))
    Screen->FActiveControl = nullptr;
}

// Brings the form's and the screen's focus records up to date, then sends deactivate, activate,
// exit and enter messages. Returns false if the form is being destroyed, if the same control is
// already being focused, or if that control dies on the way.
bool TCustomForm::SetFocusedControl(TWinControl* Control) {
  if (ComponentState().Contains(csDestroying)) return false;
  // A form that has the focus itself has no active control.
  if (Control != this) FActiveControl = Control;
  else FActiveControl = nullptr;
  Screen->FActiveControl = Control;
  auto& forms = Screen->FForms;
  // The form moves to the front, so Screen keeps its forms with the most recently focused first.
  forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
  forms.insert(forms.begin(), this);
  // Compared before the next line overwrites it; the change event at the end depends on it.
  bool formChanged = Screen->FActiveForm != this;
  Screen->FActiveForm = this;
  // Handlers below can move the focus back to the same control. The records above are then
  // refreshed, but the messages are not sent a second time.
  if (Control->ControlState().Contains(csFocusing)) return false;
  Control->SetControlState(Control->ControlState() + TControlState{csFocusing});
  auto done = [&] { Control->SetControlState(Control->ControlState() - TControlState{csFocusing}); };
  std::weak_ptr<TControl*> alive = Control->WeakRef();
  {
    // A control freed by its own CM_ENTER/CM_EXIT has no state left to clear.
    auto focused = core::OnScopeExit([&] {
      if (!alive.expired()) done();
    });
    if (Screen->FFocusedForm != this) {
      if (TCustomForm* old = Screen->FFocusedForm) {
        // Cleared before the message, so a handler that changes the focus does not deactivate the
        // old form twice.
        Screen->FFocusedForm = nullptr;
        old->Perform(CM_DEACTIVATE, 0, 0);
      }
      Screen->FFocusedForm = this;
      Perform(CM_ACTIVATE, 0, 0);
    }
    if (!FFocusedControl) FFocusedControl = this;
    if (FFocusedControl != Control) {
      // Leave every control up to the one that holds the new one, then enter down to it.
      while (FFocusedControl && !FFocusedControl->ContainsControl(Control)) {
        TWinControl* leaving = FFocusedControl;
        // Moved on before CM_EXIT is sent, so a handler that shifts the focus again starts from a
        // correct position.
        FFocusedControl = FFocusedControl->Parent();
        leaving->Perform(CM_EXIT, 0, 0);
        if (alive.expired()) return false;
      }
      while (FFocusedControl != Control) {
        // Climbs from the target to the child directly under the current position, which gives the
        // next level to enter.
        TWinControl* step = Control;
        while (step->Parent() != FFocusedControl) step = step->Parent();
        FFocusedControl = step;
        step->Perform(CM_ENTER, 0, 0);
        if (alive.expired()) return false;
      }
    }
  }
  // The screen's events come last, when the records and messages are complete; the form event is
  // fired only if the active form really changed.
  if (formChanged && Screen->OnActiveFormChange) Screen->OnActiveFormChange(Screen);
  if (Screen->OnActiveControlChange) Screen->OnActiveControlChange(Screen);
  return true;
}

// Offers a key to the form's handler, then to the action lists and pop-up menus the form owns, in
// component order. The first to take it ends the search.
bool TCustomForm::IsShortCut(TMessage& Message) {
  bool handled = false;
  if (OnShortCut) OnShortCut(Message, handled);
  if (handled) return true;
  for (int i = 0; i < ComponentCount(); ++i) {
    TComponent* c = Components(i);
    if (auto* list = dynamic_cast<TCustomActionList*>(c); list && list->IsShortCut(Message)) return true;
    // A pop-up menu's shortcuts work while it is closed.
    if (auto* menu = dynamic_cast<TPopupMenu*>(c); menu && menu->IsShortCut(Message)) return true;
  }
  return false;
}

namespace {
void TraverseClients(TWinControl* Container) {
  // A container that is not showing ends the descent, so its whole subtree costs nothing at idle
  // time.
  if (!Container->Showing()) return;
  for (int i = 0; i < Container->ControlCount(); ++i) {
    TControl* c = Container->Controls(i);
    if (c->Visible() && c->ControlStyle().Contains(csActionClient)) c->InitiateAction();
    if (auto* w = dynamic_cast<TWinControl*>(c)) TraverseClients(w);
  }
}
}  // namespace

// Run from the application's idle work: the form refreshes its own action first, then the controls
// below it that are marked as action clients.
void TCustomForm::UpdateActions() {
  if (ComponentState().Contains(csDesigning) || !Showing()) return;
  InitiateAction();
  TraverseClients(this);
}

void TCustomForm::Notification(TComponent* AComponent, TOperation Operation) {
  TWinControl::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  // Only addresses are compared: the component may be half destroyed.
  if (static_cast<TComponent*>(FActiveControl) == AComponent) FActiveControl = nullptr;
  if (static_cast<TComponent*>(FFocusedControl) == AComponent) FFocusedControl = nullptr;
}

void TCustomForm::Dispatch(TMessage& m) {
  switch (m.Msg) {
    // Not passed on, because the default handling would destroy the window whatever CloseQuery
    // said.
    case WM_CLOSE: Close(); return;
    // The low word holds the activation kind; clicking and other ways of activating count alike.
    case WM_ACTIVATE: SetActive(LOWORD(m.WParam) != WA_INACTIVE); return;
    case WM_SIZE:
      // Size messages of a hidden window are ignored, so they cannot overwrite the state the form
      // is meant to open in.
      if (IsWindowVisible(FHandle)) {
        if (m.WParam == SIZE_MINIMIZED) FWindowState = wsMinimized;
        else if (m.WParam == SIZE_MAXIMIZED) FWindowState = wsMaximized;
        else if (m.WParam == SIZE_RESTORED) FWindowState = wsNormal;
      }
      TWinControl::Dispatch(m);
      return;
    case CM_SHOWINGCHANGED: ShowingChanged(); return;
    case CM_ACTIVATE: Activate(); return;
    case CM_DEACTIVATE: Deactivate(); return;
    // Nothing may touch the object or its members after this, so it returns at once.
    case CM_RELEASE: delete this; return;
    case WM_SYSCOMMAND:
      // The main form's minimise and restore are the application's, so its events fire
      // (a program that hides in the tray listens there).
      if (Application && Application->MainForm() == this) {
        // The system uses the low four bits of the command for itself: 0xF022 and 0xF020 are the
        // same command.
        const WPARAM command = m.WParam & 0xFFF0;
        if (command == SC_MINIMIZE) {
          Application->Minimize();
          return;
        }
        // Only coming back from an icon is the application's business; restoring a maximised
        // window takes the ordinary path.
        if (command == SC_RESTORE && IsIconic(FHandle)) {
          Application->Restore();
          return;
        }
      }
      TWinControl::Dispatch(m);
      return;
    case CM_DIALOGKEY:
      // GetKeyState is negative while a key is down, so this block runs only without Alt.
      if (GetKeyState(VK_MENU) >= 0) {
        if (m.WParam == VK_TAB && GetKeyState(VK_CONTROL) >= 0) {
          // Shift reverses the direction. The result of 1 tells IsKeyMsg that the key is used up,
          // so it is not dispatched as well.
          SelectNext(FActiveControl, GetKeyState(VK_SHIFT) >= 0, true);
          m.Result = 1;
          return;
        }
        if (m.WParam == VK_LEFT || m.WParam == VK_RIGHT || m.WParam == VK_UP || m.WParam == VK_DOWN) {
          if (FActiveControl && FActiveControl->Parent()) {
            // Arrows move among the children of the active control's parent: right and down go
            // forward, left and up back.
            FActiveControl->Parent()->SelectNext(FActiveControl, m.WParam == VK_RIGHT || m.WParam == VK_DOWN, false);
            m.Result = 1;
          }
          return;
        }
      }
      TWinControl::Dispatch(m);
      return;
    default: TWinControl::Dispatch(m);
  }
}

// ---------------------------------------------------------------------------------
// THintWindow

THintWindow::THintWindow(TComponent* AOwner) : TCustomControl(AOwner) {
  FColor = clInfoBk;
  FParentColor = false;
  FVisible = false;
  // Screen can still be null early in start-up; the hint then keeps its default font.
  if (Screen) FFont->Assign(Screen->HintFont());
}

void THintWindow::CreateParams(TCreateParams& Params) {
  TCustomControl::CreateParams(Params);
  // Replaces the inherited style outright: a hint is a bordered pop-up of its own, neither a child
  // nor owned by a form.
  Params.Style = WS_POPUP | WS_BORDER;
  // Never activated: when the active window goes, activation must not fall to the hint,
  // whose release would then hand it to whatever form is left, a half-freed one included.
  Params.ExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE;
  Params.WndParent = nullptr;
  Params.WindowClass.style |= CS_SAVEBITS;
}

// Measures the wrapped text and returns a rectangle at the origin, which the caller moves into
// place. Text measuring 100 by 16 gives 106 by 18.
RECT THintWindow::CalcHintRect(int MaxWidth, const std::string& AHint, void*) {
  RECT r{0, 0, MaxWidth, 0};
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, FFont->Handle());
  // Cut with HintUpToNul just as in Paint, so the measured text is the text drawn.
  std::u16string t = FormWide(HintUpToNul(AHint));
  DrawTextW(dc, t.c_str(), static_cast<int>(t.size()), &r, DT_CALCRECT | DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
  SelectObject(dc, old);
  DeleteDC(dc);
  // Room for the margins; Paint starts the text 2 pixels in and 1 down.
  r.right += 6;
  r.bottom += 2;
  return r;
}

void THintWindow::ActivateHint(RECT Rect, const std::string& AHint) {
  SetCaption(HintUpToNul(AHint));
  RECT work = Screen->MonitorWorkAreaRect(Rect);
  // Taken before the moves below, which shift the rectangle but never resize it.
  int w = Rect.right - Rect.left, h = Rect.bottom - Rect.top;
  // With a work area ending at 1920, a hint from 1900 to 2000 moves left by 80. The left and top
  // edges are corrected last, so for a hint larger than the work area its beginning stays visible.
  if (Rect.right > work.right) OffsetRect(&Rect, work.right - Rect.right, 0);
  if (Rect.left < work.left) OffsetRect(&Rect, work.left - Rect.left, 0);
  if (Rect.bottom > work.bottom) OffsetRect(&Rect, 0, work.bottom - Rect.bottom);
  if (Rect.top < work.top) OffsetRect(&Rect, 0, work.top - Rect.top);
  SetBounds(Rect.left, Rect.top, w, h);
  // Shown without activation, so the control being used keeps the keyboard.
  SetWindowPos(Handle(), HWND_TOPMOST, Rect.left, Rect.top, w, h, SWP_SHOWWINDOW | SWP_NOACTIVATE);
  Invalidate();
}

// The extra data is of no use to a plain hint and is dropped.
void THintWindow::ActivateHintData(RECT Rect, const std::string& AHint, void*) { ActivateHint(Rect, AHint); }

namespace {
// Mouse moves are left out on purpose: HintMouseMessage decides on those. Presses, keys, the wheel
// and activation changes end a hint at once.
bool PutsHintAway(const MSG& Msg) {
  switch (Msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_NCMBUTTONDOWN:
    case WM_ACTIVATE:
    case WM_ACTIVATEAPP:
    case WM_MOUSEWHEEL: return true;
    default: return false;
  }
}
}  // namespace

bool THintWindow::IsHintMsg(const MSG& Msg) { return PutsHintAway(Msg); }

// Takes the window off the screen but keeps the object, so the next hint can use it again.
void THintWindow::ReleaseHandle() { DestroyHandle(); }

void THintWindow::Paint() {
  RECT r = ClientRect();
  Canvas()->Brush()->SetColor(FColor);
  Canvas()->FillRect(r);
  r.left += 2;
  r.top += 1;
  Canvas()->Font()->SetColor(clInfoText);
  std::u16string t = FormWide(HintUpToNul(Caption()));
  SetBkMode(Canvas()->Handle(), TRANSPARENT);
  DrawTextW(Canvas()->Handle(), t.c_str(), static_cast<int>(t.size()), &r, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
}

// ---------------------------------------------------------------------------------
// TScreen

TScreen::TScreen(TComponent* AOwner) : TComponent(AOwner) {}

// Built on first use from the system's status font and kept; the returned pointer belongs to the
// screen.
TFont* TScreen::HintFont() const {
  if (!FHintFont) {
    NONCLIENTMETRICSW ncm;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0);
    FHintFont = std::make_unique<TFont>();
    HFONT f = CreateFontIndirectW(&ncm.lfStatusFont);
    FHintFont->SetHandle(f);
    DeleteObject(f);
    FHintFont->SetColor(clInfoText);
  }
  return FHintFont.get();
}

int TScreen::Width() const { return GetSystemMetrics(SM_CXSCREEN); }
int TScreen::Height() const { return GetSystemMetrics(SM_CYSCREEN); }
// The virtual desktop can start at negative coordinates. A second 1920 wide monitor left of the
// main one gives x = -1920 and a right edge of 0 + 1920.
RECT TScreen::DesktopRect() const {
  int x = GetSystemMetrics(SM_XVIRTUALSCREEN), y = GetSystemMetrics(SM_YVIRTUALSCREEN);
  return RECT{x, y, x + GetSystemMetrics(SM_CXVIRTUALSCREEN), y + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

RECT TScreen::MonitorWorkAreaRect(const RECT& R) const {
  MONITORINFO info;
  // The nearest monitor is used for a rectangle that lies on none, so an off-screen form still
  // gets an area to be moved into.
  if (GetMonitorInfoA(MonitorFromRect(&R, MONITOR_DEFAULTTONEAREST), &info)) return info.rcWork;
  return WorkAreaRect();
}

RECT TScreen::WorkAreaRect() const {
  // Starts as the whole main screen, which stands as the answer if the system cannot give the work
  // area.
  RECT r{0, 0, Width(), Height()};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0);
  return r;
}

// SetFocusedControl reorders the list, so an index does not keep denoting the same form once the
// focus changes.
TCustomForm* TScreen::Forms(int Index) const {
  if (Index < 0 || Index >= FormCount()) throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
  return FForms[static_cast<std::size_t>(Index)];
}

void TScreen::AddForm(TCustomForm* Form) { FForms.push_back(Form); }

// Clears every reference the screen holds to the form, and to the active control if it sits on
// that form.
void TScreen::RemoveForm(TCustomForm* Form) {
  FForms.erase(std::remove(FForms.begin(), FForms.end(), Form), FForms.end());
  if (FActiveForm == Form) FActiveForm = nullptr;
  if (FFocusedForm == Form) FFocusedForm = nullptr;
  if (FActiveControl && GetParentForm(FActiveControl) == Form) FActiveControl = nullptr;
}

void TScreen::SetCursor(TCursor Value) {
  if (FCursor == Value) return;
  FCursor = Value;
  if (Value == crDefault) {
    // The window under the pointer chooses again.
    POINT p;
    GetCursorPos(&p);
    if (HWND h = WindowFromPoint(p))
      SendMessageW(h, WM_SETCURSOR, reinterpret_cast<WPARAM>(h), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  } else {
    ::SetCursor(Cursors(Value));
  }
}

// Cursors registered with SetCursors are looked up first, so a program can also replace a built-in
// one. Unknown numbers give the arrow.
HCURSOR TScreen::Cursors(TCursor Index) const {
  for (auto& [id, h] : FCursors)
    if (id == Index) return h;
  const char* name = IDC_ARROW;
  switch (Index) {
    case crCross: name = IDC_CROSS; break;
    case crIBeam: name = IDC_IBEAM; break;
    case crSizeNESW: name = IDC_SIZENESW; break;
    case crSizeNS: name = IDC_SIZENS; break;
    case crSizeNWSE: name = IDC_SIZENWSE; break;
    case crSizeWE: name = IDC_SIZEWE; break;
    case crUpArrow: name = IDC_UPARROW; break;
    case crHourGlass: name = IDC_WAIT; break;
    case crNo:
    case crNoDrop: name = IDC_NO; break;
    case crAppStart: name = IDC_APPSTARTING; break;
    case crHelp: name = IDC_HELP; break;
    case crHandPoint: name = IDC_HAND; break;
    case crSizeAll: name = IDC_SIZEALL; break;
    // No cursor at all: a null handle hides the pointer.
    case crNone: return nullptr;
    default: break;
  }
  return LoadCursorA(nullptr, name);
}

void TScreen::SetCursors(TCursor Index, HCURSOR Handle) {
  for (auto& [id, h] : FCursors)
    if (id == Index) {
      // The previous handle is replaced but not destroyed here.
      h = Handle;
      return;
    }
  FCursors.emplace_back(Index, Handle);
}

// ---------------------------------------------------------------------------------
// TApplication

TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner), Title(ExeTitle()) {
  // A worker's Synchronize wakes the loop with a null message; the loop runs its call.
  SetWakeMainThread([] { PostThreadMessageA(MainThreadID, WM_NULL, 0, 0); });
}

TApplication::~TApplication() {
  if (FHandle) DeallocateHWnd(FHandle);
}

HWND TApplication::Handle() {
  // Created on demand, and made again if the window has been destroyed behind the application's
  // back.
  if (!FHandle || !IsWindow(FHandle)) FHandle = AllocateHWnd([this](TMessage& m) { WndProc(m); });
  return FHandle;
}

void TApplication::WndProc(TMessage& m) {
  try {
    // Hooks run on a copy because one may add or remove hooks. The first to return true ends the
    // processing of the message.
    auto hooks = FWindowHooks;
    for (auto& [key, hook] : hooks)
      if (hook(m)) return;
    switch (m.Msg) {
      case WM_ACTIVATEAPP:
        m.Result = DefWindowProcW(FHandle, m.Msg, m.WParam, m.LParam);
        FActive = m.WParam != 0;
        // Told at once rather than posted, so no message of ours waits in the queue.
        Perform(FActive ? CM_ACTIVATE : CM_DEACTIVATE);
        return;
      case CM_ACTIVATE:
        if (OnActivate) OnActivate(this);
        // The loop runs over a copy, so a handler that creates another TApplicationEvents does not
        // upset it; the newcomer is not told this time.
        for (TApplicationEvents* e : std::vector<TApplicationEvents*>(FEvents))
          if (e->OnActivate) e->OnActivate(e);
        return;
      case CM_DEACTIVATE:
        if (OnDeactivate) OnDeactivate(this);
        for (TApplicationEvents* e : std::vector<TApplicationEvents*>(FEvents))
          if (e->OnDeactivate) e->OnDeactivate(e);
        return;
      case CM_APPKEYDOWN: m.Result = IsShortCut(m) ? 1 : 0; return;
      case CM_ACTIONEXECUTE:
      case CM_ACTIONUPDATE: {
        // Nothing else took the action: the focused control, then the active form.
        auto* action = reinterpret_cast<TBasicAction*>(m.LParam);
        bool exec = m.Msg == CM_ACTIONEXECUTE;
        // A missing control or form counts as a refusal. The form is asked only if the focused
        // control did not take the action.
        auto offer = [&](TComponent* c) { return c && (exec ? c->ExecuteAction(action) : c->UpdateAction(action)); };
        m.Result = (Screen && (offer(Screen->ActiveControl()) || offer(Screen->ActiveForm()))) ? 1 : 0;
        return;
      }
      case WM_SYSCOMMAND:
        if ((m.WParam & 0xFFF0) == SC_MINIMIZE) Minimize();
        else if ((m.WParam & 0xFFF0) == SC_RESTORE) Restore();
        else m.Result = DefWindowProcW(FHandle, m.Msg, m.WParam, m.LParam);
        return;
      case WM_CLOSE:
        // Closing the application means closing its main form, with that form's CloseQuery and
        // OnClose.
        if (FMainForm) FMainForm->Close();
        return;
      // Agrees to the end of the session without asking any form.
      case WM_QUERYENDSESSION: m.Result = 1; return;
      case WM_TIMER:
        if (m.WParam == kHintTimer) HintTimerExpired();
        return;
      default: m.Result = DefWindowProcW(FHandle, m.Msg, m.WParam, m.LParam);
    }
  } catch (...) {
    // Reported, not passed on: an error must not unwind through the window layer's dispatch.
    HandleException(this);
  }
}

// Calls the procedure directly instead of sending through the window, so it needs no handle; hooks
// see the message all the same.
void TApplication::Perform(UINT Msg) {
  TMessage m{Msg, 0, 0, 0};
  WndProc(m);
}

void TApplication::HookMainWindow(TWindowHook Hook, const void* Key) {
  // A key has at most one hook. Adding again replaces the old one and puts the new one last.
  UnhookMainWindow(Key);
  FWindowHooks.emplace_back(Key, std::move(Hook));
}

void TApplication::UnhookMainWindow(const void* Key) {
  FWindowHooks.erase(std::remove_if(FWindowHooks.begin(), FWindowHooks.end(), [&](auto& h) { return h.first == Key; }),
                     FWindowHooks.end());
}

// Returns at once without a main form. Otherwise it loops until ProcessMessage has seen WM_QUIT.
void TApplication::Run() {
  if (FMainForm) {
    if (FMainForm->WindowState() == wsMinimized) Minimize();
    else FMainForm->SetVisible(true);
    while (!FTerminate) {
      try {
        HandleMessage();
      } catch (...) {
        // Reported, and the program goes on with the next message.
        HandleException(this);
      }
    }
  }
}

// Only asks for the end: FTerminate is set when the loop takes WM_QUIT from the queue, so messages
// already waiting are handled first.
void TApplication::Terminate() { PostQuitMessage(0); }

bool TApplication::ProcessMessage(MSG& Msg) {
  if (!PeekMessageW(&Msg, nullptr, 0, 0, PM_REMOVE)) return false;
  if (Msg.message == WM_QUIT) {
    // Not dispatched, as it belongs to no window. The flag stays set, so every nested modal loop
    // ends too.
    FTerminate = true;
    return true;
  }
  // Handlers are asked in turn until one claims the message; a claimed message is neither
  // translated nor dispatched.
  bool handled = false;
  if (OnMessage) OnMessage(Msg, handled);
  for (TApplicationEvents* e : std::vector<TApplicationEvents*>(FEvents)) {
    if (handled) break;
    if (e->OnMessage) e->OnMessage(Msg, handled);
  }
  // Pressing a key or a button puts the hint away (and still reaches its window).
  IsHintMsg(Msg);
  if (handled || IsKeyMsg(Msg)) return true;
  TranslateMessage(&Msg);
  DispatchMessageW(&Msg);
  // The note made by IsKeyMsg holds only while its own message is dispatched; left in place it
  // could match a later key.
  PreprocessedKey = TPreprocessedKey{};
  return true;
}

// Empties the queue and returns without idling or waiting, for use within long work.
void TApplication::ProcessMessages() {
  MSG msg;
  CheckSynchronize();
  while (ProcessMessage(msg)) CheckSynchronize();
}

// One turn of the loop: calls queued by other threads, then a single message, or idle work when
// the queue is empty.
void TApplication::HandleMessage() {
  MSG msg;
  CheckSynchronize();
  if (!ProcessMessage(msg)) Idle(msg);
}

bool TApplication::IsKeyMsg(MSG& Msg) {
  // Key releases are not offered to the framework and go straight to their window.
  if (Msg.message != WM_KEYDOWN && Msg.message != WM_SYSKEYDOWN && Msg.message != WM_CHAR && Msg.message != WM_SYSCHAR)
    return false;
  HWND wnd = GetCapture();
  if (wnd) {
    // A window that holds the mouse has the keys as they are: a control of the framework is
    // offered them; another (a combo box's dropped list) keeps them from the form's
    // shortcuts and dialog keys, so Esc, Return and the arrows reach the list.
    if (!FindControl(wnd)) return false;
  } else {
    // The nearest window of the framework: others know nothing of CN_ messages.
    wnd = Msg.hwnd;
    while (wnd && !FindControl(wnd)) wnd = GetParent(wnd);
    if (!wnd) return false;
  }
  // A nonzero answer means the key was used as a shortcut or dialog key, so the caller must not
  // dispatch it.
  if (SendMessageW(wnd, CN_BASE + Msg.message, Msg.wParam, Msg.lParam) != 0) return true;
  // Records that the target window itself has been offered this key and declined it, before the
  // same key is dispatched to it.
  if (wnd == Msg.hwnd) PreprocessedKey = TPreprocessedKey{Msg.hwnd, Msg.message, Msg.wParam};
  return false;
}

bool TApplication::IsHintMsg(const MSG& Msg) {
  bool hide = FHintWindow ? FHintWindow->IsHintMsg(Msg) : PutsHintAway(Msg);
  // A control still waiting out its pause counts too, so a click also cancels a hint that has not
  // yet appeared.
  if (hide && (FHintActive || FHintControl)) CancelHint();
  return false;  // the message still goes where it was sent
}

void TApplication::Idle(const MSG&) {
  // A handler that wants more idle time clears this. Action updates and the wait are then skipped,
  // and the loop comes straight back here once the queue is empty.
  bool done = true;
  try {
    if (OnIdle) OnIdle(this, done);
    for (TApplicationEvents* e : std::vector<TApplicationEvents*>(FEvents))
      if (e->OnIdle) e->OnIdle(e, done);
    if (done) DoActionIdle();
  } catch (...) {
    // An idle handler's error is reported; the loop must still wait for the next message.
    HandleException(this);
  }
  if (done) WaitMessage();
}

void TApplication::DoActionIdle() {
  if (!Screen) return;
  // The count is read afresh on each turn because action updates run program code that may add or
  // remove forms.
  for (int i = 0; i < Screen->FormCount(); ++i) {
    TCustomForm* f = Screen->Forms(i);
    // Forms disabled behind a modal one are skipped, as are hidden ones.
    if (f->HandleAllocated() && IsWindowVisible(f->Handle()) && IsWindowEnabled(f->Handle())) f->UpdateActions();
  }
}

bool TApplication::IsShortCut(TMessage& Message) {
  bool handled = false;
  if (OnShortCut) OnShortCut(Message, handled);
  for (TApplicationEvents* e : std::vector<TApplicationEvents*>(FEvents)) {
    if (handled) break;
    if (e->OnShortCut) e->OnShortCut(Message, handled);
  }
  if (handled) return true;
  // The enabled test keeps the main form's shortcuts from working behind a modal form.
  return FMainForm && FMainForm->HandleAllocated() && IsWindowEnabled(FMainForm->Handle()) &&
      FMainForm->IsShortCut(Message);
}

bool TApplication::ExecuteAction(TBasicAction* Action) {
  bool handled = false;
  if (OnActionExecute) OnActionExecute(Action, handled);
  for (TApplicationEvents* e : std::vector<TApplicationEvents*>(FEvents)) {
    if (handled) break;
    // Cleared before each component is asked, so an old cancellation does not count. A component
    // that cancels stops the round without marking the action as handled.
    e->FCancelled = false;
    if (e->OnActionExecute) e->OnActionExecute(Action, handled);
    if (e->FCancelled) break;
  }
  return handled;
}

bool TApplication::UpdateAction(TBasicAction* Action) {
  bool handled = false;
  if (OnActionUpdate) OnActionUpdate(Action, handled);
  for (TApplicationEvents* e : std::vector<TApplicationEvents*>(FEvents)) {
    if (handled) break;
    // Same rule as in ExecuteAction: cancelling ends the round but leaves the answer to `handled`.
    e->FCancelled = false;
    if (e->OnActionUpdate) e->OnActionUpdate(Action, handled);
    if (e->FCancelled) break;
  }
  return handled;
}

TApplicationEvents::TApplicationEvents(TComponent* AOwner) : TComponent(AOwner) {
  if (Application) Application->FEvents.push_back(this);
}

TApplicationEvents::~TApplicationEvents() {
  if (!Application) return;
  // Leaves the list, so later events no longer reach this object.
  auto& v = Application->FEvents;
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

// Must be called from within a catch block, since it takes the error from the one being handled;
// elsewhere it returns after releasing the mouse.
void TApplication::HandleException(TObject* Sender) {
  // The failed handler may have held the mouse; without this the message box could open with the
  // mouse still captured.
  if (HWND cap = GetCapture()) SendMessageW(cap, WM_CANCELMODE, 0, 0);
  std::exception_ptr e = std::current_exception();
  if (!e) return;
  // Every handler is told, not just the first. The message box appears only if there was none.
  auto report = [&](const Exception& E) {
    bool any = false;
    if (OnException) OnException(Sender, E), any = true;
    for (TApplicationEvents* ev : std::vector<TApplicationEvents*>(FEvents))
      if (ev->OnException) ev->OnException(Sender, E), any = true;
    if (!any) ShowException(E);
  };
  try {
    // Thrown again to sort it by type. EAbort is caught first and stays silent.
    std::rethrow_exception(e);
  } catch (const EAbort&) {
  } catch (const Exception& E) {
    report(E);
  } catch (const std::exception& E) {
    report(Exception(E.what()));
  } catch (...) {
    // Not one of ours: still reported, under a plain text, as anything else would end the loop.
    report(Exception("Unknown exception"));
  }
}

void TApplication::ShowException(const Exception& E) {
  std::string msg = E.Message;
  // Adds a full stop after letters and digits: "Disk full" becomes "Disk full.", while a text
  // ending in "." or "!" stays as it is. The cast makes the bytes of non-ASCII letters compare as
  // large values, not negative ones.
  if (!msg.empty() && static_cast<unsigned char>(msg.back()) > '.') msg += '.';
  std::u16string text = FormWide(msg), caption = FormWide(Title);
  // The active window owns the box and is blocked by it; the application's window stands in when
  // none is active.
  HWND owner = GetActiveWindow();
  MessageBoxW(owner ? owner : Handle(), text.c_str(), caption.c_str(), MB_OK | MB_ICONSTOP);
}

void TApplication::Minimize() {
  // Does nothing if already minimised, so OnMinimize fires once per change. ShowWindow is used
  // rather than the system command, which Dispatch would send back here.
  if (FMainForm && FMainForm->HandleAllocated() && !IsIconic(FMainForm->Handle())) {
    ShowWindow(FMainForm->Handle(), SW_MINIMIZE);
    if (OnMinimize) OnMinimize(this);
    for (TApplicationEvents* e : std::vector<TApplicationEvents*>(FEvents))
      if (e->OnMinimize) e->OnMinimize(e);
  }
}

void TApplication::Restore() {
  // The counterpart of Minimize: acts and fires only when the main form is an icon.
  if (FMainForm && FMainForm->HandleAllocated() && IsIconic(FMainForm->Handle())) {
    ShowWindow(FMainForm->Handle(), SW_RESTORE);
    if (OnRestore) OnRestore(this);
    for (TApplicationEvents* e : std::vector<TApplicationEvents*>(FEvents))
      if (e->OnRestore) e->OnRestore(e);
  }
}

bool TApplication::Minimized() { return FMainForm && FMainForm->HandleAllocated() && IsIconic(FMainForm->Handle()); }

void TApplication::SetHint(const std::string& Value) {
  const std::string text = HintUpToNul(Value);
  // HintMouseMessage calls this on each mouse message it handles, so OnHint is fired only when the
  // text really differs.
  if (FHint == text) return;
  FHint = text;
  if (OnHint) OnHint(this);
  for (TApplicationEvents* e : std::vector<TApplicationEvents*>(FEvents))
    if (e->OnHint) e->OnHint(e);
}

// One timer serves both purposes; starting it for one kind drops the other. The delay is at least
// 1 millisecond.
void TApplication::StartHintTimer(int Value, int Kind) {
  StopHintTimer();
  FHintTimerKind = Kind;
  SetTimer(Handle(), kHintTimer, static_cast<UINT>(std::max(Value, 1)), nullptr);
}

void TApplication::StopHintTimer() {
  if (FHintTimerKind) {
    KillTimer(FHandle, kHintTimer);
    FHintTimerKind = 0;
  }
}

void TApplication::HintTimerExpired() {
  // Saved first because StopHintTimer clears it. Stopping here makes the timer a single shot, as a
  // system timer would otherwise repeat.
  int kind = FHintTimerKind;
  StopHintTimer();
  if (kind == htmShowHint) {
    POINT p;
    GetCursorPos(&p);
    ActivateHint(p);
  } else if (kind == htmHideHint) {
    // The hint goes; moving the mouse on the control brings it back after the pause.
    CancelHint();
  }
}

// Puts everything back to "no hint": timer, window, control and rectangle. The window object is
// kept for reuse.
void TApplication::CancelHint() {
  StopHintTimer();
  if (FHintWindow) FHintWindow->ReleaseHandle();
  FHintActive = false;
  FHintControl = nullptr;
  FHintCursorRect = RECT{};
}

void TApplication::ActivateHint(POINT CursorPos) {
  if (!FHintControl) return;
  THintInfo info;
  info.HintControl = FHintControl;
  // Placed below the pointer: with a cursor height of 32 the hint starts 32 / 2 + 4 = 20 pixels
  // under the mouse position.
  info.HintPos = POINT{CursorPos.x, CursorPos.y + GetSystemMetrics(SM_CYCURSOR) / 2 + 4};
  info.HintMaxWidth = Screen->Width();
  info.HintColor = HintColor;
  info.CursorRect = FHintControl->ClientRect();
  info.CursorPos = FHintControl->ScreenToClient(CursorPos);
  info.HintStr = GetShortHint(FHintControl->Hint());
  info.HideTimeout = HintHidePause;
  // The control receives the whole record and may change text, position, colour, times or window
  // class; a nonzero answer refuses the hint.
  bool canShow = FHintControl->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info)) == 0;
  // Copied only now, so the text the control put in counts.
  std::string hint = info.HintStr;
  if (canShow && OnShowHint) OnShowHint(hint, canShow, info);
  for (TApplicationEvents* e : std::vector<TApplicationEvents*>(FEvents))
    if (canShow && e->OnShowHint) e->OnShowHint(hint, canShow, info);
  // Where the mouse may go without the hint changing, on the screen.
  POINT tl = FHintControl->ClientToScreen(POINT{info.CursorRect.left, info.CursorRect.top});
  // Set even if no hint is shown, and FHintControl is kept, so a refusing control is not asked
  // again for each move inside this area.
  FHintCursorRect = RECT{tl.x, tl.y, tl.x + (info.CursorRect.right - info.CursorRect.left),
                         tl.y + (info.CursorRect.bottom - info.CursorRect.top)};
  if (!canShow || !ShowHint || hint.empty()) {
    FHintActive = false;
    if (FHintWindow) FHintWindow->ReleaseHandle();
    return;
  }
  THintWindow* window = nullptr;
  if (info.HintWindowClass) {
    // The control's class: a window made earlier by the same maker is reused (never freed
    // while a hint of it may still run its animation).
    const std::type_info& maker = info.HintWindowClass.target_type();
    for (const auto& [type, w] : FOwnHintWindows)
      if (*type == maker) window = w;
    if (!window) {
      window = info.HintWindowClass(this);
      FOwnHintWindows.emplace_back(&maker, window);
    }
  } else {
    // The general window is made on first use and then shared by the controls that name no class.
    if (!FGeneralHintWindow) FGeneralHintWindow = HintWindowClass ? HintWindowClass(this) : new THintWindow(this);
    window = FGeneralHintWindow;
  }
  // Only one hint is visible at a time; switching to another window object takes the old one off
  // the screen.
  if (FHintWindow && FHintWindow != window) FHintWindow->ReleaseHandle();
  FHintWindow = window;
  FHintWindow->SetColor(info.HintColor);
  RECT r = FHintWindow->CalcHintRect(info.HintMaxWidth, hint, info.HintData);
  if (IsRectEmpty(&r)) {
    // The window found nothing to show.
    FHintActive = false;
    FHintWindow->ReleaseHandle();
    return;
  }
  // The measured rectangle starts at the origin, so the offset is the hint's place on the screen.
  OffsetRect(&r, info.HintPos.x, info.HintPos.y);
  FHintWindow->ActivateHintData(r, hint, info.HintData);
  FHintActive = true;
  // With a reshow time the hint is asked for again then (its text may change);
  // otherwise it goes after the hide time.
  if (info.ReshowTimeout > 0) StartHintTimer(info.ReshowTimeout, htmShowHint);
  else if (info.HideTimeout > 0) StartHintTimer(info.HideTimeout, htmHideHint);
}

// Decides on a mouse message whether a hint must start, stay or go. It only starts the pause; the
// timer later leads to ActivateHint.
void TApplication::HintMouseMessage(TControl* Control, TMessage& Message) {
  POINT p = Control->ClientToScreen(POINT{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)});
  TControl* target = FindDragTarget(p, true);
  while (target && !target->ShowHint()) target = target->Parent();
  if (!target) {
    // Outside hinted controls the long hint is cleared as well, so OnHint handlers can empty their
    // display.
    SetHint(std::string());
    if (FHintControl) CancelHint();
    return;
  }
  SetHint(GetLongHint(target->Hint()));
  // Still on the same control and either waiting for the hint, when the rectangle is empty, or
  // inside its area. Moving the mouse therefore does not restart the pause.
  if (target == FHintControl && (IsRectEmpty(&FHintCursorRect) || PtInRect(&FHintCursorRect, p))) return;
  bool wasActive = FHintActive;
  // With a hint already up, the next control's hint follows after the shorter pause.
  int pause = wasActive ? HintShortPause : HintPause;
  target->Perform(CM_HINTSHOWPAUSE, wasActive ? 1 : 0, reinterpret_cast<LPARAM>(&pause));
  CancelHint();
  // CancelHint cleared the flag. It is restored so that a further move to yet another control
  // still gets the short pause.
  FHintActive = wasActive;
  FHintControl = target;
  FHintCursor = p;
  if (ShowHint) StartHintTimer(pause, htmShowHint);
}

// Drops every bare pointer the application holds to the control, so neither the hint timer nor the
// window lists can reach it afterwards.
void TApplication::ControlDestroyed(TControl* Control) {
  if (Control == FHintControl) CancelHint();
  if (Control == FMainForm) FMainForm = nullptr;
  if (Control == FHintWindow) FHintWindow = nullptr;
  if (Control == FGeneralHintWindow) FGeneralHintWindow = nullptr;
  std::erase_if(FOwnHintWindows, [Control](const auto& Made) { return Made.second == Control; });
}

// Opens no help: the request is counted and stored, and the answer is success.
bool TApplication::HelpCommand(int Command, std::intptr_t Data) {
  ++HelpCallCount;
  LastHelpCommand = Command;
  LastHelpData = Data;
  return true;
}
