// What the options dialog and the tag editors share: the engine windows' placing helpers,
// with plain buttons in place of the themed popup button, whose header cannot meet the file
// list's in one unit (the editors are built beside the main window). GUI thread.
#pragma once

#include <string>

#include "engine/forms/FormParts.h"

namespace appforms {

using engineforms::Place;
using engineforms::PlaceCheck;
using engineforms::PlaceGroup;
using engineforms::PlaceHeading;
using engineforms::PlaceLabel;
using engineforms::PlaceRadio;
using engineforms::THeading;

TButton* PlaceButton(TComponent* Owner, TWinControl* Parent, const std::string& Caption, int X, int Y, int W,
                     int Tag = 0, TModalResult Result = mrNone);

// A fixed dialog centred on the screen in the program's font.
inline void SetUpDialog(TForm* Form, const std::string& Name, const std::string& Caption, int Width, int Height) {
  engineforms::SetUpDialog(Form, Name, Caption, bsDialog, Width, Height);
}
// Key preview on: Enter closes with OK (when asked), Escape with Cancel.
inline void SetDialogKeys(TForm* Form, bool Enter) { engineforms::SetDialogKeys(Form, Enter, true); }
// A message box with the error icon and one OK button.
void ShowError(const std::string& Text);

}  // namespace appforms
