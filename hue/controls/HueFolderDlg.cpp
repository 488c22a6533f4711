// THueFolderDialog: running the browse-for-folder dialog, subclassed so that the component can set
// its status text and selection.
#include "hue/controls/HueFolderDlg.h"

#include <algorithm>
#include <cstdlib>

#include "hue/HueTools.h"
#include "platform/core/CodePages.h"
#include "platform/gui/CommCtrl.h"
#include "platform/shell/ShellAPI.h"

// Runs the shell's folder browser and keeps the result both as an item ID list and as text.
// Execute blocks in the shell call, which reports back through BrowseCallback; that subclasses the
// dialog window, lets InitDialog dress it and passes later selections to SelectionChanged.
// FDialogHandle is set only while the dialog runs and decides whether changes are also sent to the
// window. The icon cache held here is separate from the dialog and lives between InitHueFolderDlg
// and DoneHueFolderDlg.
std::unique_ptr<THueShellIconCache> ShellIconCache;

namespace {

// Zero means not read yet. The low word is the horizontal base unit, the high word the vertical
// one.
LONG FolderDlgBaseUnits = 0;

}  // namespace

UINT BrowseFlags(TBrowseForFolderOptions Options) {
  // Indexed by the option's number, so the order must match the first seven values of
  // TBrowseForFolderOption. bfoStatusText, for instance, is 2 and picks BIF_STATUSTEXT.
  static constexpr UINT flags[] = {BIF_RETURNONLYFSDIRS,  BIF_DONTGOBELOWDOMAIN, BIF_STATUSTEXT,
                                   BIF_RETURNFSANCESTORS, BIF_BROWSEFORCOMPUTER, BIF_BROWSEFORPRINTER,
                                   BIF_BROWSEINCLUDEFILES};
  UINT r = 0;
  for (int i = 0; i < 7; ++i)
    if (Options.Contains(static_cast<TBrowseForFolderOption>(i))) r |= flags[i];
  return r;
}

RECT DlgUnitsToPixels(int X, int Y, int CX, int CY) {
  if (!FolderDlgBaseUnits) FolderDlgBaseUnits = GetDialogBaseUnits();
  const int bx = LOWORD(FolderDlgBaseUnits), by = HIWORD(FolderDlgBaseUnits);
  // With base units of 8 by 16, (100, 166, 50, 14) becomes left 200, top 332, right 300, bottom
  // 360. Multiplying before dividing keeps the fractions of a unit.
  return RECT{X * bx / 4, Y * by / 8, (X + CX) * bx / 4, (Y + CY) * by / 8};
}

// ---------------------------------------------------------------------------------
// THueFolderDialog

THueFolderDialog::THueFolderDialog(TComponent* AOwner) : TCommonDialog(AOwner) {
  // Turns the method into a plain window procedure that can be put on the dialog. It lives as long
  // as the component and serves every run.
  FObjectInstance = MakeObjectInstance([this](TMessage& m) { WndProc(m); });
}

THueFolderDialog::~THueFolderDialog() {
  // Must come before the object instance is freed, since that instance is the open dialog's window
  // procedure.
  if (FDialogHandle && IsWindow(FDialogHandle)) {
    TMessage m{WM_SYSCOMMAND, SC_CLOSE, 0, 0};
    WndProc(m);
  }
  FreeObjectInstance(FObjectInstance);
  FreePIDL(FSelection);
}

void THueFolderDialog::WndProc(TMessage& Message) { DefaultHandler(Message); }

void THueFolderDialog::DefaultHandler(TMessage& Message) {
  // Does nothing when no dialog is subclassed. CallWindowProcA is required because the value
  // SetWindowLongPtrA returned may be a special handle instead of a callable address.
  if (FDialogHandle && FDefWndProc)
    Message.Result = CallWindowProcA(FDefWndProc, FDialogHandle, Message.Msg, Message.WParam, Message.LParam);
}

void THueFolderDialog::Notification(TComponent* AComponent, TOperation Operation) {
  TCommonDialog::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FParent) FParent = nullptr;
}

TWinControl* THueFolderDialog::GetParent() {
  if (FParent) return FParent;
  if (auto* owner = dynamic_cast<TWinControl*>(Owner())) return owner;
  // Stored through SetParent, so that a free notification clears the pointer if the form goes away
  // first.
  if (Application && Application->MainForm()) SetParent(Application->MainForm());
  return FParent;
}

void THueFolderDialog::SetParent(TWinControl* Value) {
  if (FParent == Value) return;
  if (FParent) FParent->RemoveFreeNotification(this);
  FParent = Value;
  if (FParent) FParent->FreeNotification(this);
}

