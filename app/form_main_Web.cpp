// The main window's web, catalogue, help, file and tray commands: the album builder
// launched for its three album commands, a track from the catalogue, the catalogue
// viewer, help through the desktop's opener, files and folders to the trash, a file's
// properties, the list's popup menu and keys, and hiding in the notification area.
#include <cstdint>
#include <memory>
#include <string>

#include "album/form_database_qor.h"
#include "album/form_filenames.h"
#include "album/form_lyr_grabber.h"
#include "shared/MyNodeData.h"
#include "app/form_about.h"
#include "app/form_main.h"
#include "app/res/AppImages.h"
#include "engine/QUMA.h"
#include "fx/FXShell.h"
#include "fx/FxNotify.h"
#include "grove/GroveTrees.h"
#include "platform/core/Process.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/TrayArea.h"
#include "platform/gui/WinUser.h"
#include "platform/rtl/SysUtils.h"
#include "platform/shell/ShellAPI.h"
#include "settings/QorOptions.h"
#include "tags/Unicode.h"
#include "toolbars/TbrItem.h"
#include "toolbars/TbrPopup.h"
#include "toolbars/TbrToolbar.h"
#include "toolbars/TbrBuild.h"

namespace {

using tbr::ActionItem;
using tbr::Separator;

// The maker's suggestion address: a placeholder under the home page's reserved domain.
constexpr const char* kSuggestionAddress = "suggestions@tagvane.norlith.invalid";

TAction* WebAction(TFormMain* Form, const char* Name, const char* Caption, const char* Hint, const char* Category,
                   TShortCut Key, int Tag, TNotifyEvent OnExecute) {
  auto* a = new TAction(Form);
  a->SetName(Name);
  a->SetCaption(Caption);
  a->SetHint(Hint);
  a->SetCategory(Category);
  a->SetShortCut(Key);
  a->SetTag(Tag);
  a->OnExecute = std::move(OnExecute);
  a->SetActionList(Form->ActionList1);
  return a;
}

void Warn(const char* Text) {
  MessageBoxA(Application->Handle(), Text, Application->Title.c_str(), MB_OK | MB_ICONWARNING);
}

}  // namespace

