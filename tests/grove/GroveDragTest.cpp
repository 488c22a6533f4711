// Drags of nodes through the window system: inside one tree, between two trees, with
// the modifier keys, Escape, auto-expansion, auto-scroll and auto-deletion, the file
// list's drag of its own before the tree's, and the drag picture on the screen.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>

#include "platform/gui/WindowDriver.h"
#include "platform/ole/DragDrop.h"
#include "tests/grove/GroveTestSupport.h"

using namespace grovetest;

namespace grovedrag {

struct TDropRecord {
  TObject* Source;
  DWORD Effect;
  TGVDropMode Mode;
  std::uint64_t TargetKey;
};

// Labels 40 pixels wide; keys travel with the node streams; every drag over it is
// accepted and a drop inserts the data where it fell (moving when it can).
class TDragTree : public TTestTree {
public:
  explicit TDragTree(TComponent* AOwner) : TTestTree(AOwner) {
    ClipboardFormats()->Add("Grove Tree Data");
    SetBorderStyle(bsNone);
    TGVMiscOptions misc = TreeOptions()->MiscOptions();
    misc.Include(toAcceptOLEDrop);
    TreeOptions()->SetMiscOptions(misc);
    TGVPaintOptions paint = TreeOptions()->PaintOptions();
    paint.Include(toShowDropmark);
    TreeOptions()->SetPaintOptions(paint);
    TreeOptions()->SetSelectionOptions({toMultiSelect});
    KeepKeysInStreams();
    OnDragAllowed = [](TBaseGroveTree*, PGroveNode, TColumnIndex, bool& Allowed) { Allowed = true; };
    OnDragOver = [this](TBaseGroveTree*, TObject*, TShiftState, TDragState State, POINT, TGVDropMode, DWORD&,
                        bool& Accept) {
      States.push_back(State);
      Accept = Accepting;
    };
    OnDragDrop = [this](TBaseGroveTree*, TObject* Source, IDataObject* Data, const TFormatArray&, TShiftState, POINT,
                        DWORD& Effect, TGVDropMode Mode) {
      PGroveNode target = DropTargetNode();
      Drops.push_back({Source, Effect, Mode, target ? Key(target) : 0});
      if (Effect & DROPEFFECT_LINK) return;
      const TGVNodeAttachMode attach = Mode == dmAbove ? amInsertBefore
          : Mode == dmBelow                            ? amInsertAfter
          : Mode == dmOnNode                           ? amAddChildLast
                                                       : amAddChildLast;
      auto* tree = dynamic_cast<TBaseGroveTree*>(Source);
      ProcessOLEData(tree, Data, target, attach, tree && (Effect & DROPEFFECT_MOVE) && MoveOptimized);
    };
  }
  std::vector<std::uint64_t> Keys(PGroveNode Parent = nullptr) { return ChildKeys(Parent); }
  std::vector<TDropRecord> Drops;
  std::vector<TDragState> States;
  bool Accepting = true;
  bool MoveOptimized = true;

protected:
  int DoGetNodeWidth(PGroveNode, TColumnIndex, TCanvas*) override { return 40; }
};

// Two trees side by side, six top-level nodes each (keys 1-6 and 11-16); the first node
// of each has two children (collapsed).
struct DragFixture {
  TForm form{nullptr};
  TDragTree* a;
  TDragTree* b;
  DragFixture() {
    form.SetBounds(40, 40, 520, 320);
    a = new TDragTree(&form);
    b = new TDragTree(&form);
    b->NextKey = 11;
    for (TDragTree* t : {a, b}) {
      t->SetParent(&form);
      t->SetRootNodeCount(6);
      t->TotalCount();
      t->SetChildCount(t->GetFirst(), 2);
      t->TotalCount();
    }
    a->SetBounds(10, 10, 220, 250);
    b->SetBounds(260, 10, 220, 250);
    form.Show();
    windriver::Pump();
  }
  static POINT Label(int Row) { return POINT{22 + 10, Row * 18 + 9}; }
  // Right of the label: the drop mark decides by the half of the row.
  static POINT Upper(int Row) { return POINT{150, Row * 18 + 3}; }
  static POINT Lower(int Row) { return POINT{150, Row * 18 + 15}; }
  static PGroveNode Nth(TBaseGroveTree* T, int I) {
    PGroveNode n = T->GetFirstChild(nullptr);
    while (I-- > 0) n = T->GetNextSibling(n);
    return n;
  }
  // Press on a's row, move past the drag distance (the drag starts and takes the rest of
  // the queued input), over To in Target, release there.
  void Drag(int Row, HWND Target, POINT To, UINT Modifiers = 0) {
    windriver::MouseDown(a->Handle(), Label(Row));
    windriver::MouseMove(a->Handle(), POINT{Label(Row).x + 12, Label(Row).y + 2});
    windriver::MouseMove(Target, To, Modifiers);
    windriver::MouseMove(Target, POINT{To.x + 1, To.y}, Modifiers);
    windriver::MouseUp(Target, POINT{To.x + 1, To.y}, windriver::Button::Left, Modifiers);
    windriver::Pump();
  }
};

}  // namespace grovedrag

