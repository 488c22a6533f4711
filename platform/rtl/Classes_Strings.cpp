// TStrings and TStringList: 8-bit lines with objects.
#include "platform/rtl/Classes.h"

#include "platform/core/ScopeGuard.h"

namespace {

constexpr const char* kListIndexError = "List index out of bounds (%d)";
constexpr const char* kDuplicateString = "String list does not allow duplicates";
constexpr const char* kSortedListError = "Operation not allowed on sorted string list";

// BeginUpdate/EndUpdate as a scope, so an exception in between cannot leave the
// list updating forever; EndUpdate's own error (an OnChange handler's) still reaches the
// caller when nothing else is on its way.
auto UpdateScope(TStrings& s) {
  // The guard keeps a reference to the list, so the list must outlive it. Callers hold it in a
  // local, and scopes may nest because BeginUpdate counts.
  s.BeginUpdate();
  return core::OnScopeExit([&s] { s.EndUpdate(); });
}

}  // namespace

// ---------------------------------------------------------------------------------
// TStrings

void TStrings::Error(const char* Template, int Value) { throw EStringListError(Format(Template, {Value})); }
void TStrings::Error(const char* Message) { throw EStringListError(Message); }

TObject* TStrings::GetObject(int) const { return nullptr; }
void TStrings::PutObject(int, TObject*) {}

void TStrings::Put(int Index, const std::string& S) {
  // The object is fetched before Delete removes the entry, so that the new line can carry it on.
  TObject* obj = GetObject(Index);
  Delete(Index);
  InsertObject(Index, S, obj);
}

int TStrings::Add(const std::string& S) {
  int index = GetCount();
  Insert(index, S);
  return index;
}

int TStrings::AddObject(const std::string& S, TObject* AObject) {
  int index = Add(S);
  // The index must come from Add, since a sorted list chooses its own place. When a sorted
  // TStringList ignores a duplicate, this is the existing entry, and its object is replaced.
  PutObject(index, AObject);
  return index;
}

void TStrings::AddStrings(const TStrings& Strings) {
  auto scope = UpdateScope(*this);
  for (int i = 0; i < Strings.GetCount(); ++i) AddObject(Strings.Get(i), Strings.GetObject(i));
}

void TStrings::Assign(const TPersistent* Source) {
  if (auto* source = dynamic_cast<const TStrings*>(Source)) {
    // Without this test, Clear would empty the source before it is copied.
    if (source == this) return;
    auto scope = UpdateScope(*this);
    Clear();
    AddStrings(*source);
    return;
  }
  TPersistent::Assign(Source);
}

void TStrings::BeginUpdate() {
  // The state is set before the count rises, because TStringList::Changing calls its handler only
  // while the count is 0. Nested calls just count.
  if (updateCount_ == 0) SetUpdateState(true);
  ++updateCount_;
}

void TStrings::EndUpdate() {
  if (updateCount_ == 0) return;
  // The count drops first, so that Changed sees 0 and reports the whole batch once. An EndUpdate
  // without a matching BeginUpdate has already returned above.
  if (--updateCount_ == 0) SetUpdateState(false);
}

bool TStrings::Equals(const TStrings& Strings) const {
  if (GetCount() != Strings.GetCount()) return false;
  for (int i = 0; i < GetCount(); ++i)
    if (Get(i) != Strings.Get(i)) return false;
  return true;
}

void TStrings::Exchange(int Index1, int Index2) {
  auto scope = UpdateScope(*this);
  // The first entry is kept in locals, as the next two calls overwrite it before it can be stored
  // at Index2.
  std::string s = Get(Index1);
  TObject* obj = GetObject(Index1);
  Put(Index1, Get(Index2));
  PutObject(Index1, GetObject(Index2));
  Put(Index2, s);
  PutObject(Index2, obj);
}

int TStrings::CompareStrings(const std::string& S1, const std::string& S2) const { return AnsiCompareText(S1, S2); }

int TStrings::IndexOf(const std::string& S) const {
  for (int i = 0; i < GetCount(); ++i)
    if (CompareStrings(Get(i), S) == 0) return i;
  return -1;
}

