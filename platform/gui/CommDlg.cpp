// GetOpenFileName as a call into the framework's file dialog, with the filter and buffer
// conventions of the system's records.
#include "platform/gui/CommDlg.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Dialogs.h"

namespace {

// Runs the framework's open dialog from a system-style record and writes the answer back into it.
// RunOpenDialog clears the thread's error code, copies filter, names and flags into a TOpenDialog,
// executes it, then lays the result out in the caller's buffer. A cancel leaves the code at 0,
// while a missing or short buffer sets FNERR_BUFFERTOOSMALL, which CommDlgExtendedError reads.
thread_local DWORD LastDialogError = 0;

std::string CdUtf8(const std::u16string& s) { return typinfo::WideToUtf8(s); }
std::u16string CdWide(const std::string& s) { return typinfo::Utf8ToWide(s); }

BOOL RunOpenDialog(OPENFILENAMEW* ofn) {
  LastDialogError = 0;
  if (!ofn || !ofn->lpstrFile || ofn->nMaxFile == 0) {
    LastDialogError = FNERR_BUFFERTOOSMALL;
    return FALSE;
  }
  auto d = std::make_unique<TOpenDialog>(nullptr);
  // The filter's zero-separated pairs become the framework's "|" form.
  std::string filter;
  if (const WCHAR* f = ofn->lpstrFilter) {
    // An empty string ends the list: "Text\0*.txt\0\0" becomes "Text|*.txt".
    while (*f) {
      std::u16string part(f);
      if (!filter.empty()) filter += "|";
      filter += CdUtf8(part);
      f += part.size() + 1;
    }
  }
  d->Filter = filter;
  d->FilterIndex = ofn->nFilterIndex ? static_cast<int>(ofn->nFilterIndex) : 1;
  d->FileName = CdUtf8(ofn->lpstrFile);
  if (ofn->lpstrInitialDir) d->InitialDir = CdUtf8(ofn->lpstrInitialDir);
  if (ofn->lpstrTitle) d->Title = CdUtf8(ofn->lpstrTitle);
  if (ofn->lpstrDefExt) d->DefaultExt = CdUtf8(ofn->lpstrDefExt);
  TOpenOptions o;
  if (ofn->Flags & OFN_OVERWRITEPROMPT) o.Include(ofOverwritePrompt);
  if (ofn->Flags & OFN_ALLOWMULTISELECT) o.Include(ofAllowMultiSelect);
  if (ofn->Flags & OFN_FILEMUSTEXIST) o.Include(ofFileMustExist);
  if (ofn->Flags & OFN_PATHMUSTEXIST) o.Include(ofPathMustExist);
  d->Options = o;
  if (!d->Execute()) return FALSE;
  ofn->nFilterIndex = static_cast<DWORD>(d->FilterIndex);
  std::u16string out;
  std::vector<std::u16string> names;
  for (int i = 0; i < d->Files()->Count(); ++i) names.push_back(CdWide(d->Files()->Strings(i)));
  if (names.size() > 1) {
    // The folder, then the names.
    std::u16string folder = names[0].substr(0, names[0].rfind(u'/'));
    out = folder;
    out.push_back(0);
    for (const auto& n : names) {
      out += n.substr(n.rfind(u'/') + 1);
      out.push_back(0);
    }
    // For a.txt and b.txt in /home/u the buffer holds "/home/u", "a.txt", "b.txt" and an empty
    // string, and the offset is 7 + 1 = 8.
    ofn->nFileOffset = static_cast<WORD>(folder.size() + 1);
  } else {
    out = names[0];
    ofn->nFileOffset = static_cast<WORD>(out.rfind(u'/') + 1);
    size_t dot = out.rfind(u'.');
    // In "/a/b.txt" the name starts at 3 and the dot is at 4, giving 5. In "/a/.rc" the dot starts
    // the name, so it counts as having no extension.
    ofn->nFileExtension =
        static_cast<WORD>(dot != std::u16string::npos && dot > ofn->nFileOffset ? dot + 1 : out.size());
  }
  out.push_back(0);
  // Terminators are counted: "/a/b.txt" needs 9 characters. On failure lpstrFile keeps its initial
  // content.
  if (out.size() > ofn->nMaxFile) {
    LastDialogError = FNERR_BUFFERTOOSMALL;
    return FALSE;
  }
  std::copy(out.begin(), out.end(), ofn->lpstrFile);
  if (ofn->lpstrFileTitle && ofn->nMaxFileTitle) {
    std::u16string title = names[0].substr(names[0].rfind(u'/') + 1);
    title.resize(std::min<size_t>(title.size(), ofn->nMaxFileTitle - 1));
    std::copy(title.begin(), title.end(), ofn->lpstrFileTitle);
    ofn->lpstrFileTitle[title.size()] = 0;
  }
  return TRUE;
}

}  // namespace

BOOL GetOpenFileNameW(OPENFILENAMEW* ofn) { return RunOpenDialog(ofn); }
DWORD CommDlgExtendedError() { return LastDialogError; }