using namespace grovedrag;

TEST(GroveDrag, InsideOneTreeTheDropPlacesByPosition) {
  struct Case {
    POINT To;
    TGVDropMode Mode;
    std::vector<std::uint64_t> TopAfter;
  } cases[] = {
      {DragFixture::Label(4), dmOnNode, {1, 3, 4, 5, 6}},
      {DragFixture::Upper(4), dmAbove, {1, 3, 4, 2, 5, 6}},
      {DragFixture::Lower(4), dmBelow, {1, 3, 4, 5, 2, 6}},
  };
  for (const Case& c : cases) {
    DragFixture f;
    f.Drag(1, f.a->Handle(), c.To);
    ASSERT_EQ(f.a->Drops.size(), 1u) << c.Mode;
    EXPECT_EQ(f.a->Drops[0].Source, f.a);
    EXPECT_EQ(f.a->Drops[0].Effect, DROPEFFECT_MOVE);  // the default inside one tree
    EXPECT_EQ(f.a->Drops[0].Mode, c.Mode);
    EXPECT_EQ(f.a->Drops[0].TargetKey, 5u);
    EXPECT_EQ(f.a->Keys(), c.TopAfter);
    if (c.Mode == dmOnNode) {
      EXPECT_EQ(f.a->Keys(DragFixture::Nth(f.a, 3)), std::vector<std::uint64_t>{2});
    }
    EXPECT_EQ(f.a->DropTargetNode(), nullptr);
    EXPECT_FALSE(f.a->HasState(TGroveTreeState::OLEDragging));
    EXPECT_EQ(f.a->States.front(), dsDragEnter);
  }
}

