// The dockable toolbar: a dockable window whose contents are an item tree shown by one
// toolbar view. It sizes its contents for every place it may take, hides what does not
// fit behind a chevron (or wraps), hosts controls through control items, answers
// accelerators and the form's shortcuts, tracks menus from the mouse and snaps between
// its wrapping widths while a floating frame is sized. UI thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "toolbars/TbrDock.h"
#include "toolbars/TbrView.h"

class TTbrCustomToolbar;

// The bar's own view: its minimum follows the row it sits in, its font the menu font.
// Made and owned by its toolbar, which outlives it.
class TTbrToolbarView : public TTbrView {
public:
  TTbrToolbarView(TTbrCustomToolbar* AToolbar, TTbrCustomItem* AItems);
  std::string ClassName() const override { return "TTbrToolbarView"; }
  void ResizeWindow(int AWidth, int AHeight) override;
  void Relayout(POINT& NewSize) override;
  TTbrCustomItem* ChevronItem() override;
  // The shared menu font with SystemFont, else the toolbar's Font.
  TFont* GetFont() override;
  void InvalidateLayout() override;
  TTbrCustomToolbar* Toolbar() const { return FToolbar; }

private:
  TTbrCustomToolbar* FToolbar;
};

// The chevron: its submenu lists the bar's own entries, filtered to those hidden.
// Owned by its toolbar (not by a component owner), which outlives it.
class TTbrChevronItem : public TTbrCustomItem {
public:
  explicit TTbrChevronItem(TTbrCustomToolbar* AToolbar);
  std::string ClassName() const override { return "TTbrChevronItem"; }
  TTbrView* ChevronSourceView() override;
  TTbrItemViewerClass ViewerClass(TTbrView* View) override;

private:
  TTbrCustomToolbar* FToolbar;
};

// The chevron's viewer, made by its view.
class TTbrChevronItemViewer : public TTbrItemViewer {
public:
  using TTbrItemViewer::TTbrItemViewer;
  std::string ClassName() const override { return "TTbrChevronItemViewer"; }
  // A raised or sunken edge and the double arrow (right-pointing on horizontal bars,
  // downward on vertical ones), embossed when disabled.
  void Paint(TCanvas* Canvas, const RECT& ClientAreaRect, bool IsMenuStyle, bool IsPushed, bool IsSelected) override;
};

// Owns its root item, chevron item, view and sizing state; belongs to its owner
// component. Setters take any value; a change arranges the bar (or its dock's rows).
class TTbrCustomToolbar : public TTbrCustomDockableWindow {
public:
  // Colour clBtnFace, 23 x 22, no resizing from corners and no confined cursor.
  explicit TTbrCustomToolbar(TComponent* AOwner);
  ~TTbrCustomToolbar() override;
  std::string ClassName() const override { return "TTbrCustomToolbar"; }

  // The bar's own parts; Images, LinkSubitems and Options forward to the root item.
  TTbrRootItem* Items() const { return FItems.get(); }
  TTbrToolbarView* View() const { return FView.get(); }
  TTbrChevronItem* ChevronItem() const { return FChevronItem.get(); }
  TCustomImageList* Images() const { return FItems->SubMenuImages(); }
  void SetImages(TCustomImageList* Value) { FItems->SetSubMenuImages(Value); }
  TTbrCustomItem* LinkSubitems() const { return FItems->LinkSubitems(); }
  void SetLinkSubitems(TTbrCustomItem* Value) { FItems->SetLinkSubitems(Value); }
  TTbrItemOptions Options() const { return FItems->Options(); }
  void SetOptions(TTbrItemOptions Value) { FItems->SetOptions(Value); }
  bool MenuBar() const { return FMenuBar; }
  // Menu events and the view's menu-bar style; outside loading also FullSize, wrapping,
  // no close button and shortcut processing (no window of the program sets it).
  void SetMenuBar(bool Value);
  bool ProcessShortCuts() const { return FProcessShortCuts; }
  // Registers the bar for the form's shortcuts through a main-window hook.
  void SetProcessShortCuts(bool Value);
  // How the bar gives way when its dock gives it less length.
  TTbrShrinkMode ShrinkMode() const { return FShrinkMode; }
  void SetShrinkMode(TTbrShrinkMode Value);
  // Use the shared menu font instead of Font.
  bool SystemFont() const { return FSystemFont; }
  void SetSystemFont(bool Value);
  bool UpdateActions = true;
  // Asked first for every key the shortcut processing sees.
  TShortCutEvent OnShortCut;

