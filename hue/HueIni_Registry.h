// The registry form of the settings store: the same operations over the platform's
// registry store, rooted at a base key.
#pragma once

#include <memory>
#include <string>

#include "hue/HueIni.h"

// Owned by its THueIniFile and used only through it, on that store's thread. The results
// mean what the store's own do; a registry key that cannot be opened or made is a false.
class THueIniRegistry {
public:
  explicit THueIniRegistry(THueIniFile& Store);
  ~THueIniRegistry();
  THueIniRegistry(const THueIniRegistry&) = delete;
  THueIniRegistry& operator=(const THueIniRegistry&) = delete;

  void SetBasePath(const std::string& Value);
  void SetLazyWrite(bool Value);

  bool OpenKey(const std::string& Key, bool CanCreate);
  bool KeyExists(const std::string& Key);
  bool ReadBool(const std::string& Key, const std::string& Name, bool Default, bool& Value);
  bool ReadInteger(const std::string& Key, const std::string& Name, int Default, int& Value);
  bool ReadString(const std::string& Key, const std::string& Name, const std::string& Default, std::string& Value);
  bool ReadMultiString(const std::string& Key, const std::string& Name, TStrings& Strings);
  bool ReadBinary(const std::string& Key, const std::string& Name, void* Buffer, int& Size);
  bool WriteBool(const std::string& Key, const std::string& Name, bool Value);
  bool WriteInteger(const std::string& Key, const std::string& Name, int Value);
  bool WriteString(const std::string& Key, const std::string& Name, const std::string& Value);
  bool WriteMultiString(const std::string& Key, const std::string& Name, const TStrings& Strings);
  bool WriteBinary(const std::string& Key, const std::string& Name, const void* Buffer, int Size);
  bool EnumSubKeys(const std::string& Key, TStrings& List);
  bool EnumValues(const std::string& Key, TStrings& List);
  bool ClearKey(const std::string& Key);
  bool Delete(const std::string& Key, const std::string& Name);
  bool RenameValue(const std::string& Key, const std::string& Name, const std::string& NewName);

private:
  friend class TRegKeySaver;
  struct TState;

  // FromRoot: Key is a registry path from the root, not from the base key.
  bool OpenKey(const std::string& Key, bool CanCreate, bool FromRoot);
  std::string FullPath(const std::string& Key) const;
  void UpdateStorePath();

  THueIniFile& FStore;
  std::unique_ptr<TState> FState;
};
