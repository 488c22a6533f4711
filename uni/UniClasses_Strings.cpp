// TUniStrings, TUniStringList and the 8-bit view.
#include <algorithm>

#include "platform/core/CodePages.h"
#include "platform/core/ScopeGuard.h"
#include "uni/UniClasses.h"
#include "uni/UniSysUtils.h"
#include "uni/UniSystem.h"

namespace {

// Implements a wide string list in three cooperating layers. The base class builds searching,
// moving, text splitting and stream loading on the item calls; the list class supplies those calls
// over a vector of strings with objects; the 8-bit view converts text and forwards to the wide
// list. The base owns the view and the view works on that same list, so a change made through
// either side lands in the same entries. Moving, loading and replacing the text run inside an
// update bracket, and the list's events stay quiet while the update count is above zero.
constexpr const char* kUniListIndexError = "List index out of bounds (%d)";

// Begin/EndUpdate on every way out.
template <class List>
auto UniUpdating(List& L) {
  // The result must be kept in a named variable: a discarded guard would end the update at once.
  // It holds a reference, so the list has to outlive it.
  L.BeginUpdate();
  return core::OnScopeExit([&L] { L.EndUpdate(); });
}

// 0x2028 is the Unicode line separator.
bool IsLineEnd(char16_t c) { return c == u'\r' || c == u'\n' || c == 0x2028; }

// Offset must not exceed the size of Bytes, or the unsigned subtraction wraps. Five bytes from
// offset 0 give two units.
std::u16string UnitsOf(const std::string& Bytes, std::size_t Offset, bool BigEndian) {
  std::size_t units = (Bytes.size() - Offset) / 2;  // an odd last byte is not used
  std::u16string text(units, u'\0');
  for (std::size_t i = 0; i < units; ++i) {
    // Without the unsigned cast a byte above 0x7F could sign-extend and spoil the other half of
    // the unit. Bytes 30 42 give 0x3042 big-endian and 0x4230 little-endian.
    auto b0 = static_cast<unsigned char>(Bytes[Offset + 2 * i]);
    auto b1 = static_cast<unsigned char>(Bytes[Offset + 2 * i + 1]);
    text[i] = static_cast<char16_t>(BigEndian ? (b0 << 8) | b1 : (b1 << 8) | b0);
  }
  return text;
}

}  // namespace

// ---------------------------------------------------------------------------------
// TUniStrings

TUniStrings::TUniStrings() : FAnsiStrings(std::make_unique<TAnsiStringsForWideStrings>(this)) {}
TUniStrings::~TUniStrings() = default;

// IndexOf, IndexOfName and TUniStringList::Sort compare through this, so whatever yields 0 here
// counts as a match in the lookups.
int TUniStrings::CompareStrings(const std::u16string& S1, const std::u16string& S2) const {
  return WideCompareText(S1, S2);
}

int TUniStrings::IndexOf(const std::u16string& S) const {
  for (int i = 0; i < GetCount(); ++i)
    if (CompareStrings(Get(i), S) == 0) return i;
  return -1;
}

// The name ends at the first separator: with '=' as separator, "a=b=c" has the name "a". Entries
// without a separator are passed over, and the first match wins.
int TUniStrings::IndexOfName(const std::u16string& Name) const {
  for (int i = 0; i < GetCount(); ++i) {
    std::u16string s = Get(i);
    std::size_t p = s.find(NameValueSeparator());
    if (p != std::u16string::npos && CompareStrings(s.substr(0, p), Name) == 0) return i;
  }
  return -1;
}

int TUniStrings::IndexOfObject(TObject* AObject) const {
  for (int i = 0; i < GetCount(); ++i)
    if (GetObject(i) == AObject) return i;
  return -1;
}

// The entry has to exist before its object can be set, hence Insert first. TUniStringList replaces
// this with a single step.
void TUniStrings::InsertObject(int Index, const std::u16string& S, TObject* AObject) {
  Insert(Index, S);
  PutObject(Index, AObject);
}

void TUniStrings::Move(int CurIndex, int NewIndex) {
  if (CurIndex == NewIndex) return;
  // Both checked first: a bad target must not cost the entry its place.
  if (CurIndex < 0 || CurIndex >= GetCount()) Error(kUniListIndexError, CurIndex);
  if (NewIndex < 0 || NewIndex >= GetCount()) Error(kUniListIndexError, NewIndex);
  auto updating = UniUpdating(*this);
  // Text and object are copied out because Delete drops the entry that holds them.
  std::u16string s = Get(CurIndex);
  TObject* o = GetObject(CurIndex);
  Delete(CurIndex);
  // NewIndex is the final position, counted after the removal. Moving 0 to 2 in A, B, C leaves B,
  // C, and inserting at 2 appends A.
  InsertObject(NewIndex, s, o);
}

