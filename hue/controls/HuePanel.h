// The Hue panel: a container with its own background (colour, picture in several
// layouts, gradient, or see-through with a tint), a wide caption placed by Alignment
// and Layout, bevels whose gap takes its own colour, four grab strips that move the
// panel or its parent or size the panel, and a size grip. UI thread only.
#pragma once

#include <memory>
#include <string>

#include "hue/controls/HueBtnCtl.h"
#include "hue/controls/HueImgFrm.h"
#include "hue/controls/HueUxTheme.h"
#include "hue/controls/HueVCLUtils_Draw.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/StdCtrls.h"

PUBLISHED_ENUM(THuePanelGrabHandleKind, ghkNone, ghkMove, ghkResize, ghkMoveParent)

class TCustomElPanel;

// One strip along a side of the panel.
class THuePanelGrabHandle : public TPersistent {
public:
  explicit THuePanelGrabHandle(TCustomElPanel* Owner) : FOwner(Owner) {}
  std::string ClassName() const override { return "THuePanelGrabHandle"; }
  void Assign(const TPersistent* Source) override;

  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  int Size() const { return FSize; }
  void SetSize(int Value);
  THuePanelGrabHandleKind Kind() const { return FKind; }
  void SetKind(THuePanelGrabHandleKind Value) { FKind = Value; }
  TBevelCut BevelKind() const { return FBevelKind; }
  void SetBevelKind(TBevelCut Value);
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);

  PUBLISHED(THuePanelGrabHandle, TPersistent, PUBLISHED_PROPERTY(Enabled, Enabled, SetEnabled),
            PUBLISHED_PROPERTY(Size, Size, SetSize), PUBLISHED_PROPERTY(Kind, Kind, SetKind),
            PUBLISHED_PROPERTY(BevelKind, BevelKind, SetBevelKind), PUBLISHED_PROPERTY(Visible, Visible, SetVisible))

private:
  void BordersChanged(bool OnlyWithWindow);
  bool FEnabled = false;
  int FSize = 0;
  THuePanelGrabHandleKind FKind = ghkNone;
  TBevelCut FBevelKind = bvNone;
  TCustomElPanel* FOwner;
  bool FVisible = false;
};

// Thread that runs the windows only. Owns its cache, background and grab handles; the
// image form is only referred to and forgotten on its free notification.
class TCustomElPanel : public TCustomPanel {
public:
  explicit TCustomElPanel(TComponent* AOwner);
  ~TCustomElPanel() override;
  std::string ClassName() const override { return "TCustomElPanel"; }

