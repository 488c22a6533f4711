// The "Building indexes..." window and the hook through which the engine shows it during an index
// build.
#include "db/ui/ETblBuildIndex.h"

// Shows an index build to the user through one window held in this pointer. A start report
// replaces any earlier window, and later reports move its gauge. The finish report frees the
// window and clears the pointer, so a stray report afterwards only runs pending messages.
TFormBuildIndex* FormBuildIndex = nullptr;

TFormBuildIndex::TFormBuildIndex(TComponent* AOwner) : TForm(AOwner) {
  SetName("FormBuildIndex");
  SetCaption("Building indexes...");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetColor(clBtnFace);
  Font()->SetName("MS Sans Serif");
  Font()->SetHeight(-10);
  SetClientSize(242, 76);
  lbTable = new TLabel(this);
  lbTable->SetParent(this);
  lbTable->SetAutoSize(false);
  lbTable->SetAlignment(taCenter);
  lbTable->SetBounds(46, 13, 163, 13);
  FormCreate();
}

TFormBuildIndex::~TFormBuildIndex() { FormDestroy(); }

void TFormBuildIndex::FormCreate() {
  Gauge = new TTETGauge(this);
  Gauge->SetParent(this);
  Gauge->SetBounds(46, 49, 162, 27);
  Gauge->SetColor1(clWhite);
  Gauge->SetColor2(TColor(RGB(0, 0, 255)));
}

void TFormBuildIndex::FormDestroy() {
  delete Gauge;
  Gauge = nullptr;
}

void ShowIndexBuildProgress(const std::string& TableName, bool Start, bool Finish, std::int32_t PercentDone) {
  if (Application) Application->ProcessMessages();
  if (Start) {
    delete FormBuildIndex;
    FormBuildIndex = new TFormBuildIndex(Application);
    FormBuildIndex->lbTable->SetCaption(TableName);
    // A new gauge stands at 1 in a range of 1 to 100, so a start at 0 or 1 percent is normally
    // ignored and its initial text stays.
    FormBuildIndex->Gauge->SetProgress(PercentDone);
    FormBuildIndex->Show();
    return;
  }
  if (!FormBuildIndex) return;
  FormBuildIndex->Gauge->SetProgress(PercentDone);
  if (Finish) {
    delete FormBuildIndex;
    FormBuildIndex = nullptr;
  }
}
