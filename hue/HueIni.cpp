// THueIniFile: the key tree, typed reads and writes, and the text and binary file forms of the
// settings store; the registry form has a unit of its own.
#include "hue/HueIni.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "hue/HueIni_Registry.h"
#include "hue/HueStrUtils.h"
#include "platform/core/ScopeGuard.h"

// ---------------------------------------------------------------------------------
// Nodes

namespace {

// Blanks here are all codes up to and including the space, so tabs and line ends go too. The cast
// to unsigned matters: with a signed char, the bytes of a UTF-8 sequence would be negative and
// would be cut off as blanks. The result views the caller's buffer and lives no longer than it.
std::string_view TrimName(std::string_view S) {
  while (!S.empty() && static_cast<unsigned char>(S.front()) <= ' ') S.remove_prefix(1);
  while (!S.empty() && static_cast<unsigned char>(S.back()) <= ' ') S.remove_suffix(1);
  return S;
}

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

// The lengths are compared after trimming, so " Width" and "width" are the same name while "Width
// 1" is another. Only ASCII letters are folded; other bytes must match exactly.
bool HueIniSameName(std::string_view A, std::string_view B) {
  A = TrimName(A);
  B = TrimName(B);
  if (A.size() != B.size()) return false;
  for (std::size_t i = 0; i < A.size(); ++i)
    if (AsciiUpper(A[i]) != AsciiUpper(B[i])) return false;
  return true;
}

// The delete event is what makes the list the owner: taking a child out with Delete runs it and
// frees the node with everything below it.
THueIniEntry::THueIniEntry() : Children(std::make_unique<THueList>()) {
  Children->OnDelete = [](TObject*, void* Item) { delete static_cast<THueIniEntry*>(Item); };
}

THueIniEntry::~THueIniEntry() {
  // Take the whole subtree apart without recursion, so a deeply nested file cannot
  // exhaust the stack when its tree goes away.
  std::vector<THueIniEntry*> pending;
  // Moves the children of a node to the pending list and empties the node's own list without
  // freeing them. Every node is detached before its delete, so the destructor that runs for it
  // finds no children and goes no deeper.
  auto detach = [&pending](THueIniEntry* node) {
    for (int i = 0; i < node->Children->Count(); ++i) pending.push_back(node->Child(i));
    node->Children->SetCount(0);
  };
  detach(this);
  while (!pending.empty()) {
    THueIniEntry* node = pending.back();
    pending.pop_back();
    detach(node);
    delete node;
  }
}

namespace {

// A name as HueIniSameName compares it.
std::string FoldedName(std::string_view S) {
  // The folding has to follow the same rules as HueIniSameName, or FindChild would give different
  // answers below and above the index limit. " Width " becomes "WIDTH".
  S = TrimName(S);
  std::string out(S);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

// Below this many children a plain search is cheaper than an index.
constexpr int kIndexedChildren = 16;

// Relaxed order is enough, since the number is only a tally and no other data is published through
// it.
std::atomic<std::uint64_t> namesExamined{0};

}  // namespace

std::uint64_t HueIniNamesExamined() { return namesExamined.load(std::memory_order_relaxed); }

// Uses a scan for up to 15 children and the index from 16 on. Both ways give the earliest child
// among those of the same name, so a list that grows past the limit does not change what a lookup
// finds.
THueIniEntry* THueIniEntry::FindChild(std::string_view AName) const {
  const int count = Children->Count();
  if (count < kIndexedChildren) {
    for (int i = 0; i < count; ++i) {
      THueIniEntry* child = Child(i);
      namesExamined.fetch_add(1, std::memory_order_relaxed);
      if (HueIniSameName(child->Name, AName)) return child;
    }
    return nullptr;
  }
  // A count other than the indexed one means the list changed behind the index.
  if (!FIndex || FIndexed != count) {
    // The count shows only that children were added or removed. A rename, or a removal followed by
    // an addition, leaves it equal, which is why those changes must go through ChildrenChanged.
    FIndex = std::make_unique<std::unordered_map<std::string, THueIniEntry*>>();
    FIndex->reserve(static_cast<std::size_t>(count));
    // emplace does not replace an existing entry, so for duplicates the child created first stays
    // reachable, as in the scan above.
    for (int i = 0; i < count; ++i) FIndex->emplace(FoldedName(Child(i)->Name), Child(i));  // the first one stays
    FIndexed = count;
    namesExamined.fetch_add(static_cast<std::uint64_t>(count), std::memory_order_relaxed);
  }
  namesExamined.fetch_add(1, std::memory_order_relaxed);
  auto it = FIndex->find(FoldedName(AName));
  return it == FIndex->end() ? nullptr : it->second;
}

THueIniEntry* THueIniEntry::AddChild(std::string_view AName, bool AIsKey) {
  auto node = std::make_unique<THueIniEntry>();
  node->Name = std::string(AName);
  node->IsKey = AIsKey;
  node->Parent = this;
  // The index is extended only while it covers the whole list. If it lags behind, it is left
  // alone, and the differing count makes FindChild build it anew.
  if (FIndex && FIndexed == Children->Count()) {
    FIndex->emplace(FoldedName(node->Name), node.get());
    ++FIndexed;
  }
  Children->Add(node.get());
  return node.release();  // the child list owns it
}

// Drops the value alone: the name, the key flag, the parent and the children stay, so a key that
// also carries a value remains a key. Callers clear before storing, so that nothing of the former
// kind lingers beside the new one.
void THueIniEntry::ClearValue() {
  ValueKind = hvkNone;
  BoolValue = false;
  IntValue = IntValue2 = 0;
  StrValue.clear();
  StrValue.shrink_to_fit();
  ListValue.reset();
  BinValue.clear();
  BinValue.shrink_to_fit();
  BinSize = 0;
}

// "ab", NUL, "cd" is stored as "ab"; without a NUL the search gives npos and the whole text is
// taken. Value must not view this node's own StrValue, which is cleared before the copy is made.
void THueIniEntry::SetString(std::string_view Value) {
  ClearValue();
  ValueKind = hvkString;
  // A string value is a zero-terminated copy.
  StrValue = std::string(Value.substr(0, Value.find('\0')));
}

// ---------------------------------------------------------------------------------
// Store

class THueIniFile::TKeySaver {
public:
  // The key is remembered as a path and not as a node pointer, because the operation in between
  // may delete that node.
  explicit TKeySaver(THueIniFile& Store) : FStore(Store), FSaved(Store.FCurrentPath) {}
  ~TKeySaver() {
    // Reopening never creates. If the saved key has been deleted meanwhile, OpenKeyTree stops at
    // its deepest surviving ancestor in a nested store, or at the root in a Simple one.
    if (FStore.FCurrentPath != FSaved) FStore.OpenKeyTree(FSaved, false);
  }
  // For an operation that changes the spelling of the saved path itself, as RenameKey does.
  void Update(std::string Path) { FSaved = std::move(Path); }

private:
  THueIniFile& FStore;
  std::string FSaved;
};

// FCurrent is taken from FRoot, so FRoot must stay declared before it. The starting path is the
// lone backslash, which matches the default of FDelimiter; the two have to change together.
THueIniFile::THueIniFile(TObject* AOwner)
    : FOwner(AOwner), FRoot(std::make_unique<THueIniEntry>()), FCurrent(FRoot.get()), FCurrentPath(1, '\\') {
  FRoot->IsKey = true;
}

THueIniFile::~THueIniFile() {
  // Without lazy writing there is nothing to catch up on here, and without a path there is nowhere
  // to write. The exception is held back because one leaving a destructor would end the program.
  if (FLazyWrite && FModified && !FRegistry && !FPath.empty()) {
    try {
      Save();
    } catch (const Exception&) {
      // Nothing can report it here; the settings of this run are lost, not the file.
    }
  }
  // The registry form was made with a reference to this store, so it is released while all the
  // members of the store still exist.
  FRegistry.reset();
}

void THueIniFile::CheckNoRegistry(const char* Message) const {
  if (FRegistry) throw EHueIniError(Message);
}

void THueIniFile::ForEachSection(const std::function<void(const THueIniEntry&, const std::string&)>& Visit) const {
  struct Frame {
    const THueIniEntry* Key;
    int Next;  // the next child to look at
    std::size_t PathLength;  // of the key's own path in `path`
  };
  std::string path;
  std::vector<Frame> stack{{FRoot.get(), 0, 0}};
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.Next >= top.Key->ChildCount()) {
      stack.pop_back();
      continue;
    }
    // The position moves on before the child is pushed: push_back may move the frames in memory,
    // after which `top` must not be used.
    const THueIniEntry* child = top.Key->Child(top.Next++);
    if (!child->IsKey) continue;
    // Cuts the shared path back to the parent's before the next child's name is added. After "A\B"
    // has been visited, the path returns to "A" and then becomes "A\C". Keys directly below the
    // root get no leading delimiter.
    path.resize(top.PathLength);
    if (top.Key != FRoot.get()) path += FDelimiter;
    path += child->Name;
    bool values = false, keys = false;
    // A child that is both a key and a value counts as both. The loop ends as soon as both are
    // known.
    for (int i = 0; i < child->ChildCount() && !(values && keys); ++i) {
      values = values || child->Child(i)->ValueKind != hvkNone;
      keys = keys || child->Child(i)->IsKey;
    }
    // A key with neither values nor keys below it is visited too, since no other path would
    // mention it and it would be lost.
    if (values || !keys) Visit(*child, path);
    stack.push_back({child, 0, path.size()});
  }
}

