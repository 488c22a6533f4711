// Resources linked into the program: raw bytes registered by name and type at start-up,
// found, and turned into bitmaps, icons and cursors.
#include <QFile>
#include <QImage>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <type_traits>
#include <vector>

#include "platform/core/Errors.h"
#include "platform/gui/internal/GdiInternal.h"
#include "platform/gui/internal/WindowInternal.h"

struct HRSRC__ {
  const void* data = nullptr;
  DWORD size = 0;
};

namespace {

struct ResourceTable {
  std::mutex m;
  std::map<std::pair<std::string, std::string>, HRSRC__> entries;
  std::map<std::pair<std::string, std::string>, HANDLE> shared;  // LR_SHARED images
};

ResourceTable& Resources() {
  static auto* t = new ResourceTable;
  return *t;
}

// "#12" for a number, the upper-cased name otherwise.
std::string KeyOf(const char* name) {
  if (IS_INTRESOURCE(name)) return "#" + std::to_string(reinterpret_cast<std::uintptr_t>(name));
  if (name[0] == '#') return name;
  return wnd::Upper(name);
}
std::string KeyOf(const WCHAR* name) {
  if (IS_INTRESOURCE(name)) return "#" + std::to_string(reinterpret_cast<std::uintptr_t>(name));
  return KeyOf(wnd::ToUtf8(name).c_str());
}

char gModule;  // its address stands for the program's module

HRSRC FindLinked(const std::string& name, const std::string& type) {
  ResourceTable& t = Resources();
  std::lock_guard lock(t.m);
  auto it = t.entries.find({type, name});
  if (it == t.entries.end()) {
    SetLastError(1814);  // resource name not found
    return nullptr;
  }
  return &it->second;
}

QImage Decode(const void* data, DWORD size, const char* format = nullptr) {
  QByteArray bytes(static_cast<const char*>(data), static_cast<int>(size));
  // A bare DIB (as a compiled bitmap resource holds) gets the file header it lacks.
  if (size >= 40 && bytes.left(2) != "BM") {
    std::uint32_t hs;
    std::memcpy(&hs, data, 4);
    if (hs == 40 || hs == 108 || hs == 124) {
      std::uint16_t bpp;
      std::uint32_t used;
      std::memcpy(&bpp, static_cast<const char*>(data) + 14, 2);
      std::memcpy(&used, static_cast<const char*>(data) + 32, 4);
      std::uint32_t colors = bpp <= 8 ? (used ? used : (1u << bpp)) : 0;
      std::uint32_t off = 14 + hs + colors * 4;
      // Uncompressed rows must be there, at least those of the upper half (an icon's
      // picture is half its stated height, its mask the rest): a header claiming far more
      // would have the reader make a picture of millions of pixels from nothing.
      std::int32_t width, height;
      std::uint32_t compression;
      std::memcpy(&width, static_cast<const char*>(data) + 4, 4);
      std::memcpy(&height, static_cast<const char*>(data) + 8, 4);
      std::memcpy(&compression, static_cast<const char*>(data) + 16, 4);
      if (compression == 0 || compression == 3) {
        const std::uint64_t stride = (std::uint64_t(std::abs(std::int64_t(width))) * bpp + 31) / 32 * 4;
        const std::uint64_t rows = std::uint64_t(std::abs(std::int64_t(height))) / 2;
        if (stride * rows > std::uint64_t(size)) return QImage();
      }
      QByteArray head(14, 0);
      head[0] = 'B';
      head[1] = 'M';
      std::uint32_t total = size + 14;
      std::memcpy(head.data() + 2, &total, 4);
      std::memcpy(head.data() + 10, &off, 4);
      bytes.prepend(head);
    }
  }
  QImage img;
  img.loadFromData(bytes, format);
  return img;
}

HBITMAP BitmapOf(const QImage& src, int cx, int cy) {
  if (src.isNull()) return nullptr;
  QImage img = src.convertToFormat(QImage::Format_ARGB32);
  if (cx > 0 && cy > 0 && (cx != img.width() || cy != img.height()))
    img = img.scaled(cx, cy, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  HBITMAP bm = CreateBitmap(img.width(), img.height(), 1, 32, nullptr);
  gdi::Bitmap* b = gdi::GetBitmap(bm);
  if (!b) return nullptr;
  // Row by row: a picture can be tens of millions of pixels.
  std::vector<std::uint32_t> opaque(static_cast<std::size_t>(img.width()));
  for (int y = 0; y < img.height(); ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(img.constScanLine(y));
    for (int x = 0; x < img.width(); ++x) opaque[static_cast<std::size_t>(x)] = row[x] | 0xFF000000u;
    b->WriteRow(y, 0, img.width(), opaque.data());
  }
  return bm;
}

// No icon or cursor is wider or taller: a picture that says it is, as a damaged or
// hostile resource can, is refused before its pixels are copied four times over.
constexpr int MaxIconSide = 1024;

// An icon or cursor from a picture with alpha: transparent pixels go to the mask.
HICON IconFromPicture(const QImage& src, bool icon, POINT hot, int cx, int cy) {
  if (src.isNull() || src.width() > MaxIconSide || src.height() > MaxIconSide) return nullptr;
  QImage img = src.convertToFormat(QImage::Format_ARGB32);
  if (cx > 0 && cy > 0 && (cx != img.width() || cy != img.height())) {
    hot.x = hot.x * cx / std::max(img.width(), 1);
    hot.y = hot.y * cy / std::max(img.height(), 1);
    img = img.scaled(cx, cy, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  int w = img.width(), h = img.height();
  HBITMAP color = CreateBitmap(w, h, 1, 32, nullptr);
  HBITMAP mask = CreateBitmap(w, h, 1, 1, nullptr);
  gdi::Bitmap* cb = gdi::GetBitmap(color);
  gdi::Bitmap* mb = gdi::GetBitmap(mask);
  if (!cb || !mb) return nullptr;
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(img.constScanLine(y));
    for (int x = 0; x < w; ++x) {
      bool clear = (row[x] >> 24) < 128;
      cb->Put(x, y, clear ? 0xFF000000u : row[x] | 0xFF000000u);
      mb->Put(x, y, clear ? 0xFFFFFFFFu : 0xFF000000u);
    }
  }
  ICONINFO info;
  info.fIcon = icon;
  info.xHotspot = static_cast<DWORD>(hot.x);
  info.yHotspot = static_cast<DWORD>(hot.y);
  info.hbmColor = color;
  info.hbmMask = mask;
  HICON r = CreateIconIndirect(&info);
  DeleteObject(color);
  DeleteObject(mask);
  return r;
}

// The first entry of an .ico / .cur directory: its hot spot (cursors) and whether it is one.
bool IconDirectory(const void* data, DWORD size, bool* cursor, POINT* hot) {
  if (size < 22) return false;
  auto* b = static_cast<const unsigned char*>(data);
  auto u16 = [&](int o) { return static_cast<int>(b[o] | (b[o + 1] << 8)); };
  if (u16(0) != 0 || (u16(2) != 1 && u16(2) != 2) || u16(4) == 0) return false;
  *cursor = u16(2) == 2;
  *hot = *cursor ? POINT{u16(10), u16(12)} : POINT{};
  return true;
}

HANDLE LoadFrom(const void* data, DWORD size, UINT type, int cx, int cy, UINT flags) {
  if (type == IMAGE_BITMAP) return BitmapOf(Decode(data, size), cx, cy);
  bool isCursor = false;
  POINT hot{};
  bool dir = IconDirectory(data, size, &isCursor, &hot);
  QImage img;
  if (dir) {
    // The reader knows icon files; a cursor file differs only in its type word.
    QByteArray bytes(static_cast<const char*>(data), static_cast<int>(size));
    if (isCursor) bytes[2] = 1;
    img.loadFromData(bytes, "ICO");
  } else {
    img = Decode(data, size);
    hot = POINT{img.width() / 2, img.height() / 2};
  }
  if (flags & LR_DEFAULTSIZE) {
    if (cx == 0) cx = GetSystemMetrics(type == IMAGE_CURSOR ? SM_CXCURSOR : SM_CXICON);
    if (cy == 0) cy = GetSystemMetrics(type == IMAGE_CURSOR ? SM_CYCURSOR : SM_CYICON);
    // A cursor keeps its own size when it has one; only icons are made to fit.
    if (type == IMAGE_CURSOR && !img.isNull()) cx = img.width(), cy = img.height();
  }
  return IconFromPicture(img, type == IMAGE_ICON, hot, cx, cy);
}

template <class C>
HANDLE LoadImageImpl(HINSTANCE instance, const C* name, UINT type, int cx, int cy, UINT flags) {
  if (!name) return nullptr;
  if (flags & LR_LOADFROMFILE) {
    if (IS_INTRESOURCE(name)) return nullptr;
    std::string path;
    if constexpr (std::is_same_v<C, char>) path = name;
    else path = wnd::ToUtf8(name);
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return nullptr;
    }
    QByteArray all = f.readAll();
    return LoadFrom(all.constData(), static_cast<DWORD>(all.size()), type, cx, cy, flags);
  }
  if (!instance) return nullptr;
  static const char* const kTypes[] = {RT_BITMAP, RT_ICON, RT_CURSOR};
  if (type > IMAGE_CURSOR) return nullptr;
  std::string key = KeyOf(name), typeKey = KeyOf(kTypes[type]);
  ResourceTable& t = Resources();
  if (flags & LR_SHARED) {
    std::lock_guard lock(t.m);
    auto it = t.shared.find({typeKey, key});
    if (it != t.shared.end()) return it->second;
  }
  HRSRC r = FindLinked(key, typeKey);
  // An icon may be asked for as a cursor and the other way round.
  if (!r && type == IMAGE_CURSOR) r = FindLinked(key, KeyOf(RT_ICON));
  if (!r && type == IMAGE_ICON) r = FindLinked(key, KeyOf(RT_CURSOR));
  if (!r) return nullptr;
  HANDLE h = LoadFrom(r->data, r->size, type, cx, cy, flags);
  if (h && (flags & LR_SHARED)) {
    std::lock_guard lock(t.m);
    t.shared[{typeKey, key}] = h;
  }
  return h;
}

}  // namespace

HICON gdi::IconFromIconFile(const void* data, DWORD size) {
  bool cursor = false;
  POINT hot{};
  if (!data || !IconDirectory(data, size, &cursor, &hot) || cursor) return nullptr;
  return static_cast<HICON>(LoadFrom(data, size, IMAGE_ICON, 0, 0, 0));
}

void RegisterLinkedResource(const char* type, const char* name, const void* data, DWORD size) {
  ResourceTable& t = Resources();
  std::lock_guard lock(t.m);
  t.entries[{KeyOf(type), KeyOf(name)}] = HRSRC__{data, size};
}

HINSTANCE HInstance() { return &gModule; }

HRSRC FindResourceA(HMODULE, const char* name, const char* type) {
  if (!name || !type) return nullptr;
  return FindLinked(KeyOf(name), KeyOf(type));
}
HRSRC FindResourceW(HMODULE, const WCHAR* name, const WCHAR* type) {
  if (!name || !type) return nullptr;
  return FindLinked(KeyOf(name), KeyOf(type));
}
HGLOBAL LoadResource(HMODULE, HRSRC res) { return res ? const_cast<void*>(res->data) : nullptr; }
void* LockResource(HGLOBAL res) { return res; }
DWORD SizeofResource(HMODULE, HRSRC res) { return res ? res->size : 0; }

HBITMAP LoadBitmapA(HINSTANCE instance, const char* name) {
  return static_cast<HBITMAP>(LoadImageImpl(instance, name, IMAGE_BITMAP, 0, 0, 0));
}
HBITMAP LoadBitmapW(HINSTANCE instance, const WCHAR* name) {
  return static_cast<HBITMAP>(LoadImageImpl(instance, name, IMAGE_BITMAP, 0, 0, 0));
}
HICON LoadIconA(HINSTANCE instance, const char* name) {
  return static_cast<HICON>(LoadImageImpl(instance, name, IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
}
HANDLE LoadImageA(HINSTANCE instance, const char* name, UINT type, int cx, int cy, UINT flags) {
  return LoadImageImpl(instance, name, type, cx, cy, flags);
}
HANDLE LoadImageW(HINSTANCE instance, const WCHAR* name, UINT type, int cx, int cy, UINT flags) {
  return LoadImageImpl(instance, name, type, cx, cy, flags);
}

HCURSOR CreateCursor(HINSTANCE, int hotX, int hotY, int width, int height, const void* andPlane, const void* xorPlane) {
  if (width <= 0 || height <= 0 || !andPlane || !xorPlane) return nullptr;
  // The mask holds both planes, AND above XOR, rows padded to 16 bits.
  int stride = ((width + 15) / 16) * 2;
  HBITMAP mask = CreateBitmap(width, height * 2, 1, 1, nullptr);
  gdi::Bitmap* mb = gdi::GetBitmap(mask);
  if (!mb) return nullptr;
  auto bit = [&](const void* plane, int x, int y) {
    auto* p = static_cast<const unsigned char*>(plane);
    return (p[y * stride + x / 8] >> (7 - x % 8)) & 1;
  };
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      mb->Put(x, y, bit(andPlane, x, y) ? 0xFFFFFFFFu : 0xFF000000u);
      mb->Put(x, y + height, bit(xorPlane, x, y) ? 0xFFFFFFFFu : 0xFF000000u);
    }
  ICONINFO info;
  info.fIcon = FALSE;
  info.xHotspot = static_cast<DWORD>(hotX);
  info.yHotspot = static_cast<DWORD>(hotY);
  info.hbmMask = mask;
  HICON r = CreateIconIndirect(&info);
  DeleteObject(mask);
  return r;
}

BOOL DestroyCursor(HCURSOR cursor) {
  if (wnd::StockCursorId(cursor)) return TRUE;
  return DestroyIcon(cursor);
}
