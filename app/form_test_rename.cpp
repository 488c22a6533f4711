// The two mask previews: the mask box and the list of each file's result of a rename or of file
// name to tag.
#include "app/form_test_rename.h"

#include "engine/QUMA.h"
#include "engine/forms/FormParts.h"
#include "hue/controls/HueCombos.h"
#include "hue/controls/HuePopBtn.h"
#include "platform/rtl/SysUtils.h"
#include "tags/Unicode.h"

using namespace engineforms;

namespace {

// Stored geometry outside these bounds is taken as lost.
constexpr int kLargestStoredPosition = 3000;
// Stands in for a stored Top or Left that is zero, negative or above 3000, each judged on its own:
// a Left of 3200 becomes 100, while 3000 is kept.
constexpr int kFallbackPosition = 100;
// Column widths and positions apply only from 1 to 999.
bool ColumnValueApplies(int Value) { return Value > 0 && Value < 1000; }

}  // namespace

// Makes only the heading and the state file object. The derived constructor must still set the
// edit mode, list file and mask option and call BuildControls, because the list and mask box are
// null until then.
TMaskPreviewForm::TMaskPreviewForm(TComponent* AOwner, TAudioFile& Engine, const std::string& Name,
                                   const std::string& Caption, const std::string& Title, const std::string& StateFile,
                                   int Width, int Height)
    : TForm(AOwner), FEngine(Engine) {
  SetUpDialog(this, Name, Caption, bsSizeToolWin, Width, Height);
  HeadingTitle = PlaceHeading(this, Title, Width).Title;
  SaveOptions = std::make_unique<TSaveOptions>();
  SaveOptions->FileName = TSaveOptions::GetSetupFileName(StateFile);
}

// The derived part and its rows are already gone here, but the list and its columns still exist,
// so SaveState can read the geometry. Nothing called from here may need CellText or Recompute,
// which are pure virtual in this class.
TMaskPreviewForm::~TMaskPreviewForm() { SaveState(); }

void TMaskPreviewForm::BuildControls(const std::vector<std::pair<std::u16string, int>>& Columns,
                                     const std::u16string& GroupCaption, const std::u16string& OkCaption) {
  const int w = ClientWidth(), h = ClientHeight();
  // The fixed numbers stack the parts from both ends. With a client height of 400 the list runs
  // from 52 to 282, the mask group from 290 to 360, and the buttons start at 368. The anchors keep
  // these distances when the window is resized.
  BuildView(Columns, 8, 52, w - 16, h - 52 - 118);

  gbMask = PlaceGroup(this, this, GroupCaption, 8, h - 110, w - 16, 70);
  gbMask->SetAnchors(TAnchors{akLeft, akRight, akBottom});
  CBMask = PlaceCombo(this, gbMask, 10, 20, w - 16 - 110);
  CBMask->SetAnchors(TAnchors{akLeft, akTop, akRight});
  // With a client width of 530 the group is 514 wide: the mask box ends at 414 and this button
  // runs from 422 to 502.
  btMaskEditor = PlaceButton(this, gbMask, u"Edit", w - 16 - 92, 19, 80);
  btMaskEditor->SetAnchors(TAnchors{akTop, akRight});
  cbFull = PlaceCheck(this, gbMask, u"Show Full path", 10, 46, 200);
  // A repaint is enough, since the rows hold full names and Shown shortens them only when a cell
  // is drawn.
  cbFull->OnClick = [this](TObject*) { RepaintView(); };
  // A choice from the list recomputes (typing does not, until Enter).
  CBMask->OnChange = [this](TObject*) {
    // The index alone does not prove a choice: the box's text must also equal the item at that
    // index, so an edited copy of a listed mask waits for Enter. The range test covers -1, no item
    // chosen.
    const int i = CBMask->ItemIndex();
    if (i >= 0 && i < CBMask->Items()->Count() && CBMask->Items()->GetString(i) == CBMask->GetWideText()) Recompute();
  };
  CBMask->OnKeyPress = [this](TObject*, char16_t& Key) {
    if (Key != u'\r') return;
    Key = 0;
    Recompute();
  };

  btOK = PlaceButton(this, this, OkCaption, w - 170, h - 32, 75, 0, mrOk);
  btCancel = PlaceButton(this, this, u"Cancel", w - 89, h - 32, 75, 0, mrCancel);
  for (THuePopupButton* b : {btOK, btCancel}) b->SetAnchors(TAnchors{akRight, akBottom});
  btMaskEditor->OnClick = [this](TObject*) { EditMask(); };
  // The window's own keys (with key preview, also those of its controls).
  OnKeyPress = [this](TObject*, char16_t& Key) {
    if (Key == 27) {
      SetModalResult(mrCancel);
      Key = 0;
    } else if (Key == u'\r' && KeyPreview() && (ActiveControl() == CBMask)) {
      // With key preview the window sees Enter before the mask box does. Clearing the key keeps
      // the box's own handler from recomputing a second time; without key preview that handler
      // does the work alone.
      Key = 0;
      Recompute();
    }
  };
}

