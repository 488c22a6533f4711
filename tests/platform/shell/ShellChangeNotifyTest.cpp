// Change notification: file-system changes reach a registered window as events with
// their ID lists, in order; overflow, the Trash, SHChangeNotify, and a model of the
// explorer's batching rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/FileTimes.h"
#include "platform/core/Threads.h"
#include "platform/gui/WinUser.h"
#include "platform/shell/ShellAPI.h"
#include "platform/shell/ShellChanges.h"
#include "platform/shell/ShellItems.h"
#include "platform/shell/ShlObj.h"
#include "tests/support/TestSupport.h"

namespace changetest {

namespace fs = std::filesystem;
using testsupport::TempDir;
using testsupport::WriteAll;

// Lies in the WM_APP range. The sent delivery test uses the next value, which keeps the two kinds
// of delivery apart.
constexpr UINT ChangeMessage = 0x8037;

using testsupport::ScopedEnv;

// Equality looks at the kind and the two paths only, so expected events can be written without a
// time or a raw list.
struct Event {
  LONG Kind;
  std::string First, Second;  // paths ("" for none); items of the Trash as "trash:<name>"
  std::chrono::steady_clock::time_point At{};
  std::string FirstList{};  // the raw first list, for the model
  bool operator==(const Event& o) const { return Kind == o.Kind && First == o.First && Second == o.Second; }
};

// Kinds are printed in hex, the usual form of the SHCNE_ flags, and the stream is put back to
// decimal afterwards.
std::ostream& operator<<(std::ostream& out, const Event& e) {
  return out << std::hex << e.Kind << std::dec << " " << e.First << " " << e.Second;
}

// An item of the Trash needs at least two IDs, the Trash and then the item. A list with the Trash
// alone falls through to the path lookup, and a null list gives "".
std::string Describe(LPCITEMIDLIST pidl) {
  if (!pidl) return "";
  std::vector<shell::ItemData> items;
  if (shell::ItemsOf(pidl, &items) && items.size() >= 2 && items[0].Kind == shell::ItemKind::Trash)
    return "trash:" + items[1].Name;
  return ShellPathOfIDList(pidl);
}

// A hidden window registered for the changes of one folder.
class Listener {
public:
  Listener(LPCITEMIDLIST folder, bool recursive, LONG events = SHCNE_ALLEVENTS) {
    // A window class name can be registered only once per process, while several listeners are
    // made, so the flag is shared by all of them.
    static bool registered = false;
    if (!registered) {
      WNDCLASSA wc{};
      wc.lpfnWndProc = DefWindowProcA;
      wc.lpszClassName = "ShellChangeTestWnd";
      RegisterClassA(&wc);
      registered = true;
    }
    Window = CreateWindowExA(0, "ShellChangeTestWnd", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    SHChangeNotifyEntry entry;
    entry.pidl = folder;
    entry.fRecursive = recursive;
    // With SHCNRF_NewDelivery the message carries a handle and a process ID instead of the lists,
    // so Collect has to lock each one before it can read it.
    Id = SHChangeNotifyRegister(Window, SHCNRF_InterruptLevel | SHCNRF_ShellLevel | SHCNRF_NewDelivery, events,
                                ChangeMessage, 1, &entry);
  }
  // The order matters: first end the registration so that no more events are asked for, then drain
  // what is already queued so its handles are unlocked, and destroy the window last because
  // Collect reads from its queue.
  ~Listener() {
    SHChangeNotifyDeregister(Id);
    Collect(0);
    DestroyWindow(Window);
  }
  // The events that arrive until none came for `quietMs`.
  std::vector<Event> Collect(int quietMs = 300) {
    std::vector<Event> out;
    auto last = std::chrono::steady_clock::now();
    for (;;) {
      MSG msg;
      // The filter takes only the change message of this window; other messages stay in the queue.
      if (PeekMessageA(&msg, Window, ChangeMessage, ChangeMessage, PM_REMOVE)) {
        LPITEMIDLIST* lists = nullptr;
        LONG kind = 0;
        HANDLE lock = SHChangeNotification_Lock(reinterpret_cast<HANDLE>(msg.wParam), static_cast<DWORD>(msg.lParam),
                                                &lists, &kind);
        if (lock) {
          Event e{kind, Describe(lists[0]), Describe(lists[1]), std::chrono::steady_clock::now(), ""};
          // The lists belong to the lock, so the paths and the raw bytes are both copied out
          // before the unlock below.
          if (lists[0]) e.FirstList.assign(reinterpret_cast<const char*>(lists[0]), ILGetSize(lists[0]));
          out.push_back(e);
          SHChangeNotification_Unlock(lock);
        }
        // A message whose lock failed adds no event but still counts as activity.
        last = std::chrono::steady_clock::now();
        continue;
      }
      if (std::chrono::steady_clock::now() - last > std::chrono::milliseconds(quietMs)) return out;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  ULONG Id = 0;

private:
  HWND Window = nullptr;
};

// Goes through the desktop folder, so the result is a full list from the root of the shell. The
// caller owns it and frees it with ILFree.
LPITEMIDLIST ListOf(const std::string& path) {
  IShellFolder* desktop = nullptr;
  SHGetDesktopFolder(&desktop);
  LPITEMIDLIST pidl = nullptr;
  const std::u16string w = shell::Widen(path);
  desktop->ParseDisplayName(nullptr, nullptr, w.c_str(), nullptr, &pidl, nullptr);
  desktop->Release();
  return pidl;
}

TEST(ShellChangeNotify, FileSystemChangesInOrder) {
  TempDir dir;
  // Symbolic links in the temporary path are resolved, so that expected and reported paths have
  // the same spelling.
  const std::string real = fs::canonical(dir.path()).string();
  fs::create_directories(real + "/watched");
  fs::create_directories(real + "/elsewhere");
  const std::string w = real + "/watched";
  LPITEMIDLIST folder = ListOf(w);
  ASSERT_NE(folder, nullptr);
  Listener listener(folder, false);
  ASSERT_NE(listener.Id, 0u);

  struct Step {
    std::string command;
    std::vector<Event> expected;
  };
  // The steps build on each other: a.txt becomes 曲.txt, leaves the folder and returns as back.txt.
  // Since only one end of those two moves is watched, leaving shows as a delete and returning as a
  // create, not as renames. A single touch of a new file gives three events, and their order is
  // part of the check.
  const std::vector<Step> steps = {
      {"mkdir '" + w + "/Папка'", {{SHCNE_MKDIR, w + "/Папка", ""}}},
      {"touch '" + w + "/a.txt'",
       {{SHCNE_CREATE, w + "/a.txt", ""}, {SHCNE_ATTRIBUTES, w + "/a.txt", ""}, {SHCNE_UPDATEITEM, w + "/a.txt", ""}}},
      {"mv '" + w + "/a.txt' '" + w + "/曲.txt'", {{SHCNE_RENAMEITEM, w + "/a.txt", w + "/曲.txt"}}},
      {"mv '" + w + "/Папка' '" + w + "/Folder'", {{SHCNE_RENAMEFOLDER, w + "/Папка", w + "/Folder"}}},
      {"chmod 600 '" + w + "/曲.txt'", {{SHCNE_ATTRIBUTES, w + "/曲.txt", ""}}},
      {"printf x >> '" + w + "/曲.txt'", {{SHCNE_UPDATEITEM, w + "/曲.txt", ""}}},
      {"mv '" + w + "/曲.txt' '" + real + "/elsewhere/'", {{SHCNE_DELETE, w + "/曲.txt", ""}}},
      {"mv '" + real + "/elsewhere/曲.txt' '" + w + "/back.txt'", {{SHCNE_CREATE, w + "/back.txt", ""}}},
      {"rm '" + w + "/back.txt'", {{SHCNE_DELETE, w + "/back.txt", ""}}},
      {"rmdir '" + w + "/Folder'", {{SHCNE_RMDIR, w + "/Folder", ""}}},
      // Outside the registered folder: nothing.
      {"touch '" + real + "/elsewhere/x'", {}},
  };
  for (const Step& step : steps) {
    ASSERT_EQ(testsupport::Run(step.command), 0) << step.command;
    // Collecting after every command keeps the events of one step out of the next, and the quiet
    // wait also catches an event too many.
    EXPECT_EQ(listener.Collect(), step.expected) << step.command;
  }
  ILFree(folder);
}

TEST(ShellChangeNotify, OverflowRefreshesEveryWatchedFolder) {
  TempDir dir;
  const std::string real = fs::canonical(dir.path()).string();
  fs::create_directories(real + "/a");
  LPITEMIDLIST folder = ListOf(real + "/a");
  Listener listener(folder, false);
  // An enumeration watches the folder too; a registration for it already did.
  const auto watched = shell::FoldersWatchedForChanges();
  EXPECT_NE(std::find(watched.begin(), watched.end(), real + "/a"), watched.end());
  // Stands in for a real overflow. The single changes are then unknown, so each watched folder is
  // reported as needing a refresh.
  shell::ChangeQueueOverflowed();
  const auto events = listener.Collect();
  EXPECT_NE(std::find(events.begin(), events.end(), Event{SHCNE_UPDATEDIR, real + "/a", ""}), events.end());
  // Nothing but folder refreshes may come out of an overflow.
  for (const Event& e : events) EXPECT_EQ(e.Kind, SHCNE_UPDATEDIR);
  ILFree(folder);
}

TEST(ShellChangeNotify, WatchesAreCappedOldestFirst) {
  TempDir dir;
  const std::string real = fs::canonical(dir.path()).string();
  IShellFolder* desktop = nullptr;
  SHGetDesktopFolder(&desktop);
  const std::size_t cap = shell::ChangeWatchCap();
  // Five folders more than the cap are enumerated. d0 to d4 must drop out, which leaves d5 up to
  // d(cap + 4), exactly `cap` entries. Any watches from earlier tests are older still and go
  // first.
  for (std::size_t i = 0; i < cap + 5; ++i) {
    const std::string sub = real + "/d" + std::to_string(i);
    fs::create_directories(sub);
    LPITEMIDLIST pidl = ListOf(sub);
    IShellFolder* f = nullptr;
    ASSERT_EQ(desktop->BindToObject(pidl, nullptr, IID_IShellFolder, reinterpret_cast<void**>(&f)), S_OK);
    IEnumIDList* e = nullptr;
    // Enumerating is what starts the watch. It outlasts the enumerator and the folder object, both
    // released here before the watches are counted.
    f->EnumObjects(nullptr, SHCONTF_FOLDERS, &e);
    e->Release();
    f->Release();
    ILFree(pidl);
  }
  desktop->Release();
  const auto watched = shell::FoldersWatchedForChanges();
  EXPECT_EQ(watched.size(), cap);
  // The newest watch is at the back of the list.
  EXPECT_EQ(watched.back(), real + "/d" + std::to_string(cap + 4));
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(std::find(watched.begin(), watched.end(), real + "/d" + std::to_string(i)), watched.end()) << i;
  EXPECT_NE(std::find(watched.begin(), watched.end(), real + "/d5"), watched.end());
}

TEST(ShellChangeNotify, TrashAndShellEvents) {
  TempDir dir;
  const std::string real = fs::canonical(dir.path()).string();
  // Must be in place before the Trash is located and watched, or the test would use the user's own
  // Trash.
  ScopedEnv data("XDG_DATA_HOME", real + "/data");
  fs::create_directories(real + "/data/Trash/files");
  fs::create_directories(real + "/data/Trash/info");
  WriteAll(real + "/song.mp3", "s");
  LPITEMIDLIST trash = nullptr;
  ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_BITBUCKET, &trash), S_OK);
  Listener listener(trash, true);
  // The source list ends with two NULs: this one and the one that c_str() supplies.
  const std::u16string from = shell::Widen(real + "/song.mp3") + u'\0';
  SHFILEOPSTRUCTW op;
  op.wFunc = FO_DELETE;
  op.pFrom = from.c_str();
  op.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION;
  ASSERT_EQ(SHFileOperationW(&op), 0);
  // The item arrives in the Trash under the Trash's own list.
  const auto events = listener.Collect();
  // Searches instead of comparing the whole list, as the delete may cause further events in the
  // Trash.
  EXPECT_NE(std::find(events.begin(), events.end(), Event{SHCNE_CREATE, "trash:song.mp3", ""}), events.end());
  ILFree(trash);

  // SHChangeNotify: paths, ID lists and values, delivered at once.
  Listener all(nullptr, true, SHCNE_RENAMEITEM | SHCNE_FREESPACE);
  const std::u16string a = shell::Widen(real + "/a"), b = shell::Widen(real + "/b");
  SHChangeNotify(SHCNE_RENAMEITEM, SHCNF_PATHW | SHCNF_FLUSH, a.c_str(), b.c_str());
  SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATHW, a.c_str(), nullptr);  // not asked for
  SHChangeNotify(SHCNE_FREESPACE, SHCNF_DWORD, reinterpret_cast<LPCVOID>(std::uintptr_t{7}),
                 reinterpret_cast<LPCVOID>(std::uintptr_t{9}));
  const auto shellEvents = all.Collect(100);
  // Three notifications went out, but the folder update is not in this listener's event mask.
  ASSERT_EQ(shellEvents.size(), 2u);
  EXPECT_EQ(shellEvents[0], (Event{SHCNE_RENAMEITEM, real + "/a", real + "/b"}));
  EXPECT_EQ(shellEvents[1].Kind, SHCNE_FREESPACE);
  // The two values travel as an ID list: a 2-byte size, two 4-byte values and a 2-byte terminator,
  // 2 + 8 + 2 = 12.
  ASSERT_EQ(shellEvents[1].FirstList.size(), 12u);
  DWORD values[2];
  // Skips the size field. The values then start at an offset not aligned for a DWORD, so they are
  // copied and not read through a cast pointer.
  std::memcpy(values, shellEvents[1].FirstList.data() + 2, 8);
  EXPECT_EQ(values[0], 7u);
  EXPECT_EQ(values[1], 9u);
  // A change handle is good for one lock only.
  EXPECT_EQ(SHChangeNotification_Lock(reinterpret_cast<HANDLE>(std::uintptr_t{0x1234}), GetCurrentProcessId(), nullptr,
                                      nullptr),
            nullptr);
}

// The older delivery: the window's procedure gets the two lists and the event at once.
std::vector<Event> SentEvents;
// Here wParam points to the pair of lists and lParam is the event. Both lists are turned into text
// before returning, so no pointer to them is kept.
LRESULT SentEventProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != ChangeMessage + 1) return DefWindowProcA(hwnd, msg, wParam, lParam);
  auto* lists = reinterpret_cast<LPITEMIDLIST*>(wParam);
  SentEvents.push_back(Event{static_cast<LONG>(lParam), Describe(lists[0]), Describe(lists[1])});
  return 0;
}

