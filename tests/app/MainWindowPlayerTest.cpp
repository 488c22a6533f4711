// Player control: a recording window of the media player's class answers and logs every
// message the Winamp actions send; a fake player program on the test's PATH records the
// arguments the custom player's actions and "Run Winamp" start it with. Each test has a
// session bus of its own (dbus-daemon), where mpris_player.py stands in for the desktop's
// media players and logs every call they get.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <iostream>
#include <mutex>
#include <thread>

#include "app/WinAmpControl.h"
#include "app/form_main.h"
#include "app/form_options.h"
#include "tests/app/MainWindowCommandsTest.h"
#include "platform/core/ScopeGuard.h"
#include "tests/support/ChildProcess.h"
#include "toolbars/TbrPopup.h"

namespace player_test {

using namespace commands_test;

// A top-level window of a class the test names, logging what it receives.
struct RecordingWindow {
  static inline std::vector<std::string>* Log = nullptr;
  static inline int Length = 0;
  std::string Class;
  HWND Handle = nullptr;

  explicit RecordingWindow(const std::string& ClassName) : Class(ClassName) {
    WNDCLASSA wc;
    wc.lpfnWndProc = &Proc;
    wc.lpszClassName = Class.c_str();
    RegisterClassA(&wc);
    Handle =
        CreateWindowExA(0, Class.c_str(), "player", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  }
  ~RecordingWindow() {
    Close();
    UnregisterClassA(Class.c_str(), nullptr);
  }
  void Close() {
    if (Handle) DestroyWindow(Handle);
    Handle = nullptr;
  }
  static LRESULT Proc(HWND W, UINT Msg, WPARAM WP, LPARAM LP) {
    if (Log && Msg == WM_USER) {
      Log->push_back("WM_USER " + std::to_string(LP));
      return LP == WA_USER_GETLISTLENGTH ? Length : 0;
    }
    if (Log && Msg == WM_COMMAND) {
      Log->push_back("WM_COMMAND " + std::to_string(WP));
      return 0;
    }
    if (Log && Msg == WM_COPYDATA) {
      const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(LP);
      const char* text = static_cast<const char*>(data->lpData);
      // The text and its zero, nothing more.
      const bool zero = data->cbData > 0 && text[data->cbData - 1] == 0 && std::strlen(text) == data->cbData - 1;
      Log->push_back("WM_COPYDATA " + std::to_string(data->dwData) + " " + text + (zero ? "" : " (no zero)"));
      return 1;
    }
    return DefWindowProcA(W, Msg, WP, LP);
  }
};

using Child = testsupport::SpawnedChild;

struct PlayerTest : CommandsTest {
  std::vector<std::string> log;
  testsupport::TempDir bin;
  std::string record;
  std::unique_ptr<testsupport::ScopedEnv> path;
  // The test's own session bus: no player of the machine's reaches it.
  Child bus;
  std::unique_ptr<testsupport::ScopedEnv> busAddress;

