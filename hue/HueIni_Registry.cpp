// The registry form of the settings store. Keys are registry keys below the base key
// `Path`; values are typed registry values.
#include "hue/HueIni_Registry.h"

#include <cstring>
#include <vector>

#include "hue/HueStrUtils.h"
#include "platform/core/Registry.h"

namespace {

// Current user is the fallback for every root type without a case of its own.
HKEY RootHandle(TRegRootType Root) {
  switch (Root) {
    case rrtHKEY_CLASSES_ROOT: return HKEY_CLASSES_ROOT;
    case rrtHKEY_LOCAL_MACHINE: return HKEY_LOCAL_MACHINE;
    case rrtHKEY_USERS: return HKEY_USERS;
    case rrtHKEY_CURRENT_CONFIG: return HKEY_CURRENT_CONFIG;
    default: return HKEY_CURRENT_USER;
  }
}

// "a\\b\" → "a\b": registry paths without empty components or a leading "\".
std::string Normalize(std::string_view Path) {
  std::string out;
  std::size_t start = 0;
  // The bound includes Path.size() because start may land there after a trailing "\"; that pass
  // finds an empty component, adds nothing and ends the loop.
  while (start <= Path.size()) {
    std::size_t end = Path.find('\\', start);
    if (end == std::string_view::npos) end = Path.size();
    if (end > start) {
      if (!out.empty()) out += '\\';
      out += Path.substr(start, end - start);
    }
    start = end + 1;
  }
  return out;
}

// Matches whole components and ignores case: "App" is a prefix of "app\Ui" but not of "Apple".
// Both paths are expected in the form Normalize gives.
bool StartsWithPath(std::string_view Path, std::string_view Prefix) {
  if (Prefix.empty()) return true;
  if (Path.size() < Prefix.size() || !SameText(Path.substr(0, Prefix.size()), Prefix)) return false;
  return Path.size() == Prefix.size() || Path[Prefix.size()] == '\\';
}

}  // namespace

// Owns at most one open key. Path describes Current, and Open is the one place that sets either to
// a new key, so the two move together.
struct THueIniRegistry::TState {
  HKEY Root = HKEY_CURRENT_USER;
  HKEY Current = nullptr;
  std::string Path;  // of the open key, normalized
  bool LazyWrite = true;

  ~TState() { Close(); }

  void Close() {
    if (Current) {
      // Without lazy writing, changes are forced to disk whenever the key is closed, which also
      // happens on each move to another key.
      if (!LazyWrite) RegFlushKey(Current);
      RegCloseKey(Current);
      Current = nullptr;
    }
  }

  // Does not touch the open key. The handle belongs to the caller, who has to close it or, as Open
  // does, keep it in Current.
  HKEY OpenHandle(const std::string& RegPath, bool Create) const {
    HKEY key = nullptr;
    LONG r = Create ? RegCreateKeyExA(Root, RegPath.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                      nullptr, &key, nullptr)
                    : RegOpenKeyExA(Root, RegPath.c_str(), 0, KEY_ALL_ACCESS, &key);
    return r == ERROR_SUCCESS ? key : nullptr;
  }

  // Opens a key by its full path; the open key stays as it was on failure.
  bool Open(const std::string& RegPath, bool Create) {
    std::string path = Normalize(RegPath);
    HKEY key = OpenHandle(path, Create);
    if (key == nullptr) return false;
    // The old key is closed only once the new one is open; closing it earlier would leave no open
    // key after a failure.
    Close();
    Current = key;
    Path = path;
    return true;
  }

  // The first call asks for the size alone and the second fetches the bytes. If the value grows in
  // between, the second call fails and so does the query. The last resize trims the buffer to what
  // was really delivered.
  bool Query(const std::string& Name, DWORD& Type, std::vector<BYTE>& Data) const {
    if (Current == nullptr) return false;
    DWORD size = 0;
    if (RegQueryValueExA(Current, Name.c_str(), nullptr, &Type, nullptr, &size) != ERROR_SUCCESS) return false;
    Data.assign(size, 0);
    if (RegQueryValueExA(Current, Name.c_str(), nullptr, &Type, Data.data(), &size) != ERROR_SUCCESS) return false;
    Data.resize(size);
    return true;
  }

