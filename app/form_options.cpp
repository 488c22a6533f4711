// The options dialog: its five pages, loaded from and stored back to the settings object.
#include "app/form_options.h"

#include <initializer_list>

#include "engine/QUMA.h"
#include "platform/gui/TrayArea.h"
#include "settings/QorOptions.h"
#include "tags/Unicode.h"

using namespace appforms;

namespace {

// The layout below is worked out from these two: the pages are 470 - 16 = 454 wide and end at 54 +
// 252 = 306, ten above the button row at 352 - 36 = 316. A new height must keep that gap.
constexpr int kOptWidth = 470;
constexpr int kOptHeight = 352;

// Fixes the height at 21, so the one-line edits of the pages differ in place and width alone.
TEdit* PlaceEdit(TComponent* Owner, TWinControl* Parent, int X, int Y, int W) {
  return Place<TEdit>(Owner, Parent, X, Y, W, 21);
}

}  // namespace

// Reads the values off a freshly constructed TCase, so the dialog keeps no second copy of the
// lists that could drift from the engine's. They are turned into UTF-8 because the edits take
// std::string.
TCaseDefaults EngineCaseDefaults() {
  const TCase defaults;
  return {WideToUTF8(defaults.LowerWords), WideToUTF8(defaults.UpperWords), WideToUTF8(defaults.Symbols)};
}

