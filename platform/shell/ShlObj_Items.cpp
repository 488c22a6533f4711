// What a folder hands out for its items: context menus, data objects, drop targets and
// info tips.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/core/ClipboardFormats.h"
#include "platform/core/Errors.h"
#include "platform/core/GlobalMemory.h"
#include "platform/gui/WinUser.h"
#include "platform/ole/DragDrop.h"
#include "platform/ole/DropFiles.h"
#include "platform/ole/OleClipboard.h"
#include "platform/ole/OleData.h"
#include "platform/core/ScopeGuard.h"
#include "platform/shell/ShellAPI.h"
#include "platform/shell/ShellFolders.h"

namespace {

using shell::ItemData;

// Carries out what a user does with selected items: menu commands, clipboard transfers, drops and
// info tips. CreateItemObject picks the object for the interface asked for, working from absolute
// item lists. Cut and copy put a data object on the clipboard; paste and drop read paths back
// through ItemsDroppedPaths and hand them to ItemsTransfer, which makes links or runs a shell file
// operation. The menu works out the paths and shared attributes of its items once, when it is
// built, and Allowed checks each command against them both when showing and when running it.
const char* const ItemVerbs[] = {"open", "cut", "copy", "paste", "delete", "rename", "properties", "link"};
const char* const ItemMenuTexts[] = {"&Open",   "Cu&t",    "&Copy",       "&Paste",
                                     "&Delete", "Rena&me", "P&roperties", "Create &Shortcut"};
const char* const ItemHelpTexts[] = {"Opens the selected items.",
                                     "Moves the selected items to the clipboard.",
                                     "Copies the selected items to the clipboard.",
                                     "Puts the clipboard's items here.",
                                     "Deletes the selected items.",
                                     "Renames the selected item.",
                                     "Shows the properties of the selected items.",
                                     "Creates shortcuts to the selected items."};
// The values index the verb, text and help tables above and are also the offsets added to the
// menu's first id, so all four must keep one order. The order on screen is set apart, in
// ItemMenuOrder.
enum ItemCommand { CmdOpen, CmdCut, CmdCopy, CmdPaste, CmdDelete, CmdRename, CmdProperties, CmdLink, CmdCount };
// The menu's order; the shortcut item and the properties stand apart behind separators.
constexpr ItemCommand ItemMenuOrder[] = {CmdOpen,   CmdCut,    CmdCopy, CmdPaste,
                                         CmdDelete, CmdRename, CmdLink, CmdProperties};

// Registering a name again gives the same id, so these can be called each time without keeping the
// value.
UINT ItemsIdListFormat() { return RegisterClipboardFormatA("Shell IDList Array"); }
UINT ItemsPreferredEffectFormat() { return RegisterClipboardFormatA("Preferred DropEffect"); }
UINT ItemsPerformedEffectFormat() { return RegisterClipboardFormatA("Performed DropEffect"); }

std::string ItemsBytesOfGlobal(HGLOBAL h) {
  const SIZE_T size = GlobalSize(h);
  const void* p = GlobalLock(h);
  // The bytes are copied out under the lock, so the result outlives the handle. An empty block or
  // a failed lock gives an empty string.
  std::string out = p && size ? std::string(static_cast<const char*>(p), size) : std::string();
  GlobalUnlock(h);
  return out;
}

std::string ItemsDword(DWORD value) { return std::string(reinterpret_cast<const char*>(&value), 4); }

// The bytes of one format of a data object; empty when it has none.
std::string ItemsDataBytes(IDataObject* data, UINT format) {
  FORMATETC f;
  f.cfFormat = static_cast<CLIPFORMAT>(format);
  STGMEDIUM m;
  if (!data || data->GetData(&f, &m) != S_OK) return {};
  std::string bytes = m.tymed == TYMED_HGLOBAL ? ItemsBytesOfGlobal(m.hGlobal) : std::string();
  // Runs for every kind of medium GetData returned, also the ones whose bytes are not read.
  ReleaseStgMedium(&m);
  return bytes;
}

// The "Shell IDList Array" block: the count, count + 1 offsets, the parent's absolute
// list, then each item's list relative to it.
std::string ItemsIdListArray(LPCITEMIDLIST parent, const std::vector<LPITEMIDLIST>& items) {
  std::vector<std::string> lists;
  lists.emplace_back(reinterpret_cast<const char*>(parent), ILGetSize(parent));
  for (LPITEMIDLIST item : items) {
    // The items are absolute lists; this gives the part after the parent, inside the item's own
    // memory, so there is nothing to free.
    LPCITEMIDLIST rest = ILFindChild(parent, item);
    lists.emplace_back(reinterpret_cast<const char*>(rest), ILGetSize(rest));
  }
  std::string out;
  const UINT count = static_cast<UINT>(items.size());
  out += ItemsDword(count);
  // The header is one count plus count + 1 offsets, four bytes each. Two items make it 16 bytes,
  // so a parent list of 46 bytes starts at 16 and the first item at 62.
  UINT offset = 4 * (count + 2);
  for (const std::string& l : lists) {
    out += ItemsDword(offset);
    offset += static_cast<UINT>(l.size());
  }
  for (const std::string& l : lists) out += l;
  return out;
}

// Paths of a "Shell IDList Array" block, every list checked before use.
std::vector<std::string> ItemsPathsOfIdListArray(const std::string& block) {
  std::vector<std::string> out;
  // Eight bytes hold the count and the parent's offset. Without them the subtraction in the count
  // check below could wrap.
  if (block.size() < 8) return out;
  UINT count = 0;
  std::memcpy(&count, block.data(), 4);
  // Compares with the offset slots that fit, less the parent's: a block of 16 bytes has 12 / 4 - 1
  // = 2 at most. Dividing the size, instead of multiplying the count, keeps a huge count from
  // overflowing.
  if (count > (block.size() - 4) / 4 - 1) return out;
  auto listAt = [&](UINT index) -> std::string {
    UINT offset = 0;
    std::memcpy(&offset, block.data() + 4 + 4 * index, 4);
    if (offset >= block.size()) return {};
    // ILValidate gets only the bytes left after the offset and returns the list's true length, so
    // each copy ends at its own terminator.
    const UINT size = ILValidate(block.data() + offset, block.size() - offset);
    return size ? block.substr(offset, size) : std::string();
  };
  const std::string parent = listAt(0);
  if (parent.empty()) return {};
  for (UINT i = 1; i <= count; ++i) {
    const std::string child = listAt(i);
    if (child.empty()) return {};
    LPITEMIDLIST full =
        ILCombine(reinterpret_cast<LPCITEMIDLIST>(parent.data()), reinterpret_cast<LPCITEMIDLIST>(child.data()));
    const std::string path = ShellPathOfIDList(full);
    ILFree(full);
    // One item without a path empties the whole result, so a transfer never runs on part of a
    // selection.
    if (path.empty()) return {};
    out.push_back(path);
  }
  return out;
}

std::vector<std::string> ItemsDroppedPaths(IDataObject* data) {
  // A file drop is preferred because it carries the paths ready made; the ID list block is read
  // only when there is none.
  std::string drop = ItemsDataBytes(data, CF_HDROP);
  if (!drop.empty()) {
    // ReadDropFiles works on a global handle, so the bytes go into a block of our own, freed once
    // the names are read.
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, drop.size());
    std::memcpy(GlobalLock(h), drop.data(), drop.size());
    GlobalUnlock(h);
    std::vector<std::string> out;
    for (const std::u16string& name : ReadDropFiles(h)) out.push_back(shell::Narrow(name));
    GlobalFree(h);
    return out;
  }
  return ItemsPathsOfIdListArray(ItemsDataBytes(data, ItemsIdListFormat()));
}

