// The explorer folder tree: a string tree whose nodes are shell items. Every node holds
// its TNamespace and a column manager; a folder's children are enumerated when the node
// is first expanded or initialised. The tree browses to a path or ID list, reports the
// focused folder's path and refreshes itself while keeping expansion, selection, focus
// and top row (TGvePersistent).
//
// Sources by topic: GroveExplorerTree.cpp (construction, node data, root, activation,
// rebuild, enumeration), _Options.cpp (option write rules, default options, the
// control classes), _Keys.cpp (keys, clipboard requests, Assign, colours),
// _Storage.cpp (the node storage), _Links.cpp (the change-link registry and the tree's reports), _Browse.cpp (walking to an ID list, GoToPath, FocusedPath),
// _Refresh.cpp (the refresh family and TGvePersistent), _Shell.cpp (shell events, threaded
// icons, rename, execution, clipboard verbs, window messages), _Menu.cpp (the shell context
// menu and the right button), _Drop.cpp (the shell data object and drops forwarded to the
// folders' own drop targets).
//
// User-interface thread only. The tree owns each node's TNamespace and TColumnManager
// (freed with the node), its option and colour objects, its context-menu manager and its
// node storage; it refers to linked controls through change links only. Shell failures
// are results (false, null, an empty list) and leave the tree as it was; form-stream and
// storage reads raise EReadError on bad bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>

#include "grove/GroveTrees.h"
#include "shell/GroveIconThread.h"
#include "shell/GroveNamespace.h"
#include "shell/GroveShellNotifier.h"
#include "shell/GrovePIDLTools.h"

