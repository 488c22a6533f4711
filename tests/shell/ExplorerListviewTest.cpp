// The list view of a tree view and list view pair: browsing by replacing its folder, the
// tree view and the list view following each other without echo, the browse limit, the
// Backspace key, the link going with a destroyed tree view, execution (folders browsed
// into, the rest to the shell), image indexes, and pasting into the folder shown.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/gui/Forms.h"
#include "platform/ole/OleClipboard.h"
#include "platform/gui/WindowDriver.h"
#include "shell/GroveExplorerListview.h"
#include "tests/shell/NamespaceTestSupport.h"

namespace explorer_listview_test {

using namespace nstest;
using namespace GroveExplorerTree;

template <class Base>
class TCounting : public Base {
public:
  TCounting() : Base(nullptr) {}
  using Base::GetNodeImageIndex;
  void ChangeLinkDispatch(TObject* Server, LPCITEMIDLIST PIDL) override {
    ++Heard;
    Base::ChangeLinkDispatch(Server, PIDL);
  }
  int Heard = 0;
};

class ExplorerListview : public ::testing::Test {
protected:
  void SetUp() override {
    root = fs::path(home.Real()) / "lv";
    for (const char* d : {"one/inner/deep", "two"}) fs::create_directories(root / d);
    testsupport::WriteAll(root / "one" / "song.mp3", "x");
    form.SetBounds(0, 0, 640, 300);
    treeview = std::make_unique<TCounting<TGroveExplorerTreeview>>();
    treeview->TreeOptions()->SetGveImageOptions({});
    treeview->SetRootFolderCustomPath(W(root.string()));
    treeview->SetParent(&form);
    treeview->SetBounds(0, 0, 300, 280);
    listview.TreeOptions()->SetGveImageOptions({});
    listview.SetRootFolderCustomPath(W(root.string()));
    listview.SetParent(&form);
    listview.SetBounds(310, 0, 320, 280);
    form.Show();
    treeview->SetActive(true);
    listview.SetActive(true);
    windriver::Pump();
  }
  void TearDown() override {
    listview.SetParent(nullptr);
    if (treeview) treeview->SetParent(nullptr);
  }
  std::string Shown() { return N(listview.RootFolderNamespace()->ParsingName()); }
  PGroveNode ListChild(const std::string& name) {
    for (PGroveNode n = listview.GetFirst(); n; n = listview.GetNextSibling(n))
      if (N(listview.NodeNamespace(n)->InFolderName()) == name) return n;
    return nullptr;
  }

