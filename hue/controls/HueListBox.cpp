// The Hue list box: UTF-16 lines beside the system list's empty entries, owner drawing, selection,
// hints and the list's messages.
#include "hue/controls/HueListBox.h"

#include <algorithm>
#include <cmath>

#include "hue/controls/HueImgFrm.h"
#include "platform/core/CodePages.h"
#include "platform/gui/Forms.h"
#include "platform/gui/WinGdi.h"
#include "platform/gui/WinUser_Controls.h"
#include "platform/core/ScopeGuard.h"

namespace {

// Raised for a single failed insert and also when a newly created window cannot take its empty
// entries.
const char* const SInsertLineError = "Unable to insert a line";
const char* const SListIndexErrorFmt = "List index out of bounds (%d)";

}  // namespace

// The system gives the same number for the same name on every call, so it is asked once and kept.
// A failed registration yields 0, which is WM_NULL; WndProc guards against that.
UINT HueListBoxFreeHintMessage() {
  static const UINT message = RegisterWindowMessageA("HUE_LISTBOX_FREEHINT");
  return message;
}

// ---------------------------------------------------------------------------------
// THueListBoxStrings

void THueListBoxStrings::InsertEntry(int Index) {
  // Without a window there is nothing to keep in step: CreateWnd later adds one empty entry for
  // each line.
  if (!FListBox->HandleAllocated()) return;
  // The entry carries no text, because the line itself lives in the wide list. The message passes
  // through WndProc, which measures the line at the returned index, so the wide list must hold the
  // line before this is sent.
  const LRESULT r =
      SendMessage(FListBox->Handle(), LB_INSERTSTRING, static_cast<WPARAM>(Index), reinterpret_cast<LPARAM>(u""));
  // Both LB_ERR (-1) and LB_ERRSPACE (-2) are negative.
  if (r < 0) throw EOutOfResources(SInsertLineError);
}

// Adds to the wide list first and then mirrors the line in the system list at the index the wide
// list chose, which in a sorted list need not be the end.
int THueListBoxStrings::Add(const THueFString& S) {
  const int before = Count();
  const int index = THueWideStringList::Add(S);
  if (index < 0) throw EOutOfResources(SInsertLineError);
  // The wide list can answer with an index without having grown; an entry inserted then would
  // leave the system list one longer than the lines.
  if (Count() > before) {
    // The wide list and the system list stay the same length.
    auto undo = core::OnScopeFailure([&] { THueWideStringList::Delete(index); });
    InsertEntry(index);
  }
  return index;
}

// Same order as Add: line first, entry second, and the line is taken out again if the entry cannot
// be made.
void THueListBoxStrings::Insert(int Index, const THueFString& S) {
  THueWideStringList::Insert(Index, S);
  auto undo = core::OnScopeFailure([&] { THueWideStringList::Delete(Index); });
  InsertEntry(Index);
}

// The wide list drops the line before the entry goes. The LB_DELETESTRING case in WndProc counts
// on this when it measures the lines that are left.
void THueListBoxStrings::Delete(int Index) {
  THueWideStringList::Delete(Index);
  if (FListBox->HandleAllocated()) FListBox->DeleteString(Index);
}

void THueListBoxStrings::Clear() {
  THueWideStringList::Clear();
  if (FListBox->HandleAllocated()) FListBox->ResetContent();
}

void THueListBoxStrings::Exchange(int Index1, int Index2) {
  BeginUpdate();
  // Runs on an exception too, so redrawing is not left switched off.
  const auto ended = core::OnScopeExit([&] { EndUpdate(); });
  THueWideStringList::Exchange(Index1, Index2);
  if (auto* list = dynamic_cast<THueListBox*>(FListBox); list && list->HandleAllocated()) {
    const int current = list->GetItemIndex();
    if (current == Index1) list->SetItemIndex(Index2);
    else if (current == Index2) list->SetItemIndex(Index1);
  }
}

void THueListBoxStrings::Move(int CurIndex, int NewIndex) {
  BeginUpdate();
  const auto ended = core::OnScopeExit([&] { EndUpdate(); });
  THueWideStringList::Move(CurIndex, NewIndex);
}

// Switches the window's redrawing off at the start of an update and on at its end. What changed
// while it was off was not drawn, hence the full repaint afterwards.
void THueListBoxStrings::UpdatingChanged(bool Updating) {
  THueWideStringList::UpdatingChanged(Updating);
  if (!FListBox->HandleAllocated()) return;
  SendMessage(FListBox->Handle(), WM_SETREDRAW, Updating ? 0 : 1, 0);
  if (!Updating) FListBox->Repaint();
}

// ---------------------------------------------------------------------------------
// Construction

TCustomElListBox::TCustomElListBox(TComponent* AOwner)
    : TWinControl(AOwner), FItems(std::make_unique<THueListBoxStrings>(this)),
      FCanvas(std::make_unique<TControlCanvas>()), FBrush(std::make_unique<TBrush>()),
      FBackground(std::make_unique<TBitmap>()), FSelectedFont(std::make_unique<TFont>()),
      FImgFormChangeLink(std::make_unique<TImgFormChangeLink>()), FImageChangeLink(std::make_unique<TChangeLink>()) {
  // Outside a paint the canvas gets its DC from this control, which the measuring methods rely on.
  // CNDrawItem and WMPaint put the paint DC in its place for the length of one message.
  FCanvas->SetControl(this);
  FItems->OnChange = [this](TObject*) { ItemsChanged(); };
  FBackground->OnChange = [this](TObject*) {
    if (HandleAllocated()) Invalidate();
  };
  // The colour is set before the handler below is attached; the other way round, construction
  // itself would switch ParentFont off.
  FSelectedFont->SetColor(clHighlightText);
  FSelectedFont->OnChange = [this](TObject*) { SetParentFont(false); };
  FImgFormChangeLink->Sender = this;
  FImgFormChangeLink->OnChange = [this](TObject*) {
    if (HandleAllocated()) Invalidate();
  };
  FImageChangeLink->OnChange = [this](TObject*) {
    ResetItemHeight();
    if (HandleAllocated()) Invalidate();
  };
  SetBounds(Left(), Top(), 121, 97);
  SetTabStop(true);
  SetParentColor(false);
  SetColor(clWindow);
  SetControlStyle(TControlStyle{csSetCaption, csDoubleClicks});
}

TCustomElListBox::~TCustomElListBox() {
  StopLineHint();
  // The link is a member and dies with this object, so the image form must let go of it first.
  HueSwitchImageForm(this, FImageForm, nullptr, FImgFormChangeLink.get());
  if (FImages) {
    FImages->UnRegisterChanges(FImageChangeLink.get());
    FImages->RemoveFreeNotification(this);
    FImages = nullptr;
  }
  // The window goes while the item list still exists: its messages may reach us.
  if (HandleAllocated()) DestroyHandle();
  // The handler captures this. The item list is destroyed after this body, and a change it reports
  // then must not reach a control that is half gone.
  FItems->OnChange = nullptr;
}

void TCustomElListBox::ItemsChanged() {
  if (HandleAllocated()) Invalidate();
}

// For properties that CreateParams turns into window styles, or that alter the frame. Before the
// window exists nothing is needed, as CreateParams will read the fields when it is made.
void TCustomElListBox::RecreateIfHandle() {
  if (HandleAllocated()) RecreateWnd();
}

// Answers without looking at the theme handle, because CreateParams and the first WM_NCCALCSIZE
// come before CreateWnd opens it.
bool TCustomElListBox::ThemedAtStart() const { return ThemesBound && FUseXPThemes && ThemesActiveAtStart; }

