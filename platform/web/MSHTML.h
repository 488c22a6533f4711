// The document model as the grabbers see it: the document, its element collection and the
// element interfaces with their narrower views (image, anchor, table, row, form, input).
// Texts are UTF-16. The interfaces are shaped after the platform's, but answer values
// directly instead of through HRESULT out-parameters: nothing here can fail once a document
// exists. Every pointer is owned by its document and stays valid while the caller holds
// the document (a std::shared_ptr from the loader or from TWebDocument's makers); a
// collection answered by value holds its own list. One thread: the view's.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace web {

struct IHTMLElement;
struct IHTMLImgElement;
struct IHTMLAnchorElement;
struct IHTMLTableElement;
struct IHTMLTableRow;
struct IHTMLFormElement;
struct IHTMLInputElement;

// Elements in tree order; item answers null past the end.
struct IHTMLElementCollection {
  virtual ~IHTMLElementCollection() = default;
  virtual long length() const = 0;
  virtual IHTMLElement* item(long Index) const = 0;
};

struct IHTMLElement {
  virtual ~IHTMLElement() = default;
  // Upper case for HTML elements; foreign (SVG, MathML) names keep their case.
  virtual std::u16string tagName() const = 0;
  // The rendered text by the rules of docs/webview.md.
  virtual std::u16string innerText() const = 0;
  // The element and its content, serialised as the HTML fragment serialisation does.
  virtual std::u16string outerHTML() const = 0;
  // For A and AREA the resolved href; otherwise "[object]".
  virtual std::u16string toString() const = 0;
  // An attribute's value; "" when absent.
  virtual std::u16string getAttribute(const std::u16string& Name) const = 0;
  virtual void setAttribute(const std::u16string& Name, const std::u16string& Value) = 0;
  virtual IHTMLElement* parentElement() const = 0;
  // An anchor follows its link (honouring target); a submit or image button submits its
  // form with itself as submitter; a checkbox toggles and a radio button is checked. The
  // navigation it starts is queued: no event fires inside the call.
  virtual void click() = 0;

  // The narrower views (the QueryInterface of this model); null when the element is not
  // of that kind.
  virtual IHTMLImgElement* asImg() = 0;
  virtual IHTMLAnchorElement* asAnchor() = 0;
  virtual IHTMLTableElement* asTable() = 0;
  virtual IHTMLTableRow* asTableRow() = 0;
  virtual IHTMLFormElement* asForm() = 0;
  virtual IHTMLInputElement* asInput() = 0;
};

struct IHTMLImgElement {
  virtual ~IHTMLImgElement() = default;
  virtual std::u16string src() const = 0;  // resolved address
  virtual std::u16string nameProp() const = 0;  // last path segment of src, without query and fragment
};

struct IHTMLAnchorElement {
  virtual ~IHTMLAnchorElement() = default;
  virtual std::u16string href() const = 0;  // resolved; "" without the attribute
};

struct IHTMLTableElement {
  virtual ~IHTMLTableElement() = default;
  // The table's own rows (of its row groups, not of tables inside it).
  virtual std::shared_ptr<IHTMLElementCollection> rows() const = 0;
};

struct IHTMLTableRow {
  virtual ~IHTMLTableRow() = default;
  virtual std::shared_ptr<IHTMLElementCollection> cells() const = 0;  // TD and TH
};

struct IHTMLFormElement {
  virtual ~IHTMLFormElement() = default;
  // Submits without a submitter and without firing an event.
  virtual void submit() = 0;
};

// INPUT elements.
struct IHTMLInputElement {
  virtual ~IHTMLInputElement() = default;
  virtual std::u16string name() const = 0;
  virtual std::u16string type() const = 0;  // lower case; "text" when absent or unknown
  virtual std::u16string value() const = 0;
  virtual void put_value(const std::u16string& Value) = 0;  // sets the dirty-value flag
  virtual bool checked() const = 0;
  virtual void put_checked(bool Checked) = 0;  // checking a radio button unchecks its group
};

// The current event object of a page's scripts. No script runs here, so a window never
// has one; the interface is what a host reads a script error from.
struct IHTMLEventObj {
  virtual ~IHTMLEventObj() = default;
  // A property by name ("errorMessage", …); false when the object has none so named.
  virtual bool getProperty(const std::u16string& Name, std::u16string& Value) const = 0;
};

struct IHTMLWindow2 {
  virtual ~IHTMLWindow2() = default;
  // The event being handled (null: none, always here).
  virtual IHTMLEventObj* event() const = 0;
};

struct IHTMLDocument2 {
  virtual ~IHTMLDocument2() = default;
  // Every element in tree order, with the HTML, HEAD, BODY and TBODY the parser implies.
  virtual std::shared_ptr<IHTMLElementCollection> all() const = 0;
  virtual IHTMLElement* body() const = 0;
  virtual std::u16string title() const = 0;
  virtual std::u16string URL() const = 0;
  virtual std::u16string charset() const = 0;
  virtual IHTMLWindow2* parentWindow() = 0;
};

}  // namespace web
