// The splitter: a Dk panel owning two panes separated by a draggable bar. The bar's
// Position is the size of the upper or left pane, kept inside margins (absolute or in
// percent); one pane keeps its size on resize; a hot spot in the middle of the bar
// collapses a pane and restores it. UI thread only.
#pragma once

#include <memory>
#include <string>

#include "toolbars/DkPanel.h"

PUBLISHED_ENUM(TSelectedPane, spUpperLeft, spLowerRight)
PUBLISHED_ENUM(TSplitterStyle, ssStandard, ssGroove, ssBump)
PUBLISHED_ENUM(TFixedPane, fpUpperLeft, fpLowerRight)
PUBLISHED_ENUM(THotSpotDirection, hsdMin, hsdMax)

class TDkSplitter;

// One of the splitter's two panes: made and owned by the splitter, never written to form
// streams itself (its controls are, under the splitter).
class TDkSplitterPane : public TDkCustomPanel {
public:
  TDkSplitterPane(TComponent* AOwner, TDkSplitter* Splitter);
  std::string ClassName() const override { return "TDkSplitterPane"; }
  TDkSplitter* Splitter() const { return FSplitter; }
  // Presses on a pane that is no dock site go through to the splitter; showing or hiding
  // it lays the panes out again.
  void WndProc(TMessage& Message) override;

private:
  TDkSplitter* FSplitter;
};

// The published view of one pane; it only forwards to the pane, which must outlive it
// (the splitter owns both).
class TDkPaneData : public TPersistent {
public:
  explicit TDkPaneData(TDkSplitterPane* Pane) : FPane(Pane) {}
  std::string ClassName() const override { return "TDkPaneData"; }
  void Assign(const TPersistent* Source) override;
  TDkSplitterPane* Pane() const { return FPane; }
  TColor Color() const { return FPane->Color(); }
  void SetColor(TColor Value) { FPane->SetColor(Value); }
  bool Visible() const { return FPane->Visible(); }
  void SetVisible(bool Value) { FPane->SetVisible(Value); }
  TFrameStyle BorderOuter() const { return FPane->BorderOuter(); }
  void SetBorderOuter(TFrameStyle Value) { FPane->SetBorderOuter(Value); }
  TFrameStyle BorderInner() const { return FPane->BorderInner(); }
  void SetBorderInner(TFrameStyle Value) { FPane->SetBorderInner(Value); }
  int BorderWidth() const { return FPane->BorderWidth(); }
  void SetBorderWidth(int Value) { FPane->SetBorderWidth(Value); }
  TColor BorderColor() const { return FPane->BorderColor(); }
  void SetBorderColor(TColor Value) { FPane->SetBorderColor(Value); }
  bool DockSite() const { return FPane->DockSite; }
  void SetDockSite(bool Value) { FPane->DockSite = Value; }
  // Written without a repaint.
  bool ShowDockClientCaptions() const { return FPane->ShowDockClientCaptions; }
  void SetShowDockClientCaptions(bool Value) { FPane->ShowDockClientCaptions = Value; }

  // Form streams hold these as "UpperLeft.Color" and the like under the splitter.
  PUBLISHED(TDkPaneData, TPersistent, PUBLISHED_PROPERTY(BorderColor, BorderColor, SetBorderColor),
            PUBLISHED_PROPERTY(BorderInner, BorderInner, SetBorderInner),
            PUBLISHED_PROPERTY(BorderOuter, BorderOuter, SetBorderOuter),
            PUBLISHED_PROPERTY(BorderWidth, BorderWidth, SetBorderWidth), PUBLISHED_PROPERTY(Color, Color, SetColor),
            PUBLISHED_PROPERTY(DockSite, DockSite, SetDockSite),
            PUBLISHED_PROPERTY(ShowDockClientCaptions, ShowDockClientCaptions, SetShowDockClientCaptions),
            PUBLISHED_PROPERTY(Visible, Visible, SetVisible))

private:
  TDkSplitterPane* FPane;
};

// Owns its two panes and their views. Setters take any value and keep the layout
// consistent (clamping where said); changing Position asks OnChanging first.
class TDkSplitter : public TDkCustomPanel {
public:
  // 200 × 100 pixels, two panes side by side.
  explicit TDkSplitter(TComponent* AOwner);
  ~TDkSplitter() override;
  std::string ClassName() const override { return "TDkSplitter"; }

  // Index 1 the upper or left pane, anything else the lower or right one.
  TDkSplitterPane* Pane(int Index) const { return Index == 1 ? FPane1 : FPane2; }
  TDkPaneData* UpperLeft() const { return FData1.get(); }
  TDkPaneData* LowerRight() const { return FData2.get(); }
  // Index 1 is UpperLeft, 2 LowerRight; setting assigns into the existing view.
  virtual TDkPaneData* GetPaneData(int Index) const { return Index == 1 ? FData1.get() : FData2.get(); }
  virtual void SetPaneData(int Index, const TDkPaneData* Value) { GetPaneData(Index)->Assign(Value); }
  void SetUpperLeft(TDkPaneData* Value) { SetPaneData(1, Value); }
  void SetLowerRight(TDkPaneData* Value) { SetPaneData(2, Value); }

