// TWideStrings and TWideStringList.
#include <string>
#include <utility>
#include <vector>

#include "platform/core/CodePages.h"
#include "platform/core/Files.h"
#include "platform/core/Handles.h"
#include "platform/core/CompareKeys.h"
#include "platform/core/Locale.h"
#include "platform/core/ScopeGuard.h"
#include "tags/Unicode.h"

namespace {

// Keeps lists of UTF-16 strings with an object attached to each, and moves them to and from text,
// streams, files and forms. TWideStrings builds nearly everything on a few primitives such as Get,
// Insert, Delete and Clear, and TWideStringList supplies these over an array, with optional
// sorting and duplicate handling. Loading decodes bytes to text and splits it into lines; saving
// joins the lines and encodes them before any output is written. Nested update scopes share one
// counter, so a bulk change raises one changing and one changed notification.
constexpr const char* kListIndexError = "List index out of bounds (%d)";
constexpr const char* kDuplicateString = "String list does not allow duplicates";
constexpr const char* kSortedListError = "Operation not allowed on sorted string list";

// Pairs BeginUpdate with EndUpdate through the destructor, so an exception in the middle of a bulk
// change cannot leave the list's notifications switched off.
template <class List>
class UpdateScope {
public:
  explicit UpdateScope(List& l) : l_(l) { l_.BeginUpdate(); }
  ~UpdateScope() { l_.EndUpdate(); }
  UpdateScope(const UpdateScope&) = delete;
  UpdateScope& operator=(const UpdateScope&) = delete;

private:
  List& l_;
};

// Joins byte pairs from offset on into UTF-16 units. The bytes 41 00 give 0x0041 with bigEndian
// false and 0x4100 with it true. The offset must not exceed the size, or the unsigned subtraction
// would wrap around.
std::u16string FromLittleEndian(const std::string& bytes, std::size_t offset, bool bigEndian) {
  std::size_t units = (bytes.size() - offset) / 2;  // an odd last byte is dropped
  std::u16string text(units, u'\0');
  for (std::size_t i = 0; i < units; ++i) {
    auto b0 = static_cast<unsigned char>(bytes[offset + 2 * i]);
    auto b1 = static_cast<unsigned char>(bytes[offset + 2 * i + 1]);
    text[i] = static_cast<char16_t>(bigEndian ? (b0 << 8) | b1 : (b1 << 8) | b0);
  }
  return text;
}

}  // namespace

int LocaleCompareText(std::u16string_view A, std::u16string_view B, LCID Locale) {
  int r = CompareStringW(Locale, NORM_IGNORECASE, A, B);
  if (r == 0) {  // the locale service failed: fall back on code-unit order
    int c = A.compare(B);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  }
  // CompareStringW answers 1, 2 or 3 for less, equal and greater; taking off 2 gives the usual -1,
  // 0 or 1.
  return r - 2;
}

// ---------------------------------------------------------------------------------
// TWideStrings

TWideStrings::TWideStrings() : language_(GetUserDefaultLCID()) {}

void TWideStrings::Error(const char* Template, int Value) { throw EStringListError(Format(Template, {Value})); }

// Defaults for a list that stores no objects and has no capacity: reads give null and writes are
// ignored, so Put, Exchange and Move can carry objects along without asking whether they are kept.
TObject* TWideStrings::GetObject(int) const { return nullptr; }
void TWideStrings::PutObject(int, TObject*) {}
void TWideStrings::SetCapacity(int) {}

// Every line gets a CR LF, the last one too. SetTextStr treats a break as the end of a line, so
// this adds no empty line when the text is read back.
std::u16string TWideStrings::GetTextStr() const {
  std::u16string r;
  for (int i = 0; i < GetCount(); ++i) {
    r += Get(i);
    r += u"\r\n";
  }
  return r;
}

// Replaces a line by deleting and inserting it. The object is fetched first because Delete removes
// it together with the old string.
void TWideStrings::Put(int Index, const std::u16string& S) {
  TObject* obj = GetObject(Index);
  Delete(Index);
  Insert(Index, S);
  PutObject(Index, obj);
}

