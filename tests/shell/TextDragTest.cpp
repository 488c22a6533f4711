// The text drag source and drop target: effect conversions, the data object's answers,
// real drags through the platform's loop (files out of a list onto a panel and onto an
// explorer folder node, cancels, refusals), files from another program, the reading of
// dropped blocks (whole wide names, text ending at its zero byte, bounded URL titles).
#include <gtest/gtest.h>

#include <cstring>

#include "platform/core/GlobalMemory.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/WindowDriver.h"
#include "platform/shell/ShellItems.h"
#include "shell/GroveExplorerTree.h"
#include "shell/uoole.h"
#include "shell/uoutil.h"
#include "tests/shell/NamespaceTestSupport.h"

namespace text_drag_test {

using namespace nstest;
using namespace uoole;

HGLOBAL BlockOf(const std::string& Bytes) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, Bytes.size());
  if (!Bytes.empty()) std::memcpy(GlobalLock(h), Bytes.data(), Bytes.size());
  GlobalUnlock(h);
  return h;
}

std::string BytesOf(HGLOBAL H) {
  std::string out(static_cast<const char*>(GlobalLock(H)), GlobalSize(H));
  GlobalUnlock(H);
  return out;
}

std::string FileUrl(const std::string& Path) {
  static const char* hex = "0123456789ABCDEF";
  std::string url = "file://";
  for (unsigned char c : Path) {
    if (std::isalnum(c) || std::strchr("-._~/", c)) url += static_cast<char>(c);
    else url += std::string("%") + hex[c >> 4] + hex[c & 15];
  }
  return url;
}

TEST(TextDragEffects, ConversionsAsTables) {
  EXPECT_EQ(DropEffectsToOLE({deNone, deCopy, deLink, deScroll}), 13u);  // the main window's Ctrl drag
  EXPECT_EQ(DropEffectsToOLE({deNone, deMove, deLink, deScroll}), 14u);
  EXPECT_EQ(DropEffectsToOLE({}), 0u);
  EXPECT_EQ(OLEToDropEffects(0), (TDropEffects{deNone}));
  EXPECT_EQ(OLEToDropEffects(7), (TDropEffects{deCopy, deMove, deLink}));
  EXPECT_EQ(OLEToDropEffects(8), (TDropEffects{}));  // other bits are ignored
  EXPECT_EQ(FirstDropEffect({}), deNone);
  EXPECT_EQ(FirstDropEffect({deMove, deLink}), deMove);
  const std::vector<std::pair<DWORD, DWORD>> keys = {
      {0, 0}, {MK_CONTROL, DROPEFFECT_COPY}, {MK_SHIFT, DROPEFFECT_MOVE}, {MK_CONTROL | MK_SHIFT, DROPEFFECT_LINK}};
  for (auto [state, effect] : keys) EXPECT_EQ(EffectFromKeyState(state | MK_LBUTTON), effect) << state;
  EXPECT_EQ(MouseButtonKeyFlag(mbRight), static_cast<DWORD>(MK_RBUTTON));
  EXPECT_EQ(MouseButtonKeyFlag(mbMiddle), 16u);
  TUOTextSource source(nullptr);
  source.SetVersion("2.0");
  EXPECT_EQ(source.Version(), "Version 1.33a, August 11, 1999");
}

