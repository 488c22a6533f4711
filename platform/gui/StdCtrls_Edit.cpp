// TCustomEdit and TCustomMemo over the "EDIT" class.
#include <algorithm>

#include "platform/core/ScopeGuard.h"
#include "platform/gui/StdCtrls.h"

namespace {

std::u16string EditWide(const std::string& s) { return typinfo::Utf8ToWide(s); }
std::string EditUtf8(const std::u16string& s) { return typinfo::WideToUtf8(s); }

}  // namespace

// Shared by the edits and the list controls to answer the system's colour messages: text and
// background colours go into the device context, and the brush handle goes back as the result. The
// system paints with that brush after this returns, so Brush has to be one the control keeps, as
// the FBrush members are.
LRESULT ControlColorAnswer(TWinControl* Control, TMessage& Message, TBrush* Brush) {
  HDC dc = reinterpret_cast<HDC>(Message.WParam);
  SetTextColor(dc, ColorToRGB(Control->Enabled() ? Control->Font()->Color() : clGrayText));
  SetBkColor(dc, ColorToRGB(Control->Color()));
  Brush->SetColor(Control->Color());
  return reinterpret_cast<LRESULT>(Brush->Handle());
}

// ---------------------------------------------------------------------------------
// TCustomEdit

TCustomEdit::TCustomEdit(TComponent* AOwner) : TWinControl(AOwner), FBrush(std::make_unique<TBrush>()) {
  FControlStyle = TControlStyle{csClickEvents, csSetCaption, csDoubleClicks};
  FWidth = 121;
  FHeight = 21;
  FTabStop = true;
  FColor = clWindow;
  FParentColor = false;
}

TCustomEdit::~TCustomEdit() = default;

// The setters for border, case and selection hiding rebuild the window so that this runs again.
// Read-only, password character and length have messages of their own and are changed in place.
void TCustomEdit::CreateParams(TCreateParams& Params) {
  TWinControl::CreateParams(Params);
  CreateSubClass(Params, "EDIT");
  Params.Style |= ES_AUTOHSCROLL | ES_AUTOVSCROLL;
  if (FReadOnly) Params.Style |= ES_READONLY;
  if (!FHideSelection) Params.Style |= ES_NOHIDESEL;
  if (FCharCase == ecUpperCase) Params.Style |= ES_UPPERCASE;
  if (FCharCase == ecLowerCase) Params.Style |= ES_LOWERCASE;
  if (FBorderStyle == bsSingle) Params.ExStyle |= WS_EX_CLIENTEDGE;
}

void TCustomEdit::CreateWnd() {
  FCreating = true;
  {
    // The guard lowers the flag even when creation throws. Left raised, it would make WndProc
    // swallow every later EN_CHANGE.
    auto created = core::OnScopeExit([this] { FCreating = false; });
    TWinControl::CreateWnd();
  }
  SendMessageW(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(Font()->Handle()), 0);
  // A limit of 0 asks for the edit class's own maximum, not for an empty field.
  SendMessageW(FHandle, EM_LIMITTEXT, static_cast<WPARAM>(FMaxLength), 0);
  if (FPasswordChar) SendMessageW(FHandle, EM_SETPASSWORDCHAR, FPasswordChar, 0);
  // Puts back the flag that DestroyWnd saved, so a rebuild for a new border or case keeps the
  // modified state.
  SendMessageW(FHandle, EM_SETMODIFY, FModified, 0);
}

void TCustomEdit::DestroyWnd() {
  // Read before the window goes, because Modified() asks the window for as long as there is a
  // handle.
  FModified = Modified();
  TWinControl::DestroyWnd();
}

void TCustomEdit::SetBorderStyle(TBorderStyle Value) {
  if (FBorderStyle == Value) return;
  FBorderStyle = Value;
  if (HandleAllocated()) RecreateWnd();
}

void TCustomEdit::SetCharCase(TEditCharCase Value) {
  if (FCharCase == Value) return;
  FCharCase = Value;
  if (HandleAllocated()) RecreateWnd();
}

void TCustomEdit::SetHideSelection(bool Value) {
  if (FHideSelection == Value) return;
  FHideSelection = Value;
  if (HandleAllocated()) RecreateWnd();
}

void TCustomEdit::SetMaxLength(int Value) {
  // Negative values become 0, the class's maximum. The limit restrains what the user enters;
  // longer text already in the window is not cut.
  FMaxLength = std::max(0, Value);
  if (HandleAllocated()) SendMessageW(FHandle, EM_LIMITTEXT, static_cast<WPARAM>(FMaxLength), 0);
}