// Replaces all lines with those cut from Value. A break at the very end starts no further line:
// "a\r\nb\r\n" and "a\r\nb" both give two lines, while "\n\n" gives two empty ones.
void TWideStrings::SetTextStr(std::u16string_view Value) {
  UpdateScope scope(*this);
  Clear();
  auto isBreak = [](char16_t c) { return c == 10 || c == 11 || c == 12 || c == 13 || c == 0x2028 || c == 0x2029; };
  std::size_t end = Value.find(u'\0');  // a NUL ends the text
  if (end != std::u16string_view::npos) Value = Value.substr(0, end);
  std::size_t i = 0;
  while (i < Value.size()) {
    std::size_t start = i;
    while (i < Value.size() && !isBreak(Value[i])) ++i;
    Add(std::u16string(Value.substr(start, i - start)));
    if (i < Value.size()) {
      // CR LF counts as one break, so the LF is stepped over here and the increment below takes
      // the other unit. Without this, each such pair would add an empty line.
      if (Value[i] == 13 && i + 1 < Value.size() && Value[i + 1] == 10) ++i;
      ++i;
    }
  }
}

// Returns the index at which the string was put, which AddObject needs to attach its object to the
// right line.
int TWideStrings::Add(const std::u16string& S) {
  int index = GetCount();
  Insert(index, S);
  return index;
}

int TWideStrings::AddObject(const std::u16string& S, TObject* AObject) {
  int index = Add(S);
  PutObject(index, AObject);
  return index;
}

void TWideStrings::AddStrings(const TStrings& Strings) {
  UpdateScope scope(*this);
  for (int i = 0; i < Strings.GetCount(); ++i) AddObject(AnsiToWide(Strings.Get(i)), Strings.GetObject(i));
}

void TWideStrings::AddStrings(const TWideStrings& Strings) {
  UpdateScope scope(*this);
  for (int i = 0; i < Strings.GetCount(); ++i) AddObject(Strings.Get(i), Strings.GetObject(i));
}

void TWideStrings::Assign(const TPersistent* Source) {
  // Assigning a list to itself must stop here, since the Clear below would empty the source before
  // it is copied.
  if (Source == this) return;
  if (auto* wide = dynamic_cast<const TWideStrings*>(Source)) {
    UpdateScope scope(*this);
    Clear();
    AddStrings(*wide);
    return;
  }
  if (auto* narrow = dynamic_cast<const TStrings*>(Source)) {
    UpdateScope scope(*this);
    Clear();
    AddStrings(*narrow);
    return;
  }
  TPersistent::Assign(Source);
}

// The counterpart of Assign, driven from the source. Strings going to a TStrings are narrowed with
// WideToAnsi, so characters outside the 8-bit page may not survive, whereas a wide target takes
// them unchanged.
void TWideStrings::AssignTo(TPersistent* Dest) const {
  if (auto* narrow = dynamic_cast<TStrings*>(Dest)) {
    UpdateScope scope(*narrow);
    narrow->Clear();
    for (int i = 0; i < GetCount(); ++i) narrow->AddObject(WideToAnsi(Get(i)), GetObject(i));
    return;
  }
  if (auto* wide = dynamic_cast<TWideStrings*>(Dest)) {
    if (wide == this) return;
    UpdateScope scope(*wide);
    wide->Clear();
    wide->AddStrings(*this);
    return;
  }
  TPersistent::AssignTo(Dest);
}

void TWideStrings::BeginUpdate() {
  // The state changes before the counter goes up, so that Changing in TWideStringList still sees a
  // count of zero and can notify. Inner calls only raise the counter.
  if (updateCount_ == 0) SetUpdateState(true);
  ++updateCount_;
}

void TWideStrings::EndUpdate() {
  if (updateCount_ == 0) return;
  // The counter drops first, for the same reason: Changed fires only at zero. With two nested
  // scopes it goes 2, 1, 0 and the notification comes once, at the last step.
  if (--updateCount_ == 0) SetUpdateState(false);
}

