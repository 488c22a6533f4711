// The advanced file wizard: move, rename by mask, file name to tags and common tag
// values for the chosen files, each switched on by its group's check box.
#pragma once

#include <array>

#include "engine/EngineDialogs.h"
#include "engine/forms/FormParts.h"
#include "hue/controls/HueFolderDlg.h"
#include "hue/controls/HueListBox.h"
#include "hue/controls/HueCombos.h"
#include "hue/controls/HuePopBtn.h"

// A sizeable tool window centred on the screen; Enter is OK, Escape Cancel. GUI thread.
class TFormAdvWizard : public TForm {
public:
  explicit TFormAdvWizard(TComponent* AOwner);
  std::string ClassName() const override { return "TFormAdvWizard"; }

  engineforms::THeading Heading;
  THueGroupBox* gbFiles = nullptr;
  THueListBox* edFiles = nullptr;
  TPanel* pnOperations = nullptr;
  THueGroupBox* gbMove = nullptr;
  THueComboBox* edMove = nullptr;
  THuePopupButton* Button1 = nullptr;
  THueFolderDialog* HueFolderDialog = nullptr;
  THueGroupBox* gbRename = nullptr;
  THueComboBox* edRename = nullptr;
  THueGroupBox* gbFilenameToTag = nullptr;
  THueComboBox* edFilenameToTag = nullptr;
  THueCheckBox *ftTrack = nullptr, *ftTitle = nullptr, *ftAlbum = nullptr, *ftArtist = nullptr, *ftYear = nullptr,
               *ftGenre = nullptr, *ftComment = nullptr;
  THueGroupBox* gbMultiTag = nullptr;
  THueCheckBox *mtTrack = nullptr, *mtTitle = nullptr, *mtAlbum = nullptr, *mtArtist = nullptr, *mtYear = nullptr,
               *mtGenre = nullptr, *mtComment = nullptr;
  THueComboBox *edTrack = nullptr, *edTitle = nullptr, *edAlbum = nullptr, *edArtist = nullptr, *edYear = nullptr,
               *edGenre = nullptr, *edComment = nullptr;
  THuePopupButton *btnOK = nullptr, *btnClose = nullptr;

  // In the model's order: track, title, album, artist, year, genre, comment.
  std::array<THueCheckBox*, 7> ftBoxes() const;
  std::array<THueCheckBox*, 7> mtBoxes() const;
  std::array<THueComboBox*, 7> ValueCombos() const;

  // The engine's lists, masks, values and checks, then the model's own start.
  void Load(const TAdvWizardModel& Model);
  void Store(TAdvWizardModel& Model) const;
  // The enable rule over the controls: enabled state and window or button-face colour.
  void ApplyEnables();
  // "Open": the folder dialog's choice into edMove.
  void Button1Click(TObject* Sender);
};
