// Run-time information about published properties: what a class publishes (name,
// kind, ordinal size, enumeration names), and typed access to a property by name.
//
// A class publishes its properties once, inside its own body:
//
//   class TFoo : public TPersistent {
//   public:
//     int Width = 0;
//     PUBLISHED(TFoo, TPersistent,
//               PUBLISHED_FIELD(Width),
//               PUBLISHED_PROPERTY(Caption, GetCaption, SetCaption))
//   };
//
// The name of a field entry is its identifier and its kind follows from the C++ type
// of the member, so the table cannot disagree with the fields it names. Enumerations
// that are published get their names from PUBLISHED_ENUM (which declares the
// enumeration itself) or from ENUM_TYPEINFO next to an enumeration declared elsewhere.
//
// The tables are built once (function-local statics), so any thread may read them. The
// typed accessors touch the instance and belong to its thread. An unknown property name,
// or a property used on an object of another class, raises EPropertyError; a value that
// does not fit the property's type EPropertyConvertError.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/ShortString.h"
#include "platform/rtl/SysUtils.h"

enum TTypeKind : std::uint8_t {
  tkUnknown,
  tkInteger,
  tkChar,
  tkEnumeration,
  tkFloat,
  tkString,  // short string
  tkSet,
  tkClass,
  tkMethod,
  tkWChar,
  tkLString,  // long 8-bit string
  tkWString,  // wide string
  tkVariant,
  tkArray,
  tkRecord,
  tkInterface,
  tkInt64,
  tkDynArray
};
using TTypeKinds = TSet<TTypeKind>;

inline constexpr TTypeKinds tkAny = TTypeKinds::FromBits((std::uint64_t{1} << (tkDynArray + 1)) - 1);
inline constexpr TTypeKinds tkMethods = {tkMethod};
inline constexpr TTypeKinds tkProperties = tkAny - tkMethods - TTypeKinds{tkUnknown};

enum TOrdType : std::uint8_t { otSByte, otUByte, otSWord, otUWord, otSLong, otULong };
enum TFloatType : std::uint8_t { ftSingle, ftDouble, ftExtended, ftComp, ftCurr };

class EPropertyError : public Exception {
public:
  using Exception::Exception;
};

class EPropertyConvertError : public Exception {
public:
  using Exception::Exception;
};

// ---------------------------------------------------------------------------------
// The 80-bit extended type in its stored form: 10 bytes, little-endian, 64-bit
// significand with an explicit integer bit, 15-bit biased exponent, sign bit.

struct TExtended80 {
  std::uint8_t Bytes[10] = {};
  bool operator==(const TExtended80&) const = default;
};

// Exact where long double is the 80-bit type (x86); elsewhere the value is encoded
// from its parts, which is exact for every double.
TExtended80 ExtendedToBytes(long double Value);
long double BytesToExtended(const TExtended80& Value);
// From the bits of a single or double, without the floating-point unit: exact for
// every value, signalling NaNs included.
TExtended80 DoubleToExtended80(double Value);
TExtended80 SingleToExtended80(float Value);
// To the nearest double or single (ties to even); magnitudes beyond the range become
// infinities, a NaN keeps its quiet bit and as much payload as fits.
double Extended80ToDouble(const TExtended80& Value);
float Extended80ToSingle(const TExtended80& Value);

// ---------------------------------------------------------------------------------

// Description of a property's type.
struct TTypeInfo {
  TTypeKind Kind = tkUnknown;
  std::string Name;
  // Ordinal types (integer, char, enumeration, set elements).
  TOrdType OrdType = otSLong;
  std::int64_t MinValue = 0;
  std::int64_t MaxValue = 0;
  std::vector<std::string> EnumNames;  // enumeration: the name of each value
  const TTypeInfo* CompType = nullptr;  // set: its element type
  TFloatType FloatType = ftDouble;  // float
  int MaxLength = 255;  // short string
  // Class: tells whether an object is of the property's class or a descendant.
  bool (*IsInstance)(const TObject*) = nullptr;
};

