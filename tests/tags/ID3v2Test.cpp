/*
 * Exercises the ID3v2 reader and writer on small MP3 files built byte by byte or copied from the
 * fixture folder. Most tests take one path: put bytes into a temporary folder, load them into a
 * TDID3v2, change a member, save, then judge the result by a second load, by the raw bytes or by
 * mutagen. Some call the functions in tags::id3 directly, with no file between. Where legacy text
 * matters, the code page is set through the environment before the first load or save. Audio after
 * the tag is compared as well, since a save must not alter it.
 */
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tags/QUMA_ID3v2.h"
#include "tags/QUMA_ID3v2_Internal.h"
#include "tests/support/TestSupport.h"
#include "tests/tags/ID3v2Bytes.h"

using testsupport::DataDir;
using testsupport::ReadAll;
using testsupport::TempDir;
using testsupport::WriteAll;
namespace fs = std::filesystem;

namespace id3v2_test {
namespace {

// Declared at the top of a test, before a tag is loaded or saved: the cases with encoding 0 expect
// byte E9 to stand for é, which depends on the code page and not on the file.
struct CodePageScope : testsupport::ScopedEnv {
  explicit CodePageScope(const char* page) : ScopedEnv("TAGVANE_CODEPAGE", page) {}
};

// Neighbouring bytes differ by 7 modulo 256, so neither "ID3" nor "TAG" can turn up in the audio
// by chance, and audio that a save shifted by a few bytes does not compare equal.
const std::string kAudio = [] {
  std::string s;
  for (int i = 0; i < 3000; ++i) s.push_back(static_cast<char>(i * 7 + 1));
  return s;
}();

using id3bytes::BE32;
using id3bytes::SyncSafe;
// The size field leaves out the ten header bytes: a body of 100 bytes makes a tag of 110. The body
// has to bring its own padding, and a footer announced in the flags is added by the caller.
std::string Tag(int version, int flags, const std::string& body) {
  return "ID3" + std::string{char(version), 0, char(flags)} + SyncSafe(static_cast<std::uint32_t>(body.size())) + body;
}
// The size counts the body alone, without the ten bytes of identifier, size and flags. The flags
// must be exactly two bytes, or the body starts at the wrong place.
std::string F23(const std::string& id, const std::string& body, std::string flags = std::string(2, '\0')) {
  return id + BE32(static_cast<std::uint32_t>(body.size())) + flags + body;
}
// Differs from the 2.3 frame only in how the size is written: for a body of 200 bytes F23 writes
// 00 00 00 C8, while this writes 00 00 01 48, that is 1 * 128 + 72.
std::string F24(const std::string& id, const std::string& body, std::string flags = std::string(2, '\0')) {
  return id + SyncSafe(static_cast<std::uint32_t>(body.size())) + flags + body;
}
// A byte string literal with its zero bytes.
template <std::size_t N>
std::string B(const char (&s)[N]) {
  // N counts the zero the compiler adds, so N - 1 drops that one and keeps those inside. Literals
  // that go on with a digit after \0 are split in two by the callers: "\02004" would be read as
  // the octal escape \020 followed by "04".
  return std::string(s, N - 1);
}

// Frame identifiers of a written 2.3 tag, in order.
std::vector<std::string> FrameIDs(const std::string& file) {
  // Goes through the parser and not through TDID3v2, so the list shows the frames as they stand in
  // the file, before they are turned into members.
  std::string bytes = ReadAll(file);
  std::vector<std::string> ids;
  tags::id3::ParsedTag parsed;
  tags::id3::ParseTag(bytes, parsed);
  for (const auto& f : parsed.Frames) ids.push_back(f.ID);
  return ids;
}

// The raw body of the first frame with that identifier in a written tag.
std::string FrameBody(const std::string& file, const std::string& id) {
  std::string bytes = ReadAll(file);
  tags::id3::ParsedTag parsed;
  tags::id3::ParseTag(bytes, parsed);
  for (const auto& f : parsed.Frames)
    if (f.ID == id) return f.Body;
  // Tells a missing frame from one that is there with an empty body, which would give "".
  return "<none>";
}

}  // namespace

// The expected size covers the whole tag or is 0. The footer case is 10 + 100 + 10 = 120; the case
// cut to 60 bytes claims 110 and so counts as no tag, while a file that ends exactly with its tag
// is accepted.
TEST(ID3v2Probes, TagSizeAndID3v1) {
  TempDir dir;
  struct Case {
    std::string name, bytes;
    int size;
  } cases[] = {
      {"empty", "", 0},
      {"short", "ID3\x03", 0},
      {"plain", std::string(300, 'x'), 0},
      {"tag", Tag(3, 0, std::string(100, '\0')) + kAudio, 110},
      {"footer", Tag(4, 0x10, std::string(100, '\0')) + "3DI" + std::string(7, '\0') + kAudio, 120},
      {"past the end", Tag(3, 0, std::string(100, '\0')).substr(0, 60), 0},
      {"exactly the tag", Tag(3, 0, std::string(100, '\0')), 110},
      {"size byte not 7-bit", B("ID3\x03\x00\x00\x00\x00\x80\x00") + std::string(300, '\0'), 0},
  };
  for (const Case& c : cases) {
    WriteAll(dir.file("f"), c.bytes);
    EXPECT_EQ(ID3v2TagSize(dir.file("f")), c.size) << c.name;
  }
  EXPECT_EQ(ID3v2TagSize(dir.file("missing")), 0);
  EXPECT_EQ(ID3v2TagSize(dir.path().string()), 0);  // a folder is not a file

  // An ID3v1 tag is the last 128 bytes of a file, "TAG" and 125 more. The next case has 3 + 124 =
  // 127 bytes, one too few to hold it.
  WriteAll(dir.file("v1"), kAudio + "TAG" + std::string(125, ' '));
  EXPECT_TRUE(HasID3v1Tag(dir.file("v1")));
  WriteAll(dir.file("v1"), "TAG" + std::string(124, ' '));
  EXPECT_FALSE(HasID3v1Tag(dir.file("v1")));
  WriteAll(dir.file("v1"), kAudio);
  EXPECT_FALSE(HasID3v1Tag(dir.file("v1")));
}

TEST(ID3v2Read, TextEncodings) {
  CodePageScope page("1252");
  std::string utf16le = B("\x01\xFF\xFE") + B("C\0a\0f\0\xE9\0 \0\x14\x04");  // "Café Д"
  std::string utf16be = B("\x01\xFE\xFF") + B("\0C\0a\0f\0\xE9\0 \x04\x14");
  // Encoding 2 has no byte order mark and is high byte first, so Д, U+0414, is stored as 04 14.
  // Encoding 1 above needs its mark to tell the two orders apart.
  std::string utf16be2 = B("\x02") + B("\0C\0a\0f\0\xE9\0 \x04\x14");
  // Split after the encoding byte because C, a and f are hex digits, and \x03Caf would be taken as
  // one escape.
  std::string utf8 =
      "\x03"
      "Caf\xC3\xA9 \xD0\x94";
  struct Case {
    const char* name;
    std::string body;
    std::string title;
  } cases[] = {
      {"legacy", B("\0Caf\xE9\0"), "Café"},
      {"utf16 le", utf16le, "Café Д"},
      {"utf16 be", utf16be, "Café Д"},
      {"utf16be", utf16be2, "Café Д"},
      {"utf8", utf8, "Café Д"},
      // A zero byte that straddles two UTF-16 units is no terminator: Ā A Ā.
      {"unit boundary", B("\x01\xFF\xFE\x00\x01\x41\x00\x00\x01"), "ĀAĀ"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    // The tag says 2.3 even for encodings 2 and 3, which belong to 2.4: the reader is expected to
    // go by the encoding byte and not by the tag version.
    WriteAll(dir.file("a.mp3"), Tag(3, 0, F23("TIT2", c.body) + std::string(20, '\0')) + kAudio);
    TDID3v2 tag;
    ASSERT_TRUE(tag.LoadTag(dir.file("a.mp3"))) << c.name;
    EXPECT_EQ(tag.Title, c.title) << c.name;
    // A title that was understood must not also be held as an unknown frame, or a save could write
    // it twice.
    EXPECT_EQ(tag.OtherFrames.Count(), 0) << c.name;
  }
}

TEST(ID3v2Read, HandMadeFixtures) {
  CodePageScope page("1252");
  struct Case {
    const char* file;
    int version;
    std::string title, album, artist;
  } cases[] = {
      {"v22.mp3", 2, "Old Title", "", "Старый"},
      {"exthdr23.mp3", 3, "Ext Title", "", ""},
      {"exthdr24.mp3", 4, "Ext Title 4", "", ""},
      {"unsync23.mp3", 3, "ÿàÿ", "", ""},
      {"unsync24.mp3", 4, "Unsync 4", "", ""},
      {"compressed23.mp3", 3, "Сжатый заголовок", "Plain Album", ""},
      {"compressed24.mp3", 4, "Title 4", "圧縮されたアルバム", ""},
      {"footer24.mp3", 4, "Footer Title", "", "Footer Artist"},
  };
  for (const Case& c : cases) {
    std::string file = (DataDir() / "id3" / c.file).string();
    TDID3v2 tag;
    ASSERT_TRUE(tag.LoadTag(file)) << c.file;
    EXPECT_TRUE(tag.Exists);
    EXPECT_EQ(tag.Version, c.version) << c.file;
    EXPECT_EQ(tag.Title, c.title) << c.file;
    EXPECT_EQ(tag.Album, c.album) << c.file;
    EXPECT_EQ(tag.Artist, c.artist) << c.file;
    // The full load and the quick probe have to agree on where the audio starts, also with an
    // extended header or a footer.
    EXPECT_EQ(tag.TagSize, ID3v2TagSize(file)) << c.file;
  }
  // The unsynchronised picture comes back as the plain JPEG bytes.
  for (const char* f : {"unsync23.mp3", "unsync24.mp3"}) {
    TDID3v2 tag;
    ASSERT_TRUE(tag.LoadTag((DataDir() / "id3" / f).string()));
    ASSERT_EQ(tag.Pictures.Count(), 1) << f;
    // FF E0 looks like an MPEG sync, so unsynchronisation stores it as FF 00 E0. The added zero
    // must be gone here, while the zeros that belong to the picture stay.
    std::string jpeg = B("\xff\xd8\xff\xe0\x00\x10JFIF\x00\xff\xd9");
    EXPECT_EQ(tag.GetPicture(0), B("\0image/jpeg\0\x03\0") + jpeg) << f;
  }
}

TEST(ID3v2Read, Version22IsWrittenAs23) {
  CodePageScope page("1252");
  TempDir dir;
  std::string file = dir.file("a.mp3");
  fs::copy_file(DataDir() / "id3" / "v22.mp3", file);
  TDID3v2 tag;
  ASSERT_TRUE(tag.LoadTag(file));
  EXPECT_EQ(tag.Genre, "Rock");
  EXPECT_EQ(tag.GetComment(0), "v22 comment");
  ASSERT_EQ(tag.Pictures.Count(), 1);
  // The first 19 bytes are the encoding, "image/jpeg" with its zero, the picture type 3 and
  // "Front" with its zero: 1 + 11 + 1 + 6. A 2.2 picture frame holds a three-letter format instead
  // of a MIME type, so the load has already brought it into the 2.3 layout.
  EXPECT_EQ(tag.GetPicture(0).substr(0, 19),
            B("\0image/jpeg\0\x03"
              "Front\0"));
  ASSERT_TRUE(tag.SaveTag(file));
  // Compares the complete list, so a lost, doubled or reordered frame fails as well as a wrong
  // identifier.
  EXPECT_EQ(FrameIDs(file), (std::vector<std::string>{"TPE1", "TIT2", "TCON", "COMM", "APIC", "TPOS"}));
  TDID3v2 back;
  ASSERT_TRUE(back.LoadTag(file));
  EXPECT_EQ(back.Version, 3);
  EXPECT_EQ(back.Artist, "Старый");
  EXPECT_EQ(back.GetPicture(0), tag.GetPicture(0));
  // Each side is cut at its own tag size, because the rewritten tag need not be as long as the 2.2
  // one.
  EXPECT_EQ(ReadAll(file).substr(static_cast<std::size_t>(back.TagSize)),
            ReadAll(DataDir() / "id3" / "v22.mp3")
                .substr(static_cast<std::size_t>(ID3v2TagSize((DataDir() / "id3" / "v22.mp3").string()))));
}

TEST(ID3v2Write, UndecodableFramesKeptWithTheirFlags) {
  TempDir dir;
  for (const char* f : {"opaque23.mp3", "opaque24.mp3"}) {
    std::string file = dir.file(f);
    fs::copy_file(DataDir() / "id3" / f, file, fs::copy_options::overwrite_existing);
    // Taken before the save, as the 2.4 branch cuts the frame it expects out of these bytes.
    const std::string original = ReadAll(file);
    TDID3v2 tag;
    ASSERT_TRUE(tag.LoadTag(file));
    tag.Title = "Changed";
    ASSERT_TRUE(tag.SaveTag(file));
    std::string bytes = ReadAll(file);
    if (std::string(f) == "opaque23.mp3") {
      // Encrypted and grouped 2.3 frames come back byte for byte, flags included.
      EXPECT_NE(bytes.find(F23("PRIV",
                               B("\x80secret\xff\x00"
                                 "bytes"),
                               B("\0\x40"))),
                std::string::npos);
      EXPECT_NE(bytes.find(F23("GRP1", B("\x05\0grouped"), B("\0\x20"))), std::string::npos);
    } else {
      // The 2.4 tag stays 2.4 and its grouped frame comes back as it came.
      EXPECT_EQ(bytes[3], 4);
      const std::size_t at = original.find("PRIV");
      ASSERT_NE(at, std::string::npos);
      const auto* p = reinterpret_cast<const unsigned char*>(original.data() + at + 4);
      // Joins four groups of seven bits: 00 00 01 48 gives 1 << 7 | 72 = 200. The ten header bytes
      // are added when the frame is cut out, so its flags are compared too.
      const std::size_t size = (p[0] << 21) | (p[1] << 14) | (p[2] << 7) | p[3];
      EXPECT_NE(bytes.find(original.substr(at, 10 + size)), std::string::npos);
    }
    TDID3v2 back;
    ASSERT_TRUE(back.LoadTag(file));
    EXPECT_EQ(back.Title, "Changed");
  }
}

// Each file here must fail to load, and the save that follows must refuse and leave the bytes
// alone. The sizes claim more than is there: 7F 7F means 127 * 128 + 127 = 16383 bytes where 190
// follow, and the TALB frame of 40 has two. The size 2^31 would turn negative in a signed 32-bit
// integer.
TEST(ID3v2Read, DamagedAndHostileFiles) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"tag past the end", Tag(3, 0, std::string(5000, '\0')).substr(0, 200)},
      {"200 bytes, header only", B("ID3\x03\x00\x00\x00\x00\x7F\x7F") + std::string(190, 'A')},
      {"frame of 2^31 bytes",
       Tag(3, 0, F23("TIT2", B("\0ok")) + "TALB" + BE32(0x80000000u) + B("\0\0\0x") + std::string(50, '\0')) + kAudio},
      {"frame past the tag", Tag(3, 0, F23("TIT2", B("\0ok")) + "TALB" + BE32(40) + B("\0\0\0x")) + kAudio},
      {"2.4 frame past the tag", Tag(4, 0, F24("TIT2", "\3ok") + "TALB" + SyncSafe(400) + B("\0\0\3x")) + kAudio},
      {"extended header past the tag", Tag(3, 0x40, BE32(5000) + std::string(30, '\0')) + kAudio},
  };
  for (const Case& c : cases) {
    std::string file = dir.file("a.mp3");
    WriteAll(file, c.bytes);
    TDID3v2 tag;
    EXPECT_FALSE(tag.LoadTag(file)) << c.name;
    tag.Title = "New";
    EXPECT_FALSE(tag.SaveTag(file)) << c.name;
    EXPECT_EQ(ReadAll(file), c.bytes) << c.name;
  }
  // The frames before the damage are read.
  WriteAll(dir.file("b.mp3"), cases[3].bytes);
  // Index 3 is the frame of 2^31 bytes, whose sound TIT2 stands before the broken TALB. A case
  // inserted above it in the table would shift the index.
  TDID3v2 tag;
  EXPECT_FALSE(tag.LoadTag(dir.file("b.mp3")));
  EXPECT_EQ(tag.Title, "ok");
}

