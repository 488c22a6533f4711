// The main window's status line: 10,000 updates of its three HTML panels, each written
// between BeginUpdate and EndUpdate and so prepared and painted once, as the window does
// per file of a scan. The Unicode edit: laying out a 2,000-line text with word wrap, and
// typing into it. Run: build/release/bench/bench_hue
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "hue/controls/HueEdit.h"
#include "hue/controls/HueStatBar.h"
#include "platform/core/CodePages.h"

namespace {

std::u16string Num(int n) { return AnsiToWide(std::to_string(n)); }

void BM_StatusBarHTMLUpdates(benchmark::State& state) {
  auto form = std::make_unique<TForm>(nullptr);
  form->SetBounds(0, 0, 900, 80);
  auto* bar = new THueStatusBar(form.get());
  bar->SetParent(form.get());
  bar->SetBevel(epbNone);
  TBitmap picture;
  picture.SetSize(16, 16);
  bar->OnHTMLImageNeeded = [&picture](TObject*, const std::u16string&, TBitmap*& image) { image = &picture; };
  const int widths[] = {180, 220, 220, 80};
  for (int w : widths) {
    THueStatusPanel* p = bar->Panels()->Add();
    p->SetWidth(w);
    p->IsHTML = w != 80;
  }
  bar->SetSimplePanel(false);
  form->Show();
  int i = 0;
  for (auto _ : state) {
    ++i;
    THueStatusPanels* panels = bar->Panels();
    panels->BeginUpdate();
    panels->Items(0)->SetText(u"Selected: <b>" + Num(i % 500) + u"</b> / <b>" + Num(i) + u"</b>");
    panels->Items(1)->SetText(u"<img src=\"1\"> <b>" + Num(i * 37 % 100000) + u"</b> Kb");
    panels->Items(2)->SetText(u"Time: <b>" + Num(i % 60) + u":" + Num(i % 7) + u"</b>");
    panels->EndUpdate();
  }
}
BENCHMARK(BM_StatusBarHTMLUpdates)->Iterations(10000)->Unit(benchmark::kMicrosecond);

// 2,000 paragraphs of about 90 characters, each wrapped into two or three display lines.
std::u16string WrappedText() {
  std::u16string text;
  for (int i = 0; i < 2000; ++i) {
    if (i) text += u"\r\n";
    text += u"Line " + Num(i) + u" of the text: words that the edit cuts at blanks when the line grows too long";
  }
  return text;
}

struct WrappedEdit {
  WrappedEdit() {
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(0, 0, 360, 400);
    edit = new THueEdit(form.get());
    edit->SetParent(form.get());
    edit->SetMultiline(true);
    edit->SetBounds(0, 0, 320, 360);
    edit->SetWordWrap(true);
    form->Show();
  }
  std::unique_ptr<TForm> form;
  THueEdit* edit;
};

void BM_EditLayout2000WrappedLines(benchmark::State& state) {
  WrappedEdit w;
  const std::u16string text = WrappedText();
  for (auto _ : state) {
    w.edit->SetText(u"");
    w.edit->SetText(text);
  }
  state.counters["display_lines"] = w.edit->Lines()->GetDisplayLineCount();
}
BENCHMARK(BM_EditLayout2000WrappedLines)->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_EditTypingInto2000WrappedLines(benchmark::State& state) {
  WrappedEdit w;
  w.edit->SetText(WrappedText());
  w.edit->SetSelStart(50000);  // the middle of the text
  w.edit->SetFocus();
  for (auto _ : state) w.edit->Perform(WM_CHAR, u'x', 0);
}
BENCHMARK(BM_EditTypingInto2000WrappedLines)->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