void TCustomElListBox::CreateParams(TCreateParams& Params) {
  TWinControl::CreateParams(Params);
  CreateSubClass(Params, "LISTBOX");
  // LBS_HASSTRINGS makes the system list store the empty string as text; an owner-drawn list
  // without it would keep the pointer as item data. LBS_SORT is not set even when Sorted is on:
  // the wide list does the ordering, and entry i must stand for line i.
  Params.Style |= WS_HSCROLL | WS_VSCROLL | LBS_NOTIFY | LBS_HASSTRINGS;
  // A list with columns scrolls sideways, so it keeps the horizontal bar even when
  // HorizontalScroll is off.
  if (!FHorizontalScroll && FColumns == 0) Params.Style &= ~static_cast<DWORD>(WS_HSCROLL);
  if (FMultiSelect) Params.Style |= FExtendedSelect ? LBS_EXTENDEDSEL : LBS_MULTIPLESEL;
  if (!FIntegralHeight) Params.Style |= LBS_NOINTEGRALHEIGHT;
  if (FColumns != 0) Params.Style |= LBS_MULTICOLUMN;
  if (FBorderStyle == bsSingle) Params.Style |= WS_BORDER;
  if (FTabWidth != 0) Params.Style |= LBS_USETABSTOPS;
  // Even lbStandard is owner drawn, since the system list has no text of its own to show.
  Params.Style |= FStyle == lbOwnerDrawVariable ? LBS_OWNERDRAWVARIABLE : LBS_OWNERDRAWFIXED;
  // The sunken edge takes the place of the single-line border; with both, the list would have two
  // frames.
  if (FCtl3D && FBorderStyle == bsSingle) {
    Params.Style &= ~static_cast<DWORD>(WS_BORDER);
    Params.ExStyle |= WS_EX_CLIENTEDGE;
  }
  // Without these class styles a resize does not by itself repaint the whole client area.
  Params.WindowClass.style &= ~static_cast<UINT>(CS_VREDRAW | CS_HREDRAW);
  if (FBorderStyle == bsSingle && FFlat && !ThemedAtStart()) {
    // The control draws its border itself.
    Params.Style &= ~static_cast<DWORD>(WS_BORDER);
    Params.ExStyle &= ~static_cast<DWORD>(WS_EX_CLIENTEDGE);
  }
}

void TCustomElListBox::CreateWnd() {
  // Taken before the window is made, because a list with integral height may trim itself to whole
  // lines while it is created. The SetWindowPos below asks for the wanted size again, once the
  // font has set the line height.
  const RECT bounds = BoundsRect();
  TWinControl::CreateWnd();
  // Gives the new window the font and the line height; the CM_FONTCHANGED case of WndProc does the
  // work.
  Perform(CM_FONTCHANGED, 0, 0);
  if (FUseXPThemes && !FTheme) CreateThemeHandle();
  SetWindowPos(FHandle, nullptr, bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top,
               SWP_NOACTIVATE | SWP_NOZORDER);
  // A single tab stop makes the system list repeat that distance along the whole line.
  if (FTabWidth != 0) {
    const int stop = FTabWidth;
    SendMessage(FHandle, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&stop));
  }
  // The formula is (Width - 2) / FColumns rounded up: a width of 121 with 3 columns gives (121 + 3
  // - 3) / 3 = 40. The lower bound of 1 covers more columns than pixels.
  if (FColumns > 0 && Width() > 0)
    SendMessage(FHandle, LB_SETCOLUMNWIDTH, static_cast<WPARAM>(std::max(1, (Width() + FColumns - 3) / FColumns)), 0);
  // A new window starts empty while the wide list may already hold lines, for instance after
  // RecreateWnd.
  InsertEmptyEntries();
  if (FHorizontalScroll) ResetHorzExtent();
}

// Adds one entry for each line with redrawing off, so a long list does not flicker or repaint for
// each entry.
void TCustomElListBox::InsertEmptyEntries() {
  SendMessage(FHandle, WM_SETREDRAW, 0, 0);
  for (int i = 0; i < FItems->Count(); ++i)
    if (SendMessage(FHandle, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"")) < 0) {
      // Redrawing goes back on before the throw too, or the window would stay frozen.
      SendMessage(FHandle, WM_SETREDRAW, 1, 0);
      throw EOutOfResources(SInsertLineError);
    }
  SendMessage(FHandle, WM_SETREDRAW, 1, 0);
}

void TCustomElListBox::DestroyWnd() {
  // The hint and its timer work with the list's window, so they stop before it goes.
  StopLineHint();
  if (FUseXPThemes) FreeThemeHandle();
  TWinControl::DestroyWnd();
}

void TCustomElListBox::Loaded() {
  TWinControl::Loaded();
  RecreateIfHandle();
}

void TCustomElListBox::Notification(TComponent* AComponent, TOperation Operation) {
  TWinControl::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  // SetImages also takes the change link out of the list that is going away and works out the line
  // height without pictures.
  if (AComponent == FImages) SetImages(nullptr);
  // The image form is on its way out, so it is only forgotten here and no longer called.
  if (AComponent == FImageForm) {
    FImageForm = nullptr;
    if (HandleAllocated()) Invalidate();
  }
}

// The handle is for the BUTTON class because it draws the check boxes; the themed border is drawn
// by class name in WM_NCPAINT. With themes inactive the handle stays null.
void TCustomElListBox::CreateThemeHandle() {
  const bool active = ThemesBound && HueThemeApi.IsThemeActive && HueThemeApi.IsThemeActive();
  FTheme = active && HandleAllocated() ? OpenWindowTheme(FHandle, u"BUTTON") : nullptr;
}

void TCustomElListBox::FreeThemeHandle() { CloseWindowTheme(FTheme); }

// ---------------------------------------------------------------------------------
// Properties

void TCustomElListBox::SetAllowGrayed(bool Value) {
  if (FAllowGrayed == Value) return;
  FAllowGrayed = Value;
  // Only switching off touches the states: a grayed box is no longer allowed and becomes
  // unchecked.
  if (!Value) {
    for (auto& s : FStates)
      if (s == cbGrayed) s = cbUnchecked;
    if (HandleAllocated()) Invalidate();
  }
}

void TCustomElListBox::SetBorderStyle(TBorderStyle Value) {
  if (FBorderStyle == Value) return;
  FBorderStyle = Value;
  RecreateIfHandle();
}

void TCustomElListBox::SetColumns(int Value) {
  if (FColumns == Value) return;
  // Going from 2 columns to 3 needs only a new column width. Going from 0 to 3 or back changes the
  // LBS_MULTICOLUMN style, which takes a new window.
  const bool bothNonZero = FColumns != 0 && Value != 0;
  FColumns = Value;
  if (bothNonZero && HandleAllocated() && Value > 0)
    SendMessage(FHandle, LB_SETCOLUMNWIDTH, static_cast<WPARAM>(std::max(1, (Width() + Value - 3) / Value)), 0);
  else if (!bothNonZero) RecreateIfHandle();
}

void TCustomElListBox::SetExtendedSelect(bool Value) {
  if (FExtendedSelect == Value) return;
  FExtendedSelect = Value;
  RecreateIfHandle();
}

void TCustomElListBox::SetIntegralHeight(bool Value) {
  if (FIntegralHeight == Value) return;
  FIntegralHeight = Value;
  RecreateIfHandle();
  // The new window may have a different height, trimmed to whole lines or not, so the neighbours
  // are aligned again.
  RequestAlign();
}

// With a window the answer is the real height of the first entry, which can differ from the stored
// FItemHeight. If no rectangle comes back it is 0, so a caller that divides by it must guard, as
// UpdateLineHint does.
int TCustomElListBox::ItemHeight() {
  if (!HandleAllocated()) return FItemHeight;
  RECT r{};
  SendMessage(FHandle, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r));
  return r.bottom - r.top;
}

