// The tag commands: the selection gathered into the engine's batch list, the save and
// delete commands with their questions and progress, moving between file rows, and the
// report of the files a batch could not finish.
#include <string>

#include "app/MyNodeData.h"
#include "app/form_main.h"
#include "engine/QUMA.h"
#include "grove/GroveTrees.h"
#include "platform/gui/Dialogs.h"
#include "settings/QorOptions.h"
#include "tags/Unicode.h"

void TFormMain::CollectSelectedFiles() {
  SelectChildFiles();
  AudioFile->Files.Clear();
  // Tree order, whatever order the rows were selected in.
  for (TGroveNode* node = LIST_Main->GetFirst(); node; node = LIST_Main->GetNext(node))
    if (LIST_Main->Selected(node) && NodeData(node)->NodeKind == NODE_FILE)
      AudioFile->Files.Add(UTF8ToWide(NodeData(node)->FullFileName));
}

void TFormMain::SelectChildFiles() {
  std::vector<TGroveNode*> containers;
  for (TGroveNode* node = LIST_Main->GetFirst(); node; node = LIST_Main->GetNext(node))
    if (LIST_Main->Selected(node) && NodeData(node)->NodeKind != NODE_FILE) containers.push_back(node);
  for (TGroveNode* node : containers) AddFolderFiles(LIST_Main->GetFirstChild(node));
  LIST_Main->Invalidate();
}

void TFormMain::AddFolderFiles(TGroveNode* First) {
  for (TGroveNode* node = First; node; node = LIST_Main->GetNextSibling(node)) {
    const TMyNodeData& d = *NodeData(node);
    if (d.NodeKind != NODE_FILE) continue;
    AudioFile->Files.Add(UTF8ToWide(d.FullFileName));
    LIST_Main->SetSelected(node, true);
  }
  for (TGroveNode* node = First; node; node = LIST_Main->GetNextSibling(node))
    if (NodeData(node)->NodeKind != NODE_FILE) AddFolderFiles(LIST_Main->GetFirstChild(node));
}

TMyNodeData* TFormMain::GetFocusedFileData() {
  TGroveNode* node = LIST_Main->GetFirstSelected();
  if (!node) node = LIST_Main->FocusedNode();
  if (!node) node = LIST_Main->GetFirst();
  TGroveNode* last = nullptr;
  for (; node; node = LIST_Main->GetNext(node)) {
    last = node;
    TMyNodeData* d = NodeData(node);
    if (d->NodeKind == NODE_FILE) {
      AudioFile->FileName = UTF8ToWide(d->FullFileName);
      return d;
    }
  }
  return last ? NodeData(last) : nullptr;
}

void TFormMain::GoToFile(bool Forward) {
  TGroveNode* focused = LIST_Main->FocusedNode();
  if (!focused) return;
  auto step = [&](TGroveNode* n) { return Forward ? LIST_Main->GetNextSibling(n) : LIST_Main->GetPreviousSibling(n); };
  TGroveNode* target = step(focused);
  while (target && NodeData(target)->NodeKind != NODE_FILE) target = step(target);
  // Siblings without a file row keep the row selected, as when it has no sibling at all:
  // otherwise an editor shows it while its save writes nothing.
  if (!target) return;
  LIST_Main->SetSelected(focused, false);
  LIST_Main->SetSelected(target, true);
  LIST_Main->SetFocusedNode(target);
}

bool TFormMain::NoFilesSelected() {
  if (LIST_Main->SelectedCount() > 0) return false;
  MessageBoxA(Application->Handle(), "No Selected Files!", Application->Title.c_str(), MB_OK | MB_ICONWARNING);
  return true;
}

bool TFormMain::AskYesNo(const std::string& Text) {
  return MessageBoxA(Application->Handle(), Text.c_str(), Application->Title.c_str(), MB_YESNO | MB_ICONQUESTION) !=
      IDNO;
}

bool TFormMain::ReportFailures(const std::string& Lead) {
  if (AudioFile->Failures.empty()) return false;
  std::string text;
  for (const TBatchFailure& f : AudioFile->Failures) {
    if (!text.empty()) text += "\r\n";
    text += Lead + WideToUTF8(f.FileName) + " (" + f.Reason + ")";
  }
  MessageBoxA(Application->Handle(), text.c_str(), Application->Title.c_str(), MB_OK | MB_ICONWARNING);
  SetStatusText("Failed: " + std::to_string(AudioFile->Failures.size()) + " file(s).");
  return true;
}

void TFormMain::SaveTagExecute() {
  if (!AudioFile) return;
  CollectSelectedFiles();
  const int count = AudioFile->Files.Count();
  if (Options->DLG_SaveTags && count > 1 &&
      !AskYesNo("Do you really want to SAVE tag(s) / " + std::to_string(count) + " file(s)?"))
    return;
  if (count > 0) {
    if (SilentSave) {
      AudioFile->SaveTags();
    } else {
      {
        TBusyScope busy(*this, count);
        AudioFile->SaveTags();
      }
      actQuickRefresh->Execute();
    }
    if (ReportFailures("Can not Save Tag to file: ")) return;
  }
  SetStatusText("OK.");
}

void TFormMain::DeleteTagExecute() {
  if (!AudioFile) return;
  CollectSelectedFiles();
  const int count = AudioFile->Files.Count();
  if (Options->DLG_DeleteTags &&
      !AskYesNo("Do you really want to DELETE tags from " + std::to_string(count) + " file(s)?"))
    return;
  AudioFile->Failures.clear();
  if (count > 0) {
    TBusyScope busy(*this, count);
    AudioFile->DeleteTags();
  }
  actQuickRefresh->Execute();
  if (ReportFailures("Can not Delete Tag from file: ")) return;
  SetStatusText("OK.");
}
