// Compressed picture formats (JPEG through libjpeg, PNG through Qt) and the picture
// format registry.
#include <QBuffer>
#include <QImage>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/gui/Graphics.h"

// After our headers: the library defines TRUE and FALSE as macros.
#include <jpeglib.h>

namespace {

// Reads from the current position, not from the start, and refuses an empty rest or more than 1
// GiB before allocating.
std::vector<uint8_t> ReadRest(TStream& Stream) {
  int64_t n = Stream.Size() - Stream.Position();
  if (n <= 0 || n > (int64_t(1) << 30)) throw EInvalidGraphic("Picture data is not valid");
  std::vector<uint8_t> b(static_cast<size_t>(n));
  Stream.ReadBuffer(b.data(), n);
  return b;
}

// The library knows only mgr; OnJpegError casts that pointer back to the whole struct, so mgr must
// stay the first member.
struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

// The library requires that error_exit does not return, and its default ends the process. The jump
// lands in the setjmp branch of the load or save under way, which turns the failure into an
// exception.
void OnJpegError(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }

// Rows of 0xAARRGGBB into a top-down 32-bit bitmap.
void FillBitmap(TBitmap& bm, int w, int h, const std::vector<uint32_t>& px) {
  // The 32-bit format is what makes each row w * 4 bytes, the amount copied below; px must hold at
  // least w * h values.
  bm.SetPixelFormat(pf32bit);
  bm.SetSize(w, h);
  for (int y = 0; y < h; ++y) std::memcpy(bm.ScanLine(y), &px[static_cast<size_t>(y) * w], static_cast<size_t>(w) * 4);
}

}  // namespace

void TJPEGImage::LoadFromStream(TStream& Stream) {
  std::vector<uint8_t> data = ReadRest(Stream);
  jpeg_decompress_struct cinfo;
  JpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = OnJpegError;
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  // Nothing with a destructor lives between setjmp and the decoder's calls.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    throw EInvalidGraphic("JPEG error");
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data.data(), static_cast<unsigned long>(data.size()));
  jpeg_read_header(&cinfo, TRUE);
  // Has to stand between reading the header, which sets a default output space, and starting the
  // decoder, which fixes it. The loop below relies on three samples per pixel.
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  w = static_cast<int>(cinfo.output_width);
  h = static_cast<int>(cinfo.output_height);
  // The limit is 2^26 pixels, so 8192 x 8192 just passes. The product is taken in 64 bits because
  // two int factors could overflow. This throw does not go through the setjmp branch, so it
  // releases the decoder itself.
  if (static_cast<int64_t>(w) * h > (int64_t(1) << 26)) {
    jpeg_destroy_decompress(&cinfo);
    throw EInvalidGraphic("JPEG image too large");
  }
  px.resize(static_cast<size_t>(w) * h);
  std::vector<JSAMPLE> row(static_cast<size_t>(w) * 3);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW r = row.data();
    // Taken before the read, because jpeg_read_scanlines advances output_scanline.
    int y = static_cast<int>(cinfo.output_scanline);
    jpeg_read_scanlines(&cinfo, &r, 1);
    for (int x = 0; x < w; ++x)
      px[static_cast<size_t>(y) * w + x] = 0xFF000000u | (row[x * 3] << 16) | (row[x * 3 + 1] << 8) | row[x * 3 + 2];
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  // FBitmap is touched only after the whole picture is decoded, so a decoding error leaves the
  // previous image in place.
  FillBitmap(FBitmap, w, h, px);
  Changed();
}