void TCustomElListBox::SetItemHeight(int Value) {
  if (Value <= 0 || Value == FItemHeight) return;
  FItemHeight = Value;
  RecreateIfHandle();
}

void TCustomElListBox::SetMultiSelect(bool Value) {
  if (FMultiSelect == Value) return;
  FMultiSelect = Value;
  RecreateIfHandle();
}

// No new window is needed, because the sorting belongs to the wide list and not to a window style.
void TCustomElListBox::SetSorted(bool Value) {
  if (FSorted == Value) return;
  FSorted = Value;
  FItems->SetSorted(Value);
}

void TCustomElListBox::SetTabWidth(int Value) {
  Value = std::max(0, Value);
  if (FTabWidth == Value) return;
  FTabWidth = Value;
  RecreateIfHandle();
}

int TCustomElListBox::SelCount() {
  // A single-selection list answers this message with LB_ERR, so the result is -1 there.
  return HandleAllocated() ? static_cast<int>(SendMessage(FHandle, LB_GETSELCOUNT, 0, 0)) : 0;
}

int TCustomElListBox::TopIndex() {
  return HandleAllocated() ? static_cast<int>(SendMessage(FHandle, LB_GETTOPINDEX, 0, 0)) : 0;
}

void TCustomElListBox::SetTopIndex(int Value) {
  if (TopIndex() != Value) SendMessage(Handle(), LB_SETTOPINDEX, static_cast<WPARAM>(Value), 0);
}

void TCustomElListBox::SetShowCheckBox(bool Value) {
  if (FShowCheckBox == Value) return;
  FShowCheckBox = Value;
  if (HandleAllocated()) Invalidate();
}

void TCustomElListBox::SetActiveBorderType(THueFlatBorderType Value) {
  if (FActiveBorderType == Value) return;
  FActiveBorderType = Value;
  // Only the border type in use right now is on screen; a change to the other one shows at the
  // next switch between active and inactive.
  if (HandleAllocated() && HotOrFocused()) DrawBorder(nullptr);
}

void TCustomElListBox::SetInactiveBorderType(THueFlatBorderType Value) {
  if (FInactiveBorderType == Value) return;
  FInactiveBorderType = Value;
  if (HandleAllocated() && !HotOrFocused()) DrawBorder(nullptr);
}

// The repaint comes from the OnChange handler of the list's own bitmap.
void TCustomElListBox::SetBackground(TBitmap* Value) { FBackground->Assign(Value); }

void TCustomElListBox::SetBorderSides(THueBorderSides Value) {
  if (FBorderSides == Value) return;
  FBorderSides = Value;
  // The sides decide how much room WMNCCalcSize takes from the client area, so repainting alone
  // would not do.
  RecreateIfHandle();
}

void TCustomElListBox::SetFlat(bool Value) {
  if (FFlat == Value) return;
  FFlat = Value;
  RecreateIfHandle();
}

void TCustomElListBox::SetCtl3D(bool Value) {
  if (FCtl3D == Value) return;
  FCtl3D = Value;
  if (FBorderStyle == bsSingle) RecreateIfHandle();
}

void TCustomElListBox::SetFlatFocusedScrollBars(bool Value) {
  if (FFlatFocusedScrollBars == Value) return;
  FFlatFocusedScrollBars = Value;
  if (HandleAllocated() && Focused()) DrawBorder(nullptr);
}

void TCustomElListBox::SetHorizontalScroll(bool Value) {
  if (FHorizontalScroll == Value) return;
  FHorizontalScroll = Value;
  RecreateIfHandle();
}

void TCustomElListBox::SetImages(TCustomImageList* Value) {
  if (FImages == Value) return;
  // The old list lets go before the field changes; otherwise it would keep calling the link for
  // pictures no longer used here.
  if (FImages) {
    FImages->UnRegisterChanges(FImageChangeLink.get());
    FImages->RemoveFreeNotification(this);
  }
  FImages = Value;
  if (FImages) {
    FImages->RegisterChanges(FImageChangeLink.get());
    // Makes the image list report its own destruction, which arrives in Notification as opRemove.
    FImages->FreeNotification(this);
  }
  ResetItemHeight();
  if (HandleAllocated()) Invalidate();
}

void TCustomElListBox::SetImageForm(THueImageForm* Value) {
  if (!HueSwitchImageForm(this, FImageForm, Value, FImgFormChangeLink.get())) return;
  // During destruction the window must not be made again.
  if (HandleAllocated() && !ComponentState().Contains(csDestroying)) {
    RecreateWnd();
    Perform(CM_COLORCHANGED, 0, 0);
  }
}

void TCustomElListBox::SetInvertSelection(bool Value) {
  if (FInvertSelection == Value) return;
  FInvertSelection = Value;
  if (HandleAllocated() && SendMessage(FHandle, LB_GETCURSEL, 0, 0) >= 0) Invalidate();
}

void TCustomElListBox::SetLineBorderActiveColor(TColor Value) {
  if (FLineBorderActiveColor == Value) return;
  FLineBorderActiveColor = Value;
  // The whole client area is invalidated because flat check boxes may use this colour too; WMPaint
  // redraws the border after the lines.
  if (HandleAllocated() && FFlat && HotOrFocused()) Invalidate();
}

void TCustomElListBox::SetLineBorderInactiveColor(TColor Value) {
  if (FLineBorderInactiveColor == Value) return;
  FLineBorderInactiveColor = Value;
  if (HandleAllocated() && FFlat && !HotOrFocused()) Invalidate();
}

void TCustomElListBox::SetSelectedColor(TColor Value) {
  if (FSelectedColor == Value) return;
  FSelectedColor = Value;
  if (HandleAllocated() && SendMessage(FHandle, LB_GETCURSEL, 0, 0) >= 0) Invalidate();
}

void TCustomElListBox::SetTransparent(bool Value) {
  if (FTransparent == Value) return;
  FTransparent = Value;
  RecreateIfHandle();
  Perform(CM_COLORCHANGED, 0, 0);
}

void TCustomElListBox::SetTransparentSelection(bool Value) {
  if (FTransparentSelection == Value) return;
  FTransparentSelection = Value;
  if (HandleAllocated() && SendMessage(FHandle, LB_GETCURSEL, 0, 0) >= 0) Invalidate();
}

void TCustomElListBox::SetUseBackground(bool Value) {
  if (FUseBackground == Value) return;
  FUseBackground = Value;
  if (HandleAllocated()) Invalidate();
}

void TCustomElListBox::SetUseSelectedFont(bool Value) {
  if (FUseSelectedFont == Value) return;
  FUseSelectedFont = Value;
  if (HandleAllocated()) Invalidate();
}

void TCustomElListBox::SetUseXPThemes(bool Value) {
  if (FUseXPThemes == Value) return;
  FUseXPThemes = Value;
  // Without a window there is nothing to open a theme for; CreateWnd does it later.
  if (!HandleAllocated()) return;
  if (Value) CreateThemeHandle();
  else FreeThemeHandle();
  RedrawWindow(FHandle, nullptr, nullptr, RDW_FRAME | RDW_UPDATENOW | RDW_INVALIDATE);
}

void TCustomElListBox::SetStyle(TListBoxStyle Value) {
  if (FStyle == Value) return;
  FStyle = Value;
  RecreateIfHandle();
}

void TCustomElListBox::SetHint(const std::u16string& Value) { SetWideHint(this, FWideHint, Value); }

// FStates grows only when a state is set, so it may be shorter than the list. An index beyond its
// end counts as unchecked.
TCheckBoxState TCustomElListBox::State(int Index) const {
  if (Index < 0 || Index >= static_cast<int>(FStates.size())) return cbUnchecked;
  return static_cast<TCheckBoxState>(FStates[static_cast<size_t>(Index)]);
}

