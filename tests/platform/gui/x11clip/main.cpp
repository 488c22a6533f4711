// Text through the desktop's clipboard, both ways, with Cyrillic, CJK and a character
// outside the Basic Multilingual Plane:
//   1. the program copies; xclip -o reads it while the program serves the selection;
//   2. xclip -i copies; the program reads it as CF_UNICODETEXT and as CF_TEXT;
//   3. a window copies text it renders only when asked, then is destroyed: xclip -o still
//      reads the text (the window rendered it on its way out).
//
//   x11clip            (DISPLAY set, QT_QPA_PLATFORM=xcb, xclip on the PATH)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <string>
#include <thread>

#include "platform/core/CodePages.h"
#include "platform/core/GlobalMemory.h"
#include "platform/gui/WinUser.h"
#include "platform/gui/WindowDriver.h"
#include "tests/support/X11Wait.h"

namespace {

int Fail(const char* what) {
  std::fprintf(stderr, "x11clip: %s\n", what);
  return 1;
}

const std::u16string kLateText = u"Later: Ёлка, 木, \U0001F332";
int lateRendered = 0;

// Renders its text only all at once, as a window does before it goes.
LRESULT LateOwnerProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != WM_RENDERALLFORMATS) return DefWindowProcW(h, msg, wParam, lParam);
  if (OpenClipboard(h)) {
    if (GetClipboardOwner() == h) {
      HGLOBAL b = GlobalAlloc(GMEM_MOVEABLE, (kLateText.size() + 1) * 2);
      std::memcpy(GlobalLock(b), kLateText.c_str(), (kLateText.size() + 1) * 2);
      GlobalUnlock(b);
      if (SetClipboardData(CF_UNICODETEXT, b)) ++lateRendered;
      else GlobalFree(b);
    }
    CloseClipboard();
  }
  return 0;
}

}  // namespace

int main() {
  if (!std::getenv("DISPLAY")) return Fail("no DISPLAY");
  // A shown window brings up the window system connection.
  WNDCLASSW wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"ClipWnd";
  RegisterClassW(&wc);
  HWND w = CreateWindowExW(0, u"ClipWnd", u"clip", WS_POPUP | WS_VISIBLE, 10, 10, 50, 50, nullptr, nullptr, nullptr,
                           nullptr);
  if (!w) return Fail("no window");
  windriver::PumpFor(100);

  const std::u16string mine = u"Tagvane: Привет, 中文, \U0001F600";
  if (!OpenClipboard(w) || !EmptyClipboard()) return Fail("cannot open the clipboard");
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, (mine.size() + 1) * 2);
  std::memcpy(GlobalLock(h), mine.c_str(), (mine.size() + 1) * 2);
  GlobalUnlock(h);
  SetClipboardData(CF_UNICODETEXT, h);
  CloseClipboard();
  std::string read;
  if (!windriver::RunPumping("xclip -o -selection clipboard", &read)) return Fail("xclip -o failed");
  if (read != WideToMultiByte(CP_UTF8, mine)) {
    std::fprintf(stderr, "desktop read \"%s\"\n", read.c_str());
    return Fail("the desktop did not get the program's text");
  }

  const std::u16string theirs = u"Desktop: Ёжик, 東京, \U0001D11E";
  char path[] = "/tmp/x11clip-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return Fail("no temporary file");
  std::string bytes = WideToMultiByte(CP_UTF8, theirs);
  if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) return Fail("write");
  close(fd);
  bool given =
      windriver::RunPumping("xclip -i -selection clipboard < " + std::string(path) + " >/dev/null 2>&1", nullptr);
  std::remove(path);
  if (!given) return Fail("xclip -i failed");
  // Read until the desktop's text has come (at once idle; the guard only catches one that never
  // does); what was read last is judged below.
  std::u16string got16, got8;
  std::string gotText;
  bool opened = true;
  x11wait::PumpUntil(
      [&] {
        if (!(opened = OpenClipboard(w) != 0)) return true;
        got16.clear();
        gotText.clear();
        if (HANDLE u = GetClipboardData(CF_UNICODETEXT)) {
          got16 = static_cast<const char16_t*>(GlobalLock(u));
          GlobalUnlock(u);
        }
        if (HANDLE a = GetClipboardData(CF_TEXT)) {
          gotText = static_cast<const char*>(GlobalLock(a));
          GlobalUnlock(a);
        }
        CloseClipboard();
        return got16 == theirs;
      },
      20);
  if (!opened) return Fail("cannot open the clipboard again");
  if (got16 != theirs) return Fail("CF_UNICODETEXT is not the desktop's text");
  if (gotText != bytes) return Fail("CF_TEXT is not the desktop's text");

  WNDCLASSW late{};
  late.lpfnWndProc = LateOwnerProc;
  late.lpszClassName = u"LateClipWnd";
  RegisterClassW(&late);
  HWND owner = CreateWindowExW(0, u"LateClipWnd", u"late", WS_POPUP | WS_VISIBLE, 70, 10, 50, 50, nullptr, nullptr,
                               nullptr, nullptr);
  if (!owner || !OpenClipboard(owner) || !EmptyClipboard()) return Fail("no clipboard for the late owner");
  SetClipboardData(CF_UNICODETEXT, nullptr);
  CloseClipboard();
  windriver::PumpFor(100);
  DestroyWindow(owner);
  if (lateRendered != 1) return Fail("the owner was not asked to render before it went");
  if (!windriver::RunPumping("xclip -o -selection clipboard", &read))
    return Fail("xclip -o failed after the owner went");
  if (read != WideToMultiByte(CP_UTF8, kLateText)) {
    std::fprintf(stderr, "desktop read \"%s\"\n", read.c_str());
    return Fail("the text of a window that went did not stay");
  }
  DestroyWindow(w);
  std::puts("x11clip: ok");
  return 0;
}