  // The upper or left pane's size in pixels. SetPosition clamps into the margins (unless
  // both panes are not shown), does nothing when OnChanging refuses, else lays the panes
  // out, updates Percent and fires OnChange.
  int Position() const { return FPosition; }
  virtual void SetPosition(int Value);
  // SetPosition, then SetRestorePos(Position), when Pos differs.
  virtual void MoveTo(int Pos);
  // Position as a percentage of the room (halves round to even); setting it (outside
  // loading) turns UsePercent on and moves the bar.
  int Percent() const { return FPercent; }
  virtual void SetPercent(int Value);
  // Sizes follow Percent on resize; turning it on fixes the upper or left pane's share and
  // derives the margins from PercentMin/PercentMax.
  bool UsePercent() const { return FUsePercent; }
  virtual void SetUsePercent(bool Value);
  // The margins in percent (clamped to 0 and 100); with UsePercent they set MarginMin and
  // MarginMax.
  int PercentMin() const { return FPercentMin; }
  virtual void SetPercentMin(int Value);
  int PercentMax() const { return FPercentMax; }
  virtual void SetPercentMax(int Value);
  // The least room, in pixels, left to the near and the far pane; never negative, and
  // together never more than the splitter's size.
  int MarginMin() const { return FMarginMin; }
  virtual void SetMarginMin(int Value);
  int MarginMax() const { return FMarginMax; }
  virtual void SetMarginMax(int Value);
  TOrientation Orientation() const { return FOrientation; }
  virtual void SetOrientation(TOrientation Value);
  // The pane that keeps its size on resize (fpLowerRight turns UsePercent off).
  TFixedPane FixedPane() const { return FFixedPane; }
  virtual void SetFixedPane(TFixedPane Value);
  // The bar's look; the grooved and bumped styles widen the bar to at least 6 pixels.
  TSplitterStyle SplitterStyle() const { return FSplitterStyle; }
  virtual void SetSplitterStyle(TSplitterStyle Value);
  int SplitterWidth() const { return FSplitterWidth; }
  virtual void SetSplitterWidth(int Value);
  // Showing the hot spot widens the bar to at least 7 pixels; hiding it forgets a closed
  // state.
  bool HotSpotVisible() const { return FHotSpotVisible; }
  virtual void SetHotSpotVisible(bool Value);
  TColor HotSpotHighlight() const { return FHotSpotHighlight; }
  virtual void SetHotSpotHighlight(TColor Value);
  THotSpotDirection HotSpotDirection() const { return FHotSpotDirection; }
  virtual void SetHotSpotDirection(THotSpotDirection Value);
  int HotSpotSizePercent() const { return FHotSpotSizePercent; }
  virtual void SetHotSpotSizePercent(int Value);
  bool HotSpotIgnoreMargins = true;
  bool LockBar = false;
  bool RealTimeDrag = false;
  TSelectedPane SelectedPane = spUpperLeft;

  // Read-only state: whether the hot spot collapsed a pane, the bar's position before it
  // did, the position to restore (from the fixed pane's side), the bar's and the hot
  // spot's rectangles in client coordinates.
  bool HotSpotClosed() const { return FHotSpotClosed; }
  int HotSpotPosition() const { return FHotSpotPosition; }
  int RestorePos() const { return FRestorePos; }
  RECT BarRect() const { return FBarRect; }
  RECT HotSpotRect() const { return FHotSpotRect; }
  // Width for side-by-side panes, Height for stacked ones.
  int Size() const { return FOrientation == orHorizontal ? Width() : Height(); }
  // The width the border and frame take on the near side.
  virtual int GetFrameInset();
  // Clamps Pos between the margins and the far end (no margins while the hot spot holds a
  // pane closed and HotSpotIgnoreMargins); unchanged unless both panes are shown.
  virtual void ConstrainPosition(int& Pos);
  // Places the panes and the bar for Position (nothing while loading); a hidden pane
  // leaves the whole room to the other.
  virtual void LayoutPanes();
  virtual void ClearHotSpotClosed() { FHotSpotClosed = false; }
  // The number of dot pairs a hot spot of Length shows.
  static int HotSpotDotPairs(int Length);

  // The names read from "UpperLeftControls" (1) and "LowerRightControls" (2).
  TStringList* ControlNames(int Index) const { return Index == 1 ? FNames1.get() : FNames2.get(); }

  TNotifyEvent OnChange;
  TPositionChangingEvent OnChanging;
  TNotifyEvent OnHotSpotClick;
  // The panes' dock events, fired with the splitter as Sender.
  TGetSiteInfoEvent OnULGetSiteInfo, OnLRGetSiteInfo;
  TDockOverEvent OnULDockOver, OnLRDockOver;
  TDockDropEvent OnULDockDrop, OnLRDockDrop;
  TUnDockEvent OnULUnDock, OnLRUnDock;

