// The advanced tag editor: its pages and fields, the cover picture's open, drop, save and clear,
// and saving through the engine.
#include "app/form_adv_tag_editor.h"

#include "shared/MyNodeData.h"
#include "app/form_main.h"
#include "engine/QUMA.h"
#include "grove/GroveTrees.h"
#include "hue/controls/HueImgLst.h"
#include "platform/rtl/SysUtils.h"
#include "settings/QorOptions.h"
#include "shell/uoole.h"
#include "tags/QUMA_ART.h"
#include "tags/TagFields.h"
#include "tags/Unicode.h"

using namespace appforms;
using namespace uoole;

namespace {

// Edits the tag of one file, or of several at once, in boxes filled from the engine's Tag record
// and copied back into it. The constructor builds the controls, picks the mode from the list's
// selection, ticks the fields from a mask and calls LoadFile. SaveTag copies the boxes into the
// engine, marks the fields to write and hands over to the main window's SaveTagExecute. The engine
// is shared with the main window, so LoadFile must follow each move to another file. PictureFile
// and PictureChanged carry the picture's state from the picture actions to SaveTag.
constexpr int kAteWidth = 764;
constexpr int kAteHeight = 540;
constexpr const char* kPictureFilter =
    "All (*.png;*.jpg;*.jpeg;*.bmp)|*.png;*.jpg;*.jpeg;*.bmp|PNG Image (*.png)|*.png|JPEG Image File "
    "(*.jpg)|*.jpg|JPEG Image File (*.jpeg)|*.jpeg|Bitmaps (*.bmp)|*.bmp";

// The groups of the "Common" page: caption, place and the range of kLineFields they hold.
struct TGroupPlace {
  // First and Last are both included, and the groups together must cover each index of kLineFields
  // once: the constructor fills Checks and Boxes only from these ranges.
  const char16_t* Caption;
  int X, Y, First, Last;
};
// A group's height is 22 plus 24 for each row, which fixes where the next one may start: "Track"
// has 6 rows and is 166 high, so from 4 it ends at 170, above "Artist" at 176.
constexpr TGroupPlace kGroups[] = {
    {u"Track", 4, 4, 0, 5}, {u"Album", 292, 4, 6, 10}, {u"Artist", 4, 176, 11, 17}, {u"Other", 292, 152, 18, 19}};
constexpr int kRow = 24;

// The picture in the format the file's extension names (compared ignoring case).
void SavePictureAs(TPicture& Picture, const std::string& File) {
  // The shown picture is reduced to plain pixels and encoded afresh, so a picture opened as PNG
  // can be saved as JPEG. An empty picture or an unknown extension throws before any file is
  // written.
  TGraphic* shown = Picture.Graphic();
  if (!shown || shown->Empty()) throw EInvalidGraphic("No picture to save");
  TBitmap pixels;
  if (auto* jpeg = dynamic_cast<TJPEGImage*>(shown)) pixels.Assign(jpeg->Bitmap());
  else if (auto* png = dynamic_cast<TPngImage*>(shown)) pixels.Assign(png->Bitmap());
  else pixels.Assign(Picture.Bitmap());
  const std::string ext = AnsiLowerCase(ExtractFileExt(File));
  if (ext == ".jpg" || ext == ".jpeg") {
    TJPEGImage out;
    out.Bitmap()->Assign(&pixels);
    out.SaveToFile(File);
  } else if (ext == ".png") {
    TPngImage out;
    out.Bitmap()->Assign(&pixels);
    out.SaveToFile(File);
  } else if (ext == ".bmp") {
    pixels.SaveToFile(File);
  } else {
    throw EInvalidGraphic("Unknown picture file extension (" + ext + ")");
  }
}

}  // namespace