// Builds the list form SHFileOperationW expects: a null after each path and one more at the end,
// so "/a" and "/b" become /a, null, /b, null, null.
std::u16string ItemsPathList(const std::vector<std::string>& paths) {
  std::u16string out;
  for (const std::string& p : paths) out += shell::Widen(p) + u'\0';
  return out + u'\0';
}

dev_t ItemsDevice(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_dev : static_cast<dev_t>(-1);
}

// Moves, copies or links `paths` into `folder`; the effect done, DROPEFFECT_NONE on failure.
DWORD ItemsTransfer(HWND owner, const std::vector<std::string>& paths, const std::string& folder, DWORD effect) {
  if (paths.empty()) return DROPEFFECT_NONE;
  if (effect == DROPEFFECT_LINK) {
    for (const std::string& p : paths) {
      const std::string name = p.substr(p.rfind('/') + 1);
      if (symlink(p.c_str(), (folder + "/" + name).c_str()) != 0) return DROPEFFECT_NONE;
    }
    return DROPEFFECT_LINK;
  }
  // The operation holds bare pointers into these strings, so they must live until SHFileOperationW
  // returns.
  const std::u16string from = ItemsPathList(paths), to = ItemsPathList({folder});
  SHFILEOPSTRUCTW op;
  op.hwnd = owner;
  op.wFunc = effect == DROPEFFECT_MOVE ? FO_MOVE : FO_COPY;
  op.pFrom = from.c_str();
  op.pTo = to.c_str();
  op.fFlags = FOF_NOCONFIRMMKDIR;
  // A cancelled operation can still return zero, so the aborted flag is checked as well.
  return SHFileOperationW(&op) == 0 && !op.fAnyOperationsAborted ? effect : DROPEFFECT_NONE;
}

