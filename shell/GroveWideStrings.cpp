// The shell layer's wide string list, its file stream opened by wide name, and the wide path
// helpers.
#include "shell/GroveWideStrings.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "platform/core/CodePages.h"
#include "platform/core/Errors.h"
#include "platform/core/Files.h"
#include "platform/core/Locale.h"
#include "platform/rtl/SysUtils.h"
#include "shell/GrovePIDLTools.h"

namespace GroveWideStrings {

// --- TWideStringList ---

TWideStringList::~TWideStringList() {
  // Both events are detached before Clear, because Clear and each Delete inside it fire them and a
  // handler must not be called with a list that is being destroyed.
  OnChange = nullptr;
  OnChanging = nullptr;
  Clear();
}

void TWideStringList::Error(const char* Message, int Index) { throw EStringListError(Format(Message, {Index})); }

void TWideStringList::Changed() {
  if (OnChange) OnChange(this);
}

void TWideStringList::Changing() {
  if (OnChanging) OnChanging(this);
}

std::u16string TWideStringList::Get(int Index) const {
  if (Index < 0 || Index >= GetCount()) Error("List index out of bounds (%d)", Index);
  return items_[static_cast<std::size_t>(Index)].FString;
}

TObject* TWideStringList::GetObject(int Index) const {
  if (Index < 0 || Index >= GetCount()) Error("List index out of bounds (%d)", Index);
  return items_[static_cast<std::size_t>(Index)].FObject;
}

void TWideStringList::Put(int Index, const std::u16string& S) {
  // New text in place could break the order that the binary search in Find depends on, so a sorted
  // list refuses it.
  if (sorted_) Error("Operation not allowed on sorted string list", 0);
  if (Index < 0 || Index >= GetCount()) Error("List index out of bounds (%d)", Index);
  Changing();
  items_[static_cast<std::size_t>(Index)].FString = S;
  Changed();
}

// Allowed on a sorted list too, since objects play no part in the order.
void TWideStringList::PutObject(int Index, TObject* AObject) {
  if (Index < 0 || Index >= GetCount()) Error("List index out of bounds (%d)", Index);
  Changing();
  items_[static_cast<std::size_t>(Index)].FObject = AObject;
  Changed();
}

void TWideStringList::SetCapacity(int NewCapacity) {
  // The capacity is never set below the item count, so no item is lost: asking for 10 with 12
  // items held gives 12.
  capacity_ = std::max(NewCapacity, GetCount());
  items_.reserve(static_cast<std::size_t>(capacity_));
}

void TWideStringList::SetUpdateState(bool Updating) {
  if (Updating) Changing();
  else Changed();
}

int TWideStringList::Add(const std::u16string& S) { return AddObject(S, nullptr); }

int TWideStringList::AddObject(const std::u16string& S, TObject* AObject) {
  // The count is the append position. Find runs only for a sorted list and then overwrites it with
  // the match or the place to insert; with dupAccept an equal item therefore goes in front of
  // those already there.
  int index = GetCount();
  if (sorted_ && Find(S, index)) {
    if (duplicates_ == dupIgnore) return index;
    if (duplicates_ == dupError) throw EStringListError("String list does not allow duplicates");
  }
  InsertItem(index, S, AObject);
  return index;
}

// Each item passes through AddObject, so this list's own sorting and duplicate rules decide where
// it lands and whether it is taken. Object pointers are shared, not cloned.
void TWideStringList::AddWideStrings(const TWideStringList& Strings) {
  for (int i = 0; i < Strings.GetCount(); ++i) AddObject(Strings.Get(i), Strings.GetObject(i));
}

void TWideStringList::AddStrings(const TStrings& Strings) {
  for (int i = 0; i < Strings.GetCount(); ++i) AddObject(AnsiToWide(Strings.Get(i)), Strings.GetObject(i));
}

void TWideStringList::Clear() {
  if (items_.empty()) return;
  // This pair of events encloses the pairs fired by each Delete, so clearing three items calls
  // each handler four times. An empty list has already returned without firing.
  Changing();
  while (!items_.empty()) Delete(0);
  // InsertItem compares this number with the item count, so resetting it makes growth start again
  // from the smallest step.
  capacity_ = 0;
  items_.shrink_to_fit();
  Changed();
}

void TWideStringList::Delete(int Index) {
  if (Index < 0 || Index >= GetCount()) Error("List index out of bounds (%d)", Index);
  Changing();
  TObject* object = items_[static_cast<std::size_t>(Index)].FObject;
  if (ownsObjects_ && object) delete object;
  items_.erase(items_.begin() + Index);
  Changed();
}

void TWideStringList::Exchange(int Index1, int Index2) {
  if (Index1 < 0 || Index1 >= GetCount()) Error("List index out of bounds (%d)", Index1);
  if (Index2 < 0 || Index2 >= GetCount()) Error("List index out of bounds (%d)", Index2);
  Changing();
  std::swap(items_[static_cast<std::size_t>(Index1)], items_[static_cast<std::size_t>(Index2)]);
  Changed();
}

// Halves the range l..h until it is empty; items before l sort below S, and l ends as the match or
// the insertion point. In a, b, b, d with dupAccept, searching for b hits index 1, goes on to the
// left, and ends with Index 1, the first b. Searching for c ends with Index 3 and false. The
// result means something only if the items are ordered by CompareTextW.
bool TWideStringList::Find(const std::u16string& S, int& Index) const {
  bool found = false;
  int l = 0;
  int h = GetCount() - 1;
  while (l <= h) {
    const int i = (l + h) / 2;
    const int c = CompareTextW(items_[static_cast<std::size_t>(i)].FString, S);
    if (c < 0) {
      l = i + 1;
    } else {
      h = i - 1;
      if (c == 0) {
        found = true;
        // With h already at i - 1, this ends the loop at once with Index on the match. Under
        // dupAccept the search goes on leftwards to reach the first equal item.
        if (duplicates_ != dupAccept) l = i;
      }
    }
  }
  Index = l;
  return found;
}

int TWideStringList::IndexOf(const std::u16string& S) const {
  if (sorted_) {
    int index = 0;
    return Find(S, index) ? index : -1;
  }
  // Without an order to rely on, every item is compared from the front until one matches.
  for (int i = 0; i < GetCount(); ++i)
    if (CompareTextW(items_[static_cast<std::size_t>(i)].FString, S) == 0) return i;
  return -1;
}

void TWideStringList::Insert(int Index, const std::u16string& S) {
  if (sorted_) Error("Operation not allowed on sorted string list", 0);
  if (Index < 0 || Index > GetCount()) Error("List index out of bounds (%d)", Index);
  InsertItem(Index, S, nullptr);
}

// Shared last step of AddObject and Insert. Index is not checked here; both callers pass a value
// from 0 to the count.
void TWideStringList::InsertItem(int Index, const std::u16string& S, TObject* AObject) {
  Changing();
  if (GetCount() == capacity_) {
    // Growth is by 4 up to a capacity of 8, by 16 up to 64, and by a quarter above that: 0, 4, 8,
    // 12, 28, 44, 60, 76, 95.
    const int delta = capacity_ > 64 ? capacity_ / 4 : capacity_ > 8 ? 16 : 4;
    SetCapacity(capacity_ + delta);
  }
  items_.insert(items_.begin() + Index, TWideStringItem{S, AObject});
  Changed();
}

void TWideStringList::Sort() {
  CustomSort([](const std::u16string& A, const std::u16string& B) { return CompareTextW(A, B); });
}

void TWideStringList::CustomSort(const TWideStringListSortCompare& Compare) {
  // A sorted list is left alone because another order would break Find. Fewer than two items need
  // no work and fire no events.
  if (sorted_ || GetCount() < 2) return;
  Changing();
  QuickSort(0, GetCount() - 1, Compare);
  Changed();
}

// Partitions the range around its middle item, recurses into the left part and loops on the right
// one. For 3, 1, 2 the pivot is 1: the first pass gives 1, 3, 2 and the second, over the last two,
// gives 1, 2, 3. Equal items may change their relative order. L must not exceed R, and Compare
// must be consistent, since the inner scans have no bounds check and stop only on its answers.
void TWideStringList::QuickSort(int L, int R, const TWideStringListSortCompare& Compare) {
  int i;
  do {
    i = L;
    int j = R;
    // A copy, not a reference: the swaps below can move the pivot item while the scans still
    // compare against it.
    const std::u16string pivot = items_[static_cast<std::size_t>((L + R) / 2)].FString;
    do {
      while (Compare(items_[static_cast<std::size_t>(i)].FString, pivot) < 0) ++i;
      while (Compare(items_[static_cast<std::size_t>(j)].FString, pivot) > 0) --j;
      // The equal case counts as well: swapping an item with itself is harmless, and moving both
      // indexes on lets the loop end.
      if (i <= j) {
        std::swap(items_[static_cast<std::size_t>(i)], items_[static_cast<std::size_t>(j)]);
        ++i;
        --j;
      }
    } while (i <= j);
    if (L < j) QuickSort(L, j, Compare);
    L = i;
  } while (i < R);
}

void TWideStringList::SetSorted(bool Value) {
  if (sorted_ == Value) return;
  // Sorting must come before the flag is set, because CustomSort does nothing once sorted_ is
  // true. Duplicates already in the list stay.
  if (Value) Sort();
  sorted_ = Value;
}

// The last item gets a break too, which SetText does not turn into an extra line, so items without
// break characters come back unchanged in an unsorted list.
std::u16string TWideStringList::Text() const {
  std::u16string text;
  for (const auto& item : items_) {
    text += item.FString;
    text += u"\r\n";
  }
  return text;
}

void TWideStringList::SetText(std::u16string_view Value) {
  Clear();
  auto isBreak = [](char16_t c) {
    return c == 0 || c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x2028 || c == 0x2029;
  };
  std::size_t at = 0;
  while (at < Value.size()) {
    std::size_t end = at;
    while (end < Value.size() && !isBreak(Value[end])) ++end;
    // Two breaks in a row give an empty item: a, CR LF, CR LF, b becomes a, an empty string and b.
    // Add applies the sorted and duplicate rules, so a sorted list with dupIgnore drops repeated
    // lines.
    Add(std::u16string(Value.substr(at, end - at)));
    if (end < Value.size()) {
      // Steps over the CR of a CR LF pair so that the LF is not taken as a second break. The
      // reverse order, LF CR, counts as two.
      if (Value[end] == 0x0D && end + 1 < Value.size() && Value[end + 1] == 0x0A) ++end;
      ++end;
    }
    at = end;
  }
}

void TWideStringList::LoadFromStream(TStream& Stream) {
  std::uint8_t bom[2] = {0, 0};
  // A stream with fewer than two bytes left cannot hold a mark; the count decides below how far to
  // step back.
  const std::int64_t got = Stream.Read(bom, 2);
  std::string bytes;
  auto readRest = [&] {
    const std::int64_t left = Stream.Size() - Stream.Position();
    if (left > 0) {
      bytes.resize(static_cast<std::size_t>(left));
      // The second resize trims the buffer to the bytes actually delivered, so a short read leaves
      // no zero padding in the text.
      bytes.resize(static_cast<std::size_t>(Stream.Read(bytes.data(), left)));
    }
  };
  std::u16string text;
  if (got == 2 && ((bom[0] == 0xFF && bom[1] == 0xFE) || (bom[0] == 0xFE && bom[1] == 0xFF))) {
    readRest();
    // An odd last byte is dropped: 5 bytes give 2 units, and 4 bytes are copied.
    text.resize(bytes.size() / 2);
    std::memcpy(text.data(), bytes.data(), text.size() * 2);
    // The units were copied as little-endian, so big-endian text needs each one swapped: the bytes
    // 00 41 arrive as 0x4100 and become 0x0041.
    if (bom[0] == 0xFE)
      for (char16_t& c : text) c = static_cast<char16_t>((c >> 8) | (c << 8));
  } else {
    // The bytes read in search of a mark are text after all, so the stream goes back by exactly as
    // many as were read, which may be fewer than two.
    Stream.Seek(-got, soFromCurrent);
    readRest();
    text = AnsiToWide(bytes);
  }
  SetText(text);
}

void TWideStringList::SaveToStream(TStream& Stream) {
  static const std::uint8_t bom[2] = {0xFF, 0xFE};
  Stream.WriteBuffer(bom, 2);
  // An empty list yields no text, so its output is the two mark bytes alone.
  const std::u16string text = Text();
  Stream.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size() * 2));
}

