// Windows Media attributes through the companion library: loading, saving and removing them, the
// track number's types and the cover picture.
#include "tags/QUMA_WMA.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/companion/InterfaceOGG.h"
#include "platform/core/Errors.h"
#include "platform/core/FileBlocks.h"
#include "tags/TagFiles.h"
#include "tags/Unicode.h"

namespace {

// The text attributes, in the order they are written; names as the attributes are
// usually spelt (the companion matches them without regard to case).
struct WmaField {
  const char16_t* Name;
  std::u16string TWMAFile::*Member;
};

const std::array<WmaField, 24> kWmaFields = {{
    {u"Title", &TWMAFile::Title},
    {u"Author", &TWMAFile::Artist},
    {u"WM/AlbumTitle", &TWMAFile::Album},
    {u"WM/Genre", &TWMAFile::Genre},
    {u"WM/TrackNumber", &TWMAFile::Track},
    {u"WM/Year", &TWMAFile::Year},
    {u"Description", &TWMAFile::Comment},
    {u"WM/Lyrics", &TWMAFile::Lyrics},
    {u"WM/AudioFileURL", &TWMAFile::Link},
    {u"Copyright", &TWMAFile::Copyright},
    {u"WM/Composer", &TWMAFile::Composer},
    {u"WM/Language", &TWMAFile::Language},
    {u"WM/BeatsPerMinute", &TWMAFile::BPM},
    {u"WM/Writer", &TWMAFile::Lyricist},
    {u"WM/SubTitle", &TWMAFile::Subtitle},
    {u"WM/Conductor", &TWMAFile::Conductor},
    {u"WM/AlbumArtist", &TWMAFile::Band},
    {u"WM/Remixed", &TWMAFile::Remixed},
    {u"WM/RecordDate", &TWMAFile::RecDate},
    {u"WM/ContentGroupDescription", &TWMAFile::CGDescr},
    {u"WM/OriginalArtist", &TWMAFile::OrArtist},
    {u"WM/OriginalAlbumTitle", &TWMAFile::OrAlbum},
    {u"WM/OriginalLyricist", &TWMAFile::OrLyricist},
    {u"WMFSDKVersion", &TWMAFile::SDKVersion},  // read only
}};
constexpr std::size_t kWrittenFields = 23;
constexpr std::size_t kBandField = 16;

constexpr const char16_t* kLyrics = u"WM/Lyrics";
constexpr const char16_t* kTrackNumber = u"WM/TrackNumber";
constexpr const char16_t* kTrack = u"WM/Track";
constexpr const char16_t* kPicture = u"ID3";
// An older name of the album artist, read when the file has no WM/AlbumArtist and
// removed when the album artist is written.
constexpr const char16_t* kOldBand = u"WM/Band";

// Attributes that describe the stream and its encoding rather than the recording: a
// tag removal keeps them.
constexpr const char16_t* kStreamAttributes[] = {u"WMFSDKVersion",
                                                 u"WMFSDKNeeded",
                                                 u"IsVBR",
                                                 u"VBR Peak",
                                                 u"Buffer Average",
                                                 u"DeviceConformanceTemplate",
                                                 u"WM/EncodingSettings",
                                                 u"WM/EncodingTime",
                                                 u"WM/ToolName",
                                                 u"WM/ToolVersion",
                                                 u"WM/Codec",
                                                 u"WM/ContainerFormat",
                                                 u"WM/StreamTypeInfo",
                                                 u"WM/PeakBitrate",
                                                 u"WM/VideoFrameRate",
                                                 u"WM/VideoHeight",
                                                 u"WM/VideoWidth",
                                                 u"WM/WMADRCPeakReference",
                                                 u"WM/WMADRCPeakTarget",
                                                 u"WM/WMADRCAverageReference",
                                                 u"WM/WMADRCAverageTarget",
                                                 u"WM/ASFPacketCount",
                                                 u"WM/ASFSecurityObjectsSize",
                                                 u"Is_Protected",
                                                 u"Is_Trusted",
                                                 u"Has_Audio",
                                                 u"Has_Video",
                                                 u"Has_Image",
                                                 u"Has_Script",
                                                 u"Has_Attached_Images",
                                                 u"Has_Arbitrary_Data_Stream",
                                                 u"Has_File_Transfer_Stream",
                                                 u"Seekable",
                                                 u"Stridable",
                                                 u"Broadcast",
                                                 u"Bitrate",
                                                 u"Duration",
                                                 u"FileSize",
                                                 u"NumberOfFrames",
                                                 u"Signature_Name"};

bool SameName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  auto up = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; };
  for (std::size_t i = 0; i < a.size(); ++i)
    if (up(a[i]) != up(b[i])) return false;
  return true;
}

