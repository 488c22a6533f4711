// The document model: bytes decoded by the page's charset, parsed by gumbo and copied into our
// mutable tree with its element index and lookups.
#include "platform/web/WebDocument.h"

#include <gumbo.h>
#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdlib>

#include "platform/core/CodePages.h"
#include "platform/net/Urls.h"
#include "platform/web/WebBounds.h"
#include "platform/web/WebStrings.h"

namespace web {

namespace {

// The standard's charset attribute extraction from a content value ("text/html; charset=x").
std::string CharsetFromContentType(std::string_view value) {
  std::string lower = AsciiLower(value);
  size_t at = 0;
  while ((at = lower.find("charset", at)) != std::string::npos) {
    size_t i = at + 7;
    while (i < lower.size() && IsHtmlSpace(lower[i])) ++i;
    if (i >= lower.size() || lower[i] != '=') {
      at = i;
      continue;
    }
    ++i;
    while (i < lower.size() && IsHtmlSpace(lower[i])) ++i;
    if (i >= lower.size()) return {};
    if (lower[i] == '"' || lower[i] == '\'') {
      char q = lower[i];
      size_t end = lower.find(q, i + 1);
      if (end == std::string::npos) return {};
      return std::string(value.substr(i + 1, end - i - 1));
    }
    size_t end = i;
    while (end < lower.size() && !IsHtmlSpace(lower[end]) && lower[end] != ';') ++end;
    return std::string(value.substr(i, end - i));
  }
  return {};
}

// The meta prescan, simplified: the first 1024 bytes are searched for META tags whose
// charset attribute, or http-equiv="content-type" content, names a known encoding.
std::string PrescanMeta(std::string_view bytes) {
  std::string head = AsciiLower(bytes.substr(0, 1024));
  size_t at = 0;
  while ((at = head.find("<meta", at)) != std::string::npos) {
    size_t end = head.find('>', at);
    if (end == std::string::npos) break;
    // The tag's attributes, read as name=value pairs.
    std::string charset, content;
    bool httpEquiv = false;
    size_t i = at + 5;
    while (i < end) {
      while (i < end && (IsHtmlSpace(head[i]) || head[i] == '/')) ++i;
      size_t nameStart = i;
      while (i < end && !IsHtmlSpace(head[i]) && head[i] != '=' && head[i] != '/') ++i;
      std::string name = head.substr(nameStart, i - nameStart);
      while (i < end && IsHtmlSpace(head[i])) ++i;
      std::string value;
      if (i < end && head[i] == '=') {
        ++i;
        while (i < end && IsHtmlSpace(head[i])) ++i;
        if (i < end && (head[i] == '"' || head[i] == '\'')) {
          char q = head[i++];
          size_t close = head.find(q, i);
          if (close == std::string::npos || close > end) close = end;
          value = head.substr(i, close - i);
          i = close + 1;
        } else {
          size_t vs = i;
          while (i < end && !IsHtmlSpace(head[i])) ++i;
          value = head.substr(vs, i - vs);
        }
      }
      if (name.empty()) {
        ++i;
        continue;
      }
      if (name == "charset" && charset.empty()) charset = value;
      if (name == "http-equiv" && value == "content-type") httpEquiv = true;
      if (name == "content" && content.empty()) content = value;
    }
    std::string label = !charset.empty() ? charset : httpEquiv ? CharsetFromContentType(content) : "";
    std::string canonical = CanonicalEncoding(label);
    if (!canonical.empty()) {
      // A page that says UTF-16 in its markup is ASCII-compatible bytes after all.
      if (canonical == "UTF-16LE" || canonical == "UTF-16BE") return "UTF-8";
      return canonical;
    }
    at = end;
  }
  return {};
}

// ---------------------------------------------------------------------------------
// Gumbo's tree into ours

std::string ElementName(const GumboElement& e) {
  if (e.tag != GUMBO_TAG_UNKNOWN) {
    std::string name = gumbo_normalized_tagname(e.tag);
    if (e.tag_namespace == GUMBO_NAMESPACE_SVG) {
      GumboStringPiece original = e.original_tag;
      gumbo_tag_from_original_text(&original);
      if (const char* fixed = gumbo_normalize_svg_tagname(&original)) name = fixed;
    }
    return name;
  }
  GumboStringPiece original = e.original_tag;
  gumbo_tag_from_original_text(&original);
  std::string name(original.data ? original.data : "", original.data ? original.length : 0);
  if (e.tag_namespace == GUMBO_NAMESPACE_SVG) {
    if (const char* fixed = gumbo_normalize_svg_tagname(&original)) return fixed;
    return name;
  }
  return AsciiLower(name);
}

// Copies gumbo's children into Parent. An explicit stack: a page of deeply nested
// elements must not exhaust the thread's stack. Stops with the refusal when the tree
// passes the bounds ("" when it keeps them).
std::string Convert(TWebDocument* doc, TWebNode* root, const GumboVector& rootChildren) {
  struct TFrame {
    TWebNode* Parent;
    const GumboVector* Children;
    unsigned Next;
  };
  std::vector<TFrame> stack{{root, &rootChildren, 0}};
  std::size_t elements = 0;
  while (!stack.empty()) {
    TFrame& f = stack.back();
    if (f.Next == f.Children->length) {
      stack.pop_back();
      continue;
    }
    TWebNode* parent = f.Parent;
    const auto* g = static_cast<const GumboNode*>(f.Children->data[f.Next++]);
    std::unique_ptr<TWebNode> node;
    switch (g->type) {
      case GUMBO_NODE_ELEMENT:
      case GUMBO_NODE_TEMPLATE: {
        const GumboElement& e = g->v.element;
        node = std::make_unique<TWebNode>(doc, TNodeKind::Element);
        node->Namespace = e.tag_namespace == GUMBO_NAMESPACE_SVG ? TNamespace::Svg
            : e.tag_namespace == GUMBO_NAMESPACE_MATHML          ? TNamespace::MathMl
                                                                 : TNamespace::Html;
        node->Tag = ElementName(e);
        for (unsigned a = 0; a < e.attributes.length; ++a) {
          const auto* attr = static_cast<const GumboAttribute*>(e.attributes.data[a]);
          std::string name = attr->name;
          if (attr->attr_namespace == GUMBO_ATTR_NAMESPACE_XLINK) name = "xlink:" + name;
          if (attr->attr_namespace == GUMBO_ATTR_NAMESPACE_XML) name = "xml:" + name;
          if (attr->attr_namespace == GUMBO_ATTR_NAMESPACE_XMLNS && name != "xmlns") name = "xmlns:" + name;
          node->Attributes.emplace_back(std::move(name), attr->value);
        }
        node->Parent = parent;
        TWebNode* element = node.get();
        parent->Children.push_back(std::move(node));
        if (g->type == GUMBO_NODE_TEMPLATE) {
          element->Content = std::make_unique<TWebNode>(doc, TNodeKind::Fragment);
          element = element->Content.get();
        }
        stack.push_back({element, &e.children, 0});
        // The frames below are the document, HTML and BODY, which every page has.
        std::string refusal = TreeBoundsRefusal(static_cast<int>(stack.size()) - 3, ++elements);
        if (!refusal.empty()) return refusal;
        continue;
      }
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_CDATA:
      case GUMBO_NODE_WHITESPACE: {
        // Gumbo splits a run of text at character references; adjacent texts are one node.
        if (!parent->Children.empty() && parent->Children.back()->Kind == TNodeKind::Text) {
          parent->Children.back()->Text += g->v.text.text;
          continue;
        }
        node = std::make_unique<TWebNode>(doc, TNodeKind::Text);
        node->Text = g->v.text.text;
        break;
      }
      case GUMBO_NODE_COMMENT:
        node = std::make_unique<TWebNode>(doc, TNodeKind::Comment);
        node->Text = g->v.text.text;
        break;
      default: continue;
    }
    node->Parent = parent;
    parent->Children.push_back(std::move(node));
  }
  return {};
}

std::shared_ptr<TWebDocument> NewDocument(std::string url) {
  auto doc = std::make_shared<TWebDocument>();
  doc->Url = std::move(url);
  doc->BaseUrl = doc->Url;
  doc->Root = std::make_unique<TWebNode>(doc.get(), TNodeKind::Document);
  return doc;
}

// Gumbo's blocks, each linked into a list, so its output is freed in one loop: gumbo's own
// teardown recurses once per level of the tree.
class TGumboBlocks {
public:
  TGumboBlocks() = default;
  TGumboBlocks(const TGumboBlocks&) = delete;
  TGumboBlocks& operator=(const TGumboBlocks&) = delete;
  ~TGumboBlocks() {
    while (FHead.Next != &FHead) Unlink(FHead.Next);
  }