TEST(ShellChangeNotify, SentDelivery) {
  TempDir dir;
  const std::string real = fs::canonical(dir.path()).string();
  WNDCLASSA wc{};
  wc.lpfnWndProc = SentEventProc;
  wc.lpszClassName = "ShellChangeSentWnd";
  RegisterClassA(&wc);
  HWND window = CreateWindowExA(0, "ShellChangeSentWnd", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  LPITEMIDLIST folder = ListOf(real);
  SHChangeNotifyEntry entry;
  entry.pidl = folder;
  // Leaving out SHCNRF_NewDelivery selects this older form, so there is no handle to lock.
  const ULONG id = SHChangeNotifyRegister(window, SHCNRF_InterruptLevel | SHCNRF_ShellLevel, SHCNE_MKDIR,
                                          ChangeMessage + 1, 1, &entry);
  ASSERT_NE(id, 0u);
  // The vector outlives a single test run, so it is emptied before the change is made.
  SentEvents.clear();
  fs::create_directories(real + "/new");
  // Waits at most about 2.5 seconds (500 rounds of 5 ms) and stops at the first event.
  for (int i = 0; i < 500 && SentEvents.empty(); ++i) {
    MSG msg;
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);  // takes the sent message
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(SentEvents, (std::vector<Event>{Event{SHCNE_MKDIR, real + "/new", ""}}));
  EXPECT_TRUE(SHChangeNotifyDeregister(id));
  // The ID is spent after the first call, so a second one must report failure.
  EXPECT_FALSE(SHChangeNotifyDeregister(id));
  DestroyWindow(window);
  ILFree(folder);
}

// The explorer's dispatch rules, as a model: creations and deletions become an update of
// their folder, equal updates are merged, and a batch leaves after 750 ms of quiet.
class DispatchModel {
public:
  // Reduces an event to a kind and a list, then queues it unless the same pair is already waiting.
  // A creation of burst/f0 and one of burst/f1 both become an update of burst and take up one
  // entry.
  void Incoming(const Event& e) {
    LONG kind = e.Kind;
    std::string list = e.FirstList;
    if (kind == SHCNE_CREATE || kind == SHCNE_DELETE || kind == SHCNE_MKDIR || kind == SHCNE_RMDIR) {
      // ILRemoveLastID shortens a list in place, so it works on a clone, and the shortened bytes
      // are copied back before the clone is freed.
      LPITEMIDLIST parent = ILClone(reinterpret_cast<LPCITEMIDLIST>(list.data()));
      ILRemoveLastID(parent);
      list.assign(reinterpret_cast<const char*>(parent), ILGetSize(parent));
      ILFree(parent);
      kind = SHCNE_UPDATEDIR;
    }
    for (const auto& [k, l] : Queue)
      if (k == kind &&
          ILIsEqual(reinterpret_cast<LPCITEMIDLIST>(l.data()), reinterpret_cast<LPCITEMIDLIST>(list.data()))) {
        // A merged event still restarts the quiet period, so a steady stream holds the batch back.
        Last = e.At;
        return;
      }
    Queue.emplace_back(kind, list);
    Last = e.At;
  }
  // The batch posted when the stream has been quiet for 750 ms at `now`; empty before.
  std::vector<std::pair<LONG, std::string>> Poll(std::chrono::steady_clock::time_point now) {
    // The limit is inclusive: 749 ms after the last event gives nothing, 750 ms gives the batch.
    if (Queue.empty() || now - Last < std::chrono::milliseconds(750)) return {};
    // Hands the batch over and leaves the queue empty for the next one.
    return std::exchange(Queue, {});
  }

private:
  // Each entry is an event kind with the raw bytes of its ID list.
  std::vector<std::pair<LONG, std::string>> Queue;
  // Read only while the queue holds something, so its starting value has no effect.
  std::chrono::steady_clock::time_point Last;
};

TEST(ShellChangeNotify, BurstOfCreationsIsOneBatch) {
  TempDir dir;
  const std::string real = fs::canonical(dir.path()).string();
  fs::create_directories(real + "/burst");
  LPITEMIDLIST folder = ListOf(real + "/burst");
  // Writing a file also raises attribute and update events. The mask lets only creations through,
  // which makes an exact count of 500 possible.
  Listener listener(folder, false, SHCNE_CREATE);
  for (int i = 0; i < 500; ++i) WriteAll(real + "/burst/f" + std::to_string(i), "x");
  // The wait is longer than the model's 750 ms, so a late event is still seen.
  const auto events = listener.Collect(1000);
  EXPECT_EQ(events.size(), 500u);
  DispatchModel model;
  std::vector<std::vector<std::pair<LONG, std::string>>> batches;
  for (const Event& e : events) {
    // Polling with the arrival time of each event, before it is added, replays the real timing. A
    // gap of 750 ms inside the burst would split it into two batches and fail the count below.
    if (auto batch = model.Poll(e.At); !batch.empty()) batches.push_back(batch);
    model.Incoming(e);
  }
  // Both sides of the limit: still held at 700 ms, released at 750 ms.
  EXPECT_TRUE(model.Poll(events.back().At + std::chrono::milliseconds(700)).empty());
  batches.push_back(model.Poll(events.back().At + std::chrono::milliseconds(750)));
  ASSERT_EQ(batches.size(), 1u);
  // All 500 creations have the same parent, so they merge into a single update of the folder.
  ASSERT_EQ(batches[0].size(), 1u);
  EXPECT_EQ(batches[0][0].first, SHCNE_UPDATEDIR);
  EXPECT_TRUE(ILIsEqual(reinterpret_cast<LPCITEMIDLIST>(batches[0][0].second.data()), folder));
  ILFree(folder);
}

}  // namespace changetest
