// The properties dialog of files and folders: what one item is (type, place, size,
// dates, read-only), or a summary of several, with the read-only state to change.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "platform/core/Errors.h"
#include "platform/shell/ShellDialogs.h"
#include "platform/shell/ShellItems.h"

namespace {

// "1,234,567" (the figures grouped by three).
std::string PropsGrouped(std::uint64_t n) {
  std::string digits = std::to_string(n), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in wherever the digits still to come, this one included, are a multiple of
    // three. For 1234567 that is at i = 1 (six left) and i = 4 (three left); i > 0 prevents a
    // leading comma in 123456.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string PropsBytes(std::uint64_t n) { return PropsGrouped(n) + (n == 1 ? " byte" : " bytes"); }

// Local time, "YYYY-MM-DD HH:MM:SS".
std::string PropsTime(std::time_t t) {
  std::tm local{};
  localtime_r(&t, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

// Running totals passed by reference down the recursion, so one tally can add up several chosen
// folders. The folder a walk starts from is not counted in Folders.
struct PropsTally {
  std::uint64_t Bytes = 0;
  std::uint64_t Files = 0;
  std::uint64_t Folders = 0;
};

// Adds what lies under a folder (links not followed; unreadable parts left out).
void PropsTallyFolder(const std::string& folder, PropsTally& tally, int depth) {
  // The starting folder is depth 0. A folder at depth 65 is still counted by its parent but not
  // opened, which also bounds how many directory handles the recursion holds at once.
  if (depth > 64) return;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  while (dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = folder + "/" + name;
    struct stat st {};
    // With lstat a link to a folder counts as a file with the link's own size, so a link pointing
    // back up the tree cannot make the walk loop.
    if (lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      ++tally.Folders;
      PropsTallyFolder(path, tally, depth + 1);
    } else {
      ++tally.Files;
      tally.Bytes += static_cast<std::uint64_t>(st.st_size);
    }
  }
  closedir(dir);
}

std::string PropsParent(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  // "/a/b" gives "/a" and "/a" gives "/"; a path without a slash has no parent and gives an empty
  // string.
  if (slash == std::string::npos) return {};
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string PropsName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // For "/" nothing follows the slash, so the whole path serves as the name.
  return name.empty() ? path : name;
}

std::string PropsTypeName(const std::string& path) {
  SHFILEINFOW info;
  const std::u16string wide = shell::Widen(path);
  if (!SHGetFileInfoW(wide.c_str(), 0, &info, sizeof info, SHGFI_TYPENAME)) return {};
  return shell::Narrow(info.szTypeName);
}

std::string PropsCount(std::uint64_t n, const char* one, const char* many) {
  return PropsGrouped(n) + " " + (n == 1 ? one : many);
}

// Judged by the owner's write bit alone, whatever group and others may do. ApplyChanges changes
// that same bit in both directions, so the two agree.
bool PropsIsReadOnly(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }

template <class T>
T* PropsMake(TWinControl* parent, int x, int y, int w, int h) {
  T* c = new T(parent);
  c->SetParent(parent);
  c->SetBounds(x, y, w, h);
  return c;
}

}  // namespace

namespace shell {

TShellPropertiesForm::TShellPropertiesForm(const std::vector<std::string>& Paths) : TForm(nullptr), FPaths(Paths) {
  constexpr int width = 360;
  SetBorderStyle(bsDialog);
  SetBorderIcons(TBorderIcons{biSystemMenu});
  SetPosition(poScreenCenter);
  SetColor(clBtnFace);
  // FNextTop is the top of the next free row. It starts below the name box or summary label, and
  // AddField and the code below move it down.
  FNextTop = 44;

  std::vector<struct stat> stats(FPaths.size());
  for (std::size_t i = 0; i < FPaths.size(); ++i) {
    // stats runs parallel to FPaths, so a failed entry stays in place as zeros: it then counts as
    // a read-only file of 0 bytes. Unlike the tally, stat follows links, so a chosen link to a
    // folder is treated as a folder.
    if (stat(FPaths[i].c_str(), &stats[i]) != 0) stats[i] = {};
  }
  int files = 0, readOnly = 0;
  for (const auto& st : stats) {
    if (S_ISDIR(st.st_mode)) continue;
    ++files;
    if (PropsIsReadOnly(st)) ++readOnly;
  }

  if (FPaths.size() == 1) {
    const std::string& path = FPaths.front();
    const struct stat& st = stats.front();
    SetCaption(PropsName(path) + " Properties");
    NameEdit = PropsMake<TEdit>(this, 8, 12, width - 16, 21);
    NameEdit->SetText(PropsName(path));
    NameEdit->SetReadOnly(true);
    AddField("Type:", PropsTypeName(path));
    AddField("Location:", PropsParent(path));
    if (S_ISDIR(st.st_mode)) {
      PropsTally tally;
      PropsTallyFolder(path, tally, 0);
      AddField("Size:", PropsBytes(tally.Bytes));
      AddField("Contains:",
               PropsCount(tally.Files, "File", "Files") + ", " + PropsCount(tally.Folders, "Folder", "Folders"));
    } else {
      AddField("Size:", PropsBytes(static_cast<std::uint64_t>(st.st_size)));
    }
    AddField("Modified:", PropsTime(st.st_mtime));
    AddField("Accessed:", PropsTime(st.st_atime));
  } else {
    SetCaption("Properties");
    PropsTally tally;
    std::uint64_t chosenFiles = 0, chosenFolders = 0;
    // The first path's parent is the reference for the others; the empty check keeps front() off
    // an empty vector.
    std::string type, location = FPaths.empty() ? std::string() : PropsParent(FPaths.front());
    bool oneType = true, oneLocation = true;
    for (std::size_t i = 0; i < FPaths.size(); ++i) {
      if (S_ISDIR(stats[i].st_mode)) {
        ++chosenFolders;
        PropsTallyFolder(FPaths[i], tally, 0);
      } else {
        ++chosenFiles;
        tally.Bytes += static_cast<std::uint64_t>(stats[i].st_size);
      }
      const std::string t = PropsTypeName(FPaths[i]);
      if (i == 0) type = t;
      else if (t != type) oneType = false;
      if (PropsParent(FPaths[i]) != location) oneLocation = false;
    }
    SummaryLabel = PropsMake<TLabel>(this, 8, 14, width - 16, 18);
    SummaryLabel->SetShowAccelChar(false);
    // Counts only the chosen items themselves; what the tally found inside the folders goes into
    // the size alone.
    SummaryLabel->SetCaption(PropsCount(chosenFiles, "File", "Files") + ", " +
                             PropsCount(chosenFolders, "Folder", "Folders"));
    AddField("Type:", oneType ? "All of type " + type : std::string("Multiple types"));
    AddField("Location:", oneLocation ? "All in " + location : std::string("Various folders"));
    AddField("Size:", PropsBytes(tally.Bytes));
  }

  FNextTop += 8;
  ReadOnlyCheck = PropsMake<TCheckBox>(this, 8, FNextTop, 200, 17);
  ReadOnlyCheck->SetCaption("&Read-only");
  // Several files that differ show the mixed state; folders have no read-only state here.
  ReadOnlyCheck->SetAllowGrayed(readOnly > 0 && readOnly < files);
  // Of three files, none read-only gives unchecked, three checked and one grayed. With folders
  // only, both counts are 0 and the first test gives unchecked.
  FInitialReadOnly = readOnly == 0 ? cbUnchecked : readOnly == files ? cbChecked : cbGrayed;
  ReadOnlyCheck->SetState(FInitialReadOnly);
  ReadOnlyCheck->SetEnabled(files > 0);
  FNextTop += 32;

  // Three 75-pixel buttons, two gaps of 6 and a right margin of 8: 360 - 225 - 12 - 8 = 115. Each
  // button starts 81 further on.
  const int bx = width - 3 * 75 - 2 * 6 - 8;
  OkButton = PropsMake<TButton>(this, bx, FNextTop, 75, 23);
  OkButton->SetCaption("OK");
  OkButton->SetModalResult(mrOk);
  OkButton->SetDefault(true);
  CancelButton = PropsMake<TButton>(this, bx + 81, FNextTop, 75, 23);
  CancelButton->SetCaption("Cancel");
  CancelButton->SetModalResult(mrCancel);
  CancelButton->SetCancel(true);
  ApplyButton = PropsMake<TButton>(this, bx + 162, FNextTop, 75, 23);
  ApplyButton->SetCaption("&Apply");
  // Apply has no modal result, so the dialog stays open after it.
  ApplyButton->OnClick = [this](TObject*) { ApplyChanges(); };
  SetClientSize(width, FNextTop + 31);
}

void TShellPropertiesForm::AddField(const std::string& Caption, const std::string& Value) {
  Field f;
  f.Caption = PropsMake<TLabel>(this, 8, FNextTop, 84, 18);
  f.Caption->SetShowAccelChar(false);
  f.Caption->SetCaption(Caption);
  f.Value = PropsMake<TLabel>(this, 96, FNextTop, ClientWidth() - 104, 18);
  f.Value->SetAutoSize(false);
  // The form gets its client size only at the end of the constructor, so the value's width is
  // fixed here: 96 + 256 = 352 leaves a margin of 8.
  f.Value->SetBounds(96, FNextTop, 256, 18);
  // An ampersand in a file or folder name is shown as it is, not taken as a shortcut mark.
  f.Value->SetShowAccelChar(false);
  f.Value->SetCaption(Value);
  Fields.push_back(f);
  FNextTop += 22;
}

std::string TShellPropertiesForm::FieldValue(const std::string& Caption) const {
  for (const Field& f : Fields) {
    // The match is exact, colon included ("Size:"). An empty result can mean either no such row or
    // a row with an empty value.
    if (f.Caption->Caption() == Caption) return f.Value->Caption();
  }
  return {};
}

bool TShellPropertiesForm::ApplyChanges() {
  const TCheckBoxState state = ReadOnlyCheck->State();
  // Grayed means the files keep their differing states; an unchanged box touches nothing and
  // counts as success.
  if (state == cbGrayed || state == FInitialReadOnly) return true;
  bool ok = true;
  for (const std::string& path : FPaths) {
    struct stat st {};
    // The mode is read afresh, so other permission bits changed since the dialog opened are kept.
    // A failure is noted and the remaining files are still tried.
    if (stat(path.c_str(), &st) != 0) {
      ok = false;
      continue;
    }
    if (S_ISDIR(st.st_mode)) continue;
    // Read-only takes every write permission away; writable gives the owner's back.
    const mode_t mode = state == cbChecked ? (st.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH)) : (st.st_mode | S_IWUSR);
    // The mask drops the file type bits, and chmod is skipped when nothing would change. Checking
    // turns 0664 into 0444; unchecking then gives 0644, as the group's write bit is not
    // remembered.
    if ((mode & 07777) != (st.st_mode & 07777) && chmod(path.c_str(), mode & 07777) != 0) ok = false;
  }
  // Updated only when every file succeeded, so after a partial failure the same choice can be
  // applied again; after a full success, OK following Apply does nothing more.
  if (ok) FInitialReadOnly = state;
  return ok;
}

BOOL RunPropertiesDialog(HWND, const std::vector<std::string>& paths) {
  if (paths.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // All paths must exist before the form is built; one missing item, or a link whose target is
  // gone, refuses the whole call.
  for (const std::string& path : paths) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return FALSE;
    }
  }
  TShellPropertiesForm form(paths);
  // Changes are applied here only on OK. Cancel also returns TRUE and does not undo what Apply has
  // already done.
  if (ExecuteDialogForm(form) == mrOk && !form.ApplyChanges()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return TRUE;
}

}  // namespace shell