  ScratchHome home;
  fs::path root;
  TForm form{nullptr};
  std::unique_ptr<TCounting<TGroveExplorerTreeview>> treeview;
  TCounting<TGroveExplorerListview> listview;
};

TEST_F(ExplorerListview, ShowsItsFolderWithShellColumnsAndBrowsesInAndUp) {
  EXPECT_EQ(listview.ColumnDetails(), cdShellColumns);
  EXPECT_EQ(listview.Header()->Columns()->Count(), 4);
  ASSERT_TRUE(ListChild("one") && ListChild("two"));
  listview.SetSelected(ListChild("one"), true);
  ASSERT_TRUE(listview.BrowseIntoSelected());
  EXPECT_EQ(Shown(), (root / "one").string());
  EXPECT_TRUE(ListChild("song.mp3"));  // files too
  listview.SetSelected(ListChild("song.mp3"), true);
  EXPECT_FALSE(listview.BrowseIntoSelected());  // a file is no folder
  listview.SetFocus();
  windriver::PressKey(listview.Handle(), VK_BACK);
  windriver::Pump();
  EXPECT_EQ(Shown(), root.string());
}

TEST_F(ExplorerListview, TreeAndListFollowEachOtherWithoutEcho) {
  listview.SetGroveExplorerTreeview(treeview.get());
  treeview->SetGroveExplorerListview(&listview);
  ASSERT_TRUE(treeview->GoToPath(W((root / "two").string()), false));
  EXPECT_EQ(Shown(), (root / "two").string());
  EXPECT_EQ(treeview->Heard, 0);  // the list view's change did not come back
  listview.Heard = 0;
  ASSERT_TRUE(listview.BrowseToByPIDL(treeview->NodeNamespace(treeview->GetFirst())->AbsolutePIDL(), false, false,
                                      false, false));
  listview.SetSelected(ListChild("one"), true);
  const int heardBefore = listview.Heard;
  ASSERT_TRUE(listview.BrowseIntoSelected());
  TNamespace* selected = treeview->NodeNamespace(treeview->GetFirstSelected());
  ASSERT_TRUE(selected);
  EXPECT_EQ(N(selected->ParsingName()), (root / "one").string());
  EXPECT_TRUE(treeview->Expanded(treeview->GetFirstSelected()));
  EXPECT_EQ(listview.Heard, heardBefore);  // the tree view's selection is not reported back
  EXPECT_EQ(Shown(), (root / "one").string());
}

TEST_F(ExplorerListview, TheBrowseLimitKeepsItBelowTheTreeViewsRoot) {
  listview.SetGroveExplorerTreeview(treeview.get());
  ASSERT_TRUE(listview.BrowseLimit());
  listview.TreeOptions()->SetGveMiscOptions(listview.TreeOptions()->GveMiscOptions() +
                                            TGveMiscOptions{toListviewLimitBrowseToRoot});
  TNamespace parent(TNamespace::ParsePath(W(root.parent_path().string())), nullptr);
  EXPECT_FALSE(listview.BrowseToByPIDL(parent.AbsolutePIDL(), false, false, false, false));
  TNamespace inner(TNamespace::ParsePath(W((root / "one" / "inner").string())), nullptr);
  EXPECT_TRUE(listview.BrowseToByPIDL(inner.AbsolutePIDL(), false, false, false, false));
  // The tree view's root is already the limit's own folder: at it, up goes nowhere.
  ASSERT_TRUE(listview.BrowseToByPIDL(treeview->RootFolderNamespace()->AbsolutePIDL(), false, false, false, false));
  listview.BrowseUp();
  EXPECT_EQ(Shown(), root.string());
}

TEST_F(ExplorerListview, AssignCopiesTheBrowseLimit) {
  TGroveExplorerListview other(nullptr);
  EXPECT_EQ(other.BrowseLimit(), nullptr);
  other.Assign(&listview);
  ASSERT_TRUE(other.BrowseLimit());
  EXPECT_NE(other.BrowseLimit(), listview.BrowseLimit());  // a copy
  EXPECT_EQ(N(other.BrowseLimit()->ParsingName()), root.string());
}

TEST_F(ExplorerListview, DestroyingTheTreeViewUnlinksAndTheListKeepsItsFolder) {
  listview.SetGroveExplorerTreeview(treeview.get());
  treeview->SetGroveExplorerListview(&listview);
  ASSERT_TRUE(treeview->GoToPath(W((root / "two").string()), false));
  treeview->SetParent(nullptr);
  treeview.reset();
  EXPECT_EQ(listview.GroveExplorerTreeview(), nullptr);
  EXPECT_EQ(Shown(), (root / "two").string());
}

TEST_F(ExplorerListview, ExecutingBrowsesIntoFoldersAndRunsTheRest) {
  const fs::path out = fs::path(home.Real()) / "opened.txt";
  testsupport::ScopedEnv opener("TAGVANE_OPENER", RecordingOpener(fs::path(home.Real()) / "opener.sh", out));
  auto doubleClick = [&](const std::string& name) {
    PGroveNode node = ListChild(name);
    ASSERT_TRUE(node);
    listview.ClearSelection();
    listview.SetFocusedNode(node);
    listview.SetSelected(node, true);
    RECT r = listview.GetNodeCellRect(node, 0, true);
    windriver::DoubleClick(listview.Handle(), POINT{r.left + 4, (r.top + r.bottom) / 2});
    windriver::Pump();
  };
  // A folder shows its contents in the list instead of going to the shell.
  doubleClick("one");
  EXPECT_EQ(Shown(), (root / "one").string());
  EXPECT_FALSE(fs::exists(out));
  // A file goes to the shell's opener.
  doubleClick("song.mp3");
  EXPECT_EQ(WaitForOpened(out), (root / "one" / "song.mp3").string());
  EXPECT_EQ(Shown(), (root / "one").string());
  // Enter on the one selected folder browses too.
  listview.BrowseUp();
  listview.SetFocus();
  listview.ClearSelection();
  listview.SetFocusedNode(ListChild("two"));
  listview.SetSelected(ListChild("two"), true);
  windriver::PressKey(listview.Handle(), VK_RETURN);
  windriver::Pump();
  EXPECT_EQ(Shown(), (root / "two").string());
  // Without toBrowseExecuteFolder a folder is the shell's to open.
  listview.BrowseUp();
  listview.TreeOptions()->SetGveMiscOptions(listview.TreeOptions()->GveMiscOptions() -
                                            TGveMiscOptions{toBrowseExecuteFolder});
  fs::remove(out);
  doubleClick("one");
  EXPECT_EQ(WaitForOpened(out), (root / "one").string());
  EXPECT_EQ(Shown(), root.string());
}

TEST_F(ExplorerListview, ASelectedFolderKeepsItsClosedIcon) {
  listview.TreeOptions()->SetGveImageOptions({toImages});
  listview.TreeOptions()->SetGveFolderOptions(listview.TreeOptions()->GveFolderOptions() +
                                              TGveFolderOptions{toShowOpenIconOnSelect});
  treeview->TreeOptions()->SetGveImageOptions({toImages});
  treeview->TreeOptions()->SetGveFolderOptions(treeview->TreeOptions()->GveFolderOptions() +
                                               TGveFolderOptions{toShowOpenIconOnSelect});
  PGroveNode one = ListChild("one");
  TNamespace* ns = listview.NodeNamespace(one);
  const int closed = ns->IconIndex(false, 0, true), open = ns->IconIndex(true, 0, true);
  ASSERT_NE(closed, open);
  bool ghosted = false;
  EXPECT_EQ(listview.GetNodeImageIndex(one, ikNormal, 0, ghosted), closed);
  EXPECT_EQ(listview.GetNodeImageIndex(one, ikSelected, 0, ghosted), closed);
  // The tree view, asked the same, shows the open folder for a selected one.
  PGroveNode treeOne = nullptr;
  for (PGroveNode n = treeview->GetFirstChild(treeview->GetFirst()); n; n = treeview->GetNextSibling(n))
    if (N(treeview->NodeNamespace(n)->InFolderName()) == "one") treeOne = n;
  ASSERT_TRUE(treeOne);
  EXPECT_EQ(treeview->GetNodeImageIndex(treeOne, ikSelected, ColumnNone, ghosted), open);
}

TEST_F(ExplorerListview, PastesGoIntoTheSelectedItemsOrTheFolderShown) {
  testsupport::WriteAll(root / "tune.flac", std::string("fLaC\0\x01 tune", 11));
  TNamespace tune(TNamespace::ParsePath(W((root / "tune.flac").string())), nullptr);
  ASSERT_TRUE(tune.VerbCopy({&tune}));
  ASSERT_TRUE(IsClipboardFormatAvailable(CF_HDROP));
  auto sameAs = [&](const fs::path& original, const fs::path& copy) {
    std::string diff;
    const int rc = testsupport::Run("diff '" + original.string() + "' '" + copy.string() + "'", &diff);
    return rc == 0 && diff.empty();
  };
  auto same = [&](const fs::path& copy) { return sameAs(root / "tune.flac", copy); };
  // Two selected without All: nothing; with All: into each.
  listview.SetSelected(ListChild("one"), true);
  listview.SetSelected(ListChild("two"), true);
  listview.ShellPasteIntoSelected(false);
  EXPECT_FALSE(fs::exists(root / "one" / "tune.flac"));
  listview.ShellPasteIntoSelected(true);
  EXPECT_TRUE(same(root / "one" / "tune.flac"));
  EXPECT_TRUE(same(root / "two" / "tune.flac"));
  // Nothing selected, with All: into the folder shown.
  ASSERT_TRUE(listview.BrowseIntoSelected());  // "one"
  listview.ClearSelection();
  fs::remove(root / "one" / "tune.flac");
  listview.ShellPasteIntoSelected(true);
  EXPECT_TRUE(same(root / "one" / "tune.flac"));

  // Ctrl+V pastes into the folder shown whatever is selected, under the hourglass, which
  // comes down again also when the paste raises.
  ASSERT_TRUE(listview.BrowseToByPIDL(treeview->RootFolderNamespace()->AbsolutePIDL(), false, false, false, false));
  fs::remove(root / "one" / "tune.flac");
  fs::rename(root / "tune.flac", root / "two" / "source.flac");
  listview.SetSelected(ListChild("one"), true);
  bool hourglass = false;
  int questions = 0;
  const TCursor before = Screen->Cursor();
  std::vector<std::string> texts;
  auto old = SetMessageBoxAnswerer([&](HWND, const std::u16string& text, const std::u16string&, UINT) -> int {
    texts.push_back(N(text));
    if (++questions > 1) return IDOK;  // the program's report of the error
    hourglass = Screen->Cursor() == crHourGlass;
    throw Exception("refused");
  });
  TNamespace source(TNamespace::ParsePath(W((root / "two" / "source.flac").string())), nullptr);
  ASSERT_TRUE(source.VerbCopy({&source}));
  listview.SetFocus();
  windriver::PressKey(listview.Handle(), 'V', MK_CONTROL);
  windriver::Pump();
  EXPECT_TRUE(sameAs(root / "two" / "source.flac", root / "source.flac"));
  EXPECT_FALSE(fs::exists(root / "one" / "source.flac"));
  EXPECT_EQ(questions, 0);
  EXPECT_EQ(Screen->Cursor(), before);
  // Again: the file is there, the shell asks, the answer raises; the program reports it.
  windriver::PressKey(listview.Handle(), 'V', MK_CONTROL);
  windriver::Pump();
  SetMessageBoxAnswerer(old);
  ASSERT_EQ(questions, 2);
  EXPECT_EQ(texts[0], "\"source.flac\" already exists in this folder.\n\nDo you want to replace it?");
  EXPECT_EQ(texts[1], "refused.");
  EXPECT_TRUE(hourglass);
  EXPECT_EQ(Screen->Cursor(), before);
  OleSetClipboard(nullptr);  // the shell's data object goes with the test
}

}  // namespace explorer_listview_test
