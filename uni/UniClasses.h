// Containers and persistence of the wide-text controls: the wide string lists behind
// their items and lines (TUniStrings, TUniStringList), an 8-bit view of a wide list for
// code that only knows TStrings, a file stream opened by a wide name, the form-stream
// forms of wide properties, and two small lookup helpers.
//
// A list belongs to the thread that uses it. Index errors raise EStringListError
// "List index out of bounds (%d)" and leave the list unchanged; files raise
// EFCreateError "Cannot create file %s" / EFOpenError "Cannot open file %s"; a malformed
// UTF-7 value in a form stream raises Exception "Invalid UTF7" (the load stops there).
// Objects kept beside the strings are references: no list frees them.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Com.h"
#include "platform/rtl/Classes.h"
#include "tags/Unicode.h"

class TAnsiStrings;
class TAnsiStringsForWideStrings;

// The wide list every wide control's items and lines derive from. Compared to
// TWideStrings it ignores case in IndexOf/IndexOfName/CompareStrings, splits text at CR,
// LF and U+2028 only, reads text files by their signature and writes them as UTF-16 LE
// behind FF FE, and keeps its lines in form streams losslessly (see DefineProperties).
class TUniStrings : public TWideStrings {
public:
  TUniStrings();
  ~TUniStrings() override;
  std::string ClassName() const override { return "TUniStrings"; }

  // Case ignored, in the user's locale: -1, 0 or 1.
  virtual int CompareStrings(const std::u16string& S1, const std::u16string& S2) const;
  int IndexOf(const std::u16string& S) const override;
  // The first "name=value" line whose name (before its first "=") matches Name.
  virtual int IndexOfName(const std::u16string& Name) const;
  virtual int IndexOfObject(TObject* AObject) const;
  virtual void InsertObject(int Index, const std::u16string& S, TObject* AObject);
  // Both indexes are checked before anything moves; the object goes along.
  void Move(int CurIndex, int NewIndex) override;
  // A line ends at CR, LF or U+2028 (CR LF, and either followed by U+2028, is one break;
  // LF CR is two); a zero unit ends the text; a final break adds no empty line.
  void SetTextStr(std::u16string_view Value) override;

  // Text files: FF FE / FE FF UTF-16, EF BB BF UTF-8, anything else the 8-bit page.
  // The named file is read with sharing for readers.
  void LoadFromFile(const std::string& FileName) override;  // a UTF-8 name
  void LoadFromFile(const std::u16string& FileName);
  void LoadFromStream(TStream& Stream) override { LoadFromStream(Stream, true); }
  // From the stream's position to its end; without Detect the bytes are UTF-16 LE.
  virtual void LoadFromStream(TStream& Stream, bool Detect);
  // Always FF FE and UTF-16 LE lines ending in CR LF.
  void SaveToFile(const std::string& FileName) override;
  void SaveToFile(const std::u16string& FileName);
  void SaveToStream(TStream& Stream) override { SaveToStream(Stream, true); }
  virtual void SaveToStream(TStream& Stream, bool WithSignature);

  // From another wide list (strings and objects), from an 8-bit TStrings (through the
  // 8-bit view); anything else raises EConvertError.
  void Assign(const TPersistent* Source) override;

  // The list as 8-bit (UTF-8) lines; owned by the list.
  TAnsiStrings* AnsiStrings() const;
  void SetAnsiStrings(const TStrings* Value);

  char16_t NameValueSeparator() const { return u'='; }

protected:
  void AssignTo(TPersistent* Dest) const override;
  // "Strings" and "WideStrings" (8-bit or wide values), "WideStringsW" (UTF-8) and
  // "WideStrings_UTF7"; "WideStrings" is written as 8-bit text, "WideStrings_UTF7"
  // beside it when a line holds a unit above 127, and read after it, so it wins.
  void DefineProperties(TFiler* Filer) override;

private:
  void ReadStrings(TReader& Reader);
  std::unique_ptr<TAnsiStringsForWideStrings> FAnsiStrings;
};

// The storage list. Entries keep their order until Sort/CustomSort; duplicates are
// accepted. OnChanging / OnChange fire around every single change, and once each around
// an outermost BeginUpdate/EndUpdate bracket instead; destroying the list fires none.
class TUniStringList : public TUniStrings {
public:
  ~TUniStringList() override;
  std::string ClassName() const override { return "TUniStringList"; }