// The one-line boxes by the tag field table's advanced editor places.
const std::array<TFormAdvTagEditor::TFieldInfo, kAdvancedEditorFields> TFormAdvTagEditor::kLineFields = [] {
  // Each field goes to index AdvancedTag - 1, whatever the table's order, so that a control's Tag
  // leads straight back to its box in SetFieldState. Rows with an AdvancedTag of 0 or less have no
  // one-line box and are passed over.
  std::array<TFieldInfo, kAdvancedEditorFields> fields{};
  for (const TTagFieldInfo& row : TagFields())
    if (row.AdvancedTag > 0)
      fields[static_cast<std::size_t>(row.AdvancedTag - 1)] = {row.AdvancedTag, row.Name, row.AdvancedLabel,
                                                               static_cast<int>(row.Field)};
  return fields;
}();

TFormAdvTagEditor::TFormAdvTagEditor(TFormMain* Main) : TForm(Main), FMain(Main) {
  SetUpDialog(this, "FormAdvTagEditor", "Advanced Tag Editor", kAteWidth, kAteHeight);
  SetDialogKeys(this, false);
  // Stays true until the first Activate: meanwhile SetFieldState enables boxes without moving the
  // focus.
  Activating = true;
  // Decided once for the life of the form. An empty selection counts as multi-file too, since only
  // exactly one selected file gives the single mode.
  MultiFile = Main->LIST_Main->SelectedCount() != 1;

  Heading = PlaceHeading(this, "", kAteWidth);
  LBNAME = Heading.Title;
  LBNAME->SetName("LBNAME");
  lbFilename = PlaceLabel(this, this, "- - - - -", 12, 52);
  lbFilename->SetName("lbFilename");
  lbPath = PlaceLabel(this, this, "- - - - -", 12, 68);
  lbPath->SetName("lbPath");
  IMG_ART = Place<TImage>(this, this, kAteWidth - 52, 54, 16, 16);
  IMG_ART->SetName("IMG_ART");
  IMG_ART->SetHint("Image Exists");
  IMG_LYR = Place<TImage>(this, this, kAteWidth - 30, 54, 16, 16);
  IMG_LYR->SetName("IMG_LYR");
  IMG_LYR->SetHint("Lyrics Exists");
  Main->IMG_TREE->GetBitmap(20, IMG_ART->Picture()->Bitmap());
  Main->IMG_TREE->GetBitmap(21, IMG_LYR->Picture()->Bitmap());

  PAGES = Place<THuePageControl>(this, this, 8, 88, 584, 404);
  PAGES->SetName("PAGES");
  auto page = [this](const char* Name, const char16_t* Caption) {
    THueTabSheet* p = PAGES->NewPage();
    p->SetName(Name);
    p->SetCaption(Caption);
    return p;
  };
  TabCommon = page("TabCommon", u"Common");
  TabComment = page("TabComment", u"Comment");
  TabLyrics = page("TabLyrics", u"Lyrics");

  auto wire = [this](THueCheckBox* Check) {
    // The check box's Tag is read at the click and tells SetFieldState which text control to
    // enable. The lambda keeps the pointer, which stays valid because the form owns the check box.
    Check->OnClick = [this, Check](TObject*) { SetFieldState(static_cast<int>(Check->Tag()), Check->GetChecked()); };
  };
  for (const TGroupPlace& g : kGroups) {
    const int rows = g.Last - g.First + 1;
    // The group's children are placed relative to the group, so y starts again at 18 in each.
    THueGroupBox* group = PlaceGroup(this, TabCommon, g.Caption, g.X, g.Y, 282, 22 + rows * kRow);
    for (int i = g.First; i <= g.Last; ++i) {
      const TFieldInfo& f = kLineFields[i];
      const int y = 18 + (i - g.First) * kRow;
      THueCheckBox* check = PlaceCheck(this, group, u"", 6, y + 2, 16, f.Tag);
      check->SetName(std::string("cb") + f.Name);
      wire(check);
      auto* label = new TLabel(this);
      label->SetParent(group);
      label->SetCaption(f.Label);
      label->SetLeft(24);
      label->SetTop(y + 4);
      auto* box = Place<TUniComboBox>(this, group, 100, y, 174, 21);
      box->SetName(std::string("ed") + f.Name);
      box->SetTag(f.Tag);
      Checks[i] = check;
      Boxes[i] = box;
    }
  }
  // The tags 30 and 31 lie outside the 1 to 20 of the one-line boxes; SetFieldState tests for them
  // by number.
  cbComment = PlaceCheck(this, TabComment, u"Use Comment", 6, 6, 200, 30);
  cbComment->SetName("cbComment");
  wire(cbComment);
  edComment = Place<TUniMemo>(this, TabComment, 6, 28, 564, 340);
  edComment->SetName("edComment");
  edComment->SetTag(30);
  cbLyrics = PlaceCheck(this, TabLyrics, u"Use Lyrics", 6, 6, 200, 31);
  cbLyrics->SetName("cbLyrics");
  wire(cbLyrics);
  edLyrics = Place<TUniMemo>(this, TabLyrics, 6, 28, 564, 340);
  edLyrics->SetName("edLyrics");
  edLyrics->SetTag(31);
  for (TUniMemo* memo : {edComment, edLyrics}) memo->SetScrollBars(ssVertical);

  PANEL_DropImage = Place<TPanel>(this, this, 604, 110, 150, 150);
  PANEL_DropImage->SetName("PANEL_DropImage");
  PANEL_DropImage->SetBevelOuter(bvLowered);
  IMG = Place<TImage>(this, PANEL_DropImage, 2, 2, 146, 146);
  IMG->SetName("IMG");
  IMG->SetStretch(true);
  IMG->SetProportional(true);
  IMG->SetCenter(true);
  // Tag 21 has no text control, so a click on this box changes nothing in SetFieldState; its tick
  // matters only when SaveTag reads it.
  cbImage = PlaceCheck(this, this, u"Image", 604, 266, 120, 21);
  cbImage->SetName("cbImage");
  wire(cbImage);
  HuePopupButton3 = PlaceButton(this, this, "Open Image", 604, 292, 150);
  HuePopupButton2 = PlaceButton(this, this, "Save Image", 604, 322, 150);
  HuePopupButton1 = PlaceButton(this, this, "Clear Image", 604, 352, 150);
  HuePopupButton3->SetHint("Open Image");
  HuePopupButton2->SetHint("Save Image");
  HuePopupButton1->SetHint("Clear Image");
  HuePopupButton3->OnClick = [this](TObject* S) { HuePopupButton3Click(S); };
  HuePopupButton2->OnClick = [this](TObject* S) { HuePopupButton2Click(S); };
  HuePopupButton1->OnClick = [this](TObject* S) { HuePopupButton1Click(S); };
  OpenPictureDialog = new TOpenDialog(this);
  OpenPictureDialog->Filter = kPictureFilter;
  SavePictureDialog = new TSaveDialog(this);
  SavePictureDialog->Filter = kPictureFilter;
  Drop_IMG = new TUOTextTarget(this);
  Drop_IMG->SetName("Drop_IMG");
  Drop_IMG->SetAcceptTextFormats({dtfFiles});
  Drop_IMG->SetAcceptorControl(PANEL_DropImage);
  Drop_IMG->OnDrop = [this](TObject*, TWinControl*, const std::string&, int, int) {
    std::vector<std::string> files;
    // The names are copied out of the drop target, so Drop_IMGDrop depends on nothing but a plain
    // list; a null list gives an empty one.
    if (TStrings* list = Drop_IMG->GetDroppedFiles())
      for (int i = 0; i < list->Count(); ++i) files.push_back(list->Strings(i));
    Drop_IMGDrop(files);
  };

  btP = PlaceButton(this, this, "P&rev", 8, kAteHeight - 36, 60);
  btSP = PlaceButton(this, this, "Save and &Prev", 72, kAteHeight - 36, 96);
  btSN = PlaceButton(this, this, "Save and &Next", 172, kAteHeight - 36, 96);
  btN = PlaceButton(this, this, "N&ext", 272, kAteHeight - 36, 60);
  btS = PlaceButton(this, this, "&Save", kAteWidth - 166, kAteHeight - 36, 75);
  btC = PlaceButton(this, this, "&Cancel", kAteWidth - 83, kAteHeight - 36, 75, 0, mrCancel);
  btS->OnClick = [this](TObject* S) { btSClick(S); };
  btP->OnClick = [this](TObject* S) { btPClick(S); };
  btN->OnClick = [this](TObject* S) { btNClick(S); };
  btSP->OnClick = [this](TObject* S) { btSPClick(S); };
  btSN->OnClick = [this](TObject* S) { btSNClick(S); };

  // The ticks choose fields only in multi-file mode. A single file is saved with its text fields
  // all selected, so the boxes are hidden.
  AllChecks([this](THueCheckBox* c) { c->SetVisible(MultiFile); });
  TTagFieldMask mask;
  if (MultiFile) {
    // Moving from file to file makes no sense for a whole selection, so only Save and Cancel
    // remain.
    for (TButton* b : {btSP, btSN, btN, btP}) b->SetEnabled(false);
    // The ticks of the last multi-file save, stored there by SaveTag.
    mask = Main->AdvEditorFields;
    LBNAME->SetCaption("Advanced Multi file Tag Editor");
  } else {
    Main->AudioFile->SelectAllFields(mask);
    LBNAME->SetCaption("Advanced Tag Editor");
  }
  for (std::size_t i = 0; i < kLineFields.size(); ++i) Checks[i]->SetChecked(mask[kLineFields[i].Flag]);
  cbImage->SetChecked(mask[tfImage]);
  cbComment->SetChecked(mask[tfComment]);
  cbLyrics->SetChecked(mask[tfLyrics]);
  // Applied to each box explicitly, whatever its tick: a single file's fields are all enabled, a
  // multi-file one's only when ticked.
  AllChecks([this](THueCheckBox* c) { SetFieldState(static_cast<int>(c->Tag()), !MultiFile || c->GetChecked()); });

  // Runs before the drop-down lists are filled, so that the texts kept and restored below are the
  // loaded tag's.
  LoadFile();
  SetCaption("Norlith Tagvane 2");
  TQuickList& lists = Main->AudioFile->QuickList();
  // The text is read before the items are added and set again afterwards, so the loaded value
  // survives whatever adding items does to the box.
  auto fill = [](TUniComboBox* B, const TWideStringList& List) {
    const std::u16string text = B->Text();
    for (int i = 0; i < List.Count(); ++i) B->Items()->Add(List.Get(i));
    B->SetText(text);
  };
  fill(Box("Album"), lists.Albums);
  fill(Box("Artist"), lists.Artists);
  fill(Box("Year"), lists.Years);
  fill(Box("Title"), lists.Titles);
  // Filled apart from the others because the genre list holds UTF-8 strings, which must be
  // converted first.
  TUniComboBox* genre = Box("Genre");
  const std::u16string text = genre->Text();
  for (int i = 0; i < lists.Genres.Count(); ++i) genre->Items()->Add(UTF8ToWide(lists.Genres.Strings(i)));
  genre->SetText(text);
}

