// The check of a page's markup against the nesting and size bounds before the HTML parser sees it,
// so that a hostile page is refused rather than parsed.
#include "platform/web/WebBounds.h"

#include <cstdint>
#include <initializer_list>
#include <unordered_map>
#include <vector>

#include "platform/web/WebStrings.h"

namespace web {

namespace {

// Stack steps the pass may take in all; the parser takes as many again, so a page past it
// is one that would keep the parser busy for seconds.
constexpr std::uint64_t kMaxSteps = 64ull << 20;

// An exact, case-sensitive comparison: it works for tag names because TagName lowercases them
// first.
bool In(std::string_view name, std::initializer_list<std::string_view> set) {
  for (std::string_view s : set) {
    if (s == name) return true;
  }
  return false;
}

bool IsHeading(std::string_view n) { return In(n, {"h1", "h2", "h3", "h4", "h5", "h6"}); }

// Elements that cannot have content: StartTag counts them but never puts them on the stack, so
// they add no depth.
bool IsVoidTag(std::string_view n) {
  return In(n,
            {"area", "base", "br", "col", "embed", "hr", "img", "image", "input", "keygen", "link", "meta", "param",
             "source", "track", "wbr", "basefont", "bgsound", "frame"});
}

bool IsFormatting(std::string_view n) {
  return In(n, {"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike", "strong", "tt", "u"});
}

// The parser's "special" elements: an end tag of another name stops at them.
bool IsSpecial(std::string_view n) {
  return IsHeading(n) ||
      In(n,
         {"address",   "applet", "area",     "article",  "aside",    "base",     "basefont",   "bgsound", "blockquote",
          "body",      "br",     "button",   "caption",  "center",   "col",      "colgroup",   "dd",      "details",
          "dir",       "div",    "dl",       "dt",       "embed",    "fieldset", "figcaption", "figure",  "footer",
          "form",      "frame",  "frameset", "head",     "header",   "hgroup",   "hr",         "html",    "iframe",
          "img",       "input",  "keygen",   "li",       "link",     "listing",  "main",       "marquee", "menu",
          "meta",      "nav",    "noembed",  "noframes", "noscript", "object",   "ol",         "p",       "param",
          "plaintext", "pre",    "script",   "search",   "section",  "select",   "source",     "style",   "summary",
          "table",     "tbody",  "td",       "template", "textarea", "tfoot",    "th",         "thead",   "title",
          "tr",        "track",  "ul",       "wbr",      "xmp"});
}

// Find stops at these when asked for scope, so a tag inside a table cell cannot close an element
// outside the table.
bool IsScopeBoundary(std::string_view n) {
  return In(n, {"applet", "caption", "html", "table", "td", "th", "marquee", "object", "template"});
}

// Elements whose start closes an open P.
bool ClosesP(std::string_view n) {
  return IsHeading(n) ||
      In(n, {"address", "article",  "aside",      "blockquote", "center",    "details", "dialog",  "dir",    "div",
             "dl",      "fieldset", "figcaption", "figure",     "footer",    "form",    "header",  "hgroup", "main",
             "menu",    "nav",      "ol",         "p",          "search",    "section", "summary", "ul",     "pre",
             "listing", "li",       "dd",         "dt",         "plaintext", "hr",      "xmp"});
}

// Opening one of these puts a marker on the active list and closing it clears the list back to
// that marker, so formatting left open in a cell does not leak out of it.
bool IsMarker(std::string_view n) { return In(n, {"applet", "caption", "marquee", "object", "template", "td", "th"}); }

bool IsRawText(std::string_view n) {
  return In(n, {"script", "style", "xmp", "iframe", "noembed", "noframes", "textarea", "title"});
}

// Foreign elements whose children are HTML again.
bool IsIntegrationPoint(std::string_view n) {
  return In(n, {"foreignobject", "desc", "title", "mi", "mo", "mn", "ms", "mtext", "annotation-xml"});
}

// HTML start tags that end foreign content.
bool BreaksOut(std::string_view n) {
  return IsHeading(n) ||
      In(n, {"b",      "big",    "blockquote", "body", "br",    "center", "code", "dd",  "div",   "dl",
             "dt",     "em",     "embed",      "font", "head",  "hr",     "i",    "img", "li",    "listing",
             "menu",   "meta",   "nobr",       "ol",   "p",     "pre",    "ruby", "s",   "small", "span",
             "strong", "strike", "sub",        "sup",  "table", "tt",     "u",    "ul",  "var"});
}

bool IsAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A model of the parser's stack of open elements and list of active formatting elements,
// fed the markup's tags. Where the model is unsure it keeps elements open: it may think a
// page deeper than it is, never shallower.
class TMeasure {
public:
  // Only a view is kept: the markup must outlive this object.
  explicit TMeasure(std::string_view s) : S(s) {}

