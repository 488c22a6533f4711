// Web addresses: RFC 3986 parsing, resolution of a reference against a base (dot segments
// removed), UTF-8 percent-encoding, and the typed-address rule of the address box. Pure
// functions on values; any thread. Nothing raises but std::bad_alloc: an address that does
// not parse is reported by TUrl::Valid.
#pragma once

#include <string>
#include <string_view>

namespace net {

// One absolute or relative address, split into its components. The Has… flags tell an
// empty component ("http://h/?") from an absent one ("http://h/").
struct TUrl {
  bool Valid = false;
  std::string Scheme;  // lower case, without ":"
  bool HasAuthority = false;
  std::string UserInfo, Host, Port;  // Host lower case
  std::string Path;
  bool HasQuery = false;
  std::string Query;  // without "?"
  bool HasFragment = false;
  std::string Fragment;  // without "#"

  // The address as text, from its components.
  std::string ToString() const;
  // The address without its fragment.
  std::string WithoutFragment() const;
  // The port as a number: the given one, else the scheme's (80, 443), else 0.
  int PortNumber() const;
};

// Splits Text (surrounding white space removed) into its components. Characters outside
// the URL characters (space, non-ASCII bytes of UTF-8, …) are percent-encoded first.
TUrl ParseUrl(std::string_view Text);

// The reference Ref resolved against the absolute Base (RFC 3986 section 5.2), dot
// segments removed. An absolute Ref stands as it is (its dot segments removed).
TUrl ResolveUrl(const TUrl& Base, std::string_view Ref);
std::string ResolveUrl(std::string_view Base, std::string_view Ref);

// Percent-encodes every byte of Text that is not unreserved and not in Keep (so "/" can
// stay in a path). Bytes are taken as they are: callers hand UTF-8 in.
std::string PercentEncode(std::string_view Text, std::string_view Keep = "");
// Decodes %XX escapes; malformed escapes stay as they are. "+" stays "+".
std::string PercentDecode(std::string_view Text);

// The schemes the view follows: http, https and file.
bool IsFollowedScheme(std::string_view Scheme);

// What the address box makes of a typed address: "http://" is put before one without a
// scheme ("example.org/a" → "http://example.org/a"); a path that starts with "/" becomes a
// file: address.
std::string NormalizeTypedAddress(std::string_view Typed);

// The last path segment of Address, without query and fragment ("" when the path ends in "/").
std::string LastPathSegment(std::string_view Address);

// A file: address as the local path it names (percent-decoded); "" for other schemes.
std::string FileUrlToPath(std::string_view Address);
// A local absolute path as a file: address.
std::string PathToFileUrl(std::string_view Path);

}  // namespace net