TEST(GroveDrag, BetweenTreesTheModifiersChooseTheEffect) {
  // Shift moves, nothing and Ctrl copy, Ctrl+Shift would link but link is not allowed.
  struct Case {
    UINT Modifiers;
    DWORD Effect;
    std::size_t SourceLeft;
  } cases[] = {{0, DROPEFFECT_COPY, 6},
               {MK_SHIFT, DROPEFFECT_MOVE, 5},
               {MK_CONTROL, DROPEFFECT_COPY, 6},
               {MK_CONTROL | MK_SHIFT, DROPEFFECT_COPY, 6}};
  for (const Case& c : cases) {
    DragFixture f;
    f.Drag(2, f.b->Handle(), DragFixture::Lower(5), c.Modifiers);
    ASSERT_EQ(f.b->Drops.size(), 1u) << c.Modifiers;
    EXPECT_EQ(f.b->Drops[0].Source, f.a);
    EXPECT_EQ(f.b->Drops[0].Effect, c.Effect) << c.Modifiers;
    EXPECT_EQ(f.b->Keys(), (std::vector<std::uint64_t>{11, 12, 13, 14, 15, 16, 3}));
    EXPECT_EQ(f.a->Keys().size(), c.SourceLeft);
  }
  // The suggestion itself, link allowed.
  DragFixture f;
  const DWORD all = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
  EXPECT_EQ(f.b->SuggestDropEffect(f.b, TShiftState(), {}, all), DROPEFFECT_MOVE);
  EXPECT_EQ(f.b->SuggestDropEffect(f.a, TShiftState(), {}, all), DROPEFFECT_COPY);
  EXPECT_EQ(f.b->SuggestDropEffect(nullptr, TShiftState(), {}, all), DROPEFFECT_COPY);
  EXPECT_EQ(f.b->SuggestDropEffect(f.a, TShiftState{ssShift}, {}, all), DROPEFFECT_MOVE);
  EXPECT_EQ(f.b->SuggestDropEffect(f.b, TShiftState{ssCtrl}, {}, all), DROPEFFECT_COPY);
  EXPECT_EQ(f.b->SuggestDropEffect(f.a, TShiftState{ssCtrl, ssShift}, {}, all), DROPEFFECT_LINK);
  EXPECT_EQ(f.b->SuggestDropEffect(f.a, TShiftState{ssAlt}, {}, all), DROPEFFECT_LINK);
  EXPECT_EQ(f.b->SuggestDropEffect(f.a, TShiftState{ssShift}, {}, DROPEFFECT_COPY), DROPEFFECT_COPY);
  EXPECT_EQ(f.b->SuggestDropEffect(f.b, TShiftState(), {}, DROPEFFECT_LINK), DROPEFFECT_LINK);
}

TEST(GroveDrag, EscapeCancelsAndARefusedDropFails) {
  DragFixture f;
  windriver::MouseDown(f.a->Handle(), DragFixture::Label(1));
  windriver::MouseMove(f.a->Handle(), POINT{50, 30});
  windriver::MouseMove(f.b->Handle(), DragFixture::Label(2));
  windriver::KeyDown(f.b->Handle(), VK_ESCAPE);
  windriver::KeyUp(f.b->Handle(), VK_ESCAPE);
  windriver::MouseUp(f.b->Handle(), DragFixture::Label(2));
  windriver::Pump();
  EXPECT_TRUE(f.b->Drops.empty());
  EXPECT_EQ(f.b->States.back(), dsDragLeave);
  EXPECT_EQ(f.b->Keys().size(), 6u);
  EXPECT_EQ(f.a->Keys().size(), 6u);
  EXPECT_FALSE(f.a->HasState(TGroveTreeState::OLEDragging));

  // A drop the handler refuses (effect 0) fails and fires no OnDragDrop.
  f.b->Accepting = false;
  f.a->SetSelected(DragFixture::Nth(f.a, 1), true);
  auto data = ComPtr<IDataObject>::Adopt(new TGVDataObject(f.a, false));
  POINT p = DragFixture::Label(2);
  ::ClientToScreen(f.b->Handle(), &p);
  DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  EXPECT_EQ(f.b->OLEDragDrop(data.Get(), MK_LBUTTON, p, effect), E_FAIL);
  EXPECT_EQ(effect, DROPEFFECT_NONE);
  EXPECT_TRUE(f.b->Drops.empty());
  EXPECT_EQ(f.b->DropTargetNode(), nullptr);
}

namespace grovedrag {
// Ends a running drag over the point given once ReleaseWhen holds, or by ReleaseBy at
// the latest: a fixed wait raced the hover timer on a busy machine.
HWND ReleaseWindow = nullptr;
POINT ReleasePoint{0, 0};
std::function<bool()> ReleaseWhen;
DWORD ReleaseBy = 0;
void ReleaseLater(HWND, UINT, UINT_PTR Id, DWORD) {
  if (ReleaseWhen && !ReleaseWhen() && std::int32_t(GetTickCount() - ReleaseBy) < 0) return;
  KillTimer(nullptr, Id);
  windriver::MouseUp(ReleaseWindow, ReleasePoint);
}
}  // namespace grovedrag