  void Use(GumboOptions& options) {
    options.allocator = &Allocate;
    options.deallocator = &Deallocate;
    options.userdata = this;
  }

private:
  struct alignas(std::max_align_t) THeader {
    THeader* Prev;
    THeader* Next;
  };
  THeader FHead{&FHead, &FHead};

  static void Unlink(THeader* h) {
    h->Prev->Next = h->Next;
    h->Next->Prev = h->Prev;
    std::free(h);
  }
  static void* Allocate(void* self, size_t size) {
    auto* h = static_cast<THeader*>(std::malloc(sizeof(THeader) + size));
    if (!h) std::abort();  // gumbo cannot go on without its block, nor be unwound
    THeader& head = static_cast<TGumboBlocks*>(self)->FHead;
    h->Prev = &head;
    h->Next = head.Next;
    head.Next->Prev = h;
    head.Next = h;
    return h + 1;
  }
  static void Deallocate(void*, void* p) {
    if (p) Unlink(static_cast<THeader*>(p) - 1);
  }
};

// The parse of one markup into Doc's empty root: "" or why it was refused.
std::string ParseTree(TWebDocument& doc, std::string_view utf8) {
  std::string refusal = CheckMarkupBounds(utf8);
  if (!refusal.empty()) return refusal;
  TGumboBlocks blocks;
  // Parse errors are not kept: nothing reads them, and a page of unclosed cells has one per cell.
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;
  blocks.Use(options);
  GumboOutput* out = gumbo_parse_with_options(&options, utf8.data(), utf8.size());
  return Convert(&doc, doc.Root.get(), out->document->v.document.children);
  // The blocks free gumbo's output as they go.
}

void ParseInto(TWebDocument& doc, std::string_view utf8) {
  std::string refusal = ParseTree(doc, utf8);
  if (!refusal.empty()) {
    // What was copied before the bounds were passed is no more than they allow.
    doc.Root->Children.clear();
    doc.Refusal = refusal;
    ParseTree(doc,
              "<!DOCTYPE html><html><head><title>" + std::string(kPageTooComplex) +
                  "</title></head><body><h1>This page cannot be shown</h1><p>" + EscapeMarkup(refusal) +
                  "</p></body></html>");
  }
  doc.Reindex();
  if (TWebNode* base = doc.First("base")) {
    if (const std::string* href = base->Attr("href")) doc.BaseUrl = net::ResolveUrl(doc.Url, *href);
  }
}

}  // namespace

// ---------------------------------------------------------------------------------
// Encodings

std::string CanonicalEncoding(std::string_view label) {
  std::string l = AsciiLower(TrimHtmlSpace(label));
  if (l.empty()) return {};
  if (l == "utf-8" || l == "utf8" || l == "unicode-1-1-utf-8") return "UTF-8";
  // The standard reads these labels as windows-1252.
  if (l == "iso-8859-1" || l == "latin1" || l == "l1" || l == "us-ascii" || l == "ascii" || l == "windows-1252" ||
      l == "cp1252" || l == "x-cp1252" || l == "iso8859-1" || l == "iso_8859-1" || l == "cp819")
    return "windows-1252";
  if (l == "utf-16" || l == "utf-16le" || l == "unicode") return "UTF-16LE";
  if (l == "utf-16be") return "UTF-16BE";
  if (l.size() == 12 && l.compare(0, 10, "windows-12") == 0 && l[10] == '5' && l[11] >= '0' && l[11] <= '8') return l;
  if (l.size() == 6 && l.compare(0, 4, "cp12") == 0 && l[4] == '5' && l[5] >= '0' && l[5] <= '8')
    return "windows-125" + l.substr(5);
  if (l == "koi8-r" || l == "koi8-u" || l == "shift_jis" || l == "euc-jp" || l == "euc-kr" || l == "gbk" ||
      l == "gb18030" || l == "big5" || l == "iso-2022-jp" || l == "windows-874" || l == "ibm866")
    return l;
  if (l == "gb2312") return "gbk";
  if (l == "sjis" || l == "x-sjis") return "shift_jis";
  if (l.compare(0, 9, "iso-8859-") == 0 && l.size() <= 11) {
    int n = std::atoi(l.c_str() + 9);
    if (n >= 2 && n <= 16 && n != 12) return "iso-8859-" + std::to_string(n);
  }
  return {};
}

std::string SniffEncoding(std::string_view bytes, std::string_view contentType) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return "UTF-8";
  if (bytes.substr(0, 2) == "\xFF\xFE") return "UTF-16LE";
  if (bytes.substr(0, 2) == "\xFE\xFF") return "UTF-16BE";
  std::string byHeader = CanonicalEncoding(CharsetFromContentType(contentType));
  if (!byHeader.empty()) return byHeader;
  std::string byMeta = PrescanMeta(bytes);
  if (!byMeta.empty()) return byMeta;
  return "windows-1252";
}

