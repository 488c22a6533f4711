// Inside the rich-edit classes: the state of one window and the steps its two units
// share. Only platform/gui sources include it; everything runs on the window's thread.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/gui/internal/RichEditInternal.h"

namespace richedit {

inline constexpr int kSelectionBar = 8;
inline constexpr size_t kDefaultLimit = 32767;

struct UndoStep {
  Document doc;
  size_t anchor = 0, caret = 0;
};

struct RichState {
  HWND hwnd = nullptr;
  bool ansi = false;  // "RichEdit20A": 8-bit text in and out is UTF-8
  Document doc;
  CharFormat defaultFormat;
  std::optional<CharFormat> typingFormat;  // set by EM_SETCHARFORMAT on an empty selection
  size_t anchor = 0, caret = 0;
  std::vector<UndoStep> undo, redo;
  size_t undoLimit = 100;
  bool typing = false;
  bool modified = false;
  bool plain = false;  // TM_PLAINTEXT
  size_t limit = kDefaultLimit;
  DWORD eventMask = 0;
  bool autoUrl = false;
  std::vector<bool> autoLinks;
  DWORD langOptions = IMF_AUTOFONT;
  DWORD editStyle = 0;
  DWORD options = 0;
  bool bkSystem = true;
  COLORREF background = 0xFFFFFF;
  bool hideSelForced = false;
  bool targetNoWrap = false;
  int targetWidth = 0;
  HFONT font = nullptr;
  FontCache fonts{96};
  std::vector<Line> lines;
  int topY = 0, xOffset = 0;
  bool focused = false, tracking = false;
  size_t dragAnchor = 0;  // where the left button went down in the text
  // The last double click, so that a third click at the same place counts as a triple.
  DWORD lastDoubleClick = 0;
  POINT lastDoubleClickAt{};
  char16_t pendingHigh = 0;
  bool notifyOff = false;
  LRESULT lastNotifyResult = 0;
  size_t copiedChars = 0;
  DWORD copySequence = 0;  // the clipboard's sequence number after this window's last copy
  // The last EM_FORMATRANGE's page, drawn again by EM_DISPLAYBAND.
  std::vector<Line> bandLines;
  int bandDpi = 0;
  HDC bandDC = nullptr;

  size_t SelFrom() const { return std::min(anchor, caret); }
  size_t SelTo() const { return std::max(anchor, caret); }
  uint32_t DefaultCf();
  uint32_t FormatAtCaret();
};

RichState* StateOf(HWND h);
DWORD StyleOf(HWND h);
bool IsReadOnly(const RichState& s);
RECT FormatRect(const RichState& s);
void Relayout(RichState& s);
void Changed(RichState& s);
void Redraw(RichState& s);
void ScrollToCaret(RichState& s);
void DetectUrls(RichState& s);
int LineOf(const RichState& s, size_t p);
POINT PosFromChar(const RichState& s, size_t p);
size_t CharFromPos(const RichState& s, POINT pt);
void SetSelection(RichState& s, size_t anchor, size_t caret);
void SelectionChanged(RichState& s);
WORD SelectionType(const RichState& s);
void Notify(RichState& s, UINT code, NMHDR& hdr);
// Replaces the selection with Insert; false when nothing changed (protected text
// refused, or nothing to do). Undoable steps are kept up to the undo limit.
bool ReplaceSelection(RichState& s, const Document& Insert, bool typed, bool undoable, UINT msg);
// Text in the format at the caret and the paragraph format of the selection's paragraph.
Document PlainInsert(RichState& s, std::u16string_view text);
void SetWholeDocument(RichState& s, Document d, bool keepUndo);
void PushUndo(RichState& s);

// The window procedure of both classes, and the handler of the messages it does not
// take itself (formats, lines, streams, printing).
LRESULT RichEditProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT RichEditMessage(HWND h, RichState& s, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace richedit
