// Quick Refresh: every file row's last-write time compared with its file's, and only the
// changed files read again, on the scan's loader threads, into their nodes and their
// track-list rows in one walk of the table. Apart from the list's display code because it
// drives the loaders and the table.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "shared/MyNodeData.h"
#include "app/ScanLoader.h"
#include "app/TrackListDb.h"
#include "app/form_main.h"
#include "engine/QUMA.h"
#include "grove/GroveTrees.h"
#include "platform/rtl/SysUtils.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/FileTimes.h"
#include "platform/core/Files.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/rtl/DB.h"
#include "platform/rtl/DateTime.h"
#include "tags/Unicode.h"

TListedChange ListedFileChange(TAudioFile& Engine, const std::string& Name, TDateTime ListedDate, std::int32_t ListedKB,
                               TDateTime& Now) {
  // One status call: a start checks every row of the list this way.
  const std::string path = Trim(Name);
  core::FileInfo info;
  SYSTEMTIME st;
  TDateTime date = 0, time = 0;
  if (path.empty() || !core::StatFile(path, &info)) {
    // A name the status call cannot take goes the engine's way, as ListedFileDate does.
    if (!FileExists(Name)) return TListedChange::Gone;
    Now = ListedFileDate(Engine, Name);
    return Now == ListedDate ? TListedChange::Same : TListedChange::Changed;
  }
  if (S_ISDIR(info.mode)) return TListedChange::Gone;
  if (FileTimeToSystemTime(&info.lastWrite, &st) && TryEncodeDate(st.wYear, st.wMonth, st.wDay, date) &&
      TryEncodeTime(st.wHour, st.wMinute, st.wSecond, st.wMilliseconds, time))
    Now = date + time;
  else Now = ListedFileDate(Engine, Name);
  if (Now != ListedDate) return TListedChange::Changed;
  // A row of a file that could not be read holds no size.
  if (ListedKB <= 0) return TListedChange::Same;
  const auto kb = static_cast<std::int64_t>(std::llround(static_cast<double>(info.size) / 1024.0));
  return kb == ListedKB ? TListedChange::Same : TListedChange::Changed;
}

void TFormMain::QuickRefresh() {
  // A list of one file row is refreshed as any other.
  if (!AudioFile || !LIST_Main->GetFirst()) return;
  if (!TrackListConnected()) return;
  bool rescan = false;
  {
    TBusyScope busy(*this, static_cast<int>(LIST_Main->TotalCount()));
    // A Stop of the command before (a save stopped halfway) must not end this one: the
    // files it wrote changed.
    AudioFile->Cancel = false;
    SQLSet->Close();
    std::vector<TChangedRow> changed;
    for (TGroveNode* node = LIST_Main->GetFirst(); node; node = LIST_Main->GetNext(node)) {
      TMyNodeData& d = *NodeData(node);
      if (d.NodeKind != NODE_FILE) continue;
      TDateTime date = 0;
      const TListedChange change = ListedFileChange(*AudioFile, d.FullFileName, d.LastWrite, d.FileSize, date);
      // A deleted file: the folder is scanned again, which lists every row anew.
      if (change == TListedChange::Gone) {
        rescan = true;
        break;
      }
      if (change == TListedChange::Changed) changed.push_back({&d, date});
      ProgressStep();
    }
    if (!rescan && !changed.empty()) ReadChangedRows(changed);
  }
  // The full refresh rebuilds the list, so it runs after the walk has let go of its nodes.
  if (rescan) RefreshTracklist();
  LIST_Main->Invalidate();
  // The viewer and the quick editor show the rows as they are now, not as they were before
  // the files changed: a save from boxes still holding a deleted tag would write it back.
  if (!rescan && tbViewer->Visible()) ShowViewer();
  if (!rescan) ShowRefreshedRow();
}

void TFormMain::ReadChangedRows(std::vector<TChangedRow>& Rows) {
  tracklistdb::SetTableName(ETTABLE, "qorTRACK");
  TableSet->SetFiltered(false);
  TableSet->DisableControls();
  const auto close = core::OnScopeExit([&] {
    // Closed, the table hands the rows written here to the file.
    TableSet->Close();
    TableSet->EnableControls();
  });
  TableSet->Open();
  // The files are read in the table's own order, so that one walk of it meets each row
  // as its file arrives: a search for each row would read the whole table every time.
  std::unordered_map<std::int32_t, std::size_t> byRecord;
  byRecord.reserve(Rows.size());
  for (std::size_t i = 0; i < Rows.size(); ++i) byRecord.emplace(Rows[i].Data->RecordID, i);
  TField* id = TableSet->FieldByName("ID");
  std::vector<std::size_t> order;
  order.reserve(Rows.size());
  for (TableSet->First(); !TableSet->Eof(); TableSet->Next()) {
    const auto at = byRecord.find(id->AsInteger());
    if (at == byRecord.end() || Rows[at->second].HasRecord) continue;
    Rows[at->second].HasRecord = true;
    order.push_back(at->second);
  }
  // Rows whose record is gone come last: their nodes are still brought up to date.
  for (std::size_t i = 0; i < Rows.size(); ++i)
    if (!Rows[i].HasRecord) order.push_back(i);

  std::vector<std::string> names;
  names.reserve(order.size());
  for (std::size_t i : order) names.push_back(Rows[i].Data->FullFileName);
  const int threads = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(LoaderThreads()), names.size()));
  std::optional<TScanLoader> loader;
  if (threads > 1) loader.emplace(names, LoaderEngines(threads), &LoadTagAndStream);
  TField* lastWrite = TableSet->FieldByName("aLastWrite");
  std::optional<TTrackRowFields> fields;  // looked up at the first row written
  RestartProgress(static_cast<int>(order.size()));
  TableSet->First();
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (AudioFile->Cancel) break;
    TChangedRow& row = Rows[order[i]];
    TLoadedFile file;
    if (loader) {
      file = loader->Take(i);
    } else {
      file.Name = names[i];
      LoadTagAndStream(*AudioFile, file);
    }
    if (OnLoadFile) OnLoadFile(file.Name);
    // The main engine holds the file as if it had loaded it itself.
    AudioFile->FileName = UTF8ToWide(file.Name);
    AudioFile->FormatKind = file.FormatKind;
    AudioFile->Tag = std::move(file.Tag);
    AudioFile->Stream = std::move(file.Stream);
    FillNodeFromEngine(*row.Data);
    row.Data->LastWrite = row.Date;
    if (row.HasRecord) {
      while (!TableSet->Eof() && id->AsInteger() != row.Data->RecordID) TableSet->Next();
      if (!TableSet->Eof()) {
        TableSet->Edit();
        if (!fields) fields.emplace(*TableSet);
        WriteTrackRow(*fields);
        lastWrite->SetAsDateTime(row.Date);
        TableSet->Post();
      }
    }
    ProgressStep();
  }
  if (loader) loader->Stop();
}