std::string DecodeToUtf8(std::string_view bytes, const std::string& encoding) {
  if (encoding == "UTF-8") {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    // Through UTF-16 and back: broken sequences come out as U+FFFD.
    return Utf16ToUtf8(Utf8ToUtf16(bytes));
  }
  if ((encoding == "UTF-16LE" && bytes.substr(0, 2) == "\xFF\xFE") ||
      (encoding == "UTF-16BE" && bytes.substr(0, 2) == "\xFE\xFF"))
    bytes.remove_prefix(2);
  std::string from = encoding == "windows-874" ? "CP874" : encoding;
  iconv_t cd = iconv_open("UTF-8", from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) cd = iconv_open("UTF-8", "CP1252");
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  char buffer[4096];
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  while (inLeft > 0) {
    char* o = buffer;
    size_t oLeft = sizeof buffer;
    size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
    out.append(buffer, o - buffer);
    if (r == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      // An undecodable byte: windows-1252's five holes are the C1 controls of the same
      // number, as the standard's table has them; anything else becomes U+FFFD.
      unsigned char bad = static_cast<unsigned char>(*in);
      bool c1 = encoding == "windows-1252" && bad >= 0x80 && bad <= 0x9F;
      out += Utf16ToUtf8(std::u16string(1, c1 ? static_cast<char16_t>(bad) : u'\xFFFD'));
      if (errno == EINVAL) break;  // a truncated sequence at the end
      // One code unit is passed over: two bytes in UTF-16, or the rest would be read off by one.
      size_t unit = std::min<size_t>(encoding.compare(0, 6, "UTF-16") == 0 ? 2 : 1, inLeft);
      in += unit;
      inLeft -= unit;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(cd);
  return out;
}

std::string EncodeFromUtf8(std::string_view utf8, const std::string& encoding) {
  if (encoding == "UTF-8" || encoding.compare(0, 6, "UTF-16") == 0) return std::string(utf8);
  iconv_t cd = iconv_open(encoding == "windows-874" ? "CP874" : encoding.c_str(), "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(utf8);
  std::string out;
  // Character by character, so one the encoding lacks can be written as a reference.
  std::u16string wide = Utf8ToUtf16(utf8);
  for (size_t i = 0; i < wide.size(); ++i) {
    size_t units = i + 1 < wide.size() && wide[i] >= 0xD800 && wide[i] <= 0xDBFF ? 2 : 1;
    std::string one = Utf16ToUtf8(std::u16string_view(wide).substr(i, units));
    char32_t c = units == 2 ? 0x10000 + ((wide[i] - 0xD800) << 10) + (wide[i + 1] - 0xDC00) : wide[i];
    i += units - 1;
    char buffer[16];
    char* in = one.data();
    size_t inLeft = one.size();
    char* o = buffer;
    size_t oLeft = sizeof buffer;
    if (iconv(cd, &in, &inLeft, &o, &oLeft) == static_cast<size_t>(-1)) {
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      out += "&#" + std::to_string(static_cast<unsigned long>(c)) + ";";
    } else {
      out.append(buffer, o - buffer);
    }
  }
  iconv_close(cd);
  return out;
}

std::u16string Utf8ToUtf16(std::string_view s) { return MultiByteToWide(CP_UTF8, s); }
std::string Utf16ToUtf8(std::u16string_view s) { return WideToMultiByte(CP_UTF8, s); }

// ---------------------------------------------------------------------------------
// Documents

std::shared_ptr<TWebDocument> TWebDocument::FromHtml(std::string_view utf8, std::string url) {
  auto doc = NewDocument(std::move(url));
  doc->Encoding = "UTF-8";
  doc->OriginalBytes = std::string(utf8);
  ParseInto(*doc, utf8);
  return doc;
}

std::shared_ptr<TWebDocument> TWebDocument::FromBytes(std::string bytes, std::string_view contentType,
                                                      std::string url) {
  std::string type = AsciiLower(TrimHtmlSpace(contentType.substr(0, contentType.find(';'))));
  // No type at all (a bare server, a local file of unknown kind) is read as HTML.
  bool html = type.empty() || type == "text/html" || type == "application/xhtml+xml";
  bool plain = type == "text/plain";
  bool image = type.compare(0, 6, "image/") == 0;
  if (!html && !plain && !image) return nullptr;
  auto doc = NewDocument(std::move(url));
  if (image) {
    doc->Kind = TDocumentKind::Image;
    doc->Encoding = "windows-1252";
    ParseInto(*doc, "<html><head></head><body><img src=\"" + EscapeMarkup(doc->Url) + "\"></body></html>");
    doc->Images[doc->Url] = bytes;
  } else {
    doc->Encoding = SniffEncoding(bytes, contentType);
    std::string text = DecodeToUtf8(bytes, doc->Encoding);
    if (plain) {
      doc->Kind = TDocumentKind::PlainText;
      // The text goes in as a text node, never through the parser.
      ParseInto(*doc, "<html><head></head><body><pre></pre></body></html>");
      TWebNode* pre = doc->First("pre");
      auto node = std::make_unique<TWebNode>(doc.get(), TNodeKind::Text);
      node->Text = std::move(text);
      node->Parent = pre;
      pre->Children.push_back(std::move(node));
    } else {
      ParseInto(*doc, text);
    }
  }
  doc->OriginalBytes = std::move(bytes);
  return doc;
}

TWebDocument::~TWebDocument() {
  std::vector<std::unique_ptr<TWebNode>> nodes;
  nodes.push_back(std::move(Root));
  for (size_t i = 0; i < nodes.size(); ++i) {
    TWebNode* n = nodes[i].get();
    for (auto& child : n->Children) nodes.push_back(std::move(child));
    if (n->Content) nodes.push_back(std::move(n->Content));
  }
}

void TWebDocument::Reindex() {
  Elements.clear();
  // An explicit stack: a page of deeply nested elements must not exhaust the thread's stack.
  std::vector<TWebNode*> stack{Root.get()};
  while (!stack.empty()) {
    TWebNode* n = stack.back();
    stack.pop_back();
    if (n->IsElement()) Elements.push_back(n);
    for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) stack.push_back(it->get());
  }
}

TWebNode* TWebDocument::First(std::string_view localName) const {
  for (TWebNode* e : Elements) {
    if (e->Is(localName)) return e;
  }
  return nullptr;
}

std::string TWebDocument::Title() const {
  TWebNode* t = First("title");
  if (!t) return {};
  return CollapseHtmlSpace(t->TextContent());
}

std::shared_ptr<IHTMLElementCollection> TWebDocument::all() const {
  auto list = std::make_shared<TElementList>();
  list->Items = Elements;
  return list;
}

IHTMLElement* TWebDocument::body() const { return First("body"); }
std::u16string TWebDocument::title() const { return Utf8ToUtf16(Title()); }
std::u16string TWebDocument::URL() const { return Utf8ToUtf16(Url); }
std::u16string TWebDocument::charset() const { return Utf8ToUtf16(Encoding); }

IHTMLElement* TElementList::item(long index) const {
  return index >= 0 && index < length() ? Items[static_cast<size_t>(index)] : nullptr;
}

// ---------------------------------------------------------------------------------
// Nodes

const std::string* TWebNode::Attr(std::string_view name) const {
  for (const auto& [n, v] : Attributes) {
    if (n == name) return &v;
  }
  return nullptr;
}

std::string TWebNode::AttrOr(std::string_view name, std::string_view def) const {
  const std::string* v = Attr(name);
  return v ? *v : std::string(def);
}

void TWebNode::SetAttr(std::string_view name, std::string_view value) {
  for (auto& [n, v] : Attributes) {
    if (n == name) {
      v = value;
      return;
    }
  }
  Attributes.emplace_back(name, value);
}

std::string TWebNode::TextContent() const {
  if (Kind == TNodeKind::Text) return Text;
  std::string r;
  std::vector<const TWebNode*> stack{this};
  while (!stack.empty()) {
    const TWebNode* n = stack.back();
    stack.pop_back();
    if (n->Kind == TNodeKind::Text) r += n->Text;
    for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) stack.push_back(it->get());
  }
  return r;
}

std::vector<const TWebNode*> TWebNode::Descendants(std::string_view localName) const {
  std::vector<const TWebNode*> found;
  std::vector<const TWebNode*> stack{this};
  while (!stack.empty()) {
    const TWebNode* n = stack.back();
    stack.pop_back();
    if (n != this && n->Is(localName)) found.push_back(n);
    for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) stack.push_back(it->get());
  }
  return found;
}

