#include "tests/shell/NamespaceTestSupport.h"

#include <sstream>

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
  fs::permissions(dir_.path(), fs::perms::owner_all, fs::perm_options::add);
  for (auto it = fs::recursive_directory_iterator(dir_.path(), fs::directory_options::skip_permission_denied);
       it != fs::recursive_directory_iterator(); ++it) {
    std::error_code ec;
    if (!it->is_symlink()) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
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