TEST(GroveDrag, HoveringExpandsTheTargetAndTheEdgeScrolls) {
  {
    DragFixture f;
    f.b->SetAutoExpandDelay(40);
    TGVAutoOptions autoOptions = f.b->TreeOptions()->AutoOptions();
    autoOptions.Include(toAutoDropExpand);
    f.b->TreeOptions()->SetAutoOptions(autoOptions);
    PGroveNode first = f.b->GetFirst();
    ASSERT_FALSE(f.b->Expanded(first));
    windriver::MouseDown(f.a->Handle(), DragFixture::Label(3));
    windriver::MouseMove(f.a->Handle(), POINT{50, 70});
    windriver::MouseMove(f.b->Handle(), DragFixture::Label(0));
    ReleaseWindow = f.b->Handle();
    ReleasePoint = DragFixture::Label(0);
    ReleaseWhen = [&] { return f.b->Expanded(first); };
    ReleaseBy = GetTickCount() + 5000;
    SetTimer(nullptr, 0, 20, ReleaseLater);
    windriver::Pump();
    ReleaseWhen = nullptr;
    EXPECT_TRUE(f.b->Expanded(first));
    ASSERT_EQ(f.b->Drops.size(), 1u);
    ASSERT_EQ(f.b->Keys(first).size(), 3u);  // dropped on the node: its last child
    EXPECT_EQ(f.b->Keys(first).back(), 4u);
  }

  // Held at the lower edge of a tree too short for its rows, the view scrolls.
  DragFixture g;
  g.b->SetBounds(260, 10, 220, 60);
  g.b->SetRootNodeCount(40);
  g.b->SetAutoScrollDelay(0);
  TGVAutoOptions scrolling = g.b->TreeOptions()->AutoOptions();
  scrolling.Include(toAutoScroll);
  g.b->TreeOptions()->SetAutoOptions(scrolling);
  windriver::Pump();
  ASSERT_EQ(g.b->OffsetY(), 0);
  windriver::MouseDown(g.a->Handle(), DragFixture::Label(3));
  windriver::MouseMove(g.a->Handle(), POINT{50, 70});
  windriver::MouseMove(g.b->Handle(), POINT{100, 57});
  windriver::MouseMove(g.b->Handle(), POINT{101, 57});
  windriver::MouseMove(g.b->Handle(), POINT{102, 57});
  windriver::MouseUp(g.b->Handle(), POINT{102, 57});
  windriver::Pump();
  EXPECT_LT(g.b->OffsetY(), 0);
}

TEST(GroveDrag, AMoveDeletesTheSourcesUnderAutoDeleteAndNoImageStillDrags) {
  DragFixture f;
  TGVAutoOptions autoOptions = f.a->TreeOptions()->AutoOptions();
  autoOptions.Include(toAutoDeleteMovedNodes);
  f.a->TreeOptions()->SetAutoOptions(autoOptions);
  f.a->SetDragImageKind(diNoImage);
  f.b->MoveOptimized = false;  // the target copies the data; the source removes its nodes
  f.Drag(4, f.b->Handle(), DragFixture::Lower(5), MK_SHIFT);
  ASSERT_EQ(f.b->Drops.size(), 1u);
  EXPECT_EQ(f.b->Drops[0].Effect, DROPEFFECT_MOVE);
  EXPECT_EQ(f.b->Keys().back(), 5u);
  EXPECT_EQ(f.a->Keys(), (std::vector<std::uint64_t>{1, 2, 3, 4, 6}));
  EXPECT_FALSE(f.a->DragImage()->Prepared());
}

