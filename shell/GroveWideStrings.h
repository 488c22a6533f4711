// The shell layer's wide string list, its file stream opened by wide name, and wide
// string and path helpers. Paths may use "\" (drive paths) or "/" (this platform's own).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/gui/WinGdi.h"
#include "platform/gui/WinUser.h"
#include "platform/rtl/Classes.h"
#include "platform/shell/ShlObj.h"

namespace GroveWideStrings {

// Compares two items for CustomSort: negative, 0 or positive.
using TWideStringListSortCompare = std::function<int(const std::u16string& A, const std::u16string& B)>;

// A list of wide strings with an object each. Index and sorted-list errors raise
// EStringListError; file errors raise at stream creation; load errors from a file
// become EOSError. Comparison ignores case by the user's locale (CompareTextW).
// Not synchronised. With OwnsObjects the list deletes its items' objects.
class TWideStringList : public TPersistent {
public:
  TWideStringList() = default;
  ~TWideStringList() override;
  TWideStringList(const TWideStringList&) = delete;
  TWideStringList& operator=(const TWideStringList&) = delete;
  std::string ClassName() const override { return "TWideStringList"; }

  void Assign(const TPersistent* Source) override;
  // Fire OnChange / OnChanging; every change of the items is bracketed by them.
  virtual void Changed();
  virtual void Changing();
  virtual std::u16string Get(int Index) const;
  virtual int GetCapacity() const { return capacity_; }
  virtual int GetCount() const { return static_cast<int>(items_.size()); }
  virtual TObject* GetObject(int Index) const;
  // Replaces item Index's text. A sorted list or an index outside 0..Count-1 raises
  // EStringListError (as every index out of range below does).
  virtual void Put(int Index, const std::u16string& S);
  virtual void PutObject(int Index, TObject* AObject);
  virtual void SetCapacity(int NewCapacity);
  // Updating: OnChanging; done: OnChange.
  virtual void SetUpdateState(bool Updating);
  // The new item's index: at the end, or in a sorted list at its place (an equal item
  // there: its index with dupIgnore, EStringListError with dupError, a second one with
  // dupAccept).
  virtual int Add(const std::u16string& S);
  virtual int AddObject(const std::u16string& S, TObject* AObject);
  virtual void AddWideStrings(const TWideStringList& Strings);
  virtual void AddStrings(const TStrings& Strings);  // each 8-bit (UTF-8) item widened
  // Clear and Delete free the objects only while OwnsObjects is set; so does the
  // destructor (without firing OnChange).
  virtual void Clear();
  // Sorts by Compare (nothing for a sorted list, which keeps its own order).
  virtual void CustomSort(const TWideStringListSortCompare& Compare);
  virtual void Delete(int Index);
  virtual void Exchange(int Index1, int Index2);
  // Binary search; true on a match (the first equal item with dupAccept). Without one,
  // Index is where the text would go.
  virtual bool Find(const std::u16string& S, int& Index) const;
  // The first item equal to S ignoring case (CompareTextW; a sorted list uses Find);
  // -1 when none.
  virtual int IndexOf(const std::u16string& S) const;
  // Inserts at Index (0..Count); a sorted list raises EStringListError.
  virtual void Insert(int Index, const std::u16string& S);
  // CustomSort by CompareTextW.
  virtual void Sort();
  // A file that cannot be opened or read raises the system's error (EOSError) with the
  // stream's error nested.
  virtual void LoadFromFile(const std::u16string& FileName);
  // FF FE: UTF-16LE; FE FF: UTF-16BE; otherwise 8-bit (UTF-8) text from where it was.
  virtual void LoadFromStream(TStream& Stream);
  // Creates or truncates the file; failure raises EFCreateError.
  virtual void SaveToFile(const std::u16string& FileName);
  // FF FE, then every line followed by CR LF, UTF-16LE.
  virtual void SaveToStream(TStream& Stream);

  int Count() const { return GetCount(); }
  std::u16string Strings(int Index) const { return Get(Index); }
  // Every item followed by CR LF.
  std::u16string Text() const;
  // Clears, then splits at NUL, LF, VT, FF, CR, U+2028 and U+2029 (CR LF is one break;
  // a break at the very end adds no line).
  void SetText(std::u16string_view Value);
  // Turning Sorted on sorts the items first.
  bool Sorted() const { return sorted_; }
  void SetSorted(bool Value);
  TDuplicates Duplicates() const { return duplicates_; }
  void SetDuplicates(TDuplicates Value) { duplicates_ = Value; }
  bool OwnsObjects() const { return ownsObjects_; }
  void SetOwnsObjects(bool Value) { ownsObjects_ = Value; }
  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

protected:
  void AssignTo(TPersistent* Dest) const override;

private:
  struct TWideStringItem {
    std::u16string FString;
    TObject* FObject = nullptr;
  };
  [[noreturn]] static void Error(const char* Message, int Index);
  void InsertItem(int Index, const std::u16string& S, TObject* AObject);
  void QuickSort(int L, int R, const TWideStringListSortCompare& Compare);

