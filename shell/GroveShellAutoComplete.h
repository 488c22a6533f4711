// What the explorer controls share: an owning list of namespaces, the auto-complete
// component that collects the parsing names of chosen sources, and the image lists that
// show the system image list (one process-wide instance each for large and small icons).
// User-interface thread only; shell failures leave lists empty, nothing raises of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/gui/ImgList.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/TypInfo.h"
#include "shell/GroveNamespace.h"
#include "shell/GroveWideStrings.h"

namespace GroveShellAutoComplete {

using GroveNamespace::TNamespace;

enum TListNotification { lnAdded, lnExtracted, lnDeleted };

class TGroveNameSpaceList;
using TGroveNameSpaceListNotifyEvent =
    std::function<void(TGroveNameSpaceList* List, TNamespace* Item, TListNotification Action)>;

// Owns its namespaces and frees them when they are deleted or the list is cleared.
class TGroveNameSpaceList : public TObject {
public:
  TGroveNameSpaceList() = default;
  ~TGroveNameSpaceList() override { Clear(); }
  TGroveNameSpaceList(const TGroveNameSpaceList&) = delete;
  TGroveNameSpaceList& operator=(const TGroveNameSpaceList&) = delete;
  std::string ClassName() const override { return "TGroveNameSpaceList"; }

  // Takes the namespace; its index. Each change is told to OnNotify (before a delete
  // frees the item).
  int Add(TNamespace* Item);
  TNamespace* Items(int Index) const { return static_cast<TNamespace*>(list_.Get(Index)); }
  int Count() const { return list_.Count(); }
  // Frees the item at Index.
  void Delete(int Index);
  TNamespace* Extract(TNamespace* Item);  // taken out, not freed; null when not there
  void Clear();
  TGroveNameSpaceListNotifyEvent OnNotify;

protected:
  virtual void Notify(TNamespace* Item, TListNotification Action);

private:
  TList list_;
};

enum TAutoCompleteContent : std::uint8_t {
  accCurrentDir,
  accMyComputer,
  accDesktop,
  accFavorites,
  accFileSysOnly,
  accFileSysDirs,
  accFileSysFiles,
  accHidden,
  accRecursive,
  accSortList
};
ENUM_TYPEINFO(TAutoCompleteContent, accCurrentDir, accMyComputer, accDesktop, accFavorites, accFileSysOnly,
              accFileSysDirs, accFileSysFiles, accHidden, accRecursive, accSortList)
using TAutoCompleteContents = TSet<TAutoCompleteContent>;

using TGroveAutoCompleteAddItem =
    std::function<void(TObject* Sender, TNamespace* AutoCompleteItem, bool& Allow, bool& Terminate)>;

// Collects candidate paths from its sources (the current folder, Computer, the desktop,
// favourites) as Contents says; owns the collected namespaces and strings.
class TCustomGroveShellAutoComplete : public TComponent {
public:
  explicit TCustomGroveShellAutoComplete(TComponent* AOwner);
  ~TCustomGroveShellAutoComplete() override;
  std::string ClassName() const override { return "TCustomGroveShellAutoComplete"; }

  const std::u16string& CurrentDir() const { return FCurrentDir; }
  // Taken only when it differs and is an existing folder.
  void SetCurrentDir(const std::u16string& Value);
  TAutoCompleteContents Contents() const { return FContents; }
  void SetContents(TAutoCompleteContents Value) { FContents = Value; }
  // Collects the sources' namespaces again (nothing until CurrentDir was once set).
  void Refresh();
  // The parsing names collected, sorted with accSortList; owned by the component.
  GroveWideStrings::TWideStringList* Strings();
  TGroveNameSpaceList* NameSpaceList() const { return FNameSpaceList.get(); }
  TGroveAutoCompleteAddItem OnAutoCompleteAddItem;

protected:
  // One child of a source (its relative list taken over): kept unless hidden or virtual
  // against Contents, or refused by OnAutoCompleteAddItem; folders are walked first with
  // accRecursive. Always true.
  virtual bool EnumerateItem(HWND MessageWnd, LPITEMIDLIST APIDL, TNamespace* AParent, void* Data, bool& Terminate);

private:
  void EnumerateSource(TNamespace* Source);

  std::u16string FCurrentDir;
  std::unique_ptr<GroveWideStrings::TWideStringList> FStrings;
  TAutoCompleteContents FContents{accCurrentDir, accMyComputer, accFileSysDirs, accFileSysFiles};
  bool FDirty = false;
  std::unique_ptr<TGroveNameSpaceList> FNameSpaceList;
};

class TGroveShellAutoComplete : public TCustomGroveShellAutoComplete {
public:
  using TCustomGroveShellAutoComplete::TCustomGroveShellAutoComplete;
  std::string ClassName() const override { return "TGroveShellAutoComplete"; }
  // A 8-bit form value of CurrentDir is read as UTF-8 and widened.
  PUBLISHED(TGroveShellAutoComplete, TCustomGroveShellAutoComplete, PUBLISHED_PROPERTY(Contents, Contents, SetContents),
            PUBLISHED_PROPERTY(CurrentDir, CurrentDir, SetCurrentDir))
};

// Shows the system image list; never destroys it.
class GroveSysImages : public TCustomImageList {
public:
  explicit GroveSysImages(TComponent* AOwner);
  std::string ClassName() const override { return "GroveSysImages"; }
  // Shows the large or small system list (shared, never destroyed here); nothing when the
  // shell gives none.
  void AttachToSystemList(bool Large);
  bool LargeImages() const { return FLargeImages; }

private:
  bool FLargeImages = false;
};

// Made on first use, freed when the program ends.
GroveSysImages* LargeSysImages();
GroveSysImages* SmallSysImages();

}  // namespace GroveShellAutoComplete
