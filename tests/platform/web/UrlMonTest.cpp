// The URL security and zone managers: the zone of each kind of address, the site, the
// zones' names, reference counting through IUnknown, and bad arguments.
#include <gtest/gtest.h>

#include "platform/web/UrlMon.h"
#include "platform/web/WebDocument.h"
#include "platform/web/WebStrings.h"

using namespace web;

namespace {

// Drives one security manager and one zone manager through their interfaces, each owned by a
// ComPtr for the length of the test. The security manager's checks build on each other: the site
// given at creation is read back, then replaced by null, and the reference count is taken while
// only the ComPtr holds the object.
TEST(UrlMon, ZonesOfAddressesSiteAndReferences) {
  auto* site = reinterpret_cast<IServiceProvider*>(0x1000);  // only compared, never called
  ComPtr<IInternetSecurityManager> security;
  ASSERT_EQ(CoInternetCreateSecurityManager(site, security.Put(), 0), S_OK);
  struct Case {
    const char16_t* Url;
    HRESULT Result;
    DWORD Zone;
  };
  const Case cases[] = {
      {u"file:///home/user/page.html", S_OK, URLZONE_LOCAL_MACHINE},
      {u"http://127.0.0.1:8080/x.html", S_OK, URLZONE_INTRANET},
      {u"http://localhost/", S_OK, URLZONE_INTRANET},
      {u"https://intranet/start", S_OK, URLZONE_INTRANET},
      {u"http://www.example.org/a?b#c", S_OK, URLZONE_INTERNET},
      {u"https://192.168.1.10/", S_OK, URLZONE_INTERNET},
      {u"mailto:someone@example.org", E_INVALIDARG, URLZONE_INTERNET},
      {u"not an address", E_INVALIDARG, URLZONE_INTERNET},
  };
  for (const Case& c : cases) {
    // 99 matches no expected zone, so the comparison also proves that a refused address still gets
    // URLZONE_INTERNET written.
    DWORD zone = 99;
    EXPECT_EQ(security->MapUrlToZone(c.Url, &zone, 0), c.Result) << web::Utf16ToUtf8(c.Url);
    EXPECT_EQ(zone, c.Zone) << web::Utf16ToUtf8(c.Url);
  }
  EXPECT_EQ(security->MapUrlToZone(u"http://h/", nullptr, 0), E_POINTER);
  IServiceProvider* got = nullptr;
  EXPECT_EQ(security->GetSecuritySite(&got), S_OK);
  EXPECT_EQ(got, site);
  EXPECT_EQ(security->SetSecuritySite(nullptr), S_OK);
  // got still holds site from the earlier read, so null here must have been written by this call.
  EXPECT_EQ(security->GetSecuritySite(&got), S_OK);
  EXPECT_EQ(got, nullptr);
  // IUnknown answers for the same object and counts its reference.
  void* unknown = nullptr;
  ASSERT_EQ(security->QueryInterface(IID_IUnknown, &unknown), S_OK);
  // QueryInterface raised the count from 1 to 2; Release returns what remains, the ComPtr's own
  // reference.
  EXPECT_EQ(static_cast<IUnknown*>(unknown)->Release(), 1u);
  // Starts non-null to show that a failed query clears the pointer.
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(security->QueryInterface(IID_IInternetZoneManager, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);

  ComPtr<IInternetZoneManager> zones;
  ASSERT_EQ(CoInternetCreateZoneManager(site, zones.Put(), 0), S_OK);
  std::u16string name;
  EXPECT_EQ(zones->GetZoneDisplayName(URLZONE_INTERNET, name), S_OK);
  EXPECT_EQ(name, u"Internet");
  EXPECT_EQ(zones->GetZoneDisplayName(URLZONE_LOCAL_MACHINE, name), S_OK);
  EXPECT_EQ(name, u"My Computer");
  EXPECT_EQ(zones->GetZoneDisplayName(5, name), E_INVALIDARG);
  IInternetZoneManager* other = nullptr;
  EXPECT_EQ(CoInternetCreateZoneManager(site, &other, 1), E_INVALIDARG);  // reserved must be 0
  EXPECT_EQ(other, nullptr);
}

}  // namespace
