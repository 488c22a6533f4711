// The album builder's rows and commands: files and tag records in, the file-name list
// and the matching of files to rows, the row commands and tools, the tag editor, the
// album sources (web, catalogue), Build Album and Save to Database.
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "album/form_database_qor.h"
#include "album/form_filenames.h"
#include "album/form_lyr_grabber.h"
#include "album/form_web_grabber.h"
#include "shared/form_TagFull_Editor.h"
#include "engine/EngineDialogs.h"
#include "engine/QUMA.h"
#include "platform/core/Process.h"
#include "platform/gui/ComCtrls.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/WinUser.h"
#include "platform/rtl/SysUtils.h"
#include "tags/TagFields.h"
#include "tags/Unicode.h"

namespace {

// The characters a file name and a title lose before they are compared.
constexpr std::string_view kNameSeparators = "~!@#$%^&*()_+-'=[]{};:,.<>/\\|` ";

std::string TrimmedText(const std::u16string& Text) { return Trim(WideToUTF8(Text)); }

bool ChooserField(int Field) {
  for (int f : TTagFieldsModel::Boxes)
    if (f == Field) return true;
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------------
// Rows in and out

PGroveNode TFormSetFilename::NewRow() {
  PGroveNode n = TrackList->AddChild(nullptr);
  // Initialised at once, so that the tree frees the record even for a row never shown.
  TrackList->InitializeSubtree(n, false);
  new (TrackList->GetNodeData(n)) TMyNodeData();
  return n;
}

void TFormSetFilename::RowFreed(PGroveNode Node) {
  FEditedFields.erase(Node);
  TMyNodeData* d = RowData(Node);
  if (!d) return;
  const auto copy = FPictureCopies.find(d->ImageFile);
  if (copy != FPictureCopies.end()) {
    std::error_code ec;
    std::filesystem::remove(*copy, ec);
    FPictureCopies.erase(copy);
  }
  d->~TMyNodeData();
}

std::string TFormSetFilename::CopyPicture(const std::string& Source) {
  // One name per row for the whole process: the process number and a counter, and a name
  // that exists already (left by another run) is passed over.
  static std::atomic<unsigned> serial{0};
  const std::string folder = ProgramDataFolder() + "Temp/";
  std::string ext = ExtractFileExt(Source);
  for (int tries = 0; tries < 1000; ++tries) {
    const std::string name = folder + "album_row_" + std::to_string(getpid()) + "_" + std::to_string(serial++) + ext;
    std::error_code ec;
    if (std::filesystem::exists(name, ec)) continue;
    if (!std::filesystem::copy_file(Source, name, ec)) return "";
    FPictureCopies.insert(name);
    return name;
  }
  return "";
}

bool TFormSetFilename::AddFile(const std::string& FileName) {
  AudioFile->SetTagMode(FTagVersion);
  AudioFile->FileName = UTF8ToWide(FileName);
  PGroveNode node = nullptr;
  if (AudioFile->LoadFile()) {
    const TTagFull& t = AudioFile->Tag;
    node = NewRow();
    TMyNodeData* d = RowData(node);
    SetNodeTag(*d, t);
    if (t.ExistsArt) {
      // The engine's picture file is the same for every file it reads: the row takes a
      // copy of its own, or no picture at all rather than the next file's.
      const std::string picture = AudioFile->GetImageFile();
      d->ImageFile = picture.empty() ? std::string() : CopyPicture(picture);
      d->ExistsArt = !d->ImageFile.empty();
    }
    d->FullFileName = FileName;
    d->FileName = ExtractFileName(FileName);
  } else if (AudioFile->Stream.ValidMpeg) {
    node = NewRow();
    TMyNodeData* d = RowData(node);
    d->FullFileName = FileName;
    d->FileName = ExtractFileName(FileName);
  }
  if (!node) return false;
  RebuildFileNameList();
  UpdateStates();
  return true;
}

void TFormSetFilename::RebuildFileNameList() {
  TStrings* items = CBFileName->Items();
  items->BeginUpdate();
  items->Clear();
  items->Add("");
  for (PGroveNode n = TrackList->GetFirst(); n; n = TrackList->GetNextSibling(n))
    if (!RowData(n)->FullFileName.empty()) items->Add(RowData(n)->FullFileName);
  items->EndUpdate();
}

PGroveNode TFormSetFilename::AddRowFromTag(const TTagFull& Tag) {
  PGroveNode node = NewRow();
  TMyNodeData* d = RowData(node);
  SetNodeTag(*d, Tag);
  d->ExistsLyrics = !TrimmedText(Tag.Lyrics).empty();
  d->ExistsArt = Tag.ExistsArt;
  d->ImageFile = Tag.Image;
  return node;
}

TTagFull TFormSetFilename::GetRowTag(PGroveNode Node) const {
  const TMyNodeData* d = RowData(Node);
  if (!d) return {};
  TTagFull t = NodeTag(*d);
  if (d->ExistsArt) {
    t.ExistsArt = true;
    t.Image = d->ImageFile;
  }
  return t;
}

// ---------------------------------------------------------------------------------
// Matching files to rows

std::string TFormSetFilename::NormaliseName(const std::string& Text) {
  std::string kept;
  kept.reserve(Text.size());
  // The separators are all ASCII, so a byte test never cuts a character of another script.
  for (char c : Text)
    if (kNameSeparators.find(c) == std::string_view::npos) kept += c;
  return AnsiLowerCase(kept);
}

int TFormSetFilename::LeadingTrackNumber(const std::string& Track) {
  const std::size_t slash = Track.find('/');
  int n = 0;
  return TryStrToInt(Track.substr(0, slash), n) ? n : 0;
}

bool TFormSetFilename::TitleMatches(const std::u16string& Title, const std::string& Name) {
  const std::string t = NormaliseName(WideToUTF8(Title));
  const std::string n = NormaliseName(Name);
  // An empty text occurs nowhere: an empty title, or the list's empty entry, ties nothing.
  return AnsiTextPos(t, n) > 0 || AnsiTextPos(n, t) > 0;
}

bool TFormSetFilename::NumberMatches(const std::string& TrackText, const std::string& Name) {
  const auto number = static_cast<std::uint8_t>(LeadingTrackNumber(TrackText));
  if (number == 0) return false;
  const std::string wanted = std::to_string(number);
  // The number is one of the name's own numbers: a whole run of digits, leading zeros
  // aside, in the name without its extension. A digit inside "mp3" or a year is none of
  // them. Runs end at every non-digit, separators included: "03 - 2001" holds 3 and 2001.
  const std::string stem = ChangeFileExt(Name, "");
  std::size_t i = 0;
  while (i < stem.size()) {
    if (stem[i] < '0' || stem[i] > '9') {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < stem.size() && stem[end] >= '0' && stem[end] <= '9') ++end;
    std::size_t first = i;
    while (first + 1 < end && stem[first] == '0') ++first;
    if (stem.compare(first, end - first, wanted) == 0 && end - first == wanted.size()) return true;
    i = end;
  }
  return false;
}

void TFormSetFilename::AssignFileNames() {
  TStrings* items = CBFileName->Items();
  for (PGroveNode n = TrackList->GetFirst(); n; n = TrackList->GetNextSibling(n)) {
    TMyNodeData* d = RowData(n);
    std::string found;
    for (int i = 0; found.empty() && i < items->Count(); ++i)
      if (TitleMatches(d->Title, ExtractFileName(items->Strings(i)))) found = items->Strings(i);
    for (int i = 0; found.empty() && i < items->Count(); ++i)
      if (NumberMatches(d->Track, ExtractFileName(items->Strings(i)))) found = items->Strings(i);
    d->FullFileName = found;
    d->FileName = ExtractFileName(found);
  }
  TrackList->Invalidate();
}

void TFormSetFilename::FocusChanged(PGroveNode Node) {
  if (const TMyNodeData* d = RowData(Node)) {
    const int index = CBFileName->Items()->IndexOf(d->FullFileName);
    if (index >= 0 && index != CBFileName->ItemIndex()) {
      // Showing the row's file is no choice of the user's.
      const TNotifyEvent chosen = CBFileName->OnChange;
      CBFileName->OnChange = nullptr;
      CBFileName->SetItemIndex(index);
      CBFileName->OnChange = chosen;
    }
  }
  UpdateStates();
}

void TFormSetFilename::FileNameChosen() {
  TMyNodeData* d = RowData(TrackList->FocusedNode());
  const int index = CBFileName->ItemIndex();
  if (!d || index < 0) return;
  d->FullFileName = CBFileName->Items()->Strings(index);
  d->FileName = ExtractFileName(d->FullFileName);
  TrackList->Invalidate();
  UpdateStates();
}

// ---------------------------------------------------------------------------------
// Row commands and tools

void TFormSetFilename::MoveRow(bool Up) {
  if (TrackList->SelectedCount() != 1) return;
  PGroveNode node = TrackList->FocusedNode();
  if (!node) return;
  PGroveNode other = Up ? TrackList->GetPreviousSibling(node) : TrackList->GetNextSibling(node);
  if (!other) return;
  TrackList->MoveNodeTo(node, other, Up ? amInsertBefore : amInsertAfter, false);
  TrackList->Invalidate();
  UpdateStates();
}

void TFormSetFilename::AddFilesExecute() {
  TOpenDialog dialog(this);
  dialog.Options.Include(ofAllowMultiSelect);
  dialog.Filter = "All files (*.*)|*.*";
  if (!dialog.Execute()) return;
  TStrings* files = dialog.Files();
  TBusyScope busy(*this, files->Count());
  for (int i = 0; i < files->Count(); ++i) {
    CBFileName->Items()->Add(files->Strings(i));
    AddFile(files->Strings(i));
    ProgressStep();
  }
}

void TFormSetFilename::InsertEmptyRow() {
  NewRow();
  TrackList->Invalidate();
  UpdateStates();
}

void TFormSetFilename::DeleteTrack() {
  PGroveNode node = TrackList->FocusedNode();
  if (!node) return;
  TrackList->DeleteNode(node);
  UpdateStates();
}

void TFormSetFilename::ClearTrackList() {
  TrackList->Clear();
  UpdateStates();
}

void TFormSetFilename::ToolExecute(int Tag) {
  const TMyNodeData* focused = RowData(TrackList->FocusedNode());
  // With no focused row the copied value is empty: the field is emptied in every row.
  const TMyNodeData source = focused ? *focused : TMyNodeData();
  int n = 0;
  for (PGroveNode node = TrackList->GetFirst(); node; node = TrackList->GetNextSibling(node)) {
    TMyNodeData* d = RowData(node);
    ++n;
    switch (Tag) {
      case 1:
        d->TrackNum = n;
        d->Track = std::to_string(n);
        break;
      case 2: d->Album = source.Album; break;
      case 3: d->Artist = source.Artist; break;
      case 4: d->Year = source.Year; break;
      case 5: d->Genre = source.Genre; break;
      case 6: d->Comment = source.Comment; break;
      case 10:
        d->Lyrics.clear();
        d->ExistsLyrics = false;
        break;
      case 11: d->Comment.clear(); break;
      // The picture path stays: only the flag says whether a row has a picture.
      case 12: d->ExistsArt = false; break;
      default: break;
    }
  }
  TrackList->Invalidate();
}

void TFormSetFilename::TagEditorExecute() {
  PGroveNode node = TrackList->FocusedNode();
  TMyNodeData* d = RowData(node);
  if (!d) return;
  TTagFull t = GetRowTag(node);
  TFormTagFull_Editor editor(this);
  editor.SetFieldMask(TTagFieldMask::SelectAll());
  editor.SetTagFull(t);
  editor.SetActivePage(FEditorPage);
  const int result = ExecuteDialogForm(editor);
  FEditorPage = editor.GetActivePage();
  if (result != mrOk) return;
  const TTagFull before = t;
  editor.GetTagFull(t);
  d = RowData(node);
  if (!d) return;
  TTagFieldMask& edited = FEditedFields[node];
  for (const TTagFieldInfo& row : TagFields())
    if (FieldText(before, row) != FieldText(t, row)) edited[row.Field] = true;
  SetNodeTag(*d, t);
  // A row's picture is a file: the one the editor loaded, or none after its Clear.
  d->ImageFile = t.Image;
  d->ExistsArt = !t.Image.empty();
  TrackList->Invalidate();
  UpdateStates();
}

void TFormSetFilename::GetLyricsExecute() {
  PGroveNode node = TrackList->FocusedNode();
  TMyNodeData* d = RowData(node);
  if (!d) return;
  std::u16string lyrics;
  {
    TForm_LyricsGrabber grabber(this);
    grabber.SetSongInfo(d->Artist, d->Album, d->Title);
    if (ExecuteDialogForm(grabber) != mrOk || !grabber.HasLyrics()) return;
    lyrics = grabber.GetLyrics();
  }
  // The row is looked up again: the grabber's run pumps messages.
  d = RowData(node);
  if (!d) return;
  d->Lyrics = lyrics;
  d->ExistsLyrics = true;
  TrackList->Invalidate();
}

// ---------------------------------------------------------------------------------
// Album sources

void TFormSetFilename::GetAlbumInternetExecute() {
  {
    TBusyScope busy(*this, 100);
    TForm_WebGrabber grabber(this);
    // Every search starts from the builder's search texts, not only the first one.
    grabber.SetSearchInfo(FArtist, FAlbum);
    TAlbumFull album;
    if (ExecuteDialogForm(grabber) == mrOk) grabber.GetAlbum(album);
    // The rows give way only to an album with tracks: a cancel or a search that found
    // none keeps the user's files in view.
    if (album.TrackCount > 0) {
      ClearTrackList();
      {
        TGroveUpdateBracket bracket(TrackList);
        for (int n = 1; n <= album.TrackCount; ++n) {
          TTagFull t;
          grabber.GetTrack(n, t);
          AddRowFromTag(t);
        }
      }
      AssignFileNames();
    } else if (grabber.ModalResult() == mrOk) {
      MessageBoxA(HandleAllocated() ? Handle() : nullptr, "No tracks were found; the track list stays as it was.",
                  "Get Album", MB_OK | MB_ICONINFORMATION);
    }
    UpdateStates();
  }
}

void TFormSetFilename::GetAlbumFromDatabaseExecute() {
  ClearTrackList();
  {
    TBusyScope busy(*this, 100);
    std::unique_ptr<TFormDB_Editor> catalogue = std::make_unique<TFormDB_Editor>(nullptr);
    catalogue->SetModeGetAlbum();
    if (ExecuteDialogForm(*catalogue) == mrOk) {
      TAlbumFull album;
      catalogue->GetAlbum(album);
      ProgressBar->SetMax(album.TrackCount > 0 ? album.TrackCount : 1);
      for (int n = 1; n <= album.TrackCount; ++n) {
        TTagFull t;
        catalogue->GetTrack(n, t);
        AddRowFromTag(t);
        ProgressStep();
      }
    }
    catalogue.reset();
    AssignFileNames();
  }
  UpdateStates();
}

// ---------------------------------------------------------------------------------
// Build Album and Save to Database

void TFormSetFilename::ShowSaveError(const std::string& Path, const std::string& Failure) {
  const std::string text = "Can not Save Tag to file: " + Path + " (" + Failure + ")";
  MessageBoxA(HandleAllocated() ? Handle() : nullptr, text.c_str(), "Error", MB_OK | MB_ICONERROR);
}

void TFormSetFilename::BuildAlbumExecute() {
  const std::uint32_t rows = TrackList->RootNodeCount();
  if (rows == 0) return;
  TTagFieldMask chosen = AudioFile->Fields;
  AudioFile->ChooseFields(TTagFieldMask::SelectAll(), chosen);
  if (!AudioFile->Confirmed) return;
  FAlbumBuilt = true;
  TBusyScope busy(*this, static_cast<int>(rows));
  Repaint();
  for (PGroveNode n = TrackList->GetFirst(); n; n = TrackList->GetNextSibling(n)) {
    const TMyNodeData* d = RowData(n);
    if (!d->FullFileName.empty()) {
      const std::string path = d->FullFileName;
      AudioFile->SetTagMode(FTagVersion);
      AudioFile->FileName = UTF8ToWide(path);
      StatusBar->Panels()->Items(1)->SetText(UTF8ToWide(path));
      // The message names the cause as the main window's saves do: the user cannot tell a
      // locked file from a picture that has gone otherwise.
      std::string failure;
      try {
        if (AudioFile->LoadFile()) {
          AudioFile->Tag = GetRowTag(n);
          failure = "cannot read the picture";
          if (AudioFile->Tag.ExistsArt) AudioFile->SetImageFile(AudioFile->Tag.Image);
          failure.clear();
          AudioFile->Fields = chosen;
          // What was typed in the editor reaches the file, also in the fields the chooser
          // has no box for; the chooser's own fields are the user's choice.
          if (const auto e = FEditedFields.find(n); e != FEditedFields.end())
            for (const TTagFieldInfo& row : TagFields())
              if (e->second[row.Field] && !ChooserField(row.Field)) AudioFile->Fields[row.Field] = true;
          if (!AudioFile->SaveFile()) failure = AudioFile->SaveFailure();
        } else {
          failure = AudioFile->LoadFailure();
        }
      } catch (const std::exception& e) {
        // A picture file that cannot be read: this file is not written, the others are.
        if (failure.empty()) failure = std::string("cannot save: ") + e.what();
      }
      if (!failure.empty()) ShowSaveError(path, failure);
    }
    // Rows without a file count too, so the bar ends full.
    ProgressStep();
  }
}

void TFormSetFilename::SaveAlbumToDatabaseExecute() {
  const std::uint32_t rows = TrackList->RootNodeCount();
  if (rows == 0) return;
  [&] {
    TBusyScope busy(*this, static_cast<int>(rows));
    const TMyNodeData* first = RowData(TrackList->GetFirst());
    TAlbumFull album;
    album.Artist = first->Artist;
    album.Album = first->Album;
    album.Comment = first->Comment;
    album.Genre = first->Genre;
    album.Image = first->ImageFile;
    album.Day = "0";
    album.Month = "0";
    album.Year = first->Year;
    const std::string name = WideToUTF8(album.Artist) + " - " + WideToUTF8(album.Album);
    FSaveReport = "Album not saved: " + name;
    // The catalogue window is never shown: its activation opens the catalogue used last
    // (and makes the default one on first use).
    std::unique_ptr<TFormDB_Editor> catalogue = std::make_unique<TFormDB_Editor>(nullptr);
    catalogue->FormActivate();
    // A catalogue that cannot be opened has told why.
    if (!catalogue->Store.Connected()) {
      FSaveReport += " (the catalogue could not be opened).";
      return;
    }
    // The import always makes a new album: saving the same one twice is asked first.
    if (catalogue->Store.FindAlbum(album) > 0) {
      const std::u16string question = u"The catalogue already holds the album \"" + album.Album + u"\" by " +
          album.Artist + u".\rSave it once more as another album?";
      if (MessageBoxW(HandleAllocated() ? Handle() : nullptr, question.c_str(), u"Save to Database",
                      MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) {
        FSaveReport += " (already in the catalogue).";
        return;
      }
    }
    catalogue->AddAlbum(album);
    for (PGroveNode n = TrackList->GetFirst(); n; n = TrackList->GetNextSibling(n)) {
      catalogue->AddTrack(GetRowTag(n));
      ProgressStep();
    }
    FSaveReport = "Saved to the catalogue: " + name + ", " + std::to_string(rows) + " track(s).";
  }();
  UpdateStates();
}
