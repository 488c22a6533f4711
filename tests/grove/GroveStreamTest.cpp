// Node streams: the exact bytes of a small string tree, save-load-save identity, a version-1
// stream written by a Python script, selections and expanded states coming back, user-data
// chunks, every error with its help context, and streams from hostile sources (counts and
// sizes beyond their chunk, odd captions, deep nesting).
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>

#include "tests/grove/GroveTestSupport.h"

using namespace grovetest;

namespace {

std::string Bytes(TMemoryStream& S) {
  return std::string(static_cast<const char*>(S.Memory()), static_cast<std::size_t>(S.Size()));
}

// Little-endian pieces of a hand-built stream.
std::string U32(std::uint32_t V) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(V >> (8 * i));
  return s;
}
std::string Chunk(std::uint32_t Type, const std::string& Payload) {
  return U32(Type) + U32(static_cast<std::uint32_t>(Payload.size())) + Payload;
}
// A version-2 base chunk; States 16-bit, then align 50, unchecked, no check type, 4 zeros.
std::string Base(std::uint32_t Children, std::uint32_t Height, std::uint16_t States, const std::string& Kids = {}) {
  std::string fields = U32(Children) + U32(Height);
  fields += static_cast<char>(States & 0xFF);
  fields += static_cast<char>(States >> 8);
  fields += std::string("\x32\x00\x00\x00\x00\x00\x00", 7);
  return Chunk(2, fields + Kids);
}
std::string Caption(const std::u16string& Text) {
  std::string b;
  for (char16_t c : Text) {
    b += static_cast<char>(c & 0xFF);
    b += static_cast<char>(c >> 8);
  }
  return Chunk(3, b);
}
std::string Header(std::uint16_t Version = 2) {
  return std::string("\x45\x20\x56\x00\x54\x00", 6) + static_cast<char>(Version & 0xFF) +
      static_cast<char>(Version >> 8) + std::string("\x20\x00\x46\x20", 4);
}

// A string tree whose captions live in a map the tests fill; OnNewText stores into it.
class TCaptionTree : public TGroveStringTree {
public:
  explicit TCaptionTree(TComponent* AOwner = nullptr) : TGroveStringTree(AOwner) {
    OnGetText = [texts = Texts](TBaseGroveTree*, PGroveNode Node, TColumnIndex, TVSTTextType Type,
                                std::u16string& Text) {
      if (Type != txNormal) return;
      auto it = texts->find(Node);
      if (it != texts->end()) Text = it->second;
    };
    OnNewText = [texts = Texts, news = NewTexts](TBaseGroveTree*, PGroveNode Node, TColumnIndex,
                                                 const std::u16string& Text) {
      (*texts)[Node] = Text;
      news->push_back(Text);
    };
    SetDefaultText(u"");
  }
  ~TCaptionTree() override { InterruptValidation(); }
  std::shared_ptr<std::map<PGroveNode, std::u16string>> Texts =
      std::make_shared<std::map<PGroveNode, std::u16string>>();
  std::shared_ptr<std::vector<std::u16string>> NewTexts = std::make_shared<std::vector<std::u16string>>();
};

// The counters every node carries agree with its subtree, and the visible count with the rows.
struct Sums {
  std::uint32_t Count, Height;
};
Sums CheckSubtree(TBaseGroveTree& T, PGroveNode Node) {
  std::uint32_t count = 1, shown = 0;
  for (PGroveNode c = Node->FirstChild; c; c = c->NextSibling) {
    Sums s = CheckSubtree(T, c);
    count += s.Count;
    if (c->States & nsVisible) shown += s.Height;
  }
  const std::uint32_t height = Node->NodeHeight + ((Node->States & nsExpanded) ? shown : 0);
  EXPECT_EQ(Node->TotalCount, count);
  EXPECT_EQ(Node->TotalHeight, height);
  return {count, height};
}
void CheckCounters(TBaseGroveTree& T) {
  CheckSubtree(T, T.RootNode());
  EXPECT_EQ(T.VisibleCount(), Forward(T, true).size());
}

void Load(TBaseGroveTree& T, const std::string& Bytes) {
  TStringStream s(Bytes);
  T.LoadFromStream(s);
}

// The error a load raises (help context 0 and an empty text for none).
std::pair<int, std::string> LoadError(TBaseGroveTree& T, const std::string& Bytes) {
  try {
    Load(T, Bytes);
  } catch (const EGroveTreeError& e) {
    return {e.HelpContext, e.Message};
  }
  return {0, {}};
}

}  // namespace