void TMaskPreviewForm::AddMask(const std::u16string& Mask) { CBMask->Items()->Add(Mask); }

// Does nothing while the box cannot take the focus.
void TMaskPreviewForm::FocusMask() {
  if (CBMask->CanFocus()) CBMask->SetFocus();
}

// Asks for no new rows itself; a caller that needs them calls Recompute afterwards, as EditMask
// does.
void TMaskPreviewForm::SetMask(const std::u16string& Mask) { CBMask->SetText(Mask); }

std::u16string TMaskPreviewForm::GetMask() const { return CBMask->GetWideText(); }

// Cuts after the last slash of either kind, so "C:\Music\a.mp3" gives "a.mp3". A name without a
// separator comes back whole.
std::u16string TMaskPreviewForm::Shown(const std::u16string& FullName) const {
  if (cbFull->GetChecked()) return FullName;
  const size_t slash = FullName.find_last_of(u"/\\");
  return slash == std::u16string::npos ? FullName : FullName.substr(slash + 1);
}

void TMaskPreviewForm::EditMask() {
  std::string result;
  FEngine.EditMask(FEditMode, FListFile, result);
  if (FEngine.Confirmed) {
    // Writes straight into the caller's string, which therefore has to outlive the window.
    if (FMaskOption) *FMaskOption = result;
    SetMask(UTF8ToWide(result));
  }
  // Also runs when the editor was not confirmed, then with the text the mask box already had.
  Recompute();
}

// Only the first show reads the state file, so showing the window again does not throw away a
// place or size the user has set since.
void TMaskPreviewForm::DoShow() {
  TForm::DoShow();
  if (!FirstShow) return;
  FirstShow = false;
  LoadState();
}

void TMaskPreviewForm::LoadState() {
  TSaveOptions& s = *SaveOptions;
  if (!s.LoadFromFile()) return;
  try {
    auto value = [&s](const std::string& Key) { return TSaveOptions::ValueToInt(s.ReadString(Key)); };
    int top = value("Top:"), left = value("Left:");
    if (top <= 0 || top > kLargestStoredPosition) top = kFallbackPosition;
    if (left <= 0 || left > kLargestStoredPosition) left = kFallbackPosition;
    // The stored place counts, not the designed centring; the minimum size holds against
    // a missing or tiny stored size.
    SetPosition(poDesigned);
    // "Heigth:" has to be spelled as in SaveState; changing it in one place only would lose the
    // stored height.
    SetBounds(left, top, value("Width:"), value("Heigth:"));
    for (int n = 0; n < ColumnCount(); ++n) {
      const int width = value("CW" + std::to_string(n) + ":");
      const int position = value("CP" + std::to_string(n) + ":");
      if (ColumnValueApplies(width)) SetColumnWidth(n, width);
      if (ColumnValueApplies(position)) SetColumnPosition(n, position);
    }
  } catch (...) {
    // A damaged file leaves the rest of the designed geometry.
  }
}

// Works once: the options object is released at the end, even after a failed write, and a later
// call returns at once. Exceptions must not leave this method because the destructor calls it, and
// one escaping there would end the program.
void TMaskPreviewForm::SaveState() {
  if (!SaveOptions) return;
  try {
    TSaveOptions& s = *SaveOptions;
    s.WriteInteger("Top:", Top());
    s.WriteInteger("Left:", Left());
    s.WriteInteger("Width:", Width());
    s.WriteInteger("Heigth:", Height());
    for (int n = 0; n < ColumnCount(); ++n) {
      s.WriteInteger("CW" + std::to_string(n) + ":", ColumnWidth(n));
      s.WriteInteger("CP" + std::to_string(n) + ":", ColumnPosition(n));
    }
    s.SaveToFile();
  } catch (...) {
  }
  SaveOptions.reset();
}

// ---- Rename preview

TForm_Test_Rename::TForm_Test_Rename(TComponent* AOwner, TAudioFile& Engine, const std::string& ListFile,
                                     std::string& MaskOption)
    : TMaskPreviewForm(AOwner, Engine, "Form_Test_Rename", "Test : Rename Files", "Rename files", "frf_frm.cfg", 530,
                       250 + 150) {
  FEditMode = 0;
  FListFile = ListFile;
  FMaskOption = &MaskOption;
  // LoadState relies on these limits when the stored size is missing or too small.
  Constraints()->SetMinWidth(530);
  Constraints()->SetMinHeight(250);
  BuildControls({{u"Before Rename", 320}, {u"After Rename", 400}}, u"Rename Mask", u"Rename");
  SetKeyPreview(true);
}

