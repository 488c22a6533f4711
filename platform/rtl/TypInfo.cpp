// Published-property lists, typed property access and the 80-bit float form.
#include "platform/rtl/TypInfo.h"

#include <cfloat>
#include <cstring>
#include <cxxabi.h>
#include <memory>

#include "platform/core/CodePages.h"

// ---------------------------------------------------------------------------------
// Class information

TClassInfo::TClassInfo(std::string AClassName, const TClassInfo* AParent, bool (*AIsInstance)(const TObject*),
                       std::vector<TPropInfo> AProps)
    : className_(std::move(AClassName)), parent_(AParent), isInstance_(AIsInstance), props_(std::move(AProps)) {
  // The descriptors point back at this object and CheckInstance relies on that pointer, so a
  // TClassInfo must stay at the address where it was constructed. NameIndex counts within this
  // class's own list, without the inherited properties.
  for (std::size_t i = 0; i < props_.size(); ++i) {
    props_[i].Owner = this;
    props_[i].NameIndex = static_cast<int>(i);
  }
}

// A class counts as its own descendant. A null Other gives false, because the walk ends before
// null is compared.
bool TClassInfo::InheritsFrom(const TClassInfo* Other) const {
  for (const TClassInfo* c = this; c != nullptr; c = c->parent_)
    if (c == Other) return true;
  return false;
}

bool TPropInfo::Readable() const { return GetOrd || GetFloat || GetStr || GetWideStr || GetObj || GetMethod; }

bool TPropInfo::Writable() const { return SetOrd || SetFloat || SetStr || SetWideStr || SetObj || SetMethod; }

namespace typinfo {

// The demangler returns a malloc'd buffer, hence std::free as the deleter. If demangling fails,
// the raw mangled name is returned instead.
std::string DemangledName(const std::type_info& Type) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(Type.name(), nullptr, nullptr, &status), std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(Type.name());
}

// Builds the type description from a comma-separated name list, where a name's position is its
// ordinal value. "a, b, c" gives the values 0 to 2 and MaxValue 2. An empty item between commas
// throws, while one trailing comma passes because nothing is left to read after it.
TTypeInfo MakeEnumTypeInfo(const char* Name, const char* NameList) {
  TTypeInfo t;
  t.Kind = tkEnumeration;
  t.Name = Name;
  std::string_view rest(NameList);
  while (!rest.empty()) {
    std::size_t comma = rest.find(',');
    std::string item = Trim(rest.substr(0, comma));
    // Names only: a value given in the declaration would break the 0, 1, 2 ... order.
    if (item.empty() || item.find('=') != std::string::npos)
      throw EPropertyError(std::string("Enumeration ") + Name + " needs consecutive values from 0");
    t.EnumNames.push_back(std::move(item));
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  t.MinValue = 0;
  t.MaxValue = static_cast<std::int64_t>(t.EnumNames.size()) - 1;
  // Picks the smallest unsigned storage that holds the highest ordinal: 256 names end at 255 and
  // still fit a byte, 257 need a word.
  t.OrdType = t.EnumNames.size() <= 256 ? otUByte : t.EnumNames.size() <= 65536 ? otUWord : otULong;
  return t;
}

// The static is built once, on the first call, so callers share one description and may keep the
// pointer.
const TTypeInfo* BooleanTypeInfo() {
  static const TTypeInfo info = [] {
    TTypeInfo t;
    t.Kind = tkEnumeration;
    t.Name = "Boolean";
    t.OrdType = otUByte;
    t.MinValue = 0;
    t.MaxValue = 1;
    t.EnumNames = {"False", "True"};
    return t;
  }();
  return &info;
}

// The null parent ends the walks up the class chain in InheritsFrom, GetPropList and GetPropInfo.
const TClassInfo* RootClassInfo() {
  static const TClassInfo info("TPersistent", nullptr, &IsInstanceOf<TPersistent>, {});
  return &info;
}

namespace {
std::int32_t GetComponentTag(const TComponent& C) { return static_cast<std::int32_t>(C.Tag()); }
void SetComponentTag(TComponent& C, std::int32_t Value) { C.SetTag(Value); }
}  // namespace

const TClassInfo* ComponentClassInfo() {
  // The tag is published as a 32-bit integer, the size the stored forms have.
  static const TClassInfo info = [] {
    std::vector<TPropInfo> props{Property<TComponent, &TComponent::Name, &TComponent::SetName>("Name"),
                                 Property<TComponent, &GetComponentTag, &SetComponentTag>("Tag")};
    // The indices follow the initialiser order above, so reordering that list means changing them
    // here too.
    props[0].Stored = false;  // a form stream names the component in its header
    props[1].HasDefault = true;
    // Returning the temporary directly constructs it in place as info. The constructor stores its
    // own address in the descriptors, and a named local that got moved out would leave them
    // pointing at a dead object.
    return TClassInfo("TComponent", RootClassInfo(), &IsInstanceOf<TComponent>, std::move(props));
  }();
  return &info;
}

std::string WideToUtf8(const std::u16string& S) { return WideToMultiByte(CP_UTF8, S); }
std::u16string Utf8ToWide(const std::string& S) { return MultiByteToWide(CP_UTF8, S); }

void RaiseEnumRange(const TTypeInfo* Type, std::int64_t Value) {
  throw EPropertyConvertError(
      Format("Value %d is out of the range of %s", {static_cast<long long>(Value), Type->Name}));
}

}  // namespace typinfo

