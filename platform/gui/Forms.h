// Forms, the application object and the screen: top-level windows with border
// styles, window states and modal showing; the message loop, exceptions shown to the
// user, hints; the desktop's size, the forms and the cursors.
//
// Application and Screen are the program's two globals, made at start-up and used on the
// thread that runs the windows, like every form. ShowModal raises EInvalidOperation for a
// form that is already shown, disabled or modal; SetFocus for one that is hidden or
// disabled. The message loop never lets a handler's exception escape: it goes to
// HandleException (OnException, else an error box; EAbort silently).
#pragma once

#include <cstdint>

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/gui/Controls.h"

PUBLISHED_ENUM(TFormBorderStyle, bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin)
using TBorderStyle = TFormBorderStyle;
PUBLISHED_ENUM(TWindowState, wsNormal, wsMinimized, wsMaximized)
PUBLISHED_ENUM(TFormStyle, fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop)
PUBLISHED_ENUM(TPosition, poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter, poDesktopCenter,
               poMainFormCenter, poOwnerFormCenter)

enum TBorderIcon { biSystemMenu, biMinimize, biMaximize, biHelp };
using TBorderIcons = TSet<TBorderIcon>;

enum TCloseAction { caNone, caHide, caFree, caMinimize };

enum TFormStateItem { fsCreating, fsVisible, fsShowing, fsModal, fsCreatedMDIChild, fsActivated };
using TFormState = TSet<TFormStateItem>;

using TModalResult = int;
inline constexpr TModalResult mrNone = 0, mrOk = IDOK, mrCancel = IDCANCEL, mrAbort = IDABORT, mrRetry = IDRETRY,
                              mrIgnore = IDIGNORE, mrYes = IDYES, mrNo = IDNO, mrAll = mrNo + 1, mrNoToAll = mrAll + 1,
                              mrYesToAll = mrNoToAll + 1;

using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;
// A key message about to be taken as a shortcut; Handled stops it there.
using TShortCutEvent = std::function<void(TMessage& Msg, bool& Handled)>;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;

// A window procedure method for windows that are not controls.
HWND AllocateHWnd(TWndMethod Method);
void DeallocateHWnd(HWND Wnd);

// Whether Char is the accelerator of Caption: the character after a single "&"
// (a doubled "&&" is a literal ampersand), compared ignoring case.
bool IsAccel(WORD Char, const std::string& Caption);

// ---------------------------------------------------------------------------------
// Forms

class TCustomForm : public TWinControl {
public:
  explicit TCustomForm(TComponent* AOwner);
  ~TCustomForm() override;
  std::string ClassName() const override { return "TCustomForm"; }

  void Show();
  void Hide();
  // Asks OnCloseQuery, then OnClose decides: hide (the default), free, minimise or stay.
  void Close();
  bool CloseQuery();
  // Frees the form once the messages that are being handled are done.
  void Release();
  // Shows the form and runs a message loop until ModalResult is set; the other
  // windows of the program are disabled meanwhile. Returns the modal result (mrCancel
  // when the application terminates). On every way out, an exception included, the form
  // is hidden and the other windows are enabled and activated as before.
  int ShowModal();
  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult Value) { FModalResult = Value; }

  TFormBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TFormBorderStyle Value);
  TBorderIcons BorderIcons() const { return FBorderIcons; }
  void SetBorderIcons(TBorderIcons Value);
  TWindowState WindowState() const { return FWindowState; }
  void SetWindowState(TWindowState Value);
  TFormStyle FormStyle() const { return FFormStyle; }
  void SetFormStyle(TFormStyle Value);
  TPosition Position() const { return FPosition; }
  void SetPosition(TPosition Value) { FPosition = Value; }
  bool Active() const { return FActive; }

  TWinControl* ActiveControl() const { return FActiveControl; }
  void SetActiveControl(TWinControl* Control);
  bool SetFocusedControl(TWinControl* Control);
  void FocusControl(TWinControl* Control);
  void DefocusControl(TWinControl* Control, bool Removing);
  void SetFocus() override;
  bool CanFocus() override;

  RECT ClientRect() override;
  TCanvas* Canvas() const { return FCanvas.get(); }

  // The form sees its controls' key messages before they do.
  bool KeyPreview() const { return FKeyPreview; }
  void SetKeyPreview(bool Value) { FKeyPreview = Value; }
  // OnShortCut, then the form's action lists and pop-up menus: true when one ran.
  virtual bool IsShortCut(TMessage& Message);
  // Brings the actions of the form's controls up to date (the application does this
  // while idle for every visible form).
  virtual void UpdateActions();
  TShortCutEvent OnShortCut;

  TNotifyEvent OnShow;
  TNotifyEvent OnHide;
  TCloseEvent OnClose;
  TCloseQueryEvent OnCloseQuery;
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  TNotifyEvent OnPaint;

  PUBLISHED(TCustomForm, TWinControl, PUBLISHED_PROPERTY(BorderStyle, BorderStyle, SetBorderStyle),
            PUBLISHED_PROPERTY(FormStyle, FormStyle, SetFormStyle),
            PUBLISHED_PROPERTY(KeyPreview, KeyPreview, SetKeyPreview),
            PUBLISHED_PROPERTY(Position, Position, SetPosition),
            PUBLISHED_PROPERTY(WindowState, WindowState, SetWindowState))

