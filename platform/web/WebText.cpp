// The document's texts: innerText by the rules in docs/webview.md and the HTML serialisation behind
// outerHTML.
#include "platform/web/WebText.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

#include "platform/web/WebDocument.h"
#include "platform/web/WebStrings.h"

namespace web {

namespace {

bool OneOf(std::string_view tag, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), tag) != names.end();
}

// Whether the style attribute's last display declaration says none (page style sheets are
// not consulted).
bool StyleSaysDisplayNone(const std::string& style) {
  bool none = false;
  size_t at = 0;
  while (at <= style.size()) {
    size_t end = style.find(';', at);
    if (end == std::string::npos) end = style.size();
    std::string decl = style.substr(at, end - at);
    at = end + 1;
    size_t colon = decl.find(':');
    if (colon == std::string::npos) continue;
    std::string name, value;
    for (char c : decl.substr(0, colon)) {
      if (!IsHtmlSpace(c)) name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (name != "display") continue;
    for (char c : decl.substr(colon + 1)) {
      if (!IsHtmlSpace(c)) value += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (value.size() > 10 && value.compare(value.size() - 10, 10, "!important") == 0) value.resize(value.size() - 10);
    none = value == "none";
  }
  return none;
}

bool Rendered(const TWebNode& e) {
  if (e.Namespace != TNamespace::Html) return true;
  if (OneOf(e.Tag,
            {"head", "title", "script", "style", "template", "noframes", "area", "base", "basefont", "datalist", "link",
             "meta", "param", "rp"}))
    return false;
  if (e.HasAttr("hidden")) return false;
  if (e.Tag == "input" && e.InputType() == "hidden") return false;
  if (const std::string* style = e.Attr("style")) return !StyleSaysDisplayNone(*style);
  return true;
}

bool BeingRendered(const TWebNode& e) {
  for (const TWebNode* p = &e; p && p->IsElement(); p = p->Parent) {
    if (!Rendered(*p)) return false;
  }
  return true;
}

// The elements the rendering section shows as block, list-item, table or table-caption.
bool IsBlock(const TWebNode& e) {
  return e.Namespace == TNamespace::Html &&
      OneOf(e.Tag,
            {"html",     "body",   "address",  "blockquote", "center",  "dialog",  "div",     "figure",  "figcaption",
             "footer",   "form",   "header",   "hr",         "legend",  "listing", "main",    "p",       "plaintext",
             "pre",      "search", "xmp",      "article",    "aside",   "h1",      "h2",      "h3",      "h4",
             "h5",       "h6",     "hgroup",   "nav",        "section", "dir",     "dd",      "dl",      "dt",
             "menu",     "ol",     "ul",       "li",         "table",   "caption", "details", "summary", "fieldset",
             "optgroup", "option", "frameset", "frame"});
}

bool Preserves(const TWebNode& e) {
  return e.Namespace == TNamespace::Html && OneOf(e.Tag, {"pre", "listing", "plaintext", "xmp", "textarea"});
}

// Whether Parent has a child of one of Names at or after index From (the row's next
// cell, the group's next row).
bool HasChildFrom(const TWebNode& parent, size_t from, std::initializer_list<std::string_view> names) {
  for (size_t i = from; i < parent.Children.size(); ++i) {
    const TWebNode& c = *parent.Children[i];
    if (c.IsElement() && c.Namespace == TNamespace::Html && OneOf(c.Tag, names)) return true;
  }
  return false;
}

// Whether a row group after Group in its table holds a row (called once per group).
bool LaterGroupHasRow(const TWebNode& group) {
  if (!OneOf(group.Tag, {"thead", "tbody", "tfoot"}) || !group.Parent) return false;
  const auto& siblings = group.Parent->Children;
  auto it = std::find_if(siblings.begin(), siblings.end(), [&](const auto& c) { return c.get() == &group; });
  for (++it; it != siblings.end(); ++it) {
    const TWebNode& g = **it;
    if (g.Is("tr")) return true;
    if ((g.Is("thead") || g.Is("tbody") || g.Is("tfoot")) && HasChildFrom(g, 0, {"tr"})) return true;
  }
  return false;
}

// The items of the collection: texts (collapsible or kept as they are), literal strings
// (BR's line feed, the cell TAB, the row line feed) and required break counts.
struct TItem {
  enum { Text, Kept, Literal, Break } Kind;
  std::string_view Value;
  int Count = 0;
};

void Collect(const TWebNode& root, std::vector<TItem>& items) {
  struct TFrame {
    const TWebNode* Node;
    size_t Next;
    bool Preserve;
  };
  std::vector<TFrame> stack{{&root, 0, Preserves(root) || [&] {
                               for (const TWebNode* p = root.Parent; p; p = p->Parent) {
                                 if (p->IsElement() && Preserves(*p)) return true;
                               }
                               return false;
                             }()}};
  while (!stack.empty()) {
    TFrame& f = stack.back();
    if (f.Next == f.Node->Children.size()) {
      const TWebNode& e = *f.Node;
      stack.pop_back();
      if (&e == &root) break;
      // The parent's frame is below: its Next is this element's index + 1.
      const TWebNode& parent = *stack.back().Node;
      size_t later = stack.back().Next;
      if ((e.Is("td") || e.Is("th")) && HasChildFrom(parent, later, {"td", "th"})) {
        items.push_back({TItem::Literal, "\t"});
      } else if (e.Is("tr") && (HasChildFrom(parent, later, {"tr"}) || LaterGroupHasRow(parent))) {
        items.push_back({TItem::Literal, "\n"});
      }
      if (e.Is("p")) items.push_back({TItem::Break, {}, 2});
      else if (IsBlock(e)) items.push_back({TItem::Break, {}, 1});
      continue;
    }
    const TWebNode& c = *f.Node->Children[f.Next++];
    bool preserve = f.Preserve;
    if (c.Kind == TNodeKind::Text) {
      if (!c.Text.empty()) items.push_back({preserve ? TItem::Kept : TItem::Text, c.Text});
      continue;
    }
    if (!c.IsElement() || !Rendered(c)) continue;
    if (c.Is("br")) {
      items.push_back({TItem::Literal, "\n"});
      continue;
    }
    if (c.Is("img") || c.Is("input") || c.Is("select") || c.Is("textarea")) continue;
    if (c.Is("p")) items.push_back({TItem::Break, {}, 2});
    else if (IsBlock(c)) items.push_back({TItem::Break, {}, 1});
    stack.push_back({&c, 0, preserve || Preserves(c)});
  }
}

}  // namespace

std::string InnerText(const TWebNode& element) {
  if (!BeingRendered(element)) return element.TextContent();
  std::vector<TItem> items;
  Collect(element, items);
  std::string out;
  bool atLineStart = true, pendingSpace = false;
  int pendingBreak = 0;
  auto flush = [&] {
    if (pendingBreak > 0 && !out.empty()) out.append(static_cast<size_t>(pendingBreak), '\n');
    pendingBreak = 0;
  };
  for (const TItem& item : items) {
    switch (item.Kind) {
      case TItem::Break:
        // A line ends here: its trailing collapsible space goes.
        pendingSpace = false;
        atLineStart = true;
        pendingBreak = std::max(pendingBreak, item.Count);
        break;
      case TItem::Literal:
        flush();
        pendingSpace = false;
        out += item.Value;
        atLineStart = true;
        break;
      case TItem::Kept:
        flush();
        if (pendingSpace) out += ' ';
        pendingSpace = false;
        out += item.Value;
        atLineStart = item.Value.back() == '\n';
        break;
      case TItem::Text:
        for (char c : item.Value) {
          if (IsHtmlSpace(c)) {
            if (!atLineStart) pendingSpace = true;
            continue;
          }
          flush();
          if (pendingSpace) out += ' ';
          pendingSpace = false;
          atLineStart = false;
          out += c;
        }
        break;
    }
  }
  return out;
}

// ---------------------------------------------------------------------------------
// Serialisation

namespace {

void Escape(std::string& out, std::string_view s, bool attribute) {
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '&') out += "&amp;";
    else if (c == '\xC2' && i + 1 < s.size() && s[i + 1] == '\xA0') {
      out += "&nbsp;";
      ++i;
    } else if (attribute && c == '"') out += "&quot;";
    else if (!attribute && c == '<') out += "&lt;";
    else if (!attribute && c == '>') out += "&gt;";
    else out += c;
  }
}