// Compares code units exactly, unlike IndexOf, which ignores case by the list's locale. Attached
// objects play no part.
bool TWideStrings::Equals(const TWideStrings& Strings) const {
  if (GetCount() != Strings.GetCount()) return false;
  for (int i = 0; i < GetCount(); ++i)
    if (Get(i) != Strings.Get(i)) return false;
  return true;
}

void TWideStrings::Exchange(int Index1, int Index2) {
  UpdateScope scope(*this);
  // Line and object are copied out first, because the first Put overwrites them.
  std::u16string s = Get(Index1);
  TObject* obj = GetObject(Index1);
  Put(Index1, Get(Index2));
  PutObject(Index1, GetObject(Index2));
  Put(Index2, s);
  PutObject(Index2, obj);
}

WidePChar TWideStrings::GetText() const {
  std::u16string text = GetTextStr();
  // One extra unit is allocated for the terminator. WidePCharAlloc zeroes the block, so copying
  // just the text leaves it terminated.
  WidePChar p = WidePCharAlloc(static_cast<int>(text.size()) + 1);
  WidePCharMove(text.data(), p.get(), static_cast<int>(text.size()));
  return p;
}

int TWideStrings::IndexOf(const std::u16string& S) const {
  // A linear scan that returns the first match by locale, ignoring case.
  for (int i = 0; i < GetCount(); ++i)
    if (LocaleCompareText(Get(i), S, language_) == 0) return i;
  return -1;
}

void TWideStrings::Move(int CurIndex, int NewIndex) {
  if (CurIndex == NewIndex) return;
  UpdateScope scope(*this);
  std::u16string s = Get(CurIndex);
  TObject* obj = GetObject(CurIndex);
  Delete(CurIndex);
  // NewIndex is the position after the removal. Moving 0 to 2 in a, b, c first leaves b, c and
  // then inserts at 2, giving b, c, a.
  Insert(NewIndex, s);
  PutObject(NewIndex, obj);
}

void TWideStrings::SetText(const char16_t* Text) {
  // Null is taken as empty text, so it clears the list.
  SetTextStr(Text ? std::u16string_view(Text, static_cast<std::size_t>(WidePCharLength(Text))) : std::u16string_view());
}

void TWideStrings::LoadFromStream(TStream& Stream) {
  // This scope encloses the one inside SetTextStr, so the whole load counts as a single update.
  UpdateScope scope(*this);
  // Loading starts at the stream's current position, not at its beginning. A position past the end
  // gives a negative size, which is clamped to zero and loads as empty text.
  std::int64_t size = Stream.Size() - Stream.Position();
  std::string bytes(static_cast<std::size_t>(std::max<std::int64_t>(size, 0)), '\0');
  Stream.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  // The lines and the flag change only once the whole stream has been read.
  bool unicode = false;
  std::u16string text;
  // The byte-order mark decides the encoding: FF FE is little-endian UTF-16, FE FF big-endian, and
  // anything else is 8-bit text. Two bytes must be present before they are compared.
  if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') {
    unicode = true;
    text = FromLittleEndian(bytes, 2, false);
  } else if (bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF') {
    unicode = true;
    text = FromLittleEndian(bytes, 2, true);
  } else {
    // With UTF-8 as the 8-bit page, a UTF-8 signature is no text of the file.
    std::string_view body(bytes);
    if (body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
    text = AnsiToWide(body);
  }
  SetTextStr(text);
  unicode_ = unicode;
}