void TFormMain::CreateWebCommands() {
  const TShiftState shift{ssShift}, ctrl{ssCtrl};
  auto album = [this](TObject* Sender) { acweb_GetAlbumExecute(Sender); };
  acweb_GetAlbum = WebAction(this, "acweb_GetAlbum", "Get Album", "Get Album from Internet", "Web_DB",
                             ShortCut(VK_F5, shift), 1, album);
  acweb_GetLyrics = WebAction(this, "acweb_GetLyrics", "Get Lyrics", "Get Lyrics from Internet", "Web_DB",
                              ShortCut(VK_F6, shift), 0, [this](TObject*) { acweb_GetLyricsExecute(); });
  acdb_GetAlbum = WebAction(this, "acdb_GetAlbum", "Get Album", "Get Album from Database", "Web_DB",
                            ShortCut(VK_F5, ctrl), 2, album);
  acdb_SaveAlbum = WebAction(this, "acdb_SaveAlbum", "Save Album", "Save album to Database", "Web_DB",
                             ShortCut(VK_F8, ctrl), 3, album);
  acdb_GetTrack = WebAction(this, "acdb_GetTrack", "Get Track", "Get Track from Database", "Web_DB",
                            ShortCut(VK_F7, ctrl), 0, [this](TObject*) { acdb_GetTrackExecute(); });
  acdb_DatabaseViewer = WebAction(this, "acdb_DatabaseViewer", "Database Viewer", "Database Viewer", "Web_DB",
                                  ShortCut(VK_F10, {}), 0, [this](TObject*) { acdb_DatabaseViewerExecute(); });
  auto help = [this](TObject* Sender) { ah_HelpExecute(Sender); };
  ah_Help = WebAction(this, "ah_Help", "Contents", "Contents", "Help", ShortCut(VK_F1, {}), 1, help);
  ah_OpenHomepage = WebAction(this, "ah_OpenHomepage", "Open Homepage", "Open Homepage", "Help", 0, 2, help);
  ah_SendSuggestion =
      WebAction(this, "ah_SendSuggestion", "Send a suggestion", "Send a suggestion", "Help", 0, 3, help);
  ah_SendFriend = WebAction(this, "ah_SendFriend", "&Tell a friend", "Tell a friend", "Help", 0, 4, help);
  act_DeleteFile = WebAction(this, "act_DeleteFile", "Delete file(s)", "Delete file(s)", "", 0, 0,
                             [this](TObject*) { act_DeleteFileExecute(); });
  act_DeleteFile->SetEnabled(false);
  act_DeleteFolder = WebAction(this, "act_DeleteFolder", "Delete Folder", "Delete Folder", "", 0, 0,
                               [this](TObject*) { act_DeleteFolderExecute(); });
  act_DeleteFolder->SetEnabled(false);
  act_FileProperties = WebAction(this, "act_FileProperties", "File Properties", "File Properties", "", 0, 0,
                                 [this](TObject*) { act_FilePropertiesExecute(); });
  act_Restore = WebAction(this, "act_Restore", "Restore", "Restore Norlith Tagvane", "Navigate", 0, 0,
                          [this](TObject*) { act_RestoreExecute(); });

  // The album and catalogue commands in a menu of their own, before Help.
  TTbrCustomItem* root = Main_Menu->Items();
  mnuWebDB = new TTbrSubmenuItem(nullptr);
  mnuWebDB->SetName("mnuWebDB");
  mnuWebDB->SetCaption("&Web / DB");
  root->Insert(root->IndexOf(mnuHelp), mnuWebDB);
  tbi_WebGetAlbum = ActionItem(mnuWebDB, acweb_GetAlbum);
  ActionItem(mnuWebDB, acweb_GetLyrics);
  Separator(mnuWebDB);
  for (TAction* a : {acdb_GetAlbum, acdb_SaveAlbum, acdb_GetTrack}) ActionItem(mnuWebDB, a);
  Separator(mnuWebDB);
  ActionItem(mnuWebDB, acdb_DatabaseViewer);
  int at = 0;
  for (TAction* a : {ah_Help, ah_OpenHomepage, ah_SendSuggestion, ah_SendFriend}) ActionItem(mnuHelp, a, at++);
  Separator(mnuHelp, at);

  // The list's popup menu.
  PM_TRackList = new TTbrPopupMenu(this);
  PM_TRackList->SetName("PM_TRackList");
  PM_TRackList->SetImages(Img_16x16);
  PM_TRackList->OnPopup = [this](TObject*) { PM_TRackListPopup(); };
  TTbrRootItem* items = PM_TRackList->Items();
  ttb_OpenFolder = new TTbrItem(nullptr);
  ttb_OpenFolder->SetName("ttb_OpenFolder");
  ttb_OpenFolder->SetCaption("Open Folder");
  ttb_OpenFolder->SetOnClick(Guarded([this](TObject*) {
    const std::string path = ttb_OpenFolder->Hint();
    SetPathRoad(ROAD_PATH);
    edPath->SetText(path);
    SelectFolder(path);
  }));
  items->Add(ttb_OpenFolder);
  if (actRenameFolderForm) tbi_RenameFolder = ActionItem(items, actRenameFolderForm);
  if (actRenameFileForm) tbi_RenameFile = ActionItem(items, actRenameFileForm);
  Separator(items);
  for (TAction* a : {actCopyTag, actPasteTag})
    if (a) ActionItem(items, a);
  Separator(items);
  for (TAction* a : {acweb_GetAlbum, acweb_GetLyrics, acdb_GetAlbum, acdb_SaveAlbum, acdb_GetTrack})
    ActionItem(items, a);
  Separator(items);
  for (TAction* a : {act_DeleteFile, act_DeleteFolder, act_FileProperties}) ActionItem(items, a);
  Separator(items);
  for (TAction* a : {tracklist_SelectAll, tracklist_UnselectAll, tracklist_Inver}) ActionItem(items, a);
  LIST_Main->SetPopupMenu(PM_TRackList);

  // "*", "+" and "-" on the list (the window previews the keys).
  OnKeyPress = [this](TObject*, char16_t& Key) { FormKeyPress(Key); };

  // The notification area: an icon switched on only while the window is hidden there.
  PM_Tray = new TTbrPopupMenu(this);
  PM_Tray->SetName("PM_Tray");
  PM_Tray->SetImages(Img_16x16);
  for (TAction* a : {ah_About, ah_OpenHomepage, ah_SendSuggestion, ah_Help, act_Exit, act_Restore})
    ActionItem(PM_Tray->Items(), a);
  TrayIcon = new TFxTrayIcon(this);
  TrayIcon->SetName("TrayIcon");
  TrayIcon->SetActive(false);
  TrayIcon->SetPopupMenu(PM_Tray);
  // An icon of its own (the shared one stays the loader's): the tray frees what it holds.
  if (app::ProgramIcon())
    TrayIcon->Icon()->SetHandle(
        static_cast<HICON>(LoadImageA(HInstance(), app::RES_MAINICON, IMAGE_ICON, 0, 0, LR_DEFAULTSIZE)));
  TrayIcon->SetHint(Caption());
  TrayIcon->OnClick = [this](TObject*, TMouseButton, TShiftState, int, int) { TrayIconClick(); };
  ApplicationEvents->OnMinimize = [this](TObject*) { ApplicationEventsMinimize(); };
  ApplicationEvents->OnRestore = [this](TObject*) { ApplicationEventsRestore(); };

  // Made as the window always had it, and never switched on: its handler only stops it.
  FxFolderMonitorMain = new TFxFolderMonitor(this);
  FxFolderMonitorMain->SetName("FxFolderMonitorMain");
  FxFolderMonitorMain->SetDelayTime(1000);
  FxFolderMonitorMain->SetFilter(FileChange(fnFileName) | FileChange(fnCreation));
  FxFolderMonitorMain->OnChange = [this](TObject*) { FxFolderMonitorMain->SetActive(false); };
}

