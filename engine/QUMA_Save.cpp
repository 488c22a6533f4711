// TAudioFile: saving under the field mask, tag removal, the ID3 synchronisation record
// and the merge of the basic fields.
#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "engine/FormatKinds.h"
#include "engine/QUMA.h"
#include "engine/QUMA_Internal.h"
#include "platform/core/Errors.h"
#include "platform/rtl/SysUtils.h"
#include "tags/QUMA_APE2.h"
#include "tags/QUMA_ID3v1.h"
#include "tags/QUMA_ID3v2.h"
#include "tags/TagFields.h"
#include "tags/TagFiles.h"

namespace {

std::string QumaNarrow(const std::u16string& Text) { return WideToUTF8(Text); }

// The track byte of an ID3v1 tag: a number that does not fit the byte is written as
// "no track" rather than as its low byte.
std::uint8_t QumaTrackByte(std::int64_t Number) {
  return Number >= 0 && Number <= 255 ? static_cast<std::uint8_t>(Number) : 0;
}

// Runs a writer with the file's folder rid of killed saves' copies first, and keeps the
// cause of its failure and the words that came with it.
bool QumaKeepCause(bool Exists, const std::string& Path, DWORD& Cause, std::string& Detail,
                   const std::function<bool()>& Write) {
  Cause = ERROR_SUCCESS;
  Detail.clear();
  if (!Exists) {
    Cause = ERROR_FILE_NOT_FOUND;
    return false;
  }
  tags::RemoveLeftoverCopiesOnce(Path.substr(0, Path.find_last_of("/\\") + 1));
  SetLastError(ERROR_SUCCESS);
  if (Write()) return true;
  Cause = GetLastError();
  Detail = GetLastErrorDetail();
  return false;
}

// Fields a writer of ID3v2 (the comment and lyrics lists), APEv2 or WMA (the picture)
// sets apart from the walk over the table.
bool QumaOwnRuleOnWrite(TTagField Field, bool ID3v2) {
  return Field == tfImage || (ID3v2 && (Field == tfComment || Field == tfLyrics));
}

// The fields of the mask that an ID3v1 tag holds.
void QumaSetID3v1(TID3v1& v1, const TTagFull& Tag, const TTagFieldMask& f) {
  if (f[tfArtist]) v1.SetArtist(QumaNarrow(Tag.Artist));
  if (f[tfAlbum]) v1.SetAlbum(QumaNarrow(Tag.Album));
  if (f[tfTitle]) v1.SetTitle(QumaNarrow(Tag.Title));
  if (f[tfYear]) v1.SetYear(QumaNarrow(Tag.Year));
  if (f[tfComment]) v1.SetComment(QumaNarrow(Tag.Comment));
  if (f[tfTrack]) {
    const std::string& text = Tag.Track.str();
    v1.SetTrack(QumaTrackByte(text.empty() ? Tag.TrackNum : TrackNumberOf(text)));
  }
  // A genre byte outside the known names reads as no genre: a save that leaves the genre
  // empty keeps that byte as it is rather than turning it into 255.
  if (f[tfGenre] && !(Tag.Genre.empty() && GenreName(v1.GenreID).empty())) v1.SetGenreID(GenreIndexOf(Tag.Genre));
}

// Puts Source's field into Target, with the flag or number that goes with it.
void QumaCopyShown(TTagFull& Target, const TTagFull& Source, int Field) {
  const TTagFieldInfo& row = TagFieldInfo(static_cast<TTagField>(Field));
  std::visit([&](auto member) { Target.*member = Source.*member; }, row.Member);
  if (Field == tfImage) Target.ExistsArt = Source.ExistsArt;
  if (Field == tfLyrics) Target.ExistsLyrics = Source.ExistsLyrics;
  if (Field == tfTrack) Target.TrackNum = Source.TrackNum;
}

}  // namespace

