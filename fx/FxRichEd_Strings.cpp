// FxRichEd::TRichEditStrings: the rich edit's lines, and loading and saving through the
// stream messages with the line breaks of the data made CR LF on the way in.
#include <algorithm>
#include <map>

#include "fx/FxRichEd.h"
#include "platform/core/CodePages.h"
#include "platform/core/ScopeGuard.h"

namespace {

// Presents the control's text as a string list and streams it in and out through a TConversion.
// Line edits go straight to the platform's line helpers, while loading and saving send a stream
// message whose callback runs repeatedly inside that one call, with its state in a cookie on the
// caller's stack. On the way in, bytes pass from the converter through Normalise into a buffer,
// from which the control takes as much as it asks for. The file methods set StreamFormat from the
// extension for the length of the call and restore it afterwards.
constexpr int kReadBlock = 2048;  // half of the platform's 4096-byte buffer

std::u16string Wide(std::string_view s) { return MultiByteToWide(CP_UTF8, s); }

// The conversion-format list: extension and whether it is rich text.
bool ConversionFormat(const std::string& ext, bool& rich) {
  static const std::map<std::string, bool> formats{{"txt", false}, {"rtf", true}};
  auto it = formats.find(ext);
  // An unlisted extension leaves rich untouched, and the file methods then keep the StreamFormat
  // already set.
  if (it == formats.end()) return false;
  rich = it->second;
  return true;
}

std::string LowerExtension(const std::string& name) {
  size_t dot = name.rfind('.');
  size_t slash = name.find_last_of("/\\");
  // A dot before the last separator belongs to a folder: "a.b/c" has its dot at 1 and slash at 3,
  // so it has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string e = name.substr(dot + 1);
  // The cast to unsigned char matters because std::tower is undefined for negative values, which
  // UTF-8 bytes can be where char is signed.
  for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return e;
}

// State that must survive between callbacks of one load. The converter and stream are borrowed and
// have to outlive the stream message; a retry starts with a fresh cookie.
struct ReadCookie {
  TConversion* conv;
  TStream* stream;
  bool wide;  // units of two bytes
  bool pendingCR = false;  // a CR that ended the last block, its LF maybe in the next
  bool ended = false;
  std::string out;  // normalised bytes not yet handed over
};

// Breaks made CR LF: LF and a CR alone both become CR LF, CR LF stays. A CR at a
// block's end waits for the next block, and one at the end of the data is a break.
void Normalise(ReadCookie& c, const std::string& in) {
  const size_t unit = c.wide ? 2 : 1;
  auto push = [&](char16_t u) {
    c.out += static_cast<char>(u & 0xFF);
    if (c.wide) c.out += static_cast<char>(u >> 8);
  };
  for (size_t i = 0; i + unit <= in.size(); i += unit) {
    // Wide units are put together low byte first, so the bytes 0D 00 are seen as one CR. Comparing
    // single bytes would mistake halves of other characters for breaks.
    char16_t u = c.wide
        ? static_cast<char16_t>(static_cast<unsigned char>(in[i]) | (static_cast<unsigned char>(in[i + 1]) << 8))
        : static_cast<unsigned char>(in[i]);
    // Settles a CR held back earlier. Blocks "a\r" and "\nb" give a, CR LF, b, because the LF is
    // swallowed; with "\rb" the CR becomes a break and b falls through to be handled below.
    if (c.pendingCR) {
      c.pendingCR = false;
      push(u'\r');
      push(u'\n');
      if (u == u'\n') continue;
    }
    if (u == u'\r') {
      c.pendingCR = true;
      continue;
    }
    if (u == u'\n') {
      push(u'\r');
      push(u'\n');
      continue;
    }
    push(u);
  }
}

DWORD ReadCallback(DWORD_PTR cookie, BYTE* buf, LONG cb, LONG* pcb) {
  auto* c = reinterpret_cast<ReadCookie*>(cookie);
  try {
    // One block may yield fewer bytes than asked for, even none when it is a lone CR, and
    // returning zero would end the load early. Hence the loop runs until the request is covered or
    // the data ends.
    while (c->out.size() < static_cast<size_t>(cb) && !c->ended) {
      std::string block(kReadBlock, '\0');
      int got = c->conv->ConvertReadStream(*c->stream, block.data(), kReadBlock);
      if (got <= 0) {
        c->ended = true;
        if (c->pendingCR) {
          c->pendingCR = false;
          // Feeding one LF turns the held CR into a single break. The wide form needs its length
          // spelled out, since the literal contains a zero byte.
          Normalise(*c, c->wide ? std::string("\n\0", 2) : std::string("\n"));
        }
        break;
      }
      block.resize(static_cast<size_t>(got));
      Normalise(*c, block);
    }
    // What does not fit stays in the buffer for the next call: 2048 LF bytes grow to 4096, more
    // than a small request takes. A count of zero tells the control that the data is finished.
    size_t n = std::min(static_cast<size_t>(cb), c->out.size());
    std::copy_n(c->out.data(), n, buf);
    c->out.erase(0, n);
    *pcb = static_cast<LONG>(n);
    return 0;
  } catch (...) {
    *pcb = 0;
    // Exceptions must not unwind through the control's own code. The nonzero result stops the
    // transfer and turns up in dwError, where the caller raises its own exception.
    return 1;
  }
}

struct WriteCookie {
  TConversion* conv;
  TStream* stream;
};

DWORD WriteCallback(DWORD_PTR cookie, BYTE* buf, LONG cb, LONG* pcb) {
  auto* c = reinterpret_cast<WriteCookie*>(cookie);
  try {
    *pcb = c->conv->ConvertWriteStream(*c->stream, reinterpret_cast<const char*>(buf), static_cast<int>(cb));
    return 0;
  } catch (...) {
    *pcb = 0;
    return 1;
  }
}

}  // namespace

