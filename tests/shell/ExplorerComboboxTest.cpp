// The explorer combobox: typed paths (a folder shows, a missing third folder warns with the
// exact text and selects from it, a file goes to the opener), following and reporting
// through change links, the drop button's folder popup, and its look.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <initializer_list>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/WindowDriver.h"
#include "shell/GroveExplorerCombobox.h"
#include "tests/platform/gui/Golden.h"
#include "tests/shell/NamespaceTestSupport.h"

namespace explorer_combobox_test {

using namespace nstest;
using namespace GroveExplorerCombobox;

class ExplorerCombobox : public ::testing::Test {
protected:
  void SetUp() override {
    root = fs::path(home.Real()) / "cb";
    for (const char* d : {"Альфа/β", "beta"}) fs::create_directories(root / d);
    testsupport::WriteAll(root / "song.mp3", "x");
    form.SetBounds(100, 100, 400, 120);
    combo = new TGroveExplorerCombobox(&form);
    combo->SetParent(&form);
    combo->SetBounds(10, 10, 320, 23);
    form.Show();
    windriver::Pump();
  }
  void Enter(const std::string& text) {
    combo->Edit()->SetFocus();
    combo->Edit()->SetText(W(text));
    windriver::PressKey(combo->Edit()->Handle(), VK_RETURN);
    windriver::Pump();
  }
  std::string Shown() { return combo->Namespace() ? N(combo->Namespace()->ParsingName()) : std::string(); }
  // The combobox showing a folder, without the focus, as on the screen (the caller frees it).
  HBITMAP ShotWithoutFocus() {
    Enter((root / "beta").string());
    form.SetActiveControl(nullptr);
    ::SetFocus(form.Handle());
    windriver::Pump();
    return windriver::Capture(combo->Handle());
  }

