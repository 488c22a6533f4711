// The drag picture drawn straight onto the screen: saved background, blended picture,
// moves that scroll the saved background and touch only the uncovered strips.
#include <algorithm>
#include <cmath>

#include "grove/GroveTrees.h"
#include "platform/core/ScopeGuard.h"

namespace {

// Returns null on failure; otherwise the caller must delete the bitmap. At 32 bits each pixel has
// a fourth byte, where BuildAlphaChannel puts its alpha.
HBITMAP MakeDragBits(int Width, int Height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = Width;
  info.bmiHeader.biHeight = -Height;  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
}

// A memory DC with a bitmap selected for the scope.
class TDragImageDC {
public:
  explicit TDragImageDC(HBITMAP Bitmap) : FDC(CreateCompatibleDC(nullptr)), FOld(SelectObject(FDC, Bitmap)) {}
  ~TDragImageDC() {
    // The bitmap has to leave the DC before anyone may delete it, so callers end this scope before
    // DeleteObject.
    SelectObject(FDC, FOld);
    DeleteDC(FDC);
  }
  TDragImageDC(const TDragImageDC&) = delete;
  TDragImageDC& operator=(const TDragImageDC&) = delete;
  HDC Handle() const { return FDC; }

private:
  // Declared before FOld because members are initialised in this order and SelectObject needs the
  // DC.
  HDC FDC;
  HGDIOBJ FOld;
};

// The screen as a DC for the scope.
class TScreenDC {
public:
  TScreenDC() : FDC(GetDC(nullptr)) {}
  // Screen DCs are shared, so this one is released, not deleted.
  ~TScreenDC() { ReleaseDC(nullptr, FDC); }
  TScreenDC(const TScreenDC&) = delete;
  TScreenDC& operator=(const TScreenDC&) = delete;
  HDC Handle() const { return FDC; }

private:
  HDC FDC;
};

}  // namespace

TGVDragImage::TGVDragImage(TBaseGroveTree* AOwner) : FOwner(AOwner) {}

// Also takes a picture still on show off the screen.
TGVDragImage::~TGVDragImage() { EndImage(); }

void TGVDragImage::FreeBitmaps() {
  for (HBITMAP* b : {&FDragImage, &FBackImage, &FAlphaImage})
    if (*b) {
      DeleteObject(*b);
      *b = nullptr;
    }
}

// Leaves the picture ready but hidden. ImagePosition is its top left corner and HotSpot the
// pointer, both on the screen; later moves are measured from HotSpot.
void TGVDragImage::PrepareImage(HBITMAP Picture, POINT ImagePosition, IDataObject* DataObject, POINT HotSpot) {
  EndImage();
  FStates &= static_cast<std::uint8_t>(~8);
  if (DataObject) {
    // The system's drag-image service draws the picture where there is one.
    IUnknown* helper = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_DragDropHelper, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                   reinterpret_cast<void**>(&helper)))) {
      helper->Release();
    }
  }
  BITMAP info{};
  // An early return from here on leaves the ready bits cleared by EndImage, so ShowImage does
  // nothing.
  if (!BlendingAvailable || !Picture || !GetObject(Picture, sizeof info, &info)) return;
  FWidth = info.bmWidth;
  FHeight = std::abs(info.bmHeight);
  if (FWidth <= 0 || FHeight <= 0) return;
  FLastPosition = HotSpot;
  FDragImage = MakeDragBits(FWidth, FHeight);
  FBackImage = MakeDragBits(FWidth, FHeight);
  FAlphaImage = MakeDragBits(FWidth, FHeight);
  // All three bitmaps or none: a partial set is freed again.
  if (!FDragImage || !FBackImage || !FAlphaImage) {
    FreeBitmaps();
    return;
  }
  {
    TDragImageDC source(Picture), target(FDragImage);
    BitBlt(target.Handle(), 0, 0, FWidth, FHeight, source.Handle(), 0, 0, SRCCOPY);
    if (FImageBias != 0) {
      // Blended over its own copy: only the bias shows.
      HBITMAP plain = MakeDragBits(FWidth, FHeight);
      {
        TDragImageDC copy(plain);
        BitBlt(copy.Handle(), 0, 0, FWidth, FHeight, target.Handle(), 0, 0, SRCCOPY);
        RECT all{0, 0, FWidth, FHeight};
        BlendRect(copy.Handle(), target.Handle(), all, POINT{0, 0}, bmConstantAlpha, 255, FImageBias);
      }
      DeleteObject(plain);
    }
  }
  // Comes after the copy and the bias blend, as both write to the pixels whose fourth byte is set
  // here.
  BuildAlphaChannel(Picture, FDragImage);
  FImagePosition = ImagePosition;
  // Sets the hidden bit 1 together with 2 and 4; ShowImage accepts exactly this pattern in the low
  // four bits.
  FStates |= 7;
}

