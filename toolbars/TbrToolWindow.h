// A dockable window whose client area simply holds child controls, with a client size of
// its own and limits for sizing it while it floats.
#pragma once

#include "toolbars/TbrDock.h"

// UI thread only; belongs to its owner component like any control; its child controls are
// the form's. Setters take any value.
class TTbrToolWindow : public TTbrCustomDockableWindow {
public:
  // Minimum client size 32 x 32, no maximum, 32 x 32 to start with.
  // TbrRegisterToolWindowClass makes the class known to form streams.
  explicit TTbrToolWindow(TComponent* AOwner);
  std::string ClassName() const override { return "TTbrToolWindow"; }

  int MinClientWidth = 32, MinClientHeight = 32;
  int MaxClientWidth = 0, MaxClientHeight = 0;  // 0: no limit
  // The remembered client size (what LayoutContents asks for).
  int BarWidth() const { return FBarWidth; }
  int BarHeight() const { return FBarHeight; }
  // The client size; without a parent the whole size.
  int ClientAreaWidth() const;
  int ClientAreaHeight() const;
  void SetClientAreaWidth(int Value) { SetClientAreaSize(Value, ClientAreaHeight()); }
  void SetClientAreaHeight(int Value) { SetClientAreaSize(ClientAreaWidth(), Value); }
  // With a parent the present frame is added.
  void SetClientAreaSize(int AWidth, int AHeight);

  POINT LayoutContents(bool CanMove, TTbrDockKind PreviousDockKind, bool AFloating, TTbrDock* Dock) override;
  void GetBaseSize(POINT& Size) override;
  void GetMinMaxSize(int& AMinClientWidth, int& AMinClientHeight, int& AMaxClientWidth, int& AMaxClientHeight) override;
  void SizeChanging(int NewWidth, int NewHeight) override;
  // "ClientWidth" and "ClientHeight" (BarWidth, BarHeight); read back only when Resizable,
  // within the minimum and maximum.
  void LoadPositionData(const TTbrPositionReader& Reader) override;
  void SavePositionData(const TTbrPositionWriter& Writer) override;

  PUBLISHED(TTbrToolWindow, TTbrCustomDockableWindow, PUBLISHED_FIELD(ActivateParent),
            PUBLISHED_PROPERTY(Anchors, Anchors, SetAnchors),
            PUBLISHED_PROPERTY(BorderStyle, BorderStyle, SetBorderStyle),
            PUBLISHED_PROPERTY(CloseButton, CloseButton, SetCloseButton),
            PUBLISHED_PROPERTY(CloseButtonWhenDocked, CloseButtonWhenDocked, SetCloseButtonWhenDocked),
            PUBLISHED_PROPERTY(ClientAreaHeight, ClientAreaHeight, SetClientAreaHeight),
            PUBLISHED_PROPERTY(ClientAreaWidth, ClientAreaWidth, SetClientAreaWidth),
            PUBLISHED_PROPERTY_STORED(CurrentDock, CurrentDock, SetCurrentDock, IsCurrentDockStored),
            PUBLISHED_PROPERTY(DefaultDock, DefaultDock, SetDefaultDock), PUBLISHED_FIELD(DockableTo),
            PUBLISHED_FIELD(DockMode), PUBLISHED_PROPERTY(DockPos, DockPos, SetDockPos),
            PUBLISHED_PROPERTY(DockRow, DockRow, SetDockRow),
            PUBLISHED_PROPERTY(DragHandleStyle, DragHandleStyle, SetDragHandleStyle),
            PUBLISHED_PROPERTY(FloatingMode, FloatingMode, SetFloatingMode),
            PUBLISHED_PROPERTY(FullSize, FullSize, SetFullSize), PUBLISHED_FIELD(HideWhenInactive),
            PUBLISHED_PROPERTY_STORED(LastDock, LastDock, SetLastDock, IsLastDockStored),
            PUBLISHED_FIELD(MaxClientHeight), PUBLISHED_FIELD(MaxClientWidth), PUBLISHED_FIELD(MinClientHeight),
            PUBLISHED_FIELD(MinClientWidth), PUBLISHED_PROPERTY(ParentFont, ParentFont, SetParentFont),
            PUBLISHED_PROPERTY(ParentShowHint, ParentShowHint, SetParentShowHint),
            PUBLISHED_PROPERTY(PopupMenu, PopupMenu, SetPopupMenu),
            PUBLISHED_PROPERTY(Resizable, Resizable, SetResizable),
            PUBLISHED_PROPERTY(ShowCaption, ShowCaption, SetShowCaption), PUBLISHED_FIELD(SmoothDrag),
            PUBLISHED_PROPERTY(TabOrder, TabOrder, SetTabOrder),
            PUBLISHED_PROPERTY(UseLastDock, UseLastDock, SetUseLastDock), PUBLISHED_FIELD(OnClose),
            PUBLISHED_FIELD(OnCloseQuery), PUBLISHED_FIELD(OnDockChanged), PUBLISHED_FIELD(OnDockChanging),
            PUBLISHED_FIELD(OnDockChangingHidden), PUBLISHED_FIELD(OnMove), PUBLISHED_FIELD(OnRecreated),
            PUBLISHED_FIELD(OnRecreating), PUBLISHED_FIELD(OnVisibleChanged))

private:
  int FBarWidth = 32, FBarHeight = 32;
};

void TbrRegisterToolWindowClass();
