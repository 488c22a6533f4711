// The folder scan: the track list made anew and filled with one row per audio file of
// the chosen type, then listed; the file-type switches (menu, tabs, buttons) and the
// MP3 tag choice, which rescan.
//
// One road fills the table here: the engine lists the folder and each file is loaded
// under the progress window. The scanner-thread road is not built; the "Thread scanning"
// option is kept as the user set it and this road runs whatever it says.
#include <sys/stat.h>

#include <string>

#include "app/TrackListDb.h"
#include "app/form_main.h"
#include "engine/QUMA.h"
#include "grove/GroveTrees.h"
#include "platform/core/FileTimes.h"
#include "platform/core/Files.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/DB.h"
#include "hue/controls/HuePgCtl.h"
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

namespace {
// The last-write time TFileTools::GetFileDate gives, read from the file's own status:
// GetFileDate finds the file through a folder search, which reads the whole folder once
// for every file and made a scan of a large folder quadratic. The same UTC time comes out
// (QuickRefresh compares it with GetFileDate's for equality); a name the status call
// cannot take goes the engine's way.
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
}  // namespace

int TFormMain::SelectedFileType() const {
  // The last two items are the ID3 choices, and a separator stands before them.
  const int n = tbsm_FileType->Count() - 3;
  for (int i = 0; i < n; ++i)
    if (tbsm_FileType->GetItem(i)->Checked()) return static_cast<int>(tbsm_FileType->GetItem(i)->Tag());
  return 0;
}

void TFormMain::RescanFolder() {
  if (!AudioFile) return;
  // Every road ends with the controls enabled and the progress window hidden, whatever
  // stops it (no database, a refused filter, Stop).
  TBusyScope busy(*this, 100);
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
  Options->Scan_Thread = tbi_ThreadScanning->Checked();
  Options->Scan_Subfolders = ttb_SearchSubfolders->Checked();
  AudioFile->SetTagMode(Options->DefaultID3 == 1 ? 1 : 2);
  SetStatusText("Scan files...");
  const int type = SelectedFileType();
  std::string extensions = "mp3;wma;ape;ogg";
  for (const TFileTypeGroup& row : QUMA_FILE_TYPES)
    if (StrToIntDef(row.Number, -1) == type) extensions = row.Extensions;
  AudioFile->SetExtensions(extensions);
  AudioFile->Cancel = false;
  AudioFile->ScanFolder(UTF8ToWide(Options->LastFolder), Options->Scan_Subfolders);
  LoadScannedFiles();
  BuildList();
  SetStatusText("Search completed.");
  LIST_Main->Refresh();
  AudioFile->QuickList().AddFolder(UTF8ToWide(edPath->Text()));
  RefreshAddressBox();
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
  TField* fullName = TableSet->FieldByName("aFullFileName");
  TField* fileType = TableSet->FieldByName("aFileType");
  TField* lastWrite = TableSet->FieldByName("aLastWrite");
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
      WriteTrackRow();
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
  TableSet->EnableControls();
  TableSet->Close();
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
