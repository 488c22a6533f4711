// TOLEDragManager turns one windowed control (its DragDropControl) into an OLE drag source
// and drop target: it watches the control's mouse messages to start a drag once the mouse
// has moved past a threshold with a button held, offers a data object built from its
// source formats (filled on demand through clipboard modules), loads dropped data into
// modules for the application, chooses drop effects from the modifier keys, scrolls the
// control while a drag hovers near its edges or while arrow and page keys are held, and
// shows an image-list drag image.
//
// Without a DragDropControl the component is idle. User-interface thread only; the timers
// are window timers of the control.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/gui/CommCtrl.h"
#include "platform/gui/Controls.h"
#include "platform/gui/Graphics.h"
#include "platform/ole/DragDrop.h"
#include "shell/ClipboardObjects.h"

namespace OLEDragManager {

using ClipboardObjects::TFormatsCollection;

PUBLISHED_ENUM(TDropEffect, dpeNone, dpeCopy, dpeMove, dpeLink)
using TDropEffects = TSet<TDropEffect>;
PUBLISHED_ENUM(TDragEffect, dgeNone, dgeCopy, dgeMove, dgeLink)
using TDragEffects = TSet<TDragEffect>;
PUBLISHED_ENUM(TOLEDragType, OLEdtAutomatic, OLEdtManual)
PUBLISHED_ENUM(TDragManagerOption, dmoDragImages, dmoAutoScroll)
using TDragManagerOptions = TSet<TDragManagerOption>;
PUBLISHED_ENUM(TDragStartModifier, dsmControl, dsmShift, dsmAlt)
using TDragStartModifiers = TSet<TDragStartModifier>;

// Bit 0 Ctrl, 1 Shift, 2 Alt, 3 any mouse button, 4 left, 5 middle, 6 right.
using TDragKeyStates = std::uint8_t;
// Bit 0 copy, 1 move, 2 link, 3 scroll.
using TInternalEffects = std::uint8_t;
enum TScrollRequest { srUp, srDown, srLeft, srRight };
enum TScrollAmount { saPage, saLine };
enum TDropEffectResult { derNone, derCopy, derMove, derLink };
enum TDragMouseButton { dmbLeft, dmbRight, dmbMiddle };

// MK_* key state to the bits above (bit 3 set when any button is down).
TDragKeyStates KeyStateToDragKeyStates(DWORD KeyState);
// DROPEFFECT_* to and from the bits above; other bits are dropped.
TInternalEffects DropEffectToInternal(DWORD Effect);
DWORD InternalToDropEffect(TInternalEffects Effects);
// Copy, move and link only (scroll and other bits dropped).
TDropEffects DropEffectToDropEffects(DWORD Effect);
DWORD DropEffectsToDropEffect(TDropEffects Effects);
DWORD DragEffectsToDropEffect(TDragEffects Effects);
// Exactly one of copy, move or link names that result; anything else (none, several, the
// scroll bit) is derNone.
TDropEffectResult DropEffectToResult(DWORD Effect);
// The target's choice: the first of move, copy, link that the source allows, the target
// allows and the keys suggest (move without Ctrl or Shift, copy for Ctrl, link for both,
// nothing for Shift alone); else the first both allow; else none.
DWORD ChooseDropEffect(DWORD KeyState, DWORD SourceAllows, TDropEffects TargetAllows);
// The scroll zones of a client point (1 top, 2 bottom, 4 left, 8 right): the strips
// Bounds wide inside Client; 0 for a point on or outside Client's edge.
int ScrollZones(const RECT& Client, int Bounds, POINT P);

class TCustomOLEDragManager;

// One mouse button's drag settings and press state.
class TMouseBtn : public TPersistent {
public:
  explicit TMouseBtn(TDragMouseButton Button) : FButton(Button) {}
  std::string ClassName() const override { return "TMouseBtn"; }
  // StartDragX/Y and the press state, not CanDrag nor DragStartModifer.
  void Assign(const TPersistent* Source) override;
  bool CanDrag() const { return FCanDrag; }
  void SetCanDrag(bool Value) { FCanDrag = Value; }
  TDragStartModifiers DragStartModifer() const { return FDragStartModifer; }
  void SetDragStartModifer(TDragStartModifiers Value) { FDragStartModifer = Value; }
  int StartDragX() const { return FStartDragX; }
  void SetStartDragX(int Value) { FStartDragX = Value; }
  int StartDragY() const { return FStartDragY; }
  void SetStartDragY(int Value) { FStartDragY = Value; }
  TDragMouseButton Button() const { return FButton; }
  bool Pressed() const { return FPressed; }
  // Forgets the press (and that its drag started); the settings stay.
  void Reset();

