// A version 2.2 tag saved through the engine comes back as version 2.3 with every frame
// it had: mutagen names each upgraded frame as we do and reads the same values, frames
// without a successor are kept under "X" + their identifier, and the audio is untouched.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/QUMA.h"
#include "tags/QUMA_ID3v2.h"
#include "tags/QUMA_ID3v2_Internal.h"
#include "tests/engine/EngineFixtures.h"

using namespace enginetest;
using testsupport::ReadAll;
using testsupport::TempDir;
using testsupport::WriteAll;

namespace id3v22_save_test {
namespace {

// mutagen's view of a tag, one line per item, every value hex-encoded:
//   upgrades           "upgrade V22 V23" for each 2.2 identifier mutagen upgrades on load,
//                      "drop V22" for each it knows but drops on load
//   dump FILE          "version V", "warning HEX", "frame KEY HEX(JSON of the values)" for
//                      the frames it knows, "unknown ID HEX(body)" for the ones it keeps raw
// Frames are read untranslated, so nothing is merged or dropped on the way; only the
// picture format of a 2.2 picture is given the MIME type mutagen's own upgrade gives it.
const char* const kScript = R"PY(
import json, sys, warnings
from mutagen.id3 import ID3, Frame, Frames_2_2

def norm(v):
    if isinstance(v, (bytes, bytearray)):
        return v.hex()
    if isinstance(v, (list, tuple)):
        return [norm(x) for x in v]
    if isinstance(v, (int, float)):
        return v
    return str(v)

def values(frame):
    out = {}
    for spec in list(frame._framespec) + list(frame._optionalspec):
        if spec.name != "encoding" and hasattr(frame, spec.name):
            out[spec.name] = norm(getattr(frame, spec.name))
    if frame.FrameID == "TCON":
        out["text"] = list(frame.genres)
    if frame.FrameID == "APIC":
        out["mime"] = {"PNG": "image/png", "JPG": "image/jpeg"}.get(out["mime"], out["mime"])
    return json.dumps(out, sort_keys=True, ensure_ascii=False)

if sys.argv[1] == "upgrades":
    for name, cls in sorted(Frames_2_2.items()):
        if cls.__base__ is not Frame:
            print("upgrade", name, cls.__base__.__name__)
        else:
            print("drop", name, "-")
    sys.exit(0)
with warnings.catch_warnings(record=True) as caught:
    warnings.simplefilter("always")
    tag = ID3(sys.argv[2], translate=False)
print("version", "%d.%d.%d" % tag.version)
for w in caught:
    print("warning", str(w.message).encode().hex())
for key, frame in tag.items():
    print("frame", key.encode().hex(), values(frame).encode().hex())
idlen, head = (3, 6) if tag.version < (2, 3, 0) else (4, 10)
for raw in tag.unknown_frames:
    print("unknown", raw[:idlen].decode(), raw[head:].hex())
)PY";

std::string Script(const TempDir& dir) {
  const std::string path = dir.file("view.py");
  WriteAll(path, kScript);
  return kPython + " " + Quote(path);
}

struct View {
  std::string version;
  std::vector<std::string> warnings;
  std::map<std::string, std::string> frames;  // mutagen's key → its values as JSON
  std::multimap<std::string, std::string> unknown;  // identifier → body
};

View ViewOf(const TempDir& dir, const std::string& file) {
  View v;
  std::istringstream in(Must(Script(dir) + " dump " + Quote(file)));
  std::string kind, a, b;
  while (in >> kind) {
    if (kind == "version") {
      in >> v.version;
    } else if (kind == "warning") {
      in >> a;
      v.warnings.push_back(Unhex(a));
    } else if (kind == "frame") {
      in >> a >> b;
      v.frames[Unhex(a)] = Unhex(b);
    } else if (kind == "unknown") {
      in >> a >> b;
      v.unknown.emplace(a, Unhex(b));
    }
  }
  return v;
}

std::string B(const char* s, std::size_t n) { return std::string(s, n); }
#define BYTES(s) B(s, sizeof(s) - 1)

// Text bodies: encoding 0 (Latin-1, kept to ASCII here), UTF-16 with either byte order.
std::string L(const std::string& text) { return std::string(1, '\0') + text; }
std::string UTF16(const std::string& utf8, bool bigEndian = false) {
  std::string out = bigEndian ? BYTES("\xFE\xFF") : BYTES("\xFF\xFE");
  for (char16_t c : W(utf8)) {
    const char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
    out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
  }
  return out;
}
std::string U(const std::string& utf8, bool bigEndian = false) { return "\x01" + UTF16(utf8, bigEndian); }

struct Frame22 {
  const char* id;
  std::string body;
};

std::string Tag22(const std::vector<Frame22>& frames, std::size_t padding) {
  std::string body;
  for (const Frame22& f : frames) {
    const auto n = static_cast<std::uint32_t>(f.body.size());
    body += std::string(f.id) + static_cast<char>(n >> 16) + static_cast<char>((n >> 8) & 0xFF) +
        static_cast<char>(n & 0xFF) + f.body;
  }
  body.append(padding, '\0');
  std::string tag = BYTES("ID3\x02\x00\x00");
  const auto n = static_cast<std::uint32_t>(body.size());
  for (int shift : {21, 14, 7, 0}) tag += static_cast<char>((n >> shift) & 0x7F);
  return tag + body;
}

const std::string kPNG = BYTES("\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR\x00\x01\x02\x03");
const std::string kJPEG = BYTES("\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\xff\xd9");

struct Case {
  const char* name;
  std::vector<Frame22> frames;
  std::size_t padding;  // enough of it makes the save an in-place write
  // Frames mutagen passes over, by the identifier they are kept under after the save.
  std::map<std::string, std::string> keptRaw;
};

std::vector<Case> Cases() {
  const std::string xyz = BYTES("\x00\x01\x02xyz\xff\x00");
  const std::string equ = BYTES("\x10\x80\x40\x00\x10\x00\x20\x00\x08");
  const std::string crm = BYTES("owner@example.org\0Why\0\x01\x02\x03");
  return {
      {"a music store's player",
       {{"TT2", L("Old title")},
        {"TP1", U("Исполнитель")},
        {"TAL", L("Store Album")},
        {"TCP", L("1")},
        {"TST", U("Название для сортировки")},
        {"TSA", L("Album, The")},
        {"TSP", U("Исполнитель, сорт", true)},
        {"TS2", L("Band, The")},
        {"TSC", U("Композитор")},
        {"COM", BYTES("\0deu\0Kommentar")},
        {"COM", "\x01rus" + UTF16("Заметка") + BYTES("\0\0") + UTF16("Текст заметки")},
        {"PIC",
         BYTES("\0PNG\x03"
               "Cover\0") +
             kPNG}},
       0,
       {}},
      {"every other frame with a successor, written in place",
       {{"TT1", U("Группа")},
        {"TT2", U("Старое название")},
        {"TT3", L("Subtitle")},
        {"TP2", L("Band")},
        {"TP3", L("Conductor")},
        {"TP4", L("Remixer")},
        {"TCM", L("Composer")},
        {"TXT", L("Lyricist")},
        {"TLA", L("eng")},
        {"TCO", L("Rock")},
        {"TPA", L("1/2")},
        {"TRK", L("3/12")},
        {"TRC", L("USABC0400001")},
        {"TYE", L("2004")},
        {"TDA", L("0506")},
        {"TIM", L("1230")},
        {"TRD", L("May 6th")},
        {"TMT", L("CD")},
        {"TFT", L("MPG/3")},
        {"TBP", L("120")},
        {"TCR", L("2004 Someone")},
        {"TPB", L("Publisher")},
        {"TEN", L("Encoder")},
        {"TSS", L("Settings")},
        {"TOF", L("orig.mp3")},
        {"TLE", L("215000")},
        {"TSI", L("123456")},
        {"TDY", L("250")},
        {"TKE", L("Am")},
        {"TOT", U("Первый альбом")},
        {"TOA", L("Orig Artist")},
        {"TOL", L("Orig Lyricist")},
        {"TOR", L("1999")},
        {"TXX", BYTES("\0Catalog\0CAT-001")},
        {"WAF", "http://example.org/file"},
        {"WAR", "http://example.org/artist"},
        {"WAS", "http://example.org/source"},
        {"WCM", "http://example.org/buy"},
        {"WCP", "http://example.org/copyright"},
        {"WPB", "http://example.org/publisher"},
        {"WXX", BYTES("\0\0http://example.org/home")},
        {"WXX", BYTES("\0Shop\0http://example.org/shop")},
        {"IPL", BYTES("\0producer\0Name One\0engineer\0Name Two\0")},
        {"MCI", BYTES("\x00\x12\x01\x01\x00\x10\x01\x00\x00\x00\x00\x00")},
        {"ETC", BYTES("\x02\x03\x00\x00\x10\x00\x04\x00\x00\x20\x00")},
        {"MLL", BYTES("\x00\x10\x00\x01\x00\x00\x00\x1a\x08\x08\x01\x02\x03\x04")},
        {"STC", BYTES("\x02\x00\x00\x00\x00\x78")},
        {"ULT", BYTES("\0eng\0Line one\nLine two")},
        {"SLT", BYTES("\0eng\x02\x01Words\0Hello\0\x00\x00\x03\xe8World\0\x00\x00\x07\xd0")},
        {"COM", BYTES("\0fra\0Commentaire")},
        {"RVA", BYTES("\x03\x10\x01\x00\x02\x00\x03\x00\x04\x00")},
        {"REV", BYTES("\x00\x10\x00\x20\x05\x06\x07\x08\x09\x0a\x0b\x0c")},
        {"GEO", BYTES("\0application/octet-stream\0data.bin\0Object\0\x01\x02\x03")},
        {"CNT", BYTES("\x00\x00\x01\x00")},
        {"POP", BYTES("user@example.org\0\xc8\x00\x00\x00\x2a")},
        {"BUF", BYTES("\x00\x10\x00\x01\x00\x00\x00\x40")},
        {"CRA", BYTES("owner@example.org\0\x00\x10\x00\x20\x05\x06")},
        {"LNK", BYTES("COMhttp://example.org/link\0more")},
        {"UFI", BYTES("http://example.org/ids\0abc-123")},
        {"GP1", U("Группировка")},
        {"MVN", L("Movement")},
        {"MVI", L("3/5")},
        {"PIC",
         BYTES("\0JPG\x04"
               "Back\0") +
             kJPEG}},
       6000,
       {}},
      {"frames without a successor",
       {{"TT2", L("Plain title")}, {"XYZ", xyz}, {"EQU", equ}, {"CRM", crm}, {"TP1", L("Artist")}},
       0,
       {{"XXYZ", xyz}, {"EQUA", equ}, {"XCRM", crm}}},
  };
}

}  // namespace

