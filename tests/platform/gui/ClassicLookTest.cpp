// Golden images of the classic renderers: edges, frame controls, focus rectangles
// and text. The PNGs in tests/data/gui show what each call must look like.
#include <gtest/gtest.h>

#include "platform/gui/WinUser.h"
#include "tests/platform/gui/Golden.h"

namespace {

using goldens::Canvas;

// Draws classic controls into an offscreen canvas and compares the whole picture with a stored
// image. The variants sit at fixed places, so one golden image covers many flag combinations, and
// a moved box breaks the match as a changed pixel does. Canvas supplies the device context to draw
// with and the bitmap that goes to Matches once everything is drawn.
TEST(ClassicLook, Edges) {
  Canvas c(232, 96, GetSysColor(COLOR_BTNFACE));
  const UINT edges[] = {EDGE_RAISED,     EDGE_SUNKEN,     EDGE_ETCHED,     EDGE_BUMP,
                        BDR_RAISEDOUTER, BDR_SUNKENOUTER, BDR_RAISEDINNER, BDR_SUNKENINNER};
  const UINT flags[] = {BF_RECT, BF_RECT | BF_SOFT, BF_RECT | BF_FLAT, BF_RECT | BF_MONO | BF_MIDDLE};
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 4; ++j) {
      // Columns are 28 pixels apart and rows 22, leaving a 4 pixel gap between the 24 by 18 boxes.
      // The last one, i = 7 and j = 3, spans 200 to 224 by 70 to 88, inside the 232 by 96 canvas.
      RECT r{4 + i * 28, 4 + j * 22, 4 + i * 28 + 24, 4 + j * 22 + 18};
      DrawEdge(c.dc(), &r, edges[i], flags[j]);
    }
  EXPECT_TRUE(goldens::Matches(c.bitmap(), "edges"));
}

TEST(ClassicLook, PartialSidesAndAdjust) {
  Canvas c(120, 30, GetSysColor(COLOR_BTNFACE));
  const UINT sides[] = {BF_TOP, BF_LEFT | BF_BOTTOM, BF_RIGHT | BF_TOP, BF_BOTTOM};
  for (int i = 0; i < 4; ++i) {
    RECT r{4 + i * 29, 4, 4 + i * 29 + 25, 26};
    // BF_ADJUST shrinks r by the sides drawn, so the fill below shows the remaining inside. With
    // BF_TOP alone the two pixel edge moves r.top from 4 to 6 and leaves the other sides.
    DrawEdge(c.dc(), &r, EDGE_SUNKEN, sides[i] | BF_ADJUST);
    // FillRect accepts a system colour index plus one in place of a brush handle.
    FillRect(c.dc(), &r, reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_WINDOW + 1)));
  }
  EXPECT_TRUE(goldens::Matches(c.bitmap(), "edge_sides"));
}

