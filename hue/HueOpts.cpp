// Option persistence by walking the published properties of the object's class.
#include "hue/HueOpts.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "hue/HueTools.h"
#include "platform/core/Files.h"
#include "platform/core/Registry.h"
#include "platform/core/ScopeGuard.h"
#include "platform/rtl/SysUtils.h"

namespace hue {

// Loads and saves a component's published properties by name, visiting them in sorted order. Each
// run builds one short-lived store chosen by StorageType, and Load and Save then speak only to the
// TOptionStore interface. Load hands the store the current property value, which comes back
// unchanged when nothing usable is stored, and passes the result to the setter. Save needs
// BeginSave before the first write and EndSave after the last, since some stores open their key in
// the first and the profile store writes its file in the second. Freeing the store puts back the
// ini key or closes the registry key.
int ComparePropNames(std::string_view A, std::string_view B) {
  std::size_t n = std::min(A.size(), B.size());
  for (std::size_t i = 0; i < n; ++i) {
    // Clearing bit 0x20 folds "a" (0x61) to "A" (0x41), but it also moves digits: "1" (0x31)
    // becomes 0x11 and so sorts before the letters.
    unsigned a = static_cast<unsigned char>(A[i]) & 0xDF, b = static_cast<unsigned char>(B[i]) & 0xDF;
    if (a != b) return a < b ? -1 : 1;
  }
  return A.size() == B.size() ? 0 : A.size() < B.size() ? -1 : 1;
}

TPropList SortedPropList(const TObject* Instance, TTypeKinds Kinds) {
  TPropList list = GetPropList(Instance, Kinds);
  // Stable, so names that differ only in bit 0x20 stay in the order GetPropList gave them.
  std::stable_sort(list.begin(), list.end(),
                   [](PPropInfo a, PPropInfo b) { return ComparePropNames(a->Name, b->Name) < 0; });
  return list;
}

}  // namespace hue

namespace {

// The store of one Load or Save run.
class TOptionStore {
public:
  virtual ~TOptionStore() = default;
  // Only Save calls this; the registry store therefore opens its key just for reading during Load.
  virtual void BeginSave() {}
  virtual void EndSave() {}
  // Each read leaves Value alone when the store has nothing usable under Name.
  virtual void ReadInteger(const std::string& Name, int& Value) = 0;
  virtual void ReadBoolean(const std::string& Name, bool& Value) = 0;
  virtual void ReadString(const std::string& Name, std::string& Value) = 0;
  virtual void WriteInteger(const std::string& Name, int Value) = 0;
  virtual void WriteString(const std::string& Name, const std::string& Value) = 0;
  // String lists go only to a THueIniFile.
  virtual THueIniFile* IniFile() { return nullptr; }
  virtual void ReadStrings(const std::string& /*Name*/, TStrings& /*Strings*/) {}
  virtual void WriteStrings(const std::string& /*Name*/, const TStrings& /*Strings*/) {}
};

// A THueIniFile: the Storage component or a private one on IniName, values under
// the key Delimiter + IniSection. The store's current key is given back at the end.
class TElIniStore : public TOptionStore {
public:
  TElIniStore(THueIniFile* Storage, const std::string& IniName, const std::string& IniSection) {
    if (Storage == nullptr) {
      // The private store starts from its file, so that loading reads the file and
      // saving keeps the values of others in it. A file it cannot read is never
      // written over.
      own_ = std::make_unique<THueIniFile>();
      own_->SetPath(IniName);
      // An empty name or a missing file counts as a new store, not as a failed read, so its path
      // is kept for the first save.
      DWORD attr = IniName.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesA(IniName.c_str());
      if (attr != INVALID_FILE_ATTRIBUTES && !own_->Load()) own_->SetPath("");
      Storage = own_.get();
    }
    ini_ = Storage;
    // Taken before BeginSave moves the store to the section, so the destructor has the caller's
    // key to go back to.
    previous_ = ini_->CurrentPath();
    section_ = std::string(1, ini_->Delimiter()) + IniSection;
  }
  // Runs before own_ is freed, so ini_ is still valid here. An exception must not leave a
  // destructor, so a failed reopen is dropped.
  ~TElIniStore() override {
    try {
      ini_->OpenKey(previous_, false);
    } catch (const Exception&) {
    }
  }

