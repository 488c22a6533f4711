// The lyrics viewer and editor: one wide rich edit that shows a lyrics text, or a rich-text
// file formatted, and gives back the edited text as plain text. Enter in the editor is a
// line break; Ctrl+Enter anywhere, and Enter anywhere else, close with OK; Escape cancels.
// GUI thread.
#pragma once

#include "engine/QUMA_LYRICS.h"
#include "engine/forms/FormParts.h"
#include "uni/UniComCtrls.h"
#include "hue/controls/HuePopBtn.h"

// Shows Model's RichText (when there is any) formatted, else its Text, modally (through
// ExecuteDialogForm, so tests answer it); on OK Model.Text becomes the editor's whole text
// as plain text with CR LF breaks and the answer is true. Cancel leaves Model as it was.
// A RichText the reader cannot take opens as plain text.
bool ShowLyricsViewer(TLyricsViewerModel& Model);

// Sizeable, on top of other windows and centred on the screen; the controls belong to it.
class TFormLyricsViewer : public TForm {
public:
  explicit TFormLyricsViewer(TComponent* AOwner);
  std::string ClassName() const override { return "TFormLyricsViewer"; }

  engineforms::THeading Heading;
  TUniRichEdit* RE = nullptr;  // plain text when created; both scroll bars
  THuePopupButton* btOK = nullptr;
  THuePopupButton* btCancel = nullptr;

  // Empties the editor, then shows the model's rich text or its text.
  void Load(const TLyricsViewerModel& Model);
  // The editor's whole text, as plain text.
  void Store(TLyricsViewerModel& Model);
  void FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
};
