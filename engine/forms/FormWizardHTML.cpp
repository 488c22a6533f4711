// The HTML export wizard: header fields and templates to and from the live wizard, its preview pane
// and the export.
#include "engine/forms/FormWizardHTML.h"

#include "platform/rtl/SysUtils.h"
#include "tags/Unicode.h"

using namespace engineforms;

// Puts a window over an HTML export wizard that the caller owns, so edits land in the caller's
// object. Push draws the wizard into the controls, and Pull takes the controls back just before a
// run. RunWizard is the one path for both preview and export, and the wizard reports progress
// during it through a callback into this form. That callback lets window messages through, so
// handlers here can be entered while a run is still in progress. The form must be destroyed before
// the wizard, because its destructor still writes to it.
TFormWizardHTML::TFormWizardHTML(TComponent* AOwner, THTMLWizard& Wizard) : TForm(AOwner), FWizard(Wizard) {
  SetUpDialog(this, "FormWizardHTML", "Wizard: Export to HTML", bsSizeable, 780, 430);
  SetDialogKeys(this, false, true);

  const TInformation info = PlaceInformation(this, "Export tag and mpeg information to HTML. ", 780);
  PanelInfo = info.Panel;
  LabelInfo = info.Title;
  LabelInfoText = info.Text;
  ProgressHTML = Place<TGauge>(this, PanelInfo, 294, 5, 36, 36);
  ProgressHTML->SetKind(gkPie);
  ProgressHTML->SetForeColor(TColor(RGB(64, 96, 192)));
  ProgressHTML->SetShowText(false);
  ProgressHTML->SetVisible(false);

  gbHeader = PlaceGroup(this, this, u"HTML Header Info", 8, 54, 330, 104);
  PlaceLabel(this, gbHeader, "Title:", 10, 24);
  HTitle = Place<THueEdit>(this, gbHeader, 64, 20, 256, 21);
  // Stands as the title while the wizard has none, since Push skips an empty one; the next Pull
  // then stores it in the wizard.
  HTitle->SetText(u"HTML Report");
  PlaceLabel(this, gbHeader, "Charset:", 10, 50);
  HCharset = Place<THueEdit>(this, gbHeader, 64, 46, 256, 21);
  HDefault = PlaceCombo(this, gbHeader, 64, 72, 256, true);
  for (const auto& [caption, charset] : THTMLWizard::CharsetTable) HDefault->Items()->Add(UTF8ToWide(caption));
  HDefault->OnChange = [this](TObject* Sender) { HDefaultChange(Sender); };

  auto* gbFile = PlaceGroup(this, this, u"File Name:", 8, 164, 330, 52);
  HFileName = Place<THueEdit>(this, gbFile, 10, 20, 226, 21);
  btChengeName = PlaceButton(this, gbFile, u"Change...", 244, 18, 76);
  btChengeName->OnClick = [this](TObject* Sender) { btChengeNameClick(Sender); };
  SaveDialog = new TSaveDialog(this);
  SaveDialog->FileName = "untitled";
  SaveDialog->DefaultExt = "htm";
  SaveDialog->Filter = "HTML files (*.htm)|*.htm;*.html|All files|*.*";

  gbTemplate = PlaceGroup(this, this, u"Template", 8, 222, 330, 84);
  ComboTemplates = PlaceCombo(this, gbTemplate, 10, 20, 310, true);
  ComboTemplates->OnChange = [this](TObject*) { RunWizard(0); };
  BtnRefresh = PlaceButton(this, gbTemplate, u"Refresh List", 10, 50, 100);
  BtnRefresh->OnClick = [this](TObject* Sender) { BtnRefreshClick(Sender); };
  btnPreview = PlaceButton(this, gbTemplate, u"Preview", 220, 50, 100);
  btnPreview->OnClick = [this](TObject*) { RunWizard(0); };

  ExportNow = PlaceButton(this, this, u"Export", 182, 316, 75);
  ExportNow->OnClick = [this](TObject*) { RunWizard(1); };
  BT_WizardCSV_Cancel = PlaceButton(this, this, u"Close", 263, 316, 75, 0, mrCancel);

  WebBrowser = Place<web::TWebBrowser>(this, this, 346, 54, 426, 368);
  WebBrowser->SetAnchors(TAnchors{akLeft, akTop, akRight, akBottom});

  // The callback captures this form, so it must not outlive it; the destructor detaches it.
  FWizard.OnProgress = [this](int Position, int Count) {
    // A run with a Count of 0 still gets a maximum of 1, which keeps the gauge's range from being
    // empty.
    ProgressHTML->SetMaxValue(Count > 0 ? Count : 1);
    ProgressHTML->SetProgress(Position);
    // Position 0 marks the start of a run and brings up the gauge, which RunWizard hides again at
    // the end.
    if (Position == 0) ProgressHTML->SetVisible(true);
    ProgressHTML->Repaint();
    // The run happens on the GUI thread, so without this the window would not respond until it
    // ended; it is also why FRunning is needed.
    Application->ProcessMessages();
  };
  Push();
}

