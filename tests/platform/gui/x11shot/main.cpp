// Opens a window with a custom-drawn control on the X display, lets the window system
// show it, saves a screenshot of the whole screen and checks that the control's
// colours are where the window says they are.
//
//   x11shot <screenshot.png>      (DISPLAY set, QT_QPA_PLATFORM=xcb)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/gui/CheckLst.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/ImageFiles.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/WinUser.h"
#include "platform/gui/WindowDriver.h"
#include "tests/support/X11Wait.h"

namespace {

constexpr COLORREF kPanel = RGB(20, 60, 200), kBall = RGB(240, 200, 0);

LRESULT ControlProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != WM_PAINT) return DefWindowProcW(h, msg, wParam, lParam);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  RECT r;
  GetClientRect(h, &r);
  HBRUSH panel = CreateSolidBrush(kPanel);
  FillRect(dc, &r, panel);
  DeleteObject(panel);
  HBRUSH ball = CreateSolidBrush(kBall);
  HGDIOBJ oldBrush = SelectObject(dc, ball);
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
  Ellipse(dc, 10, 10, 60, 60);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(ball);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(255, 255, 255));
  RECT text{70, 10, r.right - 5, 60};
  DrawTextW(dc, u"Norlith Tagvane", -1, &text, DT_SINGLELINE | DT_VCENTER);
  DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT);
  EndPaint(h, &ps);
  return 0;
}

COLORREF Pixel(HBITMAP bm, int x, int y) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bm);
  COLORREF c = GetPixel(dc, x, y);
  SelectObject(dc, old);
  DeleteDC(dc);
  return c;
}

bool Near(COLORREF a, COLORREF b) {
  return std::abs(GetRValue(a) - GetRValue(b)) <= 4 && std::abs(GetGValue(a) - GetGValue(b)) <= 4 &&
      std::abs(GetBValue(a) - GetBValue(b)) <= 4;
}

// The screen's pixels at two points, grabbed through the file PATH; false when it cannot be
// grabbed or read back.
bool ScreenPixels(const std::string& path, POINT a, POINT b, COLORREF& atA, COLORREF& atB) {
  if (!windriver::SaveScreenPng(path)) return false;
  HBITMAP shot = LoadBitmapFromImageFile(path);
  if (!shot) return false;
  atA = Pixel(shot, a.x, a.y);
  atB = Pixel(shot, b.x, b.y);
  DeleteObject(shot);
  return true;
}

template <class T>
T* Put(TWinControl* parent, int x, int y, int w, int h, const char* caption = nullptr) {
  T* c = new T(parent);
  c->SetParent(parent);
  c->SetBounds(x, y, w, h);
  if (caption) c->SetCaption(caption);
  return c;
}

// A form with every standard control, shown on the display and saved as a screenshot;
// true when the screen shows the edit's white field and the button's face where the
// form says they are.
bool ShowEveryControl(const std::string& path) {
  TForm form(nullptr);
  form.SetBounds(420, 40, 560, 400);
  form.SetCaption("Standard controls");
  form.SetColor(clBtnFace);
  auto* panel = Put<TPanel>(&form, 0, 0, 110, 400, "Панель");
  panel->SetAlign(alLeft);
  auto* splitter = Put<TSplitter>(&form, 110, 0, 3, 400);
  splitter->SetAlign(alLeft);
  Put<TLabel>(&form, 120, 12, 60, 15, "&Name:");
  auto* edit = Put<TEdit>(&form, 180, 8, 170, 21);
  edit->SetText("Ελληνικά 日本語");
  auto* memo = Put<TMemo>(&form, 120, 36, 230, 60);
  memo->Lines()->SetText("Первая строка\nSecond line");
  auto* list = Put<TListBox>(&form, 120, 104, 110, 80);
  for (const char* t : {"Blues", "Джаз", "Rock"}) list->Items()->Add(t);
  list->SetItemIndex(1);
  auto* checks = Put<TCheckListBox>(&form, 240, 104, 110, 80);
  for (const char* t : {"Ambient", "Funk"}) checks->Items()->Add(t);
  auto* combo = Put<TComboBox>(&form, 120, 192, 230, 21);
  combo->Items()->Add("Combo");
  combo->SetItemIndex(0);
  auto* group = Put<TGroupBox>(&form, 360, 8, 180, 120, "Group");
  auto* check = Put<TCheckBox>(group, 10, 20, 150, 17, "Check box");
  check->SetChecked(true);
  Put<TRadioButton>(group, 10, 44, 150, 17, "Radio one")->SetChecked(true);
  Put<TRadioButton>(group, 10, 68, 150, 17, "Radio two");
  auto* bevel = Put<TBevel>(&form, 360, 140, 180, 2);
  bevel->SetShape(bsTopLine);
  auto* image = Put<TImage>(&form, 360, 150, 60, 40);
  TBitmap* bm = image->Picture()->Bitmap();
  bm->SetSize(60, 40);
  bm->Canvas()->Brush()->SetColor(clNavy);
  bm->Canvas()->FillRect(RECT{0, 0, 60, 40});
  image->Invalidate();
  auto* button = Put<TButton>(&form, 465, 330, 75, 25, "OK");
  button->SetDefault(true);
  form.Show();
  // Grabbed until the form shows (under a second idle; the minute is a hang guard).
  POINT inEdit = edit->ClientToScreen(POINT{150, 10}), onButton = button->ClientToScreen(POINT{8, 20});
  COLORREF e = 0, b = 0;
  bool grabbed = true;
  const bool shown = x11wait::PumpUntil(
      [&] {
        grabbed = ScreenPixels(path, inEdit, onButton, e, b);
        return !grabbed || (Near(e, GetSysColor(COLOR_WINDOW)) && Near(b, GetSysColor(COLOR_BTNFACE)));
      },
      60);
  if (!grabbed) return false;
  if (!shown) {
    std::fprintf(stderr, "x11shot: the controls show %06X and %06X\n", e, b);
    return false;
  }
  return true;
}

