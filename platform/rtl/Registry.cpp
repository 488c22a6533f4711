// TRegIniFile: a registry key read and written as sections and idents, over the core registry
// store.
#include "platform/rtl/Registry.h"

#include <cstdint>
#include <vector>

#include "platform/rtl/SysUtils.h"

// Keeps at most one registry key open and reads or writes values in its subkeys. OpenKey must
// succeed first, as FCurrentKey is the base of the later calls; without it reads give the default
// and writes raise. Reading and writing open a handle of their own for the section and close it
// when done, so only FCurrentKey lives between calls. Integers travel through the string methods
// as decimal text.
TRegIniFile::~TRegIniFile() { CloseKey(); }

void TRegIniFile::SetRootKey(HKEY Value) {
  CloseKey();
  FRootKey = Value;
}

bool TRegIniFile::OpenKey(const std::string& Key, bool CanCreate) {
  CloseKey();
  HKEY k = nullptr;
  LONG rc = CanCreate ? RegCreateKeyExA(FRootKey, Key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                        nullptr, &k, nullptr)
                      : RegOpenKeyExA(FRootKey, Key.c_str(), 0, KEY_ALL_ACCESS, &k);
  if (rc != ERROR_SUCCESS) return false;
  FCurrentKey = k;
  return true;
}

void TRegIniFile::CloseKey() {
  if (FCurrentKey) RegCloseKey(FCurrentKey);
  // Resetting the handle makes a second CloseKey do nothing, which OpenKey and the destructor rely
  // on.
  FCurrentKey = nullptr;
}

bool TryDecimalToInt(const std::string& Text, int& Value) {
  std::size_t i = 0;
  bool negative = false;
  if (i < Text.size() && (Text[i] == '-' || Text[i] == '+')) negative = Text[i++] == '-';
  if (i == Text.size()) return false;
  std::int64_t v = 0;
  for (; i < Text.size(); ++i) {
    if (Text[i] < '0' || Text[i] > '9') return false;
    v = v * 10 + (Text[i] - '0');
    if (v > std::int64_t{1} << 31) return false;  // stops long texts from overflowing
  }
  if (negative) v = -v;
  // The loop lets 2147483648 through because -2147483648 needs that magnitude; without a minus
  // sign it is refused here.
  if (v < INT32_MIN || v > INT32_MAX) return false;
  Value = static_cast<int>(v);
  return true;
}

std::string TRegIniFile::ReadString(const std::string& Section, const std::string& Ident,
                                    const std::string& Default) const {
  if (!FCurrentKey) return Default;
  HKEY k = nullptr;
  if (RegOpenKeyExA(FCurrentKey, Section.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return Default;
  std::string result = Default;
  DWORD type = 0, size = 0;
  // With no buffer this call reports only type and size, so other value types are passed over
  // before any data is read.
  if (RegQueryValueExA(k, Ident.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ)) {
    // The spare byte keeps the buffer from being empty when the size is 0; a null data pointer
    // would make the second call another size query.
    std::vector<BYTE> data(size + 1);
    if (RegQueryValueExA(k, Ident.c_str(), nullptr, &type, data.data(), &size) == ERROR_SUCCESS) {
      std::string text(reinterpret_cast<const char*>(data.data()), size);
      // The stored size counts the terminating NUL.
      while (!text.empty() && text.back() == '\0') text.pop_back();
      result = text;
    }
  }
  RegCloseKey(k);
  return result;
}

int TRegIniFile::ReadInteger(const std::string& Section, const std::string& Ident, int Default) const {
  int value = Default;
  // A text that is no integer, or no text at all, leaves the default.
  std::string text = ReadString(Section, Ident, std::string());
  if (!TryDecimalToInt(text, value)) value = Default;
  return value;
}

void TRegIniFile::WriteString(const std::string& Section, const std::string& Ident, const std::string& Value) {
  HKEY k = nullptr;
  // The tests run in this order so that k is opened, and later closed, only under an open key.
  bool ok = FCurrentKey &&
      RegCreateKeyExA(FCurrentKey, Section.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &k,
                      nullptr) == ERROR_SUCCESS;
  if (ok) {
    // The size includes the terminating NUL, as REG_SZ data should; ReadString strips it again.
    ok = RegSetValueExA(k, Ident.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(Value.c_str()),
                        static_cast<DWORD>(Value.size() + 1)) == ERROR_SUCCESS;
    RegCloseKey(k);
  }
  if (!ok) throw Exception("Failed to write '" + Ident + "'");
}

void TRegIniFile::WriteInteger(const std::string& Section, const std::string& Ident, int Value) {
  WriteString(Section, Ident, std::to_string(Value));
}
