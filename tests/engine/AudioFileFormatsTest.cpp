// TAudioFile over every format kind, against files made by independent encoders and
// filled by mutagen: what LoadFile gives equals what the independent readers read, and
// a save under a field mask changes exactly the selected fields and nothing else.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/QUMA.h"
#include "tags/TagFields.h"
#include "platform/rtl/SysUtils.h"
#include "tests/engine/EngineFixtures.h"

using namespace enginetest;
using testsupport::ReadAll;
using testsupport::TempDir;

namespace {

struct Kind {
  const char* name;  // engine_tool.py's kind
  int mode;  // MP3 tag mode for the load
  int formatKind;
  const char* tagVersion;  // "" when it is the stream's encoder text
  bool id3v1Only;  // the tag holds only the ID3v1 fields
  bool picture;  // the format keeps a picture
  bool codec;  // real audio that ffmpeg decodes (else a header written by the tool)
};

const Kind kKinds[] = {
    {"mp3v1", 1, 1, "1.1", true, false, true}, {"mp3v2", 2, 2, "2.3", false, true, true},
    {"ogg", 2, 3, "", false, false, true},     {"wma", 2, 4, "", false, true, true},
    {"wmv", 2, 5, "", false, true, true},      {"asf", 2, 6, "", false, true, true},
    {"ape", 2, 7, "2.0", false, true, false},  {"mpc", 2, 8, "2.0", false, true, false},
    {"aac", 2, 9, "2.3", false, true, true},   {"flac", 2, 10, "", false, true, true},
};

std::string KindName(const testing::TestParamInfo<Kind>& info) { return info.param.name; }
void PrintTo(const Kind& k, std::ostream* os) { *os << k.name; }

// The tool's key of a field: the tag field table's name in lower case ("orartist"); the
// content group is "group" and the picture "picture" there.
std::string DumpKey(TTagField field) {
  if (field == tfCatDescr) return "group";
  if (field == tfImage) return "picture";
  return AnsiLowerCase(TagFieldInfo(field).Name);
}

// The fields of a record as the tool dumps them: every field of the table that a tag
// holds, the picture as its data.
std::map<std::string, std::string> Fields(const TTagFull& t) {
  std::map<std::string, std::string> out;
  for (const TTagFieldInfo& row : TagFields()) {
    TTagFieldMask one;
    one[row.Field] = true;
    if (!ChoosesTagField(one)) continue;  // the mood: the catalogue's only
    std::string value = FieldTextUTF8(t, row);
    if (row.Field == tfImage && !value.empty()) {
      TImgArt art;
      art.Payload = t.Image;
      value = art.ParsePayload();
    }
    if (!value.empty()) out[DumpKey(row.Field)] = value;
  }
  return out;
}

const std::string kNewPicture = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(40, '\x5A');

// Every field new; plain text for an ID3v1 tag. Fields of a form of their own get a value
// of that form, any other text field "New <name>" (with a Cyrillic letter beyond ID3v1).
TTagFull NewValues(bool ascii) {
  TTagFull t;
  for (const TTagFieldInfo& row : TagFields())
    SetFieldText(t, row, std::string("New ") + row.Name + (ascii ? "" : " ж"));
  t.BPM = 95;
  t.Genre = "Jazz";
  t.Language = "eng";
  t.Link = u"http://example.org/new";
  t.RecDate = u"2024-05-06";
  t.Track = "7/9";
  t.TrackNum = 7;
  t.Year = u"2024";
  t.Mood.clear();
  t.Image = std::string("\0image/png\0\x03\0", 13) + kNewPicture;
  return t;
}

class AudioFileKinds : public testing::TestWithParam<Kind> {
protected:
  void SetUp() override { REQUIRE_ENGINE_TOOLS(); }
};

}  // namespace

