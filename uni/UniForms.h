// The wide application hint and the wide form.
//
// TUniApplication keeps the application's hint as a wide shadow of Application->Hint()
// and, on every idle pass, sets it from the nearest wide hint (long part) of the control
// under the mouse, as the framework does for its 8-bit hint. One exists, owned by
// Application, made by the first wide control (or UniApplication()). The framework's hint
// window and status line show UTF-16 already, so no hint window, message hook or
// main-window hook is added. On the thread of the windows.
#pragma once

#include <string>

#include "platform/gui/Forms.h"
#include "uni/UniStdCtrls.h"

class TUniApplication : public TComponent {
public:
  explicit TUniApplication(TComponent* AOwner);
  ~TUniApplication() override;
  std::string ClassName() const override { return "TUniApplication"; }

  std::u16string WideHint();
  // Sets Application's hint (its OnHint handlers run) through the shadow rules.
  void SetWideHint(const std::u16string& Value);
  // The long part of the nearest wide hint of the control under the mouse.
  void RefreshWideHint();

private:
  std::u16string FHintShadow;
};

// The one TUniApplication, made on first use.
TUniApplication* UniApplication();

// A form with a wide caption and hint. Not for MDI forms.
class TUniForm : public TUniWinControlPart<TForm> {
public:
  explicit TUniForm(TComponent* AOwner) : TUniWinControlPart<TForm>(AOwner) { UniApplication(); }
  std::string ClassName() const override { return "TUniForm"; }

  std::u16string Caption() const { return ControlWideText(AsControl()); }
  void SetCaption(const std::u16string& Value) { SetControlWideText(this, Value); }
  // The framework's action update, then the wide application hint.
  void UpdateActions() override;

  PUBLISHED(TUniForm, TForm, PUBLISHED_PROPERTY_STORED(Caption, Caption, SetCaption, IsCaptionStored),
            PUBLISHED_PROPERTY_STORED(Hint, Hint, SetHint, IsHintStored))
};
