// The advanced file wizard's groups: loading and storing the choices and enabling each group by its
// check box.
#include "engine/forms/FormAdvWizard.h"

#include "engine/QUMA.h"

using namespace engineforms;

namespace {

// The old items are cleared first, so loading a second model replaces the list instead of adding
// to it.
void FillCombo(THueComboBox* Combo, const std::vector<std::u16string>& Items) {
  Combo->Items()->Clear();
  for (const std::u16string& item : Items) Combo->Items()->Add(item);
}

// The colour goes with the enabled state, because a disabled combo would otherwise keep the colour
// of an editable one. Change both here, not separately.
void EnableCombo(THueComboBox* Combo, bool On) {
  Combo->SetEnabled(On);
  Combo->SetColor(TSysTools().EditColor(On));
}

}  // namespace

// The controls are built from top to bottom, and ApplyEnables runs last because it reads them
// through Store; a control it uses must exist by then.
TFormAdvWizard::TFormAdvWizard(TComponent* AOwner) : TForm(AOwner) {
  SetUpDialog(this, "FormAdvWizard", "Advanced Wizard", bsSizeToolWin, 560, 470);
  SetDialogKeys(this, true, true);
  Heading = PlaceHeading(this, "Advanced File Wizard", 560);
  gbFiles = PlaceGroup(this, this, u"Files", 8, 54, 170, 370);
  edFiles = Place<THueListBox>(this, gbFiles, 8, 20, 154, 342);
  pnOperations = Place<TPanel>(this, this, 186, 54, 366, 370);
  pnOperations->SetCaption("");
  pnOperations->SetBevelOuter(bvNone);
  PlaceLabel(this, pnOperations, "Operations:", 4, 2);

  gbMove = PlaceGroup(this, pnOperations, u"Move Files", 0, 18, 366, 50, true);
  edMove = PlaceCombo(this, gbMove, 10, 22, 270);
  Button1 = PlaceButton(this, gbMove, u"Open", 286, 20, 70);
  Button1->OnClick = [this](TObject* Sender) { Button1Click(Sender); };
  HueFolderDialog = new THueFolderDialog(this);

  gbRename = PlaceGroup(this, pnOperations, u"Rename Files (Mask)", 0, 72, 366, 50, true);
  edRename = PlaceCombo(this, gbRename, 10, 22, 346);

  gbFilenameToTag = PlaceGroup(this, pnOperations, u"Filename to Tags", 0, 126, 366, 92, true);
  PlaceLabel(this, gbFilenameToTag, "Mask:", 10, 26);
  edFilenameToTag = PlaceCombo(this, gbFilenameToTag, 50, 22, 306);
  // Each entry holds the address of a member pointer, so one loop both creates the box and sets
  // the member. The order of the entries decides the tag and the place on the grid.
  const struct {
    THueCheckBox** Box;
    const char16_t* Caption;
  } ft[] = {{&ftTrack, u"Track"}, {&ftTitle, u"Title"}, {&ftAlbum, u"Album"},    {&ftArtist, u"Artist"},
            {&ftYear, u"Year"},   {&ftGenre, u"Genre"}, {&ftComment, u"Comment"}};
  int i = 0;
  // Four boxes to a row: Genre has i = 5, so it stands at x = 10 + 1 * 88 = 98 and y = 50 + 1 * 20
  // = 70, with tag 6.
  for (const auto& b : ft) {
    *b.Box = PlaceCheck(this, gbFilenameToTag, b.Caption, 10 + (i % 4) * 88, 50 + (i / 4) * 20, 84, i + 1);
    ++i;
  }

  gbMultiTag = PlaceGroup(this, pnOperations, u"Fill multi file tags:", 0, 222, 366, 148, true);
  const struct {
    THueCheckBox** Box;
    THueComboBox** Combo;
    const char16_t* Caption;
  } mt[] = {{&mtTrack, &edTrack, u"Track:"},      {&mtTitle, &edTitle, u"Title:"}, {&mtAlbum, &edAlbum, u"Album:"},
            {&mtArtist, &edArtist, u"Artist:"},   {&mtYear, &edYear, u"Year:"},    {&mtGenre, &edGenre, u"Genre:"},
            {&mtComment, &edComment, u"Comment:"}};
  // The counter is shared with the loop above and must start again at 0, or the tags and positions
  // would carry on from 7.
  i = 0;
  for (const auto& b : mt) {
    // The first four pairs fill the left column and the other three the right one. Genre has i =
    // 5, which gives x = 188 and y = 20 + 1 * 31 = 51; its combo starts 80 further right, at 268.
    const int x = i < 4 ? 10 : 188, y = 20 + (i % 4) * 31;
    *b.Box = PlaceCheck(this, gbMultiTag, b.Caption, x, y + 2, 72, i + 1);
    *b.Combo = PlaceCombo(this, gbMultiTag, x + 80, y, 88);
    (*b.Combo)->SetTag(i + 1);
    (*b.Box)->OnClick = [this](TObject*) { ApplyEnables(); };
    ++i;
  }
  // The Files group is left out because it has no check box and so switches nothing.
  for (THueGroupBox* g : {gbMove, gbRename, gbFilenameToTag, gbMultiTag})
    g->OnClick = [this](TObject*) { ApplyEnables(); };

  btnOK = PlaceButton(this, this, u"OK", 396, 436, 75, 0, mrOk);
  btnClose = PlaceButton(this, this, u"Close", 477, 436, 75, 0, mrCancel);
  // The group boxes start unchecked, so this brings the controls inside them into line before a
  // model is loaded.
  ApplyEnables();
}

