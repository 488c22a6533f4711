// The RTF reader: groups, control words, the font and colour tables, code pages, fields,
// paragraph and character words, and pictures and objects kept verbatim as one object
// character. Unknown "\*" destinations and the document's side tables are skipped.
// Every loop advances through the data, the group depth is capped and numbers are
// clamped, so any bytes end in time linear in their size.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>

#include "platform/core/CodePages.h"
#include "platform/gui/RichEditDoc.h"

namespace richedit {
namespace {

// Parses RTF in one forward pass into a Document. Run splits the data into braces, control words,
// symbols and characters; braces push and pop a State, control words change the top State, and
// Emit sends characters where that State's destination says. Eight-bit bytes wait in FBytes and
// have to be flushed before the font, format or group changes, since they are decoded and stored
// under the State on top at that moment. RtfRead runs the reader on a scratch document and hands
// it over only on success.
constexpr int kMaxDepth = 300;
constexpr long kMaxParam = 0x3FFFFFFF;

// Where Emit puts characters: the document, nowhere, a font name, the colour list or a field's
// instruction.
enum class Dest { Text, Skip, FontTable, ColorTable, FieldInst };

struct FontEntry {
  std::u16string name;
  int charset = 0;
  int pitch = 0;
};

// Everything a group inherits and gives back: opening a group copies the top State and closing it
// drops the copy, so formats revert without any undo step. A font of -1 means none has been
// chosen, and a field of -1 means the group is in no field.
struct State {
  Dest dest = Dest::Text;
  CharFormat cf;
  ParaFormat pf;
  int font = -1;
  int uc = 1;
  int field = -1;
  bool link = false;
  bool seenWord = false;  // a control word has been read in this group
  LONG li = 0, fi = 0;  // \li and \fi as read
};

UINT CodePageOfCharset(int charset, UINT ansi) {
  switch (charset) {
    case 0: return 1252;
    case 2: return 1252;
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 255: return 437;
    default: return ansi;
  }
}

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

class Reader {
public:
  Reader(std::string_view data, Document& doc, const CharFormat& base) : FData(data), FDoc(doc) {
    FStack.push_back(State{});
    FStack.back().cf = base;
    FStack.back().seenWord = true;  // the base is no group: nothing in it is kept verbatim
  }

  bool Run();

private:
  State& Top() { return FStack.back(); }
  UINT CurrentCodePage() {
    const State& s = Top();
    auto it = FFonts.find(s.font);
    // Charsets 0 and 1 name no particular script here, so such fonts use the \ansicpg page; a font
    // with charset 204 switches to 1251.
    if (it != FFonts.end() && it->second.charset != 1 && it->second.charset != 0)
      return CodePageOfCharset(it->second.charset, FAnsiCp);
    return FAnsiCp;
  }
  void FlushBytes();
  void Emit(std::u16string_view t);
  void EmitChar(char16_t c) { Emit(std::u16string_view(&c, 1)); }
  void ControlWord(const std::string& word, bool hasParam, long param);
  void ControlSymbol(char c);
  void OpenGroup(size_t bracePos);
  void CloseGroup();
  bool KeepVerbatim(size_t from);
  void ApplyFont(State& s, int n);
  uint32_t CurrentCf();