protected:
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void Dispatch(TMessage& Message) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  virtual void DoShow();
  virtual void DoHide();
  virtual void DoClose(TCloseAction& Action);
  virtual void Activate();
  virtual void Deactivate();
  virtual void Paint();
  void PaintWindow(HDC DC) override;
  void SetWindowFocus();
  void CloseModal();

private:
  void ShowingChanged();
  void SetActive(bool Value);

  TFormBorderStyle FBorderStyle = bsSizeable;
  TBorderIcons FBorderIcons = {biSystemMenu, biMinimize, biMaximize};
  TWindowState FWindowState = wsNormal;
  TFormStyle FFormStyle = fsNormal;
  TPosition FPosition = poDesigned;
  TFormState FFormState;
  TModalResult FModalResult = mrNone;
  bool FActive = false;
  TWinControl* FActiveControl = nullptr;
  TWinControl* FFocusedControl = nullptr;
  std::unique_ptr<TControlCanvas> FCanvas;
  bool FKeyPreview = false;
};

class TForm : public TCustomForm {
public:
  explicit TForm(TComponent* AOwner) : TCustomForm(AOwner) {}
  // CreateNew: a form made in code, without reading a form resource. Forms here never
  // read one, so it is the plain constructor; Dummy only tells the two apart.
  TForm(TComponent* AOwner, int Dummy) : TCustomForm(AOwner) { (void)Dummy; }
  static TForm* CreateNew(TComponent* AOwner, int Dummy = 0) { return new TForm(AOwner, Dummy); }
  std::string ClassName() const override { return "TForm"; }
};

// ---------------------------------------------------------------------------------
// Hints

class THintWindow;

// What a control may change before its hint shows (CM_HINTSHOW, LParam points here;
// a non-zero result shows nothing).
struct THintInfo {
  TControl* HintControl = nullptr;
  int HintMaxWidth = 0;
  TColor HintColor = clInfoBk;
  RECT CursorRect;
  POINT CursorPos;
  int ReshowTimeout = 0;
  int HideTimeout = 0;
  std::string HintStr;
  POINT HintPos;
  void* HintData = nullptr;
  // A control's own hint window class for this hint (unset: Application.HintWindowClass);
  // windows made this way are kept and reused for the same maker.
  std::function<THintWindow*(TComponent* AOwner)> HintWindowClass;
};

class THintWindow : public TCustomControl {
public:
  explicit THintWindow(TComponent* AOwner);
  std::string ClassName() const override { return "THintWindow"; }
  virtual void ActivateHint(RECT Rect, const std::string& AHint);
  // With the HintData a CM_HINTSHOW handler gave (a hint window class of one's own may use it).
  virtual void ActivateHintData(RECT Rect, const std::string& AHint, void* AData);
  virtual RECT CalcHintRect(int MaxWidth, const std::string& AHint, void* AData = nullptr);
  // Whether a message puts the hint away (keys, clicks, activation).
  virtual bool IsHintMsg(const MSG& Msg);
  void ReleaseHandle();

protected:
  void CreateParams(TCreateParams& Params) override;
  void Paint() override;
};

