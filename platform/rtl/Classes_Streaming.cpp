// Collections and form streaming: components, their published properties and the
// values they define themselves, as the binary component stream.
#include <algorithm>
#include <cstring>
#include <map>

#include "platform/rtl/Classes.h"
#include "platform/rtl/TypInfo.h"
#include "platform/core/ScopeGuard.h"

// ---------------------------------------------------------------------------------
// Collections

TCollectionItem::TCollectionItem(TCollection* ACollection) { SetCollection(ACollection); }

// Leaving the collection here is what lets TCollection delete items_.back() in a loop: each
// deletion shortens the list by one.
TCollectionItem::~TCollectionItem() { SetCollection(nullptr); }

// Doesn't set collection_ itself. RemoveItem and InsertItem change the pointer together with the
// list, so the two stay in step.
void TCollectionItem::SetCollection(TCollection* Value) {
  if (Value == collection_) return;
  if (collection_ != nullptr) collection_->RemoveItem(this);
  if (Value != nullptr) Value->InsertItem(this);
}

int TCollectionItem::Index() const {
  if (collection_ == nullptr) return -1;
  auto& items = collection_->items_;
  auto it = std::find(items.begin(), items.end(), this);
  return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

void TCollectionItem::SetIndex(int Value) {
  int cur = Index();
  // An item without a collection has index -1 and can't be moved.
  if (cur < 0 || Value == cur) return;
  auto& items = collection_->items_;
  // Out-of-range targets go to the nearest end. The target is the final position: moving A to 2 in
  // A B C D first leaves B C D, then gives B C A D.
  Value = std::clamp(Value, 0, static_cast<int>(items.size()) - 1);
  items.erase(items.begin() + cur);
  items.insert(items.begin() + Value, this);
  Changed(true);
}

void TCollectionItem::Changed(bool AllItems) {
  // A null argument to Update means the whole collection may have changed. While an update is open
  // nothing is sent, and the last EndUpdate reports for all of it.
  if (collection_ != nullptr && collection_->updateCount_ == 0) collection_->Update(AllItems ? nullptr : this);
}

TCollection::TCollection(TCollectionItemClass ItemClass) : itemClass_(std::move(ItemClass)) {}

TCollection::~TCollection() {
  ++updateCount_;  // no notifications while dying
  while (!items_.empty()) delete items_.back();
}

TCollectionItem* TCollection::Add() {
  if (!itemClass_) throw EListError("Collection has no item class");
  TCollectionItem* item = itemClass_(this);
  // The factory may or may not have put the item into the collection through its constructor. Here
  // it is made to join if it hasn't yet.
  if (item->Collection() != this) item->SetCollection(this);
  return item;
}

TCollectionItem* TCollection::Insert(int Index) {
  TCollectionItem* item = Add();
  // The item is appended first and then moved, so outside BeginUpdate the collection can be
  // notified twice.
  item->SetIndex(Index);
  return item;
}

void TCollection::Delete(int Index) { delete Items(Index); }

void TCollection::Clear() {
  if (items_.empty()) return;
  BeginUpdate();
  while (!items_.empty()) delete items_.back();
  EndUpdate();
}

void TCollection::Assign(const TPersistent* Source) {
  if (auto* src = dynamic_cast<const TCollection*>(Source)) {
    // Must come before Clear, which would otherwise empty the source as well.
    if (src == this) return;
    BeginUpdate();
    // Closes the update even if copying an item throws. The nested pair inside Clear therefore
    // sends nothing, and one Update follows at the end.
    const auto ended = core::OnScopeExit([&] { EndUpdate(); });
    Clear();
    for (TCollectionItem* item : src->items_) Add()->Assign(item);
    return;
  }
  TPersistent::Assign(Source);
}

void TCollection::BeginUpdate() { ++updateCount_; }

void TCollection::EndUpdate() {
  // Only the outermost call notifies. A call without a matching BeginUpdate is ignored, so the
  // count never goes below zero.
  if (updateCount_ > 0 && --updateCount_ == 0) Changed();
}

TCollectionItem* TCollection::FindItemID(int ID) const {
  for (TCollectionItem* item : items_)
    if (item->id_ == ID) return item;
  return nullptr;
}

TCollectionItem* TCollection::Items(int Index) const {
  if (Index < 0 || Index >= Count()) throw EListError(Format("List index out of bounds (%d)", {Index}));
  return items_[static_cast<std::size_t>(Index)];
}

void TCollection::Changed() {
  if (updateCount_ == 0) Update(nullptr);
}

void TCollection::InsertItem(TCollectionItem* Item) {
  items_.push_back(Item);
  Item->collection_ = this;
  // Ids come from a running counter and don't follow the position: removing an item leaves the
  // others' ids as they are, and an item that joins again gets a new one.
  Item->id_ = nextID_++;
  Changed();
}

void TCollection::RemoveItem(TCollectionItem* Item) {
  items_.erase(std::remove(items_.begin(), items_.end(), Item), items_.end());
  // Cleared before Changed, so the Update handler finds the item already detached on both sides.
  Item->collection_ = nullptr;
  Changed();
}

// ---------------------------------------------------------------------------------
// Class registry

namespace {

// The map is built on first use, so classes can be registered from static initialisers in other
// source files, whatever order those run in.
std::map<std::string, TComponentFactory>& Registry() {
  static std::map<std::string, TComponentFactory> classes;
  return classes;
}

// Upper-casing the key makes class lookup ignore case, both when registering and when finding.
std::string RegistryKey(const std::string& Name) { return UpperCase(Name); }

const char Signature[4] = {'T', 'P', 'F', '0'};

}  // namespace

void RegisterClass(const std::string& AClassName, TComponentFactory Factory) {
  // Registering a name again replaces the earlier factory.
  Registry()[RegistryKey(AClassName)] = std::move(Factory);
}

void UnRegisterClass(const std::string& AClassName) { Registry().erase(RegistryKey(AClassName)); }

// The reference points into the registry and stays good only until that class is unregistered. An
// empty factory counts as not found.
const TComponentFactory& FindClass(const std::string& AClassName) {
  auto it = Registry().find(RegistryKey(AClassName));
  if (it == Registry().end() || !it->second) throw EClassNotFound(Format("Class %s not found", {AClassName}));
  return it->second;
}

// ---------------------------------------------------------------------------------
// Writer

void TWriter::WriteValue(TValueType Value) {
  std::uint8_t b = Value;
  WriteBuffer(&b, 1);
}

void TWriter::WriteSignature() { WriteBuffer(Signature, 4); }
void TWriter::WriteListBegin() { WriteValue(vaList); }
void TWriter::WriteListEnd() { WriteValue(vaNull); }

void TWriter::WriteStr(std::string_view Value) {
  // The length must fit in one byte, so longer text is cut to 255 characters. An empty string is
  // written as a single 0 byte, which readers also take as the end of a list.
  std::uint8_t n = static_cast<std::uint8_t>(std::min<std::size_t>(Value.size(), 255));
  WriteBuffer(&n, 1);
  WriteBuffer(Value.data(), n);
}

void TWriter::WriteBoolean(bool Value) { WriteValue(Value ? vaTrue : vaFalse); }

void TWriter::WriteChar(char Value) { WriteString(std::string_view(&Value, 1)); }

void TWriter::WriteWideChar(char16_t Value) { WriteWideString(std::u16string_view(&Value, 1)); }

namespace {
// Writes the type byte and then the value, lowest byte first, whatever the byte order of the
// machine. As a 16-bit value, 300 (0x012C) becomes 2C 01. Negative values are sign-extended by the
// cast and keep their low bytes: -2 becomes FE FF.
template <class T>
void PutLE(TWriter& W, TValueType Type, T Value) {
  W.WriteValue(Type);
  std::uint8_t b[sizeof(T)];
  for (std::size_t i = 0; i < sizeof(T); ++i)
    b[i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(Value) >> (8 * i));
  W.Stream().WriteBuffer(b, sizeof b);
}
}  // namespace

void TWriter::WriteInteger(std::int64_t Value) {
  // The smallest signed form that holds the value is chosen, so 100 takes one byte after the tag,
  // while 200 is past 127 and takes two.
  if (Value >= -128 && Value <= 127) PutLE(*this, vaInt8, static_cast<std::int8_t>(Value));
  else if (Value >= -32768 && Value <= 32767) PutLE(*this, vaInt16, static_cast<std::int16_t>(Value));
  else if (Value >= INT32_MIN && Value <= INT32_MAX) PutLE(*this, vaInt32, static_cast<std::int32_t>(Value));
  else PutLE(*this, vaInt64, Value);
}

void TWriter::WriteSingle(float Value) {
  std::uint32_t bits;
  // Copies the bit pattern. A cast would convert the number to an integer instead.
  std::memcpy(&bits, &Value, 4);
  PutLE(*this, vaSingle, bits);
}

void TWriter::WriteString(std::string_view Value) {
  // Up to 255 characters fit the form with a one-byte length. From 256 on a 32-bit length is used,
  // so nothing is cut off.
  if (Value.size() <= 255) {
    WriteValue(vaString);
    WriteStr(Value);
  } else {
    PutLE(*this, vaLString, static_cast<std::int32_t>(Value.size()));
    WriteBuffer(Value.data(), static_cast<std::int64_t>(Value.size()));
  }
}

void TWriter::WriteWideString(std::u16string_view Value) {
  // The length counts 16-bit units, not bytes: three units are written as a count of 3 and six
  // bytes. ReadWideString relies on this.
  PutLE(*this, vaWString, static_cast<std::int32_t>(Value.size()));
  std::string bytes;
  bytes.reserve(Value.size() * 2);
  for (char16_t c : Value) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

void TWriter::WriteIdent(std::string_view Ident) {
  // These four words have type bytes of their own and are stored without text. ReadIdent turns
  // them back into the words.
  if (SameText(Ident, "False")) WriteValue(vaFalse);
  else if (SameText(Ident, "True")) WriteValue(vaTrue);
  else if (SameText(Ident, "nil")) WriteValue(vaNil);
  else if (SameText(Ident, "Null")) WriteValue(vaNull);
  else {
    WriteValue(vaIdent);
    WriteStr(Ident);
  }
}

// Inside a nested object propPath_ holds the way to it, so "Size" under "Font." is written as
// "Font.Size". ReadProperty splits the name at the dots again.
void TWriter::WritePropName(const std::string& Name) { WriteStr(propPath_ + Name); }

void TWriter::DefineProperty(const std::string& Name, const TReaderProc& /*ReadData*/, const TWriterProc& WriteData,
                             bool HasData) {
  // Tested before the name is written, as a name without a value after it would make the stream
  // unreadable.
  if (!HasData || !WriteData) return;
  WritePropName(Name);
  WriteData(*this);
}

void TWriter::DefineBinaryProperty(const std::string& Name, const TStreamProc& /*ReadData*/,
                                   const TStreamProc& WriteData, bool HasData) {
  if (!HasData || !WriteData) return;
  // The length comes before the data in the stream, so the data is collected in memory first. The
  // name is also held back until the size has been checked.
  TMemoryStream data;
  WriteData(data);
  if (data.Size() > INT32_MAX) throw EWriteError("Stream write error");
  WritePropName(Name);
  PutLE(*this, vaBinary, static_cast<std::int32_t>(data.Size()));
  WriteBuffer(data.Memory(), data.Size());
}

void TWriter::WriteCollection(const TCollection* Value) {
  WriteValue(vaCollection);
  if (Value != nullptr)
    for (int i = 0; i < Value->Count(); ++i) {
      const TPersistent* saved = ancestor_;
      std::string savedPath = propPath_;
      // Items are written without an ancestor and with an empty path: their property names start
      // at the item, just as ReadCollection hands them to ReadProperty.
      ancestor_ = nullptr;
      propPath_.clear();
      WriteListBegin();
      WriteProperties(Value->Items(i));
      WriteListEnd();
      ancestor_ = saved;
      propPath_ = std::move(savedPath);
    }
  // Written for a null collection too, which then reads back as an empty one.
  WriteListEnd();
}

void TWriter::WriteProperty(const TPersistent* Instance, const TPropInfo* PropInfo) {
  const TTypeInfo* t = PropInfo->PropType;
  // The ancestor's value decides when there is one; else the empty value is left out.
  const TPersistent* anc = ancestor_ != nullptr && PropInfo->Owner->IsInstance(ancestor_) ? ancestor_ : nullptr;
  switch (t->Kind) {
    case tkInteger:
    case tkChar:
    case tkWChar:
    case tkEnumeration:
    case tkSet:
    case tkInt64: {
      if (!PropInfo->Writable()) return;
      std::int64_t v = GetOrdProp(Instance, PropInfo);
      // With an ancestor only a difference from it counts, even if the value equals the default.
      // With a default of 5, an ancestor of 7 and a value of 5, the 5 is written, since reading
      // would otherwise leave the inherited 7.
      if (anc ? v == GetOrdProp(anc, PropInfo) : PropInfo->HasDefault && v == PropInfo->Default) return;
      WritePropName(PropInfo->Name);
      if (t->Kind == tkChar) WriteChar(static_cast<char>(v));
      else if (t->Kind == tkWChar) WriteWideChar(static_cast<char16_t>(v));
      else if (t == typinfo::BooleanTypeInfo()) WriteBoolean(v != 0);
      else if (t->Kind == tkEnumeration) WriteIdent(GetEnumName(t, v));
      else if (t->Kind == tkSet) {
        WriteValue(vaSet);
        // A set travels as the names of its members, with bit i standing for name i. The value has
        // 64 bits, so the loop stops there.
        for (std::size_t i = 0; i < t->CompType->EnumNames.size() && i < 64; ++i)
          if (static_cast<std::uint64_t>(v) & (std::uint64_t{1} << i)) WriteStr(t->CompType->EnumNames[i]);
        // The empty name ends the set. Both ReadPropValue and SkipValue read up to it.
        WriteStr("");
      } else WriteInteger(v);
      return;
    }
    case tkFloat: {
      if (!PropInfo->Writable()) return;
      TExtended80 v = GetFloatProp80(Instance, PropInfo);
      if (anc ? v == GetFloatProp80(anc, PropInfo) : v == TExtended80{}) return;
      WritePropName(PropInfo->Name);
      // Single properties take four bytes and the other float types ten. ReadFloat80 goes by the
      // type byte, so it accepts either for any float property.
      if (t->FloatType == ftSingle) {
        WriteSingle(Extended80ToSingle(v));
      } else {
        WriteValue(vaExtended);
        WriteBuffer(v.Bytes, 10);
      }
      return;
    }
    case tkString:
    case tkLString: {
      if (!PropInfo->Writable()) return;
      std::string v = GetStrProp(Instance, PropInfo);
      if (anc ? v == GetStrProp(anc, PropInfo) : v.empty()) return;
      WritePropName(PropInfo->Name);
      WriteString(v);
      return;
    }
    case tkWString: {
      if (!PropInfo->Writable()) return;
      std::u16string v = GetWideStrProp(Instance, PropInfo);
      if (anc ? v == GetWideStrProp(anc, PropInfo) : v.empty()) return;
      WritePropName(PropInfo->Name);
      WriteWideString(v);
      return;
    }
    case tkClass: {
      TObject* v = GetObjectProp(Instance, PropInfo);
      TObject* ancValue = anc ? GetObjectProp(anc, PropInfo) : nullptr;
      if (auto* component = dynamic_cast<TComponent*>(v);
          component != nullptr || (v == nullptr && ancValue != nullptr)) {
        // A reference to another component goes by its name.
        if (!PropInfo->Writable()) return;
        auto* ancComponent = dynamic_cast<TComponent*>(ancValue);
        if (component == nullptr) {
          WritePropName(PropInfo->Name);
          // Written out only when the ancestor has a value here, so that reading clears the
          // inherited reference.
          WriteIdent("nil");
        } else if (!component->Name().empty() &&
                   (ancComponent == nullptr || !SameText(ancComponent->Name(), component->Name()))) {
          WritePropName(PropInfo->Name);
          // An unnamed component gets no entry, as there is no name to find it by. Against an
          // ancestor the names are compared, not the pointers, because the two trees hold
          // different objects.
          WriteIdent(component->Name());
        }
        return;
      }
      // Has to be tested before the TPersistent case below, since a collection is a TPersistent
      // too and would lose its items there. It is written whole, without comparing it to the
      // ancestor.
      if (auto* collection = dynamic_cast<const TCollection*>(v)) {
        WritePropName(PropInfo->Name);
        WriteCollection(collection);
        return;
      }
      if (auto* nested = dynamic_cast<const TPersistent*>(v)) {
        const TPersistent* saved = ancestor_;
        std::string savedPath = propPath_;
        ancestor_ = dynamic_cast<const TPersistent*>(ancValue);
        // The nested object gets no entry of its own. Its properties are written flat, under the
        // longer path, and each is compared with the ancestor's nested object.
        propPath_ += PropInfo->Name + ".";
        WriteProperties(nested);
        ancestor_ = saved;
        propPath_ = std::move(savedPath);
      }
      return;
    }
    default: return;  // events have no names to write here
  }
}

void TWriter::WriteProperties(const TPersistent* Instance) {
  for (PPropInfo p : GetPropList(Instance, tkProperties))
    if (p->Stored && (!p->IsStored || p->IsStored(Instance))) WriteProperty(Instance, p);
  // Values without a published property follow the published ones. DefineProperties isn't const,
  // as the same method also serves reading, hence the cast.
  const_cast<TPersistent*>(Instance)->DefineProperties(this);
}

void TWriter::WriteComponent(TComponent* Component) {
  const TPersistent* saved = ancestor_;
  auto* ancestorRoot = dynamic_cast<const TComponent*>(saved);
  if (Component != root_ && ancestorRoot != nullptr)
    ancestor_ = Component->Name().empty() ? nullptr : ancestorRoot->FindComponent(Component->Name());
  Component->state_.Include(csWriting);
  {
    // Runs on a throw as well, so the component doesn't stay marked as being written and the next
    // one starts with the caller's ancestor.
    auto done = core::OnScopeExit([Component, saved, this] {
      Component->state_.Exclude(csWriting);
      ancestor_ = saved;
    });
    // The layout is class name, component name, properties, a 0 byte, child components, a 0 byte.
    // ReadComponent expects exactly this order.
    WriteStr(Component->ClassName());
    WriteStr(Component->Name());
    WriteProperties(Component);
    WriteListEnd();
    // Nested components are written by the one they live in, not by the root.
    if (Component == root_)
      for (int i = 0; i < Component->ComponentCount(); ++i)
        if (!Component->Components(i)->HasParent()) WriteComponent(Component->Components(i));
    Component->GetChildren([this](TComponent* Child) { WriteComponent(Child); }, root_);
    WriteListEnd();
  }
}

void TWriter::WriteRootComponent(TComponent* Root) {
  // Set first, because WriteComponent compares against root_ to decide which owned components to
  // write.
  root_ = Root;
  WriteSignature();
  WriteComponent(Root);
}

// ---------------------------------------------------------------------------------
// Reader

TReader::~TReader() = default;

// Never returns. Several readers depend on that, such as ReadInt64, which has no return value
// after calling it.
void TReader::ReadError(const std::string& Message) { throw EReadError(Message); }

void TReader::PropertyError(const std::string& Name) { ReadError("Property " + Name + " does not exist"); }

void TReader::ReadBuffer(void* Buffer, std::int64_t Count) { stream_.ReadBuffer(Buffer, Count); }

namespace {
// The counterpart of PutLE: starting at the last byte, 2C 01 gives 1 and then 0x012C, which is
// 300. The final cast to T brings the sign back, so FE FF read as a 16-bit signed value is -2.
template <class T>
T GetLE(TReader& R) {
  std::uint8_t b[sizeof(T)];
  R.Stream().ReadBuffer(b, sizeof b);
  std::uint64_t v = 0;
  for (std::size_t i = sizeof(T); i-- > 0;) v = (v << 8) | b[i];
  return static_cast<T>(v);
}
}  // namespace

std::int32_t TReader::ReadLength() {
  std::int32_t n = GetLE<std::int32_t>(*this);
  std::int64_t left = stream_.Size() - stream_.Position();
  // A length beyond what is left in the stream is refused before the caller allocates memory for
  // it.
  if (n < 0 || n > left) ReadError("Stream read error");
  return n;
}

void TReader::ReadSignature() {
  char sig[4];
  if (stream_.Read(sig, 4) != 4 || std::memcmp(sig, Signature, 4) != 0) ReadError("Invalid stream format");
}

TValueType TReader::ReadValue() {
  std::uint8_t b;
  ReadBuffer(&b, 1);
  if (b > vaUTF8String) ReadError("Invalid property value");
  return static_cast<TValueType>(b);
}

// Looks at the next type byte without using it up. The byte must be a valid type, so where a
// property name may come next, EndOfList is the one to use.
TValueType TReader::NextValue() {
  TValueType v = ReadValue();
  stream_.Seek(-1, soFromCurrent);
  return v;
}

bool TReader::EndOfList() {
  // The byte ahead is a list end or, inside a property list, the length of the next name,
  // which may exceed every value type: only 0 is looked at.
  std::uint8_t b;
  ReadBuffer(&b, 1);
  stream_.Seek(-1, soFromCurrent);
  return b == vaNull;
}

void TReader::ReadListBegin() {
  if (ReadValue() != vaList) ReadError("Invalid property value");
}

void TReader::ReadListEnd() {
  if (ReadValue() != vaNull) ReadError("Invalid property value");
}

std::string TReader::ReadStr() {
  std::uint8_t n;
  ReadBuffer(&n, 1);
  std::string s(n, '\0');
  ReadBuffer(s.data(), n);
  return s;
}

bool TReader::ReadBoolean() {
  TValueType v = ReadValue();
  if (v != vaTrue && v != vaFalse) ReadError("Invalid property value");
  return v == vaTrue;
}

// Accepts every integer width, because WriteInteger picks the width by value and not by the
// property's type.
std::int64_t TReader::ReadInt64() {
  switch (ReadValue()) {
    case vaInt8: return GetLE<std::int8_t>(*this);
    case vaInt16: return GetLE<std::int16_t>(*this);
    case vaInt32: return GetLE<std::int32_t>(*this);
    case vaInt64: return GetLE<std::int64_t>(*this);
    default: ReadError("Invalid property value");
  }
}

int TReader::ReadInteger() {
  std::int64_t v = ReadInt64();
  // The stream may hold a 64-bit value, which is refused here rather than cut down to an int.
  if (v < INT32_MIN || v > INT32_MAX) ReadError("Invalid property value");
  return static_cast<int>(v);
}

namespace {
// A float value in the 80-bit form, whatever form the stream holds.
TExtended80 ReadFloat80(TReader& R) {
  // Only looks ahead, so that the default case can pass the value on to ReadInt64, which reads the
  // type byte itself.
  switch (R.NextValue()) {
    case vaExtended: {
      R.ReadValue();
      TExtended80 e;
      R.Stream().ReadBuffer(e.Bytes, 10);
      return e;
    }
    case vaSingle: {
      R.ReadValue();
      std::uint32_t bits = GetLE<std::uint32_t>(R);
      float f;
      std::memcpy(&f, &bits, 4);
      return SingleToExtended80(f);
    }
    case vaDate: {
      R.ReadValue();
      std::uint64_t bits = GetLE<std::uint64_t>(R);
      double d;
      std::memcpy(&d, &bits, 8);
      return DoubleToExtended80(d);
    }
    case vaCurrency: {  // 64-bit count of ten-thousandths
      R.ReadValue();
      // A stored 12345 becomes 1.2345.
      return ExtendedToBytes(static_cast<long double>(GetLE<std::int64_t>(R)) / 10000);
    }
    default: return ExtendedToBytes(static_cast<long double>(R.ReadInt64()));
  }
}
}  // namespace

std::string TReader::ReadString() {
  switch (ReadValue()) {
    case vaString: return ReadStr();
    case vaLString:
    case vaUTF8String: {
      std::string s(static_cast<std::size_t>(ReadLength()), '\0');
      ReadBuffer(s.data(), static_cast<std::int64_t>(s.size()));
      return s;
    }
    case vaWString: {
      // Steps back over the type byte, which ReadWideString reads again.
      stream_.Seek(-1, soFromCurrent);
      return typinfo::WideToUtf8(ReadWideString());
    }
    default: ReadError("Invalid property value");
  }
}

std::u16string TReader::ReadWideString() {
  // The two string readers call each other without looping: this one hands over everything except
  // vaWString, and ReadString hands back only vaWString.
  if (NextValue() != vaWString) return typinfo::Utf8ToWide(ReadString());
  ReadValue();
  std::int32_t n = GetLE<std::int32_t>(*this);
  std::int64_t left = stream_.Size() - stream_.Position();
  // n counts 16-bit units, so it is compared with half the bytes left: with 10 bytes remaining, at
  // most 5 units are accepted.
  if (n < 0 || n > left / 2) ReadError("Stream read error");
  std::string bytes(static_cast<std::size_t>(n) * 2, '\0');
  ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  std::u16string s(static_cast<std::size_t>(n), u'\0');
  for (std::size_t i = 0; i < s.size(); ++i)
    s[i] = static_cast<char16_t>(static_cast<std::uint8_t>(bytes[2 * i]) |
                                 (static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8));
  return s;
}

char TReader::ReadChar() {
  std::string s = ReadString();
  // Characters are stored as strings of length one, so any other length means the value isn't a
  // character.
  if (s.size() != 1) ReadError("Invalid property value");
  return s[0];
}

char16_t TReader::ReadWideChar() {
  std::u16string s = ReadWideString();
  if (s.size() != 1) ReadError("Invalid property value");
  return s[0];
}

std::string TReader::ReadIdent() {
  switch (ReadValue()) {
    case vaIdent: return ReadStr();
    case vaFalse: return "False";
    case vaTrue: return "True";
    case vaNil: return "nil";
    case vaNull: return "Null";
    default: ReadError("Invalid property value");
  }
}

// Moves past one whole value of any type without storing it. Every type must use up exactly its
// own bytes, or the next property name would be read from the wrong place.
void TReader::SkipValue() {
  switch (ReadValue()) {
    case vaNull:
    case vaFalse:
    case vaTrue:
    case vaNil: return;
    case vaList:
      while (!EndOfList()) SkipValue();
      ReadListEnd();
      return;
    case vaInt8: stream_.Seek(1, soFromCurrent); return;
    case vaInt16: stream_.Seek(2, soFromCurrent); return;
    case vaInt32:
    case vaSingle: stream_.Seek(4, soFromCurrent); return;
    case vaInt64:
    case vaCurrency:
    case vaDate: stream_.Seek(8, soFromCurrent); return;
    case vaExtended: stream_.Seek(10, soFromCurrent); return;
    case vaString:
    case vaIdent: ReadStr(); return;
    case vaLString:
    case vaUTF8String:
    // ReadLength has already consumed the length, so the seek covers just the data after it.
    case vaBinary: stream_.Seek(ReadLength(), soFromCurrent); return;
    case vaWString:
      stream_.Seek(-1, soFromCurrent);
      ReadWideString();
      return;
    case vaSet:
      while (!ReadStr().empty()) {
      }
      return;
    case vaCollection:
      while (!EndOfList()) {
        // An item may begin with an integer index. NextValue leaves the position alone, so asking
        // it repeatedly is harmless.
        if (NextValue() == vaInt8 || NextValue() == vaInt16 || NextValue() == vaInt32) ReadInteger();
        ReadListBegin();
        while (!EndOfList()) {
          // Inside an item the entries are pairs of name and value. The name is a bare string
          // without a type byte, so SkipValue can't be used for it.
          ReadStr();
          SkipValue();
        }
        ReadListEnd();
      }
      ReadListEnd();
      return;
  }
}

void TReader::DefineProperty(const std::string& Name, const TReaderProc& ReadData, const TWriterProc& /*WriteData*/,
                             bool /*HasData*/) {
  // ReadProperty sets propName_ and then has the object offer all its defined properties. Only the
  // first one with that name reads the value, and the others fall through here.
  if (propHandled_ || !ReadData || !SameText(Name, propName_)) return;
  propHandled_ = true;
  ReadData(*this);
  // The value may hold objects with defined properties of their own (a collection),
  // whose reading resets the flag.
  propHandled_ = true;
}

void TReader::DefineBinaryProperty(const std::string& Name, const TStreamProc& ReadData,
                                   const TStreamProc& /*WriteData*/, bool /*HasData*/) {
  if (propHandled_ || !ReadData || !SameText(Name, propName_)) return;
  propHandled_ = true;
  if (ReadValue() != vaBinary) ReadError("Invalid property value");
  std::int32_t n = ReadLength();
  TMemoryStream data;
  if (n > 0) data.CopyFrom(stream_, n);  // a count of 0 would copy the whole stream
  // The copy leaves the position at the end, and ReadData should start at the beginning.
  data.SetPosition(0);
  ReadData(data);
}

void TReader::ReadCollection(TCollection* Collection) {
  if (ReadValue() != vaCollection) ReadError("Invalid property value");
  Collection->BeginUpdate();
  // Closes the update on an error too, so the collection isn't left silent. Its owner gets one
  // Update for the whole read.
  const auto ended = core::OnScopeExit([&] { Collection->EndUpdate(); });
  // The stream replaces the existing items and doesn't add to them.
  Collection->Clear();
  while (!EndOfList()) {
    TValueType next = NextValue();
    if (next == vaInt8 || next == vaInt16 || next == vaInt32) ReadInteger();  // an item index, not needed
    TCollectionItem* item = Collection->Add();
    ReadListBegin();
    while (!EndOfList()) ReadProperty(item);
    ReadListEnd();
  }
  ReadListEnd();
}

void TReader::ReadPropValue(TPersistent* Instance, const TPropInfo* PropInfo) {
  const TTypeInfo* t = PropInfo->PropType;
  switch (t->Kind) {
    case tkInteger: SetOrdProp(Instance, PropInfo, ReadInteger()); return;
    case tkInt64: SetOrdProp(Instance, PropInfo, ReadInt64()); return;
    // Goes through unsigned char so that a character above 127 keeps a positive ordinal: 0xE9 is
    // stored as 233, not -23.
    case tkChar: SetOrdProp(Instance, PropInfo, static_cast<unsigned char>(ReadChar())); return;
    case tkWChar: SetOrdProp(Instance, PropInfo, ReadWideChar()); return;
    case tkEnumeration: {
      if (t == typinfo::BooleanTypeInfo()) {
        SetOrdProp(Instance, PropInfo, ReadBoolean());
        return;
      }
      int v = GetEnumValue(t, ReadIdent());
      if (v < 0) ReadError("Invalid property value");
      SetOrdProp(Instance, PropInfo, v);
      return;
    }
    case tkSet: {
      if (ReadValue() != vaSet) ReadError("Invalid property value");
      std::uint64_t bits = 0;
      for (std::string name = ReadStr(); !name.empty(); name = ReadStr()) {
        int v = GetEnumValue(t->CompType, name);
        // A member number must fit in the 64-bit mask, and an unknown name comes back as a
        // negative number. Both are refused before the shift.
        if (v < 0 || v >= 64) ReadError("Invalid property value");
        bits |= std::uint64_t{1} << v;
      }
      SetOrdProp(Instance, PropInfo, static_cast<std::int64_t>(bits));
      return;
    }
    case tkFloat: SetFloatProp80(Instance, PropInfo, ReadFloat80(*this)); return;
    case tkString:
    case tkLString: SetStrProp(Instance, PropInfo, ReadString()); return;
    case tkWString: SetWideStrProp(Instance, PropInfo, ReadWideString()); return;
    case tkClass: {
      TValueType next = NextValue();
      if (next == vaCollection) {
        // The collection must already exist in the object. It is filled in place, so the property
        // itself need not be writable.
        auto* collection = dynamic_cast<TCollection*>(GetObjectProp(Instance, PropInfo));
        if (collection == nullptr) ReadError("Invalid property value");
        ReadCollection(collection);
      } else if (next == vaNil) {
        ReadValue();
        SetObjectProp(Instance, PropInfo, nullptr);
      } else if (next == vaIdent) {
        // The named component may come later in the stream, so only the name is kept for now.
        // ReadRootComponent sets the property at the end.
        fixups_.push_back({Instance, PropInfo, ReadIdent()});  // resolved once every component is in
      } else {
        ReadError("Invalid property value");
      }
      return;
    }
    default: SkipValue(); return;  // an event names a method, which has no meaning here
  }
}

void TReader::ReadProperty(TPersistent* Instance) {
  const std::string path = ReadStr();
  TPersistent* obj = Instance;
  std::string_view rest(path);
  // Follows all parts but the last: for "Font.Size" obj becomes the Font object and rest becomes
  // "Size". Each object on the way must already exist, as none is created here. rest points into
  // path, which therefore has to stay alive.
  for (std::size_t dot; (dot = rest.find('.')) != std::string_view::npos; rest.remove_prefix(dot + 1)) {
    PPropInfo p = GetPropInfo(obj, rest.substr(0, dot));
    auto* nested = p && p->PropType->Kind == tkClass ? dynamic_cast<TPersistent*>(GetObjectProp(obj, p)) : nullptr;
    if (nested == nullptr) PropertyError(path);
    obj = nested;
  }
  // A read-only property is accepted when it holds an object, since a collection is filled without
  // assigning the property. Everything else goes on to the defined properties below.
  if (PPropInfo p = GetPropInfo(obj, rest); p != nullptr && (p->Writable() || p->PropType->Kind == tkClass)) {
    ReadPropValue(obj, p);
    return;
  }
  propName_ = std::string(rest);
  propHandled_ = false;
  obj->DefineProperties(this);
  // Copied out before the fields are reset, so the next property starts with no name and no flag
  // left over.
  bool handled = propHandled_;
  propName_.clear();
  propHandled_ = false;
  if (!handled) PropertyError(path);
}

void TReader::ReadProperties(TPersistent* Instance) {
  while (!EndOfList()) ReadProperty(Instance);
  ReadListEnd();
}

void TReader::ReadComponent(TComponent* Existing, TComponent* Parent) {
  // Flags of inherited and inline components; only the child position needs skipping.
  std::uint8_t b;
  ReadBuffer(&b, 1);
  // A first byte with F in its upper half holds flags: 0xF2 has bit 0x02 set, so an integer
  // position follows and is dropped. Any other byte is already the length of the class name and is
  // put back.
  if ((b & 0xF0) == 0xF0) {
    if (b & 0x02) ReadInteger();
  } else {
    stream_.Seek(-1, soFromCurrent);
  }
  const std::string className = ReadStr();
  const std::string name = ReadStr();
  TComponent* c = Existing;
  if (c == nullptr) {
    // A component the root already owns under this name is reused, so a stream can be read over an
    // existing form. Its class must match the one in the stream.
    c = name.empty() ? nullptr : root_->FindComponent(name);
    if (c != nullptr && !SameText(c->ClassName(), className))
      ReadError("Component " + name + " is a " + c->ClassName() + ", not a " + className);
    if (c == nullptr) {
      c = FindClass(className)(root_);
      if (c == nullptr) ReadError("Class " + className + " made no component");
      // The factory is given the root as owner but may not have used it. FindComponent and the
      // fixups search only what the root owns.
      if (c->Owner() != root_) root_->InsertComponent(c);
      // Named after joining the root, so that a name already taken there is refused.
      c->SetName(name);
    }
  } else if (!name.empty()) {
    c->SetName(name);
  }
  // Listed before its flags are set, so the failure handler in ReadRootComponent can clear them.
  // The list holds each component once, parents before their children.
  if (std::find(loaded_.begin(), loaded_.end(), c) == loaded_.end()) loaded_.push_back(c);
  c->state_.Include(csLoading);
  c->state_.Include(csReading);
  // The parent is set before the properties are read, so their setters already find it in place.
  if (Parent != nullptr && c->HasParent()) c->SetParentComponent(Parent);
  ReadProperties(c);
  while (!EndOfList()) ReadComponent(nullptr, c);
  ReadListEnd();
}

void TReader::ReadRootComponent(TComponent* Root) {
  if (Root == nullptr) ReadError("No component to read into");
  root_ = Root;
  // Clears what an earlier read with this reader may have left behind, such as fixups that point
  // to objects since freed.
  loaded_.clear();
  fixups_.clear();
  {
    // A failed read leaves no component marked as being read.
    auto failed = core::OnScopeFailure([this] {
      for (TComponent* c : loaded_) {
        c->state_.Exclude(csReading);
        c->state_.Exclude(csLoading);
      }
      loaded_.clear();
    });
    ReadSignature();
    ReadComponent(Root, nullptr);
    for (const TFixup& f : fixups_) {
      // The root is compared by itself, because FindComponent looks only at the components it
      // owns.
      TComponent* target = SameText(f.Name, Root->Name()) ? Root : Root->FindComponent(f.Name);
      if (target == nullptr) ReadError("Invalid property value: no component " + f.Name);
      SetObjectProp(f.Instance, f.PropInfo, target);
    }
  }
  // Cleared on all components before the first Loaded call, so no handler meets another component
  // still marked as being read.
  for (TComponent* c : loaded_) c->state_.Exclude(csReading);
  // Moved to a local list, so a Loaded handler that reads again with this reader can't change the
  // list being walked.
  std::vector<TComponent*> loaded = std::move(loaded_);
  loaded_.clear();
  // Called last, when all properties and references are set. TComponent::Loaded is what clears
  // csLoading, so an override has to call it.
  for (TComponent* c : loaded) c->Loaded();
}
