// The framework's common controls drawn with our GDI in the classic look: the progress
// bar and the status bar. Text is UTF-8 in the properties. Used on the GUI thread.
// A panel or page index out of range raises EListError; the collections own their items.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Controls.h"
#include "platform/gui/StdCtrls.h"

PUBLISHED_ENUM(TProgressBarOrientation, pbHorizontal, pbVertical)

// A sunken bar filled from Min to Position in blocks (or smoothly).
class TProgressBar : public TCustomControl {
public:
  explicit TProgressBar(TComponent* AOwner);
  std::string ClassName() const override { return "TProgressBar"; }
  int Min() const { return FMin; }
  void SetMin(int Value);
  int Max() const { return FMax; }
  void SetMax(int Value);
  // Kept within Min..Max.
  int Position() const { return FPosition; }
  void SetPosition(int Value);
  int Step() const { return FStep; }
  void SetStep(int Value) { FStep = Value; }
  void StepIt() { SetPosition(FPosition + FStep); }
  bool Smooth() const { return FSmooth; }
  void SetSmooth(bool Value);
  TProgressBarOrientation Orientation() const { return FOrientation; }
  void SetOrientation(TProgressBarOrientation Value);
  // The filled part of the client area.
  RECT FilledRect();

  PUBLISHED(TProgressBar, TCustomControl, PUBLISHED_PROPERTY(Max, Max, SetMax), PUBLISHED_PROPERTY(Min, Min, SetMin),
            PUBLISHED_PROPERTY(Position, Position, SetPosition), PUBLISHED_PROPERTY(Smooth, Smooth, SetSmooth))

protected:
  void CreateParams(TCreateParams& Params) override;
  void Paint() override;

private:
  int FMin = 0, FMax = 100, FPosition = 0, FStep = 10;
  bool FSmooth = false;
  TProgressBarOrientation FOrientation = pbHorizontal;
};

PUBLISHED_ENUM(TStatusPanelBevel, pbNone, pbLowered, pbRaised)
PUBLISHED_ENUM(TStatusPanelStyle, psText, psOwnerDraw)

class TStatusBar;

// One panel of a status bar; a change repaints the bar. A text that starts with one TAB
// is drawn centred, with two right-aligned (the TABs are not drawn), whatever Alignment says.
class TStatusPanel {
public:
  explicit TStatusPanel(TStatusBar* Owner) : FOwner(Owner) {}
  virtual ~TStatusPanel() = default;
  const std::string& Text() const { return FText; }
  void SetText(const std::string& Value);
  int Width() const { return FWidth; }
  void SetWidth(int Value);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  TStatusPanelBevel Bevel() const { return FBevel; }
  void SetBevel(TStatusPanelBevel Value);
  TStatusPanelStyle Style() const { return FStyle; }
  void SetStyle(TStatusPanelStyle Value);

private:
  TStatusBar* FOwner;
  std::string FText;
  int FWidth = 50;
  TAlignment FAlignment = taLeftJustify;
  TStatusPanelBevel FBevel = pbLowered;
  TStatusPanelStyle FStyle = psText;
};

// The panels of a status bar, owned by it.
class TStatusPanels {
public:
  explicit TStatusPanels(TStatusBar* Owner) : FOwner(Owner) {}
  virtual ~TStatusPanels() = default;
  TStatusPanel* Add();
  void Clear();
  void Delete(int Index);
  int Count() const { return static_cast<int>(FItems.size()); }
  TStatusPanel* Items(int Index) const;  // raises EListError out of range

protected:
  // The panel Add makes: a descendant collection makes its own panel class.
  virtual std::unique_ptr<TStatusPanel> NewItem() { return std::make_unique<TStatusPanel>(FOwner); }
  TStatusBar* Owner() const { return FOwner; }

private:
  TStatusBar* FOwner;
  std::vector<std::unique_ptr<TStatusPanel>> FItems;
};

using TDrawPanelEvent = std::function<void(TStatusBar* StatusBar, TStatusPanel* Panel, const RECT& Rect)>;