std::string TWebNode::ResolvedAttr(std::string_view name) const {
  const std::string* v = Attr(name);
  if (!v) return {};
  return net::ResolveUrl(Document->BaseUrl, TrimHtmlSpace(*v));
}

std::string TWebNode::InputType() const {
  static constexpr std::string_view kTypes[] = {"hidden",   "text",  "search", "tel",      "url",   "email",
                                                "password", "date",  "month",  "week",     "time",  "datetime-local",
                                                "number",   "range", "color",  "checkbox", "radio", "file",
                                                "submit",   "image", "reset",  "button"};
  std::string t = AsciiLower(TrimHtmlSpace(AttrOr("type")));
  for (std::string_view k : kTypes) {
    if (t == k) return t;
  }
  return "text";
}

std::string TWebNode::ControlValue() const {
  if (Is("textarea")) {
    if (DirtyValue) return Value;
    return TextContent();
  }
  if (Is("select")) {
    for (const TWebNode* o : Descendants("option")) {
      if (o->OptionSelected()) return o->OptionValue();
    }
    return {};
  }
  if (Is("input")) {
    std::string type = InputType();
    if (DirtyValue && type != "checkbox" && type != "radio") return Value;
    if ((type == "checkbox" || type == "radio") && !HasAttr("value")) return "on";
    return AttrOr("value");
  }
  if (Is("button")) return AttrOr("value");
  return {};
}

