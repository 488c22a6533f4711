#include "shell/OLEGrovePIDLTools.h"

#include <cstring>

namespace OLEGrovePIDLTools {

std::unique_ptr<TPIDLManager> TPIDLManager::Create() {
  IMalloc* malloc = nullptr;
  if (FAILED(SHGetMalloc(&malloc)) || !malloc) return nullptr;
  return std::unique_ptr<TPIDLManager>(new TPIDLManager(malloc));
}

TPIDLManager::~TPIDLManager() { malloc_->Release(); }

LPITEMIDLIST TPIDLManager::JoinIDLists(LPCITEMIDLIST First, LPCITEMIDLIST Second) {
  const int firstItems = First ? IDListByteSize(First) - 2 : 0;
  const int secondSize = Second ? IDListByteSize(Second) : 2;
  auto* result = static_cast<std::uint8_t*>(malloc_->Alloc(static_cast<SIZE_T>(firstItems + secondSize)));
  if (!result) return nullptr;
  if (firstItems > 0) std::memcpy(result, First, static_cast<std::size_t>(firstItems));
  if (Second)
    std::memcpy(result + firstItems, Second, static_cast<std::size_t>(secondSize));
  else
    std::memset(result + firstItems, 0, 2);
  return reinterpret_cast<LPITEMIDLIST>(result);
}

LPITEMIDLIST TPIDLManager::CopyIDList(LPCITEMIDLIST List) {
  if (!List) return nullptr;
  const int size = IDListByteSize(List);
  void* copy = malloc_->Alloc(static_cast<SIZE_T>(size));
  if (copy) std::memcpy(copy, List, static_cast<std::size_t>(size));
  return static_cast<LPITEMIDLIST>(copy);
}

bool TPIDLManager::IsEmptyIDList(LPCITEMIDLIST List) { return GrovePIDLTools::TPIDLManager::IsEmptyIDList(List); }

LPITEMIDLIST TPIDLManager::NextItem(LPCITEMIDLIST Item) { return GrovePIDLTools::TPIDLManager::NextItem(Item); }

int TPIDLManager::IDListByteSize(LPCITEMIDLIST List) { return GrovePIDLTools::TPIDLManager::IDListByteSize(List); }

void AddIDListCopy(GrovePIDLTools::TPIDLList& List, LPCITEMIDLIST IDList) {
  static const std::unique_ptr<TPIDLManager> manager = TPIDLManager::Create();
  List.Add(manager ? manager->CopyIDList(IDList) : nullptr);
}

}  // namespace OLEGrovePIDLTools
