// The button glyph: the shared cache of prepared state images and the layout and drawing of picture
// and caption; shared by the windowed and the graphic buttons.
#include <algorithm>

#include "hue/HueList.h"
#include "hue/controls/HuePopBtn.h"
#include "platform/gui/UxTheme.h"

// ---------------------------------------------------------------------------------
// Glyph lists and the cache

THueGlyphList::THueGlyphList(int AWidth, int AHeight) : TImageList(AWidth, AHeight) {}

THueGlyphList::~THueGlyphList() = default;

// FUsed holds one bit per image slot, and OpenBit gives the lowest clear bit or, when all are set,
// the size of the set. A freed slot is thus reused before the list grows. With slots 0 to 2 taken
// the index is 3, which equals Count(), so an image is appended; had slot 1 been freed, 1 would
// come back and nothing would be added.
int THueGlyphList::AllocateIndex() {
  int index = FUsed.OpenBit();
  if (index >= Count()) {
    // No free slot: an empty image of the list's size is appended.
    TBitmap blank;
    blank.SetSize(Width(), Height());
    index = Add(&blank, nullptr);
    // The bit set grows in step with the image list, so that bit index exists when it is set
    // below.
    FUsed.SetSize(index + 1);
  }
  FUsed.SetBits(index, true);
  return index;
}

// The slot's earlier picture is simply overwritten, which is why freed slots need no wiping.
// FCount goes up here and down in DeleteGlyph, so it follows the pictures in use and not the
// number of slots.
int THueGlyphList::AddMaskedGlyph(TBitmap* Image, TColor MaskColor) {
  const int index = AllocateIndex();
  ReplaceMasked(index, Image, MaskColor);
  ++FCount;
  return index;
}

// Only the bit is cleared; the image stays in the list, because removing it would shift the
// indices that other buttons hold. The test of the bit keeps a second call for the same index from
// lowering FCount twice.
void THueGlyphList::DeleteGlyph(int Index) {
  if (Index < 0 || !FUsed.Bits(Index)) return;
  --FCount;
  FUsed.SetBits(Index, false);
}

THueGlyphCache::THueGlyphCache() : FGlyphLists(std::make_unique<THueList>()) {}

// The cache owns its lists but stores them as untyped pointers, so each must be cast back for its
// destructor to run.
THueGlyphCache::~THueGlyphCache() {
  for (int i = 0; i < FGlyphLists->Count(); ++i) delete static_cast<THueGlyphList*>(FGlyphLists->GetItem(i));
  FGlyphLists->Clear();
}

// Lists are keyed by exact image size, so buttons with equal cell sizes share one list and each
// keeps just its own indices. A new list holds no picture yet; the caller has to add one, since
// ReturnList deletes a list without pictures.
THueGlyphList* THueGlyphCache::GetList(int AWidth, int AHeight) {
  for (int i = FGlyphLists->Count() - 1; i >= 0; --i) {
    auto* list = static_cast<THueGlyphList*>(FGlyphLists->GetItem(i));
    if (list->Width() == AWidth && list->Height() == AHeight) return list;
  }
  auto* list = new THueGlyphList(AWidth, AHeight);
  FGlyphLists->Add(list);
  return list;
}

void THueGlyphCache::ReturnList(THueGlyphList* List) {
  // A list that still carries pictures, such as those of another button, stays. An unused one
  // leaves the cache before it is deleted, so that GetList cannot find a dangling pointer.
  if (!List || List->GlyphCount() != 0) return;
  FGlyphLists->Remove(List);
  delete List;
}

bool THueGlyphCache::Empty() const { return FGlyphLists->Count() == 0; }
int THueGlyphCache::ListCount() const { return FGlyphLists->Count(); }

namespace {
// Made by the first button glyph and deleted by a glyph destructor that finds it empty. It can
// therefore be null, also for callers of GlyphCache().
THueGlyphCache* HueGlyphCacheInstance = nullptr;
}  // namespace

THueGlyphCache* GlyphCache() { return HueGlyphCacheInstance; }

// ---------------------------------------------------------------------------------
// The button glyph

THueButtonGlyph::THueButtonGlyph() : FIcon(std::make_unique<TIcon>()), FOriginal(std::make_unique<TBitmap>()) {
  FOriginal->OnChange = [this](TObject* Sender) { GlyphChanged(Sender); };
  FIcon->OnChange = [this](TObject* Sender) { IconChanged(Sender); };
  if (!HueGlyphCacheInstance) HueGlyphCacheInstance = new THueGlyphCache();
}

