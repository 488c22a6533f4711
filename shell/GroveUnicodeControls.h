// Wide edit controls: TCustomWideEdit is an edit field holding UTF-16 text as given (the
// window keeps unpaired surrogates too) and keeping it while it has no window or its window
// is re-created. The wide text calls read and write any control's text as UTF-16.
//
// Loading this module makes "MS Shell Dlg 2" the program's default font name on NT-family
// systems of version 5 or later ("MS Shell Dlg" otherwise): every font made afterwards
// without a name of its own takes it.
//
// User-interface thread only.
#pragma once

#include <string>

#include "platform/gui/StdCtrls.h"

namespace GroveUnicodeControls {

// The default font name the module start chooses for a platform id and major version.
std::string DefaultFontNameFor(DWORD PlatformId, DWORD MajorVersion);

// A control's text as UTF-16: an edit's window text unconverted, else its text widened.
std::u16string WideGetWindowText(TControl* Control);
// Sets a control's text from UTF-16; a windowed control with a window gets it unconverted and
// the text-changed notification when it differs.
void WideSetWindowText(TControl* Control, const std::u16string& Text);
// The user's locale ordering: < 0, 0 or > 0.
int WideTextCompare(const std::u16string& A, const std::u16string& B);
bool WideTextEqual(const std::u16string& A, const std::u16string& B);

}  // namespace GroveUnicodeControls

// An edit that keeps its text in UTF-16; owned by its owner component like any control.
class TCustomWideEdit : public TCustomEdit {
public:
  explicit TCustomWideEdit(TComponent* AOwner) : TCustomEdit(AOwner) {}
  std::string ClassName() const override { return "TCustomWideEdit"; }

  // The UTF-16 text (the framework's 8-bit forms stay reachable through Text()).
  using TCustomEdit::GetText;
  using TCustomEdit::SetText;
  std::u16string GetText();
  void SetText(const std::u16string& Value);
  // Posts the selection from Start to End (UTF-16 units), applied when the queue is pumped.
  void PostSelection(int Start, int End);

protected:
  void CreateWnd() override;
  void DestroyWnd() override;

private:
  // The text while no window holds it (before the first window, between re-creations).
  std::u16string FCaption;
  bool FHasCaption = false;
};