const TClassInfo* TPersistent::ClassInfo() const { return typinfo::RootClassInfo(); }
const TClassInfo* TComponent::ClassInfo() const { return typinfo::ComponentClassInfo(); }

// ---------------------------------------------------------------------------------
// Lists

const TClassInfo* GetClassInfo(const TObject* Instance) {
  // Null comes back for a null Instance and for an object that is no TPersistent. The lookups
  // treat that as a class without properties: GetPropList returns an empty list and FindProp
  // throws.
  auto p = dynamic_cast<const TPersistent*>(Instance);
  return p ? p->ClassInfo() : nullptr;
}

// Collects properties from the root class down to Info, so inherited ones come first. A redeclared
// property takes over the slot of the inherited one: with Name and Tag in the base and a new Tag
// in the descendant, the list is Name, then the descendant's Tag. The entries point into the class
// descriptions and are not copies.
TPropList GetPropList(const TClassInfo* Info, TTypeKinds Kinds, bool SortList) {
  std::vector<const TClassInfo*> chain;
  for (const TClassInfo* c = Info; c != nullptr; c = c->Parent()) chain.push_back(c);
  TPropList all;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    for (const TPropInfo& p : (*it)->OwnProps()) {
      bool replaced = false;
      for (PPropInfo& q : all)
        if (SameText(q->Name, p.Name)) {
          q = &p;
          replaced = true;
          break;
        }
      if (!replaced) all.push_back(&p);
    }
  }
  // Filtering waits until redeclarations are resolved. Otherwise an inherited property could be
  // listed although the descendant redeclared it with a kind outside Kinds.
  TPropList list;
  for (PPropInfo p : all)
    if (Kinds.Contains(p->PropType->Kind)) list.push_back(p);
  if (SortList)
    std::stable_sort(list.begin(), list.end(),
                     [](PPropInfo a, PPropInfo b) { return CompareText(a->Name, b->Name) < 0; });
  return list;
}

TPropList GetPropList(const TObject* Instance, TTypeKinds Kinds, bool SortList) {
  return GetPropList(GetClassInfo(Instance), Kinds, SortList);
}

int GetPropCount(const TObject* Instance, TTypeKinds Kinds) {
  return static_cast<int>(GetPropList(Instance, Kinds).size());
}

