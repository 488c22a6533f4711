// A document's picture: the model serialised for litehtml, laid out with the user-agent and page
// style sheets, and painted with our drawing layer.
#include "platform/web/WebPaint.h"

#include <litehtml.h>
#include <litehtml/el_anchor.h>
#include <litehtml/el_base.h>
#include <litehtml/el_body.h>
#include <litehtml/el_break.h>
#include <litehtml/el_div.h>
#include <litehtml/el_font.h>
#include <litehtml/el_image.h>
#include <litehtml/el_link.h>
#include <litehtml/el_para.h>
#include <litehtml/el_script.h>
#include <litehtml/el_style.h>
#include <litehtml/el_table.h>
#include <litehtml/el_td.h>
#include <litehtml/el_title.h>
#include <litehtml/el_tr.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/gui/Graphics.h"
#include "platform/gui/WinUser.h"
#include "platform/net/Urls.h"
#include "platform/web/WebBounds.h"
#include "platform/web/WebControls.h"
#include "platform/web/WebStrings.h"

void TagvaneLinkResources_platform_web();

namespace web {

namespace {

// Deeper elements are given to litehtml as their content only: its layout recurses.
constexpr int kMaxTagDepth = 200;
// Its table layout lays each cell out more than once, so the cost doubles with every table
// nested in a cell: tables deeper than this are given as plain blocks.
constexpr int kMaxTableDepth = 6;
// Elements given to litehtml at most; the rest of the page is left out with a note.
constexpr std::size_t kMaxLaidOutElements = 30000;
// A picture larger than this (in pixels) keeps its box but is not drawn.
constexpr long long kMaxPicturePixels = 64LL * 1024 * 1024;
// litehtml makes an element of every white-space character, every word and every CJK
// ideograph of a text (a few hundred bytes each): past this many the rest of the page is
// left out with a note.
constexpr std::size_t kMaxTextRuns = 200000;
// Selectors of the page's style sheets (each of a rule's comma list counts): the rules past
// them are left out. Style matching tries every selector on every element.
constexpr std::size_t kMaxStyleSelectors = 20000;
// Compound selectors one selector may chain: a rule with a longer one matches nothing.
constexpr std::size_t kMaxSelectorParts = 64;
// The selector such a rule is given instead (a tag no page has).
constexpr const char* kNoElement = "tvn-none";
// Selector matches tried in all (each ancestor a descendant selector looks at counts): a
// page past it is too complex, whatever the clock says.
constexpr std::uint64_t kMaxSelectorSteps = 16000000;
// Floats a line's edges were found past, in all (litehtml looks at every float of the
// block at each line it places): a page past it is too complex, whatever the clock says.
constexpr std::uint64_t kMaxFloatSteps = 64000000;
// The text var() substitution may give one element's declarations (browsers cap a custom
// property's substituted value as well): past it the var() stays as written, which makes the
// property invalid. A chain of properties each twice the one before would double to gigabytes.
constexpr std::size_t kMaxSubstitutedBytes = 64u << 10;
// What litehtml keeps, by our measure of it, for each of these (see kLayoutMemoryBytes).
constexpr std::size_t kElementBytes = 2048, kTextRunBytes = 384, kSelectorBytes = 4096, kMatchBytes = 64,
                      kGridCellBytes = 96, kAncestorBytes = 96;
// Markup given to litehtml at most (its parser and elements keep several copies of every
// text): the rest of the page is left out with a note. An attribute longer than
// kMaxAttributeBytes is not given (no style or address is that long).
constexpr std::size_t kMaxMarkupBytes = 4u << 20, kMaxAttributeBytes = 64u << 10;
constexpr std::size_t kMarkupByteBytes = 32;
// The HTML standard's caps on what table cells span.
constexpr long kMaxColSpan = 1000, kMaxRowSpan = 65534;

const std::string& UaStyleSheet() {
  static const std::string css = [] {
    TagvaneLinkResources_platform_web();
    HRSRC res = FindResourceA(nullptr, "WEB_UA_CSS", MAKEINTRESOURCEA(10));
    if (!res) return std::string();
    const char* p = static_cast<const char*>(LockResource(LoadResource(nullptr, res)));
    return p ? std::string(p, SizeofResource(nullptr, res)) : std::string();
  }();
  return css;
}

bool IsVoid(std::string_view t) {
  static const char* const kVoid[] = {"area",  "base", "br",   "col",   "embed",  "hr",    "img",
                                      "input", "link", "meta", "param", "source", "track", "wbr"};
  for (const char* v : kVoid) {
    if (t == v) return true;
  }
  return false;
}

bool IsTablePart(std::string_view t) {
  static const char* const kParts[] = {"table", "caption", "colgroup", "col", "thead",
                                       "tbody", "tfoot",   "tr",       "td",  "th"};
  for (const char* p : kParts) {
    if (t == p) return true;
  }
  return false;
}

bool SafeAttrName(std::string_view n) {
  if (n.empty()) return false;
  for (char c : n) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == ':' || c == '.';
    if (!ok) return false;
  }
  return true;
}

// The HTML standard's rules for parsing a non-negative integer (white space, an optional
// "+", digits); -1 when there is none. Large values stop growing past any cap.
long ParseNonNegative(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && IsHtmlSpace(s[i])) ++i;
  if (i < s.size() && s[i] == '+') ++i;
  if (i >= s.size() || s[i] < '0' || s[i] > '9') return -1;
  long v = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) v = std::min(v * 10 + (s[i] - '0'), 1000000L);
  return v;
}

// The rows from each row to the end of its row group (itself included), filled a group at a
// time as its cells ask: a rowspan of 0 spans them.
using TRowsLeft = std::map<const TWebNode*, long>;

long RowsToGroupEnd(const TWebNode& cell, TRowsLeft& rowsLeft) {
  const TWebNode* row = cell.Parent;
  if (!row || !row->Is("tr") || !row->Parent) return 1;
  auto it = rowsLeft.find(row);
  if (it == rowsLeft.end()) {
    long rows = 0;
    const auto& siblings = row->Parent->Children;
    for (auto s = siblings.rbegin(); s != siblings.rend(); ++s) {
      if ((*s)->Is("tr")) rowsLeft[s->get()] = ++rows;
    }
    it = rowsLeft.find(row);
  }
  return it == rowsLeft.end() ? 1 : it->second;
}

// The value litehtml gets for an attribute that sizes a table's grid, as a browser reads it
// (colspan and span 1 to 1,000, rowspan 1 to 65,534, 0 meaning to the end of the row group,
// which litehtml does not know); "" when the element has no use for it (litehtml would read
// colspan on any element shown as a cell).
std::string SpanValue(const TWebNode& e, const std::string& name, TRowsLeft& rowsLeft) {
  bool cell = e.Is("td") || e.Is("th");
  long v = ParseNonNegative(e.AttrOr(name));
  if (name == "rowspan") {
    if (!cell) return {};
    if (v == 0) v = RowsToGroupEnd(e, rowsLeft);
    return std::to_string(v < 1 ? 1 : std::min(v, kMaxRowSpan));
  }
  if (name == "colspan" ? !cell : !(e.Is("col") || e.Is("colgroup"))) return {};
  return std::to_string(v < 1 ? 1 : std::min(v, kMaxColSpan));
}

void AppendAttrs(std::string& out, const TWebNode& e, std::size_t index, TRowsLeft& rowsLeft) {
  out += " data-tvn=\"" + std::to_string(index) + "\"";
  // A list box is styled apart from a drop-down select.
  if (ListBoxRows(e)) out += " data-tvnlist=\"\"";
  for (const auto& [name, value] : e.Attributes) {
    if (!SafeAttrName(name) || name == "data-tvn" || name == "data-tvnlist" || value.size() > kMaxAttributeBytes)
      continue;
    std::string given = value;
    if (name == "colspan" || name == "rowspan" || name == "span") {
      given = SpanValue(e, name, rowsLeft);
      if (given.empty()) continue;
    }
    out += ' ';
    out += name;
    out += "=\"";
    out += EscapeMarkup(given);
    out += '"';
  }
}

// Where a text's runs (as litehtml splits it: each white-space character, each word, each
// CJK ideograph) pass Left; the text's size when they do not. Left is lowered by the runs
// counted.
std::size_t TextRunsEnd(std::string_view text, std::size_t& left) {
  bool inWord = false;
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    std::size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    bool run = IsHtmlSpace(text[i]);
    if (!run && len == 3 && i + 2 < text.size()) {
      char32_t cp = ((c & 0x0F) << 12) | ((text[i + 1] & 0x3F) << 6) | (text[i + 2] & 0x3F);
      run = cp >= 0x4E00 && cp <= 0x9FCC;
    }
    if (run || !inWord) {
      if (left == 0) return i;
      --left;
    }
    inWord = !run;
    i += len;
  }
  return text.size();
}

