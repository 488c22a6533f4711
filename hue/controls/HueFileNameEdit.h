// The file-name edit: a button edit whose main button browses for a file with the open
// or save dialog, seeded from the current text, and writes the chosen name back,
// keeping command-line parameters that followed the name. Names are UTF-8 here, so
// none is lost on the way. Threads: user-interface thread only.
#pragma once

#include <string>
#include <string_view>

#include "hue/controls/HueBtnEdit.h"
#include "platform/gui/Dialogs.h"

enum THueFileDialogType { fdtOpen, fdtSave };
using TBeforeFileDialogEvent = std::function<void(TObject* Sender, TOpenDialog* Dialog)>;

// The first token of a command line: blanks and control characters before it and
// pairs of double quotes are skipped; the token runs to the first character up to
// code 32 outside double quotes (the quotes themselves are dropped), at most 8192
// characters. Stop receives the index just past the token (where parameters begin).
std::string SplitFirstToken(std::u16string_view Text, std::size_t& Stop);

class THueFileNameEdit;

// The dialog a file-name edit owns: a save dialog when the edit's DialogType is
// fdtSave, else an open dialog.
class THueFileNameDialog : public TSaveDialog {
public:
  explicit THueFileNameDialog(THueFileNameEdit* AOwner);
  std::string ClassName() const override { return "THueFileNameDialog"; }

protected:
  bool IsSave() const override;

private:
  THueFileNameEdit* FEdit;
};

class THueFileNameEdit : public TCustomElButtonEdit {
public:
  explicit THueFileNameEdit(TComponent* AOwner);
  ~THueFileNameEdit() override;
  std::string ClassName() const override { return "THueFileNameEdit"; }

  THueFileNameDialog* Dialog() const { return FDialog; }
  THueFileDialogType DialogType() const { return FDialogType; }
  // Changes the default glyph (an own ButtonGlyph stays).
  void SetDialogType(THueFileDialogType Value);
  const std::string& DialogTitle() const { return FTitle; }
  void SetDialogTitle(const std::string& Value) { SetTitle(Value); }
  const std::string& Title() const { return FTitle; }
  void SetTitle(const std::string& Value);
  std::string Filter() const { return FDialog->Filter; }
  void SetFilter(const std::string& Value) { FDialog->Filter = Value; }
  int FilterIndex() const { return FDialog->FilterIndex; }
  void SetFilterIndex(int Value) { FDialog->FilterIndex = Value; }
  std::string DefaultExt() const { return FDialog->DefaultExt; }
  void SetDefaultExt(const std::string& Value) { FDialog->DefaultExt = Value; }
  std::string InitialDir() const { return FDialog->InitialDir; }
  void SetInitialDir(const std::string& Value) { FDialog->InitialDir = Value; }
  TOpenOptions Options() const { return FDialog->Options; }
  void SetOptions(TOpenOptions Value) { FDialog->Options = Value; }
  bool ParseParameters = true;
  bool DefaultGlyph() const { return FDefaultGlyph; }

  TBeforeFileDialogEvent OnBeforeDialogExecute;
  TNotifyEvent OnDialogExecute;

  void SetButtonGlyph(TBitmap* Value) override;
  // The main button's click: runs the dialog and takes the chosen name.
  void BrowseClick();

protected:
  virtual void DoDialogExecute();
  virtual void DoBeforeDialogExecute(TOpenDialog* ADialog);
  void CreateHandle() override;
  void Loaded() override;

private:
  // Loads "ELFILESAVEEDITBUTTON" or "ELFILENAMEEDITBUTTON" into an empty main glyph.
  void LoadDefaultGlyph();

  THueFileNameDialog* FDialog = nullptr;  // owned through the component tree
  THueFileDialogType FDialogType = fdtOpen;
  std::string FTitle;
  bool FDefaultGlyph = false;
};
