// TFormOptions: the options dialog. It edits a part of the program's settings on five
// pages and knows nothing of the main window: the options command loads it from the
// settings object, shows it and, on OK, stores it back and has the window save and apply
// the settings. Made, shown and freed on the thread that runs the windows.
#pragma once

#include <string>

#include "app/EditorParts.h"
#include "hue/controls/HuePgCtl.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/StdCtrls.h"

class TQorOptions;

// The case converter's defaults as "Set default case options" puts them into the dialog.
struct TCaseDefaults {
  std::string LowerWords;
  std::string UpperWords;
  std::string Symbols;
};
// The engine's case defaults (a fresh converter's word lists and symbols).
TCaseDefaults EngineCaseDefaults();

// A fixed dialog centred on the screen: the heading "Program Options", the pages
// "General", "Case", "Filename", "Player / Playlist" and "Interface" of PAGES, OK and
// Cancel. Enter closes it with OK, Escape with Cancel (key preview). On activation the
// page TabOptions names is shown.
class TFormOptions : public TForm {
public:
  explicit TFormOptions(TComponent* AOwner);
  std::string ClassName() const override { return "TFormOptions"; }

  // Every control from its option, then UpdateCaseControls. TabOptions is kept for the
  // activation.
  void LoadFromOptions(const TQorOptions& Options);
  // Every option of the dialog back. Case_Mode: the case radio that is on (unchanged
  // when none is) while "Use Case filter" is on, else 0; the word lists only while their
  // box is on; CaseSymbols always.
  void StoreToOptions(TQorOptions& Options) const;
  // The case radios and the symbols edit follow "Use Case filter", the word edits their
  // box; an enabled edit has the window colour, a disabled one the button face.
  void UpdateCaseControls();
  // "Set default case options": the defaults into the three edits, both boxes off.
  void btSetDefaultCaseClick(TObject* Sender);
  // The "..." buttons: Tag 1 the Winamp path, Tag 2 the custom player.
  void btOpenWinampClick(TObject* Sender);

  appforms::THeading Heading;
  THuePageControl* PAGES = nullptr;
  THueTabSheet* TabGeneral = nullptr;
  THueTabSheet* TabCase = nullptr;
  THueTabSheet* TabFilename = nullptr;
  THueTabSheet* TabPlayer = nullptr;
  THueTabSheet* TabInterface = nullptr;

  THueCheckBox* cb_MinToTray = nullptr;
  // Beside it while the desktop has no tray, whose absence makes the option a plain minimise.
  TLabel* lb_NoTray = nullptr;
  THueRadioButton* rb_Id3v1 = nullptr;
  THueRadioButton* rb_ID3v2 = nullptr;

  THueCheckBox* cb_UseCase = nullptr;
  THueRadioButton* rb_Lowercase = nullptr;
  THueRadioButton* rb_Uppercase = nullptr;
  THueRadioButton* rb_FirstWord = nullptr;
  THueRadioButton* rb_FirstLetter = nullptr;
  TEdit* ed_CaseSymbols = nullptr;
  THueCheckBox* cb_UseCaseWordsList = nullptr;
  TEdit* ed_CaseWords_Upper = nullptr;
  TEdit* ed_CaseWords_Lower = nullptr;
  TButton* btSetDefaultCase = nullptr;

  TComboBox* CCB_RenameSpaceMode = nullptr;
  THueCheckBox* ccb_FNT_Spaces = nullptr;

  TEdit* ed_WinAmpPath = nullptr;
  TButton* btOpenWinamp = nullptr;
  TEdit* edCustomPlayer = nullptr;
  TButton* btOpenCustomPlayer = nullptr;
  THueCheckBox* cb_M3U_SaveFullFilename = nullptr;
  THueCheckBox* cbpls_EXTInf = nullptr;

  THueRadioButton* rb_TagEditor = nullptr;
  THueRadioButton* rb_AdvTagEditor = nullptr;
  THueRadioButton* rb_ID3v1_ID3v2_TagEditor = nullptr;
  THueCheckBox* cbTracklist_Hint = nullptr;
  THueCheckBox* cb_oldersTree_DblClick = nullptr;
  THueGroupBox* gbConfirm = nullptr;
  THueCheckBox* cbd_DeleteTag = nullptr;
  THueCheckBox* cbd_FilenameToTag = nullptr;
  THueCheckBox* cbd_RenameFiles = nullptr;
  THueCheckBox* cbd_SaveTags = nullptr;

  TButton* btOK = nullptr;
  TButton* btCancel = nullptr;
  // The program choice's dialog: every file, also one without an extension.
  TOpenDialog* OpenDialog = nullptr;

  // The tray note shown exactly while the desktop has no tray; again whenever the desktop's
  // trays change while the dialog is open.
  void UpdateTrayNote();

  // The four case radios by Case_Mode 1 to 4, the editor radios by DoubleClickMode.
  THueRadioButton* CaseRadio(int Mode) const;
  THueRadioButton* EditorRadio(int Mode) const;

protected:
  void Activate() override;
  void WndProc(TMessage& Message) override;

private:
  int FTabOptions = 0;
  bool FFirstActivation = true;
};