bool IsVoid(const TWebNode& e) {
  return e.Namespace == TNamespace::Html &&
      OneOf(e.Tag,
            {"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "img", "input", "keygen",
             "link", "meta", "param", "source", "track", "wbr"});
}

bool IsRawTextParent(const TWebNode* p) {
  return p && p->IsElement() && p->Namespace == TNamespace::Html &&
      OneOf(p->Tag, {"style", "script", "xmp", "iframe", "noembed", "noframes", "plaintext"});
}

void Serialize(const TWebNode& start, std::string& out, bool includeSelf) {
  struct TFrame {
    const TWebNode* Node;
    size_t Next;
  };
  auto open = [&](const TWebNode& n) {
    if (n.Kind == TNodeKind::Text) {
      if (IsRawTextParent(n.Parent)) out += n.Text;
      else Escape(out, n.Text, false);
      return false;
    }
    if (n.Kind == TNodeKind::Comment) {
      out += "<!--" + n.Text + "-->";
      return false;
    }
    out += '<';
    out += n.Tag;
    for (const auto& [name, value] : n.Attributes) {
      out += ' ';
      out += name;
      out += "=\"";
      Escape(out, value, true);
      out += '"';
    }
    out += '>';
    return !IsVoid(n);
  };
  // A template is written with its contents.
  auto kids = [](const TWebNode* n) -> const std::vector<std::unique_ptr<TWebNode>>& {
    return n->Content ? n->Content->Children : n->Children;
  };
  std::vector<TFrame> stack;
  if (includeSelf) {
    if (!open(start)) return;
  }
  stack.push_back({&start, 0});
  while (!stack.empty()) {
    TFrame& f = stack.back();
    if (f.Next == kids(f.Node).size()) {
      const TWebNode* n = f.Node;
      stack.pop_back();
      if (n->IsElement() && (includeSelf || n != &start)) out += "</" + n->Tag + ">";
      continue;
    }
    const TWebNode& c = *kids(f.Node)[f.Next++];
    if (open(c)) stack.push_back({&c, 0});
  }
}

}  // namespace

std::string OuterHtml(const TWebNode& node) {
  std::string out;
  Serialize(node, out, true);
  return out;
}

std::string SerializeChildren(const TWebNode& node) {
  std::string out;
  Serialize(node, out, false);
  return out;
}

std::u16string TWebNode::innerText() const { return Utf8ToUtf16(InnerText(*this)); }
std::u16string TWebNode::outerHTML() const { return Utf8ToUtf16(OuterHtml(*this)); }

}  // namespace web