void TCustomElListBox::SetState(int Index, TCheckBoxState Value) {
  if (Index < 0) return;
  if (Index >= static_cast<int>(FStates.size())) FStates.resize(static_cast<size_t>(Index) + 1, 0);
  FStates[static_cast<size_t>(Index)] = static_cast<std::uint8_t>(Value);
  if (HandleAllocated()) {
    RECT r = ItemRect(Index);
    InvalidateRect(FHandle, &r, FALSE);
  }
}

bool TCustomElListBox::Selected(int Index) {
  const LRESULT r = SendMessage(Handle(), LB_GETSEL, static_cast<WPARAM>(Index), 0);
  if (r == -1) throw EListError(Format(SListIndexErrorFmt, {Index}));
  return r != 0;
}

void TCustomElListBox::SetSelected(int Index, bool Value) {
  if (FMultiSelect) {
    // This message takes the flag first and the index second, the reverse of LB_SETCURSEL. An
    // index of -1 sets or clears all lines at once.
    if (SendMessage(Handle(), LB_SETSEL, Value ? 1 : 0, Index) == -1)
      throw EListError(Format(SListIndexErrorFmt, {Index}));
  } else if (Value) {
    SendMessage(Handle(), LB_SETCURSEL, static_cast<WPARAM>(Index), 0);
  } else if (Selected(Index)) {
    // Reached only when this very line is selected, so switching off another line leaves the
    // selection alone. The result is not tested, because LB_SETCURSEL with -1 answers LB_ERR even
    // when it worked.
    SendMessage(Handle(), LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  }
}

// ---------------------------------------------------------------------------------
// Geometry and measuring

int TCustomElListBox::ItemAtPos(POINT P, bool Existing) {
  const RECT client = ClientRect();
  if (!PtInRect(&client, P)) return -1;
  const int count = FItems->Count();
  // Lines above the top one cannot be under the point, so the walk starts at the first visible
  // line and ends once a line begins below the client area.
  for (int i = std::max(0, TopIndex()); i < count; ++i) {
    RECT r{};
    if (SendMessage(Handle(), LB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r)) == LB_ERR) break;
    if (PtInRect(&r, P)) return i;
    if (r.top >= client.bottom) break;
  }
  // A point inside the list but on no line gives -1, or the count when Existing is false, which is
  // the position after the last line. A point outside the client area gave -1 already.
  return Existing ? -1 : count;
}

// Also answers for the place just after the last line, by moving the last rectangle down by its
// height: with three lines of 16 pixels from the top, index 3 gives 48 to 64. An index beyond that
// gives an empty rectangle.
RECT TCustomElListBox::ItemRect(int Index) {
  RECT r{};
  const int count = FItems->Count();
  if (Index == 0 || Index < count) {
    SendMessage(Handle(), LB_GETITEMRECT, static_cast<WPARAM>(Index), reinterpret_cast<LPARAM>(&r));
  } else if (Index == count) {
    SendMessage(Handle(), LB_GETITEMRECT, static_cast<WPARAM>(Index - 1), reinterpret_cast<LPARAM>(&r));
    OffsetRect(&r, 0, r.bottom - r.top);
  }
  return r;
}

int TCustomElListBox::GetItemWidth(int Index) {
  // The added W leaves a margin at the right end, so a line counts as somewhat wider than its text
  // alone. The ANSI form is what the measuring calls below take.
  const std::string text = WideToAnsi(FItems->Strings(Index) + u"W");
  FCanvas->Font()->Assign(Font());
  if (FTabWidth == 0) return FCanvas->TextWidth(text);
  // Halves go to the even neighbour, as the framework's Round does.
  const int stop = static_cast<int>(std::nearbyint(static_cast<double>(FTabWidth) * FCanvas->TextWidth("0") / 4.0));
  // The low word of the result is the width and the high word the height.
  return static_cast<int>(
      LOWORD(GetTabbedTextExtentA(FCanvas->Handle(), text.c_str(), static_cast<int>(text.size()), 1, &stop)));
}

// Measures all lines from scratch, so the extent can shrink as well as grow; an insert only widens
// it. An empty list gives 0.
void TCustomElListBox::ResetHorzExtent() {
  int widest = 0;
  for (int i = 0; i < FItems->Count(); ++i) widest = std::max(widest, GetItemWidth(i));
  SetHorzExtent(widest);
}

void TCustomElListBox::SetHorzExtent(int Value) {
  // Kept even without a window, because the insert and delete cases in WndProc compare against it.
  FHorzExtent = Value;
  if (HandleAllocated()) SendMessage(FHandle, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(Value), 0);
}

void TCustomElListBox::ResetItemHeight() {
  // A negative font height is the character height in the Windows convention, hence the absolute
  // value. It serves as an estimate while there is no window to measure in.
  int h = std::abs(Font()->Height());
  if (HandleAllocated()) {
    FCanvas->Font()->Assign(Font());
    TEXTMETRICW tm{};
    GetTextMetricsW(FCanvas->Handle(), &tm);
    h = tm.tmHeight;
  }
  // A font height of -11 without a window gives 11 + 2 = 13, and pictures 16 pixels high raise
  // that to 16. Only the field is set here; the window is not told.
  h += 2;
  if (FImages) h = std::max(h, FImages->Height());
  FItemHeight = h;
}

void TCustomElListBox::DrawItemText(TCanvas* ACanvas, const std::u16string& Text, UINT Flags, RECT R) {
  // Without this the text would paint its own background box over a picture or a selection beneath
  // it.
  SetBkMode(ACanvas->Handle(), TRANSPARENT);
  // The drawing call takes a writable buffer, so it gets a copy and the stored line cannot be
  // changed by it.
  std::u16string copy = Text;
  DrawTextWide(ACanvas->Handle(), reinterpret_cast<WCHAR*>(copy.data()), static_cast<int>(copy.size()), R, Flags);
}

void TCustomElListBox::MeasureItem(int Index, int& Height) {
  if (OnMeasureItem) OnMeasureItem(this, Index, Height);
}

LRESULT TCustomElListBox::InternalGetItemData(int Index) {
  return SendMessage(Handle(), LB_GETITEMDATA, static_cast<WPARAM>(Index), 0);
}

void TCustomElListBox::InternalSetItemData(int Index, LRESULT Data) {
  SendMessage(Handle(), LB_SETITEMDATA, static_cast<WPARAM>(Index), Data);
}

// Sent as a message, so the matching case in WndProc can put the horizontal extent and scroll
// position back first. DeleteString works the same way.
void TCustomElListBox::ResetContent() { SendMessage(Handle(), LB_RESETCONTENT, 0, 0); }

void TCustomElListBox::DeleteString(int Index) {
  SendMessage(Handle(), LB_DELETESTRING, static_cast<WPARAM>(Index), 0);
}

int TCustomElListBox::GetParentCtlHeight() {
  TWinControl* c = FImageForm ? FImageForm->GetRealControl() : nullptr;
  return c ? c->ClientHeight() : 0;
}

int TCustomElListBox::GetParentCtlWidth() {
  TWinControl* c = FImageForm ? FImageForm->GetRealControl() : nullptr;
  return c ? c->ClientWidth() : 0;
}

POINT TCustomElListBox::RealScreenToClient(POINT P) {
  TWinControl* c = FImageForm ? FImageForm->GetRealControl() : nullptr;
  return c ? c->ScreenToClient(P) : P;
}

