// The string tree: a golden sheet of its cell texts (blank and default texts, shortening at
// either end, nothing where not even "..." fits, no shortening without columns, static text,
// a word-wrapped multi-line node, spanning, hot, selected and disabled text), the width
// cache counted, and the case-sensitive search.
#include <map>

#include "platform/gui/Forms.h"
#include "tests/grove/GroveTestSupport.h"
#include "tests/platform/gui/Golden.h"

namespace {

using TextRow = std::vector<std::u16string>;

// Texts by top-level row and column (column -1 reads column 0); static texts likewise.
class TTextTree : public TGroveStringTree {
public:
  // The handler captures this and picks the table by text type: Rows for txNormal, Statics for
  // anything else. A node finds its texts by its own Index, so the tables describe top-level
  // nodes.
  explicit TTextTree(TComponent* AOwner = nullptr) : TGroveStringTree(AOwner) {
    OnGetText = [this](TBaseGroveTree*, PGroveNode Node, TColumnIndex Column, TVSTTextType Type, std::u16string& Text) {
      const auto& table = Type == txNormal ? Rows : Statics;
      const std::size_t c = Column < 0 ? 0 : static_cast<std::size_t>(Column);
      // Text stays as the tree passed it in when the table has no such row or cell, so the default
      // text survives there, while an empty string in the table overwrites it. A row holding only
      // "x" gives "x" in column 0 and the default text in columns 1 and 2.
      if (Node->Index < table.size() && c < table[Node->Index].size()) Text = table[Node->Index][c];
    };
    SetColor(clWhite);
  }
  // The validation worker has to be off the tree while this class's part still exists, because
  // Rows, Statics and the counter go right after this body.
  ~TTextTree() override { InterruptValidation(); }
  using TCustomGroveStringTree::DoGetNodeWidth;
  using TCustomGroveStringTree::DoIncrementalSearch;
  using TCustomGroveStringTree::InvalidateNode;
  using TCustomGroveStringTree::SetHotNode;
  std::vector<TextRow> Rows, Statics;
  // Counts the calls that reach the real measuring code. Tests compare it before and after a step
  // to tell a cached width from a fresh one.
  int Measured = 0;

  void Columns(std::initializer_list<int> Widths) {
    for (int w : Widths) Header()->Columns()->AddColumn()->SetWidth(w);
    Header()->SetMainColumn(0);
  }
  // Rows is filled before the count is set, so a text asked for as soon as the nodes exist already
  // finds its row.
  void Fill(std::vector<TextRow> Texts) {
    Rows = std::move(Texts);
    SetRootNodeCount(static_cast<std::uint32_t>(Rows.size()));
  }
  // Add goes in first and Remove comes out after it, so an option named in both ends up off. The
  // default Remove leaves out root, lines and buttons, and the cells then show little but their
  // text.
  void Look(TGVPaintOptions Add, TGVPaintOptions Remove = {toShowRoot, toShowTreeLines, toShowButtons}) {
    TreeOptions()->SetPaintOptions(TreeOptions()->PaintOptions() + Add - Remove);
  }
  // The bounds get the same size as the painted rectangle, so columns and clipping match the
  // target area, whose top left corner is (X, Y).
  void PaintAt(goldens::Canvas& C, int X, int Y, int W, int H) {
    SetBounds(0, 0, W, H);
    TCanvas canvas;
    canvas.SetHandle(C.dc());
    PaintTree(&canvas, RECT{0, 0, W, H}, POINT{X, Y}, 0x3F);
    // The DC belongs to the golden canvas, so it is taken out of the local TCanvas before that one
    // is destroyed.
    canvas.SetHandle(nullptr);
  }

protected:
  // Overriding here counts the measurements made inside the tree itself as well, such as those of
  // DoGetNodeWidth when its cache is empty.
  int MeasureTextWidth(TCanvas* Canvas, PGroveNode Node, TColumnIndex Column, const std::u16string& Text) override {
    ++Measured;
    return TCustomGroveStringTree::MeasureTextWidth(Canvas, Node, Column, Text);
  }
};

constexpr int SheetW = 180, SheetH = 74;

}  // namespace

