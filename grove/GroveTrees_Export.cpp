// The string tree's content exports: separated text (8-bit and UTF-16), an HTML table and
// an RTF table, the clipboard blocks of the text formats and their rendering for data
// objects.
#include <charconv>
#include <cmath>
#include <cstring>
#include <new>

#include "grove/GroveTrees.h"
#include "platform/core/CodePages.h"
#include "platform/core/Locale.h"
#include "platform/core/ScopeGuard.h"

namespace {

// A field of separated text: quoted when it holds the separator, a double quote or a
// line break, so a reader never shifts columns or splits the row; inner quotes doubled.
template <class TText>
void AppendExportField(TText& Out, const TText& Text, typename TText::value_type Separator) {
  using TChar = typename TText::value_type;
  bool quote = false;
  for (TChar c : Text)
    if (c == Separator || c == TChar('"') || c == TChar('\r') || c == TChar('\n')) {
      quote = true;
      break;
    }
  if (!quote) {
    Out += Text;
    return;
  }
  Out += TChar('"');
  for (TChar c : Text) {
    if (c == TChar('"')) Out += TChar('"');
    Out += c;
  }
  Out += TChar('"');
}

std::string ExportTextOf(const std::u16string& Text, char) { return grove::WideToUTF8(Text); }
std::u16string ExportTextOf(std::u16string Text, char16_t) { return Text; }

// The CSV separator: the locale's list separator when it is one byte, else ",".
char LocaleListSeparator() {
  char text[8] = {};
  if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SLIST, text, sizeof text) == 2) return text[0];
  return ',';
}

}  // namespace

// ---------------------------------------------------------------------------------
// Helpers

std::string grove::WideToUTF8(std::u16string_view Text) {
  // A surrogate without its partner is dropped; everything else converts as it is.
  const auto lone = [&Text](std::size_t i) {
    const char16_t c = Text[i];
    if (c >= 0xD800 && c <= 0xDBFF) return i + 1 >= Text.size() || Text[i + 1] < 0xDC00 || Text[i + 1] > 0xDFFF;
    if (c >= 0xDC00 && c <= 0xDFFF) return i == 0 || Text[i - 1] < 0xD800 || Text[i - 1] > 0xDBFF;
    return false;
  };
  std::size_t i = 0;
  while (i < Text.size() && !lone(i)) ++i;
  if (i == Text.size()) return WideToMultiByte(CP_UTF8, Text);
  std::u16string paired(Text.substr(0, i));
  for (; i < Text.size(); ++i)
    if (!lone(i)) paired += Text[i];
  return WideToMultiByte(CP_UTF8, paired);
}

namespace {

constexpr char ClipboardHtmlClosing[] = "<!--EndFragment--></body></html>";

// What goes before a fragment of Size bytes in "HTML Format": the offsets, the document
// type and the opening up to the start comment; ClipboardHtmlClosing follows it.
std::string ClipboardHtmlOpening(std::size_t Size) {
  static constexpr char DocType[] = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">";
  static constexpr char Opening[] =
      "<html><head><META http-equiv=Content-Type content=\"text/html; charset=utf-8\"></head><body>"
      "<!--StartFragment-->";
  // Each offset has eight digits, so the header's length is fixed before they are known.
  const auto offset = [](const char* Name, std::size_t Value) {
    return Format("%s%.8d\r\n", {Name, static_cast<int>(Value)});
  };
  const std::size_t headerSize = offset("Version:1.0", 0).size() - 8 + offset("StartHTML:", 0).size() +
      offset("EndHTML:", 0).size() + offset("StartFragment:", 0).size() + offset("EndFragment:", 0).size();
  const std::size_t startFragment = headerSize + std::strlen(DocType) + std::strlen(Opening);
  const std::size_t endFragment = startFragment + Size;
  std::string result = "Version:1.0\r\n";
  result += offset("StartHTML:", headerSize);
  result += offset("EndHTML:", endFragment + std::strlen(ClipboardHtmlClosing));
  result += offset("StartFragment:", startFragment);
  result += offset("EndFragment:", endFragment);
  result += DocType;
  result += Opening;
  return result;
}

// A new zero-initialised movable block holding the pieces one after another and Zero more
// zero bytes; null when the pieces are empty.
HGLOBAL GlobalBlockOf(std::initializer_list<std::string_view> Pieces, std::size_t Zero) {
  std::size_t size = 0;
  for (std::string_view piece : Pieces) size += piece.size();
  if (size == 0) return nullptr;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DDESHARE, size + Zero);
  if (!block) throw std::bad_alloc();
  auto* data = static_cast<char*>(GlobalLock(block));
  for (std::string_view piece : Pieces) {
    std::memcpy(data, piece.data(), piece.size());
    data += piece.size();
  }
  GlobalUnlock(block);
  return block;
}

}  // namespace

