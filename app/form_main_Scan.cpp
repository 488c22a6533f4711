// The folder scan: the track list made anew and filled with one row per audio file of
// the chosen type, then listed; the file-type switches (menu, tabs, buttons) and the
// MP3 tag choice, which rescan.
//
// Two roads fill the table: by default the engine lists the folder and each file is
// loaded under the progress window; with "Thread scanning" the scanner walks the folder
// on its worker and each hit is loaded, written and shown here as it arrives.
#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/FScanner.h"
#include "app/ScanLoader.h"
#include "shared/MyNodeData.h"
#include "app/TrackListDb.h"
#include "app/form_main.h"
#include "engine/QUMA.h"
#include "grove/GroveTrees.h"
#include "platform/core/FileTimes.h"
#include "platform/core/Files.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/DB.h"
#include "hue/controls/HuePgCtl.h"
#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"
#include "platform/rtl/SysUtils.h"
#include "settings/QorOptions.h"
#include "tags/Unicode.h"
#include "toolbars/TbrItem.h"
#include "toolbars/TbrToolbar.h"

namespace {
// The radio group of the type buttons on their bar.
constexpr int kTypeButtonGroup = 7;
}  // namespace

int FileTypeOfExtension(const std::string& Extension) { return TAudioFile::GetFileTypeGroup(Extension); }

// GetFileDate finds the file through a folder search, which reads the whole folder once
// for every file and made a scan of a large folder quadratic.
TDateTime ListedFileDate(TAudioFile& Engine, const std::string& Name) {
  const std::string path = Trim(Name);
  core::FileInfo info;
  SYSTEMTIME st;
  TDateTime date = 0, time = 0;
  if (path.empty() || !core::StatFile(path, &info) || S_ISDIR(info.mode) ||
      !FileTimeToSystemTime(&info.lastWrite, &st) || !TryEncodeDate(st.wYear, st.wMonth, st.wDay, date) ||
      !TryEncodeTime(st.wHour, st.wMinute, st.wSecond, st.wMilliseconds, time))
    return Engine.FileTools().GetFileDate(Name);
  return date + time;
}

namespace {
// The cores this process may run on: all the machine's unless its affinity binds it to
// fewer (a second loader on one core only takes time from the writer).
int UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  return static_cast<int>(std::thread::hardware_concurrency());
}

// "1.234.567": groups of three digits joined by ".".
std::string GroupedThousands(std::uint64_t Value) {
  std::string digits = std::to_string(Value), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += '.';
    out += digits[i];
  }
  return out;
}
}  // namespace

int TFormMain::SelectedFileType() const {
  // The last two items are the ID3 choices, and a separator stands before them.
  const int n = tbsm_FileType->Count() - 3;
  for (int i = 0; i < n; ++i)
    if (tbsm_FileType->GetItem(i)->Checked()) return static_cast<int>(tbsm_FileType->GetItem(i)->Tag());
  return 0;
}

void TFormMain::RecreateTrackList() {
  CloseTrackList();
  const std::string old = tracklistdb::FileName(MainDB);
  if (FRandomDatabase) {
    // The read-only default's stand-in stays the list of this run; its rows are emptied
    // by the load.
    OpenTrackListDatabase(old);
    FRandomDatabase = true;
  } else {
    if (!old.empty()) DeleteTrackListFile(old);
    OpenTrackListDatabase("");
  }
}

namespace {
// The extension list of the file type ("mp3;wma;…"), the default one when the type has none.
std::string ExtensionsOfType(int Type) {
  std::string extensions;
  for (const TAudioExtension& row : QUMA_AUDIO_EXTENSIONS)
    if (row.DefaultScan) extensions += (extensions.empty() ? "" : ";") + std::string(row.Extension + 1);
  for (const TFileTypeGroup& row : QUMA_FILE_TYPES)
    if (StrToIntDef(row.Number, -1) == Type) extensions = row.Extensions;
  return extensions;
}
}  // namespace

