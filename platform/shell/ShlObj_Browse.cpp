// SHBrowseForFolder forwards to the installed folder chooser: the shell's own by default.
#include <atomic>
#include <cstring>
#include <string>

#include "platform/core/Errors.h"
#include "platform/shell/ShellDialogs.h"
#include "platform/shell/ShellItems.h"
#include "platform/shell/ShlObj.h"

namespace {

// Atomic because the chooser can be swapped while another thread is opening a dialog. Both entry
// points load it once, so the pointer they test for null is the one they call.
std::atomic<ShellFolderChooser> BrowseChooser{&shell::RunFolderChooser};

}  // namespace

// Returns the previous chooser so that a caller can put it back. Installing null makes both entry
// points fail with ERROR_NOT_SUPPORTED.
ShellFolderChooser SetShellFolderChooser(ShellFolderChooser chooser) { return BrowseChooser.exchange(chooser); }

LPITEMIDLIST SHBrowseForFolderW(BROWSEINFOW* info) {
  ShellFolderChooser chooser = BrowseChooser.load();
  if (!info || !chooser) {
    SetLastError(info ? ERROR_NOT_SUPPORTED : ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return chooser(info, FALSE);
}

LPITEMIDLIST SHBrowseForFolderA(BROWSEINFOA* info) {
  ShellFolderChooser chooser = BrowseChooser.load();
  if (!info || !chooser) {
    SetLastError(info ? ERROR_NOT_SUPPORTED : ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  char16_t name[MAX_PATH] = {};
  const std::u16string title = info->lpszTitle ? shell::Widen(info->lpszTitle) : std::u16string();
  BROWSEINFOW wide;
  wide.hwndOwner = info->hwndOwner;
  wide.pidlRoot = info->pidlRoot;
  wide.pszDisplayName = name;
  // A missing title stays null instead of turning into an empty one.
  wide.lpszTitle = info->lpszTitle ? title.c_str() : nullptr;
  wide.ulFlags = info->ulFlags;
  wide.lpfn = info->lpfn;
  wide.lParam = info->lParam;
  LPITEMIDLIST chosen = chooser(&wide, TRUE);
  info->iImage = wide.iImage;
  if (info->pszDisplayName) {
    std::string narrow = shell::Narrow(name);
    // Cut to the buffer on a character boundary.
    if (narrow.size() > MAX_PATH - 1) {
      // If a three-byte character fills bytes 258 to 260, narrow[259] is a continuation byte, so
      // cut steps back to 258 and the whole character is dropped.
      std::size_t cut = MAX_PATH - 1;
      while (cut > 0 && (static_cast<unsigned char>(narrow[cut]) & 0xC0) == 0x80) --cut;
      narrow.resize(cut);
    }
    std::memcpy(info->pszDisplayName, narrow.c_str(), narrow.size() + 1);
  }
  return chosen;
}
