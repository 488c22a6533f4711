// Layout off the window thread: a page whose layout takes its time (tables nested within the
// bounds around a grid of cells) is laid out by a worker while the window thread goes on
// handling its timer; DocumentComplete waits for that layout. Stop, a page that replaces it,
// closing the window and freeing a page each drop a layout under way (run under the
// sanitizers, a worker touching what was freed is caught). A layout past its time gives way
// to a short note.
#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/gui/Forms.h"
#include "platform/gui/WindowDriver.h"
#include "platform/net/Urls.h"
#include "platform/web/SHDocVw.h"
#include "tests/platform/web/LoaderHarness.h"
#include "tests/support/TestSupport.h"

using namespace web;
using webtest::PumpUntil;

namespace {

// Five tables nested in each other's cells around a grid: each nesting lays the cells
// inside it out several times over, so this takes a while though every bound holds.
std::string SlowPage(int rows, int cols) {
  std::string page = "<!DOCTYPE html><title>slow</title>";
  for (int i = 0; i < 5; ++i) page += "<table border=1><tr><td>level " + std::to_string(i);
  page += "<table>";
  for (int r = 0; r < rows; ++r) {
    page += "<tr>";
    for (int c = 0; c < cols; ++c) page += "<td>cell " + std::to_string(r * cols + c);
  }
  return page;
}

class WebLayoutThreadTest : public ::testing::Test {
protected:
  void SetUp() override {
    slow_ = Write("slow.html", SlowPage(40, 10));
    small_ = Write("small.html", "<!DOCTYPE html><title>small</title><p id=p>A small page.");
    form_ = new TForm(owner_.get());
    form_->SetBounds(40, 40, 640, 480);
    browser_ = new TWebBrowser(form_);
    browser_->SetParent(form_);
    browser_->SetBounds(0, 0, 600, 400);
    form_->Show();
    windriver::Pump();
    browser_->OnDocumentComplete = [this](TObject*, const std::u16string&) {
      ++completed_;
      // What the client finds when it is told.
      TWebPage* page = browser_->View()->Page();
      layingOutAtComplete_ = page->LayingOut();
      lastCellAtComplete_ = page->BoxOf(page->Document()->Elements.back());
    };
    ticker_ = AllocateHWnd([this](TMessage& m) {
      if (m.Msg == WM_TIMER) ++ticks_;
      else m.Result = DefWindowProc(ticker_, m.Msg, m.WParam, m.LParam);
    });
    SetTimer(ticker_, 1, 5, nullptr);
  }
  void TearDown() override {
    KillTimer(ticker_, 1);
    DeallocateHWnd(ticker_);
    owner_.reset();
    windriver::Pump();
  }

  std::string Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_.file(name), std::ios::binary) << text;
    return net::PathToFileUrl(dir_.file(name));
  }
  TWebPage* Page() const { return browser_->View()->Page(); }
  bool LayingOut() const { return Page() && Page()->LayingOut(); }
  // Navigates to Url and runs the loop until its page is being laid out.
  bool StartOn(const std::string& url) {
    browser_->Navigate(Utf8ToUtf16(url));
    return PumpUntil([&] { return LayingOut() && Page()->Document()->Url == url; });
  }
  bool Complete(int before) {
    return PumpUntil([&] { return completed_ > before; });
  }

  testsupport::TempDir dir_;
  std::string slow_, small_;
  std::unique_ptr<TComponent> owner_ = std::make_unique<TComponent>(nullptr);
  TForm* form_ = nullptr;
  TWebBrowser* browser_ = nullptr;
  HWND ticker_ = nullptr;
  int ticks_ = 0, completed_ = 0;
  bool layingOutAtComplete_ = true;
  RECT lastCellAtComplete_{};
};

TEST_F(WebLayoutThreadTest, TheWindowThreadAnswersWhileAWorkerLaysTheSlowPageOut) {
  ASSERT_TRUE(StartOn(slow_));
  int before = ticks_;
  // The loop runs meanwhile: the timer keeps ticking and nothing is told yet.
  ASSERT_TRUE(PumpUntil([&] { return !LayingOut(); }));
  EXPECT_GE(ticks_ - before, 3);
  EXPECT_EQ(completed_, 0);
  // Told once the layout is the page's: the last cell has its box.
  ASSERT_TRUE(Complete(0));
  EXPECT_FALSE(layingOutAtComplete_);
  EXPECT_GT(lastCellAtComplete_.bottom, 0);
  // A resize lays it out again the same way, the old layout shown meanwhile.
  RECT shown = Page()->BoxOf(Page()->Document()->Elements.back());
  browser_->SetBounds(0, 0, 500, 380);
  windriver::Pump();
  EXPECT_TRUE(LayingOut());
  EXPECT_EQ(Page()->BoxOf(Page()->Document()->Elements.back()).bottom, shown.bottom);
  ASSERT_TRUE(PumpUntil([&] { return !LayingOut(); }));
  EXPECT_NE(Page()->BoxOf(Page()->Document()->Elements.back()).right, shown.right);
}

