// Cross-checks with independent tools: files tagged by them read here as mutagen reads
// them, and files we save stay sound for them.
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tags/QUMA_ID3v2.h"
#include "tags/QUMA_ID3v2_Internal.h"
#include "tests/support/TestSupport.h"

using testsupport::DataDir;
using testsupport::ReadAll;
using testsupport::TempDir;
using testsupport::WriteAll;

namespace id3v2_tools_test {
namespace {

const std::string kPython = "/usr/bin/python3";

std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string CrossCheck() { return kPython + " " + Quote((DataDir() / "id3" / "crosscheck.py").string()); }

std::string AudioMD5(const std::string& file) {
  std::string out;
  testsupport::Run("ffmpeg -loglevel error -i " + Quote(file) + " -map 0:a -c copy -f md5 - 2>/dev/null", &out);
  return out;
}

// The raw body of the first frame with that identifier in a tag's bytes.
std::string FrameBodyOf(const std::string& bytes, const std::string& id) {
  tags::id3::ParsedTag parsed;
  tags::id3::ParseTag(bytes, parsed);
  for (const auto& f : parsed.Frames)
    if (f.ID == id) return f.Body;
  return "<none>";
}

struct Writer {
  const char* name;
  std::string command;  // IN is the untagged MP3, OUT the file to tag
};

std::string Fill(std::string command, const std::string& in, const std::string& out) {
  for (auto [key, value] : {std::pair<std::string, std::string>{"IN", in}, {"OUT", out}})
    for (std::size_t p; (p = command.find("{" + key + "}")) != std::string::npos;)
      command.replace(p, key.size() + 2, Quote(value));
  return command;
}

}  // namespace

TEST(ID3v2Tools, ReadLikeMutagenAndSaveSoundFiles) {
  for (const char* tool : {"ffmpeg", "eyeD3", "id3v2", "/usr/bin/python3"}) REQUIRE_TOOL(tool);
  ASSERT_EQ(testsupport::Run(kPython + " -c 'import mutagen'"), 0) << "mutagen for /usr/bin/python3";
  const char* old = std::getenv("TAGVANE_CODEPAGE");
  std::string oldPage = old ? old : "";
  setenv("TAGVANE_CODEPAGE", "1252", 1);

  TempDir dir;
  std::string base = dir.file("base.mp3");
  ASSERT_EQ(
      testsupport::Run("ffmpeg -loglevel error -f lavfi -i anullsrc=r=44100:cl=stereo -t 1 -c:a libmp3lame -b:a 64k "
                       "-write_xing 0 -id3v2_version 0 " +
                       Quote(base)),
      0);
  const std::string ffmeta =
      " -metadata title='Песня' -metadata artist='歌手' -metadata album='Альбом' "
      "-metadata comment='Комментарий' -metadata genre='Rock' -metadata track=4 ";
  const Writer writers[] = {
      {"mutagen 2.4 UTF-8", "cp {IN} {OUT} && " + CrossCheck() + " mutagen {OUT} 4 3"},
      {"mutagen 2.3 UTF-16", "cp {IN} {OUT} && " + CrossCheck() + " mutagen {OUT} 3 1"},
      {"eyeD3 2.4",
       "cp {IN} {OUT} && eyeD3 -Q --no-color -t 'Заголовок' -a 'アーティスト' -A Album -G Rock -n 3 -N 12 "
       "-c 'eyeD3 comment' --add-comment 'second:desc:deu' --bpm 99 {OUT} >/dev/null 2>&1"},
      {"eyeD3 2.3",
       "cp {IN} {OUT} && eyeD3 -Q --no-color --to-v2.3 -t 'Заголовок' -a 'Artist' -G 'Rock (Live)' "
       "-c 'Notiz' {OUT} >/dev/null 2>&1"},
      {"id3v2 tool",
       "cp {IN} {OUT} && id3v2 -2 -t 'Tool Title' -a 'Tool Artist' -A 'Tool Album' -c 'Tool note' "
       "-T 3/9 -g 17 -y 1999 {OUT}"},
      {"ffmpeg 2.3", "ffmpeg -loglevel error -i {IN} -c copy -id3v2_version 3" + ffmeta + "{OUT}"},
      {"ffmpeg 2.4", "ffmpeg -loglevel error -i {IN} -c copy -id3v2_version 4" + ffmeta + "{OUT}"},
  };
  // Each step's mutagen checks run in one process for every file (Python's start and
  // mutagen's import cost more than a file's check), and eyeD3 reads all the saved files at once.
  std::vector<std::string> files, md5s;
  std::string all;
  for (const Writer& w : writers) {
    SCOPED_TRACE(w.name);
    files.push_back(dir.file("w" + std::to_string(files.size()) + ".mp3"));
    all += " " + Quote(files.back());
    ASSERT_EQ(testsupport::Run(Fill(w.command, base, files.back())), 0);
  }
  std::string out;
  EXPECT_EQ(testsupport::Run(CrossCheck() + " read " + Quote(TAGVANE_TAGDUMP) + all, &out), 0) << out;
  ASSERT_EQ(testsupport::Run(CrossCheck() + " keys" + all), 0);
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(writers[i].name);
    md5s.push_back(AudioMD5(files[i]));
    ASSERT_NE(md5s.back().find("MD5="), std::string::npos) << md5s.back();
    TDID3v2 tag;
    ASSERT_TRUE(tag.LoadTag(files[i]));
    ASSERT_TRUE(tag.Exists);
    tag.Title = "Новый 新しい";
    ASSERT_TRUE(tag.SaveTag(files[i]));
  }

