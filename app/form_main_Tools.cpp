// The small operations the commands share, and the window's own small commands (About,
// the splitter's hot spot).
#include <string>

#include "app/form_about.h"
#include "app/form_main.h"
#include "grove/GroveTrees.h"
#include "platform/core/Files.h"
#include "platform/core/Process.h"
#include "platform/gui/Dialogs.h"
#include "platform/rtl/SysUtils.h"
#include "platform/shell/ShellAPI.h"
#include "toolbars/DkSplit.h"
#include "toolbars/TbrDock.h"
#include "toolbars/TbrToolbar.h"

void TFormMain::OpenDocument(const std::string& FileName) {
  ShellExecuteA(Handle(), "open", FileName.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void TFormMain::ExecuteFile(const std::string& FileName, const std::string& Parameters, int ShowCmd,
                            const std::string& Folder) {
  ShellExecuteA(Application->MainForm() ? Application->MainForm()->Handle() : Application->Handle(), "open",
                FileName.c_str(), Parameters.c_str(), Folder.c_str(), ShowCmd);
}

void ShowInfo(const std::string& Message) {
  MessageBoxA(Application->Handle(), Message.c_str(), Application->Title.c_str(), MB_OK | MB_ICONINFORMATION);
}

// LeadingNumber is the catalogue store's (album/form_database_qor_Store.cpp): one rule for
// both, and one definition now that the program links the album tools.

bool IsEmptyOrToken(const std::string& Text) {
  const std::string trimmed = Trim(Text);
  return trimmed.empty() || Text == "[empty]" || (!Text.empty() && Text[0] == '<');
}

std::string DefaultPlaylistFileName() { return ProgramDataFolder() + "Temp/" + "Default" + ".m3u"; }

std::string ShortPathName(const std::string& Path) {
  char buffer[MAX_PATH];
  const DWORD n = GetShortPathNameA(Path.c_str(), buffer, MAX_PATH);
  return n > 0 && n < MAX_PATH ? std::string(buffer, n) : Path;
}

void TFormMain::AboutExecute() { ExecuteAbout(); }

void TFormMain::SplitterHotSpotClick() {
  if (!DkSplitter->HotSpotClosed() && DkSplitter->Position() < 5) DkSplitter->SetPosition(150);
  tbtPath->Refresh();
  LIST_Main->Refresh();
  TBDockUp->Refresh();
  if (DkSplitter->Position() > 5) {
    // One pixel out and back makes the panes lay themselves out again.
    DkSplitter->SetPosition(DkSplitter->Position() + 1);
    DkSplitter->SetPosition(DkSplitter->Position() - 1);
  }
}