// DrawItem and ClickOnCheckBox both take the size from here, so the clickable area follows the
// drawn box. The size of 13 by 13 stands when there is no theme or the theme gives no answer.
SIZE TCustomElListBox::GetCheckBoxSize() {
  SIZE s{13, 13};
  if (IsThemeApplied() && HueThemeApi.GetThemePartSize) {
    SIZE t{};
    if (SUCCEEDED(HueThemeApi.GetThemePartSize(FTheme, FCanvas->Handle(), 3, 1, nullptr, TS_TRUE, &t))) s = t;
  }
  return s;
}

std::unique_ptr<THueListBoxHintWindow> TCustomElListBox::CreateHintWindow() {
  return std::make_unique<THueListBoxHintWindow>(nullptr);
}

// The test of FHandle matters: GetFocus answers null when no window of the thread has the focus,
// and a list without a window would then seem focused.
bool TCustomElListBox::HotOrFocused() const { return FMouseIn || (FHandle && GetFocus() == FHandle); }

// An image form that only fills with a colour has no picture to lay under the lines, so the list
// paints itself as usual.
bool TCustomElListBox::ImageFormPaints() const {
  return FImageForm && !FImageForm->ComponentState().Contains(csDesigning) &&
      FImageForm->BackgroundType() != bgtColorFill;
}

// ---------------------------------------------------------------------------------
// Line hints

void TCustomElListBox::UpdateLineHint(int Y) {
  const int top = TopIndex();
  if (top == -1) return;
  // At least 1, as the height is divided by just below.
  const int h = std::max(1, ItemHeight());
  // The first pixel row of a line still counts as the line above.
  int line = Y / h + top;
  if (Y % h < 1) --line;
  // While the mouse stays on one line the running timer or the open hint is left alone.
  if (line == FHintIndex) return;
  StopLineHint();
  if (ShowLineHint && line >= 0 && line < FItems->Count()) {
    FHintIndex = line;
    if (!FHintTimer) {
      FHintTimer = std::make_unique<TTimer>(nullptr);
      FHintTimer->SetOnTimer([this](TObject* Sender) { LineHintTick(Sender); });
    }
    // Switching off and on starts the wait anew, so the hint comes only after the mouse has rested
    // for the full pause.
    FHintTimer->SetEnabled(false);
    FHintTimer->SetInterval(static_cast<std::uint32_t>(Application->HintPause));
    FHintTimer->SetEnabled(true);
  } else {
    FHintIndex = -1;
  }
}

// One timer serves two waits: the pause before a hint appears and the time it stays up. An
// existing hint window tells that the second has run out.
void TCustomElListBox::LineHintTick(TObject*) {
  FHintTimer->SetEnabled(false);
  if (FHintWindow) {
    StopLineHint();
    return;
  }
  POINT p{};
  GetCursorPos(&p);
  // The pointer is read afresh, since the list may have scrolled beneath it since the last mouse
  // message.
  p = ScreenToClient(p);
  const int line = ItemAtPos(p, true);
  if (line < 0) return;
  // A line no wider than the list needs no hint (one exactly as wide included).
  if (GetItemWidth(line) <= ClientWidth()) {
    // Forgetting the line lets the next mouse move over it start the wait again.
    FHintIndex = -1;
    return;
  }
  if (line == FHintIndex) {
    FHintWindow = CreateHintWindow();
    const TColor keep = FHintWindow->Font()->Color();
    FHintWindow->Font()->Assign(Font());
    // Assigning the list's font brings its colour along; the hint keeps its own, which goes with
    // its own background.
    FHintWindow->Font()->SetColor(keep);
    const std::u16string text = FItems->Strings(line);
    RECT r{};
    // The generous width limit keeps an ordinary long line from wrapping.
    FHintWindow->CalcHintRectWide(10000, text, r);
    const RECT item = ItemRect(line);
    OffsetRect(&r, item.left - 3, item.top - 3);
    // Shifts the rectangle from client to screen coordinates without changing its size: a left
    // edge of 10 that lies at 310 on the screen moves by 300.
    const POINT tl = ClientToScreen(POINT{r.left, r.top});
    OffsetRect(&r, tl.x - r.left, tl.y - r.top);
    FHintWindow->ActivateHintWide(r, text);
    FHintSavedProc = FHintWindow->WindowProc;
    // Put in place after the hint is shown, so the messages of showing it go to its own procedure.
    // From here on HintWindowProc watches for the hiding.
    FHintWindow->WindowProc = [this](TMessage& m) { HintWindowProc(m); };
    FHintTimer->SetInterval(static_cast<std::uint32_t>(Application->HintHidePause));
    FHintTimer->SetEnabled(true);
  } else {
    // Another line has come under the pointer since the wait began, so that line gets a full wait
    // of its own.
    FHintIndex = line;
    FHintTimer->SetEnabled(true);
  }
}

void TCustomElListBox::HintWindowProc(TMessage& Message) {
  // Both are copied before the call, because the window's own procedure may lead to StopLineHint,
  // which clears the fields. The comparison below then finds that the hint is no longer the
  // current one.
  THueListBoxHintWindow* hint = FHintWindow.get();
  TWndMethod saved = FHintSavedProc;
  saved(Message);
  if (Message.Msg == WM_SHOWWINDOW && Message.WParam == 0 && hint && hint == FHintWindow.get()) {
    // Being hidden: give the window its own procedure back and stop the hint. The
    // window is still inside this message, so it is freed only after it returns.
    hint->WindowProc = saved;
    FHintSavedProc = nullptr;
    if (FHintTimer) FHintTimer->SetEnabled(false);
    FHintIndex = -1;
    if (HandleAllocated()) {
      hint->Hide();
      // Posted, not sent: the list handles it from its queue, after the hint's current message has
      // returned.
      PostMessage(FHandle, HueListBoxFreeHintMessage(), 0, 0);
      // Ownership passes to FPendingHintFree, so StopLineHint can no longer free the window from
      // inside its own message.
      FHintWindow.release();
      FPendingHintFree.emplace_back(hint);
    }
  }
}

// Can be called at any time, with or without a timer or hint. It runs when the pointer moves to
// another line or leaves, and before the window goes.
void TCustomElListBox::StopLineHint() {
  if (FHintTimer) FHintTimer->SetEnabled(false);
  if (FHintWindow) {
    // Our procedure goes first, so the hiding that freeing brings is not ours to handle.
    if (FHintSavedProc) FHintWindow->WindowProc = FHintSavedProc;
    FHintSavedProc = nullptr;
    FHintWindow.reset();
  }
  FHintIndex = -1;
}

// ---------------------------------------------------------------------------------
// Painting

void TCustomElListBox::PaintParentBackground(HDC DC, const RECT& R) { HuePaintParentBackground(this, DC, R); }

void TCustomElListBox::PaintTiledBackground(HDC DC, const RECT& R) {
  TBitmap* bmp = GetBackground();
  // A bitmap without width or height would keep the loops below from advancing.
  if (!bmp || bmp->Width() <= 0 || bmp->Height() <= 0) return;
  const int saved = SaveDC(DC);
  IntersectClipRect(DC, R.left, R.top, R.right, R.bottom);
  const int w = bmp->Width(), h = bmp->Height();
  // The tiles start at the client origin and not at R, so lines painted one by one join without a
  // seam. With a bitmap 50 high and R from 60 to 76, the tile at 0 is skipped and the one at 50 is
  // drawn, clipped to R.
  for (int y = 0; y < R.bottom; y += h) {
    if (y + h <= R.top) continue;
    for (int x = 0; x < R.right; x += w) {
      if (x + w <= R.left) continue;
      BitBlt(DC, x, y, w, h, bmp->Canvas()->Handle(), 0, 0, SRCCOPY);
    }
  }
  RestoreDC(DC, saved);
}

