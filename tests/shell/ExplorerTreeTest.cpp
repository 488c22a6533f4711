// The explorer folder tree over temporary folder trees (non-Latin names, dot folders,
// links, files), checked against find: node data beside the user's data, activation and
// roots, lazy enumeration, GoToPath and FocusedPath, and the refresh family keeping
// expansion, selection and focus.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <cstring>
#include <set>
#include <sstream>

#include <unistd.h>

#include "platform/gui/Forms.h"
#include "platform/gui/WindowDriver.h"
#include "shell/GroveExplorerTree.h"
#include "shell/GroveShellAutoComplete.h"
#include "tests/platform/gui/Golden.h"
#include "tests/shell/ExplorerTestSupport.h"
#include "tests/shell/NamespaceTestSupport.h"

namespace explorer_test {

using namespace nstest;
using namespace GroveExplorerTree;

// Makes DoStateChange public, so that a test can put the tree into a state such as DrawSelecting
// by a direct call, with no mouse events to drive.
class TTree : public TNamedTree<TCustomGroveExplorerTree> {
public:
  using TCustomGroveExplorerTree::DoStateChange;
};

// Names of the sub-folders find lists, as a set (a link to a folder is a folder).
std::set<std::string> FindFolders(const fs::path& dir) {
  // -mindepth 1 keeps the folder itself (".") out and -maxdepth 1 stops at its direct children, so
  // the result matches one level of the tree. The names are split at newlines and the folder
  // stands between single quotes, so neither a newline in a name nor a quote in the path would
  // survive. The result of Run is not looked at: a failed find shows up as missing names.
  std::string out;
  testsupport::Run("cd '" + dir.string() + "' && find . -mindepth 1 -maxdepth 1 -xtype d -printf '%f\\n'", &out);
  std::set<std::string> names;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) names.insert(line);
  return names;
}

// Every test starts with the tree parented, shown and configured but still inactive. A test can
// therefore change options or the folders on disk first and then fill the tree with
// SetActive(true).
class ExplorerTree : public ::testing::Test {
protected:
  void SetUp() override {
    // The tests compare root with the namespaces' parsing names as plain text, so root has to be
    // spelt exactly as those names are.
    root = fs::path(home.Real()) / "tree";
    // The Альфа chain gives GoToPath five levels to open, beta has three siblings for selection
    // and focus, .hidden tests foHidden, and 日本 and zeta are folders with nothing to list.
    for (const char* d : {"Альфа/β/γ/δ/ε", "beta/one", "beta/two", "beta/three", ".hidden/inner", "日本", "zeta"})
      fs::create_directories(root / d);
    // The two files must not show up in the tree, since the file objects set below leave out
    // foNonFolders. They also make a folder with files but no sub-folders differ from an empty
    // one.
    testsupport::WriteAll(root / "file.txt", "f");
    testsupport::WriteAll(root / "beta" / "note.txt", "n");
    fs::create_directory_symlink(root / "zeta", root / "link-to-zeta");
    tree.TreeOptions()->SetSelectionOptions({toMultiSelect});
    tree.SetFileObjects({foFolders, foHidden});
    // Setting the custom path also switches the root folder to rfCustom;
    // AssignCopiesTheExplorerSettingsActiveLast relies on that without setting it itself.
    tree.SetRootFolderCustomPath(W(root.string()));
    form.SetBounds(0, 0, 300, 200);
    tree.SetParent(&form);
    tree.SetBounds(0, 0, 280, 180);
    form.Show();
  }
  // Takes the tree off the form before the members are destroyed, so that the form holds no child
  // by then.
  void TearDown() override { tree.SetParent(nullptr); }
  // The path of a node's item.
  std::string PathOf(PGroveNode Node) { return N(tree.NodeNamespace(Node)->ParsingName()); }

  // Members are destroyed in reverse order: the tree goes first, then the form, and the scratch
  // home last. Keep home at the top, so that the folders exist for as long as the tree that shows
  // them.
  ScratchHome home;
  fs::path root;
  TForm form{nullptr};
  TTree tree;
};

TEST_F(ExplorerTree, NodeDataHoldsTwoReferencesBesideTheUsersData) {
  // The size is set while the tree is inactive, so all nodes are made with 16 user bytes from the
  // start. NodeDataSizeOnAnActiveTreeRefills covers the change on a filled tree.
  tree.SetNodeDataSize(16);
  tree.SetActive(true);
  PGroveNode top = tree.GetFirst();
  ASSERT_TRUE(top);
  // Expanding the top node brings in its children, so the loops below check nodes of two levels
  // and not just the root.
  tree.SetExpanded(top, true);
  // The user fills every byte of its data; the tree's two references must not be in it.
  for (PGroveNode n = tree.GetFirst(); n; n = tree.GetNext(n)) std::memset(tree.GetNodeData(n), 0xAB, 16);
  // A separate pass after all the writes: if a write to one node had spilled into the references
  // of another, it would show here. Reading ClassName and ParsingName goes through the pointers,
  // so one overwritten with 0xAB bytes would not pass as a mere non-null value.
  for (PGroveNode n = tree.GetFirst(); n; n = tree.GetNext(n)) {
    TNamespace* ns = nullptr;
    TColumnManager* manager = nullptr;
    ASSERT_TRUE(tree.GetNodeNamespace(n, ns));
    ASSERT_TRUE(tree.GetColumnManager(n, manager));
    EXPECT_EQ(manager->ClassName(), "TColumnManager");
    EXPECT_FALSE(ns->ParsingName().empty());
  }
  EXPECT_EQ(PathOf(top), root.string());
  TNamespace* ns = nullptr;
  TColumnManager* manager = nullptr;
  // A nil node is answered with false, so callers may pass the result of a failed search without
  // testing it first.
  EXPECT_FALSE(tree.GetNodeNamespace(nullptr, ns));
  EXPECT_FALSE(tree.GetColumnManager(nullptr, manager));
}

TEST_F(ExplorerTree, InactiveTreeIsEmptyUntilActivated) {
  // The root namespace exists before there are any nodes: the root can be read and changed while
  // the tree is inactive, and filling it is a separate step.
  EXPECT_EQ(tree.RootNodeCount(), 0u);
  ASSERT_TRUE(tree.RootFolderNamespace());
  EXPECT_EQ(N(tree.RootFolderNamespace()->ParsingName()), root.string());
  tree.SetRootFolderCustomPath(W((root / "beta").string()));
  EXPECT_EQ(tree.RootNodeCount(), 0u);
  EXPECT_EQ(N(tree.RootFolderNamespace()->ParsingName()), (root / "beta").string());
  // A folder that does not exist is asked about and refused; an empty path changes nothing.
  int asked = 0;
  // The handler counts and leaves its bool argument as it is, so the refusal of the missing folder
  // is not this handler's doing. Two paths are tried and one question is expected, because the
  // empty path returns without raising the event.
  tree.OnRootChanging = [&](TCustomGroveExplorerTree*, TRootFolder, TNamespace*, TNamespace*, bool&) { ++asked; };
  tree.SetRootFolderCustomPath(W((root / "missing").string()));
  tree.SetRootFolderCustomPath(u"");
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(N(tree.RootFolderNamespace()->ParsingName()), (root / "beta").string());
  tree.SetActive(true);
  ASSERT_EQ(tree.RootNodeCount(), 1u);
  // Activation expands the top node by itself, which is why many tests read its children straight
  // after SetActive(true).
  EXPECT_TRUE(tree.Expanded(tree.GetFirst()));
  // beta also holds note.txt, which must be absent here because the tree lists folders without
  // files.
  EXPECT_EQ(tree.ChildSet(tree.GetFirst()), (std::set<std::string>{"one", "two", "three"}));
  tree.SetActive(false);
  EXPECT_EQ(tree.RootNodeCount(), 0u);
}

TEST_F(ExplorerTree, ExpandingAFolderListsWhatFindLists) {
  tree.SetActive(true);
  PGroveNode top = tree.GetFirst();
  std::vector<std::string> names = tree.ChildNames(top);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), FindFolders(root));
  // The comparison as sets would hide a name listed twice, so the counts are compared too. Six
  // names are expected at this level: the five folders and the link to zeta.
  EXPECT_EQ(names.size(), FindFolders(root).size());
  // Every level below, where find has something to list, the same.
  for (const char* sub : {"Альфа", "Альфа/β", "beta", ".hidden"}) {
    PGroveNode node = top;
    // Iterating a path yields its components, so "Альфа/β" looks up "Альфа" below the top node and
    // then "β" below that. None of these nodes is expanded first: asking for the first child is
    // enough to make the tree read the folder.
    for (fs::path part : fs::path(sub)) node = tree.Child(node, part.string());
    ASSERT_TRUE(node) << sub;
    EXPECT_TRUE(tree.HasChildren(node)) << sub;
    names = tree.ChildNames(node);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), FindFolders(root / sub)) << sub;
  }
  // An empty folder may show a button, but opens to nothing.
  EXPECT_EQ(tree.ChildCount(tree.Child(top, "日本")), 0u);
  // Without hidden ones the dot folder goes.
  tree.SetFileObjects({foFolders});
  // The top node is fetched again, because nodes held from before a change of the file objects may
  // no longer exist.
  names = tree.ChildNames(tree.GetFirst());
  std::set<std::string> visible = FindFolders(root);
  visible.erase(".hidden");
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), visible);
}

