// Drop-down windows: placement against the screen's edges, the popup loop (Escape, Enter,
// a swallowed outside click), the size grip with persistent sizing and its transparent
// look over a list without scroll bar, the slide on the screen, the explorer popup's
// classic listing of the desktop's first levels and the path to the target, and the
// option objects the combobox publishes.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/WindowDriver.h"
#include "shell/GroveDropDownWnd.h"
#include "shell/GroveExplorerCombobox.h"
#include "tests/platform/gui/Golden.h"
#include "tests/shell/NamespaceTestSupport.h"

namespace drop_down_test {

using namespace nstest;
using namespace GroveDropDownWnd;

TEST(DropDownWnd, PlacementTable) {
  const int frame = GetSystemMetrics(SM_CYFRAME), screen = GetSystemMetrics(SM_CYSCREEN);
  struct Case {
    const char* what;
    RECT anchor;
    int count;
    int top, height;
    std::uint16_t side;
  } cases[] = {
      {"room below", {100, 100, 300, 120}, 8, 120, frame + 17 * 8, TDropDownWnd::dsBelow},
      {"near the bottom: above",
       {100, screen - 40, 300, screen - 20},
       8,
       screen - 40 - (frame + 136),
       frame + 136,
       TDropDownWnd::dsAbove},
      {"no room either side: the larger below, cut",
       {100, 400, 300, 420},
       100,
       420,
       screen - 420,
       TDropDownWnd::dsBelow},
      {"no room either side: the larger above, cut", {100, 700, 300, 720}, 100, 0, 700, TDropDownWnd::dsAbove},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TPopupExplorerDropDown popup(nullptr);
    popup.SetOptions({poEnabled, poSizeable});
    popup.SetDropDownCount(c.count);
    popup.PlaceAndSize(c.anchor, nullptr);
    EXPECT_EQ(popup.Left(), 100);
    EXPECT_EQ(popup.Width(), 200);
    EXPECT_EQ(popup.Top(), c.top);
    EXPECT_EQ(popup.Height(), c.height);
    EXPECT_EQ(popup.State() & (TDropDownWnd::dsAbove | TDropDownWnd::dsBelow), c.side);
    // The grip goes to the corner away from the anchor.
    const int gripTop = c.side == TDropDownWnd::dsAbove ? -1 : c.height - popup.SizeGrip()->Height() - 2;
    EXPECT_EQ(popup.SizeGrip()->Top(), gripTop);
  }
  // An explicit size overrides each dimension above 0.
  TPopupExplorerDropDown popup(nullptr);
  SIZE size{350, 0};
  popup.PlaceAndSize(RECT{10, 10, 60, 30}, &size);
  EXPECT_EQ(popup.Width(), 350);
  EXPECT_EQ(popup.Height(), frame + 136);
}

class DropDown : public ::testing::Test {
protected:
  void SetUp() override {
    root = fs::path(home.Real()) / "dd";
    for (const char* d : {"a/b/c", "a/x/deep", "music/rock/old", "zeta"}) fs::create_directories(root / d);
    form.SetBounds(100, 100, 400, 200);
    edit = new TEdit(&form);
    edit->SetParent(&form);
    edit->SetBounds(10, 10, 250, 22);
    button = new TButton(&form);
    button->SetParent(&form);
    button->SetBounds(280, 10, 80, 24);
    button->OnClick = [this](TObject*) { ++clicks; };
    form.Show();
    edit->SetFocus();
    windriver::Pump();
    popup = std::make_unique<TPopupExplorerDropDown>(nullptr);
    popup->OnRollUp = [this](TObject*, bool selected) { rollUps.push_back(selected); };
  }
  void TearDown() override { popup.reset(); }
  LPITEMIDLIST PIDLOf(const fs::path& p) {
    TNamespace ns(TNamespace::ParsePath(W(p.string())), nullptr);
    return GrovePIDLTools::ShellPIDLManager()->CopyIDList(ns.AbsolutePIDL());
  }

