// Bitmaps to and from image files, so a drawing can be looked at (and compared)
// outside the program.
#pragma once

#include <string>

#include "platform/gui/WinGdi.h"

// Writes the bitmap as a PNG file (opaque, 8 bits per channel). False on failure.
bool SaveBitmapAsPng(HBITMAP bitmap, const std::string& fileName);

// Reads a PNG, BMP or JPEG file into a new 32-bit bitmap the caller deletes; null
// when the file cannot be read or decoded.
HBITMAP LoadBitmapFromImageFile(const std::string& fileName);
