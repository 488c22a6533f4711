// The container's directory: items by path in a sorted array, name rules and masks, and the find-
// first/find-next walk over a folder.
#include <algorithm>
#include <cstring>
#include <ctime>
#include <set>

#include "db/storage/ESFSEngine.h"
#include "db/storage/ESFSEngine_Common.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Keeps the directory as an array of fixed-size records in which an item's number is its position,
// both in memory and on the directory pages. TDIRArray holds the records and two sorted lists of
// item numbers, one by name and one by parent, and answers path lookups and folder searches from
// them. TDIRManager loads the array from a chain of pages, changes it and writes the page that
// holds a changed record. Folders are linked by ParentID, with -1 for the root, so numbers must
// stay fixed while an item lives. A deleted record keeps its place for reuse.
constexpr std::uint32_t faFolder = 16;
constexpr std::int64_t FileTimeEpochOffset = 11644473600LL;  // seconds from 1601 to 1970

bool IsSep(char c) { return c == '\\' || c == '/'; }

bool IsRootPath(const std::string& P) { return P == "\\" || P == "/"; }

// The name part of a new or renamed item: no trailing separators; empty and ".."
// are no names at all (".." could never be reached by a path).
std::string CleanName(std::string Name) {
  while (!Name.empty() && IsSep(Name.back())) Name.pop_back();
  if (Name == ".." || Name.find_first_of("\\/") != std::string::npos) return std::string();
  return Name;
}

// Length of S cut to at most Max bytes without splitting a UTF-8 sequence.
std::size_t CutUtf8(const std::string& S, std::size_t Max) {
  if (S.size() <= Max) return S.size();
  // S[n] is the first byte left out. While it is a continuation byte the cut lies inside a
  // character, so it moves back: "abc" plus a three-byte character cut at 4 gives 3.
  std::size_t n = Max;
  while (n > 0 && (static_cast<unsigned char>(S[n]) & 0xC0) == 0x80) --n;
  return n;
}

// strnlen bounds the read by the field, so a name that fills it without a terminator is still read
// correctly.
std::string ItemName(const TDIRItem& Item) {
  return std::string(Item.FileName, strnlen(Item.FileName, sizeof Item.FileName));
}

// Next character of a UTF-8 text as a code point; a stray byte stands for itself.
std::uint32_t NextChar(const std::string& S, std::size_t& i) {
  unsigned char c = static_cast<unsigned char>(S[i]);
  // The top bits of the lead byte give the length: 0xC3 >> 5 is 6, so two bytes. A continuation
  // byte met here gets length 1 and is returned as it is.
  int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
  if (len == 1 || i + std::size_t(len) > S.size()) {
    ++i;
    return c;
  }
  // Keeps the payload bits of the lead byte. For C3 A9 the mask is 0x1F, which leaves 3, and (3 <<
  // 6) | 0x29 gives 0xE9.
  std::uint32_t cp = c & (0x7F >> len);
  for (int k = 1; k < len; ++k) {
    unsigned char d = static_cast<unsigned char>(S[i + std::size_t(k)]);
    if ((d & 0xC0) != 0x80) {
      // A broken sequence uses up its first byte alone, so the bytes after it are decoded afresh.
      ++i;
      return c;
    }
    cp = (cp << 6) | (d & 0x3F);
  }
  i += std::size_t(len);
  return cp;
}

// Folds ASCII letters and nothing else, so mask matching still tells accented capitals from their
// small letters.
std::uint32_t FoldLetter(std::uint32_t c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// Turns 100-nanosecond units since 1601 into a packed local date and time, date in the high 16
// bits. 15 March 2020 10:30:20 gives date 0x506F and time 0x53CA, so 0x506F53CA.
std::int32_t ToDosDateTime(std::int64_t FileTime) {
  std::time_t t = std::time_t(FileTime / 10000000 - FileTimeEpochOffset);
  std::tm lt{};
  if (!localtime_r(&t, &lt)) return 0;
  // The packed year counts from 1980, so anything earlier becomes midnight on 1 January 1980
  // instead of a negative year.
  if (lt.tm_year < 80) return (1 << 5 | 1) << 16;
  std::uint32_t date = std::uint32_t(((lt.tm_year - 80) << 9) | ((lt.tm_mon + 1) << 5) | lt.tm_mday);
  std::uint32_t time = std::uint32_t((lt.tm_hour << 11) | (lt.tm_min << 5) | (lt.tm_sec / 2));
  return std::int32_t((date << 16) | time);
}

}  // namespace

// ---------------------------------------------------------------------------------
// Helpers

bool SplitPath(const std::string& Path, std::string& Folder, std::string& Name) {
  // Splits at the last separator that is not the final character. "\a\b\" gives "\a" and "b"; "\a"
  // gives an empty folder, which callers take as the root; "a" has no separator and returns false,
  // which callers take as a name in the current folder.
  if (Path.size() < 2) return false;
  for (std::size_t i = Path.size() - 1; i-- > 0;) {
    if (IsSep(Path[i])) {
      Folder = Path.substr(0, i);
      Name = Path.substr(i + 1);
      if (!Name.empty() && IsSep(Name.back())) Name.pop_back();
      return true;
    }
  }
  return false;
}

