// The docked frame (handle, border, close button) and the floating frame drawn as
// goldens; the handle's cursor, the close button's press, double clicks and the handle's
// context menu through the window system; dock bound lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gui/Forms.h"
#include "platform/gui/Menus.h"
#include "platform/gui/WindowDriver.h"
#include "tests/platform/gui/Golden.h"
#include "tests/toolbars/TbrViewSupport.h"
#include "toolbars/TbrDock.h"
#include "toolbars/TbrToolWindow.h"

namespace {

using tbrviewtest::PrintInto;

struct FrameFixture : ::testing::Test {
  TForm form{nullptr};
  TTbrDock* top = nullptr;
  TTbrDock* left = nullptr;
  void SetUp() override {
    form.SetBounds(100, 100, 600, 400);
    top = new TTbrDock(&form);
    top->SetParent(&form);
    left = new TTbrDock(&form);
    left->SetPosition(dpLeft);
    left->SetParent(&form);
    form.Show();
    SetActiveWindow(form.Handle());
    windriver::Pump();
  }
  TTbrToolWindow* Tool(TTbrDock* On, int W, int H) {
    auto* t = new TTbrToolWindow(&form);
    t->SetClientAreaSize(W, H);
    t->SetParent(On);
    windriver::Pump();
    return t;
  }
};

TEST_F(FrameFixture, DockedFramesGolden) {
  // Rows: horizontal dock, vertical dock; columns: the handle styles without and with the
  // close button, then a flat border, the close button hovered and pressed.
  goldens::Canvas sheet(9 * 84, 2 * 84, RGB(255, 255, 255));
  TTbrToolWindow* h = Tool(top, 50, 22);
  TTbrToolWindow* v = Tool(left, 22, 50);
  struct Cell {
    TTbrDragHandleStyle Style;
    bool Close;
    TBorderStyle Border;
    int State;  // 0 plain, 1 hovered, 2 pressed
  } cells[9] = {{dhDouble, false, bsSingle, 0}, {dhSingle, false, bsSingle, 0}, {dhNone, false, bsSingle, 0},
                {dhDouble, true, bsSingle, 0},  {dhSingle, true, bsSingle, 0},  {dhNone, true, bsSingle, 0},
                {dhDouble, false, bsNone, 0},   {dhSingle, true, bsSingle, 1},  {dhSingle, true, bsSingle, 2}};
  for (int row = 0; row < 2; ++row) {
    TTbrToolWindow* t = row == 0 ? h : v;
    for (int i = 0; i < 9; ++i) {
      t->SetDragHandleStyle(cells[i].Style);
      t->SetCloseButtonWhenDocked(cells[i].Close);
      t->SetBorderStyle(cells[i].Border);
      SendMessage(t->Handle(), WM_NCMOUSEMOVE, cells[i].State == 1 ? HitCloseButton : HTNOWHERE, 0);
      t->SetCloseButtonDown(cells[i].State == 2);
      PrintInto(t->Handle(), sheet.dc(), i * 84 + 2, row * 84 + 2);
    }
  }
  EXPECT_TRUE(goldens::Matches(sheet.bitmap(), "tbr_docked_frames"));
}

TEST_F(FrameFixture, TheHandleShowsTheMoveCursorAndCloseAsksFirst) {
  TTbrToolWindow* t = Tool(top, 60, 24);
  t->SetCloseButtonWhenDocked(true);
  t->SetDragHandleStyle(dhDouble);
  windriver::Pump();
  RECT wr;
  GetWindowRect(t->Handle(), &wr);
  auto hitAt = [&](int x, int y) {
    return static_cast<int>(SendMessage(t->Handle(), WM_NCHITTEST, 0, MAKELPARAM(wr.left + x, wr.top + y)));
  };
  EXPECT_EQ(hitAt(8, 20), HitDragHandle);
  EXPECT_EQ(hitAt(8, 6), HitCloseButton);
  EXPECT_EQ(hitAt(30, 12), HTCLIENT);
  // Over the handle the cursor is the move cursor.
  SetCursorPos(wr.left + 8, wr.top + 20);
  SetCursor(nullptr);
  SendMessage(t->Handle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(t->Handle()),
              MAKELPARAM(HitDragHandle, WM_MOUSEMOVE));
  EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_SIZEALL));

  // A press on the close button released outside it does nothing.
  std::vector<std::string> log;
  bool allow = false;
  t->OnCloseQuery = [&](TObject*, bool& CanClose) {
    log.push_back("query");
    CanClose = allow;
  };
  t->OnClose = [&](TObject*) { log.push_back("close"); };
  HWND fh = form.Handle();
  POINT closeAt{wr.left + 8, wr.top + 6}, away{wr.left + 40, wr.top + 80};
  ScreenToClient(fh, &closeAt);
  ScreenToClient(fh, &away);
  windriver::MouseMove(fh, closeAt);
  windriver::MouseDown(fh, closeAt);
  windriver::MouseMove(fh, away);
  windriver::MouseUp(fh, away);
  windriver::Pump();
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(t->CloseButtonDown());
  EXPECT_TRUE(t->Visible());
  // Released on it: OnCloseQuery refuses, then agrees (each press after the double-click
  // time, so none is taken for a double click).
  windriver::PumpFor(GetDoubleClickTime() + 50);
  windriver::Click(fh, closeAt);
  windriver::Pump();
  EXPECT_EQ(log, (std::vector<std::string>{"query"}));
  EXPECT_TRUE(t->Visible());
  allow = true;
  windriver::PumpFor(GetDoubleClickTime() + 50);
  windriver::Click(fh, closeAt);
  windriver::Pump();
  EXPECT_EQ(log, (std::vector<std::string>{"query", "query", "close"}));
  EXPECT_FALSE(t->Visible());
}