  ScratchHome home;
  fs::path root;
  TForm form{nullptr};
  TGroveExplorerCombobox* combo;
};

TEST_F(ExplorerCombobox, StartsOnTheDesktopAndShowsATypedFolder) {
  EXPECT_TRUE(combo->Namespace() && combo->Namespace()->IsDesktop());
  Enter((root / "Альфа" / "β").string());
  EXPECT_EQ(Shown(), (root / "Альфа" / "β").string());
  EXPECT_EQ(combo->Edit()->GetText(), u"β");
  EXPECT_FALSE(combo->Edit()->Modified());
}

TEST_F(ExplorerCombobox, AMissingThirdFolderWarnsAndSelectsFromIt) {
  std::u16string text, caption;
  auto old = SetMessageBoxAnswerer([&](HWND, const std::u16string& t, const std::u16string& c, UINT type) {
    text = t;
    caption = c;
    EXPECT_TRUE(type & MB_ICONWARNING);
    return IDOK;
  });
  const std::string typed = (root / "Альфа" / "missing" / "deeper").string();
  Enter((root / "beta").string());
  Enter(typed);
  SetMessageBoxAnswerer(old);
  EXPECT_EQ(caption, u"Invalid Path");
  EXPECT_EQ(text, u"Windows can not find \"" + W(typed) + u"\" Please check the spelling and try again.");
  EXPECT_EQ(Shown(), (root / "beta").string());  // nothing else changed
  EXPECT_EQ(combo->Edit()->SelText(), "missing/deeper");
}

TEST_F(ExplorerCombobox, ATypedFileGoesToTheOpener) {
  const fs::path out = fs::path(home.Real()) / "opened.txt";
  testsupport::ScopedEnv opener("TAGVANE_OPENER", RecordingOpener(fs::path(home.Real()) / "opener.sh", out));
  const std::string file = (root / "song.mp3").string();
  Enter(file);
  EXPECT_EQ(WaitForOpened(out), file);
  EXPECT_EQ(combo->Namespace(), nullptr);
  EXPECT_EQ(combo->Edit()->GetText(), W(file));
  EXPECT_EQ(combo->IconOverride(), GroveNamespace::DefaultSystemImageIndex(GroveNamespace::diMyDocuments));
}

TEST_F(ExplorerCombobox, DesktopItemsAreFoundByTheirDisplayNames) {
  const fs::path desktop = fs::path(home.Real()) / "Desktop";
  fs::create_directories(desktop / "Projects");
  testsupport::WriteAll(desktop / "notes.txt", "n");
  const fs::path out = fs::path(home.Real()) / "opened.txt";
  testsupport::ScopedEnv opener("TAGVANE_OPENER", RecordingOpener(fs::path(home.Real()) / "opener.sh", out));
  int warnings = 0;
  auto old = SetMessageBoxAnswerer([&](HWND, const std::u16string&, const std::u16string&, UINT) {
    ++warnings;
    return IDOK;
  });
  // Folders of the desktop, by name and ignoring case.
  Enter("computer");
  ASSERT_TRUE(combo->Namespace());
  EXPECT_TRUE(combo->Namespace()->IsMyComputer());
  EXPECT_EQ(combo->Edit()->GetText(), u"Computer");
  Enter("Home");
  EXPECT_EQ(Shown(), home.Real());
  Enter("projects");
  EXPECT_EQ(Shown(), (desktop / "Projects").string());
  // The desktop by its own name.
  Enter(N(GroveNamespace::DesktopFolder->NormalName()));
  ASSERT_TRUE(combo->Namespace());
  EXPECT_TRUE(combo->Namespace()->IsDesktop());
  // A file on the desktop goes to the opener; the typed name stays.
  Enter("NOTES.txt");
  EXPECT_EQ(WaitForOpened(out), (desktop / "notes.txt").string());
  EXPECT_EQ(combo->Namespace(), nullptr);
  EXPECT_EQ(combo->Edit()->GetText(), u"NOTES.txt");
  EXPECT_EQ(warnings, 0);
  // A name nothing on the desktop has is an invalid path.
  Enter("nothing such");
  EXPECT_EQ(warnings, 1);
  SetMessageBoxAnswerer(old);
}

TEST_F(ExplorerCombobox, LinkedTreesFollowAndAReportOfTheShownFolderKeepsTheText) {
  GroveExplorerTree::TGroveExplorerTree tree(nullptr);
  tree.SetRootFolderCustomPath(W(root.string()));
  tree.TreeOptions()->SetGveSyncOptions({GroveExplorerTree::toExpandTarget, GroveExplorerTree::toSelectTarget});
  tree.SetParent(&form);
  tree.SetBounds(10, 40, 200, 60);
  tree.SetActive(true);
  tree.SetExplorerComboBox(combo);
  Enter((root / "beta").string());
  TNamespace* selected = tree.NodeNamespace(tree.GetFirstSelected());
  ASSERT_TRUE(selected);
  EXPECT_EQ(N(selected->ParsingName()), (root / "beta").string());
  // The combobox as a follower: a report of the folder it shows leaves the user's text.
  GroveExplorerTree::ChangeDispatcher->AddLink(
      &tree, combo, [this](TObject* s, LPCITEMIDLIST p) { combo->ChangeLinkDispatch(s, p); }, nullptr);
  combo->Edit()->SetText(u"typed");
  tree.NotifyChangeLinks();
  EXPECT_EQ(combo->Edit()->GetText(), u"typed");
  ASSERT_TRUE(tree.GoToPath(W((root / "Альфа").string()), false));
  EXPECT_EQ(Shown(), (root / "Альфа").string());
  EXPECT_EQ(combo->Edit()->GetText(), u"Альфа");
  GroveExplorerTree::ChangeDispatcher->RemoveLinks(&tree, combo, 2);
  tree.SetExplorerComboBox(nullptr);
  tree.SetParent(nullptr);
}

TEST_F(ExplorerCombobox, TheDropButtonOpensTheFolderPopupOnTheCurrentFolder) {
  Enter((root / "beta").string());
  int rollUps = 0;
  combo->ExplorerDropDown()->OnRollUp = [&](TObject*, bool selected) {
    ++rollUps;
    EXPECT_FALSE(selected);
  };
  RECT b = combo->ButtonRect();
  windriver::MouseDown(combo->Handle(), {(b.left + b.right) / 2, (b.top + b.bottom) / 2});
  windriver::KeyDown(combo->Edit()->Handle(), VK_ESCAPE);  // read by the popup's loop
  windriver::Pump();
  EXPECT_EQ(rollUps, 1);
  EXPECT_EQ(GetFocus(), combo->Edit()->Handle());
  EXPECT_EQ(Shown(), (root / "beta").string());  // Escape changes nothing
}

// A combobox of another kind gives its own popups and options through the four slots; they
// are made in the construction's order (folder popup, auto-complete popup, then their
// options) and wired as the base's are.
class TOwnExplorerDropDown : public GroveDropDownWnd::TPopupExplorerDropDown {
public:
  using TPopupExplorerDropDown::TPopupExplorerDropDown;
};
class TOwnAutoCompleteOptions : public GroveDropDownWnd::TPopupAutoCompleteOptions {
public:
  using TPopupAutoCompleteOptions::TPopupAutoCompleteOptions;
};
class TOwnCombobox : public TGroveExplorerCombobox {
public:
  using TGroveExplorerCombobox::TGroveExplorerCombobox;
  std::vector<std::string> made;

protected:
  std::unique_ptr<GroveDropDownWnd::TPopupAutoCompleteOptions> CreateAutoCompleteOptions() override {
    made.push_back("auto-complete options");
    return std::make_unique<TOwnAutoCompleteOptions>(AutoCompleteDropDown());
  }
  GroveDropDownWnd::TPopupAutoCompleteDropDown* CreateAutoCompleteDropDown() override {
    made.push_back("auto-complete popup");
    return TGroveExplorerCombobox::CreateAutoCompleteDropDown();
  }
  std::unique_ptr<GroveDropDownWnd::TPopupExplorerOptions> CreateExplorerOptions() override {
    made.push_back("explorer options");
    return TGroveExplorerCombobox::CreateExplorerOptions();
  }
  GroveDropDownWnd::TPopupExplorerDropDown* CreateExplorerDropDown() override {
    made.push_back("explorer popup");
    return new TOwnExplorerDropDown(this);
  }
};

TEST_F(ExplorerCombobox, ADerivedComboboxMakesItsOwnPopupsAndOptions) {
  auto* own = new TOwnCombobox(&form);
  own->SetParent(&form);
  own->SetBounds(10, 50, 320, 23);
  windriver::Pump();
  EXPECT_EQ(
      own->made,
      (std::vector<std::string>{"explorer popup", "auto-complete popup", "explorer options", "auto-complete options"}));
  auto* popup = dynamic_cast<TOwnExplorerDropDown*>(own->ExplorerDropDown());
  ASSERT_TRUE(popup);
  auto* options = dynamic_cast<TOwnAutoCompleteOptions*>(own->PopupAutoCompleteOptions());
  ASSERT_TRUE(options);
  options->SetDropDownCount(5);  // the options forward to the popup they were made over
  EXPECT_EQ(own->AutoCompleteDropDown()->DropDownCount(), 5);
  own->PopupExplorerOptions()->SetIndent(4);
  EXPECT_EQ(static_cast<int>(popup->Tree()->Indent()), 4);
  EXPECT_EQ(own->AutoCompleteDropDown()->Edit(), own->Edit());
  EXPECT_EQ(own->made.size(), 4u);  // once only
  // The drop button opens the derived popup.
  int rollUps = 0;
  popup->OnRollUp = [&](TObject*, bool) { ++rollUps; };
  RECT b = own->ButtonRect();
  windriver::MouseDown(own->Handle(), {(b.left + b.right) / 2, (b.top + b.bottom) / 2});
  windriver::KeyDown(own->Edit()->Handle(), VK_ESCAPE);
  windriver::Pump();
  EXPECT_EQ(rollUps, 1);
}

TEST_F(ExplorerCombobox, TypingListsMatchingPathsAndDownEnterPicksOne) {
  fs::create_directories(root / "alpha");
  fs::create_directories(root / "alps");
  const std::string prefix = (root / "").string();
  combo->Edit()->SetFocus();
  combo->Edit()->SetText(W(prefix));
  windriver::Pump();
  combo->Edit()->SetSelStart(static_cast<int>(W(prefix).size()));
  std::uint32_t listed = 0;
  int opened = 0;
  combo->AutoCompleteDropDown()->OnRollDown = [&](TObject*, bool&) { ++opened; };
  combo->AutoCompleteDropDown()->OnRollUp = [&](TObject*, bool selected) {
    listed = combo->AutoCompleteDropDown()->Tree()->RootNodeCount();
    EXPECT_TRUE(selected);
    EXPECT_EQ(combo->Edit()->GetText(), W((root / "alpha").string()));  // Down took the first entry
  };
  // Typing opens the list; the queued keys go on through the popup's loop.
  windriver::Type(combo->Edit()->Handle(), u"al");
  windriver::KeyDown(combo->Edit()->Handle(), VK_DOWN);
  windriver::KeyUp(combo->Edit()->Handle(), VK_DOWN);
  windriver::KeyDown(combo->Edit()->Handle(), VK_RETURN);
  windriver::Pump();
  EXPECT_EQ(opened, 1);  // the second key only refreshed the open list
  EXPECT_EQ(listed, 2u);  // alpha and alps, not beta
  EXPECT_FALSE(combo->AutoCompleteDropDown()->State() & GroveDropDownWnd::TDropDownWnd::dsOpen);
  EXPECT_EQ(Shown(), (root / "alpha").string());
}

// Alt+Down opens the folder popup without a target: the desktop, selected. The arrow keys
// move the selection and Enter shows it.
TEST_F(ExplorerCombobox, AltDownOpensTheFoldersAndKeysPickOne) {
  Enter((root / "beta").string());
  int closes = 0;
  combo->ExplorerDropDown()->OnRollUp = [&](TObject*, bool selected) {
    ++closes;
    EXPECT_TRUE(selected);
  };
  auto Press = [this](UINT vk, UINT modifiers = 0) {
    windriver::KeyDown(combo->Edit()->Handle(), vk, modifiers);
    windriver::KeyUp(combo->Edit()->Handle(), vk);
  };
  Press(VK_DOWN, windriver::MK_ALT);
  Press(VK_UP);  // the desktop is the first row: nothing above it
  windriver::KeyDown(combo->Edit()->Handle(), VK_RETURN);
  windriver::Pump();
  ASSERT_TRUE(combo->Namespace());
  EXPECT_TRUE(combo->Namespace()->IsDesktop());
  Press(VK_DOWN, windriver::MK_ALT);
  Press(VK_RIGHT);  // opens the desktop
  Press(VK_DOWN);  // its first child
  windriver::KeyDown(combo->Edit()->Handle(), VK_RETURN);
  windriver::Pump();
  EXPECT_EQ(closes, 2);
  ASSERT_TRUE(combo->Namespace());
  EXPECT_FALSE(combo->Namespace()->IsDesktop());
  EXPECT_FALSE(combo->ExplorerDropDown()->State() & GroveDropDownWnd::TDropDownWnd::dsOpen);
}

// --- fonts ----------------------------------------------------------------------------

int FontHeightOf(HGDIOBJ font) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return tm.tmHeight;
}
int FontTextHeight(TFont* font) { return FontHeightOf(font->Handle()); }
int SystemFontHeight() { return FontHeightOf(GetStockObject(SYSTEM_FONT)); }

