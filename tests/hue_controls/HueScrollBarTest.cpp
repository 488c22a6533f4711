/*
 * Drives a scroll bar through simulated mouse, wheel, keyboard and window messages and checks its
 * geometry, events and painting. The tests build a form with one bar, whose handlers append scroll
 * events, parent messages and change counts to shared logs; a test clears the logs it cares about
 * before the step it checks. Auto-repeat is run by calling the timer's handler directly, so no
 * test waits for real time. Painting is checked against stored images, by counting or comparing
 * pixels, or through a fake theme provider that records the parts drawn.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <memory>
#include <string>
#include <vector>

#include "hue/controls/HueHintWnd.h"
#include "hue/controls/HueImgFrm.h"
#include "hue/controls/HueScrollBar.h"
#include "platform/gui/WindowDriver.h"
#include "platform/gui/WinGdi.h"
#include "tests/platform/gui/Golden.h"

namespace {

// The driver's input, each step pumped so the bar has seen it on return.
namespace sdrv {
void MouseMove(HWND h, POINT p) {
  windriver::MouseMove(h, p);
  windriver::Pump();
}
void MouseDown(HWND h, POINT p) {
  windriver::MouseDown(h, p);
  windriver::Pump();
}
void MouseUp(HWND h, POINT p) {
  windriver::MouseUp(h, p);
  windriver::Pump();
}
// Click and Drag pump only once here, after the whole gesture. Tests that check the state between
// press and release use MouseDown, MouseMove and MouseUp instead.
void Click(HWND h, POINT p) {
  windriver::Click(h, p);
  windriver::Pump();
}
void Drag(HWND h, POINT a, POINT b) {
  windriver::Drag(h, a, b);
  windriver::Pump();
}
void Wheel(HWND h, POINT p, int delta) {
  windriver::Wheel(h, p, delta);
  windriver::Pump();
}
void PressKey(HWND h, UINT vk) {
  windriver::PressKey(h, vk);
  windriver::Pump();
}
}  // namespace sdrv

struct ScrollEventLog {
  THueScrollCode code;
  // The position as the event carried it, which can differ from what the bar then takes:
  // SetPosition(150) logs 150 while the bar stops at 100.
  int pos;
};

// A form with one bar; the form's WM_HSCROLL / WM_VSCROLL and the bar's events are logged.
struct ScrollForm {
  // The handlers capture this, so the struct must stay at one address; the unique_ptr member rules
  // out copying it. The form is passed to the bar as its owner, and bar is a plain pointer that is
  // not deleted here.
  explicit ScrollForm(TScrollBarKind kind = sbHorizontal, int length = 200) {
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(60, 60, 320, 260);
    bar = new THueScrollBar(form.get());
    bar->SetParent(form.get());
    bar->SetKind(kind);
    if (kind == sbHorizontal) bar->SetBounds(10, 10, length, 16);
    else bar->SetBounds(10, 10, 16, length);
    // Both arguments come by reference, so a handler can alter them. The log takes a copy of pos,
    // which keeps the value asked for at that moment.
    bar->OnScroll = [this](TObject*, THueScrollCode code, int& pos, bool& doChange) {
      scrolls.push_back({code, pos});
      if (refuse) doChange = false;
    };
    bar->OnChange = [this](TObject*) { ++changes; };
    auto old = form->WindowProc;
    // Wraps the form's window procedure: scroll messages are logged and then still passed on, so
    // the form behaves as it would without the log.
    form->WindowProc = [this, old](TMessage& m) {
      if (m.Msg == WM_HSCROLL || m.Msg == WM_VSCROLL) parentScrolls.push_back(m);
      old(m);
    };
    form->Show();
    windriver::Pump();
  }
  // The wheel setting belongs to the system and not to the form, so it goes back to 3 lines after
  // every test; otherwise the values from the wheel test would leak into later ones.
  ~ScrollForm() { SystemParametersInfo(SPI_SETWHEELSCROLLLINES, 3, nullptr, 0); }
  HWND h() { return bar->Handle(); }
  // The middle of the bar's cross size at a point along it.
  POINT At(int along) { return bar->Kind() == sbHorizontal ? POINT{along, 8} : POINT{8, along}; }
  // Runs one auto-repeat by calling the handler directly. It does not look at Enabled, so tests
  // that care whether the repeat is running check the timer separately.
  void Tick() { bar->RepeatTimer()->OnTimer()(bar->RepeatTimer()); }
  std::vector<THueScrollCode> Codes() const {
    std::vector<THueScrollCode> r;
    for (auto& s : scrolls) r.push_back(s.code);
    return r;
  }
  std::unique_ptr<TForm> form;
  THueScrollBar* bar;
  std::vector<ScrollEventLog> scrolls;
  std::vector<TMessage> parentScrolls;
  int changes = 0;
  bool refuse = false;
};

TEST(HueScrollBar, GeometryTable) {
  // The expected numbers follow from a range that counts both ends, 0..100 being 101 positions.
  // With two arrows of 16 the track is 168 long, and 168 * 14 / 101 = 23.3 gives a thumb of 23.
  // Without the left arrow the track is 184, and 25.5 rounds up to 26. A result under MinThumbSize
  // becomes 4, as in the tiny page case.
  struct Case {
    const char* what;
    int length;
    bool left, right, secondary;
    int page, max, position;
    THueScrollThumbMode mode;
    // The offset counts from the bar's start, arrows included. The thumb can travel 168 - 23 = 145
    // pixels over 100 - 14 + 1 = 87 positions, so position 50 lies 145 * 50 / 87 = 83 pixels past
    // the arrow. Positions above 87 share the last place, 16 + 145 = 161. On a bar too short for
    // its arrows they shrink to equal shares and the thumb is 0.
    int button, thumb, offset;
  };
  // Button size 16 (not from the metrics), range 0..max, MinThumbSize 4.
  const Case cases[] = {
      {"start", 200, true, true, false, 14, 100, 0, etmAuto, 16, 23, 16},
      {"middle", 200, true, true, false, 14, 100, 50, etmAuto, 16, 23, 16 + 83},
      {"end", 200, true, true, false, 14, 100, 100, etmAuto, 16, 23, 200 - 16 - 23},
      {"secondary", 200, true, true, true, 14, 100, 0, etmAuto, 16, 19, 32},
      {"no left arrows", 200, false, true, false, 14, 100, 0, etmAuto, 16, 26, 0},
      {"fixed thumb", 200, true, true, false, 14, 100, 50, etmFixed, 16, 30, 16 + 79},
      {"page fills", 200, true, true, false, 200, 100, 40, etmAuto, 16, 168, 16},
      {"short bar", 20, true, true, false, 14, 100, 50, etmAuto, 10, 0, 10},
      {"short, secondary", 40, true, true, true, 14, 100, 50, etmAuto, 10, 0, 20},
      {"tiny page", 200, true, true, false, 1, 1000, 500, etmAuto, 16, 4, 16 + 82},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ScrollForm f(sbHorizontal, k.length);
    THueScrollBar* b = f.bar;
    // System metrics go off before the sizes are set, so that the button size of 16 is the test's
    // own and not the system's.
    b->SetUseSystemMetrics(false);
    b->SetButtonSize(16);
    b->SetShowLeftArrows(k.left);
    b->SetShowRightArrows(k.right);
    b->SetSecondaryButtons(k.secondary);
    b->SetMax(k.max);
    b->SetPage(k.page);
    b->SetThumbSize(30);
    b->SetThumbMode(k.mode);
    // Position comes after the range, because it is clamped to the current one: 500 set while Max
    // was still 100 would end up as 100.
    b->SetPosition(k.position);
    EXPECT_EQ(b->GetButtonSize(), k.button);
    EXPECT_EQ(b->CurrentThumbSize(), k.thumb);
    EXPECT_EQ(b->ThumbOffset(), k.offset);
    // The thumb's top is at most Max - Page + 1.
    if (k.thumb > 0 && k.page < k.max) {
      // Converting back loses up to a position in rounding: offset 83 gives 83 * 87 / 145 = 49.8.
      // In the tiny page case one pixel spans about six positions, and the tolerance of 1 holds
      // only because 500 falls on exactly 82 pixels.
      EXPECT_NEAR(b->PosFromThumbOffset(b->ThumbOffset()), std::min(k.position, k.max - k.page + 1), 1);
    }
  }
}

TEST(HueScrollBar, PageCoveringTheRangeDisablesArrowsAndDrag) {
  ScrollForm f;
  // A page of 101 covers all positions of 0..100, which leaves nothing to scroll to.
  f.bar->SetPage(101);
  EXPECT_FALSE(f.bar->CanScrollUp());
  EXPECT_FALSE(f.bar->CanScrollDown());
  // The position can still be set from code; only the user's input is blocked.
  f.bar->SetPosition(50);
  f.scrolls.clear();
  // Neither arrow nor the thumb starts a press.
  sdrv::Click(f.h(), f.At(5));
  sdrv::Click(f.h(), f.At(195));
  sdrv::Drag(f.h(), f.At(100), f.At(150));
  EXPECT_TRUE(f.scrolls.empty());
  EXPECT_TRUE(f.parentScrolls.empty());
  EXPECT_EQ(f.bar->Position(), 50);
  // NoDisableButtons: the arrows report with the unchanged position.
  f.bar->SetNoDisableButtons(true);
  sdrv::Click(f.h(), f.At(5));
  ASSERT_FALSE(f.scrolls.empty());
  EXPECT_EQ(f.scrolls.front().code, sccLineUp);
  // The event carries the position the step asks for, 50 - 1.
  EXPECT_EQ(f.scrolls.front().pos, 49);
}

TEST(HueScrollBar, ArrowStepsAtOnceAndRepeatsWhileThePointerStays) {
  ScrollForm f;
  f.bar->SetPosition(50);
  f.scrolls.clear();
  sdrv::MouseMove(f.h(), f.At(5));
  sdrv::MouseDown(f.h(), f.At(5));
  EXPECT_EQ(f.bar->Position(), 49);
  // The count runs from the form's construction, so it also covers the SetPosition above, which
  // fires no OnChange.
  EXPECT_EQ(f.changes, 1);
  EXPECT_TRUE(f.bar->RepeatTimer()->Enabled());
  EXPECT_EQ(f.bar->RepeatTimer()->Interval(), 500u);  // keyboard delay 1
  // The first tick ends the long initial delay: it steps once more and switches the timer to the
  // short repeat interval.
  f.Tick();
  EXPECT_EQ(f.bar->RepeatTimer()->Interval(), 31u);  // keyboard speed 31
  EXPECT_EQ(f.bar->Position(), 48);
  EXPECT_EQ(f.changes, 1);  // repeats fire no OnChange
  // Off the arrow the repeat stops; back on it, it runs again.
  sdrv::MouseMove(f.h(), f.At(100));
  EXPECT_FALSE(f.bar->RepeatTimer()->Enabled());
  // Coming back only restarts the timer. It makes no step of its own, which is why the codes below
  // hold just two line steps.
  sdrv::MouseMove(f.h(), f.At(6));
  EXPECT_TRUE(f.bar->RepeatTimer()->Enabled());
  sdrv::MouseUp(f.h(), f.At(6));
  EXPECT_FALSE(f.bar->RepeatTimer()->Enabled());
  // Each step that moves the bar logs two events, its own code and then sccPosition. The release
  // adds sccEndScroll.
  EXPECT_EQ(f.Codes(), (std::vector<THueScrollCode>{sccLineUp, sccPosition, sccLineUp, sccPosition, sccEndScroll}));
  EXPECT_EQ(f.changes, 2);  // the release
}

TEST(HueScrollBar, TrackPressRepeatsOnlyOverItsPart) {
  ScrollForm f;
  f.bar->SetPosition(0);
  // The thumb sits at 16..39; press the track after it.
  sdrv::MouseMove(f.h(), f.At(180));
  sdrv::MouseDown(f.h(), f.At(180));
  EXPECT_EQ(f.bar->Position(), 14);
  f.Tick();
  EXPECT_EQ(f.bar->Position(), 28);
  // Page on until the thumb reaches the pointer.
  for (int i = 0; i < 10 && f.bar->HitTest(180, 8) != sbpThumb; ++i) f.Tick();
  const int before = f.bar->Position();
  ASSERT_EQ(f.bar->HitTest(180, 8), sbpThumb);
  f.scrolls.clear();
  // With the thumb under the pointer a tick still reports sccPageDown, but with the unchanged
  // position and without the sccPosition that follows a real move.
  f.Tick();
  EXPECT_EQ(f.bar->Position(), before);
  ASSERT_EQ(f.scrolls.size(), 1u);
  EXPECT_EQ(f.scrolls[0].code, sccPageDown);
  EXPECT_EQ(f.scrolls[0].pos, before);
  sdrv::MouseUp(f.h(), f.At(180));
}

TEST(HueScrollBar, ThumbDragSendsThumbPositionAndSnapsBack) {
  for (TScrollBarKind kind : {sbHorizontal, sbVertical}) {
    ScrollForm f(kind);
    f.bar->SetPosition(0);
    f.scrolls.clear();
    // Grab the thumb (16..39) in its middle.
    sdrv::MouseMove(f.h(), f.At(20));
    sdrv::MouseDown(f.h(), f.At(20));
    // The thumb moves by the pointer's travel since the grab: 83 pixels are 83 * 87 / 145 = 49.8,
    // so position 50.
    sdrv::MouseMove(f.h(), f.At(20 + 83));
    ASSERT_EQ(f.parentScrolls.size(), 1u);
    // A reference into the log, so read it before the next mouse step: another message can make
    // the vector reallocate.
    const TMessage& m = f.parentScrolls[0];
    EXPECT_EQ(m.Msg, kind == sbHorizontal ? UINT(WM_HSCROLL) : UINT(WM_VSCROLL));
    EXPECT_EQ(LOWORD(m.WParam), SB_THUMBPOSITION);
    EXPECT_EQ(HIWORD(m.WParam), 50);
    EXPECT_EQ(reinterpret_cast<HWND>(m.LParam), f.h());
    EXPECT_EQ(f.scrolls.back().code, sccTrack);
    EXPECT_EQ(f.scrolls.back().pos, 50);
    EXPECT_EQ(f.bar->Position(), 0);  // not moved during the drag
    SCROLLINFO si;
    si.fMask = SIF_TRACKPOS | SIF_POS;
    EXPECT_EQ(SendMessage(f.h(), SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(&si)), -1);
    // During the drag the two positions differ: nTrackPos follows the thumb, while nPos stays at
    // the last accepted value until the release.
    EXPECT_EQ(si.nTrackPos, 50);
    EXPECT_EQ(si.nPos, 0);
    // More than half the length beyond the end: back to the grab.
    sdrv::MouseMove(f.h(), f.At(200 + 101));
    EXPECT_EQ(f.bar->ThumbOffset(), 16);
    // Back inside: the drag resumes.
    sdrv::MouseMove(f.h(), f.At(20 + 83));
    EXPECT_EQ(f.bar->ThumbOffset(), 99);
    f.changes = 0;
    f.scrolls.clear();
    sdrv::MouseUp(f.h(), f.At(20 + 83));
    // The release takes over the tracked position and logs sccPosition twice, with no sccEndScroll
    // as there is after an arrow press.
    EXPECT_EQ(f.Codes(), (std::vector<THueScrollCode>{sccPosition, sccPosition}));
    EXPECT_EQ(f.bar->Position(), 50);
    EXPECT_EQ(f.changes, 1);
  }
}

TEST(HueScrollBar, KeyboardTable) {
  ScrollForm f;
  f.bar->SetPosition(50);
  f.bar->SetFocus();
  windriver::Pump();
  struct Key {
    UINT vk;
    THueScrollCode code;
    int pos;
  };
  // The rows run in order on one bar, so each expected position builds on the row before: 50, 36,
  // 50, 100, 0, 1, 2, 1, 0. Moving or adding a row changes those after it. End goes to Max itself,
  // not to the last thumb position 87.
  const Key keys[] = {{VK_PRIOR, sccPageUp, 36}, {VK_NEXT, sccPageDown, 50}, {VK_END, sccBottom, 100},
                      {VK_HOME, sccTop, 0},      {VK_RIGHT, sccLineDown, 1}, {VK_DOWN, sccLineDown, 2},
                      {VK_LEFT, sccLineUp, 1},   {VK_UP, sccLineUp, 0}};
  for (const Key& k : keys) {
    f.scrolls.clear();
    f.changes = 0;
    sdrv::PressKey(f.h(), k.vk);
    ASSERT_FALSE(f.scrolls.empty()) << k.vk;
    EXPECT_EQ(f.scrolls[0].code, k.code) << k.vk;
    EXPECT_EQ(f.bar->Position(), k.pos) << k.vk;
    EXPECT_EQ(f.changes, 1) << k.vk;
  }
  // At Min, Up reports but changes nothing; a letter reports nothing.
  f.scrolls.clear();
  f.changes = 0;
  sdrv::PressKey(f.h(), VK_UP);
  sdrv::PressKey(f.h(), 'A');
  // A step that cannot move logs only its own code, so the missing sccPosition shows that the
  // position was left alone.
  EXPECT_EQ(f.Codes(), (std::vector<THueScrollCode>{sccLineUp}));
  EXPECT_EQ(f.changes, 0);
}

TEST(HueScrollBar, WheelStepsLinesOrPages) {
  ScrollForm f;
  f.bar->SetPosition(50);
  f.scrolls.clear();
  SystemParametersInfo(SPI_SETWHEELSCROLLLINES, 3, nullptr, 0);
  // One notch towards the user is -120. With 3 lines per notch it makes three single steps, 50 to
  // 53, and one sccEndScroll closes the whole notch.
  sdrv::Wheel(f.h(), f.At(100), -120);
  EXPECT_EQ(f.Codes(),
            (std::vector<THueScrollCode>{sccLineDown, sccPosition, sccLineDown, sccPosition, sccLineDown, sccPosition,
                                         sccEndScroll}));
  EXPECT_EQ(f.bar->Position(), 53);
  EXPECT_EQ(f.changes, 0);
  // 121 lines and the one-screen setting would divide by zero: a page per notch.
  for (UINT lines : {121u, WHEEL_PAGESCROLL}) {
    f.bar->SetPosition(50);
    f.scrolls.clear();
    SystemParametersInfo(SPI_SETWHEELSCROLLLINES, lines, nullptr, 0);
    sdrv::Wheel(f.h(), f.At(100), 120);
    EXPECT_EQ(f.bar->Position(), 36);
    ASSERT_FALSE(f.scrolls.empty());
    EXPECT_EQ(f.scrolls[0].code, sccPageUp);
    EXPECT_EQ(f.scrolls.back().code, sccEndScroll);
  }
}

TEST(HueScrollBar, PositionOutsideTheRangeIsClampedButReportedAsAsked) {
  ScrollForm f;
  f.bar->SetPosition(150);
  EXPECT_EQ(f.bar->Position(), 100);
  // Nothing was cleared before, so a single entry also shows that building the form logs no scroll
  // event.
  ASSERT_EQ(f.scrolls.size(), 1u);
  EXPECT_EQ(f.scrolls[0].code, sccPosition);
  EXPECT_EQ(f.scrolls[0].pos, 150);
  f.bar->SetPosition(-5);
  EXPECT_EQ(f.bar->Position(), 0);
  EXPECT_EQ(f.scrolls.back().pos, -5);
  // A smaller Max moves the position and clamps the page.
  f.bar->SetPosition(90);
  // The new range 0..10 has 11 positions, so position 90 drops to 10 and the page of 14 to 11.
  f.bar->SetMax(10);
  EXPECT_EQ(f.bar->Position(), 10);
  EXPECT_EQ(f.bar->Page(), 11);
}

TEST(HueScrollBar, ScrollInfoMessages) {
  ScrollForm f;
  f.bar->SetPosition(40);
  f.scrolls.clear();
  // Fills all the fields whatever the mask says, so a call also shows that the bar leaves values
  // alone whose mask bit is not set. It returns the bar's position after the message.
  const auto set = [&](UINT mask, int nMin, int nMax, UINT page, int pos, UINT size = sizeof(SCROLLINFO)) {
    SCROLLINFO si;
    si.cbSize = size;
    si.fMask = mask;
    si.nMin = nMin;
    si.nMax = nMax;
    si.nPage = page;
    si.nPos = pos;
    return SendMessage(f.h(), SBM_SETSCROLLINFO, 1, reinterpret_cast<LPARAM>(&si));
  };
  // The size checks below use 27 as one byte too small, which only holds while the structure is 28
  // bytes, seven fields of four.
  ASSERT_EQ(sizeof(SCROLLINFO), 28u);
  EXPECT_EQ(set(SIF_ALL, 0, 10, 2, 5, 27), 40);  // too small
  EXPECT_EQ(set(SIF_RANGE, 50, 60, 0, 0), 40);  // excludes the position
  EXPECT_EQ(set(SIF_RANGE | SIF_POS, 10, 5, 0, 7), 40);  // nMax < nMin
  EXPECT_EQ(set(SIF_POS, 0, 0, 0, 300), 40);  // outside the range
  // The four calls above must be refused as a whole: range and page are still the initial ones.
  EXPECT_EQ(f.bar->Min(), 0);
  EXPECT_EQ(f.bar->Max(), 100);
  EXPECT_EQ(f.bar->Page(), 14);
  // A position outside the range is refused when sent alone, but together with a valid new range
  // it is accepted and becomes nMax, here 99 to 20.
  EXPECT_EQ(set(SIF_RANGE | SIF_POS | SIF_PAGE, 10, 20, 3, 99), 20);  // pos outside: nMax
  EXPECT_EQ(f.bar->Min(), 10);
  EXPECT_EQ(f.bar->Page(), 3);
  EXPECT_EQ(set(SIF_PAGE, 0, 0, 5, 0), 20);
  EXPECT_EQ(f.bar->Page(), 5);
  EXPECT_TRUE(f.scrolls.empty());  // never fires events
  SCROLLINFO si;
  si.cbSize = 27;
  si.fMask = SIF_ALL;
  // The answer is 0 when the structure is too small and -1 when it was filled.
  EXPECT_EQ(SendMessage(f.h(), SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(&si)), 0);
  si.cbSize = 28;
  EXPECT_EQ(SendMessage(f.h(), SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(&si)), -1);
  EXPECT_EQ(si.nMin, 10);
  EXPECT_EQ(si.nMax, 20);
  EXPECT_EQ(si.nPage, 5u);
  EXPECT_EQ(si.nPos, 20);
}

TEST(HueScrollBar, StylesObject) {
  ScrollForm f;
  TForm owner(nullptr);
  try {
    THueScrollBarStyles bad(nullptr, &owner);
    // FAIL returns from the test and throws no Exception, so the catch below cannot mistake it for
    // the expected error.
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message, "No scrollbar specified when attempting to create THueScrollBarStyles instance");
  }
  EXPECT_THROW(THueScrollBarStyles(f.bar, nullptr), Exception);
  auto* other = new THueScrollBar(f.form.get());
  // Each object forwards to its own bar, so Assign from a to b really copies settings from one bar
  // to the other.
  THueScrollBarStyles a(f.bar, f.form.get()), b(other, f.form.get());
  // Every forwarded property of the source changed from its initial value.
  a.SetActiveFlat(true);
  a.SetBlendBackground(false);
  a.SetColor(clRed);
  a.SetFlat(false);
  a.SetMinThumbSize(9);
  a.SetOwnerDraw(true);
  a.SetSecondaryButtons(true);
  a.SetSecondBtnKind(sbkPage);
  a.SetShowTrackHint(true);
  a.SetThumbMode(etmFixed);
  // Both bars leave the system metrics before the thumb size is set or copied, so that 33 is a
  // value of their own on either side.
  f.bar->SetUseSystemMetrics(false);
  a.SetThumbSize(33);
  // ... and some that Assign must not copy.
  a.SetNoDisableButtons(true);
  a.SetDrawBars(false);
  a.SetArrowColor(clLime);
  a.SetShowLeftArrows(false);
  other->SetUseSystemMetrics(false);
  b.Assign(&a);
  EXPECT_TRUE(b.ActiveFlat());
  EXPECT_FALSE(b.BlendBackground());
  EXPECT_EQ(b.Color(), clRed);
  EXPECT_FALSE(b.Flat());
  EXPECT_EQ(b.MinThumbSize(), 9);
  EXPECT_TRUE(b.OwnerDraw());
  EXPECT_TRUE(b.SecondaryButtons());
  EXPECT_EQ(b.SecondBtnKind(), sbkPage);
  EXPECT_TRUE(b.ShowTrackHint());
  EXPECT_EQ(b.ThumbMode(), etmFixed);
  EXPECT_EQ(b.ThumbSize(), 33);
  // These four still have the initial values of the second bar, although the source was changed in
  // each of them.
  EXPECT_FALSE(b.NoDisableButtons());
  EXPECT_TRUE(b.DrawBars());
  EXPECT_EQ(b.ArrowColor(), clBtnText);
  EXPECT_TRUE(b.ShowLeftArrows());
  // Width: with system metrics the value is dropped, but OnChange fires.
  int changes = 0;
  b.OnChange = [&](TObject*) { ++changes; };
  b.SetUseSystemMetrics(true);
  b.SetWidth(30);
  EXPECT_EQ(b.Width(), 16);
  b.SetUseSystemMetrics(false);
  b.SetWidth(30);
  // Width means the size across the bar, so on a horizontal bar it ends up as the control's
  // Height.
  EXPECT_EQ(other->Height(), 30);
  // One OnChange for each of the four setter calls, including the SetWidth whose value was
  // dropped.
  EXPECT_EQ(changes, 4);
}

TEST(HueScrollBar, TrackHintSitsAboveTheThumbInsideTheDesktop) {
  for (bool nearCorner : {false, true}) {
    ScrollForm f(sbVertical);
    if (nearCorner) f.form->SetBounds(0, 0, 320, 260);
    windriver::Pump();
    f.bar->ShowTrackHint = true;
    f.bar->OnScrollHintNeeded = [](TObject*, int pos, THueFString& hint) {
      hint = u"Line " + std::u16string(1, static_cast<char16_t>(u'0' + pos / 10));
    };
    sdrv::MouseMove(f.h(), f.At(20));
    sdrv::MouseDown(f.h(), f.At(20));
    sdrv::MouseMove(f.h(), f.At(60));
    THueHintWindow* hint = f.bar->TrackHintWindow();
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->WideCaption().substr(0, 5), u"Line ");
    RECT r;
    GetWindowRect(hint->Handle(), &r);
    // Two pixels left of the bar and two above the thumb, in screen coordinates because the hint
    // is a window of its own.
    const POINT anchor = f.bar->ClientToScreen(POINT{-2, f.bar->ThumbOffset() - 2});
    const RECT desk = Screen->DesktopRect();
    if (!nearCorner) {
      EXPECT_EQ(r.right, anchor.x - 1);
      EXPECT_LE(r.top, anchor.y);
    } else {
      // With the form in the corner there is no room to the left of the bar, so the hint stops at
      // the desktop's edge instead of ending at the anchor.
      EXPECT_EQ(r.left, desk.left);  // pushed right into the desktop
      EXPECT_GE(r.top, desk.top);
    }
    sdrv::MouseUp(f.h(), f.At(60));
    // The release takes the hint window away, so the pointer fetched above must not be used from
    // here on.
    EXPECT_EQ(f.bar->TrackHintWindow(), nullptr);
  }
}

// ---------------------------------------------------------------------------------
// Painting

HBITMAP ScrollShotOf(THueScrollBar* bar) {
  bar->Repaint();
  return windriver::Capture(bar->Handle());
}

void ExpectScrollGolden(THueScrollBar* bar, const std::string& name) {
  HBITMAP shot = ScrollShotOf(bar);
  // This leaves only the helper, not the test that called it, so later images are still compared.
  // The match below uses EXPECT so that the bitmap is deleted even when it fails.
  ASSERT_TRUE(shot);
  EXPECT_TRUE(goldens::Matches(shot, name));
  DeleteObject(shot);
}

TEST(HueScrollBar, PaintingGoldens) {
  {
    ScrollForm f;
    f.bar->SetPosition(30);
    f.bar->SetFlat(false);
    ExpectScrollGolden(f.bar, "hue_scrollbar_classic");
    f.bar->SetFlat(true);
    ExpectScrollGolden(f.bar, "hue_scrollbar_flat");
    sdrv::MouseMove(f.h(), f.At(195));
    ExpectScrollGolden(f.bar, "hue_scrollbar_flat_hot_arrow");
    // At position 30 the thumb starts at 16 + 145 * 30 / 87 = 66 and ends at 89, so 70 hits it. A
    // change to the position or the metrics would move it away from this point.
    sdrv::MouseDown(f.h(), f.At(70));  // on the thumb
    ExpectScrollGolden(f.bar, "hue_scrollbar_thumb_pressed");
    sdrv::MouseUp(f.h(), f.At(70));
    f.bar->SetEnabled(false);
    ExpectScrollGolden(f.bar, "hue_scrollbar_disabled");
  }
  for (THueSecButtonsKind kind : {sbkOpposite, sbkPage, sbkCustom}) {
    ScrollForm f(sbVertical, 160);
    f.bar->SetSecondaryButtons(true);
    f.bar->SetSecondBtnKind(kind);
    f.bar->SetPosition(40);
    f.bar->SetFlat(false);
    // The image name ends in the enum's number, so reordering THueSecButtonsKind would compare
    // against the wrong images.
    ExpectScrollGolden(f.bar, "hue_scrollbar_secondary_" + std::to_string(static_cast<int>(kind)));
  }
}

TEST(HueScrollBar, GripLinesOnlyOnThumbsAbove14Pixels) {
  // Paints a bar with a fixed thumb of the given size and counts the pixels in the bar colour.
  // Pure red appears nowhere else on the bar, as the count of 0 for the smaller thumb shows.
  const auto lines = [](int thumb) {
    ScrollForm f;
    f.bar->SetUseSystemMetrics(false);
    f.bar->SetThumbSize(thumb);
    f.bar->SetThumbMode(etmFixed);
    f.bar->SetBarColor(RGB(255, 0, 0));
    f.bar->SetPosition(50);
    HBITMAP shot = ScrollShotOf(f.bar);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, shot);
    int red = 0;
    for (int x = 0; x < 200; ++x)
      for (int y = 0; y < 16; ++y) red += GetPixel(dc, x, y) == RGB(255, 0, 0);
    // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(shot);
    return red;
  };
  EXPECT_EQ(lines(14), 0);
  // Four lines from 2 + 1 inset to 16 - 3: ten pixels each.
  EXPECT_EQ(lines(15), 40);
}

TEST(HueScrollBar, OwnerDrawClearingDefaultDrawAndImageFormLook) {
  ScrollForm f;
  f.bar->SetPosition(30);
  f.bar->SetOwnerDraw(true);
  std::vector<THueScrollBarPart> parts;
  f.bar->OnDrawPart = [&](TObject*, TCanvas* canvas, RECT r, THueScrollBarPart part, bool, bool, bool,
                          bool& defaultDraw) {
    parts.push_back(part);
    if (part == sbpThumb) {
      canvas->Brush()->SetColor(RGB(0, 0, 255));
      canvas->FillRect(r);
      // Only the thumb replaces the default drawing; for the other parts the handler just records
      // the call.
      defaultDraw = false;
    }
  };
  ExpectScrollGolden(f.bar, "hue_scrollbar_owner_draw");
  // Both arrows are drawn first, then the track and thumb from start to end. The list must hold
  // exactly one paint pass, so nothing may pump between setting the handler and taking the shot.
  EXPECT_EQ(parts,
            (std::vector<THueScrollBarPart>{sbpFirstArrow, sbpLastArrow, sbpTrackBefore, sbpThumb, sbpTrackAfter}));
}

TEST(HueScrollBar, ImageFormShowsThroughTheTrackAndButtons) {
  ScrollForm f;
  THueImageForm imf(f.form.get());
  imf.SetBackgroundType(bgtHorzGradient);
  imf.SetGradientStartColor(RGB(255, 230, 160));
  imf.SetGradientEndColor(RGB(120, 200, 120));
  f.bar->SetPosition(30);
  f.bar->SetDrawArrowFrames(true);
  f.bar->SetImageForm(&imf);
  windriver::Pump();
  ExpectScrollGolden(f.bar, "hue_scrollbar_image_form");
  // The image form is a local declared after the form, so it is destroyed first. Unlinking it here
  // keeps the bar from pointing to a dead object.
  f.bar->SetImageForm(nullptr);
}

TEST(HueScrollBar, TwoBarsShareTheFirstBarsPattern) {
  ScrollForm f;
  ASSERT_NE(TCustomElScrollBar::BlendPattern(), nullptr);
  // The pattern is shared by all bars, and whether this one made it depends on what ran before.
  // The colour check at the end therefore applies only if it did.
  const bool firstMade = f.bar->MadeBlendPattern();
  auto* second = new THueScrollBar(f.form.get());
  second->SetParent(f.form.get());
  second->SetBounds(10, 40, 200, 16);
  second->SetColor(RGB(200, 60, 60));
  EXPECT_FALSE(second->MadeBlendPattern());
  // Set after the second bar has its colour, so the pattern must follow its maker and not the bar
  // changed last.
  f.bar->SetColor(RGB(60, 60, 200));
  f.bar->SetSystemBkColor(false);
  second->SetSystemBkColor(false);
  f.bar->SetPosition(30);
  second->SetPosition(30);
  windriver::Pump();
  HBITMAP shot = windriver::Capture(f.form->Handle());
  ASSERT_TRUE(shot);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, shot);
  // Both tracks show the same pattern pixels, whatever the second bar's colour.
  POINT a = f.bar->ClientToScreen(POINT{150, 4}), b = second->ClientToScreen(POINT{150, 4});
  RECT wr;
  GetWindowRect(f.form->Handle(), &wr);
  for (int dx = 0; dx < 4; ++dx)
    EXPECT_EQ(GetPixel(dc, a.x - wr.left + dx, a.y - wr.top), GetPixel(dc, b.x - wr.left + dx, b.y - wr.top));
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(shot);
  if (firstMade) {
    // The maker's colour is in the pattern.
    const TBitmap* p = TCustomElScrollBar::BlendPattern();
    EXPECT_EQ(const_cast<TBitmap*>(p)->Canvas()->Pixel(1, 0), RGB(60, 60, 200));
  }
  HBITMAP own = windriver::Capture(second->Handle());
  EXPECT_TRUE(goldens::Matches(own, "hue_scrollbar_blend_second"));
  DeleteObject(own);
}

}  // namespace

namespace {

// Opens a handle for every class and records the scroll-bar parts drawn.
class ScrollThemes : public ThemeProvider {
public:
  BOOL IsThemeActive() override { return 1; }
  HTHEME OpenThemeData(HWND, const std::u16string& classList) override {
    classes.push_back(classList);
    // The name was just added, so the first handle is 0x3001. Handles are never null, which would
    // mean no theme, and differ for each call; they are only tokens, so closing them has nothing
    // to release.
    return reinterpret_cast<HTHEME>(static_cast<std::uintptr_t>(0x3000 + classes.size()));
  }
  HRESULT CloseThemeData(HTHEME) override { return S_OK; }
  // Records part and state in call order and paints nothing, so the tests compare the sequence
  // instead of pixels.
  HRESULT DrawThemeBackground(HTHEME, HDC, int part, int state, const RECT*, const RECT*) override {
    drawn.push_back({part, state});
    return S_OK;
  }
  HRESULT GetThemePartSize(HTHEME, HDC, int, int, const RECT*, THEMESIZE, SIZE* size) override {
    // Width and height differ from each other and from the usual 16, so a test can tell which one
    // the bar took.
    size->cx = 17;
    size->cy = 15;
    return S_OK;
  }
  std::vector<std::u16string> classes;
  std::vector<std::pair<int, int>> drawn;
};

TEST(HueScrollBar, ThemedPartsAndStates) {
  ScrollThemes themes;
  ThemeProvider* previous = SetThemeProvider(&themes);
  // Binding again after each change of provider makes the library use the new one. The inner block
  // destroys the form before the old provider returns, so the bar lives entirely under the fake.
  BindThemeLibrary();
  {
    ScrollForm f(sbVertical);
    ASSERT_TRUE(f.bar->IsThemeApplied());
    EXPECT_EQ(themes.classes.back(), u"SCROLLBAR");
    // The themed arrow's size gives the metrics.
    EXPECT_EQ(f.bar->Width(), 17);
    f.bar->SetPosition(100);
    f.bar->SetDrawBars(true);
    // Creating the bar and changing its properties may already have drawn something, so the log is
    // emptied right before the one repaint that counts.
    themes.drawn.clear();
    f.bar->Repaint();
    // At Max: up arrow normal, down arrow disabled, upper track, thumb, gripper (the
    // lower track is empty).
    using P = std::pair<int, int>;
    // The states of each arrow follow one another: normal, hot, pressed, disabled. So + 2 means
    // pressed and + 3 disabled.
    EXPECT_EQ(themes.drawn,
              (std::vector<P>{{SBP_ARROWBTN, ABS_UPNORMAL},
                              {SBP_ARROWBTN, ABS_DOWNNORMAL + 3},
                              {SBP_UPPERTRACKVERT, 1},
                              {SBP_THUMBBTNVERT, 1},
                              {SBP_GRIPPERVERT, 1}}));
    f.bar->SetPosition(50);
    // Pressing the down arrow: pressed state while the pointer stays on it.
    sdrv::MouseMove(f.h(), f.At(195));
    sdrv::MouseDown(f.h(), f.At(195));
    themes.drawn.clear();
    f.bar->Repaint();
    // Index 1 is the down arrow, because the up arrow is drawn first.
    EXPECT_EQ(themes.drawn[1], (P{SBP_ARROWBTN, ABS_DOWNNORMAL + 2}));
    sdrv::MouseUp(f.h(), f.At(195));
    // A disabled bar: both arrows disabled and the whole track in the disabled look.
    f.bar->SetEnabled(false);
    themes.drawn.clear();
    f.bar->Repaint();
    // The disabled bar draws no thumb or gripper; one track part covers the whole length between
    // the arrows.
    EXPECT_EQ(themes.drawn,
              (std::vector<P>{
                  {SBP_ARROWBTN, ABS_UPNORMAL + 3}, {SBP_ARROWBTN, ABS_DOWNNORMAL + 3}, {SBP_LOWERTRACKVERT, 4}}));
  }
  SetThemeProvider(previous);
  BindThemeLibrary();
}

}  // namespace
