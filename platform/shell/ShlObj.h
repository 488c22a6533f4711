// The shell namespace over the file system: item ID lists, the special folders, folder
// objects (IShellFolder/IShellFolder2), their enumerators and the ID list helpers.
//
// Layout: the desktop root (the empty list) holds Home ($HOME), Computer ("/" and the
// mounted volumes), the Trash, then the items of the XDG desktop folder. Every other
// folder is a file-system folder below Home, a volume or the desktop folder. Virtual
// folders parse as "::{CLSID}" of their classic twins.
//
// Every list handed out is allocated with the task allocator (CoTaskMemAlloc) and owned
// by the caller. Items carry a snapshot of what the folder knew when it made them, so
// SHGetDataFromIDList reads no file. All calls are safe from any thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/Com.h"
#include "platform/core/Files.h"
#include "platform/core/WinTypes.h"

struct HWND__;
using HWND = HWND__*;
using LPARAM = std::intptr_t;
using WPARAM = std::uintptr_t;
using LRESULT = std::intptr_t;
using UINT_PTR = std::uintptr_t;
struct HMENU__;
using HMENU = HMENU__*;

// --- Item ID lists ---

// An item's bytes and a list of them, ended by an item of size 0. Lists are plain byte
// blocks: whoever allocated one frees it (ILFree), and lists from outside are checked
// with ILValidate before use.
#pragma pack(push, 1)
struct SHITEMID {
  WORD cb;  // bytes of this item, these two included
  BYTE abID[1];  // cb - 2 bytes of payload
};
struct ITEMIDLIST {
  SHITEMID mkid;
};
#pragma pack(pop)
using LPITEMIDLIST = ITEMIDLIST*;
using LPCITEMIDLIST = const ITEMIDLIST*;
using PIDLIST_ABSOLUTE = ITEMIDLIST*;
using PCIDLIST_ABSOLUTE = const ITEMIDLIST*;
using PCUITEMID_CHILD = const ITEMIDLIST*;

// The task allocator as IMalloc (a new reference).
HRESULT SHGetMalloc(IMalloc** malloc);

// Bytes of the list, the terminator included; 0 for null.
UINT ILGetSize(LPCITEMIDLIST pidl);
// The item after this one; null at the terminator or for null.
LPITEMIDLIST ILGetNext(LPCITEMIDLIST pidl);
// The last item (the list itself when it has one item or none); null for null.
LPITEMIDLIST ILFindLastID(LPCITEMIDLIST pidl);
// Cuts the last item in place; FALSE when the list was already empty (or null).
BOOL ILRemoveLastID(LPITEMIDLIST pidl);
// A copy / the two lists joined / a list of the first item alone (task allocator);
// null for null (ILCombine takes a null side as empty) or when memory runs out.
LPITEMIDLIST ILClone(LPCITEMIDLIST pidl);
LPITEMIDLIST ILCloneFirst(LPCITEMIDLIST pidl);
LPITEMIDLIST ILCombine(LPCITEMIDLIST first, LPCITEMIDLIST second);
// Frees a list from the task allocator (null: nothing).
void ILFree(LPITEMIDLIST pidl);
// Equal items, byte for byte in what names them (kind and name; names of file-system
// items compare as the file system does, exactly). FALSE when either is null.
BOOL ILIsEqual(LPCITEMIDLIST first, LPCITEMIDLIST second);
// TRUE when `parent` is an ancestor of `child` (immediate: its parent). The desktop root
// is everything's ancestor. FALSE when either is null.
BOOL ILIsParent(LPCITEMIDLIST parent, LPCITEMIDLIST child, BOOL immediate);
// The part of `child` after `parent`'s items, when `parent` is an ancestor; else null.
// Points into `child` (no copy).
LPITEMIDLIST ILFindChild(LPCITEMIDLIST parent, LPCITEMIDLIST child);

// Checks that `size` bytes hold a whole ID list whose items all decode; the list's size
// (terminator included) or 0 when they do not. Lists from outside (a drop, a stream) go
// through this before any other call.
UINT ILValidate(const void* bytes, std::size_t size);