TEST(ID3v2Read, CommentsKeepLanguageAndDescription) {
  CodePageScope page("1252");
  TempDir dir;
  std::string file = dir.file("a.mp3");
  // The items are stored as iTunNORM, deu, eng, but the load is expected to put the first one
  // without a description at index 0, giving deu, iTunNORM, eng. In the USLT frame the description
  // and the text each carry their own byte order mark.
  std::string body = F23("COMM", B("\0engiTunNORM\0 0000 1111")) + F23("COMM", B("\0deu\0Deutsch")) +
      F23("COMM", B("\0eng\0Main")) +
      F23("USLT",
          B("\x01"
            "eng\xFF\xFE\0\0\xFF\xFEL\0a\0")) +
      std::string(100, '\0');
  WriteAll(file, Tag(3, 0, body) + kAudio);
  TDID3v2 tag;
  ASSERT_TRUE(tag.LoadTag(file));
  ASSERT_EQ(tag.Comments.Count(), 3);
  EXPECT_EQ(tag.GetComment(0), "Deutsch");  // the first item without a description
  EXPECT_EQ(tag.Comments[0].Language, "deu");
  EXPECT_EQ(tag.GetLyrics(0), "La");
  tag.SetComment("Geändert", 0);
  ASSERT_TRUE(tag.SaveTag(file));
  TDID3v2 back;
  ASSERT_TRUE(back.LoadTag(file));
  ASSERT_EQ(back.Comments.Count(), 3);
  EXPECT_EQ(back.GetComment(0), "Geändert");
  EXPECT_EQ(back.Comments[1].Description, "iTunNORM");
  EXPECT_EQ(back.Comments[1].Data, " 0000 1111");  // kept exactly as read
  EXPECT_EQ(back.Comments[2].Language, "eng");
  EXPECT_EQ(back.Comments[2].Data, "Main");

  // Without an item lacking a description, index 0 is a new one, not iTunNORM.
  WriteAll(file, Tag(3, 0, F23("COMM", B("\0engiTunNORM\0 0000")) + std::string(50, '\0')) + kAudio);
  ASSERT_TRUE(tag.LoadTag(file));
  // The object still held three comments from the earlier load, so this also shows that a new load
  // replaces them.
  EXPECT_EQ(tag.GetComment(0), "");
  tag.SetComment("Mine", 0);
  tag.SetComment("Mine again", tag.Comments.Count() + 5);  // appended: same language and description
  ASSERT_TRUE(tag.SaveTag(file));
  ASSERT_TRUE(back.LoadTag(file));
  // Three comments were in memory: "Mine", iTunNORM and "Mine again". The first and last share
  // language and description, and the earlier one is the one that gets written.
  ASSERT_EQ(back.Comments.Count(), 2);  // no second frame with the same language and description
  EXPECT_EQ(back.GetComment(0), "Mine");
}