std::string WrapHTMLForClipboard(const std::string& Fragment) {
  std::string result = ClipboardHtmlOpening(Fragment.size());
  result.reserve(result.size() + Fragment.size() + std::strlen(ClipboardHtmlClosing));
  result += Fragment;
  result += ClipboardHtmlClosing;
  return result;
}

// ---------------------------------------------------------------------------------
// Sources

PGroveNode TCustomGroveStringTree::GetExportIterator(TContentSource Source, TGetNextNodeProc& Next) {
  switch (Source) {
    case csrcInitialized: Next = &TBaseGroveTree::GetNextInitialized; return GetFirstInitialized();
    case csrcSelected: Next = &TBaseGroveTree::GetNextSelected; return GetFirstSelected();
    case csrcCutCopy: Next = &TBaseGroveTree::GetNextCutCopy; return GetFirstCutCopy();
    case csrcVisible: Next = &TBaseGroveTree::GetNextVisible; return GetFirstVisible();
    default: Next = &TBaseGroveTree::GetNext; return GetFirst();
  }
}

namespace {

// What every export reads first: the visible columns in display order (one null entry,
// the column -1, without columns), the main column and the deepest level of the source.
struct TExportLayout {
  std::vector<TGroveTreeColumn*> Columns;
  bool UseColumns = false;
  TColumnIndex Main = ColumnNone;
  unsigned MaxLevel = 0;
  std::size_t Count = 0;  // source nodes, counted with MaxLevel
  static TColumnIndex IndexOf(const TGroveTreeColumn* Column) { return Column ? Column->Index() : ColumnNone; }
};

TExportLayout ExportLayoutOf(TCustomGroveStringTree& Tree, TContentSource Source, bool WithMaxLevel) {
  TExportLayout layout;
  layout.UseColumns = Tree.Header()->UsesColumns();
  if (layout.UseColumns) {
    layout.Columns = Tree.Header()->Columns()->VisibleColumnList();
    layout.Main = Tree.Header()->MainColumn();
  } else {
    layout.Columns.push_back(nullptr);
  }
  if (WithMaxLevel) {
    TGetNextNodeProc next = nullptr;
    for (PGroveNode node = Tree.GetExportIterator(Source, next); node; node = (Tree.*next)(node)) {
      layout.MaxLevel = std::max(layout.MaxLevel, Tree.GetNodeLevel(node));
      ++layout.Count;
    }
  }
  return layout;
}

// Room for the rest of an export once its first row shows how long rows are: a large
// export then fills one buffer instead of doubling through fresh memory.
template <class TText>
void ReserveForRows(TText& Out, std::size_t RowSize, std::size_t Rows) {
  Out.reserve(Out.size() + RowSize * Rows + RowSize * Rows / 8);
}

// ---------------------------------------------------------------------------------
// Separated text

template <class TText>
TText ExportSeparated(TCustomGroveStringTree& Tree, TContentSource Source, typename TText::value_type Separator) {
  using TChar = typename TText::value_type;
  const TExportLayout layout = ExportLayoutOf(Tree, Source, true);
  const TText indent(layout.MaxLevel, Separator);
  const TText lineBreak{TChar('\r'), TChar('\n')};
  // Whole lines go to the result; its doubling growth keeps appends amortised.
  TText out, line;
  if (layout.UseColumns) {
    for (std::size_t i = 0; i < layout.Columns.size(); ++i) {
      TGroveTreeColumn* column = layout.Columns[i];
      AppendExportField(line, ExportTextOf(column->Text(), Separator), Separator);
      // The main column's header spans its MaxLevel + 1 fields wherever it stands, so
      // the header line has as many fields as every node's line.
      if (column->Index() == layout.Main) line += indent;
      if (i + 1 < layout.Columns.size()) line += Separator;
    }
    line += lineBreak;
    out += line;
  }
  TGetNextNodeProc next = nullptr;
  bool first = true;
  for (PGroveNode node = Tree.GetExportIterator(Source, next); node; node = (Tree.*next)(node)) {
    line.clear();
    const unsigned level = Tree.GetNodeLevel(node);
    for (std::size_t i = 0; i < layout.Columns.size(); ++i) {
      const TColumnIndex column = TExportLayout::IndexOf(layout.Columns[i]);
      const bool main = column == layout.Main;
      if (main) line.append(level, Separator);
      AppendExportField(line, ExportTextOf(Tree.GetText(node, column), Separator), Separator);
      if (main && layout.UseColumns) line.append(layout.MaxLevel - level, Separator);
      if (i + 1 < layout.Columns.size()) line += Separator;
    }
    line += lineBreak;
    if (first) ReserveForRows(out, line.size(), layout.Count);
    first = false;
    out += line;
  }
  return out;
}

}  // namespace

