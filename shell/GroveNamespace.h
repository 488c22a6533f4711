// Shell items: TNamespace holds one item of the shell namespace by its absolute ID list
// and answers, lazily and cached, its names, attributes, file data, details columns and
// icon indexes, and runs the shell's actions on it (context menu, verbs, rename,
// execution, drag-and-drop forwarding, enumeration of children). The unit also makes
// the program-wide special-folder namespaces, and holds the shell link reader, the
// streamable base classes of persisted views and the sort helper of the explorer trees.
//
// Sources by topic: GroveNamespace.cpp (construction, identity, interfaces, module
// start), _Details.cpp (names, attributes, find data, sizes, times, columns), _Icons.cpp,
// _Actions.cpp (verbs, enumeration, rename, execution), _Menu.cpp (the context menu),
// _Link.cpp (TGroveShellLink, TStreamableClass/List, TShellSortHelper).
//
// User-interface thread only; failed shell calls answer false, 0, -1 or empty texts, and
// the shell's own failures never raise here (a virtual item simply has no file data).
// Ownership: a namespace owns its list (unless told otherwise) and its cached
// interfaces; the ComPtr getters hand out a new reference each; lists in a TPIDLArray or a
// TNamespaceArray are lent, never owned by the array.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/FileTimes.h"
#include "platform/core/Files.h"
#include "platform/gui/Controls.h"
#include "platform/gui/Menus.h"
#include "platform/ole/DragDrop.h"
#include "platform/ole/OleData.h"
#include "platform/rtl/Classes.h"
#include "platform/shell/ShellAPI.h"
#include "platform/shell/ShlObj.h"
#include "shell/GrovePIDLTools.h"

namespace GroveNamespace {

using GrovePIDLTools::TPIDLArray;

// CreateFromPath of a path that names nothing.
class EVSTInvalidFileName : public Exception {
public:
  using Exception::Exception;
};

class TNamespace;
using TNamespaceArray = std::vector<TNamespace*>;  // does not own its namespaces
using TMenuItemIDArray = std::vector<int>;

// One child of EnumerateChildren: the child's relative list (the callback owns it),
// the enumerating namespace, the caller's data; setting Terminate stops the walk.
// Returns whether the child was taken (counted).
using TEnumFolderCallback =
    std::function<bool(HWND MessageWnd, LPITEMIDLIST APIDL, TNamespace* AParent, void* Data, bool& Terminate)>;
// Context-menu events.
using TContextMenuCmdEvent =
    std::function<void(TNamespace* Namespace, const std::u16string& Verb, int MenuItemID, bool& Handled)>;
using TContextMenuShowEvent = std::function<void(TNamespace* Namespace, HMENU Menu, bool& Allow)>;
using TContextMenuAfterCmdEvent =
    std::function<void(TNamespace* Namespace, const std::u16string& Verb, int MenuItemID, bool Successful)>;

// Kinds of DefaultSystemImageIndex.
enum TDefaultFolderIcon { diNormalFolder, diOpenFolder, diUnknownFile, diLink, diMyDocuments };

// Details column states.
enum TColumnState : std::uint8_t {
  csOnByDefault = 0x1,
  csSlow = 0x2,
  csExtended = 0x4,
  csSecondaryUI = 0x8,
  csHidden = 0x10
};
enum TColumnType { ctUnknown, ctString, ctInteger, ctDate };
struct TColumnStates {
  TColumnType ColumnType = ctUnknown;
  std::uint8_t States = 0;  // TColumnState bits
};

// IShellDetails is not offered by this system's folders; the type exists so the
// fallbacks keep their order.
struct IShellDetails : IUnknown {
  static constexpr const IID& Iid = IID_IShellDetails;
  virtual HRESULT GetDetailsOf(LPCITEMIDLIST pidl, UINT column, SHELLDETAILS* details) = 0;
  virtual HRESULT ColumnClick(UINT column) = 0;
};

// One shell item. Getters compute on first use and cache until Invalidate.
class TNamespace : public TObject {
public:
  // With a parent: a one-item list (joined onto the parent's list, which keeps ownership
  // of nothing). Without: a nil list is the desktop root; any other list is absolute.
  // The namespace owns the list it keeps.
  TNamespace(LPITEMIDLIST PIDL, TNamespace* AParent);
  // EVSTInvalidFileName when the path names nothing.
  static std::unique_ptr<TNamespace> CreateFromPath(const std::u16string& Path);
  ~TNamespace() override;
  TNamespace(const TNamespace&) = delete;
  TNamespace& operator=(const TNamespace&) = delete;
  std::string ClassName() const override { return "TNamespace"; }

