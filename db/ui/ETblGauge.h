// TTETGauge: the table engine's two-colour gradient progress bar.
//
// Made, used and freed on the window thread, like every control; its owner frees it.
// Out-of-range values are ignored rather than raised (see the setters); painting errors
// are the window layer's.
#pragma once

#include <memory>
#include <string>

#include "platform/gui/Controls.h"
#include "platform/gui/Graphics.h"

class TTETGauge : public TGraphicControl {
public:
  // 200 × 40, Min 1, Max 100, Progress 1, white to yellow on white, "TETGauge"; the
  // gradient is built as wide as the gauge and 5 pixels less high.
  explicit TTETGauge(TComponent* AOwner);
  ~TTETGauge() override;
  std::string ClassName() const override { return "TTETGauge"; }

  TColor Backcolor() const { return FBackcolor; }
  void SetBackcolor(TColor Value);
  TColor Color1() const { return FColor1; }
  void SetColor1(TColor Value);
  TColor Color2() const { return FColor2; }
  void SetColor2(TColor Value);
  int Min() const { return FMin; }
  // Ignored when equal to Min or not below Max; raises Progress to it.
  void SetMin(int Value);
  int Max() const { return FMax; }
  // Ignored when equal to Max or not above Min; lowers Progress to it.
  void SetMax(int Value);
  int Progress() const { return FProgress; }
  // Ignored when equal to Progress or outside Min..Max, unless ForcedRefresh is set;
  // otherwise the caption becomes "<progress>/<max>" and the gauge paints at once.
  void SetProgress(int Value);
  // The control's text; a different one paints at once.
  void SetCaption(const std::string& Value);
  bool Autocaption() const { return FAutocaption; }
  void SetAutocaption(bool Value);
  // The gradient bitmap (kept through resizes; rebuilt on a colour change), owned by the
  // gauge: valid until the next colour change or the gauge goes.
  TBitmap* Gradient() const { return FGradient.get(); }

  // Paints Bitmap as 256 horizontal bands from From at the top to To at the bottom.
  static void BuildGradient(TColor From, TColor To, TBitmap& Bitmap);
  // Shared by every gauge: the next SetProgress takes its value even when unchanged.
  // Window thread only, like the gauges.
  static bool ForcedRefresh;

  PUBLISHED(TTETGauge, TGraphicControl, PUBLISHED_PROPERTY(Backcolor, Backcolor, SetBackcolor),
            PUBLISHED_PROPERTY(Color1, Color1, SetColor1), PUBLISHED_PROPERTY(Color2, Color2, SetColor2),
            PUBLISHED_PROPERTY(Min, Min, SetMin), PUBLISHED_PROPERTY(Max, Max, SetMax),
            PUBLISHED_PROPERTY(Progress, Progress, SetProgress),
            PUBLISHED_PROPERTY(Autocaption, Autocaption, SetAutocaption))

protected:
  void Paint() override;

private:
  void RebuildGradient();
  void ForceProgress();
  TColor FBackcolor = clWhite;
  TColor FColor1 = clWhite;
  TColor FColor2 = clYellow;
  int FMin = 1, FMax = 100, FProgress = 1;
  bool FAutocaption = false;
  std::unique_ptr<TBitmap> FGradient;
};