TEST(GroveStream, SmallStringTreeBytesAndIdentity) {
  TCaptionTree t;
  PGroveNode a = t.AddChild(nullptr);
  PGroveNode a1 = t.AddChild(a);
  PGroveNode b = t.AddChild(nullptr);
  (*t.Texts)[a] = u"Ab";
  (*t.Texts)[a1] = u"c";
  t.SetExpanded(a, true);
  // States of work in progress never reach the stream.
  a->States |= nsHeightMeasured | nsInitialUserData;
  t.OnSaveNode = [b](TBaseGroveTree*, PGroveNode Node, TStream* S) {
    if (Node == b) S->WriteBuffer("\xAA\xBB", 2);
  };
  TMemoryStream out;
  t.SaveToStream(out);
  const std::string a1Bytes = Chunk(1, Base(0, 18, 0x0081) + Caption(u"c"));
  const std::string expected = Header() + U32(2) + Chunk(1, Base(1, 18, 0x00E1, a1Bytes) + Caption(u"Ab")) +
      Chunk(1, Base(0, 18, 0x0081) + Chunk(4, "\xAA\xBB"));
  EXPECT_EQ(Bytes(out), expected);

  TCaptionTree u;
  std::vector<PGroveNode> loadedUser;
  u.OnLoadNode = [&](TBaseGroveTree*, PGroveNode Node, TStream* S) {
    loadedUser.push_back(Node);
    char c[2];
    S->ReadBuffer(c, 2);
    EXPECT_EQ(std::string(c, 2), "\xAA\xBB");
  };
  u.OnSaveNode = t.OnSaveNode = nullptr;
  int copied = 0;
  u.OnNodeCopied = [&](TBaseGroveTree*, PGroveNode Node) {
    EXPECT_EQ(Node, nullptr);
    ++copied;
  };
  Load(u, Bytes(out));
  EXPECT_EQ(copied, 1);
  EXPECT_EQ(*u.NewTexts, (std::vector<std::u16string>{u"c", u"Ab"}));
  ASSERT_EQ(u.RootNodeCount(), 2u);
  // Only the node with a user chunk asked OnLoadNode.
  ASSERT_EQ(loadedUser.size(), 1u);
  EXPECT_EQ(loadedUser[0], u.GetLastChild(nullptr));
  CheckCounters(u);
  // Saved again (with the same user data) it is the same stream.
  PGroveNode ub = u.GetLastChild(nullptr);
  u.OnSaveNode = [ub](TBaseGroveTree*, PGroveNode Node, TStream* S) {
    if (Node == ub) S->WriteBuffer("\xAA\xBB", 2);
  };
  TMemoryStream again;
  u.SaveToStream(again);
  EXPECT_EQ(Bytes(again), Bytes(out));

  // One node with its subtree: count 1.
  TMemoryStream one;
  t.SaveToStream(one, a);
  EXPECT_EQ(Bytes(one), Header() + U32(1) + Chunk(1, Base(1, 18, 0x00E1, a1Bytes) + Caption(u"Ab")));
}

TEST(GroveStream, LoadFromFileReadsASavedTree) {
  TCaptionTree t;
  (*t.Texts)[t.AddChild(nullptr)] = u"файл";
  TMemoryStream out;
  t.SaveToStream(out);
  const std::string path = testing::TempDir() + "grove_stream_test.gvt";
  out.SaveToFile(path);
  TCaptionTree u;
  u.LoadFromFile(path);
  std::remove(path.c_str());
  EXPECT_EQ(*u.NewTexts, std::vector<std::u16string>{u"файл"});
}

TEST(GroveStream, EmptyTreeAndCaptionsOff) {
  TCaptionTree t;
  TMemoryStream out;
  t.SaveToStream(out);
  EXPECT_EQ(Bytes(out), Header() + U32(0));
  TCaptionTree u;
  u.AddChild(nullptr);
  Load(u, Bytes(out));
  EXPECT_EQ(u.RootNodeCount(), 0u);

  PGroveNode n = t.AddChild(nullptr);
  (*t.Texts)[n] = u"x";
  t.StringTreeOptions()->SetStringOptions({});
  TMemoryStream bare;
  t.SaveToStream(bare);
  EXPECT_EQ(Bytes(bare), Header() + U32(1) + Chunk(1, Base(0, 18, 0x0081)));
}

