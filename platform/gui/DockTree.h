// The framework's dock manager of a site: keeps the site's docked controls in docking
// order, shares the site's area out among the visible ones in equal zones from top to
// bottom, places each control in its zone less the grabber (AdjustDockRect) and paints
// the grabbers (PaintSite, PaintDockFrame). A site that sets UseDockManager owns one.
// Controls destroyed while docked drop out by themselves. UI thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/gui/Controls.h"
#include "platform/gui/Graphics.h"

class TDockTree {
public:
  explicit TDockTree(TWinControl* DockSite);
  virtual ~TDockTree() = default;
  TDockTree(const TDockTree&) = delete;
  TDockTree& operator=(const TDockTree&) = delete;

  TWinControl* DockSite() const { return FDockSite; }
  // The width of the grabber strip beside (or above) each docked control.
  int GrabberSize = 12;

  // The docked controls still alive, in docking order.
  std::vector<TControl*> Clients() const;
  // Adds a control (once) and lays the zones out again.
  virtual void InsertControl(TControl* Control);
  virtual void RemoveControl(TControl* Control);
  // Places every visible docked control in its zone.
  virtual void ResetBounds();
  // The zone of a docked control in the site's client coordinates (grabber included);
  // empty when the control is not docked here or hidden.
  RECT ZoneRect(TControl* Control) const;
  // Paints the frame (grabber) of every visible docked control.
  virtual void PaintSite(HDC DC);
  // The part of a zone the control itself takes: the default leaves a grabber strip
  // on the left.
  virtual void AdjustDockRect(TControl* Control, RECT& ARect);
  // The default grabber: two raised lines down the strip.
  virtual void PaintDockFrame(TCanvas* Canvas, TControl* Control, const RECT& ARect);

protected:
  // The area the zones share (site client coordinates): the whole client area.
  virtual RECT SiteArea() const;

private:
  std::vector<TControl*> VisibleClients() const;

  TWinControl* FDockSite;
  std::vector<std::weak_ptr<TControl*>> FClients;
};
