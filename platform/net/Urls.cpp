// Web addresses: RFC 3986 parsing and resolution, percent-encoding, file: addresses and the address
// box's typed-address rule.
#include "platform/net/Urls.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace net {

namespace {

// Splits addresses into their parts, puts them back together and resolves relative references
// against a base. ParseUrl is the centre: it cleans and escapes the text, then cuts it from the
// outside in, and sets Valid at its very end. ResolveUrl combines two parsed addresses, with
// MergePaths and RemoveDotSegments working out the path, and ToString writes the outcome. The
// typed-address, last-segment and file-path helpers build on the same parser. Parts stay
// percent-encoded until FileUrlToPath decodes a path.
bool IsUnreserved(unsigned char c) { return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~'; }

// Keeping "%" means escapes already present are not encoded twice: "%20" stays as it is. Bytes
// from 0x80 up are refused before the locale-dependent isalnum can accept them.
bool IsUrlChar(unsigned char c) {
  // Unreserved, reserved and "%": what may stand in an address as it is.
  static constexpr std::string_view kReserved = ":/?#[]@!$&'()*+,;=%";
  return c < 0x80 && (IsUnreserved(c) || kReserved.find(static_cast<char>(c)) != std::string_view::npos);
}

std::string Lower(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

// Cuts spaces and control characters at both ends. The result is a view into the caller's text and
// must not outlive it.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

// The first character must be a letter, so "1a:b" has no scheme.
bool ValidScheme(std::string_view s) {
  if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
  });
}

// RFC 3986 section 5.2.4.
std::string RemoveDotSegments(std::string_view in) {
  std::vector<std::string> out;
  bool absolute = !in.empty() && in[0] == '/';
  std::string_view rest = absolute ? in.substr(1) : in;
  // Set when the latest segment was a dot segment. Such a path names a directory and must end in a
  // slash: "/a/b/.." gives "/a/", not "/a".
  bool trailing = false;
  while (true) {
    size_t slash = rest.find('/');
    std::string_view seg = rest.substr(0, slash);
    bool last = slash == std::string_view::npos;
    if (seg == ".") {
      trailing = true;
    } else if (seg == "..") {
      // Surplus ".." segments are ignored, so a path cannot climb above its root: "/../a" gives
      // "/a".
      if (!out.empty()) out.pop_back();
      trailing = true;
    } else {
      // Empty segments are kept, so "/a//b" and a final slash survive.
      out.emplace_back(seg);
      trailing = false;
    }
    if (last) break;
    rest = rest.substr(slash + 1);
  }
  std::string r = absolute ? "/" : "";
  for (size_t i = 0; i < out.size(); ++i) {
    if (i) r += '/';
    r += out[i];
  }
  if (trailing && !r.empty() && r.back() != '/') r += '/';
  return r;
}

// Replaces what follows the base's last slash: "/a/b.html" with "c.png" gives "/a/c.png". A base
// with a host but no path counts as "/".
std::string MergePaths(const TUrl& base, std::string_view ref) {
  if (base.HasAuthority && base.Path.empty()) return "/" + std::string(ref);
  size_t slash = base.Path.rfind('/');
  if (slash == std::string::npos) return std::string(ref);
  return base.Path.substr(0, slash + 1) + std::string(ref);
}

}  // namespace

// Works byte by byte, so a UTF-8 "é" becomes "%C3%A9". Bytes from 0x80 up are encoded whatever
// keep holds, and so is "%" unless keep lists it.
std::string PercentEncode(std::string_view text, std::string_view keep) {
  static const char* kHex = "0123456789ABCDEF";
  std::string r;
  for (unsigned char c : text) {
    if (IsUnreserved(c) || (c < 0x80 && keep.find(static_cast<char>(c)) != std::string_view::npos)) {
      r += static_cast<char>(c);
    } else {
      r += '%';
      r += kHex[c >> 4];
      r += kHex[c & 15];
    }
  }
  return r;
}

