// Colour arithmetic of the themed controls: lighter and darker shades, per-channel
// shifts and a hue / luminance / saturation model on a 0-252 scale. System colours
// are resolved to RGB before any arithmetic.
#pragma once

#include "platform/gui/Graphics.h"

// Plain functions on values; any thread (ResolveSysColor reads the system colours).

// Each channel c becomes c + MulDiv(255 - c, Percent, 100) (low 8 bits).
TColor LightenColor(TColor Color, BYTE Percent);
// Each channel c becomes MulDiv(c, Percent, 100), a negative result 0.
TColor DarkenColor(TColor Color, BYTE Percent);
// Each channel plus its offset, clamped to 0..255.
TColor AdjustColorChannels(TColor Color, int DR, int DG, int DB);
TColor MakeRGB(BYTE R, BYTE G, BYTE B);
BYTE GetRed(TColor Color);
BYTE GetGreen(TColor Color);
BYTE GetBlue(TColor Color);

// Packed HLS: hue in the low byte, luminance in the second, saturation in the third,
// each 0-252; a grey has hue 168 and saturation 0.
TColor RGBToHLS(TColor Color);
TColor HLSToRGB(TColor HLS);

// A system colour (high bit set) becomes GetSysColor of its low byte; others unchanged.
TColor ResolveSysColor(TColor Color);

// Each channel c becomes c + round((255 - c) * Percent / 100), halves to even.
TColor BrightenColor(TColor Color, BYTE Percent);
// Each channel c becomes c - round((255 - c) * Percent / 100), taken as its low 8 bits.
TColor DimColor(TColor Color, BYTE Percent);
