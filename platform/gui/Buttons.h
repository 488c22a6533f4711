// Where a button or a header cell puts its glyph beside its caption. One type for the
// themed buttons and the tree header's columns, which name the same four places: two
// enums with these names could not meet in one source.
#pragma once

#include <cstdint>

enum TButtonLayout : std::uint8_t { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