// The source's published properties go through a form stream; the donor by its name.
TEST(TextDragSource, PublishedPropertiesTravelInAFormStream) {
  struct Parts {
    std::unique_ptr<TForm> form;
    TLabel* label;
    TUOTextSource* plain;
    TUOTextSource* donated;
    TUOTextTarget* target;
  };
  auto make = [] {
    Parts p{std::make_unique<TForm>(nullptr), nullptr, nullptr, nullptr, nullptr};
    p.form->SetName("DragForm");
    p.label = new TLabel(p.form.get());
    p.label->SetName("Label1");
    p.label->SetParent(p.form.get());
    p.plain = new TUOTextSource(p.form.get());
    p.plain->SetName("UOTextSource1");
    p.donated = new TUOTextSource(p.form.get());
    p.donated->SetName("UOTextSource2");
    p.target = new TUOTextTarget(p.form.get());
    p.target->SetName("UOTextTarget1");
    return p;
  };
  Parts a = make();
  EXPECT_EQ(a.plain->MouseButton(), mbLeft);
  a.plain->SetText("dragged text");
  a.plain->SetDropEffects({deNone, deCopy, deLink, deScroll});
  a.plain->SetMouseButton(mbRight);
  a.label->SetCaption("Caption of the donor");
  a.donated->SetDonorComponent(a.label);
  a.target->SetAcceptTextFormats({dtfFiles});
  a.target->SetAcceptorControl(a.form.get());
  TMemoryStream m;
  {
    TWriter w(m);
    w.WriteRootComponent(a.form.get());
  }
  m.SetPosition(0);
  Parts b = make();
  {
    TReader r(m);
    r.ReadRootComponent(b.form.get());
  }
  EXPECT_EQ(b.plain->MouseButton(), mbRight);
  EXPECT_EQ(b.plain->GetText(), "dragged text");
  EXPECT_EQ(b.plain->DonorComponent(), nullptr);
  EXPECT_EQ(b.plain->DropEffects(), (TDropEffects{deNone, deCopy, deLink, deScroll}));
  EXPECT_EQ(b.donated->MouseButton(), mbLeft);
  EXPECT_EQ(b.donated->DropEffects(), TDropEffects{deCopy});
  EXPECT_EQ(b.donated->DonorComponent(), b.label);
  EXPECT_EQ(b.donated->GetText(), "Caption of the donor");
  // The target binds to its acceptor as setting it does: hooked and registered.
  EXPECT_EQ(b.target->AcceptTextFormats(), TDropTextFormats{dtfFiles});
  EXPECT_EQ(b.target->AcceptorControl(), b.form.get());
  EXPECT_TRUE(b.target->Registered());
}

TEST(TextDragData, TheDataObjectServesCustomLinesAndPlainText) {
  TUOTextSource source(nullptr);
  auto data = ComPtr<IDataObject>::Adopt(new TTextDataObject(&source));
  FORMATETC text;
  text.cfFormat = CF_TEXT;
  STGMEDIUM m;
  // No lines: CF_TEXT on global memory with a final zero byte.
  source.SetText("plain");
  ASSERT_EQ(data->GetData(&text, &m), S_OK);
  EXPECT_EQ(BytesOf(m.hGlobal), std::string("plain\0", 6));
  ReleaseStgMedium(&m);
  EXPECT_EQ(data->QueryGetData(&text), S_OK);

  // A line for format 15 with zero bytes inside: its bytes and one more zero.
  const std::string block("\x14\0\0\0ab\0cd", 9);
  source.CustomFormats()->AddFormatData("15", block);
  FORMATETC hdrop;
  hdrop.cfFormat = CF_HDROP;
  ASSERT_EQ(data->GetData(&hdrop, &m), S_OK);
  EXPECT_EQ(BytesOf(m.hGlobal), block + std::string(1, '\0'));
  ReleaseStgMedium(&m);
  EXPECT_EQ(source.CustomFormatIndex, 0);
  EXPECT_EQ(data->GetData(&text, &m), DV_E_FORMATETC);  // lines present: CF_TEXT only when named
  EXPECT_EQ(source.CustomFormatIndex, -1);
  EXPECT_EQ(data->QueryGetData(&text), S_FALSE);
  FORMATETC any = hdrop;
  any.tymed = static_cast<DWORD>(-1);
  EXPECT_EQ(data->QueryGetData(&any), S_OK);

  // An empty line is rendered once; its content stays in the line. Rendering sets Text
  // and lets the donor go.
  TLabel donor(nullptr);
  donor.SetName("DonorLabel");
  int rendered = 0;
  source.OnRenderCustomFormat = [&](TObject*, const std::string& name, std::string& content) {
    ++rendered;
    content = "rendered " + name;
  };
  source.CustomFormats()->AddFormatData("Shell IDList Array", "");
  source.SetDonorComponent(&donor);
  FORMATETC ids;
  ids.cfFormat = static_cast<CLIPFORMAT>(RegisterClipboardFormatA("Shell IDList Array"));
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(data->GetData(&ids, &m), S_OK);
    EXPECT_EQ(BytesOf(m.hGlobal), std::string("rendered Shell IDList Array\0", 28));
    ReleaseStgMedium(&m);
  }
  EXPECT_EQ(rendered, 1);
  EXPECT_EQ(source.DonorComponent(), nullptr);
  EXPECT_EQ(source.GetText(), "rendered Shell IDList Array");

  // Enumeration in line order.
  ComPtr<IEnumFORMATETC> formats;
  ASSERT_EQ(data->EnumFormatEtc(DATADIR_GET, formats.Put()), S_OK);
  FORMATETC f[3];
  ULONG got = 0;
  formats->Next(3, f, &got);
  ASSERT_EQ(got, 2u);
  EXPECT_EQ(f[0].cfFormat, CF_HDROP);
  EXPECT_EQ(f[1].cfFormat, ids.cfFormat);
  EXPECT_EQ(f[1].lindex, -1);
  EXPECT_EQ(data->EnumFormatEtc(DATADIR_SET, formats.Put()), E_NOTIMPL);
  EXPECT_EQ(data->EnumFormatEtc(7, formats.Put()), E_INVALIDARG);

  // A raw value shorter than a pointer is refused; a whole one hands out the object.
  TUOTextSource raw(nullptr);
  auto rawData = ComPtr<IDataObject>::Adopt(new TTextDataObject(&raw));
  raw.CustomFormats()->AddObject("Raw Stream=abcd",
                                 reinterpret_cast<TObject*>(static_cast<std::uintptr_t>(TYMED_ISTREAM)));
  FORMATETC stream;
  stream.cfFormat = static_cast<CLIPFORMAT>(RegisterClipboardFormatA("Raw Stream"));
  stream.tymed = TYMED_ISTREAM;
  EXPECT_EQ(rawData->GetData(&stream, &m), DV_E_FORMATETC);
  ComPtr<IStream> object;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, object.Put()), S_OK);
  IStream* pointer = object.Get();
  std::string value(sizeof pointer, '\0');
  std::memcpy(value.data(), &pointer, sizeof pointer);
  raw.CustomFormats()->Put(0, "Raw Stream=" + value);
  ASSERT_EQ(rawData->GetData(&stream, &m), S_OK);
  EXPECT_EQ(m.tymed, static_cast<DWORD>(TYMED_ISTREAM));
  EXPECT_EQ(m.pstm, pointer);
  ReleaseStgMedium(&m);
}