// The file list runs a drag of its own from OnStartDrag (its files to other programs).
// The tree's drag that follows starts with no button held and drops at once where the
// mouse is, and the list's drop handler reorders sibling rows there: kept on purpose.
TEST(GroveDrag, AStartDragHandlersOwnDragIsFollowedByADropWhereTheMouseIs) {
  DragFixture f;
  TDragTree* list = f.a;
  // The list's state: a file drop arms the wizard, which runs later unless the last drop
  // only reordered rows.
  bool wizardArmed = false, internalMove = false;
  int ownDrags = 0;
  list->SetSelected(DragFixture::Nth(list, 1), true);
  list->SetSelected(DragFixture::Nth(list, 2), true);
  list->OnStartDrag = [&](TObject*, TDragObject*&) {
    ++ownDrags;
    auto files = ComPtr<IDataObject>::Adopt(CreateBlockDataObject({{CF_HDROP, std::string(20, '\0')}}));
    class TListSource : public ComObject<IDropSource> {
    public:
      HRESULT QueryContinueDrag(BOOL Escape, DWORD Keys) override {
        if (Escape) return DRAGDROP_S_CANCEL;
        return Keys & (MK_LBUTTON | MK_RBUTTON) ? S_OK : DRAGDROP_S_DROP;
      }
      HRESULT GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }
    };
    auto source = ComPtr<IDropSource>::Adopt(new TListSource);
    DWORD effect = 0;
    ::DoDragDrop(files.Get(), source.Get(), DROPEFFECT_MOVE | DROPEFFECT_LINK, &effect);
  };
  // The list's handlers: rows from the list dropped beside a sibling reorder; files start
  // the wizard.
  list->OnDragDrop = [&](TBaseGroveTree*, TObject* Source, IDataObject* Data, const TFormatArray& Formats, TShiftState,
                         POINT, DWORD& Effect, TGVDropMode Mode) {
    Effect = DROPEFFECT_COPY;
    if (!Data) return;
    PGroveNode target = list->DropTargetNode();
    std::vector<PGroveNode> rows = list->GetSelectionArray(true);
    bool siblings = Source == list && target;
    for (PGroveNode row : rows)
      if (row->Parent != target->Parent) siblings = false;
    internalMove = siblings;
    if (siblings) {
      for (PGroveNode row : rows)
        if (row != target) list->MoveNodeTo(row, target, Mode == dmAbove ? amInsertBefore : amInsertAfter, false);
      return;
    }
    for (WORD format : Formats)
      if (format == CF_HDROP) wizardArmed = true;
  };
  windriver::MouseDown(list->Handle(), DragFixture::Label(1));
  windriver::MouseMove(list->Handle(), POINT{50, 30});
  windriver::MouseMove(list->Handle(), DragFixture::Label(4));
  windriver::MouseUp(list->Handle(), DragFixture::Label(4));
  windriver::Pump();
  EXPECT_EQ(ownDrags, 1);
  // The files went to the list first, then the rows followed on their own: after the
  // fifth row, in reverse order; the reorder was the last drop, so no wizard starts.
  EXPECT_TRUE(wizardArmed);
  EXPECT_TRUE(internalMove);
  EXPECT_EQ(list->Keys(), (std::vector<std::uint64_t>{1, 4, 5, 3, 2, 6}));
}

// ---------------------------------------------------------------------------------
// The picture

namespace grovedrag {

HBITMAP FilledPicture(int W, int H, COLORREF Colour) {
  HDC screen = GetDC(nullptr);
  HBITMAP b = CreateCompatibleBitmap(screen, W, H);
  ReleaseDC(nullptr, screen);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, b);
  RECT r{0, 0, W, H};
  HBRUSH brush = CreateSolidBrush(Colour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
  SelectObject(dc, old);
  DeleteDC(dc);
  return b;
}

std::uint8_t AlphaAt(HBITMAP B, int X, int Y) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, B);
  TBitmapBits bits = BitmapBitsOfDC(dc);
  std::uint8_t a = ScanlineAddress(bits.Bits, bits.Width, bits.Height, Y)[X * 4 + 3];
  SelectObject(dc, old);
  DeleteDC(dc);
  return a;
}

// The screen's pixels in a rectangle.
std::vector<COLORREF> ScreenPixels(RECT R) {
  std::vector<COLORREF> out;
  HDC screen = GetDC(nullptr);
  for (int y = R.top; y < R.bottom; ++y)
    for (int x = R.left; x < R.right; ++x) out.push_back(GetPixel(screen, x, y));
  ReleaseDC(nullptr, screen);
  return out;
}

}  // namespace grovedrag

