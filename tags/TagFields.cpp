// The rows of the tag field table and the checks that keep it whole; a field is added
// here and in TTagFull/TTagField, nowhere else.
#include "tags/TagFields.h"

#include <algorithm>
#include <string_view>

namespace {

using T = TTagFull;
using O = TOGGFile;
using B = TTagEditorBox;
constexpr std::monostate kNoOgg{};

// clang-format off
constexpr std::array<TTagFieldInfo, TagFieldCount> kTagFields = {{
//  field         name          label           member          Vorbis         Ogg member      order ID3v2        APEv2          WMA                            max   cat.   case   editor box page row width
  {tfAlbum,      "Album",      "Album",        &T::Album,      "ALBUM",       &O::Album,      2,  "TALB",      "Album",       "WM/AlbumTitle",               0,    false, true,  B::Combo, 0, 1, 0},
  {tfArtist,     "Artist",     "Artist",       &T::Artist,     "ARTIST",      &O::Artist,     1,  "TPE1",      "Artist",      "Author",                      0,    true,  true,  B::Combo, 0, 0, 0},
  {tfBand,       "Band",       "Band",         &T::Band,       "BAND",        &O::Band,       16, "TPE2",      "Band",        "WM/Band",                     255,  true,  true,  B::Edit,  0, 9, 0},
  {tfBPM,        "BPM",        "BPM",          &T::BPM,        "BPM",         &O::BPM,        11, "TBPM",      "BPM",         "WM/BeatsPerMinute",           0,    true,  false, B::Edit,  0, 6, 80},
  {tfComment,    "Comment",    "Comment",      &T::Comment,    "COMMENT",     &O::Comment,    6,  "COMM",      "Comment",     "Description",                 0,    true,  false, B::Page,  2, 0, 0},
  {tfComposer,   "Composer",   "Composer",     &T::Composer,   "COMPOSER",    &O::Composer,   14, "TCOM",      "Composer",    "WM/Composer",                 255,  true,  true,  B::Edit,  0, 7, 0},
  {tfConductor,  "Conductor",  "Conductor",    &T::Conductor,  "CONDUCTOR",   &O::Conductor,  15, "TPE3",      "Conductor",   "WM/Conductor",                255,  true,  true,  B::Edit,  0, 8, 0},
  {tfCopyright,  "Copyright",  "Copyright",    &T::Copyright,  "COPYRIGHT",   &O::Copyright,  9,  "TCOP",      "Copyright",   "Copyright",                   255,  true,  true,  B::Edit,  1, 8, 0},
  {tfCatDescr,   "CatDescr",   "Content group",&T::CatDescr,   "CGDESCR",     &O::CGDescr,    19, "TIT1",      "CG Descr",    "WM/ContentGroupDescription",  0,    false, false, B::None,  0, 0, 0},
  {tfGenre,      "Genre",      "Genre",        &T::Genre,      "GENRE",       &O::Genre,      3,  "TCON",      "Genre",       "WM/Genre",                    64,   true,  true,  B::Combo, 0, 5, 0},
  {tfImage,      "Image",      "Picture",      &T::Image,      nullptr,       kNoOgg,         -1, "APIC",      "APIC",        "ID3",                         0,    false, false, B::Page,  4, 0, 0},
  {tfLanguage,   "Language",   "Language",     &T::Language,   "LANGUAGE",    &O::Language,   10, "TLAN",      "Language",    "WM/Language",                 0,    false, false, B::None,  0, 0, 0},
  {tfLink,       "Link",       "Link URL",     &T::Link,       "LINK",        &O::Link,       8,  "WXXX",      "File",        "WM/AudioFileURL",             1024, true,  false, B::Edit,  5, 0, 0},
  {tfLyricist,   "Lyricist",   "Lyricist",     &T::Lyricist,   "LYRICIST",    &O::Lyricist,   12, "TEXT",      "Lyricist",    "WM/Writer",                   255,  true,  true,  B::Edit,  1, 0, 0},
  {tfLyrics,     "Lyrics",     "Lyrics",       &T::Lyrics,     "LYRICS",      &O::Lyrics,     7,  "USLT",      "Lyrics",      "WM/Lyrics",                   0,    true,  false, B::Page,  3, 0, 0},
  // The mood lives in the catalogue only: no tag format carries it.
  {tfMood,       "Mood",       "Mood",         &T::Mood,       nullptr,       kNoOgg,         -1, nullptr,     nullptr,       nullptr,                       64,   true,  false, B::Edit,  1, 1, 0},
  {tfOrAlbum,    "OrAlbum",    "Or.Album",     &T::OrAlbum,    "ORALBUM",     &O::OrAlbum,    21, "TOAL",      "Debut Album", "WM/OriginalAlbumTitle",       0,    false, true,  B::Edit,  1, 3, 0},
  {tfOrArtist,   "OrArtist",   "Or. Artist",   &T::OrArtist,   "ORARTIST",    &O::OrArtist,   20, "TOPE",      "Or Artist",   "WM/OriginalArtist",           255,  true,  true,  B::Edit,  1, 2, 0},
  {tfOrLyricist, "OrLyricist", "Or. Lyricist", &T::OrLyricist, "ORLYRICIST",  &O::OrLyricist, 22, "TOLY",      "Or Lyricist", "WM/OriginalLyricist",         0,    false, true,  B::Edit,  1, 4, 0},
  {tfRecDate,    "RecDate",    "Record date",  &T::RecDate,    "RECDATE",     &O::RecDate,    18, "TRDA",      "Record Date", "WM/RecordDate",               0,    false, false, B::Edit,  1, 5, 0},
  {tfRemixed,    "Remixed",    "Remixed",      &T::Remixed,    "REMIXED",     &O::Remixed,    17, "TPE4",      "Remixed",     "WM/Remixed",                  0,    false, true,  B::Edit,  1, 6, 0},
  {tfSubtitle,   "Subtitle",   "Subtitle",     &T::Subtitle,   "SUBTITLE",    &O::Subtitle,   13, "TIT3",      "Subtitle",    "WM/SubTitle",                 255,  true,  true,  B::Edit,  1, 7, 0},
  {tfTitle,      "Title",      "Title",        &T::Title,      "TITLE",       &O::Title,      0,  "TIT2",      "Title",       "Title",                       255,  true,  true,  B::Combo, 0, 3, 0},
  {tfTrack,      "Track",      "Track",        &T::Track,      "TRACKNUMBER", &O::Track,      4,  "TRCK",      "Track",       "WM/TrackNumber",              0,    true,  false, B::Combo, 0, 2, 80},
  {tfYear,       "Year",       "Year",         &T::Year,       "DATE",        &O::Date,       5,  "TYER/TDRC", "Year",        "WM/Year",                     0,    false, false, B::Combo, 0, 4, 80},
}};
// clang-format on

constexpr bool RowsInFieldOrder() {
  for (std::size_t i = 0; i < kTagFields.size(); ++i)
    if (kTagFields[i].Field != static_cast<TTagField>(i)) return false;
  return true;
}
static_assert(RowsInFieldOrder(), "row i of the tag field table must describe field i");

// A field has a comment name exactly when it has a TOGGFile member and a place of its own
// in the written order, and every comment name is used once.
constexpr bool VorbisColumnsWhole() {
  for (const TTagFieldInfo& a : kTagFields) {
    const bool member = !std::holds_alternative<std::monostate>(a.OggMember);
    if (member != (a.VorbisOrder >= 0) || member != (a.Vorbis != nullptr)) return false;
    for (const TTagFieldInfo& b : kTagFields) {
      if (&a == &b) continue;
      if (member && a.VorbisOrder == b.VorbisOrder) return false;
      if (a.Vorbis && b.Vorbis && std::string_view(a.Vorbis) == b.Vorbis) return false;
    }
  }
  return true;
}
static_assert(VorbisColumnsWhole(), "the Vorbis columns of the tag field table disagree");

// No two boxes of the full editor share a row of a page.
constexpr bool EditorRowsFree() {
  for (const TTagFieldInfo& a : kTagFields)
    for (const TTagFieldInfo& b : kTagFields)
      if (&a != &b && (a.EditorBox == B::Combo || a.EditorBox == B::Edit) &&
          (b.EditorBox == B::Combo || b.EditorBox == B::Edit) && a.EditorPage == b.EditorPage &&
          a.EditorRow == b.EditorRow)
        return false;
  return true;
}
static_assert(EditorRowsFree(), "two fields of the tag field table share an editor row");

}  // namespace

const std::array<TTagFieldInfo, TagFieldCount>& TagFields() { return kTagFields; }

const std::vector<const TTagFieldInfo*>& VorbisWriteOrder() {
  static const std::vector<const TTagFieldInfo*> order = [] {
    std::vector<const TTagFieldInfo*> rows;
    for (const TTagFieldInfo& row : kTagFields)
      if (row.VorbisOrder >= 0) rows.push_back(&row);
    std::sort(rows.begin(), rows.end(),
              [](const TTagFieldInfo* a, const TTagFieldInfo* b) { return a->VorbisOrder < b->VorbisOrder; });
    return rows;
  }();
  return order;
}
