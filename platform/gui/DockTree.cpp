// The dock site's manager: its docked controls in order, each given an equal zone of the site, and
// the frames it paints between them.
#include "platform/gui/DockTree.h"

#include <algorithm>

#include "platform/gui/WinGdi.h"

// Keeps docked controls as weak references in docking order and derives the layout from them on
// demand. Inserting or removing a control ends in ResetBounds, which sizes the visible ones from
// ZoneRect; PaintSite uses the same zones, so grabbers and controls line up.
TDockTree::TDockTree(TWinControl* DockSite) : FDockSite(DockSite) {}

std::vector<TControl*> TDockTree::Clients() const {
  std::vector<TControl*> r;
  for (const auto& weak : FClients)
    if (auto c = weak.lock()) r.push_back(*c);
  return r;
}

std::vector<TControl*> TDockTree::VisibleClients() const {
  std::vector<TControl*> r = Clients();
  std::erase_if(r, [](TControl* c) { return !c->Visible(); });
  return r;
}

// Inserting a control already docked keeps its place in the order but still redoes the layout.
void TDockTree::InsertControl(TControl* Control) {
  const std::vector<TControl*> now = Clients();
  if (std::find(now.begin(), now.end(), Control) == now.end()) FClients.push_back(Control->WeakRef());
  ResetBounds();
}

void TDockTree::RemoveControl(TControl* Control) {
  // Entries whose control has died are pruned here too; Clients only skips them.
  std::erase_if(FClients, [Control](const std::weak_ptr<TControl*>& weak) {
    auto c = weak.lock();
    return !c || *c == Control;
  });
  ResetBounds();
}

RECT TDockTree::SiteArea() const { return FDockSite->ClientRect(); }

RECT TDockTree::ZoneRect(TControl* Control) const {
  const std::vector<TControl*> shown = VisibleClients();
  const auto it = std::find(shown.begin(), shown.end(), Control);
  if (it == shown.end()) return RECT{};
  const RECT area = SiteArea();
  // Multiplying before dividing makes each zone start where the previous one ends: height 100 with
  // three controls gives edges 0, 33, 66, 100.
  const int n = static_cast<int>(shown.size()), i = static_cast<int>(it - shown.begin());
  const int h = area.bottom - area.top;
  // Equal shares; the last zone takes what the division leaves.
  return RECT{area.left, area.top + h * i / n, area.right, area.top + h * (i + 1) / n};
}

void TDockTree::ResetBounds() {
  for (TControl* c : VisibleClients()) {
    RECT r = ZoneRect(c);
    AdjustDockRect(c, r);
    // A zone narrower than the grabber would give a negative width: 8 - 12 = -4 becomes 0.
    c->SetBounds(r.left, r.top, std::max<int>(0, r.right - r.left), std::max<int>(0, r.bottom - r.top));
  }
}

void TDockTree::AdjustDockRect(TControl* Control, RECT& ARect) {
  (void)Control;
  ARect.left += GrabberSize;
}

void TDockTree::PaintDockFrame(TCanvas* Canvas, TControl* Control, const RECT& ARect) {
  (void)Control;
  HDC dc = Canvas->Handle();
  // The lines span x offsets 3 to 6 and 7 to 10, inside the default 12-pixel strip.
  for (int x : {ARect.left + 3, ARect.left + 7}) {
    RECT line{x, ARect.top + 2, x + 3, ARect.bottom - 2};
    DrawEdge(dc, &line, BDR_RAISEDINNER, BF_RECT);
  }
}

void TDockTree::PaintSite(HDC DC) {
  TCanvas canvas;
  canvas.SetHandle(DC);
  for (TControl* c : VisibleClients()) PaintDockFrame(&canvas, c, ZoneRect(c));
  canvas.SetHandle(nullptr);
}