// Collects the nodes from the bottom up and joins them in reverse, so B below A gives "\A\B". The
// root, and a null node as well, give the delimiter alone.
std::string THueIniFile::PathOf(const THueIniEntry* Node) const {
  std::vector<const THueIniEntry*> chain;
  for (; Node && Node != FRoot.get(); Node = Node->Parent) chain.push_back(Node);
  std::string path(1, FDelimiter);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (it != chain.rbegin()) path += FDelimiter;
    path += (*it)->Name;
  }
  return path;
}

// ---------------------------------------------------------------------------------
// Keys

bool THueIniFile::OpenKey(const std::string& Key, bool CanCreate) {
  if (FRegistry) return FRegistry->OpenKey(Key, CanCreate);
  return OpenKeyTree(Key, CanCreate);
}

bool THueIniFile::OpenKeyTree(std::string Key, bool CanCreate) {
  // An empty key means the current one, so neither case needs a walk. The comparison ignores case,
  // as the names themselves do.
  if (Key.empty() || UpperCase(Key) == UpperCase(FCurrentPath)) return true;
  const std::string delim(1, FDelimiter);

  // In a Simple store the whole key is a single name directly below the root, whatever key is
  // current: "\A\B" opens one child named "A\B". The root becomes current first and stays so when
  // the child is missing and may not be created.
  if (FSimple) {
    FCurrent = FRoot.get();
    FCurrentPath = delim;
    if (Key.front() == FDelimiter) Key.erase(0, 1);
    if (Key.empty()) return true;
    THueIniEntry* child = FRoot->FindChild(Key);
    if (child == nullptr) {
      if (!CanCreate) return false;
      child = FRoot->AddChild(Key, true);
      FModified = true;
    } else if (!child->IsKey && CanCreate) {
      child->IsKey = true;
      FModified = true;
    }
    FCurrent = child;
    FCurrentPath = delim + Key;
    return true;
  }

  if (Key.front() == FDelimiter) {
    FCurrent = FRoot.get();
    FCurrentPath = delim;
    Key.erase(0, 1);
    // The delimiter alone names the root.
    if (Key.empty()) return true;
  } else if (FCurrentPath != delim) {
    // The path is kept with a trailing delimiter during the walk. From "\A", the key "B\C\" first
    // makes it "\A\", then "\A\B\" and "\A\B\C\", and the last delimiter is taken off at the end.
    FCurrentPath += FDelimiter;
  }
  if (!Key.empty() && Key.back() == FDelimiter) Key.pop_back();

  // A failure leaves the current key at the deepest component entered.
  bool found = true;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = Key.find(FDelimiter, start);
    std::string component = Key.substr(start, end == std::string::npos ? std::string::npos : end - start);
    THueIniEntry* child = component.empty() ? nullptr : FCurrent->FindChild(component);
    // An empty component, as in "A\\B", is refused even when creating. The components before it
    // have been entered by then, and created if they were missing.
    if (component.empty() || (child == nullptr && !CanCreate) || (child && !child->IsKey && !CanCreate)) {
      found = false;
      break;
    }
    if (child == nullptr) {
      child = FCurrent->AddChild(component, true);
      FModified = true;
    } else if (!child->IsKey) {
      // A node that so far held only a value becomes a key as well and keeps its value.
      child->IsKey = true;
      FModified = true;
    }
    FCurrentPath += component;
    FCurrentPath += FDelimiter;
    FCurrent = child;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // Also needed after a failure, where the path still ends in the delimiter. The size test spares
  // the root, whose path is nothing but the delimiter.
  if (FCurrentPath.size() >= 2 && FCurrentPath.back() == FDelimiter) FCurrentPath.pop_back();
  return found;
}