void TGVDragImage::BuildAlphaChannel(HBITMAP Source, HBITMAP Target) {
  // The picture may be any bitmap: its pixels are read from a 32-bit copy.
  BITMAP info{};
  if (!GetObject(Source, sizeof info, &info)) return;
  HBITMAP copy = MakeDragBits(info.bmWidth, std::abs(info.bmHeight));
  if (!copy) return;
  // Declared before the DCs below, so it runs after they have let go of the copy.
  auto freeCopy = core::OnScopeExit([copy] { DeleteObject(copy); });
  {
    // The inner scope frees the copy from its DC, since a bitmap can be selected into only one DC
    // at a time.
    TDragImageDC from(Source), to(copy);
    BitBlt(to.Handle(), 0, 0, info.bmWidth, std::abs(info.bmHeight), from.Handle(), 0, 0, SRCCOPY);
  }
  TDragImageDC source(copy), target(Target);
  TBitmapBits from = BitmapBitsOfDC(source.Handle()), to = BitmapBitsOfDC(target.Handle());
  if (!from.Bits || !to.Bits) return;
  const int width = std::min(from.Width, to.Width);
  const int height = std::min(std::abs(from.Height), std::abs(to.Height));
  // Both axes are divided by the longer side, which keeps the fade circular. For 200 by 100 the
  // centre gets 255, the middle of the top edge (distance 0.25) 35 and that of the left edge (0.5)
  // 5.
  const double longest = std::max(width, height);
  const bool keyed = FKeyColor != clNone;
  const COLORREF key = keyed ? ColorToRGB(FKeyColor) : 0;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* in = ScanlineAddress(from.Bits, from.Width, from.Height, y);
    std::uint8_t* out = ScanlineAddress(to.Bits, to.Width, to.Height, y);
    const double dy = (y - height / 2) / longest;
    for (int x = 0; x < width; ++x, in += 4, out += 4) {
      // Pixels lie in the order blue, green, red. Only an exact match with the key becomes fully
      // transparent.
      if (keyed && in[0] == GetBValue(key) && in[1] == GetGValue(key) && in[2] == GetRValue(key)) {
        out[3] = 0;
        continue;
      }
      const double dx = (x - width / 2) / longest;
      // Rounded to the nearest, halves to even (the default rounding mode).
      out[3] = static_cast<std::uint8_t>(std::nearbyint(255.0 * std::exp(-8.0 * std::sqrt(dx * dx + dy * dy))));
    }
  }
}

RECT TGVDragImage::ImageRect() const {
  if (!IsShown()) return RECT{0, 0, 0, 0};
  return RECT{FImagePosition.x, FImagePosition.y, FImagePosition.x + FWidth, FImagePosition.y + FHeight};
}

void TGVDragImage::ShowImage() {
  // Refuses a picture that is not prepared or already on show; saving the background twice would
  // capture the picture itself.
  if ((FStates & 0x0F) != 7) return;
  FStates &= static_cast<std::uint8_t>(~1);
  // Batched drawing must reach the screen before it is read.
  GdiFlush();
  TScreenDC screen;
  {
    TDragImageDC back(FBackImage);
    BitBlt(back.Handle(), 0, 0, FWidth, FHeight, screen.Handle(), FImagePosition.x, FImagePosition.y, SRCCOPY);
  }
  PaintImageTo(screen.Handle());
}

// Puts the saved pixels back, which is right only while they match what lies beneath;
// RecaptureUnder keeps them current.
void TGVDragImage::HideImage() {
  if (!IsShown()) return;
  FStates |= 1;
  TScreenDC screen;
  TDragImageDC back(FBackImage);
  BitBlt(screen.Handle(), FImagePosition.x, FImagePosition.y, FWidth, FHeight, back.Handle(), 0, 0, SRCCOPY);
}

