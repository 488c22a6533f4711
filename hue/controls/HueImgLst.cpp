// THueImageList's "Bitmap" property: the run-length compressed strips of images and masks written
// to and read from a form stream.
#include "hue/controls/HueImgLst.h"

#include <cstring>
#include <memory>

#include "platform/gui/WinUser.h"

namespace hueimglst {

// Bytes in one run unit for a colour depth. The palette depths 1, 4 and 8 are packed byte by byte,
// 15 shares the two bytes of 16, and 0 means an unknown depth, which HueImgLstReadStrip refuses.
int UnitSizeOf(std::int32_t BitsPerPixel) {
  switch (BitsPerPixel) {
    case 1:
    case 4:
    case 8: return 1;
    case 15:
    case 16: return 2;
    case 24: return 3;
    case 32: return 4;
    default: return 0;
  }
}

// Packs Data as runs, each led by a control byte holding the unit count minus one in its low 7
// bits. With the top bit clear, that many different units follow; with it set, one unit follows
// that is to be repeated. With Unit 1, the bytes A A A B become 82 A 00 B in hex: three times A,
// then one literal B.
std::vector<BYTE> EncodeRuns(const BYTE* Data, std::size_t Length, int Unit) {
  std::vector<BYTE> out;
  if (Unit < 1 || Length == 0) return out;
  const std::size_t u = static_cast<std::size_t>(Unit);
  // Whole units, the last one padded with zeros when the data ends inside it.
  std::vector<BYTE> padded(Data, Data + Length);
  padded.resize((Length + u - 1) / u * u, 0);
  const std::size_t n = padded.size() / u;
  auto same = [&](std::size_t a, std::size_t b) { return std::memcmp(&padded[a * u], &padded[b * u], u) == 0; };
  std::size_t i = 0;
  while (i < n) {
    if (i + 1 == n || !same(i, i + 1)) {
      // A literal run reaches up to the next pair of equal units, which starts a repeat run. The
      // test above ensures that no such pair starts at i, so len is at least 1 and the outer loop
      // advances. A stretch longer than 128 units is continued by the next pass.
      std::size_t end = i;
      while (end < n && !(end + 1 < n && same(end, end + 1))) ++end;
      std::size_t len = std::min<std::size_t>(end - i, 128);
      out.push_back(static_cast<BYTE>(len - 1));
      out.insert(out.end(), padded.begin() + static_cast<std::ptrdiff_t>(i * u),
                 padded.begin() + static_cast<std::ptrdiff_t>((i + len) * u));
      i += len;
    } else {
      std::size_t len = 1;
      while (i + len < n && len < 128 && same(i, i + len)) ++len;
      // len is 2 to 128 here, so the control byte is 0x81 to 0xFF.
      out.push_back(static_cast<BYTE>((len - 1) | 0x80));
      out.insert(out.end(), padded.begin() + static_cast<std::ptrdiff_t>(i * u),
                 padded.begin() + static_cast<std::ptrdiff_t>((i + 1) * u));
      i += len;
    }
  }
  return out;
}

// Reverses EncodeRuns. Decoding stops once UncompressedSize bytes are reached, and input left
// after that is ignored. On false, when the input ends early or Unit is below 1, Out may hold a
// partial result.
bool DecodeRuns(const BYTE* Data, std::size_t Length, int Unit, std::size_t UncompressedSize, std::vector<BYTE>& Out) {
  Out.clear();
  if (Unit < 1) return false;
  const std::size_t u = static_cast<std::size_t>(Unit);
  // The last run starts below UncompressedSize and adds at most 128 units, so this room is enough
  // for the whole loop.
  Out.reserve(UncompressedSize + 128 * u);
  std::size_t pos = 0;
  while (Out.size() < UncompressedSize) {
    if (pos >= Length) return false;
    const BYTE c = Data[pos++];
    const std::size_t count = (c & 0x7Fu) + 1;
    if (c < 0x80) {
      // pos is at most Length here, so the unsigned subtraction cannot wrap; the check must come
      // before the copy that reads those bytes.
      if (count * u > Length - pos) return false;
      Out.insert(Out.end(), Data + pos, Data + pos + count * u);
      pos += count * u;
    } else {
      if (u > Length - pos) return false;
      for (std::size_t k = 0; k < count; ++k) Out.insert(Out.end(), Data + pos, Data + pos + u);
      pos += u;
    }
  }
  // Cuts off the zeros EncodeRuns added to fill its last unit: 5 bytes in 4-byte units decode to 8
  // and are cut back to 5.
  Out.resize(UncompressedSize);
  return true;
}

}  // namespace hueimglst