// The edit sits inside the frame, as high as a line of the font and centred in the frame.
void ExpectEditCentred(TGroveExplorerCombobox* combo) {
  const RECT e = combo->Edit()->BoundsRect();
  const int frameTop = 2, frameBottom = combo->ClientHeight() - 2;
  EXPECT_EQ(e.bottom - e.top, FontTextHeight(combo->Font()));
  EXPECT_LE(std::abs((e.top - frameTop) - (frameBottom - e.bottom)), 1) << e.top << " " << e.bottom;
}

// A bigger font raises the height to the font's need under each of the three border rules;
// a smaller one leaves the height, and the edit is centred again either way.
TEST_F(ExplorerCombobox, AFontChangeRaisesTheHeightAndRecentresTheEdit) {
  const int border = GetSystemMetrics(SM_CYBORDER);
  struct Case {
    bool newStyle, ctl3d;
    int size;
  };
  for (const Case& c : {Case{true, true, 20}, Case{true, false, 22}, Case{false, true, 24}}) {
    SCOPED_TRACE(c.size);
    NewStyleControls = c.newStyle;
    combo->SetCtl3D(c.ctl3d);
    combo->SetHeight(10);
    combo->Font()->SetSize(c.size);
    const int text = FontTextHeight(combo->Font());
    const int expected =
        c.newStyle ? text + (c.ctl3d ? 8 : 6) * border : 4 * border + std::min(text, SystemFontHeight()) / 4 + text;
    EXPECT_EQ(combo->Height(), expected);
    EXPECT_EQ(combo->Edit()->Font()->Size(), c.size);  // the edit follows through the old handler
    ExpectEditCentred(combo);
  }
  NewStyleControls = true;
  const int raised = combo->Height();
  combo->Font()->SetSize(7);
  EXPECT_EQ(combo->Height(), raised);
  ExpectEditCentred(combo);
}