void TFormMain::RescanFolder() {
  if (!AudioFile) return;
  if (tbi_ThreadScanning->Checked()) {
    // The older walk's hits stop reaching the table before it is made anew.
    ++FScanNumber;
    if (FileScanner) FileScanner->Stop();
    RecreateTrackList();
    Options->Scan_Thread = true;
    Options->Scan_Subfolders = ttb_SearchSubfolders->Checked();
    AudioFile->SetTagMode(Options->DefaultID3 == 1 ? 1 : 2);
    SetStatusText("Scan files...");
    StartThreadScan();
    LIST_Main->Refresh();
    AudioFile->QuickList().AddFolder(UTF8ToWide(edPath->Text()));
    RefreshAddressBox();
    return;
  }
  // Every road ends with the controls enabled and the progress window hidden, whatever
  // stops it (no database, a refused filter, Stop).
  TBusyScope busy(*this, 100);
  RecreateTrackList();
  Options->Scan_Thread = tbi_ThreadScanning->Checked();
  Options->Scan_Subfolders = ttb_SearchSubfolders->Checked();
  AudioFile->SetTagMode(Options->DefaultID3 == 1 ? 1 : 2);
  SetStatusText("Scan files...");
  AudioFile->SetExtensions(ExtensionsOfType(SelectedFileType()));
  AudioFile->Cancel = false;
  AudioFile->ScanFolder(UTF8ToWide(Options->LastFolder), Options->Scan_Subfolders);
  LoadScannedFiles();
  BuildList();
  SetStatusText("Search completed.");
  LIST_Main->Refresh();
  AudioFile->QuickList().AddFolder(UTF8ToWide(edPath->Text()));
  RefreshAddressBox();
}

// ---- The thread road

void TFormMain::StartThreadScan() {
  if (!FileScanner) {
    FileScanner = new TBaseScanner(this);
    FileScanner->SetName("FileScanner");
    FileScanner->Directory = "/";
    FileScanner->Files = "*";
    FileScanner->ScanStrategy = ssSpecifiedDir;
    FileScanner->Attributes = ScanSet({faArchive});
    FileScanner->Recursive = true;
    FileScanner->Priority = tpNormal;
    FileScanner->OnFileFound = [this](const std::string& N, const std::string& P, int A, std::int64_t S, TDateTime D) {
      FileScannerFileFound(N, P, A, S, D);
    };
    FileScanner->OnProcessDone = [this](std::uint64_t C, std::uint64_t S) { FileScannerProcessDone(C, S); };
    FileScanner->OnScanEnded = [this](TObject*) { ThreadScanEnded(); };
  }
  if (FScanNumber == FWalkNumber) ++FScanNumber;
  FileScanner->Stop();
  SQLSet->Close();
  tracklistdb::SetSQL(ETSQL, "Select * from qorTRACK where ID = 0");
  if (TrackListConnected()) {
    TableSet->SetFiltered(false);
    tracklistdb::SetTableName(ETTABLE, "qorTRACK");
    TableSet->Open();
    tracklistdb::EmptyTable(ETTABLE);
  }
  QuickEditorRow = nullptr;
  LIST_Main->Clear();
  FileScanner->Directory = Options->LastFolder;
  FileScanner->Recursive = Options->Scan_Subfolders;
  std::string masks = "*.";
  for (char c : ExtensionsOfType(SelectedFileType())) masks += c == ';' ? std::string(";*.") : std::string(1, c);
  FileScanner->Files = masks;
  AudioFile->Cancel = false;
  // The walk counts as a long operation: commands wait for its end, a close stops it.
  if (!FThreadBusy) {
    FThreadBusy = true;
    EnterBusy();
  }
  EnableMainControls(false);
  // A walk still ending starts the new one from its end.
  if (!FileScanner->IsScanning()) BeginWalk();
}

void TFormMain::BeginWalk() {
  FWalkNumber = FScanNumber;
  FileScanner->Start();
}

