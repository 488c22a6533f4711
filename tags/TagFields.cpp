// The rows of the tag field table and the checks that keep it whole; a field is added
// here and in TTagFull/TTagField, nowhere else.
#include "tags/TagFields.h"

#include <algorithm>
#include <string_view>
#include <type_traits>

#include "platform/rtl/SysUtils.h"
#include "tags/Unicode.h"

namespace {

using TagT = TTagFull;
using OggT = TOGGFile;
using BoxT = TTagEditorBox;
// Stands in the OggMember column of the rows without a comment name. VorbisColumnsWhole tells
// those rows by this alternative.
constexpr std::monostate kNoOggMember{};

// Columns as in TTagFieldInfo: field, name, label, TTagFull member; Vorbis name, TOGGFile
// member, written order; ID3v2, APEv2, WMA; catalogue length, catalogue track, case mode;
// editor box, page, row, width; advanced editor's place and caption; replace wizard's place.
// clang-format off
constexpr std::array<TTagFieldInfo, TagFieldCount> kTagFields = {{
  {tfAlbum,      "Album",      "Album",         &TagT::Album,      "ALBUM",       &OggT::Album,      2,  "TALB",      "Album",       "WM/AlbumTitle",              0,    false, true,  BoxT::Combo, 0, 1, 0,  7, "Album",         2},
  {tfArtist,     "Artist",     "Artist",        &TagT::Artist,     "ARTIST",      &OggT::Artist,     1,  "TPE1",      "Artist",      "Author",                     0,    true,  true,  BoxT::Combo, 0, 0, 0, 12, "Artist",        0},
  {tfBand,       "Band",       "Band",          &TagT::Band,       "BAND",        &OggT::Band,       16, "TPE2",      "Band",        "WM/AlbumArtist",             255,  true,  true,  BoxT::Edit,  0, 9, 0, 14, "Band",          -1},
  {tfBPM,        "BPM",        "BPM",           &TagT::BPM,        "BPM",         &OggT::BPM,        11, "TBPM",      "BPM",         "WM/BeatsPerMinute",          0,    true,  false, BoxT::Edit,  0, 6, 80,  2, "BPM",           -1},
  {tfComment,    "Comment",    "Comment",       &TagT::Comment,    "COMMENT",     &OggT::Comment,    6,  "COMM",      "Comment",     "Description",                0,    true,  false, BoxT::Page,  2, 0, 0,  0, nullptr,         4},
  {tfComposer,   "Composer",   "Composer",      &TagT::Composer,   "COMPOSER",    &OggT::Composer,   14, "TCOM",      "Composer",    "WM/Composer",                255,  true,  true,  BoxT::Edit,  0, 7, 0, 18, "Composer",      5},
  {tfConductor,  "Conductor",  "Conductor",     &TagT::Conductor,  "CONDUCTOR",   &OggT::Conductor,  15, "TPE3",      "Conductor",   "WM/Conductor",               255,  true,  true,  BoxT::Edit,  0, 8, 0, 15, "Conductor",     -1},
  {tfCopyright,  "Copyright",  "Copyright",     &TagT::Copyright,  "COPYRIGHT",   &OggT::Copyright,  9,  "TCOP",      "Copyright",   "Copyright",                  255,  true,  true,  BoxT::Edit,  1, 8, 0, 19, "Copyright",     6},
  {tfCatDescr,   "CatDescr",   "Content group", &TagT::CatDescr,   "CGDESCR",     &OggT::CGDescr,    19, "TIT1",      "CG Descr",    "WM/ContentGroupDescription", 0,    false, false, BoxT::None,  0, 0, 0, 11, "Cat descr",     -1},
  {tfGenre,      "Genre",      "Genre",         &TagT::Genre,      "GENRE",       &OggT::Genre,      3,  "TCON",      "Genre",       "WM/Genre",                   64,   true,  true,  BoxT::Combo, 0, 5, 0,  5, "Genre",         -1},
  {tfImage,      "Image",      "Picture",       &TagT::Image,      nullptr,       kNoOggMember,      -1, "APIC",      "APIC",        "ID3",                        0,    false, false, BoxT::Page,  4, 0, 0,  0, nullptr,         -1},
  {tfLanguage,   "Language",   "Language",      &TagT::Language,   "LANGUAGE",    &OggT::Language,   10, "TLAN",      "Language",    "WM/Language",                0,    false, false, BoxT::None,  0, 0, 0, 10, "Language",      -1},
  {tfLink,       "Link",       "Link URL",      &TagT::Link,       "LINK",        &OggT::Link,       8,  "WXXX",      "File",        "WM/AudioFileURL",            1024, true,  false, BoxT::Edit,  5, 0, 0, 20, "Link",          7},
  {tfLyricist,   "Lyricist",   "Lyricist",      &TagT::Lyricist,   "LYRICIST",    &OggT::Lyricist,   12, "TEXT",      "Lyricist",    "WM/Writer",                  255,  true,  true,  BoxT::Edit,  1, 0, 0, 16, "Lyricist",      -1},
  {tfLyrics,     "Lyrics",     "Lyrics",        &TagT::Lyrics,     "LYRICS",      &OggT::Lyrics,     7,  "USLT",      "Lyrics",      "WM/Lyrics",                  0,    true,  false, BoxT::Page,  3, 0, 0,  0, nullptr,         -1},
  // The mood lives in the catalogue only: no tag format carries it.
  {tfMood,       "Mood",       "Mood",          &TagT::Mood,       nullptr,       kNoOggMember,      -1, nullptr,     nullptr,       nullptr,                      64,   true,  false, BoxT::Edit,  1, 1, 0,  0, nullptr,         -1},
  {tfOrAlbum,    "OrAlbum",    "Or.Album",      &TagT::OrAlbum,    "ORALBUM",     &OggT::OrAlbum,    21, "TOAL",      "Debut Album", "WM/OriginalAlbumTitle",      0,    false, true,  BoxT::Edit,  1, 3, 0,  8, "Orig Album",    -1},
  {tfOrArtist,   "OrArtist",   "Or. Artist",    &TagT::OrArtist,   "ORARTIST",    &OggT::OrArtist,   20, "TOPE",      "Or Artist",   "WM/OriginalArtist",          255,  true,  true,  BoxT::Edit,  1, 2, 0, 13, "Orig Artist",   -1},
  {tfOrLyricist, "OrLyricist", "Or. Lyricist",  &TagT::OrLyricist, "ORLYRICIST",  &OggT::OrLyricist, 22, "TOLY",      "Or Lyricist", "WM/OriginalLyricist",        0,    false, true,  BoxT::Edit,  1, 4, 0, 17, "Orig Lyricist", -1},
  {tfRecDate,    "RecDate",    "Record date",   &TagT::RecDate,    "RECDATE",     &OggT::RecDate,    18, "TRDA",      "Record Date", "WM/RecordDate",              0,    false, false, BoxT::Edit,  1, 5, 0,  0, nullptr,         -1},
  {tfRemixed,    "Remixed",    "Remixed",       &TagT::Remixed,    "REMIXED",     &OggT::Remixed,    17, "TPE4",      "Remixed",     "WM/Remixed",                 0,    false, true,  BoxT::Edit,  1, 6, 0,  6, "Remixed",       -1},
  {tfSubtitle,   "Subtitle",   "Subtitle",      &TagT::Subtitle,   "SUBTITLE",    &OggT::Subtitle,   13, "TIT3",      "Subtitle",    "WM/SubTitle",                255,  true,  true,  BoxT::Edit,  1, 7, 0,  4, "Subtitle",      -1},
  {tfTitle,      "Title",      "Title",         &TagT::Title,      "TITLE",       &OggT::Title,      0,  "TIT2",      "Title",       "Title",                      255,  true,  true,  BoxT::Combo, 0, 3, 0,  3, "Title",         1},
  {tfTrack,      "Track",      "Track",         &TagT::Track,      "TRACKNUMBER", &OggT::Track,      4,  "TRCK",      "Track",       "WM/TrackNumber",             0,    true,  false, BoxT::Combo, 0, 2, 80,  1, "Track",         -1},
  {tfYear,       "Year",       "Year",          &TagT::Year,       "DATE",        &OggT::Date,       5,  "TYER/TDRC", "Year",        "WM/Year",                    0,    false, false, BoxT::Combo, 0, 4, 80,  9, "Year",          3},
}};
// clang-format on

constexpr bool RowsInFieldOrder() {
  // TagFieldInfo uses the field's value as an index, so a row out of place would hand out another
  // field's names and member. A forgotten row is caught too: the array is then filled up with a
  // zeroed row at its end, whose field 0 does not match its index.
  for (std::size_t i = 0; i < kTagFields.size(); ++i)
    if (kTagFields[i].Field != static_cast<TTagField>(i)) return false;
  return true;
}
static_assert(RowsInFieldOrder(), "row i of the tag field table must describe field i");

// A field has a comment name exactly when it has a TOGGFile member and a place of its own
// in the written order, and every comment name is used once.
constexpr bool VorbisColumnsWhole() {
  // Runs while compiling, over each pair of rows. Gaps in the written order are allowed, since it
  // is used for sorting and not as an index; a place used twice is not, because the order of those
  // two comments would then be open.
  for (const TTagFieldInfo& a : kTagFields) {
    const bool member = !std::holds_alternative<std::monostate>(a.OggMember);
    // All three columns must agree. The picture and the mood pass with no member, -1 and a null
    // name; a row with a name but order -1 would never be written, and fails here.
    if (member != (a.VorbisOrder >= 0) || member != (a.Vorbis != nullptr)) return false;
    for (const TTagFieldInfo& b : kTagFields) {
      if (&a == &b) continue;
      if (member && a.VorbisOrder == b.VorbisOrder) return false;
      // One side is made a string_view so that the characters are compared and not the addresses
      // of the literals. The comparison is exact, so names differing in letter case count as
      // different.
      if (a.Vorbis && b.Vorbis && std::string_view(a.Vorbis) == b.Vorbis) return false;
    }
  }
  return true;
}
static_assert(VorbisColumnsWhole(), "the Vorbis columns of the tag field table disagree");

// No two boxes of the full editor share a row of a page.
constexpr bool EditorRowsFree() {
  // Rows of kind None or Page are left out, because their page and row numbers claim no place
  // among the boxes. The content group and the language, for example, carry page 0, row 0, which
  // belongs to the artist.
  for (const TTagFieldInfo& a : kTagFields)
    for (const TTagFieldInfo& b : kTagFields)
      if (&a != &b && (a.EditorBox == BoxT::Combo || a.EditorBox == BoxT::Edit) &&
          (b.EditorBox == BoxT::Combo || b.EditorBox == BoxT::Edit) && a.EditorPage == b.EditorPage &&
          a.EditorRow == b.EditorRow)
        return false;
  return true;
}
static_assert(EditorRowsFree(), "two fields of the tag field table share an editor row");

// The advanced editor's places are 1 to kAdvancedEditorFields and the replace wizard's 0
// to kReplaceWizardFields - 1, each once, every place with a caption.
constexpr bool OtherEditorsWhole() {
  // Looks from the places to the rows first, which finds gaps and duplicates. A row with a place
  // but no caption is not counted, so its place is reported as empty.
  for (int place = 1; place <= kAdvancedEditorFields; ++place) {
    int rows = 0;
    for (const TTagFieldInfo& row : kTagFields)
      if (row.AdvancedTag == place && row.AdvancedLabel) ++rows;
    if (rows != 1) return false;
  }
  for (int place = 0; place < kReplaceWizardFields; ++place) {
    int rows = 0;
    // The comparison adds 1 for a match and 0 otherwise.
    for (const TTagFieldInfo& row : kTagFields) rows += row.ReplacePlace == place;
    if (rows != 1) return false;
  }
  // Now from the rows to the places, for what the counts above cannot see: a place beyond the last
  // one, or a caption on a row without a place.
  for (const TTagFieldInfo& row : kTagFields)
    if (row.AdvancedTag < 0 || row.AdvancedTag > kAdvancedEditorFields || row.ReplacePlace >= kReplaceWizardFields ||
        (row.AdvancedTag == 0) != (row.AdvancedLabel == nullptr) ||
        // the replace wizard replaces within wide texts
        (row.ReplacePlace >= 0 && !std::holds_alternative<std::u16string TTagFull::*>(row.Member)))
      return false;
  return true;
}
static_assert(OtherEditorsWhole(),
              "the advanced editor's or the replace wizard's places in the tag field table disagree");

}  // namespace