// A bar at the bottom of a form: panels of text (the last one takes the rest of the
// width), or one simple text; a size grip at the right.
class TStatusBar : public TCustomControl {
public:
  explicit TStatusBar(TComponent* AOwner);
  ~TStatusBar() override;
  std::string ClassName() const override { return "TStatusBar"; }
  TStatusPanels* Panels() const { return FPanels.get(); }
  bool SimplePanel() const { return FSimplePanel; }
  void SetSimplePanel(bool Value);
  const std::string& SimpleText() const { return FSimpleText; }
  void SetSimpleText(const std::string& Value);
  bool SizeGrip() const { return FSizeGrip; }
  void SetSizeGrip(bool Value);
  // The rectangle of a panel in client coordinates.
  RECT PanelRect(int Index);

  TDrawPanelEvent OnDrawPanel;

protected:
  void Paint() override;
  // A descendant's own panel collection, made before any panel is added.
  void ReplacePanels(std::unique_ptr<TStatusPanels> Value) { FPanels = std::move(Value); }

private:
  std::unique_ptr<TStatusPanels> FPanels;
  bool FSimplePanel = false;
  std::string FSimpleText;
  bool FSizeGrip = true;
};

// ---------------------------------------------------------------------------------
// Pages (ComCtrls_Pages.cpp)

class TPageControl;

// One page of a page control: its Caption is the tab's text; the page holds controls
// and shows while it is the active one.
class TTabSheet : public TCustomControl {
public:
  explicit TTabSheet(TComponent* AOwner);
  ~TTabSheet() override;
  std::string ClassName() const override { return "TTabSheet"; }
  TPageControl* PageControl() const { return FPageControl; }
  void SetPageControl(TPageControl* Value);
  int PageIndex() const;
  bool TabVisible() const { return FTabVisible; }
  void SetTabVisible(bool Value);

protected:
  void Paint() override;
  void Dispatch(TMessage& Message) override;

private:
  friend class TPageControl;
  TPageControl* FPageControl = nullptr;
  bool FTabVisible = true;
};

using TTabChangingEvent = std::function<void(TObject* Sender, bool& AllowChange)>;

// Tabs along the top, one page shown below them. Clicking a tab, Ctrl+Tab and
// Ctrl+Shift+Tab change the page: OnChanging may refuse, OnChange follows.
class TPageControl : public TCustomControl {
public:
  explicit TPageControl(TComponent* AOwner);
  ~TPageControl() override;
  std::string ClassName() const override { return "TPageControl"; }
  int PageCount() const { return static_cast<int>(FPages.size()); }
  TTabSheet* Pages(int Index) const;  // raises EListError out of range
  TTabSheet* ActivePage() const { return FActivePage; }
  void SetActivePage(TTabSheet* Page);
  int ActivePageIndex() const { return FActivePage ? FActivePage->PageIndex() : -1; }
  void SetActivePageIndex(int Index);
  // The next (or previous) page with a visible tab, wrapping; runs OnChanging/OnChange.
  void SelectNextPage(bool GoForward);
  // A tab's rectangle, and the tab (page index) at a client point (-1 for none).
  RECT TabRect(int Index);
  int IndexOfTabAt(int X, int Y);
  // Where the pages go.
  RECT DisplayRect();

  TTabChangingEvent OnChanging;
  TNotifyEvent OnChange;

protected:
  void Paint() override;
  void AdjustClientRect(RECT& Rect) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void WndProc(TMessage& Message) override;

private:
  friend class TTabSheet;
  void InsertPage(TTabSheet* Page);
  void RemovePage(TTabSheet* Page);
  // Changes the page as the user does: true when it changed.
  bool ChangeByUser(TTabSheet* Page);
  int TabHeight();
  std::vector<TTabSheet*> FPages;
  TTabSheet* FActivePage = nullptr;
};

// ---------------------------------------------------------------------------------
// The list view in report view (ComCtrls_ListView.cpp)

class TCustomListView;