void TForm_Test_Rename::AddRow(const std::u16string& OldName, const std::u16string& NewName) {
  FRows.emplace_back(OldName, NewName);
}

void TForm_Test_Rename::Recompute() {
  // The engine needs the current mask before PreviewRename builds the new names.
  FEngine.Mask = GetMask();
  LockView(true);
  // The rows change only while the list is locked, and ShowRows then gives it the new count before
  // the lock ends.
  ClearRows();
  // The engine numbers the rows from its counter and puts the counter back, so that the
  // rename that follows gives the names shown here.
  for (const auto& [oldName, newName] : FEngine.PreviewRename()) AddRow(oldName, newName);
  ShowRows(FRows.size());
  LockView(false);
}

std::u16string TForm_Test_Rename::CellText(unsigned Row, int Column) const {
  enum { kBefore, kAfter };  // the columns "Before Rename" and "After Rename"
  if (Row >= FRows.size()) return u"";
  const auto& [oldName, newName] = FRows[Row];
  if (Column == kBefore) return Shown(oldName);
  // An empty new name, or one starting with '[', is shown as it is; Shown could otherwise cut it
  // at a slash inside the text.
  if (Column == kAfter) return newName.empty() || newName[0] == u'[' ? newName : Shown(newName);
  return u"";
}

// ---- File name to tag preview

TForm_TestFilenameToTag::TForm_TestFilenameToTag(TComponent* AOwner, TAudioFile& Engine, const std::string& ListFile,
                                                 std::string& MaskOption)
    : TMaskPreviewForm(AOwner, Engine, "Form_TestFilenameToTag", "Test : Filename to Tag", "File name to Tag",
                       "fnt_frm.cfg", 640, 300 + 100) {
  FEditMode = 1;
  FListFile = ListFile;
  FMaskOption = &MaskOption;
  BuildControls({{u"File name", 200},
                 {u"Track", 50},
                 {u"Title", 80},
                 {u"Album", 80},
                 {u"Artist", 80},
                 {u"Year", 50},
                 {u"Genre", 60},
                 {u"Comment", 80}},
                u"Mask", u"Write Tags");
  Constraints()->SetMinWidth(500);
  Constraints()->SetMinHeight(300);
  SetKeyPreview(false);
}

void TForm_TestFilenameToTag::AddRow(const TMyNodeData& Data) { FRows.push_back(Data); }

void TForm_TestFilenameToTag::Recompute() {
  LockView(true);
  ClearRows();
  const std::string mask = WideToUTF8(GetMask());
  // The same field set decides below which values are copied into a row.
  FEngine.GetMaskFields(mask, FEngine.Fields);
  const TTagFieldMask& fields = FEngine.Fields;
  // One row object serves all files. Fields the mask lacks are never assigned and stay empty;
  // those it has are overwritten for each file, so no value carries over from the file before.
  TMyNodeData row;
  for (int i = 0; i < FEngine.Files.Count(); ++i) {
    // The engine's FileName is set for each file in turn and not put back after the loop.
    FEngine.FileName = FEngine.Files.Get(i);
    FEngine.FilenameToTag(mask);
    const TTagFull& tag = FEngine.Tag;
    if (fields[tfArtist]) row.Artist = tag.Artist;
    if (fields[tfAlbum]) row.Album = tag.Album;
    if (fields[tfTitle]) row.Title = tag.Title;
    if (fields[tfYear]) row.Year = WideToUTF8(tag.Year);
    // A track text of "123456789012345" is kept as "123456789012"; shorter or empty texts pass
    // unchanged.
    if (fields[tfTrack]) row.Track = tag.Track.str().substr(0, 12);
    if (fields[tfGenre]) row.Genre = tag.Genre;
    if (fields[tfComment]) row.Comment = tag.Comment;
    row.FullFileName = WideToUTF8(FEngine.FileName);
    row.FileName = ExtractFileName(row.FullFileName);
    AddRow(row);
  }
  ShowRows(FRows.size());
  LockView(false);
}

std::u16string TForm_TestFilenameToTag::CellText(unsigned Row, int Column) const {
  if (Row >= FRows.size()) return u"";
  const TMyNodeData& d = FRows[Row];
  // The case numbers follow the column order given to BuildControls, so a column added or moved
  // there needs the same change here. The first column uses the full name, so that "Show Full
  // path" can work without a new parse.
  switch (Column) {
    case 0: return Shown(UTF8ToWide(d.FullFileName));
    case 1: return UTF8ToWide(d.Track);
    case 2: return d.Title;
    case 3: return d.Album;
    case 4: return d.Artist;
    case 5: return UTF8ToWide(d.Year);
    case 6: return UTF8ToWide(d.Genre);
    case 7: return d.Comment;
    default: return u"";
  }
}
