// Drop-down windows: placement against the screen's edges, the popup loop (Escape, Enter,
// a swallowed outside click), the size grip with persistent sizing, and the explorer
// popup's classic listing of the desktop's first levels and the path to the target.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/WindowDriver.h"
#include "shell/GroveDropDownWnd.h"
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

}  // namespace drop_down_test