// Replaces all entries with the lines of Value, up to its first NUL. Value must not point into
// this list's own strings, since Clear runs before it is read. A break at the very end adds no
// empty entry: "a\n" gives one line, "a\n\nb" gives three.
void TUniStrings::SetTextStr(std::u16string_view Value) {
  auto updating = UniUpdating(*this);
  Clear();
  std::size_t end = Value.find(u'\0');
  if (end != std::u16string_view::npos) Value = Value.substr(0, end);
  std::size_t i = 0;
  while (i < Value.size()) {
    std::size_t start = i;
    while (i < Value.size() && !IsLineEnd(Value[i])) ++i;
    Add(std::u16string(Value.substr(start, i - start)));
    // Each test takes at most one character, in this order, so CR LF ends one line while LF LF
    // ends two.
    if (i < Value.size() && Value[i] == u'\r') ++i;
    if (i < Value.size() && Value[i] == u'\n') ++i;
    if (i < Value.size() && Value[i] == 0x2028) ++i;
  }
}

// Other openers may read but not write the file while the stream lives, which is until the end of
// this method.
void TUniStrings::LoadFromFile(const std::u16string& FileName) {
  TUniFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(stream, true);
}

void TUniStrings::LoadFromFile(const std::string& FileName) { LoadFromFile(AnsiToWide(FileName)); }

// Takes everything from the current position to the end. Without Detect the bytes are UTF-16LE and
// no signature is looked for; with it, text without a known signature is ANSI. The old entries are
// cleared only in SetTextStr, so a read that throws leaves them in place.
void TUniStrings::LoadFromStream(TStream& Stream, bool Detect) {
  auto updating = UniUpdating(*this);
  enum { Ansi, Utf16LE, Utf16BE, Utf8 } form = Detect ? Ansi : Utf16LE;
  if (Detect) {
    std::int64_t left = Stream.Size() - Stream.Position();
    unsigned char sig[3] = {};
    // Two bytes are tried before three so that a two-byte stream is never read past its end. Bytes
    // that are no signature are given back by seeking, as they belong to the text; the stream must
    // therefore be seekable.
    if (left >= 2) {
      Stream.ReadBuffer(sig, 2);
      if (sig[0] == 0xFF && sig[1] == 0xFE) {
        form = Utf16LE;
      } else if (sig[0] == 0xFE && sig[1] == 0xFF) {
        form = Utf16BE;
      } else {
        Stream.Seek(-2, soFromCurrent);
        if (left >= 3) {
          Stream.ReadBuffer(sig, 3);
          if (sig[0] == 0xEF && sig[1] == 0xBB && sig[2] == 0xBF) form = Utf8;
          else Stream.Seek(-3, soFromCurrent);
        }
      }
    }
  }
  // A position past the end gives a negative rest, which is taken as empty.
  std::int64_t n = std::max<std::int64_t>(Stream.Size() - Stream.Position(), 0);
  std::string bytes(static_cast<std::size_t>(n), '\0');
  Stream.ReadBuffer(bytes.data(), n);
  // A recognised signature has already been consumed, so decoding starts at offset 0.
  switch (form) {
    case Utf16LE: SetTextStr(UnitsOf(bytes, 0, false)); break;
    case Utf16BE: SetTextStr(UnitsOf(bytes, 0, true)); break;
    case Utf8: SetTextStr(Utf8ToWide(bytes)); break;
    case Ansi: SetTextStr(AnsiToWide(bytes)); break;
  }
}

void TUniStrings::SaveToFile(const std::u16string& FileName) {
  TUniFileStream stream(FileName, fmCreate);
  SaveToStream(stream, true);
}

void TUniStrings::SaveToFile(const std::string& FileName) { SaveToFile(AnsiToWide(FileName)); }

