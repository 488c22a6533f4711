// TPassDialog ("Table authentication"): asks for the password of an encrypted table
// and gives it to the table's data manager.
//
// Window thread only. The dialog does not own DataManager: the engine's manager lives
// across the prompt, which it asked for.
#pragma once

#include <string>

#include "db/ui/ETblWindows.h"
#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"

class TPassDialog : public TForm {
public:
  // A dialog centred on the screen, 216 × 118 inside: lbName, "Password:", the edit
  // Pass (shown as "*"), cbOk (default, OK) and cbCancel (Cancel).
  explicit TPassDialog(TComponent* AOwner);
  std::string ClassName() const override { return "TPassDialog"; }

  // Gives the typed password to DataManager (at most 255 characters); the button's
  // modal result then closes the dialog.
  void cbOkClick(TObject* Sender);

  TLabel* lbName = nullptr;
  TLabel* lbPassword = nullptr;
  TEdit* Pass = nullptr;
  TButton* cbOk = nullptr;
  TButton* cbCancel = nullptr;
  TQorDataManager* DataManager = nullptr;
};

// ExecutePassDialog (ETblWindows.h), the engine's table password prompt: a dialog owned
// by the application, Pass empty, Name shown in lbName, run modally (through
// ExecuteDialogForm, so tests can answer it) and freed; true when closed with OK. A
// cancel leaves the password as it was.
