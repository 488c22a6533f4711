// The folder chooser behind SHBrowseForFolder: the standard folder dialog, its selection
// reported to the caller's callback as ID lists and steered by the BFFM_ messages; modal
// to the caller's window and centred on it.
#include <algorithm>
#include <string>

#include "platform/core/Errors.h"
#include "platform/core/ScopeGuard.h"
#include "platform/shell/ShellDialogs.h"
#include "platform/shell/ShellFolders.h"
#include "platform/shell/ShellItems.h"

namespace {

// The absolute list of a path as the desktop parses it; null when it names nothing.
LPITEMIDLIST BrowseListOfPath(const std::string& path) {
  IShellFolder* desktop = nullptr;
  if (FAILED(SHGetDesktopFolder(&desktop))) return nullptr;
  const std::u16string wide = shell::Widen(path);
  LPITEMIDLIST pidl = nullptr;
  const HRESULT hr = desktop->ParseDisplayName(nullptr, nullptr, wide.c_str(), nullptr, &pidl, nullptr);
  desktop->Release();
  if (FAILED(hr)) {
    ILFree(pidl);
    return nullptr;
  }
  return pidl;
}

bool BrowseIsUnder(const std::string& root, const std::string& path) {
  if (root == "/") return !path.empty() && path[0] == '/';
  return path == root ||
      (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/');
}

// The chooser's form, owned by the caller's window (which keeps it above that window).
class BrowseForm final : public dialogs::TFolderDialogForm {
public:
  BrowseForm(const std::string& root, const std::string& caption, HWND owner)
      : TFolderDialogForm(root, caption), OwnerWindow(owner) {
    if (OwnerWindow && HandleAllocated()) RecreateWnd();
  }

protected:
  void CreateParams(TCreateParams& Params) override {
    TFolderDialogForm::CreateParams(Params);
    if (OwnerWindow) Params.WndParent = OwnerWindow;
  }

private:
  HWND OwnerWindow;
};

// The top-level window that owns the chooser: the caller's window, or the window it lies in.
HWND BrowseOwnerOf(HWND given) {
  if (!given || !IsWindow(given)) return nullptr;
  const HWND top = GetAncestor(given, GA_ROOT);
  return top ? top : given;
}

// Centred on the owner, kept inside the work area.
void BrowseCentreOn(TCustomForm& form, HWND owner) {
  RECT around{}, area{};
  GetWindowRect(owner, &around);
  if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0))
    area = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  const int w = form.Width(), h = form.Height();
  int x = around.left + ((around.right - around.left) - w) / 2;
  int y = around.top + ((around.bottom - around.top) - h) / 2;
  x = std::max(static_cast<int>(area.left), std::min(x, static_cast<int>(area.right) - w));
  y = std::max(static_cast<int>(area.top), std::min(y, static_cast<int>(area.bottom) - h));
  form.SetPosition(poDesigned);
  form.SetBounds(x, y, w, h);
}

// One run of the chooser: the form, the caller's callback and what the messages change.
class BrowseRun {
public:
  BrowseRun(BROWSEINFOW* info, const std::string& root)
      : info_(info), root_(root), owner_(BrowseOwnerOf(info->hwndOwner)),
        form_(root, info->lpszTitle ? shell::Narrow(info->lpszTitle) : std::string(), owner_) {
    // Room for the status line under the list.
    form_.FolderList->SetBounds(8, 68, 304, 168);
    status_ = new TLabel(&form_);
    status_->SetParent(&form_);
    status_->SetAutoSize(false);
    status_->SetBounds(8, 242, 304, 18);
    form_.ShowFolder(root_);
    form_.OnSelChanged = [this](const std::string& folder) { SelectionChanged(folder); };
    TNotifyEvent shown = form_.OnShow;
    form_.OnShow = [this, shown](TObject* sender) {
      if (shown) shown(sender);
      Initialize();
    };
    TWndMethod previous = form_.WindowProc;
    form_.WindowProc = [this, previous](TMessage& m) {
      if (!Answer(m)) previous(m);
    };
  }