THueButtonGlyph::~THueButtonGlyph() {
  // The pointer is already null while the bitmap is being destroyed, so a change reported at that
  // moment is turned away by the first test in GlyphChanged.
  FOriginal.reset();
  Invalidate();
  // Invalidate has just given the list back. Other buttons may still live without prepared images;
  // CreateButtonGlyph makes a new cache when one of them needs it.
  if (HueGlyphCacheInstance && HueGlyphCacheInstance->Empty()) {
    delete HueGlyphCacheInstance;
    HueGlyphCacheInstance = nullptr;
  }
  FIcon.reset();
}

// Frees this button's slots first and offers the list back afterwards, because ReturnList keeps a
// list that still counts pictures. FGlyphList is dropped even if the list lives on: the next
// picture may have another cell size and so belong to another list.
void THueButtonGlyph::Invalidate() {
  for (int& index : FIndexs) {
    if (index != -1 && FGlyphList) FGlyphList->DeleteGlyph(index);
    index = -1;
  }
  if (FGlyphList && HueGlyphCacheInstance) HueGlyphCacheInstance->ReturnList(FGlyphList);
  FGlyphList = nullptr;
}

void THueButtonGlyph::SetImageIndex(int Value) {
  if (FImageIndex == Value) return;
  FImageIndex = Value;
  Invalidate();
  if (OnChange) OnChange(this);
}

void THueButtonGlyph::SetImages(TCustomImageList* Value) {
  if (FImages == Value) return;
  FImages = Value;
  Invalidate();
  if (OnChange) OnChange(this);
}

void THueButtonGlyph::SetUseIcon(bool Value) {
  if (FUseIcon == Value) return;
  FUseIcon = Value;
  Invalidate();
}

void THueButtonGlyph::IconChanged(TObject*) {
  // Without an icon the flag goes off, so layout and drawing turn to the bitmap again.
  if (FIcon->Empty()) FUseIcon = false;
  Invalidate();
  if (OnChange) OnChange(this);
}

// UpdateNumGlyphs can call SetNumGlyphs, which calls back into this method. The recursion ends as
// soon as the derived count equals FNumGlyphs, where SetNumGlyphs returns at once.
void THueButtonGlyph::GlyphChanged(TObject* Sender) {
  if (!FOriginal || Sender != FOriginal.get()) return;
  FTransparentColor = FOriginal->TransparentColor();
  UpdateNumGlyphs();
  Invalidate();
  if (OnChange) OnChange(this);
}

void THueButtonGlyph::UpdateNumGlyphs() {
  if (FOriginal && !FOriginal->Empty() && FOriginal->Height() > 0) {
    FTransparentColor = FOriginal->TransparentColor();
    const int w = FOriginal->Width(), h = FOriginal->Height();
    // The bitmap is read as a strip of square cells: 64x16 gives 4 and 16x16 gives 1. A strip of
    // five or more squares, such as 96x16, counts as one wide picture. If the width is no multiple
    // of the height, as in 40x16, the present count is kept.
    if (w % h == 0) {
      const int quotient = w / h;
      SetNumGlyphs(quotient < 5 ? quotient : 1);
    }
  } else {
    SetNumGlyphs(1);
  }
}

void THueButtonGlyph::SetGlyph(TBitmap* Value) {
  Invalidate();
  if (Value) FOriginal->Assign(Value);
  else FOriginal->Assign(nullptr);
  if (Value) FTransparentColor = Value->TransparentColor();
}

// A count set by the caller wins over the one derived from the bitmap's shape. GlyphChanged may
// replace the value just stored, so it is stored again at the end: for a 64x16 bitmap, setting 2
// lets the nested call make it 4, and the last line brings back 2. Zero is refused because the
// cell width is found by dividing by this count.
void THueButtonGlyph::SetNumGlyphs(int Value) {
  if (Value == FNumGlyphs || Value == 0) return;
  Invalidate();
  FNumGlyphs = Value;
  GlyphChanged(FOriginal.get());
  FNumGlyphs = Value;
}

