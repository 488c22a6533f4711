// The placing helpers the options dialog and the tag editors share: plain buttons and the error
// box.
#include "app/EditorParts.h"

#include "platform/gui/Dialogs.h"

namespace appforms {

TButton* PlaceButton(TComponent* Owner, TWinControl* Parent, const std::string& Caption, int X, int Y, int W, int Tag,
                     TModalResult Result) {
  auto* b = Place<TButton>(Owner, Parent, X, Y, W, 25);
  b->SetCaption(Caption);
  b->SetTag(Tag);
  b->SetModalResult(Result);
  return b;
}

void ShowError(const std::string& Text) {
  MessageBoxA(Application->Handle(), Text.c_str(), Application->Title.c_str(), MB_OK | MB_ICONERROR);
}

}  // namespace appforms