// Searches from the most derived class upwards, so a redeclaration hides the inherited property
// and the result agrees with the entry GetPropList keeps. Names compare without regard to case,
// and an unknown name gives null.
PPropInfo GetPropInfo(const TClassInfo* Info, std::string_view PropName) {
  for (const TClassInfo* c = Info; c != nullptr; c = c->Parent())
    for (const TPropInfo& p : c->OwnProps())
      if (SameText(p.Name, PropName)) return &p;
  return nullptr;
}

PPropInfo GetPropInfo(const TObject* Instance, std::string_view PropName) {
  return GetPropInfo(GetClassInfo(Instance), PropName);
}

bool IsPublishedProp(const TObject* Instance, std::string_view PropName) {
  return GetPropInfo(Instance, PropName) != nullptr;
}

namespace {

// The throwing form of GetPropInfo. The overloads taking a name go through it, so they pass on a
// descriptor that is not null.
PPropInfo FindProp(const TObject* Instance, std::string_view PropName) {
  PPropInfo p = GetPropInfo(Instance, PropName);
  if (p == nullptr) throw EPropertyError("Unknown property: '" + std::string(PropName) + "'");
  return p;
}

// The instance must be of the class that declares the property.
void CheckInstance(const TObject* Instance, PPropInfo PropInfo) {
  // The accessors receive a plain TObject, so this test has to come before they are called. The
  // order of the conditions matters, since Owner can be read after PropInfo is known to be set.
  if (Instance == nullptr || PropInfo == nullptr || PropInfo->Owner == nullptr ||
      !PropInfo->Owner->IsInstance(Instance))
    throw EPropertyError("Property " + (PropInfo ? PropInfo->Name : std::string("?")) +
                         " does not belong to the object");
}

// Being noreturn, it can end functions such as GetStrProp that have no value to return on that
// path.
[[noreturn]] void ConvertError(PPropInfo PropInfo) {
  throw EPropertyConvertError("Invalid property type: " + PropInfo->PropType->Name);
}

[[noreturn]] void ReadOnlyError(PPropInfo PropInfo) {
  throw EPropertyError("Property " + PropInfo->Name + " is read-only");
}

}  // namespace

TTypeKind PropType(const TObject* Instance, std::string_view PropName) {
  return FindProp(Instance, PropName)->PropType->Kind;
}

// An unknown name throws from PropType and does not give false; use IsPublishedProp first where
// the property may be absent.
bool PropIsType(const TObject* Instance, std::string_view PropName, TTypeKind Kind) {
  return PropType(Instance, PropName) == Kind;
}

// Storage size in bytes, with 0 for kinds that are not ordinal. Signed and unsigned types of one
// width share a result, and the remaining ordinal types take 4.
int OrdinalSize(PPropInfo PropInfo) {
  const TTypeInfo* t = PropInfo->PropType;
  switch (t->Kind) {
    case tkInt64: return 8;
    case tkInteger:
    case tkChar:
    case tkWChar:
    case tkEnumeration:
    case tkSet:
      switch (t->OrdType) {
        case otSByte:
        case otUByte: return 1;
        case otSWord:
        case otUWord: return 2;
        default: return 4;
      }
    default: return 0;
  }
}

// A value without a name gives an empty string and no exception, so 2 on the Boolean type yields
// "".
std::string GetEnumName(const TTypeInfo* TypeInfo, std::int64_t Value) {
  if (TypeInfo == nullptr || TypeInfo->Kind != tkEnumeration || Value < 0 ||
      Value >= static_cast<std::int64_t>(TypeInfo->EnumNames.size()))
    return {};
  return TypeInfo->EnumNames[static_cast<std::size_t>(Value)];
}

// The reverse of GetEnumName, ignoring case: "TRUE" on the Boolean type gives 1. The result -1
// covers both an unknown name and a type that is no enumeration.
int GetEnumValue(const TTypeInfo* TypeInfo, std::string_view Name) {
  if (TypeInfo == nullptr || TypeInfo->Kind != tkEnumeration) return -1;
  for (std::size_t i = 0; i < TypeInfo->EnumNames.size(); ++i)
    if (SameText(TypeInfo->EnumNames[i], Name)) return static_cast<int>(i);
  return -1;
}

