// The hit test over one row layout: every part of the row for each alignment and both
// reading directions, report mode, the four outside bits and spanned empty cells.
#include <cstring>
#include <functional>

#include "tests/grove/GroveTestSupport.h"
#include "platform/gui/CommCtrl.h"
#include "platform/gui/Forms.h"
#include "platform/gui/WindowDriver.h"

using namespace grovetest;

namespace {

// Node content 40 pixels wide in every column.
class THitTree : public TTestTree {
public:
  using TTestTree::TTestTree;

protected:
  // A fixed width makes the label's edges computable, independent of fonts and captions.
  int DoGetNodeWidth(PGroveNode, TColumnIndex, TCanvas*) override { return 40; }
};

// A form with a borderless 300 by 200 tree, whose second row carries every part a hit can name:
// indentation, button, check box, two images and label. The form is passed to the tree as its
// owner, so there is no delete here.
struct HitFixture {
  TForm form{nullptr};
  THitTree* tree;
  TCustomImageList states{16, 16}, images{16, 16};
  PGroveNode top, child;
  HitFixture() {
    form.SetBounds(40, 40, 420, 320);
    tree = new THitTree(&form);
    tree->SetParent(&form);
    tree->SetBounds(10, 10, 300, 200);
    // Without a border the client area is the full 300 by 200 pixels, on which the right-aligned,
    // mirrored and outside points below rely.
    tree->SetBorderStyle(bsNone);
    top = tree->AddChild(nullptr);
    child = tree->AddChild(top);
    tree->AddChild(child);  // child has children: its last indentation step is the button
    tree->SetExpanded(top, true);
    tree->TreeOptions()->SetMiscOptions(tree->TreeOptions()->MiscOptions() + TGVMiscOptions{toCheckSupport});
    // Only the child gets a check box; the points below all aim at its row.
    tree->SetCheckType(child, ctCheckBox);
    tree->SetStateImages(&states);
    tree->SetImages(&images);
    // Gives each row a state and a normal image, which reserves their room before the label. For
    // other kinds Index stays as it came.
    tree->OnGetImageIndex = [](TBaseGroveTree*, PGroveNode, TGVImageKind Kind, TColumnIndex, bool&, int& Index) {
      if (Kind == ikNormal || Kind == ikState) Index = 0;
    };
    // The window has to exist and its pending messages be handled before points are tested.
    form.Show();
    windriver::Pump();
  }
  // The image lists are members declared after the form, so they are destroyed before it and the
  // tree. The tree must let go of them first.
  ~HitFixture() {
    tree->SetImages(nullptr);
    tree->SetStateImages(nullptr);
  }
  // Layout of the child's row (level 1, toShowRoot): indentation 36, Margin 4, then the
  // check, state and normal images, then the 40-pixel label.
  int Check() const { return tree->CheckImages()->Width() + 2; }
  // The first pixel of a left-aligned label. With check images 16 pixels wide, Check() is 18 and
  // the label starts at 36 + 4 + 18 + 18 + 18 = 94 and ends at 133.
  int LabelStart() const { return 36 + 4 + Check() + 18 + 18; }
};

// One point and the exact bits expected for it. Setup may be null for the plain fixture. Column is
// -1 for a tree without columns.
struct HitCase {
  const char* Name;
  // Found by GoogleTest through the argument's type, so a failing case is shown by name instead of
  // as raw bytes.
  friend void PrintTo(const HitCase& c, std::ostream* os) { *os << c.Name; }
  std::function<void(HitFixture&)> Setup;
  std::function<POINT(HitFixture&)> At;  // client point
  std::uint16_t Bits;
  bool OnChild = true;
  int Column = -1;
};

class HitTest : public ::testing::TestWithParam<HitCase> {};

TEST_P(HitTest, NamesThePartUnderThePoint) {
  HitFixture f;
  // Setup runs before At, because the point may depend on what Setup changed.
  if (GetParam().Setup) GetParam().Setup(f);
  POINT p = GetParam().At(f);
  THitInfo info;
  f.tree->GetHitTestInfoAt(p.x, p.y, true, info);
  // Compares the whole set, so a surplus bit fails as much as a missing one.
  EXPECT_EQ(info.HitPositions, GetParam().Bits) << std::hex << info.HitPositions;
  // Node and column are checked just for hits on an item; outside the rows the expected bits are
  // the whole answer.
  if (GetParam().Bits & hpOnItem) {
    EXPECT_EQ(info.HitNode, f.child);
    EXPECT_EQ(info.HitColumn, GetParam().Column);
  }
}

// Rows are 18 pixels high, so the child's row, the second, covers y 18 to 35.
constexpr int Row = 20;  // inside the child's row
void Align(HitFixture& f, TAlignment A) { f.tree->SetAlignment(A); }
void RightToLeft(HitFixture& f) { f.tree->SetBiDiMode(bdRightToLeft); }
// Three 100-pixel columns; the structure column is 0.
void Columns(HitFixture& f) {
  // Together the three columns fill the client width of 300, with edges at 100 and 200.
  for (int i = 0; i < 3; ++i) f.tree->Header()->Columns()->AddColumn()->SetWidth(100);
  f.tree->Header()->SetMainColumn(0);
}

// Many cases come in pairs on the two sides of one edge, so an error of a single pixel fails one
// of them. LabelStart() - 1, for example, is still the normal icon and LabelStart() is already the
// label.
INSTANTIATE_TEST_SUITE_P(
    Tree, HitTest,
    ::testing::
        Values(HitCase{"Indent", nullptr,
                       [](HitFixture&) {
                         // The indentation is two steps of 18 pixels; x 5 lies in the first, which
                         // has no button for this row.
                         return POINT{5, Row};
                       },
                       hpOnItem | hpOnItemIndent},
               HitCase{"ButtonStepIsTheLastIndentationStep", nullptr,
                       [](HitFixture&) {
                         // x 20 lies in the second step, 18 to 35, next to the node's content.
                         return POINT{20, Row};
                       },
                       hpOnItem | hpOnItemButton},
               HitCase{"NoButtonWithoutShowButtons",
                       [](HitFixture& f) {
                         // The same point as in the case before: with buttons switched off, the
                         // step counts as plain indentation.
                         f.tree->TreeOptions()->SetPaintOptions(f.tree->TreeOptions()->PaintOptions() -
                                                                TGVPaintOptions{toShowButtons});
                       },
                       [](HitFixture&) {
                         return POINT{20, Row};
                       },
                       hpOnItem | hpOnItemIndent},
               HitCase{"CheckBoxReplacesTheBits", nullptr,
                       [](HitFixture& f) {
                         // The last pixel of the check box area, which begins at 36 + 4 = 40.
                         return POINT{40 + f.Check() - 1, Row};
                       },
                       hpOnItem | hpOnItemCheckbox},
               HitCase{"StateIcon", nullptr,
                       [](HitFixture& f) {
                         // One pixel further, the state image begins.
                         return POINT{40 + f.Check(), Row};
                       },
                       hpOnItem | hpOnStateIcon},
               HitCase{"NormalIcon", nullptr,
                       [](HitFixture& f) {
                         return POINT{f.LabelStart() - 1, Row};
                       },
                       hpOnItem | hpOnNormalIcon},
               HitCase{"LabelStart", nullptr,
                       [](HitFixture& f) {
                         return POINT{f.LabelStart(), Row};
                       },
                       hpOnItem | hpOnItemLabel},
               HitCase{"LabelEnd", nullptr,
                       [](HitFixture& f) {
                         // The label is 40 pixels wide, so offset 39 is its last pixel and offset
                         // 40, in the next case, is already beside it.
                         return POINT{f.LabelStart() + 39, Row};
                       },
                       hpOnItem | hpOnItemLabel},
               HitCase{"RightOfALeftAlignedLabel", nullptr,
                       [](HitFixture& f) {
                         return POINT{f.LabelStart() + 40, Row};
                       },
                       hpOnItem | hpOnItemRight},
               HitCase{"LeftOfARightAlignedLabel", [](HitFixture& f) { Align(f, taRightJustify); },
                       [](HitFixture&) {
                         // A right-aligned label covers 260 to 299, so 259 is the nearest pixel to
                         // its left.
                         return POINT{300 - 41, Row};
                       },
                       hpOnItem | hpOnItemLeft},
               HitCase{"RightAlignedLabel", [](HitFixture& f) { Align(f, taRightJustify); },
                       [](HitFixture&) {
                         return POINT{300 - 40, Row};
                       },
                       hpOnItem | hpOnItemLabel},
               HitCase{"LeftOfACentredLabel", [](HitFixture& f) { Align(f, taCenter); },
                       [](HitFixture& f) {
                         // The label is centred in the space after the images, not in the whole
                         // row: LabelStart() plus half of what 300 - LabelStart() - 40 leaves,
                         // which shortens to this expression. With a LabelStart() of 94 the label
                         // begins at 177, and this point is 176.
                         return POINT{(300 + f.LabelStart() - 40) / 2 - 1, Row};
                       },
                       hpOnItem | hpOnItemLeft},
               HitCase{"CentredLabel", [](HitFixture& f) { Align(f, taCenter); },
                       [](HitFixture& f) {
                         return POINT{(300 + f.LabelStart() - 40) / 2, Row};
                       },
                       hpOnItem | hpOnItemLabel},
               HitCase{"RightOfACentredLabel", [](HitFixture& f) { Align(f, taCenter); },
                       [](HitFixture& f) {
                         // The first pixel past the label, 217 in the same example.
                         return POINT{(300 + f.LabelStart() - 40) / 2 + 40, Row};
                       },
                       hpOnItem | hpOnItemRight},
               HitCase{"RightToLeftIndentIsOnTheRight", RightToLeft,
                       [](HitFixture&) {
                         // Reading from right to left mirrors the row, so a distance x from the
                         // left becomes 299 - x: indentation at 5 is found at 294.
                         return POINT{299 - 5, Row};
                       },
                       hpOnItem | hpOnItemIndent},
               HitCase{"RightToLeftButton", RightToLeft,
                       [](HitFixture&) {
                         return POINT{299 - 20, Row};
                       },
                       hpOnItem | hpOnItemButton},
               HitCase{"RightToLeftLabel", RightToLeft,
                       [](HitFixture& f) {
                         // The mirrored end of the label is its leftmost pixel, 166 for a
                         // LabelStart() of 94.
                         return POINT{299 - f.LabelStart() - 39, Row};
                       },
                       hpOnItem | hpOnItemLabel},
               HitCase{"RightToLeftSpaceBeyondTheLabelIsOnItsLeft", RightToLeft,
                       [](HitFixture& f) {
                         // One pixel further left. The free space that follows the label lies on
                         // its left here, and the bit names the side as seen on screen.
                         return POINT{299 - f.LabelStart() - 40, Row};
                       },
                       hpOnItem | hpOnItemLeft},
               HitCase{"RightToLeftRightAlignedLabelSitsAtTheLeft",
                       [](HitFixture& f) {
                         // The two settings together put the label at the left edge, pixels 0 to
                         // 39, because right alignment is mirrored as well. Pixel 40 is therefore
                         // to the right of it.
                         RightToLeft(f);
                         Align(f, taRightJustify);
                       },
                       [](HitFixture&) {
                         return POINT{40, Row};
                       },
                       hpOnItem | hpOnItemRight},
               HitCase{"ReportModeGivesNothingMoreOutsideTheMainColumn",
                       [](HitFixture& f) {
                         // x 110 is inside column 1, which is not the main column, so the answer
                         // stops at the item and its column.
                         Columns(f);
                         f.tree->TreeOptions()->SetMiscOptions(f.tree->TreeOptions()->MiscOptions() +
                                                               TGVMiscOptions{toReportMode});
                       },
                       [](HitFixture&) {
                         return POINT{110, Row};
                       },
                       hpOnItem, true, 1},
               HitCase{"OtherColumnsHaveNoIndentation", Columns,
                       [](HitFixture&) {
                         // Counts from the edge of column 1: margin 4 and two images of 18 pixels.
                         // Indentation and check box belong to the main column, so the label
                         // starts at 140 here.
                         return POINT{100 + 4 + 18 + 18, Row};
                       },
                       hpOnItem | hpOnItemLabel, true, 1},
               HitCase{"SpannedEmptyCellsBelongToTheFilledCellOnTheirLeft",
                       [](HitFixture& f) {
                         // Columns 1 and 2 report themselves empty, so column 0 extends to 300 and
                         // its right-aligned label covers 260 to 299. The point at 280 lies in the
                         // area of column 2 but must be answered with column 0.
                         Columns(f);
                         f.tree->Header()->Columns()->GetColumn(0)->SetAlignment(taRightJustify);
                         f.tree->TreeOptions()->SetAutoOptions(f.tree->TreeOptions()->AutoOptions() +
                                                               TGVAutoOptions{toAutoSpanColumns});
                         f.tree->OnGetCellIsEmpty = [](TBaseGroveTree*, PGroveNode, TColumnIndex C, bool& E) {
                           E = C != 0;
                         };
                       },
                       [](HitFixture&) { return POINT{300 - 20, Row}; }, hpOnItem | hpOnItemLabel, true, 0},
               HitCase{"ToLeft", nullptr, [](HitFixture&) { return POINT{-1, Row}; }, hpToLeft},
               HitCase{
                   "ToRight",
                   nullptr,
                   [](HitFixture&) {
                     return POINT{301, Row};
                   },
                   hpToRight},
               HitCase{
                   "Above",
                   nullptr,
                   [](HitFixture&) {
                     // x 5 is within the width, so just the one bit for the vertical direction is
                     // set.
                     return POINT{5, -1};
                   },
                   hpAbove},
               HitCase{
                   "Below",
                   nullptr,
                   [](HitFixture&) {
                     // The client area ends at y 199. Below the last row but inside the area, as
                     // in the last case, the answer is hpNowhere instead.
                     return POINT{5, 201};
                   },
                   hpBelow},
               HitCase{"CornerSetsTwoBits", nullptr, [](HitFixture&) { return POINT{-3, -3}; }, hpToLeft | hpAbove},
               HitCase{"NowhereBelowTheRows", nullptr, [](HitFixture&) { return POINT{5, 150}; }, hpNowhere}));

}  // namespace

