// A Windows Media file's attributes saved from fuzzed values into a fuzzed file, then
// read back: a save that succeeds gives a file the reader takes, with the same stream
// and the plain values as written, and a second save changes nothing.
#include <cstdint>
#include <cstdio>
#include <string>

#include "tags/QUMA_WMA.h"
#include "tags/Unicode.h"
#include "tests/fuzz/FuzzSaveInput.h"

namespace {

// The attributes as the reader gives them, for comparing two reads.
std::u16string Attributes(const TWMAFile& tag) {
  return tag.Title + u'\n' + tag.Artist + u'\n' + tag.Album + u'\n' + tag.Genre + u'\n' + tag.Track + u'\n' +
      tag.Year + u'\n' + tag.Comment + u'\n' + tag.Lyrics + u'\n' + tag.Composer;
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
    if (remove ? tag.RemoveTag(file) : tag.SaveTag(file)) {
      TWMAFile back;
      if (!back.LoadTag(file)) __builtin_trap();
      if (back.SampleRate != tag.SampleRate || back.Duration != tag.Duration || back.ChannelMode != tag.ChannelMode)
        __builtin_trap();
      if (remove) {
        if (!back.Title.empty() || !back.Lyrics.empty() || !back.Picture.empty()) __builtin_trap();
      } else {
        if (fuzzsave::Plain(in.Value(0)) && back.Title != tag.Title) __builtin_trap();
        if (back.Comment != tag.Comment) __builtin_trap();
        // What was read back, written again, reads the same.
        TWMAFile again;
        if (!back.SaveTag(file) || !again.LoadTag(file)) __builtin_trap();
        if (Attributes(again) != Attributes(back) || again.Picture != back.Picture) __builtin_trap();
      }
    }
  }
  std::remove(file.c_str());
  return 0;
}