// Each run of white space as one space (litehtml shows no more of it where white space
// collapses, and would make an element of every character).
std::string CollapseSpaceRuns(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (!IsHtmlSpace(s[i])) {
      out += s[i];
    } else if (i == 0 || !IsHtmlSpace(s[i - 1])) {
      out += ' ';
    }
  }
  return out;
}

// Whether the page's own style may keep white space (a "white-space" property anywhere in
// its sheets or style attributes); else only the elements that keep it by the user-agent
// sheet do.
bool AuthorStyleKeepsSpace(const TWebDocument& doc) {
  auto mentions = [](std::string_view css) { return AsciiLower(css).find("white-space") != std::string::npos; };
  for (const auto& [url, css] : doc.StyleSheets) {
    if (mentions(css)) return true;
  }
  for (const TWebNode* e : doc.Elements) {
    if (e->HasAttr("style") && mentions(e->AttrOr("style"))) return true;
    if (e->Is("style") && mentions(e->TextContent())) return true;
  }
  return false;
}

std::string ButtonLabel(const TWebNode& e) {
  if (e.HasAttr("value")) return e.AttrOr("value");
  std::string t = e.InputType();
  return t == "reset" ? "Reset" : t == "submit" ? "Submit" : "";
}

// The most compound selectors one selector of a comma list chains (joined by white space,
// ">", "+" or "~"), outside strings, comments, brackets and parentheses.
std::size_t MostSelectorParts(std::string_view head) {
  std::size_t most = 0, parts = 0;
  bool between = false;
  int nested = 0;
  for (std::size_t i = 0; i < head.size(); ++i) {
    char c = head[i];
    if (c == '/' && i + 1 < head.size() && head[i + 1] == '*') {
      std::size_t end = head.find("*/", i + 2);
      i = end == std::string_view::npos ? head.size() : end + 1;
      between = parts > 0;
      continue;
    }
    if (c == '"' || c == '\'') {
      for (++i; i < head.size() && head[i] != c; ++i) {
        if (head[i] == '\\') ++i;
      }
      continue;
    }
    if (c == '(' || c == '[') {
      ++nested;
    } else if ((c == ')' || c == ']') && nested > 0) {
      --nested;
      continue;
    }
    if (nested > 0) continue;
    if (c == ',') {
      most = std::max(most, parts);
      parts = 0;
      between = false;
    } else if (IsHtmlSpace(c) || c == '>' || c == '+' || c == '~') {
      between = parts > 0;
    } else if (parts == 0 || between) {
      ++parts;
      between = false;
    }
  }
  return std::max(most, parts);
}

// Cuts a style sheet before its first rule whose selectors pass Left (each selector of a
// rule's comma list counts), closing the blocks left open; Left is lowered by those kept.
void BoundStyleSheet(std::string& css, std::size_t& left) {
  std::size_t depth = 0, prelude = 0, commas = 0, parens = 0;
  for (std::size_t i = 0; i < css.size(); ++i) {
    char c = css[i];
    if (c == '/' && i + 1 < css.size() && css[i + 1] == '*') {
      std::size_t end = css.find("*/", i + 2);
      if (end == std::string::npos) break;
      // A comment before a rule is not part of its head.
      if (TrimHtmlSpace(std::string_view(css).substr(prelude, i - prelude)).empty()) prelude = end + 2;
      i = end + 1;
    } else if (c == '"' || c == '\'') {
      for (++i; i < css.size() && css[i] != c && css[i] != '\n'; ++i) {
        if (css[i] == '\\') ++i;
      }
    } else if (c == '\\') {
      ++i;
    } else if (c == '(') {
      ++parens;
    } else if (c == ')') {
      if (parens > 0) --parens;
    } else if (c == ',' && parens == 0) {
      ++commas;
    } else if (c == '{') {
      std::string_view head = TrimHtmlSpace(std::string_view(css).substr(prelude, i - prelude));
      if (!head.empty() && head.front() != '@') {
        // A rule (an at-rule's block holds rules or declarations). One chaining more
        // selectors than kMaxSelectorParts matches nothing (litehtml parses and matches a
        // selector by recursion, a level a part).
        if (MostSelectorParts(head) > kMaxSelectorParts) {
          const std::size_t from = static_cast<std::size_t>(head.data() - css.data()), size = head.size();
          css.replace(from, size, kNoElement);
          i = i - size + std::strlen(kNoElement);
          commas = 0;
        }
        if (commas + 1 > left) {
          css.resize(prelude);
          css.append(depth, '}');
          left = 0;
          return;
        }
        left -= commas + 1;
      }
      ++depth;
      prelude = i + 1, commas = 0, parens = 0;
    } else if (c == '}' || c == ';') {
      if (c == '}' && depth > 0) --depth;
      prelude = i + 1, commas = 0, parens = 0;
    }
  }
}

// Sizes the box of a SELECT: its widest option's text, on as many lines as a list box
// shows rows (the ua sheet keeps a list box's line feeds). The HTML parser keeps nothing but
// text inside a SELECT; the control never draws it.
std::string SelectSizer(const TWebNode& select) {
  std::string widest;
  for (const TWebNode* o : select.Descendants("option")) {
    std::string t = CollapseHtmlSpace(o->TextContent());
    if (t.size() > widest.size()) widest = t;
  }
  // The first line gives the width, the others only their height.
  std::string text = EscapeMarkup(widest.empty() ? std::string("\xC2\xA0") : widest);
  for (int i = 1; i < ListBoxRows(select); ++i) text += "\n\xC2\xA0";
  return text;
}

// What the markup given to litehtml holds, for the layout's measure of its memory.
struct TMarkupCounts {
  std::size_t TextRuns = 0;
  std::size_t Selectors = 0;  // of its STYLE elements
};

// What a layout reads of the document and the screen, copied on the window thread: the
// worker never touches the document, which the window thread goes on changing.
struct TLayoutInput {
  std::string Markup, BaseUrl, DocumentUrl;
  std::string ImageDocument;  // the bytes of a document that is one picture
  bool IsImage = false;
  std::map<std::string, std::string> StyleSheets, Images;
  int ScreenWidth = 0, ScreenHeight = 0;
  TMarkupCounts Counts;
};

// Thrown out of litehtml (from our callbacks and elements) to end a layout early.
struct TLayoutStopped {};

// The processor time the calling thread has used. A layout's time is its own work: on a
// machine busy with other programs the wall clock runs on while the layout waits for a
// processor, and a page laid out when idle would be refused there.
std::chrono::nanoseconds ThreadTime() {
  timespec t{};
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) != 0) return std::chrono::nanoseconds::zero();
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

// When a layout under way ends early: cancelled, past its time, or past its measure of
// work or memory. Looked at in every phase: as elements are made, as style sheets are
// matched to them, as their styles are read, as tables are built and as boxes are laid out.
struct TStopWatch {
  const std::atomic<bool>* Cancelled = nullptr;
  std::chrono::nanoseconds Deadline = std::chrono::nanoseconds::max();  // of the laying thread's time
  int Seconds = kLayoutSeconds;  // the page's, taken with its snapshot
  bool Watching = false;
  std::string Why;  // why the layout was given up ("" when it was cancelled)
  std::uint64_t Steps = 0, FloatSteps = 0, Looks = 0;
  std::size_t Bytes = 0;
  // The element whose custom property lookups run now (var() substitution in its
  // declarations), the text they gave, and how deep lookups are nested (an inherited one asks
  // the parent: only the outermost counts).
  const void* SubstOwner = nullptr;
  std::size_t SubstBytes = 0;
  int LookupDepth = 0;
  std::uint64_t Lookups = 0;

