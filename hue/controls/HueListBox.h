// The Hue list box: UTF-16 lines over the platform's "LISTBOX" class. The system list
// is always owner-drawn and holds one empty entry per line; the texts live in
// THueListBoxStrings and the control paints every line itself: optional check boxes
// (with a grayed state), a selection colour and font, inverted or transparent
// selection, a tiled picture, the parent's or the image form's background, flat borders
// on chosen sides, a horizontal extent that follows the widest line, and line hints for
// texts wider than the list.
//
// Threads: user-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hue/HueUnicodeStrings.h"
#include "hue/controls/HueHintWnd.h"
#include "hue/controls/HueUxTheme.h"
#include "hue/controls/HueVCLUtils_Draw.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/ImgList.h"
#include "platform/gui/StdCtrls.h"

class TCustomElListBox;
class THueImageForm;
class TImgFormChangeLink;

// The wide lines of one list box, kept in step with its system list.
class THueListBoxStrings : public THueWideStringList {
public:
  explicit THueListBoxStrings(TCustomElListBox* ListBox) : FListBox(ListBox) {}
  std::string ClassName() const override { return "THueListBoxStrings"; }

  // Raises EOutOfResources "Unable to insert a line" when the system list refuses.
  int Add(const THueFString& S) override;
  void Insert(int Index, const THueFString& S) override;
  void Delete(int Index) override;
  void Clear() override;
  // The selection follows the exchanged lines.
  void Exchange(int Index1, int Index2) override;
  void Move(int CurIndex, int NewIndex) override;

protected:
  void UpdatingChanged(bool Updating) override;

private:
  void InsertEntry(int Index);
  TCustomElListBox* FListBox;
};

// The hint window of the line hints.
class THueListBoxHintWindow : public THueHintWindow {
public:
  using THueHintWindow::THueHintWindow;
  std::string ClassName() const override { return "THueListBoxHintWindow"; }
};

// Thread that runs the windows only. Owns its items, canvas, fonts, hint windows and
// timer; the image list and image form are only referred to and forgotten on their free
// notification.
class TCustomElListBox : public TWinControl {
public:
  explicit TCustomElListBox(TComponent* AOwner);
  // Stops a line hint, then frees the check states, links and lists.
  ~TCustomElListBox() override;
  std::string ClassName() const override { return "TCustomElListBox"; }

