// The track-number format dialog: the number format, single or "##/##" form, auto fill
// from a start value, and the preview of every file's new number and title.
#pragma once

#include "engine/EngineDialogs.h"
#include "engine/forms/FormParts.h"
#include "hue/controls/HueListBox.h"
#include "hue/controls/HueSpin.h"
#include "hue/controls/HueCombos.h"
#include "hue/controls/HuePopBtn.h"

// A sizeable tool window centred on the screen; Enter is OK, Escape Cancel. It keeps a
// copy of the model it draws. GUI thread.
class TForm_TrackFormat : public TForm {
public:
  explicit TForm_TrackFormat(TComponent* AOwner);
  std::string ClassName() const override { return "TForm_TrackFormat"; }

  TPanel* Panel1 = nullptr;
  TLabel* LabelTitle = nullptr;
  TLabel* LabelNote = nullptr;
  THueGroupBox* gbOptions = nullptr;
  THueComboBox* CBNUM = nullptr;
  THueRadioButton* RB1 = nullptr;
  THueRadioButton* RB2 = nullptr;
  THueCheckBox* cbAutoFill = nullptr;
  THueSpinEdit* edNumStart = nullptr;
  THueGroupBox* gbPreview = nullptr;
  THueListBox* LBTEST = nullptr;
  THuePopupButton* btOK = nullptr;
  THuePopupButton* btClose = nullptr;

  // The engine's lists and remembered choices (already initialised from the type and
  // length); the preview stays empty until the first activation.
  void Load(const TTrackFormatModel& Model);
  // The choices as the controls hold them: type, length of CBNUM's text, auto fill, start.
  void Store(TTrackFormatModel& Model) const;
  // Refills LBTEST from the controls (nothing while creating).
  void RefreshPreview();
  void cbAutoFillClick(TObject* Sender);
  void FormActivate(TObject* Sender);

  TTrackFormatModel Model;
};