  // Walks the markup from one '<' to the next, passing text, start tags and end tags to the tree
  // model and skipping comments and declarations. It stops at the first refusal recorded in Why,
  // which stays empty for a page within the bounds.
  std::string Run() {
    std::size_t n = S.size(), i = 0;
    while (i < n && Why.empty()) {
      std::size_t lt = S.find('<', i);
      if (lt == std::string_view::npos) {
        Text();
        break;
      }
      if (lt > i) Text();
      i = lt;
      if (i + 1 >= n) {
        Text();
        break;
      }
      char c = S[i + 1];
      if (S.compare(i, 4, "<!--") == 0) {
        i = CommentEnd(i + 4);
      } else if (c == '!' || c == '?') {
        i = AfterGreater(i + 2);
      } else if (c == '/') {
        // An end tag needs a letter after "</"; anything else there is skipped up to the next '>'
        // like a comment.
        if (i + 2 < n && IsAsciiAlpha(S[i + 2])) {
          std::size_t end = i + 2;
          std::string name = TagName(end);
          bool selfClosing = false;
          i = TagEnd(end, selfClosing);
          // TagEnd gives n + 1 for a tag cut off by the end of the page; such an end tag closes
          // nothing and the loop ends.
          if (i <= n) EndTag(name);
        } else {
          i = AfterGreater(i + 2);
        }
      } else if (IsAsciiAlpha(c)) {
        std::size_t end = i + 1;
        std::string name = TagName(end);
        bool selfClosing = false;
        std::size_t attrsAt = end;
        i = TagEnd(end, selfClosing);
        if (i > n) break;  // a tag cut off by the end of the page is dropped
        bool foreign = StartTag(name, S.substr(attrsAt, i - attrsAt), selfClosing);
        if (!foreign && name == "plaintext") break;  // the rest is text
        // Tags inside raw text are not elements, so they are skipped. The check of the top of the
        // stack makes sure the element was really opened, since Push does nothing once the element
        // count is exceeded.
        if (!foreign && IsRawText(name) && !Stack.empty() && Stack.back().Name == name) i = RawTextEnd(name, i);
      } else {
        Text();
        // Steps over a '<' that starts no tag; without this the loop would find the same one
        // again.
        ++i;
      }
    }
    return Why;
  }

private:
  struct TOpen {
    std::string Name;
    std::string Key;  // name and attributes, for the limit on identical formatting entries
    bool Foreign;
  };
  struct TActive {
    std::string Name, Key;
    bool Marker;
  };

  std::string_view S;
  std::vector<TOpen> Stack;
  std::vector<TActive> Active;  // formatting elements closed implicitly, to be reopened
  // Open elements by name, raised in Push and lowered in PopOne. It must match Stack, because Find
  // trusts it to skip the search.
  std::unordered_map<std::string, int> OpenCount;
  // Elements made so far; closing one does not lower it.
  std::size_t Elements = 0;
  std::uint64_t Steps = 0;
  std::string Why;

  // -- tokens

  std::size_t AfterGreater(std::size_t j) const {
    std::size_t gt = S.find('>', j);
    return gt == std::string_view::npos ? S.size() : gt + 1;
  }

