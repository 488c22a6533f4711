// Colour arithmetic: lighter and darker shades, channel shifts and the hue/luminance/saturation
// model, after resolving system colours.
#include "hue/controls/HueColor.h"

#include <algorithm>
#include <cmath>

#include "platform/gui/WinUser.h"

namespace {

// Breaks a colour into channels, does integer arithmetic on them and packs the result again. The
// shade functions hand a per-channel formula to HueColorMap, which resolves system colours first;
// RGBToHLS resolves its input too, while HLSToRGB expects a packed HLS value and inverts the model
// through HueToRGBChannel. The functions share no state, so the order of calls does not matter.
COLORREF HueColorResolved(TColor Color) { return static_cast<COLORREF>(ResolveSysColor(Color)) & 0xFFFFFFu; }

TColor HueColorPack(int r, int g, int b) {
  // Only the low 8 bits survive, so 256 becomes 0; a caller that needs a limit must clamp before
  // packing.
  return static_cast<TColor>(
      RGB(static_cast<BYTE>(r & 0xFF), static_cast<BYTE>(g & 0xFF), static_cast<BYTE>(b & 0xFF)));
}

// Each channel through f, with the result's low 8 bits kept.
template <class F>
TColor HueColorMap(TColor Color, F f) {
  COLORREF c = HueColorResolved(Color);
  return HueColorPack(f(GetRValue(c)), f(GetGValue(c)), f(GetBValue(c)));
}

// 252 fits in a byte and divides evenly by 6 and 3, so the hue sectors of 42 and the channel
// offsets of 84 are exact integers.
constexpr int kHLSMax = 252, kRGBMax = 255, kUndefinedHue = kHLSMax * 2 / 3;

int HueToRGBChannel(int m1, int m2, int h) {
  // One wrap each way is enough, because HLSToRGB shifts a byte-sized hue by at most 84.
  if (h < 0) h += kHLSMax;
  if (h > kHLSMax) h -= kHLSMax;
  if (h < kHLSMax / 6) return m1 + ((m2 - m1) * h + kHLSMax / 12) / (kHLSMax / 6);
  if (h < kHLSMax / 2) return m2;
  if (h < kHLSMax * 2 / 3) return m1 + ((m2 - m1) * (kHLSMax * 2 / 3 - h) + kHLSMax / 12) / (kHLSMax / 6);
  return m1;
}

}  // namespace

TColor ResolveSysColor(TColor Color) {
  if (static_cast<std::uint32_t>(Color) & 0x80000000u) return static_cast<TColor>(GetSysColor(Color & 0xFF));
  return Color;
}

TColor LightenColor(TColor Color, BYTE Percent) {
  // At 50 percent a channel of 100 gains MulDiv(155, 50, 100) = 78 and becomes 178.
  return HueColorMap(Color, [&](int c) { return c + MulDiv(255 - c, Percent, 100); });
}

TColor DarkenColor(TColor Color, BYTE Percent) {
  // Percent is the share that is kept: 75 turns 200 into 150, and 100 leaves the channel
  // unchanged.
  return HueColorMap(Color, [&](int c) { return std::max(0, MulDiv(c, Percent, 100)); });
}

TColor AdjustColorChannels(TColor Color, int DR, int DG, int DB) {
  COLORREF c = HueColorResolved(Color);
  return HueColorPack(std::clamp(GetRValue(c) + DR, 0, 255), std::clamp(GetGValue(c) + DG, 0, 255),
                      std::clamp(GetBValue(c) + DB, 0, 255));
}

TColor MakeRGB(BYTE R, BYTE G, BYTE B) { return static_cast<TColor>(RGB(R, G, B)); }
BYTE GetRed(TColor Color) { return GetRValue(HueColorResolved(Color)); }
BYTE GetGreen(TColor Color) { return GetGValue(HueColorResolved(Color)); }
BYTE GetBlue(TColor Color) { return GetBValue(HueColorResolved(Color)); }

TColor RGBToHLS(TColor Color) {
  COLORREF c = HueColorResolved(Color);
  const int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
  const int mx = std::max({r, g, b}), mn = std::min({r, g, b});
  const int l = ((mx + mn) * kHLSMax + kRGBMax) / (2 * kRGBMax);
  int h, s;
  // A grey has no hue, and leaving here keeps the divisions below from dividing by a zero spread
  // or, for black, a zero sum.
  if (mx == mn) {
    s = 0;
    h = kUndefinedHue;
  } else {
    const int d = mx - mn;
    if (l <= kHLSMax / 2) s = (d * kHLSMax + (mx + mn) / 2) / (mx + mn);
    else s = (d * kHLSMax + (2 * kRGBMax - d) / 2) / (2 * kRGBMax - d);
    const int rd = ((mx - r) * (kHLSMax / 6) + d / 2) / d;
    const int gd = ((mx - g) * (kHLSMax / 6) + d / 2) / d;
    const int bd = ((mx - b) * (kHLSMax / 6) + d / 2) / d;
    // The largest channel picks the base hue (red 0, green 84, blue 168) and the other two shift
    // it; RGB 255, 0, 128 gives 21 - 42 = -21, which wraps to 231.
    if (r == mx) h = bd - gd;
    else if (g == mx) h = kHLSMax / 3 + rd - bd;
    else h = kHLSMax * 2 / 3 + gd - rd;
    if (h < 0) h += kHLSMax;
    if (h > kHLSMax) h -= kHLSMax;
  }
  return static_cast<TColor>((h & 0xFF) | ((l & 0xFF) << 8) | ((s & 0xFF) << 16));
}

TColor HLSToRGB(TColor HLS) {
  const int h = HLS & 0xFF, l = (HLS >> 8) & 0xFF, s = (HLS >> 16) & 0xFF;
  if (s == 0) {
    const int v = l * kRGBMax / kHLSMax;
    return HueColorPack(v, v, v);
  }
  const int m2 =
      l <= kHLSMax / 2 ? (l * (kHLSMax + s) + kHLSMax / 2) / kHLSMax : l + s - (l * s + kHLSMax / 2) / kHLSMax;
  const int m1 = 2 * l - m2;
  auto channel = [&](int hue) {
    return std::clamp((HueToRGBChannel(m1, m2, hue) * kRGBMax + kHLSMax / 2) / kHLSMax, 0, 255);
  };
  return HueColorPack(channel(h + kHLSMax / 3), channel(h), channel(h - kHLSMax / 3));
}

TColor BrightenColor(TColor Color, BYTE Percent) {
  return HueColorMap(Color, [&](int c) {
    // nearbyint rounds halves to even by default, unlike MulDiv in LightenColor: 250 at 50 percent
    // gains 2 here but 3 there.
    return c + static_cast<int>(std::nearbyint((255 - c) * static_cast<double>(Percent) / 100.0));
  });
}

TColor DimColor(TColor Color, BYTE Percent) {
  return HueColorMap(Color, [&](int c) {
    return c - static_cast<int>(std::nearbyint((255 - c) * static_cast<double>(Percent) / 100.0));
  });
}