class TClassInfo;

// One published property of a class.
struct TPropInfo {
  std::string Name;
  const TTypeInfo* PropType = nullptr;
  const TClassInfo* Owner = nullptr;  // the class that declares it
  int NameIndex = 0;  // position in the declaring class's list
  bool Stored = true;  // written to form streams
  // When set, asked per object as well: false keeps the property out of the stream.
  bool (*IsStored)(const TObject*) = nullptr;
  bool HasDefault = false;  // an ordinal equal to Default is not written
  std::int64_t Default = 0;

  // Type-erased access; only the pair that fits the property's kind is set.
  std::int64_t (*GetOrd)(const TObject*) = nullptr;
  void (*SetOrd)(TObject*, std::int64_t) = nullptr;
  // Floats travel in the 80-bit form, which holds every single, double and extended
  // value bit for bit (NaN payloads included).
  TExtended80 (*GetFloat)(const TObject*) = nullptr;
  void (*SetFloat)(TObject*, const TExtended80&) = nullptr;
  std::string (*GetStr)(const TObject*) = nullptr;
  void (*SetStr)(TObject*, const std::string&) = nullptr;
  std::u16string (*GetWideStr)(const TObject*) = nullptr;
  void (*SetWideStr)(TObject*, const std::u16string&) = nullptr;
  TObject* (*GetObj)(const TObject*) = nullptr;
  void (*SetObj)(TObject*, TObject*) = nullptr;
  std::any (*GetMethod)(const TObject*) = nullptr;
  void (*SetMethod)(TObject*, const std::any&) = nullptr;
  bool (*MethodAssigned)(const TObject*) = nullptr;

  bool Readable() const;
  bool Writable() const;
};

// The published properties one class adds to those of its ancestors.
class TClassInfo {
public:
  TClassInfo(std::string AClassName, const TClassInfo* AParent, bool (*AIsInstance)(const TObject*),
             std::vector<TPropInfo> AProps);
  TClassInfo(const TClassInfo&) = delete;
  TClassInfo& operator=(const TClassInfo&) = delete;

  const std::string& ClassName() const { return className_; }
  const TClassInfo* Parent() const { return parent_; }
  bool IsInstance(const TObject* Obj) const { return isInstance_(Obj); }
  const std::vector<TPropInfo>& OwnProps() const { return props_; }
  bool InheritsFrom(const TClassInfo* Other) const;

private:
  std::string className_;
  const TClassInfo* parent_;
  bool (*isInstance_)(const TObject*);
  std::vector<TPropInfo> props_;
};

using PPropInfo = const TPropInfo*;
using TPropList = std::vector<PPropInfo>;

// ---------------------------------------------------------------------------------
// Listing and finding properties

// The class information of an object (nullptr when it is no TPersistent).
const TClassInfo* GetClassInfo(const TObject* Instance);

// Properties whose kind is in Kinds, ancestors' first, each class's in declared order; a
// property that a descendant publishes again stands once, at the ancestor's place.
// SortList orders them by name without regard to ASCII case.
TPropList GetPropList(const TClassInfo* Info, TTypeKinds Kinds = tkAny, bool SortList = false);
TPropList GetPropList(const TObject* Instance, TTypeKinds Kinds = tkAny, bool SortList = false);
int GetPropCount(const TObject* Instance, TTypeKinds Kinds = tkAny);

// Found by name without regard to ASCII case; nullptr when the class has no such property.
PPropInfo GetPropInfo(const TClassInfo* Info, std::string_view PropName);
PPropInfo GetPropInfo(const TObject* Instance, std::string_view PropName);
bool IsPublishedProp(const TObject* Instance, std::string_view PropName);
TTypeKind PropType(const TObject* Instance, std::string_view PropName);
bool PropIsType(const TObject* Instance, std::string_view PropName, TTypeKind Kind);

