// The drag-and-drop library's own ID list manager (smaller than the shell layer's one)
// and the routine that appends ID list copies to an ID list list.
#pragma once

#include <memory>
#include <utility>

#include "platform/shell/ShlObj.h"
#include "shell/GrovePIDLTools.h"

namespace OLEGrovePIDLTools {

// Holds the task allocator; every list it makes belongs to the caller.
class TPIDLManager : public TObject {
public:
  // Null when the task allocator cannot be had.
  static std::unique_ptr<TPIDLManager> Create();
  ~TPIDLManager() override;
  TPIDLManager(const TPIDLManager&) = delete;
  TPIDLManager& operator=(const TPIDLManager&) = delete;

  // The items of First (none for null or empty) then the whole of Second; a copy of First
  // with its terminator when Second is null. Null when memory runs out.
  LPITEMIDLIST JoinIDLists(LPCITEMIDLIST First, LPCITEMIDLIST Second);
  LPITEMIDLIST CopyIDList(LPCITEMIDLIST List);  // null in, null out
  // As the shell layer's manager: true for a non-null list with no item; the item
  // after Item (Item not null); the size with the terminator, 0 for null.
  static bool IsEmptyIDList(LPCITEMIDLIST List);
  static LPITEMIDLIST NextItem(LPCITEMIDLIST Item);
  static int IDListByteSize(LPCITEMIDLIST List);  // 0 for null

private:
  // The lists are made by the shell layer's manager; this one only narrows its surface.
  explicit TPIDLManager(std::unique_ptr<GrovePIDLTools::TPIDLManager> Shell) : shell_(std::move(Shell)) {}
  std::unique_ptr<GrovePIDLTools::TPIDLManager> shell_;
};

// Appends a copy of IDList to List (which owns and releases it).
void AddIDListCopy(GrovePIDLTools::TPIDLList& List, LPCITEMIDLIST IDList);

}  // namespace OLEGrovePIDLTools
