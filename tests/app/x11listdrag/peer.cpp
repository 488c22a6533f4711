// The other program of x11listdrag.sh, beside the real program on an X display:
//   x11listdrag --take ACTION OUT   shows a window that takes a drag with ACTION (1 copy,
//                                   2 move) and writes the text/uri-list it was given, as
//                                   the drag brought it, to OUT
//   x11listdrag --give FILE OUT     shows a window that, once pressed, drags FILE out as a
//                                   file list, and writes the effect the drop gave to OUT
// Each writes OUT.ready once its window is shown and OUT.over once a drag is over it (the
// script moves the pointer on then), and ends after its drop or after a minute.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/gui/DesktopTransfer.h"
#include "platform/gui/WindowDriver.h"
#include "platform/ole/DragDrop.h"
#include "platform/ole/DropFiles.h"
#include "platform/core/CodePages.h"

namespace {

int Fail(const std::string& what) {
  std::fprintf(stderr, "x11listdrag: %s\n", what.c_str());
  return 1;
}

std::atomic<bool> gPressed{false};

LRESULT PeerProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_LBUTTONDOWN) gPressed = true;
  return DefWindowProcA(w, m, wp, lp);
}

// The window at the right of the screen, clear of the main window.
HWND ShowPeerWindow() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = PeerProc;
  wc.lpszClassName = "ListDragPeer";
  RegisterClassA(&wc);
  return CreateWindowExA(0, "ListDragPeer", "ListDragPeer", WS_POPUP | WS_VISIBLE, 950, 300, 250, 200, nullptr, nullptr,
                         nullptr, nullptr);
}

void Mark(const std::string& file) { std::ofstream(file) << "x\n"; }

int Take(unsigned action, const std::string& out) {
  bool dropped = false;
  desktop::SetDropHandler([&](const desktop::IncomingDrag& d) -> unsigned {
    if (d.Stage == desktop::DragStage::Leave) return 0;
    if (d.Stage == desktop::DragStage::Over) Mark(out + ".over");
    if (d.Stage == desktop::DragStage::Drop) {
      std::ofstream(out, std::ios::binary) << (d.Read ? d.Read("text/uri-list").value_or("") : "");
      dropped = true;
    }
    return d.Actions & action;
  });
  if (!ShowPeerWindow()) return Fail("take: no window");
  windriver::PumpFor(300);
  Mark(out + ".ready");
  for (int i = 0; i < 2400 && !dropped; ++i) windriver::PumpFor(25);
  // The source hears the end of the drop.
  windriver::PumpFor(500);
  return dropped ? 0 : Fail("take: nothing was dropped");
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

int Give(const std::string& file, const std::string& out) {
  if (!ShowPeerWindow()) return Fail("give: no window");
  windriver::PumpFor(300);
  Mark(out + ".ready");
  for (int i = 0; i < 2400 && !gPressed; ++i) windriver::PumpFor(25);
  if (!gPressed) return Fail("give: never pressed");
  HDROP drop = CreateDropFilesW({MultiByteToWide(CP_UTF8, file)});
  std::string block(static_cast<const char*>(GlobalLock(drop)), GlobalSize(drop));
  GlobalUnlock(drop);
  DragFinish(drop);
  auto data = ComPtr<IDataObject>::Adopt(CreateBlockDataObject({{CF_HDROP, block}}));
  auto source = ComPtr<IDropSource>::Adopt(new Source);
  Mark(out + ".dragging");
  DWORD effect = 0;
  const HRESULT hr = DoDragDrop(data.Get(), source.Get(), DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect);
  std::ofstream(out) << (hr == DRAGDROP_S_DROP ? std::to_string(effect) : "cancel") << "\n";
  windriver::PumpFor(300);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("DISPLAY")) return Fail("no DISPLAY");
  const std::string mode = argc == 4 ? argv[1] : "";
  if (mode == "--take") return Take(static_cast<unsigned>(std::atoi(argv[2])), argv[3]);
  if (mode == "--give") return Give(argv[2], argv[3]);
  return Fail("usage: x11listdrag --take ACTION OUT | --give FILE OUT");
}