// Ordinal size in bytes of an integer, char, enumeration or set property (8 for Int64).
int OrdinalSize(PPropInfo PropInfo);

// Enumeration names; GetEnumValue is -1 for an unknown name (compared without case).
std::string GetEnumName(const TTypeInfo* TypeInfo, std::int64_t Value);
int GetEnumValue(const TTypeInfo* TypeInfo, std::string_view Name);

// ---------------------------------------------------------------------------------
// Typed access. A missing property raises EPropertyError "Unknown property: '<name>'";
// a property of another kind EPropertyConvertError; writing one without a setter
// EPropertyError "Property <name> is read-only".

// Integer, char, enumeration, set (its bit mask) and Int64 properties. Setting keeps
// the bits the property's ordinal type holds (a byte keeps the low 8 bits); a Boolean
// becomes true for every value but 0; an enumeration refuses a value outside its range
// with EPropertyConvertError, since such a value has no meaning.
std::int64_t GetOrdProp(const TObject* Instance, PPropInfo PropInfo);
std::int64_t GetOrdProp(const TObject* Instance, std::string_view PropName);
void SetOrdProp(TObject* Instance, PPropInfo PropInfo, std::int64_t Value);
void SetOrdProp(TObject* Instance, std::string_view PropName, std::int64_t Value);

std::string GetEnumProp(const TObject* Instance, std::string_view PropName);
void SetEnumProp(TObject* Instance, std::string_view PropName, std::string_view Value);
// A set as "[a,b]" and back (names without case; EPropertyConvertError for an unknown one).
std::string GetSetProp(const TObject* Instance, std::string_view PropName, bool Brackets = true);
void SetSetProp(TObject* Instance, std::string_view PropName, std::string_view Value);

// String properties of every width; values are converted between UTF-8 and UTF-16.
std::string GetStrProp(const TObject* Instance, PPropInfo PropInfo);
std::string GetStrProp(const TObject* Instance, std::string_view PropName);
void SetStrProp(TObject* Instance, PPropInfo PropInfo, const std::string& Value);
void SetStrProp(TObject* Instance, std::string_view PropName, const std::string& Value);
std::u16string GetWideStrProp(const TObject* Instance, PPropInfo PropInfo);
std::u16string GetWideStrProp(const TObject* Instance, std::string_view PropName);
void SetWideStrProp(TObject* Instance, PPropInfo PropInfo, const std::u16string& Value);
void SetWideStrProp(TObject* Instance, std::string_view PropName, const std::u16string& Value);

// Float properties of every width; long double holds each of them without loss where
// it is the 80-bit extended type.
long double GetFloatProp(const TObject* Instance, PPropInfo PropInfo);
TExtended80 GetFloatProp80(const TObject* Instance, PPropInfo PropInfo);
void SetFloatProp80(TObject* Instance, PPropInfo PropInfo, const TExtended80& Value);
long double GetFloatProp(const TObject* Instance, std::string_view PropName);
void SetFloatProp(TObject* Instance, PPropInfo PropInfo, long double Value);
void SetFloatProp(TObject* Instance, std::string_view PropName, long double Value);

// Class properties; setting checks the object's class (nullptr is always accepted).
TObject* GetObjectProp(const TObject* Instance, PPropInfo PropInfo);
TObject* GetObjectProp(const TObject* Instance, std::string_view PropName);
void SetObjectProp(TObject* Instance, PPropInfo PropInfo, TObject* Value);
void SetObjectProp(TObject* Instance, std::string_view PropName, TObject* Value);

// Event properties hold a std::function; they travel as std::any of that type.
std::any GetMethodProp(const TObject* Instance, PPropInfo PropInfo);
void SetMethodProp(TObject* Instance, PPropInfo PropInfo, const std::any& Value);
bool IsMethodAssigned(const TObject* Instance, PPropInfo PropInfo);

// ---------------------------------------------------------------------------------
// Building the tables (used through the macros below).