// --- tree-view messages -------------------------------------------------------------------

namespace {

// Supplies the text with which the tree answers TVM_GETITEMA, so the test can choose characters of
// known byte length.
class THintTree : public TTestTree {
public:
  using TTestTree::TTestTree;
  std::u16string Text;

protected:
  void PrepareHintData(PGroveNode, TColumnIndex, std::u16string& HintText) override { HintText = Text; }
};

}  // namespace

// The tree answers standard tree-view messages, with its node pointers serving as item handles.
TEST(GroveTreeView, NextItemCodesFollowTheTree) {
  TForm form{nullptr};
  auto* tree = new TTestTree(&form);
  tree->SetParent(&form);
  tree->SetBounds(0, 0, 200, 200);
  PGroveNode a = tree->AddChild(nullptr), b = tree->AddChild(nullptr), a1 = tree->AddChild(a);
  // Expanded so that a1 takes part in the visible order a, a1, b.
  tree->SetExpanded(a, true);
  form.Show();
  // Sends the message as an outside program would and turns the result back into a node; 0 becomes
  // a null pointer.
  auto next = [&](WPARAM Code, PGroveNode N) {
    return reinterpret_cast<PGroveNode>(
        SendMessageA(tree->Handle(), TVM_GETNEXTITEM, Code, reinterpret_cast<LPARAM>(N)));
  };
  EXPECT_EQ(next(TVGN_ROOT, nullptr), a);
  EXPECT_EQ(next(TVGN_NEXT, a), b);
  EXPECT_EQ(next(TVGN_PREVIOUS, b), a);
  EXPECT_EQ(next(TVGN_PARENT, a1), a);
  EXPECT_EQ(next(TVGN_PARENT, a), nullptr);  // a top-level node has no parent here
  EXPECT_EQ(next(TVGN_CHILD, a), a1);
  // The visible codes walk the rows as displayed and cross levels: after a comes its child, and
  // before b comes a1, although b's previous sibling is a.
  EXPECT_EQ(next(TVGN_NEXTVISIBLE, a), a1);
  EXPECT_EQ(next(TVGN_PREVIOUSVISIBLE, b), a1);
  EXPECT_EQ(next(TVGN_LASTVISIBLE, nullptr), b);
  EXPECT_EQ(next(TVGN_NEXT, nullptr), nullptr);  // codes that need a node answer 0 without one
  tree->SetFocusedNode(b);
  // The caret item is the focused node.
  EXPECT_EQ(next(TVGN_CARET, nullptr), b);

  RECT r{};
  // TVM_GETITEMRECT expects the item handle in the first bytes of the rectangle it will fill. The
  // copy avoids writing a pointer through a RECT.
  std::memcpy(static_cast<void*>(&r), &a1, sizeof a1);
  ASSERT_EQ(SendMessageA(tree->Handle(), TVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r)), 1);
  // a1 is the second visible row, so its 18 pixels run from 18 to 36, with the bottom exclusive.
  EXPECT_EQ(r.top, 18);
  EXPECT_EQ(r.bottom, 36);
}

