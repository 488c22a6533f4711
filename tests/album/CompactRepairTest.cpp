// The compact-and-repair dialog, run through ExecuteDialogForm with its boxes answered: the
// log lines after their time stamps, sizes as Python groups them, the password loop with
// the password never shown, a cancelled compaction's warning, the gauge, and its look.
#include <cstdint>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "album/formRepairCompact.h"
#include "db/engine/QorTable_Database.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/WindowDriver.h"
#include "platform/rtl/DateTime.h"
#include "tests/album/CatalogueTestSupport.h"
#include "tests/platform/gui/Golden.h"

namespace {

using cataloguetest::MessageLog;

// The size text as Python writes it for the file's size.
std::string PythonSize(const std::string& Path) {
  std::string out;
  testsupport::Run(
      "/usr/bin/python3 -c 'import os, sys; print(f\"{os.path.getsize(sys.argv[1]):,}\".replace(\",\", \".\"), "
      "end=\"\")' '" +
          Path + "'",
      &out);
  return out + " Bytes.";
}

// A log line stamped with the time: the locale's long time format, then " > ".
const std::regex& Stamp() {
  static const std::regex stamp = [] {
    std::string pattern = "^";
    for (char c : FormatDateTime(LongTimeFormat, Time()))
      pattern += (c >= '0' && c <= '9') ? "[0-9]" : "\\" + std::string(1, c);
    return std::regex(pattern + " > ");
  }();
  return stamp;
}

// The log with the stamps of the lines marked "(t)" checked and cut off.
std::vector<std::string> Lines(TFormCompactRepair& F) {
  std::vector<std::string> out;
  for (int i = 0; i < F.MLOG->Lines()->Count(); ++i) {
    std::string line = F.MLOG->Lines()->Strings(i);
    std::smatch m;
    if (std::regex_search(line, m, Stamp())) line = "(t)" + line.substr(std::size_t(m.length(0)));
    out.push_back(line);
  }
  return out;
}

// What a password box asked, and how it hid the typing.
struct Asked {
  std::string Caption, Prompt, Default;
  char16_t PasswordChar;
};

class CompactRepair : public ::testing::Test {
protected:
  void SetUp() override {
    file = dir.file("cat.mbd");
    std::string out;
    ASSERT_EQ(cataloguetest::SqlRun(file,
                                    cataloguetest::CatalogueScript() +
                                        ";INSERT INTO ADMIN (vkDB,vkTB,vkDS) VALUES (1,1,'Norlith Tagvane Database');"
                                        "INSERT INTO ARTISTS (ART_NAME) VALUES ('A'); DELETE FROM ARTISTS WHERE ID = 1",
                                    out),
              0)
        << out;
  }
  void TearDown() override {
    SetDialogAnswerer({});
    windriver::Pump();
  }
  // Runs the dialog prepared by Prepare; the password boxes take Passwords in turn (Cancel
  // when none is left) and Act sees the dialog once its first operation has run.
  int Run(std::function<void(TFormCompactRepair&)> Prepare, std::vector<std::string> Passwords,
          std::function<void(TFormCompactRepair&)> Act) {
    TFormCompactRepair dialog(nullptr);
    dialog.SetProgramName("Tagvane DB Editor");
    Prepare(dialog);
    SetDialogAnswerer([&](TCustomForm& F) -> int {
      windriver::Pump();
      if (auto* box = dynamic_cast<dialogs::TInputForm*>(&F)) {
        asked.push_back(
            {box->Caption(), box->PromptLabel->Caption(), box->ValueEdit->Text(), box->ValueEdit->PasswordChar()});
        if (Passwords.empty()) return mrCancel;
        box->ValueEdit->SetText(Passwords.front());
        Passwords.erase(Passwords.begin());
        return mrOk;
      }
      Act(dynamic_cast<TFormCompactRepair&>(F));
      windriver::Pump();
      return mrOk;
    });
    return ExecuteDialogForm(dialog);
  }
  testsupport::TempDir dir;
  std::string file;
  MessageLog messages;
  std::vector<Asked> asked;
};

TEST(CompactRepairSize, GroupsOfThreeDigits) {
  testsupport::TempDir dir;
  for (auto [size, text] : std::vector<std::pair<int, std::string>>{
           {0, "0 Bytes."}, {999, "999 Bytes."}, {1000, "1.000 Bytes."}, {1234567, "1.234.567 Bytes."}}) {
    const std::string path = dir.file("f" + std::to_string(size));
    testsupport::WriteAll(path, std::string(std::size_t(size), 'x'));
    EXPECT_EQ(CompactRepairSizeText(path), text);
    EXPECT_EQ(PythonSize(path), text);
  }
  EXPECT_EQ(CompactRepairSizeText(dir.file("missing")), "Unknown");
}

TEST_F(CompactRepair, RepairThenCompact) {
  REQUIRE_TOOL("python3");
  const std::string before = PythonSize(file);
  std::vector<std::string> afterRepair;
  const int result = Run(
      [&](TFormCompactRepair& D) { D.PrepareRepair(file, ""); }, {},
      [&](TFormCompactRepair& D) {
        EXPECT_EQ(D.Caption(), "Repair Database");
        EXPECT_EQ(D.lbInfo->Caption(), "Tagvane DB Editor");
        EXPECT_EQ(D.LBVER->Caption(), "5.71 ");
        EXPECT_EQ(D.lbVersion->Caption(), "Database version:");
        EXPECT_EQ(D.lbFilename->Caption(), "cat.mbd");
        EXPECT_EQ(D.lbFilePAth->Caption(), dir.path().string() + "/");
        EXPECT_FALSE(D.MainDB->GetConnected());
        EXPECT_TRUE(D.PanelImg->Visible());
        EXPECT_TRUE(D.btRepair->Enabled());
        afterRepair = Lines(D);
        ASSERT_EQ(afterRepair.size(), 9u);
        EXPECT_EQ(
            afterRepair,
            (std::vector<std::string>{"(t)File name: cat.mbd", "(t)File path: " + dir.path().string() + "/",
                                      "(t)File size: " + before, "(t)Start Repair...",
                                      "(t)All data repaired successfully!", "..................", "..................",
                                      "(t)File size: " + PythonSize(file), "......................................"}));
        // Compact clears the log and compacts the same file.
        windriver::Click(D.btCompact->Handle(), POINT{10, 10});
        windriver::Pump();
        EXPECT_EQ(D.Operation(), 2);
        EXPECT_EQ(
            Lines(D),
            (std::vector<std::string>{"(t)File name: cat.mbd", "(t)File path: " + dir.path().string() + "/",
                                      "(t)File size: " + afterRepair[7].substr(14), "(t)Start Compact...",
                                      "(t)Database compacted successfully!", "..................", "..................",
                                      "(t)File size: " + PythonSize(file), "......................................"}));
      });
  EXPECT_EQ(result, mrOk);
  EXPECT_TRUE(asked.empty());
  EXPECT_TRUE(messages.Texts.empty());
  // The catalogue is still whole.
  std::string out;
  ASSERT_EQ(cataloguetest::SqlRun(file, "SELECT * FROM ADMIN", out), 0) << out;
  EXPECT_EQ(out, "vkDB,vkTB,vkDS\r\n1,1,Norlith Tagvane Database\r\n");
}

TEST_F(CompactRepair, EncryptedFileAsksForThePasswordAndHidesIt) {
  const std::string locked = dir.file("locked.mbd");
  {
    TQorDatabase db(nullptr);
    db.SetDatabaseName("LOCKED");
    db.SetDatabaseFileName(locked);
    db.Password = "right";
    db.Open();
    db.Close();
    ASSERT_TRUE(db.GetEncrypted());
  }
  // A wrong password, then the right one.
  Run([&](TFormCompactRepair& D) { D.PrepareCompact(locked, "old"); }, {"wrong", "right"},
      [&](TFormCompactRepair& D) {
        const std::vector<std::string> lines = Lines(D);
        ASSERT_EQ(lines.size(), 11u);
        EXPECT_EQ(lines[3], "try to open: locked.mbd : ********");
        EXPECT_EQ(lines[4], "try to open: locked.mbd : ********");
        EXPECT_EQ(lines[5], "(t)Start Compact...");
        EXPECT_EQ(lines[6], "(t)Database compacted successfully!");
        for (const std::string& l : lines) {
          EXPECT_EQ(l.find("wrong"), std::string::npos) << l;
          EXPECT_EQ(l.find("right"), std::string::npos) << l;
        }
      });
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].Caption, "Database authentification");
  EXPECT_EQ(asked[0].Prompt, "Enter current password: ");
  EXPECT_EQ(asked[0].Default, "old");
  EXPECT_EQ(asked[1].Default, "wrong");
  for (const Asked& a : asked) EXPECT_NE(a.PasswordChar, 0);
  // Cancel skips the operation but still closes the log.
  asked.clear();
  Run([&](TFormCompactRepair& D) { D.PrepareRepair(locked, ""); }, {},
      [&](TFormCompactRepair& D) {
        EXPECT_EQ(Lines(D),
                  (std::vector<std::string>{"(t)File name: locked.mbd", "(t)File path: " + dir.path().string() + "/",
                                            "(t)File size: " + CompactRepairSizeText(locked), "..................",
                                            "..................", "(t)File size: " + CompactRepairSizeText(locked),
                                            "......................................"}));
      });
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_TRUE(messages.Texts.empty());
}