void TWideStringList::LoadFromFile(const std::u16string& FileName) {
  try {
    TWideFileStream stream(FileName, fmOpenRead | fmShareDenyNone);
    LoadFromStream(stream);
  } catch (const std::exception&) {
    // A file that cannot be opened or read raises the system's error for it; the stream's
    // own error stays nested inside.
    std::throw_with_nested(OSErrorFor(GetLastError()));
  }
}

void TWideStringList::SaveToFile(const std::u16string& FileName) {
  // Opening already empties an existing file, before the first item is written. The stream's
  // destructor closes the handle, also when a write throws.
  TWideFileStream stream(FileName, fmCreateWide);
  SaveToStream(stream);
}

void TWideStringList::Assign(const TPersistent* Source) {
  if (auto* wide = dynamic_cast<const TWideStringList*>(Source)) {
    // Without this check, assigning a list to itself would clear the items it is about to copy.
    if (wide == this) return;
    Clear();
    // Only the texts and object pointers are taken over; Sorted, Duplicates and OwnsObjects keep
    // this list's settings.
    AddWideStrings(*wide);
  } else if (auto* strings = dynamic_cast<const TStrings*>(Source)) {
    Clear();
    AddStrings(*strings);
  } else {
    TPersistent::Assign(Source);
  }
}