  std::u16string Get(int Index) const override;
  int GetCount() const override { return FCount; }
  TObject* GetObject(int Index) const override;
  void Put(int Index, const std::u16string& S) override;
  void PutObject(int Index, TObject* AObject) override;
  int GetCapacity() const override { return static_cast<int>(FList.size()); }
  // Never below the count (raises "List capacity out of bounds (%d)").
  void SetCapacity(int NewCapacity) override;

  int Add(const std::u16string& S) override;
  int AddObject(const std::u16string& S, TObject* AObject) override;
  void Insert(int Index, const std::u16string& S) override;
  void InsertObject(int Index, const std::u16string& S, TObject* AObject) override;
  void Clear() override;
  void Delete(int Index) override;
  void Exchange(int Index1, int Index2) override;

  // Compare(List, Index1, Index2) < 0 puts Index1 first; the order of equal entries is
  // not kept.
  using TUniStringListSortCompare = std::function<int(TUniStringList* List, int Index1, int Index2)>;
  virtual void Sort();
  virtual void CustomSort(const TUniStringListSortCompare& Compare);

  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

protected:
  virtual void Changed();
  virtual void Changing();
  virtual void InsertItem(int Index, const std::u16string& S, TObject* AObject);
  void SetUpdateState(bool Updating) override;

private:
  void CheckIndex(int Index) const;
  std::vector<TWideStringItem> FList;  // its size is the capacity
  int FCount = 0;
};

// An 8-bit list that can also read and write its text in a given code page.
class TAnsiStrings : public TStrings {
public:
  std::string ClassName() const override { return "TAnsiStrings"; }
  // Reads from the stream's position to its end, converted from CodePage.
  virtual void LoadFromStreamEx(TStream& Stream, UINT CodePage) = 0;
  virtual void SaveToStreamEx(TStream& Stream, UINT CodePage) = 0;
};

// The 8-bit view of a wide list: each operation goes to the wide list, strings
// converted between UTF-8 and UTF-16.
class TAnsiStringsForWideStrings : public TAnsiStrings {
public:
  explicit TAnsiStringsForWideStrings(TUniStrings* AWideStrings) : FWideStrings(AWideStrings) {}
  std::string ClassName() const override { return "TAnsiStringsForWideStrings"; }

  std::string Get(int Index) const override;
  int GetCount() const override;
  TObject* GetObject(int Index) const override;
  void Put(int Index, const std::string& S) override;
  void PutObject(int Index, TObject* AObject) override;
  void Insert(int Index, const std::string& S) override;
  void Delete(int Index) override;
  void Clear() override;
  void LoadFromStreamEx(TStream& Stream, UINT CodePage) override;
  void SaveToStreamEx(TStream& Stream, UINT CodePage) override;

protected:
  void SetUpdateState(bool Updating) override;

private:
  TUniStrings* FWideStrings;
};

// A file opened by a wide name: fmCreate (or 0xFFFF) creates or truncates it for
// reading and writing, shared with nobody; any other mode opens it as WideFileOpen does.
// The handle is closed with the stream.
class TUniFileStream : public THandleStream {
public:
  TUniFileStream(const std::u16string& FileName, unsigned Mode);
  ~TUniFileStream() override;
  TUniFileStream(const TUniFileStream&) = delete;
  TUniFileStream& operator=(const TUniFileStream&) = delete;
  std::string ClassName() const override { return "TUniFileStream"; }
};

// The form-stream forms of an object's published wide-string properties: for each such
// property X, "XW" (read only; UTF-8) and "X_UTF7" (written when X is stored, differs
// from the ancestor's X, and holds a unit above 127). What is read is applied only by a
// reader with a root component (a form being loaded); otherwise it is read and dropped.
// Called by DefineProperties of every wide control and action, after the inherited ones.
class TUniWideStringPropertyFiler : public TObject {
public:
  std::string ClassName() const override { return "TUniWideStringPropertyFiler"; }
  static void DefineProperties(TFiler* Filer, TPersistent* Instance);
};

// Bisection in a list sorted by Compare(item, key): true when found. Index is the match
// or, when absent, the position where Key belongs.
bool FindSortedComponent(const std::vector<TComponent*>& List,
                         const std::function<int(TComponent* Item, const void* Key)>& Compare, const void* Key,
                         int& Index);

// A class registered with a program identifier and an in-process server file that
// exists, under SOFTWARE\Classes\CLSID\{…} of HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE.
bool IsComClassInstalled(const CLSID& ClassID);