  PUBLISHED(TMouseBtn, TPersistent, PUBLISHED_PROPERTY(CanDrag, CanDrag, SetCanDrag),
            PUBLISHED_PROPERTY(DragStartModifer, DragStartModifer, SetDragStartModifer),
            PUBLISHED_PROPERTY(StartDragX, StartDragX, SetStartDragX),
            PUBLISHED_PROPERTY(StartDragY, StartDragY, SetStartDragY))

private:
  friend class TMouseManager;
  TDragMouseButton FButton;
  bool FCanDrag = true;
  TDragStartModifiers FDragStartModifer;
  int FStartDragX = 10;
  int FStartDragY = 10;
  bool FPressed = false;
  POINT FPressPoint{};  // screen
  bool FDragStarted = false;
};

// The three buttons' settings and presses; decides when a press becomes a drag. Owns its
// buttons; Owner (not owned) outlives it.
class TMouseManager : public TPersistent {
public:
  explicit TMouseManager(TCustomOLEDragManager* Owner);
  std::string ClassName() const override { return "TMouseManager"; }
  // Each button as TMouseBtn::Assign copies it.
  void Assign(const TPersistent* Source) override;
  TMouseBtn* Left() const { return FLeft.get(); }
  void SetLeft(const TMouseBtn* Value) { FLeft->Assign(Value); }
  TMouseBtn* Middle() const { return FMiddle.get(); }
  void SetMiddle(const TMouseBtn* Value) { FMiddle->Assign(Value); }
  TMouseBtn* Right() const { return FRight.get(); }
  void SetRight(const TMouseBtn* Value) { FRight->Assign(Value); }
  // Records the press (in screen coordinates); nothing without a DragDropControl.
  void MouseDown(TDragMouseButton Button, POINT ClientPoint);
  // Clears the press and its started mark.
  void MouseUp(TDragMouseButton Button);
  // The first pressed button (left, right, middle) that may drag, has not started one
  // in this press, moved more than StartDragX or StartDragY pixels from the press and,
  // when it names start modifiers, has one held in KeyState: its drag begins through
  // the owner's BeginDragFromMouse with the press point. At most one per move.
  void MouseMove(POINT ClientPoint, DWORD KeyState);
  // The button recorded as pressed (left, right, middle first); null when none.
  TMouseBtn* PressedButton() const;
  // Reset on every button.
  void ResetAll();

