// The explorer tree live with the shell, over temporary folder trees: change batches,
// threaded icons, the context menu through real mouse input, rename, the clipboard verbs,
// double clicks, drags handed to the folders' drop targets and the leftovers of the
// tree core (documents folder, look-ups by name, image invalidation, asserting streams).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <tuple>
#include <set>
#include <thread>

#include "platform/core/GlobalMemory.h"
#include "platform/gui/Forms.h"
#include "platform/gui/WindowDriver.h"
#include "platform/ole/OleClipboard.h"
#include "platform/shell/ShellDialogs.h"
#include "platform/shell/ShellIcons.h"
#include "shell/GroveExplorerTree.h"
#include "shell/GroveShellAutoComplete.h"
#include "tests/platform/gui/Golden.h"
#include "tests/shell/ExplorerTestSupport.h"
#include "tests/shell/NamespaceTestSupport.h"

namespace explorer_shell_test {

using namespace nstest;
using namespace GroveExplorerTree;

class TShellTree : public TNamedTree<TGroveExplorerTreeview> {
public:
  // The centre of a node's label in client coordinates.
  POINT LabelPoint(PGroveNode Node) {
    RECT r = GetNodeCellRect(Node, ColumnNone, true);
    return POINT{r.left + 6, (r.top + r.bottom) / 2};
  }
  int ImageIndex(PGroveNode Node) {
    bool ghosted = false;
    return GetNodeImageIndex(Node, ikNormal, ColumnNone, ghosted);
  }
  using TCustomGroveExplorerTree::DoDragAllowed;
  using TCustomGroveExplorerTree::WndProc;
  ~TShellTree() override { InterruptValidation(); }
  // Set, the position-cache worker stays on the tree once it got there, until the tree
  // stops it: the next change finds the worker busy with the tree and waits for it.
  std::atomic<bool> HoldWorker{false};
  std::atomic<int> WorkerEntered{0};

protected:
  bool DoValidateCache() override {
    ++WorkerEntered;
    while (HoldWorker && !HasState(TGroveTreeState::StopValidation))
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    return TNamedTree::DoValidateCache();
  }
};

template <class Pred>
bool WaitFor(Pred pred, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    windriver::Pump();
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  windriver::Pump();
  return pred();
}

class ExplorerShell : public ::testing::Test {
protected:
  void SetUp() override {
    root = fs::path(home.Real()) / "tree";
    for (const char* d : {"alpha/inner", "beta", "gamma", "delta/deep"}) fs::create_directories(root / d);
    testsupport::WriteAll(root / "alpha" / "inner" / "a.txt", "a");
    testsupport::WriteAll(root / "song.mp3", "ID3");
    previousAnswerer = SetMessageBoxAnswerer([this](HWND, const std::u16string& text, const std::u16string&, UINT) {
      questions.push_back(N(text));
      return IDYES;
    });
    previousBeep = SetMessageBeepListener([this](UINT) { ++beeps; });
    tree = std::make_unique<TShellTree>();
    tree->SetRootFolderCustomPath(W(root.string()));
    form.SetBounds(40, 40, 320, 260);
    tree->SetParent(&form);
    tree->SetBounds(0, 0, 300, 240);
    form.Show();
    windriver::Pump();
  }
  void TearDown() override {
    tree.reset();
    windriver::Pump();
    SetMessageBeepListener(previousBeep);
    SetMessageBoxAnswerer(previousAnswerer);
  }
  PGroveNode Top() { return tree->GetFirst(); }
  std::vector<std::string> FolderNamesInShellOrder(const fs::path& dir) {
    TShellTree fresh;
    fresh.SetRootFolderCustomPath(W(dir.string()));
    fresh.SetActive(true);
    return fresh.ChildNames(fresh.GetFirst());
  }
  HWND H() { return tree->Handle(); }
  // A right click on a node's label; clicks in a row land apart, so none is a double click.
  void RightClick(PGroveNode Node) {
    POINT at = tree->LabelPoint(Node);
    at.x += (clicks++ % 2) * 8;
    windriver::Click(H(), at, windriver::Button::Right);
    windriver::PumpFor(50);
  }
  int clicks = 0;
  void Key(UINT Vk, UINT Modifiers = 0) {
    windriver::PressKey(H(), Vk, Modifiers);
    windriver::Pump();
  }

