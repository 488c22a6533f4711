// The track-list database: one table qorTRACK, made from "track_cfg.sql", thrown away at
// every scan and listed again at start-up; the row writer and the few table operations
// of the main window.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <unordered_set>
#include <iterator>
#include <optional>
#include <sstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "app/ListColumns.h"
#include "app/QuickBoxes.h"
#include "app/SetupFiles.h"
#include "app/TrackListDb.h"
#include "app/form_main.h"
#include "shared/MyNodeData.h"
#include "grove/GroveTrees.h"
#include "engine/QUMA.h"
#include "hue/HueIni.h"
#include "platform/rtl/DB.h"
#include "platform/core/Files.h"
#include "platform/core/KeptFiles.h"
#include "platform/core/Process.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/Threads.h"
#include "platform/rtl/SysUtils.h"
#include "settings/QorOptions.h"
#include "shell/GroveExplorerTree.h"
#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/WinUser.h"
#include "tags/QUMA_QL.h"
#include "tags/TagFields.h"
#include "tags/Unicode.h"

namespace {

constexpr const char* kDatabaseAlias = "QOR";

std::string TrackListFolder() { return ProgramDataFolder() + "Tracklist/"; }

// The folder a list is the scan of, in a file beside it: the list and its folder travel
// together (a second window's copy, the hand-over at a close), so a start shows the folder
// of the list it shows, also after a run that never wrote its settings.
std::string ListFolderFile(const std::string& List) { return List + ".folder"; }

// Its first line; empty when there is none. A file that is no file or too large is never
// waited on nor taken in: it is moved aside, and Note (when given) says so.
std::string ReadListFolder(const std::string& List, std::string* Note = nullptr) {
  setupfiles::TSetupFileRead read = setupfiles::ReadSetupFile(
      core::ResolveFilePath(ListFolderFile(List)), setupfiles::kListFolderBytes, "the list shows the last folder");
  if (Note) *Note = read.Note;
  if (!read.ok) return std::string();
  const std::size_t end = read.Bytes.find('\n');
  return end == std::string::npos ? read.Bytes : read.Bytes.substr(0, end);
}

// The file First was written after the file Then (or Then is missing).
bool WrittenAfter(const std::string& First, const std::string& Then) {
  std::error_code e1, e2;
  const auto first = std::filesystem::last_write_time(First, e1);
  const auto then = std::filesystem::last_write_time(Then, e2);
  if (e1) return false;
  return e2 || first > then;
}

// Written to a new file that then takes the old one's place: a run killed meanwhile leaves
// the old folder or the new one, never half a name.
void WriteListFolder(const std::string& List, const std::string& Folder) {
  const std::string name = ListFolderFile(List), part = name + ".part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out << Folder << '\n';
    if (!out.flush()) {
      std::remove(part.c_str());
      return;
    }
  }
  if (std::rename(part.c_str(), name.c_str()) != 0) std::remove(part.c_str());
}

struct TScriptColumn {
  std::string Name, Type;
};

// The columns the script's CREATE TABLE qorTRACK gives, one per line as "name TYPE,", up to
// its PRIMARY KEY.
std::vector<TScriptColumn> ScriptColumns(const std::string& Script) {
  std::vector<TScriptColumn> out;
  std::istringstream in(Script);
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    line = Trim(line);
    const std::string upper = UpperCase(line);
    if (!inside) {
      inside = upper.rfind("CREATE TABLE QORTRACK", 0) == 0;
      continue;
    }
    if (upper.rfind("PRIMARY KEY", 0) == 0 || line.rfind(")", 0) == 0) break;
    if (!line.empty() && line.back() == ',') line.pop_back();
    const std::size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    out.push_back({line.substr(0, space), Trim(line.substr(space + 1))});
  }
  return out;
}

// The script's columns the open table lacks (it is opened and closed again).
std::vector<TScriptColumn> LackingColumns(TDataSet& Table, const std::vector<TScriptColumn>& Wanted) {
  std::vector<TScriptColumn> out;
  Table.Open();
  for (const TScriptColumn& c : Wanted)
    if (!Table.FindField(c.Name)) out.push_back(c);
  Table.Close();
  return out;
}

