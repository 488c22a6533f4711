// What the tests of the tag commands share: the scanned copy of the fixture folder, the
// message boxes answered and recorded, mutagen's model of every file and every file's
// bytes as the base of a comparison, and the rows by name.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "shared/MyNodeData.h"
#include "app/Program.h"
#include "engine/QUMA.h"
#include "grove/GroveTrees.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/WindowDriver.h"
#include "fx/FxGrad.h"
#include "tests/platform/gui/Golden.h"
#include "hue/controls/HueStatBar.h"
#include "platform/rtl/SysUtils.h"
#include "settings/QorOptions.h"
#include "shell/GroveExplorerTree.h"
#include "tags/Unicode.h"
#include "tests/app/MainWindowSupport.h"
#include "tests/app/ScanFixture.h"
#include "tests/support/TestSupport.h"
#include "toolbars/TbrItem.h"

namespace commands_test {

using namespace maintest;
using namespace scanfix;

struct TBox {
  std::string Text;
  UINT Type;
  bool operator==(const TBox&) const = default;
};

inline std::ostream& operator<<(std::ostream& Out, const TBox& B) { return Out << B.Text << " [" << B.Type << "]"; }

struct CommandsTest : MainWindowTest {
  testsupport::TempDir place;
  std::string music;
  std::vector<TBox> boxes;
  // The answers the next message boxes give, in order; then IDOK for notices, IDYES for questions.
  std::deque<int> answers;
  MessageBoxAnswerer previous;
  fs::path snapshot;
  std::map<std::string, std::string> bytes;

  void SetUp() override {
    for (const char* tool : {"ffmpeg", "ffprobe", "lame", "oggenc", "flac", "eyeD3"}) REQUIRE_TOOL(tool);
    if (!testsupport::HavePythonModules("mutagen")) GTEST_SKIP() << "missing mutagen";
    music = (place.path() / "Музыка").string();
    fs::copy(Fixture(), music, fs::copy_options::recursive);
    CopyMissingSchemaScripts();
    snapshot = place.path() / "model.jsonl";
    previous = SetMessageBoxAnswerer([this](HWND, const std::u16string& Text, const std::u16string&, UINT Type) {
      boxes.push_back({WideToUTF8(Text), Type});
      if (!answers.empty()) {
        const int a = answers.front();
        answers.pop_front();
        return a;
      }
      return (Type & MB_YESNO) ? IDYES : IDOK;
    });
  }
  void TearDown() override { SetMessageBoxAnswerer(previous); }

  std::string Db() const { return program.Folder() + "Tracklist/Default.lst"; }

  void StartOn(TMainRun& Run, const std::string& Structure) {
    Run.Start();
    Run->Options->Mask_Structure = Structure;
    Run->edPath->SetText(music);
    Run->actRefreshTracklist->Execute();
  }
  // The mutagen model of every file and every file's bytes, as the base of Changes.
  void Snapshot(int Mode) {
    std::string model;
    ASSERT_EQ(ScanFixture({"model", music, "0", std::to_string(Mode), "1"}, &model), 0) << model;
    testsupport::WriteAll(snapshot, model);
    SnapshotBytes();
  }
  // Every file's bytes alone, the base of Touched: for a check that asks for no Changes, or
  // after Changes(Mode, true) has kept the model of the files as they are.
  void SnapshotBytes() {
    bytes.clear();
    for (const auto& e : fs::recursive_directory_iterator(music))
      if (e.is_regular_file()) bytes[fs::relative(e.path(), music).string()] = Read(e.path());
  }
  // Whole, not character by character: every file is read at each snapshot and comparison.
  static std::string Read(const fs::path& File) { return testsupport::ReadAll(File); }
  // The values mutagen reads differently since the snapshot, "name<TAB>key<TAB>value" lines.
  // With Keep the model read now becomes the snapshot's, so that a next round in the same mode
  // needs only SnapshotBytes: a file written between the two rounds then shows in its Changes.
  std::string Changes(int Mode, bool Keep = false) {
    std::vector<std::string> args = {"diff", snapshot.string(), music, "0", std::to_string(Mode)};
    if (Keep) args.push_back(snapshot.string());
    std::string out;
    ScanFixture(args, &out);
    return out;
  }
  // The files whose bytes changed since the snapshot.
  std::set<std::string> Touched() {
    std::set<std::string> out;
    for (const auto& [name, content] : bytes)
      if (!fs::exists(fs::path(music) / name) || Read(fs::path(music) / name) != content) out.insert(name);
    return out;
  }
  // What eyeD3 lists of one tag version ("-1", "-2") of a file of the folder.
  std::string EyeD3(const std::string& Version, const std::string& Name) {
    std::string out;
    testsupport::Run("eyeD3 --no-color " + Version + " " + Q(music + "/" + Name) + " 2>/dev/null", &out);
    return out;
  }
  std::string CompareRows(int Mode) {
    std::string out;
    ScanFixture({"compare", music, "0", std::to_string(Mode), "1", TAGVANE_SQLRUN, Db()}, &out);
    return Trim(out);
  }
};

inline PGroveNode RowNamed(TFormMain& F, const std::string& Name, int Kind = -1) {
  for (PGroveNode n = F.LIST_Main->GetFirst(); n; n = F.LIST_Main->GetNext(n))
    if (F.NodeData(n)->FileName == Name && (Kind < 0 || F.NodeData(n)->NodeKind == Kind)) return n;
  return nullptr;
}

// Only these rows selected, the first focused.
inline void Select(TFormMain& F, const std::vector<std::string>& Names) {
  F.LIST_Main->ClearSelection();
  bool first = true;
  for (const std::string& name : Names) {
    PGroveNode n = RowNamed(F, name);
    ASSERT_TRUE(n) << name;
    F.LIST_Main->SetSelected(n, true);
    if (first) F.LIST_Main->SetFocusedNode(n);
    first = false;
  }
}

inline std::vector<std::string> BatchNames(TFormMain& F, const std::string& Root) {
  std::vector<std::string> out;
  for (int i = 0; i < F.AudioFile->Files.Count(); ++i)
    out.push_back(fs::relative(fs::path(WideToUTF8(F.AudioFile->Files.Get(i))), Root).string());
  return out;
}

inline std::string Lines(std::initializer_list<std::string> L) {
  std::string out;
  for (const std::string& s : L) out += s + "\n";
  return out;
}

inline constexpr UINT kQuestion = MB_YESNO | MB_ICONQUESTION;

}  // namespace commands_test
