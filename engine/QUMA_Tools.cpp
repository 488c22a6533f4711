// The unit routines, the three tools classes, the debug log and the folder listing.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/QUMA.h"
#include "engine/QUMA_Internal.h"
#include "platform/core/Files.h"
#include "platform/core/Handles.h"
#include "platform/core/Process.h"
#include "platform/gui/WinUser.h"
#include "platform/rtl/SysUtils.h"
#include "platform/shell/ShellAPI.h"
#include "tags/TagFiles.h"

namespace {

bool QumaIsSeparator(char16_t C) { return C == u'\\' || C == u'/'; }

// The attribute call reports failure as INVALID_FILE_ATTRIBUTES, which has every bit set, so the
// directory bit alone would make a missing path look like a folder; both tests are needed.
bool QumaFolderExists(const std::u16string& Path) {
  const DWORD attributes = GetFileAttributesW(Path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A folder of that name counts as taken too, not just a file.
bool QumaAnyExists(const std::u16string& Path) { return GetFileAttributesW(Path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Device and inode of an existing path (links followed).
bool QumaIdentity(const std::string& Path, std::pair<std::uint64_t, std::uint64_t>& Id) {
  core::FileInfo info;
  // On failure Id is left as it was, so callers may use it only after a true result.
  if (!core::StatFile(Path, &info)) return false;
  Id = {info.device, info.inode};
  return true;
}

// folder + base + "_copy_" + NNN + extension for the first free NNN from First on.
std::u16string QumaCopyName(const std::u16string& Path, int First) {
  const std::string path = WideToUTF8(Path);
  const std::string ext = ExtractFileExt(path);
  const std::string stem = path.substr(0, path.size() - ext.size());
  // The name is free only at the moment of the look; a caller that needs certainty must still
  // handle a collision. "song.mp3" from 0 gives "song_copy_000.mp3", then 001 and so on. Past 999
  // the number simply grows to four digits, and there is no upper limit here.
  for (int n = First;; ++n) {
    std::u16string candidate = UTF8ToWide(stem + "_copy_" + ZeroPad(n, 3) + ext);
    if (!QumaAnyExists(candidate)) return candidate;
  }
}

// The number of a "_copy_NNN" name made from Path, or -1 for Path itself.
int QumaCopyNumber(const std::u16string& Path, const std::u16string& Candidate) {
  // The -1 lets the caller ask for "number + 1" in both cases: after Path itself the search starts
  // at 0, after "_copy_004" at 5.
  if (Candidate == Path) return -1;
  const std::string ext = ExtractFileExt(WideToUTF8(Path));
  const std::string name = WideToUTF8(Candidate);
  // Candidate ends in the same extension as Path, so that length is cut off to leave the digits
  // last.
  const std::string digits = name.substr(0, name.size() - ext.size());
  const auto at = digits.rfind("_copy_");
  // The last marker counts, because Path may hold one itself: for "a_copy_003.mp3" the candidate
  // "a_copy_003_copy_000.mp3" has number 0, not 3. The 6 is the length of "_copy_".
  return at == std::string::npos ? -1 : StrToIntDef(digits.substr(at + 6), -1);
}

void QumaForceFolders(const std::u16string& Folder) {
  // Most moves go to a folder that is there: one look instead of one per level.
  if (QumaFolderExists(Folder)) return;
  std::u16string path;
  for (std::size_t i = 0; i < Folder.size(); ++i) {
    path += Folder[i];
    // A level is complete at a separator or at the end of the text: "a/b/c" is tried as "a/",
    // "a/b/" and "a/b/c", parents first, since CreateDirectoryW makes one level only. The size
    // test skips a leading root separator. A failed creation is not reported here; it shows when
    // the caller uses the folder.
    if ((QumaIsSeparator(Folder[i]) || i + 1 == Folder.size()) && path.size() > 1 && !QumaFolderExists(path))
      CreateDirectoryW(path.c_str(), nullptr);
  }
}

}  // namespace

// ---------------------------------------------------------------------------------
// Unit routines

std::u16string IncludeBackslash(const std::u16string& Path) {
  // An empty path stays empty; with a separator added it would turn into the root.
  if (Path.empty() || QumaIsSeparator(Path.back())) return Path;
  return Path + u"/";
}

// Operation is an index into kOperations: 0 copy, 1 delete, 2 move, 3 rename. The source must be
// an existing folder, so a single file is refused with false.
bool ShellFileOperation(int Operation, bool RenameOnCollision, bool NoConfirmation, bool Silent, bool SimpleProgress,
                        const std::u16string& FromPath, const std::u16string& ToPath) {
  if (!QumaFolderExists(FromPath)) return false;
  static const UINT kOperations[] = {FO_COPY, FO_DELETE, FO_MOVE, FO_RENAME};
  if (Operation < 0 || Operation > 3) return false;
  try {
    // Each list is its path and two NULs, however long the path is.
    const std::u16string from = FromPath + std::u16string(2, u'\0');
    // The operation structure only points into these two strings, so both must live until
    // SHFileOperationW has returned.
    const std::u16string to = ToPath + std::u16string(2, u'\0');
    SHFILEOPSTRUCTW op;
    op.wFunc = kOperations[Operation];
    op.pFrom = from.c_str();
    op.pTo = to.c_str();
    op.fFlags = FOF_ALLOWUNDO;
    if (RenameOnCollision) op.fFlags |= FOF_RENAMEONCOLLISION;
    if (NoConfirmation) op.fFlags |= FOF_NOCONFIRMATION;
    if (Silent) op.fFlags |= FOF_SILENT;
    if (SimpleProgress) op.fFlags |= FOF_SIMPLEPROGRESS;
    // The shell can return 0 although the user stopped part of the work, so the abort flag has to
    // be checked as well.
    return SHFileOperationW(&op) == 0 && !op.fAnyOperationsAborted;
  } catch (const std::exception&) {
    return false;
  }
}

std::string FormatDigitGroups(std::int64_t Number, const std::string& Separator) {
  std::string digits = std::to_string(Number);
  const std::size_t sign = digits[0] == '-' ? 1 : 0;
  // Working from the right keeps the positions still to come valid after each insertion: 1234567
  // becomes "1234,567", then "1,234,567". The index is signed because it drops below zero for
  // short numbers, and stopping at the sign keeps -123456 from becoming "-,123,456".
  for (std::ptrdiff_t at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > static_cast<std::ptrdiff_t>(sign);
       at -= 3)
    digits.insert(static_cast<std::size_t>(at), Separator);
  return digits;
}

std::string ChannelText(int Count) {
  if (Count == 1) return "Mono";
  if (Count == 2) return "Stereo";
  return std::to_string(Count);
}

std::string ZeroPad(std::int64_t Number, int Width) {
  std::string text = std::to_string(Number);
  // Width is a minimum: 7 at width 3 gives "007", while 1234 stays whole.
  if (static_cast<int>(text.size()) < Width) text.insert(0, static_cast<std::size_t>(Width) - text.size(), '0');
  return text;
}

std::u16string UniqueCopyName(const std::u16string& Path) {
  if (!QumaAnyExists(Path)) return Path;
  return QumaCopyName(Path, 0);
}

// Empty pieces between separators are kept, but a trailing separator adds none: "a;;b;" gives "a",
// "" and "b". Empty text gives an empty list, and the caller owns the result.
std::unique_ptr<TStringList> SplitText8(const std::string& Text, char Separator) {
  auto list = std::make_unique<TStringList>();
  std::string piece;
  for (char c : Text) {
    if (c == Separator) {
      list->Add(piece);
      piece.clear();
    } else {
      piece += c;
    }
  }
  if (!piece.empty()) list->Add(piece);
  return list;
}

std::int32_t TrackNumberOf(const std::string& TrackText) {
  const auto slash = TrackText.find('/');
  int value = 0;
  // Only the part before the slash is read, so "5/12" gives 5. Without a slash, find returns npos
  // and substr takes the whole text. Text that is not a number gives 0.
  return TryStrToInt(TrackText.substr(0, slash), value) ? value : 0;
}

std::u16string FirstNotBlank(const std::u16string& A, const std::u16string& B) {
  std::u16string a = WideTrim(A);
  return a.empty() ? WideTrim(B) : a;
}

std::u16string RestoreSpaces(const std::u16string& Text) {
  std::u16string result = WideStringReplace(Text, u"_", u" ", rfReplaceAll);
  return WideStringReplace(result, u"%20", u" ", rfReplaceAll);
}

bool IsDotFolder(const std::u16string& Name) { return Name == u"." || Name == u".."; }

// ---------------------------------------------------------------------------------
// TStrTools

std::u16string TStrTools::CutLeft(const std::u16string& Text, int N) const {
  // A negative count is raised to 0 first, since the cast to an unsigned size would make it huge.
  // Cutting the full length or more gives empty text.
  if (N < 0) N = 0;
  return static_cast<int>(Text.size()) <= N ? std::u16string() : Text.substr(static_cast<std::size_t>(N));
}

std::u16string TStrTools::CutRight(const std::u16string& Text, int N) const {
  if (N < 0) N = 0;
  return static_cast<int>(Text.size()) <= N ? std::u16string()
                                            : Text.substr(0, Text.size() - static_cast<std::size_t>(N));
}

std::string TStrTools::SecondsToTime(std::int64_t Seconds, const std::string& Separator) const {
  auto two = [](std::int64_t n) { return ::ZeroPad(n, 2).substr(0, 2); };
  // 125 seconds come out as the two fields 02 and 05; 3725 seconds, being 62 minutes, take the
  // three-field form 01, 02 and 05.
  const std::int64_t minutes = Seconds / 60;
  if (minutes <= 60) return two(minutes) + Separator + two(Seconds % 60);
  return two(Seconds / 3600) + Separator + two(minutes % 60) + Separator + two(Seconds % 60);
}

// ---------------------------------------------------------------------------------
// TFileTools

void TFileTools::LoadDefaults() {
  FReplacement = "_";
  FDropChars = u"<>?;:*|/\"";
  FReplaceChars = u"|";
}

std::u16string TFileTools::CopyFrom(const std::u16string& Text, int Position) const {
  // Position counts from 1, and lower values mean the start: "abcd" from 3 gives "cd". The clamp
  // must come before the cast to an unsigned size. A position past the end gives empty text.
  if (Position < 1) Position = 1;
  if (static_cast<std::size_t>(Position) > Text.size()) return u"";
  return Text.substr(static_cast<std::size_t>(Position - 1));
}

bool TFileTools::MoveFile(const std::u16string& OldPath, const std::u16string& NewPath, bool Overwrite) const {
  const std::u16string from = WideTrim(OldPath);
  const std::u16string to = WideTrim(NewPath);
  // Equal paths count as done without a look at whether the file exists.
  if (from == to) return true;
  const std::string to8 = WideToUTF8(to);
  // The target folder has to exist before the move, which makes no folders itself.
  QumaForceFolders(UTF8ToWide(ExtractFilePath(to8)));
  const bool sameFolder = ExtractFilePath(WideToUTF8(from)) == ExtractFilePath(to8);
  // Within one folder a plain rename is enough. Another folder may lie on another volume, where
  // the move fails unless the system may copy and delete.
  const DWORD flags = sameFolder ? 0 : MOVEFILE_COPY_ALLOWED;
  if (Overwrite) return MoveFileExW(from.c_str(), to.c_str(), flags);

  // The system's move never replaces, and takes the file itself under another letter
  // case for a rename, not a collision: so the name is tried first, and copy names only
  // once it turns out to be taken.
  std::u16string candidate = to;
  for (;;) {
    if (MoveFileExW(from.c_str(), candidate.c_str(), flags)) return true;
    // The error code must be fetched before any other system call can overwrite it. Only a taken
    // name leads to another try; other errors end the move.
    const DWORD error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) return false;
    // The name is taken (or was taken meanwhile): never replace it, take the next number.
    const int number = QumaCopyNumber(to, candidate);
    if (number >= 9999) return false;
    candidate = QumaCopyName(to, number + 1);
  }
}

// Meant for a single name, not a path: the default drop list holds "/", so "a/b" becomes "ab".
std::u16string TFileTools::MakeFileNameSafe(const std::u16string& Text) const {
  std::u16string result = Text;
  for (char16_t c : FDropChars) result = WideStringReplace(result, std::u16string(1, c), u"", rfReplaceAll);
  const std::u16string replacement = UTF8ToWide(FReplacement);
  for (char16_t c : FReplaceChars) result = WideStringReplace(result, std::u16string(1, c), replacement, rfReplaceAll);
  return result;
}

bool TFileTools::RenameFolder(const std::u16string& OldPath, const std::u16string& NewPath) const {
  // Index 3 selects the rename; it runs silently, without confirmation and without inventing
  // another name on a collision. ShellFileOperation's condition that OldPath is an existing folder
  // applies here too.
  return ShellFileOperation(3, false, true, true, false, OldPath, NewPath);
}

std::u16string TFileTools::GetAppFolder() const { return UTF8ToWide(ProgramDataFolder()); }

TDateTime TFileTools::GetFileDate(const std::string& Path) const {
  const std::string path = Trim(Path);
  if (path.empty()) return Now();
  WIN32_FIND_DATAA data;
  HANDLE search = FindFirstFileA(path.c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return Now();
  // The search was needed only to fill data, so its handle is closed at once, before the returns
  // below.
  FindClose(search);
  SYSTEMTIME st;
  TDateTime date = 0, time = 0;
  if (!FileTimeToSystemTime(&data.ftLastWriteTime, &st) || !TryEncodeDate(st.wYear, st.wMonth, st.wDay, date) ||
      !TryEncodeTime(st.wHour, st.wMinute, st.wSecond, st.wMilliseconds, time))
    return Now();
  // A TDateTime holds days in its whole part and the time of day in its fraction, so the two add
  // up.
  return date + time;
}

std::u16string TFileTools::ExtractLastName(const std::u16string& Path) const {
  // The root alone has no last name.
  if (Path.size() <= 1 || std::none_of(Path.begin(), Path.end(), QumaIsSeparator)) return Path;
  std::u16string path = Path;
  // A trailing separator is dropped first, so "/music/rock/" gives "rock" just as "/music/rock"
  // does.
  if (QumaIsSeparator(path.back())) path.pop_back();
  std::size_t at = path.size();
  while (at > 0 && !QumaIsSeparator(path[at - 1])) --at;
  return path.substr(at);
}

std::u16string TFileTools::ExtractParentFolder(const std::u16string& Path) const {
  if (Path.size() <= 1) return Path;
  std::u16string path = Path;
  if (QumaIsSeparator(path.back())) path.pop_back();
  std::size_t at = path.size();
  while (at > 0 && !QumaIsSeparator(path[at - 1])) --at;
  // A bare name has no parent to give, so the path comes back unchanged. Otherwise the separator
  // itself is left out: "/music/rock" gives "/music".
  if (at == 0) return Path;
  // A folder straight under the root has the root as its parent.
  return at == 1 ? path.substr(0, 1) : path.substr(0, at - 1);
}

// ---------------------------------------------------------------------------------
// TSysTools

TColor TSysTools::EditColor(bool Enabled) const { return Enabled ? clWindow : clBtnFace; }

// GetKeyState sets the top bit of its signed result while the key is down, which makes it
// negative; the lowest bit is only the toggle state.
bool TSysTools::IsCtrlDown() const { return GetKeyState(VK_CONTROL) < 0; }

// ---------------------------------------------------------------------------------
// TDebuger

void TDebuger::Check() {
  FEnabled = 0;
  // The name is set whether or not debugging is on, and must be set before WriteHeader, because
  // WriteLine opens this file.
  FFileName = ProgramDataFolder() + ExtractFileName(ChangeFileExt(ExecutablePath(), "")) + "_DEBUG.TXT";
  if (ParamCount() >= 1 && AnsiLowerCase(ParamStr(1)) == "debug") {
    FEnabled = 1;
    WriteHeader();
    MessageBoxA(nullptr, ("Debug mode Enabled. See file: " + FFileName).c_str(), "Warning",
                MB_OK | MB_ICONWARNING | MB_TOPMOST);
  }
}

void TDebuger::WriteHeader() {
  FWritingHeader = 1;
  WriteLine(std::string(42, '.'));
  WriteLine(":::::::: START DEBUG INFORMATION :::::::::");
  WriteLine("Date/Time: " + DateToStr(Date()) + " / " + TimeToStr(Time()));
  WriteLine("File Name: " + ExecutablePath());
  WriteLine(std::string(41, '.'));
  FWritingHeader = 0;
}

// The file is opened, appended to and closed for each line, so no handle is held between calls.
// FEnabled is not consulted here, and a failure to open or write throws EInOutError.
void TDebuger::WriteLine(const std::string& Text) {
  const std::string line = TimeToStr(Time()) + " : " + Text + "\r\n";
  HANDLE file = CreateFileA(FFileName.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    throw EInOutError("I/O error " + std::to_string(error), error);
  }
  DWORD written = 0;
  // OPEN_ALWAYS leaves the position at the start of an existing file; without the seek, each line
  // would overwrite the beginning.
  const bool ok = SetFilePointer(file, 0, nullptr, FILE_END) != INVALID_SET_FILE_POINTER &&
      WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  // The error is saved before CloseHandle can change it, and thrown only after the handle is
  // closed so that it does not leak.
  const DWORD error = ok ? 0 : GetLastError();
  CloseHandle(file);
  if (!ok) throw EInOutError("I/O error " + std::to_string(error), error);
}

// ---------------------------------------------------------------------------------
// Folder listing

void TAudioFile::SetExtensions(const std::string& List) {
  // Items come without their dot: "mp3;FLAC" is stored as ".mp3" and ".flac", and "*" as ".*",
  // which ScanOne takes as every extension.
  Extensions.Clear();
  std::string item;
  for (char c : List) {
    if (c == ';') {
      Extensions.Add(UTF8ToWide("." + AnsiLowerCase(item)));
      item.clear();
    } else {
      item += c;
    }
  }
  if (!item.empty()) Extensions.Add(UTF8ToWide("." + AnsiLowerCase(item)));
}

void TAudioFile::ScanFolder(const std::u16string& Folder, bool IsRecursive) {
  // A blank folder returns before anything is cleared, so the earlier listing stays in Files.
  if (WideTrim(Folder).empty()) return;
  // A Cancel set before the call is lost here; it works only while the scan is running.
  Cancel = false;
  Files.Clear();
  Recursive = IsRecursive;
  // ScanOne lowercases each file's extension before the lookup, so the list has to be in lower
  // case as well.
  for (int i = 0; i < Extensions.Count(); ++i) Extensions.Put(i, UnicodeLowerCase(Extensions.Get(i)));
  // One list serves the whole recursion, so a folder reached by two routes is scanned once; each
  // scan starts with a new one.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> walked;
  ScanOne(WideToUTF8(Folder), walked);
}

void TAudioFile::ScanOne(const std::string& Folder, std::vector<std::pair<std::uint64_t, std::uint64_t>>& Walked) {
  const std::string folder = WideToUTF8(IncludeBackslash(UTF8ToWide(Folder)));
  // A link back to a folder on the way (or anywhere already walked) is passed over,
  // so a cycle of links cannot recurse without end.
  std::pair<std::uint64_t, std::uint64_t> id;
  // If the identity cannot be read, the folder is still scanned, only without the repeat check.
  if (QumaIdentity(folder, id)) {
    if (std::find(Walked.begin(), Walked.end(), id) != Walked.end()) return;
    Walked.push_back(id);
  }
  const bool any = Extensions.IndexOf(u".*") >= 0;
  // Subfolders are kept for the end, so a folder's own files are listed before those below it.
  std::vector<std::string> subFolders;
  // Names and kinds only, in FindFirstFile's order: the sizes and times FindFirstFile
  // would state for every entry are not needed here.
  std::vector<core::FolderEntry> entries;
  core::ListFolder(folder, entries);
  // The copies that killed saves left behind are no audio files; they go now.
  std::vector<std::string> leftovers;
  for (const core::FolderEntry& entry : entries) {
    if (entry.folder) {
      subFolders.push_back(entry.name);
      continue;
    }
    // This test comes before the extension test, so a leftover copy is not listed even when ".*"
    // accepts everything.
    if (tags::IsRewriteCopyName(entry.name)) {
      leftovers.push_back(entry.name);
      continue;
    }
    // Leaving the loop instead of the method lets the leftovers collected so far still be removed
    // below.
    if (Cancel) break;
    const std::u16string ext = UTF8ToWide(AnsiLowerCase(ExtractFileExt(entry.name)));
    if (any || Extensions.IndexOf(ext) >= 0) Files.Add(UTF8ToWide(folder + entry.name));
    // Called for each file looked at, listed or not. If the pump sets Cancel, the scan stops at
    // the next ordinary file or subfolder.
    if (ScanPump) ScanPump();
  }
  if (!leftovers.empty()) tags::RemoveLeftoverCopies(folder, leftovers);
  if (!Recursive) return;
  for (const std::string& sub : subFolders) {
    if (Cancel) return;
    // The folder text already ends in a separator, so the name can be appended directly.
    ScanOne(folder + sub, Walked);
  }
}
