// Image-list drags: the drag image as a topmost, input-transparent popup window that
// follows the points it is given.
#include "platform/gui/CommCtrl.h"

namespace {

// Keeps one drag image per thread on screen as a popup window that follows the mouse.
// ImageList_BeginDrag must come first: it copies the image and makes the window, still hidden.
// ImageList_DragEnter then sets the reference window and shows it, moves and show calls reposition
// or toggle it, and ImageList_EndDrag frees both and resets the state. The calls share one
// thread-local record, whose non-null list is the sign that a drag is running.
constexpr COLORREF kDragImageKey = RGB(255, 0, 255);

struct DragImageState {
  HIMAGELIST list = nullptr;  // a copy holding the dragged image at index 0
  POINT hotspot{};
  HWND lock = nullptr;
  HWND window = nullptr;
  POINT position{};  // screen point of the hot spot
  bool entered = false;
  bool shown = false;
};

thread_local DragImageState dragImage;

LRESULT DragImageWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    // Lets hit tests fall through to the window underneath, so the drag image does not hide the
    // drop target.
    case WM_NCHITTEST: return HTTRANSPARENT;
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      RECT r;
      GetClientRect(hwnd, &r);
      HBRUSH key = CreateSolidBrush(kDragImageKey);
      FillRect(dc, &r, key);
      DeleteObject(key);
      // Pixels outside the mask keep the key colour just filled in, and the layered window leaves
      // that colour out on screen.
      if (dragImage.list) ImageList_Draw(dragImage.list, 0, dc, 0, 0, ILD_TRANSPARENT);
      EndPaint(hwnd, &ps);
      return 0;
    }
    default: return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

POINT LockOrigin() {
  RECT r{};
  if (dragImage.lock) GetWindowRect(dragImage.lock, &r);
  return POINT{r.left, r.top};
}

void PlaceDragWindow() {
  if (!dragImage.window) return;
  // With the hot spot at (8, 8) and the position at (215, 105), the window's corner goes to (207,
  // 97).
  SetWindowPos(dragImage.window, HWND_TOPMOST, dragImage.position.x - dragImage.hotspot.x,
               dragImage.position.y - dragImage.hotspot.y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
}

void ShowDragWindow(bool show) {
  dragImage.shown = show;
  if (!dragImage.window) return;
  if (show) {
    PlaceDragWindow();
    ShowWindow(dragImage.window, SW_SHOWNOACTIVATE);
    UpdateWindow(dragImage.window);
  } else {
    ShowWindow(dragImage.window, SW_HIDE);
  }
}

}  // namespace

BOOL ImageList_BeginDrag(HIMAGELIST himlTrack, int iTrack, int dxHotspot, int dyHotspot) {
  if (!himlTrack || iTrack < 0 || iTrack >= ImageList_GetImageCount(himlTrack)) return FALSE;
  // Runs after the argument check, so a call with a bad index leaves a running drag alone.
  ImageList_EndDrag();
  int cx = 0, cy = 0;
  ImageList_GetIconSize(himlTrack, &cx, &cy);
  HIMAGELIST copy = ImageList_Create(cx, cy, ILC_COLOR32 | ILC_MASK, 1, 1);
  HICON icon = ImageList_GetIcon(himlTrack, iTrack, ILD_NORMAL);
  if (!copy || !icon || ImageList_AddIcon(copy, icon) != 0) {
    if (icon) DestroyIcon(icon);
    if (copy) ImageList_Destroy(copy);
    return FALSE;
  }
  DestroyIcon(icon);
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DragImageWndProc;
    wc.lpszClassName = u"ImageListDragImage";
    return RegisterClassW(&wc) != 0;
  }();
  (void)registered;
  dragImage.list = copy;
  dragImage.hotspot = POINT{dxHotspot, dyHotspot};
  // The window may fail to be made and the drag still counts as begun; the helpers above therefore
  // test for a null window.
  dragImage.window =
      CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | WS_EX_LAYERED, u"ImageListDragImage", u"",
                      WS_POPUP, 0, 0, cx, cy, nullptr, nullptr, nullptr, nullptr);
  if (dragImage.window) SetLayeredWindowAttributes(dragImage.window, kDragImageKey, 255, LWA_COLORKEY);
  return TRUE;
}

void ImageList_EndDrag() {
  // The window goes before the list, because its painting draws from the list.
  if (dragImage.window) DestroyWindow(dragImage.window);
  if (dragImage.list) ImageList_Destroy(dragImage.list);
  dragImage = DragImageState{};
}

BOOL ImageList_DragEnter(HWND hwndLock, int x, int y) {
  if (!dragImage.list) return FALSE;
  dragImage.lock = hwndLock;
  dragImage.entered = true;
  POINT origin = LockOrigin();
  dragImage.position = POINT{origin.x + x, origin.y + y};
  ShowDragWindow(true);
  return TRUE;
}

BOOL ImageList_DragLeave(HWND hwndLock) {
  (void)hwndLock;
  if (!dragImage.list) return FALSE;
  dragImage.entered = false;
  ShowDragWindow(false);
  dragImage.lock = nullptr;
  return TRUE;
}

BOOL ImageList_DragMove(int x, int y) {
  if (!dragImage.list) return FALSE;
  // The origin is read again on each move, so a lock window that has itself moved is followed.
  POINT origin = LockOrigin();
  dragImage.position = POINT{origin.x + x, origin.y + y};
  if (dragImage.shown) PlaceDragWindow();
  return TRUE;
}

BOOL ImageList_DragShowNolock(BOOL fShow) {
  if (!dragImage.list || !dragImage.entered) return FALSE;
  ShowDragWindow(fShow != FALSE);
  return TRUE;
}

HIMAGELIST ImageList_GetDragImage(POINT* ppt, POINT* pptHotspot) {
  if (!dragImage.list) return nullptr;
  if (ppt) *ppt = dragImage.position;
  if (pptHotspot) *pptHotspot = dragImage.hotspot;
  return dragImage.list;
}
