// ShellExecute(Ex): documents, folders and URLs go to the desktop's opener; programs are
// started directly.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/Errors.h"
#include "platform/core/Files.h"
#include "platform/shell/ShellAPI.h"
#include "platform/shell/ShellDialogs.h"
#include "platform/shell/ShellItems.h"
#include "platform/shell/ShlObj.h"

namespace {

// Carries out shell execute requests: the wide and narrow entry points copy their structure into
// one ExecuteRequest, and ExecuteRun decides what becomes of it. A file target goes to the
// properties dialog, is started as a program or is passed to the opener; a URL goes straight to
// the opener. Both kinds of start use ExecuteStart, and a failed request ends in ExecuteFail,
// which sets the last error and the result code together. This pointer is kept between calls, and
// is atomic so that one thread can swap it while another reads it.
std::atomic<ShellPropertiesDialog> PropertiesDialog{&shell::RunPropertiesDialog};

// "scheme:" of two or more letters: a URL, not a path.
bool ExecuteIsUrl(const std::string& text) {
  const auto colon = text.find(':');
  if (colon == std::string::npos || colon < 2) return false;
  for (std::size_t i = 0; i < colon; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return std::isalpha(static_cast<unsigned char>(text[0]));
}

// Arguments split at blanks; double quotes group, a backslash before a quote escapes it.
std::vector<std::string> ExecuteSplitArguments(const std::string& text) {
  std::vector<std::string> out;
  std::string current;
  // `any` records that an argument has begun, even an empty one: `a "" b` gives three arguments,
  // the second empty, while a run of blanks adds none.
  bool quoted = false, any = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Tested before the plain quote, so an escaped quote becomes text and does not open or close a
    // group. A backslash before anything else is kept.
    if (c == '\\' && i + 1 < text.size() && text[i + 1] == '"') {
      current += '"';
      ++i;
      any = true;
    } else if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (any) out.push_back(current);
      current.clear();
      any = false;
    } else {
      current += c;
      any = true;
    }
  }
  if (any) out.push_back(current);
  return out;
}

// Starts argv[0] (searched in PATH when it has no "/") in `folder`, detached: nobody
// waits for it. Returns 0 or the errno of the failed start.
int ExecuteStart(const std::vector<std::string>& args, const std::string& folder) {
  int report[2];
  // Both ends close on exec, so after a successful start the parent's read meets end of file.
  if (pipe2(report, O_CLOEXEC) != 0) return errno;
  const pid_t child = fork();
  if (child < 0) {
    const int e = errno;
    close(report[0]);
    close(report[1]);
    return e;
  }
  if (child == 0) {
    // The errno of a failed start goes back through the pipe; a start closes it unwritten.
    const auto failed = [&](int e) {
      if (write(report[1], &e, sizeof e) < 0) _exit(127);
      _exit(127);
    };
    // The middle process leaves at once, so the program is nobody's child to reap. A fork that
    // fails here is a failed start too.
    const pid_t program = fork();
    if (program < 0) failed(errno);
    if (program > 0) _exit(0);
    setsid();
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (!folder.empty() && chdir(folder.c_str()) != 0) failed(errno);
    execvp(argv[0], argv.data());
    failed(errno);
  }
  // Must come before the read: while the parent still held a write end itself, the read could not
  // reach end of file and would block.
  close(report[1]);
  int status = 0;
  // Reaps the middle process, which ends right after its fork, so this does not wait for the
  // program.
  waitpid(child, &status, 0);
  int e = 0;
  const ssize_t got = read(report[0], &e, sizeof e);
  close(report[0]);
  return got == static_cast<ssize_t>(sizeof e) ? e : 0;
}

DWORD ExecuteErrorOf(int e) {
  switch (e) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    default: return ERROR_GEN_FAILURE;
  }
}

// Returns FALSE so that callers can report and leave in one statement. The codes stay below the 42
// stored on success: a missing file gives 2, a missing path 3, denied access 5 and other errors
// 31.
BOOL ExecuteFail(DWORD error, HINSTANCE* result) {
  SetLastError(error);
  if (result) {
    std::uintptr_t code = 31;
    if (error == ERROR_FILE_NOT_FOUND) code = 2;
    else if (error == ERROR_PATH_NOT_FOUND) code = 3;
    else if (error == ERROR_ACCESS_DENIED) code = 5;
    *result = reinterpret_cast<HINSTANCE>(code);
  }
  return FALSE;
}

struct ExecuteRequest {
  HWND Owner = nullptr;
  std::string Verb, File, Parameters, Directory;
  bool HaveIdList = false;
  const void* IdList = nullptr;
};

