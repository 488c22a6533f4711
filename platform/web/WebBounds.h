// The bounds a page's markup must keep before the HTML parser sees it. The parser builds a
// tree as deep as the markup nests (its cost grows with the square of the depth) and frees it
// recursively, so a hostile page of a megabyte could hang or crash the view. The markup is
// measured by a pass over its tags that follows the parser's tree-building rules closely
// enough never to guess shallower than the parser builds (it may guess deeper on odd markup).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace web {

// Browsers cap the tree they build at about this depth.
constexpr int kMaxNestingDepth = 512;
// Elements a page may make (with those the parser adds or re-opens).
constexpr std::size_t kMaxElements = 200000;

// The refusal's first words, as the view shows them and the grabbers read them.
constexpr std::string_view kPageTooComplex = "page too complex";

// "" when Utf8 keeps the bounds, else why not ("page too complex: …").
std::string CheckMarkupBounds(std::string_view Utf8);

// The same test on a built tree's measures.
std::string TreeBoundsRefusal(int Depth, std::size_t Elements);

}  // namespace web
