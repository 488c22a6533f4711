// The ID3 synchronisation wizard's field boxes, loaded from and stored to its settings.
#include "engine/forms/FormID3Syncronizator.h"

using namespace engineforms;

// Sets the starting choices as it builds: every field checked, scanning for blank fields, and
// overwriting only blank ones. Load then replaces them with the model's.
TFormID3Syncronizator::TFormID3Syncronizator(TComponent* AOwner) : TForm(AOwner) {
  SetUpDialog(this, "FormID3Syncronizator", "ID3 Synchronization Wizard", bsDialog, 470, 300);
  Heading = PlaceHeading(this, "ID3 Synchronization Wizard", 470);
  gbFields = PlaceGroup(this, this, u"Available tag fields", 8, 54, 200, 200);
  const struct {
    THueCheckBox** Box;
    const char16_t* Caption;
  } boxes[] = {{&cbArtist, u"Artist"}, {&cbAlbum, u"Album"}, {&cbTrack, u"Track"},    {&cbTitle, u"Title"},
               {&cbGenre, u"Genre"},   {&cbYear, u"Year"},   {&cbComment, u"Comment"}};
  int i = 0;
  // The boxes are laid out with Artist first, which is not the model's order; code that pairs them
  // with Model.Checks must go through Boxes().
  for (const auto& b : boxes) {
    *b.Box = PlaceCheck(this, gbFields, b.Caption, 12, 22 + i * 20, 90);
    (*b.Box)->SetChecked(true);
    ++i;
  }
  // The tags 1, 2 and 3 are the commands SetAllChecks understands, which is why one handler serves
  // the three buttons.
  btSelectAll = PlaceButton(this, gbFields, u"Select All", 108, 22, 84, 1);
  btUnselect = PlaceButton(this, gbFields, u"Unselect All", 108, 54, 84, 2);
  btInvert = PlaceButton(this, gbFields, u"Invert", 108, 86, 84, 3);
  for (THuePopupButton* b : {btSelectAll, btUnselect, btInvert})
    b->OnClick = [this](TObject* Sender) { btSelectAllClick(Sender); };

  gbMode = PlaceGroup(this, this, u"Wizard Mode", 216, 54, 246, 96);
  // The tags of these radios are the values of Model.Mode, so renumbering them changes what Store
  // gives back.
  rbCopy_1_2 = PlaceRadio(this, gbMode, u"Copy from ID3v1 to ID3v2", 12, 22, 226, 1);
  rbCopy_2_1 = PlaceRadio(this, gbMode, u"Copy from ID3v2 to ID3v1", 12, 44, 226, 2);
  rbScan_Blank = PlaceRadio(this, gbMode, u"Scan blank fields (ID3v1 and ID3v2)", 12, 66, 226, 3);
  rbScan_Blank->SetChecked(true);
  // The rules sit in a group of their own, so choosing one does not clear the chosen mode. Their
  // tags are the values of Model.Rule.
  gbRule = PlaceGroup(this, this, u"If Tag already exists", 216, 158, 246, 96);
  rbOverwrite_all = PlaceRadio(this, gbRule, u"Overwrite", 12, 22, 226, 1);
  rbOverwrite_blank = PlaceRadio(this, gbRule, u"Overwrite only blank field(s)", 12, 44, 226, 2);
  rbOverwrite_blank->SetChecked(true);
  rbOverwrite_Skip = PlaceRadio(this, gbRule, u"Skip", 12, 66, 226, 3);

  btOK = PlaceButton(this, this, u"OK", 306, 266, 75, 0, mrOk);
  btCancel = PlaceButton(this, this, u"Cancel", 387, 266, 75, 0, mrCancel);
}

// Load and Store match this array with Model.Checks by index, so a new field must take the same
// place in both.
std::array<THueCheckBox*, 7> TFormID3Syncronizator::Boxes() const {
  return {cbTrack, cbTitle, cbAlbum, cbArtist, cbYear, cbGenre, cbComment};
}

// SetAllChecks goes through the check boxes the form owns, which here are just the field boxes. A
// sender that is not a component is ignored.
void TFormID3Syncronizator::btSelectAllClick(TObject* Sender) {
  if (auto* c = dynamic_cast<TComponent*>(Sender)) SetAllChecks(this, c->Tag());
}

// A radio is checked when its tag equals the model's number: Mode 2 checks rbCopy_2_1. A number
// that fits no tag, such as 0, checks nothing, so the radio chosen before stays, at first the one
// from the constructor.
void TFormID3Syncronizator::Load(const TID3SyncModel& Model) {
  const auto boxes = Boxes();
  for (std::size_t i = 0; i < boxes.size(); ++i) boxes[i]->SetChecked(Model.Checks[i]);
  for (THueRadioButton* r : {rbCopy_1_2, rbCopy_2_1, rbScan_Blank})
    if (r->Tag() == Model.Mode) r->SetChecked(true);
  for (THueRadioButton* r : {rbOverwrite_all, rbOverwrite_blank, rbOverwrite_Skip})
    if (r->Tag() == Model.Rule) r->SetChecked(true);
}

// Mode and Rule are written only when a checked radio is found; with none checked the model keeps
// its earlier number.
void TFormID3Syncronizator::Store(TID3SyncModel& Model) const {
  const auto boxes = Boxes();
  for (std::size_t i = 0; i < boxes.size(); ++i) Model.Checks[i] = boxes[i]->GetChecked();
  for (THueRadioButton* r : {rbCopy_1_2, rbCopy_2_1, rbScan_Blank})
    if (r->GetChecked()) Model.Mode = static_cast<int>(r->Tag());
  for (THueRadioButton* r : {rbOverwrite_all, rbOverwrite_blank, rbOverwrite_Skip})
    if (r->GetChecked()) Model.Rule = static_cast<int>(r->Tag());
}
