// The tag-dump tool: files it cannot read are reported (stderr, exit status 1), readers
// that do not recognise a file are shown as null, and APEv2 tags are shown.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "tests/support/TestSupport.h"

using testsupport::TempDir;
using testsupport::WriteAll;

namespace {

// Makes one shell word of any text. Inside single quotes the shell takes everything literally, so
// the Python snippets below keep their newlines and double quotes. A single quote can't stand
// there, so it closes the word, adds an escaped quote and opens the word again: it's becomes
// 'it'\''s'.
std::string DumpQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The REQUIRE_TOOL lines below spell out this same path; change them together, or a test may check
// for one interpreter and run another.
const std::string kDumpPython = "/usr/bin/python3";

// Runs the tool twice per case, because the message has to appear in two places: on stderr for a
// person and in the JSON for a program.
TEST(Tagdump, FilesWithNothingToReadFailWithAMessage) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("folder"));
  WriteAll(dir.file("empty.mp3"), "");
  // The seed is fixed and the standard defines the output of mt19937, so the noise is the same on
  // each run. With a changing seed, a chance byte pattern could be taken for a tag or an audio
  // frame.
  std::mt19937 random(17);
  std::string noise(8192, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  WriteAll(dir.file("noise.mp3"), noise);
  const struct {
    const char* name;
    const char* message;
  } cases[] = {{"missing.mp3", "no such file"},
               {"folder", "not a readable regular file"},
               {"empty.mp3", "no tag or audio stream recognised"},
               {"noise.mp3", "no tag or audio stream recognised"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir.file(c.name);
    std::string err;
    // The order of the redirections matters: stderr is first pointed at the captured output, then
    // stdout alone is discarded. The other way round, both would be discarded and err would stay
    // empty.
    EXPECT_EQ(testsupport::Run(DumpQuote(TAGVANE_TAGDUMP) + " " + DumpQuote(file) + " 2>&1 >/dev/null", &err), 1);
    EXPECT_EQ(err, "tagdump: " + file + ": " + c.message + "\n");
    std::string out;
    // Now stderr is discarded and the JSON is kept. The exit status was already checked by the
    // first run.
    testsupport::Run(DumpQuote(TAGVANE_TAGDUMP) + " " + DumpQuote(file) + " 2>/dev/null", &out);
    // A plain text search, so it also depends on the single space the tool prints after the colon.
    EXPECT_NE(out.find("\"error\": \"" + std::string(c.message) + "\""), std::string::npos) << out;
  }
}

// A tag written by mutagen must come back through the tool with its non-ASCII text intact. Mood
// has a field of its own, while Custom has none and has to turn up under otherItems.
TEST(Tagdump, ShowsTheAPEv2TagOfAnMP3AndOnlyTheReadersThatKnowTheFile) {
  REQUIRE_TOOL("ffmpeg");
  REQUIRE_TOOL("/usr/bin/python3");
  TempDir dir;
  const std::string file = dir.file("ape.mp3");
  // No sample rate is given, so the file gets the 44100 Hz default of the sine source, which the
  // script below expects.
  ASSERT_EQ(testsupport::Run("ffmpeg -v error -y -f lavfi -i sine=d=1 -ac 2 " + DumpQuote(file)), 0);
  ASSERT_EQ(testsupport::Run(kDumpPython + " -c " +
                             DumpQuote("import sys\n"
                                       "from mutagen.apev2 import APEv2\n"
                                       "t = APEv2()\n"
                                       "t['Title'] = 'Группа крови'\n"
                                       "t['Artist'] = 'Кино'\n"
                                       "t['Mood'] = 'calm'\n"
                                       "t['Custom'] = 'kept'\n"
                                       "t.save(sys.argv[1])\n") +
                             " " + DumpQuote(file)),
            0);
  std::string out;
  // The status of a pipeline is that of its last command, here Python: a failed assert gives a
  // nonzero status, but the tool's own status is not seen. The tool prints an array, and [0] is
  // the entry for the one file given.
  ASSERT_EQ(
      testsupport::Run(DumpQuote(TAGVANE_TAGDUMP) + " " + DumpQuote(file) + " | " + kDumpPython + " -c " +
                           DumpQuote("import json, sys\n"
                                     "d = json.load(sys.stdin)[0]\n"
                                     "a = d['apev2']\n"
                                     "assert a['read'] and a['fields']['Title'] == 'Группа крови', a\n"
                                     "assert a['fields']['Artist'] == 'Кино' and a['fields']['Mood'] == 'calm', a\n"
                                     "assert [i['key'] for i in a['otherItems']] == ['Custom'], a\n"
                                     "assert d['stream']['mpeg']['sampleRate'] == 44100, d\n"
                                     "for absent in ('musepack', 'monkey', 'flac'):\n"
                                     "    assert d['stream'][absent] is None, absent\n"
                                     "assert d['ogg'] is None and d['wma'] is None and d['id3v1'] is None, d\n"
                                     "print('ok')\n"),
                       &out),
      0)
      << out;
  EXPECT_EQ(out, "ok\n");
}

// The expected values are mostly read from the same file by mutagen, so vendor text, picture data
// and bit rate need not be written down here.
TEST(Tagdump, ShowsFLACCommentsAndPicturesAsOGGs) {
  REQUIRE_TOOL("ffmpeg");
  REQUIRE_TOOL("metaflac");
  REQUIRE_TOOL("/usr/bin/python3");
  TempDir dir;
  const std::string file = dir.file("song.flac");
  const std::string cover = dir.file("cover.png");
  ASSERT_EQ(testsupport::Run("ffmpeg -v error -y -f lavfi -i sine=d=2 -ac 2 " + DumpQuote(file)), 0);
  ASSERT_EQ(testsupport::Run("ffmpeg -v error -y -f lavfi -i color=red:s=8x6 -frames:v 1 " + DumpQuote(cover)), 0);
  // Removing all tags first clears what ffmpeg wrote, so otherComments can be compared as a whole
  // list. Of the two ARTIST values the first becomes the Artist field and the second has to show
  // among the other comments. The empty parts of the picture specification leave the MIME type and
  // dimensions for metaflac to find in the file.
  ASSERT_EQ(testsupport::Run("metaflac --remove-all-tags --set-tag='TITLE=Группа крови' --set-tag=ARTIST=Кино "
                             "--set-tag=ARTIST=東京事変 --set-tag='ALBUM=Älbum' --set-tag=CUSTOM=kept "
                             "--import-picture-from='3||Обложка||" +
                             cover + "' " + DumpQuote(file)),
            0);
  std::string out;
  // The bit rates may differ by 2 percent; mutagen gives bits per second, hence the division by
  // 1000.
  ASSERT_EQ(testsupport::Run(
                DumpQuote(TAGVANE_TAGDUMP) + " " + DumpQuote(file) + " | " + kDumpPython + " -c " +
                    DumpQuote("import json, sys, mutagen.flac\n"
                              "d = json.load(sys.stdin)[0]\n"
                              "m = mutagen.flac.FLAC(sys.argv[1])\n"
                              "f = d['flacComments']\n"
                              "assert d['ogg'] is None and d['id3v2'] is None, d\n"
                              "assert f['read'] and f['hasTags'] and f['vendor'] == m.tags.vendor, f\n"
                              "assert f['Title'] == m['TITLE'][0] and f['Album'] == m['ALBUM'][0], f\n"
                              "assert f['Artist'] == m['ARTIST'][0], f\n"
                              "assert f['otherComments'] == ['ARTIST=' + m['ARTIST'][1], 'CUSTOM=kept'], f\n"
                              "p = m.pictures[0]\n"
                              "assert f['pictures'] == [{'type': 3, 'mime': p.mime, 'description': p.desc,\n"
                              "    'width': p.width, 'height': p.height, 'size': len(p.data)}], f\n"
                              "s = d['stream']['flac']\n"
                              "assert abs(s['bitRate'] - m.info.bitrate / 1000) <= m.info.bitrate / 1000 * 0.02, s\n"
                              "print('ok')\n") +
                    " " + DumpQuote(file),
                &out),
            0)
      << out;
  EXPECT_EQ(out, "ok\n");
}

}  // namespace
