// The mask editor window: drawing the model's mask and list and passing each button to the model.
#include "engine/forms/maskEditor_Window.h"

using namespace engineforms;

// Edits a file-name mask and a list of saved masks by handing each action to a model that the
// caller owns. Act is the centre: it pulls the controls into the model, runs one edit on it and
// pushes the result back to the controls. The model decides what an action means, while the window
// supplies the button's tag, the caret and the selected row. Text typed after the last Act is in
// the controls alone until the next Pull.
TForm_MaskEditor::TForm_MaskEditor(TComponent* AOwner, TMaskEditorModel& Model) : TForm(AOwner), FModel(Model) {
  SetUpDialog(this, "Form_MaskEditor", Model.Caption, bsDialog, 540, 460);
  SetDialogKeys(this, false, true);
  LabelMask = PlaceLabel(this, this, "Mask:", 10, 14);
  MaskEditor = PlaceCombo(this, this, 48, 10, 484);

  gbVariables = PlaceGroup(this, this, u"Variables", 8, 40, 524, 182);
  // The tags are the codes handed to FModel.ButtonClick and ButtonVisible, so they must agree with
  // the model; the order of the rows sets just the position.
  const struct {
    THuePopupButton** Button;
    const char16_t* Caption;
    int Tag;
  } buttons[] = {{&btInsert, u"<Artist>", 1},
                 {&HuePopupButton3, u"<Title>", 2},
                 {&HuePopupButton4, u"<Album>", 3},
                 {&HuePopupButton5, u"<Year>", 4},
                 {&HuePopupButton6, u"<Genre>", 5},
                 {&HuePopupButton7, u"<Track>", 6},
                 {&btFName, u"<File name>", 7},
                 {&HuePopupButton9, u"<Comment>", 8},
                 {&btCounter, u"<Counter>", 9},
                 {&btBitrate, u"<Bitrate>", 10},
                 {&btTime, u"<Time>", 11},
                 {&btEncoder, u"<encoder>", 30},
                 {&btSamplerate, u"<samplerate>", 31},
                 {&btVersion, u"<version>", 32},
                 {&btChannel, u"<channel>", 33},
                 {&btNone, u"<skip>", 34},
                 {&btSepr, u"Separator", 20},
                 {&btFolder, u"Folder ( \\ )", 21},
                 {&btPath, u"Path (c:\\ )", 22},
                 {&btCustom, u"Text", 23},
                 {&btClear, u"CLEAR", 24}};
  // The first 16 buttons stand six to a row: entry 7, <Comment>, gets x = 10 + 84 = 94 and y = 20
  // + 30 = 50.
  int i = 0;
  for (const auto& b : buttons) {
    int x = 10 + (i % 6) * 84, y = 20 + (i / 6) * 30;
    if (i >= 16) {
      // After the tokens: the buttons that insert from a combo, each with room for it.
      const int k = i - 16;
      // Three to a row, 172 apart, which leaves room for an 80 wide combo 84 to the right of the
      // button. CLEAR, entry 20, has k = 4 and so lands at x = 182, y = 140.
      x = 10 + (k % 3) * 172;
      y = 110 + (k / 3) * 30;
    }
    *b.Button = PlaceButton(this, gbVariables, b.Caption, x, y, 80, b.Tag);
    (*b.Button)->OnClick = [this](TObject* Sender) { btInsertClick(Sender); };
    // Kept by tag so that visibility can be set below for each button by the code the model knows.
    FButtons[b.Tag] = *b.Button;
    ++i;
  }
  // Both combos take their place from their buttons, so they have to be created after the loop.
  cbSpacer = PlaceCombo(this, gbVariables, btSepr->Left() + 84, btSepr->Top() + 2, 80, true);
  cbText = PlaceCombo(this, gbVariables, btCustom->Left() + 84, btCustom->Top() + 2, 80);
  for (const char16_t* t : {u"\\temp\\", u"\\backup\\", u"\\new\\", u"\\download\\"}) cbText->Items()->Add(t);

  gbDefault = PlaceGroup(this, this, u"Default", 8, 228, 524, 190);
  RF_CNT_GROUP = PlaceGroup(this, gbDefault, u"Counter options", 10, 20, 130, 80);
  PlaceLabel(this, RF_CNT_GROUP, "Start at:", 8, 24);
  RF_CNT_START = Place<THueSpinEdit>(this, RF_CNT_GROUP, 60, 20, 60, 21);
  RF_CNT_START->SetMinValue(0);
  RF_CNT_START->SetMaxValue(100000);
  // The counter values are written to the controls here and not in Push, so a change the model
  // made to them later would not show, and the next Pull would overwrite it.
  RF_CNT_START->SetValue(Model.CounterStart);
  PlaceLabel(this, RF_CNT_GROUP, "Length:", 8, 50);
  RF_CNT_LEN = Place<THueSpinEdit>(this, RF_CNT_GROUP, 60, 46, 60, 21);
  RF_CNT_LEN->SetMinValue(1);
  RF_CNT_LEN->SetMaxValue(10);
  RF_CNT_LEN->SetValue(Model.CounterLength);
  LBViewer = Place<THueListBox>(this, gbDefault, 148, 20, 276, 160);
  LBViewer->OnDblClick = [this](TObject* Sender) { LBViewerDblClick(Sender); };
  btSaveMask = PlaceButton(this, gbDefault, u"Add Mask", 432, 20, 84);
  btSaveMask->OnClick = [this](TObject* Sender) { btSaveMaskClick(Sender); };
  btDel = PlaceButton(this, gbDefault, u"Delete", 432, 52, 84);
  btDel->OnClick = [this](TObject* Sender) { btDelClick(Sender); };
  btUp = PlaceButton(this, gbDefault, u"Move Up", 432, 94, 84, 1);
  btDown = PlaceButton(this, gbDefault, u"Move Down", 432, 126, 84, 2);
  for (THuePopupButton* b : {btUp, btDown}) b->OnClick = [this](TObject* Sender) { btUpClick(Sender); };

  btOK = PlaceButton(this, this, u"OK", 376, 428, 75, 0, mrOk);
  btClose = PlaceButton(this, this, u"Close", 457, 428, 75, 0, mrCancel);
  OnActivate = [this](TObject* Sender) { FormActivate(Sender); };

  // The mode's controls: hidden buttons with their combos, the counter options outside
  // renaming, the separators and the read-only structure line.
  for (const auto& [tag, button] : FButtons) button->SetVisible(Model.ButtonVisible(tag));
  cbSpacer->SetVisible(btSepr->Visible());
  cbText->SetVisible(btCustom->Visible());
  RF_CNT_GROUP->SetVisible(Model.Mode == 0);
  MaskEditor->SetReadOnly(Model.ReadOnly);
  for (const std::u16string& s : Model.Separators) cbSpacer->Items()->Add(s);
  // Preselects the first separator, so the Separator button has a text to insert without a choice
  // being made; with no separators nothing is selected.
  if (!Model.Separators.empty()) cbSpacer->SetItemIndex(0);
  cbText->SetText(Model.Text);
  Push(false);
}

