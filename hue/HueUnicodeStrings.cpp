// THueWideStrings: the wide string list's lines, objects, names and values, and its loading and
// saving as 8-bit or UTF-16 text.
#include "hue/HueUnicodeStrings.h"
#include "platform/core/ScopeGuard.h"

#include <algorithm>
#include <cstring>

#include "platform/core/CodePages.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Keeps an indexed list of wide strings, each with an object pointer beside it, and turns it into
// text and back. The base class builds its work on a few storage slots such as GetString, Insert,
// Delete and Clear, which the vector-backed list supplies along with sorting and change events.
// Loading decodes bytes and hands the text to SplitIntoLines, which clears the list and calls Add
// for each line; saving goes the other way through JoinLines. Bulk changes sit between BeginUpdate
// and EndUpdate, which hold back the events of the single steps.
const char* const SWideListIndexError = "List index out of bounds (%d)";
const char* const SDuplicateString = "String list does not allow duplicates";
const char* const SSortedListError = "Operation not allowed on sorted string list";

}  // namespace

// ---------------------------------------------------------------------------------
// THueWideStrings

TObject* THueWideStrings::GetObject(int) const { return nullptr; }
// A descendant that stores no objects can leave this slot alone: the object is dropped and
// GetObject reports null.
void THueWideStrings::SetObject(int, TObject*) {}
void THueWideStrings::SetCapacity(int) {}
void THueWideStrings::UpdatingChanged(bool) {}

void THueWideStrings::BeginUpdate() {
  // The hook runs while the count is still zero, because NotifyChanging is silent once it is above
  // zero. EndUpdate lowers the count before its own hook for the same reason.
  if (FUpdateCount == 0) UpdatingChanged(true);
  ++FUpdateCount;
}

void THueWideStrings::EndUpdate() {
  // An EndUpdate without a BeginUpdate is ignored, so the count cannot go negative.
  if (FUpdateCount == 0) return;
  if (--FUpdateCount == 0) UpdatingChanged(false);
}

int THueWideStrings::Add(const THueFString& S) {
  int index = GetCount();
  Insert(index, S);
  return index;
}

int THueWideStrings::AddWithObject(const THueFString& S, TObject* AObject) {
  int index = Add(S);
  // Add decides the position. In a sorted list that ignores duplicates it may be the index of the
  // equal line already there, whose object is then replaced.
  SetObject(index, AObject);
  return index;
}

void THueWideStrings::AddList(const THueWideStrings& Other) {
  BeginUpdate();
  // The guard also runs when an Add raises, so the update count stays balanced.
  const auto ended = core::OnScopeExit([&] { EndUpdate(); });
  for (int i = 0; i < Other.GetCount(); ++i) AddWithObject(Other.GetString(i), Other.GetObject(i));
}

void THueWideStrings::InsertWithObject(int Index, const THueFString& S, TObject* AObject) {
  Insert(Index, S);
  SetObject(Index, AObject);
}

void THueWideStrings::Assign(const TPersistent* Source) {
  if (auto* wide = dynamic_cast<const THueWideStrings*>(Source)) {
    // Without this test Clear would empty the source before its lines were copied.
    if (wide == this) return;
    BeginUpdate();
    const auto ended = core::OnScopeExit([&] { EndUpdate(); });
    Clear();
    AddList(*wide);
    return;
  }
  if (auto* strings = dynamic_cast<const TStrings*>(Source)) {
    BeginUpdate();
    const auto ended = core::OnScopeExit([&] { EndUpdate(); });
    SplitIntoLines(AnsiToWide(strings->Text()));
    // Splitting the text can give another number of lines than the source has, so the loop stops
    // at the shorter list.
    for (int i = 0; i < strings->Count() && i < GetCount(); ++i) SetObject(i, strings->Objects(i));
    return;
  }
  TPersistent::Assign(Source);
}