  // The desktop folder's parse of a path; nil when it names nothing.
  static LPITEMIDLIST ParsePath(const std::u16string& Path);
  // A namespace over a copy of the absolute list, without a parent.
  std::unique_ptr<TNamespace> Clone(bool ReleasePIDLOnDestroy);

  // The item's lists (the relative one is the absolute one's last item).
  LPITEMIDLIST AbsolutePIDL() const { return FAbsolutePIDL; }
  LPITEMIDLIST RelativePIDL() const { return FRelativePIDL; }
  TNamespace* Parent() const { return FParent; }
  // Whether the destructor frees the list (true from the constructors).
  bool FreePIDLOnDestroy() const { return FStates & nsFreePIDLOnDestroy; }
  void SetFreePIDLOnDestroy(bool Value);

  // Identity.
  bool IsDesktop() const;
  bool IsRecycleBin();
  bool IsControlPanel() const;
  bool IsMyComputer() const;
  bool IsNetworkNeighborhood() const;
  bool IsInNetworkNeighborhood() const;

  // Interfaces (cached; each a new reference, nil when unavailable).
  ComPtr<IShellFolder> ShellFolderInterface();
  ComPtr<IShellFolder2> ShellFolder2Interface();
  ComPtr<IShellDetails> ShellDetailsInterface();
  ComPtr<IShellFolder> ParentShellFolder();
  ComPtr<IShellFolder2> ParentShellFolder2();
  ComPtr<IShellDetails> ParentShellDetails();
  ComPtr<IShellIcon> ShellIconInterface();
  ComPtr<IDropTarget> DropTargetInterface();
  ComPtr<IQueryInfo> QueryInfoInterface();
  // With an empty array: this item alone.
  ComPtr<IContextMenu> ContextMenuOf(const TPIDLArray& PIDLArray = {});
  ComPtr<IDataObject> DataObjectOf(const TPIDLArray& PIDLArray = {});
  ComPtr<IDataObject> DataObjectOf(const TNamespaceArray& Namespaces);

  // Names: the parent folder's answer for SHGDN flags (the InFolder forms relative to the
  // parent, the others full); empty when the shell cannot say.
  std::u16string DisplayNameOf(DWORD Flags);
  std::u16string InFolderName();
  std::u16string NormalName();
  std::u16string AddressParsingName();
  std::u16string AddressParsingNameInFolder();
  std::u16string AddressBarName();
  std::u16string AddressBarNameInFolder();
  std::u16string EditingName();
  std::u16string EditingNameInFolder();
  std::u16string ParsingName();
  std::u16string ParsingNameInFolder();
  // Only a dot of the last path component counts.
  std::u16string Extension();
  // The type name ("<EXT> File" when the shell has none).
  std::u16string FileType();
  std::u16string InfoTip();

  // Shell attributes: the parent folder's SFGAO answer (cached); false when it cannot say.
  // TestAttributes: every bit of Mask is set.
  bool TestAttributes(DWORD Mask);
  bool CanCopy();
  bool CanDelete();
  bool CanLink();
  bool CanMove();
  bool CanRename();
  bool IsDropTarget();
  bool IsFileSysAncestor();
  bool IsFileSystem();
  bool IsFolder();
  bool IsGhosted();
  bool HasPropertySheet();
  bool HasSubFolderAttribute();
  bool IsLink();
  bool IsNewContent();
  bool IsNonEnumerated();
  bool IsReadOnlyItem();
  bool IsRemovable();
  bool IsShared();