TEST(TextDragData, DroppedBlocksAreReadWithinTheirBounds) {
  // Text formats end at their first zero byte; custom formats keep every byte.
  HGLOBAL h = BlockOf(std::string("text\0slack", 10));
  EXPECT_EQ(TextOfDroppedBlock(h, dtfText), "text");
  EXPECT_EQ(TextOfDroppedBlock(h, dtfCustom), std::string("text\0slack", 10));
  GlobalFree(h);
  h = BlockOf("no zero");
  EXPECT_EQ(TextOfDroppedBlock(h, dtfIEHTML), "no zero");
  GlobalFree(h);

  // Names read whole: a Cyrillic path of more than 260 characters.
  std::u16string longName = u"/tmp/";
  while (longName.size() < 300) longName += u"Длинное имя/";
  longName += u"файл.mp3";
  HDROP drop = CreateDropFilesW({longName, u"/srv/雨.flac"});
  EXPECT_EQ(DroppedFilesText(drop), shell::Narrow(longName) + "\r\n/srv/雨.flac");
  GlobalFree(drop);

  // URL titles: at byte 76, within the block, at most 260 bytes.
  auto descriptor = [](const std::string& name, std::size_t size) {
    std::string b(size, '\0');
    b[0] = 1;
    std::memcpy(b.data() + 76, name.data(), std::min(name.size(), size > 76 ? size - 76 : 0));
    return b;
  };
  struct Case {
    std::string block;
    bool netscape;
    std::string title;
  };
  const std::vector<Case> cases = {
      {descriptor("Shortcut to Example.url", 600), true, "Example"},
      {descriptor("Shortcut to Example.url", 600), false, "Shortcut to Example"},
      {descriptor("Cut short", 80), false, "Cut "},  // the block ends inside the name
      {descriptor(std::string(400, 'x'), 600), false, std::string(260, 'x')},
      {std::string(70, 'x'), false, ""},  // no descriptor at all
  };
  for (const Case& c : cases) {
    h = BlockOf(c.block);
    EXPECT_EQ(URLTitleOfDescriptor(h, c.netscape), c.title) << c.block.size();
    GlobalFree(h);
  }
}