namespace {

// A device context over a fresh monochrome bitmap; frees both.
struct HueMonoMask {
  HueMonoMask(int w, int h) : dc(CreateCompatibleDC(nullptr)), bm(CreateBitmap(w, h, 1, 1, nullptr)) {
    old = SelectObject(dc, bm);
  }
  ~HueMonoMask() {
    // GDI does not delete a bitmap that is still selected into a device context, so the old one
    // goes back in first.
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
  }
  // A copy would free the same GDI handles a second time.
  HueMonoMask(const HueMonoMask&) = delete;
  HueMonoMask& operator=(const HueMonoMask&) = delete;
  HDC dc;
  HBITMAP bm;
  HGDIOBJ old;
};

// The raster operation that paints the brush where the monochrome source maps to
// white and keeps the destination elsewhere.
constexpr DWORD HueRopDSPDxax = 0xE20746;

// Paints the pixels of Target where Mask maps to white (text black, background white,
// or the reverse with Inverted) in Color.
void HuePaintMasked(TCanvas* Target, int X, int Y, int W, int H, HDC Mask, TColor Color, bool Inverted) {
  HDC dc = Target->Handle();
  Target->Brush()->SetColor(Color);
  HGDIOBJ oldBrush = SelectObject(dc, Target->Brush()->Handle());
  // When a monochrome source is copied to a colour target, GDI turns 0 bits into the text colour
  // and 1 bits into the background colour. The plain case therefore paints where the mask is 1,
  // the inverted case where it is 0.
  COLORREF oldText = SetTextColor(dc, Inverted ? RGB(255, 255, 255) : RGB(0, 0, 0));
  COLORREF oldBk = SetBkColor(dc, Inverted ? RGB(0, 0, 0) : RGB(255, 255, 255));
  BitBlt(dc, X, Y, W, H, Mask, 0, 0, HueRopDSPDxax);
  SetTextColor(dc, oldText);
  SetBkColor(dc, oldBk);
  SelectObject(dc, oldBrush);
}

// Sets the mask's pixels where Source (at SrcX) has Key: the background colour of a
// colour-to-monochrome copy becomes set.
void HueMaskOfColor(HDC Mask, int W, int H, HDC Source, int SrcX, TColor Key) {
  // Key may be a system colour constant, which GDI cannot compare with pixels; ColorToRGB resolves
  // it. The background colour that counts here is that of the source, not of the mask.
  COLORREF oldBk = SetBkColor(Source, ColorToRGB(Key));
  BitBlt(Mask, 0, 0, W, H, Source, SrcX, 0, SRCCOPY);
  SetBkColor(Source, oldBk);
}

// The bottom-left pixel of a work bitmap as a plain RGB colour (the pixel read carries
// the alpha byte, which would read as a system colour).
TColor HueBottomLeftKey(TBitmap& Work) { return Work.Canvas()->Pixel(0, Work.Height() - 1) & 0xFFFFFF; }

}  // namespace

