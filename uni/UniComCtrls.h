// Wide common controls: the status bar with wide panel texts and a wide simple text, and
// the list view with wide columns, rows and sub-items.
//
// The platform's status bar keeps UTF-8 texts and draws them as UTF-16, so the wide
// texts are shadows of its 8-bit ones (they matter for what UTF-8 cannot carry and for
// telling the bar of a change). A text that starts with one TAB is drawn centred, with
// two right-aligned; the wide simple text keeps the 8-bit one's leading TABs. On the
// thread of the windows.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/ComCtrls.h"
#include "uni/UniStdCtrls.h"

// Wide with as many leading TABs as Ansi has: TABs put in front, or leading characters
// taken off.
std::u16string MatchLeadingTabs(const std::u16string& Wide, const std::string& Ansi);

class TUniStatusPanel : public TStatusPanel {
public:
  using TStatusPanel::TStatusPanel;
  // The wide text; the framework's 8-bit text is TStatusPanel::Text().
  std::u16string Text();
  void SetText(const std::u16string& Value);
  // Width, alignment, bevel, style and text of Source (wide when it is a wide panel).
  void Assign(TStatusPanel* Source);

private:
  std::u16string FTextShadow;
};

class TUniStatusPanels : public TStatusPanels {
public:
  using TStatusPanels::TStatusPanels;
  TUniStatusPanel* Add() { return static_cast<TUniStatusPanel*>(TStatusPanels::Add()); }
  // EListError out of range.
  TUniStatusPanel* Items(int Index) const { return static_cast<TUniStatusPanel*>(TStatusPanels::Items(Index)); }

protected:
  std::unique_ptr<TStatusPanel> NewItem() override { return std::make_unique<TUniStatusPanel>(Owner()); }
};

class TCustomStatusBar : public TStatusBar {
public:
  using TStatusBar::TStatusBar;
  std::string ClassName() const override { return "TCustomStatusBar"; }
};

// With AutoHint, the application's hint (its wide form, TUniApplication::WideHint) goes
// into panel 0, or into the simple text with SimplePanel or without panels, unless OnHint
// is assigned: then OnHint runs instead.
class TUniCustomStatusBar : public TUniControlPart<TCustomStatusBar> {
public:
  explicit TUniCustomStatusBar(TComponent* AOwner);
  std::string ClassName() const override { return "TUniCustomStatusBar"; }

  TUniStatusPanels* Panels() const { return static_cast<TUniStatusPanels*>(TStatusBar::Panels()); }
  std::u16string SimpleText() const;
  void SetSimpleText(const std::u16string& Value);
  bool AutoHint() const { return FAutoHint; }
  void SetAutoHint(bool Value) { FAutoHint = Value; }
  // Mirrors the panels for right-to-left reading: their order is reversed, the first and
  // last widths exchanged (the last one's as shown). Only with a window, without a simple
  // panel and with panels.
  void FlipChildren(bool AllLevels);

  TNotifyEvent OnHint;

private:
  void ApplicationHint();

  mutable std::u16string FSimpleTextShadow;
  bool FAutoHint = false;
};

class TUniStatusBar : public TUniCustomStatusBar {
public:
  using TUniCustomStatusBar::TUniCustomStatusBar;
  std::string ClassName() const override { return "TUniStatusBar"; }
  PUBLISHED(TUniStatusBar, TUniCustomStatusBar, PUBLISHED_PROPERTY(SimpleText, SimpleText, SetSimpleText),
            PUBLISHED_PROPERTY_STORED(Hint, Hint, SetHint, IsHintStored))
};

// ---------------------------------------------------------------------------------
// List view (wide rows; UniComCtrls_ListView.cpp)
//
// The platform's list view is drawn by the framework, not a system window class, so no
// list-view messages are routed: the framework tells the view of every 8-bit text it sets
// (ItemTextChanged), which is copied into the wide shadows unless the change came from
// the wide side (EnterWideChange/LeaveWideChange). Sorting, editing and owner data pass
// wide texts to wide events, and to the framework's 8-bit ones as UTF-8 when no wide one
// is assigned.

class TUniCustomListView;
class TUniListItem;

// A column with a wide caption; TListColumn::Caption() is the framework's UTF-8 view.
class TUniListColumn : public TListColumn {
public:
  using TListColumn::TListColumn;
  std::u16string Caption();
  void SetCaption(const std::u16string& Value);
  // Width, alignment and caption of Source (wide when it is a wide column).
  void Assign(TListColumn* Source);

private:
  std::u16string FCaptionShadow;
};

class TUniListColumns : public TListColumns {
public:
  using TListColumns::TListColumns;
  TUniListColumn* Add() { return static_cast<TUniListColumn*>(TListColumns::Add()); }
  // EListError out of range.
  TUniListColumn* Items(int Index) const { return static_cast<TUniListColumn*>(TListColumns::Items(Index)); }

protected:
  std::unique_ptr<TListColumn> NewItem() override { return std::make_unique<TUniListColumn>(Owner()); }
};

