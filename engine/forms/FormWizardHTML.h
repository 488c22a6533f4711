// The HTML export wizard over a live THTMLWizard: header fields, the report's file
// name, the template list, preview and export, and a browser pane showing the preview.
#pragma once

#include "engine/QUMA_HTML.h"
#include "engine/forms/FormParts.h"
#include "hue/controls/HueEdit.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Gauges.h"
#include "platform/web/SHDocVw.h"
#include "hue/controls/HueCombos.h"
#include "hue/controls/HuePopBtn.h"

// Centred on the screen; Escape and "Close" close it (Cancel). "Export" and "Preview"
// leave it open; an exception of a run is shown and the wizard stays open. GUI thread.
class TFormWizardHTML : public TForm {
public:
  TFormWizardHTML(TComponent* AOwner, THTMLWizard& Wizard);
  ~TFormWizardHTML() override;
  std::string ClassName() const override { return "TFormWizardHTML"; }

  TPanel* PanelInfo = nullptr;
  TLabel* LabelInfo = nullptr;
  TLabel* LabelInfoText = nullptr;
  TGauge* ProgressHTML = nullptr;
  THueGroupBox* gbHeader = nullptr;
  THueEdit* HTitle = nullptr;
  THueEdit* HCharset = nullptr;
  THueComboBox* HDefault = nullptr;
  THueEdit* HFileName = nullptr;
  THuePopupButton* btChengeName = nullptr;
  TSaveDialog* SaveDialog = nullptr;
  THueGroupBox* gbTemplate = nullptr;
  THueComboBox* ComboTemplates = nullptr;
  THuePopupButton *BtnRefresh = nullptr, *btnPreview = nullptr;
  THuePopupButton *ExportNow = nullptr, *BT_WizardCSV_Cancel = nullptr;
  web::TWebBrowser* WebBrowser = nullptr;

  void HDefaultChange(TObject* Sender);
  // "Refresh List": the templates again, the first selected; "Preview" comes back when
  // there are any.
  void BtnRefreshClick(TObject* Sender);
  // "Change...": the save dialog on the current name; the chosen name is taken.
  void btChengeNameClick(TObject* Sender);
  // Mode 0 (a template change, "Preview") or 1 ("Export").
  void RunWizard(int Mode);
  // The controls into the wizard: title, meta line, file name, template.
  void Pull();
  // The wizard into the controls.
  void Push();
  // The browser shows a written preview file.
  void ShowPreview(const std::u16string& FileName);
  THTMLWizard& Wizard() { return FWizard; }

private:
  void ShowTemplates();
  THTMLWizard& FWizard;
  bool FRunning = false;
};
