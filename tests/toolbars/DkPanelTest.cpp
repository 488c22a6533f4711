// The frame styles on side subsets, the Dk panel's borders and insets, and rotated fonts.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/gui/Forms.h"
#include "platform/gui/WindowDriver.h"
#include "tests/platform/gui/Golden.h"
#include "toolbars/DkPanel.h"

namespace dk_panel_test {

// A canvas over a golden sheet's DC.
struct SheetCanvas {
  SheetCanvas(int w, int h) : sheet(w, h, RGB(255, 255, 255)) { canvas.SetHandle(sheet.dc()); }
  ~SheetCanvas() { canvas.SetHandle(nullptr); }
  goldens::Canvas sheet;
  TCanvas canvas;
};

TEST(DnxCommon, TenFrameStylesOnSideSubsetsGolden) {
  const TSides subsets[] = {DkAllSides, TSides{sdTop}, TSides{sdLeft, sdBottom}, TSides{sdRight, sdTop}};
  SheetCanvas s(10 * 24 + 4, 4 * 24 + 4);
  for (int style = fsNone; style <= fsPopup; ++style)
    for (int i = 0; i < 4; ++i) {
      const RECT r{2 + style * 24, 2 + i * 24, 2 + style * 24 + 20, 2 + i * 24 + 20};
      RECT inner{};
      DrawFrameStyle(&s.canvas, r, static_cast<TFrameStyle>(style), inner, subsets[i]);
      // The inside, marked so the insets show.
      s.canvas.Brush()->SetColor(RGB(255, 255, 200));
      s.canvas.FillRect(inner);
    }
  EXPECT_TRUE(goldens::Matches(s.sheet.bitmap(), "dk_frame_styles"));
}

TEST(DnxCommon, GroovedTopOnlyAndInsets) {
  SheetCanvas s(20, 20);
  const RECT r{2, 2, 18, 18};
  RECT inner{};
  DrawFrameStyle(&s.canvas, r, fsGroove, inner, TSides{sdTop});
  EXPECT_EQ(GetPixel(s.sheet.dc(), r.left, r.top + 1), ColorToRGB(clBtnHighlight));
  EXPECT_EQ(GetPixel(s.sheet.dc(), r.left + 1, r.top), ColorToRGB(clBtnShadow));
  EXPECT_EQ(GetPixel(s.sheet.dc(), r.left + 1, r.top + 1), ColorToRGB(clBtnHighlight));
  EXPECT_EQ(GetPixel(s.sheet.dc(), r.left + 1, r.top + 2), RGB(255, 255, 255));
  EXPECT_EQ(inner.top, r.top + 2);
  EXPECT_EQ(inner.left, r.left);
  // Status and popup drawn directly are one pixel whatever the bevel width.
  for (TFrameStyle st : {fsStatus, fsPopup, fsFlat}) {
    DrawFrameStyleAll(&s.canvas, r, st, inner);
    EXPECT_EQ(inner.left, r.left + 1);
  }
  DrawFrameStyleAll(&s.canvas, r, fsNone, inner);
  EXPECT_TRUE(EqualRect(&inner, &r));
}

struct PanelForm {
  PanelForm() {
    form = new TForm(owner.get());
    form->SetBounds(60, 60, 300, 200);
    panel = new TDkCustomPanel(form);
    panel->SetBounds(10, 10, 100, 60);
    panel->SetParent(form);
    filler = new TCustomControl(form);
    filler->SetAlign(alClient);
    filler->SetParent(panel);
  }
  void Show() {
    form->Show();
    windriver::Pump();
  }
  std::unique_ptr<TComponent> owner = std::make_unique<TComponent>(nullptr);
  TForm* form;
  TDkCustomPanel* panel;
  TCustomControl* filler;
};

TEST(DkPanel, InsetsFollowStylesSidesAndBorderWidth) {
  PanelForm f;
  f.Show();
  EXPECT_EQ(f.filler->Left(), 2);  // fsRaised outer: 2
  f.panel->SetBevelWidth(3);
  f.panel->SetBorderOuter(fsStatus);  // BevelWidth rings on a panel
  EXPECT_EQ(f.filler->Left(), 3);
  f.panel->SetBorderInner(fsFlat);
  EXPECT_EQ(f.filler->Left(), 4);
  f.panel->SetFrameSides(TSides{sdLeft});
  EXPECT_EQ(f.filler->Left(), 5);
  EXPECT_EQ(f.filler->Top(), 4);
  // No border sides: no border, but the border width still insets every side.
  f.panel->SetBorderSides(TSides{});
  f.panel->SetFrameSides(TSides{});
  f.panel->SetBorderWidth(5);
  RECT r{0, 0, 100, 60};
  f.panel->AdjustFrameRect(r, true);
  EXPECT_EQ(r.left, 5);
  EXPECT_EQ(r.bottom, 55);
  f.panel->SetEnabled(false);
  EXPECT_FALSE(f.filler->Enabled());  // children follow
}

TEST(DkPanel, ASizeChangeInvalidatesOnlyTheRightAndBottomBordersUnlessFull) {
  std::unique_ptr<TComponent> owner = std::make_unique<TComponent>(nullptr);
  auto* form = new TForm(owner.get());
  form->SetBounds(60, 60, 300, 200);
  auto* panel = new TDkCustomPanel(form);
  panel->SetBounds(10, 10, 100, 60);
  panel->SetBorderWidth(2);
  panel->SetParent(form);
  panel->FullRepaint = false;
  form->Show();
  windriver::Pump();
  // The window system must not repaint the whole of such a panel on its own.
  EXPECT_EQ(GetClassLong(panel->Handle(), GCL_STYLE) & (CS_HREDRAW | CS_VREDRAW), 0u);
  // What the panel itself asks to repaint when told of a new size (fsRaised outer: 2,
  // border width 2: the inside ends at 96 and 56).
  auto invalidatedFor = [&](int cx, int cy) {
    ValidateRect(panel->Handle(), nullptr);
    WINDOWPOS wp{panel->Handle(), nullptr, 10, 10, cx, cy, SWP_NOZORDER | SWP_NOMOVE};
    panel->Perform(WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
    RECT r{};
    GetUpdateRect(panel->Handle(), &r, FALSE);
    return r;
  };
  struct Case {
    int cx, cy;
    RECT expected;
  } cases[] = {
      {110, 60, {95, 0, 100, 60}},  // wider: the right strip
      {100, 70, {0, 55, 100, 60}},  // taller: the bottom strip
      {90, 50, {0, 0, 100, 60}},  // both: their union reaches the corner
      {100, 60, {0, 0, 0, 0}},  // same size: nothing
  };
  for (const Case& c : cases) {
    const RECT r = invalidatedFor(c.cx, c.cy);
    EXPECT_EQ(r.left, c.expected.left) << c.cx << "x" << c.cy;
    EXPECT_EQ(r.top, c.expected.top) << c.cx << "x" << c.cy;
    EXPECT_EQ(r.right, c.expected.right) << c.cx << "x" << c.cy;
    EXPECT_EQ(r.bottom, c.expected.bottom) << c.cx << "x" << c.cy;
  }
  // Through the window layer: the old pixels stay, so a wider panel repaints only its
  // old right border strip and what the new width uncovers.
  ValidateRect(panel->Handle(), nullptr);
  panel->SetBounds(10, 10, 120, 60);
  RECT r{};
  GetUpdateRect(panel->Handle(), &r, FALSE);
  EXPECT_EQ(r.left, 95);
  EXPECT_EQ(r.right, 120);
  panel->SetBounds(10, 10, 100, 60);
  windriver::Pump();
  // A caption, or FullRepaint, repaints everything.
  panel->SetCaption("Wrapped");
  EXPECT_EQ(invalidatedFor(110, 60).left, 0);
  panel->SetCaption("");
  panel->FullRepaint = true;
  EXPECT_EQ(invalidatedFor(110, 60).left, 0);
  EXPECT_EQ(invalidatedFor(100, 60).right, 100);
}

TEST(DkPanel, BottomAndRightAlignedPanelsKeepTheirFarEdge) {
  TDkCustomPanel bottom(nullptr), right(nullptr), none(nullptr);
  struct Case {
    TDkCustomPanel* panel;
    TAlign align;
    RECT asked;  // left, top, width, height
    RECT got;
  } cases[] = {
      {&bottom, alBottom, {0, 100, 50, 40}, {0, 90, 50, 40}},
      {&right, alRight, {200, 0, 60, 30}, {190, 0, 60, 30}},
      {&none, alNone, {0, 100, 60, 40}, {0, 100, 60, 40}},
  };
  for (auto& c : cases) {
    c.panel->SetBounds(c.asked.left, c.asked.top, 50, 30);
    c.panel->SetAlign(c.align);
    c.panel->SetBounds(c.asked.left, c.asked.top, c.asked.right, c.asked.bottom);
    EXPECT_EQ(c.panel->Left(), c.got.left) << c.align;
    EXPECT_EQ(c.panel->Top(), c.got.top) << c.align;
    EXPECT_EQ(c.panel->Width(), c.got.right) << c.align;
    EXPECT_EQ(c.panel->Height(), c.got.bottom) << c.align;
    // A move alone moves.
    c.panel->SetBounds(c.got.left + 3, c.got.top, c.got.right, c.got.bottom);
    EXPECT_EQ(c.panel->Left(), c.got.left + 3) << c.align;
  }
}

TEST(DkPanel, BordersGolden) {
  PanelForm f;
  f.filler->SetVisible(false);
  f.panel->SetBevelWidth(2);
  f.panel->SetBorderOuter(fsPopup);
  f.panel->SetBorderHighlight(clYellow);
  f.panel->SetBorderShadow(clNavy);
  f.panel->SetBorderWidth(3);
  f.panel->SetBorderColor(clRed);
  f.panel->SetBorderInner(fsLowered);
  f.panel->SetFrameSides(TSides{sdLeft, sdBottom});
  f.panel->SetCaption("Word wrapped caption");
  f.Show();
  f.panel->Repaint();
  HBITMAP shot = windriver::Capture(f.panel->Handle());
  EXPECT_TRUE(goldens::Matches(shot, "dk_panel_borders", 8, 40));
  DeleteObject(shot);
}

TEST(DnxCommon, RotatedFontReadsBottomToTop) {
  goldens::Canvas s(60, 200, RGB(255, 255, 255));
  TFont font;
  font.SetName("Arial");
  font.SetSize(14);
  HFONT rotated = CreateRotatedFont(&font, 90);
  HGDIOBJ old = SelectObject(s.dc(), rotated);
  SetBkMode(s.dc(), TRANSPARENT);
  const std::u16string text = u"WWWW.......";
  TextOutW(s.dc(), 40, 190, text.c_str(), static_cast<int>(text.size()));
  SelectObject(s.dc(), old);
  DeleteObject(rotated);
  int minX = 60, maxX = -1, minY = 200, maxY = -1, lower = 0, upper = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 60; ++x)
      if (GetPixel(s.dc(), x, y) != RGB(255, 255, 255)) {
        minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
        (y > 100 ? lower : upper) += 1;
      }
  ASSERT_GE(maxX, 0);
  EXPECT_GT(maxY - minY, 2 * (maxX - minX));  // runs up the page
  EXPECT_GT(lower, 2 * upper);  // the heavy start is at the bottom
}

// A docked control's place and the look of its grabber: a caption strip of 13 pixels with a
// close button above each control, or beside it reading upwards on a bottom-aligned
// panel; the framework's grabber when client captions are off.
TEST(DkPanel, DockManagerGrabbersAndCloseButtons) {
  std::unique_ptr<TComponent> owner = std::make_unique<TComponent>(nullptr);
  auto* form = new TForm(owner.get());
  form->SetBounds(60, 60, 300, 240);
  auto* site = new TDkCustomPanel(form);
  site->SetBounds(10, 10, 150, 120);
  site->SetParent(form);
  site->DockSite = true;
  site->UseDockManager = true;
  auto* bottom = new TDkCustomPanel(form);
  bottom->SetHeight(60);
  bottom->SetParent(form);
  bottom->SetAlign(alBottom);
  bottom->DockSite = true;
  bottom->UseDockManager = true;
  const auto client = [&](const char* caption, TColor color) {
    auto* c = new TPanel(form);
    c->SetCaption(caption);
    c->SetColor(color);
    c->SetBounds(0, 0, 40, 30);
    return c;
  };
  TPanel* tree = client("Tree", clWhite);
  TPanel* list = client("List", clInfoBk);
  TPanel* log = client("Log", clWhite);
  int drops = 0;
  site->OnDockDrop = [&](TObject* Sender, TDragDockObject* Source, int, int) {
    drops += Sender == site && (Source->Control == tree || Source->Control == list);
  };
  form->Show();
  windriver::Pump();
  EXPECT_TRUE(tree->ManualDock(site));
  EXPECT_TRUE(list->ManualDock(site));
  EXPECT_TRUE(log->ManualDock(bottom));
  windriver::Pump();
  EXPECT_EQ(drops, 2);
  ASSERT_TRUE(dynamic_cast<TDkPanelDockManager*>(site->DockManager()));
  EXPECT_EQ(site->DockManager()->GrabberSize, 13);
  // The raised outer border takes 2 pixels; the two zones share the rest, each control
  // below its caption strip.
  EXPECT_EQ(tree->BoundsRect().left, 2);
  EXPECT_EQ(tree->Top(), 2 + 13);
  EXPECT_EQ(tree->Width(), 150 - 4);
  EXPECT_EQ(list->Top(), 2 + 58 + 13);
  EXPECT_EQ(list->BoundsRect().bottom, 118);
  // On the bottom-aligned panel the strip stands at the left.
  EXPECT_EQ(log->Left(), 2 + 13);
  EXPECT_EQ(log->Top(), 2);
  site->Repaint();
  bottom->Repaint();
  windriver::Pump();
  HBITMAP shot = windriver::Capture(form->Handle());
  EXPECT_TRUE(goldens::Matches(shot, "dk_panel_dock_captions", 8, 60));
  DeleteObject(shot);
  const auto captionPixels = [](TDkCustomPanel* p) {
    HBITMAP b = windriver::Capture(p->Handle());
    HDC mem = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(mem, b);
    int n = 0;
    for (int y = 0; y < p->Height(); ++y)
      for (int x = 0; x < p->Width(); ++x) n += GetPixel(mem, x, y) == ColorToRGB(clActiveCaption);
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(b);
    return n;
  };
  EXPECT_GT(captionPixels(site), 2 * 100);
  EXPECT_GT(captionPixels(bottom), 40);
  // Without client captions the framework's grabber; undocking gives the other control
  // the whole area.
  site->ShowDockClientCaptions = false;
  site->Repaint();
  windriver::Pump();
  EXPECT_EQ(captionPixels(site), 0);
  EXPECT_TRUE(tree->ManualDock(nullptr));
  windriver::Pump();
  EXPECT_EQ(list->Top(), 2 + 13);
  EXPECT_EQ(list->BoundsRect().bottom, 118);
  // A resize carries the docked controls along.
  site->SetBounds(10, 10, 180, 140);
  windriver::Pump();
  EXPECT_EQ(list->Width(), 180 - 4);
  EXPECT_EQ(list->BoundsRect().bottom, 138);
  delete tree;
}

}  // namespace dk_panel_test
