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

TDragKeyStates KeyStateToDragKeyStates(DWORD KeyState);
TInternalEffects DropEffectToInternal(DWORD Effect);
DWORD InternalToDropEffect(TInternalEffects Effects);
TDropEffects DropEffectToDropEffects(DWORD Effect);
DWORD DropEffectsToDropEffect(TDropEffects Effects);
DWORD DragEffectsToDropEffect(TDragEffects Effects);
TDropEffectResult DropEffectToResult(DWORD Effect);
// The target's choice: the first of move, copy, link that the source allows, the target
// allows and the keys suggest (move without Ctrl or Shift, copy for Ctrl, link for both,
// nothing for Shift alone); else the first both allow; else none.
DWORD ChooseDropEffect(DWORD KeyState, DWORD SourceAllows, TDropEffects TargetAllows);
// The scroll zones of a client point (1 top, 2 bottom, 4 left, 8 right).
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

class TMouseManager : public TPersistent {
public:
  explicit TMouseManager(TCustomOLEDragManager* Owner);
  std::string ClassName() const override { return "TMouseManager"; }
  void Assign(const TPersistent* Source) override;
  TMouseBtn* Left() const { return FLeft.get(); }
  void SetLeft(const TMouseBtn* Value) { FLeft->Assign(Value); }
  TMouseBtn* Middle() const { return FMiddle.get(); }
  void SetMiddle(const TMouseBtn* Value) { FMiddle->Assign(Value); }
  TMouseBtn* Right() const { return FRight.get(); }
  void SetRight(const TMouseBtn* Value) { FRight->Assign(Value); }
  void MouseDown(TDragMouseButton Button, POINT ClientPoint);
  void MouseUp(TDragMouseButton Button);
  void MouseMove(POINT ClientPoint, DWORD KeyState);
  // The button recorded as pressed (left, right, middle first); null when none.
  TMouseBtn* PressedButton() const;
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

// The source side: the formats offered and the effects allowed.
class TDragSourceManager : public ComObject<IDropSource>, public TPersistent {
public:
  explicit TDragSourceManager(TCustomOLEDragManager* Owner);
  std::string ClassName() const override { return "TDragSourceManager"; }
  TDragEffects DragEffects() const { return FDragEffects; }
  void SetDragEffects(TDragEffects Value) { FDragEffects = Value; }
  TFormatsCollection* Formats() const { return FFormats.get(); }
  void SetFormats(const TFormatsCollection* Value) { FFormats->Assign(Value); }
  bool Dragging() const { return FDragging; }
  // Runs one drag from ScreenPoint with the given button; returns when it ends.
  virtual void StartDrag(TDragEffects Effects, POINT ScreenPoint, TDragMouseButton Button);
  virtual IDataObject* CreateDataObject();
  virtual HRESULT RenderData(const FORMATETC& Format, STGMEDIUM& Medium);

  HRESULT QueryContinueDrag(BOOL EscapePressed, DWORD KeyState) override;
  HRESULT GiveFeedback(DWORD Effect) override;

  PUBLISHED(TDragSourceManager, TPersistent, PUBLISHED_PROPERTY(DragEffects, DragEffects, SetDragEffects),
            PUBLISHED_PROPERTY(Formats, Formats, SetFormats))

private:
  TCustomOLEDragManager* FOwner;
  TDragEffects FDragEffects;
  std::unique_ptr<TFormatsCollection> FFormats;
  bool FDragging = false;
};

// The target side: the formats taken and the effects accepted.
class TDropTargetManager : public ComObject<IDropTarget>, public TPersistent {
public:
  explicit TDropTargetManager(TCustomOLEDragManager* Owner);
  ~TDropTargetManager() override;
  std::string ClassName() const override { return "TDropTargetManager"; }
  TDropEffects DropEffects() const { return FDropEffects; }
  void SetDropEffects(TDropEffects Value) { FDropEffects = Value; }
  TFormatsCollection* Formats() const { return FFormats.get(); }
  void SetFormats(const TFormatsCollection* Value) { FFormats->Assign(Value); }
  int ScrollZoneFlags() const { return FScrollZones; }

  HRESULT DragEnter(IDataObject* Data, DWORD KeyState, POINTL Pt, DWORD* Effect) override;
  HRESULT DragOver(DWORD KeyState, POINTL Pt, DWORD* Effect) override;
  HRESULT DragLeave() override;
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

class TCustomOLEDragManager : public TComponent {
public:
  static constexpr UINT_PTR StartDelayTimerID = 100, ScrollTimerID = 101;

  explicit TCustomOLEDragManager(TComponent* AOwner);
  ~TCustomOLEDragManager() override;
  std::string ClassName() const override { return "TCustomOLEDragManager"; }

  unsigned AutoScrollDelay() const { return FAutoScrollDelay; }
  void SetAutoScrollDelay(unsigned Value) { FAutoScrollDelay = Value; }
  unsigned AutoScrollStartDelay() const { return FAutoScrollStartDelay; }
  void SetAutoScrollStartDelay(unsigned Value) { FAutoScrollStartDelay = Value; }
  TWinControl* DragDropControl() const { return FDragDropControl; }
  void SetDragDropControl(TWinControl* Value);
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
  // The press point (client coordinates) of a button that moved far enough.
  void BeginDragFromMouse(TMouseBtn* Button, POINT ClientPoint);

protected:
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