namespace typinfo {

std::string DemangledName(const std::type_info& Type);
TTypeInfo MakeEnumTypeInfo(const char* Name, const char* NameList);
const TTypeInfo* BooleanTypeInfo();
const TClassInfo* RootClassInfo();  // TPersistent: publishes nothing
const TClassInfo* ComponentClassInfo();  // TComponent: Name and Tag

template <class T>
struct IsTSet : std::false_type {};
template <class E>
struct IsTSet<TSet<E>> : std::true_type {
  using Element = E;
};
template <class T>
struct IsShortString : std::false_type {};
template <std::size_t N>
struct IsShortString<ShortString<N>> : std::true_type {
  static constexpr int Length = static_cast<int>(N);
};
template <class T>
struct IsFunction : std::false_type {};
template <class Sig>
struct IsFunction<std::function<Sig>> : std::true_type {};

template <class T>
const TTypeInfo* TypeInfoOf();

inline TTypeInfo NamedTypeInfo(TTypeKind Kind, const char* Name) {
  TTypeInfo t;
  t.Kind = Kind;
  t.Name = Name;
  return t;
}

// One description per C++ type and kind (char and Byte share a C++ type).
template <class T, TTypeKind Kind>
const TTypeInfo* IntegerTypeInfo(const char* Name, TOrdType Ord) {
  static const TTypeInfo info = [&] {
    TTypeInfo t;
    t.Kind = Kind;
    t.Name = Name;
    t.OrdType = Ord;
    t.MinValue = static_cast<std::int64_t>(std::numeric_limits<T>::min());
    t.MaxValue = static_cast<std::int64_t>(std::numeric_limits<T>::max());
    return t;
  }();
  return &info;
}

template <class T>
const TTypeInfo* TypeInfoOf() {
  using U = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<U, bool>) {
    return BooleanTypeInfo();
  } else if constexpr (std::is_same_v<U, char>) {
    return IntegerTypeInfo<unsigned char, tkChar>("Char", otUByte);
  } else if constexpr (std::is_same_v<U, char16_t>) {
    return IntegerTypeInfo<char16_t, tkWChar>("WideChar", otUWord);
  } else if constexpr (std::is_same_v<U, std::int8_t>) {
    return IntegerTypeInfo<U, tkInteger>("ShortInt", otSByte);
  } else if constexpr (std::is_same_v<U, std::uint8_t>) {
    return IntegerTypeInfo<U, tkInteger>("Byte", otUByte);
  } else if constexpr (std::is_same_v<U, std::int16_t>) {
    return IntegerTypeInfo<U, tkInteger>("SmallInt", otSWord);
  } else if constexpr (std::is_same_v<U, std::uint16_t>) {
    return IntegerTypeInfo<U, tkInteger>("Word", otUWord);
  } else if constexpr (std::is_same_v<U, std::int32_t>) {
    return IntegerTypeInfo<U, tkInteger>("Integer", otSLong);
  } else if constexpr (std::is_same_v<U, std::uint32_t>) {
    return IntegerTypeInfo<U, tkInteger>("Cardinal", otULong);
  } else if constexpr (std::is_integral_v<U> && sizeof(U) == 8) {
    return IntegerTypeInfo<std::int64_t, tkInt64>("Int64", otSLong);
  } else if constexpr (std::is_floating_point_v<U>) {
    static const TTypeInfo info = [] {
      TTypeInfo t;
      t.Kind = tkFloat;
      t.FloatType = std::is_same_v<U, float> ? ftSingle : std::is_same_v<U, double> ? ftDouble : ftExtended;
      t.Name = std::is_same_v<U, float> ? "Single" : std::is_same_v<U, double> ? "Double" : "Extended";
      return t;
    }();
    return &info;
  } else if constexpr (std::is_enum_v<U>) {
    return TypeInfoOfEnum(U{});  // found next to the enumeration
  } else if constexpr (IsTSet<U>::value) {
    static const TTypeInfo info = [] {
      TTypeInfo t;
      t.Kind = tkSet;
      t.CompType = TypeInfoOf<typename IsTSet<U>::Element>();
      t.Name = "set of " + t.CompType->Name;
      t.OrdType = t.CompType->MaxValue < 8 ? otUByte : t.CompType->MaxValue < 16 ? otUWord : otULong;
      return t;
    }();
    return &info;
  } else if constexpr (std::is_same_v<U, std::string>) {
    static const TTypeInfo info = NamedTypeInfo(tkLString, "string");
    return &info;
  } else if constexpr (std::is_same_v<U, std::u16string>) {
    static const TTypeInfo info = NamedTypeInfo(tkWString, "WideString");
    return &info;
  } else if constexpr (IsShortString<U>::value) {
    static const TTypeInfo info = [] {
      TTypeInfo t;
      t.Kind = tkString;
      t.Name = "ShortString";
      t.MaxLength = IsShortString<U>::Length;
      return t;
    }();
    return &info;
  } else if constexpr (std::is_pointer_v<U> && std::is_base_of_v<TObject, std::remove_cv_t<std::remove_pointer_t<U>>>) {
    using C = std::remove_cv_t<std::remove_pointer_t<U>>;
    static const TTypeInfo info = [] {
      TTypeInfo t;
      t.Kind = tkClass;
      t.Name = DemangledName(typeid(C));
      t.IsInstance = [](const TObject* o) { return dynamic_cast<const C*>(o) != nullptr; };
      return t;
    }();
    return &info;
  } else if constexpr (IsFunction<U>::value) {
    static const TTypeInfo info = NamedTypeInfo(tkMethod, std::is_same_v<U, TNotifyEvent> ? "TNotifyEvent" : "TMethod");
    return &info;
  } else {
    static_assert(sizeof(U) == 0, "this type cannot be published");
  }
}

