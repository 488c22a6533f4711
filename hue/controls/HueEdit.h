// The Unicode edit: a windowed text editor that does its own text handling and drawing
// over the model of HueEditModel.h — single or multi-line, word wrap, its own caret,
// selection and undo, own (THueScrollBar) scroll bars, flat borders, password masking.
//
// Sources by topic: HueEdit.cpp (state, text, selection, undo), HueEdit_Messages.cpp
// (window and edit messages, clipboard, input methods, the edit menu), HueEdit_View.cpp
// (caret, coordinates, scrolling, scroll bars), HueEdit_Input.cpp (keys and mouse),
// HueEdit_Paint.cpp (painting and borders).
//
// This platform: WM_CHAR carries UTF-16 units, so typed text never passes an 8-bit
// page; the 8-bit edit messages use UTF-8 and never cut a sequence in two.
// Threads: user-interface thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "hue/controls/HueEditModel.h"
#include "hue/controls/HueScrollBar.h"
#include "hue/controls/HueVCLUtils_Draw.h"
#include "platform/gui/StdCtrls.h"

class THueImageForm;

enum THueEditCharCase { eecNormal, eecUpperCase, eecLowerCase };

// The identifiers of the edit menu (the system's own where it has one).
inline constexpr UINT HueEditMenuCut = 0x300, HueEditMenuCopy = 0x301, HueEditMenuPaste = 0x302,
                      HueEditMenuDelete = 0x303, HueEditMenuUndo = 0x304, HueEditMenuSelectAll = 0xB1;

// Thread that runs the windows only. Owns its lines, undo list, background and scroll
// bars (children it made); the image form is only referred to and forgotten on its free
// notification. Index errors of Lines raise EListError.
class TCustomElEdit : public THueXPThemedControl, public THueEditHost {
public:
  explicit TCustomElEdit(TComponent* AOwner);
  ~TCustomElEdit() override;
  std::string ClassName() const override { return "TCustomElEdit"; }

  // The whole text, paragraphs joined by CR LF (the framework's 8-bit Text reads it as
  // UTF-8).
  THueFString GetWideText() const { return FLines->JoinLines(); }
  // A programmatic assignment: the undo list is emptied (as the system's edit does).
  void SetText(const THueFString& Value);
  // The framework's 8-bit writer: UTF-8 text.
  void SetText(const std::string& Value);
  THueEditStrings* Lines() const { return FLines.get(); }
  void SetLines(const THueWideStrings* Value);
  THueActionList* UndoList() const { return FUndoList.get(); }

