// TUniRichEdit: the wide text, selection and lines of a rich edit whose window breaks
// lines with a CR alone, counted outside with CR LF breaks.
#include <algorithm>

#include "platform/core/ScopeGuard.h"
#include "platform/gui/RichEdit.h"
#include "uni/UniComCtrls.h"
#include "uni/UniForms.h"
#include "uni/UniSysUtils.h"
#include "uni/UniSystem.h"

// ---------------------------------------------------------------------------------
// TUniRichEditStrings

TUniRichEditStrings::TUniRichEditStrings(TUniCustomRichEdit* RichEdit, TTextLineBreakStyle Style)
    : TUniMemoStrings(static_cast<TWinControl*>(RichEdit)), FOwnerRichEdit(RichEdit) {
  RichEditMode = true;
  LineBreakStyle = Style;
}

void TUniRichEditStrings::AddStrings(const TWideStrings& Strings) {
  // The handler is taken off while the lines go in, so selection moves caused by the insertion do
  // not reach it. The guard puts it back even when adding throws.
  TNotifyEvent saved = FOwnerRichEdit->OnSelectionChange;
  FOwnerRichEdit->OnSelectionChange = nullptr;
  auto restore = core::OnScopeExit([&] { FOwnerRichEdit->OnSelectionChange = saved; });
  TUniMemoStrings::AddStrings(Strings);
}

void TUniRichEditStrings::AddStrings(const TStrings& Strings) {
  TNotifyEvent saved = FOwnerRichEdit->OnSelectionChange;
  FOwnerRichEdit->OnSelectionChange = nullptr;
  auto restore = core::OnScopeExit([&] { FOwnerRichEdit->OnSelectionChange = saved; });
  TUniMemoStrings::AddStrings(Strings);
}

void TUniRichEditStrings::SetTextStr(std::u16string_view Value) {
  HWND h = FOwnerRichEdit->Handle();
  auto mask = static_cast<DWORD>(SendMessageW(h, EM_GETEVENTMASK, 0, 0));
  // Masks the control's change notification while the whole text is replaced; the guard switches
  // ENM_CHANGE on again at exit.
  SendMessageW(h, EM_SETEVENTMASK, 0, mask & ~ENM_CHANGE);
  auto restore = core::OnScopeExit([&] { SendMessageW(h, EM_SETEVENTMASK, 0, mask | ENM_CHANGE); });
  TUniMemoStrings::SetTextStr(Value);
}

// Plain text takes the wide path. Otherwise the framework's own lines read the stream, so
// formatted content is handled there, and Detect has no part in it.
void TUniRichEditStrings::LoadFromStream(TStream& Stream, bool Detect) {
  if (FOwnerRichEdit->PlainText()) TUniMemoStrings::LoadFromStream(Stream, Detect);
  else FOwnerRichEdit->TCustomRichEdit::Lines()->LoadFromStream(Stream);
}

// Follows the same split as loading, so what one writes the other can read; WithSignature matters
// for plain text only.
void TUniRichEditStrings::SaveToStream(TStream& Stream, bool WithSignature) {
  if (FOwnerRichEdit->PlainText()) TUniMemoStrings::SaveToStream(Stream, WithSignature);
  else FOwnerRichEdit->TCustomRichEdit::Lines()->SaveToStream(Stream);
}

void TUniRichEditStrings::LoadFromFile(const std::string& FileName) {
  if (FOwnerRichEdit->PlainText()) TUniMemoStrings::LoadFromFile(FileName);
  else FOwnerRichEdit->TCustomRichEdit::Lines()->LoadFromFile(FileName);
}

void TUniRichEditStrings::SaveToFile(const std::string& FileName) {
  if (FOwnerRichEdit->PlainText()) TUniMemoStrings::SaveToFile(FileName);
  else FOwnerRichEdit->TCustomRichEdit::Lines()->SaveToFile(FileName);
}

// ---------------------------------------------------------------------------------
// TUniCustomRichEdit

TUniCustomRichEdit::TUniCustomRichEdit(TComponent* AOwner)
    : TUniControlPart<TCustomRichEdit>(AOwner),
      FUniLines(std::make_unique<TUniRichEditStrings>(this, InternalBreakStyle())) {
  UniApplication();
}

TUniCustomRichEdit::~TUniCustomRichEdit() = default;

bool TUniCustomRichEdit::EnsureRichEdit20() { return LoadRichEditLibrary(u"RICHED20.DLL") != nullptr; }

bool TUniCustomRichEdit::EnsureInputManager() { return false; }

void TUniCustomRichEdit::CreateParams(TCreateParams& Params) {
  TCustomRichEdit::CreateParams(Params);
  // Has to follow the base call, which fills in the style. A wrapped text gets no horizontal
  // scroll bar.
  if (WordWrap()) Params.Style &= ~static_cast<DWORD>(WS_HSCROLL);
}

std::u16string TUniCustomRichEdit::Text() const { return WideAdjustLineBreaks(ControlWideText(AsControl()), tlbsCRLF); }

void TUniCustomRichEdit::SetText(const std::u16string& Value) {
  // Rich text source goes to the control as a whole, with no comparison and no adjustment of line
  // breaks, since its breaks belong to the markup.
  if (EnsureRichEdit20() && IsRichTextString(Value)) {
    SetWholeText(ST_DEFAULT, 0, Value);
    return;
  }
  // Text() reports CR LF breaks, so a value that differs from it only in its kind of line break is
  // still written, after conversion to the window's own breaks.
  if (Text() != Value) SetControlWideText(this, WideAdjustLineBreaks(Value, InternalBreakStyle()));
}

