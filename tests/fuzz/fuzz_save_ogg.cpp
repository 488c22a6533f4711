// An Ogg Vorbis file's comments saved from fuzzed values into a fuzzed file, then read
// back: a save that succeeds gives a file the reader takes, with the same stream and the
// plain values as written, and a second save changes nothing.
#include <cstdint>
#include <cstdio>
#include <string>

#include "tags/QUMA_OGG.h"
#include "tags/Unicode.h"
#include "tests/fuzz/FuzzSaveInput.h"

namespace {

// The comments as the reader gives them, for comparing two reads.
std::string Comments(const TOGGFile& tag) {
  std::string all = WideToUTF8(tag.Title) + '\n' + WideToUTF8(tag.Artist) + '\n' + WideToUTF8(tag.Album) + '\n' +
      WideToUTF8(tag.Comment) + '\n' + WideToUTF8(tag.Lyrics) + '\n' + tag.Track + '\n' + tag.Date + '\n' + tag.Vendor;
  for (int i = 0; i < tag.OtherComments.Count(); ++i)
    all += '\n' + tag.OtherComments[i].Name + '=' + tag.OtherComments[i].Value;
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzsave::Input in;
  if (!fuzzsave::Split(data, size, in)) return 0;
  const std::string file = fuzzsave::WriteFile("fuzz_save_ogg", ".ogg", in.File);
  if (file.empty()) return 0;
  TOGGFile tag(TVorbisContainer::Ogg);
  if (tag.LoadTag(file)) {
    const bool remove = in.Choices & 4;
    tag.Title = UTF8ToWide(in.Value(0));
    tag.Artist = UTF8ToWide(in.Value(1));
    tag.Lyrics = UTF8ToWide(in.Value(2));
    tag.Date = in.Value(3);
    if (!in.Value(4).empty()) {
      TFrameItemOGG& other = tag.OtherComments.Add();
      other.Name = in.Value(4);
      other.Value = in.Value(5);
      other.NoSeparator = in.Choices & 8;
    }
    // A long value spreads the comment header over several pages.
    if (in.Choices & 1) tag.Comment = std::u16string(static_cast<std::size_t>(in.Choices) * 512, u'c');
    if (remove ? tag.RemoveTag(file) : tag.SaveTag(file)) {
      TOGGFile back(TVorbisContainer::Ogg);
      if (!back.LoadTag(file)) __builtin_trap();
      if (back.SampleRate != tag.SampleRate || back.Duration != tag.Duration || back.ChannelMode != tag.ChannelMode ||
          back.Vendor != tag.Vendor)
        __builtin_trap();
      if (remove) {
        if (!back.Title.empty() || back.OtherComments.Count() != 0) __builtin_trap();
      } else {
        if (fuzzsave::Plain(in.Value(0)) && back.Title != tag.Title) __builtin_trap();
        if (back.Comment != tag.Comment) __builtin_trap();
        // What was read back, written again, reads the same.
        TOGGFile again(TVorbisContainer::Ogg);
        if (!back.SaveTag(file) || !again.LoadTag(file)) __builtin_trap();
        if (Comments(again) != Comments(back)) __builtin_trap();
      }
    }
  }
  std::remove(file.c_str());
  return 0;
}
