// The framework's image list over the common-controls list: adding, replacing and drawing images
// and telling the controls linked to it of changes.
#include "platform/gui/ImgList.h"

namespace {
// clNone and clDefault are markers, not colours, so they must be translated to the list's own
// markers before ColorToRGB sees them.
COLORREF ListColor(TColor c) {
  if (c == clNone) return CLR_NONE;
  if (c == clDefault) return CLR_DEFAULT;
  return ColorToRGB(c);
}
}  // namespace

// Without this the list would keep a dangling pointer and call it at its next change.
TChangeLink::~TChangeLink() {
  if (Sender) Sender->UnRegisterChanges(this);
}

// The handler receives the list, not the link, as its sender.
void TChangeLink::Change() {
  if (OnChange) OnChange(Sender);
}

TCustomImageList::TCustomImageList(TComponent* AOwner) : TComponent(AOwner), FWidth(16), FHeight(16) { Recreate(); }

TCustomImageList::TCustomImageList(int AWidth, int AHeight) : TComponent(nullptr), FWidth(AWidth), FHeight(AHeight) {
  Recreate();
}

// Clears Sender directly; UnRegisterChanges would erase from FLinks during the walk. Links that
// outlive the list then skip unregistering in their destructor.
TCustomImageList::~TCustomImageList() {
  for (TChangeLink* link : FLinks) link->Sender = nullptr;
  if (FHandle && !FShareImages) ImageList_Destroy(FHandle);
}

// FShareImages, as it stands at the call, decides whether the old handle is destroyed; it is not
// altered here, so its later value governs the new handle. A null handle keeps the previous width
// and height.
void TCustomImageList::SetHandle(HIMAGELIST Value) {
  if (FHandle == Value) return;
  if (FHandle && !FShareImages) ImageList_Destroy(FHandle);
  FHandle = Value;
  if (FHandle) ImageList_GetIconSize(FHandle, &FWidth, &FHeight);
  Change();
}

void TCustomImageList::RegisterChanges(TChangeLink* Value) {
  if (!Value) return;
  // A link belongs to one list at a time, so registering it here takes it away from its former
  // list.
  if (Value->Sender && Value->Sender != this) Value->Sender->UnRegisterChanges(Value);
  Value->Sender = this;
  // A second entry would make the link fire twice per change.
  for (TChangeLink* link : FLinks)
    if (link == Value) return;
  FLinks.push_back(Value);
}

// A link that is not in this list is left alone, including its Sender, which may point to another
// list.
void TCustomImageList::UnRegisterChanges(TChangeLink* Value) {
  for (auto it = FLinks.begin(); it != FLinks.end(); ++it)
    if (*it == Value) {
      Value->Sender = nullptr;
      FLinks.erase(it);
      return;
    }
}

// Replaces the handle by an empty list built from the current size and mask fields, so callers set
// those first. They also notify, since this does not.
void TCustomImageList::Recreate() {
  if (FHandle && !FShareImages) ImageList_Destroy(FHandle);
  // The handle made next is this list's own and must be destroyed later, even if the one before
  // was shared.
  FShareImages = false;
  FHandle = ImageList_Create(FWidth, FHeight, ILC_COLOR32 | (FMasked ? ILC_MASK : 0), 4, 4);
  ImageList_SetBkColor(FHandle, ListColor(FBkColor));
}

// Links are told first, then the list's own OnChange.
void TCustomImageList::Change() {
  // A link may unregister itself from its handler: walk a copy.
  std::vector<TChangeLink*> links = FLinks;
  for (TChangeLink* link : links) link->Change();
  if (OnChange) OnChange(this);
}

// The early return matters: an unchanged size keeps the images, while any other size discards
// them.
void TCustomImageList::SetSize(int AWidth, int AHeight) {
  if (AWidth == FWidth && AHeight == FHeight) return;
  FWidth = AWidth;
  FHeight = AHeight;
  Recreate();
  Change();
}

void TCustomImageList::SetMasked(bool Value) {
  if (FMasked == Value) return;
  FMasked = Value;
  Recreate();
  Change();
}

// Keeps the images, unlike SetSize and SetMasked, and notifies even when the colour is the same.
void TCustomImageList::SetBkColor(TColor Value) {
  FBkColor = Value;
  ImageList_SetBkColor(FHandle, ListColor(Value));
  Change();
}

// Returns the new image's index, or -1 on failure. Only a null Image skips the notification.
int TCustomImageList::Add(TBitmap* Image, TBitmap* Mask) {
  if (!Image) return -1;
  int i = ImageList_Add(FHandle, Image->Handle(), Mask ? Mask->Handle() : nullptr);
  Change();
  return i;
}

