// The columns of the main window's track list, table "qorTRACK", with the engine types
// its creation script declares, and generated rows: shared by the table tests and the
// table benchmark.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/rtl/DB.h"

namespace qortrack {

struct Column {
  const char* Name;
  TFieldType Type;
  int Size;
};

// ID is the row identity, assigned on insert.
inline const std::vector<Column>& Columns() {
  static const std::vector<Column> columns = {
      {"ID", ftAutoInc, 0},
      {"aFullFileName", ftString, 255},
      {"aFileType", ftInteger, 0},
      {"aLastWrite", ftDateTime, 0},
      {"aExistsV1", ftBoolean, 0},
      {"aExistsV2", ftBoolean, 0},
      {"aValidMpeg", ftBoolean, 0},
      {"aArtist", ftString, 128},
      {"aAlbum", ftString, 128},
      {"aTitle", ftString, 128},
      {"aYear", ftString, 10},
      {"aGenre", ftString, 64},
      {"aComment", ftMemo, 0},
      {"aLyrics", ftMemo, 0},
      {"aTrack", ftString, 12},
      {"aTrackNum", ftInteger, 0},
      {"aTagVersion", ftString, 20},
      {"aEncoder", ftString, 64},
      {"aChannel", ftString, 20},
      {"aBitrate", ftInteger, 0},
      {"aSamplerate", ftInteger, 0},
      {"aTime", ftInteger, 0},
      {"aFilesize", ftInteger, 0},
      {"aExistsArt", ftBoolean, 0},
      {"aExistsLyrics", ftBoolean, 0},
  };
  return columns;
}

inline void AddFieldDefs(TFieldDefs& Defs) {
  for (const Column& c : Columns()) Defs.Add(c.Name, c.Type, c.Size);
}

// One generated track: a library of Artists artists with 10 albums each, 12 tracks an
// album, 16 genres.
struct Track {
  std::string FileName, Artist, Album, Title, Year, Genre, Comment, Track;
  int FileType = 0, TrackNum = 0, Bitrate = 0, Samplerate = 0, Time = 0, Filesize = 0;
  double LastWrite = 0;
  bool V1 = false, V2 = false, Valid = false, Art = false;
};

inline Track MakeTrack(int I, std::mt19937& Rng, int Artists = 200) {
  Track t;
  const int artist = int(Rng() % unsigned(Artists)), album = int(Rng() % 10u);
  t.TrackNum = 1 + I % 12;
  t.Artist = "Artist " + std::to_string(artist);
  t.Album = "Album " + std::to_string(artist) + "-" + std::to_string(album);
  t.Title = "Title " + std::to_string(I);
  t.FileName = "/home/u/Music/" + t.Artist + "/" + t.Album + "/" + std::to_string(t.TrackNum) + " " + t.Title + ".mp3";
  t.Year = std::to_string(1960 + int(Rng() % 60u));
  t.Genre = "Genre " + std::to_string(Rng() % 16u);
  t.Comment = I % 4 == 0 ? "ripped " + std::to_string(I) : "";
  t.Track = std::to_string(t.TrackNum) + "/12";
  t.FileType = 1 + int(Rng() % 5u);
  t.Bitrate = 128 + 32 * int(Rng() % 7u);
  t.Samplerate = 44100;
  t.Time = 120 + int(Rng() % 300u);
  t.Filesize = t.Time * t.Bitrate / 8;
  t.LastWrite = 45000.0 + double(Rng() % 1000u) + double(Rng() % 86400000u) / 86400000.0;
  t.V1 = Rng() % 2u;
  t.V2 = true;
  t.Valid = true;
  t.Art = Rng() % 3u == 0;
  return t;
}

// The fields of D in column order, looked up once: a writer of many rows does not
// search the field list by name for every value.
inline std::vector<TField*> TrackFields(TDataSet& D) {
  std::vector<TField*> fields;
  for (const Column& c : Columns()) fields.push_back(D.FieldByName(c.Name));
  return fields;
}

// Writes T into the current record of the dataset of Fields (in insert or edit state).
inline void WriteTrack(const std::vector<TField*>& F, const Track& T) {
  F[1]->SetAsString(T.FileName);
  F[2]->SetAsInteger(T.FileType);
  F[3]->SetAsDateTime(T.LastWrite);
  F[4]->SetAsBoolean(T.V1);
  F[5]->SetAsBoolean(T.V2);
  F[6]->SetAsBoolean(T.Valid);
  F[7]->SetAsString(T.Artist);
  F[8]->SetAsString(T.Album);
  F[9]->SetAsString(T.Title);
  F[10]->SetAsString(T.Year);
  F[11]->SetAsString(T.Genre);
  if (!T.Comment.empty()) F[12]->SetAsString(T.Comment);
  F[14]->SetAsString(T.Track);
  F[15]->SetAsInteger(T.TrackNum);
  F[16]->SetAsString("ID3v2.3");
  F[17]->SetAsString("LAME3.100");
  F[18]->SetAsString("Joint Stereo");
  F[19]->SetAsInteger(T.Bitrate);
  F[20]->SetAsInteger(T.Samplerate);
  F[21]->SetAsInteger(T.Time);
  F[22]->SetAsInteger(T.Filesize);
  F[23]->SetAsBoolean(T.Art);
  F[24]->SetAsBoolean(false);
}

inline void WriteTrack(TDataSet& D, const Track& T) { WriteTrack(TrackFields(D), T); }

}  // namespace qortrack
