// TFormCompactRepair: the modal dialog that repairs or compacts one closed database file
// of the engine and keeps a time-stamped log of it, asking for the password of an
// encrypted file. The caller makes it, calls SetProgramName and one of the preparations,
// runs it through ExecuteDialogForm and frees it; the prepared operation runs once, at the
// first activation, and the buttons run it again. User-interface thread only.
#pragma once

#include <cstdint>
#include <string>

#include "db/engine/QorTable_Database.h"
#include "fx/FxGrad.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Gauges.h"
#include "platform/gui/StdCtrls.h"

#include "album/formRepairCompact_Engine.h"

// A file's size as the log shows it: the byte count with "." between groups of three
// digits from the right, then " Bytes."; "Unknown" when the file cannot be read.
std::string CompactRepairSizeText(const std::string& Path);

// The catalogue window's Repair and Compact commands: the dialog made, named ProgramName,
// prepared for Path (compaction when Compact, else repair), run through ExecuteDialogForm (so
// tests can answer it) and freed. Returns its modal result.
int ExecuteCompactRepair(const std::string& ProgramName, const std::string& Path, const std::string& Password,
                         bool Compact);

class TFormCompactRepair : public TForm {
public:
  explicit TFormCompactRepair(TComponent* AOwner);
  std::string ClassName() const override { return "TFormCompactRepair"; }

  TPanel* PanelTop = nullptr;
  TGauge* PROGRESS = nullptr;  // pie, under PanelImg while idle
  TPanel* PanelImg = nullptr;
  TFxGradient* Gradient = nullptr;
  TLabel* lbInfo = nullptr;
  TLabel* lbVersion = nullptr;  // "Database version:"
  TLabel* LBVER = nullptr;
  TLabel* lbFilename = nullptr;
  TLabel* lbFilePAth = nullptr;
  TMemo* MLOG = nullptr;
  TButton* btRepair = nullptr;
  TButton* btCompact = nullptr;
  TButton* btOK = nullptr;
  TQorDatabase* MainDB = nullptr;
  TQorTable* ET = nullptr;  // only for the engine's version text

  // lbInfo and the window caption.
  void SetProgramName(const std::string& Text);
  void PrepareRepair(const std::string& Path, const std::string& Password);
  void PrepareCompact(const std::string& Path, const std::string& Password);
  void btRepairClick(TObject* Sender);
  void btCompactClick(TObject* Sender);
  // The engine's progress: the gauge at the rounded percentage. Never cancels.
  void MainDBProgress(TComponent* Sender, double PercentDone, TaaProgressProcess Process, bool& Cancel);

  const std::string& DatabasePath() const { return FPath; }
  std::uint8_t Operation() const { return FOperation; }

private:
  void Prepare(const std::string& Path, const std::string& Password, std::uint8_t Operation,
               const std::string& Caption);
  void FormActivate();
  // The prepared operation with its log lines (rule of the dialog: busy, ask, run, idle).
  void Run();
  void RunOperation();
  // Asks for the password of an encrypted file until it opens; false when cancelled.
  bool AskPassword(const std::string& FileName);
  void Log(const std::string& Line);
  void LogTimed(const std::string& Line);
  void SetBusy();
  void SetIdle();

  std::string FPath;
  std::string FPassword;
  std::uint8_t FOperation = 1;
  bool FActivated = false;
};