// Ten trees are painted side by side into one bitmap of 3 by 4 areas, 540 x 296 pixels, and
// compared in a single step. The last two areas stay magenta, as does any pixel a tree fails to
// paint.
TEST(GroveStringTree, CellTextsMatchTheGolden) {
  goldens::Canvas sheet(3 * SheetW, 4 * SheetH, RGB(255, 0, 255));
  // 1. A grid like the file list: blank default text, a cell shortened at its end, a column
  // too narrow for "...", a right-to-left column shortened at its start.
  TTextTree grid;
  grid.SetDefaultText(u"");
  grid.Columns({70, 16, 70});
  (*grid.Header()->Columns())[2]->SetBiDiMode(bdRightToLeft);
  grid.Look({toShowHorzGridLines, toShowVertGridLines});
  // The third row has no entries at all and the fourth only one, so their other cells fall back to
  // DefaultText, which was made blank above. The second row's middle cell is blank because the
  // table itself says so.
  grid.Fill({{u"Short", u"Wide text", u"left"}, {u"abcdefghijklmnop", u"", u"abcdefghijkldef"}, {}, {u"x"}});
  grid.PaintAt(sheet, 0, 0, SheetW, SheetH);
  // 2. No handler: every cell shows DefaultText "Node".
  TTextTree plain;
  // The constructor installed a handler, so it has to come off again to get a tree without one.
  plain.OnGetText = nullptr;
  plain.Columns({60, 60});
  plain.Look({toShowVertGridLines});
  plain.SetRootNodeCount(3);
  plain.PaintAt(sheet, SheetW, 0, SheetW, SheetH);
  // 3. No columns: the long text runs past the edge, never shortened.
  TTextTree wide;
  wide.Fill({{u"A text far longer than the tree is wide"}, {u"second"}});
  wide.PaintAt(sheet, 2 * SheetW, 0, SheetW, SheetH);
  // 4./5. Static text after the text only under toShowStaticText.
  for (int i = 0; i < 2; ++i) {
    TTextTree statics;
    statics.Fill({{u"Name"}, {u"Other"}});
    statics.Statics = {{u"(static)"}, {u"(more)"}};
    // Only the first of the two trees gets the option; both have the same texts, so a difference
    // between the two areas comes from the option alone. The setter takes the whole set, which is
    // why toSaveCaptions is named again.
    if (i == 0) statics.StringTreeOptions()->SetStringOptions({toSaveCaptions, toShowStaticText});
    statics.PaintAt(sheet, i * SheetW, SheetH, SheetW, SheetH);
  }
  // 6. A multi-line node word-wrapped at its measured height.
  TTextTree multi;
  multi.Columns({110});
  multi.Look({toShowHorzGridLines});
  multi.Fill({{u"Several words that wrap over the lines of one node"}, {u"next"}});
  PGroveNode first = multi.GetFirst();
  // The state is set before measuring and painting, so both treat the node as multi-line.
  first->States |= nsMultiline;
  TBitmap measure;
  measure.SetSize(10, 10);
  // The small bitmap only lends a canvas to measure on. It needs the tree's own font, or the
  // computed wrap and height would not fit the text painted later.
  measure.Canvas()->SetFont(multi.Font());
  const int height = multi.ComputeMultilineNodeHeight(measure.Canvas(), first, 0);
  // More than two text lines shows that the text really wrapped within the 110-pixel column.
  EXPECT_GT(height, 2 * multi.TextHeight());
  multi.SetNodeHeight(first, height + 2);
  multi.PaintAt(sheet, 2 * SheetW, SheetH, SheetW, SheetH);
  // 7. A span over empty cells ends at a filled one (and runs to the end when all are empty).
  TTextTree span;
  span.Columns({50, 50, 50});
  span.Look({toShowVertGridLines});
  span.TreeOptions()->SetAutoOptions(span.TreeOptions()->AutoOptions() + TGVAutoOptions{toAutoSpanColumns});
  // In the first row the text may use columns 0 and 1, 100 pixels, and stops at "X". In the second
  // it may use all 150 pixels. In the third "room" fills column 1, so "No" keeps to its own 50.
  span.Fill({{u"A text over the empty cell", u"", u"X"}, {u"Runs on to the end", u"", u""}, {u"No", u"room", u""}});
  span.PaintAt(sheet, 0, 2 * SheetH, SheetW, SheetH);
  // 8. Hot-tracked (underlined), selected with the focused look (popup mode) and a
  // disabled node; 9. selected unfocused; 10. a disabled tree.
  TTextTree states;
  states.Look({toHotTrack, toPopupMode});
  states.Fill({{u"Hot node"}, {u"Selected"}, {u"Disabled node"}});
  // The hot node is set directly, as no mouse moves over the tree here.
  states.SetHotNode(states.GetFirst());
  states.SetSelected(states.GetNext(states.GetFirst()), true);
  states.GetLast()->States |= nsDisabled;
  states.PaintAt(sheet, SheetW, 2 * SheetH, SheetW, SheetH);
  TTextTree unfocused;
  unfocused.Fill({{u"Selected"}, {u"Not selected"}});
  unfocused.SetSelected(unfocused.GetFirst(), true);
  unfocused.PaintAt(sheet, 2 * SheetW, 2 * SheetH, SheetW, SheetH);
  TTextTree disabled;
  disabled.Fill({{u"Tree disabled"}, {u"Selected"}});
  disabled.SetSelected(disabled.GetLast(), true);
  disabled.SetEnabled(false);
  disabled.PaintAt(sheet, 0, 3 * SheetH, SheetW, SheetH);
  // The comparison has to follow the last PaintAt, since it covers the whole sheet.
  EXPECT_TRUE(goldens::Matches(sheet.bitmap(), "../grove/string_tree_cells", 40, 60));
}

