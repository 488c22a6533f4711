// The settings applied to the window and the engine, and copied back from them.
#include <algorithm>
#include <cstdint>
#include <string>

#include "app/form_main.h"
#include "engine/QUMA.h"
#include "hue/HueIni.h"
#include "hue/controls/HuePgCtl.h"
#include "platform/core/Process.h"
#include "platform/core/Registry.h"
#include "platform/gui/Forms.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/rtl/SysUtils.h"
#include "settings/QorOptions.h"
#include "tags/Unicode.h"
#include "toolbars/DkSplit.h"
#include "toolbars/TbrDock.h"
#include "toolbars/TbrItem.h"

namespace {

// Viewer sizes below this are taken as unset.
constexpr int kSmallestViewerSize = 5;
// The smallest window that still shows the menu bar, the bars, the tree and the list.
constexpr int kSmallestMainWidth = 400;
constexpr int kSmallestMainHeight = 300;
// What the list keeps beside the folder tree and above the viewer.
constexpr int kListRoomWidth = 120;
constexpr int kListRoomHeight = 150;

std::int64_t Clamp64(std::int64_t Value, std::int64_t Low, std::int64_t High) {
  return Value < Low ? Low : (Value > High ? High : Value);
}

}  // namespace

void TFormMain::FitStoredLayout() {
  // Stored values no one chooses (a window of no size or far off every screen, a splitter
  // wider than the window) would make a window nothing can be done with, and be stored
  // again at the close. The window goes into the work area of the monitor it lies on most
  // (the primary one's when none), at least kSmallest… and at most that area; the
  // splitter and the viewer's parts into that window. The options hold what the window
  // shows, so the close stores the corrected values.
  TQorOptions& o = *Options;
  const std::int64_t width = o.Main_Width, height = o.Main_Height;
  const RECT asked{static_cast<int>(Clamp64(o.Main_Left, INT32_MIN / 2, INT32_MAX / 2)),
                   static_cast<int>(Clamp64(o.Main_Top, INT32_MIN / 2, INT32_MAX / 2)),
                   static_cast<int>(Clamp64(o.Main_Left + width, INT32_MIN / 2, INT32_MAX / 2)),
                   static_cast<int>(Clamp64(o.Main_Top + height, INT32_MIN / 2, INT32_MAX / 2))};
  RECT work = Screen->MonitorWorkAreaRect(asked);
  if (work.right - work.left <= 0 || work.bottom - work.top <= 0) work = Screen->WorkAreaRect();
  const std::int64_t workWidth = std::max<std::int64_t>(work.right - work.left, 1);
  const std::int64_t workHeight = std::max<std::int64_t>(work.bottom - work.top, 1);
  o.Main_Width = static_cast<int>(Clamp64(width, std::min<std::int64_t>(kSmallestMainWidth, workWidth), workWidth));
  o.Main_Height =
      static_cast<int>(Clamp64(height, std::min<std::int64_t>(kSmallestMainHeight, workHeight), workHeight));
  o.Main_Left = static_cast<int>(Clamp64(o.Main_Left, work.left, work.right - std::int64_t{o.Main_Width}));
  o.Main_Top = static_cast<int>(Clamp64(o.Main_Top, work.top, work.bottom - std::int64_t{o.Main_Height}));
  o.TreeFolders_Width = std::clamp(o.TreeFolders_Width, 0, std::max(o.Main_Width - kListRoomWidth, 0));
  o.Viewer_Height = std::min(o.Viewer_Height, std::max(o.Main_Height - kListRoomHeight, kSmallestViewerSize));
  o.Viewer_Lyrics = std::min(o.Viewer_Lyrics, std::max(o.Main_Width / 2, kSmallestViewerSize));
  o.Viewer_Image_Panel = std::min(o.Viewer_Image_Panel, std::max(o.Main_Width / 2, kSmallestViewerSize));
}