TFormAdvTagEditor::~TFormAdvTagEditor() = default;

// Gives null for a name no field has. The callers here use the result unchecked, so the names they
// pass must match the Name column of the tag field table.
TUniComboBox* TFormAdvTagEditor::Box(const char* Name) const {
  for (std::size_t i = 0; i < kLineFields.size(); ++i)
    if (std::string(kLineFields[i].Name) == Name) return Boxes[i];
  return nullptr;
}

void TFormAdvTagEditor::AllChecks(const std::function<void(THueCheckBox*)>& Each) const {
  for (THueCheckBox* c : Checks) Each(c);
  for (THueCheckBox* c : {cbImage, cbComment, cbLyrics}) Each(c);
}

void TFormAdvTagEditor::Activate() {
  TForm::Activate();
  if (!Activating) return;
  // The stored page number is used only when such a page exists; otherwise the page control keeps
  // its current page. Later activations return above, so coming back to the window does not change
  // the page.
  const int page = FMain->Options->ATE_ActuveTab;
  if (page >= 0 && page < PAGES->PageCount()) PAGES->SetActivePageIndex(page);
  Activating = false;
}

// Greys or opens the text control that belongs to a check box. Once the form has been activated,
// enabling a field also moves the focus into it, ready for typing.
void TFormAdvTagEditor::SetFieldState(int Tag, bool Enabled) {
  const TColor color = FMain->AudioFile->SysTools().EditColor(Enabled);
  TWinControl* control = nullptr;
  if (Tag >= 1 && Tag <= 20) control = Boxes[Tag - 1];
  if (Tag == 30) control = edComment;
  if (Tag == 31) control = edLyrics;
  if (!control) return;
  control->SetEnabled(Enabled);
  control->SetColor(color);
  if (Enabled && !Activating && control->CanFocus()) control->SetFocus();
}

