// Remembered lists and genres: the two files against golden copies, the folder
// order, the genre flags and the value lists.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <numeric>
#include <gtest/gtest.h>

#include "tags/QUMA_QL.h"
#include "tests/support/PipeGuard.h"
#include "tests/support/TestSupport.h"

using testsupport::DataDir;
using testsupport::PipeGuard;
using testsupport::ReadAll;
using testsupport::TempDir;
using testsupport::WriteAll;
namespace fs = std::filesystem;

namespace {

// Copies in list order, so comparing the result checks the order too.
std::vector<std::string> Lines(const TStrings& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.Count(); ++i) out.push_back(list.Strings(i));
  return out;
}

std::vector<std::u16string> Lines(const TWideStrings& list) {
  std::vector<std::u16string> out;
  for (int i = 0; i < list.Count(); ++i) out.push_back(list.Strings(i));
  return out;
}

// The numbers 0 to QL_GENRE_COUNT - 1, for the case where every standard genre is off.
std::vector<int> AllGenres() {
  std::vector<int> all(QL_GENRE_COUNT);
  std::iota(all.begin(), all.end(), 0);
  return all;
}

std::string Golden(const char* name) { return ReadAll(DataDir() / "ql" / name); }

// A Setup folder holding a copy of a golden file.
struct SetupWith {
  // Without a golden name the folder stays empty, ready for a test to write its own file. The
  // second name stores the copy under another one, as folders_utf16.dat has to be called
  // folders.dat to be loaded.
  explicit SetupWith(const char* golden, const char* as = nullptr) {
    fs::create_directories(folder);
    if (golden) WriteAll(folder / (as ? as : golden), Golden(golden));
  }
  // Must stay declared before folder: members are initialised in this order, and folder is built
  // from dir.path().
  TempDir dir;
  fs::path folder = dir.path() / "Setup";
};

}  // namespace

TEST(QuickList, DefaultsWithoutFiles) {
  TempDir dir;
  fs::path setup = dir.path() / "deep" / "er" / "Setup";
  TQuickList ql(setup.string());
  EXPECT_TRUE(fs::is_directory(setup));  // made with its missing parents
  for (bool flag : ql.GenreFlags) EXPECT_TRUE(flag);
  // With all flags on, every standard genre is in the list.
  ASSERT_EQ(ql.Genres.Count(), QL_GENRE_COUNT);
  EXPECT_TRUE(ql.Genres.Sorted());
  EXPECT_EQ(ql.Genres.Strings(0), "A capella");
  EXPECT_EQ(ql.CustomGenres.Count(), 0);
  EXPECT_EQ(ql.Folders.Count(), 0);
  // StandardGenre goes by genre number, unlike the sorted Genres list, and gives an empty text
  // past the last number, 147.
  EXPECT_EQ(TQuickList::StandardGenre(17), "Rock");
  EXPECT_EQ(TQuickList::StandardGenre(147), "Synthpop");
  EXPECT_EQ(TQuickList::StandardGenre(148), "");
}