namespace {

// Raised inside the reader for any fault of the record; turned into the one message.
struct HueImgLstBadRecord {};

// Bounds that no stored list comes near; they keep hostile counts from allocating.
constexpr std::int32_t kHueImgLstMaxCount = 1 << 16;
constexpr std::int64_t kHueImgLstMaxStrip = std::int64_t(1) << 28;

// Assembles the value low byte first, whatever the byte order of the machine. A short read is a
// bad record.
std::int32_t HueImgLstReadInt32(TStream& S) {
  BYTE b[4];
  if (S.Read(b, 4) != 4) throw HueImgLstBadRecord{};
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
                                   (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24));
}

// Low byte first, to match HueImgLstReadInt32: -4 is stored as FC FF FF FF. The shifts work on the
// unsigned value so that negative numbers split cleanly.
void HueImgLstPutInt32(std::vector<BYTE>& out, std::int32_t v) {
  auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(u >> (8 * i)));
}

// A bitmap from exactly these .bmp bytes; the loader's own errors become a bad record.
std::unique_ptr<TBitmap> HueImgLstLoadBmp(const BYTE* bytes, std::size_t size) {
  TMemoryStream m;
  if (size) m.WriteBuffer(bytes, static_cast<std::int64_t>(size));
  // Writing left the position at the end; without the rewind the loader would find no bytes.
  m.SetPosition(0);
  auto bmp = std::make_unique<TBitmap>();
  try {
    bmp->LoadFromStream(m);
  } catch (const Exception&) {
    throw HueImgLstBadRecord{};
  }
  if (bmp->Empty() || bmp->Width() <= 0 || bmp->Height() <= 0) throw HueImgLstBadRecord{};
  return bmp;
}

// One compressed strip record, decoded and loaded.
std::unique_ptr<TBitmap> HueImgLstReadStrip(TStream& S) {
  const std::int32_t compressed = HueImgLstReadInt32(S);
  // Checked before the buffer is made: a negative length would turn into a huge size_t, and one
  // beyond the rest of the stream could not be read anyway.
  if (compressed < 0 || compressed > S.Size() - S.Position()) throw HueImgLstBadRecord{};
  std::vector<BYTE> in(static_cast<std::size_t>(compressed));
  if (compressed && S.Read(in.data(), compressed) != compressed) throw HueImgLstBadRecord{};
  // The size and the depth stand after the runs, so the compressed bytes are held until both are
  // known.
  const std::int32_t uncompressed = HueImgLstReadInt32(S);
  const std::int32_t bpp = HueImgLstReadInt32(S);
  const int unit = hueimglst::UnitSizeOf(bpp);
  // A repeat run turns 1 + unit bytes into at most 128 units, so more than 128 output
  // bytes per input byte cannot be real.
  if (uncompressed <= 0 || uncompressed > kHueImgLstMaxStrip || uncompressed > std::int64_t(compressed) * 128 ||
      unit == 0)
    throw HueImgLstBadRecord{};
  std::vector<BYTE> out;
  if (!hueimglst::DecodeRuns(in.data(), in.size(), unit, static_cast<std::size_t>(uncompressed), out))
    throw HueImgLstBadRecord{};
  return HueImgLstLoadBmp(out.data(), out.size());
}

// One plain .bmp file of the older forms: its length is the file header's size field.
std::unique_ptr<TBitmap> HueImgLstReadBmpFile(TStream& S) {
  BYTE head[6];
  const std::int64_t at = S.Position();
  if (S.Read(head, 6) != 6 || head[0] != 'B' || head[1] != 'M') throw HueImgLstBadRecord{};
  const std::uint32_t size = static_cast<std::uint32_t>(head[2]) | (static_cast<std::uint32_t>(head[3]) << 8) |
      (static_cast<std::uint32_t>(head[4]) << 16) | (static_cast<std::uint32_t>(head[5]) << 24);
  if (size < 26 || static_cast<std::int64_t>(size) > S.Size() - at) throw HueImgLstBadRecord{};
  std::vector<BYTE> bytes(size);
  // The size field counts from the "B", so the six bytes already looked at are read again as part
  // of the file. Afterwards the stream stands just behind this picture, where the next one begins.
  S.SetPosition(at);
  if (S.Read(bytes.data(), size) != static_cast<std::int64_t>(size)) throw HueImgLstBadRecord{};
  return HueImgLstLoadBmp(bytes.data(), bytes.size());
}