TEST_F(ExplorerTree, GoToPathExpandsSelectsAndCollapsesOtherBranches) {
  // toCollapseTargetFirst is what folds the other branches, toExpandTarget opens the target and
  // toSelectTarget selects it; the checks below need all three.
  tree.TreeOptions()->SetGveSyncOptions({toCollapseTargetFirst, toExpandTarget, toSelectTarget});
  tree.SetActive(true);
  PGroveNode beta = tree.Child(tree.GetFirst(), "beta");
  // beta is opened as the branch that GoToPath has to close again.
  tree.SetExpanded(beta, true);
  int focusChanges = 0;
  tree.OnFocusChanged = [&](TBaseGroveTree*, PGroveNode, TColumnIndex) { ++focusChanges; };
  const fs::path target = root / "Альфа" / "β" / "γ" / "δ" / "ε";
  // No level between the top node and ε has been opened yet, so GoToPath must read each folder on
  // its way down.
  ASSERT_TRUE(tree.GoToPath(W(target.string()), false));
  PGroveNode node = tree.FocusedNode();
  ASSERT_TRUE(node);
  EXPECT_EQ(PathOf(node), target.string());
  EXPECT_TRUE(tree.Selected(node));
  EXPECT_EQ(tree.SelectedCount(), 1u);
  // A lower bound, because passing through nodes on the way to the target may raise the event more
  // than once.
  EXPECT_GE(focusChanges, 1);
  EXPECT_EQ(N(tree.FocusedPath()), target.string());
  // Starts at the parent, since ε itself has no sub-folders to open, and stops before the
  // invisible root node, which stands for no item here.
  for (PGroveNode up = node->Parent; up != tree.RootNode(); up = up->Parent) EXPECT_TRUE(tree.Expanded(up));
  EXPECT_FALSE(tree.Expanded(beta));
  EXPECT_TRUE(tree.IsVisiblePath(node));
  // A path that does not parse changes nothing.
  focusChanges = 0;
  EXPECT_FALSE(tree.GoToPath(W((root / "no such folder").string()), false));
  EXPECT_EQ(tree.FocusedNode(), node);
  EXPECT_TRUE(tree.Selected(node));
  // The counter was reset just before the call, so zero shows that a bad path is refused before
  // focus or selection is touched, and not that they were moved and put back.
  EXPECT_EQ(focusChanges, 0);
  // A path outside the root is not found.
  EXPECT_FALSE(tree.GoToPath(W(home.Real()), false));
  EXPECT_EQ(tree.FocusedNode(), node);
}

TEST(ExplorerTreeDesktop, FocusedPathIsEmptyForComputerTrashAndNoSelection) {
  ScratchHome home;
  // With no root set, the tree starts at the desktop.
  TTree tree;
  tree.SetActive(true);
  PGroveNode desktop = tree.GetFirst();
  ASSERT_TRUE(desktop);
  // FocusedPath needs a selected node: the tree is active and has a top node, yet the path stays
  // empty until that node is selected.
  EXPECT_EQ(N(tree.FocusedPath()), "");
  tree.SetSelected(desktop, true);
  EXPECT_EQ(N(tree.FocusedPath()), (fs::path(home.path()) / "Desktop").string());
  int special = 0;
  for (PGroveNode c = tree.GetFirstChild(desktop); c; c = tree.GetNextSibling(c)) {
    TNamespace* ns = tree.NodeNamespace(c);
    if (!ns->IsRecycleBin() && !ns->IsMyComputer()) continue;
    ++special;
    // The old selection is cleared first, so that the path asked for next can only come from this
    // child and not from the desktop node or the special folder before it.
    tree.ClearSelection();
    tree.SetSelected(c, true);
    EXPECT_EQ(N(tree.FocusedPath()), "") << N(tree.Name(c));
  }
  // Makes sure the loop met both special folders; without this the test would pass when neither
  // was listed.
  EXPECT_EQ(special, 2);
  // The home folder below the desktop: GoToPath from the desktop root.
  fs::create_directories(home.path() / "music" / "Ärzte");
  // toCollapseTargetFirst is left out this time, so GoToPath is also tried without folding
  // anything first.
  tree.TreeOptions()->SetGveSyncOptions({toExpandTarget, toSelectTarget});
  const std::string target = (fs::path(home.Real()) / "music" / "Ärzte").string();
  ASSERT_TRUE(tree.GoToPath(W(target), false));
  EXPECT_EQ(N(tree.FocusedPath()), target);
}

TEST_F(ExplorerTree, RefreshKeepsExpansionSelectionAndFocusWhereItemsExist) {
  // Both ways of refreshing must give the same result, so the whole scenario runs once for each.
  for (int kind = 0; kind < 2; ++kind) {
    SCOPED_TRACE(kind == 0 ? "RefreshNode" : "RefreshTree");
    // Empties the tree before the folders are put back, so the second round does not start from
    // nodes or a selection left by the first. Removing beta as a whole also undoes the rename to
    // drei.
    tree.SetActive(false);
    fs::remove_all(root / "beta");
    for (const char* d : {"beta/one/x/y", "beta/three", "beta/two", "beta/four"}) fs::create_directories(root / d);
    tree.SetActive(true);
    PGroveNode top = tree.GetFirst();
    PGroveNode beta = tree.Child(top, "beta");
    // Opened from the outside in, down to beta/one/x. The refresh has to bring back a chain of
    // three nested expansions, not just the level directly below the top node.
    tree.SetExpanded(beta, true);
    tree.SetExpanded(tree.Child(beta, "one"), true);
    tree.SetExpanded(tree.Child(tree.Child(beta, "one"), "x"), true);
    // Two siblings selected; the one that sorts first is then removed.
    tree.SetSelected(tree.Child(beta, "four"), true);
    tree.SetSelected(tree.Child(beta, "two"), true);
    // The focus sits on the selected node that survives, so that selection and focus can both be
    // checked after "four" has gone.
    tree.SetFocusedNode(tree.Child(beta, "two"));
    // Three kinds of change at once: a selected folder vanishes, a new one appears, and an
    // unselected one changes its name, which looks like one removal and one addition.
    fs::remove(root / "beta" / "four");
    fs::create_directories(root / "beta" / "new");
    fs::rename(root / "beta" / "three", root / "beta" / "drei");
    if (kind == 0) tree.RefreshNode(top);
    else tree.RefreshTree();
    // A refresh may replace the nodes, so no pointer from before it is used again; each one is
    // looked up by name.
    top = tree.GetFirst();
    beta = tree.Child(top, "beta");
    ASSERT_TRUE(beta);
    EXPECT_TRUE(tree.Expanded(beta));
    PGroveNode x = tree.Child(tree.Child(beta, "one"), "x");
    ASSERT_TRUE(x);
    EXPECT_TRUE(tree.Expanded(x));
    EXPECT_TRUE(tree.Expanded(tree.Child(beta, "one")));
    // The vanished "four" drops out of the selection, and nothing is selected in its place.
    EXPECT_EQ(tree.SelectedNames(), std::vector<std::string>{"two"});
    EXPECT_EQ(tree.FocusedNode(), tree.Child(beta, "two"));
    std::vector<std::string> names = tree.ChildNames(beta);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), FindFolders(root / "beta"));
    // A node that was closed before the refresh must not come back open.
    EXPECT_FALSE(tree.Expanded(tree.Child(top, "Альфа")));
  }
}