int TStrings::IndexOfName(const std::string& Name) const {
  for (int i = 0; i < GetCount(); ++i) {
    std::string s = Get(i);
    std::size_t eq = s.find('=');
    // Lines without '=' are passed over, and only the first '=' splits: "a=b=c" has the name "a".
    // Whether case matters is up to CompareStrings.
    if (eq != std::string::npos && CompareStrings(s.substr(0, eq), Name) == 0) return i;
  }
  return -1;
}

int TStrings::IndexOfObject(TObject* AObject) const {
  for (int i = 0; i < GetCount(); ++i)
    if (GetObject(i) == AObject) return i;
  return -1;
}

void TStrings::InsertObject(int Index, const std::string& S, TObject* AObject) {
  Insert(Index, S);
  PutObject(Index, AObject);
}

void TStrings::Move(int CurIndex, int NewIndex) {
  if (CurIndex == NewIndex) return;
  auto scope = UpdateScope(*this);
  std::string s = Get(CurIndex);
  TObject* obj = GetObject(CurIndex);
  Delete(CurIndex);
  // NewIndex counts in the list after the removal. Moving 0 to 2 in a, b, c leaves b, c and then
  // inserts at 2, giving b, c, a.
  InsertObject(NewIndex, s, obj);
}

std::string TStrings::GetTextStr() const {
  std::string r;
  for (int i = 0; i < GetCount(); ++i) {
    r += Get(i);
    // The last line gets its break too. SetTextStr adds no empty line for a final break, so the
    // text reads back with the same count.
    r += "\r\n";
  }
  return r;
}

void TStrings::SetTextStr(std::string_view Value) {
  auto scope = UpdateScope(*this);
  Clear();
  std::size_t i = 0;
  while (i < Value.size()) {
    std::size_t start = i;
    while (i < Value.size() && Value[i] != '\r' && Value[i] != '\n') ++i;
    Add(std::string(Value.substr(start, i - start)));
    // Testing '\r' and then '\n' takes CR LF, a lone CR or a lone LF as one break. "a\n\nb" gives
    // a, an empty line and b.
    if (i < Value.size() && Value[i] == '\r') ++i;
    if (i < Value.size() && Value[i] == '\n') ++i;
  }
}

std::string TStrings::CommaText() const {
  int n = GetCount();
  // A single empty line would otherwise produce the same empty text as a list with no lines.
  if (n == 1 && Get(0).empty()) return "\"\"";
  std::string r;
  for (int i = 0; i < n; ++i) {
    std::string s = Get(i);
    // Blanks, control characters, quotes and commas would split or alter an item when read back,
    // so one of them is enough to quote it. The cast keeps bytes above 127 from comparing as
    // negative.
    bool quote = false;
    for (char c : s)
      if (static_cast<unsigned char>(c) <= ' ' || c == '"' || c == ',') quote = true;
    if (i > 0) r += ',';
    r += quote ? AnsiQuotedStr(s, '"') : s;
  }
  return r;
}