// The record of one strip: CompressedSize, the runs, UncompressedSize, BitsPerPixel.
void HueImgLstAppendStrip(std::vector<BYTE>& out, TBitmap& strip) {
  TMemoryStream file;
  strip.SaveToStream(file);
  const auto* bytes = static_cast<const BYTE*>(file.Memory());
  const auto size = static_cast<std::size_t>(file.Size());
  // Both strips are recorded in 4-byte units with BitsPerPixel 32, as the stored lists
  // of the program are; the reader takes that for any strip.
  std::vector<BYTE> runs = hueimglst::EncodeRuns(bytes, size, 4);
  HueImgLstPutInt32(out, static_cast<std::int32_t>(runs.size()));
  out.insert(out.end(), runs.begin(), runs.end());
  // The true file size, not the length padded to whole units; the reader trims its output to it.
  HueImgLstPutInt32(out, static_cast<std::int32_t>(size));
  HueImgLstPutInt32(out, 32);
}

}  // namespace

// DesignInfo packs two signed 16-bit numbers, Left in the low half and Top in the high half: Left
// 24 and Top 8 give 0x00080018. Each is written only when it differs from the ancestor's half, or
// from 0 without an ancestor. An empty list writes no "Bitmap" at all.
void THueImageList::DefineProperties(TFiler* Filer) {
  const auto* ancestor = dynamic_cast<const TCustomImageList*>(Filer->Ancestor());
  const std::int32_t ancestorInfo = ancestor ? ancestor->DesignInfo : 0;
  // The 16-bit cast restores the sign, so a low half of 0xFFF0 is written as -16.
  const auto low = [](std::int32_t v) { return static_cast<std::int16_t>(v & 0xFFFF); };
  const auto high = [](std::int32_t v) {
    return static_cast<std::int16_t>((static_cast<std::uint32_t>(v) >> 16) & 0xFFFF);
  };
  Filer->DefineProperty(
      "Left",
      [this](TReader& R) {
        const auto v = static_cast<std::uint32_t>(R.ReadInteger());
        // Replaces the low half only, so Left and Top may be read in either order. The mask on v
        // matters for negative values, whose upper sign bits would otherwise overwrite Top.
        DesignInfo = static_cast<std::int32_t>((static_cast<std::uint32_t>(DesignInfo) & 0xFFFF0000u) | (v & 0xFFFFu));
      },
      [this, low](TWriter& W) { W.WriteInteger(low(DesignInfo)); }, low(DesignInfo) != low(ancestorInfo));
  Filer->DefineProperty(
      "Top",
      [this](TReader& R) {
        const auto v = static_cast<std::uint32_t>(R.ReadInteger());
        DesignInfo = static_cast<std::int32_t>((static_cast<std::uint32_t>(DesignInfo) & 0xFFFFu) | (v << 16));
      },
      [this, high](TWriter& W) { W.WriteInteger(high(DesignInfo)); }, high(DesignInfo) != high(ancestorInfo));
  Filer->DefineBinaryProperty(
      "Bitmap", [this](TStream& S) { ReadData(S); }, [this](TStream& S) { WriteData(S); }, Count() > 0);
}

// Lays the images side by side in one row, image i at x = i * Width(), with the masks at the same
// places in a 1-bit strip. Three 16 x 16 images give two strips of 48 x 16.
void THueImageList::BuildStrips(TBitmap& Images, TBitmap& Masks) {
  const int n = Count();
  Images.SetPixelFormat(pf32bit);
  Images.SetSize(n * Width(), Height());
  Masks.SetPixelFormat(pf1bit);
  Masks.SetSize(n * Width(), Height());
  TBitmap image, mask;
  for (int i = 0; i < n; ++i) {
    if (!GetImages(i, &image, &mask)) throw EInvalidGraphic("Image index out of range");
    BitBlt(Images.Canvas()->Handle(), i * Width(), 0, Width(), Height(), image.Canvas()->Handle(), 0, 0, SRCCOPY);
    BitBlt(Masks.Canvas()->Handle(), i * Width(), 0, Width(), Height(), mask.Canvas()->Handle(), 0, 0, SRCCOPY);
  }
}

// Writes the format number -4, the count, then the strip of images and the strip of masks, the
// layout ReadCompressed takes for a format other than -3.
void THueImageList::WriteData(TStream& Stream) {
  // The whole record is made first, so a failure never leaves half of one behind.
  std::vector<BYTE> record;
  try {
    HueImgLstPutInt32(record, -4);
    HueImgLstPutInt32(record, Count());
    TBitmap images, masks;
    BuildStrips(images, masks);
    HueImgLstAppendStrip(record, images);
    HueImgLstAppendStrip(record, masks);
  } catch (const Exception& e) {
    MessageBoxA(nullptr, ("Failed to write HueImageList: " + e.Message).c_str(), nullptr, MB_OK);
    // Drops whatever was collected and leaves a valid record with a count of 0, which
    // ReadCompressed accepts as an empty list.
    record.clear();
    HueImgLstPutInt32(record, -4);
    HueImgLstPutInt32(record, 0);
  }
  Stream.WriteBuffer(record.data(), static_cast<std::int64_t>(record.size()));
}