TEST(GroveStringTree, ShorteningRules) {
  TTextTree t;
  t.Columns({70});
  t.Look({});
  t.Fill({{u"abcdefghijklmnop"}});
  goldens::Canvas c(100, 20, RGB(255, 255, 255));
  std::u16string got;
  bool asked = false;
  // The expectations inside the handler prove nothing if it is never called, which is why the flag
  // is checked after painting.
  t.OnShortenString = [&](TBaseGroveTree*, TCanvas*, PGroveNode, TColumnIndex, const std::u16string& S, int Space,
                          bool Rtl, std::u16string& Result, bool& Done) {
    asked = true;
    EXPECT_EQ(S, u"abcdefghijklmnop");
    // The room offered is the column width less fixed distances: 70 - 4 - 8 = 58 pixels.
    EXPECT_EQ(Space, 70 - 4 - 2 * 4);
    EXPECT_FALSE(Rtl);
    Result = u"mine";
    Done = true;
    got = Result;
  };
  t.PaintAt(c, 0, 0, 100, 20);
  EXPECT_TRUE(asked);
  // Without columns nothing is shortened.
  TTextTree none;
  // The text has 53 characters and the tree is painted only 60 pixels wide, so it cannot fit; the
  // handler must stay silent all the same.
  none.Fill({{u"abcdefghijklmnopqrstuvwxyz abcdefghijklmnopqrstuvwxyz"}});
  bool shortened = false;
  none.OnShortenString = [&](TBaseGroveTree*, TCanvas*, PGroveNode, TColumnIndex, const std::u16string&, int, bool,
                             std::u16string&, bool&) { shortened = true; };
  none.PaintAt(c, 0, 0, 60, 20);
  EXPECT_FALSE(shortened);
}

