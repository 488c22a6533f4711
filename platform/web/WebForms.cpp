// Form submission: the entry list of a form, its three encodings and the request a submission
// makes.
#include "platform/web/WebForms.h"

#include <cctype>

#include "platform/net/Urls.h"
#include "platform/web/WebDocument.h"
#include "platform/web/WebStrings.h"

namespace web {

namespace {

// CR, LF and CR LF all become CR LF.
std::string NormalizeNewlines(const std::string& s) {
  std::string r;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r') {
      r += "\r\n";
      // Steps over the LF of a CR LF pair, which would otherwise come out as two line breaks; text
      // that already uses CR LF thus passes through unchanged.
      if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
    } else if (s[i] == '\n') {
      r += "\r\n";
    } else {
      r += s[i];
    }
  }
  return r;
}

bool IsSubmittable(const TWebNode& e) { return e.Is("button") || e.Is("input") || e.Is("select") || e.Is("textarea"); }

// Counts reset and plain buttons too, unlike IsSubmitButton, so that ConstructEntryList can leave
// out every button but the submitter.
bool IsButton(const TWebNode& e) {
  if (e.Is("button")) return true;
  if (!e.Is("input")) return false;
  std::string t = e.InputType();
  return t == "submit" || t == "image" || t == "reset" || t == "button";
}

bool InDatalist(const TWebNode& e) {
  for (const TWebNode* p = e.Parent; p; p = p->Parent) {
    if (p->Is("datalist")) return true;
  }
  return false;
}

// The submitter's override of a form attribute (formaction, formmethod, …), else the form's.
std::string FormAttr(const TWebNode& form, const TWebNode* submitter, const char* name) {
  if (submitter) {
    // Presence decides, not content: a submitter with formaction="" overrides the form's action
    // with an empty one, which BuildSubmission then reads as the document's own address.
    if (const std::string* v = submitter->Attr(std::string("form") + name)) return *v;
  }
  return form.AttrOr(name);
}

void AppendUrlEncoded(std::string& out, const std::string& bytes) {
  static const char* kHex = "0123456789ABCDEF";
  // The bytes must be unsigned: a negative char would be invalid for isalnum and would index
  // outside kHex. Byte 0xE9 gives digits 14 and 9, so "%E9".
  for (unsigned char c : bytes) {
    if (c == ' ') {
      out += '+';
    } else if (std::isalnum(c) || c == '*' || c == '-' || c == '.' || c == '_') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
}

// A name or file name in a multipart header: quotes and line breaks escaped.
std::string HeaderQuoted(const std::string& s) {
  std::string r;
  for (char c : s) {
    if (c == '"') r += "%22";
    else if (c == '\r') r += "%0D";
    else if (c == '\n') r += "%0A";
    else r += c;
  }
  return r;
}

}  // namespace

bool IsSubmitButton(const TWebNode& e) {
  if (e.Is("button")) {
    std::string type = AsciiLower(e.AttrOr("type", "submit"));
    // Anything but these two submits, so a missing or unknown type counts as "submit".
    return type != "reset" && type != "button";
  }
  return e.Is("input") && (e.InputType() == "submit" || e.InputType() == "image");
}

std::string FormEncoding(const TWebNode& form) {
  std::string accept = form.AttrOr("accept-charset");
  size_t at = 0;
  while (at < accept.size()) {
    size_t end = accept.find_first_of(" \t\n\r\f,", at);
    if (end == std::string::npos) end = accept.size();
    std::string found = CanonicalEncoding(accept.substr(at, end - at));
    // The prefix test covers the LE and BE names as well. The first known label ends the search,
    // even when it is turned into UTF-8.
    if (!found.empty()) return found.compare(0, 6, "UTF-16") == 0 ? "UTF-8" : found;
    at = end + 1;
  }
  const std::string& doc = form.Document->Encoding;
  return doc.compare(0, 6, "UTF-16") == 0 ? "UTF-8" : doc;
}

