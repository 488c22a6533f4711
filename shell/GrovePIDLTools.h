// Item ID list tools: TPIDLManager allocates, copies, joins, measures, compares and
// streams ID lists through the shell task allocator; TPIDLList owns a list of them.
// Lists read from a stream are checked before anything else sees them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/shell/ShlObj.h"

namespace GrovePIDLTools {

using TPIDLArray = std::vector<LPITEMIDLIST>;  // does not own its lists

// Holds one reference to the task allocator. Every list it returns belongs to the caller
// and is released through any manager (or the shell). Usable from any thread.
class TPIDLManager : public TObject {
public:
  // Null when the task allocator cannot be had.
  static std::unique_ptr<TPIDLManager> Create();
  ~TPIDLManager() override;
  TPIDLManager(const TPIDLManager&) = delete;
  TPIDLManager& operator=(const TPIDLManager&) = delete;

  // The items of First (none for null or empty) followed by the whole of Second (null
  // counts as empty). Null when memory runs out.
  LPITEMIDLIST JoinIDLists(LPCITEMIDLIST First, LPCITEMIDLIST Second);
  // An exact copy; null for null or when memory runs out.
  LPITEMIDLIST CopyIDList(LPCITEMIDLIST List);
  void FreeIDList(LPITEMIDLIST List);  // null ignored
  void FreeShellMemory(void* Block);  // any task-allocator block; null ignored
  void FreeAndClearIDList(LPITEMIDLIST& List);  // releases and sets the variable to null
  static int IDListByteSize(LPCITEMIDLIST List);  // 0 for null; terminator included
  static int ItemCount(LPCITEMIDLIST List);  // 0 for null
  static LPITEMIDLIST NextItem(LPCITEMIDLIST Item);  // the item after Item (not null)
  static LPITEMIDLIST LastItem(LPCITEMIDLIST List);  // the list itself with under two items
  static bool IsEmptyIDList(LPCITEMIDLIST List);  // not null and no item
  // Cuts the last item in place (its count becomes 0); the second form tells where the
  // cut item is and its former count, so the caller can put it back.
  static LPITEMIDLIST TruncateLastItem(LPITEMIDLIST List);
  static LPITEMIDLIST TruncateLastItem(LPITEMIDLIST List, LPITEMIDLIST& CutItem, WORD& CutSize);
  // List's first items equal Prefix (ILIsEqual). The list is unchanged afterwards.
  static bool StartsWithIDList(LPITEMIDLIST List, LPCITEMIDLIST Prefix);
  // One stream record: a signed 32-bit length, then that many bytes. Null for a null
  // stream or a length of 0 or less. A length beyond the bytes left, or bytes that are
  // not exactly one list, raise EReadError with nothing allocated; stream errors
  // propagate. Null too when memory runs out.
  LPITEMIDLIST ReadIDList(TStream* Stream);
  // The same record (length 0 for null); stream errors propagate.
  void WriteIDList(TStream* Stream, LPCITEMIDLIST List);

private:
  explicit TPIDLManager(IMalloc* Malloc) : malloc_(Malloc) {}
  IMalloc* malloc_;
};

// The ID list functions of the shell; false when either argument is null.
bool ILIsEqual(LPCITEMIDLIST First, LPCITEMIDLIST Second);
bool ILIsParent(LPCITEMIDLIST Parent, LPCITEMIDLIST Child, bool Immediate);

// The program-wide manager every shell module uses (made on first use).
TPIDLManager* ShellPIDLManager();

// A list of ID lists that it owns and releases (also when it is destroyed).
// Not synchronised.
class TPIDLList : public TList {
public:
  TPIDLList() = default;
  ~TPIDLList() override;
  TPIDLList(const TPIDLList&) = delete;
  TPIDLList& operator=(const TPIDLList&) = delete;

  // The held list at Index (still owned by the list).
  LPITEMIDLIST Items(int Index) const { return static_cast<LPITEMIDLIST>(Get(Index)); }
  // Appends a copy (null when List is null or memory runs out).
  void AddCopy(LPCITEMIDLIST List);
  // Releases every held list, then empties the list.
  void Clear();
  // A signed 32-bit count, then that many records. False on any error, with what was
  // read so far kept.
  bool LoadFromStream(TStream& Stream);
  bool SaveToStream(TStream& Stream);
  // Made on first use; null only when the task allocator cannot be had.
  TPIDLManager* PIDLManager();

private:
  bool destroying_ = false;
  std::unique_ptr<TPIDLManager> manager_;
};

// The desktop's child that shows the personal (documents) folder; the caller owns it.
// Null when there is none.
LPITEMIDLIST PersonalFolderDesktopItem();

}  // namespace GrovePIDLTools