  std::vector<TWideStringItem> items_;
  int capacity_ = 0;
  bool sorted_ = false;
  TDuplicates duplicates_ = dupIgnore;
  bool ownsObjects_ = false;
};

// A file opened by wide name; the handle is closed with the stream. Mode 0xFFFF creates
// (read and write, no sharing); other modes open an existing file (access in bits 0-1,
// sharing in bits 4-7 as fmShare*). Failure raises EFCreateError "Cannot create file %s"
// or EFOpenError "Cannot open file %s".
class TWideFileStream : public THandleStream {
public:
  TWideFileStream(const std::u16string& FileName, WORD Mode);
  ~TWideFileStream() override;
  TWideFileStream(const TWideFileStream&) = delete;
  TWideFileStream& operator=(const TWideFileStream&) = delete;
};

inline constexpr WORD fmCreateWide = 0xFFFF;

// Zero-terminated text routines (null where nothing is found).
int StrLenW(const char16_t* Str);
const char16_t* StrScanW(const char16_t* Str, char16_t Chr);
const char16_t* StrRScanW(const char16_t* Str, char16_t Chr);
// Null for an empty part or one longer than the text.
const char16_t* StrPosW(const char16_t* Str, const char16_t* SubStr);
char16_t* StrMoveW(char16_t* Dest, const char16_t* Source, int Count);  // overlap allowed

// Exact comparison in code point order: surrogates above every other BMP unit.
int CompareCodePointOrder(std::u16string_view A, std::u16string_view B);
// Ignoring case by the user's locale (lstrcmpiW): negative, 0 or positive.
int CompareTextW(const std::u16string& A, const std::u16string& B);
// Lower or upper case by the system's tables (CharLowerBuffW / CharUpperBuffW).
void StrLowerInPlaceW(std::u16string& Str);
void StrUpperInPlaceW(std::u16string& Str);
std::u16string WideLowerCase(const std::u16string& Str);
// Swaps the bytes of every unit up to the first zero unit.
void ByteSwapW(std::u16string& Str);
// Digits grouped by threes from the right with the locale's ThousandSeparator (none:
// the text unchanged). Str is plain digits: a sign or a fraction would be grouped too.
std::u16string InsertThousandSeparators(const std::u16string& Str);
std::u16string WideIntToStr(std::int32_t Value);
// Inserts Part at 0-based Position when 0 <= Position <= length; else nothing.
void WideInsert(const std::u16string& Part, std::u16string& Str, int Position);
// Position of the first ":\", or -1.
int FindDriveSeparator(const std::u16string& Str);
// "C:" for a path holding ":\"; otherwise empty.
std::u16string WideExtractFileDrive(const std::u16string& Path);
// The folder part. A path with "/" and no drive: before the last "/" ("/" for the
// root). A drive path: before the last "\", kept for the root ("C:\"). One or two
// units starting with a letter: that drive's root. Anything else: empty.
std::u16string WideExtractFileDir(const std::u16string& Path);
// From the last "." of the last part, the dot included; empty when none.
std::u16string WideExtractFileExt(const std::u16string& Path);
// Path ending in "\" (added when missing, also to an empty path).
std::u16string WideIncludeTrailingBackslash(const std::u16string& Path);
// Exactly three units "?:\".
bool IsDriveRoot(const std::u16string& Str);
bool IsBackslashAt(const std::u16string& Str, int Position);  // 1-based
// False when the path cannot be reached as well as when it is absent.
bool WideDirectoryExists(const std::u16string& Path);
bool WideFileExists(const std::u16string& Path);
// True when the drive's root (letter in either case) answers a free-space query; false
// for a non-letter or an empty or absent drive.
bool DiskInDrive(char16_t Drive);
// Size of Text in DC's font; false when GDI fails (Size then undefined).
bool TextExtentW(const std::u16string& Text, HDC DC, SIZE& Size);
// Size of Text in Font on the screen DC; empty text: true and 0 x 0. False when no DC
// or GDI fails.
bool WideTextExtent(const std::u16string& Text, HFONT Font, SIZE& Size);
// A modal warning box owned by Window, through MessageBoxW: shown only on the GUI
// thread with a display; elsewhere (or with a test answerer set) it returns at once.
void WideShowWarning(HWND Window, const std::u16string& Caption, const std::u16string& Text);
// The text of a STRRET; a STRRET_WSTR string is released. Other kinds leave Text as is.
void StrRetToWide(STRRET& StrRet, LPCITEMIDLIST Item, std::u16string& Text);

}  // namespace GroveWideStrings
