// The Hue panel: hit tests of grab strips, edges and grip, the move notification after
// a size/move loop, background choices, and its painted looks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hue/controls/HueCheckCtl.h"
#include "hue/controls/HueGroupBox.h"
#include "hue/controls/HuePanel.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/UxTheme.h"
#include "platform/gui/WindowDriver.h"
#include "tests/platform/gui/Golden.h"

namespace hue_panel_test {

// Gives the tests a 320 by 240 form holding one 120 by 80 panel at (20, 20). The root component
// owns the form and the form owns the panel, so destroying the fixture frees all of them. Tests
// set properties first and call Show when they need a window. HitAt then asks the panel directly
// what lies under a client point, and other tests repaint, capture or drag the panel.
struct PanelForm {
  PanelForm() {
    form = new TForm(owner.get());
    form->SetBounds(60, 60, 320, 240);
    panel = new THuePanel(form);
    panel->SetBounds(20, 20, 120, 80);
    panel->SetParent(form);
  }
  void Show() {
    form->Show();
    windriver::Pump();
  }
  // WM_NCHITTEST carries screen coordinates in its LPARAM, so the client point is converted first.
  // The message goes straight to the panel and its answer comes back as the result, so the real
  // cursor plays no part.
  LRESULT HitAt(int x, int y) {
    const POINT s = panel->ClientToScreen(POINT{x, y});
    return panel->Perform(WM_NCHITTEST, 0, MAKELPARAM(s.x, s.y));
  }
  // The default initializer runs before the constructor body, so owner is already there when the
  // form is created with it.
  std::unique_ptr<TComponent> owner = std::make_unique<TComponent>(nullptr);
  TForm* form;
  THuePanel* panel;
};

// The cases follow from a 120 by 80 panel with one reserved pixel at its edge. The left strip of 6
// covers x 1 to 6, and the bottom strip of 5 covers y 74 to 78. Where two strips overlap, as at
// (3, 75), the left one answers.
TEST(HuePanel, HitTestsOfGrabStripsEdgesAndGrip) {
  PanelForm f;
  f.panel->SetBevelOuter(bvNone);
  THuePanelGrabHandle* left = f.panel->LeftGrabHandle();
  left->SetEnabled(true);
  left->SetSize(6);
  left->SetKind(ghkMove);  // enabled but invisible: still answers
  THuePanelGrabHandle* bottom = f.panel->BottomGrabHandle();
  bottom->SetEnabled(true);
  bottom->SetVisible(true);
  bottom->SetSize(5);
  bottom->SetKind(ghkResize);
  THuePanelGrabHandle* top = f.panel->TopGrabHandle();
  top->SetSize(5);
  top->SetKind(ghkMove);  // not enabled: never answers
  f.Show();
  EXPECT_EQ(f.panel->ClientRect().left, 0);  // the invisible strip takes no room
  struct Case {
    int x, y;
    LRESULT hit;
  } cases[] = {
      {0, 40, HTCLIENT},  // the one reserved pixel without border and bevel
      {1, 40, HTCAPTION},  // left strip
      {6, 40, HTCAPTION}, {7, 40, HTCLIENT},  {60, 2, HTCLIENT},  // top handle is off
      {60, 75, HTBOTTOM},  // bottom strip
      {60, 74, HTBOTTOM}, {60, 73, HTCLIENT}, {3, 75, HTCAPTION},  // left goes before bottom
  };
  // The coordinates are added to the failure text because all cases share this one line.
  for (const Case& c : cases) EXPECT_EQ(f.HitAt(c.x, c.y), c.hit) << c.x << "," << c.y;

  // A bevel widens the reserved edge.
  f.panel->SetBevelOuter(bvRaised);
  // The reserved edge is now two pixels wide, so the left strip starts at x 2. Pixel x 1, which
  // answered HTCAPTION before, now belongs to the reserved edge and answers HTCLIENT.
  f.panel->SetBevelWidth(2);
  EXPECT_EQ(f.HitAt(2, 40), HTCAPTION);
  EXPECT_EQ(f.HitAt(1, 40), HTCLIENT);

  // Resizable replaces the handles; the grip answers bottom-right.
  f.panel->SetResizable(true);
  f.panel->SetSizeGrip(true);
  f.panel->Repaint();
  // With Resizable on and a bevel width of 2, x 0 and 1 form the sizing band and x 2 is already
  // client area. The left handle is still enabled, yet its HTCAPTION no longer appears.
  EXPECT_EQ(f.HitAt(1, 40), HTLEFT);  // a band of BevelWidth
  EXPECT_EQ(f.HitAt(2, 40), HTCLIENT);
  EXPECT_EQ(f.HitAt(60, 40), HTCLIENT);
  const RECT grip = f.panel->SizeGripRect();
  // The next point is computed from this rectangle, so an empty one has to stop the test here.
  ASSERT_FALSE(IsRectEmpty(&grip));
  EXPECT_EQ(f.HitAt(grip.left + 1, grip.top + 1), HTBOTTOMRIGHT);
  // This is the last pixel of the 120 by 80 panel. The sizing band covers it as well, but the
  // answer has to be the corner.
  EXPECT_EQ(f.HitAt(119, 79), HTBOTTOMRIGHT);
}

// The rule is not simply "the position changed": a loop that changes nothing also fires. Only a
// loop that changes the size while the left and top stay where they were is silent.
TEST(HuePanel, OnMoveAfterASizeMoveLoopSkipsSizeChangesFromRightOrBottom) {
  PanelForm f;
  f.Show();
  int moves = 0;
  f.panel->OnMove = [&](TObject*) { ++moves; };
  // Plays the messages Windows sends around a drag by hand: enter, new bounds, exit. The bounds
  // have to change between the two messages, since the panel compares the state before and after
  // the loop.
  auto loop = [&](int l, int t, int w, int h) {
    f.panel->Perform(WM_ENTERSIZEMOVE, 0, 0);
    f.panel->SetBounds(l, t, w, h);
    f.panel->Perform(WM_EXITSIZEMOVE, 0, 0);
  };
  loop(20, 20, 120, 80);  // nothing changed: fires
  EXPECT_EQ(moves, 1);
  loop(20, 20, 140, 80);  // wider from the right
  loop(20, 20, 140, 90);  // taller from the bottom
  // One check covers both loops above: had either fired, the count would be 2 or more.
  EXPECT_EQ(moves, 1);
  // The left goes from 20 to 10 while the width grows from 140 to 150, so the right edge stays at
  // 160. Because the left changed, this counts as a move although the size changed too.
  loop(10, 20, 150, 90);  // wider from the left
  EXPECT_EQ(moves, 2);
  loop(30, 40, 150, 90);  // moved
  EXPECT_EQ(moves, 3);
}

// A bitmap background type needs a bitmap with a size. The type is refused while there is none and
// is dropped again when the bitmap is replaced by an empty one.
TEST(HuePanel, BackgroundTypeAndGradientStepsRules) {
  PanelForm f;
  f.panel->SetBackgroundType(bgtTileBitmap);  // no bitmap: stays colour fill
  EXPECT_EQ(f.panel->BackgroundType(), bgtColorFill);
  TBitmap pic;
  // Giving the bitmap a size is what makes it count as a picture; the one named empty below never
  // gets one.
  pic.SetSize(4, 4);
  f.panel->SetBackground(&pic);
  f.panel->SetBackgroundType(bgtStretchBitmap);
  EXPECT_EQ(f.panel->BackgroundType(), bgtStretchBitmap);
  TBitmap empty;
  f.panel->SetBackground(&empty);  // cleared: back to colour fill
  EXPECT_EQ(f.panel->BackgroundType(), bgtColorFill);
  // Zero steps turn into 16, while 3 is kept as given. So 16 is a replacement for zero and not a
  // lower limit.
  f.panel->SetGradientSteps(0);
  EXPECT_EQ(f.panel->GradientSteps(), 16);
  f.panel->SetGradientSteps(3);
  EXPECT_EQ(f.panel->GradientSteps(), 3);
}

TEST(HuePanel, PaintsThroughAMemoryBufferUnlessSeeThrough) {
  PanelForm f;
  f.panel->SetBevelOuter(bvNone);
  f.panel->SetColor(static_cast<TColor>(RGB(10, 120, 30)));
  f.panel->SetOwnerDraw(true);
  f.panel->SetAlwaysPaintBackground(true);
  // Collects the window behind the canvas at each paint. WindowFromDC gives null for a memory DC
  // and the window handle for a window DC, which tells the buffered path from the direct one.
  std::vector<HWND> kinds;
  f.panel->OnPaint = [&](TObject*) {
    HDC dc = f.panel->Canvas()->Handle();
    kinds.push_back(WindowFromDC(dc));
    // A mark only the buffer copy can bring to the window.
    SetPixel(dc, 5, 5, RGB(200, 0, 0));
  };
  f.Show();
  // Drops the paints that came from showing the form, so that the last entry belongs to the
  // Repaint below.
  kinds.clear();
  f.panel->Repaint();
  // Calling back() on an empty vector is undefined, so the test stops here if no paint arrived.
  ASSERT_FALSE(kinds.empty());
  EXPECT_EQ(kinds.back(), nullptr);
  HDC wdc = GetDC(f.panel->Handle());
  // OnPaint set this pixel in a memory DC, so finding it on the window proves that the buffer was
  // copied after the handler ran.
  EXPECT_EQ(GetPixel(wdc, 5, 5), static_cast<COLORREF>(RGB(200, 0, 0)));
  EXPECT_EQ(GetPixel(wdc, 60, 40), static_cast<COLORREF>(RGB(10, 120, 30)));
  ReleaseDC(f.panel->Handle(), wdc);
  // Only part of the panel invalid: the rest of the window keeps its pixels.
  f.panel->OnPaint = [&](TObject*) { SetPixel(f.panel->Canvas()->Handle(), 100, 70, RGB(0, 0, 200)); };
  // The rectangle covers x and y 0 to 19. It holds the old red mark at (5, 5) but not the new blue
  // one at (100, 70).
  RECT part{0, 0, 20, 20};
  InvalidateRect(f.panel->Handle(), &part, FALSE);
  // Sends WM_PAINT at once instead of waiting for the message queue, so the pixels can be read on
  // the next lines.
  UpdateWindow(f.panel->Handle());
  wdc = GetDC(f.panel->Handle());
  // The new handler no longer draws the red mark, so the repainted part shows the plain colour
  // again.
  EXPECT_EQ(GetPixel(wdc, 5, 5), static_cast<COLORREF>(RGB(10, 120, 30)));
  // The handler did set blue here, but the point lies outside the invalid part, so the window
  // keeps its earlier pixel.
  EXPECT_EQ(GetPixel(wdc, 100, 70), static_cast<COLORREF>(RGB(10, 120, 30)));
  ReleaseDC(f.panel->Handle(), wdc);
  // A see-through panel paints on its window directly.
  f.panel->OnPaint = [&](TObject*) { kinds.push_back(WindowFromDC(f.panel->Canvas()->Handle())); };
  f.panel->SetTransparent(true);
  // Lets the paints caused by the switch to transparent run before the list is cleared.
  windriver::Pump();
  kinds.clear();
  f.panel->Repaint();
  ASSERT_FALSE(kinds.empty());
  EXPECT_EQ(kinds.back(), f.panel->Handle());
}

TEST(HuePanel, PublishedPropertiesGoThroughTheFormStream) {
  // Every form is built with the same component names, "Dialog" and "Strip". The panel pointer is
  // handed back for direct use, while the form stays with the caller's unique_ptr.
  auto make = [](std::unique_ptr<TForm>& form) {
    form = std::make_unique<TForm>(nullptr);
    form->SetName("Dialog");
    auto* p = new THuePanel(form.get());
    p->SetName("Strip");
    p->SetParent(form.get());
    return p;
  };
  std::unique_ptr<TForm> sourceForm, backForm;
  THuePanel* source = make(sourceForm);
  source->SetBackgroundType(bgtVertGradient);
  source->SetGradientStartColor(clRed);
  source->SetGradientEndColor(clBlue);
  source->SetGradientSteps(5);
  source->SetAlphaLevel(40);
  source->SetAlwaysPaintBackground(true);
  source->SetBevelSpaceColor(clYellow);
  source->TopGrabHandle()->SetEnabled(true);
  source->TopGrabHandle()->SetSize(6);
  source->TopGrabHandle()->SetKind(ghkMoveParent);
  source->TopGrabHandle()->SetBevelKind(bvRaised);
  source->TopGrabHandle()->SetVisible(true);
  // Only Kind is set on the right handle. Its Enabled is checked later as still false, which shows
  // that the properties of a handle are stored one by one.
  source->RightGrabHandle()->SetKind(ghkResize);
  source->SetUseXPThemes(false);
  source->SetTransparentXPThemes(false);
  TBitmap picture;
  // Width and height differ and each pixel depends on both x and y, for example (2, 1) is RGB(80,
  // 100, 7). Swapped axes or a flipped image would therefore be noticed.
  picture.SetSize(3, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) picture.Canvas()->SetPixel(x, y, RGB(40 * x, 100 * y, 7));
  source->SetBackground(&picture);
  TMemoryStream m;
  {
    TWriter w(m);
    w.WriteRootComponent(sourceForm.get());
  }
  // Writing left the position at the end of the stream; reading has to start at the beginning.
  m.SetPosition(0);
  // The pointer is taken before the read, so the reader has to fill this very panel. If it made a
  // second one, back would keep its defaults and the checks below would fail.
  THuePanel* back = make(backForm);
  {
    TReader r(m);
    r.ReadRootComponent(backForm.get());
  }
  // The stream holds a picture as well, and reading it must not replace the gradient type.
  EXPECT_EQ(back->BackgroundType(), bgtVertGradient);
  EXPECT_EQ(back->GradientStartColor(), clRed);
  EXPECT_EQ(back->GradientEndColor(), clBlue);
  EXPECT_EQ(back->GradientSteps(), 5);
  EXPECT_EQ(back->AlphaLevel(), 40);
  EXPECT_TRUE(back->AlwaysPaintBackground());
  EXPECT_EQ(back->BevelSpaceColor(), clYellow);
  const THuePanelGrabHandle* top = back->TopGrabHandle();
  EXPECT_TRUE(top->Enabled());
  EXPECT_EQ(top->Size(), 6);
  EXPECT_EQ(top->Kind(), ghkMoveParent);
  EXPECT_EQ(top->BevelKind(), bvRaised);
  EXPECT_TRUE(top->Visible());
  // The right handle comes back with just its Kind changed, and the left one, which was never
  // touched, keeps ghkNone.
  EXPECT_EQ(back->RightGrabHandle()->Kind(), ghkResize);
  EXPECT_FALSE(back->RightGrabHandle()->Enabled());
  EXPECT_EQ(back->LeftGrabHandle()->Kind(), ghkNone);
  EXPECT_FALSE(back->UseXPThemes());
  EXPECT_FALSE(back->TransparentXPThemes());
  // The sizes are asserted first because the pixel loop below relies on them.
  ASSERT_EQ(back->Background()->Width(), 3);
  ASSERT_EQ(back->Background()->Height(), 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(back->Background()->Canvas()->Pixel(x, y), RGB(40 * x, 100 * y, 7));
  // A bitmap whose byte count disagrees with its data is refused.
  TMemoryStream bad;
  {
    // Writes the same form a second time to get a valid stream that can then be damaged in one
    // place.
    TWriter w(bad);
    w.WriteRootComponent(sourceForm.get());
  }
  std::string bytes(static_cast<size_t>(bad.Size()), '\0');
  bad.SetPosition(0);
  bad.ReadBuffer(bytes.data(), bad.Size());
  // A .bmp file starts with the letters "BM", so the first match marks where the picture data
  // begins in the stream.
  const size_t bm = bytes.find("BM");
  // The next statement steps back four bytes from this position, which makes sense only if the
  // letters were found.
  ASSERT_NE(bm, std::string::npos);
  bytes[bm - 4] = static_cast<char>(bytes[bm - 4] + 1);  // the count before the .bmp
  TStringStream corrupt(bytes);
  std::unique_ptr<TForm> thirdForm;
  // The returned panel is not needed, but the form still has to hold a "Strip", as the one in the
  // valid read did. That leaves the byte count as the only difference.
  make(thirdForm);
  TReader r(corrupt);
  EXPECT_THROW(r.ReadRootComponent(thirdForm.get()), EReadError);
}

// A theme that answers every class and records the edges and parts drawn.
class PanelThemes : public ThemeProvider {
public:
  BOOL IsThemeActive() override { return 1; }
  // Notes the class name and returns a distinct handle that is never null, 0x5001 for the first
  // call and 0x5002 for the second. Null would mean that the class has no theme. The value points
  // to nothing, and the methods here ignore it.
  HTHEME OpenThemeData(HWND, const std::u16string& classList) override {
    classes.push_back(classList);
    return reinterpret_cast<HTHEME>(static_cast<std::uintptr_t>(0x5000 + classes.size()));
  }
  HRESULT CloseThemeData(HTHEME) override { return S_OK; }
  // Records the call and draws nothing, so pixels seen in a capture cannot have come from the
  // theme.
  HRESULT DrawThemeBackground(HTHEME, HDC, int part, int state, const RECT*, const RECT*) override {
    parts.push_back({part, state});
    return S_OK;
  }
  // Records the call without drawing. If the caller asks for the content rectangle, it gets the
  // given one shrunk by a pixel on each side, which is what a following inner edge can build on.
  HRESULT DrawThemeEdge(HTHEME, HDC, int part, int state, const RECT* rc, UINT edge, UINT flags,
                        RECT* content) override {
    edges.push_back({part, state, static_cast<int>(edge), static_cast<int>(flags)});
    if (content) {
      *content = *rc;
      // For example, {0, 0, 120, 80} becomes {1, 1, 119, 79}.
      InflateRect(content, -1, -1);
    }
    return S_OK;
  }
  std::vector<std::u16string> classes;
  std::vector<std::pair<int, int>> parts;
  // Each entry holds part, state, edge and flags in this order, so a whole paint can be compared
  // with one expected list.
  std::vector<std::vector<int>> edges;
};

// Themed: a "GLOBALS" handle while the window exists, the bevels as theme edges, the
// erase filling with Color without TransparentXPThemes, the grip from the status bar's
// theme; UseXPThemes off goes back to the classic look.
TEST(HuePanel, ThemedBevelsEraseAndGrip) {
  // Declared outside the inner block so that it outlives the form, which may still call the
  // provider while its window goes away.
  PanelThemes themes;
  ThemeProvider* previous = SetThemeProvider(&themes);
  // Called after each change of provider, both here and when the previous one is put back at the
  // end.
  BindThemeLibrary();
  {
    PanelForm f;
    f.panel->SetBevelInner(bvLowered);
    f.panel->SetResizable(true);
    f.panel->SetSizeGrip(true);
    f.panel->SetColor(RGB(10, 120, 30));
    f.panel->SetTransparentXPThemes(false);
    f.Show();
    // The rest of the test has no meaning without an applied theme, so it stops here.
    ASSERT_TRUE(f.panel->IsThemeApplied());
    EXPECT_NE(std::find(themes.classes.begin(), themes.classes.end(), u"GLOBALS"), themes.classes.end());
    // Forgets what Show drew, so that the exact comparison below sees a single Repaint. The class
    // list is kept, because opened classes are checked across the whole run.
    themes.edges.clear();
    themes.parts.clear();
    f.panel->Repaint();
    windriver::Pump();
    const int adjust = BF_RECT | BF_ADJUST;
    // Exactly two edges are expected and their order counts: first the raised outer bevel, which
    // the panel has without being told, then the lowered inner one set above.
    EXPECT_EQ(themes.edges,
              (std::vector<std::vector<int>>{{32, 2, BDR_RAISEDOUTER, adjust}, {32, 3, BDR_SUNKENOUTER, adjust}}));
    EXPECT_EQ(themes.classes.back(), u"STATUS");
    EXPECT_NE(std::find(themes.parts.begin(), themes.parts.end(), std::pair<int, int>{3, 0}), themes.parts.end());
    const RECT grip = f.panel->SizeGripRect();
    EXPECT_EQ(grip.right, f.panel->ClientWidth());
    EXPECT_EQ(grip.bottom - grip.top, GetSystemMetrics(SM_CYHSCROLL));
    // The capture is a bitmap, so it has to be selected into a memory DC before GetPixel can read
    // it.
    HBITMAP shot = windriver::Capture(f.panel->Handle());
    HDC mem = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(mem, shot);
    // The theme provider draws nothing, so the panel's own erase must have put this colour here.
    EXPECT_EQ(GetPixel(mem, 40, 40), RGB(10, 120, 30));  // the erase's colour
    // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(shot);
    f.panel->SetUseXPThemes(false);
    EXPECT_FALSE(f.panel->IsThemeApplied());
    themes.edges.clear();
    f.panel->Repaint();
    windriver::Pump();
    // The bevels are still set, so an empty list means they were drawn without the theme.
    EXPECT_TRUE(themes.edges.empty());
  }
  // Runs after the inner block has destroyed the form, so no themed window is left when the
  // provider changes.
  SetThemeProvider(previous);
  BindThemeLibrary();
}

TEST(HuePanel, TopLeftPictureTakesItsBottomRightPixelAsColour) {
  PanelForm f;
  TBitmap pic;
  pic.SetSize(10, 6);
  pic.Canvas()->Brush()->SetColor(clRed);
  pic.Canvas()->FillRect(RECT{0, 0, 10, 6});
  // Only the last pixel, (9, 5) of the 10 by 6 picture, is blue. Reading any other pixel would
  // give red.
  SetPixel(pic.Canvas()->Handle(), 9, 5, RGB(0, 0, 200));
  f.panel->SetBackground(&pic);
  f.panel->SetBackgroundType(bgtTopLeftBitmap);
  f.Show();
  f.panel->Repaint();
  // The test never sets Color; the panel takes it from the picture. ColorToRGB brings the value
  // into the plain form used for the comparison.
  EXPECT_EQ(ColorToRGB(f.panel->Color()), RGB(0, 0, 200));
}

TEST(HuePanel, RepaintAreaReachesTransparentPanelsOnly) {
  PanelForm f;
  auto* clear = new THuePanel(f.form);
  clear->SetBounds(150, 20, 80, 60);
  clear->SetTransparent(true);
  clear->SetParent(f.form);
  f.Show();
  int paintsClear = 0, paintsSolid = 0;
  TWndMethod oldClear = clear->WindowProc, oldSolid = f.panel->WindowProc;
  // Counts paint messages and passes each message on to the old handler, so the panel keeps
  // working as usual.
  clear->WindowProc = [&](TMessage& m) {
    if (m.Msg == WM_PAINT) ++paintsClear;
    oldClear(m);
  };
  f.panel->WindowProc = [&](TMessage& m) {
    if (m.Msg == WM_PAINT) ++paintsSolid;
    oldSolid(m);
  };
  RECT area{0, 0, 320, 240};
  // Both panels get the same request, with the area in WPARAM and the sending control in LPARAM,
  // so just their transparency differs. Perform returns after handling, so passing the address of
  // a local is fine.
  for (TControl* c : {static_cast<TControl*>(clear), static_cast<TControl*>(f.panel)})
    c->Perform(ELM_REPAINTAREA(), reinterpret_cast<WPARAM>(&area), reinterpret_cast<LPARAM>(f.form));
  windriver::Pump();
  // Windows may merge or repeat paints, so the transparent panel is checked for at least one,
  // while the solid one must have none.
  EXPECT_GE(paintsClear, 1);
  EXPECT_EQ(paintsSolid, 0);
  // The sender itself is left alone.
  paintsClear = 0;
  clear->Perform(ELM_REPAINTAREA(), reinterpret_cast<WPARAM>(&area), reinterpret_cast<LPARAM>(clear));
  windriver::Pump();
  EXPECT_EQ(paintsClear, 0);
  // The counting handlers refer to locals that are destroyed before the form. Putting the old ones
  // back keeps messages during the form's destruction away from them.
  clear->WindowProc = oldClear;
  f.panel->WindowProc = oldSolid;
}

TEST(HuePanel, LooksGolden) {
  TBitmap pic;
  pic.SetSize(8, 8);
  // Makes a chequerboard of 4 by 4 squares. At (5, 2) the sum is 1 + 0, which is odd and gives
  // red; at (5, 6) it is 1 + 1, which is even and gives yellow.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      SetPixel(pic.Canvas()->Handle(), x, y, (x / 4 + y / 4) % 2 ? RGB(200, 60, 60) : RGB(250, 220, 120));
  std::vector<std::pair<const char*, std::function<void(THuePanel*)>>> looks = {
      {"colour", [](THuePanel* p) { p->SetCaption(u"Colour"); }},
      {"tile",
       [&](THuePanel* p) {
         // The picture goes in before the type, since a bitmap type is refused while the panel has
         // no picture.
         p->SetBackground(&pic);
         p->SetBackgroundType(bgtTileBitmap);
       }},
      {"stretch",
       [&](THuePanel* p) {
         p->SetBackground(&pic);
         p->SetBackgroundType(bgtStretchBitmap);
       }},
      {"centre",
       [&](THuePanel* p) {
         p->SetBackground(&pic);
         p->SetBackgroundType(bgtCenterBitmap);
       }},
      {"horz gradient",
       [](THuePanel* p) {
         p->SetGradientStartColor(clNavy);
         p->SetGradientEndColor(clWhite);
         p->SetBackgroundType(bgtHorzGradient);
       }},
      {"vert gradient",
       [](THuePanel* p) {
         p->SetGradientStartColor(clGreen);
         p->SetGradientEndColor(clYellow);
         p->SetGradientSteps(4);
         p->SetBackgroundType(bgtVertGradient);
       }},
      {"top-left",
       [&](THuePanel* p) {
         p->SetBackground(&pic);
         p->SetBackgroundType(bgtTopLeftBitmap);
       }},
      {"bevels",
       [](THuePanel* p) {
         p->SetBevelOuter(bvSpace);
         p->SetBevelSpaceColor(clRed);
         p->SetBevelWidth(2);
         p->SetBorderWidth(2);
         p->SetBevelInner(bvLowered);
         p->SetCaption(u"Top");
         p->SetLayout(tlTop);
       }},
      {"grab strips",
       [](THuePanel* p) {
         for (THuePanelGrabHandle* h : {p->LeftGrabHandle(), p->TopGrabHandle()}) {
           h->SetEnabled(true);
           h->SetVisible(true);
           h->SetSize(8);
         }
         p->LeftGrabHandle()->SetBevelKind(bvRaised);
         p->TopGrabHandle()->SetBevelKind(bvLowered);
       }},
      {"grip",
       [](THuePanel* p) {
         p->SetResizable(true);
         p->SetSizeGrip(true);
         p->SetCaption(u"Bottom");
         p->SetLayout(tlBottom);
         p->SetAlignment(taLeftJustify);
       }},
      {"transparent tint",
       [](THuePanel* p) {
         p->SetColor(clBlue);
         p->SetTransparent(true);
         p->SetAlphaLevel(100);
       }},
  };
  // A cell is the 80 by 50 panel plus a margin of 2 on each side. Eleven looks fill a sheet of
  // twelve cells, so the last cell stays white.
  const int cellW = 84, cellH = 54;
  goldens::Canvas sheet(cellW * 4, cellH * 3, RGB(255, 255, 255));
  for (size_t i = 0; i < looks.size(); ++i) {
    SCOPED_TRACE(looks[i].first);
    PanelForm f;
    // A green form behind the panel makes the see-through look differ from one painted on a plain
    // background.
    f.form->SetColor(RGB(120, 200, 120));
    f.panel->SetBounds(20, 20, 80, 50);
    // The look is applied before the window exists, so the first paint already shows it.
    looks[i].second(f.panel);
    f.Show();
    f.panel->Repaint();
    windriver::Pump();
    HBITMAP shot = windriver::Capture(f.panel->Handle());
    HDC src = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(src, shot);
    // Cells run left to right and then down. Look 9 falls in column 1 of row 2, so it is copied to
    // (86, 110).
    BitBlt(sheet.dc(), static_cast<int>(i % 4) * cellW + 2, static_cast<int>(i / 4) * cellH + 2, 80, 50, src, 0, 0,
           SRCCOPY);
    SelectObject(src, old);
    DeleteDC(src);
    DeleteObject(shot);
  }
  EXPECT_TRUE(goldens::Matches(sheet.bitmap(), "hue_panel_looks", 8, 60));
}

}  // namespace hue_panel_test

namespace hue_panel_drag_test {

using hue_panel_test::PanelForm;

TEST(HuePanel, GrabStripsMoveAndSizeThePanelAndMoveItsParent) {
  PanelForm f;
  f.panel->SetBevelOuter(bvNone);
  THuePanelGrabHandle* left = f.panel->LeftGrabHandle();
  left->SetEnabled(true);
  left->SetSize(6);
  left->SetKind(ghkMove);
  THuePanelGrabHandle* right = f.panel->RightGrabHandle();
  right->SetEnabled(true);
  right->SetSize(6);
  right->SetKind(ghkResize);
  int moves = 0;
  f.panel->OnMove = [&](TObject*) { ++moves; };
  f.Show();
  // The press at x 3 is inside the left strip, and the cursor travels 30 right and 20 down. The
  // panel therefore goes from (20, 20) to (50, 40).
  windriver::Drag(f.panel->Handle(), POINT{3, 40}, POINT{33, 60});
  windriver::Pump();
  EXPECT_EQ(f.panel->Left(), 50);
  EXPECT_EQ(f.panel->Top(), 40);
  EXPECT_EQ(moves, 1);
  // The right strip of 6 covers x 113 to 118, so 116 hits it. A travel of 20 widens the panel from
  // 120 to 140.
  windriver::Drag(f.panel->Handle(), POINT{116, 40}, POINT{136, 40});
  windriver::Pump();
  EXPECT_EQ(f.panel->Width(), 140);
  EXPECT_EQ(f.panel->Left(), 50);
  EXPECT_EQ(moves, 1);  // a size change from the right edge is no move

  // A move-parent strip of an inner panel drags the outer one.
  auto* inner = new THuePanel(f.form);
  // The form owns the inner panel, but its parent is the outer panel, so this position is relative
  // to the outer one.
  inner->SetBounds(10, 10, 60, 40);
  inner->SetParent(f.panel);
  THuePanelGrabHandle* top = inner->TopGrabHandle();
  top->SetEnabled(true);
  top->SetSize(8);
  top->SetKind(ghkMoveParent);
  windriver::Pump();
  // The press and first move start the parent's move loop; the rest of the drag comes
  // from a timer while that loop runs.
  const HWND h = inner->Handle();
  // Made before the press, because the move loop may hold up the code below until the button is
  // released.
  auto* later = new TTimer(f.form);
  later->SetInterval(20);
  later->SetOnTimer([later, h](TObject*) {
    // Switched off first so that the handler runs once, even if the calls below let another tick
    // through.
    later->SetEnabled(false);
    windriver::MouseMove(h, POINT{50, 24}, MK_LBUTTON);
    // The release is what ends the move loop.
    windriver::MouseUp(h, POINT{50, 24});
  });
  windriver::MouseMove(h, POINT{30, 4});
  windriver::MouseDown(h, POINT{30, 4});
  windriver::MouseMove(h, POINT{31, 4}, MK_LBUTTON);
  windriver::Pump();
  // Leaves ample time for the timer of 20 ms to fire and for the loop to finish.
  windriver::PumpFor(100);
  // Moved by the cursor's travel from where the loop began, (31, 4), to (50, 24).
  EXPECT_EQ(f.panel->Left(), 50 + 19);
  EXPECT_EQ(f.panel->Top(), 40 + 20);
  // The inner panel keeps its place within its parent, so it was the parent that moved.
  EXPECT_EQ(inner->Left(), 10);
}

}  // namespace hue_panel_drag_test

namespace hue_panel_image_form_test {

// The form's image form paints a vertical gradient; a panel, a group box and a check box
// on it show the same pixels at the same place of the form.
TEST(HuePanel, ImageFormBackgroundUnderPanelGroupBoxAndCheckBox) {
  hue_panel_test::PanelForm f;
  auto* imf = new THueImageForm(f.form);
  imf->SetGradientStartColor(RGB(255, 0, 0));
  imf->SetGradientEndColor(RGB(0, 0, 255));
  // With a vertical gradient the colour depends on the height within the form, so a control that
  // started the gradient at its own top would show the wrong pixels.
  imf->SetBackgroundType(bgtVertGradient);
  f.panel->SetBevelOuter(bvNone);
  f.panel->SetImageForm(imf);
  auto* group = new THueGroupBox(f.form);
  group->SetBounds(160, 20, 100, 80);
  group->SetParent(f.form);
  group->SetImageForm(imf);
  auto* box = new THueCheckBox(f.form);
  box->SetBounds(160, 120, 100, 17);
  box->SetParent(f.form);
  box->SetImageForm(imf);
  f.Show();
  // What the image form erases on the form itself, and what the screen shows there.
  goldens::Canvas erased(f.form->ClientWidth(), f.form->ClientHeight(), RGB(1, 2, 3));
  // Passing the memory DC as WPARAM makes the form erase into the canvas. That gives the expected
  // background without any controls on it.
  f.form->Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(erased.dc()), 0);
  HBITMAP shot = windriver::Capture(f.form->Handle());
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, shot);
  // The capture holds the whole window: the client area starts inside its frame.
  RECT frame{};
  GetWindowRect(f.form->Handle(), &frame);
  const POINT clientOrigin = f.form->ClientToScreen(POINT{0, 0});
  // The distance from the window's corner to its client area. With a frame at (60, 60) and a
  // client origin at (64, 83), it would be 4 and 23.
  const int ox = clientOrigin.x - frame.left, oy = clientOrigin.y - frame.top;
  // Maps a point of the control into the form's client area and compares the captured screen with
  // the erased background there. It returns the background colour so the caller can compare two
  // points.
  auto check = [&](TControl* c, int x, int y) {
    const POINT p = f.form->ScreenToClient(c->ClientToScreen(POINT{x, y}));
    EXPECT_EQ(GetPixel(dc, p.x + ox, p.y + oy), GetPixel(erased.dc(), p.x, p.y))
        << c->ClassName() << " " << x << "," << y;
    return GetPixel(erased.dc(), p.x, p.y);
  };
  // The two points lie at heights 22 and 90 of the form. If their colours were equal, a flat fill
  // could pass the comparison too.
  EXPECT_NE(check(f.panel, 40, 2), check(f.panel, 40, 70));  // the gradient runs under the panel
  check(group, 50, 40);
  check(box, 90, 2);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(shot);
}

}  // namespace hue_panel_image_form_test