// ---------------------------------------------------------------------------------
// The album builder and the catalogue

TGroveNode* TFormMain::AlbumSourceRow() {
  TGroveNode* r = LIST_Main->FocusedNode();
  if (r) {
    if (NodeData(r)->NodeKind != NODE_FILE && LIST_Main->GetFirstChild(r)) r = LIST_Main->GetFirstChild(r);
    return r;
  }
  return LIST_Main->GetFirstSelected();
}

void TFormMain::acweb_GetAlbumExecute(TObject* Sender) {
  if (!AudioFile) return;
  const int tag = Sender ? static_cast<int>(static_cast<TBasicAction*>(Sender)->Tag()) : 0;
  CollectSelectedFiles();
  EnsureEngineDialogs();
  bool built = false;
  std::string report;
  {
    TFormSetFilename builder(this);
    builder.SetEngineDialogs(AudioFile->Dialogs);
    // The rows' texts are wide; the 8-bit forms of the original are UTF-8 here, so nothing is
    // lost on the way.
    if (const TMyNodeData* d = NodeData(AlbumSourceRow())) builder.SetAlbumInfo(d->Artist, d->Album, d->Title);
    if (tag == 1) builder.SetStartGetAlbumInternet();
    else if (tag == 2) builder.SetStartGetAlbumFromDatabase();
    else if (tag == 3) builder.SetStartSaveAlbumToDatabase();
    builder.SetID3Version(AudioFile->TagMode == 1 ? 1 : 2);
    for (int i = 0; i < AudioFile->Files.GetCount(); ++i) builder.AddFile(WideToUTF8(AudioFile->Files.Get(i)));
    ExecuteDialogForm(builder);
    built = builder.AlbumBuilt();
    report = builder.SaveReport();
  }
  if (built) actQuickRefresh->Execute();
  if (!report.empty()) SetStatusText(report);
}