bool IsNumberType(std::int32_t type) {
  return type == WMA_TYPE_DWORD || type == WMA_TYPE_QWORD || type == WMA_TYPE_WORD;
}

std::uint64_t NumberOf(const TWMATagInfo& t) {
  std::uint64_t v = 0;
  if (t.Value)
    std::memcpy(&v, t.Value,
                std::min<std::size_t>(t.Length,
                                      t.Type == WMA_TYPE_WORD        ? 2
                                          : t.Type == WMA_TYPE_DWORD ? 4
                                                                     : 8));
  return v;
}

std::u16string TextOf(const TWMATagInfo& t) {
  std::u16string text(t.Length / 2, u'\0');
  if (t.Value && !text.empty()) std::memcpy(text.data(), t.Value, text.size() * 2);
  text.resize(std::char_traits<char16_t>::length(text.c_str()));
  return text;
}

std::u16string Decimal(std::uint64_t v) {
  const std::string s = std::to_string(v);
  return std::u16string(s.begin(), s.end());
}

// Ends the companion's session however the call ends; the commit's result is kept.
class Session {
public:
  explicit Session(const std::string& FileName) : size_(WMA_Begin(UTF8ToWide(FileName).c_str())) {}
  Session(const std::string& FileName, std::shared_ptr<core::FileBlocks> Blocks)
      : size_(WMA_Begin(UTF8ToWide(FileName).c_str(), std::move(Blocks))) {}
  ~Session() {
    if (!ended_) WMA_End();
  }
  std::uint32_t Size() const { return size_; }
  bool End() {
    ended_ = true;
    return WMA_End();
  }

private:
  std::uint32_t size_;
  bool ended_ = false;
};

bool PutText(const char16_t* name, const std::u16string& value) {
  return WMA_SetTag(name, WMA_TYPE_STRING, value.c_str(), static_cast<std::uint16_t>((value.size() + 1) * 2));
}

bool Delete(const char16_t* name, std::int32_t type) { return WMA_SetTag(name, type, nullptr, 0); }

// The type of the first value of a name, -1 when the file has none.
std::int32_t StoredType(const char16_t* name) {
  const int count = std::min(WMA_GetTagsCount(), 65536);
  for (int i = 0; i < count; ++i) {
    const TWMATagInfo* t = WMA_GetTagByIndex(static_cast<std::uint16_t>(i));
    if (t && t->Name && SameName(t->Name, name)) return t->Type;
  }
  return -1;
}

// The track number as a stored number would hold it: digits only, within 32 bits.
bool TrackAsNumber(const std::u16string& text, std::uint32_t& number) {
  if (text.empty() || text.size() > 10) return false;
  std::uint64_t v = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return false;
    v = v * 10 + static_cast<std::uint64_t>(c - u'0');
  }
  if (v > 0xFFFFFFFFu) return false;
  number = static_cast<std::uint32_t>(v);
  return true;
}

