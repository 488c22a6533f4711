// The framework's standard controls over the system's classes: edits and memos,
// list boxes and combo boxes, labels, buttons, check boxes, radio buttons and group
// boxes. Text properties are UTF-8 (the platform's 8-bit page); the windows keep
// UTF-16, so any script survives the round trip. Selection positions and lengths count
// UTF-16 units, as the windows do. Every class is used on the thread that made it.
// An item index out of range raises (EStringListError through Items, EListError from the
// controls' own lookups); a list or combo box whose window refuses an item raises
// EOutOfResources. Objects attached to
// items are the caller's: the lists never free them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Controls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/WinUser_Controls.h"

// A window refused an item (out of memory).
class EOutOfResources : public Exception {
public:
  using Exception::Exception;
};

PUBLISHED_ENUM(TEditCharCase, ecNormal, ecUpperCase, ecLowerCase)
PUBLISHED_ENUM(TScrollStyle, ssNone, ssHorizontal, ssVertical, ssBoth)
PUBLISHED_ENUM(TCheckBoxState, cbUnchecked, cbChecked, cbGrayed)

// The colour and font a windowed standard control answers its parent's WM_CTLCOLOR*
// query with; shared by the classes below.
LRESULT ControlColorAnswer(TWinControl* Control, TMessage& Message, TBrush* Brush);

// ---------------------------------------------------------------------------------
// Edits

// A single-line (or, as the memo's base, multi-line) text box over the "EDIT" class.
class TCustomEdit : public TWinControl {
public:
  explicit TCustomEdit(TComponent* AOwner);
  ~TCustomEdit() override;
  std::string ClassName() const override { return "TCustomEdit"; }

  // Selects everything when the control is entered by keyboard.
  bool AutoSelect() const { return FAutoSelect; }
  void SetAutoSelect(bool Value) { FAutoSelect = Value; }
  TBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle Value);
  TEditCharCase CharCase() const { return FCharCase; }
  void SetCharCase(TEditCharCase Value);
  bool HideSelection() const { return FHideSelection; }
  void SetHideSelection(bool Value);
  // UTF-16 units; 0 for no limit.
  int MaxLength() const { return FMaxLength; }
  void SetMaxLength(int Value);
  bool Modified() const;
  void SetModified(bool Value);
  // Shown in place of each character; 0 shows the text.
  char16_t PasswordChar() const { return FPasswordChar; }
  void SetPasswordChar(char16_t Value);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value);

  // The selection in UTF-16 units; setting SelStart empties the selection.
  int SelStart();
  void SetSelStart(int Value);
  int SelLength();
  void SetSelLength(int Value);
  std::string SelText();
  // Replaces the selection, as typing would (undoable).
  void SetSelText(const std::string& Value);
  // The text as the window holds it. Set with a window, it goes in unconverted; without one
  // it is kept as UTF-8 until the window exists.
  std::u16string WideText();
  void SetWideText(const std::u16string& Value);

  bool CanUndo();
  void Undo();
  void Clear();
  void ClearSelection();
  void CopyToClipboard();
  void CutToClipboard();
  void PasteFromClipboard();
  void SelectAll();

  TNotifyEvent OnChange;

  PUBLISHED(TCustomEdit, TWinControl, PUBLISHED_PROPERTY(AutoSelect, AutoSelect, SetAutoSelect),
            PUBLISHED_PROPERTY(CharCase, CharCase, SetCharCase),
            PUBLISHED_PROPERTY(HideSelection, HideSelection, SetHideSelection),
            PUBLISHED_PROPERTY(MaxLength, MaxLength, SetMaxLength), PUBLISHED_PROPERTY(ReadOnly, ReadOnly, SetReadOnly))

protected:
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  void WndProc(TMessage& Message) override;
  virtual void Change();

  std::unique_ptr<TBrush> FBrush;
  bool FAutoSelect = true;
  TBorderStyle FBorderStyle = bsSingle;
  TEditCharCase FCharCase = ecNormal;
  bool FHideSelection = true;
  int FMaxLength = 0;
  char16_t FPasswordChar = 0;
  bool FReadOnly = false;
  bool FModified = false;  // kept while the window is away
  bool FCreating = false;
};

class TEdit : public TCustomEdit {
public:
  explicit TEdit(TComponent* AOwner) : TCustomEdit(AOwner) {}
  std::string ClassName() const override { return "TEdit"; }
};

class TCustomMemo;