// Encodes the whole list into Bytes and returns false when the user refuses a lossy conversion.
// Both save methods call it before they write, so a refusal leaves the target alone.
bool TWideStrings::PrepareSave(std::string& Bytes) {
  // Cleared up front and set again by the callers after a successful write, so a refused or failed
  // save leaves it false.
  saved_ = false;
  std::u16string text = GetTextStr();
  if (unicode_) {
    // Output is little-endian whatever was loaded, so a list read from big-endian text is saved in
    // the other byte order.
    Bytes.assign("\xFF\xFE", 2);
    Bytes.reserve(2 + text.size() * 2);
    for (char16_t c : text) {
      Bytes += static_cast<char>(c & 0xFF);
      Bytes += static_cast<char>(c >> 8);
    }
    return true;
  }
  if (OnConfirmConversion) {
    std::u16string_view scanned(text);
    std::size_t nul = scanned.find(u'\0');
    if (nul != std::u16string_view::npos) scanned = scanned.substr(0, nul);
    // Only text that the 8-bit page cannot carry needs the user's consent.
    if (!TextFitsCodePage(CP_ACP, scanned)) {
      // Consent is the default: a handler that leaves the flag alone lets the conversion go ahead.
      bool allowed = true;
      OnConfirmConversion(this, allowed);
      if (!allowed) return false;
    }
  }
  Bytes = WideToAnsi(text);
  return true;
}

void TWideStrings::SaveToStream(TStream& Stream) {
  std::string bytes;
  if (!PrepareSave(bytes)) return;
  Stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  saved_ = true;
}

void TWideStrings::LoadFromFile(const std::u16string& FileName) { LoadFromFile(WideToAnsi(FileName)); }
void TWideStrings::SaveToFile(const std::u16string& FileName) { SaveToFile(WideToAnsi(FileName)); }

// ---------------------------------------------------------------------------------
// TWideStringList

TWideStringList::~TWideStringList() {
  // The handlers are detached first so that none can be called on a list that is being torn down.
  OnChange = nullptr;
  OnChanging = nullptr;
  count_ = 0;
  list_.clear();
}

// Silent during an update; EndUpdate brings the notification when the outermost update closes.
void TWideStringList::Changed() {
  if (UpdateCount() == 0 && OnChange) OnChange(this);
}

void TWideStringList::Changing() {
  if (UpdateCount() == 0 && OnChanging) OnChanging(this);
}

void TWideStringList::SetUpdateState(bool Updating) {
  if (Updating) Changing();
  else Changed();
}

void TWideStringList::CheckIndex(int Index) const {
  if (Index < 0 || Index >= count_) Error(kListIndexError, Index);
}

std::u16string TWideStringList::Get(int Index) const {
  CheckIndex(Index);
  return list_[static_cast<std::size_t>(Index)].FString;
}

TObject* TWideStringList::GetObject(int Index) const {
  CheckIndex(Index);
  return list_[static_cast<std::size_t>(Index)].FObject;
}

void TWideStringList::Put(int Index, const std::u16string& S) {
  if (sorted_) throw EStringListError(kSortedListError);
  CheckIndex(Index);
  Changing();
  // Overwrites the string in place, so the attached object stays and no items shift as they do in
  // the base version.
  list_[static_cast<std::size_t>(Index)].FString = S;
  Changed();
}

void TWideStringList::PutObject(int Index, TObject* AObject) {
  CheckIndex(Index);
  Changing();
  list_[static_cast<std::size_t>(Index)].FObject = AObject;
  Changed();
}

void TWideStringList::SetCapacity(int NewCapacity) {
  // Shrinking below the number of items would cut off live ones, so it is refused. As count_ is
  // never below zero, this also catches negative values.
  if (NewCapacity < count_) Error("List capacity out of bounds (%d)", NewCapacity);
  list_.resize(static_cast<std::size_t>(NewCapacity));
}

// Opens a gap at Index and fills it. Callers have already checked the index and the sort rule;
// nothing is checked here.
void TWideStringList::InsertItem(int Index, const std::u16string& S) {
  Changing();
  // The array must grow before the shift, because slot count_ is the first one written. Slots from
  // count_ upward are spare.
  if (count_ == GetCapacity()) SetCapacity(GetCapacity() + rtl::GrowDelta(GetCapacity()));
  // Runs from the top down so that no item is overwritten before it has moved. With three items
  // and Index 1, slot 2 goes to 3, then 1 to 2.
  for (int i = count_; i > Index; --i)
    list_[static_cast<std::size_t>(i)] = std::move(list_[static_cast<std::size_t>(i - 1)]);
  list_[static_cast<std::size_t>(Index)] = TWideStringItem{S, nullptr};
  ++count_;
  Changed();
}

