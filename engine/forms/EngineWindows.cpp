// TEngineWindows: each engine dialog made, filled from its model, run and read back.
#include "engine/forms/EngineWindows.h"

#include "engine/forms/FormAdvWizard.h"
#include "engine/forms/FormID3Syncronizator.h"
#include "engine/forms/FormLyricsViewer.h"
#include "engine/forms/FormRename.h"
#include "engine/forms/FormReplaceWizard.h"
#include "engine/forms/FormTagFields.h"
#include "engine/forms/FormWizardCSV.h"
#include "engine/forms/FormWizardHTML.h"
#include "engine/forms/Form_TrackFormat.h"
#include "engine/forms/maskEditor_Window.h"
#include "hue/controls/HueFolderDlg.h"
#include "platform/core/ScopeGuard.h"
#include "platform/gui/Dialogs.h"
#include "tags/Unicode.h"

namespace {

// Makes the window, loads the model, runs it; on OK the window's choices go back.
template <class TWindow, class TModel>
bool RunDialog(TModel& Model) {
  TWindow window(nullptr);
  window.Load(Model);
  const bool ok = ExecuteDialogForm(window) == mrOk;
  if (ok) window.Store(Model);
  return ok;
}

}  // namespace

bool TEngineWindows::TagFields(TTagFieldsModel& Model) { return RunDialog<TFormTagFields>(Model); }

bool TEngineWindows::TrackFormat(TTrackFormatModel& Model) {
  TForm_TrackFormat window(nullptr);
  window.Load(Model);
  const bool ok = ExecuteDialogForm(window) == mrOk;
  if (ok) {
    window.Store(Model);
  } else {
    // The remembered format is what the dialog showed, also after Close.
    TTrackFormatModel shown = Model;
    window.Store(shown);
    Model.Single = shown.Single;
    Model.Length = shown.Length;
  }
  return ok;
}

bool TEngineWindows::ID3Sync(TID3SyncModel& Model) { return RunDialog<TFormID3Syncronizator>(Model); }

bool TEngineWindows::AdvWizard(TAdvWizardModel& Model) { return RunDialog<TFormAdvWizard>(Model); }

bool TEngineWindows::QuickRename(TRenameModel& Model) { return RunDialog<TFormRename>(Model); }

bool TEngineWindows::ReplaceWizard(TReplaceModel& Model) { return RunDialog<TFormReplaceWizard>(Model); }

bool TEngineWindows::MaskEditor(TMaskEditorModel& Model) {
  TForm_MaskEditor window(nullptr, Model);
  const bool ok = ExecuteDialogForm(window) == mrOk;
  window.Pull();
  return ok;
}

bool TEngineWindows::ChooseFolder(std::u16string& Folder) {
  // The framework's folder selection: a typed folder that is missing is made after a Yes.
  std::string folder = WideToUTF8(Folder);
  if (!SelectDirectory("Select folder", "/", folder)) return false;
  Folder = UTF8ToWide(folder);
  return true;
}

bool TEngineWindows::LyricsViewer(TLyricsViewerModel& Model) { return ShowLyricsViewer(Model); }

bool TEngineWindows::CSVWizard(TCSVWizardModel& Model) { return RunDialog<TFormWizardCSV>(Model); }

bool TEngineWindows::HTMLWizard(THTMLWizard& Wizard) {
  TFormWizardHTML window(nullptr, Wizard);
  TFormWizardHTML* outer = FOpenHTML;
  FOpenHTML = &window;
  auto restore = core::OnScopeExit([&] { FOpenHTML = outer; });
  ExecuteDialogForm(window);
  window.Pull();
  return true;
}

bool TEngineWindows::HTMLPreview(const std::u16string& FileName) {
  if (!FOpenHTML) return false;
  FOpenHTML->ShowPreview(FileName);
  return true;
}