  PUBLISHED(TMouseManager, TPersistent, PUBLISHED_PROPERTY(Left, Left, SetLeft),
            PUBLISHED_PROPERTY(Middle, Middle, SetMiddle), PUBLISHED_PROPERTY(Right, Right, SetRight))

private:
  TMouseBtn* Of(TDragMouseButton Button) const;
  TCustomOLEDragManager* FOwner;
  std::unique_ptr<TMouseBtn> FLeft, FMiddle, FRight;
};

class TDragSourceManager;
class TDropTargetManager;

using TOnDragAllow =
    std::function<void(TObject* Sender, TDragMouseButton MouseButton, POINT DragPoint, bool& AllowDrag)>;
using TOnDragStart = std::function<void(TObject* Sender, IDataObject* DataObject, POINT DragStart)>;
using TOnDragEnd = std::function<void(TObject* Sender, IDataObject* DataObject, TDragMouseButton MouseButton,
                                      TDropEffectResult DropResult, bool OptimizedMove)>;
using TOnGiveFeedback = std::function<void(TObject* Sender, TInternalEffects Effect, HRESULT& Result)>;
using TOnQueryContinueDrag =
    std::function<void(TObject* Sender, bool EscapePressed, TDragKeyStates KeyState, HRESULT& Result)>;
using TOnFormatGetData = std::function<void(TObject* Sender, IUnknown* Module, bool& Result)>;
using TOnDropAllow = std::function<void(TObject* Sender, IDataObject* ADataObject, TDragKeyStates KeyState,
                                        TDropEffects& Effect, bool& AllowDrop)>;
using TOnDragTarget = std::function<void(TObject* Sender, TDragKeyStates KeyState, POINT Point, TDropEffects& Effect)>;
using TOnDragLeave = std::function<void(TObject* Sender)>;
using TOnFormatDrop = std::function<void(TObject* Sender, IUnknown* Module, TDragKeyStates KeyState, POINT Point,
                                         TDropEffects& Effect, bool& Handled, bool& OptimizedMove)>;
using TOnAdvDragEnterDrop = std::function<void(TObject* Sender, IDataObject* DataObject, TDragKeyStates KeyState,
                                               POINT Point, TInternalEffects& Effect, HRESULT& Result)>;
using TOnAdvDragOver = std::function<void(TObject* Sender, TDragKeyStates KeyState, POINT Point,
                                          TInternalEffects& Effect, HRESULT& Result)>;
using TOnAdvDragLeave = std::function<void(TObject* Sender, HRESULT& Result)>;
using TOnScrollRequest = std::function<void(TObject* Sender, TScrollRequest ScrollRequest, TScrollAmount ScrollAmount)>;
using TOnGetDragImage = std::function<void(TObject* Sender, TBitmap* DragImage, POINT StartDragPt, POINT& HotSpot,
                                           TColor& TransparentColor)>;

// The source side: the formats offered and the effects allowed. Reference counted: the
// manager holds the first reference and releases it when it goes; the drag loop adds its
// own while it runs.
class TDragSourceManager : public ComObject<IDropSource>, public TPersistent {
public:
  explicit TDragSourceManager(TCustomOLEDragManager* Owner);
  std::string ClassName() const override { return "TDragSourceManager"; }
  TDragEffects DragEffects() const { return FDragEffects; }
  void SetDragEffects(TDragEffects Value) { FDragEffects = Value; }
  TFormatsCollection* Formats() const { return FFormats.get(); }
  void SetFormats(const TFormatsCollection* Value) { FFormats->Assign(Value); }
  // True while StartDrag runs.
  bool Dragging() const { return FDragging; }
  // Runs one drag from ScreenPoint with the given button; returns when it ends. A new
  // data object gets a copy of Formats; OnSourceDragStart fires before the loop and
  // OnSourceDragEnd after it (also when the loop throws), with the effect the target
  // answered and, as an optimized move, a "Performed DropEffect" of move that the target
  // wrote while answering something else. The mouse presses are reset at the end.
  virtual void StartDrag(TDragEffects Effects, POINT ScreenPoint, TDragMouseButton Button);
  // A new data object holding one reference for the caller: stored media are answered
  // from its formats, the rest rendered through RenderData.
  virtual IDataObject* CreateDataObject();
  // The owner's RenderFormat.
  virtual HRESULT RenderData(const FORMATETC& Format, STGMEDIUM& Medium);

  // Escape cancels; the release of the button that started the drag drops; otherwise
  // the drag goes on. OnSourceQueryContinueDrag may change the answer.
  HRESULT QueryContinueDrag(BOOL EscapePressed, DWORD KeyState) override;
  // The default cursors unless OnSourceGiveFeedback answers otherwise.
  HRESULT GiveFeedback(DWORD Effect) override;