// Makes the hint window; Application.HintWindowClass (THintWindow by default).
using THintWindowClass = std::function<THintWindow*(TComponent* AOwner)>;

// ---------------------------------------------------------------------------------
// Screen

class TScreen : public TComponent {
public:
  explicit TScreen(TComponent* AOwner);
  std::string ClassName() const override { return "TScreen"; }

  int Width() const;
  int Height() const;
  RECT DesktopRect() const;  // around every monitor
  RECT WorkAreaRect() const;  // the primary monitor's
  // The work area of the monitor the rectangle lies on most, else of the nearest one.
  RECT MonitorWorkAreaRect(const RECT& R) const;
  int WorkAreaLeft() const { return WorkAreaRect().left; }
  int WorkAreaTop() const { return WorkAreaRect().top; }
  int WorkAreaWidth() const { return WorkAreaRect().right - WorkAreaRect().left; }
  int WorkAreaHeight() const { return WorkAreaRect().bottom - WorkAreaRect().top; }
  int PixelsPerInch() const { return 96; }

  int FormCount() const { return static_cast<int>(FForms.size()); }
  TCustomForm* Forms(int Index) const;
  TCustomForm* ActiveForm() const { return FActiveForm; }
  TWinControl* ActiveControl() const { return FActiveControl; }

  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor Value);
  // The font of hints (the system's status font).
  TFont* HintFont() const;
  // The cursor of an identifier; the arrow for one that is not known.
  HCURSOR Cursors(TCursor Index) const;
  void SetCursors(TCursor Index, HCURSOR Handle);

  TNotifyEvent OnActiveFormChange;
  TNotifyEvent OnActiveControlChange;

private:
  friend class TCustomForm;
  void AddForm(TCustomForm* Form);
  void RemoveForm(TCustomForm* Form);

  std::vector<TCustomForm*> FForms;  // most recently active first
  TCustomForm* FActiveForm = nullptr;
  TCustomForm* FFocusedForm = nullptr;
  TWinControl* FActiveControl = nullptr;
  TCursor FCursor = crDefault;
  std::vector<std::pair<TCursor, HCURSOR>> FCursors;
  mutable std::unique_ptr<TFont> FHintFont;
};

// ---------------------------------------------------------------------------------
// Application

// Sees every message of the application window first; true answers it.
using TWindowHook = std::function<bool(TMessage& Message)>;
using TExceptionEvent = std::function<void(TObject* Sender, const Exception& E)>;
using TIdleEvent = std::function<void(TObject* Sender, bool& Done)>;
// Every message the application's loop takes, before anything else; Handled drops it.
using TMessageEvent = std::function<void(MSG& Msg, bool& Handled)>;
using TShowHintEvent = std::function<void(std::string& HintStr, bool& CanShow, THintInfo& HintInfo)>;
using TActionEvent = std::function<void(TBasicAction* Action, bool& Handled)>;

class TApplicationEvents;

class TApplication : public TComponent {
public:
  explicit TApplication(TComponent* AOwner);
  ~TApplication() override;
  std::string ClassName() const override { return "TApplication"; }

  // The hidden window that stands for the program; the forms' owner window.
  HWND Handle();
  TCustomForm* MainForm() const { return FMainForm; }
  // The first form made through CreateForm becomes the main form.
  template <class T>
  T* CreateForm() {
    T* f = new T(this);
    if (!FMainForm) FMainForm = f;
    return f;
  }
  void SetMainForm(TCustomForm* Form) { FMainForm = Form; }

  void Run();
  void Terminate();
  bool Terminated() const { return FTerminate; }
  // Handles every waiting message, then returns.
  void ProcessMessages();
  // Handles one message, or idles and waits for the next one. An exception a handler lets
  // through reaches the caller (Run catches and reports it).
  void HandleMessage();
  bool ProcessMessage(MSG& Msg);

  // The exception being handled goes to OnException, or to a message box; EAbort is silent.
  // Meant for a catch block; outside one it does nothing.
  void HandleException(TObject* Sender);
  void ShowException(const Exception& E);