void THueFolderDialog::SetStatusText(const std::string& Value) {
  FStatusText = Value;
  // Without a running dialog the text is only stored; InitDialog sends it when the next one opens.
  if (FRunning && FDialogHandle)
    SendMessageA(FDialogHandle, BFFM_SETSTATUSTEXTA, 0, reinterpret_cast<LPARAM>(FStatusText.c_str()));
}

std::string THueFolderDialog::GetFolder() const {
  if (!FSelection) return FFolder;
  std::string path;
  GetPathFromPIDL(FSelection, path);
  return path;
}

void THueFolderDialog::SetFolder(const std::string& Value) {
  // Stored before parsing: if no item ID list results, SelectionChanged leaves FSelection null and
  // GetFolder falls back to this text.
  FFolder = Value;
  SetSelection(GetPIDLFromPath(Value));
}

void THueFolderDialog::SetSelection(LPITEMIDLIST PIDL) {
  SelectionChanged(PIDL);
  FreePIDL(PIDL);
}

// Frees the held list before it clones the new one, so PIDL must never be FSelection itself. The
// clone is needed because a list reported by the shell belongs to the shell. Null clears the
// selection without firing OnChange.
void THueFolderDialog::SelectionChanged(LPITEMIDLIST PIDL) {
  FreePIDL(FSelection);
  FSelection = nullptr;
  if (!PIDL) return;
  FSelection = ClonePIDL(PIDL);
  std::string path;
  if (GetPathFromPIDL(FSelection, path)) FFolder = path;
  else if (Options.Contains(bfoBrowseForComputer)) FFolder = WideToAnsi(FDisplayName.c_str());
  if (FSelectionPending && FDialogHandle) {
    // Cleared before the send, because setting the selection makes the dialog report a change,
    // which enters this method again and would send once more. FALSE says that the parameter is an
    // item ID list and not a path.
    FSelectionPending = false;
    SendMessageA(FDialogHandle, BFFM_SETSELECTIONA, FALSE, reinterpret_cast<LPARAM>(FSelection));
  }
  if (Options.Contains(bfoShowPath) && FDialogHandle)
    SendMessageA(FDialogHandle, BFFM_SETSTATUSTEXTA, 0, reinterpret_cast<LPARAM>(FFolder.c_str()));
  if (OnChange) OnChange(this);
}

int THueFolderDialog::BrowseCallback(HWND Wnd, UINT Msg, LPARAM LParam, LPARAM Data) {
  auto* self = reinterpret_cast<THueFolderDialog*>(Data);
  if (Msg == BFFM_INITIALIZED) {
    // Handle and old procedure are both needed by DefaultHandler, so they are in place before
    // InitDialog sends its first message.
    self->FDialogHandle = Wnd;
    self->FDefWndProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(Wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(self->FObjectInstance)));
    self->InitDialog();
  } else if (Msg == BFFM_SELCHANGED && !self->FInitialising) {
    // Reports that arrive before InitDialog has run are dropped, so the shell's own starting
    // selection does not replace the folder set by the caller.
    self->SelectionChanged(reinterpret_cast<LPITEMIDLIST>(LParam));
  }
  return 0;
}

void THueFolderDialog::InitDialog() {
  FInitialising = false;
  SetWindowTextA(FDialogHandle, DialogTitle.c_str());
  SendMessageA(FDialogHandle, BFFM_SETSTATUSTEXTA, 0, reinterpret_cast<LPARAM>(FStatusText.c_str()));
  if (ShowCustomButton) {
    RECT client{};
    GetClientRect(FDialogHandle, &client);
    const int w = client.right - client.left, h = client.bottom - client.top;
    const RECT r0 = DlgUnitsToPixels(46, 21, 212, 188), r1 = DlgUnitsToPixels(7, 42, 197, 112),
               r2 = DlgUnitsToPixels(100, 166, 50, 14);
    // The dialog's layout in dialog units, scaled to the dialog's actual size.
    const int r0w = std::max(1, static_cast<int>(r0.right - r0.left)),
              r0h = std::max(1, static_cast<int>(r0.bottom - r0.top));
    // With base units of 8 by 16, r0 is 424 by 376 pixels. In a client area of just that size the
    // button lands at (16, 332) and measures 102 by 28; a larger dialog scales these in
    // proportion.
    const auto sx = [&](int v) { return v * w / r0w + 1; };
    const auto sy = [&](int v) { return v * h / r0h + 1; };
    // Has no owner component; the unique_ptr alone frees it, once Execute is back from the shell
    // call.
    FCustomButton = std::make_unique<TButton>(nullptr);
    FCustomButton->SetParentWindow(FDialogHandle);
    FCustomButton->SetCaption(CustomButtonCaption);
    // The dialog is a window of our framework, which hands the button its BN_CLICKED:
    // click events from the mouse as well would click it twice.
    FCustomButton->OnClick = OnCustomButtonClick;
    FCustomButton->SetBounds(sx(r1.left) + 1, sy(r2.top) - 1, sx(r2.right - r2.left) + 1, sy(r2.bottom - r2.top) - 1);
    FCustomButton->HandleNeeded();
    ShowWindow(FCustomButton->Handle(), SW_SHOW);
  }
  // Passes a clone because SelectionChanged frees FSelection first. With FSelectionPending still
  // set, this is the step that moves the dialog to the preset folder.
  SetSelection(ClonePIDL(FSelection));
}