namespace GroveExplorerTree {

using GroveNamespace::TNamespace;
using GroveNamespace::TNamespaceArray;

enum TFileObject { foFolders, foNonFolders, foHidden };
using TFileObjects = TSet<TFileObject>;
enum TFileSizeFormat { fsfExplorer, fsfActual, fsfDiskUsage };
using GroveNamespace::TFileSort;

// The special folders in ordinal order, then the two custom kinds.
enum TRootFolder : std::uint8_t {
  rfAdminTools,
  rfAltStartup,
  rfAppData,
  rfBitBucket,
  rfCommonAdminTools,
  rfCommonAltStartup,
  rfCommonAppData,
  rfCommonDesktopDirectory,
  rfCommonDocuments,
  rfCommonFavorties,
  rfCommonPrograms,
  rfCommonStartMenu,
  rfCommonStartup,
  rfCommonTemplates,
  rfControlPanel,
  rfCookies,
  rfDesktop,
  rfDesktopDirectory,
  rfDrives,
  rfFavorites,
  rfFonts,
  rfHistory,
  rfInternet,
  rfInternetCache,
  rfLocalAppData,
  rfMyPictures,
  rfNetHood,
  rfNetwork,
  rfPersonal,
  rfPrinters,
  rfPrintHood,
  rfProfile,
  rfProgramFiles,
  rfCommonProgramFiles,
  rfPrograms,
  rfRecent,
  rfSendTo,
  rfStartMenu,
  rfStartUp,
  rfSystem,
  rfTemplate,
  rfWindows,
  rfCustom,
  rfCustomPIDL
};
// The shell folder number of a special kind; -1 for the two custom kinds.
int RootFolderCSIDL(TRootFolder Value);

enum TGveFolderOption {
  toFoldersExpandable,
  toHideRootFolder,
  toForceHideRecycleBin,
  toForceShowMyDocuments,
  toShowOpenIconOnSelect,
  toDisableGhostedFolders,
  toNoUseGveColorsProp
};
enum TGveShellOption { toRightAlignSizeColumn, toContextMenus, toDragDrop, toShellHints, toShellColumnMenu };
enum TGveMiscOption {
  toBrowseExecuteFolder,
  toBrowseExecuteFolderShortcut,
  toChangeNotifierThread,
  toListviewLimitBrowseToRoot,
  toNoRebuildIconListOnAssocChange,
  toTrackChangesInMappedDrives,
  toPersistentColumns,
  toExecuteOnDblClk,
  toRightButtonSelect,
  toRemoveContextMenuShortCut,
  toUserSort
};
enum TGveImageOption { toImages, toThreadedImages, toLargeImages, toMarkCutAndCopy };
enum TGveSyncOption { toCollapseTargetFirst, toExpandTarget, toSelectTarget };
using TGveFolderOptions = TSet<TGveFolderOption>;
using TGveShellOptions = TSet<TGveShellOption>;
using TGveMiscOptions = TSet<TGveMiscOption>;
using TGveImageOptions = TSet<TGveImageOption>;
using TGveSyncOptions = TSet<TGveSyncOption>;
ENUM_TYPEINFO(TFileObject, foFolders, foNonFolders, foHidden)
ENUM_TYPEINFO(TFileSizeFormat, fsfExplorer, fsfActual, fsfDiskUsage)
ENUM_TYPEINFO(TRootFolder, rfAdminTools, rfAltStartup, rfAppData, rfBitBucket, rfCommonAdminTools, rfCommonAltStartup,
              rfCommonAppData, rfCommonDesktopDirectory, rfCommonDocuments, rfCommonFavorties, rfCommonPrograms,
              rfCommonStartMenu, rfCommonStartup, rfCommonTemplates, rfControlPanel, rfCookies, rfDesktop,
              rfDesktopDirectory, rfDrives, rfFavorites, rfFonts, rfHistory, rfInternet, rfInternetCache,
              rfLocalAppData, rfMyPictures, rfNetHood, rfNetwork, rfPersonal, rfPrinters, rfPrintHood, rfProfile,
              rfProgramFiles, rfCommonProgramFiles, rfPrograms, rfRecent, rfSendTo, rfStartMenu, rfStartUp, rfSystem,
              rfTemplate, rfWindows, rfCustom, rfCustomPIDL)
ENUM_TYPEINFO(TGveFolderOption, toFoldersExpandable, toHideRootFolder, toForceHideRecycleBin, toForceShowMyDocuments,
              toShowOpenIconOnSelect, toDisableGhostedFolders, toNoUseGveColorsProp)
ENUM_TYPEINFO(TGveShellOption, toRightAlignSizeColumn, toContextMenus, toDragDrop, toShellHints, toShellColumnMenu)
ENUM_TYPEINFO(TGveMiscOption, toBrowseExecuteFolder, toBrowseExecuteFolderShortcut, toChangeNotifierThread,
              toListviewLimitBrowseToRoot, toNoRebuildIconListOnAssocChange, toTrackChangesInMappedDrives,
              toPersistentColumns, toExecuteOnDblClk, toRightButtonSelect, toRemoveContextMenuShortCut, toUserSort)
ENUM_TYPEINFO(TGveImageOption, toImages, toThreadedImages, toLargeImages, toMarkCutAndCopy)
ENUM_TYPEINFO(TGveSyncOption, toCollapseTargetFirst, toExpandTarget, toSelectTarget)

class TCustomGroveExplorerTree;

// A copy of the first Count items of a list; the caller owns it.
LPITEMIDLIST CopyLeadingItems(LPCITEMIDLIST List, int Count);

// A change link: the client follows the folder the server reports.
struct TGveChangeLink;
using TGveOnChangeLink = std::function<void(TObject* Server, LPCITEMIDLIST PIDL)>;
using TGveOnChangeLinkFree = std::function<void(TGveChangeLink* Link)>;
struct TGveChangeLink {
  TObject* Server = nullptr;  // not owned
  TObject* Client = nullptr;  // not owned
  TGveOnChangeLink OnChangeLink;
  TGveOnChangeLinkFree OnChangeLinkFree;
};

// Every change link of the program. A report reaches the clients of the server's links,
// never the control it started from; a client that reports in turn while handling it
// reaches only controls the origin does not report to directly.
class TGveChangeDispatch {
public:
  // Adds a link (a second one between the same pair is a second link).
  void AddLink(TObject* Server, TObject* Client, TGveOnChangeLink OnChangeLink, TGveOnChangeLinkFree OnChangeLinkFree);
  // The list stays the caller's.
  void DispatchChange(TObject* Server, LPCITEMIDLIST PIDL);
  // Kind 0 links of Server, 1 of Client, 2 of both, 3 of either (all of them; the others
  // stop after the first). Each removed link's free handler is called first.
  void RemoveLinks(TObject* Server, TObject* Client, int Kind);
  std::size_t Count() const { return FLinks.size(); }
  // The control a report under way started from; null outside a report.
  TObject* DispatchOrigin() const { return FDispatchOrigin; }

private:
  void BuildReDispatchList(TObject* Origin);
  std::vector<std::shared_ptr<TGveChangeLink>> FLinks, FReDispatchList;
  TObject* FDispatchOrigin = nullptr;
};

// The program's registry; nil only after module end.
extern TGveChangeDispatch* ChangeDispatcher;
// Made after ChangeDispatcher.
class TGlobalViewManager;
extern TGlobalViewManager* GlobalViewManager;

// The text colours of compressed items, folders and files; writing one repaints the tree.
class TGveColors : public TPersistent {
public:
  explicit TGveColors(TCustomGroveExplorerTree* AOwner) : FOwner(AOwner) {}
  std::string ClassName() const override { return "TGveColors"; }
  // Index 0 compressed, 1 folder, 2 file.
  TColor GetColor(int Index) const { return FColors[Index]; }
  void SetColor(int Index, TColor Value);
  TColor CompressedTextColor() const { return FColors[0]; }
  void SetCompressedTextColor(TColor Value) { SetColor(0, Value); }
  TColor FolderTextColor() const { return FColors[1]; }
  void SetFolderTextColor(TColor Value) { SetColor(1, Value); }
  TColor FileTextColor() const { return FColors[2]; }
  void SetFileTextColor(TColor Value) { SetColor(2, Value); }
  void Assign(const TPersistent* Source) override;
  void AssignTo(TPersistent* Dest) const override;
  PUBLISHED(TGveColors, TPersistent,
            PUBLISHED_PROPERTY(CompressedTextColor, CompressedTextColor, SetCompressedTextColor),
            PUBLISHED_PROPERTY(FolderTextColor, FolderTextColor, SetFolderTextColor),
            PUBLISHED_PROPERTY(FileTextColor, FileTextColor, SetFileTextColor))

private:
  TCustomGroveExplorerTree* FOwner;
  TColor FColors[3] = {static_cast<TColor>(0xFF0000), 0, 0};
};

// The string tree's sets plus the explorer's five.
class TCustomGroveExplorerTreeOptions : public TStringTreeOptions {
public:
  explicit TCustomGroveExplorerTreeOptions(TBaseGroveTree* AOwner) : TStringTreeOptions(AOwner) {}
  std::string ClassName() const override { return "TCustomGroveExplorerTreeOptions"; }
  TGveFolderOptions GveFolderOptions() const { return FGveFolderOptions; }
  TGveImageOptions GveImageOptions() const { return FGveImageOptions; }
  TGveMiscOptions GveMiscOptions() const { return FGveMiscOptions; }
  TGveShellOptions GveShellOptions() const { return FGveShellOptions; }
  TGveSyncOptions GveSyncOptions() const { return FGveSyncOptions; }
  // The explorer tree sorts its children itself: toAutoSort is dropped.
  void SetAutoOptions(TGVAutoOptions Value);
  // Multi-selection stays among siblings; the tree's own right button moves the selection.
  void SetSelectionOptions(TGVSelectionOptions Value);
  // A change of which children exist (expandable, hidden root, recycle bin, documents)
  // rebuilds the tree, unless it is being loaded.
  void SetGveFolderOptions(TGveFolderOptions Value);
  // toImages and toLargeImages pick the system image list; every write outside loading
  // rebuilds the tree.
  void SetGveImageOptions(TGveImageOptions Value);
  // Tracking mapped drives needs the change notifier; switching the notifier off stops
  // tracking too.
  void SetGveMiscOptions(TGveMiscOptions Value);
  // A change of toRightAlignSizeColumn rebuilds the tree.
  void SetGveShellOptions(TGveShellOptions Value);
  void SetGveSyncOptions(TGveSyncOptions Value) { FGveSyncOptions = Value; }
  // Also copies the five explorer sets into another explorer tree's options.
  void AssignTo(TPersistent* Dest) const override;

private:
  TGveFolderOptions FGveFolderOptions{toFoldersExpandable};
  TGveImageOptions FGveImageOptions;
  TGveMiscOptions FGveMiscOptions;
  TGveShellOptions FGveShellOptions;
  TGveSyncOptions FGveSyncOptions;
};

// The published option sets of an explorer tree; owned by the tree.
class TGroveExplorerTreeOptions : public TCustomGroveExplorerTreeOptions {
public:
  using TCustomGroveExplorerTreeOptions::TCustomGroveExplorerTreeOptions;
  std::string ClassName() const override { return "TGroveExplorerTreeOptions"; }
  PUBLISHED(TGroveExplorerTreeOptions, TCustomGroveExplorerTreeOptions,
            PUBLISHED_PROPERTY(AnimationOptions, AnimationOptions, SetAnimationOptions),
            PUBLISHED_PROPERTY(AutoOptions, AutoOptions, SetAutoOptions),
            PUBLISHED_PROPERTY(MiscOptions, MiscOptions, SetMiscOptions),
            PUBLISHED_PROPERTY(PaintOptions, PaintOptions, SetPaintOptions),
            PUBLISHED_PROPERTY(SelectionOptions, SelectionOptions, SetSelectionOptions),
            PUBLISHED_PROPERTY(StringOptions, StringOptions, SetStringOptions),
            PUBLISHED_PROPERTY(GveFolderOptions, GveFolderOptions, SetGveFolderOptions),
            PUBLISHED_PROPERTY(GveShellOptions, GveShellOptions, SetGveShellOptions),
            PUBLISHED_PROPERTY(GveSyncOptions, GveSyncOptions, SetGveSyncOptions),
            PUBLISHED_PROPERTY(GveMiscOptions, GveMiscOptions, SetGveMiscOptions),
            PUBLISHED_PROPERTY(GveImageOptions, GveImageOptions, SetGveImageOptions))
};

// The per-node column layout holder; header columns from the shell are not shown yet
// (only the user's columns), so it carries nothing.
// Per node: each header column's remembered width and state (0 normal, 1 fitted, 2
// collapsed), behind Ctrl- and Shift-clicks on the header (GroveExplorerColumns.cpp).
struct TColumnWidthEntry {
  int Width = 0;
  std::uint8_t State = 0;
};
// Owned by its node (through TNodeData). An index that is not a header column is ignored.
class TColumnManager : public TObject {
public:
  std::string ClassName() const override { return "TColumnManager"; }
  // Room for every header column.
  void EnsureCapacity(TBaseGroveTree* Tree);
  // Remembers the column's present width.
  void StoreWidth(TBaseGroveTree* Tree, int Index);
  // Into the fitted (or collapsed) state, remembering the normal width, or back out of
  // it to that width; only the normal width is ever remembered.
  void ToggleFitWidth(TBaseGroveTree* Tree, int Index);
  void ToggleCollapsed(TBaseGroveTree* Tree, int Index);
  const std::vector<TColumnWidthEntry>& Widths() const { return FWidths; }

private:
  void ToggleState(TBaseGroveTree* Tree, int Index, std::uint8_t State, int Width);
  std::vector<TColumnWidthEntry> FWidths;
};

// Where the header columns come from, and the kind of a built-in column.
enum TColumnDetailType : std::uint8_t { cdUser, cdGveColumns, cdShellColumns };
enum TColumnDetails : std::uint8_t {
  cdFileName,
  cdSize,
  cdType,
  cdModified,
  cdAccessed,
  cdCreated,
  cdAttributes,
  cdPath,
  cdDOSName,
  cdCustom
};

// What the tree keeps in every node's internal data: two owned references.
struct TNodeData {
  TNamespace* Namespace;
  TColumnManager* ColumnManager;
};
static_assert(sizeof(TNodeData) == 2 * sizeof(void*));

// What an entry of the node storage holds (bits of Types).
enum : std::uint8_t { nskCheckState = 1, nskColumns = 2, nskUserObject = 4 };

// One item's remembered state, kept by ID list in a tree of entries whose children are
// sorted by their folder's own order; an item has at most one entry.
class TNodeStorage : public GroveNamespace::TStreamableClass {
public:
  // Takes the absolute list.
  TNodeStorage(LPITEMIDLIST AbsolutePIDL, TNodeStorage* Parent);
  ~TNodeStorage() override;
  std::string ClassName() const override { return "TNodeStorage"; }
  // The entry's lists (owned by it; the relative one points into the absolute one).
  LPITEMIDLIST AbsolutePIDL() const { return FAbsolutePIDL; }
  LPITEMIDLIST RelativePIDL() const { return FRelativePIDL; }
  TNodeStorage* Parent() const { return FParent; }
  // Owned children, sorted by their folder's order.
  const std::vector<std::unique_ptr<TNodeStorage>>& Children() const { return FChildren; }
  // The item's folder (cached with the entry, not a new reference); nil when it does not
  // bind.
  IShellFolder* ShellFolder();
  std::uint8_t Types = 0;
  std::uint8_t CheckState = 0;
  std::uint8_t CheckType = 0;
  // The column layout part (header widths, positions and visibility of the folder).
  std::vector<std::uint16_t> Widths, Positions;
  std::vector<std::uint8_t> Visible;

