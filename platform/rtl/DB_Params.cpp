// Query parameters: typed values, their assignment from fields, and the parsing of ":name"
// parameters out of SQL text.
#include <algorithm>
#include <cstring>

#include "platform/core/CodePages.h"
#include "platform/rtl/DB.h"

using namespace dbconsts;

// ---------------------------------------------------------------------------------
// TParam

namespace {

// Holds each parameter as a variant with a field type beside it, and turns the pair into native
// bytes on request. A caller asks GetDataSize for the room needed, provides that buffer, and
// GetData fills it by the same type. The type comes from the first value set on an untyped
// parameter, from the caller, or from a field. ParseSQL fills the list by way of ScanSQL, which
// puts a '?' for each parameter reference and reports its name. Lookups ignore case, so a repeated
// name shares one parameter while each mention leaves its own '?'.
TFieldType TypeOfVariant(const Variant& v) {
  switch (v.VarType()) {
    case varSmallint: return ftSmallint;
    case varInteger:
    case varShortInt:
    case varByte:
    case varLongWord: return ftInteger;
    case varWord: return ftWord;
    case varInt64: return ftLargeint;
    case varSingle:
    case varDouble: return ftFloat;
    case varCurrency: return ftCurrency;
    case varDate: return ftDateTime;
    case varBoolean: return ftBoolean;
    case varString: return ftString;
    case varOleStr: return ftWideString;
    // A null or empty variant ends here too, so setting one on an untyped parameter leaves the
    // type open for the next value.
    default: return ftUnknown;
  }
}

}  // namespace

void TParam::SetDataType(TFieldType Value) { dataType_ = Value; }

// Only the value goes; the type and Bound stay, so a later SetValue does not derive the type
// again.
void TParam::Clear() { value_ = Null(); }

void TParam::SetValue(const Variant& Value) {
  // A type already set wins over the variant's own: a parameter typed ftInteger stays so when
  // given a string, and GetData converts the value.
  if (dataType_ == ftUnknown) dataType_ = TypeOfVariant(Value);
  value_ = Value;
  Bound = true;
}

void TParam::SetTyped(TFieldType Type, const Variant& Value) {
  dataType_ = Type;
  value_ = Value;
  Bound = true;
}

// Must agree with GetData case by case, since GetData is given no buffer size and writes as many
// bytes as the type and value call for.
int TParam::GetDataSize() const {
  switch (dataType_) {
    case ftString:
    case ftFixedChar:
    case ftMemo: return static_cast<int>(VarToStr(value_).size()) + 1;
    // Two bytes for each UTF-16 unit and for the terminator: "abc" takes (3 + 1) * 2 = 8 bytes.
    case ftWideString: return static_cast<int>(VarToWideStr(value_).size() + 1) * 2;
    case ftSmallint:
    case ftWord:
    case ftBoolean: return 2;
    case ftInteger:
    case ftAutoInc:
    case ftDate:
    case ftTime: return 4;
    case ftLargeint:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftDateTime: return 8;
    case ftBytes:
    case ftBlob:
    case ftGraphic:
    case ftFmtMemo:
    case ftParadoxOle:
    case ftDBaseOle:
    // Binary data has no terminator, so an empty value takes 0 bytes.
    case ftTypedBinary: return static_cast<int>(VarToStr(value_).size());
    // The two extra bytes hold the length that GetData writes before the data.
    case ftVarBytes: return static_cast<int>(VarToStr(value_).size()) + 2;
    default: return 0;
  }
}