// Gathers all pixels as packed RGB first, then compresses into memory, and writes to the stream
// only at the end; a compression error therefore leaves the stream untouched. An empty image
// writes nothing.
void TJPEGImage::SaveToStream(TStream& Stream) {
  if (Empty()) return;
  int w = FBitmap.Width(), h = FBitmap.Height();
  std::vector<JSAMPLE> rows(static_cast<size_t>(w) * h * 3);
  // Converts the image's own bitmap, not a copy, so that its rows can be read as 32-bit values.
  FBitmap.SetPixelFormat(pf32bit);
  for (int y = 0; y < h; ++y) {
    auto* src = static_cast<const uint32_t*>(FBitmap.ScanLine(y));
    for (int x = 0; x < w; ++x) {
      // Three bytes per pixel without row padding: with w = 10, pixel x = 3 of row y = 2 starts at
      // (20 + 3) * 3 = 69. The alpha byte is dropped.
      JSAMPLE* d = &rows[(static_cast<size_t>(y) * w + x) * 3];
      d[0] = static_cast<JSAMPLE>(src[x] >> 16), d[1] = static_cast<JSAMPLE>(src[x] >> 8),
      d[2] = static_cast<JSAMPLE>(src[x]);
    }
  }
  jpeg_compress_struct cinfo;
  JpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = OnJpegError;
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(out);
    throw EInvalidGraphic("JPEG error");
  }
  jpeg_create_compress(&cinfo);
  // With a null buffer and zero size the library allocates the output with malloc and grows it,
  // which is why std::free releases it.
  jpeg_mem_dest(&cinfo, &out, &outSize);
  cinfo.image_width = static_cast<JDIMENSION>(w);
  cinfo.image_height = static_cast<JDIMENSION>(h);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // Derives its settings from in_color_space, so that must be set first; the quality call then
  // adjusts the tables made here.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, std::clamp(CompressionQuality, 1, 100), TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW r = &rows[static_cast<size_t>(cinfo.next_scanline) * w * 3];
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // Copied so that the library's buffer is already freed if the stream write throws.
  std::vector<uint8_t> bytes(out, out + outSize);
  std::free(out);
  Stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

void TPngImage::LoadFromStream(TStream& Stream) {
  std::vector<uint8_t> data = ReadRest(Stream);
  QImage img;
  if (!img.loadFromData(data.data(), static_cast<int>(data.size()), "PNG"))
    throw EInvalidGraphic("PNG image is not valid");
  // Checked after decoding, with the same 2^26 pixel limit as JPEG.
  if (static_cast<int64_t>(img.width()) * img.height() > (int64_t(1) << 26))
    throw EInvalidGraphic("PNG image too large");
  // This format holds each pixel as 0xAARRGGBB, the layout FillBitmap expects, so rows can be
  // copied whole whatever kind of PNG was read.
  img = img.convertToFormat(QImage::Format_ARGB32);
  std::vector<uint32_t> px(static_cast<size_t>(img.width()) * img.height());
  for (int y = 0; y < img.height(); ++y)
    std::memcpy(&px[static_cast<size_t>(y) * img.width()], img.constScanLine(y), static_cast<size_t>(img.width()) * 4);
  FillBitmap(FBitmap, img.width(), img.height(), px);
  Changed();
}

void TPngImage::SaveToStream(TStream& Stream) {
  if (Empty()) return;
  int w = FBitmap.Width(), h = FBitmap.Height();
  FBitmap.SetPixelFormat(pf32bit);
  QImage img(w, h, QImage::Format_ARGB32);
  for (int y = 0; y < h; ++y) std::memcpy(img.scanLine(y), FBitmap.ScanLine(y), static_cast<size_t>(w) * 4);
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  // Pixels drawn by the drawing layer carry no alpha of their own: store them opaque.
  img.convertToFormat(QImage::Format_RGB32).save(&buf, "PNG");
  Stream.WriteBuffer(bytes.constData(), bytes.size());
}

// --- TPicture ------------------------------------------------------------------------------

namespace {

// Gives the extension in lower case without its dot: "Photo.JPG" becomes "jpg". A dot before the
// last slash belongs to a directory, so "a.b/file" has no extension.
std::string LowerExt(const std::string& FileName) {
  size_t dot = FileName.find_last_of('.');
  size_t slash = FileName.find_last_of("/\\");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string e = FileName.substr(dot + 1);
  for (auto& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return e;
}

// One lock guards both tables. The keys of formats are in the form LowerExt returns; any other
// spelling would never be found.
struct Registry {
  std::mutex lock;
  std::map<std::string, TGraphicFactory> formats;
  // In registration order; a paste takes the last registered that the clipboard holds, so a
  // class registered for its own format wins over the bitmap it also puts there.
  std::vector<std::pair<UINT, TGraphicFactory>> clipboard{{CF_DIB, [] { return std::make_unique<TBitmap>(); }}};
  Registry() {
    formats["bmp"] = [] { return std::make_unique<TBitmap>(); };
    formats["jpg"] = formats["jpeg"] = [] { return std::make_unique<TJPEGImage>(); };
    formats["png"] = [] { return std::make_unique<TPngImage>(); };
    formats["ico"] = [] { return std::make_unique<TIcon>(); };
  }
};

// Built on first use, so a registration made during static initialisation elsewhere already finds
// the built-in formats.
Registry& Formats() {
  static Registry r;
  return r;
}

}  // namespace

// The added dot lets LowerExt normalise the bare extension: "JPG" and ".jpg" both end up as "jpg".
// Registering an extension again replaces its factory.
void TPicture::RegisterFileFormat(const std::string& Extension, const std::string&, TGraphicFactory Factory) {
  std::lock_guard l(Formats().lock);
  Formats().formats[LowerExt("." + Extension)] = std::move(Factory);
}

TGraphicFactory TPicture::FileFormat(const std::string& Extension) {
  std::lock_guard l(Formats().lock);
  auto it = Formats().formats.find(LowerExt("." + Extension));
  return it == Formats().formats.end() ? TGraphicFactory() : it->second;
}

// A format already known keeps its place in the list, and with it its priority when pasting; only
// its factory changes.
void TPicture::RegisterClipboardFormat(UINT Format, TGraphicFactory Factory) {
  std::lock_guard l(Formats().lock);
  auto& list = Formats().clipboard;
  auto it = std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.first == Format; });
  if (it != list.end()) it->second = std::move(Factory);
  else list.emplace_back(Format, std::move(Factory));
}

