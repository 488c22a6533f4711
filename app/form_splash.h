// TSplashForm: the picture shown while the program starts, from before the main window
// is made until it is ready; then hidden and freed.
#pragma once

#include <string>

#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"

// Borderless, stay-on-top, centred on the desktop, caption "Norlith Tagvane": the
// picture SPLASH with the product name written over it. Its controls are owned by the
// form. Made, shown and freed on the thread that runs the windows; a missing picture
// raises EResNotFound from the constructor.
class TSplashForm : public TForm {
public:
  explicit TSplashForm(TComponent* AOwner);
  std::string ClassName() const override { return "TSplashForm"; }

  TImage* Image1 = nullptr;
  TLabel* LabelName = nullptr;
  TLabel* LabelVersion = nullptr;
  TLabel* LabelStatus = nullptr;
};