// A number in brackets is looked up, and a name repeated after it is not doubled. Several numbers
// are joined with a slash, "((" stands for a literal bracket, and a number without a genre, such
// as 200, stays as text.
TEST(ID3v2Read, Genres) {
  struct Case {
    std::string text, genre;
  } cases[] = {{"(17)", "Rock"},        {"(17)Rock", "Rock"},
               {"17", "Rock"},          {"Rock (Live)", "Rock (Live)"},
               {"(RX)", "Remix"},       {"(9)(17)", "Metal/Rock"},
               {"((Weird)", "(Weird)"}, {"(Live) Rock", "(Live) Rock"},
               {"(200)", "(200)"},      {"Dark Ambient", "Dark Ambient"}};
  for (const Case& c : cases) EXPECT_EQ(tags::id3::GenreFromText(c.text), c.genre) << c.text;
  // Takes a whole frame body, encoding byte included. Values separated by zero bytes are each
  // resolved before joining: 13 becomes Pop, Indie stays.
  EXPECT_EQ(tags::id3::DecodeGenre(B("\x03"
                                     "13\0"
                                     "Indie")),
            "Pop/Indie");
}

TEST(ID3v2Write, FramesEncodingsAndNoEmptyBPM) {
  CodePageScope page("1252");
  TempDir dir;
  std::string file = dir.file("a.mp3");
  WriteAll(file, kAudio);
  TDID3v2 tag;
  tag.Title = "Café";
  tag.Artist = "日本の歌手";
  tag.Genre = "Rock (Live)";
  tag.Link = "http://example.org/ü";
  ASSERT_TRUE(tag.SaveTag(file));
  EXPECT_EQ(FrameBody(file, "TIT2"), B("\0Caf\xE9"));  // fits the legacy page
  EXPECT_EQ(FrameBody(file, "TPE1").substr(0, 3), B("\x01\xFF\xFE"));  // does not
  // A BPM of 0 means not set, so no frame is written for it; the later value 128 does get one.
  EXPECT_EQ(FrameBody(file, "TBPM"), "<none>");
  // The two zeros are the encoding and the end of an empty description. The address has to be
  // plain ASCII, so ü goes out as its UTF-8 bytes C3 BC, percent-encoded.
  EXPECT_EQ(FrameBody(file, "WXXX"), B("\0\0http://example.org/%C3%BC"));
  TDID3v2 back;
  ASSERT_TRUE(back.LoadTag(file));
  EXPECT_EQ(back.Artist, "日本の歌手");
  EXPECT_EQ(back.Genre, "Rock (Live)");
  EXPECT_EQ(back.BPM, 0);
  back.BPM = 128;
  ASSERT_TRUE(back.SaveTag(file));
  EXPECT_EQ(FrameBody(file, "TBPM"),
            B("\0"
              "128"));
}