// Returns true only when the picture is on show. On failure the box is emptied and the error
// shown, and the callers must leave PictureFile as it was.
bool TFormAdvTagEditor::ShowPicture(const std::string& File) {
  try {
    IMG->Picture()->LoadFromFile(File);
    return true;
  } catch (const Exception& e) {
    IMG->Picture()->SetGraphic(nullptr);
    ShowError(e.Message);
  } catch (const std::exception& e) {
    IMG->Picture()->SetGraphic(nullptr);
    ShowError(e.what());
  }
  return false;
}

void TFormAdvTagEditor::LoadFile() {
  TAudioFile& engine = *FMain->AudioFile;
  TMyNodeData* row = FMain->GetFocusedFileData();
  // Without a focused row the engine keeps its file name, and that file is loaded again.
  if (row) engine.FileName = UTF8ToWide(row->FullFileName);
  // A failed load is not reported: the form goes on and shows whatever the engine's Tag then
  // holds.
  try {
    engine.LoadFile();
  } catch (...) {
  }
  // Everything of the previous file is cleared first, so that a file without a picture does not
  // inherit the last one's, nor its PictureChanged.
  for (TUniComboBox* b : Boxes) b->SetText(u"");
  edComment->SetText(u"");
  edLyrics->SetText(u"");
  IMG->Picture()->SetGraphic(nullptr);
  PictureFile.clear();
  PictureChanged = false;
  lbFilename->SetCaption("- - - - -");
  lbPath->SetCaption("- - - - -");
  IMG_ART->SetVisible(false);
  IMG_LYR->SetVisible(false);

  const std::string name = WideToUTF8(engine.FileName);
  if (MultiFile) {
    lbFilename->SetCaption("[Multi file Mode]");
  } else {
    lbFilename->SetCaption(ExtractFileName(name));
    lbPath->SetCaption(ExtractFilePath(name));
  }
  const TTagFull& t = engine.Tag;
  // The engine hands the picture over as a file; when that fails the name stays empty and the box
  // too. PictureChanged stays false, since this is the file's own picture.
  if (t.ExistsArt) {
    std::string temp;
    try {
      temp = engine.GetImageFile();
    } catch (...) {
    }
    // A picture that cannot be shown leaves the box empty; the file's picture stays as
    // it is unless the user replaces or clears it.
    if (!temp.empty() && ShowPicture(temp)) PictureFile = temp;
  }
  if (!MultiFile) {
    IMG_ART->SetVisible(t.ExistsArt);
    IMG_LYR->SetVisible(t.ExistsLyrics);
  }
  Box("Track")->SetText(UTF8ToWide(std::string(t.Track)));
  Box("BPM")->SetText(UTF8ToWide(std::to_string(t.BPM)));
  Box("Title")->SetText(t.Title);
  Box("Subtitle")->SetText(t.Subtitle);
  Box("Genre")->SetText(UTF8ToWide(t.Genre));
  Box("Remixed")->SetText(t.Remixed);
  Box("Album")->SetText(t.Album);
  Box("OrAlbum")->SetText(t.OrAlbum);
  Box("Year")->SetText(t.Year);
  Box("Language")->SetText(UTF8ToWide(t.Language));
  Box("CatDescr")->SetText(t.CatDescr);
  Box("Artist")->SetText(t.Artist);
  Box("OrArtist")->SetText(t.OrArtist);
  Box("Band")->SetText(t.Band);
  Box("Conductor")->SetText(t.Conductor);
  Box("Lyricist")->SetText(t.Lyricist);
  Box("OrLyricist")->SetText(t.OrLyricist);
  Box("Composer")->SetText(t.Composer);
  Box("Copyright")->SetText(t.Copyright);
  Box("Link")->SetText(t.Link);
  edComment->SetText(t.Comment);
  edLyrics->SetText(t.Lyrics);

  // A picture left in the engine by a drop elsewhere replaces the file's own. This must come after
  // the resets above, which would undo TakePicture's PictureChanged. The name is cleared so that
  // the next LoadFile does not apply it to another file.
  const std::u16string& dropped = engine.DroppedImage;
  if (!dropped.empty() && TImgArt::IsImageFile(dropped)) {
    TakePicture(WideToUTF8(dropped));
    engine.DroppedImage.clear();
    cbImage->SetChecked(true);
  }
}

