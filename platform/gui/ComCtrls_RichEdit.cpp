// TCustomRichEdit over "RichEdit20W", its line list, the stream conversion and
// printing through EM_FORMATRANGE.
#include <algorithm>

#include "platform/core/CodePages.h"
#include "platform/core/ScopeGuard.h"
#include "platform/gui/ComCtrls.h"
#include "platform/gui/Printers.h"
#include "platform/gui/RichEdit.h"

namespace {

std::u16string Wide(std::string_view s) { return MultiByteToWide(CP_UTF8, s); }
std::string Utf8(std::u16string_view s) { return WideToMultiByte(CP_UTF8, s); }

// State for one streaming call, passed by address as dwCookie. Stream transfers use conv and
// stream, saving to memory uses out, and loading from memory uses in and pos. It can live on the
// caller's stack because SendMessageW returns after the transfer is over.
struct StreamCookie {
  TConversion* conv;
  TStream* stream;
  std::string* out;
  const std::string* in;
  size_t pos = 0;
};

// An exception must not pass through the control's own code, so it becomes a nonzero result, which
// the control reports in es.dwError.
DWORD ReadFromStream(DWORD_PTR cookie, BYTE* buf, LONG cb, LONG* pcb) {
  auto* c = reinterpret_cast<StreamCookie*>(cookie);
  try {
    *pcb = c->conv->ConvertReadStream(*c->stream, reinterpret_cast<char*>(buf), static_cast<int>(cb));
    return 0;
  } catch (...) {
    // The platform only learns that reading failed.
    *pcb = 0;
    return 1;
  }
}

DWORD ReadFromString(DWORD_PTR cookie, BYTE* buf, LONG cb, LONG* pcb) {
  auto* c = reinterpret_cast<StreamCookie*>(cookie);
  // At the end of the string n becomes 0, which tells the control that the data is finished. Ten
  // bytes read in blocks of 4 arrive as 4, 4, 2 and 0.
  size_t n = std::min(static_cast<size_t>(cb), c->in->size() - c->pos);
  std::copy_n(c->in->data() + c->pos, n, buf);
  c->pos += n;
  *pcb = static_cast<LONG>(n);
  return 0;
}

DWORD WriteToStream(DWORD_PTR cookie, BYTE* buf, LONG cb, LONG* pcb) {
  auto* c = reinterpret_cast<StreamCookie*>(cookie);
  try {
    // With `out` set, conv and stream are not touched and may be null, as they are in SaveContent.
    if (c->out) {
      c->out->append(reinterpret_cast<const char*>(buf), static_cast<size_t>(cb));
      *pcb = cb;
    } else {
      *pcb = c->conv->ConvertWriteStream(*c->stream, reinterpret_cast<const char*>(buf), static_cast<int>(cb));
    }
    return 0;
  } catch (...) {
    *pcb = 0;
    return 1;
  }
}

// Change notifications off for a scope.
class QuietChanges {
public:
  // Takes out ENM_CHANGE alone, so selection and other notices still arrive. The destructor puts
  // back the exact mask found here, which also makes nested scopes work.
  explicit QuietChanges(HWND h) : FHandle(h), FMask(static_cast<DWORD>(SendMessageW(h, EM_GETEVENTMASK, 0, 0))) {
    SendMessageW(h, EM_SETEVENTMASK, 0, FMask & ~ENM_CHANGE);
  }
  ~QuietChanges() { SendMessageW(FHandle, EM_SETEVENTMASK, 0, FMask); }
  QuietChanges(const QuietChanges&) = delete;
  QuietChanges& operator=(const QuietChanges&) = delete;

private:
  HWND FHandle;
  DWORD FMask;
};

}  // namespace

// ---------------------------------------------------------------------------------
// The shared line steps and printing