// The wizard is held by reference and can live on; a later run would otherwise call into a
// destroyed form.
TFormWizardHTML::~TFormWizardHTML() { FWizard.OnProgress = nullptr; }

void TFormWizardHTML::ShowTemplates() {
  ComboTemplates->Items()->Clear();
  for (const std::string& t : FWizard.Templates) ComboTemplates->Items()->Add(UTF8ToWide(t));
  ComboTemplates->SetItemIndex(FWizard.TemplateIndex);
}

void TFormWizardHTML::Push() {
  if (!FWizard.Title.empty()) HTitle->SetText(FWizard.Title);
  HCharset->SetText(UTF8ToWide(FWizard.Charset));
  HDefault->SetItemIndex(FWizard.DefaultIndex);
  HFileName->SetText(FWizard.FileName);
  ShowTemplates();
  btnPreview->SetEnabled(FWizard.PreviewEnabled);
}

// DefaultIndex is not read here, because HDefaultChange hands it to the wizard as soon as it is
// picked.
void TFormWizardHTML::Pull() {
  FWizard.Title = HTitle->GetWideText();
  FWizard.Charset = WideToUTF8(HCharset->GetWideText());
  FWizard.FileName = HFileName->GetWideText();
  FWizard.TemplateIndex = ComboTemplates->ItemIndex();
}

void TFormWizardHTML::HDefaultChange(TObject*) {
  // SetDefault comes first, as the charset edit is then filled from the wizard's Charset,
  // replacing what was typed there.
  FWizard.SetDefault(HDefault->ItemIndex());
  HCharset->SetText(UTF8ToWide(FWizard.Charset));
}

void TFormWizardHTML::BtnRefreshClick(TObject*) {
  FWizard.RefreshTemplates();
  // Preview is switched on when templates are found, but an empty list does not switch it off
  // here.
  if (!FWizard.Templates.empty()) FWizard.PreviewEnabled = true;
  ShowTemplates();
  btnPreview->SetEnabled(FWizard.PreviewEnabled);
}

void TFormWizardHTML::btChengeNameClick(TObject*) {
  const std::string name = WideToUTF8(HFileName->GetWideText());
  // With an empty name the dialog keeps its earlier folder and file name, "untitled" at first.
  if (!name.empty()) {
    SaveDialog->InitialDir = ExtractFilePath(name);
    SaveDialog->FileName = ExtractFileName(name);
  }
  if (SaveDialog->Execute()) HFileName->SetText(UTF8ToWide(SaveDialog->FileName));
}

void TFormWizardHTML::RunWizard(int Mode) {
  // The gauge lets the message loop run: a click meanwhile must not start a second run
  // over the lines of this one.
  if (FRunning) return;
  FRunning = true;
  // Takes what was typed since the last run, so the report uses the texts on screen.
  Pull();
  try {
    FWizard.Run(Mode);
  } catch (...) {
    // A template or report that cannot be read or written: shown, the wizard stays.
    Application->HandleException(this);
  }
  // Reached after a failed run too, since the handler above catches every exception; otherwise
  // later clicks would be ignored.
  FRunning = false;
  ProgressHTML->SetVisible(false);
  btnPreview->SetEnabled(FWizard.PreviewEnabled);
}

void TFormWizardHTML::ShowPreview(const std::u16string& FileName) { WebBrowser->Navigate(FileName); }
