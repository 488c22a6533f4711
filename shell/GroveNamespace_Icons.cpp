// TNamespace: system image list indexes, cached per item; the default indexes.
#include "shell/GroveNamespace.h"
#include "shell/GroveNamespaceInternal.h"

namespace GroveNamespace {

// IShellIcon is asked first, with the relative list. Only S_OK counts as an answer, because
// S_FALSE is a success code that means no icon was given; SHGetFileInfoW is then asked with the
// absolute list. A failure there gives 0, which IconIndex takes as "no open icon".
int TNamespace::FetchIconIndex(bool Open, int SizeKind) {
  int index = 0;
  if (ComPtr<IShellIcon> icon = ShellIconInterface();
      icon && icon->GetIconOf(FRelativePIDL, Open ? GIL_OPENICON : 0, &index) == S_OK)
    return index;
  UINT flags = SHGFI_SYSICONINDEX | SHGFI_SHELLICONSIZE | SHGFI_PIDL;
  if (SizeKind != 1) flags |= SHGFI_SMALLICON;
  if (Open) flags |= SHGFI_OPENICON;
  SHFILEINFOW info;
  if (!SHGetFileInfoW(reinterpret_cast<LPCWSTR>(FAbsolutePIDL), 0, &info, sizeof info, flags)) return 0;
  return info.iIcon;
}

// With AllowFetch false and the cache bit unset, the stored field is returned as it stands, so the
// caller gets an answer without a shell call but must not take it for a fetched index.
int TNamespace::IconIndex(bool OpenIcon, int SizeKind, bool AllowFetch) {
  if (!OpenIcon) {
    if (!(FCacheValid & cIconIndex) && AllowFetch) {
      FIconIndexNormal = FetchIconIndex(false, SizeKind);
      FCacheValid |= cIconIndex;
    }
    return FIconIndexNormal;
  }
  if (!(FCacheValid & cOpenIconIndex) && AllowFetch) {
    const bool parentIsControlPanel = ParentShellFolder() && FParent && FParent->IsControlPanel();
    int index = parentIsControlPanel ? 0 : FetchIconIndex(true, SizeKind);
    // A control panel child goes straight to the normal icon. For others 0 means no open icon: if
    // the open fetch gives 0 and the normal one 12, then 12 is cached as the open index.
    if (parentIsControlPanel || index == 0) index = FetchIconIndex(false, SizeKind);
    FIconIndexOpen = index;
    FCacheValid |= cOpenIconIndex;
  }
  return FIconIndexOpen;
}

void TNamespace::SetIconIndexReady(bool Value) {
  FStates = Value ? (FStates | nsIconIndexReady) : (FStates & ~nsIconIndexReady);
}

void TNamespace::SetIconRequestPending(bool Value) {
  FStates = Value ? (FStates | nsIconRequestPending) : (FStates & ~nsIconRequestPending);
}

// Fills only the normal index; the open one is still fetched by IconIndex on demand.
void TNamespace::StoreThreadIconIndex(int Index, bool RequestDone) {
  FIconIndexNormal = Index;
  FCacheValid |= cIconIndex;
  FStates |= nsIconIndexReady;
  if (RequestDone) FStates &= ~nsIconRequestPending;
}

int DefaultSystemImageIndex(TDefaultFolderIcon FolderType) {
  SHFILEINFOW info;
  // SHGFI_USEFILEATTRIBUTES makes the shell go by the pattern and the attributes passed, so no
  // such file has to exist.
  constexpr UINT kFlags = SHGFI_SYSICONINDEX | SHGFI_SHELLICONSIZE | SHGFI_USEFILEATTRIBUTES;
  switch (FolderType) {
    case diNormalFolder:
      SHGetFileInfoW(u"*.*", FILE_ATTRIBUTE_DIRECTORY, &info, sizeof info, kFlags);
      return info.iIcon;
    case diOpenFolder:
      SHGetFileInfoW(u"*.*", FILE_ATTRIBUTE_DIRECTORY, &info, sizeof info, kFlags | SHGFI_OPENICON);
      return info.iIcon;
    case diUnknownFile:
      SHGetFileInfoW(u"*.zyxwv", FILE_ATTRIBUTE_NORMAL, &info, sizeof info, kFlags);
      return info.iIcon;
    case diLink: return 29;
    case diMyDocuments: {
      if (!DesktopFolder) return DefaultSystemImageIndex(diNormalFolder);
      LPITEMIDLIST pidl = TNamespace::ParsePath(u"::{450d8fba-ad25-11d0-98a8-0800361b1103}");
      if (!pidl) return -1;
      TNamespace ns(pidl, nullptr);
      return ns.IconIndex(false, 0, true);
    }
  }
  return -1;
}

}  // namespace GroveNamespace
