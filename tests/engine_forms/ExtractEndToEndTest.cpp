// Picture and lyrics extraction through the program's windows, end to end: the folder
// chooser answered through windriver, the files written compared with what mutagen reads
// from the tags and what PIL decodes from the pictures.
#include <filesystem>
#include <regex>
#include <set>

#include "tests/engine_forms/ExportKit.h"
#include "tests/engine_forms/FormsKit.h"

using namespace formstest;
using namespace enginetest;
using namespace exportkit;
using testsupport::ReadAll;
using testsupport::TempDir;
namespace fs = std::filesystem;

namespace {

class Extraction : public EngineForms {};

// Every file below a folder, relative to it.
std::set<std::string> Listing(const std::string& Folder) {
  std::set<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(Folder)) out.insert(fs::relative(e.path(), Folder).string());
  return out;
}

// Lyrics as the program writes them: each line ended by CR LF.
std::string WithCRLF(const std::string& Text) {
  std::string out = std::regex_replace(Text, std::regex("\r\n|\r|\n"), "\r\n");
  if (!out.empty() && out.substr(out.size() - 2) != "\r\n") out += "\r\n";
  return out;
}

// The folder chooser's answer: opened on Start, the sub-folder Pick clicked, then OK;
// an empty Pick cancels.
TDialogAnswerer ChooseSubFolder(const std::string& Start, const std::string& Pick) {
  return [Start, Pick](TCustomForm& d) -> int {
    auto& f = dynamic_cast<dialogs::TFolderDialogForm&>(d);
    if (Pick.empty()) {
      Click(f.CancelButton, POINT{10, 10});
      return d.ModalResult();
    }
    f.ShowFolder(Start);
    windriver::Pump();
    const int index = f.FolderList->Items()->IndexOf(Pick);
    EXPECT_GE(index, 0) << Pick;
    const RECT r = f.FolderList->ItemRect(index);
    Click(f.FolderList, POINT{r.left + 30, (r.top + r.bottom) / 2});
    Click(f.OkButton, POINT{10, 10});
    return d.ModalResult();
  };
}

// The folder chooser's answer: Path typed into its path line (cleared first), then OK.
TDialogAnswerer TypeFolder(const std::string& Path) {
  return [Path](TCustomForm& d) -> int {
    auto& f = dynamic_cast<dialogs::TFolderDialogForm&>(d);
    f.PathEdit->SetFocus();
    f.PathEdit->SelectAll();
    windriver::PressKey(f.PathEdit->Handle(), VK_DELETE);
    Commit(f.PathEdit, UTF8ToWide(Path));
    Click(f.OkButton, POINT{10, 10});
    return d.ModalResult();
  };
}