TEST(GroveStringTree, WidthCacheMeasuresOnceUntilInvalidated) {
  TForm form(nullptr);
  // The form is the tree's owner and frees it, so the test does not delete it.
  auto* t = new TTextTree(&form);
  t->SetParent(&form);
  t->Columns({80, 80});
  t->Fill({{u"main text", u"other"}, {u"second", u""}});
  PGroveNode n = t->GetFirst();
  const int width = t->DoGetNodeWidth(n, 0);
  EXPECT_EQ(t->Measured, 1);
  // NodeWidthCache gives a pointer to the stored width of the main column. A stored 0 means the
  // width has to be measured again.
  EXPECT_EQ(*t->NodeWidthCache(n), width);
  EXPECT_EQ(t->DoGetNodeWidth(n, 0), width);
  EXPECT_EQ(t->Measured, 1);
  // Other columns are measured every time.
  t->DoGetNodeWidth(n, 1);
  t->DoGetNodeWidth(n, 1);
  EXPECT_EQ(t->Measured, 3);
  // Each entry is one event that must drop the stored width. The name goes into the trace, so a
  // failure tells which event it was.
  const std::pair<const char*, std::function<void()>> resets[] = {
      {"InvalidateNode", [&] { t->InvalidateNode(n); }},
      {"ReinitNode", [&] { t->ReinitNode(n, false); }},
      {"main column",
       [&] {
         // The main column moves away and back, so the final setting equals the first one; the
         // change itself has to drop the width.
         t->Header()->SetMainColumn(1);
         t->Header()->SetMainColumn(0);
       }},
      {"WM_SETFONT", [&] { t->Perform(WM_SETFONT, reinterpret_cast<WPARAM>(t->Font()->Handle()), 0); }},
      {"font change", [&] { t->Font()->SetSize(t->Font()->Size() + 2); }},
  };
  for (const auto& [what, reset] : resets) {
    SCOPED_TRACE(what);
    // This call fills the cache again if the previous round left it empty, so the reset has
    // something to clear. The count is read after it: from 3, the reset and the next call must
    // lead to exactly 4, so the reset may not measure the text itself.
    t->DoGetNodeWidth(n, 0);
    const int before = t->Measured;
    reset();
    EXPECT_EQ(*t->NodeWidthCache(n), 0);
    t->DoGetNodeWidth(n, 0);
    EXPECT_EQ(t->Measured, before + 1);
  }
  // A larger font measures wider and a taller text line.
  const int small = t->TextHeight();
  // The last reset already raised the font size by 2. The text height is therefore compared over a
  // step of 6, but the width, taken at the start of the test, over a step of 8.
  t->Font()->SetSize(t->Font()->Size() + 6);
  EXPECT_GT(t->TextHeight(), small);
  EXPECT_GT(t->DoGetNodeWidth(n, 0), width);
  // Neither nil nor the hidden root node has a stored width, and the answer is a null pointer
  // rather than a pointer to 0.
  EXPECT_EQ(t->NodeWidthCache(nullptr), nullptr);
  EXPECT_EQ(t->NodeWidthCache(t->RootNode()), nullptr);
}

TEST(GroveStringTree, TextsAndCaseSensitiveSearch) {
  TTextTree t;
  t.Fill({{u"Apple"}, {u"apricot"}, {u"APPLE pie"}});
  PGroveNode apple = t.GetFirst();
  // The result works like a comparison: 0 is a match, 1 is none. The node's text has to begin with
  // the search text, letter case included.
  EXPECT_EQ(t.DoIncrementalSearch(apple, u"App"), 0);
  EXPECT_EQ(t.DoIncrementalSearch(apple, u"app"), 1);
  // The search text is longer than the node's "Apple", so a common beginning is not enough.
  EXPECT_EQ(t.DoIncrementalSearch(apple, u"Apple tree"), 1);
  EXPECT_EQ(t.DoIncrementalSearch(t.GetLast(), u"APP"), 0);
  // Through the search itself: a lower-case "ap" finds "apricot", not "Apple".
  t.SetIncrementalSearch(isAll);
  t.IncrementalSearchStep(u'a');
  // The steps add up to one search text. "a" already fits only "apricot", and "ap" must stay there
  // instead of starting afresh with "p".
  t.IncrementalSearchStep(u'p');
  EXPECT_EQ(t.FocusedNode(), t.GetNext(apple));

  // GetText starts from DefaultText; SetText goes to OnNewText only.
  t.OnGetText = nullptr;
  EXPECT_EQ(t.GetText(apple, 0), u"Node");
  t.SetDefaultText(u"");
  EXPECT_EQ(t.GetText(apple, 0), u"");
  std::vector<std::pair<PGroveNode, std::u16string>> news;
  t.OnNewText = [&](TBaseGroveTree*, PGroveNode Node, TColumnIndex, const std::u16string& Text) {
    news.emplace_back(Node, Text);
  };
  t.SetText(apple, 0, u"Quince");
  // Comparing the whole list also proves that the event came exactly once.
  EXPECT_EQ(news, (std::vector<std::pair<PGroveNode, std::u16string>>{{apple, u"Quince"}}));
  EXPECT_EQ(t.StringOptions(), (TGVStringOptions{toSaveCaptions, toAutoAcceptEditChange}));
  EXPECT_EQ(t.TreeOptions()->ClassName(), "TStringTreeOptions");
}

