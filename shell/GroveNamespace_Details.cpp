// TNamespace: names, shell attributes, find data, sizes, times and details columns.
#include <algorithm>
#include <string>

#include "platform/core/CodePages.h"
#include "platform/core/Files.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"
#include "shell/GroveNamespace.h"
#include "shell/GroveNamespaceInternal.h"
#include "shell/GroveResources.h"
#include "shell/GroveWideStrings.h"

namespace GroveNamespace {

using GroveWideStrings::InsertThousandSeparators;
using GroveWideStrings::StrRetToWide;

namespace {

// From the last "." of the last path component (dot included); empty without one.
std::u16string LastComponentExtension(const std::u16string& Path) {
  // A dot before the last slash belongs to a folder name: "C:\a.b\read" gives nothing, while
  // "C:\a\x.tar.gz" gives ".gz". A name such as ".profile" counts entirely as extension.
  const std::size_t slash = Path.find_last_of(u"/\\");
  const std::size_t dot = Path.rfind(u'.');
  if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash)) return {};
  return Path.substr(dot);
}

std::u16string DecimalText(std::uint64_t Value) {
  // The digits are plain ASCII, so widening them one character at a time is exact.
  const std::string text = std::to_string(Value);
  return InsertThousandSeparators(std::u16string(text.begin(), text.end()));
}

bool IsZeroTime(const FILETIME& Time) { return Time.dwLowDateTime == 0 && Time.dwHighDateTime == 0; }

}  // namespace

// --- Names ---

std::u16string TNamespace::DisplayNameOf(DWORD Flags) {
  // All name variants end here and differ only in Flags. Without a parent folder, or when the
  // shell refuses, the name is empty instead of an error.
  ComPtr<IShellFolder> parent = ParentShellFolder();
  if (!parent) return {};
  STRRET name;
  if (FAILED(parent->GetDisplayNameOf(FRelativePIDL, Flags, &name))) return {};
  std::u16string text;
  // A STRRET may hold just an offset into the ID list, so the conversion must get the same list
  // the name was asked for.
  StrRetToWide(name, FRelativePIDL, text);
  return text;
}

// A slot in FTexts counts only while its bit in FCacheValid is set. The bit is set even when the
// name came back empty, so a failed query is not repeated until the cache is cleared.
std::u16string TNamespace::CachedName(TCacheBit Bit, TTextSlot Slot, DWORD Flags) {
  if (!(FCacheValid & Bit)) {
    FTexts[Slot] = DisplayNameOf(Flags);
    FCacheValid |= Bit;
  }
  return FTexts[Slot];
}

std::u16string TNamespace::InFolderName() { return CachedName(cInFolderName, tInFolderName, SHGDN_INFOLDER); }
std::u16string TNamespace::NormalName() { return CachedName(cNormalName, tNormalName, SHGDN_NORMAL); }
std::u16string TNamespace::AddressParsingName() {
  return CachedName(cParsingName, tParsingName, SHGDN_FORPARSING | SHGDN_FORADDRESSBAR);
}
// The address-bar and editing variants from here on have no cache slot and ask the shell on each
// call.
std::u16string TNamespace::AddressParsingNameInFolder() {
  return DisplayNameOf(SHGDN_FORPARSING | SHGDN_FORADDRESSBAR | SHGDN_INFOLDER);
}
std::u16string TNamespace::AddressBarName() { return DisplayNameOf(SHGDN_FORADDRESSBAR); }
std::u16string TNamespace::AddressBarNameInFolder() { return DisplayNameOf(SHGDN_FORADDRESSBAR | SHGDN_INFOLDER); }
std::u16string TNamespace::EditingName() { return DisplayNameOf(SHGDN_FOREDITING); }
std::u16string TNamespace::EditingNameInFolder() { return DisplayNameOf(SHGDN_FOREDITING | SHGDN_INFOLDER); }

