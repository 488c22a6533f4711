// Addresses: the reference resolution examples of RFC 3986 section 5.4, percent-encoding,
// the typed-address rule and the image name rule.
#include <gtest/gtest.h>

#include "platform/net/Urls.h"

namespace {

// Checks the address functions on literal strings, with no server or network. Where one function
// has many inputs, a table pairs each input with its expected result and a loop runs through it,
// printing the input when a row fails. A Resolution row is a reference and the absolute address it
// must give against one fixed base, which the test passes and the table does not store.
struct Resolution {
  const char* Ref;
  const char* Expected;
};

// RFC 3986 section 5.4.1 and 5.4.2, against the base "http://a/b/c/d;p?q".
const Resolution kRfcExamples[] = {
    {"g:h", "g:h"},
    {"g", "http://a/b/c/g"},
    {"./g", "http://a/b/c/g"},
    {"g/", "http://a/b/c/g/"},
    {"/g", "http://a/g"},
    {"//g", "http://g/"},
    {"?y", "http://a/b/c/d;p?y"},
    {"g?y", "http://a/b/c/g?y"},
    {"#s", "http://a/b/c/d;p?q#s"},
    {"g#s", "http://a/b/c/g#s"},
    {"g?y#s", "http://a/b/c/g?y#s"},
    {";x", "http://a/b/c/;x"},
    {"g;x", "http://a/b/c/g;x"},
    {"g;x?y#s", "http://a/b/c/g;x?y#s"},
    {"", "http://a/b/c/d;p?q"},
    {".", "http://a/b/c/"},
    {"./", "http://a/b/c/"},
    {"..", "http://a/b/"},
    {"../", "http://a/b/"},
    {"../g", "http://a/b/g"},
    {"../..", "http://a/"},
    {"../../", "http://a/"},
    {"../../g", "http://a/g"},
    {"../../../g", "http://a/g"},
    {"../../../../g", "http://a/g"},
    {"/./g", "http://a/g"},
    {"/../g", "http://a/g"},
    {"g.", "http://a/b/c/g."},
    {".g", "http://a/b/c/.g"},
    {"g..", "http://a/b/c/g.."},
    {"..g", "http://a/b/c/..g"},
    {"./../g", "http://a/b/g"},
    {"./g/.", "http://a/b/c/g/"},
    {"g/./h", "http://a/b/c/g/h"},
    {"g/../h", "http://a/b/c/h"},
    {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
    {"g;x=1/../y", "http://a/b/c/y"},
    {"g?y/./x", "http://a/b/c/g?y/./x"},
    {"g?y/../x", "http://a/b/c/g?y/../x"},
    {"g#s/./x", "http://a/b/c/g#s/./x"},
    {"g#s/../x", "http://a/b/c/g#s/../x"},
    {"http:g", "http:g"},
};

TEST(Urls, ResolvesTheRfcExamples) {
  for (const Resolution& r : kRfcExamples) {
    EXPECT_EQ(net::ResolveUrl("http://a/b/c/d;p?q", r.Ref), r.Expected) << r.Ref;
  }
}

TEST(Urls, SplitsComponentsAndLowersSchemeAndHost) {
  // Spaces around the address are dropped. Scheme and host become lower case, while user name and
  // path keep theirs.
  net::TUrl u = net::ParseUrl("  HTTP://User@Example.ORG:8080/Path/x?q=1#frag ");
  ASSERT_TRUE(u.Valid);
  EXPECT_EQ(u.Scheme, "http");
  EXPECT_EQ(u.UserInfo, "User");
  EXPECT_EQ(u.Host, "example.org");
  EXPECT_EQ(u.PortNumber(), 8080);
  EXPECT_EQ(u.Path, "/Path/x");
  EXPECT_EQ(u.Query, "q=1");
  EXPECT_EQ(u.Fragment, "frag");
  EXPECT_EQ(u.WithoutFragment(), "http://User@example.org:8080/Path/x?q=1");
  // A port with anything but digits makes the whole address invalid.
  EXPECT_FALSE(net::ParseUrl("http://host:80x/").Valid);
  // With no port written, the number comes from the scheme.
  EXPECT_EQ(net::ParseUrl("https://h/").PortNumber(), 443);
}

TEST(Urls, PercentEncodesUtf8AndSpacesInAddresses) {
  // Encoding works on UTF-8 bytes, so one accented letter, C3 A9, becomes two escapes.
  EXPECT_EQ(net::ParseUrl("http://h/a b/\xC3\xA9.html").ToString(), "http://h/a%20b/%C3%A9.html");
  // The second argument lists characters to leave alone, here the slash.
  EXPECT_EQ(net::PercentEncode("a b/\xE2\x82\xAC", "/"), "a%20b/%E2%82%AC");
  // %2F decodes to a slash, but %zz and the cut-off %4 are not valid escapes and stay as written.
  EXPECT_EQ(net::PercentDecode("a%20b%2Fc%zz%4"), "a b/c%zz%4");
}

TEST(Urls, TypedAddressesGetHttpAndOnlyThreeSchemesAreFollowed) {
  const std::pair<const char*, const char*> cases[] = {
      {"example.org", "http://example.org/"},
      {"example.org/a?b", "http://example.org/a?b"},
      {"localhost:8080/x", "http://localhost:8080/x"},
      {"https://h/p", "https://h/p"},
      {"/tmp/page one.html", "file:///tmp/page%20one.html"},
      {"mailto:a@b", "mailto:a@b"},
  };
  // The colon alone does not make a scheme: localhost:8080/x is read as host and port, while
  // mailto:a@b is kept. A bare host also gains the path "/".
  for (const auto& [typed, expected] : cases) EXPECT_EQ(net::NormalizeTypedAddress(typed), expected) << typed;
  EXPECT_TRUE(net::IsFollowedScheme("http"));
  EXPECT_TRUE(net::IsFollowedScheme("https"));
  EXPECT_TRUE(net::IsFollowedScheme("file"));
  EXPECT_FALSE(net::IsFollowedScheme("mailto"));
  EXPECT_FALSE(net::IsFollowedScheme("javascript"));
}

TEST(Urls, LastSegmentDropsQueryAndFragmentAndFileUrlsMapToPaths) {
  EXPECT_EQ(net::LastPathSegment("http://h/img/cover_large_01.jpg?w=1#x"), "cover_large_01.jpg");
  // An address ending in a slash has an empty last segment.
  EXPECT_EQ(net::LastPathSegment("http://h/dir/"), "");
  EXPECT_EQ(net::FileUrlToPath("file:///tmp/a%20b.png"), "/tmp/a b.png");
  // The empty string answers for an address that is not file:, so callers must test for it before
  // using the path.
  EXPECT_EQ(net::FileUrlToPath("http://h/x"), "");
  EXPECT_EQ(net::PathToFileUrl("/tmp/a b.png"), "file:///tmp/a%20b.png");
}

}  // namespace
