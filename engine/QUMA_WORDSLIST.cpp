// The whole-word replacement pass of the case conversion: a listed word's spelling put in wherever
// the word stands alone.
#include "engine/QUMA_WORDSLIST.h"

#include "tags/Unicode.h"

namespace {
// Blank, underscore, hyphen, full stop, comma, the digits, brackets and the usual
// punctuation: the characters a listed word may stand between.
const std::u16string kWordDelimiters = u" _-.,0123456789()[]{}:/?\\|+=\"!`~";
}  // namespace

void TWordsList::SetText(const std::u16string& Value) {
  FText = Value;
  FTextLen = static_cast<std::int32_t>(FText.size());
  FPosition = 1;
  FDelimiters = kWordDelimiters;
}

void TWordsList::SetWord(const std::u16string& Value) {
  FWord = Value;
  FWordLen = static_cast<std::int32_t>(FWord.size());
}

bool TWordsList::IsDelimiter(char16_t C) const { return FDelimiters.find(C) != std::u16string::npos; }

std::u16string TWordsList::Replace() {
  FPosition = 1;
  if (FText.empty() || FWord.empty() || FWordLen > FTextLen) return FText;
  const std::u16string lowerWord = UnicodeLowerCase(FWord);
  for (; FPosition <= FTextLen - FWordLen + 1; ++FPosition) {
    const std::size_t at = static_cast<std::size_t>(FPosition - 1);
    const bool startsWord = FPosition == 1 || IsDelimiter(FText[at - 1]);
    const bool endsWord =
        FPosition + FWordLen > FTextLen || IsDelimiter(FText[at + static_cast<std::size_t>(FWordLen)]);
    if (startsWord && endsWord &&
        UnicodeLowerCase(std::u16string_view(FText).substr(at, static_cast<std::size_t>(FWordLen))) == lowerWord)
      FText.replace(at, static_cast<std::size_t>(FWordLen), FWord);
  }
  return FText;
}
