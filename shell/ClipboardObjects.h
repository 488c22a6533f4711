// The drag manager's model of clipboard data: format items (a FORMATETC, flags, the name of
// the module class that handles the data, and a stored medium), collections of them, and
// clipboard modules, reference-counted objects holding one format's data in typed form (a
// file list, an ID-list array, a drop effect, a stream) that move it to and from a medium.
// The registry (ClipboardModuleList) maps each registered format to its module class and
// holds, from first use, the six formats of the library.
//
// Dropped blocks come from other programs: every block is measured within the bytes given
// (a global block's size), and offsets, lengths and names that leave it are refused.
//
// User-interface thread; reference counts are atomic.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/core/Com.h"
#include "platform/ole/OleData.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/TypInfo.h"
#include "shell/GrovePIDLTools.h"

namespace ClipboardObjects {

inline constexpr IID IID_IHGlobalModule = {
    0x770B95D7, 0x9999, 0x42BE, {0x88, 0x19, 0x44, 0xCB, 0xC7, 0x95, 0x7A, 0x59}};
inline constexpr IID IID_IPerformedDropEffectModule = {
    0x2714CC0F, 0x2218, 0x4FDF, {0x8D, 0xE5, 0x4D, 0x0F, 0x41, 0x20, 0x90, 0x47}};
inline constexpr IID IID_IHDropModule = {0xEF5F5031, 0x2209, 0x4337, {0xAA, 0x27, 0x64, 0x9E, 0x9D, 0x7F, 0x39, 0xDD}};
inline constexpr IID IID_IShellIDListModule = {
    0x7D2E1565, 0x3E1B, 0x409A, {0xAE, 0xE8, 0xEE, 0x7E, 0x21, 0xD1, 0xE6, 0x8F}};
inline constexpr IID IID_IStreamModule = {0xD073D694, 0x3C68, 0x4B89, {0x98, 0x46, 0x3C, 0xA2, 0xD7, 0x22, 0x54, 0x68}};
inline constexpr IID IID_ITreeviewStreamModule = {
    0x71622C98, 0xFB30, 0x462B, {0xBC, 0x6B, 0xB5, 0x98, 0x44, 0x15, 0xD0, 0x32}};
inline constexpr IID IID_IListviewStreamModule = {
    0x4696FD28, 0xDEC3, 0x47EA, {0xA3, 0x11, 0x03, 0x46, 0xA0, 0x56, 0x3D, 0x4D}};
// Module kinds the drag manager recognises that have no class here.
inline constexpr IID IID_IStorageModule = {
    0x3D9302E9, 0xFA1E, 0x4BF9, {0xAD, 0xCD, 0x40, 0x90, 0x00, 0x5C, 0x1E, 0x8B}};
inline constexpr IID IID_IMetafilePictModule = {
    0x290436BD, 0x79A7, 0x4EBE, {0xA8, 0xDB, 0xE3, 0x94, 0xC9, 0x9A, 0xFF, 0x55}};
inline constexpr IID IID_IEnhMetafileModule = {
    0x1D99A9C5, 0x7EC9, 0x4E14, {0xB9, 0x96, 0x78, 0xCF, 0xAC, 0x62, 0x8A, 0xC3}};
inline constexpr IID IID_IGDIModule = {0xEAEDD107, 0xFB81, 0x4C6B, {0xA8, 0x92, 0xC8, 0x44, 0x88, 0xDD, 0x00, 0xA8}};
inline constexpr IID IID_IFileModule = {0x1DAC06FF, 0x165F, 0x428E, {0x99, 0x63, 0xA2, 0xF4, 0xDF, 0xE1, 0xDB, 0x15}};

// A module whose data travels in a global memory block.
struct IHGlobalModule : IUnknown {
  static constexpr const IID& Iid = IID_IHGlobalModule;
  // The module's block and its size (null and 0 when it holds none).
  virtual void GetBuffer(const void*& Buffer, std::size_t& Size) = 0;
  // Takes a copy of the block at Buffer, measured within Available bytes; a block that does
  // not fit leaves the module empty.
  virtual void SetBuffer(const void* Buffer, std::size_t Available) = 0;
  // A new zero-initialised block holding a copy; null for an empty module.
  virtual HGLOBAL SaveToHGlobal() = 0;
  // SetBuffer with the block's bytes (the block stays the caller's); null empties it.
  virtual void LoadFromHGlobal(HGLOBAL Handle) = 0;
};

// "Performed DropEffect": one 32-bit DROPEFFECT. Effects: 0 none, 1 move, 2 copy.
struct IPerformedDropEffectModule : IHGlobalModule {
  static constexpr const IID& Iid = IID_IPerformedDropEffectModule;
  virtual int GetEffect() = 0;
  virtual void SetEffect(int Effect) = 0;  // other values leave it unchanged
};

// CF_HDROP. Blocks made here are wide; dropped blocks of either kind are read.
struct IHDropModule : IHGlobalModule {
  static constexpr const IID& Iid = IID_IHDropModule;
  // A new wide block naming the files (UTF-8 strings).
  virtual void SetFileList(const TStrings& Files) = 0;
  // The classic clipboard's CF_HDROP block; false when the clipboard cannot be opened or
  // holds none (or an unreadable one).
  virtual bool LoadFromClipboard() = 0;
  virtual int FileCount() = 0;
  virtual std::u16string FileName(int Index) = 0;  // empty outside 0..FileCount-1
  virtual void GetFileList(TStrings& Files) = 0;  // appends, as UTF-8
};

// "Shell IDList Array". Lists handed out are new copies the caller owns.
// Index runs over the items (0..Count-1); outside it the answer is null.
struct IShellIDListModule : IHGlobalModule {
  static constexpr const IID& Iid = IID_IShellIDListModule;
  // The folder's list joined with item Index's.
  virtual LPITEMIDLIST AbsoluteIDList(int Index) = 0;
  // Appends every item's absolute list.
  virtual void GetAbsoluteIDLists(GrovePIDLTools::TPIDLList& Lists) = 0;
  // The first entry is the folder's list, the others the items'; an empty list empties
  // the module.
  virtual void SetIDLists(const GrovePIDLTools::TPIDLList& Lists) = 0;
  // Null for an empty module.
  virtual LPITEMIDLIST FolderIDList() = 0;
  virtual int Count() = 0;
  virtual LPITEMIDLIST ItemIDList(int Index) = 0;
  // Appends the folder's list, then the items' relative ones.
  virtual void GetIDLists(GrovePIDLTools::TPIDLList& Lists) = 0;
};

// Typed reads and writes on a wrapped stream. A failing stream call raises EOSError with
// its code; a read that finds fewer bytes than it needs, or a string length beyond what is
// left of the stream, raises EReadError.
struct IStreamModule : IUnknown {
  static constexpr const IID& Iid = IID_IStreamModule;
  virtual void ReadBuffer(void* Buffer, ULONG Count, ULONG& Read) = 0;
  virtual bool ReadBoolean() = 0;
  virtual char ReadChar() = 0;
  virtual double ReadComp() = 0;  // an 8-byte integer value, as a floating value
  virtual double ReadDouble() = 0;
  virtual long double ReadExtended() = 0;  // 10 bytes
  virtual std::int64_t ReadInt64() = 0;
  virtual std::int32_t ReadInteger() = 0;
  virtual std::string ReadString() = 0;  // 32-bit byte count, then the bytes
  virtual std::int16_t ReadSmallInt() = 0;
  virtual std::u16string ReadWideString() = 0;  // 32-bit character count, then UTF-16
  // Origin 0 from the start, 1 from here, 2 from the end; others do nothing.
  virtual void Seek(std::int32_t Offset, int Origin) = 0;
  virtual void SetStream(IStream* Stream) = 0;
  virtual void WriteBuffer(const void* Buffer, ULONG Count, ULONG& Written) = 0;
  virtual void WriteBoolean(bool Value) = 0;
  virtual void WriteChar(char Value) = 0;
  virtual void WriteComp(double Value) = 0;
  virtual void WriteDouble(double Value) = 0;
  virtual void WriteExtended(long double Value) = 0;
  virtual void WriteInt64(std::int64_t Value) = 0;
  virtual void WriteInteger(std::int32_t Value) = 0;
  virtual void WriteString(const std::string& Value) = 0;
  virtual void WriteSmallInt(std::int16_t Value) = 0;
  virtual void WriteWideString(const std::u16string& Value) = 0;
};
// Stream modules of the tree and list view formats: the same calls, their own identities.
struct ITreeviewStreamModule : IStreamModule {
  static constexpr const IID& Iid = IID_ITreeviewStreamModule;
};
struct IListviewStreamModule : IStreamModule {
  static constexpr const IID& Iid = IID_IListviewStreamModule;
};

// Module kinds the library has no class for: an application may register its own module
// implementing one of these. The drag manager renders such a format through the first
// method, whose handle (or name) the medium takes over (the receiver frees it), and hands a
// dropped medium's handle to the second, valid only while OnTargetFormatDrop runs (a module
// that keeps the data copies it). A null handle or an empty name renders nothing.
struct IGDIModule : IUnknown {
  static constexpr const IID& Iid = IID_IGDIModule;
  virtual HBITMAP GetGDIObject() = 0;
  virtual void SetGDIObject(HBITMAP Bitmap) = 0;
};
struct IMetafilePictModule : IUnknown {
  static constexpr const IID& Iid = IID_IMetafilePictModule;
  virtual HANDLE GetMetafilePict() = 0;
  virtual void SetMetafilePict(HANDLE MetafilePict) = 0;
};
struct IEnhMetafileModule : IUnknown {
  static constexpr const IID& Iid = IID_IEnhMetafileModule;
  virtual HANDLE GetEnhMetafile() = 0;
  virtual void SetEnhMetafile(HANDLE EnhMetafile) = 0;
};
struct IFileModule : IUnknown {
  static constexpr const IID& Iid = IID_IFileModule;
  virtual std::u16string GetFileName() = 0;
  virtual void SetFileName(const std::u16string& FileName) = 0;
};
// Storage media are not supported: the drag manager warns "IStorage not implemented yet"
// and neither renders nor drops a format through such a module.
struct IStorageModule : IUnknown {
  static constexpr const IID& Iid = IID_IStorageModule;
};

// Makes a new module holding one reference for the caller.
using TClipboardModuleClass = std::function<IUnknown*()>;

// One clipboard format; owned by its collection. It frees its stored medium when it goes
// only with StgMediumOwned.
class TFormatCollectionItem : public TCollectionItem {
public:
  explicit TFormatCollectionItem(TCollection* ACollection) : TCollectionItem(ACollection) {}
  ~TFormatCollectionItem() override;
  std::string ClassName() const override { return "TFormatCollectionItem"; }
  // Every published property (Name first, cfFormat after it), not the stored medium.
  void Assign(const TPersistent* Source) override;

