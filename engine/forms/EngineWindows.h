// The engine's dialogs as windows: each call makes the window, draws the model in it,
// runs it through ExecuteDialogForm (so tests answer it with SetDialogAnswerer and drive
// it with windriver), writes the user's choices back into the model and frees it.
// GUI thread.
#pragma once

#include "engine/EngineDialogs.h"
#include "engine/maskEditor.h"

class TFormWizardHTML;

class TEngineWindows : public TEngineDialogs {
public:
  // OK gives true and the model holds the choices; Cancel gives false and leaves the
  // model as it was, except the track dialog's type and length, which are kept either way.
  bool TagFields(TTagFieldsModel& Model) override;
  bool TrackFormat(TTrackFormatModel& Model) override;
  bool ID3Sync(TID3SyncModel& Model) override;
  bool AdvWizard(TAdvWizardModel& Model) override;
  bool QuickRename(TRenameModel& Model) override;
  bool ReplaceWizard(TReplaceModel& Model) override;
  // The list edits reach the model (and its file) at once; OK keeps the mask line.
  bool MaskEditor(TMaskEditorModel& Model) override;
  // The themed folder dialog, starting at Folder; the chosen folder on OK.
  bool ChooseFolder(std::u16string& Folder) override;
  // The lyrics viewer/editor: OK gives the edited text back as plain text.
  bool LyricsViewer(TLyricsViewerModel& Model) override;
  // The CSV export wizard: "Export" gives true with the choices in the model.
  bool CSVWizard(TCSVWizardModel& Model) override;
  // The HTML export wizard, open until closed; its charset goes back into the wizard
  // whichever way it was closed.
  bool HTMLWizard(THTMLWizard& Wizard) override;
  // The open HTML wizard's browser shows the written preview; false without one.
  bool HTMLPreview(const std::u16string& FileName) override;

private:
  TFormWizardHTML* FOpenHTML = nullptr;
};
