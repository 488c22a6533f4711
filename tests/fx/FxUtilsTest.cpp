// The small helpers: transparent stretched drawing, the system error, the folder test,
// bringing a window forward, the not-implemented box, memory helpers and MaxMin.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fx/FXCConst.h"
#include "fx/FileUtil.h"
#include "fx/FxUtils.h"
#include "fx/MaxMin.h"
#include "platform/gui/Forms.h"
#include "platform/rtl/SysUtils.h"
#include "tests/support/TestSupport.h"

namespace fx_utils_test {

constexpr TColor kMagenta = 0xFF00FF;

// An 8x8 source of 2x2 blocks, every third block magenta (the bottom-left one among them),
// so that any sampling within a block at half size picks the same colour.
TColor SourceAt(int x, int y) {
  // Blocks are counted from the bottom: the bottom-left one has bx 0 and by 3, giving 0 % 3 and so
  // magenta. The other blocks have blue 0x40 and can't be mistaken for it.
  int bx = x / 2, by = y / 2;
  if ((bx + (3 - by)) % 3 == 0) return kMagenta;
  return static_cast<TColor>((bx * 50 + 20) | (by * 60 + 10) << 8 | 0x40 << 16);
}

// Each pixel has its own colour, so a shifted or overwritten one is noticed. Blue is 0x80 here and
// 0x40 in the source blocks, so the two can't be confused.
TColor DestAt(int x, int y) { return static_cast<TColor>((x * 9) | (y * 11) << 8 | 0x80 << 16); }

TEST(FxUtils, MagentaKeyedBitmapLeavesDestinationUnderMagenta) {
  TBitmap source;
  source.SetWidth(8);
  source.SetHeight(8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) source.Canvas()->SetPixel(x, y, SourceAt(x, y));
  ASSERT_EQ(source.Canvas()->Pixel(0, 7), kMagenta);
  // The same size, twice the size and half the size.
  for (int size : {8, 16, 4}) {
    TBitmap dest;
    dest.SetWidth(20);
    dest.SetHeight(20);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x) dest.Canvas()->SetPixel(x, y, DestAt(x, y));
    int changes = 0;
    // Drawing must leave the source as it was; a change to it, even one undone later, would be
    // counted here.
    source.OnChange = [&](TObject*) { ++changes; };
    DrawBitmapTransparentStretched(dest.Canvas(), 2, 3, size, size, &source, 0, 0, 0, 0, clDefault);
    EXPECT_EQ(changes, 0) << size;
    int magentas = 0;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x) {
        TColor expected = DestAt(x, y);
        int sx = x - 2, sy = y - 3;
        if (sx >= 0 && sy >= 0 && sx < size && sy < size) {
          // Maps a target pixel back to the source: at size 16, column 5 reads source column 2; at
          // size 4, column 3 reads column 6.
          TColor s = SourceAt(sx * 8 / size, sy * 8 / size);
          if (s == kMagenta) ++magentas;
          else expected = s;
        }
        ASSERT_EQ(dest.Canvas()->Pixel(x, y), expected) << "size " << size << " at " << x << "," << y;
      }
    // Guards against a pass that tested no transparent pixel at all.
    EXPECT_GT(magentas, 0);
  }
}

TEST(FxUtils, RaiseSystemError) {
  // Code 0 means no error, so nothing is raised.
  EXPECT_NO_THROW(RaiseSystemError(0));
  try {
    RaiseSystemError(2);
    FAIL() << "no exception";
  } catch (const EWin32Error& e) {
    EXPECT_EQ(e.ErrorCode, 2u);
    const std::string head = "Win32 Error.  Code: 2.\n";
    ASSERT_EQ(e.Message.substr(0, head.size()), head);
    // The system's text for ERROR_FILE_NOT_FOUND names the missing file.
    EXPECT_NE(e.Message.find("file"), std::string::npos) << e.Message;
  }
}

TEST(FxUtils, FolderExists) {
  testsupport::TempDir dir;
  testsupport::WriteAll(dir.path() / "f.txt", "x");
  struct Case {
    std::string path;
    bool folder;
  } cases[] = {{dir.path().string(), true},
               {(dir.path() / "f.txt").string(), false},
               {(dir.path() / "missing").string(), false},
               {"", false}};
  for (const auto& c : cases) EXPECT_EQ(FolderExists(c.path), c.folder) << c.path;
}