// Makes one pass, so "%2541" becomes "%41" and no more. An incomplete or wrong escape, as in
// "100%" or "%2G", stays as text, and "+" is not turned into a space.
std::string PercentDecode(std::string_view text) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string r;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      r += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else {
      r += text[i];
    }
  }
  return r;
}

TUrl ParseUrl(std::string_view raw) {
  TUrl u;
  std::string text;
  for (unsigned char c : Trim(raw)) {
    if (c == '\t' || c == '\n' || c == '\r') continue;  // dropped, as browsers do
    if (c == '\\') c = '/';
    if (IsUrlChar(c)) {
      text += static_cast<char>(c);
    } else {
      text += PercentEncode(std::string_view(reinterpret_cast<const char*>(&c), 1));
    }
  }
  std::string_view s = text;
  // Cut first, because a fragment may itself contain ":", "/" and "?".
  size_t hash = s.find('#');
  if (hash != std::string_view::npos) {
    u.HasFragment = true;
    u.Fragment = s.substr(hash + 1);
    s = s.substr(0, hash);
  }
  size_t colon = s.find(':');
  size_t firstDelim = s.find_first_of("/?");
  // The colon must come before any "/" or "?", so "a/b:c" remains a path. When neither is present,
  // firstDelim is npos, which is larger than any position.
  if (colon != std::string_view::npos && colon < firstDelim && ValidScheme(s.substr(0, colon))) {
    u.Scheme = Lower(s.substr(0, colon));
    s = s.substr(colon + 1);
  }
  // Taken off before the authority is sought, so that a slash inside the query, as in "//h?x=/a",
  // is not read as the start of the path.
  size_t q = s.find('?');
  if (q != std::string_view::npos) {
    u.HasQuery = true;
    u.Query = s.substr(q + 1);
    s = s.substr(0, q);
  }
  if (s.substr(0, 2) == "//") {
    u.HasAuthority = true;
    s = s.substr(2);
    size_t end = s.find('/');
    std::string_view auth = s.substr(0, end);
    s = end == std::string_view::npos ? std::string_view() : s.substr(end);
    // The last "@" divides, so the user info may hold one itself.
    size_t at = auth.rfind('@');
    if (at != std::string_view::npos) {
      u.UserInfo = auth.substr(0, at);
      auth = auth.substr(at + 1);
    }
    size_t portColon = auth.rfind(':');
    size_t bracket = auth.rfind(']');
    // Colons inside brackets belong to an IPv6 host: "[::1]" has no port, while "[::1]:80" has
    // port 80.
    if (portColon != std::string_view::npos && (bracket == std::string_view::npos || portColon > bracket)) {
      u.Port = auth.substr(portColon + 1);
      auth = auth.substr(0, portColon);
      // A port with anything but digits ends the parse before Valid is set to true; host and path
      // are not filled in then. An empty port passes.
      if (!std::all_of(u.Port.begin(), u.Port.end(), [](char c) { return c >= '0' && c <= '9'; })) return u;
    }
    u.Host = Lower(auth);
  }
  u.Path = s;
  if ((u.Scheme == "http" || u.Scheme == "https") && u.HasAuthority && u.Path.empty()) u.Path = "/";
  u.Valid = true;
  return u;
}

// Tests HasQuery rather than the text, so an empty query keeps its "?". A port left empty, as in
// "h:", loses its colon.
std::string TUrl::WithoutFragment() const {
  std::string r;
  if (!Scheme.empty()) r += Scheme + ":";
  if (HasAuthority) {
    r += "//";
    if (!UserInfo.empty()) r += UserInfo + "@";
    r += Host;
    if (!Port.empty()) r += ":" + Port;
  }
  r += Path;
  if (HasQuery) r += "?" + Query;
  return r;
}

std::string TUrl::ToString() const { return HasFragment ? WithoutFragment() + "#" + Fragment : WithoutFragment(); }

