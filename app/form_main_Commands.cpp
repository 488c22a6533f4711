// The tag commands: the selection gathered into the engine's batch list, the save and
// delete commands with their questions and progress, moving between file rows, the
// report of the files a batch could not finish, the simple tag editor's launch, copy and
// paste of a tag, and the Edit menu and "Select / Edit" bar that hold them.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "shared/MyNodeData.h"
#include "app/form_main.h"
#include "app/form_tag_editor.h"
#include "engine/QUMA.h"
#include "grove/GroveTrees.h"
#include "hue/controls/HueImgLst.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Menus.h"
#include "settings/QorOptions.h"
#include "tags/TagFields.h"
#include "tags/Unicode.h"
#include "toolbars/TbrDock.h"
#include "toolbars/TbrItem.h"
#include "toolbars/TbrToolbar.h"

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
  std::vector<TGroveNode*> files;
  for (TGroveNode* node : containers) AddFolderFiles(LIST_Main->GetFirstChild(node), files);
  // One selection change for all of them: a change each would recount the whole list
  // once per file row (minutes at tens of thousands of rows).
  if (!files.empty()) LIST_Main->AddToSelection(files.data(), files.size());
  LIST_Main->Invalidate();
}

void TFormMain::AddFolderFiles(TGroveNode* First, std::vector<TGroveNode*>& Selecting) {
  for (TGroveNode* node = First; node; node = LIST_Main->GetNextSibling(node)) {
    const TMyNodeData& d = *NodeData(node);
    if (d.NodeKind != NODE_FILE) continue;
    AudioFile->Files.Add(UTF8ToWide(d.FullFileName));
    // The tree takes a row offered twice (below two selected rows) once.
    if (!LIST_Main->Selected(node)) Selecting.push_back(node);
  }
  for (TGroveNode* node = First; node; node = LIST_Main->GetNextSibling(node))
    if (NodeData(node)->NodeKind != NODE_FILE) AddFolderFiles(LIST_Main->GetFirstChild(node), Selecting);
}

void TFormMain::AddFolderFiles(TGroveNode* First) {
  std::vector<TGroveNode*> files;
  AddFolderFiles(First, files);
  if (!files.empty()) LIST_Main->AddToSelection(files.data(), files.size());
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

void TFormMain::BeginBatch() {
  FBatchReached = 0;
  if (AudioFile) AudioFile->Cancel = false;
}

TFormMain::TBatchEnd TFormMain::EndBatch() const {
  TBatchEnd end;
  if (!AudioFile) return end;
  end.Count = AudioFile->Files.Count();
  end.Reached = std::min(FBatchReached, end.Count);
  // A Stop during the last file's step ends nothing: every file was handled.
  end.Stopped = AudioFile->Cancel && end.Reached < end.Count;
  if (end.Stopped) end.FirstLeft = AudioFile->Files.Get(end.Reached);
  return end;
}

std::string TFormMain::StoppedText(const TBatchEnd& End, std::size_t Failed, const std::string& Verb) {
  auto grouped = [](std::int64_t Number) {
    std::string digits = std::to_string(Number), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
      if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
      out += digits[i];
    }
    return out;
  };
  // The files reached less those that failed: a failure is reported on its own.
  const std::int64_t done = std::max<std::int64_t>(0, End.Reached - static_cast<std::int64_t>(Failed));
  return "Stopped: " + grouped(done) + " of " + grouped(End.Count) + " files " + Verb + ".";
}

void TFormMain::ReportBatch(const TBatchEnd& End, const std::string& Lead, const std::string& Verb, bool SayOK) {
  const std::size_t failed = AudioFile ? AudioFile->Failures.size() : 0;
  const bool failures = ReportFailures(Lead);
  if (End.Stopped) {
    const std::string text = StoppedText(End, failed, Verb);
    // The log says where to go on from: the files after it were not touched.
    const std::string line = text + " The first file left: " + WideToUTF8(End.FirstLeft);
    std::fprintf(stderr, "%s\n", line.c_str());
    if (AudioFile && AudioFile->Debuger().FEnabled) {
      try {
        AudioFile->Debuger().WriteLine(line);
      } catch (...) {
        // A log that cannot be written does not undo the report on the status line.
      }
    }
    SetStatusText(text);
    return;
  }
  if (!failures && SayOK) SetStatusText("OK.");
}

