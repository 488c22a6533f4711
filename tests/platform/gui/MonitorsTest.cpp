// Monitors: the screen metrics, monitor look-ups, maximising, form placement and pop-up
// menus on two screens side by side (a left 1024 × 768 and a right 1280 × 1024). The
// offscreen platform takes its screens from a file at start, so the checks run in a copy of
// this program started with that file.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Forms.h"
#include "platform/gui/WinUser.h"
#include "platform/gui/WindowDriver.h"
#include "tests/platform/gui/WindowTestSupport.h"

// Declared here because unistd.h does not give it under strict settings; RunOnTwoScreens walks it
// to its null end to build the copy's environment.
extern char** environ;

namespace {

using wintest::Make;

// RunOnTwoScreens adds this variable to the copy's environment. InChild looks at its presence, not
// its value; without it the copy would take the parent's branch and start yet another copy.
constexpr const char* kChildFlag = "TAGVANE_TWO_SCREENS_CHILD";

// Runs this test alone in a copy of the program on the two-screen platform; its exit status.
int RunOnTwoScreens(const std::string& test) {
  const char* data = std::getenv("TAGVANE_TEST_DATA");
  // The part after configfile= is the screen layout. Without TAGVANE_TEST_DATA the path is
  // relative, so it then depends on the working directory.
  std::string platform =
      std::string("QT_QPA_PLATFORM=offscreen:configfile=") + (data ? data : "tests/data") + "/gui/two_screens.json";
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string v = *e;
    // An inherited platform setting would compete with the one added below. GoogleTest's own
    // variables go too: with sharding, for example, the copy could leave the one filtered test to
    // another shard, run nothing and still exit with 0.
    if (v.rfind("QT_QPA_PLATFORM=", 0) == 0 || v.rfind("GTEST_", 0) == 0) continue;
    env.push_back(v);
  }
  env.push_back(platform);
  env.push_back(std::string(kChildFlag) + "=1");
  std::string filter = "--gtest_filter=" + test;
  std::vector<char*> envp, argv;
  // envp holds bare pointers into the strings of env, so env must not change from here until the
  // spawn. The same holds for filter and self in argv; both arrays end with a null pointer.
  for (auto& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);
  // The link is resolved in the new process before it changes its image, so it still names this
  // test program. It needs a Linux /proc.
  std::string self = "/proc/self/exe";
  // The filter must spell the suite and test name exactly. GoogleTest normally exits with 0 when a
  // filter matches nothing, so a test renamed without its string would pass unchecked.
  argv = {self.data(), filter.data(), nullptr};
  pid_t pid = -1;
  // posix_spawn returns its error number directly. The -1 for a failed start or wait differs from
  // 0, so the caller's ASSERT_EQ fails.
  if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0 || pid <= 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  // A copy ended by a signal gives 128 plus the signal number, as shells do: a segmentation fault,
  // signal 11, gives 139. Only a normal exit with 0 counts as a pass.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool InChild() { return std::getenv(kChildFlag) != nullptr; }

// A failed look-up gives a rectangle of -1s, which matches no expected monitor, so the comparison
// in the caller fails with readable text.
RECT MonitorRect(POINT p, DWORD flags, bool work = false) {
  MONITORINFO info;
  HMONITOR m = MonitorFromPoint(p, flags);
  if (!m || !GetMonitorInfoA(m, &info)) return RECT{-1, -1, -1, -1};
  return work ? info.rcWork : info.rcMonitor;
}

bool Same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Comparing rectangles as text lets a failed EXPECT_EQ print both sets of coordinates.
std::string Text(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
      std::to_string(r.bottom);
}

// Runs fn once from inside the running loop (a menu's), after the menu showed.
std::function<void()> gInMenuLoop;
// A timer procedure is a plain function and cannot capture, so the work comes through gInMenuLoop.
// The timer is killed first, since it would otherwise fire again every period.
void RunInMenuLoop(HWND h, UINT, UINT_PTR id, DWORD) {
  KillTimer(h, id);
  if (gInMenuLoop) gInMenuLoop();
}

TEST(Monitors, TheScreensAsTheWindowSystemGivesThem) {
  if (!InChild()) {
    // The parent only starts the copy and checks its exit status; the tables below run in the
    // copy, where InChild is true.
    ASSERT_EQ(RunOnTwoScreens("Monitors.TheScreensAsTheWindowSystemGivesThem"), 0);
    // And here, on the one test screen.
    EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 1);
    EXPECT_EQ(GetDeviceCaps(nullptr, HORZRES), 1920);
    EXPECT_EQ(GetSystemMetrics(SM_CXVIRTUALSCREEN), 1920);
    return;
  }
  struct Metric {
    const char* name;
    int index, expected;
  };
  // The plain screen metrics are those of the primary, left screen. The virtual ones span both:
  // 1024 + 1280 = 2304 wide, and as high as the taller screen, 1024.
  const Metric metrics[] = {
      {"monitors", SM_CMONITORS, 2},
      {"screen width", SM_CXSCREEN, 1024},
      {"screen height", SM_CYSCREEN, 768},
      {"virtual left", SM_XVIRTUALSCREEN, 0},
      {"virtual top", SM_YVIRTUALSCREEN, 0},
      {"virtual width", SM_CXVIRTUALSCREEN, 2304},
      {"virtual height", SM_CYVIRTUALSCREEN, 1024},
  };
  for (const auto& m : metrics) EXPECT_EQ(GetSystemMetrics(m.index), m.expected) << m.name;
  EXPECT_EQ(GetDeviceCaps(nullptr, HORZRES), 1024);
  EXPECT_EQ(GetDeviceCaps(nullptr, VERTRES), 768);
  EXPECT_EQ(GetDeviceCaps(nullptr, LOGPIXELSY), 96);
  RECT work{};
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0));
  EXPECT_EQ(Text(work), "0,0,1024,768");

  // Right and bottom edges are exclusive, so x = 1024 belongs to the right monitor alone.
  const RECT left{0, 0, 1024, 768}, right{1024, 0, 2304, 1024};
  struct Lookup {
    const char* what;
    POINT at;
    DWORD flags;
    RECT expected;
  };
  // The point (100, 900) is within the height of the right monitor but on neither. It is 133
  // pixels below the left one's last row and 924 from the right one's first column, so the left is
  // nearest.
  const Lookup lookups[] = {
      {"on the left", {10, 10}, MONITOR_DEFAULTTONULL, left},
      {"on the right", {2000, 900}, MONITOR_DEFAULTTONULL, right},
      {"below the left one, nearest", {100, 900}, MONITOR_DEFAULTTONEAREST, left},
      {"beyond the right, nearest", {3000, 50}, MONITOR_DEFAULTTONEAREST, right},
      {"beyond the right, primary", {3000, 50}, MONITOR_DEFAULTTOPRIMARY, left},
  };
  for (const auto& l : lookups) EXPECT_EQ(Text(MonitorRect(l.at, l.flags)), Text(l.expected)) << l.what;
  EXPECT_EQ(MonitorFromPoint(POINT{3000, 50}, MONITOR_DEFAULTTONULL), nullptr);
  MONITORINFO info;
  // Flags of 0 mean MONITOR_DEFAULTTONULL. Both points lie on a screen, so no fallback is needed.
  ASSERT_TRUE(GetMonitorInfoA(MonitorFromPoint(POINT{1500, 10}, 0), &info));
  EXPECT_EQ(info.dwFlags, 0u);
  ASSERT_TRUE(GetMonitorInfoA(MonitorFromPoint(POINT{10, 10}, 0), &info));
  EXPECT_EQ(info.dwFlags, MONITORINFOF_PRIMARY);
  // The split at x = 1024 leaves 124 columns on the left and 476 on the right.
  RECT across{900, 100, 1500, 300};  // more of it on the right
  ASSERT_TRUE(GetMonitorInfoA(MonitorFromRect(&across, 0), &info));
  EXPECT_TRUE(Same(info.rcMonitor, right));
  EXPECT_FALSE(GetMonitorInfoA(reinterpret_cast<HMONITOR>(std::uintptr_t{0x20000}), &info));
}