// Builds the controls and wires their handlers but reads no option. LoadFromOptions has to run
// before the dialog is shown, or the controls keep their initial states.
TFormOptions::TFormOptions(TComponent* AOwner) : TForm(AOwner) {
  SetUpDialog(this, "FormOptions", "Options", kOptWidth, kOptHeight);
  SetDialogKeys(this, true);
  Heading = PlaceHeading(this, "Program Options", kOptWidth);

  PAGES = Place<THuePageControl>(this, this, 8, 54, kOptWidth - 16, 252);
  PAGES->SetName("PAGES");
  // TabOptions stores a page as its index, so the order of the five calls below matters: moving a
  // page would make a stored number open a different one.
  auto page = [this](const char* Name, const char16_t* Caption) {
    THueTabSheet* p = PAGES->NewPage();
    p->SetName(Name);
    p->SetCaption(Caption);
    return p;
  };
  TabGeneral = page("TabGeneral", u"General");
  TabCase = page("TabCase", u"Case");
  TabFilename = page("TabFilename", u"Filename");
  TabPlayer = page("TabPlayer", u"Player / Playlist");
  TabInterface = page("TabInterface", u"Interface");

  // General
  cb_MinToTray = PlaceCheck(this, TabGeneral, u"Minimize to tray", 12, 14, 240);
  lb_NoTray = PlaceLabel(this, TabGeneral, "No system tray on this desktop: the window minimises as usual.", 264, 16);
  lb_NoTray->SetName("lb_NoTray");
  // The size is fixed by hand so that the sentence wraps inside the space right of the check box:
  // it runs from 264 to 264 + 176 = 440.
  lb_NoTray->SetAutoSize(false);
  lb_NoTray->SetWordWrap(true);
  lb_NoTray->SetWidth(176);
  lb_NoTray->SetHeight(48);
  // Has to follow the creation of lb_NoTray, which it uses without a null check.
  UpdateTrayNote();
  THueGroupBox* gbID3 = PlaceGroup(this, TabGeneral, u"MP3 tag", 12, 42, 240, 72);
  rb_Id3v1 = PlaceRadio(this, gbID3, u"Default ID3v1", 12, 20, 200, 1);
  rb_ID3v2 = PlaceRadio(this, gbID3, u"Default ID3v2", 12, 42, 200, 2);

  // Case
  THueGroupBox* gbCase = PlaceGroup(this, TabCase, u"", 8, 6, 200, 128);
  cb_UseCase = PlaceCheck(this, gbCase, u"Use Case filter", 10, 12, 180);
  // The closing numbers 1 to 4 equal the Case_Mode values, but loading and storing find the radios
  // through CaseRadio. A new mode needs a case there and a wider loop bound in StoreToOptions and
  // UpdateCaseControls.
  rb_Lowercase = PlaceRadio(this, gbCase, u"lower case filter", 22, 34, 170, 1);
  rb_Uppercase = PlaceRadio(this, gbCase, u"UPPER CASE FILTER", 22, 56, 170, 2);
  rb_FirstWord = PlaceRadio(this, gbCase, u"First word", 22, 78, 170, 3);
  rb_FirstLetter = PlaceRadio(this, gbCase, u"First Letter", 22, 100, 170, 4);
  PlaceLabel(this, TabCase, "Capitalize symbols:", 218, 14);
  ed_CaseSymbols = PlaceEdit(this, TabCase, 218, 32, 222);
  btSetDefaultCase = PlaceButton(this, TabCase, "Set default case options", 218, 70, 222);
  cb_UseCaseWordsList = PlaceCheck(this, TabCase, u"Use always lower/UPPER case words list", 8, 142, 300);
  PlaceLabel(this, TabCase, "UPPER:", 8, 168);
  ed_CaseWords_Upper = PlaceEdit(this, TabCase, 60, 164, 380);
  PlaceLabel(this, TabCase, "lower:", 8, 196);
  ed_CaseWords_Lower = PlaceEdit(this, TabCase, 60, 192, 380);
  // Both boxes share one handler, which works out the whole enabled state afresh and so need not
  // know which box was clicked.
  for (THueCheckBox* box : {cb_UseCase, cb_UseCaseWordsList}) box->OnClick = [this](TObject*) { UpdateCaseControls(); };
  btSetDefaultCase->OnClick = [this](TObject* Sender) { btSetDefaultCaseClick(Sender); };

  // Filename
  PlaceLabel(this, TabFilename, "Spaces in new file names:", 12, 14);
  CCB_RenameSpaceMode = Place<TComboBox>(this, TabFilename, 12, 32, 300, 21);
  // A pure list without free text, because the setting is the index of the chosen item: 0 not
  // used, 1 underscores, 2 the %20 form, 3 spaces removed. Reordering the items would change the
  // meaning of stored settings.
  CCB_RenameSpaceMode->SetStyle(csDropDownList);
  for (const char* item :
       {"Not used", "Replace Spaces by Underscores ( _ )", "Replace Spaces by Web-mode ( %20 )", "Remove Spaces"})
    CCB_RenameSpaceMode->Items()->Add(item);
  ccb_FNT_Spaces = PlaceCheck(this, TabFilename, u"Replace Underscores ( _ ) , and %20 by Spaces", 12, 70, 360);

  // Player / Playlist
  PlaceLabel(this, TabPlayer, "Winamp:", 12, 14);
  ed_WinAmpPath = PlaceEdit(this, TabPlayer, 12, 32, 380);
  // The last argument is the Tag by which the shared click handler tells the two buttons apart, 1
  // here and 2 for the custom player.
  btOpenWinamp = PlaceButton(this, TabPlayer, "...", 398, 30, 40, 1);
  PlaceLabel(this, TabPlayer, "Custom player:", 12, 62);
  edCustomPlayer = PlaceEdit(this, TabPlayer, 12, 80, 380);
  btOpenCustomPlayer = PlaceButton(this, TabPlayer, "...", 398, 78, 40, 2);
  for (TButton* b : {btOpenWinamp, btOpenCustomPlayer})
    b->OnClick = [this](TObject* Sender) { btOpenWinampClick(Sender); };
  cb_M3U_SaveFullFilename = PlaceCheck(this, TabPlayer, u"Save Full file name", 12, 120, 300);
  cbpls_EXTInf = PlaceCheck(this, TabPlayer, u"Add EXTINFo information into Playlist", 12, 144, 300);

  // Interface
  THueGroupBox* gbEditor = PlaceGroup(this, TabInterface, u"Double click opens", 8, 6, 210, 94);
  rb_TagEditor = PlaceRadio(this, gbEditor, u"Tag Editor", 12, 20, 190, 0);
  rb_AdvTagEditor = PlaceRadio(this, gbEditor, u"Advanced Tag Editor", 12, 44, 190, 1);
  rb_ID3v1_ID3v2_TagEditor = PlaceRadio(this, gbEditor, u"ID3v1 and Id3v2 Tag Editor", 12, 68, 190, 2);
  cbTracklist_Hint = PlaceCheck(this, TabInterface, u"Show Tracklist Hint", 12, 112, 200);
  cb_oldersTree_DblClick = PlaceCheck(this, TabInterface, u"Folders Tree Double click", 12, 136, 200);
  gbConfirm = PlaceGroup(this, TabInterface, u"Get confirmation before", 228, 6, 210, 118);
  cbd_DeleteTag = PlaceCheck(this, gbConfirm, u"Delete Tags", 12, 20, 180);
  cbd_FilenameToTag = PlaceCheck(this, gbConfirm, u"File name to Tag", 12, 44, 180);
  cbd_RenameFiles = PlaceCheck(this, gbConfirm, u"Rename Files", 12, 68, 180);
  cbd_SaveTags = PlaceCheck(this, gbConfirm, u"Save Tags", 12, 92, 180);

  // OK spans 300 to 375 and Cancel starts at 383, a gap of 8. Their modal results end the dialog;
  // storing the options is left to whoever showed it.
  btOK = PlaceButton(this, this, "OK", kOptWidth - 170, kOptHeight - 36, 75, 0, mrOk);
  btCancel = PlaceButton(this, this, "Cancel", kOptWidth - 87, kOptHeight - 36, 75, 0, mrCancel);

  OpenDialog = new TOpenDialog(this);
  OpenDialog->Filter = "Exe files (*.exe)|*.exe|All files (*.*)|*.*";
  // A player here has no extension: the dialog opens on "All files" and adds none.
  OpenDialog->FilterIndex = 2;
  OpenDialog->DefaultExt.clear();
  // The page that stays in front if Activate later finds the stored index out of range.
  PAGES->SetActivePageIndex(0);
}

