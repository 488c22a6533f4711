// The index-build window and the table password dialog: their looks, the window shown
// and freed around an index build of a real table (controls disabled meanwhile), and
// the dialog answering the engine's prompt, also inside a database repair.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/ui/ETblBuildIndex.h"
#include "db/ui/EtblPasswordDialog.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/WindowDriver.h"
#include "tests/db/ui/EngineFixture.h"
#include "tests/platform/gui/Golden.h"
#include "tests/support/TestSupport.h"

namespace {

class TableWindows : public ::testing::Test {
protected:
  void TearDown() override {
    SetDialogAnswerer({});
    windriver::Pump();
  }
  // Answers every password dialog with the next of Typed ("" cancels), noting its
  // caption and name.
  void AnswerWith(std::vector<std::string> Typed, const char* Golden = nullptr) {
    typed_ = std::move(Typed);
    SetDialogAnswerer([this, Golden](TCustomForm& d) -> int {
      auto& p = dynamic_cast<TPassDialog&>(d);
      asked_.push_back(p.Caption() + "|" + p.lbName->Caption() + "|" + p.Pass->Text());
      const std::string answer = typed_.empty() ? "" : typed_.front();
      if (!typed_.empty()) typed_.erase(typed_.begin());
      if (answer.empty()) {
        windriver::PressKey(p.Pass->Handle(), VK_ESCAPE);
      } else {
        windriver::Type(p.Pass->Handle(), std::u16string(answer.begin(), answer.end()));
        windriver::Pump();
        if (Golden && asked_.size() == 1) {
          HBITMAP shot = windriver::Capture(p.Handle());
          EXPECT_TRUE(goldens::Matches(shot, Golden, 64, 150));
          DeleteObject(shot);
        }
        windriver::Click(p.cbOk->Handle(), POINT{10, 10});
      }
      windriver::Pump();
      return p.ModalResult();
    });
  }
  std::vector<std::string> typed_, asked_;
};

}  // namespace

TEST_F(TableWindows, BuildIndexWindowLooksAndGoes) {
  ShowIndexBuildProgress("Tracks", true, false, 0);
  ASSERT_NE(FormBuildIndex, nullptr);
  EXPECT_EQ(FormBuildIndex->Caption(), "Building indexes...");
  EXPECT_EQ(FormBuildIndex->ClientWidth(), 242);
  EXPECT_EQ(FormBuildIndex->ClientHeight(), 76);
  EXPECT_EQ(FormBuildIndex->Gauge->Color2(), TColor(RGB(0, 0, 255)));
  EXPECT_EQ(FormBuildIndex->Gauge->Progress(), 1);  // 0 is below the gauge's Min
  ShowIndexBuildProgress("Tracks", false, false, 45);
  EXPECT_EQ(FormBuildIndex->Gauge->Progress(), 45);
  EXPECT_EQ(FormBuildIndex->Gauge->Caption(), "45/100");
  windriver::Pump();
  HBITMAP shot = windriver::Capture(FormBuildIndex->Handle());
  EXPECT_TRUE(goldens::Matches(shot, "build_index_window", 64, 150));
  DeleteObject(shot);
  ShowIndexBuildProgress("Tracks", false, true, 100);
  EXPECT_EQ(FormBuildIndex, nullptr);
  // A report without a window is nothing.
  ShowIndexBuildProgress("Tracks", false, true, 100);
  EXPECT_EQ(FormBuildIndex, nullptr);
}

TEST_F(TableWindows, AddIndexShowsAndFreesTheWindow) {
  testsupport::TempDir dir;
  std::vector<int> percents;
  int starts = 0, finishes = 0;
  auto seen = [&](bool Start, bool Finish, int Percent, bool ControlsDisabled) {
    EXPECT_TRUE(ControlsDisabled);
    if (Start) {
      ++starts;
      ASSERT_NE(FormBuildIndex, nullptr);
      EXPECT_TRUE(FormBuildIndex->Visible());
      EXPECT_EQ(FormBuildIndex->lbTable->Caption(), "Big");
    } else if (Finish) {
      ++finishes;
      EXPECT_EQ(FormBuildIndex, nullptr);
    } else {
      ASSERT_NE(FormBuildIndex, nullptr);
      percents.push_back(Percent);
      if (Percent >= 1) {
        EXPECT_EQ(FormBuildIndex->Gauge->Progress(), Percent);
      }
    }
  };
  const int indexed = dbuitest::AddIndexWithWindow(dir.path().string(), 6000, seen);
  EXPECT_EQ(indexed, 6000);  // sorted, and the controls enabled again
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(finishes, 1);
  EXPECT_GE(percents.size(), 2u);
  EXPECT_EQ(FormBuildIndex, nullptr);
}

TEST_F(TableWindows, PasswordDialogAnswersThePrompt) {
  std::string after;
  AnswerWith({"s3cret"}, "pass_dialog");
  EXPECT_TRUE(dbuitest::PromptThroughEngine("\"Tracks\"", "old", after));
  EXPECT_EQ(after, "s3cret");
  EXPECT_EQ(asked_, (std::vector<std::string>{"Table authentication|\"Tracks\"|"}));
  // Cancelled: false, and the password as it was.
  AnswerWith({""});
  EXPECT_FALSE(dbuitest::PromptThroughEngine("\"Tracks\"", "old", after));
  EXPECT_EQ(after, "old");
}

TEST_F(TableWindows, RepairAsksThroughTheDialog) {
  testsupport::TempDir dir;
  std::string log;
  int rows = 0;
  AnswerWith({"wrong", "table pw"});
  EXPECT_TRUE(dbuitest::RepairWithPasswordWindow(dir.file("ui.mbd"), "outer", "table pw", 40, log, rows)) << log;
  EXPECT_EQ(log, "");
  EXPECT_EQ(rows, 40);
  EXPECT_EQ(asked_, (std::vector<std::string>{"Table authentication|\"Secret\"|", "Table authentication|\"Secret\"|"}));
  // Cancelled at the prompt: false, and the log says what was done.
  testsupport::TempDir other;
  asked_.clear();
  AnswerWith({""});
  EXPECT_FALSE(dbuitest::RepairWithPasswordWindow(other.file("ui.mbd"), "", "table pw", 5, log, rows));
  EXPECT_EQ(log, "\r\nRepairDatabase cancelled after the database file was rebuilt.");
  EXPECT_EQ(rows, 5);
}