  PUBLISHED(TDkSplitter, TDkCustomPanel, PUBLISHED_PROPERTY(FixedPane, FixedPane, SetFixedPane),
            PUBLISHED_FIELD(LockBar), PUBLISHED_PROPERTY(MarginMax, MarginMax, SetMarginMax),
            PUBLISHED_PROPERTY(MarginMin, MarginMin, SetMarginMin),
            PUBLISHED_PROPERTY(Orientation, Orientation, SetOrientation),
            PUBLISHED_PROPERTY(Position, Position, SetPosition), PUBLISHED_PROPERTY(Percent, Percent, SetPercent),
            PUBLISHED_PROPERTY(PercentMax, PercentMax, SetPercentMax),
            PUBLISHED_PROPERTY(PercentMin, PercentMin, SetPercentMin),
            PUBLISHED_PROPERTY(UsePercent, UsePercent, SetUsePercent), PUBLISHED_FIELD(RealTimeDrag),
            PUBLISHED_PROPERTY(UpperLeft, UpperLeft, SetUpperLeft),
            PUBLISHED_PROPERTY(LowerRight, LowerRight, SetLowerRight),
            PUBLISHED_PROPERTY(HotSpotVisible, HotSpotVisible, SetHotSpotVisible),
            PUBLISHED_PROPERTY(HotSpotHighlight, HotSpotHighlight, SetHotSpotHighlight),
            PUBLISHED_FIELD(HotSpotIgnoreMargins),
            PUBLISHED_PROPERTY(HotSpotDirection, HotSpotDirection, SetHotSpotDirection),
            PUBLISHED_PROPERTY(HotSpotSizePercent, HotSpotSizePercent, SetHotSpotSizePercent),
            PUBLISHED_PROPERTY(SplitterStyle, SplitterStyle, SetSplitterStyle),
            PUBLISHED_PROPERTY(SplitterWidth, SplitterWidth, SetSplitterWidth))

protected:
  virtual void UpdateFixedSize();
  virtual void DrawGhostBar(int Pos);
  virtual void UpdateHotSpotRect();
  virtual void PaintHotSpot(bool Highlighted);
  virtual void PaintBar();
  virtual void SetRestorePos(int Pos);
  virtual void DoChange();
  virtual bool DoChanging(int NewPos);
  virtual void DoHotSpotClick();
  void Resize() override;
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void CreateParams(TCreateParams& Params) override;
  void DefineProperties(TFiler* Filer) override;
  void Loaded() override;
  // Skipped while this splitter loads or any splitter is in its Loaded.
  void AlignControls(TControl* AControl, RECT& Rect) override;
  // The controls of both panes that the splitter's owner owns (the panes are not written).
  void GetChildren(const TGetChildProc& Proc, TComponent* Root) override;
  void WndProc(TMessage& Message) override;

private:
  // How many splitters are inside their Loaded (UI thread only).
  static inline int LoadingCount = 0;
  int PercentBase() const { return Size() - FSplitterWidth / 2; }
  void ReleaseBar(int X, int Y);
  // Hands a pane's dock events on to the splitter's UL or LR events.
  void ForwardDockEvents(TDkSplitterPane* Pane, TGetSiteInfoEvent TDkSplitter::*SiteInfo,
                         TDockOverEvent TDkSplitter::*Over, TDockDropEvent TDkSplitter::*Drop,
                         TUnDockEvent TDkSplitter::*UnDock);

  TDkSplitterPane* FPane1 = nullptr;
  TDkSplitterPane* FPane2 = nullptr;
  std::unique_ptr<TDkPaneData> FData1, FData2;
  int FPosition = 100;
  int FPercent = 50;
  bool FUsePercent = false;
  int FPercentMin = 0;
  int FPercentMax = 100;
  int FMarginMin = 0;
  int FMarginMax = 0;
  TOrientation FOrientation = orHorizontal;
  TFixedPane FFixedPane = fpUpperLeft;
  TSplitterStyle FSplitterStyle = ssStandard;
  int FSplitterWidth = 4;
  bool FHotSpotVisible = false;
  TColor FHotSpotHighlight = clWindow;
  THotSpotDirection FHotSpotDirection = hsdMin;
  int FHotSpotSizePercent = 40;
  RECT FBarRect{};
  RECT FHotSpotRect{};
  bool FHotSpotClosed = false;
  int FHotSpotPosition = 100;
  int FRestorePos = 0;
  int FFixedSize = 0;
  bool FResizing = false;
  bool FDragging = false;
  bool FHotSpotDown = false;
  bool FGhostDrawn = false;
  int FStartPos = 0;
  int FLastPos = 0;
  int FGrabOffset = 0;
  std::unique_ptr<TBitmap> FPattern;
  std::unique_ptr<TStringList> FNames1, FNames2;
  bool FOffHotSpot = true;
};