std::string TCustomGroveStringTree::ExportText(TContentSource Source, char Separator) {
  return ExportSeparated<std::string>(*this, Source, Separator);
}

std::u16string TCustomGroveStringTree::ExportUnicode(TContentSource Source, char16_t Separator) {
  return ExportSeparated<std::u16string>(*this, Source, Separator);
}

void TCustomGroveStringTree::PrepareExportFont(TCanvas* Canvas, bool& Ready) {
  // Assigning a font recreates its handle; most cells keep the tree font untouched.
  if (!Ready || FontChanged()) Canvas->SetFont(Font());
  Ready = true;
  SetFontChanged(false);
}

// ---------------------------------------------------------------------------------
// HTML table

namespace {

// "#RRGGBB" of a colour, system colours resolved.
std::string HtmlColor(TColor Color) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  const COLORREF rgb = ColorToRGB(Color);
  std::string out = "#";
  for (int shift : {0, 8, 16}) {
    const unsigned byte = (rgb >> shift) & 0xFF;
    out += Digits[byte >> 4];
    out += Digits[byte & 0xF];
  }
  return out;
}

// Text between tags: only what would start markup or an entity changes.
void AppendHtmlText(std::string& Out, const std::string& Text) {
  std::size_t done = 0;
  for (std::size_t at = Text.find_first_of("&<>"); at != std::string::npos; at = Text.find_first_of("&<>", done)) {
    Out.append(Text, done, at - done);
    Out += Text[at] == '&' ? "&amp;" : Text[at] == '<' ? "&lt;" : "&gt;";
    done = at + 1;
  }
  Out.append(Text, done);
}

// A double-quoted attribute value: a quote would end it early.
std::string HtmlAttribute(const std::string& Value) {
  std::string out;
  out.reserve(Value.size());
  for (char c : Value) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// The styles, size and face of a font and its colour, as a class rule and the inline
// style of a cell list them.
std::string HtmlFontItems(TFont* Font) {
  std::string out;
  const TFontStyles style = Font->Style();
  if (style & FontStyle(fsUnderline)) out += " underline";
  if (style & FontStyle(fsItalic)) out += " italic";
  if (style & FontStyle(fsBold)) out += " bold";
  out += " " + std::to_string(Font->Size()) + "pt \"" + Font->Name() + "\";color:" + HtmlColor(Font->Color());
  return out;
}

// Right-to-left swaps left and right alignment and says so.
std::string HtmlAlignment(TAlignment Alignment, TBiDiMode BiDiMode) {
  std::string out;
  if (BiDiMode != bdLeftToRight) {
    if (Alignment == taLeftJustify) Alignment = taRightJustify;
    else if (Alignment == taRightJustify) Alignment = taLeftJustify;
    out = " dir=\"rtl\"";
  }
  switch (Alignment) {
    case taRightJustify: return out + " align=right";
    case taCenter: return out + " align=center";
    default: return out + " align=left";
  }
}

}  // namespace