// A memo's lines: the text of its window split at CR LF.
class TMemoStrings : public TStrings {
public:
  explicit TMemoStrings(TCustomMemo* Memo) : FMemo(Memo) {}
  std::string ClassName() const override { return "TMemoStrings"; }
  std::string Get(int Index) const override;
  int GetCount() const override;
  void Put(int Index, const std::string& S) override;
  void Insert(int Index, const std::string& S) override;
  void Delete(int Index) override;
  void Clear() override;

protected:
  std::string GetTextStr() const override;
  void SetTextStr(std::string_view Value) override;

private:
  std::vector<std::u16string> Split() const;
  void Join(const std::vector<std::u16string>& Lines);
  TCustomMemo* FMemo;
};

// A multi-line edit.
class TCustomMemo : public TCustomEdit {
public:
  explicit TCustomMemo(TComponent* AOwner);
  ~TCustomMemo() override;
  std::string ClassName() const override { return "TCustomMemo"; }

  TStrings* Lines() const { return FLines.get(); }
  void SetLines(const TStrings* Value) { FLines->Assign(Value); }
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  TScrollStyle ScrollBars() const { return FScrollBars; }
  void SetScrollBars(TScrollStyle Value);
  bool WantReturns() const { return FWantReturns; }
  void SetWantReturns(bool Value) { FWantReturns = Value; }
  bool WantTabs() const { return FWantTabs; }
  void SetWantTabs(bool Value) { FWantTabs = Value; }
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool Value);
  // The caret as column (x) and line (y) of the shown lines, in UTF-16 units.
  POINT CaretPos();
  void SetCaretPos(POINT Value);

  PUBLISHED(TCustomMemo, TCustomEdit, PUBLISHED_PROPERTY(WantReturns, WantReturns, SetWantReturns),
            PUBLISHED_PROPERTY(WantTabs, WantTabs, SetWantTabs), PUBLISHED_PROPERTY(WordWrap, WordWrap, SetWordWrap))

protected:
  void CreateParams(TCreateParams& Params) override;
  void WndProc(TMessage& Message) override;
  void KeyPress(char16_t& Key) override;

private:
  std::unique_ptr<TMemoStrings> FLines;
  TAlignment FAlignment = taLeftJustify;
  TScrollStyle FScrollBars = ssNone;
  bool FWantReturns = true;
  bool FWantTabs = false;
  bool FWordWrap = true;
};

class TMemo : public TCustomMemo {
public:
  explicit TMemo(TComponent* AOwner) : TCustomMemo(AOwner) {}
  std::string ClassName() const override { return "TMemo"; }
};

// ---------------------------------------------------------------------------------
// List boxes and combo boxes

PUBLISHED_ENUM(TListBoxStyle, lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable)
PUBLISHED_ENUM(TComboBoxStyle, csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable)
// The CBS_ window styles of a combo box style.
DWORD ComboBoxStyleFlags(TComboBoxStyle Style);

enum TOwnerDrawStateItem { odSelected, odGrayed, odDisabled, odChecked, odFocused, odDefault, odComboBoxEdit };
using TOwnerDrawState = TSet<TOwnerDrawStateItem>;

using TDrawItemEvent = std::function<void(TWinControl* Control, int Index, RECT Rect, TOwnerDrawState State)>;
using TMeasureItemEvent = std::function<void(TWinControl* Control, int Index, int& Height)>;

class TCustomListControl;

// The items of a list box or combo box: in the window while it exists, kept here
// while it does not (before it is made, and across a new window). The objects are
// the items' data; they are not owned.
class TListControlItems : public TStrings {
public:
  explicit TListControlItems(TCustomListControl* Owner) : FOwner(Owner) {}
  std::string ClassName() const override { return "TListControlItems"; }
  std::string Get(int Index) const override;
  int GetCount() const override;
  TObject* GetObject(int Index) const override;
  void PutObject(int Index, TObject* AObject) override;
  void Put(int Index, const std::string& S) override;
  int Add(const std::string& S) override;
  void Insert(int Index, const std::string& S) override;
  void Delete(int Index) override;
  void Clear() override;
  int IndexOf(const std::string& S) const override;

private:
  friend class TCustomListControl;
  struct Saved {
    std::u16string text;
    TObject* object = nullptr;
  };
  void CheckIndex(int Index) const;
  TCustomListControl* FOwner;
  std::vector<Saved> FSaved;
};

// What list boxes and combo boxes share: the items, kept in the window through the
// class's messages (LB_ or CB_), and owner drawing on a canvas.
class TCustomListControl : public TWinControl {
public:
  explicit TCustomListControl(TComponent* AOwner);
  ~TCustomListControl() override;
  std::string ClassName() const override { return "TCustomListControl"; }