TEST_F(FrameFixture, DoubleClicksOnTheHandleAndRightClicksForTheMenu) {
  TTbrToolWindow* t = Tool(top, 60, 24);
  auto* menu = new TPopupMenu(&form);
  menu->Items()->Add(new TMenuItem(menu));
  int popups = 0;
  menu->OnPopup = [&](TObject*) {
    ++popups;
    PostMessage(GetCapture() ? GetCapture() : form.Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
  };
  t->SetPopupMenu(menu);
  RECT wr;
  GetWindowRect(t->Handle(), &wr);
  POINT handle{wr.left + 4, wr.top + 12};
  ScreenToClient(form.Handle(), &handle);
  windriver::Click(form.Handle(), handle, windriver::Button::Right);
  windriver::Pump();
  EXPECT_EQ(popups, 1);
  EXPECT_EQ(menu->PopupComponent(), t);
  windriver::DoubleClick(form.Handle(), handle);
  windriver::Pump();
  EXPECT_TRUE(t->Floating());
  // And back: a double click on the frame's caption docks it again.
  TTbrFloatingWindowParent* f = t->FloatParent();
  ASSERT_NE(f, nullptr);
  SendMessage(f->Handle(), WM_NCLBUTTONDBLCLK, HitCaption, 0);
  EXPECT_EQ(t->CurrentDock(), top);
}

TEST_F(FrameFixture, WithoutAllowDragThereIsNoHandleAndNoDrag) {
  TTbrToolWindow* t = Tool(top, 60, 24);
  top->SetAllowDrag(false);
  windriver::Pump();
  EXPECT_EQ(t->Width(), 64);
  EXPECT_FALSE(t->CanDrag());
  // A double click in the client does nothing without dragging.
  windriver::DoubleClick(t->Handle(), POINT{10, 10});
  windriver::Pump();
  EXPECT_TRUE(t->Docked());
  top->SetAllowDrag(true);
  windriver::DoubleClick(t->Handle(), POINT{10, 10});
  windriver::Pump();
  EXPECT_TRUE(t->Floating());
}

TEST_F(FrameFixture, FloatingFramesAndBoundLinesGolden) {
  TTbrToolWindow* t = Tool(top, 90, 30);
  t->SetCaption("Tools");
  t->HideWhenInactive = false;
  t->SetFloating(true);
  windriver::Pump();
  HWND f = t->FloatParent()->Handle();
  goldens::Canvas sheet(4 * 130, 2 * 70, RGB(255, 255, 255));
  tbrtest::SetSystemCaptionDrawing(true);
  PrintInto(f, sheet.dc(), 2, 2);  // active
  t->InactiveCaption = true;
  PrintInto(f, sheet.dc(), 132, 2);  // inactive
  t->InactiveCaption = false;
  t->FloatParent()->SetCloseButtonPressed(true);
  PrintInto(f, sheet.dc(), 262, 2);  // close pressed
  t->FloatParent()->SetCloseButtonPressed(false);
  tbrtest::SetSystemCaptionDrawing(false);
  t->SetCaption("A caption far too long for it");
  PrintInto(f, sheet.dc(), 392, 2);  // the fallback caption, cut
  tbrtest::SetSystemCaptionDrawing(true);
  // A dock with its four bound lines around one window.
  t->SetFloating(false);
  t->SetParent(top);
  top->SetBoundLines({blTop, blBottom, blLeft, blRight});
  windriver::Pump();
  RECT dr;
  GetWindowRect(top->Handle(), &dr);
  goldens::Canvas dockPicture(dr.right - dr.left, dr.bottom - dr.top, RGB(255, 0, 255));
  SendMessage(top->Handle(), WM_PRINT, reinterpret_cast<WPARAM>(dockPicture.dc()), PRF_NONCLIENT);
  BitBlt(sheet.dc(), 2, 72, std::min(500, static_cast<int>(dr.right - dr.left)), dr.bottom - dr.top, dockPicture.dc(),
         0, 0, SRCCOPY);
  EXPECT_EQ(top->Height(), 30 + 4 + 2);
  EXPECT_TRUE(goldens::Matches(sheet.bitmap(), "tbr_floating_frames", 8, 60));
}

TEST(TbrCaptionFallback, ACutCaptionKeepsFourCharacters) {
  goldens::Canvas c(200, 20, RGB(0, 0, 0));
  // Wide enough: drawn whole, nothing cut (the rest of the strip keeps the caption colour).
  DrawCaptionFallback(c.dc(), RECT{0, 0, 200, 18}, u"Tools", true);
  EXPECT_EQ(GetPixel(c.dc(), 199, 17), GetSysColor(COLOR_ACTIVECAPTION));
  EXPECT_EQ(GetPixel(c.dc(), 100, 19), RGB(0, 0, 0));  // nothing outside the rectangle
  // Very narrow: the first four characters and "..." still go out (wider than the room).
  goldens::Canvas narrow(60, 20, RGB(0, 0, 0));
  DrawCaptionFallback(narrow.dc(), RECT{0, 0, 8, 18}, u"Toolbox", true);
  int text = 0;
  for (int x = 0; x < 8; ++x)
    for (int y = 0; y < 18; ++y)
      if (GetPixel(narrow.dc(), x, y) != GetSysColor(COLOR_ACTIVECAPTION)) ++text;
  EXPECT_GT(text, 0);
}

}  // namespace