  // The entry and its children. Every length and count is checked against the bytes
  // left before anything is made; children whose items no longer exist are dropped;
  // a user object (no streamable class can be registered by name) fails the read.
  // Failures raise EReadError with this entry's children and parts cleared.
  void LoadFromStream(TStream& S, int Version, bool ReadVerFromStream) override;
  void SaveToStream(TStream& S, int Version, bool WriteVerToStream) override;

protected:
  friend class TRootNodeStorage;
  void ClearParts();
  std::vector<std::unique_ptr<TNodeStorage>> FChildren;
  LPITEMIDLIST FAbsolutePIDL;
  LPITEMIDLIST FRelativePIDL;
  TNodeStorage* FParent;
  std::unique_ptr<TNamespace> FNamespace;
};

// The desktop's entry, with the lookups.
class TRootNodeStorage : public TNodeStorage {
public:
  TRootNodeStorage();
  std::string ClassName() const override { return "TRootNodeStorage"; }
  // The entry of a list (the root for the desktop's empty list); Create makes the
  // missing ones on the way.
  TNodeStorage* Resolve(LPCITEMIDLIST PIDL, bool Create);
  // The entry when it holds any of Kinds, else nil.
  TNodeStorage* Find(LPCITEMIDLIST PIDL, std::uint8_t Kinds);
  // The entry (made when missing) with Kinds added; nil when the list cannot be resolved.
  TNodeStorage* FindAdd(LPCITEMIDLIST PIDL, std::uint8_t Kinds);
  // Drops Kinds; an entry left holding nothing and without children (or any, with Force)
  // goes with its children. The root stays; its check state is reset.
  void Delete(LPCITEMIDLIST PIDL, std::uint8_t Kinds, bool Force);
  // Every entry below the root goes; the root holds nothing.
  void Clear();

private:
  TNodeStorage* FindOrCreateChild(LPCITEMIDLIST Item, TNodeStorage* Parent, bool Create, bool Intermediate);
  TNodeStorage* FCachedParent = nullptr;
};

// Expansion, selection, focus and top row of a tree, kept by item so that they survive
// the nodes being made again.
class TGvePersistent : public GroveNamespace::TStreamableClass {
public:
  TGvePersistent();
  ~TGvePersistent() override;
  std::string ClassName() const override { return "TGvePersistent"; }
  // Forgets the snapshot and the node storage.
  void Clear();
  // The whole tree (every node initialised first): root, expanded leaves, top row, and
  // selection and focus when asked.
  void SaveTree(TCustomGroveExplorerTree* Tree, bool SaveSelection, bool SaveFocus);
  // Gives the tree that root again and walks to what was saved, in one update bracket;
  // items that no longer exist are passed over.
  void RestoreTree(TCustomGroveExplorerTree* Tree, bool RestoreSelection, bool RestoreFocus);
  // The same below one node (the restore re-expands every saved leaf).
  void SaveSubtree(TCustomGroveExplorerTree* Tree, PGroveNode Node, bool SaveSelection);
  void RestoreSubtree(TCustomGroveExplorerTree* Tree, PGroveNode Node, bool RestoreSelection);
  // The deepest expanded nodes below Node, by item.
  void StoreExpandedLeaves(TCustomGroveExplorerTree* Tree, PGroveNode Node);
  void RestoreExpandedLeaves(TCustomGroveExplorerTree* Tree);
  // The selection as its folder and the selected items (relative); the restore clears the
  // selection and focus first.
  void StoreSelection(TCustomGroveExplorerTree* Tree);
  void RestoreSelection(TCustomGroveExplorerTree* Tree);
  // A deep copy of another storage's entries (check types stay as they are).
  void AssignStorage(const TRootNodeStorage& Source);

