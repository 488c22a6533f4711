// The folder dialog: runs the shell's browse-for-folder dialog and exposes the chosen
// folder as the text Folder (UTF-8, of any length). The running dialog is subclassed
// through an object instance so the component sees its messages; an optional custom
// button is placed in dialog units. Also the module's shell icon cache.
// Threads: user-interface thread only.
#pragma once

#include <memory>
#include <string>

#include "hue/HueList.h"
#include "hue/controls/HueShellUtils.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/ImgList.h"

enum TBrowseForFolderOption {
  bfoFileSysDirsOnly,
  bfoDontGoBelowDomain,
  bfoStatusText,
  bfoFileSysAncestors,
  bfoBrowseForComputer,
  bfBrowseForPrinter,
  bfoBrowseIncludeFiles,
  bfoShowPath
};
using TBrowseForFolderOptions = TSet<TBrowseForFolderOption>;

// The BIF_ flags of the options (bfoShowPath has none: the dialog shows the path as its
// status text).
UINT BrowseFlags(TBrowseForFolderOptions Options);

// Thread that runs the windows only. Owns the selected item ID list and its custom
// button; the parent control is only referred to.
class THueFolderDialog : public TCommonDialog {
public:
  explicit THueFolderDialog(TComponent* AOwner);
  // Closes a dialog that is still open, then frees the object instance and the selection.
  ~THueFolderDialog() override;
  std::string ClassName() const override { return "THueFolderDialog"; }

  // Runs the dialog: true with the chosen folder in Folder; false (Folder as before the
  // call) when cancelled.
  bool Execute() override;

  // The held selection's path (empty when it has none), else the stored text.
  std::string GetFolder() const;
  // A text that parses becomes the parsed folder (its canonical path, OnChange fires);
  // one that does not is kept as it is.
  void SetFolder(const std::string& Value);
  // The set parent; else a windowed owner; else the main form (then stored).
  TWinControl* GetParent();
  void SetParent(TWinControl* Value);
  const std::string& StatusText() const { return FStatusText; }
  void SetStatusText(const std::string& Value);
  TShellFolders RootFolder = sfoDesktopExpanded;
  std::string CustomRootFolder;
  TBrowseForFolderOptions Options;
  bool ShowCustomButton = false;
  std::string CustomButtonCaption;
  std::string DialogTitle;
  std::string Prompt;
  TNotifyEvent OnChange, OnCustomButtonClick;

  // While a dialog runs: its window and the custom button (else null).
  HWND DialogHandle() const { return FDialogHandle; }
  TButton* CustomButton() const { return FCustomButton.get(); }
  // The window procedure of the subclassed dialog: what the component does not handle
  // goes to the dialog's own procedure.
  void WndProc(TMessage& Message);
  void DefaultHandler(TMessage& Message);

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  static int BrowseCallback(HWND Wnd, UINT Msg, LPARAM LParam, LPARAM Data);
  void InitDialog();
  void SelectionChanged(LPITEMIDLIST PIDL);
  // Runs SelectionChanged, then frees PIDL.
  void SetSelection(LPITEMIDLIST PIDL);

  WNDPROC FObjectInstance = nullptr;
  WNDPROC FDefWndProc = nullptr;
  HWND FDialogHandle = nullptr;
  std::unique_ptr<TButton> FCustomButton;
  std::u16string FDisplayName;
  std::string FFolder;
  LPITEMIDLIST FSelection = nullptr;  // owned (task allocator)
  TWinControl* FParent = nullptr;
  std::string FStatusText;
  bool FInitialising = false, FSelectionPending = false, FRunning = false;
};

// The module's icon cache: small and large image lists and the icons of a file of no type.
class THueShellIconCache {
public:
  THueShellIconCache();
  ~THueShellIconCache();
  THueShellIconCache(const THueShellIconCache&) = delete;
  THueShellIconCache& operator=(const THueShellIconCache&) = delete;
  TImageList* SmallImages() const { return FSmallImages.get(); }
  TImageList* LargeImages() const { return FLargeImages.get(); }
  THueList* Entries() const { return FEntries.get(); }
  HICON DefaultSmallIcon() const { return FDefaultSmallIcon; }
  HICON DefaultLargeIcon() const { return FDefaultLargeIcon; }

private:
  std::unique_ptr<TImageList> FSmallImages, FLargeImages;
  std::unique_ptr<THueList> FEntries;
  HICON FDefaultSmallIcon = nullptr, FDefaultLargeIcon = nullptr;
};

// Made by InitHueFolderDlg at start-up (which also reads the dialog base units once),
// freed by DoneHueFolderDlg at shut-down; null outside.
extern std::unique_ptr<THueShellIconCache> ShellIconCache;
void InitHueFolderDlg();
void DoneHueFolderDlg();
// Dialog units to pixels with the base units read at start-up (read now when not yet).
RECT DlgUnitsToPixels(int X, int Y, int CX, int CY);