  ScratchHome home;
  fs::path root;
  TForm form{nullptr};
  std::unique_ptr<TShellTree> tree;
  std::vector<std::string> questions;
  MessageBoxAnswerer previousAnswerer;
  MessageBeepListener previousBeep;
  int beeps = 0;
};

TEST_F(ExplorerShell, ShellChangesShowSortedAfterTheBatchAndWaitWhileEditing) {
  ASSERT_TRUE(tree->ChangeNotifierRegistered());
  tree->SetActive(true);
  PGroveNode top = Top();
  int batches = 0;
  tree->OnShellNotify = [&](TCustomGroveExplorerTree*, GroveShellNotifier::TGroveShellEvent*) { ++batches; };
  windriver::PumpFor(100);
  fs::create_directory(root / "aardvark");
  fs::remove(root / "gamma");
  fs::rename(root / "delta", root / "zulu");
  ASSERT_TRUE(WaitFor([&] { return tree->ChildNames(top) == FolderNamesInShellOrder(root); }, 60000))
      << testing::PrintToString(tree->ChildNames(top));
  EXPECT_EQ(tree->ChildNames(top), (std::vector<std::string>{"aardvark", "alpha", "beta", "zulu"}));
  EXPECT_GT(batches, 0);

  // While a name is edited, events are passed over: the new folder does not show.
  ASSERT_TRUE(tree->EditNode(tree->Child(top, "beta"), ColumnNone));
  ASSERT_TRUE(tree->IsEditing());
  batches = 0;
  fs::create_directory(root / "during");
  ASSERT_TRUE(WaitFor([&] { return batches > 0; }, 60000));
  EXPECT_EQ(tree->Child(top, "during"), nullptr);
  tree->CancelEditNode();
  // The next change of the folder brings it in.
  fs::create_directory(root / "after");
  EXPECT_TRUE(WaitFor([&] { return tree->Child(top, "during") && tree->Child(top, "after"); }, 60000));
  EXPECT_EQ(tree->ChildNames(top), FolderNamesInShellOrder(root));

  // Switched off, the tree hears nothing more.
  tree->TreeOptions()->SetGveMiscOptions({});
  EXPECT_FALSE(tree->ChangeNotifierRegistered());
  fs::create_directory(root / "unheard");
  windriver::PumpFor(1500);
  EXPECT_EQ(tree->Child(top, "unheard"), nullptr);
  // A write that adds mapped-drive tracking switches the notifier on again.
  tree->TreeOptions()->SetGveMiscOptions({toBrowseExecuteFolder, toTrackChangesInMappedDrives});
  EXPECT_TRUE(tree->ChangeNotifierRegistered());
  EXPECT_TRUE(tree->TreeOptions()->GveMiscOptions().Contains(toChangeNotifierThread));
}

// Folders the tree shows (so watches) go from the disk while the program is busy: their
// batches wait in the tree's queue together. The first change the first batch makes
// finds the worker on the tree and waits for it; the second batch, which deletes the
// same nodes, must not run in the middle of that change.
TEST_F(ExplorerShell, WatchedFoldersDeletedOnDiskGoOnceWhileTheWorkerIsOnTheTree) {
  using namespace GroveShellNotifier;
  for (const char* d : {"gone/a/x", "gone/b", "gone2/c/y", "gone2/d"}) fs::create_directories(root / d);
  ASSERT_TRUE(tree->ChangeNotifierRegistered());
  tree->SetActive(true);
  PGroveNode top = Top();
  for (const char* path : {"gone", "gone/a", "gone2", "gone2/c"}) {
    PGroveNode node = top;
    for (const fs::path& part : fs::path(path)) node = tree->Child(node, part.string());
    ASSERT_TRUE(node) << path;
    tree->SetExpanded(node, true);
  }
  tree->SetFocusedNode(tree->Child(tree->Child(tree->Child(top, "gone"), "a"), "x"));
  windriver::PumpFor(100);
  const LONG lists = TGroveShellEventList::LiveLists();
  tree->HoldWorker = true;
  tree->InvalidateCache();
  tree->ValidateCache();
  ASSERT_TRUE(WaitFor([&] { return tree->WorkerEntered > 0; }, 60000));

  // Only the notifier's window is served meanwhile; the batches that reach the tree are
  // kept aside and put back in their order.
  HWND hub = static_cast<TGroveChangeNotifier*>(ChangeNotifier())->Window();
  std::vector<MSG> waiting;
  auto serveHubUntil = [&](std::size_t Batches) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
      MSG m;
      while (PeekMessage(&m, hub, 0, 0, PM_REMOVE)) DispatchMessage(&m);
      while (PeekMessage(&m, H(), WM_SHELLNOTIFY, WM_SHELLNOTIFY, PM_REMOVE)) waiting.push_back(m);
      if (waiting.size() >= Batches) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  };
  ASSERT_EQ(testsupport::Run("rm -r '" + (root / "gone").string() + "'"), 0);
  ASSERT_TRUE(serveHubUntil(1));
  ASSERT_EQ(testsupport::Run("rm -r '" + (root / "gone2").string() + "'"), 0);
  ASSERT_TRUE(serveHubUntil(2));
  ASSERT_EQ(WorkerThread()->CurrentTree(), tree.get());  // still held there
  for (const MSG& m : waiting) ASSERT_TRUE(PostMessage(H(), m.message, m.wParam, m.lParam));

  // Pumped until every batch was given back and nothing more comes.
  ASSERT_TRUE(WaitFor([&] { return TGroveShellEventList::LiveLists() == lists; }, 60000));
  windriver::PumpFor(1000);
  EXPECT_EQ(TGroveShellEventList::LiveLists(), lists);
  EXPECT_EQ(tree->ChildNames(top), FolderNamesInShellOrder(root));
  EXPECT_EQ(tree->ChildSet(top), (std::set<std::string>{"alpha", "beta", "delta", "gamma"}));
  // The focus was inside a deleted folder: it is gone with it, not left on a freed node.
  EXPECT_TRUE(!tree->FocusedNode() || tree->FocusedNode() == top || tree->FocusedNode()->Parent == top);
  tree->HoldWorker = false;
}

// A batch as the notifier posts it: one event of a kind over a path's list.
void SendEvents(TCustomGroveExplorerTree* Tree,
                const std::vector<std::tuple<GroveShellNotifier::ShellNotifyKind, std::string, DWORD>>& Events) {
  using namespace GroveShellNotifier;
  auto* list = new TGroveShellEventList;
  list->RefCount = 1;
  TList* events = list->LockList();
  for (const auto& [kind, path, value] : Events) {
    LPITEMIDLIST pidl = path.empty() ? nullptr : TNamespace::ParsePath(W(path));
    events->Add(new TGroveShellEvent(kind, pidl, nullptr, value));
    ILFree(pidl);
  }
  list->UnlockList();
  Tree->Perform(WM_SHELLNOTIFY, reinterpret_cast<WPARAM>(list), 0);
}