void TParam::GetData(void* Buffer) const {
  char* out = static_cast<char*>(Buffer);
  auto put = [&](const void* p, std::size_t n) { std::memcpy(out, p, n); };
  switch (dataType_) {
    case ftString:
    case ftFixedChar:
    case ftMemo: {
      std::string s = VarToStr(value_);
      put(s.c_str(), s.size() + 1);
      break;
    }
    case ftWideString: {
      std::u16string s = VarToWideStr(value_);
      put(s.c_str(), (s.size() + 1) * 2);
      break;
    }
    case ftSmallint: {
      std::int16_t v = static_cast<std::int16_t>(AsInteger());
      put(&v, 2);
      break;
    }
    case ftWord: {
      std::uint16_t v = static_cast<std::uint16_t>(AsInteger());
      put(&v, 2);
      break;
    }
    case ftBoolean: {
      std::uint16_t v = AsBoolean() ? 1 : 0;
      put(&v, 2);
      break;
    }
    case ftInteger:
    case ftAutoInc: {
      std::int32_t v = AsInteger();
      put(&v, 4);
      break;
    }
    case ftLargeint: {
      std::int64_t v = AsLargeInt();
      put(&v, 8);
      break;
    }
    case ftFloat:
    case ftCurrency: {
      double v = AsFloat();
      put(&v, 8);
      break;
    }
    case ftBCD: {
      // An integer count of ten-thousandths. The cast cuts towards zero, so half a unit is added
      // away from zero first: -1.23456 gives -12345.6 - 0.5 = -12346.1, stored as -12346.
      std::int64_t v = static_cast<std::int64_t>(AsFloat() * 10000.0 + (AsFloat() < 0 ? -0.5 : 0.5));
      put(&v, 8);
      break;
    }
    case ftDate: {
      // The day number counts from year 1, not from day 0 of TDateTime: a value of 0.0 gives
      // 693594.
      std::int32_t v = DateTimeToTimeStamp(AsDateTime()).Date;
      put(&v, 4);
      break;
    }
    case ftTime: {
      std::int32_t v = DateTimeToTimeStamp(AsDateTime()).Time;
      put(&v, 4);
      break;
    }
    case ftDateTime: {
      // Date and time become one count of milliseconds: midnight of TDateTime day 0 gives 693594 *
      // 86400000 = 59926521600000.
      double v = TimeStampToMSecs(DateTimeToTimeStamp(AsDateTime()));
      put(&v, 8);
      break;
    }
    case ftVarBytes: {
      std::string s = VarToStr(value_);
      // The prefix has 16 bits, so longer data is cut to 65535 bytes, and the copy below uses the
      // cut length to stay in step with it.
      std::uint16_t len = static_cast<std::uint16_t>(std::min<std::size_t>(s.size(), 65535));
      put(&len, 2);
      std::memcpy(out + 2, s.data(), len);
      break;
    }
    case ftBytes:
    case ftBlob:
    case ftGraphic:
    case ftFmtMemo:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary: {
      std::string s = VarToStr(value_);
      put(s.data(), s.size());
      break;
    }
    default: break;
  }
}

void TParam::AssignFieldValue(const TField* Field, const Variant& Value) {
  if (!Field) return;
  // A parameter carries the plain number, so the auto-increment type is not passed on.
  dataType_ = Field->DataType() == ftAutoInc ? ftInteger : Field->DataType();
  // An empty variant becomes an explicit null, and the parameter still counts as bound.
  value_ = Value.IsEmpty() ? Null() : Value;
  Bound = true;
}

void TParam::AssignField(const TField* Field) {
  if (Field) AssignFieldValue(Field, Field->Value());
}

// A parameter source replaces everything, name and direction included; a field source replaces
// only type, value and Bound.
void TParam::Assign(const TPersistent* Source) {
  if (auto* p = dynamic_cast<const TParam*>(Source)) {
    if (p == this) return;
    Name = p->Name;
    ParamType = p->ParamType;
    Bound = p->Bound;
    dataType_ = p->dataType_;
    value_ = p->value_;
    return;
  }
  if (auto* f = dynamic_cast<const TField*>(Source)) {
    AssignField(f);
    return;
  }
  TPersistent::Assign(Source);
}

bool TParam::IsEqual(const TParam& Other) const {
  return AnsiSameText(Name, Other.Name) && dataType_ == Other.dataType_ && ParamType == Other.ParamType &&
      Bound == Other.Bound && value_ == Other.value_;
}

// ---------------------------------------------------------------------------------
// TParams

TParam* TParams::AddParam() {
  // The list owns its parameters through unique pointers, so a returned pointer stays valid while
  // the list grows, until that parameter is deleted or the list is cleared or assigned.
  items_.push_back(std::make_unique<TParam>(this));
  return items_.back().get();
}

// Makes no check for an existing name; with duplicates FindParam returns the earliest.
TParam* TParams::CreateParam(TFieldType FldType, const std::string& ParamName, TParamType ParamType) {
  TParam* p = AddParam();
  p->Name = ParamName;
  p->SetDataType(FldType);
  p->ParamType = ParamType;
  return p;
}

TParam* TParams::Items(int Index) const {
  if (Index < 0 || Index >= Count()) throw EListError(Format("List index out of bounds (%d)", {Index}));
  return items_[static_cast<std::size_t>(Index)].get();
}

TParam* TParams::FindParam(const std::string& Name) const {
  for (const auto& p : items_)
    if (AnsiSameText(p->Name, Name)) return p.get();
  return nullptr;
}

TParam* TParams::ParamByName(const std::string& Name) const {
  TParam* p = FindParam(Name);
  if (!p) {
    // The cast gives null when the owner is not a component, and the error is then raised without
    // one.
    auto* owner = dynamic_cast<TComponent*>(owner_);
    DatabaseErrorFmt(SParameterNotFound, {Name}, owner);
  }
  return p;
}

void TParams::Clear() { items_.clear(); }

void TParams::Delete(int Index) {
  // Called for its range check alone: a bad index raises here, before erase could be given an
  // invalid iterator.
  Items(Index);
  items_.erase(items_.begin() + Index);
}

// Matches by name, not position. Names found on one side only are passed over, and a matched
// parameter takes the source's type, direction and Bound as well as its value.
void TParams::AssignValues(const TParams& Value) {
  for (const auto& src : Value.items_)
    if (TParam* p = FindParam(src->Name)) p->Assign(src.get());
}

