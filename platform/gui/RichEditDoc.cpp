// The rich-edit document: text, per-character formats and the interned format tables.
#include "platform/gui/RichEditDoc.h"

#include <algorithm>

namespace richedit {

// Keeps the text and one cell per UTF-16 unit, which the editing methods change together so that
// both stay the same length. Cells name formats by index into the document's own tables, so
// Replace and Slice intern each format again in the receiving document. Positions past the text or
// in the wrong order are clamped rather than rejected.
Document::Document() {
  // Interned first, so index 0 is a valid default format even without text; the writer reads Cf(0)
  // for an empty range.
  InternCf(CharFormat{});
  endPara = InternPf(ParaFormat{});
}

uint32_t Document::InternCf(const CharFormat& f) {
  auto it = FCfIndex.find(f);
  if (it != FCfIndex.end()) return it->second;
  auto i = static_cast<uint32_t>(FCharFormats.size());
  FCharFormats.push_back(f);
  FCfIndex.emplace(f, i);
  return i;
}

uint32_t Document::InternPf(const ParaFormat& f) {
  auto it = FPfIndex.find(f);
  if (it != FPfIndex.end()) return it->second;
  auto i = static_cast<uint32_t>(FParaFormats.size());
  FParaFormats.push_back(f);
  FPfIndex.emplace(f, i);
  return i;
}

void Document::Clear() {
  text.clear();
  cells.clear();
  objects.clear();
}

void Document::Replace(size_t from, size_t to, const Document& Insert) {
  from = std::min(from, text.size());
  to = std::clamp(to, from, text.size());
  std::vector<Cell> add;
  add.reserve(Insert.cells.size());
  for (const Cell& c : Insert.cells) {
    Cell n;
    n.cf = InternCf(Insert.Cf(c.cf));
    n.pf = InternPf(Insert.Pf(c.pf));
    // Object numbers start at 1. Objects of erased cells stay in the list, so the numbers in the
    // remaining cells stay valid.
    if (c.obj) {
      objects.push_back(Insert.objects[c.obj - 1]);
      n.obj = static_cast<uint32_t>(objects.size());
    }
    add.push_back(n);
  }
  text.replace(from, to - from, Insert.text);
  cells.erase(cells.begin() + static_cast<std::ptrdiff_t>(from), cells.begin() + static_cast<std::ptrdiff_t>(to));
  cells.insert(cells.begin() + static_cast<std::ptrdiff_t>(from), add.begin(), add.end());
}

Document Document::Slice(size_t from, size_t to) const {
  from = std::min(from, text.size());
  to = std::clamp(to, from, text.size());
  Document d;
  d.text = text.substr(from, to - from);
  d.cells.reserve(to - from);
  for (size_t i = from; i < to; ++i) {
    const Cell& c = cells[i];
    Cell n;
    n.cf = d.InternCf(Cf(c.cf));
    n.pf = d.InternPf(Pf(c.pf));
    if (c.obj) {
      d.objects.push_back(objects[c.obj - 1]);
      n.obj = static_cast<uint32_t>(d.objects.size());
    }
    d.cells.push_back(n);
  }
  d.endPara = d.InternPf(Pf(ParaAt(to)));
  return d;
}

void Document::AppendText(std::u16string_view T, uint32_t cf, uint32_t pf) {
  for (size_t i = 0; i < T.size(); ++i) {
    char16_t c = T[i];
    if (c == u'\n' || c == u'\r') {
      // Steps over the LF of a CR LF pair: "a\r\nb" becomes three units, a, CR and b.
      if (c == u'\r' && i + 1 < T.size() && T[i + 1] == u'\n') ++i;
      c = u'\r';
    }
    text += c;
    cells.push_back(Cell{cf, pf, 0});
  }
}

size_t Document::ParaStart(size_t P) const {
  P = std::min(P, text.size());
  // The search starts before P, so a CR at P still belongs to the paragraph it ends: in "ab\rcd",
  // P = 2 gives 0 and P = 3 gives 3.
  size_t at = P == 0 ? std::u16string::npos : text.rfind(u'\r', P - 1);
  return at == std::u16string::npos ? 0 : at + 1;
}

size_t Document::ParaEnd(size_t P) const {
  size_t at = text.find(u'\r', std::min(P, text.size()));
  return at == std::u16string::npos ? text.size() : at;
}

uint32_t Document::ParaAt(size_t P) const {
  size_t e = ParaEnd(P);
  return e < text.size() ? cells[e].pf : endPara;
}

std::u16string Document::PlainText(size_t from, size_t to) const {
  from = std::min(from, text.size());
  to = std::clamp(to, from, text.size());
  std::u16string out;
  out.reserve(to - from);
  for (size_t i = from; i < to; ++i)
    if (!cells[i].obj) out += text[i];
  return out;
}

}  // namespace richedit