// ---------------------------------------------------------------------------------
// Ordinals

std::int64_t GetOrdProp(const TObject* Instance, PPropInfo PropInfo) {
  CheckInstance(Instance, PropInfo);
  if (!PropInfo->GetOrd) ConvertError(PropInfo);
  return PropInfo->GetOrd(Instance);
}

std::int64_t GetOrdProp(const TObject* Instance, std::string_view PropName) {
  return GetOrdProp(Instance, FindProp(Instance, PropName));
}

void SetOrdProp(TObject* Instance, PPropInfo PropInfo, std::int64_t Value) {
  CheckInstance(Instance, PropInfo);
  // The getter tells whether the property is ordinal at all. Testing it before the setter
  // separates a wrong type from a read-only property, and the float, object and method setters
  // follow the same order.
  if (!PropInfo->GetOrd) ConvertError(PropInfo);
  if (!PropInfo->SetOrd) ReadOnlyError(PropInfo);
  PropInfo->SetOrd(Instance, Value);
}

void SetOrdProp(TObject* Instance, std::string_view PropName, std::int64_t Value) {
  SetOrdProp(Instance, FindProp(Instance, PropName), Value);
}

std::string GetEnumProp(const TObject* Instance, std::string_view PropName) {
  PPropInfo p = FindProp(Instance, PropName);
  if (p->PropType->Kind != tkEnumeration) ConvertError(p);
  return GetEnumName(p->PropType, GetOrdProp(Instance, p));
}

// The name is resolved before anything is stored, so an unknown name throws and leaves the
// property as it was.
void SetEnumProp(TObject* Instance, std::string_view PropName, std::string_view Value) {
  PPropInfo p = FindProp(Instance, PropName);
  if (p->PropType->Kind != tkEnumeration) ConvertError(p);
  int v = GetEnumValue(p->PropType, Value);
  if (v < 0) throw EPropertyConvertError("Invalid enumeration name: '" + std::string(Value) + "'");
  SetOrdProp(Instance, p, v);
}

// Bit i of the ordinal stands for element i of the component enumeration. With the elements a, b
// and c, the value 5 has bits 0 and 2 set and gives "a,c", or "[a,c]" with Brackets. An empty set
// gives "" or "[]".
std::string GetSetProp(const TObject* Instance, std::string_view PropName, bool Brackets) {
  PPropInfo p = FindProp(Instance, PropName);
  if (p->PropType->Kind != tkSet) ConvertError(p);
  std::uint64_t bits = static_cast<std::uint64_t>(GetOrdProp(Instance, p));
  std::string s;
  const TTypeInfo* e = p->PropType->CompType;
  // The limit of 64 keeps the shift below within the width of the mask.
  for (std::size_t i = 0; i < e->EnumNames.size() && i < 64; ++i)
    if (bits & (std::uint64_t{1} << i)) {
      if (!s.empty()) s += ',';
      s += e->EnumNames[i];
    }
  return Brackets ? "[" + s + "]" : s;
}

// Reads the form GetSetProp writes, with or without brackets and with spaces around names. "[a,
// c]" over the elements a, b and c gives 1 | 4 = 5. The property is set once, after the whole text
// has been parsed, so a bad name changes nothing.
void SetSetProp(TObject* Instance, std::string_view PropName, std::string_view Value) {
  PPropInfo p = FindProp(Instance, PropName);
  if (p->PropType->Kind != tkSet) ConvertError(p);
  std::string text = Trim(Value);
  if (!text.empty() && text.front() == '[') text.erase(0, 1);
  if (!text.empty() && text.back() == ']') text.pop_back();
  std::uint64_t bits = 0;
  std::string_view rest(text);
  while (!rest.empty()) {
    std::size_t comma = rest.find(',');
    std::string name = Trim(rest.substr(0, comma));
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    // Skips empty items, so "a,,c" reads like "a,c", and naming an element twice sets the same bit
    // again.
    if (name.empty()) continue;
    int v = GetEnumValue(p->PropType->CompType, name);
    if (v < 0 || v >= 64) throw EPropertyConvertError("Invalid set element: '" + name + "'");
    bits |= std::uint64_t{1} << v;
  }
  SetOrdProp(Instance, p, static_cast<std::int64_t>(bits));
}

