// The Hue push buttons: the button glyph that lays out and draws picture and caption,
// its shared cache of prepared state images, the windowed pop-up button and the
// window-less graphic button. UI thread only.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "hue/controls/HTMLRender.h"
#include "hue/controls/HueBtnCtl.h"
#include "hue/controls/HueVCLUtils_Draw.h"
#include "platform/gui/ImgList.h"
#include "platform/rtl/Classes_Bits.h"

class THueList;

enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };

// An image list of one image size whose slots are handed out and given back; freed
// slots keep their image and are reused.
class THueGlyphList : public TImageList {
public:
  THueGlyphList(int AWidth, int AHeight);
  ~THueGlyphList() override;
  std::string ClassName() const override { return "THueGlyphList"; }

  // The first free slot; appends an empty image when none is free.
  int AllocateIndex();
  // Image into a fresh slot, its mask made from MaskColor; returns the slot.
  int AddMaskedGlyph(TBitmap* Image, TColor MaskColor);
  // Frees the slot (the image stays); unused slots are ignored.
  void DeleteGlyph(int Index);
  // The number of live images.
  int GlyphCount() const { return FCount; }
  bool Used(int Index) const { return FUsed.Bits(Index); }

private:
  TBits FUsed;
  int FCount = 0;
};

// The glyph lists of every button, one per image size.
class THueGlyphCache : public TObject {
public:
  THueGlyphCache();
  ~THueGlyphCache() override;
  std::string ClassName() const override { return "THueGlyphCache"; }
  // The list of that size (searched from the newest), made when missing; the cache
  // owns it.
  THueGlyphList* GetList(int AWidth, int AHeight);
  // A list with no live image is removed and freed.
  void ReturnList(THueGlyphList* List);
  bool Empty() const;
  int ListCount() const;

private:
  std::unique_ptr<THueList> FGlyphLists;
};

// The one shared cache: made by the first glyph, freed by the glyph destructor that
// finds it empty. Null when no glyph exists.
THueGlyphCache* GlyphCache();

// The picture of one button and the drawing of its content. Owned by its button.
class THueButtonGlyph : public TObject {
public:
  THueButtonGlyph();
  ~THueButtonGlyph() override;
  std::string ClassName() const override { return "THueButtonGlyph"; }

  TCustomImageList* Images() const { return FImages; }
  void SetImages(TCustomImageList* Value);
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int Value);
  bool UseImageList = false;
  TIcon* Icon() const { return FIcon.get(); }
  bool UseIcon() const { return FUseIcon; }
  void SetUseIcon(bool Value);
  TBitmap* Glyph() const { return FOriginal.get(); }
  void SetGlyph(TBitmap* Value);
  int NumGlyphs() const { return FNumGlyphs; }
  // 0 and the current value are ignored; an explicit value wins over the derived one.
  void SetNumGlyphs(int Value);
  TColor TransparentColor() const { return FTransparentColor; }
  THueGlyphList* GlyphList() const { return FGlyphList; }
  int Indexes(int State) const { return FIndexs[static_cast<size_t>(State)]; }
  bool Stretched() const { return FStretched; }
  int StretchedWidth() const { return FStretchedWidth; }
  int StretchedHeight() const { return FStretchedHeight; }

  TNotifyEvent OnChange;

  // Drops every prepared image and gives the glyph list back.
  void Invalidate();
  // The slot in GlyphList of the prepared image of State (0..4), made when missing; -1
  // for an empty glyph.
  int CreateButtonGlyph(int State);
  // Recomputes NumGlyphs from the bitmap's shape.
  void UpdateNumGlyphs();

  // Positions of picture and caption inside Client (the arrow strip excluded). Sizes
  // divide with truncation; a picture too big for the face is shrunk (Stretched).
  void CalcButtonLayout(TCanvas* Canvas, const RECT& Client, POINT Offset, const std::u16string& Caption,
                        TButtonLayout Layout, int Margin, int Spacing, POINT& GlyphPos, RECT& TextBounds,
                        bool ShowGlyph, bool ShowText, bool MultiLine, int ArrowWidth, bool ThemedText,
                        HTHEME Theme, int Part, int ThemeState, bool IsHTML, THueHTMLRender* Render);
  void DrawButtonGlyph(TCanvas* Canvas, POINT GlyphPos, int State, bool Transparent, TColor Color,
                       bool AlphaBlended);
  void DrawButtonText(TCanvas* Canvas, const std::u16string& Caption, RECT& TextBounds, int State, bool MultiLine,
                      TAlignment Alignment, bool Transparent, THueTextDrawType TextDrawType, bool ThemedText,
                      HTHEME Theme, int Part, int ThemeState, bool ShowAccel, bool IsHTML, THueHTMLRender* Render,
                      bool EtchDisabled);
  // Lays out and draws; returns the caption rectangle as drawn.
  RECT Draw(TCanvas* Canvas, const RECT& Client, POINT Offset, const std::u16string& Caption, TButtonLayout Layout,
            int Margin, int Spacing, int State, int GlyphState, TAlignment Alignment, bool Transparent,
            bool MultiLine, bool Focused, bool ShowGlyph, bool ShowText, int ArrowWidth,
            THueTextDrawType TextDrawType, TColor Color, bool ThemedText, HTHEME Theme, int Part, int ThemeState,
            bool ShowAccel, bool AlphaBlended, bool IsHTML, THueHTMLRender* Render, bool EtchDisabled);

private:
  void GlyphChanged(TObject* Sender);
  void IconChanged(TObject* Sender);
  void DrawStretched(TCanvas* Canvas, POINT GlyphPos, TBitmap& Work, bool AlphaBlended);

  TCustomImageList* FImages = nullptr;
  int FImageIndex = -1;
  std::unique_ptr<TIcon> FIcon;
  bool FUseIcon = false;
  std::unique_ptr<TBitmap> FOriginal;
  THueGlyphList* FGlyphList = nullptr;
  std::array<int, 5> FIndexs{-1, -1, -1, -1, -1};
  TColor FTransparentColor = clOlive;
  int FNumGlyphs = 1;
  bool FStretched = false;
  int FStretchedWidth = 0;
  int FStretchedHeight = 0;
};

// Embosses Bitmap in place: the pixels of its canvas brush colour become the face, the
// others a highlight edge at (1, 1) under a shadow.
void CreateDisabledBitmap(TBitmap* Bitmap);