  void SetUp() override {
    CommandsTest::SetUp();
    if (IsSkipped()) return;
    REQUIRE_TOOL("dbus-daemon");
    int out = -1;
    ASSERT_TRUE(bus.Start({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"}, &out));
    std::string address;
    char c;
    while (read(out, &c, 1) == 1 && c != '\n') address += c;
    close(out);
    ASSERT_FALSE(address.empty());
    busAddress = std::make_unique<testsupport::ScopedEnv>("DBUS_SESSION_BUS_ADDRESS", address);
    RecordingWindow::Log = &log;
    RecordingWindow::Length = 0;
    // The fake player writes each argument and a NUL into its record file.
    record = (bin.path() / "record").string();
    for (const char* name : {"audacious", "custom"}) {
      const std::string file = (bin.path() / name).string();
      testsupport::WriteAll(file,
                            "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"" + record +
                                ".tmp\" && mv \"" + record + ".tmp\" \"" + record + "\"\n");
      chmod(file.c_str(), 0755);
    }
    path = std::make_unique<testsupport::ScopedEnv>("PATH", bin.path().string() + ":/usr/bin:/bin");
  }
  void TearDown() override {
    RecordingWindow::Log = nullptr;
    path.reset();
    busAddress.reset();
    bus.Stop();
    CommandsTest::TearDown();
  }
  // The arguments the fake player was started with; waits for it to write them.
  std::vector<std::string> Arguments() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(record) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::vector<std::string> out;
    const std::string data = testsupport::ReadAll(record);
    size_t start = 0;
    for (size_t zero; (zero = data.find('\0', start)) != std::string::npos; start = zero + 1)
      out.push_back(data.substr(start, zero - start));
    fs::remove(record);
    return out;
  }
};

TEST_F(PlayerTest, TheMediaPlayerIsTheFakeAudaciousOnThePath) {
  TMainRun run;
  EXPECT_EQ(run->Options->Player_Winamp, (bin.path() / "audacious").string());
}

TEST_F(PlayerTest, EveryWinampActionSendsItsMessages) {
  TMainRun run;
  StartOn(run, "<Folders>");
  TFormMain& f = *run;
  f.Options->Player_Winamp = (bin.path() / "audacious").string();
  RecordingWindow player("Winamp v1.x");
  f.UpdateActions();
  EXPECT_EQ(f.act_winamp_RUN->Caption(), "Close Winamp");
  EXPECT_EQ(f.act_winamp_RUN->Hint(), "Close Winamp");
  // A folder row with files at several depths stands for all of them, in tree order.
  PGroveNode folder = f.LIST_Main->GetFirst();
  while (folder && f.NodeData(folder)->NodeKind != NODE_FOLDER) folder = f.LIST_Main->GetNext(folder);
  ASSERT_TRUE(folder);
  f.LIST_Main->ClearSelection();
  f.LIST_Main->SetSelected(folder, true);
  f.LIST_Main->SetFocusedNode(folder);
  std::vector<std::string> added;
  {
    f.CollectSelectedFiles();
    for (int i = 0; i < f.AudioFile->Files.GetCount(); ++i)
      added.push_back("WM_COPYDATA 100 " + WideToUTF8(f.AudioFile->Files.Get(i)));
    std::vector<std::string> tree;
    for (PGroveNode n = f.LIST_Main->GetFirst(); n; n = f.LIST_Main->GetNext(n))
      if (f.NodeData(n)->NodeKind == NODE_FILE && f.LIST_Main->Selected(n))
        tree.push_back("WM_COPYDATA 100 " + f.NodeData(n)->FullFileName);
    ASSERT_EQ(added, tree);
    ASSERT_GT(added.size(), 1u);
  }
  auto with = [](std::vector<std::string> A, const std::vector<std::string>& B) {
    A.insert(A.end(), B.begin(), B.end());
    return A;
  };
  struct Row {
    TAction* action;
    int length;
    std::vector<std::string> messages;
  };
  const std::vector<Row> table = {
      {f.act_winamp_play, 0, {"WM_USER 124", "WM_COMMAND 40045"}},
      {f.act_winamp_play, 3, {"WM_USER 124", "WM_USER 102"}},
      {f.act_winamp_play_selected, 3,
       with(with({"WM_USER 101"}, added), {"WM_COMMAND 40154", "WM_USER 124", "WM_USER 102"})},
      {f.act_winamp_play_selected, 0, with(with({"WM_USER 101"}, added), {"WM_COMMAND 40154", "WM_USER 124"})},
      {f.act_winamp_Prev, 0, {"WM_COMMAND 40044"}},
      {f.act_winamp_Next, 0, {"WM_COMMAND 40048"}},
      {f.act_winamp_Pause, 0, {"WM_COMMAND 40046"}},
      {f.act_winamp_Stop, 0, {"WM_COMMAND 40047"}},
      {f.act_winamp_ClearPlaylist, 0, {"WM_USER 101"}},
      {f.act_winamp_addToPlaylist, 0, added},
      {f.act_winamp_RUN, 0, {"WM_COMMAND 40001"}},
  };
  for (const Row& row : table) {
    log.clear();
    RecordingWindow::Length = row.length;
    ASSERT_TRUE(row.action->Enabled()) << row.action->Name();
    ASSERT_TRUE(row.action->Execute()) << row.action->Name();
    EXPECT_EQ(log, row.messages) << row.action->Name() << " with " << row.length;
  }
  for (TAction* a : {f.act_winamp_play, f.act_winamp_play_selected, f.act_winamp_Prev, f.act_winamp_Next,
                     f.act_winamp_Pause, f.act_winamp_Stop, f.act_winamp_ClearPlaylist, f.act_winamp_addToPlaylist})
    EXPECT_EQ(a->Category(), "Playlist");
  EXPECT_EQ(f.act_winamp_play->ShortCut(), ShortCut('P', TShiftState{ssAlt}));
  EXPECT_EQ(f.act_winamp_play_selected->ShortCut(), ShortCut('S', TShiftState{ssAlt}));
  EXPECT_EQ(f.act_winamp_RUN->ShortCut(), ShortCut('W', TShiftState{ssCtrl, ssAlt}));

  // The list popup's items follow the window as the popup opens on a row.
  f.LIST_Main->SetFocusedNode(f.LIST_Main->GetFirst());
  f.PM_TRackList->OnPopup(f.PM_TRackList);
  EXPECT_FALSE(f.ttr_play_cus->Visible());
  EXPECT_FALSE(f.ttr_play_cus_sel->Visible());
  EXPECT_TRUE(f.ttr_play_wmp->Visible());
  EXPECT_TRUE(f.ttr_play_wmp_sel->Visible());

  // Without the window: disabled, "Run Winamp", nothing sent.
  player.Close();
  f.UpdateActions();
  EXPECT_EQ(f.act_winamp_RUN->Caption(), "Run Winamp");
  EXPECT_FALSE(f.act_winamp_play->Enabled());
  EXPECT_FALSE(f.act_winamp_Stop->Enabled());
  EXPECT_TRUE(f.act_winamp_RUN->Enabled());
  f.PM_TRackList->OnPopup(f.PM_TRackList);
  EXPECT_TRUE(f.ttr_play_cus->Visible());
  EXPECT_FALSE(f.ttr_play_wmp_sel->Visible());
  log.clear();
  f.act_winamp_playExecute(f.act_winamp_Next);
  EXPECT_TRUE(log.empty());
}

TEST_F(PlayerTest, AnotherClassOrAPluginsWindowIsAddressed) {
  TMainRun run;
  StartOn(run, "<Folders>");
  TFormMain& f = *run;
  f.Options->Player_Winamp = (bin.path() / "audacious").string();
  RecordingWindow standard("Winamp v1.x");
  RecordingWindow other("Other Player");
  std::vector<std::string> otherLog;
  f.WinAmpControl->SetWindowClassName("Other Player");
  EXPECT_EQ(f.WinAmpControl->GetWindowHandle(), other.Handle);

  struct Plugin : TWinAmpCustomPlugin {
    HWND Window = nullptr;
    using TWinAmpCustomPlugin::TWinAmpCustomPlugin;
    HWND GetWindowHandle() override { return Window; }
    int GetPluginVersion() override { return 0; }
  };
  auto* plugin = new Plugin(nullptr);
  plugin->Window = standard.Handle;
  f.WinAmpControl->SetPlugin(plugin);
  EXPECT_EQ(f.WinAmpControl->GetWindowHandle(), standard.Handle);
  // A plug-in that finds nothing leaves it to the class.
  plugin->Window = nullptr;
  EXPECT_EQ(f.WinAmpControl->GetWindowHandle(), other.Handle);
  plugin->Window = standard.Handle;
  delete plugin;  // the control forgets it
  EXPECT_EQ(f.WinAmpControl->GetPlugin(), nullptr);
  EXPECT_EQ(f.WinAmpControl->GetWindowHandle(), other.Handle);
  other.Close();
  EXPECT_FALSE(f.WinAmpControl->IsRunning());
  log.clear();
  f.WinAmpControl->Play();
  EXPECT_EQ(f.WinAmpControl->GetPlaylistLength(), 0);
  EXPECT_TRUE(log.empty());
}

TEST_F(PlayerTest, AMissingPlayerAsksAndYesOpensTheOptions) {
  TMainRun run;
  StartOn(run, "<Folders>");
  TFormMain& f = *run;
  RecordingWindow player("Winamp v1.x");
  f.UpdateActions();
  const std::string gone = (bin.path() / "gone").string();
  f.Options->Player_Winamp = gone;
  f.Options->Player_Custom = gone;
  Select(f, {"01 Кино.mp3"});
  int optionsShown = 0;
  TDialogAnswerer previousDialogs = SetDialogAnswerer([&](TCustomForm& F) -> int {
    if (dynamic_cast<TFormOptions*>(&F)) ++optionsShown;
    return mrCancel;
  });
  struct Case {
    TAction* action;
    const char* text;
  };
  for (const Case& c :
       {Case{f.act_winamp_Next, "Winamp Player not found:"}, Case{f.act_play_file, "Custom Player not found:"}}) {
    const std::string question = std::string(c.text) + gone + "\rDo you want to set " +
        (c.action == f.act_play_file ? "Custom" : "Winamp") + " Player path?";
    boxes.clear();
    log.clear();
    answers = {IDNO};
    c.action->Execute();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], (TBox{question, kQuestion}));
    EXPECT_EQ(optionsShown, 0);
    answers = {IDYES};
    c.action->Execute();
    EXPECT_EQ(optionsShown, 1);
    optionsShown = 0;
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(fs::exists(record));
  }
  SetDialogAnswerer(previousDialogs);
}

TEST_F(PlayerTest, TheFakePlayerGetsOneArgumentPerPath) {
  // A name with blanks, a double quote and Cyrillic letters.
  const std::string odd = "My \"live\" Песня.mp3";
  fs::copy_file(music + "/01 Кино.mp3", music + "/" + odd);
  TMainRun run;
  StartOn(run, "<Files>");
  TFormMain& f = *run;
  f.Options->Player_Custom = (bin.path() / "custom").string();
  f.Options->Player_Winamp = (bin.path() / "audacious").string();

  // Ctrl+P: the focused file.
  Select(f, {odd});
  windriver::PressKey(f.LIST_Main->Handle(), 'P', MK_CONTROL);
  windriver::Pump();
  EXPECT_EQ(Arguments(), (std::vector<std::string>{music + "/" + odd}));

  // Ctrl+S: the temporary playlist, full paths, no extended lines.
  Select(f, {odd, "01 Кино.mp3", "09 greatest.mp3"});
  windriver::PressKey(f.LIST_Main->Handle(), 'S', MK_CONTROL);
  windriver::Pump();
  const std::string temp = program.Folder() + "Temp/Default.m3u";
  EXPECT_EQ(Arguments(), (std::vector<std::string>{temp}));
  std::vector<std::string> want;
  for (PGroveNode n = f.LIST_Main->GetFirst(); n; n = f.LIST_Main->GetNext(n))
    if (f.LIST_Main->Selected(n)) want.push_back(f.NodeData(n)->FullFileName);
  EXPECT_EQ(want.size(), 3u);
  EXPECT_EQ(FileLines(temp), want);
  EXPECT_EQ(testsupport::ReadAll(temp).find('\n') - 1, testsupport::ReadAll(temp).find('\r'));

  // "Run Winamp": the media player, no arguments.
  f.UpdateActions();
  f.act_winamp_RUN->Execute();
  EXPECT_EQ(Arguments(), std::vector<std::string>{});

  // A temporary playlist that cannot be written starts nothing.
  fs::remove(temp);
  fs::create_directory(temp);
  boxes.clear();
  f.act_play_selected->Execute();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], (TBox{"Can not save Playlist to File:\r" + temp, MB_YESONLY | MB_ICONWARNING}));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(fs::exists(record));
}

