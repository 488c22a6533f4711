// The multi-file tag commands and the models of their dialogs.
#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include "engine/QUMA.h"
#include "platform/core/Errors.h"
#include "platform/rtl/SysUtils.h"
#include "tags/TagFields.h"

namespace {

// Puts Source's field of mask index Field into Target (mood is never copied).
void BatchCopyField(TTagFull& Target, const TTagFull& Source, int Field) {
  // Field is a mask index, checked before the cast to TTagField, so an index outside the table
  // leaves Target as it was.
  if (Field < 0 || Field >= TagFieldCount) return;
  const TTagFieldInfo& row = TagFieldInfo(static_cast<TTagField>(Field));
  if (!row.Vorbis && !row.ID3v2 && !row.APEv2 && !row.WMA) return;  // no tag carries it: nothing to copy
  // Member is a variant of pointers to members of different types. The visit picks the one this
  // field holds, so the same line copies wide text, a track text or a picture.
  std::visit([&](auto member) { Target.*member = Source.*member; }, row.Member);
  // The flags and the number that go with a value travel with it.
  switch (Field) {
    case tfImage: Target.ExistsArt = Source.ExistsArt; break;
    case tfLyrics: Target.ExistsLyrics = Source.ExistsLyrics; break;
    case tfTrack: Target.TrackNum = Source.TrackNum; break;
    default: break;
  }
}

// The seven basic fields in the dialogs' order: track, title, album, artist, year,
// genre, comment.
constexpr int kBatchSeven[7] = {tfTrack, tfTitle, tfAlbum, tfArtist, tfYear, tfGenre, tfComment};

// A null list gives no items, so MegaWizard can hand over the lists of its Info without checking
// each. The strings are copied, so the model does not depend on the lists afterwards.
std::vector<std::u16string> BatchItems(const TWideStrings* List) {
  std::vector<std::u16string> out;
  if (List)
    for (int i = 0; i < List->Count(); ++i) out.push_back(List->Get(i));
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------------
// Dialog models

void TTagFieldsModel::SelectAll(int Tag) {
  // Tag 1 checks every box, 2 clears and 3 inverts; another value changes nothing. Enabled is not
  // looked at here, so whoever reads Checked must combine it with Enabled, as ChooseFields does.
  for (int field : Boxes) {
    if (Tag == 1) Checked[field] = true;
    if (Tag == 2) Checked[field] = false;
    if (Tag == 3) Checked[field] = !Checked[field];
  }
}

// Type 1 means the number alone; any other value means number and count. A remembered length
// outside 0 to 3 is ignored and the model keeps the length it had.
void TTrackFormatModel::Initialise(int Type, int RememberedLength) {
  Single = Type == 1;
  if (RememberedLength >= 0 && RememberedLength <= 3) Length = RememberedLength;
}

// With Length 2, track 3 of 12 gives "03" when Single and "03/12" otherwise. ZeroPad never cuts,
// so track 120 stays "120".
std::string TTrackFormatModel::NumberText(std::int64_t N, std::int64_t Count) const {
  if (Single) return ::ZeroPad(N, Length);
  return ::ZeroPad(N, Length) + "/" + ::ZeroPad(Count, Length);
}

std::vector<std::string> TTrackFormatModel::Preview() const {
  std::vector<std::string> out;
  const auto count = static_cast<std::int64_t>(Numbers.size());
  for (std::size_t i = 0; i < Numbers.size(); ++i) {
    // AutoFill numbers by position: Start 5 shows 5, 6, 7 for three files. Without it each file
    // shows the number it was loaded with. NumberTracks uses the same rule when it writes, so the
    // two must change together.
    const std::int64_t n = AutoFill ? Start + static_cast<std::int64_t>(i) : Numbers[i];
    out.push_back(NumberText(n, count) + "  - " + (i < Titles.size() ? Titles[i] : std::string()));
  }
  return out;
}

std::vector<std::string> TTrackFormatModel::Shown() const {
  if (Creating) return {};
  return Preview();
}

TAdvWizardModel::TEnables TAdvWizardModel::Enables() const {
  TEnables e;
  e.MoveCombo = Move;
  e.RenameCombo = Rename;
  e.FilenameToTagCombo = e.ftBoxes = FilenameToTag;
  e.mtBoxes = MultiTag;
  // A value can be edited only when the common-tags step is on and its own field is checked.
  // mtFields itself is not changed, so switching the step off and on again brings back the same
  // choices.
  for (std::size_t i = 0; i < 7; ++i) e.Values[i] = MultiTag && mtFields[i];
  return e;
}

// Checks stands in the order of kBatchSeven, which is how SyncWizard turns it into a field mask.
// The Tag codes are those of the field chooser: 1 check, 2 clear, 3 invert.
void TID3SyncModel::SelectAll(int Tag) {
  for (bool& check : Checks) {
    if (Tag == 1) check = true;
    if (Tag == 2) check = false;
    if (Tag == 3) check = !check;
  }
}

void TAdvWizardModel::Initialise(const TMegaWizardInfo& Info) {
  // The indexes are places in kBatchSeven, not TTagField values: 2 album, 3 artist, 4 year, 5
  // genre.
  mtFields[3] = Info.MultiTagFields[tfArtist];
  mtFields[2] = Info.MultiTagFields[tfAlbum];
  mtFields[5] = Info.MultiTagFields[tfGenre];
  mtFields[4] = Info.MultiTagFields[tfYear];
  // Only these four fields switch the step on at the start. A check on track, title or comment,
  // which MegaWizard copies before this call, does not.
  MultiTag = mtFields[2] || mtFields[3] || mtFields[4] || mtFields[5];
  MoveFolder = Info.MoveFolder;
  Move = !WideTrim(MoveFolder).empty();
}

void TReplaceModel::LoadPairs(const std::u16string& Text) {
  Rows.clear();
  TCase split;
  // The text is search and replacement in turn, parted by TABs: "a", "b", "c", "d" give the pairs
  // (a, b) and (c, d). The splitter drops an empty last piece, so "a", "b", "c" and a closing TAB
  // come back as three items. An empty text gives one empty item and must yield no pair.
  const auto items = split.SplitText(Text, '\t');
  for (int i = 0; i + 1 < items->Count(); i += 2) Rows.emplace_back(items->Get(i), items->Get(i + 1));
  // A trailing TAB is a last pair whose replacement is empty, as PairsText writes it.
  if (items->Count() % 2 == 1 && !Text.empty() && Text.back() == u'\t')
    Rows.emplace_back(items->Get(items->Count() - 1), u"");
}

std::u16string TReplaceModel::PairsText() const {
  std::u16string out;
  for (std::size_t i = 0; i < Rows.size(); ++i) {
    // The TAB goes between rows, and each row always writes its inner one. A last row with an
    // empty replacement therefore ends the text in a TAB, which LoadPairs relies on to restore it.
    if (i > 0) out += u'\t';
    out += Rows[i].first + u'\t' + Rows[i].second;
  }
  return out;
}

void TReplaceModel::Add(const std::u16string& Search, const std::u16string& Replacement) {
  if (!Search.empty()) Rows.emplace_back(Search, Replacement);
}

bool TReplaceModel::Delete(int Selected) {
  // An index of -1 or one past the rows removes nothing and gives false. After a removal the later
  // rows move up by one, so indexes held from before no longer fit.
  if (Selected < 0 || Selected >= static_cast<int>(Rows.size())) return false;
  Rows.erase(Rows.begin() + Selected);
  return true;
}

TTagFieldMask TReplaceModel::FieldMask() const {
  TTagFieldMask mask;
  // ReplacePlace is the field's index in Checks; a negative one means the replace dialog has no
  // box for that field, and its flag stays as the mask was created.
  for (const TTagFieldInfo& row : TagFields())
    if (row.ReplacePlace >= 0) mask[row.Field] = Checks[static_cast<std::size_t>(row.ReplacePlace)];
  return mask;
}

// ---------------------------------------------------------------------------------
// Batches

void TAudioFile::SaveTags() {
  // LoadFile overwrites Tag for each file, so the values to write must be copied before the loop
  // starts.
  const TTagFull edited = Tag;
  Cancel = false;
  Failures.clear();
  // Nothing chosen: no file is read or rewritten (a rewrite with the same tags would
  // still give every file a new modification time).
  if (!ChoosesTagField(Fields)) return;
  tags::TagWriteBatch writes;
  for (int i = 0; i < Files.Count(); ++i) {
    FileName = Files.Get(i);
    // The order matters: GetFormatKind works from FileName, and SharesReads below depends on
    // FormatKind.
    FormatKind = GetFormatKind();
    // The scope lasts until the end of this turn of the loop, so it covers both the load and the
    // save of the file.
    tags::TagReadScope reads(Path8(), SharesReads());
    const bool loaded = LoadFile();
    DoProgress();
    if (!loaded) {
      Fail(LoadFailure());
    } else {
      // The chosen fields are laid over the file's own freshly loaded tag, so the others keep
      // their values. The load is also a condition for saving: SaveFile refuses a file its writer
      // did not read last.
      for (int field = 0; field < TagFieldCount; ++field)
        if (field != tfMood && Fields[field]) BatchCopyField(Tag, edited, field);
      if (!SaveFile()) Fail(SaveFailure());
    }
    if (Cancel) break;
  }
  // This stands after the loop so that tags written before a Cancel are finished and reported too.
  FinishWrites(writes);
}

void TAudioFile::DeleteTags() {
  Cancel = false;
  Failures.clear();
  tags::TagWriteBatch writes;
  for (int i = 0; i < Files.Count(); ++i) {
    FileName = Files.Get(i);
    FormatKind = GetFormatKind();
    DoProgress();
    // No load is needed, since removal goes by FormatKind alone, which is why the kind is set
    // first.
    if (!RemoveTag()) Fail(SaveFailure("cannot remove the tag"));
    if (Cancel) break;
  }
  FinishWrites(writes);
}

void TAudioFile::ReplaceWizard() {
  TReplaceModel model;
  model.LoadPairs(ReplaceWords);
  // Cancel returns before anything is touched: ReplaceWords, Fields and the last batch's Failures
  // stay as they were.
  if (!Dialogs || !Dialogs->ReplaceWizard(model)) {
    Confirmed = false;
    return;
  }
  ReplaceWords = model.PairsText();
  // Fields serves twice: it limits the replacing below and tells SaveFile which fields to write.
  Fields = model.FieldMask();
  Confirmed = true;
  // The dialog's rows, not the joined text: split again, a last pair with an empty
  // replacement would lose its trailing TAB and be dropped.
  const auto pairs = model.Rows;
  Cancel = false;
  Failures.clear();
  tags::TagWriteBatch writes;
  for (int i = 0; i < Files.Count(); ++i) {
    FileName = Files.Get(i);
    FormatKind = GetFormatKind();
    tags::TagReadScope reads(Path8(), SharesReads());
    const bool loaded = LoadFile();
    DoProgress();
    if (!loaded) {
      Fail(LoadFailure());
    } else {
      // The pairs run in order, each on the result of the one before: with (a, b) and then (b, c),
      // an "a" ends as "c". Letter case must match. Fields whose member is not a wide string give
      // a null pointer from get_if and are left alone.
      for (const auto& [search, replacement] : pairs)
        for (const TTagFieldInfo& row : TagFields())
          if (auto* member = std::get_if<std::u16string TTagFull::*>(&row.Member);
              member && row.ReplacePlace >= 0 && Fields[row.Field])
            Tag.** member = WideStringReplace(Tag.**member, search, replacement, rfReplaceAll);
      if (!SaveFile()) Fail(SaveFailure());
    }
    if (Cancel) break;
  }
  FinishWrites(writes);
}

bool TAudioFile::NumberTracks() {
  // The dialog says "For MP3 ID3v2, WMA and OGG only": the other formats' files are left
  // out of the list, the numbering and the count, and keep every byte.
  auto formatted = [](std::uint8_t Kind) { return Kind >= 2 && Kind <= 6; };
  // Holds only the files that can be numbered. Its index runs in step with model.Numbers and
  // model.Titles, so the three must be filled together.
  std::vector<std::u16string> files;
  TTrackFormatModel model;
  for (int i = 0; i < Files.Count(); ++i) {
    FileName = Files.Get(i);
    FormatKind = GetFormatKind();
    if (!formatted(FormatKind)) continue;
    // The result is not checked: a failed load leaves Tag empty, and the file keeps its row. When
    // AutoFill is on, the second pass loads it again and lists the failure.
    LoadFile();
    files.push_back(FileName);
    model.Numbers.push_back(Tag.TrackNum);
    model.Titles.push_back(WideToUTF8(Tag.Title));
  }
  model.Initialise(FormatTrackType, FormatTrackLen);
  const bool ok = Dialogs && Dialogs->TrackFormat(model);
  if (ok) {
    // Flags set earlier in Fields stay on; those fields are written back with the values just
    // loaded from the same file.
    Fields[tfTrack] = true;
    Failures.clear();
    tags::TagWriteBatch writes;
    const auto count = static_cast<std::int64_t>(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
      FileName = files[i];
      FormatKind = GetFormatKind();
      DoProgress();
      // The number comes from the position in the list, so a file that fails still uses up its
      // number: with Start 5, the third file gets 7 even when the second could not be loaded.
      const std::int64_t number = model.AutoFill ? model.Start + static_cast<std::int64_t>(i) : model.Numbers[i];
      // Formatting keeps each file's own number: a file without one has nothing to
      // format, and writing "00" would give it a tag it never had.
      if (!model.AutoFill && number <= 0) continue;
      tags::TagReadScope reads(Path8(), SharesReads());
      if (!LoadFile()) {
        Fail(LoadFailure());
        continue;
      }
      Tag.Track = model.NumberText(number, count);
      // The number is read back from the text so that both agree: "07/12" gives 7.
      Tag.TrackNum = TrackNumberOf(Tag.Track.str());
      if (!SaveFile()) Fail(SaveFailure());
    }
    FinishWrites(writes);
  }
  // The reverse of Initialise, where 1 stands for the number alone.
  FormatTrackType = model.Single ? 1 : 2;
  FormatTrackLen = static_cast<std::uint8_t>(model.Length);
  return ok;
}

void TAudioFile::SyncWizard() {
  TID3SyncModel model;
  if (!Dialogs || !Dialogs->ID3Sync(model)) {
    Confirmed = false;
    return;
  }
  Confirmed = true;
  TTagFieldMask mask;
  for (int i = 0; i < 7; ++i) mask[kBatchSeven[i]] = model.Checks[static_cast<std::size_t>(i)];
  Cancel = false;
  Failures.clear();
  tags::TagWriteBatch writes;
  for (int i = 0; i < Files.Count(); ++i) {
    FileName = Files.Get(i);
    FormatKind = GetFormatKind();
    DoProgress();
    TTagSynchronizator sync;
    ReadSync(sync);
    TTagFull merged;
    // Mode 1 carries ID3v1 into ID3v2, mode 2 the other way, mode 3 both. In mode 3 the second
    // merge reads the ID3v2 result of the first, so under the overwriting rule a title "A" in
    // ID3v1 and "B" in ID3v2 ends as "A" in both.
    if (model.Mode == 1 || model.Mode == 3) {
      MergeTags(sync.TagV2, sync.TagV1, model.Rule, merged);
      sync.TagV2 = merged;
    }
    if (model.Mode == 2 || model.Mode == 3) {
      MergeTags(sync.TagV1, sync.TagV2, model.Rule, merged);
      sync.TagV1 = merged;
    }
    sync.FieldsV1 = mask;
    sync.FieldsV2 = mask;
    // These flags tell WriteSync which tags to write. The source tag of a one-way mode is left
    // unwritten.
    sync.ExistsV1 = model.Mode != 1;
    sync.ExistsV2 = model.Mode != 2;
    WriteSync(sync);
    if (Cancel) break;
  }
  FinishWrites(writes);
}

void TAudioFile::ApplySync(const TTagSynchronizator& Sync) {
  // With neither tag wanted, it returns before Failures is cleared or a file is read.
  if (!Sync.ExistsV1 && !Sync.ExistsV2) return;
  Cancel = false;
  Failures.clear();
  tags::TagWriteBatch writes;
  for (int i = 0; i < Files.Count(); ++i) {
    FileName = Files.Get(i);
    DoProgress();
    TTagSynchronizator local;
    // Each file's own two tags are read first and only the selected fields replaced, so the
    // record's other values never reach the file.
    ReadSync(local);
    for (int field : kBatchSeven) {
      if (Sync.FieldsV1[field]) BatchCopyField(local.TagV1, Sync.TagV1, field);
      if (Sync.FieldsV2[field]) BatchCopyField(local.TagV2, Sync.TagV2, field);
    }
    local.FieldsV1 = Sync.FieldsV1;
    local.FieldsV2 = Sync.FieldsV2;
    local.ExistsV1 = Sync.ExistsV1;
    local.ExistsV2 = Sync.ExistsV2;
    WriteSync(local);
    if (Cancel) break;
  }
  FinishWrites(writes);
}

void TAudioFile::MegaWizard(const TMegaWizardInfo& Info) {
  // Set before the dialog, so the early return after Cancel needs nothing more.
  Confirmed = false;
  TAdvWizardModel model;
  for (int i = 0; i < Files.Count(); ++i) model.Files.push_back(UTF8ToWide(ExtractFileName(WideToUTF8(Files.Get(i)))));
  model.MoveFolders = BatchItems(Info.MoveFolders);
  model.RenameMasks = BatchItems(Info.RenameMasks);
  model.FilenameToTagMasks = BatchItems(Info.FilenameToTagMasks);
  model.Titles = BatchItems(Info.Titles);
  model.Albums = BatchItems(Info.Albums);
  model.Artists = BatchItems(Info.Artists);
  model.Years = BatchItems(Info.Years);
  if (Info.Genres)
    for (int i = 0; i < Info.Genres->Count(); ++i) model.Genres.push_back(UTF8ToWide(Info.Genres->Get(i)));
  model.RenameMask = UTF8ToWide(Info.RenameMask);
  model.FilenameToTagMask = UTF8ToWide(Info.FilenameToTagMask);
  for (int i = 0; i < 7; ++i) {
    model.ftFields[static_cast<std::size_t>(i)] = Info.FilenameToTagFields[kBatchSeven[i]];
    model.mtFields[static_cast<std::size_t>(i)] = Info.MultiTagFields[kBatchSeven[i]];
  }
  model.Values = Info.MultiTag;
  model.Initialise(Info);
  if (!Dialogs || !Dialogs->AdvWizard(model)) return;
  Confirmed = true;

  // Each step below clears Failures when it starts, so the results are gathered here and put back
  // at the end.
  std::vector<TBatchFailure> failures;
  tags::TagWriteBatch writes;
  // A blank folder would send every file to "/".
  if (model.Move && !WideTrim(model.MoveFolder).empty()) {
    const std::u16string folder = IncludeBackslash(WideTrim(model.MoveFolder));
    Cancel = false;
    for (int i = 0; i < Files.Count(); ++i) {
      FileName = Files.Get(i);
      DoProgress();
      const std::u16string wanted = folder + GetShortFileName();
      // A file already in the folder keeps its name; otherwise its own presence would count as a
      // collision and give it a "_copy_000" name.
      const std::u16string target = wanted == FileName ? wanted : UniqueCopyName(wanted);
      // MoveFailureText words the last system error, so an older one must not be left standing.
      SetLastError(ERROR_SUCCESS);
      // The list takes the new path because the later steps open the files through it. A file that
      // could not be moved keeps its old path and is still handled there.
      if (FFileTools.MoveFile(FileName, target, false)) Files.Put(i, target);
      else failures.push_back({FileName, MoveFailureText(target)});
      if (Cancel) break;
    }
  }
  // The order of the steps shows in the result: values parsed from file names come after the
  // common values and win where both fill a field, and renaming comes last, when names no longer
  // serve as a source and the tags are final.
  if (model.MultiTag) {
    // Cleared first, since the loop sets only the seven basic fields and an earlier choice of
    // picture or lyrics would otherwise be written too.
    SelectNoFields(Fields);
    for (int i = 0; i < 7; ++i) Fields[kBatchSeven[i]] = model.mtFields[static_cast<std::size_t>(i)];
    // SaveTags takes the values to write from Tag.
    Tag = model.Values;
    SaveTags();
    failures.insert(failures.end(), Failures.begin(), Failures.end());
  }
  if (model.FilenameToTag) {
    SelectNoFields(Fields);
    for (int i = 0; i < 7; ++i) Fields[kBatchSeven[i]] = model.ftFields[static_cast<std::size_t>(i)];
    FilenameToTags(WideToUTF8(model.FilenameToTagMask));
    failures.insert(failures.end(), Failures.begin(), Failures.end());
  }
  if (model.Rename) {
    Mask = model.RenameMask;
    // Counter is a member that may hold any value from earlier use, so the wizard's rename starts
    // it again at 1.
    Counter = 1;
    CounterDigits = 2;
    RenameByMask();
    failures.insert(failures.end(), Failures.begin(), Failures.end());
  }
  // This must come before FinishWrites, which adds to Failures; the other way round its entries
  // would be overwritten.
  Failures = std::move(failures);
  FinishWrites(writes);
}

void TAudioFile::FinishWrites(tags::TagWriteBatch& Writes) {
  for (const std::string& name : Writes.Finish()) Failures.push_back({UTF8ToWide(name), "not written to the disk"});
}

void TAudioFile::ChooseFields(const TTagFieldMask& Enabled, TTagFieldMask& Result) {
  // Flags without a box in the chooser come from Fields, and after Cancel the whole result is
  // Fields unchanged.
  Result = Fields;
  TTagFieldsModel model;
  model.Enabled = Enabled;
  model.Checked = Fields;
  if (Dialogs && Dialogs->TagFields(model)) {
    // "Select All" and "Invert" flip disabled boxes too; a disabled box is not the
    // user's choice, and reading it back would paste lyrics and pictures unasked.
    for (int field : TTagFieldsModel::Boxes) Result[field] = model.Enabled[field] && model.Checked[field];
    Confirmed = true;
  } else {
    Confirmed = false;
  }
}

void TAudioFile::ChooseFieldsDefault(TTagFieldMask& Result) {
  TTagFieldMask enabled;
  // The preset decides which boxes can be used, not which are checked; the checks come from
  // Fields.
  SelectDefaultFields(enabled);
  ChooseFields(enabled, Result);
}

namespace {
// A name typed without any folder stays beside the old one: the process's working folder is
// nobody's choice, and a file moved there is lost to the user.
std::u16string InFolder(const std::u16string& Folder, const std::u16string& Name) {
  // A name with a separator anywhere is taken as a path and left alone. "new.mp3" with the folder
  // "/music/" becomes "/music/new.mp3".
  if (Name.empty() || Name.find_first_of(u"/\\") != std::u16string::npos) return Name;
  return Folder + Name;
}
}  // namespace

void TAudioFile::QuickRenameFile(const std::u16string& OldPath, std::u16string& NewPath) {
  // Cleared at once so that Cancel and a failed move both give an empty path. OldPath and NewPath
  // must be different strings, or this would wipe the old name.
  NewPath.clear();
  TRenameModel model;
  model.OldName = OldPath;
  model.Suggestions.push_back(OldPath);
  const std::string old8 = WideToUTF8(OldPath);
  const std::u16string folder = UTF8ToWide(ExtractFilePath(old8));
  const std::u16string ext = UTF8ToWide(ExtractFileExt(old8));
  const TWideStrings& titles = FQuickList->Titles;
  // Each remembered title is offered in the file's own folder with its own extension: "/music/" +
  // "Song" + ".mp3".
  for (int i = 0; i < titles.Count(); ++i) model.Suggestions.push_back(folder + titles.Get(i) + ext);
  model.NewName = model.Suggestions.front();
  if (!Dialogs || !Dialogs->QuickRename(model)) {
    Confirmed = false;
    return;
  }
  Confirmed = true;
  const std::u16string wanted = InFolder(folder, WideTrim(model.NewName));
  // An unchanged name skips the search for a free one, which would find the file itself and answer
  // "_copy_000"; MoveFile accepts equal paths.
  const std::u16string target = wanted == WideTrim(OldPath) ? wanted : UniqueCopyName(wanted);
  if (FFileTools.MoveFile(OldPath, target, false)) NewPath = target;
}

void TAudioFile::QuickRenameFolder(const std::u16string& OldPath, std::u16string& NewPath) {
  NewPath.clear();
  TRenameModel model;
  model.OldName = OldPath;
  model.Suggestions.push_back(OldPath);
  const std::u16string parent = IncludeBackslash(FFileTools.ExtractParentFolder(OldPath));
  // A folder is offered the remembered albums and then the artists as names, below the same
  // parent.
  for (const TWideStrings* list : {&FQuickList->Albums, &FQuickList->Artists})
    for (int i = 0; i < list->Count(); ++i) model.Suggestions.push_back(parent + list->Get(i));
  model.NewName = model.Suggestions.front();
  if (!Dialogs || !Dialogs->QuickRename(model)) {
    Confirmed = false;
    return;
  }
  Confirmed = true;
  const std::u16string wanted = InFolder(parent, model.NewName);
  // Unlike a file, a folder gets no free "_copy_" name: when the target exists the rename fails
  // and NewPath stays empty.
  if (FFileTools.RenameFolder(OldPath, wanted)) NewPath = wanted;
}
