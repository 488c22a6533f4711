// What the main-window tests share: a scratch home and program folder, the window with
// its progress window, started and closed as the program does, and readers of what it
// leaves on disk that do not use the program's own code.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/form_main.h"
#include "platform/gui/TrayArea.h"
#include "tests/shell/NamespaceTestSupport.h"
#include "tests/support/TestSupport.h"

class TFormSearchSplash;
class TTbrCustomItem;

namespace maintest {

namespace fs = std::filesystem;

// HOME, the XDG folders and the program folder in scratch folders; everything put back at
// the end.
class ScratchProgram {
public:
  ScratchProgram();
  ~ScratchProgram();
  ScratchProgram(const ScratchProgram&) = delete;
  ScratchProgram& operator=(const ScratchProgram&) = delete;
  // The program folder, with a trailing '/'.
  std::string Folder() const { return folder_.path().string() + "/"; }
  fs::path Path(const std::string& Name) const { return folder_.path() / Name; }
  // The scratch home's real path.
  std::string Home() const { return home_.Real(); }

private:
  nstest::ScratchHome home_;
  testsupport::TempDir folder_;
};

// The main window and its progress window as the program makes them (the application's
// main form, so that its shortcuts work from the progress window too); Start shows the
// window (first show and activation), Close closes it as the close button does.
class TMainRun {
public:
  TMainRun();
  ~TMainRun();
  TMainRun(const TMainRun&) = delete;
  TMainRun& operator=(const TMainRun&) = delete;
  TFormMain& operator*() const { return *form_; }
  TFormMain* operator->() const { return form_.get(); }
  TFormSearchSplash* Progress() const { return progress_.get(); }
  void Start();
  // Closes the window; true when the close ended the program (asked the loop to quit).
  bool Close();
  // Takes the loop's quit request from the queue; false when there is none. Tests pump
  // with windriver::Pump around a close, which leaves the request in the queue.
  static bool TakeQuit();

private:
  std::unique_ptr<TFormMain> form_;
  std::unique_ptr<TFormSearchSplash> progress_;
};

// The "key=value" lines of a settings file, read by Python (comments and sections left out).
std::map<std::string, std::string> ReadIniWithPython(const fs::path& File);
// The file's lines without their line ends.
std::vector<std::string> FileLines(const fs::path& File);
// The captions of a menu's items; "-" for a separator.
std::vector<std::string> Captions(TTbrCustomItem* Menu);
// The entries of a folder whose names equal Name ignoring case.
std::vector<std::string> EntriesNamed(const fs::path& Folder, const std::string& Name);
// The registry store holds the key (a path below HKEY_CURRENT_USER).
bool RegistryKeyExists(const std::string& Key);

struct MainWindowTest : ::testing::Test {
  ScratchProgram program;
};

}  // namespace maintest

// A desktop tray of the test's own for the time of a test: present unless told otherwise.
struct ScopedTray {
  TRecordingTrayArea Tray;
  TTrayArea* Previous = SetTrayAreaForTesting(&Tray);
  ~ScopedTray() { SetTrayAreaForTesting(Previous); }
};
