// The process-wide table of registered clipboard format names and their numbers; apart from the
// clipboard so that the Qt-free layers can register formats too.
#include "platform/core/ClipboardFormats.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/CodePages.h"
#include "platform/core/Errors.h"

namespace {

struct ClipboardFormatTable {
  std::mutex Lock;
  std::map<std::string, UINT> ByKey;  // ASCII upper-case name -> number
  std::vector<std::string> Names;  // index = number - 0xC000, as first registered
};

ClipboardFormatTable& FormatTable() {
  // Never destroyed: formats may be registered from module start-up to the very end.
  static auto* table = new ClipboardFormatTable;
  return *table;
}

constexpr UINT FirstRegisteredFormat = 0xC000;

}  // namespace

UINT RegisterClipboardFormatA(LPCSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string key(name);
  std::transform(key.begin(), key.end(), key.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
  auto& t = FormatTable();
  std::lock_guard lock(t.Lock);
  auto it = t.ByKey.find(key);
  if (it != t.ByKey.end()) return it->second;
  if (t.Names.size() > 0xFFFF - FirstRegisteredFormat) return 0;
  UINT id = FirstRegisteredFormat + static_cast<UINT>(t.Names.size());
  t.Names.emplace_back(name);
  t.ByKey.emplace(std::move(key), id);
  return id;
}

UINT RegisterClipboardFormatW(LPCWSTR name) {
  if (!name) return RegisterClipboardFormatA(nullptr);
  std::string utf8 = WideToAnsi(name);
  return RegisterClipboardFormatA(utf8.c_str());
}

int GetClipboardFormatNameA(UINT format, LPSTR buffer, int size) {
  auto& t = FormatTable();
  std::string name;
  {
    std::lock_guard lock(t.Lock);
    if (format < FirstRegisteredFormat || format - FirstRegisteredFormat >= t.Names.size()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    name = t.Names[format - FirstRegisteredFormat];
  }
  if (!buffer || size <= 0) return 0;
  std::size_t n = std::min<std::size_t>(name.size(), static_cast<std::size_t>(size - 1));
  std::memcpy(buffer, name.data(), n);
  buffer[n] = 0;
  return static_cast<int>(n);
}