TEST_F(ExplorerTree, ReReadMergesAndKeepsUnchangedNodes) {
  tree.SetActive(true);
  PGroveNode top = tree.GetFirst();
  PGroveNode beta = tree.Child(top, "beta");
  tree.SetExpanded(beta, true);
  // These pointers are kept on purpose. Unlike the refresh above, a re-read must leave the nodes
  // of unchanged folders in place, so the addresses are compared afterwards.
  PGroveNode one = tree.Child(beta, "one");
  PGroveNode two = tree.Child(beta, "two");
  PGroveNode three = tree.Child(beta, "three");
  tree.SetExpanded(one, true);  // no sub-folders: stays as it is
  tree.SetSelected(two, true);
  tree.SetFocusedNode(three);
  // The new folder sorts before its siblings, so the nodes that are kept have to move down a
  // place, while the focused one disappears.
  fs::create_directories(root / "beta" / "aaa");
  fs::remove(root / "beta" / "three");
  tree.ReReadAndRefreshNode(beta, true);
  EXPECT_EQ(tree.Child(beta, "one"), one);
  EXPECT_EQ(tree.Child(beta, "two"), two);
  EXPECT_TRUE(tree.Selected(two));
  EXPECT_FALSE(tree.Child(beta, "three"));
  // The focus went from the vanished node to its next sibling, or else its parent.
  EXPECT_TRUE(tree.FocusedNode() == beta || tree.FocusedNode()->Parent == beta);
  // In sorted place: the same order as the folder's own sort of a fresh listing.
  std::vector<std::string> names = tree.ChildNames(beta);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), FindFolders(root / "beta"));
  // Switching off and on throws the nodes away and lists the folder afresh, which gives the
  // reference order for the merged list in names.
  tree.SetActive(false);
  tree.SetActive(true);
  EXPECT_EQ(tree.ChildNames(tree.Child(tree.GetFirst(), "beta")), names);
  // Indexes renumbered.
  std::uint32_t i = 0;
  // Index is the zero-based place among siblings, without gaps: with the folders aaa, one and two
  // it runs 0, 1, 2.
  for (PGroveNode c = tree.GetFirstChild(tree.Child(tree.GetFirst(), "beta")); c; c = tree.GetNextSibling(c))
    EXPECT_EQ(c->Index, i++);
  // A folder now empty loses every child.
  tree.ReReadAndRefreshNode(tree.GetFirst(), false);
  // The link is removed after its target, while it points to nothing. fs::remove deletes the link
  // itself and does not follow it, so that order works.
  fs::remove_all(root / "zeta");
  fs::remove(root / "link-to-zeta");
  for (const char* d : {"Альфа", "beta", ".hidden", "日本"}) fs::remove_all(root / d);
  // The folder of beta is already gone from the disk, but its node stays until the next re-read.
  // Focusing it now leaves the focus on a node about to vanish with all its siblings, so that the
  // parent is the one place left for it.
  tree.SetFocusedNode(tree.Child(tree.GetFirst(), "beta"));
  tree.ReReadAndRefreshNode(tree.GetFirst(), false);
  // file.txt is still in the root folder; a tree that lists folders counts that as empty.
  EXPECT_EQ(tree.ChildCount(tree.GetFirst()), 0u);
  EXPECT_EQ(tree.FocusedNode(), tree.GetFirst());
}

TEST_F(ExplorerTree, NodeDataSizeOnAnActiveTreeRefills) {
  tree.SetActive(true);
  PGroveNode before = tree.Child(tree.GetFirst(), "beta");
  ASSERT_TRUE(before);
  // The user's bytes are part of each node, so a new size cannot be applied to existing nodes. The
  // tree fills itself again and stays active, and node pointers taken before this call must not be
  // used after it.
  tree.SetNodeDataSize(24);
  EXPECT_TRUE(tree.Active());
  EXPECT_EQ(tree.NodeDataSize(), 24);
  ASSERT_EQ(tree.RootNodeCount(), 1u);
  EXPECT_TRUE(tree.Child(tree.GetFirst(), "beta"));
  EXPECT_TRUE(tree.GetNodeData(tree.GetFirst()));
}

TEST_F(ExplorerTree, KeysMoveAmongSiblingsAndAskForTheClipboard) {
  tree.SetActive(true);
  PGroveNode beta = tree.Child(tree.GetFirst(), "beta");
  tree.SetExpanded(beta, true);
  std::vector<std::string> asked;
  tree.OnClipboardCopy = [&](TCustomGroveExplorerTree*, bool&) { asked.push_back("copy"); };
  tree.OnClipboardPaste = [&](TCustomGroveExplorerTree*, bool&) { asked.push_back("paste"); };
  tree.OnClipboardCut = [&](TCustomGroveExplorerTree*, bool&, bool&) { asked.push_back("cut"); };
  const HWND h = tree.Handle();
  // Sends the key to the tree's window and then runs the message loop, so that its effects have
  // happened by the next check.
  auto key = [&](UINT Vk, UINT Modifiers = 0) {
    windriver::PressKey(h, Vk, Modifiers);
    windriver::Pump();
  };
  // beta has three children. From the first, one step reaches the second, the next reaches the
  // third, and one more has nowhere to go, because Ctrl+Down stays among siblings and does not
  // leave the parent.
  tree.SetFocusedNode(tree.GetFirstChild(beta));
  key(VK_DOWN, MK_CONTROL);
  EXPECT_EQ(tree.FocusedNode(), tree.GetNextSibling(tree.GetFirstChild(beta)));
  key(VK_DOWN, MK_CONTROL);
  key(VK_DOWN, MK_CONTROL);  // the last sibling stays
  EXPECT_EQ(tree.FocusedNode(), tree.GetLastChild(beta));
  key(VK_UP, MK_CONTROL);
  EXPECT_EQ(tree.FocusedNode(), tree.GetPreviousSibling(tree.GetLastChild(beta)));
  // Ctrl+Insert copies, Shift+Insert pastes, a plain Insert is swallowed; Ctrl+C, V, X too.
  for (auto [vk, mod] : std::vector<std::pair<UINT, UINT>>{{VK_INSERT, MK_CONTROL},
                                                           {VK_INSERT, MK_SHIFT},
                                                           {VK_INSERT, 0},
                                                           {'C', MK_CONTROL},
                                                           {'V', MK_CONTROL},
                                                           {'X', MK_CONTROL}})
    key(vk, mod);
  // Six key presses, five entries: the plain Insert asks for nothing. The order of the entries
  // also shows which key raised which event.
  EXPECT_EQ(asked, (std::vector<std::string>{"copy", "paste", "copy", "paste", "cut"}));
  // Ctrl+Shift+A inverts the selection (among siblings: multi-selection keeps to them).
  tree.ClearSelection();
  // beta is the one selected node, so inverting must clear it and select its siblings. Its
  // children are not part of the inversion.
  tree.SetSelected(beta, true);
  key('A', MK_CONTROL | MK_SHIFT);
  EXPECT_FALSE(tree.Selected(beta));
  EXPECT_TRUE(tree.Selected(tree.Child(tree.GetFirst(), "zeta")));
  EXPECT_TRUE(tree.Selected(tree.Child(tree.GetFirst(), "日本")));
  // F5 reads the tree again; the divide key folds the focused node away.
  tree.ClearSelection();
  // Made behind the tree's back, so the node can appear only if F5 really reads the disk again.
  fs::create_directories(root / "beta" / "after-f5");
  key(VK_F5);
  // F5 may replace the nodes, so beta is looked up again before it is used. It must still be open
  // for the check of the divide key to mean anything.
  beta = tree.Child(tree.GetFirst(), "beta");
  ASSERT_TRUE(beta);
  EXPECT_TRUE(tree.Child(beta, "after-f5"));
  tree.SetFocusedNode(beta);
  key(VK_DIVIDE);
  EXPECT_FALSE(tree.Expanded(beta));
}

TEST_F(ExplorerTree, AssignCopiesTheExplorerSettingsActiveLast) {
  // The values set here differ from what a new tree has, so that each one found in the copy must
  // have come from Assign.
  tree.TreeOptions()->SetGveSyncOptions({toSelectTarget});
  tree.TreeOptions()->SetGveMiscOptions({toUserSort});
  tree.GveColors()->SetFolderTextColor(0x123456);
  tree.SetFileSizeFormat(fsfActual);
  tree.SetActive(true);
  TTree copy;
  int rebuilt = 0;
  // Counts the rebuilds and checks the root at the moment of the rebuild. If Active were copied
  // before the root, the copy would first fill itself from the desktop, and the check inside would
  // fail.
  copy.OnRootRebuild = [&](TCustomGroveExplorerTree* Sender) {
    ++rebuilt;
    EXPECT_EQ(N(static_cast<TTree*>(Sender)->RootFolderNamespace()->ParsingName()), root.string());
  };
  copy.Assign(&tree);
  EXPECT_EQ(copy.RootFolder(), rfCustom);
  EXPECT_EQ(N(copy.RootFolderCustomPath()), N(tree.RootFolderCustomPath()));
  EXPECT_EQ(copy.FileObjects(), tree.FileObjects());
  EXPECT_EQ(copy.FileSizeFormat(), fsfActual);
  EXPECT_EQ(copy.TreeOptions()->GveSyncOptions(), (TGveSyncOptions{toSelectTarget}));
  EXPECT_EQ(copy.TreeOptions()->GveMiscOptions(), (TGveMiscOptions{toUserSort}));
  EXPECT_EQ(copy.TreeOptions()->SelectionOptions(), tree.TreeOptions()->SelectionOptions());
  EXPECT_EQ(copy.GveColors()->FolderTextColor(), 0x123456);
  // A colour that was not set in the source keeps its default in the copy.
  EXPECT_EQ(copy.GveColors()->CompressedTextColor(), 0xFF0000);
  EXPECT_TRUE(copy.Active());
  // One rebuild shows that the settings were all in place before the tree was switched on; a
  // setting applied later could have caused a second.
  EXPECT_EQ(rebuilt, 1);
  EXPECT_EQ(copy.ChildSet(copy.GetFirst()), tree.ChildSet(tree.GetFirst()));
}

