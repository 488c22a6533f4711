// Whole-word, case-insensitive replacement of one word in a text by its listed
// spelling; the word pass of the case conversion.
#pragma once

#include <cstdint>
#include <string>

class TWordsList {
public:
  // The text to work on; resets the position and the delimiters.
  void SetText(const std::u16string& Value);
  void SetWord(const std::u16string& Value);
  // The text with every whole-word occurrence of the word, in any letter case,
  // overwritten by the word as given. The text keeps its length; an empty word or a
  // word longer than the text changes nothing.
  std::u16string Replace();

  const std::u16string& Text() const { return FText; }

private:
  bool IsDelimiter(char16_t C) const;

  std::int32_t FPosition = 1;  // 1-based
  std::int32_t FWordLen = 0;
  std::int32_t FTextLen = 0;
  std::u16string FText;
  std::u16string FWord;
  std::u16string FDelimiters;
};
