// GIF image and frame objects: assignment, drawing, sizes and the picture registration.
#include "fx/GIFImage.h"

#include <algorithm>

#include "fx/AniFile.h"
#include "fx/FxUtils.h"

// --- extensions ---------------------------------------------------------------------------

int TExtension::HeaderSize(TExtensionKind Kind) {
  // Indexed by TExtensionKind, so the order must follow the enum. The sizes count the block-size
  // byte: plain text is that byte plus 12 more, 13 in all.
  static constexpr int sizes[4] = {6, 13, 12, 0};
  return sizes[Kind];
}

std::uint8_t TExtension::Label(TExtensionKind Kind) {
  // The GIF label bytes, in the same enum order as the sizes above.
  static constexpr std::uint8_t labels[4] = {0xF9, 0x01, 0xFF, 0xFE};
  return labels[Kind];
}

void TExtension::Assign(const TPersistent* Source) {
  if (const auto* e = dynamic_cast<const TExtension*>(Source)) {
    Kind = e->Kind;
    std::copy(std::begin(e->Header), std::end(e->Header), std::begin(Header));
    HeaderLength = e->HeaderLength;
    Lines = e->Lines;
    return;
  }
  TPersistent::Assign(Source);
}

// --- frames -------------------------------------------------------------------------------

TGIFFrame::TGIFFrame(TGIFImage* Owner) : OwnerImage(Owner), Item(std::make_shared<TGIFItem>()) {}

TGIFFrame::~TGIFFrame() = default;

void TGIFFrame::Reset() {
  CachedBitmap.reset();
  // A new item replaces the old one instead of clearing it, because other frames may share the old
  // one through Assign.
  Item = std::make_shared<TGIFItem>();
  ExtensionList.clear();
  Left = Top = 0;
  IsInterlaced = IsCorrupted = IsGrayscale = false;
  TransparentColor = clNone;
  DelayMs = 0;
  DisposalMethod = 0;
  HasLocalTable = false;
}

TBitmap* TGIFFrame::Bitmap() {
  // HasBitmap is false for a bitmap without size, so a frame with no pixels gets a new empty
  // bitmap on each call. The frame owns the result; do not keep the pointer across calls.
  if (HasBitmap()) return CachedBitmap.get();
  CachedBitmap = std::make_unique<TBitmap>();
  if (!Item->ImageData.empty()) Decode();
  return CachedBitmap.get();
}

int TGIFFrame::Width() {
  // Answers for an empty frame without creating a bitmap. For a frame that has only compressed
  // data, asking for the size decodes it.
  if (!HasBitmap() && Item->ImageData.empty()) return 0;
  return Bitmap()->Width();
}

int TGIFFrame::Height() {
  if (!HasBitmap() && Item->ImageData.empty()) return 0;
  return Bitmap()->Height();
}

void TGIFFrame::Draw(TCanvas* ACanvas, const RECT& R, bool Transparent) {
  TBitmap* bmp = Bitmap();
  // Both the caller's wish and a key colour are needed; otherwise the bitmap is stretched as it
  // is, opaque areas included.
  if (Transparent && TransparentColor != clNone)
    DrawBitmapTransparentStretched(ACanvas, R.left, R.top, R.right - R.left, R.bottom - R.top, bmp, 0, 0, bmp->Width(),
                                   bmp->Height(), TransparentColor);
  else ACanvas->StretchDraw(R, bmp);
}

TExtension* TGIFFrame::CommentExtension(bool Create) {
  for (auto& e : ExtensionList)
    if (e->Kind == ekComment) return e.get();
  if (!Create) return nullptr;
  auto e = std::make_unique<TExtension>();
  e->Kind = ekComment;
  // A comment has no fixed part, so the default length of 6, meant for a graphic control, must be
  // cleared.
  e->HeaderLength = 0;
  ExtensionList.push_back(std::move(e));
  return ExtensionList.back().get();
}