// The wide column of ListView whose order tag is Index; null when none (or when the view's
// columns are not wide).
TUniListColumn* ColumnWithOrderTag(TCustomListView* ListView, int Index);

// The wide sub-items of a row: every change is made to the row's 8-bit SubItems (UTF-8)
// too, unless MirrorSuspended; the objects live in the 8-bit list, so they move with
// inserts and deletes there. The mirror never writes back, so a wide change reaches the
// wide list once.
class TWideSubItems : public TUniStringList {
public:
  explicit TWideSubItems(TUniListItem* Owner) : FOwner(Owner) {}
  std::string ClassName() const override { return "TWideSubItems"; }
  bool MirrorSuspended = false;

  void Put(int Index, const std::u16string& S) override;
  void Delete(int Index) override;
  void Clear() override;
  // The 8-bit list's objects (nullptr past its end).
  TObject* GetObject(int Index) const override;
  void PutObject(int Index, TObject* AObject) override;

protected:
  void InsertItem(int Index, const std::u16string& S, TObject* AObject) override;
  // After changes with no single counterpart (sorting, exchanging): the 8-bit texts are
  // rewritten in place.
  void Changed() override;

private:
  TStrings* Ansi() const;
  TUniListItem* FOwner;
  int FMirroring = 0;
};

// A row with a wide caption and wide sub-items; TListItem::Caption()/SubItems() are the
// framework's UTF-8 views. Text the framework sets is read back widened.
class TUniListItem : public TListItem {
public:
  explicit TUniListItem(TCustomListView* Owner);
  std::u16string Caption();
  void SetCaption(const std::u16string& Value);
  // The wide sub-items, first brought in line with 8-bit ones the framework changed.
  TWideSubItems* SubItems();
  // Null leaves them as they are.
  void SetSubItems(TUniStrings* Value);
  // From a wide row: wide caption, data, wide sub-items and check state; from another
  // row its caption, data, sub-items and check state.
  void Assign(TListItem* Source);

private:
  friend class TUniCustomListView;
  // The 8-bit sub-items become the wide ones (no mirror back).
  void TakeFrameworkSubItems();
  std::u16string FCaptionShadow;
  std::unique_ptr<TWideSubItems> FWideSubItems;
};

class TUniListItems : public TListItems {
public:
  using TListItems::TListItems;
  TUniListItem* Add() { return static_cast<TUniListItem*>(TListItems::Add()); }
  TUniListItem* Insert(int Index) { return static_cast<TUniListItem*>(TListItems::Insert(Index)); }
  // EListError out of range.
  TUniListItem* Items(int Index) const { return static_cast<TUniListItem*>(TListItems::Items(Index)); }

protected:
  std::unique_ptr<TListItem> NewItem() override { return std::make_unique<TUniListItem>(Owner()); }
};

// The wide texts of one row, kept while the view's window is made anew.
class TSavedListItem : public TObject {
public:
  std::string ClassName() const override { return "TSavedListItem"; }
  std::u16string Caption;
  TUniStringList SubItems;
};

// Negative, 0 or positive: the wide captions by the user's locale (CompareStringW).
int WideItemCompare(TUniListItem* Item1, TUniListItem* Item2);

// S: the edited caption; the handler may change it before it becomes the caption.
using TUniLVEditedEvent = std::function<void(TObject* Sender, TListItem* Item, std::u16string& S)>;
// Index: the row found (set by the handler), -1 when none.
using TUniLVOwnerDataFindEvent =
    std::function<void(TObject* Sender, TItemFind Find, const std::u16string& FindString, const POINT& FindPosition,
                       void* FindData, int StartIndex, TSearchDirection Direction, bool Wrap, int& Index)>;

class TUniCustomListView : public TUniWinControlPart<TCustomListView> {
public:
  explicit TUniCustomListView(TComponent* AOwner);
  ~TUniCustomListView() override;
  std::string ClassName() const override { return "TUniCustomListView"; }
  TUniListItems* Items() const { return static_cast<TUniListItems*>(TCustomListView::Items()); }
  TUniListColumns* Columns() const { return static_cast<TUniListColumns*>(TCustomListView::Columns()); }
  TUniListItem* Selected() const { return static_cast<TUniListItem*>(TCustomListView::Selected()); }
  // A row with the wide caption and Data; the new row.
  TUniListItem* AddItem(const std::u16string& Caption, void* Data);

  // Brackets a change made through the wide interface: the framework's texts it sets
  // are not copied back. Nests; Leave below 0 stays at 0.
  void EnterWideChange() { ++FWideChangeDepth; }
  void LeaveWideChange() { FWideChangeDepth = FWideChangeDepth > 0 ? FWideChangeDepth - 1 : 0; }
  int WideChangeDepth() const { return FWideChangeDepth; }