TEST(QuickList, GenresFileAsGolden) {
  SetupWith setup("genres_custom.dat");
  TQuickList ql(setup.folder.string());
  // Character n of the file's first line is the flag of genre n, and '0' turns it off. The golden
  // file turns off 1, 17 and 147.
  EXPECT_FALSE(ql.GenreFlags[1]);
  EXPECT_FALSE(ql.GenreFlags[17]);
  EXPECT_FALSE(ql.GenreFlags[147]);
  EXPECT_TRUE(ql.GenreFlags[0]);
  EXPECT_EQ(Lines(ql.CustomGenres), (std::vector<std::string>{"Chiptune", "Вейпорвейв", "Synthwave"}));
  // 148 standard genres less the three that are off, plus three custom ones.
  EXPECT_EQ(ql.Genres.Count(), 145 + 3);
  int index;
  EXPECT_FALSE(ql.Genres.Find("Rock", index));
  EXPECT_FALSE(ql.Genres.Find("Classic Rock", index));
  EXPECT_TRUE(ql.Genres.Find("Chiptune", index));
  EXPECT_TRUE(ql.Genres.Find("Вейпорвейв", index));
  for (int i = 1; i < ql.Genres.Count(); ++i)
    EXPECT_LE(AnsiCompareText(ql.Genres.Strings(i - 1), ql.Genres.Strings(i)), 0) << i;

  // Saved unchanged, the file is the same bytes; the flag line is not left in the list.
  fs::remove(setup.folder / "genres_custom.dat");
  ql.SaveGenres();
  // The file was removed just before the save, so equal bytes can only come from a fresh write.
  EXPECT_EQ(ReadAll(setup.folder / "genres_custom.dat"), Golden("genres_custom.dat"));
  EXPECT_EQ(ql.CustomGenres.Count(), 3);

  // A cancelled edit still rewrites the file with the unchanged state.
  fs::remove(setup.folder / "genres_custom.dat");
  TStringList ignored;
  ignored.Add("Ignored");
  // With false as the first argument neither the Blues flag nor the new custom list is taken over.
  ql.ApplyGenresEdit(false, {{"Blues", false}}, ignored);
  EXPECT_EQ(ReadAll(setup.folder / "genres_custom.dat"), Golden("genres_custom.dat"));

  // A confirmed one sets flags by name and replaces the custom genres.
  TStringList custom;
  custom.Add("Нойз");
  // Only the genres named here change. Classic Rock, which is not named, stays off, and a name
  // that is no standard genre is skipped.
  ql.ApplyGenresEdit(true, {{"Blues", false}, {"Rock", true}, {"Not a genre", false}}, custom);
  EXPECT_FALSE(ql.GenreFlags[0]);
  EXPECT_TRUE(ql.GenreFlags[17]);
  EXPECT_EQ(Lines(ql.CustomGenres), std::vector<std::string>{"Нойз"});
  std::string expected = Golden("genres_custom.dat");
  // Blues is genre 0 and Rock genre 17, so their flags are the characters at those positions.
  expected[0] = '0';
  expected[17] = '1';
  // The first 150 bytes are the 148 flags and their line break; all after them is the custom list,
  // now a single name.
  expected = expected.substr(0, 150) + "Нойз\r\n";
  EXPECT_EQ(ReadAll(setup.folder / "genres_custom.dat"), expected);
  TQuickList again(setup.folder.string());
  EXPECT_EQ(again.GenreFlags, ql.GenreFlags);
  EXPECT_EQ(Lines(again.Genres), Lines(ql.Genres));
}

