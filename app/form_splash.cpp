// The start-up splash picture and its label.
#include "app/form_splash.h"

#include "app/res/AppImages.h"

namespace {

// Text written straight onto the picture.
TLabel* SplashLabel(TSplashForm* Form, const std::string& Text, int Left, int Top, int Size, bool Bold, TColor Color) {
  auto* label = new TLabel(Form);
  label->SetParent(Form);
  label->SetTransparent(true);
  label->SetAutoSize(true);
  label->Font()->SetName("Tahoma");
  label->Font()->SetSize(Size);
  label->Font()->SetStyle(Bold ? FontStyle(fsBold) : TFontStyles(0));
  label->Font()->SetColor(Color);
  label->SetCaption(Text);
  label->SetLeft(Left);
  label->SetTop(Top);
  return label;
}

}  // namespace

TSplashForm::TSplashForm(TComponent* AOwner) : TForm(AOwner) {
  SetName("SplashForm");
  SetCaption("Norlith Tagvane");
  SetBorderStyle(bsNone);
  SetFormStyle(fsStayOnTop);
  SetPosition(poDesktopCenter);
  Image1 = new TImage(this);
  Image1->SetParent(this);
  app::LoadPicture(*Image1->Picture()->Bitmap(), app::RES_SPLASH);
  SetClientSize(Image1->Picture()->Width(), Image1->Picture()->Height());
  Image1->SetBounds(0, 0, ClientWidth(), ClientHeight());
  // The picture leaves room above and below its orange rule, and a darker strip at the bottom.
  // The name on two lines, its last just above the rule.
  LabelName = SplashLabel(this, "Norlith Tagvane", 234, 0, 22, true, clWhite);
  LabelName->SetAutoSize(false);
  LabelName->SetWordWrap(true);
  LabelName->SetLayout(tlBottom);
  LabelName->SetBounds(234, 36, 180, 82);
  LabelVersion = SplashLabel(this, "Version 2", 236, 132, 10, false, TColor(RGB(210, 225, 251)));
  LabelStatus = SplashLabel(this, "Starting...", 10, 219, 8, false, TColor(RGB(170, 190, 230)));
}
