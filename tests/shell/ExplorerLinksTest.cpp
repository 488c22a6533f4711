// Explorer trees following one another through their link properties: each reported folder
// reaches a follower once, never echoes back, and destruction unlinks both sides.
#include <gtest/gtest.h>

#include <memory>

#include "platform/gui/Forms.h"
#include "shell/GroveExplorerTree.h"
#include "tests/shell/NamespaceTestSupport.h"

namespace explorer_links_test {

using namespace nstest;
using namespace GroveExplorerTree;

// A tree that counts the reports it follows.
class TCountingTree : public TGroveExplorerTree {
public:
  TCountingTree() : TGroveExplorerTree(nullptr) {}
  void ChangeLinkDispatch(TObject* Server, LPCITEMIDLIST PIDL) override {
    ++Heard;
    TGroveExplorerTree::ChangeLinkDispatch(Server, PIDL);
  }
  std::string SelectedPath() {
    TNamespace* ns = NodeNamespace(GetFirstSelected());
    return ns ? N(ns->ParsingName()) : std::string();
  }
  int Heard = 0;
};

class ExplorerLinks : public ::testing::Test {
protected:
  void SetUp() override {
    root = fs::path(home.Real()) / "links";
    for (const char* d : {"Альфа/β", "beta/one", "gamma"}) fs::create_directories(root / d);
    form.SetBounds(0, 0, 600, 200);
    for (int i = 0; i < 3; ++i) {
      trees[i] = std::make_unique<TCountingTree>();
      trees[i]->TreeOptions()->SetGveSyncOptions({toExpandTarget, toSelectTarget});
      trees[i]->SetRootFolderCustomPath(W(root.string()));
      trees[i]->SetParent(&form);
      trees[i]->SetBounds(200 * i, 0, 190, 180);
      trees[i]->SetActive(true);
    }
    form.Show();
  }
  void TearDown() override {
    for (auto& t : trees)
      if (t) t->SetParent(nullptr);
  }
  std::string P(const char* sub) { return (root / sub).string(); }

  ScratchHome home;
  fs::path root;
  TForm form{nullptr};
  std::unique_ptr<TCountingTree> trees[3];
};

TEST_F(ExplorerLinks, APathReachesEachFollowerOnceWithoutEcho) {
  TCountingTree &a = *trees[0], &b = *trees[1], &c = *trees[2];
  const std::size_t before = ChangeDispatcher->Count();
  // A reports to B and C, B to C; A also follows B, so the two follow each other.
  b.SetGroveExplorerTree(&a);
  c.SetGroveExplorerTree(&b);
  ChangeDispatcher->AddLink(
      &a, &c, [&c](TObject* Server, LPCITEMIDLIST PIDL) { c.ChangeLinkDispatch(Server, PIDL); }, nullptr);
  a.SetGroveExplorerTree(&b);
  EXPECT_EQ(ChangeDispatcher->Count(), before + 4);
  ASSERT_TRUE(a.GoToPath(W(P("Альфа/β")), false));
  EXPECT_EQ(b.SelectedPath(), P("Альфа/β"));
  EXPECT_EQ(c.SelectedPath(), P("Альфа/β"));
  EXPECT_EQ(b.Heard, 1);
  EXPECT_EQ(c.Heard, 1);  // directly from A, not again through B
  EXPECT_EQ(a.Heard, 0);  // B's resulting change does not come back
  // A report of the folder shown already changes nothing.
  a.NotifyChangeLinks();
  EXPECT_EQ(b.Heard, 2);
  EXPECT_EQ(b.SelectedPath(), P("Альфа/β"));
  EXPECT_EQ(a.Heard, 0);
  // B following its own choice reaches A (and C, which A does not report to through B).
  ASSERT_TRUE(b.GoToPath(W(P("beta/one")), false));
  EXPECT_EQ(a.SelectedPath(), P("beta/one"));
  EXPECT_EQ(c.SelectedPath(), P("beta/one"));
  ChangeDispatcher->RemoveLinks(&a, &c, 2);
  a.SetGroveExplorerTree(nullptr);
  b.SetGroveExplorerTree(nullptr);
  c.SetGroveExplorerTree(nullptr);
  EXPECT_EQ(ChangeDispatcher->Count(), before);
}

TEST_F(ExplorerLinks, WritingAPropertyKeepsOneLinkAndNilDropsIt) {
  TCountingTree &a = *trees[0], &b = *trees[1];
  const std::size_t before = ChangeDispatcher->Count();
  b.SetGroveExplorerTree(&a);
  b.SetGroveExplorerTree(&a);
  EXPECT_EQ(ChangeDispatcher->Count(), before + 1);
  EXPECT_EQ(b.GroveExplorerTree(), &a);
  // Following a combobox stand-in beside it: two links, each dropped on its own.
  TForm comboStandIn(nullptr);
  b.SetExplorerComboBox(&comboStandIn);
  EXPECT_EQ(ChangeDispatcher->Count(), before + 2);
  b.SetGroveExplorerTree(nullptr);
  EXPECT_EQ(b.GroveExplorerTree(), nullptr);
  EXPECT_EQ(b.ExplorerComboBox(), &comboStandIn);
  ASSERT_TRUE(a.GoToPath(W(P("gamma")), false));
  EXPECT_EQ(b.Heard, 0);
  b.SetExplorerComboBox(nullptr);
  EXPECT_EQ(ChangeDispatcher->Count(), before);
}

TEST_F(ExplorerLinks, DestroyingAServerUnlinksItsFollowers) {
  TCountingTree &b = *trees[1], &c = *trees[2];
  const std::size_t before = ChangeDispatcher->Count();
  b.SetGroveExplorerTree(trees[0].get());
  c.SetGroveExplorerTree(trees[0].get());
  ASSERT_TRUE(trees[0]->GoToPath(W(P("gamma")), false));
  trees[0]->SetParent(nullptr);
  trees[0].reset();
  EXPECT_EQ(b.GroveExplorerTree(), nullptr);
  EXPECT_EQ(c.GroveExplorerTree(), nullptr);
  EXPECT_EQ(ChangeDispatcher->Count(), before);
  EXPECT_EQ(b.SelectedPath(), P("gamma"));  // the follower keeps its folder
  // A follower going away takes its own link with it.
  c.SetGroveExplorerTree(&b);
  trees[2]->SetParent(nullptr);
  trees[2].reset();
  EXPECT_EQ(ChangeDispatcher->Count(), before);
  b.NotifyChangeLinks();  // nobody left to hear it
}

}  // namespace explorer_links_test