  void Start() {
    Watching = true;
    Why.clear();
    Steps = FloatSteps = Lookups = Looks = 0;
    Bytes = 0;
    SubstOwner = nullptr;
    SubstBytes = 0;
    LookupDepth = 0;
    Deadline = ThreadTime() + std::chrono::seconds(Seconds);
  }
  [[noreturn]] void GiveUp(std::string_view why) {
    Why = std::string(kPageTooComplex) + ": " + std::string(why);
    throw TLayoutStopped{};
  }
  void Check() {
    if (!Watching) return;
    if (Cancelled && Cancelled->load(std::memory_order_relaxed)) throw TLayoutStopped{};
    // The thread's clock is a system call: read at the first look and every 256th after.
    if ((Looks++ & 255) == 0 && ThreadTime() >= Deadline) GiveUp("its layout takes too long");
    if (Bytes > kLayoutMemoryBytes) GiveUp("its layout takes too much memory");
  }
  // One selector tried on one element.
  void Step() {
    if (!Watching) return;
    if (++Steps > kMaxSelectorSteps) GiveUp("its layout takes too long");
    if (Steps % 1024 == 0) Check();
  }
  // What litehtml keeps of something made.
  void Spend(std::size_t bytes) {
    if (!Watching) return;
    Bytes += bytes;
    if (Bytes > kLayoutMemoryBytes) GiveUp("its layout takes too much memory");
  }
  // A line's edges found past Floats floats.
  void FloatsLookedAt(std::size_t floats) {
    if (!Watching) return;
    FloatSteps += floats;
    if (FloatSteps > kMaxFloatSteps) GiveUp("its layout takes too long");
    if (++Steps % 1024 == 0) Check();
  }
  // A style property of Owner looked up by Look (litehtml's own lookup). A custom property's
  // text is what var() substitution puts in a value: an element's lookups in a row are its
  // declarations being substituted, and past kMaxSubstitutedBytes they answer none.
  template <class TLook>
  const char* StyleLookup(const void* owner, const char* name, TLook&& look) {
    const bool custom = name && name[0] == '-' && name[1] == '-';
    const bool outer = LookupDepth == 0;
    if (outer && (!custom || SubstOwner != owner)) {
      SubstOwner = custom ? owner : nullptr;
      SubstBytes = 0;
    }
    ++LookupDepth;
    const char* value = nullptr;
    try {
      value = look();
    } catch (...) {
      --LookupDepth;
      throw;
    }
    --LookupDepth;
    if (!outer || !custom || !value) return value;
    const std::size_t n = std::strlen(value);
    if (SubstBytes + n > kMaxSubstitutedBytes) return nullptr;
    SubstBytes += n;
    Spend(n);
    if (Watching && ++Lookups % 256 == 0) Check();
    return value;
  }
};

// The elements shown as Display among Parent's children, row groups looked into (as
// litehtml finds a table's rows and a row's cells).
std::vector<litehtml::element::ptr> TableChildren(const litehtml::element& parent, litehtml::style_display display) {
  std::vector<litehtml::element::ptr> found, stack;
  for (std::size_t i = parent.get_children_count(); i-- > 0;) stack.push_back(parent.get_child(static_cast<int>(i)));
  while (!stack.empty()) {
    litehtml::element::ptr e = stack.back();
    stack.pop_back();
    litehtml::style_display d = e->get_display();
    if (d == display) {
      found.push_back(e);
    } else if (d == litehtml::display_table_row_group || d == litehtml::display_table_header_group ||
               d == litehtml::display_table_footer_group) {
      for (std::size_t i = e->get_children_count(); i-- > 0;) stack.push_back(e->get_child(static_cast<int>(i)));
    }
  }
  return found;
}

// The cells of the grid litehtml builds for a table (at most): rows × columns, a cell
// spanning rows able to push the cells below it one column on per column it spans.
std::uint64_t GridCells(const litehtml::element& table) {
  std::uint64_t rows = 0, widest = 0, pushed = 0;
  for (const litehtml::element::ptr& row : TableChildren(table, litehtml::display_table_row)) {
    ++rows;
    std::uint64_t width = 0;
    for (const litehtml::element::ptr& cell : TableChildren(*row, litehtml::display_table_cell)) {
      std::uint64_t span = static_cast<std::uint64_t>(std::max(1, std::atoi(cell->get_attr("colspan", "1"))));
      width += span;
      if (std::atoi(cell->get_attr("rowspan", "1")) > 1) pushed += span;
    }
    widest = std::max(widest, width);
  }
  return rows * (widest + pushed);
}

// litehtml's elements, each looking at the watch: as style sheets are matched to it, as
// its styles are read, as it is initialised (a table's grid measured first) and as it is
// laid out.
template <class TBase>
class TWatched final : public TBase {
public:
  // Made while litehtml still holds the parser's tree, which a throw would leak: counted
  // here, looked at from the next phase on.
  TWatched(const std::shared_ptr<litehtml::document>& Doc, TStopWatch* Watch) : TBase(Doc), FWatch(Watch) {
    FWatch->Bytes += kElementBytes;
  }
  int select(const litehtml::css_selector& selector, bool applyPseudo = true) override {
    FWatch->Step();
    int match = TBase::select(selector, applyPseudo);
    if (match != litehtml::select_no_match) FWatch->Spend(kMatchBytes);
    return match;
  }
  // A descendant selector asks for the nearest ancestor matching its left part, which asks
  // the same of that ancestor's ancestors: where that part is itself a chain, answers are
  // kept, or a long selector over deep nesting would try every choice of ancestors
  // (exponential). Nothing a selector reads changes while the layout matches styles.
  litehtml::element::ptr find_ancestor(const litehtml::css_selector& selector, bool applyPseudo = true,
                                       bool* isPseudo = nullptr) override {
    if (!selector.m_left) return TBase::find_ancestor(selector, applyPseudo, isPseudo);
    const std::pair<const litehtml::css_selector*, bool> key(&selector, applyPseudo);
    auto it = FAncestors.find(key);
    if (it == FAncestors.end()) {
      FWatch->Step();
      FWatch->Spend(kAncestorBytes);
      bool pseudo = false;
      litehtml::element::ptr found = TBase::find_ancestor(selector, applyPseudo, &pseudo);
      it = FAncestors.emplace(key, TAncestor{found, pseudo}).first;
    }
    litehtml::element::ptr found = it->second.Found.lock();
    if (found && isPseudo) *isPseudo = it->second.Pseudo;
    return found;
  }
  void parse_styles(bool isReparse = false) override {
    FWatch->Check();
    TBase::parse_styles(isReparse);
  }
  void init() override {
    FWatch->Check();
    litehtml::style_display d = this->get_display();
    if (d == litehtml::display_table || d == litehtml::display_inline_table) {
      std::uint64_t cells = GridCells(*this);
      FWatch->Spend(static_cast<std::size_t>(std::min<std::uint64_t>(cells, kLayoutMemoryBytes) * kGridCellBytes));
    }
    TBase::init();
  }
  int render(int x, int y, int maxWidth, bool secondPass = false) override {
    FWatch->Check();
    return TBase::render(x, y, maxWidth, secondPass);
  }
  const litehtml::tchar_t* get_style_property(const litehtml::tchar_t* name, bool inherited,
                                              const litehtml::tchar_t* def = nullptr) const override {
    return FWatch->StyleLookup(this, name, [&] { return TBase::get_style_property(name, inherited, def); });
  }
  // A block holding floats looks at every one of them for each line it places (the blocks
  // inside it ask it, each through its parent: only the holder, which has floats, counts).
  int get_line_left(int y) override {
    if (const std::size_t floats = Floats()) FWatch->FloatsLookedAt(floats);
    return TBase::get_line_left(y);
  }
  int get_line_right(int y, int defRight) override {
    if (const std::size_t floats = Floats()) FWatch->FloatsLookedAt(floats);
    return TBase::get_line_right(y, defRight);
  }
  void get_line_left_right(int y, int defRight, int& left, int& right) override {
    if (const std::size_t floats = Floats()) FWatch->FloatsLookedAt(floats);
    TBase::get_line_left_right(y, defRight, left, right);
  }
  int find_next_line_top(int top, int width, int defRight) override {
    if (const std::size_t floats = Floats()) FWatch->FloatsLookedAt(floats);
    return TBase::find_next_line_top(top, width, defRight);
  }
  int get_floats_height(litehtml::element_float kind = litehtml::float_none) const override {
    if (const std::size_t floats = Floats()) FWatch->FloatsLookedAt(floats);
    return TBase::get_floats_height(kind);
  }
  void add_float(const litehtml::element::ptr& el, int x, int y) override {
    if (const std::size_t floats = Floats()) FWatch->FloatsLookedAt(floats);
    TBase::add_float(el, x, y);
  }

private:
  std::size_t Floats() const {
    if constexpr (std::is_base_of_v<litehtml::html_tag, TBase>) {
      return this->m_floats_left.size() + this->m_floats_right.size();
    } else {
      return 0;
    }
  }

  struct TAncestor {
    std::weak_ptr<litehtml::element> Found;  // weak: an ancestor owns this element
    bool Pseudo = false;
  };
  TStopWatch* FWatch;
  std::map<std::pair<const litehtml::css_selector*, bool>, TAncestor> FAncestors;
};

