// Hints of the trees: the hint window's size and place on the desktop, its shadow, fade
// and slide ending in the plain picture with keys handled during a fade, tooltips only
// for cut-off texts and exactly over them, node hints two pixels below the row, the pause
// and the effective animation. The framework's hint timer is driven, not waited for.
#include <functional>

#include "platform/gui/Forms.h"
#include "platform/gui/WindowDriver.h"
#include "tests/grove/GroveTestSupport.h"
#include "tests/platform/gui/Golden.h"

namespace {

class TTipTree : public TGroveStringTree {
public:
  explicit TTipTree(TComponent* AOwner) : TGroveStringTree(AOwner) {
    OnGetText = [this](TBaseGroveTree*, PGroveNode Node, TColumnIndex Column, TVSTTextType, std::u16string& Text) {
      const std::size_t c = Column < 0 ? 0 : static_cast<std::size_t>(Column);
      if (Node->Index < Rows.size() && c < Rows[Node->Index].size()) Text = Rows[Node->Index][c];
    };
    SetColor(clWhite);
  }
  ~TTipTree() override { InterruptValidation(); }
  std::vector<std::vector<std::u16string>> Rows;
  std::function<void(WPARAM)> OnKey;

protected:
  void WndProc(TMessage& Message) override {
    if (Message.Msg == WM_KEYDOWN && OnKey) OnKey(Message.WParam);
    TGroveStringTree::WndProc(Message);
  }
};

// A form with a tree of two columns (80 and 120 pixels) and rows of 18 pixels: a short
// text, a text far too long for its column, and a long text in the wide column.
struct TipFixture {
  TForm form{nullptr};
  TTipTree* tree;
  TipFixture() {
    form.SetBounds(40, 40, 420, 320);
    tree = new TTipTree(&form);
    tree->SetParent(&form);
    tree->SetBounds(10, 10, 300, 200);
    tree->SetBorderStyle(bsNone);
    tree->Header()->Columns()->AddColumn()->SetWidth(80);
    tree->Header()->Columns()->AddColumn()->SetWidth(120);
    tree->Header()->SetMainColumn(0);
    tree->TreeOptions()->SetPaintOptions(tree->TreeOptions()->PaintOptions() -
                                         TGVPaintOptions{toShowRoot, toShowTreeLines, toShowButtons});
    tree->Rows = {{u"Short", u"x"}, {u"A text far too long for its column", u"y"}, {u"Hi", u"Long enough here"}};
    tree->SetRootNodeCount(3);
    tree->SetHint("Node tip");
    tree->SetShowHint(true);
    tree->SetHintAnimation(hatNone);
    form.Show();
    tree->SetFocus();
    windriver::Pump();
  }
  ~TipFixture() {
    Application->CancelHint();
    windriver::Pump();
  }
  // Moves the mouse to a client point and lets the hint timer run out at once.
  TGroveTreeHintWindow* HintAt(POINT P) {
    Application->CancelHint();
    windriver::MouseMove(tree->Handle(), P);
    windriver::Pump();
    // On a loaded machine the short show timer may already have run out during the pump.
    // Asking again over the shown cell counts as "still over that hint" and takes it down,
    // so the hint is asked for only when the timer has not shown it.
    if (!ShownHint()) {
      Application->ActivateHint(tree->ClientToScreen(P));
      windriver::Pump();
    }
    return ShownHint();
  }
  static TGroveTreeHintWindow* ShownHint() {
    auto* w = dynamic_cast<TGroveTreeHintWindow*>(Application->HintWindow());
    if (!w || !w->HandleAllocated() || !IsWindowVisible(w->Handle())) return nullptr;
    return w;
  }
  static RECT Bounds(TControl* C) {
    RECT r;
    GetWindowRect(static_cast<TWinControl*>(C)->Handle(), &r);
    return r;
  }
};

SIZE HintTextSize(const std::u16string& Text, HFONT Font) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, Font);
  SIZE s{};
  GetTextExtentPoint32W(dc, Text.c_str(), static_cast<int>(Text.size()), &s);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  s.cy = tm.tmHeight;
  SelectObject(dc, old);
  DeleteDC(dc);
  return s;
}

using goldens::PixelOf;

}  // namespace