TEST_F(ExplorerShell, EachEventKindDoesItsOwnPart) {
  using namespace GroveShellNotifier;
  tree->TreeOptions()->SetGveMiscOptions({});  // only the batches sent here
  tree->TreeOptions()->SetGveImageOptions({toImages});
  tree->SetActive(true);
  const LONG lists = TGroveShellEventList::LiveLists();
  PGroveNode top = Top();
  // A made folder alone changes nothing; the folder's update brings it in.
  fs::create_directory(root / "quiet");
  SendEvents(tree.get(), {{vsneMkDir, (root / "quiet").string(), 0}, {vsneCreate, (root / "quiet").string(), 0}});
  EXPECT_EQ(tree->Child(top, "quiet"), nullptr);
  SendEvents(tree.get(), {{vsneUpdateDir, root.string(), 0}});
  EXPECT_TRUE(tree->Child(top, "quiet"));
  // A receiver that marks an event handled keeps the tree from acting on it.
  fs::create_directory(root / "marked");
  std::vector<std::string> heard;
  tree->OnShellNotify = [&](TCustomGroveExplorerTree*, TGroveShellEvent* e) {
    heard.push_back(ShellNotifyKindName(e->ShellNotifyEvent) == u"" ? "?"
                                                                    : N(ShellNotifyKindName(e->ShellNotifyEvent)));
    e->Handled = 1;
  };
  SendEvents(tree.get(), {{vsneUpdateDir, root.string(), 0}});
  EXPECT_EQ(tree->Child(top, "marked"), nullptr);
  EXPECT_EQ(heard.size(), 1u);
  tree->OnShellNotify = nullptr;
  // An association change refreshes the tree.
  SendEvents(tree.get(), {{vsneAssoccChanged, "", 0}});
  top = Top();  // the refresh made the nodes again
  EXPECT_TRUE(tree->Child(top, "marked"));
  // "Update Image" drops the cached icons of every node showing that image.
  PGroveNode beta = tree->Child(top, "beta");
  const int folderIcon = tree->ImageIndex(beta);
  SendEvents(tree.get(), {{vsneUpdateImage, "", static_cast<DWORD>(folderIcon)}});
  EXPECT_EQ(tree->NodeNamespace(beta)->IconIndex(false, 0, false), -1);
  // A renamed folder: its parent is read again.
  fs::rename(root / "quiet", root / "loud");
  SendEvents(tree.get(), {{vsneRenameFolder, (root / "beta").string(), 0}});
  EXPECT_TRUE(tree->Child(top, "loud"));
  EXPECT_EQ(tree->Child(top, "quiet"), nullptr);
  EXPECT_EQ(TGroveShellEventList::LiveLists(), lists);  // every batch given back once
}

TEST_F(ExplorerShell, UpdatesOfANetworkDrivesRootRefreshItWhenMappedDrivesAreTracked) {
  using namespace GroveShellNotifier;
  // No network mount can be made here: a mount table names the folder an NFS mount.
  const fs::path net = root / "net", table = fs::path(home.Real()) / "mounts";
  fs::create_directories(net / "share1");
  testsupport::WriteAll(table, "server:/export " + net.string() + " nfs4 rw,relatime 0 0\n");
  testsupport::ScopedEnv mounts("TAGVANE_MOUNTS", table.string());
  ASSERT_EQ(GetDriveTypeW(W(net.string()).c_str()), static_cast<UINT>(DRIVE_REMOTE));
  ASSERT_EQ(GetDriveTypeW(W((net / "share1").string()).c_str()), static_cast<UINT>(DRIVE_NO_ROOT_DIR));
  tree->TreeOptions()->SetGveMiscOptions({toBrowseExecuteFolder});  // lets the refresh expand again
  tree->SetNodeDataSize(sizeof(int));
  tree->SetActive(true);
  PGroveNode netNode = tree->Child(Top(), "net");
  ASSERT_TRUE(netNode);
  tree->SetExpanded(netNode, true);
  ASSERT_TRUE(tree->Expanded(netNode));
  // A mark in the node's own data tells a node kept from one made again.
  auto mark = [&] { *static_cast<int*>(tree->GetNodeData(tree->Child(netNode, "share1"))) = 0x5A; };
  auto marked = [&] { return *static_cast<int*>(tree->GetNodeData(tree->Child(netNode, "share1"))) == 0x5A; };
  mark();
  // Not tracked: the folder is read again and merged, its unchanged children kept.
  fs::create_directory(net / "share2");
  SendEvents(tree.get(), {{vsneUpdateDir, net.string(), 0}});
  EXPECT_TRUE(tree->Child(netNode, "share2"));
  EXPECT_TRUE(marked());
  // Tracked: the drive's root is refreshed whole (with the notifier switched on for it).
  tree->TreeOptions()->SetGveMiscOptions({toBrowseExecuteFolder, toTrackChangesInMappedDrives});
  EXPECT_TRUE(tree->TreeOptions()->GveMiscOptions().Contains(toChangeNotifierThread));
  fs::create_directory(net / "share3");
  SendEvents(tree.get(), {{vsneUpdateDir, net.string(), 0}});
  netNode = tree->Child(Top(), "net");
  ASSERT_TRUE(netNode);
  EXPECT_TRUE(tree->Expanded(netNode));
  EXPECT_TRUE(tree->Child(netNode, "share3"));
  EXPECT_FALSE(marked());
  // A folder below the drive's root is no root: read again as before.
  mark();
  fs::create_directory(net / "share1" / "inner");
  SendEvents(tree.get(), {{vsneUpdateDir, (net / "share1").string(), 0}});
  EXPECT_TRUE(marked());
  tree->TreeOptions()->SetGveMiscOptions({});
}