// ---------------------------------------------------------------------------------
// Strings

std::string GetStrProp(const TObject* Instance, PPropInfo PropInfo) {
  CheckInstance(Instance, PropInfo);
  // A property is served by its narrow accessor first and by the wide one with conversion
  // otherwise, so callers can read either string kind as UTF-8.
  if (PropInfo->GetStr) return PropInfo->GetStr(Instance);
  if (PropInfo->GetWideStr) return typinfo::WideToUtf8(PropInfo->GetWideStr(Instance));
  ConvertError(PropInfo);
}

std::string GetStrProp(const TObject* Instance, std::string_view PropName) {
  return GetStrProp(Instance, FindProp(Instance, PropName));
}

void SetStrProp(TObject* Instance, PPropInfo PropInfo, const std::string& Value) {
  CheckInstance(Instance, PropInfo);
  if (PropInfo->SetStr) return PropInfo->SetStr(Instance, Value);
  if (PropInfo->SetWideStr) return PropInfo->SetWideStr(Instance, typinfo::Utf8ToWide(Value));
  // With a getter but no setter the property is read-only; with neither it is no string property,
  // and the error says so.
  if (PropInfo->GetStr || PropInfo->GetWideStr) ReadOnlyError(PropInfo);
  ConvertError(PropInfo);
}

void SetStrProp(TObject* Instance, std::string_view PropName, const std::string& Value) {
  SetStrProp(Instance, FindProp(Instance, PropName), Value);
}

std::u16string GetWideStrProp(const TObject* Instance, PPropInfo PropInfo) {
  CheckInstance(Instance, PropInfo);
  // Mirrors GetStrProp with the preference turned round: the wide accessor avoids a conversion,
  // and narrow text is decoded as UTF-8.
  if (PropInfo->GetWideStr) return PropInfo->GetWideStr(Instance);
  if (PropInfo->GetStr) return typinfo::Utf8ToWide(PropInfo->GetStr(Instance));
  ConvertError(PropInfo);
}

std::u16string GetWideStrProp(const TObject* Instance, std::string_view PropName) {
  return GetWideStrProp(Instance, FindProp(Instance, PropName));
}

void SetWideStrProp(TObject* Instance, PPropInfo PropInfo, const std::u16string& Value) {
  CheckInstance(Instance, PropInfo);
  if (PropInfo->SetWideStr) return PropInfo->SetWideStr(Instance, Value);
  if (PropInfo->SetStr) return PropInfo->SetStr(Instance, typinfo::WideToUtf8(Value));
  if (PropInfo->GetStr || PropInfo->GetWideStr) ReadOnlyError(PropInfo);
  ConvertError(PropInfo);
}

void SetWideStrProp(TObject* Instance, std::string_view PropName, const std::u16string& Value) {
  SetWideStrProp(Instance, FindProp(Instance, PropName), Value);
}

// ---------------------------------------------------------------------------------
// Floats

TExtended80 GetFloatProp80(const TObject* Instance, PPropInfo PropInfo) {
  CheckInstance(Instance, PropInfo);
  if (!PropInfo->GetFloat) ConvertError(PropInfo);
  // Floats cross this layer as ten raw bytes, which keeps the full 80-bit precision even where
  // long double is narrower. GetFloatProp and SetFloatProp add the conversion on top.
  return PropInfo->GetFloat(Instance);
}

void SetFloatProp80(TObject* Instance, PPropInfo PropInfo, const TExtended80& Value) {
  CheckInstance(Instance, PropInfo);
  if (!PropInfo->GetFloat) ConvertError(PropInfo);
  if (!PropInfo->SetFloat) ReadOnlyError(PropInfo);
  PropInfo->SetFloat(Instance, Value);
}