TEST(ExplorerTreeWaitCursor, OneHourglassAcrossTwoTrees) {
  ScratchHome home;
  TTree a, b;
  // The cursor before the test is neither the default nor the hourglass, so putting back the old
  // cursor can be told from simply resetting it.
  Screen->SetCursor(crIBeam);
  // Calls nest per tree, and the hourglass is shared. Traced as counts: a is 1, b goes to 2 and
  // back to 0, a goes to 2, 1 and then 0. Only that last step leaves no tree waiting, and the
  // cursor from before the first call returns.
  a.WaitCursor(true);
  EXPECT_EQ(Screen->Cursor(), crHourGlass);
  b.WaitCursor(true);
  b.WaitCursor(true);
  b.WaitCursor(false);
  b.WaitCursor(false);  // the other tree's hourglass stays
  EXPECT_EQ(Screen->Cursor(), crHourGlass);
  a.WaitCursor(true);
  a.WaitCursor(false);
  EXPECT_EQ(Screen->Cursor(), crHourGlass);
  a.WaitCursor(false);
  EXPECT_EQ(Screen->Cursor(), crIBeam);
  // Suppressing while shown puts the cursor back; a suppressed tree shows nothing.
  b.WaitCursor(true);
  // b still has one open WaitCursor(true) here; suppressing it must take the hourglass away
  // without waiting for the matching WaitCursor(false).
  b.SetSuppressWaitCursor(true);
  EXPECT_EQ(Screen->Cursor(), crIBeam);
  b.WaitCursor(true);
  EXPECT_EQ(Screen->Cursor(), crIBeam);
  // An update bracket shows it while it lasts.
  a.BeginUpdate();
  EXPECT_EQ(Screen->Cursor(), crHourGlass);
  a.EndUpdate();
  EXPECT_EQ(Screen->Cursor(), crIBeam);
  // Screen is shared by all tests in the process, so the cursor is put back for those that follow.
  Screen->SetCursor(crDefault);
}

TEST(ExplorerTreeOptions, WriteRules) {
  ScratchHome home;
  TTree tree;
  TCustomGroveExplorerTreeOptions* o = tree.TreeOptions();
  // Together with multi-selection, the level constraint is turned into the stricter sibling
  // constraint, and right-click selection is dropped. The next write shows that without
  // toMultiSelect the level constraint is kept as given.
  o->SetSelectionOptions({toMultiSelect, toLevelSelectConstraint, toRightClickSelect});
  EXPECT_EQ(o->SelectionOptions(), (TGVSelectionOptions{toMultiSelect, toSiblingSelectConstraint}));
  o->SetSelectionOptions({toLevelSelectConstraint});
  EXPECT_EQ(o->SelectionOptions(), (TGVSelectionOptions{toLevelSelectConstraint}));
  // toAutoSort is filtered out of whatever is written; the tree keeps its items in the order of
  // their folder instead.
  o->SetAutoOptions({toAutoSort, toAutoScroll});
  EXPECT_EQ(o->AutoOptions(), (TGVAutoOptions{toAutoScroll}));
  // Cleared first, because the outcome of the next writes depends on what was set before.
  // Switching on the tracking of mapped drives pulls in the notifier thread it needs. The write
  // after that leaves out the thread while it is on, which counts as switching it off, so the
  // tracking goes with it and toUserSort alone remains.
  o->SetGveMiscOptions({});
  o->SetGveMiscOptions({toTrackChangesInMappedDrives});
  EXPECT_EQ(o->GveMiscOptions(), (TGveMiscOptions{toChangeNotifierThread, toTrackChangesInMappedDrives}));
  o->SetGveMiscOptions({toTrackChangesInMappedDrives, toUserSort});
  EXPECT_EQ(o->GveMiscOptions(), (TGveMiscOptions{toUserSort}));
  // Rebuilds: every image write, a folder write only when it changes which children exist.
  tree.SetActive(true);
  int rebuilds = 0;
  // Attached after activation, so the rebuild that activation causes is not counted.
  tree.OnRootRebuild = [&](TCustomGroveExplorerTree*) { ++rebuilds; };
  // Writes back the very same value and still expects a rebuild: image writes are not compared
  // with the current value. With the three writes below that makes four.
  o->SetGveImageOptions(o->GveImageOptions());
  EXPECT_EQ(rebuilds, 1);
  o->SetGveImageOptions({});
  EXPECT_EQ(tree.Images(), nullptr);
  o->SetGveImageOptions({toImages});
  EXPECT_EQ(tree.Images(), GroveShellAutoComplete::SmallSysImages());
  o->SetGveImageOptions({toImages, toLargeImages});
  EXPECT_EQ(tree.Images(), GroveShellAutoComplete::LargeSysImages());
  EXPECT_EQ(rebuilds, 4);
  // An icon that changes with the selection does not alter which nodes exist, so the count stays
  // at 4. Hiding the recycle bin removes a node and brings it to 5.
  o->SetGveFolderOptions(o->GveFolderOptions() + TGveFolderOptions{toShowOpenIconOnSelect});
  EXPECT_EQ(rebuilds, 4);
  o->SetGveFolderOptions(o->GveFolderOptions() + TGveFolderOptions{toForceHideRecycleBin});
  EXPECT_EQ(rebuilds, 5);
  // The desktop's own children: the recycle bin is gone under toForceHideRecycleBin.
  for (PGroveNode c = tree.GetFirstChild(tree.GetFirst()); c; c = tree.GetNextSibling(c))
    EXPECT_FALSE(tree.NodeNamespace(c)->IsRecycleBin());
  // Hiding the root folder makes its children the top-level nodes.
  o->SetGveFolderOptions({toFoldersExpandable, toHideRootFolder});
  EXPECT_EQ(rebuilds, 6);
  // With the root folder hidden there is no single top node any more. The desktop's namespace
  // moves to the invisible root node, so code that needs the root item must ask RootNode and not
  // GetFirst.
  ASSERT_GT(tree.RootNodeCount(), 1u);
  EXPECT_FALSE(tree.NodeNamespace(tree.GetFirst())->IsDesktop());
  EXPECT_TRUE(tree.NodeNamespace(tree.RootNode())->IsDesktop());
}

TEST(ExplorerTreeOptions, TreeviewDefaults) {
  ScratchHome home;
  // Looked at as constructed, without a form and before any setter is called, so the values are
  // purely those of the constructor.
  TGroveExplorerTreeview view(nullptr);
  TCustomGroveExplorerTreeOptions* o = view.TreeOptions();
  EXPECT_EQ(view.FileObjects(), (TFileObjects{foFolders, foHidden}));
  EXPECT_EQ(o->AutoOptions(), (TGVAutoOptions{toAutoScroll}));
  EXPECT_EQ(o->SelectionOptions(), (TGVSelectionOptions{toMultiSelect, toSiblingSelectConstraint}));
  EXPECT_EQ(o->MiscOptions(), (TGVMiscOptions{toAcceptOLEDrop, toEditable, toToggleOnDblClick}));
  EXPECT_EQ(o->PaintOptions(), (TGVPaintOptions{toShowButtons, toShowTreeLines, toUseBlendedImages}));
  EXPECT_EQ(o->GveShellOptions(), (TGveShellOptions{toContextMenus}));
  EXPECT_EQ(o->GveMiscOptions(),
            (TGveMiscOptions{toBrowseExecuteFolder, toBrowseExecuteFolderShortcut, toChangeNotifierThread,
                             toRemoveContextMenuShortCut}));
  EXPECT_EQ(o->GveImageOptions(), (TGveImageOptions{toImages, toThreadedImages}));
  EXPECT_EQ(o->GveSyncOptions(), (TGveSyncOptions{toCollapseTargetFirst, toExpandTarget, toSelectTarget}));
  EXPECT_EQ(view.DefaultNodeHeight(), 17);
  EXPECT_EQ(view.DragHeight(), 250);
  EXPECT_EQ(view.DragWidth(), 150);
  EXPECT_EQ(view.HintMode(), hmHint);
  EXPECT_FALSE(view.Active());
  // The plain tree has defaults of its own: it does not list hidden folders and right-aligns the
  // size column. Code moved from one class to the other has to set these itself.
  TGroveExplorerTree plain(nullptr);
  EXPECT_EQ(plain.TreeOptions()->GveShellOptions(), (TGveShellOptions{toRightAlignSizeColumn, toContextMenus}));
  EXPECT_FALSE(plain.TreeOptions()->PaintOptions().Contains(toShowDropmark));
  EXPECT_EQ(plain.FileObjects(), (TFileObjects{foFolders}));
}