void TFormOptions::UpdateTrayNote() { lb_NoTray->SetVisible(!CurrentTrayArea().Present()); }

// The tray message is obtained from a function call, hence a comparison and not a switch. It ends
// here, while other messages must reach TForm for the window to work.
void TFormOptions::WndProc(TMessage& Message) {
  if (Message.Msg == TrayAreaChangedMessage()) {
    UpdateTrayNote();
    return;
  }
  TForm::WndProc(Message);
}

// Gives nullptr for 0, the filter being off, and for values above 4. A caller with a stored value
// must check the result; the loops over 1 to 4 may use it directly.
THueRadioButton* TFormOptions::CaseRadio(int Mode) const {
  switch (Mode) {
    case 1: return rb_Lowercase;
    case 2: return rb_Uppercase;
    case 3: return rb_FirstWord;
    case 4: return rb_FirstLetter;
    default: return nullptr;
  }
}

// Here 0 is a real choice, the plain tag editor, so valid values run from 0 to 2 and anything else
// gives nullptr.
THueRadioButton* TFormOptions::EditorRadio(int Mode) const {
  switch (Mode) {
    case 0: return rb_TagEditor;
    case 1: return rb_AdvTagEditor;
    case 2: return rb_ID3v1_ID3v2_TagEditor;
    default: return nullptr;
  }
}

