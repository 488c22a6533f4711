// The Toolbars menu with the three player bars: the listed bars in component order, a click
// hides and shows each one, and the player bars go dark while an operation runs.
#include <utility>

#include "app/form_main.h"
#include "platform/gui/ActnList.h"
#include "tests/app/MainWindowSupport.h"
#include "toolbars/DkSplit.h"
#include "toolbars/TbrItem.h"
#include "toolbars/TbrToolWindow.h"
#include "toolbars/TbrToolbar.h"
#include "platform/gui/WindowDriver.h"

namespace toolbars_test {

using namespace maintest;

TEST_F(MainWindowTest, TheToolbarsMenuListsTheTenBarsAndTogglesEach) {
  TMainRun run;
  run.Start();
  TFormMain& f = *run;
  f.BuildToolbarsMenu();
  const std::vector<std::string> captions = Captions(f.TBS_Toolbars);
  ASSERT_EQ(captions,
            (std::vector<std::string>{"Address", "View (Types, Structure, Columns, Panels)", "Filter", "Select / Edit",
                                      "Types (buttons)", "Tools", "Playlist tools", "Custom Player Control",
                                      "Winamp Control", "Types (tabs)", "Show / Hide Viewer - Editor"}));
  for (TTbrToolbar* bar : {f.TTB_Playlist, f.TTB_Player, f.TTB_PlayerWinamp}) EXPECT_EQ(bar->Tag(), 5);
  // Each bar item shows or hides its bar, and the next click puts it back (the type
  // buttons start hidden beside the type tabs).
  for (size_t i = 0; i + 1 < captions.size(); ++i) {
    TControl* bar = nullptr;
    for (int c = 0; c < f.ComponentCount(); ++c)
      if (auto* window = dynamic_cast<TTbrCustomDockableWindow*>(f.Components(c));
          window && window->Caption() == captions[i])
        bar = window;
    ASSERT_TRUE(bar) << captions[i];
    const bool shown = captions[i] != "Types (buttons)";
    ASSERT_EQ(bar->Visible(), shown) << captions[i];
    f.BuildToolbarsMenu();
    f.TBS_Toolbars->GetItem(static_cast<int>(i))->Click();
    EXPECT_EQ(bar->Visible(), !shown) << captions[i];
    f.BuildToolbarsMenu();
    EXPECT_EQ(f.TBS_Toolbars->GetItem(static_cast<int>(i))->Checked(), !shown) << captions[i];
    f.TBS_Toolbars->GetItem(static_cast<int>(i))->Click();
    EXPECT_EQ(bar->Visible(), shown) << captions[i];
  }
  // The three bars hold the playlist and player actions, and go dark with the main controls.
  EXPECT_EQ(f.TTB_Playlist->Items()->GetItem(0)->Action(), f.act_m3u_Selected_as);
  EXPECT_EQ(f.TTB_Player->Items()->GetItem(1)->Action(), f.act_play_selected);
  EXPECT_EQ(f.TTB_PlayerWinamp->Items()->Count(), 9);
  f.EnableMainControls(false);
  for (TTbrToolbar* bar : {f.TTB_Playlist, f.TTB_Player, f.TTB_PlayerWinamp}) EXPECT_FALSE(bar->Enabled());
  f.EnableMainControls(true);
  for (TTbrToolbar* bar : {f.TTB_Playlist, f.TTB_Player, f.TTB_PlayerWinamp}) EXPECT_TRUE(bar->Enabled());
}

// The Address bar keeps the quick refresh button hidden though it carries the command; the
// tag commands that save and step are one category, the one of the window's navigation.
TEST_F(MainWindowTest, TheAddressBarHidesQuickRefreshAndTheStepCommandsAreNavigation) {
  TMainRun run;
  run.Start();
  TFormMain& f = *run;
  EXPECT_EQ(f.tbiQuickRefresh->Action(), f.actQuickRefresh);
  EXPECT_FALSE(f.tbiQuickRefresh->Visible());
  const std::pair<const char*, const char*> actions[] = {{"actSaveTag", "Save Tag(s)"},
                                                         {"actSave_Prev", "Save and &Prev"},
                                                         {"actSave_Next", "Save and &Next"},
                                                         {"actPrevFile", "P&rev"},
                                                         {"actNextFile", "N&ext"}};
  for (const auto& [name, caption] : actions) {
    auto* a = dynamic_cast<TAction*>(f.FindComponent(name));
    ASSERT_TRUE(a) << name;
    EXPECT_EQ(a->Caption(), caption) << name;
    EXPECT_EQ(a->Category(), "Navigate") << name;
    EXPECT_EQ(a->ShortCut(), TShortCut(0)) << name;
  }
}

// Sized narrower and wider again and again (a restore, a maximise, the user's drag): the
// Address bar keeps its height, the type tabs stay below it, and the panes below the bars
// start where the bars end. The Address bar sizes its folder box to its own new width while
// the bars are placed, which once left every other placing with the row as thick as before
// the change (the tabs over the Address box, the list over the last row of bars).
TEST_F(MainWindowTest, TheBarsKeepTheirRowsAsTheWindowIsSizedAgainAndAgain) {
  TMainRun run;
  run.Start();
  TFormMain& f = *run;
  const int addressHeight = f.tbtPath->Height();
  ASSERT_GT(addressHeight, f.edPath->Height());
  for (int width : {1900, 1000, 1500, 800, 1500, 1000, 1280}) {
    f.SetBounds(0, 0, width, 700);
    windriver::Pump();
    EXPECT_EQ(f.tbtPath->Height(), addressHeight) << width;
    EXPECT_GE(f.tbt_Formats_Tabs->Top(), f.tbtPath->Top() + f.tbtPath->Height()) << width;
    EXPECT_EQ(f.DkSplitter->Top(), f.TBDockUp->Top() + f.TBDockUp->Height()) << width;
  }
}

}  // namespace toolbars_test