// Returns the index in FGlyphList of the image for State, made on first use and then remembered in
// FIndexs until Invalidate. The result is -1 when there is no bitmap or it is too narrow to give
// each cell a pixel.
int THueButtonGlyph::CreateButtonGlyph(int State) {
  if (State < 0 || State > 4) State = 0;
  // Without a third cell there is no picture for state 2, so it shares the image and the slot of
  // state 0.
  if (State == 2 && FNumGlyphs < 3) State = 0;
  if (FIndexs[static_cast<size_t>(State)] != -1) return FIndexs[static_cast<size_t>(State)];
  if (!FOriginal || FOriginal->Width() == 0 || FOriginal->Height() == 0) return -1;
  // The width is that of one cell: a 64 pixel strip with four glyphs gives 16.
  const int w = FOriginal->Width() / FNumGlyphs, h = FOriginal->Height();
  if (w <= 0) return -1;
  if (!FGlyphList) {
    if (!HueGlyphCacheInstance) HueGlyphCacheInstance = new THueGlyphCache();
    FGlyphList = HueGlyphCacheInstance->GetList(w, h);
  }
  TBitmap work;
  work.SetSize(w, h);
  work.Canvas()->Brush()->SetColor(clBtnFace);
  // A state without a cell of its own borrows the first one. With two glyphs, state 3 shows cell 0
  // but still gets its own slot in FIndexs.
  const int cell = State >= FNumGlyphs ? 0 : State;
  const RECT dest{0, 0, w, h};
  const RECT src{cell * w, 0, (cell + 1) * w, h};
  HDC glyphDC = FOriginal->Canvas()->Handle();
  int index;
  if (State != 1) {
    work.Canvas()->CopyRect(dest, FOriginal->Canvas(), src);
    index = FGlyphList->AddMaskedGlyph(&work, clDefault);
  } else {
    if (FNumGlyphs > 1) {
      // The glyph's own disabled image, recoloured to the system's colours.
      work.Canvas()->CopyRect(dest, FOriginal->Canvas(), src);
      // Each mask is taken from the source bitmap and not from work, so a colour painted in one
      // pass is not matched again in the next. The transparent colour comes last and so wins if it
      // is also white or gray. With 16 pixel cells, src.left is 16 here.
      const TColor keys[3] = {clWhite, clGray, FTransparentColor};
      const TColor targets[3] = {clBtnHighlight, clBtnShadow, clBtnFace};
      for (int pass = 0; pass < 3; ++pass) {
        HueMonoMask mask(w, h);
        HueMaskOfColor(mask.dc, w, h, glyphDC, src.left, keys[pass]);
        HuePaintMasked(work.Canvas(), 0, 0, w, h, mask.dc, targets[pass], false);
      }
    } else {
      // A made disabled image: the glyph's black pixels embossed.
      HueMonoMask mask(w, h);
      if (FOriginal->Monochrome()) {
        // Through colour first (text white), then against white: the same mapping.
        TBitmap colour;
        // A copy from one monochrome bitmap to another moves the bits without comparing colours,
        // so the glyph is expanded into a colour bitmap before the key is applied.
        colour.SetSize(w, h);
        HDC cdc = colour.Canvas()->Handle();
        COLORREF oldText = SetTextColor(cdc, RGB(255, 255, 255));
        COLORREF oldBk = SetBkColor(cdc, RGB(0, 0, 0));
        BitBlt(cdc, 0, 0, w, h, glyphDC, 0, 0, SRCCOPY);
        SetTextColor(cdc, oldText);
        SetBkColor(cdc, oldBk);
        HueMaskOfColor(mask.dc, w, h, cdc, 0, clBlack);
      } else {
        HueMaskOfColor(mask.dc, w, h, glyphDC, 0, clBlack);
      }
      work.Canvas()->Brush()->SetColor(cl3DDkShadow);
      work.Canvas()->FillRect(dest);
      // The highlight goes one pixel right and down, and the shadow is painted after it. Where the
      // two overlap the shadow wins, leaving the highlight as a rim at the lower right.
      HuePaintMasked(work.Canvas(), 1, 1, w, h, mask.dc, clBtnHighlight, false);
      HuePaintMasked(work.Canvas(), 0, 0, w, h, mask.dc, clBtnShadow, false);
    }
    index = FGlyphList->AddMaskedGlyph(&work, clDefault);
  }
  FIndexs[static_cast<size_t>(State)] = index;
  return index;
}

// Embosses the bitmap in place. The caller must first set the brush of the bitmap's canvas to the
// picture's background colour, since every pixel of another colour is taken as part of the
// picture.
void CreateDisabledBitmap(TBitmap* Bitmap) {
  if (!Bitmap || Bitmap->Empty()) return;
  const int w = Bitmap->Width(), h = Bitmap->Height();
  TCanvas* canvas = Bitmap->Canvas();
  HueMonoMask mask(w, h);
  // The mask has to be taken before the fill below wipes the picture.
  HueMaskOfColor(mask.dc, w, h, canvas->Handle(), 0, canvas->Brush()->Color());
  const RECT all{0, 0, w, h};
  const TColor oldColor = canvas->Brush()->Color();
  canvas->Brush()->SetColor(cl3DDkShadow);
  canvas->FillRect(all);
  // The pixels that were not of the brush colour carry the picture.
  HuePaintMasked(canvas, 1, 1, w - 1, h - 1, mask.dc, clBtnHighlight, true);
  HuePaintMasked(canvas, 0, 0, w, h, mask.dc, clBtnShadow, true);
  // HuePaintMasked leaves its own colour in the brush, so the caller's colour is put back.
  canvas->Brush()->SetColor(oldColor);
}

// ---------------------------------------------------------------------------------
// Layout

