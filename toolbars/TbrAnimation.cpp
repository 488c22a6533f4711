// Menu animation: the worker thread that times the steps and the UI thread that slides or fades the
// popup by them.
#include "toolbars/TbrAnimation.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/gui/WinGdi.h"

namespace {

// The process-wide animation record. The worker reads Time, ClientRect and Wnd (set
// before it starts) and writes CurStep, Finished and UpdatePending; the UI thread alone
// touches the window, its region and the device contexts.
struct TbrAnimRecord {
  HWND Wnd = nullptr;
  int Time = 0;
  bool Fade = false;
  int Directions = 0;
  POINT LastCursorPos{};
  RECT ClientRect{};
  HDC WindowDC = nullptr;
  HDC MemDC = nullptr;
  HBITMAP Bitmap = nullptr;
  HGDIOBJ OldBitmap = nullptr;
  int Width = 0, Height = 0;
  std::atomic<int> CurStep{0};
  std::atomic<bool> StopFlag{false};
  std::atomic<bool> Finished{false};
  std::atomic<int> UpdatePending{0};
};

TbrAnimRecord* TbrAnim = nullptr;  // present while an animation runs
std::unique_ptr<std::thread> TbrAnimThread;
std::atomic<std::uint32_t> TbrAnimSequence{0};
int TbrLayeredBound = -1;  // -1 not looked up yet
std::function<std::int64_t()> TbrAnimClock;

// Module end: a worker still running is stopped (the window system may be gone by now,
// so the window is left alone).
struct TbrAnimModuleEnd {
  ~TbrAnimModuleEnd() {
    if (TbrAnimThread && TbrAnim) {
      TbrAnim->StopFlag = true;
      TbrAnimThread->join();
      TbrAnimThread.reset();
    }
  }
} TbrAnimModuleEndGuard;

std::int64_t TbrAnimNow() {
  if (TbrAnimClock) return TbrAnimClock();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void TbrAnimWorker(TbrAnimRecord* A, std::uint32_t Sequence) {
  const std::int64_t start = TbrAnimNow();
  while (!A->StopFlag) {
    const std::int64_t elapsed = TbrAnimNow() - start;
    const int raw = MulDiv(255, static_cast<int>(elapsed), A->Time);
    const int step = raw & ~15;
    if (step < 0 || step >= 255 || elapsed >= A->Time) break;
    POINT p;
    GetCursorPos(&p);
    if (p.x != A->LastCursorPos.x || p.y != A->LastCursorPos.y) {
      if (PtInRect(&A->ClientRect, p)) break;  // the user reached the menu: show it all
      A->LastCursorPos = p;
    }
    if (step > A->CurStep) {
      A->CurStep = step;
      if (A->UpdatePending.exchange(1) == 0)
        SendNotifyMessage(A->Wnd, TBM_ANIMATIONSTEP, 0, static_cast<LPARAM>(Sequence));
    } else {
      const int ms = MulDiv(A->CurStep + 16 - raw, A->Time, 255);
      std::this_thread::sleep_for(std::chrono::milliseconds(ms < 1 ? 1 : ms));
    }
  }
  A->Finished = true;
  SendNotifyMessage(A->Wnd, TBM_ANIMATIONSTEP, 0, static_cast<LPARAM>(Sequence));
}

void TbrAnimFinish() {
  TbrAnimRecord* a = TbrAnim;
  if (!a) return;
  if (IsWindow(a->Wnd)) {
    if (a->Fade) SetWindowLong(a->Wnd, GWL_EXSTYLE, GetWindowLong(a->Wnd, GWL_EXSTYLE) & ~WS_EX_LAYERED);
    else SetWindowRgn(a->Wnd, nullptr, FALSE);
    BitBlt(a->WindowDC, 0, 0, a->Width, a->Height, a->MemDC, 0, 0, SRCCOPY);
  }
  SelectObject(a->MemDC, a->OldBitmap);
  DeleteDC(a->MemDC);
  DeleteObject(a->Bitmap);
  ReleaseDC(a->Wnd, a->WindowDC);
  delete a;
  TbrAnim = nullptr;
}

BLENDFUNCTION TbrAlpha(int Alpha) {
  BLENDFUNCTION b;
  b.BlendOp = AC_SRC_OVER;
  b.SourceConstantAlpha = static_cast<BYTE>(Alpha);
  return b;
}

}  // namespace

void StopMenuAnimation(HWND Wnd) {
  // Only a started worker makes an animation: while one is being set up (its capture
  // erases and paints the window) nothing is stopped.
  if (!TbrAnimThread || !TbrAnim || (Wnd && Wnd != TbrAnim->Wnd)) return;
  TbrAnim->StopFlag = true;
  TbrAnimThread->join();
  TbrAnimThread.reset();
  TbrAnimFinish();
}

void StartMenuAnimation(HWND Wnd, int Time, bool Fade, int Directions) {
  StopMenuAnimation(nullptr);
  if (TbrLayeredBound < 0) TbrLayeredBound = 1;  // this desktop has layered windows
  auto* a = new TbrAnimRecord;
  TbrAnim = a;
  a->Wnd = Wnd;
  a->Time = Time > 0 ? Time : 1;
  a->Fade = Fade && TbrLayeredBound == 1;
  a->Directions = Directions;
  GetCursorPos(&a->LastCursorPos);
  GetClientRect(Wnd, &a->ClientRect);
  MapWindowPoints(Wnd, nullptr, reinterpret_cast<POINT*>(&a->ClientRect), 2);

  a->WindowDC = GetDCEx(Wnd, nullptr, DCX_WINDOW | DCX_CACHE);
  RECT wr;
  GetWindowRect(Wnd, &wr);
  a->Width = wr.right - wr.left;
  a->Height = wr.bottom - wr.top;
  a->Bitmap = CreateCompatibleBitmap(a->WindowDC, a->Width, a->Height);
  a->MemDC = CreateCompatibleDC(a->WindowDC);
  a->OldBitmap = SelectObject(a->MemDC, a->Bitmap);
  SendMessage(Wnd, WM_PRINT, reinterpret_cast<WPARAM>(a->MemDC),
              PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND | PRF_CHILDREN);

  if (a->Fade) {
    SetWindowLong(Wnd, GWL_EXSTYLE, GetWindowLong(Wnd, GWL_EXSTYLE) | WS_EX_LAYERED);
    a->CurStep = 32;
    const SIZE size{a->Width, a->Height};
    const POINT src{0, 0};
    const BLENDFUNCTION b = TbrAlpha(32);
    UpdateLayeredWindow(Wnd, nullptr, nullptr, &size, a->MemDC, &src, 0, &b, ULW_ALPHA);
  } else {
    a->CurStep = 0;
    HRGN empty = CreateRectRgn(0, 0, 0, 0);
    if (!SetWindowRgn(Wnd, empty, FALSE)) DeleteObject(empty);
  }
  SetWindowPos(Wnd, nullptr, 0, 0, 0, 0,
               SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE | SWP_SHOWWINDOW |
                   SWP_NOOWNERZORDER | SWP_NOSENDCHANGING | SWP_ASYNCWINDOWPOS);
  try {
    const std::uint32_t seq = ++TbrAnimSequence;
    TbrAnimThread = std::make_unique<std::thread>(TbrAnimWorker, a, seq);
  } catch (...) {
    TbrAnimFinish();  // no worker: the menu shows at once
  }
}

void AnimationStep(TMessage& Message) {
  TbrAnimRecord* a = TbrAnim;
  if (!a || static_cast<std::uint32_t>(Message.LParam) != TbrAnimSequence) return;
  if (a->Finished) {
    StopMenuAnimation(a->Wnd);
    return;
  }
  const int step = a->CurStep;
  if (a->Fade) {
    const BLENDFUNCTION b = TbrAlpha(step);
    UpdateLayeredWindow(a->Wnd, nullptr, nullptr, nullptr, nullptr, nullptr, 0, &b, ULW_ALPHA);
  } else {
    int u = 0, v = 0;
    if (a->Directions & 4) v = MulDiv(a->Height, step, 255) - a->Height;
    else if (a->Directions & 8) v = a->Height - MulDiv(a->Height, step, 255);
    if (a->Directions & 2) u = MulDiv(a->Width, step, 255) - a->Width;
    else if (a->Directions & 1) u = a->Width - MulDiv(a->Width, step, 255);
    HRGN rgn = CreateRectRgn(u, v, u + a->Width, v + a->Height);
    if (!SetWindowRgn(a->Wnd, rgn, FALSE)) DeleteObject(rgn);
    BitBlt(a->WindowDC, u, v, a->Width, a->Height, a->MemDC, 0, 0, SRCCOPY);
  }
  a->UpdatePending = 0;
}

namespace tbrtest {
void SetAnimationClock(std::function<std::int64_t()> Clock) { TbrAnimClock = std::move(Clock); }
void SetLayeredWindowsBound(bool Bound) { TbrLayeredBound = Bound ? 1 : 0; }
bool AnimationRunning() { return TbrAnim != nullptr; }
HWND AnimatedWindow() { return TbrAnim ? TbrAnim->Wnd : nullptr; }
int AnimationCurStep() { return TbrAnim ? TbrAnim->CurStep.load() : -1; }
bool AnimationFades() { return TbrAnim && TbrAnim->Fade; }
bool AnimationWorkerAlive() { return TbrAnimThread != nullptr; }
std::uint32_t AnimationSequence() { return TbrAnimSequence; }
}  // namespace tbrtest
