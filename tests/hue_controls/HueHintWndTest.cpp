/*
 * Tests how a wide hint travels inside an 8-bit hint string and how hint windows measure, place
 * and show it. PackWideHint puts the 8-bit text first, then a NUL, the UTF-16 units with their own
 * terminator, and a two-byte mark. Readers that stop at the NUL see ordinary text, while
 * HueHintShow repacks whichever part the framework chose. The window tests measure first and then
 * activate with the measured rectangle, as the link test needs the laid-out items to find its
 * click points.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "hue/controls/HueHintWnd.h"
#include "hue/controls/HueVCLUtils_Draw.h"
#include "platform/core/CodePages.h"
#include "platform/gui/WindowDriver.h"
#include "tests/platform/gui/Golden.h"

namespace {

// Built from a list and not from a literal, so the zero bytes in the middle are kept.
std::string PackedBytes(std::initializer_list<unsigned char> b) { return std::string(b.begin(), b.end()); }

TEST(PackWideHint, ByteExact) {
  struct Case {
    const char* name;
    std::u16string wide;
    std::string packed;
  };
  const Case cases[] = {
      {"empty", u"", PackedBytes({0, 0, 0, 0xFE, 0xFF})},
      {"ascii", u"Ab", PackedBytes({'A', 'b', 0, 'A', 0, 'b', 0, 0, 0, 0xFE, 0xFF})},
      // The 8-bit part is UTF-8: two bytes for the Cyrillic letter.
      {"cyrillic", u"\u042F", PackedBytes({0xD0, 0xAF, 0, 0x2F, 0x04, 0, 0, 0xFE, 0xFF})},
      {"surrogate pair", u"\U0001F600",
       PackedBytes({0xF0, 0x9F, 0x98, 0x80, 0, 0x3D, 0xD8, 0x00, 0xDE, 0, 0, 0xFE, 0xFF})},
  };
  for (const auto& c : cases) {
    const std::string p = PackWideHint(c.wide);
    EXPECT_EQ(p, c.packed) << c.name;
    // The fixed 5 is one NUL, a two-byte wide terminator and the two-byte mark: "Ab" gives 2 + 4 +
    // 5 = 11.
    EXPECT_EQ(p.size(), WideToAnsi(c.wide).size() + 2 * c.wide.size() + 5) << c.name;
  }
  // An 8-bit part of one's own.
  EXPECT_EQ(PackWideHint("s", u"w"), PackedBytes({'s', 0, 'w', 0, 0, 0, 0xFE, 0xFF}));
}

TEST(PackWideHint, EightBitReadersStopAtTheNul) {
  const std::string packed = PackWideHint(u"Kurz|Длинный текст");
  // The bar splits short from long, and the NUL ends the long part before the wide copy begins.
  EXPECT_EQ(GetShortHint(packed), "Kurz");
  EXPECT_EQ(GetLongHint(packed), "Длинный текст");
  Application->SetHint(packed);
  EXPECT_EQ(Application->Hint(), "Kurz|Длинный текст");
  // Application is shared by all tests in the process, so the hint is cleared again.
  Application->SetHint("");
  // A standard hint window measures the 8-bit part only.
  THintWindow w(nullptr);
  const RECT a = w.CalcHintRect(1000, packed);
  const RECT b = w.CalcHintRect(1000, "Kurz|Длинный текст");
  EXPECT_EQ(a.right, b.right);
  EXPECT_EQ(a.bottom, b.bottom);
}

TEST(HueHintShow, PacksWhatTheFrameworkChose) {
  struct Case {
    const char* name;
    std::u16string wide;
    std::string chosen;  // the hint string the framework prepared
    std::string want;
  };
  const std::u16string wide = u"Файл|Полное имя файла";
  const std::string hint = PackWideHint(wide);
  const Case cases[] = {
      {"empty wide hint shows nothing", u"", "x", ""},
      {"short hint chosen: the short parts", wide, "Файл", PackWideHint("Файл", u"Файл")},
      {"another text: the whole hint", wide, "changed", PackWideHint(wide)},
      {"no bar: short is the whole", u"Только", "Только", PackWideHint(u"Только")},
  };
  for (const auto& c : cases) {
    THintInfo info;
    info.HintStr = c.chosen;
    // An empty wide text blanks the hint even though a full packed hint is passed beside it. If
    // the chosen text equals the 8-bit short part, the short parts are packed; anything else gets
    // the whole hint.
    HueHintShow(info, c.wide.empty() ? hint : PackWideHint(c.wide), c.wide);
    EXPECT_EQ(info.HintStr, c.want) << c.name;
  }
  // The writer side.
  TControl ctl(nullptr);
  std::u16string store;
  SetWideHint(&ctl, store, wide);
  EXPECT_EQ(store, wide);
  // The wide text goes to the caller's store, and the control's own Hint receives the packed form.
  EXPECT_EQ(ctl.Hint(), hint);
}

TEST(THueHintWindow, CalcHintRect) {
  THueHintWindow w(nullptr);
  RECT plain = w.CalcHintRect(1000, "Hint text");
  THintWindow std(nullptr);
  // The same font and text as a standard window's measure, with its own margins.
  RECT wide;
  w.CalcHintRectWide(1000, u"Hint text", wide);
  EXPECT_EQ(plain.right, wide.right);
  EXPECT_EQ(plain.bottom, wide.bottom);
  RECT bare{0, 0, 1000, 0};
  std::u16string t = u"Hint text";
  // The canvas must carry the window's font before the bare text is measured, or the two sizes
  // would not be comparable.
  w.Canvas()->SetFont(w.Font());
  DrawTextWide(w.Canvas()->Handle(), t.data(), -1, bare, DT_CALCRECT | DT_NOPREFIX);
  // The margins are 6 across and 2 down.
  EXPECT_EQ(plain.right, bare.right + 6);
  EXPECT_EQ(plain.bottom, bare.bottom + 2);

  // WordWrap wraps at the width given.
  w.SetWordWrap(true);
  RECT wrapped = w.CalcHintRect(30, "Hint text");
  EXPECT_GT(wrapped.bottom, plain.bottom);

  // HTML: the laid-out size, MaxWidth ignored.
  w.IsHTML = true;
  RECT h1 = w.CalcHintRect(10, "<b>Hint</b> text");
  RECT h2 = w.CalcHintRect(1000, "<b>Hint</b> text");
  EXPECT_EQ(h1.right, h2.right);
  // Reads the layout left by the latest measure, so it has to follow the CalcHintRect calls
  // directly.
  EXPECT_EQ(h1.right, w.Render()->Data()->TextWidth + 6);
  // HTML gets 2 more in height than plain text, 4 in all.
  EXPECT_EQ(h1.bottom, w.Render()->Data()->TextHeight + 2 + 2);
  // Wider than 30 although the first call allowed 10, so the limit really was passed over.
  EXPECT_GT(h1.right, 30);
  // An exception from the image callback must come out of the measuring call and not be swallowed
  // during layout.
  EXPECT_THROW(
      {
        w.OnImageNeeded = [](TObject*, const std::u16string&, TBitmap*&) { throw Exception("x"); };
        w.CalcHintRect(10, "<img src=a>");
      },
      Exception);
}

TEST(THueHintWindow, ActivateHintWideStaysOnTheDesktop) {
  const RECT desk = Screen->DesktopRect();
  const int dw = desk.right - desk.left, dh = desk.bottom - desk.top;
  struct Case {
    const char* name;
    RECT r;
    POINT want;
  };
  // The rectangles are 60 by 20 and activation makes them 24 tall before fitting. So "below",
  // starting at dh - 10, moves up to dh - 24, and "right" moves left until its 60 pixels end at
  // dw.
  const Case cases[] = {
      {"inside", RECT{100, 100, 160, 120}, POINT{100, 100}},
      {"below", RECT{100, dh - 10, 160, dh + 10}, POINT{100, dh - 24}},
      {"right", RECT{dw - 20, 100, dw + 40, 120}, POINT{dw - 60, 100}},
      {"left", RECT{desk.left - 30, 100, desk.left + 30, 120}, POINT{desk.left, 100}},
      {"above", RECT{100, desk.top - 50, 160, desk.top - 30}, POINT{100, desk.top}},
  };
  for (const auto& c : cases) {
    // A fresh window for each case, so no earlier position or size carries over.
    THueHintWindow w(nullptr);
    w.ActivateHintWide(c.r, u"tip");
    EXPECT_EQ(w.Left(), c.want.x) << c.name;
    EXPECT_EQ(w.Top(), c.want.y) << c.name;
    EXPECT_EQ(w.Width(), 60) << c.name;
    EXPECT_EQ(w.Height(), 24) << c.name;  // the bottom grown by 4
    EXPECT_TRUE(IsWindowVisible(w.Handle())) << c.name;
    RECT wr;
    // Compares the real window too, not just the bounds the control reports.
    GetWindowRect(w.Handle(), &wr);
    EXPECT_EQ(wr.left, c.want.x) << c.name;
    EXPECT_EQ(wr.top, c.want.y) << c.name;
    EXPECT_EQ(w.WideCaption(), u"tip");
  }
  // Outside activation a new caption sizes the window to the text.
  THueHintWindow w(nullptr);
  w.SetWideCaption(u"a somewhat longer text");
  RECT m;
  w.CalcHintRectWide(10000, u"a somewhat longer text", m);
  EXPECT_EQ(w.Width(), m.right);
  EXPECT_EQ(w.Height(), m.bottom);
}

TEST(THueHintWindow, LinkClickFiresOnLinkClick) {
  THueHintWindow w(nullptr);
  w.IsHTML = true;
  std::u16string clicked;
  w.OnLinkClick = [&](TObject* sender, const std::u16string& href) {
    EXPECT_EQ(sender, &w);
    clicked = href;
  };
  const std::u16string text = u"see <a href=\"doc.html\">the docs</a> now";
  RECT r;
  w.CalcHintRectWide(10000, text, r);
  // Moves the rectangle while keeping its measured size.
  OffsetRect(&r, 200, 200);
  w.ActivateHintWide(r, text);
  windriver::Pump();
  const auto& items = w.Render()->Data()->Items;
  ASSERT_GE(items.size(), 3u);
  // Item 1 is the text before the link and item 2 the link text. The point is the left margin of
  // 2, the width of item 1, and half the link's width.
  const int linkX = 2 + items[1]->Width + items[2]->Width / 2;
  const int y = 2 + w.Render()->Data()->TextHeight - 3;
  // The miss comes first, while clicked is still empty, so it proves that plain text does not fire
  // the event.
  windriver::Click(w.Handle(), POINT{2 + items[1]->Width / 2, y});
  windriver::Pump();
  EXPECT_TRUE(clicked.empty());  // beside the link
  windriver::Click(w.Handle(), POINT{linkX, y});
  windriver::Pump();
  EXPECT_EQ(clicked, u"doc.html");
}

// A standard hint window given a packed hint shows its 8-bit part, Cyrillic whole.
TEST(THueHintWindow, StandardWindowShowsAPackedCyrillicHint) {
  THintWindow w(nullptr);
  const std::string packed = PackWideHint(u"Исполнитель: Кино");
  RECT r = w.CalcHintRect(400, packed);
  OffsetRect(&r, 50, 50);
  w.ActivateHint(r, packed);
  EXPECT_EQ(w.Caption(), "Исполнитель: Кино");
  HBITMAP shot = windriver::Capture(w.Handle());
  // Without a capture there is nothing to compare or delete, so the test stops here.
  ASSERT_TRUE(shot);
  EXPECT_TRUE(goldens::Matches(shot, "hue_packed_hint", 8, 40));
  DeleteObject(shot);
}

}  // namespace