bool THueIniFile::KeyExists(const std::string& Key) {
  if (FRegistry) return FRegistry->KeyExists(Key);
  // The test really opens the key; the saver puts the former one back once the result has been
  // taken.
  TKeySaver saver(*this);
  return OpenKeyTree(Key, false);
}

// Works on the spelling alone and does not look whether the key exists. With "\A" current, "B\"
// gives "\A\B" and an empty key gives "\A"; at the root, "B" gives "\B" without a doubled
// delimiter.
std::string THueIniFile::FullKey(const std::string& Key) const {
  std::string full = Key;
  if (full.empty() || full.front() != FDelimiter) {
    if (FCurrentPath.size() == 1 && FCurrentPath.front() == FDelimiter) full = FCurrentPath + full;
    else full = FCurrentPath + FDelimiter + full;
  }
  if (full.size() >= 2 && full.back() == FDelimiter) full.pop_back();
  return full;
}

std::string THueIniFile::ExtractKeyName(const std::string& Key) const {
  std::string full = FullKey(Key);
  std::size_t p = full.rfind(FDelimiter);
  return p == std::string::npos ? full : full.substr(p + 1);
}

std::string THueIniFile::ExtractParentKey(const std::string& Key) const {
  std::string full = FullKey(Key);
  std::size_t p = full.rfind(FDelimiter);
  // "\A\B" gives "\A", but a key directly below the root gives an empty string. OpenKey takes an
  // empty string for the current key, not for the root, so callers have to tell the two apart.
  return (p == std::string::npos || p == 0) ? std::string() : full.substr(0, p);
}

