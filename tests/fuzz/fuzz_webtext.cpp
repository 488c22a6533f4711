// Page text from untrusted bytes through every text routine of the page parser:
// answers, never a crash, and the blank-line routines are idempotent.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "album/WebParser.h"
#include "tags/Unicode.h"

// The input goes in twice: as raw bytes to a parser object, whose SetText runs before its kind,
// lyrics and lines are asked for, and as UTF-16 to the static routines. Results that are not
// compared are dropped, so those calls only have to return. An abort marks a kind above tkUnknown
// or a second blank-line pass that still changes the text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size > 4096) return 0;
  const std::string text(reinterpret_cast<const char*>(Data), Size);
  const std::u16string wide = UTF8ToWide(text);
  TWebTextParser p;
  p.SetText(text);
  if (p.TextKind > TWebTextParser::tkUnknown) std::abort();
  for (int kind = 1; kind <= 3; ++kind) {
    std::u16string lyrics;
    p.CleanLyrics(kind, lyrics);
  }
  // Twelve lines by eight kinds bounds one input to 96 CleanField calls.
  for (int i = 0; i < p.Lines().Count() && i < 12; ++i) {
    const std::string line = p.Lines().Strings(i);
    TWebTextParser::TrackNumber(line);
    for (int kind = 0; kind <= 7; ++kind) TWebTextParser::CleanField(line, kind);
  }
  const std::u16string squeezed = TWebTextParser::SqueezeBlankLines(wide);
  if (TWebTextParser::SqueezeBlankLines(squeezed) != squeezed) std::abort();
  const std::u16string dropped = TWebTextParser::DropBlankLines(wide);
  if (TWebTextParser::DropBlankLines(dropped) != dropped) std::abort();
  TWebTextParser::SafeFileName(wide);
  TWebTextParser::StripReviewPrefix(wide);
  TWebTextParser::StripDurations(wide);
  const std::u16string a = wide.substr(0, wide.size() / 2), b = wide.substr(wide.size() / 2);
  TWebTextParser::TextsOverlap(a, b);
  std::u16string between;
  // Both marks are cut from the text itself, so they do occur in it: with 20 units they are units
  // 0-7 and 10-17, leaving 8 and 9 between. Under two units, the first mark is empty.
  TWebTextParser::ExtractBetween(wide, a.substr(0, 8), between, b.substr(0, 8));
  TWebTextParser::IsNotFoundPage(text);
  return 0;
}