TEST_F(ExplorerShell, ThreadedIconsShowThePlaceholderThenTheThreadsIndex) {
  tree->SetFileObjects({foFolders, foNonFolders, foHidden});
  ASSERT_TRUE(tree->ThreadedImagesActive());
  tree->SetActive(true);
  PGroveNode song = tree->Child(Top(), "song.mp3");
  PGroveNode beta = tree->Child(Top(), "beta");
  ASSERT_TRUE(song && beta);
  EXPECT_EQ(tree->ImageIndex(song), tree->UnknownFileImageIndex());
  EXPECT_EQ(tree->ImageIndex(beta), tree->FolderImageIndex());
  EXPECT_TRUE(tree->NodeNamespace(song)->IconRequestPending());
  ASSERT_TRUE(WaitFor([&] { return tree->NodeNamespace(song)->IconIndexReady(); }, 60000));
  EXPECT_EQ(tree->ImageIndex(song), shell::IconAudio);
  EXPECT_FALSE(tree->NodeNamespace(song)->IconRequestPending());

  // A collapse withdraws what is pending; the nodes ask again when shown.
  tree->SetExpanded(Top(), false);
  tree->SetExpanded(Top(), true);
  PGroveNode alpha = tree->Child(Top(), "alpha");
  tree->SetExpanded(alpha, true);
  PGroveNode inner = tree->Child(alpha, "inner");
  EXPECT_EQ(tree->ImageIndex(inner), tree->FolderImageIndex());
  tree->SetExpanded(alpha, false);
  EXPECT_FALSE(tree->NodeNamespace(inner)->IconRequestPending());
  // A tree that goes while its requests are out leaves nothing behind (ASan).
  tree->ImageIndex(inner);
  tree.reset();
  windriver::PumpFor(200);
}

TEST_F(ExplorerShell, LooksLikeTheGoldenWithIcons) {
  tree->SetFileObjects({foFolders, foNonFolders});
  tree->TreeOptions()->SetPaintOptions({toShowButtons, toShowTreeLines, toShowRoot});
  tree->SetColor(clWhite);
  tree->SetActive(true);
  tree->SetExpanded(tree->Child(Top(), "alpha"), true);
  constexpr int Wd = 200, Ht = 150;
  goldens::Canvas first(Wd, Ht, RGB(255, 0, 255));
  tree->SetBounds(0, 0, Wd, Ht);
  tree->PaintAt(first, Wd, Ht);
  ASSERT_TRUE(WaitFor(
      [&] {
        for (PGroveNode n = tree->GetFirst(); n; n = tree->GetNextVisible(n))
          if (!tree->NodeNamespace(n)->IconIndexReady()) return false;
        return true;
      },
      60000));
  goldens::Canvas sheet(Wd, Ht, RGB(255, 0, 255));
  tree->PaintAt(sheet, Wd, Ht);
  EXPECT_TRUE(goldens::Matches(sheet.bitmap(), "../shell/explorer_tree_icons", 40, 60));
}

TEST_F(ExplorerShell, RightClickShowsTheItemsMenuAndGivesTheSelectionBack) {
  tree->SetActive(true);
  PGroveNode alpha = tree->Child(Top(), "alpha"), beta = tree->Child(Top(), "beta");
  tree->SetFocusedNode(alpha);
  tree->SetSelected(alpha, true);
  int changes = 0;
  tree->OnChange = [&](TBaseGroveTree*, PGroveNode) { ++changes; };
  std::vector<std::string> shownFor, selectedDuring;
  PGroveNode focusDuring = nullptr;
  tree->OnContextMenuShow = [&](TCustomGroveExplorerTree*, TNamespace* ns, HMENU, bool& allow) {
    shownFor.push_back(N(ns->InFolderName()));
    selectedDuring = tree->SelectedNames();
    focusDuring = tree->FocusedNode();
    allow = true;
    windriver::PressKey(H(), VK_ESCAPE);
  };
  RightClick(beta);
  EXPECT_EQ(shownFor, (std::vector<std::string>{"beta"}));
  EXPECT_EQ(selectedDuring, (std::vector<std::string>{"beta"}));
  EXPECT_EQ(focusDuring, alpha);
  EXPECT_EQ(tree->SelectedNames(), (std::vector<std::string>{"alpha"}));
  EXPECT_EQ(tree->FocusedNode(), alpha);
  EXPECT_EQ(changes, 0);
  EXPECT_FALSE(tree->ContextMenuManager()->Busy());

  // The Applications key: the menu of the selected node; moving in it is reported.
  std::vector<int> itemChanges;
  tree->OnContextMenuItemChange = [&](TCustomGroveExplorerTree*, TNamespace*, int id, HMENU, bool mouse) {
    if (!mouse) itemChanges.push_back(id);
  };
  tree->OnContextMenuShow = [&](TCustomGroveExplorerTree*, TNamespace* ns, HMENU, bool&) {
    shownFor.push_back(N(ns->InFolderName()));
    windriver::PressKey(H(), VK_DOWN);
    windriver::PressKey(H(), VK_ESCAPE);
  };
  shownFor.clear();
  tree->SetFocus();
  windriver::PressKey(H(), VK_APPS);
  windriver::PumpFor(50);
  EXPECT_EQ(shownFor, (std::vector<std::string>{"alpha"}));
  EXPECT_FALSE(itemChanges.empty());

  // Without shell menus the tree's own popup machinery is left alone.
  tree->TreeOptions()->SetGveShellOptions({});
  EXPECT_FALSE(tree->ContextMenuManager()->Enabled());
  shownFor.clear();
  RightClick(beta);
  EXPECT_TRUE(shownFor.empty());
}