// The columns "track_cfg.sql" gives; false when there is no script to compare with.
bool WantedColumns(std::vector<TScriptColumn>& Columns) {
  const std::string script = ProgramFile("track_cfg.sql");
  if (!FileExists(script)) return false;
  std::ifstream in(script, std::ios::binary);
  Columns = ScriptColumns(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  return true;
}

// Both names are one file (one inode).
bool SameFile(const std::string& A, const std::string& B) {
  struct stat a, b;
  return stat(A.c_str(), &a) == 0 && stat(B.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

std::string TFormMain::TrackListLockName() { return ProgramDataFolder() + "tracklist.lck"; }

void TFormMain::CreateTrackList() {
  MainDB = tracklistdb::NewDatabase(this, "MainDB", kDatabaseAlias);
  ETSQL = tracklistdb::NewQuery(this, "ETSQL", kDatabaseAlias);
  ETTABLE = tracklistdb::NewTable(this, "ETTABLE", kDatabaseAlias, "qorTRACK");
  DSSQL = tracklistdb::NewDataSource(this, "DSSQL", ETSQL);
  SQLSet = &tracklistdb::Data(ETSQL);
  TableSet = &tracklistdb::Data(ETTABLE);
  // The writing table opened on a list this window shares with another program: for
  // anything but a read of this unit's own, the list becomes this window's first.
  TableSet->BeforeOpen = [this](TDataSet*) {
    if (FSharedList && FReadingSharedList == 0) OwnTrackList();
  };
}

void TFormMain::DeleteTrackListFile(const std::string& FileName) {
  // The container keeps a journal beside the file while it writes; a fresh database must
  // not find the old one's.
  std::remove(FileName.c_str());
  std::remove((FileName + "-journal").c_str());
  std::remove(ListFolderFile(FileName).c_str());
}

void TFormMain::OpenTrackListDatabase(const std::string& FileName) {
  // At the start the stored list takes seconds to open, read and check at a hundred
  // thousand rows: the window and the progress are painted before, so that the start never
  // shows a window without its menu, its list or a word of what it does.
  std::optional<TBusyScope> starting;
  if (FirstShow) {
    starting.emplace(*this, 0);
    PaintNow();
    // Behind the paint: the time it takes grows with the last folder's entries.
    ShowStartFolder(Options->LastFolder);
  }
  if (FSharedList) {
    // The list shared with another program is never written here: a list made anew (a
    // scan) starts empty in a file of this window's own, in place of the name it read.
    FSharedList = false;
    const std::string shared = tracklistdb::FileName(MainDB);
    tracklistdb::Disconnect(MainDB);
    tracklistdb::ClearReadOnly(MainDB);
    tracklistdb::ClearReadOnly(ETTABLE);
    if (FileName == shared) {
      std::remove(shared.c_str());
      std::remove(ListFolderFile(shared).c_str());
    }
  }
  const std::string name = FileName.empty() ? TrackListFolder() + "Default" + ".lst" : FileName;
  tracklistdb::Disconnect(MainDB);
  tracklistdb::SetFileName(MainDB, name);
  FRandomDatabase = false;
  // A file this process may not write is never opened for writing, nor the default list
  // while another running program holds it: the list of this run goes to a file of its own.
  const bool lockedOut = FileName.empty() && !HoldProcessLock(TrackListLockName());
  if (lockedOut) FLockedOut = true;
  // A list that is no file (a pipe, a device) is never opened: it would be waited on or
  // read without end. It is moved aside and the list is built again by a scan.
  if (struct stat st; stat(core::ResolveFilePath(name).c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    const std::string aside = core::SetKeptFileAside(core::ResolveFilePath(name));
    NoteKeptFile("\"" + name + "\" is not a regular file. " +
                 (aside.empty() ? std::string("It was left where it is") : "It was moved to \"" + aside + "\"") +
                 "; the list is built again from a scan of the last folder.");
    FRescanStoredList = true;
  }
  const bool writable = (!FileExists(name) || access(name.c_str(), W_OK) == 0) && !lockedOut;
  if (!writable) {
  } else if (FileExists(name)) {
    // A list written by another build: brought to this build's columns, or made anew (it
    // is only the last scan's result) rather than fail at every row.
    bool current = false;
    try {
      tracklistdb::Connect(MainDB);
      current = UpgradeTrackList();
    } catch (...) {
    }
    if (!current) {
      try {
        tracklistdb::Disconnect(MainDB);
      } catch (...) {
      }
      DeleteTrackListFile(name);
      CreateTrackListDatabase();
    }
  } else {
    CreateTrackListDatabase();
  }
  if (!writable || (tracklistdb::Connected(MainDB) && tracklistdb::ReadOnly(MainDB))) {
    tracklistdb::Disconnect(MainDB);
    tracklistdb::ClearReadOnly(MainDB);
    std::random_device seed;
    std::mt19937 gen(seed());
    std::uniform_int_distribution<int> pick(0, 9998);
    const int a = pick(gen);
    const int b = pick(gen);
    const std::string standIn = TrackListFolder() + std::to_string(a) + "-" + std::to_string(b) + ".lst";
    tracklistdb::SetFileName(MainDB, standIn);
    FRandomDatabase = true;
    // A second window reads the list of the window that holds it, under a name of its own,
    // without a copy (a copy of a large list took longer than the rest of the start); it
    // copies the list only when it first writes a row (OwnTrackList). A list it may not
    // write starts as a copy of it, so it shows the last scan's rows all the same; an empty
    // list only when no copy opens.
    const bool shared = FLockedOut && FileExists(name) && ShareTrackListFile(name, standIn);
    if (!shared && !(FileExists(name) && CopyTrackListFile(name, standIn) && OpenStoredTrackList())) {
      DeleteTrackListFile(standIn);
      CreateTrackListDatabase();
    }
  }
  if (FirstShow) {
    // Only the start lists a stored list; a scan opens an emptied one. Its rows are checked
    // against the files before they are shown: a run that ended without closing (killed in
    // the middle of a batch), or another program, changed files after they were listed.
    // The later of the two records wins: the list's folder when the list was written after
    // the settings (a scan of a run that was killed, or of the window that still holds the
    // list this one copied), the settings' when they were written after it (a close, or a
    // hand's edit).
    const std::string list = tracklistdb::FileName(MainDB);
    std::string note;
    if ((FRandomDatabase && FLockedOut) || WrittenAfter(ListFolderFile(FRandomDatabase ? name : list), INIFILE->Path()))
      ShowListFolder(ReadListFolder(list, &note));
    NoteKeptFile(note);
    // Nothing of the stored list is painted before its rows were checked.
    {
      LIST_Main->BeginUpdate();
      const auto paint = core::OnScopeExit([&] { LIST_Main->EndUpdate(); });
      BuildList();
      CheckStoredRows();
    }
    // The start's scope ends here, after the list's update: the controls come back
    // enabled, and each repaints itself so (the list its header and scroll bars too).
    return;
  }
  if (tracklistdb::Connected(MainDB)) WriteListFolder(tracklistdb::FileName(MainDB), Options->LastFolder);
  BuildList();
}

void TFormMain::PaintNow() {
  // What is queued now (the window's own paint, the progress window's show), then 50 ms in
  // which the display answers the new windows' mapping: their pictures reach the screen only
  // then. What the program is handed meanwhile is handled as it comes.
  Application->ProcessMessages();
  const std::uint64_t until = GetTickCount64() + 50;
  for (std::uint64_t now = GetTickCount64(); now < until; now = GetTickCount64()) {
    if (MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(until - now), QS_ALLINPUT) == WAIT_TIMEOUT)
      break;
    Application->ProcessMessages();
  }
  Application->ProcessMessages();
}

void TFormMain::ShowListFolder(const std::string& Folder) {
  if (Folder.empty() || Folder == Options->LastFolder || !DirectoryExists(Folder)) return;
  // The tree's move chooses the folder as a click does; the first show scans nothing.
  SetPathRoad(ROAD_TREE);
  Tree_Shell->GoToPath(UTF8ToWide(Folder), false);
  if (Trim(edPath->Text()) != Folder) {
    edPath->SetText(Folder);
    Options->LastFolder = Folder;
  }
}

bool TFormMain::CopyTrackListFile(const std::string& From, const std::string& To) {
  std::error_code error;
  std::filesystem::copy_file(From, To, std::filesystem::copy_options::overwrite_existing, error);
  if (error) return false;
  // A journal beside the list belongs to a write the other window has not finished: the
  // copy takes it along, so it opens as the list was before that write.
  std::remove((To + "-journal").c_str());
  if (FileExists(From + "-journal"))
    std::filesystem::copy_file(From + "-journal", To + "-journal", std::filesystem::copy_options::overwrite_existing,
                               error);
  if (error) return false;
  // The copy is this window's to write, whatever the list it copies allows.
  std::filesystem::permissions(To, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add, error);
  if (error) return false;
  const std::string folder = ReadListFolder(From);
  if (!folder.empty()) WriteListFolder(To, folder);
  return true;
}

bool TFormMain::ShareTrackListFile(const std::string& List, const std::string& Name) {
  // A write of the other window under way (its journal beside the list): the copy takes the
  // list as it was before that write.
  if (FileExists(List + "-journal")) return false;
  std::error_code error;
  std::filesystem::remove(Name, error);
  std::filesystem::create_hard_link(List, Name, error);
  if (error) return false;
  const std::string folder = ReadListFolder(List);
  if (!folder.empty()) WriteListFolder(Name, folder);
  // Read-only whatever the file allows: another program writes it.
  tracklistdb::SetReadOnly(MainDB);
  ++FReadingSharedList;
  const auto reading = core::OnScopeExit([&] { --FReadingSharedList; });
  try {
    tracklistdb::Connect(MainDB);
    std::vector<TScriptColumn> wanted;
    if (!WantedColumns(wanted) || LackingColumns(*TableSet, wanted).empty()) {
      FSharedList = true;
      return true;
    }
  } catch (...) {
  }
  // An older build's list, which only a copy can be brought to this build's columns.
  try {
    tracklistdb::Disconnect(MainDB);
  } catch (...) {
  }
  tracklistdb::ClearReadOnly(MainDB);
  tracklistdb::ClearReadOnly(ETTABLE);
  std::remove(Name.c_str());
  std::remove(ListFolderFile(Name).c_str());
  return false;
}

void TFormMain::OwnTrackList() {
  FSharedList = false;
  const std::string name = tracklistdb::FileName(MainDB);
  SQLSet->Close();
  tracklistdb::Disconnect(MainDB);
  tracklistdb::ClearReadOnly(MainDB);
  tracklistdb::ClearReadOnly(ETTABLE);
  // The rows this window shows, in a file of its own: a copy under another name that then
  // takes the shared name's place, so the other program's file is never written here.
  const std::string part = name + ".part";
  std::error_code error;
  std::filesystem::copy_file(name, part, std::filesystem::copy_options::overwrite_existing, error);
  if (!error)
    std::filesystem::permissions(part, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add, error);
  if (!error && std::rename(part.c_str(), name.c_str()) == 0) {
    try {
      tracklistdb::Connect(MainDB);
      if (!tracklistdb::ReadOnly(MainDB)) return;
    } catch (...) {
    }
  }
  std::remove(part.c_str());
  // No copy: an empty list of this window's own rather than a write into another's.
  const std::string folder = ReadListFolder(name);
  DeleteTrackListFile(name);
  CreateTrackListDatabase();
  if (!folder.empty()) WriteListFolder(name, folder);
}

bool TFormMain::OpenStoredTrackList() {
  try {
    tracklistdb::Connect(MainDB);
    if (UpgradeTrackList() && !tracklistdb::ReadOnly(MainDB)) return true;
  } catch (...) {
  }
  try {
    tracklistdb::Disconnect(MainDB);
  } catch (...) {
  }
  return false;
}

void TFormMain::HandOverTrackList() {
  if (!FRandomDatabase || !FLockedOut) return;
  const std::string standIn = tracklistdb::FileName(MainDB);
  // The settings this window just wrote are the next start's only when no other window
  // closes after it; the lock is free exactly then. Its list goes with them, so the next
  // start shows one window's folder with that window's list.
  if (!standIn.empty() && FileExists(standIn) && HoldProcessLock(TrackListLockName())) {
    const std::string name = TrackListFolder() + "Default.lst";
    // A window that only read the default list under its own name: that name goes, the
    // list stays as it is.
    if (FSharedList && SameFile(standIn, name)) {
      std::remove(standIn.c_str());
      std::remove(ListFolderFile(standIn).c_str());
      return;
    }
    // The old list's journal must not be played into the list that replaces it.
    std::remove((name + "-journal").c_str());
    if (std::rename(standIn.c_str(), name.c_str()) == 0) {
      const std::string folder = ReadListFolder(standIn);
      std::remove(ListFolderFile(standIn).c_str());
      if (folder.empty()) std::remove(ListFolderFile(name).c_str());
      else WriteListFolder(name, folder);
      return;
    }
  }
  DeleteTrackListFile(standIn);
}

void TFormMain::CheckStoredRows() {
  if (!AudioFile || !tracklistdb::Connected(MainDB)) return;
  // The rows as listed (a start lists every row: no filter yet), each compared with its
  // file's status; the list's nodes carry the row's path, time, size and ID already, so no
  // second walk of the table is needed.
  std::vector<TChangedRow> changed;
  std::unordered_set<std::int32_t> gone;
  {
    // A status call a file: a second or so at a hundred thousand files, under the progress
    // window, whose gauge moves and lets the window answer every few hundred files.
    constexpr unsigned kFilesAStep = 64;
    TBusyScope checking(*this, static_cast<int>(LIST_Main->TotalCount() / kFilesAStep + 1));
    unsigned files = 0;
    for (TGroveNode* node = LIST_Main->GetFirst(); node; node = LIST_Main->GetNext(node)) {
      TMyNodeData& d = *NodeData(node);
      if (d.NodeKind != NODE_FILE) continue;
      TDateTime now = 0;
      const TListedChange change = ListedFileChange(*AudioFile, d.FullFileName, d.LastWrite, d.FileSize, now);
      if (change == TListedChange::Gone) gone.insert(d.RecordID);
      else if (change == TListedChange::Changed) changed.push_back({&d, now});
      if (++files % kFilesAStep == 0) ProgressStep();
    }
  }
  if (!changed.empty()) {
    TBusyScope busy(*this, static_cast<int>(changed.size()));
    AudioFile->Cancel = false;
    // The list's query lets go of the table first, as for Quick Refresh: while it is open
    // the rows written through the table do not reach the file.
    SQLSet->Close();
    ReadChangedRows(changed);
  }
  if (gone.empty()) return;
  // Rows of files that are gone leave the table, as the next scan would drop them; the
  // list is built again without them.
  tracklistdb::SetTableName(ETTABLE, "qorTRACK");
  SQLSet->Close();
  TableSet->SetFiltered(false);
  TableSet->DisableControls();
  const auto enable = core::OnScopeExit([&] {
    TableSet->Close();
    TableSet->EnableControls();
  });
  TableSet->Open();
  TField* id = TableSet->FieldByName("ID");
  for (TableSet->First(); !TableSet->Eof();) {
    // Delete moves the cursor to the next row.
    if (gone.count(id->AsInteger())) TableSet->Delete();
    else TableSet->Next();
  }
  TableSet->Close();
  BuildList();
}

void TFormMain::CreateTrackListDatabase() {
  try {
    tracklistdb::Disconnect(MainDB);
    tracklistdb::CreateFile(MainDB);
    const std::string script = ProgramFile("track_cfg.sql");
    // A missing script makes no table: the database stays closed.
    if (!FileExists(script)) return;
    SQLSet->Close();
    tracklistdb::LoadSQL(ETSQL, script);
    tracklistdb::Connect(MainDB);
    tracklistdb::ExecSQL(ETSQL);
  } catch (...) {
    // A database that cannot be made stays closed; every later list step says so.
    try {
      tracklistdb::Disconnect(MainDB);
    } catch (...) {
    }
  }
}

bool TFormMain::UpgradeTrackList() {
  std::vector<TScriptColumn> wanted;
  if (!WantedColumns(wanted)) return true;  // nothing to compare with: the list stays
  const std::vector<TScriptColumn> lacking = LackingColumns(*TableSet, wanted);
  if (lacking.empty()) return true;
  std::string alter = "ALTER TABLE qorTRACK ADD (";
  for (std::size_t i = 0; i < lacking.size(); ++i) alter += (i ? ", " : "") + lacking[i].Name + " " + lacking[i].Type;
  SQLSet->Close();
  tracklistdb::SetSQL(ETSQL, alter + ")");
  tracklistdb::ExecSQL(ETSQL);
  return LackingColumns(*TableSet, wanted).empty();
}

void TFormMain::CloseTrackList() {
  SQLSet->Close();
  TableSet->Close();
  tracklistdb::Disconnect(MainDB);
}

bool TFormMain::TrackListConnected() {
  if (tracklistdb::Connected(MainDB)) return true;
  if (!FirstShow)
    MessageBoxA(Application->Handle(), "Can not open: Tracklist Database!", Application->Title.c_str(),
                MB_OK | MB_ICONWARNING);
  return false;
}

namespace {
// The track list's field of a tag field.
std::string TrackFieldName(TTagField Field) { return std::string("a") + TagFieldInfo(Field).Name; }
}  // namespace

TFormMain::TTrackRowFields::TTrackRowFields(TDataSet& Set)
    : ExistsV1(Set.FieldByName("aExistsV1")), ExistsV2(Set.FieldByName("aExistsV2")),
      ValidMpeg(Set.FieldByName("aValidMpeg")), Lyrics(Set.FieldByName("aLyrics")),
      TrackNum(Set.FieldByName("aTrackNum")), TagVersion(Set.FieldByName("aTagVersion")),
      Encoder(Set.FieldByName("aEncoder")), Channel(Set.FieldByName("aChannel")), Bitrate(Set.FieldByName("aBitrate")),
      SampleRate(Set.FieldByName("aSamplerate")), Time(Set.FieldByName("aTime")),
      FileSize(Set.FieldByName("aFilesize")), ExistsArt(Set.FieldByName("aExistsArt")),
      ExistsLyrics(Set.FieldByName("aExistsLyrics")) {
  Tag.assign(lcCount, nullptr);
  for (int c = 0; c < lcCount; ++c)
    if (kListColumns[c].Field != kNoTagField) Tag[c] = Set.FieldByName(TrackFieldName(kListColumns[c].Field));
}

void TFormMain::WriteTrackRow() {
  if (!tracklistdb::Connected(MainDB) || !AudioFile) return;
  WriteTrackRow(TTrackRowFields(*TableSet));
}

void TFormMain::WriteTrackRow(const TTrackRowFields& Fields) {
  if (!tracklistdb::Connected(MainDB) || !AudioFile) return;
  const TTagFull& tag = AudioFile->Tag;
  const TMpegTotal& stream = AudioFile->Stream;
  for (int c = 0; c < lcCount; ++c)
    if (Fields.Tag[c]) Fields.Tag[c]->SetAsString(FieldTextUTF8(tag, TagFieldInfo(kListColumns[c].Field)));
  Fields.ExistsV1->SetAsBoolean(tag.ExistsV1);
  Fields.ExistsV2->SetAsBoolean(tag.ExistsV2);
  Fields.ValidMpeg->SetAsBoolean(stream.ValidMpeg);
  // The lyrics have no column (a flag and the hint show them); the row keeps them all the same.
  Fields.Lyrics->SetAsString(WideToUTF8(tag.Lyrics));
  Fields.TrackNum->SetAsInteger(tag.TrackNum);
  Fields.TagVersion->SetAsString(tag.TagVersion);
  Fields.Encoder->SetAsString(stream.Encoder);
  Fields.Channel->SetAsString(stream.Channel);
  Fields.Bitrate->SetAsInteger(stream.Bitrate);
  Fields.SampleRate->SetAsInteger(stream.SampleRate);
  Fields.Time->SetAsInteger(stream.Time);
  Fields.FileSize->SetAsInteger(stream.FileSize);
  Fields.ExistsArt->SetAsBoolean(tag.ExistsArt);
  Fields.ExistsLyrics->SetAsBoolean(tag.ExistsLyrics);
}

bool TFormMain::LocateTrackRow(int ID) {
  ++FReadingSharedList;
  const auto reading = core::OnScopeExit([&] { --FReadingSharedList; });
  TableSet->SetFilterText("(ID = " + std::to_string(ID) + ")");
  TableSet->SetFiltered(true);
  if (!TableSet->Active()) TableSet->Open();
  // True when nothing matched; the one caller ignores the answer.
  return TableSet->RecordCount() == 0;
}

void TFormMain::FillRememberedLists() {
  if (!AudioFile || !tracklistdb::Connected(MainDB)) return;
  TQuickList& lists = AudioFile->QuickList();
  ++FReadingSharedList;
  const auto reading = core::OnScopeExit([&] { --FReadingSharedList; });
  lists.ClearLists();
  lists.BeginFill();
  try {
    tracklistdb::SetTableName(ETTABLE, "qorTRACK");
    TableSet->DisableControls();
    TableSet->SetFiltered(false);
    TableSet->Open();
    // The boxes that offer remembered values: the track list's field of each.
    std::vector<std::pair<TField*, const TQuickBox*>> remembered;
    for (const TQuickBox& box : kQuickBoxes)
      if (box.Remember) remembered.emplace_back(TableSet->FieldByName(TrackFieldName(box.Field)), &box);
    for (TableSet->First(); !TableSet->Eof(); TableSet->Next())
      for (const auto& [field, box] : remembered) (lists.*box->Remember)(UTF8ToWide(field->AsString()));
    TableSet->Close();
    TableSet->EnableControls();
  } catch (...) {
    TableSet->EnableControls();
    lists.EndFill();
    throw;
  }
  lists.EndFill();
}