// DragEnter reads the paths once and DragOver reuses them, as it gets no data object and is called
// over and over. DragLeave and Drop clear them, so nothing is carried into the next drag.
class FolderDropTarget final : public ComObject<IDropTarget> {
public:
  explicit FolderDropTarget(std::string folder) : Folder(std::move(folder)) {}
  HRESULT DragEnter(IDataObject* data, DWORD keyState, POINTL, DWORD* effect) override {
    if (!effect) return E_INVALIDARG;
    Paths = ItemsDroppedPaths(data);
    *effect = Choose(keyState, *effect);
    return S_OK;
  }
  HRESULT DragOver(DWORD keyState, POINTL, DWORD* effect) override {
    if (!effect) return E_INVALIDARG;
    *effect = Choose(keyState, *effect);
    return S_OK;
  }
  HRESULT DragLeave() override {
    Paths.clear();
    return S_OK;
  }
  HRESULT Drop(IDataObject* data, DWORD keyState, POINTL, DWORD* effect) override {
    if (!effect) return E_INVALIDARG;
    // Read again from the object actually dropped, so the result does not depend on what DragEnter
    // kept.
    Paths = ItemsDroppedPaths(data);
    const DWORD wanted = Choose(keyState, *effect);
    const DWORD done = wanted == DROPEFFECT_NONE ? DROPEFFECT_NONE : ItemsTransfer(nullptr, Paths, Folder, wanted);
    *effect = done;
    if (data && done != DROPEFFECT_NONE) {
      // The source learns what was done (a move needs no delete of its own).
      HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 4);
      std::memcpy(GlobalLock(h), &done, 4);
      GlobalUnlock(h);
      FORMATETC f;
      f.cfFormat = static_cast<CLIPFORMAT>(ItemsPerformedEffectFormat());
      STGMEDIUM m;
      m.tymed = TYMED_HGLOBAL;
      m.hGlobal = h;
      // TRUE hands the memory to the data object, but only if it accepts it; after a refusal the
      // block is still ours to free.
      if (data->SetData(&f, &m, TRUE) != S_OK) GlobalFree(h);
    }
    Paths.clear();
    return S_OK;
  }

private:
  // Ctrl+Shift links, Ctrl copies, Shift moves; plainly, a move on one volume and a
  // copy across volumes. Limited to what the source allows.
  DWORD Choose(DWORD keyState, DWORD allowed) const {
    if (Paths.empty()) return DROPEFFECT_NONE;
    // Refuses a folder dropped on itself or anywhere beneath itself. The added slash limits the
    // match to whole names: "/a/b" blocks "/a/b/c" but not "/a/bc".
    for (const std::string& p : Paths)
      if (p == Folder || Folder.rfind(p + "/", 0) == 0) return DROPEFFECT_NONE;  // into itself
    DWORD wanted;
    const bool ctrl = keyState & MK_CONTROL, shift = keyState & MK_SHIFT;
    if (ctrl && shift) wanted = DROPEFFECT_LINK;
    else if (ctrl) wanted = DROPEFFECT_COPY;
    else if (shift) wanted = DROPEFFECT_MOVE;
    else wanted = ItemsDevice(Paths[0]) == ItemsDevice(Folder) ? DROPEFFECT_MOVE : DROPEFFECT_COPY;
    if (allowed & wanted) return wanted;
    // Only a plain drag may fall back to another effect. On one volume it wants a move, and if the
    // source allows only copying, it copies. With a key held, an effect the source does not allow
    // gives none.
    if (!ctrl && !shift) {
      for (DWORD e : {DROPEFFECT_COPY, DROPEFFECT_MOVE, DROPEFFECT_LINK})
        if (allowed & e) return e;
    }
    return DROPEFFECT_NONE;
  }

  std::string Folder;
  std::vector<std::string> Paths;
};

