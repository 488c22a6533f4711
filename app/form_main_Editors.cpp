// The launches of the advanced and the ID3v1/ID3v2 tag editors and of the options dialog,
// the write of a TTagSynchronizator into the selection, and the editors' shared
// "Save and Prev/Next" step.
#include <string>

#include "app/form_adv_tag_editor.h"
#include "app/form_id3v1_id3v2.h"
#include "app/form_main.h"
#include "app/form_options.h"
#include "engine/QUMA.h"
#include "engine/forms/EngineWindows.h"
#include "grove/GroveTrees.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Menus.h"
#include "settings/QorOptions.h"
#include "toolbars/TbrItem.h"

namespace {

TAction* EditorAction(TFormMain* Form, TActionList* List, const char* Name, const char* Caption, const char* Category,
                      TShortCut Key, TNotifyEvent OnExecute) {
  auto* action = new TAction(Form);
  action->SetName(Name);
  action->SetCaption(Caption);
  action->SetHint(Caption);
  action->SetCategory(Category);
  action->SetShortCut(Key);
  action->OnExecute = std::move(OnExecute);
  action->SetActionList(List);
  return action;
}

void EditorMenuItem(TTbrCustomItem* Into, TAction* Action) {
  auto* item = new TTbrItem(nullptr);
  item->SetAction(Action);
  Into->Add(item);
}

}  // namespace

void TFormMain::CreateEditorCommands() {
  actAdvTagEditor = EditorAction(this, ActionList1, "actAdvTagEditor", "Advanced Tag Editor", "TagEditor",
                                 ShortCut(VK_F2, TShiftState{ssAlt}), [this](TObject*) { AdvTagEditorExecute(); });
  actTagEditor_V1V2 = EditorAction(this, ActionList1, "actTagEditor_V1V2", "Tag Editor (ID3v1 and ID3v2)", "TagEditor",
                                   ShortCut(VK_F3, TShiftState{ssAlt}), [this](TObject*) { TagEditorV1V2Execute(); });
  actOptions = EditorAction(this, ActionList1, "actOptions", "Program Options", "Navigate", VK_F12,
                            [this](TObject*) { OptionsExecute(); });
  auto* separator = new TTbrSeparatorItem(nullptr);
  mnuTools->Add(separator);
  EditorMenuItem(mnuTools, actAdvTagEditor);
  EditorMenuItem(mnuTools, actTagEditor_V1V2);
  mnuTools->Add(new TTbrSeparatorItem(nullptr));
  EditorMenuItem(mnuTools, actOptions);
}

void TFormMain::EnsureEngineDialogs() {
  if (!AudioFile || AudioFile->Dialogs) return;
  if (!EngineWindows) EngineWindows = std::make_unique<TEngineWindows>();
  AudioFile->Dialogs = EngineWindows.get();
}

// A save over the collected files: busy and refreshed after, or silent inside an editor's
// round, then reported as every save is.
void TFormMain::RunSaveBatch(int Count, const std::function<void()>& Save) {
  BeginBatch();
  TBatchEnd end;
  if (SilentSave) {
    Save();
    end = EndBatch();
  } else {
    {
      TBusyScope busy(*this, Count);
      Save();
    }
    end = EndBatch();
    actQuickRefresh->Execute();
  }
  ReportBatch(end, "Can not Save Tag to file: ", "saved");
}

void TFormMain::WriteTagSynchronizator(const TTagSynchronizator& Sync) {
  if (!AudioFile) return;
  CollectSelectedFiles();
  const int count = AudioFile->Files.Count();
  if (count == 0) {
    SetStatusText("OK.");
    return;
  }
  RunSaveBatch(count, [this, &Sync] { AudioFile->ApplySync(Sync); });
}

void TFormMain::EditorSaveAndMove(bool Forward, bool MultiFile, const std::function<void()>& Save) {
  const bool ask = Options->DLG_SaveTags;
  if (!MultiFile) Options->DLG_SaveTags = false;
  SilentSave = true;
  struct TPutBack {
    TFormMain& Form;
    bool Ask;
    ~TPutBack() {
      Form.SilentSave = false;
      Form.Options->DLG_SaveTags = Ask;
    }
  } putBack{*this, ask};
  Save();
  (Forward ? actNextFile : actPrevFile)->Execute();
}

void TFormMain::AdvTagEditorExecute() {
  if (!AudioFile || NoFilesSelected()) return;
  SelectChildFiles();
  EnsureEngineDialogs();
  TFormAdvTagEditor editor(this);
  const int result = ExecuteDialogForm(editor);
  // The page is remembered however the editor closed.
  Options->ATE_ActuveTab = editor.PAGES->ActivePageIndex();
  if (result == mrOk) editor.SaveTag();
}

void TFormMain::TagEditorV1V2Execute() {
  if (!AudioFile || NoFilesSelected()) return;
  SelectChildFiles();
  EnsureEngineDialogs();
  TFormID3v1ID3v2 editor(this);
  if (ExecuteDialogForm(editor) == mrOk) editor.SaveTags();
}

void TFormMain::OptionsExecute() {
  TFormOptions dialog(this);
  dialog.LoadFromOptions(*Options);
  if (ExecuteDialogForm(dialog) != mrOk) return;
  dialog.StoreToOptions(*Options);
  // SaveSettings copies the engine's tag mode back into DefaultID3: the engine takes the
  // dialog's choice first, or the choice would be lost.
  if (AudioFile) AudioFile->SetTagMode(Options->DefaultID3 == 1 ? 1 : 2);
  SaveSettings();
  // A save point: the confirmed options reach the disk now, not only at the close.
  std::string problem;
  if (!WriteSettingsFiles(problem)) NoteKeptFile(problem);
  ApplySettings();
}
