// Editing in place through the window system: F2 and the slow second click open the string
// tree's editor (never without toEditable or against OnEditing), Enter applies, Escape
// cancels, Ctrl+Enter applies a multi-line node, focus loss applies or cancels by option,
// Tab and Escape are never typed, the editor's size rules, and UTF-16 texts of any script
// (an unpaired surrogate included) coming back exactly.
#include <functional>
#include <map>
#include <string>

#include "platform/core/Threads.h"
#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/WindowDriver.h"
#include "tests/grove/GroveTestSupport.h"

namespace {

std::string Utf8Of(const std::u16string& S) {
  std::string out;
  for (char16_t c : S) out += std::to_string(static_cast<int>(c)) + " ";
  return out;
}

// Counts the rows it is asked to repaint.
class TEditTree : public TGroveStringTree {
public:
  using TGroveStringTree::TGroveStringTree;
  ~TEditTree() override { InterruptValidation(); }
  void InvalidateNode(PGroveNode Node) override {
    ++Invalidated;
    TGroveStringTree::InvalidateNode(Node);
  }
  int Invalidated = 0;
};

// A string tree of three top-level nodes with texts kept here, and a log of the edit events.
struct EditFixture {
  TForm form{nullptr};
  TEditTree* tree;
  TEdit* other;
  std::map<PGroveNode, std::u16string> texts;
  std::vector<std::string> log;
  std::vector<std::u16string> news;
  std::vector<PGroveNode> top;

  explicit EditFixture(std::vector<std::u16string> Texts = {u"alpha", u"beta", u"gamma"}) {
    form.SetBounds(40, 40, 360, 260);
    tree = new TEditTree(&form);
    tree->SetParent(&form);
    tree->SetBounds(10, 10, 240, 150);
    tree->SetBorderStyle(bsNone);
    tree->SetEditDelay(60);
    tree->TreeOptions()->SetMiscOptions(tree->TreeOptions()->MiscOptions() + TGVMiscOptions{toEditable});
    tree->TreeOptions()->SetPaintOptions(tree->TreeOptions()->PaintOptions() - TGVPaintOptions{toShowRoot});
    other = new TEdit(&form);
    other->SetParent(&form);
    other->SetBounds(10, 180, 100, 22);
    tree->OnGetText = [this](TBaseGroveTree*, PGroveNode Node, TColumnIndex, TVSTTextType Type, std::u16string& T) {
      if (Type == txNormal && texts.count(Node)) T = texts[Node];
    };
    tree->OnNewText = [this](TBaseGroveTree*, PGroveNode Node, TColumnIndex, const std::u16string& T) {
      log.push_back("new");
      news.push_back(T);
      texts[Node] = T;
    };
    tree->OnEdited = [this](TBaseGroveTree*, PGroveNode Node, TColumnIndex) {
      log.push_back(Node == tree->FocusedNode() ? "edited" : "edited elsewhere");
    };
    tree->OnEditCancelled = [this](TBaseGroveTree*, TColumnIndex) { log.push_back("cancelled"); };
    for (const std::u16string& t : Texts) {
      top.push_back(tree->AddChild(nullptr));
      texts[top.back()] = t;
    }
    form.Show();
    tree->SetFocus();
    windriver::Pump();
  }
  // The tree goes with the form, after this fixture's records: it must not report to them.
  ~EditFixture() {
    tree->OnEditCancelled = nullptr;
    tree->OnEdited = nullptr;
    tree->OnNewText = nullptr;
    tree->OnGetText = nullptr;
  }
  HWND H() const { return tree->Handle(); }
  TStringEditLink* Link() const { return dynamic_cast<TStringEditLink*>(tree->EditLink()); }
  TGVEdit* Edit() const { return Link() ? Link()->Edit() : nullptr; }
  void Key(UINT Vk, UINT Modifiers = 0) {
    windriver::PressKey(H(), Vk, Modifiers);
    windriver::Pump();
  }
  void Type(const std::u16string& T) {
    windriver::Type(H(), T);
    windriver::Pump();
  }
  static POINT Label(int Row) { return POINT{12, Row * 18 + 9}; }
  void Click(POINT P) {
    windriver::Click(H(), P);
    windriver::Pump();
  }
  // Focus on the node, then F2.
  void StartWithF2(int Row) {
    tree->SetFocusedNode(top[Row]);
    Key(VK_F2);
  }
};

}  // namespace