  // Find data of file-system items, read once from the item's list (no file read): false,
  // 0, empty texts and zero times for virtual items and folders' sizes. Texts follow the
  // user's locale.
  bool ArchiveAttribute();
  bool CompressedAttribute();
  bool DirectoryAttribute();
  bool HiddenAttribute();
  bool NormalAttribute();
  bool OfflineAttribute();
  bool ReadOnlyAttribute();
  bool SystemAttribute();
  bool TemporaryAttribute();
  std::u16string AttributesString();
  std::u16string BuildAttributesString(bool Upper);
  std::u16string FileName();
  std::u16string ShortName();
  std::uint64_t SizeBytes();
  std::u16string SizeText();
  std::u16string SizeKBText();
  std::u16string SizeOnDiskText();
  FILETIME CreationTimeRaw();
  FILETIME LastAccessTimeRaw();
  FILETIME LastWriteTimeRaw();
  std::u16string CreationTimeText();
  std::u16string LastAccessTimeText();
  std::u16string LastWriteTimeText();

  // Details columns of this folder (for its children; ColumnText asks the parent for this
  // item): counted once, at most 200; titles, states and texts are empty or defaults
  // outside 0..ColumnCount-1.
  int ColumnCount();
  bool IsValidColumn(int Column);
  std::u16string ColumnTitle(int Column);
  TColumnStates ColumnState(int Column);
  std::u16string ColumnText(int Column);
  static std::u16string DefaultColumnTitle(int Column);
  std::u16string DefaultColumnText(int Column);
  static int DefaultColumnCount() { return 5; }

  // Children.
  // Whether the folder lists at least one child of SHCONTF Flags (the Trash always
  // counts); false for a non-folder or an unreadable folder.
  bool EnumerationFinds(DWORD Flags);
  bool HasChildren() { return EnumerationFinds(SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN); }
  bool HasSubFoldersByEnumeration() { return EnumerationFinds(SHCONTF_FOLDERS | SHCONTF_INCLUDEHIDDEN); }
  // Calls EnumFunc for each child of the kinds asked for; the number taken (the callback
  // said true), 0 when the folder cannot be read.
  int EnumerateChildren(HWND MessageWnd, bool Folders, bool NonFolders, bool IncludeHidden,
                        const TEnumFolderCallback& EnumFunc, void* Data);
  // Takes a fresh snapshot of the item from its parent's listing (nothing when it is no
  // longer there).
  void RefreshFromParent(bool Folders, bool NonFolders, bool IncludeHidden);

  // Icons: SizeKind 1 the large list, anything else the small one.
  // Without AllowFetch only a cached index is given (-1 when none is).
  int IconIndex(bool OpenIcon, int SizeKind, bool AllowFetch);
  // The threaded-icon bookkeeping of the explorer trees.
  bool IconIndexReady() const { return FStates & nsIconIndexReady; }
  void SetIconIndexReady(bool Value);
  bool IconRequestPending() const { return FStates & nsIconRequestPending; }
  void SetIconRequestPending(bool Value);
  // The icon thread's answer becomes the cached index; RequestDone ends the pending state.
  void StoreThreadIconIndex(int Index, bool RequestDone);

  // Caches.
  // Forgets every cached text, flag and index (interfaces are kept).
  void ClearCachedData();
  // Forgets the caches and the interfaces as well (IconsToo: the icon bookkeeping too;
  // otherwise the icon indexes survive).
  void Invalidate(bool IconsToo);