TEST_F(ExplorerShell, ATreeThatGoesReportsNoPendingChangeAndNoUpdate) {
  tree->SetActive(true);
  // A change waits for its delay when the tree goes; the handlers outlive the tree.
  tree->SetChangeDelay(60000);
  int changes = 0, updates = 0;
  tree->OnChange = [&](TBaseGroveTree*, PGroveNode) { ++changes; };
  tree->OnUpdating = [&](TBaseGroveTree*, TGVUpdateState) { ++updates; };
  tree->SetSelected(tree->Child(Top(), "beta"), true);
  ASSERT_EQ(changes, 0);
  updates = 0;
  tree.reset();
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(updates, 0);
}

TEST_F(ExplorerShell, AReadOnlyTreeThatGoesFreesItsNodesNamespaces) {
  tree->SetActive(true);
  // A reference of the test's own to a node's folder: the last one once its namespace is gone.
  IShellFolder* folder = tree->NodeNamespace(tree->Child(Top(), "beta"))->ShellFolderInterface().Detach();
  ASSERT_TRUE(folder);
  tree->TreeOptions()->SetMiscOptions(tree->TreeOptions()->MiscOptions() + TGVMiscOptions{toReadOnly});
  tree.reset();
  EXPECT_EQ(folder->Release(), 0u);
}

TEST_F(ExplorerShell, TheShortcutItemAndTheSeparatorItLeavesDoubledGo) {
  // Menus as the shell builds them: verbs by identifier, 0 a separator.
  struct Case {
    std::vector<int> before, after;
  };
  const std::vector<Case> cases = {
      {{1, 0, 9, 0, 2}, {1, 0, 2}},  // between separators: one separator goes
      {{1, 0, 9}, {1}},  // last after a separator: that separator goes
      {{1, 9, 0, 2}, {1, 0, 2}},  // no separator before: only the item
      {{1, 0, 2}, {1, 0, 2}},  // no shortcut item
  };
  for (const Case& c : cases) {
    HMENU menu = CreatePopupMenu();
    for (int id : c.before)
      AppendMenuW(menu, id ? MF_STRING : MF_SEPARATOR, static_cast<UINT_PTR>(id), id ? u"item" : nullptr);
    TContextMenuManager::RemoveShortCutItem(menu, [](UINT id) { return id == 9 ? u"link" : u"open"; });
    std::vector<int> left;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
      const UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
      left.push_back((state & MF_SEPARATOR) ? 0 : static_cast<int>(GetMenuItemID(menu, i)));
    }
    EXPECT_EQ(left, c.after) << testing::PrintToString(c.before);
    DestroyMenu(menu);
  }
}

TEST_F(ExplorerShell, RenameFromTheMenuReachesTheFileSystemAndARefusalReopens) {
  tree->SetActive(true);
  PGroveNode beta = tree->Child(Top(), "beta");
  tree->SetFocusedNode(beta);
  tree->SetSelected(beta, true);
  std::vector<std::string> verbs, shape;
  bool chooseRename = false;
  tree->OnContextMenuShow = [&](TCustomGroveExplorerTree*, TNamespace* ns, HMENU menu, bool&) {
    verbs.clear();
    shape.clear();
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
      const UINT id = GetMenuItemID(menu, i);
      if (id != 0 && id != 0xFFFFFFFF) verbs.push_back(N(ns->CommandVerb(static_cast<int>(id))));
      shape.push_back(id == 0 ? "-" : verbs.back());
    }
    if (!chooseRename) {
      windriver::PressKey(H(), VK_ESCAPE);
      return;
    }
    // Down to "rename".
    const auto at = std::find(verbs.begin(), verbs.end(), "rename");
    for (auto i = verbs.begin(); i <= at && at != verbs.end(); ++i) windriver::PressKey(H(), VK_DOWN);
    windriver::PressKey(H(), VK_RETURN);
  };
  // The shell's shortcut item goes, and with it a separator it would leave doubled.
  tree->TreeOptions()->SetGveMiscOptions({});
  RightClick(beta);
  EXPECT_EQ(
      shape,
      (std::vector<std::string>{"open", "cut", "copy", "paste", "delete", "rename", "-", "link", "-", "properties"}));
  tree->TreeOptions()->SetGveMiscOptions({toRemoveContextMenuShortCut});
  RightClick(beta);
  EXPECT_EQ(shape, (std::vector<std::string>{"open", "cut", "copy", "paste", "delete", "rename", "-", "properties"}));

  chooseRename = true;
  RightClick(beta);
  ASSERT_NE(std::find(verbs.begin(), verbs.end(), "rename"), verbs.end());
  ASSERT_TRUE(tree->IsEditing());
  Key('A', MK_CONTROL);
  windriver::Type(H(), u"Бета");
  Key(VK_RETURN);
  windriver::PumpFor(50);
  EXPECT_TRUE(fs::is_directory(root / "Бета"));
  EXPECT_FALSE(fs::exists(root / "beta"));
  EXPECT_EQ(beeps, 0);

  // A name the shell refuses (a sibling's): a beep and the editor again on that node.
  PGroveNode renamed = tree->Child(Top(), "Бета");
  ASSERT_TRUE(renamed);
  ASSERT_TRUE(tree->EditNode(renamed, ColumnNone));
  Key('A', MK_CONTROL);
  windriver::Type(H(), u"gamma");
  Key(VK_RETURN);
  windriver::PumpFor(50);
  EXPECT_EQ(beeps, 1);
  EXPECT_TRUE(tree->IsEditing());
  EXPECT_EQ(tree->FocusedNode(), renamed);
  EXPECT_TRUE(fs::is_directory(root / "Бета"));
  tree->CancelEditNode();
}

