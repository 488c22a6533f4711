// The simple tag editor: the seven basic fields of one or several files, previous and next, and the
// save.
#include "app/form_tag_editor.h"

#include "shared/MyNodeData.h"
#include "app/form_main.h"
#include "engine/QUMA.h"
#include "fx/FxGrad.h"
#include "grove/GroveTrees.h"
#include "hue/controls/HueImgLst.h"
#include "platform/core/ScopeGuard.h"
#include "settings/QorOptions.h"
#include "tags/Unicode.h"
#include "toolbars/TbrDock.h"
#include "toolbars/TbrItem.h"
#include "toolbars/TbrToolbar.h"
#include "uni/UniStdCtrls.h"

namespace {

// Per field, by Tag - 1: caption and field-mask flag.
struct TEditorField {
  const char* Caption;
  int Flag;
};
// The order is a contract: entry i belongs to row i of the form, to Checks[i] and Labels[i], and
// to the control whose Tag is i + 1. Tag 3, for example, is entry 2, the title.
constexpr TEditorField kEditorFields[7] = {{"Track", tfTrack},    {"Year", tfYear},     {"Title", tfTitle},
                                           {"Album", tfAlbum},    {"Artist", tfArtist}, {"Genre", tfGenre},
                                           {"Comment", tfComment}};
// The indicator pictures of IMG_TREE.
constexpr int kPictureImage = 20, kLyricsImage = 21;
// kTop is the strip kept free for the toolbar dock; the positions below are counted from it, so a
// taller dock needs a change here alone.
constexpr int kWidth = 440, kTop = 28;

// A control owned by the form, shown on it.
template <class T>
T* Put(TForm* Form, int X, int Y, int W, int H) {
  // The form is owner and parent at once: as owner it frees the control, as parent it shows it.
  T* c = new T(Form);
  c->SetParent(Form);
  c->SetBounds(X, Y, W, H);
  return c;
}

TLabel* PutLabel(TForm* Form, const std::string& Caption, int X, int Y) {
  auto* l = new TLabel(Form);
  l->SetParent(Form);
  l->SetCaption(Caption);
  l->SetLeft(X);
  l->SetTop(Y);
  return l;
}

// Keeps the closing slash: "/music/a.mp3" gives "/music/". A name without a slash gives an empty
// string.
std::string FolderOf(const std::string& Path) {
  const size_t slash = Path.find_last_of('/');
  return slash == std::string::npos ? "" : Path.substr(0, slash + 1);
}

}  // namespace