  bool Multiline() const { return FMultiline; }
  void SetMultiline(bool Value);
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool Value);
  TScrollStyle ScrollBars() const { return FScrollBars; }
  void SetScrollBars(TScrollStyle Value);
  bool UseCustomScrollBars() const { return FUseCustomScrollBars; }
  void SetUseCustomScrollBars(bool Value);
  bool NotifyUserChangeOnly = true;
  bool ReadOnly = false;
  int MaxLength() const { return FMaxLength; }
  virtual void SetMaxLength(int Value) { FMaxLength = Value; }
  const THueFString& PasswordChar() const { return FPasswordChar; }
  void SetPasswordChar(const THueFString& Value);
  THueEditCharCase CharCase() const { return FCharCase; }
  void SetCharCase(THueEditCharCase Value);
  int TabSpaces() const { return FTabSpaces; }
  void SetTabSpaces(int Value);
  bool HideSelection() const { return FHideSelection; }
  void SetHideSelection(bool Value);
  bool ChangeDisabledText() const { return FChangeDisabledText; }
  void SetChangeDisabledText(bool Value);
  bool Flat() const { return FFlat; }
  virtual void SetFlat(bool Value);
  THueFlatBorderType ActiveBorderType() const { return FActiveBorderType; }
  virtual void SetActiveBorderType(THueFlatBorderType Value);
  THueFlatBorderType InactiveBorderType() const { return FInactiveBorderType; }
  virtual void SetInactiveBorderType(THueFlatBorderType Value);
  TColor LineBorderActiveColor() const { return FLineBorderActiveColor; }
  virtual void SetLineBorderActiveColor(TColor Value);
  TColor LineBorderInactiveColor() const { return FLineBorderInactiveColor; }
  virtual void SetLineBorderInactiveColor(TColor Value);
  THueBorderSides BorderSides() const { return FBorderSides; }
  void SetBorderSides(THueBorderSides Value);
  TBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle Value);
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool Value);
  bool UseBackground() const { return FUseBackground; }
  void SetUseBackground(bool Value);
  TBitmap* Background() const { return FBackground.get(); }
  void SetBackground(TBitmap* Value) { FBackground->Assign(Value); }
  THueImageForm* ImageForm() const { return FImageForm; }
  virtual void SetImageForm(THueImageForm* Value);
  TAlignment Alignment() const { return FAlignment; }
  // A centred or right-aligned edit wraps its lines (unless its content runs right to left).
  void SetAlignment(TAlignment Value);
  // Right-to-left content: the window reads right to left with its bars on the left, a
  // single-line edit swaps Home and End, and each line is shown laid out by runs (see
  // VisualOrder) while columns, selection and undo stay in storage order.
  bool RTLContent() const { return FRTLContent; }
  void SetRTLContent(bool Value);
  // A display line in on-screen order: with right-to-left content its right-to-left runs
  // are turned round and laid from the right, left-to-right runs (Latin words, numbers)
  // keep their inner order.
  THueFString VisualOrder(const THueFString& S) const;
  // The on-screen boundary, from the left, of storage column Column of Line, and back.
  int VisualColumn(const THueFString& Line, int Column) const;
  int StorageColumn(const THueFString& Line, int Visual) const;
  int LeftMargin() const { return FLeftMargin; }
  void SetLeftMargin(int Value);
  int RightMargin() const { return FRightMargin; }
  void SetRightMargin(int Value);
  int TopMargin() const { return FTopMargin; }
  void SetTopMargin(int Value);
  bool AlignBottom() const { return FAlignBottom; }
  void SetAlignBottom(bool Value);
  int MaxUndoLevel() const { return FUndoList->MaxLevel(); }
  void SetMaxUndoLevel(int Value) { FUndoList->SetMaxLevel(Value); }
  bool WantTabs = false;
  bool WantReturns = true;
  bool HandleDialogKeys = false;
  bool AutoSelect = false;
  bool UseSystemMenu = false;
  bool AutoSize = true;
  const std::u16string& Hint() const { return FWideHint; }
  void SetHint(const std::u16string& Value);
  THueScrollBarStyles* VertScrollBarStyles() const { return FVertStyles.get(); }
  THueScrollBarStyles* HorzScrollBarStyles() const { return FHorzStyles.get(); }
  // Assigned by copy (THueScrollBarStyles::Assign).
  void SetVertScrollBarStyles(const THueScrollBarStyles* Value) { FVertStyles->Assign(Value); }
  void SetHorzScrollBarStyles(const THueScrollBarStyles* Value) { FHorzStyles->Assign(Value); }
  bool FlatFocusedScrollBars() const { return FFlatFocusedScrollBars; }
  void SetFlatFocusedScrollBars(bool Value);
  THueScrollBar* VertBar() const { return FVertBar; }
  THueScrollBar* HorzBar() const { return FHorzBar; }

  TNotifyEvent OnChange, OnSelectionChange, OnMouseEnter, OnMouseLeave, OnResize;

  // Selection and caret (character indexes count CR LF as two).
  virtual int GetSelStart();
  virtual void SetSelStart(int Index);
  virtual int GetSelLength();
  virtual void SetSelLength(int N);
  THueFString GetSelText() const;
  virtual void SetSelText(const THueFString& S);
  bool HasSelection() const { return FHasSelection; }
  POINT SelStartPos() const { return FSelStartPos; }
  POINT SelEndPos() const { return FSelEndPos; }
  POINT Anchor() const { return FAnchor; }
  int CaretX() const { return FCaretX; }
  int CaretY() const { return FCaretY; }
  void SetCaretX(int X);
  void SetCaretY(int Y);
  void SetCaret(int X, int Y);
  void SelectAll();
  void ClearSelection();
  void DeleteSelection();
  void Undo();
  bool CanUndo() const { return FUndoList->CanUndo(); }
  void CutToClipboard();
  void CopyToClipboard();
  void PasteFromClipboard();
  bool Modified = false;

  // View.
  int TopLine() const { return FTopLine; }
  void SetTopLine(int N);
  int HorzOffset() const { return FHorzOffset; }
  void SetHorzOffset(int N);
  int VisibleLines() const { return FVisibleLines; }
  int LineHeight() const { return FLineHeight; }
  RECT EditRect() const { return FEditRect; }
  virtual POINT CharToPoint(int Column, int Line);
  virtual void PointToChar(POINT P, int& Column, int& Line);
  void UpdateScrollBars();
  // The edit menu as the right click shows it (UseSystemMenu): Undo, Cut, Copy, Paste,
  // Delete and Select All with the system's identifiers and greying. The caller
  // destroys it.
  HMENU BuildSystemEditMenu();
  // Word moves inside one paragraph (display positions).
  POINT FindWordStart(POINT Pos);
  POINT FindWordEnd(POINT Pos);

  void WndProc(TMessage& Message) override;