  struct TLeaf {
    LPITEMIDLIST PIDL;  // owned
    bool Expanded;
  };
  const std::vector<TLeaf>& Leaves() const { return FLeaves; }
  const GrovePIDLTools::TPIDLList& SelectionList() const { return FSelection; }
  TRootFolder RootFolder() const { return FRootFolder; }
  const std::u16string& RootFolderCustomPath() const { return FRootFolderCustomPath; }
  // The snapshot and the node storage. Lengths and counts are checked against the bytes
  // left; a failure raises EReadError with everything cleared. Streams of versions 1
  // and 2 hold the custom path as 8-bit characters.
  void LoadFromStream(TStream& S, int Version, bool ReadVerFromStream) override;
  void SaveToStream(TStream& S, int Version, bool WriteVerToStream) override;
  // Live state by item (check states); not part of a snapshot.
  TRootNodeStorage* Storage() const { return FStorage.get(); }

private:
  void ClearLeaves();
  std::vector<TLeaf> FLeaves;
  std::unique_ptr<TRootNodeStorage> FStorage;
  GrovePIDLTools::TPIDLList FSelection;  // relative items
  LPITEMIDLIST FSelectionFolder = nullptr;
  LPITEMIDLIST FFocusPIDL = nullptr;
  LPITEMIDLIST FTopNodePIDL = nullptr;
  LPITEMIDLIST FRootFolderCustomPIDL = nullptr;
  std::u16string FRootFolderCustomPath;
  TRootFolder FRootFolder = rfDesktop;
  bool FAllInitialised = false;
};

// A named snapshot of a tree.
class TView : public TGvePersistent {
public:
  std::string ClassName() const override { return "TView"; }
  std::u16string ViewName;
  void LoadFromStream(TStream& S, int Version, bool ReadVerFromStream) override;
  void SaveToStream(TStream& S, int Version, bool WriteVerToStream) override;
};

// Named views of trees, kept and shown by name (the last of equal names, ignoring case).
class TViewManager : public GroveNamespace::TStreamableClass {
public:
  std::string ClassName() const override { return "TViewManager"; }
  // The view of that name (ASCII letters compared ignoring case), owned by the manager;
  // null when there is none.
  TView* GetView(const std::u16string& Name);
  // Restores the named view into Tree (nothing for an unknown name).
  virtual void ShowView(const std::u16string& Name, TCustomGroveExplorerTree* Tree);
  // Saves Tree into the named view, made when missing.
  virtual void StoreView(const std::u16string& Name, TCustomGroveExplorerTree* Tree);
  void Clear() { FViews.clear(); }
  int Count() const { return static_cast<int>(FViews.size()); }
  // The view count is checked against the bytes left.
  void LoadFromStream(TStream& S, int Version, bool ReadVerFromStream) override;
  void SaveToStream(TStream& S, int Version, bool WriteVerToStream) override;

protected:
  std::vector<std::unique_ptr<TView>> FViews;
};

// The program's view manager: its views carry the node storage too, always version 3.
class TGlobalViewManager : public TViewManager {
public:
  std::string ClassName() const override { return "TGlobalViewManager"; }
  void ShowView(const std::u16string& Name, TCustomGroveExplorerTree* Tree) override;
  void StoreView(const std::u16string& Name, TCustomGroveExplorerTree* Tree) override;
  void LoadFromStream(TStream& S, int Version, bool ReadVerFromStream) override;
  void SaveToStream(TStream& S, int Version, bool WriteVerToStream) override;
};

using TGveOnEnumFolder =
    std::function<void(TCustomGroveExplorerTree* Sender, TNamespace* Namespace, bool& AllowAsChild)>;
using TGveOnRootChange = std::function<void(TCustomGroveExplorerTree* Sender)>;
using TGveOnRootChanging = std::function<void(TCustomGroveExplorerTree* Sender, TRootFolder NewValue,
                                              TNamespace* CurrentNamespace, TNamespace* Namespace, bool& Allow)>;
using TGveOnRootRebuild = std::function<void(TCustomGroveExplorerTree* Sender)>;
using TGveOnCustomNamespace = std::function<void(TCustomGroveExplorerTree* Sender, PGroveNode AParentNode)>;
using TGveOnClipboardCopy = std::function<void(TCustomGroveExplorerTree* Sender, bool& Handled)>;
using TGveOnClipboardCut = std::function<void(TCustomGroveExplorerTree* Sender, bool& MarkSelectedCut, bool& Handled)>;
using TGveOnClipboardPaste = std::function<void(TCustomGroveExplorerTree* Sender, bool& Handled)>;
using TGveOnDrawNodeText = std::function<void(TCustomGroveExplorerTree* Sender, TColumnIndex Column, PGroveNode Node,
                                              TNamespace* Namespace, std::u16string& Text)>;

using TGveOnContextMenuAfterCmd = std::function<void(TCustomGroveExplorerTree* Sender, TNamespace* Namespace,
                                                     const std::u16string& Verb, int MenuItemID, bool Successful)>;
using TGveOnContextMenuCmd = std::function<void(TCustomGroveExplorerTree* Sender, TNamespace* Namespace,
                                                const std::u16string& Verb, int MenuItemID, bool& Handled)>;
using TGveContextMenuItemChange = std::function<void(TCustomGroveExplorerTree* Sender, TNamespace* Namespace,
                                                     int MenuItemID, HMENU SubMenuID, bool MouseSelect)>;
using TGveOnContextMenuShow =
    std::function<void(TCustomGroveExplorerTree* Sender, TNamespace* Namespace, HMENU Menu, bool& Allow)>;
using TGveOnShellExecute =
    std::function<void(TCustomGroveExplorerTree* Sender, TNamespace* Namespace, std::u16string& WorkingDir,
                       std::u16string& CmdLineArgument, bool& Allow)>;
using TGveOnShellNotify =
    std::function<void(TCustomGroveExplorerTree* Sender, GroveShellNotifier::TGroveShellEvent* ShellEvent)>;
using TGveOnTreeDblClick =
    std::function<void(TCustomGroveExplorerTree* Sender, PGroveNode Node, TMouseButton Button, POINT Point)>;
using TGveOnAddCustomShellColumn =
    std::function<void(TCustomGroveExplorerTree* Sender, int FirstAvailableIndex, TGVHeader* Header)>;
using TGveOnCustomColumnCompare = std::function<void(TCustomGroveExplorerTree* Sender, TColumnIndex Column,
                                                     PGroveNode Node1, PGroveNode Node2, int& Result)>;

// The shell context menu of one tree: the right button's node, the selection and focus
// it found, and whether a menu or a rename is under way. While Busy the tree reports no
// selection change (the right button's temporary selection is not news).
class TContextMenuManager : public TObject {
public:
  explicit TContextMenuManager(TCustomGroveExplorerTree* AOwner) : FOwner(AOwner) {}
  std::string ClassName() const override { return "TContextMenuManager"; }
  TCustomGroveExplorerTree* Owner() const { return FOwner; }
  bool Busy() const { return FBusy; }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value) { FEnabled = Value; }
  bool MenuShown() const { return FMenuShown; }
  // The right button went down (Down) or up at a client point.
  void HandleRightButton(POINT Pt, bool Down);
  // Forgets the right-click node and the selection it found; no longer busy.
  void ResetState();
  // Shows the menu of the right-click node at a screen point; true when it did.
  bool ShowForRightClick(POINT Pt);
  // Shows the menu of the first selected node beside it; true when a node was selected.
  bool ShowForKeyboard();
  // Screen point of a node's menu: half an image right of its row's left edge, its middle.
  POINT MenuPointForNode(PGroveNode Node);
  // The shell's menu of the selection (Namespace's alone when one item is selected) at a
  // screen point, running the chosen command through the tree's events.
  void ShowContextMenu(TNamespace* Namespace, POINT Pt);
  // Owner-drawn sub-menus of the shell's menu: the right-click node's namespace answers.
  void HandleMenuMessage(UINT Msg, WPARAM wParam, LPARAM lParam, LRESULT& Result);
  // WM_MENUSELECT while the menu is shown: the tree's OnContextMenuItemChange hears it.
  void MenuSelect(WPARAM wParam, LPARAM lParam);
  // Removes the "link" item and a separator its removal left doubled.
  static void RemoveShortCutItem(HMENU Menu, const std::function<std::u16string(UINT MenuItemID)>& VerbOf);

private:
  friend class TCustomGroveExplorerTree;
  void DoShow(TNamespace* Namespace, HMENU Menu, bool& Allow);
  void DoCmd(TNamespace* Namespace, const std::u16string& Verb, int MenuItemID, bool& Handled);
  void DoAfterCmd(TNamespace* Namespace, const std::u16string& Verb, int MenuItemID, bool Successful);

  PGroveNode FRightClickNode = nullptr;
  PGroveNode FPreviousSelectedNode = nullptr;
  TCustomGroveExplorerTree* FOwner;
  PGroveNode FPreviousFocusNode = nullptr;
  bool FIsEditingNode = false;
  bool FMenuShown = false;
  bool FEnabled = false;
  bool FBusy = false;
};