// Main is used without a null check, and its engine, track list, actions and image list must
// already exist. The selection is read once, so single or multi mode is settled for the life of
// the form.
TFormTagEditor::TFormTagEditor(TFormMain* Main) : TForm(Main), FMain(Main) {
  SetName("FormTagEditor");
  SetCaption("Norlith Tagvane 2");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetColor(clBtnFace);
  Font()->SetName("Tahoma");
  Font()->SetSize(8);
  SetClientSize(kWidth, kTop + 362);
  // Escape is Cancel; Enter stays with the fields (a combo box's list, say).
  SetKeyPreview(true);
  OnKeyPress = [this](TObject*, char16_t& Key) {
    // 27 is Escape. Setting Key to 0 afterwards marks the key as used, so the focused field does
    // not receive it too.
    if (Key != 27) return;
    SetModalResult(mrCancel);
    Key = 0;
  };

  DockTools = new TTbrDock(this);
  DockTools->SetName("DockTools");
  DockTools->SetParent(this);
  tbTools = new TTbrToolbar(this);
  tbTools->SetName("tbTools");
  tbTools->SetCaption("Tools");
  tbTools->HideWhenInactive = false;
  tbTools->SetCloseButton(false);
  tbTools->SetParent(DockTools);
  tbExportTools = new TTbrSubmenuItem(nullptr);
  tbExportTools->SetCaption("Export tools");
  // Linking shows the main window's own menu entries here, so they need no second set of handlers.
  tbExportTools->SetLinkSubitems(Main->tbsm_ExportTools);
  tbTools->Items()->Add(tbExportTools);
  tbFilenameToTag = new TTbrSubmenuItem(nullptr);
  tbFilenameToTag->SetCaption("Filename to Tag");
  tbFilenameToTag->SetLinkSubitems(Main->tbsm_FilenameToTag);
  tbFilenameToTag->SetVisible(false);
  tbTools->Items()->Add(tbFilenameToTag);

  // The heading: a gradient with the bold header and the indicator pictures.
  Heading = Put<TFxGradient>(this, 0, kTop, kWidth, 44);
  Heading->SetStyle(gsHorizontal);
  Heading->SetStartColor(clWhite);
  Heading->SetEndColor(TColor(RGB(190, 208, 246)));
  LBNAME = PutLabel(this, "Tag Editor", 14, kTop + 14);
  LBNAME->SetName("LBNAME");
  LBNAME->SetTransparent(true);
  LBNAME->SetParentFont(false);
  LBNAME->Font()->SetName("Tahoma");
  LBNAME->Font()->SetSize(10);
  LBNAME->Font()->SetStyle(FontStyle(fsBold));
  LBNAME->Font()->SetColor(TColor(RGB(20, 36, 82)));
  Put<TBevel>(this, 0, kTop + 44, kWidth, 2)->SetShape(bsTopLine);
  IMG_ART = Put<TImage>(this, kWidth - 48, kTop + 14, 16, 16);
  IMG_ART->SetName("IMG_ART");
  IMG_ART->SetHint("Image Exists");
  IMG_LYR = Put<TImage>(this, kWidth - 28, kTop + 14, 16, 16);
  IMG_LYR->SetName("IMG_LYR");
  IMG_LYR->SetHint("Lyrics Exists");
  SetShowHint(true);

  lbFilename = PutLabel(this, "- - - -", 14, kTop + 54);
  lbFilename->SetName("lbFilename");
  lbFilename->SetParentFont(false);
  lbFilename->Font()->SetName("Tahoma");
  lbFilename->Font()->SetSize(8);
  lbFilename->Font()->SetStyle(FontStyle(fsBold));
  lbPath = PutLabel(this, "- - - -", 14, kTop + 72);
  lbPath->SetName("lbPath");

  // Addresses of the six members, so the loop can fill them by index. The check boxes number seven
  // because the comment row has an edit in place of a combo box.
  TUniComboBox** boxes[6] = {&edTrack, &edYear, &edTitle, &edAlbum, &edArtist, &edGenre};
  const char* boxNames[6] = {"edTrack", "edYear", "edTitle", "edAlbum", "edArtist", "edGenre"};
  const char* checkNames[7] = {"cbTrack", "cbYear", "cbTitle", "cbAlbum", "cbArtist", "cbGenre", "cbComment"};
  for (int i = 0; i < 7; ++i) {
    // Rows are 28 apart: the title, i = 2, sits at 28 + 100 + 56 = 184, and the comment, i = 6, at
    // 296, ending at 317 above the buttons at 328.
    const int y = kTop + 100 + i * 28;
    auto* check = Put<TCheckBox>(this, 12, y + 2, 16, 17);
    check->SetName(checkNames[i]);
    // The Tag links a check box to its field: EnableField looks for the control with the same
    // number.
    check->SetTag(i + 1);
    check->OnClick = [this, check](TObject*) { EnableField(static_cast<int>(check->Tag()), check->Checked()); };
    Checks[i] = check;
    Labels[i] = PutLabel(this, kEditorFields[i].Caption, 32, y + 4);
    if (i < 6) {
      auto* box = Put<TUniComboBox>(this, 92, y, kWidth - 106, 21);
      box->SetName(boxNames[i]);
      box->SetTag(i + 1);
      *boxes[i] = box;
    } else {
      edComment = Put<TUniEdit>(this, 92, y, kWidth - 106, 21);
      edComment->SetName("edComment");
      edComment->SetTag(7);
    }
  }

  auto button = [this](const char* Name, const char* Caption, int X, int Y, int W) {
    auto* b = Put<TButton>(this, X, kTop + Y, W, 25);
    b->SetName(Name);
    b->SetCaption(Caption);
    return b;
  };
  btP = button("btP", "P&rev", 14, 300, 70);
  btN = button("btN", "N&ext", 90, 300, 70);
  btSP = button("btSP", "Save and &Prev", 196, 300, 112);
  btSN = button("btSN", "Save and &Next", 314, 300, 112);
  btDEL = button("btDEL", "", 14, 330, 146);
  // Deleting runs through the main window's action, so it takes the same path as there.
  btDEL->SetAction(Main->act_DeleteTag);
  btS = button("btS", "&Save", 274, 330, 74);
  // Save ends the dialog with mrOk and has no click handler set here, whereas btSP and btSN write
  // the tag themselves and keep the form open.
  btS->SetModalResult(mrOk);
  btC = button("btC", "&Cancel", 352, 330, 74);
  btC->SetModalResult(mrCancel);
  btP->OnClick = [this](TObject*) { btPClick(); };
  btN->OnClick = [this](TObject*) { btNClick(); };
  btSP->OnClick = [this](TObject*) { SaveAndStep(false); };
  btSN->OnClick = [this](TObject*) { SaveAndStep(true); };

  // The creation steps.
  TAudioFile& engine = *Main->AudioFile;
  // An empty selection counts as multi mode too, since anything but exactly one selected row does.
  MultiFile = Main->LIST_Main->SelectedCount() != 1;
  TTagFieldMask mask;
  if (MultiFile) {
    // Stepping makes sense for a single file only; with several, the four buttons are off.
    for (TButton* b : {btSP, btSN, btN, btP}) b->SetEnabled(false);
    // The boxes start from the fields last ticked in the quick editor, and SaveTag hands the
    // choice back to it.
    Main->GetQuickEditorFieldMask(mask);
    LBNAME->SetCaption("Multi file Tag Editor");
  } else {
    engine.SelectAllFields(mask);
    LBNAME->SetCaption("Tag Editor");
  }
  for (int i = 0; i < 7; ++i) {
    // In single mode the boxes are hidden and each field is enabled, because a save then writes
    // all seven.
    Checks[i]->SetVisible(MultiFile);
    Checks[i]->SetChecked(mask[kEditorFields[i].Flag]);
    // A box already in that state ran no click: every field follows its box here.
    EnableField(i + 1, !MultiFile || Checks[i]->Checked());
  }
  // The pictures are fetched once; LoadFile merely shows or hides them for each file.
  Main->IMG_TREE->GetBitmap(kPictureImage, IMG_ART->Picture()->Bitmap());
  Main->IMG_TREE->GetBitmap(kLyricsImage, IMG_LYR->Picture()->Bitmap());
  // Needs MultiFile and the controls above to be set already, as it reads the one and fills the
  // others.
  LoadFile();
  SetCaption("Norlith Tagvane 2");
  TQuickList& lists = engine.QuickList();
  const std::pair<TUniComboBox*, const TWideStringList*> remembered[4] = {
      {edAlbum, &lists.Albums}, {edArtist, &lists.Artists}, {edYear, &lists.Years}, {edTitle, &lists.Titles}};
  // The lists are offered as suggestions; the field's text comes from the row.
  for (const auto& [box, list] : remembered)
    for (int i = 0; i < list->Count(); ++i) box->Items()->Add(list->Get(i));
  edGenre->Items()->Clear();
  // Genres are held as UTF-8, unlike the four wide lists above, hence the conversion.
  for (int i = 0; i < lists.Genres.Count(); ++i) edGenre->Items()->Add(UTF8ToWide(lists.Genres.Strings(i)));
}