std::vector<std::string> gShownProperties;
BOOL RecordShownProperties(HWND, const std::vector<std::string>& paths) {
  gShownProperties = paths;
  return TRUE;
}

TEST_F(ExplorerShell, ClipboardKeysCopyCutDeleteAndShowProperties) {
  tree->TreeOptions()->SetGveImageOptions({toImages, toThreadedImages, toMarkCutAndCopy});
  tree->SetActive(true);
  PGroveNode alpha = tree->Child(Top(), "alpha"), beta = tree->Child(Top(), "beta");
  tree->SetFocus();
  tree->SetFocusedNode(alpha);
  tree->SetSelected(alpha, true);
  Key('C', MK_CONTROL);
  EXPECT_TRUE(tree->HasState(TGroveTreeState::CopyPending));
  EXPECT_TRUE(alpha->States & nsCutOrCopy);
  tree->ClearSelection();
  tree->SetFocusedNode(beta);
  tree->SetSelected(beta, true);
  Key('V', MK_CONTROL);
  std::string diff;
  EXPECT_EQ(testsupport::Run("diff -r '" + (root / "alpha").string() + "' '" + (root / "beta" / "alpha").string() + "'",
                             &diff),
            0)
      << diff;

  // Cut marks the node; the base's blend shows it.
  Key('X', MK_CONTROL);
  EXPECT_TRUE(tree->HasState(TGroveTreeState::CutPending));
  EXPECT_TRUE(beta->States & nsCutOrCopy);
  EXPECT_FALSE(alpha->States & nsCutOrCopy);

  // Alt+Enter shows the items' properties.
  gShownProperties.clear();
  ShellPropertiesDialog old = SetShellPropertiesDialog(&RecordShownProperties);
  Key(VK_RETURN, windriver::MK_ALT);
  SetShellPropertiesDialog(old);
  EXPECT_EQ(gShownProperties, (std::vector<std::string>{(root / "beta").string()}));

  // Delete sends the folder to the Trash.
  Key(VK_DELETE);
  EXPECT_FALSE(fs::exists(root / "beta"));
  EXPECT_TRUE(fs::exists(home.path() / ".local/share/Trash/files/beta"));

  // The copied items are the shell's, not the tree's: clearing the tree leaves them on the
  // clipboard.
  tree->SetFocusedNode(tree->Child(Top(), "gamma"));
  tree->SetSelected(tree->Child(Top(), "gamma"), true);
  Key('C', MK_CONTROL);
  ASSERT_TRUE(IsClipboardFormatAvailable(CF_HDROP));
  tree->Clear();
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_HDROP));
}

TEST_F(ExplorerShell, DoubleClickOnlyTogglesUnlessExecutionIsOn) {
  tree->SetActive(true);
  PGroveNode alpha = tree->Child(Top(), "alpha");
  tree->SetFocusedNode(alpha);
  tree->SetSelected(alpha, true);
  int executes = 0;
  std::vector<std::string> dblClicks;
  tree->OnShellExecute = [&](TCustomGroveExplorerTree*, TNamespace*, std::u16string&, std::u16string&, bool& allow) {
    ++executes;
    allow = false;
  };
  tree->OnTreeDblClick = [&](TCustomGroveExplorerTree*, PGroveNode node, TMouseButton, POINT) {
    dblClicks.push_back(node ? N(tree->Name(node)) : "");
  };
  windriver::DoubleClick(H(), tree->LabelPoint(alpha));
  windriver::Pump();
  EXPECT_TRUE(tree->Expanded(alpha));
  EXPECT_EQ(executes, 0);
  EXPECT_EQ(dblClicks, (std::vector<std::string>{"alpha"}));
  tree->TreeOptions()->SetGveMiscOptions({toExecuteOnDblClk});
  windriver::DoubleClick(H(), tree->LabelPoint(alpha));
  windriver::Pump();
  EXPECT_EQ(executes, 1);

  // A shortcut to a folder is not executed but browsed to.
  fs::create_directory_symlink(root / "delta" / "deep", root / "to-deep");
  tree->RefreshTree();
  tree->TreeOptions()->SetGveMiscOptions({toExecuteOnDblClk, toBrowseExecuteFolderShortcut});
  tree->OnShellExecute = [&](TCustomGroveExplorerTree*, TNamespace*, std::u16string&, std::u16string&, bool&) {
    ++executes;
  };
  PGroveNode link = tree->Child(Top(), "to-deep");
  ASSERT_TRUE(link);
  ASSERT_TRUE(tree->NodeNamespace(link)->IsLink());
  tree->ClearSelection();
  tree->SetFocusedNode(link);
  tree->SetSelected(link, true);
  windriver::DoubleClick(H(), tree->LabelPoint(link));
  windriver::Pump();
  EXPECT_EQ(executes, 2);
  ASSERT_TRUE(tree->FocusedNode());
  EXPECT_EQ(N(tree->NodeNamespace(tree->FocusedNode())->ParsingName()), (root / "delta" / "deep").string());
  EXPECT_EQ(tree->SelectedNames(), (std::vector<std::string>{"deep"}));
}