  std::size_t CommentEnd(std::size_t j) const {
    // "<!-->" and "<!--->" are complete, empty comments. The caller has matched "<!--", so j is at
    // most S.size(), as compare requires.
    if (S.compare(j, 1, ">") == 0) return j + 1;
    if (S.compare(j, 2, "->") == 0) return j + 2;
    // Moves on by one character, not two, so that the end of "a--->" is found: the first "--" is
    // followed by '-', the next by '>'.
    for (std::size_t a = S.find("--", j); a != std::string_view::npos; a = S.find("--", a + 1)) {
      if (a + 2 < S.size() && S[a + 2] == '>') return a + 3;
      if (a + 3 < S.size() && S[a + 2] == '!' && S[a + 3] == '>') return a + 4;
    }
    return S.size();
  }

  // Leaves j on the first character after the name, where TagEnd goes on with the attributes.
  std::string TagName(std::size_t& j) const {
    std::size_t start = j;
    while (j < S.size() && !IsHtmlSpace(S[j]) && S[j] != '/' && S[j] != '>') ++j;
    return AsciiLower(S.substr(start, j - start));
  }

  // Past the tag's '>' (S.size() + 1 when the page ends inside the tag).
  std::size_t TagEnd(std::size_t j, bool& selfClosing) const {
    // Each round skips spaces and then takes the closing '>', a slash or one whole attribute.
    // Quoted values are jumped over, so the tag <a title="x>y"> ends at its second '>'.
    std::size_t n = S.size();
    for (;;) {
      while (j < n && IsHtmlSpace(S[j])) ++j;
      if (j >= n) return n + 1;
      if (S[j] == '>') return j + 1;
      if (S[j] == '/') {
        // Only a slash directly before '>' counts. In an unquoted value the slash belongs to the
        // value, so <g id=a/> is not self-closing.
        if (j + 1 < n && S[j + 1] == '>') {
          selfClosing = true;
          return j + 2;
        }
        ++j;
        continue;
      }
      ++j;  // an attribute's name (its first character may be '=')
      while (j < n && !IsHtmlSpace(S[j]) && S[j] != '/' && S[j] != '>' && S[j] != '=') ++j;
      while (j < n && IsHtmlSpace(S[j])) ++j;
      if (j < n && S[j] == '=') {
        ++j;
        while (j < n && IsHtmlSpace(S[j])) ++j;
        if (j < n && (S[j] == '"' || S[j] == '\'')) {
          std::size_t close = S.find(S[j], j + 1);
          if (close == std::string_view::npos) return n + 1;
          j = close + 1;
        } else {
          while (j < n && !IsHtmlSpace(S[j]) && S[j] != '>') ++j;
        }
      }
    }
  }

  // Where the raw text of Name ends: at its end tag (which the loop then reads), or the end.
  std::size_t RawTextEnd(const std::string& name, std::size_t j) const {
    // The name must match in any case and be followed by a space, '/', '>' or the end of the page:
    // "</SCRIPT>" ends a script, "</scripts>" does not.
    for (std::size_t p = S.find("</", j); p != std::string_view::npos; p = S.find("</", p + 2)) {
      std::size_t k = p + 2;
      if (k + name.size() > S.size() || AsciiLower(S.substr(k, name.size())) != name) continue;
      k += name.size();
      if (k == S.size() || IsHtmlSpace(S[k]) || S[k] == '/' || S[k] == '>') return p;
    }
    return S.size();
  }

  // -- the tree

  bool Fail(std::string why) {
    // The first reason is kept, since steps already under way may fail again before Run stops.
    if (Why.empty()) Why = std::move(why);
    return false;
  }

  bool Count(std::size_t more = 1) {
    Elements += more;
    // The limit itself is allowed: element 200000 passes and 200001 is refused. Depth 0 makes the
    // refusal speak of the element count.
    if (Elements > kMaxElements) return Fail(TreeBoundsRefusal(0, Elements));
    return true;
  }

  bool Step() {
    // Charged for each tag and for each element looked at in the stack searches, so deep markup
    // with many tags runs out of steps even when its depth and element count are allowed.
    if (++Steps > kMaxSteps) return Fail(std::string(kPageTooComplex) + ": its markup takes too long to parse");
    return true;
  }

  bool TopForeign() const { return !Stack.empty() && Stack.back().Foreign; }

