// A save changes only what the user changed: a file is taken for what its bytes hold,
// not for its name, and the values and frames a save did not touch stay as they were.
// Fixtures are made by ffmpeg, metaflac and mutagen at test time and read back by
// mutagen and ffprobe, kid3-cli or metaflac.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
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
        EXPECT_TRUE(ReadAll(file) == before);
        // ID3v1 mode appends no tag either.
        EXPECT_FALSE(SaveTitle(engine, file, u"New Title", 1));
        EXPECT_TRUE(ReadAll(file) == before);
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
  EXPECT_TRUE(ReadAll(file) == noise);
}

}  // namespace

namespace {

// An MP3 made by ffmpeg whose version 2.4 tag mutagen writes; frames mutagen will not
// write (a TYER beside the TDRC, an empty TCON) go into its padding by hand.
const char kMakeV24[] = R"(import sys, struct
from mutagen import id3
t = id3.ID3()
t.add(id3.TIT2(encoding=3, text="Orig Title"))
t.add(id3.TPE1(encoding=3, text=["Artist one", "Artist two"]))
t.add(id3.TXXX(encoding=3, desc="MOOD", text=["calm", "warm"]))
t.add(id3.TDRC(encoding=3, text="2001-05-06T10:11"))
t.add(id3.TIPL(encoding=3, people=[["producer", "P\u00e9"]]))
t.add(id3.TBPM(encoding=0, text="0"))
t.add(id3.USLT(encoding=3, lang="eng", desc="", text=""))
t.add(id3.COMM(encoding=3, lang="eng", desc="", text=["c1", ""]))
t.save(sys.argv[1], v2_version=4, padding=lambda info: 200)
d = bytearray(open(sys.argv[1], "rb").read())
def frame(fid, body):
    return fid + bytes([(len(body) >> 21) & 127, (len(body) >> 14) & 127, (len(body) >> 7) & 127, len(body) & 127, 0, 0]) + body
extra = frame(b"TYER", b"\x002001") + frame(b"TCON", b"\x03")
end = 10 + (d[6] << 21 | d[7] << 14 | d[8] << 7 | d[9]) - 200
d[end:end + len(extra)] = extra
open(sys.argv[1], "wb").write(d)
)";

// Every frame of the file's ID3v2.4 tag: identifier, flags and body in hex, one a line.
const char kFrames[] = R"(import sys
d = open(sys.argv[1], "rb").read()
assert d[:3] == b"ID3"
print("version", d[3])
end = 10 + (d[6] << 21 | d[7] << 14 | d[8] << 7 | d[9])
p = 10
while p + 10 <= end and d[p:p + 1] not in (b"\0",):
    n = d[p + 4] << 21 | d[p + 5] << 14 | d[p + 6] << 7 | d[p + 7]
    print(d[p:p + 4].decode(), d[p + 8:p + 10].hex(), d[p + 10:p + 10 + n].hex())
    p += 10 + n
)";

std::set<std::string> FrameLines(const std::string& text) {
  std::set<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.insert(line);
  return out;
}

}  // namespace

TEST(SaveKeeps, AVersion24TagKeepsEveryFrameNobodyChanged) {
  REQUIRE_ENGINE_TOOLS();
  TempDir dir;
  const std::string file = dir.file("v24.mp3");
  Must("ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=1 -c:a libmp3lame -b:a 64k " + Quote(file));
  Mutagen(kMakeV24, file);
  const std::string audio = AudioMD5(file);
  const std::set<std::string> before = FrameLines(Mutagen(kFrames, file));

  TAudioFile engine;
  engine.SetTagMode(2);
  engine.FileName = W(file);
  ASSERT_TRUE(engine.LoadFile());
  EXPECT_EQ(engine.Tag.Artist, u"Artist one/Artist two");
  // Every field as the row shows it goes back, the title changed.
  engine.Tag.Title = u"New Title";
  engine.SetAllFields(engine.Fields, true);
  ASSERT_TRUE(engine.SaveFile()) << engine.SaveFailure();

  const std::set<std::string> after = FrameLines(Mutagen(kFrames, file));
  EXPECT_TRUE(after.count("version 4"));
  for (const std::string& line : before) {
    if (line.rfind("TIT2", 0) == 0) EXPECT_FALSE(after.count(line)) << line;
    else EXPECT_TRUE(after.count(line)) << "lost or changed: " << line;
  }
  EXPECT_EQ(after.size(), before.size());
  EXPECT_EQ(Mutagen("import sys\nfrom mutagen import id3\nt = id3.ID3(sys.argv[1])\n"
                    "print(t['TIT2'].text, t['TPE1'].text, t['TXXX:MOOD'].text, t['TDRC'].text[0].text)",
                    file),
            "['New Title'] ['Artist one', 'Artist two'] ['calm', 'warm'] 2001-05-06 10:11\n");
  // kid3-cli reads the same title and both artists.
  REQUIRE_TOOL("kid3-cli");
  EXPECT_EQ(Must("kid3-cli -c 'get title 2' -c 'get artist 2' " + Quote(file)), "New Title\nArtist one|Artist two\n");
  EXPECT_EQ(AudioMD5(file), audio);
}