void TFormOptions::LoadFromOptions(const TQorOptions& O) {
  cb_MinToTray->SetChecked(O.MinimazeToTray);
  (O.DefaultID3 == 1 ? rb_Id3v1 : rb_ID3v2)->SetChecked(true);

  // One number holds both the box and the radio: 3 ticks the box and chooses rb_FirstWord, while 0
  // clears the box and leaves the radios as they were.
  cb_UseCase->SetChecked(O.Case_Mode != 0);
  if (THueRadioButton* r = CaseRadio(O.Case_Mode)) r->SetChecked(true);
  ed_CaseSymbols->SetText(O.CaseSymbols);
  cb_UseCaseWordsList->SetChecked(O.Case_UseWordsList);
  ed_CaseWords_Upper->SetText(O.CaseUpperWords);
  ed_CaseWords_Lower->SetText(O.CaseLowerWords);

  CCB_RenameSpaceMode->SetItemIndex(O.Replace_Spaces_Mode);
  ccb_FNT_Spaces->SetChecked(O.Filename_to_Tag_Spaces_Detector);

  ed_WinAmpPath->SetText(O.Player_Winamp);
  edCustomPlayer->SetText(O.Player_Custom);
  cb_M3U_SaveFullFilename->SetChecked(O.Playlist_FullPath);
  cbpls_EXTInf->SetChecked(O.Playlist_EXTINF);

  // A stored value outside 0 to 2 chooses no radio here, and the page still opens.
  if (THueRadioButton* r = EditorRadio(O.DoubleClickMode)) r->SetChecked(true);
  cbTracklist_Hint->SetChecked(O.Tracklist_ShowHint);
  cb_oldersTree_DblClick->SetChecked(O.FoldersTree_DblClick);
  cbd_DeleteTag->SetChecked(O.DLG_DeleteTags);
  cbd_FilenameToTag->SetChecked(O.DLG_FilenameToTag);
  cbd_RenameFiles->SetChecked(O.DLG_RenameFiles);
  cbd_SaveTags->SetChecked(O.DLG_SaveTags);

  // A group is entered on its chosen radio: focus on an unchosen one would choose it, so
  // showing a page would change the stored choice.
  const std::initializer_list<THueRadioButton*> groups[] = {{rb_Id3v1, rb_ID3v2},
                                                            {rb_Lowercase, rb_Uppercase, rb_FirstWord, rb_FirstLetter},
                                                            {rb_TagEditor, rb_AdvTagEditor, rb_ID3v1_ID3v2_TagEditor}};
  // Two passes, since the tab stops depend on whether the group has a chosen radio at all. With
  // Case_Mode 2 just rb_Uppercase is a stop; with no radio chosen each one is, so the group stays
  // reachable by keyboard.
  for (const auto& group : groups) {
    bool chosen = false;
    for (THueRadioButton* r : group) chosen = chosen || r->GetChecked();
    for (THueRadioButton* r : group) r->SetTabStop(!chosen || r->GetChecked());
  }

  // Only noted here; the page is switched on the first activation.
  FTabOptions = O.TabOptions;
  UpdateCaseControls();
}

