// The explorer tree's column rules for editing and renaming (the name column renames the
// item, the application's columns take their text, the shell's details neither), whether
// a node has a menu, and a right click's passing selection kept from the change links.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gui/Forms.h"
#include "platform/gui/Menus.h"
#include "platform/gui/WindowDriver.h"
#include "shell/GroveExplorerColumns.h"
#include "tests/shell/ExplorerTestSupport.h"
#include "tests/shell/NamespaceTestSupport.h"

namespace explorer_edit_menu_test {

using namespace nstest;
using namespace GroveExplorerTree;

template <class Base>
class TTestTree : public TNamedTree<Base> {
public:
  using TCustomGroveExplorerTree::HasPopupMenu;
  TGveColumn* Column(int i) { return static_cast<TGveColumn*>((*this->Header()->Columns())[i]); }
  POINT LabelPoint(PGroveNode Node) {
    RECT r = this->GetNodeCellRect(Node, ColumnNone, true);
    return POINT{r.left + 6, (r.top + r.bottom) / 2};
  }
  void ChangeLinkDispatch(TObject* Server, LPCITEMIDLIST PIDL) override {
    ++Heard;
    Base::ChangeLinkDispatch(Server, PIDL);
  }
  int Heard = 0;
};
using TEditTree = TTestTree<TGroveExplorerTree>;

class ExplorerEditAndMenu : public ::testing::Test {
protected:
  void SetUp() override {
    root = fs::path(home.Real()) / "edits";
    for (const char* d : {"alpha", "beta", "gamma"}) fs::create_directories(root / d);
    testsupport::WriteAll(root / "song.mp3", "ID3");
    tree.TreeOptions()->SetMiscOptions(tree.TreeOptions()->MiscOptions() + TGVMiscOptions{toEditable});
    ShowFolderTree(tree, form, root);
    tree.OnNewText = [this](TBaseGroveTree*, PGroveNode, TColumnIndex Column, const std::u16string& Text) {
      newTexts.push_back(std::to_string(Column) + ":" + N(Text));
    };
    windriver::Pump();
  }
  void TearDown() override { tree.SetParent(nullptr); }
  PGroveNode Item(const std::string& Name) { return tree.Child(tree.GetFirst(), Name); }

