// The ID3v1/ID3v2 editor: the two tag columns side by side, their copy buttons and the save of the
// ticked fields of several files.
#include "app/form_id3v1_id3v2.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "shared/MyNodeData.h"
#include "app/form_main.h"
#include "engine/FormatKinds.h"
#include "engine/QUMA.h"
#include "grove/GroveTrees.h"
#include "hue/controls/HueImgLst.h"
#include "platform/rtl/SysUtils.h"
#include "settings/QorOptions.h"
#include "tags/QUMA_ID3v1.h"
#include "tags/Unicode.h"

using namespace appforms;

namespace {

// The button row hangs from the bottom edge (412 - 32 = 380) and Save and Close also from the
// right one, so they follow a change of these sizes. The two columns stand at fixed positions and
// end at 284 + 268 = 552, so the width cannot go below that.
constexpr int kId3Width = 560;
constexpr int kId3Height = 412;
constexpr const char16_t* kLabels[TFormID3v1ID3v2::kFieldCount] = {u"Track", u"Title", u"Album",  u"Artist",
                                                                   u"Year",  u"Genre", u"Comment"};
// These give the component names, such as "edTrack1" or "cbGenre2". Their order must match kLabels
// and kFlags, and ShowColumn and CollectColumn address the rows by literal index (5 is the genre),
// so a reordering has to touch all of them.
constexpr const char* kNames[TFormID3v1ID3v2::kFieldCount] = {"Track", "Title", "Album",  "Artist",
                                                              "Year",  "Genre", "Comment"};

// The 148 standard genre names, sorted.
std::vector<std::string> SortedStandardGenres() {
  // After the sort a name's position is no longer its ID3v1 genre number, which is why ShowColumn
  // finds the entry by text and CollectColumn hands on the text, not the index.
  std::vector<std::string> names;
  for (int i = 0; i < 148; ++i) names.push_back(GenreName(static_cast<std::uint8_t>(i)));
  std::sort(names.begin(), names.end(),
            [](const std::string& A, const std::string& B) { return AnsiCompareText(A, B) < 0; });
  return names;
}

// Replaces the drop-down entries but keeps what the box shows: the text is held aside and put back
// after the refill, so the lists can be filled once a file is already loaded.
void FillBox(TUniComboBox* Box, const TWideStringList& List) {
  const std::u16string text = Box->Text();
  Box->Items()->Clear();
  for (int i = 0; i < List.Count(); ++i) Box->Items()->Add(List.Get(i));
  Box->SetText(text);
}

}  // namespace

