// A text of at most N bytes held by value, as the fixed-size string fields of the
// system's records are. Storing a longer text cuts it to N bytes, never in the middle
// of a UTF-8 character. A value type; never raises (but for memory). One object is not
// to be changed by two threads at once.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

template <std::size_t N>
class ShortString {
public:
  static constexpr std::size_t MaxLength = N;

  ShortString() = default;
  ShortString(std::string_view s) { assign(s); }
  ShortString(const char* s) { assign(s ? std::string_view(s) : std::string_view()); }
  ShortString(const std::string& s) { assign(s); }
  ShortString& operator=(std::string_view s) {
    assign(s);
    return *this;
  }
  ShortString& operator=(const char* s) { return *this = (s ? std::string_view(s) : std::string_view()); }
  ShortString& operator=(const std::string& s) { return *this = std::string_view(s); }

  const std::string& str() const { return text_; }
  operator const std::string&() const { return text_; }
  std::size_t size() const { return text_.size(); }
  bool empty() const { return text_.empty(); }
  void clear() { text_.clear(); }

  friend bool operator==(const ShortString& a, const ShortString& b) = default;
  friend bool operator==(const ShortString& a, std::string_view b) { return a.text_ == b; }
  friend bool operator==(const ShortString& a, const std::string& b) { return a.text_ == b; }
  friend bool operator==(const ShortString& a, const char* b) { return a.text_ == std::string_view(b ? b : ""); }

private:
  void assign(std::string_view s) {
    if (s.size() > N) {
      std::size_t n = N;
      // Back up over continuation bytes so that a character is kept whole or dropped.
      while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
      s = s.substr(0, n);
    }
    text_.assign(s);
  }

  std::string text_;
};
