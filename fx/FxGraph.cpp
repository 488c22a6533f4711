// Colour reduction of bitmaps into 1-, 4- and 8-bit .bmp streams.
#include "fx/FxGraph.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "fx/FxBytes.h"
#include "fx/FxUtils.h"

// Turns a bitmap into a .bmp stream of a chosen colour depth. ConvertBitmap saves a plain copy
// when the depth already matches, lets GetDIBits match colours for 1 and 4 bits, and for 8 bits
// unpacks the picture with Pixels24, indexes it with ReducePixels and writes header, palette and
// rows. ReducePixels either derives a palette from the picture (frequent colours, median cut) or
// maps onto a fixed one. Pixel rows keep the .bmp layout throughout: blue, green, red order,
// padded to four bytes. This global is the method ConvertToColorCount passes on, read at the time
// of the call.
TColorReduction DefaultColorReduction = crFrequentColors;

// Evenly spread channel values for palettes with 4, 6, 7 or 8 steps per channel. The nearest
// tables below are built from these, so a pixel's index and its palette entry agree only while
// both use the same array.
const std::uint8_t Levels4[4] = {0x00, 0x55, 0xAA, 0xFF};
const std::uint8_t Levels6[6] = {0x00, 0x33, 0x66, 0x99, 0xCC, 0xFF};
const std::uint8_t Levels7[7] = {0x00, 0x2B, 0x55, 0x80, 0xAA, 0xD5, 0xFF};
const std::uint8_t Levels8[8] = {0x00, 0x24, 0x49, 0x6D, 0x92, 0xB6, 0xDB, 0xFF};

