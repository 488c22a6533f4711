// Text buffers and small helpers shared by the tree's parts.
#include <algorithm>

#include "grove/GroveTrees.h"
#include "platform/core/CodePages.h"

void RaiseTreeError(const std::u16string& Msg, int HelpContext) { throw EGroveTreeError(WideToAnsi(Msg), HelpContext); }

// ---------------------------------------------------------------------------------
// Buffered strings

void TBufferedString::Grow(std::size_t Needed, std::size_t Step) {
  // The buffer's size is its capacity and FPosition the length of the text in it, never beyond
  // that size. Whole steps are added until the rest fits: with 4096 units, 4000 used and 200
  // needed, 96 are free, so it grows to 8192.
  std::size_t capacity = FBuffer.size();
  while (capacity - FPosition < Needed) capacity += Step;
  FBuffer.resize(capacity);
}

void TBufferedString::Append(const std::string& S) {
  // A string that fills the free space exactly doesn't grow the buffer.
  if (FBuffer.size() - FPosition < S.size()) Grow(S.size(), 4096);
  std::copy(S.begin(), S.end(), FBuffer.begin() + static_cast<std::ptrdiff_t>(FPosition));
  FPosition += S.size();
}

void TBufferedString::AppendLineBreak() {
  // Exactly two free bytes also cause growth, so at least one byte stays free after the break.
  if (FBuffer.size() - FPosition <= 2) Grow(3, 4096);
  FBuffer[FPosition++] = '\r';
  FBuffer[FPosition++] = '\n';
}

void TWideBufferedString::Grow(std::size_t Needed) {
  std::size_t capacity = FBuffer.size();
  while (capacity - FPosition < Needed) capacity += 4096;
  FBuffer.resize(capacity);
}

void TWideBufferedString::Append(const std::u16string& S) {
  if (FBuffer.size() - FPosition < S.size()) Grow(S.size());
  std::copy(S.begin(), S.end(), FBuffer.begin() + static_cast<std::ptrdiff_t>(FPosition));
  FPosition += S.size();
}

void TWideBufferedString::AppendLineBreak() {
  // Fewer than 10 bytes (5 characters) left: make room first.
  if (FBuffer.size() - FPosition < 5) Grow(5);
  FBuffer[FPosition++] = u'\r';
  FBuffer[FPosition++] = u'\n';
}

// ---------------------------------------------------------------------------------
// Helpers

namespace {

int GroveTextWidth(HDC DC, const char16_t* S, std::size_t Count) {
  SIZE size{0, 0};
  GetTextExtentPoint32W(DC, reinterpret_cast<const WCHAR*>(S), static_cast<int>(Count), &size);
  return size.cx;
}

}  // namespace

// Cuts the text and adds an ellipsis, at the end or, for right-to-left, at the start. At least one
// character is always dropped, even if the whole text would fit, so call it for text already known
// to be too wide. The result is empty when the ellipsis alone leaves no room.
std::u16string ShortenString(HDC DC, const std::u16string& S, int Width, bool RightToLeft, int EllipsisWidth) {
  if (S.empty() || Width <= 0) return {};
  // Zero means that the width isn't known yet; callers shortening many texts can measure it once
  // and pass it in.
  if (EllipsisWidth == 0) EllipsisWidth = GroveTextWidth(DC, u"...", 3);
  if (EllipsisWidth >= Width) return {};
  int len = static_cast<int>(S.size());
  if (!RightToLeft) {
    int low = 0, high = len - 1;
    while (low < high) {
      // Rounds up, or low = 2 and high = 3 would try 2 forever. With 8 characters of 10 pixels, an
      // ellipsis of 12 and a width of 50, it tries 4 (52, too wide), 2 (32) and 3 (42), and keeps
      // 3.
      int c = (low + high + 1) / 2;
      if (GroveTextWidth(DC, S.data(), static_cast<std::size_t>(c)) + EllipsisWidth <= Width) low = c;
      else high = c - 1;
    }
    return S.substr(0, static_cast<std::size_t>(low)) + u"...";
  }
  int low = 0, high = len - 1;
  while (low < high) {
    // Here the search is for the start of the kept tail, and it rounds down because high = i must
    // shrink the range. The same numbers give start 5, the last 3 characters.
    int i = (low + high) / 2;
    if (GroveTextWidth(DC, S.data() + i, static_cast<std::size_t>(len - i)) + EllipsisWidth <= Width) high = i;
    else low = i + 1;
  }
  return u"..." + S.substr(static_cast<std::size_t>(low));
}

RECT NormalizeRect(const RECT& R) {
  RECT result = R;
  if (result.left > result.right) std::swap(result.left, result.right);
  if (result.top > result.bottom) std::swap(result.top, result.bottom);
  return result;
}

// Sorts ascending between L and R, both included. An empty range such as 0 to -1 does nothing.
void QuickSortValues(std::vector<std::uintptr_t>& Values, int L, int R) {
  while (L < R) {
    int i = L, j = R;
    // Copied by value, since the swaps may move the pivot element. Values equal to it stop both
    // scans, which keeps them inside the range.
    std::uintptr_t pivot = Values[static_cast<std::size_t>((L + R) / 2)];
    while (i <= j) {
      while (Values[static_cast<std::size_t>(i)] < pivot) ++i;
      while (Values[static_cast<std::size_t>(j)] > pivot) --j;
      if (i <= j) {
        std::swap(Values[static_cast<std::size_t>(i)], Values[static_cast<std::size_t>(j)]);
        ++i;
        --j;
      }
    }
    // Recurse into the smaller part, loop over the larger, so the depth stays logarithmic.
    if (j - L < R - i) {
      QuickSortValues(Values, L, j);
      L = i;
    } else {
      QuickSortValues(Values, i, R);
      R = j;
    }
  }
}

// Climbs to the root, the one node whose NextSibling is itself. The root's Parent field holds the
// tree rather than a node, hence the cast. The node must already be linked into a tree, or the
// climb has no end to reach.
TBaseGroveTree* OwnerTreeOfNode(PGroveNode Node) {
  Assert(Node != nullptr, "Node must not be nil.");
  while (Node->NextSibling != Node) Node = Node->Parent;
  return reinterpret_cast<TBaseGroveTree*>(Node->Parent);
}