void TFormMain::FileScannerFileFound(const std::string& AName, const std::string& APath, int, std::int64_t, TDateTime) {
  // A hit of an older walk, or one after Stop or a close: not this list's.
  if (FWalkNumber != FScanNumber || !AudioFile || FShutDown) return;
  if (AudioFile->Cancel) {
    FileScanner->Stop();
    return;
  }
  const std::string full =
      !APath.empty() && (APath.back() == '/' || APath.back() == '\\') ? APath + AName : APath + "/" + AName;
  AudioFile->FileName = UTF8ToWide(full);
  bool loaded = true;
  try {
    if (OnLoadFile) OnLoadFile(full);
    AudioFile->LoadFile();
  } catch (...) {
    loaded = false;
  }
  // The load may pump, and a command run there may have started another scan.
  if (FWalkNumber != FScanNumber || !AudioFile || FShutDown) return;
  int id = 0;
  const int fileType = FileTypeOfExtension(LowerCase(ExtractFileExt(AName)));
  const TDateTime lastWrite = ListedFileDate(*AudioFile, full);
  if (TrackListConnected()) {
    if (!TableSet->Active()) TableSet->Open();
    TableSet->Insert();
    TableSet->FieldByName("aFullFileName")->SetAsString(full);
    TableSet->FieldByName("aFileType")->SetAsInteger(fileType);
    TableSet->FieldByName("aLastWrite")->SetAsDateTime(lastWrite > 0 ? lastWrite : Now());
    // A file that cannot be read is listed by its name, as on the other road.
    if (loaded) {
      try {
        WriteTrackRow();
      } catch (...) {
        loaded = false;
      }
    }
    TableSet->Post();
    id = TableSet->FieldByName("ID")->AsInteger();
  }
  LIST_Main->BeginUpdate();
  TGroveNode* node = NewListNode(nullptr);
  // Marked initialised now: the tree frees only the records of such nodes, and this one
  // may go (the final build clears the list) before it was ever shown.
  LIST_Main->ReinitNode(node, false);
  TMyNodeData& data = *NodeData(node);
  data.FormatKind = AudioFile->GetFormatKind();
  data.FullFileName = full;
  data.FileName = AName;
  data.NodeKind = NODE_FILE;
  data.FileType = fileType;
  data.LastWrite = lastWrite;
  data.RecordID = id;
  if (loaded) FillNodeFromEngine(data);
  LIST_Main->EndUpdate();
  if (ProgressPump) ProgressPump();
  else Application->ProcessMessages();
}

void TFormMain::FileScannerProcessDone(std::uint64_t ACount, std::uint64_t ASize) {
  if (FWalkNumber != FScanNumber || !AudioFile || FShutDown) return;
  if (Options->Mask_Structure != "[Files]")
    SetStatusText("Search completed. Found " + std::to_string(ACount) + " files (" + GroupedThousands(ASize / 1024) +
                  " Kb)");
  if (TrackListConnected() && TableSet->Active()) TableSet->Close();
  tracklistdb::LetGoKeptPages(MainDB);
  BuildList();
  SelectStartFiles();
}

void TFormMain::ThreadScanEnded() {
  // A newer scan waited for this walk to end.
  if (FWalkNumber != FScanNumber && !FShutDown && AudioFile) {
    BeginWalk();
    return;
  }
  if (!FThreadBusy) return;
  FThreadBusy = false;
  if (!FShutDown) EnableMainControls(true);
  LeaveBusy();
}

void TFormMain::StopThreadScan() {
  if (!FileScanner) return;
  ++FScanNumber;
  FileScanner->Stop();
  FileScanner->WaitForEnd();
}

int TFormMain::LoaderThreads() const {
  // One loader per core this process may run on (fewer when it is bound to some);
  // past a few dozen threads the one writer is the limit.
  return ScanThreads > 0 ? ScanThreads : std::clamp(UsableCores(), 1, 32);
}

std::vector<TAudioFile*> TFormMain::LoaderEngines(int Threads) {
  while (static_cast<int>(FLoaderEngines.size()) < Threads)
    FLoaderEngines.push_back(std::make_unique<TAudioFile>(TAudioFile::TReaderOnly{}));
  std::vector<TAudioFile*> engines;
  for (int i = 0; i < Threads; ++i) {
    engines.push_back(FLoaderEngines[static_cast<std::size_t>(i)].get());
    engines.back()->SetTagMode(AudioFile->TagMode);
  }
  return engines;
}