  THueListBoxStrings* Items() const { return FItems.get(); }
  void SetItems(const THueWideStrings* Value) { FItems->Assign(Value); }
  bool AllowGrayed() const { return FAllowGrayed; }
  // Switching it off turns every grayed line unchecked.
  void SetAllowGrayed(bool Value);
  TBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle Value);
  int Columns() const { return FColumns; }
  void SetColumns(int Value);
  bool ExtendedSelect() const { return FExtendedSelect; }
  void SetExtendedSelect(bool Value);
  bool IntegralHeight() const { return FIntegralHeight; }
  void SetIntegralHeight(bool Value);
  // With a window the height of line 0's rectangle; else the stored value.
  int ItemHeight();
  void SetItemHeight(int Value);
  bool MultiSelect() const { return FMultiSelect; }
  void SetMultiSelect(bool Value);
  bool Sorted() const { return FSorted; }
  void SetSorted(bool Value);
  int TabWidth() const { return FTabWidth; }
  void SetTabWidth(int Value);
  // Both 0 while the window does not exist.
  int SelCount();
  int TopIndex();
  void SetTopIndex(int Value);
  bool ShowCheckBox() const { return FShowCheckBox; }
  void SetShowCheckBox(bool Value);
  THueFlatBorderType ActiveBorderType() const { return FActiveBorderType; }
  void SetActiveBorderType(THueFlatBorderType Value);
  THueFlatBorderType InactiveBorderType() const { return FInactiveBorderType; }
  void SetInactiveBorderType(THueFlatBorderType Value);
  TBitmap* Background() const { return FBackground.get(); }
  void SetBackground(TBitmap* Value);
  THueBorderSides BorderSides() const { return FBorderSides; }
  void SetBorderSides(THueBorderSides Value);
  bool Flat() const { return FFlat; }
  void SetFlat(bool Value);
  bool Ctl3D() const { return FCtl3D; }
  void SetCtl3D(bool Value);
  bool FlatFocusedScrollBars() const { return FFlatFocusedScrollBars; }
  void SetFlatFocusedScrollBars(bool Value);
  bool HorizontalScroll() const { return FHorizontalScroll; }
  void SetHorizontalScroll(bool Value);
  TCustomImageList* Images() const { return FImages; }
  void SetImages(TCustomImageList* Value);
  THueImageForm* ImageForm() const { return FImageForm; }
  void SetImageForm(THueImageForm* Value);
  bool InvertSelection() const { return FInvertSelection; }
  void SetInvertSelection(bool Value);
  TColor LineBorderActiveColor() const { return FLineBorderActiveColor; }
  void SetLineBorderActiveColor(TColor Value);
  TColor LineBorderInactiveColor() const { return FLineBorderInactiveColor; }
  void SetLineBorderInactiveColor(TColor Value);
  TColor SelectedColor() const { return FSelectedColor; }
  void SetSelectedColor(TColor Value);
  TFont* SelectedFont() const { return FSelectedFont.get(); }
  void SetSelectedFont(const TFont* Value) { FSelectedFont->Assign(Value); }
  bool ShowLineHint = false;
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool Value);
  bool TransparentSelection() const { return FTransparentSelection; }
  void SetTransparentSelection(bool Value);
  bool UseBackground() const { return FUseBackground; }
  void SetUseBackground(bool Value);
  bool UseSelectedFont() const { return FUseSelectedFont; }
  void SetUseSelectedFont(bool Value);
  bool UseXPThemes() const { return FUseXPThemes; }
  void SetUseXPThemes(bool Value);
  TListBoxStyle Style() const { return FStyle; }
  void SetStyle(TListBoxStyle Value);
  const std::u16string& Hint() const { return FWideHint; }
  void SetHint(const std::u16string& Value);
  TDrawItemEvent OnDrawItem;
  TMeasureItemEvent OnMeasureItem;

  // Check states belong to line positions: 0 unchecked, 1 checked, 2 grayed.
  TCheckBoxState State(int Index) const;
  void SetState(int Index, TCheckBoxState Value);
  bool Checked(int Index) const { return State(Index) == cbChecked; }
  void SetChecked(int Index, bool Value) { SetState(Index, Value ? cbChecked : cbUnchecked); }
  // Multiple selection: LB_GETSEL; -1 from the list raises EListError.
  bool Selected(int Index);
  void SetSelected(int Index, bool Value);

  // -1 outside the client area; the first line from TopIndex whose rectangle holds P;
  // when none, -1 with Existing, else the line count.
  int ItemAtPos(POINT P, bool Existing);
  RECT ItemRect(int Index);
  // The line's text with a "W" appended, as 8-bit (UTF-8) text, on the canvas font;
  // with TabWidth one tab stop at Round(TabWidth * width of "0" / 4).
  virtual int GetItemWidth(int Index);
  int HorzExtent() const { return FHorzExtent; }
  int HintLine() const { return FHintIndex; }
  THueListBoxHintWindow* LineHintWindow() const { return FHintWindow.get(); }
  TTimer* LineHintTimer() const { return FHintTimer.get(); }
  TCanvas* Canvas() const { return FCanvas.get(); }
  bool IsThemeApplied() const { return FUseXPThemes && FTheme != nullptr; }
  SIZE GetCheckBoxSize();

  void WndProc(TMessage& Message) override;

protected:
  friend class THueListBoxStrings;
  virtual void ResetHorzExtent();
  virtual void SetHorzExtent(int Value);
  virtual TBitmap* GetBackground() { return FBackground.get(); }
  virtual std::unique_ptr<THueListBoxHintWindow> CreateHintWindow();
  virtual void CreateThemeHandle();
  virtual void DrawItem(int Index, RECT R, TOwnerDrawState State);
  virtual void FreeThemeHandle();
  virtual int GetParentCtlHeight();
  virtual int GetParentCtlWidth();
  virtual POINT RealScreenToClient(POINT P);
  virtual void ResetItemHeight();
  virtual void DrawItemText(TCanvas* ACanvas, const std::u16string& Text, UINT Flags, RECT R);
  virtual void MeasureItem(int Index, int& Height);
  // System list entries: data words, emptying, one deletion.
  virtual LRESULT InternalGetItemData(int Index);
  virtual void InternalSetItemData(int Index, LRESULT Data);
  virtual void ResetContent();
  virtual void DeleteString(int Index);
  void Loaded() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void DestroyWnd() override;

