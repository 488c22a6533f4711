// The list view of a tree view and list view pair: browsing by replacing its folder, the
// tree view and the list view following each other without echo, the browse limit, the
// Backspace key, and the link going with a destroyed tree view.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/gui/Forms.h"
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

}  // namespace explorer_listview_test