  void Push(const std::string& name, std::string key, bool foreign) {
    // On a refusal nothing is pushed, so callers must not take the new element to be on top.
    if (!Count()) return;
    Stack.push_back({name, std::move(key), foreign});
    ++OpenCount[name];
    if (static_cast<int>(Stack.size()) > kMaxNestingDepth) Fail(TreeBoundsRefusal(static_cast<int>(Stack.size()), 0));
    if (!foreign && IsMarker(name)) Active.push_back({name, {}, true});
  }

  // The stack must not be empty. With keepFormatting, a formatting element goes to the active list
  // to be reopened later; without it, the element is gone for good.
  void PopOne(bool keepFormatting) {
    TOpen top = std::move(Stack.back());
    Stack.pop_back();
    --OpenCount[top.Name];
    // Foreign elements put nothing on the active list, so a foreign element with a marker's name
    // must not clear it.
    if (top.Foreign) return;
    if (IsMarker(top.Name)) {
      while (!Active.empty()) {
        bool marker = Active.back().Marker;
        Active.pop_back();
        if (marker) break;
      }
    } else if (keepFormatting && IsFormatting(top.Name)) {
      AddActive(top.Name, top.Key);
    }
  }

  // Pops down to and including Stack[index]; formatting elements above it stay active.
  void PopTo(std::size_t index) {
    while (Stack.size() > index + 1) PopOne(true);
    // The element being closed is not kept, unlike those above it. For <div><b></div>text, B goes
    // to the active list, DIV is dropped, and the text then reopens B.
    PopOne(false);
  }

  // The index where the current run of entries starts, or 0 without a marker. Entries before it
  // belong to an outer cell or similar element and are left alone.
  std::size_t AfterLastMarker() const {
    for (std::size_t i = Active.size(); i-- > 0;) {
      if (Active[i].Marker) return i + 1;
    }
    return 0;
  }

  void AddActive(const std::string& name, const std::string& key) {
    // At most three identical entries after the last marker, as the parser keeps.
    std::size_t from = AfterLastMarker(), same = 0, first = Active.size();
    for (std::size_t i = from; i < Active.size(); ++i) {
      if (Active[i].Key == key) {
        if (same++ == 0) first = i;
      }
    }
    // Drops the earliest of three identical entries before adding the new one, so repeated
    // unclosed tags cannot make the reopened list grow without end.
    if (same >= 3) Active.erase(Active.begin() + static_cast<std::ptrdiff_t>(first));
    Active.push_back({name, key, false});
  }

  void RemoveActive(const std::string& name) {
    for (std::size_t i = Active.size(); i-- > AfterLastMarker();) {
      if (Active[i].Name == name) {
        Active.erase(Active.begin() + static_cast<std::ptrdiff_t>(i));
        return;
      }
    }
  }

  void Reconstruct() {
    std::size_t from = AfterLastMarker();
    if (from >= Active.size()) return;
    // The entries are taken off the list before they are pushed: an element is either open or
    // waiting here, and PopOne puts it back if it is closed implicitly again. Each reopening
    // counts as a new element.
    std::vector<TActive> reopen(Active.begin() + static_cast<std::ptrdiff_t>(from), Active.end());
    Active.resize(from);
    for (TActive& a : reopen) {
      if (!Why.empty()) return;
      Push(a.Name, std::move(a.Key), false);
    }
  }

  // The topmost open element of one of Names, searching down to a boundary; -1 if none.
  long Find(std::initializer_list<std::string_view> names, std::initializer_list<std::string_view> boundaries,
            bool scope) {
    // Without an open element of these names there is nothing to find, and the walk with its steps
    // is saved.
    bool any = false;
    for (std::string_view n : names) {
      auto it = OpenCount.find(std::string(n));
      if (it != OpenCount.end() && it->second > 0) any = true;
    }
    if (!any) return -1;
    for (std::size_t i = Stack.size(); i-- > 0;) {
      // Running out of steps looks like "not found" to the caller; Why then holds the refusal and
      // ends the run.
      if (!Step()) return -1;
      const TOpen& o = Stack[i];
      // Tested before the boundaries, since a name may be both: a search for TD must find the TD
      // rather than stop at it.
      if (In(o.Name, names)) return static_cast<long>(i);
      if (o.Foreign) continue;
      if (In(o.Name, boundaries) || (scope && IsScopeBoundary(o.Name))) return -1;
    }
    return -1;
  }

