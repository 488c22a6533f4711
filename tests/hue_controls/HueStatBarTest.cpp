/*
 * Checks the status bar: the layout of its panels, when it paints, hosted controls, dragging, the
 * size grip, hints and themed drawing. Most tests build a shown form with a bar that counts its
 * paints, add panels, and then leave simple mode, which the bar refuses while it has no panels.
 * Layout follows from the panel widths, a gap of two pixels after a panel and a last visible panel
 * that stretches. Painting tests depend on a change showing at once unless it is made between
 * BeginUpdate and EndUpdate. Tests that alter hint pauses or the theme provider set them back at
 * their end.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hue/controls/HueHintWnd.h"
#include "hue/controls/HueImgFrm.h"
#include "hue/controls/HueStatBar.h"
#include "platform/core/CodePages.h"
#include "platform/core/Threads.h"
#include "platform/gui/WindowDriver.h"
#include "tests/platform/gui/Golden.h"

namespace {

class TCountingStatusBar : public THueStatusBar {
public:
  using THueStatusBar::THueStatusBar;
  int paints = 0;

protected:
  // Counts first and then lets the real bar paint, so the pixels are the same as without the
  // counter.
  void Paint() override {
    ++paints;
    THueStatusBar::Paint();
  }
};

struct BarForm {
  BarForm() {
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(40, 40, 700, 120);
    bar = new TCountingStatusBar(form.get());
    bar->SetParent(form.get());
    form->Show();
    windriver::Pump();
  }
  // The panel belongs to the bar's collection; the returned pointer is for the test's use and must
  // not be deleted. Width and text are set outside an update, so each change may paint.
  THueStatusPanel* Add(int width, const std::u16string& text = u"") {
    THueStatusPanel* p = bar->Panels()->Add();
    p->SetWidth(width);
    p->SetText(text);
    return p;
  }
  std::unique_ptr<TForm> form;
  TCountingStatusBar* bar;
};

// The main window's bar: four panels, three of them HTML with a picture and a size.
void MainWindowBar(BarForm& f, TBitmap& picture) {
  f.bar->SetBevel(epbNone);
  f.bar->ResizablePanels = false;
  // The handler lends out the caller's bitmap by address and leaves image as it was for other
  // sources. The name "1" is the one in the second panel's img tag.
  f.bar->OnHTMLImageNeeded = [&picture](TObject*, const std::u16string& src, TBitmap*& image) {
    if (src == u"1") image = &picture;
  };
  const int widths[] = {180, 220, 220, 80};
  for (int i = 0; i < 4; ++i) {
    // The first panel starts empty and the others get their index as text: for i = 2, the
    // character '0' + 2 gives "2".
    THueStatusPanel* p = f.Add(widths[i], i ? std::u16string(1, static_cast<char16_t>(u'0' + i)) : u"");
    p->IsHTML = i < 3;
    // Marks the first and last panels as resizable, but ResizablePanels is off for the whole bar.
    p->Resizable = i != 1 && i != 2;
  }
  // This has to follow the loop: a bar without panels stays in simple mode whatever is asked.
  f.bar->SetSimplePanel(false);
}

// Writes four texts as one update, so the bar paints once for them. With selected = 12 and total =
// 340, the first panel reads 12 / 340 and the third 36:05.
void WriteMainWindowTexts(THueStatusPanels* panels, int selected, int total, int kb) {
  panels->BeginUpdate();
  panels->Items(0)->SetText(u"Selected: <b>" + AnsiToWide(std::to_string(selected)) + u"</b> / <b>" +
                            AnsiToWide(std::to_string(total)) + u"</b>");
  panels->Items(1)->SetText(u"<img src=\"1\"> <b>" + AnsiToWide(std::to_string(kb)) + u"</b> Kb");
  panels->Items(2)->SetText(u"Time: <b>" + AnsiToWide(std::to_string(selected * 3)) + u":05</b>");
  panels->Items(3)->SetText(u"Ready");
  panels->EndUpdate();
}

TEST(HueStatusBar, MainWindowBarGolden) {
  BarForm f;
  TBitmap picture;
  picture.SetSize(12, 12);
  HDC dc = picture.Canvas()->Handle();
  RECT all{0, 0, 12, 12};
  // FillRect copies the colour into the bitmap, so the brush can go right after it.
  HBRUSH green = CreateSolidBrush(RGB(0, 128, 0));
  FillRect(dc, &all, green);
  DeleteObject(green);
  ::SetPixel(dc, 0, 11, RGB(255, 0, 255));
  MainWindowBar(f, picture);
  WriteMainWindowTexts(f.bar->Panels(), 12, 340, 5120);
  HBITMAP shot = windriver::Capture(f.bar->Handle());
  ASSERT_TRUE(shot);
  EXPECT_TRUE(goldens::Matches(shot, "hue_status_bar_main", 8, 60));
  DeleteObject(shot);
}

TEST(HueStatusBar, PanelGeometry) {
  BarForm f;
  THueStatusPanel* a = f.Add(180);
  THueStatusPanel* b = f.Add(220);
  THueStatusPanel* c = f.Add(50);
  f.bar->SetSimplePanel(false);
  const int cw = f.bar->ClientWidth(), ch = f.bar->ClientHeight();
  // lastRight is where the stretched last panel ends, and inset is how far PanelRect lies inside
  // the panel's edges. With a bevel both give up 2 pixels: the second panel spans 182 to 402, but
  // its rectangle runs from 184 to 400.
  struct Case {
    THueStatusPanelBevel bevel;
    int lastRight;
    int inset;
  };
  for (const Case k : {Case{epbNone, cw, 0}, Case{epbLowered, cw - 2, 2}, Case{epbRaised, cw - 2, 2}}) {
    f.bar->SetBevel(k.bevel);
    EXPECT_EQ(a->PanelLeft(), 0);
    EXPECT_EQ(a->PanelRight(), 180);
    EXPECT_EQ(b->PanelLeft(), 182);  // a gap of two
    EXPECT_EQ(b->PanelRight(), 402);
    EXPECT_EQ(c->PanelLeft(), 404);
    EXPECT_EQ(c->PanelRight(), k.lastRight);  // the last one stretches
    const RECT r = b->PanelRect();
    EXPECT_EQ(r.left, 182 + k.inset);
    EXPECT_EQ(r.top, k.inset);
    EXPECT_EQ(r.right, 402 - k.inset);
    EXPECT_EQ(r.bottom, ch - k.inset);
  }
  f.bar->SetBevel(epbNone);
  // The right edge counts as part of the panel, so 180 is still the first one and the gap is left
  // with the single column 181.
  EXPECT_EQ(f.bar->GetPanelAt(POINT{180, 5}), a);
  EXPECT_EQ(f.bar->GetPanelAt(POINT{181, 5}), nullptr);  // the gap: the resize handle
  EXPECT_EQ(f.bar->GetPanelAt(POINT{182, 5}), b);

  // Hiding the last panel makes the one before it stretch; a hidden panel keeps its gap.
  c->SetVisible(false);
  EXPECT_EQ(b->PanelRight(), cw);
  b->SetVisible(false);
  EXPECT_EQ(a->PanelRight(), cw);
  // The first panel now ends at cw. The hidden second one has no width but keeps its gap, so the
  // third starts at cw + 2 + 2.
  EXPECT_EQ(c->PanelLeft(), cw + 4);
  f.bar->SetSimplePanel(true);
  // The panels still exist, but in simple mode a point finds none of them.
  EXPECT_EQ(f.bar->GetPanelAt(POINT{5, 5}), nullptr);
}

TEST(HueStatusBar, WritesInsideAnUpdatePaintOnceAtTheEnd) {
  BarForm f;
  TBitmap picture;
  picture.SetSize(4, 4);
  MainWindowBar(f, picture);
  windriver::Pump();
  // Set to zero after the pump, so paints caused by building the bar are not counted.
  f.bar->paints = 0;
  f.bar->Panels()->BeginUpdate();
  f.bar->Panels()->Items(0)->SetText(u"Selected: <b>1</b>");
  f.bar->Panels()->Items(3)->SetText(u"hint");
  f.bar->Panels()->Items(2)->SetWidth(100);
  EXPECT_EQ(f.bar->paints, 0);
  f.bar->Panels()->EndUpdate();
  EXPECT_EQ(f.bar->paints, 1);  // at once, not at the next pump
  windriver::Pump();
  EXPECT_EQ(f.bar->paints, 1);

  // A single change paints at once; the same text again does nothing.
  f.bar->Panels()->Items(3)->SetText(u"other");
  // A lower bound, as one text change may paint more than once. The exact count is taken after the
  // next pump and used for the check that equal text paints nothing.
  EXPECT_GE(f.bar->paints, 2);
  windriver::Pump();
  const int n = f.bar->paints;
  f.bar->Panels()->Items(3)->SetText(u"other");
  windriver::Pump();
  EXPECT_EQ(f.bar->paints, n);
}

TEST(HueStatusBar, ControlInsideATextPanelIsShownInset) {
  BarForm f;
  f.Add(100);
  THueStatusPanel* p = f.Add(160);
  f.Add(20);
  f.bar->SetSimplePanel(false);
  f.bar->SetBevel(epbNone);
  // The control starts out on the form. SetControl must move it to the bar, since its bounds are
  // then measured in the bar's client area.
  auto* ctl = new TCustomControl(f.form.get());
  ctl->SetParent(f.form.get());
  ctl->SetBounds(0, 0, 10, 10);
  p->SetControl(ctl);
  EXPECT_EQ(ctl->Parent(), f.bar);
  EXPECT_TRUE(ctl->Visible());
  RECT r = p->PanelRect();
  // The bar has no bevel, so the panel's rectangle runs from 100 + 2 = 102 to 262. The panel's own
  // bevel takes 2 more on each side, which puts the control at 104 to 260.
  InflateRect(&r, -2, -2);
  EXPECT_EQ(ctl->BoundsRect().left, r.left);
  EXPECT_EQ(ctl->BoundsRect().top, r.top);
  EXPECT_EQ(ctl->BoundsRect().right, r.right);
  EXPECT_EQ(ctl->BoundsRect().bottom, r.bottom);
  p->SetBevel(epbNone);
  // Lays the control out again, now that the panel has no bevel to keep clear of.
  p->UpdateControl();
  EXPECT_EQ(ctl->BoundsRect().left, p->PanelRect().left);
  // Simple mode hides it; a destroyed control leaves the panel.
  f.bar->SetSimplePanel(true);
  EXPECT_FALSE(ctl->Visible());
  // The panel must drop its pointer when the control dies, or later layout would use freed memory.
  delete ctl;
  EXPECT_EQ(p->Control(), nullptr);
}

TEST(HueStatusBar, DraggingTheGapResizesThePanel) {
  BarForm f;
  THueStatusPanel* a = f.Add(120);
  f.Add(100);
  f.bar->SetSimplePanel(false);
  f.bar->ResizablePanels = true;
  std::vector<THueStatusPanel*> resized;
  f.bar->OnPanelResize = [&](TObject*, THueStatusPanel* p) { resized.push_back(p); };
  const int y = f.bar->ClientHeight() / 2;
  // The first panel ends at 120 and the next begins at 122, so column 121 is the handle. Moving it
  // 50 pixels makes the width 170.
  windriver::Drag(f.bar->Handle(), POINT{121, y}, POINT{171, y});
  windriver::Pump();
  EXPECT_EQ(a->Width(), 170);
  ASSERT_EQ(resized.size(), 1u);
  EXPECT_EQ(resized[0], a);
  // Never left of the panel's left edge.
  windriver::Drag(f.bar->Handle(), POINT{171, y}, POINT{-30, y});
  windriver::Pump();
  // The drag ended at -30, left of the panel. The check asks just for a width that shrank and did
  // not go negative, not for an exact figure.
  EXPECT_GE(a->Width(), 0);
  EXPECT_LT(a->Width(), 170);
  // A panel that is not resizable stays.
  a->Resizable = false;
  const int w = a->Width();
  // The handle is worked out from PanelRight because the width after the last drag is not fixed
  // here.
  windriver::Drag(f.bar->Handle(), POINT{a->PanelRight() + 1, y}, POINT{a->PanelRight() + 40, y});
  windriver::Pump();
  EXPECT_EQ(a->Width(), w);
  // Two reports in total: the drag to the left made the second, and the refused drag added none.
  EXPECT_EQ(resized.size(), 2u);
}

TEST(HueStatusBar, SizeGripOnlyOnASizeableNormalForm) {
  BarForm f;
  f.Add(100);
  f.bar->SetSimplePanel(false);
  // Asks the bar what lies at a client column. WM_NCHITTEST carries screen coordinates packed as
  // two 16-bit halves, so the point is converted and each half cut to a WORD; otherwise a negative
  // x would spill into y.
  auto hit = [&](int x) {
    const POINT s = f.bar->ClientToScreen(POINT{x, f.bar->ClientHeight() / 2});
    return f.bar->Perform(WM_NCHITTEST, 0, MAKELPARAM(static_cast<WORD>(s.x), static_cast<WORD>(s.y)));
  };
  const int right = f.bar->ClientWidth() - 3;
  EXPECT_EQ(hit(right), HTBOTTOMRIGHT);
  // One bar height further left is outside the grip and counts as ordinary client area.
  EXPECT_EQ(hit(right - f.bar->ClientHeight()), HTCLIENT);
  f.form->SetWindowState(wsMaximized);
  windriver::Pump();
  // The client width is read again because maximizing changes it.
  EXPECT_NE(hit(f.bar->ClientWidth() - 3), HTBOTTOMRIGHT);
  f.form->SetWindowState(wsNormal);
  f.form->SetBorderStyle(bsDialog);
  windriver::Pump();
  EXPECT_NE(hit(f.bar->ClientWidth() - 3), HTBOTTOMRIGHT);
  // The border is sizeable again afterwards, so the property alone now has to keep the grip away.
  f.bar->SetSizeGrip(false);
  f.form->SetBorderStyle(bsSizeable);
  windriver::Pump();
  EXPECT_NE(hit(f.bar->ClientWidth() - 3), HTBOTTOMRIGHT);
}

TEST(HueStatusBar, SizeGripRefusedOutsideAFormOrBeforeAnotherBar) {
  TForm form(nullptr);
  auto* holder = new TCustomControl(&form);
  holder->SetParent(&form);
  auto* inner = new THueStatusBar(&form);
  inner->SetSizeGrip(false);
  // The bar's parent is a plain control and not the form, so asking for a grip has no effect.
  inner->SetParent(holder);
  inner->SetSizeGrip(true);
  EXPECT_FALSE(inner->SizeGrip());

  auto* first = new THueStatusBar(&form);
  first->SetParent(&form);
  first->SetSizeGrip(false);
  auto* second = new THueStatusBar(&form);
  second->SetParent(&form);
  // Another bar was added to the form after this one, so the request is refused. The later bar may
  // have the grip.
  first->SetSizeGrip(true);
  EXPECT_FALSE(first->SizeGrip());
  // Switched off first, so the next call is a real change from false to true.
  second->SetSizeGrip(false);
  second->SetSizeGrip(true);
  EXPECT_TRUE(second->SizeGrip());
}

TEST(HueStatusBar, DeletingEveryPanelGoesToSimpleMode) {
  BarForm f;
  f.Add(100);
  f.Add(100);
  f.bar->SetSimplePanel(false);
  EXPECT_FALSE(f.bar->SimplePanel());
  f.bar->Panels()->Delete(0);
  EXPECT_FALSE(f.bar->SimplePanel());
  // Index 0 again: after the first deletion the remaining panel has moved up to it.
  f.bar->Panels()->Delete(0);
  EXPECT_TRUE(f.bar->SimplePanel());
  f.bar->SetSimplePanel(false);  // forced on without panels
  EXPECT_TRUE(f.bar->SimplePanel());
}

TEST(HueStatusBar, PanelHintsSwitchBetweenPanels) {
  BarForm f;
  THueStatusPanel* a = f.Add(100);
  THueStatusPanel* b = f.Add(100);
  f.Add(100);
  a->Hint = u"Выбрано";
  b->Hint = u"Размер|Размер выбранных файлов";
  f.bar->SetSimplePanel(false);
  f.bar->SetHint(u"Строка состояния");
  // Plays the framework's part: fills in the bar's own short hint, sends CM_HINTSHOW and returns
  // the text as the bar left it. Columns 10, 150 and 250 fall in the first, second and third
  // panels.
  auto show = [&](int x) {
    THintInfo info;
    info.HintControl = f.bar;
    info.CursorPos = POINT{x, 5};
    info.HintStr = GetShortHint(f.bar->TControl::Hint());
    f.bar->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info));
    return info.HintStr;
  };
  EXPECT_EQ(show(10), PackWideHint(u"Выбрано"));
  EXPECT_EQ(f.bar->HintPanel(), a);
  // The part after the bar sign is kept, as a panel's hint is not cut down to its short form.
  EXPECT_EQ(show(150), PackWideHint(u"Размер|Размер выбранных файлов"));
  EXPECT_EQ(f.bar->HintPanel(), b);
  EXPECT_EQ(show(250), PackWideHint(u"Строка состояния"));  // no hint of its own: the bar's
  f.bar->SetHint(u"");
  EXPECT_EQ(show(250), "");
  // A panel with its own hint still shows it when the bar has none.
  EXPECT_EQ(GetShortHint(show(10)), "Выбрано");

  // Through the application: moving to another panel brings up that panel's hint.
  f.bar->SetShowHint(true);
  f.bar->SetHint(u"bar");
  // Short pauses keep the wait small. These settings belong to the application and not to the
  // form, so they are written back at the end.
  Application->HintPause = 10;
  Application->HintShortPause = 10;
  // The caption counts only while the hint window is really visible; otherwise the result is
  // empty, so a leftover caption from a hidden window cannot pass.
  auto shown = [] {
    THintWindow* h = Application->HintWindow();
    return h && h->HandleAllocated() && IsWindowVisible(h->Handle()) ? h->Caption() : std::string();
  };
  // The elapsed time is an unsigned difference of tick counts, which stays right even when the
  // counter wraps. On a timeout the current text is returned, so a failure shows what was there.
  auto wait = [&](const std::string& want) {
    // Until it shows, for at most ten seconds: a loaded machine is slow, not wrong.
    for (DWORD start = GetTickCount(); shown() != want && GetTickCount() - start < 10000;) windriver::PumpFor(5);
    return shown();
  };
  windriver::MouseMove(f.bar->Handle(), POINT{10, 5});
  windriver::MouseMove(f.bar->Handle(), POINT{12, 5});
  EXPECT_EQ(wait("Выбрано"), "Выбрано");
  // A panel's own hint is shown whole: the framework prepared the bar's short hint.
  windriver::MouseMove(f.bar->Handle(), POINT{150, 5});
  EXPECT_EQ(wait("Размер|Размер выбранных файлов"), "Размер|Размер выбранных файлов");
  Application->CancelHint();
  Application->HintPause = 500;
  Application->HintShortPause = 50;
}

// The hand-drawn grip of a clBtnFace bar over an image form has relief: its dark lines
// are the shadow colour.
TEST(HueStatusBar, HandDrawnGripUsesTheShadowColour) {
  BarForm f;
  THueImageForm imf(f.form.get());
  imf.SetBackgroundType(bgtVertGradient);
  imf.SetGradientStartColor(RGB(200, 220, 255));
  imf.SetGradientEndColor(RGB(120, 160, 220));
  // The image form is a local declared after the fixture and is destroyed before it, so the bar is
  // detached from it at the end.
  f.bar->SetImageForm(&imf);
  windriver::Pump();
  HBITMAP shot = windriver::Capture(f.bar->Handle());
  ASSERT_TRUE(shot);
  HDC dc = CreateCompatibleDC(nullptr);
  // Pixels can be read once the bitmap is selected into a memory DC. It is selected out again
  // before both are deleted.
  HGDIOBJ old = SelectObject(dc, shot);
  const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW), light = GetSysColor(COLOR_BTNHIGHLIGHT);
  int dark = 0, lit = 0;
  const int w = f.bar->ClientWidth(), h = f.bar->ClientHeight();
  // Scans a square as wide as the bar is high at the right end, where the grip lies. Each
  // comparison adds 0 or 1 to its count.
  for (int y = 0; y < h; ++y)
    for (int x = w - h; x < w; ++x) {
      dark += GetPixel(dc, x, y) == shadow;
      lit += GetPixel(dc, x, y) == light;
    }
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(shot);
  EXPECT_GT(dark, 6);
  EXPECT_GT(lit, 3);
  EXPECT_GT(dark, lit);  // two dark lines for each light one
  f.bar->SetImageForm(nullptr);
}

// Hands out a handle for every class and records the parts drawn.
class StatusThemes : public ThemeProvider {
public:
  HTHEME OpenThemeData(HWND, const std::u16string& classList) override {
    classes.push_back(classList);
    // The count includes the name just stored, so the first handle is 0x2001 and none is null.
    return reinterpret_cast<HTHEME>(static_cast<std::uintptr_t>(0x2000 + classes.size()));
  }
  HRESULT CloseThemeData(HTHEME) override { return S_OK; }
  HRESULT DrawThemeBackground(HTHEME, HDC, int part, int, const RECT*, const RECT*) override {
    parts.push_back(part);
    return S_OK;
  }
  std::vector<std::u16string> classes;
  std::vector<int> parts;
};

TEST(HueStatusBar, ThemedPaintingDrawsTheStatusParts) {
  StatusThemes themes;
  ThemeProvider* previous = SetThemeProvider(&themes);
  BindThemeLibrary();
  {
    BarForm f;
    f.Add(100, u"a");
    f.Add(100, u"b");
    f.bar->SetSimplePanel(false);
    ASSERT_TRUE(f.bar->IsThemeApplied());
    // The bar opens its theme under this class; the part numbers recorded below belong to it.
    EXPECT_EQ(themes.classes.back(), u"STATUS");
    themes.parts.clear();
    f.bar->Repaint();
    // The bar, each pane, then the gripper of a sizeable form.
    EXPECT_EQ(themes.parts, (std::vector<int>{0, 1, 1, 3}));
    f.form->SetBorderStyle(bsDialog);
    // Paints caused by the new border are let through before the list is cleared, so it holds just
    // the repaint.
    windriver::Pump();
    themes.parts.clear();
    f.bar->Repaint();
    EXPECT_EQ(themes.parts, (std::vector<int>{0, 1, 1}));
  }
  // The form is gone by now, so its theme handles were not carried over to the previous provider.
  SetThemeProvider(previous);
  BindThemeLibrary();
}

}  // namespace