  // Actions, run by this namespace on items of its own folder (Namespaces are siblings of
  // this one; the desktop pastes into the desktop folder).
  // Whether every item allows it (cut and delete: deletable; properties: a property
  // sheet; paste: any item at all); false for an empty array.
  bool OkToCut(const TNamespaceArray& Namespaces);
  bool OkToDelete(const TNamespaceArray& Namespaces);
  bool OkToPaste(const TNamespaceArray& Namespaces);
  bool OkToShowProperties(const TNamespaceArray& Namespaces);
  // The shell verb over the items; false when not allowed, not siblings, or the shell
  // could not run it.
  bool VerbCopy(const TNamespaceArray& Namespaces);
  bool VerbCut(const TNamespaceArray& Namespaces);
  bool VerbDelete(const TNamespaceArray& Namespaces);
  bool VerbPaste(const TNamespaceArray& Namespaces);
  bool VerbProperties(const TNamespaceArray& Namespaces);
  // Whether the items are children of this namespace's parent; a warning box when not
  // (except on the desktop).
  bool CheckSiblings(const TNamespaceArray& Namespaces);
  // Runs a verb of the items' context menu (relative lists); false when the menu has no
  // such verb or it failed.
  bool InvokeVerb(const std::u16string& Verb, const TPIDLArray& PIDLArray);
  // Shows the shell's context menu of this item (or of several, or of lists) at Position
  // (the cursor when null), with UserMenu merged under its caption, and runs the choice:
  // a merged item clicks, else the command callback may handle it, else the shell runs it
  // and the after-command callback hears whether it worked. False when no menu could be
  // shown, the show callback refused it or nothing was chosen; otherwise whether the
  // command ran.
  bool ShowContextMenu(TWinControl* Owner, const TContextMenuCmdEvent& ContextMenuCmdCallback,
                       const TContextMenuShowEvent& ContextMenuShowCallback,
                       const TContextMenuAfterCmdEvent& ContextMenuAfterCmdCallback, const POINT* Position = nullptr,
                       TPopupMenu* UserMenu = nullptr, const std::u16string& UserMenuCaption = {});
  bool ShowContextMenuMulti(TWinControl* Owner, const TContextMenuCmdEvent& ContextMenuCmdCallback,
                            const TContextMenuShowEvent& ContextMenuShowCallback,
                            const TContextMenuAfterCmdEvent& ContextMenuAfterCmdCallback,
                            const TNamespaceArray& Namespaces, bool Absolute, const POINT* Position = nullptr,
                            TPopupMenu* UserMenu = nullptr, const std::u16string& UserMenuCaption = {});
  bool ShowContextMenuFor(TWinControl* Owner, const TPIDLArray& PIDLArray, bool Absolute,
                          const std::u16string& UserMenuCaption, TPopupMenu* UserMenu, const POINT* Position,
                          const TContextMenuCmdEvent& ContextMenuCmdCallback,
                          const TContextMenuShowEvent& ContextMenuShowCallback,
                          const TContextMenuAfterCmdEvent& ContextMenuAfterCmdCallback);
  // Hands owner-drawn sub-menu messages to the menu shown now.
  void HandleMenuMessage(UINT Msg, WPARAM wParam, LPARAM lParam, LRESULT& Result);
  // The verb of a command of the menu shown now; empty when none is shown or for 0 / -1.
  std::u16string CommandVerb(int MenuItemID);
  // The identifiers given to the last merged user menu's items, by item index.
  const TMenuItemIDArray& MergedMenuItemIDs() const { return FMenuItemIDs; }
  // The item's own drop target's answers; an item that takes no drops answers S_OK with
  // no effect.
  HRESULT DragEnter(IDataObject* DataObj, DWORD KeyState, POINTL Pt, DWORD& Effect);
  HRESULT DragOver(DWORD KeyState, POINTL Pt, DWORD& Effect);
  HRESULT DragLeave();
  HRESULT Drop(IDataObject* DataObj, DWORD KeyState, POINTL Pt, DWORD& Effect);
  // Other's folder's CompareIDs of PIDL's last item against Other (its code the order); 0
  // when Other has no folder, -1 for a null list.
  HRESULT CompareIDsWith(TNamespace* Other, LPCITEMIDLIST PIDL, int Column);
  // Renames the item through its folder (never replacing); on success the namespace takes
  // the new list. False when the item cannot be renamed or the shell refused.
  bool Rename(const std::u16string& NewName);
  // Opens or runs the item through the shell (folders only with ExecuteFolder, links to
  // folders only with ExecuteFolderShortCut); false when not done.
  bool ShellExecute(const std::u16string& WorkingDir, const std::u16string& CmdLineArguments,
                    bool ExecuteFolder = false, bool ExecuteFolderShortCut = false);

private:
  enum : std::uint16_t {
    nsFreePIDLOnDestroy = 0x1,
    nsRecycleBinResult = 0x2,
    nsRecycleBinChecked = 0x4,
    nsOwnsParent = 0x8,
    nsShellDetailsAvailable = 0x10,
    nsShellFolder2Available = 0x20,
    nsIconIndexReady = 0x40,
    nsIconRequestPending = 0x80
  };
  // Bits of the cache-valid and cached-boolean sets.
  enum TCacheBit : std::uint32_t {
    cInFolderName = 1u << 0,
    cNormalName = 1u << 1,
    cParsingName = 1u << 2,
    cCreationTime = 1u << 3,
    cLastAccessTime = 1u << 4,
    cLastWriteTime = 1u << 5,
    cSize = 1u << 6,
    cSizeKB = 1u << 7,
    cFileType = 1u << 8,
    cCanCopy = 1u << 9,
    cCanDelete = 1u << 10,
    cCanLink = 1u << 11,
    cCanMove = 1u << 12,
    cCanRename = 1u << 13,
    cCompressed = 1u << 14,
    cFileSysAncestor = 1u << 15,
    cFileSystem = 1u << 16,
    cFolder = 1u << 17,
    cGhosted = 1u << 18,
    cLink = 1u << 19,
    cIconIndex = 1u << 20,
    cOpenIconIndex = 1u << 21,
    cColumnCount = 1u << 22,
    cFileTimesRefreshed = 1u << 23,
    cFindDataFailed = 1u << 24
  };
  enum TTextSlot {
    tInFolderName,
    tNormalName,
    tParsingName,
    tCreationTime,
    tLastAccessTime,
    tLastWriteTime,
    tSize,
    tSizeKB,
    tFileType,
    tTextCount
  };

