// The timer component: OnTimer fires every Interval milliseconds while Enabled.
#pragma once

#include <cstdint>

#include <memory>

#include "platform/gui/Controls.h"
#include "platform/gui/Graphics.h"

class TTimer : public TComponent {
public:
  explicit TTimer(TComponent* AOwner);
  ~TTimer() override;
  std::string ClassName() const override { return "TTimer"; }

  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  std::uint32_t Interval() const { return FInterval; }
  void SetInterval(std::uint32_t Value);
  const TNotifyEvent& OnTimer() const { return FOnTimer; }
  void SetOnTimer(TNotifyEvent Value);

  PUBLISHED(TTimer, TComponent, PUBLISHED_PROPERTY(Enabled, Enabled, SetEnabled),
            PUBLISHED_PROPERTY(Interval, Interval, SetInterval))

protected:
  virtual void Timer();

private:
  void UpdateTimer();
  void WndProc(TMessage& Message);

  HWND FWindowHandle = nullptr;
  bool FEnabled = true;
  std::uint32_t FInterval = 1000;
  TNotifyEvent FOnTimer;
};

// A picture shown by a graphic control at its top-left corner. A change of the picture
// repaints it.
class TImage : public TGraphicControl {
public:
  explicit TImage(TComponent* AOwner);
  ~TImage() override;
  std::string ClassName() const override { return "TImage"; }
  TPicture* Picture() const { return FPicture.get(); }

protected:
  void Paint() override;

private:
  std::unique_ptr<TPicture> FPicture;
};