class TextDrag : public ::testing::Test {
protected:
  void SetUp() override {
    form.SetBounds(60, 60, 520, 300);
    list = new TListBox(&form);
    list->SetParent(&form);
    list->SetBounds(0, 0, 150, 200);
    panel = new TPanel(&form);
    panel->SetParent(&form);
    panel->SetBounds(200, 0, 150, 200);
    form.Show();
    windriver::Pump();
    source = std::make_unique<TUOTextSource>(&form);
    target = std::make_unique<TUOTextTarget>(&form);
    target->SetAcceptTextFormats({dtfFiles});
    target->SetAcceptorControl(panel);
    target->OnDrop = [this](TObject*, TWinControl* acceptor, const std::string& text, int, int) {
      drops.push_back(text);
      EXPECT_EQ(acceptor, panel);
    };
  }
  void TearDown() override {
    target.reset();
    source.reset();
    windriver::Pump();
  }
  // The main window's drag-out: both blocks over full paths with an empty folder.
  void OfferFiles(const std::vector<std::string>& Paths, bool Ctrl) {
    source->SetDropEffects(Ctrl ? TDropEffects{deNone, deCopy, deLink, deScroll}
                                : TDropEffects{deNone, deMove, deLink, deScroll});
    source->SetText("");
    source->CustomFormats()->Clear();
    TStringList names;
    for (const std::string& p : Paths) names.Add(p);
    std::string drop, ids;
    uoutil::MakeDropFilesBlock("", names, drop);
    uoutil::MakeShellIDListBlock("", names, ids);
    source->CustomFormats()->AddFormatData("15", drop);
    source->CustomFormats()->AddFormatData("Shell IDList Array", ids);
  }
  // Presses on the list, moves to Where in Window and lets go: queued before the drag.
  void QueueDrag(HWND Window, POINT Where, UINT Keys = 0) {
    windriver::MouseDown(list->Handle(), {20, 20});
    windriver::Pump();
    windriver::MouseMove(list->Handle(), {30, 30}, Keys);
    windriver::MouseMove(Window, Where, Keys);
    windriver::MouseMove(Window, POINT{Where.x + 1, Where.y + 1}, Keys);
    windriver::MouseUp(Window, POINT{Where.x + 1, Where.y + 1}, windriver::Button::Left, Keys);
  }

  ScratchHome home;
  TForm form{nullptr};
  TListBox* list = nullptr;
  TPanel* panel = nullptr;
  std::unique_ptr<TUOTextSource> source;
  std::unique_ptr<TUOTextTarget> target;
  std::vector<std::string> drops;
};

TEST_F(TextDrag, FilesOutOfTheListReachThePanelAsLines) {
  EXPECT_TRUE(target->Registered());
  EXPECT_FALSE(source->Execute());  // nothing to drag
  const fs::path dir = fs::path(home.Real());
  testsupport::WriteAll(dir / "p1.mp3", "1");
  testsupport::WriteAll(dir / "p2.mp3", "2");
  OfferFiles({(dir / "p1.mp3").string(), (dir / "p2.mp3").string()}, false);
  std::vector<std::string> afterDrops;
  source->OnAfterDrop = [&](TObject*, TComponent*, bool ok) { afterDrops.push_back(ok ? "ok" : "not ok"); };
  QueueDrag(panel->Handle(), {40, 40});
  EXPECT_TRUE(source->Execute());
  ASSERT_EQ(drops.size(), 1u);
  EXPECT_EQ(drops[0], (dir / "p1.mp3").string() + "\r\n" + (dir / "p2.mp3").string());
  EXPECT_EQ(target->GetDroppedFiles()->Count(), 2);
  EXPECT_EQ(target->DroppedTextFormat, dtfFiles);
  // No keys, the source allows move and link: the target moves.
  EXPECT_EQ(source->LastDropEffect, (TDropEffects{deMove}));
  EXPECT_EQ(afterDrops, (std::vector<std::string>{"ok"}));

  // Ctrl held while the source allows only move: no effect, no drop, no before-drop.
  int beforeDrops = 0;
  source->OnBeforeDrop = [&](TObject*, TComponent*, std::string&, bool&) { ++beforeDrops; };
  source->SetDropEffects({deMove});
  QueueDrag(panel->Handle(), {40, 40}, MK_CONTROL);
  EXPECT_TRUE(source->Execute());
  EXPECT_EQ(drops.size(), 1u);
  EXPECT_EQ(beforeDrops, 0);
  EXPECT_EQ(source->LastDropEffect, (TDropEffects{deNone}));

  // Escape: cancelled, true, [deNone] and no after-drop.
  int cancels = 0;
  source->OnCancelDrop = [&](TObject*) { ++cancels; };
  afterDrops.clear();
  OfferFiles({(dir / "p1.mp3").string()}, false);
  windriver::MouseDown(list->Handle(), {20, 20});
  windriver::Pump();
  windriver::MouseMove(panel->Handle(), {40, 40});
  windriver::KeyDown(panel->Handle(), VK_ESCAPE);
  EXPECT_TRUE(source->Execute());
  windriver::KeyUp(panel->Handle(), VK_ESCAPE);
  windriver::MouseUp(panel->Handle(), {40, 40});
  windriver::Pump();
  EXPECT_EQ(cancels, 1);
  EXPECT_EQ(source->LastDropEffect, (TDropEffects{deNone}));
  EXPECT_TRUE(afterDrops.empty());
}