// The image form comes before transparency, and that before the bitmap; WMPaint and WM_ERASEBKGND
// keep the same order. False means that none of them painted, even when R was then filled with the
// brush.
bool TCustomElListBox::PaintBackgroundUnder(HDC DC, const RECT& R, bool FillOtherwise) {
  if (ImageFormPaints()) return PaintImageFormBackground(this, FImageForm, DC, R);
  if (FTransparent) {
    PaintParentBackground(DC, R);
    return true;
  }
  if (FUseBackground && !FBackground->Empty()) {
    PaintTiledBackground(DC, R);
    return true;
  }
  if (FillOtherwise) FCanvas->FillRect(R);
  return false;
}

void TCustomElListBox::DrawCheckBox(const RECT& Box, TCheckBoxState State) {
  HDC dc = FCanvas->Handle();
  if (IsThemeApplied() && HueThemeApi.DrawThemeBackground) {
    // The row is enabled or disabled, the column unchecked, checked or grayed: a disabled checked
    // box takes state 8.
    static const int states[2][3] = {{1, 5, 9}, {4, 8, 12}};
    RECT r = Box;
    HueThemeApi.DrawThemeBackground(FTheme, dc, 3, states[Enabled() ? 0 : 1][State], &r, nullptr);
    return;
  }
  UINT flags = DFCS_BUTTONCHECK;
  if (State == cbChecked) flags |= DFCS_CHECKED;
  // DrawFrameControl shows the third state only when the checked flag is set along with it.
  if (State == cbGrayed) flags |= DFCS_CHECKED | DFCS_BUTTON3STATE;
  RECT r = Box;
  DrawFrameControl(dc, &r, DFC_BUTTON, flags);
  if (!FFlat) return;
  // Flat boxes change their frame with the mouse and focus, which is why WndProc invalidates the
  // list on those messages when check boxes are shown.
  const bool active = HotOrFocused();
  if ((active && FActiveBorderType == fbtColorLineBorder) || (!active && FInactiveBorderType == fbtColorLineBorder))
    DrawFlatBorder(dc, Box, active ? FLineBorderActiveColor : FLineBorderInactiveColor,
                   Enabled() ? clWindow : clBtnFace, false, false, HueAllBorderSides, fbtColorLineBorder);
  else DrawFlatFrame(dc, Box, clWindow, false);
}

void TCustomElListBox::DrawItem(int Index, RECT R, TOwnerDrawState State) {
  // A handler takes over all drawing of the line; in the lbStandard style it is not asked.
  if (FStyle != lbStandard && OnDrawItem) {
    OnDrawItem(this, Index, R, State);
    return;
  }
  TCanvas* c = FCanvas.get();
  HDC dc = c->Handle();
  // The DC belongs to whoever sent the draw message, so its colours are put back at the end.
  const COLORREF oldText = GetTextColor(dc), oldBack = GetBkColor(dc);
  const bool selected = State.Contains(odSelected);
  if (selected && FTransparentSelection && !FInvertSelection) c->Font()->SetColor(Font()->Color());
  // An inverted or transparent selection starts from the same background as an unselected line;
  // only a plain selection is filled with its own colour.
  if (!selected || FInvertSelection || FTransparentSelection) {
    if (!PaintBackgroundUnder(dc, R, false) && !FTransparentSelection) c->FillRect(R);
  } else {
    c->Brush()->SetColor(FSelectedColor);
    c->FillRect(R);
  }
  // Done before the text is drawn, so that the text is not inverted with the background.
  if (selected && FInvertSelection) InvertRect(dc, &R);
  if (selected) {
    // The separate font counts only for a selection that is not transparent; otherwise the line
    // keeps the current font and changes just its colour.
    if (FTransparentSelection || !FUseSelectedFont) c->Font()->SetColor(FSelectedTextColor);
    else c->Font()->Assign(FSelectedFont.get());
  }
  // The wide list drops a line before its system entry goes, so a paint in between can ask for a
  // line that no longer exists.
  if (Index < FItems->Count()) {
    RECT text = R;
    if (FImages) text.left += FImages->Width() + 3;
    if (FShowCheckBox) {
      const SIZE box = GetCheckBoxSize();
      RECT b{text.left + 2, R.top + (R.bottom - R.top - box.cy) / 2, 0, 0};
      b.right = b.left + box.cx;
      b.bottom = b.top + box.cy;
      DrawCheckBox(b, this->State(Index));
      text.left = b.right + 1;
    }
    text.left += 2;
    c->Refresh();
    // The text is drawn through the bare DC, so the canvas font and colour have to be set there by
    // hand.
    SelectObject(dc, c->Font()->Handle());
    SetTextColor(dc, ColorToRGB(c->Font()->Color()));
    DrawItemText(c, FItems->Strings(Index), DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX, text);
  }
  SetTextColor(dc, oldText);
  SetBkColor(dc, oldBack);
}

void TCustomElListBox::CNDrawItem(TMessage& Message) {
  auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(Message.LParam);
  TOwnerDrawState state;
  if (di->itemState & ODS_SELECTED) state.Include(odSelected);
  if (di->itemState & ODS_DISABLED) state.Include(odDisabled);
  if (di->itemState & ODS_FOCUS) state.Include(odFocused);
  // The canvas gives up a DC it may have taken for measuring before it borrows the one of this
  // message.
  FCanvas->FreeHandle();
  FCanvas->SetHandle(di->hDC);
  FCanvas->Font()->Assign(Font());
  FCanvas->Brush()->Assign(FBrush.get());
  FCanvas->Brush()->SetColor(Color());
  // These are the starting colours a drawing handler finds; DrawItem then puts the list's own
  // selection settings over them.
  if (state.Contains(odSelected)) {
    FCanvas->Brush()->SetColor(clHighlight);
    FCanvas->Font()->SetColor(clHighlightText);
  }
  // The item number is unsigned, and an empty list that shows focus sends all bits set, which
  // becomes -1 here.
  const int index = static_cast<int>(static_cast<int32_t>(di->itemID));
  if (index < 0) {
    FCanvas->FillRect(di->rcItem);
  } else {
    DrawItem(index, di->rcItem, state);
    // Drawn by exclusive-or on top of the finished line, so it must come last and once.
    if (state.Contains(odFocused)) DrawFocusRect(di->hDC, &di->rcItem);
  }
  // The borrowed DC is valid only during this message.
  FCanvas->SetHandle(nullptr);
  Message.Result = TRUE;
}

void TCustomElListBox::DrawBorder(HDC DC) {
  if (FBorderStyle != bsSingle || !HandleAllocated()) return;
  // With a theme the frame is drawn in WM_NCPAINT, so that message is forced at once instead of
  // drawing here.
  if (IsThemeApplied()) {
    RedrawWindow(FHandle, nullptr, nullptr, RDW_FRAME | RDW_UPDATENOW);
    return;
  }
  HDC dc = DC ? DC : GetWindowDC(FHandle);
  if (!dc) return;
  const bool active = HotOrFocused();
  // A window DC has its origin at the window's corner, so the frame starts at 0, 0.
  RECT r{0, 0, Width(), Height()};
  DrawFlatBorder(dc, r, active ? FLineBorderActiveColor : FLineBorderInactiveColor, Color(), false, false, FBorderSides,
                 active ? FActiveBorderType : FInactiveBorderType);
  // An active list keeps the system's scroll bars unless flat ones are wanted for it too.
  if (FFlatFocusedScrollBars || !active) {
    DWORD style = static_cast<DWORD>(GetWindowLongPtrW(FHandle, GWL_STYLE));
    DWORD ex = static_cast<DWORD>(GetWindowLongPtrW(FHandle, GWL_EXSTYLE));
    // CreateParams took these bits off a flat list. They are added to local copies only, for the
    // scroll bar drawing; the window's styles stay as they are.
    if (FCtl3D) ex |= WS_EX_CLIENTEDGE;
    else style |= WS_BORDER;
    DrawFlatScrollBars(FHandle, dc, r, style, ex, 3, FTracking, false);
  }
  // Only a DC obtained here is released; one passed in stays the caller's.
  if (!DC) ReleaseDC(FHandle, dc);
}

