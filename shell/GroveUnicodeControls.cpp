// The wide edit: UTF-16 text kept across window re-creation, and the wide window-text helpers.
#include "shell/GroveUnicodeControls.h"

#include "platform/core/CodePages.h"
#include "platform/core/Locale.h"
#include "platform/core/Process.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/WinUser.h"
#include "platform/gui/WinUser_Controls.h"

namespace GroveUnicodeControls {

// Moves UTF-16 text in and out of controls whose framework text is 8-bit. The window-text helpers
// try the most specific type first: the wide edit, any edit, a control with a window, and last the
// 8-bit text. TCustomWideEdit keeps its text in FCaption while it has no window: DestroyWnd saves
// it and CreateWnd puts it back. FHasCaption tells a kept empty text from none.
std::string DefaultFontNameFor(DWORD PlatformId, DWORD MajorVersion) {
  return PlatformId == VER_PLATFORM_WIN32_NT && MajorVersion >= 5 ? "MS Shell Dlg 2" : "MS Shell Dlg";
}

namespace {

// Module start: the program's default font name follows the system version.
bool ApplyDefaultFontName() {
  OSVERSIONINFOA Info;
  if (!GetVersionExA(&Info)) return false;
  SetDefaultFontName(DefaultFontNameFor(Info.dwPlatformId, Info.dwMajorVersion));
  return true;
}

// The constant exists for its initialiser, which runs the function at load.
[[maybe_unused]] const bool DefaultFontNameApplied = ApplyDefaultFontName();

}  // namespace

std::u16string WideGetWindowText(TControl* Control) {
  if (auto* Edit = dynamic_cast<TCustomWideEdit*>(Control)) return Edit->GetText();
  if (auto* Edit = dynamic_cast<TCustomEdit*>(Control)) return Edit->WideText();
  auto* Windowed = dynamic_cast<TWinControl*>(Control);
  if (Windowed && Windowed->HandleAllocated()) {
    HWND Handle = Windowed->Handle();
    int Length = GetWindowTextLengthW(Handle);
    // One unit more than the text, for the terminator: 5 characters need 6, and the resize cuts
    // back to 5.
    std::u16string Text(static_cast<size_t>(Length) + 1, u'\0');
    int Got = GetWindowTextW(Handle, Text.data(), Length + 1);
    Text.resize(static_cast<size_t>(Got > 0 ? Got : 0));
    return Text;
  }
  return AnsiToWide(Control->Text());
}

void WideSetWindowText(TControl* Control, const std::u16string& Text) {
  if (auto* Edit = dynamic_cast<TCustomWideEdit*>(Control)) return Edit->SetText(Text);
  if (auto* Edit = dynamic_cast<TCustomEdit*>(Control)) return Edit->SetWideText(Text);
  auto* Windowed = dynamic_cast<TWinControl*>(Control);
  if (Windowed && Windowed->HandleAllocated()) {
    // An unchanged text returns early, so no CM_TEXTCHANGED goes out for it.
    if (WideGetWindowText(Control) == Text) return;
    SetWindowTextW(Windowed->Handle(), Text.c_str());
    Windowed->Perform(CM_TEXTCHANGED, 0, 0);
    return;
  }
  Control->SetText(WideToAnsi(Text));
}

int WideTextCompare(const std::u16string& A, const std::u16string& B) {
  // CompareStringW answers 1, 2 or 3, which becomes -1, 0 or 1.
  return CompareStringW(LOCALE_USER_DEFAULT, 0, A, B) - 2;
}

bool WideTextEqual(const std::u16string& A, const std::u16string& B) { return WideTextCompare(A, B) == 0; }

}  // namespace GroveUnicodeControls

std::u16string TCustomWideEdit::GetText() {
  if (!HandleAllocated()) return FHasCaption ? FCaption : AnsiToWide(Text());
  return WideText();
}

void TCustomWideEdit::SetText(const std::u16string& Value) {
  if (HandleAllocated()) {
    SetWideText(Value);
    return;
  }
  // FCaption keeps the exact text, while the base class gets the 8-bit form, which may lose
  // characters.
  FCaption = Value;
  FHasCaption = true;
  TCustomEdit::SetText(WideToAnsi(Value));
}

void TCustomWideEdit::PostSelection(int Start, int End) {
  PostMessageW(Handle(), EM_SETSEL, static_cast<WPARAM>(Start), static_cast<LPARAM>(End));
}

void TCustomWideEdit::CreateWnd() {
  TCustomEdit::CreateWnd();
  if (!FHasCaption) return;
  FHasCaption = false;
  // Needs the window the base class has just made.
  SetWideText(FCaption);
  FCaption.clear();
}

void TCustomWideEdit::DestroyWnd() {
  // A re-created window gets the text back exactly; a control going away keeps nothing.
  if (!ComponentState().Contains(csDestroying)) {
    // Read before the base call, while the window still holds the text.
    FCaption = WideText();
    FHasCaption = true;
  }
  TCustomEdit::DestroyWnd();
}
