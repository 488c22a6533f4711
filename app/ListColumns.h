// The file list's columns by name: index, caption, place and width at start. A column's
// index (what a stored layout and the list's callbacks know it by) is not its place on
// screen; this table is the one that says both.
#pragma once

// A column's index in the list's header; lcCount is the number of columns.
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

struct TListColumnDefault {
  const char* Caption;
  int Position;
  bool Shown;
  int Width;
};
// Indexed by TListColumn.
inline constexpr TListColumnDefault kListColumns[lcCount] = {
    {"File Name", 0, true, 200},   {"Title", 1, true, 150},      {"Album", 2, true, 120},
    {"Artist", 3, true, 120},      {"Year", 4, false, 50},       {"Genre", 5, false, 80},
    {"Track", 6, true, 50},        {"Comment", 7, false, 120},   {"Bitrate", 8, true, 60},
    {"Samplerate", 9, false, 70},  {"File size", 10, false, 70}, {"Time", 11, false, 60},
    {"Version", 14, false, 80},    {"Channels", 15, false, 70},  {"Full path", 12, false, 200},
    {"File Type", 13, false, 100}, {"Encoder", 16, false, 80},   {"Lyrics", 17, true, 45},
    {"Image", 18, true, 45}};

// Folder and group rows show text only in these columns (the file name, the tags and the
// full path); the stream columns are a file's alone.
constexpr bool ShownOnEveryRow(int Column) { return Column <= lcComment || Column == lcFullPath; }