void TCustomElListBox::WMNCCalcSize(TMessage& Message) {
  TWinControl::WndProc(Message);
  if (FBorderStyle != bsSingle || ThemedAtStart()) return;
  // In both forms of this message the data begins with the window rectangle, so one cast serves
  // both.
  auto* r = reinterpret_cast<RECT*>(Message.LParam);
  if (!r) return;
  const int cx = GetSystemMetrics(FCtl3D ? SM_CXEDGE : SM_CXBORDER);
  const int cy = GetSystemMetrics(FCtl3D ? SM_CYEDGE : SM_CYBORDER);
  // With only the left side set and an edge of 2, a flat list moves its left edge in by 2 and
  // leaves the rest. A list that is not flat already lost 2 on all sides and gets 2 back at the
  // top, right and bottom.
  const int sign = FFlat ? 1 : -1;
  // Flat: room for the sides drawn; otherwise the sides left out give room back.
  const auto apply = [&](THueBorderSide side, LONG& edge, int amount) {
    if (FBorderSides.Contains(side) == FFlat) edge += amount;
  };
  apply(ebsLeft, r->left, sign * cx);
  apply(ebsTop, r->top, sign * cy);
  apply(ebsRight, r->right, -sign * cx);
  apply(ebsBottom, r->bottom, -sign * cy);
}

void TCustomElListBox::WMPaint(TMessage& Message) {
  const bool special = FTransparent || (FUseBackground && !FBackground->Empty()) || ImageFormPaints();
  if (special) {
    const int top = static_cast<int>(SendMessage(FHandle, LB_GETTOPINDEX, 0, 0));
    // The tiles are fixed to the client area, but scrolling moves painted pixels along with the
    // lines. After a change of the top line all of it is painted again.
    if (top != FLastTop && FUseBackground && !FBackground->Empty()) InvalidateRect(FHandle, nullptr, FALSE);
    FLastTop = top;
  }
  if (special && FItems->Count() == 0) {
    // No line would paint the background.
    PAINTSTRUCT ps;
    // A caller may supply its own DC in WParam; then BeginPaint and EndPaint are both left out.
    HDC dc = Message.WParam ? reinterpret_cast<HDC>(Message.WParam) : BeginPaint(FHandle, &ps);
    const RECT client = ClientRect();
    FCanvas->FreeHandle();
    FCanvas->SetHandle(dc);
    if (ImageFormPaints()) {
      if (FImageForm->GetRealControl() != this) PaintImageFormBackground(this, FImageForm, dc, client);
    } else if (FTransparent) {
      PaintParentBackground(dc, client);
    } else {
      PaintTiledBackground(dc, client);
    }
    FCanvas->SetHandle(nullptr);
    if (!Message.WParam) EndPaint(FHandle, &ps);
  } else {
    TWinControl::WndProc(Message);
  }
  // The flat border and scroll bars lie outside the client area and are drawn again after the
  // lines.
  if (FFlat && !IsThemeApplied()) DrawBorder(nullptr);
}

bool TCustomElListBox::ClickOnCheckBox(TMessage& Message) {
  if (!FShowCheckBox) return false;
  // Read as signed words, because coordinates can be negative when the mouse is captured.
  const POINT p{static_cast<short>(LOWORD(Message.LParam)), static_cast<short>(HIWORD(Message.LParam))};
  const int line = ItemAtPos(p, true);
  if (line < 0) return false;
  const RECT r = ItemRect(line);
  const int offset = FImages ? FImages->Width() + 2 : 0;
  const int x = p.x - r.left;
  // Without pictures and with a 13-pixel box, positions 1 to 15 count as a hit, while the box is
  // drawn from 2 up to 15.
  if (x < offset + 1 || x > offset + 2 + GetCheckBoxSize().cx) return false;
  // With graying allowed a click goes from unchecked to grayed to checked and back; without it,
  // between unchecked and checked.
  switch (State(line)) {
    case cbUnchecked: SetState(line, FAllowGrayed ? cbGrayed : cbChecked); break;
    case cbChecked: SetState(line, cbUnchecked); break;
    case cbGrayed: SetState(line, cbChecked); break;
  }
  // True makes WndProc drop the click, so the selection does not change with it.
  return true;
}

// ---------------------------------------------------------------------------------
// Messages

