// The trees' data object, format enumerator and drag manager answers, the clipboard
// commands with their cut and copy marks, and the tree references and node blocks that
// arrive from outside.
#include <cstring>
#include <map>

#include "platform/core/Threads.h"
#include "platform/gui/ActnList.h"
#include "platform/gui/DesktopTransfer.h"
#include "platform/gui/WindowDriver.h"
#include "platform/ole/DesktopFormats.h"
#include "platform/ole/OleClipboard.h"
#include "tests/grove/GroveTestSupport.h"

using namespace grovetest;

namespace groveclip {

// Every format the string tree can offer.
void OfferAll(TBaseGroveTree& T) {
  for (const char* name : {"Grove Tree Data", "HTML Format", "Rich Text Format Without Objects", "Rich Text Format",
                           "CSV", "Unicode text", "Plain text"})
    T.ClipboardFormats()->Add(name);
}

FORMATETC Format(CLIPFORMAT Cf, DWORD Tymed = TYMED_HGLOBAL, DWORD Aspect = DVASPECT_CONTENT, LONG Index = -1) {
  FORMATETC f;
  f.cfFormat = Cf;
  f.tymed = Tymed;
  f.dwAspect = Aspect;
  f.lindex = Index;
  return f;
}

std::string BlockBytes(HGLOBAL Block) {
  std::string s(static_cast<const char*>(GlobalLock(Block)), GlobalSize(Block));
  GlobalUnlock(Block);
  return s;
}

HGLOBAL MakeBlock(const std::string& Bytes) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, Bytes.size());
  std::memcpy(GlobalLock(block), Bytes.data(), Bytes.size());
  GlobalUnlock(block);
  return block;
}

// A tree whose keys travel with its node streams, and that records the copying events.
class TClipTree : public TTestTree {
public:
  explicit TClipTree(TComponent* AOwner) : TTestTree(AOwner) {
    KeepKeysInStreams();
    // As the program's file list: only the native format.
    ClipboardFormats()->Add("Grove Tree Data");
    OnNodeCopying = [this](TBaseGroveTree*, PGroveNode Node, PGroveNode Target, bool& Allowed) {
      Copying.push_back({Key(Node), Target});
      Allowed = Key(Node) != Refuse;
    };
  }
  std::vector<std::uint64_t> Keys(PGroveNode Parent = nullptr) { return ChildKeys(Parent); }
  std::vector<std::pair<std::uint64_t, PGroveNode>> Copying;
  std::uint64_t Refuse = 0;
};

// Two trees on a form, four top-level nodes each (keys 1-4 and 11-14), the first with
// two children.
struct ClipFixture {
  TForm form{nullptr};
  TClipTree* a;
  TClipTree* b;
  ClipFixture() {
    form.SetBounds(40, 40, 500, 300);
    a = new TClipTree(&form);
    b = new TClipTree(&form);
    b->NextKey = 11;
    for (TClipTree* t : {a, b}) {
      t->SetParent(&form);
      t->TreeOptions()->SetSelectionOptions({toMultiSelect});
      t->SetRootNodeCount(4);
      t->TotalCount();
    }
    a->SetBounds(10, 10, 200, 250);
    b->SetBounds(250, 10, 200, 250);
    a->SetChildCount(a->GetFirst(), 2);
    a->TotalCount();
    form.Show();
    windriver::Pump();
  }
  ~ClipFixture() { OleSetClipboard(nullptr); }
  static PGroveNode Nth(TBaseGroveTree* T, int I) {
    PGroveNode n = T->GetFirstChild(nullptr);
    while (I-- > 0) n = T->GetNextSibling(n);
    return n;
  }
};

}  // namespace groveclip

using namespace groveclip;