namespace {

constexpr const char* kNoFieldTicked = "No field is ticked: no file was saved.";

}  // namespace

void TFormMain::SaveTagExecute() {
  if (!AudioFile) return;
  // What the editor handed over, kept through the question: anything that reads a file
  // meanwhile (the viewer, a refresh) replaces the engine's tag.
  const TTagFull tag = AudioFile->Tag;
  const TTagFieldMask fields = AudioFile->Fields;
  // No field ticked: nothing to write, so nothing is asked and no file is rewritten.
  if (!ChoosesTagField(fields)) {
    ShowInfo(kNoFieldTicked);
    SetStatusText(kNoFieldTicked);
    return;
  }
  CollectSelectedFiles();
  const int count = AudioFile->Files.Count();
  if (Options->DLG_SaveTags && count > 1 &&
      !AskYesNo("Do you really want to SAVE tag(s) / " + std::to_string(count) + " file(s)?"))
    return;
  AudioFile->Tag = tag;
  AudioFile->Fields = fields;
  if (count == 0) {
    SetStatusText("OK.");
    return;
  }
  RunSaveBatch(count, [this] { AudioFile->SaveTags(); });
}

void TFormMain::DeleteTagExecute() {
  if (!AudioFile) return;
  CollectSelectedFiles();
  const int count = AudioFile->Files.Count();
  if (Options->DLG_DeleteTags &&
      !AskYesNo("Do you really want to DELETE tags from " + std::to_string(count) + " file(s)?"))
    return;
  AudioFile->Failures.clear();
  BeginBatch();
  if (count > 0) {
    TBusyScope busy(*this, count);
    AudioFile->DeleteTags();
  }
  const TBatchEnd end = EndBatch();
  actQuickRefresh->Execute();
  ReportBatch(end, "Can not Delete Tag from file: ", "cleared");
}

// ---- The tag editor, copy and paste, the Edit menu and the "Select / Edit" bar

namespace {

TAction* NewCommand(TFormMain* Form, const char* Name, const char* Caption, const char* Hint, TShortCut Key,
                    const char* Category, TNotifyEvent OnExecute) {
  auto* action = new TAction(Form);
  action->SetName(Name);
  action->SetCaption(Caption);
  action->SetHint(Hint);
  action->SetShortCut(Key);
  action->SetCategory(Category);
  action->OnExecute = std::move(OnExecute);
  action->SetActionList(Form->ActionList1);
  return action;
}

// Items bound to the actions, a null action a separator.
void AddCommandItems(TTbrCustomItem* Into, std::initializer_list<TAction*> Actions) {
  for (TAction* a : Actions) {
    if (!a) {
      Into->Add(new TTbrSeparatorItem(nullptr));
      continue;
    }
    auto* item = new TTbrItem(nullptr);
    item->SetAction(a);
    Into->Add(item);
  }
}

}  // namespace

