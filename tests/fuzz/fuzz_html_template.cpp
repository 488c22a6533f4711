// Template lines (the first line holds the tag value) through the placeholder
// replacement, and the result encoded for a report whose charset names no page: the
// bytes are plain ASCII, every other character a numeric reference.
#include <cstdint>
#include <string>

#include "engine/QUMA_HTML.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static TWideStringList files;
  static THTMLWizard wizard(files, nullptr);
  const std::string input(reinterpret_cast<const char*>(data), size);
  const auto lf = input.find('\n');
  const std::u16string value = UTF8ToWide(input.substr(0, lf));
  TAudioFile& engine = wizard.Engine();
  engine.Tag.Title = engine.Tag.Comment = engine.Tag.Lyrics = value;
  wizard.Title = value;
  wizard.ImageName = value;
  TWideStringList lines;
  lines.SetTextStr(UTF8ToWide(lf == std::string::npos ? std::string() : input.substr(lf + 1)));
  std::u16string text;
  for (int i = 0; i < lines.Count(); ++i) text += wizard.ReplaceLine(lines.Get(i)) + u"\r\n";
  const unsigned page = THTMLWizard::CodePageOfMeta(wizard.Charset);
  if (page != 0) __builtin_trap();
  for (unsigned char c : THTMLWizard::EncodeWithReferences(text, page))
    if (c >= 0x80) __builtin_trap();
  const std::string latin = THTMLWizard::EncodeWithReferences(text, 28591);
  (void)latin;
  return 0;
}