TEST(GroveDataObject, QueryGetDataAnswersByTable) {
  ClipFixture f;
  TGroveStringTree strings(&f.form);
  OfferAll(strings);
  auto data = ComPtr<IDataObject>::Adopt(new TGVDataObject(&strings, false));
  struct Case {
    FORMATETC Asked;
    HRESULT Answer;
  } cases[] = {
      {Format(CF_TEXT), S_OK},
      {Format(CF_GROVETREE), S_OK},
      {Format(CF_TEXT, TYMED_ISTREAM), DV_E_TYMED},
      {Format(CF_TEXT, TYMED_HGLOBAL, DVASPECT_THUMBNAIL), DV_E_DVASPECT},
      {Format(CF_CSV, TYMED_HGLOBAL, DVASPECT_CONTENT, 0), DV_E_LINDEX},
      {Format(CF_HDROP), DV_E_FORMATETC},
  };
  for (Case& c : cases) EXPECT_EQ(data->QueryGetData(&c.Asked), c.Answer) << c.Asked.cfFormat;
  EXPECT_EQ(data.Detach()->Release(), 0u);
}

TEST(GroveDataObject, FormatsInPriorityOrderAndTheEnumeratorsSteps) {
  ClipFixture f;
  TGroveStringTree strings(&f.form);
  OfferAll(strings);
  auto listed = [](TBaseGroveTree* T) {
    auto data = ComPtr<IDataObject>::Adopt(new TGVDataObject(T, false));
    ComPtr<IEnumFORMATETC> e;
    EXPECT_EQ(data->EnumFormatEtc(DATADIR_GET, e.Put()), S_OK);
    IEnumFORMATETC* none = nullptr;
    EXPECT_EQ(data->EnumFormatEtc(DATADIR_SET, &none), OLE_S_USEREG);
    EXPECT_EQ(none, nullptr);
    std::vector<WORD> out;
    FORMATETC fe[10];
    ULONG got = 0;
    EXPECT_EQ(e->Next(10, fe, &got), S_OK);  // fewer than asked still answers S_OK
    for (ULONG i = 0; i < got; ++i) out.push_back(fe[i].cfFormat);
    EXPECT_EQ(e->Next(1, fe, &got), S_FALSE);
    EXPECT_EQ(got, 0u);
    return out;
  };
  EXPECT_EQ(listed(&strings),
            (std::vector<WORD>{CF_GROVETREE, CF_HTML, CF_VRTFNOOBJS, CF_VRTF, CF_CSV, CF_UNICODETEXT, CF_TEXT}));
  EXPECT_EQ(listed(f.a), std::vector<WORD>{CF_GROVETREE});

  auto data = ComPtr<IDataObject>::Adopt(new TGVDataObject(&strings, false));
  for (ULONG skip = 0; skip <= 7; ++skip) {
    ComPtr<IEnumFORMATETC> e;
    data->EnumFormatEtc(DATADIR_GET, e.Put());
    EXPECT_EQ(e->Skip(skip), skip < 7 ? S_OK : S_FALSE) << skip;
  }
  ComPtr<IEnumFORMATETC> e, copy;
  data->EnumFormatEtc(DATADIR_GET, e.Put());
  e->Skip(5);
  ASSERT_EQ(e->Clone(copy.Put()), S_OK);
  FORMATETC fe;
  ULONG got = 0;
  EXPECT_EQ(copy->Next(1, &fe, &got), S_OK);
  EXPECT_EQ(fe.cfFormat, CF_UNICODETEXT);
  EXPECT_EQ(e->Reset(), S_OK);
  e->Next(1, &fe, nullptr);
  EXPECT_EQ(fe.cfFormat, CF_GROVETREE);
  e.Reset();
  EXPECT_EQ(copy.Detach()->Release(), 0u);
  EXPECT_EQ(data.Detach()->Release(), 0u);
}