// The explorer tree itself; the control classes the forms place are in _Options.
class TCustomGroveExplorerTree : public TCustomGroveStringTree {
public:
  explicit TCustomGroveExplorerTree(TComponent* AOwner);
  ~TCustomGroveExplorerTree() override;
  std::string ClassName() const override { return "TCustomGroveExplorerTree"; }

  // --- node data -------------------------------------------------------------------
  // A node's namespace or column manager (owned by the node); false and nil for a null
  // node or one without.
  bool GetNodeNamespace(PGroveNode Node, TNamespace*& Namespace) const;
  bool GetColumnManager(PGroveNode Node, TColumnManager*& Manager) const;
  TNamespace* NodeNamespace(PGroveNode Node) const;  // nil when none
  // The user's data size: setting it on an active tree refills the tree.
  int NodeDataSize() const { return TCustomGroveStringTree::NodeDataSize(); }
  void SetNodeDataSize(int Value);

  // --- root and activation ---------------------------------------------------------
  // An inactive tree shows nothing and watches nothing; activating fills it.
  bool Active() const { return FActive; }
  void SetActive(bool Value);
  // The root: a special folder, a custom path or a custom list. Each write asks
  // OnRootChanging first (a refusal changes nothing), then refills the tree and fires
  // OnRootChange. A custom path must name an existing file-system folder (a trailing "/"
  // is added); an empty path or a null list is ignored. The tree keeps its own copies.
  TRootFolder RootFolder() const { return FRootFolder; }
  void SetRootFolder(TRootFolder Value);
  const std::u16string& RootFolderCustomPath() const { return FRootFolderCustomPath; }
  void SetRootFolderCustomPath(std::u16string Path);
  LPITEMIDLIST RootFolderCustomPIDL() const { return FRootFolderCustomPIDL; }
  void SetRootFolderCustomPIDL(LPITEMIDLIST PIDL);
  // The root's namespace (owned by the tree); nil when the root does not exist.
  TNamespace* RootFolderNamespace() const { return FRootFolderNamespace; }
  // A new namespace for the kind; nil when the shell has no such folder.
  std::unique_ptr<TNamespace> RootFolderNamespace(TRootFolder Value);
  // What enumeration lists; a change rebuilds the tree.
  TFileObjects FileObjects() const { return FFileObjects; }
  void SetFileObjects(TFileObjects Value);
  // How sizes are shown; a change repaints.
  TFileSizeFormat FileSizeFormat() const { return FFileSizeFormat; }
  void SetFileSizeFormat(TFileSizeFormat Value);
  // How the type column sorts; a change sorts again when that column is the sort column.
  TFileSort FileSort() const { return FFileSort; }
  void SetFileSort(TFileSort Value);
  // The published option object; writing it copies the sets.
  TGroveExplorerTreeOptions* ExplorerTreeOptions() const {
    return static_cast<TGroveExplorerTreeOptions*>(TCustomGroveStringTree::TreeOptions());
  }
  void SetExplorerTreeOptions(const TGroveExplorerTreeOptions* Value) { ExplorerTreeOptions()->Assign(Value); }
  TCustomGroveExplorerTreeOptions* TreeOptions() const {
    return static_cast<TCustomGroveExplorerTreeOptions*>(TCustomGroveStringTree::TreeOptions());
  }

  // Empties the tree and fills it again from the root (nothing while rebuilds are held,
  // loading, inactive or without a root), then focuses the first node and fires
  // OnRootRebuild.
  virtual void RebuildRootNamespace();
  // Holds rebuilds back; the matching End rebuilds once (an End without a Begin does
  // nothing).
  void BeginRebuild() { ++FRebuildLock; }
  void EndRebuild();
  // Leaves a pending cut or copy's text on the clipboard.
  void Clear() override;

  // --- navigation ------------------------------------------------------------------
  // BrowseTo with the GveSyncOptions' flags.
  bool GoToPath(const std::u16string& Path, bool SetFocus);
  // BrowseToByPIDL of a parsed path; false when the path names nothing.
  bool BrowseTo(const std::u16string& Path, bool ExpandTarget, bool SelectTarget, bool SetFocus, bool CollapseFirst);
  // Walks to the item, enumerating folders on the way, in one update bracket with change
  // links held; false when browsing there is not allowed or the item is not below the
  // root. The list stays the caller's.
  virtual bool BrowseToByPIDL(LPCITEMIDLIST PIDL, bool ExpandTarget, bool SelectTarget, bool SetFocus,
                              bool CollapseFirst);
  // Whether the tree may browse to an item (always, here).
  virtual bool BrowseAllowed(LPCITEMIDLIST PIDL);
  PGroveNode FindNodeByPIDL(LPCITEMIDLIST PIDL) { return WalkTreeToPIDL(PIDL, false, false); }
  // The item's node, initialising (and with ExpandPath expanding) folders on the way, and
  // with SelectTarget selecting and focusing it; nil when it is not below the start node
  // or a step on the way is not there.
  PGroveNode WalkTreeToPIDL(LPCITEMIDLIST PIDL, bool SelectTarget, bool ExpandPath);
  // The same among nodes that exist already (nothing is enumerated): nil when the path
  // leaves the nodes made so far, the start node itself while it has no children yet.
  PGroveNode FindExistingNodeByPIDL(LPCITEMIDLIST PIDL);
  // The first selected item's path; empty for none or a virtual item.
  std::u16string FocusedPath();
  // The selected nodes' namespaces (owned by the nodes), in selection order.
  void SelectedNamespaces(TNamespaceArray& Array);
  bool Browsing() const { return FBrowsing; }

  // --- refresh -----------------------------------------------------------------------
  // A node's children made again from the shell, keeping expansion and selection below it
  // by item (nothing for a node without a namespace).
  void RefreshNode(PGroveNode Node);
  // The whole tree made again, keeping expansion, selection, focus and top row.
  void RefreshTree();
  // A folder read again and merged with its nodes (new items added, vanished ones
  // removed, the rest kept); falls back to RefreshNode when the folder cannot be read.
  virtual void ReReadAndRefreshNode(PGroveNode Node, bool SortAfter);
  // The children's namespaces forget their cached values (and icons) and are repainted.
  void InvalidateChildNamespaces(PGroveNode Node, bool IconsToo);
  // Fills a folder node's children once (OnEnumFolder may refuse each) and sorts them;
  // the child count, 0 when the node may not be enumerated.
  virtual std::uint32_t EnumerateFolder(PGroveNode Node);
  // Whether a node for the namespace gets an expand button, by the folder options and
  // what the folder holds.
  bool CanHaveChildren(TNamespace* Namespace, PGroveNode ParentNode);
  bool CanEnumerateFolder(PGroveNode Node);
  // Takes the namespace.
  PGroveNode AddCustomNode(PGroveNode ParentNode, TNamespace* Namespace, bool WithCheckBox, TCheckType CheckType);
  // Deletes a node; when it had the focus, its next sibling (else its parent) takes focus
  // and selection.
  void DeleteNodeKeepFocus(PGroveNode Node, bool Reindex);
  // Initialises every node made so far (or those below Node).
  void InitAllNodes();
  void InitSubtree(PGroveNode Node);
  // The node that starts walks: the hidden root under toHideRootFolder, else the first
  // top-level node.
  PGroveNode StartNode();
  TGvePersistent* GvePersistent() const { return FGvePersistent.get(); }
  // Children of a node with their namespaces, sorted by the folder's own order.
  struct TChildEntry {
    PGroveNode Node;
    TNamespace* Namespace;
  };
  std::vector<TChildEntry> BuildChildSearchList(PGroveNode Node);