TEST(GroveEdit, F2EnterAppliesAndEscapeCancels) {
  EditFixture f;
  f.StartWithF2(1);
  ASSERT_TRUE(f.tree->IsEditing());
  ASSERT_NE(f.Edit(), nullptr);
  EXPECT_TRUE(f.Edit()->Visible());
  EXPECT_EQ(f.Edit()->WideText(), u"beta");
  EXPECT_TRUE(f.Edit()->Focused());
  // The whole text is selected: typing replaces it.
  f.Type(u"delta");
  f.Key(VK_RETURN);
  EXPECT_FALSE(f.tree->IsEditing());
  EXPECT_EQ(f.log, (std::vector<std::string>{"new", "edited"}));
  EXPECT_EQ(f.texts[f.top[1]], u"delta");
  EXPECT_TRUE(f.tree->Focused());

  f.log.clear();
  f.Key(VK_F2);
  ASSERT_TRUE(f.tree->IsEditing());
  f.Type(u"zzz");
  f.Key(VK_ESCAPE);
  EXPECT_FALSE(f.tree->IsEditing());
  EXPECT_EQ(f.log, std::vector<std::string>{"cancelled"});
  EXPECT_EQ(f.texts[f.top[1]], u"delta");
  EXPECT_TRUE(f.tree->Focused());
  // An edit not changed applies nothing, but still ends.
  f.log.clear();
  f.Key(VK_F2);
  f.Key(VK_RETURN);
  EXPECT_EQ(f.log, std::vector<std::string>{"edited"});
  // The edit frees itself once its release message comes.
  windriver::Pump();
}

TEST(GroveEdit, SlowSecondClickOpensTheEditor) {
  EditFixture f;
  // The pending edit is checked between the click and the delay's end: the delay must outlast
  // a click's handling on a loaded machine under the sanitizers.
  f.tree->SetEditDelay(1000);
  f.Click(f.Label(0));
  EXPECT_EQ(f.tree->FocusedNode(), f.top[0]);
  EXPECT_FALSE(f.tree->HasState(TGroveTreeState::EditPending));
  windriver::PumpFor(700);  // not a double click
  f.Click(f.Label(0));
  EXPECT_TRUE(f.tree->HasState(TGroveTreeState::EditPending));
  EXPECT_FALSE(f.tree->IsEditing());
  // The delay's second, waited for: a busy machine runs its timer late.
  for (DWORD t0 = GetTickCount(); !f.tree->IsEditing() && GetTickCount() - t0 < 60000;) windriver::PumpFor(10);
  EXPECT_TRUE(f.tree->IsEditing());
  EXPECT_FALSE(f.tree->HasState(TGroveTreeState::EditPending));
  f.Key(VK_ESCAPE);
  // A click on another node is no second click.
  windriver::PumpFor(700);
  f.Click(f.Label(1));
  windriver::PumpFor(1100);
  EXPECT_FALSE(f.tree->IsEditing());
}