std::u16string TNamespace::ParsingName() {
  // The desktop root answers with the path of the desktop directory folder, or with nothing while
  // that namespace does not exist.
  if (IsDesktop()) return DesktopDirectoryFolder ? DesktopDirectoryFolder->ParsingName() : std::u16string();
  return DisplayNameOf(SHGDN_FORPARSING);
}

std::u16string TNamespace::ParsingNameInFolder() {
  // For the desktop this is the full path, not a name relative to a folder.
  if (IsDesktop()) return ParsingName();
  return DisplayNameOf(SHGDN_FORPARSING | SHGDN_INFOLDER);
}

std::u16string TNamespace::Extension() { return LastComponentExtension(AddressParsingName()); }

void TNamespace::LoadFileTypeName() {
  if (FSHGetFileInfoRec) return;
  // The record is created before the query, so its mere existence marks the work as done and later
  // calls return at once.
  FSHGetFileInfoRec = std::make_unique<std::u16string>();
  SHFILEINFOW info;
  // SHGFI_PIDL makes the shell read the first argument as an ID list, which is why it is cast to a
  // string pointer.
  if (SHGetFileInfoW(reinterpret_cast<LPCWSTR>(FAbsolutePIDL), 0, &info, sizeof info, SHGFI_PIDL | SHGFI_TYPENAME))
    *FSHGetFileInfoRec = std::u16string(info.szTypeName, std::find(info.szTypeName, info.szTypeName + 80, u'\0'));
  // Without a type name from the shell, one is made from the extension: "notes.txt" gives "TXT
  // File", and a name without an extension gives "File".
  if (FSHGetFileInfoRec->empty()) {
    std::u16string ext = LastComponentExtension(ParsingName());
    if (!ext.empty()) ext.erase(0, 1);
    GroveWideStrings::StrUpperInPlaceW(ext);
    *FSHGetFileInfoRec = ext.empty() ? u"File" : ext + u" File";
  }
}

std::u16string TNamespace::FileType() {
  if (!(FCacheValid & cFileType)) {
    // ClearCachedData empties the text but keeps the loaded record, so the text is then refilled
    // without asking the shell again. Invalidate drops both.
    LoadFileTypeName();
    FTexts[tFileType] = *FSHGetFileInfoRec;
    FCacheValid |= cFileType;
  }
  return FTexts[tFileType];
}

std::u16string TNamespace::InfoTip() {
  ComPtr<IQueryInfo> info = QueryInfoInterface();
  if (!info) return {};
  LPWSTR tip = nullptr;
  std::u16string text;
  if (SUCCEEDED(info->GetInfoTip(0, &tip)) && tip) text = tip;
  // The tip is memory allocated by the shell, so it is copied to `text` before it is released.
  GrovePIDLTools::ShellPIDLManager()->FreeShellMemory(tip);
  return text;
}

// --- Shell attributes ---

bool TNamespace::TestAttributes(DWORD Mask) {
  ComPtr<IShellFolder> parent = ParentShellFolder();
  if (!parent) return false;
  // The value works in both directions: it goes in as the attributes being asked about and comes
  // back as those the item has.
  ULONG attributes = Mask;
  LPCITEMIDLIST items[1] = {FRelativePIDL};
  if (FAILED(parent->GetAttributesOf(1, items, &attributes))) return false;
  // Every bit of Mask must be present, and bits the folder returned beyond the request are
  // ignored.
  return (attributes & Mask) == Mask;
}

// Uses the same bit in two masks: FCacheValid tells whether the answer is known, FCachedBooleans
// what it is. Compute runs only while the first is clear.
bool TNamespace::CachedBoolean(TCacheBit Bit, const std::function<bool()>& Compute) {
  if (!(FCacheValid & Bit)) {
    if (Compute()) FCachedBooleans |= Bit;
    else FCachedBooleans &= ~Bit;
    FCacheValid |= Bit;
  }
  return FCachedBooleans & Bit;
}

