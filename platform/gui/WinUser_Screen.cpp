// The screen as a device context: reading gives our shown top-level windows composed
// over the desktop colour in z-order (shapes and alpha applied); what is written with
// XOR-like raster operations stays on the screen as an overlay over our windows until
// written again, the way a drag rectangle is drawn and taken away.
#include <QPainter>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/core/Threads.h"
#include "platform/gui/internal/GdiInternal.h"
#include "platform/gui/internal/ScreenDCStats.h"
#include "platform/gui/internal/WindowInternal.h"

namespace wnd {

namespace {

struct ScreenOverlayState {
  std::mutex m;
  QImage xorImage;  // RGB32, screen size; 0 where the screen is as composed
  QRect used;  // bounds of the non-zero pixels (may be larger)
};

ScreenOverlayState& Overlay() {
  static auto* s = new ScreenOverlayState;
  return *s;
}

struct ScreenDCRecord {
  HBITMAP bitmap = nullptr;
  HGDIOBJ oldBitmap = nullptr;
  QImage before;  // the pixels handed out
  bool composed = false;  // before and the bitmap hold the screen
};

std::atomic<std::uint64_t> gCompositions{0};

std::mutex& ScreenDCLock() {
  static std::mutex m;
  return m;
}
std::unordered_map<HDC, ScreenDCRecord>& ScreenDCs() {
  static auto* m = new std::unordered_map<HDC, ScreenDCRecord>;
  return *m;
}

ScreenDCRecord& SpareScreen() {
  static auto* r = new ScreenDCRecord;
  return *r;
}

QRect ScreenArea() { return QRect(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)); }

// Repaints the surfaces of our windows over a changed part of the screen.
void ScreenPartChanged(const QRect& area) {
  for (auto& t : ThreadTopLevels(GetCurrentThreadId()))
    if (ScreenRect(t.get()).intersects(area)) SurfaceChanged(t.get());
}

}  // namespace

QImage LayerImage(Window* top) {
  QImage out;
  if (top->layeredPicture) {
    if (gdi::Bitmap* b = gdi::GetBitmap(top->layeredPicture))
      out = QImage(b->image.constBits(), b->width, b->height, b->image.bytesPerLine(),
                   QImage::Format_ARGB32_Premultiplied)
                .copy();
  } else if (gdi::Bitmap* b = gdi::GetBitmap(top->backing)) {
    out = b->image.convertToFormat(QImage::Format_RGB32).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  }
  if (out.isNull()) return out;
  bool key = (top->exStyle & WS_EX_LAYERED) && (top->layeredFlags & LWA_COLORKEY);
  bool alpha = (top->exStyle & WS_EX_LAYERED) && (top->layeredFlags & LWA_ALPHA) && top->layeredAlpha != 255;
  if (key || alpha) {
    std::uint32_t keyPx = gdi::ToPixel(top->layeredKey) & 0x00FFFFFFu;
    unsigned a = top->layeredAlpha;
    for (int y = 0; y < out.height(); ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(out.scanLine(y));
      for (int x = 0; x < out.width(); ++x) {
        std::uint32_t px = row[x];
        if (key && (px & 0x00FFFFFFu) == keyPx && (px >> 24) == 0xFF) {
          row[x] = 0;
          continue;
        }
        if (alpha) {
          auto ch = [&](int shift) { return (((px >> shift) & 0xFF) * a + 127) / 255; };
          row[x] = (ch(24) << 24) | (ch(16) << 16) | (ch(8) << 8) | ch(0);
        }
      }
    }
  }
  if (top->hasRegion) {
    QPainter p(&out);
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.setClipRegion(QRegion(out.rect()) - top->region);
    p.fillRect(out.rect(), Qt::transparent);
  }
  return out;
}

