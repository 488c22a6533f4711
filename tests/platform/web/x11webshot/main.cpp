// Shows tests/data/web/render/tables.html in a TWebBrowser on the X display, saves a
// screenshot of the whole screen and checks that the table's yellow cell and the link's
// blue text are on the screen where the page's layout put them.
//
//   x11webshot <screenshot.png>      (DISPLAY set, QT_QPA_PLATFORM=xcb)
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/gui/Forms.h"
#include "platform/gui/ImageFiles.h"
#include "platform/gui/WindowDriver.h"
#include "tests/support/X11Wait.h"
#include "platform/net/Urls.h"
#include "platform/web/SHDocVw.h"

namespace {

bool Near(COLORREF a, COLORREF b, int tolerance) {
  return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance && std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
      std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || !std::getenv("DISPLAY")) {
    std::fprintf(stderr, "usage: x11webshot <screenshot.png>  (with DISPLAY set)\n");
    return 2;
  }
  TForm form(nullptr);
  form.SetBounds(50, 50, 700, 500);
  form.SetCaption("Web view");
  auto* browser = new web::TWebBrowser(&form);
  browser->SetParent(&form);
  browser->SetBounds(0, 0, 680, 460);
  bool complete = false;
  browser->OnDocumentComplete = [&](TObject*, const std::u16string&) { complete = true; };
  form.Show();
  windriver::Pump();
  browser->Navigate(web::Utf8ToUtf16(net::PathToFileUrl(std::string(TAGVANE_WEB_FIXTURES) + "/tables.html")));
  // Under a second idle; the guard (grown by the machine's pace) only catches a page that never completes.
  x11wait::PumpUntil([&] { return complete; }, 20);
  if (!complete) {
    std::fprintf(stderr, "x11webshot: the page did not complete\n");
    return 1;
  }
  windriver::PumpFor(300);
  web::TWebView* view = browser->View();
  auto* doc = view->Loader.Document().get();
  web::TWebNode* cell = nullptr;
  for (web::TWebNode* e : doc->Elements) {
    if (e->Is("td") && e->HasAttr("style")) cell = e;
  }
  web::TWebNode* link = doc->First("a");
  if (!cell || !link) return 1;
  RECT c = view->Page()->BoxOf(cell), l = view->Page()->BoxOf(link);
  POINT inCell{c.right - 6, (c.top + c.bottom) / 2};
  ClientToScreen(view->Handle(), &inCell);
  POINT origin{0, 0};
  ClientToScreen(view->Handle(), &origin);
  if (!windriver::SaveScreenPng(argv[1])) return 1;
  HBITMAP shot = LoadBitmapFromImageFile(argv[1]);
  if (!shot) return 1;
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, shot);
  bool yellow = Near(GetPixel(dc, inCell.x, inCell.y), RGB(255, 255, 204), 6);
  // Some pixel of the link's text is its blue.
  bool blue = false;
  for (int y = l.top; y < l.bottom && !blue; ++y) {
    for (int x = l.left; x < l.right && !blue; ++x) {
      COLORREF p = GetPixel(dc, origin.x + x, origin.y + y);
      blue = GetBValue(p) > 180 && GetRValue(p) < 90 && GetGValue(p) < 90;
    }
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(shot);

  std::printf("x11webshot: yellow cell %s, blue link %s\n", yellow ? "ok" : "MISSING", blue ? "ok" : "MISSING");
  return yellow && blue ? 0 : 1;
}
