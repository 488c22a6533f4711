// The progress window's Stop area and its dragging by the mouse.
#include "app/form_search_splash.h"

#include <initializer_list>

#include "app/res/AppImages.h"

TFormSearchSplash::TFormSearchSplash(TComponent* AOwner) : TForm(AOwner) {
  SetName("FormSearchSplash");
  SetCaption("Norlith Tagvane");
  SetBorderStyle(bsNone);
  SetPosition(poDesktopCenter);
  SetClientSize(312, 100);
  Image1 = new TImage(this);
  Image1->SetParent(this);
  Image1->SetBounds(0, 0, 312, 100);
  app::LoadPicture(*Image1->Picture()->Bitmap(), app::RES_PROGRESS);

  // The heading band of the picture carries the product name.
  LabelName = new TLabel(this);
  LabelName->SetParent(this);
  LabelName->SetTransparent(true);
  LabelName->Font()->SetName("Tahoma");
  LabelName->Font()->SetSize(9);
  LabelName->Font()->SetStyle(FontStyle(fsBold));
  LabelName->Font()->SetColor(clWhite);
  LabelName->SetCaption("Norlith Tagvane");
  LabelName->SetBounds(42, 8, 180, 16);
  LabelInfo = new TLabel(this);
  LabelInfo->SetParent(this);
  LabelInfo->SetTransparent(true);
  LabelInfo->Font()->SetName("Tahoma");
  LabelInfo->Font()->SetSize(8);
  LabelInfo->Font()->SetColor(TColor(RGB(30, 52, 116)));
  LabelInfo->SetCaption("Please wait...");
  LabelInfo->SetBounds(16, 33, 196, 14);

  // Inside the sunken frame the picture draws around it.
  GScaner = new TGauge(this);
  GScaner->SetParent(this);
  GScaner->SetBounds(16, 50, 196, 24);
  GScaner->SetBorder(false);
  GScaner->Font()->SetName("Verdana");
  GScaner->Font()->SetSize(8);
  GScaner->Font()->SetStyle(FontStyle(fsBold) | FontStyle(fsItalic));
  GScaner->Font()->SetColor(clWhite);
  GScaner->SetBackColor(TColor(RGB(123, 154, 234)));
  GScaner->SetForeColor(TColor(RGB(210, 225, 251)));

  // Over the picture's Stop button: its sign is drawn there, the label writes the word.
  LBStop = new TLabel(this);
  LBStop->SetParent(this);
  LBStop->SetTransparent(true);
  LBStop->SetAutoSize(false);
  LBStop->SetAlignment(taCenter);
  LBStop->SetLayout(tlBottom);
  LBStop->Font()->SetName("Tahoma");
  LBStop->Font()->SetSize(8);
  LBStop->Font()->SetStyle(FontStyle(fsBold));
  LBStop->Font()->SetColor(TColor(RGB(30, 52, 116)));
  LBStop->SetCaption("Stop");
  LBStop->SetBounds(226, 40, 72, 42);
  LBStop->SetCursor(crHandPoint);
  LBStop->OnClick = [this](TObject* Sender) { LBStopClick(Sender); };

  // The window is dragged by any part of it but the Stop area.
  for (TControl* c : std::initializer_list<TControl*>{this, Image1, LabelName, LabelInfo, GScaner}) {
    c->OnMouseDown = [this](TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y) {
      FormMouseDown(Sender, Button, Shift, X, Y);
    };
    c->OnMouseMove = [this](TObject* Sender, TShiftState Shift, int X, int Y) { FormMouseMove(Sender, Shift, X, Y); };
    c->OnMouseUp = [this](TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y) {
      FormMouseUp(Sender, Button, Shift, X, Y);
    };
  }
}

void TFormSearchSplash::LBStopClick(TObject*) {
  if (OnCancelOperation) OnCancelOperation();
  if (OnEnableMainControls) OnEnableMainControls(true);
  Close();
}

void TFormSearchSplash::FormMouseDown(TObject*, TMouseButton Button, TShiftState, int, int) {
  if (Button != mbLeft) return;
  GetCursorPos(&FDragFrom);
  FDragging = true;
}

void TFormSearchSplash::FormMouseUp(TObject*, TMouseButton Button, TShiftState, int, int) {
  if (Button == mbLeft) FDragging = false;
}

void TFormSearchSplash::FormMouseMove(TObject*, TShiftState Shift, int, int) {
  // A press elsewhere carried in over the window starts nothing.
  if (!FDragging || !Shift.Contains(ssLeft)) return;
  POINT to;
  GetCursorPos(&to);
  SetBounds(Left() + to.x - FDragFrom.x, Top() + to.y - FDragFrom.y, Width(), Height());
  FDragFrom = to;
}
