// The extension table is the one place an extension's meaning is declared: the file-type
// tabs, the format descriptions and the desktop entry's MIME types must agree with it.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "engine/QUMA.h"
#include "tests/support/TestSupport.h"

namespace {

// A set, so the order and repeats in a list don't count, and empty items are dropped: "a;b;;a"
// gives {a, b}.
std::set<std::string> SplitList(const std::string& text) {
  std::set<std::string> out;
  std::istringstream in(text);
  std::string item;
  while (std::getline(in, item, ';'))
    if (!item.empty()) out.insert(item);
  return out;
}

}  // namespace

TEST(ExtensionTable, FileTypeTabsListTheTablesExtensions) {
  for (const TFileTypeGroup& group : QUMA_FILE_TYPES) {
    SCOPED_TRACE(group.Name);
    const int number = std::stoi(group.Number);
    std::set<std::string> expected;
    // Group 0 gathers the rows flagged AllMusic, another group the rows whose FileType is its
    // number. The + 1 skips the row's leading dot, as the tabs list bare extensions.
    for (const TAudioExtension& row : QUMA_AUDIO_EXTENSIONS)
      if (number == 0 ? row.AllMusic : row.FileType == number) expected.insert(row.Extension + 1);
    EXPECT_EQ(SplitList(group.Extensions), expected);
  }
}

TEST(ExtensionTable, KindsFollowTheTableAndTheTagMode) {
  TAudioFile engine(TAudioFile::TReaderOnly{});
  for (const TAudioExtension& row : QUMA_AUDIO_EXTENSIONS) {
    SCOPED_TRACE(row.Extension);
    for (std::uint8_t mode : {1, 2}) {
      engine.SetTagMode(mode);
      for (const char* base : {"/x/song", "/x/SONG"}) {
        std::string ext = row.Extension;
        // base[3] is the first letter after "/x/", so "/x/SONG" gets the extension in capitals:
        // case must not change the result.
        if (base[3] == 'S')
          for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        engine.FileName = UTF8ToWide(base + ext);
        // A row with ByTagMode has its kind from the mode (1 gives fkMpegID3v1, 2 gives
        // fkMpegID3v2); another row keeps Kind in either mode.
        const int expected = row.ByTagMode ? int(mode == 1 ? fkMpegID3v1 : fkMpegID3v2) : int(row.Kind);
        EXPECT_EQ(engine.GetFormatKind(), expected) << ext;
        EXPECT_EQ(TAudioFile::GetFileTypeGroup(ext), row.FileType) << ext;
      }
    }
  }
  engine.FileName = u"/x/song.wav";
  EXPECT_EQ(engine.GetFormatKind(), fkUnknown);
  EXPECT_EQ(TAudioFile::GetFileTypeGroup(".wav"), -10);
  // The lookup takes the whole extension: a longer one is not matched by its beginning.
  EXPECT_EQ(AudioExtensionOf(".mp3x"), nullptr);
  EXPECT_EQ(AudioExtensionOf(""), nullptr);
  // Each described kind names an extension that loads as that kind.
  for (int kind = 1; kind < QUMA_FORMAT_KINDS; ++kind) {
    const TAudioExtension* row = AudioExtensionOf(QUMA_FORMATS[kind].Extension);
    ASSERT_NE(row, nullptr) << kind;
    // A ByTagMode row holds one Kind but also loads as fkMpegID3v1 in mode 1, so that kind is
    // accepted too.
    EXPECT_TRUE(row->Kind == kind || (row->ByTagMode && kind == fkMpegID3v1)) << kind;
  }
}

TEST(ExtensionTable, DesktopEntryOffersTheTablesMimeTypes) {
  // The entry the build's configuration wrote (and cmake --install lays).
  const std::string desktop = TAGVANE_DESKTOP_ENTRY;
  std::ifstream in(desktop);
  ASSERT_TRUE(in) << desktop;
  std::string line, listed;
  while (std::getline(in, line))
    if (line.rfind("MimeType=", 0) == 0) listed = line.substr(9);
  std::set<std::string> expected;
  for (const TAudioExtension& row : QUMA_AUDIO_EXTENSIONS)
    for (const std::string& type : SplitList(row.MimeTypes)) expected.insert(type);
  // Without this check an empty table and an entry with no MimeType line would compare equal and
  // pass.
  EXPECT_FALSE(expected.empty());
  EXPECT_EQ(SplitList(listed), expected);
}