void THueWideStrings::AssignTo(TPersistent* Dest) const {
  if (auto* wide = dynamic_cast<THueWideStrings*>(Dest)) {
    // Turned round into Assign, so both directions share one way of copying.
    wide->Assign(this);
    return;
  }
  if (auto* strings = dynamic_cast<TStrings*>(Dest)) {
    strings->BeginUpdate();
    const auto ended = core::OnScopeExit([&] { strings->EndUpdate(); });
    strings->SetText(WideToAnsi(JoinLines()));
    for (int i = 0; i < GetCount() && i < strings->Count(); ++i) strings->PutObject(i, GetObject(i));
    return;
  }
  TPersistent::AssignTo(Dest);
}

THueFString THueWideStrings::JoinLines() const {
  THueFString text;
  for (int i = 0; i < GetCount(); ++i) {
    text += GetString(i);
    // The last line gets its CR LF too. The lines "a" and "" are thus saved with two line ends,
    // and SplitIntoLines gets both back instead of losing the empty one.
    text += u"\r\n";
  }
  return text;
}

std::unique_ptr<char16_t[]> THueWideStrings::GetTextBuffer() const {
  THueFString text = JoinLines();
  // One unit more than the text, for the closing NUL. The caller owns the buffer.
  auto buffer = std::make_unique<char16_t[]>(text.size() + 1);
  WideStrPCopy(buffer.get(), text);
  return buffer;
}

void THueWideStrings::SetTextBuffer(const char16_t* Buffer) { SplitIntoLines(WideStrPas(Buffer)); }

void THueWideStrings::SplitIntoLines(const THueFString& Text) {
  BeginUpdate();
  const auto ended = core::OnScopeExit([&] { EndUpdate(); });
  Clear();
  std::size_t end = Text.find(u'\0');
  if (end == THueFString::npos) end = Text.size();
  std::size_t start = 0;
  // A line end that closes the text adds no empty line, because start has then reached end. An
  // empty text leaves the list empty.
  while (start < end) {
    std::size_t p = start;
    while (p < end && Text[p] != u'\r' && Text[p] != u'\n') ++p;
    Add(Text.substr(start, p - start));
    // CR LF is one line end and is stepped over by 2, a lone CR or LF by 1. Without the pair test
    // each CR LF would leave an extra empty line.
    if (p < end) p += (Text[p] == u'\r' && p + 1 < end && Text[p + 1] == u'\n') ? 2 : 1;
    start = p;
  }
}

int THueWideStrings::IndexOf(const THueFString& S) const {
  for (int i = 0; i < GetCount(); ++i)
    if (GetString(i) == S) return i;
  return -1;
}

int THueWideStrings::FindNameIndex(const THueFString& Name) const {
  for (int i = 0; i < GetCount(); ++i) {
    THueFString line = GetString(i);
    std::size_t eq = line.find(u'=');
    // The whole part before the first "=" must match, with case. Lines without "=" have no name
    // and are passed over.
    if (eq != THueFString::npos && line.compare(0, eq, Name) == 0) return i;
  }
  return -1;
}

THueFString THueWideStrings::GetValueOf(const THueFString& Name) const {
  int i = FindNameIndex(Name);
  if (i < 0) return {};
  THueFString line = GetString(i);
  // Cuts at the first "=", so the line "a=b=c" gives "b=c" for "a". A missing name and an empty
  // value both give an empty string; FindNameIndex tells them apart.
  return line.substr(line.find(u'=') + 1);
}

bool THueWideStrings::SameLines(const THueWideStrings& Other) const {
  if (GetCount() != Other.GetCount()) return false;
  for (int i = 0; i < GetCount(); ++i)
    if (GetString(i) != Other.GetString(i)) return false;
  return true;
}

void THueWideStrings::Exchange(int Index1, int Index2) {
  BeginUpdate();
  const auto ended = core::OnScopeExit([&] { EndUpdate(); });
  // Both lines and both objects are read before the first write, which would otherwise destroy
  // what the second one needs.
  THueFString s1 = GetString(Index1), s2 = GetString(Index2);
  TObject* o1 = GetObject(Index1);
  TObject* o2 = GetObject(Index2);
  SetString(Index1, s2);
  SetObject(Index1, o2);
  SetString(Index2, s1);
  SetObject(Index2, o1);
}

