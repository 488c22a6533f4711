// The 128-byte ID3v1 / ID3v1.1 tag at the end of a file, and the genre table its
// genre byte indexes.
//
// Text members are 8-bit text in the platform's ANSI page (UTF-8); the tag itself holds
// ISO-8859-1, as the format defines and other readers take it (a character outside it
// is written "?"), or the code page a user chose (GetID3v1CodePage), converted on
// reading and writing.
#pragma once

#include <cstdint>
#include <string>

// Contract shared by the tag classes: loads and saves report failure by result and never
// raise. Rewrites that cannot be done in place go through a temporary copy renamed over
// the original, so a failure never leaves half a file. Text members are UTF-8. An object
// belongs to one thread at a time; separate objects may work on separate threads.
class TID3v1 {
public:
  TID3v1() { Clear(); }

  void Clear();

  // Trailing characters up to the space are removed, then the text is cut to what
  // its field holds in the tag's code page (30 bytes, 4 for the year), never inside a
  // character.
  void SetTitle(const std::string& Value);
  void SetArtist(const std::string& Value);
  void SetAlbum(const std::string& Value);
  void SetYear(const std::string& Value);
  void SetComment(const std::string& Value);
  void SetTrack(std::uint8_t Value) { Track = Value; }
  void SetGenreID(std::uint8_t Value) { GenreID = Value; }

  // Reads the last 128 bytes; true when they could be read (`Exists` tells whether
  // they were a tag).
  bool LoadTag(const std::string& FileName);
  // Writes the tag over an existing one in place, or appends it. A read-only file is a
  // failure and stays as it was.
  bool SaveTag(const std::string& FileName);
  // Cuts a trailing tag off; true when there was none.
  bool RemoveTag(const std::string& FileName);

  bool Exists = false;
  std::uint8_t VersionID = 1;  // 1 = ID3v1.0, 2 = ID3v1.1
  std::string Title;
  std::string Artist;
  std::string Album;
  std::string Year;
  std::string Comment;
  std::uint8_t Track = 0;
  std::uint8_t GenreID = 255;
};

// Index of the name in the genre table, compared without regard to case; 255 when
// absent.
std::uint8_t GenreIndexOf(const std::string& Name);
// Name at that index; empty for 148–255.
std::string GenreName(std::uint8_t Index);