// Opens Key for an operation; the caller's TKeySaver reopens the previous key.
THueIniEntry* THueIniFile::OpenTarget(const std::string& Key, bool CanCreate) {
  return OpenKeyTree(Key, CanCreate) ? FCurrent : nullptr;
}

// ---------------------------------------------------------------------------------
// Values

THueIniEntry* THueIniFile::GetValueEntry(const std::string& Key, const std::string& Name) {
  CheckNoRegistry("GetValueEntry method is not available when using registry.");
  TKeySaver saver(*this);
  THueIniEntry* key = OpenTarget(Key, false);
  if (key == nullptr) return nullptr;
  // An empty name stands for the value carried by the key node itself; the root has none. The
  // pointer stays good after the saver has run, since that only changes which key is current.
  if (Name.empty()) return key == FRoot.get() ? nullptr : key;
  return key->FindChild(Name);
}

THueIniEntry* THueIniFile::CreateValue(const std::string& Key, const std::string& Name) {
  CheckNoRegistry("CreateValue method is not available when using registry.");
  TKeySaver saver(*this);
  THueIniEntry* key = OpenTarget(Key, true);
  if (key == nullptr) return nullptr;
  THueIniEntry* node = key->FindChild(Name);
  // An existing node is emptied and used again, so pointers to it and any children below it
  // survive.
  if (node) node->ClearValue();
  else node = key->AddChild(Name, false);
  FModified = true;
  return node;
}

void THueIniFile::SetValueType(const std::string& Key, const std::string& Name, BYTE Kind) {
  CheckNoRegistry("SetValueType method is not available when using registry.");
  THueIniEntry* node = CreateValue(Key, Name);
  if (node == nullptr) return;
  // A kind above the known range is stored as no value, so later code meets only kinds it can
  // handle.
  node->ValueKind = Kind <= hvkIntPair ? Kind : hvkNone;
  // The reads of a string list use ListValue without a null test, so the kind must not be set
  // without a list. The other kinds start from the zero or empty fields that ClearValue left.
  if (Kind == hvkStrings) node->ListValue = std::make_unique<TStringList>();
  FModified = true;
}