void TWideStringList::AssignTo(TPersistent* Dest) const {
  if (auto* wide = dynamic_cast<TWideStringList*>(Dest)) {
    wide->Assign(this);
  } else if (auto* strings = dynamic_cast<TStrings*>(Dest)) {
    strings->Clear();
    // Texts are narrowed on the way out, the counterpart of AddStrings, and the object pointers go
    // along.
    for (int i = 0; i < GetCount(); ++i) strings->AddObject(WideToAnsi(Get(i)), GetObject(i));
  } else {
    TPersistent::AssignTo(Dest);
  }
}

// --- TWideFileStream ---

namespace {

DWORD WideStreamShare(WORD Mode) {
  // The sharing mode sits in bits 4 to 7: a Mode of 0x0040 gives 4 and lets others both read and
  // write. Values not listed, 0 included, share nothing.
  switch ((Mode >> 4) & 0xF) {
    case 2: return FILE_SHARE_READ;
    case 3: return FILE_SHARE_WRITE;
    case 4: return FILE_SHARE_READ | FILE_SHARE_WRITE;
    default: return 0;
  }
}

DWORD WideStreamAccess(WORD Mode) {
  switch (Mode & 3) {
    case 0: return GENERIC_READ;
    case 1: return GENERIC_WRITE;
    default: return GENERIC_READ | GENERIC_WRITE;
  }
}

}  // namespace