  // mutagen: no warning, version 2.4 where it was, else 2.3, every frame kept; and it reads what we read.
  EXPECT_EQ(testsupport::Run(CrossCheck() + " same" + all, &out), 0) << out;
  EXPECT_EQ(testsupport::Run(CrossCheck() + " read " + Quote(TAGVANE_TAGDUMP) + all, &out), 0) << out;
  // eyeD3 reads them without a complaint, each file's title ours.
  EXPECT_EQ(testsupport::Run("eyeD3 --no-color" + all + " 2>&1", &out), 0);
  std::size_t titles = 0, ours = 0;
  for (std::size_t at = 0; (at = out.find("title:", at)) != std::string::npos; at += 6) {
    ++titles;
    ours += out.compare(at, std::string("title: Новый 新しい").size(), "title: Новый 新しい") == 0;
  }
  EXPECT_EQ(titles, files.size()) << out;
  EXPECT_EQ(ours, files.size()) << out;
  for (const char* bad : {"Warning", "WARNING", "Error", "ERROR"}) EXPECT_EQ(out.find(bad), std::string::npos) << out;
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(writers[i].name);
    // Exactly one ID3v2 tag, at most one ID3v1 tag, the audio untouched.
    std::string bytes = ReadAll(files[i]);
    std::size_t tagSize = static_cast<std::size_t>(ID3v2TagSize(files[i]));
    ASSERT_GT(tagSize, 0u);
    EXPECT_NE(bytes.compare(tagSize, 3, "ID3"), 0);
    if (HasID3v1Tag(files[i])) {
      EXPECT_NE(bytes.compare(bytes.size() - 256, 3, "TAG"), 0);
    }
    EXPECT_EQ(AudioMD5(files[i]), md5s[i]);
  }
  old ? setenv("TAGVANE_CODEPAGE", oldPage.c_str(), 1) : unsetenv("TAGVANE_CODEPAGE");
}

