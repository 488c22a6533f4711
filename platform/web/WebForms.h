// Form submission by the HTML standard: the entry list, its three encodings and the
// request a submission makes. Texts UTF-8 in the tree; the encoders write the form's
// encoding. Pure functions of the tree; the view's thread.
#pragma once

#include <string>
#include <vector>

#include "platform/net/UrlFetch.h"

namespace web {

class TWebNode;

struct TFormEntry {
  std::string Name, Value;
  bool IsFile = false;  // a file input's entry: Value is the file name (always "" here)
};

// The entry list of Form: its submittable controls in tree order (the form attribute
// counted), without disabled, nameless and unchecked ones and buttons other than
// Submitter (null for submit()).
std::vector<TFormEntry> ConstructEntryList(const TWebNode& Form, const TWebNode* Submitter);

// The encoding the form submits in: its accept-charset's first known one, else the
// document's (UTF-16 documents submit UTF-8).
std::string FormEncoding(const TWebNode& Form);

// application/x-www-form-urlencoded in Encoding; characters it lacks are written "&#N;".
std::string UrlEncodeEntries(const std::vector<TFormEntry>& Entries, const std::string& Encoding);
// multipart/form-data with Boundary.
std::string MultipartEncode(const std::vector<TFormEntry>& Entries, const std::string& Encoding,
                            const std::string& Boundary);
// text/plain: "name=value" lines ending in CR LF.
std::string PlainTextEncode(const std::vector<TFormEntry>& Entries, const std::string& Encoding);

// The request a submission makes, and the browsing context it targets ("" for the same
// view). GET replaces the action's query; POST sends a body; an empty action is the
// document's address. False when the form's method is "dialog" or its action's scheme is
// none the view follows.
struct TFormSubmission {
  net::TFetchRequest Request;
  std::string Target;
};
bool BuildSubmission(const TWebNode& Form, const TWebNode* Submitter, TFormSubmission& Out);

// Whether Element submits its form when clicked (a submit button or an image button).
bool IsSubmitButton(const TWebNode& Element);

}  // namespace web
