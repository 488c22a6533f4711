// A 16 x 16 icon of one colour for the fx tests, as an .ico file read by the icon class.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/gui/Graphics.h"

namespace fx_test {

// The .ico file's bytes.
inline std::string SolidIconFile(std::uint32_t Rgb) {
  std::string f("\0\0\1\0\1\0", 6);
  auto put32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) f.push_back(static_cast<char>(v >> (8 * i)));
  };
  auto put16 = [&](std::uint16_t v) {
    f.push_back(static_cast<char>(v));
    f.push_back(static_cast<char>(v >> 8));
  };
  const std::uint32_t size = 40 + 16 * 16 * 4 + 16 * 4;
  f += std::string("\x10\x10\0\0", 4);
  put16(1);
  put16(32);
  put32(size);
  put32(22);
  put32(40);
  put32(16);
  put32(32);
  put16(1);
  put16(32);
  for (int i = 0; i < 6; ++i) put32(0);
  for (int i = 0; i < 256; ++i) put32(0xFF000000u | Rgb);
  f += std::string(64, '\0');
  return f;
}

inline std::unique_ptr<TIcon> SolidIcon(std::uint32_t Rgb) {
  auto icon = std::make_unique<TIcon>();
  TStringStream s(SolidIconFile(Rgb));
  icon->LoadFromStream(s);
  return icon;
}

}  // namespace fx_test