TEST_F(ExplorerShell, DragsGoToTheFolderUnderThePointer) {
  tree->TreeOptions()->SetGveShellOptions({toContextMenus, toDragDrop});
  tree->SetActive(true);
  PGroveNode alpha = tree->Child(Top(), "alpha"), beta = tree->Child(Top(), "beta"),
             gamma = tree->Child(Top(), "gamma");
  // The root (here a folder) may be dragged, the desktop node may not.
  EXPECT_TRUE(tree->DoDragAllowed(alpha, ColumnNone));
  EXPECT_EQ(tree->DragOperations(), (TDragOperations{doCopy, doMove, doLink}));
  {
    TShellTree desktop;
    desktop.SetRootFolder(rfDesktop);
    desktop.SetActive(true);
    ASSERT_TRUE(desktop.GetFirst());
    EXPECT_FALSE(desktop.DoDragAllowed(desktop.GetFirst(), ColumnNone));
  }

  // alpha dropped on beta with Ctrl: a copy.
  tree->SetSelected(alpha, true);
  ComPtr<IDataObject> data = tree->DoCreateDataObject();
  ASSERT_TRUE(data);
  FORMATETC hdrop;
  hdrop.cfFormat = CF_HDROP;
  EXPECT_EQ(data->QueryGetData(&hdrop), S_OK);
  const POINT onBeta = tree->ClientToScreen(tree->LabelPoint(beta));
  DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
  EXPECT_EQ(tree->ShellDragEnter(data.Get(), MK_LBUTTON | MK_CONTROL, onBeta, effect), S_OK);
  EXPECT_EQ(tree->LastDropTarget(), beta);
  effect = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
  tree->ShellDragOver(MK_LBUTTON | MK_CONTROL, onBeta, effect);
  EXPECT_EQ(effect, DROPEFFECT_COPY);
  tree->ShellDragDrop(data.Get(), MK_CONTROL, onBeta, effect);
  EXPECT_EQ(effect, DROPEFFECT_COPY);
  EXPECT_TRUE(fs::exists(root / "alpha" / "inner" / "a.txt"));
  EXPECT_TRUE(fs::exists(root / "beta" / "alpha" / "inner" / "a.txt"));
  EXPECT_EQ(tree->LastDropTarget(), nullptr);

  // Without keys on one volume: a move. Passing over another node moves the shell's
  // enter and leave along.
  const POINT onGamma = tree->ClientToScreen(tree->LabelPoint(gamma));
  effect = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
  tree->ShellDragEnter(data.Get(), MK_LBUTTON, onBeta, effect);
  effect = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
  tree->ShellDragOver(MK_LBUTTON, onGamma, effect);
  EXPECT_EQ(tree->LastDropTarget(), gamma);
  EXPECT_EQ(effect, DROPEFFECT_MOVE);
  tree->ShellDragDrop(data.Get(), 0, onGamma, effect);
  EXPECT_EQ(effect, DROPEFFECT_MOVE);
  EXPECT_FALSE(fs::exists(root / "alpha"));
  EXPECT_TRUE(fs::exists(root / "gamma" / "alpha" / "inner" / "a.txt"));

  // A right-button drag offers every effect at the drop: with copy the last answer, the
  // folder still chooses its move.
  const POINT onDelta = tree->ClientToScreen(tree->LabelPoint(tree->Child(Top(), "delta")));
  TNamespace moved(TNamespace::ParsePath(W((root / "gamma" / "alpha").string())), nullptr);
  ComPtr<IDataObject> second = moved.DataObjectOf(TNamespaceArray{&moved});
  ASSERT_TRUE(second);
  effect = DROPEFFECT_COPY;
  EXPECT_EQ(tree->ShellDragEnter(second.Get(), MK_RBUTTON, onDelta, effect), S_OK);
  effect = DROPEFFECT_COPY;
  tree->ShellDragOver(MK_RBUTTON, onDelta, effect);
  EXPECT_EQ(tree->LastDropEffect(), DROPEFFECT_COPY);
  tree->ShellDragDrop(second.Get(), 0, onDelta, effect);
  EXPECT_EQ(effect, DROPEFFECT_MOVE);
  EXPECT_FALSE(fs::exists(root / "gamma" / "alpha"));
  EXPECT_TRUE(fs::exists(root / "delta" / "alpha" / "inner"));

  // No button: refused; nothing under the pointer: no effect.
  effect = DROPEFFECT_COPY;
  EXPECT_EQ(tree->ShellDragEnter(second.Get(), 0, onBeta, effect), E_INVALIDARG);
  effect = DROPEFFECT_COPY;
  tree->ShellDragEnter(second.Get(), MK_LBUTTON, tree->ClientToScreen(POINT{250, 230}), effect);
  effect = DROPEFFECT_COPY;
  tree->ShellDragOver(MK_LBUTTON, tree->ClientToScreen(POINT{250, 230}), effect);
  EXPECT_EQ(effect, DROPEFFECT_NONE);
  tree->ShellDragLeave();
}