namespace {

THueIniEntry* FindValue(THueIniEntry* Key, const std::string& Name) { return Key ? Key->FindChild(Name) : nullptr; }

}  // namespace

bool THueIniFile::ReadBool(const std::string& Key, const std::string& Name, bool Default, bool& Value) {
  if (FRegistry) return FRegistry->ReadBool(Key, Name, Default, Value);
  TKeySaver saver(*this);
  THueIniEntry* node = FindValue(OpenTarget(Key, false), Name);
  if (node && node->ValueKind == hvkBoolean) {
    Value = node->BoolValue;
    return true;
  }
  // An integer passes as a boolean, any nonzero number being true. A string such as "true" is not
  // converted and gives the default.
  if (node && node->ValueKind == hvkInteger) {
    Value = node->IntValue != 0;
    return true;
  }
  Value = Default;
  return false;
}

bool THueIniFile::ReadInteger(const std::string& Key, const std::string& Name, int Default, int& Value) {
  if (FRegistry) return FRegistry->ReadInteger(Key, Name, Default, Value);
  TKeySaver saver(*this);
  THueIniEntry* node = FindValue(OpenTarget(Key, false), Name);
  if (node && node->ValueKind == hvkInteger) {
    Value = node->IntValue;
    return true;
  }
  // The default goes in first, so text that does not convert leaves it standing. A stored "42"
  // puts 42 in Value, yet the result is false.
  Value = Default;
  // A string that converts is delivered, but it is still not an integer value.
  if (node && node->ValueKind == hvkString) {
    int converted;
    if (TryStrToInt(node->StrValue, converted)) Value = converted;
  }
  return false;
}

bool THueIniFile::ReadString(const std::string& Key, const std::string& Name, const std::string& Default,
                             std::string& Value) {
  if (FRegistry) return FRegistry->ReadString(Key, Name, Default, Value);
  TKeySaver saver(*this);
  THueIniEntry* node = FindValue(OpenTarget(Key, false), Name);
  // A missing node is handled as one without a value. An integer pair has no text form here and
  // also gives the default.
  switch (node ? node->ValueKind : hvkNone) {
    case hvkStrings: {
      std::string text;
      // Each line gets its line end, the last one too: the lines a and b become "a", CR LF, "b",
      // CR LF.
      for (int i = 0; i < node->ListValue->Count(); ++i) text += node->ListValue->Get(i) + "\r\n";
      Value = text;
      return true;
    }
    case hvkString: Value = node->StrValue; return true;
    case hvkInteger: Value = IntToStr(node->IntValue); return true;
    case hvkBoolean: Value = node->BoolValue ? "true" : "false"; return true;
    case hvkBinary: Value = BinaryToHexText(node->BinValue.data(), node->BinSize); return true;
    default: Value = Default; return false;
  }
}

bool THueIniFile::ReadMultiString(const std::string& Key, const std::string& Name, TStrings& Strings) {
  if (FRegistry) return FRegistry->ReadMultiString(Key, Name, Strings);
  TKeySaver saver(*this);
  THueIniEntry* node = FindValue(OpenTarget(Key, false), Name);
  if (!node || node->ValueKind != hvkStrings) return false;
  Strings.Assign(node->ListValue.get());
  return true;
}

bool THueIniFile::ReadBinary(const std::string& Key, const std::string& Name, void* Buffer, int& Size) {
  if (FRegistry) return FRegistry->ReadBinary(Key, Name, Buffer, Size);
  TKeySaver saver(*this);
  THueIniEntry* node = FindValue(OpenTarget(Key, false), Name);
  if (!node || node->ValueKind != hvkBinary) return false;
  // BinSize may be -1 for a value without a buffer; it reads as an empty value.
  int stored = std::max(node->BinSize, 0);
  // With 10 bytes stored and Size 4, nothing is copied, Size becomes 10 and the result is false. A
  // caller can therefore ask with Size 0 first and then come back with a buffer that fits.
  if (Size < stored) {
    Size = stored;
    return false;
  }
  // An empty value skips the copy, because memcpy may not be given null pointers even for zero
  // bytes.
  if (stored > 0) std::memcpy(Buffer, node->BinValue.data(), static_cast<std::size_t>(stored));
  Size = stored;
  return true;
}

