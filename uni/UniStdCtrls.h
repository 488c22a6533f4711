// The wide standard controls: edit, memo, combo box, list box, label, button, check box
// and group box over the framework's own, with wide Text / Caption / Hint, items and lines
// as TUniStrings, wide accelerators (IsCaptionAccelerator), the wide action rule and the
// wide forms of their properties in form streams.
//
// The framework's windows already keep UTF-16, so the controls read and write their
// windows' text and items with the UTF-16 messages; the framework's 8-bit (UTF-8) copies
// stay in step. A combo box or list box keeps its items (with their objects), its text,
// selection and top item while its window is made anew; without a window its items live
// in a TUniStringList. A memo's line operations use its window when it has one (lines as
// the window shows them) and its text otherwise.
//
// On the thread of the controls. A window that refuses an item raises EOutOfResources
// "Unable to insert a line"; an index outside a list raises EStringListError "List index
// out of bounds (%d)" (a combo box answers "" for an item its window refuses instead).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/core/CodePages.h"
#include "platform/gui/StdCtrls.h"
#include "uni/UniActnList.h"
#include "uni/UniClasses.h"
#include "uni/UniControls.h"
#include "uni/UniSysUtils.h"

// What every wide control adds to its framework base: the wide hint, the wide forms of
// its properties in form streams, the wide action rule and the wide hint step.
template <class Base>
class TUniControlPart : public Base {
public:
  using Base::Base;

  std::u16string Hint() const { return ControlWideHint(AsControl()); }
  void SetHint(const std::u16string& Value) { SetControlWideHint(this, Value); }
  bool IsCaptionStored() const { return IsWideCaptionStored(this); }
  bool IsHintStored() const { return IsWideHintStored(this); }

  void Dispatch(TMessage& Message) override {
    if (Message.Msg == CM_HINTSHOW) {
      UniControlHintShow(this, Message);
      if (Message.Result != 0) return;
    }
    Base::Dispatch(Message);
  }

protected:
  TControl* AsControl() const { return const_cast<TUniControlPart*>(this); }
  void DefineProperties(TFiler* Filer) override {
    Base::DefineProperties(Filer);
    TUniWideStringPropertyFiler::DefineProperties(Filer, this);
  }
  void ActionChange(TObject* Sender, bool CheckDefaults) override {
    UniActionChange(this, Sender, CheckDefaults);
    Base::ActionChange(Sender, CheckDefaults);
  }
};

// Windowed controls also keep a wide text their window cannot be made with (one that
// does not survive the 8-bit copy) across a new window.
template <class Base>
class TUniWinControlPart : public TUniControlPart<Base> {
public:
  using TUniControlPart<Base>::TUniControlPart;

protected:
  void CreateWnd() override {
    Base::CreateWnd();
    RestoreHeldText();
  }
  void DestroyWnd() override {
    KeepText();
    Base::DestroyWnd();
  }
  // The held wide text goes into the new window unless the 8-bit text was changed since.
  void RestoreHeldText() {
    if (TWideCaptionHolder* holder = HolderOfControl(this, false))
      if (WideToAnsi(holder->HeldCaption) == this->TControl::Text()) SetControlWideText(this, holder->HeldCaption);
  }
  void KeepText() {
    if (!this->HandleAllocated() || this->ComponentState().Contains(csDestroying)) return;
    std::u16string text = ControlWideText(this);
    if (HolderOfControl(this, false) || AnsiToWide(WideToAnsi(text)) != text) SetControlHeldText(this, text);
  }
};

// ---------------------------------------------------------------------------------
// Edits

class TUniCustomEdit : public TUniWinControlPart<TCustomEdit> {
public:
  explicit TUniCustomEdit(TComponent* AOwner);
  std::string ClassName() const override { return "TUniCustomEdit"; }

  std::u16string Text() const { return ControlWideText(AsControl()); }
  void SetText(const std::u16string& Value) { SetControlWideText(this, Value); }
  // One UTF-16 unit, "" for none. The framework's own password character is the same
  // unit, or '*' for one above 255; the window masks with the wide one.
  std::u16string PasswordChar() const;
  void SetPasswordChar(const std::u16string& Value);
  // The selection in UTF-16 units (a character beyond the BMP counts two).
  std::u16string SelText();
  void SetSelText(const std::u16string& Value);

protected:
  void CreateWnd() override;

private:
  mutable char16_t FWidePasswordChar = 0;
};