int TWideStringList::Add(const std::u16string& S) {
  int index = count_;
  // Find sets index to the insertion point even when nothing matches. In an unsorted list it is
  // not called, so the string goes to the end and duplicates_ has no effect.
  if (sorted_ && Find(S, index)) {
    // The caller gets the index of the item already there, so AddObject then replaces that item's
    // object.
    if (duplicates_ == dupIgnore) return index;
    if (duplicates_ == dupError) throw EStringListError(kDuplicateString);
  }
  InsertItem(index, S);
  return index;
}

void TWideStringList::Insert(int Index, const std::u16string& S) {
  if (sorted_) throw EStringListError(kSortedListError);
  // Index may equal count_, which appends; this is why CheckIndex, which rejects that value, is
  // not used.
  if (Index < 0 || Index > count_) Error(kListIndexError, Index);
  InsertItem(Index, S);
}

void TWideStringList::Clear() {
  // An empty list returns early without notifying, and keeps whatever capacity it had.
  if (count_ == 0) return;
  Changing();
  list_.clear();
  list_.shrink_to_fit();
  count_ = 0;
  Changed();
}

void TWideStringList::Delete(int Index) {
  CheckIndex(Index);
  Changing();
  for (int i = Index; i + 1 < count_; ++i)
    list_[static_cast<std::size_t>(i)] = std::move(list_[static_cast<std::size_t>(i + 1)]);
  // The vacated last slot is reset so that it does not hold on to an old string or object pointer
  // while it is spare.
  list_[static_cast<std::size_t>(--count_)] = TWideStringItem{};
  Changed();
}

void TWideStringList::Exchange(int Index1, int Index2) {
  CheckIndex(Index1);
  CheckIndex(Index2);
  Changing();
  // Swaps string and object together within one pair of notifications, where the base version
  // rewrites both lines.
  std::swap(list_[static_cast<std::size_t>(Index1)], list_[static_cast<std::size_t>(Index2)]);
  Changed();
}

// Binary search that needs the items in LocaleCompareText order. On a match Index is the item's
// position, otherwise the place where S belongs: looking for b in a, c gives 1.
bool TWideStringList::Find(const std::u16string& S, int& Index) const {
  bool found = false;
  int lo = 0, hi = count_ - 1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    int c = LocaleCompareText(list_[static_cast<std::size_t>(mid)].FString, S, Language());
    if (c < 0) {
      lo = mid + 1;
    } else {
      // A match also moves hi down, so the search goes on to the left for an earlier equal item.
      // For b in a, b, b, c it hits 1, then checks 0 and ends with lo at 1, the first b.
      hi = mid - 1;
      if (c == 0) {
        found = true;
        // Without accepted duplicates one match is enough; lo now exceeds hi, which ends the loop
        // with Index at mid.
        if (duplicates_ != dupAccept) lo = mid;
      }
    }
  }
  Index = lo;
  return found;
}

int TWideStringList::IndexOf(const std::u16string& S) const {
  if (!sorted_) return TWideStrings::IndexOf(S);
  int index;
  return Find(S, index) ? index : -1;
}