  ScratchHome home;
  fs::path root;
  TForm form{nullptr};
  TEditTree tree;
  std::vector<std::string> newTexts;
};

TEST_F(ExplorerEditAndMenu, OnlyTheNameColumnRenamesAndOnlyNameAndOwnColumnsEdit) {
  tree.SetColumnDetails(cdGveColumns);
  auto* own = static_cast<TGveColumn*>(tree.Header()->Columns()->AddColumn());
  own->SetColumnDetails(cdCustom);
  const int ownIndex = own->Index();
  PGroveNode alpha = Item("alpha");
  // Built-in columns: only the name (0) and the application's own column edit.
  for (int c = 0; c < tree.Header()->Columns()->Count(); ++c)
    EXPECT_EQ(tree.CanEdit(alpha, c), c == 0 || c == ownIndex) << "column " << c;

  // A text for the name column renames the folder on disk (OnNewText is not asked).
  tree.SetText(alpha, 0, u"Альфа");
  EXPECT_TRUE(fs::is_directory(root / "Альфа"));
  EXPECT_TRUE(newTexts.empty());
  // A text for the application's column, or for a detail such as the size, is no name:
  // it goes to OnNewText and the item keeps its name.
  PGroveNode beta = Item("beta");
  tree.SetText(beta, ownIndex, u"note");
  tree.SetText(beta, 1, u"12 KB");
  EXPECT_EQ(newTexts, (std::vector<std::string>{std::to_string(ownIndex) + ":note", "1:12 KB"}));
  EXPECT_TRUE(fs::is_directory(root / "beta"));
  EXPECT_FALSE(fs::exists(root / "12 KB"));

  // Shell columns: the name (shell column 0) and the application's columns beyond them.
  tree.SetColumnDetails(cdShellColumns);
  ASSERT_EQ(tree.ShellColumnCount(), 4);
  auto* extra = static_cast<TGveColumn*>(tree.Header()->Columns()->AddColumn());
  extra->SetColumnDetails(cdType);  // any kind written in shell mode makes it the application's
  ASSERT_EQ(extra->ColumnDetails(), cdCustom);
  auto* plain = static_cast<TGveColumn*>(tree.Header()->Columns()->AddColumn());  // never given a kind
  PGroveNode gamma = Item("gamma");
  for (int c = 0; c < tree.Header()->Columns()->Count(); ++c)
    EXPECT_EQ(tree.CanEdit(gamma, c), c == 0 || c == extra->Index()) << "shell mode, column " << c;
  newTexts.clear();
  tree.SetText(gamma, 2, u"Text Document");
  tree.SetText(gamma, extra->Index(), u"tag");
  tree.SetText(gamma, plain->Index(), u"x");
  EXPECT_EQ(newTexts.size(), 3u);
  EXPECT_TRUE(fs::is_directory(root / "gamma"));
  tree.SetText(gamma, 0, u"Гамма");
  EXPECT_TRUE(fs::is_directory(root / "Гамма"));

  // Without header columns the node's one text is its name.
  tree.SetColumnDetails(cdUser);
  ASSERT_EQ(tree.Header()->Columns()->Count(), 0);
  PGroveNode song = Item("song.mp3");
  EXPECT_TRUE(tree.CanEdit(song, ColumnNone));
  EXPECT_TRUE(tree.CanEdit(song, 0));
  tree.SetText(song, ColumnNone, u"track.mp3");
  EXPECT_TRUE(fs::exists(root / "track.mp3"));
}

TEST_F(ExplorerEditAndMenu, AnItemHasTheShellsMenuWhenContextMenusAreOn) {
  // Writing the shell options may rebuild the tree: the node is looked up after each.
  tree.TreeOptions()->SetGveShellOptions({toContextMenus});
  PGroveNode alpha = Item("alpha");
  const POINT at = tree.LabelPoint(alpha);
  EXPECT_TRUE(tree.HasPopupMenu(alpha, ColumnNone, at));
  EXPECT_FALSE(tree.HasPopupMenu(nullptr, ColumnNone, at));  // no item, no namespace
  tree.TreeOptions()->SetGveShellOptions({});
  alpha = Item("alpha");
  EXPECT_FALSE(tree.HasPopupMenu(alpha, ColumnNone, at));
  // The base answer still counts: the control's own menu, or a node menu.
  TPopupMenu menu(nullptr);
  tree.SetPopupMenu(&menu);
  EXPECT_TRUE(tree.HasPopupMenu(alpha, ColumnNone, at));
  tree.SetPopupMenu(nullptr);
  tree.OnGetPopupMenu = [&](TBaseGroveTree*, PGroveNode, TColumnIndex, POINT, bool&, TPopupMenu*& M) { M = &menu; };
  EXPECT_TRUE(tree.HasPopupMenu(alpha, ColumnNone, at));
}

TEST_F(ExplorerEditAndMenu, ARightClicksPassingSelectionIsNotReportedToFollowers) {
  TEditTree follower;
  follower.TreeOptions()->SetGveImageOptions({});
  follower.SetRootFolderCustomPath(W(root.string()));
  follower.SetParent(&form);
  follower.SetBounds(0, 150, 300, 120);
  follower.SetActive(true);
  follower.SetGroveExplorerTree(&tree);
  PGroveNode alpha = Item("alpha"), beta = Item("beta"), gamma = Item("gamma");
  tree.SetFocus();
  tree.ClearSelection();
  tree.SetFocusedNode(alpha);
  tree.SetSelected(alpha, true);
  windriver::Pump();
  auto followerShows = [&] {
    TNamespace* ns = follower.NodeNamespace(follower.GetFirstSelected());
    return ns ? N(ns->InFolderName()) : std::string();
  };
  ASSERT_EQ(followerShows(), "alpha");
  int heardDuringMenu = -1, changesDuringMenu = -1, changes = 0;
  tree.OnChange = [&](TBaseGroveTree*, PGroveNode) { ++changes; };
  tree.OnContextMenuShow = [&](TCustomGroveExplorerTree*, TNamespace*, HMENU, bool&) {
    heardDuringMenu = follower.Heard;
    changesDuringMenu = changes;
    windriver::PressKey(tree.Handle(), VK_ESCAPE);
  };
  const int heardBefore = follower.Heard;
  windriver::Click(tree.Handle(), tree.LabelPoint(beta), windriver::Button::Right);
  windriver::PumpFor(50);
  // beta was selected while the menu showed, yet nobody heard of it, before or after.
  EXPECT_EQ(heardDuringMenu, heardBefore);
  EXPECT_EQ(changesDuringMenu, 0);
  EXPECT_EQ(follower.Heard, heardBefore);
  EXPECT_EQ(followerShows(), "alpha");
  EXPECT_EQ(tree.SelectedNames(), std::vector<std::string>{"alpha"});

  // With toRightButtonSelect the click moves the selection: reported once, at its end.
  tree.TreeOptions()->SetGveMiscOptions(tree.TreeOptions()->GveMiscOptions() + TGveMiscOptions{toRightButtonSelect});
  POINT at = tree.LabelPoint(gamma);
  at.x += 4;
  windriver::Click(tree.Handle(), at, windriver::Button::Right);
  windriver::PumpFor(50);
  EXPECT_EQ(heardDuringMenu, heardBefore);
  EXPECT_EQ(changesDuringMenu, 0);
  EXPECT_EQ(follower.Heard, heardBefore + 1);
  EXPECT_EQ(followerShows(), "gamma");
  follower.SetGroveExplorerTree(nullptr);
  follower.SetParent(nullptr);
}

}  // namespace explorer_edit_menu_test
