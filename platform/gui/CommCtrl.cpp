// The common controls' image lists: equal-sized images with masks in one strip, drawn plain,
// blended or with overlays; the framework's TImageList sits on them.
#include "platform/gui/CommCtrl.h"

#include <algorithm>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "platform/gui/WinUser.h"
#include "platform/gui/internal/GdiInternal.h"

using namespace gdi;

namespace {

// Owns its bitmaps. images and masks run in parallel, so they must grow, shrink and be replaced
// together. An overlay slot holds an index into images, with -1 for none; slot 0 is not used.
struct ImageList {
  int cx = 16, cy = 16;
  UINT flags = 0;
  COLORREF bk = CLR_NONE;
  std::vector<HBITMAP> images;  // 32-bit, cx × cy
  std::vector<HBITMAP> masks;  // monochrome; 1 = transparent
  int overlays[16] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  bool masked() const { return flags & ILC_MASK; }
  ~ImageList() {
    for (HBITMAP b : images) DeleteObject(b);
    for (HBITMAP b : masks) DeleteObject(b);
  }
};

// Guards the set of live lists, not the contents of a list.
std::mutex& Lock() {
  static std::mutex m;
  return m;
}
std::unordered_set<void*>& Lists() {
  // Never destroyed: stock objects stay reachable for the whole process.
  static auto* t = new std::unordered_set<void*>;
  return *t;
}

// A handle is the list's address. It is looked up in the set before the cast, so a null or already
// destroyed handle gives nullptr instead of being followed.
ImageList* Of(HIMAGELIST h) {
  std::lock_guard l(Lock());
  return h && Lists().count(h) ? reinterpret_cast<ImageList*>(h) : nullptr;
}

HBITMAP NewBits(int w, int h, int bpp) { return static_cast<HBITMAP>(Register(NewBitmap(w, h, bpp))); }

// Copies one cell of a source strip into a new image and mask. Masked pixels turn
// black in the image, so drawing can OR the image over the cleared background.
void Cut(ImageList& il, Bitmap* src, Bitmap* srcMask, int col, std::optional<uint32_t> key, HBITMAP& image,
         HBITMAP& mask) {
  image = NewBits(il.cx, il.cy, 32);
  mask = NewBits(il.cx, il.cy, 1);
  Bitmap* img = GetBitmap(image);
  Bitmap* msk = GetBitmap(mask);
  for (int y = 0; y < il.cy; ++y)
    for (int x = 0; x < il.cx; ++x) {
      int sx = col * il.cx + x;
      // Cells reaching past the source are filled with opaque black, so a short strip still gives
      // a full-sized image.
      bool inside = src && sx < src->width && y < src->height;
      uint32_t px = inside ? src->Get(sx, y) : 0xFF000000u;
      bool transparent = false;
      // A key colour takes precedence over a mask bitmap. The comparison ignores the top byte,
      // which holds no colour.
      if (key) transparent = inside && (px & 0xFFFFFF) == (*key & 0xFFFFFF);
      else if (srcMask) transparent = sx < srcMask->width && y < srcMask->height && (srcMask->Get(sx, y) & 0xFFFFFF);
      // A list created without ILC_MASK gets an all-opaque mask, which keeps the two vectors the
      // same length.
      if (!il.masked()) transparent = false;
      msk->Put(x, y, transparent ? 0xFFFFFFFFu : 0xFF000000u);
      img->Put(x, y, transparent ? 0xFF000000u : (px | 0xFF000000u));
    }
}

int AddStrip(HIMAGELIST himl, HBITMAP image, HBITMAP mask, std::optional<uint32_t> key) {
  ImageList* il = Of(himl);
  Bitmap* src = GetBitmap(image);
  if (!il || !src) return -1;
  Bitmap* srcMask = GetBitmap(mask);
  // Leftover columns are dropped: a strip 50 wide with cells of 16 gives 3 images. One narrower
  // than a cell still gives one, padded by Cut.
  int n = std::max(1, src->width / il->cx);
  int first = static_cast<int>(il->images.size());
  for (int i = 0; i < n; ++i) {
    HBITMAP img, msk;
    Cut(*il, src, srcMask, i, key, img, msk);
    il->images.push_back(img);
    il->masks.push_back(msk);
  }
  // The index of the first new image; the rest of the strip follows it in order.
  return first;
}

COLORREF HighlightOr(COLORREF c) { return c == CLR_DEFAULT ? GetSysColor(COLOR_HIGHLIGHT) : c; }

// Draws one image pixel by pixel; `blend` is 0, 25 or 50 (a dither with fg).
void Paint(ImageList& il, int i, DC& dc, int x, int y, int w, int h, COLORREF bk, COLORREF fg, UINT style) {
  Bitmap* img = GetBitmap(il.images[i]);
  Bitmap* msk = GetBitmap(il.masks[i]);
  Bitmap* dst = Pixels(dc);
  if (!dst || dst->stock) return;
  // Masked pixels leave the destination alone if the caller asks for it or there is no background
  // colour to fill them with.
  bool transparent = il.masked() && ((style & ILD_TRANSPARENT) || bk == CLR_NONE);
  int blend = (style & ILD_BLEND50) ? 50 : (style & ILD_BLEND25) ? 25 : 0;
  bool blendOn = blend && fg != CLR_NONE;
  uint32_t fgPx = DevicePixel(dc, HighlightOr(fg));
  uint32_t bkPx = DevicePixel(dc, bk);
  QRegion clip = EffectiveClip(dc);
  int ox = DevX(dc, x), oy = DevY(dc, y);
  for (int yy = 0; yy < h && yy < il.cy; ++yy)
    for (int xx = 0; xx < w && xx < il.cx; ++xx) {
      // From here on positions are device pixels, as the clip region and the destination bitmap
      // need. Width and height can crop the image but do not stretch it.
      int dx = ox + xx, dy = oy + yy;
      if (!clip.contains(QPoint(dx, dy))) continue;
      bool clear = il.masked() && (msk->Get(xx, yy) & 0xFFFFFF);
      uint32_t out;
      if (style & ILD_MASK) {
        out = clear ? 0xFFFFFFFFu : 0xFF000000u;
      } else if (clear) {
        if (transparent) continue;
        out = bkPx;
      } else {
        out = img->Get(xx, yy);
        // 50 is a checkerboard, 25 one pixel in four. The pattern follows device positions, so
        // images drawn side by side continue the same grid.
        bool on = blend == 50 ? ((dx + dy) & 1) == 0 : (dx % 2 == 0 && dy % 2 == 0);
        if (blend && on) {
          // No blend colour: the destination shows through instead.
          if (!blendOn) continue;
          out = fgPx;
        }
        // A monochrome destination takes black or white, so the colour is reduced first.
        if (dst->mono()) out = MonoWhite(ToColorRef(out)) ? 0xFFFFFFFFu : 0xFF000000u;
      }
      dst->Put(dx, dy, out);
    }
}

}  // namespace

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int, int) {
  // Refuses empty and very large cells. AddStrip divides by cx, so zero must not get in.
  if (cx <= 0 || cy <= 0 || cx > 4096 || cy > 4096) return nullptr;
  auto* il = new ImageList;
  il->cx = cx;
  il->cy = cy;
  il->flags = flags;
  std::lock_guard l(Lock());
  Lists().insert(il);
  return reinterpret_cast<HIMAGELIST>(il);
}