// Reading and writing through a member (field, getter or setter): a pointer to a data
// member, a member function, or a function taking the object.
template <class C, auto Member>
decltype(auto) ReadMember(const C& Obj) {
  if constexpr (std::is_member_object_pointer_v<decltype(Member)>) return (Obj.*Member);
  else return std::invoke(Member, Obj);
}

template <class C, auto Member, class V>
void WriteMember(C& Obj, V&& Value) {
  if constexpr (std::is_member_object_pointer_v<decltype(Member)>) Obj.*Member = std::forward<V>(Value);
  else std::invoke(Member, Obj, std::forward<V>(Value));
}

std::string WideToUtf8(const std::u16string& S);
std::u16string Utf8ToWide(const std::string& S);
[[noreturn]] void RaiseEnumRange(const TTypeInfo* Type, std::int64_t Value);

// Fills the accessors of an entry whose value type is T, read through Getter and
// (unless it is nullptr) written through Setter.
template <class C, class T, auto Getter, auto Setter>
TPropInfo MakeProp(const char* Name) {
  using U = std::remove_cvref_t<T>;
  TPropInfo p;
  p.Name = Name;
  p.PropType = TypeInfoOf<U>();
  constexpr bool writable = !std::is_same_v<decltype(Setter), std::nullptr_t>;

  if constexpr (std::is_same_v<U, bool> || std::is_integral_v<U> || std::is_enum_v<U> || IsTSet<U>::value) {
    p.GetOrd = [](const TObject* o) -> std::int64_t {
      const U& v = ReadMember<C, Getter>(*static_cast<const C*>(o));
      if constexpr (IsTSet<U>::value) return static_cast<std::int64_t>(v.Bits());
      else return static_cast<std::int64_t>(v);
    };
    if constexpr (writable)
      p.SetOrd = [](TObject* o, std::int64_t Value) {
        U v;
        if constexpr (std::is_same_v<U, bool>) {
          v = Value != 0;
        } else if constexpr (std::is_enum_v<U>) {
          const TTypeInfo* t = TypeInfoOf<U>();
          if (Value < t->MinValue || Value > t->MaxValue) RaiseEnumRange(t, Value);
          v = static_cast<U>(Value);
        } else if constexpr (IsTSet<U>::value) {
          const TTypeInfo* e = TypeInfoOf<typename IsTSet<U>::Element>();
          std::uint64_t mask = e->MaxValue >= 63 ? ~std::uint64_t{0} : (std::uint64_t{1} << (e->MaxValue + 1)) - 1;
          v = U::FromBits(static_cast<std::uint64_t>(Value) & mask);
        } else {
          v = static_cast<U>(static_cast<std::make_unsigned_t<U>>(Value));  // keeps the low bits
        }
        WriteMember<C, Setter>(*static_cast<C*>(o), v);
      };
  } else if constexpr (std::is_floating_point_v<U>) {
    p.GetFloat = [](const TObject* o) -> TExtended80 {
      U v = ReadMember<C, Getter>(*static_cast<const C*>(o));
      if constexpr (std::is_same_v<U, float>) return SingleToExtended80(v);
      else if constexpr (std::is_same_v<U, double>) return DoubleToExtended80(v);
      else return ExtendedToBytes(v);
    };
    if constexpr (writable)
      p.SetFloat = [](TObject* o, const TExtended80& Value) {
        U v;
        if constexpr (std::is_same_v<U, float>) v = Extended80ToSingle(Value);
        else if constexpr (std::is_same_v<U, double>) v = Extended80ToDouble(Value);
        else v = BytesToExtended(Value);
        WriteMember<C, Setter>(*static_cast<C*>(o), v);
      };
  } else if constexpr (std::is_same_v<U, std::string> || IsShortString<U>::value) {
    p.GetStr = [](const TObject* o) -> std::string {
      const U& v = ReadMember<C, Getter>(*static_cast<const C*>(o));
      if constexpr (IsShortString<U>::value) return v.str();
      else return v;
    };
    if constexpr (writable)
      p.SetStr = [](TObject* o, const std::string& Value) { WriteMember<C, Setter>(*static_cast<C*>(o), U(Value)); };
  } else if constexpr (std::is_same_v<U, std::u16string>) {
    p.GetWideStr = [](const TObject* o) -> std::u16string { return ReadMember<C, Getter>(*static_cast<const C*>(o)); };
    if constexpr (writable)
      p.SetWideStr = [](TObject* o, const std::u16string& Value) {
        WriteMember<C, Setter>(*static_cast<C*>(o), Value);
      };
  } else if constexpr (std::is_pointer_v<U>) {
    p.GetObj = [](const TObject* o) -> TObject* {
      return const_cast<TObject*>(static_cast<const TObject*>(ReadMember<C, Getter>(*static_cast<const C*>(o))));
    };
    if constexpr (writable)
      p.SetObj = [](TObject* o, TObject* Value) {
        using Target = std::remove_pointer_t<U>;
        WriteMember<C, Setter>(*static_cast<C*>(o), dynamic_cast<Target*>(Value));
      };
  } else if constexpr (IsFunction<U>::value) {
    p.GetMethod = [](const TObject* o) -> std::any {
      return std::any(U(ReadMember<C, Getter>(*static_cast<const C*>(o))));
    };
    p.MethodAssigned = [](const TObject* o) -> bool {
      return static_cast<bool>(ReadMember<C, Getter>(*static_cast<const C*>(o)));
    };
    if constexpr (writable)
      p.SetMethod = [](TObject* o, const std::any& Value) {
        if (!Value.has_value()) {
          WriteMember<C, Setter>(*static_cast<C*>(o), U());
          return;
        }
        const U* f = std::any_cast<U>(&Value);
        if (f == nullptr) throw EPropertyConvertError("Invalid property type: " + TypeInfoOf<U>()->Name);
        WriteMember<C, Setter>(*static_cast<C*>(o), *f);
      };
  }
  return p;
}