void TFormMain::acweb_GetLyricsExecute() {
  TGroveNode* row = LIST_Main->FocusedNode();
  const TMyNodeData* d = NodeData(row);
  if (!AudioFile || !d) return;
  std::u16string lyrics;
  bool got = false, ok = false;
  {
    TForm_LyricsGrabber grabber(this);
    grabber.SetSongInfo(d->Artist, d->Album, d->Title);
    ok = ExecuteDialogForm(grabber) == mrOk;
    if (ok && grabber.HasLyrics()) {
      lyrics = grabber.GetLyrics();
      got = true;
    }
  }
  // The grabber's run pumps messages: the row is looked up again.
  d = row == LIST_Main->FocusedNode() ? NodeData(row) : nullptr;
  if (got && d) {
    if (Options->DLG_SaveTags && !AskYesNo("Do you really want to SAVE Lyrics: " + d->FileName + "?")) return;
    const std::string path = d->FullFileName;
    // Only the lyrics are written; the chooser's selection is the user's and stays.
    const TTagFieldMask kept = AudioFile->Fields;
    // The case filter would recase every other text field of the tag as well.
    const std::uint8_t caseMode = AudioFile->CaseMode;
    AudioFile->CaseMode = 0;
    std::string failure;
    try {
      AudioFile->FileName = UTF8ToWide(path);
      if (AudioFile->LoadFile()) {
        AudioFile->Tag.Lyrics = lyrics;
        AudioFile->Fields = TTagFieldMask::SelectNone();
        AudioFile->Fields[tfLyrics] = true;
        if (!AudioFile->SaveFile()) failure = AudioFile->SaveFailure();
      } else {
        failure = AudioFile->LoadFailure();
      }
    } catch (const std::exception& e) {
      failure = std::string("cannot save: ") + e.what();
    }
    AudioFile->Fields = kept;
    AudioFile->CaseMode = caseMode;
    if (!failure.empty()) {
      // The row keeps what the file holds, so the list never shows lyrics that were not written.
      const std::string text = "Can not Save Tag to file: " + path + " (" + failure + ")";
      MessageBoxA(Application->Handle(), text.c_str(), Application->Title.c_str(), MB_OK | MB_ICONERROR);
      return;
    }
    TMyNodeData* r = NodeData(row);
    r->ExistsLyrics = true;
    r->Lyrics = lyrics;
    actQuickRefresh->Execute();
  } else if (ok) {
    actQuickRefresh->Execute();
  }
}

void TFormMain::acdb_GetTrackExecute() {
  if (!AudioFile || !FocusedIsFile()) return;
  const std::string path = GetFocusedPath();
  TTagFull track;
  bool chosen = false;
  {
    TFormDB_Editor catalogue(this);
    catalogue.SetModeGetTrack();
    if (ExecuteDialogForm(catalogue) == mrOk) {
      catalogue.GetFocusedTrack(track);
      // A window closed with OK but no track focused hands back an empty record.
      chosen = !(track == TTagFull{});
    }
  }
  AudioFile->Failures.clear();
  if (chosen) {
    EnsureEngineDialogs();
    try {
      AudioFile->FileName = UTF8ToWide(path);
      AudioFile->LoadFile();
      AudioFile->Tag = track;
      TTagFieldMask fields;
      AudioFile->ChooseFields(TTagFieldMask::SelectAll(), fields);
      if (AudioFile->Confirmed) {
        AudioFile->Fields = fields;
        if (!AudioFile->SaveFile()) AudioFile->Failures.push_back({AudioFile->FileName, AudioFile->SaveFailure()});
      }
    } catch (const std::exception& e) {
      // The list is refreshed whatever the write did; the failure is reported after it.
      AudioFile->Failures.push_back({UTF8ToWide(path), std::string("cannot save: ") + e.what()});
    }
  }
  actQuickRefresh->Execute();
  ReportFailures("Can not Save Tag to file: ");
}