void TWebNode::SetControlValue(std::string_view value) {
  if (Is("input") && (InputType() == "checkbox" || InputType() == "radio")) {
    SetAttr("value", value);  // their value is the attribute's
    return;
  }
  DirtyValue = true;
  Value = value;
}

bool TWebNode::Checked() const { return DirtyChecked ? CheckedState : HasAttr("checked"); }

void TWebNode::SetChecked(bool checked) {
  DirtyChecked = true;
  CheckedState = checked;
  if (!checked || !Is("input") || InputType() != "radio") return;
  // The radio button's group: the same name and form owner.
  std::string groupName = AttrOr("name");
  if (groupName.empty()) return;
  TWebNode* owner = FormOwner();
  for (TWebNode* e : Document->Elements) {
    if (e != this && e->Is("input") && e->InputType() == "radio" && e->AttrOr("name") == groupName &&
        e->FormOwner() == owner) {
      e->DirtyChecked = true;
      e->CheckedState = false;
    }
  }
}

bool TWebNode::Disabled() const {
  if (HasAttr("disabled")) return true;
  const TWebNode* child = this;
  for (const TWebNode* p = Parent; p; child = p, p = p->Parent) {
    if (!p->Is("fieldset") || !p->HasAttr("disabled")) continue;
    // Controls inside the fieldset's first LEGEND stay enabled.
    const TWebNode* firstLegend = nullptr;
    for (const auto& c : p->Children) {
      if (c->Is("legend")) {
        firstLegend = c.get();
        break;
      }
    }
    if (child != firstLegend) return true;
  }
  return false;
}