std::string TCustomGroveStringTree::ExportHTML(TContentSource Source, const std::u16string& Caption) {
  TCanvas* canvas = Canvas();
  RedirectFontChange(canvas);
  auto restore = core::OnScopeExit([this] { RestoreFontChange(); });
  bool fontReady = false;
  const TExportLayout layout = ExportLayoutOf(*this, Source, true);
  const std::string margin = std::to_string(Margin());
  const std::string padding = "padding-left:" + margin + "px;padding-right:" + margin + "px;";
  const std::string indentWidth = std::to_string(Indent());
  const TGVPaintOptions paint = TreeOptions()->PaintOptions();
  const std::string crlf = "\r\n";

  std::string attributes = " ";
  if (!Caption.empty()) attributes += "caption=\"" + HtmlAttribute(grove::WideToUTF8(Caption)) + "\"";
  if (BorderStyle() != bsNone) attributes += "border=\"" + std::to_string(BorderWidth() + 1) + "\" frame=box";

  std::string out = "<style type=\"text/css\">" + crlf;
  out += ".default{font:" + HtmlFontItems(Font()) + ";}" + crlf;
  out += ".header{font:" + HtmlFontItems(Header()->Font()) + ";}" + crlf;
  const std::string lineStyle = LineStyle() == lsSolid ? "solid;" : "dotted;";
  if (paint.Contains(toShowHorzGridLines))
    out += ".noborder{border-style:" + lineStyle + " border-bottom:1;border-left:0;border-right:0; border-top:0;";
  else out += ".noborder{border-style:none;";
  out += padding + "}" + crlf;
  out += ".normalborder {border-top:none; border-left:none; ";
  out += paint.Contains(toShowVertGridLines) ? "border-right:1 " + lineStyle : std::string("border-right:none;");
  out += paint.Contains(toShowHorzGridLines) ? "border-bottom:1 " + lineStyle : std::string("border-bottom:none;");
  out += padding + "}" + "</style>" + crlf;
  out += "<table class=\"default\" bgcolor=" + HtmlColor(Color()) + attributes +
      " cellspacing=\"0\" cellpadding=" + margin + ">" + crlf;

  if (layout.UseColumns) {
    out += "<tr class=\"header\" style=\"" + padding + "\">" + crlf;
    const std::string headerHeight = std::to_string(Header()->Height());
    for (TGroveTreeColumn* column : layout.Columns) {
      out += "<th height=\"" + headerHeight + "px\"" + HtmlAlignment(column->Alignment(), column->BiDiMode());
      if (layout.MaxLevel > 0 && column->Index() == layout.Main)
        out += " colspan=\"" + std::to_string(layout.MaxLevel + 1) + "\"";
      out += " bgcolor=" + HtmlColor(clBtnFace) + " width=\"" + std::to_string(column->Width()) + "px\">";
      AppendHtmlText(out, grove::WideToUTF8(column->Text()));
      out += "</th>";
    }
    out += "</tr>" + crlf;
  }

  // What each column writes in every row: its alignment and, with a colour of its own, that.
  std::vector<std::pair<std::string, std::string>> cellParts;
  for (TGroveTreeColumn* column : layout.Columns)
    cellParts.emplace_back(
        column ? HtmlAlignment(column->Alignment(), column->BiDiMode()) : HtmlAlignment(Alignment(), BiDiMode()),
        column && !column->Options().Contains(coParentColor) ? HtmlColor(column->Color()) : std::string());
  TGetNextNodeProc next = nullptr;
  bool first = true;
  for (PGroveNode node = GetExportIterator(Source, next); node; node = (this->*next)(node)) {
    const std::size_t rowStart = out.size();
    const unsigned level = GetNodeLevel(node);
    const std::string height = std::to_string(NodeHeight(node));
    out += " <tr class=\"default\">\r\n";
    for (std::size_t c = 0; c < layout.Columns.size(); ++c) {
      const TColumnIndex index = TExportLayout::IndexOf(layout.Columns[c]);
      const std::string& color = cellParts[c].second;
      PrepareExportFont(canvas, fontReady);
      DoPaintText(node, canvas, index, txNormal);
      const bool main = index == layout.Main;
      for (unsigned i = 0; main && i < level; ++i) {
        if (color.empty() && i > 0) {
          out += " <td>&nbsp;</td>";
        } else if (color.empty()) {
          out += " <td height=\"";
          out += height;
          out += "px\">&nbsp;</td>";
        } else {
          out += "<td class=\"noborder\" width=\"";
          out += indentWidth;
          out += "\" height=\"";
          out += height;
          out += "px\" bgcolor=";
          out += color;
          out += ">&nbsp;</td>";
        }
      }
      out += " <td class=\"normalborder\"  ";
      if (FontChanged()) {
        out += "style=\"";
        out += HtmlAttribute("{font:" + HtmlFontItems(canvas->Font()) + ";}");
        out += "\" ";
      }
      out += "height=\"";
      out += height;
      out += "px\"";
      out += cellParts[c].first;
      if (layout.MaxLevel > 0 && main && level < layout.MaxLevel) {
        out += " colspan=\"";
        out += std::to_string(layout.MaxLevel - level + 1);
        out += '"';
      }
      if (!color.empty()) {
        out += " bgcolor=";
        out += color;
      }
      out += '>';
      AppendHtmlText(out, grove::WideToUTF8(GetText(node, index)));
      out += "</td>";
    }
    out += " </tr>\r\n";
    if (first) ReserveForRows(out, out.size() - rowStart, layout.Count);
    first = false;
  }
  out += "</table>";
  return out;
}