void THueButtonGlyph::CalcButtonLayout(TCanvas* Canvas, const RECT& Client, POINT Offset, const std::u16string& Caption,
                                       TButtonLayout Layout, int Margin, int Spacing, POINT& GlyphPos, RECT& TextBounds,
                                       bool ShowGlyph, bool ShowText, bool MultiLine, int ArrowWidth, bool ThemedText,
                                       HTHEME Theme, int Part, int ThemeState, bool IsHTML, THueHTMLRender* Render) {
  // The strip for the arrow is taken off the width. Positions are counted from Client.left, so the
  // strip stays free at the right.
  POINT clientSize{Client.right - Client.left - ArrowWidth, Client.bottom - Client.top};
  // Set anew on each layout. DrawButtonGlyph reads this flag and the stretched size, so it relies
  // on the layout made just before it.
  FStretched = false;
  POINT glyphSize{0, 0};
  if (ShowGlyph) {
    if (UseImageList && FImages) {
      // With no image chosen the size stays 0 by 0, and the caption is placed as if there were no
      // picture.
      if (FImageIndex != -1) glyphSize = POINT{FImages->Width(), FImages->Height()};
    } else if (FUseIcon) {
      if (!FIcon->Empty()) glyphSize = POINT{FIcon->Width(), FIcon->Height()};
    } else if (FOriginal && !FOriginal->Empty()) {
      glyphSize = POINT{FOriginal->Width() / FNumGlyphs, FOriginal->Height()};
    }
  }
  // A picture bigger than the face shrinks (scaled by the face height first).
  if (glyphSize.y > clientSize.y && clientSize.y > 0) {
    glyphSize.x = MulDiv(glyphSize.x, clientSize.y - 2, clientSize.y);
    glyphSize.y = clientSize.y - 2;
    FStretched = true;
  }
  if (glyphSize.x > clientSize.x && glyphSize.x > 0) {
    glyphSize.y = MulDiv(glyphSize.y, clientSize.x - 4, glyphSize.x);
    glyphSize.x = clientSize.x - 2;
    FStretched = true;
  }
  if (FStretched) {
    FStretchedWidth = glyphSize.x;
    FStretchedHeight = glyphSize.y;
  }

  POINT textSize{0, 0};
  if (!Caption.empty() && ShowText) {
    if (IsHTML && Render) {
      // The renderer keeps the prepared text, and DrawButtonText later draws it without preparing
      // it again.
      Render->PrepareText(Caption, 0, false);
      TextBounds = RECT{0, 0, Render->Data()->TextWidth, Render->Data()->TextHeight};
    } else {
      TextBounds = RECT{0, 0, clientSize.x, 0};
      // DT_CALCRECT measures without drawing. Without DT_SINGLELINE, line breaks in the caption
      // add to the height.
      UINT flags = DT_CALCRECT;
      if (!MultiLine) flags |= DT_SINGLELINE;
      if (ThemedText && Theme) {
        RECT bound = Client;
        RECT extent{};
        GetThemeTextExtent(Theme, Canvas->Handle(), Part, ThemeState, reinterpret_cast<const WCHAR*>(Caption.c_str()),
                           static_cast<int>(Caption.size()), flags, &bound, &extent);
        TextBounds = RECT{0, 0, extent.right - extent.left, extent.bottom - extent.top};
      } else {
        // DrawTextWide is given a writable buffer, so it works on a copy and not on the caller's
        // string.
        std::u16string text = Caption;
        DrawTextWide(Canvas->Handle(), reinterpret_cast<WCHAR*>(text.data()), static_cast<int>(text.size()), TextBounds,
                     flags);
      }
    }
    textSize = POINT{TextBounds.right - TextBounds.left, TextBounds.bottom - TextBounds.top};
  } else {
    TextBounds = RECT{0, 0, 0, 0};
  }

  POINT glyphPos{0, 0}, textPos{0, 0};
  // Across the direction of the layout both parts are centred: a 16 pixel picture on a 22 pixel
  // face starts at 3.
  if (Layout == blGlyphLeft || Layout == blGlyphRight) {
    glyphPos.y = (clientSize.y - glyphSize.y) / 2;
    textPos.y = (clientSize.y - textSize.y) / 2;
  } else {
    glyphPos.x = (clientSize.x - glyphSize.x) / 2;
    textPos.x = (clientSize.x - textSize.x) / 2;
  }
  // With only one of the two present there is no gap to keep. This also turns a Spacing of -1 into
  // 0, so a Margin of -1 centres the lone part: 16 pixels in 23 start at 3.
  if (textSize.x == 0 || glyphSize.x == 0) Spacing = 0;

  const bool horizontal = Layout == blGlyphLeft || Layout == blGlyphRight;
  const int total = horizontal ? clientSize.x : clientSize.y;
  const int glyphExtent = horizontal ? glyphSize.x : glyphSize.y;
  const int textExtent = horizontal ? textSize.x : textSize.y;
  // A value of -1 asks for the distance to be worked out. For a total of 100, a picture of 16 and
  // a text of 54, both at -1 share the remaining 30 as 10 each: the picture is at 10, the text at
  // 36. With Spacing 4 the margin is 26 / 2 = 13. With Margin 4 and Spacing -1 the gap is 26 / 2 =
  // 13, which puts the text at 33.
  if (Margin == -1) {
    if (Spacing == -1) {
      Margin = (total - glyphExtent - textExtent) / 3;
      Spacing = Margin;
    } else {
      Margin = (total - glyphExtent - Spacing - textExtent) / 2;
    }
  } else if (Spacing == -1) {
    Spacing = (total - Margin - glyphExtent - textExtent) / 2;
  }
  int glyphAt, textAt;
  if (Layout == blGlyphLeft || Layout == blGlyphTop) {
    glyphAt = Margin;
    textAt = glyphAt + glyphExtent + Spacing;
  } else {
    // Right and bottom layouts count the margin from the far edge. With the total of 100 and
    // margin and gap of 10, the picture is at 74 and the text at 10.
    glyphAt = total - Margin - glyphExtent;
    textAt = glyphAt - Spacing - textExtent;
  }
  if (horizontal) {
    glyphPos.x = glyphAt;
    textPos.x = textAt;
  } else {
    glyphPos.y = glyphAt;
    textPos.y = textAt;
  }
  GlyphPos = POINT{glyphPos.x + Client.left + Offset.x, glyphPos.y + Client.top + Offset.y};
  // TextBounds starts at the origin after measuring, so shifting it is enough. Offset is added to
  // picture and caption alike, which keeps their distance.
  OffsetRect(&TextBounds, textPos.x + Client.left + Offset.x, textPos.y + Client.top + Offset.y);
}