TEST(Monitors, WindowsMaximiseAndOpenOnTheirOwnMonitor) {
  if (!InChild()) {
    ASSERT_EQ(RunOnTwoScreens("Monitors.WindowsMaximiseAndOpenOnTheirOwnMonitor"), 0);
    return;
  }
  // Maximised on the right monitor: that work area, its frame included.
  HWND w = Make("Wide", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 1200, 100, 400, 300);
  // The window spans x 1200 to 1600, wholly on the right monitor, so that monitor's area is the
  // one to fill.
  ShowWindow(w, SW_MAXIMIZE);
  RECT r;
  GetWindowRect(w, &r);
  EXPECT_EQ(Text(r), "1024,0,2304,1024");
  ShowWindow(w, SW_RESTORE);
  GetWindowRect(w, &r);
  EXPECT_EQ(Text(r), "1200,100,1600,400");
  // On the left one: the left work area.
  SetWindowPos(w, nullptr, 100, 100, 400, 300, SWP_NOZORDER);
  ShowWindow(w, SW_MAXIMIZE);
  GetWindowRect(w, &r);
  EXPECT_EQ(Text(r), "0,0,1024,768");
  DestroyWindow(w);

  auto owner = std::make_unique<TComponent>(nullptr);
  struct Placement {
    const char* what;
    RECT designed;
    TPosition position;
    RECT expected;
  };
  // A designed form moves just far enough to fit: 2304 - 400 = 1904 from the left, or 768 - 300 =
  // 468 from the top. One too large is cut to the monitor. A centred form stays on the monitor it
  // was designed on: 1024 + (1280 - 300) / 2 = 1514 and (1024 - 200) / 2 = 412.
  const Placement placements[] = {
      {"stored beyond every monitor comes back whole", {3000, 50, 3400, 350}, poDesigned, {1904, 50, 2304, 350}},
      {"half off the left monitor's bottom", {100, 600, 500, 900}, poDesigned, {100, 468, 500, 768}},
      {"larger than its monitor", {0, 0, 1200, 900}, poDesigned, {0, 0, 1024, 768}},
      {"centred on the right monitor", {1500, 100, 1800, 300}, poScreenCenter, {1514, 412, 1814, 612}},
      {"centred on the left monitor", {100, 100, 400, 300}, poScreenCenter, {362, 284, 662, 484}},
  };
  for (const auto& p : placements) {
    auto* f = new TForm(owner.get());
    f->SetBounds(p.designed.left, p.designed.top, p.designed.right - p.designed.left,
                 p.designed.bottom - p.designed.top);
    f->SetPosition(p.position);
    f->Show();
    GetWindowRect(f->Handle(), &r);
    EXPECT_EQ(Text(r), Text(p.expected)) << p.what;
    delete f;
  }
  owner.reset();
  windriver::Pump();
}

