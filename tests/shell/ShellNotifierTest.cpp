// The shell change notifier: the dispatch rules as tables, batches from real file
// operations on an enumerated tree, the kernel watches, lifetimes of threads and event
// lists, and the assertion texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>

#include "platform/core/Threads.h"
#include "platform/gui/Forms.h"
#include "platform/gui/WindowDriver.h"
#include "platform/shell/ShellAPI.h"
#include "platform/shell/ShellItems.h"
#include "shell/GroveShellNotifier.h"
#include "tests/shell/NamespaceTestSupport.h"

namespace notifier_test {

using namespace nstest;
using namespace GroveShellNotifier;
using testsupport::WriteAll;

// Owns one item ID list and frees it in the destructor, so an ASSERT that leaves a test early
// leaks nothing. It can be moved but not copied: two owners would free the same list twice.
struct Pidl {
  LPITEMIDLIST P = nullptr;
  Pidl() = default;
  explicit Pidl(LPITEMIDLIST p) : P(p) {}
  Pidl(const Pidl&) = delete;
  Pidl& operator=(const Pidl&) = delete;
  Pidl(Pidl&& o) noexcept : P(std::exchange(o.P, nullptr)) {}
  ~Pidl() { ILFree(P); }
};

// P starts as null and the HRESULT is not looked at, so a path that fails to parse shows up only
// as a null P. Callers that depend on the path test P themselves.
Pidl Parse(const fs::path& path) {
  ComPtr<IShellFolder> desktop;
  SHGetDesktopFolder(desktop.Put());
  LPITEMIDLIST pidl = nullptr;
  // ParseDisplayName takes a writable buffer, hence a named string that lives through the call.
  std::u16string name = W(path.string());
  desktop->ParseDisplayName(nullptr, nullptr, name.data(), nullptr, &pidl, nullptr);
  return Pidl(pidl);
}

// "kind:path" for an event (the Trash by name, values for free space).
std::string Describe(const TGroveShellEvent* e) {
  std::string where;
  // Null is tested first, because the later branches read the list. Free space events carry their
  // value in DWord1 instead of a list.
  if (!e->PIDL1) {
    where = e->ShellNotifyEvent == vsneFreeSpace ? std::to_string(e->DWord1) : "nil";
  } else if (GrovePIDLTools::TPIDLManager::IsEmptyIDList(e->PIDL1)) {
    where = "Desktop root";
  } else {
    where = ShellPathOfIDList(e->PIDL1);
    // A folder with a file path is named by that path; the comparison with the Trash is made only
    // when the path comes back empty.
    if (where.empty() && GroveNamespace::RecycleBinFolder &&
        GrovePIDLTools::ILIsEqual(e->PIDL1, GroveNamespace::RecycleBinFolder->AbsolutePIDL()))
      where = "Trash";
    if (where.empty()) where = "virtual";
  }
  // The kind is written as its enum number, so the expected texts below read 17 for vsneUpdateDir,
  // 19 for vsneUpdateItem, 2 for vsneCreate and 1 for vsneAttributes.
  return std::to_string(e->ShellNotifyEvent) + ":" + where;
}

// Keeps the order of the list, so comparing the result with a vector checks order as well as
// content. The caller must hold the lock of a shared list during the call.
std::vector<std::string> Describe(TList* list) {
  std::vector<std::string> out;
  for (int i = 0; i < list->Count(); ++i) out.push_back(Describe(static_cast<TGroveShellEvent*>(list->Get(i))));
  return out;
}

// Polls pred on this thread and pumps messages before each try, since batches arrive as window
// messages and would otherwise stay in the queue. The last pump and test after the deadline catch
// a condition that came true during the final sleep. As pred runs many times, it should only look
// at state.
template <class Pred>
bool WaitUntil(Pred pred, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    windriver::Pump();
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  windriver::Pump();
  return pred();
}

// A window that records the batches it gets, and gives each back.
struct Receiver {
  struct Batch {
    std::chrono::steady_clock::time_point At;
    std::vector<std::string> Events;
  };
  // Asking for Handle creates the window without showing it, which is enough to receive messages.
  // The handler keeps a pointer to this object, so a Receiver has to stay where it was built.
  Receiver() {
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(10, 10, 100, 100);
    form->Handle();
    TWndMethod old = form->WindowProc;
    form->WindowProc = [this, old](TMessage& m) {
      if (m.Msg != WM_SHELLNOTIFY) return old(m);
      auto* list = reinterpret_cast<TGroveShellEventList*>(m.WParam);
      // The events become strings while the list is locked and before it is released, so the
      // recorded batch holds no pointers into it.
      batches.push_back({std::chrono::steady_clock::now(), Describe(list->LockList())});
      list->UnlockList();
      // One release per message received; a missed one would leave a list alive and fail the count
      // in TearDown.
      ReleaseEventList(list);
    };
  }
  // Batches still waiting in its queue are given back, as a control going away must.
  ~Receiver() {
    MSG msg;
    // The form is a member and so still exists in the destructor body. The filter takes out only
    // the notifier's messages, and each one carries a list that nobody else would release.
    while (PeekMessage(&msg, form->Handle(), WM_SHELLNOTIFY, WM_SHELLNOTIFY, PM_REMOVE))
      ReleaseEventList(reinterpret_cast<TGroveShellEventList*>(msg.wParam));
  }
  std::unique_ptr<TForm> form;
  std::vector<Batch> batches;
};

// Gives each test its own home folder, a small tree in it and a fresh notifier, then checks that
// the test left no event list alive.
class Notifier : public ::testing::Test {
protected:
  void SetUp() override {
    // Taken before the notifier exists, so later counts are compared with this baseline and not
    // with zero.
    liveBefore = TGroveShellEventList::LiveLists();
    root = fs::path(home.Real()) / "tree";
    for (const char* folder : {"src", "dst", "other"}) fs::create_directories(root / folder);
    fs::create_directories(home.path() / ".local/share/Trash/files");
    fs::create_directories(home.path() / ".local/share/Trash/info");
    // Files f0.txt to f99.txt, 100 bytes each, go into src; dst and other start empty.
    for (int i = 0; i < 100; ++i) WriteAll(root / "src" / ("f" + std::to_string(i) + ".txt"), std::string(100, 'x'));
    // The platform watches the folders enumerated through the namespace.
    auto tree = TNamespace::CreateFromPath(W(root.string()));
    for (auto& folder : Children(*tree, true, false, false)) Children(*folder, true, true, false);
    if (GroveNamespace::RecycleBinFolder) Children(*GroveNamespace::RecycleBinFolder, true, true, true);
    hub = new TGroveChangeNotifier();
  }
  void TearDown() override {
    // Controls go first because Release raises an assertion while one is registered. The two short
    // pumps let messages already posted be handled before the lists are counted.
    hub->UnRegisterAllControls();
    windriver::PumpFor(20);
    hub->Release();
    windriver::PumpFor(20);
    EXPECT_EQ(TGroveShellEventList::LiveLists(), liveBefore);  // every list ended at zero
  }
  ScratchHome home;
  fs::path root;
  TGroveChangeNotifier* hub = nullptr;
  LONG liveBefore = 0;
};

// --- Dispatch rules ---

TEST_F(Notifier, DispatchRulesAsTables) {
  const std::string r = root.string();
  // g0 is a second list for the dst folder, used as the target of a rename. Its parent is the
  // tree's root, which is why that case expects an update of the root.
  Pidl src = Parse(root / "src"), dst = Parse(root / "dst"), f0 = Parse(root / "src" / "f0.txt"),
       f1 = Parse(root / "src" / "f1.txt"), g0 = Parse(root / "dst");
  ASSERT_TRUE(src.P && dst.P && f0.P && f1.P);
  // Something in the Trash.
  WriteAll(root / "other" / "gone.txt", "g");
  // pFrom is a list of names ended by an empty one, so it needs two zeros: one added here, one
  // from c_str().
  const std::u16string from = W((root / "other" / "gone.txt").string()) + u'\0';
  SHFILEOPSTRUCTW op;
  op.wFunc = FO_DELETE;
  op.pFrom = from.c_str();
  // FOF_ALLOWUNDO moves the file to the Trash instead of deleting it, and FOF_NOCONFIRMATION
  // avoids a dialog that would block the test.
  op.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION;
  ASSERT_EQ(SHFileOperationW(&op), 0);
  ASSERT_TRUE(GroveNamespace::RecycleBinFolder);
  auto trashed = Children(*GroveNamespace::RecycleBinFolder, true, true, true);
  ASSERT_FALSE(trashed.empty());
  // Points into trashed[0], so trashed has to outlive the table of cases.
  LPCITEMIDLIST inTrash = trashed[0]->AbsolutePIDL();
  const std::string trashItem = ShellPathOfIDList(inTrash).empty() ? "virtual" : ShellPathOfIDList(inTrash);

  struct In {
    ShellNotifyKind kind;
    LPCITEMIDLIST a, b;
    DWORD value;
  };
  // The events in "in" are queued in order, and "out" is the exact content of the queue
  // afterwards, order included.
  struct Case {
    const char* what;
    bool filter;
    std::vector<In> in;
    std::vector<std::string> out;
  };
  const std::string s17 = "17:";
  // For example, in the merged case f0.txt and f1.txt both lead to src and dst leads to the root,
  // so three events leave two updates. In the "same kind and list" case the second item update is
  // dropped, but the attributes event stays because its kind differs.
  const std::vector<Case> cases = {
      {"create becomes its folder's update", true, {{vsneCreate, f0.P, nullptr, 0}}, {s17 + r + "/src"}},
      {"delete, mkdir, rmdir likewise, merged",
       true,
       {{vsneDelete, f0.P, nullptr, 0}, {vsneMkDir, f1.P, nullptr, 0}, {vsneRmDir, dst.P, nullptr, 0}},
       {s17 + r + "/src", s17 + r}},
      {"rename inside a folder: one", true, {{vsneRenameItem, f0.P, f1.P, 0}}, {s17 + r + "/src"}},
      {"rename across folders: two", true, {{vsneRenameFolder, f0.P, g0.P, 0}}, {s17 + r + "/src", s17 + r}},
      {"update inside the Trash: the Trash once",
       true,
       {{vsneUpdateDir, inTrash, inTrash, 0}, {vsneUpdateDir, inTrash, inTrash, 0}, {vsneCreate, inTrash, nullptr, 0}},
       {"17:Trash"}},
      {"item update inside the Trash: dropped", true, {{vsneUpdateItem, inTrash, nullptr, 0}}, {}},
      {"same kind and list: once",
       true,
       {{vsneUpdateItem, f0.P, nullptr, 0}, {vsneUpdateItem, f0.P, nullptr, 0}, {vsneAttributes, f0.P, nullptr, 0}},
       {"19:" + r + "/src/f0.txt", "1:" + r + "/src/f0.txt"}},
      {"nil lists never equal",
       true,
       {{vsneAssoccChanged, nullptr, nullptr, 0}, {vsneAssoccChanged, nullptr, nullptr, 0}},
       {"0:nil", "0:nil"}},
      {"free space by value",
       true,
       {{vsneFreeSpace, nullptr, nullptr, 7},
        {vsneFreeSpace, nullptr, nullptr, 7},
        {vsneFreeSpace, nullptr, nullptr, 8}},
       {"7:7", "7:8"}},
      {"unfiltered: as they come",
       false,
       {{vsneCreate, f0.P, nullptr, 0}, {vsneCreate, f0.P, nullptr, 0}, {vsneUpdateItem, inTrash, nullptr, 0}},
       {"2:" + r + "/src/f0.txt", "2:" + r + "/src/f0.txt", "19:" + trashItem}},
  };
  for (const Case& c : cases) {
    hub->SetFilterEvents(c.filter);
    EXPECT_EQ(hub->GetFilterEvents(), c.filter);
    TGroveChangeDispatchThread* dispatch = hub->DispatchThread();
    ASSERT_TRUE(dispatch);
    TList* queue = dispatch->LockQueue();  // nothing leaves while it is held
    // Runs on the thread that already holds the queue, so the test relies on QueueEvent being
    // allowed there.
    for (const In& in : c.in) hub->QueueEvent(in.kind, in.a, in.b, in.value, 0);
    EXPECT_EQ(Describe(queue), c.out) << c.what;
    // The queue is emptied by hand before it is unlocked. Otherwise the dispatch thread could pick
    // up deleted events, and the next case would start with leftovers.
    for (int i = 0; i < queue->Count(); ++i) {
      auto* e = static_cast<TGroveShellEvent*>(queue->Get(i));
      e->ReleaseLists();
      delete e;
    }
    queue->Clear();
    dispatch->UnlockQueue();
  }
  // The kind table.
  EXPECT_EQ(ShellNotifyFlag(vsneUpdateDir), SHCNE_UPDATEDIR);
  EXPECT_EQ(KindOfShellNotifyFlag(SHCNE_RENAMEFOLDER), vsneRenameFolder);
  // A flag outside the table maps to vsneNone instead of failing.
  EXPECT_EQ(KindOfShellNotifyFlag(0x40000000), vsneNone);
  // The text is compared letter by letter, so its spelling here and in the notifier have to change
  // together.
  EXPECT_EQ(ShellNotifyKindName(vsneAssoccChanged), u"Assocciation Changed");
  EXPECT_EQ(ShellNotifyKindName(vsneUpdateItem), u"Update Item");
}

// Five of the six events lie at or below the tree's root, and only the root's survives. It is
// third in the list, so it has to displace entries before it as well as after it. The Desktop is a
// sibling of the tree and stays.
TEST_F(Notifier, RemoveNestedEventsKeepsTheOutermost) {
  Pidl top = Parse(root), src = Parse(root / "src"), f0 = Parse(root / "src" / "f0.txt"), other = Parse(root / "other");
  TList list;
  for (LPCITEMIDLIST p : {f0.P, src.P, top.P, src.P, other.P})
    list.Add(new TGroveShellEvent(vsneUpdateDir, p, nullptr));
  // The temporary Pidl is freed at the end of this statement, so the event must hold its own copy
  // of the list.
  TGroveShellEvent* unrelated = new TGroveShellEvent(vsneUpdateDir, Parse(home.path() / "Desktop").P, nullptr);
  list.Add(unrelated);
  hub->RemoveNestedEvents(&list);
  EXPECT_EQ(Describe(&list), (std::vector<std::string>{"17:" + root.string(), "17:" + home.Real() + "/Desktop"}));
  // TList holds bare pointers, so the surviving events are freed here.
  for (int i = 0; i < list.Count(); ++i) {
    auto* e = static_cast<TGroveShellEvent*>(list.Get(i));
    e->ReleaseLists();
    delete e;
  }
}

// --- Real file operations ---

TEST_F(Notifier, BatchesOfRealFileOperations) {
  Receiver receiver;
  ASSERT_TRUE(hub->RegisterShellChangeNotify(receiver.form.get()));
  ASSERT_TRUE(hub->ShellChangeThread() && hub->DispatchThread());
  // Lets anything left over from building the tree arrive, so that clearing the batches gives a
  // clean start.
  windriver::PumpFor(100);
  receiver.batches.clear();

  // 100 files copied at once: one batch, one event for the folder, after 750 ms of quiet.
  const auto copying = std::chrono::steady_clock::now();
  for (int i = 0; i < 100; ++i) {
    const std::string name = "f" + std::to_string(i) + ".txt";
    fs::copy_file(root / "src" / name, root / "dst" / name);
  }
  const auto copied = std::chrono::steady_clock::now();
  // Slow copying could leave a quiet gap between two files and split the batch, so the single
  // batch expected below holds only for a quick run.
  ASSERT_LT(copied - copying, std::chrono::seconds(1));
  ASSERT_TRUE(WaitUntil([&] { return !receiver.batches.empty(); }, 60000));
  // Longer than the 750 ms of quiet, so a second batch would have come by now and the count of one
  // means something.
  windriver::PumpFor(1200);
  ASSERT_EQ(receiver.batches.size(), 1u);
  // One update of the folder; what else came is about the files themselves.
  const std::vector<std::string>& events = receiver.batches[0].Events;
  // rfind with position 0 is a "starts with" test. Exactly one folder update is allowed, and the
  // next check makes sure it is the one for dst.
  EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const std::string& e) { return e.rfind("17:", 0) == 0; }),
            1);
  EXPECT_NE(std::find(events.begin(), events.end(), "17:" + (root / "dst").string()), events.end());
  for (const std::string& e : events)
    EXPECT_TRUE(e == "17:" + (root / "dst").string() || e.rfind("19:" + (root / "dst").string() + "/", 0) == 0 ||
                e.rfind("1:" + (root / "dst").string() + "/", 0) == 0)
        << e;  // besides: the files' own writes and modes
  // The limit is 50 ms below the quiet time, because the last change may be noticed a little
  // before the clock is read.
  EXPECT_GE(receiver.batches[0].At - copied, std::chrono::milliseconds(700));

  struct Op {
    const char* what;
    std::string command;
    std::set<std::string> events;
  };
  const std::string r = root.string();
  // The order matters: the second command moves the g1.txt that the first one created.
  const std::vector<Op> ops = {
      {"rename inside a folder", "mv '" + r + "/dst/f1.txt' '" + r + "/dst/g1.txt'", {"17:" + r + "/dst"}},
      {"move between folders",
       "mv '" + r + "/dst/g1.txt' '" + r + "/other/'",
       {"17:" + r + "/dst", "17:" + r + "/other"}},
  };
  for (const Op& op : ops) {
    receiver.batches.clear();
    ASSERT_EQ(testsupport::Run(op.command), 0) << op.what;
    ASSERT_TRUE(WaitUntil([&] { return !receiver.batches.empty(); }, 60000)) << op.what;
    // The two folders may be reported in separate batches, so the test waits a little longer and
    // then adds up what came.
    windriver::PumpFor(300);
    std::set<std::string> seen;
    std::size_t count = 0;
    for (auto& b : receiver.batches) {
      seen.insert(b.Events.begin(), b.Events.end());
      count += b.Events.size();
    }
    EXPECT_EQ(seen, op.events) << op.what;
    // The set hides repeats; comparing the total as well shows that no event came twice.
    EXPECT_EQ(count, op.events.size()) << op.what;
  }

  // A delete to the Trash: the folder and the Trash, each once.
  receiver.batches.clear();
  const std::u16string from = W(r + "/dst/f2.txt") + u'\0';
  SHFILEOPSTRUCTW op;
  op.wFunc = FO_DELETE;
  op.pFrom = from.c_str();
  op.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION;
  ASSERT_EQ(SHFileOperationW(&op), 0);
  ASSERT_TRUE(WaitUntil([&] { return !receiver.batches.empty(); }, 60000));
  windriver::PumpFor(300);
  std::vector<std::string> all;
  for (auto& b : receiver.batches) all.insert(all.end(), b.Events.begin(), b.Events.end());
  // Sorted because neither the order nor the split into batches is fixed. A slash sorts before
  // "T", so the folder comes ahead of the Trash.
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, (std::vector<std::string>{"17:" + r + "/dst", "17:Trash"}));

  // A file written every 100 ms for 6 s: a batch comes while the writes go on.
  receiver.batches.clear();
  const auto start = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point lastWrite;
  // Writes about 100 ms apart leave no 750 ms of quiet, so a batch that comes before the last
  // write can only be due to the limit on total waiting.
  for (int i = 0; i < 60; ++i) {
    testsupport::Run("echo line >> '" + r + "/other/log.txt'");
    lastWrite = std::chrono::steady_clock::now();
    windriver::PumpFor(100);
  }
  ASSERT_FALSE(receiver.batches.empty());
  EXPECT_LT(receiver.batches[0].At, lastWrite);
  EXPECT_LE(receiver.batches[0].At - start, std::chrono::milliseconds(4500));  // 3 s after the first write, and a pass
  // Gives the batch for the remaining writes time to arrive while the receiver still exists.
  windriver::PumpFor(1600);
}