namespace {
// Returns a copy, so the factory runs after the lock is released and may itself use the registry
// without deadlock.
TGraphicFactory ClipboardFactory(UINT Format) {
  std::lock_guard l(Formats().lock);
  for (const auto& [f, make] : Formats().clipboard)
    if (f == Format) return make;
  return {};
}
}  // namespace

bool TPicture::SupportsClipboardFormat(UINT Format) { return static_cast<bool>(ClipboardFactory(Format)); }

// Copies the ids first so that the lock is not held during the system calls, then asks from the
// newest registration back. 0 means that none is on the clipboard.
UINT TPicture::ClipboardFormatAvailable() {
  std::vector<UINT> formats;
  {
    std::lock_guard l(Formats().lock);
    for (const auto& e : Formats().clipboard) formats.push_back(e.first);
  }
  for (auto f = formats.rbegin(); f != formats.rend(); ++f)
    if (IsClipboardFormatAvailable(*f)) return *f;
  return 0;
}

// The new graphic is loaded before it replaces the old one, so a failed paste throws and leaves
// the picture as it was.
void TPicture::LoadFromClipboardFormat(UINT Format, HANDLE Data, HPALETTE Palette) {
  TGraphicFactory make = ClipboardFactory(Format);
  if (!make) throw EInvalidGraphic("Unsupported clipboard format");
  auto g = make();
  g->LoadFromClipboardFormat(Format, Data, Palette);
  SetGraphic(std::move(g));
}

void TPicture::SaveToClipboardFormat(UINT& Format, HANDLE& Data, HPALETTE& Palette) {
  Format = 0;
  Data = nullptr;
  Palette = nullptr;
  if (FGraphic) FGraphic->SaveToClipboardFormat(Format, Data, Palette);
}

// Takes ownership and destroys the previous graphic, so pointers obtained from it earlier are dead
// by the time OnChange runs.
void TPicture::SetGraphic(std::unique_ptr<TGraphic> Value) {
  FGraphic = std::move(Value);
  if (OnChange) OnChange(this);
}

// Not a plain getter: if the picture holds another kind of graphic, or none, that is discarded for
// an empty bitmap and OnChange fires. The picture keeps ownership of the result.
TBitmap* TPicture::Bitmap() {
  if (!dynamic_cast<TBitmap*>(FGraphic.get())) SetGraphic(std::make_unique<TBitmap>());
  return static_cast<TBitmap*>(FGraphic.get());
}

// The extension alone selects the class; the content is not examined. As with a paste, the current
// graphic survives a failed load.
void TPicture::LoadFromFile(const std::string& FileName) {
  std::string ext = LowerExt(FileName);
  TGraphicFactory make;
  {
    std::lock_guard l(Formats().lock);
    auto it = Formats().formats.find(ext);
    if (it != Formats().formats.end()) make = it->second;
  }
  if (!make) throw EInvalidGraphic("Unknown picture file extension (." + ext + ")");
  auto g = make();
  g->LoadFromFile(FileName);
  SetGraphic(std::move(g));
}

void TPicture::SaveToFile(const std::string& FileName) {
  if (FGraphic) FGraphic->SaveToFile(FileName);
}