void TCustomElListBox::WndProc(TMessage& Message) {
  const UINT msg = Message.Msg;
  // A failed registration gives 0, and without the second test any WM_NULL would count as the free
  // request.
  if (msg == HueListBoxFreeHintMessage() && msg != WM_NULL) {
    FPendingHintFree.clear();
    return;
  }
  switch (msg) {
    case CN_DRAWITEM: CNDrawItem(Message); return;
    case CN_MEASUREITEM: {
      auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(Message.LParam);
      if (FStyle == lbOwnerDrawVariable) {
        int h = FItemHeight;
        // The handler starts from the stored height and may change it; the result is kept at 1 or
        // more.
        MeasureItem(static_cast<int>(mi->itemID), h);
        mi->itemHeight = static_cast<UINT>(std::max(1, h));
      } else {
        mi->itemHeight = static_cast<UINT>(FItemHeight);
      }
      Message.Result = TRUE;
      return;
    }
    case CN_COMMAND:
      switch (HIWORD(Message.WParam)) {
        case LBN_SELCHANGE:
          Changed();
          Click();
          break;
        case LBN_DBLCLK: DblClick(); break;
        default: break;
      }
      return;
    case CN_CTLCOLORLISTBOX:
      Message.Result = ControlColorAnswer(this, Message, FBrush.get());
      // The parent, a picture or the image form lies under the lines: the list's own
      // fill must not cover what the erase painted.
      if (FTransparent || (FUseBackground && !FBackground->Empty()) || ImageFormPaints())
        Message.Result = reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
      return;
    case CM_FONTCHANGED:
      TWinControl::WndProc(Message);
      if (HandleAllocated()) {
        // This comes back through the WM_SETFONT case, which measures the horizontal extent again.
        SendMessage(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(Font()->Handle()), 0);
        FCanvas->Font()->Assign(Font());
        TEXTMETRICW tm{};
        GetTextMetricsW(FCanvas->Handle(), &tm);
        SendMessage(FHandle, LB_SETITEMHEIGHT, 0, MAKELPARAM(tm.tmHeight, 0));
      }
      return;
    case CM_PARENTFONTCHANGED:
      TWinControl::WndProc(Message);
      if (ParentFont()) {
        // While the selected font follows the parent its handler is detached, since it would
        // switch ParentFont off.
        TNotifyEvent keep = FSelectedFont->OnChange;
        FSelectedFont->OnChange = nullptr;
        const auto* carried = reinterpret_cast<const TFont*>(Message.LParam);
        FSelectedFont->Assign(carried ? carried : Font());
        FSelectedFont->SetColor(clHighlightText);
        FSelectedFont->OnChange = keep;
      }
      return;
    case CM_PARENTCOLORCHANGED:
      TWinControl::WndProc(Message);
      if (FTransparent && HandleAllocated()) Invalidate();
      return;
    case CM_CTL3DCHANGED:
      if (FBorderStyle == bsSingle) RecreateIfHandle();
      TWinControl::WndProc(Message);
      return;
    case CM_HINTSHOW:
      TWinControl::WndProc(Message);
      HueHintShow(*reinterpret_cast<THintInfo*>(Message.LParam), TControl::Hint(), FWideHint);
      return;
    case CM_MOUSEENTER:
      TWinControl::WndProc(Message);
      // Set before the border is drawn, because HotOrFocused reads it.
      FMouseIn = true;
      // A focused flat list already shows its active border, so the mouse changes nothing there.
      if (IsThemeApplied() || (FFlat && !Focused())) DrawBorder(nullptr);
      if (FFlat && FShowCheckBox && HandleAllocated()) Invalidate();
      return;
    case CM_MOUSELEAVE:
      TWinControl::WndProc(Message);
      FMouseIn = false;
      StopLineHint();
      if (IsThemeApplied() || (FFlat && !Focused())) DrawBorder(nullptr);
      if (FFlat && FShowCheckBox && HandleAllocated()) Invalidate();
      return;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      TWinControl::WndProc(Message);
      if (FFlat && !FMouseIn) DrawBorder(nullptr);
      if (FFlat && FShowCheckBox && HandleAllocated()) Invalidate();
      return;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (ClickOnCheckBox(Message)) return;
      break;
    case WM_MOUSEMOVE:
      TWinControl::WndProc(Message);
      UpdateLineHint(static_cast<short>(HIWORD(Message.LParam)));
      if (FTracking && FFlat) DrawBorder(nullptr);
      return;
    case WM_NCMOUSEMOVE:
      TWinControl::WndProc(Message);
      if (FTracking && FFlat) DrawBorder(nullptr);
      return;
    case WM_HSCROLL:
    case WM_VSCROLL: {
      // One bit for each bar, set while its thumb is dragged and cleared when it is dropped.
      // DrawBorder hands them to the scroll bar drawing, and mouse moves redraw the border while
      // either is set.
      const int bit = msg == WM_HSCROLL ? 1 : 2;
      if (LOWORD(Message.WParam) == SB_THUMBTRACK) FTracking |= bit;
      if (LOWORD(Message.WParam) == SB_THUMBPOSITION) FTracking &= ~bit;
      TWinControl::WndProc(Message);
      if (FFlat && (!HotOrFocused() || FFlatFocusedScrollBars)) DrawBorder(nullptr);
      return;
    }
    case WM_SIZE:
      TWinControl::WndProc(Message);
      if (FColumns > 0 && Width() > 0)
        SendMessage(FHandle, LB_SETCOLUMNWIDTH, static_cast<WPARAM>(std::max(1, (Width() + FColumns - 3) / FColumns)),
                    0);
      return;
    case WM_NCCALCSIZE: WMNCCalcSize(Message); return;
    case WM_NCPAINT:
      TWinControl::WndProc(Message);
      if (IsThemeApplied() && FBorderStyle == bsSingle) {
        HDC dc = GetWindowDC(FHandle);
        if (dc) {
          RECT window{0, 0, Width(), Height()};
          RECT client = ClientRect();
          POINT o = ClientOrigin();
          RECT wr;
          GetWindowRect(FHandle, &wr);
          // Moves the client rectangle into window coordinates: with the client origin at 102, 202
          // and the window at 100, 200, by 2 each way. It is then cut out, so the themed
          // background covers only the frame.
          OffsetRect(&client, o.x - wr.left, o.y - wr.top);
          ExcludeClipRect(dc, client.left, client.top, client.right, client.bottom);
          DrawThemeBackgroundByClass(u"EDIT", dc, 0, 0, window, nullptr);
          ReleaseDC(FHandle, dc);
        }
      } else if (FFlat) {
        DrawBorder(nullptr);
      }
      return;
    case WM_THEMECHANGED:
      // A handle opened under the old theme does not fit the new one, so it is closed and opened
      // again.
      FreeThemeHandle();
      if (FUseXPThemes) CreateThemeHandle();
      // Nothing moves or changes size; the flag makes the system compute the frame again through
      // WM_NCCALCSIZE.
      SetWindowPos(FHandle, nullptr, 0, 0, 0, 0,
                   SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      RedrawWindow(FHandle, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE);
      Message.Result = 1;
      return;
    case WM_ERASEBKGND: {
      HDC dc = reinterpret_cast<HDC>(Message.WParam);
      const RECT client = ClientRect();
      // When the image form paints nothing, the other backgrounds still get their turn. A result
      // of 1 tells the system that the erasing is done.
      if (ImageFormPaints() && PaintImageFormBackground(this, FImageForm, dc, client)) {
        Message.Result = 1;
        return;
      }
      if (FTransparent) {
        PaintParentBackground(dc, client);
        Message.Result = 1;
        return;
      }
      if (FUseBackground && !FBackground->Empty()) {
        PaintTiledBackground(dc, client);
        Message.Result = 1;
        return;
      }
      break;
    }
    case WM_PAINT: WMPaint(Message); return;
    case WM_WINDOWPOSCHANGED:
      TWinControl::WndProc(Message);
      if (HandleAllocated()) Perform(ELM_BKGNDCHANGED, 0, 0);
      return;
    case ELM_BKGNDCHANGED:
    case ELM_PAINTSOWNBKGND:
    case ELM_GETBKGNDRECT: HueImageFormClientMessage(this, Message); return;
    case WM_SETFONT:
      TWinControl::WndProc(Message);
      // A new font changes the width of each line, so the extent is measured from the start.
      if (FHorizontalScroll) {
        FCanvas->Font()->Assign(Font());
        ResetHorzExtent();
      }
      return;
    case LB_ADDSTRING:
    case LB_INSERTSTRING:
      TWinControl::WndProc(Message);
      // A negative result is a failed insert and has no line to measure. The extent only grows
      // here: with 100 in force, a line of 140 makes it 140 and one of 60 leaves it.
      if (FHorizontalScroll && static_cast<int>(Message.Result) >= 0 &&
          static_cast<int>(Message.Result) < FItems->Count())
        SetHorzExtent(std::max(FHorzExtent, GetItemWidth(static_cast<int>(Message.Result))));
      return;
    case LB_DELETESTRING:
      if (FHorizontalScroll) {
        // The wide list has already let go of the line: it was the widest when no line
        // left is as wide as the extent.
        int widest = 0;
        for (int i = 0; i < FItems->Count(); ++i) widest = std::max(widest, GetItemWidth(i));
        // With lines of 80, 200 and 120 and the 200 deleted, the extent drops to 120. The list
        // scrolls to its left end first, or it could stay scrolled past the new extent.
        if (widest < FHorzExtent) SendMessage(FHandle, WM_HSCROLL, SB_TOP, 0);
        TWinControl::WndProc(Message);
        SetHorzExtent(widest);
        return;
      }
      break;
    case LB_RESETCONTENT:
      if (FHorizontalScroll) {
        // No line is left to scroll across, so the extent and position go back to the start before
        // the base empties the list.
        SetHorzExtent(0);
        SendMessage(FHandle, WM_HSCROLL, SB_TOP, 0);
      }
      break;
    default: break;
  }
  TWinControl::WndProc(Message);
}

// ---------------------------------------------------------------------------------
// THueListBox

int THueListBox::GetItemIndex() {
  if (!HandleAllocated()) return -1;
  // A multi-selection list has no single selected line, so the one with the caret stands for it.
  return static_cast<int>(SendMessage(Handle(), MultiSelect() ? LB_GETCARETINDEX : LB_GETCURSEL, 0, 0));
}

void THueListBox::SetItemIndex(int Value) {
  if (GetItemIndex() == Value) return;
  // In a multi-selection list this moves only the caret and leaves the selected lines as they are.
  // In a single-selection list it selects the line, and -1 clears the selection.
  if (MultiSelect()) SendMessage(Handle(), LB_SETCARETINDEX, static_cast<WPARAM>(Value), 0);
  else SendMessage(Handle(), LB_SETCURSEL, static_cast<WPARAM>(Value), 0);
}