namespace {

using NearestTable = std::array<std::uint8_t, 256>;

// Maps each channel value to the index of its closest level, so mapping a pixel needs three
// lookups and no search. The strict comparison leaves a tie with the lower level: among the 8
// levels, 18 is equally far from 0 and 36 and gets index 0.
NearestTable BuildNearest(const std::uint8_t* Levels, int Count) {
  NearestTable t{};
  for (int v = 0; v < 256; ++v) {
    int best = 0;
    for (int i = 1; i < Count; ++i)
      if (std::abs(v - Levels[i]) < std::abs(v - Levels[best])) best = i;
    t[static_cast<size_t>(v)] = static_cast<std::uint8_t>(best);
  }
  return t;
}

// Built once, when the module starts.
const NearestTable nearest4 = BuildNearest(Levels4, 4), nearest6 = BuildNearest(Levels6, 6),
                   nearest7 = BuildNearest(Levels7, 7), nearest8 = BuildNearest(Levels8, 8);

// Bytes per row, rounded up to a multiple of four as .bmp rows require. Five pixels at 24 bits are
// 120 bits: (120 + 31) / 32 = 4 words, so 16 bytes, the last one padding.
size_t Stride(int Width, int Bits) { return ((static_cast<size_t>(Width) * static_cast<size_t>(Bits) + 31) / 32) * 4; }

// Fills palette entries that no pixel index refers to. The reserved byte is not set here;
// ConvertBitmap writes a 0 in its place.
void SetGrey(RGBQUAD& Q) { Q.rgbRed = Q.rgbGreen = Q.rgbBlue = 128; }

// --- most frequent colours --------------------------------------------------------------

struct Counted {
  std::uint8_t r, g, b;
  std::uint32_t count;
};

// Counts the distinct colours, makes the 256 most frequent the palette and sends the rest to their
// nearest palette entry. If the count table overflows, it starts over with coarser channels.
int FrequentColors(const std::vector<std::uint8_t>& In, int W, int H, std::vector<std::uint8_t>& Out,
                   RGBQUAD Pal[256]) {
  // The hash table has far more slots than there can be colours, so probing always reaches either
  // the colour or a free slot.
  constexpr int kMaxColors = 2049, kSlots = 5191;
  const size_t s24 = Stride(W, 24), s8 = Stride(W, 8);
  std::uint8_t mr = 0xFF, mg = 0xFF, mb = 0xFF;
  std::vector<Counted> table;
  std::vector<std::int16_t> slots(kSlots);
  // Returns the slot that holds the colour, or the free slot where it belongs, probing linearly
  // with wrap-around. The colour passed in must already be masked, or it won't match the stored
  // ones.
  auto slotOf = [&](std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    int s = static_cast<int>((static_cast<std::int64_t>(r + g) * (b + g) * (r + b)) % kSlots);
    while (slots[static_cast<size_t>(s)] >= 0) {
      const Counted& c = table[static_cast<size_t>(slots[static_cast<size_t>(s)])];
      if (c.r == r && c.g == g && c.b == b) break;
      if (++s == kSlots) s = 0;
    }
    return s;
  };
  // Each pass recounts the whole picture, because colours that differed under the old masks may
  // now coincide. It must end: after 13 shifts the masks are F0, F0 and E0, which leave at most 16
  // * 16 * 8 = 2048 colours, one below the limit.
  for (;;) {
    table.clear();
    std::fill(slots.begin(), slots.end(), -1);
    bool overflow = false;
    for (int y = 0; y < H && !overflow; ++y) {
      const std::uint8_t* p = &In[static_cast<size_t>(y) * s24];
      for (int x = 0; x < W; ++x, p += 3) {
        const std::uint8_t b = p[0] & mb, g = p[1] & mg, r = p[2] & mr;
        const int s = slotOf(r, g, b);
        if (slots[static_cast<size_t>(s)] >= 0) {
          ++table[static_cast<size_t>(slots[static_cast<size_t>(s)])].count;
          continue;
        }
        // Checked only for a colour not seen before, so a picture with exactly 2049 colours still
        // fits.
        if (static_cast<int>(table.size()) == kMaxColors) {
          overflow = true;
          break;
        }
        slots[static_cast<size_t>(s)] = static_cast<std::int16_t>(table.size());
        table.push_back(Counted{r, g, b, 1});
      }
    }
    if (!overflow) break;
    // One more low bit goes: blue, red, green, blue, ...
    if (mr < mg) mg = static_cast<std::uint8_t>(mg << 1);
    else if (mb < mr) mr = static_cast<std::uint8_t>(mr << 1);
    else mb = static_cast<std::uint8_t>(mb << 1);
  }
  // The most frequent first; equal counts keep the order first met.
  std::vector<int> order(table.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return table[static_cast<size_t>(a)].count > table[static_cast<size_t>(b)].count;
  });
  // Translates a position in the count table into a palette index, so the final pass needs no
  // colour search.
  std::vector<std::uint8_t> indexOf(table.size());
  const size_t taken = std::min<size_t>(256, table.size());
  for (size_t k = 0; k < 256; ++k) {
    if (k < taken) {
      const Counted& c = table[static_cast<size_t>(order[k])];
      Pal[k] = RGBQUAD{c.b, c.g, c.r, 0};
      indexOf[static_cast<size_t>(order[k])] = static_cast<std::uint8_t>(k);
    } else {
      SetGrey(Pal[k]);
    }
  }
  // Runs only when there are more than 256 colours, so the palette is full here and no grey filler
  // can be chosen. Distance is the squared difference over the three channels; on a tie the lower
  // index, the more frequent colour, wins.
  for (size_t k = taken; k < order.size(); ++k) {
    const Counted& c = table[static_cast<size_t>(order[k])];
    int best = 0;
    long bestD = -1;
    for (int i = 0; i < 256; ++i) {
      const long dr = Pal[i].rgbRed - c.r, dg = Pal[i].rgbGreen - c.g, db = Pal[i].rgbBlue - c.b;
      const long d = dr * dr + dg * dg + db * db;
      if (bestD < 0 || d < bestD) bestD = d, best = i;
    }
    indexOf[static_cast<size_t>(order[k])] = static_cast<std::uint8_t>(best);
  }
  for (int y = 0; y < H; ++y) {
    const std::uint8_t* p = &In[static_cast<size_t>(y) * s24];
    std::uint8_t* q = &Out[static_cast<size_t>(y) * s8];
    for (int x = 0; x < W; ++x, p += 3) {
      // The masks are still those of the pass that succeeded, so every pixel finds its colour in
      // the table and the slot is never -1.
      const int s = slotOf(p[2] & mr, p[1] & mg, p[0] & mb);
      q[x] = indexOf[static_cast<size_t>(slots[static_cast<size_t>(s)])];
    }
  }
  // Zero goes into the header's used-colours field, where it means the full palette of the bit
  // depth.
  return 0;
}