  bool OwnerDraw() const { return FOwnerDraw; }
  void SetOwnerDraw(bool Value);
  bool AlwaysPaintBackground() const { return FAlwaysPaintBackground; }
  void SetAlwaysPaintBackground(bool Value);
  TTextLayout Layout() const { return FLayout; }
  void SetLayout(TTextLayout Value);
  int GradientSteps() const { return FGradientSteps; }
  // Values below 1 are ignored.
  void SetGradientSteps(int Value);
  TColor GradientStartColor() const { return FGradientStartColor; }
  void SetGradientStartColor(TColor Value);
  TColor GradientEndColor() const { return FGradientEndColor; }
  void SetGradientEndColor(TColor Value);
  bool Transparent() const { return FTransparent; }
  virtual void SetTransparent(bool Value);
  TBitmap* Background() const { return FBackground.get(); }
  // Copies the bitmap; an empty copy falls back to colour fill for the picture layouts.
  void SetBackground(TBitmap* Value);
  THueBkGndType BackgroundType() const { return FBackgroundType; }
  virtual void SetBackgroundType(THueBkGndType Value);
  // The theme: "GLOBALS", one handle while the window exists and UseXPThemes is on.
  bool UseXPThemes() const { return FUseXPThemes; }
  // With the theme names bound and the window made, opens or closes the handle and makes
  // the window anew.
  void SetUseXPThemes(bool Value);
  // Themed, the erase draws the parent's themed background (else fills with Color).
  bool TransparentXPThemes() const { return FTransparentXPThemes; }
  void SetTransparentXPThemes(bool Value);
  bool IsThemeApplied() const { return FUseXPThemes && FTheme != nullptr; }
  HTHEME Theme() const { return FTheme; }
  bool Resizable() const { return FResizable; }
  void SetResizable(bool Value);
  bool Movable() const { return FMovable; }
  virtual void SetMovable(bool Value) { FMovable = Value; }
  BYTE AlphaLevel() const { return FAlphaLevel; }
  void SetAlphaLevel(BYTE Value);
  bool SizeGrip() const { return FSizeGrip; }
  void SetSizeGrip(bool Value);
  TColor BevelSpaceColor() const { return FBevelSpaceColor; }
  void SetBevelSpaceColor(TColor Value);
  THueImageForm* ImageForm() const { return FImageForm; }
  virtual void SetImageForm(THueImageForm* Value);
  THuePanelGrabHandle* LeftGrabHandle() const { return FGrabHandles[0].get(); }
  THuePanelGrabHandle* TopGrabHandle() const { return FGrabHandles[1].get(); }
  THuePanelGrabHandle* RightGrabHandle() const { return FGrabHandles[2].get(); }
  THuePanelGrabHandle* BottomGrabHandle() const { return FGrabHandles[3].get(); }
  void SetLeftGrabHandle(THuePanelGrabHandle* Value) { FGrabHandles[0]->Assign(Value); }
  void SetTopGrabHandle(THuePanelGrabHandle* Value) { FGrabHandles[1]->Assign(Value); }
  void SetRightGrabHandle(THuePanelGrabHandle* Value) { FGrabHandles[2]->Assign(Value); }
  void SetBottomGrabHandle(THuePanelGrabHandle* Value) { FGrabHandles[3]->Assign(Value); }

  // The wide caption; the framework's 8-bit caption follows it.
  const std::u16string& WideCaption() const { return FCaption; }
  virtual void SetCaption(const std::u16string& Value);
  const std::u16string& WideHint() const { return FHint; }
  void SetHint(const std::u16string& Value);

  // The first enabled handle, in the order left, right, top, bottom, whose strip of R
  // holds (X, Y); null when none.
  THuePanelGrabHandle* GetGrabHandleAt(int X, int Y, const RECT& R) const;
  void RebuildBackgroundCache();
  virtual RECT GetBackgroundRect() { return ClientRect(); }
  // The grip's rectangle as last painted (client coordinates).
  RECT SizeGripRect() const { return FSizeGripRect; }
  bool LeftButtonDown() const { return FLeftButtonDown; }

  TNotifyEvent OnPaint;
  TNotifyEvent OnMove;
  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;

  void WndProc(TMessage& Message) override;