void THueIniFile::ChangedWrite() {
  FModified = true;
  if (!FLazyWrite) Save();
}

// The common path of the typed writes. Store receives a node with no value left in it and must set
// both the kind and the matching field. It runs before this method returns, so the callers'
// lambdas may capture their arguments by reference.
bool THueIniFile::WriteValue(const std::string& Key, const std::string& Name,
                             const std::function<void(THueIniEntry&)>& Store) {
  TKeySaver saver(*this);
  THueIniEntry* key = OpenTarget(Key, true);
  if (key == nullptr) return false;
  THueIniEntry* node = key->FindChild(Name);
  if (node) node->ClearValue();
  else node = key->AddChild(Name, false);
  Store(*node);
  ChangedWrite();
  return true;
}

bool THueIniFile::WriteBool(const std::string& Key, const std::string& Name, bool Value) {
  if (FRegistry) return FRegistry->WriteBool(Key, Name, Value);
  if (FSimple) return false;
  return WriteValue(Key, Name, [Value](THueIniEntry& n) {
    n.ValueKind = hvkBoolean;
    n.BoolValue = Value;
  });
}

bool THueIniFile::WriteInteger(const std::string& Key, const std::string& Name, int Value) {
  if (FRegistry) return FRegistry->WriteInteger(Key, Name, Value);
  return WriteValue(Key, Name, [Value](THueIniEntry& n) {
    n.ValueKind = hvkInteger;
    n.IntValue = Value;
  });
}

bool THueIniFile::WriteString(const std::string& Key, const std::string& Name, const std::string& Value) {
  if (FRegistry) return FRegistry->WriteString(Key, Name, Value);
  return WriteValue(Key, Name, [&Value](THueIniEntry& n) { n.SetString(Value); });
}

bool THueIniFile::WriteMultiString(const std::string& Key, const std::string& Name, const TStrings& Strings) {
  if (FRegistry) return FRegistry->WriteMultiString(Key, Name, Strings);
  if (FSimple) return false;
  return WriteValue(Key, Name, [&Strings](THueIniEntry& n) {
    n.ValueKind = hvkStrings;
    n.ListValue = std::make_unique<TStringList>();
    for (int i = 0; i < Strings.Count(); ++i) n.ListValue->Add(Strings.Get(i));
  });
}

bool THueIniFile::WriteBinary(const std::string& Key, const std::string& Name, const void* Buffer, int Size) {
  if (FRegistry) return FRegistry->WriteBinary(Key, Name, Buffer, Size);
  if (FSimple) return false;
  return WriteValue(Key, Name, [Buffer, Size](THueIniEntry& n) {
    n.ValueKind = hvkBinary;
    // A null buffer or a negative size is stored as an empty binary value rather than refused.
    int size = (Buffer == nullptr || Size < 0) ? 0 : Size;
    const auto* bytes = static_cast<const BYTE*>(Buffer);
    n.BinValue.assign(bytes, bytes + size);
    n.BinSize = size;
  });
}

// ---------------------------------------------------------------------------------
// Enumerating, deleting, renaming

bool THueIniFile::EnumSubKeys(const std::string& Key, TStrings& List) {
  if (FRegistry) return FRegistry->EnumSubKeys(Key, List);
  TKeySaver saver(*this);
  THueIniEntry* key = OpenTarget(Key, true);
  if (key == nullptr) return false;
  for (int i = 0; i < key->ChildCount(); ++i)
    if (key->Child(i)->IsKey) List.Add(key->Child(i)->Name);
  return true;
}

bool THueIniFile::EnumValues(const std::string& Key, TStrings& List) {
  if (FRegistry) return FRegistry->EnumValues(Key, List);
  TKeySaver saver(*this);
  THueIniEntry* key = OpenTarget(Key, true);
  if (key == nullptr) return false;
  // A node that is a key as well as a value is listed by EnumSubKeys and not here. The names are
  // added after whatever List already holds.
  for (int i = 0; i < key->ChildCount(); ++i)
    if (!key->Child(i)->IsKey) List.Add(key->Child(i)->Name);
  return true;
}