// The main window's folder tree as its form holds it: written by the writer, read back
// into a new tree view, then activated over a scratch home.
TEST(ExplorerTreeForm, TreeShellConfigurationFillsFromTheDesktop) {
  ScratchHome home;
  fs::create_directories(home.path() / "Music" / "Ünïcode");
  fs::create_directories(home.path() / ".config" / "x");
  fs::create_directories(home.path() / "Desktop" / "on-desktop");
  std::string bytes;
  {
    TGroveExplorerTreeview shell(nullptr);
    shell.SetName("Tree_Shell");
    shell.SetDefaultNodeHeight(17);
    shell.SetFileObjects({foFolders, foHidden});
    shell.SetFileSizeFormat(fsfExplorer);
    shell.SetRootFolder(rfDesktop);
    TCustomGroveExplorerTreeOptions* o = shell.TreeOptions();
    o->SetAutoOptions({toAutoScroll});
    o->SetMiscOptions({toAcceptOLEDrop, toEditable, toToggleOnDblClick});
    o->SetPaintOptions({toShowButtons, toShowTreeLines, toUseBlendedImages});
    o->SetSelectionOptions({toMultiSelect, toSiblingSelectConstraint});
    // toDragDrop is not among the defaults, so finding it in the second tree shows that the value
    // travelled through the stream.
    o->SetGveShellOptions({toContextMenus, toDragDrop});
    o->SetGveSyncOptions({toCollapseTargetFirst, toExpandTarget, toSelectTarget});
    o->SetGveMiscOptions(
        {toBrowseExecuteFolder, toBrowseExecuteFolderShortcut, toChangeNotifierThread, toRemoveContextMenuShortCut});
    o->SetGveImageOptions({toImages, toThreadedImages});
    TMemoryStream s;
    {
      // The writer lives in its own block, so its destructor has run before the size of the stream
      // is taken and nothing it might still hold back is missed.
      TWriter w(s);
      w.WriteRootComponent(&shell);
    }
    bytes.resize(static_cast<std::size_t>(s.Size()));
    // Writing left the position at the end; without going back to the start the read would copy
    // nothing.
    s.SetPosition(0);
    s.Read(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  }
  TForm form(nullptr);
  TGroveExplorerTreeview tree(nullptr);
  // An empty set differs both from the default and from the stored value, so the check after
  // reading cannot pass by chance.
  tree.TreeOptions()->SetGveShellOptions({});
  {
    TMemoryStream s;
    s.Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    s.SetPosition(0);
    TReader r(s);
    r.ReadRootComponent(&tree);
  }
  EXPECT_EQ(tree.TreeOptions()->GveShellOptions(), (TGveShellOptions{toContextMenus, toDragDrop}));
  EXPECT_EQ(tree.FileObjects(), (TFileObjects{foFolders, foHidden}));
  // Reading the properties does not fill the tree. It gets its parent first and is then activated
  // explicitly.
  EXPECT_FALSE(tree.Active());
  EXPECT_EQ(tree.RootNodeCount(), 0u);
  tree.SetParent(&form);
  tree.SetActive(true);
  PGroveNode desktop = tree.GetFirst();
  ASSERT_TRUE(desktop);
  EXPECT_TRUE(tree.Expanded(desktop));
  // The desktop's items in the desktop folder's own order.
  ComPtr<IShellFolder> folder = tree.NodeNamespace(desktop)->ShellFolderInterface();
  ASSERT_TRUE(folder);
  std::vector<PGroveNode> items;
  for (PGroveNode c = tree.GetFirstChild(desktop); c; c = tree.GetNextSibling(c)) items.push_back(c);
  ASSERT_GE(items.size(), 3u);
  // CompareIDs puts its answer into the low 16 bits of the result as a signed number, so 0xFFFF
  // has to be cast to short to become -1. Zero or less means that an item does not sort after its
  // follower.
  for (std::size_t i = 1; i < items.size(); ++i)
    EXPECT_LE(static_cast<short>(folder->CompareIDs(0, tree.NodeNamespace(items[i - 1])->RelativePIDL(),
                                                    tree.NodeNamespace(items[i])->RelativePIDL()) &
                                 0xFFFF),
              0)
        << i;
  std::vector<std::string> expected;
  // The order was checked above, so this comparison is about which items are there. Both lists are
  // sorted, and as vectors rather than sets they would also reveal a name shown twice.
  for (auto& ns : Children(*tree.NodeNamespace(desktop), true, false, true)) expected.push_back(N(ns->InFolderName()));
  std::vector<std::string> shown;
  for (PGroveNode c : items) shown.push_back(N(tree.GetText(c, -1)));
  std::sort(expected.begin(), expected.end());
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown, expected);
  // The home folder expands to exactly what find lists, hidden ones included.
  ASSERT_TRUE(tree.GoToPath(W(home.Real()), false));
  PGroveNode homeNode = tree.FocusedNode();
  ASSERT_TRUE(homeNode);
  // The node is open because toExpandTarget came in with the streamed options; the test did not
  // set it on this tree.
  EXPECT_TRUE(tree.Expanded(homeNode));
  std::set<std::string> names;
  for (PGroveNode c = tree.GetFirstChild(homeNode); c; c = tree.GetNextSibling(c)) names.insert(N(tree.GetText(c, -1)));
  EXPECT_EQ(names, FindFolders(home.Real()));
  // Checked on its own, because the comparison above would also hold if both sides left out hidden
  // folders.
  EXPECT_TRUE(names.count(".config"));
  // The form and the tree are local variables here, without the fixture's TearDown, so the tree is
  // taken off the form by hand.
  tree.SetParent(nullptr);
}

TEST_F(ExplorerTree, ChangeLinksReportOncePerBracketAndBrowse) {
  tree.SetActive(true);
  // Used purely as an identity for the client end of the link; the reports go to the callback.
  TObject client;
  std::vector<std::string> reports;
  ChangeDispatcher->AddLink(
      &tree, &client,
      [&](TObject* Server, LPCITEMIDLIST PIDL) {
        EXPECT_EQ(Server, &tree);
        // Builds the namespace on a copy of the item list, so that it does not depend on the list
        // handed to the callback.
        TNamespace ns(GrovePIDLTools::ShellPIDLManager()->CopyIDList(PIDL), nullptr);
        reports.push_back(N(ns.ParsingName()));
      },
      nullptr);
  PGroveNode top = tree.GetFirst();
  PGroveNode beta = tree.Child(top, "beta"), zeta = tree.Child(top, "zeta");
  // Three selection changes fall into one bracket. The inner BeginUpdate and EndUpdate pair must
  // not report; the outer EndUpdate sends a single report with what is selected by then, which is
  // zeta.
  tree.BeginUpdate();
  tree.SetSelected(beta, true);
  tree.SetSelected(zeta, true);
  tree.SetSelected(beta, false);
  tree.BeginUpdate();
  tree.EndUpdate();
  EXPECT_TRUE(reports.empty());
  tree.EndUpdate();
  EXPECT_EQ(reports, std::vector<std::string>{(root / "zeta").string()});
  reports.clear();
  tree.TreeOptions()->SetGveSyncOptions({toExpandTarget, toSelectTarget});
  // GoToPath opens folders and moves the selection, and still counts as one change with one
  // report, for the target.
  ASSERT_TRUE(tree.GoToPath(W((root / "Альфа" / "β").string()), false));
  EXPECT_EQ(reports, std::vector<std::string>{(root / "Альфа" / "β").string()});
  // Nothing while a rubber band is drawn.
  reports.clear();
  // The first argument is the states to enter and the second, used below, the states to leave. In
  // between, even a direct NotifyChangeLinks stays silent, and leaving the state does not send the
  // missed reports afterwards.
  tree.DoStateChange({TGroveTreeState::DrawSelecting});
  tree.ClearSelection();
  tree.SetSelected(beta, true);
  tree.NotifyChangeLinks();
  tree.DoStateChange({}, {TGroveTreeState::DrawSelecting});
  EXPECT_TRUE(reports.empty());
  // A report never goes back to the server; a removed link hears nothing more.
  int freed = 0;
  // Here the tree is both server and client, so the callback must not run at all. The last
  // argument is called when the link is released, which the first link left out.
  ChangeDispatcher->AddLink(
      &tree, &tree, [&](TObject*, LPCITEMIDLIST) { ADD_FAILURE(); }, [&](TGveChangeLink*) { ++freed; });
  tree.NotifyChangeLinks();
  // One report from the direct call: it goes to the other client and carries beta, selected during
  // the rubber band.
  EXPECT_EQ(reports, std::vector<std::string>{(root / "beta").string()});
  // Takes away both links, while freed rises by one because one of them had a release callback.
  // The callbacks refer to local variables of this test, so no link may remain in the shared
  // dispatcher when it ends.
  ChangeDispatcher->RemoveLinks(&tree, &tree, 3);
  EXPECT_EQ(freed, 1);
  EXPECT_EQ(ChangeDispatcher->Count(), 0u);
  tree.NotifyChangeLinks();
  EXPECT_EQ(reports.size(), 1u);
}

