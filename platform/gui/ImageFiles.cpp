// Bitmaps saved as PNG and loaded from image files, so that a drawing can be compared outside the
// program (golden pictures).
#include "platform/gui/ImageFiles.h"

#include <QImage>

#include "platform/gui/internal/GdiInternal.h"

using namespace gdi;

bool SaveBitmapAsPng(HBITMAP bitmap, const std::string& fileName) {
  Bitmap* b = GetBitmap(bitmap);
  if (!b) return false;
  QImage out(b->width, b->height, QImage::Format_RGB32);
  for (int y = 0; y < b->height; ++y)
    for (int x = 0; x < b->width; ++x) out.setPixel(x, y, b->Get(x, y) | 0xFF000000u);
  return out.save(QString::fromStdString(fileName), "PNG");
}

HBITMAP LoadBitmapFromImageFile(const std::string& fileName) {
  QImage in;
  if (!in.load(QString::fromStdString(fileName))) return nullptr;
  in = in.convertToFormat(QImage::Format_ARGB32);
  auto b = NewBitmap(in.width(), in.height(), 32);
  for (int y = 0; y < in.height(); ++y)
    for (int x = 0; x < in.width(); ++x) b->Put(x, y, in.pixel(x, y));
  return static_cast<HBITMAP>(Register(std::move(b)));
}
