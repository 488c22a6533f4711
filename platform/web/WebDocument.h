// The view's document: bytes decoded to UTF-8 (BOM, the Content-Type charset, a
// <meta charset>/http-equiv prescan of the first 1024 bytes, else windows-1252), parsed by
// gumbo's HTML5 parser and copied into our own mutable tree of elements, texts and
// comments. Form state (values with their dirty flags, checkedness, selectedness) lives on
// the nodes. text/plain becomes a document of one PRE, an image one of one IMG.
//
// Texts inside the tree are UTF-8; the MSHTML.h surface answers UTF-16. A document and its
// nodes belong to one thread (the view's). Making a document never raises but
// std::bad_alloc: bytes that do not decode become U+FFFD.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/net/UrlFetch.h"
#include "platform/web/MSHTML.h"

namespace web {

class TWebDocument;

// What a document asks of the view that shows it: a navigation started by a link click or
// a form submission. Target is the link's or form's target ("" for the same view).
struct IWebDocumentHost {
  virtual ~IWebDocumentHost() = default;
  virtual void NavigateFromDocument(net::TFetchRequest Request, const std::string& Target) = 0;
};

enum class TNodeKind { Document, Element, Text, Comment, Fragment };
enum class TNamespace { Html, Svg, MathMl };

class TWebNode final : public IHTMLElement,
                       IHTMLImgElement,
                       IHTMLAnchorElement,
                       IHTMLTableElement,
                       IHTMLTableRow,
                       IHTMLFormElement,
                       IHTMLInputElement {
public:
  TWebNode(TWebDocument* Document, TNodeKind Kind) : Document(Document), Kind(Kind) {}

  TWebDocument* const Document;
  const TNodeKind Kind;
  TNamespace Namespace = TNamespace::Html;
  std::string Tag;  // the local name: lower case for HTML elements
  std::vector<std::pair<std::string, std::string>> Attributes;
  std::string Text;  // of a text or comment node
  TWebNode* Parent = nullptr;
  std::vector<std::unique_ptr<TWebNode>> Children;
  // A TEMPLATE's contents: a fragment of its own, outside the tree, so that walks, texts
  // and forms never meet them. Only serialising shows them.
  std::unique_ptr<TWebNode> Content;

  // Form state. A control's value is its attribute (or content) until set.
  bool DirtyValue = false;
  std::string Value;
  bool DirtyChecked = false;
  bool CheckedState = false;
  // An image button's selected coordinate: where the user's click hit its picture (a
  // scripted click has none: 0, 0). The view sets it for the click it passes on.
  int SelectedX = 0, SelectedY = 0;

  bool IsElement() const { return Kind == TNodeKind::Element; }
  // An HTML element of that local name.
  bool Is(std::string_view LocalName) const {
    return Kind == TNodeKind::Element && Namespace == TNamespace::Html && Tag == LocalName;
  }
  const std::string* Attr(std::string_view Name) const;
  bool HasAttr(std::string_view Name) const { return Attr(Name) != nullptr; }
  std::string AttrOr(std::string_view Name, std::string_view Default = "") const;
  void SetAttr(std::string_view Name, std::string_view Value);
  // The HTML elements of that local name inside this node, in tree order.
  std::vector<const TWebNode*> Descendants(std::string_view LocalName) const;
  // The concatenated text of every descendant text node.
  std::string TextContent() const;
  // The address of an attribute resolved against the document's base ("" when absent).
  std::string ResolvedAttr(std::string_view Name) const;

  // Form controls, by the HTML standard's rules (UTF-8).
  std::string InputType() const;  // lower case; "text" when absent or unknown
  std::string ControlValue() const;
  void SetControlValue(std::string_view Value);
  bool Checked() const;
  void SetChecked(bool Checked);
  bool Disabled() const;  // the disabled attribute, or a disabled fieldset around it
  TWebNode* FormOwner() const;  // the form attribute's form, else the nearest FORM around it
  bool OptionSelected() const;  // of an OPTION, with the select's implied first option
  std::string OptionValue() const;

  // IHTMLElement and the narrower views.
  std::u16string tagName() const override;
  std::u16string innerText() const override;
  std::u16string outerHTML() const override;
  std::u16string toString() const override;
  std::u16string getAttribute(const std::u16string& Name) const override;
  void setAttribute(const std::u16string& Name, const std::u16string& Value) override;
  IHTMLElement* parentElement() const override;
  void click() override;
  IHTMLImgElement* asImg() override { return Is("img") ? this : nullptr; }
  IHTMLAnchorElement* asAnchor() override { return Is("a") ? this : nullptr; }
  IHTMLTableElement* asTable() override { return Is("table") ? this : nullptr; }
  IHTMLTableRow* asTableRow() override { return Is("tr") ? this : nullptr; }
  IHTMLFormElement* asForm() override { return Is("form") ? this : nullptr; }
  IHTMLInputElement* asInput() override { return Is("input") ? this : nullptr; }
  std::u16string src() const override;
  std::u16string nameProp() const override;
  std::u16string href() const override;
  std::shared_ptr<IHTMLElementCollection> rows() const override;
  std::shared_ptr<IHTMLElementCollection> cells() const override;
  void submit() override;
  std::u16string name() const override;
  std::u16string type() const override;
  std::u16string value() const override;
  void put_value(const std::u16string& Value) override;
  bool checked() const override;
  void put_checked(bool Checked) override;
};

// A list of elements answered as a collection.
class TElementList final : public IHTMLElementCollection {
public:
  std::vector<TWebNode*> Items;
  long length() const override { return static_cast<long>(Items.size()); }
  IHTMLElement* item(long Index) const override;
};

enum class TDocumentKind { Html, PlainText, Image };

class TWebDocument final : public IHTMLDocument2 {
public:
  // Frees the tree without recursion (a page may nest elements thousands deep).
  ~TWebDocument() override;

