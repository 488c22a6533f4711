// A dockable window whose client area simply holds child controls, with a client size of
// its own and limits for sizing it while it floats.
#pragma once

#include "toolbars/TbrDock.h"

class TTbrToolWindow : public TTbrCustomDockableWindow {
public:
  // Minimum client size 32 x 32, no maximum, 32 x 32 to start with.
  explicit TTbrToolWindow(TComponent* AOwner);
  std::string ClassName() const override { return "TTbrToolWindow"; }

  int MinClientWidth = 32, MinClientHeight = 32;
  int MaxClientWidth = 0, MaxClientHeight = 0;  // 0: no limit
  int BarWidth() const { return FBarWidth; }
  int BarHeight() const { return FBarHeight; }
  // The client size; without a parent the whole size.
  int ClientAreaWidth();
  int ClientAreaHeight();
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

private:
  int FBarWidth = 32, FBarHeight = 32;
};