TEST(QuickList, GenreFlagLines) {
  struct Case {
    const char* name;
    std::string file;
    std::vector<int> disabled;  // every other genre is enabled
    std::vector<std::string> custom;
  };
  // A flag missing from a short line counts as on, and characters past the 148th are ignored: in
  // the long line only the first of the 60 zeros, at position 147, has an effect. The padded line
  // is trimmed before it is read, so its '0' belongs to genre 0 and not to genre 2.
  const Case cases[] = {
      {"all off and one custom", std::string(148, '0') + "\r\nChiptune\r\n", AllGenres(), {"Chiptune"}},
      {"short line", "00\r\n", {0, 1}, {}},
      {"long line", std::string(147, '1') + std::string(60, '0') + "\r\n", {147}, {}},
      {"padded line", "  0\t\r\nX\r\n", {0}, {"X"}},
      {"empty file", "", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetupWith setup(nullptr);
    WriteAll(setup.folder / "genres_custom.dat", c.file);
    TQuickList ql(setup.folder.string());
    // True only for the first case: with all standard genres off, the list holds just the custom
    // one.
    if (c.custom.size() == 1 && c.disabled.size() == 148) {
      EXPECT_EQ(Lines(ql.Genres), std::vector<std::string>{"Chiptune"});
    }
    std::vector<int> disabled;
    for (int i = 0; i < QL_GENRE_COUNT; ++i)
      if (!ql.GenreFlags[i]) disabled.push_back(i);
    EXPECT_EQ(disabled, c.disabled);
    // For the short line this is 148 - 2 + 0 = 146.
    EXPECT_EQ(ql.Genres.Count(), 148 - static_cast<int>(c.disabled.size()) + static_cast<int>(c.custom.size()));
    EXPECT_EQ(Lines(ql.CustomGenres), c.custom);
  }
}

TEST(QuickList, FoldersKeepTheirFormAndOrder) {
  // One path in Windows form and two in Unix form, since the list must keep each text as it
  // stands.
  const std::u16string a = u"/home/user/Music/Альбом", b = u"C:\\Music\\日本の音楽", c = u"/srv/music";
  for (const char* golden : {"folders.dat", "folders_utf16.dat"}) {
    SCOPED_TRACE(golden);
    bool utf16 = std::string(golden).find("16") != std::string::npos;
    SetupWith setup(golden, "folders.dat");
    TQuickList ql(setup.folder.string());
    EXPECT_EQ(Lines(ql.Folders), (std::vector<std::u16string>{a, b, c}));
    EXPECT_EQ(ql.Folders.Unicode(), utf16);

    // Builds the bytes the file should hold for these lines, in the form it was loaded in: UTF-8
    // without a mark, or UTF-16 with the mark FF FE and the low byte first, so that 'C' becomes 43
    // 00.
    auto file = [&](std::vector<std::u16string> lines) {
      std::u16string text;
      for (const auto& line : lines) text += line + u"\r\n";
      if (!utf16) return WideToUTF8(text);
      std::string bytes = "\xFF\xFE";
      for (char16_t ch : text) bytes += {static_cast<char>(ch & 0xFF), static_cast<char>(ch >> 8)};
      return bytes;
    };
    // Proves the helper against the golden file before the later checks rely on it.
    ASSERT_EQ(file({a, b, c}), Golden(golden));
    // A known folder moves to the top, a new one goes to the bottom; each is saved.
    ql.AddFolder(u"  " + c + u" ");
    // The spaces around the path are trimmed before the comparison, so it is found as a known
    // folder; a and b keep their order behind it.
    EXPECT_EQ(ReadAll(setup.folder / "folders.dat"), file({c, a, b}));
    ql.AddFolder(u"/media/Ёлка");
    EXPECT_EQ(ReadAll(setup.folder / "folders.dat"), file({c, a, b, u"/media/Ёлка"}));
    ql.AddFolder(u"/SRV/MUSIC");  // another folder: the comparison is exact
    ql.AddFolder(u"   ");
    // The three loaded folders, /media/Ёлка and /SRV/MUSIC; the blank entry was not added.
    EXPECT_EQ(ql.Folders.Count(), 5);
    TQuickList again(setup.folder.string());
    EXPECT_EQ(Lines(again.Folders), Lines(ql.Folders));
  }
}

TEST(QuickList, ValueListsFillExactlyAndSort) {
  SetupWith setup(nullptr);
  TQuickList ql(setup.folder.string());
  // Entries are trimmed and compared exactly: the third call repeats the first and adds nothing,
  // "rock" counts as another value, and the blank one is skipped.
  ql.AddArtist(u"  Rock  ");
  ql.AddArtist(u"rock");
  ql.AddArtist(u"Rock");
  ql.AddArtist(u" \t");
  EXPECT_EQ(Lines(ql.Artists), (std::vector<std::u16string>{u"Rock", u"rock"}));

  // The main window's fill sequence over a track list.
  ql.ClearLists();
  // The lists are checked only after EndFill, which leaves them sorted.
  ql.BeginFill();
  // The rows hold repeats, values differing only in case, and an empty album. This leaves three
  // artists, two albums, two years and three titles.
  const char16_t* rows[][4] = {{u"Zed", u"Beta", u"1999", u"One"},
                               {u"Ärger", u"alpha", u"2001", u"Two"},
                               {u"Zed", u"Beta", u"1999", u"one"},
                               {u"ärger", u"", u"2001", u"Two"}};
  for (auto& row : rows) {
    ql.AddArtist(row[0]);
    ql.AddAlbum(row[1]);
    ql.AddYear(row[2]);
    ql.AddTitle(row[3]);
  }
  ql.EndFill();
  EXPECT_TRUE(ql.Artists.Sorted());
  // The order ignores case; by character code "Beta" would come before "alpha".
  EXPECT_EQ(Lines(ql.Albums), (std::vector<std::u16string>{u"alpha", u"Beta"}));
  EXPECT_EQ(Lines(ql.Years), (std::vector<std::u16string>{u"1999", u"2001"}));
  EXPECT_EQ(ql.Titles.Count(), 3);
  EXPECT_EQ(ql.Artists.Count(), 3);
  // Zed comes last although Ä has a higher character code than Z, so the order is not that of the
  // codes.
  EXPECT_EQ(ql.Artists.Strings(2), u"Zed");
  // Sorted now, an entry differing only in case is still added, in order.
  ql.AddAlbum(u"ALPHA");
  EXPECT_EQ(ql.Albums.Count(), 3);
  // ALPHA went in next to alpha and pushed Beta from index 1 to 2.
  EXPECT_EQ(ql.Albums.Strings(2), u"Beta");
  ql.AddAlbum(u"Beta");
  EXPECT_EQ(ql.Albums.Count(), 3);
}

// "folders.dat" is read within its bound and never waited on; a file that is no file or
// too large is moved aside with a note, and a long list keeps its first folders.
TEST(QuickList, RememberedFoldersAreBoundedAndNeverWaitedOn) {
  {
    SetupWith setup(nullptr);
    std::string text;
    // Far more lines than the list may hold, numbered so that the last one kept shows where it was
    // cut.
    for (int i = 0; i < 1000; ++i) text += "/music/" + std::to_string(i) + "\r\n";
    WriteAll(setup.folder / "folders.dat", text);
    TQuickList ql(setup.folder.string());
    ASSERT_EQ(ql.Folders.Count(), QL_FOLDERS_MAX);
    // The limit is 100: /music/0 to /music/99 stay, and the cut leaves no note.
    EXPECT_EQ(ql.Folders.Strings(QL_FOLDERS_MAX - 1), u"/music/99");
    EXPECT_EQ(ql.FoldersNote, "");
    ql.AddFolder(u"/new");
    ASSERT_EQ(ql.Folders.Count(), QL_FOLDERS_MAX);
    // On a full list the new folder takes the last place, so /music/99 is dropped and /music/98
    // stays before it.
    EXPECT_EQ(ql.Folders.Strings(QL_FOLDERS_MAX - 1), u"/new");
    EXPECT_EQ(ql.Folders.Strings(QL_FOLDERS_MAX - 2), u"/music/98");
  }
  // Things that can stand at the path of folders.dat and must not be read as a list. The link to
  // /dev/zero would never reach an end, and the last file is one byte over the limit.
  struct {
    const char* What;
    std::function<void(const fs::path&)> Make;
  } refused[] = {
      {"a pipe", [](const fs::path& f) { ASSERT_EQ(mkfifo(f.c_str(), 0644), 0); }},
      {"a link to /dev/zero", [](const fs::path& f) { fs::create_symlink("/dev/zero", f); }},
      {"a folder", [](const fs::path& f) { fs::create_directory(f); }},
      {"too large", [](const fs::path& f) { WriteAll(f, std::string(QL_FOLDERS_BYTES + 1, 'a')); }},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.What);
    SetupWith setup(nullptr);
    const fs::path file = setup.folder / "folders.dat";
    // Set up before the TQuickList below, because the load runs in its constructor and the pipe
    // has to be there by then.
    std::unique_ptr<PipeGuard> guard;
    if (std::string(r.What) == "a pipe") guard = std::make_unique<PipeGuard>(file.string());
    else r.Make(file);
    TQuickList ql(setup.folder.string());
    if (guard) {
      EXPECT_FALSE(guard->Stop()) << "the load waited on the pipe";
    }
    EXPECT_EQ(ql.Folders.Count(), 0);
    EXPECT_NE(ql.FoldersNote.find(file.string() + ".refused"), std::string::npos) << ql.FoldersNote;
    // Asks about the moved entry itself without following it, so a moved link counts as a link.
    EXPECT_TRUE(fs::exists(fs::symlink_status(file.string() + ".refused")));
    ql.AddFolder(u"/music");
    // With the refused entry out of the way, the next save makes an ordinary file at the old path;
    // a link still standing there would fail this check.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
    EXPECT_EQ(ReadAll(file), "/music\r\n");
  }
}

// A save replaces the file whole; a link is followed to the file it names and stays.
TEST(QuickList, RememberedFoldersAreSavedThroughALinkWhole) {
  SetupWith setup(nullptr);
  // The target lies in a folder of its own, so the listing of Setup at the end shows only what the
  // save left beside the link.
  TempDir elsewhere;
  const fs::path target = elsewhere.path() / "mine.dat";
  WriteAll(target, "/old\r\n");
  fs::create_symlink(target, setup.folder / "folders.dat");
  TQuickList ql(setup.folder.string());
  ql.AddFolder(u"/music");
  // Renaming a new file over this path would have replaced the link, so the save has to work on
  // the path it points to.
  EXPECT_TRUE(fs::is_symlink(setup.folder / "folders.dat"));
  EXPECT_EQ(ReadAll(target), "/old\r\n/music\r\n");
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(setup.folder)) names.push_back(e.path().filename().string());
  // The directory iterator gives names in no fixed order. Anything besides folders.dat would be a
  // leftover of the save.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"folders.dat"}));
}