TEST(GroveDataObject, SetDataWithAndWithoutReleaseThenGetData) {
  ClipFixture f;
  const CLIPFORMAT own = static_cast<CLIPFORMAT>(RegisterClipboardFormatA("Grove Test Private"));
  auto* data = new TGVDataObject(f.a, false);
  FORMATETC fe = Format(own);
  // Without release: the object keeps a copy; the caller still owns its block.
  STGMEDIUM given;
  given.tymed = TYMED_HGLOBAL;
  given.hGlobal = MakeBlock("first");
  ASSERT_EQ(data->SetData(&fe, &given, FALSE), S_OK);
  EXPECT_EQ(BlockBytes(given.hGlobal), "first");
  ReleaseStgMedium(&given);
  STGMEDIUM out;
  ASSERT_EQ(data->GetData(&fe, &out), S_OK);
  EXPECT_EQ(BlockBytes(out.hGlobal), "first");
  EXPECT_EQ(out.pUnkForRelease, static_cast<IUnknown*>(static_cast<IDataObject*>(data)));
  ReleaseStgMedium(&out);  // lets go of the object, which keeps the block
  ASSERT_EQ(data->GetData(&fe, &out), S_OK);
  EXPECT_EQ(BlockBytes(out.hGlobal), "first");
  ReleaseStgMedium(&out);
  // With release: the object takes the block as it is, replacing the copy.
  STGMEDIUM taken;
  taken.tymed = TYMED_HGLOBAL;
  taken.hGlobal = MakeBlock("second");
  ASSERT_EQ(data->SetData(&fe, &taken, TRUE), S_OK);
  ASSERT_EQ(data->GetData(&fe, &out), S_OK);
  EXPECT_EQ(out.hGlobal, taken.hGlobal);
  ReleaseStgMedium(&out);
  // A format the tree renders itself takes a stored medium too.
  FORMATETC tree = Format(CF_GROVETREE);
  STGMEDIUM mine;
  mine.tymed = TYMED_HGLOBAL;
  mine.hGlobal = MakeBlock("nodes");
  EXPECT_EQ(data->SetData(&tree, &mine, TRUE), S_OK);
  ASSERT_EQ(data->GetData(&tree, &out), S_OK);
  EXPECT_EQ(BlockBytes(out.hGlobal), "nodes");
  ReleaseStgMedium(&out);
  EXPECT_EQ(data->Release(), 0u);
}

TEST(GroveDragManager, QueryContinueDragAnswersByTable) {
  ClipFixture f;
  auto* manager = new TGVDragManager(f.a);
  struct Case {
    BOOL Escape;
    DWORD Keys;
    HRESULT Answer;
  } cases[] = {
      {FALSE, MK_LBUTTON, S_OK},
      {FALSE, MK_RBUTTON, S_OK},
      {FALSE, MK_LBUTTON | MK_SHIFT, S_OK},
      {TRUE, MK_LBUTTON, DRAGDROP_S_CANCEL},
      {FALSE, MK_LBUTTON | MK_RBUTTON, DRAGDROP_S_CANCEL},
      {FALSE, 0, DRAGDROP_S_DROP},
      {FALSE, MK_CONTROL, DRAGDROP_S_DROP},
      {TRUE, 0, DRAGDROP_S_CANCEL},
  };
  for (const Case& c : cases) EXPECT_EQ(manager->QueryContinueDrag(c.Escape, c.Keys), c.Answer) << c.Keys;
  EXPECT_EQ(manager->GiveFeedback(DROPEFFECT_COPY), DRAGDROP_S_USEDEFAULTCURSORS);
  EXPECT_FALSE(manager->HelperAvailable());
  EXPECT_EQ(manager->Release(), 0u);
}