TFormID3v1ID3v2::TFormID3v1ID3v2(TFormMain* Main) : TForm(Main), FMain(Main) {
  SetUpDialog(this, "FormID3v1ID3v2", "Tag Editor (ID3v1 and ID3v2)", kId3Width, kId3Height);
  SetDialogKeys(this, false);
  Activating = true;
  MultiFile = Main->LIST_Main->SelectedCount() != 1;

  Heading = PlaceHeading(this, "", kId3Width);
  LBNAME = Heading.Title;
  LBNAME->SetName("LBNAME");
  lbFilename = PlaceLabel(this, this, "- - - -", 12, 52);
  lbFilename->SetName("lbFilename");
  lbPath = PlaceLabel(this, this, "- - - -", 12, 68);
  lbPath->SetName("lbPath");
  IMG_ART = Place<TImage>(this, this, kId3Width - 52, 54, 16, 16);
  IMG_ART->SetName("IMG_ART");
  IMG_ART->SetHint("Image Exists");
  IMG_LYR = Place<TImage>(this, this, kId3Width - 30, 54, 16, 16);
  IMG_LYR->SetName("IMG_LYR");
  IMG_LYR->SetHint("Lyrics Exists");
  Main->IMG_TREE->GetBitmap(20, IMG_ART->Picture()->Bitmap());
  Main->IMG_TREE->GetBitmap(21, IMG_LYR->Picture()->Bitmap());

  for (int c = 0; c < 2; ++c) {
    const int x = 8 + c * 276;
    THueGroupBox* group = PlaceGroup(this, this, u"", x, 88, 268, 250);
    THueCheckBox* version = PlaceCheck(this, group, c == 0 ? u"ID3v1" : u"ID3v2", 10, 10, 120, c + 1);
    version->SetName(c == 0 ? "cbV1" : "cbV2");
    version->OnClick = [this](TObject*) { ApplyVersionRule(); };
    (c == 0 ? cbV1 : cbV2) = version;
    for (int i = 0; i < kFieldCount; ++i) {
      // The Tag packs column and row, and SetFieldState unpacks it: the ID3v2 genre (c = 1, i = 5)
      // gets 26. The check box and its edit box share the number.
      const int tag = (c + 1) * 10 + i + 1;
      const int y = 36 + i * 28;
      THueCheckBox* check = PlaceCheck(this, group, u"", 8, y + 2, 16, tag);
      check->SetName(std::string("cb") + kNames[i] + std::to_string(c + 1));
      // The pointer is captured by value because the loop variable is gone by the time a click
      // arrives.
      check->OnClick = [this, check](TObject*) { SetFieldState(static_cast<int>(check->Tag()), check->GetChecked()); };
      auto* label = new TLabel(this);
      label->SetParent(group);
      label->SetCaption(WideToUTF8(kLabels[i]));
      label->SetLeft(28);
      label->SetTop(y + 4);
      auto* box = Place<TUniComboBox>(this, group, 88, y, 170, 21);
      box->SetName(std::string("ed") + kNames[i] + std::to_string(c + 1));
      box->SetTag(tag);
      Checks[c][i] = check;
      Boxes[c][i] = box;
    }
    // Both buttons share one handler, which tells them apart by this Tag: 1 writes into ID3v1, 2
    // into ID3v2.
    TButton* copy = PlaceButton(this, this, c == 0 ? "Copy from ID3v2" : "Copy from ID3v1", x, 344, 130, c + 1);
    copy->SetName(c == 0 ? "btCopy1" : "btCopy2");
    copy->OnClick = [this](TObject* Sender) { btCopy1Click(Sender); };
    (c == 0 ? btCopy1 : btCopy2) = copy;
  }
  // ID3v1 can hold a standard genre only: its box picks one of them.
  Boxes[0][5]->SetStyle(csDropDownList);

  btP = PlaceButton(this, this, "P&rev", 8, kId3Height - 32, 60);
  btSP = PlaceButton(this, this, "Save and &Prev", 72, kId3Height - 32, 96);
  btSN = PlaceButton(this, this, "Save and &Next", 172, kId3Height - 32, 96);
  btN = PlaceButton(this, this, "N&ext", 272, kId3Height - 32, 60);
  // Save and Close carry a modal result and get no click handler here, unlike the two "Save and"
  // buttons, whose handlers pass SaveTags on themselves.
  btS = PlaceButton(this, this, "&Save", kId3Width - 166, kId3Height - 32, 75, 0, mrOk);
  btC = PlaceButton(this, this, "&Close", kId3Width - 83, kId3Height - 32, 75, 0, mrCancel);
  btP->OnClick = [this](TObject* S) { btPClick(S); };
  btN->OnClick = [this](TObject* S) { btNClick(S); };
  btSP->OnClick = [this](TObject* S) { btSPClick(S); };
  btSN->OnClick = [this](TObject* S) { btSNClick(S); };

  // Field check boxes show only in multi-file mode.
  for (auto& column : Checks)
    for (THueCheckBox* check : column) check->SetVisible(MultiFile);
  btCopy1->SetVisible(!MultiFile);
  btCopy2->SetVisible(!MultiFile);
  for (TButton* b : {btSP, btSN, btN, btP}) b->SetEnabled(!MultiFile);

  TTagFieldMask mask;
  if (MultiFile) {
    Main->GetQuickEditorFieldMask(mask);
    LBNAME->SetCaption("ID3v1 and ID3v2 Multi file Tag Editor");
  } else {
    // The field check boxes are hidden in this mode, yet CollectColumn still builds the mask from
    // them, so they need their ticks all the same.
    Main->AudioFile->SelectAllFields(mask);
    LBNAME->SetCaption("ID3v1 and ID3v2 Tag Editor");
  }
  // One mask serves both columns, so ID3v1 and ID3v2 start with the same ticks.
  for (auto& column : Checks)
    for (int i = 0; i < kFieldCount; ++i) column[i]->SetChecked(mask[kFlags[i]]);
  for (auto& column : Checks)
    for (THueCheckBox* check : column) SetFieldState(static_cast<int>(check->Tag()), !MultiFile || check->GetChecked());

  // The genre entries must be in place before LoadFile, since ShowColumn searches this list for
  // the ID3v1 genre and would select nothing in an empty one.
  for (const std::string& genre : SortedStandardGenres()) Boxes[0][5]->Items()->Add(UTF8ToWide(genre));
  const TStringList& genres = Main->AudioFile->QuickList().Genres;
  for (int i = 0; i < genres.Count(); ++i) Boxes[1][5]->Items()->Add(UTF8ToWide(genres.Strings(i)));
  LoadFile();
  SetCaption("Norlith Tagvane 2");
  FillLists();
}

