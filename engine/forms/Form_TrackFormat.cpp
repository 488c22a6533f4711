// The track-number format dialog: its choices and the live preview of each file's new number.
#include "engine/forms/Form_TrackFormat.h"

#include "engine/QUMA.h"

using namespace engineforms;

// Offers the choices for numbering tracks and shows their effect on the files in a list. The
// controls hold the choices, and Model is a private copy that also carries what the preview is
// made from. Each change of a control ends in RefreshPreview, which stores the controls into Model
// and lists the lines the model returns. The caller uses Load before showing the form and Store to
// collect the result.
TForm_TrackFormat::TForm_TrackFormat(TComponent* AOwner) : TForm(AOwner) {
  SetUpDialog(this, "Form_TrackFormat", "Track Number format", bsSizeToolWin, 340, 380);
  SetDialogKeys(this, true, true);
  Panel1 = Place<TPanel>(this, this, 0, 0, 340, 44);
  Panel1->SetAlign(alTop);
  LabelTitle = PlaceLabel(this, Panel1, "Track Numbers Format", 10, 6);
  LabelTitle->SetParentFont(false);
  LabelTitle->Font()->SetName("Tahoma");
  LabelTitle->Font()->SetSize(10);
  LabelTitle->Font()->SetStyle(FontStyle(fsBold));
  LabelNote = PlaceLabel(this, Panel1, "For MP3 ID3v2, WMA and OGG only.", 10, 24);

  gbOptions = PlaceGroup(this, this, u"Options", 8, 52, 324, 112);
  PlaceLabel(this, gbOptions, "Numbers format:", 10, 24);
  CBNUM = PlaceCombo(this, gbOptions, 114, 20, 80, true);
  for (const char16_t* f : {u"#", u"##", u"###"}) CBNUM->Items()->Add(f);
  CBNUM->SetItemIndex(0);
  RB1 = PlaceRadio(this, gbOptions, u"Single ( # )", 10, 50, 140, 0);
  RB1->SetChecked(true);
  RB2 = PlaceRadio(this, gbOptions, u"Advanced ( ##/## )", 160, 50, 150, 0);
  cbAutoFill = PlaceCheck(this, gbOptions, u"Auto fill from:", 10, 80, 110);
  edNumStart = Place<THueSpinEdit>(this, gbOptions, 124, 78, 80, 21);
  edNumStart->SetMaxValue(100000);
  edNumStart->SetValue(1);

  gbPreview = PlaceGroup(this, this, u"Preview", 8, 170, 324, 164);
  gbPreview->SetAnchors(TAnchors{akLeft, akTop, akRight, akBottom});
  LBTEST = Place<THueListBox>(this, gbPreview, 8, 20, 308, 136);
  LBTEST->SetAnchors(TAnchors{akLeft, akTop, akRight, akBottom});

  btOK = PlaceButton(this, this, u"OK", 176, 344, 75, 0, mrOk);
  btClose = PlaceButton(this, this, u"Close", 257, 344, 75, 0, mrCancel);
  for (THuePopupButton* b : {btOK, btClose}) b->SetAnchors(TAnchors{akRight, akBottom});

  CBNUM->OnChange = [this](TObject*) { RefreshPreview(); };
  RB1->OnClick = [this](TObject*) { RefreshPreview(); };
  RB2->OnClick = [this](TObject*) { RefreshPreview(); };
  cbAutoFill->OnClick = [this](TObject* Sender) { cbAutoFillClick(Sender); };
  edNumStart->OnChange = [this](TObject* Sender) { cbAutoFillClick(Sender); };
  OnActivate = [this](TObject* Sender) { FormActivate(Sender); };
  // Brings the start value's enabled state and colour in line with the unticked box before the
  // form is shown.
  cbAutoFillClick(this);
}

void TForm_TrackFormat::Load(const TTrackFormatModel& From) {
  Model = From;
  // Holds the preview back while the controls are being set; FormActivate ends this state through
  // the model.
  Model.Creating = true;
  if (Model.Single) RB1->SetChecked(true);
  else RB2->SetChecked(true);
  // The combo row is one less than the length: 2 selects row 1, "##". A length of 0 gives -1, no
  // selection, and a length outside 0 to 3 leaves the combo alone.
  if (Model.Length >= 0 && Model.Length <= 3) CBNUM->SetItemIndex(Model.Length - 1);
  cbAutoFill->SetChecked(Model.AutoFill);
  edNumStart->SetValue(Model.Start);
  cbAutoFillClick(this);
}

// Writes the four choices and nothing else, so RefreshPreview can store into Model without
// disturbing its lists or Creating.
void TForm_TrackFormat::Store(TTrackFormatModel& To) const {
  To.Single = RB1->GetChecked();
  // The length is the number of # signs in the text: "###" gives 3, an empty text 0.
  To.Length = static_cast<int>(CBNUM->GetWideText().size());
  To.AutoFill = cbAutoFill->GetChecked();
  To.Start = edNumStart->Value();
}

void TForm_TrackFormat::RefreshPreview() {
  Store(Model);
  LBTEST->Items()->Clear();
  for (const std::string& line : Model.Shown()) LBTEST->Items()->Add(UTF8ToWide(line));
}

// Serves the box, the spin edit, the constructor and Load alike, so it reads the box and ignores
// its Sender.
void TForm_TrackFormat::cbAutoFillClick(TObject*) {
  const bool on = cbAutoFill->GetChecked();
  edNumStart->SetEnabled(on);
  edNumStart->SetColor(TSysTools().EditColor(on));
  RefreshPreview();
}

void TForm_TrackFormat::FormActivate(TObject*) {
  // Must come before the refresh, which would otherwise still find the model in its creating state
  // and list nothing.
  Model.Activate();
  RefreshPreview();
}
