// The framework's image list over the common-controls list: add and draw images,
// normal, transparent, blended, disabled, with overlays.
// Used on the thread that runs the windows. An image index out of range, or an image
// that cannot replace one, raises EInvalidGraphic. The list owns its handle unless it
// shares the images (ShareImages), and it tells its change links of every change; a
// link must leave the list (UnRegisterChanges) before it goes.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gui/CommCtrl.h"
#include "platform/gui/Graphics.h"

enum TDrawingStyle { dsFocus, dsSelected, dsNormal, dsTransparent };
enum TImageType { itImage, itMask };

class TCustomImageList;

// A user's registration with an image list: OnChange runs on every change of the
// list. Freeing the link unregisters it; freeing the list clears Sender.
class TChangeLink : public TObject {
public:
  ~TChangeLink() override;
  std::string ClassName() const override { return "TChangeLink"; }
  TCustomImageList* Sender = nullptr;
  TNotifyEvent OnChange;
  void Change();
};

// A component, so forms stream it; it owns its common-controls list.
class TCustomImageList : public TComponent {
public:
  explicit TCustomImageList(TComponent* AOwner);
  TCustomImageList(int AWidth, int AHeight);  // no owner
  ~TCustomImageList() override;
  std::string ClassName() const override { return "TCustomImageList"; }

  // Design-time position: left in the low word, top in the high word.
  std::int32_t DesignInfo = 0;

  HIMAGELIST Handle() const { return FHandle; }
  // Takes another list's handle as this list's images (its size becomes the list's).
  // With ShareImages the handle is never destroyed by this list; a list made afresh
  // (SetSize, SetMasked) is the list's own again.
  void SetHandle(HIMAGELIST Value);
  void SetShareImages(bool Value) { FShareImages = Value; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  void SetSize(int AWidth, int AHeight);  // clears the list
  int Count() const { return ImageList_GetImageCount(FHandle); }
  bool Masked() const { return FMasked; }
  void SetMasked(bool Value);  // recreates the list, empty
  TColor BkColor() const { return FBkColor; }
  void SetBkColor(TColor Value);
  TColor BlendColor = clNone;
  TDrawingStyle DrawingStyle = dsNormal;
  TImageType ImageType = itImage;

  // Growth step of the list's storage; kept for streaming, the list grows as it must.
  int AllocBy() const { return FAllocBy; }
  void SetAllocBy(int Value) { FAllocBy = Value; }

  int Add(TBitmap* Image, TBitmap* Mask);
  int AddMasked(TBitmap* Image, TColor MaskColor);
  void Replace(int Index, TBitmap* Image, TBitmap* Mask);
  // Replaces image Index, its mask made from the pixels of MaskColor; EInvalidGraphic
  // "Failed to replace image" for a bad index.
  void ReplaceMasked(int Index, TBitmap* NewImage, TColor MaskColor);
  void Delete(int Index);
  void Clear();
  bool Overlay(int ImageIndex, int OverlayIndex);  // OverlayIndex 0..14
  void GetBitmap(int Index, TBitmap* Image);
  // Image Index as a Width x Height 32-bit bitmap (masked pixels black) and its mask as a
  // 1-bit bitmap (white where transparent; all black for an unmasked list). False for a
  // bad index; either bitmap may be null.
  bool GetImages(int Index, TBitmap* Image, TBitmap* Mask);

  void RegisterChanges(TChangeLink* Value);
  void UnRegisterChanges(TChangeLink* Value);

  void Draw(TCanvas* Canvas, int X, int Y, int Index, bool Enabled = true);
  void Draw(TCanvas* Canvas, int X, int Y, int Index, TDrawingStyle ADrawingStyle, TImageType AImageType,
            bool Enabled = true);
  void DrawOverlay(TCanvas* Canvas, int X, int Y, int ImageIndex, int Overlay, bool Enabled = true);

  TNotifyEvent OnChange;

protected:
  virtual void DoDraw(int Index, TCanvas* Canvas, int X, int Y, UINT Style, bool Enabled);
  void Change();

private:
  void Recreate();
  std::vector<TChangeLink*> FLinks;
  int FAllocBy = 4;
  HIMAGELIST FHandle = nullptr;
  int FWidth, FHeight;
  bool FMasked = true;
  bool FShareImages = false;
  TColor FBkColor = clNone;
};

class TImageList : public TCustomImageList {
public:
  using TCustomImageList::TCustomImageList;
  std::string ClassName() const override { return "TImageList"; }
};