  TStrings* Items() const { return FItems.get(); }
  void SetItems(const TStrings* Value) { FItems->Assign(Value); }
  // -1 when none.
  virtual int ItemIndex();
  virtual void SetItemIndex(int Value);
  bool Sorted() const { return FSorted; }
  void SetSorted(bool Value);
  int ItemHeight() const { return FItemHeight; }
  void SetItemHeight(int Value);
  TCanvas* Canvas() const { return FCanvas.get(); }
  void Clear() { FItems->Clear(); }

  TDrawItemEvent OnDrawItem;
  TMeasureItemEvent OnMeasureItem;

protected:
  friend class TListControlItems;
  // The class's messages.
  struct Messages {
    UINT AddString, InsertString, DeleteString, ResetContent, GetCount, GetText, GetTextLen, GetItemData, SetItemData,
        FindStringExact, GetCurSel, SetCurSel, SetItemHeight;
  };
  virtual const Messages& Msgs() const = 0;
  // The item's data word holds the object; descendants may keep more in it.
  virtual TObject* GetItemObject(int Index);
  virtual void SetItemObject(int Index, TObject* Object);
  virtual bool IsOwnerDrawn() const = 0;
  // A kept item went into a new window at NewIndex (a sorted list may move it).
  virtual void ItemRestored(int NewIndex, int OldIndex) {
    (void)NewIndex;
    (void)OldIndex;
  }
  void CreateWnd() override;
  void DestroyWnd() override;
  void WndProc(TMessage& Message) override;
  // Owner drawing: OnDrawItem, or the item's text.
  virtual void DrawItem(int Index, RECT Rect, TOwnerDrawState State);
  virtual void MeasureItem(int Index, int& Height);
  void CNDrawItem(TMessage& Message);

  std::unique_ptr<TListControlItems> FItems;
  std::unique_ptr<TControlCanvas> FCanvas;
  std::unique_ptr<TBrush> FBrush;
  bool FSorted = false;
  int FItemHeight = 16;
  int FSavedIndex = -1;
};

// A list of items over the "LISTBOX" class.
class TCustomListBox : public TCustomListControl {
public:
  explicit TCustomListBox(TComponent* AOwner);
  ~TCustomListBox() override;
  std::string ClassName() const override { return "TCustomListBox"; }

  TListBoxStyle Style() const { return FStyle; }
  void SetStyle(TListBoxStyle Value);
  bool MultiSelect() const { return FMultiSelect; }
  void SetMultiSelect(bool Value);
  bool ExtendedSelect() const { return FExtendedSelect; }
  void SetExtendedSelect(bool Value);
  // Items flow down, then into the next of Columns columns.
  int Columns() const { return FColumns; }
  void SetColumns(int Value);
  bool IntegralHeight() const { return FIntegralHeight; }
  void SetIntegralHeight(bool Value);
  TBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle Value);
  int Count() const { return FItems->Count(); }
  int ItemIndex() override;
  void SetItemIndex(int Value) override;
  bool Selected(int Index);
  void SetSelected(int Index, bool Value);
  int SelCount();
  int TopIndex();
  void SetTopIndex(int Value);
  // The item at a client point; -1 when none and Existing (else the nearest).
  int ItemAtPos(POINT Pos, bool Existing);
  RECT ItemRect(int Index);
  void ClearSelection();
  void SelectAll();
  void DeleteSelected();
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;

  PUBLISHED(TCustomListBox, TCustomListControl, PUBLISHED_PROPERTY(Columns, Columns, SetColumns),
            PUBLISHED_PROPERTY(ExtendedSelect, ExtendedSelect, SetExtendedSelect),
            PUBLISHED_PROPERTY(IntegralHeight, IntegralHeight, SetIntegralHeight),
            PUBLISHED_PROPERTY(MultiSelect, MultiSelect, SetMultiSelect), PUBLISHED_PROPERTY(Sorted, Sorted, SetSorted),
            PUBLISHED_PROPERTY(Style, Style, SetStyle))

protected:
  const Messages& Msgs() const override;
  bool IsOwnerDrawn() const override { return FStyle != lbStandard; }
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void WndProc(TMessage& Message) override;

  TListBoxStyle FStyle = lbStandard;
  bool FMultiSelect = false;
  bool FExtendedSelect = true;
  int FColumns = 0;
  bool FIntegralHeight = false;
  TBorderStyle FBorderStyle = bsSingle;
  int FSavedTop = 0;
};

