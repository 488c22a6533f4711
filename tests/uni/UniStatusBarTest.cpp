// The wide status bar in the album builder's shape: wide panel texts, leading-TAB
// alignment, automatic hints from a wide control, mirroring; a golden picture.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/core/CodePages.h"
#include "platform/gui/WindowDriver.h"
#include "tests/platform/gui/Golden.h"
#include "uni/UniComCtrls.h"
#include "uni/UniForms.h"
#include "uni/UniStdCtrls.h"

namespace uni_status_bar_test {

// The path mixes ASCII separators with Cyrillic letters, so a text built from it is not the same
// length in UTF-16 units as in UTF-8 bytes.
const std::u16string kPath = u"/home/\u041C\u0443\u0437\u044B\u043A\u0430/\u0410\u043B\u044C\u0431\u043E\u043C.mp3";
const std::u16string kLongHint =
    u"\u0414\u043B\u0438\u043D\u043D\u0430\u044F \u043F\u043E\u0434\u0441\u043A\u0430\u0437\u043A\u0430";

// A shown form holding one edit with a hint and one status bar. Both controls name the form as
// owner, so the raw pointers are good just as long as `form` lives and are never deleted here.
struct Bar {
  Bar() {
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(100, 100, 360, 120);
    edit = new TUniEdit(form.get());
    edit->SetParent(form.get());
    edit->SetBounds(10, 10, 150, 24);
    // The hint has two parts divided by "|". The automatic-hint test expects the part behind the
    // bar, kLongHint, to reach the status bar.
    edit->SetHint(u"\u041A\u0440\u0430\u0442\u043A\u043E|" + kLongHint);
    edit->SetShowHint(true);
    bar = new TUniStatusBar(form.get());
    bar->SetParent(form.get());
    bar->SetSizeGrip(false);
    form->Show();
    windriver::Pump();
  }
  // The horizontal extent [first, last] of dark (text) pixels of the bar within [x0, x1).
  std::pair<int, int> InkBetween(int x0, int x1) {
    // Pending paint messages must be handled first, or the picture could still show the text set
    // before.
    windriver::Pump();
    HBITMAP shot = windriver::Capture(form->Handle());
    RECT window;
    GetWindowRect(form->Handle(), &window);
    // The picture covers the whole window, frame included, so the bar's client origin is turned
    // into an offset from the window's corner before pixels are read.
    POINT origin = bar->ClientToScreen(POINT{0, 0});
    int ox = origin.x - window.left, oy = origin.y - window.top;
    // A pair of -1 means no dark pixel was found; callers assert that first is at least 0 before
    // using the extent.
    int first = -1, last = -1;
    for (int x = x0; x < x1; ++x)
      for (int y = 4; y < bar->Height() - 4; ++y) {
        COLORREF c = goldens::PixelOf(shot, ox + x, oy + y) & 0xFFFFFF;
        // A pixel counts when all three channels are below 90, which leaves out the light
        // background and strongly coloured edge pixels.
        if (GetRValue(c) < 90 && GetGValue(c) < 90 && GetBValue(c) < 90) {
          // Columns are walked left to right, so first is set once and last keeps moving to the
          // rightmost dark column.
          if (first < 0) first = x;
          last = x;
        }
      }
    DeleteObject(shot);
    return {first, last};
  }
  std::unique_ptr<TForm> form;
  TUniEdit* edit = nullptr;
  TUniStatusBar* bar = nullptr;
};

// The result takes its number of leading TABs from the 8-bit text and everything behind them from
// the wide one. Two wide TABs against one 8-bit TAB give one TAB; "\tabc" against "\tx" stays
// "\tabc", as the letters need not match.
TEST(UniStatusBar, MatchLeadingTabs) {
  struct Case {
    std::u16string wide;
    std::string ansi;
    std::u16string expected;
  } cases[] = {{u"abc", "\tabc", u"\tabc"}, {u"abc", "\t\tabc", u"\t\tabc"},
               {u"\tabc", "abc", u"abc"},   {u"\t\tabc", "\tabc", u"\tabc"},
               {u"\tabc", "\tx", u"\tabc"}, {u"", "\t", u"\t"},
               {u"\t\t", "", u""}};
  for (const auto& c : cases) EXPECT_EQ(MatchLeadingTabs(c.wide, c.ansi), c.expected) << c.ansi.size();
}

TEST(UniStatusBar, AlbumBuilderPanelsReadBackWide) {
  Bar b;
  TUniStatusPanel* total = b.bar->Panels()->Add();
  total->SetWidth(120);
  TUniStatusPanel* file = b.bar->Panels()->Add();
  file->SetWidth(50);
  total->SetText(u"Total: 12 Selected: 3");
  file->SetText(u"Filename: " + kPath);
  EXPECT_EQ(total->Text(), u"Total: 12 Selected: 3");
  EXPECT_EQ(file->Text(), u"Filename: " + kPath);
  // The qualified call goes past the wide getter and reads the framework's 8-bit text, which must
  // hold the same path converted.
  EXPECT_EQ(file->TStatusPanel::Text(), WideToAnsi(u"Filename: " + kPath));
  // Text the framework sets reads back widened.
  file->TStatusPanel::SetText("\xD0\x9F\xD1\x83\xD1\x82\xD1\x8C");
  // The eight bytes are UTF-8 for four Cyrillic letters, so widening has to give four units.
  EXPECT_EQ(file->Text(), u"\u041F\u0443\u0442\u044C");
  // Set again so that the picture shows the path and not the short 8-bit text.
  file->SetText(u"Filename: " + kPath);
  b.bar->Panels()->Items(1)->SetWidth(50);
  EXPECT_TRUE(goldens::Matches(windriver::Capture(b.bar->Handle()), "uni_statusbar_panels", 40, 60));
}

TEST(UniStatusBar, CentredPanelAndTabbedSimpleText) {
  Bar b;
  TUniStatusPanel* p = b.bar->Panels()->Add();
  p->SetWidth(200);
  p->SetAlignment(taCenter);
  // The last panel takes the width that is left over, so a second one lets panel 0 keep its own
  // 200 pixels.
  b.bar->Panels()->Add();
  p->SetText(u"\u0426\u0435\u043D\u0442\u0440");
  RECT r = b.bar->PanelRect(0);
  // Two pixels are cut from both sides to keep the panel's border out of the measurement.
  auto [first, last] = b.InkBetween(r.left + 2, r.right - 2);
  ASSERT_GE(first, 0);
  // Centred text has nearly equal margins; 4 pixels allow for rounding and the side bearings of
  // the letters.
  EXPECT_NEAR(first - r.left, r.right - last, 4);

  b.bar->SetSimplePanel(true);
  int width = b.bar->ClientWidth();
  // In a simple panel the leading TABs choose the alignment: one centres the text, two push it to
  // the right.
  b.bar->SetSimpleText(u"\t\u0421\u0435\u0440\u0435\u0434\u0438\u043D\u0430");
  EXPECT_EQ(b.bar->SimpleText(), u"\t\u0421\u0435\u0440\u0435\u0434\u0438\u043D\u0430");
  EXPECT_EQ(b.bar->TStatusBar::SimpleText().substr(0, 1), "\t");
  auto centred = b.InkBetween(0, width);
  ASSERT_GE(centred.first, 0);
  EXPECT_NEAR(centred.first, width - centred.second, 6);
  b.bar->SetSimpleText(u"\t\t\u0421\u043F\u0440\u0430\u0432\u0430");
  EXPECT_EQ(b.bar->SimpleText(), u"\t\t\u0421\u043F\u0440\u0430\u0432\u0430");
  auto right = b.InkBetween(0, width);
  ASSERT_GE(right.first, 0);
  // Right-aligned text starts past the middle and ends within 8 pixels of the edge.
  EXPECT_GT(right.first, width / 2);
  EXPECT_GE(right.second, width - 8);
  // The framework's 8-bit text lost its TABs: the wide one follows.
  b.bar->TStatusBar::SetSimpleText("\t\xD0\xA1\xD0\xBF\xD1\x80\xD0\xB0\xD0\xB2\xD0\xB0");
  // The wide text had two TABs and the 8-bit one now has one, so one TAB comes back in front of
  // the letters.
  EXPECT_EQ(b.bar->SimpleText(), u"\t\u0421\u043F\u0440\u0430\u0432\u0430");
}

TEST(UniStatusBar, AutoHintFromAWideControl) {
  Bar b;
  b.bar->SetAutoHint(true);
  // Clears the old hint, moves the pointer to bare form at x 300 (the edit ends at 160), then into
  // the edit, so that entering it counts as a new hint. The wide hint is refreshed last, after the
  // pumped messages have been handled.
  auto hover = [&] {
    Application->SetHint("");
    windriver::MouseMove(b.form->Handle(), POINT{300, 10});
    windriver::Pump();
    windriver::MouseMove(b.edit->Handle(), POINT{10, 10});
    windriver::Pump();
    UniApplication()->RefreshWideHint();
  };
  // No panels: the simple text.
  hover();
  EXPECT_EQ(b.bar->SimpleText(), kLongHint);
  // Panels: panel 0.
  b.bar->SetSimpleText(u"");
  b.bar->Panels()->Add()->SetWidth(120);
  b.bar->Panels()->Add();
  hover();
  EXPECT_EQ(b.bar->Panels()->Items(0)->Text(), kLongHint);
  EXPECT_EQ(b.bar->SimpleText(), u"");
  // A simple panel: the simple text again.
  b.bar->Panels()->Items(0)->SetText(u"");
  b.bar->SetSimplePanel(true);
  hover();
  EXPECT_EQ(b.bar->SimpleText(), kLongHint);
  EXPECT_EQ(b.bar->Panels()->Items(0)->Text(), u"");
  // A hint event of the bar's own takes it instead.
  std::vector<std::string> events;
  b.bar->OnHint = [&](TObject*) { events.push_back(Application->Hint()); };
  b.bar->SetSimpleText(u"");
  hover();
  ASSERT_FALSE(events.empty());
  // The last event is compared, since clearing the hint and leaving the edit may raise events of
  // their own.
  EXPECT_EQ(events.back(), WideToAnsi(kLongHint));
  EXPECT_EQ(b.bar->SimpleText(), u"");
}

TEST(UniStatusBar, FlipChildrenReversesPanelsAndWidths) {
  Bar b;
  const std::u16string texts[] = {u"\u0410", u"B", u"\u0412"};
  const int widths[] = {120, 50, 0};
  for (int i = 0; i < 3; ++i) {
    TUniStatusPanel* p = b.bar->Panels()->Add();
    p->SetWidth(widths[i]);
    p->SetText(texts[i]);
  }
  b.bar->Panels()->Items(2)->SetAlignment(taRightJustify);
  // The last panel's width is 0, yet it shows what the other two leave: the client width less 120
  // + 50. After the flip it stands first and needs that width as a real one.
  int shownLast = b.bar->ClientWidth() - 170;
  b.bar->FlipChildren(true);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(b.bar->Panels()->Items(i)->Text(), texts[2 - i]) << i;
  // The alignment travels with its panel and is not mirrored.
  EXPECT_EQ(b.bar->Panels()->Items(0)->Alignment(), taRightJustify);
  EXPECT_EQ(b.bar->Panels()->Items(0)->Width(), shownLast);
  EXPECT_EQ(b.bar->Panels()->Items(1)->Width(), 50);
  EXPECT_EQ(b.bar->Panels()->Items(2)->Width(), 120);
  // A simple panel: nothing moves.
  b.bar->SetSimplePanel(true);
  b.bar->FlipChildren(true);
  EXPECT_EQ(b.bar->Panels()->Items(0)->Text(), texts[2]);
}

}  // namespace uni_status_bar_test