  std::string Title;
  // Hints of action clients name the action's shortcut: "Save (Ctrl+S)".
  bool HintShortCuts = true;
  TExceptionEvent OnException;
  TIdleEvent OnIdle;
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  TNotifyEvent OnMinimize;
  TNotifyEvent OnRestore;
  TNotifyEvent OnHint;
  TMessageEvent OnMessage;
  TShortCutEvent OnShortCut;
  TShowHintEvent OnShowHint;
  TActionEvent OnActionExecute;
  TActionEvent OnActionUpdate;

  // OnShortCut, then the main form's shortcuts.
  bool IsShortCut(TMessage& Message);

  // Help has no viewer on this desktop: each call is recorded (count, command, data;
  // HelpContext records HELP_CONTEXT) and answers true.
  bool HelpCommand(int Command, std::intptr_t Data);
  bool HelpContext(int Context) { return HelpCommand(HELP_CONTEXT, Context); }
  int HelpCallCount = 0;
  int LastHelpCommand = 0;
  std::intptr_t LastHelpData = 0;
  // OnActionExecute / OnActionUpdate: true when a handler says handled.
  bool ExecuteAction(TBasicAction* Action) override;
  bool UpdateAction(TBasicAction* Action) override;
  // Idle work: the actions of the visible forms are brought up to date.
  void DoActionIdle();

  bool Active() const { return FActive; }
  void Minimize();
  void Restore();
  bool Minimized();

  void HookMainWindow(TWindowHook Hook, const void* Key);
  void UnhookMainWindow(const void* Key);

  // Hints
  const std::string& Hint() const { return FHint; }
  void SetHint(const std::string& Value);
  bool ShowHint = true;
  THintWindowClass HintWindowClass;
  int HintPause = 500;
  int HintShortPause = 50;
  int HintHidePause = 2500;
  TColor HintColor = clInfoBk;
  void CancelHint();
  void ActivateHint(POINT CursorPos);
  THintWindow* HintWindow() const { return FHintWindow; }
  TControl* HintControl() const { return FHintControl; }
  void HintMouseMessage(TControl* Control, TMessage& Message);
  // A control that goes away is forgotten by the hint machinery.
  void ControlDestroyed(TControl* Control);

private:
  friend class TApplicationEvents;
  void WndProc(TMessage& Message);
  void Perform(UINT Msg);
  bool IsHintMsg(const MSG& Msg);
  // Offers a key message to the control it is for as CN_KEYDOWN / CN_CHAR first
  // (shortcuts and dialog keys); true when that took it.
  bool IsKeyMsg(MSG& Msg);
  void Idle(const MSG& Msg);
  void StartHintTimer(int Value, int Kind);
  void StopHintTimer();
  void HintTimerExpired();

  HWND FHandle = nullptr;
  TCustomForm* FMainForm = nullptr;
  bool FTerminate = false;
  bool FActive = false;
  bool FHandleCreated = false;
  std::vector<std::pair<const void*, TWindowHook>> FWindowHooks;
  std::string FHint;
  THintWindow* FHintWindow = nullptr;
  THintWindow* FGeneralHintWindow = nullptr;  // Application.HintWindowClass's
  // Made through THintInfo.HintWindowClass, by the type of the maker.
  std::vector<std::pair<const std::type_info*, THintWindow*>> FOwnHintWindows;
  TControl* FHintControl = nullptr;
  bool FHintActive = false;
  int FHintTimerKind = 0;
  POINT FHintCursor{};
  RECT FHintCursorRect{};  // screen coordinates: the hint stays while the mouse is inside
  std::vector<TApplicationEvents*> FEvents;
};

// Puts handlers on the application's events from a form or data module; several may
// exist, and each one's handlers run (in the order they were made) after the
// application's own.
class TApplicationEvents : public TComponent {
public:
  explicit TApplicationEvents(TComponent* AOwner);
  ~TApplicationEvents() override;
  std::string ClassName() const override { return "TApplicationEvents"; }

  TActionEvent OnActionExecute;
  TActionEvent OnActionUpdate;
  TExceptionEvent OnException;
  TIdleEvent OnIdle;
  TNotifyEvent OnHint;
  TMessageEvent OnMessage;
  TShortCutEvent OnShortCut;
  TShowHintEvent OnShowHint;
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  TNotifyEvent OnMinimize;
  TNotifyEvent OnRestore;

private:
  friend class TApplication;
  bool FCancelled = false;
};

// The program's application and screen objects.
extern TApplication* Application;
extern TScreen* Screen;
