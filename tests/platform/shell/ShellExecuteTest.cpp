// ShellExecute(Ex) with a stand-in opener, programs with parameters and folders, and the
// data objects and drop targets of items.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/ClipboardFormats.h"
#include "platform/core/Errors.h"
#include "platform/core/GlobalMemory.h"
#include "platform/gui/WinUser.h"
#include "platform/ole/DragDrop.h"
#include "platform/ole/DropFiles.h"
#include "platform/ole/OleData.h"
#include "platform/shell/ShellAPI.h"
#include "platform/shell/ShellItems.h"
#include "platform/shell/ShlObj.h"
#include "tests/support/TestSupport.h"

namespace executetest {

namespace fs = std::filesystem;
using testsupport::ReadAll;
using testsupport::TempDir;
using testsupport::WriteAll;

using testsupport::ScopedEnv;

// A script that writes its folder and arguments, one a line, into `out`.
std::string RecordingScript(const fs::path& script, const fs::path& out) {
  // The output is built in a .part file and then renamed, so `out` appears in one step with its
  // full text; Recorded takes its mere existence as the sign that it is complete. Both paths stand
  // in single quotes inside the script, so neither may contain one.
  WriteAll(script,
           "#!/bin/sh\n{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" + out.string() + ".part'\nmv '" +
               out.string() + ".part' '" + out.string() + "'\n");
  chmod(script.c_str(), 0755);
  return script.string();
}

// What the started process wrote; it runs detached, so this waits for it a while.
std::string Recorded(const fs::path& out) {
  // At most 6000 waits of 10 ms, about a minute, and none once the file is there.
  for (int i = 0; i < 6000 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // On a timeout the placeholder makes the comparison fail readably. It has no newline, so in
  // Arguments find gives npos, npos + 1 wraps to 0 and the text passes through whole.
  std::string text = fs::exists(out) ? ReadAll(out) : "<nothing>";
  // Removed so that the next call waits for a new recording and cannot read this one again.
  fs::remove(out);
  return text;
}

// The recorded arguments without the folder line (the opener's folder is not ours to say).
std::string Arguments(const std::string& recorded) { return recorded.substr(recorded.find('\n') + 1); }

// The opener and the program started later record into the same `out`, so each successful start
// must be read with Recorded before the next one is made.
TEST(ShellExecute, OpenerAndPrograms) {
  TempDir dir;
  const fs::path out = dir.path() / "out.txt";
  ScopedEnv opener("TAGVANE_OPENER", RecordingScript(dir.path() / "opener.sh", out));
  fs::create_directories(dir.path() / "Папка");
  WriteAll(dir.path() / "Папка" / "song one.mp3", "x");
  // Links in the temporary path are resolved here, because the folder a script reports is compared
  // with this as text.
  const std::string real = fs::canonical(dir.path()).string();

  struct Case {
    std::u16string verb, file;
    std::string opened;
  };
  const std::u16string folder = shell::Widen(real + "/Папка");
  for (const Case& c :
       {Case{u"", folder + u"/song one.mp3", real + "/Папка/song one.mp3"}, Case{u"open", folder, real + "/Папка"},
        Case{u"Open", u"https://example.org/", "https://example.org/"},  // verbs ignore case
        Case{u"", u"https://example.org/a?b=1", "https://example.org/a?b=1"},
        Case{u"open", u"mailto:someone@example.org", "mailto:someone@example.org"}}) {
    SHELLEXECUTEINFOW info;
    // An empty verb in the table stands for a null lpVerb, the default action.
    info.lpVerb = c.verb.empty() ? nullptr : c.verb.c_str();
    info.lpFile = c.file.c_str();
    // Must stop the test on failure: with nothing started, Recorded would wait out its full
    // minute.
    ASSERT_TRUE(ShellExecuteExW(&info)) << c.opened;
    // By the ShellExecute convention values up to 32 are error codes and anything above means
    // started.
    EXPECT_GT(reinterpret_cast<std::uintptr_t>(info.hInstApp), 32u);
    // The script writes one argument a line, so a single line shows that "song one.mp3" was not
    // split at its space.
    EXPECT_EQ(Arguments(Recorded(out)), c.opened + "\n");
  }
  // By ID list.
  IShellFolder* desktop = nullptr;
  ASSERT_EQ(SHGetDesktopFolder(&desktop), S_OK);
  LPITEMIDLIST pidl = nullptr;
  ASSERT_EQ(desktop->ParseDisplayName(nullptr, nullptr, folder.c_str(), nullptr, &pidl, nullptr), S_OK);
  SHELLEXECUTEINFOW byList;
  byList.fMask = SEE_MASK_INVOKEIDLIST | SEE_MASK_NOCLOSEPROCESS;
  byList.lpIDList = pidl;
  ASSERT_TRUE(ShellExecuteExW(&byList));
  EXPECT_EQ(Arguments(Recorded(out)), real + "/Папка\n");
  ILFree(pidl);
  desktop->Release();

  // A program: started itself with its parameters, in the given folder or its own.
  const fs::path program = dir.path() / "Папка" / "tool";
  RecordingScript(program, out);
  // Unescaped, the parameters read -x "two words" \"q. Quotes group words and a backslashed quote
  // is a literal one, which gives three arguments: -x, then two words, then "q.
  EXPECT_GT(reinterpret_cast<std::uintptr_t>(
                ShellExecuteA(nullptr, "open", program.c_str(), "-x \"two words\" \\\"q", real.c_str(), 1)),
            32u);
  EXPECT_EQ(Recorded(out), real + "\n-x\ntwo words\n\"q\n");
  EXPECT_GT(reinterpret_cast<std::uintptr_t>(ShellExecuteA(nullptr, nullptr, program.c_str(), nullptr, nullptr, 1)),
            32u);
  // Only the folder line is expected. Had the program been handed to the opener instead, its path
  // would follow as an argument.
  EXPECT_EQ(Recorded(out), real + "/Папка\n");

  // Failures say why.
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(
                ShellExecuteA(nullptr, nullptr, (real + "/none.mp3").c_str(), nullptr, nullptr, 1)),
            2u);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  SHELLEXECUTEINFOA print;
  const std::string song = real + "/Папка/song one.mp3";
  print.lpVerb = "print";
  print.lpFile = song.c_str();
  // The song exists and the opener works, so it is the verb that is refused.
  EXPECT_FALSE(ShellExecuteExA(&print));
  EXPECT_EQ(GetLastError(), ERROR_NO_ASSOCIATION);
  EXPECT_FALSE(fs::exists(out));
  // "properties" goes to the installed dialog, and fails while none is.
  print.lpVerb = "properties";
  // The installed dialog is kept and put back below, since the setting outlives this test.
  ShellPropertiesDialog old = SetShellPropertiesDialog(nullptr);
  EXPECT_FALSE(ShellExecuteExA(&print));
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
  // Static, so that the lambda can reach it without a capture.
  static std::vector<std::string> shown;
  SetShellPropertiesDialog([](HWND, const std::vector<std::string>& paths) -> BOOL {
    shown = paths;
    return TRUE;
  });
  EXPECT_TRUE(ShellExecuteExA(&print));
  SetShellPropertiesDialog(old);
  EXPECT_EQ(shown, std::vector<std::string>{song});
}

TEST(ShellExecute, MissingOpenerIsNoAssociation) {
  ScopedEnv opener("TAGVANE_OPENER", "/nonexistent/opener");
  TempDir dir;
  WriteAll(dir.path() / "a.txt", "a");
  // The file exists, so only the opener can be at fault. 31 is the return code for a missing
  // association; the last error is a separate number for the same condition.
  EXPECT_EQ(
      reinterpret_cast<std::uintptr_t>(ShellExecuteA(nullptr, "open", dir.file("a.txt").c_str(), nullptr, nullptr, 1)),
      31u);
  EXPECT_EQ(GetLastError(), ERROR_NO_ASSOCIATION);
}

// The program is started through a second fork; when that one fails the start has failed,
// and must be reported so. In a child running as an unused uid limited to two processes the
// first fork succeeds and the second fails (root is never limited, so only root can run this).
TEST(ShellExecute, AFailedSecondForkIsAFailedStart) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to take an unused uid";
  // A control run without the limit: if this start fails, the result in the child would prove
  // nothing.
  ASSERT_GT(reinterpret_cast<std::uintptr_t>(ShellExecuteA(nullptr, nullptr, "/bin/true", nullptr, "/", 1)), 32u);
  // Dropping root cannot be undone, so it happens in a child that is thrown away.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const rlimit two{2, 2};
    // The group goes first, because after setuid the process may no longer change it. The limit
    // counts all processes of the uid: this child is one, the first fork makes two, and the second
    // would be the third.
    if (setgid(47813) != 0 || setuid(47813) != 0 || setrlimit(RLIMIT_NPROC, &two) != 0) _exit(3);
    const auto result = reinterpret_cast<std::uintptr_t>(ShellExecuteA(nullptr, nullptr, "/bin/true", nullptr, "/", 1));
    // _exit keeps the child from running the test framework's exit handlers or flushing buffers
    // copied from the parent.
    _exit(result > 32 ? 1 : GetLastError() == ERROR_GEN_FAILURE ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // A child killed by a signal has no exit code to read, so this comes before WEXITSTATUS.
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: reported as started, 2: another error, 3: no uid or limit";
}

// Returns a copy that outlives the medium. A format that cannot be had gives an empty string, so
// callers check the size before reading.
std::string BytesOf(IDataObject* data, UINT format) {
  FORMATETC f;
  f.cfFormat = static_cast<CLIPFORMAT>(format);
  STGMEDIUM m;
  if (data->GetData(&f, &m) != S_OK) return {};
  const std::string bytes(static_cast<const char*>(GlobalLock(m.hGlobal)), GlobalSize(m.hGlobal));
  GlobalUnlock(m.hGlobal);
  ReleaseStgMedium(&m);
  return bytes;
}

TEST(ShellDragDrop, ItemDataAndFolderDropTargets) {
  TempDir dir;
  ScopedEnv home("HOME", dir.path().string());
  fs::create_directories(dir.path() / "src");
  fs::create_directories(dir.path() / "dst");
  WriteAll(dir.path() / "src" / "a.mp3", "a");
  WriteAll(dir.path() / "src" / "b.mp3", "b");
  IShellFolder* desktop = nullptr;
  ASSERT_EQ(SHGetDesktopFolder(&desktop), S_OK);
  // The HRESULT is dropped; a failed parse shows as a null list. Names are relative to `f`: full
  // paths for the desktop, bare names for srcFolder.
  auto parse = [&](IShellFolder* f, const std::string& name) {
    LPITEMIDLIST p = nullptr;
    const std::u16string w = shell::Widen(name);
    f->ParseDisplayName(nullptr, nullptr, w.c_str(), nullptr, &p, nullptr);
    return p;
  };
  LPITEMIDLIST src = parse(desktop, dir.file("src")), dst = parse(desktop, dir.file("dst"));
  IShellFolder* srcFolder = nullptr;
  ASSERT_EQ(desktop->BindToObject(src, nullptr, IID_IShellFolder, reinterpret_cast<void**>(&srcFolder)), S_OK);
  LPITEMIDLIST a = parse(srcFolder, "a.mp3"), b = parse(srcFolder, "b.mp3");
  // These lists are relative to srcFolder, so it is srcFolder that must be asked for their data
  // object.
  LPCITEMIDLIST items[] = {a, b};
  IDataObject* data = nullptr;
  ASSERT_EQ(srcFolder->GetUIObjectOf(nullptr, 2, items, IID_IDataObject, nullptr, reinterpret_cast<void**>(&data)),
            S_OK);

  // CF_HDROP and the ID list array name the same files.
  const std::string drop = BytesOf(data, CF_HDROP);
  ASSERT_FALSE(drop.empty());
  // ReadDropFiles takes a global handle, so the copied bytes go back into a block, which this test
  // frees itself.
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, drop.size());
  std::memcpy(GlobalLock(h), drop.data(), drop.size());
  GlobalUnlock(h);
  EXPECT_EQ(ReadDropFiles(h),
            (std::vector<std::u16string>{shell::Widen(dir.file("src/a.mp3")), shell::Widen(dir.file("src/b.mp3"))}));
  GlobalFree(h);
  const std::string ida = BytesOf(data, RegisterClipboardFormatA("Shell IDList Array"));
  // The header is a count followed by count + 1 offsets, the parent's first. For two items that is
  // 4 + 3 * 4 = 16 bytes, which is also where the parent's list starts.
  ASSERT_GE(ida.size(), 16u);
  UINT count = 0, parentOffset = 0, firstOffset = 0;
  std::memcpy(&count, ida.data(), 4);
  std::memcpy(&parentOffset, ida.data() + 4, 4);
  std::memcpy(&firstOffset, ida.data() + 8, 4);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(parentOffset, 16u);
  EXPECT_TRUE(ILIsEqual(reinterpret_cast<LPCITEMIDLIST>(ida.data() + parentOffset), src));
  EXPECT_TRUE(ILIsEqual(reinterpret_cast<LPCITEMIDLIST>(ida.data() + firstOffset), a));
  EXPECT_EQ(BytesOf(data, RegisterClipboardFormatA("Preferred DropEffect")).size(), 4u);