bool MatchMask(const std::string& Name, const std::string& Mask, bool IgnoreCase) {
  // This mask also has to match names without a dot, which the general match below would refuse.
  if (Mask == "*.*") return true;
  std::vector<std::uint32_t> n, m;
  // Both texts are decoded to code points first, so that "?" stands for one character and not for
  // one byte.
  for (std::size_t i = 0; i < Name.size();) n.push_back(NextChar(Name, i));
  for (std::size_t i = 0; i < Mask.size();) m.push_back(NextChar(Mask, i));
  auto same = [&](std::uint32_t a, std::uint32_t b) {
    return a == b || (IgnoreCase && FoldLetter(a) == FoldLetter(b));
  };
  // Iterative match with backtracking to the last "*": linear in practice.
  std::size_t ni = 0, mi = 0, starM = std::string::npos, starN = 0;
  while (ni < n.size()) {
    if (mi < m.size() && m[mi] == '*') {
      // Remembers the star and lets it cover nothing at first; a later mismatch makes it cover one
      // character more.
      starM = mi++;
      starN = ni;
    } else if (mi < m.size() && (m[mi] == '?' || same(m[mi], n[ni]))) {
      ++mi;
      ++ni;
    } else if (starM != std::string::npos) {
      // Starts again after the star with one more character given to it. For "aab" and "*ab" the
      // first try fails at the second "a", the star takes the first "a", and the rest then
      // matches.
      mi = starM + 1;
      ni = ++starN;
    } else {
      return false;
    }
  }
  while (mi < m.size() && m[mi] == '*') ++mi;
  // Trailing stars may match nothing; any other mask character left over means the name was too
  // short.
  return mi == m.size();
}

std::int64_t NowFileTime() {
  // Local time at the two-second resolution of DOS times, as UTC.
  std::time_t t = std::time(nullptr);
  // Rounding down to an even second makes stamps taken within the same two seconds equal, which
  // lets WriteItem recognise an unchanged record.
  t -= t % 2;
  return (std::int64_t(t) + FileTimeEpochOffset) * 10000000LL;
}

void SetItemName(const std::string& Name, TDIRItem& Item) {
  std::size_t n = CutUtf8(Name, ESFSMaxNameLength);
  // Clears the whole field first, so the name is terminated and no bytes of a longer old name stay
  // behind; records are compared and stored as raw bytes.
  std::memset(Item.FileName, 0, sizeof Item.FileName);
  std::memcpy(Item.FileName, Name.data(), n);
}

void ClearItem(TDIRItem& Item) { std::memset(&Item, 0, sizeof Item); }

// ---------------------------------------------------------------------------------
// TDIRArray

TDIRArray::TDIRArray(std::int32_t MaxStep, std::int32_t Step) : Step(Step), MaxStep(MaxStep) {}

// Sets the number of records. Zero empties everything, open searches included; any other count may
// only grow the array, because shrinking would leave index entries pointing past its end.
void TDIRArray::SetSize(std::int32_t Count) {
  if (Count == 0) {
    SearchSlots.clear();
    NameIndex.SetCount(0);
    FolderIndex.SetCount(0);
    Items.clear();
    Items.shrink_to_fit();
    ItemCount = LiveCount = Capacity = 0;
    return;
  }
  if (Count > Capacity) {
    // The step doubles up to MaxStep before it is used. With Step 13 and MaxStep 130, an empty
    // array grows to capacities of 26, 78, 182 and 312.
    Step = std::min(Step * 2, MaxStep);
    Capacity = std::max(Capacity + Step, Count);
    Items.reserve(std::size_t(Capacity));
  }
  if (Count < ItemCount)
    throw Exception("TDIRArray.SetSize - newSize < itemCount error.  newSize = " + std::to_string(Count) +
                    " itemCount = " + std::to_string(ItemCount));
  Items.resize(std::size_t(Count));
  ItemCount = Count;
}

// The one ordering behind both index lists. Insertion and lookup must use the same comparison, or
// the binary searches miss entries.
int TDIRArray::CompareKeys(const TDIRItem& A, const TDIRItem& B, bool ByName) const {
  if (ByName) return esfscommon::CompareNames(A.FileName, B.FileName);
  return A.ParentID < B.ParentID ? -1 : A.ParentID > B.ParentID ? 1 : 0;
}