bool TCustomEdit::Modified() const {
  if (!FHandle) return FModified;
  return SendMessageW(FHandle, EM_GETMODIFY, 0, 0) != 0;
}

void TCustomEdit::SetModified(bool Value) {
  FModified = Value;
  if (FHandle) SendMessageW(FHandle, EM_SETMODIFY, Value, 0);
}

void TCustomEdit::SetPasswordChar(char16_t Value) {
  if (FPasswordChar == Value) return;
  FPasswordChar = Value;
  if (HandleAllocated()) {
    SendMessageW(FHandle, EM_SETPASSWORDCHAR, Value, 0);
    Invalidate();
  }
}

void TCustomEdit::SetReadOnly(bool Value) {
  if (FReadOnly == Value) return;
  FReadOnly = Value;
  if (HandleAllocated()) SendMessageW(FHandle, EM_SETREADONLY, Value, 0);
}

int TCustomEdit::SelStart() {
  DWORD from = 0, to = 0;
  // The positions are taken through the pointers because the message's return value has just 16
  // bits for each. They count UTF-16 units, as indexes into WideText() do.
  SendMessageW(Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
  return static_cast<int>(from);
}

// Start and end are the same, so any selection collapses to a caret. To select a range, set the
// start first and the length after it.
void TCustomEdit::SetSelStart(int Value) { SendMessageW(Handle(), EM_SETSEL, Value, Value); }

int TCustomEdit::SelLength() {
  DWORD from = 0, to = 0;
  SendMessageW(Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
  return static_cast<int>(to - from);
}

void TCustomEdit::SetSelLength(int Value) {
  DWORD from = 0, to = 0;
  SendMessageW(Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
  // Keeps the start and moves the end: with the selection starting at 3, a Value of 4 selects from
  // 3 up to 7.
  SendMessageW(Handle(), EM_SETSEL, from, static_cast<LPARAM>(from) + Value);
}

std::string TCustomEdit::SelText() {
  DWORD from = 0, to = 0;
  SendMessageW(Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
  // The cut is made in UTF-16, before the conversion, because the positions don't fit UTF-8 bytes.
  // A selection from 2 to 5 in "abcdef" gives "cde".
  return EditUtf8(WideText().substr(from, to - from));
}

void TCustomEdit::SetSelText(const std::string& Value) {
  std::u16string w = EditWide(Value);
  // TRUE makes the replacement undoable. With nothing selected, the text goes in at the caret.
  SendMessageW(Handle(), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(w.c_str()));
}

std::u16string TCustomEdit::WideText() {
  HWND h = Handle();
  int n = GetWindowTextLengthW(h);
  // One unit more than the length, for the terminating null that GetWindowTextW writes.
  std::u16string buf(static_cast<size_t>(n) + 1, u'\0');
  int got = GetWindowTextW(h, buf.data(), n + 1);
  // The length asked for beforehand may be larger than what is copied, so the count actually
  // copied decides. This also drops the terminator.
  buf.resize(static_cast<size_t>(std::max(got, 0)));
  return buf;
}

void TCustomEdit::SetWideText(const std::u16string& Value) {
  // The window keeps UTF-16 as given (unpaired surrogates too); a detour through the 8-bit
  // text would turn those into U+FFFD.
  if (!HandleAllocated()) {
    SetText(EditUtf8(Value));
    return;
  }
  // Equal text is left alone, since setting it again would move the caret and send change
  // notifications for nothing.
  if (WideText() == Value) return;
  Perform(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Value.c_str()));
  Perform(CM_TEXTCHANGED, 0, 0);
}

bool TCustomEdit::CanUndo() { return SendMessageW(Handle(), EM_CANUNDO, 0, 0) != 0; }
void TCustomEdit::Undo() { SendMessageW(Handle(), WM_UNDO, 0, 0); }
void TCustomEdit::Clear() { SetText(""); }
// Removes the selected text, whereas Clear() above empties the whole field.
void TCustomEdit::ClearSelection() { SendMessageW(Handle(), WM_CLEAR, 0, 0); }
void TCustomEdit::CopyToClipboard() { SendMessageW(Handle(), WM_COPY, 0, 0); }
void TCustomEdit::CutToClipboard() { SendMessageW(Handle(), WM_CUT, 0, 0); }
void TCustomEdit::PasteFromClipboard() { SendMessageW(Handle(), WM_PASTE, 0, 0); }
void TCustomEdit::SelectAll() { SendMessageW(Handle(), EM_SETSEL, 0, -1); }

void TCustomEdit::Change() {
  if (OnChange) OnChange(this);
}

void TCustomEdit::WndProc(TMessage& m) {
  switch (m.Msg) {
    case CN_COMMAND:
      // The window reports its own text while it is being made: no change yet.
      if (HIWORD(m.WParam) == EN_CHANGE && !FCreating) Change();
      return;
    case CN_CTLCOLOREDIT:
    case CN_CTLCOLORSTATIC: m.Result = ControlColorAnswer(this, m, FBrush.get()); return;
    case CM_FONTCHANGED:
      // The base class handles the change first, then the window is given the font; TRUE makes it
      // repaint at once.
      TWinControl::WndProc(m);
      if (FHandle) SendMessageW(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(Font()->Handle()), TRUE);
      return;
    case CM_ENTER:
      // Focus gained by a mouse click selects nothing, so that the click can place the caret. The
      // style is asked of the window itself, which leaves out multi-line edits whatever
      // FAutoSelect says.
      if (FAutoSelect && !FControlState.Contains(csLButtonDown) &&
          !(GetWindowLongPtrW(FHandle, GWL_STYLE) & ES_MULTILINE))
        SelectAll();
      break;
    default: break;
  }
  TWinControl::WndProc(m);
}

// ---------------------------------------------------------------------------------
// TMemoStrings

std::vector<std::u16string> TMemoStrings::Split() const {
  // Works on a fresh copy of the whole text, so each indexed access costs a full read of the memo.
  // A loop over many lines does better to take the text once.
  std::u16string t = FMemo->WideText();
  std::vector<std::u16string> lines;
  size_t pos = 0;
  while (pos < t.size()) {
    // Cuts at CR LF pairs; a single CR or LF stays inside its line. "a", an empty line and "b"
    // give three entries, empty text gives none, and a break at the very end starts no further
    // entry.
    size_t end = t.find(u"\r\n", pos);
    if (end == std::u16string::npos) {
      lines.push_back(t.substr(pos));
      break;
    }
    lines.push_back(t.substr(pos, end - pos));
    pos = end + 2;
  }
  return lines;
}

void TMemoStrings::Join(const std::vector<std::u16string>& Lines) {
  std::u16string t;
  for (size_t i = 0; i < Lines.size(); ++i) {
    if (i) t += u"\r\n";
    t += Lines[i];
  }
  // The lines go back as UTF-16, so the ones that were not edited keep their exact units. If the
  // result equals the present text, SetWideText leaves the window untouched.
  FMemo->SetWideText(t);
}

std::string TMemoStrings::Get(int Index) const {
  auto lines = Split();
  // Nothing else protects the indexing below, which relies on Error not returning.
  if (Index < 0 || Index >= static_cast<int>(lines.size())) Error("List index out of bounds (%d)", Index);
  return EditUtf8(lines[static_cast<size_t>(Index)]);
}

int TMemoStrings::GetCount() const { return static_cast<int>(Split().size()); }

void TMemoStrings::Put(int Index, const std::string& S) {
  auto lines = Split();
  if (Index < 0 || Index >= static_cast<int>(lines.size())) Error("List index out of bounds (%d)", Index);
  lines[static_cast<size_t>(Index)] = EditWide(S);
  Join(lines);
}

void TMemoStrings::Insert(int Index, const std::string& S) {
  auto lines = Split();
  // An Index equal to the count is allowed here and appends.
  if (Index < 0 || Index > static_cast<int>(lines.size())) Error("List index out of bounds (%d)", Index);
  lines.insert(lines.begin() + Index, EditWide(S));
  Join(lines);
}

void TMemoStrings::Delete(int Index) {
  auto lines = Split();
  if (Index < 0 || Index >= static_cast<int>(lines.size())) Error("List index out of bounds (%d)", Index);
  lines.erase(lines.begin() + Index);
  Join(lines);
}

void TMemoStrings::Clear() { FMemo->SetWideText(u""); }

std::string TMemoStrings::GetTextStr() const { return FMemo->Text(); }

void TMemoStrings::SetTextStr(std::string_view Value) {
  // Any line break becomes CR LF, the memo's own.
  std::string t;
  for (size_t i = 0; i < Value.size(); ++i) {
    if (Value[i] == '\r') {
      // Steps over the LF of a pair so that it counts as one break: "a\rb\nc\r\nd" becomes four
      // lines, not five. Going byte by byte is sound in UTF-8, where CR and LF do not occur inside
      // longer sequences.
      if (i + 1 < Value.size() && Value[i + 1] == '\n') ++i;
      t += "\r\n";
    } else if (Value[i] == '\n') {
      t += "\r\n";
    } else {
      t += Value[i];
    }
  }
  FMemo->SetText(t);
}

// ---------------------------------------------------------------------------------
// TCustomMemo

TCustomMemo::TCustomMemo(TComponent* AOwner) : TCustomEdit(AOwner), FLines(std::make_unique<TMemoStrings>(this)) {
  FWidth = 185;
  FHeight = 89;
  FAutoSelect = false;
}

TCustomMemo::~TCustomMemo() = default;

void TCustomMemo::CreateParams(TCreateParams& Params) {
  TCustomEdit::CreateParams(Params);
  // The base class has set this style, but in a multi-line edit it turns wrapping off. It is
  // cleared here and comes back below only when FWordWrap is false.
  Params.Style &= ~(ES_AUTOHSCROLL);
  Params.Style |= ES_MULTILINE | ES_AUTOVSCROLL;
  if (!FWordWrap) Params.Style |= ES_AUTOHSCROLL;
  if (FAlignment == taRightJustify) Params.Style |= ES_RIGHT;
  if (FAlignment == taCenter) Params.Style |= ES_CENTER;
  if (FScrollBars == ssVertical || FScrollBars == ssBoth) Params.Style |= WS_VSCROLL;
  if (FScrollBars == ssHorizontal || FScrollBars == ssBoth) Params.Style |= WS_HSCROLL;
}

void TCustomMemo::SetAlignment(TAlignment Value) {
  if (FAlignment == Value) return;
  FAlignment = Value;
  if (HandleAllocated()) RecreateWnd();
}

void TCustomMemo::SetScrollBars(TScrollStyle Value) {
  if (FScrollBars == Value) return;
  FScrollBars = Value;
  if (HandleAllocated()) RecreateWnd();
}

void TCustomMemo::SetWordWrap(bool Value) {
  if (FWordWrap == Value) return;
  FWordWrap = Value;
  if (HandleAllocated()) RecreateWnd();
}

POINT TCustomMemo::CaretPos() {
  DWORD from = 0, to = 0;
  SendMessageW(Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
  // The caret is at the selection's end.
  LRESULT line = SendMessageW(FHandle, EM_LINEFROMCHAR, to, 0);
  LRESULT start = SendMessageW(FHandle, EM_LINEINDEX, static_cast<WPARAM>(line), 0);
  // Lines here are those on display, so a wrapped line counts as several, unlike the entries of
  // TMemoStrings. With "ab", CR LF, "cd" and the caret after "c", the end is 5 and the line starts
  // at 4, giving x 1 and y 1.
  return POINT{static_cast<LONG>(to - static_cast<DWORD>(start)), static_cast<LONG>(line)};
}

void TCustomMemo::SetCaretPos(POINT Value) {
  LRESULT start = SendMessageW(Handle(), EM_LINEINDEX, static_cast<WPARAM>(Value.y), 0);
  // The window answers -1 for a line it doesn't have; the caret then stays where it is.
  if (start < 0) return;
  // This message wants a character position in the line, not the line's number, hence start.
  LRESULT len = SendMessageW(FHandle, EM_LINELENGTH, static_cast<WPARAM>(start), 0);
  // Keeps the caret within the line: x 10 on a line of 2 characters starting at 4 gives 6, not a
  // place in a later line.
  LRESULT at = start + std::clamp<LRESULT>(Value.x, 0, len);
  SendMessageW(FHandle, EM_SETSEL, static_cast<WPARAM>(at), at);
}

void TCustomMemo::WndProc(TMessage& m) {
  if (m.Msg == WM_GETDLGCODE) {
    // The base answer comes first, as the lines below adjust the bits in its result.
    TCustomEdit::WndProc(m);
    // Tab and Enter stay with the form unless the memo wants them.
    if (FWantTabs) m.Result |= DLGC_WANTTAB;
    else m.Result &= ~DLGC_WANTTAB;
    if (!FWantReturns) m.Result &= ~DLGC_WANTALLKEYS;
    return;
  }
  TCustomEdit::WndProc(m);
}

void TCustomMemo::KeyPress(char16_t& Key) {
  TCustomEdit::KeyPress(Key);
  // Goes with the WM_GETDLGCODE answer above: a Return or Tab that still arrives as a character is
  // set to 0 when the memo does not want it. The inherited KeyPress has seen it by then.
  if ((Key == u'\r' && !FWantReturns) || (Key == u'\t' && !FWantTabs)) Key = 0;
}