// --- median cut -------------------------------------------------------------------------

struct Box {
  // Distinct 12-bit colours, four bits per channel with red on top. A cell belongs to exactly one
  // box.
  std::vector<std::uint16_t> cells;
  std::uint32_t pixels = 0;
  // Lower bound and extent for red, green and blue, on the 0 to 255 scale. A split updates just
  // the channel it cuts; the other two are inherited and may be wider than the cells really
  // spread.
  std::uint8_t lower[3] = {0, 0, 0};
  std::uint8_t range[3] = {255, 255, 255};
};

// Channel 0 is red, 1 green, 2 blue: cell 0x4A7 gives 4, 10 and 7.
int Nibble(std::uint16_t Cell, int Channel) { return (Cell >> (8 - 4 * Channel)) & 15; }

// Quicksort around the middle element, runs under 8 to an insertion sort that puts each
// cell before the equal ones already placed (the order the palette depends on).
void SortCells(std::vector<std::uint16_t>& A, int Lo, int Hi, int Channel) {
  while (Hi - Lo + 1 >= 8) {
    const int pivot = Nibble(A[static_cast<size_t>((Lo + Hi) / 2)], Channel);
    int i = Lo, j = Hi;
    // Both scans stop at values equal to the pivot, which keeps them inside the run. Afterwards
    // Lo..j holds nothing above the pivot and i..Hi nothing below; the left part is sorted by
    // recursion, the right by the outer loop.
    while (i <= j) {
      while (Nibble(A[static_cast<size_t>(i)], Channel) < pivot) ++i;
      while (Nibble(A[static_cast<size_t>(j)], Channel) > pivot) --j;
      if (i <= j) std::swap(A[static_cast<size_t>(i++)], A[static_cast<size_t>(j--)]);
    }
    SortCells(A, Lo, j, Channel);
    Lo = i;
  }
  for (int k = Lo + 1; k <= Hi; ++k) {
    const std::uint16_t v = A[static_cast<size_t>(k)];
    int m = k - 1;
    while (m >= Lo && Nibble(A[static_cast<size_t>(m)], Channel) >= Nibble(v, Channel)) {
      A[static_cast<size_t>(m + 1)] = A[static_cast<size_t>(m)];
      --m;
    }
    A[static_cast<size_t>(m + 1)] = v;
  }
}