// The form's font reaches the combobox, its edit and both popups with their lists.
TEST_F(ExplorerCombobox, AParentFontChangeReachesTheComboboxAndBothPopups) {
  ASSERT_TRUE(combo->ParentFont());
  form.Font()->SetName("Courier New");
  form.Font()->SetSize(18);
  windriver::Pump();
  EXPECT_EQ(combo->Font()->Size(), 18);
  EXPECT_TRUE(combo->ParentFont());
  EXPECT_GE(combo->Height(), FontTextHeight(combo->Font()) + 8 * GetSystemMetrics(SM_CYBORDER));
  ExpectEditCentred(combo);
  for (TWinControl* popup :
       std::initializer_list<TWinControl*>{combo->ExplorerDropDown(), combo->AutoCompleteDropDown()}) {
    SCOPED_TRACE(popup->ClassName());
    EXPECT_EQ(popup->Font()->Size(), 18);
    EXPECT_EQ(popup->Font()->Name(), "Courier New");
  }
  EXPECT_EQ(combo->ExplorerDropDown()->Tree()->Font()->Size(), 18);
  EXPECT_EQ(combo->AutoCompleteDropDown()->Tree()->Font()->Size(), 18);
}

// A font given before the window exists is taken when the window is made.
TEST_F(ExplorerCombobox, AFontGivenBeforeTheWindowIsTakenWithIt) {
  auto* early = new TGroveExplorerCombobox(&form);
  early->Font()->SetSize(22);
  early->SetBounds(10, 50, 320, 23);
  early->SetParent(&form);
  ASSERT_TRUE(early->HandleAllocated());
  EXPECT_EQ(early->Height(), FontTextHeight(early->Font()) + 8 * GetSystemMetrics(SM_CYBORDER));
  ExpectEditCentred(early);
  EXPECT_EQ(early->ExplorerDropDown()->Font()->Size(), 22);
  EXPECT_EQ(early->AutoCompleteDropDown()->Font()->Size(), 22);
}