TEST_F(CompactRepair, CancelledCompactionWarnsWithTheLog) {
  std::vector<double> percents;
  std::vector<int> gauge;
  Run(
      [&](TFormCompactRepair& D) {
        D.PrepareCompact(file, "");
        // Around the dialog's own handler, which never cancels: record, then cancel.
        TProgressEvent own = D.MainDB->OnProgress;
        D.MainDB->OnProgress = [&, own, d = &D](TComponent* S, double P, TaaProgressProcess Pr, bool& Cancel) {
          const bool before = Cancel;
          own(S, P, Pr, Cancel);
          EXPECT_EQ(Cancel, before);
          // Busy meanwhile: the picture panel away, the buttons off, the hourglass.
          EXPECT_FALSE(d->PanelImg->Visible());
          EXPECT_FALSE(d->btRepair->Enabled() || d->btCompact->Enabled() || d->btOK->Enabled());
          EXPECT_EQ(Screen->Cursor(), crHourGlass);
          percents.push_back(P);
          gauge.push_back(d->PROGRESS->Progress());
          Cancel = P > 0;
        };
      },
      {},
      [&](TFormCompactRepair& D) {
        const std::vector<std::string> lines = Lines(D);
        ASSERT_GE(lines.size(), 5u);
        EXPECT_EQ(lines[3], "(t)Start Compact...");
        EXPECT_EQ(lines[4], "..................");
        EXPECT_EQ(D.PROGRESS->Progress(), 0);
        EXPECT_TRUE(D.PanelImg->Visible());
        EXPECT_TRUE(D.btRepair->Enabled() && D.btCompact->Enabled() && D.btOK->Enabled());
        EXPECT_EQ(Screen->Cursor(), crDefault);
      });
  ASSERT_EQ(messages.Texts.size(), 1u);
  const std::string& m = messages.Texts[0];
  EXPECT_EQ(m.rfind("Some problems found. Compact log:", 0), 0u) << m;
  const std::string tail = "\r\nCompactDatabase cancelled. Original database file restored.";
  ASSERT_GE(m.size(), tail.size());
  EXPECT_EQ(m.substr(m.size() - tail.size()), tail);
  // The gauge followed the engine up to its last percentage.
  ASSERT_FALSE(gauge.empty());
  for (std::size_t i = 1; i < gauge.size(); ++i) EXPECT_GE(gauge[i], gauge[i - 1]);
  EXPECT_EQ(gauge.back(), std::lround(percents.back()));
  EXPECT_EQ(gauge.back(), 100);
}

