/*
 * Sets up and tears down the main window for tests, and reads back what a run leaves on disk and
 * in the registry. A run links form and progress window, is shown by Start, and ends through
 * Close, which pumps messages and then looks for the quit request. That request sits in the
 * thread's queue, so it outlives a run unless taken.
 */
#include "tests/app/MainWindowSupport.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "app/form_search_splash.h"
#include "platform/core/Process.h"
#include "platform/core/Registry.h"
#include "platform/gui/WindowDriver.h"
#include "toolbars/TbrItem.h"

namespace maintest {

ScratchProgram::ScratchProgram() { SetProgramDataFolder(folder_.path().string()); }

// This body runs before folder_ is destroyed, so the setting stops naming the folder while it
// still exists.
ScratchProgram::~ScratchProgram() { SetProgramDataFolder(""); }

TMainRun::TMainRun() {
  form_ = std::make_unique<TFormMain>(nullptr);
  progress_ = std::make_unique<TFormSearchSplash>(nullptr);
  form_->SetProgressWindow(progress_.get());
  Application->SetMainForm(form_.get());
}

TMainRun::~TMainRun() {
  if (Application->MainForm() == form_.get()) Application->SetMainForm(nullptr);
  // A quit request left here would make the next run's Close return true.
  TakeQuit();
  // Unlinked before progress_ goes, so the form never holds a dangling pointer.
  if (form_) form_->SetProgressWindow(nullptr);
  progress_.reset();
  form_.reset();
  windriver::Pump();
}

void TMainRun::Start() {
  form_->Show();
  SetActiveWindow(form_->Handle());
  windriver::Pump();
}

bool TMainRun::Close() {
  form_->Close();
  windriver::Pump();
  return TakeQuit();
}

bool TMainRun::TakeQuit() {
  MSG m;
  return PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != 0;
}

std::map<std::string, std::string> ReadIniWithPython(const fs::path& File) {
  std::string out;
  // From the data folder, not __FILE__: a source's __FILE__ is relative when the compiler cache
  // rewrites paths in a build without unity batches, and the tests run elsewhere.
  const fs::path script = testsupport::DataDir().parent_path() / "app" / "read_ini.py";
  EXPECT_EQ(testsupport::Run("python3 '" + script.string() + "' '" + File.string() + "'", &out), 0);
  std::map<std::string, std::string> values;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    const size_t tab = line.find('\t');
    // Splits at the first tab: "a\tb\tc" gives key "a", value "b\tc". Lines without a tab are
    // skipped, and a repeated key keeps its last value.
    if (tab != std::string::npos) values[line.substr(0, tab)] = line.substr(tab + 1);
  }
  return values;
}

std::vector<std::string> FileLines(const fs::path& File) {
  std::vector<std::string> lines;
  std::istringstream in(testsupport::ReadAll(File));
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> Captions(TTbrCustomItem* Menu) {
  std::vector<std::string> out;
  for (int i = 0; i < Menu->Count(); ++i) {
    TTbrCustomItem* item = Menu->GetItem(i);
    out.push_back(dynamic_cast<TTbrSeparatorItem*>(item) ? "-" : item->Caption());
  }
  return out;
}

std::vector<std::string> EntriesNamed(const fs::path& Folder, const std::string& Name) {
  auto lower = [](std::string s) {
    // unsigned char, since std::tolower is undefined for negative values, which non-ASCII bytes
    // can be.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
  };
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(Folder))
    if (lower(entry.path().filename().string()) == lower(Name)) out.push_back(entry.path().filename().string());
  return out;
}

bool RegistryKeyExists(const std::string& Key) {
  HKEY k = nullptr;
  // Opening, unlike creating, leaves a missing key missing.
  if (RegOpenKeyExA(HKEY_CURRENT_USER, Key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  RegCloseKey(k);
  return true;
}

}  // namespace maintest