// The font's handler found when the window is made runs first (the height is still the old
// one) and is the font's only handler again once the window is gone; a new window hooks it
// once more, without chaining onto itself.
class TWindowlessCombobox : public TGroveExplorerCombobox {
public:
  using TGroveExplorerCombobox::TGroveExplorerCombobox;
  void DropWindow() { DestroyHandle(); }
};

TEST_F(ExplorerCombobox, TheFontsOwnHandlerRunsFirstAndComesBackWithTheWindow) {
  auto* own = new TWindowlessCombobox(&form);
  std::vector<int> heightsSeen;
  own->Font()->OnChange = [&](TObject*) { heightsSeen.push_back(own->Height()); };
  own->SetParent(&form);
  own->SetBounds(10, 50, 320, 23);
  ASSERT_TRUE(own->HandleAllocated());
  heightsSeen.clear();  // the form's font came in with the parent
  own->Font()->SetSize(20);
  EXPECT_EQ(heightsSeen, std::vector<int>{23});
  const int raised = own->Height();
  EXPECT_GT(raised, 23);
  own->RecreateWnd();
  windriver::Pump();
  own->Font()->SetSize(28);
  EXPECT_EQ(heightsSeen, (std::vector<int>{23, raised}));  // once, not twice
  const int raisedAgain = own->Height();
  EXPECT_GT(raisedAgain, raised);
  own->DropWindow();
  ASSERT_FALSE(own->HandleAllocated());
  own->Font()->SetSize(40);
  EXPECT_EQ(heightsSeen, (std::vector<int>{23, raised, raisedAgain}));
  EXPECT_EQ(own->Height(), raisedAgain);  // only the font's own handler ran
  delete own;
}

// The edit's colours while it has the focus are its own: losing it brings back what it had
// when it got it, and a round trip with nothing changed leaves it following the combobox.
TEST_F(ExplorerCombobox, TheEditGetsItsColoursBackWhenItLosesTheFocus) {
  TComboEdit* edit = combo->Edit();
  auto* other = new TEdit(&form);
  other->SetParent(&form);
  other->SetBounds(10, 60, 100, 20);
  edit->SetFocus();
  windriver::Pump();
  ASSERT_EQ(GetFocus(), edit->Handle());
  const TColor color = edit->Color(), fontColor = edit->Font()->Color();
  edit->SetColor(clYellow);
  edit->Font()->SetColor(clRed);
  other->SetFocus();
  windriver::Pump();
  EXPECT_EQ(edit->Color(), color);
  EXPECT_EQ(edit->Font()->Color(), fontColor);
  // The colours it has when the focus comes are the ones it goes back to.
  edit->SetColor(clAqua);
  edit->SetFocus();
  edit->SetColor(clYellow);
  other->SetFocus();
  windriver::Pump();
  EXPECT_EQ(edit->Color(), clAqua);
  // A round trip without changes keeps the edit's font the combobox's.
  edit->Font()->Assign(combo->Font());
  edit->SetParentFont(true);
  edit->SetFocus();
  other->SetFocus();
  windriver::Pump();
  EXPECT_TRUE(edit->ParentFont());
  combo->Font()->SetSize(19);
  EXPECT_EQ(edit->Font()->Size(), 19);
}