void TFormMain::acdb_DatabaseViewerExecute() {
  TFormDB_Editor catalogue(this);
  catalogue.SetModeViewer();
  ExecuteDialogForm(catalogue);
}

// ---------------------------------------------------------------------------------
// Help

namespace {
constexpr const char* kHelpPage = "tagvane-help.html";
}

std::string TFormMain::HelpTarget(int Tag) {
  switch (Tag) {
    case 1: {
      // The help page ships with the scripts.
      const std::string page = ProgramFile(kHelpPage);
      return FileExists(page) ? page : "";
    }
    case 2: return TAGVANE_HOMEPAGE;
    case 3: return std::string("mailto:") + kSuggestionAddress + "?subject=Qor-2-010%20Suggestion";
    case 4: return std::string("mailto:?subject=Take%20a%20look:%20Norlith%20Tagvane%202%20at%20") + TAGVANE_HOMEPAGE;
    default: return "";
  }
}

void TFormMain::ah_HelpExecute(TObject* Sender) {
  const int tag = Sender ? static_cast<int>(static_cast<TBasicAction*>(Sender)->Tag()) : 0;
  const std::string target = HelpTarget(tag);
  // The desktop's opener shows the page (a missing viewer is the desktop's to tell).
  if (!target.empty()) OpenDocument(target);
}

// ---------------------------------------------------------------------------------
// Files and folders

bool TFormMain::FocusedIsFile() {
  const TMyNodeData* d = NodeData(LIST_Main->FocusedNode());
  return d && d->NodeKind == NODE_FILE;
}

bool TFormMain::FocusedIsFolder() {
  const TMyNodeData* d = NodeData(LIST_Main->FocusedNode());
  return d && d->NodeKind == NODE_FOLDER;
}

std::string TFormMain::GetFocusedPath() {
  const TMyNodeData* d = NodeData(LIST_Main->FocusedNode());
  if (!d || d->NodeKind == NODE_GROUP) return "";
  return d->FullFileName;
}

void TFormMain::act_DeleteFileExecute() {
  if (!AudioFile) return;
  CollectSelectedFiles();
  if (AudioFile->Files.GetCount() == 0) {
    Warn("No selected files!");
    return;
  }
  // Every path ended by a zero, the list by one more.
  std::string list;
  for (int i = 0; i < AudioFile->Files.GetCount(); ++i) {
    list += WideToUTF8(AudioFile->Files.Get(i));
    list += '\0';
  }
  list += '\0';
  SHFILEOPSTRUCTA op;
  op.hwnd = Handle();
  op.wFunc = FO_DELETE;
  op.pFrom = list.c_str();
  op.fFlags = FOF_ALLOWUNDO | FOF_SILENT;
  if (SHFileOperationA(&op) != 0 || op.fAnyOperationsAborted) {
    ShowInfo("Cancelled");
    return;
  }
  actQuickRefresh->Execute();
}

bool TFormMain::RecycleFolder(const std::string& Path) {
  std::string list = Path;
  list += '\0';
  list += '\0';
  SHFILEOPSTRUCTA op;
  op.wFunc = FO_DELETE;
  op.pFrom = list.c_str();
  op.fFlags = FOF_ALLOWUNDO | FOF_SILENT;
  return SHFileOperationA(&op) == 0 && !op.fAnyOperationsAborted;
}

void TFormMain::act_DeleteFolderExecute() {
  if (!FocusedIsFolder()) {
    Warn("You must select: FOLDER!");
    return;
  }
  // A failure of the shell is the shell's to tell.
  if (RecycleFolder(GetFocusedPath())) actQuickRefresh->Execute();
}

