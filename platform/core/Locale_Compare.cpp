// lstrcmpi over the locale's collation; apart from Locale.cpp so that a caller of the compare alone
// does not pull in the locale tables.
#include <string_view>

#include "platform/core/Locale.h"

namespace {

int LstrcmpiResult(int compared) { return compared == 0 ? 0 : compared - CSTR_EQUAL; }

}  // namespace

int lstrcmpiW(LPCWSTR a, LPCWSTR b) {
  return LstrcmpiResult(CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a ? std::u16string_view(a) : u"",
                                       b ? std::u16string_view(b) : u""));
}

int lstrcmpiA(LPCSTR a, LPCSTR b) {
  return LstrcmpiResult(
      CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a ? std::string_view(a) : "", b ? std::string_view(b) : ""));
}