bool THueFolderDialog::Execute() {
  const std::string before = GetFolder();
  // The shell writes the display name into this buffer while the dialog runs, so its size is fixed
  // before the call and its text is read up to the first zero.
  FDisplayName.assign(MAX_PATH + 1, u'\0');
  const std::u16string title = AnsiToWide(Prompt);
  BROWSEINFOW info;
  if (TWinControl* parent = GetParent()) info.hwndOwner = parent->Handle();
  // The wide call: the chosen name is not cut at a byte count.
  info.pszDisplayName = reinterpret_cast<LPWSTR>(FDisplayName.data());
  info.lpszTitle = reinterpret_cast<LPCWSTR>(title.c_str());
  info.lpfn = &THueFolderDialog::BrowseCallback;
  info.lParam = reinterpret_cast<LPARAM>(this);
  LPITEMIDLIST root = GetFolderPIDL(RootFolder, CustomRootFolder);
  info.pidlRoot = root;
  info.ulFlags = BrowseFlags(Options);
  FInitialising = FSelectionPending = FRunning = true;
  LPITEMIDLIST chosen = SHBrowseForFolderW(&info);
  FRunning = false;
  // The window is gone by now. Clearing the handle first keeps the SetFolder and SetSelection
  // calls below from sending messages to it.
  FDialogHandle = nullptr;
  FDefWndProc = nullptr;
  FInitialising = FSelectionPending = false;
  FreePIDL(root);
  FCustomButton.reset();
  if (chosen) {
    // Here the text comes from the display name and chosen has to be freed by hand; in the other
    // branch SetSelection takes it over and frees it.
    if (Options.Contains(bfoBrowseForComputer)) {
      SetFolder(WideToAnsi(FDisplayName.c_str()));
      FreePIDL(chosen);
    } else {
      SetSelection(chosen);
    }
    return true;
  }
  // Browsing has already moved the selection through the callback, so cancelling has to put the
  // earlier folder back.
  SetFolder(before);
  return false;
}

// ---------------------------------------------------------------------------------
// THueShellIconCache

THueShellIconCache::THueShellIconCache() {
  const UINT colour = OSIsNT51OrLater ? ILC_COLOR32 : ILC_COLORDDB;
  const auto make = [colour](int w, int h) {
    auto list = std::make_unique<TImageList>(nullptr);
    list->SetHandle(ImageList_Create(w, h, ILC_MASK | colour, 16, 16));
    return list;
  };
  FSmallImages = make(GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON));
  FLargeImages = make(GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON));
  FEntries = std::make_unique<THueList>();
  // An entry is a block of data the cache allocated: it goes with the entry.
  FEntries->OnDelete = [](TObject*, void* Item) { std::free(Item); };
  SHFILEINFOA info{};
  // SHGFI_USEFILEATTRIBUTES makes the shell answer without looking at a disk. The icon returned
  // belongs to the caller, hence the DestroyIcon calls in the destructor.
  if (SHGetFileInfoA("", 0, &info, sizeof info, SHGFI_ICON | SHGFI_USEFILEATTRIBUTES | SHGFI_SMALLICON))
    FDefaultSmallIcon = info.hIcon;
  info = SHFILEINFOA{};
  if (SHGetFileInfoA("", 0, &info, sizeof info, SHGFI_ICON | SHGFI_USEFILEATTRIBUTES)) FDefaultLargeIcon = info.hIcon;
}

THueShellIconCache::~THueShellIconCache() {
  if (FDefaultSmallIcon) DestroyIcon(FDefaultSmallIcon);
  if (FDefaultLargeIcon) DestroyIcon(FDefaultLargeIcon);
  // Runs OnDelete for the entries, which releases them with std::free, so entries must come from
  // malloc or its kin.
  FEntries->Clear();
}

void InitHueFolderDlg() {
  FolderDlgBaseUnits = GetDialogBaseUnits();
  ShellIconCache = std::make_unique<THueShellIconCache>();
}

void DoneHueFolderDlg() { ShellIconCache.reset(); }