// The element litehtml would make for a tag, watched.
std::shared_ptr<litehtml::element> WatchedElement(std::string_view t, const std::shared_ptr<litehtml::document>& doc,
                                                  TStopWatch* watch) {
  using namespace litehtml;
  if (t == "br") return std::make_shared<TWatched<el_break>>(doc, watch);
  if (t == "p") return std::make_shared<TWatched<el_para>>(doc, watch);
  if (t == "img") return std::make_shared<TWatched<el_image>>(doc, watch);
  if (t == "table") return std::make_shared<TWatched<el_table>>(doc, watch);
  if (t == "td" || t == "th") return std::make_shared<TWatched<el_td>>(doc, watch);
  if (t == "link") return std::make_shared<TWatched<el_link>>(doc, watch);
  if (t == "title") return std::make_shared<TWatched<el_title>>(doc, watch);
  if (t == "a") return std::make_shared<TWatched<el_anchor>>(doc, watch);
  if (t == "tr") return std::make_shared<TWatched<el_tr>>(doc, watch);
  if (t == "style") return std::make_shared<TWatched<el_style>>(doc, watch);
  if (t == "base") return std::make_shared<TWatched<el_base>>(doc, watch);
  if (t == "body") return std::make_shared<TWatched<el_body>>(doc, watch);
  if (t == "div") return std::make_shared<TWatched<el_div>>(doc, watch);
  if (t == "script") return std::make_shared<TWatched<el_script>>(doc, watch);
  if (t == "font") return std::make_shared<TWatched<el_font>>(doc, watch);
  return std::make_shared<TWatched<html_tag>>(doc, watch);
}

std::string RefusedLayoutMarkup(const std::string& why) {
  return "<!DOCTYPE html><html><head><title>" + std::string(kPageTooComplex) +
      "</title></head><body><h1>This page cannot be shown</h1><p>" + EscapeMarkup(why) + "</p></body></html>";
}

// Layout workers still running: the program's end waits for them (they are told to stop)
// rather than pulling the drawing layer from under them.
class TLayoutWorkers {
public:
  static TLayoutWorkers& Instance() {
    static TLayoutWorkers workers;
    return workers;
  }
  void Started(const std::shared_ptr<std::atomic<bool>>& cancel) {
    std::lock_guard<std::mutex> guard(FLock);
    FRunning.push_back(cancel);
  }
  void Ended(const std::shared_ptr<std::atomic<bool>>& cancel) {
    std::lock_guard<std::mutex> guard(FLock);
    FRunning.erase(std::find(FRunning.begin(), FRunning.end(), cancel));
    FChanged.notify_all();
  }
  ~TLayoutWorkers() {
    std::unique_lock<std::mutex> guard(FLock);
    for (auto& c : FRunning) c->store(true);
    FChanged.wait_for(guard, std::chrono::seconds(5), [this] { return FRunning.empty(); });
  }

private:
  std::mutex FLock;
  std::condition_variable FChanged;
  std::vector<std::shared_ptr<std::atomic<bool>>> FRunning;
};

}  // namespace

namespace {

std::string MakePageMarkup(const TWebDocument& Doc, TMarkupCounts& counts) {
  std::map<const TWebNode*, std::size_t> index;
  for (std::size_t i = 0; i < Doc.Elements.size(); ++i) index[Doc.Elements[i]] = i;
  std::string out = "<!DOCTYPE html>";
  if (!Doc.Root) return out;
  // An explicit stack: a page may nest thousands deep.
  struct TFrame {
    const TWebNode* Node;
    std::size_t Next;
    bool Tagged;
    std::string Closer;  // the end tag written for it when Tagged
    bool KeepsSpace = false;  // by the user-agent sheet, here or above
  };
  std::vector<TFrame> stack{{Doc.Root.get(), 0, false, {}}};
  int depth = 0, tables = 0;
  std::size_t given = 0, runsLeft = kMaxTextRuns, selectorsLeft = kMaxStyleSelectors;
  bool flattened = false, cut = false;
  const bool authorSpace = AuthorStyleKeepsSpace(Doc);
  TRowsLeft rowsLeft;
  // A text's runs past the budget are left out, and the rest of the page after it.
  auto text = [&](std::string_view t) {
    std::size_t room = kMaxMarkupBytes - std::min(kMaxMarkupBytes, out.size());
    std::size_t end = TextRunsEnd(t.substr(0, room), runsLeft);
    while (end > 0 && end < t.size() && (static_cast<unsigned char>(t[end]) & 0xC0) == 0x80) --end;
    if (end < t.size()) given = kMaxLaidOutElements + 1;
    return t.substr(0, end);
  };
  while (!stack.empty()) {
    if ((given > kMaxLaidOutElements || out.size() > kMaxMarkupBytes) && !cut) {
      cut = true;
      // What was given is closed; nothing more is.
      for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        if (it->Tagged) out += it->Closer;
      }
      break;
    }
    TFrame& f = stack.back();
    const TWebNode& n = *f.Node;
    bool skipChildren = n.Is("textarea") || n.Is("select") || n.Is("template");
    if (skipChildren || f.Next >= n.Children.size()) {
      if (f.Tagged) {
        out += f.Closer;
        --depth;
      }
      if (n.Is("table")) --tables;
      stack.pop_back();
      continue;
    }
    const TWebNode& c = *n.Children[f.Next++];
    bool raw = n.Is("style") || n.Is("script") || n.Is("xmp") || n.Is("plaintext");
    if (c.Kind == TNodeKind::Text) {
      if (raw && n.Is("style")) {
        out += text(c.Text);  // a style sheet's text stays as it is (it holds no "</")
      } else if (!raw || n.Is("xmp") || n.Is("plaintext")) {
        bool keep = authorSpace || f.KeepsSpace || n.Is("xmp") || n.Is("plaintext");
        out += EscapeMarkup(text(keep ? c.Text : CollapseSpaceRuns(c.Text)));
      }
      continue;
    }
    if (c.Kind != TNodeKind::Element) continue;
    auto it = index.find(&c);
    std::size_t i = it == index.end() ? 0 : it->second;
    ++given;
    if (c.Is("input")) {
      std::string type = c.InputType();
      if (type == "submit" || type == "reset" || type == "button") {
        out += "<button";
        AppendAttrs(out, c, i, rowsLeft);
        out += ">" + EscapeMarkup(ButtonLabel(c)) + "</button>";
        continue;
      }
      if (type == "image") {
        out += "<img";
        AppendAttrs(out, c, i, rowsLeft);
        out += ">";
        continue;
      }
    }
    const bool keepsSpace = f.KeepsSpace || c.Is("pre") || c.Is("listing") || c.Is("textarea");
    if (c.Namespace != TNamespace::Html || !SafeAttrName(c.Tag) || depth >= kMaxTagDepth) {
      if (c.Is("table")) ++tables;
      stack.push_back({&c, 0, false, {}, keepsSpace});
      continue;
    }
    if (c.Is("table")) ++tables;
    if (tables > kMaxTableDepth && IsTablePart(c.Tag)) {
      // A block with the element's index alone: its own attributes could make it a table again.
      flattened = true;
      if (c.Is("col")) continue;
      out += "<div data-tvn=\"" + std::to_string(i) + "\">";
      ++depth;
      stack.push_back({&c, 0, true, "</div>", keepsSpace});
      continue;
    }
    out += "<" + c.Tag;
    AppendAttrs(out, c, i, rowsLeft);
    out += ">";
    if (c.Is("style")) {
      // A style sheet's text may not close its element early.
      std::string css = c.TextContent();
      for (std::size_t p; (p = AsciiLower(css).find("</style")) != std::string::npos;) css.erase(p, 2);
      BoundStyleSheet(css, selectorsLeft);
      out += css + "</style>";
      continue;
    }
    if (c.Is("select")) out += SelectSizer(c);
    if (IsVoid(c.Tag)) continue;
    ++depth;
    stack.push_back({&c, 0, true, "</" + c.Tag + ">", keepsSpace});
  }
  counts.TextRuns = kMaxTextRuns - runsLeft;
  counts.Selectors = kMaxStyleSelectors - selectorsLeft;
  if (flattened || cut) {
    out += "<p style=\"border:1px solid #c00;padding:4px\">";
    if (flattened)
      out += "This page nests its tables too deeply to lay them out: the innermost are shown as plain blocks. ";
    if (cut) out += "This page is too long to lay out: the rest of it is not shown.";
    out += "</p>";
  }
  return out;
}

}  // namespace

std::string PageMarkup(const TWebDocument& Doc) {
  TMarkupCounts counts;
  return MakePageMarkup(Doc, counts);
}

