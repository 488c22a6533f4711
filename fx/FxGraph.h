// Colour reduction: a bitmap of any depth as a .bmp stream of 1, 4 or 8 bits per pixel,
// the 256-colour palette chosen by one of six methods.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gui/Graphics.h"
#include "platform/gui/WinGdi.h"

enum TColorReduction : std::uint8_t {
  crFrequentColors,
  crMedianCut,
  crTruncate784,
  crTruncate666,
  crChannelDither,
  crGrayscale
};

// The method the GIF writer and the cursor strips use; the program never changes it.
extern TColorReduction DefaultColorReduction;

// Channel levels and, per level table, the index of the nearest level of every byte
// value (the lower index on a tie).
extern const std::uint8_t Levels4[4], Levels6[6], Levels7[7], Levels8[8];
const std::uint8_t* NearestLevel4();
const std::uint8_t* NearestLevel6();
const std::uint8_t* NearestLevel7();
const std::uint8_t* NearestLevel8();

// A complete .bmp file, positioned at 0. EInvalidGraphic "Bitmap image is not valid" for
// a bitmap without a handle; depths other than 1, 4 and 8 run the not-implemented box and
// abort. The same depth (a 1-bit bitmap to 1 bit) saves the bitmap unchanged unless the
// method is crGrayscale; 1 and 4 bits are the platform's own colour matching.
std::unique_ptr<TMemoryStream> ConvertBitmap(TBitmap* Bitmap, int Depth, TColorReduction Method);
// 1 bit up to 2 colours, 4 up to 16, 8 up to 256 (more: not implemented), by the default
// method.
std::unique_ptr<TMemoryStream> ConvertToColorCount(TBitmap* Bitmap, int Colors);

// The reduction itself: bottom-up 24-bit rows (blue, green, red, rows padded to 4 bytes)
// become 8-bit rows (padded to 4) in the same buffer; Palette gets 256 entries. Returns
// the "colours used" figure of the .bmp header (224, 216, the box count of median cut,
// else 0).
int ReducePixels(std::vector<std::uint8_t>& Pixels, int Width, int Height, TColorReduction Method,
                 RGBQUAD Palette[256]);