void TGIFFrame::Assign(const TPersistent* Source) {
  if (!Source) {
    Reset();
  } else if (const auto* f = dynamic_cast<const TGIFFrame*>(Source)) {
    if (f == this) return;
    auto* src = const_cast<TGIFFrame*>(f);
    // The compressed data is shared, not copied. Changing an item in place would therefore change
    // each frame that holds it.
    Item = src->Item;
    // Under another image the global colour table may differ, so the frame is marked as bringing
    // its own. TGIFImage::Assign puts the original flag back, since there the table is shared as
    // well.
    HasLocalTable = src->OwnerImage == OwnerImage ? src->HasLocalTable : true;
    Left = src->Left;
    Top = src->Top;
    IsInterlaced = src->IsInterlaced;
    CachedBitmap.reset();
    // Decoded pixels are copied if present; otherwise this frame decodes the shared data itself
    // when first asked.
    if (src->HasBitmap()) {
      CachedBitmap = std::make_unique<TBitmap>();
      CachedBitmap->Assign(src->CachedBitmap.get());
    }
    TransparentColor = src->TransparentColor;
    DelayMs = src->DelayMs;
    DisposalMethod = src->DisposalMethod;
    IsGrayscale = src->IsGrayscale;
    IsCorrupted = src->IsCorrupted;
    if (TExtension* c = src->CommentExtension(false); c && !c->Lines.empty()) CommentExtension(true)->Lines = c->Lines;
  } else if (const auto* img = dynamic_cast<const TGIFImage*>(Source)) {
    if (img->FrameList.empty()) {
      Reset();
    } else {
      // With no active frame, the first one stands for the image.
      const int i = img->ActiveFrame < 0 ? 0 : img->ActiveFrame;
      Assign(img->FrameList[static_cast<size_t>(i)].get());
      // The nested call has done the screen-size update already.
      return;
    }
  } else if (const auto* g = dynamic_cast<const TGraphic*>(Source)) {
    auto* graphic = const_cast<TGraphic*>(g);
    Reset();
    if (!graphic->Empty()) {
      CachedBitmap = std::make_unique<TBitmap>();
      try {
        CachedBitmap->Assign(graphic);
        if (const auto* b = dynamic_cast<const TBitmap*>(graphic)) CachedBitmap->SetMonochrome(b->Monochrome());
      } catch (const EConvertError&) {
        // Not a bitmap's kind: drawn onto one over fuchsia.
        CachedBitmap->Canvas()->Brush()->SetColor(clFuchsia);
        CachedBitmap->SetSize(graphic->Width(), graphic->Height());
        CachedBitmap->Canvas()->FillRect(RECT{0, 0, graphic->Width(), graphic->Height()});
        CachedBitmap->Canvas()->Draw(0, 0, graphic);
      }
      if (graphic->Transparent()) {
        // A bitmap names its own transparent colour. For other graphics the cached bitmap's brush
        // colour is taken, which is fuchsia when the picture was drawn by the handler above.
        if (auto* b = dynamic_cast<TBitmap*>(graphic)) TransparentColor = b->TransparentColor();
        else TransparentColor = static_cast<TColor>(ColorToRGB(CachedBitmap->Canvas()->Brush()->Color()));
      }
    }
  } else {
    TPersistent::Assign(Source);
  }
  // A frame may have no owner, and then there is no screen size to keep.
  if (OwnerImage) OwnerImage->UpdateScreenSize();
}

void TGIFFrame::AssignTo(TPersistent* Dest) const {
  // GIF targets pull the frame through their own Assign, which shares the compressed data instead
  // of passing on decoded pixels.
  if (dynamic_cast<TGIFFrame*>(Dest) || dynamic_cast<TGIFImage*>(Dest)) {
    Dest->Assign(this);
    return;
  }
  auto* g = dynamic_cast<TGraphic*>(Dest);
  if (!g) {
    TPersistent::AssignTo(Dest);
    return;
  }
  // Bitmap may have to decode and fill the cache, which a const frame does not allow.
  auto* self = const_cast<TGIFFrame*>(this);
  g->Assign(self->Bitmap());
  if (auto* b = dynamic_cast<TBitmap*>(g); b && TransparentColor != clNone) {
    b->SetTransparentColor(static_cast<TColor>(ColorToRGB(TransparentColor)));
    b->SetTransparent(true);
  }
}

// --- images -------------------------------------------------------------------------------

TGIFImage::TGIFImage() : Data(std::make_shared<TGIFData>()) { FTransparent = true; }

TGIFImage::~TGIFImage() {
  // Cleared first so that no change handler is called for an image that is being destroyed.
  OnChange = nullptr;
  FrameList.clear();
}