namespace FxRichEd {

TRichEditStrings::~TRichEditStrings() = default;

int TRichEditStrings::GetCount() const { return RichEditLineCount(FRichEdit->Handle()); }

// The whole line: a line longer than any fixed buffer still reads back complete.
std::string TRichEditStrings::Get(int Index) const {
  return WideToMultiByte(CP_UTF8, RichEditLine(FRichEdit->Handle(), Index));
}

// Replacements the list makes leave the selection to the platform.
void TRichEditStrings::Put(int Index, const std::string& S) {
  // Marks the edit as coming from the list. The guard clears the flag even when the line helper
  // throws; Insert and Delete work the same way.
  FRichEdit->LinesUpdating = true;
  auto done = core::OnScopeExit([this] { FRichEdit->LinesUpdating = false; });
  RichEditPutLine(FRichEdit->Handle(), Index, Wide(S));
}

void TRichEditStrings::Insert(int Index, const std::string& S) {
  FRichEdit->LinesUpdating = true;
  auto done = core::OnScopeExit([this] { FRichEdit->LinesUpdating = false; });
  RichEditInsertLine(FRichEdit->Handle(), Index, Wide(S));
}

void TRichEditStrings::Delete(int Index) {
  FRichEdit->LinesUpdating = true;
  auto done = core::OnScopeExit([this] { FRichEdit->LinesUpdating = false; });
  RichEditDeleteLine(FRichEdit->Handle(), Index);
}

void TRichEditStrings::Clear() { FRichEdit->Clear(); }

void TRichEditStrings::AddStrings(const TStrings& Strings) {
  // Adding many lines moves the selection repeatedly, so the handler is taken off meanwhile. The
  // guard puts the saved one back on an exception too.
  TNotifyEvent saved = FRichEdit->OnSelectionChange;
  FRichEdit->OnSelectionChange = nullptr;
  auto restore = core::OnScopeExit([&] { FRichEdit->OnSelectionChange = saved; });
  TStrings::AddStrings(Strings);
}

void TRichEditStrings::SetTextStr(std::string_view Value) {
  HWND h = FRichEdit->Handle();
  auto mask = static_cast<DWORD>(SendMessageW(h, EM_GETEVENTMASK, 0, 0));
  // Silences change notifications while the text is replaced; the guard restores the full previous
  // mask.
  SendMessageW(h, EM_SETEVENTMASK, 0, mask & ~ENM_CHANGE);
  auto restore = core::OnScopeExit([&] { SendMessageW(h, EM_SETEVENTMASK, 0, mask); });
  std::u16string w = Wide(Value);
  // Drops one closing break, which would otherwise show as an extra empty line: "a\r\nb\r\n"
  // becomes two lines. Just one goes, so a deliberate blank line at the end survives.
  if (w.size() >= 2 && w.compare(w.size() - 2, 2, u"\r\n") == 0) w.resize(w.size() - 2);
  else if (!w.empty() && (w.back() == u'\n' || w.back() == u'\r')) w.pop_back();
  SetWindowTextW(h, w.c_str());
}

void TRichEditStrings::SetUpdateState(bool Updating) {
  HWND h = FRichEdit->Handle();
  // WM_SETREDRAW with TRUE also makes a window visible, so a hidden one must not receive it.
  if (IsWindowVisible(h)) SendMessageW(h, WM_SETREDRAW, Updating ? FALSE : TRUE, 0);
  if (!Updating) {
    InvalidateRect(h, nullptr, TRUE);
    FRichEdit->Perform(CM_TEXTCHANGED, 0, 0);
  }
}

void TRichEditStrings::LoadFromStream(TStream& Stream) {
  HWND h = FRichEdit->Handle();
  std::unique_ptr<TConversion> temp;
  // A converter kept from a file operation takes precedence. Otherwise temp owns one for this call
  // and must live until the last load attempt is over.
  TConversion* conv = Converter.get();
  if (!conv) {
    temp = FRichEdit->DefaultConverter ? FRichEdit->DefaultConverter() : std::make_unique<TConversion>();
    conv = temp.get();
  }
  // An explicit StreamFormat wins; sfDefault follows the control's PlainText setting.
  bool rich = StreamFormat == sfRichText || (StreamFormat == sfDefault && !FRichEdit->PlainText());
  auto flags = [&](bool asRich, bool withModes) {
    WPARAM f = asRich ? SF_RTF : SF_TEXT;
    if (withModes) {
      if (asRich && StreamMode.Contains(smPlainRtf)) f |= SFF_PLAINRTF;
      if (!asRich && StreamMode.Contains(smUnicode)) f |= SF_UNICODE;
      if (StreamMode.Contains(smSelection)) f |= SFF_SELECTION;
    }
    return f;
  };
  auto load = [&](WPARAM f) {
    // The unit width comes from the flags actually sent, so the retry, which has no SF_UNICODE,
    // reads single bytes even when smUnicode is set.
    ReadCookie c{conv, &Stream, (f & SF_UNICODE) != 0, false, false, {}};
    EDITSTREAM es;
    es.dwCookie = reinterpret_cast<DWORD_PTR>(&c);
    es.pfnCallback = ReadCallback;
    SendMessageW(h, EM_STREAMIN, f, reinterpret_cast<LPARAM>(&es));
    return es.dwError == 0;
  };
  // Remembered because a failed attempt has already consumed part of the stream. The retry starts
  // from this position, which need not be 0.
  std::int64_t start = Stream.Position();
  if (!load(flags(rich, true))) {
    // Once more in the other format, without the modes.
    Stream.SetPosition(start);
    if (!load(flags(!rich, false))) throw EOutOfResources("Failed to Load Stream");
  }
  SendMessageW(h, EM_SETSEL, 0, 0);
  SendMessageW(h, EM_SCROLLCARET, 0, 0);
}

void TRichEditStrings::SaveToStream(TStream& Stream) const {
  std::unique_ptr<TConversion> temp;
  TConversion* conv = Converter.get();
  if (!conv) {
    temp = FRichEdit->DefaultConverter ? FRichEdit->DefaultConverter() : std::make_unique<TConversion>();
    conv = temp.get();
  }
  bool rich = StreamFormat == sfRichText || (StreamFormat == sfDefault && !FRichEdit->PlainText());
  // Leaving out objects applies to rich text only, and smUnicode below to plain text only; a mode
  // that does not suit the format is ignored.
  WPARAM f = rich ? (StreamMode.Contains(smNoObjects) ? SF_RTFNOOBJS : SF_RTF) : SF_TEXT;
  if (rich && StreamMode.Contains(smPlainRtf)) f |= SFF_PLAINRTF;
  if (!rich && StreamMode.Contains(smUnicode)) f |= SF_UNICODE;
  if (StreamMode.Contains(smSelection)) f |= SFF_SELECTION;
  WriteCookie c{conv, &Stream};
  EDITSTREAM es;
  es.dwCookie = reinterpret_cast<DWORD_PTR>(&c);
  es.pfnCallback = WriteCallback;
  SendMessageW(FRichEdit->Handle(), EM_STREAMOUT, f, reinterpret_cast<LPARAM>(&es));
  if (es.dwError) throw EOutOfResources("Failed to Save Stream");
}

void TRichEditStrings::LoadFromFile(const std::string& FileName) {
  bool rich = false;
  TRichStreamFormat saved = StreamFormat;
  auto restore = core::OnScopeExit([&] { StreamFormat = saved; });
  if (ConversionFormat(LowerExtension(FileName), rich)) {
    // An existing converter is reused. After success it stays, so later stream loads and saves use
    // it in place of DefaultConverter.
    if (!Converter) Converter = std::make_unique<TConversion>();
    StreamFormat = rich ? sfRichText : sfPlainText;
  }
  try {
    TStrings::LoadFromFile(FileName);
  } catch (...) {
    // A failure drops the converter, whether made here or earlier, so the next call chooses
    // afresh. The exception goes on to the caller.
    Converter.reset();
    throw;
  }
}

void TRichEditStrings::SaveToFile(const std::string& FileName) const {
  // The inherited signature is const, yet the format has to change for the call and the converter
  // may be created or dropped, so both are written through this pointer.
  auto* self = const_cast<TRichEditStrings*>(this);
  bool rich = false;
  TRichStreamFormat saved = StreamFormat;
  auto restore = core::OnScopeExit([&] { self->StreamFormat = saved; });
  if (ConversionFormat(LowerExtension(FileName), rich)) {
    if (!Converter) self->Converter = std::make_unique<TConversion>();
    self->StreamFormat = rich ? sfRichText : sfPlainText;
  }
  try {
    TStrings::SaveToFile(FileName);
  } catch (...) {
    self->Converter.reset();
    throw;
  }
}

}  // namespace FxRichEd