// The table is a constant with static lifetime, so references to it and pointers to its rows stay
// valid as long as the program runs.
const std::array<TTagFieldInfo, TagFieldCount>& TagFields() { return kTagFields; }

const std::vector<const TTagFieldInfo*>& VorbisWriteOrder() {
  // Built at the first call and then shared; the language lets one thread build it while others
  // wait. It holds pointers into the table, not copies of rows.
  static const std::vector<const TTagFieldInfo*> order = [] {
    std::vector<const TTagFieldInfo*> rows;
    for (const TTagFieldInfo& row : kTagFields)
      if (row.VorbisOrder >= 0) rows.push_back(&row);
    // std::sort keeps no order among equals, but VorbisColumnsWhole rules equal places out, so the
    // result is fixed: title (0), artist (1), album (2) and so on.
    std::sort(rows.begin(), rows.end(),
              [](const TTagFieldInfo* a, const TTagFieldInfo* b) { return a->VorbisOrder < b->VorbisOrder; });
    return rows;
  }();
  return order;
}

namespace {

// The fallback makes text that is no number the same as no value: " 128 " gives 128, while "128
// bpm" and an empty text give 0.
std::int32_t FieldNumber(const std::string& UTF8) { return StrToIntDef(Trim(UTF8), 0); }

}  // namespace

