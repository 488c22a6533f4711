// The settings store: a tree of keys and typed values kept in a text file, a
// compact binary file or the registry.
// On-disk format: docs/formats.md#settings-file
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "hue/HueList.h"
#include "hue/HueRegUtils.h"
#include "platform/core/WinTypes.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

class EHueIniError : public Exception {
public:
  using Exception::Exception;
};

// Value kinds of a node.
inline constexpr BYTE hvkNone = 0;
inline constexpr BYTE hvkBoolean = 1;
inline constexpr BYTE hvkInteger = 2;
inline constexpr BYTE hvkString = 3;
inline constexpr BYTE hvkStrings = 4;
inline constexpr BYTE hvkBinary = 5;
inline constexpr BYTE hvkIntPair = 6;

// One node of the tree: a key, a value, or both. Owned by its parent's Children list
// (the root by its store); pointers to a node stay valid until it or its key is deleted.
class THueIniEntry {
public:
  THueIniEntry();
  ~THueIniEntry();
  THueIniEntry(const THueIniEntry&) = delete;
  THueIniEntry& operator=(const THueIniEntry&) = delete;

  std::string Name;  // stored as given, not trimmed
  bool IsKey = false;
  THueIniEntry* Parent = nullptr;
  // Child nodes in creation order; deleting one from the list frees it.
  std::unique_ptr<THueList> Children;

  BYTE ValueKind = hvkNone;
  bool BoolValue = false;
  std::int32_t IntValue = 0;  // also the first integer of a pair
  std::int32_t IntValue2 = 0;
  std::string StrValue;  // ends at its first NUL
  std::unique_ptr<TStringList> ListValue;
  std::vector<BYTE> BinValue;
  std::int32_t BinSize = 0;  // -1 for a binary value without a buffer

  int ChildCount() const { return Children->Count(); }
  THueIniEntry* Child(int Index) const { return static_cast<THueIniEntry*>(Children->GetItem(Index)); }
  // First child whose name matches, blanks and controls at the ends ignored, ASCII case-insensitive.
  // nullptr when there is none; the node stays owned by this one. Among many children it
  // is found through an index of the names, made at the first lookup and kept by AddChild.
  THueIniEntry* FindChild(std::string_view AName) const;
  // The new node is owned by this one; a second child of the same name is not refused.
  THueIniEntry* AddChild(std::string_view AName, bool AIsKey);
  // To be called after a child was renamed or taken out of Children (AddChild needs no call):
  // the index of the names is made anew at the next lookup.
  void ChildrenChanged() const { FIndex.reset(); }
  void ClearValue();
  void SetString(std::string_view Value);

private:
  // Folded name → first child of that name, for the children counted in FIndexed.
  mutable std::unique_ptr<std::unordered_map<std::string, THueIniEntry*>> FIndex;
  mutable int FIndexed = 0;
};

// Name comparison of the store.
bool HueIniSameName(std::string_view A, std::string_view B);
// How many child names FindChild has compared or put in an index so far, in all threads
// (tests: the work of a load grows with the file, not its square).
std::uint64_t HueIniNamesExamined();

// The text form's bytes as the store reads them: UTF-8 (a byte-order mark dropped), or
// UTF-16 with its byte-order mark (either order), turned into UTF-8.
struct THueIniText {
  std::string Text;  // UTF-8, whole (also when Cut)
  // Bytes that are no text: a NUL, UTF-8 that does not decode, a UTF-16 surrogate without
  // its partner. Text is then empty.
  bool Garbled = false;
  // The last line has no line end (or the file is empty): the file was cut short there.
  // The program always ends its file with CR LF.
  bool Cut = false;
  std::size_t CutAt = 0;  // where that last line starts in Text
  int Line = 0;  // the line (from 1) that is garbled or cut; 0 when neither
};
THueIniText HueIniTextOf(std::string_view Bytes);

class THueIniRegistry;

// Not thread-safe: one thread (in the program, the one running the windows) makes, uses
// and frees a store. Lookups and writes report a missing key or value, a value of
// another kind and a refused name by a false result and leave the tree as it was;
// file errors raise (EFOpenError, EFCreateError), and a misuse of the registry form
// raises EHueIniError. Every key path is taken from the current key unless it starts
// with the delimiter; each call but OpenKey leaves the current key where it was.
class THueIniFile : public TPersistent {
public:
  // The owner stands in for the component owner; the store never frees it.
  explicit THueIniFile(TObject* AOwner = nullptr);
  ~THueIniFile() override;
  THueIniFile(const THueIniFile&) = delete;
  THueIniFile& operator=(const THueIniFile&) = delete;