namespace {

// ffmpeg's MP3 without any tag, then mutagen's ID3v1 alone or APEv2 alone (upper-case keys).
const char kMakeOtherTag[] = R"(import sys
from mutagen import id3, apev2
if sys.argv[2] == "v1":
    t = id3.ID3()
    t.add(id3.TIT2(encoding=0, text="Orig Title"))
    t.add(id3.TALB(encoding=0, text="Orig Album"))
    t.add(id3.TPE1(encoding=0, text="Orig Artist"))
    t.add(id3.TDRC(encoding=0, text="1999"))
    t.add(id3.TCON(encoding=0, text="Rock"))
    t.add(id3.COMM(encoding=0, lang="eng", desc="", text="Orig Comment"))
    t.save(sys.argv[1], v1=2)
    id3.delete(sys.argv[1], delete_v1=False, delete_v2=True)
else:
    t = apev2.APEv2()
    for k, v in (("TITLE", "Orig Title"), ("ALBUM", "Orig Album"), ("ARTIST", "Orig Artist"), ("YEAR", "1999"),
                 ("GENRE", "Rock"), ("COMMENT", "Orig Comment")):
        t[k] = v
    t.save(sys.argv[1])
)";

const char kReadBack[] = R"(import sys
from mutagen import id3, apev2
t = id3.ID3(sys.argv[1])
print("|".join(str(t.get(k, "")) for k in ("TIT2", "TALB", "TPE1", "TCON", "COMM::eng")), str(t.get("TYER", t.get("TDRC", ""))))
try:
    a = apev2.APEv2(sys.argv[1])
    print("|".join(str(a.get(k, "")) for k in ("TITLE", "ALBUM", "ARTIST", "YEAR", "GENRE", "COMMENT")))
except apev2.APENoHeaderError:
    print("no APEv2")
)";

}  // namespace

TEST(SaveKeeps, ANewID3v2TagCarriesWhatTheRowShowedFromID3v1OrAPEv2) {
  REQUIRE_ENGINE_TOOLS();
  REQUIRE_TOOL("kid3-cli");
  TempDir dir;
  for (const char* other : {"v1", "ape"}) {
    SCOPED_TRACE(other);
    const std::string file = dir.file(std::string(other) + ".mp3");
    Must("ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=1 -c:a libmp3lame -b:a 64k -id3v2_version 0 " +
         Quote(file));
    Must(kPython + " -c " + Quote(kMakeOtherTag) + " " + Quote(file) + " " + other);
    const std::string audio = AudioMD5(file);
    TAudioFile engine;
    ASSERT_TRUE(SaveTitle(engine, file, u"New Title")) << engine.SaveFailure();
    // mutagen's ID3v1 tag holds no comment.
    const bool ape = std::string(other) == "ape";
    const std::string comment = ape ? "Orig Comment" : "";
    EXPECT_EQ(Mutagen(kReadBack, file),
              "New Title|Orig Album|Orig Artist|Rock|" + comment + " 1999\n" +
                  (ape ? "New Title|Orig Album|Orig Artist|1999|Rock|Orig Comment\n" : "no APEv2\n"));
    EXPECT_EQ(Must("kid3-cli -c 'get title 2' -c 'get album 2' -c 'get genre 2' " + Quote(file)),
              "New Title\nOrig Album\nRock\n");
    // The row shows the same after a new load.
    engine.FileName = W(file);
    ASSERT_TRUE(engine.LoadFile());
    EXPECT_EQ(engine.Tag.Album, u"Orig Album");
    EXPECT_EQ(engine.Tag.Year, u"1999");
    EXPECT_EQ(AudioMD5(file), audio);
  }
}

