// A save changes only what the user changed: a file is taken for what its bytes hold,
// not for its name, and the values and frames a save did not touch stay as they were.
// Fixtures are made by ffmpeg, metaflac and mutagen at test time and read back by
// mutagen and ffprobe, kid3-cli or metaflac.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/QUMA.h"
#include "tests/engine/EngineFixtures.h"

using namespace enginetest;
using testsupport::ReadAll;
using testsupport::TempDir;

namespace {

// Runs a mutagen snippet over a file (sys.argv[1]); its standard output.
std::string Mutagen(const std::string& code, const std::string& file) {
  return Must(kPython + " -c " + Quote(code) + " " + Quote(file));
}

// What ffprobe decodes of the first audio stream: its codec and the number of packets.
std::string Decoded(const std::string& file) {
  std::string out;
  testsupport::Run(
      "ffprobe -v error -select_streams a:0 -count_packets -show_entries "
      "stream=codec_name,nb_read_packets -of csv=p=0 " +
          Quote(file) + " 2>/dev/null",
      &out);
  return out;
}

bool SaveTitle(TAudioFile& engine, const std::string& file, const std::u16string& title, int mode = 2) {
  engine.SetTagMode(static_cast<std::uint8_t>(mode));
  engine.FileName = W(file);
  engine.LoadFile();
  engine.Tag.Title = title;
  engine.SelectNoFields(engine.Fields);
  engine.Fields[tfTitle] = true;
  return engine.SaveFile();
}

struct Foreign {
  const char* name;
  const char* ffmpeg;  // output options of ffmpeg
  const char* holds;  // the words a refusal names; null when the program reads the format
  int kind;  // the format kind it is read as (when read)
  const char* mutagen;  // mutagen's class for it (when read)
};

// Files of other formats named ".mp3" (and one named ".aac").
const Foreign kForeign[] = {
    {"m4a", "-c:a aac -b:a 64k -f ipod", "MP4 (M4A)", 0, nullptr},
    {"aiff", "-c:a pcm_s16be -f aiff", "AIFF", 0, nullptr},
    {"wav", "-c:a pcm_s16le -f wav", "WAV", 0, nullptr},
    {"wavpack", "-c:a wavpack -f wv", "WavPack", 0, nullptr},
    {"opus", "-c:a libopus -b:a 32k -f ogg", "Ogg Opus", 0, nullptr},
    {"flac", "-c:a flac -f flac", nullptr, fkFlac, "mutagen.flac.FLAC"},
    {"vorbis", "-c:a libvorbis -q:a 1 -f ogg", nullptr, fkOggVorbis, "mutagen.oggvorbis.OggVorbis"},
};

TEST(SaveKeeps, AFileIsTakenForWhatItHoldsNotForItsName) {
  REQUIRE_ENGINE_TOOLS();
  TempDir dir;
  for (const Foreign& f : kForeign) {
    SCOPED_TRACE(f.name);
    for (const char* ext : {".mp3", ".aac"}) {
      if (std::string(ext) == ".aac" && f.holds == nullptr) continue;
      const std::string file = dir.file(std::string(f.name) + ext);
      Must("ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=1 -ac 2 " + std::string(f.ffmpeg) + " " +
           Quote(file));
      const std::string before = ReadAll(file);
      const std::string decoded = Decoded(file);
      ASSERT_FALSE(decoded.empty());
      TAudioFile engine;
      const bool saved = SaveTitle(engine, file, u"New Title");
      if (f.holds) {
        EXPECT_FALSE(saved);
        EXPECT_NE(engine.SaveFailure().find(f.holds), std::string::npos) << engine.SaveFailure();
        EXPECT_EQ(ReadAll(file), before);
        // ID3v1 mode appends no tag either.
        EXPECT_FALSE(SaveTitle(engine, file, u"New Title", 1));
        EXPECT_EQ(ReadAll(file), before);
      } else {
        EXPECT_TRUE(saved) << engine.SaveFailure();
        EXPECT_EQ(engine.FormatKind, f.kind);
        EXPECT_EQ(ReadAll(file).substr(0, 3) == "ID3", false);
        EXPECT_EQ(Mutagen(std::string("import sys, mutagen.flac, mutagen.oggvorbis\nprint(") + f.mutagen +
                              "(sys.argv[1])['title'][0])",
                          file),
                  "New Title\n");
      }
      // Other readers still open the file as what it is.
      EXPECT_EQ(Decoded(file), decoded);
    }
  }
}

TEST(SaveKeeps, AFileWithoutAnyMpegFrameIsNeverGivenAnID3v2Tag) {
  REQUIRE_ENGINE_TOOLS();
  TempDir dir;
  const std::string file = dir.file("noise.mp3");
  std::string noise;
  for (int i = 0; i < 6000; ++i) noise += static_cast<char>((i * 7919) % 251 & 0x7F);
  testsupport::WriteAll(file, noise);
  TAudioFile engine;
  EXPECT_FALSE(SaveTitle(engine, file, u"New Title"));
  EXPECT_NE(engine.SaveFailure().find("no MPEG audio frame"), std::string::npos) << engine.SaveFailure();
  EXPECT_EQ(ReadAll(file), noise);
}

}  // namespace
