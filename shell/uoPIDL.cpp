// Parsing paths into ID lists through the desktop folder, binding a list to its folder and walking
// lists.
#include "shell/uoPIDL.h"

#include "platform/core/CodePages.h"
#include "shell/GrovePIDLTools.h"

namespace uoPIDL {

LPITEMIDLIST ParsePathToIDList(const std::string& Path) {
  IShellFolder* desktop = nullptr;
  if (FAILED(SHGetDesktopFolder(&desktop)) || !desktop) return nullptr;
  LPITEMIDLIST list = ParseRelativeIDList(desktop, Path);
  desktop->Release();
  return list;
}

void BindToFolder(LPCITEMIDLIST IDList, IShellFolder*& Folder) {
  Folder = nullptr;
  if (!IDList) return;
  IShellFolder* desktop = nullptr;
  if (FAILED(SHGetDesktopFolder(&desktop)) || !desktop) return;
  // The desktop binds no list to itself: the empty list is the desktop.
  if (GrovePIDLTools::TPIDLManager::IsEmptyIDList(IDList)) {
    Folder = desktop;
    return;
  }
  void* folder = nullptr;
  if (SUCCEEDED(desktop->BindToObject(IDList, nullptr, IID_IShellFolder, &folder)))
    Folder = static_cast<IShellFolder*>(folder);
  desktop->Release();
}

LPITEMIDLIST ParseRelativeIDList(IShellFolder* Folder, const std::string& Name) {
  if (!Folder) return nullptr;
  const std::u16string wide = AnsiToWide(Name);
  LPITEMIDLIST list = nullptr;
  ULONG eaten = 0;
  if (FAILED(Folder->ParseDisplayName(nullptr, nullptr, wide.c_str(), &eaten, &list, nullptr))) return nullptr;
  return list;
}

int IDListSize(LPCITEMIDLIST IDList) { return GrovePIDLTools::TPIDLManager::IDListByteSize(IDList); }

LPITEMIDLIST NextItemID(LPCITEMIDLIST IDList) {
  return IDList ? GrovePIDLTools::TPIDLManager::NextItem(IDList) : nullptr;
}

}  // namespace uoPIDL