// Reduces the picture to 12-bit cells, then keeps splitting the widest box near its pixel median
// until there are 256 boxes or none can be split. Each box becomes one palette entry, and the box
// count is returned.
int MedianCut(const std::vector<std::uint8_t>& In, int W, int H, std::vector<std::uint8_t>& Out, RGBQUAD Pal[256]) {
  const size_t s24 = Stride(W, 24), s8 = Stride(W, 8);
  std::vector<std::uint32_t> counts(4096, 0);
  std::vector<std::uint16_t> cellOf(static_cast<size_t>(W) * static_cast<size_t>(H));
  for (int y = 0; y < H; ++y) {
    const std::uint8_t* p = &In[static_cast<size_t>(y) * s24];
    for (int x = 0; x < W; ++x, p += 3) {
      const auto cell = static_cast<std::uint16_t>((p[2] >> 4) * 256 + (p[1] >> 4) * 16 + (p[0] >> 4));
      cellOf[static_cast<size_t>(y) * static_cast<size_t>(W) + static_cast<size_t>(x)] = cell;
      ++counts[cell];
    }
  }
  std::vector<Box> boxes(1);
  for (std::uint16_t c = 0; c < 4096; ++c)
    if (counts[c]) boxes[0].cells.push_back(c);
  boxes[0].pixels = static_cast<std::uint32_t>(W) * static_cast<std::uint32_t>(H);
  while (boxes.size() < 256) {
    int bestBox = -1, bestChannel = 0, bestRange = -1;
    for (size_t i = 0; i < boxes.size(); ++i) {
      // A box with one cell cannot be split. Skipping it also ensures that both halves of a split
      // are non-empty.
      if (boxes[i].cells.size() < 2) continue;
      for (int ch = 0; ch < 3; ++ch)
        if (boxes[i].range[ch] > bestRange)
          bestRange = boxes[i].range[ch], bestBox = static_cast<int>(i), bestChannel = ch;
    }
    // Fewer than 256 distinct cells: each box is down to one cell, or the picture is empty.
    if (bestBox < 0) break;
    Box& old = boxes[static_cast<size_t>(bestBox)];
    const int n = static_cast<int>(old.cells.size());
    SortCells(old.cells, 0, n - 1, bestChannel);
    // Finds the cell whose count takes the sum past half the pixels; that cell starts the new box.
    // With counts 2, 3, 4, 1 half is 5: the first two cells reach 5, the third passes it, so d = 2
    // and both boxes get 5 pixels. d stays within 1..n - 1.
    const std::uint32_t half = old.pixels / 2;
    int d = 1;
    std::uint32_t sum = counts[old.cells[0]] + counts[old.cells[1]];
    while (d < n - 1 && sum <= half) sum += counts[old.cells[static_cast<size_t>(++d)]];
    Box fresh;
    fresh.cells.assign(old.cells.begin() + d, old.cells.end());
    old.cells.resize(static_cast<size_t>(d));
    old.pixels = fresh.pixels = 0;
    for (auto c : old.cells) old.pixels += counts[c];
    for (auto c : fresh.cells) fresh.pixels += counts[c];
    std::copy(std::begin(old.lower), std::end(old.lower), std::begin(fresh.lower));
    std::copy(std::begin(old.range), std::end(old.range), std::begin(fresh.range));
    const auto newLower = static_cast<std::uint8_t>(16 * Nibble(fresh.cells.front(), bestChannel));
    // Needs the old range and lower bound, so it must come before the old box's range is
    // overwritten. Cutting 0..255 where the new box starts at nibble 8 gives it lower 128 and
    // range 127; an old box ending at nibble 7 gets range 112.
    fresh.range[bestChannel] = static_cast<std::uint8_t>(old.range[bestChannel] - (newLower - old.lower[bestChannel]));
    fresh.lower[bestChannel] = newLower;
    old.range[bestChannel] =
        static_cast<std::uint8_t>(16 * Nibble(old.cells.back(), bestChannel) - old.lower[bestChannel]);
    // May reallocate the vector, after which the reference old is no longer valid.
    boxes.push_back(std::move(fresh));
  }
  std::vector<std::uint8_t> boxOf(4096, 0);
  for (size_t k = 0; k < 256; ++k) {
    Pal[k] = RGBQUAD{0, 0, 0, 0};
    if (k >= boxes.size() || boxes[k].cells.empty()) continue;
    int sums[3] = {0, 0, 0};
    for (auto c : boxes[k].cells) {
      boxOf[c] = static_cast<std::uint8_t>(k);
      // Each cell counts once, however many pixels it has, and by its upper edge: nibbles 4 and 5
      // give (79 + 95) / 2 = 87. Nibble 15 thus yields a full 255.
      for (int ch = 0; ch < 3; ++ch) sums[ch] += Nibble(c, ch) * 16 + 15;
    }
    const int n = static_cast<int>(boxes[k].cells.size());
    int rgb[3] = {sums[0] / n, sums[1] / n, sums[2] / n};
    // The upper edge would turn the darkest cell into 15, 15, 15; this brings it back to pure
    // black.
    if (rgb[0] <= 16 && rgb[1] <= 16 && rgb[2] <= 16) rgb[0] = rgb[1] = rgb[2] = 0;
    Pal[k] = RGBQUAD{static_cast<BYTE>(rgb[2]), static_cast<BYTE>(rgb[1]), static_cast<BYTE>(rgb[0]), 0};
  }
  for (int y = 0; y < H; ++y) {
    std::uint8_t* q = &Out[static_cast<size_t>(y) * s8];
    for (int x = 0; x < W; ++x)
      q[x] = boxOf[cellOf[static_cast<size_t>(y) * static_cast<size_t>(W) + static_cast<size_t>(x)]];
  }
  return static_cast<int>(boxes.size());
}

// --- the fixed palettes -----------------------------------------------------------------