  PUBLISHED(TDragSourceManager, TPersistent, PUBLISHED_PROPERTY(DragEffects, DragEffects, SetDragEffects),
            PUBLISHED_PROPERTY(Formats, Formats, SetFormats))

private:
  TCustomOLEDragManager* FOwner;
  TDragEffects FDragEffects;
  std::unique_ptr<TFormatsCollection> FFormats;
  bool FDragging = false;
};

// The target side: the formats taken and the effects accepted. Reference counted like
// the source side; the system's drop-target registry holds a reference while the control
// is registered. The data object of a drag and a module for each format it offers are
// held from DragEnter to DragLeave or Drop.
class TDropTargetManager : public ComObject<IDropTarget>, public TPersistent {
public:
  explicit TDropTargetManager(TCustomOLEDragManager* Owner);
  ~TDropTargetManager() override;
  std::string ClassName() const override { return "TDropTargetManager"; }
  TDropEffects DropEffects() const { return FDropEffects; }
  void SetDropEffects(TDropEffects Value) { FDropEffects = Value; }
  TFormatsCollection* Formats() const { return FFormats.get(); }
  void SetFormats(const TFormatsCollection* Value) { FFormats->Assign(Value); }
  // The scroll zones (see ScrollZones) of the last DragOver.
  int ScrollZoneFlags() const { return FScrollZones; }

  // E_INVALIDARG without Effect. The drop is allowed when the data offers an enabled
  // dropable format; OnTargetDropAllow may change that. *Effect becomes ChooseDropEffect
  // of the keys (none when refused) as the enter events leave it, never with the scroll
  // bit; the result is the one the advanced event set (S_OK otherwise).
  HRESULT DragEnter(IDataObject* Data, DWORD KeyState, POINTL Pt, DWORD* Effect) override;
  // As DragEnter for the effect. A held page or arrow key scrolls once (stopping
  // auto-scroll); otherwise auto-scroll starts while the point is in a scroll zone and
  // stops outside.
  HRESULT DragOver(DWORD KeyState, POINTL Pt, DWORD* Effect) override;
  // Stops scrolling, hides the drag image, fires the leave events and lets the drag's
  // data and modules go.
  HRESULT DragLeave() override;
  // Hands the drop to OnTargetFormatDrop one format at a time, in the list's order, for
  // each format the data gives and a module takes, until one says Handled. One that asks
  // for an optimized move gets "Performed DropEffect" move written into the data and the
  // answered effect set to none. Then the drop events; E_INVALIDARG without Effect.
  HRESULT Drop(IDataObject* Data, DWORD KeyState, POINTL Pt, DWORD* Effect) override;

  PUBLISHED(TDropTargetManager, TPersistent, PUBLISHED_PROPERTY(DropEffects, DropEffects, SetDropEffects),
            PUBLISHED_PROPERTY(Formats, Formats, SetFormats))

private:
  friend class TCustomOLEDragManager;
  DWORD Choose(DWORD KeyState, DWORD Effect) const;
  void ReleaseDrag();
  TCustomOLEDragManager* FOwner;
  TDropEffects FDropEffects;
  std::unique_ptr<TFormatsCollection> FFormats;
  IDataObject* FDataObject = nullptr;
  bool FAllowed = false;
  int FScrollZones = 0;
  POINT FLastPoint{};
  struct TModuleEntry {
    IUnknown* Module;
    int FormatIndex;
  };
  std::vector<TModuleEntry> FModules;
};

// The component. Owns its mouse manager and one reference to each side manager; the
// DragDropControl is not owned (its destruction is noticed). User-interface thread only.
class TCustomOLEDragManager : public TComponent {
public:
  static constexpr UINT_PTR StartDelayTimerID = 100, ScrollTimerID = 101;

  explicit TCustomOLEDragManager(TComponent* AOwner);
  ~TCustomOLEDragManager() override;
  std::string ClassName() const override { return "TCustomOLEDragManager"; }