TEST(GroveStream, VersionOneFixtureFromPython) {
  const char* dir = std::getenv("TAGVANE_TEST_DATA");
  ASSERT_NE(dir, nullptr);
  for (bool multi : {true, false}) {
    SCOPED_TRACE(multi ? "multi-select" : "single selection");
    TTestTree t;
    if (multi) t.TreeOptions()->SetSelectionOptions({toMultiSelect});
    std::string user;
    t.OnLoadNode = [&](TBaseGroveTree*, PGroveNode, TStream* S) {
      char b[3];
      S->ReadBuffer(b, 3);
      user.assign(b, 3);
    };
    TMemoryStream file;
    file.LoadFromFile(std::string(dir) + "/grove/node_stream_v1.gvt");
    file.SetPosition(0);
    t.LoadFromStream(file);
    EXPECT_EQ(file.Position(), file.Size());
    ASSERT_EQ(t.RootNodeCount(), 3u);
    PGroveNode a = t.GetFirstChild(nullptr);
    ASSERT_EQ(t.ChildCount(a), 2u);
    PGroveNode a2 = t.GetLastChild(a);
    EXPECT_EQ(a->NodeHeight, 20);
    EXPECT_EQ(user, std::string("\x01\x02\x03", 3));
    for (PGroveNode n : Forward(t, false)) EXPECT_TRUE(n->States & nsVisible);
    if (multi) {
      EXPECT_EQ(t.GetSelectionArray(), (std::vector<PGroveNode>{a, a2}));
    } else {
      EXPECT_EQ(t.SelectedCount(), 0u);
      for (PGroveNode n : Forward(t, false)) EXPECT_FALSE(n->States & nsSelected);
    }
    CheckCounters(t);
  }
}

TEST(GroveStream, ExpandedStatesReturnWithoutEvents) {
  TTestTree t;
  PGroveNode a = t.AddChild(nullptr);
  t.AddChild(a);
  PGroveNode a2 = t.AddChild(a);
  t.AddChild(a2);
  t.SetExpanded(a, true);
  t.SetExpanded(a2, true);
  t.AddChild(nullptr);
  TMemoryStream out;
  t.SaveToStream(out);

  TTestTree u;
  int expanding = 0;
  u.OnExpanding = [&](TBaseGroveTree*, PGroveNode, bool&) { ++expanding; };
  u.OnExpanded = [&](TBaseGroveTree*, PGroveNode) { ++expanding; };
  Load(u, Bytes(out));
  EXPECT_EQ(expanding, 0);
  PGroveNode ua = u.GetFirstChild(nullptr);
  EXPECT_TRUE(u.Expanded(ua));
  EXPECT_TRUE(u.Expanded(u.GetLastChild(ua)));
  EXPECT_EQ(u.VisibleCount(), 5u);
  CheckCounters(u);
}

TEST(GroveStream, ShortUserReaderLeavesNextNodeIntact) {
  TCaptionTree t;
  PGroveNode a = t.AddChild(nullptr);
  PGroveNode b = t.AddChild(nullptr);
  (*t.Texts)[a] = u"first";
  (*t.Texts)[b] = u"second";
  t.OnSaveNode = [a](TBaseGroveTree*, PGroveNode Node, TStream* S) {
    if (Node == a) S->WriteBuffer("abcdef", 6);
  };
  TMemoryStream out;
  t.SaveToStream(out);
  TCaptionTree u;
  u.OnLoadNode = [](TBaseGroveTree*, PGroveNode, TStream* S) {
    char c;
    S->ReadBuffer(&c, 1);
  };
  Load(u, Bytes(out));
  EXPECT_EQ(*u.NewTexts, (std::vector<std::u16string>{u"first", u"second"}));
}