void TFormMain::LoadScannedFiles() {
  if (!TrackListConnected()) return;
  SQLSet->Close();
  TableSet->SetFiltered(false);
  tracklistdb::SetTableName(ETTABLE, "qorTRACK");
  TableSet->Open();
  TableSet->DisableControls();
  tracklistdb::EmptyTable(ETTABLE);
  TBusyScope busy(*this, AudioFile->Files.GetCount());
  const int threads = LoaderThreads();
  if (threads > 1 && AudioFile->Files.GetCount() > 1) LoadScannedFilesOnThreads(threads);
  else LoadScannedFilesInOrder();
  TableSet->EnableControls();
  TableSet->Close();
  tracklistdb::LetGoKeptPages(MainDB);
}

void TFormMain::LoadScannedFilesInOrder() {
  TField* fullName = TableSet->FieldByName("aFullFileName");
  TField* fileType = TableSet->FieldByName("aFileType");
  TField* lastWrite = TableSet->FieldByName("aLastWrite");
  std::optional<TTrackRowFields> row;  // looked up at the first row: a table without one fails each row alone
  for (int i = 0; i < AudioFile->Files.GetCount(); ++i) {
    if (AudioFile->Cancel) break;
    std::string name;
    try {
      name = WideToUTF8(AudioFile->Files.Get(i));
    } catch (...) {
    }
    AudioFile->FileName = UTF8ToWide(name);
    try {
      if (OnLoadFile) OnLoadFile(name);
      AudioFile->LoadFile();
      TableSet->Insert();
      fullName->SetAsString(name);
      fileType->SetAsInteger(AudioFile->GetFileTypeGroup(LowerCase(ExtractFileExt(name))));
      if (!row) row.emplace(*TableSet);
      WriteTrackRow(*row);
    } catch (...) {
      // A file that cannot be read is still listed, by its name.
      if (TableSet->State() == dsInsert) TableSet->Cancel();
      TableSet->Insert();
      fullName->SetAsString(name);
    }
    try {
      const TDateTime date = ListedFileDate(*AudioFile, name);
      lastWrite->SetAsDateTime(date > 0 ? date : Now());
    } catch (...) {
    }
    TableSet->Post();
    ProgressStep();
  }
}

namespace {
// A loader thread's step: what the one-thread loop does for a file before it writes the
// row, on the thread's own engine.
void LoadForScan(TAudioFile& Engine, TLoadedFile& File) {
  LoadTagAndStream(Engine, File);
  // The type only for a load that did not raise (it comes from the name alone).
  if (!File.Raised) {
    try {
      File.FileType = TAudioFile::GetFileTypeGroup(LowerCase(ExtractFileExt(File.Name)));
    } catch (...) {
      File.Raised = true;
    }
  }
  try {
    File.LastWrite = ListedFileDate(Engine, File.Name);
  } catch (...) {
    File.DateRaised = true;
  }
}
}  // namespace

void TFormMain::LoadScannedFilesOnThreads(int Threads) {
  // The loads run on engines of their own; the rows are written here, one after the
  // other in the list's order, exactly as the one-thread loop writes them.
  const std::vector<TAudioFile*> engines = LoaderEngines(Threads);
  std::vector<std::string> names;
  names.reserve(static_cast<std::size_t>(AudioFile->Files.GetCount()));
  for (int i = 0; i < AudioFile->Files.GetCount(); ++i) {
    std::string name;
    try {
      name = WideToUTF8(AudioFile->Files.Get(i));
    } catch (...) {
    }
    names.push_back(std::move(name));
  }
  TField* fullName = TableSet->FieldByName("aFullFileName");
  TField* fileType = TableSet->FieldByName("aFileType");
  TField* lastWrite = TableSet->FieldByName("aLastWrite");
  std::optional<TTrackRowFields> row;  // as in the one-thread loop
  {
    TScanLoader loader(std::move(names), engines, &LoadForScan);
    for (std::size_t i = 0; i < loader.Count(); ++i) {
      if (AudioFile->Cancel) break;
      TLoadedFile file = loader.Take(i);
      // The main engine ends holding the last file's values, as after the one-thread loop.
      AudioFile->FileName = UTF8ToWide(file.Name);
      AudioFile->FormatKind = file.FormatKind;
      AudioFile->Tag = std::move(file.Tag);
      AudioFile->Stream = std::move(file.Stream);
      try {
        if (OnLoadFile) OnLoadFile(file.Name);
        if (file.Raised) throw Exception("load");
        TableSet->Insert();
        fullName->SetAsString(file.Name);
        fileType->SetAsInteger(file.FileType);
        if (!row) row.emplace(*TableSet);
        WriteTrackRow(*row);
      } catch (...) {
        if (TableSet->State() == dsInsert) TableSet->Cancel();
        TableSet->Insert();
        fullName->SetAsString(file.Name);
      }
      try {
        if (!file.DateRaised) lastWrite->SetAsDateTime(file.LastWrite > 0 ? file.LastWrite : Now());
      } catch (...) {
      }
      TableSet->Post();
      ProgressStep();
    }
    loader.Stop();
  }
}