// The value type a getter delivers.
template <class C, auto Getter>
using GetterValue = std::remove_cvref_t<decltype(ReadMember<C, Getter>(std::declval<const C&>()))>;

template <class C, auto Member>
TPropInfo Field(const char* Name) {
  return MakeProp<C, GetterValue<C, Member>, Member, Member>(Name);
}

template <class C, auto Getter, auto Setter>
TPropInfo Property(const char* Name) {
  return MakeProp<C, GetterValue<C, Getter>, Getter, Setter>(Name);
}

inline TPropInfo StoredWhen(TPropInfo P, bool (*IsStored)(const TObject*)) {
  P.IsStored = IsStored;
  return P;
}

template <class C>
bool IsInstanceOf(const TObject* Obj) {
  return dynamic_cast<const C*>(Obj) != nullptr;
}

// The class information of a class type: its own table, or the nearest ancestor's.
template <class C>
const TClassInfo* StaticClassInfoOf() {
  if constexpr (requires { C::StaticClassInfo(); }) return &C::StaticClassInfo();
  else if constexpr (std::is_base_of_v<TComponent, C>) return ComponentClassInfo();
  else return RootClassInfo();
}

}  // namespace typinfo

// Inside the body of Class (derived from Base): its published properties, in order.
#define PUBLISHED(Class, Base, ...)                                                                             \
  static const TClassInfo& StaticClassInfo() {                                                                  \
    using Self [[maybe_unused]] = Class;                                                                        \
    static const TClassInfo info(#Class, ::typinfo::StaticClassInfoOf<Base>(), &::typinfo::IsInstanceOf<Class>, \
                                 {__VA_ARGS__});                                                                \
    return info;                                                                                                \
  }                                                                                                             \
  const TClassInfo* ClassInfo() const override { return &StaticClassInfo(); }