// Cuts a grid into cells and adds them one at a time, stopping after Count so that unused cells in
// the last row are left out. The integer divisions ignore a partial column or row: a 40 x 32
// picture with 16 x 16 cells has 2 columns and 2 rows.
void THueImageList::AddStripCells(TBitmap& Image, TBitmap& Mask, int Count) {
  // An image grid: Width x Height cells, row by row, left to right.
  const int cols = Image.Width() / Width(), rows = Image.Height() / Height();
  TBitmap cell, cellMask;
  cell.SetPixelFormat(pf32bit);
  cell.SetSize(Width(), Height());
  cellMask.SetPixelFormat(pf1bit);
  cellMask.SetSize(Width(), Height());
  int added = 0;
  for (int r = 0; r < rows && added < Count; ++r)
    for (int c = 0; c < cols && added < Count; ++c) {
      BitBlt(cell.Canvas()->Handle(), 0, 0, Width(), Height(), Image.Canvas()->Handle(), c * Width(), r * Height(),
             SRCCOPY);
      // cellMask is reused for each cell, so it is cleared first; a part that Mask does not cover
      // must not keep the previous cell's bits.
      PatBlt(cellMask.Canvas()->Handle(), 0, 0, Width(), Height(), BLACKNESS);
      BitBlt(cellMask.Canvas()->Handle(), 0, 0, Width(), Height(), Mask.Canvas()->Handle(), c * Width(), r * Height(),
             SRCCOPY);
      if (Add(&cell, &cellMask) < 0) throw HueImgLstBadRecord{};
      ++added;
    }
}

// Reads what follows the format number. Format -3 holds an image strip and a mask strip for each
// image; the others hold one pair for the whole list. The caller has emptied the list and turns a
// bad record into EReadError.
void THueImageList::ReadCompressed(TStream& Stream, std::int32_t Format) {
  const std::int32_t count = HueImgLstReadInt32(Stream);
  if (count < 0 || count > kHueImgLstMaxCount) throw HueImgLstBadRecord{};
  if (count == 0) return;  // what a failed write leaves
  if (Format == -3) {
    for (std::int32_t i = 0; i < count; ++i) {
      auto image = HueImgLstReadStrip(Stream);
      auto mask = HueImgLstReadStrip(Stream);
      if (Add(image.get(), mask.get()) < 0) throw HueImgLstBadRecord{};
    }
    return;
  }
  auto image = HueImgLstReadStrip(Stream);
  auto mask = HueImgLstReadStrip(Stream);
  if (image->Height() == Height()) {
    // ImageList_Add splits the strip by the list's image width and copies the pixels, so both
    // bitmaps may be freed afterwards. Their width decides how many images arrive; those beyond
    // count are then removed from the end.
    if (ImageList_Add(Handle(), image->Handle(), mask->Handle()) < 0) throw HueImgLstBadRecord{};
    while (this->Count() > count) ImageList_Remove(Handle(), this->Count() - 1);
    // The images went straight into the native list through its handle, so the change is announced
    // here.
    Change();
  } else {
    AddStripCells(*image, *mask, count);
  }
}

// The first integer tells the forms apart. Zero or more is itself the count, followed by plain
// pictures without masks; -1 and -2 are followed by a count and then picture and mask pairs; -3
// and below are compressed. Old contents are dropped first, and a failure empties the list again
// before EReadError is raised, so no partly loaded list remains.
void THueImageList::ReadData(TStream& Stream) {
  Clear();
  try {
    const std::int32_t n = HueImgLstReadInt32(Stream);
    // A first integer of 5 gives format 0 and a count of 5; -1 gives format -1, and the count is
    // read next.
    const std::int32_t format = n < 0 ? n : 0;
    if (format <= -3) {
      ReadCompressed(Stream, format);
      return;
    }
    std::int32_t count = n;
    if (format < 0) count = HueImgLstReadInt32(Stream);
    if (count < 0 || count > kHueImgLstMaxCount) throw HueImgLstBadRecord{};
    for (std::int32_t i = 0; i < count; ++i) {
      auto image = HueImgLstReadBmpFile(Stream);
      if (format < 0) {
        auto mask = HueImgLstReadBmpFile(Stream);
        Add(image.get(), mask.get());
      } else {
        AddMasked(image.get(), clDefault);  // the picture's own transparent colour
      }
    }
    // The results of Add and AddMasked are not looked at in the loop; this comparison refuses the
    // record when the pictures did not yield exactly one image each in total.
    if (Count() != count) throw HueImgLstBadRecord{};
  } catch (const HueImgLstBadRecord&) {
    Clear();
    throw EReadError("Failed to load HueImageList");
  } catch (const Exception&) {
    Clear();
    throw EReadError("Failed to load HueImageList");
  }
}
