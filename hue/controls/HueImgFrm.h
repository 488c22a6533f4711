// The image form: a form-wide background (a colour, a tiled, stretched, centred or
// top-left picture, or a gradient) painted under every Hue control that names it, so
// the controls look transparent; optionally the form is dragged by its bare areas.
//
// The image form hooks the window procedure of its real control (Control, or the form
// that owns it) and takes over its erasing. Clients keep a TImgFormChangeLink
// registered; links and image forms may be destroyed in either order.
// Threads: user-interface thread only.
#pragma once

#include <memory>
#include <vector>

#include "hue/HueHook.h"
#include "hue/controls/HueExtBkgnd.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Forms.h"

// Private messages of the image-form protocol.
inline constexpr UINT ELM_BKGNDCHANGED = 0x1CF5;  // the background under the receiver moved
inline constexpr UINT ELM_PAINTSOWNBKGND = 0x1CF7;  // nonzero: the control erases itself
inline constexpr UINT ELM_GETBKGNDRECT = 0x092E;  // LParam: RECT* the background is laid over

class TCustomElImageForm;

// A client's registration with an image form. Destroying it unregisters it.
class TImgFormChangeLink : public TObject {
public:
  TImgFormChangeLink() = default;
  ~TImgFormChangeLink() override;
  TImgFormChangeLink(const TImgFormChangeLink&) = delete;
  TImgFormChangeLink& operator=(const TImgFormChangeLink&) = delete;
  std::string ClassName() const override { return "TImgFormChangeLink"; }
  // Fires OnChange(Sender).
  virtual void Change();
  TCustomElImageForm* ImageForm() const { return FImageForm; }

  TObject* Sender = nullptr;
  TNotifyEvent OnChange;

private:
  friend class TCustomElImageForm;
  TCustomElImageForm* FImageForm = nullptr;
};

// Thread that runs the windows only. Owns its bitmaps and hook; the controls, the image
// and the registered change links are only referred to (a link unregisters itself).
class TCustomElImageForm : public TComponent {
public:
  explicit TCustomElImageForm(TComponent* AOwner);
  // Releases the hook and unregisters every link still registered.
  ~TCustomElImageForm() override;
  std::string ClassName() const override { return "TCustomElImageForm"; }

  void RegisterChanges(TImgFormChangeLink* Link);
  void UnregisterChanges(TImgFormChangeLink* Link);
  // Change of every registered link, in the order they registered.
  void DoChange();
  // Control when set, else the owner (when it is a windowed control).
  TWinControl* GetRealControl() const;
  // Paints R of DC; Origin is where the DC's point (0, 0) lies in the real control's
  // client coordinates. UseEx lays a picture out from R's own origin (the erase).
  void PaintBkgnd(HDC DC, const RECT& R, bool UseEx, POINT Origin);

  TWinControl* Control() const { return FControl; }
  void SetControl(TWinControl* Value);
  TControl* CaptionControl() const { return FCaptionControl; }
  void SetCaptionControl(TControl* Value);
  bool MoveForm = false;
  // The picture whose non-transparent pixels shape the window (with ChangeFormRegion).
  TImage* FormImage() const { return FFormImage; }
  void SetFormImage(TImage* Value);
  bool ChangeFormRegion() const { return FChangeFormRegion; }
  void SetChangeFormRegion(bool Value);
  // The colour of FormImage treated as transparent: its picture's bottom-left pixel,
  // refreshed whenever the picture changes.
  TColor TransparentColor() const { return FTransparentColor; }
  void SetTransparentColor(TColor Value);
  // True while a region of the image form shapes the real control's window.
  bool RegionApplied() const { return FRegionApplied; }
  TBitmap* Background() const { return FBackground.get(); }
  // Copies the picture.
  void SetBackground(TBitmap* Value);
  THueBkGndType BackgroundType() const { return FBackgroundType; }
  void SetBackgroundType(THueBkGndType Value);
  TColor GradientStartColor() const { return FGradientStartColor; }
  void SetGradientStartColor(TColor Value);
  TColor GradientEndColor() const { return FGradientEndColor; }
  void SetGradientEndColor(TColor Value);
  int GradientSteps() const { return FGradientSteps; }
  void SetGradientSteps(int Value);
  // The stretched copy of Background (bgtStretchBitmap with a picture only).
  TBitmap* StretchedBackground() const { return FStretched.get(); }
  int LinkCount() const { return static_cast<int>(FLinks.size()); }

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void Loaded() override;

private:
  void AttachHook();
  void ReleaseHook();
  void BeforeProcess(TMessage& Msg, bool& Handled);
  void AfterProcess(TMessage& Msg, bool& Handled);
  void BackgroundChanged();
  void RebuildStretched();
  void InvalidateControl(bool Erase);
  void ApplyFormRegion();
  void RemoveFormRegion();
  void FormImageChanged();
  TBitmap* FormBitmap() const;
  void BroadcastMoved();

  TWinControl* FControl = nullptr;
  TControl* FCaptionControl = nullptr;
  TImage* FFormImage = nullptr;
  TNotifyEvent FSavedPictureChange;
  bool FChangeFormRegion = false;
  TColor FTransparentColor = clNone;
  bool FRegionApplied = false;
  std::unique_ptr<TBitmap> FBackground;
  std::unique_ptr<TBitmap> FStretched;
  THueBkGndType FBackgroundType = bgtColorFill;
  TColor FGradientStartColor = 0;
  TColor FGradientEndColor = 0;
  int FGradientSteps = 16;
  std::unique_ptr<THueHook> FHook;
  std::vector<TImgFormChangeLink*> FLinks;  // not owned
  bool FInSize = false;
};

class THueImageForm : public TCustomElImageForm {
public:
  using TCustomElImageForm::TCustomElImageForm;
  std::string ClassName() const override { return "THueImageForm"; }
};

// The region of Bitmap's pixels that are not TransparentColor (each channel within
// Tolerance above it): one rectangle per run of such pixels per row. 0 for a null
// bitmap; a region without rectangles for a picture entirely of that colour. The
// caller owns the region. Raises EAssertionFailed when the region cannot be made.
HRGN BitmapToRegion(TBitmap* Bitmap, TColor TransparentColor, BYTE Tolerance);

// The client side of the protocol, for every Hue control that supports ImageForm:
// answers ELM_PAINTSOWNBKGND (PaintsOwnBkgnd), writes BkgndRect (when given) on
// ELM_GETBKGNDRECT, and on ELM_BKGNDCHANGED repaints the client and posts the message on
// to its windowed children. True when the message was one of the three.
bool HueImageFormClientMessage(TWinControl* Client, TMessage& Message, bool PaintsOwnBkgnd = false,
                               const RECT* BkgndRect = nullptr);

// Paints the image form's background under R (client coordinates) of a client control
// into DC. A rectangle reaching outside the real control's client area is filled with
// the client's colour instead. False (nothing painted) for a colour-fill image form, at
// design time, or when the client is the real control itself (its erase paints).
bool PaintImageFormBackground(TControl* Client, TCustomElImageForm* Form, HDC DC, const RECT& R);

// Moves a client's registration from its image form to Value: Field names the client's
// image form, Link its registration; free notifications follow. True when it changed.
bool HueSwitchImageForm(TComponent* Client, THueImageForm*& Field, THueImageForm* Value, TImgFormChangeLink* Link);

// Paints the parent's background under R (client coordinates) of Control into DC: the
// parent erases and paints into the DC with its origin moved to Control's place.
void HuePaintParentBackground(TWinControl* Control, HDC DC, const RECT& R);
