/*
 * Gives namespace tests a scratch home and helpers around it. The constructor points the
 * environment at a temporary folder before making the special namespaces there; the destructor
 * frees them, then opens up permissions under the folder. The opener script and WaitForOpened meet
 * through a file on disk.
 */
#include "tests/shell/NamespaceTestSupport.h"

#include <chrono>
#include <sstream>
#include <thread>

#include "platform/shell/ShellItems.h"

namespace nstest {

ScratchHome::ScratchHome(bool withDesktop)
    : home_("HOME", dir_.path().string()), data_("XDG_DATA_HOME", dir_.path().string() + "/.local/share"),
      config_("XDG_CONFIG_HOME", dir_.path().string() + "/.config") {
  if (withDesktop) fs::create_directories(dir_.path() / "Desktop");
  GroveNamespace::CreateSpecialNamespaces();
}

ScratchHome::~ScratchHome() {
  GroveNamespace::FreeSpecialNamespaces();
  // The root comes first: the walk below cannot list a folder without owner rights.
  fs::permissions(dir_.path(), fs::perms::owner_all, fs::perm_options::add);
  for (auto it = fs::recursive_directory_iterator(dir_.path(), fs::directory_options::skip_permission_denied);
       it != fs::recursive_directory_iterator(); ++it) {
    std::error_code ec;
    // Runs before ++it descends, so a closed folder is opened in time. fs::permissions follows
    // links, so links are skipped to spare their targets.
    if (!it->is_symlink()) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
}

std::string RecordingOpener(const fs::path& Script, const fs::path& Out) {
  // The record is written as .part and then renamed, so a polling reader finds it whole.
  testsupport::WriteAll(Script,
                        "#!/bin/sh\nprintf '%s' \"$1\" > '" + Out.string() + ".part'\nmv '" + Out.string() +
                            ".part' '" + Out.string() + "'\n");
  fs::permissions(Script, fs::perms::owner_all);
  return Script.string();
}

std::string WaitForOpened(const fs::path& Out) {
  // 6000 polls of 10 ms wait about a minute.
  for (int i = 0; i < 6000 && !fs::exists(Out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return fs::exists(Out) ? testsupport::ReadAll(Out) : std::string();
}

std::u16string W(const std::string& s) { return shell::Widen(s); }
std::string N(const std::u16string& s) { return shell::Narrow(s); }

std::vector<std::unique_ptr<TNamespace>> Children(TNamespace& folder, bool folders, bool nonFolders, bool hidden) {
  std::vector<std::unique_ptr<TNamespace>> out;
  folder.EnumerateChildren(
      nullptr, folders, nonFolders, hidden,
      [&](HWND, LPITEMIDLIST child, TNamespace* parent, void*, bool&) {
        out.push_back(std::make_unique<TNamespace>(child, parent));
        return true;
      },
      nullptr);
  return out;
}

}  // namespace nstest