void TFormMain::SelectFileType(int Number) {
  TABS_Types->SetTag(5);
  if (Number >= 0 && Number < TABS_Types->PageCount()) TABS_Types->SetActivePageIndex(Number);
  for (const TFileTypeGroup& row : QUMA_FILE_TYPES)
    if (StrToIntDef(row.Number, -1) == Number)
      Label_TypesInfo->SetCaption(std::string(" ") + row.Name + " - " + row.Description);
  TABS_Types->SetTag(0);
  const int n = tbsm_FileType->Count() - 3;
  for (int i = 0; i < n; ++i)
    if (tbsm_FileType->GetItem(i)->Tag() == Number) {
      tbsm_FileType->GetItem(i)->SetChecked(true);
      break;
    }
  Options->DefaultFileType = SelectedFileType();
  for (int i = 0; tbt_Types && i < tbt_Types->Items()->Count(); ++i)
    tbt_Types->Items()->GetItem(i)->SetChecked(tbt_Types->Items()->GetItem(i)->Tag() == Number);
  actRefreshTracklist->Execute();
}

void TFormMain::TABS_TypesChange() {
  if (TABS_Types->Tag() != 0) return;
  THueTabSheet* page = TABS_Types->ActivePage();
  if (page) SelectFileType(static_cast<int>(page->Tag()));
}

void TFormMain::tbtID3_DefaultClick(TObject* Sender) {
  auto* item = static_cast<TTbrCustomItem*>(Sender);
  const auto version = static_cast<int>(item->Tag());
  if (version > 2 || version < 1 || !AudioFile) return;
  AudioFile->SetTagMode(static_cast<std::uint8_t>(version));
  Options->DefaultID3 = static_cast<std::uint8_t>(version);
  if (!item->Checked()) item->SetChecked(true);
  actRefreshTracklist->Execute();
}

void TFormMain::BuildTypeButtons() {
  if (!tbt_Types) return;
  // Only the type buttons go: the bar's other items wrap its controls (the label).
  for (int i = tbt_Types->Items()->Count() - 1; i >= 0; --i)
    if (TTbrCustomItem* item = tbt_Types->Items()->GetItem(i); item->GroupIndex() == kTypeButtonGroup) {
      tbt_Types->Items()->Delete(i);
      delete item;
    }
  for (const TFileTypeGroup& row : QUMA_FILE_TYPES) {
    auto* item = new TTbrItem(nullptr);
    const int number = StrToIntDef(row.Number, 0);
    item->SetCaption(row.Name);
    item->SetHint(row.Description);
    item->SetTag(number);
    item->SetGroupIndex(kTypeButtonGroup);
    item->SetChecked(number == Options->DefaultFileType);
    item->SetOnClick(Guarded([this](TObject* S) {
      auto* clicked = static_cast<TTbrCustomItem*>(S);
      if (static_cast<int>(clicked->Tag()) != SelectedFileType()) SelectFileType(static_cast<int>(clicked->Tag()));
    }));
    tbt_Types->Items()->Add(item);
    if (number == Options->DefaultFileType)
      Label_TypesInfo->SetCaption(std::string(" ") + row.Name + " - " + row.Description);
  }
  // The tabs follow the stored choice without rescanning.
  const int saved = static_cast<int>(TABS_Types->Tag());
  TABS_Types->SetTag(9);
  if (Options->DefaultFileType >= 0 && Options->DefaultFileType < TABS_Types->PageCount())
    TABS_Types->SetActivePageIndex(Options->DefaultFileType);
  TABS_Types->SetTag(saved);
}
