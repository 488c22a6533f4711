// The shell link reader, the streamable base classes and the sort helper.
#include <algorithm>
#include <vector>

#include "platform/core/Com.h"
#include "shell/GroveNamespace.h"
#include "shell/GroveNamespaceInternal.h"
#include "shell/GroveWideStrings.h"

namespace GroveNamespace {

using GrovePIDLTools::ShellPIDLManager;
using GroveWideStrings::TWideFileStream;

namespace {

// Every text of a link is read whole: the platform's longest path.
constexpr int kLinkTextLength = 4096;

// Keeps the text before the first NUL, or the whole buffer when there is none.
std::u16string CutAtNul(const std::vector<char16_t>& Buffer) {
  return std::u16string(Buffer.begin(), std::find(Buffer.begin(), Buffer.end(), u'\0'));
}

// Stored is written only on a match. A Show of 3 stores swMaximize, while 11 is not in the table,
// so the result is false and the caller's former value stays.
bool MapShowCmd(int Show, std::uint8_t& Stored) {
  static constexpr std::pair<int, TCmdShow> kMap[] = {
      {0, swHide},   {3, swMaximize},     {6, swMinimize},      {9, swRestore},
      {5, swShow},   {10, swShowDefault}, {2, swShowMinimized}, {7, swShowMinNoActive},
      {8, swShowNA}, {4, swShowNoActive}, {1, swShowNormal}};
  for (const auto& [show, stored] : kMap)
    if (show == Show) {
      Stored = stored;
      return true;
    }
  return false;
}

// The version record: a signed 32-bit little-endian number before the object's data.
int ReadVersionRecord(TStream& S, int Version, bool FromStream) {
  // Without a record in the stream the caller's Version is taken as the stored one and the stream
  // position does not move. Reading with the wrong flag would shift all data after it by four
  // bytes.
  if (!FromStream) return Version;
  std::int32_t stored = 0;
  S.ReadBuffer(&stored, 4);
  return stored;
}

// Returns Version whether or not it was written, so the caller's StoredVersion is set in both
// cases.
int WriteVersionRecord(TStream& S, int Version, bool ToStream) {
  if (ToStream) {
    const std::int32_t stored = Version;
    S.WriteBuffer(&stored, 4);
  }
  return Version;
}

}  // namespace

TGroveShellLink::TGroveShellLink(TComponent* AOwner) : TComponent(AOwner) {}

// The list came from GetIDList, which allocates it with the shell's task allocator, so it has to
// go back through the manager and not through delete.
TGroveShellLink::~TGroveShellLink() { ShellPIDLManager()->FreeIDList(TargetIDList); }

bool TGroveShellLink::ReadLink(const std::u16string& LinkFileName) {
  // The link object is made on the first call and kept, so later calls load another file into the
  // same object.
  if (!FShellLinkW)
    CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                     reinterpret_cast<void**>(FShellLinkW.Put()));
  if (!FShellLinkW) return false;
  ComPtr<IPersistFile> file = internal::QueryAs<IPersistFile>(FShellLinkW.Get());
  if (!file) return false;
  FileName = LinkFileName;
  // When loading fails, only FileName is cleared; the other fields keep what an earlier successful
  // read put there.
  if (FAILED(file->Load(LinkFileName.c_str(), STGM_READWRITE))) {
    FileName.clear();
    return false;
  }
  // One element more than the getters are told about, so a NUL remains even if a getter fills all
  // 4096 places.
  std::vector<char16_t> buffer(kLinkTextLength + 1, u'\0');
  auto read = [&](auto&& Call) {
    // The buffer is shared by all the getters and their results are not checked. Clearing it first
    // makes a failed getter yield an empty text instead of the previous field's text.
    std::fill(buffer.begin(), buffer.end(), u'\0');
    Call(buffer.data(), kLinkTextLength);
    return CutAtNul(buffer);
  };
  TargetPath = read([&](LPWSTR b, int n) { FShellLinkW->GetPath(b, n, nullptr, SLGP_UNCPRIORITY); });
  Arguments = read([&](LPWSTR b, int n) { FShellLinkW->GetArguments(b, n); });
  Description = read([&](LPWSTR b, int n) { FShellLinkW->GetDescription(b, n); });
  WorkingDirectory = read([&](LPWSTR b, int n) { FShellLinkW->GetWorkingDirectory(b, n); });
  int icon = 0;
  IconLocation = read([&](LPWSTR b, int n) { FShellLinkW->GetIconLocation(b, n, &icon); });
  IconIndex = icon;
  // GetIDList overwrites the pointer, so the list of an earlier read must be released first or it
  // would leak. Clearing the variable also leaves null if the call supplies nothing.
  ShellPIDLManager()->FreeAndClearIDList(TargetIDList);
  FShellLinkW->GetIDList(&TargetIDList);
  WORD hotKey = 0;
  FShellLinkW->GetHotkey(&hotKey);
  // The low byte is the virtual key and the high byte holds the modifier bits. For 0x0641 the key
  // is 0x41 and the modifiers are 6, that is 4 + 2, which gives hkmAlt and hkmControl.
  HotKey = hotKey & 0xFF;
  const std::uint8_t modifiers = static_cast<std::uint8_t>(hotKey >> 8);
  HotKeyModifiers = 0;
  if (modifiers & 4) HotKeyModifiers |= hkmAlt;
  if (modifiers & 2) HotKeyModifiers |= hkmControl;
  if (modifiers & 8) HotKeyModifiers |= hkmExtendedKey;
  if (modifiers & 1) HotKeyModifiers |= hkmShift;
  int show = 0;
  // ShowCmd keeps its former value if the call fails or the number is not in the table of
  // MapShowCmd.
  if (SUCCEEDED(FShellLinkW->GetShowCmd(&show))) MapShowCmd(show, ShowCmd);
  return true;
}