  // The destination folder's drop target: keys choose the effect, the source learns it.
  IDropTarget* target = nullptr;
  LPCITEMIDLIST dstItems[] = {dst};
  ASSERT_EQ(desktop->GetUIObjectOf(nullptr, 1, dstItems, IID_IDropTarget, nullptr, reinterpret_cast<void**>(&target)),
            S_OK);
  struct Keys {
    DWORD state;
    DWORD effect;
  };
  for (const Keys& k : {Keys{0, DROPEFFECT_MOVE}, Keys{MK_CONTROL, DROPEFFECT_COPY}, Keys{MK_SHIFT, DROPEFFECT_MOVE},
                        Keys{MK_CONTROL | MK_SHIFT, DROPEFFECT_LINK}}) {
    // In, the effects the source allows; out, the one the target chose. It is therefore set anew
    // for each case.
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
    ASSERT_EQ(target->DragEnter(data, k.state, POINTL{}, &effect), S_OK);
    EXPECT_EQ(effect, k.effect) << k.state;
    target->DragLeave();
  }
  DWORD onlyCopy = DROPEFFECT_COPY;
  target->DragEnter(data, MK_SHIFT, POINTL{}, &onlyCopy);
  // Shift asks for a move, which is not on offer; the target does not fall back to the copy that
  // is.
  EXPECT_EQ(onlyCopy, DROPEFFECT_NONE);
  target->DragLeave();

  DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  ASSERT_EQ(target->Drop(data, MK_CONTROL, POINTL{}, &effect), S_OK);
  EXPECT_EQ(effect, DROPEFFECT_COPY);
  EXPECT_EQ(ReadAll(dir.path() / "dst" / "a.mp3"), "a");
  EXPECT_TRUE(fs::exists(dir.path() / "src" / "a.mp3"));
  const std::string performed = BytesOf(data, RegisterClipboardFormatA("Performed DropEffect"));
  ASSERT_EQ(performed.size(), 4u);
  // The effect is a little-endian DWORD, and the values for copy, move and link all fit in its
  // first byte.
  EXPECT_EQ(static_cast<DWORD>(performed[0]), DROPEFFECT_COPY);
  // A plain move onto names already there moves nothing and replaces nothing.
  effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  // The names are there because of the copy above, so the two drops must keep this order. The
  // effect of none tells the source that nothing was moved.
  ASSERT_EQ(target->Drop(data, 0, POINTL{}, &effect), S_OK);
  EXPECT_EQ(effect, DROPEFFECT_NONE);
  EXPECT_TRUE(fs::exists(dir.path() / "src" / "a.mp3"));
  // Dropping a folder into itself is refused.
  LPCITEMIDLIST srcItems[] = {src};
  IDataObject* folderData = nullptr;
  ASSERT_EQ(
      desktop->GetUIObjectOf(nullptr, 1, srcItems, IID_IDataObject, nullptr, reinterpret_cast<void**>(&folderData)),
      S_OK);
  IDropTarget* srcTarget = nullptr;
  ASSERT_EQ(
      desktop->GetUIObjectOf(nullptr, 1, srcItems, IID_IDropTarget, nullptr, reinterpret_cast<void**>(&srcTarget)),
      S_OK);
  effect = DROPEFFECT_MOVE;
  srcTarget->DragEnter(folderData, 0, POINTL{}, &effect);
  EXPECT_EQ(effect, DROPEFFECT_NONE);
  srcTarget->Release();
  folderData->Release();

  target->Release();
  data->Release();
  // The item arrays above only borrow these lists, so each is freed once, here.
  for (LPITEMIDLIST p : {src, dst, a, b}) ILFree(p);
  srcFolder->Release();
  desktop->Release();
}

}  // namespace executetest