template <typename IndexOf>
void MapPixels(const std::vector<std::uint8_t>& In, int W, int H, std::vector<std::uint8_t>& Out, IndexOf Index) {
  const size_t s24 = Stride(W, 24), s8 = Stride(W, 8);
  for (int y = 0; y < H; ++y) {
    const std::uint8_t* p = &In[static_cast<size_t>(y) * s24];
    std::uint8_t* q = &Out[static_cast<size_t>(y) * s8];
    // Index gets red, green, blue, the column and the stored row. Row padding isn't written and
    // keeps the zeros ReducePixels put there.
    for (int x = 0; x < W; ++x, p += 3) q[x] = Index(p[2], p[1], p[0], x, y);
  }
}

}  // namespace

const std::uint8_t* NearestLevel4() { return nearest4.data(); }
const std::uint8_t* NearestLevel6() { return nearest6.data(); }
const std::uint8_t* NearestLevel7() { return nearest7.data(); }
const std::uint8_t* NearestLevel8() { return nearest8.data(); }

// Replaces 24-bit rows by 8-bit index rows in the same vector and fills the palette. Pixels must
// hold Height rows of Stride(Width, 24) bytes. Returns the number of colours for the .bmp header,
// 0 standing for all 256.
int ReducePixels(std::vector<std::uint8_t>& Pixels, int Width, int Height, TColorReduction Method,
                 RGBQUAD Palette[256]) {
  std::vector<std::uint8_t> out(Stride(Width, 8) * static_cast<size_t>(Height), 0);
  int used = 0;
  switch (Method) {
    case crFrequentColors: used = FrequentColors(Pixels, Width, Height, out, Palette); break;
    case crMedianCut: used = MedianCut(Pixels, Width, Height, out, Palette); break;
    case crTruncate784:
      for (int i = 0; i < 256; ++i)
        if (i < 224) Palette[i] = RGBQUAD{Levels4[i & 3], Levels8[(i >> 2) & 7], Levels7[i >> 5], 0};
        else SetGrey(Palette[i]);
      // The index packs red, green and blue levels the way the palette loop unpacks them. For 200,
      // 100, 50 the levels are 5, 3 and 1, so 5 * 32 + 3 * 4 + 1 = 173, whose entry is D5, 6D, 55.
      // The highest index is 6 * 32 + 7 * 4 + 3 = 223.
      MapPixels(Pixels, Width, Height, out, [](int r, int g, int b, int, int) {
        return static_cast<std::uint8_t>(nearest7[static_cast<size_t>(r)] * 32 + nearest8[static_cast<size_t>(g)] * 4 +
                                         nearest4[static_cast<size_t>(b)]);
      });
      used = 224;
      break;
    case crTruncate666:
      for (int i = 0; i < 256; ++i)
        if (i < 216) Palette[i] = RGBQUAD{Levels6[i % 6], Levels6[(i / 6) % 6], Levels6[i / 36], 0};
        else SetGrey(Palette[i]);
      // Red, green and blue are the digits of a base-6 number, so the highest index is 5 * 36 + 5
      // * 6 + 5 = 215.
      MapPixels(Pixels, Width, Height, out, [](int r, int g, int b, int, int) {
        return static_cast<std::uint8_t>(nearest6[static_cast<size_t>(r)] * 36 + nearest6[static_cast<size_t>(g)] * 6 +
                                         nearest6[static_cast<size_t>(b)]);
      });
      used = 216;
      break;
    case crChannelDither:
      // Three ramps of 64 shades in steps of 4: red from 0, green from 64, blue from 128. The last
      // 64 entries are black.
      for (int i = 0; i < 256; ++i) {
        const auto v = static_cast<BYTE>(4 * (i % 64));
        Palette[i] = i < 64 ? RGBQUAD{0, 0, v, 0}
            : i < 128       ? RGBQUAD{0, v, 0, 0}
            : i < 192       ? RGBQUAD{v, 0, 0, 0}
                            : RGBQUAD{};
      }
      MapPixels(Pixels, Width, Height, out, [](int r, int g, int b, int x, int y) {
        // Each pixel keeps one channel, changing along rows and columns, so neighbours together
        // suggest the colour. A red of 200 gives index 50, whose shade is 200 again.
        switch ((x + y) % 3) {
          case 0: return static_cast<std::uint8_t>(r >> 2);
          case 1: return static_cast<std::uint8_t>((g >> 2) + 64);
          default: return static_cast<std::uint8_t>((b >> 2) + 128);
        }
      });
      break;
    case crGrayscale:
      for (int i = 0; i < 256; ++i)
        Palette[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
      MapPixels(Pixels, Width, Height, out, [](int r, int g, int b, int, int) {
        // The weights add up to 256, so white stays 255 and the result cannot exceed a byte.
        return static_cast<std::uint8_t>((77 * r + 150 * g + 29 * b) >> 8);
      });
      break;
  }
  Pixels.swap(out);
  return used;
}

// --- bitmaps ----------------------------------------------------------------------------

namespace {

// The bitmap's pixels as bottom-up 24-bit rows, through its own .bmp (which also settles
// whatever was drawn on its canvas).
std::vector<std::uint8_t> Pixels24(TBitmap* Bitmap) {
  TMemoryStream s;
  Bitmap->SaveToStream(s);
  std::vector<std::uint8_t> b(static_cast<size_t>(s.Size()));
  s.SetPosition(0);
  s.ReadBuffer(b.data(), static_cast<std::int64_t>(b.size()));
  // 54 bytes are the file header and the 40-byte info header, which the reads below rely on.
  if (b.size() < 54) ShowNotImplementedAndAbort();
  const int w = static_cast<int>(fxbytes::GetLE(b, 18, 4)), h = static_cast<int>(fxbytes::GetLE(b, 22, 4)),
            bits = static_cast<int>(fxbytes::GetLE(b, 28, 2));
  const size_t off = fxbytes::GetLE(b, 10, 4), inStride = Stride(w, bits), outStride = Stride(w, 24);
  std::vector<std::uint8_t> out(outStride * static_cast<size_t>(h), 0);
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* p = &b[off + static_cast<size_t>(y) * inStride];
    std::uint8_t* q = &out[static_cast<size_t>(y) * outStride];
    for (int x = 0; x < w; ++x, q += 3) {
      if (bits == 32) {
        std::memcpy(q, p + 4 * x, 3);
      } else if (bits == 24) {
        std::memcpy(q, p + 3 * x, 3);
      } else if (bits == 1) {
        // The leftmost pixel is the highest bit: x = 10 is bit 5 of byte 1. The bit selects one of
        // the two four-byte palette entries after the headers, stored blue first.
        const int i = (p[x >> 3] >> (7 - (x & 7))) & 1;
        std::memcpy(q, &b[54 + 4 * static_cast<size_t>(i)], 3);
      } else {
        ShowNotImplementedAndAbort();
      }
    }
  }
  return out;
}

// Rewinds the stream so the caller, who owns it, reads from the first byte.
std::unique_ptr<TMemoryStream> StreamOf(const std::vector<std::uint8_t>& Bytes) {
  auto s = std::make_unique<TMemoryStream>();
  s->WriteBuffer(Bytes.data(), static_cast<std::int64_t>(Bytes.size()));
  s->SetPosition(0);
  return s;
}

// Builds just the 54 header bytes. The caller must append exactly Colors four-byte entries and
// then ImageSize bytes of pixels, or the offsets won't match: with 256 colours the pixels start at
// 54 + 1024 = 1078.
std::vector<std::uint8_t> BmpHeader(int W, int H, int Bits, std::uint32_t Colors, std::uint32_t ImageSize,
                                    std::uint32_t Used) {
  std::vector<std::uint8_t> out{'B', 'M'};
  const std::uint32_t off = 14 + 40 + 4 * Colors;
  fxbytes::PutLE(out, off + ImageSize, 4);
  fxbytes::PutLE(out, 0, 4);
  fxbytes::PutLE(out, off, 4);
  fxbytes::PutLE(out, 40, 4);
  fxbytes::PutLE(out, static_cast<std::uint32_t>(W), 4);
  fxbytes::PutLE(out, static_cast<std::uint32_t>(H), 4);
  fxbytes::PutLE(out, 1, 2);
  fxbytes::PutLE(out, static_cast<std::uint32_t>(Bits), 2);
  fxbytes::PutLE(out, 0, 4);
  fxbytes::PutLE(out, ImageSize, 4);
  fxbytes::PutLE(out, 0, 4);
  fxbytes::PutLE(out, 0, 4);
  fxbytes::PutLE(out, Used, 4);
  fxbytes::PutLE(out, 0, 4);
  return out;
}

}  // namespace