// A frame's bytes are what its encoding byte says, for every reader: encoding 0 only for
// ISO-8859-1 text that the legacy page reads back as it was, UTF-16 otherwise; frames the
// save did not change keep their bytes, UTF-16 ones stay UTF-16.
TEST(ID3v2Tools, EncodingByteMatchesTheBytes) {
  REQUIRE_TOOL("/usr/bin/python3");
  ASSERT_EQ(testsupport::Run(kPython + " -c 'import mutagen'"), 0) << "mutagen for /usr/bin/python3";
  TempDir dir;
  const std::string fixture = dir.file("fixture.mp3");
  WriteAll(fixture, std::string(4000, '\0'));
  ASSERT_EQ(testsupport::Run(kPython + " -c " +
                             Quote("import sys\nfrom mutagen import id3\nt = id3.ID3()\n"
                                   "t.add(id3.TIT2(encoding=0, text='Old'))\n"
                                   "t.add(id3.TALB(encoding=1, text='Album \u2013 live'))\n"
                                   "t.add(id3.TPE1(encoding=1, text='Artist \u2013 one'))\n"
                                   "t.add(id3.TPE2(encoding=0, text='Band caf\u00e9'))\n"
                                   "t.add(id3.COMM(encoding=1, lang='eng', desc='', text='Comment \u2013 x'))\n"
                                   "t.add(id3.USLT(encoding=1, lang='eng', desc='', text='Lyrics \u2013 y'))\n"
                                   "t.save(sys.argv[1], v2_version=3)\n") +
                             " " + Quote(fixture)),
            0);
  // Each frame as mutagen reads it: identifier, encoding byte, text.
  auto frames = [](const std::string& file) {
    std::string out;
    EXPECT_EQ(testsupport::Run(kPython + " -c " +
                                   Quote("import sys\nfrom mutagen import id3\nt = id3.ID3(sys.argv[1])\n"
                                         "print(t.version)\n"
                                         "for k in sorted(t): print(k, int(t[k].encoding), str(t[k]))\n") +
                                   " " + Quote(file),
                               &out),
              0);
    return out;
  };
  const std::string before = frames(fixture);
  const std::string fixtureBytes = ReadAll(fixture);
  const struct {
    const char* page;
    std::string title;
    int encoding;
  } cases[] = {
      {"1252", "Plain title", 0},
      {"1252", "Café ÿ", 0},
      {"1251", "Café ÿ", 1},  // 1251 would read its Latin-1 bytes as Cyrillic
      {"1252", "Don’t Stop — Live €5 “q”", 1},
      {"1251", "Кино", 1},
      {"1252", "Кино", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.page) + " " + c.title);
    testsupport::ScopedEnv page("TAGVANE_CODEPAGE", c.page);
    const std::string file = dir.file("a.mp3");
    WriteAll(file, fixtureBytes);
    TDID3v2 tag;
    ASSERT_TRUE(tag.LoadTag(file));
    tag.Title = c.title;
    ASSERT_TRUE(tag.SaveTag(file));
    std::string expected = before;
    const std::string old = "TIT2 0 Old";
    expected.replace(expected.find(old), old.size(), "TIT2 " + std::to_string(c.encoding) + " " + c.title);
    EXPECT_EQ(frames(file), expected);
    // The untouched frames keep their bodies byte for byte.
    for (const char* id : {"TALB", "TPE1", "TPE2", "COMM", "USLT"})
      EXPECT_TRUE(FrameBodyOf(ReadAll(file), id) == FrameBodyOf(fixtureBytes, id)) << id;
    ASSERT_TRUE(tag.LoadTag(file));
    EXPECT_EQ(tag.Title, c.title);
    EXPECT_EQ(tag.Album, "Album – live");
  }
}

// The hand-made files read the same here as in mutagen, and stay sound after a save.
TEST(ID3v2Tools, HandMadeFixturesAgreeWithMutagen) {
  REQUIRE_TOOL("/usr/bin/python3");
  ASSERT_EQ(testsupport::Run(kPython + " -c 'import mutagen'"), 0);
  setenv("TAGVANE_CODEPAGE", "1252", 1);
  TempDir dir;
  std::string all;
  const char* names[] = {"v22.mp3",      "exthdr23.mp3",     "exthdr24.mp3",     "unsync23.mp3",
                         "unsync24.mp3", "compressed23.mp3", "compressed24.mp3", "footer24.mp3"};
  for (const char* name : names) {
    WriteAll(dir.file(name), ReadAll(DataDir() / "id3" / name));
    all += " " + Quote(dir.file(name));
  }
  std::string out;
  EXPECT_EQ(testsupport::Run(CrossCheck() + " read " + Quote(TAGVANE_TAGDUMP) + all, &out), 0) << out;
  ASSERT_EQ(testsupport::Run(CrossCheck() + " keys" + all), 0);
  for (const char* name : names) {
    SCOPED_TRACE(name);
    TDID3v2 tag;
    ASSERT_TRUE(tag.LoadTag(dir.file(name)));
    ASSERT_TRUE(tag.SaveTag(dir.file(name)));
  }
  EXPECT_EQ(testsupport::Run(CrossCheck() + " same" + all, &out), 0) << out;
  unsetenv("TAGVANE_CODEPAGE");
}

}  // namespace id3v2_tools_test
