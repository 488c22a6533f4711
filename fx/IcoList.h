// An ordered, owning list of icons with change notification, update batching and a
// binary stream form (the form-file property "Icons"). Not thread-safe: a reader on
// another thread must be kept out by its owner while the list changes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Graphics.h"
#include "platform/gui/WinUser.h"
#include "platform/rtl/Classes.h"

// Stream form (all integers 32-bit little-endian): count, then per entry its byte size
// and that many bytes of an .ico file. A nil and an empty icon are both written as size 0
// and both read back as nil.
class TIconList : public TPersistent {
public:
  TIconList() = default;
  TIconList(const TIconList&) = delete;
  TIconList& operator=(const TIconList&) = delete;
  ~TIconList() override;
  std::string ClassName() const override { return "TIconList"; }

  // Fires OnChange unless an update is open.
  virtual void NotifyChange();
  // The entry, possibly nil; EListError "List index out of bounds (%d)" outside 0..Count-1.
  virtual TIcon* IconAt(int Index) const;
  virtual int Count() const { return static_cast<int>(FList.size()); }
  // Copies Icon into the entry; Index == Count appends one, a nil entry gets a new icon.
  virtual void SetIconAt(int Index, const TIcon* Icon);

  // A copy of Icon appended; its index.
  int Add(const TIcon* Icon);
  // The icon of the program's resources (LoadIconA) appended; its index.
  int AddFromResource(HINSTANCE Instance, const char* ResourceName);
  void Clear();
  void Delete(int Index);
  void Exchange(int Index1, int Index2);
  void Move(int CurIndex, int NewIndex);
  // The index of that very icon object, -1 when absent.
  int IndexOf(const TIcon* Icon) const;
  void Insert(int Index, const TIcon* Icon);
  void InsertFromResource(int Index, HINSTANCE Instance, const char* ResourceName);
  // Replaces the entries by those of the stream. EReadError "Stream read error" when a
  // count or a size runs past the stream's end (checked before anything is allocated);
  // an icon that fails to load raises EInvalidGraphic. Entries read before a failure stay.
  void LoadFromStream(TStream& Stream) { ReadIconsData(Stream); }
  void SaveToStream(TStream& Stream) const { WriteIconsData(Stream); }
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();
  // Takes the icon itself (nil allowed); its index.
  int AdoptIcon(std::unique_ptr<TIcon> Icon);
  // Nil clears; another list or a single icon is copied; anything else EConvertError.
  void Assign(const TPersistent* Source) override;

  TNotifyEvent OnChange;

protected:
  void DefineProperties(TFiler* Filer) override;

private:
  void IconModified(TObject* Sender);
  void ReadIconsData(TStream& Stream);
  void WriteIconsData(TStream& Stream) const;
  void Watch(TIcon* Icon);
  void CheckIndex(int Index, int Limit) const;

  std::vector<std::unique_ptr<TIcon>> FList;
  int FUpdateCount = 0;
};