  bool CachedBoolean(TCacheBit Bit, const std::function<bool()>& Compute);
  bool CachedAttribute(TCacheBit Bit, DWORD Mask);
  std::u16string CachedName(TCacheBit Bit, TTextSlot Slot, DWORD Flags);
  bool LoadFindData();
  bool FileSystemFindData();
  bool FindDataAttribute(DWORD Attribute);
  void RefreshFileTimes();
  void LoadFileTypeName();
  int FetchIconIndex(bool Open, int SizeKind);
  void ReleaseInterfaces();
  void MergeUserMenu(HMENU Menu, const std::u16string& Caption, TPopupMenu* UserMenu);
  bool InvokeCommandOffset(IContextMenu* Menu, UINT Offset, const std::u16string& VerbText);
  bool RunVerbOn(const std::u16string& Verb, const TNamespaceArray& Namespaces, bool Allowed);

  LPITEMIDLIST FAbsolutePIDL = nullptr;
  ComPtr<IContextMenu> FCurrentContextMenu;
  ComPtr<IContextMenu2> FCurrentContextMenu2;
  ComPtr<IDropTarget> FDropTargetInterface;
  TNamespace* FParent = nullptr;
  LPITEMIDLIST FRelativePIDL = nullptr;
  ComPtr<IShellDetails> FShellDetailsInterface;
  ComPtr<IShellFolder> FShellFolder;
  ComPtr<IShellFolder2> FShellFolder2;
  ComPtr<IShellIcon> FShellIconInterface;
  std::unique_ptr<std::u16string> FSHGetFileInfoRec;  // the type name
  std::uint16_t FStates = 0;
  ComPtr<IQueryInfo> FQueryInfoInterface;
  std::unique_ptr<WIN32_FIND_DATAW> FWin32FindDataW;
  std::uint32_t FCacheValid = 0;
  std::uint32_t FCachedBooleans = 0;
  int FIconIndexNormal = -1, FIconIndexOpen = -1;
  std::u16string FTexts[tTextCount];
  int FColumnCount = 0;
  TMenuItemIDArray FMenuItemIDs;
};

// The namespaces' lists (not copies), in order.
TPIDLArray NamespacesToRelativePIDLs(const TNamespaceArray& Namespaces);
TPIDLArray NamespacesToAbsolutePIDLs(const TNamespaceArray& Namespaces);
// Short date and long time of the user's locale, in local time; empty for a zero time.
std::u16string FileTimeToText(const FILETIME& Time);
// Nil when the shell has no such folder.
std::unique_ptr<TNamespace> CreateSpecialNamespace(int FolderID);
// The system image index of a folder, open folder, unknown file, link or documents icon.
int DefaultSystemImageIndex(TDefaultFolderIcon FolderType);

// The program-wide special folders (nil where this shell has none).
extern TNamespace* DesktopFolder;
extern TNamespace* RecycleBinFolder;
extern TNamespace* DesktopDirectoryFolder;
extern TNamespace* DrivesFolder;
extern TNamespace* PrintersFolder;
extern TNamespace* HistoryFolder;
extern TNamespace* ControlPanelFolder;
extern TNamespace* NetworkFolder;
extern TNamespace* TemplatesFolder;
extern TNamespace* PersonalFolder;
extern TNamespace* FavoritesFolder;
// Module start and end: made when the program starts, freed when it ends. A program
// that moves its home folder (the tests) makes them again with both calls.
void CreateSpecialNamespaces();
void FreeSpecialNamespaces();

// ---------------------------------------------------------------------------------
// Shell links, streamable classes, sort helper.

enum THotKeyModifier : std::uint8_t { hkmAlt = 0x1, hkmControl = 0x2, hkmExtendedKey = 0x4, hkmShift = 0x8 };
enum TCmdShow : std::uint8_t {
  swHide,
  swMaximize,
  swMinimize,
  swRestore,
  swShow,
  swShowDefault,
  swShowMinimized,
  swShowMinNoActive,
  swShowNA,
  swShowNoActive,
  swShowNormal
};

// Reads a shell link into plain fields. Texts are read whole (up to 4096 characters).
class TGroveShellLink : public TComponent {
public:
  explicit TGroveShellLink(TComponent* AOwner);
  ~TGroveShellLink() override;
  std::string ClassName() const override { return "TGroveShellLink"; }