void TGVDragImage::EndImage() {
  // Needs the saved background, so it comes before the bitmaps are freed.
  HideImage();
  FStates &= static_cast<std::uint8_t>(~6);
  FreeBitmaps();
}

// With a locked axis only the free coordinate counts: under ilHorizontal a purely vertical move
// gives false.
bool TGVDragImage::WouldMove(POINT HotSpot) const {
  if (!IsShown()) return false;
  switch (FAxisLock) {
    case ilHorizontal: return HotSpot.x != FLastPosition.x;
    case ilVertical: return HotSpot.y != FLastPosition.y;
    default: return HotSpot.x != FLastPosition.x || HotSpot.y != FLastPosition.y;
  }
}

// Picture and background are blended off screen and copied out in one piece, which avoids flicker.
// The saved background itself stays untouched for the next hide.
void TGVDragImage::PaintImageTo(HDC DC) {
  TDragImageDC back(FBackImage), alpha(FAlphaImage), picture(FDragImage);
  BitBlt(alpha.Handle(), 0, 0, FWidth, FHeight, back.Handle(), 0, 0, SRCCOPY);
  RECT all{0, 0, FWidth, FHeight};
  // The alpha written by BuildAlphaChannel matters only with a fade or a key colour; otherwise one
  // opacity serves the whole picture.
  const TBlendMode mode = FRadialFade || FKeyColor != clNone ? bmMasterAlpha : bmConstantAlpha;
  BlendRect(picture.Handle(), alpha.Handle(), all, POINT{0, 0}, mode, FOpacity, FBlendBias);
  BitBlt(DC, FImagePosition.x, FImagePosition.y, FWidth, FHeight, alpha.Handle(), 0, 0, SRCCOPY);
}

// Returns whether the hot spot moved along a free axis or a repaint was forced, even if the
// picture is hidden and nothing is drawn.
bool TGVDragImage::MoveImage(POINT HotSpot, bool ForceRepaint) {
  int dx = FLastPosition.x - HotSpot.x, dy = FLastPosition.y - HotSpot.y;
  if (FAxisLock == ilHorizontal) dy = 0;
  if (FAxisLock == ilVertical) dx = 0;
  const bool result = dx != 0 || dy != 0 || ForceRepaint;
  if (result && IsShown()) {
    TScreenDC screen;
    TDragImageDC back(FBackImage);
    const int mx = -dx, my = -dy;  // how the picture moves
    // Old and new place do not overlap, or a repaint is forced: restore everything, move, save
    // everything. A forced repaint updates the owner in between, so the new background is fresh.
    if (std::abs(dx) >= FWidth || std::abs(dy) >= FHeight || ForceRepaint) {
      BitBlt(screen.Handle(), FImagePosition.x, FImagePosition.y, FWidth, FHeight, back.Handle(), 0, 0, SRCCOPY);
      if (ForceRepaint && FOwner && FOwner->HandleAllocated()) UpdateWindow(FOwner->Handle());
      FImagePosition.x += mx;
      FImagePosition.y += my;
      BitBlt(back.Handle(), 0, 0, FWidth, FHeight, screen.Handle(), FImagePosition.x, FImagePosition.y, SRCCOPY);
      FRestored = FSampled = 1;
    } else {
      // The strips of the old place the new one leaves (old picture coordinates) and
      // those of the new place the old one did not cover (new picture coordinates).
      std::vector<RECT> restore, sample;
      // The side strips leave out the rows the full-width strips already cover. For 100 by 80
      // moved by (10, 5), restored are (0,0,100,5) and (0,5,10,80), sampled (0,75,100,80) and
      // (90,0,100,75).
      const int restRows[2] = {my > 0 ? my : 0, my < 0 ? FHeight + my : FHeight};
      const int sampleRows[2] = {my < 0 ? -my : 0, my > 0 ? FHeight - my : FHeight};
      if (my > 0) {
        restore.push_back(RECT{0, 0, FWidth, my});
        sample.push_back(RECT{0, FHeight - my, FWidth, FHeight});
      } else if (my < 0) {
        restore.push_back(RECT{0, FHeight + my, FWidth, FHeight});
        sample.push_back(RECT{0, 0, FWidth, -my});
      }
      if (mx > 0) {
        restore.push_back(RECT{0, restRows[0], mx, restRows[1]});
        sample.push_back(RECT{FWidth - mx, sampleRows[0], FWidth, sampleRows[1]});
      } else if (mx < 0) {
        restore.push_back(RECT{FWidth + mx, restRows[0], FWidth, restRows[1]});
        sample.push_back(RECT{0, sampleRows[0], -mx, sampleRows[1]});
      }
      // Must run before the scroll, while the saved background still matches the old position.
      for (const RECT& r : restore)
        BitBlt(screen.Handle(), FImagePosition.x + r.left, FImagePosition.y + r.top, r.right - r.left, r.bottom - r.top,
               back.Handle(), r.left, r.top, SRCCOPY);
      RECT all{0, 0, FWidth, FHeight};
      // The background shifts against the movement: a picture going 10 to the right finds its
      // saved pixels 10 further left.
      ScrollDC(back.Handle(), dx, dy, &all, &all, nullptr, nullptr);
      FImagePosition.x += mx;
      FImagePosition.y += my;
      // These strips lay outside the old picture, so the screen shows true background there.
      for (const RECT& r : sample)
        BitBlt(back.Handle(), r.left, r.top, r.right - r.left, r.bottom - r.top, screen.Handle(),
               FImagePosition.x + r.left, FImagePosition.y + r.top, SRCCOPY);
      FRestored = static_cast<int>(restore.size());
      FSampled = static_cast<int>(sample.size());
    }
    // Also covers the overlap, where the old picture is still on the screen.
    PaintImageTo(screen.Handle());
  }
  FLastPosition = HotSpot;
  return result;
}