  bool CanDelete = true;
  bool CanEdit = true;
  WORD cfFormat = 0;
  bool Dropable = true;
  int dwAspect = DVASPECT_CONTENT;
  bool Enabled = true;
  bool InternalFormat = false;
  int lindex = -1;
  std::string ModuleClassName;
  bool ShowInPropEditor = true;
  bool StgMediumOwned = false;
  int tymed = TYMED_HGLOBAL;
  const std::string& Name() const { return FName; }
  // Registers the name again (except "HDrop"), so the number follows the name.
  void SetName(const std::string& Value);

  FORMATETC GetFormatEtc() const;  // the target device reads back as null
  void SetFormatEtc(const FORMATETC& Format);
  // The stored medium (TYMED_NULL when none); see StgMediumOwned.
  STGMEDIUM& StgMedium() { return FStgMedium; }
  // Whether the item answers a request: no target device, equal number and aspect,
  // a medium kind in common.
  bool Matches(const FORMATETC& Format) const;

  PUBLISHED(TFormatCollectionItem, TCollectionItem, PUBLISHED_FIELD(CanDelete), PUBLISHED_FIELD(CanEdit),
            PUBLISHED_FIELD(cfFormat), PUBLISHED_FIELD(Dropable), PUBLISHED_FIELD(dwAspect), PUBLISHED_FIELD(Enabled),
            PUBLISHED_FIELD(InternalFormat), PUBLISHED_FIELD(lindex), PUBLISHED_FIELD(ModuleClassName),
            PUBLISHED_PROPERTY(Name, Name, SetName), PUBLISHED_FIELD(ShowInPropEditor), PUBLISHED_FIELD(StgMediumOwned),
            PUBLISHED_FIELD(tymed))

private:
  std::string FName;
  DVTARGETDEVICE* FTargetDevice = nullptr;
  STGMEDIUM FStgMedium{};
};

// An owned list of format items.
class TFormatsCollection : public TCollection {
public:
  TFormatsCollection();
  std::string ClassName() const override { return "TFormatsCollection"; }
  // From another formats collection: cleared, then copies of its enabled items only.
  void Assign(const TPersistent* Source) override;
  // A new collection (the caller's) with copies of the enabled items.
  TFormatsCollection* Clone() const;
  TFormatCollectionItem* Items(int Index) const {
    return static_cast<TFormatCollectionItem*>(TCollection::Items(Index));
  }
  TFormatCollectionItem* Add() { return static_cast<TFormatCollectionItem*>(TCollection::Add()); }
  // The first (enabled) item that Matches the request; -1 when none.
  int IndexOfFormatEtc(const FORMATETC& Format, bool EnabledOnly) const;
  // The first enabled matching item that stores a medium; null when none.
  TFormatCollectionItem* FindStoredMedium(const FORMATETC& Format) const;
  // Copy mode copies global blocks and file names; share mode hands out the same handle
  // with ReleaseObject answering for it. DV_E_TYMED for media that cannot go that way.
  static HRESULT CopyStgMedium(const STGMEDIUM& Source, STGMEDIUM& Dest, bool Copy, IUnknown* ReleaseObject);
};

// The registry of formats and their module classes.
class TClipboardModuleList : public TFormatsCollection {
public:
  std::string ClassName() const override { return "TClipboardModuleList"; }
  // A new module for the first registered format answering the request; null when none.
  IUnknown* CreateModule(const FORMATETC& Format) const;
  // Module classes by name (a second registration replaces the first); Find gives null for
  // a name never registered (the pointer stays valid while the class is registered).
  void RegisterModuleClass(const std::string& Name, TClipboardModuleClass Class);
  const TClipboardModuleClass* FindModuleClass(const std::string& Name) const;

private:
  std::map<std::string, TClipboardModuleClass> FClasses;
};

// The registry, with the library's six formats registered on first use.
TClipboardModuleList* ClipboardModuleList();

// A format to register: its name, the item's settings and its module class.
struct TClipboardModuleRegistration {
  std::string Name;
  bool CanDelete = true, CanEdit = true, Dropable = true, Enabled = true, InternalFormat = false,
       ShowInPropEditor = true;
  int dwAspect = DVASPECT_CONTENT, lindex = -1, tymed = TYMED_HGLOBAL;
  std::string ClassName;  // the module class's name
  TClipboardModuleClass Class;
};
// Adds a format to the registry and answers its number: 15 for "HDrop", else the number
// the name is registered under. Raises Exception "Error registering clipboard format:
// ClipboardModule class invalid." without a class, "... Invalid format name." without a name.
WORD RegisterClipboardModule(const TClipboardModuleRegistration& Registration);

// The module classes, each made holding one reference.
IPerformedDropEffectModule* NewPerformedDropEffectModule();
IHDropModule* NewHDropModule();
IShellIDListModule* NewShellIDListModule();
IStreamModule* NewStreamModule();
ITreeviewStreamModule* NewTreeviewStreamModule();
IListviewStreamModule* NewListviewStreamModule();

}  // namespace ClipboardObjects
