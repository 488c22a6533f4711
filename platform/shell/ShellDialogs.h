// The shell's own dialogs, built from the standard controls: the folder chooser behind
// SHBrowseForFolder and the properties dialog behind the "properties" verb. Both are
// installed by default (SetShellFolderChooser / SetShellPropertiesDialog replace them)
// and, like every standard dialog, answer through SetDialogAnswerer in tests. GUI thread.
#pragma once

#include <string>
#include <vector>

#include "platform/gui/Dialogs.h"
#include "platform/shell/ShellAPI.h"
#include "platform/shell/ShlObj.h"

namespace shell {

// The default folder chooser: the standard folder dialog under the root list's folder
// (the file-system root for the desktop or a virtual root). It calls the callback with
// BFFM_INITIALIZED (the dialog's window) and BFFM_SELCHANGED (the selection's absolute
// list, valid during the call) and answers BFFM_SETSELECTIONA/W (a path when wParam is
// TRUE, else a list; FALSE when it names no folder under the root), BFFM_ENABLEOK
// (lParam: enabled) and BFFM_SETSTATUSTEXTA/W. Returns the chosen folder's absolute list
// (task allocator; the caller frees it), with its name in pszDisplayName and its small
// system icon in iImage; null when cancelled. `ansiCaller`: texts in the messages are
// UTF-8, else UTF-16. With hwndOwner, the top-level window it lies in owns the dialog, is
// disabled while it runs (then enabled as it was, and active) and has it centred on it.
LPITEMIDLIST RunFolderChooser(BROWSEINFOW* info, BOOL ansiCaller);

// The default properties dialog: one item's name, type, location, size, dates and
// read-only attribute, or a summary of several. OK or Apply writes a changed read-only
// state to the files; Cancel changes nothing. TRUE when the dialog ran (whatever the
// user chose); FALSE with ERROR_FILE_NOT_FOUND when an item is not there.
BOOL RunPropertiesDialog(HWND owner, const std::vector<std::string>& paths);

// The properties dialog's form, for tests that act on it through an answerer.
class TShellPropertiesForm : public TForm {
public:
  explicit TShellPropertiesForm(const std::vector<std::string>& Paths);
  std::string ClassName() const override { return "TShellPropertiesForm"; }

  // Label and value pairs in the order shown ("Type:", "Location:", "Size:", …).
  struct Field {
    TLabel* Caption = nullptr;
    TLabel* Value = nullptr;
  };
  TEdit* NameEdit = nullptr;  // the item's name (one item), read only
  TLabel* SummaryLabel = nullptr;  // "N files, M folders" (several items)
  std::vector<Field> Fields;
  TCheckBox* ReadOnlyCheck = nullptr;
  TButton* OkButton = nullptr;
  TButton* CancelButton = nullptr;
  TButton* ApplyButton = nullptr;

  // The value shown for a caption ("Size:"); empty when there is no such field.
  std::string FieldValue(const std::string& Caption) const;
  // Writes the read-only state to the items; false when one could not be changed.
  bool ApplyChanges();

private:
  void AddField(const std::string& Caption, const std::string& Value);
  std::vector<std::string> FPaths;
  TCheckBoxState FInitialReadOnly = cbUnchecked;
  int FNextTop = 0;
};

}  // namespace shell
