// TWMAFile and TWMAInfoFile against Windows Media files made by ffmpeg and tagged and
// read by mutagen, and against ASF headers built here byte by byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <vector>

#include "platform/rtl/Classes.h"
#include "tags/QUMA_WMA.h"
#include "tags/Unicode.h"
#include "tests/platform/companion/CompanionFixtures.h"

using namespace fixtures;
using testsupport::TempDir;

namespace wmafile_test {
namespace {

std::string U8(const std::u16string& s) { return WideToUTF8(s); }

// A picture-frame body: text encoding, MIME type, picture type, description, data.
std::string Payload(std::size_t dataBytes) {
  // The explicit length of 13 keeps the embedded zero bytes, at which a plain C string would end:
  // 1 for the encoding, 9 for "image/jpg" and its 1 terminator, 1 for the picture type, 1 for the
  // empty description. Callers that want a body of exactly n bytes therefore pass n - 13.
  std::string p("\0image/jpg\0\x03\0", 13);
  // The step of 13 shares no factor with 256, so the data runs through every byte value, zeros
  // included, before it repeats. A copy that stops at a zero or shifts by a byte shows up as a
  // difference.
  for (std::size_t i = 0; i < dataBytes; ++i) p += static_cast<char>(i * 13 + 1);
  return p;
}

// --- ASF headers built by hand ------------------------------------------------------

void PutLE(std::string& out, std::uint64_t v, int bytes) {
  // Low byte first, the order ASF uses: 0x161 in 2 bytes comes out as 61 01.
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
// Takes the bytes in the order they stand in the file, so the result can be appended to a header
// or compared with the start of an object as it is.
std::string Guid(std::initializer_list<unsigned> bytes) {
  std::string g;
  for (unsigned b : bytes) g += static_cast<char>(b);
  return g;
}
const std::string kHeader =
    Guid({0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C});
const std::string kFileProps =
    Guid({0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11, 0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65});
const std::string kStreamProps =
    Guid({0x91, 0x07, 0xDC, 0xB7, 0xB7, 0xA9, 0xCF, 0x11, 0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65});
const std::string kAudio =
    Guid({0x40, 0x9E, 0x69, 0xF8, 0x4D, 0x5B, 0xCF, 0x11, 0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B});
const std::string kVideo =
    Guid({0xC0, 0xEF, 0x19, 0xBC, 0x4D, 0x5B, 0xCF, 0x11, 0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B});

// The size field counts the whole object, not just the body: 16 bytes of GUID, 8 of size, then the
// body. An 80-byte body gives an object that says 104. A reader steps to the next object by this
// number.
std::string Object(const std::string& guid, const std::string& body) {
  std::string o = guid;
  PutLE(o, 24 + body.size(), 8);
  return o + body;
}

// Mind the two units: the play time counts 100 ns steps, the preroll milliseconds. 2480000000 is
// 248 s and 3000 is 3 s. The other figures are fixed fillers.
std::string FileProperties(std::uint64_t playDuration100ns, std::uint64_t prerollMs, std::uint32_t maxBitRate) {
  std::string b(16, '\x11');  // file id
  // This announced size matches none of the headers built here, so a reader that reported it in
  // place of the real stream length would fail the FileSize check.
  PutLE(b, 4000000, 8);  // file size
  PutLE(b, 0, 8);  // creation date
  PutLE(b, 100, 8);  // data packets
  PutLE(b, playDuration100ns, 8);
  PutLE(b, playDuration100ns, 8);  // send duration
  PutLE(b, prerollMs, 8);
  PutLE(b, 2, 4);  // flags
  PutLE(b, 3200, 4);
  PutLE(b, 3200, 4);
  PutLE(b, maxBitRate, 4);
  return Object(kFileProps, b);
}

// The audio format fields begin 78 bytes into the finished object: 24 of object head, then 54 of
// fixed fields. That puts the channels at 80, the rate at 82 and the average bytes at 86. A video
// stream gets the same layout on purpose, so its numbers would be plausible to a reader that
// ignored the type.
std::string StreamProperties(const std::string& type, std::uint16_t channels, std::uint32_t rate,
                             std::uint32_t avgBytes) {
  std::string specific;
  PutLE(specific, 0x161, 2);  // format tag
  PutLE(specific, channels, 2);
  PutLE(specific, rate, 4);
  PutLE(specific, avgBytes, 4);
  PutLE(specific, 4459, 2);  // block align
  PutLE(specific, 16, 2);
  PutLE(specific, 0, 2);
  std::string b = type + std::string(16, '\0');  // stream type, error correction
  PutLE(b, 0, 8);  // time offset
  // Length of the type-specific part, 18 bytes here (2+2+4+4+2+2+2). It has to be known before the
  // part is appended, which is why that is built first.
  PutLE(b, specific.size(), 4);
  PutLE(b, 0, 4);
  PutLE(b, 1, 2);  // flags: stream 1
  PutLE(b, 0, 4);
  return Object(kStreamProps, b + specific);
}

// Puts the objects behind the 30-byte ASF head: 16 of GUID, 8 of size, 4 of object count, 2
// reserved. A sizeDelta other than 0 makes the header claim more bytes than its objects fill.
std::string HeaderWith(const std::vector<std::string>& objects, std::uint64_t sizeDelta = 0) {
  std::string body;
  for (const std::string& o : objects) body += o;
  std::string h = kHeader;
  // The 64 bytes added at the end are not counted, as they lie behind the header.
  PutLE(h, 30 + body.size() + sizeDelta, 8);
  PutLE(h, objects.size(), 4);
  h += "\x01\x02";
  return h + body + std::string(64, '\0');  // a little of the data object
}

// Runs the reader over bytes in memory. The stream is not rewound after the write. The return
// value goes out through result, apart from the figures, because a header can be read successfully
// and still yield nothing valid.
TWMAInfoFile ReadHeader(const std::string& bytes, bool* result = nullptr) {
  TMemoryStream stream;
  stream.Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  TWMAInfoFile info;
  bool ok = info.ReadFromStream(stream);
  if (result) *result = ok;
  return info;
}

}  // namespace

// --- stream figures ------------------------------------------------------------------

TEST(WMAInfoFile, FiguresComeFromPlayTimeAndTheAudioStream) {
  // One header and the figures expected from it. Rows with valid false expect every figure at
  // zero, so half-read values must not remain.
  struct Case {
    const char* what;
    std::string header;
    bool valid;
    double duration;
    int bitRate, sampleRate, channels;
  };
  const std::string files = FileProperties(2480000000ULL, 3000, 128000);  // 248 s less 3 s preroll
  // The bit rate follows from the stream's average bytes: 16000 * 8 / 1000 = 128. The rows with
  // 24000 and 48000 expect 192 and 384 although their file properties still say 128000, so the
  // maximum bit rate is not the source. A rate of 4000 Hz is refused while 8000 passes. With 1 s
  // of play time and 5 s of preroll the duration stops at 0 instead of going negative, and the
  // header still counts as valid.
  const Case cases[] = {
      {"128 kbit/s mono", HeaderWith({files, StreamProperties(kAudio, 1, 44100, 16000)}), true, 245.0, 128, 44100, 1},
      {"320 kbit/s stereo",
       HeaderWith({FileProperties(2480000000ULL, 3000, 320000), StreamProperties(kAudio, 2, 44100, 40000)}), true,
       245.0, 320, 44100, 2},
      // A video stream, before or after the audio, leaves the audio figures alone.
      {"video first",
       HeaderWith({files, StreamProperties(kVideo, 320, 240, 99999), StreamProperties(kAudio, 2, 48000, 24000)}), true,
       245.0, 192, 48000, 2},
      {"video after",
       HeaderWith({StreamProperties(kAudio, 2, 48000, 24000), files, StreamProperties(kVideo, 320, 240, 99999)}), true,
       245.0, 192, 48000, 2},
      {"six channels", HeaderWith({files, StreamProperties(kAudio, 6, 48000, 48000)}), true, 245.0, 384, 48000, 6},
      {"video only", HeaderWith({files, StreamProperties(kVideo, 2, 44100, 16000)}), false, 0, 0, 0, 0},
      {"no file properties", HeaderWith({StreamProperties(kAudio, 2, 44100, 16000)}), false, 0, 0, 0, 0},
      {"rate out of range", HeaderWith({files, StreamProperties(kAudio, 2, 4000, 16000)}), false, 0, 0, 0, 0},
      {"preroll longer than play",
       HeaderWith({FileProperties(10000000, 5000, 1), StreamProperties(kAudio, 1, 8000, 1000)}), true, 0.0, 8, 8000, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool ok = false;
    TWMAInfoFile info = ReadHeader(c.header, &ok);
    // True for the invalid rows as well: the return value tells that the header could be read,
    // Valid that the figures can be used.
    EXPECT_TRUE(ok);
    EXPECT_EQ(info.Valid, c.valid);
    EXPECT_DOUBLE_EQ(info.Duration, c.duration);
    EXPECT_EQ(info.BitRate, c.bitRate);
    EXPECT_EQ(info.SampleRate, c.sampleRate);
    EXPECT_EQ(info.Channels, c.channels);
    EXPECT_EQ(info.FileSize, c.valid ? static_cast<std::int64_t>(c.header.size()) : 0);
  }
  // Above two channels the mode is the bare count, and a reader that has read nothing has no count
  // to name.
  EXPECT_EQ(ReadHeader(HeaderWith({files, StreamProperties(kAudio, 6, 48000, 48000)})).GetChannelMode(), "6");
  EXPECT_EQ(TWMAInfoFile().GetChannelMode(), "Unknown");
}

TEST(WMAInfoFile, DamagedHeadersEndTheWalkSafely) {
  // Play time of 2 s, no preroll: an intact header that the damaged ones below are copied from.
  const std::string good = HeaderWith({FileProperties(20000000, 0, 1), StreamProperties(kAudio, 2, 44100, 16000)});
  std::string zeroSize = good;
  // Offset 30 skips the ASF head and 16 the object's GUID, which lands on the size field of the
  // first object. A walk that advanced by this 0 would stay on the same object for ever.
  std::memset(zeroSize.data() + 30 + 16, 0, 8);  // first object claims 0 bytes
  std::string hugeSize = good;
  // All ones is the largest 64-bit size, or -1 when read as signed, so adding it to a position
  // would wrap or step backwards.
  std::memset(hugeSize.data() + 30 + 16, 0xFF, 8);
  std::string manyObjects = good;
  // The count lies at offset 24, behind GUID and header size. Both real objects come first and are
  // still read, so this header stays valid; the walk has to end by itself after them.
  std::memset(manyObjects.data() + 24, 0xFF, 4);  // 4 billion objects announced
  // Here result is false just for the streams of 0 and 10 bytes; 100 bytes that are no ASF at all
  // still return true, with Valid false. The cut at 60 leaves the first object's 24-byte head and
  // 6 bytes of its body. The last row has no stream object, so it is invalid whatever its size
  // claims.
  const struct {
    const char* what;
    std::string bytes;
    bool result, valid;
  } cases[] = {
      {"empty", "", false, false},
      {"short", kHeader.substr(0, 10), false, false},
      {"not asf", std::string(100, 'x'), true, false},
      {"cut inside the objects", good.substr(0, 60), true, false},
      {"zero object size", zeroSize, true, false},
      {"huge object size", hugeSize, true, false},
      {"many objects", manyObjects, true, true},
      {"header size beyond the file", HeaderWith({FileProperties(20000000, 0, 1)}, 1 << 20), true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts as the opposite of the expected result, so the check can pass only if the call has
    // set it.
    bool ok = !c.result;
    TWMAInfoFile info = ReadHeader(c.bytes, &ok);
    EXPECT_EQ(ok, c.result);
    EXPECT_EQ(info.Valid, c.valid);
  }
  TWMAInfoFile info;
  EXPECT_FALSE(info.ReadStreamInfo("/nonexistent/file.wma"));
}

TEST(WMAFile, PictureAttributeLayout) {
  // 60000 bytes with the 13 of the prefix, enough to need more than two 7-bit groups in the tag
  // size below.
  const std::string payload = Payload(60000 - 13);
  const std::string id3 = WMAPictureToID3(payload);
  // 10 bytes of tag header and 10 of frame header stand before the 60000 of payload.
  ASSERT_EQ(id3.size(), 60020u);
  // The tag size leaves out its own header: 3 * 16384 + 0x54 * 128 + 0x6A = 49152 + 10752 + 106 =
  // 60010.
  EXPECT_EQ(id3.substr(0, 10), std::string("ID3\x03\0\0\0\x03\x54\x6A", 10));  // 60010 in 7-bit groups
  // Unlike the tag size, the frame size is a plain big-endian number: 0xEA60 = 60000.
  EXPECT_EQ(id3.substr(10, 10), std::string("APIC\0\0\xEA\x60\0\0", 10));
  EXPECT_EQ(WMAPictureFromID3(id3), payload);
  // Each of these must come back as no picture. 19 bytes cannot hold both headers, and with the
  // last byte cut the frame promises 60000 bytes where 59999 remain. The 9-byte payload is wrapped
  // like any other, yet is too small to be accepted on the way back.
  const struct {
    const char* what;
    std::string value;
  } empty[] = {
      {"short", id3.substr(0, 19)},
      {"not ID3", "XYZ" + id3.substr(3)},
      {"cut payload", id3.substr(0, id3.size() - 1)},
      {"no frame", std::string("ID3\x03\0\0\0\0\0\x0a", 10) + std::string(20, 'z')},
      {"tiny payload", WMAPictureToID3("123456789")},
  };
  for (const auto& c : empty) EXPECT_EQ(WMAPictureFromID3(c.value), "") << c.what;
}

// --- files from ffmpeg and mutagen ---------------------------------------------------

TEST(WMAFile, ReadsAttributesAndFiguresAsMutagenDoes) {
  REQUIRE_TOOL("ffmpeg");
  REQUIRE_MUTAGEN();
  TempDir dir;
  const std::string payload = Payload(3000);
  for (const std::string kind : {"wma128", "wma320", "wmv"}) {
    SCOPED_TRACE(kind);
    // A name with a space, Cyrillic letters and no extension: loading has to cope with the path as
    // it is and cannot go by ".wma".
    const std::string file = CopyOf(kind, dir, kind + " файл");
    TagAsf(file,
           {{"Title", "str", "Звезда"},
            {"Author", "str", "坂本龍一"},
            {"WM/AlbumTitle", "str", "Альбом"},
            {"WM/Genre", "str", "Rock"},
            {"WM/Genre", "str", "Pop"},
            {"WM/TrackNumber", "dword", "7"},
            {"WM/Year", "str", "1988"},
            {"Description", "str", "комментарий"},
            {"WM/Lyrics", "str", "строка"},
            {"WM/Writer", "str", "Поэт"},
            {"WMFSDKVersion", "str", "12.0"},
            {"ID3", "bytes", WMAPictureToID3(payload)}});
    // Mutagen's view of the same file supplies the figures, so none is written here by hand for
    // each kind of source.
    const AsfDump expected = DumpAsf(file);

    TWMAFile f;
    ASSERT_TRUE(f.LoadTag(file));
    EXPECT_TRUE(f.Valid);
    EXPECT_TRUE(f.HasTags);
    EXPECT_EQ(U8(f.Title), "Звезда");
    EXPECT_EQ(U8(f.Artist), "坂本龍一");
    EXPECT_EQ(U8(f.Album), "Альбом");
    // Of several genres the member takes the first one in the file, hence the comparison with the
    // front of mutagen's list.
    EXPECT_EQ(U8(f.Genre), expected.Named("WM/Genre").front().Value);
    EXPECT_EQ(f.Track, u"7");  // stored as a number
    EXPECT_EQ(f.Year, u"1988");
    EXPECT_EQ(U8(f.Comment), "комментарий");
    EXPECT_EQ(U8(f.Lyrics), "строка");
    EXPECT_TRUE(f.LyricsExist);
    EXPECT_EQ(U8(f.Lyricist), "Поэт");
    EXPECT_EQ(f.SDKVersion, u"12.0");
    EXPECT_EQ(f.Picture, payload);
    EXPECT_TRUE(f.PictureExists);

    // TWMAFile rounds to whole seconds, while Info keeps the fraction and is compared to within
    // half a millisecond.
    EXPECT_EQ(f.Duration, std::lround(expected.Length));
    EXPECT_NEAR(f.Info.Duration, expected.Length, 0.0005);
    // Ours is in kbit/s, mutagen's in bit/s.
    EXPECT_EQ(f.BitRate * 1000, expected.BitRate);
    EXPECT_EQ(f.SampleRate, expected.SampleRate);
    EXPECT_EQ(f.Info.Channels, expected.Channels);
    EXPECT_EQ(f.ChannelMode, expected.Channels == 1 ? "Mono" : "Stereo");
    // Kilobytes here, rounded to the nearest, where Info.FileSize counts bytes.
    EXPECT_EQ(f.FileSize, std::lround(std::filesystem::file_size(file) / 1024.0));
  }
}

TEST(WMAFile, TrackFromWMTrackWhenThereIsNoTrackNumber) {
  REQUIRE_TOOL("ffmpeg");
  REQUIRE_MUTAGEN();
  TempDir dir;
  const std::string file = CopyOf("wma128", dir, "a.wma");
  // No WM/TrackNumber is set, so the number can only come from the other name, and it alone is
  // enough for HasTags.
  TagAsf(file, {{"WM/Track", "dword", "5"}});
  TWMAFile f;
  ASSERT_TRUE(f.LoadTag(file));
  EXPECT_EQ(f.Track, u"5");
  EXPECT_TRUE(f.HasTags);
}

TEST(WMAFile, SaveWritesEveryAttributeWithItsTypeAndKeepsTheAudio) {
  REQUIRE_TOOL("ffmpeg");
  REQUIRE_MUTAGEN();
  TempDir dir;
  for (const std::string kind : {"wma320", "wmv"}) {
    SCOPED_TRACE(kind);
    const std::string file = CopyOf(kind, dir, kind + ".wma");
    // One attribute to change, one to empty and one that TWMAFile has no member for, to see each
    // handled differently by the same save.
    TagAsf(file, {{"WM/TrackNumber", "dword", "7"}, {"WM/Lyrics", "str", "old"}, {"Extra", "str", "kept"}});
    // Taken before the first save and compared after the saves and after the removal, since each
    // of them may rewrite the header in front of the packets.
    const std::string audio = AudioPacketsChecksum(file);

    TWMAFile f;
    ASSERT_TRUE(f.LoadTag(file));
    f.Title = u"Песня";
    f.Album = u"アルバム";
    f.Track = u"8";
    // An emptied member that had a value in the file means that the attribute is to be deleted,
    // not stored as an empty text.
    f.Lyrics.clear();
    f.Picture = Payload(60000 - 13);
    ASSERT_TRUE(f.SaveTag(file));

    const AsfDump after = DumpAsf(file);
    const char* texts[] = {"Title",
                           "Author",
                           "WM/AlbumTitle",
                           "WM/Genre",
                           "WM/Year",
                           "Description",
                           "WM/AudioFileURL",
                           "Copyright",
                           "WM/Composer",
                           "WM/Language",
                           "WM/BeatsPerMinute",
                           "WM/Writer",
                           "WM/SubTitle",
                           "WM/Conductor",
                           "WM/AlbumArtist",
                           "WM/Remixed",
                           "WM/RecordDate",
                           "WM/ContentGroupDescription",
                           "WM/OriginalArtist",
                           "WM/OriginalAlbumTitle",
                           "WM/OriginalLyricist"};
    // The two texts given are written; an empty field the file did not have is not (the
    // content description's own five fields always read back, empty when unset).
    const std::set<std::string> description = {"Title", "Author", "Copyright", "Description", "Rating"};
    for (const char* name : texts) {
      const auto values = after.Named(name);
      if (std::string(name) == "Title" || std::string(name) == "WM/AlbumTitle") {
        ASSERT_EQ(values.size(), 1u) << name;
        EXPECT_EQ(values[0].Type, "str") << name;
      } else if (description.count(name)) {
        for (const AsfValue& v : values) EXPECT_EQ(v.Value, "") << name;
      } else {
        EXPECT_TRUE(values.empty()) << name;
      }
    }
    EXPECT_EQ(after.Named("Title")[0].Value, "Песня");
    EXPECT_EQ(after.Named("WM/AlbumTitle")[0].Value, "アルバム");
    // A number stays a number, and is never replaced by an empty text.
    EXPECT_EQ(after.Named("WM/TrackNumber"), (std::vector<AsfValue>{{"WM/TrackNumber", "dword", "8"}}));
    EXPECT_TRUE(after.Named("WM/Lyrics").empty());
    EXPECT_EQ(after.Named("Extra"), (std::vector<AsfValue>{{"Extra", "str", "kept"}}));
    const auto picture = after.Named("ID3");
    ASSERT_EQ(picture.size(), 1u);
    EXPECT_EQ(picture[0].Type, "bytes");
    // The 60000 bytes of payload and the 20 of wrapping from WMAPictureToID3.
    EXPECT_EQ(picture[0].Value.size(), 60020u);
    EXPECT_EQ(AudioPacketsChecksum(file), audio);
    // Length is compared with the untouched source, so a save that damaged the file properties
    // would show here even with the packets intact.
    EXPECT_NEAR(after.Length, DumpAsf(Pristine(kind)).Length, 1e-9);

    // A fresh object, so what it reports comes from the file and not from the members just saved.
    TWMAFile g;
    ASSERT_TRUE(g.LoadTag(file));
    EXPECT_EQ(g.Title, u"Песня");
    EXPECT_EQ(g.Track, u"8");
    EXPECT_EQ(g.Picture, f.Picture);
    EXPECT_FALSE(g.LyricsExist);

    // Emptied, the number goes rather than turning into text; a text track stays text.
    g.Track.clear();
    ASSERT_TRUE(g.SaveTag(file));
    EXPECT_TRUE(DumpAsf(file).Named("WM/TrackNumber").empty());
    // "3/12" cannot be held as a number, so the attribute is created as text; "8" above replaced a
    // number and kept its type.
    g.Track = u"3/12";
    ASSERT_TRUE(g.SaveTag(file));
    EXPECT_EQ(DumpAsf(file).Named("WM/TrackNumber"), (std::vector<AsfValue>{{"WM/TrackNumber", "str", "3/12"}}));

    // Removal goes further than saving: "Extra" survived each save above but must be gone now.
    ASSERT_TRUE(g.RemoveTag(file));
    const AsfDump removed = DumpAsf(file);
    for (const char* name : texts)
      for (const AsfValue& v : removed.Named(name))
        EXPECT_EQ(v.Value, "") << name;  // only the description's empty texts
    EXPECT_TRUE(removed.Named("ID3").empty());
    EXPECT_TRUE(removed.Named("WM/TrackNumber").empty());
    EXPECT_TRUE(removed.Named("Extra").empty());
    EXPECT_EQ(AudioPacketsChecksum(file), audio);
  }
}

TEST(WMAFile, ValuesTooLongForAnAttributeRefuseTheSave) {
  REQUIRE_TOOL("ffmpeg");
  REQUIRE_MUTAGEN();
  TempDir dir;
  const std::string file = CopyOf("wma128", dir, "a.wma");
  const std::string original = testsupport::ReadAll(file);
  TWMAFile f;
  ASSERT_TRUE(f.LoadTag(file));

  // One character past the limit. The limit counts UTF-16 units, not UTF-8 bytes: below, a text of
  // exactly WMAMaxTextLength of the same two-byte letter is saved.
  f.Comment.assign(WMAMaxTextLength + 1, u'ж');
  EXPECT_FALSE(f.SaveTag(file));
  // Each value is put back before the next one is tried, so every refusal has a single cause.
  f.Comment.clear();
  f.Lyrics.assign(WMAMaxTextLength + 1, u'x');
  EXPECT_FALSE(f.SaveTag(file));
  f.Lyrics.clear();
  f.SetText(u"WM/Producer", std::u16string(WMAMaxTextLength + 1, u'p'));  // no member of its own
  EXPECT_FALSE(f.SaveTag(file));
  f.SetText(u"WM/Producer", u"");
  // One byte too many, counting the 13-byte prefix as part of the picture's length.
  f.Picture = Payload(WMAMaxPictureLength - 13 + 1);
  EXPECT_FALSE(f.SaveTag(file));
  // Four refusals, and not a byte has changed: the lengths are checked before anything reaches the
  // file.
  EXPECT_EQ(testsupport::ReadAll(file), original);

  // At the limits everything fits, whole.
  f.Picture = Payload(WMAMaxPictureLength - 13);
  // Longest text and largest picture in one save, so the limits hold together and not just one at
  // a time.
  f.Lyrics.assign(WMAMaxTextLength, u'ж');
  ASSERT_TRUE(f.SaveTag(file));
  const AsfDump after = DumpAsf(file);
  ASSERT_EQ(after.Named("WM/Lyrics").size(), 1u);
  EXPECT_EQ(UTF8ToWide(after.Named("WM/Lyrics")[0].Value), f.Lyrics);
  ASSERT_EQ(after.Named("ID3").size(), 1u);
  // The limit applies to the payload; the 20 bytes of ID3 wrapping come on top of it.
  EXPECT_EQ(after.Named("ID3")[0].Value.size(), WMAMaxPictureLength + 20);
}

TEST(WMAFile, FailuresLeaveTheFileAlone) {
  REQUIRE_TOOL("ffmpeg");
  REQUIRE_MUTAGEN();
  TempDir dir;
  const std::string file = CopyOf("wma128", dir, "a.wma");
  TagAsf(file, {{"Title", "str", "old"}});
  const std::string original = testsupport::ReadAll(file);
  TWMAFile f;
  ASSERT_TRUE(f.LoadTag(file));
  f.Title = u"x";
  ::chmod(file.c_str(), 0444);
  EXPECT_FALSE(f.SaveTag(file));  // the commit fails, and says so
  EXPECT_FALSE(f.RemoveTag(file));
  ::chmod(file.c_str(), 0644);
  EXPECT_EQ(testsupport::ReadAll(file), original);

  const std::string junk = dir.file("junk.wma");
  testsupport::WriteAll(junk, std::string(3000, 'j'));
  TWMAFile g;
  // Set before the load to show that a failed load also empties the members, so values of an
  // earlier file cannot be taken for this one's.
  g.Title = u"stale";
  EXPECT_FALSE(g.LoadTag(junk));
  EXPECT_TRUE(g.Title.empty());
  EXPECT_FALSE(g.SaveTag(junk));
  EXPECT_FALSE(g.RemoveTag(junk));
  EXPECT_FALSE(g.LoadTag(dir.file("missing.wma")));
  EXPECT_EQ(testsupport::ReadAll(junk), std::string(3000, 'j'));
  // Only the two files made here remain, so neither the failed commits nor the refused saves left
  // a temporary file behind.
  EXPECT_EQ(FolderNames(dir), (std::vector<std::string>{"a.wma", "junk.wma"}));
}

// Values whose text is not empty (the content description's unset texts read back as "").
std::vector<AsfValue> NonEmpty(const std::vector<AsfValue>& values) {
  std::vector<AsfValue> out;
  for (const AsfValue& v : values)
    if (!v.Value.empty()) out.push_back(v);
  // Sorted, so that comparisons do not depend on the order in which a writer lays out the
  // attributes.
  std::sort(out.begin(), out.end());
  return out;
}

// The distinct names in order. Sorting has to come before std::unique, which drops only
// neighbouring repeats: b, a, b becomes a, b, b and then a, b.
std::vector<std::string> NamesOf(const std::vector<AsfValue>& values) {
  std::vector<std::string> names;
  for (const AsfValue& v : values) names.push_back(v.Name);
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

TEST(WMAFile, RemoveTagLeavesOnlyWhatDescribesTheStream) {
  REQUIRE_TOOL("ffmpeg");
  REQUIRE_TOOL("kid3-cli");
  REQUIRE_MUTAGEN();
  TempDir dir;
  const std::string file = CopyOf("wma128", dir, "a.wma");
  // Mixes names TWMAFile has members for with spellings of other taggers, plus two that describe
  // the encoding. WM/EncodingSettings, expected below, is not set here; it comes with the copied
  // file.
  TagAsf(file,
         {{"Title", "str", "t"},
          {"Author", "str", "a"},
          {"WM/AlbumTitle", "str", "b"},
          {"WM/Comments", "str", "c"},
          {"WM/PartOfSet", "str", "1/2"},
          {"WM/Publisher", "str", "p"},
          {"LYRICS", "str", "l"},
          {"YEAR", "str", "1999"},
          {"DATE", "str", "1999-01-02"},
          {"BPM", "str", "120"},
          {"GROUPING", "str", "g"},
          {"LABEL", "str", "lb"},
          {"MusicBrainz/Track Id", "str", "0a1b"},
          {"MusicBrainz/Album Id", "str", "2c3d"},
          {"WM/Band", "str", "old band"},
          {"WM/AlbumArtist", "str", "album artist"},
          {"WM/Track", "dword", "4"},
          {"ID3", "bytes", WMAPictureToID3(Payload(100))},
          {"WMFSDKVersion", "str", "12.0.7601"},
          {"IsVBR", "bool", "0"}});
  const std::string audio = AudioPacketsChecksum(file);
  TWMAFile f;
  ASSERT_TRUE(f.LoadTag(file));
  EXPECT_EQ(f.Band, u"album artist");  // the album artist's own name before the older one
  ASSERT_TRUE(f.RemoveTag(file));

  // What names the encoding stays; nothing of the tag does, for either reader.
  EXPECT_EQ(NamesOf(NonEmpty(DumpAsf(file).Values)),
            (std::vector<std::string>{"IsVBR", "WM/EncodingSettings", "WMFSDKVersion"}));
  // kid3 shows some attributes under names of its own, "Encoder Settings" for one, so its list is
  // checked apart from mutagen's.
  const std::vector<std::string> kid3 = NamesOf(Kid3Asf(file));
  for (const std::string& name : kid3)
    EXPECT_TRUE(name == "Encoder Settings" || name == "WMFSDKVersion" || name == "VBR") << name;
  // The loop above would pass on an empty list; this makes sure that kid3 did read the file.
  EXPECT_NE(std::find(kid3.begin(), kid3.end(), "Encoder Settings"), kid3.end());
  EXPECT_EQ(AudioPacketsChecksum(file), audio);
  TWMAFile back;
  ASSERT_TRUE(back.LoadTag(file));
  // Loading succeeds, but the attributes that are left do not count as tags.
  EXPECT_FALSE(back.HasTags);
}

TEST(WMAFile, SaveWritesTheChangedFieldsInEverySpellingAndNothingElse) {
  REQUIRE_TOOL("ffmpeg");
  REQUIRE_TOOL("kid3-cli");
  REQUIRE_MUTAGEN();
  TempDir dir;
  const std::string file = CopyOf("wma128", dir, "a.wma");
  // Two spellings of the title, two values of one name, a comment only in capitals and the older
  // band name: the cases where reading one name and writing another could lose or double a value.
  TagAsf(file,
         {{"Title", "str", "short"},
          {"TITLE", "str", "full"},
          {"Author", "str", "one"},
          {"Author", "str", "two"},
          {"DESCRIPTION", "str", "upper"},
          {"WM/Band", "str", "old band"},
          {"WM/Genre", "str", "Rock"},
          {"Extra", "str", "kept"}});
  TWMAFile f;
  ASSERT_TRUE(f.LoadTag(file));
  EXPECT_EQ(f.Title, u"short");
  EXPECT_EQ(f.Comment, u"upper");
  EXPECT_EQ(f.Band, u"old band");  // the older name is read when the file has no other
  EXPECT_EQ(f.GetText(u"WM/AlbumArtist"), u"old band");

  // Nothing changed, nothing written: not one byte.
  const std::string before = testsupport::ReadAll(file);
  ASSERT_TRUE(f.SaveTag(file));
  EXPECT_EQ(testsupport::ReadAll(file), before);

  // A changed field replaces every value of its name in every letter case; the comment,
  // not changed, is not copied into a "Description" of the name's usual spelling.
  f.Title = u"Новое";
  f.Artist = u"solo";
  ASSERT_TRUE(f.SaveTag(file));
  const std::vector<AsfValue> kept = {{"DESCRIPTION", "str", "upper"},
                                      {"Extra", "str", "kept"},
                                      {"WM/Band", "str", "old band"},
                                      {"WM/Genre", "str", "Rock"}};
  std::vector<AsfValue> expected = kept;
  expected.push_back({"Title", "str", "Новое"});
  expected.push_back({"Author", "str", "solo"});
  std::vector<AsfValue> got = NonEmpty(DumpAsf(file).Values);
  // The encoder's own entry comes with the copied file and is not among the values set above, so
  // it is left out of the comparison.
  got.erase(std::remove_if(got.begin(), got.end(), [](const AsfValue& v) { return v.Name == "WM/EncodingSettings"; }),
            got.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(got, expected);
  const std::vector<AsfValue> kid3 = Kid3Asf(file);
  auto kid3Values = [&](const std::string& name) {
    std::vector<std::string> values;
    for (const AsfValue& v : kid3)
      if (v.Name == name) values.push_back(v.Value);
    return values;
  };
  EXPECT_EQ(kid3Values("Title"), std::vector<std::string>{"Новое"});
  EXPECT_TRUE(kid3Values("TITLE").empty());
  EXPECT_EQ(kid3Values("Artist"), std::vector<std::string>{"solo"});
  // kid3 lists the usual "Description" as "Comment", so an empty result means that no second copy
  // of the comment was made.
  EXPECT_TRUE(kid3Values("Comment").empty());
  EXPECT_EQ(kid3Values("DESCRIPTION"), std::vector<std::string>{"upper"});

  // The band is the album artist, under its name other programs read; the older one goes.
  TWMAFile g;
  ASSERT_TRUE(g.LoadTag(file));
  g.Band = u"album artist";
  ASSERT_TRUE(g.SaveTag(file));
  const AsfDump after = DumpAsf(file);
  EXPECT_EQ(after.Named("WM/AlbumArtist"), (std::vector<AsfValue>{{"WM/AlbumArtist", "str", "album artist"}}));
  EXPECT_TRUE(after.Named("WM/Band").empty());
  EXPECT_EQ(Kid3Asf(file).size(), kid3.size());  // "Album Artist" in place of "WM/Band"
  bool shown = false;
  for (const AsfValue& v : Kid3Asf(file)) shown = shown || (v.Name == "Album Artist" && v.Value == "album artist");
  EXPECT_TRUE(shown);

  // A value saved is what the next save of the same object compares with.
  g.Title = u"between";
  ASSERT_TRUE(g.SaveTag(file));
  // Back to the title g was loaded with. If the save compared with the loaded values, it would see
  // no change here and leave "between" in the file.
  g.Title = u"Новое";
  ASSERT_TRUE(g.SaveTag(file));
  EXPECT_EQ(DumpAsf(file).Named("Title"), (std::vector<AsfValue>{{"Title", "str", "Новое"}}));
}

// The objects of an ASF header, and the rest of the file behind it.
struct AsfParts {
  std::vector<std::string> Objects;
  std::string Rest;
};
// Expects a well-formed file and takes its sizes and count as they stand. The header size is at
// 16, the object count at 24 and the first object at 30.
AsfParts SplitAsf(const std::string& bytes) {
  auto le = [&](std::size_t at, int n) {
    std::uint64_t v = 0;
    // Runs from the highest byte down, the reverse of PutLE, so 61 01 gives 0x161 again.
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return v;
  };
  AsfParts parts;
  const std::size_t headerSize = le(16, 8);
  for (std::size_t i = 0, at = 30, n = le(24, 4); i < n; ++i) {
    const std::size_t size = le(at + 16, 8);
    parts.Objects.push_back(bytes.substr(at, size));
    at += size;
  }
  // Cut by the header's own size rather than where the walk ended, so Rest begins with the data
  // object.
  parts.Rest = bytes.substr(headerSize);
  return parts;
}

// A header whose objects' sizes say one thing and their contents another: another
// object's padding holds a stream properties object of other figures. Readers that walk
// by the sizes (mutagen, ffprobe, ours) pass over it; a writer reading the contents would
// take it for a real object and write it out as one.
TEST(WMAFile, AStreamObjectInAnotherObjectsPaddingIsNeverWrittenOut) {
  REQUIRE_TOOL("ffmpeg");
  REQUIRE_MUTAGEN();
  TempDir dir;
  const AsfParts pristine = SplitAsf(testsupport::ReadAll(Pristine("wma128")));
  std::string files, stream;
  for (const std::string& o : pristine.Objects) {
    if (o.compare(0, 16, kFileProps) == 0) files = o;
    if (o.compare(0, 16, kStreamProps) == 0) stream = o;
  }
  ASSERT_FALSE(files.empty());
  // The patch below reaches byte 89, the last of the average bytes, so the object must be at least
  // that long.
  ASSERT_GE(stream.size(), 92u);
  std::string other = stream;  // 22050 Hz stereo
  // Offsets within the whole object: channels at 80, sample rate at 82, average bytes at 86. 22050
  // is 0x5622 and is stored as 22 56 00 00.
  for (auto [at, value, bytes] : {std::tuple{80, 2u, 2}, std::tuple{82, 22050u, 4}, std::tuple{86, 8000u, 4}})
    for (int i = 0; i < bytes; ++i)
      other[static_cast<std::size_t>(at + i)] = static_cast<char>((value >> (8 * i)) & 0xFF);

  const std::string kDescription =
      Guid({0x33, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C});
  const std::string kExtended =
      Guid({0x40, 0xA4, 0xD0, 0xD2, 0x07, 0xE3, 0xD2, 0x11, 0x97, 0xF0, 0x00, 0xA0, 0xC9, 0x5E, 0xA8, 0x50});
  const std::string kExtension =
      Guid({0xB5, 0x03, 0xBF, 0x5F, 0x2E, 0xA9, 0xCF, 0x11, 0x8E, 0xE3, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65});
  // One complete record: count 1, name length 4, the name, type 0, value length 4, the value.
  // Lengths are in bytes and include the UTF-16 terminator, so a single letter takes 4.
  std::string record;  // "X" = "y"
  PutLE(record, 1, 2);
  PutLE(record, 4, 2);
  record += std::string("X\0\0\0", 4);
  PutLE(record, 0, 2);
  PutLE(record, 4, 2);
  record += std::string("y\0\0\0", 4);
  std::string extension =
      Guid({0x11, 0xD2, 0xD3, 0xAB, 0xBA, 0xA9, 0xCF, 0x11, 0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65}) +
      std::string("\x06\0", 2);
  PutLE(extension, 0, 4);  // no data, though the object is larger
  // In each row the object's size covers the false stream object, while the lengths inside end
  // before it. The 10 zero bytes in the first are five text lengths of 0.
  const struct {
    const char* what;
    std::string padded;
  } cases[] = {
      {"content description larger than its texts", Object(kDescription, std::string(10, '\0') + other)},
      {"extended content description larger than its records", Object(kExtended, record + other)},
      {"header extension larger than its data", Object(kExtension, extension + other)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = dir.file("a.wma");
    // The padded object goes first, so a reader that strayed into its padding would meet the 22050
    // Hz stream before the real one.
    std::string bytes = HeaderWith({c.padded, files, stream});
    // Swaps the 64 filler bytes for the real data object and what follows it; the header size
    // stays right, as it never counted them.
    bytes = bytes.substr(0, bytes.size() - 64) + pristine.Rest;
    testsupport::WriteAll(file, bytes);
    ASSERT_EQ(DumpAsf(file).SampleRate, 44100);
    TWMAFile f;
    ASSERT_TRUE(f.LoadTag(file));
    EXPECT_EQ(f.SampleRate, 44100);
    f.Title = u"new";
    // The title itself is harmless and loading worked; it is the header's layout that makes the
    // save refuse, with the file left byte for byte as it was.
    EXPECT_FALSE(f.SaveTag(file));
    EXPECT_EQ(testsupport::ReadAll(file), bytes);
    EXPECT_EQ(DumpAsf(file).SampleRate, 44100);
  }
}

}  // namespace wmafile_test