// ---------------------------------------------------------------------------------
// Drawing

void THueButtonGlyph::DrawStretched(TCanvas* Canvas, POINT GlyphPos, TBitmap& Work, bool AlphaBlended) {
  const RECT dest{GlyphPos.x, GlyphPos.y, GlyphPos.x + FStretchedWidth, GlyphPos.y + FStretchedHeight};
  const RECT src{0, 0, Work.Width(), Work.Height()};
  if (AlphaBlended) AlphaCopyRect(Canvas, dest, Work.Canvas(), src, 255, false);
  else Canvas->BrushCopy(dest, &Work, src, HueBottomLeftKey(Work));
}

// Picks one source in a fixed order: the image list if it is in use, then the icon, then the
// bitmap through the shared cache. A chosen source that has nothing to show ends the drawing; the
// next one is not tried. CalcButtonLayout must have run for the same face.
void THueButtonGlyph::DrawButtonGlyph(TCanvas* Canvas, POINT GlyphPos, int State, bool Transparent, TColor Color,
                                      bool AlphaBlended) {
  // The framework's clNone goes to the image list as it is.
  const COLORREF none = static_cast<COLORREF>(clNone);
  // Transparent drawing leaves the canvas visible through the image's mask; otherwise the masked
  // parts are filled with Color.
  auto normalDraw = [&](HIMAGELIST list, int index) {
    if (Transparent || State == 3 || Color == clNone)
      ImageList_DrawEx(list, index, Canvas->Handle(), GlyphPos.x, GlyphPos.y, 0, 0, none, none, ILD_TRANSPARENT);
    else
      ImageList_DrawEx(list, index, Canvas->Handle(), GlyphPos.x, GlyphPos.y, 0, 0, ColorToRGB(Color), none,
                       ILD_NORMAL);
  };
  // AlphaCopyRect needs a canvas as its source, so the image is first drawn into a bitmap of its
  // own.
  auto alphaDraw = [&](HIMAGELIST list, int index, int w, int h) {
    TBitmap work;
    work.SetSize(w, h);
    ImageList_DrawEx(list, index, work.Canvas()->Handle(), 0, 0, 0, 0, none, none, ILD_NORMAL);
    AlphaCopyRect(Canvas, RECT{GlyphPos.x, GlyphPos.y, GlyphPos.x + w, GlyphPos.y + h}, work.Canvas(), RECT{0, 0, w, h},
                  255, false);
  };
  // Draws the image into a work bitmap whose bottom-left pixel is the key.
  auto workImage = [&](HIMAGELIST list, int index, int w, int h, bool transparentCase, TBitmap& work) {
    // 32 bits: the work bitmap only carries RGB and its key pixel; drawing on the
    // platform's 24-bit bitmaps does not read back.
    work.SetSize(w, h);
    if (transparentCase)
      ImageList_DrawEx(list, index, work.Canvas()->Handle(), 0, 0, 0, 0, none, none, ILD_TRANSPARENT);
    else ImageList_DrawEx(list, index, work.Canvas()->Handle(), 0, 0, 0, 0, ColorToRGB(clBtnFace), none, ILD_NORMAL);
  };

  if (UseImageList && FImages) {
    if (FImageIndex == -1) return;
    // An external image list has no prepared disabled image, so state 1 goes on to be embossed
    // below, and a stretched picture goes on to be scaled.
    if (!FStretched && State != 1) {
      if (AlphaBlended) alphaDraw(FImages->Handle(), FImageIndex, FImages->Width(), FImages->Height());
      else normalDraw(FImages->Handle(), FImageIndex);
      return;
    }
    TBitmap work;
    workImage(FImages->Handle(), FImageIndex, FImages->Width(), FImages->Height(),
              Transparent || State == 3 || Color == clNone, work);
    const TColor oldBrush = Canvas->Brush()->Color();
    const TBrushStyle oldStyle = Canvas->Brush()->Style();
    TColor key = HueBottomLeftKey(work);
    Canvas->Brush()->SetColor(key);
    Canvas->Brush()->SetStyle(bsClear);
    if (State == 1 && !FStretched) {
      // CreateDisabledBitmap takes the brush colour as the background, so the key must be in the
      // brush before the call.
      work.Canvas()->Brush()->SetColor(key);
      CreateDisabledBitmap(&work);
      // The emboss has replaced the background, so the old key no longer fits. The corner pixel
      // had the key colour and the highlight starts at x = 1, so the corner now holds the fill
      // colour.
      key = HueBottomLeftKey(work);
      // The bitmap leaves its canvas first: a bitmap is selected into one DC at a time.
      const RECT all{0, 0, work.Width(), work.Height()};
      // Releasing the handle also passes on the duty to delete it, hence DeleteObject after the
      // drawing. The size is read beforehand, while the bitmap still has its image.
      HBITMAP embossed = work.ReleaseHandle();
      DrawTransparentBitmap(Canvas->Handle(), embossed, GlyphPos.x, GlyphPos.y, all, key);
      DeleteObject(embossed);
    } else {
      DrawStretched(Canvas, GlyphPos, work, AlphaBlended);
    }
    Canvas->Brush()->SetColor(oldBrush);
    Canvas->Brush()->SetStyle(oldStyle);
    return;
  }
  if (FUseIcon) {
    if (FIcon->Empty()) return;
    // DrawIconEx scales to the size it is given, so an icon needs no work bitmap when stretched.
    // State and Color have no effect on icons.
    const int w = FStretched ? FStretchedWidth : FIcon->Width();
    const int h = FStretched ? FStretchedHeight : FIcon->Height();
    DrawIconEx(Canvas->Handle(), GlyphPos.x, GlyphPos.y, FIcon->Handle(), w, h, 0, nullptr, DI_NORMAL);
    return;
  }
  if (!FOriginal || FOriginal->Empty()) return;
  // This call may create FGlyphList, so the list is looked at only afterwards. A disabled image
  // comes back ready made, so state 1 needs no extra step here.
  const int index = CreateButtonGlyph(State);
  if (index < 0 || !FGlyphList) return;
  if (!FStretched) {
    if (AlphaBlended) alphaDraw(FGlyphList->Handle(), index, FGlyphList->Width(), FGlyphList->Height());
    else normalDraw(FGlyphList->Handle(), index);
    return;
  }
  TBitmap work;
  workImage(FGlyphList->Handle(), index, FGlyphList->Width(), FGlyphList->Height(), Transparent || State == 3, work);
  const TColor oldBrush = Canvas->Brush()->Color();
  const TBrushStyle oldStyle = Canvas->Brush()->Style();
  Canvas->Brush()->SetColor(HueBottomLeftKey(work));
  Canvas->Brush()->SetStyle(bsClear);
  DrawStretched(Canvas, GlyphPos, work, AlphaBlended);
  Canvas->Brush()->SetColor(oldBrush);
  Canvas->Brush()->SetStyle(oldStyle);
}