private:
  void RecreateIfHandle();
  void InsertEmptyEntries();
  void DrawBorder(HDC DC);
  void DrawCheckBox(const RECT& Box, TCheckBoxState State);
  void PaintParentBackground(HDC DC, const RECT& R);
  void PaintTiledBackground(HDC DC, const RECT& R);
  bool PaintBackgroundUnder(HDC DC, const RECT& R, bool FillOtherwise);
  bool ImageFormPaints() const;
  void CNDrawItem(TMessage& Message);
  bool ClickOnCheckBox(TMessage& Message);
  void UpdateLineHint(int Y);
  void LineHintTick(TObject* Sender);
  void StopLineHint();
  void HintWindowProc(TMessage& Message);
  void WMNCCalcSize(TMessage& Message);
  void WMPaint(TMessage& Message);
  void ItemsChanged();
  bool HotOrFocused() const;
  bool ThemedAtStart() const;

  std::unique_ptr<THueListBoxStrings> FItems;
  std::unique_ptr<TControlCanvas> FCanvas;
  std::unique_ptr<TBrush> FBrush;
  std::vector<std::uint8_t> FStates;
  bool FAllowGrayed = false;
  TBorderStyle FBorderStyle = bsSingle;
  int FColumns = 0;
  bool FExtendedSelect = true, FIntegralHeight = false, FMultiSelect = false, FSorted = false;
  int FItemHeight = 16;
  int FTabWidth = 0;
  bool FShowCheckBox = false;
  THueFlatBorderType FActiveBorderType = fbtSunken, FInactiveBorderType = fbtSunkenOuter;
  std::unique_ptr<TBitmap> FBackground;
  THueBorderSides FBorderSides = HueAllBorderSides;
  bool FFlat = false, FCtl3D = true, FFlatFocusedScrollBars = false, FHorizontalScroll = false;
  TCustomImageList* FImages = nullptr;
  THueImageForm* FImageForm = nullptr;
  bool FInvertSelection = false;
  TColor FLineBorderActiveColor = 0, FLineBorderInactiveColor = 0;
  TColor FSelectedColor = clHighlight;
  std::unique_ptr<TFont> FSelectedFont;
  bool FTransparent = false, FTransparentSelection = false, FUseBackground = false, FUseSelectedFont = false;
  bool FUseXPThemes = true;
  TListBoxStyle FStyle = lbStandard;
  std::u16string FWideHint;
  HTHEME FTheme = nullptr;
  int FHorzExtent = 0;
  bool FMouseIn = false;
  int FTracking = 0;  // bit 1 horizontal thumb, bit 2 vertical thumb
  std::unique_ptr<TTimer> FHintTimer;
  std::unique_ptr<THueListBoxHintWindow> FHintWindow;
  // Hint windows hidden inside their own WM_SHOWWINDOW, freed by a posted message.
  std::vector<std::unique_ptr<THueListBoxHintWindow>> FPendingHintFree;
  TWndMethod FHintSavedProc;
  int FHintIndex = -1;
  int FLastTop = 0;
  TColor FSelectedTextColor = clHighlightText;
  std::unique_ptr<TImgFormChangeLink> FImgFormChangeLink;
  std::unique_ptr<TChangeLink> FImageChangeLink;
};

class THueListBox : public TCustomElListBox {
public:
  using TCustomElListBox::TCustomElListBox;
  std::string ClassName() const override { return "THueListBox"; }
  // LB_GETCARETINDEX with MultiSelect, else LB_GETCURSEL (-1 when none).
  int GetItemIndex();
  // Sends nothing when Value is the current index.
  void SetItemIndex(int Value);
  int ItemIndex() { return GetItemIndex(); }
};

// The private message that frees a line hint window after its WM_SHOWWINDOW returned.
UINT HueListBoxFreeHintMessage();