  // Milliseconds between auto-scroll steps, and before the first one.
  unsigned AutoScrollDelay() const { return FAutoScrollDelay; }
  void SetAutoScrollDelay(unsigned Value) { FAutoScrollDelay = Value; }
  unsigned AutoScrollStartDelay() const { return FAutoScrollStartDelay; }
  void SetAutoScrollStartDelay(unsigned Value) { FAutoScrollStartDelay = Value; }
  // Setting it hooks the control's window procedure and registers it as a drop target
  // (again each time its window is made); the previous control is unhooked and revoked.
  // At design time the control is only remembered.
  TWinControl* DragDropControl() const { return FDragDropControl; }
  void SetDragDropControl(TWinControl* Value);
  // The setters copy the effects and formats of Value (null: nothing changes); the
  // managers themselves stay.
  TDropTargetManager* DropTargetManager() const { return FDropTargetManager; }
  void SetDropTargetManager(const TDropTargetManager* Value);
  TDragSourceManager* DragSourceManager() const { return FDragSourceManager; }
  void SetDragSourceManager(const TDragSourceManager* Value);
  TMouseManager* Mouse() const { return FMouse.get(); }
  void SetMouse(const TMouseManager* Value) { FMouse->Assign(Value); }
  TOLEDragType OLEDragType() const { return FOLEDragType; }
  void SetOLEDragType(TOLEDragType Value) { FOLEDragType = Value; }
  TDragManagerOptions Options() const { return FOptions; }
  void SetOptions(TDragManagerOptions Value) { FOptions = Value; }
  int ScrollBounds() const { return FScrollBounds; }
  void SetScrollBounds(int Value) { FScrollBounds = Value; }
  bool RegisteredAsDropTarget() const { return FRegistered; }
  // Registers or revokes the control's window as a drop target. Nothing at design time,
  // without a control or when already so; turning on without a window leaves it off
  // (the window's creation registers it), and a refused registration too.
  void RegisterDropTarget(bool On);
  // Whether an auto-scroll timer runs (the start delay or the repeating one).
  bool AutoScrollTimerRunning() const { return FStartDelayRunning || FScrollRunning; }

  TOnScrollRequest OnAfterAutoScroll;
  TOnGetDragImage OnGetDragImage;
  TOnScrollRequest OnScrollRequest;
  TOnDragAllow OnSourceDragAllow;
  TOnDragEnd OnSourceDragEnd;
  TOnDragStart OnSourceDragStart;
  TOnGiveFeedback OnSourceGiveFeedback;
  TOnFormatGetData OnSourceFormatGetData;
  TOnQueryContinueDrag OnSourceQueryContinueDrag;
  TOnAdvDragEnterDrop OnAdvTargetDrop;
  TOnAdvDragEnterDrop OnAdvTargetEnter;
  TOnAdvDragLeave OnAdvTargetLeave;
  TOnAdvDragOver OnAdvTargetOver;
  TOnDragTarget OnTargetDrop;
  TOnDropAllow OnTargetDropAllow;
  TOnDragTarget OnTargetEnter;
  TOnFormatDrop OnTargetFormatDrop;
  TOnDragLeave OnTargetLeave;
  TOnDragTarget OnTargetOver;