// The folder tree as the main window shows it (no images), over fixed folder names.
TEST_F(ExplorerTree, LooksLikeTheGolden) {
  // Without images the picture does not depend on the system's icons or on when they are loaded.
  tree.TreeOptions()->SetGveImageOptions({});
  tree.TreeOptions()->SetPaintOptions({toShowButtons, toShowTreeLines, toShowRoot});
  tree.SetColor(clWhite);
  tree.SetActive(true);
  PGroveNode top = tree.GetFirst();
  // β is opened while its parent is still closed. Opening the parent afterwards must show β
  // already expanded.
  tree.SetExpanded(tree.Child(tree.Child(top, "Альфа"), "β"), true);
  tree.SetExpanded(tree.Child(top, "Альфа"), true);
  tree.SetSelected(tree.Child(top, "beta"), true);
  tree.SetFocusedNode(tree.Child(top, "beta"));
  // These constants hide the function W within the test, so paths cannot be converted with it from
  // here on.
  constexpr int W = 200, H = 220;
  // The canvas starts in magenta, a colour the white tree does not use for its background, so a
  // spot left unpainted stands out.
  goldens::Canvas sheet(W, H, RGB(255, 0, 255));
  tree.SetBounds(0, 0, W, H);
  tree.PaintAt(sheet, W, H);
  EXPECT_TRUE(goldens::Matches(sheet.bitmap(), "../shell/explorer_tree", 40, 60));
}

// Walks every entry: children in their folder's order, each path at most once.
void ExpectSorted(TNodeStorage* Entry) {
  const auto& children = Entry->Children();
  // Comparing neighbours is enough for the whole list. The result must be strictly below zero,
  // since zero would mean the same item stored twice. As the loop starts at 1, an entry with fewer
  // than two children is not asked for its folder.
  for (std::size_t i = 1; i < children.size(); ++i)
    EXPECT_LT(
        static_cast<short>(
            Entry->ShellFolder()->CompareIDs(0, children[i - 1]->RelativePIDL(), children[i]->RelativePIDL()) & 0xFFFF),
        0);
  for (const auto& c : children) ExpectSorted(c.get());
}

TEST(ExplorerNodeStorage, RandomFindAddFindDeleteAgainstAMap) {
  ScratchHome home;
  const fs::path base = fs::path(home.Real()) / "store";
  std::vector<std::string> paths;
  for (const char* a : {"A", "ß", "日", ".h"})
    for (const char* b : {"x", "Ж", "y2", "y10"})
      for (const char* c : {"1", "é"}) {
        // The four, four and two names give 32 innermost folders; with the levels above them that
        // makes 52 different paths.
        fs::create_directories(base / a / b / c);
        paths.push_back((base / a).string());
        paths.push_back((base / a / b).string());
        paths.push_back((base / a / b / c).string());
      }
  // The upper folders were added once for each folder below them, and std::unique removes only
  // neighbouring duplicates, so the list is sorted first. Sorting also puts a folder directly
  // before what lies below it, which the forced deletion at the end relies on.
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  std::vector<LPITEMIDLIST> pidls;
  // pidls and paths share their indexes from here on, so neither may be sorted or shortened again.
  for (const auto& p : paths) pidls.push_back(TNamespace::ParsePath(W(p)));
  TRootNodeStorage storage;
  // A path that was never touched is created as false on first access, which agrees with a storage
  // that has no such entry.
  std::map<std::string, bool> model;
  // A fixed seed gives the same sequence of steps in each run, so a failure can be repeated.
  std::mt19937 rng(57);
  for (int step = 0; step < 600; ++step) {
    const std::size_t i = rng() % paths.size();
    switch (rng() % 3) {
      case 0:
        // Adding a deep folder also creates entries for the folders above it, but they do not hold
        // this kind themselves. The model marks just the path added, so Find must keep returning
        // nil for the others.
        ASSERT_TRUE(storage.FindAdd(pidls[i], nskCheckState));
        model[paths[i]] = true;
        break;
      case 1:
        // The path may not be stored at all, and it may have stored entries below it. Without
        // force, the first case does nothing and the second keeps those entries, because the model
        // changes one path alone.
        storage.Delete(pidls[i], nskCheckState, false);
        model[paths[i]] = false;
        break;
      default: break;
    }
    const std::size_t probe = rng() % paths.size();
    // A path is probed after each step, so a mistake shows close to the step that made it; the
    // loop below then checks all the paths at the end.
    ASSERT_EQ(storage.Find(pidls[probe], nskCheckState) != nullptr, model[paths[probe]]) << paths[probe];
  }
  for (std::size_t i = 0; i < paths.size(); ++i)
    EXPECT_EQ(storage.Find(pidls[i], nskCheckState) != nullptr, model[paths[i]]) << paths[i];
  ExpectSorted(&storage);
  // Forced deletion takes the entry with everything below it.
  storage.FindAdd(pidls[1], nskCheckState);
  // In the sorted list pidls[1] lies inside pidls[0]. The line before makes sure it is stored,
  // whatever the random steps left. Resolve is used for the check because it takes no kind and so
  // would find an entry that merely lost its check state.
  storage.Delete(pidls[0], 0, true);
  EXPECT_FALSE(storage.Resolve(pidls[1], false));
  // The lists from ParsePath belong to the test and are released once the storage has been asked
  // for the last time.
  for (LPITEMIDLIST p : pidls) GrovePIDLTools::ShellPIDLManager()->FreeIDList(p);
}

TEST(ExplorerNodeStorage, TriStateIntermediatesAreMixedAndTheDesktopStays) {
  ScratchHome home;
  const fs::path deep = fs::path(home.Real()) / "p" / "q" / "r";
  fs::create_directories(deep);
  LPITEMIDLIST pidl = TNamespace::ParsePath(W(deep.string()));
  LPITEMIDLIST mid = TNamespace::ParsePath(W((fs::path(home.Real()) / "p").string()));
  TRootNodeStorage storage;
  // Set on the root before the add, because the entries made on the way down take their check type
  // from here.
  storage.CheckType = ctTriStateCheckBox;
  TNodeStorage* entry = storage.FindAdd(pidl, nskCheckState);
  ASSERT_TRUE(entry);
  entry->CheckState = csCheckedNormal;
  // This folder was never added itself. With tri-state boxes a folder above a checked one has a
  // state of its own, mixed, and so Find returns it, unlike in the random test.
  TNodeStorage* p = storage.Find(mid, nskCheckState);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->CheckState, csMixedNormal);
  EXPECT_EQ(p->CheckType, ctTriStateCheckBox);
  for (TNodeStorage* up = entry->Parent(); up != &storage; up = up->Parent()) EXPECT_EQ(up->CheckState, csMixedNormal);
  // The desktop's entry is never removed, only its check state reset.
  LPITEMIDLIST desktop = nullptr;
  SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &desktop);
  // Gives the desktop's entry a check state of its own, so that deleting it has something to
  // clear.
  storage.Types = nskCheckState;
  storage.CheckState = csCheckedNormal;
  storage.Delete(desktop, nskCheckState, false);
  // The desktop resolves to the storage object itself, which cannot be removed from a parent. Its
  // state is cleared, and the deep entry below must survive since the deletion is not forced.
  EXPECT_EQ(storage.Resolve(desktop, false), &storage);
  EXPECT_EQ(storage.CheckState, 0);
  EXPECT_EQ(storage.Find(pidl, nskCheckState), entry);
  for (LPITEMIDLIST l : {pidl, mid, desktop}) GrovePIDLTools::ShellPIDLManager()->FreeIDList(l);
}

TEST_F(ExplorerTree, CheckStatesSurviveARefresh) {
  // Check support is switched on before the tree is filled, and is added to the present options so
  // that the others stay.
  tree.TreeOptions()->SetMiscOptions(tree.TreeOptions()->MiscOptions() + TGVMiscOptions{toCheckSupport});
  tree.SetActive(true);
  PGroveNode beta = tree.Child(tree.GetFirst(), "beta");
  tree.SetExpanded(beta, true);
  for (PGroveNode c = tree.GetFirstChild(beta); c; c = tree.GetNextSibling(c)) tree.SetCheckType(c, ctCheckBox);
  tree.SetCheckState(tree.Child(beta, "two"), csCheckedNormal);
  tree.SetCheckState(tree.Child(beta, "one"), csCheckedNormal);
  // "one" is checked and then unchecked, so the refresh must restore its latest state and not the
  // earlier checked one.
  tree.SetCheckState(tree.Child(beta, "one"), csUncheckedNormal);
  tree.RefreshTree();
  beta = tree.Child(tree.GetFirst(), "beta");
  ASSERT_TRUE(beta);
  EXPECT_EQ(tree.CheckState(tree.Child(beta, "two")), csCheckedNormal);
  EXPECT_EQ(tree.CheckType(tree.Child(beta, "two")), ctCheckBox);
  EXPECT_EQ(tree.CheckState(tree.Child(beta, "one")), csUncheckedNormal);
  EXPECT_EQ(tree.CheckState(tree.Child(beta, "three")), csUncheckedNormal);
}