TEST(GroveDragImage, TheAlphaFadesFromTheCentreAndTheKeyColourIsClear) {
  DragFixture f;
  TGVDragImage image(f.a);
  HBITMAP picture = FilledPicture(200, 100, RGB(10, 200, 30));
  image.PrepareImage(picture, POINT{100, 100}, nullptr, POINT{200, 150});
  ASSERT_TRUE(image.Prepared());
  EXPECT_FALSE(image.IsShown());
  EXPECT_EQ(AlphaAt(image.DragBitmap(), 100, 50), 255);
  for (POINT corner : {POINT{0, 0}, POINT{199, 0}, POINT{0, 99}, POINT{199, 99}})
    EXPECT_EQ(AlphaAt(image.DragBitmap(), corner.x, corner.y), 3) << corner.x << "," << corner.y;
  // 255 e^(-8 r) rounded, halves to even, along the middle row.
  for (int x : {0, 30, 75, 99, 150}) {
    const double r = std::abs(x - 100) / 200.0;
    EXPECT_EQ(AlphaAt(image.DragBitmap(), x, 50), static_cast<int>(std::nearbyint(255 * std::exp(-8 * r)))) << x;
  }
  TGVDragImage keyed(f.a);
  keyed.SetRadialFade(true);
  keyed.SetKeyColor(static_cast<TColor>(RGB(10, 200, 30)));
  keyed.PrepareImage(picture, POINT{100, 100}, nullptr, POINT{200, 150});
  EXPECT_EQ(AlphaAt(keyed.DragBitmap(), 100, 50), 0);
  DeleteObject(picture);
}

TEST(GroveDragImage, MovesRestoreAndSampleStripsAndHidingRestoresTheScreen) {
  DragFixture f;
  RECT area{0, 0, 0, 0};
  GetWindowRect(f.form.Handle(), &area);
  const std::vector<COLORREF> before = ScreenPixels(area);
  TGVDragImage image(f.a);
  image.SetOpacity(200);
  HBITMAP picture = FilledPicture(60, 40, RGB(200, 0, 0));
  const POINT at{area.left + 50, area.top + 60};
  image.PrepareImage(picture, at, nullptr, POINT{at.x + 30, at.y + 20});
  image.ShowImage();
  ASSERT_TRUE(image.IsShown());
  EXPECT_NE(ScreenPixels(area), before);
  EXPECT_EQ(image.ImageRect().left, at.x);
  // Three pixels right: one strip back, one strip read.
  EXPECT_TRUE(image.MoveImage(POINT{at.x + 33, at.y + 20}));
  EXPECT_EQ(image.ImageRect().left, at.x + 3);
  EXPECT_EQ(image.LastRestoredStrips(), 1);
  EXPECT_EQ(image.LastSampledStrips(), 1);
  EXPECT_TRUE(image.MoveImage(POINT{at.x + 35, at.y + 22}));
  EXPECT_EQ(image.LastRestoredStrips(), 2);
  EXPECT_EQ(image.LastSampledStrips(), 2);
  // Past the picture's width: whole rectangles.
  EXPECT_TRUE(image.MoveImage(POINT{at.x + 135, at.y + 22}));
  EXPECT_EQ(image.ImageRect().left, at.x + 105);
  // Held to horizontal moves, a vertical one is no move.
  image.SetAxisLock(ilHorizontal);
  EXPECT_FALSE(image.WouldMove(POINT{at.x + 135, at.y + 50}));
  EXPECT_FALSE(image.MoveImage(POINT{at.x + 135, at.y + 50}));
  image.HideImage();
  EXPECT_EQ(ScreenPixels(area), before);
  image.ShowImage();
  image.EndImage();
  EXPECT_FALSE(image.Prepared());
  EXPECT_EQ(ScreenPixels(area), before);
  DeleteObject(picture);
}