TEST_F(Notifier, KernelWatchesAndMisuse) {
  Receiver kernel, shellOnly;
  // Shell-only control: a watch folder is a misuse, and is cleared.
  ASSERT_TRUE(hub->RegisterShellChangeNotify(shellOnly.form.get()));
  try {
    hub->ChangeWatchFolder(shellOnly.form.get(), W((root / "dst").string()));
    // FAIL returns from the test and does not throw, so the handler below cannot swallow it.
    FAIL();
  } catch (const EAssertionFailed& e) {
    // Only the start of the text is compared, because the line number that follows changes with
    // the notifier's source.
    EXPECT_EQ(std::string(e.what()).rfind("Attempting to change WatchFolder with out registering a Kernel notifier in "
                                          "TGroveChangeNotifier class (GroveShellNotifier, line ",
                                          0),
              0u)
        << e.what();
  }
  try {
    // A shell registration alone is not enough for this call; it succeeds further down, once a
    // control has a kernel registration.
    hub->WatchSpecialFolder(CSIDL_PERSONAL);
    FAIL();
  } catch (const EAssertionFailed& e) {
    EXPECT_EQ(std::string(e.what()).rfind("A control must be registered with the GroveChangeNotifier using "
                                          "RegisterShellChangeNotify before this method may be used. "
                                          "(GroveShellNotifier, line ",
                                          0),
              0u)
        << e.what();
  }
  EXPECT_TRUE(hub->UnRegisterShellChangeNotify(shellOnly.form.get()));
  // A control that is no longer known gives false, here and in ChangeWatchFolder, and not an
  // assertion. With the last control gone the dispatch thread is gone too.
  EXPECT_FALSE(hub->UnRegisterShellChangeNotify(shellOnly.form.get()));
  EXPECT_FALSE(hub->ChangeWatchFolder(shellOnly.form.get(), u"/"));
  EXPECT_EQ(hub->DispatchThread(), nullptr);

  // Kernel only: a touch in the watched folder gives its update.
  ASSERT_TRUE(hub->RegisterKernelChangeNotify(kernel.form.get(), knoFileName | knoDirName | knoLastWrite));
  EXPECT_EQ(hub->ShellChangeThread(), nullptr);
  ASSERT_TRUE(hub->ChangeWatchFolder(kernel.form.get(), W((root / "other").string())));
  // The watch is set up on the kernel thread, so the test waits for it; a file touched too early
  // could go unnoticed.
  ASSERT_TRUE(WaitUntil([&] { return hub->KernelChangeThread()->WatchCount() == 1; }, 60000));
  testsupport::Run("touch '" + (root / "other" / "new.txt").string() + "'");
  ASSERT_TRUE(WaitUntil([&] { return !kernel.batches.empty(); }, 60000));
  EXPECT_EQ(kernel.batches[0].Events, (std::vector<std::string>{"17:" + (root / "other").string()}));
  // A special folder adds a watch; the desktop also reports its own root.
  hub->WatchSpecialFolder(CSIDL_DESKTOP);
  ASSERT_TRUE(WaitUntil([&] { return hub->KernelChangeThread()->WatchCount() == 2; }, 60000));
  kernel.batches.clear();
  WriteAll(home.path() / "Desktop" / "note.txt", "n");
  ASSERT_TRUE(WaitUntil([&] { return !kernel.batches.empty(); }, 60000));
  // Both events must be in the first batch, the folder's path ahead of the desktop root.
  EXPECT_EQ(kernel.batches[0].Events, (std::vector<std::string>{"17:" + home.Real() + "/Desktop", "17:Desktop root"}));
  // The result uses the FILE_NOTIFY_CHANGE bits: 0x1 for file names and 0x100 for security.
  EXPECT_EQ(KernelFilterOf(knoFileName | knoSecurity), 0x101u);

  // At most 63 watches besides the wake event.
  std::vector<std::unique_ptr<TWinControl>> many;
  // Two watches exist already, so 70 more would make 72, nine over the limit. A Windows wait takes
  // at most 64 handles, and the wake event uses one.
  for (int i = 0; i < 70; ++i) {
    const fs::path folder = root / "many" / std::to_string(i);
    fs::create_directories(folder);
    many.push_back(std::make_unique<TWinControl>(nullptr));
    hub->RegisterKernelChangeNotify(many.back().get(), knoFileName);
    hub->ChangeWatchFolder(many.back().get(), W(folder.string()));
  }
  ASSERT_TRUE(WaitUntil([&] { return hub->KernelChangeThread()->WatchCount() == 63; }, 60000));
  // Done while the controls still exist, since the vector is destroyed before TearDown runs.
  for (auto& control : many) hub->UnRegisterAll(control.get());
}