// ---------------------------------------------------------------------------------
// RTF table

namespace {

// The font and colour tables an RTF export fills as it goes, and what the text last chose.
struct TRtfState {
  std::vector<std::string> Fonts;
  std::vector<COLORREF> Colors;
  int CurrentFont = -1, CurrentColor = -1, CurrentSize = -1;
};

int RtfListIndex(std::vector<std::string>& List, const std::string& Value) {
  for (std::size_t i = 0; i < List.size(); ++i)
    if (List[i] == Value) return static_cast<int>(i);
  List.push_back(Value);
  return -1;
}

int RtfListIndex(std::vector<COLORREF>& List, COLORREF Value) {
  for (std::size_t i = 0; i < List.size(); ++i)
    if (List[i] == Value) return static_cast<int>(i);
  List.push_back(Value);
  return -1;
}

// A cell's text in a font: style switches, font, colour and size when they change, then
// every UTF-16 unit as \u with a signed 16-bit number and "?" for 8-bit readers.
void AppendRTFText(std::string& Out, TRtfState& State, const std::u16string& Text, TFont* Font) {
  if (Text.empty()) return;
  const TFontStyles style = Font->Style();
  const bool underline = style & FontStyle(fsUnderline), italic = style & FontStyle(fsItalic),
             bold = style & FontStyle(fsBold);
  if (underline) Out += "\\ul";
  if (italic) Out += "\\i";
  if (bold) Out += "\\b";
  int index = RtfListIndex(State.Fonts, Font->Name());
  if (index < 0) index = static_cast<int>(State.Fonts.size()) - 1;
  if (index != State.CurrentFont) {
    State.CurrentFont = index;
    Out += "\\f" + std::to_string(index);
  }
  index = RtfListIndex(State.Colors, ColorToRGB(Font->Color()));
  if (index < 0) index = static_cast<int>(State.Colors.size()) - 1;
  if (index != State.CurrentColor) {
    State.CurrentColor = index;
    // Colour 0 is the table's empty first entry.
    Out += "\\cf" + std::to_string(index + 1);
  }
  if (Font->Size() != State.CurrentSize) {
    State.CurrentSize = Font->Size();
    Out += "\\fs" + std::to_string(2 * State.CurrentSize);
  }
  Out += ' ';
  for (char16_t unit : Text) {
    char number[8];
    const auto end = std::to_chars(number, number + sizeof number, static_cast<std::int16_t>(unit)).ptr;
    Out += "\\u";
    Out.append(number, end);
    Out += "\\'3f";
  }
  if (underline) Out += "\\ul0";
  if (italic) Out += "\\i0";
  if (bold) Out += "\\b0";
}

// \qr or \qc for the alignment after right-to-left swapping; left needs nothing.
const char* RtfAlignment(TAlignment Alignment, TBiDiMode BiDiMode) {
  if (BiDiMode != bdLeftToRight && Alignment != taCenter)
    Alignment = Alignment == taLeftJustify ? taRightJustify : taLeftJustify;
  return Alignment == taRightJustify ? "\\qr" : Alignment == taCenter ? "\\qc" : "";
}

std::string RtfTwips(int Pixels) {
  return std::to_string(std::lround(static_cast<double>(Pixels) * 1440.0 / Screen->PixelsPerInch()));
}

}  // namespace

std::string TCustomGroveStringTree::ExportRTF(TContentSource Source) {
  std::string body;
  std::string result = ExportRTFParts(Source, body);
  result.reserve(result.size() + body.size() + 1);
  result += body;
  result += '}';
  return result;
}