TEST(GroveTreeView, ItemStateAndTextCutAtACharacterBoundary) {
  TForm form{nullptr};
  auto* tree = new THintTree(&form);
  tree->SetParent(&form);
  tree->SetBounds(0, 0, 200, 200);
  PGroveNode a = tree->AddChild(nullptr);
  tree->AddChild(a);
  tree->SetExpanded(a, true);
  // Selection, focus and the expansion above each supply one bit of the state checked at the end.
  tree->SetSelected(a, true);
  tree->SetFocusedNode(a);
  tree->OnGetImageIndex = [](TBaseGroveTree*, PGroveNode, TGVImageKind Kind, TColumnIndex, bool&, int& Index) {
    // A different number for each kind, so that mixed-up images show. What is left over, 6, is
    // expected as the selected image.
    Index = Kind == ikState ? 2 : Kind == ikOverlay ? 0 : Kind == ikNormal ? 5 : 6;
  };
  form.Show();
  tree->Text = u"aЖ日";  // 1 + 2 + 3 bytes in UTF-8
  char buffer[8];
  TVITEMA item{};
  item.mask = TVIF_HANDLE | TVIF_STATE | TVIF_CHILDREN | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_TEXT;
  item.hItem = reinterpret_cast<HTREEITEM>(a);
  item.pszText = buffer;
  // Size counts the terminating zero, and a character is copied whole or not at all. With 3 bytes,
  // two are free after reserving the zero; "a" takes one and the next character needs two, so just
  // "a" remains. With 6, five are free but the full text needs six; 7 is the first size that holds
  // it.
  struct Cut {
    int Size;
    const char* Text;
  } cuts[] = {{1, ""}, {2, "a"}, {3, "a"}, {4, "a\xD0\x96"}, {6, "a\xD0\x96"}, {7, "a\xD0\x96\xE6\x97\xA5"}};
  for (const Cut& c : cuts) {
    // Fills the buffer with letters, so that a missing terminating zero shows as surplus
    // characters.
    std::memset(buffer, 'x', sizeof buffer);
    item.cchTextMax = c.Size;
    ASSERT_EQ(SendMessageA(tree->Handle(), TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)), 1);
    EXPECT_STREQ(buffer, c.Text) << c.Size;
  }
  // The fields checked from here on were filled by the last call of the loop; the mask was the
  // same each time.
  EXPECT_EQ(item.cChildren, 1);
  EXPECT_EQ(item.iImage, 5);
  EXPECT_EQ(item.iSelectedImage, 6);
  EXPECT_EQ(item.stateMask, 0xFF2Fu);
  // Image numbers are stored in the state plus one, since zero there means no image: state image 2
  // becomes 3 in bits 12 to 15, and overlay 0 becomes 1 in bits 8 to 11.
  EXPECT_EQ(item.state, TVIS_FOCUSED | TVIS_SELECTED | TVIS_EXPANDED | (3u << 12) | (1u << 8));
  item.mask = TVIF_STATE;  // without a handle nothing is answered
  EXPECT_EQ(SendMessageA(tree->Handle(), TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)), 0);
}