// Draws by the first way that applies: HTML, theme, or plain text. Alignment counts only for
// themed multi-line text; the themed single line and the plain text are centred.
void THueButtonGlyph::DrawButtonText(TCanvas* Canvas, const std::u16string& Caption, RECT& TextBounds, int State,
                                     bool MultiLine, TAlignment Alignment, bool, THueTextDrawType TextDrawType,
                                     bool ThemedText, HTHEME Theme, int Part, int ThemeState, bool ShowAccel,
                                     bool IsHTML, THueHTMLRender* Render, bool EtchDisabled) {
  if (IsHTML && Render) {
    Render->DrawText(Canvas, POINT{0, 0}, TextBounds, clNone);
    return;
  }
  if (ThemedText && Theme) {
    UINT flags;
    if (MultiLine)
      flags = (Alignment == taLeftJustify ? DT_LEFT : Alignment == taRightJustify ? DT_RIGHT : DT_CENTER) | DT_VCENTER;
    else flags = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    if (!ShowAccel) flags |= DT_HIDEPREFIX;
    Canvas->Brush()->SetStyle(bsClear);
    DrawThemeText(Theme, Canvas->Handle(), Part, ThemeState, reinterpret_cast<const WCHAR*>(Caption.c_str()),
                  static_cast<int>(Caption.size()), flags, 0, &TextBounds);
    return;
  }
  UINT flags = DT_CENTER | DT_VCENTER | DT_END_ELLIPSIS;
  if (!MultiLine) flags |= DT_SINGLELINE;
  if (!ShowAccel) flags |= DT_HIDEPREFIX;
  Canvas->Brush()->SetStyle(bsClear);
  std::u16string text = Caption;
  if (State == 1 && EtchDisabled) {
    HDC dc = Canvas->Handle();
    // The shifted rectangle is a copy, so the highlight's offset does not reach the bounds handed
    // back to the caller. The highlight is drawn first, so that the shadow text lies on top of it.
    RECT moved = TextBounds;
    OffsetRect(&moved, 1, 1);
    const COLORREF oldText = SetTextColor(dc, ColorToRGB(clBtnHighlight));
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    DrawTextWide(dc, reinterpret_cast<WCHAR*>(text.data()), static_cast<int>(text.size()), moved, flags);
    SetTextColor(dc, ColorToRGB(clBtnShadow));
    DrawTextWide(dc, reinterpret_cast<WCHAR*>(text.data()), static_cast<int>(text.size()), TextBounds, flags);
    SetTextColor(dc, oldText);
    SetBkMode(dc, oldMode);
    return;
  }
  DrawTypedText(Canvas, TextBounds, text, flags, TextDrawType);
  // The bounds go back through Draw, widened for the effect on all four sides: a 54x13 caption
  // drawn with tdtShadowed becomes 60x19.
  const int grow = TextDrawType == tdtNormal ? 1 : TextDrawType == tdtShadowed ? 3 : 2;
  InflateRect(&TextBounds, grow, grow);
  Canvas->Brush()->SetStyle(bsSolid);
}