protected:
  std::string GetText() const override;
  virtual void Change();
  virtual void DoSelectionChange();
  virtual void DoMouseEnter();
  virtual void DoMouseLeave();
  virtual void SetEditRect(RECT R);
  std::u16string GetThemedClassName() const override { return u"EDIT"; }
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void Loaded() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void Paint() override;
  void KeyDown(WORD& Key, TShiftState Shift) override;
  void KeyPress(char16_t& Key) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;

  // THueEditHost
  bool HostMultiline() const override { return FMultiline; }
  bool HostWordWrap() const override { return FWordWrap && FMultiline; }
  int HostTextWidth(const THueFString& S) override { return GetTextSize(S).cx; }
  int HostFitCount(const THueFString& S, int Pixels) override { return FitCount(Pixels, S, 0); }
  int HostWrapLeft() override { return FEditRect.left + FLeftMargin; }
  int HostWrapRight() override { return FEditRect.right - FRightMargin; }
  bool HostReloadText() const override { return FReloadText; }
  void HostUpdateScrollBars() override { UpdateScrollBars(); }
  void HostCaretHome() override;
  void HostInvalidateText() override;

private:
  // View (HueEdit_View.cpp).
  THueFString Masked(const THueFString& S) const;
  THueFString Expanded(const THueFString& S) const;
  // A display line's layout: the storage index of each on-screen unit, and the
  // on-screen boundary of each storage boundary (one more than the line's length).
  struct TVisualLine {
    std::vector<int> Source;
    std::vector<int> Boundary;
  };
  TVisualLine VisualLayout(const THueFString& S) const;
  // Where a plain arrow moves the caret in right-to-left content: Step places on the
  // screen (-1 leftwards) along its line, or off the line in reading order.
  POINT ScreenStep(int Step) const;
  static bool IsRightToLeftChar(char32_t C);
  static bool IsLeftToRightChar(char32_t C);
  SIZE GetTextSize(const THueFString& S);
  // How far right of the left-aligned place a display line of width W starts.
  int AlignShift(int W) const;
  int FitCount(int Width, const THueFString& S, int From);
  int FitCountBackward(int Width, const THueFString& S, int End);
  HDC MeasureDC();
  void MakeCaret();
  void PlaceCaret();
  void ScrollToCaret();
  void SetTextRect(const RECT& R);
  void AdjustHeight();
  void UpdateLineHeight();
  void WMVScroll(int Code, int Pos);
  void WMHScroll(int Code, int Pos);
  void WMMouseWheel(int Delta);
  void BarScroll(TObject* Sender, THueScrollCode Code, int& Pos, bool& DoChange);
  void StylesChanged(TObject* Sender);
  void PlaceBars();
  // Frame (HueEdit_Messages.cpp): whether the non-client frame is the edit's own
  // sunken one around its own bars, and a rectangle taken in on the BorderSides.
  bool OwnBarsDrawOwnFrame() const;
  void InsetBySides(RECT& R) const;
  // Input (HueEdit_Input.cpp).
  void SetSelectionEnd(int X, int Y);
  void InsertTyped(const THueFString& Ins);
  void DoBackspace();
  void DoDelete();
  void InsertLineBreak();
  void InsertTab();
  void AfterKeyEdit();
  int CaretOffset(int& Paragraph) const;
  void CaretToParagraph(int Paragraph, int Offset);
  THueFString ComposeDead(char16_t Accent, char16_t Letter) const;
  void ShowSystemEditMenu(int X, int Y);
  // Messages (HueEdit_Messages.cpp).
  bool EditMessage(TMessage& Message);
  void WMSetText(TMessage& Message);
  void WMGetText(TMessage& Message);
  void WMPaste();
  void WMCopy();
  void WMCut();
  void WMImeComposition(TMessage& Message);
  // Paint (HueEdit_Paint.cpp).
  void DrawBorder();
  void PaintBackground(HDC DC, const RECT& R);
  bool ImageFormPaints() const;

  std::unique_ptr<THueEditStrings> FLines;
  std::unique_ptr<THueActionList> FUndoList;
  std::unique_ptr<TBitmap> FBackground;
  THueScrollBar* FVertBar = nullptr;  // children, owned by this control as their owner
  THueScrollBar* FHorzBar = nullptr;
  std::unique_ptr<THueScrollBarStyles> FVertStyles, FHorzStyles;
  THueImageForm* FImageForm = nullptr;
  std::unique_ptr<class TImgFormChangeLink> FImgFormChangeLink;
  std::u16string FWideHint;

  bool FMultiline = false, FWordWrap = false, FUseCustomScrollBars = true;
  TScrollStyle FScrollBars = ssNone;
  int FMaxLength = 0;
  THueFString FPasswordChar;
  THueEditCharCase FCharCase = eecNormal;
  int FTabSpaces = 4;
  THueFString FTabString = u"    ";
  bool FHideSelection = true, FChangeDisabledText = false, FFlat = false;
  THueFlatBorderType FActiveBorderType = fbtSunken, FInactiveBorderType = fbtSunkenOuter;
  TColor FLineBorderActiveColor = clBlack, FLineBorderInactiveColor = clBlack;
  THueBorderSides FBorderSides = HueAllBorderSides;
  TBorderStyle FBorderStyle = bsSingle;
  bool FTransparent = false, FUseBackground = false, FFlatFocusedScrollBars = false;
  int FLeftMargin = 1, FRightMargin = 1, FTopMargin = 1;
  TAlignment FAlignment = taLeftJustify;
  bool FRTLContent = false;
  bool FAlignBottom = true;

  int FCaretX = 0, FCaretY = 0;
  bool FCaretCreated = false;
  POINT FAnchor{}, FSelStartPos{}, FSelEndPos{};
  bool FHasSelection = false;
  int FTopLine = 0, FVisibleLines = 1, FLineHeight = 15, FHorzOffset = 0;
  bool FLineTooWide = false;
  RECT FEditRect{0, 0, 200, 100};
  bool FMouseOver = false, FMouseSelecting = false, FReloadText = false, FStayAtLineEnd = false;
  // A right press handled the control's pop-up menu; the release's WM_CONTEXTMENU is dropped.
  bool FMenuShownOnPress = false;
  BYTE FPendingDeadChar = 0;
  int FDeadCharSkip = 1;
  THueFString FComposedText;
  bool FComposedPending = false;
  HDC FMeasureDC = nullptr;
  HGDIOBJ FMeasureOldFont = nullptr;
};

class THueEdit : public TCustomElEdit {
public:
  using TCustomElEdit::TCustomElEdit;
  std::string ClassName() const override { return "THueEdit"; }
};
