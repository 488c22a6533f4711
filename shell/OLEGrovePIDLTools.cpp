// The drag-and-drop library's small ID list manager and the copy of ID lists into a list of them.
#include "shell/OLEGrovePIDLTools.h"

namespace OLEGrovePIDLTools {

std::unique_ptr<TPIDLManager> TPIDLManager::Create() {
  auto shell = GrovePIDLTools::TPIDLManager::Create();
  // The shell layer's manager is made first and a failure returns null, so JoinIDLists and
  // CopyIDList can use shell_ without testing it.
  if (!shell) return nullptr;
  return std::unique_ptr<TPIDLManager>(new TPIDLManager(std::move(shell)));
}

TPIDLManager::~TPIDLManager() = default;

LPITEMIDLIST TPIDLManager::JoinIDLists(LPCITEMIDLIST First, LPCITEMIDLIST Second) {
  return shell_->JoinIDLists(First, Second);
}

LPITEMIDLIST TPIDLManager::CopyIDList(LPCITEMIDLIST List) { return shell_->CopyIDList(List); }

bool TPIDLManager::IsEmptyIDList(LPCITEMIDLIST List) { return GrovePIDLTools::TPIDLManager::IsEmptyIDList(List); }

LPITEMIDLIST TPIDLManager::NextItem(LPCITEMIDLIST Item) { return GrovePIDLTools::TPIDLManager::NextItem(Item); }

int TPIDLManager::IDListByteSize(LPCITEMIDLIST List) { return GrovePIDLTools::TPIDLManager::IDListByteSize(List); }

void AddIDListCopy(GrovePIDLTools::TPIDLList& List, LPCITEMIDLIST IDList) {
  // Made on the first call and shared by all later ones; a null result is kept too, so a failed
  // Create is not tried again.
  static const std::unique_ptr<TPIDLManager> manager = TPIDLManager::Create();
  // Add still runs without a manager, then with null; otherwise the new copy passes to List and is
  // not freed here.
  List.Add(manager ? manager->CopyIDList(IDList) : nullptr);
}

}  // namespace OLEGrovePIDLTools