// The catalogue window's command: made, prepared, run and freed in one call.
TEST_F(CompactRepair, CommandRunsThePreparedOperation) {
  std::string caption, last;
  SetDialogAnswerer([&](TCustomForm& F) -> int {
    auto& d = dynamic_cast<TFormCompactRepair&>(F);
    caption = d.Caption();
    last = Lines(d).at(4);
    windriver::Click(d.btOK->Handle(), POINT{10, 10});
    windriver::Pump();
    return d.ModalResult();
  });
  EXPECT_EQ(ExecuteCompactRepair("Tagvane DB Editor", file, "", true), mrOk);
  EXPECT_EQ(caption, "Compact Database");
  EXPECT_EQ(last, "(t)Database compacted successfully!");
  EXPECT_EQ(ExecuteCompactRepair("Tagvane DB Editor", file, "", false), mrOk);
  EXPECT_EQ(caption, "Repair Database");
  EXPECT_EQ(last, "(t)All data repaired successfully!");
}

// Escape closes the dialog, as the Close button does, whichever of its controls has the focus.
TEST_F(CompactRepair, EscapeClosesTheDialog) {
  const std::pair<const char*, TWinControl* (*)(TFormCompactRepair&)> controls[] = {
      {"Repair", [](TFormCompactRepair& D) -> TWinControl* { return D.btRepair; }},
      {"Compact", [](TFormCompactRepair& D) -> TWinControl* { return D.btCompact; }},
      {"Close", [](TFormCompactRepair& D) -> TWinControl* { return D.btOK; }},
      {"the log", [](TFormCompactRepair& D) -> TWinControl* { return D.MLOG; }},
  };
  for (const auto& entry : controls) {
    SCOPED_TRACE(entry.first);
    TWinControl* (*control)(TFormCompactRepair&) = entry.second;
    int closed = mrNone;
    Run([&](TFormCompactRepair& D) { D.PrepareCompact(file, ""); }, {},
        [&](TFormCompactRepair& D) {
          ASSERT_TRUE(D.btOK->Enabled());  // the operation has run
          control(D)->SetFocus();
          windriver::Pump();
          windriver::PressKey(control(D)->Handle(), VK_ESCAPE);
          windriver::Pump();
          closed = D.ModalResult();
        });
    EXPECT_EQ(closed, mrOk);
  }
}