void THueWideStrings::Move(int CurIndex, int NewIndex) {
  if (CurIndex == NewIndex) return;
  BeginUpdate();
  const auto ended = core::OnScopeExit([&] { EndUpdate(); });
  THueFString s = GetString(CurIndex);
  TObject* o = GetObject(CurIndex);
  Delete(CurIndex);
  // NewIndex counts positions after the deletion: moving 0 to 2 in "a", "b", "c" leaves "b", "c"
  // and then gives "b", "c", "a".
  InsertWithObject(NewIndex, s, o);
}

void THueWideStrings::SetString(int Index, const THueFString& S) {
  // Read first, because Delete takes the object away with its line.
  TObject* o = GetObject(Index);
  Delete(Index);
  InsertWithObject(Index, S, o);
}

void THueWideStrings::SwapByteOrder(THueFString& Text) {
  for (char16_t& c : Text) {
    if (c == 0) break;
    // The cast drops what the left shift pushes above 16 bits: 0x4100 becomes 0x0041.
    c = static_cast<char16_t>((c >> 8) | (c << 8));
  }
}

void THueWideStrings::LoadFromStream(TStream& Stream) {
  BeginUpdate();
  const auto ended = core::OnScopeExit([&] { EndUpdate(); });
  std::int64_t size = Stream.Size() - Stream.Position();
  if (size < 0) size = 0;
  std::string bytes(static_cast<std::size_t>(size), '\0');
  // Read may deliver fewer bytes than asked for; the string is cut to what came, so the zeros it
  // was filled with are not taken for text.
  if (size > 0) bytes.resize(static_cast<std::size_t>(Stream.Read(bytes.data(), size)));
  bool le = bytes.size() >= 2 && static_cast<BYTE>(bytes[0]) == 0xFF && static_cast<BYTE>(bytes[1]) == 0xFE;
  bool be = bytes.size() >= 2 && static_cast<BYTE>(bytes[0]) == 0xFE && static_cast<BYTE>(bytes[1]) == 0xFF;
  THueFString text;
  if (le || be) {
    Unicode = true;
    std::size_t units = (bytes.size() - 2) / 2;  // an odd last byte is dropped
    text.resize(units);
    // Units are put together low byte first whatever the mark says; big-endian text is put right
    // afterwards.
    for (std::size_t i = 0; i < units; ++i)
      text[i] = static_cast<char16_t>(static_cast<BYTE>(bytes[2 + 2 * i]) | static_cast<BYTE>(bytes[3 + 2 * i]) << 8);
    // The swap stops at the first zero unit. SplitIntoLines ends the text there as well, so no
    // unit that becomes part of a line is left unswapped.
    if (be) SwapByteOrder(text);
  } else {
    Unicode = false;
    std::size_t nul = bytes.find('\0');
    if (nul != std::string::npos) bytes.erase(nul);
    text = AnsiToWide(bytes);
  }
  SplitIntoLines(text);
}

void THueWideStrings::SaveToStream(TStream& Stream) {
  THueFString text = JoinLines();
  if (Unicode) {
    // The little-endian mark is written whichever order was loaded, so a big-endian text is saved
    // as little-endian.
    std::string bytes = "\xFF\xFE";
    bytes.reserve(2 + text.size() * 2);
    for (char16_t c : text) {
      bytes += static_cast<char>(c & 0xFF);
      bytes += static_cast<char>(c >> 8);
    }
    Stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  } else {
    // No mark goes in front; LoadFromStream takes text without one as 8-bit and clears Unicode.
    std::string bytes = WideToAnsi(text);
    Stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  }
}

void THueWideStrings::LoadFromFile(const std::string& FileName) {
  TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(stream);
}

void THueWideStrings::SaveToFile(const std::string& FileName) {
  TFileStream stream(FileName, fmCreate);
  SaveToStream(stream);
}

// ---------------------------------------------------------------------------------
// THueWideStringList

THueWideStringList::~THueWideStringList() {
  OnChange = nullptr;
  OnChanging = nullptr;
}

