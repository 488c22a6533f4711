// Choosing a folder: from the folder tree, the address box, Up, Open Folder and Refresh;
// the address box with the remembered folders.
#include <algorithm>
#include <filesystem>
#include <system_error>
#include <string>

#include "app/FScanner.h"
#include "app/form_main.h"
#include "fx/FXShell.h"
#include "engine/QUMA.h"
#include "grove/GroveTrees.h"
#include "hue/controls/HueFolderDlg.h"
#include "platform/gui/StdCtrls.h"
#include "platform/rtl/SysUtils.h"
#include "settings/QorOptions.h"
#include "shell/GroveExplorerTree.h"
#include "tags/Unicode.h"
#include "toolbars/TbrToolbar.h"

int TFormMain::PathRoad() const { return static_cast<int>(Tree_Shell->Tag()); }

void TFormMain::SetPathRoad(int Value) { Tree_Shell->SetTag(Value); }

void TFormMain::SelectFolder(const std::string& Path) {
  if (Trim(Path).empty()) return;
  Options->LastFolder = Path;
  if (AudioFile) AudioFile->QuickList().AddFolder(UTF8ToWide(Path));
  EnableMainControls(false);
  if (FileScanner) FileScanner->Stop();
  if (PathRoad() == ROAD_PATH && !Tree_Shell->GoToPath(UTF8ToWide(Path), true)) {
    // A folder reached through a symbolic link is no folder node of the tree: it goes to
    // the folder the link names instead of staying on the folder chosen before.
    std::error_code error;
    const std::filesystem::path real = std::filesystem::canonical(Trim(Path), error);
    if (!error && real.string() != Trim(Path)) Tree_Shell->GoToPath(UTF8ToWide(real.string()), true);
  }
  // At the first show the list comes from the database the last run left.
  if (!FirstShow) RescanFolder();
  // The scan ends enabled by itself; a choice without one ends here. A thread scan
  // enables them when its walk ends.
  if (!ThreadScanRunning()) EnableMainControls(true);
  RefreshAddressBox();
  SetPathRoad(ROAD_TREE);
}

void TFormMain::FolderFromTree() {
  if (!Main_Menu->Enabled() || Busy() || PathRoad() != ROAD_TREE) return;
  edPath->SetText(WideToUTF8(Tree_Shell->FocusedPath()));
  SelectFolder(edPath->Text());
}

void TFormMain::TreeFocusChanging(bool& Allowed) {
  // While an operation runs the tree keeps its node, unless the program itself moves it
  // along a chosen path.
  if ((Busy() || !Main_Menu->Enabled()) && PathRoad() != ROAD_PATH) Allowed = false;
}

void TFormMain::TreeFocusChanged() {
  if (!Options->FoldersTree_DblClick) FolderFromTree();
}

void TFormMain::TreeDblClick() {
  if (Options->FoldersTree_DblClick) FolderFromTree();
}

void TFormMain::UpFolder() {
  SetPathRoad(ROAD_PATH);
  if (AudioFile) edPath->SetText(WideToUTF8(AudioFile->FileTools().ExtractParentFolder(UTF8ToWide(edPath->Text()))));
  SelectFolder(edPath->Text());
}

void TFormMain::OpenFolder() {
  SetPathRoad(ROAD_PATH);
  if (FolderDialog->Execute()) {
    edPath->SetText(FolderDialog->GetFolder());
    SelectFolder(edPath->Text());
  }
  SetPathRoad(ROAD_TREE);
}

void TFormMain::RefreshTracklist() {
  if (!Trim(edPath->Text()).empty() || FirstShow) {
    SetPathRoad(ROAD_PATH);
    SelectFolder(edPath->Text());
  } else {
    OpenFolder();
  }
}

void TFormMain::RefreshAddressBox() {
  const std::string text = edPath->Text();
  TStrings* items = edPath->Items();
  items->BeginUpdate();
  items->Clear();
  if (AudioFile) {
    const TWideStringList& folders = AudioFile->QuickList().Folders;
    for (int i = 0; i < folders.GetCount(); ++i) items->Add(WideToUTF8(folders.Get(i)));
  }
  items->EndUpdate();
  if (items->Count() > 0) edPath->SetItemIndex(0);
  edPath->SetText(text);
  SetCaption(MAIN_CAPTION);
  // The tray icon's tip is the window's caption.
  if (TrayIcon) TrayIcon->SetHint(Caption());
  // Forced: the totals are recomputed even when the selected count has not changed.
  LastSelectedCount = static_cast<int>(LIST_Main->SelectedCount()) + 1;
  UpdateStatusTotals();
  UpdateQuickEditor();
}

void TFormMain::AddressBarResize() { edPath->SetWidth(std::max(0, tbtPath->Width() - 170)); }