void TGIFImage::ClearImage() {
  // Other images may hold the old data through Assign, so it is replaced, not emptied. No change
  // is reported here; Assign does that after its own work.
  Data = std::make_shared<TGIFData>();
  FrameList.clear();
  ActiveFrame = -1;
  BackColor = clNone;
  LoopCount = 1;
  LoopEnabled = false;
  FormatVersion = 0;
}

int TGIFImage::AppendFrame(TGraphic* Graphic) {
  // The frame joins the list before it is filled, so the screen-size update triggered by its
  // Assign already counts it.
  FrameList.push_back(std::make_unique<TGIFFrame>(this));
  ActiveFrame = FrameCount() - 1;
  FrameList.back()->Assign(Graphic);
  // Several frames need 89a: appending three to a cleared image takes the version from 0 to 1,
  // then 2, and it stays 2.
  if (FormatVersion == 0) FormatVersion = 1;
  if (FrameCount() > 1) FormatVersion = 2;
  return ActiveFrame;
}

void TGIFImage::Draw(TCanvas* ACanvas, const RECT& R) {
  if (ActiveFrame < 0 || ActiveFrame >= FrameCount()) return;
  TGIFFrame* f = Frame(ActiveFrame);
  f->Draw(ACanvas, R, Transparent() && f->TransparentColor != clNone);
}

bool TGIFImage::Equals(const TGraphic* Graphic) const {
  const auto* g = dynamic_cast<const TGIFImage*>(Graphic);
  // Compares identity, not content: images are equal when one was assigned from the other and
  // still shares its data. Loading the same file twice gives two unequal images.
  return g && g->Data == Data;
}

bool TGIFImage::Empty() const {
  if (FrameList.empty()) return true;
  const int i = ActiveFrame < 0 ? 0 : ActiveFrame;
  if (i >= FrameCount()) return true;
  const TGIFFrame& f = *FrameList[static_cast<size_t>(i)];
  // Looks at the stored data only, so the question never starts a decode.
  return !f.HasBitmap() && f.Item->ImageData.empty();
}

int TGIFImage::Width() const {
  // Empty lets frame 0 stand in for a missing active frame, so the index still needs its own
  // check; without an active frame the size is 0.
  if (Empty() || ActiveFrame < 0 || ActiveFrame >= FrameCount()) return 0;
  return FrameList[static_cast<size_t>(ActiveFrame)]->Width();
}

int TGIFImage::Height() const {
  if (Empty() || ActiveFrame < 0 || ActiveFrame >= FrameCount()) return 0;
  return FrameList[static_cast<size_t>(ActiveFrame)]->Height();
}

void TGIFImage::SetWidth(int) { throw EInvalidGraphicOperation("Невозможно изменить размер изображения GIF"); }
void TGIFImage::SetHeight(int) { throw EInvalidGraphicOperation("Невозможно изменить размер изображения GIF"); }

bool TGIFImage::GetTransparent() const {
  // The image's own switch comes first; after that, one frame with a key colour is enough.
  if (!Transparent()) return false;
  return std::any_of(FrameList.begin(), FrameList.end(), [](const auto& f) { return f->TransparentColor != clNone; });
}

TBitmap* TGIFImage::CurrentBitmap() {
  if (FrameList.empty()) {
    ActiveFrame = 0;
    TBitmap empty;
    // Assigning an empty bitmap gives the image one blank frame, so the caller gets a bitmap even
    // from an empty image. This also reports a change.
    Assign(&empty);
    if (FrameList.empty()) FrameList.push_back(std::make_unique<TGIFFrame>(this));
    return FrameList[0]->Bitmap();
  }
  const int i = ActiveFrame < 0 || ActiveFrame >= FrameCount() ? 0 : ActiveFrame;
  return Frame(i)->Bitmap();
}

void TGIFImage::UpdateScreenSize() {
  int w = 0, h = 0;
  for (const auto& f : FrameList) {
    // The screen is the smallest area from 0, 0 that holds every frame: 100x50 at 0, 0 and 40x60
    // at 80, 10 give 120x70. Sizes come from the items, so nothing is decoded.
    w = std::max(w, f->Left + f->Item->Width);
    h = std::max(h, f->Top + f->Item->Height);
  }
  // The fields have 16 bits; without the limit a width of 65546 would wrap to 10.
  LogicalWidth = static_cast<std::uint16_t>(std::min(w, 0xFFFF));
  LogicalHeight = static_cast<std::uint16_t>(std::min(h, 0xFFFF));
}

