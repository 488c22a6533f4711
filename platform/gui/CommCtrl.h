// Image lists of the common controls: equal-sized images with masks, drawn
// normally, transparently, blended with a colour and with overlays. Results report
// failure (FALSE, -1, null); nothing raises. A list belongs to whoever created it until
// ImageList_Destroy, and is used by one thread at a time.
#pragma once

#include "platform/gui/WinGdi.h"
#include "platform/gui/WinUser.h"

struct HIMAGELIST__;
using HIMAGELIST = HIMAGELIST__*;

inline constexpr UINT ILC_MASK = 0x1, ILC_COLOR = 0x0, ILC_COLORDDB = 0xFE, ILC_COLOR4 = 0x4, ILC_COLOR8 = 0x8,
                      ILC_COLOR16 = 0x10, ILC_COLOR24 = 0x18, ILC_COLOR32 = 0x20;
inline constexpr UINT ILD_NORMAL = 0x0, ILD_TRANSPARENT = 0x1, ILD_BLEND25 = 0x2, ILD_FOCUS = ILD_BLEND25,
                      ILD_BLEND50 = 0x4, ILD_SELECTED = ILD_BLEND50, ILD_BLEND = ILD_BLEND50, ILD_MASK = 0x10,
                      ILD_IMAGE = 0x20, ILD_ROP = 0x40, ILD_OVERLAYMASK = 0xF00;
inline constexpr COLORREF CLR_NONE = 0xFFFFFFFF, CLR_DEFAULT = 0xFF000000;
constexpr UINT INDEXTOOVERLAYMASK(int i) { return static_cast<UINT>(i) << 8; }

struct IMAGEINFO {
  HBITMAP hbmImage = nullptr;  // owned by the list: do not delete
  HBITMAP hbmMask = nullptr;
  int Unused1 = 0, Unused2 = 0;
  RECT rcImage;
};

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
BOOL ImageList_Destroy(HIMAGELIST himl);
// Adds the images of a strip (width / cx of them); returns the first new index or -1.
int ImageList_Add(HIMAGELIST himl, HBITMAP image, HBITMAP mask);
// The mask is made from the pixels of colour `mask`, which become black in the image.
int ImageList_AddMasked(HIMAGELIST himl, HBITMAP image, COLORREF mask);
int ImageList_ReplaceIcon(HIMAGELIST himl, int i, HICON icon);  // i = -1 appends
inline int ImageList_AddIcon(HIMAGELIST himl, HICON icon) { return ImageList_ReplaceIcon(himl, -1, icon); }
BOOL ImageList_Replace(HIMAGELIST himl, int i, HBITMAP image, HBITMAP mask);
BOOL ImageList_Remove(HIMAGELIST himl, int i);  // i = -1 removes all
inline BOOL ImageList_RemoveAll(HIMAGELIST himl) { return ImageList_Remove(himl, -1); }
int ImageList_GetImageCount(HIMAGELIST himl);
BOOL ImageList_GetIconSize(HIMAGELIST himl, int* cx, int* cy);
COLORREF ImageList_SetBkColor(HIMAGELIST himl, COLORREF bk);
BOOL ImageList_SetOverlayImage(HIMAGELIST himl, int image, int overlay);  // overlay 1..15
BOOL ImageList_GetImageInfo(HIMAGELIST himl, int i, IMAGEINFO* info);
BOOL ImageList_Draw(HIMAGELIST himl, int i, HDC hdc, int x, int y, UINT style);
// dx, dy 0: the whole image. bk: CLR_DEFAULT the list's colour, CLR_NONE none.
// fg: the blend colour (CLR_DEFAULT the highlight colour).
BOOL ImageList_DrawEx(HIMAGELIST himl, int i, HDC hdc, int x, int y, int dx, int dy, COLORREF bk, COLORREF fg,
                      UINT style);
HICON ImageList_GetIcon(HIMAGELIST himl, int i, UINT flags);

// Tree-view messages that accessibility tools send to tree controls (items are opaque
// handles; the control decides what they point at).
struct TreeItemTag;
using HTREEITEM = TreeItemTag*;
inline constexpr UINT TVM_GETITEMRECT = 0x1104, TVM_GETNEXTITEM = 0x110A, TVM_GETITEMA = 0x110C;
inline constexpr WPARAM TVGN_ROOT = 0, TVGN_NEXT = 1, TVGN_PREVIOUS = 2, TVGN_PARENT = 3, TVGN_CHILD = 4,
                        TVGN_FIRSTVISIBLE = 5, TVGN_NEXTVISIBLE = 6, TVGN_PREVIOUSVISIBLE = 7, TVGN_DROPHILITE = 8,
                        TVGN_CARET = 9, TVGN_LASTVISIBLE = 10;
inline constexpr UINT TVIF_TEXT = 0x1, TVIF_IMAGE = 0x2, TVIF_PARAM = 0x4, TVIF_STATE = 0x8, TVIF_HANDLE = 0x10,
                      TVIF_SELECTEDIMAGE = 0x20, TVIF_CHILDREN = 0x40;
inline constexpr UINT TVIS_FOCUSED = 0x1, TVIS_SELECTED = 0x2, TVIS_CUT = 0x4, TVIS_DROPHILITED = 0x8, TVIS_BOLD = 0x10,
                      TVIS_EXPANDED = 0x20;
struct TVITEMA {
  UINT mask;
  HTREEITEM hItem;
  UINT state;
  UINT stateMask;
  LPSTR pszText;
  int cchTextMax;
  int iImage;
  int iSelectedImage;
  int cChildren;
  LPARAM lParam;
};

// Image-list drags: one drag image per thread, shown in a topmost window that takes no
// input (hit tests pass through it) with the hot spot under the given point. Coordinates
// of ImageList_DragEnter and ImageList_DragMove are relative to the locked window's top-left
// corner (the screen for a null window). BeginDrag copies the image.
BOOL ImageList_BeginDrag(HIMAGELIST himlTrack, int iTrack, int dxHotspot, int dyHotspot);
void ImageList_EndDrag();
BOOL ImageList_DragEnter(HWND hwndLock, int x, int y);
BOOL ImageList_DragLeave(HWND hwndLock);
BOOL ImageList_DragMove(int x, int y);
BOOL ImageList_DragShowNolock(BOOL fShow);
// The dragged image list (null when no drag), its position and the hot spot.
HIMAGELIST ImageList_GetDragImage(POINT* ppt, POINT* pptHotspot);
