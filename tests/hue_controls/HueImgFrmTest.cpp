/*
 * Tests the image form, which paints a gradient or a tiled or stretched bitmap behind a form, lets
 * client controls show that background, moves the form by its bare areas and shapes its window
 * after a picture. The region tests come first, since the shape is built by turning runs of opaque
 * pixels into rectangles and those into a region. After them, ImageFormFixture supplies a shown
 * form with an image form attached and counts the erases that still reach the form. Change links
 * tie clients to the image form, and the last test destroys both sides in either order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hue/controls/HueImgFrm.h"
#include "hue/controls/HueStatBar.h"
#include "platform/gui/WindowDriver.h"
#include "tests/platform/gui/Golden.h"

namespace {

// Sizes the bitmap and asks the callback for each pixel's colour, with (0, 0) at the top left.
// SetPixel is slow, so the pictures are kept small.
void FillPixels(TBitmap& b, int w, int h, const std::function<COLORREF(int, int)>& color) {
  b.SetSize(w, h);
  HDC dc = b.Canvas()->Handle();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) ::SetPixel(dc, x, y, color(x, y));
}

// Builds the expected region by uniting the rectangles one at a time, starting from an empty
// region. An empty list gives an empty region, not null. The caller deletes the result.
HRGN RegionOfRects(const std::vector<RECT>& rects) {
  HRGN r = CreateRectRgn(0, 0, 0, 0);
  for (const RECT& rc : rects) {
    HRGN p = CreateRectRgnIndirect(&rc);
    CombineRgn(r, r, p, RGN_OR);
    // CombineRgn has merged the shape into r, so the temporary region can go at once.
    DeleteObject(p);
  }
  return r;
}

// The platform's regions from rectangle lists, which BitmapToRegion builds on.
std::vector<char> RegionData(const std::vector<RECT>& rects, DWORD type = RDH_RECTANGLES) {
  // One block holds the 32-byte header and then 16 bytes for each rectangle: two rectangles make
  // 64 bytes.
  std::vector<char> buf(sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT));
  // The rectangles' byte size and the bounding box are left at zero, so the tests rely on nCount
  // and the rectangles themselves.
  RGNDATAHEADER h{sizeof(RGNDATAHEADER), type, static_cast<DWORD>(rects.size()), 0, RECT{0, 0, 0, 0}};
  std::memcpy(buf.data(), &h, sizeof h);
  // With an empty list data() may be null, which memcpy must not be given even for zero bytes.
  if (!rects.empty()) std::memcpy(buf.data() + sizeof h, rects.data(), rects.size() * sizeof(RECT));
  return buf;
}

TEST(ExtCreateRegion, UnionOfTheRectangles) {
  // The rectangles are copied straight behind the header, so the layout rests on this size.
  static_assert(sizeof(RGNDATAHEADER) == 32);
  // The third rectangle has equal left and right sides, so it covers nothing and must not change
  // the union.
  auto buf = RegionData({RECT{0, 0, 2, 1}, RECT{1, 1, 2, 2}, RECT{5, 5, 5, 9}});
  HRGN r = ExtCreateRegion(nullptr, static_cast<DWORD>(buf.size()), reinterpret_cast<RGNDATA*>(buf.data()));
  ASSERT_TRUE(r);
  HRGN want = CreateRectRgn(0, 0, 2, 1);
  HRGN second = CreateRectRgn(1, 1, 2, 2);
  CombineRgn(want, want, second, RGN_OR);
  EXPECT_TRUE(EqualRgn(r, want));
  // (0, 1) is inside the bounding box but in neither rectangle, so a region made from the bounds
  // alone would fail here.
  EXPECT_FALSE(PtInRegion(r, 0, 1));
  DeleteObject(r);
  DeleteObject(want);
  DeleteObject(second);

  // A header with no rectangles is valid data: it yields an empty region and not a failure.
  auto none = RegionData({});
  r = ExtCreateRegion(nullptr, static_cast<DWORD>(none.size()), reinterpret_cast<RGNDATA*>(none.data()));
  ASSERT_TRUE(r);
  RECT box;
  EXPECT_EQ(GetRgnBox(r, &box), NULLREGION);
  DeleteObject(r);
}

TEST(ExtCreateRegion, RefusesBadData) {
  auto buf = RegionData({RECT{0, 0, 2, 1}, RECT{1, 1, 2, 2}});
  auto* data = reinterpret_cast<RGNDATA*>(buf.data());
  // Rectangles reaching past the given size, a short buffer, another type, a transform.
  EXPECT_FALSE(ExtCreateRegion(nullptr, static_cast<DWORD>(buf.size() - 1), data));
  // 16 bytes do not even hold the 32-byte header.
  EXPECT_FALSE(ExtCreateRegion(nullptr, 16, data));
  EXPECT_FALSE(ExtCreateRegion(nullptr, 0, nullptr));
  const int xform[6] = {};
  EXPECT_FALSE(ExtCreateRegion(xform, static_cast<DWORD>(buf.size()), data));
  auto other = RegionData({RECT{0, 0, 2, 1}}, 2);
  EXPECT_FALSE(ExtCreateRegion(nullptr, static_cast<DWORD>(other.size()), reinterpret_cast<RGNDATA*>(other.data())));
  // 0x40000000 rectangles of 16 bytes come to 2 to the power of 34, whose low 32 bits are zero. A
  // size computed in 32 bits would wrap to 0 and seem to fit.
  data->rdh.nCount = 0x40000000u;
  EXPECT_FALSE(ExtCreateRegion(nullptr, static_cast<DWORD>(buf.size()), data));
}

TEST(BitmapToRegion, RunsOfOpaquePixels) {
  const COLORREF ink = RGB(10, 20, 30), paper = RGB(255, 255, 255);
  TBitmap two;
  // Only the bottom-left pixel has the transparent colour.
  FillPixels(two, 2, 2, [&](int x, int y) { return x == 0 && y == 1 ? paper : ink; });
  // The bitmap's own transparent colour is used, which is that of its bottom-left pixel.
  HRGN r = BitmapToRegion(&two, two.TransparentColor(), 0);
  ASSERT_TRUE(r);
  // Row 0 is one run from 0 to 2; row 1 starts at 1, after the transparent pixel. Right and bottom
  // edges are exclusive.
  HRGN want = RegionOfRects({RECT{0, 0, 2, 1}, RECT{1, 1, 2, 2}});
  EXPECT_TRUE(EqualRgn(r, want));
  DeleteObject(r);
  DeleteObject(want);

  TBitmap plain;
  FillPixels(plain, 5, 3, [&](int, int) { return paper; });
  r = BitmapToRegion(&plain, static_cast<TColor>(paper), 0);
  ASSERT_TRUE(r);
  RECT box;
  // A fully transparent picture gives an existing but empty region, unlike a null bitmap, which
  // gives null.
  EXPECT_EQ(GetRgnBox(r, &box), NULLREGION);
  DeleteObject(r);

  // Within the tolerance above the transparent colour counts as transparent.
  TBitmap near;
  // With tolerance 3, (103, 100, 101) is at most 3 above (100, 100, 100) in each channel and drops
  // out. (99, 100, 100) is below it in red and stays opaque, as the range reaches upward only.
  FillPixels(near, 3, 1, [](int x, int) {
    return x == 0 ? RGB(100, 100, 100) : x == 1 ? RGB(103, 100, 101) : RGB(99, 100, 100);
  });
  r = BitmapToRegion(&near, static_cast<TColor>(RGB(100, 100, 100)), 3);
  want = RegionOfRects({RECT{2, 0, 3, 1}});
  EXPECT_TRUE(EqualRgn(r, want));
  DeleteObject(r);
  DeleteObject(want);

  EXPECT_EQ(BitmapToRegion(nullptr, clWhite, 0), nullptr);
}

TEST(BitmapToRegion, ManyRunsMatchAPerPixelReference) {
  // 3120 runs: more than one batch of 2000 rectangles.
  const int w = 104, h = 60;
  // A checkerboard with extra pixels filled in, so runs of different lengths begin and end all
  // over each row.
  auto opaque = [](int x, int y) { return (x + y) % 2 == 0 || (x * 7 + y * 3) % 11 == 0; };
  TBitmap pic;
  FillPixels(pic, w, h, [&](int x, int y) { return opaque(x, y) ? RGB(0, 0, 200) : RGB(0, 255, 0); });
  HRGN r = BitmapToRegion(&pic, static_cast<TColor>(RGB(0, 255, 0)), 0);
  // The reference adds each opaque pixel as its own square and so does not depend on how runs are
  // found.
  std::vector<RECT> pixels;
  int runs = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (opaque(x, y)) {
        pixels.push_back(RECT{x, y, x + 1, y + 1});
        // A run begins at the left edge or after a transparent pixel.
        if (x == 0 || !opaque(x - 1, y)) ++runs;
      }
  // Guards the test itself: if the pattern were changed to give fewer runs, a single batch could
  // hold them all.
  ASSERT_GT(runs, 2000);
  HRGN want = RegionOfRects(pixels);
  EXPECT_TRUE(EqualRgn(r, want));
  DeleteObject(r);
  DeleteObject(want);
}

// A form with an image form; the form's own message method records the erases that
// reach it.
struct ImageFormFixture {
  ImageFormFixture() {
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(60, 60, 220, 140);
    form->SetColor(RGB(0, 0, 255));
    TWndMethod old = form->WindowProc;
    // The counter is hooked in before the image form is created. An erase that the image form then
    // handles by itself does not get through to it.
    form->WindowProc = [this, old](TMessage& m) {
      if (m.Msg == WM_ERASEBKGND) ++formErases;
      old(m);
    };
    imf = new THueImageForm(form.get());
    form->Show();
    windriver::Pump();
  }
  COLORREF ErasedPixel(TWinControl* c, int x, int y) {
    // The canvas starts in an unlikely colour, so a pixel nobody painted is told apart from the
    // expected ones. The erase message carries the DC in its WPARAM.
    goldens::Canvas cv(c->ClientWidth(), c->ClientHeight(), RGB(1, 2, 3));
    c->Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(cv.dc()), 0);
    return GetPixel(cv.dc(), x, y);
  }
  std::unique_ptr<TForm> form;
  THueImageForm* imf;
  int formErases = 0;
};

// A control that claims its own background painting and counts the erases it receives.
class TSelfErasing : public TCustomControl {
public:
  using TCustomControl::TCustomControl;
  int erases = 0;
  void WndProc(TMessage& m) override {
    if (m.Msg == ELM_PAINTSOWNBKGND) {
      // Returns without the inherited handler, so the answer of 1 stands.
      m.Result = 1;
      return;
    }
    if (m.Msg == WM_ERASEBKGND) ++erases;
    TCustomControl::WndProc(m);
  }
};

TEST(HueImageForm, EraseTakeover) {
  ImageFormFixture f;
  // A colour fill without Control leaves the form to erase itself.
  int before = f.formErases;
  f.ErasedPixel(f.form.get(), 5, 5);
  EXPECT_EQ(f.formErases, before + 1);
  before = f.formErases;

  f.imf->SetGradientStartColor(RGB(255, 0, 0));
  f.imf->SetGradientEndColor(RGB(0, 255, 0));
  f.imf->SetBackgroundType(bgtHorzGradient);
  // Column 0 of a horizontal gradient is the pure start colour, so it can be compared exactly.
  const COLORREF left = f.ErasedPixel(f.form.get(), 0, 10);
  EXPECT_EQ(f.formErases, before);  // taken over
  EXPECT_EQ(left, RGB(255, 0, 0));

  // A control that answers that it paints its own background keeps its erase.
  auto* own = new TSelfErasing(f.form.get());
  own->SetParent(f.form.get());
  own->SetBounds(10, 10, 50, 30);
  f.imf->SetControl(own);
  // Showing the control may already have erased it, so the count is compared with this starting
  // value.
  const int own0 = own->erases;
  f.ErasedPixel(own, 5, 5);
  EXPECT_EQ(own->erases, own0 + 1);
  // A status bar answers 0: its erase is taken over while it is the real control.
  auto* bar = new THueStatusBar(f.form.get());
  bar->SetParent(f.form.get());
  f.imf->SetControl(bar);
  // Red in place of the bar's own colour shows that the image form did the erase.
  EXPECT_EQ(f.ErasedPixel(bar, 0, 2), RGB(255, 0, 0));
  f.imf->SetControl(nullptr);
}

TEST(HueImageForm, ClientItemReachingOutsideIsFilledWithItsBrush) {
  ImageFormFixture f;
  // Both ends are the same red, so any other colour in the result must come from the client's
  // brush.
  f.imf->SetGradientStartColor(RGB(255, 0, 0));
  f.imf->SetGradientEndColor(RGB(255, 0, 0));
  f.imf->SetBackgroundType(bgtVertGradient);
  auto* bar = new THueStatusBar(f.form.get());
  bar->SetParent(f.form.get());
  bar->SetAlign(alNone);
  // The bar sits at (20, 30) on the form, so an item's x in the bar is 20 less than its x on the
  // form.
  bar->SetBounds(20, 30, 100, 20);
  bar->SetColor(RGB(0, 200, 0));
  goldens::Canvas cv(200, 60, RGB(1, 2, 3));
  // The item spans x 20 to 70 and y 30 to 40 on the form, fully inside the client area.
  EXPECT_TRUE(PaintImageFormBackground(bar, f.imf, cv.dc(), RECT{0, 0, 50, 10}));
  EXPECT_EQ(GetPixel(cv.dc(), 5, 5), RGB(255, 0, 0));  // the background under the item
  // Reaching past the form's client area: the whole item gets the client's colour.
  EXPECT_TRUE(PaintImageFormBackground(bar, f.imf, cv.dc(), RECT{60, 0, 400, 10}));
  // The item runs from 80 to 420 on a form 220 wide. Pixel 70 lies at 90, still inside the form,
  // and yet gets the brush, so the item is not split at the edge.
  EXPECT_EQ(GetPixel(cv.dc(), 70, 5), RGB(0, 200, 0));
  EXPECT_EQ(GetPixel(cv.dc(), 185, 5), RGB(0, 200, 0));
  // Starting at -25 puts the item at -5 on the form, just past the left edge; that side counts as
  // well.
  EXPECT_TRUE(PaintImageFormBackground(bar, f.imf, cv.dc(), RECT{-25, 12, 5, 20}));
  EXPECT_EQ(GetPixel(cv.dc(), 2, 15), RGB(0, 200, 0));
  // A colour fill: clients paint nothing of it.
  f.imf->SetBackgroundType(bgtColorFill);
  // False tells the client that nothing was painted, so the background is left to it.
  EXPECT_FALSE(PaintImageFormBackground(bar, f.imf, cv.dc(), RECT{0, 0, 5, 5}));
}

TEST(HueImageForm, BackgroundsUnderTwoClientsGoldens) {
  ImageFormFixture f;
  f.form->SetBorderStyle(bsDialog);
  TBitmap pic;
  FillPixels(pic, 24, 16, [](int x, int y) {
    // Checks of 6 by 4 pixels with shading inside them, so a shifted, unstretched or wrongly tiled
    // picture shows up in the golden.
    return (x / 6 + y / 4) % 2 ? RGB(250, 230, 160) : RGB(120 + x * 4, 150, 200 - y * 5);
  });
  auto* top = new THueStatusBar(f.form.get());
  top->SetParent(f.form.get());
  top->SetAlign(alNone);
  top->SetBounds(10, 12, 150, 21);
  top->SetSimpleText(u"over the background");
  top->SetImageForm(f.imf);
  auto* bottom = new THueStatusBar(f.form.get());
  bottom->SetParent(f.form.get());
  bottom->SetAlign(alNone);
  bottom->SetBounds(30, 60, 160, 21);
  bottom->SetBevel(epbNone);
  // Two panels 60 and 40 wide on a bar of 160 leave bare room to the right of them.
  for (int w : {60, 40}) bottom->Panels()->Add()->SetWidth(w);
  bottom->Panels()->Items(0)->SetText(u"one");
  bottom->Panels()->Items(1)->SetText(u"two");
  bottom->SetSimplePanel(false);
  bottom->SetImageForm(f.imf);
  f.imf->SetBackground(&pic);
  f.imf->SetGradientStartColor(RGB(30, 60, 140));
  f.imf->SetGradientEndColor(RGB(220, 230, 250));
  struct Case {
    THueBkGndType type;
    const char* golden;
  };
  for (const Case c : {Case{bgtTileBitmap, "hue_imgfrm_tile"}, Case{bgtStretchBitmap, "hue_imgfrm_stretch"},
                       Case{bgtVertGradient, "hue_imgfrm_gradient"}}) {
    // The bars and the picture stay the same and just the type changes, so each golden shows one
    // way of filling.
    f.imf->SetBackgroundType(c.type);
    if (c.type == bgtStretchBitmap) {
      ASSERT_TRUE(f.imf->StretchedBackground());
      // The copy is measured against the form's full width, not its client width.
      EXPECT_EQ(f.imf->StretchedBackground()->Width(), f.form->Width());
    }
    windriver::Pump();
    HBITMAP shot = windriver::Capture(f.form->Handle());
    ASSERT_TRUE(shot);
    EXPECT_TRUE(goldens::Matches(shot, c.golden, 8, 60)) << c.golden;
    DeleteObject(shot);
  }
  // Resizing rebuilds the stretched copy.
  f.imf->SetBackgroundType(bgtStretchBitmap);
  f.form->SetBounds(60, 60, 260, 140);
  // The size change is worked off before the copy is read; the width goes from 220 to 260.
  windriver::Pump();
  ASSERT_TRUE(f.imf->StretchedBackground());
  EXPECT_EQ(f.imf->StretchedBackground()->Width(), 260);
}

TEST(HueImageForm, MoveFormByTheBareAreas) {
  ImageFormFixture f;
  auto* child = new TCustomControl(f.form.get());
  child->SetParent(f.form.get());
  child->SetBounds(100, 10, 40, 30);
  f.imf->MoveForm = true;
  // WM_NCHITTEST takes screen coordinates packed into two words. The WORD casts keep the low 16
  // bits, so a negative position does not spill into the other half.
  auto hit = [&](POINT client) {
    const POINT s = f.form->ClientToScreen(client);
    return f.form->Perform(WM_NCHITTEST, 0, MAKELPARAM(static_cast<WORD>(s.x), static_cast<WORD>(s.y)));
  };
  // HTCAPTION makes the system treat a press on the bare form as one on the title bar, which is
  // what drags it.
  EXPECT_EQ(hit(POINT{20, 50}), HTCAPTION);
  EXPECT_EQ(hit(POINT{110, 20}), HTCLIENT);  // over a child control
  // The sizing border still sizes.
  RECT wr;
  GetWindowRect(f.form->Handle(), &wr);
  // The last pixel column inside the window, at half height and so clear of the corners.
  const POINT edge{wr.right - 1, (wr.top + wr.bottom) / 2};
  EXPECT_EQ(f.form->Perform(WM_NCHITTEST, 0, MAKELPARAM(static_cast<WORD>(edge.x), static_cast<WORD>(edge.y))),
            HTRIGHT);
  f.imf->SetCaptionControl(child);
  // Once a caption control is named, the bare form stops acting as a caption; clearing it restores
  // the former behaviour.
  EXPECT_EQ(hit(POINT{20, 50}), HTCLIENT);
  f.imf->SetCaptionControl(nullptr);

  // A right click on the bare form still reaches it as a right button press.
  std::vector<POINT> downs;
  // The bare area reports itself as caption, so a right press there would normally be a non-client
  // message. The handler must still get it, in client coordinates.
  f.form->OnMouseDown = [&](TObject*, TMouseButton b, TShiftState, int x, int y) {
    if (b == mbRight) downs.push_back(POINT{x, y});
  };
  windriver::Click(f.form->Handle(), POINT{20, 50}, windriver::Button::Right);
  windriver::Pump();
  ASSERT_FALSE(downs.empty());
  EXPECT_EQ(downs[0].x, 20);
  EXPECT_EQ(downs[0].y, 50);
  f.imf->MoveForm = false;
  EXPECT_EQ(hit(POINT{20, 50}), HTCLIENT);
}

TEST(HueImageForm, GradientColourRepaintsWithoutNotifyingLinks) {
  ImageFormFixture f;
  int changes = 0;
  TImgFormChangeLink link;
  link.OnChange = [&](TObject*) { ++changes; };
  f.imf->RegisterChanges(&link);
  f.imf->SetBackgroundType(bgtHorzGradient);
  EXPECT_EQ(changes, 1);
  // Works off the repaint from the type change, so that the next update region can come from the
  // colour alone.
  windriver::Pump();
  RECT upd;
  EXPECT_FALSE(GetUpdateRect(f.form->Handle(), &upd, FALSE));
  f.imf->SetGradientEndColor(RGB(1, 2, 3));
  // The form is waiting to be repainted, yet the count stays at 1.
  EXPECT_TRUE(GetUpdateRect(f.form->Handle(), &upd, FALSE));
  EXPECT_EQ(changes, 1);  // links are not told
  TBitmap pic;
  FillPixels(pic, 2, 2, [](int, int) { return RGB(9, 9, 9); });
  f.imf->SetBackground(&pic);
  // A new picture, unlike a new colour, does reach the links.
  EXPECT_EQ(changes, 2);
  f.imf->UnregisterChanges(&link);
  // Unregistering clears the link's pointer back as well.
  EXPECT_EQ(link.ImageForm(), nullptr);
}

TEST(HueImageForm, WindowShapedAfterTheFormImage) {
  ImageFormFixture f;
  // Window regions are measured from the window's corner. Without a border that is also the
  // client's corner, so picture coordinates can be compared directly.
  f.form->SetBorderStyle(bsNone);
  windriver::Pump();
  auto* image = new TImage(f.form.get());
  image->SetParent(f.form.get());
  image->SetBounds(0, 0, 40, 30);
  // The image serves as the source of the shape and need not be seen.
  image->SetVisible(false);
  // White (the bottom-left pixel) is transparent.
  FillPixels(*image->Picture()->Bitmap(), 40, 30,
             [](int x, int y) { return x >= 5 && x < 25 && y >= 5 && y < 20 ? RGB(0, 0, 0) : RGB(255, 255, 255); });
  int changes = 0;
  TImgFormChangeLink link;
  link.OnChange = [&](TObject*) { ++changes; };
  f.imf->RegisterChanges(&link);
  f.imf->SetFormImage(image);
  f.imf->SetChangeFormRegion(true);
  EXPECT_TRUE(f.imf->RegionApplied());
  HRGN got = CreateRectRgn(0, 0, 0, 0);
  // GetWindowRgn copies into a region that must already exist and returns ERROR for a window
  // without one, so got is made once and reused.
  ASSERT_NE(GetWindowRgn(f.form->Handle(), got), ERROR);
  // The black pixels run from 5 to 24 across and 5 to 19 down; with exclusive edges that is (5, 5,
  // 25, 20).
  HRGN want = RegionOfRects({RECT{5, 5, 25, 20}});
  EXPECT_TRUE(EqualRgn(got, want));

  // A new picture: its bottom-left colour becomes transparent, the region follows and
  // the links hear of it.
  auto pic = std::make_unique<TBitmap>();
  FillPixels(*pic, 40, 30, [](int x, int) { return x < 10 ? RGB(0, 0, 255) : RGB(0, 255, 0); });
  // The picture takes over the bitmap, so pic is empty after this.
  image->Picture()->SetGraphic(std::move(pic));
  EXPECT_EQ(f.imf->TransparentColor(), static_cast<TColor>(RGB(0, 0, 255)));
  // This is the first notice: setting the form image and turning the region on told the links
  // nothing.
  EXPECT_EQ(changes, 1);
  ASSERT_NE(GetWindowRgn(f.form->Handle(), got), ERROR);
  // The first expected region is deleted before its handle is overwritten.
  DeleteObject(want);
  // Blue fills columns 0 to 9, so what remains starts at 10.
  want = RegionOfRects({RECT{10, 0, 40, 30}});
  EXPECT_TRUE(EqualRgn(got, want));

  f.imf->SetChangeFormRegion(false);
  EXPECT_EQ(GetWindowRgn(f.form->Handle(), got), ERROR);
  f.imf->SetChangeFormRegion(true);
  // The region is switched on again first, so the deletion has a shape to remove.
  delete image;  // the image goes: so does the region
  EXPECT_EQ(f.imf->FormImage(), nullptr);
  EXPECT_EQ(GetWindowRgn(f.form->Handle(), got), ERROR);
  DeleteObject(got);
  DeleteObject(want);
}

TEST(HueImageForm, LinksAndFormsGoInEitherOrder) {
  auto form = std::make_unique<TForm>(nullptr);
  {
    auto imf = std::make_unique<THueImageForm>(form.get());
    auto link = std::make_unique<TImgFormChangeLink>();
    imf->RegisterChanges(link.get());
    EXPECT_EQ(link->ImageForm(), imf.get());
    imf.reset();  // the image form first
    // The link outlives the image form, so its pointer must have been cleared by then.
    EXPECT_EQ(link->ImageForm(), nullptr);
  }
  {
    auto imf = std::make_unique<THueImageForm>(form.get());
    auto link = std::make_unique<TImgFormChangeLink>();
    imf->RegisterChanges(link.get());
    link.reset();  // the link first
    EXPECT_EQ(imf->LinkCount(), 0);
    // With the link gone this has nobody to tell; an entry left behind would be a call into freed
    // memory.
    imf->DoChange();
  }
  {
    auto* imf = new THueImageForm(form.get());
    auto* bar = new THueStatusBar(form.get());
    bar->SetParent(form.get());
    bar->SetImageForm(imf);
    EXPECT_EQ(imf->LinkCount(), 1);
    delete imf;  // the bar forgets it
    EXPECT_EQ(bar->ImageForm(), nullptr);
    // Paints once after the deletion, which would fail if the bar still used the image form.
    bar->Repaint();
    auto* imf2 = new THueImageForm(form.get());
    bar->SetImageForm(imf2);
    delete bar;
    // Deleting the bar withdraws its link from the list.
    EXPECT_EQ(imf2->LinkCount(), 0);
  }
  // The second image form still belongs to the form and goes with it, after the bar that used it.
  form.reset();
}

}  // namespace