void TFormID3v1ID3v2::FillLists() {
  TQuickList& lists = FMain->AudioFile->QuickList();
  for (auto& column : Boxes) {
    FillBox(column[1], lists.Titles);
    FillBox(column[2], lists.Albums);
    FillBox(column[3], lists.Artists);
    FillBox(column[4], lists.Years);
  }
}

void TFormID3v1ID3v2::Activate() {
  TForm::Activate();
  Activating = false;
}

void TFormID3v1ID3v2::SetFieldState(int Tag, bool Enabled) {
  // Reverses the Tag packing: 26 gives column 1, row 5. Numbers outside the grid are ignored, for
  // example 18 (row 7) or 20 (row -1).
  const int c = Tag / 10 - 1, i = Tag % 10 - 1;
  if (c < 0 || c > 1 || i < 0 || i >= kFieldCount) return;
  TUniComboBox* box = Boxes[c][i];
  box->SetEnabled(Enabled);
  box->SetColor(FMain->AudioFile->SysTools().EditColor(Enabled));
}

// The ticks themselves are left alone, so unchecking a version and checking it again brings back
// the same set of enabled fields.
void TFormID3v1ID3v2::ApplyVersionRule() {
  for (int c = 0; c < 2; ++c) {
    const bool on = (c == 0 ? cbV1 : cbV2)->GetChecked();
    for (int i = 0; i < kFieldCount; ++i) {
      THueCheckBox* check = Checks[c][i];
      check->SetEnabled(on);
      SetFieldState(static_cast<int>(check->Tag()), on && check->GetChecked());
    }
  }
}

void TFormID3v1ID3v2::ShowColumn(int Column, const TTagFull& Tag) {
  auto& b = Boxes[Column];
  b[0]->SetText(UTF8ToWide(std::string(Tag.Track)));
  b[1]->SetText(Tag.Title);
  b[2]->SetText(Tag.Album);
  b[3]->SetText(Tag.Artist);
  b[4]->SetText(Tag.Year);
  b[6]->SetText(Tag.Comment);
  if (Column == tcID3v1) {
    // The list entry equal to the genre ignoring case; none when it is not a standard one.
    int found = -1;
    for (int i = 0; i < b[5]->Items()->Count() && found < 0; ++i)
      if (AnsiCompareText(WideToUTF8(b[5]->Items()->Get(i)), Tag.Genre) == 0) found = i;
    b[5]->SetItemIndex(found);
  } else {
    b[5]->SetText(UTF8ToWide(Tag.Genre));
  }
}

void TFormID3v1ID3v2::LoadFile() {
  TAudioFile& engine = *FMain->AudioFile;
  TMyNodeData* row = FMain->GetFocusedFileData();
  // For format kinds from fkWma to fkMusepack the ID3v2 box is disabled. This has to precede the
  // check near the end of this method, and SaveTags tests Enabled as well, so such a file never
  // gets its ID3v2 column collected.
  cbV2->SetEnabled(!(row && row->FormatKind >= fkWma && row->FormatKind <= fkMusepack));
  // ShowColumn runs only for a tag that exists, so without this clearing the values of the
  // previous file would stay in the column of a missing tag.
  for (auto& column : Boxes)
    for (TUniComboBox* box : column) {
      box->SetText(u"");
      box->SetItemIndex(-1);
    }
  IMG_ART->SetVisible(false);
  IMG_LYR->SetVisible(false);

  TTagSynchronizator sync;
  if (row) {
    // btCopy1Click reads and writes through the engine without naming a file, so it depends on the
    // name set here.
    engine.FileName = UTF8ToWide(row->FullFileName);
    try {
      engine.ReadSync(sync);
    } catch (...) {
      // A read that threw may have filled only part of the record; a fresh one keeps those remains
      // out of the boxes.
      sync = TTagSynchronizator{};
    }
  }
  if (MultiFile) {
    lbFilename->SetCaption("[Multi file Mode]");
  } else {
    const std::string name = WideToUTF8(engine.FileName);
    lbFilename->SetCaption(ExtractFileName(name));
    lbPath->SetCaption(ExtractFilePath(name));
  }
  if (sync.ExistsV1) ShowColumn(tcID3v1, sync.TagV1);
  if (sync.ExistsV2) ShowColumn(tcID3v2, sync.TagV2);
  if (!MultiFile) {
    IMG_ART->SetVisible(sync.TagV2.ExistsArt);
    IMG_LYR->SetVisible(sync.TagV2.ExistsLyrics);
  }
  // A version starts checked only when the focused file has that tag, in multi-file mode too. To
  // add a missing tag the user checks its box. Both boxes must be set before ApplyVersionRule,
  // which derives the field states from them.
  cbV1->SetChecked(sync.ExistsV1);
  cbV2->SetChecked(sync.ExistsV2 && cbV2->Enabled());
  ApplyVersionRule();
}

