// What the namespace tests share: a scratch home with the special folders made again
// under it, children of a folder as namespaces, and find/stat listings.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shell/GroveNamespace.h"
#include "tests/support/TestSupport.h"

namespace nstest {

namespace fs = std::filesystem;
using GroveNamespace::TNamespace;

// HOME, XDG_DATA_HOME and XDG_CONFIG_HOME in a temporary folder (with a "Desktop"
// folder unless told otherwise) and the special namespaces made there; everything is
// put back at the end.
class ScratchHome {
public:
  explicit ScratchHome(bool withDesktop = true);
  ~ScratchHome();
  ScratchHome(const ScratchHome&) = delete;
  ScratchHome& operator=(const ScratchHome&) = delete;
  const fs::path& path() const { return dir_.path(); }
  // The folder's real path (the temporary folder may sit behind a link).
  std::string Real() const { return fs::canonical(dir_.path()).string(); }

private:
  struct Remake {  // the program's own special namespaces again, once all is put back
    ~Remake() { GroveNamespace::CreateSpecialNamespaces(); }
  } remake_;
  testsupport::TempDir dir_;
  testsupport::ScopedEnv home_, data_, config_;
};

std::u16string W(const std::string& s);
std::string N(const std::u16string& s);

// Writes an executable script that records the path it is asked to open into Out (whole,
// once done) and gives the script's path, for $TAGVANE_OPENER.
std::string RecordingOpener(const fs::path& Script, const fs::path& Out);
// Waits up to five seconds for the opener's record; empty when none came.
std::string WaitForOpened(const fs::path& Out);

// Every child of a folder namespace with the flags, as namespaces with the folder as parent.
std::vector<std::unique_ptr<TNamespace>> Children(TNamespace& folder, bool folders, bool nonFolders, bool hidden);

}  // namespace nstest