// Finds the control by its Tag, 1 to 6 among the combo boxes and 7 for the comment, and sets state
// and colour together. The null checks allow a call while the rows are still being created.
void TFormTagEditor::EnableField(int Tag, bool Enabled) {
  const TColor colour = FMain->AudioFile->SysTools().EditColor(Enabled);
  for (TUniComboBox* box : {edTrack, edYear, edTitle, edAlbum, edArtist, edGenre})
    if (box && box->Tag() == Tag) {
      box->SetEnabled(Enabled);
      box->SetColor(colour);
    }
  if (Tag == 7 && edComment) {
    edComment->SetEnabled(Enabled);
    edComment->SetColor(colour);
  }
}

void TFormTagEditor::LoadFile() {
  TMyNodeData* row = FMain->GetFocusedFileData();
  // Emptied before the row is looked at, so that without a focused row no values of the previous
  // file remain.
  for (TUniComboBox* box : {edTrack, edYear, edTitle, edAlbum, edArtist, edGenre}) box->SetText(u"");
  edComment->SetText(u"");
  IMG_ART->SetVisible(false);
  IMG_LYR->SetVisible(false);
  TAudioFile& engine = *FMain->AudioFile;
  if (MultiFile) {
    lbFilename->SetCaption("[Multi file Mode]");
  } else {
    // The name comes from the engine while the fields come from the focused row, so both must
    // stand on the same file when this runs.
    lbFilename->SetCaption(WideToUTF8(engine.GetShortFileName()));
    lbPath->SetCaption(FolderOf(WideToUTF8(engine.FileName)));
  }
  if (!row) return;
  // The row may be older than its file (another program, or a save that refreshed
  // nothing), or cut by the track list: a save of all seven would write that back.
  if (!MultiFile && row->NodeKind == NODE_FILE && FMain->RefreshStaleRow(*row)) FMain->LIST_Main->Invalidate();
  // Track, year and genre are UTF-8 in the row and are converted; the other fields are wide
  // already. In multi mode, too, the focused row supplies the starting texts.
  edTrack->SetText(UTF8ToWide(row->Track));
  edYear->SetText(UTF8ToWide(row->Year));
  edTitle->SetText(row->Title);
  edGenre->SetText(UTF8ToWide(row->Genre));
  edAlbum->SetText(row->Album);
  edArtist->SetText(row->Artist);
  edComment->SetText(row->Comment);
  // The indicators describe one file, so they stay hidden while several are selected.
  if (FMain->LIST_Main->SelectedCount() == 1) {
    IMG_ART->SetVisible(row->ExistsArt);
    IMG_LYR->SetVisible(row->ExistsLyrics);
  }
}

