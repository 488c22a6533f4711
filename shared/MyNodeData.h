// The record every node of the main window's file list carries, and one level of a
// structure mask while the list is grouped.
//
// The record lives in the node's user-data block, which the tree hands out zero-filled:
// it is made in place (NewListNode) when the node is added and destroyed by the list's
// free-node handler, because its texts need their constructors and destructors.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/DateTime.h"

// Row kinds of the file list.
inline constexpr std::uint8_t NODE_FOLDER = 0;
inline constexpr std::uint8_t NODE_GROUP = 1;
inline constexpr std::uint8_t NODE_FILE = 2;

// Fields in the order of the tag record they mirror; "not filled" fields stay empty in
// the file list (the album builder uses them).
struct TMyNodeData {
  std::u16string Album;
  std::u16string Artist;
  std::u16string Band;
  std::int32_t BPM = 0;
  std::u16string Comment;
  std::u16string Composer;
  std::u16string Conductor;
  std::u16string Rights;
  std::u16string ContentGroup;
  std::string Genre;
  std::string Language;
  std::string Link;
  std::u16string Lyricist;
  std::u16string Lyrics;
  std::u16string Mood;
  std::u16string OriginalAlbum;
  std::u16string OriginalArtist;
  std::u16string OriginalLyricist;
  std::u16string RecordingDate;
  std::u16string Remixer;
  std::u16string Subtitle;
  // A group row: the mask part of its level.
  std::u16string Title;
  std::int32_t TrackNum = 0;
  // At most 12 characters.
  std::string Track;
  std::string TagVersion;
  std::string Year;
  bool TagExists = false;
  bool ValidMpeg = false;
  bool ExistsArt = false;
  bool ExistsLyrics = false;
  std::int32_t Bitrate = 0;
  std::int32_t SampleRate = 0;
  // At most 10 characters.
  std::string TimeText;
  std::int32_t Time = 0;
  // KB.
  std::int32_t FileSize = 0;
  std::string Encoder;
  std::string Channel;
  // File row: the full path; folder row: the folder's full path; group row: its key.
  std::string FullFileName;
  // File row: the name without folder; folder row: the folder's last name; group row:
  // the level's value.
  std::string FileName;
  std::string ImageFile;
  std::uint8_t IconIndex = 0;
  std::uint8_t NodeKind = NODE_FILE;
  std::uint8_t FormatKind = 0;
  std::int32_t FileType = 0;
  TDateTime LastWrite = 0;
  std::int32_t RecordID = 0;
  // While the list sorts by a text column: the row's collation key of it.
  std::string SortKey;
};

// One level of a structure mask: the kind of its token, the mask part, the level's value.
struct TMyMaskType {
  std::uint8_t Kind = 0;
  std::string Token;
  std::u16string Value;
};
