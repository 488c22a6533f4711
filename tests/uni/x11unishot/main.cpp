// Shows a form with the eight wide standard controls holding Cyrillic, Greek, CJK and a
// character beyond the BMP on the X display, saves a screenshot of the whole screen and
// checks that the edit's field and the button's face are where the form says, and that
// the controls read their texts back unchanged from their windows. A wide list view and
// status bar below them hold the same texts; the list view's first caption is then edited
// in place with keys typed by xdotool on the display.
//
//   x11unishot <screenshot.png>      (DISPLAY set, QT_QPA_PLATFORM=xcb)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/gui/ImageFiles.h"
#include "platform/gui/WindowDriver.h"
#include "tests/support/X11Wait.h"
#include "uni/UniComCtrls.h"
#include "uni/UniStdCtrls.h"
#include "uni/UniSystem.h"

namespace {

const std::u16string kText =
    u"\u0418\u043C\u044F \u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC \u65E5\u672C "
    u"\U0001F600";

template <class T>
T* Put(TForm& Form, TWinControl* Parent, int X, int Y, int W, int H) {
  auto* c = new T(&Form);
  c->SetParent(Parent);
  c->SetBounds(X, Y, W, H);
  return c;
}

COLORREF Pixel(HBITMAP Bitmap, POINT P) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, Bitmap);
  COLORREF c = GetPixel(dc, P.x, P.y);
  SelectObject(dc, old);
  DeleteDC(dc);
  return c;
}