TEST_F(CompactRepair, Look) {
  Run([&](TFormCompactRepair& D) { D.PrepareRepair(file, ""); }, {},
      [&](TFormCompactRepair& D) {
        // The times and the scratch folder change from run to run; the picture shows them fixed.
        std::vector<std::string> lines = Lines(D);
        D.MLOG->Lines()->Clear();
        for (std::string l : lines) {
          if (l.rfind("(t)", 0) == 0) l = "12:00:00 > " + l.substr(3);
          const std::size_t at = l.find(dir.path().string());
          if (at != std::string::npos) l.replace(at, dir.path().string().size(), "/music/catalogue");
          D.MLOG->Lines()->Add(l);
        }
        D.lbFilePAth->SetCaption("/music/catalogue/");
        windriver::Pump();
        HBITMAP shot = windriver::Capture(D.Handle());
        EXPECT_TRUE(goldens::Matches(shot, "album_compact_repair", 64, 400));
        DeleteObject(shot);
      });
}

}  // namespace

// Sizes on a catalogue that lost most of its tracks: Compact gives the deleted rows' room back,
// and Repair leaves the file no bigger than Compact does (it rebuilds each table inside the
// file, and the old copies' room must not stay behind). The rows that are left read the same.
TEST(CompactRepairSizes, DeletedRowsAreReclaimed) {
  namespace fs = std::filesystem;
  testsupport::TempDir dir;
  cataloguetest::DataFolder data{dir.path()};
  MessageLog messages;
  const std::string file = dir.file("cat.mbd");
  std::string script = cataloguetest::CatalogueScript() +
      ";INSERT INTO ADMIN (vkDB,vkTB,vkDS) VALUES (1,1,'Norlith Tagvane Database');"
      "INSERT INTO ARTISTS (ART_NAME) VALUES ('A');"
      "INSERT INTO ALBUMS (ID_ARTIST, ALB_NAME) VALUES (1, 'B');";
  // Titles of letters drawn at random: a table stores its records compressed, and rows of one
  // letter would take almost nothing, deleted or not.
  // What the catalogue takes with only the ten rows that stay: the goal of the compaction.
  std::string kept = script;
  std::uint32_t seed = 12345;
  for (int i = 1; i <= 400; ++i) {
    std::string title(200, 'a');
    for (char& c : title) c = char('a' + ((seed = seed * 1103515245u + 12345u) >> 16) % 26);
    const std::string row = "INSERT INTO TRACKS (ID_ARTIST, ID_ALBUM, TR_TITLE, TR_NUMBER) VALUES (1, 1, '" + title +
        "', " + std::to_string(i) + ");";
    script += row;
    if (i <= 10) kept += row;
  }
  std::string out;
  ASSERT_EQ(cataloguetest::SqlRun(file, script, out), 0) << out;
  const auto full = fs::file_size(file);
  const std::string small = dir.file("small.mbd");
  ASSERT_EQ(cataloguetest::SqlRun(small, kept, out), 0) << out;
  ASSERT_EQ(cataloguetest::SqlRun(file, "DELETE FROM TRACKS WHERE TR_NUMBER > 10", out), 0) << out;
  const std::string deleted = dir.file("deleted.mbd");
  fs::copy_file(file, deleted);

  auto run = [](const std::string& Path, bool Compact) {
    TQorDatabase db(nullptr);
    db.SetDatabaseName("SIZES");
    db.DatabaseFileMode = dfmLarge;
    db.SetDatabaseFileName(Path);
    std::string log;
    EXPECT_TRUE(Compact ? db.CompactDatabase(log) : db.RepairDatabase(log, false)) << log;
  };
  run(file, true);
  const auto compacted = fs::file_size(file);
  // A table gives its file's free tail back only once the tail is a quarter of the file, so
  // up to 32 KiB of a table's room may stay.
  EXPECT_LT(compacted, full);
  EXPECT_LE(compacted, fs::file_size(small) + 32768) << "full " << full;
  run(deleted, false);
  EXPECT_LE(fs::file_size(deleted), compacted);
  for (const std::string& f : {file, deleted}) {
    ASSERT_EQ(cataloguetest::SqlRun(f, "SELECT COUNT(*) AS N, MAX(TR_NUMBER) AS M FROM TRACKS", out), 0) << out;
    EXPECT_EQ(out, "N,M\r\n10,10\r\n") << f;
  }
  EXPECT_TRUE(messages.Texts.empty());
}