  std::string ClassName() const override { return "THueIniFile"; }

  // Properties
  bool BinaryMode() const { return FBinaryMode; }
  void SetBinaryMode(bool Value) { FBinaryMode = Value; }
  const std::string& Comment() const { return FComment; }
  void SetComment(std::string Value) { FComment = std::move(Value); }
  char Delimiter() const { return FDelimiter; }
  void SetDelimiter(char Value);
  char DivChar() const { return FDivChar; }
  void SetDivChar(char Value) { FDivChar = Value; }
  bool LazyWrite() const { return FLazyWrite; }
  void SetLazyWrite(bool Value);
  const std::string& Path() const { return FPath; }
  void SetPath(const std::string& Value);
  bool Simple() const { return FSimple; }
  void SetSimple(bool Value);
  TRegRootType RegRoot() const { return FRegRoot; }
  void SetRegRoot(TRegRootType Value);
  bool UseRegistry() const { return FRegistry != nullptr; }
  void SetUseRegistry(bool Value);
  const std::string& WarningMessage() const { return FWarningMessage; }
  void SetWarningMessage(std::string Value) { FWarningMessage = std::move(Value); }

  TNotifyEvent OnBeforeSave;
  TNotifyEvent OnAfterLoad;
  TNotifyEvent OnBeforeLoad;
  TNotifyEvent OnAfterSave;

  // Keys
  // Makes Key the current key; false (current key unchanged) when it does not exist
  // and CanCreate is off.
  bool OpenKey(const std::string& Key, bool CanCreate);
  bool KeyExists(const std::string& Key);
  std::string FullKey(const std::string& Key) const;
  std::string ExtractKeyName(const std::string& Key) const;
  std::string ExtractParentKey(const std::string& Key) const;
  // The absolute path of the current key ("\" for the root).
  const std::string& CurrentPath() const { return FCurrentPath; }
  bool Modified() const { return FModified; }

  // Values
  // The node, owned by the store; nullptr when the key or value does not exist.
  virtual THueIniEntry* GetValueEntry(const std::string& Key, const std::string& Name);
  // Creates the key path and the value as needed; the node stays owned by the store.
  THueIniEntry* CreateValue(const std::string& Key, const std::string& Name);
  virtual void SetValueType(const std::string& Key, const std::string& Name, BYTE Kind);

  // Each read is false when the value is missing or of another kind; ReadBool, ReadInteger
  // and ReadString then give Default. ReadBinary is false, with Size set to the stored
  // size, when the buffer is too small.
  bool ReadBool(const std::string& Key, const std::string& Name, bool Default, bool& Value);
  bool ReadInteger(const std::string& Key, const std::string& Name, int Default, int& Value);
  bool ReadString(const std::string& Key, const std::string& Name, const std::string& Default, std::string& Value);
  bool ReadMultiString(const std::string& Key, const std::string& Name, TStrings& Strings);
  bool ReadBinary(const std::string& Key, const std::string& Name, void* Buffer, int& Size);

  // Each write creates the key path as needed; false when a key cannot be made there or
  // the kind has no place in a Simple store (booleans, lists, binary). Without LazyWrite
  // the file is saved at once, and its errors raise.
  bool WriteBool(const std::string& Key, const std::string& Name, bool Value);
  bool WriteInteger(const std::string& Key, const std::string& Name, int Value);
  bool WriteString(const std::string& Key, const std::string& Name, const std::string& Value);
  bool WriteMultiString(const std::string& Key, const std::string& Name, const TStrings& Strings);
  bool WriteBinary(const std::string& Key, const std::string& Name, const void* Buffer, int Size);

  // False when the key does not exist; the names are added to List.
  bool EnumSubKeys(const std::string& Key, TStrings& List);
  bool EnumValues(const std::string& Key, TStrings& List);
  // False, changing nothing, for a missing key or value, the root, or a new name that
  // holds the delimiter or is taken.
  virtual bool ClearKey(const std::string& Key);
  bool Delete(const std::string& Key, const std::string& Name);
  virtual bool RenameKey(const std::string& Key, const std::string& NewName);
  virtual bool RenameValue(const std::string& Key, const std::string& Name, const std::string& NewName);