class ItemInfoTip final : public ComObject<IQueryInfo> {
public:
  explicit ItemInfoTip(std::u16string tip) : Tip(std::move(tip)) {}
  HRESULT GetInfoTip(DWORD, LPWSTR* tip) override {
    if (!tip) return E_POINTER;
    *tip = shell::TaskString(Tip);
    return *tip ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT GetInfoFlags(DWORD* flags) override {
    if (flags) *flags = 0;
    return S_OK;
  }

private:
  std::u16string Tip;
};

IDataObject* ItemsDataObject(LPCITEMIDLIST parent, const std::vector<LPITEMIDLIST>& items, DWORD preferred) {
  std::vector<std::u16string> paths;
  for (LPITEMIDLIST item : items) {
    const std::string p = ShellPathOfIDList(item);
    if (!p.empty()) paths.push_back(shell::Widen(p));
  }
  std::map<UINT, std::string> blocks;
  // The file drop is offered only when every item has a path; otherwise a receiver would take a
  // shorter list for the whole selection.
  if (paths.size() == items.size()) {
    HDROP drop = CreateDropFilesW(paths);
    if (drop) {
      blocks[CF_HDROP] = ItemsBytesOfGlobal(drop);
      GlobalFree(drop);
    }
  }
  blocks[ItemsIdListFormat()] = ItemsIdListArray(parent, items);
  blocks[ItemsPreferredEffectFormat()] = ItemsDword(preferred);
  return CreateBlockDataObject(std::move(blocks));
}

// Keeps its own copies of the lists, so the caller may free its lists once the constructor
// returns.
class ItemContextMenu final : public ComObject<IContextMenu3> {
public:
  ItemContextMenu(LPCITEMIDLIST parent, const std::vector<LPITEMIDLIST>& items) : Parent(ILClone(parent)) {
    for (LPITEMIDLIST item : items) {
      Items.push_back(ILClone(item));
      Paths.push_back(ShellPathOfIDList(item));
      ItemData data;
      shell::DecodeItem(&ILFindLastID(item)->mkid, &data);
      // Keeps only the attributes that all items share: one item that cannot be deleted takes
      // Delete away from the whole selection.
      Attributes &= shell::AttributesOfItem(data);
    }
  }