long double GetFloatProp(const TObject* Instance, PPropInfo PropInfo) {
  return BytesToExtended(GetFloatProp80(Instance, PropInfo));
}

long double GetFloatProp(const TObject* Instance, std::string_view PropName) {
  return GetFloatProp(Instance, FindProp(Instance, PropName));
}

void SetFloatProp(TObject* Instance, PPropInfo PropInfo, long double Value) {
  SetFloatProp80(Instance, PropInfo, ExtendedToBytes(Value));
}

void SetFloatProp(TObject* Instance, std::string_view PropName, long double Value) {
  SetFloatProp(Instance, FindProp(Instance, PropName), Value);
}

// ---------------------------------------------------------------------------------
// Objects and events

TObject* GetObjectProp(const TObject* Instance, PPropInfo PropInfo) {
  CheckInstance(Instance, PropInfo);
  if (!PropInfo->GetObj) ConvertError(PropInfo);
  return PropInfo->GetObj(Instance);
}

TObject* GetObjectProp(const TObject* Instance, std::string_view PropName) {
  return GetObjectProp(Instance, FindProp(Instance, PropName));
}

void SetObjectProp(TObject* Instance, PPropInfo PropInfo, TObject* Value) {
  CheckInstance(Instance, PropInfo);
  if (!PropInfo->GetObj) ConvertError(PropInfo);
  if (!PropInfo->SetObj) ReadOnlyError(PropInfo);
  // Null skips the class test, so a reference can be cleared. Any other object must be an instance
  // of the declared property type before the setter sees it.
  if (Value != nullptr && !PropInfo->PropType->IsInstance(Value))
    throw EPropertyConvertError("Invalid property value: a " + Value->ClassName() + " is no " +
                                PropInfo->PropType->Name);
  PropInfo->SetObj(Instance, Value);
}

void SetObjectProp(TObject* Instance, std::string_view PropName, TObject* Value) {
  SetObjectProp(Instance, FindProp(Instance, PropName), Value);
}

std::any GetMethodProp(const TObject* Instance, PPropInfo PropInfo) {
  CheckInstance(Instance, PropInfo);
  if (!PropInfo->GetMethod) ConvertError(PropInfo);
  // The handler travels in a std::any, so this code needs no knowledge of the event's signature.
  return PropInfo->GetMethod(Instance);
}

void SetMethodProp(TObject* Instance, PPropInfo PropInfo, const std::any& Value) {
  CheckInstance(Instance, PropInfo);
  if (!PropInfo->GetMethod) ConvertError(PropInfo);
  if (!PropInfo->SetMethod) ReadOnlyError(PropInfo);
  PropInfo->SetMethod(Instance, Value);
}

bool IsMethodAssigned(const TObject* Instance, PPropInfo PropInfo) {
  CheckInstance(Instance, PropInfo);
  if (!PropInfo->MethodAssigned) ConvertError(PropInfo);
  return PropInfo->MethodAssigned(Instance);
}

// ---------------------------------------------------------------------------------
// The 80-bit form