bool Near(COLORREF a, COLORREF b) {
  return std::abs(GetRValue(a) - GetRValue(b)) <= 4 && std::abs(GetGValue(a) - GetGValue(b)) <= 4 &&
      std::abs(GetBValue(a) - GetBValue(b)) <= 4;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || !std::getenv("DISPLAY")) {
    std::fprintf(stderr, "usage: x11unishot <screenshot.png>  (with DISPLAY set)\n");
    return 2;
  }
  TForm form(nullptr);
  form.SetBounds(60, 60, 470, 440);
  form.SetCaption("Wide controls");
  form.SetColor(clBtnFace);
  auto* label = Put<TUniLabel>(form, &form, 10, 12, 150, 17);
  label->SetCaption(u"&" + kText);
  auto* edit = Put<TUniEdit>(form, &form, 170, 8, 280, 22);
  edit->SetText(kText);
  label->SetFocusControl(edit);
  auto* memo = Put<TUniMemo>(form, &form, 10, 40, 200, 80);
  memo->Lines()->SetTextStr(kText + u"\r\n" + kText);
  auto* combo = Put<TUniComboBox>(form, &form, 220, 40, 230, 22);
  combo->Items()->Add(kText);
  combo->SetItemIndex(0);
  auto* list = Put<TUniListBox>(form, &form, 220, 70, 230, 56);
  list->Items()->Add(kText);
  auto* button = Put<TUniButton>(form, &form, 10, 130, 120, 26);
  button->SetCaption(u"&\u041A\u043D\u043E\u043F\u043A\u0430");
  auto* check = Put<TUniCheckBox>(form, &form, 140, 134, 200, 20);
  check->SetCaption(kText);
  auto* group = Put<TUniGroupBox>(form, &form, 10, 165, 440, 90);
  group->SetCaption(kText);
  Put<TUniEdit>(form, group, 12, 30, 200, 22)->SetText(kText);
  auto* view = Put<TUniListView>(form, &form, 10, 262, 440, 100);
  view->Columns()->Add()->SetCaption(u"Search Text");
  view->Columns()->Add()->SetCaption(u"Replace With");
  view->Columns()->Items(0)->SetWidth(200);
  view->Columns()->Items(1)->SetWidth(200);
  view->AddItem(kText, nullptr)->SubItems()->Add(kText);
  view->AddItem(u"\u5B57", nullptr)->SubItems()->Add(u"\u0411\u0443\u043A\u0432\u0430");
  view->OnEdited = [](TObject*, TListItem*, std::u16string& S) { S += u"!"; };
  auto* bar = new TUniStatusBar(&form);
  bar->SetParent(&form);
  bar->Panels()->Add()->SetWidth(120);
  bar->Panels()->Add()->SetWidth(50);
  bar->Panels()->Items(0)->SetText(u"Total: 12 Selected: 3");
  bar->Panels()->Items(1)->SetText(u"Filename: " + kText);
  form.Show();
  // Until the server has mapped the window (the keys below go to it).
  x11wait::PumpUntil(
      [] { return windriver::RunPumping("xdotool search --onlyvisible --name '^Wide controls$' >/dev/null 2>&1"); },
      60);
  bool same = edit->Text() == kText && combo->Text() == kText && memo->Text() == kText + u"\r\n" + kText &&
      list->Items()->Strings(0) == kText && check->Caption() == kText && group->Caption() == kText;
  if (!same) {
    std::fprintf(stderr, "x11unishot: a control's text came back changed: %d%d%d%d%d%d\n", edit->Text() == kText,
                 combo->Text() == kText, memo->Text() == kText + u"\r\n" + kText, list->Items()->Strings(0) == kText,
                 check->Caption() == kText, group->Caption() == kText);
    return 1;
  }
  if (view->Items()->Items(0)->Caption() != kText || view->Items()->Items(0)->SubItems()->Get(0) != kText ||
      bar->Panels()->Items(1)->Text() != u"Filename: " + kText) {
    std::fprintf(stderr, "x11unishot: the list view or the status bar changed a text\n");
    return 1;
  }
  // Keys from the display: F2 on the focused row, a Cyrillic word, Enter.
  view->SetFocus();
  view->SetSelected(view->Items()->Items(1));
  windriver::PumpFor(200);
  // The word through xtype.py: xdotool binds a Cyrillic letter to a key only for the moment
  // of its press, and a loaded machine loses it.
  if (!windriver::RunPumping("xdotool search --name '^Wide controls$' windowfocus --sync key F2 sleep 0.3") ||
      !windriver::RunPumping(std::string("python3 ") + XTYPE_SCRIPT +
                             " --delay 60 '\xD0\xA1\xD0\xBB\xD0\xBE\xD0\xB2\xD0\xBE'") ||
      !windriver::RunPumping("xdotool sleep 0.3 key Return")) {
    std::fprintf(stderr, "x11unishot: xdotool failed\n");
    return 1;
  }
  // The edit ends once Return is taken: waited for, then judged.
  x11wait::PumpUntil(
      [&] { return !view->IsEditing() && view->Items()->Items(1)->Caption() == u"\u0421\u043B\u043E\u0432\u043E!"; },
      20);
  if (view->IsEditing() || view->Items()->Items(1)->Caption() != u"\u0421\u043B\u043E\u0432\u043E!") {
    std::fprintf(stderr, "x11unishot: the edited caption is %s\n",
                 WideToUtf8(view->Items()->Items(1)->Caption()).c_str());
    return 1;
  }
  // Grabbed until the controls show (at once idle; the guard only catches a form never painted).
  COLORREF field = 0, face = 0;
  bool grabbed = true, read = true;
  x11wait::PumpUntil(
      [&] {
        if (!(grabbed = windriver::SaveScreenPng(argv[1]))) return true;
        HBITMAP shot = LoadBitmapFromImageFile(argv[1]);
        if (!(read = shot != nullptr)) return true;
        field = Pixel(shot, edit->ClientToScreen(POINT{270, 10}));
        face = Pixel(shot, button->ClientToScreen(POINT{4, 20}));
        DeleteObject(shot);
        return Near(field, GetSysColor(COLOR_WINDOW)) && Near(face, GetSysColor(COLOR_BTNFACE));
      },
      60);
  if (!grabbed) {
    std::fprintf(stderr, "x11unishot: cannot grab the screen\n");
    return 1;
  }
  if (!read) {
    std::fprintf(stderr, "x11unishot: cannot read %s back\n", argv[1]);
    return 1;
  }
  if (!Near(field, GetSysColor(COLOR_WINDOW)) || !Near(face, GetSysColor(COLOR_BTNFACE))) {
    std::fprintf(stderr, "x11unishot: the controls show %06X and %06X\n", field, face);
    return 1;
  }
  return 0;
}