void TFormMain::ShowFileProperties(const std::string& Path) {
  SHELLEXECUTEINFOA info;
  info.cbSize = 60;
  info.fMask = SEE_MASK_INVOKEIDLIST;
  info.hwnd = Handle();
  info.lpVerb = "properties";
  info.lpFile = Path.c_str();
  ShellExecuteExA(&info);
}

void TFormMain::act_FilePropertiesExecute() {
  if (!FocusedIsFile()) {
    Warn("You must select: FILE!");
    return;
  }
  ShowFileProperties(GetFocusedPath());
}

// ---------------------------------------------------------------------------------
// The list's popup menu and keys

void TFormMain::PM_TRackListPopup() {
  const TMyNodeData* d = NodeData(LIST_Main->FocusedNode());
  if (!d) return;
  ttb_OpenFolder->SetHint(d->FullFileName);
  UpdatePlayerPopupItems();
  const bool one = LIST_Main->SelectedCount() == 1;
  const bool folder = d->NodeKind == NODE_FOLDER;
  const bool file = d->NodeKind == NODE_FILE;
  ttb_OpenFolder->SetVisible(folder && one);
  if (tbi_RenameFolder) tbi_RenameFolder->SetVisible(folder && one);
  if (tbi_RenameFile) tbi_RenameFile->SetVisible(file && one);
  // The menu's shortcut search opens it too: while a text box has the focus the keys stay
  // the box's own.
  for (TAction* a : {actCopyTag, actPasteTag})
    if (a) a->SetEnabled(file && one && !TextBoxFocused());
  act_DeleteFile->SetEnabled(file);
  act_DeleteFolder->SetEnabled(folder);
}

void TFormMain::FormKeyPress(char16_t& Key) {
  if (!LIST_Main->Focused()) return;
  TAction* command = Key == u'*' ? tracklist_Inver
      : Key == u'+'              ? tracklist_SelectAll
      : Key == u'-'              ? tracklist_UnselectAll
                                 : nullptr;
  if (!command) return;
  command->Execute();
  Key = 0;
}

// ---------------------------------------------------------------------------------
// The notification area

void TFormMain::ShowInTray(bool Minimized) {
  if (!Options || !Options->MinimazeToTray) return;
  if (Minimized) {
    // X11 has no task-bar window of the application's own: the main window is the one
    // hidden, once the icon is there to bring it back. A desktop without a tray keeps the
    // window minimised as usual; a tray that starts later takes it (TrayAreaChanged).
    TrayIcon->SetHint(Caption());
    TrayIcon->SetActive(true);
    if (TrayIcon->InTray()) Hide();
  } else {
    Show();
    if (WindowState() == wsMinimized) SetWindowState(wsNormal);
    TrayIcon->SetActive(false);
  }
}

void TFormMain::TrayAreaChanged() {
  if (!TrayIcon || !TrayIcon->Active()) return;
  TrayIcon->AddToTray();
  if (TrayIcon->InTray()) {
    if (Visible() && Application->Minimized()) Hide();
  } else if (!Visible()) {
    // The tray went with the icon: minimised as usual, where the desktop can bring it back.
    Show();
  }
}

void TFormMain::WndProc(TMessage& Message) {
  if (Message.Msg == TrayAreaChangedMessage()) {
    TrayAreaChanged();
    return;
  }
  TForm::WndProc(Message);
}

void TFormMain::ApplicationEventsMinimize() { ShowInTray(true); }

void TFormMain::ApplicationEventsRestore() { ShowInTray(false); }

void TFormMain::TrayIconClick() { act_RestoreExecute(); }

void TFormMain::act_RestoreExecute() {
  Application->Restore();
  // Restoring an application that was not minimised tells nobody: the window comes back
  // here all the same.
  if (!Visible()) ShowInTray(false);
  if (!Visible()) Show();
  BringToFront();
  if (HandleAllocated()) SetForegroundWindow(Handle());
}
