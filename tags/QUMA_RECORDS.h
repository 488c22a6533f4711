// The plain records in which tags, stream figures, album data and dialog settings
// travel between the engine, the dialogs and the catalogue. They are value types: copied
// freely, owned by whoever holds them, and safe to use from one thread at a time (a copy
// may go to another thread). Nothing here raises except TTagFieldMask's indexer, which
// throws std::out_of_range for an index outside 0..TagFieldCount-1.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/rtl/Classes.h"
#include "platform/rtl/ShortString.h"

class TWideStrings;

// One tag's fields. Text is UTF-16 except the 8-bit (UTF-8) Image, Genre, Language,
// Track and TagVersion.
struct TTagFull {
  std::u16string Album;
  std::u16string Artist;
  std::u16string Band;
  std::int32_t BPM = 0;
  std::u16string Comment;
  std::u16string Composer;
  std::u16string Conductor;
  std::u16string Copyright;
  std::u16string CatDescr;  // content group
  std::string Image;  // picture-frame body from a tag, or a picture file path
  bool ExistsArt = false;
  bool ExistsLyrics = false;
  bool ExistsV1 = false;  // ID3v1 for MPEG audio, else the format's own tag
  bool ExistsV2 = false;
  std::string Genre;
  std::string Language;
  std::u16string Link;
  std::u16string Lyricist;
  std::u16string Lyrics;
  std::u16string Mood;  // catalogue only; never read from or written to a tag
  std::u16string OrAlbum;
  std::u16string OrArtist;
  std::u16string OrLyricist;
  std::u16string RecDate;
  std::u16string Remixed;
  std::u16string Subtitle;
  std::u16string Title;
  std::int32_t TrackNum = 0;  // leading integer of Track
  ShortString<12> Track;  // track text as stored in the tag, e.g. "3/12"
  std::string TagVersion;
  std::u16string Year;

  void Clear() { *this = TTagFull{}; }
  friend bool operator==(const TTagFull&, const TTagFull&) = default;
};

// Indices of TTagFieldMask. Genre comes before Image here, unlike in TTagFull.
enum TTagField : int {
  tfAlbum,
  tfArtist,
  tfBand,
  tfBPM,
  tfComment,
  tfComposer,
  tfConductor,
  tfCopyright,
  tfCatDescr,
  tfGenre,
  tfImage,
  tfLanguage,
  tfLink,
  tfLyricist,
  tfLyrics,
  tfMood,
  tfOrAlbum,
  tfOrArtist,
  tfOrLyricist,
  tfRecDate,
  tfRemixed,
  tfSubtitle,
  tfTitle,
  tfTrack,
  tfYear,
};
inline constexpr int TagFieldCount = 25;

// Which fields of a TTagFull to write, copy or merge.
struct TTagFieldMask {
  std::array<bool, TagFieldCount> Fields{};

  bool& operator[](int Index) { return Fields.at(static_cast<std::size_t>(Index)); }
  bool operator[](int Index) const { return Fields.at(static_cast<std::size_t>(Index)); }

  void Clear() { Fields.fill(false); }
  // Album, artist, comment, genre, title, track and year.
  static TTagFieldMask Default();
  // Every field but Mood.
  static TTagFieldMask SelectAll();
  static TTagFieldMask SelectNone() { return {}; }

  friend bool operator==(const TTagFieldMask&, const TTagFieldMask&) = default;
};

// One file's stream figures.
struct TMpegTotal {
  std::int32_t Bitrate = 0;  // kbit/s
  std::string Channel;  // "Stereo", "Joint Stereo", "Dual Channel", "Mono", "Unknown", or a count
  std::string Encoder;
  bool ValidMpeg = false;
  std::int32_t FileSize = 0;  // KB
  std::int32_t SampleRate = 0;  // Hz
  std::int32_t Time = 0;  // seconds
  std::string TimeText;

  void Clear() { *this = TMpegTotal{}; }
  friend bool operator==(const TMpegTotal&, const TMpegTotal&) = default;
};

// Both ID3 versions of one MPEG audio file, for the synchronisation dialog.
struct TTagSynchronizator {
  TTagFieldMask FieldsV1;
  TTagFieldMask FieldsV2;
  TTagFull TagV1;
  TTagFull TagV2;
  TMpegTotal Stream;
  bool ExistsV1 = false;  // read: the tag exists; write: write TagV1 with FieldsV1
  bool ExistsV2 = false;
};

// Input and result of the advanced file wizard. The lists belong to their callers, who
// keep them alive while the wizard runs; null means "no list" and is offered as empty.
struct TMegaWizardInfo {
  TWideStrings* Albums = nullptr;
  TWideStrings* Artists = nullptr;
  TWideStrings* FilenameToTagMasks = nullptr;
  TStrings* Genres = nullptr;  // the 8-bit genre list
  TWideStrings* MoveFolders = nullptr;
  TWideStrings* RenameMasks = nullptr;
  TWideStrings* Titles = nullptr;
  TWideStrings* Years = nullptr;
  std::string FilenameToTagMask;
  std::string RenameMask;
  std::u16string MoveFolder;
  TTagFieldMask FilenameToTagFields;
  TTagFieldMask MultiTagFields;
  TTagFull MultiTag;
};

// One album.
struct TAlbumFull {
  std::u16string Artist;
  std::u16string Comment;
  std::string Day = "0";  // "0" when unknown
  std::string Genre;
  std::string Image;  // path of the album picture file
  std::string Month = "0";  // "0" when unknown
  std::u16string Album;
  std::int32_t TrackCount = 0;
  std::string Year;
};

// Catalogue item titles of one track in the full tag editor.
struct TDBDialogFull {
  std::int32_t Day = 0;
  std::int32_t Month = 0;  // index in the month list
  std::u16string TitleComment;
  std::u16string ArtTitle;
  std::u16string LinkTitle;
  std::u16string TitleLyrics;
};

// Which of the full tag editor's catalogue fields are enabled, and their values.
struct TDialogDatabaseFields {
  bool DayEnabled = false;
  bool MonthEnabled = false;
  bool TitleCommentEnabled = false;
  bool ArtTitleEnabled = false;
  bool LinkTitleEnabled = false;
  bool TitleLyricsEnabled = false;
  TDBDialogFull Values;
};
