// Items in form streams: written nested under the bar that shows them, read back into it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/gui/ActnList.h"
#include "platform/rtl/Classes.h"
#include "toolbars/TbrItem.h"

namespace {

// A stand-in for a toolbar: it owns a root item and takes streamed items into it.
class TItemBar : public TComponent {
public:
  // The unique_ptr holds the root, which has no owner, so it goes with the bar. Naming the bar as
  // its parent component makes a top-level item report the bar, not the root, as its parent.
  explicit TItemBar(TComponent* AOwner) : TComponent(AOwner), Root(std::make_unique<TTbrRootItem>(nullptr)) {
    Root->SetRootParentComponent(this);
    // A function-local static runs its initialiser once per process, so a second bar does not
    // register the callback again. The first bar built does it, which is why a test that wants a
    // later registration builds a bar beforehand.
    static const bool registered = [] {
      TbrRegisterItemContainer(&typinfo::IsInstanceOf<TItemBar>, AddItem, nullptr);
      TbrRegisterItemClasses();
      return true;
    }();
    (void)registered;
  }
  std::string ClassName() const override { return "TItemBar"; }
  std::unique_ptr<TTbrRootItem> Root;

protected:
  // Hands over the root's direct children and leaves the root itself out, so the stream shows the
  // items straight under the bar.
  void GetChildren(const TGetChildProc& Proc, TComponent*) override {
    for (int i = 0; i < Root->Count(); ++i) Proc(Root->GetItem(i));
  }

private:
  // The cast relies on the type test given at registration having matched. Appending keeps the
  // items in the order they are read.
  static void AddItem(void*, TComponent* Container, TTbrCustomItem* Item) {
    static_cast<TItemBar*>(Container)->Root->Add(Item);
  }
};

template <class T>
T* Make(TComponent* form, TTbrCustomItem* parent, const std::string& name, const std::string& caption) {
  T* it = new T(form);
  it->SetName(name);
  it->SetCaption(caption);
  parent->Add(it);
  return it;
}

// Everything a round trip must keep, one line per item, indented by depth.
std::string Dump(TTbrCustomItem* item, int depth = 0) {
  // Prints the children and not the item passed in, so two different roots compare equal when
  // their contents do.
  std::string s;
  for (int i = 0; i < item->Count(); ++i) {
    TTbrCustomItem* c = item->GetItem(i);
    // Two spaces per level: a child of a top-level submenu has depth 1 and starts after two. The
    // link is printed by name because the original and the copy hold different objects.
    s += std::string(static_cast<std::size_t>(depth) * 2, ' ') + c->ClassName() + " " + c->Name() + " '" +
        c->Caption() + "' img=" + std::to_string(c->ImageIndex()) + " sc=" + std::to_string(c->ShortCut()) +
        " chk=" + std::to_string(c->Checked()) + " en=" + std::to_string(c->Enabled()) +
        " vis=" + std::to_string(c->Visible()) + " grp=" + std::to_string(c->GroupIndex()) + " hint=" + c->Hint() +
        " opt=" + std::to_string(c->Options().Bits()) + " mask=" + std::to_string(c->MaskOptions().Bits()) +
        " mode=" + std::to_string(c->DisplayMode()) + " split=" + std::to_string(c->DropdownCombo()) +
        " link=" + (c->LinkSubitems() ? c->LinkSubitems()->Name() : "") + "\n";
    // The line already ends in a newline, so inserting at size - 1 puts the text before it.
    if (auto* sep = dynamic_cast<TTbrSeparatorItem*>(c))
      s.insert(s.size() - 1, " blank=" + std::to_string(sep->Blank()));
    s += Dump(c, depth + 1);
  }
  return s;
}

// The copy starts with empty bars of the same names and the checks look into those, so the items
// must be created and then find their way into components that already exist.
TEST(TbrItemStream, FormRoundTripPutsItemsBackIntoTheirBars) {
  TComponent form(nullptr);
  form.SetName("Form1");
  auto* bar = new TItemBar(&form);
  bar->SetName("Bar1");
  auto* bar2 = new TItemBar(&form);
  bar2->SetName("Bar2");
  auto* file = Make<TTbrSubmenuItem>(&form, bar->Root.get(), "File1", "&File");
  auto* open = Make<TTbrItem>(&form, file, "Open1", "&Open...");
  // The values set from here on differ from a new item's defaults, so a property lost on the way
  // shows in the dump.
  open->SetShortCut(ShortCut('O', {ssCtrl}));
  open->SetImageIndex(2);
  open->SetOptions({tboDefault, tboShowHint});
  auto* sep = new TTbrSeparatorItem(&form);
  sep->SetName("Sep1");
  sep->SetBlank(true);
  file->Add(sep);
  auto* recent = Make<TTbrSubmenuItem>(&form, file, "Recent1", "&Recent");
  recent->SetDropdownCombo(true);
  auto* edit = Make<TTbrItem>(&form, bar->Root.get(), "Edit1", "&Edit");
  edit->SetGroupIndex(3);
  edit->SetChecked(true);
  edit->SetEnabled(false);
  edit->SetVisible(false);
  edit->SetHint("Edit|Edits the text");
  edit->SetDisplayMode(nbdmTextOnly);
  edit->SetMaskOptions({tboShowHint});
  auto* mru = Make<TTbrSubmenuItem>(&form, bar2->Root.get(), "Mru1", "MRU");
  Make<TTbrItem>(&form, mru, "MruA", "a.txt");
  recent->SetLinkSubitems(mru);

  TMemoryStream stream;
  {
    TWriter w(stream);
    w.WriteRootComponent(&form);
  }
  // Writing left the position at the end; the reader has to start from the beginning.
  stream.SetPosition(0);

  TComponent copy(nullptr);
  copy.SetName("Form1");
  auto* cbar = new TItemBar(&copy);
  cbar->SetName("Bar1");
  auto* cbar2 = new TItemBar(&copy);
  cbar2->SetName("Bar2");
  {
    TReader r(stream);
    r.ReadRootComponent(&copy);
  }
  EXPECT_EQ(Dump(cbar->Root.get()), Dump(bar->Root.get()));
  EXPECT_EQ(Dump(cbar2->Root.get()), Dump(bar2->Root.get()));
  ASSERT_EQ(cbar->Root->Count(), 2);
  TTbrCustomItem* cfile = cbar->Root->GetItem(0);
  EXPECT_EQ(cfile->Owner(), &copy);
  EXPECT_EQ(cfile->GetParentComponent(), cbar);  // a child of a root: its bar
  EXPECT_EQ(cfile->GetItem(0)->GetParentComponent(), cfile);
  // Options resolve again once the items are in their places.
  EXPECT_TRUE(cfile->GetItem(0)->ResolvedOptions().Contains(tboShowHint));
}

// One item takes everything from the action, the other overrides its caption. The raw bytes are
// checked before reading back, as a round trip alone would not show properties written needlessly.
TEST(TbrItemStream, WhatTheActionSuppliesIsNotWritten) {
  // Used for both forms: the copy needs its own actSave for the stored reference to resolve to.
  auto build = [](TComponent& form) {
    form.SetName("Form1");
    auto* save = new TAction(&form);
    save->SetName("actSave");
    save->SetCaption("&Save");
    save->SetShortCut(ShortCut('S', {ssCtrl}));
    save->SetImageIndex(5);
    auto* bar = new TItemBar(&form);
    bar->SetName("Bar1");
    return std::make_pair(save, bar);
  };
  TComponent form(nullptr);
  auto [save, bar] = build(form);
  auto* follows = Make<TTbrItem>(&form, bar->Root.get(), "Follows1", "");
  follows->SetAction(save);
  auto* own = Make<TTbrItem>(&form, bar->Root.get(), "Own1", "");
  own->SetAction(save);
  // Has to follow SetAction, which outside loading would overwrite the caption. It breaks the
  // caption link and leaves the others.
  own->SetCaption("Mine");
  TMemoryStream stream;
  {
    TWriter w(stream);
    w.WriteRootComponent(&form);
  }
  const std::string bytes(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
  // The items' parts of the stream: what still follows the action is the action's to write.
  const auto f = bytes.find("Follows1"), o = bytes.find("Own1");
  ASSERT_TRUE(f != std::string::npos && o != std::string::npos && f < o);
  // The first slice stops where the second item's name begins; the second runs to the end of the
  // stream. The action's own record must not fall into either, or its ShortCut would trip the
  // checks below.
  const std::string followsPart = bytes.substr(f, o - f), ownPart = bytes.substr(o);
  for (const char* prop : {"Caption", "ImageIndex", "ShortCut", "Enabled", "Visible", "Hint"}) {
    EXPECT_EQ(followsPart.find(prop), std::string::npos) << prop;
    if (std::string(prop) != "Caption") {
      EXPECT_EQ(ownPart.find(prop), std::string::npos) << prop;
    }
  }
  EXPECT_NE(followsPart.find("actSave"), std::string::npos);
  EXPECT_NE(ownPart.find("Caption"), std::string::npos);
  EXPECT_NE(ownPart.find("Mine"), std::string::npos);
  stream.SetPosition(0);
  TComponent copy(nullptr);
  auto [csave, cbar] = build(copy);
  {
    TReader r(stream);
    r.ReadRootComponent(&copy);
  }
  ASSERT_EQ(cbar->Root->Count(), 2);
  EXPECT_EQ(cbar->Root->GetItem(0)->Action(), csave);
  // The stream holds no caption for this item, so the text can have come only from the action.
  EXPECT_EQ(cbar->Root->GetItem(0)->Caption(), "&Save");
  EXPECT_EQ(cbar->Root->GetItem(0)->ImageIndex(), 5);
  // The stored caption wins over the action's, while the shortcut, absent from the stream, still
  // comes from it.
  EXPECT_EQ(cbar->Root->GetItem(1)->Caption(), "Mine");
  EXPECT_EQ(cbar->Root->GetItem(1)->ShortCut(), ShortCut('S', {ssCtrl}));
}

TEST(TbrItemStream, StreamThatNestsAnItemInItselfIsRefused) {
  // "A" holds a child named "A": the reader finds the item itself and would put it inside
  // its own subtree.
  TComponent form(nullptr);
  form.SetName("Form1");
  auto* bar = new TItemBar(&form);
  bar->SetName("Bar1");
  auto* a = Make<TTbrSubmenuItem>(&form, bar->Root.get(), "A", "A");
  auto* b = Make<TTbrSubmenuItem>(&form, a, "B", "B");
  TMemoryStream stream;
  {
    TWriter w(stream);
    w.WriteRootComponent(&form);
  }
  // Rename B to A in the bytes: "\x01B" (length and name) becomes "\x01A".
  std::string bytes(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
  // A length byte, the class name and the length of the item's name: 1 + 15 + 1 = 17 characters.
  // "B" is appended separately because "\x01B" in one literal would be a single hex escape, 0x1B.
  // The record of A has the same prefix, so the final letter selects the right one.
  const std::string from = std::string("\x0fTTbrSubmenuItem\x01", 17) + "B";
  auto at = bytes.find(from);
  ASSERT_NE(at, std::string::npos);
  // Overwrites the last character of the match. The name stays one byte long, so its length byte
  // remains right.
  bytes[at + from.size() - 1] = 'A';
  TComponent copy(nullptr);
  copy.SetName("Form1");
  auto* cbar = new TItemBar(&copy);
  cbar->SetName("Bar1");
  TStringStream in(bytes);
  TReader r(in);
  try {
    r.ReadRootComponent(&copy);
    ADD_FAILURE() << "no exception";
  } catch (const ETBItemError& e) {
    EXPECT_EQ(e.Message, "Toolbar item already inserted");
  }
  (void)b;
}

// A later registration is asked first: a derived container class can take over.
class TSpecialBar : public TItemBar {
public:
  using TItemBar::TItemBar;
  std::string ClassName() const override { return "TSpecialBar"; }
  int Taken = 0;
};

TEST(TbrItemStream, LaterContainerRegistrationsComeFirst) {
  auto special = [](void*, TComponent* Container, TTbrCustomItem* Item) {
    auto* bar = static_cast<TSpecialBar*>(Container);
    ++bar->Taken;
    // Inserting at the front tells this callback from the plain one, which appends.
    bar->Root->Insert(0, Item);
  };
  TComponent form(nullptr);
  TSpecialBar bar(nullptr);  // registers the plain bar class first
  TbrRegisterItemContainer(&typinfo::IsInstanceOf<TSpecialBar>, special, nullptr);
  // Republishes SetParentComponent so that the test can call it directly, without a reader.
  struct Access : TTbrItem {
    using TTbrItem::SetParentComponent;
    using TTbrItem::TTbrItem;
  };
  auto* a = new Access(&form);
  auto* b = new Access(&form);
  a->SetParentComponent(&bar);
  b->SetParentComponent(&bar);
  EXPECT_EQ(bar.Taken, 2);
  EXPECT_EQ(bar.Root->GetItem(0), b);
  // Removal names the same three values as the registration. It also keeps this callback out of
  // the tests that run later in the process.
  TbrUnregisterItemContainer(&typinfo::IsInstanceOf<TSpecialBar>, special, nullptr);
  auto* c = new Access(&form);
  c->SetParentComponent(&bar);  // the plain bar's callback appends
  EXPECT_EQ(bar.Taken, 2);
  EXPECT_EQ(bar.Root->GetItem(2), c);
  // Moving to another parent leaves the first one.
  TTbrRootItem other(nullptr);
  c->SetParentComponent(&other);
  EXPECT_EQ(bar.Root->Count(), 2);
  EXPECT_EQ(c->Parent(), &other);
}

TEST(TbrItemStream, SetChildOrderMovesAChild) {
  struct Access : TTbrRootItem {
    using TTbrRootItem::SetChildOrder;
    using TTbrRootItem::TTbrRootItem;
  } root(nullptr);
  for (const char* c : {"a", "b", "c"}) {
    auto* it = new TTbrItem(nullptr);
    it->SetCaption(c);
    root.Add(it);
  }
  // a b c becomes c a b.
  root.SetChildOrder(root.GetItem(2), 0);
  EXPECT_EQ(root.GetItem(0)->Caption(), "c");
  EXPECT_EQ(root.GetItem(1)->Caption(), "a");
}

}  // namespace