TWebNode* TWebNode::FormOwner() const {
  if (const std::string* id = Attr("form")) {
    for (TWebNode* e : Document->Elements) {
      if (e->AttrOr("id") == *id) return e->Is("form") ? e : nullptr;
    }
    return nullptr;
  }
  for (TWebNode* p = Parent; p; p = p->Parent) {
    if (p->Is("form")) return p;
  }
  return nullptr;
}

bool TWebNode::OptionSelected() const {
  if (DirtyChecked) return CheckedState;
  if (HasAttr("selected")) return true;
  // A single select without a selected option shows its first one.
  const TWebNode* select = nullptr;
  for (const TWebNode* p = Parent; p; p = p->Parent) {
    if (p->Is("select")) {
      select = p;
      break;
    }
  }
  if (!select || select->HasAttr("multiple")) return false;
  const TWebNode* first = nullptr;
  bool anySelected = false;
  for (const TWebNode* o : select->Descendants("option")) {
    if (o->DirtyChecked ? o->CheckedState : o->HasAttr("selected")) anySelected = true;
    if (!first && !o->Disabled()) first = o;
  }
  return !anySelected && first == this;
}

std::string TWebNode::OptionValue() const {
  if (const std::string* v = Attr("value")) return *v;
  // The text, with white space stripped and collapsed.
  return CollapseHtmlSpace(TextContent());
}

