/*
 * Checks that the wide edit control and the wide text helpers keep UTF-16 text intact, including
 * pairs and lone surrogates that 8-bit text cannot carry. The edit tests share a small form
 * fixture and let queued window messages run with windriver::Pump before they look at results that
 * depend on them. The remaining tests cover the default font name, wide text on other controls and
 * the comparison of texts.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/core/Process.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/WindowDriver.h"
#include "shell/GroveUnicodeControls.h"

namespace {

using namespace GroveUnicodeControls;

TEST(WideEdit, DefaultFontNameFollowsTheSystemVersion) {
  struct Case {
    DWORD platform, major;
    const char* name;
  } cases[] = {{VER_PLATFORM_WIN32_NT, 5, "MS Shell Dlg 2"},
               {VER_PLATFORM_WIN32_NT, 6, "MS Shell Dlg 2"},
               {VER_PLATFORM_WIN32_NT, 4, "MS Shell Dlg"},
               {VER_PLATFORM_WIN32_WINDOWS, 4, "MS Shell Dlg"}};
  for (const Case& c : cases) EXPECT_EQ(DefaultFontNameFor(c.platform, c.major), c.name);
  // The platform reports NT 5.1: every font made without a name takes the module's choice.
  EXPECT_EQ(DefaultFontName(), "MS Shell Dlg 2");
  TFont font;
  EXPECT_EQ(font.Name(), "MS Shell Dlg 2");
  TForm form(nullptr);
  EXPECT_EQ(form.Font()->Name(), "MS Shell Dlg 2");
}

// Non-BMP characters, Cyrillic and an unpaired surrogate, which a trip through 8-bit text
// would turn into U+FFFD.
const std::u16string kWide = u"\U0001D11E \u043C\u0438\u0440 \xD800 \U0001F600";

// edit is a plain pointer to a control created with the form as its owner; the fixture never
// deletes it, and it must not be used once form is gone.
struct EditForm {
  EditForm() {
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(40, 40, 300, 100);
    edit = new TCustomWideEdit(form.get());
    edit->SetParent(form.get());
    edit->SetBounds(10, 10, 250, 24);
  }
  void Show() {
    form->Show();
    windriver::Pump();
  }
  std::unique_ptr<TForm> form;
  TCustomWideEdit* edit;
};

TEST(WideEdit, KeepsUtf16TextBeforeAndAcrossItsWindows) {
  EditForm f;
  f.edit->SetText(kWide);  // no window yet
  EXPECT_EQ(f.edit->GetText(), kWide);
  f.Show();
  ASSERT_TRUE(f.edit->HandleAllocated());
  EXPECT_EQ(f.edit->GetText(), kWide);
  // The added "!" tells the newest text from the one set before the first window, so a stale copy
  // restored by RecreateWnd would fail.
  f.edit->SetText(kWide + u"!");
  f.edit->RecreateWnd();
  EXPECT_EQ(f.edit->GetText(), kWide + u"!");
  EXPECT_EQ(WideGetWindowText(f.edit), kWide + u"!");
}

TEST(WideEdit, TypedNonBmpTextAndPostedSelection) {
  EditForm f;
  f.Show();
  f.edit->SetFocus();
  windriver::Type(f.edit->Handle(), u"a\U0001D11E\u03A9");
  windriver::Pump();
  EXPECT_EQ(f.edit->GetText(), u"a\U0001D11E\u03A9");
  // The selection is posted: nothing changes until the queue is pumped. Units are UTF-16.
  f.edit->SetSelStart(0);
  // The arguments are a start and an end, not a length: 1 to 3 covers the two units of U+1D11E
  // after the "a", hence SelStart 1 and SelLength 2.
  f.edit->PostSelection(1, 3);
  EXPECT_EQ(f.edit->SelLength(), 0);
  windriver::Pump();
  EXPECT_EQ(f.edit->SelStart(), 1);
  EXPECT_EQ(f.edit->SelLength(), 2);
  EXPECT_EQ(f.edit->SelText(), "\U0001D11E");
}

TEST(WideEdit, WideTextCallsOnOtherControls) {
  TForm form(nullptr);
  form.SetBounds(40, 40, 300, 100);
  auto* label = new TLabel(&form);
  label->SetParent(&form);
  auto* panel = new TPanel(&form);
  panel->SetParent(&form);
  form.Show();
  windriver::Pump();
  WideSetWindowText(label, u"\u041C\u0438\u0440 \U0001F600");
  // Caption is 8-bit text in UTF-8: U+041C becomes the bytes D0 9C, and the emoji becomes four
  // bytes.
  EXPECT_EQ(label->Caption(), "\xD0\x9C\xD0\xB8\xD1\x80 \xF0\x9F\x98\x80");
  EXPECT_EQ(WideGetWindowText(label), u"\u041C\u0438\u0440 \U0001F600");
  int changes = 0;
  auto old = panel->WindowProc;
  panel->WindowProc = [&changes, old](TMessage& m) {
    if (m.Msg == CM_TEXTCHANGED) ++changes;
    old(m);
  };
  WideSetWindowText(panel, u"\u03A9 \xDC00");
  WideSetWindowText(panel, u"\u03A9 \xDC00");  // unchanged: no second notification
  EXPECT_EQ(WideGetWindowText(panel), u"\u03A9 \xDC00");
  EXPECT_EQ(changes, 1);
  // The hook holds a reference to changes, which is destroyed before form because it was declared
  // later; a message sent while the form goes down must not reach it.
  panel->WindowProc = old;
}

TEST(WideEdit, WideTextCompareUsesTheUserLocale) {
  // Plain code unit order would fail here: "a" (0x61) must come before "B" (0x42), and U+00E9
  // before "f" (0x66).
  struct Case {
    std::u16string a, b;
    int sign;
  } cases[] = {{u"a", u"B", -1}, {u"b", u"A", 1}, {u"\u00E9", u"f", -1}, {u"x", u"x", 0}, {u"", u"a", -1}};
  for (const Case& c : cases) {
    int r = WideTextCompare(c.a, c.b);
    // Only the sign of the result is compared, since its size is not part of the check.
    EXPECT_EQ((r > 0) - (r < 0), c.sign);
    EXPECT_EQ(WideTextEqual(c.a, c.b), c.sign == 0);
  }
}

}  // namespace
