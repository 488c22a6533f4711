// A Windows Media file's attributes saved from fuzzed values into a fuzzed file, then
// read back. A save that fails leaves the file as it was; one that succeeds gives a file
// the reader takes, with the stream figures it had and the plain values as written; what
// was read back, saved again, reads the same (or that save fails and changes nothing:
// the writer keeps objects of a damaged header it cannot judge).
#include <cstdint>
#include <cstdio>
#include <string>

#include "tags/QUMA_WMA.h"
#include "tags/Unicode.h"
#include "tests/fuzz/FuzzSaveInput.h"

namespace {

// The attributes as the reader gives them, for comparing two reads.
std::u16string Attributes(const TWMAFile& tag) {
  return tag.Title + u'\n' + tag.Artist + u'\n' + tag.Album + u'\n' + tag.Genre + u'\n' + tag.Track + u'\n' + tag.Year +
      u'\n' + tag.Comment + u'\n' + tag.Lyrics + u'\n' + tag.Composer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzsave::Input in;
  if (!fuzzsave::Split(data, size, in)) return 0;
  const std::string file = fuzzsave::WriteFile("fuzz_save_wma", ".wma", in.File);
  if (file.empty()) return 0;
  TWMAFile tag;
  if (tag.LoadTag(file)) {
    const bool remove = in.Choices & 4;
    tag.Title = UTF8ToWide(in.Value(0));
    tag.Artist = UTF8ToWide(in.Value(1));
    tag.Lyrics = UTF8ToWide(in.Value(2));
    tag.Track = UTF8ToWide(in.Value(3));
    tag.Year = UTF8ToWide(in.Value(4));
    if (in.Choices & 2) tag.Picture.clear();
    if (in.Choices & 1) tag.Picture = in.Value(5);
    // A long value makes the header grow past what it had.
    if (in.Choices & 8) tag.Comment = std::u16string(static_cast<std::size_t>(in.Choices) * 64, u'c');
    if (fuzzsave::SaveOrKeep(tag, file, remove, in.File)) {
      TWMAFile back;
      if (!back.LoadTag(file)) fuzzsave::Finding("the saved file does not read");
      // Figures the reader knew stay. (A header it could not read them from may come back
      // readable: the writer rebuilds the header's objects.)
      if (tag.SampleRate != 0 &&
          (back.SampleRate != tag.SampleRate || back.Duration != tag.Duration || back.ChannelMode != tag.ChannelMode))
        fuzzsave::Finding("stream figures changed");
      if (remove) {
        if (!back.Title.empty() || !back.Lyrics.empty() || !back.Picture.empty())
          fuzzsave::Finding("a removed tag reads back");
      } else {
        if (fuzzsave::Plain(in.Value(0)) && back.Title != tag.Title)
          fuzzsave::Finding("the title reads back otherwise");
        if (back.Comment != tag.Comment) fuzzsave::Finding("the comment reads back otherwise");
        fuzzsave::SaveAgain(file, back, TWMAFile(), [](const TWMAFile& a, const TWMAFile& b) {
          return Attributes(a) == Attributes(b) && a.Picture == b.Picture;
        });
      }
    }
  }
  std::remove(file.c_str());
  return 0;
}