  // Wide events; when one is not assigned the framework's 8-bit event
  // (TCustomListView::OnEdited, ::OnDataFind) gets the text as UTF-8.
  TUniLVEditedEvent OnEdited;
  TUniLVOwnerDataFindEvent OnDataFind;

protected:
  void CreateWnd() override;
  void DestroyWnd() override;
  void ItemTextChanged(TListItem* Item, int Column) override;
  int DefaultItemCompare(TListItem* Item1, TListItem* Item2) override;
  void Edited(TListItem* Item, const std::u16string& Text) override;
  void OwnerDataFetch(TListItem* Item) override;
  int OwnerDataFind(TItemFind Find, const std::u16string& FindString, int StartIndex, bool Wrap) override;

private:
  int FWideChangeDepth = 0;
  // Between DestroyWnd and the next CreateWnd: the rows' wide texts.
  std::unique_ptr<std::vector<std::unique_ptr<TSavedListItem>>> FItemsAcrossRecreation;
};

class TUniListView : public TUniCustomListView {
public:
  using TUniCustomListView::TUniCustomListView;
  PUBLISHED(TUniListView, TUniCustomListView, PUBLISHED_PROPERTY_STORED(Hint, Hint, SetHint, IsHintStored))
  std::string ClassName() const override { return "TUniListView"; }
};

// ---------------------------------------------------------------------------------
// Wide rich edit
//
// The framework's rich edit with a wide Text, wide Lines and a wide selection. Its
// window breaks lines with a CR alone; outside, Text, SelText and the selection count
// CR LF breaks. Setting Text to rich text ("{\rtf" after blanks, nothing above 127)
// replaces the content formatted. On the thread of the windows.

class TUniCustomRichEdit;

// The wide lines of a rich edit: a memo's lines in rich-edit mode with CR breaks.
class TUniRichEditStrings : public TUniMemoStrings {
public:
  TUniRichEditStrings(TUniCustomRichEdit* RichEdit, TTextLineBreakStyle Style);
  std::string ClassName() const override { return "TUniRichEditStrings"; }
  // Without OnSelectionChange while the lines go in.
  void AddStrings(const TWideStrings& Strings) override;
  void AddStrings(const TStrings& Strings) override;
  // Without the change notification while the text is replaced.
  void SetTextStr(std::u16string_view Value) override;
  // With PlainText, the wide list's own files; otherwise rich text through the
  // framework's lines (EOutOfResources "Failed to Load Stream" / "Failed to Save Stream").
  void LoadFromStream(TStream& Stream, bool Detect) override;
  void SaveToStream(TStream& Stream, bool WithSignature) override;
  void LoadFromFile(const std::string& FileName) override;
  void SaveToFile(const std::string& FileName) override;

private:
  TUniCustomRichEdit* FOwnerRichEdit;
};

class TUniCustomRichEdit : public TUniControlPart<TCustomRichEdit> {
public:
  explicit TUniCustomRichEdit(TComponent* AOwner);
  ~TUniCustomRichEdit() override;
  std::string ClassName() const override { return "TUniCustomRichEdit"; }

  // The rich-edit classes are always there; no input method manager is.
  static bool EnsureRichEdit20();
  static bool EnsureInputManager();
  TTextLineBreakStyle InternalBreakStyle() const { return tlbsCR; }

  // The whole text with CR LF breaks.
  std::u16string Text() const;
  void SetText(const std::u16string& Value);
  std::u16string SelText();
  void SetSelText(const std::u16string& Value);
  // Positions and lengths count CR LF breaks as two.
  int SelStart();
  void SetSelStart(int Value);
  int SelLength();
  void SetSelLength(int Value);
  TUniStrings* Lines() const { return FUniLines.get(); }
  void SetLines(TUniStrings* Value) { FUniLines->Assign(Value); }
  void Print(const std::string& Caption) override;
  // EM_SETTEXTEX with Flags and CodePage: 1200 sends Text itself, any other page Text in it.
  void SetWholeText(DWORD Flags, UINT CodePage, const std::u16string& Text);
  // A position of the CR-only window counted with CR LF breaks, and back.
  int ToExternalPos(int P);
  int ToInternalPos(int P);

protected:
  void CreateParams(TCreateParams& Params) override;
  void WndProc(TMessage& Message) override;

private:
  std::unique_ptr<TUniRichEditStrings> FUniLines;
  int FPrintLength = 0;
};

class TUniRichEdit : public TUniCustomRichEdit {
public:
  explicit TUniRichEdit(TComponent* AOwner) : TUniCustomRichEdit(AOwner) {}
  std::string ClassName() const override { return "TUniRichEdit"; }
  PUBLISHED(TUniRichEdit, TUniCustomRichEdit, PUBLISHED_PROPERTY(Lines, Lines, SetLines),
            PUBLISHED_PROPERTY_STORED(Hint, Hint, SetHint, IsHintStored))
};