TEST_P(AudioFileKinds, LoadGivesWhatTheIndependentReadersRead) {
  const Kind& k = GetParam();
  TempDir dir;
  const std::string file = CopyOf(k.name, dir, "song");
  TAudioFile engine;
  engine.SetTagMode(static_cast<std::uint8_t>(k.mode));
  engine.FileName = UTF8ToWide(file);
  ASSERT_TRUE(engine.LoadFile());
  EXPECT_EQ(engine.FormatKind, k.formatKind);
  EXPECT_TRUE(engine.HasTag());

  // Every field, the picture bytes included.
  const TTagFull& t = engine.Tag;
  EXPECT_EQ(Fields(t), Dump(k.name, file));
  EXPECT_EQ(t.TrackNum, 3);
  if (!k.id3v1Only) {
    EXPECT_EQ(t.BPM, 120);
    EXPECT_TRUE(t.ExistsLyrics);
    EXPECT_EQ(t.ExistsArt, k.picture);
  }
  // The ID3v1 file also has an ID3v2 tag; the others have no ID3v1 tag.
  if (k.formatKind == 1) {
    EXPECT_TRUE(t.ExistsV2);
  }
  if (k.formatKind == 2) {
    EXPECT_FALSE(t.ExistsV1);
  }

  // Stream figures after rounding.
  const TMpegTotal& s = engine.Stream;
  EXPECT_TRUE(s.ValidMpeg);
  EXPECT_EQ(s.FileSize, std::lround(static_cast<double>(std::filesystem::file_size(file)) / 1024));
  EXPECT_EQ(s.TimeText, engine.StrTools().SecondsToTime(s.Time, ":"));
  const std::string kind = k.name;
  if (kind == "ape" || kind == "mpc" || kind == "ogg") {
    const auto m = StreamOf(kind, file);
    EXPECT_EQ(s.SampleRate, std::stoi(m.at("rate")));
    EXPECT_EQ(s.Time, std::lround(std::stod(m.at("length"))));
    if (kind == "ape") {
      EXPECT_EQ(s.Bitrate, std::stoi(m.at("bits")));
      EXPECT_EQ(s.Channel, "Stereo");
      // Size against the decoded WAV file: samples × channels × bytes + its 44-byte header.
      const double samples = std::round(std::stod(m.at("length")) * std::stoi(m.at("rate")));
      const double ratio = std::filesystem::file_size(file) / (samples * 2 * 2 + 44) * 100;
      EXPECT_EQ(s.Encoder, "V." + m.at("version") + " (" + FormatFloat("0.00", ratio) + "% - Normal)");
    } else if (kind == "mpc") {
      EXPECT_EQ(s.Encoder, "SV" + m.at("version") + ", profile Standard");
      EXPECT_NEAR(s.Bitrate, std::stoi(m.at("bitrate")) / 1000.0, 1.0);
    } else {
      EXPECT_EQ(s.Channel, ChannelText(std::stoi(m.at("channels"))));
      EXPECT_NEAR(s.Bitrate, std::stoi(m.at("bitrate")) / 1000.0, 1.0);
      EXPECT_EQ(s.Encoder, Unhex(m.at("vendor")));
      EXPECT_EQ(t.TagVersion, s.Encoder);
    }
  } else {
    const auto p = FFprobe(file);
    EXPECT_EQ(s.SampleRate, std::stoi(p.at("sample_rate")));
    EXPECT_EQ(s.Channel, ChannelText(std::stoi(p.at("channels"))));
    if (kind == "flac") {
      const auto bps = std::stoi(Must("metaflac --show-bps " + Quote(file)));
      const double samples = std::stod(Must("metaflac --show-total-samples " + Quote(file)));
      const int rate = std::stoi(Must("metaflac --show-sample-rate " + Quote(file)));
      // The average of the audio frames, not the sample width.
      const auto m = StreamOf(kind, file);
      EXPECT_NEAR(s.Bitrate, std::stoi(m.at("bitrate")) / 1000.0, std::stoi(m.at("bitrate")) / 1000.0 * 0.02);
      EXPECT_NE(s.Bitrate, bps);
      EXPECT_EQ(t.TagVersion, Unhex(m.at("vendor")));
      EXPECT_EQ(s.Time, std::lround(samples / rate));
      EXPECT_EQ(s.Encoder, FormatFloat("0.00", std::filesystem::file_size(file) / (2 * samples * bps / 8) * 100) + "%");
    } else if (kind == "wma" || kind == "wmv" || kind == "asf") {
      // The play time less the preroll, as mutagen counts it.
      const auto rows =
          Must(kPython + " -c " +
               Quote("import sys, mutagen.asf as a\ni = a.ASF(sys.argv[1]).info\nprint('length=%r' % i.length)") + " " +
               Quote(file));
      EXPECT_EQ(s.Time, std::lround(std::stod(KeyValues(rows).at("length"))));
      EXPECT_EQ(s.Bitrate, std::lround(std::stod(p.at("bit_rate")) / 1000));
    } else {
      EXPECT_EQ(s.Time, std::lround(std::stod(p.at("duration"))));
      if (kind == "aac") {
        // ffmpeg's encoder writes ADTS frames of varying length.
        EXPECT_EQ(s.Encoder, "AAC " + p.at("profile") + " (VBR)");
        EXPECT_NEAR(s.Bitrate, std::stod(p.at("bit_rate")) / 1000, std::stod(p.at("bit_rate")) / 1000 * 0.1);
      } else {
        EXPECT_EQ(s.Bitrate, std::lround(std::stod(p.at("bit_rate")) / 1000));
        const std::string encoder = p.at("TAG:encoder");  // "LAME3.100"
        ASSERT_EQ(encoder.substr(0, 4), "LAME");
        EXPECT_EQ(s.Encoder, "LAME " + encoder.substr(4, 4));
      }
    }
  }
  if (*k.tagVersion) {
    EXPECT_EQ(t.TagVersion, k.tagVersion);
  }
}