namespace {

// The 80-bit format stores the leading 1 of the significand explicitly, while single and double
// imply it. Widening has to add this bit and narrowing has to drop it.
constexpr std::uint64_t kIntegerBit = std::uint64_t{1} << 63;

TExtended80 Pack80(bool Negative, unsigned Exponent, std::uint64_t Significand) {
  TExtended80 r;
  for (int i = 0; i < 8; ++i) r.Bytes[i] = static_cast<std::uint8_t>(Significand >> (8 * i));
  unsigned se = (Exponent & 0x7FFF) | (Negative ? 0x8000u : 0u);
  r.Bytes[8] = static_cast<std::uint8_t>(se);
  r.Bytes[9] = static_cast<std::uint8_t>(se >> 8);
  return r;
}

void Unpack80(const TExtended80& V, bool& Negative, unsigned& Exponent, std::uint64_t& Significand) {
  Significand = 0;
  for (int i = 7; i >= 0; --i) Significand = (Significand << 8) | V.Bytes[i];
  unsigned se = V.Bytes[8] | (static_cast<unsigned>(V.Bytes[9]) << 8);
  Negative = (se & 0x8000) != 0;
  Exponent = se & 0x7FFF;
}

// V must not be zero, because __builtin_clzll(0) is undefined. Both callers return for zero before
// they get here.
int HighestBit(std::uint64_t V) { return 63 - __builtin_clzll(V); }

// An IEEE binary value of ExpBits exponent and FracBits fraction bits, given as bits.
TExtended80 IeeeTo80(std::uint64_t Bits, int ExpBits, int FracBits) {
  // Widening is exact, since the 64-bit significand has room for the fraction bits of single and
  // double. The exponent is moved from the source bias to 16383: a double 1.0 has the field 1023,
  // and 1023 - 1023 + 16383 gives 16383.
  const std::uint64_t fracMask = (std::uint64_t{1} << FracBits) - 1;
  const unsigned expMax = (1u << ExpBits) - 1;
  const int bias = static_cast<int>(expMax >> 1);
  bool neg = (Bits >> (ExpBits + FracBits)) & 1;
  unsigned e = static_cast<unsigned>((Bits >> FracBits) & expMax);
  std::uint64_t f = Bits & fracMask;
  if (e == expMax) return Pack80(neg, 0x7FFF, kIntegerBit | (f << (63 - FracBits)));  // infinity, NaN
  if (e == 0) {
    if (f == 0) return Pack80(neg, 0, 0);
    // A subnormal has no implied 1, so its highest set bit moves up to bit 63 and the exponent
    // drops to match. The smallest double has f = 1 and p = 0, giving 0 - 52 - 1022 = -1074 and
    // the stored exponent 15309.
    int p = HighestBit(f);  // subnormal: normalise
    int unbiased = p - FracBits - (bias - 1);
    return Pack80(neg, static_cast<unsigned>(unbiased + 16383), f << (63 - p));
  }
  return Pack80(neg, static_cast<unsigned>(static_cast<int>(e) - bias + 16383), kIntegerBit | (f << (63 - FracBits)));
}

// V shifted right by Shift (1..64 and beyond), rounded to nearest with ties to even.
std::uint64_t ShiftRound(std::uint64_t V, int Shift) {
  if (Shift <= 0) return V;
  // Beyond 64 the value is less than half a unit of the result, so it rounds to 0.
  if (Shift > 64) return 0;
  // Shifting a 64-bit value by 64 is undefined in C++, so that case is spelled out: the quotient
  // is 0 and the whole value is the remainder.
  std::uint64_t q = Shift == 64 ? 0 : V >> Shift;
  std::uint64_t rem = Shift == 64 ? V : V & ((std::uint64_t{1} << Shift) - 1);
  std::uint64_t half = std::uint64_t{1} << (Shift - 1);
  // Ties go to the even quotient: 10 shifted by 2 is 2.5 and gives 2, while 14 is 3.5 and gives 4.
  if (rem > half || (rem == half && (q & 1))) ++q;
  return q;
}

// Narrows to an IEEE value returned as right-aligned bits, in the order special values, zero,
// overflow, normal and subnormal. ExpBits and FracBits are 11 and 52 for double, 8 and 23 for
// single.
std::uint64_t Ieee80To(const TExtended80& V, int ExpBits, int FracBits) {
  bool neg;
  unsigned e;
  std::uint64_t m;
  Unpack80(V, neg, e, m);
  const std::uint64_t sign = std::uint64_t{neg} << (ExpBits + FracBits);
  const std::uint64_t expMax = (std::uint64_t{1} << ExpBits) - 1;
  const int bias = static_cast<int>(expMax >> 1);
  const std::uint64_t inf = sign | (expMax << FracBits);
  if (e == 0x7FFF) {
    // Infinity is the integer bit alone; other significands under the top exponent become NaN.
    // Narrowing drops the low payload bits, and a fraction of zero would then read as infinity.
    std::uint64_t payload = m & ~kIntegerBit;
    if (payload == 0 && (m & kIntegerBit)) return inf;
    std::uint64_t f = payload >> (63 - FracBits);
    if (f == 0) f = std::uint64_t{1} << (FracBits - 1);  // keep it a NaN
    return inf | f;
  }
  // Zero keeps its sign, and HighestBit below gets a nonzero argument.
  if (m == 0) return sign;
  // Value = m * 2^(E - 63) with the top bit of m set; a zero exponent field (and an
  // unnormal) counts with the smallest exponent.
  int E = (e == 0 ? 1 : static_cast<int>(e)) - 16383;
  int p = HighestBit(m);
  // Moves the highest set bit to position 63 and lowers E by the same distance, so the value is
  // unchanged and the range tests can rely on E alone.
  m <<= 63 - p;
  E -= 63 - p;
  if (E > bias) return inf;
  // The smallest normal exponent, -1022 for double. Below it the final shift grows by emin - E:
  // for 2^-1074 it is 11 + 52 = 63, which leaves the single bit 1.
  const int emin = 1 - bias;
  if (E >= emin) {
    std::uint64_t r = ShiftRound(m, 63 - FracBits);  // FracBits + 1 bits, may carry
    // r still contains the leading 1, which adds one to the exponent field; that is why the field
    // starts one too low. For a double 1.0, 1022 plus the carried 1 gives 1023. If rounding
    // carries further, the exponent rises once more and the fraction becomes zero, as it should.
    std::uint64_t bits = (static_cast<std::uint64_t>(E + bias - 1) << FracBits) + r;
    // Rounding up from the largest finite value can reach the reserved top exponent.
    if ((bits >> FracBits) >= expMax) return inf;
    return sign | bits;
  }
  // Subnormal: units of 2^(emin - FracBits); a carry makes the smallest normal.
  return sign | ShiftRound(m, 63 - FracBits + (emin - E));
}

}  // namespace