TEST_F(WebLayoutThreadTest, StopANewPageClosingAndFreeingDropTheLayoutUnderWay) {
  // Stop: the layout is dropped at once and the page is told complete without one.
  ASSERT_TRUE(StartOn(slow_));
  browser_->Stop();
  EXPECT_FALSE(LayingOut());
  ASSERT_TRUE(Complete(0));
  EXPECT_EQ(lastCellAtComplete_.bottom, 0);
  windriver::PumpFor(300);  // the dropped worker's notification changes nothing
  EXPECT_EQ(Page()->BoxOf(Page()->Document()->Elements.back()).bottom, 0);

  // A page that replaces it takes its place with its own layout.
  ASSERT_TRUE(StartOn(slow_));
  browser_->Navigate(Utf8ToUtf16(small_));
  ASSERT_TRUE(Complete(1));
  ASSERT_EQ(Page()->Document()->Url, small_);
  EXPECT_GT(lastCellAtComplete_.bottom, 0);

  // The page freed while its layout runs.
  {
    auto page = std::make_unique<TWebPage>(TWebDocument::FromHtml(SlowPage(40, 10), "http://h/"));
    page->StartLayout(600, 400, ticker_, WM_APP + 1);
    EXPECT_TRUE(page->LayingOut());
  }
  // The window closed while its layout runs.
  ASSERT_TRUE(StartOn(slow_));
  owner_.reset();
  windriver::PumpFor(300);
}

TEST(WebLayoutTime, ALayoutPastItsTimeGivesWayToANote) {
  // A page given no time is past it at the first look, however fast the machine.
  auto doc = TWebDocument::FromHtml(SlowPage(40, 10), "http://h/");
  TWebPage page(doc);
  page.LayoutSeconds = 0;
  page.Layout(800, 600);
  EXPECT_EQ(page.LayoutRefusal(), "page too complex: its layout takes too long");
  // The short note in its place: nothing of the page has a box, and it fits the viewport.
  EXPECT_EQ(page.BoxOf(doc->Elements.back()).bottom, 0);
  EXPECT_EQ(page.Height(), 600);
}

TEST(WebLayoutTime, ALayoutWaitingForAProcessorIsNotPastItsTime) {
  // The laying thread shares one processor with busy threads of this process, so the wall
  // clock runs many times faster than its own time: a page within its time of work is laid
  // out all the same, as it would be on an idle machine.
  const std::string html = SlowPage(12, 10);
  // The page's time: four times what it takes on its own, whole seconds. A budget cut
  // close to its own time fails on a slow build at load (a sanitizer build took 27 s of wall
  // for it), where switching among the busy threads adds to the layout's own time.
  int budget = 1;
  double took = 0;
  {
    TWebPage alone(TWebDocument::FromHtml(html, "http://h/"));
    alone.LayoutSeconds = 60;
    timespec a{}, b{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &a);
    alone.Layout(800, 600);
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &b);
    ASSERT_EQ(alone.LayoutRefusal(), "");
    took = double(b.tv_sec - a.tv_sec) + double(b.tv_nsec - a.tv_nsec) / 1e9;
    budget = std::max(1, int(std::ceil(4 * took)));
  }
  cpu_set_t all, one;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  CPU_ZERO(&one);
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &all)) {
      CPU_SET(c, &one);
      break;
    }
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);  // this thread; the spinners inherit it
  std::atomic<bool> done{false};
  // Enough busy threads that the wall clock runs about three budgets while the layout takes
  // its own time: a slow build's layout needs fewer of them than the release build's, whose
  // budget of one whole second is many times its layout (each spinner costs the layout's time).
  const int spinnerCount = std::min(24, int(std::ceil(3 * budget / std::max(took, 1e-3))));
  std::vector<std::thread> spinners;
  for (int i = 0; i < spinnerCount; ++i)
    spinners.emplace_back([&done] {
      while (!done.load(std::memory_order_relaxed)) {
      }
    });
  auto doc = TWebDocument::FromHtml(html, "http://h/");
  TWebPage page(doc);
  page.LayoutSeconds = budget;
  const auto t0 = std::chrono::steady_clock::now();
  page.Layout(800, 600);
  const auto wall = std::chrono::steady_clock::now() - t0;
  done = true;
  for (auto& t : spinners) t.join();
  sched_setaffinity(0, sizeof all, &all);
  std::printf("layout alone %.3f s of CPU, budget %d s, %d busy threads, %.3f s of wall beside them\n", took, budget,
              spinnerCount, std::chrono::duration<double>(wall).count());
  // The starving did happen (a lower bound on the wall clock), and the page was laid out.
  EXPECT_GT(wall, std::chrono::seconds(budget));
  EXPECT_EQ(page.LayoutRefusal(), "");
  EXPECT_GT(page.BoxOf(doc->Elements.back()).bottom, 0);
}

}  // namespace