// A stand-in desktop player (mpris_player.py) on the test's bus, with its log of calls.
struct StandInPlayer {
  Child process;
  std::string log;
  StandInPlayer(const std::string& Name, const std::string& Log, std::vector<std::string> Options = {}) : log(Log) {
    std::vector<std::string> argv = {
        kPython, (testsupport::DataDir().parent_path() / "app" / "mpris_player.py").string(), Name, Log};
    argv.insert(argv.end(), Options.begin(), Options.end());
    EXPECT_TRUE(process.Start(argv));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Calls().empty() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(Calls(), std::vector<std::string>{"ready"}) << Name;
  }
  // Every line but "ready".
  std::vector<std::string> Calls() const {
    std::vector<std::string> out;
    std::istringstream in(testsupport::ReadAll(log));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  std::string Last() const {
    const auto calls = Calls();
    return calls.empty() ? "" : calls.back();
  }
};

// Pumps the program (its D-Bus news arrive through the window system's loop) and brings
// the commands up to date until Done holds; false after ten seconds.
bool PumpUntil(TFormMain& F, const std::function<bool()>& Done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    windriver::PumpFor(20);
    F.UpdateActions();
    if (Done()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
  }
}

// The enabled state of the player commands, as one text: Play, Play selection, Previous,
// Next, Pause, Stop, Clear playlist, Add to playlist; then the run command's caption.
std::string States(TFormMain& F) {
  std::string out;
  for (TAction* a : {F.act_winamp_play, F.act_winamp_play_selected, F.act_winamp_Prev, F.act_winamp_Next,
                     F.act_winamp_Pause, F.act_winamp_Stop, F.act_winamp_ClearPlaylist, F.act_winamp_addToPlaylist})
    out += a->Enabled() ? '1' : '0';
  return out + " " + F.act_winamp_RUN->Caption();
}

// The path a file:// address names, as GLib reads it.
std::string PathOfUri(const std::string& Uri) {
  std::string out;
  testsupport::Run(kPython +
                       " -c 'import sys; from gi.repository import Gio; "
                       "sys.stdout.write(Gio.File.new_for_uri(sys.argv[1]).get_path())' " +
                       Q(Uri),
                   &out);
  return out;
}

TEST_F(PlayerTest, TheDesktopPlayerTakesTheCommandsOverMpris) {
  TMainRun run;
  StartOn(run, "<Files>");
  TFormMain& f = *run;
  f.Options->Player_Winamp = (bin.path() / "audacious").string();
  f.UpdateActions();
  // No player: all off but Run.
  EXPECT_EQ(States(f), "00000000 Run Winamp");

  // Two players; the one the options name is addressed, though another comes first.
  StandInPlayer other("aaplayer", (bin.path() / "aaplayer.log").string());
  StandInPlayer player("audacious", (bin.path() / "audacious.log").string(), {"--identity", "Audacious"});
  ASSERT_TRUE(PumpUntil(f, [&] { return f.act_winamp_RUN->Caption() == "Close Winamp"; })) << States(f);
  // Stopped: play, not pause or stop; no playlist to clear; no track list, but the program
  // adds files to its list from its command line.
  EXPECT_EQ(States(f), "11110001 Close Winamp");
  Select(f, {"01 Кино.mp3"});
  f.PM_TRackList->OnPopup(f.PM_TRackList);
  EXPECT_TRUE(f.ttr_play_wmp->Visible());
  EXPECT_FALSE(f.ttr_play_cus->Visible());

  struct Row {
    TAction* action;
    const char* call;
    const char* after;  // the states once the player told of its new status
  };
  for (const Row& row : {Row{f.act_winamp_play, "Play", "01111101 Close Winamp"},
                         Row{f.act_winamp_Pause, "Pause", "11110101 Close Winamp"},
                         Row{f.act_winamp_Prev, "Previous", "11110101 Close Winamp"},
                         Row{f.act_winamp_Next, "Next", "11110101 Close Winamp"},
                         Row{f.act_winamp_Stop, "Stop", "11110001 Close Winamp"}}) {
    ASSERT_TRUE(row.action->Enabled()) << row.call;
    ASSERT_TRUE(row.action->Execute()) << row.call;
    EXPECT_EQ(player.Last(), row.call);
    EXPECT_TRUE(PumpUntil(f, [&] { return States(f) == row.after; })) << row.call << ": " << States(f);
  }

  // "Play selection": one file is opened as it is; several as the temporary playlist.
  Select(f, {"01 Кино.mp3"});
  f.act_winamp_play_selected->Execute();
  const std::string one = player.Last();
  ASSERT_EQ(one.rfind("OpenUri file:///", 0), 0u) << one;
  EXPECT_EQ(PathOfUri(one.substr(8)), f.NodeData(RowNamed(f, "01 Кино.mp3"))->FullFileName);
  EXPECT_TRUE(PumpUntil(f, [&] { return States(f) == "01111101 Close Winamp"; })) << States(f);
  Select(f, {"01 Кино.mp3", "09 greatest.mp3"});
  f.act_winamp_play_selected->Execute();
  const std::string several = player.Last();
  ASSERT_EQ(several.rfind("OpenUri file:///", 0), 0u) << several;
  const std::string playlist = PathOfUri(several.substr(8));
  EXPECT_EQ(playlist, program.Folder() + "Temp/Default.m3u");
  std::vector<std::string> want;
  for (PGroveNode n = f.LIST_Main->GetFirst(); n; n = f.LIST_Main->GetNext(n))
    if (f.LIST_Main->Selected(n)) want.push_back(f.NodeData(n)->FullFileName);
  EXPECT_EQ(FileLines(playlist), want);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(other.Calls(), std::vector<std::string>{"ready"});

  // "Close Winamp" quits the addressed player; the other one is next (another program than
  // the options name: nothing to add files with).
  f.act_winamp_RUN->Execute();
  EXPECT_EQ(player.Last(), "Quit");
  EXPECT_TRUE(PumpUntil(f, [&] { return player.process.Ended(); }));
  EXPECT_TRUE(PumpUntil(f, [&] { return States(f) == "11110000 Close Winamp"; })) << States(f);
  f.act_winamp_Next->Execute();
  EXPECT_EQ(other.Last(), "Next");
  f.act_winamp_RUN->Execute();
  EXPECT_EQ(other.Last(), "Quit");
  EXPECT_TRUE(PumpUntil(f, [&] { return States(f) == "00000000 Run Winamp"; })) << States(f);
  f.PM_TRackList->OnPopup(f.PM_TRackList);
  EXPECT_FALSE(f.ttr_play_wmp->Visible());
  EXPECT_TRUE(f.ttr_play_cus->Visible());
  // "Run Winamp" starts the program again.
  f.act_winamp_RUN->Execute();
  EXPECT_EQ(Arguments(), std::vector<std::string>{});
}

// The program left to its own loop: Application->HandleMessage, which runs the idle step
// (the commands' states) once the messages run out and then waits for the next one, until
// Done holds and the players' news has woken the loop. Nothing is sent to the program but a
// wake-up from a guard thread after fifteen seconds, which only ends the wait.
struct LoopRun {
  bool done = false;
  bool guardWoke = false;  // the guard's wake-up came first
  bool busWoke = false;  // the players' news woke the loop: a WM_NULL to the application's window
  std::chrono::milliseconds took{};  // until Done first held
};
LoopRun LoopUntil(const std::function<bool()>& Done) {
  LoopRun r;
  std::mutex m;
  std::condition_variable cv;
  bool finished = false;
  std::atomic<bool> woken{false};
  const HWND app = Application->Handle();
  std::thread guard([&] {
    std::unique_lock lock(m);
    if (!cv.wait_for(lock, std::chrono::seconds(15), [&] { return finished; })) {
      woken = true;
      PostThreadMessageA(MainThreadID, WM_NULL, 0, 0);
    }
  });
  // The wake-up counts wherever the loop takes it: a step of the loop may run a nested
  // one that takes it (a busy machine reorders them), which the peek below never sees.
  const TMessageEvent before = Application->OnMessage;
  Application->OnMessage = [&](MSG& Msg, bool& Handled) {
    if (Msg.message == WM_NULL && Msg.hwnd == app) r.busWoke = true;
    if (before) before(Msg, Handled);
  };
  const auto restore = core::OnScopeExit([&] { Application->OnMessage = before; });
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    if (!r.done && (r.done = Done()))
      r.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    if ((r.done && r.busWoke) || woken) break;
    MSG next;
    if (PeekMessageA(&next, nullptr, 0, 0, PM_NOREMOVE) && next.message == WM_NULL && next.hwnd == app)
      r.busWoke = true;
    Application->HandleMessage();
  }
  {
    std::lock_guard lock(m);
    finished = true;
  }
  cv.notify_all();
  guard.join();
  r.guardWoke = woken && !r.done;
  return r;
}