std::string TCustomGroveStringTree::ExportRTFParts(TContentSource Source, std::string& Body) {
  TCanvas* canvas = Canvas();
  RedirectFontChange(canvas);
  auto restore = core::OnScopeExit([this] { RestoreFontChange(); });
  bool fontReady = false;
  // The walk that counts the rows (RTF needs no MaxLevel) lets the body be sized once.
  const TExportLayout layout = ExportLayoutOf(*this, Source, true);
  TRtfState state;
  Body = "\\uc1\\trowd\\trgaph70";
  if (layout.UseColumns) {
    int right = 0;
    for (TGroveTreeColumn* column : layout.Columns) {
      right += column->Width();
      Body += "\\cellx" + RtfTwips(right);
    }
    Body += "\\pard\\intbl";
    for (TGroveTreeColumn* column : layout.Columns) {
      Body += RtfAlignment(column->Alignment(), column->BiDiMode());
      AppendRTFText(Body, state, column->Text(), Header()->Font());
      Body += "\\cell";
    }
    Body += "\\row";
  } else {
    Body += "\\cellx" + RtfTwips(ClientWidth());
  }
  unsigned lastLevel = 0;
  std::string tabs;
  TGetNextNodeProc next = nullptr;
  bool first = true;
  for (PGroveNode node = GetExportIterator(Source, next); node; node = (this->*next)(node)) {
    const std::size_t rowStart = Body.size();
    for (TGroveTreeColumn* column : layout.Columns) {
      const TColumnIndex index = TExportLayout::IndexOf(column);
      Body += "\\pard\\intbl";
      Body += column ? RtfAlignment(column->Alignment(), column->BiDiMode()) : RtfAlignment(Alignment(), BiDiMode());
      PrepareExportFont(canvas, fontReady);
      DoPaintText(node, canvas, index, txNormal);
      if (index == layout.Main) {
        const unsigned level = GetNodeLevel(node);
        if (level != lastLevel) {
          tabs.clear();
          for (unsigned i = 0; i < level; ++i) tabs += "\\tab";
          lastLevel = level;
        }
        if (level >= 1) Body += tabs + " ";
      }
      AppendRTFText(Body, state, GetText(node, index), canvas->Font());
      Body += "\\cell";
    }
    Body += "\\row";
    if (first) ReserveForRows(Body, Body.size() - rowStart, layout.Count);
    first = false;
  }
  Body += "\\pard\\par";

  std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1043{\\fonttbl";
  for (std::size_t i = 0; i < state.Fonts.size(); ++i) out += "{\\f" + std::to_string(i) + " " + state.Fonts[i] + ";}";
  out += "}{\\colortbl;";
  for (COLORREF color : state.Colors)
    out += "\\red" + std::to_string(GetRValue(color)) + "\\green" + std::to_string(GetGValue(color)) + "\\blue" +
        std::to_string(GetBValue(color)) + ";";
  out += '}';
  return out;
}

// ---------------------------------------------------------------------------------
// Clipboard blocks

HGLOBAL TCustomGroveStringTree::RenderFormatToGlobal(CLIPFORMAT Format, TContentSource Source) {
  // Each export goes into the block straight from the string that holds it (the zero
  // terminator comes from GMEM_ZEROINIT); large selections make tens of megabytes.
  if (Format == 0) return nullptr;
  if (Format == CF_TEXT) return GlobalBlockOf({ExportText(Source, '\t')}, 1);
  if (Format == CF_CSV) return GlobalBlockOf({ExportText(Source, LocaleListSeparator())}, 1);
  if (Format == CF_UNICODETEXT) {
    const std::u16string text = ExportUnicode(Source, u'\t');
    return GlobalBlockOf({{reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t)}},
                         sizeof(char16_t));
  }
  if (Format == CF_VRTF || Format == CF_VRTFNOOBJS) {
    std::string body;
    const std::string head = ExportRTFParts(Source, body);
    return GlobalBlockOf({head, body, "}"}, 1);
  }
  if (Format == CF_HTML) {
    const std::string fragment = ExportHTML(Source);
    return GlobalBlockOf({ClipboardHtmlOpening(fragment.size()), fragment, ClipboardHtmlClosing}, 1);
  }
  return nullptr;
}

HRESULT TCustomGroveStringTree::RenderOLEData(const FORMATETC& FormatEtcIn, STGMEDIUM& Medium, bool ForClipboard) {
  const HRESULT result = TBaseGroveTree::RenderOLEData(FormatEtcIn, Medium, ForClipboard);
  if (SUCCEEDED(result) || !(FormatEtcIn.tymed & TYMED_HGLOBAL)) return result;
  try {
    HGLOBAL block = RenderFormatToGlobal(FormatEtcIn.cfFormat, ForClipboard ? csrcCutCopy : csrcSelected);
    Medium = STGMEDIUM{};
    if (!block) return result;
    Medium.tymed = TYMED_HGLOBAL;
    Medium.hGlobal = block;
    Medium.pUnkForRelease = nullptr;
    return S_OK;
  } catch (...) {
    // Whatever an event raised must not cross into the data object's caller.
    Medium = STGMEDIUM{};
    return E_FAIL;
  }
}