// A track number stored as a number stays one; an emptied one goes.
bool SetTrack(const std::u16string& track) {
  const std::int32_t stored = StoredType(kTrackNumber);
  if (!IsNumberType(stored)) return PutText(kTrackNumber, track);
  if (track.empty()) return Delete(kTrackNumber, stored);
  std::uint32_t n;
  if (!TrackAsNumber(track, n)) return PutText(kTrackNumber, track);
  if (stored == WMA_TYPE_WORD && n <= 0xFFFF) {
    const std::uint16_t w = static_cast<std::uint16_t>(n);
    return WMA_SetTag(kTrackNumber, WMA_TYPE_WORD, &w, 2);
  }
  if (stored == WMA_TYPE_QWORD) {
    const std::uint64_t q = n;
    return WMA_SetTag(kTrackNumber, WMA_TYPE_QWORD, &q, 8);
  }
  return WMA_SetTag(kTrackNumber, WMA_TYPE_DWORD, &n, 4);
}

const WmaField* KnownField(std::u16string_view name) {
  for (const WmaField& f : kWmaFields)
    if (SameName(name, f.Name)) return &f;
  if (SameName(name, kOldBand)) return &kWmaFields[kBandField];
  return nullptr;
}

bool DescribesStream(std::u16string_view name) {
  for (const char16_t* s : kStreamAttributes)
    if (SameName(name, s)) return true;
  return false;
}

template <typename List>
auto* FindOther(List& others, std::u16string_view name) {
  for (auto& other : others)
    if (SameName(other.Name, name)) return &other;
  return static_cast<decltype(&others[0])>(nullptr);
}

std::uint32_t WmaBigEndian32(const unsigned char* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

}  // namespace

std::string WMAPictureFromID3(std::string_view Value) {
  const std::size_t length = Value.size();
  if (length < 20 || Value.substr(0, 3) != "ID3") return {};
  const std::size_t at = Value.find("APIC", 9);
  if (at == std::string_view::npos || at + 10 > length) return {};
  const std::uint32_t n = WmaBigEndian32(reinterpret_cast<const unsigned char*>(Value.data()) + at + 4);
  if (n <= 9 || n > length - (at + 10)) return {};
  return std::string(Value.substr(at + 10, n));
}

std::string WMAPictureToID3(std::string_view Payload) {
  const std::uint32_t n = static_cast<std::uint32_t>(Payload.size());
  const std::uint32_t tagSize = n + 10;
  std::string out = "ID3";
  out += '\x03';
  out += '\0';
  out += '\0';
  for (int shift = 21; shift >= 0; shift -= 7) out += static_cast<char>((tagSize >> shift) & 0x7F);
  out += "APIC";
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((n >> shift) & 0xFF);
  out += '\0';
  out += '\0';
  out.append(Payload);
  return out;
}

void TWMAFile::Clear() {
  for (const WmaField& f : kWmaFields) (this->*f.Member).clear();
  Picture.clear();
  FOtherTexts.clear();
  for (std::u16string& text : FLoaded) text.clear();
  FLoadedPicture.clear();
  Valid = false;
  HasTags = false;
  PictureExists = false;
  LyricsExist = false;
}