  HRESULT QueryContextMenu(HMENU menu, UINT index, UINT first, UINT last, UINT flags) override {
    if (flags & CMF_DEFAULTONLY) {
      if (!Allowed(CmdOpen) || first > last) return S_OK;
      InsertMenuA(menu, index, MF_BYPOSITION | MF_STRING, first + CmdOpen, ItemMenuTexts[CmdOpen]);
      SetMenuDefaultItem(menu, first + CmdOpen, FALSE);
      // The result is not a plain success code: it is the highest command offset used plus one,
      // which tells the caller where free ids begin. Open is 0, so this returns 1.
      return static_cast<HRESULT>(CmdOpen + 1);
    }
    UINT at = index;
    UINT highest = 0;
    for (ItemCommand c : ItemMenuOrder) {
      // Commands that are not allowed are left out, not greyed. The ids of the others don't shift,
      // since each is first plus its enum value.
      if (!Allowed(c) || first + c > last) continue;
      // The test on the position keeps a separator from becoming the first entry this menu adds.
      if ((c == CmdLink || c == CmdProperties) && at > index)
        InsertMenuA(menu, at++, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
      InsertMenuA(menu, at++, MF_BYPOSITION | MF_STRING, first + c, ItemMenuTexts[c]);
      // A maximum is needed because the menu order is not the enum order: Create Shortcut (7)
      // comes before Properties (6), and the result must still be 8.
      highest = std::max<UINT>(highest, c + 1);
    }
    if (Allowed(CmdOpen)) SetMenuDefaultItem(menu, first + CmdOpen, FALSE);
    return static_cast<HRESULT>(highest);
  }

  HRESULT InvokeCommand(CMINVOKECOMMANDINFO* info) override {
    if (!info) return E_INVALIDARG;
    // The wide fields exist only in the longer structure, so both the flag and the size must vouch
    // for them before the cast.
    const bool wide = (info->fMask & CMIC_MASK_UNICODE) && info->cbSize >= sizeof(CMINVOKECOMMANDINFOEX);
    const auto* ex = wide ? static_cast<CMINVOKECOMMANDINFOEX*>(info) : nullptr;
    int command = -1;
    const std::uintptr_t raw =
        reinterpret_cast<std::uintptr_t>(wide && ex->lpVerbW ? reinterpret_cast<LPCSTR>(ex->lpVerbW) : info->lpVerb);
    // The verb is either a command offset or a pointer to a name, told apart by value. With a
    // first id of 100, choosing Copy (id 102) arrives here as 2.
    if (raw < 0x10000) {
      command = static_cast<int>(raw);
    } else {
      const std::string verb = wide && ex->lpVerbW ? shell::Narrow(ex->lpVerbW) : std::string(info->lpVerb);
      for (int c = 0; c < CmdCount; ++c)
        if (shell::SameNameIgnoringCase(verb, ItemVerbs[c])) command = c;
    }
    // A verb can be sent without the menu having been shown, so the check is repeated here. An
    // unknown name leaves -1 and is refused too.
    if (command < 0 || command >= CmdCount || !Allowed(command)) return E_INVALIDARG;
    std::string parameters;
    if (wide && ex->lpParametersW) parameters = shell::Narrow(ex->lpParametersW);
    else if (info->lpParameters) parameters = info->lpParameters;
    return Run(command, info->hwnd, parameters, info->fMask);
  }

  HRESULT GetCommandString(UINT_PTR command, UINT type, UINT*, LPSTR name, UINT size) override {
    if (command >= CmdCount) return E_INVALIDARG;
    if (type == GCS_VALIDATEA || type == GCS_VALIDATEW) return Allowed(static_cast<int>(command)) ? S_OK : S_FALSE;
    if (!name || size == 0) return E_INVALIDARG;
    const bool help = type == GCS_HELPTEXTA || type == GCS_HELPTEXTW;
    const std::string text = help ? ItemHelpTexts[command] : ItemVerbs[command];
    if (type & GCS_UNICODE) {
      // The size counts characters, and one is kept for the closing null: with a size of 5,
      // "rename" becomes "rena".
      const std::u16string w = shell::Widen(text).substr(0, size - 1);
      auto* out = reinterpret_cast<char16_t*>(name);
      std::copy(w.begin(), w.end(), out);
      out[w.size()] = 0;
    } else {
      const std::string cut = text.substr(0, size - 1);
      std::memcpy(name, cut.c_str(), cut.size() + 1);
    }
    return S_OK;
  }

  // The menu holds only plain text entries and separators, which the system draws itself, so its
  // messages need no work.
  HRESULT HandleMenuMsg(UINT, WPARAM, LPARAM) override { return S_OK; }
  HRESULT HandleMenuMsg2(UINT, WPARAM, LPARAM, LRESULT* result) override {
    if (result) *result = 0;
    return S_OK;
  }

protected:
  void* QueryMore(REFIID iid) override {
    if (iid == IID_IContextMenu) return static_cast<IContextMenu*>(this);
    if (iid == IID_IContextMenu2) return static_cast<IContextMenu2*>(this);
    return nullptr;
  }

private:
  // Private, so the menu can't be deleted directly or live on the stack; it goes with its last
  // reference and frees its list copies then.
  ~ItemContextMenu() override {
    ILFree(Parent);
    for (LPITEMIDLIST item : Items) ILFree(item);
  }

  // True only when every item has a path and there is at least one, so commands that pass this
  // test may use Paths[0].
  bool HasPaths() const {
    for (const std::string& p : Paths)
      if (p.empty()) return false;
    return !Paths.empty();
  }

  bool Allowed(int command) const {
    switch (command) {
      case CmdOpen: return HasPaths();
      case CmdCut: return HasPaths() && (Attributes & SFGAO_CANMOVE);
      case CmdCopy: return HasPaths() && (Attributes & SFGAO_CANCOPY);
      case CmdPaste:
        return Items.size() == 1 && HasPaths() && (Attributes & SFGAO_FOLDER) && (Attributes & SFGAO_FILESYSTEM);
      case CmdDelete: return HasPaths() && (Attributes & SFGAO_CANDELETE);
      // Rename needs no path because it works through the parent folder and the item's list. It
      // takes one name, so it needs exactly one item.
      case CmdRename: return Items.size() == 1 && (Attributes & SFGAO_CANRENAME);
      case CmdProperties: return HasPaths() && (Attributes & SFGAO_HASPROPSHEET);
      case CmdLink: return HasPaths() && (Attributes & SFGAO_CANLINK);
      default: return false;
    }
  }

  HRESULT Run(int command, HWND owner, const std::string& parameters, DWORD mask) {
    switch (command) {
      case CmdOpen:
        for (const std::string& p : Paths) {
          const std::u16string file = shell::Widen(p);
          SHELLEXECUTEINFOW sei;
          sei.hwnd = owner;
          sei.lpFile = file.c_str();
          if (!ShellExecuteExW(&sei)) return HRESULT_FROM_WIN32(GetLastError());
        }
        return S_OK;
      case CmdCut:
      case CmdCopy: {
        IDataObject* data =
            ItemsDataObject(Parent, Items, command == CmdCut ? DROPEFFECT_MOVE : DROPEFFECT_COPY | DROPEFFECT_LINK);
        const HRESULT hr = OleSetClipboard(data);
        // Drops only our own reference; the clipboard holds its own for as long as it offers the
        // data. No file is touched until something is pasted.
        data->Release();
        return hr;
      }
      case CmdPaste: {
        IDataObject* data = nullptr;
        if (FAILED(OleGetClipboard(&data)) || !data) return E_FAIL;
        // A question answered by raising (the program's dialogs may) still lets go of it.
        auto release = core::OnScopeExit([data] { data->Release(); });
        const std::vector<std::string> paths = ItemsDroppedPaths(data);
        const std::string preferred = ItemsDataBytes(data, ItemsPreferredEffectFormat());
        // Copying is the default when the source states no preference, since it leaves the
        // originals in place.
        DWORD effect = DROPEFFECT_COPY;
        if (preferred.size() >= 4) {
          std::memcpy(&effect, preferred.data(), 4);
          // The preference may combine several bits. Our Copy stores copy and link together, which
          // has no move bit and so becomes a plain copy; Cut stores move.
          effect = (effect & DROPEFFECT_MOVE) ? DROPEFFECT_MOVE : DROPEFFECT_COPY;
        }
        const DWORD done = ItemsTransfer(owner, paths, Paths[0], effect);
        // Items cut and pasted are gone from where they were: the clipboard no longer holds them.
        if (done == DROPEFFECT_MOVE) OleSetClipboard(nullptr);
        return done != DROPEFFECT_NONE ? S_OK : E_FAIL;
      }
      case CmdDelete: {
        const std::u16string from = ItemsPathList(Paths);
        SHFILEOPSTRUCTW op;
        op.hwnd = owner;
        op.wFunc = FO_DELETE;
        op.pFrom = from.c_str();
        // Asks for a delete that can be undone, and leaves out the confirmation only when the
        // caller wanted no interface.
        op.fFlags = FOF_ALLOWUNDO | ((mask & CMIC_MASK_FLAG_NO_UI) ? FOF_NOCONFIRMATION : 0);
        const int e = SHFileOperationW(&op);
        return e == 0 && !op.fAnyOperationsAborted ? S_OK
                                                   : HRESULT_FROM_WIN32(e ? static_cast<DWORD>(e) : ERROR_CANCELLED);
      }
      case CmdRename: {
        // The new name comes as the command's parameters; a view that edits names in
        // place calls SetNameOf itself.
        if (parameters.empty()) return HRESULT_FROM_WIN32(ERROR_INVALID_NAME);
        // Renaming goes through the folder object, so the menu and a view's in-place editing share
        // the same SetNameOf. It wants a list relative to the parent, hence ILFindChild.
        IShellFolder* folder = nullptr;
        if (FAILED(shell::ShellFolder::Create(Parent, IID_IShellFolder, reinterpret_cast<void**>(&folder))))
          return E_FAIL;
        const std::u16string name = shell::Widen(parameters);
        const HRESULT hr =
            folder->SetNameOf(owner, ILFindChild(Parent, Items[0]), name.c_str(), SHGDN_INFOLDER, nullptr);
        folder->Release();
        return hr;
      }
      case CmdProperties: return ShowShellProperties(owner, Paths) ? S_OK : HRESULT_FROM_WIN32(GetLastError());
      case CmdLink:
        // Shortcuts are symbolic links beside their items.
        for (const std::string& p : Paths) {
          const std::size_t slash = p.rfind('/');
          // The slash stays with the folder part: "/docs/a.txt" gets the link "/docs/Link to
          // a.txt".
          const std::string link = p.substr(0, slash + 1) + "Link to " + p.substr(slash + 1);
          if (symlink(p.c_str(), link.c_str()) != 0) return HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);
        }
        return S_OK;
      default: return E_INVALIDARG;
    }
  }