void TFormMain::ApplySettings() {
  // The case defaults go into the options first, so that keys the store lacks keep them.
  TCase& cases = AudioFile->Case();
  cases.LoadDefaults();
  Options->CaseLowerWords = WideToUTF8(cases.LowerWords);
  Options->CaseUpperWords = WideToUTF8(cases.UpperWords);
  Options->CaseSymbols = WideToUTF8(cases.Symbols);
  try {
    Options->Load();
  } catch (...) {
  }
  LoadToolbarPositions(this, HKEY_CURRENT_USER, TOOLBARS_KEY);
  if (Options->Viewer_Lyrics < kSmallestViewerSize) Options->Viewer_Lyrics = 360;
  if (Options->Viewer_Image_Panel < kSmallestViewerSize) Options->Viewer_Image_Panel = 110;
  if (Options->Viewer_Height < kSmallestViewerSize) Options->Viewer_Height = 125;
  if (Options->Viewer_Index_TAB < 0 || Options->Viewer_Index_TAB > 4) Options->Viewer_Index_TAB = 0;
  FitStoredLayout();

  // A start always opens a normal window, at the last normal bounds.
  SetWindowState(wsNormal);
  SetBounds(Options->Main_Left, Options->Main_Top, Options->Main_Width, Options->Main_Height);
  Repaint();
  DkSplitter->SetPosition(Options->TreeFolders_Width);
  tbi_ThreadScanning->SetChecked(Options->Scan_Thread);
  ttb_SearchSubfolders->SetChecked(Options->Scan_Subfolders);

  Panel_Lyrics->SetWidth(Options->Viewer_Lyrics);
  Panel_Picture->SetWidth(Options->Viewer_Image_Panel);
  tbViewer->SetHeight(Options->Viewer_Height);
  // Hidden while the viewer changes, so that it comes back directly above the viewer.
  Splitter_Tracklist_Viewer->SetVisible(false);
  tbViewer->SetVisible(Options->Viewer_Visible);
  Splitter_Tracklist_Viewer->SetVisible(true);

  TAudioFile& engine = *AudioFile;
  engine.CaseMode = Options->Case_Mode;
  engine.SetCaseExceptions(Options->Case_UseWordsList);
  cases.LowerWords = UTF8ToWide(Options->CaseLowerWords);
  cases.UpperWords = UTF8ToWide(Options->CaseUpperWords);
  cases.Symbols = UTF8ToWide(Options->CaseSymbols);
  engine.ReplaceWords = UTF8ToWide(Options->Replace_Words);
  engine.FormatTrackLen = Options->FormatTrack_Len;
  engine.FormatTrackType = Options->FormatTrack_Type;
  engine.ExportCSVChecked = Options->Export_CSV_Checked;
  engine.ExportCSVFields = Options->Export_CSV_Fields;
  engine.CSVExportFormatIndex = Options->CSV_Export_Format_Index;
  engine.HTMLCharset = Options->HTML_Charset;
  engine.SetTagMode(Options->DefaultID3 == 1 ? 1 : 2);
  engine.ReplaceSpacesMode = Options->Replace_Spaces_Mode;
  engine.SpacesDetector = Options->Filename_to_Tag_Spaces_Detector ? 1 : 0;

  for (TTbrCustomItem* item : StructureItems()) item->SetChecked(item->Caption() == Options->Mask_Structure);
  BuildMenus();
  LoadColumnLayout(SetupFolder() + "column_default.hdr");

  // First-run defaults: into the options only; menus and engine take them at the next
  // application (the first show runs it again).
  if (Options->Case_Mode != 0 && Options->CaseSymbols.empty()) {
    TCase defaults;
    Options->CaseSymbols = WideToUTF8(defaults.Symbols);
  }
  if (Options->Mask_FilenameToTag.empty()) Options->Mask_FilenameToTag = "<track> - <title>";
  if (Options->Mask_Rename.empty()) Options->Mask_Rename = "<track> - <title>";
  if (Trim(Options->Mask_Structure).empty() || Options->Mask_Structure == "Folders")
    Options->Mask_Structure = "<Folders>";
}

void TFormMain::SaveSettings() {
  const bool maximized = WindowState() == wsMaximized;
  // A maximised window writes its last normal bounds, which the next start opens at.
  WINDOWPLACEMENT placement;
  RECT bounds = BoundsRect();
  const bool known = !maximized || (HandleAllocated() && GetWindowPlacement(Handle(), &placement));
  if (maximized && known) bounds = placement.rcNormalPosition;
  if (known) {
    Options->Main_Height = bounds.bottom - bounds.top;
    Options->Main_Left = bounds.left;
    Options->Main_Top = bounds.top;
    Options->Main_Width = bounds.right - bounds.left;
  }
  Options->Maximize = maximized;
  Options->TreeFolders_Width = DkSplitter->Position();
  Options->LastFolder = edPath->Text();
  Options->Scan_Thread = tbi_ThreadScanning->Checked();
  Options->Scan_Subfolders = ttb_SearchSubfolders->Checked();
  if (AudioFile) {
    const TAudioFile& engine = *AudioFile;
    Options->DefaultID3 = engine.TagMode == 1 ? 1 : 2;
    Options->Replace_Words = WideToUTF8(engine.ReplaceWords);
    Options->FormatTrack_Len = engine.FormatTrackLen;
    Options->FormatTrack_Type = engine.FormatTrackType;
    Options->Export_CSV_Checked = engine.ExportCSVChecked;
    Options->Export_CSV_Fields = engine.ExportCSVFields;
    Options->CSV_Export_Format_Index = engine.CSVExportFormatIndex;
    Options->HTML_Charset = engine.HTMLCharset;
  }
  Options->Viewer_Lyrics = Panel_Lyrics->Width();
  Options->Viewer_Height = tbViewer->Height();
  Options->Viewer_Visible = tbViewer->Visible();
  Options->Viewer_Image_Panel = Panel_Picture->Width();
  Options->Viewer_Index_TAB = PAGE_VIEWER->ActivePageIndex();
  Options->Save();
  SaveToolbarPositions(this, HKEY_CURRENT_USER, TOOLBARS_KEY);
  SaveColumnLayout(SetupFolder() + "column_default.hdr");
}

bool TFormMain::WriteSettingsFiles(std::string& Problem) {
  Problem.clear();
  try {
    if (!INIFILE->Save())
      Problem = "The settings file \"" + INIFILE->Path() + "\" was not written: a file the program could not use is " +
          "still in its place.";
  } catch (const Exception& e) {
    Problem = "The settings file \"" + INIFILE->Path() + "\" could not be written: " + e.Message + ".";
  }
  if (RegFlushKey(HKEY_CURRENT_USER) != ERROR_SUCCESS) {
    if (!Problem.empty()) Problem += "\n";
    Problem += "The program's registry store could not be written; its changes are kept until the next save.";
  }
  return Problem.empty();
}