// A column of the report: its caption and width in pixels. OrderTag is the position the
// column was added at; it stays with the column.
class TListColumn {
public:
  explicit TListColumn(TCustomListView* Owner) : FOwner(Owner) {}
  virtual ~TListColumn() = default;
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& Value);
  int Width() const { return FWidth; }
  void SetWidth(int Value);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  int OrderTag() const { return FOrderTag; }
  TCustomListView* Owner() const { return FOwner; }

private:
  friend class TListColumns;
  TCustomListView* FOwner;
  std::string FCaption;
  int FWidth = 50;
  TAlignment FAlignment = taLeftJustify;
  int FOrderTag = 0;
};

class TListColumns {
public:
  explicit TListColumns(TCustomListView* Owner) : FOwner(Owner) {}
  virtual ~TListColumns() = default;
  TListColumn* Add();
  void Clear();
  int Count() const { return static_cast<int>(FItems.size()); }
  TListColumn* Items(int Index) const;  // raises EListError out of range

protected:
  // The column Add makes: a descendant collection makes its own column class.
  virtual std::unique_ptr<TListColumn> NewItem() { return std::make_unique<TListColumn>(FOwner); }
  TCustomListView* Owner() const { return FOwner; }

private:
  TCustomListView* FOwner;
  std::vector<std::unique_ptr<TListColumn>> FItems;
};

// A row: its caption (first column), the texts of the other columns, a data pointer
// (not owned) and its selection.
class TListItem {
public:
  explicit TListItem(TCustomListView* Owner);
  virtual ~TListItem();
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& Value);
  TStrings* SubItems() const { return FSubItems.get(); }
  void* Data = nullptr;
  bool Selected() const { return FSelected; }
  void SetSelected(bool Value);
  // The row's check box (shown with the view's Checkboxes).
  bool Checked() const { return FChecked; }
  void SetChecked(bool Value);
  // The row's position; an owner-data row answers the row it was last filled for.
  int Index() const;
  TCustomListView* Owner() const { return FOwner; }
  // Starts the in-place editor on this row's caption (see TCustomListView::EditCaption).
  bool EditCaption();

private:
  friend class TCustomListView;
  friend class TListItems;
  TCustomListView* FOwner;
  std::string FCaption;
  std::unique_ptr<TStringList> FSubItems;
  bool FSelected = false;
  bool FChecked = false;
  int FOwnerDataIndex = -1;
};

// The rows of a list view. With the view's OwnerData the collection holds no rows:
// SetCount says how many there are, and Items fills one temporary row (the same object
// for every index) through the view's OnData.
class TListItems {
public:
  explicit TListItems(TCustomListView* Owner) : FOwner(Owner) {}
  virtual ~TListItems();
  TListItem* Add();
  TListItem* Insert(int Index);
  void Delete(int Index);
  void Clear();
  int Count() const;
  // Only with OwnerData (ignored otherwise); a negative count counts as 0.
  void SetCount(int Value);
  TListItem* Items(int Index) const;  // raises EListError out of range
  int IndexOf(const TListItem* Item) const;
  void BeginUpdate();
  void EndUpdate();

protected:
  // The row Add and Insert make: a descendant collection makes its own row class.
  virtual std::unique_ptr<TListItem> NewItem() { return std::make_unique<TListItem>(FOwner); }
  TCustomListView* Owner() const { return FOwner; }

private:
  friend class TCustomListView;
  TCustomListView* FOwner;
  std::vector<std::unique_ptr<TListItem>> FItems;
  int FUpdating = 0;
  int FOwnerDataCount = 0;
  // The temporary row of owner data, made on first need.
  mutable std::unique_ptr<TListItem> FScratch;
};

using TLVSelectItemEvent = std::function<void(TObject* Sender, TListItem* Item, bool Selected)>;
// Negative, 0 or positive in Compare: Item1 before, beside or after Item2.
using TLVCompareEvent =
    std::function<void(TObject* Sender, TListItem* Item1, TListItem* Item2, std::intptr_t Data, int& Compare)>;
