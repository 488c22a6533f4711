// TAudioFile: construction, the tables, format kinds, loading and the small accessors.
#include <sys/stat.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "engine/QUMA.h"
#include "engine/FormatKinds.h"
#include "engine/QUMA_Internal.h"
#include "platform/core/Errors.h"
#include "platform/core/Files.h"
#include "platform/gui/Forms.h"
#include "platform/rtl/SysUtils.h"
#include "tags/TagFields.h"
#include "tags/TagFiles.h"

const std::array<const char*, 16> QUMA_MASK_TOKENS = {
    "<artist>",     "<album>",   "<title>",   "<track>", "<year>",    "<genre>",     "<comment>", "<bitrate>",
    "<samplerate>", "<encoder>", "<channel>", "<time>",  "<version>", "<file name>", "<counter>", "<skip>"};

namespace quma {

bool FileExists(const std::u16string& Path) {
  core::FileInfo info;
  return core::StatFile(WideToUTF8(Path), &info) && !S_ISDIR(info.mode);
}

bool EmptyFile(const std::string& Path) {
  core::FileInfo info;
  return core::StatFile(Path, &info) && info.size == 0;
}

std::uint8_t ContentKind(const std::string& Path, std::uint8_t Kind, std::uint8_t TagMode, std::string& Refusal) {
  Refusal.clear();
  const tags::TContentFormat content = tags::ContentFormat(Path);
  switch (content.Kind) {
    case tags::TContentKind::Unknown: return Kind;
    case tags::TContentKind::Mpeg:
      if (Kind != fkAac) return Kind;
      return TagMode == 1 ? fkMpegID3v1 : fkMpegID3v2;
    case tags::TContentKind::Adts: return fkAac;
    case tags::TContentKind::Flac: return fkFlac;
    case tags::TContentKind::OggVorbis: return fkOggVorbis;
    case tags::TContentKind::Monkey: return fkMonkey;
    case tags::TContentKind::Musepack: return fkMusepack;
    case tags::TContentKind::Asf: return fkWma;
    case tags::TContentKind::Other: break;
  }
  Refusal = std::string(Kind == fkAac ? "not an AAC file" : "not an MPEG audio file") + ": it holds " + content.Name;
  return Kind;
}

}  // namespace quma

namespace {

// Fields a reader of ID3v2, APEv2 or WMA sets apart from the walk over the table: the
// lyrics and the picture count only where they exist, and each sets its flag.
bool QumaOwnRuleOnRead(TTagField Field) { return Field == tfLyrics || Field == tfImage; }

}  // namespace

// ---------------------------------------------------------------------------------
// Construction

TAudioFile::TAudioFile() {
  FQuickList = std::make_unique<TQuickList>();
  SetTagMode(1);
  CaseMode = 0;
  SetCaseExceptions(false);
  // At most one pump per 10 ms: an idle pump here polls the toolkit's events and looks
  // for windows to paint (some microseconds), which at one per entry was most of the
  // listing of a folder of 100,000 files; 10 ms keeps the window live and Stop prompt.
  ScanPump = [last = std::chrono::steady_clock::time_point()]() mutable {
    const auto now = std::chrono::steady_clock::now();
    if (now - last < std::chrono::milliseconds(10)) return;
    last = now;
    if (Application) Application->ProcessMessages();
  };
  FDebuger.Check();
  FCase.LoadDefaults();
  FFileTools.LoadDefaults();
  Cancel = false;
  DroppedImage.clear();
  SpacesDetector = 1;
  ClearRecords();
}

TAudioFile::TAudioFile(TReaderOnly) {
  SetTagMode(1);
  FFileTools.LoadDefaults();
  ClearRecords();
}

TAudioFile::~TAudioFile() = default;

void TAudioFile::SetTagMode(std::uint8_t Mode) { TagMode = Mode == 1 ? 1 : 2; }