void TParams::Assign(const TPersistent* Source) {
  if (auto* other = dynamic_cast<const TParams*>(Source)) {
    // Without this test, clearing the list would destroy the source as well.
    if (other == this) return;
    items_.clear();
    for (const auto& src : other->items_) AddParam()->Assign(src.get());
    return;
  }
  TPersistent::Assign(Source);
}

// Compares by position, so the same parameters in another order are not equal.
bool TParams::IsEqual(const TParams& Value) const {
  if (Count() != Value.Count()) return false;
  for (int i = 0; i < Count(); ++i)
    if (!Items(i)->IsEqual(*Value.Items(i))) return false;
  return true;
}

namespace {

// Bytes from 0x80 up count as letters, which keeps UTF-8 names whole without decoding them.
bool IsNameStart(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80; }

bool IsNameChar(unsigned char c) {
  return IsNameStart(c) || (c >= '0' && c <= '9') || c == '$' || c == '#' || c == '@';
}

// Walks an SQL text, copying everything but parameter references to Out and
// reporting each parameter name.
template <class OnParam>
std::string ScanSQL(const std::string& SQL, OnParam onParam) {
  std::string out;
  out.reserve(SQL.size());
  const std::size_t n = SQL.size();
  std::size_t i = 0;
  // Copies from i up to end and moves i there. All text before i has already been copied or
  // replaced, and each branch below must advance i or the loop would not finish.
  auto copyTo = [&](std::size_t end) {
    out.append(SQL, i, end - i);
    i = end;
  };
  while (i < n) {
    const char c = SQL[i];
    const char next = i + 1 < n ? SQL[i + 1] : '\0';
    if (c == '\'' || c == '"' || c == '`') {
      // A quoted text or name; a doubled quote stays inside.
      std::size_t j = i + 1;
      // In 'it''s :x' the search meets the doubled quote, steps over both and goes on to the last
      // quote, so :x stays text. An unclosed quote runs to the end.
      for (;;) {
        j = SQL.find(c, j);
        if (j == std::string::npos) {
          j = n;
          break;
        }
        if (j + 1 < n && SQL[j + 1] == c) {
          j += 2;
          continue;
        }
        ++j;
        break;
      }
      copyTo(j);
    } else if (c == '[') {
      std::size_t j = SQL.find(']', i + 1);
      copyTo(j == std::string::npos ? n : j + 1);
    } else if (c == '-' && next == '-') {
      // Stops before the line break, which is then copied as ordinary text; a ':' inside the
      // comment is not seen as a parameter.
      std::size_t j = SQL.find_first_of("\r\n", i);
      copyTo(j == std::string::npos ? n : j);
    } else if (c == '/' && next == '*') {
      std::size_t j = SQL.find("*/", i + 2);
      copyTo(j == std::string::npos ? n : j + 2);
    } else if (c == ':' && next == ':') {
      // A doubled colon stands for one literal colon: "a::b" comes out as "a:b" with no parameter.
      out += ':';
      i += 2;
    } else if (c == ':' && next == '"') {
      std::size_t j = SQL.find('"', i + 2);
      if (j == std::string::npos) {
        copyTo(n);  // no closing quote: no parameter
      } else {
        // Quotes allow names with blanks: :"Order No" reports Order No. The offset of 2 skips the
        // colon and the opening quote.
        std::string name = SQL.substr(i + 2, j - i - 2);
        if (name.empty()) {
          copyTo(j + 1);
        } else {
          onParam(name);
          out += '?';
          i = j + 1;
        }
      }
    } else if (c == ':' && IsNameStart(static_cast<unsigned char>(next))) {
      // For ":id, 5" j stops at the comma, the name is "id", and scanning resumes at the comma.
      std::size_t j = i + 1;
      while (j < n && IsNameChar(static_cast<unsigned char>(SQL[j]))) ++j;
      onParam(SQL.substr(i + 1, j - i - 1));
      out += '?';
      i = j;
    } else {
      // This also takes a colon that starts no name, as in "10:30" or ":=".
      out += c;
      ++i;
    }
  }
  return out;
}

}  // namespace

std::string TParams::ParseSQL(const std::string& SQL, bool DoCreate) {
  return ScanSQL(SQL, [&](const std::string& name) {
    // Names already in the list keep their value and type, and those absent from the new text are
    // not removed. The rewritten text is returned whether or not DoCreate is set.
    if (DoCreate && !FindParam(name)) CreateParam(ftUnknown, name, ptInput);
  });
}

std::vector<std::string> SQLParamNames(const std::string& SQL) {
  std::vector<std::string> names;
  // Used for the names alone; the rewritten text is dropped. Names keep the order and spelling of
  // their first mention.
  ScanSQL(SQL, [&](const std::string& name) {
    for (const auto& n : names)
      if (AnsiSameText(n, name)) return;
    names.push_back(name);
  });
  return names;
}