void ComposeScreenInto(QImage& img, const QRect& area) {
  img.fill(QColor::fromRgb(gdi::ToPixel(GetSysColor(COLOR_BACKGROUND))));
  std::vector<HWND> order;
  {
    std::lock_guard lock(TableLock());
    for (Window* c : Desktop()->children) order.push_back(c->handle);
  }
  QPainter p(&img);
  for (auto it = order.rbegin(); it != order.rend(); ++it) {  // bottom of the z-order first
    Window* w = Get(*it);
    if (!w || !(w->style & WS_VISIBLE) || (w->style & WS_MINIMIZE) || !w->backing) continue;
    QRect r = ScreenRect(w);
    if (!r.intersects(area)) continue;
    if (w->hasRegion || (w->exStyle & WS_EX_LAYERED)) {
      p.drawImage(r.topLeft() - area.topLeft(), LayerImage(w));
    } else if (gdi::Bitmap* b = gdi::GetBitmap(w->backing)) {
      p.setCompositionMode(QPainter::CompositionMode_Source);
      p.drawImage(r.topLeft() - area.topLeft(), b->image);
      p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
  }
  p.end();
  ApplyScreenOverlay(img, area);
}

void ApplyScreenOverlay(QImage& picture, const QRect& screenRect) {
  ScreenOverlayState& o = Overlay();
  std::lock_guard lock(o.m);
  if (o.xorImage.isNull() || o.used.isEmpty()) return;
  QRect r = o.used & screenRect;
  if (r.isEmpty()) return;
  for (int y = r.top(); y <= r.bottom(); ++y) {
    const auto* in = reinterpret_cast<const std::uint32_t*>(o.xorImage.constScanLine(y));
    int py = y - screenRect.top();
    if (py < 0 || py >= picture.height()) continue;
    auto* out = reinterpret_cast<std::uint32_t*>(picture.scanLine(py));
    for (int x = r.left(); x <= r.right(); ++x) {
      int px = x - screenRect.left();
      if (px < 0 || px >= picture.width()) continue;
      std::uint32_t d = in[x] & 0x00FFFFFFu;
      if (!d) continue;
      std::uint32_t v = out[px];
      unsigned a = v >> 24;
      if (a == 0xFF || picture.format() == QImage::Format_RGB32) {
        out[px] = (v ^ d) | 0xFF000000u;
      } else {
        // Over a translucent pixel the overlay shows as opaque.
        out[px] = ((v & 0x00FFFFFFu) ^ d) | 0xFF000000u;
      }
    }
  }
}

namespace {

// The first read or write of a screen DC's pixels: the screen is composed into its
// bitmap and kept, so that release finds what was drawn.
void ComposeScreenDC(gdi::DC& dc) {
  ScreenDCRecord* rec = nullptr;
  {
    std::lock_guard lock(ScreenDCLock());
    auto it = ScreenDCs().find(reinterpret_cast<HDC>(&dc));
    if (it == ScreenDCs().end()) return;
    rec = &it->second;  // stays put: only this DC's release erases it
  }
  gdi::Bitmap* b = gdi::GetBitmap(rec->bitmap);
  if (!b || rec->composed) return;
  ComposeScreenInto(b->image, QRect(0, 0, b->width, b->height));
  int w = std::min(b->width, rec->before.width()), h = std::min(b->height, rec->before.height());
  for (int y = 0; y < h; ++y)
    std::memcpy(rec->before.scanLine(y), b->image.constScanLine(y), static_cast<size_t>(w) * 4);
  rec->composed = true;
  ++gCompositions;
}

}  // namespace

HDC MakeScreenDC() {
  QRect area = ScreenArea();
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return nullptr;
  ScreenDCRecord rec;
  {
    // The screen's picture is large: the one of the last DC is kept for the next.
    std::lock_guard lock(ScreenDCLock());
    if (SpareScreen().bitmap) rec = std::move(SpareScreen()), SpareScreen() = ScreenDCRecord{};
  }
  gdi::Bitmap* b = gdi::GetBitmap(rec.bitmap);
  if (!b || b->width != area.width() || b->height != area.height()) {
    if (rec.bitmap) DeleteObject(rec.bitmap);
    rec.bitmap = CreateBitmap(area.width(), area.height(), 1, 32, nullptr);
    rec.before = QImage(area.size(), QImage::Format_RGB32);
    b = gdi::GetBitmap(rec.bitmap);
  }
  if (!b) {
    DeleteDC(dc);
    return nullptr;
  }
  rec.composed = false;
  rec.oldBitmap = SelectObject(dc, rec.bitmap);
  // Set after the selection above, which would otherwise compose at once.
  if (gdi::DC* d = gdi::DCOf(dc)) d->fillPixels = &ComposeScreenDC;
  std::lock_guard lock(ScreenDCLock());
  ScreenDCs()[dc] = std::move(rec);
  return dc;
}

std::uint64_t ScreenDCCompositions() { return gCompositions.load(); }

bool ReleaseScreenDC(HDC hdc) {
  ScreenDCRecord rec;
  {
    std::lock_guard lock(ScreenDCLock());
    auto it = ScreenDCs().find(hdc);
    if (it == ScreenDCs().end()) return false;
    rec = std::move(it->second);
    ScreenDCs().erase(it);
  }
  // Never composed: nothing was drawn, and swapping the bitmap out must not compose now.
  if (gdi::DC* d = gdi::DCOf(hdc)) d->fillPixels = nullptr;
  gdi::Bitmap* b = rec.composed ? gdi::GetBitmap(rec.bitmap) : nullptr;
  QRect changed;
  if (b) {
    ScreenOverlayState& o = Overlay();
    std::lock_guard lock(o.m);
    if (o.xorImage.isNull()) {
      o.xorImage = QImage(rec.before.size(), QImage::Format_RGB32);
      o.xorImage.fill(0);
    }
    int h = std::min(b->height, rec.before.height()), w = std::min(b->width, rec.before.width());
    for (int y = 0; y < h; ++y) {
      const auto* a = reinterpret_cast<const std::uint32_t*>(rec.before.constScanLine(y));
      const auto* n = reinterpret_cast<const std::uint32_t*>(b->image.constScanLine(y));
      if (std::memcmp(a, n, static_cast<size_t>(w) * 4) == 0) continue;  // most rows are untouched
      auto* x0 = reinterpret_cast<std::uint32_t*>(o.xorImage.scanLine(y));
      int first = -1, last = -1;
      for (int x = 0; x < w; ++x) {
        std::uint32_t d = (a[x] ^ n[x]) & 0x00FFFFFFu;
        if (!d) continue;
        x0[x] ^= d;
        if (first < 0) first = x;
        last = x;
      }
      if (first >= 0) changed |= QRect(first, y, last - first + 1, 1);
    }
    if (!changed.isEmpty()) o.used |= changed;
  }
  SelectObject(hdc, rec.oldBitmap);
  DeleteDC(hdc);
  {
    std::lock_guard lock(ScreenDCLock());
    if (!SpareScreen().bitmap) {
      rec.oldBitmap = nullptr;
      SpareScreen() = std::move(rec);
    } else {
      DeleteObject(rec.bitmap);
    }
  }
  if (!changed.isEmpty()) ScreenPartChanged(changed);
  return true;
}

}  // namespace wnd