std::string TAudioFile::GetLowerExt() const {
  if (FileName.size() < 5) return "";
  return AnsiLowerCase(ExtractFileExt(Path8()));
}

std::u16string TAudioFile::GetShortFileName() const { return UTF8ToWide(ExtractFileName(Path8())); }

std::uint8_t TAudioFile::GetFormatKind() const {
  const TAudioExtension* row = AudioExtensionOf(GetLowerExt());
  if (!row) return fkUnknown;
  if (row->ByTagMode) return TagMode == 1 ? fkMpegID3v1 : fkMpegID3v2;
  return row->Kind;
}

int TAudioFile::GetFileTypeGroup(const std::string& Extension) {
  const TAudioExtension* row = AudioExtensionOf(Extension);
  return row ? row->FileType : -10;
}

// ---------------------------------------------------------------------------------
// Records and masks

void TAudioFile::ClearStream(TMpegTotal& S) const { S.Clear(); }

void TAudioFile::ClearTag(TTagFull& T) const {
  // Mood belongs to the catalogue and a picture path to its caller: only what a reader
  // fills is cleared.
  const std::u16string mood = T.Mood;
  T.Clear();
  T.Mood = mood;
}

void TAudioFile::ClearRecords() {
  ClearTag(Tag);
  ClearStream(Stream);
}

void TAudioFile::SetAllFields(TTagFieldMask& M, bool Value) const {
  for (int i = 0; i < TagFieldCount; ++i)
    if (i != tfMood) M[i] = Value;
}

void TAudioFile::SelectDefaultFields(TTagFieldMask& M) const {
  SetAllFields(M, false);
  for (int f : {tfAlbum, tfArtist, tfTrack, tfTitle, tfYear, tfGenre, tfComment}) M[f] = true;
}

void TAudioFile::GetFieldMask(TTagFieldMask& M) const {
  for (int i = 0; i < TagFieldCount; ++i)
    if (i != tfMood) M[i] = Fields[i];
}

bool TAudioFile::SharesReads() const {
  // Ogg Vorbis, Windows Media and FLAC's comments go through the companion library,
  // which opens and writes on its own: reads shared across its write would be stale.
  return FormatKind == fkMpegID3v1 || FormatKind == fkMpegID3v2 || (FormatKind >= fkMonkey && FormatKind != fkFlac);
}

bool TAudioFile::HasTag() const { return KindHasTag(FormatKind, Tag.ExistsV1, Tag.ExistsV2, TagMode); }

// ---------------------------------------------------------------------------------
// Loading