std::string StorageBytes(TNodeStorage& Storage) {
  TStringStream s("");
  // The same arguments are used for loading in the tests, so two results can be compared byte for
  // byte.
  Storage.SaveToStream(s, 3, true);
  return s.DataString();
}

// Bytes made by Python's struct, one record per (format, values), in one run.
std::vector<std::string> Packed(const std::vector<std::pair<std::string, std::string>>& Records) {
  std::string script = "import struct\n";
  // Printed as hexadecimal, so that zero bytes and newlines in the packed data survive as text.
  // The values are Python expressions, which is why b'TXY' works; the format goes between single
  // quotes and must not contain one.
  for (const auto& [format, values] : Records) script += "print(struct.pack('" + format + "', " + values + ").hex())\n";
  // The process id in the name keeps test programs running at the same time from overwriting each
  // other's script.
  const fs::path file = fs::temp_directory_path() / ("explorer_struct_" + std::to_string(::getpid()) + ".py");
  testsupport::WriteAll(file, script);
  std::string out;
  testsupport::Run("python3 '" + file.string() + "'", &out);
  fs::remove(file);
  std::vector<std::string> result;
  std::istringstream lines(out);
  for (std::string hex; std::getline(lines, hex);) {
    std::string bytes;
    // Two digits make one byte: "01ff" gives 0x01 and then 0xFF. A single digit left at the end is
    // ignored.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
      bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    // Results come in the order of the records. If Python fails, there are fewer of them or none,
    // so callers check the count before they index.
    result.push_back(bytes);
  }
  return result;
}

TEST(ExplorerNodeStorage, StreamsRoundTripDropVanishedItemsAndCheckEveryLength) {
  ScratchHome home;
  const fs::path base = fs::path(home.Real()) / "s";
  for (const char* d : {"keep/deep", "gone", "Ω"}) fs::create_directories(base / d);
  // Each call returns a list that the test owns; all three are freed at the end.
  auto pidl = [&](const char* rel) { return TNamespace::ParsePath(W((base / rel).string())); };
  std::vector<LPITEMIDLIST> lists = {pidl("keep/deep"), pidl("gone"), pidl("Ω")};
  TRootNodeStorage storage;
  storage.FindAdd(lists[0], nskCheckState)->CheckState = csCheckedNormal;
  storage.FindAdd(lists[1], nskCheckState)->CheckType = ctCheckBox;
  TNodeStorage* columns = storage.FindAdd(lists[2], nskColumns);
  // The three column lists run in parallel, with one element per column, so they are given the
  // same length.
  columns->Widths = {120, 80};
  columns->Positions = {1, 0};
  columns->Visible = {1, 0};
  const std::string bytes = StorageBytes(storage);
  TRootNodeStorage copy;
  TStringStream in(bytes);
  copy.LoadFromStream(in, 3, true);
  EXPECT_EQ(in.Position(), in.Size());
  // Saving the copy again compares all that was written, including fields the single checks below
  // do not name.
  EXPECT_EQ(StorageBytes(copy), bytes);
  ASSERT_TRUE(copy.Find(lists[2], nskColumns));
  EXPECT_EQ(copy.Find(lists[2], nskColumns)->Widths, (std::vector<std::uint16_t>{120, 80}));
  EXPECT_EQ(copy.Find(lists[0], nskCheckState)->CheckState, csCheckedNormal);
  // A folder removed since is dropped while reading.
  fs::remove(base / "gone");
  TRootNodeStorage later;
  TStringStream again(bytes);
  later.LoadFromStream(again, 3, true);
  // The bytes still contain the record of the removed folder. The reader has to read past it
  // completely before dropping it, or the entry of keep/deep would not be found intact.
  EXPECT_FALSE(later.Resolve(lists[1], false));
  EXPECT_TRUE(later.Find(lists[0], nskCheckState));
  // The "<" makes the numbers little-endian and leaves no padding, so "<ii" is exactly 8 bytes.
  // The first number is the version, the second the length of the item list. Most of the bad
  // records stop right after a length they cannot back up, such as 4000 or 1000000. The -1 is
  // tried separately, since it would slip through a test that looks just for values that are too
  // large.
  const std::vector<std::string> fixtures = Packed({
      {"<iiBBBiiiB", "1, 0, 0, 1, 2, 0, 0, 0, 0"},
      {"<iiBBBiii", "0, 0, 0, 1, 2, 0, 0, 0"},
      {"<iiBii", "3, 0, 1, 3, 2147483647"},
      {"<iiBBBBi", "3, 0, 0, 1, 2, 1, 1000000"},
      {"<iiBBBBi", "3, 0, 0, 1, 2, 1, -1"},
      {"<iiBBBBiiiBi", "3, 0, 0, 1, 2, 1, 0, 0, 0, 1, 99999"},
      {"<iiBBBBiiiBi3s", "3, 0, 0, 1, 2, 1, 0, 0, 0, 1, 3, b'TXY'"},
      {"<ii", "3, 4000"},
  });
  ASSERT_EQ(fixtures.size(), 8u);
  // Version 1 reads one check byte; version 0 has no object section.
  for (int version : {1, 0}) {
    TRootNodeStorage v;
    TStringStream s(fixtures[version == 1 ? 0 : 1]);
    v.LoadFromStream(s, 3, true);
    // Ending exactly at the last byte shows that the reader took the right layout; version 0 has
    // one byte less than version 1.
    EXPECT_EQ(s.Position(), s.Size()) << version;
    EXPECT_EQ(v.Types, 1);
    EXPECT_EQ(v.CheckState, 2);
    EXPECT_EQ(v.CheckType, 0);
  }
  // Lengths and counts beyond the bytes, and objects by class name, fail the read with
  // the storage left cleared.
  const std::vector<std::pair<const char*, std::string>> bad = {
      {"children", fixtures[2]},   {"widths", fixtures[3]}, {"negative", fixtures[4]},
      {"class name", fixtures[5]}, {"object", fixtures[6]}, {"id list", fixtures[7]},
  };
  for (const auto& [what, data] : bad) {
    TRootNodeStorage target;
    // The storage is filled before the failing read, so that finding it empty afterwards shows
    // that it was cleared.
    target.FindAdd(lists[0], nskCheckState);
    TStringStream s(data);
    EXPECT_THROW(target.LoadFromStream(s, 3, true), EReadError) << what;
    EXPECT_TRUE(target.Children().empty()) << what;
    EXPECT_EQ(target.Types, 0) << what;
  }
  for (LPITEMIDLIST l : lists) GrovePIDLTools::ShellPIDLManager()->FreeIDList(l);
}

TEST_F(ExplorerTree, SnapshotStreamsRoundTripAndReadTheNarrowPathOfVersionOne) {
  tree.TreeOptions()->SetMiscOptions(tree.TreeOptions()->MiscOptions() + TGVMiscOptions{toCheckSupport});
  tree.SetActive(true);
  PGroveNode beta = tree.Child(tree.GetFirst(), "beta");
  tree.SetExpanded(beta, true);
  tree.SetExpanded(tree.Child(tree.GetFirst(), "Альфа"), true);
  tree.SetSelected(tree.Child(beta, "one"), true);
  tree.SetSelected(tree.Child(beta, "two"), true);
  tree.SetCheckType(tree.Child(beta, "two"), ctCheckBox);
  tree.SetCheckState(tree.Child(beta, "two"), csCheckedNormal);
  TGvePersistent* snapshot = tree.GvePersistent();
  snapshot->SaveTree(&tree, true, true);
  // Leaves are the open nodes with no open node below them: beta and Альфа. The top node is open
  // as well but is implied by the path to either, so it is not stored as a third.
  ASSERT_EQ(snapshot->Leaves().size(), 2u);
  TStringStream first("");
  snapshot->SaveToStream(first, 3, true);
  TGvePersistent copy;
  TStringStream in(first.DataString());
  copy.LoadFromStream(in, 3, true);
  EXPECT_EQ(in.Position(), in.Size());
  TStringStream second("");
  copy.SaveToStream(second, 3, true);
  EXPECT_EQ(second.DataString(), first.DataString());
  EXPECT_EQ(copy.SelectionList().Count(), 2);
  EXPECT_EQ(copy.RootFolder(), rfCustom);
  EXPECT_EQ(N(copy.RootFolderCustomPath()), N(tree.RootFolderCustomPath()));
  // In the first record the path is a length of 3 and three single bytes. The second claims
  // 1073741824 characters with nothing behind it; doubled for two-byte characters, that no longer
  // fits into a signed 32-bit number. The third has 200 where the others have 42, the value of
  // rfCustom.
  const std::vector<std::string> fixtures = Packed({
      {"<iiiiiiiBi3siiBBBiiiB", "1, 1, 0, 0, 0, 0, 0, 42, 3, b'/ab', 1, 0, 0, 0, 0, 0, 0, 0, 0"},
      {"<iiiiiiiBi", "3, 3, 0, 0, 0, 0, 0, 42, 1073741824"},
      {"<iiiiiiiB", "3, 3, 0, 0, 0, 0, 0, 200"},
  });
  ASSERT_EQ(fixtures.size(), 3u);
  TGvePersistent old;
  TStringStream v1(fixtures[0]);
  old.LoadFromStream(v1, 3, true);
  EXPECT_EQ(v1.Position(), v1.Size());
  EXPECT_EQ(N(old.RootFolderCustomPath()), "/ab");
  EXPECT_EQ(old.RootFolder(), rfCustom);
  // Starts at 1, because the first record is the valid one read above.
  for (std::size_t i = 1; i < fixtures.size(); ++i) {
    TGvePersistent bad;
    TStringStream s(first.DataString());
    // Loads a complete snapshot first, so that the empty lists after the failed read show that the
    // old contents were dropped and not half replaced.
    bad.LoadFromStream(s, 3, true);
    TStringStream b(fixtures[i]);
    EXPECT_THROW(bad.LoadFromStream(b, 3, true), EReadError) << i;
    EXPECT_TRUE(bad.Leaves().empty());
    EXPECT_EQ(bad.SelectionList().Count(), 0);
    EXPECT_TRUE(bad.RootFolderCustomPath().empty());
    EXPECT_TRUE(bad.Storage()->Children().empty());
  }
}