class TListBox : public TCustomListBox {
public:
  explicit TListBox(TComponent* AOwner) : TCustomListBox(AOwner) {}
  std::string ClassName() const override { return "TListBox"; }
};

// A drop-down (or simple) list over the "COMBOBOX" class, with an edit or a drawn
// selection field.
class TCustomComboBox : public TCustomListControl {
public:
  explicit TCustomComboBox(TComponent* AOwner);
  ~TCustomComboBox() override;
  std::string ClassName() const override { return "TCustomComboBox"; }

  TComboBoxStyle Style() const { return FStyle; }
  void SetStyle(TComboBoxStyle Value);
  int DropDownCount() const { return FDropDownCount; }
  void SetDropDownCount(int Value);
  bool DroppedDown();
  void SetDroppedDown(bool Value);
  // UTF-16 units of the edit; 0 for no limit.
  int MaxLength() const { return FMaxLength; }
  void SetMaxLength(int Value);
  int SelStart();
  void SetSelStart(int Value);
  int SelLength();
  void SetSelLength(int Value);
  void SelectAll();
  // The edit inside (csDropDown, csSimple); null for the other styles or before the window.
  HWND EditHandle();
  // A drop-down combo box keeps its field's height.
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;

  TNotifyEvent OnChange;
  TNotifyEvent OnSelect;
  TNotifyEvent OnDropDown;
  TNotifyEvent OnCloseUp;

  PUBLISHED(TCustomComboBox, TCustomListControl, PUBLISHED_PROPERTY(DropDownCount, DropDownCount, SetDropDownCount),
            PUBLISHED_PROPERTY(MaxLength, MaxLength, SetMaxLength), PUBLISHED_PROPERTY(Sorted, Sorted, SetSorted),
            PUBLISHED_PROPERTY(Style, Style, SetStyle))

protected:
  const Messages& Msgs() const override;
  bool IsOwnerDrawn() const override { return FStyle == csOwnerDrawFixed || FStyle == csOwnerDrawVariable; }
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void WndProc(TMessage& Message) override;
  virtual void Change();
  virtual void Select();

  TComboBoxStyle FStyle = csDropDown;
  int FDropDownCount = 8;
  int FMaxLength = 0;
  bool FCreatingCombo = false;

private:
  // The edit's own window procedure: its keys go through the combo box's key events (and
  // the form's key preview) first.
  friend LRESULT ComboBoxEditKeys(HWND, UINT, WPARAM, LPARAM);
  WNDPROC FEditPrevious = nullptr;
};

class TComboBox : public TCustomComboBox {
public:
  explicit TComboBox(TComponent* AOwner) : TCustomComboBox(AOwner) {}
  std::string ClassName() const override { return "TComboBox"; }
};

// ---------------------------------------------------------------------------------
// Labels, buttons, check boxes, radio buttons, group boxes

PUBLISHED_ENUM(TTextLayout, tlTop, tlCenter, tlBottom)
// Which side of the box the text goes: taLeftJustify or taRightJustify.
using TLeftRight = TAlignment;

// Whether Key is the accelerator ("&" before it) of a caption, case ignored.
bool IsAccel(char16_t Key, const std::string& Caption);

// Text drawn on the parent's window; an accelerator focuses FocusControl.
class TCustomLabel : public TGraphicControl {
public:
  explicit TCustomLabel(TComponent* AOwner);
  std::string ClassName() const override { return "TCustomLabel"; }

  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  TTextLayout Layout() const { return FLayout; }
  void SetLayout(TTextLayout Value);
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool Value);
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool Value);
  bool ShowAccelChar() const { return FShowAccelChar; }
  void SetShowAccelChar(bool Value);
  TWinControl* FocusControl() const { return FFocusControl; }
  void SetFocusControl(TWinControl* Value);

  PUBLISHED(TCustomLabel, TGraphicControl, PUBLISHED_PROPERTY(Alignment, Alignment, SetAlignment),
            PUBLISHED_PROPERTY(Layout, Layout, SetLayout), PUBLISHED_PROPERTY(Transparent, Transparent, SetTransparent),
            PUBLISHED_PROPERTY(WordWrap, WordWrap, SetWordWrap))

protected:
  void Paint() override;
  bool CanAutoSize(int& NewWidth, int& NewHeight) override;
  void Dispatch(TMessage& Message) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  UINT TextFlags() const;

  TAlignment FAlignment = taLeftJustify;
  TTextLayout FLayout = tlTop;
  bool FWordWrap = false;
  bool FTransparent = false;
  bool FShowAccelChar = true;
  TWinControl* FFocusControl = nullptr;
};

