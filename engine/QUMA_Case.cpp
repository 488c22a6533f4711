// TCase: lower, upper, sentence and title case, and the word pass with the lists.
#include "engine/QUMA.h"

// Changes text to one of four letter cases and can then run a pass over listed words. ConvertCase
// picks the mode and, when UseWordsList is set, hands the result to ApplyExceptions, which feeds
// each word to the shared FWords object. ToTitle finds word starts through Symbols. LoadDefaults
// fills the lists and leaves the word pass off.
void TCase::LoadDefaults() {
  UpperWords = u"I ATB UB40 U2 NRG ZZ OMD A1 U96 2XLC INXS AC/DC ABBA PPK";
  LowerWords = u"a in of the on is it aka to at vs feat";
  Symbols = u"_ ()[]{}\"&#.,1234567890\\/";
  UseWordsList = false;
}

std::u16string TCase::ConvertCase(const std::u16string& Text, std::uint8_t Mode) {
  if (Text.empty()) return Text;
  std::u16string result;
  switch (Mode) {
    case 1: result = ToLower(Text); break;
    case 2: result = ToUpper(Text); break;
    case 3: result = ToSentence(Text); break;
    case 4: result = ToTitle(Text); break;
    default: result = Text; break;
  }
  // The word pass comes last so that the mode cannot undo it, and it also runs for an unknown
  // mode, which leaves the text as given.
  if (UseWordsList) result = ApplyExceptions(result);
  return result;
}

std::u16string TCase::ToLower(const std::u16string& Text) const { return UnicodeLowerCase(Text); }

std::u16string TCase::ToUpper(const std::u16string& Text) const { return UnicodeUpperCase(Text); }

std::u16string TCase::ToSentence(const std::u16string& Text) const {
  std::u16string result = UnicodeLowerCase(Text);
  // Only the very first character is raised: "ONE. TWO" becomes "One. two".
  if (!result.empty()) result[0] = UnicodeToUpperChar(result[0]);
  return result;
}

std::u16string TCase::ToTitle(const std::u16string& Text) const {
  std::u16string result = Text;
  // A letter is raised at the start or after a symbol. With the default Symbols "ac/dc live"
  // becomes "Ac/Dc Live", while "don't" becomes "Don't" because the apostrophe is not listed.
  for (std::size_t i = 0; i < result.size(); ++i)
    result[i] = i == 0 || IsSymbol(Text[i - 1]) ? UnicodeToUpperChar(Text[i]) : UnicodeToLowerChar(Text[i]);
  return result;
}

bool TCase::IsSymbol(char16_t C) const { return Symbols.find(C) != std::u16string::npos; }

std::u16string TCase::ApplyExceptions(const std::u16string& Text) {
  std::u16string result = Text;
  const auto words = SplitText(UpperWords + u" " + LowerWords, ' ');
  for (int i = 0; i < words->Count(); ++i) {
    // Each word works on the result of the one before, with the upper list ahead of the lower.
    FWords.SetText(result);
    FWords.SetWord(words->Get(i));
    result = FWords.Replace();
  }
  return result;
}

std::unique_ptr<TWideStringList> TCase::SplitText(const std::u16string& Text, char Separator) const {
  auto list = std::make_unique<TWideStringList>();
  // A character counts as the separator when its 8-bit form is that one byte.
  auto isSeparator = [Separator](char16_t c) { return c < 0x80 && static_cast<char>(c) == Separator; };
  std::u16string item;
  // Neighbouring separators give empty items: "a;;b" splits into "a", "" and "b". Empty text gives
  // one empty item.
  for (std::size_t i = 0; i < Text.size(); ++i) {
    if (isSeparator(Text[i])) {
      list->Add(item);
      item.clear();
      // A separator at the very end opens no further item.
      if (i + 1 == Text.size()) return list;
    } else {
      item += Text[i];
    }
  }
  list->Add(item);
  return list;
}

std::u16string TCase::ReplaceText(const std::u16string& Text, const std::u16string& Search,
                                  const std::u16string& Replacement, unsigned Flags) const {
  return WideStringReplace(Text, Search, Replacement, Flags);
}