TEST_P(AudioFileKinds, SavesChangeExactlyTheSelectedFields) {
  const Kind& k = GetParam();
  TempDir dir;
  TAudioFile engine;
  TTagFieldMask all, defaults, none;
  engine.SelectAllFields(all);
  engine.SelectDefaultFields(defaults);
  engine.SelectNoFields(none);
  struct Mask {
    std::string name;
    TTagFieldMask mask;
  };
  std::vector<Mask> masks = {{"default", defaults}, {"all", all}, {"none", none}};
  for (int field : {tfTitle, tfImage, tfLyrics, tfBPM}) {
    TTagFieldMask one;
    one[field] = true;
    masks.push_back({DumpKey(static_cast<TTagField>(field)), one});
  }
  const std::string pristine = Pristine(k.name);
  const auto before = Dump(k.name, pristine);
  const std::string md5 = k.codec ? AudioMD5(pristine) : "";
  const bool flac = std::string(k.name) == "flac";
  const std::string flacMD5 = flac ? Must("metaflac --show-md5sum " + Quote(pristine)) : "";
  const auto newValues = Fields(NewValues(k.id3v1Only));
  // What a format's writer can hold: ID3v1 seven fields, the others all but the mood (an
  // Ogg file's picture is a METADATA_BLOCK_PICTURE comment).
  auto writes = [&](int field) {
    if (k.id3v1Only)
      return field == tfArtist || field == tfAlbum || field == tfTitle || field == tfYear || field == tfComment ||
          field == tfTrack || field == tfGenre;
    return field != tfMood;
  };

  // Every mask saves its own copy; the independent reader then reads them all at once.
  std::vector<std::string> files;
  std::vector<std::map<std::string, std::string>> expectations;
  for (const Mask& m : masks) {
    SCOPED_TRACE(m.name);
    const std::string file = CopyOf(k.name, dir, std::string("save_") + m.name);
    engine.SetTagMode(static_cast<std::uint8_t>(k.mode));
    engine.FileName = UTF8ToWide(file);
    ASSERT_TRUE(engine.LoadFile());
    const TTagFull loaded = engine.Tag;
    engine.Tag = NewValues(k.id3v1Only);
    engine.Fields = m.mask;
    ASSERT_TRUE(engine.SaveFile());

    auto expected = before;
    for (int field = 0; field < TagFieldCount; ++field) {
      if (!m.mask[field] || !writes(field)) continue;
      const std::string key = DumpKey(static_cast<TTagField>(field));
      std::string value = newValues.at(key);
      if (k.id3v1Only && field == tfTrack) value = "7";  // the track byte
      expected[key] = value;
    }
    if (k.codec) {
      EXPECT_EQ(AudioMD5(file), md5);
    } else {
      // The stream in front of the tag is the same bytes.
      const std::string head = ReadAll(pristine).substr(0, 20000);
      EXPECT_EQ(ReadAll(file).substr(0, head.size()), head);
    }
    if (flac) {
      // The comments and pictures change; the stream, its STREAMINFO and the file's
      // lack of an ID3 tag do not, and the padding took up the change.
      EXPECT_EQ(testsupport::Run("flac -t -s " + Quote(file) + " 2>/dev/null"), 0);
      EXPECT_EQ(Must("metaflac --show-md5sum " + Quote(file)), flacMD5);
      EXPECT_EQ(ReadAll(file).substr(0, 4), "fLaC");
      EXPECT_EQ(std::filesystem::file_size(file), std::filesystem::file_size(pristine));
      // A second save of the same values leaves every byte as it was.
      const std::string once = ReadAll(file);
      ASSERT_TRUE(engine.LoadFile());
      engine.Tag = NewValues(k.id3v1Only);
      engine.Fields = m.mask;
      ASSERT_TRUE(engine.SaveFile());
      EXPECT_EQ(ReadAll(file), once);
    }
    // Loaded again, the engine sees the same.
    ASSERT_TRUE(engine.LoadFile());
    EXPECT_EQ(Fields(engine.Tag), expected);
    if (m.mask == none) {
      EXPECT_EQ(Fields(engine.Tag), Fields(loaded));
    }
    files.push_back(file);
    expectations.push_back(expected);
  }
  const auto dumps = DumpMany(k.name, files);
  ASSERT_EQ(dumps.size(), masks.size());
  for (std::size_t i = 0; i < masks.size(); ++i) EXPECT_EQ(dumps[i], expectations[i]) << masks[i].name;
}

INSTANTIATE_TEST_SUITE_P(Kinds, AudioFileKinds, testing::ValuesIn(kKinds), KindName);