// "Grove Tree Reference": the process id and a pointer-wide address; believed only for a
// block of exactly that size naming a tree alive in this process.
TEST(GroveTreeReference, OnlyALiveTreeOfThisProcessIsBelieved) {
  ClipFixture f;
  auto data = ComPtr<IDataObject>::Adopt(new TGVDataObject(f.a, false));
  FORMATETC ref = Format(CF_GROVETREE_REF);
  STGMEDIUM m;
  ASSERT_EQ(data->GetData(&ref, &m), S_OK);
  const std::string block = BlockBytes(m.hGlobal);
  ReleaseStgMedium(&m);
  ASSERT_EQ(block.size(), sizeof(DWORD) + sizeof(void*));
  DWORD pid;
  void* tree;
  std::memcpy(&pid, block.data(), 4);
  std::memcpy(&tree, block.data() + 4, sizeof tree);
  EXPECT_EQ(pid, GetCurrentProcessId());
  EXPECT_EQ(tree, static_cast<void*>(f.a));
  EXPECT_EQ(TBaseGroveTree::GetTreeFromDataObject(data.Get()), f.a);

  auto blockObject = [&](const std::string& Bytes) {
    return ComPtr<IDataObject>::Adopt(CreateBlockDataObject({{CF_GROVETREE_REF, Bytes}}));
  };
  auto bytes = [](DWORD Pid, const void* Address) {
    std::string s(4 + sizeof Address, '\0');
    std::memcpy(s.data(), &Pid, 4);
    std::memcpy(s.data() + 4, &Address, sizeof Address);
    return s;
  };
  EXPECT_EQ(TBaseGroveTree::GetTreeFromDataObject(blockObject(bytes(pid, f.b)).Get()), f.b);
  // Another process; a dead or made-up address; the old 8-byte layout; a longer block.
  EXPECT_EQ(TBaseGroveTree::GetTreeFromDataObject(blockObject(bytes(pid + 1, f.b)).Get()), nullptr);
  int local = 0;
  EXPECT_EQ(TBaseGroveTree::GetTreeFromDataObject(blockObject(bytes(pid, &local)).Get()), nullptr);
  std::string old(8, '\0');
  std::memcpy(old.data(), &pid, 4);
  EXPECT_EQ(TBaseGroveTree::GetTreeFromDataObject(blockObject(old).Get()), nullptr);
  EXPECT_EQ(TBaseGroveTree::GetTreeFromDataObject(blockObject(bytes(pid, f.b) + "x").Get()), nullptr);
  {
    TClipTree* gone = new TClipTree(&f.form);
    const std::string named = bytes(pid, gone);
    delete gone;
    EXPECT_EQ(TBaseGroveTree::GetTreeFromDataObject(blockObject(named).Get()), nullptr);
  }
}

