// The main window on the files and folders it was started with: the folder tree on the last
// folder, the folder given listed as a chosen folder is, and the files given selected once
// the list holds them.
#include <set>
#include <string>

#include "app/StartArguments.h"
#include "app/form_main.h"
#include "engine/QUMA.h"
#include "grove/GroveTrees.h"
#include "platform/gui/StdCtrls.h"
#include "platform/rtl/SysUtils.h"
#include "settings/QorOptions.h"
#include "shared/MyNodeData.h"
#include "shell/GroveExplorerTree.h"
#include "tags/QUMA_QL.h"
#include "tags/Unicode.h"

void TFormMain::OpenStartArguments(const TStartArguments& Start) {
  if (Start.Folder.empty()) return;
  FStartFiles = Start.Files;
  // The path road: the folder tree follows the folder chosen here.
  SetPathRoad(ROAD_PATH);
  edPath->SetText(Start.Folder);
  SelectFolder(Start.Folder);
  // A walk on its thread selects them when it has listed its files.
  if (!ThreadScanRunning()) SelectStartFiles();
}

void TFormMain::ShowStartFolder(const std::string& Folder) {
  if (Trim(Folder).empty()) return;
  // On the path road the program moves the tree's node itself: the move is let through
  // while the start is busy, and chooses nothing by itself.
  SetPathRoad(ROAD_PATH);
  const bool reached = Tree_Shell->GoToPath(UTF8ToWide(Folder), false);
  SetPathRoad(ROAD_TREE);
  const std::string shown = reached ? WideToUTF8(Tree_Shell->FocusedPath()) : std::string();
  if (shown.empty()) return;
  edPath->SetText(shown);
  Options->LastFolder = shown;
  if (AudioFile) AudioFile->QuickList().AddFolder(UTF8ToWide(shown));
  RefreshAddressBox();
}

void TFormMain::SelectStartFiles() {
  if (FStartFiles.empty()) return;
  const std::set<std::string> wanted(FStartFiles.begin(), FStartFiles.end());
  FStartFiles.clear();
  LIST_Main->ClearSelection();
  TGroveNode* first = nullptr;
  for (TGroveNode* node = LIST_Main->GetFirst(); node; node = LIST_Main->GetNext(node)) {
    const TMyNodeData* d = NodeData(node);
    if (d->NodeKind != NODE_FILE || !wanted.count(d->FullFileName)) continue;
    // Grouped by the Structure mask, the row's groups open to show it.
    for (TGroveNode* p = node->Parent; p && p != LIST_Main->RootNode(); p = p->Parent) LIST_Main->SetExpanded(p, true);
    LIST_Main->SetSelected(node, true);
    if (!first) first = node;
  }
  if (!first) return;
  LIST_Main->SetFocusedNode(first);
  LIST_Main->ScrollIntoView(first, false);
  // The list takes the keys, as after a click on the rows.
  if (LIST_Main->CanFocus()) LIST_Main->SetFocus();
}
