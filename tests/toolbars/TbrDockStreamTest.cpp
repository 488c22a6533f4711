// Docks and tool windows in form streams: what is stored in each place (the size and
// LastDock only where they belong to the window), run-time marking, object references
// fixed up by name, and classes made by the reader.
#include <gtest/gtest.h>

#include <string>

#include "platform/gui/Forms.h"
#include "platform/gui/WindowDriver.h"
#include "platform/rtl/TypInfo.h"
#include "toolbars/TbrToolWindow.h"

namespace tbr_dock_stream_test {

// The bytes of one component's entry: from its name to the next component's name.
std::string Entry(const std::string& Bytes, const std::string& Name, const std::string& Next) {
  // The stream keeps a name behind a byte holding its length, so "Docked1" is looked up as the
  // byte 7 followed by the text. The length byte keeps a longer name that ends in the same letters
  // from matching.
  const std::string mark = std::string(1, static_cast<char>(Name.size())) + Name;
  const std::string nextMark = std::string(1, static_cast<char>(Next.size())) + Next;
  const size_t from = Bytes.find(mark);
  EXPECT_NE(from, std::string::npos) << Name;
  // An empty Next marks the last component, whose entry runs to the end of the stream. The search
  // for Next starts at the entry itself, so a mention of that name earlier in the stream cannot
  // cut it short.
  const size_t to = Next.empty() ? Bytes.size() : Bytes.find(nextMark, from);
  return Bytes.substr(from, to - from);
}
// The length byte matters here too: "Width" must not be found inside "ClientAreaWidth" or
// "MinClientWidth", where a letter stands before it and not the byte 5.
bool Stores(const std::string& EntryBytes, const std::string& Prop) {
  return EntryBytes.find(std::string(1, static_cast<char>(Prop.size())) + Prop) != std::string::npos;
}

TEST(TbrDockStream, EachPlaceStoresWhatBelongsToTheWindowAndComesBack) {
  // The classes are registered before the stream is read back, since the reader has to make the
  // dock and the windows in a form that holds none of them.
  TbrRegisterDockClass();
  TbrRegisterToolWindowClass();
  TForm form(nullptr);
  form.SetName("Form1");
  form.SetBounds(50, 50, 500, 400);
  auto* dock = new TTbrDock(&form);
  dock->SetName("Dock1");
  dock->SetPosition(dpBottom);
  dock->SetBoundLines(TTbrDockBoundLines{blTop});
  dock->SetFixAlign(true);
  dock->SetParent(&form);
  // Three windows stand for the three places: in a dock, directly on the form, and floating.
  // Entry() cuts the stream between their names, so it relies on them being written in the order
  // Docked1, Loose1, Float1.
  auto* docked = new TTbrToolWindow(&form);
  docked->SetName("Docked1");
  docked->SetDockRow(2);
  docked->SetDockPos(30);
  docked->SetCloseButtonWhenDocked(true);
  docked->SetDragHandleStyle(dhDouble);
  docked->DockMode = dmCannotFloatOrChangeDocks;
  docked->DockableTo = TTbrDockableTo{dpTop, dpBottom};
  docked->MinClientWidth = 40;
  docked->SetParent(dock);
  auto* loose = new TTbrToolWindow(&form);
  loose->SetName("Loose1");
  loose->SetParent(&form);
  loose->SetBounds(10, 10, 120, 70);
  loose->SetLastDock(dock);
  loose->SetFloatingMode(fmOnTopOfAllForms);
  auto* floating = new TTbrToolWindow(&form);
  floating->SetName("Float1");
  floating->SetParent(dock);
  form.Show();
  floating->SetFloating(true);  // keeps the dock as LastDock
  windriver::Pump();
  dock->LimitToOneRow = true;  // a plain field: the rows stay as they are until arranged
  EXPECT_EQ(docked->GetParentComponent(), dock);
  EXPECT_EQ(loose->GetParentComponent(), &form);
  EXPECT_EQ(floating->GetParentComponent(), nullptr);  // the frame is no part of the form

  TMemoryStream m;
  {
    TWriter w(m);
    w.WriteRootComponent(&form);
  }
  const std::string bytes(static_cast<const char*>(m.Memory()), static_cast<size_t>(m.Size()));
  const std::string d = Entry(bytes, "Docked1", "Loose1"), l = Entry(bytes, "Loose1", "Float1"),
                    f = Entry(bytes, "Float1", "");
  struct Row {
    const std::string* entry;
    const char* name;
    // `size` covers both Width and Height and is expected for the window on the form alone. A
    // docked window has its dock as parent, so a LastDock is expected just for the other two.
    bool size, lastDock;
  } rows[] = {{&d, "docked", false, false}, {&l, "loose", true, true}, {&f, "floating", false, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(Stores(*r.entry, "Width"), r.size);
    EXPECT_EQ(Stores(*r.entry, "Height"), r.size);
    EXPECT_EQ(Stores(*r.entry, "LastDock"), r.lastDock);
    // CurrentDock must be absent in all three places, even for the docked window, which finds its
    // dock again through its parent.
    EXPECT_FALSE(Stores(*r.entry, "CurrentDock"));
    EXPECT_TRUE(Stores(*r.entry, "SavedAtRunTime"));
    EXPECT_TRUE(Stores(*r.entry, "DockRow"));
  }

  // Read into an empty form: the reader makes the dock and the windows by class name.
  m.SetPosition(0);
  TForm copy(nullptr);
  copy.SetName("Form1");
  {
    TReader r(m);
    r.ReadRootComponent(&copy);
  }
  // The cast gives null for a missing component as well as for one of the wrong class, so the
  // assertions below check both before anything is dereferenced.
  auto* cdock = dynamic_cast<TTbrDock*>(copy.FindComponent("Dock1"));
  auto* cdocked = dynamic_cast<TTbrToolWindow*>(copy.FindComponent("Docked1"));
  auto* cloose = dynamic_cast<TTbrToolWindow*>(copy.FindComponent("Loose1"));
  ASSERT_NE(cdock, nullptr);
  ASSERT_NE(cdocked, nullptr);
  ASSERT_NE(cloose, nullptr);
  EXPECT_EQ(cdock->Position(), dpBottom);
  EXPECT_TRUE(cdock->BoundLines() == TTbrDockBoundLines{blTop});
  EXPECT_TRUE(cdock->FixAlign());
  EXPECT_TRUE(cdock->LimitToOneRow);
  EXPECT_EQ(cdocked->DockRow(), 2);
  EXPECT_EQ(cdocked->DockPos(), 30);
  EXPECT_TRUE(cdocked->CloseButtonWhenDocked());
  EXPECT_EQ(cdocked->DragHandleStyle(), dhDouble);
  EXPECT_EQ(cdocked->DockMode, dmCannotFloatOrChangeDocks);
  EXPECT_TRUE(cdocked->DockableTo == (TTbrDockableTo{dpTop, dpBottom}));
  EXPECT_EQ(cdocked->MinClientWidth, 40);
  EXPECT_TRUE(cdocked->SavedAtRunTime);
  EXPECT_EQ(cloose->Width(), 120);
  EXPECT_EQ(cloose->Height(), 70);
  EXPECT_EQ(cloose->LastDock(), cdock);  // fixed up by name
  EXPECT_EQ(cloose->FloatingMode(), fmOnTopOfAllForms);
  EXPECT_TRUE(cloose->SavedAtRunTime);
  // The same values read by property name through the type information: an enumeration comes out
  // as its identifier, a set as identifiers in brackets.
  EXPECT_EQ(GetEnumProp(cdocked, "DragHandleStyle"), "dhDouble");
  EXPECT_EQ(GetSetProp(cdocked, "DockableTo"), "[dpTop,dpBottom]");
}

TEST(TbrDockStream, AToolWindowKeepsItsOwnFontTheDockFollowsTheForm) {
  TbrRegisterDockClass();
  TbrRegisterToolWindowClass();
  TForm form(nullptr);
  form.SetName("Form1");
  auto* dock = new TTbrDock(&form);
  dock->SetName("Dock1");
  dock->SetParent(&form);
  auto* tool = new TTbrToolWindow(&form);
  tool->SetName("Tool1");
  tool->SetParent(dock);
  tool->Font()->SetName("Tahoma");
  tool->Font()->SetSize(9);
  tool->Font()->SetStyle(FontStyle(fsBold));
  tool->Font()->SetColor(clMaroon);
  tool->Font()->SetCharset(EASTEUROPE_CHARSET);
  // Writes a form to a string of bytes. It serves the original and later the copy that was read,
  // so that the two results can be compared.
  const auto write = [](TForm& f) {
    TMemoryStream m;
    TWriter w(m);
    w.WriteRootComponent(&f);
    return std::string(static_cast<const char*>(m.Memory()), static_cast<size_t>(m.Size()));
  };
  const std::string bytes = write(form);
  EXPECT_FALSE(Stores(Entry(bytes, "Dock1", "Tool1"), "Font.Name"));  // the dock takes the form's
  EXPECT_TRUE(Stores(Entry(bytes, "Tool1", ""), "Font.Name"));

  TForm copy(nullptr);
  copy.SetName("Form1");
  {
    TMemoryStream m;
    m.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    m.SetPosition(0);
    TReader r(m);
    r.ReadRootComponent(&copy);
  }
  auto* ctool = dynamic_cast<TTbrToolWindow*>(copy.FindComponent("Tool1"));
  auto* cdock = dynamic_cast<TTbrDock*>(copy.FindComponent("Dock1"));
  ASSERT_NE(ctool, nullptr);
  ASSERT_NE(cdock, nullptr);
  // Having a font of its own is part of what must come back: were ParentFont true again, the
  // window would follow the form and not keep Tahoma.
  EXPECT_FALSE(ctool->ParentFont());
  EXPECT_EQ(ctool->Font()->Name(), "Tahoma");
  EXPECT_EQ(ctool->Font()->Size(), 9);
  EXPECT_EQ(ctool->Font()->Style(), FontStyle(fsBold));
  EXPECT_EQ(ctool->Font()->Color(), clMaroon);
  EXPECT_EQ(ctool->Font()->Charset(), EASTEUROPE_CHARSET);
  EXPECT_TRUE(cdock->ParentFont());
  // The font's bytes come back as they were (where the window sits may differ until it is
  // shown, so only the font is compared).
  const auto fontPart = [](const std::string& E) {
    // The font's part runs from "Font.Charset" (12 letters, hence 0x0C) up to "ShowHint" (8
    // letters). The first literal is split after the escape because F is a hex digit: written in
    // one piece, the compiler would read \x0CF as a single character.
    const size_t from = E.find(
                     "\x0C"
                     "Font.Charset"),
                 to = E.find(
                     "\x08"
                     "ShowHint");
    return from == std::string::npos || to == std::string::npos ? std::string() : E.substr(from, to - from);
  };
  const std::string before = fontPart(Entry(bytes, "Tool1", ""));
  // fontPart() returns an empty string when a marker is missing, and two empty strings would
  // compare equal. Finding the font's name first makes sure that the comparison below has
  // something to compare.
  EXPECT_NE(before.find("Tahoma"), std::string::npos);
  EXPECT_EQ(fontPart(Entry(write(copy), "Tool1", "")), before);
}

// Nothing is read back here, so no class is registered. The mark depends on the window's designing
// state, which is set before the form is written.
TEST(TbrDockStream, ADesignTimeWindowIsNotMarkedAsSavedAtRunTime) {
  TForm form(nullptr);
  form.SetName("Form1");
  auto* w = new TTbrToolWindow(&form);
  w->SetName("Tool1");
  w->SetDesigning(true);
  TMemoryStream m;
  {
    TWriter wr(m);
    wr.WriteRootComponent(&form);
  }
  const std::string bytes(static_cast<const char*>(m.Memory()), static_cast<size_t>(m.Size()));
  EXPECT_FALSE(Stores(bytes, "SavedAtRunTime"));
  // The tool window is the form's one component, so the whole stream can be searched. This
  // property shows that the window was really written; without it the missing mark above would
  // prove nothing.
  EXPECT_TRUE(Stores(bytes, "ClientAreaWidth"));
}

}  // namespace tbr_dock_stream_test
