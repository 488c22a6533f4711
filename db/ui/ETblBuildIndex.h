// TFormBuildIndex: the window ("Building indexes...") that shows a table's index build,
// and the engine-wide hook that shows, moves and frees it.
//
// Window thread only, like every form: the engine calls the hook on the thread that
// builds the index, which is the dataset's (user-interface) thread. Nothing here reports
// failure by result; the window layer's errors raise.
#pragma once

#include <cstdint>
#include <string>

#include "db/ui/ETblGauge.h"
#include "db/ui/ETblWindows.h"
#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"

class TFormBuildIndex : public TForm {
public:
  // A dialog-bordered window, 242 × 76 inside, "MS Sans Serif" -10, with lbTable; the
  // gauge comes with FormCreate.
  explicit TFormBuildIndex(TComponent* AOwner);
  ~TFormBuildIndex() override;
  std::string ClassName() const override { return "TFormBuildIndex"; }

  // The gauge (46, 49, 162 × 27, white to blue), owned by the window.
  void FormCreate();
  // Frees the gauge.
  void FormDestroy();

  TLabel* lbTable = nullptr;
  TTETGauge* Gauge = nullptr;
};

// The one index-build window of the engine (nil while no build shows), owned by the
// application object.
extern TFormBuildIndex* FormBuildIndex;

// ShowIndexBuildProgress (ETblWindows.h), the engine's IndexBuildWindowHook: pending
// messages processed; Start makes the window with TableName and shows it without making
// it modal; each report sets the gauge; Finish sets it a last time and frees the window.