struct TWebPage::TImpl final : litehtml::document_container, IControlSite {
  TWebPage* Page;
  TWebDocument* Doc;  // its elements, for the controls and hit tests (the window thread's)
  TLayoutInput In;
  TStopWatch Watch;
  std::string Refusal;  // why the page was not laid out ("" when it was)
  std::size_t SelectorsLeft = kMaxStyleSelectors;  // for the linked sheets
  litehtml::context Context;
  bool ContextLoaded = false;
  litehtml::document::ptr Layout;
  HDC Measure = nullptr;
  std::vector<litehtml::position> Clips;
  std::string BaseUrl;
  int ViewWidth = 800, ViewHeight = 600;
  std::set<TPageFont*> Fonts;  // litehtml's, alive
  struct TImage {
    std::unique_ptr<TBitmap> Bitmap;  // null when the format does not decode here
    std::unique_ptr<TGraphic> Graphic;  // drawn by itself instead (a GIF: its transparency kept)
    int Width = 0, Height = 0;
  };
  std::map<std::string, TImage> Images;

  explicit TImpl(TWebPage* P, TWebDocument* D) : Page(P), Doc(D) { Measure = CreateCompatibleDC(nullptr); }

  // Copies what the layout reads (on the thread that owns the document).
  void Snapshot(int width, int height) {
    ViewWidth = std::max(1, width);
    ViewHeight = std::max(1, height);
    In.Markup = MakePageMarkup(*Doc, In.Counts);
    In.BaseUrl = Doc->BaseUrl;
    In.DocumentUrl = Doc->Url;
    In.IsImage = Doc->Kind == TDocumentKind::Image;
    if (In.IsImage) In.ImageDocument = Doc->OriginalBytes;
    In.StyleSheets = Doc->StyleSheets;
    In.Images = Doc->Images;
    Watch.Seconds = Page->LayoutSeconds;
    In.ScreenWidth = GetSystemMetrics(SM_CXSCREEN);
    In.ScreenHeight = GetSystemMetrics(SM_CYSCREEN);
    UaStyleSheet();  // read once here, where the resources are
    BaseUrl = In.BaseUrl.empty() ? In.DocumentUrl : In.BaseUrl;
    Images.clear();
  }

  // Builds the layout from the snapshot (or renders it again at the current width), on
  // any one thread. Past its time the page becomes a short note that says so; a
  // cancellation leaves no layout and raises TLayoutStopped.
  void Lay(bool fresh) {
    Watch.Start();
    if (fresh || !Layout) Refusal.clear();  // else the page shown is laid out again, refused or not
    try {
      if (!ContextLoaded) {
        Context.load_master_stylesheet(UaStyleSheet().c_str());
        ContextLoaded = true;
      }
      if (fresh || !Layout) {
        SelectorsLeft = kMaxStyleSelectors;
        Watch.Spend(In.Markup.size() * kMarkupByteBytes + In.Counts.TextRuns * kTextRunBytes +
                    In.Counts.Selectors * kSelectorBytes);
        Layout = litehtml::document::createFromUTF8(In.Markup.c_str(), this, &Context);
      }
      if (Layout) Layout->render(ViewWidth);
    } catch (const TLayoutStopped&) {
      Watch.Watching = false;
      Layout.reset();
      if (Watch.Why.empty()) throw;
      Refusal = Watch.Why;
      In.Markup = RefusedLayoutMarkup(Refusal);
      Layout = litehtml::document::createFromUTF8(In.Markup.c_str(), this, &Context);
      if (Layout) Layout->render(ViewWidth);
    }
    Watch.Watching = false;
  }

  // A font is realised for the thread that first measures or draws with it, and cannot
  // outlive that thread's font cache: a worker that laid the page out gives each of its
  // fonts back unrealised, before it ends, for the window thread to realise its own.
  void RenewFonts() {
    for (TPageFont* f : Fonts) {
      HFONT fresh = CreateFontIndirectW(&f->Made);
      DeleteObject(f->Font);
      f->Font = fresh;
    }
  }
  ~TImpl() override {
    Layout.reset();  // frees its fonts through delete_font while Measure lives
    DeleteDC(Measure);
  }

  // --- IControlSite
  TWebNode* NodeOf(const litehtml::element& e) const override {
    const char* v = e.get_attr("data-tvn");
    if (!v) return nullptr;
    char* end = nullptr;
    unsigned long i = std::strtoul(v, &end, 10);
    return (end && *end == 0 && i < Doc->Elements.size()) ? Doc->Elements[i] : nullptr;
  }
  bool HasFocus(const TWebNode* n) const override { return n && n == Page->Focused; }
  int ListTopOf(const TWebNode* select) const override {
    auto it = Page->ListTop.find(select);
    return it == Page->ListTop.end() ? 0 : it->second;
  }
  int ListActiveOf(const TWebNode* select) const override {
    auto it = Page->ListActive.find(select);
    return it == Page->ListActive.end() ? -1 : it->second;
  }
  void SelectionOf(int& caret, int& anchor) const override {
    caret = Page->Caret;
    anchor = Page->SelectionAnchor;
  }
  int BeginClip(HDC dc) override {
    int saved = SaveDC(dc);
    if (!Clips.empty()) {
      RECT c = EdgesOf(Clips.back());
      IntersectClipRect(dc, c.left, c.top, c.right, c.bottom);
    }
    return saved;
  }
  void EndClip(HDC dc, int saved) override { RestoreDC(dc, saved); }
  void SelectorTried() override { Watch.Step(); }
  const char* StyleLookup(const litehtml::element& e, const char* name,
                          const std::function<const char*()>& look) override {
    return Watch.StyleLookup(&e, name, look);
  }

  // --- fonts and text
  static std::u16string Wide(const char* s) { return Utf8ToUtf16(s ? s : ""); }

  static std::u16string FaceFor(const char* list) {
    // The first family of the list; the generic ones as the GDI would pick them.
    std::string all = list ? list : "";
    std::string first = all.substr(0, all.find(','));
    std::string face(TrimHtmlSpace(first));
    if (face.size() >= 2 && (face.front() == '"' || face.front() == '\'')) face = face.substr(1, face.size() - 2);
    std::string l = AsciiLower(face);
    if (l == "serif" || l.empty()) face = "Times New Roman";
    else if (l == "sans-serif" || l == "system-ui") face = "Arial";
    else if (l == "monospace") face = "Courier New";
    else if (l == "cursive") face = "Comic Sans MS";
    else if (l == "fantasy") face = "Impact";
    return Utf8ToUtf16(face);
  }