using TLVCompare = std::function<int(TListItem* Item1, TListItem* Item2, std::intptr_t Data)>;
enum TSortType { stNone, stData, stText, stBoth };
using TLVEditingEvent = std::function<void(TObject* Sender, TListItem* Item, bool& AllowEdit)>;
// S is the edited caption (UTF-8); the handler may change it before it becomes the caption.
using TLVEditedEvent = std::function<void(TObject* Sender, TListItem* Item, std::string& S)>;
using TLVOwnerDataEvent = std::function<void(TObject* Sender, TListItem* Item)>;
enum TItemFind { ifData, ifPartialString, ifExactString, ifNearest };
enum TSearchDirection { sdLeft, sdRight, sdAbove, sdBelow, sdAll };
// Index: the row found (set by the handler), -1 when none.
using TLVOwnerDataFindEvent =
    std::function<void(TObject* Sender, TItemFind Find, const std::string& FindString, const POINT& FindPosition,
                       void* FindData, int StartIndex, TSearchDirection Direction, bool Wrap, int& Index)>;

// A list of rows under a header of columns (report view), drawn in the classic look.
// A click selects a row (Ctrl toggles, Shift extends with MultiSelect); the arrow,
// Home, End and page keys move the selection.
class TCustomListView : public TCustomControl {
public:
  explicit TCustomListView(TComponent* AOwner);
  ~TCustomListView() override;
  std::string ClassName() const override { return "TCustomListView"; }
  TListColumns* Columns() const { return FColumns.get(); }
  TListItems* Items() const { return FItems.get(); }
  bool MultiSelect() const { return FMultiSelect; }
  void SetMultiSelect(bool Value) { FMultiSelect = Value; }
  bool RowSelect() const { return FRowSelect; }
  void SetRowSelect(bool Value);
  // The first selected row, and the focused one; null when none.
  TListItem* Selected() const;
  void SetSelected(TListItem* Item);
  TListItem* ItemFocused() const;
  int SelCount() const;
  int TopIndex() const { return FTop; }
  void SetTopIndex(int Value);
  // The row at a client point; null when none.
  TListItem* GetItemAt(int X, int Y);
  RECT ItemRect(int Index);
  int RowHeight();
  int HeaderHeight();

  // Sorting keeps equal rows in their order. AlphaSort: OnCompare (Data 0) when
  // assigned, else the captions by the user's locale (CompareStringA). CustomSort: the
  // given compare with Data, or AlphaSort's rule with Data when none is given. A
  // SortType other than stNone sorts at once; rows added later are not placed.
  // A check box before each caption: a click on it or Space on the focused row toggles it.
  bool Checkboxes() const { return FCheckboxes; }
  void SetCheckboxes(bool Value);
  TSortType SortType() const { return FSortType; }
  void SetSortType(TSortType Value);
  bool AlphaSort();
  bool CustomSort(const TLVCompare& SortProc, std::intptr_t Data);

  // In-place editing of a caption: F2 or a click on the focused row opens an "EDIT" child
  // over the caption (not with ReadOnly, nor when OnEditing refuses). Enter, or the editor
  // losing the focus, commits: OnEdited may change the text, which then becomes the
  // caption; Esc cancels without OnEdited. A row deleted while edited cancels the edit.
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value) { FReadOnly = Value; }
  // False when the row cannot be edited now (no window, read-only, refused).
  bool EditCaption(TListItem* Item);
  bool IsEditing() const { return FEditor != nullptr; }
  HWND EditorWindow() const { return FEditor; }
  // Ends the edit in progress, committing or not; nothing without one.
  void EndEditCaption(bool Commit);

  // Owner data: the rows live with the program. Items()->SetCount gives their number;
  // OnData fills the temporary row for the one drawn or asked for; typing a row's first
  // letters asks OnDataFind for it. One row is selected at most; check boxes are not
  // kept. Switching clears the rows.
  bool OwnerData() const { return FOwnerData; }
  void SetOwnerData(bool Value);

  TLVSelectItemEvent OnSelectItem;
  TLVCompareEvent OnCompare;
  TLVEditingEvent OnEditing;
  TLVEditedEvent OnEdited;
  TLVOwnerDataEvent OnData;
  TLVOwnerDataFindEvent OnDataFind;