namespace {

// Byte surgery on a FLAC file made by ffmpeg and tagged by mutagen: "two" adds a second
// VORBIS_COMMENT block (made by mutagen) behind the first, "short" makes the comment block
// declare four bytes fewer than it holds, "streaminfo" zeroes the sample rate.
const char kDamageFlac[] = R"(import sys, struct
import mutagen.flac as fl
f = fl.FLAC(sys.argv[1])
f["TITLE"] = "Orig Title"
f["ALBUM"] = "Orig Album"
f["ARTIST"] = "Orig Artist"
f.save(padding=lambda info: 0)
d = bytearray(open(sys.argv[1], "rb").read())
p = 4
while True:
    kind, n = d[p] & 0x7F, int.from_bytes(d[p + 1:p + 4], "big")
    if sys.argv[2] == "streaminfo" and kind == 0:
        d[p + 4 + 10] = 0; d[p + 4 + 11] = 0; d[p + 4 + 12] &= 0x0F
    if sys.argv[2] == "short" and kind == 4:
        d[p + 1:p + 4] = (n - 4).to_bytes(3, "big")
    if sys.argv[2] == "two" and kind == 4:
        c = fl.VCFLACDict()
        c["COMPOSER"] = "Second Composer"
        c["MOOD"] = "Second Mood"
        body = c.write(framing=False)
        last = d[p] & 0x80
        d[p] &= 0x7F
        d[p + 4 + n:p + 4 + n] = bytes([4 | last]) + len(body).to_bytes(3, "big") + body
        if last:
            break
        p += 8 + n + len(body)
        continue
    if d[p] & 0x80:
        break
    p += 4 + n
open(sys.argv[1], "wb").write(d)
)";

std::string MakeDamagedFlac(const TempDir& dir, const std::string& name, const std::string& damage) {
  const std::string file = dir.file(name + ".flac");
  Must("ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=1 -ac 2 -c:a flac " + Quote(file));
  Must(kPython + " -c " + Quote(kDamageFlac) + " " + Quote(file) + " " + damage);
  return file;
}

}  // namespace

TEST(SaveKeeps, FlacCommentBlocksAndStreamInfo) {
  REQUIRE_ENGINE_TOOLS();
  TempDir dir;
  // Two comment blocks become one that holds both.
  const std::string two = MakeDamagedFlac(dir, "two", "two");
  EXPECT_NE(Must("metaflac --list --block-type=VORBIS_COMMENT " + Quote(two)).find("COMPOSER=Second Composer"),
            std::string::npos);
  const std::string audio = AudioMD5(two);
  TAudioFile engine;
  ASSERT_TRUE(SaveTitle(engine, two, u"New Title")) << engine.SaveFailure();
  EXPECT_EQ(Mutagen("import sys, mutagen.flac as fl\nf = fl.FLAC(sys.argv[1])\n"
                    "print(*(f[k][0] for k in ('title', 'album', 'artist', 'composer', 'mood')), sep='|')",
                    two),
            "New Title|Orig Album|Orig Artist|Second Composer|Second Mood\n");
  const std::string blocks = Must("metaflac --list --block-type=VORBIS_COMMENT " + Quote(two));
  EXPECT_EQ(blocks.find("METADATA block #", blocks.find("METADATA block #") + 1), std::string::npos) << blocks;
  EXPECT_EQ(AudioMD5(two), audio);

  // A block that declares a length its content disagrees with, and a STREAMINFO no reader
  // takes, are refused as damaged and keep their bytes.
  for (const char* damage : {"short", "streaminfo"}) {
    SCOPED_TRACE(damage);
    const std::string file = MakeDamagedFlac(dir, damage, damage);
    if (std::string(damage) == "streaminfo") {
      EXPECT_NE(testsupport::Run(kPython + " -c 'import sys, mutagen.flac as f; f.FLAC(sys.argv[1])' " + Quote(file) +
                                 " >/dev/null 2>&1"),
                0);
    }
    const std::string before = ReadAll(file);
    TAudioFile damaged;
    EXPECT_FALSE(SaveTitle(damaged, file, u"New Title"));
    EXPECT_NE(damaged.SaveFailure().find("FLAC"), std::string::npos) << damaged.SaveFailure();
    EXPECT_TRUE(ReadAll(file) == before);
  }
}