TEST(ID3v2Write, Version24FramesNobodyChangedKeepTheirBytes) {
  CodePageScope page("1252");
  TempDir dir;
  std::string file = dir.file("a.mp3");
  // Most of these would be lost or altered if written anew from the members: two artists would
  // become the single text "One/Two", and a BPM of 0 or an empty genre would be dropped. The order
  // matters to the checks below, which use index 2 for the artist, 3 for TXXX and the last entry
  // for the title.
  const std::vector<std::string> frames = {F24("TDRC",
                                               "\x03"
                                               "2004-05-06T07:08"),
                                           F24("TDOR",
                                               "\x03"
                                               "1999-01-01"),
                                           F24("TPE1", B("\x03One\0Two")),
                                           F24("TXXX", B("\x03Key\0Wert \xC3\xA4\0Zwei")),
                                           F24("TIPL", B("\x03producer\0Ann\0")),
                                           F24("TYER",
                                               B("\0"
                                                 "2004")),
                                           F24("TBPM",
                                               B("\0"
                                                 "0")),
                                           F24("TCON", "\x03"),
                                           F24("USLT", B("\x03eng\0")),
                                           F24("COMM", B("\x03eng\0c1\0")),
                                           F24("TIT2",
                                               "\x03"
                                               "Old")};
  std::string body;
  for (const std::string& frame : frames) body += frame;
  WriteAll(file, Tag(4, 0, body + std::string(50, '\0')) + kAudio);
  TDID3v2 tag;
  ASSERT_TRUE(tag.LoadTag(file));
  EXPECT_EQ(tag.Year, "2004-05-06T07:08");
  EXPECT_EQ(tag.Artist, "One/Two");
  // Members set to what they showed change nothing; the title is new.
  tag.Artist = "One/Two";
  // Code page 1252 does have a euro sign, as byte 80, yet the frame expected below is UTF-16: in
  // this 2.4 tag the code page does not make it fit encoding 0.
  tag.Title = "New \xE2\x82\xAC";
  ASSERT_TRUE(tag.SaveTag(file));
  const std::string saved = ReadAll(file);
  EXPECT_EQ(saved[3], 4);
  for (std::size_t i = 0; i + 1 < frames.size(); ++i)
    EXPECT_NE(saved.find(frames[i]), std::string::npos) << frames[i].substr(0, 4);
  EXPECT_EQ(saved.find(frames.back()), std::string::npos);
  // "€" is not ISO-8859-1: UTF-16, in a frame of a 2.4 size.
  EXPECT_NE(saved.find(F24("TIT2",
                           B("\x01\xFF\xFE"
                             "N\0e\0w\0 \0\xAC\x20"))),
            std::string::npos);
  // A changed 2.4 artist is one new frame in the place of the old.
  TDID3v2 again;
  ASSERT_TRUE(again.LoadTag(file));
  again.Artist = "Solo";
  ASSERT_TRUE(again.SaveTag(file));
  const std::string second = ReadAll(file);
  EXPECT_EQ(second.find(frames[2]), std::string::npos);
  EXPECT_NE(second.find(F24("TPE1",
                            B("\0"
                              "Solo"))),
            std::string::npos);
  EXPECT_NE(second.find(frames[3]), std::string::npos);
}