TEST(GroveStringTree, OffersItsTextFormatsAfterTheNativeOne) {
  TTextTree t;
  std::vector<WORD> numbers;
  // The list is asked for by class, not by instance, and its order is part of what is checked:
  // native format first, plain text last.
  for (const FORMATETC& f : ClipboardFormatList()->ListFormatsForClass(&TGroveStringTree::StaticClassInfo()))
    numbers.push_back(f.cfFormat);
  EXPECT_EQ(numbers,
            (std::vector<WORD>{CF_GROVETREE, CF_HTML, CF_VRTFNOOBJS, CF_VRTF, CF_CSV, static_cast<WORD>(CF_UNICODETEXT),
                               static_cast<WORD>(CF_TEXT)}));
  // The lookup names the custom ancestor, although the list above was asked for its descendant, so
  // a class also offers the formats registered for its ancestors.
  EXPECT_EQ(ClipboardFormatList()->LookupFormat("Rich Text Format"), &TCustomGroveStringTree::StaticClassInfo());
  // A form may narrow them to the native one, as the main file list does.
  EXPECT_TRUE(t.ClipboardFormats()->Add("Grove Tree Data") >= 0);
  EXPECT_TRUE(t.ClipboardFormats()->Add("CSV") >= 0);
  grovetest::TTestTree base;
  // Add returns the new entry's index, or -1 for a format the class does not offer. The base tree
  // has no CSV, so the same name that the string tree took is refused here.
  EXPECT_EQ(base.ClipboardFormats()->Add("CSV"), -1);
}

namespace {

// The writer lives in an inner block, so it is finished before the stream's memory is read. The
// length is passed along because the binary form data may hold zero bytes.
std::string WriteForm(TComponent* Root) {
  TMemoryStream s;
  {
    TWriter w(s);
    w.WriteRootComponent(Root);
  }
  return std::string(static_cast<const char*>(s.Memory()), static_cast<std::size_t>(s.Size()));
}

void ReadForm(const std::string& Bytes, TComponent* Root) {
  TStringStream s(Bytes);
  TReader r(s);
  r.ReadRootComponent(Root);
}

// Writes what older forms held: the string options under their old names and the default
// text as an 8-bit string.
class TOldStringForm : public TGroveStringTree {
public:
  using TGroveStringTree::TGroveStringTree;
  ~TOldStringForm() override { InterruptValidation(); }
  // Reports the real class name, so the written form can be read into a plain TGroveStringTree.
  std::string ClassName() const override { return "TGroveStringTree"; }
  std::vector<std::string> OldOptions;

protected:
  // The inherited method is not called, so the entries it would define are left out and the two
  // old ones stand in their place. Anything but a writer is ignored, as this class is only ever
  // written.
  void DefineProperties(TFiler* Filer) override {
    if (!dynamic_cast<TWriter*>(Filer)) return;
    Filer->DefineProperty(
        "StringOptions", nullptr,
        [this](TWriter& W) {
          W.WriteValue(vaSet);
          for (const std::string& name : OldOptions) W.WriteStr(name);
          // An empty name ends the set, so OldOptions may not contain one. Two options thus give
          // the set marker, two names and this terminator.
          W.WriteStr("");
        },
        true);
    Filer->DefineProperty(
        "WideDefaultText", nullptr, [](TWriter& W) { W.WriteString("8-bit Größe"); }, true);
  }
};

}  // namespace