// Writes UTF-16LE, low byte first: U+3042 becomes 42 30. The signature is what LoadFromStream
// detects; text saved without it has to be loaded with Detect false.
void TUniStrings::SaveToStream(TStream& Stream, bool WithSignature) {
  std::u16string text = GetTextStr();
  std::string bytes;
  bytes.reserve(2 + 2 * text.size());
  if (WithSignature) bytes.assign("\xFF\xFE", 2);
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  Stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

// The self check comes first because Clear would empty the source before it is copied. An 8-bit
// source goes through the view, which widens the strings as they are stored here.
void TUniStrings::Assign(const TPersistent* Source) {
  if (Source == this) return;
  if (auto* wide = dynamic_cast<const TWideStrings*>(Source)) {
    auto updating = UniUpdating(*this);
    Clear();
    TWideStrings::AddStrings(*wide);
    return;
  }
  if (auto* narrow = dynamic_cast<const TStrings*>(Source)) {
    FAnsiStrings->Assign(narrow);
    return;
  }
  TPersistent::Assign(Source);
}

// The 8-bit target copies from the view, so the entries are narrowed as it reads them.
void TUniStrings::AssignTo(TPersistent* Dest) const {
  if (auto* narrow = dynamic_cast<TStrings*>(Dest)) {
    narrow->Assign(FAnsiStrings.get());
    return;
  }
  TWideStrings::AssignTo(Dest);
}

TAnsiStrings* TUniStrings::AnsiStrings() const { return FAnsiStrings.get(); }
// This replaces the wide entries themselves, as the view writes through to them.
void TUniStrings::SetAnsiStrings(const TStrings* Value) { FAnsiStrings->Assign(Value); }

// ---------------------------------------------------------------------------------
// TUniStringList

TUniStringList::~TUniStringList() {
  // The handlers go first so that a notification during the rest of the destruction has nobody to
  // call.
  OnChange = nullptr;
  OnChanging = nullptr;
}

void TUniStringList::Changed() {
  if (UpdateCount() == 0 && OnChange) OnChange(this);
}

void TUniStringList::Changing() {
  if (UpdateCount() == 0 && OnChanging) OnChanging(this);
}

// Opening a bracket announces the change and closing it reports the change, so a bulk operation
// can show up as one pair of events.
void TUniStringList::SetUpdateState(bool Updating) {
  if (Updating) Changing();
  else Changed();
}

// The limit is FCount, not the vector's size, because FList also holds spare slots up to the
// capacity.
void TUniStringList::CheckIndex(int Index) const {
  if (Index < 0 || Index >= FCount) Error(kUniListIndexError, Index);
}

std::u16string TUniStringList::Get(int Index) const {
  CheckIndex(Index);
  return FList[static_cast<std::size_t>(Index)].FString;
}

TObject* TUniStringList::GetObject(int Index) const {
  CheckIndex(Index);
  return FList[static_cast<std::size_t>(Index)].FObject;
}

// The index is checked before Changing, so a bad one raises without a notification. PutObject,
// Delete and Exchange keep the same order.
void TUniStringList::Put(int Index, const std::u16string& S) {
  CheckIndex(Index);
  Changing();
  FList[static_cast<std::size_t>(Index)].FString = S;
  Changed();
}

void TUniStringList::PutObject(int Index, TObject* AObject) {
  CheckIndex(Index);
  Changing();
  FList[static_cast<std::size_t>(Index)].FObject = AObject;
  Changed();
}

// Resizes the vector itself, so slots past FCount are default entries. Going below FCount would
// cut off live ones and is refused.
void TUniStringList::SetCapacity(int NewCapacity) {
  if (NewCapacity < FCount) Error("List capacity out of bounds (%d)", NewCapacity);
  FList.resize(static_cast<std::size_t>(NewCapacity));
}

// Index must already be within 0 to FCount; the callers see to that. With three entries and Index
// 1, slot 2 moves to 3 and slot 1 to 2, then slot 1 is written.
void TUniStringList::InsertItem(int Index, const std::u16string& S, TObject* AObject) {
  Changing();
  if (FCount == GetCapacity()) SetCapacity(GetCapacity() + rtl::GrowDelta(GetCapacity()));
  // Runs from the end downwards, since going upwards would overwrite entries not yet moved.
  for (int i = FCount; i > Index; --i)
    FList[static_cast<std::size_t>(i)] = std::move(FList[static_cast<std::size_t>(i - 1)]);
  FList[static_cast<std::size_t>(Index)] = TWideStringItem{S, AObject};
  ++FCount;
  Changed();
}

int TUniStringList::Add(const std::u16string& S) { return AddObject(S, nullptr); }

// Appends, so the returned index is the old count.
int TUniStringList::AddObject(const std::u16string& S, TObject* AObject) {
  int index = FCount;
  InsertItem(index, S, AObject);
  return index;
}

void TUniStringList::Insert(int Index, const std::u16string& S) { InsertObject(Index, S, nullptr); }

void TUniStringList::InsertObject(int Index, const std::u16string& S, TObject* AObject) {
  // An Index equal to FCount is valid here and appends, unlike in CheckIndex.
  if (Index < 0 || Index > FCount) Error(kUniListIndexError, Index);
  InsertItem(Index, S, AObject);
}

// An empty list returns early, without events and with its capacity kept.
void TUniStringList::Clear() {
  if (FCount == 0) return;
  Changing();
  FList.clear();
  FList.shrink_to_fit();
  FCount = 0;
  Changed();
}

void TUniStringList::Delete(int Index) {
  CheckIndex(Index);
  Changing();
  for (int i = Index; i + 1 < FCount; ++i)
    FList[static_cast<std::size_t>(i)] = std::move(FList[static_cast<std::size_t>(i + 1)]);
  // The slot left over at the end is reset so that it keeps no string or object pointer. The
  // object itself is not freed.
  FList[static_cast<std::size_t>(--FCount)] = TWideStringItem{};
  Changed();
}

void TUniStringList::Exchange(int Index1, int Index2) {
  CheckIndex(Index1);
  CheckIndex(Index2);
  Changing();
  std::swap(FList[static_cast<std::size_t>(Index1)], FList[static_cast<std::size_t>(Index2)]);
  Changed();
}

// Reads the strings in place, which avoids the copies that Get would make.
void TUniStringList::Sort() {
  CustomSort([](TUniStringList* List, int Index1, int Index2) {
    return List->CompareStrings(List->FList[static_cast<std::size_t>(Index1)].FString,
                                List->FList[static_cast<std::size_t>(Index2)].FString);
  });
}

// Compare receives positions that are valid only for that call, since entries swap between calls;
// it must not change the list. Fewer than two entries cause no events.
void TUniStringList::CustomSort(const TUniStringListSortCompare& Compare) {
  if (FCount < 2) return;
  Changing();
  // The comparison takes indexes, so the pivot is followed by its index as entries swap.
  int pivot = 0;
  rtl::QuickSort(
      0, FCount - 1, [&](int i) { pivot = i; }, [&](int i) { return Compare(this, i, pivot); },
      [&](int i, int j) {
        std::swap(FList[static_cast<std::size_t>(i)], FList[static_cast<std::size_t>(j)]);
        // With the pivot at 4, swapping 2 and 4 puts its entry at 2, so pivot becomes 2. The else
        // matters: a second plain test would set it straight back.
        if (pivot == i) pivot = j;
        else if (pivot == j) pivot = i;
      });
  Changed();
}

// ---------------------------------------------------------------------------------
// TAnsiStringsForWideStrings

std::string TAnsiStringsForWideStrings::Get(int Index) const { return WideToAnsi(FWideStrings->Get(Index)); }
// Indexes mean the same in both lists, and range errors come from the wide one.
int TAnsiStringsForWideStrings::GetCount() const { return FWideStrings->GetCount(); }
TObject* TAnsiStringsForWideStrings::GetObject(int Index) const { return FWideStrings->GetObject(Index); }
// Only text is converted; object pointers pass through unchanged.
void TAnsiStringsForWideStrings::Put(int Index, const std::string& S) { FWideStrings->Put(Index, AnsiToWide(S)); }
void TAnsiStringsForWideStrings::PutObject(int Index, TObject* AObject) { FWideStrings->PutObject(Index, AObject); }
void TAnsiStringsForWideStrings::Insert(int Index, const std::string& S) { FWideStrings->Insert(Index, AnsiToWide(S)); }
void TAnsiStringsForWideStrings::Delete(int Index) { FWideStrings->Delete(Index); }
void TAnsiStringsForWideStrings::Clear() { FWideStrings->Clear(); }

// Brackets on the view are passed on, so they hold back the wide list's events too and have to be
// balanced.
void TAnsiStringsForWideStrings::SetUpdateState(bool Updating) {
  if (Updating) FWideStrings->BeginUpdate();
  else FWideStrings->EndUpdate();
}

// CodePage alone decides the decoding; no signature is looked for. The bytes are read before the
// old entries are replaced.
void TAnsiStringsForWideStrings::LoadFromStreamEx(TStream& Stream, UINT CodePage) {
  auto updating = UniUpdating(*FWideStrings);
  std::int64_t n = std::max<std::int64_t>(Stream.Size() - Stream.Position(), 0);
  std::string bytes(static_cast<std::size_t>(n), '\0');
  Stream.ReadBuffer(bytes.data(), n);
  FWideStrings->SetTextStr(StringToWideCP(bytes, CodePage));
}

// Writes the converted text without a signature, so the reader has to know CodePage.
void TAnsiStringsForWideStrings::SaveToStreamEx(TStream& Stream, UINT CodePage) {
  std::string bytes = WideToStringCP(FWideStrings->GetTextStr(), CodePage);
  Stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}