namespace {

// The words batches give a save's cause, by the system's code: one row per cause. A
// reader's or writer's own words for damage (SaveErrorDetail) stand instead of its row.
struct QumaSaveCause {
  DWORD Codes[3];  // unused places 0, which is no cause
  const char* Words;
};
const QumaSaveCause kSaveCauses[] = {
    {{ERROR_DISK_FULL, ERROR_HANDLE_DISK_FULL}, "disk full"},
    {{ERROR_ACCESS_DENIED, ERROR_WRITE_PROTECT, ERROR_NOT_OWNER}, "permission denied"},
    {{ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_FILE_INVALID}, "file changed or removed"},
    {{ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION, ERROR_BUSY}, "file in use"},
    {{ERROR_FILE_TOO_LARGE}, "file too large"},
    {{ERROR_INVALID_DATA}, "not a file of its kind"},
    {{ERROR_BAD_FORMAT}, "not an audio file"},
    {{ERROR_FILE_CORRUPT}, "damaged file"},
    {{ERROR_INSUFFICIENT_BUFFER}, "text longer than the field can hold"},
};

}  // namespace

std::string SaveErrorText(DWORD Code) {
  if (Code == ERROR_SUCCESS) return {};
  for (const QumaSaveCause& cause : kSaveCauses)
    if (std::find(std::begin(cause.Codes), std::end(cause.Codes), Code) != std::end(cause.Codes)) return cause.Words;
  // Any other: the system's sentence, as a clause.
  std::string text = SystemErrorMessage(Code);
  if (!text.empty() && text.back() == '.') text.pop_back();
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

std::string MoveFailureText(const std::u16string& Target) {
  const std::string why = SaveErrorText(GetLastError());
  return "cannot move to " + WideToUTF8(Target) + (why.empty() ? "" : ": " + why);
}

std::string TAudioFile::SaveFailure(const std::string& What) const {
  const std::string cause = SaveErrorDetail.empty() ? SaveErrorText(SaveError) : SaveErrorDetail;
  return cause.empty() ? What : What + ": " + cause;
}

std::string TAudioFile::LoadFailure() const {
  std::string why;
  auto refused = [&](const auto& R) {
    if (why.empty() && R.RefusedFile == FileName) why = R.Refusal;
  };
  refused(FID3v2);
  refused(FID3v1);
  refused(FAPEv2);
  refused(FOGG);
  refused(FFLACTag);
  refused(FWMA);
  if (why.empty() && !quma::FileExists(FileName)) why = SaveErrorText(ERROR_FILE_NOT_FOUND);
  if (why.empty()) {
    // No reader gave words: a file that opens is one no reader took, as a save says.
    SetLastError(ERROR_SUCCESS);
    why = tags::OpenReadBlocks(Path8()) ? SaveErrorText(ERROR_BAD_FORMAT) : SaveErrorText(GetLastError());
  }
  return why.empty() ? "cannot load" : "cannot load: " + why;
}

template <class T>
bool TAudioFile::Holds(const Reader<T>& R) const {
  if (HoldsCurrentFile(R.ReadFile)) return true;
  // A file its reader refused for its damage is named so; one refused without words, or
  // never read, holds nothing this kind of file could.
  if (R.RefusedFile == FileName && !R.Refusal.empty()) SetLastErrorDetail(R.RefusalCode, R.Refusal);
  else SetLastErrorDetail(ERROR_BAD_FORMAT, SaveErrorText(ERROR_BAD_FORMAT));
  return false;
}

bool TAudioFile::SaveFile() {
  return QumaKeepCause(quma::FileExists(FileName), Path8(), SaveError, SaveErrorDetail,
                       [this] { return WriteByKind(); });
}

bool TAudioFile::RemoveTag() {
  return QumaKeepCause(quma::FileExists(FileName), Path8(), SaveError, SaveErrorDetail,
                       [this] { return RemoveByKind(); });
}

bool TAudioFile::WriteByKind() {
  // A kind set from the name after the load (a mode switch) is checked against the
  // content again: an ID3 tag never goes in front of another container.
  if (FormatKind == fkMpegID3v1 || FormatKind == fkMpegID3v2 || FormatKind == fkAac) {
    std::string refusal;
    const std::uint8_t kind = quma::ContentKind(Path8(), FormatKind, TagMode, refusal);
    if (!refusal.empty() || (kind != FormatKind && !(kind <= fkMpegID3v2 && FormatKind <= fkMpegID3v2))) {
      if (refusal.empty())
        refusal = std::string(FormatKind == fkAac ? "not an AAC file" : "not an MPEG audio file") + ": it holds " +
            tags::ContentFormat(Path8()).Name;
      SetLastErrorDetail(ERROR_BAD_FORMAT, refusal);
      return false;
    }
  }
  // Nothing ticked and no case to convert: nothing to write, and a write would still
  // bring the file into the writer's form.
  if (CaseMode == 0 && !ChoosesTagField(Fields)) return true;
  switch (FormatKind) {
    case fkMpegID3v1: return WriteID3v1();
    case fkMpegID3v2: return WriteID3v2();
    case fkOggVorbis: return WriteOgg();
    case fkWma:
    case fkWmv:
    case fkAsf: return WriteWma();
    case fkMonkey:
    case fkMusepack: return WriteAPEv2();
    case fkAac: return TagMode == 1 ? WriteID3v1() : WriteID3v2();
    case fkFlac: return WriteFlac();
    default: SetLastError(ERROR_BAD_FORMAT); return false;
  }
}

// Every writer starts from the values its object read from this very file: an object
// that holds another file's tag (or none) would carry that file's unselected fields,
// pictures and lyrics into this one.

bool TAudioFile::WriteID3v1() {
  if (!Holds(FID3v1)) return false;
  TID3v1& v1 = FID3v1.Object;
  QumaSetID3v1(v1, Tag, Fields);
  if (CaseMode != 0) {
    auto convert = [&](const std::string& s) { return QumaNarrow(FCase.ConvertCase(UTF8ToWide(s), CaseMode)); };
    v1.SetAlbum(convert(v1.Album));
    v1.SetArtist(convert(v1.Artist));
    v1.SetTitle(convert(v1.Title));
    v1.SetComment(convert(v1.Comment));
  }
  return v1.SaveTag(Path8());
}

bool TAudioFile::WriteID3v2() {
  if (!Holds(FID3v2)) return false;
  TDID3v2& v2 = FID3v2.Object;
  TTagFieldMask f = Fields;
  const bool mpeg = FormatKind == fkMpegID3v2;
  const TTagFull original = Tag;
  if (mpeg && !v2.Exists) {
    // Without an ID3v2 tag the row showed the ID3v1 tag's values, else the APEv2 tag's:
    // the new tag carries those where the save sets no field, or a later load would show
    // the fields the save did not touch as gone.
    const TTagFull edited = Tag;
    ClearTag(Tag);
    Tag.ExistsV1 = HasID3v1Tag(Path8());
    ShowOtherMpegTag();
    const TTagFull shown = Tag;
    Tag = edited;
    for (int field = 0; field < TagFieldCount; ++field) {
      if (field == tfMood || f[field]) continue;
      QumaCopyShown(Tag, shown, field);
      f[field] = true;
    }
  }
  // The comment and lyrics are the items of index 0 (no description) of their lists and
  // the picture the first of its list, not the first frame of their identifiers.
  if (f[tfComment]) v2.SetComment(QumaNarrow(Tag.Comment), 0);
  if (f[tfLyrics]) v2.SetLyrics(QumaNarrow(Tag.Lyrics), 0);
  if (f[tfImage]) v2.SetPicture(Tag.Image, 0);
  for (const TTagFieldInfo& row : TagFields())
    if (row.ID3v2 && f[row.Field] && !QumaOwnRuleOnWrite(row.Field, true))
      v2.SetText(ID3v2FrameID(row), FieldTextUTF8(Tag, row));
  if (CaseMode != 0) {
    for (const TTagFieldInfo& row : TagFields()) {
      if (!row.ID3v2 || !row.CaseConverted || QumaOwnRuleOnWrite(row.Field, true)) continue;
      const std::string_view id = ID3v2FrameID(row);
      v2.SetText(id, QumaNarrow(FCase.ConvertCase(UTF8ToWide(v2.GetText(id)), CaseMode)));
    }
  }
  const bool saved = v2.SaveTag(Path8());
  Tag = original;
  if (!saved) return false;
  // An APEv2 tag left on an MPEG file is read by other programs (and shown here without
  // an ID3v2 tag): it takes the saved values too, so no reader goes on showing the old.
  if (!mpeg) return true;
  TDAPEv2 ape;
  if (!ape.LoadTag(Path8()) || !ape.Exists) return true;
  bool changed = false;
  for (const TTagFieldInfo& row : TagFields()) {
    if (!row.APEv2 || !Fields[row.Field] || QumaOwnRuleOnWrite(row.Field, false)) continue;
    const std::u16string text = FieldText(Tag, row);
    if (ape.GetText(row.APEv2) == text) continue;
    ape.SetText(row.APEv2, text);
    changed = true;
  }
  return !changed || ape.SaveTag(Path8());
}

bool TAudioFile::WriteOgg() {
  if (!Holds(FOGG)) return false;
  if (Fields[tfImage]) {
    // The picture shown (a METADATA_BLOCK_PICTURE comment) is the one replaced or removed;
    // the other picture comments stay as they are.
    TFramesLib_OGG& comments = FOGG.Object.OtherComments;
    TFLACPicture old, edited;
    const int shown = OggShownPicture(comments, old);
    if (!FLACPictureFromPayload(Tag.Image, edited)) {
      if (shown >= 0) comments.Delete(shown);
    } else if (shown < 0) {
      TFrameItemOGG& item = comments.Add();
      item.Name = "METADATA_BLOCK_PICTURE";
      item.Value = OggPictureToComment(edited);
    } else if (FLACPictureToPayload(old) != Tag.Image) {
      comments[shown].Value = OggPictureToComment(edited);
    }
  }
  return WriteVorbis(FOGG);
}

bool TAudioFile::WriteFlac() {
  if (!Holds(FFLACTag)) return false;
  if (Fields[tfImage]) {
    std::vector<TFLACPicture>& pictures = FFLACTag.Object.Pictures;
    // The picture shown is the one replaced: the front cover, else the first.
    auto shown = std::find_if(pictures.begin(), pictures.end(), [](const TFLACPicture& p) { return p.Type == 3; });
    if (shown == pictures.end()) shown = pictures.begin();
    TFLACPicture edited;
    if (!FLACPictureFromPayload(Tag.Image, edited)) {
      if (shown != pictures.end()) pictures.erase(shown);
    } else if (shown == pictures.end()) {
      pictures.push_back(std::move(edited));
    } else if (FLACPictureToPayload(*shown) != Tag.Image) {
      *shown = std::move(edited);
    }
    // The front cover comes first, as players look for it there.
    std::stable_partition(pictures.begin(), pictures.end(), [](const TFLACPicture& p) { return p.Type == 3; });
  }
  return WriteVorbis(FFLACTag);
}

bool TAudioFile::WriteVorbis(Reader<TOGGFile>& Vorbis) {
  if (!Holds(Vorbis)) return false;
  TOGGFile& ogg = Vorbis.Object;
  const TTagFieldMask& f = Fields;
  // A comment may hold several values; the row shows the first. A field given a new
  // value gets that one value; a field set to what it showed keeps all its values.
  for (const TTagFieldInfo& row : TagFields()) {
    if (!row.Vorbis || !f[row.Field]) continue;
    const std::string narrow = std::visit(
        [&](auto member) -> std::string {
          const auto& value = Tag.*member;
          using Member = std::remove_cvref_t<decltype(value)>;
          if constexpr (std::is_same_v<Member, std::u16string>) return QumaNarrow(value);
          else if constexpr (std::is_same_v<Member, std::int32_t>)
            return value != 0 ? std::to_string(value) : "";  // no BPM is no comment, not "0"
          else if constexpr (std::is_same_v<Member, std::string>) return value;
          else return value.str();
        },
        row.Member);
    if (auto* m = std::get_if<std::u16string TOGGFile::*>(&row.OggMember)) {
      // Wide members take the wide text itself, not its round trip through UTF-8.
      std::u16string wide = std::visit(
          [&](auto member) -> std::u16string {
            const auto& value = Tag.*member;
            if constexpr (std::is_same_v<std::remove_cvref_t<decltype(value)>, std::u16string>) return value;
            else return UTF8ToWide(narrow);
          },
          row.Member);
      std::u16string& member = ogg.*(*m);
      if (member != wide) ogg.RemoveRepeats(row.Vorbis);
      member = std::move(wide);
    } else {
      std::string& member = ogg.*std::get<std::string TOGGFile::*>(row.OggMember);
      if (member != narrow) ogg.RemoveRepeats(row.Vorbis);
      member = narrow;
    }
  }
  if (f[tfTrack]) {
    // A total kept in a comment of its own follows the total of "n/total", or the file
    // would name two totals.
    const std::size_t slash = ogg.Track.find('/');
    const std::string total =
        slash == std::string::npos ? std::string() : WideToUTF8(WideTrim(UTF8ToWide(ogg.Track.substr(slash + 1))));
    for (int i = 0; !total.empty() && i < ogg.OtherComments.Count(); ++i) {
      TFrameItemOGG& item = ogg.OtherComments[i];
      if (!item.NoSeparator && (SameCommentName(item.Name, "TRACKTOTAL") || SameCommentName(item.Name, "TOTALTRACKS")))
        item.Value = total;
    }
  }
  if (CaseMode != 0) {
    for (const TTagFieldInfo& row : TagFields())
      if (auto* m = std::get_if<std::u16string TOGGFile::*>(&row.OggMember); m && row.CaseConverted)
        ogg.*(*m) = FCase.ConvertCase(ogg.*(*m), CaseMode);
  }
  return ogg.SaveTag(FileName);
}

bool TAudioFile::WriteWma() {
  if (!Holds(FWMA)) return false;
  TWMAFile& wma = FWMA.Object;
  const TTagFieldMask& f = Fields;
  if (f[tfImage]) wma.Picture = Tag.Image;
  for (const TTagFieldInfo& row : TagFields())
    if (row.WMA && f[row.Field] && !QumaOwnRuleOnWrite(row.Field, false))
      wma.SetText(UTF8ToWide(row.WMA), FieldText(Tag, row));
  if (CaseMode != 0) {
    // Only the fields the save writes: converting an unticked one would rewrite it, and
    // every attribute of its name in another letter case with it.
    for (const TTagFieldInfo& row : TagFields()) {
      if (!row.WMA || !f[row.Field] || !row.CaseConverted || QumaOwnRuleOnWrite(row.Field, false)) continue;
      const std::u16string name = UTF8ToWide(row.WMA);
      wma.SetText(name, FCase.ConvertCase(wma.GetText(name), CaseMode));
    }
  }
  return wma.SaveTag(FileName);
}

bool TAudioFile::WriteAPEv2() {
  if (!Holds(FAPEv2)) return false;
  TDAPEv2& ape = FAPEv2.Object;
  const TTagFieldMask& f = Fields;
  if (f[tfImage]) ape.Picture = Tag.Image;
  for (const TTagFieldInfo& row : TagFields())
    if (row.APEv2 && f[row.Field] && !QumaOwnRuleOnWrite(row.Field, false)) ape.SetText(row.APEv2, FieldText(Tag, row));
  const std::string path = Path8();
  if (ID3v2TagSize(path) > 10) {
    // The ID3v2 tag in front goes below; the row showed its values where the APEv2 tag
    // had none, so the APEv2 tag takes them, or the save would lose fields nobody touched.
    const TTagFull edited = Tag;
    ClearTag(Tag);
    ReadID3v2();
    const TTagFull front = Tag;
    Tag = edited;
    // A tag no reader takes carries nothing (front is empty) and goes as before.
    for (const TTagFieldInfo& row : TagFields()) {
      if (!row.APEv2 || f[row.Field] || QumaOwnRuleOnWrite(row.Field, false)) continue;
      const std::u16string text = FieldText(front, row);
      if (!WideTrim(text).empty() && WideTrim(ape.GetText(row.APEv2)).empty()) ape.SetText(row.APEv2, text);
    }
    if (!f[tfImage] && ape.Picture.empty() && front.ExistsArt) ape.Picture = front.Image;
  }
  if (!ape.SaveTag(FileName)) return false;
  // Other programs read the ID3 tags some writers put into these files too: none may
  // go on showing a value this save replaced. The ID3v1 tag behind the APEv2 tag takes
  // the new values it can hold; an ID3v2 tag in front of the stream, which these formats
  // do not define, is removed.
  if (ape.ID3v1Exists) {
    TID3v1 v1;
    if (!v1.LoadTag(path)) return false;
    if (v1.Exists) {
      QumaSetID3v1(v1, Tag, Fields);
      if (!v1.SaveTag(path)) return false;
    }
  }
  if (ID3v2TagSize(path) > 0) {
    TDID3v2 v2;
    if (!v2.RemoveTag(path)) return false;
  }
  return true;
}

bool TAudioFile::RemoveByKind() {
  const std::string path = Path8();
  switch (FormatKind) {
    case fkMpegID3v1: return FID3v1.Object.RemoveTag(path);
    case fkMpegID3v2: {
      // In ID3v2 mode the row shows the ID3v2 tag, else the ID3v1 tag, else an APEv2
      // tag: a delete that left one of them would show it as if nothing had happened.
      // The APEv2 tag goes first, as its removal keeps a trailing ID3v1 tag.
      const bool hadV2 = ID3v2TagSize(path) > 10;
      bool ok = FAPEv2.Object.RemoveTag(path);
      ok = FID3v1.Object.RemoveTag(path) && ok;
      if (hadV2) ok = FID3v2.Object.RemoveTag(path) && ok;
      return ok;
    }
    case fkOggVorbis: return FOGG.Object.RemoveTag(FileName);
    case fkWma:
    case fkWmv:
    case fkAsf: return FWMA.Object.RemoveTag(FileName);
    case fkMonkey:
    case fkMusepack: {
      // Other programs read the ID3 tags some writers put around the APEv2 tag: a delete
      // that kept them would leave the old values showing there, as a save does not.
      // The APEv2 tag goes first, as its removal keeps a trailing ID3v1 tag.
      const bool hadV2 = ID3v2TagSize(path) > 10;
      bool ok = FAPEv2.Object.RemoveTag(path);
      ok = TID3v1().RemoveTag(path) && ok;
      if (hadV2) ok = TDID3v2().RemoveTag(path) && ok;
      return ok;
    }
    case fkAac: return TagMode == 1 ? FID3v1.Object.RemoveTag(path) : FID3v2.Object.RemoveTag(path);
    case fkFlac: return FFLACTag.Object.RemoveTag(FileName);
    default: SetLastError(ERROR_BAD_FORMAT); return false;
  }
}

void TAudioFile::ReadSync(TTagSynchronizator& Sync) {
  const std::uint8_t mode = TagMode;
  Sync = TTagSynchronizator{};
  SetTagMode(1);
  FormatKind = GetFormatKind();
  LoadFile();
  Sync.TagV1 = Tag;
  Sync.ExistsV1 = Tag.ExistsV1;
  SetTagMode(2);
  FormatKind = GetFormatKind();
  LoadFile();
  Sync.TagV2 = Tag;
  Sync.ExistsV2 = Tag.ExistsV2;
  Sync.Stream = Stream;
  TagMode = mode;
}

void TAudioFile::WriteSync(const TTagSynchronizator& Sync) {
  const std::uint8_t mode = TagMode;
  if (Sync.ExistsV1) {
    SetTagMode(1);
    FormatKind = GetFormatKind();
    Tag = Sync.TagV1;
    Fields = Sync.FieldsV1;
    if (!SaveFile()) Fail(SaveFailure());
  }
  if (Sync.ExistsV2) {
    SetTagMode(2);
    FormatKind = GetFormatKind();
    Tag = Sync.TagV2;
    Fields = Sync.FieldsV2;
    if (!SaveFile()) Fail(SaveFailure());
  }
  TagMode = mode;
}

void TAudioFile::MergeTags(const TTagFull& Target, const TTagFull& Source, int Mode, TTagFull& Result) const {
  if (Mode == 1) {
    Result.Track = Source.Track;
    Result.Title = Source.Title;
    Result.Album = Source.Album;
    Result.Artist = Source.Artist;
    Result.Year = Source.Year;
    Result.Genre = Source.Genre;
    Result.Comment = Source.Comment;
  } else if (Mode == 2) {
    auto first8 = [](const std::string& a, const std::string& b) {
      return WideToUTF8(FirstNotBlank(UTF8ToWide(a), UTF8ToWide(b)));
    };
    Result.Track = first8(Target.Track, Source.Track);
    Result.Title = FirstNotBlank(Target.Title, Source.Title);
    Result.Album = FirstNotBlank(Target.Album, Source.Album);
    Result.Artist = FirstNotBlank(Target.Artist, Source.Artist);
    Result.Year = FirstNotBlank(Target.Year, Source.Year);
    Result.Genre = first8(Target.Genre, Source.Genre);
    Result.Comment = FirstNotBlank(Target.Comment, Source.Comment);
  } else {
    Result = Target;
  }
}