bool TFormAdvTagEditor::CheckBPM(std::int32_t& Value) {
  TUniComboBox* box = Box("BPM");
  // A blank box is no number either: the loaded tag always shows one, so blank means the
  // user erased it, and nothing is written until the box holds a number again.
  const std::string text = WideToUTF8(box->Text());
  int number = 0;
  // Surrounding blanks are allowed: " 120 " gives 120. Value is written only on success.
  if (TryStrToInt(Trim(text), number)) {
    Value = number;
    return true;
  }
  ShowError("'" + text + "' is not a valid integer value");
  // The box may be on a hidden page, and a control there cannot take the focus, so its page is
  // shown first.
  PAGES->SetActivePage(TabCommon);
  if (box->CanFocus()) box->SetFocus();
  return false;
}

bool TFormAdvTagEditor::SaveTag() {
  TAudioFile& engine = *FMain->AudioFile;
  std::int32_t bpm = 0;
  // Checked before the engine's record is touched, so a bad number leaves the tag and field mask
  // as they were.
  if (!CheckBPM(bpm)) return false;
  engine.SelectNoFields(engine.Fields);
  TTagFull& t = engine.Tag;
  // Cut to 12 UTF-16 units before the conversion, so the UTF-8 text may be longer in bytes.
  // TrackNum is then taken from the stored text, not from the box, so that the two agree.
  t.Track = WideToUTF8(Box("Track")->Text().substr(0, 12));
  t.TrackNum = LeadingNumber(std::string(t.Track));
  t.BPM = bpm;
  t.Title = Box("Title")->Text();
  t.Subtitle = Box("Subtitle")->Text();
  t.Genre = WideToUTF8(Box("Genre")->Text());
  t.Remixed = Box("Remixed")->Text();
  t.Album = Box("Album")->Text();
  t.OrAlbum = Box("OrAlbum")->Text();
  t.Year = Box("Year")->Text();
  t.Language = WideToUTF8(Box("Language")->Text());
  t.CatDescr = Box("CatDescr")->Text();
  t.Artist = Box("Artist")->Text();
  t.OrArtist = Box("OrArtist")->Text();
  t.Band = Box("Band")->Text();
  t.Conductor = Box("Conductor")->Text();
  t.Lyricist = Box("Lyricist")->Text();
  t.OrLyricist = Box("OrLyricist")->Text();
  t.Composer = Box("Composer")->Text();
  t.Copyright = Box("Copyright")->Text();
  t.Link = Box("Link")->Text();
  t.Comment = edComment->Text();
  t.Lyrics = edLyrics->Text();

  TTagFieldMask& fields = engine.Fields;
  // The record above holds the boxes' texts even for unticked fields. Only the mask set here tells
  // which of them count, which keeps the focused file's other values from being selected for the
  // whole selection.
  if (MultiFile) {
    if (cbImage->GetChecked()) engine.SetImageFile(PictureFile);
    for (std::size_t i = 0; i < kLineFields.size(); ++i) fields[kLineFields[i].Flag] = Checks[i]->GetChecked();
    fields[tfImage] = cbImage->GetChecked();
    fields[tfComment] = cbComment->GetChecked();
    fields[tfLyrics] = cbLyrics->GetChecked();
    // Remembers the choice of fields in the main window, where the constructor reads it for the
    // next multi-file edit.
    engine.GetFieldMask(FMain->AdvEditorFields);
  } else {
    engine.SelectAllFields(fields);
    // The picture is written only when the user changed it: the file's own picture
    // (also one the picture classes cannot show) stays byte for byte.
    if (PictureChanged) engine.SetImageFile(PictureFile);
    else fields[tfImage] = false;
  }
  // Must come last: it works on the engine, whose record, mask and picture have to be complete by
  // now.
  FMain->SaveTagExecute();
  return true;
}

