// The shell's folder object and the helpers its units share (not for callers: they use
// ShlObj.h and ShellAPI.h).
#pragma once

#include <string>
#include <vector>

#include "platform/shell/ShellItems.h"
#include "platform/shell/ShlObj.h"

namespace shell {

// One folder of the namespace, by its absolute list.
class ShellFolder final : public ComObject<IShellFolder2, IShellIcon> {
public:
  // A new folder object over a copy of `absolute`; E_INVALIDARG when it names no folder.
  static HRESULT Create(LPCITEMIDLIST absolute, REFIID iid, void** object);

  HRESULT ParseDisplayName(HWND owner, IBindCtx* bind, LPCWSTR name, ULONG* eaten, LPITEMIDLIST* pidl,
                           ULONG* attributes) override;
  HRESULT EnumObjects(HWND owner, DWORD flags, IEnumIDList** list) override;
  HRESULT BindToObject(LPCITEMIDLIST pidl, IBindCtx* bind, REFIID iid, void** object) override;
  HRESULT BindToStorage(LPCITEMIDLIST pidl, IBindCtx* bind, REFIID iid, void** object) override;
  HRESULT CompareIDs(LPARAM lParam, LPCITEMIDLIST first, LPCITEMIDLIST second) override;
  HRESULT CreateViewObject(HWND owner, REFIID iid, void** object) override;
  HRESULT GetAttributesOf(UINT count, LPCITEMIDLIST* items, ULONG* attributes) override;
  HRESULT GetUIObjectOf(HWND owner, UINT count, LPCITEMIDLIST* items, REFIID iid, UINT* reserved,
                        void** object) override;
  HRESULT GetDisplayNameOf(LPCITEMIDLIST pidl, DWORD flags, STRRET* name) override;
  HRESULT SetNameOf(HWND owner, LPCITEMIDLIST pidl, LPCWSTR name, DWORD flags, LPITEMIDLIST* newPidl) override;
  HRESULT GetDefaultColumnState(UINT column, DWORD* state) override;
  HRESULT GetDetailsOf(LPCITEMIDLIST pidl, UINT column, SHELLDETAILS* details) override;
  HRESULT GetIconOf(LPCITEMIDLIST pidl, UINT flags, int* index) override;

protected:
  void* QueryMore(REFIID iid) override;

private:
  ShellFolder(LPITEMIDLIST absolute, FolderPlace place);
  ~ShellFolder() override;
  bool ChildOf(LPCITEMIDLIST pidl, ItemData* item) const;
  bool Resolve(LPCITEMIDLIST pidl, FolderPlace* place, ItemData* item) const;

  LPITEMIDLIST Absolute;
  FolderPlace Place;
};

bool AbsoluteItemsOfPath(const std::string& resolved, std::vector<ItemData>* out);
std::u16string DisplayNameOfItem(const FolderPlace& place, const ItemData& item, DWORD flags);
DWORD AttributesOfItem(const ItemData& item);
std::u16string TypeNameOfItem(const ItemData& item);
// "File Folder", the MIME type's comment when shared-mime-info knows the extension,
// else "<EXT> File" ("File" without an extension).
std::string TypeNameOfFile(const std::string& name, bool folder);
// The English comment of the MIME type of an extension (no dot); empty when unknown.
std::string MimeComment(const std::string& extension);
int CompareItems(int column, const ItemData& a, const ItemData& b);
std::u16string DetailTextOfItem(const FolderPlace& place, const ItemData& item, UINT column);

// Renames without ever replacing what is there: 0, ERROR_ALREADY_EXISTS or the error of
// the rename. A change of letter case alone is done.
DWORD RenameWithoutReplacing(const std::string& from, const std::string& to);

// The drop target of a file-system folder.
HRESULT CreateFolderDropTarget(const std::string& folder, void** object);
// IContextMenu, IDataObject, IDropTarget or IQueryInfo of items (absolute lists) of one
// folder (`parent`, absolute).
HRESULT CreateItemObject(HWND owner, LPCITEMIDLIST parent, const std::vector<LPITEMIDLIST>& items, REFIID iid,
                         void** object);

}  // namespace shell
