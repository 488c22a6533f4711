// The file list row's tag fields by TTagField: which member of TMyNodeData mirrors each
// field, written once, so that the list's columns and the quick editor reach any of them.
#include "shared/MyNodeData.h"

#include <array>
#include <cstddef>
#include <variant>

#include "platform/rtl/SysUtils.h"
#include "tags/TagFields.h"
#include "tags/Unicode.h"

namespace {

using TNodeMember =
    std::variant<std::monostate, std::u16string TMyNodeData::*, TSparseText<std::u16string> TMyNodeData::*,
                 std::string TMyNodeData::*, TSparseText<std::string> TMyNodeData::*, std::int32_t TMyNodeData::*>;

// The lambda runs once, on the first call, and the table is constant from then on. A slot it does
// not assign keeps the variant's first alternative, std::monostate, so a TTagField value without a
// line here reads as empty text and ignores writes. A row member that is to follow a tag field
// therefore needs its line in this table.
const std::array<TNodeMember, TagFieldCount>& NodeMembers() {
  static const std::array<TNodeMember, TagFieldCount> members = [] {
    std::array<TNodeMember, TagFieldCount> m{};
    m[tfAlbum] = &TMyNodeData::Album;
    m[tfArtist] = &TMyNodeData::Artist;
    m[tfBand] = &TMyNodeData::Band;
    m[tfBPM] = &TMyNodeData::BPM;
    m[tfComment] = &TMyNodeData::Comment;
    m[tfComposer] = &TMyNodeData::Composer;
    m[tfConductor] = &TMyNodeData::Conductor;
    m[tfCopyright] = &TMyNodeData::Rights;
    m[tfCatDescr] = &TMyNodeData::ContentGroup;
    m[tfGenre] = &TMyNodeData::Genre;
    m[tfLanguage] = &TMyNodeData::Language;
    m[tfLink] = &TMyNodeData::Link;
    m[tfLyricist] = &TMyNodeData::Lyricist;
    m[tfLyrics] = &TMyNodeData::Lyrics;
    m[tfMood] = &TMyNodeData::Mood;
    m[tfOrAlbum] = &TMyNodeData::OriginalAlbum;
    m[tfOrArtist] = &TMyNodeData::OriginalArtist;
    m[tfOrLyricist] = &TMyNodeData::OriginalLyricist;
    m[tfRecDate] = &TMyNodeData::RecordingDate;
    m[tfRemixed] = &TMyNodeData::Remixer;
    m[tfSubtitle] = &TMyNodeData::Subtitle;
    m[tfTitle] = &TMyNodeData::Title;
    m[tfTrack] = &TMyNodeData::Track;
    m[tfYear] = &TMyNodeData::Year;
    // tfImage: a row keeps a picture file, not the tag's picture.
    return m;
  }();
  return members;
}

// The cast turns a negative field into a huge index, so one comparison catches values below and
// above the table; both get the same std::monostate as an unmirrored field. The reference points
// at static data, so callers may keep it.
const TNodeMember& NodeMember(TTagField Field) {
  static const TNodeMember none;
  const auto at = static_cast<std::size_t>(Field);
  return at < NodeMembers().size() ? NodeMembers()[at] : none;
}

// The reading visitor has one overload for each alternative of TNodeMember; std::visit stops
// compiling when the variant gains a type without one. A number has no empty form: a BPM of 0
// reads as "0".
struct TAsUTF8 {
  const TMyNodeData& D;
  std::string operator()(std::monostate) const { return {}; }
  std::string operator()(std::u16string TMyNodeData::*M) const { return WideToUTF8(D.*M); }
  std::string operator()(TSparseText<std::u16string> TMyNodeData::*M) const { return WideToUTF8((D.*M).Get()); }
  std::string operator()(std::string TMyNodeData::*M) const { return D.*M; }
  std::string operator()(TSparseText<std::string> TMyNodeData::*M) const { return (D.*M).Get(); }
  std::string operator()(std::int32_t TMyNodeData::*M) const { return std::to_string(D.*M); }
};

// The const call operators still write into the row, because constness does not reach through the
// reference D. Text is held by reference too and has to outlive the visit.
struct TFromUTF8 {
  TMyNodeData& D;
  const std::string& Text;
  void operator()(std::monostate) const {}
  void operator()(std::u16string TMyNodeData::*M) const { D.*M = UTF8ToWide(Text); }
  void operator()(TSparseText<std::u16string> TMyNodeData::*M) const { D.*M = UTF8ToWide(Text); }
  void operator()(std::string TMyNodeData::*M) const { D.*M = Text; }
  void operator()(TSparseText<std::string> TMyNodeData::*M) const { D.*M = Text; }
  // Blanks around the number are dropped first, so " 128 " stores 128; text that is no number
  // stores 0.
  void operator()(std::int32_t TMyNodeData::*M) const { D.*M = StrToIntDef(Trim(Text), 0); }
};

}  // namespace

std::string NodeTagText(const TMyNodeData& Data, TTagField Field) {
  return std::visit(TAsUTF8{Data}, NodeMember(Field));
}

std::u16string NodeTagTextW(const TMyNodeData& Data, TTagField Field) {
  // Wide members give their text itself, not its round trip through UTF-8.
  const TNodeMember& member = NodeMember(Field);
  if (auto* m = std::get_if<std::u16string TMyNodeData::*>(&member)) return Data.*(*m);
  if (auto* m = std::get_if<TSparseText<std::u16string> TMyNodeData::*>(&member)) return (Data.*(*m)).Get();
  return UTF8ToWide(NodeTagText(Data, Field));
}

void SetNodeTagText(TMyNodeData& Data, TTagField Field, const std::string& Text) {
  // The track text is cut as the tag cuts it, never inside a character.
  if (Field == tfTrack) Data.Track = decltype(TTagFull::Track)(Text).str();
  else std::visit(TFromUTF8{Data, Text}, NodeMember(Field));
}

// The result starts as a default TTagFull, and a field the row has no member for keeps that
// default. TrackNum and ExistsLyrics are copied by hand after the loop.
TTagFull NodeTag(const TMyNodeData& Data) {
  TTagFull t;
  for (const TTagFieldInfo& row : TagFields())
    if (!std::holds_alternative<std::monostate>(NodeMember(row.Field)))
      SetFieldText(t, row, NodeTagTextW(Data, row.Field));
  t.TrackNum = Data.TrackNum;
  t.ExistsLyrics = Data.ExistsLyrics;
  return t;
}

// Narrow texts and the BPM go through SetNodeTagText, which cuts the track text and parses the
// number. Row members outside the table, such as the path and the row kind, keep their values.
void SetNodeTag(TMyNodeData& Data, const TTagFull& Tag) {
  for (const TTagFieldInfo& row : TagFields()) {
    const TNodeMember& member = NodeMember(row.Field);
    // Wide texts go as they are, not through UTF-8.
    if (auto* m = std::get_if<std::u16string TMyNodeData::*>(&member)) Data.*(*m) = FieldText(Tag, row);
    else if (auto* m = std::get_if<TSparseText<std::u16string> TMyNodeData::*>(&member))
      Data.*(*m) = FieldText(Tag, row);
    else if (!std::holds_alternative<std::monostate>(member)) SetNodeTagText(Data, row.Field, FieldTextUTF8(Tag, row));
  }
  Data.TrackNum = Tag.TrackNum;
  Data.ExistsLyrics = Tag.ExistsLyrics;
}
