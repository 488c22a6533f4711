// The command line's files and folders, read into the folder to open and the files to select.
#include "app/StartArguments.h"

#include <filesystem>
#include <system_error>

#include "platform/rtl/SysUtils.h"

TStartArguments ParseStartArguments(const std::vector<std::string>& Params, const std::string& WorkingFolder) {
  namespace fs = std::filesystem;
  TStartArguments start;
  for (std::size_t i = 0; i < Params.size(); ++i) {
    const std::string& param = Params[i];
    if (param.empty() || (i == 0 && AnsiLowerCase(param) == "debug")) continue;
    // As given, not through links: the list names files by the folder it walks.
    fs::path path = fs::path(param).is_absolute() ? fs::path(param) : fs::path(WorkingFolder) / param;
    path = path.lexically_normal();
    if (!path.has_filename() && path != path.root_path()) path = path.parent_path();
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec || !fs::exists(status)) continue;
    const bool folder = fs::is_directory(status);
    if (start.Folder.empty()) start.Folder = (folder ? path : path.parent_path()).string();
    if (!folder) start.Files.push_back(path.string());
  }
  return start;
}

TStartArguments CommandLineStartArguments() {
  std::vector<std::string> params;
  for (int i = 1; i <= ParamCount(); ++i) params.push_back(ParamStr(i));
  std::error_code ec;
  const std::string here = std::filesystem::current_path(ec).string();
  return ParseStartArguments(params, here);
}