// Load and Store pair these boxes with Model.ftFields by index, so the order here must stay that
// of the model.
std::array<THueCheckBox*, 7> TFormAdvWizard::ftBoxes() const {
  return {ftTrack, ftTitle, ftAlbum, ftArtist, ftYear, ftGenre, ftComment};
}

// Index k means the same tag field here, in Model.mtFields and in ValueCombos; changing one order
// alone would put a check beside the wrong value.
std::array<THueCheckBox*, 7> TFormAdvWizard::mtBoxes() const {
  return {mtTrack, mtTitle, mtAlbum, mtArtist, mtYear, mtGenre, mtComment};
}

// Besides the check boxes, this order must match the values array in Load and the Values flags
// that ApplyEnables reads.
std::array<THueComboBox*, 7> TFormAdvWizard::ValueCombos() const {
  return {edTrack, edTitle, edAlbum, edArtist, edYear, edGenre, edComment};
}

// Fills the lists first, then the texts, then the checks, and works out the enabled states once at
// the end. The track and comment combos get a text but no list, as the model is not asked for one.
void TFormAdvWizard::Load(const TAdvWizardModel& Model) {
  edFiles->Items()->Clear();
  for (const std::u16string& f : Model.Files) edFiles->Items()->Add(f);
  FillCombo(edMove, Model.MoveFolders);
  FillCombo(edRename, Model.RenameMasks);
  FillCombo(edFilenameToTag, Model.FilenameToTagMasks);
  FillCombo(edTitle, Model.Titles);
  FillCombo(edAlbum, Model.Albums);
  FillCombo(edArtist, Model.Artists);
  FillCombo(edYear, Model.Years);
  FillCombo(edGenre, Model.Genres);
  // The texts come after the lists, so whatever refilling does to a combo's text, the model's text
  // is the one that stays.
  edMove->SetText(Model.MoveFolder);
  edRename->SetText(Model.RenameMask);
  edFilenameToTag->SetText(Model.FilenameToTagMask);
  const TTagFull& v = Model.Values;
  // Track and genre are kept as UTF-8 in the tag and the other fields as wide text, so only these
  // two are converted; Store converts them back.
  const std::u16string values[7] = {UTF8ToWide(v.Track.str()), v.Title,  v.Album, v.Artist, v.Year,
                                    UTF8ToWide(v.Genre),       v.Comment};
  const auto combos = ValueCombos();
  for (std::size_t k = 0; k < 7; ++k) {
    combos[k]->SetText(values[k]);
    ftBoxes()[k]->SetChecked(Model.ftFields[k]);
    mtBoxes()[k]->SetChecked(Model.mtFields[k]);
  }
  gbMove->SetCheckBoxChecked(Model.Move);
  gbRename->SetCheckBoxChecked(Model.Rename);
  gbFilenameToTag->SetCheckBoxChecked(Model.FilenameToTag);
  gbMultiTag->SetCheckBoxChecked(Model.MultiTag);
  // Needed after the last check is set, so the enabled states fit the loaded model whether or not
  // setting a check from code raises a click.
  ApplyEnables();
}

// Reads the controls without changing them, which lets ApplyEnables call it on a scratch model.
// Disabled combos are read too, so a text entered before its box was unchecked still reaches the
// model. The file list and the combo lists are not written.
void TFormAdvWizard::Store(TAdvWizardModel& Model) const {
  Model.Move = gbMove->CheckBoxChecked();
  Model.Rename = gbRename->CheckBoxChecked();
  Model.FilenameToTag = gbFilenameToTag->CheckBoxChecked();
  Model.MultiTag = gbMultiTag->CheckBoxChecked();
  Model.MoveFolder = edMove->GetWideText();
  Model.RenameMask = edRename->GetWideText();
  Model.FilenameToTagMask = edFilenameToTag->GetWideText();
  for (std::size_t k = 0; k < 7; ++k) {
    Model.ftFields[k] = ftBoxes()[k]->GetChecked();
    Model.mtFields[k] = mtBoxes()[k]->GetChecked();
  }
  TTagFull& v = Model.Values;
  v.Track = WideToUTF8(edTrack->GetWideText());
  // The number is worked out from the text stored just above, so this line must follow it for the
  // two to agree.
  v.TrackNum = TrackNumberOf(v.Track.str());
  v.Title = edTitle->GetWideText();
  v.Album = edAlbum->GetWideText();
  v.Artist = edArtist->GetWideText();
  v.Year = edYear->GetWideText();
  v.Genre = WideToUTF8(edGenre->GetWideText());
  v.Comment = edComment->GetWideText();
}

// Copies the controls into a temporary model and asks that model what should be enabled, so the
// rule itself lives in Enables and not in the form. The temporary model holds only what Store
// writes; a rule that depended on the files or lists would not see them here.
void TFormAdvWizard::ApplyEnables() {
  TAdvWizardModel now;
  Store(now);
  const TAdvWizardModel::TEnables e = now.Enables();
  EnableCombo(edMove, e.MoveCombo);
  EnableCombo(edRename, e.RenameCombo);
  EnableCombo(edFilenameToTag, e.FilenameToTagCombo);
  for (THueCheckBox* b : ftBoxes()) b->SetEnabled(e.ftBoxes);
  for (THueCheckBox* b : mtBoxes()) b->SetEnabled(e.mtBoxes);
  const auto combos = ValueCombos();
  for (std::size_t k = 0; k < 7; ++k) EnableCombo(combos[k], e.Values[k]);
}

// Cancelling the folder dialog leaves the text in edMove as it was. The chosen folder comes as
// UTF-8 and is widened for the combo.
void TFormAdvWizard::Button1Click(TObject*) {
  if (HueFolderDialog->Execute()) edMove->SetText(UTF8ToWide(HueFolderDialog->GetFolder()));
}