// Binary search in one index, returning a position in that index and not an item number. Insert
// mode gives the place after equal keys; lookup gives the first equal key or -1. For parents -1,
// -1, 0, 2 the key 0 inserts at 3 and is found at 2, while key 1 is not found.
std::int32_t TDIRArray::FindPosition(const TDIRItem& KeyItem, bool ByName, bool InsertMode, bool FirstMatch) const {
  const TIntegerArray& index = ByName ? NameIndex : FolderIndex;
  // Deleted records are in neither index, so the bound is LiveCount and not ItemCount.
  std::int32_t lo = 0, hi = LiveCount;
  if (InsertMode) {
    // After the run of equal keys, so items of one folder keep the order they came in.
    while (lo < hi) {
      std::int32_t mid = lo + (hi - lo) / 2;
      if (CompareKeys(Items[std::size_t(index.Items[mid])], KeyItem, ByName) <= 0) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  }
  while (lo < hi) {
    std::int32_t mid = lo + (hi - lo) / 2;
    if (CompareKeys(Items[std::size_t(index.Items[mid])], KeyItem, ByName) < 0) lo = mid + 1;
    else hi = mid;
  }
  if (lo < LiveCount && CompareKeys(Items[std::size_t(index.Items[lo])], KeyItem, ByName) == 0) return lo;
  (void)FirstMatch;  // the lower bound is always the first of its run
  return -1;
}

std::int32_t TDIRArray::FindIndexEntry(TIntegerArray& Index, const TDIRItem& Key, bool ByName,
                                       std::int32_t ItemNo) const {
  // Many items can share a name or a parent, so the search finds the start of the run and walks it
  // to the entry of this very item. Key must equal the record still stored in Items, as the
  // comparisons read from there.
  std::int32_t pos = FindPosition(Key, ByName, false, true);
  if (pos < 0) return -1;
  for (std::int32_t i = pos; i < LiveCount; ++i) {
    std::int32_t n = Index.Items[i];
    if (CompareKeys(Items[std::size_t(n)], Key, ByName) != 0) break;
    if (n == ItemNo) return i;
  }
  return -1;
}

// Walks the path one part at a time from Base. Returns the item number, -1 for the root, -2 for a
// bad argument or an empty part inside the path, and -3 when a part is not found. Callers
// therefore test for less than -1 when the root is acceptable.
std::int32_t TDIRArray::FindItemByPath(const char* Path, std::int32_t Base) const {
  if (Path == nullptr || Base < -1 || Base >= ItemCount) return -2;
  std::string p(Path);
  if (IsRootPath(p)) return -1;
  std::int32_t current = Base;
  std::size_t i = 0;
  bool start = true;
  while (i <= p.size()) {
    std::size_t j = i;
    while (j < p.size() && !IsSep(p[j])) ++j;
    std::string comp = p.substr(i, j - i);
    bool atEnd = j >= p.size();
    if (comp.empty()) {
      // An empty first part means a leading separator, so the walk starts at the root whatever
      // Base is. An empty path ends at once and returns Base.
      if (start && !atEnd) {
        current = -1;
      } else if (atEnd) {
        // A trailing separator, or an empty path.
        break;
      } else {
        return -2;
      }
    } else if (comp == "..") {
      // The root has no parent: ".." there stays at the root.
      if (current != -1) {
        if (current < 0 || current >= ItemCount) return -3;
        current = Items[std::size_t(current)].ParentID;
        if (current < -1 || current >= ItemCount) return -3;
      }
    } else {
      TDIRItem key;
      ClearItem(key);
      // The part is cut to the same length as stored names, so an overlong name still finds the
      // item made from it.
      SetItemName(comp, key);
      std::int32_t pos = FindPosition(key, true, false, true);
      std::int32_t found = -3;
      for (std::int32_t k = pos; pos >= 0 && k < LiveCount; ++k) {
        std::int32_t n = NameIndex.Items[k];
        if (CompareKeys(Items[std::size_t(n)], key, true) != 0) break;
        // The name index covers the whole container, so the run of equal names is searched for the
        // one whose parent is the folder reached so far.
        if (Items[std::size_t(n)].ParentID == current) {
          found = n;
          break;
        }
      }
      if (found == -3) return -3;
      current = found;
    }
    start = false;
    if (atEnd) break;
    i = j + 1;
  }
  return current;
}

// Climbs the parent chain from ItemNo. An item counts as inside its own subtree, which RenameItem
// relies on to refuse a move into itself; the root, -1, is in no subtree.
bool TDIRArray::IsInSubtree(std::int32_t ItemNo, std::int32_t Ancestor) const {
  std::int32_t current = ItemNo;
  // A damaged parent chain may loop; no chain is longer than the item count.
  for (std::int32_t steps = 0; steps <= ItemCount && current >= 0 && current < ItemCount; ++steps) {
    if (current == Ancestor) return true;
    current = Items[std::size_t(current)].ParentID;
  }
  return false;
}

void TDIRArray::GetFullPath(std::int32_t ItemNo, std::string& Path) const {
  if (ItemNo < 0 || ItemNo >= ItemCount) {
    Path = "\\";
    return;
  }
  std::vector<std::string> names;
  std::set<std::int32_t> seen;
  std::int32_t current = ItemNo;
  // insert reports false for a number already seen, which ends the walk when the parent chain
  // loops.
  while (current >= 0 && current < ItemCount && seen.insert(current).second) {
    const TDIRItem& it = Items[std::size_t(current)];
    names.push_back(ItemName(it));
    if (it.ParentID == current) break;
    current = it.ParentID;
  }
  Path.clear();
  // Names were collected from the item upwards, so they are joined in reverse: "c", "b" becomes
  // "\b\c".
  for (auto n = names.rbegin(); n != names.rend(); ++n) Path += "\\" + *n;
  if (Path.empty()) Path = "\\";
}

void TDIRArray::FillSearchRec(std::int32_t ItemNo, TESFSSearchRec& SearchRec) const {
  const TDIRItem& it = Items[std::size_t(ItemNo)];
  SearchRec.Attr = std::int32_t(it.Attributes);
  SearchRec.Time = ToDosDateTime(it.LastWriteTime);
  // Holds the low 32 bits of the size. For 5368709120 bytes that is 1073741824, and nFileSizeHigh
  // below is 1.
  SearchRec.Size = std::int32_t(std::uint32_t(std::uint64_t(it.Size) & 0xFFFFFFFFu));
  SearchRec.Name = ItemName(it);
  SearchRec.FindData.dwFileAttributes = it.Attributes;
  SearchRec.FindData.ftCreationTime = it.CreationTime;
  SearchRec.FindData.ftLastAccessTime = it.LastAccessTime;
  SearchRec.FindData.ftLastWriteTime = it.LastWriteTime;
  // The whole size: files past 4 GB report their high part too.
  SearchRec.FindData.nFileSizeHigh = std::uint32_t(std::uint64_t(it.Size) >> 32);
  SearchRec.FindData.nFileSizeLow = std::uint32_t(std::uint64_t(it.Size) & 0xFFFFFFFFu);
  // Copies the full width of the stored field, so cFileName must be at least as large as FileName.
  std::memcpy(SearchRec.FindData.cFileName, it.FileName, sizeof it.FileName);
}

// Collects the numbers of the matching items up front and reports the first; FindNext then steps
// through that list. Returns 0, -2 when the folder is not found, or -5 when nothing matches. The
// slot stays taken after a failure too, so each call needs a FindClose.
std::int32_t TDIRArray::FindFirst(const std::string& Path, std::int32_t Attr, std::int32_t Base,
                                  TESFSSearchRec& SearchRec) {
  std::size_t slot = 0;
  while (slot < SearchSlots.size() && SearchSlots[slot]) ++slot;
  if (slot == SearchSlots.size()) SearchSlots.emplace_back();
  SearchSlots[slot] = std::make_unique<TIntegerArray>(0, 10, 10);
  TIntegerArray& list = *SearchSlots[slot];
  list.Cursor = 0;
  // The handle is the slot's index, so slots must never be moved while searches are open.
  SearchRec.FindHandle = std::int32_t(slot);
  // Bits 0x02 to 0x10 that the caller did not ask for become grounds to leave an item out. Attr 0
  // gives 0x1E and skips folders; Attr 16 gives 0x0E and lets them in beside plain files.
  SearchRec.ExcludeAttr = (Attr & 0x1E) ^ 0x1E;

  std::string folder, mask;
  std::int32_t dir;
  if (SplitPath(Path, folder, mask)) {
    // An empty folder part comes from a path such as "\*" and means the root.
    dir = folder.empty() ? -1 : FindItemByPath(folder.c_str(), Base);
  } else {
    dir = Base;
    mask = Path;
  }
  if (dir < -1) return -2;
  TDIRItem key;
  ClearItem(key);
  key.ParentID = dir;
  std::int32_t pos = FindPosition(key, false, false, true);
  for (std::int32_t k = pos; pos >= 0 && k < LiveCount; ++k) {
    std::int32_t n = FolderIndex.Items[k];
    const TDIRItem& it = Items[std::size_t(n)];
    // The folder index is sorted by parent, so the first item of another folder ends the run.
    if (it.ParentID != dir) break;
    if ((std::int32_t(it.Attributes) & SearchRec.ExcludeAttr) == 0 && MatchMask(ItemName(it), mask, true))
      list.Append(n);
  }
  if (list.Count == 0) return -5;
  FillSearchRec(list.Items[0], SearchRec);
  return 0;
}

// Returns 0 with the next match, -4 for a search already closed, and -5 at the end of the list or
// for a handle out of range.
std::int32_t TDIRArray::FindNext(TESFSSearchRec& SearchRec) {
  if (SearchRec.FindHandle < 0 || std::size_t(SearchRec.FindHandle) >= SearchSlots.size()) return -5;
  TIntegerArray* list = SearchSlots[std::size_t(SearchRec.FindHandle)].get();
  if (!list) return -4;
  // Cursor is the entry last reported. With three matches it goes from 0 to 1 and 2, and the next
  // call returns -5.
  if (list->Cursor >= list->Count - 1) return -5;
  list->Cursor += 1;
  std::int32_t n = list->Items[list->Cursor];
  // An item deleted or renamed since the search began is still reported by number.
  if (n < 0 || n >= ItemCount) return -5;
  FillSearchRec(n, SearchRec);
  return 0;
}

// Frees the list but keeps the slot, so the handles of other searches stay valid. A later
// FindFirst may take the slot, so a closed handle must not be used again.
void TDIRArray::FindClose(TESFSSearchRec& SearchRec) {
  if (SearchRec.FindHandle >= 0 && std::size_t(SearchRec.FindHandle) < SearchSlots.size())
    SearchSlots[std::size_t(SearchRec.FindHandle)].reset();
}

void TDIRArray::AddItem(const TDIRItem& Item) {
  // The new number is the old count. A deleted record takes a number as well, which keeps
  // positions in memory equal to those on the pages.
  std::int32_t no = ItemCount;
  SetSize(ItemCount + 1);
  Items[std::size_t(no)] = Item;
  if (!Item.Deleted) {
    // LiveCount may rise only after both insertions, since FindPosition uses it as the length of
    // the index it searches.
    NameIndex.Insert(FindPosition(Item, true, true, false), no);
    FolderIndex.Insert(FindPosition(Item, false, true, false), no);
    ++LiveCount;
  }
}

void TDIRArray::UpdateItem(const TDIRItem& Item, std::int32_t ItemNo) {
  if (ItemNo < 0 || ItemNo >= ItemCount)
    throw Exception("TDIRArray.UpdateItem - invalid itemNo = " + std::to_string(ItemNo));
  // The old record is copied because its name and parent are the keys under which the index
  // entries must be found.
  TDIRItem old = Items[std::size_t(ItemNo)];
  if (old.Deleted && Item.Deleted) {
    Items[std::size_t(ItemNo)] = Item;
    return;
  }
  if (!old.Deleted) {
    // Both entries are located before either is deleted, so an exception here leaves the two
    // indexes as they were.
    std::int32_t namePos = FindIndexEntry(NameIndex, old, true, ItemNo);
    if (namePos < 0)
      throw Exception("TDIRArray.UpdateItem - old name position not found. Position = " + std::to_string(ItemNo) +
                      ", ItemCount = " + std::to_string(ItemCount) + ", FileName = \"" + ItemName(old) + "\"");
    std::int32_t folderPos = FindIndexEntry(FolderIndex, old, false, ItemNo);
    if (folderPos < 0)
      throw Exception("TDIRArray.UpdateItem - old parentID position not found. Position = " + std::to_string(ItemNo) +
                      ", ItemCount = " + std::to_string(ItemCount) + ", ParentID = " + std::to_string(old.ParentID));
    NameIndex.Delete(namePos);
    FolderIndex.Delete(folderPos);
    --LiveCount;
  }
  // The record changes only while its number is out of both indexes; changing an indexed key in
  // place would break the sort order. The number is then inserted at the end of its new runs of
  // equal keys.
  Items[std::size_t(ItemNo)] = Item;
  if (!Item.Deleted) {
    NameIndex.Insert(FindPosition(Item, true, true, false), ItemNo);
    FolderIndex.Insert(FindPosition(Item, false, true, false), ItemNo);
    ++LiveCount;
  }
}

void TDIRArray::ReadItem(std::int32_t ItemNo, TDIRItem& Item) const {
  if (ItemNo < 0 || ItemNo >= ItemCount)
    throw Exception("TDIRArray.ReadItem - invalid itemNo = " + std::to_string(ItemNo));
  Item = Items[std::size_t(ItemNo)];
}

// ---------------------------------------------------------------------------------
// TDIRManager

TDIRManager::TDIRManager(TPageFileManager& PageFileManager, TFreeSpaceManager& FreeSpaceManager)
    : PageFileManager(PageFileManager), FreeSpaceManager(FreeSpaceManager),
      ItemsPerPage(PageFileManager.GetPageDataSize() / ESFSDirItemSize), PageBytes(ItemsPerPage * ESFSDirItemSize),
      DirArray(ItemsPerPage * 10, ItemsPerPage) {
  // Loading fills DirArray and divides by ItemsPerPage, so it runs after the members have been set
  // up.
  Load();
}

void TDIRManager::Load() {
  const TESFSHeader& h = PageFileManager.Header;
  // Widened to 64 bits so that a damaged page count cannot overflow the product and slip past the
  // check.
  std::int64_t capacity = std::int64_t(h.DirPageCount) * ItemsPerPage;
  if (h.DirItemCount > capacity || h.DirPageCount > h.TotalPageCount)
    throw Exception("TDIRManager.Load - can not load page, pageNo = " + std::to_string(h.FirstDirPageNo));
  DirPages.clear();
  std::vector<std::uint8_t> buffer;
  TESFSPage page;
  PageFileManager.InitPage(page);
  std::set<std::int32_t> seen;
  std::int32_t no = h.FirstDirPageNo;
  // Rounds up: 25 items at 10 a page need 3 pages. The chain may hold more pages than that; they
  // are checked and remembered, but carry no records to load.
  std::int32_t needPages = (h.DirItemCount + ItemsPerPage - 1) / ItemsPerPage;
  for (std::int32_t i = 0; i < h.DirPageCount; ++i) {
    // A chain that loops or leaves the file is damage, not a longer directory.
    if (!seen.insert(no).second || FreeSpaceManager.IsMapPage(no) ||
        !PageFileManager.ReadPage(page, no, false, "", PageBytes))
      throw Exception("TDIRManager.Load - can not load page, pageNo = " + std::to_string(no));
    DirPages.push_back(no);
    if (i < needPages) buffer.insert(buffer.end(), page.Data.begin(), page.Data.begin() + PageBytes);
    no = page.Header.NextPageNo;
  }
  // Emptied before the records are added, so a repeated load does not append to the old contents.
  DirArray.SetSize(0);
  OpenCounts.clear();
  UnwrittenDirPages.assign(DirPages.size(), 0);
  for (std::int32_t k = 0; k < h.DirItemCount; ++k) {
    TDIRItem item;
    std::memcpy(&item, buffer.data() + std::size_t(k) * ESFSDirItemSize, ESFSDirItemSize);
    // Names are at most 259 bytes and always terminated.
    item.FileName[ESFSMaxNameLength] = 0;
    // Any nonzero flag byte becomes 1, the value that new records are given.
    item.Deleted = item.Deleted ? 1 : 0;
    item.IsDirectory = item.IsDirectory ? 1 : 0;
    item.HasPassword = item.HasPassword ? 1 : 0;
    // Deleted records are added too; skipping them would shift the numbers that ParentID and the
    // page positions depend on.
    DirArray.AddItem(item);
    OpenCounts.push_back(0);
  }
}

// Rebuilds the whole page of one item from DirArray, so the array must be updated first. With 10
// items a page, item 23 lies on page index 2, which holds items 20 to 29.
void TDIRManager::WritePageOf(std::int32_t ItemNo, bool FreshPage, const char* LoadMessage, const char* SaveMessage) {
  std::int32_t index = ItemNo / ItemsPerPage;
  std::int32_t no = DirPages[std::size_t(index)];
  if (UnwrittenDirPages.size() < DirPages.size()) UnwrittenDirPages.resize(DirPages.size(), 0);
  // Marked before the attempt and cleared after success. If a read or write throws, the mark stays
  // and WriteItem will not skip the page as already stored.
  UnwrittenDirPages[std::size_t(index)] = 1;
  TESFSPage page;
  PageFileManager.InitPage(page);
  // The stored header keeps the chain link; only a page just taken has none yet.
  if (!FreshPage) {
    if (!PageFileManager.ReadPage(page, no, false, "", 0)) throw Exception(LoadMessage + std::to_string(no));
  }
  page.Header.PageType = ptDirectory;
  page.Header.EncryptionType = PageFileManager.IsPasswordSet() ? 1 : 0;
  page.Header.ChecksumType = 0;
  std::int32_t first = index * ItemsPerPage;
  for (std::int32_t s = 0; s < ItemsPerPage && first + s < DirArray.ItemCount; ++s)
    std::memcpy(page.pData() + std::size_t(s) * ESFSDirItemSize, &DirArray.Item(first + s), ESFSDirItemSize);
  if (!PageFileManager.WritePage(page, no, "", PageBytes)) throw Exception(SaveMessage + std::to_string(no));
  UnwrittenDirPages[std::size_t(index)] = 0;
}

// Puts the item in the first deleted record, or else appends it and takes a new page when the last
// one is full. Returns false with FLastStatus set when no page can be had.
bool TDIRManager::AddItem(const TDIRItem& Item) {
  TESFSHeader& h = PageFileManager.Header;
  for (std::int32_t i = 0; i < DirArray.ItemCount; ++i) {
    if (DirArray.Item(i).Deleted) {
      // Reusing a record leaves the page chain and DirItemCount as they are, since that count
      // includes deleted records; the header need not be saved.
      WriteItem(i, Item);
      OpenCounts[std::size_t(i)] = 0;
      return true;
    }
  }
  bool freshPage = false;
  // True when the pages are exactly full, and also for an empty directory, where 0 * ItemsPerPage
  // equals 0 and the first page is taken.
  if (std::int64_t(h.DirPageCount) * ItemsPerPage == h.DirItemCount) {
    TIntegerArray list(0, 10, 100);
    // Asks for a page close to the end of the chain, or near the first extent when there is no
    // chain yet.
    std::int32_t nearPage = DirPages.empty() ? h.FirstExtentPage : DirPages.back();
    bool whole = !DirPages.empty() && h.DirPageCount > DirThreshold;
    if (!FreeSpaceManager.GetPages(1, nearPage, list, whole)) {
      FLastStatus = FreeSpaceManager.NoSpace();
      return false;
    }
    std::int32_t newPage = list.Items[0];
    if (!DirPages.empty()) {
      TESFSPage last;
      PageFileManager.InitPage(last);
      std::int32_t lastNo = DirPages.back();
      // The whole page is written again, so its checksum can tell a torn write.
      if (!PageFileManager.ReadPage(last, lastNo, false, "", PageBytes))
        throw Exception("TDIRManager.AddItem - can not load last page, pageNo = " + std::to_string(lastNo));
      // The old last page must point to the new one, because Load finds pages through these links
      // alone.
      last.Header.NextPageNo = newPage;
      if (!PageFileManager.WritePage(last, lastNo, "", PageBytes))
        throw Exception("TDIRManager.AddItem - can not save last page, pageNo = " + std::to_string(lastNo));
    } else {
      h.FirstDirPageNo = newPage;
    }
    DirPages.push_back(newPage);
    h.DirPageCount += 1;
    // Tells WritePageOf not to read the page first, as it has no stored header to keep.
    freshPage = true;
  }
  h.DirItemCount += 1;
  DirArray.AddItem(Item);
  OpenCounts.push_back(0);
  WritePageOf(DirArray.ItemCount - 1, freshPage, "TDIRManager.AddItem - can not load  page, pageNo = ",
              "TDIRManager.AddItem - can not save page, pageNo = ");
  // The header follows the page, so the raised item count is saved after the record it counts has
  // been written.
  PageFileManager.SaveHeader();
  return true;
}

void TDIRManager::WriteItem(std::int32_t ItemNo, const TDIRItem& Item) {
  if (Item.Deleted) OpenCounts[std::size_t(ItemNo)] = 0;
  // An item written again as it stands (a file written twice within the two seconds of its
  // write stamp, its size kept) is on its page already: a flush writes a file many times,
  // and each write of the page reads it and goes through the journal.
  const std::size_t index = std::size_t(ItemNo / ItemsPerPage);
  if (ItemNo < DirArray.ItemCount && index < UnwrittenDirPages.size() && !UnwrittenDirPages[index] &&
      std::memcmp(&DirArray.Item(ItemNo), &Item, sizeof(TDIRItem)) == 0)
    return;
  // The array comes first because WritePageOf copies the records from it.
  DirArray.UpdateItem(Item, ItemNo);
  WritePageOf(ItemNo, false, "TDIRManager.WriteItem - can not load  page, pageNo = ",
              "TDIRManager.WriteItem - can not save page, pageNo = ");
}

void TDIRManager::ReadItem(std::int32_t ItemNo, TDIRItem& Item) const { DirArray.ReadItem(ItemNo, Item); }

// Resolves against CurrentDir and passes on the codes of FindItemByPath. Callers that need a real
// item test for less than 0, which refuses the root as well.
std::int32_t TDIRManager::FindPath(const std::string& Path) const {
  return DirArray.FindItemByPath(Path.c_str(), CurrentDir);
}

void TDIRManager::GetFullPath(std::int32_t ItemNo, std::string& Path) const { DirArray.GetFullPath(ItemNo, Path); }

// Adds an empty file item and returns 0 on success, not its number; -1 means a bad path, a folder
// that does not exist or no space. Folders on the way are not created.
std::int32_t TDIRManager::CreateItem(const std::string& Path, const std::string& Password, const std::string& Question,
                                     const std::string& Answer) {
  if (Path.empty() || IsRootPath(Path)) return -1;
  TDIRItem item;
  ClearItem(item);
  std::string folder, name;
  std::int32_t parent;
  if (SplitPath(Path, folder, name)) {
    parent = folder.empty() ? -1 : DirArray.FindItemByPath(folder.c_str(), CurrentDir);
  } else {
    parent = CurrentDir;
    name = Path;
  }
  name = CleanName(name);
  if (parent < -1 || name.empty()) return -1;
  SetItemName(name, item);
  item.ParentID = parent;
  if (!Password.empty()) {
    item.HasPassword = 1;
    esfscommon::BuildPasswordBlock(item.PasswordBlock, Password, Question, Answer);
  }
  // -1 marks a file that has no map page yet; a zero left by ClearItem would read as a page
  // number.
  item.FirstMapPageNo = -1;
  item.Size = 0;
  item.CreationTime = NowFileTime();
  item.LastWriteTime = item.LastAccessTime = item.CreationTime;
  item.Attributes = 0;
  item.IsDirectory = 0;
  return AddItem(item) ? 0 : -1;
}

std::int32_t TDIRManager::OpenItem(const std::string& Path, const std::string& Password, std::string& Key) {
  std::int32_t no = FindPath(Path);
  // A negative number covers both the root and a failed lookup. Folders cannot be opened.
  if (no < 0 || DirArray.Item(no).IsDirectory) return -1;
  // Must be matched by a CloseItem, as RenameItem refuses an item while its count is above zero.
  OpenCounts[std::size_t(no)] += 1;
  TDIRItem item = DirArray.Item(no);
  Key.clear();
  if (item.HasPassword) esfscommon::UnwrapDataKey(item.PasswordBlock, Password, Key);
  // The access stamp is kept in memory only and goes to disk with the next write of its
  // directory page: an open that only reads must leave the host file's bytes and time
  // alone (a program that lists its table at start-up would otherwise change its file on
  // every start). A page written later carries every item of it as held here.
  if (!PageFileManager.ReadOnly) {
    const std::int64_t now = NowFileTime();
    if (item.LastAccessTime != now) {
      item.LastAccessTime = now;
      DirArray.UpdateItem(item, no);
    }
  }
  return no;
}

void TDIRManager::CloseItem(std::int32_t ItemNo) {
  // A count already at zero stays there, so a surplus close does not make it negative.
  if (ItemNo >= 0 && ItemNo < DirArray.ItemCount && OpenCounts[std::size_t(ItemNo)] > 0)
    OpenCounts[std::size_t(ItemNo)] -= 1;
}

std::int32_t TDIRManager::GetOpenCount(std::int32_t ItemNo) const {
  if (ItemNo < 0 || ItemNo >= DirArray.ItemCount) return -1;
  return OpenCounts[std::size_t(ItemNo)];
}

// An item without a password accepts any password, while a path that is not found gives false. The
// unwrapped key is dropped; only the outcome counts.
bool TDIRManager::CheckItemPassword(const std::string& Path, const std::string& Password) const {
  std::int32_t no = FindPath(Path);
  if (no < 0) return false;
  const TDIRItem& item = DirArray.Item(no);
  if (!item.HasPassword) return true;
  std::string key;
  return esfscommon::UnwrapDataKey(item.PasswordBlock, Password, key);
}

// Moves or renames an item and creates missing target folders on the way. Returns false for an
// item that is open or not found, for a target already taken, and for a folder moved into itself.
bool TDIRManager::RenameItem(const std::string& OldPath, const std::string& NewPath) {
  std::int32_t no = FindPath(OldPath);
  if (no < 0 || OpenCounts[std::size_t(no)] > 0) return false;
  // The new path may name the item itself (a change of letter case), nothing else.
  std::int32_t existing = FindPath(NewPath);
  // -1 is the root, which always exists, so it counts as taken; -2 and below mean that nothing was
  // found there.
  if (existing >= -1 && existing != no) return false;

  std::string folder, name;
  std::int32_t parent;
  if (SplitPath(NewPath, folder, name)) {
    parent = folder.empty() ? -1 : DirArray.FindItemByPath(folder.c_str(), CurrentDir);
    if (parent < -1) {
      // Never create folders below the item being moved.
      std::string prefix;
      std::size_t i = 0;
      while (i < folder.size()) {
        std::size_t j = i;
        while (j < folder.size() && !IsSep(folder[j])) ++j;
        // Tests each leading piece of the path: "\a\b" gives "", "\a" and "\a\b". If one of them
        // already lies in the moved item, it stops before anything is created.
        prefix = folder.substr(0, j);
        std::int32_t at = prefix.empty() ? -1 : DirArray.FindItemByPath(prefix.c_str(), CurrentDir);
        if (at >= 0 && DirArray.IsInSubtree(at, no)) return false;
        i = j + 1;
      }
      ForceDirectories(folder);
      // Looked up again because the folders have just been added. The number in no is still right,
      // since adding items does not renumber others.
      parent = DirArray.FindItemByPath(folder.c_str(), CurrentDir);
      if (parent < -1) return false;
    }
  } else {
    parent = CurrentDir;
    name = NewPath;
  }
  name = CleanName(name);
  if (name.empty()) return false;
  // A folder cannot move into itself or below itself.
  if (parent >= 0 && DirArray.IsInSubtree(parent, no)) return false;

  // One write: the item is never seen deleted on disk, even by a process killed here.
  TDIRItem item = DirArray.Item(no);
  // Children refer to their folder by number, so moving or renaming it changes this one record and
  // its contents follow.
  item.ParentID = parent;
  SetItemName(name, item);
  item.LastWriteTime = NowFileTime();
  item.LastAccessTime = item.LastWriteTime;
  WriteItem(no, item);
  return true;
}

std::int32_t TDIRManager::FindFirst(const std::string& Path, std::int32_t Attr, TESFSSearchRec& SearchRec) {
  // A leading separator makes the path absolute; anything else is searched from the current
  // folder.
  std::int32_t base = (!Path.empty() && IsSep(Path[0])) ? -1 : CurrentDir;
  return DirArray.FindFirst(Path, Attr, base, SearchRec);
}

std::int32_t TDIRManager::FindNext(TESFSSearchRec& SearchRec) { return DirArray.FindNext(SearchRec); }

void TDIRManager::FindClose(TESFSSearchRec& SearchRec) { DirArray.FindClose(SearchRec); }

// Creates one folder whose parent must already exist; ForceDirectories builds a whole chain.
// Returns false when the path exists, the parent is missing, the name is unusable or space runs
// out.
bool TDIRManager::CreateDir(const std::string& Path) {
  if (Path.empty() || IsRootPath(Path) || DirectoryExists(Path)) return false;
  std::string folder, name;
  std::int32_t parent;
  if (SplitPath(Path, folder, name)) {
    parent = folder.empty() ? -1 : DirArray.FindItemByPath(folder.c_str(), CurrentDir);
  } else {
    parent = CurrentDir;
    name = Path;
  }
  name = CleanName(name);
  if (parent < -1 || name.empty()) return false;
  TDIRItem item;
  ClearItem(item);
  item.ParentID = parent;
  SetItemName(name, item);
  item.FirstMapPageNo = -1;
  item.CreationTime = NowFileTime();
  item.LastWriteTime = item.LastAccessTime = item.CreationTime;
  // Both marks are needed: searches filter on Attributes, while OpenItem looks at IsDirectory.
  item.Attributes = faFolder;
  item.IsDirectory = 1;
  return AddItem(item);
}

// Works from the top down by recursion: for "\a\b\c" it first makes "\a", then "\a\b", then the
// last part. A parent that cannot be made throws, whereas failure on the last part returns false.
bool TDIRManager::ForceDirectories(const std::string& Path) {
  if (Path.empty()) return false;
  std::string folder, name;
  if (SplitPath(Path, folder, name) && !folder.empty()) {
    if (!DirectoryExists(folder) && !ForceDirectories(folder))
      throw Exception("TDIRManager.ForceDirectories - ForceDirectories error!");
    // Joined again from the split parts, which drops a trailing separator.
    std::string full = folder + "\\" + name;
    return DirectoryExists(full) || CreateDir(full);
  }
  return DirectoryExists(Path) || CreateDir(Path);
}

bool TDIRManager::DirectoryExists(const std::string& Path) {
  if (IsRootPath(Path) || Path == ".") return true;
  TESFSSearchRec rec;
  std::int32_t r = FindFirst(Path, 16, rec);
  // FindFirst holds its slot even when it fails, so the slot is given back before the result is
  // looked at.
  FindClose(rec);
  return r == 0;
}
