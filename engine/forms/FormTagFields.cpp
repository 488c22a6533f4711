// The tag-field chooser's boxes and their select-all, loaded from and stored to masks.
#include "engine/forms/FormTagFields.h"

using namespace engineforms;

// Lays out the tag-field check boxes and carries their state to and from a TTagFieldsModel. Load
// puts the model's masks on the boxes, the user or the tagged buttons change the checks, and Store
// reads them back. Load and Store both walk Boxes(), whose order must match
// TTagFieldsModel::Boxes.
TFormTagFields::TFormTagFields(TComponent* AOwner) : TForm(AOwner) {
  SetUpDialog(this, "FormTagFields", "Tag Fields", bsDialog, 330, 262);
  SetDialogKeys(this, true, true);
  Heading = PlaceHeading(this, "Tag Fields", 330);
  gbFields = PlaceGroup(this, this, u"Available tag fields", 8, 54, 200, 168);
  const struct {
    THueCheckBox** Box;
    const char16_t* Caption;
  } boxes[] = {{&cbArtist, u"Artist"}, {&cbAlbum, u"Album"},        {&cbTrack, u"Track"},     {&cbTitle, u"Title"},
               {&cbGenre, u"Genre"},   {&cbYear, u"Year"},          {&cbComment, u"Comment"}, {&cdLyrics, u"Lyrics"},
               {&cbImage, u"Image"},   {&cbOrArtist, u"Or. Artist"}};
  // Boxes fill downwards, five to a column: entry 7, Lyrics, falls in column 1, row 2, at x = 12 +
  // 92 = 104 and y = 22 + 56 = 78.
  int i = 0;
  for (const auto& b : boxes) {
    *b.Box = PlaceCheck(this, gbFields, b.Caption, 12 + (i / 5) * 92, 22 + (i % 5) * 28, 86);
    ++i;
  }
  btSelectAll = PlaceButton(this, this, u"Select All", 218, 62, 104, 1);
  btUnselect = PlaceButton(this, this, u"Unselect All", 218, 94, 104, 2);
  btInvert = PlaceButton(this, this, u"Invert", 218, 126, 104, 3);
  for (THuePopupButton* b : {btSelectAll, btUnselect, btInvert})
    b->OnClick = [this](TObject* Sender) { btSelectAllClick(Sender); };
  btOK = PlaceButton(this, this, u"OK", 166, 230, 75, 0, mrOk);
  btCancel = PlaceButton(this, this, u"Cancel", 247, 230, 75, 0, mrCancel);
}

std::array<THueCheckBox*, 10> TFormTagFields::Boxes() const {
  return {cbArtist, cbAlbum, cbTrack, cbTitle, cbGenre, cbYear, cbComment, cdLyrics, cbImage, cbOrArtist};
}

void TFormTagFields::btSelectAllClick(TObject* Sender) {
  if (auto* c = dynamic_cast<TComponent*>(Sender)) SetAllChecks(this, c->Tag());
}

void TFormTagFields::Load(const TTagFieldsModel& Model) {
  const auto boxes = Boxes();
  // The masks are indexed by the field in TTagFieldsModel::Boxes[i], not by i, so a box out of
  // order would show another field's state.
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    boxes[i]->SetEnabled(Model.Enabled[TTagFieldsModel::Boxes[i]]);
    boxes[i]->SetChecked(Model.Checked[TTagFieldsModel::Boxes[i]]);
  }
}

void TFormTagFields::Store(TTagFieldsModel& Model) const {
  const auto boxes = Boxes();
  // Enabled, and Checked entries outside Boxes, keep the values the model came with.
  for (std::size_t i = 0; i < boxes.size(); ++i) Model.Checked[TTagFieldsModel::Boxes[i]] = boxes[i]->GetChecked();
}
