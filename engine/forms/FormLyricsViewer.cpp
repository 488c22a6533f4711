// The lyrics viewer: loading plain or rich text, giving the edit back as plain text, and its keys.
#include "engine/forms/FormLyricsViewer.h"

#include "platform/gui/Dialogs.h"

using namespace engineforms;

namespace {

constexpr int ViewerWidth = 420, ViewerHeight = 400;

}  // namespace

TFormLyricsViewer::TFormLyricsViewer(TComponent* AOwner) : TForm(AOwner) {
  SetUpDialog(this, "FormLyricsViewer", "Lyrics viewer / editor", bsSizeable, ViewerWidth, ViewerHeight);
  SetFormStyle(fsStayOnTop);
  SetKeyPreview(true);
  Heading = PlaceHeading(this, "Lyrics Viewer / Editor", ViewerWidth);
  Heading.Gradient->SetAnchors(TAnchors{akLeft, akTop, akRight});
  Heading.Line->SetAnchors(TAnchors{akLeft, akTop, akRight});
  RE = Place<TUniRichEdit>(this, this, 8, 54, ViewerWidth - 16, ViewerHeight - 54 - 42);
  RE->SetName("RE");
  RE->SetPlainText(true);
  RE->SetScrollBars(ssBoth);
  RE->SetAnchors(TAnchors{akLeft, akTop, akRight, akBottom});
  btOK = PlaceButton(this, this, u"OK", ViewerWidth - 166, ViewerHeight - 33, 75, 0, mrOk);
  btOK->SetName("btOK");
  btOK->SetAnchors(TAnchors{akRight, akBottom});
  btCancel = PlaceButton(this, this, u"Cancel", ViewerWidth - 83, ViewerHeight - 33, 75, 0, mrCancel);
  btCancel->SetName("btCancel");
  btCancel->SetAnchors(TAnchors{akRight, akBottom});
  OnKeyDown = [this](TObject* Sender, WORD& Key, TShiftState Shift) { FormKeyDown(Sender, Key, Shift); };
  // Ctrl+Enter also types a line feed; the key has closed the window already.
  OnKeyPress = [](TObject*, char16_t& Key) {
    if (Key == u'\n') Key = 0;
  };
  OnActivate = [this](TObject*) {
    if (btOK->CanFocus()) btOK->SetFocus();
  };
}

void TFormLyricsViewer::Load(const TLyricsViewerModel& Model) {
  RE->Clear();
  if (!Model.RichText.empty()) {
    RE->SetPlainText(false);
    TStringStream bytes(Model.RichText);
    try {
      RE->Lines()->LoadFromStream(bytes);
      return;
    } catch (const Exception&) {
      // Not rich text after all: shown as it is below.
    }
    RE->SetPlainText(true);
    RE->SetText(AnsiToWide(Model.RichText));
    return;
  }
  RE->SetText(Model.Text);
}

void TFormLyricsViewer::Store(TLyricsViewerModel& Model) {
  // The window's text is the plain text of rich content too.
  Model.Text = RE->Text();
}

void TFormLyricsViewer::FormKeyDown(TObject*, WORD& Key, TShiftState Shift) {
  if (Key == VK_ESCAPE) {
    SetModalResult(mrCancel);
    Key = 0;
  } else if (Key == VK_RETURN && (Shift.Contains(ssCtrl) || ActiveControl() != RE)) {
    // Enter in the editor is a line break of the lyrics.
    SetModalResult(mrOk);
    Key = 0;
  }
}

bool ShowLyricsViewer(TLyricsViewerModel& Model) {
  TFormLyricsViewer viewer(nullptr);
  viewer.Load(Model);
  if (ExecuteDialogForm(viewer) != mrOk) return false;
  viewer.Store(Model);
  return true;
}
