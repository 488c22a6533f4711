// Text through the desktop's clipboard, both ways, with Cyrillic, CJK and a character
// outside the Basic Multilingual Plane:
//   1. the program copies; xclip -o reads it while the program serves the selection;
//   2. xclip -i copies; the program reads it as CF_UNICODETEXT and as CF_TEXT.
//
//   x11clip            (DISPLAY set, QT_QPA_PLATFORM=xcb, xclip on the PATH)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <string>
#include <thread>

#include "platform/core/GlobalMemory.h"
#include "platform/gui/WinUser.h"
#include "platform/gui/WindowDriver.h"

namespace {

std::string Utf8(const std::u16string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size()) c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
    if (c < 0x80) out += static_cast<char>(c);
    else if (c < 0x800) out += {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    else if (c < 0x10000)
      out += {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
    else
      out += {static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
              static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
  }
  return out;
}

// Runs a command on another thread while this one keeps answering the window system.
bool RunPumping(const std::string& cmd, std::string* output) {
  std::string out;
  bool done = false, ok = false;
  std::thread t([&] {
    FILE* p = popen(cmd.c_str(), "r");
    if (p) {
      char buf[256];
      size_t n;
      while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
      ok = pclose(p) == 0;
    }
    done = true;
  });
  for (int i = 0; i < 400 && !done; ++i) windriver::PumpFor(25);
  t.join();
  if (output) *output = out;
  return ok;
}

int Fail(const char* what) {
  std::fprintf(stderr, "x11clip: %s\n", what);
  return 1;
}

}  // namespace

int main() {
  if (!std::getenv("DISPLAY")) return Fail("no DISPLAY");
  // A shown window brings up the window system connection.
  WNDCLASSW wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"ClipWnd";
  RegisterClassW(&wc);
  HWND w = CreateWindowExW(0, u"ClipWnd", u"clip", WS_POPUP | WS_VISIBLE, 10, 10, 50, 50, nullptr, nullptr,
                           nullptr, nullptr);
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
  if (!RunPumping("xclip -o -selection clipboard", &read)) return Fail("xclip -o failed");
  if (read != Utf8(mine)) {
    std::fprintf(stderr, "desktop read \"%s\"\n", read.c_str());
    return Fail("the desktop did not get the program's text");
  }

  const std::u16string theirs = u"Desktop: Ёжик, 東京, \U0001D11E";
  char path[] = "/tmp/x11clip-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return Fail("no temporary file");
  std::string bytes = Utf8(theirs);
  if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) return Fail("write");
  close(fd);
  bool given = RunPumping("xclip -i -selection clipboard < " + std::string(path) + " >/dev/null 2>&1", nullptr);
  std::remove(path);
  if (!given) return Fail("xclip -i failed");
  windriver::PumpFor(200);
  if (!OpenClipboard(w)) return Fail("cannot open the clipboard again");
  std::u16string got16, got8;
  if (HANDLE u = GetClipboardData(CF_UNICODETEXT)) {
    got16 = static_cast<const char16_t*>(GlobalLock(u));
    GlobalUnlock(u);
  }
  std::string gotText;
  if (HANDLE a = GetClipboardData(CF_TEXT)) {
    gotText = static_cast<const char*>(GlobalLock(a));
    GlobalUnlock(a);
  }
  CloseClipboard();
  if (got16 != theirs) return Fail("CF_UNICODETEXT is not the desktop's text");
  if (gotText != bytes) return Fail("CF_TEXT is not the desktop's text");
  DestroyWindow(w);
  std::puts("x11clip: ok");
  return 0;
}