// A file that cannot be shown is not taken: PictureFile and PictureChanged keep their values and
// the engine is not told of it. PictureChanged is what makes SaveTag write the picture in
// single-file mode.
void TFormAdvTagEditor::TakePicture(const std::string& File) {
  if (!ShowPicture(File)) return;
  FMain->AudioFile->SetImageFile(File);
  PictureFile = File;
  PictureChanged = true;
}

void TFormAdvTagEditor::HuePopupButton3Click(TObject*) {
  if (!OpenPictureDialog->Execute()) return;
  TakePicture(OpenPictureDialog->FileName);
}

void TFormAdvTagEditor::HuePopupButton2Click(TObject*) {
  if (!SavePictureDialog->Execute()) return;
  try {
    SavePictureAs(*IMG->Picture(), SavePictureDialog->FileName);
  } catch (const Exception& e) {
    ShowError(e.Message);
  }
}

void TFormAdvTagEditor::HuePopupButton1Click(TObject*) {
  IMG->Picture()->SetGraphic(nullptr);
  PictureFile.clear();
  // Clearing counts as a change: SaveTag then passes the empty name to the engine and leaves the
  // image field selected, instead of keeping the file's picture.
  PictureChanged = true;
}

// The first image file among those dropped is tried and the rest ignored, even if it then fails to
// load. A drop without any image file changes nothing.
void TFormAdvTagEditor::Drop_IMGDrop(const std::vector<std::string>& Files) {
  for (const std::string& file : Files)
    if (TImgArt::IsImageFile(UTF8ToWide(file))) {
      TakePicture(file);
      cbImage->SetChecked(true);
      return;
    }
}

