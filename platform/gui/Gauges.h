// TGauge: progress shown as a bar (either way), a pie or text, with its percentage
// written over it in the two colours. Used on the thread that runs the windows; a
// Progress outside MinValue..MaxValue is kept within them, never raised.
#pragma once

#include <string>

#include "platform/gui/Controls.h"

PUBLISHED_ENUM(TGaugeKind, gkText, gkHorizontalBar, gkVerticalBar, gkPie)

class TGauge : public TGraphicControl {
public:
  explicit TGauge(TComponent* AOwner);
  std::string ClassName() const override { return "TGauge"; }
  TGaugeKind Kind() const { return FKind; }
  void SetKind(TGaugeKind Value);
  int MinValue() const { return FMinValue; }
  void SetMinValue(int Value);
  int MaxValue() const { return FMaxValue; }
  void SetMaxValue(int Value);
  // Kept within MinValue..MaxValue.
  int Progress() const { return FProgress; }
  void SetProgress(int Value);
  void AddProgress(int Value) { SetProgress(FProgress + Value); }
  // 0..100, rounded down; 0 when the range is empty.
  int PercentDone() const;
  TColor ForeColor() const { return FForeColor; }
  void SetForeColor(TColor Value);
  TColor BackColor() const { return FBackColor; }
  void SetBackColor(TColor Value);
  bool ShowText() const { return FShowText; }
  void SetShowText(bool Value);
  bool Border() const { return FBorder; }
  void SetBorder(bool Value);

  PUBLISHED(TGauge, TGraphicControl, PUBLISHED_PROPERTY(Kind, Kind, SetKind),
            PUBLISHED_PROPERTY(MaxValue, MaxValue, SetMaxValue), PUBLISHED_PROPERTY(MinValue, MinValue, SetMinValue),
            PUBLISHED_PROPERTY(Progress, Progress, SetProgress), PUBLISHED_PROPERTY(ShowText, ShowText, SetShowText))

protected:
  void Paint() override;

private:
  TGaugeKind FKind = gkHorizontalBar;
  int FMinValue = 0, FMaxValue = 100, FProgress = 0;
  TColor FForeColor = clBlack;
  TColor FBackColor = clWhite;
  bool FShowText = true;
  bool FBorder = true;
};