  PUBLISHED(TCustomElPanel, TCustomPanel, PUBLISHED_PROPERTY(AlphaLevel, AlphaLevel, SetAlphaLevel),
            PUBLISHED_PROPERTY(AlwaysPaintBackground, AlwaysPaintBackground, SetAlwaysPaintBackground),
            PUBLISHED_PROPERTY(Background, Background, SetBackground),
            PUBLISHED_PROPERTY(BackgroundType, BackgroundType, SetBackgroundType),
            PUBLISHED_PROPERTY(GradientEndColor, GradientEndColor, SetGradientEndColor),
            PUBLISHED_PROPERTY(GradientStartColor, GradientStartColor, SetGradientStartColor),
            PUBLISHED_PROPERTY(GradientSteps, GradientSteps, SetGradientSteps),
            PUBLISHED_PROPERTY(Layout, Layout, SetLayout), PUBLISHED_PROPERTY(OwnerDraw, OwnerDraw, SetOwnerDraw),
            PUBLISHED_PROPERTY(ImageForm, ImageForm, SetImageForm),
            PUBLISHED_PROPERTY(TopGrabHandle, TopGrabHandle, SetTopGrabHandle),
            PUBLISHED_PROPERTY(RightGrabHandle, RightGrabHandle, SetRightGrabHandle),
            PUBLISHED_PROPERTY(LeftGrabHandle, LeftGrabHandle, SetLeftGrabHandle),
            PUBLISHED_PROPERTY(BottomGrabHandle, BottomGrabHandle, SetBottomGrabHandle),
            PUBLISHED_PROPERTY(Resizable, Resizable, SetResizable), PUBLISHED_PROPERTY(Movable, Movable, SetMovable),
            PUBLISHED_PROPERTY(SizeGrip, SizeGrip, SetSizeGrip),
            PUBLISHED_PROPERTY(BevelSpaceColor, BevelSpaceColor, SetBevelSpaceColor),
            PUBLISHED_PROPERTY(Transparent, Transparent, SetTransparent),
            PUBLISHED_PROPERTY(TransparentXPThemes, TransparentXPThemes, SetTransparentXPThemes),
            PUBLISHED_PROPERTY(UseXPThemes, UseXPThemes, SetUseXPThemes),
            PUBLISHED_PROPERTY(Caption, CaptionValue, SetCaption))

  // Called after bevel and grab-handle changes.
  virtual void BordersChanged() {}

protected:
  friend class THuePanelGrabHandle;
  std::u16string CaptionValue() const { return FCaption; }
  virtual void DoMove();
  virtual void DoPaint();
  virtual void DoMouseEnter();
  virtual void DoMouseLeave();
  void CreateParams(TCreateParams& Params) override;
  void AdjustClientRect(RECT& Rect) override;
  void Paint() override;
  void Loaded() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  virtual std::u16string GetThemedClassName() const { return u"GLOBALS"; }
  // Paints the background into the client rectangle; true when one was painted.
  bool PaintBackground(TCanvas* C, const RECT& R);

  bool FLeftButtonDown = false;
  std::u16string FCaption;

private:
  void BackgroundChange(TObject* Sender);
  void DrawBevel(TCanvas* C, RECT& R, TBevelCut Bevel);
  void HitTest(TMessage& Message);
  void CreateThemeHandle();
  void FreeThemeHandle();
  void EraseThemed(HDC DC);
  void DrawThemedBevel(HDC DC, RECT& R, TBevelCut Bevel);
  void DrawThemedGrip(HDC DC, const RECT& R);

  bool FOwnerDraw = false;
  bool FAlwaysPaintBackground = false;
  TTextLayout FLayout = tlCenter;
  int FGradientSteps = 16;
  TColor FGradientStartColor = clBlack;
  TColor FGradientEndColor = clBlack;
  std::unique_ptr<TBitmap> FCache;
  bool FTransparent = false;
  std::unique_ptr<TBitmap> FBackground;
  THueBkGndType FBackgroundType = bgtColorFill;
  HWND FOldCapture = nullptr;
  THueImageForm* FImageForm = nullptr;
  std::unique_ptr<TImgFormChangeLink> FImgFormChangeLink;
  bool FResizable = false;
  bool FMovable = false;
  RECT FSizeMoveRect{};
  std::unique_ptr<THuePanelGrabHandle> FGrabHandles[4];
  bool FMouseInside = false;
  BYTE FAlphaLevel = 0;
  bool FSizeGrip = false;
  RECT FSizeGripRect{};
  TColor FBevelSpaceColor = clBtnFace;
  std::u16string FHint;
  bool FUseXPThemes = true;
  bool FTransparentXPThemes = true;
  HTHEME FTheme = nullptr;
};

class THuePanel : public TCustomElPanel {
public:
  explicit THuePanel(TComponent* AOwner) : TCustomElPanel(AOwner) {}
  std::string ClassName() const override { return "THuePanel"; }
};
