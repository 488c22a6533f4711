// Form persistence: placement written when the form hides and read back when a new
// form with new objects is shown ("a restart"), the stored keys, the edge cases of
// restoring, stored properties, tracking limits, rolling up and staying on top.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "hue/HueFrmPers.h"
#include "hue/HueVCLUtils.h"
#include "platform/gui/WindowDriver.h"

namespace {

// A form with one control, and its persistence component, writing to a settings store.
struct Session {
  explicit Session(THueIniFile& ini, int l = 300, int t = 200, int w = 250, int h = 180) {
    form = std::make_unique<TForm>(nullptr);
    form->SetName("MainWin");
    form->SetBounds(l, t, w, h);
    edit = new TWinControl(form.get());
    edit->SetName("Edit1");
    edit->SetParent(form.get());
    edit->SetBounds(10, 10, 50, 20);
    edit->SetTabStop(true);
    persist = new THueFormPersist(form.get());
    persist->SetStorage(&ini);
    persist->SetStoragePath("\\Forms");
  }
  ~Session() {
    form.reset();
    windriver::Pump();
  }
  std::unique_ptr<TForm> form;
  TWinControl* edit;
  THueFormPersist* persist;
};

int Int(THueIniFile& ini, const std::string& name, int def = -12345) {
  int v;
  ini.ReadInteger("\\Forms\\MainWin", name, def, v);
  return v;
}

TEST(FormPersist, OwnerFormIsFoundUpTheOwnerChain) {
  TForm form(nullptr);
  TComponent holder(&form);
  auto* deep = new TComponent(&holder);
  EXPECT_EQ(GetOwnerForm(deep), &form);
  EXPECT_EQ(GetOwnerForm(&form), &form);
  TComponent lone(nullptr);
  EXPECT_EQ(GetOwnerForm(&lone), nullptr);
  EXPECT_EQ(GetOwnerForm(nullptr), nullptr);
}

TEST(FormPersist, HidingANormalFormWritesItsPlacement) {
  THueIniFile ini;
  Session s(ini, 100, 50, 400, 300);
  EXPECT_EQ(s.persist->Form(), s.form.get());
  s.form->Show();
  s.form->Hide();
  EXPECT_EQ(Int(ini, "State"), 0);
  bool top = true;
  EXPECT_TRUE(ini.ReadBool("\\Forms\\MainWin", "Topmost", true, top));
  EXPECT_FALSE(top);
  EXPECT_EQ(Int(ini, "Width"), 400);
  EXPECT_EQ(Int(ini, "Height"), 300);
  EXPECT_EQ(Int(ini, "Left"), 100);
  EXPECT_EQ(Int(ini, "Top"), 50);
  // Only what the options ask for.
  std::string name;
  EXPECT_FALSE(ini.ReadString("\\Forms\\MainWin", "Active control", "", name));
}

TEST(FormPersist, FormComesBackAtTheSamePlaceSizeAndStateAfterARestart) {
  std::string stored;
  int saves = 0;
  {
    THueIniFile ini;
    Session s(ini, 120, 90, 420, 310);
    s.persist->SetPersistOptions({epoState, epoPosition, epoSize, epoActiveControl});
    s.persist->OnSave = [&](TObject*) { ++saves; };
    s.form->Show();
    s.edit->SetFocus();
    s.form->SetBounds(140, 95, 430, 320);
    s.form->SetWindowState(wsMaximized);
    windriver::Pump();
    s.form->Hide();
    EXPECT_EQ(Int(ini, "State"), 2);
    EXPECT_EQ(Int(ini, "Left"), 140);  // the normal bounds, not the maximised ones
    EXPECT_EQ(Int(ini, "Width"), 430);
    stored = ini.SaveToText();
  }
  EXPECT_GE(saves, 1);

  THueIniFile ini;
  ASSERT_TRUE(ini.LoadFromText(stored));
  Session s(ini);
  s.persist->SetPersistOptions({epoState, epoPosition, epoSize, epoActiveControl});
  int restores = 0;
  s.persist->OnRestore = [&](TObject*) { ++restores; };
  s.form->Show();
  windriver::Pump();
  EXPECT_GE(restores, 1);
  EXPECT_TRUE(IsZoomed(s.form->Handle()));
  EXPECT_EQ(s.form->WindowState(), wsMaximized);
  EXPECT_EQ(s.form->ActiveControl(), s.edit);
  ShowWindow(s.form->Handle(), SW_RESTORE);
  EXPECT_EQ(s.form->Left(), 140);
  EXPECT_EQ(s.form->Top(), 95);
  EXPECT_EQ(s.form->Width(), 430);
  EXPECT_EQ(s.form->Height(), 320);
}

TEST(FormPersist, RestoringSkipsBadValuesAndKeepsTheFormOnTheScreen) {
  THueIniFile ini;
  ini.WriteInteger("\\Forms\\MainWin", "Width", -5);
  ini.WriteInteger("\\Forms\\MainWin", "Height", 200);
  ini.WriteInteger("\\Forms\\MainWin", "Left", 5000);
  ini.WriteInteger("\\Forms\\MainWin", "Top", -3000);
  ini.WriteInteger("\\Forms\\MainWin", "State", 9);
  ini.WriteString("\\Forms\\MainWin", "Active control", "Missing");
  Session s(ini);
  s.edit->SetTabStop(false);  // so the form does not pick it by itself
  s.persist->SetPersistOptions({epoState, epoPosition, epoSize, epoActiveControl});
  s.form->Show();
  windriver::Pump();
  EXPECT_EQ(s.form->Width(), 250);  // a negative width leaves the size
  EXPECT_EQ(s.form->Height(), 180);
  RECT work = Screen->WorkAreaRect();
  EXPECT_EQ(s.form->Left(), work.right - 250);
  EXPECT_EQ(s.form->Top(), work.top);
  EXPECT_EQ(s.form->WindowState(), wsNormal);  // no such state
  EXPECT_EQ(s.form->ActiveControl(), nullptr);

  // A disabled control does not become the active one.
  s.form->Hide();
  ini.WriteString("\\Forms\\MainWin", "Active control", "Edit1");
  s.edit->SetEnabled(false);
  s.form->Show();
  EXPECT_NE(s.form->ActiveControl(), s.edit);
}

TEST(FormPersist, StoredPropertiesFollowTheTreeAndTheTreeStreamsWithTheForm) {
  std::string stored;
  {
    THueIniFile ini;
    Session s(ini);
    s.persist->SetPersistOptions({epoProperties});
    THueMTreeItem* edit = s.persist->AddStoredProp(nullptr, 0, "Edit1");
    s.persist->AddStoredProp(edit, 1, "Caption");
    s.persist->AddStoredProp(edit, 1, "Tag");
    s.persist->AddStoredProp(nullptr, 0, "NoSuchComponent");
    s.edit->SetCaption("Remembered");
    s.edit->SetTag(77);
    s.form->Show();
    s.form->Hide();
    std::string caption;
    EXPECT_TRUE(ini.ReadString("\\Forms\\MainWin\\Edit1", "Caption", "", caption));
    EXPECT_EQ(caption, "Remembered");
    EXPECT_FALSE(ini.KeyExists("\\Forms\\MainWin\\NoSuchComponent"));
    stored = ini.SaveToText();

    // The tree itself travels in the form stream as "PropsToStore".
    TMemoryStream ms;
    TWriter w(ms);
    w.WriteRootComponent(s.persist);
    ms.SetPosition(0);
    THueFormPersist copy(s.form.get());
    TReader r(ms);
    r.ReadRootComponent(&copy);
    ASSERT_EQ(copy.PropsTree()->Count(), 4);
    auto* d = static_cast<THuePropData*>(copy.PropsTree()->Root()->Child(0)->Child(1)->Data);
    EXPECT_EQ(d->Name, "Tag");
    EXPECT_EQ(d->Kind, 1);
  }
  THueIniFile ini;
  ASSERT_TRUE(ini.LoadFromText(stored));
  Session s(ini);
  s.persist->SetPersistOptions({epoProperties});
  THueMTreeItem* edit = s.persist->AddStoredProp(nullptr, 0, "Edit1");
  s.persist->AddStoredProp(edit, 1, "Caption");
  s.persist->AddStoredProp(edit, 1, "Tag");
  s.form->Show();
  EXPECT_EQ(s.edit->Caption(), "Remembered");
  EXPECT_EQ(s.edit->Tag(), 77);
}

TEST(FormPersist, TrackingLimitsRollingUpAndStayingOnTop) {
  THueIniFile ini;
  Session s(ini);
  s.persist->MinMaxInfo()->MinTrackX = 200;
  s.persist->MinMaxInfo()->MaxTrackY = 400;
  s.form->Show();
  MINMAXINFO mmi{};
  mmi.ptMaxTrackSize = POINT{9999, 9999};
  SendMessageW(s.form->Handle(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
  EXPECT_EQ(mmi.ptMinTrackSize.x, 200);
  EXPECT_EQ(mmi.ptMaxTrackSize.y, 400);
  EXPECT_EQ(mmi.ptMaxTrackSize.x, 9999);  // 0 leaves the system's value

  // Rolled up to the caption (the window system keeps its own minimum height).
  s.persist->SetFlipped(true);
  int caption = GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYFRAME) - 1;
  EXPECT_GE(s.form->Height(), caption);
  EXPECT_LE(s.form->Height(), caption + 1);
  s.persist->SetFlipped(false);
  EXPECT_EQ(s.form->Height(), 180);

  s.persist->SetTopMost(true);
  EXPECT_TRUE(GetWindowLongPtrW(s.form->Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST);
  // The application's deactivation is kept from it while a stay-on-top form shows;
  // the form hears of it later through the posted notification.
  int deactivations = 0;
  Application->OnDeactivate = [&](TObject*) { ++deactivations; };
  SendMessageW(Application->Handle(), WM_ACTIVATEAPP, FALSE, 0);
  EXPECT_EQ(deactivations, 0);
  windriver::Pump();
  EXPECT_EQ(deactivations, 1);
  Application->OnDeactivate = nullptr;
  s.persist->SetTopMost(false);
  EXPECT_FALSE(GetWindowLongPtrW(s.form->Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST);
}

}  // namespace
