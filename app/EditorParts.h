// What the options dialog and the tag editors share: placing their controls, the gradient
// heading and the dialog keys. Plain buttons only: the themed popup button's header
// cannot meet the file list's in one unit, and the editors are built beside the main
// window. GUI thread.
#pragma once

#include <string>

#include "fx/FxGrad.h"
#include "hue/controls/HueCheckCtl.h"
#include "hue/controls/HueGroupBox.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"

namespace appforms {

// A control owned by Owner, shown in Parent at the given bounds.
template <class T>
T* Place(TComponent* Owner, TWinControl* Parent, int X, int Y, int W, int H) {
  T* c = new T(Owner);
  c->SetParent(Parent);
  c->SetBounds(X, Y, W, H);
  return c;
}

TLabel* PlaceLabel(TComponent* Owner, TWinControl* Parent, const std::string& Caption, int X, int Y);
THueCheckBox* PlaceCheck(TComponent* Owner, TWinControl* Parent, const std::u16string& Caption, int X, int Y, int W,
                         int Tag = 0);
THueRadioButton* PlaceRadio(TComponent* Owner, TWinControl* Parent, const std::u16string& Caption, int X, int Y, int W,
                            int Tag);
TButton* PlaceButton(TComponent* Owner, TWinControl* Parent, const std::string& Caption, int X, int Y, int W,
                     int Tag = 0, TModalResult Result = mrNone);
THueGroupBox* PlaceGroup(TComponent* Owner, TWinControl* Parent, const std::u16string& Caption, int X, int Y, int W,
                         int H);

// The gradient heading across the top of a form, its bold title and the line under it.
struct THeading {
  TFxGradient* Gradient = nullptr;
  TLabel* Title = nullptr;
  TBevel* Line = nullptr;
};
THeading PlaceHeading(TForm* Form, const std::string& Title, int Width, int Height = 44);

// A fixed dialog centred on the screen in the program's font.
void SetUpDialog(TForm* Form, const std::string& Name, const std::string& Caption, int Width, int Height);
// Key preview on: Enter closes with OK (when asked), Escape with Cancel.
void SetDialogKeys(TForm* Form, bool Enter);
// A message box with the error icon and one OK button.
void ShowError(const std::string& Text);

}  // namespace appforms