void TFormTagEditor::SaveTag() {
  TAudioFile& engine = *FMain->AudioFile;
  // The mask belongs to the engine and may still hold flags from another operation. Clearing it
  // first means that just the seven fields of this form can be written.
  engine.SelectNoFields(engine.Fields);
  // The track text is cut to 12 UTF-16 units; a shorter or empty text passes unchanged.
  const std::u16string track = edTrack->Text().substr(0, 12);
  engine.Tag.Track = WideToUTF8(track);
  // The number goes with the text, as the quick editor writes it.
  engine.Tag.TrackNum = LeadingNumber(WideToUTF8(track));
  engine.Tag.Year = edYear->Text();
  engine.Tag.Title = edTitle->Text();
  engine.Tag.Album = edAlbum->Text();
  engine.Tag.Artist = edArtist->Text();
  engine.Tag.Genre = WideToUTF8(edGenre->Text());
  engine.Tag.Comment = edComment->Text();
  if (MultiFile) {
    // The seven texts have all gone into engine.Tag, but the flags decide what is written: with
    // just Album ticked, the other fields of the selected files are left alone.
    for (int i = 0; i < 7; ++i) engine.Fields[kEditorFields[i].Flag] = Checks[i]->Checked();
    FMain->SetQuickEditorFieldMask(engine.Fields);
  } else {
    for (const TEditorField& f : kEditorFields) engine.Fields[f.Flag] = true;
  }
  // Writes through the main window, which works from the Tag and Fields prepared above, so this
  // must come last.
  FMain->SaveTagExecute();
}

// Steps without saving: LoadFile refills the fields from the newly focused row, and unsaved typing
// is dropped.
void TFormTagEditor::btPClick() {
  FMain->actPrevFile->Execute();
  LoadFile();
}

void TFormTagEditor::btNClick() {
  FMain->actNextFile->Execute();
  LoadFile();
}

void TFormTagEditor::SaveAndStep(bool Forward) {
  // The user's setting is remembered before it is changed, as the options object is shared with
  // the main window.
  const bool ask = FMain->Options->DLG_SaveTags;
  if (!MultiFile) FMain->Options->DLG_SaveTags = false;
  FMain->SilentSave = true;
  // Puts both values back on leaving the function, also when the save or the step throws;
  // otherwise the confirmation would stay switched off for the whole program.
  const auto restore = core::OnScopeExit([this, ask] {
    FMain->SilentSave = false;
    FMain->Options->DLG_SaveTags = ask;
  });
  // The save has to come before the step, which moves the focus to another file; LoadFile then
  // shows that one.
  SaveTag();
  (Forward ? FMain->actNextFile : FMain->actPrevFile)->Execute();
  LoadFile();
}
