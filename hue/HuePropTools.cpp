// Published-property persistence in a settings store.
#include "hue/HuePropTools.h"

#include <algorithm>
#include <vector>

#include "hue/HueOpts.h"
#include "platform/core/ScopeGuard.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Walks an object's published properties and copies them to or from the current key of a
// THueIniFile, descending into held objects and collections through subkeys. The same walkers
// serve both directions, with Saving choosing the Save or Load function and whether missing keys
// are created. The per-property functions work on whatever key is current, so a walker must open
// the right key first and put the former one back before the next property. TPath carries the
// chain of objects being visited.
const TTypeKinds PropToolsKinds{tkInteger, tkEnumeration, tkFloat, tkString, tkLString, tkSet, tkClass};

// Reopens the store's current key when the scope ends.
class TKeyKeeper {
public:
  // Must be made before OpenKey, because it records the key that is current at construction.
  explicit TKeyKeeper(THueIniFile& Storage) : storage_(Storage), path_(Storage.CurrentPath()) {}
  ~TKeyKeeper() {
    try {
      storage_.OpenKey(path_, false);
    } catch (const Exception&) {
    }
  }
  TKeyKeeper(const TKeyKeeper&) = delete;
  TKeyKeeper& operator=(const TKeyKeeper&) = delete;

private:
  THueIniFile& storage_;
  std::string path_;
};

// The objects being written or read on the way down, so that a cycle ends.
using TPath = std::vector<const TObject*>;

bool OnPath(const TPath& Path, const TObject* Obj) { return std::find(Path.begin(), Path.end(), Obj) != Path.end(); }

void WalkObject(TObject* Obj, THueIniFile& Storage, bool Saving, TPath& Path);
void WalkCollection(TCollection* Collection, const std::string& Name, THueIniFile& Storage, bool Saving, TPath& Path);

void HandleClassProp(TObject* Obj, PPropInfo Prop, THueIniFile& Storage, bool Saving, TPath& Path) {
  TObject* value = GetObjectProp(Obj, Prop);
  if (value == nullptr) return;
  if (dynamic_cast<TStrings*>(value) != nullptr) {
    Saving ? SaveStringsProp(Obj, Prop, Storage) : LoadStringsProp(Obj, Prop, Storage);
  } else if (auto* collection = dynamic_cast<TCollection*>(value)) {
    WalkCollection(collection, Prop->Name, Storage, Saving, Path);
  } else {
    // Checked before the key is opened, so that saving a cycle leaves no empty subkey behind.
    if (OnPath(Path, value)) return;  // a cycle
    TKeyKeeper keep(Storage);
    // On loading, a missing subkey is not created and the object keeps its values.
    if (Storage.OpenKey(Prop->Name, Saving)) WalkObject(value, Storage, Saving, Path);
  }
}

// Path holds only the objects between the root and Obj, not everything visited. If A holds B and C
// and both hold D, D is stored under each; if D holds A, the walk stops there.
void WalkObject(TObject* Obj, THueIniFile& Storage, bool Saving, TPath& Path) {
  if (Obj == nullptr || OnPath(Path, Obj)) return;
  Path.push_back(Obj);
  auto leave = core::OnScopeExit([&] { Path.pop_back(); });
  for (PPropInfo p : hue::SortedPropList(Obj, PropToolsKinds)) {
    // A read-only object property is still entered on loading, since its contents are changed and
    // not the reference.
    if (!Saving && !p->Writable() && p->PropType->Kind != tkClass) continue;
    try {
      switch (p->PropType->Kind) {
        case tkInteger:
        case tkEnumeration: Saving ? SaveIntegerProp(Obj, p, Storage) : LoadIntegerProp(Obj, p, Storage); break;
        case tkSet: Saving ? SaveSetProp(Obj, p, Storage) : LoadSetProp(Obj, p, Storage); break;
        case tkFloat: Saving ? SaveFloatProp(Obj, p, Storage) : LoadFloatProp(Obj, p, Storage); break;
        case tkString:
        case tkLString: Saving ? SaveStringProp(Obj, p, Storage) : LoadStringProp(Obj, p, Storage); break;
        case tkClass: HandleClassProp(Obj, p, Storage, Saving, Path); break;
        default: break;
      }
    } catch (const EComponentError&) {
      // A value the object refuses (a malformed component name) keeps the current one.
    }
  }
}