  void BeginSave() override { ini_->OpenKey(section_, true); }
  void ReadInteger(const std::string& Name, int& Value) override { ini_->ReadInteger(section_, Name, Value, Value); }
  void ReadBoolean(const std::string& Name, bool& Value) override {
    // A value of any other kind ("yes", a string) keeps the current one.
    ini_->ReadBool(section_, Name, Value, Value);
  }
  void ReadString(const std::string& Name, std::string& Value) override {
    const std::string current = Value;
    if (ini_->ReadString(section_, Name, current, Value) || ini_->UseRegistry()) return;
    // A hand-written "1.5" reads as an integer pair; a string setting takes its text.
    THueIniEntry* e = ini_->GetValueEntry(section_, Name);
    if (e != nullptr && e->ValueKind == hvkIntPair) Value = IntPairToStr(e->IntValue, e->IntValue2);
  }
  // The empty key stands for the current one, so writes land in the section only after BeginSave;
  // the reads name section_ themselves.
  void WriteInteger(const std::string& Name, int Value) override { ini_->WriteInteger("", Name, Value); }
  void WriteString(const std::string& Name, const std::string& Value) override { ini_->WriteString("", Name, Value); }
  THueIniFile* IniFile() override { return ini_; }
  void ReadStrings(const std::string& Name, TStrings& Strings) override {
    ini_->ReadMultiString(section_, Name, Strings);
  }
  void WriteStrings(const std::string& Name, const TStrings& Strings) override {
    ini_->WriteMultiString("", Name, Strings);
  }

private:
  std::unique_ptr<THueIniFile> own_;  // a private store saves itself when freed
  THueIniFile* ini_;
  std::string previous_;
  std::string section_;
};

// A plain profile file: "[Section]" lines and "Name=Value" lines, values as text.
// It is read when the run starts and written back when a save run ends.
class TProfileStore : public TOptionStore {
public:
  TProfileStore(const std::string& FileName, const std::string& Section) : fileName_(FileName), section_(Section) {
    DWORD attr = GetFileAttributesA(fileName_.c_str());
    if (attr != INVALID_FILE_ATTRIBUTES && !(attr & FILE_ATTRIBUTE_DIRECTORY)) {
      TStringList text;
      text.LoadFromFile(fileName_);
      for (int i = 0; i < text.Count(); ++i) lines_.push_back(text.Strings(i));
    }
  }
  // Writes the whole file again from lines_, which keeps other sections and unknown lines. It is
  // not reached when an earlier write raises, so the file then stays as it was.
  void EndSave() override {
    if (!dirty_) return;
    TStringList text;
    for (const std::string& l : lines_) text.Add(l);
    text.SaveToFile(fileName_);
    dirty_ = false;
  }

  void ReadInteger(const std::string& Name, int& Value) override {
    std::string s;
    if (Find(Name, s)) Value = StrToIntDef(Trim(s), Value);
  }
  // Goes through the number form: "0" gives false, "2" gives true, and "true" is no number and
  // keeps the current value.
  void ReadBoolean(const std::string& Name, bool& Value) override {
    int v = Value ? 1 : 0;
    ReadInteger(Name, v);
    Value = v != 0;
  }
  void ReadString(const std::string& Name, std::string& Value) override { Find(Name, Value); }
  void WriteInteger(const std::string& Name, int Value) override { WriteString(Name, IntToStr(Value)); }
  void WriteString(const std::string& Name, const std::string& Value) override {
    dirty_ = true;
    int section = SectionLine();
    if (section < 0) {
      lines_.push_back("[" + section_ + "]");
      lines_.push_back(Name + "=" + Value);
      return;
    }
    std::size_t end = section + 1;
    for (; end < lines_.size() && !IsSection(lines_[end]); ++end) {
      std::size_t eq = lines_[end].find('=');
      // Takes the first match, as Find does, so with a duplicated name reading and writing agree
      // on the line.
      if (eq != std::string::npos && SameText(Trim(lines_[end].substr(0, eq)), Name)) {
        lines_[end] = Name + "=" + Value;
        return;
      }
    }
    // After the section's last non-empty line.
    while (end > static_cast<std::size_t>(section) + 1 && Trim(lines_[end - 1]).empty()) --end;
    // With "[Options]", "A=1", "" and "[X]", the scan stops at index 3 and steps back to 2, so the
    // new line goes between "A=1" and the blank one.
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(end), Name + "=" + Value);
  }

private:
  // "[Options" lacks its closing bracket and so is an ordinary line that does not end a section.
  static bool IsSection(const std::string& Line) {
    std::string t = Trim(Line);
    return t.size() >= 2 && t.front() == '[' && t.back() == ']';
  }
  int SectionLine() const {
    for (std::size_t i = 0; i < lines_.size(); ++i)
      if (IsSection(lines_[i]) && SameText(Trim(Trim(lines_[i]).substr(1, Trim(lines_[i]).size() - 2)), section_))
        return static_cast<int>(i);
    return -1;
  }
  bool Find(const std::string& Name, std::string& Value) const {
    int section = SectionLine();
    if (section < 0) return false;
    for (std::size_t i = section + 1; i < lines_.size() && !IsSection(lines_[i]); ++i) {
      std::size_t eq = lines_[i].find('=');
      if (eq != std::string::npos && SameText(Trim(lines_[i].substr(0, eq)), Name)) {
        // Only the first "=" splits the line, and the value is not trimmed: "Dir= a=b" gives "
        // a=b".
        Value = lines_[i].substr(eq + 1);
        return true;
      }
    }
    return false;
  }