void THueWideStringList::CheckIndex(int Index) const {
  // Tested against FCount and not the vector's size, which also counts the spare records behind
  // the last line.
  if (Index < 0 || Index >= FCount) throw EStringListError(Format(SWideListIndexError, {Index}));
}

void THueWideStringList::NotifyChanged() {
  if (UpdateCount() == 0 && OnChange) OnChange(this);
}

void THueWideStringList::NotifyChanging() {
  if (UpdateCount() == 0 && OnChanging) OnChanging(this);
}

void THueWideStringList::UpdatingChanged(bool Updating) {
  if (Updating) NotifyChanging();
  else NotifyChanged();
}

THueFString THueWideStringList::GetString(int Index) const {
  CheckIndex(Index);
  return FItems[Index].FString;
}

TObject* THueWideStringList::GetObject(int Index) const {
  CheckIndex(Index);
  return FItems[Index].FObject;
}

void THueWideStringList::SetObject(int Index, TObject* AObject) {
  CheckIndex(Index);
  NotifyChanging();
  FItems[Index].FObject = AObject;
  NotifyChanged();
}

void THueWideStringList::SetString(int Index, const THueFString& S) {
  if (FSorted) throw EStringListError(SSortedListError);
  CheckIndex(Index);
  NotifyChanging();
  FItems[Index].FString = S;
  NotifyChanged();
}

void THueWideStringList::SetCapacity(int NewCapacity) {
  // Capacity is the size of the vector, so going below FCount would cut off lines in use. Added
  // records are blank and not yet counted.
  if (NewCapacity < FCount) throw EStringListError(Format(SWideListIndexError, {NewCapacity}));
  FItems.resize(static_cast<std::size_t>(NewCapacity));
}

void THueWideStringList::Grow() {
  int capacity = GetCapacity();
  // Starting from 0 the capacity goes 4, 8, 12, 28, 44, 60, 76, 95: steps of 4 up to 8, of 16 up
  // to 64, then a quarter.
  SetCapacity(capacity + (capacity > 64 ? capacity / 4 : (capacity > 8 ? 16 : 4)));
}

int THueWideStringList::Add(const THueFString& S) {
  int index = FCount;
  if (FSorted) {
    // Find sets index to the sort position even when nothing equal is there. Duplicates is
    // consulted in this branch alone, so an unsorted list accepts equal lines whatever the
    // setting.
    if (Find(S, index)) {
      if (Duplicates == dupIgnore) return index;
      if (Duplicates == dupError) throw EStringListError(SDuplicateString);
    }
  }
  // Goes past Insert, which refuses a sorted list.
  InsertRecord(index, S);
  return index;
}

void THueWideStringList::Insert(int Index, const THueFString& S) {
  if (FSorted) throw EStringListError(SSortedListError);
  // Index may equal FCount, which appends.
  if (Index < 0 || Index > FCount) throw EStringListError(Format(SWideListIndexError, {Index}));
  InsertRecord(Index, S);
}

void THueWideStringList::InsertRecord(int Index, const THueFString& S) {
  NotifyChanging();
  // There must be a spare record before the shift, which writes at position FCount.
  if (FCount == GetCapacity()) Grow();
  // Moved from the back, so no record is overwritten before it has been moved itself.
  std::move_backward(FItems.begin() + Index, FItems.begin() + FCount, FItems.begin() + FCount + 1);
  FItems[Index] = TItem{S, nullptr};
  ++FCount;
  NotifyChanged();
}

void THueWideStringList::Delete(int Index) {
  CheckIndex(Index);
  NotifyChanging();
  std::move(FItems.begin() + Index + 1, FItems.begin() + FCount, FItems.begin() + Index);
  --FCount;
  // The record that fell out of use is blanked, so it keeps neither a string nor an object
  // pointer.
  FItems[FCount] = TItem{};
  NotifyChanged();
}

void THueWideStringList::Clear() {
  // Clearing an empty list raises no events and leaves any reserved capacity in place.
  if (FCount == 0) return;
  NotifyChanging();
  FItems.clear();
  FItems.shrink_to_fit();
  FCount = 0;
  NotifyChanged();
}

