// The rich-edit document behind a "RichEdit20W" window and the RTF reader and writer
// over it. Qt-free; used by the window class and by tests that compare models.
//
// The text holds paragraphs separated by CR (U+000D); the last paragraph has no CR of
// its own (its format is `endPara`). Every character carries a character format, a
// paragraph format (meaningful on the CR that ends the paragraph) and, for the object
// character U+FFFC, the verbatim RTF group of a picture or object. Formats are interned
// in tables, so equal formats have equal indexes.
#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gui/RichEdit.h"

namespace richedit {

struct CharFormat {
  std::u16string face = u"Tahoma";
  int height = 160;  // twips
  DWORD effects = CFE_AUTOCOLOR;  // CFE_ bits
  COLORREF color = 0;
  BYTE charset = 0;  // DEFAULT_CHARSET is 1 on the platform; 0 is ANSI
  BYTE pitchFamily = 0;
  auto operator<=>(const CharFormat&) const = default;
  bool operator==(const CharFormat&) const = default;
};

struct ParaFormat {
  WORD alignment = PFA_LEFT;
  LONG startIndent = 0, offset = 0, rightIndent = 0;  // twips; offset is the rest lines' indent from start
  WORD numbering = 0;
  std::vector<LONG> tabs;  // twips, at most 32
  auto operator<=>(const ParaFormat&) const = default;
  bool operator==(const ParaFormat&) const = default;
};

// One character's formats (indexes into the document's tables) and object (0: none,
// else 1 + index into objects).
struct Cell {
  uint32_t cf = 0, pf = 0, obj = 0;
  bool operator==(const Cell&) const = default;
};

class Document {
public:
  Document();

  std::u16string text;
  std::vector<Cell> cells;  // one per text unit
  uint32_t endPara = 0;  // paragraph format of the last paragraph
  std::vector<std::string> objects;  // verbatim "{\pict ...}" / "{\object ...}" groups

  const CharFormat& Cf(uint32_t i) const { return FCharFormats[i]; }
  const ParaFormat& Pf(uint32_t i) const { return FParaFormats[i]; }
  uint32_t InternCf(const CharFormat& f);
  uint32_t InternPf(const ParaFormat& f);

  // Empties the text; the formats tables stay (indexes held elsewhere remain valid).
  void Clear();
  // Replaces [from, to) with Insert (cells of Insert's own formats and objects, which
  // are copied into this document). Both ranges are clamped.
  void Replace(size_t from, size_t to, const Document& Insert);
  // A document of the range [from, to), formats and objects included; the paragraph
  // format of its last paragraph is that of the paragraph around `to`.
  Document Slice(size_t from, size_t to) const;
  // Appends text in one format (CR, LF and CR LF each become one paragraph break).
  void AppendText(std::u16string_view T, uint32_t cf, uint32_t pf);
  // The paragraph format index of the paragraph containing position P.
  uint32_t ParaAt(size_t P) const;
  // The start of the paragraph holding P, and the end (the position of its CR, or the
  // text's end).
  size_t ParaStart(size_t P) const;
  size_t ParaEnd(size_t P) const;
  // The text with objects left out (plain text view).
  std::u16string PlainText(size_t from, size_t to) const;

private:
  std::vector<CharFormat> FCharFormats;
  std::map<CharFormat, uint32_t> FCfIndex;
  std::vector<ParaFormat> FParaFormats;
  std::map<ParaFormat, uint32_t> FPfIndex;
};

// Reads RTF into Doc (replacing its text) with Base as the format text starts in.
// False when the data does not start with "{\rtf" after blanks; nested groups, sizes
// and pictures are bounded, so any bytes end in bounded time and memory.
bool RtfRead(std::string_view Data, Document& Doc, const CharFormat& Base);

// RTF of [from, to) of Doc; NoObjects leaves the kept object groups out.
std::string RtfWrite(const Document& Doc, size_t from, size_t to, bool NoObjects);

}  // namespace richedit
