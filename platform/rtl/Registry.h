// A registry key read and written like an initialisation file: a section is a subkey of
// the opened key, an ident a value in it. Strings are REG_SZ; integers are written as
// decimal text. Reading never raises: a missing section or value, a value of another
// type or a text that is no decimal 32-bit integer gives the caller's default.
// UI and worker threads alike, one object per thread.
#pragma once

#include <string>

#include "platform/core/Registry.h"

class TRegIniFile {
public:
  // RootKey starts as HKEY_CURRENT_USER, no key open.
  TRegIniFile() = default;
  ~TRegIniFile();
  TRegIniFile(const TRegIniFile&) = delete;
  TRegIniFile& operator=(const TRegIniFile&) = delete;

  HKEY RootKey() const { return FRootKey; }
  // Closes the open key first.
  void SetRootKey(HKEY Value);
  // Opens Key ('\'-separated, relative to RootKey), creating it when CanCreate; the key
  // opened before is closed. False when it cannot be opened (then no key is open).
  bool OpenKey(const std::string& Key, bool CanCreate);
  void CloseKey();

  std::string ReadString(const std::string& Section, const std::string& Ident, const std::string& Default) const;
  int ReadInteger(const std::string& Section, const std::string& Ident, int Default) const;
  // Create the section when missing. Raise Exception "Failed to write '<Ident>'" when no
  // key is open or the store refuses the value.
  void WriteString(const std::string& Section, const std::string& Ident, const std::string& Value);
  void WriteInteger(const std::string& Section, const std::string& Ident, int Value);

private:
  HKEY FRootKey = HKEY_CURRENT_USER;
  HKEY FCurrentKey = nullptr;
};

// A decimal 32-bit integer: an optional sign and digits only; false for anything else
// (blanks, hexadecimal, an empty text, a value out of range).
bool TryDecimalToInt(const std::string& Text, int& Value);