  // --- clipboard and shell verbs -----------------------------------------------------
  // The application's handler first, else the shell's copy, cut or paste of the
  // selected items (a paste goes into the one selected folder; true when it was tried).
  // True when the handler or the shell took the request.
  bool CopyToClipboard() override;
  bool CutToClipboard() override;
  bool PasteFromClipboard() override;
  // With toMarkCutAndCopy: the selected nodes are marked copied or cut (cut ones blended).
  void FlagSelectionCopied();
  void FlagSelectionCut();
  // The shell's delete (with its questions) of the selected items.
  void ShellDeleteSelected();
  // Into the one selected folder, or with All into every selected one.
  virtual void ShellPasteIntoSelected(bool All);
  // The shell's properties dialog of the selected items.
  void ShowSelectedProperties();
  // The shell's execution of an item: folders and folder links run only when the
  // options do not browse them.
  bool ExecuteNamespace(TNamespace* Namespace, const std::u16string& WorkingDir, const std::u16string& CmdLineArgument);
  // For a link to an existing folder: browses to the target.
  void BrowseToLinkTarget(TNamespace* Namespace, const std::u16string& WorkingDir,
                          const std::u16string& CmdLineArgument);
  // With toExecuteOnDblClk: OnShellExecute may refuse, else the item runs (and a folder
  // link's target is browsed with toBrowseExecuteFolderShortcut).
  virtual void DoShellExecute(PGroveNode Node);

  // --- shell events and icons ----------------------------------------------------------
  // Registration with the change notifier (toChangeNotifierThread) and the icon thread
  // (toThreadedImages); nothing while loading, constructing or unchanged. Switching the
  // notifier off first handles the batches already queued for the window.
  void SetChangeNotifierActive(bool On);
  void SetThreadedImagesActive(bool On);
  bool ChangeNotifierRegistered() const { return FChangeNotifierRegistered; }
  bool ThreadedImagesActive() const { return FThreadedImagesActive; }
  // After a file-type association change: the system images are built again (unless
  // toNoRebuildIconListOnAssocChange) and the tree refreshed.
  void RebuildShellIconCache();
  // Every node showing the system image drops its cached icons and is repainted.
  void InvalidateImageIndex(int ImageIndex);
  // The system image indexes of a closed folder and an unknown file, read at creation.
  int FolderImageIndex() const { return FFolderImageIndex; }
  int UnknownFileImageIndex() const { return FUnknownFileImageIndex; }
  // With toForceShowMyDocuments: the documents folder below the desktop node, once.
  void AddMyDocumentsFolder(PGroveNode Node, bool OnlyBelowDesktop);
  TContextMenuManager* ContextMenuManager() const { return FContextMenuManager.get(); }

  // --- drag and drop -------------------------------------------------------------------
  // The application's object (OnCreateDataObject) first; else the shell's data object of
  // the selection (kept as ShellDataObject) behind a TGveDataObject; nil without a
  // selected item.
  ComPtr<IDataObject> DoCreateDataObject() override;
  IDataObject* ShellDataObject() const { return FShellDataObject.Get(); }
  // The tree's formats followed by those of ShellDataObject.
  TFormatEtcArray CollectClipboardFormats() override;
  // The base handling (drop mark, expansion, scrolling, picture) with the folder under
  // the pointer deciding the effect; a drag without the left or right button is refused.
  HRESULT OLEDragEnter(IDataObject* DataObject, DWORD KeyState, POINT Pt, DWORD& Effect) override;
  HRESULT OLEDragOver(TObject* Source, DWORD KeyState, TDragState State, POINT Pt, DWORD& Effect) override;
  HRESULT OLEDragLeave() override;
  HRESULT OLEDragDrop(IDataObject* DataObject, DWORD KeyState, POINT Pt, DWORD& Effect) override;
  // A drag over the tree is handed to the folder under it: the drop target node's
  // namespace gets the shell's DragEnter, DragOver, DragLeave and Drop (the hidden
  // root's under toHideRootFolder when no node is under the point). Point is in screen
  // coordinates.
  HRESULT ShellDragEnter(IDataObject* DataObject, DWORD KeyState, POINT Pt, DWORD& Effect);
  HRESULT ShellDragOver(DWORD KeyState, POINT Pt, DWORD& Effect);
  HRESULT ShellDragLeave();
  HRESULT ShellDragDrop(IDataObject* DataObject, DWORD KeyState, POINT Pt, DWORD& Effect);
  // Copy, move and link, whatever keys are held.
  DWORD SuggestDropEffect(TObject*, TShiftState, POINT, DWORD) override {
    return DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
  }
  PGroveNode LastDropTarget() const { return FLastDropTarget; }
  DWORD LastDropEffect() const { return FLastDropEffect; }

  // Node streams are not what this tree keeps (its view manager is): both assert.
  void LoadFromStream(TStream& Stream);
  void SaveToStream(TStream& Stream, PGroveNode Node = nullptr);
  TGveColors* GveColors() const { return FGveColors.get(); }
  void SetGveColors(const TGveColors* Value) { FGveColors->Assign(Value); }
  // The base tree's settings, then the explorer's, Active last.
  void Assign(const TPersistent* Source) override;
  void AssignTo(TPersistent* Dest) const override;

  // --- change links ------------------------------------------------------------------
  // Reports the first selected (else the focused) node's folder, unless suppressed or
  // drawing a rubber band.
  virtual void NotifyChangeLinks();
  // Suppression does not nest: the first resume ends it and reports once when anything
  // was suspended.
  void SuspendChangeLinks();
  void ResumeChangeLinks();
  // The link handlers of a tree that follows another control: browse to a reported folder
  // unless it is the current one; forget a server whose link goes.
  // --- columns (GroveExplorerColumns.cpp) ------------------------------------------
  // Where the header's columns come from: cdUser hides the header and leaves the columns
  // to the application; the others build them now and for every new root.
  TColumnDetailType ColumnDetails() const { return FColumnDetails; }
  void SetColumnDetails(TColumnDetailType Value);
  // The columns again for the kind in force (nothing for cdUser).
  void RebuildColumns(TNamespace* Namespace);
  // The nine built-in columns (the last four hidden).
  void BuildGveColumns();
  // The folder's shell columns (nothing for a null folder or outside cdShellColumns).
  void BuildShellColumns(TNamespace* Namespace);
  // Whether a column has that title (ignoring case).
  bool ColumnTitleExists(const std::u16string& Title);
  int ShellColumnCount() const { return FShellColumnCount; }
  // Per-folder shell-column layout (toPersistentColumns): kept in the root folder's
  // storage entry; a stored layout of another column count is discarded.
  virtual void StoreColumnState();
  virtual void RestoreColumnState();
  // The text of a header column for an item; false when the application supplies it.
  bool ColumnText(TNamespace* Namespace, TColumnIndex Column, std::u16string& Text);
  virtual void ChangeLinkDispatch(TObject* Server, LPCITEMIDLIST PIDL);
  virtual void ChangeLinkFreeing(TGveChangeLink* Link);
  // The link properties: the control this tree follows (nil: none). Writing one drops the
  // old link and makes the new one.
  TCustomGroveExplorerTree* GroveExplorerTree() const { return FGroveExplorerTreeLink; }
  void SetGroveExplorerTree(TCustomGroveExplorerTree* Value);
  TWinControl* ExplorerComboBox() const { return FExplorerComboBoxLink; }
  void SetExplorerComboBox(TWinControl* Value);