TEST(GroveEdit, NoEditorWithoutToEditableOrAgainstOnEditing) {
  for (int variant = 0; variant < 2; ++variant) {
    SCOPED_TRACE(variant == 0 ? "toEditable off" : "OnEditing refuses");
    EditFixture f;
    int asked = 0;
    if (variant == 0) {
      f.tree->TreeOptions()->SetMiscOptions(f.tree->TreeOptions()->MiscOptions() - TGVMiscOptions{toEditable});
    } else {
      f.tree->OnEditing = [&](TBaseGroveTree*, PGroveNode, TColumnIndex, bool& Allowed) {
        ++asked;
        Allowed = false;
      };
    }
    int created = 0;
    f.tree->OnCreateEditor = [&](TBaseGroveTree*, PGroveNode, TColumnIndex, std::shared_ptr<IVTEditLink>& Link) {
      ++created;
      Link = std::make_shared<TStringEditLink>();
    };
    f.StartWithF2(0);
    f.Click(f.Label(0));
    windriver::PumpFor(700);
    f.Click(f.Label(0));
    windriver::PumpFor(250);
    EXPECT_FALSE(f.tree->IsEditing());
    EXPECT_EQ(created, 0);
    if (variant == 1) {
      EXPECT_GE(asked, 2);
    }
  }
}

TEST(GroveEdit, MultilineNodeBreaksLinesAndCtrlEnterApplies) {
  EditFixture f;
  f.tree->SetNodeHeight(f.top[0], 40);
  f.top[0]->States |= nsMultiline;
  f.StartWithF2(0);
  ASSERT_TRUE(f.tree->IsEditing());
  EXPECT_TRUE(GetWindowLongW(f.Edit()->Handle(), GWL_STYLE) & ES_AUTOVSCROLL);
  f.Key(VK_END);
  f.Key(VK_RETURN);
  EXPECT_TRUE(f.tree->IsEditing());
  f.Type(u"two");
  f.Key(VK_RETURN, MK_CONTROL);
  EXPECT_FALSE(f.tree->IsEditing());
  ASSERT_EQ(f.news.size(), 1u);
  EXPECT_EQ(f.news[0], u"alpha\r\ntwo");
}

TEST(GroveEdit, FocusLossAppliesOrCancelsByOption) {
  for (bool accept : {true, false}) {
    SCOPED_TRACE(accept ? "toAutoAcceptEditChange" : "without it");
    EditFixture f;
    if (!accept) f.tree->StringTreeOptions()->SetStringOptions({toSaveCaptions});
    f.StartWithF2(2);
    f.Type(u"omega");
    f.other->SetFocus();
    windriver::Pump();
    EXPECT_FALSE(f.tree->IsEditing());
    const std::vector<std::string> expected =
        accept ? std::vector<std::string>{"new", "edited"} : std::vector<std::string>{"cancelled"};
    EXPECT_EQ(f.log, expected);
    EXPECT_EQ(f.texts[f.top[2]], accept ? u"omega" : u"gamma");
  }
}

TEST(GroveEdit, TabAndEscapeAreNeverTyped) {
  EditFixture f;
  f.StartWithF2(0);
  f.Key(VK_END);
  TGVEdit* edit = f.Edit();
  ASSERT_NE(edit, nullptr);
  SendMessageW(edit->Handle(), WM_CHAR, VK_TAB, 0);
  SendMessageW(edit->Handle(), WM_CHAR, VK_ESCAPE, 0);
  f.Key(VK_TAB);
  EXPECT_TRUE(f.tree->IsEditing());
  EXPECT_EQ(edit->WideText(), u"alpha");
  // In a single-line node Up and Down move the caret like Left and Right.
  EXPECT_EQ(edit->SelStart(), 5);
  f.Key(VK_UP);
  EXPECT_EQ(edit->SelStart(), 4);
  f.Key(VK_DOWN);
  EXPECT_EQ(edit->SelStart(), 5);
  EXPECT_EQ(SendMessageW(edit->Handle(), WM_GETDLGCODE, 0, 0) & 7, 7);
}

