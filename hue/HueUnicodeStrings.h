// The wide string lists behind the items and lines of the themed controls. A list
// remembers whether it was loaded from 8-bit or UTF-16 text and saves in that form.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hue/HueStrUtils.h"
#include "platform/rtl/Classes.h"

// Not thread-safe: a list belongs to the thread of its control. Index errors, changes
// by position in a sorted list and a refused duplicate raise EStringListError; file and
// stream errors raise (EFOpenError, EReadError). The lists never own the objects stored
// beside the strings. BeginUpdate and EndUpdate nest; the change events fire at the last
// EndUpdate, and what they raise reaches its caller.
class THueWideStrings : public TPersistent {
public:
  std::string ClassName() const override { return "THueWideStrings"; }

  // Storage slots of the descendant.
  virtual THueFString GetString(int Index) const = 0;
  virtual int GetCapacity() const { return GetCount(); }
  virtual int GetCount() const = 0;
  virtual TObject* GetObject(int Index) const;
  // Every line followed by CR LF.
  virtual THueFString JoinLines() const;
  virtual void SetString(int Index, const THueFString& S);
  virtual void SetObject(int Index, TObject* AObject);
  virtual void SetCapacity(int NewCapacity);
  // Clears and adds one line per piece cut at CR, LF or CR LF; the text ends at a NUL.
  virtual void SplitIntoLines(const THueFString& Text);
  virtual int Add(const THueFString& S);
  virtual int AddWithObject(const THueFString& S, TObject* AObject);
  virtual void AddList(const THueWideStrings& Other);
  virtual void Clear() = 0;
  virtual void Delete(int Index) = 0;
  virtual void Exchange(int Index1, int Index2);
  // A NUL-terminated copy of JoinLines.
  virtual std::unique_ptr<char16_t[]> GetTextBuffer() const;
  virtual int IndexOf(const THueFString& S) const;
  virtual void Insert(int Index, const THueFString& S) = 0;
  virtual void LoadFromFile(const std::string& FileName);
  virtual void LoadFromStream(TStream& Stream);
  virtual void Move(int CurIndex, int NewIndex);
  virtual void SaveToFile(const std::string& FileName);
  virtual void SaveToStream(TStream& Stream);
  virtual void SetTextBuffer(const char16_t* Buffer);

  void Assign(const TPersistent* Source) override;
  void BeginUpdate();
  void EndUpdate();
  void InsertWithObject(int Index, const THueFString& S, TObject* AObject);
  int FindNameIndex(const THueFString& Name) const;
  THueFString GetValueOf(const THueFString& Name) const;
  bool SameLines(const THueWideStrings& Other) const;
  // Swaps the bytes of every unit up to the first zero unit.
  static void SwapByteOrder(THueFString& Text);

  int Count() const { return GetCount(); }
  THueFString Strings(int Index) const { return GetString(Index); }
  int UpdateCount() const { return FUpdateCount; }

  // True when the last load found a byte-order mark; saving then writes UTF-16 LE.
  bool Unicode = false;

protected:
  void AssignTo(TPersistent* Dest) const override;
  // Streams the lines as the form property "Strings".
  void DefineProperties(TFiler* Filer) override;
  void ReadData(TReader& Reader);
  void WriteData(TWriter& Writer) const;
  virtual void UpdatingChanged(bool Updating);

private:
  int FUpdateCount = 0;
};

using THueWideStringCompare = std::function<int(const THueFString& S1, const THueFString& S2)>;

class THueWideStringList : public THueWideStrings {
public:
  THueWideStringList() = default;
  ~THueWideStringList() override;
  THueWideStringList(const THueWideStringList&) = delete;
  THueWideStringList& operator=(const THueWideStringList&) = delete;

  std::string ClassName() const override { return "THueWideStringList"; }

  THueFString GetString(int Index) const override;
  int GetCapacity() const override { return static_cast<int>(FItems.size()); }
  int GetCount() const override { return FCount; }
  TObject* GetObject(int Index) const override;
  void SetObject(int Index, TObject* AObject) override;
  void SetString(int Index, const THueFString& S) override;
  void SetCapacity(int NewCapacity) override;
  int Add(const THueFString& S) override;
  void Clear() override;
  void Delete(int Index) override;
  void Exchange(int Index1, int Index2) override;
  int IndexOf(const THueFString& S) const override;
  void Insert(int Index, const THueFString& S) override;

  // Binary search, meaningful only while Sorted: true when found; Index is the first equal
  // item or the insertion point.
  virtual bool Find(const THueFString& S, int& Index) const;
  virtual void Sort();
  virtual void SortWith(const THueWideStringCompare& Compare);

  bool Sorted() const { return FSorted; }
  void SetSorted(bool Value);
  TDuplicates Duplicates = dupIgnore;
  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

protected:
  void UpdatingChanged(bool Updating) override;
  virtual void NotifyChanged();
  virtual void NotifyChanging();
  void InsertRecord(int Index, const THueFString& S);

private:
  struct TItem {
    THueFString FString;
    TObject* FObject = nullptr;
  };
  void CheckIndex(int Index) const;
  void Grow();

  std::vector<TItem> FItems;  // Capacity records
  int FCount = 0;
  bool FSorted = false;
};
