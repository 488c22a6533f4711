// The About box as the About command shows it: its texts and look, the link opened by the
// shell (recorded through $TAGVANE_OPENER), and Enter, Escape and the OK button closing it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "app/form_about.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/WindowDriver.h"
#include "tests/platform/gui/Golden.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

class About : public ::testing::Test {
protected:
  void TearDown() override {
    SetDialogAnswerer({});
    windriver::Pump();
  }
  // Runs the About command, handing its window to Act, and gives the modal result.
  template <class F>
  int Run(F Act) {
    SetDialogAnswerer([&](TCustomForm& d) -> int {
      auto& about = dynamic_cast<TFormAbout&>(d);
      windriver::Pump();
      Act(about);
      windriver::Pump();
      return about.ModalResult();
    });
    return ExecuteAbout();
  }
  static POINT Centre(TControl* c) {
    const RECT r = c->BoundsRect();
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
};

// The text a recording opener was given; it runs detached, so wait for it a while.
std::string Opened(const fs::path& Out) {
  for (int i = 0; i < 6000 && !fs::exists(Out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return fs::exists(Out) ? testsupport::ReadAll(Out) : std::string("<nothing>");
}

}  // namespace

TEST_F(About, TextsAndLook) {
  const int result = Run([](TFormAbout& f) {
    EXPECT_EQ(f.Caption(), "About");
    EXPECT_EQ(f.LabelName->Caption(), "Norlith Tagvane 2");
    EXPECT_EQ(f.LabelBuild->Caption(), "Build: 020 ( 05 Jan 2004 )");
    EXPECT_EQ(f.LabelHomepage->Caption(), "Homepage:");
    EXPECT_EQ(f.label_homepage->Caption(), TAGVANE_HOMEPAGE);
    EXPECT_TRUE(f.KeyPreview());
    EXPECT_EQ(f.BorderStyle(), bsDialog);
    EXPECT_EQ(f.ButtonOK->Caption(), "OK");
    // The name sits on the gradient heading, the link beside "Homepage:".
    const RECT heading = f.FxGradient1->BoundsRect();
    EXPECT_TRUE(PtInRect(&heading, POINT{f.LabelName->Left(), f.LabelName->Top()}));
    EXPECT_EQ(f.label_homepage->Top(), f.LabelHomepage->Top());
    EXPECT_GT(f.label_homepage->Left(), f.LabelHomepage->Left() + f.LabelHomepage->Width());
    HBITMAP shot = windriver::Capture(f.Handle());
    EXPECT_TRUE(goldens::Matches(shot, "app_about", 64, 300));
    DeleteObject(shot);
    windriver::Click(f.ButtonOK->Handle(), POINT{10, 10});
  });
  EXPECT_EQ(result, mrOk);
  // The address is a reserved, never-resolving name: the product has no site.
  const std::string home = TAGVANE_HOMEPAGE;
  EXPECT_NE(home.find(".invalid/"), std::string::npos);
}

TEST_F(About, KeysClose) {
  EXPECT_EQ(Run([](TFormAbout& f) { windriver::PressKey(f.ButtonOK->Handle(), VK_RETURN); }), mrOk);
  EXPECT_EQ(Run([](TFormAbout& f) { windriver::PressKey(f.ButtonOK->Handle(), VK_ESCAPE); }), mrCancel);
  // The keys count wherever the focus is, also on the window itself.
  EXPECT_EQ(Run([](TFormAbout& f) { windriver::PressKey(f.Handle(), VK_ESCAPE); }), mrCancel);
}

TEST(AboutAddress, OnlyARealAddressIsOne) {
  struct Case {
    const char* link;
    bool real;
  };
  for (const Case& c :
       {Case{TAGVANE_HOMEPAGE, false}, Case{"https://tagvane.norlith.INVALID./", false},
        Case{"http://user@x.invalid:8080/a", false}, Case{"https://invalid/", false},
        Case{"mailto:suggestions@tagvane.norlith.invalid?subject=x", false}, Case{"mailto:nobody", false},
        Case{"", false}, Case{"https://", false}, Case{"https://example.org/x?y=1", true},
        Case{"https://invalid.example.org/", true}, Case{"https://example.org/page.invalid", true},
        Case{"mailto:a@example.org", true}, Case{"mailto:?subject=Take%20a%20look", true}})
    EXPECT_EQ(IsRealAddress(c.link), c.real) << c.link;
}

TEST_F(About, TheLinkOpensInTheBrowser) {
  testsupport::TempDir dir;
  const fs::path out = dir.path() / "opened.txt", script = dir.path() / "opener.sh";
  testsupport::WriteAll(script,
                        "#!/bin/sh\nprintf '%s' \"$1\" > '" + out.string() + ".part'\nmv '" + out.string() +
                            ".part' '" + out.string() + "'\n");
  fs::permissions(script, fs::perms::owner_all);
  testsupport::ScopedEnv opener("TAGVANE_OPENER", script.string());
  // The product's home page is no real address: plain text, and a click opens nothing.
  const int result = Run([&](TFormAbout& f) {
    EXPECT_EQ(f.label_homepage->Font()->Style(), TFontStyles());
    EXPECT_EQ(f.label_homepage->Font()->Color(), clWindowText);
    EXPECT_EQ(f.label_homepage->Cursor(), crDefault);
    windriver::Click(f.Handle(), Centre(f.label_homepage));
    windriver::Pump();
    EXPECT_FALSE(f.OpenLink(f.label_homepage->Caption()));
    // The window stays until it is closed.
    EXPECT_TRUE(f.Visible());
    EXPECT_EQ(f.ModalResult(), mrNone);
    windriver::PressKey(f.Handle(), VK_ESCAPE);
  });
  EXPECT_EQ(result, mrCancel);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(fs::exists(out));
  // A real address is a link: underlined, blue, the hand; a click hands it to the desktop's
  // opener as given.
  TFormAbout about(nullptr);
  about.SetInfo("N", "1", "https://example.org/x?y=1", "today");
  EXPECT_EQ(about.LabelBuild->Caption(), "Build: 1 ( today )");
  EXPECT_EQ(about.label_homepage->Font()->Style(), FontStyle(fsUnderline));
  EXPECT_EQ(about.label_homepage->Font()->Color(), clBlue);
  EXPECT_EQ(about.label_homepage->Cursor(), crHandPoint);
  about.Show();
  windriver::Pump();
  windriver::Click(about.Handle(), Centre(about.label_homepage));
  windriver::Pump();
  EXPECT_EQ(Opened(out), "https://example.org/x?y=1");
  about.Hide();
}