TEST(ID3v22Save, EveryFrameKeptUnderTheNameOtherReadersGiveIt) {
  REQUIRE_ENGINE_TOOLS();
  testsupport::ScopedEnv page("TAGVANE_CODEPAGE", "1252");
  TempDir dir;
  const std::string audio = dir.file("audio.mp3");
  Must(
      "ffmpeg -v error -f lavfi -i sine=frequency=440:duration=1 -c:a libmp3lame -b:a 64k -write_xing 0 "
      "-id3v2_version 0 " +
      Quote(audio));
  const std::string audioBytes = ReadAll(audio);
  ASSERT_FALSE(audioBytes.empty());

  std::map<std::string, std::string> upgrades;  // mutagen's 2.2 identifier → its successor
  std::set<std::string> dropped;  // the ones mutagen reads and then drops
  std::istringstream table(Must(Script(dir) + " upgrades"));
  for (std::string word, v22, v23; table >> word >> v22 >> v23;) {
    if (word == "upgrade") upgrades[v22] = v23;
    else dropped.insert(v22);
  }
  ASSERT_TRUE(upgrades.count("TCP"));

  const std::vector<Case> cases = Cases();
  // The fixtures cover every identifier mutagen upgrades.
  std::set<std::string> covered;
  for (const Case& c : cases)
    for (const Frame22& f : c.frames) covered.insert(f.id);
  for (const auto& [v22, v23] : upgrades) EXPECT_TRUE(covered.count(v22)) << "no fixture frame " << v22;

  const std::u16string newTitle = u"Новое название";
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir.file("case" + std::to_string(n++) + ".mp3");
    const std::string tag = Tag22(c.frames, c.padding);
    WriteAll(file, tag + audioBytes);
    const View before = ViewOf(dir, file);
    ASSERT_EQ(before.version, "2.2.0");
    EXPECT_TRUE(before.warnings.empty());
    // mutagen understood every fixture frame it keeps, those it upgrades under their new name.
    std::size_t kept = 0;
    for (const Frame22& f : c.frames) kept += dropped.count(f.id) ? 0 : 1;
    EXPECT_EQ(before.frames.size() + before.unknown.size(), kept);
    std::set<std::string> names;
    for (const auto& [key, value] : before.frames) names.insert(key.substr(0, 4));
    for (const Frame22& f : c.frames) {
      if (upgrades.count(f.id)) {
        EXPECT_TRUE(names.count(upgrades[f.id])) << f.id;
      }
    }
    const std::string md5 = AudioMD5(file);
    ASSERT_NE(md5.find("MD5="), std::string::npos);

    TAudioFile engine;
    engine.SetTagMode(2);
    engine.FileName = W(file);
    ASSERT_TRUE(engine.LoadFile());
    engine.Tag.Title = newTitle;
    engine.SelectNoFields(engine.Fields);
    engine.Fields[tfTitle] = true;
    ASSERT_TRUE(engine.SaveFile());

    const View after = ViewOf(dir, file);
    EXPECT_EQ(after.version, "2.3.0");
    for (const std::string& w : after.warnings) ADD_FAILURE() << "mutagen warns: " << w;
    // Every value as before, the title changed.
    auto expected = before.frames;
    expected["TIT2"] = R"({"text": [")" + WideToUTF8(newTitle) + R"("]})";
    EXPECT_EQ(after.frames, expected);
    // The frames mutagen passes over, with their bodies as the fixture wrote them.
    EXPECT_EQ(after.unknown, (std::multimap<std::string, std::string>(c.keptRaw.begin(), c.keptRaw.end())));
    EXPECT_EQ(AudioMD5(file), md5);
    if (c.padding > 0) {
      EXPECT_EQ(static_cast<std::size_t>(ID3v2TagSize(file)), tag.size()) << "not in place";
    }

    // Our own later load maps every kept frame back to a 2.2 identifier of this tag.
    std::set<std::string> ids;
    for (const Frame22& f : c.frames) ids.insert(f.id);
    TDID3v2 back;
    ASSERT_TRUE(back.LoadTag(file));
    ASSERT_GT(back.OtherFrames.Count(), 0);
    for (int i = 0; i < back.OtherFrames.Count(); ++i) {
      const std::string& kept = back.OtherFrames[i].FrameID;
      const std::string id = tags::id3::FrameIDToV22(kept);
      EXPECT_TRUE(ids.count(id)) << kept << " → " << id;
      EXPECT_EQ(tags::id3::FrameIDFromV22(id), kept);
    }

    // A second load and save changes nothing.
    const std::string saved = ReadAll(file);
    ASSERT_TRUE(engine.LoadFile());
    EXPECT_EQ(engine.Tag.Title, newTitle);
    ASSERT_TRUE(engine.SaveFile());
    EXPECT_EQ(ReadAll(file), saved);
  }
}