  bool Set(const std::string& Name, DWORD Type, const void* Data, std::size_t Size) const {
    return Current &&
        RegSetValueExA(Current, Name.c_str(), 0, Type, static_cast<const BYTE*>(Data), static_cast<DWORD>(Size)) ==
        ERROR_SUCCESS;
  }

  // Returns a finished copy of the names, so a caller such as ClearKey can delete subkeys without
  // shifting the indexes of a running enumeration.
  std::vector<std::string> SubKeys() const {
    std::vector<std::string> names;
    for (DWORD i = 0; Current; ++i) {
      char name[1024];
      // Set anew on each pass, because the call replaces the buffer size with the length of the
      // name it found.
      DWORD length = sizeof name;
      if (RegEnumKeyExA(Current, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      names.emplace_back(name, length);
    }
    return names;
  }

  std::vector<std::string> ValueNames() const {
    std::vector<std::string> names;
    for (DWORD i = 0; Current; ++i) {
      char name[16384];
      DWORD length = sizeof name;
      if (RegEnumValueA(Current, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      names.emplace_back(name, length);
    }
    return names;
  }
};

namespace {

// Stored text may or may not carry its terminator; either way the result ends before the first
// NUL, or with the data when there is none.
std::string TextOf(const std::vector<BYTE>& Data) {
  std::string text(Data.begin(), Data.end());
  std::size_t nul = text.find('\0');
  if (nul != std::string::npos) text.erase(nul);
  return text;
}

// The bytes "a", NUL, "b", NUL, NUL give the lines "a" and "b". A last line without its NUL is
// still taken.
std::vector<std::string> LinesOf(const std::vector<BYTE>& Data) {
  std::vector<std::string> lines;
  std::string text(Data.begin(), Data.end());
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t nul = text.find('\0', start);
    if (nul == std::string::npos) nul = text.size();
    if (nul == start) break;  // the final empty string ends the list
    lines.push_back(text.substr(start, nul - start));
    start = nul + 1;
  }
  return lines;
}

}  // namespace

// Remembers the open key of an operation's caller and reopens it afterwards.
class TRegKeySaver {
public:
  // FPathRef follows the live path of the open key while FSaved is a copy, so the destructor can
  // tell whether the operation moved. Path has to outlive this object.
  explicit TRegKeySaver(THueIniRegistry& Registry, std::string& Path)
      : FRegistry(Registry), FPathRef(Path), FSaved(Path) {}
  ~TRegKeySaver() {
    // The "\" in front keeps the key from being empty when the saved path was the root itself;
    // OpenKey would take an empty key as "stay here". Going through OpenKey also brings the
    // store's current path back in line. If the saved key is gone, the reopening fails and the key
    // the operation opened stays open.
    if (FPathRef != FSaved) FRegistry.OpenKey("\\" + FSaved, false, true);
  }

private:
  THueIniRegistry& FRegistry;
  std::string& FPathRef;
  std::string FSaved;
};

THueIniRegistry::THueIniRegistry(THueIniFile& Store) : FStore(Store), FState(std::make_unique<TState>()) {
  FState->Root = RootHandle(Store.FRegRoot);
  FState->LazyWrite = Store.FLazyWrite;
  if (Store.FPath.empty()) Store.FPath = "\\SOFTWARE";
  // Root has to be set before this, since Open works below it. If opening fails, the state's path
  // is still empty and UpdateStorePath sets the store's current path to "\".
  FState->Open(Store.FPath + "\\" + Store.FCurrentPath, true);
  UpdateStorePath();
}

// Defined here, where TState is a complete type, as the deletion of FState requires.
THueIniRegistry::~THueIniRegistry() = default;

// Derives the store's current path from the open key. With the base "\SOFTWARE\App", the open key
// "SOFTWARE\App\Ui" gives "\Ui" and the base itself gives "\". A key outside the base keeps its
// whole path.
void THueIniRegistry::UpdateStorePath() {
  std::string base = Normalize(FStore.FPath);
  std::string path = FState->Path;
  if (StartsWithPath(path, base)) path.erase(0, base.size());
  path = Normalize(path);
  FStore.FCurrentPath = "\\" + path;
}

// "SOFTWARE\App\" becomes "\SOFTWARE\App", and an empty value becomes "\", the root. If the key
// cannot be opened or created, the old base and the open key both stay. FPath is set before
// UpdateStorePath, which measures from it.
void THueIniRegistry::SetBasePath(const std::string& Value) {
  std::string path = Value;
  if (!path.empty() && path.back() == '\\') path.pop_back();
  if (path.empty()) path = "\\";
  if (path.front() != '\\') path.insert(0, "\\");
  if (!FState->Open(path, true)) return;
  FStore.FPath = path;
  UpdateStorePath();
}

// Takes effect the next time a key is closed, so it also covers writes already made to the key now
// open.
void THueIniRegistry::SetLazyWrite(bool Value) { FState->LazyWrite = Value; }

// A leading "\" counts from the base key, anything else from the open key. With the base
// "\SOFTWARE\App" and "SOFTWARE\App\Ui" open, "\Net" gives "SOFTWARE\App\Net" and "Net" gives
// "SOFTWARE\App\Ui\Net".
std::string THueIniRegistry::FullPath(const std::string& Key) const {
  if (!Key.empty() && Key.front() == '\\') return Normalize(FStore.FPath + "\\" + Key);
  return Normalize(FState->Path + "\\" + Key);
}

// An empty Key means the key already open and succeeds if there is one. FromRoot bypasses the
// base, which TRegKeySaver needs because the path it saved is already a full one. On failure the
// open key and the store's path stay as they were.
bool THueIniRegistry::OpenKey(const std::string& Key, bool CanCreate, bool FromRoot) {
  if (Key.empty()) return FState->Current != nullptr;
  std::string path = FromRoot ? Normalize(Key) : FullPath(Key);
  if (!FState->Open(path, CanCreate)) return false;
  UpdateStorePath();
  return true;
}

bool THueIniRegistry::OpenKey(const std::string& Key, bool CanCreate) { return OpenKey(Key, CanCreate, false); }

bool THueIniRegistry::KeyExists(const std::string& Key) {
  // A handle of its own is used, so the test moves neither the open key nor the store's current
  // path.
  HKEY key = FState->OpenHandle(Key.empty() ? FState->Path : FullPath(Key), false);
  if (key == nullptr) return false;
  RegCloseKey(key);
  return true;
}

bool THueIniRegistry::ReadBool(const std::string& Key, const std::string& Name, bool Default, bool& Value) {
  int v;
  // Default is applied here and not passed on, because ReadInteger works with an int; the 0 handed
  // over is never used as a result.
  bool found = ReadInteger(Key, Name, 0, v);
  Value = found ? v != 0 : Default;
  return found;
}

bool THueIniRegistry::ReadInteger(const std::string& Key, const std::string& Name, int Default, int& Value) {
  TRegKeySaver saver(*this, FState->Path);
  DWORD type;
  std::vector<BYTE> data;
  // Only a four-byte REG_DWORD counts; a number stored as text gives the default. Stored
  // 0xFFFFFFFF reads as -1.
  if (OpenKey(Key, false) && FState->Query(Name, type, data) && type == REG_DWORD && data.size() == 4) {
    DWORD v;
    std::memcpy(&v, data.data(), 4);
    Value = static_cast<int>(v);
    return true;
  }
  Value = Default;
  return false;
}

// Unlike the other readers this one converts: several strings are joined into one text, a
// REG_DWORD becomes a signed decimal number and binary data becomes hex text. Any other type, or a
// REG_DWORD of the wrong size, gives Default.
bool THueIniRegistry::ReadString(const std::string& Key, const std::string& Name, const std::string& Default,
                                 std::string& Value) {
  TRegKeySaver saver(*this, FState->Path);
  DWORD type;
  std::vector<BYTE> data;
  if (OpenKey(Key, false) && FState->Query(Name, type, data)) {
    switch (type) {
      case REG_SZ:
      case REG_EXPAND_SZ: Value = TextOf(data); return true;
      case REG_MULTI_SZ: {
        std::string text;
        std::vector<std::string> lines = LinesOf(data);
        for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\r\n" : "") + lines[i];
        Value = text;
        return true;
      }
      case REG_DWORD:
        if (data.size() == 4) {
          DWORD v;
          std::memcpy(&v, data.data(), 4);
          Value = IntToStr(static_cast<std::int32_t>(v));
          return true;
        }
        break;
      case REG_BINARY: Value = BinaryToHexText(data.data(), static_cast<int>(data.size())); return true;
    }
  }
  Value = Default;
  return false;
}

bool THueIniRegistry::ReadMultiString(const std::string& Key, const std::string& Name, TStrings& Strings) {
  TRegKeySaver saver(*this, FState->Path);
  DWORD type;
  std::vector<BYTE> data;
  // All checks come before Clear, so Strings keeps its contents when the value is not there or has
  // another type.
  if (!OpenKey(Key, false) || !FState->Query(Name, type, data) || type != REG_MULTI_SZ) return false;
  Strings.BeginUpdate();
  Strings.Clear();
  for (const std::string& line : LinesOf(data)) Strings.Add(line);
  Strings.EndUpdate();
  return true;
}

// Size is the room in Buffer on entry and the stored length on return. With 10 bytes stored and
// Size 4, the result is false and Size becomes 10, so the caller can retry with a larger buffer.
// The other failures leave Size alone.
bool THueIniRegistry::ReadBinary(const std::string& Key, const std::string& Name, void* Buffer, int& Size) {
  TRegKeySaver saver(*this, FState->Path);
  DWORD type;
  std::vector<BYTE> data;
  if (!OpenKey(Key, false) || !FState->Query(Name, type, data) || type != REG_BINARY) return false;
  int stored = static_cast<int>(data.size());
  if (Size < stored) {
    Size = stored;
    return false;
  }
  if (stored > 0) std::memcpy(Buffer, data.data(), data.size());
  Size = stored;
  return true;
}

bool THueIniRegistry::WriteBool(const std::string& Key, const std::string& Name, bool Value) {
  // A simple store refuses booleans, string lists and binary data; WriteInteger and WriteString
  // have no such check.
  if (FStore.FSimple) return false;
  return WriteInteger(Key, Name, Value ? 1 : 0);
}

bool THueIniRegistry::WriteInteger(const std::string& Key, const std::string& Name, int Value) {
  TRegKeySaver saver(*this, FState->Path);
  auto v = static_cast<DWORD>(Value);
  // Writers open the key with creation allowed, so writing to a missing key creates it, while the
  // Read methods pass false.
  return OpenKey(Key, true) && FState->Set(Name, REG_DWORD, &v, 4);
}

bool THueIniRegistry::WriteString(const std::string& Key, const std::string& Name, const std::string& Value) {
  TRegKeySaver saver(*this, FState->Path);
  // Cuts at the first NUL, where a reader of the value would stop anyway. Without one, find
  // returns npos and substr takes the whole text.
  std::string text = Value.substr(0, Value.find('\0'));
  // The size includes the terminator, so "ab" is stored as three bytes.
  return OpenKey(Key, true) && FState->Set(Name, REG_SZ, text.c_str(), text.size() + 1);
}

bool THueIniRegistry::WriteMultiString(const std::string& Key, const std::string& Name, const TStrings& Strings) {
  if (FStore.FSimple) return false;
  TRegKeySaver saver(*this, FState->Path);
  std::string data;
  for (int i = 0; i < Strings.Count(); ++i) {
    std::string line = Strings.Get(i);
    data += line.substr(0, line.find('\0'));
    data += '\0';
  }
  // The extra NUL ends the list: "a" and "b" are stored as five bytes, and an empty list as a
  // single NUL.
  data += '\0';
  return OpenKey(Key, true) && FState->Set(Name, REG_MULTI_SZ, data.data(), data.size());
}

bool THueIniRegistry::WriteBinary(const std::string& Key, const std::string& Name, const void* Buffer, int Size) {
  if (FStore.FSimple) return false;
  TRegKeySaver saver(*this, FState->Path);
  // A null Buffer or a negative Size writes an empty value instead of failing.
  std::size_t size = (Buffer == nullptr || Size < 0) ? 0 : static_cast<std::size_t>(Size);
  return OpenKey(Key, true) && FState->Set(Name, REG_BINARY, Buffer, size);
}

bool THueIniRegistry::EnumSubKeys(const std::string& Key, TStrings& List) {
  TRegKeySaver saver(*this, FState->Path);
  // Creation is allowed here, so listing a missing key creates it and succeeds with nothing added.
  // Names are appended to whatever List already holds.
  if (!OpenKey(Key, true)) return false;
  for (const std::string& name : FState->SubKeys()) List.Add(name);
  return true;
}

// A value that shares its name with a subkey, ignoring case, is left out. Delete treats such a
// pair as one as well and removes the value along with the key.
bool THueIniRegistry::EnumValues(const std::string& Key, TStrings& List) {
  TRegKeySaver saver(*this, FState->Path);
  if (!OpenKey(Key, true)) return false;
  std::vector<std::string> keys = FState->SubKeys();
  for (const std::string& name : FState->ValueNames()) {
    bool isKey = false;
    for (const std::string& k : keys) isKey = isKey || SameText(k, name);
    if (!isKey) List.Add(name);
  }
  return true;
}

// Empties the key but keeps it. Both name lists are complete before their deletions begin.
bool THueIniRegistry::ClearKey(const std::string& Key) {
  TRegKeySaver saver(*this, FState->Path);
  if (!OpenKey(Key, false)) return false;
  for (const std::string& name : FState->SubKeys()) RegDeleteTreeA(FState->Current, name.c_str());
  for (const std::string& name : FState->ValueNames()) RegDeleteValueA(FState->Current, name.c_str());
  return true;
}

bool THueIniRegistry::Delete(const std::string& Key, const std::string& Name) {
  // With a Name only that value goes; with an empty Name the key itself goes, with everything
  // below it.
  if (!Name.empty()) {
    TRegKeySaver saver(*this, FState->Path);
    return OpenKey(Key, false) && RegDeleteValueA(FState->Current, Name.c_str()) == ERROR_SUCCESS;
  }
  std::string target = Normalize(FStore.FPath + "\\" + FStore.FullKey(Key));
  if (target == Normalize(FStore.FPath)) return false;  // never the base key itself
  // The open key may lie inside the one that goes: step out to its parent first.
  if (StartsWithPath(FState->Path, target)) {
    // For the target "SOFTWARE\App\Ui" the last "\" is at 12, so "SOFTWARE\App" is opened. A
    // target without "\" leads to the root.
    std::size_t cut = target.rfind('\\');
    FState->Open(cut == std::string::npos ? std::string() : target.substr(0, cut), false);
    UpdateStorePath();
  }
  bool deleted = RegDeleteTreeA(FState->Root, target.c_str()) == ERROR_SUCCESS;
  // A value of the key's name under its parent goes too.
  std::string parent = FStore.ExtractParentKey(Key);
  std::string name = FStore.ExtractKeyName(Key);
  HKEY key = FState->OpenHandle(parent.empty() ? FState->Path : FullPath(parent), false);
  if (key) {
    RegDeleteValueA(key, name.c_str());
    RegCloseKey(key);
  }
  // Reports only whether the key's tree was deleted; removing the value of the same name does not
  // change the result.
  return deleted;
}

bool THueIniRegistry::RenameValue(const std::string& Key, const std::string& Name, const std::string& NewName) {
  TRegKeySaver saver(*this, FState->Path);
  DWORD type, otherType;
  std::vector<BYTE> data, other;
  // The second query only tests whether NewName is taken, so an existing value is never
  // overwritten, and renaming a value to its own name returns false.
  if (!OpenKey(Key, false) || !FState->Query(Name, type, data) || FState->Query(NewName, otherType, other))
    return false;
  // The copy is written, with its type unchanged, before the old value is deleted, so a failed
  // write loses nothing.
  if (!FState->Set(NewName, type, data.data(), data.size())) return false;
  RegDeleteValueA(FState->Current, Name.c_str());
  return true;
}