bool TAudioFile::LoadFile() {
  ClearRecords();
  FormatKind = GetFormatKind();
  if (!quma::FileExists(FileName)) return false;
  tags::TagReadScope reads(Path8(), SharesReads());
  // An MPEG or AAC name says nothing of the content: a file holding another container is
  // read as that format, or refused, never given an ID3 tag.
  // The tag readers an MPEG or AAC save goes through are marked as refusing the file, so
  // the save names why.
  auto refuse = [this](const std::string& Words) {
    ClearRecords();
    Loaded(FID3v1, false, Words);
    Loaded(FID3v2, false, Words);
    Loaded(FAPEv2, false, Words);
    // Not damage: a file of another kind.
    FID3v1.RefusalCode = FID3v2.RefusalCode = FAPEv2.RefusalCode = ERROR_BAD_FORMAT;
  };
  if (FormatKind == fkMpegID3v1 || FormatKind == fkMpegID3v2 || FormatKind == fkAac) {
    std::string refusal;
    FormatKind = quma::ContentKind(Path8(), FormatKind, TagMode, refusal);
    if (!refusal.empty()) {
      refuse(refusal);
      return false;
    }
  }
  bool result = false;
  switch (FormatKind) {
    case fkMpegID3v1:
    case fkMpegID3v2:
      result = ReadMpeg();
      // The stream read has probed both tags already.
      FormatKind == fkMpegID3v1 ? ReadID3v1(result ? FMPEG.ID3v2Size : -1)
                                : ReadID3v2(result ? static_cast<int>(FMPEG.ID3v1Present) : -1);
      if (FormatKind == fkMpegID3v2 && !Tag.ExistsV2) ShowOtherMpegTag();
      // Without a single MPEG frame and without a tag of its own, nothing says the file
      // is MPEG audio: a tag written into it could ruin what it is.
      if (result && !FMPEG.Frame.Found && FMPEG.ID3v2Size <= 10 && !FMPEG.ID3v1Present && !quma::EmptyFile(Path8())) {
        refuse("not an MPEG audio file: no MPEG audio frame found");
        result = false;
      }
      break;
    case fkOggVorbis: result = ReadOgg(); break;
    case fkWma:
    case fkWmv:
    case fkAsf: result = ReadWma(); break;
    // These formats define no ID3v2 tag, but some writers put one in front of the stream:
    // its values show where the APEv2 tag has none, and a save carries them into it.
    case fkMonkey:
      result = ReadMonkey();
      ReadAPEv2();
      ShowID3Blanks(FMonkey.ID3v2Size, false);
      break;
    case fkMusepack:
      result = ReadMusepack();
      ReadAPEv2();
      ShowID3Blanks(FMPEGplus.ID3v2Size, false);
      break;
    case fkAac:
      result = ReadAac();
      TagMode == 1 ? ReadID3v1() : ReadID3v2();
      break;
    case fkFlac: result = ReadFlac(); break;
    default: return false;
  }
  // A failed stream read leaves an empty record, whatever the tag step found.
  if (!result) ClearRecords();
  return result;
}

void TAudioFile::FinishStream(double Seconds, std::int64_t Bytes) {
  Stream.Time = static_cast<std::int32_t>(std::lround(Seconds));
  Stream.TimeText = FStrTools.SecondsToTime(Stream.Time, ":");
  Stream.FileSize = static_cast<std::int32_t>(std::lround(static_cast<double>(Bytes) / 1024.0));
  Stream.ValidMpeg = true;
}

bool TAudioFile::ReadMpeg() {
  if (!FMPEG.ReadFromFile(Path8())) return false;
  if (FMPEG.Frame.Found) {
    Stream.Bitrate = FMPEG.GetBitRate();
    Stream.SampleRate = FMPEG.GetSampleRate();
    Stream.Channel = FMPEG.GetChannelMode();
    Stream.Encoder = FMPEG.GetEncoder();
    FinishStream(FMPEG.GetDuration(), FMPEG.FileLength);
  }
  return true;
}

bool TAudioFile::ReadMusepack() {
  if (!FMPEGplus.ReadFromFile(Path8())) return false;
  if (FMPEGplus.Valid) {
    Stream.Bitrate = FMPEGplus.GetBitRate();
    Stream.SampleRate = static_cast<std::int32_t>(FMPEGplus.GetSampleRate());
    Stream.Channel = FMPEGplus.GetChannelMode();
    Stream.Encoder = "SV" + std::to_string(FMPEGplus.StreamVersion);
    if (FMPEGplus.StreamVersion == 7) Stream.Encoder += ", profile " + FMPEGplus.GetProfile();
    FinishStream(FMPEGplus.GetDuration(), FMPEGplus.FileLength);
  }
  return true;
}

bool TAudioFile::ReadMonkey() {
  if (!FMonkey.ReadFromFile(Path8())) return false;
  if (FMonkey.IsValid()) {
    // The sample width stands in the bit-rate column for lossless files.
    Stream.Bitrate = FMonkey.GetBits();
    Stream.SampleRate = static_cast<std::int32_t>(FMonkey.GetSampleRate());
    Stream.Channel = FMonkey.GetChannelMode();
    Stream.Encoder = "V." + FMonkey.GetVersion() + " (" + FormatFloat("0.00", FMonkey.GetRatio()) + "% - " +
        FMonkey.GetCompression() + ")";
    FinishStream(FMonkey.GetDuration(), FMonkey.FileLength);
  }
  return true;
}