// Frames whose 2.3 layout depends on what they hold: a link names the linked frame as it
// is saved, and a picture too short for the picture layout is kept as it is.
TEST(ID3v22Save, LinksAndDamagedPicturesKept) {
  REQUIRE_ENGINE_TOOLS();
  TempDir dir;
  const std::string file = dir.file("edge.mp3");
  const std::string shortPicture = BYTES("\0PN");
  WriteAll(file,
           Tag22({{"TT2", L("Title")},
                  {"XYZ", "abc"},
                  {"LNK", BYTES("XYZhttp://example.org/x\0id")},
                  {"LNK", BYTES("TT2http://example.org/t\0")},
                  {"PIC", shortPicture}},
                 0) +
               std::string(512, '\xAA'));
  TDID3v2 tag;
  ASSERT_TRUE(tag.LoadTag(file));
  ASSERT_TRUE(tag.SaveTag(file));
  const View after = ViewOf(dir, file);
  EXPECT_EQ(after.version, "2.3.0");
  EXPECT_TRUE(after.warnings.empty());
  EXPECT_EQ(after.frames.count("LINK:XXYZ:http://example.org/x:id"), 1u);
  EXPECT_EQ(after.frames.count("LINK:TIT2:http://example.org/t:"), 1u);
  EXPECT_EQ(after.unknown, (std::multimap<std::string, std::string>{{"XXYZ", "abc"}, {"XPIC", shortPicture}}));
  EXPECT_EQ(ReadAll(file).substr(static_cast<std::size_t>(ID3v2TagSize(file))), std::string(512, '\xAA'));
}

}  // namespace id3v22_save_test