std::u16string TWebNode::tagName() const {
  if (Namespace != TNamespace::Html) return Utf8ToUtf16(Tag);
  std::string upper = Tag;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return Utf8ToUtf16(upper);
}

std::u16string TWebNode::toString() const {
  if ((Is("a") || Is("area")) && HasAttr("href")) return Utf8ToUtf16(ResolvedAttr("href"));
  return u"[object]";
}

std::u16string TWebNode::getAttribute(const std::u16string& name) const {
  return Utf8ToUtf16(AttrOr(AsciiLower(Utf16ToUtf8(name))));
}

void TWebNode::setAttribute(const std::u16string& name, const std::u16string& value) {
  SetAttr(AsciiLower(Utf16ToUtf8(name)), Utf16ToUtf8(value));
}

IHTMLElement* TWebNode::parentElement() const { return Parent && Parent->IsElement() ? Parent : nullptr; }

std::u16string TWebNode::src() const { return Utf8ToUtf16(ResolvedAttr("src")); }
std::u16string TWebNode::nameProp() const { return Utf8ToUtf16(net::LastPathSegment(ResolvedAttr("src"))); }
std::u16string TWebNode::href() const { return Utf8ToUtf16(ResolvedAttr("href")); }

std::shared_ptr<IHTMLElementCollection> TWebNode::rows() const {
  auto list = std::make_shared<TElementList>();
  for (const auto& c : Children) {
    if (c->Is("tr")) list->Items.push_back(c.get());
    if (c->Is("thead") || c->Is("tbody") || c->Is("tfoot")) {
      for (const auto& r : c->Children) {
        if (r->Is("tr")) list->Items.push_back(r.get());
      }
    }
  }
  return list;
}

std::shared_ptr<IHTMLElementCollection> TWebNode::cells() const {
  auto list = std::make_shared<TElementList>();
  for (const auto& c : Children) {
    if (c->Is("td") || c->Is("th")) list->Items.push_back(c.get());
  }
  return list;
}

std::u16string TWebNode::name() const { return Utf8ToUtf16(AttrOr("name")); }
std::u16string TWebNode::type() const { return Utf8ToUtf16(InputType()); }
std::u16string TWebNode::value() const { return Utf8ToUtf16(ControlValue()); }
void TWebNode::put_value(const std::u16string& value) { SetControlValue(Utf16ToUtf8(value)); }
bool TWebNode::checked() const { return Checked(); }
void TWebNode::put_checked(bool checked) { SetChecked(checked); }

}  // namespace web