void TForm_MaskEditor::Pull() {
  FModel.Mask = MaskEditor->GetWideText();
  // The caret goes along with the mask because an edit of the model may depend on where the user
  // stood in the text.
  FModel.Caret = MaskEditor->GetSelStart();
  FModel.Spacer = cbSpacer->GetWideText();
  FModel.Text = cbText->GetWideText();
  FModel.Selected = LBViewer->ItemIndex();
  FModel.CounterStart = RF_CNT_START->Value();
  FModel.CounterLength = RF_CNT_LEN->Value();
}

void TForm_MaskEditor::Push(bool Focus) {
  // The drop-down and the list are refilled from the same Items, so a row number in LBViewer is
  // also an index into the model's Items.
  MaskEditor->Items()->Clear();
  LBViewer->Items()->Clear();
  for (int i = 0; i < FModel.Items.Count(); ++i) {
    MaskEditor->Items()->Add(FModel.Items.Strings(i));
    LBViewer->Items()->Add(FModel.Items.Strings(i));
  }
  MaskEditor->SetText(FModel.Mask);
  // A Selected past the end clears the selection: with two rows left, 2 becomes -1. A Selected of
  // -1 passes through unchanged.
  LBViewer->SetItemIndex(FModel.Selected < LBViewer->Items()->Count() ? FModel.Selected : -1);
  if (Focus && MaskEditor->CanFocus()) MaskEditor->SetFocus();
  // The caret is set after the text and the focus, as either may move it, and the zero length
  // keeps the next keystroke from replacing selected text.
  MaskEditor->SetSelStart(FModel.Caret);
  MaskEditor->SetSelLength(0);
}

// Edit runs before Act returns, so the callers' lambdas may capture locals by reference. If Edit
// throws, Push is skipped and the controls keep their old contents.
void TForm_MaskEditor::Act(const std::function<void()>& Edit, bool Focus) {
  Pull();
  Edit();
  Push(Focus);
}

void TForm_MaskEditor::btInsertClick(TObject* Sender) {
  // Asks for the focus back in the mask edit, so typing can go on right after the inserted piece.
  if (auto* c = dynamic_cast<TComponent*>(Sender)) Act([&] { FModel.ButtonClick(static_cast<int>(c->Tag())); }, true);
}

void TForm_MaskEditor::btSaveMaskClick(TObject*) {
  Act([&] { FModel.AddMask(); });
}

void TForm_MaskEditor::btDelClick(TObject*) {
  Act([&] { FModel.DeleteMask(); });
}

void TForm_MaskEditor::btUpClick(TObject* Sender) {
  // Tag 1 moves the mask up and tag 2 down; the row to move is the Selected that Pull has just
  // read.
  if (auto* c = dynamic_cast<TComponent*>(Sender)) Act([&] { FModel.MoveMask(static_cast<int>(c->Tag())); });
}

void TForm_MaskEditor::LBViewerDblClick(TObject*) {
  Act([&] {
    FModel.ChooseMask(LBViewer->ItemIndex());
    // Puts the caret behind the chosen mask, so the next insertion continues it at the end.
    FModel.Caret = static_cast<int>(FModel.Mask.size());
  });
}

void TForm_MaskEditor::FormActivate(TObject*) {
  // Runs at each activation, and going through Act keeps a half-typed mask from being overwritten
  // by the model's older one.
  Act([&] { FModel.Activate(); });
}