// A field published under its own name.
#define PUBLISHED_FIELD(FieldName) ::typinfo::Field<Self, &Self::FieldName>(#FieldName)
// A property read by Getter and written by Setter (member functions, or functions of
// the object); PUBLISHED_READONLY has no setter.
#define PUBLISHED_PROPERTY(PropName, Getter, Setter) ::typinfo::Property<Self, &Self::Getter, &Self::Setter>(#PropName)
#define PUBLISHED_READONLY(PropName, Getter) ::typinfo::Property<Self, &Self::Getter, nullptr>(#PropName)
// A property written to form streams only while the object's IsStored() member says so.
#define PUBLISHED_PROPERTY_STORED(PropName, Getter, Setter, IsStored)                       \
  ::typinfo::StoredWhen(::typinfo::Property<Self, &Self::Getter, &Self::Setter>(#PropName), \
                        [](const TObject* o) { return static_cast<const Self*>(o)->IsStored(); })

// Declares an enumeration with consecutive values from 0 together with its names.
#define PUBLISHED_ENUM(Enum, ...)                                                   \
  enum Enum : std::uint8_t { __VA_ARGS__ };                                         \
  inline const TTypeInfo* TypeInfoOfEnum(Enum) {                                    \
    static const TTypeInfo info = ::typinfo::MakeEnumTypeInfo(#Enum, #__VA_ARGS__); \
    return &info;                                                                   \
  }

// Names of an enumeration declared elsewhere, in value order; the compiler checks that
// the names are the enumeration's values 0, 1, 2, ...
#define ENUM_TYPEINFO(Enum, ...)                                                    \
  inline const TTypeInfo* TypeInfoOfEnum(Enum) {                                    \
    static constexpr Enum values[] = {__VA_ARGS__};                                 \
    static_assert(                                                                  \
        [] {                                                                        \
          for (std::size_t i = 0; i < std::size(values); ++i)                       \
            if (static_cast<std::size_t>(values[i]) != i) return false;             \
          return true;                                                              \
        }(),                                                                        \
        "the names must be the values 0, 1, 2, ... in order");                      \
    static const TTypeInfo info = ::typinfo::MakeEnumTypeInfo(#Enum, #__VA_ARGS__); \
    return &info;                                                                   \
  }