// Layout comes first because it fixes the positions and the stretched size that the drawing steps
// use. The picture follows GlyphState and the caption State, so the two can differ. The result is
// the caption's rectangle; with ShowText off it has no size.
RECT THueButtonGlyph::Draw(TCanvas* Canvas, const RECT& Client, POINT Offset, const std::u16string& Caption,
                           TButtonLayout Layout, int Margin, int Spacing, int State, int GlyphState,
                           TAlignment Alignment, bool Transparent, bool MultiLine, bool, bool ShowGlyph, bool ShowText,
                           int ArrowWidth, THueTextDrawType TextDrawType, TColor Color, bool ThemedText, HTHEME Theme,
                           int Part, int ThemeState, bool ShowAccel, bool AlphaBlended, bool IsHTML,
                           THueHTMLRender* Render, bool EtchDisabled) {
  POINT glyphPos{};
  RECT textBounds{};
  CalcButtonLayout(Canvas, Client, Offset, Caption, Layout, Margin, Spacing, glyphPos, textBounds, ShowGlyph, ShowText,
                   MultiLine, ArrowWidth, ThemedText, Theme, Part, ThemeState, IsHTML, Render);
  if (ShowGlyph) DrawButtonGlyph(Canvas, glyphPos, GlyphState, Transparent, Color, AlphaBlended);
  if (ShowText)
    DrawButtonText(Canvas, Caption, textBounds, State, MultiLine, Alignment, Transparent, TextDrawType, ThemedText,
                   Theme, Part, ThemeState, ShowAccel, IsHTML, Render, EtchDisabled);
  return textBounds;
}