TEST(GroveStringTree, FormEntriesWideDefaultTextAndLegacyStringOptions) {
  TGroveStringTree t(nullptr);
  // A text still at its default is not written at all.
  EXPECT_EQ(WriteForm(&t).find("WideDefaultText"), std::string::npos);
  // The last unit is half a surrogate pair, which is not valid UTF-16 on its own. It comes back
  // equal only if the text is stored unit by unit.
  t.SetDefaultText(u"Ünïcode \u2603 \xD800");
  const std::string bytes = WriteForm(&t);
  EXPECT_NE(bytes.find("WideDefaultText"), std::string::npos);
  TGroveStringTree u(nullptr);
  ReadForm(bytes, &u);
  EXPECT_EQ(u.DefaultText(), t.DefaultText());

  TOldStringForm old(nullptr);
  // The first name maps to toShowStaticText; the second is unknown and must be passed over without
  // stopping the read.
  old.OldOptions = {"soShowStaticText", "soSomethingElse"};
  TGroveStringTree v(nullptr);
  ReadForm(WriteForm(&old), &v);
  // The old set replaces the defaults: captions are no longer saved.
  EXPECT_EQ(v.StringOptions(), TGVStringOptions{toShowStaticText});
  EXPECT_EQ(v.DefaultText(), u"8-bit Größe");
}

TEST(GroveDrawTree, TheApplicationPaintsAndMeasuresTheCells) {
  TCustomGroveDrawTree t(nullptr);
  t.SetRootNodeCount(3);
  t.SetBounds(0, 0, 120, 60);
  std::vector<PGroveNode> drawn;
  // Filling ContentRect with one colour lets a single pixel show that the handler's drawing
  // reached the target. The list of nodes shows one call for each of the three cells.
  t.OnDrawCell = [&](TBaseGroveTree*, const TGVPaintInfo& Info) {
    drawn.push_back(Info.Node);
    HBRUSH b = CreateSolidBrush(RGB(200, 40, 40));
    FillRect(Info.DC(), &Info.ContentRect, b);
    DeleteObject(b);
  };
  t.OnMeasureCellWidth = [](TBaseGroveTree*, TCanvas* Canvas, PGroveNode, TColumnIndex, int& Width) {
    EXPECT_NE(Canvas, nullptr);
    Width += 30;
  };
  goldens::Canvas c(120, 60, RGB(255, 255, 255));
  TCanvas canvas;
  canvas.SetHandle(c.dc());
  t.PaintTree(&canvas, RECT{0, 0, 120, 60}, POINT{0, 0}, 0x3F);
  canvas.SetHandle(nullptr);
  EXPECT_EQ(drawn.size(), 3u);
  EXPECT_EQ(GetPixel(c.dc(), 40, 9) & 0xFFFFFF, RGB(200, 40, 40));
  // The hit test measures through OnMeasureCellWidth: 2 x TextMargin + 30.
  const RECT label = t.GetNodeCellRect(t.GetFirst(), -1, true);
  // The handler adds its 30 to the width it is given. With a margin of 4 the label would be 4 + 30
  // + 4 = 38 pixels wide.
  EXPECT_EQ(label.right - label.left, 2 * t.TextMargin() + 30);
  RECT hint{0, 0, 0, 0};
  t.OnPaintHint = [&](TBaseGroveTree*, TCanvas*, PGroveNode Node, RECT R, TColumnIndex) {
    EXPECT_EQ(Node, t.GetFirst());
    hint = R;
  };
  // The canvas has no DC any more, which does not matter here because the handler only notes the
  // rectangle.
  t.DoPaintHint(&canvas, t.GetFirst(), RECT{1, 2, 3, 4}, -1);
  EXPECT_EQ(hint.bottom, 4);
}

// The tree answers a tree-view message as a native control would, with the node pointer serving as
// the item handle. The form is needed to give the tree a window.
TEST(GroveStringTree, AccessibilityToolsReadTheCellText) {
  TForm form(nullptr);
  auto* t = new TTextTree(&form);
  t->SetParent(&form);
  t->Fill({{u"Größe 音"}});
  char buffer[32];
  TVITEMA item{};
  item.mask = TVIF_HANDLE | TVIF_TEXT;
  item.hItem = reinterpret_cast<HTREEITEM>(t->GetFirst());
  item.pszText = buffer;
  // The size counts bytes, not characters: in UTF-8 this text takes 11 bytes and a closing zero,
  // well within 32.
  item.cchTextMax = sizeof buffer;
  ASSERT_EQ(SendMessageA(t->Handle(), TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)), 1);
  EXPECT_STREQ(buffer, "Größe 音");
}