std::vector<TFormEntry> ConstructEntryList(const TWebNode& form, const TWebNode* submitter) {
  std::vector<TFormEntry> entries;
  std::string encoding = FormEncoding(form);
  // Walks the whole document, not the form's descendants, because a form attribute can tie a
  // control to a form it is not inside. Elements must be current: after a tree change, Reindex has
  // to run first.
  for (TWebNode* e : form.Document->Elements) {
    if (!IsSubmittable(*e) || e->FormOwner() != &form) continue;
    if (InDatalist(*e) || e->Disabled()) continue;
    if (IsButton(*e) && e != submitter) continue;
    std::string type = e->Is("input") ? e->InputType() : "";
    if ((type == "checkbox" || type == "radio") && !e->Checked()) continue;
    if (type == "image") {
      // The click's coordinates (a scripted click has none, so 0), for the submitter only.
      std::string name = e->AttrOr("name");
      // Handled before the check for empty names, since a nameless image button still sends its
      // coordinates. A click at 12, 5 on a button named "go" gives go.x=12 and go.y=5; without a
      // name, x=12 and y=5.
      std::string prefix = name.empty() ? "" : name + ".";
      entries.push_back({prefix + "x", std::to_string(e->SelectedX)});
      entries.push_back({prefix + "y", std::to_string(e->SelectedY)});
      continue;
    }
    std::string name = e->AttrOr("name");
    if (name.empty()) continue;
    if (e->Is("select")) {
      // One entry for each selected, enabled option, all under the select's name; a select with
      // none adds nothing.
      for (const TWebNode* o : e->Descendants("option")) {
        if (o->OptionSelected() && !o->Disabled()) entries.push_back({name, o->OptionValue()});
      }
      continue;
    }
    if (type == "file") {
      entries.push_back({name, "", true});
      continue;
    }
    // Such a field tells the server which encoding the submission uses. With a value attribute it
    // is sent as an ordinary field.
    if (type == "hidden" && AsciiLower(name) == "_charset_" && !e->HasAttr("value")) {
      entries.push_back({name, encoding});
      continue;
    }
    std::string value = e->ControlValue();
    // Done here because UrlEncodeEntries does not touch line breaks. MultipartEncode normalises
    // again, which changes nothing by then.
    if (e->Is("textarea")) value = NormalizeNewlines(value);
    entries.push_back({name, value});
  }
  return entries;
}

std::string UrlEncodeEntries(const std::vector<TFormEntry>& entries, const std::string& encoding) {
  std::string out;
  for (const TFormEntry& entry : entries) {
    if (!out.empty()) out += '&';
    // Conversion comes before escaping, so the escapes stand for bytes of the target encoding: "é"
    // is %E9 in windows-1252 but %C3%A9 in UTF-8. The "&", "#" and ";" of a substituted "&#N;" are
    // escaped too and cannot be taken for separators.
    AppendUrlEncoded(out, EncodeFromUtf8(entry.Name, encoding));
    out += '=';
    AppendUrlEncoded(out, EncodeFromUtf8(entry.Value, encoding));
  }
  return out;
}

std::string MultipartEncode(const std::vector<TFormEntry>& entries, const std::string& encoding,
                            const std::string& boundary) {
  std::string out;
  for (const TFormEntry& entry : entries) {
    out += "--" + boundary + "\r\n";
    out += "Content-Disposition: form-data; name=\"" +
        HeaderQuoted(EncodeFromUtf8(NormalizeNewlines(entry.Name), encoding)) + "\"";
    if (entry.IsFile) {
      out += "; filename=\"" + HeaderQuoted(EncodeFromUtf8(entry.Value, encoding)) + "\"\r\n";
      // The three line ends close the header, form the blank line after it, and end the empty body
      // before the next boundary.
      out += "Content-Type: application/octet-stream\r\n\r\n\r\n";
      continue;
    }
    out += "\r\n\r\n" + EncodeFromUtf8(NormalizeNewlines(entry.Value), encoding) + "\r\n";
  }
  // The closing delimiter has two extra dashes and is written even when there are no entries.
  out += "--" + boundary + "--\r\n";
  return out;
}

std::string PlainTextEncode(const std::vector<TFormEntry>& entries, const std::string& encoding) {
  std::string out;
  for (const TFormEntry& entry : entries) {
    out += EncodeFromUtf8(entry.Name, encoding) + "=" + EncodeFromUtf8(entry.Value, encoding) + "\r\n";
  }
  return out;
}