  // --- wait cursor -------------------------------------------------------------------
  // Counted: the first Show puts up the program's hourglass (when no other tree holds it),
  // the matching last hide takes it down. Nothing while suppressed.
  void WaitCursor(bool Show);
  // Suppressing drops this tree's count and its hourglass at once.
  void SetSuppressWaitCursor(bool Value);

  TGveOnEnumFolder OnEnumFolder;
  TGveOnRootChange OnRootChange;
  TGveOnRootChanging OnRootChanging;
  TGveOnRootRebuild OnRootRebuild;
  TGveOnCustomNamespace OnCustomNamespace;
  TGveOnDrawNodeText OnGetGveText;
  TGveOnClipboardCopy OnClipboardCopy;
  TGveOnClipboardCut OnClipboardCut;
  TGveOnClipboardPaste OnClipboardPaste;
  TGveOnContextMenuAfterCmd OnContextMenuAfterCmd;
  TGveOnContextMenuCmd OnContextMenuCmd;
  TGveContextMenuItemChange OnContextMenuItemChange;
  TGveOnContextMenuShow OnContextMenuShow;
  TGveOnShellExecute OnShellExecute;
  TGveOnShellNotify OnShellNotify;
  TGveOnTreeDblClick OnTreeDblClick;
  TGveOnAddCustomShellColumn OnAddCustomShellColumn;
  TGveOnCustomColumnCompare OnCustomColumnCompare;
  // The application's menu merged into the shell's context menu, under this caption.
  TPopupMenu* ShellContextSubMenu = nullptr;
  std::u16string ShellContextSubMenuCaption;