TEST(SaveKeeps, ASaveWithNoFieldTickedWritesNothing) {
  REQUIRE_ENGINE_TOOLS();
  TempDir dir;
  std::vector<std::string> files = {MakeDamagedFlac(dir, "two", "two"), dir.file("v24.mp3"),
                                    CopyOf("ape", dir, "ape"),          CopyOf("mpc", dir, "mpc"),
                                    CopyOf("ogg", dir, "ogg"),          CopyOf("mp3v2", dir, "v23")};
  Must("ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=1 -c:a libmp3lame -b:a 64k " + Quote(files[1]));
  Mutagen(kMakeV24, files[1]);
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    const std::string before = ReadAll(file);
    TAudioFile engine;
    engine.SetTagMode(2);
    engine.FileName = W(file);
    ASSERT_TRUE(engine.LoadFile());
    engine.Tag.Title = u"Not ticked";
    engine.SelectNoFields(engine.Fields);
    EXPECT_TRUE(engine.SaveFile()) << engine.SaveFailure();
    EXPECT_TRUE(ReadAll(file) == before);
  }
}

TEST(SaveKeeps, TheBitRateOfMusepackCountsNoTagBytes) {
  REQUIRE_ENGINE_TOOLS();
  TempDir dir;
  // The tool's Musepack file carries an APEv2 tag; mutagen removes it.
  const std::string tagged = CopyOf("mpc", dir, "tagged"), bare = CopyOf("mpc", dir, "bare");
  Must(kPython + " -c 'import sys, mutagen.apev2 as a; a.delete(sys.argv[1])' " + Quote(bare));
  ASSERT_LT(ReadAll(bare).size() + 100, ReadAll(tagged).size());
  TAudioFile engine;
  engine.SetTagMode(2);
  engine.FileName = W(bare);
  ASSERT_TRUE(engine.LoadFile());
  const std::int32_t rate = engine.Stream.Bitrate;
  EXPECT_GT(rate, 0);
  engine.FileName = W(tagged);
  ASSERT_TRUE(engine.LoadFile());
  EXPECT_EQ(engine.Stream.Bitrate, rate);
  EXPECT_EQ(engine.Tag.TagVersion, "2.0");
}

// A WMA save converts the case of the fields it writes only: the others keep their text
// for mutagen and ffprobe alike.
TEST(SaveKeeps, AWmaSaveConvertsTheCaseOfTickedFieldsOnly) {
  REQUIRE_ENGINE_TOOLS();
  TempDir dir;
  const std::string file = CopyOf("wma", dir, "case");
  const auto before = Dump("wma", file);
  TAudioFile engine;
  engine.CaseMode = 2;  // upper case
  ASSERT_TRUE(SaveTitle(engine, file, u"new title")) << engine.SaveFailure();
  auto expected = before;
  expected["title"] = "NEW TITLE";
  EXPECT_EQ(Dump("wma", file), expected);
  const auto probed = KeyValues(Must("ffprobe -v error -show_entries format_tags -of default=nw=1 " + Quote(file)));
  for (const auto& [key, field] : {std::pair<std::string, std::string>{"TAG:title", "title"},
                                   {"TAG:artist", "artist"},
                                   {"TAG:album", "album"},
                                   {"TAG:composer", "composer"},
                                   {"TAG:album_artist", "band"}})
    EXPECT_EQ(probed.count(key) ? probed.at(key) : "", expected.at(field)) << key;
}