void TFormMain::CreateEditCommands() {
  CopiedTag = std::make_unique<TTagFull>();
  actShowTagEditor =
      NewCommand(this, "actShowTagEditor", "Tag Editor", "Tag Editor", ShortCut(VK_F1, TShiftState{ssAlt}), "TagEditor",
                 [this](TObject*) { ShowTagEditorExecute(); });
  auto copyPaste = [this](TObject* Sender) { CopyTagExecute(static_cast<int>(static_cast<TAction*>(Sender)->Tag())); };
  actCopyTag = NewCommand(this, "actCopyTag", "CopyTag", "Copy Tag", ShortCut('C', TShiftState{ssCtrl}), "", copyPaste);
  actCopyTag->SetTag(1);
  actPasteTag =
      NewCommand(this, "actPasteTag", "PasteTag", "Paste Tag", ShortCut('V', TShiftState{ssCtrl}), "", copyPaste);
  actPasteTag->SetTag(2);
  // Checked again as the key comes, before any idle update has seen the focus move.
  for (TAction* a : {actCopyTag, actPasteTag})
    a->OnUpdate = [a](TObject*) {
      if (TextBoxFocused()) a->SetEnabled(false);
    };

  // The Edit menu after the File menu.
  mnuEdit = new TTbrSubmenuItem(nullptr);
  mnuEdit->SetName("mnuEdit");
  mnuEdit->SetCaption("&Edit");
  Main_Menu->Items()->Insert(Main_Menu->Items()->IndexOf(mnuFile) + 1, mnuEdit);
  AddCommandItems(mnuEdit, {actShowTagEditor, nullptr, actCopyTag, actPasteTag});

  // The Tools menu's export and extraction items gather in "Export tools", which the batch
  // commands made; the simple editor's bar shows it too.

  tbt_editor = new TTbrToolbar(this);
  tbt_editor->SetName("tbt_editor");
  tbt_editor->SetCaption("Select / Edit");
  tbt_editor->HideWhenInactive = false;
  tbt_editor->SetDockRow(3);
  tbt_editor->SetDockPos(0);
  // Listed by the Toolbars menu.
  tbt_editor->SetTag(5);
  tbt_editor->SetImages(Img_16x16);
  tbt_editor->SetParent(TBDockUp);
  AddCommandItems(tbt_editor->Items(),
                  {actShowTagEditor, actSaveTag, act_DeleteTag, nullptr, actCopyTag, actPasteTag, nullptr, actPrevFile,
                   actNextFile});
}

void TFormMain::ShowTagEditorExecute() {
  if (!AudioFile || NoFilesSelected()) return;
  SelectChildFiles();
  std::unique_ptr<TFormTagEditor> editor(new TFormTagEditor(this));
  if (ExecuteDialogForm(*editor) == mrOk) editor->SaveTag();
}

bool TFormMain::TextBoxFocused() {
  HWND focus = GetFocus();
  return focus && (SendMessageW(focus, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) != 0;
}

void TFormMain::CopyTagExecute(int Tag) {
  TGroveNode* row = LIST_Main->FocusedNode();
  if (!row || !AudioFile) return;
  const std::u16string file = UTF8ToWide(NodeData(row)->FullFileName);
  AudioFile->FileName = file;
  if (Tag == 1) {
    if (!AudioFile->LoadFile()) return;
    *CopiedTag = AudioFile->Tag;
    const std::string track = CopiedTag->Track.str(), title = WideToUTF8(CopiedTag->Title);
    actPasteTag->SetCaption("Paste Tag: " + track + " " + title);
    actPasteTag->SetHint("Paste Tag( Track:" + track + " Title:" + title + " Artist:" + WideToUTF8(CopiedTag->Artist) +
                         " Album:" + WideToUTF8(CopiedTag->Album) + " )");
    return;
  }
  // The chooser first: the file is loaded right before its save, so nothing the window
  // does meanwhile can move the engine to another file.
  AudioFile->SelectNoFields(AudioFile->Fields);
  TTagFieldMask chosen;
  AudioFile->ChooseFieldsDefault(chosen);
  bool any = false;
  for (int f = 0; f < TagFieldCount; ++f) any = any || chosen[f];
  // Cancelled, or nothing ticked: the file is not touched.
  if (!any) return;
  AudioFile->Failures.clear();
  AudioFile->FileName = file;
  if (!AudioFile->LoadFile()) {
    AudioFile->Failures.push_back({file, AudioFile->LoadFailure()});
  } else {
    AudioFile->Tag = *CopiedTag;
    AudioFile->Fields = chosen;
    if (!AudioFile->SaveFile()) AudioFile->Failures.push_back({file, AudioFile->SaveFailure()});
  }
  actQuickRefresh->Execute();
  ReportFailures("Can not Save Tag to file: ");
}

void TFormMain::ShowRefreshedRow() {
  // The refresh re-read the row in place (or rebuilt the list, which let go of it). Over
  // several rows the boxes show the focused one, as a focus change shows it.
  if (QuickEditorRow) {
    SetQuickEditorFromRow(*NodeData(QuickEditorRow));
    return;
  }
  TGroveNode* focused = LIST_Main->FocusedNode();
  if (focused && QuickEditorInUse() && NodeData(focused)->NodeKind == NODE_FILE)
    SetQuickEditorFromRow(*NodeData(focused));
}
