// The RTF writer: a font and a colour table of what the range uses, then paragraphs and
// runs. Every character above 127 goes out as \uN with "?" for readers without Unicode,
// so no code page is involved; a character beyond the BMP is its two surrogates.
// Linked runs become HYPERLINK fields naming their own text, and kept pictures and
// objects go back byte for byte.
#include <algorithm>
#include <map>

#include "platform/gui/RichEditDoc.h"

namespace richedit {
namespace {

void AppendEscaped(std::string& out, std::u16string_view t) {
  for (char16_t c : t) {
    if (c == u'\\' || c == u'{' || c == u'}') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == u'\t') {
      out += "\\tab ";
    } else if (c >= 0x20 && c < 0x80) {
      out += static_cast<char>(c);
    } else if (c >= 0x80) {
      out += "\\u" + std::to_string(static_cast<int16_t>(c)) + "?";
    }
  }
}

class Writer {
public:
  Writer(const Document& d, size_t from, size_t to, bool noObjects)
      : FDoc(d), FFrom(from), FTo(to), FNoObjects(noObjects) {}
  std::string Run();

private:
  void Tables();
  void ParaWords(const ParaFormat& p);
  void CharWords(const CharFormat& f);
  void Link(size_t& i);

  const Document& FDoc;
  size_t FFrom, FTo;
  bool FNoObjects;
  std::string FOut;
  std::map<std::u16string, int> FFonts;
  std::vector<const CharFormat*> FFontFormats;
  std::map<COLORREF, int> FColors;
};

void Writer::Tables() {
  // Fonts and colours in order of first use.
  std::vector<COLORREF> colors;
  auto addFont = [&](const CharFormat& f) {
    if (FFonts.emplace(f.face, static_cast<int>(FFonts.size())).second) FFontFormats.push_back(&f);
  };
  auto addColor = [&](const CharFormat& f) {
    if (f.effects & CFE_AUTOCOLOR) return;
    if (FColors.emplace(f.color, static_cast<int>(FColors.size()) + 1).second) colors.push_back(f.color);
  };
  if (FFrom == FTo) {
    addFont(FDoc.Cf(0));
  }
  for (size_t i = FFrom; i < FTo; ++i) {
    addFont(FDoc.Cf(FDoc.cells[i].cf));
    addColor(FDoc.Cf(FDoc.cells[i].cf));
  }
  FOut += "{\\fonttbl";
  for (size_t n = 0; n < FFontFormats.size(); ++n) {
    const CharFormat& f = *FFontFormats[n];
    FOut += "{\\f" + std::to_string(n) + "\\fnil";
    if (f.charset != 1) FOut += "\\fcharset" + std::to_string(f.charset);
    if (f.pitchFamily & 3) FOut += "\\fprq" + std::to_string(f.pitchFamily & 3);
    FOut += ' ';
    AppendEscaped(FOut, f.face);
    FOut += ";}";
  }
  FOut += "}\r\n";
  if (!colors.empty()) {
    FOut += "{\\colortbl ;";
    for (COLORREF c : colors)
      FOut += "\\red" + std::to_string(GetRValue(c)) + "\\green" + std::to_string(GetGValue(c)) + "\\blue" +
          std::to_string(GetBValue(c)) + ";";
    FOut += "}\r\n";
  }
}

void Writer::ParaWords(const ParaFormat& p) {
  FOut += "\\pard";
  if (p.numbering) FOut += "{\\*\\pn\\pnlvlblt\\pnf0\\pnindent0{\\pntxtb\\'B7}}";
  switch (p.alignment) {
    case PFA_RIGHT: FOut += "\\qr"; break;
    case PFA_CENTER: FOut += "\\qc"; break;
    case PFA_JUSTIFY: FOut += "\\qj"; break;
    default: break;
  }
  // RTF's \li is the other lines' indent and \fi the first line's difference from it.
  LONG li = p.startIndent + p.offset, fi = -p.offset;
  if (li) FOut += "\\li" + std::to_string(li);
  if (fi) FOut += "\\fi" + std::to_string(fi);
  if (p.rightIndent) FOut += "\\ri" + std::to_string(p.rightIndent);
  for (LONG t : p.tabs) FOut += "\\tx" + std::to_string(t);
  FOut += ' ';
}

void Writer::CharWords(const CharFormat& f) {
  FOut += "\\plain\\f" + std::to_string(FFonts[f.face]) + "\\fs" + std::to_string(std::max(1, f.height / 10));
  if (f.effects & CFE_BOLD) FOut += "\\b";
  if (f.effects & CFE_ITALIC) FOut += "\\i";
  if (f.effects & CFE_UNDERLINE) FOut += "\\ul";
  if (f.effects & CFE_STRIKEOUT) FOut += "\\strike";
  if (f.effects & CFE_PROTECTED) FOut += "\\protect";
  if (!(f.effects & CFE_AUTOCOLOR)) FOut += "\\cf" + std::to_string(FColors[f.color]);
  FOut += ' ';
}

// A run of linked text as a field whose target is the run's own text.
void Writer::Link(size_t& i) {
  size_t e = i;
  while (e < FTo && (FDoc.Cf(FDoc.cells[e].cf).effects & CFE_LINK) && FDoc.text[e] != u'\r' && !FDoc.cells[e].obj) ++e;
  std::u16string target = FDoc.text.substr(i, e - i);
  FOut += "{\\field{\\*\\fldinst{HYPERLINK \"";
  AppendEscaped(FOut, target);
  FOut += "\"}}{\\fldrslt{";
  uint32_t cf = UINT32_MAX;
  for (size_t k = i; k < e; ++k) {
    if (FDoc.cells[k].cf != cf) {
      cf = FDoc.cells[k].cf;
      CharWords(FDoc.Cf(cf));
    }
    AppendEscaped(FOut, std::u16string_view(&FDoc.text[k], 1));
  }
  FOut += "}}}";
  i = e;
}

std::string Writer::Run() {
  FOut = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1";
  Tables();
  uint32_t cf = UINT32_MAX;
  bool paraStart = true;
  for (size_t i = FFrom; i < FTo;) {
    if (paraStart) {
      ParaWords(FDoc.Pf(FDoc.ParaAt(i)));
      paraStart = false;
      cf = UINT32_MAX;
    }
    const Cell& c = FDoc.cells[i];
    char16_t ch = FDoc.text[i];
    if (ch == u'\r') {
      // The paragraph mark has a format of its own.
      if (c.cf != cf) CharWords(FDoc.Cf(c.cf));
      FOut += "\\par\r\n";
      paraStart = true;
      ++i;
      continue;
    }
    if (c.obj) {
      if (!FNoObjects) FOut += FDoc.objects[c.obj - 1];
      ++i;
      continue;
    }
    if (FDoc.Cf(c.cf).effects & CFE_LINK) {
      Link(i);
      cf = UINT32_MAX;
      continue;
    }
    if (c.cf != cf) {
      cf = c.cf;
      CharWords(FDoc.Cf(cf));
    }
    AppendEscaped(FOut, std::u16string_view(&ch, 1));
    ++i;
  }
  // The final paragraph mark: a reader takes the last \par as the end of the text.
  if (paraStart) ParaWords(FDoc.Pf(FDoc.ParaAt(FTo)));
  FOut += "\\par\r\n}\r\n";
  return FOut;
}

}  // namespace

std::string RtfWrite(const Document& Doc, size_t from, size_t to, bool NoObjects) {
  from = std::min(from, Doc.text.size());
  to = std::clamp(to, from, Doc.text.size());
  return Writer(Doc, from, to, NoObjects).Run();
}

}  // namespace richedit