TEST(GroveDragImage, AHeaderColumnDragShowsTheCellsPictureUntilTheRelease) {
  TForm form(nullptr);
  form.SetBounds(50, 50, 500, 300);
  auto* tree = new TTestTree(&form);
  tree->SetParent(&form);
  tree->SetBounds(10, 10, 420, 200);
  for (int i = 0; i < 3; ++i) tree->Header()->Columns()->AddColumn()->SetWidth(100);
  tree->Header()->SetOptions(tree->Header()->Options() + TGVHeaderOptions{hoVisible});
  form.Show();
  windriver::Pump();
  RECT area;
  GetWindowRect(form.Handle(), &area);
  const std::vector<COLORREF> before = ScreenPixels(area);
  TGVDragImage* image = tree->Header()->ColumnDragImage();
  EXPECT_EQ(image->Opacity(), 140);
  EXPECT_EQ(image->ImageBias(), -50);
  windriver::MouseDown(tree->Handle(), POINT{150, -8});
  windriver::MouseMove(tree->Handle(), POINT{160, -8});
  windriver::MouseMove(tree->Handle(), POINT{190, -6});
  windriver::Pump();
  ASSERT_TRUE(image->IsShown());
  POINT cell{100, -tree->Header()->Height()};
  ::ClientToScreen(tree->Handle(), &cell);
  // Prepared at the cell with the hot spot at the first move, then moved with the pointer.
  EXPECT_EQ(image->ImageRect().left, cell.x + 30);
  EXPECT_EQ(image->ImageRect().top, cell.y + 2);
  EXPECT_EQ(image->ImageRect().right - image->ImageRect().left, 100);
  windriver::MouseUp(tree->Handle(), POINT{190, -6});
  windriver::Pump();
  EXPECT_FALSE(image->Prepared());
  EXPECT_EQ(ScreenPixels(area), before);
}

// The tree repaints under its shown picture: the picture's saved background follows, so
// taking the picture away shows the window as it is now, not as it was.
TEST(GroveDragImage, ARepaintUnderThePictureIsWhatHidingRestores) {
  DragFixture f;
  TGVDragImage* image = f.a->DragImage();
  f.a->SetDragImageKind(diComplete);
  POINT origin{0, 0};
  ::ClientToScreen(f.a->Handle(), &origin);
  HBITMAP picture = FilledPicture(120, 60, RGB(0, 0, 200));
  image->PrepareImage(picture, POINT{origin.x + 10, origin.y + 10}, nullptr, POINT{origin.x + 70, origin.y + 40});
  DeleteObject(picture);
  image->ShowImage();
  ASSERT_TRUE(image->IsShown());
  f.a->SetSelected(DragFixture::Nth(f.a, 1), true);  // row 1 lies under the picture
  f.a->Update();
  image->HideImage();
  RECT client{origin.x, origin.y, origin.x + 220, origin.y + 100};
  const std::vector<COLORREF> shown = ScreenPixels(client);
  // What the window itself holds now.
  HBITMAP window = windriver::Capture(f.a->Handle());
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, window);
  std::vector<COLORREF> drawn;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 220; ++x) drawn.push_back(GetPixel(dc, x, y));
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(window);
  EXPECT_EQ(shown, drawn);
  image->EndImage();
}

TEST(GroveDrag, OnlyATreeAcceptingDropsIsATarget) {
  DragFixture f;
  TGVMiscOptions misc = f.b->TreeOptions()->MiscOptions();
  misc.Exclude(toAcceptOLEDrop);
  f.b->TreeOptions()->SetMiscOptions(misc);
  f.Drag(1, f.b->Handle(), DragFixture::Label(2));
  EXPECT_TRUE(f.b->States.empty());
  EXPECT_TRUE(f.b->Drops.empty());
  misc.Include(toAcceptOLEDrop);
  f.b->TreeOptions()->SetMiscOptions(misc);
  windriver::PumpFor(550);  // no double click
  f.Drag(1, f.b->Handle(), DragFixture::Label(2));
  EXPECT_EQ(f.b->Drops.size(), 1u);
}