void TWideStringList::Sort() {
  // A list already kept in order needs no work, and neither does one with fewer than two items; no
  // notification is sent then.
  if (sorted_ || count_ < 2) return;
  Changing();
  // One key per item, made before the sort, instead of a collation at every comparison;
  // the keys compare as LocaleCompareText does, so the same steps give the same order.
  std::vector<std::string> keys(static_cast<std::size_t>(count_));
  bool keyed = true;
  // One failed key abandons the keyed way for the whole sort, since keys and direct comparisons
  // must not be mixed.
  for (std::size_t i = 0; keyed && i < keys.size(); ++i)
    keyed = AppendCompareKeyW(Language(), NORM_IGNORECASE, list_[i].FString, keys[i]);
  auto swap = [&](int i, int j) {
    std::swap(list_[static_cast<std::size_t>(i)], list_[static_cast<std::size_t>(j)]);
    // Keys move with their items, so keys[i] always belongs to list_[i] during the sort.
    if (keyed) std::swap(keys[static_cast<std::size_t>(i)], keys[static_cast<std::size_t>(j)]);
  };
  if (keyed) {
    std::string pivot;
    rtl::QuickSort(
        0, count_ - 1, [&](int i) { pivot = keys[static_cast<std::size_t>(i)]; },
        [&](int i) {
          const int c = keys[static_cast<std::size_t>(i)].compare(pivot);
          return c < 0 ? -1 : c > 0 ? 1 : 0;
        },
        swap);
  } else {
    // The pivot is a copy, because swaps may move the pivot item to another slot while the
    // comparisons still need its text.
    std::u16string pivot;
    rtl::QuickSort(
        0, count_ - 1, [&](int i) { pivot = list_[static_cast<std::size_t>(i)].FString; },
        [&](int i) { return LocaleCompareText(list_[static_cast<std::size_t>(i)].FString, pivot, Language()); }, swap);
  }
  Changed();
}

void TWideStringList::SetSorted(bool Value) {
  if (sorted_ == Value) return;
  // Sorting must come before the flag is set, since Sort returns at once when sorted_ is true.
  // Switching the flag off leaves the order as it is.
  if (Value) Sort();
  sorted_ = Value;
}

// ---------------------------------------------------------------------------------
// Files

void TWideStrings::LoadFromFile(const std::string& FileName) {
  core::UniqueHandle file{CreateFileA(FileName.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (!file) RaiseLastOSError();
  // Read it all first: a failure part-way leaves the lines as they were.
  TStringStream content;
  char buffer[65536];
  while (true) {
    DWORD got = 0;
    if (!ReadFile(file.Get(), buffer, sizeof buffer, &got, nullptr)) RaiseLastOSError();
    // A successful read of zero bytes marks the end of the file.
    if (got == 0) break;
    content.Write(buffer, got);
  }
  // Writing left the position at the end, and LoadFromStream reads from the current position, so
  // without this it would find nothing.
  content.SetPosition(0);
  LoadFromStream(content);
}

void TWideStrings::SaveToFile(const std::string& FileName) {
  std::string bytes;
  // Nothing touches the file until the save is allowed.
  if (!PrepareSave(bytes)) return;
  TFileStream stream(FileName, fmCreate);
  stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  // Reached only when the write raised no exception.
  saved_ = true;
}

// ---------------------------------------------------------------------------------
// Form streaming

void TWideStrings::DefineProperties(TFiler* Filer) {
  // Written when it differs from an inherited list; without one, when it has lines.
  bool hasData = Count() > 0;
  if (const TPersistent* ancestor = Filer->Ancestor()) {
    auto* lines = dynamic_cast<const TWideStrings*>(ancestor);
    // An ancestor that is not a wide list cannot be compared, so the lines are written. An empty
    // list is written too if its ancestor has lines, which preserves the fact that it was cleared.
    hasData = lines == nullptr || !Equals(*lines);
  }
  Filer->DefineProperty(
      "WideStrings", [this](TReader& Reader) { ReadData(Reader); }, [this](TWriter& Writer) { WriteData(Writer); },
      hasData);
}

void TWideStrings::ReadData(TReader& Reader) {
  Reader.ReadListBegin();
  {
    BeginUpdate();
    // Ends the update even if the reader throws, and otherwise before the end marker is read.
    const auto ended = core::OnScopeExit([&] { EndUpdate(); });
    Clear();
    while (!Reader.EndOfList()) Add(Reader.ReadWideString());
  }
  Reader.ReadListEnd();
}

void TWideStrings::WriteData(TWriter& Writer) const {
  Writer.WriteListBegin();
  for (int i = 0; i < Count(); ++i) Writer.WriteWideString(Get(i));
  Writer.WriteListEnd();
}