// Removes a node with everything below it; a current key inside it moves to its parent.
void THueIniFile::DeleteNode(THueIniEntry* Node) {
  // Walks up from the current key to see whether Node is that key or one of its ancestors. This
  // has to happen before the deletion, which would leave FCurrent pointing at a freed node. Node
  // must not be the root, as its parent is used; the callers see to that.
  for (const THueIniEntry* n = FCurrent; n; n = n->Parent) {
    if (n == Node) {
      FCurrent = Node->Parent;
      FCurrentPath = PathOf(FCurrent);
      break;
    }
  }
  THueList& siblings = *Node->Parent->Children;
  // Searched from the end: a key is emptied from its last child on.
  int at = siblings.Count() - 1;
  while (at >= 0 && siblings.GetItem(at) != Node) --at;
  // The index holds plain pointers to the children, so it is dropped before one of them is freed.
  Node->Parent->ChildrenChanged();
  // The list's delete event frees Node and its whole subtree here; Node must not be used
  // afterwards.
  siblings.Delete(at);
  FModified = true;
}

bool THueIniFile::ClearKey(const std::string& Key) {
  if (FRegistry) return FRegistry->ClearKey(Key);
  {
    // The inner block ends before the save, so the former current key is open again by then. The
    // cleared key itself stays, along with any value it carries.
    TKeySaver saver(*this);
    THueIniEntry* key = OpenTarget(Key, false);
    if (key == nullptr || key == FRoot.get() || !key->IsKey) return false;
    while (key->ChildCount() > 0) DeleteNode(key->Child(key->ChildCount() - 1));
    FModified = true;
  }
  if (!FLazyWrite) Save();
  return true;
}

bool THueIniFile::Delete(const std::string& Key, const std::string& Name) {
  if (FRegistry) return FRegistry->Delete(Key, Name);
  TKeySaver saver(*this);
  THueIniEntry* key = OpenTarget(Key, false);
  if (key == nullptr) return false;
  // An empty name deletes the key with everything below it. Any other name may match a subkey as
  // well as a value.
  THueIniEntry* node = Name.empty() ? key : key->FindChild(Name);
  if (node == nullptr || node == FRoot.get()) return false;
  DeleteNode(node);
  return true;
}

bool THueIniFile::RenameKey(const std::string& Key, const std::string& NewName) {
  CheckNoRegistry("Key can not be renamed when using registry.");
  // Taken as a pointer before OpenTarget moves the current key: renaming does not move nodes, so
  // the pointer stays good while the old path does not.
  THueIniEntry* saved = FCurrent;
  TKeySaver saver(*this);
  THueIniEntry* key = OpenTarget(Key, false);
  if (key == nullptr || key == FRoot.get() || NewName.find(FDelimiter) != std::string::npos) return false;
  THueIniEntry* clash = nullptr;
  // The siblings are searched here rather than through FindChild, which could return this key
  // itself or a value. Only another key counts as a clash, so "net" may be renamed to "Net".
  for (int i = 0; i < key->Parent->ChildCount() && !clash; ++i) {
    THueIniEntry* sibling = key->Parent->Child(i);
    if (sibling != key && sibling->IsKey && HueIniSameName(sibling->Name, NewName)) clash = sibling;
  }
  if (clash) return false;
  key->Name = NewName;
  key->Parent->ChildrenChanged();
  FModified = true;
  // The key that was current may lie below the renamed one: reopen it by its new path.
  saver.Update(PathOf(saved));
  // The renamed key is current at this point and its path still has the old name. With "\A\B"
  // current before "\A" is renamed to X, this becomes "\X" and the saver then reopens "\X\B".
  FCurrentPath = PathOf(FCurrent);
  return true;
}

bool THueIniFile::RenameValue(const std::string& Key, const std::string& Name, const std::string& NewName) {
  if (FRegistry) return FRegistry->RenameValue(Key, Name, NewName);
  TKeySaver saver(*this);
  THueIniEntry* key = OpenTarget(Key, false);
  if (key == nullptr || NewName.find(FDelimiter) != std::string::npos) return false;
  THueIniEntry* node = key->FindChild(Name);
  if (node == nullptr || node->IsKey) return false;
  THueIniEntry* other = key->FindChild(NewName);
  // Finding the node itself is allowed, so the case of a name or the blanks around it can be
  // changed.
  if (other != nullptr && other != node) return false;
  node->Name = NewName;
  key->ChildrenChanged();
  FModified = true;
  return true;
}