bool TAudioFile::ReadFlac() {
  if (!FFLAC.ReadFromFile(Path8())) return false;
  if (!FFLAC.Damage.empty()) {
    // No reader takes such a file; a save would pass the damage on as if it were sound.
    Loaded(FFLACTag, false, FFLAC.Damage);
    return false;
  }
  if (FFLAC.IsValid()) {
    Stream.Bitrate = FFLAC.GetBitRate();
    Stream.SampleRate = static_cast<std::int32_t>(FFLAC.SampleRate);
    Stream.Channel = ChannelText(FFLAC.Channels);
    Stream.Encoder = FormatFloat("0.00", FFLAC.GetRatio()) + "%";
    FinishStream(FFLAC.GetDuration(), FFLAC.FileLength);
  }
  ReadFlacTag();
  return true;
}

namespace {

// Fills the fields `Into` leaves empty from `From`: the values of a second tag shown
// where the first has none.
void FillBlanks(TTagFull& Into, const TTagFull& From) {
  for (const TTagFieldInfo& row : TagFields()) {
    // The track goes with its number, the lyrics and picture with their flags; the mood
    // is no tag's.
    if (row.Field == tfTrack || row.Field == tfLyrics || row.Field == tfImage || row.Field == tfMood) continue;
    std::visit(
        [&](auto member) {
          auto& into = Into.*member;
          using Member = std::remove_reference_t<decltype(into)>;
          if constexpr (std::is_same_v<Member, std::u16string>) {
            if (WideTrim(into).empty()) into = From.*member;
          } else if constexpr (std::is_same_v<Member, std::int32_t>) {
            if (into == 0) into = From.*member;
          } else if constexpr (std::is_same_v<Member, std::string>) {
            if (into.empty()) into = From.*member;
          } else {
            if (into.str().empty()) into = From.*member;
          }
        },
        row.Member);
  }
  if (Into.Track.str().empty() && From.TrackNum != 0) {
    Into.Track = From.Track;
    Into.TrackNum = From.TrackNum;
  }
  if (!Into.ExistsLyrics && From.ExistsLyrics) {
    Into.Lyrics = From.Lyrics;
    Into.ExistsLyrics = true;
  }
  if (!Into.ExistsArt && From.ExistsArt) {
    Into.Image = From.Image;
    Into.ExistsArt = true;
  }
}

// The picture a FLAC file shows: its front cover, else its first picture.
int ShownFlacPicture(const std::vector<TFLACPicture>& Pictures) {
  for (std::size_t i = 0; i < Pictures.size(); ++i)
    if (Pictures[i].Type == 3) return static_cast<int>(i);
  return Pictures.empty() ? -1 : 0;
}

}  // namespace

template <class T>
void TAudioFile::Loaded(Reader<T>& R, bool Read, const std::string& Words) {
  R.ReadFile = Read ? FileName : u"";
  R.RefusedFile = Read ? u"" : FileName;
  R.Refusal = Read ? std::string() : !Words.empty() ? Words : GetLastErrorDetail();
  // The reader's own words name damage; words set with the last error come with its code.
  R.RefusalCode = R.Refusal.empty() ? ERROR_SUCCESS : !Words.empty() ? ERROR_FILE_CORRUPT : GetLastError();
}