  // The context-menu events (the manager calls them). DoContextMenuCmd answers whether the
  // application handled the command (then the shell does not run it), DoContextMenuShow
  // whether the menu may show.
  void DoContextMenuAfterCmd(TNamespace* Namespace, const std::u16string& Verb, int MenuItemID, bool Successful);
  bool DoContextMenuCmd(TNamespace* Namespace, const std::u16string& Verb, int MenuItemID);
  bool DoContextMenuShow(TNamespace* Namespace, HMENU Menu);
  void DoContextMenuItemChange(TNamespace* Namespace, int MenuItemID, HMENU SubMenuID, bool MouseSelect);
  // Each fires its event (when set); the event is lent for the call.
  virtual void DoShellNotify(GroveShellNotifier::TGroveShellEvent* ShellEvent);
  virtual void DoTreeDblClick(TMouseButton Button, POINT Point);
  virtual void DoAddCustomShellColumn(int FirstAvailableIndex, TGVHeader* Header);
  virtual void DoCustomColumnCompare(TColumnIndex Column, PGroveNode Node1, PGroveNode Node2, int& Result);

protected:
  // The namespace a reported folder is compared with: the first selected node's.
  virtual TNamespace* CurrentLinkNamespace();
  // Drops the link to Old (if any) and links this tree to Value as its follower.
  void RelinkTo(TObject* Old, TObject* Value);
  // Writes a link property: the old link goes, then the new one is made.
  template <class T>
  void SetLinkProperty(T*& Field, T* Value) {
    if (Value == Field) return;
    RelinkTo(Field, nullptr);
    Field = Value;
    RelinkTo(nullptr, Value);
  }
  // The option sets a new tree starts with; the constructor calls it inside one rebuild
  // bracket, so the setters' rebuilds collapse into one.
  virtual void InitDefaultOptions();
  // Runs InitDefaultOptions of the most derived class (a constructor cannot).
  void ApplyDefaultOptions();
  void ActivateTree(bool On);
  virtual void DoEnumFolder(TNamespace* Namespace, bool& AllowAsChild);
  virtual void DoRootChange();
  virtual void DoRootChanging(TRootFolder NewValue, TNamespace* Namespace, bool& Allow);
  virtual void DoRootRebuild();
  void DoCustomNamespace(PGroveNode AParentNode);
  void DoGetGveText(TColumnIndex Column, PGroveNode Node, TNamespace* Namespace, std::u16string& Text);
  void Loaded() override;
  void DoFreeNode(PGroveNode Node) override;
  void DoInitNode(PGroveNode Parent, PGroveNode Node, TGroveNodeInitStates& InitStates) override;
  bool DoInitChildren(PGroveNode Node, std::uint32_t& ChildCount) override;
  int DoCompareNodes(PGroveNode Node1, PGroveNode Node2, TColumnIndex Column) override;
  void DoGetText(PGroveNode Node, TColumnIndex Column, TVSTTextType TextType, std::u16string& Text) override;
  void DoUpdating(TGVUpdateState State) override;
  bool DoKeyAction(WORD& CharCode, TShiftState& Shift) override;
  void DoChange(PGroveNode Node) override;
  TCollectionItemClass GetColumnClass() override;
  void DoHeaderClick(TColumnIndex Column, TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void DoHeaderMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void DoColumnResize(TColumnIndex Column) override;
  // Stores a check state in the node storage (removes the check part when unchecked).
  void DoChecked(PGroveNode Node) override;
  virtual void DoClipboardCopy(bool& Handled);
  virtual void DoClipboardCut(bool& MarkSelectedCut, bool& Handled);
  virtual void DoClipboardPaste(bool& Handled);
  void CreateWnd() override;
  void DestroyWnd() override;
  void WndProc(TMessage& Message) override;
  // The batch of shell events (0x8033), an icon from the icon thread (0x8034), a refused
  // rename's second try (0x8035).
  void WMShellNotify(TMessage& Message);
  // Batches wait while the tree waits for its worker: a change there may hold the very
  // nodes a batch would delete. One that cannot be posted again is given back.
  bool HoldsWhileWaitingForWorker(UINT Msg) const override;
  void DropHeldMessage(const MSG& Msg) override;
  void WMIconReady(TMessage& Message);
  void WMRenameRetry(TMessage& Message);
  void DoGetImageIndex(PGroveNode Node, TGVImageKind Kind, TColumnIndex Column, bool& Ghosted, int& Index) override;
  // What editing a column does: rename the item (its name column), hand the text to the
  // application (its own columns) or nothing (the shell's details).
  enum TColumnRenameKind { crName, crApplication, crNone };
  TColumnRenameKind ColumnRenameKind(TColumnIndex Column);
  void DoEditing(PGroveNode Node, TColumnIndex Column, bool& Allowed) override;
  void DoNewText(PGroveNode Node, TColumnIndex Column, const std::u16string& Text) override;
  bool DoEndEdit() override;
  bool DoExpanding(PGroveNode Node) override;
  void DoCollapsed(PGroveNode Node) override;
  TPopupMenu* DoGetPopupMenu(PGroveNode Node, TColumnIndex Column, POINT Position) override;
  // The base answer, else the shell's menu of an item (toContextMenus).
  bool HasPopupMenu(PGroveNode Node, TColumnIndex Column, POINT Position) override;
  bool DoDragAllowed(PGroveNode Node, TColumnIndex Column) override;

private:
  TNodeData* NodeData(PGroveNode Node) const;
  void ReleaseNodeData(PGroveNode Node);
  // The walk of WalkTreeToPIDL, or, ExistingOnly, over the children that exist.
  PGroveNode WalkToPIDL(LPCITEMIDLIST PIDL, bool ExistingOnly, bool ExpandPath);
  PGroveNode AddNamespaceNode(PGroveNode ParentNode, TNamespace* Namespace, bool WithColumnManager);
  bool EnumerateFolderPIDLs(TNamespace* Folder, std::vector<LPITEMIDLIST>& PIDLs);
  void ApplyRootChange(TRootFolder Value);

  std::size_t FNodeDataOffset = 0;
  bool FConstructing = true;
  bool FChangeLinksSuppressed = false;
  std::uint32_t FChangeLinkSuspendCount = 0;
  bool FChangeLinkDispatching = false;
  TColumnDetailType FColumnDetails = cdUser;
  int FShellColumnCount = 0;
  bool FBuildingColumns = false;
  TCustomGroveExplorerTree* FGroveExplorerTreeLink = nullptr;
  TWinControl* FExplorerComboBoxLink = nullptr;
  bool FActive = false;  // the stored value
  bool FActivated = false;  // the tree is filled
  bool FBrowsing = false;
  int FRebuildLock = 0;
  int FWaitCursorCount = 0;
  TCursor FSavedCursor = 0;
  bool FSuppressWaitCursor = false;
  TRootFolder FRootFolder = rfDesktop;
  std::u16string FRootFolderCustomPath;
  LPITEMIDLIST FRootFolderCustomPIDL = nullptr;
  TNamespace* FRootFolderNamespace = nullptr;
  TNamespace* FPendingRootNamespace = nullptr;
  TFileObjects FFileObjects{foFolders};
  TFileSizeFormat FFileSizeFormat = fsfExplorer;
  TFileSort FFileSort = GroveNamespace::fsFileType;
  std::unique_ptr<GroveNamespace::TShellSortHelper> FShellSortHelper;
  std::unique_ptr<TGvePersistent> FGvePersistent;
  std::unique_ptr<TGveColors> FGveColors;
  std::unique_ptr<TContextMenuManager> FContextMenuManager;
  ComPtr<IMalloc> FMalloc;
  bool FChangeNotifierRegistered = false;
  bool FThreadedImagesActive = false;
  int FFolderImageIndex = -1;
  int FUnknownFileImageIndex = -1;
  bool FAltKeyDown = false;
  bool FExpandButtonHit = false;
  // Drag and drop.
  ComPtr<IDataObject> FShellDataObject;
  ComPtr<IDataObject> FDragDataObject;
  PGroveNode FLastDropTarget = nullptr;
  DWORD FLastDropEffect = DROPEFFECT_NONE;
  int FDragMouseButton = 0;  // 1 left, 2 right
  bool FInDrop = false;
  // Nodes with an icon request queued or answered but not yet handled: an answer for a
  // node not in it (freed, or withdrawn) is only given back.
  std::unordered_set<PGroveNode> FIconPendingNodes;
  void WithdrawIconRequests();
  // The shell verb over the selected items, inside the wait cursor; false without a
  // selected item or when the verb failed.
  bool RunVerbOnSelection(bool (TNamespace::*Verb)(const TNamespaceArray&));
  void FlagSelection(bool Cut);
  PGroveNode ShellDropTarget(POINT Pt);
  void DispatchQueuedShellEvents(bool HandleEvents);
  void UnregisterOnDestroy();
  void HandleShellEvent(GroveShellNotifier::TGroveShellEvent* Event);
  bool HandleContextMenuMessage(TMessage& Message);
  bool HandleShellMouseMessage(TMessage& Message);
};

// The tree's data object: what the tree's own formats cannot give comes from the
// shell's data object of the dragged items.
class TGveDataObject : public TGVDataObject {
public:
  explicit TGveDataObject(TCustomGroveExplorerTree* Owner) : TGVDataObject(Owner, false), FExplorer(Owner) {}
  HRESULT GetData(FORMATETC* Format, STGMEDIUM* Medium) override;
  HRESULT GetDataHere(FORMATETC* Format, STGMEDIUM* Medium) override;
  HRESULT GetCanonicalFormatEtc(FORMATETC* In, FORMATETC* Out) override;
  HRESULT SetData(FORMATETC* Format, STGMEDIUM* Medium, BOOL Release) override;
  HRESULT DAdvise(FORMATETC* Format, DWORD Flags, IAdviseSink* Sink, DWORD* Connection) override;
  HRESULT DUnadvise(DWORD Connection) override;
  HRESULT EnumDAdvise(IEnumSTATDATA** Enum) override;

private:
  // The tree's own answer unless it failed; then the shell's object's, when there is one.
  HRESULT ShellAnswer(HRESULT Own, const std::function<HRESULT(IDataObject*)>& Call);
  TCustomGroveExplorerTree* FExplorer;
};

// The explorer combobox's look-ups: an item of the desktop (folders and files, no
// hidden ones), or a folder of the desktop or else of the drives folder, whose display
// name equals Name ignoring case. Namespace is released first and then holds the find.
bool FindDesktopItemByName(TComponent* Owner, const std::u16string& Name, TNamespace*& Namespace);
bool FindFolderByName(TComponent* Owner, const std::u16string& Name, TNamespace*& Namespace);

// The properties every explorer control class publishes.
#define GROVE_EXPLORER_PROPERTIES                                                                                     \
  PUBLISHED_PROPERTY(Active, Active, SetActive), PUBLISHED_PROPERTY(FileObjects, FileObjects, SetFileObjects),        \
      PUBLISHED_PROPERTY(FileSizeFormat, FileSizeFormat, SetFileSizeFormat),                                          \
      PUBLISHED_PROPERTY(FileSort, FileSort, SetFileSort), PUBLISHED_PROPERTY(RootFolder, RootFolder, SetRootFolder), \
      PUBLISHED_PROPERTY(RootFolderCustomPath, RootFolderCustomPath, SetRootFolderCustomPath),                        \
      PUBLISHED_PROPERTY(TreeOptions, ExplorerTreeOptions, SetExplorerTreeOptions),                                   \
      PUBLISHED_PROPERTY(GveColors, GveColors, SetGveColors)

// The general explorer tree the forms place.
class TGroveExplorerTree : public TCustomGroveExplorerTree {
public:
  explicit TGroveExplorerTree(TComponent* AOwner) : TCustomGroveExplorerTree(AOwner) {}
  std::string ClassName() const override { return "TGroveExplorerTree"; }
  PUBLISHED(TGroveExplorerTree, TCustomGroveExplorerTree, GROVE_EXPLORER_PROPERTIES)
};

// The common parent of the tree view and the list view.
class TGroveExplorerViews : public TCustomGroveExplorerTree {
public:
  explicit TGroveExplorerViews(TComponent* AOwner) : TCustomGroveExplorerTree(AOwner) {}
  std::string ClassName() const override { return "TGroveExplorerViews"; }
  PUBLISHED(TGroveExplorerViews, TCustomGroveExplorerTree, GROVE_EXPLORER_PROPERTIES)
};

// The folder tree of a tree view and list view pair.
class TGroveExplorerTreeview : public TGroveExplorerViews {
public:
  explicit TGroveExplorerTreeview(TComponent* AOwner);
  std::string ClassName() const override { return "TGroveExplorerTreeview"; }
  PUBLISHED(TGroveExplorerTreeview, TGroveExplorerViews)
  // The list view this tree view follows (GroveExplorerListview.cpp).
  TCustomGroveExplorerTree* GroveExplorerListview() const { return FGroveExplorerListview; }
  void SetGroveExplorerListview(TCustomGroveExplorerTree* Value);
  void ChangeLinkFreeing(TGveChangeLink* Link) override;

protected:
  void InitDefaultOptions() override;

private:
  TCustomGroveExplorerTree* FGroveExplorerListview = nullptr;
};

}  // namespace GroveExplorerTree