TEST(GroveEdit, EditorSizeRules) {
  // A one-letter text still gets 30 pixels; typing widens the edit to its text.
  EditFixture f({u"a", u"b", u"right"});
  f.StartWithF2(0);
  ASSERT_TRUE(f.tree->IsEditing());
  f.tree->Invalidated = 0;
  RECT r = f.Edit()->BoundsRect();
  EXPECT_EQ(r.right - r.left, 30);
  f.Key(VK_END);
  f.Type(u"bcdefghijklmn");
  RECT wider = f.Edit()->BoundsRect();
  EXPECT_EQ(wider.left, r.left);
  EXPECT_GT(wider.right - wider.left, 60);
  // Never past the client area.
  f.Type(u"opqrstuvwxyzopqrstuvwxyzopqrstuvwxyzopqrstuvwxyz");
  EXPECT_LE(f.Edit()->BoundsRect().right, f.tree->ClientWidth());
  // Deleting shrinks it again, and the uncovered part of the row repaints (growing did not).
  EXPECT_EQ(f.tree->Invalidated, 0);
  for (int i = 0; i < 58; ++i) f.Key(VK_BACK);
  EXPECT_LT(f.Edit()->BoundsRect().right - f.Edit()->BoundsRect().left, 60);
  EXPECT_GT(f.tree->Invalidated, 0);
  f.Key(VK_ESCAPE);
}

TEST(GroveEdit, RightJustifiedGrowsLeftwardsAndGridKeepsWidth) {
  for (bool grid : {false, true}) {
    SCOPED_TRACE(grid ? "toGridExtensions" : "plain");
    EditFixture f({u"a", u"b", u"right"});
    TGroveTreeColumn* c0 = f.tree->Header()->Columns()->AddColumn();
    c0->SetWidth(60);
    TGroveTreeColumn* c1 = f.tree->Header()->Columns()->AddColumn();
    c1->SetWidth(160);
    c1->SetAlignment(taRightJustify);
    if (grid)
      f.tree->TreeOptions()->SetMiscOptions(f.tree->TreeOptions()->MiscOptions() + TGVMiscOptions{toGridExtensions});
    windriver::Pump();
    ASSERT_TRUE(f.tree->EditNode(f.top[2], 1));
    windriver::Pump();
    const RECT r = f.Edit()->BoundsRect();
    f.Key(VK_END);
    f.Type(u"-more-text");
    const RECT after = f.Edit()->BoundsRect();
    if (grid) {
      EXPECT_EQ(after.left, r.left);
      EXPECT_EQ(after.right, r.right);
    } else {
      EXPECT_EQ(after.right, r.right);
      EXPECT_LT(after.left, r.left);
    }
    f.Key(VK_RETURN);
    EXPECT_EQ(f.texts[f.top[2]], u"right-more-text");
  }
}

TEST(GroveEdit, TheEditorFollowsItsCellWhenAColumnResizes) {
  EditFixture f;
  TGroveTreeColumn* c0 = f.tree->Header()->Columns()->AddColumn();
  c0->SetWidth(60);
  f.tree->Header()->Columns()->AddColumn()->SetWidth(120);
  f.tree->TreeOptions()->SetMiscOptions(f.tree->TreeOptions()->MiscOptions() + TGVMiscOptions{toGridExtensions});
  windriver::Pump();
  ASSERT_TRUE(f.tree->EditNode(f.top[1], 1));
  const RECT before = f.Edit()->BoundsRect();
  c0->SetWidth(90);
  windriver::Pump();
  const RECT after = f.Edit()->BoundsRect();
  EXPECT_EQ(after.left, before.left + 30);
  f.Key(VK_ESCAPE);
}

TEST(GroveEdit, EditNodeRulesAndAMissingLink) {
  EditFixture f;
  EXPECT_TRUE(f.tree->EditNode(f.top[0], -1));
  // While editing, another node does not take the edit.
  EXPECT_TRUE(f.tree->EditNode(f.top[1], -1));
  EXPECT_EQ(f.Link()->Node(), f.top[0]);
  f.Key(VK_ESCAPE);
  f.tree->TreeOptions()->SetMiscOptions(f.tree->TreeOptions()->MiscOptions() + TGVMiscOptions{toReadOnly});
  EXPECT_FALSE(f.tree->EditNode(f.top[1], -1));
  EXPECT_EQ(f.tree->FocusedNode(), f.top[0]);
  f.tree->TreeOptions()->SetMiscOptions(f.tree->TreeOptions()->MiscOptions() - TGVMiscOptions{toReadOnly});
  f.tree->OnCreateEditor = [](TBaseGroveTree*, PGroveNode, TColumnIndex, std::shared_ptr<IVTEditLink>&) {};
  try {
    f.tree->EditNode(f.top[1], -1);
    ADD_FAILURE() << "no error";
  } catch (const EGroveTreeError& e) {
    EXPECT_EQ(e.Message, "Edit link must not be nil.");
    EXPECT_EQ(e.HelpContext, 2000);
  }
  EXPECT_FALSE(f.tree->IsEditing());
}