TEST_F(PlayerTest, ThePlayersCommandsGoDarkAsItQuitsWithNoOtherInput) {
  TMainRun run;
  StartOn(run, "<Files>");
  TFormMain& f = *run;
  f.Options->Player_Winamp = (bin.path() / "audacious").string();
  struct Case {
    const char* how;
    std::function<void(StandInPlayer&)> quit;
  };
  const Case cases[] = {
      {"the program's Close Winamp", [&](StandInPlayer&) { ASSERT_TRUE(f.act_winamp_RUN->Execute()); }},
      {"the player's own Quit",
       [&](StandInPlayer& P) {
         // Another program asks: the player leaves without a word to this one.
         ASSERT_EQ(testsupport::Run("gdbus call --session --dest org.mpris.MediaPlayer2.audacious --object-path "
                                    "/org/mpris/MediaPlayer2 --method org.mpris.MediaPlayer2.Quit >/dev/null"),
                   0);
         (void)P;
       }},
      {"the player killed", [&](StandInPlayer& P) { P.process.Stop(); }},
  };
  REQUIRE_TOOL("gdbus");
  int round = 0;
  for (const Case& c : cases) {
    StandInPlayer player("audacious", (bin.path() / ("audacious" + std::to_string(++round) + ".log")).string());
    ASSERT_TRUE(PumpUntil(f, [&] { return States(f) == "11110001 Close Winamp"; })) << c.how << ": " << States(f);
    // The window as the user leaves it: shown, the loop idle, the news of the player's
    // coming taken.
    windriver::PumpFor(200);
    c.quit(player);
    const LoopRun r = LoopUntil([&] { return States(f) == "00000000 Run Winamp"; });
    EXPECT_TRUE(r.done) << c.how << ": " << States(f);
    EXPECT_FALSE(r.guardWoke) << c.how;
    // The bus's news woke the loop by itself (the program's players listener): the states
    // do not wait for the answer the program keeps for two seconds to run out and for some
    // other message to come.
    EXPECT_TRUE(r.busWoke) << c.how;
    std::cout << "[ player ] " << c.how << ": the commands went dark " << r.took.count()
              << " ms after the quit (the stand-in's own exit included)\n";
    EXPECT_TRUE(PumpUntil(f, [&] { return player.process.Ended(); })) << c.how;
  }
}

