// Wide (UTF-16) text: character classes and case mapping from the Unicode tables the
// executable carries, trimming, UTF-8 conversion, search and replace, helpers for
// zero-terminated wide text, and the wide string list TWideStrings / TWideStringList.
//
// The free functions are pure over read-only tables: any thread may call them, and they
// never raise. A list belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/WinTypes.h"
#include "platform/rtl/Classes.h"

// ---------------------------------------------------------------------------------
// Characters

bool UnicodeIsControl(char32_t C);  // control or format character
bool UnicodeIsWhiteSpace(char32_t C);  // space separator, bidi segment separator or white space
bool UnicodeIsUpper(char32_t C);
bool UnicodeIsLower(char32_t C);

// One UTF-16 unit through the simple case mapping; a character without a mapping,
// a surrogate included, comes back unchanged. A lower-case letter becomes its title
// case, which differs from its upper case only for the digraphs (U+01C6 gives U+01C5).
char16_t UnicodeToUpperChar(char16_t C);
char16_t UnicodeToLowerChar(char16_t C);
std::u16string UnicodeUpperCase(std::u16string_view S);
std::u16string UnicodeLowerCase(std::u16string_view S);

// The version of the Unicode Character Database the tables were made from.
const char* UnicodeTablesVersion();

// ---------------------------------------------------------------------------------
// Strings

// Without leading and trailing white-space and control characters.
std::u16string WideTrim(std::u16string_view S);

// UTF-16 to UTF-8: a surrogate pair becomes one four-byte sequence, a lone surrogate
// becomes U+FFFD (EF BF BD), so the result is always well-formed UTF-8.
std::string WideToUTF8(std::u16string_view S);
// UTF-8 to UTF-16. Overlong forms, encoded surrogates, values above U+10FFFF, stray
// continuation bytes and sequences cut short each become U+FFFD, one per maximal
// malformed part; nothing is read beyond the text.
std::u16string UTF8ToWide(std::string_view S);

// Replaces OldPattern in S by NewPattern: the first occurrence, or every one with
// rfReplaceAll; rfIgnoreCase matches through the upper-case mapping. The result keeps
// S's own characters outside the replaced parts. An empty OldPattern replaces nothing.
using TReplaceFlags = unsigned;
inline constexpr TReplaceFlags rfReplaceAll = 1;
inline constexpr TReplaceFlags rfIgnoreCase = 2;
std::u16string WideStringReplace(std::u16string_view S, std::u16string_view OldPattern, std::u16string_view NewPattern,
                                 TReplaceFlags Flags);

// 1-based byte position of Substr in the 8-bit (UTF-8) text S, matching only at
// character starts; 0 when absent or when Substr is empty.
int AnsiTextPos(std::string_view Substr, std::string_view S);

// Count units from the 1-based Index: Index below 1 counts as 1, an Index beyond the
// end or a negative Count gives "", Count is cut at the end of the text.
std::u16string WideSubString(std::u16string_view Text, int Index, int Count);

// ---------------------------------------------------------------------------------
// Zero-terminated wide text

struct WidePCharDeleter {
  void operator()(char16_t* P) const;
};
// A block from WidePCharAlloc / WidePCharDup; frees itself.
using WidePChar = std::unique_ptr<char16_t[], WidePCharDeleter>;

// Units before the terminating 0 (0 for nullptr).
int WidePCharLength(const char16_t* P);
// Copies Count units; the blocks may overlap.
void WidePCharMove(const char16_t* Source, char16_t* Dest, int Count);
// A zero-filled block of Count units; its size in bytes is kept in a hidden 32-bit
// header in front of it (WidePCharSize).
WidePChar WidePCharAlloc(int Count);
std::uint32_t WidePCharSize(const char16_t* P);
void WidePCharFree(char16_t* P);
// A copy including the terminator; none for none.
WidePChar WidePCharDup(const char16_t* P);
// Swaps the two bytes of each unit up to the first 0 unit.
void SwapWideByteOrder(char16_t* P);

// ---------------------------------------------------------------------------------
// Wide string list

// Case-insensitive comparison in a locale's collation: -1, 0 or 1.
int LocaleCompareText(std::u16string_view A, std::u16string_view B, LCID Locale);

// Asked before an 8-bit save would lose characters; set Allowed to false to refuse.
using TConfirmConversionEvent = std::function<void(TObject* Sender, bool& Allowed)>;

// Abstract list of wide strings with object references it does not own. It loads and
// saves text files as UTF-16 behind a byte-order mark or as 8-bit (UTF-8) text, and
// remembers whether it loaded UTF-16 so that such a file is saved back as UTF-16.
// Errors raise: a bad index or capacity, a change to a sorted list's order and a
// refused duplicate EStringListError; a file that cannot be opened or read EOSError
// (from the platform's last error), one that cannot be created EFCreateError, a
// stream's failure its own EStreamError. A save that
// OnConfirmConversion refuses writes nothing and raises nothing (Saved() stays false).
class TWideStrings : public TPersistent {
public:
  TWideStrings();
  std::string ClassName() const override { return "TWideStrings"; }