class TUniEdit : public TUniCustomEdit {
public:
  explicit TUniEdit(TComponent* AOwner) : TUniCustomEdit(AOwner) {}
  std::string ClassName() const override { return "TUniEdit"; }
  PUBLISHED(TUniEdit, TUniCustomEdit, PUBLISHED_PROPERTY(Text, Text, SetText),
            PUBLISHED_PROPERTY(PasswordChar, PasswordChar, SetPasswordChar),
            PUBLISHED_PROPERTY_STORED(Hint, Hint, SetHint, IsHintStored))
};

class TUniCustomMemo;

// A memo's lines. With a window: lines as the window shows them, edited by selecting
// and replacing text; without one: the lines of its text.
class TUniMemoStrings : public TUniStrings {
public:
  explicit TUniMemoStrings(TUniCustomMemo* Memo);
  std::string ClassName() const override { return "TUniMemoStrings"; }

  std::u16string Get(int Index) const override;
  int GetCount() const override;
  void Put(int Index, const std::u16string& S) override;
  // At the start of line Index when it exists (S and CR LF); else after line Index - 1
  // (CR LF and S), unless that line is empty or missing: then nothing.
  void Insert(int Index, const std::u16string& S) override;
  void Delete(int Index) override;
  void Clear() override;
  std::u16string GetTextStr() const override;
  // Line breaks become LineBreakStyle's.
  void SetTextStr(std::u16string_view Value) override;

  // Set by a rich edit's lines: inserts convert their breaks and check the caret after
  // (EOutOfResources "RichEdit line insertion error").
  bool RichEditMode = false;
  TTextLineBreakStyle LineBreakStyle = tlbsCRLF;

protected:
  // The lines of another multi-line edit control (a rich edit's).
  explicit TUniMemoStrings(TWinControl* Control) : FMemo(Control) {}

private:
  HWND Window() const;
  TWinControl* FMemo;
};

class TUniCustomMemo : public TUniWinControlPart<TCustomMemo> {
public:
  explicit TUniCustomMemo(TComponent* AOwner);
  ~TUniCustomMemo() override;
  std::string ClassName() const override { return "TUniCustomMemo"; }

  // The whole text.
  std::u16string Text() const { return ControlWideText(AsControl()); }
  void SetText(const std::u16string& Value) { SetControlWideText(this, Value); }
  TUniStrings* Lines() const { return FLines.get(); }
  void SetLines(TUniStrings* Value) { FLines->Assign(Value); }

private:
  std::unique_ptr<TUniMemoStrings> FLines;
};

class TUniMemo : public TUniCustomMemo {
public:
  explicit TUniMemo(TComponent* AOwner) : TUniCustomMemo(AOwner) {}
  std::string ClassName() const override { return "TUniMemo"; }
  PUBLISHED(TUniMemo, TUniCustomMemo, PUBLISHED_PROPERTY(Lines, Lines, SetLines),
            PUBLISHED_PROPERTY_STORED(Hint, Hint, SetHint, IsHintStored))
};

// ---------------------------------------------------------------------------------
// Combo boxes and list boxes

class TUniCustomComboBox;
class TUniCustomListBox;

// What the items of a combo box and a list box share: the window's UTF-16 item messages
// while the control has a window, a kept list (with the objects) while it has none.
class TUniListControlStrings : public TUniStrings {
public:
  std::string ClassName() const override { return "TUniListControlStrings"; }

  int GetCount() const override;
  TObject* GetObject(int Index) const override;
  void PutObject(int Index, TObject* AObject) override;
  int Add(const std::u16string& S) override;
  void Insert(int Index, const std::u16string& S) override;
  void Delete(int Index) override;
  int IndexOf(const std::u16string& S) const override;
  void Clear() override;

  // The control's window is going: the items and objects go into the kept list.
  void KeepItems();
  // A new window: the kept items go into it (they stay kept when Fill raises).
  void RestoreItems();

