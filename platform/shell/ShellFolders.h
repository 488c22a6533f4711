// The shell's folder object and the helpers its units share (not for callers: they use
// ShlObj.h and ShellAPI.h). Any thread; the helpers are pure over their arguments or read
// the file system, answer failure by result and raise nothing but std::bad_alloc.
#pragma once

#include <string>
#include <vector>

#include "platform/shell/ShellItems.h"
#include "platform/shell/ShlObj.h"

namespace shell {

// One folder of the namespace, by its absolute list, which it owns (a copy). Made only
// through Create; reference counted. Its calls are those of IShellFolder (ShlObj.h).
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

// The absolute items of an existing path (already resolved): below Home when it lies
// there, else below its volume in Computer; false when nothing is there.
bool AbsoluteItemsOfPath(const std::string& resolved, std::vector<ItemData>* out);
// An item's name as SHGDN flags ask: for parsing, its path (or "::{CLSID}" of a virtual
// folder) unless SHGDN_INFOLDER; otherwise the name shown ("Home", "File System", …).
std::u16string DisplayNameOfItem(const FolderPlace& place, const ItemData& item, DWORD flags);
// The SFGAO_ attributes of an item from its snapshot (no file read).
DWORD AttributesOfItem(const ItemData& item);
// "System Folder", "Local Disk", or TypeNameOfFile of the name.
std::u16string TypeNameOfItem(const ItemData& item);
// "File Folder", the MIME type's comment when shared-mime-info knows the extension,
// else "<EXT> File" ("File" without an extension).
std::string TypeNameOfFile(const std::string& name, bool folder);
// The English comment of the MIME type of an extension (no dot); empty when unknown.
std::string MimeComment(const std::string& extension);
// The order of two siblings by a column (0 name, 1 size, 2 type, 3 modified): the
// desktop's fixed places first, then folders before files, then the column, then the
// names ignoring case. Negative, 0 or positive.
int CompareItems(int column, const ItemData& a, const ItemData& b);
// The text of a details column: name, size in KB (empty for folders), type, local
// "YYYY-MM-DD hh:mm"; empty past the fourth column.
std::u16string DetailTextOfItem(const FolderPlace& place, const ItemData& item, UINT column);

// Renames without ever replacing what is there: 0, ERROR_ALREADY_EXISTS or the error of
// the rename. A change of letter case alone is done.
DWORD RenameWithoutReplacing(const std::string& from, const std::string& to);

// The drop target of a file-system folder (one reference for the caller in *object).
HRESULT CreateFolderDropTarget(const std::string& folder, void** object);
// IContextMenu, IDataObject, IDropTarget or IQueryInfo of items (absolute lists) of one
// folder (`parent`, absolute).
HRESULT CreateItemObject(HWND owner, LPCITEMIDLIST parent, const std::vector<LPITEMIDLIST>& items, REFIID iid,
                         void** object);

}  // namespace shell