  void Text() {
    // Text in foreign content reopens no formatting elements.
    if (!TopForeign()) Reconstruct();
  }

  // Returns whether the element went into foreign content.
  bool StartTag(const std::string& name, std::string_view attrs, bool selfClosing) {
    if (!Step()) return false;
    // An HTML tag such as P leaves the foreign content first: in <svg><g><p>, G and SVG are popped
    // before P opens. An integration point stops the popping, as HTML may stand inside it.
    if (TopForeign() && BreaksOut(name)) {
      while (TopForeign() && !IsIntegrationPoint(Stack.back().Name)) PopOne(false);
    }
    bool foreign = name == "svg" || name == "math" || (TopForeign() && !IsIntegrationPoint(Stack.back().Name));
    if (foreign) {
      Push(name, {}, true);
      // A self-closing slash counts for foreign elements only; <div/> stays open like <div>. The
      // name is compared because Push may have refused the element.
      if (selfClosing && !Stack.empty() && Stack.back().Name == name) PopOne(false);
      return true;
    }
    // These tags add nothing to the modelled stack, so its depth does not include the page's own
    // HTML and BODY.
    if (In(name, {"html", "head", "body", "frameset"})) return false;
    if (name == "form" && OpenCount["form"] > 0) return false;
    // <p>one<p>two stays one deep, as the second P closes the first. A BUTTON between them hides
    // the outer P, so <p><button><p> is three deep.
    if (ClosesP(name)) {
      long p = Find({"p"}, {"button"}, true);
      if (p >= 0) PopTo(static_cast<std::size_t>(p));
    }
    if (IsHeading(name) && !Stack.empty() && IsHeading(Stack.back().Name)) PopOne(false);
    // Looks down for an earlier item to close. DIV, ADDRESS and P are passed over, but other
    // special elements stop the search, so an LI in a nested UL leaves the outer LI open. DD and
    // DT close each other.
    if (name == "li" || name == "dd" || name == "dt") {
      for (std::size_t i = Stack.size(); i-- > 0;) {
        if (!Step()) return false;
        const TOpen& o = Stack[i];
        if (name == "li" ? o.Name == "li" : (o.Name == "dd" || o.Name == "dt")) {
          PopTo(i);
          break;
        }
        if (!o.Foreign && IsSpecial(o.Name) && !In(o.Name, {"address", "div", "p"})) break;
      }
    }
    // Links do not nest: a waiting entry is dropped and an open one ended before the new one
    // opens.
    if (name == "a" || name == "nobr") {
      RemoveActive(name);
      if (Find({name}, {}, true) >= 0) EndFormatting(name);
    }
    if (name == "button") {
      long b = Find({"button"}, {}, true);
      if (b >= 0) PopTo(static_cast<std::size_t>(b));
    }
    if (name == "option" || name == "optgroup") {
      if (!Stack.empty() && Stack.back().Name == "option") PopOne(false);
    }
    if (name == "table") {
      // A table standing directly in another's structure closes the outer one; only inside a cell
      // or other content does it nest.
      if (!Stack.empty() && In(Stack.back().Name, {"table", "tbody", "thead", "tfoot", "tr"})) {
        long t = Find({"table"}, {}, false);
        if (t >= 0) PopTo(static_cast<std::size_t>(t));
      }
    }
    if (In(name, {"tbody", "thead", "tfoot"})) {
      long t = Find({"tbody", "thead", "tfoot"}, {"table", "html", "template"}, false);
      if (t >= 0) PopTo(static_cast<std::size_t>(t));
    }
    if (name == "tr") {
      long t = Find({"tr"}, {"table", "tbody", "thead", "tfoot", "html", "template"}, false);
      if (t >= 0) PopTo(static_cast<std::size_t>(t));
      if (!Stack.empty() && Stack.back().Name == "table") Push("tbody", {}, false);
    }
    // Missing parents are added as the parser would: <table><td> pushes TBODY, TR and TD, four
    // deep with the table. The search stops at the row and table parts, so a cell of an outer
    // table stays open.
    if (name == "td" || name == "th") {
      long t = Find({"td", "th"}, {"tr", "table", "tbody", "thead", "tfoot", "html", "template"}, false);
      if (t >= 0) PopTo(static_cast<std::size_t>(t));
      if (!Stack.empty() && Stack.back().Name == "table") Push("tbody", {}, false);
      if (!Stack.empty() && In(Stack.back().Name, {"tbody", "thead", "tfoot"})) Push("tr", {}, false);
    }
    // The pushes above may have broken a bound; nothing more is opened then.
    if (!Why.empty()) return false;
    if (!IsSpecial(name)) Reconstruct();
    if (!Why.empty()) return false;
    if (IsVoidTag(name)) {
      Count();
      return false;
    }
    // The key holds the raw attribute text, so <font size=1> and <font size=2> are not identical
    // entries. Other elements never reach AddActive and need no key.
    Push(name, IsFormatting(name) ? name + std::string(attrs) : std::string(), false);
    return false;
  }