// The file-system path of an absolute list (MAX_PATH characters with the NUL); FALSE for
// a virtual folder (Computer, the Trash) and an empty buffer then.
BOOL SHGetPathFromIDListA(LPCITEMIDLIST pidl, LPSTR path);
BOOL SHGetPathFromIDListW(LPCITEMIDLIST pidl, LPWSTR path);
// The path of any length; empty for a virtual folder or a bad list.
std::string ShellPathOfIDList(LPCITEMIDLIST pidl);

// --- Special folders ---

inline constexpr int CSIDL_DESKTOP = 0x0000, CSIDL_CONTROLS = 0x0003, CSIDL_PRINTERS = 0x0004, CSIDL_PERSONAL = 0x0005,
                     CSIDL_FAVORITES = 0x0006, CSIDL_BITBUCKET = 0x000A, CSIDL_DESKTOPDIRECTORY = 0x0010,
                     CSIDL_DRIVES = 0x0011, CSIDL_NETWORK = 0x0012, CSIDL_TEMPLATES = 0x0015, CSIDL_HISTORY = 0x0022;

// Desktop (0), Home (5), Computer (17), Trash (10), desktop folder (16), templates (21,
// when the XDG templates folder exists). Any other folder: E_FAIL and null.
HRESULT SHGetSpecialFolderLocation(HWND owner, int csidl, LPITEMIDLIST* pidl);

// The classic identities of the virtual folders, as "::{…}" parses them.
inline constexpr CLSID CLSID_MyComputer = {
    0x20D04FE0, 0x3AEA, 0x1069, {0xA2, 0xD8, 0x08, 0x00, 0x2B, 0x30, 0x30, 0x9D}};
inline constexpr CLSID CLSID_RecycleBin = {
    0x645FF040, 0x5081, 0x101B, {0x9F, 0x08, 0x00, 0xAA, 0x00, 0x2F, 0x95, 0x4E}};
inline constexpr CLSID CLSID_MyDocuments = {
    0x450D8FBA, 0xAD25, 0x11D0, {0x98, 0xA8, 0x08, 0x00, 0x36, 0x1B, 0x11, 0x03}};

// --- Folder objects ---