// The row's member pointer chooses the conversion by its type, so a new field of a type already in
// TTagMember needs no code here. A type newly added to that variant would fall into the last
// branch and need a str().
std::string FieldTextUTF8(const TTagFull& Tag, const TTagFieldInfo& Row) {
  return std::visit(
      [&](auto member) -> std::string {
        const auto& value = Tag.*member;
        using Member = std::remove_cvref_t<decltype(value)>;
        // The choice must be made with if constexpr: the branches not taken are dropped for each
        // member type, and they would not compile for it, as an integer has no str().
        if constexpr (std::is_same_v<Member, std::u16string>) return WideToUTF8(value);
        else if constexpr (std::is_same_v<Member, std::int32_t>) return value != 0 ? std::to_string(value) : "";
        else if constexpr (std::is_same_v<Member, std::string>) return value;
        else return value.str();
      },
      Row.Member);
}

std::u16string FieldText(const TTagFull& Tag, const TTagFieldInfo& Row) {
  // Wide members give their text itself, not its round trip through UTF-8.
  if (auto* m = std::get_if<std::u16string TTagFull::*>(&Row.Member)) return Tag.*(*m);
  // The other member types share the rules of FieldTextUTF8, so a number of 0 comes out empty here
  // as well.
  return UTF8ToWide(FieldTextUTF8(Tag, Row));
}