TEST_F(Extraction, PicturesAndLyricsInEveryFolderMode) {
  REQUIRE_ENGINE_TOOLS();
  TempDir dir;
  const std::string music = dir.file("music");
  fs::create_directories(music);
  MakeJpeg(dir.file("red.jpg"), 220, 20, 20);
  MakeJpeg(dir.file("blue.jpg"), 20, 20, 220);
  std::vector<std::string> files;
  for (const char* n : {"a", "b", "c"}) {
    const std::string file = music + "/" + n + ".mp3";
    fs::copy_file(Pristine("mp3v2"), file);
    files.push_back(file);
    engine.Files.Add(W(file));
  }
  TagFile(files[0],
          {{"year", "2004"},
           {"album", "Album"},
           {"track", "3"},
           {"title", "Intro"},
           {"lyrics", "Line one\nLine two\r\nСтрока три"},
           {"picture", dir.file("red.jpg")}});
  TagFile(files[1],
          {{"year", "2004"},
           {"album", "Album"},
           {"track", "4"},
           {"title", "Outro: Live?"},
           {"lyrics", ""},
           {"picture", dir.file("blue.jpg")}});
  TagFile(files[2], {{"track", "5"}, {"title", "Plain"}, {"lyrics", ""}, {"picture", ""}});
  const auto tags = DumpMany("mp3v2", files);
  ASSERT_EQ(tags.size(), 3u);
  ASSERT_FALSE(tags[2].count("picture"));
  engine.SetTagMode(2);
  engine.FormatTrackLen = 2;
  std::vector<std::u16string> progress;
  engine.OnFile = [&](const std::u16string& f) { progress.push_back(f); };
  const auto stepped = [&] {
    const std::vector<std::u16string> once = {W(files[0]), W(files[1]), W(files[2])};
    EXPECT_EQ(progress, once);
    progress.clear();
  };
  const std::set<std::string> untouched = Listing(dir.path().string());

  // Folder mode 1: the chooser cancelled writes nothing and walks no file.
  SetDialogAnswerer(ChooseSubFolder("", ""));
  engine.ExtractImages(1, 1);
  engine.ExtractLyrics(1);
  EXPECT_EQ(Listing(dir.path().string()), untouched);
  EXPECT_TRUE(progress.empty());

  // A missing folder typed into the chooser: No makes nothing and walks no file; Yes
  // makes it with its parent and the batch writes there.
  std::vector<std::string> asked;
  int answer = IDNO;
  SetMessageBoxAnswerer([&](HWND, const std::u16string& Text, const std::u16string&, UINT) {
    asked.push_back(WideToUTF8(Text));
    return answer;
  });
  const std::string typed = dir.file("Новые/Обложки");
  SetDialogAnswerer(TypeFolder(typed));
  engine.ExtractImages(1, 2);
  EXPECT_EQ(Listing(dir.path().string()), untouched);
  EXPECT_TRUE(progress.empty());
  answer = IDYES;
  engine.ExtractImages(1, 2);
  stepped();
  EXPECT_EQ(asked, std::vector<std::string>(2, "The folder \"" + typed + "\" does not exist.\nCreate it?"));
  EXPECT_EQ(Listing(typed), (std::set<std::string>{"03 Intro.jpg", "04 Outro Live.jpg"}));
  EXPECT_EQ(ReadAll(typed + "/03 Intro.jpg"), tags[0].at("picture"));
  SetMessageBoxAnswerer({});
  fs::remove_all(dir.file("Новые"));

  // Chosen once for the batch: the album picture (the last file of the album wins), the
  // track pictures named safely, the lyrics; the file without either is skipped.
  fs::create_directories(dir.file("chosen"));
  SetDialogAnswerer(ChooseSubFolder(dir.path().string(), "chosen"));
  engine.ExtractImages(1, 1);
  stepped();
  engine.ExtractImages(1, 2);
  stepped();
  engine.ExtractLyrics(1);
  stepped();
  EXPECT_EQ(Listing(dir.file("chosen")),
            (std::set<std::string>{"2004 Album.jpg", "03 Intro.jpg", "04 Outro Live.jpg", "03 - Intro.txt"}));
  EXPECT_EQ(ReadAll(dir.file("chosen/2004 Album.jpg")), tags[1].at("picture"));
  EXPECT_EQ(ReadAll(dir.file("chosen/03 Intro.jpg")), tags[0].at("picture"));
  EXPECT_EQ(ReadAll(dir.file("chosen/04 Outro Live.jpg")), tags[1].at("picture"));
  EXPECT_EQ(Pixels(dir.file("chosen/03 Intro.jpg")), Pixels(dir.file("red.jpg")));
  EXPECT_EQ(Pixels(dir.file("chosen/2004 Album.jpg")), Pixels(dir.file("blue.jpg")));
  EXPECT_EQ(ReadAll(dir.file("chosen/03 - Intro.txt")), WithCRLF(tags[0].at("lyrics")));
  EXPECT_TRUE(engine.Failures.empty());

  // Mode 2 beside the files, mode 3 in "Images" and "Lyrics" made beside them.
  SetDialogAnswerer({});
  engine.ExtractImages(2, 2);
  engine.ExtractLyrics(2);
  engine.ExtractImages(3, 1);
  engine.ExtractLyrics(3);
  EXPECT_EQ(Listing(music),
            (std::set<std::string>{"a.mp3", "b.mp3", "c.mp3", "03 Intro.jpg", "04 Outro Live.jpg", "03 - Intro.txt",
                                   "Images", "Images/2004 Album.jpg", "Lyrics", "Lyrics/03 - Intro.txt"}));
  EXPECT_EQ(ReadAll(music + "/03 Intro.jpg"), tags[0].at("picture"));
  EXPECT_EQ(ReadAll(music + "/Images/2004 Album.jpg"), tags[1].at("picture"));
  EXPECT_EQ(ReadAll(music + "/Lyrics/03 - Intro.txt"), WithCRLF(tags[0].at("lyrics")));
  EXPECT_TRUE(engine.Failures.empty());

  // A target that cannot be written is listed as the batch's failure; the others are
  // still written.
  fs::create_directories(music + "/Images/03 Intro.jpg");
  engine.ExtractImages(3, 2);
  ASSERT_EQ(engine.Failures.size(), 1u);
  EXPECT_EQ(WideToUTF8(engine.Failures[0].FileName), files[0]);
  EXPECT_EQ(ReadAll(music + "/Images/04 Outro Live.jpg"), tags[1].at("picture"));
}

}  // namespace