// TestAttributes reports a failed query as false, and that false is cached like a real answer
// until ClearCachedData runs.
bool TNamespace::CachedAttribute(TCacheBit Bit, DWORD Mask) {
  return CachedBoolean(Bit, [this, Mask] { return TestAttributes(Mask); });
}

bool TNamespace::CanCopy() { return CachedAttribute(cCanCopy, SFGAO_CANCOPY); }
bool TNamespace::CanDelete() { return CachedAttribute(cCanDelete, SFGAO_CANDELETE); }
bool TNamespace::CanLink() { return CachedAttribute(cCanLink, SFGAO_CANLINK); }
bool TNamespace::CanMove() { return CachedAttribute(cCanMove, SFGAO_CANMOVE); }
bool TNamespace::CanRename() { return CachedAttribute(cCanRename, SFGAO_CANRENAME); }
// The desktop root accepts drops without asking the shell.
bool TNamespace::IsDropTarget() { return IsDesktop() || TestAttributes(SFGAO_DROPTARGET); }
bool TNamespace::IsFileSysAncestor() { return CachedAttribute(cFileSysAncestor, SFGAO_FILESYSANCESTOR); }
bool TNamespace::IsFileSystem() { return CachedAttribute(cFileSystem, SFGAO_FILESYSTEM); }
bool TNamespace::IsFolder() { return CachedAttribute(cFolder, SFGAO_FOLDER); }
bool TNamespace::IsGhosted() { return CachedAttribute(cGhosted, SFGAO_GHOSTED); }
// Attributes that go straight to TestAttributes are asked again on each call, unlike those that
// use CachedAttribute.
bool TNamespace::HasPropertySheet() { return TestAttributes(SFGAO_HASPROPSHEET); }
bool TNamespace::HasSubFolderAttribute() { return TestAttributes(SFGAO_HASSUBFOLDER); }
bool TNamespace::IsLink() { return CachedAttribute(cLink, SFGAO_LINK); }
bool TNamespace::IsNewContent() { return TestAttributes(SFGAO_NEWCONTENT); }
bool TNamespace::IsNonEnumerated() { return TestAttributes(SFGAO_NONENUMERATED); }
bool TNamespace::IsReadOnlyItem() { return TestAttributes(SFGAO_READONLY); }
bool TNamespace::IsRemovable() { return TestAttributes(SFGAO_REMOVABLE); }
bool TNamespace::IsShared() { return TestAttributes(SFGAO_SHARE); }

// --- Find data ---

bool TNamespace::LoadFindData() {
  // Success is remembered by the record itself and failure by the cFindDataFailed bit, so the
  // shell is not asked twice either way. A missing parent folder is not remembered and can be
  // tried again.
  if (FWin32FindDataW) return true;
  if (IsDesktop() || (FCacheValid & cFindDataFailed)) return false;
  ComPtr<IShellFolder> folder = ParentShellFolder();
  if (!folder) return false;
  // Items directly below the desktop root are looked up through the desktop directory's folder
  // when it is available; otherwise the parent's folder is kept.
  if (FParent && FParent->IsDesktop() && DesktopDirectoryFolder) {
    if (ComPtr<IShellFolder> desk = DesktopDirectoryFolder->ShellFolderInterface()) folder = desk;
  }
  auto data = std::make_unique<WIN32_FIND_DATAW>();
  if (SHGetDataFromIDListW(folder.Get(), FRelativePIDL, SHGDFIL_FINDDATA, data.get(), sizeof(WIN32_FIND_DATAW)) !=
      S_OK) {
    FCacheValid |= cFindDataFailed;
    return false;
  }
  // The record is stored only after a complete read, so a non-null FWin32FindDataW always holds
  // usable data.
  FWin32FindDataW = std::move(data);
  return true;
}