// Repaints part of the tree into the saved background instead of onto the screen, so hiding or
// moving the picture later reveals current content. R is in client coordinates.
void TGVDragImage::RecaptureUnder(TBaseGroveTree* Tree, RECT R, HRGN Region, bool WithFrame, bool UpdateNow) {
  if (!IsShown() || !Tree || !Tree->HandleAllocated()) return;
  // R in screen coordinates, cut to the picture.
  POINT origin{0, 0};
  ::ClientToScreen(Tree->Handle(), &origin);
  RECT screenRect = R;
  OffsetRect(&screenRect, origin.x, origin.y);
  RECT image = ImageRect(), part;
  if (!IntersectRect(&part, &screenRect, &image)) return;
  {
    TDragImageDC back(FBackImage);
    if (Region) {
      // A copy is shifted so the caller's region stays as it was. Region is in screen coordinates,
      // and the DC keeps its own copy of the clip, so this one can be deleted at once.
      HRGN clip = CreateRectRgn(0, 0, 0, 0);
      CombineRgn(clip, Region, nullptr, RGN_COPY);
      OffsetRgn(clip, -FImagePosition.x, -FImagePosition.y);
      SelectClipRgn(back.Handle(), clip);
      DeleteObject(clip);
    }
    TCanvas canvas;
    canvas.SetHandle(back.Handle());
    RECT window = part;
    // From screen to client to tree coordinates: x 350 with the client origin at 300 and an offset
    // of -200 gives 250.
    OffsetRect(&window, -origin.x - Tree->OffsetX(), -origin.y - Tree->OffsetY());
    Tree->PaintTree(&canvas, window, POINT{part.left - FImagePosition.x, part.top - FImagePosition.y}, 0x3F);
    canvas.SetHandle(nullptr);
    if (WithFrame) {
      // The frame and header as the window prints them, placed where the window lies.
      RECT windowRect;
      GetWindowRect(Tree->Handle(), &windowRect);
      // Shifts the origin so the window prints at its true place: a picture at x 350 over a window
      // at 300 puts the window's left edge at -50.
      SetWindowOrgEx(back.Handle(), FImagePosition.x - windowRect.left, FImagePosition.y - windowRect.top, nullptr);
      SendMessage(Tree->Handle(), WM_PRINT, reinterpret_cast<WPARAM>(back.Handle()), PRF_NONCLIENT);
      SetWindowOrgEx(back.Handle(), 0, 0, nullptr);
    }
    SelectClipRgn(back.Handle(), nullptr);
  }
  // Without UpdateNow only the saved background changes and the screen keeps the old blend.
  if (UpdateNow) {
    GdiFlush();
    TScreenDC screen;
    PaintImageTo(screen.Handle());
  }
}
