// The framework's standard controls over the system's classes: edits and memos,
// list boxes and combo boxes, labels, buttons, check boxes, radio buttons and group
// boxes. Text properties are UTF-8 (the platform's 8-bit page); the windows keep
// UTF-16, so any script survives the round trip. Selection positions and lengths count
// UTF-16 units, as the windows do. Every class is used on the thread that made it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Controls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/WinUser_Controls.h"

PUBLISHED_ENUM(TAlignment, taLeftJustify, taRightJustify, taCenter)
PUBLISHED_ENUM(TEditCharCase, ecNormal, ecUpperCase, ecLowerCase)
PUBLISHED_ENUM(TScrollStyle, ssNone, ssHorizontal, ssVertical, ssBoth)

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
  // The text as the window holds it.
  std::u16string WideText();
  void SetWideText(const std::u16string& Value);

  bool CanUndo();
  void Undo();
  void ClearUndo();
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
            PUBLISHED_PROPERTY(MaxLength, MaxLength, SetMaxLength),
            PUBLISHED_PROPERTY(ReadOnly, ReadOnly, SetReadOnly))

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