TEST_F(PlayerTest, APlayerWithoutOpenUriOrATrackListGetsFilesAsItCan) {
  TMainRun run;
  StartOn(run, "<Files>");
  TFormMain& f = *run;
  f.Options->Player_Winamp = (bin.path() / "audacious").string();
  {
    // No OpenUri: the player's program gets the files on its command line.
    StandInPlayer player("audacious", (bin.path() / "player.log").string(), {"--no-openuri"});
    ASSERT_TRUE(PumpUntil(f, [&] { return f.act_winamp_play_selected->Enabled(); })) << States(f);
    Select(f, {"01 Кино.mp3", "09 greatest.mp3"});
    f.act_winamp_play_selected->Execute();
    EXPECT_EQ(player.Last().rfind("OpenUri ", 0), 0u) << player.Last();
    std::vector<std::string> want;
    for (PGroveNode n = f.LIST_Main->GetFirst(); n; n = f.LIST_Main->GetNext(n))
      if (f.LIST_Main->Selected(n)) want.push_back(f.NodeData(n)->FullFileName);
    EXPECT_EQ(Arguments(), want);
    EXPECT_TRUE(boxes.empty());
    // No track list either: "Add to playlist" adds the files through the program's
    // command line, as its option for the running player's list.
    ASSERT_TRUE(f.act_winamp_addToPlaylist->Enabled());
    EXPECT_EQ(f.act_winamp_addToPlaylist->Hint(), "Add to playlist");
    f.act_winamp_addToPlaylist->Execute();
    want.insert(want.begin(), "-e");
    EXPECT_EQ(Arguments(), want);
    EXPECT_EQ(player.Last().rfind("OpenUri ", 0), 0u) << player.Last();
    EXPECT_TRUE(boxes.empty());
  }
  {
    // A player whose program has no such option, and one that is not the options' program:
    // the command stays off and its hint says why.
    const std::string mpv = (bin.path() / "mpv").string();
    fs::copy_file(bin.path() / "audacious", mpv);
    struct Case {
      const char* program;
      const char* why;
    };
    for (const Case& c : {Case{"mpv",
                               "Add to playlist: Stand-in mpv keeps no track list to add to, and its program "
                               "adds none from its command line"},
                          Case{"audacious",
                               "Add to playlist: Stand-in mpv keeps no track list to add to, and the "
                               "Winamp player of the options is another program"}}) {
      f.Options->Player_Winamp = (bin.path() / c.program).string();
      StandInPlayer player("mpv", (bin.path() / (std::string("mpv-") + c.program + ".log")).string());
      ASSERT_TRUE(PumpUntil(f, [&] { return f.act_winamp_play_selected->Enabled(); })) << States(f);
      EXPECT_FALSE(f.act_winamp_addToPlaylist->Enabled()) << c.program;
      EXPECT_EQ(f.act_winamp_addToPlaylist->Hint(), c.why);
      player.process.Stop();
      ASSERT_TRUE(PumpUntil(f, [&] { return !f.act_winamp_play_selected->Enabled(); })) << States(f);
    }
    f.Options->Player_Winamp = (bin.path() / "audacious").string();
  }
  {
    // A track list: "Add to playlist" adds each file at its end.
    StandInPlayer player("vlc", (bin.path() / "vlc.log").string(), {"--tracklist"});
    ASSERT_TRUE(PumpUntil(f, [&] { return f.act_winamp_addToPlaylist->Enabled(); })) << States(f);
    Select(f, {"01 Кино.mp3", "09 greatest.mp3"});
    f.act_winamp_addToPlaylist->Execute();
    const auto calls = player.Calls();
    ASSERT_EQ(calls.size(), 3u);
    f.CollectSelectedFiles();
    for (int i = 0; i < 2; ++i) {
      const std::string& call = calls[i + 1];
      ASSERT_EQ(call.rfind("AddTrack file:///", 0), 0u) << call;
      const size_t end = call.find(' ', 9);
      EXPECT_EQ(PathOfUri(call.substr(9, end - 9)), WideToUTF8(f.AudioFile->Files.Get(i)));
      EXPECT_EQ(call.substr(end), " /org/mpris/MediaPlayer2/TrackList/NoTrack False");
    }
  }
}