// --- Streamable classes ---

void TStreamableClass::LoadFromFile(const std::u16string& FileName, int Version, bool ReadVerFromStream) {
  // The file is opened for exclusive use and stays open until the stream object goes out of scope,
  // after the load has ended or thrown.
  TWideFileStream stream(FileName, fmOpenRead | fmShareExclusive);
  LoadFromStream(stream, Version, ReadVerFromStream);
}

void TStreamableClass::LoadFromStream(TStream& S, int Version, bool ReadVerFromStream) {
  StoredVersion = ReadVersionRecord(S, Version, ReadVerFromStream);
}

void TStreamableClass::SaveToFile(const std::u16string& FileName, int Version, bool WriteVerToStream) {
  TWideFileStream stream(FileName, GroveWideStrings::fmCreateWide);
  SaveToStream(stream, Version, WriteVerToStream);
}

void TStreamableClass::SaveToStream(TStream& S, int Version, bool WriteVerToStream) {
  StoredVersion = WriteVersionRecord(S, Version, WriteVerToStream);
}

void TStreamableList::LoadFromFile(const std::u16string& FileName) {
  TWideFileStream stream(FileName, fmOpenRead | fmShareExclusive);
  // The file form has no version record: 0 and false here must match SaveToFile below, or the
  // first four bytes of data would be taken for a version.
  LoadFromStream(stream, 0, false);
}

void TStreamableList::LoadFromStream(TStream& S, int Version, bool ReadVerFromStream) {
  // The list is emptied before anything is read, so a read error in the version record leaves it
  // empty and not with its old content.
  Clear();
  StoredVersion = ReadVersionRecord(S, Version, ReadVerFromStream);
}

void TStreamableList::SaveToFile(const std::u16string& FileName) {
  TWideFileStream stream(FileName, GroveWideStrings::fmCreateWide);
  SaveToStream(stream, 0, false);
}

void TStreamableList::SaveToStream(TStream& S, int Version, bool WriteVerToStream) {
  StoredVersion = WriteVersionRecord(S, Version, WriteVerToStream);
}

// --- Sort helper ---

int TShellSortHelper::CompareIDSort(int SortColumn, TNamespace* NS1, TNamespace* NS2) {
  if (!NS1->ParentShellFolder()) return 0;
  ComPtr<IShellFolder> folder = NS2->ParentShellFolder();
  if (!folder) return 0;
  const HRESULT hr = folder->CompareIDs(SortColumn, NS1->RelativePIDL(), NS2->RelativePIDL());
  // CompareIDs returns its order in the code part of the HRESULT. The low byte is read as signed,
  // so a code of 0xFFFF becomes -1 and 0x0001 becomes 1.
  int result = static_cast<signed char>(hr & 0xFF);
  // Items that tie in a detail column are ordered by name. Column 0 gets no such second test, so
  // its tie stays 0.
  if (SortColumn > 0 && result == 0)
    result = GroveWideStrings::CompareCodePointOrder(NS1->NormalName(), NS2->NormalName());
  return result;
}

// A folder sorts before a non-folder; 0 means both are of the same kind and the caller must go on
// comparing.
int TShellSortHelper::DiscriminateFolders(TNamespace* NS1, TNamespace* NS2) {
  const bool f1 = NS1->IsFolder(), f2 = NS2->IsFolder();
  if (f1 == f2) return 0;
  return f1 ? -1 : 1;
}

int TShellSortHelper::SortFileSize(TNamespace* NS1, TNamespace* NS2) {
  if (const int folders = DiscriminateFolders(NS1, NS2)) return folders;
  // The sizes are compared, not subtracted: 5 GiB less 1 GiB is 2 to the power 32, which would
  // become 0 when cut to an int.
  const std::uint64_t s1 = NS1->SizeBytes(), s2 = NS2->SizeBytes();
  if (s1 > s2) return 1;
  if (s1 < s2) return -1;
  return CompareIDSort(0, NS1, NS2);
}

int TShellSortHelper::SortFileTime(const FILETIME& FT1, const FILETIME& FT2, TNamespace* NS1, TNamespace* NS2) {
  if (const int folders = DiscriminateFolders(NS1, NS2)) return folders;
  // CompareFileTime gives -1 when the first time is earlier, so older items come first; equal
  // times fall back to the shell's column 0 order.
  if (const LONG order = CompareFileTime(&FT1, &FT2)) return order;
  return CompareIDSort(0, NS1, NS2);
}

int TShellSortHelper::SortString(const std::u16string& S1, const std::u16string& S2, TNamespace* NS1, TNamespace* NS2) {
  if (const int folders = DiscriminateFolders(NS1, NS2)) return folders;
  if (const int order = GroveWideStrings::CompareCodePointOrder(S1, S2)) return order;
  return CompareIDSort(0, NS1, NS2);
}

int TShellSortHelper::SortType(TNamespace* NS1, TNamespace* NS2) {
  // SortString puts folders first by itself, so this branch needs no test of its own.
  if (FileSort == fsFileType) return SortString(NS1->FileType(), NS2->FileType(), NS1, NS2);
  if (const int folders = DiscriminateFolders(NS1, NS2)) return folders;
  // Extensions are compared only when both items are in the file system; any other pair of the
  // same kind counts as equal.
  if (NS1->IsFileSystem() && NS2->IsFileSystem()) return SortString(NS1->Extension(), NS2->Extension(), NS1, NS2);
  return 0;
}

}  // namespace GroveNamespace