  // Fills the fields from a link file; false when it is no link (FileName then empty, the
  // other fields unchanged).
  bool ReadLink(const std::u16string& LinkFileName);

  std::u16string FileName;
  int IconIndex = 0;
  LPITEMIDLIST TargetIDList = nullptr;  // owned
  std::uint8_t ShowCmd = swShowNormal;
  std::uint8_t HotKeyModifiers = 0;  // THotKeyModifier bits
  std::u16string TargetPath, Arguments, Description, WorkingDirectory, IconLocation;
  WORD HotKey = 0;

private:
  ComPtr<IShellLinkW> FShellLinkW;
};

// Streams with a 32-bit version record in front (when asked); the subclasses stream their
// bodies after it. Stream and file errors raise as the stream raises them.
class TStreamableClass : public TPersistent {
public:
  std::string ClassName() const override { return "TStreamableClass"; }
  int StoredVersion = -1;
  virtual void LoadFromFile(const std::u16string& FileName, int Version, bool ReadVerFromStream);
  virtual void LoadFromStream(TStream& S, int Version, bool ReadVerFromStream);
  virtual void SaveToFile(const std::u16string& FileName, int Version, bool WriteVerToStream);
  virtual void SaveToStream(TStream& S, int Version, bool WriteVerToStream);
};

// The same for a list (loading clears it first).
class TStreamableList : public TList {
public:
  int StoredVersion = -1;
  virtual void LoadFromFile(const std::u16string& FileName);
  virtual void LoadFromStream(TStream& S, int Version, bool ReadVerFromStream);
  virtual void SaveToFile(const std::u16string& FileName);
  virtual void SaveToStream(TStream& S, int Version, bool WriteVerToStream);
};

enum TFileSort { fsFileType, fsFileExtension };
ENUM_TYPEINFO(TFileSort, fsFileType, fsFileExtension)

// The explorer trees' comparisons: negative, 0 or positive; folders before files in
// every sort but CompareIDSort, which asks the items' folder (ties by name past column 0).
class TShellSortHelper : public TObject {
public:
  std::string ClassName() const override { return "TShellSortHelper"; }
  TFileSort FileSort = fsFileType;
  virtual int CompareIDSort(int SortColumn, TNamespace* NS1, TNamespace* NS2);
  virtual int DiscriminateFolders(TNamespace* NS1, TNamespace* NS2);
  virtual int SortFileSize(TNamespace* NS1, TNamespace* NS2);
  virtual int SortFileTime(const FILETIME& FT1, const FILETIME& FT2, TNamespace* NS1, TNamespace* NS2);
  virtual int SortString(const std::u16string& S1, const std::u16string& S2, TNamespace* NS1, TNamespace* NS2);
  virtual int SortType(TNamespace* NS1, TNamespace* NS2);
};

}  // namespace GroveNamespace