  int FloatingRightX() const { return FFloatingRightX; }
  // The wrap width used while floating (0: no wrapping).
  void SetFloatingRightX(int Value);
  // The view's unwrapped size and the lines of the last layout.
  POINT BaseSize() const { return FBaseSize; }
  int WrappedLines() const { return FWrappedLines; }

  // Alt with Key (0: Alt alone) on the bar: clicks the only match, opens its menu, or
  // (menu bars) tracks from the first match. True when an item matched.
  bool KeyboardOpen(char16_t Key, bool RequirePrimary);
  // Alt with Key opens a menu of a menu bar on the same form: the menu bar's letters come
  // before a toolbar item's.
  bool MenuBarHasAccel(char16_t Key, LPARAM KeyData);
  // A control item (owned by the toolbar's owner) for Control at Index of Items;
  // ETBItemError for an index outside 0..Count.
  void InsertControlItem(int Index, TControl* Control);
  // The allowed outer sizes of the floating frame, narrowest first (see SizingBegin).
  virtual void GetFloatingSizes(std::vector<POINT>& List);

  // --- the dockable window's hooks
  void IsPointOverChild(POINT Pt, bool& Over) override;
  POINT LayoutContents(bool CanMove, TTbrDockKind PreviousDockKind, bool AFloating, TTbrDock* Dock) override;
  void GetBaseSize(POINT& Size) override;
  void GetMinShrinkSize(int& Size) override;
  int ShrunkLength(TTbrDock* Dock, int Length) override;
  TTbrShrinkMode GetShrinkMode() override { return FShrinkMode; }
  void SizingBegin(int SizeHandle) override;
  bool SizingTrack(RECT& NewRect, const RECT& OrigRect) override;
  void SizingTrackAccept() override;
  void SizingEnd() override;
  // "FloatRightX", default 0.
  void LoadPositionData(const TTbrPositionReader& Reader) override;
  void SavePositionData(const TTbrPositionWriter& Writer) override;
  void InitiateAction() override;
  // Controls the chevron hides (and everything inside them) are left out.
  void GetTabOrderList(std::vector<TWinControl*>& List) override;

protected:
  friend class TTbrToolbarView;
  void Loaded() override;
  void Dispatch(TMessage& Message) override;
  void Paint() override;
  // Streams: the entries first, then the child controls; streamed entries come back
  // into Items.
  void GetChildren(const TGetChildProc& Proc, TComponent* Root) override;
  void SetChildOrder(TComponent* Child, int Order) override;
  void AlignControls(TControl* AControl, RECT& Rect) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  // Orientation, chevron and wrap width for the present place.
  void UpdateViewProperties();
  // The same for a place described (CanMove off), without touching the view.
  void PlaceSettings(bool AFloating, TTbrDock* Dock, int& ChevronOffset, int& WrapWidth) const;
  bool IsAutoResized() const;
  void UpdateHotItem(POINT ClientPoint);

private:
  struct TSizingState;
  static bool ShortCutHook(TMessage& Message);
  void ControlListChanged(TControl* Control, bool Inserting);
  std::unique_ptr<TTbrRootItem> FItems;
  std::unique_ptr<TTbrChevronItem> FChevronItem;
  std::unique_ptr<TTbrToolbarView> FView;
  std::unique_ptr<TSizingState> FSizing;
  POINT FBaseSize{0, 0};
  int FFloatingRightX = 0;
  int FWrappedLines = 1;
  int FAlignLock = 0;
  bool FMenuBar = false, FProcessShortCuts = false, FSystemFont = true;
  bool FShortCutsRegistered = false, FMouseDownTracking = false;
  TTbrShrinkMode FShrinkMode = tbsmChevron;
};

// The toolbar the program's forms place.
class TTbrToolbar : public TTbrCustomToolbar {
public:
  using TTbrCustomToolbar::TTbrCustomToolbar;
  std::string ClassName() const override { return "TTbrToolbar"; }
};