TWideFileStream::TWideFileStream(const std::u16string& FileName, WORD Mode) : THandleStream(INVALID_HANDLE_VALUE) {
  // Tested before any bits are decoded, because 0xFFFF would otherwise pass for an ordinary mode
  // with read and write access and no sharing. The base starts with an invalid handle and gets the
  // real one here.
  if (Mode == fmCreateWide) {
    handle_ = CreateFileW(FileName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) throw EFCreateError(Format("Cannot create file %s", {WideToAnsi(FileName)}));
  } else {
    handle_ = CreateFileW(FileName.c_str(), WideStreamAccess(Mode), WideStreamShare(Mode), nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) throw EFOpenError(Format("Cannot open file %s", {WideToAnsi(FileName)}));
  }
}

TWideFileStream::~TWideFileStream() {
  if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
}

// --- text routines ---

int StrLenW(const char16_t* Str) {
  int n = 0;
  // Null counts as an empty text, which StrPosW relies on for both of its arguments.
  if (Str)
    while (Str[n]) ++n;
  return n;
}

const char16_t* StrScanW(const char16_t* Str, char16_t Chr) {
  // The loop ends at the terminator without comparing it, so searching for a zero unit gives null,
  // as does a null Str.
  for (; Str && *Str; ++Str)
    if (*Str == Chr) return Str;
  return nullptr;
}

const char16_t* StrRScanW(const char16_t* Str, char16_t Chr) {
  const char16_t* found = nullptr;
  for (; Str && *Str; ++Str)
    if (*Str == Chr) found = Str;
  return found;
}

const char16_t* StrPosW(const char16_t* Str, const char16_t* SubStr) {
  const int n = StrLenW(Str);
  const int m = StrLenW(SubStr);
  if (m == 0 || m > n) return nullptr;
  // The bound keeps each comparison of m units inside the text, with the last try ending exactly
  // at its end.
  for (int i = 0; i + m <= n; ++i)
    if (std::memcmp(Str + i, SubStr, static_cast<std::size_t>(m) * 2) == 0) return Str + i;
  return nullptr;
}

char16_t* StrMoveW(char16_t* Dest, const char16_t* Source, int Count) {
  // Count is in units and doubled to bytes. No terminator is added, so one is copied only if Count
  // covers it; a zero or negative Count moves nothing.
  if (Count > 0) std::memmove(Dest, Source, static_cast<std::size_t>(Count) * 2);
  return Dest;
}