// Every text of the column is copied, ticked or not; only the mask tells which ones count.
void TFormID3v1ID3v2::CollectColumn(int Column, TTagFieldMask& Fields, TTagFull& Tag) const {
  const auto& b = Boxes[Column];
  for (int i = 0; i < kFieldCount; ++i) Fields[kFlags[i]] = Checks[Column][i]->GetChecked();
  // The cut to 12 is made before the conversion, so it counts UTF-16 units, and non-ASCII text can
  // take more than 12 bytes afterwards.
  const std::string track = WideToUTF8(b[0]->Text().substr(0, 12));
  Tag.Track = track;
  Tag.TrackNum = LeadingNumber(track);
  Tag.Title = b[1]->Text();
  Tag.Album = b[2]->Text();
  Tag.Artist = b[3]->Text();
  Tag.Year = b[4]->Text();
  Tag.Genre = WideToUTF8(b[5]->Text());
  Tag.Comment = b[6]->Text();
}

void TFormID3v1ID3v2::SaveTags() {
  TTagSynchronizator sync;
  // An unchecked version keeps its default tag and mask. The Exists flags below repeat the same
  // conditions, so a column is collected exactly when its version is flagged; change both
  // together.
  if (cbV1->GetChecked()) CollectColumn(tcID3v1, sync.FieldsV1, sync.TagV1);
  if (cbV2->GetChecked() && cbV2->Enabled()) CollectColumn(tcID3v2, sync.FieldsV2, sync.TagV2);
  sync.ExistsV1 = cbV1->GetChecked();
  sync.ExistsV2 = cbV2->GetChecked() && cbV2->Enabled();
  FMain->WriteTagSynchronizator(sync);
}

void TFormID3v1ID3v2::btCopy1Click(TObject* Sender) {
  auto* button = dynamic_cast<TComponent*>(Sender);
  if (!button) return;
  TAudioFile& engine = *FMain->AudioFile;
  TTagSynchronizator sync;
  // The source is the tag read again from the file, not the boxes: edits not yet saved are not
  // copied, and the LoadFile at the end replaces them on screen.
  engine.ReadSync(sync);
  TTagFieldMask chosen;
  engine.ChooseFieldsDefault(chosen);
  // A cancelled chooser writes nothing: the engine's fields of some earlier command
  // would otherwise overwrite the other tag.
  if (!engine.Confirmed) return;
  // The whole record is copied over the other, and the chosen mask marks which of its fields are
  // meant.
  if (button->Tag() == 1) {
    sync.TagV1 = sync.TagV2;
    sync.FieldsV1 = chosen;
  } else {
    sync.TagV2 = sync.TagV1;
    sync.FieldsV2 = chosen;
  }
  engine.Fields = chosen;
  sync.ExistsV1 = cbV1->GetChecked();
  sync.ExistsV2 = cbV2->GetChecked() && cbV2->Enabled();
  // A copy writes the texts as they are: the case filter would recase them and every other
  // text of both tags.
  const std::uint8_t caseMode = engine.CaseMode;
  engine.CaseMode = 0;
  // CaseMode lives in the engine, which outlasts this form, so it is restored on both ways out.
  // After a failure the exception goes on to the caller and the reload is skipped.
  try {
    engine.WriteSync(sync);
  } catch (...) {
    engine.CaseMode = caseMode;
    throw;
  }
  engine.CaseMode = caseMode;
  LoadFile();
}

void TFormID3v1ID3v2::btPClick(TObject*) {
  // The move comes first because LoadFile shows whichever file has the focus. Nothing is saved
  // here, so pending edits are dropped.
  FMain->actPrevFile->Execute();
  LoadFile();
}

void TFormID3v1ID3v2::btNClick(TObject*) {
  FMain->actNextFile->Execute();
  LoadFile();
}

void TFormID3v1ID3v2::btSPClick(TObject*) {
  // SaveTags is passed as a callback and reads the boxes when it is run, so LoadFile may refill
  // them only after this call. The first argument is the direction: false for the previous file,
  // true for the next.
  FMain->EditorSaveAndMove(false, MultiFile, [this] { SaveTags(); });
  LoadFile();
}

void TFormID3v1ID3v2::btSNClick(TObject*) {
  FMain->EditorSaveAndMove(true, MultiFile, [this] { SaveTags(); });
  LoadFile();
}