// Closes the form with mrOk but does not call SaveTag itself. A wrong BPM keeps the form open,
// with the box ready to be corrected.
void TFormAdvTagEditor::btSClick(TObject*) {
  std::int32_t bpm = 0;
  if (CheckBPM(bpm)) SetModalResult(mrOk);
}

void TFormAdvTagEditor::btPClick(TObject*) {
  // The action moves the main window's focus, from which LoadFile then takes the file. Edits in
  // the boxes are not saved and are overwritten.
  FMain->actPrevFile->Execute();
  LoadFile();
}

void TFormAdvTagEditor::btNClick(TObject*) {
  FMain->actNextFile->Execute();
  LoadFile();
}

void TFormAdvTagEditor::btSPClick(TObject*) {
  std::int32_t bpm = 0;
  // Checked here although SaveTag checks again: its answer is dropped by the lambda, so a bad
  // number found only there could not stop the move.
  if (!CheckBPM(bpm)) return;
  FMain->EditorSaveAndMove(false, MultiFile, [this] { SaveTag(); });
  LoadFile();
}

void TFormAdvTagEditor::btSNClick(TObject*) {
  std::int32_t bpm = 0;
  if (!CheckBPM(bpm)) return;
  // The same steps as btSPClick, with true for the other direction; LoadFile then shows the row
  // that has the focus.
  FMain->EditorSaveAndMove(true, MultiFile, [this] { SaveTag(); });
  LoadFile();
}