protected:
  friend class TListItems;
  friend class TListItem;
  friend class TListColumn;
  friend class TListColumns;
  void Paint() override;
  void CreateParams(TCreateParams& Params) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void WndProc(TMessage& Message) override;
  void ItemsChanged();
  void ItemRemoved(TListItem* Item);
  void DestroyWnd() override;
  void KeyPress(char16_t& Key) override;
  // A descendant's own row (column) collection, made before any row (column) is added.
  void ReplaceItems(std::unique_ptr<TListItems> Value) { FItems = std::move(Value); }
  void ReplaceColumns(std::unique_ptr<TListColumns> Value) { FColumns = std::move(Value); }
  // AlphaSort's rule without OnCompare: negative, 0 or positive.
  virtual int DefaultItemCompare(TListItem* Item1, TListItem* Item2);
  // The framework changed a row's text: Column 0 its caption, -1 its sub-items.
  virtual void ItemTextChanged(TListItem* Item, int Column);
  // OnEditing's answer (true when unassigned).
  virtual bool CanEdit(TListItem* Item);
  // The committed text of an edit, UTF-16 as typed: OnEdited with its UTF-8 form, then
  // the caption.
  virtual void Edited(TListItem* Item, const std::u16string& Text);
  // Owner data: Item (emptied, its index set) is filled by OnData.
  virtual void OwnerDataFetch(TListItem* Item);
  // Owner data: the row OnDataFind names for FindString (UTF-16 as typed), -1 for none.
  virtual int OwnerDataFind(TItemFind Find, const std::u16string& FindString, int StartIndex, bool Wrap);
  // A row's text or state changed: repaint, except while OnData fills a row.
  void ItemChanged();
  void SelectOnly(TListItem* Item);
  void SelectRange(int From, int To);
  void EnsureVisible(int Index);
  int VisibleRows();

private:
  std::unique_ptr<TListColumns> FColumns;
  std::unique_ptr<TListItems> FItems;
  bool FMultiSelect = false;
  bool FRowSelect = true;
  TListItem* FFocused = nullptr;
  int FAnchor = 0;
  int FTop = 0;
  // A left-button drag selects the rows it sweeps, from this row (-1: no drag).
  int FDragFrom = -1;
  TSortType FSortType = stNone;
  bool FCheckboxes = false;
  bool FReadOnly = false;
  // The in-place editor, the row it edits and the editor class's own procedure.
  HWND FEditor = nullptr;
  TListItem* FEditItem = nullptr;
  WNDPROC FEditorPrevious = nullptr;
  bool FOwnerData = false;
  // Owner data: the focused (and selected) row, -1 for none; true while OnData fills.
  int FOwnerFocus = -1;
  bool FOwnerSelected = false;
  bool FFetching = false;
  // Type-ahead: the letters typed so far and when the last one came.
  std::u16string FSearch;
  DWORD FSearchTick = 0;
  friend LRESULT ListViewEditorProc(HWND, UINT, WPARAM, LPARAM);
  LRESULT EditorMessage(HWND Editor, UINT Msg, WPARAM WParam, LPARAM LParam);
  TListItem* OwnerDataItem(int Index);
  void MoveFocusTo(int Index, bool Extend);
  void TypeAhead(char16_t Key);
};

class TListView : public TCustomListView {
public:
  explicit TListView(TComponent* AOwner) : TCustomListView(AOwner) {}
  std::string ClassName() const override { return "TListView"; }
};

// ---------------------------------------------------------------------------------
// Rich edit

// Turns a stream into the bytes a rich edit reads, and the bytes it writes back into a
// stream; the default copies them unchanged. Raises what the stream raises.
class TConversion : public TObject {
public:
  std::string ClassName() const override { return "TConversion"; }
  // Bytes read into Buffer (at most BufSize); 0 at the end.
  virtual int ConvertReadStream(TStream& Stream, char* Buffer, int BufSize);
  // Bytes taken from Buffer.
  virtual int ConvertWriteStream(TStream& Stream, const char* Buffer, int BufSize);
};
using TConversionClass = std::function<std::unique_ptr<TConversion>()>;

