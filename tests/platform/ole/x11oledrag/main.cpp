// A drag of ours over another program, through the X server's drag protocol:
//   the first process shows the source window; a second process of this program shows
//   a window with a drop target at the other end of the screen. The pointer, moved
//   with the XTest extension, presses in the source, leaves its window (the drag goes
//   on as the window system's drag) and comes up over the target. The target reads the
//   rows (a private format, its number different there), the text and the file list,
//   and takes a move; the source's DoDragDrop gives the move back.
//
//   x11oledrag                   (DISPLAY set, QT_QPA_PLATFORM=xcb, python3, libXtst)
//   x11oledrag --target <file>   (the second process; writes what it got to the file)
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "platform/gui/WindowDriver.h"
#include "platform/ole/DragDrop.h"
#include "platform/ole/DropFiles.h"
#include "tests/support/X11Wait.h"

namespace {

int Fail(const std::string& what) {
  std::fprintf(stderr, "x11oledrag: %s\n", what.c_str());
  return 1;
}

std::string Wide(const std::u16string& s) {
  return std::string(reinterpret_cast<const char*>(s.c_str()), (s.size() + 1) * 2);
}

std::string Rows() { return std::string("\x00\x01row\xff\x80 one\x00two", 14); }
const std::u16string kText = u"Ёжик ✓";
const std::u16string kFile = u"/home/u/Музыка/雨 1.mp3";

std::atomic<bool> gPressed{false};

LRESULT SourceProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_LBUTTONDOWN) gPressed = true;
  return DefWindowProcA(w, m, wp, lp);
}

HWND ShowWindowAt(const char* cls, WNDPROC proc, int x) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = proc;
  wc.lpszClassName = cls;
  RegisterClassA(&wc);
  return CreateWindowExA(0, cls, cls, WS_POPUP | WS_VISIBLE, x, 20, 200, 150, nullptr, nullptr, nullptr, nullptr);
}

// Drops when the button comes up, cancels on Escape.
class Source final : public ComObject<IDropSource> {
public:
  HRESULT QueryContinueDrag(BOOL escape, DWORD keys) override {
    if (escape) return DRAGDROP_S_CANCEL;
    return (keys & MK_LBUTTON) ? S_OK : DRAGDROP_S_DROP;
  }
  HRESULT GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }
};

// The second process's target: notes what was dropped and takes a move.
class Target final : public ComObject<IDropTarget> {
public:
  explicit Target(std::string file) : File(std::move(file)) {}
  bool Done = false;
  HRESULT DragEnter(IDataObject*, DWORD, POINTL, DWORD* effect) override { return Take(effect); }
  HRESULT DragOver(DWORD, POINTL, DWORD* effect) override {
    std::ofstream(Over()) << "over\n";
    return Take(effect);
  }
  HRESULT DragLeave() override { return S_OK; }
  HRESULT Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
    std::ofstream out(File, std::ios::binary);
    RegisterClipboardFormatA("x11oledrag shifts the numbers");
    FORMATETC f;
    STGMEDIUM m;
    f.cfFormat = static_cast<CLIPFORMAT>(RegisterClipboardFormatA("grove tree data"));
    if (SUCCEEDED(data->GetData(&f, &m))) {
      const std::string rows(static_cast<const char*>(GlobalLock(m.hGlobal)), GlobalSize(m.hGlobal));
      GlobalUnlock(m.hGlobal);
      ReleaseStgMedium(&m);
      out << "rows " << (rows == Rows() ? "same" : "differ") << "\n";
    }
    f.cfFormat = CF_TEXT;
    if (SUCCEEDED(data->GetData(&f, &m))) {
      out << "text " << static_cast<const char*>(GlobalLock(m.hGlobal)) << "\n";
      GlobalUnlock(m.hGlobal);
      ReleaseStgMedium(&m);
    }
    f.cfFormat = CF_HDROP;
    if (SUCCEEDED(data->GetData(&f, &m))) {
      char name[MAX_PATH] = {};
      DragQueryFileA(m.hGlobal, 0, name, MAX_PATH);
      out << "file " << name << "\n";
      ReleaseStgMedium(&m);
    }
    Done = true;
    return Take(effect);
  }
  // The pointer lets go only once the drag has reached this target.
  std::string Over() const { return File + ".over"; }

private:
  static HRESULT Take(DWORD* effect) {
    *effect &= DROPEFFECT_MOVE;
    return S_OK;
  }
  std::string File;
};