void TStrings::SetCommaText(std::string_view Value) {
  // The range test is built in, so the loops that skip blanks stop at the end of the text by
  // themselves.
  auto blank = [&](std::size_t i) { return i < Value.size() && static_cast<unsigned char>(Value[i]) <= ' '; };
  auto scope = UpdateScope(*this);
  Clear();
  std::size_t i = 0;
  while (blank(i)) ++i;
  while (i < Value.size()) {
    std::string item;
    if (Value[i] == '"') {
      ++i;
      while (i < Value.size()) {
        if (Value[i] == '"') {
          // A doubled quote inside a quoted item stands for one quote, while a single one ends the
          // item. If no closing quote comes, the item runs to the end of the text.
          if (i + 1 < Value.size() && Value[i + 1] == '"') {
            item += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += Value[i++];
      }
    } else {
      std::size_t start = i;
      while (i < Value.size() && !blank(i) && Value[i] != ',') ++i;
      item.assign(Value.substr(start, i - start));
    }
    Add(item);
    while (blank(i)) ++i;
    // The comma is optional, so blanks alone also separate: "a b" gives two items. In "a,,b" the
    // second comma is met at the start of an item, which adds an empty one between a and b.
    if (i < Value.size() && Value[i] == ',') {
      ++i;
      while (blank(i)) ++i;
    }
  }
}

std::string TStrings::Names(int Index) const {
  std::string s = Get(Index);
  std::size_t eq = s.find('=');
  return eq == std::string::npos ? std::string() : s.substr(0, eq);
}

std::string TStrings::Values(const std::string& Name) const {
  int i = IndexOfName(Name);
  // A missing name and a name with nothing after '=' both return an empty string; IndexOfName
  // tells them apart.
  return i < 0 ? std::string() : ValueFromIndex(i);
}

std::string TStrings::ValueFromIndex(int Index) const {
  std::string s = Get(Index);
  std::size_t eq = s.find('=');
  return eq == std::string::npos ? std::string() : s.substr(eq + 1);
}

void TStrings::SetValue(const std::string& Name, const std::string& Value) {
  int i = IndexOfName(Name);
  // An empty value removes the line instead of storing "Name=", and does nothing if the name is
  // absent.
  if (!Value.empty()) {
    if (i < 0) Add(Name + "=" + Value);
    else Put(i, Name + "=" + Value);
  } else if (i >= 0) {
    Delete(i);
  }
}

void TStrings::LoadFromStream(TStream& Stream) {
  // Loading starts at the stream's current position, not at its beginning. The text is read in
  // full before SetTextStr clears the list, so a failed read leaves the old lines in place.
  std::int64_t size = Stream.Size() - Stream.Position();
  std::string text(static_cast<std::size_t>(std::max<std::int64_t>(size, 0)), '\0');
  Stream.ReadBuffer(text.data(), static_cast<std::int64_t>(text.size()));
  SetTextStr(text);
}

void TStrings::SaveToStream(TStream& Stream) const {
  std::string text = GetTextStr();
  Stream.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
}

// ---------------------------------------------------------------------------------
// TStringList

TStringList::~TStringList() {
  OnChange = nullptr;
  OnChanging = nullptr;
}

void TStringList::Changed() {
  // While an update is open nothing is reported here; the outermost EndUpdate calls this again
  // with the count at 0.
  if (UpdateCount() == 0 && OnChange) OnChange(this);
}

void TStringList::Changing() {
  if (UpdateCount() == 0 && OnChanging) OnChanging(this);
}

void TStringList::SetUpdateState(bool Updating) {
  if (Updating) Changing();
  else Changed();
}

int TStringList::CompareStrings(const std::string& S1, const std::string& S2) const {
  return caseSensitive_ ? AnsiCompareStr(S1, S2) : AnsiCompareText(S1, S2);
}

void TStringList::CheckIndex(int Index) const {
  if (Index < 0 || Index >= count_) Error(kListIndexError, Index);
}

std::string TStringList::Get(int Index) const {
  CheckIndex(Index);
  return list_[static_cast<std::size_t>(Index)].FString;
}

TObject* TStringList::GetObject(int Index) const {
  CheckIndex(Index);
  return list_[static_cast<std::size_t>(Index)].FObject;
}

void TStringList::Put(int Index, const std::string& S) {
  // New text in place could break the order that Find relies on, so a sorted list refuses it.
  // Otherwise only the string changes and the entry keeps its object.
  if (sorted_) Error(kSortedListError);
  CheckIndex(Index);
  Changing();
  list_[static_cast<std::size_t>(Index)].FString = S;
  Changed();
}

void TStringList::PutObject(int Index, TObject* AObject) {
  CheckIndex(Index);
  Changing();
  list_[static_cast<std::size_t>(Index)].FObject = AObject;
  Changed();
}

void TStringList::Insert(int Index, const std::string& S) {
  if (sorted_) Error(kSortedListError);
  // An Index equal to count_ is allowed and appends.
  if (Index < 0 || Index > count_) Error(kListIndexError, Index);
  InsertItem(Index, S);
}

void TStringList::InsertItem(int Index, const std::string& S) {
  // The handler runs before anything is touched, so an exception from it leaves the list as it
  // was. Index is not checked here: Insert has tested it, or Add has computed it.
  Changing();
  if (count_ == GetCapacity()) SetCapacity(GetCapacity() + rtl::GrowDelta(GetCapacity()));
  // Entries move up from the back, so that none is overwritten before it has been moved.
  for (int i = count_; i > Index; --i)
    list_[static_cast<std::size_t>(i)] = std::move(list_[static_cast<std::size_t>(i - 1)]);
  list_[static_cast<std::size_t>(Index)] = TStringItem{S, nullptr};
  ++count_;
  Changed();
}

int TStringList::Add(const std::string& S) {
  int index = count_;
  if (sorted_) {
    // Find sets index to the insertion point even when it finds nothing. With dupAccept an equal
    // string falls through and is inserted; in an unsorted list duplicates_ is not consulted.
    if (Find(S, index)) {
      if (duplicates_ == dupIgnore) return index;
      if (duplicates_ == dupError) Error(kDuplicateString);
    }
  }
  InsertItem(index, S);
  return index;
}

void TStringList::Delete(int Index) {
  CheckIndex(Index);
  Changing();
  for (int i = Index; i + 1 < count_; ++i)
    list_[static_cast<std::size_t>(i)] = std::move(list_[static_cast<std::size_t>(i + 1)]);
  // The vector keeps its size, so the slot that falls out of use is reset to drop its string and
  // object pointer.
  list_[static_cast<std::size_t>(--count_)] = TStringItem{};
  Changed();
}

void TStringList::Clear() {
  // An empty list sends no events and keeps its capacity.
  if (count_ == 0) return;
  Changing();
  list_.clear();
  list_.shrink_to_fit();
  count_ = 0;
  Changed();
}

void TStringList::SetCapacity(int NewCapacity) {
  // Slots below count_ are in use, so a smaller capacity would cut off live entries.
  if (NewCapacity < count_) Error("List capacity out of bounds (%d)", NewCapacity);
  list_.resize(static_cast<std::size_t>(NewCapacity));
}

void TStringList::ExchangeItems(int Index1, int Index2) {
  // No checks or events here: Sort calls this for each swap and reports once around the whole run.
  std::swap(list_[static_cast<std::size_t>(Index1)], list_[static_cast<std::size_t>(Index2)]);
}

void TStringList::Exchange(int Index1, int Index2) {
  CheckIndex(Index1);
  CheckIndex(Index2);
  Changing();
  ExchangeItems(Index1, Index2);
  Changed();
}

bool TStringList::Find(const std::string& S, int& Index) const {
  bool found = false;
  int lo = 0, hi = count_ - 1;
  while (lo <= hi) {
    // The entries must already be in CompareStrings order. Searching a, c, e for d tests c, then
    // e, and ends with lo = 2, the place where d belongs.
    int mid = (lo + hi) / 2;
    int c = CompareStrings(list_[static_cast<std::size_t>(mid)].FString, S);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      if (c == 0) {
        found = true;
        // Without accepted duplicates one match is enough, and lo = mid ends the loop since hi is
        // already mid - 1. With dupAccept the search goes on to the left, so Index becomes the
        // first of several equal strings.
        if (duplicates_ != dupAccept) lo = mid;
      }
    }
  }
  Index = lo;
  return found;
}

int TStringList::IndexOf(const std::string& S) const {
  if (!sorted_) return TStrings::IndexOf(S);
  int index;
  return Find(S, index) ? index : -1;
}

void TStringList::Sort() {
  if (sorted_ || count_ < 2) return;
  Changing();
  // The pivot is a copy, because swaps during the sort may move the entry it came from.
  std::string pivot;
  rtl::QuickSort(
      0, count_ - 1, [&](int i) { pivot = list_[static_cast<std::size_t>(i)].FString; },
      [&](int i) { return CompareStrings(list_[static_cast<std::size_t>(i)].FString, pivot); },
      [&](int i, int j) { ExchangeItems(i, j); });
  Changed();
}

void TStringList::SetSorted(bool Value) {
  if (sorted_ == Value) return;
  // Sort returns at once when sorted_ is set, so it has to run before the flag changes. Equal
  // strings already in the list are kept.
  if (Value) Sort();
  sorted_ = Value;
}

void TStringList::SetCaseSensitive(bool Value) {
  if (caseSensitive_ == Value) return;
  caseSensitive_ = Value;
  if (sorted_) {  // the order changes with the comparison
    // The flag is lowered only to let Sort run, for the same reason as in SetSorted.
    sorted_ = false;
    Sort();
    sorted_ = true;
  }
}
