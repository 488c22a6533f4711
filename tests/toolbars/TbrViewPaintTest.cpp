// Painting of bars and menus (goldens, looked at), and views that show changes at once.
#include <gtest/gtest.h>

#include "platform/gui/WindowDriver.h"
#include "tests/platform/gui/Golden.h"
#include "tests/toolbars/TbrViewSupport.h"

namespace {

using namespace tbrviewtest;

// Five 16 x 16 pictures: a coloured square with a dark frame and a mark per index.
void FillImages(TImageList& list) {
  const COLORREF fills[] = {RGB(230, 60, 60), RGB(60, 160, 60), RGB(60, 90, 220), RGB(230, 180, 40), RGB(150, 70, 190)};
  for (int i = 0; i < 5; ++i) {
    TBitmap bm;
    bm.SetSize(16, 16);
    HDC dc = bm.Canvas()->Handle();
    RECT all{0, 0, 16, 16}, inner{2, 2, 14, 14};
    HBRUSH white = CreateSolidBrush(RGB(255, 0, 255)), frame = CreateSolidBrush(RGB(40, 40, 40)),
           fill = CreateSolidBrush(fills[i]);
    FillRect(dc, &all, white);
    FillRect(dc, &inner, frame);
    InflateRect(&inner, -1, -1);
    FillRect(dc, &inner, fill);
    for (int k = 0; k <= i; ++k) SetPixel(dc, 4 + 2 * k, 7, RGB(255, 255, 255));
    DeleteObject(white);
    DeleteObject(frame);
    DeleteObject(fill);
    list.AddMasked(&bm, static_cast<TColor>(RGB(255, 0, 255)));
  }
}

// Paints a host (background, then the view) into a DC at (x, y).
void RenderAt(HDC dc, TBarHost* host, int x, int y) {
  host->View->EnsureLayout();
  const int saved = SaveDC(dc);
  OffsetViewportOrgEx(dc, x, y, nullptr);
  IntersectClipRect(dc, 0, 0, host->Width(), host->Height());
  host->Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  host->Perform(WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
  RestoreDC(dc, saved);
}

struct PaintFixture : ::testing::Test {
  TForm form{nullptr};
  TImageList images{16, 16};
  TTbrRootItem root{nullptr};
  std::vector<std::unique_ptr<TTbrView>> views;
  std::vector<TBarHost*> hosts;
  void SetUp() override { FillImages(images); }
  void TearDown() override {
    for (TBarHost* h : hosts) h->View = nullptr;
    views.clear();
  }
  TBarHost* AddView(bool toolbar, TTbrViewOrientation o = voHorizontal) {
    auto* host = new TBarHost(&form);
    host->SetParent(&form);
    if (!toolbar) host->Back = GetSysColor(COLOR_MENU);
    views.push_back(std::make_unique<TTbrView>(nullptr, nullptr, &root, host, toolbar, false));
    views.back()->SetOrientation(o);
    host->View = views.back().get();
    hosts.push_back(host);
    host->View->EnsureLayout();
    return host;
  }
  template <class T = TTbrItem>
  T* Add(const std::string& caption, int image = -1) {
    T* it = new T(nullptr);
    it->SetCaption(caption);
    it->SetImageIndex(image);
    root.Add(it);
    return it;
  }
};

TEST_F(PaintFixture, HorizontalBar) {
  root.SetSubMenuImages(&images);
  auto* newItem = Add("New", 0);
  newItem->SetDisplayMode(nbdmImageAndText);
  Add("Open", 1)->SetChecked(true);
  Add("Save", 2)->SetEnabled(false);
  root.Add(new TTbrSeparatorItem(nullptr));
  auto* text = Add("&Text");
  Add("Off")->SetEnabled(false);
  auto* drop = Add<TTbrSubmenuItem>("", 3);
  drop->SetOptions({tboDropdownArrow});
  auto* split = Add<TTbrSubmenuItem>("", 4);
  split->SetDropdownCombo(true);
  auto* hot = AddView(true);
  auto* pushed = AddView(true);
  auto* dropOpen = AddView(true);
  auto* splitPushed = AddView(true);
  hot->View->SetSelected(hot->View->Find(text));
  pushed->View->SetSelected(pushed->View->Find(newItem));
  pushed->View->SetCapture(true);
  pushed->View->SetMouseOverSelected(true);
  dropOpen->View->SetSelected(dropOpen->View->Find(drop));
  dropOpen->View->SetOpenViewer(dropOpen->View->Find(drop));
  splitPushed->View->SetSelected(splitPushed->View->Find(split));
  splitPushed->View->SetCapture(true);
  splitPushed->View->SetMouseOverSelected(true);
  const int w = hot->Width(), h = hot->Height();
  goldens::Canvas c(w, 4 * (h + 2), RGB(255, 255, 255));
  for (int i = 0; i < 4; ++i) RenderAt(c.dc(), hosts[static_cast<std::size_t>(i)], 0, i * (h + 2));
  // The checked button's dither, the hot button's raised edge, the pushed one's sunken edge.
  const RECT open = hot->View->Find(root.GetItem(1))->BoundsRect;
  EXPECT_NE(GetPixel(c.dc(), open.left + 2, open.top + 1), GetPixel(c.dc(), open.left + 2, open.top + 2));
  const RECT t = hot->View->Find(text)->BoundsRect;
  EXPECT_EQ(GetPixel(c.dc(), t.left, t.top), GetSysColor(COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(GetPixel(c.dc(), t.left, t.bottom - 1), GetSysColor(COLOR_BTNSHADOW));
  const RECT n = pushed->View->Find(newItem)->BoundsRect;
  EXPECT_EQ(GetPixel(c.dc(), n.left, h + 2 + n.top), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_TRUE(goldens::Matches(c.bitmap(), "tbr_horizontal_bar", 8, 40));
}

TEST_F(PaintFixture, VerticalBarWithRotatedCaptions) {
  root.SetSubMenuImages(&images);
  Add("&File");
  Add("E&dit", 1)->SetDisplayMode(nbdmImageAndText);
  root.Add(new TTbrSeparatorItem(nullptr));
  Add("&Help")->SetEnabled(false);
  auto* bar = AddView(true, voVertical);
  goldens::Canvas c(bar->Width(), bar->Height(), RGB(255, 255, 255));
  RenderAt(c.dc(), bar, 0, 0);
  // Captions run down the bar: the first button is taller than wide.
  const RECT f = bar->View->Viewers(0)->BoundsRect;
  EXPECT_GT(f.bottom - f.top, f.right - f.left);
  EXPECT_TRUE(goldens::Matches(c.bitmap(), "tbr_vertical_bar", 8, 40));
}

TEST_F(PaintFixture, MenuColumn) {
  root.SetSubMenuImages(&images);
  Add("&Word wrap")->SetChecked(true);
  Add("&Open...", 1);
  Add("Save &as...\tCtrl+Shift+S");
  Add("Find", 2)->SetChecked(true);
  Add<TTbrSubmenuItem>("&Recent files");
  Add("&Properties")->SetOptions({tboDefault});
  root.Add(new TTbrSeparatorItem(nullptr));
  auto* cut = Add("Cu&t", 3);
  cut->SetShortCut(ShortCut('X', {ssCtrl}));
  auto* paste = Add("&Paste");
  paste->SetEnabled(false);
  Add<TTbrSubmenuItem>("Disabled sub")->SetEnabled(false);
  auto* selected = AddView(false);
  auto* selectedDisabled = AddView(false);
  selected->View->SetSelected(selected->View->Find(cut));
  selectedDisabled->View->SetSelected(selectedDisabled->View->Find(paste));
  const int w = selected->Width(), h = selected->Height();
  goldens::Canvas c(2 * w + 4, h, RGB(255, 255, 255));
  RenderAt(c.dc(), selected, 0, 0);
  RenderAt(c.dc(), selectedDisabled, w + 4, 0);
  // The selected row is highlighted right of the image column.
  const RECT cr = selected->View->Find(cut)->BoundsRect;
  EXPECT_EQ(GetPixel(c.dc(), cr.right - 2, cr.top + 1), GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_NE(GetPixel(c.dc(), 2, cr.top + 1), GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_TRUE(goldens::Matches(c.bitmap(), "tbr_menu_column", 8, 60));
}

TEST_F(PaintFixture, MenuBarHidesAcceleratorsUntilAsked) {
  Add("&File");
  auto* bar = AddView(true);
  bar->View->SetStyle({gvsMenuBar});
  const RECT r = bar->View->Viewers(0)->BoundsRect;
  auto underlined = [&] {
    goldens::Canvas c(bar->Width(), bar->Height(), RGB(255, 255, 255));
    RenderAt(c.dc(), bar, 0, 0);
    // The underline is a row of text-coloured pixels below the caption's baseline.
    int best = 0;
    for (int y = r.top; y < r.bottom; ++y) {
      int run = 0;
      for (int x = r.left; x < r.right; ++x) run += GetPixel(c.dc(), x, y) == GetSysColor(COLOR_BTNTEXT);
      best = std::max(best, run);
    }
    return best;
  };
  ASSERT_FALSE(KeyboardCuesShown());  // the platform hides cues until the keyboard is used
  const int hidden = underlined();
  bar->View->SetState(bar->View->State() + TTbrViewState{vsShowAccels});
  const int shown = underlined();
  EXPECT_GT(shown, hidden + 3);  // the underline adds a row as wide as the "F"
}

// --- changes on a shown view ----------------------------------------------------------

struct ShownFixture : ::testing::Test {
  TForm form{nullptr};
  TBarHost* host = nullptr;
  TTbrRootItem root{nullptr};
  std::unique_ptr<TTbrView> view;
  void SetUp() override {
    form.SetBounds(100, 100, 300, 120);
    host = new TBarHost(&form);
    host->SetParent(&form);
    host->SetBounds(10, 10, 40, 30);
    view = std::make_unique<TTbrView>(nullptr, nullptr, &root, host, true, false);
    host->View = view.get();
    form.Show();
    windriver::Pump();
  }
  void TearDown() override {
    host->View = nullptr;
    view.reset();
  }
  // What the window shows now, without handling anything pending.
  COLORREF Shown(int x, int y) {
    HDC dc = GetDC(host->Handle());
    COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(host->Handle(), dc);
    return c;
  }
  bool PaintPending() {
    RECT r;
    return GetUpdateRect(host->Handle(), &r, FALSE) != FALSE;
  }
};

TEST_F(ShownFixture, ChangesShowAtOnce) {
  const COLORREF face = GetSysColor(COLOR_BTNFACE), text = GetSysColor(COLOR_BTNTEXT);
  auto hasText = [&](const RECT& r) {
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x)
        if (Shown(x, y) == text) return true;
    return false;
  };
  // Add: the new button is there before any message is handled.
  auto* a = new TTbrItem(nullptr);
  a->SetCaption("Alpha");
  host->PaintDCType = host->EraseDCType = 0;
  root.Add(a);
  EXPECT_FALSE(PaintPending());
  // Drawn through one off-screen bitmap: both messages carried a memory DC.
  EXPECT_EQ(host->PaintDCType, OBJ_MEMDC);
  EXPECT_EQ(host->EraseDCType, OBJ_MEMDC);
  const RECT ra = view->Find(a)->BoundsRect;
  EXPECT_GT(ra.right, 23);
  EXPECT_EQ(host->Width(), ra.right);
  EXPECT_TRUE(hasText(ra));
  // SetCaption: a longer caption widens the bar at once.
  a->SetCaption("Alphabet soup");
  EXPECT_FALSE(PaintPending());
  const RECT ra2 = view->Find(a)->BoundsRect;
  EXPECT_GT(ra2.right, ra.right);
  EXPECT_EQ(host->Width(), ra2.right);
  EXPECT_TRUE(hasText(RECT{ra.right, ra2.top, ra2.right, ra2.bottom}));
  // SetImages and SetImageIndex (from none) make room for the picture at once.
  TImageList images(16, 16);
  FillImages(images);
  auto* b = new TTbrItem(nullptr);
  root.Add(b);
  const int before = host->Width();
  b->SetImages(&images);
  b->SetImageIndex(0);
  EXPECT_FALSE(PaintPending());
  const RECT rb = view->Find(b)->BoundsRect;
  EXPECT_EQ(rb.right - rb.left, 6 + 16 + 1);
  EXPECT_EQ(host->Width(), before + 23 - 6);  // an empty button was 6 wide
  EXPECT_EQ(Shown(rb.left + 3 + 8, rb.top + (rb.bottom - rb.top) / 2), RGB(230, 60, 60));
  // A change of the picture only repaints that button, off screen, at the next paint.
  b->SetImageIndex(2);
  EXPECT_TRUE(PaintPending());
  const int paints = host->Paints;
  windriver::Pump();
  EXPECT_EQ(host->Paints, paints + 1);
  EXPECT_EQ(Shown(rb.left + 3 + 8, rb.top + (rb.bottom - rb.top) / 2), RGB(60, 90, 220));
  // Clear: back to an empty bar at once.
  root.Clear();
  EXPECT_FALSE(PaintPending());
  EXPECT_EQ(host->Width(), 23);
  EXPECT_EQ(host->Height(), 22);
  EXPECT_EQ(Shown(5, 5), face);
  HBITMAP shot = windriver::Capture(form.Handle());
  EXPECT_NE(shot, nullptr);
  DeleteObject(shot);
}

TEST_F(ShownFixture, NoLayoutInsideAnUpdateBracket) {
  // A subscriber that looks at the view while an insert is under way sees no new layout.
  struct Peek {
    TTbrView* view;
    std::vector<bool> valid;
    static void Proc(void* Data, TTbrCustomItem*, bool, TTbrItemChangedAction Action, int, TTbrCustomItem*) {
      auto* p = static_cast<Peek*>(Data);
      if (Action == icInserted) p->valid.push_back(p->view->LayoutValid());
    }
  } peek{view.get(), {}};
  root.Add(new TTbrItem(nullptr));
  root.SubscribeChanges(Peek::Proc, &peek);  // after the view: it runs after the view's handler
  root.Add(new TTbrItem(nullptr));
  EXPECT_EQ(peek.valid, (std::vector<bool>{false}));
  EXPECT_TRUE(view->LayoutValid());  // laid out once the bracket closed
  root.UnsubscribeChanges(Peek::Proc, &peek);
}

// Items whose viewers note when they paint.
std::vector<std::string> paintOrder;
class TOrderItem : public TTbrItem {
public:
  using TTbrItem::TTbrItem;
  TTbrItemViewerClass ViewerClass(TTbrView*) override {
    return [](TTbrView* V, TTbrCustomItem* I) -> TTbrItemViewer* { return new Viewer(V, I); };
  }
  class Viewer : public TTbrItemViewer {
  public:
    using TTbrItemViewer::TTbrItemViewer;
    void Paint(TCanvas* Canvas, const RECT& R, bool IsMenuStyle, bool IsPushed, bool IsSelected) override {
      paintOrder.push_back(Item->Caption());
      TTbrItemViewer::Paint(Canvas, R, IsMenuStyle, IsPushed, IsSelected);
    }
  };
};

TEST_F(ShownFixture, SelectedViewerIsPaintedLastAndControlsNever) {
  auto* edit = new TWinControl(&form);
  edit->SetParent(host);
  edit->SetBounds(0, 0, 30, 20);
  for (const char* c : {"A", "B"}) {
    auto* it = new TOrderItem(nullptr);
    it->SetCaption(c);
    root.Add(it);
  }
  root.Add(new TTbrControlItem(nullptr, edit));
  auto* last = new TOrderItem(nullptr);
  last->SetCaption("C");
  root.Add(last);
  windriver::Pump();
  EXPECT_EQ(edit->Left(), view->Find(root.GetItem(2))->BoundsRect.left);
  view->SetSelected(view->Find(root.GetItem(0)));
  goldens::Canvas c(host->Width(), host->Height(), RGB(255, 255, 255));
  TCanvas canvas;
  canvas.SetHandle(c.dc());
  paintOrder.clear();
  view->DrawAll(&canvas);
  EXPECT_EQ(paintOrder, (std::vector<std::string>{"B", "C", "A"}));
  // A new popup paints once in list order.
  paintOrder.clear();
  view->SetState(view->State() + TTbrViewState{vsDrawInOrder});
  view->DrawAll(&canvas);
  EXPECT_EQ(paintOrder, (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_FALSE(view->State().Contains(vsDrawInOrder));
  canvas.SetHandle(nullptr);
  // The selected button's raised edge is there; the control's area is left to the control.
  const RECT ra = view->Find(root.GetItem(0))->BoundsRect, rc = view->Find(root.GetItem(2))->BoundsRect;
  EXPECT_EQ(GetPixel(c.dc(), ra.left, ra.top), GetSysColor(COLOR_BTNHIGHLIGHT));
  for (int y = rc.top; y < rc.bottom; ++y)
    for (int x = rc.left; x < rc.right; ++x) ASSERT_EQ(GetPixel(c.dc(), x, y), RGB(255, 255, 255));
}

}  // namespace