int RichEditLineCount(HWND h) {
  auto n = static_cast<int>(SendMessageW(h, EM_GETLINECOUNT, 0, 0));
  // An empty last line (after the last CR) is no line of the list.
  auto last = SendMessageW(h, EM_LINEINDEX, static_cast<WPARAM>(n - 1), 0);
  // EM_LINELENGTH expects a character position, not a line number, hence the EM_LINEINDEX step
  // before it. "a", CR, "b", CR has three lines in the control and counts as 2; an empty control
  // counts as 0.
  if (n > 0 && SendMessageW(h, EM_LINELENGTH, static_cast<WPARAM>(last), 0) == 0) --n;
  return n;
}

std::u16string RichEditLine(HWND h, int Index) {
  // A negative index is caught here because EM_LINEINDEX takes -1 to mean the line with the caret.
  LRESULT start = Index < 0 ? -1 : SendMessageW(h, EM_LINEINDEX, static_cast<WPARAM>(Index), 0);
  if (start < 0) return {};
  LRESULT len = SendMessageW(h, EM_LINELENGTH, static_cast<WPARAM>(start), 0);
  // The whole line, however long.
  std::u16string buf(static_cast<size_t>(len) + 1, u'\0');
  TEXTRANGEW tr;
  tr.chrg = CHARRANGE{static_cast<LONG>(start), static_cast<LONG>(start + len)};
  tr.lpstrText = buf.data();
  // The buffer has one extra place for the terminator that EM_GETTEXTRANGE writes. Resizing to the
  // returned count cuts it off again.
  buf.resize(static_cast<size_t>(SendMessageW(h, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&tr))));
  return buf;
}

void RichEditPutLine(HWND h, int Index, const std::u16string& S) {
  LRESULT start = Index < 0 ? -1 : SendMessageW(h, EM_LINEINDEX, static_cast<WPARAM>(Index), 0);
  if (start < 0) return;
  LRESULT len = SendMessageW(h, EM_LINELENGTH, static_cast<WPARAM>(start), 0);
  // The selection stops before the line's break, so the new text stays a line of its own.
  SendMessageW(h, EM_SETSEL, static_cast<WPARAM>(start), start + len);
  SendMessageW(h, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(S.c_str()));
}

