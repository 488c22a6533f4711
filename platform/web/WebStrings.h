// Small text helpers the web units share (ASCII case, the HTML standard's white space,
// markup escaping). Inline, no state.
#pragma once

#include <string>
#include <string_view>

namespace web {

inline std::string AsciiLower(std::string_view s) {
  std::string r(s);
  for (char& c : r) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return r;
}

inline bool IsHtmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

inline std::string_view TrimHtmlSpace(std::string_view s) {
  while (!s.empty() && IsHtmlSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsHtmlSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Text made safe for markup, inside an element or a quoted attribute.
inline std::string EscapeMarkup(std::string_view s) {
  std::string r;
  for (char c : s) {
    if (c == '&') r += "&amp;";
    else if (c == '<') r += "&lt;";
    else if (c == '>') r += "&gt;";
    else if (c == '"') r += "&quot;";
    else r += c;
  }
  return r;
}

// White space runs collapsed to one space, none at either end.
inline std::string CollapseHtmlSpace(std::string_view s) {
  std::string r;
  bool space = false;
  for (char c : s) {
    if (IsHtmlSpace(c)) {
      space = !r.empty();
    } else {
      if (space) r += ' ';
      space = false;
      r += c;
    }
  }
  return r;
}

}  // namespace web