inline constexpr IID IID_IShellFolder = {0x000214E6, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IShellFolder2 = {0x93F2F68C, 0x1D1B, 0x11D3, {0xA3, 0x0E, 0x00, 0xC0, 0x4F, 0x79, 0xAB, 0xD1}};
inline constexpr IID IID_IEnumIDList = {0x000214F2, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IShellIcon = {0x000214E5, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IQueryInfo = {0x00021500, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IShellDetails = {0x000214EC, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// SHGDN flags.
inline constexpr DWORD SHGDN_NORMAL = 0x0, SHGDN_INFOLDER = 0x1, SHGDN_FOREDITING = 0x1000,
                       SHGDN_FORADDRESSBAR = 0x4000, SHGDN_FORPARSING = 0x8000;
// SHCONTF flags.
inline constexpr DWORD SHCONTF_FOLDERS = 0x20, SHCONTF_NONFOLDERS = 0x40, SHCONTF_INCLUDEHIDDEN = 0x80;
// SFGAO attributes.
inline constexpr DWORD SFGAO_CANCOPY = 0x1, SFGAO_CANMOVE = 0x2, SFGAO_CANLINK = 0x4, SFGAO_CANRENAME = 0x10,
                       SFGAO_CANDELETE = 0x20, SFGAO_HASPROPSHEET = 0x40, SFGAO_DROPTARGET = 0x100,
                       SFGAO_LINK = 0x10000, SFGAO_SHARE = 0x20000, SFGAO_READONLY = 0x40000, SFGAO_GHOSTED = 0x80000,
                       SFGAO_NONENUMERATED = 0x100000, SFGAO_NEWCONTENT = 0x200000, SFGAO_REMOVABLE = 0x2000000,
                       SFGAO_FILESYSANCESTOR = 0x10000000, SFGAO_FOLDER = 0x20000000, SFGAO_FILESYSTEM = 0x40000000,
                       SFGAO_HASSUBFOLDER = 0x80000000;
// Asks the folder to check that the items still exist (answers like any other bit).
inline constexpr DWORD SFGAO_VALIDATE = 0x01000000;

inline constexpr UINT STRRET_WSTR = 0, STRRET_OFFSET = 1, STRRET_CSTR = 2;
// A name a folder returns. The folders here always answer STRRET_WSTR, a string from
// the task allocator the receiver frees.
struct STRRET {
  UINT uType = STRRET_WSTR;
  union {
    LPWSTR pOleStr;
    UINT uOffset;
    char cStr[MAX_PATH];
  };
  STRRET() : pOleStr(nullptr) {}
};
// The text of a STRRET; frees a STRRET_WSTR string. E_INVALIDARG for null.
HRESULT StrRetToStrW(STRRET* strret, LPCITEMIDLIST pidl, LPWSTR* text);
// UTF-16 text of a STRRET without freeing it.
std::u16string ShellStrRetText(const STRRET& strret, LPCITEMIDLIST pidl);

// The children a folder listed when EnumObjects was called (a snapshot; later changes
// are not seen). E_POINTER for a missing out-parameter (fetched may be null only when
// count is 1).
struct IEnumIDList : IUnknown {
  static constexpr const IID& Iid = IID_IEnumIDList;
  // Up to `count` new child lists (the caller frees them); S_FALSE when fewer came.
  virtual HRESULT Next(ULONG count, LPITEMIDLIST* items, ULONG* fetched) = 0;
  // Passes over up to `count`; S_FALSE when fewer were left (then it stands at the end).
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  // A second enumerator over the same snapshot at the same place.
  virtual HRESULT Clone(IEnumIDList** copy) = 0;
};

struct IBindCtx;

// One folder of the namespace, by its absolute list. Reference counted; safe from any
// thread. Child lists passed in are relative to this folder and only lent; E_INVALIDARG
// for one that is not a child (or does not decode), E_POINTER for a missing out-parameter.
struct IShellFolder : IUnknown {
  static constexpr const IID& Iid = IID_IShellFolder;
  // A path (as the platform's files resolve it: "/" or "\" separators, letter case
  // ignored where the name does not exist as given; "." and ".." taken by the text first,
  // a trailing separator dropped), a name relative to this folder that ends below it,
  // or "::{CLSID}" of a virtual folder. Relative to this folder's list; on the desktop
  // the result is absolute. E_INVALIDARG (HRESULT of ERROR_FILE_NOT_FOUND) when nothing
  // is there. `attributes` in/out as GetAttributesOf.
  virtual HRESULT ParseDisplayName(HWND owner, IBindCtx* bind, LPCWSTR name, ULONG* eaten, LPITEMIDLIST* pidl,
                                   ULONG* attributes) = 0;
  // The children: folders, non-folders and hidden items as `flags` ask (names starting
  // with "." are hidden). S_FALSE and null for an unreadable folder.
  virtual HRESULT EnumObjects(HWND owner, DWORD flags, IEnumIDList** list) = 0;
  // The folder object of a child (relative list, several items allowed).
  virtual HRESULT BindToObject(LPCITEMIDLIST pidl, IBindCtx* bind, REFIID iid, void** object) = 0;
  // Structured storage is not offered: E_NOTIMPL and null.
  virtual HRESULT BindToStorage(LPCITEMIDLIST pidl, IBindCtx* bind, REFIID iid, void** object) = 0;
  // Column 0 (low 16 bits of lParam): folders first, then names ignoring case; 1 size,
  // 2 type, 3 modified. The HRESULT's code is the signed order (-1, 0, 1 as 0xFFFF, 0, 1).
  virtual HRESULT CompareIDs(LPARAM lParam, LPCITEMIDLIST first, LPCITEMIDLIST second) = 0;
  // Only IDropTarget, for a file-system folder or the desktop (whose drops go into the
  // desktop folder); E_NOINTERFACE otherwise.
  virtual HRESULT CreateViewObject(HWND owner, REFIID iid, void** object) = 0;
  // ANDs *attributes with what every item has (SFGAO_*).
  virtual HRESULT GetAttributesOf(UINT count, LPCITEMIDLIST* items, ULONG* attributes) = 0;
  // IContextMenu, IDataObject, IDropTarget (one folder) or IQueryInfo (one item).
  virtual HRESULT GetUIObjectOf(HWND owner, UINT count, LPCITEMIDLIST* items, REFIID iid, UINT* reserved,
                                void** object) = 0;
  // A child's name as `flags` ask (SHGDN_FORPARSING: its path), always STRRET_WSTR (the
  // receiver frees it). A null or empty list names the desktop itself, on the desktop
  // only.
  virtual HRESULT GetDisplayNameOf(LPCITEMIDLIST pidl, DWORD flags, STRRET* name) = 0;
  // Renames a child. Refuses (HRESULT of ERROR_INVALID_NAME) an empty name, "." and "..",
  // and names with "/" or "\"; never replaces an existing item (HRESULT of
  // ERROR_ALREADY_EXISTS); a change of letter case alone is done. The new child list in
  // *newPidl when asked.
  virtual HRESULT SetNameOf(HWND owner, LPCITEMIDLIST pidl, LPCWSTR name, DWORD flags, LPITEMIDLIST* newPidl) = 0;
};

inline constexpr DWORD SHCOLSTATE_TYPE_STR = 0x1, SHCOLSTATE_TYPE_INT = 0x2, SHCOLSTATE_TYPE_DATE = 0x3,
                       SHCOLSTATE_ONBYDEFAULT = 0x10;
inline constexpr int LVCFMT_LEFT = 0, LVCFMT_RIGHT = 1;
// One cell of the details view: alignment, width in characters and text (STRRET_WSTR,
// which the receiver frees).
struct SHELLDETAILS {
  int fmt = LVCFMT_LEFT;
  int cxChar = 0;
  STRRET str;
};

struct IShellFolder2 : IShellFolder {
  static constexpr const IID& Iid = IID_IShellFolder2;
  // The type and default visibility of one of the four columns; E_INVALIDARG past them.
  virtual HRESULT GetDefaultColumnState(UINT column, DWORD* state) = 0;
  // Column titles (null pidl) or an item's texts: "Name", "Size", "Type", "Modified".
  // E_FAIL past the last column.
  virtual HRESULT GetDetailsOf(LPCITEMIDLIST pidl, UINT column, SHELLDETAILS* details) = 0;
};

inline constexpr UINT GIL_OPENICON = 0x1;
struct IShellIcon : IUnknown {
  static constexpr const IID& Iid = IID_IShellIcon;
  // The system image list index of a child's icon (GIL_OPENICON: the open folder's);
  // E_INVALIDARG for a list that is not a child.
  virtual HRESULT GetIconOf(LPCITEMIDLIST pidl, UINT flags, int* index) = 0;
};

struct IQueryInfo : IUnknown {
  static constexpr const IID& Iid = IID_IQueryInfo;
  // A tip text (task allocator) the receiver frees.
  virtual HRESULT GetInfoTip(DWORD flags, LPWSTR* tip) = 0;
  // No flags are kept: 0.
  virtual HRESULT GetInfoFlags(DWORD* flags) = 0;
};

// The desktop root's folder (a new reference).
HRESULT SHGetDesktopFolder(IShellFolder** folder);

// The find data of an item as its folder saw it, with no file read. `format` is
// SHGDFIL_FINDDATA, `size` at least sizeof(WIN32_FIND_DATAW). E_INVALIDARG otherwise.
inline constexpr int SHGDFIL_FINDDATA = 1;
HRESULT SHGetDataFromIDListW(IShellFolder* folder, LPCITEMIDLIST pidl, int format, void* data, int size);

// HRESULT of a system error code.
inline constexpr HRESULT HRESULT_FROM_WIN32(DWORD code) {
  return code == 0 ? S_OK : static_cast<HRESULT>((code & 0xFFFF) | 0x80070000u);
}

// --- Context menus ---

inline constexpr IID IID_IContextMenu = {0x000214E4, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IContextMenu2 = {0x000214F4, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IContextMenu3 = {0xBCFCE0A0, 0xEC17, 0x11D0, {0x8D, 0x10, 0x00, 0xA0, 0xC9, 0x0F, 0x27, 0x19}};

inline constexpr UINT CMF_NORMAL = 0x0, CMF_DEFAULTONLY = 0x1, CMF_VERBSONLY = 0x2, CMF_EXPLORE = 0x4,
                      CMF_CANRENAME = 0x10, CMF_EXTENDEDVERBS = 0x100;
inline constexpr UINT GCS_VERBA = 0x0, GCS_HELPTEXTA = 0x1, GCS_VALIDATEA = 0x2, GCS_VERBW = 0x4, GCS_HELPTEXTW = 0x5,
                      GCS_VALIDATEW = 0x6, GCS_UNICODE = 0x4;
inline constexpr DWORD CMIC_MASK_FLAG_NO_UI = 0x400, CMIC_MASK_UNICODE = 0x4000;

// lpVerb / lpVerbW: a command offset (a value below 0x10000) or a verb's text.
// For "rename", lpParameters (lpParametersW) carries the new name.
struct CMINVOKECOMMANDINFO {
  DWORD cbSize = sizeof(CMINVOKECOMMANDINFO);
  DWORD fMask = 0;
  HWND hwnd = nullptr;
  LPCSTR lpVerb = nullptr;
  LPCSTR lpParameters = nullptr;
  LPCSTR lpDirectory = nullptr;
  int nShow = 1;
  DWORD dwHotKey = 0;
  HANDLE hIcon = nullptr;
};
struct CMINVOKECOMMANDINFOEX : CMINVOKECOMMANDINFO {
  LPCSTR lpTitle = nullptr;
  LPCWSTR lpVerbW = nullptr;
  LPCWSTR lpParametersW = nullptr;
  LPCWSTR lpDirectoryW = nullptr;
  LPCWSTR lpTitleW = nullptr;
  CMINVOKECOMMANDINFOEX() { cbSize = sizeof(CMINVOKECOMMANDINFOEX); }
};

struct IContextMenu : IUnknown {
  static constexpr const IID& Iid = IID_IContextMenu;
  // Inserts the commands at `index` with identifiers first, first + 1, … (offsets 0, 1,
  // … in that order: "open" (the default), "cut", "copy", "paste", "delete", "rename",
  // "properties"; those the items cannot do are left out). The HRESULT's code is the
  // highest offset used plus one.
  virtual HRESULT QueryContextMenu(HMENU menu, UINT index, UINT first, UINT last, UINT flags) = 0;
  // Runs a command by offset or verb text (as GetCommandString spells it); E_INVALIDARG
  // for one unknown or not offered for these items, else the command's own result. Runs on the calling thread,
  // with message boxes owned by info->hwnd unless CMIC_MASK_FLAG_NO_UI.
  virtual HRESULT InvokeCommand(CMINVOKECOMMANDINFO* info) = 0;
  // The verb (GCS_VERBA/W) or help text of a command offset into `name` (`size`
  // characters, UTF-8 or UTF-16 by the flag); GCS_VALIDATE answers S_OK or S_FALSE.
  virtual HRESULT GetCommandString(UINT_PTR command, UINT type, UINT* reserved, LPSTR name, UINT size) = 0;
};
// Menu messages for owner-drawn or pop-up commands. The menus here have none: both take
// the message and answer S_OK (result 0).
struct IContextMenu2 : IContextMenu {
  static constexpr const IID& Iid = IID_IContextMenu2;
  virtual HRESULT HandleMenuMsg(UINT message, WPARAM wParam, LPARAM lParam) = 0;
};
struct IContextMenu3 : IContextMenu2 {
  static constexpr const IID& Iid = IID_IContextMenu3;
  virtual HRESULT HandleMenuMsg2(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) = 0;
};

// --- Shell links (symbolic links) ---

inline constexpr CLSID CLSID_ShellLink = {0x00021401, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IShellLinkW = {0x000214F9, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IPersist = {0x0000010C, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IPersistFile = {0x0000010B, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr DWORD SLGP_SHORTPATH = 0x1, SLGP_UNCPRIORITY = 0x2, SLGP_RAWPATH = 0x4;
inline constexpr DWORD STGM_READ = 0x0, STGM_WRITE = 0x1, STGM_READWRITE = 0x2;

// A link is a symbolic link: its target is all it keeps. Description, arguments,
// working folder, icon, hot key and show command live only in the object (they read
// back empty or default after Load). Text getters copy into the caller's buffer, cut to
// `size` - 1 characters with a NUL (E_INVALIDARG for no buffer); setters answer S_OK.
// One object belongs to one thread at a time.
struct IShellLinkW : IUnknown {
  static constexpr const IID& Iid = IID_IShellLinkW;
  // The target's path (`size` characters with the NUL); S_FALSE and "" when there is none.
  virtual HRESULT GetPath(LPWSTR file, int size, WIN32_FIND_DATAW* data, DWORD flags) = 0;
  // The target's absolute ID list (the caller frees it); S_FALSE and null when it is gone.
  virtual HRESULT GetIDList(LPITEMIDLIST* pidl) = 0;
  // The target by its list; E_INVALIDARG for a virtual item (no path).
  virtual HRESULT SetIDList(LPCITEMIDLIST pidl) = 0;
  virtual HRESULT GetDescription(LPWSTR name, int size) = 0;
  virtual HRESULT SetDescription(LPCWSTR name) = 0;
  virtual HRESULT GetWorkingDirectory(LPWSTR dir, int size) = 0;
  virtual HRESULT SetWorkingDirectory(LPCWSTR dir) = 0;
  virtual HRESULT GetArguments(LPWSTR args, int size) = 0;
  virtual HRESULT SetArguments(LPCWSTR args) = 0;
  virtual HRESULT GetHotkey(WORD* hotkey) = 0;
  virtual HRESULT SetHotkey(WORD hotkey) = 0;
  virtual HRESULT GetShowCmd(int* show) = 0;
  virtual HRESULT SetShowCmd(int show) = 0;
  virtual HRESULT GetIconLocation(LPWSTR path, int size, int* index) = 0;
  virtual HRESULT SetIconLocation(LPCWSTR path, int index) = 0;
  // Accepted and ignored: targets are kept absolute.
  virtual HRESULT SetRelativePath(LPCWSTR path, DWORD reserved) = 0;
  // S_OK when the target exists, else S_FALSE (a link cannot be mended here).
  virtual HRESULT Resolve(HWND owner, DWORD flags) = 0;
  // The target by path ("\" or "/", letter case resolved as the file layer does);
  // E_INVALIDARG for an empty one.
  virtual HRESULT SetPath(LPCWSTR file) = 0;
};

struct IPersist : IUnknown {
  static constexpr const IID& Iid = IID_IPersist;
  // The object's class (CLSID_ShellLink for a link).
  virtual HRESULT GetClassID(CLSID* clsid) = 0;
};
struct IPersistFile : IPersist {
  static constexpr const IID& Iid = IID_IPersistFile;
  // S_OK when the target changed since the last Load or Save, else S_FALSE.
  virtual HRESULT IsDirty() = 0;
  // Reads a symbolic link (E_FAIL for anything else; the link file is only read).
  virtual HRESULT Load(LPCWSTR file, DWORD mode) = 0;
  // Writes the link as a symbolic link: a new name, or an existing symbolic link
  // replaced whole; never any other existing item (HRESULT of ERROR_ALREADY_EXISTS).
  virtual HRESULT Save(LPCWSTR file, BOOL remember) = 0;
  // Nothing to finish: S_OK.
  virtual HRESULT SaveCompleted(LPCWSTR file) = 0;
  // The file last loaded or saved with `remember` (task allocator, the receiver frees
  // it); S_FALSE with an empty string when there is none.
  virtual HRESULT GetCurFile(LPWSTR* file) = 0;
};

// Registers the shell's classes (CLSID_ShellLink) with CoCreateInstance; done once when
// the program starts, as soon as anything of the shell is linked in.
bool ShellRegisterClasses();
inline const bool ShellClassesRegistered = ShellRegisterClasses();

// --- Change notification ---

inline constexpr LONG SHCNE_RENAMEITEM = 0x1, SHCNE_CREATE = 0x2, SHCNE_DELETE = 0x4, SHCNE_MKDIR = 0x8,
                      SHCNE_RMDIR = 0x10, SHCNE_MEDIAINSERTED = 0x20, SHCNE_MEDIAREMOVED = 0x40,
                      SHCNE_DRIVEREMOVED = 0x80, SHCNE_DRIVEADD = 0x100, SHCNE_NETSHARE = 0x200,
                      SHCNE_NETUNSHARE = 0x400, SHCNE_ATTRIBUTES = 0x800, SHCNE_UPDATEDIR = 0x1000,
                      SHCNE_UPDATEITEM = 0x2000, SHCNE_SERVERDISCONNECT = 0x4000, SHCNE_UPDATEIMAGE = 0x8000,
                      SHCNE_DRIVEADDGUI = 0x10000, SHCNE_RENAMEFOLDER = 0x20000, SHCNE_FREESPACE = 0x40000,
                      SHCNE_ASSOCCHANGED = 0x08000000, SHCNE_ALLEVENTS = 0x7FFFFFFF;
inline constexpr int SHCNRF_InterruptLevel = 0x1, SHCNRF_ShellLevel = 0x2, SHCNRF_RecursiveInterrupt = 0x1000,
                     SHCNRF_NewDelivery = 0x8000;
inline constexpr UINT SHCNF_IDLIST = 0x0, SHCNF_PATHA = 0x1, SHCNF_DWORD = 0x3, SHCNF_PATHW = 0x5, SHCNF_TYPE = 0xFF,
                      SHCNF_FLUSH = 0x1000, SHCNF_FLUSHNOWAIT = 0x2000;

struct SHChangeNotifyEntry {
  LPCITEMIDLIST pidl = nullptr;  // null or the desktop root: the whole namespace
  BOOL fRecursive = FALSE;  // the items below it too, not only its children
};

// Tells `window` with `message` of every event of `events` that concerns an entry: an
// item that is an entry, a child of it, or (recursive) below it. Sources: changes of the
// file system (SHCNRF_InterruptLevel) — seen in the special folders (Home, the desktop
// folder, the Trash) and in the folders enumerated through the namespace, the newest
// few hundred of them — and SHChangeNotify calls (SHCNRF_ShellLevel). With
// SHCNRF_NewDelivery the message is posted with wParam a change handle for
// SHChangeNotification_Lock and lParam the process id; otherwise it is sent with wParam
// pointing at the two ID lists and lParam the event. Renames come as one event with both
// lists; a lost stream of changes (the kernel's queue overflowed) as SHCNE_UPDATEDIR of
// every watched folder; volumes mounted or gone as SHCNE_DRIVEADD / SHCNE_DRIVEREMOVED;
// items in the Trash under the Trash's own list. Returns the registration's id, 0 on
// failure. Thread-safe.
ULONG SHChangeNotifyRegister(HWND window, int sources, LONG events, UINT message, int count,
                             const SHChangeNotifyEntry* entries);
// Ends a registration; FALSE for an unknown id. An event another thread was delivering
// at that moment may still reach the window once, and posted ones may still wait in its
// queue.
BOOL SHChangeNotifyDeregister(ULONG id);
// Reports an event (items as ID lists, UTF-8 or UTF-16 paths, or two DWORDs) to the
// registrations at once.
void SHChangeNotify(LONG event, UINT flags, LPCVOID item1, LPCVOID item2);
// The two ID lists and the event of a posted change; the lists stay valid until Unlock,
// which frees them. Null for a handle that is not (or no longer) a change.
HANDLE SHChangeNotification_Lock(HANDLE change, DWORD processId, LPITEMIDLIST** lists, LONG* event);
BOOL SHChangeNotification_Unlock(HANDLE lock);

// --- The folder chooser (the dialog comes with the standard dialogs) ---

using BFFCALLBACK = int (*)(HWND window, UINT message, LPARAM lParam, LPARAM data);
inline constexpr UINT BIF_RETURNONLYFSDIRS = 0x1, BIF_DONTGOBELOWDOMAIN = 0x2, BIF_STATUSTEXT = 0x4,
                      BIF_RETURNFSANCESTORS = 0x8, BIF_EDITBOX = 0x10, BIF_VALIDATE = 0x20, BIF_NEWDIALOGSTYLE = 0x40,
                      BIF_BROWSEFORCOMPUTER = 0x1000, BIF_BROWSEFORPRINTER = 0x2000, BIF_BROWSEINCLUDEFILES = 0x4000;
// To the callback: BFFM_INITIALIZED (lParam 0), BFFM_SELCHANGED (lParam the selection's
// absolute list). To the dialog window: the BFFM_SET… messages.
inline constexpr UINT BFFM_INITIALIZED = 1, BFFM_SELCHANGED = 2, BFFM_VALIDATEFAILEDA = 3, BFFM_VALIDATEFAILEDW = 4,
                      BFFM_SETSTATUSTEXTA = 0x400 + 100, BFFM_ENABLEOK = 0x400 + 101, BFFM_SETSELECTIONA = 0x400 + 102,
                      BFFM_SETSELECTIONW = 0x400 + 103, BFFM_SETSTATUSTEXTW = 0x400 + 104;

// What SHBrowseForFolder shows and where it writes the chosen item's name; the strings
// and the root list are the caller's and only read during the call.
struct BROWSEINFOW {
  HWND hwndOwner = nullptr;
  LPCITEMIDLIST pidlRoot = nullptr;  // null: the desktop root
  LPWSTR pszDisplayName = nullptr;  // MAX_PATH characters: the chosen item's display name
  LPCWSTR lpszTitle = nullptr;
  UINT ulFlags = 0;
  BFFCALLBACK lpfn = nullptr;
  LPARAM lParam = 0;
  int iImage = 0;
};
struct BROWSEINFOA {
  HWND hwndOwner = nullptr;
  LPCITEMIDLIST pidlRoot = nullptr;
  LPSTR pszDisplayName = nullptr;  // UTF-8, MAX_PATH bytes
  LPCSTR lpszTitle = nullptr;
  UINT ulFlags = 0;
  BFFCALLBACK lpfn = nullptr;
  LPARAM lParam = 0;
  int iImage = 0;
};

// The dialog that chooses a folder (the shell's own, shell::RunFolderChooser, until
// replaced): it runs modally over the namespace, calls the callback and answers the
// BFFM_ messages (`ansiCaller`: the call came through SHBrowseForFolderA), and returns the
// chosen item's absolute list (task allocator) or null when cancelled. Returns the
// previous one; null uninstalls.
using ShellFolderChooser = LPITEMIDLIST (*)(BROWSEINFOW* info, BOOL ansiCaller);
ShellFolderChooser SetShellFolderChooser(ShellFolderChooser chooser);
// Through the installed chooser; null with ERROR_NOT_SUPPORTED while none is installed.
LPITEMIDLIST SHBrowseForFolderW(BROWSEINFOW* info);
LPITEMIDLIST SHBrowseForFolderA(BROWSEINFOA* info);
