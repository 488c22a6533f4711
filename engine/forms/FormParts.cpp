// The shared parts of the engine's windows.
#include "engine/forms/FormParts.h"
#include "hue/controls/HueCombos.h"
#include "hue/controls/HuePopBtn.h"

namespace engineforms {

// Sets only the position and no width or height, unlike Place, so the size is left to the label
// and its caption.
TLabel* PlaceLabel(TComponent* Owner, TWinControl* Parent, const std::string& Caption, int X, int Y) {
  auto* l = new TLabel(Owner);
  l->SetParent(Parent);
  l->SetCaption(Caption);
  l->SetLeft(X);
  l->SetTop(Y);
  return l;
}

namespace {

// The shared body of PlaceCheck and PlaceRadio, which differ only in the control's class. The
// height is fixed at 17, so rows spaced 20 or more apart do not overlap.
template <class T>
T* PlaceCheckItem(TComponent* Owner, TWinControl* Parent, const std::u16string& Caption, int X, int Y, int W, int Tag) {
  auto* c = Place<T>(Owner, Parent, X, Y, W, 17);
  c->SetCaption(Caption);
  c->SetTag(Tag);
  return c;
}

}  // namespace

THueCheckBox* PlaceCheck(TComponent* Owner, TWinControl* Parent, const std::u16string& Caption, int X, int Y, int W,
                         int Tag) {
  return PlaceCheckItem<THueCheckBox>(Owner, Parent, Caption, X, Y, W, Tag);
}

THueRadioButton* PlaceRadio(TComponent* Owner, TWinControl* Parent, const std::u16string& Caption, int X, int Y, int W,
                            int Tag) {
  return PlaceCheckItem<THueRadioButton>(Owner, Parent, Caption, X, Y, W, Tag);
}

// A Result other than mrNone makes a click end the modal window with that answer. With the default
// mrNone the window stays open and the button needs an OnClick handler, which can tell buttons
// apart by Tag.
THuePopupButton* PlaceButton(TComponent* Owner, TWinControl* Parent, const std::u16string& Caption, int X, int Y, int W,
                             int Tag, TModalResult Result) {
  auto* b = Place<THuePopupButton>(Owner, Parent, X, Y, W, 25);
  b->SetCaption(Caption);
  b->SetTag(Tag);
  b->ModalResult = Result;
  return b;
}

THueGroupBox* PlaceGroup(TComponent* Owner, TWinControl* Parent, const std::u16string& Caption, int X, int Y, int W,
                         int H, bool CheckBox) {
  auto* g = Place<THueGroupBox>(Owner, Parent, X, Y, W, H);
  g->SetCaption(Caption);
  if (CheckBox) {
    g->SetShowCheckBox(true);
    g->SetCheckBoxChecked(false);
  }
  return g;
}

// Does not go through Place, because AutoSize has to be off before the bounds are set for the
// height of 21 to hold.
THueComboBox* PlaceCombo(TComponent* Owner, TWinControl* Parent, int X, int Y, int W, bool PickOnly) {
  auto* c = new THueComboBox(Owner);
  c->SetParent(Parent);
  c->AutoSize = false;
  c->SetBounds(X, Y, W, 21);
  if (PickOnly) c->SetStyle(csDropDownList);
  return c;
}

// The gradient is placed before the title so that the title lies over it. The bevel starts at y =
// Height and is 2 high, so with the default height of 44 the form's own controls must start at 46
// or lower.
THeading PlaceHeading(TForm* Form, const std::string& Title, int Width, int Height) {
  THeading h;
  h.Gradient = Place<TFxGradient>(Form, Form, 0, 0, Width, Height);
  h.Gradient->SetStyle(gsHorizontal);
  h.Gradient->SetStartColor(clWhite);
  h.Gradient->SetEndColor(TColor(RGB(190, 208, 246)));
  // Centres a text line taken to be 16 high: a Height of 44 gives a top of 14.
  h.Title = PlaceLabel(Form, Form, Title, 14, (Height - 16) / 2);
  h.Title->SetTransparent(true);
  // Cut off from the form's font, so that the font set below is the title's own and does not
  // follow the form's.
  h.Title->SetParentFont(false);
  h.Title->Font()->SetName("Tahoma");
  h.Title->Font()->SetSize(10);
  h.Title->Font()->SetStyle(FontStyle(fsBold));
  h.Title->Font()->SetColor(TColor(RGB(20, 36, 82)));
  h.Line = Place<TBevel>(Form, Form, 0, Height, Width, 2);
  h.Line->SetShape(bsTopLine);
  return h;
}

// The form owns the labels but the panel is their parent, so their positions count from the
// panel's corner and they move with it. With alTop the panel keeps to the top edge and follows the
// form's width.
TInformation PlaceInformation(TForm* Form, const std::string& Text, int Width) {
  TInformation info;
  info.Panel = Place<TPanel>(Form, Form, 0, 0, Width, 46);
  info.Panel->SetAlign(alTop);
  info.Panel->SetColor(clWindow);
  info.Title = PlaceLabel(Form, info.Panel, "Information", 12, 6);
  info.Title->SetParentFont(false);
  info.Title->Font()->SetName("Tahoma");
  info.Title->Font()->SetSize(8);
  info.Title->Font()->SetStyle(FontStyle(fsBold));
  info.Text = PlaceLabel(Form, info.Panel, Text, 24, 24);
  return info;
}

// The size is set last, once the border and font are known. It is the client size, so Width and
// Height are the area in which the callers place controls, without the frame and caption.
void SetUpDialog(TForm* Form, const std::string& Name, const std::string& Caption, TFormBorderStyle Border, int Width,
                 int Height) {
  Form->SetName(Name);
  Form->SetCaption(Caption);
  Form->SetBorderStyle(Border);
  Form->SetPosition(poScreenCenter);
  Form->SetColor(clBtnFace);
  Form->Font()->SetName("Tahoma");
  Form->Font()->SetSize(8);
  Form->SetClientSize(Width, Height);
}

void SetDialogKeys(TForm* Form, bool Enter, bool Escape) {
  Form->SetKeyPreview(Enter || Escape);
  // This takes the form's only OnKeyPress slot, so a handler assigned later replaces these keys.
  // The flags are captured by value because the handler outlives this call. A key that closes the
  // form is set to 0, so the focused control does not get it as well.
  Form->OnKeyPress = [Form, Enter, Escape](TObject*, char16_t& Key) {
    if (Enter && Key == u'\r') {
      Form->SetModalResult(mrOk);
      Key = 0;
    } else if (Escape && Key == 27) {
      Form->SetModalResult(mrCancel);
      Key = 0;
    }
  };
}

// Goes by owner and not by parent, so boxes inside groups are reached too, as the Place helpers
// are given the form as owner. Components of other kinds are passed over, and a tag outside 1 to 3
// changes nothing.
void SetAllChecks(TComponent* Form, std::intptr_t Tag) {
  for (int i = 0; i < Form->ComponentCount(); ++i) {
    auto* box = dynamic_cast<THueCheckBox*>(Form->Components(i));
    if (!box) continue;
    if (Tag == 1) box->SetChecked(true);
    if (Tag == 2) box->SetChecked(false);
    if (Tag == 3) box->SetChecked(!box->GetChecked());
  }
}

}  // namespace engineforms
