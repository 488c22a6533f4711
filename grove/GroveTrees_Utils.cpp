// Text buffers and small helpers shared by the tree's parts.
#include <algorithm>

#include "grove/GroveTrees.h"
#include "platform/core/CodePages.h"

void RaiseTreeError(const std::u16string& Msg, int HelpContext) { throw EGroveTreeError(WideToAnsi(Msg), HelpContext); }

// ---------------------------------------------------------------------------------
// Buffered strings

void TBufferedString::Grow(std::size_t Needed, std::size_t Step) {
  std::size_t capacity = FBuffer.size();
  while (capacity - FPosition < Needed) capacity += Step;
  FBuffer.resize(capacity);
}

void TBufferedString::Append(const std::string& S) {
  if (FBuffer.size() - FPosition < S.size()) Grow(S.size(), 4096);
  std::copy(S.begin(), S.end(), FBuffer.begin() + static_cast<std::ptrdiff_t>(FPosition));
  FPosition += S.size();
}

void TBufferedString::AppendLineBreak() {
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

RECT NormalizeRect(const RECT& R) {
  RECT result = R;
  if (result.left > result.right) std::swap(result.left, result.right);
  if (result.top > result.bottom) std::swap(result.top, result.bottom);
  return result;
}

void QuickSortValues(std::vector<std::uintptr_t>& Values, int L, int R) {
  while (L < R) {
    int i = L, j = R;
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

TBaseGroveTree* OwnerTreeOfNode(PGroveNode Node) {
  Assert(Node != nullptr, "Node must not be nil.");
  while (Node->NextSibling != Node) Node = Node->Parent;
  return reinterpret_cast<TBaseGroveTree*>(Node->Parent);
}