void TAudioFile::ReadFlacTag() {
  TOGGFile& flac = FFLACTag.Object;
  SetLastError(ERROR_SUCCESS);
  const bool read = flac.LoadTag(FileName);
  Loaded(FFLACTag, read);
  if (read) {
    // The entries of further comment blocks go into the one block a save writes.
    for (const std::string& entry : FFLAC.LaterComments) {
      TFrameItemOGG& item = flac.OtherComments.Add();
      const std::size_t eq = entry.find('=');
      item.Name = entry.substr(0, eq);
      item.NoSeparator = eq == std::string::npos;
      if (eq != std::string::npos) item.Value = entry.substr(eq + 1);
    }
  }
  if (read && flac.HasTags) CopyVorbisTag(flac);
  if (read) {
    const int shown = ShownFlacPicture(flac.Pictures);
    if (shown >= 0) {
      Tag.Image = FLACPictureToPayload(flac.Pictures[static_cast<std::size_t>(shown)]);
      Tag.ExistsArt = !Tag.Image.empty();
      Tag.ExistsV1 = true;
    }
  }
  // An ID3 tag in front of or behind the stream is never written, but its values show
  // where the comments have none.
  ShowID3Blanks(FFLAC.ID3v2Size, FFLAC.ID3v1Present);
}

void TAudioFile::ShowID3Blanks(std::int32_t ID3v2Size, bool ID3v1) {
  const bool v2 = ID3v2Size > 10;
  if (!v2 && !ID3v1) return;
  const TTagFull own = Tag;
  const std::uint8_t mode = TagMode;
  TTagFull second;
  for (bool first : {true, false}) {
    if (first ? !v2 : !ID3v1) continue;
    ClearTag(Tag);
    TagMode = first ? 2 : 1;
    first ? ReadID3v2(static_cast<int>(ID3v1)) : ReadID3v1(ID3v2Size);
    if (first ? Tag.ExistsV2 : Tag.ExistsV1) {
      if (second.TagVersion.empty()) second.TagVersion = Tag.TagVersion;
      FillBlanks(second, Tag);
    }
  }
  TagMode = mode;
  Tag = own;
  Tag.ExistsV2 = v2;
  const TTagFull before = Tag;
  FillBlanks(Tag, second);
  if (!(Tag == before)) {
    Tag.ExistsV1 = true;
    // Named as the MPEG rows name a tag not their own: "ID3v2.3" is no APEv2 version.
    if (Tag.TagVersion.empty()) Tag.TagVersion = "ID3v" + second.TagVersion;
  }
}

bool TAudioFile::ReadAac() {
  if (!FAAC.ReadFromFile(Path8())) return false;
  if (FAAC.IsValid()) {
    Stream.Bitrate = static_cast<std::int32_t>(std::lround(FAAC.BitRate / 1000.0));
    Stream.SampleRate = static_cast<std::int32_t>(FAAC.SampleRate);
    Stream.Channel = ChannelText(FAAC.Channels);
    Stream.Encoder = FAAC.GetProfile() + " " + (FAAC.BitRateTypeID == AAC_BITRATE_TYPE_VBR ? "(VBR)" : "(CBR)");
    FinishStream(FAAC.GetDuration(), FAAC.FileLength);
  }
  return true;
}

bool TAudioFile::ReadOgg() {
  TOGGFile& ogg = FOGG.Object;
  SetLastError(ERROR_SUCCESS);
  const bool read = ogg.LoadTag(FileName);
  Loaded(FOGG, read);
  if (ogg.Valid) {
    Stream.Bitrate = ogg.BitRate;
    Stream.SampleRate = ogg.SampleRate;
    Stream.Channel = ogg.ChannelMode;
    Stream.Encoder = ogg.Vendor;
    Stream.Time = ogg.Duration;
    Stream.TimeText = FStrTools.SecondsToTime(Stream.Time, ":");
    Stream.FileSize = ogg.FileSize;
    Stream.ValidMpeg = true;
  }
  if (read && ogg.HasTags) {
    CopyVorbisTag(ogg);
    TFLACPicture shown;
    if (OggShownPicture(ogg.OtherComments, shown) >= 0) {
      Tag.Image = FLACPictureToPayload(shown);
      Tag.ExistsArt = !Tag.Image.empty();
    }
  }
  return ogg.Valid || ogg.HasTags;
}