  litehtml::uint_ptr create_font(const char* faceName, int size, int weight, litehtml::font_style italic,
                                 unsigned int decoration, litehtml::font_metrics* fm) override {
    Watch.Check();
    LOGFONTW lf{};
    lf.lfHeight = -std::clamp(size, 1, 2000);
    lf.lfWeight = std::clamp(weight, 1, 1000);
    lf.lfItalic = italic == litehtml::fontStyleItalic;
    lf.lfCharSet = DEFAULT_CHARSET;
    std::u16string face = FaceFor(faceName);
    face.resize(std::min<std::size_t>(face.size(), LF_FACESIZE - 1));
    std::copy(face.begin(), face.end(), lf.lfFaceName);
    auto* f = new TPageFont;
    f->Font = CreateFontIndirectW(&lf);
    f->Made = lf;
    Fonts.insert(f);
    f->Decoration = decoration;
    HGDIOBJ old = SelectObject(Measure, f->Font);
    TEXTMETRICW tm{};
    GetTextMetricsW(Measure, &tm);
    SIZE x{};
    GetTextExtentPoint32W(Measure, reinterpret_cast<const WCHAR*>(u"x"), 1, &x);
    SelectObject(Measure, old);
    f->Ascent = tm.tmAscent;
    f->Height = tm.tmHeight;
    if (fm) {
      fm->ascent = tm.tmAscent;
      fm->descent = tm.tmDescent;
      fm->height = tm.tmHeight;
      fm->x_height = std::max<int>(1, x.cy / 2);
      fm->draw_spaces = italic == litehtml::fontStyleItalic || decoration != 0;
    }
    return reinterpret_cast<litehtml::uint_ptr>(f);
  }
  void delete_font(litehtml::uint_ptr h) override {
    auto* f = reinterpret_cast<TPageFont*>(h);
    if (!f) return;
    Fonts.erase(f);
    DeleteObject(f->Font);
    delete f;
  }
  int text_width(const char* text, litehtml::uint_ptr h) override {
    Watch.Check();
    auto* f = reinterpret_cast<TPageFont*>(h);
    std::u16string w = Wide(text);
    // Never a stock font: the layout's worker may realise no font it does not own.
    if (w.empty() || !f) return 0;
    HGDIOBJ old = SelectObject(Measure, f->Font);
    SIZE s{};
    GetTextExtentPoint32W(Measure, reinterpret_cast<const WCHAR*>(w.data()), static_cast<int>(w.size()), &s);
    SelectObject(Measure, old);
    return s.cx;
  }
  void draw_text(litehtml::uint_ptr hdc, const char* text, litehtml::uint_ptr h, litehtml::web_color color,
                 const litehtml::position& pos) override {
    // Transparent text is not drawn (litehtml draws a hidden element's text all the same).
    if (color.alpha == 0) return;
    HDC dc = reinterpret_cast<HDC>(hdc);
    auto* f = reinterpret_cast<TPageFont*>(h);
    std::u16string w = Wide(text);
    int saved = BeginClip(dc);
    SetBkMode(dc, TRANSPARENT);
    COLORREF c = RGB(color.red, color.green, color.blue);
    SetTextColor(dc, c);
    if (f) SelectObject(dc, f->Font);
    ExtTextOutW(dc, pos.x, pos.y, 0, nullptr, reinterpret_cast<const WCHAR*>(w.data()), static_cast<UINT>(w.size()),
                nullptr);
    if (f && f->Decoration) {
      int width = text_width(text, h);
      HBRUSH b = CreateSolidBrush(c);
      auto line = [&](long long y) {
        RECT r{pos.x, ClampToInt(y), ClampToInt(static_cast<long long>(pos.x) + width), ClampToInt(y + 1)};
        FillRect(dc, &r, b);
      };
      const long long top = pos.y;
      if (f->Decoration & litehtml::font_decoration_underline) line(top + f->Ascent + 1);
      if (f->Decoration & litehtml::font_decoration_linethrough) line(top + f->Ascent * 2 / 3);
      if (f->Decoration & litehtml::font_decoration_overline) line(top);
      DeleteObject(b);
    }
    EndClip(dc, saved);
  }
  int pt_to_px(int pt) const override { return MulDiv(pt, 96, 72); }
  int get_default_font_size() const override { return 16; }
  const char* get_default_font_name() const override { return "Times New Roman"; }
  void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override {
    if (tt == litehtml::text_transform_uppercase) {
      for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      }
    } else if (tt == litehtml::text_transform_lowercase) {
      text = AsciiLower(text);
    } else if (tt == litehtml::text_transform_capitalize && !text.empty() && text[0] >= 'a' && text[0] <= 'z') {
      text[0] = static_cast<char>(text[0] - 'a' + 'A');
    }
  }

  void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& m) override {
    HDC dc = reinterpret_cast<HDC>(hdc);
    int saved = BeginClip(dc);
    COLORREF c = RGB(m.color.red, m.color.green, m.color.blue);
    HBRUSH b = CreateSolidBrush(c);
    HPEN p = CreatePen(PS_SOLID, 1, c);
    HGDIOBJ ob = SelectObject(dc, b), op = SelectObject(dc, p);
    const RECT r = EdgesOf(m.pos);
    switch (m.marker_type) {
      case litehtml::list_style_type_circle:
        SelectObject(dc, GetStockObject(NULL_BRUSH));
        Ellipse(dc, r.left, r.top, r.right, r.bottom);
        break;
      case litehtml::list_style_type_square: Rectangle(dc, r.left, r.top, r.right, r.bottom); break;
      case litehtml::list_style_type_disc: Ellipse(dc, r.left, r.top, r.right, r.bottom); break;
      case litehtml::list_style_type_none: break;
      default: {
        // Numbered kinds: the index with a dot, ending at the marker's box.
        std::u16string t = Utf8ToUtf16(std::to_string(m.index) + ".");
        auto* f = reinterpret_cast<TPageFont*>(m.font);
        if (f) SelectObject(dc, f->Font);
        SIZE s{};
        GetTextExtentPoint32W(dc, reinterpret_cast<const WCHAR*>(t.data()), static_cast<int>(t.size()), &s);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, c);
        TextOutW(dc, ClampToInt(static_cast<long long>(r.right) - s.cx),
                 ClampToInt(static_cast<long long>(r.bottom) - (f ? f->Ascent : s.cy)),
                 reinterpret_cast<const WCHAR*>(t.data()), static_cast<int>(t.size()));
        break;
      }
    }
    SelectObject(dc, ob);
    SelectObject(dc, op);
    DeleteObject(b);
    DeleteObject(p);
    EndClip(dc, saved);
  }

  // --- pictures
  std::string Resolve(const char* src, const char* base) const {
    std::string b = base && *base ? base : BaseUrl;
    net::TUrl u = net::ParseUrl(net::ResolveUrl(b, src ? src : ""));
    return u.Valid ? u.WithoutFragment() : std::string();
  }
  const TImage* ImageFor(const std::string& url) {
    if (url.empty()) return nullptr;
    auto it = Images.find(url);
    if (it != Images.end()) return &it->second;
    const std::string* bytes = nullptr;
    auto b = In.Images.find(url);
    if (b != In.Images.end()) bytes = &b->second;
    else if (In.IsImage && url == net::ParseUrl(In.DocumentUrl).WithoutFragment()) bytes = &In.ImageDocument;
    if (!bytes) return nullptr;
    TImage img = Decode(*bytes);
    return &Images.emplace(url, std::move(img)).first->second;
  }
  static TImage Decode(const std::string& s) {
    TImage img;
    auto starts = [&](std::string_view m) { return s.compare(0, m.size(), m) == 0; };
    std::unique_ptr<TGraphic> g;
    if (starts("\x89PNG")) g = std::make_unique<TPngImage>();
    else if (starts("\xFF\xD8")) g = std::make_unique<TJPEGImage>();
    else if (starts("BM")) g = std::make_unique<TBitmap>();
    if (g) {
      try {
        TStringStream stream(s);
        g->LoadFromStream(stream);
        img.Width = g->Width();
        img.Height = g->Height();
        img.Bitmap = std::make_unique<TBitmap>();
        if (auto* p = dynamic_cast<TPngImage*>(g.get())) img.Bitmap->Assign(p->Bitmap());
        else if (auto* j = dynamic_cast<TJPEGImage*>(g.get())) img.Bitmap->Assign(j->Bitmap());
        else img.Bitmap->Assign(g.get());
        if (img.Bitmap->Empty()) img.Bitmap.reset();
      } catch (const Exception&) {
        img = TImage{};
      }
    } else if (starts("GIF8") && s.size() >= 10) {
      // GIF decodes through the picture format the program registered (its decoder lives
      // above this layer); without one, or when it fails, an empty box of the picture's size.
      auto u = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
      img.Width = u(6) | (u(7) << 8);
      img.Height = u(8) | (u(9) << 8);
      if (TGraphicFactory make = TPicture::FileFormat("gif")) {
        try {
          std::unique_ptr<TGraphic> gif = make();
          TStringStream stream(s);
          gif->LoadFromStream(stream);
          int w = gif->Width(), h = gif->Height();
          if (w > 0 && h > 0 && static_cast<long long>(w) * h <= kMaxPicturePixels) {
            // Decoded once here (a damaged picture fails now, not while painting); painted
            // by its own Draw, which leaves its transparent pixels to the page.
            TBitmap scratch;
            scratch.SetSize(w, h);
            gif->Draw(scratch.Canvas(), RECT{0, 0, w, h});
            img.Graphic = std::move(gif);
          }
        } catch (const Exception&) {
          img.Graphic.reset();
        }
      }
    }
    return img;
  }
  void load_image(const char* src, const char* base, bool) override { ImageFor(Resolve(src, base)); }
  void get_image_size(const char* src, const char* base, litehtml::size& sz) override {
    const TImage* img = ImageFor(Resolve(src, base));
    sz.width = img ? img->Width : 0;
    sz.height = img ? img->Height : 0;
  }
  void DrawImage(HDC dc, const TImage& img, int x, int y, int w, int h) {
    if (img.Graphic) {
      // Its own Draw may work at the drawn size: a picture drawn that large keeps its box only.
      if (static_cast<long long>(w) * h > kMaxPicturePixels) return;
      TCanvas canvas;
      canvas.SetHandle(dc);
      img.Graphic->Draw(
          &canvas, RECT{x, y, ClampToInt(static_cast<long long>(x) + w), ClampToInt(static_cast<long long>(y) + h)});
      canvas.SetHandle(nullptr);
      return;
    }
    if (!img.Bitmap) return;
    // The bitmap stays selected in its own canvas: blit from there.
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchBlt(dc, x, y, w, h, img.Bitmap->Canvas()->Handle(), 0, 0, img.Width, img.Height, SRCCOPY);
  }

  void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override {
    HDC dc = reinterpret_cast<HDC>(hdc);
    int saved = BeginClip(dc);
    const RECT c = EdgesOf(bg.clip_box);
    IntersectClipRect(dc, c.left, c.top, c.right, c.bottom);
    if (bg.color.alpha > 0) {
      HBRUSH b = CreateSolidBrush(RGB(bg.color.red, bg.color.green, bg.color.blue));
      RECT r = c;
      FillRect(dc, &r, b);
      DeleteObject(b);
    }
    if (!bg.image.empty()) {
      const TImage* img = ImageFor(Resolve(bg.image.c_str(), bg.baseurl.c_str()));
      int w = bg.image_size.width, h = bg.image_size.height;
      if (img && (img->Bitmap || img->Graphic) && w > 0 && h > 0) {
        long long x0 = bg.position_x, y0 = bg.position_y;
        bool rx = bg.repeat == litehtml::background_repeat_repeat || bg.repeat == litehtml::background_repeat_repeat_x;
        bool ry = bg.repeat == litehtml::background_repeat_repeat || bg.repeat == litehtml::background_repeat_repeat_y;
        // Tiles are drawn where the DC shows them (a box may be millions of pixels long).
        RECT shown{};
        GetClipBox(dc, &shown);
        if (rx) x0 -= ((x0 - shown.left) / w + 1) * w;
        if (ry) y0 -= ((y0 - shown.top) / h + 1) * h;
        for (long long y = y0; y < shown.bottom && (ry || y == y0); y += h) {
          for (long long x = x0; x < shown.right && (rx || x == x0); x += w) {
            if (x >= INT_MIN && y >= INT_MIN) DrawImage(dc, *img, static_cast<int>(x), static_cast<int>(y), w, h);
          }
        }
      }
    }
    EndClip(dc, saved);
  }

  void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& b, const litehtml::position& p, bool) override {
    HDC dc = reinterpret_cast<HDC>(hdc);
    int saved = BeginClip(dc);
    auto side = [&](const litehtml::border& s, RECT r, bool topLeft) {
      if (s.width <= 0 || s.style == litehtml::border_style_none || s.style == litehtml::border_style_hidden) return;
      int red = s.color.red, green = s.color.green, blue = s.color.blue;
      // Inset and outset shade the sides as a raised or sunken bevel.
      bool dark = (s.style == litehtml::border_style_inset && topLeft) ||
          (s.style == litehtml::border_style_outset && !topLeft) ||
          (s.style == litehtml::border_style_groove && topLeft) ||
          (s.style == litehtml::border_style_ridge && !topLeft);
      if (s.style == litehtml::border_style_inset || s.style == litehtml::border_style_outset ||
          s.style == litehtml::border_style_groove || s.style == litehtml::border_style_ridge) {
        if (dark) {
          red /= 2, green /= 2, blue /= 2;
        } else {
          red = std::min(255, red + (255 - red) * 3 / 4), green = std::min(255, green + (255 - green) * 3 / 4),
          blue = std::min(255, blue + (255 - blue) * 3 / 4);
        }
      }
      HBRUSH br = CreateSolidBrush(RGB(red, green, blue));
      if (s.style == litehtml::border_style_dotted || s.style == litehtml::border_style_dashed) {
        long long dash = s.style == litehtml::border_style_dotted ? s.width : s.width * 3LL;
        bool horizontal = r.right - r.left >= r.bottom - r.top;
        long long start = horizontal ? r.left : r.top, end = horizontal ? r.right : r.bottom;
        // Dashes are drawn where the DC shows them (a side may be millions of pixels long).
        RECT shown{};
        GetClipBox(dc, &shown);
        long long from = std::max<long long>(0, (horizontal ? shown.left : shown.top) - start);
        end = std::min<long long>(end, horizontal ? shown.right : shown.bottom);
        for (long long i = start + from - from % (dash * 2); i < end; i += dash * 2) {
          int a = static_cast<int>(i), b = static_cast<int>(std::min(end, i + dash));
          RECT d = horizontal ? RECT{a, r.top, b, r.bottom} : RECT{r.left, a, r.right, b};
          FillRect(dc, &d, br);
        }
      } else {
        FillRect(dc, &r, br);
      }
      DeleteObject(br);
    };
    const RECT e = EdgesOf(p);
    // A width past the range of int comes from litehtml as INT_MIN: widened before it is negated.
    auto plus = [](LONG a, long long d) { return ClampToInt(static_cast<long long>(a) + d); };
    side(b.top, RECT{e.left, e.top, e.right, plus(e.top, b.top.width)}, true);
    side(b.left, RECT{e.left, e.top, plus(e.left, b.left.width), e.bottom}, true);
    side(b.bottom, RECT{e.left, plus(e.bottom, -static_cast<long long>(b.bottom.width)), e.right, e.bottom}, false);
    side(b.right, RECT{plus(e.right, -static_cast<long long>(b.right.width)), e.top, e.right, e.bottom}, false);
    EndClip(dc, saved);
  }

  // --- the rest of the container
  void set_caption(const char*) override {}  // the loader reports the title
  void set_base_url(const char* base) override {
    if (base && *base) BaseUrl = net::ResolveUrl(BaseUrl, base);
  }
  void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
  void on_anchor_click(const char*, const litehtml::element::ptr&) override {}  // the view follows links
  void set_cursor(const char*) override {}  // the view sets the cursor from the model
  void import_css(litehtml::tstring& text, const litehtml::tstring& url, litehtml::tstring& base) override {
    Watch.Check();
    std::string address = Resolve(url.c_str(), base.c_str());
    auto it = In.StyleSheets.find(address);
    // Sheets arrive as bytes; decoded as UTF-8 (the common case; others keep their ASCII).
    text = it == In.StyleSheets.end() ? std::string() : DecodeToUtf8(it->second, "UTF-8");
    std::size_t left = SelectorsLeft;
    BoundStyleSheet(text, SelectorsLeft);
    Watch.Spend((left - SelectorsLeft) * kSelectorBytes);
    base = address;
  }
  void set_clip(const litehtml::position& pos, const litehtml::border_radiuses&, bool, bool) override {
    Clips.push_back(pos);
  }
  void del_clip() override {
    if (!Clips.empty()) Clips.pop_back();
  }
  void get_client_rect(litehtml::position& client) const override {
    client = litehtml::position(0, 0, ViewWidth, ViewHeight);
  }
  std::shared_ptr<litehtml::element> create_element(const char* tag, const litehtml::string_map& attributes,
                                                    const std::shared_ptr<litehtml::document>& doc) override {
    if (auto control = CreateControlElement(tag, attributes, doc, this)) return control;
    return WatchedElement(AsciiLower(tag ? tag : ""), doc, &Watch);
  }
  void get_media_features(litehtml::media_features& m) const override {
    m.type = litehtml::media_type_screen;
    m.width = ViewWidth;
    m.height = ViewHeight;
    m.device_width = In.ScreenWidth;
    m.device_height = In.ScreenHeight;
    m.color = 8;
    m.monochrome = 0;
    m.color_index = 256;
    m.resolution = 96;
  }
  void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override {
    language = "en";
    culture = "";
  }
};