int RunTarget(const std::string& file) {
  HWND w = ShowWindowAt("OleDragTarget", DefWindowProcA, 700);
  if (!w) return Fail("target: no window");
  auto target = ComPtr<Target>::Adopt(new Target(file));
  if (RegisterDragDrop(w, target.Get()) != S_OK) return Fail("target: RegisterDragDrop");
  windriver::PumpFor(300);
  std::ofstream(file + ".ready") << "ready\n";
  // The drop comes once the source's pointer has crossed (seconds idle; the guard is a hang guard).
  x11wait::PumpUntil([&] { return target->Done; }, 60);
  // The source hears the end of the drop.
  windriver::PumpFor(300);
  DestroyWindow(w);
  return target->Done ? 0 : Fail("target: nothing was dropped");
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("DISPLAY")) return Fail("no DISPLAY");
  if (argc == 3 && std::string(argv[1]) == "--target") return RunTarget(argv[2]);

  HWND w = ShowWindowAt("OleDragSource", SourceProc, 20);
  if (!w) return Fail("no window");
  windriver::PumpFor(200);
  char path[] = "/tmp/x11oledrag-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return Fail("no temporary file");
  close(fd);
  const std::string file = path;

  // The target runs on while the source drags.
  std::atomic<int> targetStatus{-1};
  std::thread targetRun([&] {
    const std::string self = "/proc/" + std::to_string(getpid()) + "/exe";
    targetStatus = std::system((self + " --target " + file).c_str());
  });
  x11wait::PumpUntil([&] { return access((file + ".ready").c_str(), F_OK) == 0; }, 30);
  if (access((file + ".ready").c_str(), F_OK) != 0) {
    targetRun.join();
    return Fail("the target did not start");
  }

  // Press in the source, leave it once its drag runs, cross the gap and come up over
  // the target once the target has heard the drag there.
  std::atomic<int> pointerStatus{-1};
  std::thread pointer([&] {
    std::string steps = "'watch " + std::to_string(getpid()) + "' 'move 120 90' 'wait 200' down 'until " + file +
        ".dragging' 'wait 200'";
    for (int x = 140; x <= 800; x += 30) steps += " 'move " + std::to_string(x) + " 90'";
    steps += " 'until " + file + ".over' 'move 805 92' 'wait 300' up 'wait 300'";
    pointerStatus = std::system((std::string("python3 ") + POINTER_SCRIPT + " " + steps).c_str());
  });
  // As long as the pointer waits for each step: a loaded machine starts python3 slowly.
  x11wait::PumpUntil([] { return gPressed.load(); }, 20);
  HRESULT hr = E_FAIL;
  DWORD effect = 0;
  HDROP drop = CreateDropFilesW({kFile});
  std::string dropBytes(static_cast<const char*>(GlobalLock(drop)), GlobalSize(drop));
  GlobalUnlock(drop);
  DragFinish(drop);
  auto data = ComPtr<IDataObject>::Adopt(CreateBlockDataObject(
      {{CF_UNICODETEXT, Wide(kText)}, {RegisterClipboardFormatA("Grove Tree Data"), Rows()}, {CF_HDROP, dropBytes}}));
  if (gPressed) {
    auto source = ComPtr<IDropSource>::Adopt(new Source);
    std::ofstream(file + ".dragging") << "dragging\n";
    hr = DoDragDrop(data.Get(), source.Get(), DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect);
  }
  pointer.join();
  targetRun.join();
  windriver::PumpFor(100);
  std::ifstream in(file, std::ios::binary);
  std::stringstream got;
  got << in.rdbuf();
  std::remove(file.c_str());
  for (const char* mark : {".ready", ".dragging", ".over"}) std::remove((file + mark).c_str());
  if (pointerStatus != 0) return Fail("the pointer could not be moved (python3 and libXtst are needed)");
  if (!gPressed) return Fail("the source never saw the button go down");
  if (targetStatus != 0) return Fail("the target failed");
  if (hr != DRAGDROP_S_DROP) return Fail("DoDragDrop answered " + std::to_string(hr));
  if (effect != DROPEFFECT_MOVE) return Fail("the effect is " + std::to_string(effect) + ", not a move");
  const std::string expected = "rows same\ntext Ёжик ✓\nfile /home/u/Музыка/雨 1.mp3\n";
  if (got.str() != expected) return Fail("the target got \"" + got.str() + "\"");
  DestroyWindow(w);
  std::puts("x11oledrag: ok");
  return 0;
}