  // Renders a source format through a module of the registry: a stream module into a new
  // stream, a module of a handle kind into the first medium kind the request allows that
  // it fills, after OnSourceFormatGetData agreed. DV_E_FORMATETC without a module, when the
  // event refuses, the module gives nothing, or for a storage module (after the warning
  // "IStorage not implemented yet"); DV_E_TYMED when the request allows no kind it fills.
  virtual HRESULT RenderFormat(const FORMATETC& Format, STGMEDIUM& Medium);
  // The press point (client coordinates) of a button that moved far enough. After
  // OnSourceDragAllow agrees, an automatic manager with drag effects runs the drag
  // (StartDrag); a manual one only asks.
  void BeginDragFromMouse(TMouseBtn* Button, POINT ClientPoint);

protected:
  // Each fires its event when assigned; the key states are converted to TDragKeyStates
  // and the effects to their sets on the way.
  virtual void DoAfterAutoScroll(TScrollRequest Request, TScrollAmount Amount);
  virtual void DoGetDragImage(TBitmap* DragImage, POINT StartDragPt, POINT& HotSpot, TColor& TransparentColor);
  virtual void DoScrollRequest(TScrollRequest Request, TScrollAmount Amount);
  virtual void DoSourceDragAllow(TDragMouseButton Button, POINT DragPoint, bool& AllowDrag);
  virtual void DoSourceDragEnd(IDataObject* DataObject, TDragMouseButton Button, TDropEffectResult DropResult,
                               bool OptimizedMove);
  virtual void DoSourceDragStart(IDataObject* DataObject, POINT DragStart);
  virtual void DoSourceFormatGetData(IUnknown* Module, bool& Result);
  virtual void DoSourceGiveFeedback(DWORD Effect, HRESULT& Result);
  virtual void DoSourceQueryContinueDrag(bool EscapePressed, DWORD KeyState, HRESULT& Result);
  virtual void DoTargetFormatDrop(IUnknown* Module, DWORD KeyState, POINT Point, TDropEffects& Effect, bool& Handled,
                                  bool& OptimizedMove);
  virtual void DoTargetDropAllow(IDataObject* DataObject, DWORD KeyState, TDropEffects& Effect, bool& AllowDrop);
  // The advanced events, falling back to the plain ones (client point, effects without
  // the scroll bit) when unassigned.
  virtual void DoAdvTargetEnter(IDataObject* DataObject, DWORD KeyState, POINTL Pt, DWORD& Effect, HRESULT& Result);
  virtual void DoAdvTargetOver(DWORD KeyState, POINTL Pt, DWORD& Effect, HRESULT& Result);
  virtual void DoAdvTargetLeave(HRESULT& Result);
  virtual void DoAdvTargetDrop(IDataObject* DataObject, DWORD KeyState, POINTL Pt, DWORD& Effect, HRESULT& Result);
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  friend class TDragSourceManager;
  friend class TDropTargetManager;
  void DragDropControlWndProc(TMessage& Message);
  void PlainTargetEvent(const TOnDragTarget& Event, DWORD KeyState, POINTL Pt, DWORD& Effect);
  void AdvEnterOrDrop(const TOnAdvDragEnterDrop& Adv, const TOnDragTarget& Plain, IDataObject* DataObject,
                      DWORD KeyState, POINTL Pt, DWORD& Effect, HRESULT& Result);
  void ScrollRequest(TScrollRequest Request, TScrollAmount Amount);
  void StartAutoScroll();
  void StopAutoScroll();
  void AutoScrollTick();
  void DragImageBegin(POINT ScreenPoint);
  void DragImageEnd();
  void DragImageTargetEnter(POINT ScreenPoint);
  void DragImageTargetMove(POINT ScreenPoint);
  void DragImageTargetLeave();
  void DragImageShow(bool Show);

  unsigned FAutoScrollDelay = 100;
  unsigned FAutoScrollStartDelay = 500;
  TWinControl* FDragDropControl = nullptr;
  TWndMethod FOldWndProc;
  TDropTargetManager* FDropTargetManager;
  TDragSourceManager* FDragSourceManager;
  std::unique_ptr<TMouseManager> FMouse;
  TOLEDragType FOLEDragType = OLEdtAutomatic;
  TDragManagerOptions FOptions{dmoDragImages, dmoAutoScroll};
  int FScrollBounds = 10;
  bool FRegistered = false;
  bool FStartDelayRunning = false;
  bool FScrollRunning = false;
  HIMAGELIST FDragImages = nullptr;
  bool FSourceImageActive = false;
  bool FTargetImageActive = false;
  POINT FLastImagePoint{};
};

// The manager with its settings published.
class TOLEDragManager : public TCustomOLEDragManager {
public:
  using TCustomOLEDragManager::TCustomOLEDragManager;
  std::string ClassName() const override { return "TOLEDragManager"; }
  PUBLISHED(TOLEDragManager, TCustomOLEDragManager,
            PUBLISHED_PROPERTY(AutoScrollDelay, AutoScrollDelay, SetAutoScrollDelay),
            PUBLISHED_PROPERTY(AutoScrollStartDelay, AutoScrollStartDelay, SetAutoScrollStartDelay),
            PUBLISHED_PROPERTY(DragDropControl, DragDropControl, SetDragDropControl),
            PUBLISHED_PROPERTY(DropTargetManager, DropTargetManager, SetDropTargetManager),
            PUBLISHED_PROPERTY(DragSourceManager, DragSourceManager, SetDragSourceManager),
            PUBLISHED_PROPERTY(Mouse, Mouse, SetMouse), PUBLISHED_PROPERTY(OLEDragType, OLEDragType, SetOLEDragType),
            PUBLISHED_PROPERTY(Options, Options, SetOptions),
            PUBLISHED_PROPERTY(ScrollBounds, ScrollBounds, SetScrollBounds))
};

}  // namespace OLEDragManager