TEST_F(PlayerTest, APlayerThatGoesOrFallsSilentMidCommandIsReported) {
  TMainRun run;
  StartOn(run, "<Files>");
  TFormMain& f = *run;
  f.Options->Player_Winamp = (bin.path() / "audacious").string();
  struct Case {
    const char* option;
    const char* text;
  };
  for (const Case& c : {Case{"--vanish-on", "Stand-in audacious is no longer running."},
                        Case{"--silent-on", "Stand-in audacious does not answer."}}) {
    StandInPlayer player("audacious", (bin.path() / (std::string(c.option) + ".log")).string(), {c.option, "Next"});
    ASSERT_TRUE(PumpUntil(f, [&] { return f.act_winamp_Next->Enabled(); })) << States(f);
    boxes.clear();
    const auto start = std::chrono::steady_clock::now();
    f.act_winamp_Next->Execute();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(player.Last(), "Next");
    ASSERT_EQ(boxes.size(), 1u) << c.option;
    EXPECT_EQ(boxes[0], (TBox{c.text, MB_OK | MB_ICONWARNING}));
    // The call is given up after its two seconds, not waited on for the bus's own 25: the
    // bound is ten times the give-up, so a busy machine does not reach it.
    EXPECT_LT(took, std::chrono::seconds(20)) << c.option;
    player.process.Stop();
    EXPECT_TRUE(PumpUntil(f, [&] { return States(f) == "00000000 Run Winamp"; })) << States(f);
  }
}

}  // namespace player_test