TExtended80 DoubleToExtended80(double Value) {
  std::uint64_t bits;
  // memcpy reads the bit pattern without breaking the aliasing rules that a pointer cast would.
  std::memcpy(&bits, &Value, sizeof bits);
  return IeeeTo80(bits, 11, 52);
}

TExtended80 SingleToExtended80(float Value) {
  std::uint32_t bits;
  std::memcpy(&bits, &Value, sizeof bits);
  return IeeeTo80(bits, 8, 23);
}

double Extended80ToDouble(const TExtended80& Value) {
  std::uint64_t bits = Ieee80To(Value, 11, 52);
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

float Extended80ToSingle(const TExtended80& Value) {
  // Sign, 8 exponent bits and 23 fraction bits fill exactly 32, so the cast loses nothing.
  std::uint32_t bits = static_cast<std::uint32_t>(Ieee80To(Value, 8, 23));
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// Where long double is the x87 type its first ten bytes are the stored form itself;
// elsewhere the value goes through a double.
TExtended80 ExtendedToBytes(long double Value) {
  if constexpr (LDBL_MANT_DIG == 64 && sizeof(long double) >= 10) {
    TExtended80 r;
    // Copies ten bytes because the rest of an x87 long double is padding.
    std::memcpy(r.Bytes, &Value, 10);
    return r;
  } else {
    // This path rounds to the 53 significant bits of a double, and values beyond its range cannot
    // be kept.
    return DoubleToExtended80(static_cast<double>(Value));
  }
}

long double BytesToExtended(const TExtended80& Value) {
  if constexpr (LDBL_MANT_DIG == 64 && sizeof(long double) >= 10) {
    // Starts from zero so that the padding bytes the copy leaves out have a defined content.
    long double v = 0;
    std::memcpy(&v, Value.Bytes, 10);
    return v;
  } else {
    return static_cast<long double>(Extended80ToDouble(Value));
  }
}