  LPITEMIDLIST Run() {
    int result = mrCancel;
    if (owner_) {
      // Modal to the owner: it takes no input while the chooser runs, and has the
      // activation back (enabled as it was) when it ends.
      form_.HandleNeeded();
      BrowseCentreOn(form_, owner_);
      const bool enabled = IsWindowEnabled(owner_);
      EnableWindow(owner_, FALSE);
      auto restore = core::OnScopeExit([&] {
        if (!IsWindow(owner_)) return;
        if (enabled) EnableWindow(owner_, TRUE);
        if (IsWindowVisible(owner_)) SetActiveWindow(owner_);
      });
      result = ExecuteDialogForm(form_);
    } else {
      result = ExecuteDialogForm(form_);
    }
    if (result != mrOk || !form_.OkButton->Enabled() || form_.Selected().empty()) return nullptr;
    const std::string chosen = form_.Selected();
    LPITEMIDLIST pidl = BrowseListOfPath(chosen);
    if (!pidl) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return nullptr;
    }
    SHFILEINFOW file;
    SHGetFileInfoW(reinterpret_cast<LPCWSTR>(pidl), 0, &file, sizeof file,
                   SHGFI_PIDL | SHGFI_DISPLAYNAME | SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
    info_->iImage = file.iIcon;
    if (info_->pszDisplayName) {
      std::u16string name = file.szDisplayName;
      if (name.empty()) name = shell::Widen(chosen.substr(chosen.rfind('/') + 1));
      name = name.substr(0, MAX_PATH - 1);
      std::copy(name.begin(), name.end(), info_->pszDisplayName);
      info_->pszDisplayName[name.size()] = 0;
    }
    return pidl;
  }

private:
  void Call(UINT message, LPARAM lParam) {
    if (info_->lpfn) info_->lpfn(form_.Handle(), message, lParam, info_->lParam);
  }

  void Initialize() {
    if (initialized_) return;
    initialized_ = true;
    reported_ = false;
    Call(BFFM_INITIALIZED, 0);
    // The opening selection, unless the caller already moved it.
    if (!reported_) SelectionChanged(form_.Selected());
  }

  void SelectionChanged(const std::string& folder) {
    if (!initialized_) return;
    reported_ = true;
    LPITEMIDLIST pidl = BrowseListOfPath(folder);
    Call(BFFM_SELCHANGED, reinterpret_cast<LPARAM>(pidl));
    ILFree(pidl);
  }

  bool Select(WPARAM byPath, LPARAM lParam, bool wide) {
    if (!lParam) return false;
    std::string path;
    if (byPath) {
      // The path as the namespace resolves it, then the folder's own path.
      const std::string given = wide ? shell::Narrow(reinterpret_cast<const char16_t*>(lParam))
                                     : std::string(reinterpret_cast<const char*>(lParam));
      LPITEMIDLIST pidl = BrowseListOfPath(given);
      path = ShellPathOfIDList(pidl);
      ILFree(pidl);
    } else {
      path = ShellPathOfIDList(reinterpret_cast<LPCITEMIDLIST>(lParam));
    }
    if (path.empty() || !BrowseIsUnder(root_, path)) return false;
    shell::FolderPlace place;
    LPITEMIDLIST pidl = BrowseListOfPath(path);
    const bool folder = pidl && shell::PlaceOfFolder(pidl, &place);
    ILFree(pidl);
    if (!folder) return false;
    form_.ShowFolder(path);
    return form_.Selected() == path;
  }

  static std::string TextOf(LPARAM lParam, bool wide) {
    if (!lParam) return {};
    return wide ? shell::Narrow(reinterpret_cast<const char16_t*>(lParam))
                : std::string(reinterpret_cast<const char*>(lParam));
  }

  // The BFFM_ messages; false for any other message.
  bool Answer(TMessage& m) {
    switch (m.Msg) {
      case BFFM_SETSELECTIONA:
      case BFFM_SETSELECTIONW:
        m.Result = Select(m.WParam, m.LParam, m.Msg == BFFM_SETSELECTIONW) ? TRUE : FALSE;
        return true;
      case BFFM_ENABLEOK:
        form_.OkButton->SetEnabled(m.LParam != 0);
        m.Result = 0;
        return true;
      case BFFM_SETSTATUSTEXTA:
      case BFFM_SETSTATUSTEXTW:
        status_->SetCaption(TextOf(m.LParam, m.Msg == BFFM_SETSTATUSTEXTW));
        m.Result = 0;
        return true;
      default: return false;
    }
  }

  BROWSEINFOW* info_;
  std::string root_;
  HWND owner_;
  BrowseForm form_;
  TLabel* status_ = nullptr;
  bool initialized_ = false;
  bool reported_ = false;
};

}  // namespace

namespace shell {

LPITEMIDLIST RunFolderChooser(BROWSEINFOW* info, BOOL ansiCaller) {
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A root with no file-system path (the desktop, Computer) shows the whole file system.
  std::string root = info->pidlRoot ? ShellPathOfIDList(info->pidlRoot) : std::string();
  if (root.empty()) root = "/";
  // The BFFM_…A messages carry UTF-8 whoever calls, so both callers are served alike.
  (void)ansiCaller;
  BrowseRun run(info, root);
  return run.Run();
}

}  // namespace shell