  // A formatting element's end, as the parser's adoption agency treats it.
  void EndFormatting(const std::string& name) {
    // With no such element open in scope, the tag can still cancel an entry waiting to be
    // reopened.
    long i = Find({name}, {}, true);
    if (i < 0) {
      RemoveActive(name);
      return;
    }
    bool furthestBlock = false;
    for (std::size_t j = static_cast<std::size_t>(i) + 1; j < Stack.size(); ++j) {
      if (!Stack[j].Foreign && IsSpecial(Stack[j].Name)) furthestBlock = true;
    }
    if (furthestBlock) {
      // The element is moved under the block and a copy opened: as deep as before.
      Count();
      return;
    }
    PopTo(static_cast<std::size_t>(i));
  }

  void EndTag(const std::string& name) {
    if (!Step()) return;
    if (name == "p") {
      long p = Find({"p"}, {"button"}, true);
      if (p < 0) {
        Count();  // an empty P is made for it
      } else {
        PopTo(static_cast<std::size_t>(p));
      }
      return;
    }
    // The parser turns a BR end tag into a BR element, so it counts as one.
    if (name == "br") {
      Count();
      return;
    }
    if (In(name, {"html", "body", "head"})) return;
    if (!TopForeign() && IsFormatting(name)) {
      EndFormatting(name);
      return;
    }
    long at = -1;
    // Table parts are sought only within the innermost table, so an end tag in a nested table
    // cannot close a part of the outer one.
    if (In(name, {"td", "th", "tr", "tbody", "thead", "tfoot", "caption", "colgroup"})) {
      at = Find({name}, {"table", "html", "template"}, false);
    } else if (name == "table") {
      at = Find({"table"}, {"html", "template"}, false);
    } else if (name == "li") {
      // A nested list hides the outer item: in <li><ul></li> the end tag closes nothing.
      at = Find({"li"}, {"ol", "ul"}, true);
    } else if (IsSpecial(name) || TopForeign()) {
      at = Find({name}, {}, true);
    } else {
      // Any other end tag stops at the first special element.
      for (std::size_t i = Stack.size(); i-- > 0;) {
        if (!Step()) return;
        // The name is compared before the special test. In <span><div></span> the search meets DIV
        // first and stops, so SPAN stays open and still counts towards the depth.
        if (Stack[i].Name == name) {
          at = static_cast<long>(i);
          break;
        }
        if (!Stack[i].Foreign && IsSpecial(Stack[i].Name)) break;
      }
    }
    // An end tag without a match is ignored.
    if (at >= 0) PopTo(static_cast<std::size_t>(at));
  }
};

}  // namespace

std::string TreeBoundsRefusal(int depth, std::size_t elements) {
  // Both limits are inclusive, so depth 512 passes and 513 is refused. Depth is tested first and
  // names the reason when both are exceeded.
  if (depth > kMaxNestingDepth)
    return std::string(kPageTooComplex) + ": elements nested more than " + std::to_string(kMaxNestingDepth) + " deep";
  if (elements > kMaxElements)
    return std::string(kPageTooComplex) + ": more than " + std::to_string(kMaxElements) + " elements";
  return {};
}

// Each call measures with a fresh object, so no state carries over from one page to the next.
std::string CheckMarkupBounds(std::string_view utf8) { return TMeasure(utf8).Run(); }

}  // namespace web