int CompareCodePointOrder(std::u16string_view A, std::u16string_view B) {
  // Moves surrogates above the units E000 to FFFF, which slide down to fill the gap. U+FFFD
  // becomes 0xF7FD, while the lead surrogate D800 of U+10000 becomes 0xF800 and so sorts after it;
  // the raw units would compare the other way round.
  auto adjust = [](char16_t u) -> int {
    if (u >= 0xD800 && u <= 0xDFFF) return u + 0x2000;
    if (u >= 0xE000) return u - 0x800;
    return u;
  };
  const std::size_t n = std::min(A.size(), B.size());
  for (std::size_t i = 0; i < n; ++i)
    if (A[i] != B[i]) return adjust(A[i]) - adjust(B[i]);
  // When one text is the beginning of the other, the shorter comes first.
  if (A.size() == B.size()) return 0;
  return A.size() < B.size() ? -1 : 1;
}

// Sort, Find and IndexOf all compare through this one function, which keeps search and order in
// agreement. The texts are passed zero-terminated, so units after an embedded zero do not count.
int CompareTextW(const std::u16string& A, const std::u16string& B) { return lstrcmpiW(A.c_str(), B.c_str()); }

void StrLowerInPlaceW(std::u16string& Str) { CharLowerBuffW(Str.data(), static_cast<DWORD>(Str.size())); }
void StrUpperInPlaceW(std::u16string& Str) { CharUpperBuffW(Str.data(), static_cast<DWORD>(Str.size())); }

std::u16string WideLowerCase(const std::u16string& Str) {
  std::u16string result = Str;
  StrLowerInPlaceW(result);
  return result;
}

void ByteSwapW(std::u16string& Str) {
  for (char16_t& c : Str) {
    if (c == 0) break;
    c = static_cast<char16_t>((c >> 8) | (c << 8));
  }
}

std::u16string InsertThousandSeparators(const std::u16string& Str) {
  std::u16string result = Str;
  const int n = static_cast<int>(Str.size());
  // The cast through unsigned char keeps a byte above 0x7F from being sign-extended: 0xA0 becomes
  // U+00A0, not 0xFFA0.
  const char16_t separator = static_cast<unsigned char>(ThousandSeparator);
  if (separator == 0) return result;
  // The first separator follows the leading group of one to three digits, and each step of 4 skips
  // three digits plus the separator just inserted. 1234567 starts at 1, then 5, giving 1,234,567
  // with a comma; 123 starts at 3, its own length, and stays as it is.
  int at = n % 3 == 0 ? 3 : n % 3;
  while (at < static_cast<int>(result.size())) {
    result.insert(result.begin() + at, separator);
    at += 4;
  }
  return result;
}

std::u16string WideIntToStr(std::int32_t Value) {
  const std::string text = std::to_string(Value);
  // Digits and the minus sign are ASCII, so widening each char gives the right unit.
  return std::u16string(text.begin(), text.end());
}

void WideInsert(const std::u16string& Part, std::u16string& Str, int Position) {
  if (Position >= 0 && Position <= static_cast<int>(Str.size())) Str.insert(static_cast<std::size_t>(Position), Part);
}

