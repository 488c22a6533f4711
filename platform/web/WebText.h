// The texts of the document model: innerText by the rules written in docs/webview.md, and
// the HTML fragment serialisation behind outerHTML. UTF-8 in and out; pure functions of the
// tree, any number of calls. Deep trees are walked without recursion.
#pragma once

#include <string>

namespace web {

class TWebNode;

// The element's rendered text (LF line breaks).
std::string InnerText(const TWebNode& Element);
// The node and its content as markup.
std::string OuterHtml(const TWebNode& Node);
// The node's children as markup (innerHTML; the whole document for the document node).
std::string SerializeChildren(const TWebNode& Node);

}  // namespace web