// Out is reset only after the method and address checks, so a false return leaves it as the caller
// passed it.
bool BuildSubmission(const TWebNode& form, const TWebNode* submitter, TFormSubmission& out) {
  const TWebDocument& doc = *form.Document;
  std::string method = AsciiLower(FormAttr(form, submitter, "method"));
  if (method == "dialog") return false;
  // Every other method, a missing or unknown one included, is treated as GET.
  bool post = method == "post";
  std::string action = FormAttr(form, submitter, "action");
  std::string target = FormAttr(form, submitter, "target");
  if (target.empty()) {
    if (TWebNode* base = doc.First("base")) target = base->AttrOr("target");
  }
  // An empty action uses the document's Url, not BaseUrl, so a <base href> does not redirect it.
  // Other actions resolve against BaseUrl.
  net::TUrl url = action.empty() ? net::ParseUrl(doc.Url) : net::ResolveUrl(net::ParseUrl(doc.BaseUrl), action);
  if (!url.Valid || !net::IsFollowedScheme(url.Scheme)) return false;
  // Only a fragment written in the action survives; with an empty action the page's own is
  // dropped.
  url.HasFragment = url.HasFragment && !action.empty();
  std::vector<TFormEntry> entries = ConstructEntryList(form, submitter);
  std::string encoding = FormEncoding(form);
  out = {};
  out.Target = target;
  out.Request.Referer = doc.Url;
  if (!post) {
    // Replaces any query the action had: "/s?a=1" submitted with q=x asks for "/s?q=x". The
    // enctype plays no part here. A POST keeps the action's query, as its entries go in the body.
    url.HasQuery = true;
    url.Query = UrlEncodeEntries(entries, encoding);
    out.Request.Url = url.ToString();
    return true;
  }
  out.Request.Method = "POST";
  out.Request.Url = url.ToString();
  std::string enctype = AsciiLower(FormAttr(form, submitter, "enctype"));
  if (enctype == "multipart/form-data") {
    // The boundary only has to be absent from the content; a long fixed prefix with the
    // content's size makes a clash with real form data practically impossible.
    std::string boundary = "----TagvaneFormBoundary" + std::to_string(entries.size()) + "x7Qm2";
    out.Request.Body = MultipartEncode(entries, encoding, boundary);
    out.Request.ContentType = "multipart/form-data; boundary=" + boundary;
  } else if (enctype == "text/plain") {
    out.Request.Body = PlainTextEncode(entries, encoding);
    out.Request.ContentType = "text/plain";
  } else {
    out.Request.Body = UrlEncodeEntries(entries, encoding);
    out.Request.ContentType = "application/x-www-form-urlencoded";
  }
  return true;
}

// ---------------------------------------------------------------------------------
// The element operations that act on forms and links

void TWebNode::submit() {
  if (!Is("form") || !Document->Host) return;
  TFormSubmission submission;
  // With no submitter, no button adds an entry and no form* attribute overrides the form's.
  if (BuildSubmission(*this, nullptr, submission))
    Document->Host->NavigateFromDocument(std::move(submission.Request), submission.Target);
}

void TWebNode::click() {
  if (!IsElement() || Disabled()) return;
  // An anchor without href matches none of the branches, so clicking it does nothing.
  if ((Is("a") || Is("area")) && HasAttr("href")) {
    if (!Document->Host) return;
    net::TUrl url = net::ParseUrl(ResolvedAttr("href"));
    if (!url.Valid || !net::IsFollowedScheme(url.Scheme)) return;  // mailto:, javascript:, …
    std::string target = AttrOr("target");
    if (target.empty()) {
      if (TWebNode* base = Document->First("base")) target = base->AttrOr("target");
    }
    net::TFetchRequest request;
    request.Url = url.ToString();
    request.Referer = Document->Url;
    Document->Host->NavigateFromDocument(std::move(request), target);
    return;
  }
  if (Is("input") && InputType() == "checkbox") {
    SetChecked(!Checked());
    return;
  }
  if (Is("input") && InputType() == "radio") {
    // Unlike a checkbox, a radio button that is already checked stays checked when clicked.
    SetChecked(true);
    return;
  }
  if (IsSubmitButton(*this)) {
    TWebNode* form = FormOwner();
    if (!form || !Document->Host) return;
    TFormSubmission submission;
    // Passing this element as submitter brings in its name and value, its form* overrides and, for
    // an image button, SelectedX and SelectedY, which must therefore be set before the click.
    if (BuildSubmission(*form, this, submission))
      Document->Host->NavigateFromDocument(std::move(submission.Request), submission.Target);
  }
}

}  // namespace web
