// The URL security manager and the zone manager: reference-counted COM objects made for a
// host, its service provider. The security manager keeps it as its site and tells the zone
// of an address: file: is the local machine, the loopback host and dotless host names the
// local intranet, any other http/https host the Internet. The zone manager names the zones
// (the service provider it is made with is reserved and not kept).
//
// The site is not reference counted (the host interfaces are plain ones): a host that goes
// while a manager it made may live on sets the manager's site to null first.
#pragma once

#include <string>

#include "platform/core/Com.h"

namespace web {

class IServiceProvider;

enum URLZONE : DWORD {
  URLZONE_LOCAL_MACHINE = 0,
  URLZONE_INTRANET = 1,
  URLZONE_TRUSTED = 2,
  URLZONE_INTERNET = 3,
  URLZONE_UNTRUSTED = 4
};

inline constexpr IID IID_IInternetSecurityManager = {
    0x79EAC9EE, 0xBAF9, 0x11CE, {0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B}};
inline constexpr IID IID_IInternetZoneManager = {
    0x79EAC9EF, 0xBAF9, 0x11CE, {0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B}};

struct IInternetSecurityManager : IUnknown {
  static constexpr const IID& Iid = IID_IInternetSecurityManager;
  virtual HRESULT SetSecuritySite(IServiceProvider* Site) = 0;
  // The site (null when none is set).
  virtual HRESULT GetSecuritySite(IServiceProvider** Site) = 0;
  // The zone of an address; E_INVALIDARG for one that is no address or of another scheme.
  virtual HRESULT MapUrlToZone(const std::u16string& Url, DWORD* Zone, DWORD Flags) = 0;
};

struct IInternetZoneManager : IUnknown {
  static constexpr const IID& Iid = IID_IInternetZoneManager;
  // The zone's display name; E_INVALIDARG for a zone that does not exist.
  virtual HRESULT GetZoneDisplayName(DWORD Zone, std::u16string& Name) = 0;
};

// A new manager holding one reference for the caller (Reserved must be 0).
HRESULT CoInternetCreateSecurityManager(IServiceProvider* Site, IInternetSecurityManager** Manager, DWORD Reserved);
HRESULT CoInternetCreateZoneManager(IServiceProvider* Site, IInternetZoneManager** Manager, DWORD Reserved);

}  // namespace web