void TFormOptions::StoreToOptions(TQorOptions& O) const {
  O.MinimazeToTray = cb_MinToTray->GetChecked();
  // Anything but 1 was loaded as ID3v2, so such a value comes back as 2.
  O.DefaultID3 = rb_Id3v1->GetChecked() ? 1 : 2;

  // Switching the filter off stores 0, which does not record the chosen radio, so a later load
  // cannot bring that choice back.
  if (cb_UseCase->GetChecked()) {
    for (int mode = 1; mode <= 4; ++mode)
      if (CaseRadio(mode)->GetChecked()) O.Case_Mode = static_cast<std::uint8_t>(mode);
  } else {
    O.Case_Mode = 0;
  }
  O.CaseSymbols = ed_CaseSymbols->Text();
  O.Case_UseWordsList = cb_UseCaseWordsList->GetChecked();
  // With the box off, the lists already in O stay, whatever the disabled edits show.
  if (cb_UseCaseWordsList->GetChecked()) {
    O.CaseLowerWords = ed_CaseWords_Lower->Text();
    O.CaseUpperWords = ed_CaseWords_Upper->Text();
  }

  // An index of -1 means no item is selected; the stored mode is then kept rather than
  // overwritten.
  if (CCB_RenameSpaceMode->ItemIndex() >= 0) O.Replace_Spaces_Mode = CCB_RenameSpaceMode->ItemIndex();
  O.Filename_to_Tag_Spaces_Detector = ccb_FNT_Spaces->GetChecked();

  O.Player_Winamp = ed_WinAmpPath->Text();
  O.Player_Custom = edCustomPlayer->Text();
  O.Playlist_FullPath = cb_M3U_SaveFullFilename->GetChecked();
  O.Playlist_EXTINF = cbpls_EXTInf->GetChecked();

  for (int mode = 0; mode <= 2; ++mode)
    if (EditorRadio(mode)->GetChecked()) O.DoubleClickMode = static_cast<std::uint8_t>(mode);
  O.Tracklist_ShowHint = cbTracklist_Hint->GetChecked();
  O.FoldersTree_DblClick = cb_oldersTree_DblClick->GetChecked();
  O.DLG_DeleteTags = cbd_DeleteTag->GetChecked();
  O.DLG_FilenameToTag = cbd_FilenameToTag->GetChecked();
  O.DLG_RenameFiles = cbd_RenameFiles->GetChecked();
  O.DLG_SaveTags = cbd_SaveTags->GetChecked();

  // The five pages have indexes 0 to 4, which fit the byte. The next dialog loaded from O opens on
  // this page.
  O.TabOptions = static_cast<std::uint8_t>(PAGES->ActivePageIndex());
}

// Touches enabling and colour, not texts or choices, so switching a box off and on again loses
// nothing typed.
void TFormOptions::UpdateCaseControls() {
  const bool useCase = cb_UseCase->GetChecked();
  for (int mode = 1; mode <= 4; ++mode) CaseRadio(mode)->SetEnabled(useCase);
  const bool words = cb_UseCaseWordsList->GetChecked();
  const std::pair<TEdit*, bool> edits[] = {
      {ed_CaseSymbols, useCase}, {ed_CaseWords_Upper, words}, {ed_CaseWords_Lower, words}};
  for (const auto& [edit, on] : edits) {
    edit->SetEnabled(on);
    edit->SetColor(on ? clWindow : clBtnFace);
  }
}

// Changes the controls alone. The settings stay as they are until StoreToOptions runs, so Cancel
// still discards the reset.
void TFormOptions::btSetDefaultCaseClick(TObject*) {
  const TCaseDefaults defaults = EngineCaseDefaults();
  ed_CaseWords_Lower->SetText(defaults.LowerWords);
  ed_CaseWords_Upper->SetText(defaults.UpperWords);
  ed_CaseSymbols->SetText(defaults.Symbols);
  cb_UseCase->SetChecked(false);
  cb_UseCaseWordsList->SetChecked(false);
  // Called directly, so the result does not hang on whether SetChecked runs a box's OnClick.
  UpdateCaseControls();
}

void TFormOptions::btOpenWinampClick(TObject* Sender) {
  auto* button = dynamic_cast<TComponent*>(Sender);
  // The cast gives null for a null Sender as well as for one that is not a component.
  if (!button) return;
  // Both buttons share one dialog object, so the name and filter left from the previous use are
  // reset first.
  OpenDialog->FileName.clear();
  OpenDialog->FilterIndex = 2;
  // A cancelled choice leaves both paths as they were.
  if (!OpenDialog->Execute()) return;
  if (button->Tag() == 1) ed_WinAmpPath->SetText(OpenDialog->FileName);
  if (button->Tag() == 2) edCustomPlayer->SetText(OpenDialog->FileName);
}

void TFormOptions::Activate() {
  TForm::Activate();
  // Only the first time: coming back from the program choice keeps the page.
  if (!FFirstActivation) return;
  // Cleared before the range check, so an unusable index is not tried again on a later activation.
  FFirstActivation = false;
  // The index comes from stored settings and may not fit: 7 with five pages is ignored and the
  // General page stays.
  if (FTabOptions >= 0 && FTabOptions < PAGES->PageCount()) PAGES->SetActivePageIndex(FTabOptions);
}