  // The window class's item messages (CB_ or LB_).
  struct Messages {
    UINT AddString, InsertString, DeleteString, ResetContent, GetCount, GetText, GetTextLen, GetItemData, SetItemData,
        FindStringExact;
  };

protected:
  TUniListControlStrings(TCustomListControl* Control, const Messages& Msgs) : FControl(Control), FMsgs(Msgs) {}
  HWND Window() const;
  // The item's text from the window; false when the window refuses the index.
  bool WindowText(HWND Window, int Index, std::u16string& Text) const;
  TUniStringList& Kept() const;
  void CheckIndex(int Index) const;
  TCustomListControl* FControl;

private:
  const Messages& FMsgs;
  mutable std::unique_ptr<TUniStringList> FKept;
};

// The items of a combo box. Get answers "" for an index the window refuses; Clear keeps
// the combo box's text.
class TUniComboBoxStrings : public TUniListControlStrings {
public:
  explicit TUniComboBoxStrings(TUniCustomComboBox* Combo);
  std::string ClassName() const override { return "TUniComboBoxStrings"; }
  std::u16string Get(int Index) const override;
  void Clear() override;
};

class TUniCustomComboBox : public TUniWinControlPart<TCustomComboBox> {
public:
  explicit TUniCustomComboBox(TComponent* AOwner);
  ~TUniCustomComboBox() override;
  std::string ClassName() const override { return "TUniCustomComboBox"; }

  std::u16string Text() const { return ControlWideText(AsControl()); }
  void SetText(const std::u16string& Value) { SetControlWideText(this, Value); }
  TUniStrings* Items() const { return FItems.get(); }
  void SetItems(TUniStrings* Value) { FItems->Assign(Value); }
  virtual void AddItem(const std::u16string& Item, TObject* AObject);

protected:
  void CreateWnd() override;
  void DestroyWnd() override;
  void WndProc(TMessage& Message) override;
  void DrawItem(int Index, RECT Rect, TOwnerDrawState State) override;

private:
  std::unique_ptr<TUniComboBoxStrings> FItems;
  std::optional<std::u16string> FKeptText;  // the field of a window made anew
};

class TUniComboBox : public TUniCustomComboBox {
public:
  explicit TUniComboBox(TComponent* AOwner) : TUniCustomComboBox(AOwner) {}
  std::string ClassName() const override { return "TUniComboBox"; }
  PUBLISHED(TUniComboBox, TUniCustomComboBox, PUBLISHED_PROPERTY(Items, Items, SetItems),
            PUBLISHED_PROPERTY(Text, Text, SetText), PUBLISHED_PROPERTY_STORED(Hint, Hint, SetHint, IsHintStored))
};

// The items of a list box. Put, Exchange and Move keep the items' objects and the
// selection.
class TUniListBoxStrings : public TUniListControlStrings {
public:
  explicit TUniListBoxStrings(TUniCustomListBox* List);
  std::string ClassName() const override { return "TUniListBoxStrings"; }

  std::u16string Get(int Index) const override;
  void Put(int Index, const std::u16string& S) override;
  void Exchange(int Index1, int Index2) override;
  void Move(int CurIndex, int NewIndex) override;
};

class TUniCustomListBox : public TUniWinControlPart<TCustomListBox> {
public:
  explicit TUniCustomListBox(TComponent* AOwner);
  ~TUniCustomListBox() override;
  std::string ClassName() const override { return "TUniCustomListBox"; }

  TUniStrings* Items() const { return FItems.get(); }
  void SetItems(TUniStrings* Value) { FItems->Assign(Value); }
  virtual void AddItem(const std::u16string& Item, TObject* AObject);

protected:
  void CreateWnd() override;
  void DestroyWnd() override;
  void DrawItem(int Index, RECT Rect, TOwnerDrawState State) override;

private:
  std::unique_ptr<TUniListBoxStrings> FItems;
};

class TUniListBox : public TUniCustomListBox {
public:
  explicit TUniListBox(TComponent* AOwner) : TUniCustomListBox(AOwner) {}
  std::string ClassName() const override { return "TUniListBox"; }
  PUBLISHED(TUniListBox, TUniCustomListBox, PUBLISHED_PROPERTY(Items, Items, SetItems),
            PUBLISHED_PROPERTY_STORED(Hint, Hint, SetHint, IsHintStored))
};

// ---------------------------------------------------------------------------------
// Labels, buttons, check boxes, group boxes