// TYER wins over TDRC whichever comes first, and TDRC counts as the year only when it is alone.
TEST(ID3v2Read, RecordingTimeInA23TagIsTheYear) {
  CodePageScope page("1252");
  TempDir dir;
  const std::string tdrc = F23("TDRC",
                               B("\0"
                                 "2004"));
  const std::string tyer = F23("TYER",
                               B("\0"
                                 "1999"));
  const std::string title = F23("TIT2", B("\0T"));
  const struct {
    const char* name;
    std::string frames;
    const char* year;
  } cases[] = {
      {"TDRC alone", title + tdrc, "2004"},
      {"TDRC before TYER", tdrc + tyer, "1999"},
      {"TYER before TDRC", tyer + tdrc, "1999"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir.file(std::string(c.name) + ".mp3");
    WriteAll(file, Tag(3, 0, c.frames + std::string(40, '\0')) + kAudio);
    TDID3v2 tag;
    ASSERT_TRUE(tag.LoadTag(file));
    EXPECT_EQ(tag.Year, c.year);
    // A 2.3 save writes the year as TYER and no TDRC.
    ASSERT_TRUE(tag.SaveTag(file));
    EXPECT_EQ(FrameBody(file, "TYER"), std::string(1, '\0') + c.year);
    EXPECT_EQ(FrameBody(file, "TDRC"), "<none>");
    // translate=False is needed because mutagen otherwise turns TYER into TDRC while loading, and
    // the list of TYER frames would be empty.
    std::string out;
    ASSERT_EQ(testsupport::Run("/usr/bin/python3 -c 'import sys, mutagen.id3 as m; print(m.ID3(sys.argv[1]).version, "
                               "m.ID3(sys.argv[1], translate=False).getall(\"TYER\")[0].text[0])' '" +
                                   file + "'",
                               &out),
              0);
    EXPECT_EQ(out, std::string("(2, 3, 0) ") + c.year + "\n");
    // The year cleared stays cleared: the recording time read as the year is not kept aside.
    tag.Year.clear();
    ASSERT_TRUE(tag.SaveTag(file));
    ASSERT_TRUE(tag.LoadTag(file));
    EXPECT_EQ(tag.Year, "");
  }
}

// Walks through the size rules in order, each step starting from the file the one before left. The
// first tag is 10 + 14 + 4072 = 4096 bytes, and the 990-character title needs 1011, which leaves
// 3085 of padding. The 5000-character title needs 5021 and no longer fits.
TEST(ID3v2Write, InPlaceAndRebuildSizes) {
  TempDir dir;
  std::string file = dir.file("a.mp3");
  // Old tag of 4096 bytes, new frames need far less: written in place.
  WriteAll(file, Tag(3, 0, F23("TIT2", B("\0old")) + std::string(4096 - 10 - 14, '\0')) + kAudio);
  TDID3v2 tag;
  ASSERT_TRUE(tag.LoadTag(file));
  tag.Title = std::string(990, 'a');
  ASSERT_TRUE(tag.SaveTag(file));
  EXPECT_EQ(ReadAll(file).size(), 4096 + kAudio.size());
  EXPECT_EQ(ID3v2TagSize(file), 4096);
  EXPECT_EQ(tag.PaddingSize, 4096 - 10 - (10 + 1 + 990));  // header, TIT2 frame

  // Needs more than the old tag holds: rebuilt with a 20000-byte tag.
  tag.Title = std::string(5000, 'b');
  ASSERT_TRUE(tag.SaveTag(file));
  EXPECT_EQ(ID3v2TagSize(file), 20000);
  EXPECT_EQ(ReadAll(file).substr(20000), kAudio);

  // Frames beyond 20000 bytes: exactly their size, no padding.
  tag.Title = std::string(30000, 'c');
  ASSERT_TRUE(tag.SaveTag(file));
  EXPECT_EQ(ID3v2TagSize(file), 10 + 10 + 30001);
  // An old tag above 20000 bytes is rebuilt, even though it is large enough.
  tag.Title = "short";
  ASSERT_TRUE(tag.SaveTag(file));
  EXPECT_EQ(ID3v2TagSize(file), 20000);
  EXPECT_EQ(ReadAll(file).substr(20000), kAudio);

  // No tag at all: rebuilt.
  WriteAll(file, kAudio);
  ASSERT_TRUE(tag.SaveTag(file));
  EXPECT_EQ(ID3v2TagSize(file), 20000);
  EXPECT_EQ(ReadAll(file).substr(20000), kAudio);
}

// Saves over the same file again and again, then takes away write permission from the file and
// from its folder, to show that a save either completes or changes nothing.
TEST(ID3v2Write, RebuildIsSafe) {
  TempDir dir;
  std::string file = dir.file("a.mp3");
  // A 2.4 tag with a footer, saved three times: always exactly one tag.
  WriteAll(file, ReadAll(DataDir() / "id3" / "footer24.mp3"));
  // Cut off before the first save as the reference. A leftover footer or second tag would show up
  // as extra bytes in front of it.
  std::string audio = ReadAll(file).substr(static_cast<std::size_t>(ID3v2TagSize(file)));
  chmod(file.c_str(), 0640);
  for (int i = 0; i < 3; ++i) {
    TDID3v2 tag;
    ASSERT_TRUE(tag.LoadTag(file));
    // Titles of 1, 9001 and 18001 characters, so each round asks for a different amount of room.
    tag.Title = std::string(i * 9000 + 1, 'x');
    ASSERT_TRUE(tag.SaveTag(file));
    std::string bytes = ReadAll(file);
    EXPECT_EQ(bytes.substr(static_cast<std::size_t>(ID3v2TagSize(file))), audio) << i;
  }
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // Nothing but the file is left in the folder.
  int entries = 0;
  for (auto& e : fs::directory_iterator(dir.path())) entries += e.exists();
  EXPECT_EQ(entries, 1);

  // A read-only file is a failure and stays as it was.
  std::string before = ReadAll(file);
  // This check stands outside the root guard below, so the refusal is expected for root too, whom
  // the mode bits alone would not stop from writing.
  chmod(file.c_str(), 0444);
  TDID3v2 tag;
  ASSERT_TRUE(tag.LoadTag(file));
  tag.Title = std::string(30000, 'y');
  EXPECT_FALSE(tag.SaveTag(file));
  EXPECT_FALSE(tag.RemoveTag(file));
  EXPECT_EQ(ReadAll(file), before);

  // A folder we cannot create the copy in: the original is untouched.
  chmod(file.c_str(), 0644);
  // Root may create files in a folder of mode 0555, so the failure cannot be provoked there. The
  // title of 30000 characters is still set and is too long for a 20000-byte tag, which makes the
  // save need its copy.
  if (geteuid() != 0) {
    chmod(dir.path().c_str(), 0555);
    EXPECT_FALSE(tag.SaveTag(file));
    // Put back at once, because nothing in the folder can be deleted while it is not writable.
    chmod(dir.path().c_str(), 0755);
    EXPECT_EQ(ReadAll(file), before);
  }
}

// Removing returns true only when a tag was taken out; a file without one and a missing file both
// give false. The padding goes with the tag, so the audio starts at the first byte again.
TEST(ID3v2Write, RemoveTag) {
  TempDir dir;
  std::string file = dir.file("a.mp3");
  WriteAll(file, kAudio);
  TDID3v2 tag;
  EXPECT_FALSE(tag.RemoveTag(file));
  EXPECT_EQ(ReadAll(file), kAudio);
  WriteAll(file, Tag(3, 0, F23("TIT2", B("\0x")) + std::string(30, '\0')) + kAudio);
  EXPECT_TRUE(tag.RemoveTag(file));
  EXPECT_EQ(ReadAll(file), kAudio);
  EXPECT_FALSE(tag.RemoveTag(dir.file("missing.mp3")));
}

TEST(ID3v2Read, FramesPerTagAreCapped) {
  // Tiny private frames: 65,536 are read, the next one stops the tag as damaged.
  const std::string frame = F23("PRIV", "x");
  auto frames = [&](int n) {
    std::string body;
    body.reserve(frame.size() * static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) body += frame;
    return body;
  };
  // Used for both parses: the second must clear the first result, or there would be 131072 frames.
  tags::id3::ParsedTag parsed;
  tags::id3::ParseTag(Tag(3, 0, frames(65536)), parsed);
  EXPECT_FALSE(parsed.Damaged);
  EXPECT_EQ(parsed.Error, "");
  EXPECT_EQ(parsed.Frames.size(), 65536u);
  // A million (11 MB) would cost hundreds of megabytes: the first 65,536 are kept.
  tags::id3::ParseTag(Tag(3, 0, F23("TIT2", B("\0ok")) + frames(1000000)), parsed);
  EXPECT_TRUE(parsed.Damaged);
  EXPECT_EQ(parsed.Error, "ID3v2 tag has more than 65536 frames");
  EXPECT_EQ(parsed.Frames.size(), 65536u);
  // A damaged tag is read as far as it goes and never written back.
  TempDir dir;
  // TIT2 counts towards the cap as well, so with 65536 private frames the tag has 65537, just one
  // too many. The title comes first and is still read.
  const std::string bytes = Tag(3, 0, F23("TIT2", B("\0ok")) + frames(65536)) + kAudio;
  WriteAll(dir.file("many.mp3"), bytes);
  TDID3v2 tag;
  EXPECT_FALSE(tag.LoadTag(dir.file("many.mp3")));
  EXPECT_EQ(tag.Title, "ok");
  tag.Title = "New";
  EXPECT_FALSE(tag.SaveTag(dir.file("many.mp3")));
  // Compared inside EXPECT_TRUE so that a failure does not print some 700 KB of bytes.
  EXPECT_TRUE(ReadAll(dir.file("many.mp3")) == bytes);
}

TEST(ID3v2Bytes, UnsynchronisationRoundTrip) {
  // Covers each case that needs a zero after FF: before 00, before E0 and at the very end. FF 12
  // needs none and stays as it is, so seven bytes become ten.
  std::string data = B("\xFF\x00\xFF\xE0\xFF\x12\xFF");
  std::string unsynced = tags::id3::Unsynchronise(data);
  EXPECT_EQ(unsynced, B("\xFF\x00\x00\xFF\x00\xE0\xFF\x12\xFF\x00"));
  EXPECT_EQ(tags::id3::Deunsynchronise(unsynced), data);
  // The stream has its two-byte header and an empty final block but lacks the four checksum bytes,
  // so inflating must fail even though no output is missing.
  std::string out;
  EXPECT_FALSE(tags::id3::ZlibInflate(B("\x78\x9C\x03\x00"), 100, out));  // truncated stream
}

}  // namespace id3v2_test