// Mend: the editor is UTF-16 through and through. Each text plus one typed character comes
// back exactly, an unpaired surrogate included (an 8-bit editor loses it).
TEST(GroveEdit, AnyUtf16TextComesBackExactly) {
  const std::u16string texts[] = {u"Привет мир", u"音楽のフォルダ", u"Mix \U0001F3B5 tape", u"bad \xD800 half",
                                  u"\xDC00 trail first"};
  for (const std::u16string& text : texts) {
    SCOPED_TRACE(Utf8Of(text));
    EditFixture f({text});
    f.StartWithF2(0);
    ASSERT_TRUE(f.tree->IsEditing());
    EXPECT_EQ(f.Edit()->WideText(), text);
    f.Key(VK_END);
    f.Type(u"!");
    f.Key(VK_RETURN);
    ASSERT_EQ(f.news.size(), 1u);
    EXPECT_EQ(f.news[0], text + u"!");
  }
}

// A running editor is a child of the tree: it moves with the rows when the tree scrolls,
// whether the client area is blitted or, behind a background picture, painted anew.
TEST(GroveEdit, TheEditorMovesWithTheRowsWhenTheTreeScrolls) {
  for (const bool picture : {false, true}) {
    SCOPED_TRACE(picture ? "background picture" : "blitted");
    std::vector<std::u16string> texts;
    for (int i = 0; i < 20; ++i) texts.push_back(u"row " + std::u16string(1, char16_t(u'a' + i)));
    EditFixture f(texts);
    if (picture) {
      f.tree->Background()->Bitmap()->SetSize(8, 8);
      f.tree->TreeOptions()->SetPaintOptions(f.tree->TreeOptions()->PaintOptions() + TGVPaintOptions{toShowBackground});
    }
    ASSERT_TRUE(f.tree->EditNode(f.top[3], -1));
    windriver::Pump();
    const RECT before = f.Edit()->BoundsRect();
    f.tree->SetOffsetY(-36);
    windriver::Pump();
    ASSERT_EQ(f.tree->OffsetY(), -36);
    const RECT after = f.Edit()->BoundsRect();
    EXPECT_EQ(after.top, before.top - 36);
    EXPECT_EQ(after.left, before.left);
    f.Key(VK_ESCAPE);
  }
}

// Sorting applies a running edit first; an editor that will not end keeps the order.
TEST(GroveEdit, SortingAppliesARunningEdit) {
  EditFixture f({u"gamma", u"alpha", u"beta"});
  f.tree->OnCompareNodes = [&f](TBaseGroveTree*, PGroveNode A, PGroveNode B, TColumnIndex, int& R) {
    R = f.texts[A].compare(f.texts[B]);
  };
  ASSERT_TRUE(f.tree->EditNode(f.top[0], -1));
  f.Type(u"z");
  f.tree->Sort(nullptr, -1, sdAscending);
  EXPECT_FALSE(f.tree->IsEditing());
  EXPECT_EQ(f.log, (std::vector<std::string>{"new", "edited"}));
  EXPECT_EQ(f.tree->GetFirst(), f.top[1]);  // "z" now sorts last
  EXPECT_EQ(f.tree->GetLast(), f.top[0]);
}