class TLabel : public TCustomLabel {
public:
  explicit TLabel(TComponent* AOwner) : TCustomLabel(AOwner) {}
  std::string ClassName() const override { return "TLabel"; }
};

// What buttons share: a "BUTTON" window whose clicks become Click.
class TButtonControl : public TWinControl {
public:
  explicit TButtonControl(TComponent* AOwner);
  std::string ClassName() const override { return "TButtonControl"; }

protected:
  void CreateWnd() override;
  void WndProc(TMessage& Message) override;
  std::unique_ptr<TBrush> FBrush;
};

// A push button. Default: Enter anywhere on the form clicks it (unless another button
// has the focus); Cancel: Escape does. A click sets the form's ModalResult.
class TButton : public TButtonControl {
public:
  explicit TButton(TComponent* AOwner);
  std::string ClassName() const override { return "TButton"; }

  bool Default() const { return FDefault; }
  void SetDefault(bool Value);
  bool Cancel() const { return FCancel; }
  void SetCancel(bool Value) { FCancel = Value; }
  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult Value) { FModalResult = Value; }
  void Click() override;

  PUBLISHED(TButton, TButtonControl, PUBLISHED_PROPERTY(Cancel, Cancel, SetCancel),
            PUBLISHED_PROPERTY(Default, Default, SetDefault),
            PUBLISHED_PROPERTY(ModalResult, ModalResult, SetModalResult))

protected:
  void CreateParams(TCreateParams& Params) override;
  void WndProc(TMessage& Message) override;
  void SetButtonStyle(bool ADefault);

  bool FDefault = false;
  bool FCancel = false;
  TModalResult FModalResult = mrNone;
};

// A check box with two or three states; every change of state runs OnClick.
class TCustomCheckBox : public TButtonControl {
public:
  explicit TCustomCheckBox(TComponent* AOwner);
  std::string ClassName() const override { return "TCustomCheckBox"; }

  TCheckBoxState State() const { return FState; }
  void SetState(TCheckBoxState Value);
  bool Checked() const { return FState == cbChecked; }
  void SetChecked(bool Value) { SetState(Value ? cbChecked : cbUnchecked); }
  bool AllowGrayed() const { return FAllowGrayed; }
  void SetAllowGrayed(bool Value) { FAllowGrayed = Value; }
  // taRightJustify: the text to the right of the box (the usual look).
  TLeftRight Alignment() const { return FAlignment; }
  void SetAlignment(TLeftRight Value);

  PUBLISHED(TCustomCheckBox, TButtonControl, PUBLISHED_PROPERTY(AllowGrayed, AllowGrayed, SetAllowGrayed),
            PUBLISHED_PROPERTY(Checked, Checked, SetChecked), PUBLISHED_PROPERTY(State, State, SetState))

protected:
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void WndProc(TMessage& Message) override;
  virtual void Toggle();

  TCheckBoxState FState = cbUnchecked;
  bool FAllowGrayed = false;
  TLeftRight FAlignment = taRightJustify;
};

class TCheckBox : public TCustomCheckBox {
public:
  explicit TCheckBox(TComponent* AOwner) : TCustomCheckBox(AOwner) {}
  std::string ClassName() const override { return "TCheckBox"; }
};

// A radio button: checking one unchecks the other radio buttons of the same parent.
class TRadioButton : public TButtonControl {
public:
  explicit TRadioButton(TComponent* AOwner);
  std::string ClassName() const override { return "TRadioButton"; }

  bool Checked() const { return FChecked; }
  void SetChecked(bool Value);
  TLeftRight Alignment() const { return FAlignment; }
  void SetAlignment(TLeftRight Value);

  PUBLISHED(TRadioButton, TButtonControl, PUBLISHED_PROPERTY(Checked, Checked, SetChecked))

protected:
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void WndProc(TMessage& Message) override;

  bool FChecked = false;
  TLeftRight FAlignment = taRightJustify;
};

// A captioned etched frame that holds controls.
class TCustomGroupBox : public TCustomControl {
public:
  explicit TCustomGroupBox(TComponent* AOwner);
  std::string ClassName() const override { return "TCustomGroupBox"; }

protected:
  void Paint() override;
  void AdjustClientRect(RECT& Rect) override;
  void Dispatch(TMessage& Message) override;
};

class TGroupBox : public TCustomGroupBox {
public:
  explicit TGroupBox(TComponent* AOwner) : TCustomGroupBox(AOwner) {}
  std::string ClassName() const override { return "TGroupBox"; }
};