// A layout under way: its worker fills Result; the page takes it on its own thread.
struct TWebPage::TJob {
  std::mutex Lock;
  std::shared_ptr<std::atomic<bool>> Cancelled = std::make_shared<std::atomic<bool>>(false);
  HWND Notify = nullptr;  // null once the page gave the job up
  UINT Message = 0;
  bool Done = false;
  std::unique_ptr<TImpl> Result;  // the finished layout (null when cancelled)
};

TWebPage::TWebPage(std::shared_ptr<TWebDocument> Doc)
    : FDoc(std::move(Doc)), FImpl(std::make_unique<TImpl>(this, FDoc.get())) {}

TWebPage::~TWebPage() { CancelLayout(); }

void TWebPage::Layout(int ViewWidth, int ViewHeight) {
  if (!FImpl->Layout) {
    FImpl->Snapshot(ViewWidth, ViewHeight);
    FImpl->Lay(true);
    return;
  }
  FImpl->ViewWidth = std::max(1, ViewWidth);
  FImpl->ViewHeight = std::max(1, ViewHeight);
  FImpl->Lay(false);
}

void TWebPage::Reload() { FImpl->Layout.reset(); }

void TWebPage::StartLayout(int ViewWidth, int ViewHeight, HWND Notify, UINT Message) {
  CancelLayout();
  auto impl = std::make_unique<TImpl>(this, FDoc.get());
  impl->Snapshot(ViewWidth, ViewHeight);
  auto job = std::make_shared<TJob>();
  job->Notify = Notify;
  job->Message = Message;
  impl->Watch.Cancelled = job->Cancelled.get();
  FJob = job;
  TLayoutWorkers::Instance().Started(job->Cancelled);
  std::thread([job, impl = std::move(impl)]() mutable {
    try {
      impl->Lay(true);
      impl->RenewFonts();
    } catch (...) {
      // Stopped, or out of memory: the page keeps what it showed.
      impl.reset();
    }
    std::shared_ptr<std::atomic<bool>> cancelled = job->Cancelled;
    {
      std::lock_guard<std::mutex> guard(job->Lock);
      job->Done = true;
      if (job->Notify) {
        job->Result = std::move(impl);
        PostMessageW(job->Notify, job->Message, 0, 0);
      }
    }
    // A layout nobody waits for any more is freed here, on the worker.
    impl.reset();
    job.reset();
    TLayoutWorkers::Instance().Ended(cancelled);
  }).detach();
}

