// Test hosts for views: a control that paints a view, items of fixed sizes, and a
// toolbar-like view that answers a stand-in chevron item.
#pragma once

#include <memory>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gui/Forms.h"
#include "tests/platform/gui/Golden.h"
#include "toolbars/TbrView.h"

namespace tbrviewtest {

// A window that draws a view: background in its colour, then every viewer.
class TBarHost : public TCustomControl {
public:
  explicit TBarHost(TComponent* AOwner) : TCustomControl(AOwner) {}
  std::string ClassName() const override { return "TBarHost"; }
  TTbrView* View = nullptr;
  COLORREF Back = GetSysColor(COLOR_BTNFACE);
  int Paints = 0;
  // The kind of DC (OBJ_DC, OBJ_MEMDC) the last WM_PAINT and WM_ERASEBKGND brought.
  DWORD PaintDCType = 0, EraseDCType = 0;

protected:
  void Paint() override {
    ++Paints;
    if (View) View->DrawAll(Canvas());
  }
  void Dispatch(TMessage& Message) override {
    if (Message.Msg == WM_PAINT)
      PaintDCType = Message.WParam ? GetObjectType(reinterpret_cast<HGDIOBJ>(Message.WParam)) : 0;
    if (Message.Msg == WM_ERASEBKGND) {
      HDC dc = reinterpret_cast<HDC>(Message.WParam);
      EraseDCType = GetObjectType(dc);
      RECT r = ClientRect();
      HBRUSH b = CreateSolidBrush(Back);
      FillRect(dc, &r, b);
      DeleteObject(b);
      Message.Result = 1;
      return;
    }
    TCustomControl::Dispatch(Message);
  }
};

// A plain control showing a toolbar view: a press on an item tracks from the bar.
class TTestBar : public TBarHost {
public:
  using TBarHost::TBarHost;

protected:
  void Dispatch(TMessage& M) override {
    if ((M.Msg == WM_LBUTTONDOWN || M.Msg == WM_LBUTTONDBLCLK) && View) {
      POINT p{static_cast<SHORT>(LOWORD(M.LParam)), static_cast<SHORT>(HIWORD(M.LParam))};
      ::ClientToScreen(Handle(), &p);
      View->TrackPoint(&p, true);
      if (View->Selected() && !View->Selected()->Item->Traits().Contains(tbtClickThrough)) {
        View->TrackFromBar(1);
        return;
      }
    }
    TBarHost::Dispatch(M);
  }
};

// The window's whole picture (frame and client) as WM_PRINT gives it, at (X, Y) of Sheet.
inline void PrintInto(HWND W, HDC Sheet, int X, int Y) {
  RECT wr;
  GetWindowRect(W, &wr);
  const int w = wr.right - wr.left, h = wr.bottom - wr.top;
  goldens::Canvas one(w, h, RGB(255, 0, 255));
  SendMessage(W, WM_PRINT, reinterpret_cast<WPARAM>(one.dc()), PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND);
  BitBlt(Sheet, X, Y, w, h, one.dc(), 0, 0, SRCCOPY);
}

// Script steps run from inside a tracking loop, one per timer tick.
inline std::vector<std::function<void()>> gSteps;
inline void RunStep(HWND h, UINT, UINT_PTR id, DWORD) {
  if (gSteps.empty()) {
    KillTimer(h, id);
    return;
  }
  auto f = gSteps.front();
  gSteps.erase(gSteps.begin());
  f();
}

// An item whose viewer always measures W x H.
class TFixedItem : public TTbrItem {
public:
  TFixedItem(int AW, int AH) : TTbrItem(nullptr), W(AW), H(AH) {}
  int W, H;
  TTbrItemViewerClass ViewerClass(TTbrView*) override {
    return [](TTbrView* V, TTbrCustomItem* I) -> TTbrItemViewer* { return new Viewer(V, I); };
  }
  class Viewer : public TTbrItemViewer {
  public:
    using TTbrItemViewer::TTbrItemViewer;
    void CalcSize(TCanvas*, int& AWidth, int& AHeight) override {
      AWidth = static_cast<TFixedItem*>(Item)->W;
      AHeight = static_cast<TFixedItem*>(Item)->H;
    }
  };
};

// A toolbar's view with a chevron: the stand-in chevron item is not in the tree.
class TChevronView : public TTbrView {
public:
  TChevronView(TTbrCustomItem* AParentItem, TWinControl* AWindow, TTbrCustomItem* AChevron)
      : TTbrView(nullptr, nullptr, AParentItem, AWindow, true, true), Chevron(AChevron) {
    RebuildViewers();  // the base could not ask for the chevron while it was being made
  }
  TTbrCustomItem* ChevronItem() override { return Chevron; }
  TTbrCustomItem* Chevron;
};

// Items from a description: "b20x16" a fixed button, "h20x16" the same hidden,
// "t20x20" a fixed one with toolbar style and size, "s" a separator.
inline void AddItems(TTbrCustomItem* Root, const std::string& Spec) {
  std::istringstream in(Spec);
  std::string tok;
  while (in >> tok) {
    if (tok == "s") {
      Root->Add(new TTbrSeparatorItem(nullptr));
      continue;
    }
    int w = 0, h = 0;
    std::sscanf(tok.c_str() + 1, "%dx%d", &w, &h);
    auto* it = new TFixedItem(w, h);
    it->SetCaption(tok);
    if (tok[0] == 'h') it->SetVisible(false);
    if (tok[0] == 't') it->SetOptions({tboToolbarStyle, tboToolbarSize});
    Root->Add(it);
  }
}

// The shown viewers' rectangles as "l,t,r,b" (hidden ones as "-").
inline std::string Rects(TTbrView* V) {
  std::string s;
  for (int i = 0; i < V->ViewerCount(); ++i) {
    TTbrItemViewer* v = V->Viewers(i);
    if (!s.empty()) s += " ";
    if (!v->Show) {
      s += "-";
      continue;
    }
    const RECT& r = v->BoundsRect;
    s += std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
        std::to_string(r.bottom);
  }
  return s;
}

}  // namespace tbrviewtest