  ScratchHome home;
  fs::path root;
  TForm form{nullptr};
  TEdit* edit;
  TButton* button;
  int clicks = 0;
  std::unique_ptr<TPopupExplorerDropDown> popup;
  std::vector<bool> rollUps;
};

TEST_F(DropDown, EscapeAndEnterCloseAndTheFocusStaysWithTheOpener) {
  windriver::KeyDown(edit->Handle(), VK_ESCAPE);
  popup->RollDown(edit, nullptr, nullptr);
  EXPECT_EQ(rollUps, std::vector<bool>{false});
  EXPECT_FALSE(popup->State() & TDropDownWnd::dsOpen);
  EXPECT_FALSE(IsWindowVisible(popup->Handle()));
  EXPECT_EQ(GetFocus(), edit->Handle());
  RECT anchor{};
  GetWindowRect(edit->Handle(), &anchor);
  EXPECT_EQ(popup->Top(), anchor.bottom);  // below the edit
  EXPECT_EQ(popup->Left(), anchor.left);
  // Enter picks the selected folder: the target.
  LPITEMIDLIST target = PIDLOf(root / "a" / "b");
  popup->SetTargetFolder(target, true);
  std::string chosen;
  popup->OnFolderSelected = [&](TNamespace* ns) { chosen = N(ns->ParsingName()); };
  windriver::KeyDown(edit->Handle(), VK_RETURN);
  popup->RollDown(edit, nullptr, nullptr);
  EXPECT_EQ(rollUps, (std::vector<bool>{false, true}));
  EXPECT_EQ(chosen, (root / "a" / "b").string());
  EXPECT_EQ(popup->TargetFolder(), nullptr);  // released on closing
  GrovePIDLTools::ShellPIDLManager()->FreeIDList(target);
}

// Should the popup be activated after all, the window that lost activation is told to
// keep its active caption.
TEST_F(DropDown, AnActivatedPopupKeepsTheFormsCaptionActive) {
  std::vector<WPARAM> ncActivates;
  auto old = form.WindowProc;
  form.WindowProc = [&](TMessage& m) {
    if (m.Msg == WM_NCACTIVATE) ncActivates.push_back(m.WParam);
    old(m);
  };
  popup->HandleNeeded();
  windriver::Pump();
  ncActivates.clear();
  SendMessage(popup->Handle(), WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(form.Handle()));
  EXPECT_TRUE(ncActivates.empty());
  SendMessage(popup->Handle(), WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(form.Handle()));
  ASSERT_FALSE(ncActivates.empty());
  EXPECT_EQ(ncActivates.back(), 1u);  // the last word, after the activation's own handling
  form.WindowProc = old;
}

TEST_F(DropDown, AnOutsideClickClosesAndIsSwallowed) {
  windriver::MouseDown(button->Handle(), {10, 10});
  windriver::MouseUp(button->Handle(), {10, 10});
  popup->RollDown(edit, nullptr, nullptr);
  windriver::Pump();
  EXPECT_EQ(rollUps, std::vector<bool>{false});
  EXPECT_EQ(clicks, 0);
  windriver::Click(button->Handle(), {10, 10});  // closed: clicks work again
  windriver::Pump();
  EXPECT_EQ(clicks, 1);
}

// Timer procedures run inside the popup loop: they act while the popup is open.
TPopupExplorerDropDown* gPopup = nullptr;
std::set<std::string> gListed;
HBITMAP gShot = nullptr;

void DragGripAndClose(HWND hwnd, UINT, UINT_PTR id, DWORD) {
  KillTimer(hwnd, id);
  HWND grip = gPopup->SizeGrip()->Handle();
  windriver::MouseDown(grip, {8, 8});
  windriver::MouseMove(grip, {38, 28});
  windriver::MouseUp(grip, {38, 28});
  windriver::Pump();
  PostMessage(hwnd, WM_KEYDOWN, VK_ESCAPE, 0);
}

TEST_F(DropDown, TheGripResizesAndPersistentSizingKeepsTheSize) {
  popup->SetOptions({poEnabled, poSizeable, poPersistentSizing});
  gPopup = popup.get();
  SetTimer(popup->Handle(), 78, 30, DragGripAndClose);
  popup->RollDown(edit, nullptr, nullptr);
  const int w = 250, h = GetSystemMetrics(SM_CYFRAME) + 17 * 8;
  EXPECT_EQ(popup->Width(), w + 30);
  EXPECT_EQ(popup->Height(), h + 20);
  windriver::KeyDown(edit->Handle(), VK_ESCAPE);
  popup->RollDown(edit, nullptr, nullptr);
  EXPECT_EQ(popup->Width(), w + 30);  // reopened with the user's size
  EXPECT_EQ(popup->Height(), h + 20);
  // Without persistent sizing it follows the anchor again.
  popup->SetOptions({poEnabled, poSizeable});
  windriver::KeyDown(edit->Handle(), VK_ESCAPE);
  popup->RollDown(edit, nullptr, nullptr);
  EXPECT_EQ(popup->Width(), w);
  EXPECT_EQ(popup->Height(), h);
}

void CaptureAndClose(HWND hwnd, UINT, UINT_PTR id, DWORD) {
  KillTimer(hwnd, id);
  gShot = windriver::Capture(hwnd);
  gListed.clear();
  auto* tree = gPopup->Tree();
  for (PGroveNode n = tree->GetFirst(); n; n = tree->GetNext(n))
    if (TNamespace* ns = tree->NodeNamespace(n)) gListed.insert(N(ns->ParsingName()));
  PostMessage(hwnd, WM_KEYDOWN, VK_ESCAPE, 0);
}

TEST_F(DropDown, ClassicListingShowsTwoLevelsAndThePathToTheTarget) {
  LPITEMIDLIST target = PIDLOf(root / "a" / "b");
  popup->SetTargetFolder(target, true);
  gPopup = popup.get();
  SetTimer(popup->Handle(), 77, 50, CaptureAndClose);
  popup->RollDown(edit, nullptr, nullptr);
  const std::set<std::string>& listed = gListed;
  EXPECT_TRUE(listed.count(home.Real()));
  EXPECT_TRUE(listed.count((root / "a").string()));
  EXPECT_TRUE(listed.count((root / "a" / "b").string()));
  EXPECT_FALSE(listed.count((root / "a" / "x").string()));  // beside the path, three levels down
  EXPECT_FALSE(listed.count((root / "music").string()));
  ASSERT_TRUE(gShot);
  EXPECT_TRUE(goldens::Matches(gShot, "../shell/explorer_popup", 40, 80));
  DeleteObject(gShot);
  gShot = nullptr;
  GrovePIDLTools::ShellPIDLManager()->FreeIDList(target);
}

using goldens::PixelOf;

TPopupAutoCompleteDropDown* gAutoComplete = nullptr;
HBITMAP gListRepainted = nullptr;

void CaptureRepaintCaptureAndClose(HWND hwnd, UINT, UINT_PTR id, DWORD) {
  KillTimer(hwnd, id);
  windriver::Pump();
  gShot = windriver::Capture(hwnd);
  // The list alone repaints: it draws the grip's half itself.
  HWND list = gAutoComplete->Tree()->Handle();
  InvalidateRect(list, nullptr, TRUE);
  UpdateWindow(list);
  gListRepainted = windriver::Capture(hwnd);
  PostMessage(hwnd, WM_KEYDOWN, VK_ESCAPE, 0);
}

// A list short enough for no scroll bar: the grip is transparent, its lines stand on the
// list's own background in the half at the popup's corner, and the list shows in the
// other half; a repaint of the list alone keeps the grip.
TEST_F(DropDown, WithoutAScrollBarTheGripStandsOnTheList) {
  TPopupAutoCompleteDropDown popup(nullptr);
  popup.SetOptions({poEnabled, poSizeable});
  popup.OnAutoCompleteUpdateList = [](TObject*, const std::u16string&, GroveWideStrings::TWideStringList* list,
                                      bool& handled) {
    for (const char16_t* entry : {u"/music/rock", u"/music/jazz", u"/zeta"}) list->Add(entry);
    handled = true;
  };
  popup.Tree()->UpdateList(u"/");
  ASSERT_EQ(popup.Tree()->RootNodeCount(), 3u);  // fewer than the eight rows shown
  gAutoComplete = &popup;
  SetTimer(popup.Handle(), 79, 30, CaptureRepaintCaptureAndClose);
  popup.RollDown(edit, nullptr, nullptr);
  ASSERT_TRUE(gShot && gListRepainted);
  EXPECT_FALSE(popup.ScrollBar()->Visible());
  EXPECT_TRUE(popup.SizeGrip()->Transparent());
  RECT outer{}, grip{};
  GetWindowRect(popup.Handle(), &outer);
  GetWindowRect(popup.SizeGrip()->Handle(), &grip);
  const int x = grip.left - outer.left, y = grip.top - outer.top;
  const int w = grip.right - grip.left, h = grip.bottom - grip.top;
  const COLORREF window = GetSysColor(COLOR_WINDOW), shadow = GetSysColor(COLOR_BTNSHADOW);
  ASSERT_NE(window, GetSysColor(COLOR_BTNFACE));
  for (HBITMAP shot : {gShot, gListRepainted}) {
    EXPECT_EQ(PixelOf(shot, x + w - 3, y + h - 2), shadow);  // a line
    EXPECT_EQ(PixelOf(shot, x + w - 2, y + h - 3), shadow);
    EXPECT_EQ(PixelOf(shot, x + w - 5, y + h - 2), window);  // between two lines
    EXPECT_EQ(PixelOf(shot, x + 2, y + 2), window);  // the list's half
  }
  EXPECT_TRUE(goldens::Matches(gListRepainted, "../shell/popup_transparent_grip", 40, 40));
  EXPECT_TRUE(goldens::Matches(gShot, "../shell/popup_transparent_grip", 40, 40));
  DeleteObject(gShot);
  DeleteObject(gListRepainted);
  gShot = gListRepainted = nullptr;
}

// The combobox publishes its popups' settings: the option objects keep nothing of their
// own, so reads and writes reach the popups and their trees, and a form stream keeps them.
TEST(PopupOptions, ForwardToThePopupsAndTravelInTheFormStream) {
  using GroveExplorerCombobox::TGroveExplorerCombobox;
  using namespace GroveShellAutoComplete;
  // Forms hold the comboboxes: a form stream writes the form's own components.
  auto NewForm = [] {
    auto form = std::make_unique<TForm>(nullptr);
    (new TGroveExplorerCombobox(form.get()))->SetName("Combo1");
    return form;
  };
  auto Box = [](TForm& form) { return static_cast<TGroveExplorerCombobox*>(form.FindComponent("Combo1")); };
  auto formA = NewForm();
  TGroveExplorerCombobox& box = *Box(*formA);
  TPopupExplorerOptions* ex = box.PopupExplorerOptions();
  TPopupAutoCompleteOptions* ac = box.PopupAutoCompleteOptions();
  for (TPopupDropDownOptions* o : std::initializer_list<TPopupDropDownOptions*>{ex, ac}) {
    EXPECT_EQ(o->AnimationSpeed(), 200);
    EXPECT_EQ(o->AutoScrollTimeFast(), 10);
    EXPECT_EQ(o->AutoScrollTimeSlow(), 200);
    EXPECT_EQ(o->Color(), clWindow);
    EXPECT_EQ(o->DefaultNodeHeight(), 17);
    EXPECT_EQ(o->DropDownCount(), 8);
    EXPECT_EQ(o->Options(), (TPopupOptions{poEnabled, poRespectSysAnimationFlag, poThemeAware}));
  }
  EXPECT_EQ(ex->Indent(), 10);
  EXPECT_EQ(ac->Indent(), 0);
  EXPECT_EQ(ex->ComboBoxStyle(), cbsClassic);
  const TGVPaintOptions buttonsAndLines{toShowButtons, toShowTreeLines};
  EXPECT_EQ(box.ExplorerDropDown()->Tree()->TreeOptions()->PaintOptions() * buttonsAndLines, TGVPaintOptions{});
  EXPECT_EQ(ac->Contents(), (TAutoCompleteContents{accCurrentDir, accMyComputer, accFileSysDirs, accFileSysFiles}));

  ex->SetAnimationSpeed(120);
  ex->SetDropDownCount(5);
  ex->SetIndent(4);
  ex->SetComboBoxStyle(cbsGveEnhanced);
  ex->SetOptions({poEnabled, poThemeAware});
  ac->SetAutoScrollTimeSlow(150);
  ac->SetColor(static_cast<TColor>(0xF0E0D0));
  ac->SetDefaultNodeHeight(21);
  ac->SetContents({accCurrentDir, accFileSysDirs});
  ac->SetOptions({poEnabled, poSizeable});
  bool rolled = false;
  ac->SetOnRollDown([&rolled](TObject*, bool&) { rolled = true; });
  TPopupExplorerDropDown* exPopup = box.ExplorerDropDown();
  TPopupAutoCompleteDropDown* acPopup = box.AutoCompleteDropDown();
  EXPECT_EQ(exPopup->AnimationSpeed(), 120);
  EXPECT_EQ(exPopup->DropDownCount(), 5);
  EXPECT_EQ(exPopup->Tree()->Indent(), 4);
  EXPECT_EQ(exPopup->ComboBoxStyle(), cbsGveEnhanced);
  EXPECT_EQ(exPopup->Tree()->TreeOptions()->PaintOptions() * buttonsAndLines, buttonsAndLines);
  EXPECT_TRUE(exPopup->Tree()->TreeOptions()->PaintOptions().Contains(toThemeAware));
  EXPECT_EQ(exPopup->ScrollBar()->Options(), TScrollOptions{soThemeAware});
  EXPECT_EQ(acPopup->AutoScrollTimeSlow(), 150);
  EXPECT_EQ(acPopup->Tree()->Color(), static_cast<TColor>(0xF0E0D0));
  EXPECT_EQ(acPopup->Tree()->DefaultNodeHeight(), 21);
  EXPECT_EQ(acPopup->Tree()->AutoComplete()->Contents(), (TAutoCompleteContents{accCurrentDir, accFileSysDirs}));
  EXPECT_EQ(acPopup->Options(), (TPopupOptions{poEnabled, poSizeable}));
  EXPECT_FALSE(acPopup->Tree()->TreeOptions()->PaintOptions().Contains(toThemeAware));
  EXPECT_EQ(acPopup->ScrollBar()->Options(), TScrollOptions{});
  ASSERT_TRUE(acPopup->OnRollDown);
  bool allow = true;
  acPopup->OnRollDown(acPopup, allow);
  EXPECT_TRUE(rolled);

  TMemoryStream s;
  {
    TWriter w(s);
    w.WriteRootComponent(formA.get());
  }
  s.SetPosition(0);
  auto formB = NewForm();
  TGroveExplorerCombobox& back = *Box(*formB);
  {
    TReader r(s);
    r.ReadRootComponent(formB.get());
  }
  EXPECT_EQ(back.PopupExplorerOptions()->AnimationSpeed(), 120);
  EXPECT_EQ(back.PopupExplorerOptions()->DropDownCount(), 5);
  EXPECT_EQ(back.PopupExplorerOptions()->Indent(), 4);
  EXPECT_EQ(back.PopupExplorerOptions()->ComboBoxStyle(), cbsGveEnhanced);
  EXPECT_EQ(back.PopupExplorerOptions()->Options(), (TPopupOptions{poEnabled, poThemeAware}));
  EXPECT_EQ(back.PopupAutoCompleteOptions()->AutoScrollTimeSlow(), 150);
  EXPECT_EQ(back.PopupAutoCompleteOptions()->Color(), static_cast<TColor>(0xF0E0D0));
  EXPECT_EQ(back.PopupAutoCompleteOptions()->DefaultNodeHeight(), 21);
  EXPECT_EQ(back.PopupAutoCompleteOptions()->Contents(), (TAutoCompleteContents{accCurrentDir, accFileSysDirs}));
  EXPECT_EQ(back.PopupAutoCompleteOptions()->Options(), (TPopupOptions{poEnabled, poSizeable}));

  // An older stream's "AlwaysShow" is read and dropped.
  TMemoryStream old;
  {
    TWriter w(old);
    w.WriteSignature();
    w.WriteStr("TForm");
    w.WriteStr("");
    w.WriteListEnd();
    w.WriteStr("TGroveExplorerCombobox");
    w.WriteStr("Combo1");
    w.WriteStr("PopupAutoCompleteOptions.AlwaysShow");
    w.WriteBoolean(true);
    w.WriteStr("PopupAutoCompleteOptions.DropDownCount");
    w.WriteInteger(3);
    w.WriteListEnd();
    w.WriteListEnd();
    w.WriteListEnd();
  }
  old.SetPosition(0);
  auto legacy = NewForm();
  TReader r(old);
  EXPECT_NO_THROW(r.ReadRootComponent(legacy.get()));
  EXPECT_EQ(Box(*legacy)->PopupAutoCompleteOptions()->DropDownCount(), 3);
}

// A popup that notes what the screen shows after each strip of its slide: the popup's
// bottom edge on the strip's last row, what lay there before on the row below it.
class TWatchedSlide : public TPopupAutoCompleteDropDown {
public:
  using TPopupAutoCompleteDropDown::TPopupAutoCompleteDropDown;
  struct Seen {
    int part;
    COLORREF lastRow, below;
  };
  std::vector<Seen> seen;
  std::vector<COLORREF> lastStrip;  // the screen over the popup after the last strip

protected:
  void SlideWait(int Step) override {
    const int part = Height() * Step / 16, x = Left() + Width() / 2;
    HDC screen = GetDC(nullptr);
    seen.push_back({part, GetPixel(screen, x, Top() + part - 1), GetPixel(screen, x, Top() + part)});
    if (Step == 16)
      for (int y = 0; y < Height(); ++y)
        for (int x2 = 0; x2 < Width(); ++x2) lastStrip.push_back(GetPixel(screen, Left() + x2, Top() + y));
    ReleaseDC(nullptr, screen);
  }
};

int gScreenMismatches = -1, gSlideMismatches = -1;
const std::vector<COLORREF>* gLastStrip = nullptr;

void CompareScreenAndClose(HWND hwnd, UINT, UINT_PTR id, DWORD) {
  KillTimer(hwnd, id);
  windriver::Pump();
  HBITMAP own = windriver::Capture(hwnd);
  RECT r{};
  GetWindowRect(hwnd, &r);
  HDC screen = GetDC(nullptr);
  gScreenMismatches = gSlideMismatches = 0;
  const int w = r.right - r.left;
  for (int y = 0; y < r.bottom - r.top; ++y)
    for (int x = 0; x < w; ++x) {
      const COLORREF c = PixelOf(own, x, y);
      gScreenMismatches += GetPixel(screen, r.left + x, r.top + y) != c;
      const auto i = static_cast<std::size_t>(y * w + x);
      gSlideMismatches += i >= gLastStrip->size() || (*gLastStrip)[i] != c;
    }
  ReleaseDC(nullptr, screen);
  DeleteObject(own);
  PostMessage(hwnd, WM_KEYDOWN, VK_ESCAPE, 0);
}

// Animated without regard to the system's setting, the popup slides open on the screen in
// 16 growing strips from its top edge, and once open the screen shows exactly the popup
// (no strip is left over it). Respecting the system's setting (off here) it just opens.
TEST_F(DropDown, AnAnimatedPopupSlidesOpenOnTheScreen) {
  TWatchedSlide popup(nullptr);
  popup.SetOptions({poEnabled, poAnimated, poSizeable});
  popup.SetAnimationSpeed(32);
  popup.OnAutoCompleteUpdateList = [](TObject*, const std::u16string&, GroveWideStrings::TWideStringList* list,
                                      bool& handled) {
    for (const char16_t* entry : {u"/music", u"/zeta"}) list->Add(entry);
    handled = true;
  };
  popup.Tree()->UpdateList(u"/");
  gLastStrip = &popup.lastStrip;
  SetTimer(popup.Handle(), 80, 30, CompareScreenAndClose);
  popup.RollDown(edit, nullptr, nullptr);
  ASSERT_EQ(popup.seen.size(), 16u);
  const COLORREF edge = GetSysColor(COLOR_WINDOWFRAME);
  for (std::size_t i = 0; i < popup.seen.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(popup.seen[i].part, popup.Height() * static_cast<int>(i + 1) / 16);
    EXPECT_EQ(popup.seen[i].lastRow, edge);
    if (i + 1 < popup.seen.size()) {
      EXPECT_NE(popup.seen[i].below, edge);
    }
  }
  EXPECT_EQ(gScreenMismatches, 0);
  EXPECT_EQ(gSlideMismatches, 0);  // the slide showed the popup's own picture
  TWatchedSlide plain(nullptr);
  plain.SetOptions({poEnabled, poAnimated, poRespectSysAnimationFlag});
  plain.SetAnimationSpeed(32);
  windriver::KeyDown(edit->Handle(), VK_ESCAPE);
  plain.RollDown(edit, nullptr, nullptr);
  EXPECT_TRUE(plain.seen.empty());
}

}  // namespace drop_down_test