TEST(Monitors, MenusOpenInsideTheMonitorOfTheirPoint) {
  if (!InChild()) {
    ASSERT_EQ(RunOnTwoScreens("Monitors.MenusOpenInsideTheMonitorOfTheirPoint"), 0);
    return;
  }
  HWND owner = Make("Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 300, 200, 300, 200);
  windriver::Pump();
  HMENU menu = CreatePopupMenu();
  for (int i = 0; i < 12; ++i) AppendMenuW(menu, MF_STRING, 100 + i, u"A rather long menu entry");
  struct Case {
    const char* what;
    POINT at;
    RECT monitor;
  };
  // The points leave 4, 8 and 24 pixels before an edge, far less than the menu needs. The second
  // also tells monitor from virtual screen: the latter goes on down to 1024, so clamping to it
  // would let the menu pass 768.
  const Case cases[] = {
      {"at the left monitor's right edge", {1020, 100}, {0, 0, 1024, 768}},
      {"at the left monitor's bottom", {500, 760}, {0, 0, 1024, 768}},
      {"on the right monitor low down", {1030, 1000}, {1024, 0, 2304, 1024}},
  };
  for (const auto& c : cases) {
    RECT r{};
    // #32768 is the window class of menus. The closure fills r while TrackPopupMenu is still
    // running, and EndMenu is what lets that call return.
    gInMenuLoop = [&] {
      GetWindowRect(FindWindowW(u"#32768", nullptr), &r);
      EndMenu();
    };
    // The timer has to be set first, because TrackPopupMenu holds this thread in its own loop
    // until the menu ends.
    SetTimer(owner, 5, 20, RunInMenuLoop);
    TrackPopupMenu(menu, TPM_RETURNCMD, c.at.x, c.at.y, 0, owner, nullptr);
    EXPECT_GE(r.left, c.monitor.left) << c.what;
    EXPECT_GE(r.top, c.monitor.top) << c.what;
    EXPECT_LE(r.right, c.monitor.right) << c.what;
    EXPECT_LE(r.bottom, c.monitor.bottom) << c.what;
    // If no menu was found r stays all zero, which would pass the four edge checks on the left
    // monitor; the width check catches that.
    EXPECT_GT(r.right - r.left, 50) << c.what;
  }
  // The last closure refers to an r that has gone out of scope, so it must not stay callable.
  gInMenuLoop = nullptr;
  DestroyMenu(menu);
  DestroyWindow(owner);
}

}  // namespace