BOOL ImageList_Destroy(HIMAGELIST himl) {
  ImageList* il = Of(himl);
  if (!il) return 0;
  {
    std::lock_guard l(Lock());
    // Taken out of the set before the delete, so that Of() no longer accepts the handle.
    Lists().erase(himl);
  }
  delete il;
  return 1;
}

int ImageList_Add(HIMAGELIST himl, HBITMAP image, HBITMAP mask) { return AddStrip(himl, image, mask, std::nullopt); }

int ImageList_AddMasked(HIMAGELIST himl, HBITMAP image, COLORREF mask) {
  // The colour is converted to the layout of stored pixels, since Cut compares it with what the
  // source bitmap returns.
  return AddStrip(himl, image, nullptr, ToPixel(mask));
}

int ImageList_ReplaceIcon(HIMAGELIST himl, int i, HICON icon) {
  ImageList* il = Of(himl);
  ICONINFO info;
  if (!il || !GetIconInfo(icon, &info)) return -1;
  HBITMAP img, msk;
  Cut(*il, GetBitmap(info.hbmColor), GetBitmap(info.hbmMask), 0, std::nullopt, img, msk);
  // GetIconInfo creates both bitmaps for the caller. Cut has copied their pixels, so they are
  // released here.
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  if (i < 0) {
    il->images.push_back(img);
    il->masks.push_back(msk);
    return static_cast<int>(il->images.size()) - 1;
  }
  if (i >= static_cast<int>(il->images.size())) {
    DeleteObject(img), DeleteObject(msk);
    return -1;
  }
  // After the swap img and msk hold the old bitmaps, and the deletes below free those rather than
  // the new ones.
  std::swap(il->images[i], img);
  std::swap(il->masks[i], msk);
  DeleteObject(img), DeleteObject(msk);
  return i;
}

BOOL ImageList_Replace(HIMAGELIST himl, int i, HBITMAP image, HBITMAP mask) {
  ImageList* il = Of(himl);
  Bitmap* src = GetBitmap(image);
  if (!il || !src || i < 0 || i >= static_cast<int>(il->images.size())) return 0;
  HBITMAP img, msk;
  Cut(*il, src, GetBitmap(mask), 0, std::nullopt, img, msk);
  std::swap(il->images[i], img);
  std::swap(il->masks[i], msk);
  DeleteObject(img), DeleteObject(msk);
  return 1;
}