int FindDriveSeparator(const std::u16string& Str) {
  const std::size_t at = Str.find(u":\\");
  return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

std::u16string WideExtractFileDrive(const std::u16string& Path) {
  const int at = FindDriveSeparator(Path);
  return at < 0 ? std::u16string() : Path.substr(0, static_cast<std::size_t>(at) + 1);
}

std::u16string WideExtractFileDir(const std::u16string& Path) {
  const int drive = FindDriveSeparator(Path);
  // This platform's own paths: the part before the last "/", the root kept.
  if (drive < 0 && Path.find(u'/') != std::u16string::npos) {
    const std::size_t slash = Path.rfind(u'/');
    return slash == 0 ? std::u16string(u"/") : Path.substr(0, slash);
  }
  // Too short to hold a drive, a colon and a backslash, so only the first letter counts: both C
  // and C: give C:\.
  if (Path.size() <= 2) {
    if (!Path.empty() && ((Path[0] >= u'A' && Path[0] <= u'Z') || (Path[0] >= u'a' && Path[0] <= u'z')))
      return std::u16string(1, Path[0]) + u":\\";
    return {};
  }
  if (drive < 0) return {};
  // A drive separator was found above, so at least one backslash exists and the search cannot
  // fail.
  const std::size_t slash = Path.rfind(u'\\');
  // The backslash stays when it directly follows the colon: C:\a gives C:\, whereas C:\a\b gives
  // C:\a.
  if (slash > 0 && Path[slash - 1] == u':') return Path.substr(0, slash + 1);
  return Path.substr(0, slash);
}

std::u16string WideExtractFileExt(const std::u16string& Path) {
  const std::size_t dot = Path.rfind(u'.');
  if (dot == std::u16string::npos) return {};
  const std::size_t separator = Path.find_last_of(u"\\/:");
  // A separator after the last dot means the dot belongs to a folder name: a.b\c has no extension.
  if (separator != std::u16string::npos && separator > dot) return {};
  return Path.substr(dot);
}

std::u16string WideIncludeTrailingBackslash(const std::u16string& Path) {
  if (!Path.empty() && Path.back() == u'\\') return Path;
  return Path + u"\\";
}

bool IsDriveRoot(const std::u16string& Str) { return Str.size() == 3 && Str[1] == u':' && Str[2] == u'\\'; }

bool IsBackslashAt(const std::u16string& Str, int Position) {
  // The range is tested first, so position 0, a negative one or one past the end gives false
  // without touching the text.
  return Position >= 1 && Position <= static_cast<int>(Str.size()) &&
      Str[static_cast<std::size_t>(Position - 1)] == u'\\';
}

bool WideDirectoryExists(const std::u16string& Path) {
  const DWORD attributes = GetFileAttributesW(Path.c_str());
  // The failure value has all its bits set, the directory bit among them, so it must be ruled out
  // before that bit is tested.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool WideFileExists(const std::u16string& Path) {
  WIN32_FIND_DATAW data{};
  // Existence is judged by a directory search, so a folder's name is found as well as a file's.
  // The search handle is only a by-product and is closed at once.
  HANDLE search = FindFirstFileW(Path.c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return true;
}

bool DiskInDrive(char16_t Drive) {
  // Lower and upper case ASCII letters lie 32 apart, so c becomes C before the range check.
  if (Drive >= u'a' && Drive <= u'z') Drive = static_cast<char16_t>(Drive - 32);
  if (Drive < u'A' || Drive > u'Z') return false;
  const char16_t root[4] = {Drive, u':', u'\\', 0};
  ULARGE_INTEGER free{}, total{}, totalFree{};
  return GetDiskFreeSpaceExW(root, &free, &total, &totalFree) != FALSE;
}

bool TextExtentW(const std::u16string& Text, HDC DC, SIZE& Size) {
  return GetTextExtentPoint32W(DC, Text.c_str(), static_cast<int>(Text.size()), &Size) != FALSE;
}

bool WideTextExtent(const std::u16string& Text, HFONT Font, SIZE& Size) {
  Size = SIZE{};
  // Empty text needs no device context, so it succeeds with the zero size set above.
  if (Text.empty()) return true;
  HDC dc = GetDC(nullptr);
  if (!dc) return false;
  HGDIOBJ old = SelectObject(dc, Font);
  const bool ok = TextExtentW(Text, dc, Size);
  // The previous font goes back before the context is released; a font still selected into a
  // context could not be deleted properly by its owner.
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return ok;
}

void WideShowWarning(HWND Window, const std::u16string& Caption, const std::u16string& Text) {
  MessageBoxW(Window, Text.c_str(), Caption.c_str(), MB_ICONWARNING);
}

void StrRetToWide(STRRET& StrRet, LPCITEMIDLIST Item, std::u16string& Text) {
  switch (StrRet.uType) {
    case STRRET_WSTR:
      Text = StrRet.pOleStr ? std::u16string(StrRet.pOleStr) : std::u16string();
      // The string belongs to the shell's allocator, so it is returned through the PIDL manager
      // once its text has been copied.
      if (GrovePIDLTools::TPIDLManager* manager = GrovePIDLTools::ShellPIDLManager())
        manager->FreeShellMemory(StrRet.pOleStr);
      // Clearing the pointer keeps a second call on the same STRRET from using or freeing the
      // released string; it gives empty text instead.
      StrRet.pOleStr = nullptr;
      break;
    case STRRET_OFFSET:
      // Here the text lies inside the item identifier itself, uOffset bytes from its start, so
      // without an item there is nothing to read.
      Text = Item ? AnsiToWide(reinterpret_cast<const char*>(Item) + StrRet.uOffset) : std::u16string();
      break;
    // The length is capped at the buffer's size, so a text that fills cStr without a terminator is
    // not read past its end.
    case STRRET_CSTR: Text = AnsiToWide(std::string(StrRet.cStr, strnlen(StrRet.cStr, sizeof StrRet.cStr))); break;
    default: break;
  }
}

}  // namespace GroveWideStrings
