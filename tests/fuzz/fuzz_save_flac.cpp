// A FLAC file's comments and pictures saved from fuzzed values into a fuzzed file, then
// read back. A save that fails leaves the file as it was; one that succeeds gives a file
// the reader takes, with the same stream, the plain values and the pictures as written;
// what was read back, saved again, reads the same (or that save fails and changes nothing).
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
      WideToUTF8(tag.Comment) + '\n' + WideToUTF8(tag.Lyrics) + '\n' + tag.Track + '\n' + tag.Date;
  for (int i = 0; i < tag.OtherComments.Count(); ++i)
    all += '\n' + tag.OtherComments[i].Name + '=' + tag.OtherComments[i].Value;
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzsave::Input in;
  if (!fuzzsave::Split(data, size, in)) return 0;
  const std::string file = fuzzsave::WriteFile("fuzz_save_flac", ".flac", in.File);
  if (file.empty()) return 0;
  TOGGFile tag(TVorbisContainer::Flac);
  if (tag.LoadTag(file)) {
    const bool remove = in.Choices & 4;
    tag.Title = UTF8ToWide(in.Value(0));
    tag.Artist = UTF8ToWide(in.Value(1));
    tag.Lyrics = UTF8ToWide(in.Value(2));
    tag.Track = in.Value(3);
    if (!in.Value(4).empty()) fuzzsave::AddOtherComment(tag, in, 4, in.Choices & 8);
    if (in.Choices & 2) tag.Pictures.clear();
    if (in.Choices & 1) {
      TFLACPicture& picture = tag.Pictures.emplace_back();
      picture.Type = in.Choices >> 4;
      picture.Data = in.Value(6);
      picture.MIMEType = in.Value(7);
      picture.Description = in.Value(8);
    }
    std::size_t pictures = 0;
    for (const TFLACPicture& p : tag.Pictures) pictures += !p.Data.empty();
    if (fuzzsave::SaveOrKeep(tag, file, remove, in.File)) {
      TOGGFile back(TVorbisContainer::Flac);
      if (!back.LoadTag(file)) fuzzsave::Finding("the saved file does not read");
      if (back.SampleRate != tag.SampleRate || back.Duration != tag.Duration || back.ChannelMode != tag.ChannelMode)
        fuzzsave::Finding("stream figures changed");
      if (remove) {
        if (!back.Title.empty() || back.OtherComments.Count() != 0 || !back.Pictures.empty())
          fuzzsave::Finding("a removed tag reads back");
      } else {
        if (fuzzsave::Plain(in.Value(0)) && back.Title != tag.Title)
          fuzzsave::Finding("the title reads back otherwise");
        if (back.Pictures.size() != pictures) fuzzsave::Finding("pictures lost or added");
        std::size_t at = 0;
        for (const TFLACPicture& p : tag.Pictures) {
          if (p.Data.empty()) continue;
          if (back.Pictures[at].Data != p.Data || back.Pictures[at].Type != p.Type)
            fuzzsave::Finding("a picture reads back otherwise");
          ++at;
        }
        fuzzsave::SaveAgain(file, back, TOGGFile(TVorbisContainer::Flac), [](const TOGGFile& a, const TOGGFile& b) {
          return Comments(a) == Comments(b) && a.Pictures == b.Pictures;
        });
      }
    }
  }
  std::remove(file.c_str());
  return 0;
}