  // Whole file. Load parses into a fresh tree and keeps the old one when the file
  // cannot be read or is malformed; Save writes a temporary file beside the target,
  // syncs it and renames it over the target (where Path is a symbolic link, over the file
  // it leads to). Both are false without a Path or in the registry form; Load is false for
  // a malformed binary file and raises EFOpenError for one it cannot open, Save raises
  // EFCreateError when the file cannot be made and EWriteError when it cannot be written.
  // Load never waits on nor reads what is not a regular file (a pipe, a device) or a file
  // larger than MaxFileSize: it moves it aside to Path + ".refused", keeps the tree (at
  // start, the defaults), says why in LastLoadProblem and returns false. A text file that
  // cannot be read whole is moved to Path + ".damaged" (an older one replaced) and
  // LastLoadProblem says so: a garbled one (see THueIniText) is not read at all (the tree
  // kept, false); of one cut short the lines before the cut are read (true). When the
  // refused or damaged file cannot be moved aside, Save leaves it alone and returns false;
  // so it does after a Load that raised for a file there it could not read (a denied access).
  bool Load();
  bool Save();
  static constexpr std::uint64_t MaxFileSize = 16u << 20;
  // Why the last Load did not read the file, in words for the user (what the file is, where
  // it was moved); empty after a Load that read it or found none.
  const std::string& LastLoadProblem() const { return FLastLoadProblem; }
  // The file forms to and from bytes, without touching the disk.
  std::string SaveToText();
  std::string SaveToBinary();
  // False (old tree kept) for malformed data: garbled text, a malformed binary form.
  // Text is read as HueIniTextOf decodes it.
  bool LoadFromText(std::string_view Data);
  bool LoadFromBinary(std::string_view Data);

  virtual void ParseLine(const std::string& Line, std::string& Name, std::string& Value, bool& HasDivider);
  // The framework's after-loading hook: loads the file when Path is set.
  virtual void Loaded();

  THueIniEntry* Root() const { return FRoot.get(); }
  TObject* Owner() const { return FOwner; }

protected:
  virtual void DoBeforeSave();
  virtual void DoAfterLoad();
  virtual void DoBeforeLoad();
  virtual void DoAfterSave();

private:
  friend class THueIniRegistry;

  // Remembers the current key and reopens it on scope exit.
  class TKeySaver;

  bool OpenKeyTree(std::string Key, bool CanCreate);
  THueIniEntry* OpenTarget(const std::string& Key, bool CanCreate);
  std::string PathOf(const THueIniEntry* Node) const;
  // Calls Visit for the keys below the root, depth first in child order, with each key's
  // path from below the root (delimiter-joined); a key with key children but no values is
  // left out, its children's paths making it again. No recursion: nesting is unbounded.
  void ForEachSection(const std::function<void(const THueIniEntry&, const std::string&)>& Visit) const;
  void DeleteNode(THueIniEntry* Node);
  void ChangedWrite();
  bool WriteValue(const std::string& Key, const std::string& Name, const std::function<void(THueIniEntry&)>& Store);

  // Text and binary forms (HueIni_Text.cpp, HueIni_Binary.cpp).
  void ParseText(std::string_view Data);
  bool ParseBinary(std::string_view Data);
  void AssignText(THueIniEntry& Node, const std::string& Text) const;
  std::string ValueLine(const THueIniEntry& Node) const;
  bool LoadParsed(std::string_view Data, bool Binary);

  // Registry form (HueIni_Registry.cpp).
  void CheckNoRegistry(const char* Message) const;

  TObject* FOwner;
  std::unique_ptr<THueIniEntry> FRoot;
  THueIniEntry* FCurrent;
  std::string FCurrentPath;
  bool FModified = false;

  bool FBinaryMode = false;
  std::string FComment = ";";
  char FDelimiter = '\\';
  char FDivChar = '=';
  bool FLazyWrite = true;
  std::string FPath;
  bool FSimple = false;
  TRegRootType FRegRoot = rrtHKEY_CURRENT_USER;
  std::string FWarningMessage = "Automatically generated file. DO NOT MODIFY!!!";
  std::unique_ptr<THueIniRegistry> FRegistry;
  std::string FLastLoadProblem;
  bool FKeepFile = false;  // a refused file could not be moved aside: Save leaves it alone
};
