// TQuickList: the completion lists of the tag editors, the remembered folders file and the genre
// list with its edit.
#include "tags/QUMA_QL.h"

#include "platform/core/Files.h"
#include "platform/core/KeptFiles.h"
#include "platform/core/Process.h"
#include "platform/core/ScopeGuard.h"
#include "platform/rtl/SysUtils.h"
#include "tags/QUMA_ID3v1.h"

namespace {

enum { qlAlbums, qlArtists, qlTitles, qlYears };

// Creates the folder and any missing parents; failures show later as file errors.
void ForceFolder(const std::string& path) {
  for (std::size_t i = 1; i <= path.size(); ++i)
    if (i == path.size() || path[i] == '/' || path[i] == '\\') CreateDirectoryA(path.substr(0, i).c_str(), nullptr);
}

}  // namespace

TQuickList::TQuickList() : TQuickList(ProgramDataFolder() + "Setup") {}

TQuickList::TQuickList(const std::string& SetupFolder) : setupFolder_(IncludeTrailingPathDelimiter(SetupFolder)) {
  // The value lists keep entries that differ only in case, as the adds compare exactly.
  for (TWideStringList* list : {&Albums, &Artists, &Titles, &Years}) list->SetDuplicates(dupAccept);
  ForceFolder(setupFolder_);
  GenreFlags.fill(true);
  LoadGenres();
  LoadFolders();
  ClearLists();
}

std::string TQuickList::StandardGenre(int Index) {
  return Index >= 0 && Index < QL_GENRE_COUNT ? GenreName(static_cast<std::uint8_t>(Index)) : std::string();
}

TWideStringList& TQuickList::ValueList(int List) {
  switch (List) {
    case qlAlbums: return Albums;
    case qlArtists: return Artists;
    case qlTitles: return Titles;
    default: return Years;
  }
}

void TQuickList::ClearLists() {
  for (int list = qlAlbums; list <= qlYears; ++list) {
    ValueList(list).Clear();
    seen_[list].clear();
  }
}

void TQuickList::BeginFill() {
  for (int list = qlAlbums; list <= qlYears; ++list) {
    TWideStringList& values = ValueList(list);
    values.SetSorted(false);
    values.BeginUpdate();
    seen_[list].clear();
    for (int i = 0; i < values.Count(); ++i) seen_[list].insert(values.Strings(i));
  }
  filling_ = true;
}

void TQuickList::EndFill() {
  filling_ = false;
  for (int list = qlAlbums; list <= qlYears; ++list) {
    ValueList(list).SetSorted(true);
    ValueList(list).EndUpdate();
    seen_[list].clear();
  }
}

void TQuickList::AddValue(int List, const std::u16string& Text) {
  std::u16string value = WideTrim(Text);
  if (value.empty()) return;
  TWideStringList& values = ValueList(List);
  if (filling_) {
    if (!seen_[List].insert(value).second) return;
  } else {
    for (int i = 0; i < values.Count(); ++i)
      if (values.Strings(i) == value) return;
  }
  values.Add(value);
}

void TQuickList::AddAlbum(const std::u16string& Text) { AddValue(qlAlbums, Text); }
void TQuickList::AddArtist(const std::u16string& Text) { AddValue(qlArtists, Text); }
void TQuickList::AddTitle(const std::u16string& Text) { AddValue(qlTitles, Text); }
void TQuickList::AddYear(const std::u16string& Text) { AddValue(qlYears, Text); }

void TQuickList::AddFolder(const std::u16string& Folder) {
  std::u16string folder = WideTrim(Folder);
  if (folder.empty()) return;
  int found = -1;
  for (int i = 0; i < Folders.Count() && found < 0; ++i)
    if (Folders.Strings(i) == folder) found = i;
  if (found < 0) Folders.Add(folder);
  else Folders.Move(found, 0);
  // A full list lets go of the last of the older folders; the new one stays at the end.
  while (Folders.Count() > QL_FOLDERS_MAX) Folders.Delete(Folders.Count() - 2);
  SaveFolders();
}

void TQuickList::LoadFolders() {
  // Read within a bound and never waited on: what is no file or too large is moved aside
  // (the next save writes a fresh list) and FoldersNote says so.
  FoldersNote.clear();
  const std::string file = core::ResolveFilePath(FoldersFile());
  core::KeptFileRead read = core::ReadKeptFile(file, QL_FOLDERS_BYTES);
  if (read.missing) return;
  if (!read.ok) {
    const std::string aside = core::SetKeptFileAside(file);
    FoldersNote = "\"" + file + "\" " + read.reason + ". " +
        (aside.empty() ? std::string("It was left where it is") : "It was moved to \"" + aside + "\"") +
        "; the remembered folders start empty.";
    return;
  }
  try {
    TStringStream stream(std::move(read.bytes));
    Folders.BeginUpdate();
    const auto ended = core::OnScopeExit([&] { Folders.EndUpdate(); });
    Folders.LoadFromStream(stream);
    while (Folders.Count() > QL_FOLDERS_MAX) Folders.Delete(Folders.Count() - 1);
  } catch (const Exception&) {
  }
}

void TQuickList::SaveFolders() {
  // Whole or not at all, through a link to the file it names.
  try {
    TStringStream stream;
    Folders.SaveToStream(stream);
    core::WriteKeptFile(core::ResolveFilePath(FoldersFile()), stream.DataString());
  } catch (const Exception&) {
  }
}

void TQuickList::LoadGenres() {
  if (GetFileAttributesA(GenresFile().c_str()) != INVALID_FILE_ATTRIBUTES) {
    std::string flags;
    try {
      CustomGenres.LoadFromFile(GenresFile());
      flags = Trim(CustomGenres.Strings(0));  // an empty file raises here
      CustomGenres.Delete(0);
    } catch (const Exception&) {
    }
    // A shorter line leaves the later flags as they are.
    for (std::size_t i = 0; i < flags.size() && i < GenreFlags.size(); ++i) GenreFlags[i] = flags[i] == '1';
  }
  Genres.Clear();
  Genres.SetSorted(false);
  for (int i = 0; i < QL_GENRE_COUNT; ++i)
    if (GenreFlags[i]) Genres.Add(StandardGenre(i));
  for (int i = 0; i < CustomGenres.Count(); ++i) Genres.Add(CustomGenres.Strings(i));
  Genres.SetSorted(true);
}

void TQuickList::SaveGenres() {
  std::string flags;
  for (bool flag : GenreFlags) flags += flag ? '1' : '0';
  CustomGenres.Insert(0, flags);
  try {
    CustomGenres.SaveToFile(GenresFile());
  } catch (const Exception&) {
  }
  CustomGenres.Delete(0);
}

void TQuickList::ApplyGenresEdit(bool Confirmed, const std::vector<std::pair<std::string, bool>>& Standard,
                                 const TStrings& Custom) {
  if (Confirmed) {
    for (const auto& [name, checked] : Standard)
      for (int i = 0; i < QL_GENRE_COUNT; ++i)
        if (StandardGenre(i) == name) {
          GenreFlags[i] = checked;
          break;
        }
    CustomGenres.Assign(&Custom);
  }
  SaveGenres();
  LoadGenres();
}