void RichEditInsertLine(HWND h, int Index, const std::u16string& S) {
  if (Index < 0) return;
  LRESULT at = SendMessageW(h, EM_LINEINDEX, static_cast<WPARAM>(Index), 0);
  std::u16string text;
  if (at >= 0) {
    // The line exists: the text goes in front of it and the added break pushes it down.
    text = S + u"\r";
  } else {
    // After the last line: at its end, a break and the text.
    LRESULT prev = Index > 0 ? SendMessageW(h, EM_LINEINDEX, static_cast<WPARAM>(Index - 1), 0) : -1;
    // No line before the index either, so the position lies beyond the end of the list and nothing
    // is inserted.
    if (prev < 0) return;
    LRESULT len = SendMessageW(h, EM_LINELENGTH, static_cast<WPARAM>(prev), 0);
    // An empty last line is not counted by RichEditLineCount, so an index after it is already past
    // the list's end. The append position is that empty line itself, which the first branch
    // handles.
    if (len == 0) return;
    at = prev + len;
    text = u"\r" + S;
  }
  SendMessageW(h, EM_SETSEL, static_cast<WPARAM>(at), at);
  SendMessageW(h, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void RichEditDeleteLine(HWND h, int Index) {
  LRESULT start = Index < 0 ? -1 : SendMessageW(h, EM_LINEINDEX, static_cast<WPARAM>(Index), 0);
  if (start < 0) return;
  LRESULT next = SendMessageW(h, EM_LINEINDEX, static_cast<WPARAM>(Index + 1), 0);
  if (next < 0) next = start + SendMessageW(h, EM_LINELENGTH, static_cast<WPARAM>(start), 0);
  SendMessageW(h, EM_SETSEL, static_cast<WPARAM>(start), next);
  SendMessageW(h, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(u""));
}

int PrintRichEdit(HWND h, const RECT& PageRect, const std::string& Caption) {
  TPrinter* p = Printer();
  p->SetTitle(Caption);
  p->BeginDoc();
  // If an exception leaves the function while the job is still printing, the job is aborted rather
  // than left open.
  auto ended = core::OnScopeExit([&] {
    if (p->Printing()) p->Abort();
  });
  HDC dc = p->Handle();
  int dpiX = p->GetDeviceCaps(LOGPIXELSX), dpiY = p->GetDeviceCaps(LOGPIXELSY);
  FORMATRANGE fr;
  fr.hdc = fr.hdcTarget = dc;
  bool page = PageRect.right > PageRect.left && PageRect.bottom > PageRect.top;
  RECT area = page ? PageRect : RECT{0, 0, p->PageWidth(), p->PageHeight()};
  // EM_FORMATRANGE measures in twips, 1440 to the inch. At 600 dpi a width of 4800 pixels becomes
  // 4800 * 1440 / 600 = 11520. An empty PageRect stands for the whole page.
  fr.rc = RECT{area.left * 1440 / dpiX, area.top * 1440 / dpiY, area.right * 1440 / dpiX, area.bottom * 1440 / dpiY};
  fr.rcPage = fr.rc;
  GETTEXTLENGTHEX gtl;
  gtl.flags = GTL_DEFAULT;
  auto length = static_cast<LONG>(SendMessageW(h, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&gtl), 0));
  int saved = SaveDC(dc);
  SetMapMode(dc, MM_TEXT);
  // A null range makes the control drop cached formatting, so none from an earlier device is used.
  // The same call after the loop frees what this job cached.
  SendMessageW(h, EM_FORMATRANGE, 0, 0);
  LONG last = 0;
  int pages = 1;
  do {
    fr.chrg = CHARRANGE{last, -1};
    // Draws one page and returns the position of the first character that did not fit. With 5000
    // characters and results of 3000 and 5000, the loop ends after two pages.
    auto next = static_cast<LONG>(SendMessageW(h, EM_FORMATRANGE, 1, reinterpret_cast<LPARAM>(&fr)));
    // A page that takes nothing more (or -1) would repeat for ever.
    if (next <= last) break;
    last = next;
    // A new page is started when text remains, so a job that fits exactly gets no blank sheet at
    // the end.
    if (last < length) {
      p->NewPage();
      ++pages;
    }
  } while (last < length);
  SendMessageW(h, EM_FORMATRANGE, 0, 0);
  RestoreDC(dc, saved);
  p->EndDoc();
  return pages;
}

// ---------------------------------------------------------------------------------
// TConversion

int TConversion::ConvertReadStream(TStream& Stream, char* Buffer, int BufSize) {
  return static_cast<int>(Stream.Read(Buffer, BufSize));
}

int TConversion::ConvertWriteStream(TStream& Stream, const char* Buffer, int BufSize) {
  return static_cast<int>(Stream.Write(Buffer, BufSize));
}

// ---------------------------------------------------------------------------------
// TRichEditStrings

int TRichEditStrings::GetCount() const { return RichEditLineCount(FEdit->Handle()); }
std::string TRichEditStrings::Get(int Index) const { return Utf8(RichEditLine(FEdit->Handle(), Index)); }
void TRichEditStrings::Put(int Index, const std::string& S) { RichEditPutLine(FEdit->Handle(), Index, Wide(S)); }
void TRichEditStrings::Insert(int Index, const std::string& S) { RichEditInsertLine(FEdit->Handle(), Index, Wide(S)); }
void TRichEditStrings::Delete(int Index) { RichEditDeleteLine(FEdit->Handle(), Index); }

void TRichEditStrings::Clear() { FEdit->Clear(); }

std::string TRichEditStrings::GetTextStr() const {
  HWND h = FEdit->Handle();
  auto n = static_cast<size_t>(GetWindowTextLengthW(h));
  std::u16string t(n + 1, u'\0');
  t.resize(static_cast<size_t>(GetWindowTextW(h, t.data(), static_cast<int>(t.size()))));
  std::u16string out;
  for (char16_t c : t) {
    // Turns the control's single CR into the list's CR LF. "ab", CR, "cd" comes out as two lines,
    // both closed by CR LF; an empty text stays empty.
    if (c == u'\r') out += u"\r\n";
    else out += c;
  }
  // Every line ends with a break, as a list's text does.
  if (!out.empty() && out.back() != u'\n') out += u"\r\n";
  return Utf8(out);
}

// Removes one trailing break at most, the counterpart of the one GetTextStr adds. Text ending in
// two breaks therefore keeps its empty last line. QuietChanges holds back the change notice
// meanwhile.
void TRichEditStrings::SetTextStr(std::string_view Value) {
  HWND h = FEdit->Handle();
  QuietChanges quiet(h);
  std::u16string w = Wide(Value);
  // The list's text ends each line with a break; the last one is no new paragraph.
  if (w.size() >= 2 && w.compare(w.size() - 2, 2, u"\r\n") == 0) w.resize(w.size() - 2);
  else if (!w.empty() && (w.back() == u'\n' || w.back() == u'\r')) w.pop_back();
  SetWindowTextW(h, w.c_str());
}

void TRichEditStrings::LoadFromStream(TStream& Stream) {
  HWND h = FEdit->Handle();
  TConversion conv;
  // Remembered because a failed first attempt has already moved the stream, and the second format
  // must be read from the same place.
  std::int64_t start = Stream.Position();
  auto load = [&](WPARAM format) {
    StreamCookie c{&conv, &Stream, nullptr, nullptr};
    EDITSTREAM es;
    es.dwCookie = reinterpret_cast<DWORD_PTR>(&c);
    es.pfnCallback = ReadFromStream;
    SendMessageW(h, EM_STREAMIN, format, reinterpret_cast<LPARAM>(&es));
    return es.dwError == 0;
  };
  WPARAM first = FEdit->PlainText() ? SF_TEXT : SF_RTF;
  if (!load(first)) {
    // Read once more in the other format.
    Stream.SetPosition(start);
    if (!load(first == SF_TEXT ? SF_RTF : SF_TEXT)) throw EOutOfResources("Failed to Load Stream");
  }
  // Puts the caret at the start and scrolls it into view.
  SendMessageW(h, EM_SETSEL, 0, 0);
  SendMessageW(h, EM_SCROLLCARET, 0, 0);
}

void TRichEditStrings::SaveToStream(TStream& Stream) const {
  TConversion conv;
  StreamCookie c{&conv, &Stream, nullptr, nullptr};
  EDITSTREAM es;
  es.dwCookie = reinterpret_cast<DWORD_PTR>(&c);
  es.pfnCallback = WriteToStream;
  SendMessageW(FEdit->Handle(), EM_STREAMOUT, FEdit->PlainText() ? SF_TEXT : SF_RTF, reinterpret_cast<LPARAM>(&es));
  if (es.dwError) throw EOutOfResources("Failed to Save Stream");
}

// ---------------------------------------------------------------------------------
// TCustomRichEdit

TCustomRichEdit::TCustomRichEdit(TComponent* AOwner)
    : TCustomMemo(AOwner), FRichLines(std::make_unique<TRichEditStrings>(this)) {
  FWidth = 185;
  FHeight = 89;
}

TCustomRichEdit::~TCustomRichEdit() = default;

void TCustomRichEdit::CreateParams(TCreateParams& Params) {
  // Loading the library registers the "RichEdit20W" window class, so it has to come before
  // CreateSubClass looks that class up.
  LoadRichEditLibrary(u"RICHED20.DLL");
  TCustomMemo::CreateParams(Params);
  CreateSubClass(Params, "RichEdit20W");
  // Both styles state the opposite of their property: the bit is set when hiding is off.
  if (!FHideScrollBars) Params.Style |= ES_DISABLENOSCROLL;
  if (!FHideSelection) Params.Style |= ES_NOHIDESEL;
}

void TCustomRichEdit::CreateWnd() {
  TCustomMemo::CreateWnd();
  // The control accepts a new text mode only while it is empty, so this precedes LoadContent.
  SendMessageW(FHandle, EM_SETTEXTMODE, FPlainText ? TM_PLAINTEXT : TM_RICHTEXT, 0);
  // A rich edit sends no such notices by default. Without ENM_SELCHANGE, WndProc would not see
  // EN_SELCHANGE.
  SendMessageW(FHandle, EM_SETEVENTMASK, 0, ENM_CHANGE | ENM_SELCHANGE | ENM_PROTECTED | ENM_REQUESTRESIZE);
  // A flag of its own tells a recreated window from a first one, even when the saved content is
  // empty.
  if (FHasSaved) {
    QuietChanges quiet(FHandle);
    LoadContent(FSavedContent, !FPlainText);
    FSavedContent.clear();
    FHasSaved = false;
  }
  // Comes last, because loading the saved content can alter the modified flag.
  SendMessageW(FHandle, EM_SETMODIFY, FModified, 0);
}

void TCustomRichEdit::DestroyWnd() {
  // The text lives in the window, so it is saved before the base class destroys it. CreateWnd
  // loads it back in the same format, RTF unless the control is plain.
  FSavedContent = SaveContent(!FPlainText);
  FHasSaved = true;
  TCustomMemo::DestroyWnd();
}

std::string TCustomRichEdit::SaveContent(bool Rich) {
  std::string out;
  StreamCookie c{nullptr, nullptr, &out, nullptr};
  EDITSTREAM es;
  es.dwCookie = reinterpret_cast<DWORD_PTR>(&c);
  es.pfnCallback = WriteToStream;
  SendMessageW(Handle(), EM_STREAMOUT, Rich ? SF_RTF : SF_TEXT, reinterpret_cast<LPARAM>(&es));
  return out;
}

bool TCustomRichEdit::LoadContent(const std::string& Data, bool Rich) {
  StreamCookie c{nullptr, nullptr, nullptr, &Data};
  EDITSTREAM es;
  es.dwCookie = reinterpret_cast<DWORD_PTR>(&c);
  es.pfnCallback = ReadFromString;
  SendMessageW(Handle(), EM_STREAMIN, Rich ? SF_RTF : SF_TEXT, reinterpret_cast<LPARAM>(&es));
  return es.dwError == 0;
}

void TCustomRichEdit::SetPlainText(bool Value) {
  if (FPlainText == Value) return;
  if (HandleAllocated()) {
    bool modified = Modified();
    // Saved in the format of the new mode: switching to plain text drops the formatting here, and
    // switching back writes the plain text as RTF.
    std::string content = SaveContent(!Value);
    QuietChanges quiet(FHandle);
    // Empties the control, since the mode change is refused while it holds text. The content and
    // the modified flag are then put back.
    SetWindowTextW(FHandle, u"");
    SendMessageW(FHandle, EM_SETTEXTMODE, Value ? TM_PLAINTEXT : TM_RICHTEXT, 0);
    LoadContent(content, !Value);
    SetModified(modified);
  }
  // Without a window just the field changes, and CreateWnd applies it later.
  FPlainText = Value;
}

void TCustomRichEdit::SetHideScrollBars(bool Value) {
  if (FHideScrollBars == Value) return;
  FHideScrollBars = Value;
  // The scroll bar style is set in CreateParams, so an existing window has to be built anew.
  // DestroyWnd and CreateWnd carry the content across.
  if (HandleAllocated()) RecreateWnd();
}

void TCustomRichEdit::SelectionChange() {
  if (OnSelectionChange) OnSelectionChange(this);
}

void TCustomRichEdit::WndProc(TMessage& m) {
  if (m.Msg == CN_NOTIFY) {
    const auto* hdr = reinterpret_cast<const NMHDR*>(m.LParam);
    // The selection notice arrives as a reflected WM_NOTIFY. It ends here, while other notices go
    // on to the memo.
    if (hdr && hdr->code == EN_SELCHANGE) {
      SelectionChange();
      m.Result = 0;
      return;
    }
  }
  TCustomMemo::WndProc(m);
}

void TCustomRichEdit::Print(const std::string& Caption) { FPrintedPages = PrintRichEdit(Handle(), PageRect, Caption); }