int TCustomImageList::AddMasked(TBitmap* Image, TColor MaskColor) {
  if (!Image) return -1;
  // Without a mask there is nowhere to record the key colour, so the image goes in whole.
  if (!FMasked) return Add(Image, nullptr);
  // clDefault means the bitmap's own transparent colour, not a fixed one.
  COLORREF key = MaskColor == clDefault ? ColorToRGB(Image->TransparentColor()) : ColorToRGB(MaskColor);
  int i = ImageList_AddMasked(FHandle, Image->Handle(), key);
  Change();
  return i;
}

void TCustomImageList::Replace(int Index, TBitmap* Image, TBitmap* Mask) {
  if (!Image || !ImageList_Replace(FHandle, Index, Image->Handle(), Mask ? Mask->Handle() : nullptr))
    throw EInvalidGraphic("Failed to replace image");
  Change();
}

void TCustomImageList::ReplaceMasked(int Index, TBitmap* NewImage, TColor MaskColor) {
  // Checked up front, before the scratch list exists, so this throw has nothing to release.
  if (!NewImage || Index < 0 || Index >= Count()) throw EInvalidGraphic("Failed to replace image");
  // The list's own masking, through a scratch list of one image of our size.
  HIMAGELIST scratch = ImageList_Create(FWidth, FHeight, ILC_COLOR32 | ILC_MASK, 1, 1);
  COLORREF key = MaskColor == clDefault ? ColorToRGB(NewImage->TransparentColor()) : ColorToRGB(MaskColor);
  bool ok = ImageList_AddMasked(scratch, NewImage->Handle(), key) >= 0;
  IMAGEINFO info;
  if (ok)
    ok = ImageList_GetImageInfo(scratch, 0, &info) &&
        ImageList_Replace(FHandle, Index, info.hbmImage, FMasked ? info.hbmMask : nullptr);
  // The bitmaps in info belong to the scratch list, so it may go only after the replacement has
  // copied from them, and it must go before the throw below.
  ImageList_Destroy(scratch);
  if (!ok) throw EInvalidGraphic("Failed to replace image");
  Change();
}

bool TCustomImageList::GetImages(int Index, TBitmap* Image, TBitmap* Mask) {
  IMAGEINFO info;
  if (!ImageList_GetImageInfo(FHandle, Index, &info)) return false;
  // One source DC serves both copies; each bitmap is selected out again before the next use.
  HDC src = CreateCompatibleDC(nullptr);
  if (Image) {
    Image->SetPixelFormat(pf32bit);
    Image->SetSize(FWidth, FHeight);
    HGDIOBJ old = SelectObject(src, info.hbmImage);
    BitBlt(Image->Canvas()->Handle(), 0, 0, FWidth, FHeight, src, 0, 0, SRCCOPY);
    SelectObject(src, old);
  }
  if (Mask) {
    Mask->SetPixelFormat(pf1bit);
    Mask->SetSize(FWidth, FHeight);
    HDC dst = Mask->Canvas()->Handle();
    if (info.hbmMask) {
      HGDIOBJ old = SelectObject(src, info.hbmMask);
      ::SetBkColor(src, RGB(255, 255, 255));  // white in the mask is transparent
      BitBlt(dst, 0, 0, FWidth, FHeight, src, 0, 0, SRCCOPY);
      SelectObject(src, old);
    } else {
      // An unmasked list has no transparent pixels, and black marks a pixel as opaque.
      PatBlt(dst, 0, 0, FWidth, FHeight, BLACKNESS);
    }
  }
  DeleteDC(src);
  return true;
}

// Later images move down by one: after deleting index 2, the former 3 is 2. Indices kept elsewhere
// must follow.
void TCustomImageList::Delete(int Index) {
  if (Index < 0 || Index >= Count()) throw EInvalidGraphic("Image index out of range");
  ImageList_Remove(FHandle, Index);
  Change();
}

void TCustomImageList::Clear() {
  ImageList_RemoveAll(FHandle);
  Change();
}

// Overlay slots count from one in the common controls, so 0..14 here becomes 1..15 there. Links
// are not notified.
bool TCustomImageList::Overlay(int ImageIndex, int OverlayIndex) {
  return ImageList_SetOverlayImage(FHandle, ImageIndex, OverlayIndex + 1) != 0;
}

// A bad index leaves Image untouched without raising an error, unlike Delete.
void TCustomImageList::GetBitmap(int Index, TBitmap* Image) {
  if (!Image || Index < 0 || Index >= Count()) return;
  Image->SetPixelFormat(pf32bit);
  Image->SetSize(FWidth, FHeight);
  ImageList_Draw(FHandle, Index, Image->Canvas()->Handle(), 0, 0, ILD_NORMAL);
}

void TCustomImageList::Draw(TCanvas* Canvas, int X, int Y, int Index, bool Enabled) {
  Draw(Canvas, X, Y, Index, DrawingStyle, ImageType, Enabled);
}