  LPITEMIDLIST Parent;
  std::vector<LPITEMIDLIST> Items;
  // Runs parallel to Items, with an empty string for an item that has no path.
  std::vector<std::string> Paths;
  // Starts with all bits set, so that the first item's attributes pass through the AND in the
  // constructor unchanged.
  DWORD Attributes = 0xFFFFFFFF;
};

}  // namespace

namespace shell {

HRESULT CreateFolderDropTarget(const std::string& folder, void** object) {
  *object = static_cast<IDropTarget*>(new FolderDropTarget(folder));
  return S_OK;
}

HRESULT CreateItemObject(HWND, LPCITEMIDLIST parent, const std::vector<LPITEMIDLIST>& items, REFIID iid,
                         void** object) {
  if (iid == IID_IContextMenu || iid == IID_IContextMenu2 || iid == IID_IContextMenu3) {
    // Adopt takes over the reference the new object starts with. QueryInterface adds the caller's,
    // so the object survives when the ComPtr lets go, and is destroyed if the query fails.
    ComPtr<ItemContextMenu> menu = ComPtr<ItemContextMenu>::Adopt(new ItemContextMenu(parent, items));
    return menu->QueryInterface(iid, object);
  }
  if (iid == IID_IDataObject) {
    *object = ItemsDataObject(parent, items, DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK);
    return S_OK;
  }
  if (iid == IID_IDropTarget) {
    if (items.size() != 1) return E_INVALIDARG;
    FolderPlace place;
    // Only a real directory can take files. The desktop's own list, the computer and the trash
    // resolve to other places and get no drop target.
    if (!PlaceOfFolder(items[0], &place) || place.Where != FolderPlace::FileSystem) return E_NOINTERFACE;
    return CreateFolderDropTarget(place.Path, object);
  }
  if (iid == IID_IQueryInfo) {
    if (items.size() != 1) return E_INVALIDARG;
    ItemData item;
    if (!DecodeItem(&ILFindLastID(items[0])->mkid, &item)) return E_INVALIDARG;
    FolderPlace place;
    PlaceOfFolder(parent, &place);
    std::u16string tip = u"Type: " + TypeNameOfItem(item);
    const std::u16string size = DetailTextOfItem(place, item, 1);
    // A line is added only when there is text for it, so the tip has no label without a value.
    if (!size.empty()) tip += u"\nSize: " + size;
    const std::u16string date = DetailTextOfItem(place, item, 3);
    if (!date.empty()) tip += u"\nDate Modified: " + date;
    *object = static_cast<IQueryInfo*>(new ItemInfoTip(tip));
    return S_OK;
  }
  return E_NOINTERFACE;
}

}  // namespace shell