TEST(GroveStream, ErrorsCarryTheirTextAndHelpContext) {
  struct Case {
    const char* What;
    std::string Bytes;
    int Context;
    const char* Text;
  };
  const std::string good = Chunk(1, Base(0, 18, 0x81));
  const Case cases[] = {
      {"short header", Header().substr(0, 11), 2004, "Unable to load tree structure, not enough data available."},
      {"no count", Header(), 2004, "Unable to load tree structure, not enough data available."},
      {"foreign magic", "\x45\x20\x57" + Header().substr(3) + U32(0), 2002,
       "Unable to load tree structure, the format is wrong."},
      {"foreign tail", Header().substr(0, 10) + "\x46\x21" + U32(0), 2002,
       "Unable to load tree structure, the format is wrong."},
      {"version 3", Header(3) + U32(0), 2003, "Unable to load tree structure, the version is unknown."},
      {"no anchor", Header() + U32(1) + Chunk(2, ""), 2005, "Stream data corrupt. A node's anchor chunk is missing."},
      {"stray bytes", Header() + U32(2) + good + "\x01\x00", 2005,
       "Stream data corrupt. A node's anchor chunk is missing."},
      {"anchor past the end", Header() + U32(1) + U32(1) + U32(1000) + good, 2006,
       "Stream data corrupt. Unexpected data after node's end position."},
      {"chunk past its anchor", Header() + U32(1) + Chunk(1, U32(4) + U32(50) + "abcd"), 2006,
       "Stream data corrupt. Unexpected data after node's end position."},
      {"half a chunk header", Header() + U32(1) + Chunk(1, Base(0, 18, 0x81) + "\x04\x00"), 2006,
       "Stream data corrupt. Unexpected data after node's end position."},
      {"base chunk too small", Header() + U32(1) + Chunk(1, Chunk(2, U32(0) + U32(18))), 2006,
       "Stream data corrupt. Unexpected data after node's end position."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TTestTree t;
    auto [context, text] = LoadError(t, c.Bytes);
    EXPECT_EQ(context, c.Context);
    EXPECT_EQ(text, c.Text);
    CheckCounters(t);
  }
  // The version-1 reader stops at the end of the stream; a read-only tree loads nothing.
  TTestTree v1;
  Load(v1, Header(1) + Chunk(1, Chunk(2, U32(0) + U32(18) + std::string("\x01\x32\x00\x00", 4))));
  EXPECT_EQ(v1.RootNodeCount(), 1u);
  TTestTree readOnly;
  readOnly.AddChild(nullptr);
  readOnly.TreeOptions()->SetMiscOptions({toReadOnly});
  Load(readOnly, Header() + U32(1) + good);
  EXPECT_EQ(readOnly.RootNodeCount(), 1u);
}

// Mend: a node with children that was never initialised writes no children, so its count
// is 0; loaded, it is still uninitialised and makes its children on demand.
TEST(GroveStream, UninitialisedParentWritesNoChildCount) {
  TTestTree t;
  t.TreeOptions()->SetMiscOptions({});  // no toInitOnSave
  t.SetRootNodeCount(2);
  PGroveNode first = t.GetFirstNoInit();
  t.SetChildCount(first, 3);
  ASSERT_FALSE(first->States & nsInitialized);
  TMemoryStream out;
  t.SaveToStream(out);
  const std::string bytes = Bytes(out);
  EXPECT_EQ(bytes, Header() + U32(2) + Chunk(1, Base(0, 18, 0x00C0)) + Chunk(1, Base(0, 18, 0x0080)));

  TTestTree u;
  std::vector<PGroveNode> asked;
  u.OnInitChildren = [&](TBaseGroveTree*, PGroveNode Node, std::uint32_t& Count) {
    asked.push_back(Node);
    Count = 2;
  };
  Load(u, bytes);
  PGroveNode ufirst = u.GetFirstNoInit();
  EXPECT_FALSE(ufirst->States & nsInitialized);
  EXPECT_TRUE(u.HasChildren(ufirst));
  u.Initialised.clear();
  EXPECT_EQ(u.ChildCount(u.GetFirst()), 0u);  // GetFirst initialises the node only
  EXPECT_EQ(u.Initialised, (std::vector<PGroveNode>{ufirst}));
  u.SetExpanded(ufirst, true);
  EXPECT_EQ(asked, (std::vector<PGroveNode>{ufirst}));
  EXPECT_EQ(u.ChildCount(ufirst), 2u);
  CheckCounters(u);
}

// Mend: bytes from elsewhere are measured against their chunk before anything is made.
TEST(GroveStream, HostileCountsSizesAndNesting) {
  const std::string corrupt = "Stream data corrupt. Unexpected data after node's end position.";
  {
    // Four billion children promised in a chunk that holds none: refused, nothing made.
    TTestTree t;
    auto [context, text] = LoadError(t, Header() + U32(1) + Chunk(1, Base(0xFFFFFFFF, 18, 0x81)));
    EXPECT_EQ(context, 2006);
    EXPECT_EQ(t.RootNodeCount(), 1u);
    EXPECT_EQ(t.ChildCount(t.GetFirstNoInit()), 0u);
    CheckCounters(t);
  }
  {
    // Two children promised, room for one: refused before the first is made.
    TTestTree t;
    const std::string kid = Chunk(1, Base(0, 18, 0x81));
    auto [context, text] = LoadError(t, Header() + U32(1) + Chunk(1, Base(2, 18, 0x81, kid)));
    EXPECT_EQ(context, 2006);
    EXPECT_EQ(t.ChildCount(t.GetFirstNoInit()), 0u);
  }
  {
    // A caption of odd size is corrupt (it would have read a byte past its chunk); the nodes
    // read before it stay with their captions.
    TCaptionTree t;
    const std::string okay = Chunk(1, Base(0, 18, 0x81) + Caption(u"kept"));
    const std::string odd = Chunk(1, Base(0, 18, 0x81) + Chunk(3, "abc"));
    auto [context, text] = LoadError(t, Header() + U32(2) + okay + odd);
    EXPECT_EQ(context, 2006);
    EXPECT_EQ(text, corrupt);
    EXPECT_EQ(*t.NewTexts, std::vector<std::u16string>{u"kept"});
    EXPECT_GE(t.RootNodeCount(), 1u);
    CheckCounters(t);
  }
  {
    // Out-of-range check fields are not taken as they are.
    TTestTree t;
    std::string fields = U32(0) + U32(70000) + std::string("\x81\x00\x32\xFF\xFF\x00\x00\x00\x00", 9);
    Load(t, Header() + U32(1) + Chunk(1, Chunk(2, fields)));
    PGroveNode n = t.GetFirstNoInit();
    EXPECT_EQ(n->CheckState, csUncheckedNormal);
    EXPECT_EQ(n->CheckType, ctNone);
    EXPECT_EQ(n->NodeHeight, 65535);
    CheckCounters(t);
  }
  // Nesting: a chain 1,500 deep loads; 50,000 deep is refused without exhausting the stack,
  // and the chain read so far stays.
  auto chain = [](int Depth) {
    // Everything of a node comes before its only child, so the chain is a row of prefixes
    // whose sizes grow from the innermost node outwards.
    const std::string leaf = Chunk(1, Base(0, 18, 0xA1));
    std::vector<std::string> prefixes;
    std::uint32_t inner = static_cast<std::uint32_t>(leaf.size());
    for (int i = 1; i < Depth; ++i) {
      const std::string base = Base(1, 18, 0xE1);  // its size field is patched below
      const std::uint32_t baseSize = static_cast<std::uint32_t>(base.size()) - 8 + inner;
      std::string prefix = U32(1) + U32(baseSize + 8) + U32(2) + U32(baseSize) + base.substr(8);
      inner += static_cast<std::uint32_t>(prefix.size());
      prefixes.push_back(std::move(prefix));
    }
    std::string out = Header() + U32(1);
    out.reserve(out.size() + inner);
    for (auto it = prefixes.rbegin(); it != prefixes.rend(); ++it) out += *it;
    return out + leaf;
  };
  {
    TTestTree t;
    Load(t, chain(1500));
    EXPECT_EQ(t.RootNode()->TotalCount, 1501u);
    CheckCounters(t);
  }
  {
    TTestTree t;
    auto [context, text] = LoadError(t, chain(50000));
    EXPECT_EQ(context, 2006);
    EXPECT_GT(t.RootNode()->TotalCount, 1000u);
    CheckCounters(t);
  }
}

// A node read into a node of its own (as pasted data arrives), after one skipped.
TEST(GroveStream, ReadNodeAndSkipNode) {
  TCaptionTree t;
  PGroveNode target = t.AddChild(nullptr);
  t.AddChild(nullptr);
  const std::string kid = Chunk(1, Base(0, 18, 0x81) + Caption(u"kid"));
  TStringStream s(Chunk(1, Base(0, 30, 0x81) + Caption(u"skipped")) +
                  Chunk(1, Base(1, 24, 0x00E1, kid) + Caption(u"pasted")));
  t.SkipNode(s);
  t.ReadNode(s, 2, target);
  EXPECT_EQ(s.Position(), s.Size());
  EXPECT_EQ(*t.NewTexts, (std::vector<std::u16string>{u"kid", u"pasted"}));
  EXPECT_EQ(target->NodeHeight, 24);
  EXPECT_TRUE(t.Expanded(target));
  EXPECT_EQ(t.ChildCount(target), 1u);
  CheckCounters(t);
  TStringStream bad(Chunk(2, ""));
  try {
    t.SkipNode(bad);
    ADD_FAILURE() << "no error";
  } catch (const EGroveTreeError& e) {
    EXPECT_EQ(e.HelpContext, 2005);
  }
}