void TAudioFile::CopyVorbisTag(const TOGGFile& ogg) {
  Tag.ExistsV1 = true;
  for (const TTagFieldInfo& row : TagFields()) {
    // The lyrics count only when they hold more than blanks, which the reader decided.
    if (!row.Vorbis || row.Field == tfLyrics) continue;
    if (auto* m = std::get_if<std::u16string TOGGFile::*>(&row.OggMember)) SetFieldText(Tag, row, ogg.**m);
    else SetFieldText(Tag, row, ogg.*std::get<std::string TOGGFile::*>(row.OggMember));
  }
  Tag.TrackNum = TrackNumberOf(Tag.Track);
  if (ogg.LyricsExist) {
    Tag.Lyrics = ogg.Lyrics;
    Tag.ExistsLyrics = true;
  }
  Tag.TagVersion = ogg.Vendor;
}

bool TAudioFile::ReadWma() {
  TWMAFile& wma = FWMA.Object;
  SetLastError(ERROR_SUCCESS);
  const bool read = wma.LoadTag(FileName);
  Loaded(FWMA, read);
  if (!read || !wma.Valid) return false;
  Stream.Bitrate = wma.BitRate;
  Stream.SampleRate = wma.SampleRate;
  Stream.Channel = wma.ChannelMode;
  Stream.Encoder = WideToUTF8(wma.SDKVersion);
  Stream.Time = wma.Duration;
  Stream.TimeText = FStrTools.SecondsToTime(Stream.Time, ":");
  Stream.FileSize = wma.FileSize;
  Stream.ValidMpeg = true;
  if (wma.HasTags) {
    Tag.ExistsV1 = true;
    for (const TTagFieldInfo& row : TagFields())
      if (row.WMA && !QumaOwnRuleOnRead(row.Field)) SetFieldText(Tag, row, wma.GetText(UTF8ToWide(row.WMA)));
    Tag.TrackNum = TrackNumberOf(Tag.Track);
    if (wma.LyricsExist) {
      Tag.Lyrics = wma.Lyrics;
      Tag.ExistsLyrics = true;
    }
    if (wma.PictureExists) {
      Tag.Image = wma.Picture;
      Tag.ExistsArt = true;
    }
    Tag.TagVersion = WideToUTF8(wma.SDKVersion);
  }
  return true;
}

void TAudioFile::ShowOtherMpegTag() {
  // Without an ID3v2 tag, the values shown are the ID3v1 tag's, else the APEv2 tag's; a
  // save still writes the ID3v2 tag and leaves these as they are. The tag version names
  // the tag they came from.
  if (Tag.ExistsV1) {
    ReadID3v1(0);
    if (Tag.ExistsV1) {
      Tag.TagVersion = "ID3v" + Tag.TagVersion;
      return;
    }
  }
  ClearTag(Tag);
  ReadAPEv2();
  if (Tag.ExistsV1) Tag.TagVersion = "APEv2 " + Tag.TagVersion;
}

void TAudioFile::ReadID3v1(std::int32_t KnownID3v2Size) {
  const std::string path = Path8();
  Tag.ExistsV2 = (KnownID3v2Size >= 0 ? KnownID3v2Size : ID3v2TagSize(path)) > 10;
  TID3v1& v1 = FID3v1.Object;
  SetLastError(ERROR_SUCCESS);
  const bool read = v1.LoadTag(path);
  Loaded(FID3v1, read);
  if (!read || !v1.Exists) return;
  Tag.ExistsV1 = true;
  Tag.Artist = UTF8ToWide(v1.Artist);
  Tag.Album = UTF8ToWide(v1.Album);
  Tag.Title = UTF8ToWide(v1.Title);
  Tag.Year = UTF8ToWide(v1.Year);
  Tag.Comment = UTF8ToWide(v1.Comment);
  // Track byte 0 (and a tag without one) is no track, not track "0".
  Tag.TrackNum = v1.Track;
  Tag.Track = v1.Track != 0 ? std::to_string(v1.Track) : std::string();
  Tag.Genre = GenreName(v1.GenreID);
  // The minor version: "1.0" for a plain tag, "1.1" for one with a track byte.
  Tag.TagVersion = "1." + std::to_string(v1.VersionID > 0 ? v1.VersionID - 1 : 0);
}