void TGIFImage::Assign(const TPersistent* Source) {
  if (Source == this) return;
  if (!Source) {
    ClearImage();
  } else if (const auto* g = dynamic_cast<const TGIFImage*>(Source)) {
    Data = g->Data;
    FormatVersion = g->FormatVersion;
    BackColor = g->BackColor;
    LoopCount = g->LoopCount;
    LoopEnabled = g->LoopEnabled;
    FrameList.clear();
    for (const auto& src : g->FrameList) {
      FrameList.push_back(std::make_unique<TGIFFrame>(this));
      FrameList.back()->Assign(src.get());
      FrameList.back()->HasLocalTable = src->HasLocalTable;
    }
    // Must follow the loop, because each frame's Assign recalculates the logical size and would
    // overwrite the source's values.
    LogicalWidth = g->LogicalWidth;
    LogicalHeight = g->LogicalHeight;
    ActiveFrame = g->ActiveFrame;
  } else if (const auto* f = dynamic_cast<const TGIFFrame*>(Source)) {
    ClearImage();
    if (f->OwnerImage) {
      const TGIFData& d = *f->OwnerImage->Data;
      // The colour settings are copied into this image's own data; the comment lines stay behind.
      Data->AspectRatio = d.AspectRatio;
      Data->BitsPerPixel = d.BitsPerPixel;
      Data->ColorResolution = d.ColorResolution;
      Data->GlobalColors = d.GlobalColors;
    }
    FrameList.push_back(std::make_unique<TGIFFrame>(this));
    ActiveFrame = 0;
    FrameList.back()->Assign(f);
    if (FormatVersion == 0) FormatVersion = 1;
  } else if (const auto* b = dynamic_cast<const TBitmap*>(Source)) {
    ClearImage();
    AppendFrame(const_cast<TBitmap*>(b));
  } else if (const auto* ani = dynamic_cast<const TAnimatedCursorImage*>(Source)) {
    ClearImage();
    BackColor = clWindow;
    for (const auto& f : ani->IconFrames) {
      AppendFrame(f->FrameIcon.get());
      // Jiffies (1/60 s) to milliseconds.
      FrameList.back()->DelayMs = static_cast<std::uint16_t>(f->DisplayRate * 100 / 6);
    }
  } else {
    TGraphic::Assign(Source);
    // Leaves before the change report, since nothing was assigned by this class.
    return;
  }
  Change();
}

void TGIFImage::AssignTo(TPersistent* Dest) const {
  if (auto* g = dynamic_cast<TGIFImage*>(Dest)) {
    g->Assign(this);
    return;
  }
  if (!dynamic_cast<TGraphic*>(Dest)) {
    TGraphic::AssignTo(Dest);
    return;
  }
  if (Empty()) {
    // Assigned nothing: a bitmap or an icon is emptied, other pictures keep what they hold.
    if (auto* b = dynamic_cast<TBitmap*>(Dest)) b->SetSize(0, 0);
    else if (auto* i = dynamic_cast<TIcon*>(Dest)) i->SetHandle(nullptr);
    return;
  }
  auto* self = const_cast<TGIFImage*>(this);
  // Without an active frame the target gets the first frame's plain bitmap; an active frame's
  // AssignTo also passes on its transparent colour.
  if (ActiveFrame < 0) Dest->Assign(self->CurrentBitmap());
  else FrameList[static_cast<size_t>(ActiveFrame)]->AssignTo(Dest);
}

// --- registration -------------------------------------------------------------------------

UINT GIFClipboardFormat() {
  // Registered on the first call only. Windows returns the same number for the same name, so
  // programs can exchange the data.
  static const UINT format = RegisterClipboardFormatA(GIFClipboardFormatName);
  return format;
}

void RegisterGIFImage() {
  TPicture::RegisterFileFormat("gif", "CompuServe GIF Image", [] { return std::make_unique<TGIFImage>(); });
  TPicture::RegisterClipboardFormat(GIFClipboardFormat(), [] { return std::make_unique<TGIFImage>(); });
}