TEST(FxUtils, BringWindowToForegroundRefusesDisabledWindow) {
  auto owner = std::make_unique<TComponent>(nullptr);
  // The owner frees the form, so the test does not delete it.
  auto* form = new TForm(owner.get());
  form->SetBounds(10, 10, 120, 80);
  form->Show();
  EXPECT_TRUE(BringWindowToForeground(form->Handle(), false));
  EXPECT_TRUE(BringWindowToForeground(form->Handle(), true));
  // After the call with true, the form holds the focus as well.
  EXPECT_EQ(GetFocus(), form->Handle());
  EnableWindow(form->Handle(), FALSE);
  EXPECT_FALSE(BringWindowToForeground(form->Handle(), false));
  EXPECT_FALSE(BringWindowToForeground(form->Handle(), true));
}

TEST(FxUtils, ShowNotImplementedAndAbort) {
  std::u16string text;
  UINT type = 0xFFFF;
  // Answers the box in place of a user, so the test does not stop at a modal window. The earlier
  // answerer is put back afterwards for the other tests.
  auto previous = SetMessageBoxAnswerer([&](HWND, const std::u16string& t, const std::u16string&, UINT u) {
    text = t;
    type = u;
    return IDOK;
  });
  EXPECT_THROW(ShowNotImplementedAndAbort(), EAbort);
  SetMessageBoxAnswerer(previous);
  EXPECT_EQ(text, u"Функция не реализована");
  EXPECT_EQ(type, static_cast<UINT>(MB_OK | MB_ICONINFORMATION));
}

TEST(FxUtils, MemoryHelpersAndMaxMin) {
  void* block = AllocGlobalBlock(1000);
  ASSERT_NE(block, nullptr);
  std::vector<char> zeros(1000, 0);
  // A new block is filled with zeros.
  EXPECT_TRUE(SameBytes(block, zeros.data(), 1000));
  FreeGlobalBlock(block);
  // Freeing also sets the caller's pointer to null.
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(AllocGlobalBlock(0), nullptr);
  EXPECT_EQ(AllocGlobalBlock(-5), nullptr);

  char text[] = "abcdefghij";
  // Source and target overlap by four bytes. Copying byte by byte from the front would read bytes
  // already overwritten and give "abababab" at the start.
  CopyBytes(text + 2, text, 6);  // overlapping forward
  EXPECT_STREQ(text, "ababcdefij");
  EXPECT_EQ(OffsetPointer(text, 3), static_cast<void*>(text + 3));
  // Equality through the 4-byte part and through the tail.
  const char a[] = "0123456789", b[] = "0123456788", c[] = "0123X56789";
  // a and b differ only at index 9, so nine bytes are equal and ten are not; the difference lies
  // in the tail after two groups of four. c differs at index 4, in the second group.
  EXPECT_TRUE(SameBytes(a, b, 9));
  EXPECT_FALSE(SameBytes(a, b, 10));
  EXPECT_FALSE(SameBytes(a, c, 10));
  // The high byte 0x02 marks a palette-relative colour; the lower three bytes stay as given.
  EXPECT_EQ(PaletteRelativeColor(clBlack), 0x02000000u);
  EXPECT_EQ(PaletteRelativeColor(0x123456), 0x02123456u);

  struct Case {
    // The pair of extreme values would go wrong if the comparison were made by subtracting, as the
    // difference does not fit in 32 bits.
    std::int32_t a, b, larger, smaller;
  } cases[] = {{1, 2, 2, 1}, {-3, -7, -3, -7}, {INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN}, {5, 5, 5, 5}};
  for (const auto& k : cases) {
    EXPECT_EQ(LargerOf(k.a, k.b), k.larger);
    EXPECT_EQ(SmallerOf(k.a, k.b), k.smaller);
  }
}

TEST(FxUtils, ScreenAnswersTheHandCursors) {
  InitializeFxCursors();
  // A second call must leave the cursors usable.
  InitializeFxCursors();
  HCURSOR arrow = Screen->Cursors(crArrow);
  HCURSOR hand = Screen->Cursors(crHandCursor);
  HCURSOR drag = Screen->Cursors(crDragCursor);
  ASSERT_NE(hand, nullptr);
  ASSERT_NE(drag, nullptr);
  EXPECT_NE(hand, arrow);
  EXPECT_NE(drag, arrow);
  EXPECT_NE(hand, drag);
  for (HCURSOR c : {hand, drag}) {
    ICONINFO info;
    ASSERT_TRUE(GetIconInfo(c, &info));
    EXPECT_FALSE(info.fIcon);
    EXPECT_EQ(info.xHotspot, 8u);
    EXPECT_EQ(info.yHotspot, 7u);
    // GetIconInfo makes new bitmaps that the caller has to delete. A cursor without colour has no
    // colour bitmap, hence the test on the next one.
    DeleteObject(info.hbmMask);
    if (info.hbmColor) DeleteObject(info.hbmColor);
  }
}

}  // namespace fx_utils_test
