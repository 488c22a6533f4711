// The file list's columns, one row each: what a column shows and how it sorts, where it
// starts and how wide. The list, its sort and the track list walk this table instead of
// naming the columns again. A column's index (what a stored layout and the list's
// callbacks know it by) is not its place on screen; this table is the one that says both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "shared/MyNodeData.h"
#include "tags/QUMA_RECORDS.h"

// A column's index in the list's header; lcCount is the number of columns. A new column
// goes at the end, so that the indexes in stored layouts keep their meaning.
enum TListColumn : int {
  lcFileName,
  lcTitle,
  lcAlbum,
  lcArtist,
  lcYear,
  lcGenre,
  lcTrack,
  lcComment,
  lcBitrate,
  lcSamplerate,
  lcFileSize,
  lcTime,
  lcVersion,
  lcChannels,
  lcFullPath,
  lcFileType,
  lcEncoder,
  lcLyrics,
  lcImage,
  lcCount
};

// How a column orders its rows: by its text (collated), by a number, or by a flag.
enum class TColumnSort : std::uint8_t { Text, Number, Flag };

// The field of a column or box that shows no tag field.
inline constexpr TTagField kNoTagField = static_cast<TTagField>(-1);

struct TListColumnDefault {
  int Column;  // its TListColumn (the enum's name is also a list view's class: plain int here)
  const char* Caption;
  int Position;
  bool Shown;
  int Width;
  TColumnSort Sort;
  // A tag column: the row's text of the field, kept in the track list's field "a" + the
  // field's Name (track_cfg.sql gives its type). The row reaches it through NodeTagText.
  TTagField Field = kNoTagField;
  // Another column: the row's text it shows, or the number it shows and sorts by, or the
  // flag it sorts by. A column with none of them is drawn by its own code.
  std::string TMyNodeData::*Text = nullptr;
  std::int32_t TMyNodeData::*Number = nullptr;
  bool TMyNodeData::*Flag = nullptr;
};

// Indexed by TListColumn.
inline constexpr TListColumnDefault kListColumns[lcCount] = {
    {lcFileName, "File Name", 0, true, 200, TColumnSort::Text, kNoTagField, &TMyNodeData::FileName},
    {lcTitle, "Title", 1, true, 150, TColumnSort::Text, tfTitle},
    {lcAlbum, "Album", 2, true, 120, TColumnSort::Text, tfAlbum},
    {lcArtist, "Artist", 3, true, 120, TColumnSort::Text, tfArtist},
    {lcYear, "Year", 4, false, 50, TColumnSort::Text, tfYear},
    {lcGenre, "Genre", 5, false, 80, TColumnSort::Text, tfGenre},
    // Sorted by the number the text starts with: "10" after "9", "05/12" as 5.
    {lcTrack, "Track", 6, true, 50, TColumnSort::Number, tfTrack},
    {lcComment, "Comment", 7, false, 120, TColumnSort::Text, tfComment},
    {lcBitrate, "Bitrate", 8, true, 60, TColumnSort::Number, kNoTagField, nullptr, &TMyNodeData::Bitrate},
    {lcSamplerate, "Samplerate", 9, false, 70, TColumnSort::Number, kNoTagField, nullptr, &TMyNodeData::SampleRate},
    {lcFileSize, "File size", 10, false, 70, TColumnSort::Number, kNoTagField, nullptr, &TMyNodeData::FileSize},
    {lcTime, "Time", 11, false, 60, TColumnSort::Number, kNoTagField, &TMyNodeData::TimeText, &TMyNodeData::Time},
    {lcVersion, "Version", 14, false, 80, TColumnSort::Text, kNoTagField, &TMyNodeData::TagVersion},
    {lcChannels, "Channels", 15, false, 70, TColumnSort::Text, kNoTagField, &TMyNodeData::Channel},
    {lcFullPath, "Full path", 12, false, 200, TColumnSort::Text, kNoTagField, &TMyNodeData::FullFileName},
    // The format's description, sorted by the file's extension.
    {lcFileType, "File Type", 13, false, 100, TColumnSort::Text},
    {lcEncoder, "Encoder", 16, false, 80, TColumnSort::Text, kNoTagField, &TMyNodeData::Encoder},
    // Icons, no text.
    {lcLyrics, "Lyrics", 17, true, 45, TColumnSort::Flag, kNoTagField, nullptr, nullptr, &TMyNodeData::ExistsLyrics},
    {lcImage, "Image", 18, true, 45, TColumnSort::Flag, kNoTagField, nullptr, nullptr, &TMyNodeData::ExistsArt}};

constexpr bool ListColumnsInOrder() {
  for (int i = 0; i < lcCount; ++i)
    if (kListColumns[i].Column != i) return false;
  return true;
}
static_assert(ListColumnsInOrder(), "kListColumns row i describes column i");

// Folder and group rows show text only in these columns (the file name, the tags and the
// full path); the stream columns are a file's alone.
constexpr bool ShownOnEveryRow(int Column) {
  if (Column < 0 || Column >= lcCount) return false;
  return Column == lcFileName || Column == lcFullPath || kListColumns[Column].Field != kNoTagField;
}

// The column that shows a tag field; lcCount when none does.
constexpr int ListColumnOf(TTagField Field) {
  for (int i = 0; i < lcCount; ++i)
    if (kListColumns[i].Field == Field) return i;
  return lcCount;
}
