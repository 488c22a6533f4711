// The quick rename dialog: the old name and an editable list of suggested new names.
#pragma once

#include "engine/EngineDialogs.h"
#include "engine/forms/FormParts.h"
#include "uni/UniStdCtrls.h"
#include "hue/controls/HueCombos.h"
#include "hue/controls/HuePopBtn.h"

// A sizeable tool window centred on the screen; Enter is OK, Escape Cancel. GUI thread.
class TFormRename : public TForm {
public:
  explicit TFormRename(TComponent* AOwner);
  std::string ClassName() const override { return "TFormRename"; }

  engineforms::THeading Heading;
  THueGroupBox* gbOld = nullptr;
  TUniEdit* edOldName = nullptr;
  THueGroupBox* gbNew = nullptr;
  // A themed combo, wide like the framework's: the framework's combo box keeps its
  // edit's keys from the form, which must see Enter and Escape first.
  THueComboBox* edNewName = nullptr;
  THuePopupButton *btOK = nullptr, *btCancel = nullptr;
  // Set until the first activation.
  bool FirstShow = true;

  void Load(const TRenameModel& Model);
  void Store(TRenameModel& Model) const;
  // The first activation selects the first suggestion (the old name) and focuses it.
  void FormActivate(TObject* Sender);
};