// When this is true, FWin32FindDataW is not null; the methods that read its fields directly rely
// on that.
bool TNamespace::FileSystemFindData() { return LoadFindData() && IsFileSystem(); }

bool TNamespace::FindDataAttribute(DWORD Attribute) {
  return FileSystemFindData() && (FWin32FindDataW->dwFileAttributes & Attribute);
}

bool TNamespace::ArchiveAttribute() { return FindDataAttribute(FILE_ATTRIBUTE_ARCHIVE); }
bool TNamespace::CompressedAttribute() {
  return CachedBoolean(cCompressed, [this] { return FindDataAttribute(FILE_ATTRIBUTE_COMPRESSED); });
}
bool TNamespace::DirectoryAttribute() { return FindDataAttribute(FILE_ATTRIBUTE_DIRECTORY); }
bool TNamespace::HiddenAttribute() { return FindDataAttribute(FILE_ATTRIBUTE_HIDDEN); }
bool TNamespace::NormalAttribute() { return FindDataAttribute(FILE_ATTRIBUTE_NORMAL); }
bool TNamespace::OfflineAttribute() { return FindDataAttribute(FILE_ATTRIBUTE_OFFLINE); }
bool TNamespace::ReadOnlyAttribute() { return FindDataAttribute(FILE_ATTRIBUTE_READONLY); }
bool TNamespace::SystemAttribute() { return FindDataAttribute(FILE_ATTRIBUTE_SYSTEM); }
bool TNamespace::TemporaryAttribute() { return FindDataAttribute(FILE_ATTRIBUTE_TEMPORARY); }

// The letters come in the fixed order A, H, R, S, C, so an archived, hidden, read-only file gives
// "AHR", or "ahr" when Upper is false.
std::u16string TNamespace::BuildAttributesString(bool Upper) {
  std::u16string text;
  if (ArchiveAttribute()) text += u'A';
  if (HiddenAttribute()) text += u'H';
  if (ReadOnlyAttribute()) text += u'R';
  if (SystemAttribute()) text += u'S';
  if (CompressedAttribute()) text += u'C';
  if (!Upper)
    for (char16_t& c : text) c = static_cast<char16_t>(c - u'A' + u'a');
  return text;
}

std::u16string TNamespace::AttributesString() { return IsFileSystem() ? BuildAttributesString(true) : u""; }

std::u16string TNamespace::FileName() {
  if (!FileSystemFindData()) return {};
  const char16_t* name = FWin32FindDataW->cFileName;
  return std::u16string(name, std::find(name, name + MAX_PATH, u'\0'));
}

std::u16string TNamespace::ShortName() {
  if (!FileSystemFindData()) return {};
  const char16_t* alt = FWin32FindDataW->cAlternateFileName;
  std::u16string name(alt, std::find(alt, alt + 14, u'\0'));
  // The alternate name is empty when the file has no separate short name; the ordinary name in
  // capitals stands in for it.
  if (name.empty()) {
    name = FileName();
    GroveWideStrings::StrUpperInPlaceW(name);
  }
  return name;
}

std::uint64_t TNamespace::SizeBytes() {
  if (!FileSystemFindData()) return 0;
  // The high half is widened before the shift, as a 32-bit value cannot be shifted by 32. A high
  // half of 1 and a low half of 0 give 4,294,967,296 bytes.
  return (static_cast<std::uint64_t>(FWin32FindDataW->nFileSizeHigh) << 32) | FWin32FindDataW->nFileSizeLow;
}

std::u16string TNamespace::SizeText() {
  if (!(FCacheValid & cSize)) {
    // SizeBytes returns 0 both for an empty file and for missing data, so the data is tested
    // separately: the first shows "0", the second stays blank.
    FTexts[tSize] = (IsFolder() || !FileSystemFindData()) ? u"" : DecimalText(SizeBytes());
    FCacheValid |= cSize;
  }
  return FTexts[tSize];
}