// The drop button is hot under the mouse; a press that the mouse leaves is held as
// "pressed off" and comes back when the mouse returns.
TEST_F(ExplorerCombobox, TheDropButtonFollowsTheMouse) {
  using C = TCustomGroveExplorerCombobox;
  const RECT b = combo->ButtonRect();
  const POINT on{(b.left + b.right) / 2, (b.top + b.bottom) / 2}, off{40, on.y};
  auto MoveTo = [this](POINT p) {
    windriver::MouseMove(combo->Handle(), p);
    windriver::Pump();
  };
  MoveTo(on);
  EXPECT_EQ(combo->ButtonState(), C::bsHot);
  MoveTo(off);
  EXPECT_EQ(combo->ButtonState(), 0);
  MoveTo(on);
  windriver::Leave(form.Handle());
  windriver::Pump();
  EXPECT_EQ(combo->ButtonState(), 0);
  // While the popup is open from the button.
  std::vector<int> states;
  auto Move = [this, &states](POINT p) {
    SendMessageW(combo->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y));
    states.push_back(combo->ButtonState());
  };
  combo->ExplorerDropDown()->OnRollDown = [&](TObject*, bool&) {
    Move(off);
    Move(on);
  };
  MoveTo(on);
  windriver::MouseDown(combo->Handle(), on);
  windriver::KeyDown(combo->Edit()->Handle(), VK_ESCAPE);
  windriver::Pump();
  EXPECT_EQ(states, (std::vector<int>{C::bsPressedOff, C::bsPressed | C::bsHot}));
  EXPECT_EQ(combo->ButtonState() & (C::bsPressed | C::bsPressedOff), 0);
}

// Enabling and a system colour change reach the edit.
TEST_F(ExplorerCombobox, TheEditFollowsTheComboboxsEnablingAndColour) {
  combo->SetEnabled(false);
  EXPECT_FALSE(combo->Edit()->Enabled());
  combo->SetEnabled(true);
  EXPECT_TRUE(combo->Edit()->Enabled());
  combo->SetColor(clInfoBk);
  combo->Edit()->SetColor(clYellow);
  combo->Edit()->Perform(CM_SYSCOLORCHANGE, 0, 0);
  EXPECT_EQ(combo->Edit()->Color(), clInfoBk);
}

// WM_PRINTCLIENT draws the frame, button and icon into the given context as on the screen
// (the edit is a window of its own and is not part of it), and nothing outside the client.
TEST_F(ExplorerCombobox, PrintsItsClientAsItPaints) {
  HBITMAP shot = ShotWithoutFocus();
  ASSERT_TRUE(shot);
  const COLORREF magenta = RGB(255, 0, 255);
  goldens::Canvas canvas(combo->Width() + 10, combo->Height() + 10, magenta);
  SendMessageW(combo->Handle(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(canvas.dc()), PRF_CLIENT);
  const RECT b = combo->ButtonRect();
  const RECT e = combo->Edit()->BoundsRect();
  ASSERT_GT(e.left, 16);  // the frame and the icon lie left of the edit
  auto Same = [&](const RECT& r) {
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x)
        ASSERT_EQ(GetPixel(canvas.dc(), x, y), goldens::PixelOf(shot, x, y)) << x << "," << y;
  };
  Same(RECT{0, 0, e.left, combo->Height()});
  Same(b);
  EXPECT_EQ(GetPixel(canvas.dc(), combo->Width() + 5, 5), magenta);
  EXPECT_EQ(GetPixel(canvas.dc(), 5, combo->Height() + 5), magenta);
  DeleteObject(shot);
}

TEST_F(ExplorerCombobox, LooksLikeTheGoldenWithALargeFont) {
  combo->Font()->SetSize(16);
  HBITMAP shot = ShotWithoutFocus();
  ASSERT_TRUE(shot);
  EXPECT_TRUE(goldens::Matches(shot, "../shell/explorer_combobox_large_font", 40, 60));
  DeleteObject(shot);
}

TEST_F(ExplorerCombobox, LooksLikeTheGolden) {
  HBITMAP shot = ShotWithoutFocus();
  ASSERT_TRUE(shot);
  EXPECT_TRUE(goldens::Matches(shot, "../shell/explorer_combobox", 40, 60));
  DeleteObject(shot);
}

}  // namespace explorer_combobox_test
