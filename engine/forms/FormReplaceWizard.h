// The search and replace wizard: pairs of search and replacement texts, and the tag
// fields to replace them in.
#pragma once

#include <array>

#include "engine/EngineDialogs.h"
#include "engine/forms/FormParts.h"
#include "uni/UniComCtrls.h"
#include "uni/UniStdCtrls.h"
#include "hue/controls/HuePopBtn.h"

// A sizeable window centred on the screen; only Escape is a dialog key (Cancel). GUI
// thread.
class TFormReplaceWizard : public TForm {
public:
  explicit TFormReplaceWizard(TComponent* AOwner);
  std::string ClassName() const override { return "TFormReplaceWizard"; }

  engineforms::THeading Heading;
  TLabel* LabelInfo = nullptr;
  TLabel* LabelExample = nullptr;
  THueGroupBox* gbOptions = nullptr;
  THueGroupBox* gbEditor = nullptr;
  TUniEdit* SearchText = nullptr;
  TUniEdit* ReplaceText = nullptr;
  THuePopupButton *btAdd = nullptr, *btDelete = nullptr, *btDeleteAll = nullptr;
  TUniListView* WordsList = nullptr;
  THueGroupBox* gbFields = nullptr;
  THueCheckBox *cbArtist = nullptr, *cbTitle = nullptr, *cbAlbum = nullptr, *cbYear = nullptr, *cbComment = nullptr,
               *cbComposer = nullptr, *cbCopyright = nullptr, *cbLink = nullptr;
  THuePopupButton *btSelectAll = nullptr, *btUnselect = nullptr;
  THuePopupButton *btOK = nullptr, *btCancel = nullptr;

  // In the model's order: artist, title, album, year, comment, composer, copyright, link.
  std::array<THueCheckBox*, 8> Boxes() const;
  // "Add" (tag 1), "Delete" (2; "You must select word!" without a selected row) and
  // "Clear all" (3), on the model and then the list.
  void btAddClick(TObject* Sender);
  // A click on a row: its texts into the two edits.
  void WordsListClick(TObject* Sender);
  void Load(const TReplaceModel& Model);
  void Store(TReplaceModel& Model) const;
  // The model's rows into WordsList.
  void ShowRows();

  TReplaceModel Model;
};