  std::string fileName_;
  std::string section_;
  std::vector<std::string> lines_;
  bool dirty_ = false;
};

// The current user's registry key IniName with the subkey IniSection; values are
// kept as texts, as a profile file keeps them.
class TRegistryStore : public TOptionStore {
public:
  TRegistryStore(const std::string& IniName, const std::string& IniSection) {
    path_ = IniName;
    // IniName "Software\App" with "Options" gives "Software\App\Options"; an empty IniName gives
    // "Options" without a leading backslash.
    if (!IniSection.empty()) path_ += (path_.empty() ? "" : "\\") + IniSection;
  }
  ~TRegistryStore() override {
    if (key_ != nullptr) RegCloseKey(key_);
  }

  void BeginSave() override { Open(true); }
  void ReadInteger(const std::string& Name, int& Value) override {
    std::string s;
    if (Query(Name, s)) Value = StrToIntDef(Trim(s), Value);
  }
  void ReadBoolean(const std::string& Name, bool& Value) override {
    int v = Value ? 1 : 0;
    ReadInteger(Name, v);
    Value = v != 0;
  }
  void ReadString(const std::string& Name, std::string& Value) override { Query(Name, Value); }
  void WriteInteger(const std::string& Name, int Value) override { WriteString(Name, IntToStr(Value)); }
  void WriteString(const std::string& Name, const std::string& Value) override {
    Open(true);
    // The size of a REG_SZ value counts its terminating null, so "abc" is written as 4 bytes.
    LONG r = RegSetValueExA(key_, Name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(Value.c_str()),
                            static_cast<DWORD>(Value.size() + 1));
    if (r != ERROR_SUCCESS) RaiseLastOSError(static_cast<std::uint32_t>(r));
  }

private:
  // Keeps one handle for the whole run. A read handle is not reused for writing, because Load and
  // Save each make their own store and Save opens with Create first. A failed read open only means
  // no stored values; a failed create raises.
  bool Open(bool Create) {
    if (key_ != nullptr) return true;
    LONG r = Create ? RegCreateKeyExA(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                      KEY_ALL_ACCESS, nullptr, &key_, nullptr)
                    : RegOpenKeyExA(HKEY_CURRENT_USER, path_.c_str(), 0, KEY_READ, &key_);
    if (r == ERROR_SUCCESS) return true;
    key_ = nullptr;
    if (Create) RaiseLastOSError(static_cast<std::uint32_t>(r));
    return false;
  }
  bool Query(const std::string& Name, std::string& Value) {
    if (!Open(false)) return false;
    DWORD type = 0, size = 0;
    if (RegQueryValueExA(key_, Name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
    // The first query gave the size; the extra byte keeps the buffer non-empty when that size is
    // 0.
    std::vector<BYTE> data(size + 1);
    if (RegQueryValueExA(key_, Name.c_str(), nullptr, &type, data.data(), &size) != ERROR_SUCCESS) return false;
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
      std::string s(reinterpret_cast<const char*>(data.data()), size);
      // Stored text may lack the terminating null; find then gives npos and substr takes the whole
      // text.
      Value = s.substr(0, s.find('\0'));
      return true;
    }
    if (type == REG_DWORD && size == 4) {
      std::int32_t v;
      std::memcpy(&v, data.data(), 4);
      // Signed, so a stored 0xFFFFFFFF reads as "-1".
      Value = IntToStr(v);
      return true;
    }
    return false;
  }

  std::string path_;
  HKEY key_ = nullptr;
};

std::unique_ptr<TOptionStore> MakeStore(const THueOptions& Options) {
  switch (Options.StorageType) {
    case eosRegistry: return std::make_unique<TRegistryStore>(Options.IniName, Options.IniSection);
    case eosIni: return std::make_unique<TProfileStore>(Options.IniName, Options.IniSection);
    case eosElIni: break;
  }
  // Reached for eosElIni and for a StorageType outside the listed values.
  return std::make_unique<TElIniStore>(Options.Storage(), Options.IniName, Options.IniSection);
}

// Floats and sets are absent, so Load and Save pass over such properties.
const TTypeKinds HandledKinds{tkInteger, tkEnumeration, tkString, tkLString, tkClass};

}  // namespace

