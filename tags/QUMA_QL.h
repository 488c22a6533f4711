// The value lists the tag editors offer for completion: albums, artists, titles and
// years of the track list, the remembered folders ("folders.dat") and the genre list,
// made of the enabled standard genres and the user's own ("genres_custom.dat"). Both
// files live in the folder "Setup" beside the executable.
// On-disk format: docs/formats.md#remembered-lists
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/rtl/Classes.h"
#include "tags/Unicode.h"

inline constexpr int QL_GENRE_COUNT = 148;
// The remembered folders kept (the address box's list), and the largest "folders.dat"
// read; a larger one, or one that is no file, is set aside and the list starts empty.
inline constexpr int QL_FOLDERS_MAX = 100;
inline constexpr std::uint64_t QL_FOLDERS_BYTES = 1024 * 1024;

// One per program, used from the thread that runs the windows. Loads and saves never
// raise (a missing or unreadable file leaves the list as it is); the value lists raise
// EStringListError only for the misuse of their own indexes.
class TQuickList {
public:
  // Uses the folder "Setup" in the program's data folder.
  TQuickList();
  // Uses the given folder (with or without a trailing separator) in its place.
  explicit TQuickList(const std::string& SetupFolder);
  TQuickList(const TQuickList&) = delete;
  TQuickList& operator=(const TQuickList&) = delete;

  // Empties Albums, Artists, Titles and Years.
  void ClearLists();
  // Around filling those four lists: unsorted while filling, sorted afterwards.
  void BeginFill();
  void EndFill();
  // Adds the trimmed text unless it is empty or already there (case-sensitive).
  void AddAlbum(const std::u16string& Text);
  void AddArtist(const std::u16string& Text);
  void AddTitle(const std::u16string& Text);
  void AddYear(const std::u16string& Text);
  // A new folder goes to the end, a known one moves to the top; past QL_FOLDERS_MAX the
  // last of the older folders goes. The list is saved.
  void AddFolder(const std::u16string& Folder);

  // Read and write errors of the two files are ignored. LoadFolders reads at most
  // QL_FOLDERS_BYTES and keeps the first QL_FOLDERS_MAX folders; SaveFolders replaces the
  // file whole (a temporary file renamed over it).
  void LoadFolders();
  void SaveFolders();
  // Why the last LoadFolders set "folders.dat" aside, for the user; empty when it did not.
  std::string FoldersNote;
  void LoadGenres();
  void SaveGenres();
  // The end of an edit of the genres: when confirmed, each (name, checked) pair sets
  // the flag of that standard genre and Custom replaces CustomGenres; in every case
  // the genres are saved and loaded again.
  void ApplyGenresEdit(bool Confirmed, const std::vector<std::pair<std::string, bool>>& Standard,
                       const TStrings& Custom);

  // The standard genre names, in the order of the ID3v1 genre table; "" for an Index
  // outside 0..QL_GENRE_COUNT-1. Any thread.
  static std::string StandardGenre(int Index);
  const std::string& SetupFolder() const { return setupFolder_; }
  std::string FoldersFile() const { return setupFolder_ + "folders.dat"; }
  std::string GenresFile() const { return setupFolder_ + "genres_custom.dat"; }

  std::array<bool, QL_GENRE_COUNT> GenreFlags;
  TStringList Genres;
  TWideStringList Albums;
  TWideStringList Artists;
  TWideStringList Folders;
  TWideStringList Titles;
  TWideStringList Years;
  TStringList CustomGenres;

private:
  void AddValue(int List, const std::u16string& Text);
  TWideStringList& ValueList(int List);

  std::string setupFolder_;
  // While filling, what each of the four lists holds, so that a long track list is
  // not searched once per row.
  bool filling_ = false;
  std::array<std::unordered_set<std::u16string>, 4> seen_;
};
