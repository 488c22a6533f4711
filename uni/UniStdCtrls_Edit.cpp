// TUniCustomEdit, TUniCustomMemo and the memo's lines.
#include <algorithm>

#include "platform/core/CodePages.h"
#include "uni/UniForms.h"
#include "uni/UniStdCtrls.h"

namespace {

LRESULT EditSend(HWND Window, UINT Msg, WPARAM WParam = 0, LPARAM LParam = 0) {
  return SendMessageW(Window, Msg, WParam, LParam);
}

// The lines of a text joined back without a final break, as a memo holds them.
std::u16string JoinedLines(const TUniStrings& Lines) {
  // The break goes in front of each line but the first, so "a" and "b" give "a", CR LF, "b", and
  // no lines give an empty text.
  std::u16string text;
  for (int i = 0; i < Lines.Count(); ++i) {
    if (i) text += u"\r\n";
    text += Lines.Strings(i);
  }
  return text;
}

}  // namespace

// ---------------------------------------------------------------------------------
// TUniCustomEdit

TUniCustomEdit::TUniCustomEdit(TComponent* AOwner) : TUniWinControlPart<TCustomEdit>(AOwner) { UniApplication(); }

std::u16string TUniCustomEdit::PasswordChar() const {
  // Framework code may have set its own password character meanwhile.
  char16_t ansiForm = FWidePasswordChar > 255 ? u'*' : FWidePasswordChar;
  // The base class holds only the narrow form, with "*" for anything above 255. While that form
  // matches, the wide character stands: U+25CF is kept as long as the base says "*". If the base
  // says "#", that is a newer choice and replaces it.
  if (TCustomEdit::PasswordChar() != ansiForm) FWidePasswordChar = TCustomEdit::PasswordChar();
  return FWidePasswordChar ? std::u16string(1, FWidePasswordChar) : std::u16string();
}

void TUniCustomEdit::SetPasswordChar(const std::u16string& Value) {
  // Only the first unit of the value counts. Reading through PasswordChar() also picks up a change
  // made in the base class before the comparison.
  if (PasswordChar() == Value.substr(0, 1)) return;
  FWidePasswordChar = Value.empty() ? 0 : Value[0];
  TCustomEdit::SetPasswordChar(FWidePasswordChar > 255 ? u'*' : FWidePasswordChar);
  if (HandleAllocated()) {
    // Sent after the base class has been given its narrow form, so the window ends up with the
    // wide character. Zero turns the masking off.
    EditSend(Handle(), EM_SETPASSWORDCHAR, FWidePasswordChar);
    Invalidate();
  }
}

void TUniCustomEdit::CreateWnd() {
  TUniWinControlPart<TCustomEdit>::CreateWnd();
  // The new window can know only the base class's narrow character, so the wide one has to be sent
  // once the window exists.
  std::u16string mask = PasswordChar();
  if (!mask.empty()) EditSend(FHandle, EM_SETPASSWORDCHAR, mask[0]);
}

std::u16string TUniCustomEdit::SelText() {
  std::u16string text = Text();
  // substr throws if the start lies beyond the text, hence the clamp; a length that runs too far
  // is simply cut at the end.
  auto start = static_cast<std::size_t>(std::clamp(SelStart(), 0, static_cast<int>(text.size())));
  return text.substr(start, static_cast<std::size_t>(std::max(SelLength(), 0)));
}

void TUniCustomEdit::SetSelText(const std::u16string& Value) {
  // TRUE lets the user undo the replacement. With nothing selected, the text goes in at the caret.
  EditSend(Handle(), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(Value.c_str()));
}

// ---------------------------------------------------------------------------------
// TUniCustomMemo

TUniCustomMemo::TUniCustomMemo(TComponent* AOwner)
    : TUniWinControlPart<TCustomMemo>(AOwner), FLines(std::make_unique<TUniMemoStrings>(this)) {
  UniApplication();
}

TUniCustomMemo::~TUniCustomMemo() = default;

// ---------------------------------------------------------------------------------
// TUniMemoStrings

TUniMemoStrings::TUniMemoStrings(TUniCustomMemo* Memo) : FMemo(Memo) {}

// Null tells the callers that there is no window yet; they then split the control's stored text
// into lines, and the changing ones write it back whole.
HWND TUniMemoStrings::Window() const { return FMemo->HandleAllocated() ? FMemo->Handle() : nullptr; }

int TUniMemoStrings::GetCount() const {
  HWND h = Window();
  if (!h) {
    TUniStringList lines;
    lines.SetTextStr(GetTextStr());
    return lines.Count();
  }
  // An edit window reports at least one line, so an empty memo comes down from 1 to 0, and "a"
  // with a final break from 2 to 1. EM_LINELENGTH wants a character position, not a line number,
  // hence the inner EM_LINEINDEX.
  auto n = static_cast<int>(EditSend(h, EM_GETLINECOUNT));
  // The empty line after a final break is no line of the list.
  if (n > 0 && EditSend(h, EM_LINELENGTH, static_cast<WPARAM>(EditSend(h, EM_LINEINDEX, n - 1))) == 0) --n;
  return n;
}

