#include "app/EditorParts.h"

#include "platform/gui/Dialogs.h"

namespace appforms {

TLabel* PlaceLabel(TComponent* Owner, TWinControl* Parent, const std::string& Caption, int X, int Y) {
  auto* l = new TLabel(Owner);
  l->SetParent(Parent);
  l->SetCaption(Caption);
  l->SetLeft(X);
  l->SetTop(Y);
  return l;
}

namespace {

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

TButton* PlaceButton(TComponent* Owner, TWinControl* Parent, const std::string& Caption, int X, int Y, int W, int Tag,
                     TModalResult Result) {
  auto* b = Place<TButton>(Owner, Parent, X, Y, W, 25);
  b->SetCaption(Caption);
  b->SetTag(Tag);
  b->SetModalResult(Result);
  return b;
}

THueGroupBox* PlaceGroup(TComponent* Owner, TWinControl* Parent, const std::u16string& Caption, int X, int Y, int W,
                         int H) {
  auto* g = Place<THueGroupBox>(Owner, Parent, X, Y, W, H);
  g->SetCaption(Caption);
  return g;
}

THeading PlaceHeading(TForm* Form, const std::string& Title, int Width, int Height) {
  THeading h;
  h.Gradient = Place<TFxGradient>(Form, Form, 0, 0, Width, Height);
  h.Gradient->SetStyle(gsHorizontal);
  h.Gradient->SetStartColor(clWhite);
  h.Gradient->SetEndColor(TColor(RGB(190, 208, 246)));
  h.Title = PlaceLabel(Form, Form, Title, 14, (Height - 16) / 2);
  h.Title->SetTransparent(true);
  h.Title->SetParentFont(false);
  h.Title->Font()->SetName("Tahoma");
  h.Title->Font()->SetSize(10);
  h.Title->Font()->SetStyle(FontStyle(fsBold));
  h.Title->Font()->SetColor(TColor(RGB(20, 36, 82)));
  h.Line = Place<TBevel>(Form, Form, 0, Height, Width, 2);
  h.Line->SetShape(bsTopLine);
  return h;
}

void SetUpDialog(TForm* Form, const std::string& Name, const std::string& Caption, int Width, int Height) {
  Form->SetName(Name);
  Form->SetCaption(Caption);
  Form->SetBorderStyle(bsDialog);
  Form->SetPosition(poScreenCenter);
  Form->SetColor(clBtnFace);
  Form->Font()->SetName("Tahoma");
  Form->Font()->SetSize(8);
  Form->SetClientSize(Width, Height);
}

void SetDialogKeys(TForm* Form, bool Enter) {
  Form->SetKeyPreview(true);
  Form->OnKeyPress = [Form, Enter](TObject*, char16_t& Key) {
    if (Enter && Key == u'\r') {
      Form->SetModalResult(mrOk);
      Key = 0;
    } else if (Key == 27) {
      Form->SetModalResult(mrCancel);
      Key = 0;
    }
  };
}

void ShowError(const std::string& Text) {
  MessageBoxA(Application->Handle(), Text.c_str(), Application->Title.c_str(), MB_OK | MB_ICONERROR);
}

}  // namespace appforms