THueOptions::THueOptions(TComponent* AOwner) : TComponent(AOwner) {}

THueOptions::~THueOptions() { SaveOnDestroy(); }

void THueOptions::SaveOnDestroy() {
  if (FDestroySaved || !FAutoSave) return;
  // Set before saving, so when a descendant's destructor has already tried, the call from
  // ~THueOptions does nothing, even after a failure. By that time virtual Save would no longer
  // reach the descendant's version.
  FDestroySaved = true;
  try {
    Save();
  } catch (const Exception&) {
    // Nothing can report it any more.
  }
}

void THueOptions::Load() {
  FLoading = true;
  // The flag falls when the function is left, also by an exception, so Loading() is still true
  // inside Loaded().
  auto reset = core::OnScopeExit([this] { FLoading = false; });

  // The store is fixed before the walk, so IniName, IniSection and StorageType read during this
  // run change the properties but not where the remaining values come from.
  std::unique_ptr<TOptionStore> store = MakeStore(*this);
  for (PPropInfo p : hue::SortedPropList(this, HandledKinds)) {
    if (!p->Writable()) continue;
    const TTypeInfo* t = p->PropType;
    try {
      switch (t->Kind) {
        case tkInteger:
        case tkEnumeration: {
          if (t == typinfo::BooleanTypeInfo()) {
            bool v = GetOrdProp(this, p) != 0;
            store->ReadBoolean(p->Name, v);
            SetOrdProp(this, p, v);
            break;
          }
          int v = static_cast<int>(GetOrdProp(this, p));
          store->ReadInteger(p->Name, v);
          // An enumeration keeps its value when the stored number names none of its values.
          if (t->Kind == tkEnumeration && (v < t->MinValue || v > t->MaxValue)) break;
          SetOrdProp(this, p, v);
          break;
        }
        case tkString:
        case tkLString: {
          std::string v = GetStrProp(this, p);
          store->ReadString(p->Name, v);
          // The setter runs even when nothing was stored, then with the current value.
          SetStrProp(this, p, v);
          break;
        }
        case tkClass:
          if (auto* strings = dynamic_cast<TStrings*>(GetObjectProp(this, p)))
            if (store->IniFile() != nullptr) store->ReadStrings(p->Name, *strings);
          break;
        default: break;
      }
    } catch (const EComponentError&) {
      // A name the component refuses keeps the current one.
    }
  }
  Loaded();
}

// Has no Writable check, so read-only properties are stored too, although Load skips them.
void THueOptions::Save() {
  std::unique_ptr<TOptionStore> store = MakeStore(*this);
  store->BeginSave();
  for (PPropInfo p : hue::SortedPropList(this, HandledKinds)) {
    switch (p->PropType->Kind) {
      case tkInteger:
      case tkEnumeration: store->WriteInteger(p->Name, static_cast<int>(GetOrdProp(this, p))); break;
      case tkString:
      case tkLString: store->WriteString(p->Name, GetStrProp(this, p)); break;
      case tkClass:
        if (auto* strings = dynamic_cast<TStrings*>(GetObjectProp(this, p)))
          if (store->IniFile() != nullptr) store->WriteStrings(p->Name, *strings);
        break;
      default: break;
    }
  }
  store->EndSave();
}
