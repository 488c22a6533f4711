// Popup windows: every open menu is a borderless top-most tool window that owns one view
// of the children of the item whose submenu it is. Made when a submenu opens, freed when
// it closes, never reused. TTbrPopupMenu is a framework popup menu whose entries are
// toolbar items. UI thread only.
#pragma once

#include <memory>

#include "platform/gui/Controls.h"
#include "platform/gui/Menus.h"
#include "toolbars/TbrItem.h"
#include "toolbars/TbrView.h"

// Direction bits of an opening popup.
inline constexpr int tbadLeftwards = 1, tbadRightwards = 2, tbadDownwards = 4, tbadUpwards = 8;
// Frame width of a popup window on every side.
inline constexpr int TbrPopupFrame = 3;

// The view of a popup window: uses the window's font (the toolbar font outside one).
class TTbrPopupView : public TTbrView {
public:
  using TTbrView::TTbrView;
  std::string ClassName() const override { return "TTbrPopupView"; }
  TFont* GetFont() override;
};

// The window of one open submenu; owns its view. Made and freed by ShowPopupWindow's
// caller (the parent view or the tracking loop).
class TTbrPopupWindow : public TCustomControl {
public:
  // Hidden, 320 x 240 at (0, 0) until laid out. The view shows ParentItem's children;
  // its parent view is ParentView (null for a popup menu's own window).
  TTbrPopupWindow(TComponent* AOwner, TTbrView* AParentView, TTbrCustomItem* AParentItem);
  ~TTbrPopupWindow() override;
  std::string ClassName() const override { return "TTbrPopupWindow"; }

  // The window's view, owned by it.
  TTbrView* View() const { return FView.get(); }
  // tbad* bits, filled when the window is placed.
  int AnimationDirection = 0;

protected:
  void CreateParams(TCreateParams& Params) override;
  void DestroyWindowHandle() override;
  void Paint() override;
  void Dispatch(TMessage& Message) override;
  // The view class made for the window.
  virtual std::unique_ptr<TTbrView> GetViewClass(TTbrView* AParentView, TTbrCustomItem* AParentItem);

private:
  void CMShowingChanged(TMessage& Message);
  std::unique_ptr<TTbrView> FView;
};

// Shows Item's submenu. With ParentView: beside (AsSubmenu) or below/beside ParentViewer;
// without: at the screen point Pt by Alignment. Exceptions while preparing free the window
// and propagate. The caller owns the result (the parent view keeps it as its open window).
TTbrPopupWindow* ShowPopupWindow(TTbrCustomItem* Item, TTbrView* ParentView, TTbrItemViewer* ParentViewer,
                                 TPopupAlignment Alignment, POINT Pt, bool SelectFirstItem, bool AsSubmenu);

// Shows Item's popup at (X, Y), tracks it until it closes, frees it, then carries out the
// result (a click runs once the posted click is handled).
void PopupAt(TTbrCustomItem* Item, int X, int Y, bool TrackRightButton, TPopupAlignment Alignment);

// A framework popup menu whose entries are toolbar items.
class TTbrPopupMenu : public TPopupMenu {
public:
  explicit TTbrPopupMenu(TComponent* AOwner);
  ~TTbrPopupMenu() override;
  std::string ClassName() const override { return "TTbrPopupMenu"; }

  // OnPopup (Sender: the menu), then the items at (X, Y); the root item's popup fires
  // OnPopup again with the root item as Sender.
  void Popup(int X, int Y) override;
  // Shortcuts of the entries work while the menu is closed.
  bool IsShortCut(TMessage& Message) override;
  // The root item's entries, for form streams (written nested under the menu).
  void GetChildren(const TGetChildProc& Proc, TComponent* Root) override;
  // Moves a streamed entry of Items to Order.
  void SetChildOrder(TComponent* Child, int Order) override;

  // The root item, owned by the menu; the rest forward to it.
  TTbrRootItem* Items() const { return FItems.get(); }
  TCustomImageList* Images() const { return FItems->SubMenuImages(); }
  void SetImages(TCustomImageList* Value) { FItems->SetSubMenuImages(Value); }
  TTbrCustomItem* LinkSubitems() const { return FItems->LinkSubitems(); }
  void SetLinkSubitems(TTbrCustomItem* Value) { FItems->SetLinkSubitems(Value); }
  TTbrItemOptions Options() const { return FItems->Options(); }
  void SetOptions(TTbrItemOptions Value) { FItems->SetOptions(Value); }

private:
  std::unique_ptr<TTbrRootItem> FItems;
};