TEST_F(TextDrag, FilesFromAnotherProgramWithLongNonLatinNames) {
  const fs::path dir = fs::path(home.Real()) / "Очень длинная папка с музыкой";
  std::string deep = dir.string();
  while (deep.size() < 600) deep += "/Ещё одна вложенная папка";
  fs::create_directories(deep);
  const std::string p1 = deep + "/Песня.mp3", p2 = dir.string() + "/雨.flac";
  testsupport::WriteAll(p1, "1");
  testsupport::WriteAll(p2, "2");
  ASSERT_GT(shell::Widen(p1).size(), 260u);
  const std::map<std::string, std::string> offer = {{"text/uri-list", FileUrl(p1) + "\r\n" + FileUrl(p2) + "\r\n"}};
  using windriver::DragStep;
  EXPECT_EQ(windriver::DesktopDrag(panel->Handle(), {30, 30}, DragStep::Enter, offer, 3), 2u);
  EXPECT_EQ(windriver::DesktopDrag(panel->Handle(), {30, 30}, DragStep::Drop, offer, 3), 2u);
  ASSERT_EQ(drops.size(), 1u);
  EXPECT_EQ(drops[0], p1 + "\r\n" + p2);
  // Text is not among the accepted formats.
  const std::map<std::string, std::string> text = {{"text/plain", "words"}};
  EXPECT_EQ(windriver::DesktopDrag(panel->Handle(), {30, 30}, DragStep::Enter, text, 3), 0u);
  windriver::DesktopDrag(panel->Handle(), {30, 30}, DragStep::Leave, text, 3);
  // A second target on the same control is refused; removing the acceptor unhooks it.
  TUOTextTarget second(&form);
  second.SetAcceptorControl(panel);
  EXPECT_EQ(second.AcceptorControl(), nullptr);
  target->SetAcceptorControl(nullptr);
  EXPECT_FALSE(target->Registered());
  EXPECT_EQ(windriver::DesktopDrag(panel->Handle(), {30, 30}, DragStep::Enter, offer, 3), 0u);
  windriver::DesktopDrag(panel->Handle(), {30, 30}, DragStep::Leave, offer, 3);
}

TEST_F(TextDrag, FilesDroppedOnAnExplorerFolderNodeMoveOrCopy) {
  const fs::path dir = fs::path(home.Real()) / "music";
  fs::create_directories(dir / "target");
  testsupport::WriteAll(dir / "a.mp3", "a");
  testsupport::WriteAll(dir / "b.mp3", "b");
  GroveExplorerTree::TGroveExplorerTreeview tree(&form);
  tree.SetParent(&form);
  tree.SetBounds(360, 0, 150, 200);
  tree.SetRootFolderCustomPath(nstest::W(dir.string()));
  tree.SetActive(true);
  windriver::Pump();
  PGroveNode node = tree.GetFirstChild(tree.GetFirst());
  ASSERT_TRUE(node);
  RECT r = tree.GetNodeCellRect(node, ColumnNone, true);
  const POINT at{r.left + 5, (r.top + r.bottom) / 2};

  // Ctrl: the main window offers copy and link; the folder copies.
  OfferFiles({(dir / "a.mp3").string()}, true);
  QueueDrag(tree.Handle(), at, MK_CONTROL);
  EXPECT_TRUE(source->Execute());
  EXPECT_TRUE(fs::exists(dir / "a.mp3"));
  EXPECT_TRUE(fs::exists(dir / "target" / "a.mp3"));
  EXPECT_EQ(source->LastDropEffect, (TDropEffects{deCopy}));
  // Plainly: a move, which the folder answers, so the source need not delete anything.
  OfferFiles({(dir / "b.mp3").string()}, false);
  QueueDrag(tree.Handle(), at);
  EXPECT_TRUE(source->Execute());
  EXPECT_FALSE(fs::exists(dir / "b.mp3"));
  EXPECT_TRUE(fs::exists(dir / "target" / "b.mp3"));
  EXPECT_EQ(source->LastDropEffect, (TDropEffects{deMove}));
  tree.SetParent(nullptr);
}