TEST_F(ExplorerTree, GlobalViewsStoreShowAndStreamByName) {
  tree.TreeOptions()->SetMiscOptions(tree.TreeOptions()->MiscOptions() + TGVMiscOptions{toCheckSupport});
  tree.SetActive(true);
  PGroveNode beta = tree.Child(tree.GetFirst(), "beta");
  tree.SetExpanded(beta, true);
  tree.SetSelected(tree.Child(beta, "two"), true);
  tree.SetCheckType(tree.Child(beta, "one"), ctCheckBox);
  tree.SetCheckState(tree.Child(beta, "one"), csCheckedNormal);
  TGlobalViewManager views;
  views.StoreView(u"Main", &tree);
  views.StoreView(u"main", &tree);  // the same view, stored again
  EXPECT_EQ(views.Count(), 1);
  TStringStream first("");
  views.SaveToStream(first, 0, false);
  TGlobalViewManager loaded;
  TStringStream in(first.DataString());
  loaded.LoadFromStream(in, 0, false);
  EXPECT_EQ(in.Position(), in.Size());
  TStringStream second("");
  loaded.SaveToStream(second, 0, false);
  EXPECT_EQ(second.DataString(), first.DataString());
  // Shown again after the tree moved on: expansion, selection and check states come back.
  tree.SetExpanded(beta, false);
  tree.ClearSelection();
  tree.SetCheckState(tree.Child(beta, "one"), csUncheckedNormal);
  // Shown from the manager that was loaded, not the one that stored the view, so the state has
  // gone through the stream. The third spelling of the name again finds the same view.
  loaded.ShowView(u"MAIN", &tree);
  beta = tree.Child(tree.GetFirst(), "beta");
  EXPECT_TRUE(tree.Expanded(beta));
  EXPECT_EQ(tree.SelectedNames(), std::vector<std::string>{"two"});
  EXPECT_EQ(tree.CheckState(tree.Child(beta, "one")), csCheckedNormal);
  EXPECT_FALSE(loaded.GetView(u"other"));
  // A view count beyond the bytes fails the read and leaves no views.
  std::string lying = first.DataString();
  // The byte at offset 8 belongs to the view count. With 0x7F there the count is at least 127,
  // while the stream holds one view.
  lying[8] = '\x7f';
  TStringStream bad(lying);
  EXPECT_THROW(loaded.LoadFromStream(bad, 0, false), EReadError);
  // The manager held a view before this read, so zero means that it was emptied.
  EXPECT_EQ(loaded.Count(), 0);
}

// The global view manager's stream, byte for byte. Two views of the tree are saved; an
// independent reader of the layout (tests/shell/view_stream.py) accounts for every byte,
// makes fixed what changes from run to run (the items' times, the scratch folder in the
// root path) and the result is the golden. The golden read back writes itself again.
TEST_F(ExplorerTree, GlobalViewStreamIsTheGoldenByteForByte) {
  tree.TreeOptions()->SetMiscOptions(tree.TreeOptions()->MiscOptions() + TGVMiscOptions{toCheckSupport});
  tree.SetActive(true);
  PGroveNode beta = tree.Child(tree.GetFirst(), "beta");
  tree.SetExpanded(beta, true);
  tree.SetSelected(tree.Child(beta, "two"), true);
  tree.SetSelected(tree.Child(beta, "three"), true);
  tree.SetCheckType(tree.Child(beta, "one"), ctCheckBox);
  tree.SetCheckState(tree.Child(beta, "one"), csCheckedNormal);
  TGlobalViewManager views;
  views.StoreView(u"Main", &tree);
  // The tree is changed between the two views, so that they differ in open nodes and selection.
  // The check state is left alone and must appear in both.
  tree.SetExpanded(beta, false);
  PGroveNode alpha = tree.Child(tree.GetFirst(), "Альфа");
  tree.SetExpanded(alpha, true);
  tree.SetExpanded(tree.Child(alpha, "β"), true);
  tree.ClearSelection();
  tree.SetSelected(tree.Child(alpha, "β"), true);
  views.StoreView(u"Вид 木", &tree);
  TStringStream saved("");
  views.SaveToStream(saved, 0, false);

  testsupport::TempDir dir;
  testsupport::WriteAll(dir.path() / "views.bin", saved.DataString());
  const std::string script =
      "python3 '" + (testsupport::DataDir().parent_path() / "shell" / "view_stream.py").string() + "' ";
  std::string account;
  // The script's exit code is the test here, and what it printed is shown on failure. It gets the
  // root path to find the part it has to replace.
  ASSERT_EQ(testsupport::Run(script + "fixed '" + dir.file("views.bin") + "' '" + root.string() + "' '" +
                                 dir.file("fixed.bin") + "'",
                             &account),
            0)
      << account;
  // The custom root keeps the tree's closing separator; a view copies no check type.
  const std::string storage =
      "  entry Desktop types=0 check=0/0\n"
      "    entry Home types=0 check=0/0\n"
      "      entry Home/File:tree types=0 check=0/0\n"
      "        entry Home/File:tree/File:beta types=0 check=0/0\n"
      "          entry Home/File:tree/File:beta/File:one types=1 check=2/0\n";
  // The same text serves both views, since root and top node do not change between them. 42 is the
  // root kind rfCustom.
  const std::string top = "  custom root list -\n  top Home/File:tree\n  root kind 42 path <root>/\n";
  // "two" was selected before "three", yet "three" is listed first, so the stream does not follow
  // the order of selection. In the second view Альфа does not appear as a leaf, because β below it
  // is open.
  EXPECT_EQ(account,
            "views 2\n"
            "view Main\n"
            "  leaf expanded Home/File:tree/File:beta\n"
            "  selection folder Home/File:tree/File:beta\n"
            "  selected File:three\n"
            "  selected File:two\n" +
                top + storage +
                "view Вид 木\n"
                "  leaf expanded Home/File:tree/File:Альфа/File:β\n"
                "  selection folder Home/File:tree/File:Альфа\n"
                "  selected File:β\n" +
                top + storage);
  const std::string fixed = testsupport::ReadAll(dir.path() / "fixed.bin");
  const fs::path golden = testsupport::DataDir() / "shell" / "view_manager.bin";
  // With the variable set, the golden is written and then compared with itself, so such a run
  // proves nothing about the bytes; the new file has to be looked at by hand.
  if (std::getenv("TAGVANE_UPDATE_GOLDENS")) testsupport::WriteAll(golden, fixed);
  ASSERT_TRUE(fs::exists(golden)) << "run with TAGVANE_UPDATE_GOLDENS=1 to make " << golden;
  EXPECT_EQ(fixed, testsupport::ReadAll(golden));

  TGlobalViewManager loaded;
  // Reads the golden and not the fresh stream, so that files written earlier are shown to stay
  // readable. The fixture's folders must still be there, because stored items whose folders have
  // vanished are dropped while reading, and the result written back would be shorter.
  TStringStream in(testsupport::ReadAll(golden));
  loaded.LoadFromStream(in, 0, false);
  ASSERT_EQ(loaded.Count(), 2);
  ASSERT_NE(loaded.GetView(u"Вид 木"), nullptr);
  // Compares the pointers, so both spellings must lead to the same view object and not just to two
  // equal ones.
  EXPECT_EQ(loaded.GetView(u"ВИД 木"), loaded.GetView(u"Вид 木"));  // case ignored beyond ASCII too
  TStringStream again("");
  loaded.SaveToStream(again, 0, false);
  EXPECT_EQ(again.DataString(), testsupport::ReadAll(golden));
}

}  // namespace explorer_test
