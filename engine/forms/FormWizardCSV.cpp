// The CSV export wizard's format, file and ordered field list, loaded from and stored to its model.
#include "engine/forms/FormWizardCSV.h"

#include "tags/Unicode.h"

using namespace engineforms;

// Lets the user choose a CSV format, a file name and an ordered, checked field list, with FModel
// as the working copy behind the controls. Load copies a model in and draws it, and Store reads
// the controls into whichever model it is given. Between the two, a move or a format change first
// takes the controls' current state into FModel, lets the model do the work, and then redraws what
// changed. The controls therefore hold the latest edits, and FModel may lag behind them.
void TagvaneLinkResources_engine_forms();

TFormWizardCSV::TFormWizardCSV(TComponent* AOwner) : TForm(AOwner) {
  // The save button's glyph is one of this library's resources.
  TagvaneLinkResources_engine_forms();
  SetUpDialog(this, "FormWizardCSV", "Wizard: Export to CSV", bsDialog, 400, 470);
  SetDialogKeys(this, false, true);

  const TInformation info = PlaceInformation(this, "Export tag and mpeg information to a CSV or text file. ", 400);
  PanelInfo = info.Panel;
  LabelInfo = info.Title;
  LabelInfoText = info.Text;

  gbFormat = PlaceGroup(this, this, u"Export file format", 8, 54, 384, 76);
  CBFormat = PlaceCombo(this, gbFormat, 10, 20, 364, true);
  for (const char* f : TCSVWizardModel::Formats) CBFormat->Items()->Add(UTF8ToWide(f));
  CBFormat->SetItemIndex(0);
  CBFormat->OnChange = [this](TObject* Sender) { CBFormatChange(Sender); };
  CB_Captions = PlaceCheck(this, gbFormat, u"Include Fields Caption", 10, 50, 200);
  CB_Captions->SetChecked(true);

  gbFileName = PlaceGroup(this, this, u"Export file name:", 8, 136, 384, 52);
  ExportPath = Place<THueFileNameEdit>(this, gbFileName, 10, 20, 364, 21);
  ExportPath->SetDialogType(fdtSave);
  ExportPath->SetTitle("Save file as");
  ExportPath->SetFilter("CSV files (*.csv)|*.csv|Text files (*.txt)|*.txt|All files|*.*");

  gbFields = PlaceGroup(this, this, u"Fields", 8, 194, 384, 234);
  CBLIST = Place<TCheckListBox>(this, gbFields, 10, 20, 280, 204);
  btMoveUp = PlaceButton(this, gbFields, u"Up", 298, 20, 76, 1);
  btMoveDown = PlaceButton(this, gbFields, u"Down", 298, 50, 76, 2);
  for (THuePopupButton* b : {btMoveUp, btMoveDown}) b->OnClick = [this](TObject* Sender) { btMoveClick(Sender); };

  BT_WizardCSV_Export = PlaceButton(this, this, u"Export", 236, 438, 75, 0, mrOk);
  BT_WizardCSV_Cancel = PlaceButton(this, this, u"Close", 317, 438, 75, 0, mrCancel);
  // From refers to FModel itself in this call, so the copy in Load changes nothing and the model's
  // initial values are drawn.
  Load(FModel);
}

void TFormWizardCSV::ShowFields() {
  CBLIST->Items()->BeginUpdate();
  CBLIST->Items()->Clear();
  for (const auto& e : FModel.Entries) CBLIST->Items()->Add(e.Caption);
  // Rows and Entries share their index, which holds because the list was just refilled from
  // Entries.
  for (int i = 0; i < CBLIST->Count(); ++i) CBLIST->SetChecked(i, FModel.Entries[static_cast<std::size_t>(i)].Checked);
  CBLIST->Items()->EndUpdate();
}

void TFormWizardCSV::btMoveClick(TObject* Sender) {
  auto* c = dynamic_cast<TComponent*>(Sender);
  if (!c) return;
  // Checks ticked since the last redraw exist just in the list; without this Store, ShowFields
  // would put the old ones back.
  Store(FModel);
  const int selected = CBLIST->ItemIndex();
  const int now = FModel.Move(selected, static_cast<int>(c->Tag()));
  // An unchanged index means nothing moved, so the list is not rebuilt.
  if (now == selected) return;
  ShowFields();
  CBLIST->SetItemIndex(now);
}

void TFormWizardCSV::CBFormatChange(TObject*) {
  // The path may have been typed over since Load, so it is taken before SetFormat works on it.
  FModel.ExportPath = ExportPath->GetWideText();
  FModel.SetFormat(CBFormat->ItemIndex());
  ExportPath->SetText(FModel.ExportPath);
}

void TFormWizardCSV::Load(const TCSVWizardModel& From) {
  FModel = From;
  // An index outside the combo's rows leaves its present selection, and a later Store reports that
  // selection instead.
  if (FModel.FormatIndex >= 0 && FModel.FormatIndex < CBFormat->Items()->Count())
    CBFormat->SetItemIndex(FModel.FormatIndex);
  CB_Captions->SetChecked(FModel.Captions);
  ExportPath->SetText(FModel.ExportPath);
  ShowFields();
}

void TFormWizardCSV::Store(TCSVWizardModel& To) const {
  // Entries is rebuilt from the rows, so the row order becomes the field order; without the clear,
  // the fields would be appended twice.
  To.Entries.clear();
  for (int i = 0; i < CBLIST->Count(); ++i) To.Entries.push_back({CBLIST->Items()->Get(i), CBLIST->Checked(i)});
  To.FormatIndex = CBFormat->ItemIndex();
  To.Captions = CB_Captions->GetChecked();
  To.ExportPath = ExportPath->GetWideText();
}