// The same drops made with the mouse: the tree starts the drag with the shell's data
// object of the dragged folder, and its drop target hands the drop to the folder under
// the pointer; Ctrl copies, no key moves.
TEST_F(ExplorerShell, MouseDragsOfFolderNodesMoveOrCopyThem) {
  tree->TreeOptions()->SetGveShellOptions({toContextMenus, toDragDrop});
  tree->SetActive(true);
  auto drag = [&](const char* From, const char* To, UINT Modifiers) {
    PGroveNode from = tree->Child(Top(), From), to = tree->Child(Top(), To);
    ASSERT_TRUE(from && to);
    tree->ClearSelection();
    tree->SetFocusedNode(from);
    tree->SetSelected(from, true);
    const POINT start = tree->LabelPoint(from), end = tree->LabelPoint(to);
    windriver::MouseDown(H(), start);
    windriver::MouseMove(H(), POINT{start.x + 12, start.y + 2}, Modifiers);
    windriver::MouseMove(H(), end, Modifiers);
    windriver::MouseMove(H(), POINT{end.x + 1, end.y}, Modifiers);
    windriver::MouseUp(H(), POINT{end.x + 1, end.y}, windriver::Button::Left, Modifiers);
    windriver::Pump();
  };
  drag("alpha", "gamma", 0);
  EXPECT_FALSE(fs::exists(root / "alpha"));
  EXPECT_TRUE(fs::exists(root / "gamma" / "alpha" / "inner" / "a.txt"));
  EXPECT_EQ(tree->LastDropEffect(), DROPEFFECT_MOVE);
  drag("gamma", "beta", MK_CONTROL);
  EXPECT_TRUE(fs::exists(root / "gamma" / "alpha" / "inner" / "a.txt"));
  EXPECT_TRUE(fs::exists(root / "beta" / "gamma" / "alpha" / "inner" / "a.txt"));
  EXPECT_EQ(tree->LastDropEffect(), DROPEFFECT_COPY);
}

TEST_F(ExplorerShell, CoreLeftoversDocumentsLookUpsImagesAndStreams) {
  // The documents folder below the desktop, once, even when the desktop lists it.
  TShellTree desktop;
  desktop.TreeOptions()->SetGveFolderOptions({toFoldersExpandable, toForceShowMyDocuments});
  desktop.SetRootFolder(rfDesktop);
  desktop.SetActive(true);
  PGroveNode top = desktop.GetFirst();
  ASSERT_TRUE(top);
  LPITEMIDLIST documents = TNamespace::ParsePath(u"::{450d8fba-ad25-11d0-98a8-0800361b1103}");
  ASSERT_TRUE(documents);
  int found = 0;
  for (PGroveNode c = desktop.GetFirstChild(top); c; c = desktop.GetNextSibling(c))
    found += GrovePIDLTools::ILIsEqual(desktop.NodeNamespace(c)->AbsolutePIDL(), documents);
  EXPECT_EQ(found, 1);
  desktop.AddMyDocumentsFolder(top, true);
  desktop.AddMyDocumentsFolder(desktop.GetFirstChild(top), true);  // not the desktop: nothing
  found = 0;
  for (PGroveNode c = desktop.GetFirstChild(top); c; c = desktop.GetNextSibling(c))
    found += GrovePIDLTools::ILIsEqual(desktop.NodeNamespace(c)->AbsolutePIDL(), documents);
  EXPECT_EQ(found, 1);
  ILFree(documents);

  // Look-ups by name, ignoring case; the namespace passed in is released.
  fs::create_directories(home.path() / "Desktop" / "Projects");
  testsupport::WriteAll(home.path() / "Desktop" / "notes.txt", "n");
  GroveNamespace::TNamespace* ns = new TNamespace(nullptr, nullptr);
  EXPECT_TRUE(FindDesktopItemByName(nullptr, u"NOTES.TXT", ns));
  ASSERT_TRUE(ns);
  EXPECT_EQ(N(ns->InFolderName()), "notes.txt");
  EXPECT_TRUE(FindFolderByName(nullptr, u"projects", ns));
  EXPECT_EQ(N(ns->InFolderName()), "Projects");
  EXPECT_FALSE(FindFolderByName(nullptr, u"notes.txt", ns));
  EXPECT_EQ(ns, nullptr);
  EXPECT_TRUE(FindDesktopItemByName(nullptr, GroveNamespace::DesktopFolder->NormalName(), ns));
  EXPECT_TRUE(ns->IsDesktop());
  delete ns;

  // An "Update Image" event's index repaints the nodes showing it and drops their cache.
  tree->TreeOptions()->SetGveImageOptions({toImages});
  tree->SetActive(true);
  PGroveNode beta = tree->Child(Top(), "beta");
  const int folderIcon = tree->ImageIndex(beta);
  EXPECT_TRUE(tree->NodeNamespace(beta)->IconIndex(false, 0, false) == folderIcon);
  tree->InvalidateImageIndex(folderIcon);
  EXPECT_EQ(tree->NodeNamespace(beta)->IconIndex(false, 0, false), -1);  // dropped: asked again when painted

  // Node streams are not this tree's.
  TMemoryStream stream;
  for (bool load : {true, false}) {
    try {
      if (load) tree->LoadFromStream(stream);
      else tree->SaveToStream(stream);
      ADD_FAILURE() << "no assertion";
    } catch (const EAssertionFailed& e) {
      EXPECT_EQ(
          std::string(e.what()).rfind(load ? "LoadFromStream is not supported in GVE. Use the ViewManager Property"
                                           : "SaveToStream is not supported in GVE. Use the ViewManager Property",
                                      0),
          0u)
          << e.what();
    }
  }
  EXPECT_EQ(stream.Size(), 0);
}

}  // namespace explorer_shell_test