std::u16string TNamespace::SizeKBText() {
  if (!(FCacheValid & cSizeKB)) {
    std::u16string text;
    if (!IsFolder() && FileSystemFindData()) {
      // The integer division rounds down, so 2,047 bytes show as "1 KB". Anything below 1,024
      // bytes, an empty file included, would give "0 KB" and is shown as "1 KB" instead.
      const std::string formatted = Format("%.0n KB", {static_cast<double>(SizeBytes() / 1024)});
      text = AnsiToWide(formatted == "0 KB" ? std::string("1 KB") : formatted);
    }
    FTexts[tSizeKB] = text;
    FCacheValid |= cSizeKB;
  }
  return FTexts[tSizeKB];
}

// The volume's cluster comes from the folder holding the item: paths here have no drive
// root, and any folder of a volume answers for it.
std::u16string TNamespace::SizeOnDiskText() {
  if (IsFolder()) return {};
  const std::u16string path = ParsingName();
  std::u16string root;
  // With the separator at index 1, "D:\docs\a.txt" gives the root "D:\"; without a separator the
  // containing folder is used.
  if (const int at = GroveWideStrings::FindDriveSeparator(path); at >= 0)
    root = path.substr(0, static_cast<std::size_t>(at) + 1) + u"\\";
  else root = GroveWideStrings::WideExtractFileDir(path);
  // From here on, whenever the cluster size cannot be determined, the plain size is shown instead.
  if (root.empty()) return SizeText();
  const DWORD attributes = GetFileAttributesW(root.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return SizeText();
  DWORD sectors = 0, bytes = 0, freeClusters = 0, total = 0;
  if (!GetDiskFreeSpaceW(root.c_str(), &sectors, &bytes, &freeClusters, &total)) return SizeText();
  // One operand is widened first so that the product is computed in 64 bits.
  const std::uint64_t cluster = static_cast<std::uint64_t>(sectors) * bytes;
  // Guards the division below.
  if (cluster == 0) return SizeText();
  const std::uint64_t size = SizeBytes();
  // Rounds up to whole clusters. With 8 sectors of 512 bytes a cluster is 4,096 bytes, so a
  // 5,000-byte file needs (5,000 + 4,095) / 4,096 = 2 clusters and shows 8,192, while an empty
  // file stays at 0.
  return DecimalText(cluster * ((size + cluster - 1) / cluster));
}

// Overwrites the three times in the find data with those the file system reports and leaves its
// other fields alone. The bit is set before the attempt, so a file that cannot be found is not
// searched for again until the cache is cleared.
void TNamespace::RefreshFileTimes() {
  if (FCacheValid & cFileTimesRefreshed) return;
  FCacheValid |= cFileTimesRefreshed;
  if (!FileSystemFindData()) return;
  WIN32_FIND_DATAW found;
  const std::u16string path = AddressParsingName();
  HANDLE search = FindFirstFileW(path.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  FWin32FindDataW->ftCreationTime = found.ftCreationTime;
  FWin32FindDataW->ftLastAccessTime = found.ftLastAccessTime;
  FWin32FindDataW->ftLastWriteTime = found.ftLastWriteTime;
  FindClose(search);
}

FILETIME TNamespace::CreationTimeRaw() {
  // Must run before the field is read, since it may replace the value. Without find data the
  // result is a zero time, which FileTimeToText turns into empty text.
  RefreshFileTimes();
  return LoadFindData() ? FWin32FindDataW->ftCreationTime : FILETIME{};
}

FILETIME TNamespace::LastAccessTimeRaw() {
  RefreshFileTimes();
  return LoadFindData() ? FWin32FindDataW->ftLastAccessTime : FILETIME{};
}

FILETIME TNamespace::LastWriteTimeRaw() { return LoadFindData() ? FWin32FindDataW->ftLastWriteTime : FILETIME{}; }

std::u16string TNamespace::CreationTimeText() {
  if (!(FCacheValid & cCreationTime)) {
    // An item outside the file system gets an empty text, and that is cached too.
    FTexts[tCreationTime] = FileSystemFindData() ? FileTimeToText(CreationTimeRaw()) : u"";
    FCacheValid |= cCreationTime;
  }
  return FTexts[tCreationTime];
}

std::u16string TNamespace::LastAccessTimeText() {
  if (!(FCacheValid & cLastAccessTime)) {
    FTexts[tLastAccessTime] = FileSystemFindData() ? FileTimeToText(LastAccessTimeRaw()) : u"";
    FCacheValid |= cLastAccessTime;
  }
  return FTexts[tLastAccessTime];
}

std::u16string TNamespace::LastWriteTimeText() {
  if (!(FCacheValid & cLastWriteTime)) {
    FTexts[tLastWriteTime] = FileSystemFindData() ? FileTimeToText(LastWriteTimeRaw()) : u"";
    FCacheValid |= cLastWriteTime;
  }
  return FTexts[tLastWriteTime];
}

// Turns a UTC file time into local date and time text. A zero time or a failure in any conversion
// step gives empty text.
std::u16string FileTimeToText(const FILETIME& Time) {
  if (IsZeroTime(Time)) return {};
  FILETIME local;
  SYSTEMTIME system;
  if (!FileTimeToLocalFileTime(&Time, &local) || !FileTimeToSystemTime(&local, &system)) return {};
  TDateTime date = 0, time = 0;
  if (!TryEncodeDate(system.wYear, system.wMonth, system.wDay, date) ||
      !TryEncodeTime(system.wHour, system.wMinute, system.wSecond, system.wMilliseconds, time))
    return {};
  // A TDateTime counts days, with the time of day as the fraction, so the two parts can be added:
  // 18:00 contributes 0.75.
  return AnsiToWide(DateTimeToStr(date + time));
}

// --- Details columns ---

int TNamespace::ColumnCount() {
  // Counts by probing: column indexes are tried from 0 until the folder refuses one. Three shell
  // sources are asked in turn, each only when the one before found nothing, and the built-in count
  // is the last resort.
  if (FCacheValid & cColumnCount) return FColumnCount;
  constexpr int kLimit = 200;
  // A folder that accepts every index would never end the loop, so a count that reaches the limit
  // is discarded: 199 stays 199, but 200 becomes 0 and the next source is tried.
  auto counted = [](int n) { return n >= kLimit ? 0 : n; };
  int count = 0;
  if (ComPtr<IShellFolder2> folder2 = ShellFolder2Interface()) {
    DWORD state = 0;
    while (count < kLimit && SUCCEEDED(folder2->GetDefaultColumnState(static_cast<UINT>(count), &state))) ++count;
    count = counted(count);
    if (count < 1) {
      SHELLDETAILS details;
      // A null ID list asks for the column's heading instead of an item's value.
      while (count < kLimit && SUCCEEDED(folder2->GetDetailsOf(nullptr, static_cast<UINT>(count), &details))) {
        std::u16string ignored;
        StrRetToWide(details.str, nullptr, ignored);
        ++count;
      }
      count = counted(count);
    }
  }
  if (count < 1) {
    if (ComPtr<IShellDetails> details = ShellDetailsInterface()) {
      SHELLDETAILS d;
      while (count < kLimit && SUCCEEDED(details->GetDetailsOf(nullptr, static_cast<UINT>(count), &d))) {
        std::u16string ignored;
        StrRetToWide(d.str, nullptr, ignored);
        ++count;
      }
      count = counted(count);
    }
  }
  FColumnCount = count == 0 ? DefaultColumnCount() : count;
  FCacheValid |= cColumnCount;
  return FColumnCount;
}

// The first call may probe the folder through ColumnCount; later ones use the cached number.
bool TNamespace::IsValidColumn(int Column) { return Column >= 0 && Column < ColumnCount(); }

std::u16string TNamespace::ColumnTitle(int Column) {
  if (!IsValidColumn(Column)) return {};
  SHELLDETAILS details;
  std::u16string text;
  // Asks the shell in the same order of interfaces as ColumnCount. If one is missing or refuses,
  // the next is tried, and the built-in title comes last.
  if (ComPtr<IShellFolder2> folder2 = ShellFolder2Interface();
      folder2 && SUCCEEDED(folder2->GetDetailsOf(nullptr, static_cast<UINT>(Column), &details))) {
    StrRetToWide(details.str, nullptr, text);
    return text;
  }
  if (ComPtr<IShellDetails> sd = ShellDetailsInterface();
      sd && SUCCEEDED(sd->GetDetailsOf(nullptr, static_cast<UINT>(Column), &details))) {
    StrRetToWide(details.str, nullptr, text);
    return text;
  }
  return DefaultColumnTitle(Column);
}

TColumnStates TNamespace::ColumnState(int Column) {
  TColumnStates result;
  if (!IsValidColumn(Column)) return result;
  DWORD state = 0;
  ComPtr<IShellFolder2> folder2 = ShellFolder2Interface();
  if (!folder2 || FAILED(folder2->GetDefaultColumnState(static_cast<UINT>(Column), &state))) {
    // When the shell cannot describe a valid column, it is treated as shown by default. An invalid
    // column returns earlier with the untouched default value.
    result.States = csOnByDefault;
    return result;
  }
  // The low four bits hold one type value, while the bits above are independent flags. A state of
  // 0x111 is therefore a text column that is on by default and hidden.
  switch (state & 0xF) {
    case SHCOLSTATE_TYPE_STR: result.ColumnType = ctString; break;
    case SHCOLSTATE_TYPE_INT: result.ColumnType = ctInteger; break;
    case SHCOLSTATE_TYPE_DATE: result.ColumnType = ctDate; break;
    default: break;
  }
  if (state & 0x10) result.States |= csOnByDefault;
  if (state & 0x20) result.States |= csSlow;
  if (state & 0x40) result.States |= csExtended;
  if (state & 0x80) result.States |= csSecondaryUI;
  if (state & 0x100) result.States |= csHidden;
  return result;
}

std::u16string TNamespace::ColumnText(int Column) {
  // Columns belong to the folder that shows the item, so the index is checked against the parent
  // and not against this namespace.
  if (IsDesktop() || !ParentShellFolder() || !FParent || !FParent->IsValidColumn(Column)) return {};
  SHELLDETAILS details;
  std::u16string text;
  ComPtr<IShellDetails> parentDetails = ParentShellDetails();
  if (ComPtr<IShellFolder2> folder2 = ParentShellFolder2()) {
    if (SUCCEEDED(folder2->GetDetailsOf(FRelativePIDL, static_cast<UINT>(Column), &details))) {
      StrRetToWide(details.str, FRelativePIDL, text);
      return text;
    }
    // A parent with IShellFolder2 that refuses the column leads to the built-in text only if
    // IShellDetails exists and refuses as well; without IShellDetails the cell stays empty.
    if (!parentDetails) return {};
    if (SUCCEEDED(parentDetails->GetDetailsOf(FRelativePIDL, static_cast<UINT>(Column), &details))) {
      StrRetToWide(details.str, FRelativePIDL, text);
      return text;
    }
    return DefaultColumnText(Column);
  }
  if (parentDetails) {
    if (SUCCEEDED(parentDetails->GetDetailsOf(FRelativePIDL, static_cast<UINT>(Column), &details)))
      StrRetToWide(details.str, FRelativePIDL, text);
    return text;
  }
  return DefaultColumnText(Column);
}

std::u16string TNamespace::DefaultColumnTitle(int Column) {
  static const char16_t* const kTitles[] = {u"Name",    u"Size",     u"Type", u"Modified", u"Attributes",
                                            u"Created", u"Accessed", u"Path", u"DOS Name", u"Custom"};
  // Here and in DefaultColumnText, -1 also stands for the name column.
  if (Column == -1) return kTitles[0];
  if (Column < 0 || Column >= static_cast<int>(std::size(kTitles))) return {};
  return kTitles[Column];
}

std::u16string TNamespace::DefaultColumnText(int Column) {
  switch (Column) {
    case -1:
    case 0: return InFolderName();
    case 1: return SizeKBText();
    case 2: {
      const bool named = LoadFindData() && FWin32FindDataW->cFileName[0] != 0 && FWin32FindDataW->cFileName[0] != 8;
      // Items without usable find data, or outside the file system, all get the same fixed type
      // text.
      return named && IsFileSystem() ? FileType() : u"System Folder";
    }
    case 3: return LastWriteTimeText();
    case 4: return AttributesString();
    default: return {};
  }
}

// --- Children and caches ---

bool TNamespace::EnumerationFinds(DWORD Flags) {
  // The recycle bin is reported as having content without being enumerated.
  if (IsRecycleBin()) return true;
  if (!IsFolder() && !IsDesktop()) return false;
  ComPtr<IShellFolder> folder = ShellFolderInterface();
  if (!folder) return false;
  ComPtr<IEnumIDList> list;
  if (folder->EnumObjects(nullptr, Flags, list.Put()) != S_OK || !list) return false;
  LPITEMIDLIST item = nullptr;
  ULONG fetched = 0;
  // One item is enough for the answer, so the enumeration stops after the first, which then has to
  // be freed here.
  const bool found = list->Next(1, &item, &fetched) == S_OK && fetched == 1;
  GrovePIDLTools::ShellPIDLManager()->FreeIDList(item);
  return found;
}

// Resets only computed values. Interfaces, find data and the file type record survive; Invalidate
// releases those as well.
void TNamespace::ClearCachedData() {
  for (std::u16string& text : FTexts) text.clear();
  FIconIndexNormal = -1;
  FIconIndexOpen = -1;
  FColumnCount = 0;
  FCacheValid = 0;
  FCachedBooleans = 0;
}

void TNamespace::Invalidate(bool IconsToo) {
  // The icon indexes and their valid bits are saved now because ClearCachedData resets both.
  const bool normalValid = (FCacheValid & cIconIndex) != 0, openValid = (FCacheValid & cOpenIconIndex) != 0;
  const int normal = FIconIndexNormal, open = FIconIndexOpen;
  if (IconsToo) FStates &= ~(nsIconIndexReady | nsIconRequestPending);
  ClearCachedData();
  // Only a parent this namespace owns is deleted, and the pointer is cleared at once because it is
  // tested again below. A parent owned elsewhere stays attached.
  if (FStates & nsOwnsParent) {
    delete FParent;
    FStates &= ~nsOwnsParent;
    FParent = nullptr;
  }
  FDropTargetInterface.Reset();
  FShellDetailsInterface.Reset();
  FShellFolder.Reset();
  if (FParent && FParent->IsDesktop() && DesktopDirectoryFolder) DesktopDirectoryFolder->Invalidate(true);
  FWin32FindDataW.reset();
  FSHGetFileInfoRec.reset();
  FStates |= nsShellDetailsAvailable | nsShellFolder2Available;
  FQueryInfoInterface.Reset();
  FShellIconInterface.Reset();
  FCurrentContextMenu2.Reset();
  // Icons are put back only if they were valid before; otherwise the index stays at -1 with its
  // bit clear, and it counts as not yet known.
  if (!IconsToo) {
    if (normalValid) {
      FIconIndexNormal = normal;
      FCacheValid |= cIconIndex;
    }
    if (openValid) {
      FIconIndexOpen = open;
      FCacheValid |= cOpenIconIndex;
    }
  }
}

}  // namespace GroveNamespace
