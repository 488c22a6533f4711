// The framework's clipboard object.
#include "platform/gui/Clipbrd.h"

// Open and Close nest through FOpenCount: the first Open takes the clipboard and the Close that
// brings the count back to 0 releases it, so Clear, Assign and AssignTo can run inside a caller's
// own Open. A failed Open leaves the count unchanged and must not be paired with a Close.
void TClipboard::Open() {
  if (FOpenCount == 0 && !OpenClipboard(nullptr)) throw EClipboardException("Cannot open clipboard");
  ++FOpenCount;
}

void TClipboard::Close() {
  if (FOpenCount == 0) return;
  if (--FOpenCount == 0) CloseClipboard();
}

void TClipboard::Clear() {
  Open();
  EmptyClipboard();
  Close();
}

void TClipboard::Assign(TGraphic* Graphic) {
  Open();
  try {
    EmptyClipboard();
    if (Graphic && !Graphic->Empty()) {
      UINT format = 0;
      HANDLE data = nullptr;
      HPALETTE palette = nullptr;
      Graphic->SaveToClipboardFormat(format, data, palette);
      if (data && !SetClipboardData(format, data)) GlobalFree(static_cast<HGLOBAL>(data));
    }
  } catch (...) {
    Close();
    throw;
  }
  Close();
}

void TClipboard::AssignTo(TPicture* Picture) {
  Open();
  try {
    const UINT format = TPicture::ClipboardFormatAvailable();
    // The handle stays the clipboard's: it is read before Close and not freed here.
    HANDLE data = format ? GetClipboardData(format) : nullptr;
    if (!data) throw EInvalidGraphic("Unsupported clipboard format");
    Picture->LoadFromClipboardFormat(format, data, nullptr);
  } catch (...) {
    Close();
    throw;
  }
  Close();
}

TClipboard* Clipboard() {
  static TClipboard clipboard;
  return &clipboard;
}