bool TWebPage::TakeLayout() {
  if (!FJob) return false;
  std::unique_ptr<TImpl> result;
  {
    std::lock_guard<std::mutex> guard(FJob->Lock);
    if (!FJob->Done) return false;
    result = std::move(FJob->Result);
  }
  FJob.reset();
  if (!result) return false;
  result->Watch.Cancelled = nullptr;
  FImpl = std::move(result);
  return true;
}

void TWebPage::CancelLayout() {
  if (!FJob) return;
  {
    std::lock_guard<std::mutex> guard(FJob->Lock);
    FJob->Cancelled->store(true);
    FJob->Notify = nullptr;
    FJob->Result.reset();
  }
  FJob.reset();
}

const std::string& TWebPage::LayoutRefusal() const { return FImpl->Refusal; }

int TWebPage::Width() const { return std::max(FImpl->ViewWidth, FImpl->Layout ? FImpl->Layout->width() : 0); }
int TWebPage::Height() const { return std::max(FImpl->ViewHeight, FImpl->Layout ? FImpl->Layout->height() : 0); }

void TWebPage::Draw(HDC Dc, int ScrollX, int ScrollY, const RECT& Clip) {
  int saved = SaveDC(Dc);
  IntersectClipRect(Dc, Clip.left, Clip.top, Clip.right, Clip.bottom);
  // The canvas is white under whatever the root paints.
  FillRect(Dc, &Clip, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  if (FImpl->Layout) {
    FImpl->Clips.clear();
    // litehtml compares the clip with boxes already moved by the draw origin.
    litehtml::position clip(Clip.left, Clip.top, Clip.right - Clip.left, Clip.bottom - Clip.top);
    FImpl->Layout->draw(reinterpret_cast<litehtml::uint_ptr>(Dc), -ScrollX, -ScrollY, &clip);
  }
  RestoreDC(Dc, saved);
}

namespace {
litehtml::element::ptr FindElement(const litehtml::element::ptr& root, const std::string& index) {
  std::vector<litehtml::element::ptr> stack{root};
  while (!stack.empty()) {
    litehtml::element::ptr e = stack.back();
    stack.pop_back();
    const char* v = e->get_attr("data-tvn");
    if (v && index == v) return e;
    for (std::size_t i = e->get_children_count(); i-- > 0;) stack.push_back(e->get_child(static_cast<int>(i)));
  }
  return nullptr;
}

RECT BorderBox(litehtml::element& e) {
  litehtml::position p = e.get_placement();
  if (e.get_display() == litehtml::display_inline) {
    // An inline element's box is the union of its line boxes.
    litehtml::position::vector boxes;
    e.get_inline_boxes(boxes);
    if (boxes.empty()) return RECT{};
    // The boxes are placed in the parent's content box.
    long long dx = 0, dy = 0;
    if (litehtml::element::ptr parent = e.parent()) {
      litehtml::position origin = parent->get_placement();
      dx = origin.x, dy = origin.y;
    }
    long long left = LLONG_MAX, top = LLONG_MAX, right = LLONG_MIN, bottom = LLONG_MIN;
    for (const auto& b : boxes) {
      left = std::min(left, b.x + dx), top = std::min(top, b.y + dy);
      right = std::max(right, b.x + dx + b.width), bottom = std::max(bottom, b.y + dy + b.height);
    }
    return RECT{ClampToInt(left), ClampToInt(top), ClampToInt(right), ClampToInt(bottom)};
  }
  litehtml::margins b = e.get_borders(), pad = e.get_paddings();
  const long long x = p.x, y = p.y;
  return RECT{ClampToInt(x - b.left - pad.left), ClampToInt(y - b.top - pad.top),
              ClampToInt(x + p.width + b.right + pad.right), ClampToInt(y + p.height + b.bottom + pad.bottom)};
}

}  // namespace

TWebNode* TWebPage::ElementAt(int X, int Y) const {
  if (!FImpl->Layout) return nullptr;
  // litehtml finds the block under the point; inline elements inside it are looked up by
  // their line boxes, the innermost (last in tree order) winning.
  litehtml::element::ptr start = FImpl->Layout->root()->get_element_by_point(X, Y, X, Y);
  if (!start) start = FImpl->Layout->root();
  litehtml::element::ptr best = start;
  std::vector<litehtml::element::ptr> stack{start};
  while (!stack.empty()) {
    litehtml::element::ptr e = stack.back();
    stack.pop_back();
    RECT r = BorderBox(*e);
    if (e != start && FImpl->NodeOf(*e) && X >= r.left && X < r.right && Y >= r.top && Y < r.bottom) best = e;
    for (std::size_t i = e->get_children_count(); i-- > 0;) stack.push_back(e->get_child(static_cast<int>(i)));
  }
  for (litehtml::element::ptr e = best; e; e = e->parent()) {
    if (TWebNode* n = FImpl->NodeOf(*e)) return n;
  }
  return nullptr;
}

RECT TWebPage::BoxOf(const TWebNode* Element) const {
  if (!FImpl->Layout || !Element) return RECT{};
  auto it = std::find(FDoc->Elements.begin(), FDoc->Elements.end(), Element);
  if (it == FDoc->Elements.end()) return RECT{};
  litehtml::element::ptr e = FindElement(FImpl->Layout->root(), std::to_string(it - FDoc->Elements.begin()));
  return e ? BorderBox(*e) : RECT{};
}

namespace {
// The litehtml element of a model element and its content box (inside border and padding).
litehtml::element::ptr ElementWithContent(const litehtml::document::ptr& layout, const TWebDocument& doc,
                                          const TWebNode* node, RECT& content) {
  if (!layout || !node) return nullptr;
  auto it = std::find(doc.Elements.begin(), doc.Elements.end(), node);
  if (it == doc.Elements.end()) return nullptr;
  litehtml::element::ptr e = FindElement(layout->root(), std::to_string(it - doc.Elements.begin()));
  if (!e) return nullptr;
  litehtml::position p = e->get_placement();
  content = EdgesOf(p);
  // A control beyond the reach of drawing has no content box to point into.
  for (long long edge : {static_cast<long long>(p.x), static_cast<long long>(p.y),
                         static_cast<long long>(p.x) + p.width, static_cast<long long>(p.y) + p.height}) {
    if (edge < -kMaxControlReach || edge > kMaxControlReach) return nullptr;
  }
  return e;
}
}  // namespace

int TWebPage::CaretAt(const TWebNode* Control, int X, int Y, int Caret) const {
  RECT content;
  litehtml::element::ptr e = ElementWithContent(FImpl->Layout, *FDoc, Control, content);
  return e ? ControlCaretAt(*e, *Control, content, Caret, X, Y) : -1;
}

int TWebPage::ListRowAt(const TWebNode* Select, int X, int Y) const {
  RECT rows;
  litehtml::element::ptr e = ElementWithContent(FImpl->Layout, *FDoc, Select, rows);
  if (!e) return -1;
  auto* font = reinterpret_cast<TPageFont*>(e->get_font());
  int line = font && font->Height > 0 ? font->Height : 13;
  if (X < rows.left || X >= rows.right || Y < rows.top || Y >= rows.bottom) return -1;
  long long row = (static_cast<long long>(Y) - rows.top) / line;
  return row < ListBoxRows(*Select) ? static_cast<int>(row) : -1;
}

bool TWebPage::AnchorPosition(const std::string& Name, int& Y) const {
  for (const TWebNode* e : FDoc->Elements) {
    if (e->AttrOr("id") == Name || (e->Is("a") && e->AttrOr("name") == Name)) {
      RECT r = BoxOf(e);
      Y = r.top;
      return true;
    }
  }
  return false;
}

}  // namespace web