// The reverse of FieldTextUTF8, with one value that does not survive: an integer member given "0"
// reads back as an empty text. The old value is replaced in each case, so an empty text clears the
// field.
void SetFieldText(TTagFull& Tag, const TTagFieldInfo& Row, const std::string& UTF8) {
  std::visit(
      [&](auto member) {
        auto& into = Tag.*member;
        using Member = std::remove_reference_t<decltype(into)>;
        // The last branch serves both the UTF-8 strings and the short strings, by plain
        // assignment.
        if constexpr (std::is_same_v<Member, std::u16string>) into = UTF8ToWide(UTF8);
        else if constexpr (std::is_same_v<Member, std::int32_t>) into = FieldNumber(UTF8);
        else into = UTF8;
      },
      Row.Member);
}

// Wide members take the text as it is. For the others the converted text is a std::string, which
// selects the overload above, so this call does not come back here.
void SetFieldText(TTagFull& Tag, const TTagFieldInfo& Row, const std::u16string& Text) {
  if (auto* m = std::get_if<std::u16string TTagFull::*>(&Row.Member)) Tag.*(*m) = Text;
  else SetFieldText(Tag, Row, WideToUTF8(Text));
}

std::string_view ID3v2FrameID(const TTagFieldInfo& Row) {
  // The mood has no frame, and a string_view must not be built from a null pointer.
  if (!Row.ID3v2) return {};
  const std::string_view ids = Row.ID3v2;
  // "TYER/TDRC" is cut at position 4 and gives "TYER". For "TALB" find returns npos, and substr
  // then keeps the whole name. The view points into the table's literal, so it outlives the call.
  return ids.substr(0, ids.find('/'));
}

// One name in one format is enough: the picture counts although it has no Vorbis name. The mood
// alone gives false, the mood together with the title true, and an empty mask false.
bool ChoosesTagField(const TTagFieldMask& Fields) {
  for (const TTagFieldInfo& row : kTagFields)
    if (Fields[row.Field] && (row.Vorbis || row.ID3v2 || row.APEv2 || row.WMA)) return true;
  return false;
}