TEST(GroveHint, NodeHintSizeAndPlaceTwoPixelsBelowTheRow) {
  TipFixture f;
  f.tree->SetHintMode(hmHint);
  TGroveTreeHintWindow* w = f.HintAt(POINT{20, 9});
  ASSERT_NE(w, nullptr);
  const SIZE text = HintTextSize(u"Node tip", Screen->HintFont()->Handle());
  const RECT r = f.Bounds(w);
  ASSERT_EQ(w->ShadowSize(), 5);
  EXPECT_EQ(r.right - r.left, text.cx + 2 * f.tree->TextMargin() + 2 + 5);
  EXPECT_EQ(r.bottom - r.top, text.cy + 6 + 5);
  EXPECT_EQ(r.top, f.tree->ClientToScreen(POINT{0, 18}).y + 2);
  EXPECT_EQ(w->HintData().HintNode, f.tree->GetFirst());
  EXPECT_TRUE(f.tree->HasState(TGroveTreeState::HintShowing));

  // OnGetHint replaces the control's hint; an empty one shows nothing.
  f.tree->OnGetHint = [](TBaseGroveTree*, PGroveNode Node, TColumnIndex, TVSTTextType, std::u16string& Text) {
    Text = Node->Index == 0 ? u"" : u"Second row";
  };
  EXPECT_EQ(f.HintAt(POINT{20, 9}), nullptr);
  w = f.HintAt(POINT{20, 27});
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->HintData().ShownText, u"Second row");
}

TEST(GroveHint, TooltipOnlyForCutOffTextAndExactlyOverIt) {
  TipFixture f;
  f.tree->SetHintMode(hmTooltip);
  // Fits its column: no tooltip.
  EXPECT_EQ(f.HintAt(POINT{20, 9}), nullptr);
  // Cut off: the tooltip lies over the unclipped text rectangle, one pixel of frame around.
  PGroveNode second = f.tree->GetNext(f.tree->GetFirst());
  TGroveTreeHintWindow* w = f.HintAt(POINT{20, 27});
  ASSERT_NE(w, nullptr);
  const RECT text = f.tree->GetNodeCellRect(second, 0, true, true);
  const POINT origin = f.tree->ClientToScreen(POINT{text.left, text.top});
  const RECT r = f.Bounds(w);
  EXPECT_EQ(r.left, origin.x - 1);
  EXPECT_EQ(r.top, origin.y - 1);
  EXPECT_EQ(r.right - r.left, text.right - text.left + 2 + w->ShadowSize());
  EXPECT_GT(text.right, 80);
  EXPECT_EQ(w->HintData().ShownText, u"A text far too long for its column");
  // Right of the cut-off text but inside the cell (no text under the mouse): nothing;
  // a long text that its wide column holds: nothing.
  EXPECT_EQ(f.HintAt(POINT{120, 9}), nullptr);
  EXPECT_EQ(f.HintAt(POINT{100, 45}), nullptr);
  // The tooltip mode asks for no pause.
  int pause = 500;
  f.tree->Perform(CM_HINTSHOWPAUSE, 0, reinterpret_cast<LPARAM>(&pause));
  EXPECT_EQ(pause, 0);
}

TEST(GroveHint, BelowTheDesktopMovesUp) {
  TipFixture f;
  f.tree->SetHintMode(hmHint);
  const int deskBottom = Screen->DesktopRect().bottom;
  // The form moves so that the row lies near the desktop's bottom edge.
  f.form.SetBounds(40, deskBottom - 40, 420, 320);
  windriver::Pump();
  TGroveTreeHintWindow* w = f.HintAt(POINT{20, 9});
  ASSERT_NE(w, nullptr);
  const RECT r = f.Bounds(w);
  EXPECT_EQ(r.bottom, deskBottom);
  EXPECT_LT(r.top, f.tree->ClientToScreen(POINT{0, 18}).y + 2);
}

TEST(GroveHint, ShadowPassesAndTheGolden) {
  TipFixture f;
  f.tree->SetHintMode(hmHint);
  f.tree->Rows.resize(1);
  f.tree->SetRootNodeCount(1);
  windriver::Pump();
  TGroveTreeHintWindow* w = f.HintAt(POINT{20, 9});
  ASSERT_NE(w, nullptr);
  HBITMAP shot = windriver::Capture(w->Handle());
  ASSERT_NE(shot, nullptr);
  const RECT r = f.Bounds(w);
  const int width = r.right - r.left, height = r.bottom - r.top;
  // The hint lies over the tree's empty white area. Five passes toward black: the column
  // next to the hint gets all five, the outermost only the first.
  int expected[5];
  int value = 255;
  const int alphas[] = {5, 10, 20, 35, 50};
  for (int k = 0; k < 5; ++k) expected[k] = value = value * (256 - alphas[k]) / 256;
  const int mid = height / 2;
  for (int j = 0; j < 5; ++j) {
    COLORREF c = PixelOf(shot, width - 5 + j, mid);
    EXPECT_EQ(GetRValue(c), expected[4 - j]) << "column " << j;
    EXPECT_EQ(GetGValue(c), GetRValue(c));
  }
  // The frame is black, the inside the hint colour.
  EXPECT_EQ(PixelOf(shot, 0, 0), RGB(0, 0, 0));
  EXPECT_EQ(PixelOf(shot, 2, height - 7), ColorToRGB(clInfoBk));
  EXPECT_TRUE(goldens::Matches(shot, "../grove/hint_shadow", 40, 40));
  DeleteObject(shot);
}