std::u16string TUniMemoStrings::Get(int Index) const {
  HWND h = Window();
  if (!h) {
    TUniStringList lines;
    lines.SetTextStr(GetTextStr());
    return Index >= 0 && Index < lines.Count() ? lines.Strings(Index) : std::u16string();
  }
  LRESULT start = EditSend(h, EM_LINEINDEX, static_cast<WPARAM>(Index));
  // The window answers -1 for a line past the last, which reads as an empty string.
  if (start < 0) return {};
  auto length = static_cast<std::size_t>(std::max<LRESULT>(EditSend(h, EM_LINELENGTH, static_cast<WPARAM>(start)), 0));
  // The line request takes the buffer's size in its first unit.
  std::u16string line(std::max<std::size_t>(length, 1) + 1, u'\0');
  // The size has to fit one 16-bit unit. A line of 5 characters gets a buffer of 6, and an empty
  // line still gets 2.
  line[0] = static_cast<char16_t>(std::min<std::size_t>(line.size(), 0xFFFF));
  LRESULT got = EditSend(h, EM_GETLINE, static_cast<WPARAM>(Index), reinterpret_cast<LPARAM>(line.data()));
  // EM_GETLINE writes no terminating null, so the count it returns decides the length, and the
  // spare units are cut off.
  line.resize(static_cast<std::size_t>(std::clamp<LRESULT>(got, 0, static_cast<LRESULT>(length))));
  return line;
}

void TUniMemoStrings::Put(int Index, const std::u16string& S) {
  HWND h = Window();
  if (!h) {
    TUniStringList lines;
    lines.SetTextStr(GetTextStr());
    if (Index < 0 || Index >= lines.Count()) return;
    lines.Put(Index, S);
    SetControlWideText(FMemo, JoinedLines(lines));
    return;
  }
  LRESULT start = EditSend(h, EM_LINEINDEX, static_cast<WPARAM>(Index));
  if (start < 0) return;
  LRESULT length = EditSend(h, EM_LINELENGTH, static_cast<WPARAM>(start));
  // The selection stops before the line's break, so replacing it leaves the following lines where
  // they are. The 0 in the next call keeps the change out of the undo buffer.
  EditSend(h, EM_SETSEL, static_cast<WPARAM>(start), start + length);
  EditSend(h, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(S.c_str()));
}

void TUniMemoStrings::Insert(int Index, const std::u16string& S) {
  if (Index < 0) return;
  HWND h = Window();
  if (!h) {
    TUniStringList lines;
    lines.SetTextStr(GetTextStr());
    // Without a window an index past the end appends.
    lines.Insert(std::min(Index, lines.Count()), S);
    SetControlWideText(FMemo, JoinedLines(lines));
    return;
  }
  std::u16string text;
  // An existing line is pushed down by putting the new text and a break before it. In "a", CR LF,
  // "b", inserting "x" at 1 goes to position 3 as "x", CR LF. At 2 there is no such line, so the
  // text goes behind "b" at position 4 with the break in front.
  LRESULT at = EditSend(h, EM_LINEINDEX, static_cast<WPARAM>(Index));
  if (at >= 0) {
    text = S + u"\r\n";
  } else {
    LRESULT previous = Index > 0 ? EditSend(h, EM_LINEINDEX, static_cast<WPARAM>(Index - 1)) : -1;
    if (previous < 0) return;
    LRESULT length = EditSend(h, EM_LINELENGTH, static_cast<WPARAM>(previous));
    // An empty last line is the one after a final break, which GetCount leaves out, so this index
    // lies beyond the end of the list and is ignored.
    if (length == 0) return;
    at = previous + length;
    text = u"\r\n" + S;
  }
  // How far the caret should move, used below to see whether a rich edit took the whole text.
  std::size_t caretStep = text.size();
  if (RichEditMode && LineBreakStyle != tlbsCRLF) {
    text = WideAdjustLineBreaks(text, LineBreakStyle);
    caretStep = text.size();
    if (text == u"\r") text = u"\r\n";  // the window counts it as one position
  }
  // An empty selection, so that the replacement only inserts.
  EditSend(h, EM_SETSEL, static_cast<WPARAM>(at), at);
  EditSend(h, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(text.c_str()));
  if (RichEditMode) {
    // The positions are fetched through pointers because the message's own result packs them into
    // 16 bits each. A caret that is not right behind the inserted text means that the window did
    // not take it in full.
    DWORD from = 0, to = 0;
    EditSend(h, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    if (static_cast<LRESULT>(to) != at + static_cast<LRESULT>(caretStep))
      throw EOutOfResources("RichEdit line insertion error");
  }
}

void TUniMemoStrings::Delete(int Index) {
  HWND h = Window();
  if (!h) {
    TUniStringList lines;
    lines.SetTextStr(GetTextStr());
    lines.Delete(Index);
    SetControlWideText(FMemo, JoinedLines(lines));
    return;
  }
  LRESULT start = EditSend(h, EM_LINEINDEX, static_cast<WPARAM>(Index));
  if (start < 0) Error("List index out of bounds (%d)", Index);
  LRESULT end = EditSend(h, EM_LINEINDEX, static_cast<WPARAM>(Index + 1));
  if (end < 0) end = start + EditSend(h, EM_LINELENGTH, static_cast<WPARAM>(start));
  EditSend(h, EM_SETSEL, static_cast<WPARAM>(start), end);
  EditSend(h, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(u""));
}

void TUniMemoStrings::Clear() { SetControlWideText(FMemo, std::u16string()); }

std::u16string TUniMemoStrings::GetTextStr() const {
  if (RichEditMode) return TUniStrings::GetTextStr();
  return ControlWideText(FMemo);
}

void TUniMemoStrings::SetTextStr(std::u16string_view Value) {
  // A plain edit window starts a new line only at CR LF, so a text with bare LF breaks would
  // otherwise run together on one line.
  SetControlWideText(FMemo, WideAdjustLineBreaks(Value, LineBreakStyle));
}