namespace {

// A link that logs the tree's calls and answers as scripted.
struct TScriptedLink : IVTEditLink {
  std::vector<std::string>* Log;
  bool Prepare = true, Begin = true, End = true, Cancel = true;
  std::vector<RECT> Bounds;
  explicit TScriptedLink(std::vector<std::string>* L) : Log(L) {}
  bool BeginEdit() override { return Log->push_back("begin"), Begin; }
  bool CancelEdit() override { return Log->push_back("cancel"), Cancel; }
  bool EndEdit() override { return Log->push_back("end"), End; }
  RECT GetBounds() override { return Bounds.empty() ? RECT{} : Bounds.back(); }
  bool PrepareEdit(TBaseGroveTree*, PGroveNode, TColumnIndex) override { return Log->push_back("prepare"), Prepare; }
  void ProcessMessage(TMessage&) override {}
  void SetBounds(RECT R) override { Bounds.push_back(R); }
};

}  // namespace

// The link protocol through the component's events: the order of the calls, each refusal
// (a refused prepare or begin leaves the tree idle and drops the link, a refused end or
// cancel keeps the edit and the focus), OnEdited with the focused node, OnEditCancelled
// alone on cancelling, and the editor moved when the window is resized.
TEST(GroveEdit, TheLinkProtocolAndItsRefusals) {
  EditFixture f;
  std::weak_ptr<TScriptedLink> made;
  TScriptedLink script(&f.log);
  f.tree->OnCreateEditor = [&](TBaseGroveTree*, PGroveNode, TColumnIndex, std::shared_ptr<IVTEditLink>& Link) {
    f.log.push_back("create");
    auto link = std::make_shared<TScriptedLink>(script);
    made = link;
    Link = link;
  };
  using Log = std::vector<std::string>;
  struct Case {
    bool prepare, begin;
    Log log;
    bool editing;
  };
  for (const Case& c :
       {Case{false, true, {"create", "prepare"}, false}, Case{true, false, {"create", "prepare", "begin"}, false},
        Case{true, true, {"create", "prepare", "begin"}, true}}) {
    script.Prepare = c.prepare;
    script.Begin = c.begin;
    f.log.clear();
    EXPECT_EQ(f.tree->EditNode(f.top[1], -1), c.editing);
    EXPECT_EQ(f.log, c.log);
    EXPECT_EQ(f.tree->IsEditing(), c.editing);
    EXPECT_EQ(made.expired(), !c.editing);  // a refused link is let go
  }
  auto link = made.lock();
  ASSERT_TRUE(link);
  ASSERT_FALSE(link->Bounds.empty());  // placed before it began
  // A refused end keeps the edit, and the focus does not move.
  link->End = false;
  f.log.clear();
  f.tree->SetFocusedNode(f.top[2]);
  EXPECT_EQ(f.log, Log{"end"});
  EXPECT_EQ(f.tree->FocusedNode(), f.top[1]);
  EXPECT_TRUE(f.tree->IsEditing());
  // Resizing the window (no header columns) moves the editor.
  const size_t placed = link->Bounds.size();
  f.tree->SetBounds(10, 10, 200, 150);
  windriver::Pump();
  EXPECT_GT(link->Bounds.size(), placed);
  // A refused cancel keeps it too; an agreed cancel fires OnEditCancelled only.
  link->Cancel = false;
  f.log.clear();
  f.tree->CancelEditNode();
  EXPECT_EQ(f.log, Log{"cancel"});
  EXPECT_TRUE(f.tree->IsEditing());
  link->Cancel = true;
  f.log.clear();
  f.tree->CancelEditNode();
  EXPECT_EQ(f.log, (Log{"cancel", "cancelled"}));
  EXPECT_FALSE(f.tree->IsEditing());
  // Ending fires OnEdited with the focused node.
  link.reset();
  script.Prepare = script.Begin = true;
  ASSERT_TRUE(f.tree->EditNode(f.top[2], -1));
  f.log.clear();
  EXPECT_TRUE(f.tree->EndEditNode());
  EXPECT_EQ(f.log, (Log{"end", "edited"}));
  EXPECT_TRUE(made.expired());
  f.tree->OnCreateEditor = nullptr;
}