  std::string_view FData;
  size_t FPos = 0;
  Document& FDoc;
  std::vector<State> FStack;
  std::map<int, FontEntry> FFonts;
  std::vector<COLORREF> FColors;
  std::vector<bool> FColorAuto;
  int FRed = 0, FGreen = 0, FBlue = 0;
  bool FColorSet = false;
  UINT FAnsiCp = 1252;
  int FDefFont = -1;
  std::string FBytes;  // \'hh and raw 8-bit bytes waiting to be decoded together
  int FSkip = 0;  // characters still to skip after \uN
  std::vector<std::u16string> FFields;
  size_t FGroupStart = 0;  // the '{' of the group just opened
  bool FStar = false;  // "\*" seen: an unknown destination word skips its group
  size_t FOverflow = 0;  // groups opened beyond the depth cap, still to be closed
  bool FFontHasName = false;
  int FFontNum = -1;
};

// The link flag is added only here and kept apart from the State's format, so \plain inside a
// field result resets the format without losing the link.
uint32_t Reader::CurrentCf() {
  CharFormat cf = Top().cf;
  if (Top().link) cf.effects |= CFE_LINK;
  return FDoc.InternCf(cf);
}

void Reader::FlushBytes() {
  if (FBytes.empty()) return;
  // Bytes are decoded as a batch because a double-byte code page such as 932 can need two \'hh
  // escapes for one character. The swap empties FBytes before anything is emitted.
  std::string bytes;
  bytes.swap(FBytes);
  std::u16string t = MultiByteToWide(CurrentCodePage(), bytes);
  Emit(t);
}

void Reader::Emit(std::u16string_view t) {
  State& s = Top();
  switch (s.dest) {
    case Dest::Text: {
      uint32_t cf = CurrentCf(), pf = FDoc.InternPf(s.pf);
      for (char16_t c : t) {
        FDoc.text += c;
        FDoc.cells.push_back(Cell{cf, pf, 0});
      }
      return;
    }
    case Dest::FontTable: {
      FontEntry& f = FFonts[FFontNum];
      for (char16_t c : t) {
        // The semicolon ends the name; later characters are ignored until a new \f or the close of
        // the entry's group clears the flag.
        if (c == u';') {
          FFontHasName = true;
          continue;
        }
        if (!FFontHasName && f.name.size() < LF_FACESIZE - 1) f.name += c;
      }
      return;
    }
    case Dest::ColorTable:
      for (char16_t c : t) {
        // Each semicolon closes one colour, and a colour with no component is automatic:
        // "{\colortbl ;\red255\green0\blue0;}" gives automatic at 0 and red at 1.
        if (c != u';') continue;
        FColors.push_back(RGB(FRed, FGreen, FBlue));
        FColorAuto.push_back(!FColorSet);
        FRed = FGreen = FBlue = 0;
        FColorSet = false;
      }
      return;
    case Dest::FieldInst:
      if (s.field >= 0 && FFields[static_cast<size_t>(s.field)].size() < 4096)
        FFields[static_cast<size_t>(s.field)].append(t);
      return;
    case Dest::Skip: return;
  }
}

void Reader::ApplyFont(State& s, int n) {
  // The number is recorded even when the table lacks the font; face, charset and pitch then stay
  // as they were.
  s.font = n;
  auto it = FFonts.find(n);
  if (it == FFonts.end()) return;
  if (!it->second.name.empty()) s.cf.face = it->second.name;
  s.cf.charset = static_cast<BYTE>(it->second.charset);
  s.cf.pitchFamily = static_cast<BYTE>(it->second.pitch);
}

void Reader::OpenGroup(size_t bracePos) {
  // Pending bytes belong to the outer group, so they go out before its State is covered.
  FlushBytes();
  if (static_cast<int>(FStack.size()) >= kMaxDepth) {
    // Too deep: the group's content is dropped, its braces only counted.
    ++FOverflow;
    return;
  }
  State s = Top();
  // The next control word is then the first of its group, which is what lets \pict, \object and
  // starred words act as destinations.
  s.seenWord = false;
  FStack.push_back(s);
  FGroupStart = bracePos;
}

void Reader::CloseGroup() {
  FlushBytes();
  Dest was = Top().dest;
  FStack.pop_back();
  // True only when the table itself closes, not one of the entry groups inside it. The default
  // font has to wait until here because \deff normally precedes the table it refers to; groups
  // that already chose a font keep it.
  if (was == Dest::FontTable && !FStack.empty() && Top().dest != Dest::FontTable) {
    // The table is complete: apply the default font to what follows.
    if (FDefFont >= 0) {
      for (State& s : FStack)
        if (s.font < 0) ApplyFont(s, FDefFont);
    }
  }
  if (was == Dest::FontTable && !FStack.empty() && Top().dest == Dest::FontTable) FFontHasName = false;
}

// Copies the group opened at `from` to its closing brace as one object character.
bool Reader::KeepVerbatim(size_t from) {
  // Braces are counted on the raw data, and an unclosed group runs to the end of the data.
  int depth = 0;
  size_t i = from;
  while (i < FData.size()) {
    char c = FData[i];
    if (c == '\\') {
      // \bin N: N raw bytes that may hold braces.
      if (FData.compare(i, 4, "\\bin") == 0 && i + 4 < FData.size() && (IsDigit(FData[i + 4]))) {
        size_t j = i + 4;
        long n = 0;
        while (j < FData.size() && IsDigit(FData[j])) {
          n = std::min(kMaxParam, n * 10 + (FData[j] - '0'));
          ++j;
        }
        // One space ends the number and is not data: in "\bin3 }{}}" the three bytes after the
        // space are jumped, and only the last brace counts.
        if (j < FData.size() && FData[j] == ' ') ++j;
        i = std::min(FData.size(), j + static_cast<size_t>(n));
        continue;
      }
      // Takes the backslash with the byte after it, so \{ and \} do not change the depth.
      i += 2;
      continue;
    }
    if (c == '{') ++depth;
    if (c == '}' && --depth == 0) {
      ++i;
      break;
    }
    ++i;
  }
  FDoc.objects.emplace_back(FData.substr(from, i - from));
  // Built while the group's State is still on top; \pict or \object was its first word, so these
  // are the formats inherited from the surrounding text.
  Cell cell{CurrentCf(), FDoc.InternPf(Top().pf), static_cast<uint32_t>(FDoc.objects.size())};
  FDoc.text += kRichObjectChar;
  FDoc.cells.push_back(cell);
  // The closing brace has been consumed here, so CloseGroup will not run for this group and its
  // State must be dropped by hand.
  FStack.pop_back();
  FPos = i;
  return true;
}

void Reader::ControlSymbol(char c) {
  switch (c) {
    case '\\':
    case '{':
    case '}':
      FlushBytes();
      EmitChar(static_cast<char16_t>(c));
      break;
    case '~':
      FlushBytes();
      EmitChar(0xA0);
      break;
    case '_':
      FlushBytes();
      EmitChar(0x2011);
      break;
    // Stays set until the next control word, which reads and clears it.
    case '*': FStar = true; break;
    // A backslash before a line break means \par; for CR LF, Run then drops the LF as a plain line
    // break.
    case '\r':
    case '\n': ControlWord("par", false, 0); break;
    case '\t': ControlWord("tab", false, 0); break;
    default: break;
  }
}

void Reader::ControlWord(const std::string& w, bool hasParam, long param) {
  State& s = Top();
  bool first = !s.seenWord;
  s.seenWord = true;
  bool star = FStar;
  FStar = false;
  // A word without a number counts as 1; code that reads param directly sees 0 instead.
  long p = hasParam ? param : 1;
  auto special = [&](char16_t c) {
    FlushBytes();
    EmitChar(c);
  };
  if (w == "u" && s.dest != Dest::Skip) {
    FlushBytes();
    long v = param;
    if (v < 0) v += 65536;
    EmitChar(static_cast<char16_t>(std::clamp(v, 0L, 65535L)));
    // The next s.uc characters are the fallback for readers without Unicode and must not appear as
    // well.
    FSkip = s.uc;
    return;
  }
  // Destinations.
  if (first && (w == "pict" || w == "object")) {
    // Only a group in running text can become an object character; inside a table or field
    // instruction, or in the base state, the content is skipped.
    if (s.dest == Dest::Text && FStack.size() > 1) {
      FlushBytes();
      KeepVerbatim(FGroupStart);
    } else {
      s.dest = Dest::Skip;
    }
    return;
  }
  if (w == "fonttbl") {
    // A skipped group stays skipped whatever destination is named inside it.
    s.dest = s.dest == Dest::Skip ? Dest::Skip : Dest::FontTable;
    return;
  }
  if (w == "colortbl") {
    s.dest = s.dest == Dest::Skip ? Dest::Skip : Dest::ColorTable;
    return;
  }
  if (w == "field") {
    // Groups nested in the field copy this index, so \fldinst and \fldrslt reach the same entry.
    FFields.emplace_back();
    s.field = static_cast<int>(FFields.size()) - 1;
    return;
  }
  if (w == "fldinst") {
    s.dest = s.dest == Dest::Skip ? Dest::Skip : Dest::FieldInst;
    return;
  }
  if (w == "fldrslt") {
    // Relies on the instruction having been read before the result. The link lasts until the
    // result's group closes.
    if (s.field >= 0) {
      std::u16string inst = FFields[static_cast<size_t>(s.field)];
      size_t b = inst.find_first_not_of(u" \t\r\n");
      if (b != std::u16string::npos && inst.compare(b, 9, u"HYPERLINK") == 0) s.link = true;
    }
    return;
  }
  if (w == "shppict" || w == "shprslt") return;  // the picture inside is the one to keep
  // These skip the rest of their group with or without a leading "\*", and groups nested inside
  // inherit the skip.
  static const char* const kSkipped[] = {"stylesheet", "info",    "header",   "footer",     "headerl",  "headerr",
                                         "headerf",    "footerl", "footerr",  "footerf",    "footnote", "pntext",
                                         "pntxtb",     "pntxta",  "listtext", "nonshppict", "author",   "operator",
                                         "title",      "subject", "keywords", "comment",    "doccomm",  "bkmkstart",
                                         "bkmkend",    "xe",      "tc",       "txe",        "rxe",      "private"};
  for (const char* k : kSkipped)
    if (w == k) {
      s.dest = Dest::Skip;
      return;
    }
  if (star && first) {
    // "\*\pn..." carries the bullet; other unknown optional destinations are skipped.
    if (w == "pn") {
      s.dest = Dest::Skip;
      // Set on the surrounding group, because this group's own State is gone once it closes while
      // the paragraph's text follows it.
      if (FStack.size() >= 2) FStack[FStack.size() - 2].pf.numbering = PFN_BULLET;
      return;
    }
    s.dest = Dest::Skip;
    return;
  }
  if (w == "pn") {
    s.dest = Dest::Skip;
    if (FStack.size() >= 2) FStack[FStack.size() - 2].pf.numbering = PFN_BULLET;
    return;
  }
  // The rest only matter where text or tables are read.
  if (s.dest == Dest::Skip) return;
  if (s.dest == Dest::FontTable) {
    if (w == "f") {
      FlushBytes();
      FFontNum = static_cast<int>(p);
      FFontHasName = false;
      // Creates the entry at once, so the font is known even if no name follows.
      FFonts[FFontNum];
    } else if (w == "fcharset") {
      FFonts[FFontNum].charset = static_cast<int>(std::clamp(p, 0L, 255L));
    } else if (w == "fprq") {
      FFonts[FFontNum].pitch = static_cast<int>(std::clamp(p, 0L, 2L));
    }
    return;
  }
  if (s.dest == Dest::ColorTable) {
    // FColorSet separates an explicit black, \red0\green0\blue0, from an entry with no components,
    // which is automatic.
    if (w == "red") FRed = static_cast<int>(std::clamp(p, 0L, 255L)), FColorSet = true;
    else if (w == "green") FGreen = static_cast<int>(std::clamp(p, 0L, 255L)), FColorSet = true;
    else if (w == "blue") FBlue = static_cast<int>(std::clamp(p, 0L, 255L)), FColorSet = true;
    return;
  }
  // Document, character and paragraph words.
  if (w == "ansicpg") {
    if (p > 0 && p < 65536) FAnsiCp = static_cast<UINT>(p);
  } else if (w == "deff") {
    FDefFont = static_cast<int>(p);
  } else if (w == "uc") {
    s.uc = static_cast<int>(std::clamp(p, 0L, 10L));
  } else if (w == "par" || w == "line" || w == "row") {
    special(u'\r');
  } else if (w == "tab" || w == "cell") {
    special(u'\t');
  } else if (w == "emdash") {
    special(0x2014);
  } else if (w == "endash") {
    special(0x2013);
  } else if (w == "emspace") {
    special(0x2003);
  } else if (w == "enspace") {
    special(0x2002);
  } else if (w == "bullet") {
    special(0x2022);
  } else if (w == "lquote") {
    special(0x2018);
  } else if (w == "rquote") {
    special(0x2019);
  } else if (w == "ldblquote") {
    special(0x201C);
  } else if (w == "rdblquote") {
    special(0x201D);
  } else if (w == "plain") {
    FlushBytes();
    CharFormat base;
    s.cf = base;
    // With no font chosen, the default can still be applied when the font table closes later.
    s.font = -1;
    if (FDefFont >= 0) ApplyFont(s, FDefFont);
  } else if (w == "pard") {
    FlushBytes();
    s.pf = ParaFormat{};
    s.li = s.fi = 0;
  } else if (w == "f") {
    FlushBytes();
    ApplyFont(s, static_cast<int>(p));
  } else if (w == "fs") {
    // The size comes in half points and a half point is 10 twips, so \fs24 gives 240 twips, or 12
    // points.
    s.cf.height = static_cast<int>(std::clamp(p, 1L, 3276L) * 10);
  } else if (w == "b" || w == "i" || w == "strike" || w == "protect") {
    DWORD bit = w == "b" ? CFE_BOLD : w == "i" ? CFE_ITALIC : w == "strike" ? CFE_STRIKEOUT : CFE_PROTECTED;
    // Only an explicit 0 switches the effect off: "\b0" clears bold, "\b" and "\b1" set it.
    if (hasParam && param == 0) s.cf.effects &= ~bit;
    else s.cf.effects |= bit;
  } else if (w == "ul") {
    if (hasParam && param == 0) s.cf.effects &= ~CFE_UNDERLINE;
    else s.cf.effects |= CFE_UNDERLINE;
  } else if (w == "ulnone") {
    s.cf.effects &= ~CFE_UNDERLINE;
  } else if (w == "cf") {
    auto n = static_cast<size_t>(std::max(0L, p));
    // An index that is out of range or automatic falls back to the automatic colour. The colour is
    // zeroed too, so equal-looking formats intern to one index.
    if (n < FColors.size() && !FColorAuto[n]) {
      s.cf.effects &= ~CFE_AUTOCOLOR;
      s.cf.color = FColors[n];
    } else {
      s.cf.effects |= CFE_AUTOCOLOR;
      s.cf.color = 0;
    }
  } else if (w == "ql") {
    s.pf.alignment = PFA_LEFT;
  } else if (w == "qr") {
    s.pf.alignment = PFA_RIGHT;
  } else if (w == "qc") {
    s.pf.alignment = PFA_CENTER;
  } else if (w == "qj") {
    s.pf.alignment = PFA_JUSTIFY;
  } else if (w == "li" || w == "fi" || w == "ri") {
    // A quarter of the limit keeps the sum of the two indents below well inside a LONG.
    LONG v = static_cast<LONG>(std::clamp(param, -kMaxParam / 4, kMaxParam / 4));
    if (w == "li") s.li = v;
    if (w == "fi") s.fi = v;
    if (w == "ri") s.pf.rightIndent = v;
    // The model keeps the first line's indent and the other lines' offset from it.
    s.pf.startIndent = s.li + s.fi;
    s.pf.offset = -s.fi;
  } else if (w == "tx") {
    if (s.pf.tabs.size() < MAX_TAB_STOPS) s.pf.tabs.push_back(static_cast<LONG>(std::clamp(param, 0L, kMaxParam)));
  } else if (w == "pnlvlblt") {
    s.pf.numbering = PFN_BULLET;
  }
}

bool Reader::Run() {
  size_t i = 0;
  while (i < FData.size() && (FData[i] == ' ' || FData[i] == '\t' || FData[i] == '\r' || FData[i] == '\n')) ++i;
  // The check comes before the document is touched, so a failed read changes nothing.
  if (FData.compare(i, 5, "{\\rtf") != 0) return false;
  FDoc.Clear();
  FPos = i;
  // The outer group is the document; the state below it is the base.
  while (FPos < FData.size()) {
    char c = FData[FPos];
    if (FOverflow > 0) {
      if (c == '{') ++FOverflow;
      if (c == '}') --FOverflow;
      // An escape takes two bytes, so \{ and \} are not counted as braces of a dropped group.
      FPos += c == '\\' ? 2 : 1;
      continue;
    }
    if (c == '{') {
      if (FSkip > 0) FSkip = 0;
      OpenGroup(FPos);
      ++FPos;
      continue;
    }
    if (c == '}') {
      ++FPos;
      FSkip = 0;
      // A brace too many is dropped: what follows is still read, in the base state.
      if (FStack.size() > 1) CloseGroup();
      continue;
    }
    if (c == '\\') {
      ++FPos;
      if (FPos >= FData.size()) break;
      char d = FData[FPos];
      if (IsAlpha(d)) {
        size_t b = FPos;
        while (FPos < FData.size() && IsAlpha(FData[FPos]) && FPos - b < 32) ++FPos;
        std::string word(FData.substr(b, FPos - b));
        bool hasParam = false, neg = false;
        long param = 0;
        // The hyphen is a sign only when a digit follows; otherwise it is left to be read as text.
        if (FPos < FData.size() && FData[FPos] == '-' && FPos + 1 < FData.size() && IsDigit(FData[FPos + 1])) {
          neg = true;
          ++FPos;
        }
        while (FPos < FData.size() && IsDigit(FData[FPos])) {
          hasParam = true;
          param = std::min(kMaxParam, param * 10 + (FData[FPos] - '0'));
          ++FPos;
        }
        if (neg) param = -param;
        // A single space belongs to the control word; further spaces are text.
        if (FPos < FData.size() && FData[FPos] == ' ') ++FPos;
        if (word == "bin") {
          // Binary data outside a kept picture: skipped.
          FlushBytes();
          size_t n = hasParam && param > 0 ? static_cast<size_t>(param) : 0;
          FPos = std::min(FData.size(), FPos + n);
          continue;
        }
        // A whole control word counts as one fallback character and has no effect.
        if (FSkip > 0) {
          --FSkip;
          continue;
        }
        size_t depth = FStack.size();
        if (word != "u") FlushBytes();
        ControlWord(word, hasParam, param);
        if (FStack.size() < depth) continue;  // a kept object consumed the group
        continue;
      }
      if (d == '\'') {
        ++FPos;
        int v = 0, n = 0;
        // Reads at most two hex digits: \'e9 gives 14 * 16 + 9 = 233.
        while (n < 2 && FPos < FData.size() && std::isxdigit(static_cast<unsigned char>(FData[FPos]))) {
          char h = FData[FPos];
          v = v * 16 + (IsDigit(h) ? h - '0' : (h | 0x20) - 'a' + 10);
          ++n;
          ++FPos;
        }
        if (FSkip > 0) {
          --FSkip;
          continue;
        }
        FBytes += static_cast<char>(v);
        continue;
      }
      ++FPos;
      // An escaped line break is a paragraph end, so it is carried out even while fallback
      // characters are being skipped.
      if (FSkip > 0 && d != '\r' && d != '\n') {
        --FSkip;
        continue;
      }
      ControlSymbol(d);
      continue;
    }
    ++FPos;
    // Bare line breaks only lay out the file; dropped before the fallback test, they do not use up
    // its count.
    if (c == '\r' || c == '\n' || c == 0) continue;
    if (FSkip > 0) {
      --FSkip;
      continue;
    }
    if (static_cast<unsigned char>(c) >= 0x80) {
      FBytes += c;
      continue;
    }
    FlushBytes();
    EmitChar(static_cast<char16_t>(c));
  }
  // Also reached when closing braces are missing, so truncated data still yields the text read so
  // far.
  FlushBytes();
  return true;
}

}  // namespace

bool RtfRead(std::string_view Data, Document& Doc, const CharFormat& Base) {
  // Reading into a separate document leaves Doc as it was on failure. On success the move replaces
  // its format tables as well, so indexes taken from Doc earlier no longer apply.
  Document read;
  Reader r(Data, read, Base);
  if (!r.Run()) return false;
  // The document's last \par is its final paragraph mark, not an empty paragraph.
  if (!read.text.empty() && read.text.back() == u'\r') {
    // The format has to be taken from the mark before it is removed: "{\rtf1 a\par b\par}" leaves
    // "a\rb", with the last mark's format in endPara.
    read.endPara = read.InternPf(read.Pf(read.cells.back().pf));
    read.text.pop_back();
    read.cells.pop_back();
  } else {
    // Without a closing \par the last character supplies the paragraph format; an empty document
    // keeps its default.
    read.endPara = read.cells.empty() ? read.endPara : read.InternPf(read.Pf(read.cells.back().pf));
  }
  Doc = std::move(read);
  return true;
}

}  // namespace richedit