void TUniCustomRichEdit::SetWholeText(DWORD Flags, UINT CodePage, const std::u16string& Value) {
  SETTEXTEX st;
  st.flags = Flags;
  st.codepage = CodePage;
  // Code page 1200 means UTF-16, so the units are passed unchanged. Any other page gets bytes
  // converted with the same page that st announces; SetText passes 0 and takes that path.
  if (CodePage == 1200) {
    SendMessageW(Handle(), EM_SETTEXTEX, reinterpret_cast<WPARAM>(&st), reinterpret_cast<LPARAM>(Value.c_str()));
  } else {
    std::string bytes = WideToStringCP(Value, CodePage);
    SendMessageW(Handle(), EM_SETTEXTEX, reinterpret_cast<WPARAM>(&st), reinterpret_cast<LPARAM>(bytes.c_str()));
  }
}

std::u16string TUniCustomRichEdit::SelText() {
  HWND h = Handle();
  CHARRANGE r;
  SendMessageW(h, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&r));
  // The extra unit is for the terminating null that EM_GETSELTEXT writes. A selection from 2 to 7
  // needs six units, and the returned count then cuts the buffer to the text itself.
  std::u16string buf(static_cast<size_t>(std::max<LONG>(0, r.cpMax - r.cpMin)) + 1, u'\0');
  buf.resize(static_cast<size_t>(SendMessageW(h, EM_GETSELTEXT, 0, reinterpret_cast<LPARAM>(buf.data()))));
  return WideAdjustLineBreaks(buf, tlbsCRLF);
}

void TUniCustomRichEdit::SetSelText(const std::u16string& Value) {
  std::u16string text = WideAdjustLineBreaks(Value, InternalBreakStyle());
  // TRUE lets the user undo the replacement.
  SendMessageW(Handle(), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
}

// Every CR before P is one more unit outside. Counted in the text, not by display
// lines, which a wrapped paragraph has several of.
int TUniCustomRichEdit::ToExternalPos(int P) {
  if (P <= 0) return P;
  std::u16string t = ControlWideText(this);
  // A position past the end counts the breaks of the whole text. In "ab\rcd" the position 3,
  // before c, has one CR in front of it and becomes 4 outside.
  auto end = t.begin() + std::min<std::ptrdiff_t>(P, static_cast<std::ptrdiff_t>(t.size()));
  return P + static_cast<int>(std::count(t.begin(), end, u'\r'));
}

// Reverses ToExternalPos by walking the text and counting each CR as two units. In "ab\rcd" the
// outside position 4 gives 3, 3 falls inside the break and gives 2, and positions past the end
// give the text's length, 5.
int TUniCustomRichEdit::ToInternalPos(int P) {
  if (P <= 0) return P;
  std::u16string t = ControlWideText(this);
  int external = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    int width = t[i] == u'\r' ? 2 : 1;
    // A position on the LF half of a break maps to its CR.
    if (external + width > P) return static_cast<int>(i);
    external += width;
  }
  return static_cast<int>(t.size());
}

int TUniCustomRichEdit::SelStart() {
  CHARRANGE r;
  SendMessageW(Handle(), EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&r));
  return ToExternalPos(r.cpMin);
}

void TUniCustomRichEdit::SetSelStart(int Value) {
  int p = ToInternalPos(Value);
  // Both ends are the same, so an existing selection collapses to a caret.
  SendMessageW(Handle(), EM_SETSEL, static_cast<WPARAM>(p), p);
}

int TUniCustomRichEdit::SelLength() {
  CHARRANGE r;
  SendMessageW(Handle(), EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&r));
  // Each end is converted by itself so that breaks inside the selection count twice. In "ab\rcd"
  // the window's range 1 to 4 is three units inside and four outside.
  return ToExternalPos(r.cpMax) - ToExternalPos(r.cpMin);
}

void TUniCustomRichEdit::SetSelLength(int Value) {
  int start = SelStart();
  int from = ToInternalPos(start);
  // The end is found outside and then converted, because Value counts a break as two units. In
  // "ab\rcd" a start of 1 and a Value of 4 end at 5 outside, which is 4 inside, so three units are
  // selected.
  int length = ToInternalPos(start + Value) - from;
  SendMessageW(Handle(), EM_SETSEL, static_cast<WPARAM>(from), from + length);
  SendMessageW(Handle(), EM_SCROLLCARET, 0, 0);
}

void TUniCustomRichEdit::Print(const std::string& Caption) {
  // While printing runs, WndProc answers WM_GETTEXTLENGTH with this length, which counts breaks as
  // the window stores them. The guard sets it back to 0 even if printing throws.
  FPrintLength = static_cast<int>(WideAdjustLineBreaksLength(Text(), InternalBreakStyle()));
  auto done = core::OnScopeExit([this] { FPrintLength = 0; });
  TCustomRichEdit::Print(Caption);
}

void TUniCustomRichEdit::WndProc(TMessage& Message) {
  // Zero stands for no printing in progress, so an empty text is also answered by the normal path.
  if (Message.Msg == WM_GETTEXTLENGTH && FPrintLength != 0) {
    Message.Result = FPrintLength;
    return;
  }
  TUniControlPart<TCustomRichEdit>::WndProc(Message);
}