class TCustomRichEdit;

// The line steps every rich edit's line list takes through its window's messages, and its
// printing: display lines, an empty last line left out of the count; a line read whole;
// an insert past a missing or empty line does nothing. Lines go in and out as UTF-16.
int RichEditLineCount(HWND Handle);
std::u16string RichEditLine(HWND Handle, int Index);
void RichEditPutLine(HWND Handle, int Index, const std::u16string& S);
void RichEditInsertLine(HWND Handle, int Index, const std::u16string& S);
void RichEditDeleteLine(HWND Handle, int Index);
// Prints the whole text on Printer() through EM_FORMATRANGE, titled Caption, into
// PageRect (printer pixels; empty: the printable page); the number of pages. Raises
// what the printer raises, the document then aborted.
int PrintRichEdit(HWND Handle, const RECT& PageRect, const std::string& Caption);

// A rich edit's lines: the window's display lines (a CR ends each paragraph).
// Loading and saving stream rich text (RTF) or, with PlainText, UTF-8 text; a load that
// fails in one format is tried once in the other, and a second failure raises
// EOutOfResources "Failed to Load Stream"; a failed save "Failed to Save Stream".
class TRichEditStrings : public TStrings {
public:
  explicit TRichEditStrings(TCustomRichEdit* Edit) : FEdit(Edit) {}
  std::string ClassName() const override { return "TRichEditStrings"; }
  std::string Get(int Index) const override;
  int GetCount() const override;
  void Put(int Index, const std::string& S) override;
  void Insert(int Index, const std::string& S) override;
  void Delete(int Index) override;
  void Clear() override;
  void LoadFromStream(TStream& Stream) override;
  void SaveToStream(TStream& Stream) const override;

protected:
  std::string GetTextStr() const override;
  void SetTextStr(std::string_view Value) override;

private:
  TCustomRichEdit* FEdit;
};

// A multi-line edit over the "RichEdit20W" class: rich or plain text, both kept when
// the window is made again.
class TCustomRichEdit : public TCustomMemo {
public:
  explicit TCustomRichEdit(TComponent* AOwner);
  ~TCustomRichEdit() override;
  std::string ClassName() const override { return "TCustomRichEdit"; }

  TStrings* Lines() const { return FRichLines.get(); }
  void SetLines(const TStrings* Value) { FRichLines->Assign(Value); }
  bool PlainText() const { return FPlainText; }
  // Switching keeps the text (formats go when it becomes plain).
  void SetPlainText(bool Value);
  bool HideScrollBars() const { return FHideScrollBars; }
  void SetHideScrollBars(bool Value);
  // The printed area in printer pixels; empty: the whole printable page.
  RECT PageRect{};
  // Prints the whole text on Printer(), titled Caption; raises what the printer raises.
  virtual void Print(const std::string& Caption);
  // The pages the last Print made.
  int PrintedPages() const { return FPrintedPages; }

  // Streams the window's content out and in: rich text (RTF) or plain UTF-8 text.
  // Load answers false when the control refuses the data in that format.
  std::string SaveContent(bool Rich);
  bool LoadContent(const std::string& Data, bool Rich);

  TNotifyEvent OnSelectionChange;

  PUBLISHED(TCustomRichEdit, TCustomMemo, PUBLISHED_PROPERTY(PlainText, PlainText, SetPlainText),
            PUBLISHED_PROPERTY(HideScrollBars, HideScrollBars, SetHideScrollBars))

protected:
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  void WndProc(TMessage& Message) override;
  virtual void SelectionChange();

private:
  std::unique_ptr<TRichEditStrings> FRichLines;
  bool FPlainText = false;
  bool FHideScrollBars = true;
  bool FHasSaved = false;
  std::string FSavedContent;  // RTF kept while the window is away
  int FPrintedPages = 0;
};

class TRichEdit : public TCustomRichEdit {
public:
  explicit TRichEdit(TComponent* AOwner) : TCustomRichEdit(AOwner) {}
  std::string ClassName() const override { return "TRichEdit"; }
};
