// The framework's clipboard object over the classic clipboard: pictures go on it in every
// format their graphic gives, and come back as the class registered for what it holds.
// What reaches the desktop's clipboard is the classic clipboard's affair (WinUser.h).
// Used on one thread at a time; raises EClipboardException when the clipboard cannot be
// opened (another thread holds it).
#pragma once

#include "platform/gui/Graphics.h"

class EClipboardException : public Exception {
public:
  using Exception::Exception;
};

class TClipboard {
public:
  // Opens (counted: only the outermost Close closes); "Cannot open clipboard" when held.
  void Open();
  void Close();
  void Clear();  // empties it (opening it for the call when needed)
  bool HasFormat(UINT Format) const { return IsClipboardFormatAvailable(Format) != FALSE; }
  // Replaces the content by the graphic's formats; nothing for an empty graphic.
  void Assign(TGraphic* Graphic);
  void Assign(TPicture* Picture) { Assign(Picture ? Picture->Graphic() : nullptr); }
  // Loads the picture from the format a paste takes (TPicture::ClipboardFormatAvailable);
  // EInvalidGraphic "Unsupported clipboard format" when the clipboard holds none.
  void AssignTo(TPicture* Picture);

private:
  int FOpenCount = 0;
};

// The process's clipboard object.
TClipboard* Clipboard();

// A new movable block holding the bytes (null when memory runs out), and a block's bytes
// (empty for none).
HGLOBAL ClipboardBlockOf(const std::string& Bytes);
std::string ClipboardBlockBytes(HANDLE Data);