BOOL ExecuteRun(const ExecuteRequest& r, HINSTANCE* result) {
  std::string target = r.File;
  if (r.HaveIdList) {
    target = ShellPathOfIDList(static_cast<LPCITEMIDLIST>(r.IdList));
    if (target.empty()) return ExecuteFail(ERROR_NO_ASSOCIATION, result);
  }
  const bool url = !r.HaveIdList && ExecuteIsUrl(target);
  if (!url) {
    if (target.empty()) return ExecuteFail(ERROR_FILE_NOT_FOUND, result);
    const bool absolute = target[0] == '/' || target[0] == '\\';
    const std::string given = absolute || r.Directory.empty() ? target : r.Directory + "/" + target;
    target = core::ResolveFilePath(given);
    struct stat st;
    if (stat(target.c_str(), &st) != 0) return ExecuteFail(ERROR_FILE_NOT_FOUND, result);
    std::string verb = r.Verb;
    for (char& c : verb) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (verb == "properties") {
      if (!ShowShellProperties(r.Owner, {target})) return ExecuteFail(GetLastError(), result);
      if (result) *result = reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(42));
      return TRUE;
    }
    if (!verb.empty() && verb != "open" && verb != "explore") return ExecuteFail(ERROR_NO_ASSOCIATION, result);
    // The regular file test is needed because a folder's execute bit means search permission;
    // without it, folders would be started as programs.
    if (S_ISREG(st.st_mode) && access(target.c_str(), X_OK) == 0) {
      // A program: started with its parameters, in the given folder or its own.
      std::vector<std::string> args{target};
      for (std::string& a : ExecuteSplitArguments(r.Parameters)) args.push_back(std::move(a));
      // The program's own folder is the part before the last slash: "/opt/a/run" gives "/opt/a",
      // and "/run" gives an empty text, which becomes "/" below.
      std::string folder =
          r.Directory.empty() ? target.substr(0, target.rfind('/')) : core::ResolveFilePath(r.Directory);
      if (folder.empty()) folder = "/";
      if (const int e = ExecuteStart(args, folder)) return ExecuteFail(ExecuteErrorOf(e), result);
      if (result) *result = reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(42));
      return TRUE;
    }
  } else if (!r.Verb.empty() && !shell::SameNameIgnoringCase(r.Verb, "open")) {
    return ExecuteFail(ERROR_NO_ASSOCIATION, result);
  }
  const char* opener = std::getenv("TAGVANE_OPENER");
  // The variable may hold arguments too: "view -n" gives "view" and "-n". The target is added
  // after the split, so blanks in it do not break it up.
  std::vector<std::string> args = ExecuteSplitArguments(opener && *opener ? opener : "xdg-open");
  if (args.empty()) return ExecuteFail(ERROR_NO_ASSOCIATION, result);
  args.push_back(target);
  // ENOENT here means that the opener is missing, not the target, so it is reported as no
  // association. Success means that the opener started; its exit status is not seen.
  if (const int e = ExecuteStart(args, ""))
    return ExecuteFail(e == ENOENT ? ERROR_NO_ASSOCIATION : ExecuteErrorOf(e), result);
  if (result) *result = reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(42));
  return TRUE;
}

std::string ExecuteText(LPCWSTR text) { return text ? shell::Narrow(text) : std::string(); }
std::string ExecuteText(LPCSTR text) { return text ? std::string(text) : std::string(); }

// The wide and narrow entry points differ only in their text type.
template <class Info>
BOOL ExecuteExFrom(Info* info) {
  if (!info) return ExecuteFail(ERROR_INVALID_PARAMETER, nullptr);
  ExecuteRequest r;
  r.Owner = info->hwnd;
  r.Verb = ExecuteText(info->lpVerb);
  r.File = ExecuteText(info->lpFile);
  r.Parameters = ExecuteText(info->lpParameters);
  r.Directory = ExecuteText(info->lpDirectory);
  r.HaveIdList = (info->fMask & SEE_MASK_IDLIST) && info->lpIDList;
  r.IdList = info->lpIDList;
  info->hProcess = nullptr;
  return ExecuteRun(r, &info->hInstApp);
}

// ExecuteExFrom fills hInstApp on success and failure alike, so its BOOL can be dropped.
template <class Info, class Text>
HINSTANCE ExecuteSimple(HWND owner, Text verb, Text file, Text parameters, Text directory, int show) {
  Info info;
  info.hwnd = owner;
  info.lpVerb = verb;
  info.lpFile = file;
  info.lpParameters = parameters;
  info.lpDirectory = directory;
  info.nShow = show;
  ExecuteExFrom(&info);
  return info.hInstApp;
}

}  // namespace

// Returns the dialog installed before, so a caller can put it back. Null makes ShowShellProperties
// fail with ERROR_NOT_SUPPORTED.
ShellPropertiesDialog SetShellPropertiesDialog(ShellPropertiesDialog dialog) {
  return PropertiesDialog.exchange(dialog);
}

BOOL ShowShellProperties(HWND owner, const std::vector<std::string>& paths) {
  // Loaded once, so the pointer tested is also the one called.
  ShellPropertiesDialog dialog = PropertiesDialog.load();
  if (!dialog) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  return dialog(owner, paths);
}

BOOL ShellExecuteExW(SHELLEXECUTEINFOW* info) { return ExecuteExFrom(info); }

BOOL ShellExecuteExA(SHELLEXECUTEINFOA* info) { return ExecuteExFrom(info); }

HINSTANCE ShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, int show) {
  return ExecuteSimple<SHELLEXECUTEINFOA>(owner, verb, file, parameters, directory, show);
}