int TUrl::PortNumber() const {
  // ParseUrl has admitted digits only, and five of them fit an int, so stoi cannot throw. Longer
  // ports give 0, as does a scheme without a known default.
  if (!Port.empty()) return Port.size() > 5 ? 0 : std::stoi(Port);
  if (Scheme == "http") return 80;
  if (Scheme == "https") return 443;
  return 0;
}

TUrl ResolveUrl(const TUrl& base, std::string_view refText) {
  TUrl r = ParseUrl(refText);
  if (!r.Valid) return r;
  // A reference with its own scheme takes nothing from the base, so it resolves even when the base
  // is not valid.
  if (!r.Scheme.empty()) {
    r.Path = RemoveDotSegments(r.Path);
    if ((r.Scheme == "http" || r.Scheme == "https") && r.HasAuthority && r.Path.empty()) r.Path = "/";
    return r;
  }
  TUrl t;
  t.Valid = base.Valid;
  t.Scheme = base.Scheme;
  // The fragment comes from the reference alone; the base's is dropped.
  t.HasFragment = r.HasFragment;
  t.Fragment = r.Fragment;
  if (r.HasAuthority) {
    t.HasAuthority = true;
    t.UserInfo = r.UserInfo;
    t.Host = r.Host;
    t.Port = r.Port;
    t.Path = RemoveDotSegments(r.Path);
    t.HasQuery = r.HasQuery;
    t.Query = r.Query;
  } else {
    t.HasAuthority = base.HasAuthority;
    t.UserInfo = base.UserInfo;
    t.Host = base.Host;
    t.Port = base.Port;
    if (r.Path.empty()) {
      t.Path = base.Path;
      // An empty path keeps the base's path, and its query too unless the reference brings one,
      // even an empty one.
      t.HasQuery = r.HasQuery || base.HasQuery;
      t.Query = r.HasQuery ? r.Query : base.Query;
    } else {
      t.Path = RemoveDotSegments(r.Path[0] == '/' ? r.Path : MergePaths(base, r.Path));
      t.HasQuery = r.HasQuery;
      t.Query = r.Query;
    }
  }
  if ((t.Scheme == "http" || t.Scheme == "https") && t.HasAuthority && t.Path.empty()) t.Path = "/";
  return t;
}

// Returns an empty string when the result is not valid.
std::string ResolveUrl(std::string_view base, std::string_view ref) {
  TUrl r = ResolveUrl(ParseUrl(base), ref);
  return r.Valid ? r.ToString() : std::string();
}

// Compares exactly, so it expects the lowercase scheme that ParseUrl produces.
bool IsFollowedScheme(std::string_view scheme) { return scheme == "http" || scheme == "https" || scheme == "file"; }

std::string NormalizeTypedAddress(std::string_view typed) {
  std::string_view t = Trim(typed);
  if (t.empty()) return {};
  if (t[0] == '/') return PathToFileUrl(t);
  TUrl u = ParseUrl(t);
  // "localhost:8080/x" parses with the scheme "localhost": a scheme is only taken as one
  // when "//" follows it or it is one this view or a browser knows by name.
  bool schemeLike = !u.Scheme.empty() &&
      (u.HasAuthority || u.Scheme == "mailto" || u.Scheme == "javascript" || u.Scheme == "about" ||
       u.Scheme == "data" || u.Scheme == "file");
  if (schemeLike) return u.ToString();
  return ParseUrl("http://" + std::string(t)).ToString();
}

std::string LastPathSegment(std::string_view address) {
  TUrl u = ParseUrl(address);
  size_t slash = u.Path.rfind('/');
  return slash == std::string::npos ? u.Path : u.Path.substr(slash + 1);
}

std::string FileUrlToPath(std::string_view address) {
  TUrl u = ParseUrl(address);
  if (!u.Valid || u.Scheme != "file") return {};
  return PercentDecode(u.Path);
}

std::string PathToFileUrl(std::string_view path) { return "file://" + PercentEncode(path, "/:@!$&'()*+,;="); }

}  // namespace net