  virtual std::u16string Get(int Index) const = 0;
  virtual int GetCapacity() const { return GetCount(); }
  virtual int GetCount() const = 0;
  virtual TObject* GetObject(int Index) const;
  virtual std::u16string GetTextStr() const;  // every line followed by CR LF
  virtual void Put(int Index, const std::u16string& S);
  virtual void PutObject(int Index, TObject* AObject);
  virtual void SetCapacity(int NewCapacity);
  // Splits at NUL (end of text), LF, VT, FF, CR, CR LF, U+2028 and U+2029.
  virtual void SetTextStr(std::u16string_view Value);
  virtual void SetLanguage(LCID Value) { language_ = Value; }

  virtual int Add(const std::u16string& S);
  virtual int AddObject(const std::u16string& S, TObject* AObject);
  virtual void AddStrings(const TStrings& Strings);  // 8-bit lines widened from UTF-8
  virtual void AddStrings(const TWideStrings& Strings);
  void Assign(const TPersistent* Source) override;
  virtual void Clear() = 0;
  virtual void Delete(int Index) = 0;
  virtual void Exchange(int Index1, int Index2);
  virtual WidePChar GetText() const;
  virtual int IndexOf(const std::u16string& S) const;
  virtual void Insert(int Index, const std::u16string& S) = 0;
  virtual void LoadFromFile(const std::string& FileName);
  void LoadFromFile(const std::u16string& FileName);
  virtual void LoadFromStream(TStream& Stream);
  virtual void Move(int CurIndex, int NewIndex);
  // Asks OnConfirmConversion (when needed) before the file is created or touched.
  virtual void SaveToFile(const std::string& FileName);
  void SaveToFile(const std::u16string& FileName);
  virtual void SaveToStream(TStream& Stream);
  virtual void SetText(const char16_t* Text);

  void BeginUpdate();
  void EndUpdate();
  bool Equals(const TWideStrings& Strings) const;  // same lines by ordinal comparison
  // Raises EStringListError with Template formatted with Value.
  [[noreturn]] static void Error(const char* Template, int Value);

  int Count() const { return GetCount(); }
  int Capacity() const { return GetCapacity(); }
  std::u16string Strings(int Index) const { return Get(Index); }
  TObject* Objects(int Index) const { return GetObject(Index); }
  std::u16string Text() const { return GetTextStr(); }
  LCID Language() const { return language_; }
  bool Saved() const { return saved_; }
  bool Unicode() const { return unicode_; }

  TConfirmConversionEvent OnConfirmConversion;

protected:
  void AssignTo(TPersistent* Dest) const override;
  // Streams the lines as the form property "WideStrings", a list of wide strings.
  void DefineProperties(TFiler* Filer) override;
  void ReadData(TReader& Reader);
  void WriteData(TWriter& Writer) const;
  virtual void SetUpdateState(bool /*Updating*/) {}
  int UpdateCount() const { return updateCount_; }

private:
  // The bytes a save writes, or false when OnConfirmConversion refused.
  bool PrepareSave(std::string& Bytes);

  int updateCount_ = 0;
  LCID language_;
  bool saved_ = false;
  bool unicode_ = false;
};

struct TWideStringItem {
  std::u16string FString;
  TObject* FObject = nullptr;
};

// The storage list, optionally kept in case-insensitive locale order.
class TWideStringList : public TWideStrings {
public:
  ~TWideStringList() override;
  std::string ClassName() const override { return "TWideStringList"; }

  std::u16string Get(int Index) const override;
  int GetCapacity() const override { return static_cast<int>(list_.size()); }
  int GetCount() const override { return count_; }
  TObject* GetObject(int Index) const override;
  void Put(int Index, const std::u16string& S) override;
  void PutObject(int Index, TObject* AObject) override;
  void SetCapacity(int NewCapacity) override;

  int Add(const std::u16string& S) override;
  void Clear() override;
  void Delete(int Index) override;
  void Exchange(int Index1, int Index2) override;
  int IndexOf(const std::u16string& S) const override;
  void Insert(int Index, const std::u16string& S) override;
  // Binary search (only meaningful on a Sorted list): true when found; Index is the
  // matching item or the insertion point.
  virtual bool Find(const std::u16string& S, int& Index) const;
  virtual void Sort();  // nothing when already Sorted

  bool Sorted() const { return sorted_; }
  void SetSorted(bool Value);
  TDuplicates Duplicates() const { return duplicates_; }
  void SetDuplicates(TDuplicates Value) { duplicates_ = Value; }

  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

protected:
  virtual void Changed();
  virtual void Changing();
  void SetUpdateState(bool Updating) override;

private:
  void CheckIndex(int Index) const;
  void InsertItem(int Index, const std::u16string& S);

  std::vector<TWideStringItem> list_;  // its size is the capacity
  int count_ = 0;
  bool sorted_ = false;
  TDuplicates duplicates_ = dupIgnore;
};
