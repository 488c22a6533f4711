// What the engine's windows share: placing the themed controls, the gradient heading,
// the dialog keys and the check-box buttons. Used on the thread that runs the windows.
#pragma once

#include <string>

#include "fx/FxGrad.h"
#include "hue/controls/HueCheckCtl.h"
#include "hue/controls/HueGroupBox.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"

// Named only: the themed popup button's header and the tree's name the same enumerators,
// and the program's own dialogs place their controls with these helpers beside the tree.
class THueComboBox;
class THuePopupButton;

namespace engineforms {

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
THuePopupButton* PlaceButton(TComponent* Owner, TWinControl* Parent, const std::u16string& Caption, int X, int Y, int W,
                             int Tag = 0, TModalResult Result = mrNone);
// A group frame; with CheckBox a check box stands in its caption, unchecked.
THueGroupBox* PlaceGroup(TComponent* Owner, TWinControl* Parent, const std::u16string& Caption, int X, int Y, int W,
                         int H, bool CheckBox = false);
// An editable combo box (csDropDown), or a pick-only one.
THueComboBox* PlaceCombo(TComponent* Owner, TWinControl* Parent, int X, int Y, int W, bool PickOnly = false);

// The gradient heading across the top of a form: the gradient, its bold title and the
// bevel line under it.
struct THeading {
  TFxGradient* Gradient = nullptr;
  TLabel* Title = nullptr;
  TBevel* Line = nullptr;
};
THeading PlaceHeading(TForm* Form, const std::string& Title, int Width, int Height = 44);

// The export wizards' information panel across the top of a form: a white band with the
// bold "Information" and a line of text under it.
struct TInformation {
  TPanel* Panel = nullptr;
  TLabel* Title = nullptr;
  TLabel* Text = nullptr;
};
TInformation PlaceInformation(TForm* Form, const std::string& Text, int Width);

// A dialog form centred on the screen in the program's font.
void SetUpDialog(TForm* Form, const std::string& Name, const std::string& Caption, TFormBorderStyle Border, int Width,
                 int Height);
// The form sees keys first: Enter closes with OK, Escape with Cancel, each when asked.
void SetDialogKeys(TForm* Form, bool Enter, bool Escape = true);

// Every check box the form owns, by the clicking button's tag: 1 checks, 2 unchecks,
// 3 flips (disabled boxes too).
void SetAllChecks(TComponent* Form, std::intptr_t Tag);

}  // namespace engineforms
