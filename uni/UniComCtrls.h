// Wide common controls: the status bar with wide panel texts and a wide simple text.
//
// The platform's status bar keeps UTF-8 texts and draws them as UTF-16, so the wide
// texts are shadows of its 8-bit ones (they matter for what UTF-8 cannot carry and for
// telling the bar of a change). A text that starts with one TAB is drawn centred, with
// two right-aligned; the wide simple text keeps the 8-bit one's leading TABs. On the
// thread of the windows.
#pragma once

#include <memory>
#include <string>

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
  std::u16string SimpleText();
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

  std::u16string FSimpleTextShadow;
  bool FAutoHint = false;
};

class TUniStatusBar : public TUniCustomStatusBar {
public:
  using TUniCustomStatusBar::TUniCustomStatusBar;
  std::string ClassName() const override { return "TUniStatusBar"; }
};

// ---------------------------------------------------------------------------------
// List view (wide rows; UniComCtrls_ListView.cpp)

class TUniListItem;

// The wide sub-items of a row: every change is mirrored into the row's 8-bit
// SubItems (UTF-8), unless MirrorSuspended; the objects live in the 8-bit list. The
// mirror never writes back, so a wide change reaches the wide list once.
class TWideSubItems : public TUniStringList {
public:
  explicit TWideSubItems(TUniListItem* Owner) : FOwner(Owner) {}
  std::string ClassName() const override { return "TWideSubItems"; }
  bool MirrorSuspended = false;

protected:
  void Changed() override;

private:
  TUniListItem* FOwner;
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

private:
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

// Negative, 0 or positive: the wide captions by the user's locale (CompareStringW).
int WideItemCompare(TUniListItem* Item1, TUniListItem* Item2);

class TUniCustomListView : public TUniWinControlPart<TCustomListView> {
public:
  explicit TUniCustomListView(TComponent* AOwner);
  std::string ClassName() const override { return "TUniCustomListView"; }
  TUniListItems* Items() const { return static_cast<TUniListItems*>(TCustomListView::Items()); }
  TUniListItem* Selected() const { return static_cast<TUniListItem*>(TCustomListView::Selected()); }
  // A row with the wide caption and Data; the new row.
  TUniListItem* AddItem(const std::u16string& Caption, void* Data);
  // OnCompare when assigned, else WideItemCompare.
  bool AlphaSort();
};

class TUniListView : public TUniCustomListView {
public:
  using TUniCustomListView::TUniCustomListView;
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