void TAudioFile::ReadID3v2(int KnownID3v1) {
  const std::string path = Path8();
  Tag.ExistsV1 = KnownID3v1 >= 0 ? KnownID3v1 != 0 : HasID3v1Tag(path);
  TDID3v2& v2 = FID3v2.Object;
  SetLastError(ERROR_SUCCESS);
  const bool read = v2.LoadTag(path);
  Loaded(FID3v2, read, v2.Error);
  if (!read || !v2.Exists) return;
  Tag.ExistsV2 = true;
  // The year's frame is TYER, or the TDRC of a 2.4 tag, which the reader files as TYER.
  for (const TTagFieldInfo& row : TagFields())
    if (row.ID3v2 && !QumaOwnRuleOnRead(row.Field) && row.Field != tfComment)
      SetFieldText(Tag, row, v2.GetText(ID3v2FrameID(row)));
  // The track number is no field of its own: it follows the track's text.
  Tag.TrackNum = TrackNumberOf(Tag.Track);
  // The comment is the item of index 0 (no description), not any COMM frame.
  Tag.Comment = UTF8ToWide(v2.GetComment(0));
  if (v2.LyricsExist) {
    Tag.Lyrics = UTF8ToWide(v2.GetLyrics(0));
    Tag.ExistsLyrics = true;
  }
  if (v2.PicturesExist) {
    Tag.Image = v2.GetPicture(0);
    Tag.ExistsArt = true;
  }
  Tag.TagVersion = "2." + std::to_string(v2.Version);
}

void TAudioFile::ReadAPEv2() {
  TDAPEv2& ape = FAPEv2.Object;
  SetLastError(ERROR_SUCCESS);
  const bool read = ape.LoadTag(FileName);
  Loaded(FAPEv2, read, ape.Error);
  if (!read || !ape.Exists) return;
  Tag.ExistsV1 = true;
  for (const TTagFieldInfo& row : TagFields())
    if (row.APEv2 && !QumaOwnRuleOnRead(row.Field)) SetFieldText(Tag, row, ape.GetText(row.APEv2));
  Tag.TrackNum = TrackNumberOf(Tag.Track);
  if (ape.LyricsExist) {
    Tag.Lyrics = ape.GetText(TagFieldInfo(tfLyrics).APEv2);
    Tag.ExistsLyrics = true;
  }
  if (ape.PictureExists) {
    Tag.Image = ape.Picture;
    Tag.ExistsArt = true;
  }
  // The footer's version is 1000 or 2000: "2.0", as the other tags' versions read.
  Tag.TagVersion = std::to_string(ape.Version / 1000) + "." + std::to_string(ape.Version % 1000 / 100);
}

// ---------------------------------------------------------------------------------
// Accessors

void TAudioFile::DoProgress() {
  if (OnFile) OnFile(FileName);
}

std::string TAudioFile::GetImageFile() {
  if (!Tag.ExistsArt) return "";
  FImgArt.Clear();
  FImgArt.Payload = Tag.Image;
  return FImgArt.ExtractToTemp();
}

void TAudioFile::SetImageFile(const std::string& Path) {
  FImgArt.Clear();
  if (!Path.empty()) Tag.Image = FImgArt.BuildFromFile(Path);
  else Tag.Image.clear();
}

std::u16string TAudioFile::GetAlbumName(const std::u16string& File) {
  FileName = File;
  LoadFile();
  if (!HasTag()) return u"Untitled";
  return WideTrim(Tag.Year + u" " + Tag.Album);
}