// A label: its wide caption lives in its caption holder. An accelerator focuses its
// FocusControl. Measured with a caption of "" or "&" it is one line high.
class TUniCustomLabel : public TUniControlPart<TCustomLabel> {
public:
  explicit TUniCustomLabel(TComponent* AOwner) : TUniControlPart<TCustomLabel>(AOwner) {}
  std::string ClassName() const override { return "TUniCustomLabel"; }

  std::u16string Caption() const { return ControlWideText(AsControl()); }
  void SetCaption(const std::u16string& Value) { SetControlWideText(this, Value); }
  virtual std::u16string GetLabelText() const { return Caption(); }
  void Dispatch(TMessage& Message) override;

protected:
  // Draws (or with DT_CALCRECT measures into Rect) the label's text.
  virtual void DoDrawText(RECT& Rect, UINT Flags);
  void Paint() override;
  bool CanAutoSize(int& NewWidth, int& NewHeight) override;
};

class TUniLabel : public TUniCustomLabel {
public:
  explicit TUniLabel(TComponent* AOwner) : TUniCustomLabel(AOwner) {}
  std::string ClassName() const override { return "TUniLabel"; }
  PUBLISHED(TUniLabel, TUniCustomLabel, PUBLISHED_PROPERTY_STORED(Caption, Caption, SetCaption, IsCaptionStored),
            PUBLISHED_PROPERTY_STORED(Hint, Hint, SetHint, IsHintStored))
};

// Caption accessors shared by the button, the check box and the group box.
template <class Base>
class TUniCaptionedPart : public TUniWinControlPart<Base> {
public:
  using TUniWinControlPart<Base>::TUniWinControlPart;
  std::u16string Caption() const { return ControlWideText(this->AsControl()); }
  void SetCaption(const std::u16string& Value) { SetControlWideText(this, Value); }
};

// A push button; its accelerator clicks it.
class TUniButton : public TUniCaptionedPart<TButton> {
public:
  explicit TUniButton(TComponent* AOwner) : TUniCaptionedPart<TButton>(AOwner) {}
  std::string ClassName() const override { return "TUniButton"; }
  PUBLISHED(TUniButton, TButton, PUBLISHED_PROPERTY_STORED(Caption, Caption, SetCaption, IsCaptionStored),
            PUBLISHED_PROPERTY_STORED(Hint, Hint, SetHint, IsHintStored))

protected:
  void WndProc(TMessage& Message) override;
};

// A check box; its accelerator focuses and toggles it.
class TUniCustomCheckBox : public TUniCaptionedPart<TCustomCheckBox> {
public:
  explicit TUniCustomCheckBox(TComponent* AOwner) : TUniCaptionedPart<TCustomCheckBox>(AOwner) {}
  std::string ClassName() const override { return "TUniCustomCheckBox"; }

protected:
  void WndProc(TMessage& Message) override;
};

class TUniCheckBox : public TUniCustomCheckBox {
public:
  explicit TUniCheckBox(TComponent* AOwner) : TUniCustomCheckBox(AOwner) {}
  std::string ClassName() const override { return "TUniCheckBox"; }
  PUBLISHED(TUniCheckBox, TUniCustomCheckBox, PUBLISHED_PROPERTY_STORED(Caption, Caption, SetCaption, IsCaptionStored),
            PUBLISHED_PROPERTY_STORED(Hint, Hint, SetHint, IsHintStored))
};

// A group box; its accelerator selects its first child in tab order.
class TUniCustomGroupBox : public TUniCaptionedPart<TCustomGroupBox> {
public:
  explicit TUniCustomGroupBox(TComponent* AOwner) : TUniCaptionedPart<TCustomGroupBox>(AOwner) {}
  std::string ClassName() const override { return "TUniCustomGroupBox"; }
  void Dispatch(TMessage& Message) override;

protected:
  void Paint() override;
};

class TUniGroupBox : public TUniCustomGroupBox {
public:
  explicit TUniGroupBox(TComponent* AOwner) : TUniCustomGroupBox(AOwner) {}
  std::string ClassName() const override { return "TUniGroupBox"; }
  PUBLISHED(TUniGroupBox, TUniCustomGroupBox, PUBLISHED_PROPERTY_STORED(Caption, Caption, SetCaption, IsCaptionStored),
            PUBLISHED_PROPERTY_STORED(Hint, Hint, SetHint, IsHintStored))
};