TEST_F(Notifier, LifetimesOfThreadsAndLists) {
  Receiver one, two;
  // Its Handle is never asked for in this test, so it stays registered without a window to post
  // to.
  TWinControl windowless(nullptr);
  ASSERT_TRUE(hub->RegisterShellChangeNotify(one.form.get()));
  ASSERT_TRUE(hub->DispatchThread() && hub->ShellChangeThread());
  EXPECT_EQ(hub->KernelChangeThread(), nullptr);
  const DWORD firstShell = hub->ShellChangeThread()->ThreadID();
  EXPECT_TRUE(hub->RegisterShellChangeNotify(one.form.get()));  // known: nothing changes
  EXPECT_EQ(hub->ShellChangeThread()->RegistrationCount(), 1);
  ASSERT_TRUE(hub->RegisterKernelChangeNotify(two.form.get(), knoFileName));
  // False does not mean refused here: the count below rises to 2, so the shell registration was
  // added. The dispatch thread also counts 2, because it counts a control once even when it has
  // both kinds.
  EXPECT_FALSE(hub->RegisterShellChangeNotify(two.form.get()));  // was kernel only
  EXPECT_EQ(hub->ShellChangeThread()->RegistrationCount(), 2);
  EXPECT_EQ(hub->DispatchThread()->RegistrationCount(), 2);
  ASSERT_TRUE(hub->RegisterShellChangeNotify(&windowless));

  // The hub cannot go while controls are registered.
  try {
    // Shell registrations exist too, but the kernel one is reported first. The refused Release
    // leaves the notifier working, as the steps below depend on it.
    hub->Release();
    FAIL();
  } catch (const EAssertionFailed& e) {
    EXPECT_EQ(std::string(e.what()).rfind(
                  "A KernelChangeNotifier is still registered with a Control (GroveShellNotifier, line ", 0),
              0u)
        << e.what();
  }
  // Ends only the kernel registration; two stays registered for shell changes and still gets the
  // batch below.
  hub->UnRegisterKernelChangeNotify(two.form.get());
  EXPECT_EQ(hub->KernelChangeThread(), nullptr);
  try {
    hub->Release();
    FAIL();
  } catch (const EAssertionFailed& e) {
    EXPECT_EQ(std::string(e.what()).rfind(
                  "A ShellChangeThread is still registered with a Control (GroveShellNotifier, line ", 0),
              0u)
        << e.what();
  }

  // A control without a window does not keep a batch alive.
  hub->QueueEvent(vsneUpdateDir, Parse(root).P, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return !one.batches.empty() && !two.batches.empty(); }, 60000));
  windriver::PumpFor(50);
  ASSERT_TRUE(hub->DispatchThread());
  // If the share meant for the windowless control were still held, the batch would be counted as
  // well and this would be liveBefore + 2.
  EXPECT_EQ(TGroveShellEventList::LiveLists(), liveBefore + 1);  // the dispatch thread's own queue alone

  // The last unregistration frees all three; a new one makes them again.
  hub->UnRegisterAll(one.form.get());
  hub->UnRegisterAll(two.form.get());
  // The windowless control is still registered, and that alone keeps the thread running.
  EXPECT_TRUE(hub->ShellChangeThread());
  hub->UnRegisterShellChangeNotify(&windowless);
  EXPECT_EQ(hub->ShellChangeThread(), nullptr);
  EXPECT_EQ(hub->DispatchThread(), nullptr);
  EXPECT_EQ(hub->KernelChangeThread(), nullptr);
  ASSERT_TRUE(hub->RegisterShellChangeNotify(one.form.get()));
  ASSERT_TRUE(hub->ShellChangeThread() && hub->DispatchThread());
  // A different ID shows that a new thread was started and the old one was not kept.
  EXPECT_NE(hub->ShellChangeThread()->ThreadID(), firstShell);
  EXPECT_TRUE(hub->GetMapPersonalFolder());
  // A change posted to the shell change thread (0x8009) is translated like the shell's.
  one.batches.clear();
  Pidl f0 = Parse(root / "src" / "f0.txt");
  hub->PostShellChange(SHCNE_CREATE, f0.P, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return !one.batches.empty(); }, 60000));
  EXPECT_EQ(one.batches[0].Events, (std::vector<std::string>{"17:" + root.string() + "/src"}));
  // Compares addresses: repeated calls must return the same shared notifier.
  EXPECT_EQ(ChangeNotifier(), ChangeNotifier());
}

}  // namespace notifier_test