bool TWMAFile::LoadTag(const std::string& FileName) {
  Clear();
  Duration = 0;
  try {
    // One read of the file serves both the header reader and the attributes.
    std::shared_ptr<core::FileBlocks> blocks =
        core::FileBlocks::Open(FileName, tags::kTagReadShare, core::FileBlocks::kWholeSmallFile);
    Info.Clear();
    if (blocks) {
      tags::TagFileStream stream(blocks);
      Info.ReadFromStream(stream);
    }
    if (Info.Valid) {
      Valid = true;
      BitRate = Info.BitRate;
      SampleRate = Info.SampleRate;
      ChannelMode = Info.GetChannelMode();
      Duration = static_cast<std::int32_t>(std::lround(Info.Duration));
      FileSize = static_cast<std::int32_t>(std::min<std::int64_t>(std::llround(Info.FileSize / 1024.0), INT32_MAX));
    }

    Session session(FileName, std::move(blocks));
    if (session.Size() != 0) {
      FileSize = static_cast<std::int32_t>(std::lround(session.Size() / 1024.0));
      Valid = true;
      const int count = std::min(WMA_GetTagsCount(), 65536);
      // The first value of a name is the one shown and edited; later ones stay in the file.
      std::array<bool, kWmaFields.size()> taken{};
      bool bandFromOldName = false;
      bool pictureTaken = false;
      std::uint64_t wmTrack = 0;
      for (int i = 0; i < count; ++i) {
        const TWMATagInfo* t = WMA_GetTagByIndex(static_cast<std::uint16_t>(i));
        if (!t || !t->Name) continue;
        const std::u16string_view name = t->Name;
        if (IsNumberType(t->Type)) {
          if (SameName(name, kTrack)) {
            wmTrack = NumberOf(*t);
          } else if (SameName(name, kTrackNumber) && !taken[4]) {
            Track = Decimal(NumberOf(*t));
            taken[4] = true;
          }
        } else if (t->Type == WMA_TYPE_STRING && t->Length != 0) {
          const WmaField* known = KnownField(name);
          const std::size_t f = known ? static_cast<std::size_t>(known - kWmaFields.data()) : 0;
          if (!known) {
            if (!FindOther(FOtherTexts, name)) FOtherTexts.push_back({std::u16string(name), TextOf(*t)});
          } else if (const bool oldName = SameName(name, kOldBand);
                     !taken[f] || (f == kBandField && bandFromOldName && !oldName)) {
            // The album artist's own name wins over the older one wherever it stands.
            if (f == kBandField) bandFromOldName = oldName;
            std::u16string text = TextOf(*t);
            const bool emptyLyrics = std::u16string_view(known->Name) == kLyrics && text.empty();
            if (!emptyLyrics) {
              if (std::u16string_view(known->Name) == kLyrics) LyricsExist = true;
              this->*known->Member = std::move(text);
              taken[f] = true;
            }
          }
        } else if (t->Type == WMA_TYPE_BINARY && !pictureTaken && SameName(name, kPicture)) {
          Picture = WMAPictureFromID3(std::string_view(static_cast<const char*>(t->Value), t->Length));
          PictureExists = !Picture.empty();
          pictureTaken = true;
        }
        if (Track.empty() && wmTrack > 0) Track = Decimal(wmTrack);
      }
    }
  } catch (...) {
    // Whatever was read stands; the result follows from it.
  }
  for (std::size_t f = 0; f < kWrittenFields && !HasTags; ++f) HasTags = !(this->*kWmaFields[f].Member).empty();
  for (std::size_t f = 0; f < kWrittenFields; ++f) FLoaded[f] = this->*kWmaFields[f].Member;
  FLoadedPicture = Picture;
  return Valid;
}

bool TWMAFile::SaveTag(const std::string& FileName) {
  // Nothing is cut to fit: a value too long for its attribute refuses the save.
  auto tooLong = [] {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return false;
  };
  for (std::size_t f = 0; f < kWrittenFields; ++f)
    if ((this->*kWmaFields[f].Member).size() > WMAMaxTextLength) return tooLong();
  for (const OtherText& other : FOtherTexts)
    if (other.Changed && other.Value.size() > WMAMaxTextLength) return tooLong();
  if (Picture.size() > WMAMaxPictureLength) {
    SetLastErrorDetail(ERROR_INSUFFICIENT_BUFFER, "picture larger than the field can hold");
    return false;
  }
  try {
    Session session(FileName);
    if (session.Size() == 0 || static_cast<std::int32_t>(session.Size()) < 0) return false;
    bool ok = true;
    // Only the fields given a new value are written: a field left as it was read keeps
    // every value and spelling it has in the file, so a save of no change writes nothing.
    for (std::size_t f = 0; f < kWrittenFields; ++f) {
      const WmaField& field = kWmaFields[f];
      const std::u16string& value = this->*field.Member;
      if (value == FLoaded[f]) continue;
      // An empty field the file does not have stays away: no attribute holding nothing.
      if (value.empty() && StoredType(field.Name) < 0 &&
          (std::u16string_view(field.Name) != kTrackNumber || StoredType(kTrack) < 0) &&
          (f != kBandField || StoredType(kOldBand) < 0))
        continue;
      if (std::u16string_view(field.Name) == kTrackNumber) {
        ok = SetTrack(value) && ok;
      } else if (std::u16string_view(field.Name) == kLyrics) {
        if (value.empty()) Delete(kLyrics, WMA_TYPE_STRING);
        else ok = PutText(kLyrics, value) && ok;
      } else {
        if (f == kBandField) Delete(kOldBand, WMA_TYPE_STRING);
        ok = PutText(field.Name, value) && ok;
      }
    }
    for (const OtherText& other : FOtherTexts) {
      if (!other.Changed) continue;
      if (other.Value.empty()) Delete(other.Name.c_str(), WMA_TYPE_STRING);
      else ok = PutText(other.Name.c_str(), other.Value) && ok;
    }
    if (Picture != FLoadedPicture) {
      if (!Picture.empty()) {
        const std::string id3 = WMAPictureToID3(Picture);
        ok = WMA_SetTag(kPicture, WMA_TYPE_BINARY, id3.data(), static_cast<std::uint16_t>(id3.size())) && ok;
      } else {
        Delete(kPicture, WMA_TYPE_BINARY);
      }
    }
    // The commit is what puts the attributes in the file; its failure is the save's.
    if (!session.End() || !ok) return false;
    // The file now holds these values: a later save compares with them.
    for (std::size_t f = 0; f < kWrittenFields; ++f) FLoaded[f] = this->*kWmaFields[f].Member;
    FLoadedPicture = Picture;
    return true;
  } catch (...) {
    // The tag classes report failure by result; nothing the companion raises may escape.
    return false;
  }
}