TEST_F(TextDrag, DonorsGiveTheirTextAndTheSourceMayChangeOrCancelTheDrop) {
  // Donors: a list box's selection, a caption, else the name.
  for (const char* item : {"one", "two", "three"}) list->Items()->Add(item);
  list->SetMultiSelect(true);
  list->SetSelected(0, true);
  list->SetSelected(2, true);
  TLabel label(&form);
  label.SetParent(&form);
  label.SetCaption("Caption text");
  TTimer timer(nullptr);
  timer.SetName("TimerName");
  const std::vector<std::pair<TComponent*, std::string>> donors = {
      {list, "one\r\nthree"}, {&label, "Caption text"}, {&timer, "TimerName"}, {nullptr, ""}};
  for (const auto& [donor, text] : donors) EXPECT_EQ(ComponentDragText(donor), text);

  // Text to a text target: the before-drop handler replaces it (the donor goes), or
  // cancels the drop.
  target->SetAcceptTextFormats({dtfText});
  source->SetDonorComponent(&label);
  source->SetDropEffects({deCopy, deMove});
  bool cancel = false;
  source->OnBeforeDrop = [&](TObject*, TComponent* donor, std::string& text, bool& cancelDrop) {
    EXPECT_EQ(donor, &label);
    EXPECT_EQ(text, "Caption text");
    text = "replaced";
    cancelDrop = cancel;
  };
  QueueDrag(panel->Handle(), {40, 40});
  EXPECT_TRUE(source->Execute());
  EXPECT_EQ(drops, (std::vector<std::string>{"replaced"}));
  EXPECT_EQ(target->DroppedTextFormat, dtfText);
  EXPECT_EQ(source->DonorComponent(), nullptr);
  cancel = true;
  source->SetDonorComponent(&label);
  QueueDrag(panel->Handle(), {40, 40});
  EXPECT_TRUE(source->Execute());
  EXPECT_EQ(drops.size(), 1u);
  EXPECT_EQ(source->LastDropEffect, (TDropEffects{deNone}));
}

// The scroll value 8 of the main window's mask is no effect to the platform's loop: a
// target answering only 8 gets no drop, and 8 never comes back as the drag's effect.
class EchoTarget : public ComObject<IDropTarget> {
public:
  explicit EchoTarget(DWORD Answer) : FAnswer(Answer) {}
  HRESULT DragEnter(IDataObject*, DWORD, POINTL, DWORD* effect) override { return Answer(effect); }
  HRESULT DragOver(DWORD, POINTL, DWORD* effect) override { return Answer(effect); }
  HRESULT DragLeave() override { return S_OK; }
  HRESULT Drop(IDataObject*, DWORD, POINTL, DWORD* effect) override {
    ++Drops;
    return Answer(effect);
  }
  int Drops = 0;
  std::vector<DWORD> Offered;

private:
  HRESULT Answer(DWORD* effect) {
    Offered.push_back(*effect);
    *effect &= FAnswer;
    return S_OK;
  }
  DWORD FAnswer;
};

TEST_F(TextDrag, ThePlatformsLoopIgnoresTheScrollValue) {
  target->SetAcceptorControl(nullptr);
  for (DWORD answer : {8u, 13u}) {
    auto echo = ComPtr<EchoTarget>::Adopt(new EchoTarget(answer));
    ASSERT_EQ(RegisterDragDrop(panel->Handle(), echo.Get()), S_OK);
    source->SetDropEffects({deNone, deCopy, deLink, deScroll});
    source->SetText("some text");
    QueueDrag(panel->Handle(), {40, 40});
    EXPECT_TRUE(source->Execute());
    RevokeDragDrop(panel->Handle());
    ASSERT_FALSE(echo->Offered.empty());
    EXPECT_EQ(echo->Offered[0], 13u);  // the mask as the source gave it
    EXPECT_EQ(echo->Drops, answer == 8u ? 0 : 1) << answer;
    const TDropEffects expected = answer == 8u ? TDropEffects{deNone} : TDropEffects{deCopy, deLink};
    EXPECT_EQ(source->LastDropEffect, expected) << answer;
  }
}

}  // namespace text_drag_test