// Raises EInvalidGraphic for a null bitmap or one without a handle; otherwise the caller owns the
// returned stream, positioned at its start. Method matters for 8 bits; for 1 and 4 bits the
// platform picks the colours.
std::unique_ptr<TMemoryStream> ConvertBitmap(TBitmap* Bitmap, int Depth, TColorReduction Method) {
  if (!Bitmap || !Bitmap->Handle()) throw EInvalidGraphic("Bitmap image is not valid");
  // Formats other than 1 and 24 bits count as 32.
  const int have = Bitmap->PixelFormat() == pf1bit ? 1 : Bitmap->PixelFormat() == pf24bit ? 24 : 32;
  // Greyscale is excluded because it has to change the colours even when the depth already
  // matches.
  if (have == Depth && Method != crGrayscale) {
    auto s = std::make_unique<TMemoryStream>();
    Bitmap->SaveToStream(*s);
    s->SetPosition(0);
    return s;
  }
  if (Depth != 1 && Depth != 4 && Depth != 8 && Depth != 24) ShowNotImplementedAndAbort();
  const int w = Bitmap->Width(), h = Bitmap->Height();
  if (Depth == 1 || Depth == 4) {
    // The platform's own matching against its fixed palettes; the .bmp written first
    // settles the canvas.
    TMemoryStream settle;
    Bitmap->SaveToStream(settle);
    BITMAPINFO bmi{};
    bmi.bmiHeader.biWidth = w;
    bmi.bmiHeader.biHeight = h;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = static_cast<WORD>(Depth);
    std::vector<std::uint8_t> pixels(Stride(w, Depth) * static_cast<size_t>(h));
    // GetDIBits returns the number of rows it copied, so anything but h counts as failure.
    if (GetDIBits(nullptr, Bitmap->Handle(), 0, static_cast<UINT>(h), pixels.data(), &bmi, DIB_RGB_COLORS) != h)
      throw EInvalidGraphic("Bitmap image is not valid");
    const std::uint32_t colors = 1u << Depth;
    auto out = BmpHeader(w, h, Depth, colors, static_cast<std::uint32_t>(pixels.size()), 0);
    for (std::uint32_t i = 0; i < colors; ++i) {
      const RGBQUAD& q = bmi.bmiColors[i];
      out.insert(out.end(), {q.rgbBlue, q.rgbGreen, q.rgbRed, 0});
    }
    out.insert(out.end(), pixels.begin(), pixels.end());
    return StreamOf(out);
  }
  if (Depth == 24) ShowNotImplementedAndAbort();  // no reduction is defined for it
  // The unpacked rows are replaced by index rows in the next step, so pixels.size() below is
  // already the 8-bit image size.
  std::vector<std::uint8_t> pixels = Pixels24(Bitmap);
  RGBQUAD palette[256];
  const int used = ReducePixels(pixels, w, h, Method, palette);
  auto out = BmpHeader(w, h, 8, 256, static_cast<std::uint32_t>(pixels.size()), static_cast<std::uint32_t>(used));
  for (const RGBQUAD& q : palette) out.insert(out.end(), {q.rgbBlue, q.rgbGreen, q.rgbRed, 0});
  out.insert(out.end(), pixels.begin(), pixels.end());
  return StreamOf(out);
}

std::unique_ptr<TMemoryStream> ConvertToColorCount(TBitmap* Bitmap, int Colors) {
  // Picks the smallest depth that holds the requested number: 16 colours take 4 bits, 17 take 8.
  // Zero and negative numbers end up at 1 bit.
  const int depth = Colors <= 2 ? 1 : Colors <= 16 ? 4 : Colors <= 256 ? 8 : 24;
  return ConvertBitmap(Bitmap, depth, DefaultColorReduction);
}
