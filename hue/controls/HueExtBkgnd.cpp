// Painting the part of a colour or picture background that falls into a rectangle, tiled,
// stretched, centred or at the top left.
#include "hue/controls/HueExtBkgnd.h"

#include <algorithm>

namespace {

// Paints one rectangle of a control's background so that it matches the same spot of the whole
// layout. The two public routines work in control coordinates, do the plain fills themselves and
// hand the picture types to HueBkPaint. That finds where the picture lies, cuts it to the wanted
// area and sends each visible piece through HueBkCopy, which subtracts Origin to get back to DC
// coordinates. Null and sizeless pictures must be turned away before HueBkPaint, because its tile
// arithmetic divides by the picture's width and height.
bool HueBkPicture(THueBkGndType t) {
  return t == bgtTileBitmap || t == bgtStretchBitmap || t == bgtCenterBitmap || t == bgtTopLeftBitmap;
}

// Copies the control area Part (control coordinates) from Src, whose pixel (0, 0) lies
// at control point SrcAt, to the DC at Part moved by -Origin.
void HueBkCopy(HDC DC, const RECT& Part, HDC Src, POINT SrcAt, POINT Origin) {
  BitBlt(DC, Part.left - Origin.x, Part.top - Origin.y, Part.right - Part.left, Part.bottom - Part.top, Src,
         Part.left - SrcAt.x, Part.top - SrcAt.y, SRCCOPY);
}

// The picture work shared by both routines: A is the control area to paint, TileAt
// where the first tile starts.
void HueBkPaint(HDC DC, const RECT& A, THueBkGndType BkType, TBitmap* Bitmap, POINT Origin, const RECT& ClientR,
                POINT TileAt) {
  const int bw = Bitmap->Width(), bh = Bitmap->Height();
  HDC src = Bitmap->Canvas()->Handle();
  RECT part;
  switch (BkType) {
    case bgtTileBitmap: {
      // Rounds down, where C++ division rounds toward zero, so an area left of or above the first
      // tile still starts at a tile covering its edge. With a = -5 and b = 16 it gives -(20 / 16)
      // = -1, a tile that starts at -16; plain division would give 0 and leave five pixels bare.
      auto floorDiv = [](int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
      const int firstCol = floorDiv(A.left - TileAt.x, bw), firstRow = floorDiv(A.top - TileAt.y, bh);
      for (int ty = TileAt.y + firstRow * bh; ty < A.bottom; ty += bh)
        for (int tx = TileAt.x + firstCol * bw; tx < A.right; tx += bw) {
          const RECT tile{tx, ty, tx + bw, ty + bh};
          if (IntersectRect(&part, &tile, &A)) HueBkCopy(DC, part, src, POINT{tx, ty}, Origin);
        }
      break;
    }
    case bgtStretchBitmap: {
      const int cw = ClientR.right - ClientR.left, ch = ClientR.bottom - ClientR.top;
      if (cw <= 0 || ch <= 0 || !IntersectRect(&part, &A, &ClientR)) break;
      HDC mem = CreateCompatibleDC(DC);
      // Made compatible with the picture's DC, not with mem: a new memory DC holds a monochrome
      // bitmap, and a copy made to match that would lose the colours.
      HBITMAP tmp = CreateCompatibleBitmap(src, cw, ch);
      HGDIOBJ old = SelectObject(mem, tmp);
      StretchBlt(mem, 0, 0, cw, ch, src, 0, 0, bw, bh, SRCCOPY);
      HueBkCopy(DC, part, mem, POINT{ClientR.left, ClientR.top}, Origin);
      // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
      SelectObject(mem, old);
      DeleteObject(tmp);
      DeleteDC(mem);
      break;
    }
    case bgtCenterBitmap:
    case bgtTopLeftBitmap: {
      const int cw = ClientR.right - ClientR.left, ch = ClientR.bottom - ClientR.top;
      RECT pic{ClientR.left, ClientR.top, 0, 0};
      if (BkType == bgtCenterBitmap) {
        // A picture 40 wide in an area 100 wide starts at 50 - 20 = 30. One 140 wide would start
        // at -20, so it is held at 0 and the min below cuts its right side.
        pic.left += std::max(0, cw / 2 - bw / 2);
        pic.top += std::max(0, ch / 2 - bh / 2);
      }
      pic.right = pic.left + std::min(bw, cw);
      pic.bottom = pic.top + std::min(bh, ch);
      if (IntersectRect(&part, &pic, &A)) HueBkCopy(DC, part, src, POINT{pic.left, pic.top}, Origin);
      break;
    }
    default: break;
  }
}

}  // namespace

void DrawBackground(HDC DC, const RECT& R, THueBkGndType BkType, TBitmap* Bitmap, TColor Color, POINT Origin,
                    const RECT& ClientR) {
  if (BkType == bgtColorFill) {
    FillSolidRect(DC, R, Color);
    return;
  }
  RECT A = R;
  OffsetRect(&A, Origin.x, Origin.y);
  if (A.left < ClientR.left || A.top < ClientR.top || A.right > ClientR.right || A.bottom > ClientR.bottom)
    FillSolidRect(DC, R, Color);
  if (!HueBkPicture(BkType)) return;
  if (!Bitmap || Bitmap->Empty() || Bitmap->Width() <= 0 || Bitmap->Height() <= 0) {
    FillSolidRect(DC, R, Color);
    return;
  }
  // These two types may leave a margin around the picture, so the colour goes down first.
  if (BkType == bgtCenterBitmap || BkType == bgtTopLeftBitmap) FillSolidRect(DC, R, Color);
  HueBkPaint(DC, A, BkType, Bitmap, Origin, ClientR, POINT{0, 0});
}

void DrawBackgroundEx(HDC DC, const RECT& ClientR, const RECT& AreaR, THueBkGndType BkType, TBitmap* Bitmap,
                      TColor BkColor) {
  const POINT origin{ClientR.left, ClientR.top};
  RECT inDC = AreaR;
  OffsetRect(&inDC, -origin.x, -origin.y);
  if (BkType == bgtColorFill) {
    FillSolidRect(DC, inDC, BkColor);
    return;
  }
  if (!HueBkPicture(BkType)) return;
  if (!Bitmap || Bitmap->Empty() || Bitmap->Width() <= 0 || Bitmap->Height() <= 0) {
    FillSolidRect(DC, inDC, BkColor);
    return;
  }
  if (BkType == bgtCenterBitmap || BkType == bgtTopLeftBitmap) FillSolidRect(DC, inDC, BkColor);
  // Tiles are counted from ClientR's corner here, while DrawBackground counts them from control
  // point (0, 0).
  HueBkPaint(DC, AreaR, BkType, Bitmap, origin, ClientR, origin);
}
