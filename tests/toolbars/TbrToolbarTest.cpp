// The toolbar: its size when empty, keyboard entry, shortcuts through the main window,
// the chevron's popup, control items, floating sizing between wrapping widths, measuring
// for another place, pictures of the chevrons and bars, and a main-window-like top
// saved and restored.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/core/Registry.h"
#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/WindowDriver.h"
#include "tests/platform/gui/Golden.h"
#include "tests/support/TestSupport.h"
#include "tests/toolbars/TbrViewSupport.h"
#include "toolbars/TbrPopup.h"
#include "toolbars/TbrToolWindow.h"
#include "toolbars/TbrToolbar.h"

namespace {

struct ToolbarFixture : ::testing::Test {
  TForm form{nullptr};
  TTbrDock* top = nullptr;
  std::vector<std::string> clicks;
  UINT_PTR timer = 0;
  void SetUp() override {
    form.SetBounds(100, 100, 600, 300);
    top = new TTbrDock(&form);
    top->SetParent(&form);
    form.Show();
    SetActiveWindow(form.Handle());
    windriver::Pump();
  }
  void TearDown() override {
    gSteps.clear();
    if (timer) KillTimer(nullptr, timer);
  }
  TTbrToolbar* Bar(TWinControl* On) {
    auto* b = new TTbrToolbar(&form);
    b->SetParent(On);
    windriver::Pump();
    return b;
  }
  TTbrItem* Button(TTbrCustomItem* Into, const std::string& Caption) {
    auto* i = new TTbrItem(nullptr);
    i->SetCaption(Caption);
    i->SetOnClick([this, Caption](TObject*) { clicks.push_back(Caption); });
    Into->Add(i);
    return i;
  }
  TTbrSubmenuItem* Menu(TTbrCustomItem* Into, const std::string& Caption) {
    auto* m = new TTbrSubmenuItem(nullptr);
    m->SetCaption(Caption);
    Into->Add(m);
    return m;
  }
};

TEST_F(ToolbarFixture, AnEmptyBarIs23By22PlusItsFrame) {
  TTbrToolbar* loose = Bar(&form);
  EXPECT_EQ(loose->Width(), 23);
  EXPECT_EQ(loose->Height(), 22);
  EXPECT_EQ(loose->Color(), clBtnFace);
  EXPECT_FALSE(loose->DockableWindowStyles.Contains(dwsResizeFromCorners));
  EXPECT_FALSE(loose->DockableWindowStyles.Contains(dwsConfineCursor));
  TTbrToolbar* docked = Bar(top);
  const POINT nc = docked->GetDockedNCSize();
  EXPECT_EQ(docked->Width(), 23 + nc.x);
  EXPECT_EQ(docked->Height(), 22 + nc.y);
}

}  // namespace