// The length before a "Grove Tree Data" node stream comes from outside: the reader stops
// at the block's real end.
TEST(GroveTreeData, ALengthPastTheBlockIsNotBelieved) {
  ClipFixture f;
  f.a->SetSelected(ClipFixture::Nth(f.a, 3), true);
  auto data = ComPtr<IDataObject>::Adopt(new TGVDataObject(f.a, false));
  FORMATETC fe = Format(CF_GROVETREE);
  STGMEDIUM m;
  ASSERT_EQ(data->GetData(&fe, &m), S_OK);
  std::string block = BlockBytes(m.hGlobal);
  ReleaseStgMedium(&m);
  std::uint32_t length;
  std::memcpy(&length, block.data(), 4);
  ASSERT_EQ(length, block.size() - 4);
  for (std::uint32_t claimed : {length + 1, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    std::string lying = block;
    std::memcpy(lying.data(), &claimed, 4);
    auto foreign = ComPtr<IDataObject>::Adopt(CreateBlockDataObject({{CF_GROVETREE, lying}}));
    const std::uint32_t before = f.b->RootNodeCount();
    EXPECT_TRUE(f.b->ProcessOLEData(nullptr, foreign.Get(), nullptr, amAddChildLast, false));
    EXPECT_EQ(f.b->RootNodeCount(), before + 1);
    EXPECT_EQ(f.b->Keys().back(), 4u);
  }
  // Nowhere to attach: nothing is made (a node made for it would belong to no tree).
  auto whole = ComPtr<IDataObject>::Adopt(CreateBlockDataObject({{CF_GROVETREE, block}}));
  const std::uint32_t count = f.b->TotalCount();
  EXPECT_FALSE(f.b->ProcessOLEData(nullptr, whole.Get(), nullptr, amNoWhere, false));
  EXPECT_EQ(f.b->TotalCount(), count);
  // A block too short for its length field, and a stream cut inside a node.
  auto tiny = ComPtr<IDataObject>::Adopt(CreateBlockDataObject({{CF_GROVETREE, "ab"}}));
  EXPECT_FALSE(f.b->ProcessOLEData(nullptr, tiny.Get(), nullptr, amAddChildLast, false));
  auto cut = ComPtr<IDataObject>::Adopt(CreateBlockDataObject({{CF_GROVETREE, block.substr(0, block.size() - 3)}}));
  EXPECT_THROW(f.b->ProcessOLEData(nullptr, cut.Get(), nullptr, amAddChildLast, false), EGroveTreeError);
}

TEST(GroveTreeData, NothingSelectedRendersNothing) {
  ClipFixture f;
  auto data = ComPtr<IDataObject>::Adopt(new TGVDataObject(f.a, false));
  FORMATETC fe = Format(CF_GROVETREE);
  STGMEDIUM m;
  EXPECT_EQ(data->GetData(&fe, &m), E_FAIL);
  EXPECT_EQ(m.tymed, TYMED_NULL);
  // A stream is asked for: the nodes come rewound in it.
  f.a->SetSelected(ClipFixture::Nth(f.a, 1), true);
  fe.tymed = TYMED_ISTREAM;
  FORMATETC listed = Format(CF_GROVETREE);
  STGMEDIUM h;
  ASSERT_EQ(data->GetData(&listed, &h), S_OK);
  const std::string viaBlock = BlockBytes(h.hGlobal).substr(4);
  ReleaseStgMedium(&h);
  STGMEDIUM s;
  ASSERT_EQ(f.a->RenderOLEData(fe, s, false), S_OK);
  ASSERT_EQ(s.tymed, TYMED_ISTREAM);
  std::string viaStream(viaBlock.size() + 10, '\0');
  ULONG got = 0;
  s.pstm->Read(viaStream.data(), static_cast<ULONG>(viaStream.size()), &got);
  viaStream.resize(got);
  EXPECT_EQ(viaStream, viaBlock);
  ReleaseStgMedium(&s);
}

TEST(GroveClipboard, CutAndPasteInOneTreeMovesWithoutAsking) {
  ClipFixture f;
  TClipTree* a = f.a;
  a->SetSelected(ClipFixture::Nth(a, 1), true);
  a->SetSelected(ClipFixture::Nth(a, 2), true);
  ASSERT_TRUE(a->CutToClipboard());
  EXPECT_TRUE(a->HasState(TGroveTreeState::CutPending));
  EXPECT_EQ(a->GetSortedCutCopySet(true), (std::vector<PGroveNode>{ClipFixture::Nth(a, 1), ClipFixture::Nth(a, 2)}));
  a->SetFocusedNode(ClipFixture::Nth(a, 3));
  a->SetDefaultPasteMode(amInsertAfter);
  ASSERT_TRUE(a->PasteFromClipboard());
  EXPECT_EQ(a->Keys(), (std::vector<std::uint64_t>{1, 4, 2, 3}));
  EXPECT_TRUE(a->Copying.empty());
  EXPECT_EQ(a->TotalCount(), 6u);
  EXPECT_FALSE(a->HasState(TGroveTreeState::CutPending));
  EXPECT_EQ(a->GetFirstCutCopy(), nullptr);
}

TEST(GroveClipboard, CopyAndPasteAsksForEveryNode) {
  ClipFixture f;
  TClipTree* a = f.a;
  TClipTree* b = f.b;
  a->SetSelected(ClipFixture::Nth(a, 0), true);  // with its two children
  a->SetSelected(ClipFixture::Nth(a, 2), true);
  ASSERT_TRUE(a->CopyToClipboard());
  EXPECT_TRUE(a->HasState(TGroveTreeState::CopyPending));
  // Into another tree: each top node of the data is asked about, at the target.
  PGroveNode target = ClipFixture::Nth(b, 1);
  b->SetFocusedNode(target);
  b->SetDefaultPasteMode(amAddChildLast);
  b->Refuse = 3;
  ASSERT_TRUE(b->PasteFromClipboard());
  EXPECT_EQ(b->Copying, (std::vector<std::pair<std::uint64_t, PGroveNode>>{{1, target}, {3, target}}));
  EXPECT_EQ(b->Keys(target), std::vector<std::uint64_t>{1});
  EXPECT_EQ(b->ChildCount(b->GetFirstChild(target)), 2u);
  EXPECT_EQ(a->TotalCount(), 6u);  // the source keeps its nodes
  EXPECT_TRUE(a->HasState(TGroveTreeState::CopyPending));
  // Into the same tree, at the root.
  a->SetFocusedNode(nullptr);
  ASSERT_TRUE(a->PasteFromClipboard());
  EXPECT_EQ(a->Keys(), (std::vector<std::uint64_t>{1, 2, 3, 4, 1, 3}));
  EXPECT_EQ(a->Copying.size(), 2u);
}

TEST(GroveClipboard, ReadOnlyAndEmptyAndCommandsByMessageAndAction) {
  ClipFixture f;
  TClipTree* a = f.a;
  TClipTree* b = f.b;
  EXPECT_FALSE(a->CopyToClipboard());  // nothing selected
  a->SetSelected(ClipFixture::Nth(a, 3), true);
  SendMessage(a->Handle(), WM_COPY, 0, 0);
  EXPECT_TRUE(a->HasState(TGroveTreeState::CopyPending));
  TGVMiscOptions misc = b->TreeOptions()->MiscOptions();
  misc.Include(toReadOnly);
  b->TreeOptions()->SetMiscOptions(misc);
  EXPECT_FALSE(b->PasteFromClipboard());
  EXPECT_EQ(b->RootNodeCount(), 4u);
  EXPECT_FALSE(b->CutToClipboard());
  misc.Exclude(toReadOnly);
  b->TreeOptions()->SetMiscOptions(misc);
  SendMessage(b->Handle(), WM_PASTE, 0, 0);
  EXPECT_EQ(b->Keys(), (std::vector<std::uint64_t>{11, 12, 13, 14, 4}));

  // The standard edit actions: enabled by what the focused tree holds.
  TEditCopy copy(&f.form);
  TEditPaste paste(&f.form);
  TEditSelectAll all(&f.form);
  b->SetFocus();
  windriver::Pump();
  b->ClearSelection();
  EXPECT_TRUE(b->UpdateAction(&copy));
  EXPECT_FALSE(copy.Enabled());
  EXPECT_TRUE(b->UpdateAction(&paste));
  EXPECT_TRUE(paste.Enabled());
  EXPECT_TRUE(b->UpdateAction(&all));
  EXPECT_TRUE(all.Enabled());
  EXPECT_TRUE(b->ExecuteAction(&all));
  EXPECT_EQ(b->SelectedCount(), 5u);
  EXPECT_TRUE(b->ExecuteAction(&copy));
  EXPECT_TRUE(b->HasState(TGroveTreeState::CopyPending));
  EXPECT_FALSE(a->HasState(TGroveTreeState::CopyPending));  // its clipboard data was replaced
}

TEST(GroveClipboard, AnotherProgramsDataClearsTheCutMarks) {
  ClipFixture f;
  TClipTree* a = f.a;
  a->SetSelected(ClipFixture::Nth(a, 2), true);
  ASSERT_TRUE(a->CutToClipboard());
  EXPECT_NE(a->GetFirstCutCopy(), nullptr);
  windriver::SetDesktopClipboard({{"text/plain", "someone else"}});
  windriver::Pump();
  ComPtr<IDataObject> now;
  ASSERT_EQ(OleGetClipboard(now.Put()), S_OK);  // notices the change
  now.Reset();
  EXPECT_FALSE(a->HasState(TGroveTreeState::CutPending));
  EXPECT_FALSE(ClipFixture::Nth(a, 2)->States & nsCutOrCopy);
}

TEST(GroveClipboard, AGoneTreesCopyStaysOnTheClipboard) {
  ClipFixture f;
  auto* gone = new TClipTree(&f.form);
  gone->SetParent(&f.form);
  gone->SetRootNodeCount(2);
  gone->TotalCount();
  gone->SetSelected(gone->GetFirst(), true);
  ASSERT_TRUE(gone->CopyToClipboard());
  ComPtr<IDataObject> held;
  ASSERT_EQ(OleGetClipboard(held.Put()), S_OK);
  delete gone;
  // An object still held elsewhere renders nothing of the tree and names none.
  FORMATETC fe = Format(CF_GROVETREE);
  STGMEDIUM m;
  EXPECT_EQ(held->GetData(&fe, &m), E_FAIL);
  EXPECT_EQ(TBaseGroveTree::GetTreeFromDataObject(held.Get()), nullptr);
  EXPECT_EQ(OleIsCurrentClipboard(held.Get()), S_FALSE);
  held.Reset();
  // The tree rendered its data on its way out: the copy pastes as a copy.
  EXPECT_TRUE(f.b->PasteFromClipboard());
  EXPECT_EQ(f.b->Keys(), (std::vector<std::uint64_t>{11, 12, 13, 14, 1}));
  EXPECT_EQ(f.b->Copying, (std::vector<std::pair<std::uint64_t, PGroveNode>>{{1, nullptr}}));
}

// Rows copied from a string tree outlive its form: every format it offered is still
// there as the tree rendered it, for the classic calls, for other programs and for a
// paste into another tree.
TEST(GroveClipboard, CopiedRowsOutliveTheirFormInEveryFormat) {
  std::map<PGroveNode, std::u16string> texts;  // outlives the trees
  ClipFixture f;
  auto* gone = new TForm(nullptr);
  gone->SetBounds(100, 100, 300, 200);
  auto* from = new TGroveStringTree(gone);
  from->SetParent(gone);
  from->SetBounds(0, 0, 280, 180);
  // No frame: the RTF table is as wide as the client area, with or without a window.
  from->SetBorderStyle(bsNone);
  OfferAll(*from);
  from->TreeOptions()->SetSelectionOptions({toMultiSelect});
  from->OnGetText = [](TBaseGroveTree*, PGroveNode Node, TColumnIndex, TVSTTextType, std::u16string& S) {
    S = u"Строка " + std::u16string(1, static_cast<char16_t>(u'0' + Node->Index)) + u", 木";
  };
  from->SetRootNodeCount(3);
  gone->Show();
  windriver::Pump();
  from->SetSelected(from->GetFirst(), true);
  from->SetSelected(from->GetLast(), true);
  ASSERT_TRUE(from->CopyToClipboard());
  // What the tree renders now, asked of it directly (the clipboard still waits to ask).
  std::map<UINT, std::string> expected;
  for (CLIPFORMAT cf : {WORD(CF_TEXT), WORD(CF_UNICODETEXT), CF_HTML, CF_VRTF, CF_VRTFNOOBJS, CF_CSV}) {
    HGLOBAL block = from->RenderFormatToGlobal(cf, csrcCutCopy);
    ASSERT_TRUE(block) << cf;
    expected[cf] = BlockBytes(block);
    GlobalFree(block);
  }
  FORMATETC fe = Format(CF_GROVETREE);
  STGMEDIUM m;
  ASSERT_EQ(from->RenderOLEData(fe, m, true), S_OK);
  expected[CF_GROVETREE] = BlockBytes(m.hGlobal);
  ReleaseStgMedium(&m);
  const std::string& wide = expected[CF_UNICODETEXT];
  const std::u16string text(reinterpret_cast<const char16_t*>(wide.data()), wide.size() / 2);
  EXPECT_NE(text.find(u"Строка 2, 木"), std::u16string::npos);

  delete gone;
  windriver::Pump();
  ASSERT_TRUE(OpenClipboard(nullptr));
  for (const auto& [cf, bytes] : expected) {
    HANDLE h = GetClipboardData(cf);
    EXPECT_EQ(h ? BlockBytes(h) : "<none>", bytes) << cf;
  }
  CloseClipboard();
  // Other programs read the same, in their types.
  ASSERT_TRUE(desktop::ClipboardReachable());
  std::map<std::string, std::string> offered = DesktopOfferOf(expected);
  ASSERT_GE(offered.size(), 5u);
  for (const auto& [type, bytes] : offered) EXPECT_EQ(desktop::ClipboardData(type), bytes) << type;
  // Pasted into a tree of the same kind, the rows come with their captions.
  auto* to = new TGroveStringTree(&f.form);
  to->SetParent(&f.form);
  OfferAll(*to);
  to->OnGetText = [&texts](TBaseGroveTree*, PGroveNode Node, TColumnIndex, TVSTTextType, std::u16string& S) {
    auto it = texts.find(Node);
    S = it != texts.end() ? it->second : u"?";
  };
  to->OnNewText = [&texts](TBaseGroveTree*, PGroveNode Node, TColumnIndex, const std::u16string& S) {
    texts[Node] = S;
  };
  ASSERT_TRUE(to->PasteFromClipboard());
  std::vector<std::u16string> shown;
  for (PGroveNode n = to->GetFirst(); n; n = to->GetNextSibling(n)) shown.push_back(to->GetText(n, ColumnNone));
  EXPECT_EQ(shown, (std::vector<std::u16string>{u"Строка 0, 木", u"Строка 2, 木"}));
  delete to;
}

// A string tree's "Grove Tree Data" carries the main captions: pasted into another string
// tree they arrive through OnNewText.
TEST(GroveClipboard, AStringTreesCaptionsTravelWithItsNodes) {
  std::map<PGroveNode, std::u16string> texts;  // outlives the trees
  ClipFixture f;
  auto makeTree = [&](const std::u16string& Prefix) {
    auto* t = new TGroveStringTree(&f.form);
    t->SetParent(&f.form);
    OfferAll(*t);
    t->TreeOptions()->SetSelectionOptions({toMultiSelect});
    t->OnGetText = [&texts, Prefix](TBaseGroveTree*, PGroveNode Node, TColumnIndex, TVSTTextType, std::u16string& S) {
      auto it = texts.find(Node);
      S = it != texts.end() ? it->second : Prefix + static_cast<char16_t>(u'0' + Node->Index);
    };
    t->OnNewText = [&texts](TBaseGroveTree*, PGroveNode Node, TColumnIndex, const std::u16string& S) {
      texts[Node] = S;
    };
    t->SetRootNodeCount(3);
    return t;
  };
  TGroveStringTree* from = makeTree(u"from ");
  TGroveStringTree* to = makeTree(u"to ");
  from->SetSelected(from->GetFirst(), true);
  from->SetSelected(from->GetLast(), true);
  ASSERT_TRUE(from->CopyToClipboard());
  to->SetFocusedNode(nullptr);
  ASSERT_TRUE(to->PasteFromClipboard());
  std::vector<std::u16string> shown;
  for (PGroveNode n = to->GetFirst(); n; n = to->GetNextSibling(n)) shown.push_back(to->GetText(n, ColumnNone));
  EXPECT_EQ(shown, (std::vector<std::u16string>{u"to 0", u"to 1", u"to 2", u"from 0", u"from 2"}));
}

TEST(GroveTreeData, TheForeignMemoryStreamOnlyReads) {
  const char bytes[] = "abcdef";
  TOLEMemoryStream s(bytes, 6);
  char got[8] = {};
  EXPECT_EQ(s.Read(got, 4), 4);
  EXPECT_EQ(s.Read(got + 4, 8), 2);
  EXPECT_EQ(std::string(got), "abcdef");
  EXPECT_EQ(s.Seek(-3, soFromEnd), 3);
  try {
    s.Write("x", 1);
    ADD_FAILURE() << "written";
  } catch (const EStreamError& e) {
    EXPECT_EQ(e.Message, "Can't write to a read-only resource stream");
  }
}

TEST(GroveClipboard, ClearingTheTreeTakesItsDataOffTheClipboard) {
  ClipFixture f;
  f.a->SetSelected(ClipFixture::Nth(f.a, 1), true);
  ASSERT_TRUE(f.a->CopyToClipboard());
  f.b->Clear();  // not the clipboard's owner: nothing changes
  ComPtr<IDataObject> clip;
  ASSERT_EQ(OleGetClipboard(clip.Put()), S_OK);
  FORMATETC fe = Format(CF_GROVETREE);
  EXPECT_EQ(clip->QueryGetData(&fe), S_OK);
  clip.Reset();
  f.a->Clear();
  EXPECT_FALSE(f.a->HasState(TGroveTreeState::CopyPending));
  ASSERT_EQ(OleGetClipboard(clip.Put()), S_OK);
  EXPECT_NE(clip->QueryGetData(&fe), S_OK);
}