void TCustomImageList::Draw(TCanvas* Canvas, int X, int Y, int Index, TDrawingStyle ADrawingStyle,
                            TImageType AImageType, bool Enabled) {
  // Indexed by TDrawingStyle, so the entries must follow the order of that enum; dsNormal (2)
  // picks ILD_NORMAL. DrawOverlay has the same table.
  static const UINT styles[] = {ILD_FOCUS, ILD_SELECTED, ILD_NORMAL, ILD_TRANSPARENT};
  UINT style = styles[ADrawingStyle] | (AImageType == itMask ? ILD_MASK : 0);
  DoDraw(Index, Canvas, X, Y, style, Enabled);
}

void TCustomImageList::DrawOverlay(TCanvas* Canvas, int X, int Y, int ImageIndex, int Overlay, bool Enabled) {
  static const UINT styles[] = {ILD_FOCUS, ILD_SELECTED, ILD_NORMAL, ILD_TRANSPARENT};
  // Uses the same shift by one as Overlay, so both take the same zero-based number. ImageType
  // plays no part here.
  DoDraw(ImageIndex, Canvas, X, Y, styles[DrawingStyle] | INDEXTOOVERLAYMASK(Overlay + 1), Enabled);
}

// Both Draw forms and DrawOverlay end here, so an override changes them all. A null canvas or a
// bad index draws nothing.
void TCustomImageList::DoDraw(int Index, TCanvas* Canvas, int X, int Y, UINT Style, bool Enabled) {
  if (!Canvas || Index < 0 || Index >= Count()) return;
  HDC dc = Canvas->Handle();
  if (Enabled) {
    ImageList_DrawEx(FHandle, Index, dc, X, Y, 0, 0, ListColor(FBkColor), ListColor(BlendColor), Style);
    return;
  }
  // Disabled: the image's dark pixels as an embossed shape, highlight below right, shadow on top.
  HDC mem = CreateCompatibleDC(nullptr);
  HBITMAP shape = CreateBitmap(FWidth, FHeight, 1, 1, nullptr);
  HGDIOBJ old = SelectObject(mem, shape);
  // White means "leave the destination alone", so the shape starts out empty.
  PatBlt(mem, 0, 0, FWidth, FHeight, WHITENESS);
  HDC colour = CreateCompatibleDC(nullptr);
  HBITMAP img = CreateCompatibleBitmap(nullptr, FWidth, FHeight);
  HGDIOBJ oldC = SelectObject(colour, img);
  // Transparent pixels keep this white, whose brightness of 255 keeps them out of the shape.
  PatBlt(colour, 0, 0, FWidth, FHeight, WHITENESS);
  // An overlay asked for belongs to the shape too.
  ImageList_DrawEx(FHandle, Index, colour, 0, 0, 0, 0, CLR_NONE, CLR_NONE, ILD_TRANSPARENT | (Style & ILD_OVERLAYMASK));
  for (int y = 0; y < FHeight; ++y)
    for (int x = 0; x < FWidth; ++x) {
      COLORREF c = GetPixel(colour, x, y);
      // The weights add up to 100, so the result stays within 0..255. Pure green gives 150 and
      // joins the shape; yellow gives 226 and does not.
      int lum = (GetRValue(c) * 30 + GetGValue(c) * 59 + GetBValue(c) * 11) / 100;
      if (lum < 192) SetPixel(mem, x, y, RGB(0, 0, 0));
    }
  // The highlight goes first, one pixel right and down; the shadow then covers it at the true
  // position, leaving only a light edge.
  for (int pass = 0; pass < 2; ++pass) {
    HBRUSH b = CreateSolidBrush(GetSysColor(pass == 0 ? COLOR_BTNHIGHLIGHT : COLOR_BTNSHADOW));
    HGDIOBJ ob = SelectObject(dc, b);
    // These two colours decide how the monochrome shape expands: 0 to black and 1 to white. The
    // raster operation needs exactly that, whatever the caller had set.
    COLORREF t = SetTextColor(dc, RGB(0, 0, 0));
    COLORREF k = ::SetBkColor(dc, RGB(255, 255, 255));
    // Brush where the shape is black (0), destination where it is white: D := (S & D) | (~S & P).
    BitBlt(dc, X + (pass == 0 ? 1 : 0), Y + (pass == 0 ? 1 : 0), FWidth, FHeight, mem, 0, 0, 0x00B8074A);
    SetTextColor(dc, t);
    ::SetBkColor(dc, k);
    // A brush must be out of the DC before it is deleted; the bitmaps below follow the same order.
    SelectObject(dc, ob);
    DeleteObject(b);
  }
  SelectObject(colour, oldC);
  DeleteObject(img);
  DeleteDC(colour);
  SelectObject(mem, old);
  DeleteObject(shape);
  DeleteDC(mem);
}