TEST(ClassicLook, FrameControls) {
  Canvas c(260, 120, GetSysColor(COLOR_BTNFACE));
  // Places a control by cell of a 20 pixel grid, so w and h must not exceed 20 if neighbours are
  // to stay apart. Column 12 starts at 244, and a 16 wide arrow there ends exactly at the canvas
  // width of 260.
  auto at = [&](int col, int row, int w, int h, UINT type, UINT state) {
    RECT r{4 + col * 20, 4 + row * 20, 4 + col * 20 + w, 4 + row * 20 + h};
    DrawFrameControl(c.dc(), &r, type, state);
  };
  // Row 0: check boxes.
  const UINT checks[] = {0,
                         DFCS_CHECKED,
                         DFCS_INACTIVE,
                         DFCS_INACTIVE | DFCS_CHECKED,
                         DFCS_PUSHED,
                         DFCS_PUSHED | DFCS_CHECKED,
                         DFCS_BUTTON3STATE | DFCS_CHECKED,
                         DFCS_FLAT,
                         DFCS_FLAT | DFCS_CHECKED,
                         DFCS_MONO | DFCS_CHECKED};
  for (int i = 0; i < 10; ++i) at(i, 0, 13, 13, DFC_BUTTON, DFCS_BUTTONCHECK | checks[i]);
  // Row 1: radio buttons.
  const UINT radios[] = {0,
                         DFCS_CHECKED,
                         DFCS_INACTIVE,
                         DFCS_INACTIVE | DFCS_CHECKED,
                         DFCS_PUSHED | DFCS_CHECKED,
                         DFCS_FLAT | DFCS_CHECKED};
  for (int i = 0; i < 6; ++i) at(i, 1, 12, 12, DFC_BUTTON, DFCS_BUTTONRADIO | radios[i]);
  at(6, 1, 12, 12, DFC_BUTTON, DFCS_BUTTONRADIOMASK);
  // Row 2: scroll arrows, normal, pushed, inactive, flat; combo box arrow.
  const UINT arrows[] = {DFCS_SCROLLUP, DFCS_SCROLLDOWN, DFCS_SCROLLLEFT, DFCS_SCROLLRIGHT};
  // Each state takes the next four columns: 0 to 3 normal, 4 to 7 pushed, 8 to 11 inactive.
  for (int i = 0; i < 4; ++i) {
    at(i, 2, 16, 16, DFC_SCROLL, arrows[i]);
    at(4 + i, 2, 16, 16, DFC_SCROLL, arrows[i] | DFCS_PUSHED);
    at(8 + i, 2, 16, 16, DFC_SCROLL, arrows[i] | DFCS_INACTIVE);
  }
  at(12, 2, 16, 16, DFC_SCROLL, DFCS_SCROLLDOWN | DFCS_FLAT);
  at(0, 3, 16, 18, DFC_SCROLL, DFCS_SCROLLCOMBOBOX);
  at(1, 3, 16, 16, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
  // Row 3: caption buttons.
  const UINT caps[] = {DFCS_CAPTIONCLOSE, DFCS_CAPTIONMIN, DFCS_CAPTIONMAX, DFCS_CAPTIONRESTORE, DFCS_CAPTIONHELP};
  for (int i = 0; i < 5; ++i) {
    at(2 + i, 3, 16, 14, DFC_CAPTION, caps[i]);
    // The close button shows its inactive look here, the other four their pushed one.
    at(7 + i, 3, 16, 14, DFC_CAPTION, caps[i] | (i == 0 ? DFCS_INACTIVE : DFCS_PUSHED));
  }
  // Row 4: push buttons and menu glyphs.
  RECT b1{4, 84, 64, 106}, b2{68, 84, 128, 106}, b3{132, 84, 192, 106};
  // These are wider than a grid cell, so their rectangles are written out; the top at 84 is still
  // row 4, 4 + 4 * 20.
  DrawFrameControl(c.dc(), &b1, DFC_BUTTON, DFCS_BUTTONPUSH);
  DrawFrameControl(c.dc(), &b2, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_PUSHED);
  DrawFrameControl(c.dc(), &b3, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_CHECKED);
  RECT m1{200, 88, 213, 101}, m2{216, 88, 229, 101}, m3{232, 88, 245, 101};
  DrawFrameControl(c.dc(), &m1, DFC_MENU, DFCS_MENUARROW);
  DrawFrameControl(c.dc(), &m2, DFC_MENU, DFCS_MENUCHECK);
  DrawFrameControl(c.dc(), &m3, DFC_MENU, DFCS_MENUBULLET);
  EXPECT_TRUE(goldens::Matches(c.bitmap(), "frame_controls"));
}

TEST(ClassicLook, TextAndFocus) {
  Canvas c(220, 84, GetSysColor(COLOR_BTNFACE));
  HFONT ui = CreateFontW(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"MS Sans Serif");
  HFONT bold = CreateFontW(-11, 0, 0, 0, FW_BOLD, 1, 1, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Tahoma");
  HGDIOBJ old = SelectObject(c.dc(), ui);
  SetBkMode(c.dc(), TRANSPARENT);
  RECT r1{6, 4, 110, 20};
  DrawTextW(c.dc(), u"&File name:", -1, &r1, DT_SINGLELINE | DT_VCENTER);
  RECT focus{4, 3, 70, 21};
  DrawFocusRect(c.dc(), &focus);
  RECT r2{6, 24, 90, 60};
  DrawTextW(c.dc(), u"Word breaking in a narrow box", -1, &r2, DT_WORDBREAK | DT_CENTER);
  RECT r3{100, 24, 214, 40};
  DrawTextW(c.dc(), u"C:\\Music\\Artist\\Album\\01 Title.mp3", -1, &r3, DT_SINGLELINE | DT_PATH_ELLIPSIS);
  SelectObject(c.dc(), bold);
  SetTextColor(c.dc(), GetSysColor(COLOR_HIGHLIGHTTEXT));
  SetBkMode(c.dc(), OPAQUE);
  SetBkColor(c.dc(), GetSysColor(COLOR_HIGHLIGHT));
  // The length counts UTF-16 units: five for the word and its space, three for the ideographs.
  TextOutW(c.dc(), 100, 44, u"Bold \u65E5\u672C\u8A9E", 8);
  SetTextColor(c.dc(), GetSysColor(COLOR_GRAYTEXT));
  SetBkMode(c.dc(), TRANSPARENT);
  RECT r4{6, 64, 214, 80};
  SelectObject(c.dc(), ui);
  DrawTextW(c.dc(), u"Disabled text that is far too long for the box", -1, &r4, DT_SINGLELINE | DT_END_ELLIPSIS);
  // A font must not be deleted while a device context has it selected.
  SelectObject(c.dc(), old);
  DeleteObject(ui);
  DeleteObject(bold);
  // Anti-aliased glyphs may differ a little between font library versions.
  EXPECT_TRUE(goldens::Matches(c.bitmap(), "text_focus", 64, 40));
}

}  // namespace