// The message box, made of a static text and buttons: once it shows, a timer saves the
// screen, checks that its buttons are windows of their own, and presses "No" by keys
// (Right moves the focus from "Yes", Enter picks it).
struct BoxCheck {
  std::string path;
  bool buttons = false;
  bool saved = false;
};
BoxCheck& TheBoxCheck() {
  static BoxCheck c;
  return c;
}

void LookAtBox(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  HWND box = FindWindowW(u"#32770", u"Сохранить?");
  BoxCheck& c = TheBoxCheck();
  if (!box) return;
  HWND yes = GetDlgItem(box, IDYES), no = GetDlgItem(box, IDNO);
  c.buttons = yes && no && GetFocus() == yes;
  c.saved = windriver::SaveScreenPng(c.path);
  windriver::PressKey(yes, VK_RIGHT);
  windriver::PressKey(no, VK_RETURN);
}

bool MessageBoxAnswersByKeys(const std::string& path) {
  TheBoxCheck().path = path;
  SetTimer(nullptr, 0, 1000, LookAtBox);
  int answer = MessageBoxW(nullptr, u"Файл «Песня.mp3» изменён.\nСохранить изменения?", u"Сохранить?",
                           MB_YESNOCANCEL | MB_ICONQUESTION);
  if (answer != IDNO || !TheBoxCheck().buttons || !TheBoxCheck().saved) {
    std::fprintf(stderr, "x11shot: the message box answered %d (buttons %d, saved %d)\n", answer, TheBoxCheck().buttons,
                 TheBoxCheck().saved);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || !std::getenv("DISPLAY")) {
    std::fprintf(stderr, "usage: x11shot <screenshot.png>  (with DISPLAY set)\n");
    return 2;
  }
  WNDCLASSW wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_BTNFACE + 1));
  wc.lpszClassName = u"ShotForm";
  RegisterClassW(&wc);
  wc.lpfnWndProc = ControlProc;
  wc.hbrBackground = nullptr;
  wc.lpszClassName = u"ShotControl";
  RegisterClassW(&wc);
  HWND form = CreateWindowExW(0, u"ShotForm", u"Tagvane on X11", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 360, 220,
                              nullptr, nullptr, nullptr, nullptr);
  HWND control =
      CreateWindowExW(0, u"ShotControl", u"", WS_CHILD | WS_VISIBLE, 16, 16, 300, 120, form, nullptr, nullptr, nullptr);
  if (!form || !control) {
    std::fprintf(stderr, "x11shot: cannot create the windows\n");
    return 1;
  }
  UpdateWindow(form);
  // The server maps the window and it paints: grab until the control shows, a busy machine
  // taking longer; the minute is only a hang guard (idle it takes well under a second).
  POINT panel{250, 100}, ball{35, 35};
  ClientToScreen(control, &panel);
  ClientToScreen(control, &ball);
  COLORREF p = 0, b = 0;
  bool grabbed = true;
  const bool shown = x11wait::PumpUntil(
      [&] {
        grabbed = ScreenPixels(argv[1], panel, ball, p, b);
        return !grabbed || (Near(p, kPanel) && Near(b, kBall));
      },
      60);
  if (!grabbed) {
    std::fprintf(stderr, "x11shot: cannot grab the screen into %s or read it back\n", argv[1]);
    return 1;
  }
  if (!shown) {
    std::fprintf(stderr, "x11shot: the screen shows %06X and %06X where the control is\n", p, b);
    DestroyWindow(form);
    return 1;
  }
  // An inverting write on the screen DC (a drag rectangle) shows over the window, and
  // a second one takes it away.
  const std::string again = std::string(argv[1]) + ".xor.png";
  // Each write is grabbed until it shows (at once idle; the minute is a hang guard).
  auto invertAndLook = [&](COLORREF want) -> COLORREF {
    HDC screen = GetDC(nullptr);
    PatBlt(screen, panel.x - 5, panel.y - 5, 10, 10, DSTINVERT);
    ReleaseDC(nullptr, screen);
    COLORREF c = CLR_INVALID, unused = 0;
    x11wait::PumpUntil(
        [&] {
          if (!ScreenPixels(again, panel, panel, c, unused)) c = CLR_INVALID;
          return c == CLR_INVALID || Near(c, want);
        },
        60);
    return c;
  };
  const COLORREF invertedPanel = RGB(255 - GetRValue(kPanel), 255 - GetGValue(kPanel), 255 - GetBValue(kPanel));
  COLORREF inverted = invertAndLook(invertedPanel);
  COLORREF restored = invertAndLook(kPanel);
  DestroyWindow(form);
  if (!Near(inverted, invertedPanel) || !Near(restored, kPanel)) {
    std::fprintf(stderr, "x11shot: an inverting screen write shows %06X, undone %06X\n", inverted, restored);
    return 1;
  }
  const std::string controls = std::string(argv[1]) + ".controls.png";
  if (!ShowEveryControl(controls)) {
    std::fprintf(stderr, "x11shot: the form of standard controls did not show as drawn\n");
    return 1;
  }
  const std::string boxShot = std::string(argv[1]) + ".msgbox.png";
  if (!MessageBoxAnswersByKeys(boxShot)) return 1;
  std::printf("x11shot: window shown and captured in %s, the standard controls in %s, a message box in %s\n", argv[1],
              controls.c_str(), boxShot.c_str());
  return 0;
}