void THueWideStringList::Exchange(int Index1, int Index2) {
  CheckIndex(Index1);
  CheckIndex(Index2);
  NotifyChanging();
  // Line and object change places as one record, without SetString, which raises on a sorted list.
  std::swap(FItems[Index1], FItems[Index2]);
  NotifyChanged();
}

bool THueWideStringList::Find(const THueFString& S, int& Index) const {
  bool found = false;
  int low = 0, high = FCount - 1;
  while (low <= high) {
    int middle = (low + high) / 2;
    int c = WideCompareStr(FItems[middle].FString, S);
    if (c < 0) {
      low = middle + 1;
    } else {
      high = middle - 1;
      if (c == 0) {
        found = true;
        // Ends the loop at the match, since high is already below middle. With dupAccept the
        // search goes on to the left: for "b" in "a", "b", "b", "c" it meets index 1, then 0, and
        // returns 1.
        if (Duplicates != dupAccept) low = middle;
      }
    }
  }
  Index = low;
  return found;
}

int THueWideStringList::IndexOf(const THueFString& S) const {
  if (!FSorted) return THueWideStrings::IndexOf(S);
  int index;
  return Find(S, index) ? index : -1;
}

void THueWideStringList::Sort() { SortWith(WideCompareStr); }

void THueWideStringList::SortWith(const THueWideStringCompare& Compare) {
  // A sorted list stays in WideCompareStr order, which Find relies on; another comparison would
  // break the binary search.
  if (FSorted || FCount < 2) return;
  NotifyChanging();
  THueFString pivot;
  // The pivot is held as a copy of the string, because the swaps may move its record during a
  // pass.
  rtl::QuickSort(
      0, FCount - 1, [&](int i) { pivot = FItems[i].FString; },
      [&](int i) { return Compare(FItems[i].FString, pivot); }, [&](int i, int j) { std::swap(FItems[i], FItems[j]); });
  NotifyChanged();
}

void THueWideStringList::SetSorted(bool Value) {
  if (Value == FSorted) return;
  // Sorting comes before the flag is set, as SortWith returns at once on a sorted list. Switching
  // the flag off leaves the lines in their present order.
  if (Value) Sort();
  FSorted = Value;
}

// ---------------------------------------------------------------------------------
// Form streaming

void THueWideStrings::DefineProperties(TFiler* Filer) {
  // Written without an inherited list when there are lines, or when an inherited wide
  // list has other lines.
  bool hasData;
  if (const TPersistent* ancestor = Filer->Ancestor()) {
    auto* lines = dynamic_cast<const THueWideStrings*>(ancestor);
    // Only the strings are compared; the objects are not streamed either.
    hasData = lines != nullptr && !SameLines(*lines);
  } else {
    hasData = Count() > 0;
  }
  Filer->DefineProperty(
      "Strings", [this](TReader& Reader) { ReadData(Reader); }, [this](TWriter& Writer) { WriteData(Writer); },
      hasData);
}

void THueWideStrings::ReadData(TReader& Reader) {
  Reader.ReadListBegin();
  {
    // The inner block closes the update before the end of the list is read.
    BeginUpdate();
    const auto ended = core::OnScopeExit([&] { EndUpdate(); });
    Clear();
    while (!Reader.EndOfList()) {
      // Wide, long and short strings; 8-bit text is widened from the ANSI code page.
      TValueType type = Reader.NextValue();
      if (type != vaWString && type != vaLString && type != vaString)
        throw EReadError("Error while reading wide strings list");
      Add(Reader.ReadWideString());
    }
  }
  Reader.ReadListEnd();
}

void THueWideStrings::WriteData(TWriter& Writer) const {
  Writer.WriteListBegin();
  // Lines are written as wide strings whatever Unicode says; that flag concerns text streams and
  // files.
  for (int i = 0; i < Count(); ++i) Writer.WriteWideString(GetString(i));
  Writer.WriteListEnd();
}
