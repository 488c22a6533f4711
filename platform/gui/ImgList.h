// The framework's image list over the common-controls list: add and draw images,
// normal, transparent, blended, disabled, with overlays.
#pragma once

#include <vector>

#include "platform/gui/CommCtrl.h"
#include "platform/gui/Graphics.h"

enum TDrawingStyle { dsFocus, dsSelected, dsNormal, dsTransparent };
enum TImageType { itImage, itMask };

class TCustomImageList : public TPersistent {
public:
  TCustomImageList(int AWidth = 16, int AHeight = 16);
  ~TCustomImageList() override;
  std::string ClassName() const override { return "TCustomImageList"; }

  HIMAGELIST Handle() const { return handle_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetSize(int AWidth, int AHeight);  // clears the list
  int Count() const { return ImageList_GetImageCount(handle_); }
  bool Masked() const { return masked_; }
  void SetMasked(bool Value);  // recreates the list, empty
  TColor BkColor() const { return bkColor_; }
  void SetBkColor(TColor Value);
  TColor BlendColor = clNone;
  TDrawingStyle DrawingStyle = dsNormal;
  TImageType ImageType = itImage;

  int Add(TBitmap* Image, TBitmap* Mask);
  int AddMasked(TBitmap* Image, TColor MaskColor);
  int AddIcon(TIcon* Image);
  void Replace(int Index, TBitmap* Image, TBitmap* Mask);
  void Delete(int Index);
  void Clear();
  bool Overlay(int ImageIndex, int OverlayIndex);  // OverlayIndex 0..14
  void GetBitmap(int Index, TBitmap* Image);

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
  HIMAGELIST handle_ = nullptr;
  int width_, height_;
  bool masked_ = true;
  TColor bkColor_ = clNone;
};