BOOL ImageList_Remove(HIMAGELIST himl, int i) {
  ImageList* il = Of(himl);
  if (!il) return 0;
  // A negative index empties the list, while its cell size and flags stay.
  if (i < 0) {
    for (HBITMAP b : il->images) DeleteObject(b);
    for (HBITMAP b : il->masks) DeleteObject(b);
    il->images.clear();
    il->masks.clear();
    return 1;
  }
  if (i >= static_cast<int>(il->images.size())) return 0;
  DeleteObject(il->images[i]);
  DeleteObject(il->masks[i]);
  // Both vectors lose the same position, and later images move down by one.
  il->images.erase(il->images.begin() + i);
  il->masks.erase(il->masks.begin() + i);
  return 1;
}

int ImageList_GetImageCount(HIMAGELIST himl) {
  ImageList* il = Of(himl);
  return il ? static_cast<int>(il->images.size()) : 0;
}

BOOL ImageList_GetIconSize(HIMAGELIST himl, int* cx, int* cy) {
  ImageList* il = Of(himl);
  if (!il || !cx || !cy) return 0;
  *cx = il->cx;
  *cy = il->cy;
  return 1;
}

COLORREF ImageList_SetBkColor(HIMAGELIST himl, COLORREF bk) {
  ImageList* il = Of(himl);
  if (!il) return CLR_NONE;
  // The swap leaves the previous colour in bk, which is the return value.
  std::swap(il->bk, bk);
  return bk;
}

BOOL ImageList_SetOverlayImage(HIMAGELIST himl, int image, int overlay) {
  ImageList* il = Of(himl);
  if (!il || overlay < 1 || overlay > 15) return 0;
  // The index is stored unchecked, because images may come and go later. ImageList_DrawEx tests it
  // when drawing.
  il->overlays[overlay] = image;
  return 1;
}

BOOL ImageList_GetImageInfo(HIMAGELIST himl, int i, IMAGEINFO* info) {
  ImageList* il = Of(himl);
  if (!il || !info || i < 0 || i >= static_cast<int>(il->images.size())) return 0;
  // These are the list's own bitmaps, so the caller must not delete them.
  info->hbmImage = il->images[i];
  info->hbmMask = il->masked() ? il->masks[i] : nullptr;
  info->rcImage = RECT{0, 0, il->cx, il->cy};
  return 1;
}

BOOL ImageList_DrawEx(HIMAGELIST himl, int i, HDC hdc, int x, int y, int dx, int dy, COLORREF bk, COLORREF fg,
                      UINT style) {
  ImageList* il = Of(himl);
  DC* dc = DCOf(hdc);
  if (!il || !dc || i < 0 || i >= static_cast<int>(il->images.size())) return 0;
  if (bk == CLR_DEFAULT) bk = il->bk;
  // Zero or a negative size means the full cell.
  int w = dx > 0 ? dx : il->cx, h = dy > 0 ? dy : il->cy;
  Paint(*il, i, *dc, x, y, w, h, bk, fg, style & ~ILD_OVERLAYMASK);
  // The overlay number sits in bits 8 to 11 of the style: 0x0200 selects slot 2. Those bits are
  // removed before the first Paint call, and the overlay is then drawn transparently on top.
  int overlay = static_cast<int>((style & ILD_OVERLAYMASK) >> 8);
  if (overlay >= 1 && overlay <= 15) {
    int o = il->overlays[overlay];
    if (o >= 0 && o < static_cast<int>(il->images.size()))
      Paint(*il, o, *dc, x, y, w, h, CLR_NONE, CLR_NONE, ILD_TRANSPARENT);
  }
  return 1;
}

BOOL ImageList_Draw(HIMAGELIST himl, int i, HDC hdc, int x, int y, UINT style) {
  // Both default colours are resolved later: the background by ImageList_DrawEx from the list, the
  // blend colour by HighlightOr from the system highlight.
  return ImageList_DrawEx(himl, i, hdc, x, y, 0, 0, CLR_DEFAULT, CLR_DEFAULT, style);
}

HICON ImageList_GetIcon(HIMAGELIST himl, int i, UINT) {
  ImageList* il = Of(himl);
  if (!il || i < 0 || i >= static_cast<int>(il->images.size())) return nullptr;
  ICONINFO info;
  info.hbmColor = il->images[i];
  info.hbmMask = il->masks[i];
  // The icon gets copies of the two bitmaps, so the list keeps its own and the caller owns the
  // icon.
  return CreateIconIndirect(&info);
}