TEST(GroveHint, FadeAndSlideEndInThePlainPictureAndKeysWait) {
  TipFixture f;
  f.tree->SetHintMode(hmHint);
  f.tree->Rows.resize(1);
  f.tree->SetRootNodeCount(1);
  windriver::Pump();
  TGroveTreeHintWindow* w = f.HintAt(POINT{20, 9});
  ASSERT_NE(w, nullptr);
  HBITMAP plain = windriver::Capture(w->Handle());
  f.tree->SetAnimationDuration(30);
  for (THintAnimationType kind : {hatFade, hatSlide}) {
    f.tree->SetHintAnimation(kind);
    ASSERT_EQ(f.tree->GetEffectiveHintAnimation(), kind);
    // A key waiting when the animation starts is handled during it, not after.
    bool sawAnimating = false, sawKey = false;
    f.tree->OnKey = [&](WPARAM Key) {
      if (Key != VK_SHIFT) return;
      sawKey = true;
      sawAnimating = f.tree->HasState(TGroveTreeState::Animating);
    };
    Application->CancelHint();
    windriver::MouseMove(f.tree->Handle(), POINT{20, 9});
    windriver::Pump();
    PostMessage(f.tree->Handle(), WM_KEYDOWN, VK_SHIFT, 0);
    Application->ActivateHint(f.tree->ClientToScreen(POINT{20, 9}));
    windriver::Pump();
    f.tree->OnKey = nullptr;
    w = dynamic_cast<TGroveTreeHintWindow*>(Application->HintWindow());
    ASSERT_TRUE(w && w->HandleAllocated() && IsWindowVisible(w->Handle())) << kind;
    EXPECT_TRUE(sawKey) << kind;
    EXPECT_TRUE(sawAnimating) << kind;
    HBITMAP ended = windriver::Capture(w->Handle());
    EXPECT_TRUE(goldens::Matches(ended, "../grove/hint_shadow", 40, 40)) << kind;
    for (int y : {0, 5, 10}) {
      for (int x : {0, 3, 20}) EXPECT_EQ(PixelOf(ended, x, y), PixelOf(plain, x, y)) << kind << " " << x << "," << y;
    }
    DeleteObject(ended);
  }
  DeleteObject(plain);
}

TEST(GroveHint, EffectiveAnimation) {
  TipFixture f;
  f.tree->SetHintAnimation(hatFade);
  BlendingAvailable = false;
  EXPECT_EQ(f.tree->GetEffectiveHintAnimation(), hatSlide);
  BlendingAvailable = true;
  EXPECT_EQ(f.tree->GetEffectiveHintAnimation(), hatFade);
  f.tree->SetHintAnimation(hatNone);
  EXPECT_EQ(f.tree->GetEffectiveHintAnimation(), hatNone);
}

TEST(GroveHint, HeaderHintsDefaultHintsAndFittingMultilineTooltips) {
  TipFixture f;
  f.tree->SetHintMode(hmTooltip);
  // A multi-line node whose text fits its row shows no tooltip.
  PGroveNode third = f.tree->GetNext(f.tree->GetNext(f.tree->GetFirst()));
  third->States |= nsMultiline;
  EXPECT_EQ(f.HintAt(POINT{100, 45}), nullptr);
  // hmHintAndDefault: the control's hint through the tree's window, anywhere.
  f.tree->SetHintMode(hmHintAndDefault);
  TGroveTreeHintWindow* w = f.HintAt(POINT{250, 150});
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->HintData().ShownText, u"Node tip");
  // The header's column hint, never over the header.
  f.tree->Header()->SetOptions(f.tree->Header()->Options() + TGVHeaderOptions{hoVisible, hoShowHint});
  (*f.tree->Header()->Columns())[1]->SetHint(u"Second column");
  windriver::Pump();
  w = f.HintAt(POINT{100, -5});
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->HintData().ShownText, u"Second column");
  EXPECT_GE(f.Bounds(w).top, f.tree->ClientToScreen(POINT{0, 0}).y);
  // A column without a hint shows none.
  EXPECT_EQ(f.HintAt(POINT{20, -5}), nullptr);
}

TEST(GroveHint, DefaultModeUsesTheFrameworksWindowAgainAndAgain) {
  TipFixture f;
  for (int round = 0; round < 2; ++round) {
    Application->CancelHint();
    windriver::MouseMove(f.tree->Handle(), POINT{20, 9});
    windriver::Pump();
    Application->ActivateHint(f.tree->ClientToScreen(POINT{20, 9}));
    THintWindow* w = Application->HintWindow();
    ASSERT_TRUE(w && w->HandleAllocated() && IsWindowVisible(w->Handle())) << round;
    EXPECT_FALSE(dynamic_cast<TGroveTreeHintWindow*>(w));
    EXPECT_EQ(w->Caption(), "Node tip");
  }
}