void WalkCollection(TCollection* Collection, const std::string& Name, THueIniFile& Storage, bool Saving, TPath& Path) {
  if (Collection == nullptr) return;
  TKeyKeeper keep(Storage);
  if (!Storage.OpenKey(Name, Saving)) return;
  // Each pass returns to this key by path; otherwise Item1 would be opened inside Item0. With
  // three elements and only Item0 and Item1 stored, loading leaves the third element as it is.
  const std::string collectionKey = Storage.CurrentPath();
  for (int i = 0; i < Collection->Count(); ++i) {
    if (Storage.OpenKey("Item" + IntToStr(i), Saving)) WalkObject(Collection->Items(i), Storage, Saving, Path);
    Storage.OpenKey(collectionKey, false);
  }
}

}  // namespace

void SaveObjectToIni(TObject* Obj, THueIniFile& Storage) {
  TPath path;
  WalkObject(Obj, Storage, true, path);
}

void LoadObjectFromIni(TObject* Obj, THueIniFile& Storage) {
  TPath path;
  WalkObject(Obj, Storage, false, path);
}

void SaveCollectionToIni(TCollection* Collection, const std::string& Name, THueIniFile& Storage) {
  TPath path;
  WalkCollection(Collection, Name, Storage, true, path);
}

void LoadCollectionFromIni(TCollection* Collection, const std::string& Name, THueIniFile& Storage) {
  TPath path;
  WalkCollection(Collection, Name, Storage, false, path);
}

void SaveIntegerProp(TObject* Obj, PPropInfo Prop, THueIniFile& Storage) {
  Storage.WriteInteger("", Prop->Name, static_cast<int>(GetOrdProp(Obj, Prop)));
}

void LoadIntegerProp(TObject* Obj, PPropInfo Prop, THueIniFile& Storage) {
  const TTypeInfo* t = Prop->PropType;
  if (t == typinfo::BooleanTypeInfo()) {
    // A Boolean reads "true"/"false" as well as numbers; anything else keeps its value.
    bool v = GetOrdProp(Obj, Prop) != 0;
    Storage.ReadBool("", Prop->Name, v, v);
    SetOrdProp(Obj, Prop, v);
    return;
  }
  int v = static_cast<int>(GetOrdProp(Obj, Prop));
  Storage.ReadInteger("", Prop->Name, v, v);
  if (t->Kind == tkEnumeration && (v < t->MinValue || v > t->MaxValue)) return;  // names no value
  SetOrdProp(Obj, Prop, v);
}

void SaveSetProp(TObject* Obj, PPropInfo Prop, THueIniFile& Storage) { SaveIntegerProp(Obj, Prop, Storage); }
// The range check in LoadIntegerProp is for enumerations, so a set takes the stored integer's bits
// as they are.
void LoadSetProp(TObject* Obj, PPropInfo Prop, THueIniFile& Storage) { LoadIntegerProp(Obj, Prop, Storage); }

void SaveStringProp(TObject* Obj, PPropInfo Prop, THueIniFile& Storage) {
  Storage.WriteString("", Prop->Name, GetStrProp(Obj, Prop));
}

void LoadStringProp(TObject* Obj, PPropInfo Prop, THueIniFile& Storage) {
  const std::string current = GetStrProp(Obj, Prop);
  std::string v;
  Storage.ReadString("", Prop->Name, current, v);
  SetStrProp(Obj, Prop, v);
}

void SaveFloatProp(TObject* Obj, PPropInfo Prop, THueIniFile& Storage) {
  // The raw bytes are stored, so the value comes back without rounding through decimal text.
  TExtended80 e = GetFloatProp80(Obj, Prop);
  Storage.WriteBinary("", Prop->Name, e.Bytes, sizeof e.Bytes);
}

void LoadFloatProp(TObject* Obj, PPropInfo Prop, THueIniFile& Storage) {
  TExtended80 e;
  // Goes in as the buffer's capacity and comes back as the length read, so a shorter value is told
  // apart and ignored.
  int size = sizeof e.Bytes;
  if (Storage.ReadBinary("", Prop->Name, e.Bytes, size) && size == static_cast<int>(sizeof e.Bytes))
    SetFloatProp80(Obj, Prop, e);
}

void SaveStringsProp(TObject* Obj, PPropInfo Prop, THueIniFile& Storage) {
  // The cast gives null for a null property or one that is not a TStrings, and nothing is written.
  if (auto* strings = dynamic_cast<TStrings*>(GetObjectProp(Obj, Prop)))
    Storage.WriteMultiString("", Prop->Name, *strings);
}

void LoadStringsProp(TObject* Obj, PPropInfo Prop, THueIniFile& Storage) {
  if (auto* strings = dynamic_cast<TStrings*>(GetObjectProp(Obj, Prop)))
    Storage.ReadMultiString("", Prop->Name, *strings);
}
