// TUniApplication and TUniForm.
#include "uni/UniForms.h"

#include "platform/core/CodePages.h"

namespace {
// Keeps the application's hint in step with the control under the mouse. Both the idle event and a
// form's action update lead to RefreshWideHint, which writes through a wide shadow of
// Application->Hint(). This pointer is set by the constructor and cleared by the destructor.
TUniApplication* TheUniApplication = nullptr;
}  // namespace

TUniApplication::TUniApplication(TComponent* AOwner) : TComponent(AOwner) {
  TheUniApplication = this;
  auto* events = new TApplicationEvents(this);  // owned by this object
  events->OnIdle = [this](TObject*, bool&) { RefreshWideHint(); };
}

TUniApplication::~TUniApplication() {
  if (TheUniApplication == this) TheUniApplication = nullptr;
}

TUniApplication* UniApplication() {
  // The result of new can be dropped because the constructor stores itself in TheUniApplication.
  if (!TheUniApplication) new TUniApplication(Application);  // owned by the application
  return TheUniApplication;
}

std::u16string TUniApplication::WideHint() { return ReadWideShadow(FHintShadow, Application->Hint()); }

void TUniApplication::SetWideHint(const std::u16string& Value) {
  WriteWideShadow(Value, FHintShadow, Application->Hint(), [](const std::string& A) { Application->SetHint(A); });
}

void TUniApplication::RefreshWideHint() {
  POINT p{};
  GetCursorPos(&p);
  // For "Save|Saves the file" the application hint becomes "Saves the file".
  SetWideHint(WideLongHintPart(NearestWideHint(FindDragTarget(p, true))));
}

void TUniForm::UpdateActions() {
  TUniWinControlPart<TForm>::UpdateActions();
  UniApplication()->RefreshWideHint();
}