bool TWMAFile::RemoveTag(const std::string& FileName) {
  try {
    Session session(FileName);
    if (session.Size() == 0 || static_cast<std::int32_t>(session.Size()) < 0) return false;
    // Every attribute goes but those describing the stream: other programs show any
    // name they find (WM/AlbumArtist, WM/PartOfSet, MusicBrainz identifiers, …), and a
    // removal that left them would show the tag as if nothing had happened.
    std::vector<std::u16string> names;
    const int count = std::min(WMA_GetTagsCount(), 65536);
    for (int i = 0; i < count; ++i) {
      const TWMATagInfo* t = WMA_GetTagByIndex(static_cast<std::uint16_t>(i));
      if (!t || !t->Name || !*t->Name || DescribesStream(t->Name)) continue;
      if (std::none_of(names.begin(), names.end(), [&](const std::u16string& n) { return SameName(n, t->Name); }))
        names.emplace_back(t->Name);
    }
    bool ok = true;
    for (const std::u16string& name : names) ok = Delete(name.c_str(), WMA_TYPE_STRING) && ok;
    if (!session.End() || !ok) return false;
    // The file holds none of the fields now: a later save writes every one that has a value.
    for (std::u16string& text : FLoaded) text.clear();
    FLoadedPicture.clear();
    return true;
  } catch (...) {
    // The tag classes report failure by result; nothing the companion raises may escape.
    return false;
  }
}

std::u16string TWMAFile::GetText(std::u16string_view Name) const {
  if (const WmaField* known = KnownField(Name)) return this->*known->Member;
  const OtherText* other = FindOther(FOtherTexts, Name);
  return other ? other->Value : std::u16string();
}

void TWMAFile::SetText(std::u16string_view Name, const std::u16string& Text) {
  if (const WmaField* known = KnownField(Name)) {
    this->*known->Member = Text;
    return;
  }
  if (Name.empty()) return;
  OtherText* other = FindOther(FOtherTexts, Name);
  if (other ? other->Value == Text : Text.empty()) return;
  if (!other) other = &FOtherTexts.emplace_back(OtherText{std::u16string(Name), {}});
  other->Value = Text;
  other->Changed = true;
}

bool TWMAFile::LoadTag(const std::u16string& FileName) { return LoadTag(WideToUTF8(FileName)); }
bool TWMAFile::SaveTag(const std::u16string& FileName) { return SaveTag(WideToUTF8(FileName)); }
bool TWMAFile::RemoveTag(const std::u16string& FileName) { return RemoveTag(WideToUTF8(FileName)); }
