// FLAC rows of the main window: the list and the quick editor show the Vorbis comments
// (an ID3v2 tag in front only where they say nothing), and a save writes the comments
// alone: metaflac and mutagen read the new values, the stream and the ID3 bytes stay.
#include "tests/app/MainWindowCommandsTest.h"

namespace commands_test {

namespace {

std::string Output(const std::string& Command) {
  std::string out;
  EXPECT_EQ(testsupport::Run(Command + " 2>/dev/null", &out), 0) << Command;
  return out;
}

}  // namespace

TEST_F(CommandsTest, TheQuickEditorWritesAFlacFilesCommentsAndNothingElse) {
  REQUIRE_TOOL("metaflac");
  TMainRun run;
  StartOn(run, "<Files>");
  TFormMain& f = *run;
  EXPECT_EQ(CompareRows(2), "ok 28");
  const struct {
    const char* name;
    const char* title;
    const char* artist;
    const char* album;  // from the ID3v2 tag in front of "a3.flac"
  } cases[] = {{"13 Björk.flac", "Jóga", "Björk", "Homogenic"}, {"a3.flac", "Army of Me", "Björk", "Post"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = c.name == std::string("a3.flac") ? music + "/Альбом/a3.flac" : music + "/" + c.name;
    const std::string relative = file.substr(music.size() + 1);
    Snapshot(2);
    const std::string before = bytes.at(relative);
    const std::string head = before.substr(0, before.find("fLaC"));
    const std::string md5 = Output("metaflac --show-md5sum " + Q(file));
    Select(f, {c.name});
    EXPECT_EQ(f.mte_Title->Text(), c.title);
    EXPECT_EQ(f.mte_Artist->Text(), c.artist);
    EXPECT_EQ(f.mte_Album->Text(), c.album);
    f.mte_Title->SetText("Новое 新しい");
    f.bt_mte_Save->Click();
    EXPECT_EQ(Changes(2), relative + "\taTitle\tНовое 新しい\n");
    EXPECT_EQ(Touched(), std::set<std::string>{relative});
    const std::string after = Read(file);
    EXPECT_TRUE(after.substr(0, head.size()) == head);  // an ID3v2 tag in front keeps its bytes
    EXPECT_EQ(after.substr(head.size(), 4), "fLaC");
    EXPECT_EQ(after.size(), before.size());  // the padding took the change
    EXPECT_EQ(Output("metaflac --show-md5sum " + Q(file)), md5);
    EXPECT_NE(Output("metaflac --export-tags-to=- " + Q(file)).find("TITLE=Новое 新しい\n"), std::string::npos);
    EXPECT_EQ(CompareRows(2), "ok 28");
    // Saved again unchanged: every byte stays.
    SnapshotBytes();
    f.bt_mte_Save->Click();
    EXPECT_TRUE(Touched().empty());
  }
}

// In ID3v2 mode a file without an ID3v2 tag is listed with its ID3v1 values, and the
// viewer names the tag.
TEST_F(CommandsTest, AFileWithoutID3v2ShowsItsID3v1TagAndTheViewerSaysSo) {
  TMainRun run;
  StartOn(run, "<Files>");
  TFormMain& f = *run;
  Select(f, {"03 old.mp3"});
  windriver::Pump();
  const TMyNodeData* d = f.NodeData(RowNamed(f, "03 old.mp3"));
  EXPECT_EQ(WideToUTF8(d->Title), "Old Title");
  EXPECT_EQ(d->TagVersion, "ID3v1.1");
  EXPECT_EQ(f.lbv_Tag[0]->Caption(), "Old Artist - Old Title");
  EXPECT_EQ(f.lbv_Tag[3]->Caption(), "03 old.mp3  [ID3v1.1]");
  Select(f, {"02 Аквариум.mp3"});
  windriver::Pump();
  EXPECT_EQ(f.lbv_Tag[3]->Caption(), "02 Аквариум.mp3");
}

}  // namespace commands_test
