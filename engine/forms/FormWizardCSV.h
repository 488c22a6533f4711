// The CSV export wizard: the format, the caption line, the file name and the fields
// (which, in what order) of a TCSVWizardModel.
#pragma once

#include "engine/EngineDialogs.h"
#include "engine/forms/FormParts.h"
#include "hue/controls/HueFileNameEdit.h"
#include "platform/gui/CheckLst.h"
#include "hue/controls/HueCombos.h"
#include "hue/controls/HuePopBtn.h"

// Centred on the screen; Escape closes it (Cancel), "Export" is OK. GUI thread.
class TFormWizardCSV : public TForm {
public:
  explicit TFormWizardCSV(TComponent* AOwner);
  std::string ClassName() const override { return "TFormWizardCSV"; }

  TPanel* PanelInfo = nullptr;
  TLabel* LabelInfo = nullptr;
  TLabel* LabelInfoText = nullptr;
  THueGroupBox* gbFormat = nullptr;
  THueComboBox* CBFormat = nullptr;
  THueCheckBox* CB_Captions = nullptr;
  THueGroupBox* gbFileName = nullptr;
  THueFileNameEdit* ExportPath = nullptr;
  THueGroupBox* gbFields = nullptr;
  TCheckListBox* CBLIST = nullptr;
  THuePopupButton *btMoveUp = nullptr, *btMoveDown = nullptr;  // "btMove", tags 1 and 2
  THuePopupButton *BT_WizardCSV_Export = nullptr, *BT_WizardCSV_Cancel = nullptr;

  // "Up" (tag 1) and "Down" (tag 2): the selected field moves with its check and the
  // selection follows it; at the ends nothing moves.
  void btMoveClick(TObject* Sender);
  // The user picked a format: the file name gets its extension.
  void CBFormatChange(TObject* Sender);
  void Load(const TCSVWizardModel& Model);
  void Store(TCSVWizardModel& Model) const;

private:
  // The model's fields into CBLIST (captions and checks).
  void ShowFields();
  TCSVWizardModel FModel;
};
