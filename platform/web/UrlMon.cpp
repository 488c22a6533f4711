// The URL security and zone managers a host gets for its addresses: file: is the local machine, the
// rest the internet.
#include "platform/web/UrlMon.h"

#include "platform/net/Urls.h"
#include "platform/web/WebDocument.h"
#include "platform/web/WebStrings.h"

namespace web {

namespace {

// Sorts addresses into zones by scheme and host alone and gives zones their display names. The two
// factory functions at the end are how callers get these objects. The security manager stores its
// site only to hand it back, so no mapping depends on it, and the zone manager has no state.
class TSecurityManager final : public ComObject<IInternetSecurityManager> {
public:
  explicit TSecurityManager(IServiceProvider* Site) : FSite(Site) {}
  HRESULT SetSecuritySite(IServiceProvider* Site) override {
    FSite = Site;
    return S_OK;
  }
  HRESULT GetSecuritySite(IServiceProvider** Site) override {
    if (!Site) return E_POINTER;
    *Site = FSite;
    return S_OK;
  }
  HRESULT MapUrlToZone(const std::u16string& Url, DWORD* Zone, DWORD) override {
    if (!Zone) return E_POINTER;
    *Zone = URLZONE_INTERNET;
    net::TUrl url = net::ParseUrl(Utf16ToUtf8(Url));
    if (!url.Valid) return E_INVALIDARG;
    std::string scheme = AsciiLower(url.Scheme);
    if (scheme == "file") {
      *Zone = URLZONE_LOCAL_MACHINE;
      return S_OK;
    }
    if (scheme != "http" && scheme != "https") return E_INVALIDARG;
    std::string host = AsciiLower(url.Host);
    // The loopback host and names without a dot are this network's own.
    bool loopback = host == "localhost" || host.rfind("127.", 0) == 0 || host == "[::1]" || host == "::1";
    bool dotless = host.find('.') == std::string::npos && host.find(':') == std::string::npos;
    *Zone = loopback || dotless ? URLZONE_INTRANET : URLZONE_INTERNET;
    return S_OK;
  }

private:
  IServiceProvider* FSite;
};

class TZoneManager final : public ComObject<IInternetZoneManager> {
public:
  HRESULT GetZoneDisplayName(DWORD Zone, std::u16string& Name) override {
    static const char16_t* const kNames[] = {u"My Computer", u"Local intranet", u"Trusted sites", u"Internet",
                                             u"Restricted sites"};
    // DWORD is unsigned, so this one test keeps the index within 0 to 4. The names must stay in
    // the order of the URLZONE values.
    if (Zone > URLZONE_UNTRUSTED) return E_INVALIDARG;
    Name = kNames[Zone];
    return S_OK;
  }
};

}  // namespace

HRESULT CoInternetCreateSecurityManager(IServiceProvider* Site, IInternetSecurityManager** Manager, DWORD Reserved) {
  if (!Manager) return E_POINTER;
  *Manager = nullptr;
  // The output is already null here, so a refused call leaves no stale pointer with the caller.
  if (Reserved != 0) return E_INVALIDARG;
  *Manager = new TSecurityManager(Site);
  return S_OK;
}

HRESULT CoInternetCreateZoneManager(IServiceProvider*, IInternetZoneManager** Manager, DWORD Reserved) {
  if (!Manager) return E_POINTER;
  *Manager = nullptr;
  if (Reserved != 0) return E_INVALIDARG;
  *Manager = new TZoneManager();
  return S_OK;
}

}  // namespace web