// ---------------------------------------------------------------------------------
// Properties

void THueIniFile::SetDelimiter(char Value) {
  if (FRegistry) {
    // Registry paths are separated by backslashes, so that value is accepted without effect and
    // any other raises.
    if (Value != '\\') throw EHueIniError("Changing delimiter is not available when using registry.");
    return;
  }
  if (Value == FDelimiter) return;
  FDelimiter = Value;
  // The current path is spelled with the delimiter; spell it anew.
  FCurrentPath = PathOf(FCurrent);
  if (!FLazyWrite) Save();
}

void THueIniFile::SetLazyWrite(bool Value) {
  FLazyWrite = Value;
  if (FRegistry) FRegistry->SetLazyWrite(Value);
}

void THueIniFile::SetPath(const std::string& Value) {
  if (FRegistry) {
    FRegistry->SetBasePath(Value);
    return;
  }
  FPath = Value;
}

void THueIniFile::SetRegRoot(TRegRootType Value) {
  if (Value == rrtUnknown || Value == FRegRoot) return;
  FRegRoot = Value;
  if (FRegistry) {
    // Going out of the registry form and in again makes a new one after FRegRoot has changed. It
    // also puts the current key of the tree back to the root.
    SetUseRegistry(false);
    SetUseRegistry(true);
  }
}

void THueIniFile::SetUseRegistry(bool Value) {
  if (Value == UseRegistry()) return;
  if (Value) {
    // Raised before anything has changed, so the store stays in its file form.
    if (FDelimiter != '\\') throw EHueIniError("Changing delimiter is not available when using registry.");
    FRegistry = std::make_unique<THueIniRegistry>(*this);
  } else {
    // The tree in memory was not discarded when the registry form was switched on; it comes into
    // use again with its root as the current key.
    FRegistry.reset();
    FCurrent = FRoot.get();
    FCurrentPath = std::string(1, FDelimiter);
  }
}

void THueIniFile::SetSimple(bool Value) {
  if (Value == FSimple) return;
  // In the registry form only the flag changes; the tree in memory is not converted.
  if (FRegistry) {
    FSimple = Value;
    return;
  }
  // Rewrite the tree through its own file form: flat section names become nested
  // keys, nested keys become flat names.
  bool binary = FBinaryMode;
  std::string data = binary ? SaveToBinary() : SaveToText();
  // The order matters: the data is written while the old shape is in force, and only then does the
  // flag change so that the tree is rebuilt in the new one.
  FSimple = Value;
  char delimiter = FDelimiter;
  if (Value) FDelimiter = '\0';
  {
    // Puts the real delimiter back on every way out, also when the load raises.
    auto keepDelimiter = core::OnScopeExit([&] { FDelimiter = delimiter; });
    LoadParsed(data, binary);
  }
  // Comes after the block because PathOf spells with the delimiter in force, which has to be the
  // real one again.
  FCurrentPath = PathOf(FCurrent);
  FModified = true;
}

// ---------------------------------------------------------------------------------
// Events

void THueIniFile::DoBeforeSave() {
  // The events may be unset, and calling an empty std::function would throw; the other three test
  // for the same reason.
  if (OnBeforeSave) OnBeforeSave(this);
}
void THueIniFile::DoAfterLoad() {
  if (OnAfterLoad) OnAfterLoad(this);
}
void THueIniFile::DoBeforeLoad() {
  if (OnBeforeLoad) OnBeforeLoad(this);
}
void THueIniFile::DoAfterSave() {
  if (OnAfterSave) OnAfterSave(this);
}

void THueIniFile::Loaded() {
  if (FPath.empty() || FRegistry) return;
  try {
    // The result is not looked at: when Load returns false for a refused or damaged file,
    // LastLoadProblem has the reason.
    Load();
  } catch (const Exception&) {
    // A missing or damaged settings file leaves the defaults in place.
  }
}