  // A document from fetched bytes. ContentType is the header's value (with its charset);
  // null when the type is none the view shows (html, text/plain, image/*).
  static std::shared_ptr<TWebDocument> FromBytes(std::string Bytes, std::string_view ContentType, std::string Url);
  // A document from UTF-8 markup (the view's own pages; tests).
  static std::shared_ptr<TWebDocument> FromHtml(std::string_view Utf8, std::string Url);

  TDocumentKind Kind = TDocumentKind::Html;
  std::string Url;
  std::string BaseUrl;  // Url, or the first <base href> resolved against it
  std::string Encoding;  // "UTF-8", "windows-1252", …
  std::string OriginalBytes;  // as fetched (Save-as writes them)
  // Why the markup was not parsed ("page too complex: …", see WebBounds.h), else "". A
  // refused page's tree is a short page that says so, titled "page too complex".
  std::string Refusal;
  std::unique_ptr<TWebNode> Root;  // the document node (kind Document)
  std::vector<TWebNode*> Elements;  // every element in tree order
  IWebDocumentHost* Host = nullptr;  // the view showing it; null when detached
  // Linked style sheets and images fetched by the view (address → bytes).
  std::map<std::string, std::string> StyleSheets, Images;

  // The first element of that local name in tree order, or null.
  TWebNode* First(std::string_view LocalName) const;
  // Rebuilds Elements after the tree changed.
  void Reindex();
  // The title as a browser shows it: white space collapsed and trimmed.
  std::string Title() const;

  std::shared_ptr<IHTMLElementCollection> all() const override;
  IHTMLElement* body() const override;
  std::u16string title() const override;
  std::u16string URL() const override;
  std::u16string charset() const override;
  IHTMLWindow2* parentWindow() override { return &FWindow; }

private:
  // The page's window: it never has a current event, as no script runs.
  struct TWindow final : IHTMLWindow2 {
    IHTMLEventObj* event() const override { return nullptr; }
  } FWindow;
};

// Decoding, exposed for the tests and the form encoder.
// The encoding's canonical name for a label ("latin1" → "windows-1252"); "" when unknown.
std::string CanonicalEncoding(std::string_view Label);
// The encoding the bytes are to be read in, by BOM, then the Content-Type's charset, then
// the meta prescan, else windows-1252.
std::string SniffEncoding(std::string_view Bytes, std::string_view ContentType);
// Bytes in Encoding as UTF-8; undecodable bytes become U+FFFD (a BOM is dropped).
std::string DecodeToUtf8(std::string_view Bytes, const std::string& Encoding);
// UTF-8 text in Encoding; characters it lacks become "&#N;".
std::string EncodeFromUtf8(std::string_view Utf8, const std::string& Encoding);

std::u16string Utf8ToUtf16(std::string_view Utf8);
std::string Utf16ToUtf8(std::u16string_view Text);

}  // namespace web
