// Drawing speed on a full-HD memory DC: fills, blits and lines of text.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/gui/WinUser.h"

namespace {

// Gives each benchmark its own memory DC with a 1920 x 1080 bitmap selected, released when the
// benchmark returns. The loops time only the drawing calls, as fonts, brushes and surfaces are
// made before them.
struct Surface {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bm = CreateCompatibleBitmap(nullptr, 1920, 1080);
  HGDIOBJ old = SelectObject(dc, bm);
  ~Surface() {
    // The bitmap has to leave the DC before it can be deleted.
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
  }
};

void BM_FillRect1080p(benchmark::State& state) {
  Surface s;
  HBRUSH b = CreateSolidBrush(RGB(10, 36, 106));
  RECT r{0, 0, 1920, 1080};
  for (auto _ : state) FillRect(s.dc, &r, b);
  DeleteObject(b);
}
BENCHMARK(BM_FillRect1080p)->Unit(benchmark::kMillisecond);

void BM_BitBlt1080p(benchmark::State& state) {
  Surface a, b;
  PatBlt(a.dc, 0, 0, 1920, 1080, WHITENESS);
  for (auto _ : state) BitBlt(b.dc, 0, 0, 1920, 1080, a.dc, 0, 0, static_cast<DWORD>(state.range(0)));
}
BENCHMARK(BM_BitBlt1080p)->Arg(SRCCOPY)->Arg(SRCINVERT)->Unit(benchmark::kMillisecond);

void BM_TextLines10000(benchmark::State& state) {
  Surface s;
  HFONT f = CreateFontW(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Tahoma");
  HGDIOBJ old = SelectObject(s.dc, f);
  SetBkMode(s.dc, TRANSPARENT);
  const std::u16string line = u"01 - Artist Name - A Track Title (Remastered).mp3";
  for (auto _ : state) {
    for (int i = 0; i < 10000; ++i) {
      RECT r{(i / 80) % 4 * 480, (i % 80) * 13, (i / 80) % 4 * 480 + 470, (i % 80) * 13 + 13};
      DrawTextW(s.dc, line.data(), static_cast<int>(line.size()), &r, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    }
  }
  SelectObject(s.dc, old);
  DeleteObject(f);
}
BENCHMARK(BM_TextLines10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
