// The explorer address bar: its edit with path completion and folder pop-up, typed paths, and the
// tree drop-down.
#include "shell/GroveExplorerCombobox.h"

#include <algorithm>
#include <cwctype>

#include "platform/core/ScopeGuard.h"
#include "platform/gui/CommCtrl.h"
#include "platform/gui/Forms.h"
#include "platform/gui/WinUser.h"
#include "platform/gui/WinUser_Controls.h"
#include "shell/GrovePIDLTools.h"
#include "shell/GroveResources.h"
#include "shell/GroveShellAutoComplete.h"
#include "shell/GroveWideStrings.h"

namespace GroveExplorerCombobox {

using GroveExplorerTree::ChangeDispatcher;
using GroveExplorerTree::TGveChangeLink;
using GrovePIDLTools::ShellPIDLManager;

namespace {

// Both slash kinds count, so SelectWrongPart splits a path such as "C:/a\b" at each of them.
bool IsPathSeparator(char16_t C) { return C == u'\\' || C == u'/'; }

// Gives null when ParsePath yields no PIDL, so callers must test the result before using it.
std::unique_ptr<TNamespace> ParsedNamespace(const std::u16string& Path) {
  LPITEMIDLIST PIDL = TNamespace::ParsePath(Path);
  return PIDL ? std::make_unique<TNamespace>(PIDL, nullptr) : nullptr;
}

// Measures on the screen with Font selected: the text's height, and the font's own height.
int ComboTextHeight(HGDIOBJ Font, const std::u16string& Text) {
  // The screen's context needs no window handle, so text can be measured before the control has
  // one. The old font must be selected back before the release. Size starts at zero, so a failed
  // measurement gives 0, which EditRect raises to 1.
  HDC DC = GetDC(nullptr);
  HGDIOBJ Old = SelectObject(DC, Font);
  SIZE Size{};
  GetTextExtentPoint32W(DC, Text.c_str(), static_cast<int>(Text.size()), &Size);
  SelectObject(DC, Old);
  ReleaseDC(nullptr, DC);
  return Size.cy;
}

// tmHeight belongs to the font and does not depend on any text, which lets PreferredHeight work
// while the edit is empty.
int ComboFontHeight(HGDIOBJ Font) {
  HDC DC = GetDC(nullptr);
  HGDIOBJ Old = SelectObject(DC, Font);
  TEXTMETRICW Metrics{};
  GetTextMetricsW(DC, &Metrics);
  SelectObject(DC, Old);
  ReleaseDC(nullptr, DC);
  return Metrics.tmHeight;
}

}  // namespace

// --- the edit ------------------------------------------------------------------------

TComboEdit::TComboEdit(TComponent* AOwner, TCustomGroveExplorerCombobox* Combobox)
    : TCustomWideEdit(AOwner), FCombobox(Combobox) {
  SetBorderStyle(bsNone);
  SetTabStop(true);
}

// While FSettingText is set, Change neither marks the text as the user's nor opens the completion
// list. The scope guard clears the flag however the call ends. Resetting FModified lets Paint draw
// the icon again.
void TComboEdit::SetEditText(const std::u16string& Value) {
  FSettingText = true;
  auto Done = core::OnScopeExit([this] { FSettingText = false; });
  SetText(Value);
  FModified = false;
}

// Only the first change by the user invalidates the combobox, since the icon is already gone for
// later ones. The list opens only while a key is down, so text that arrives without one, such as a
// paste with the mouse, marks the edit modified but opens nothing.
void TComboEdit::Change() {
  if (!FSettingText && !FModified) {
    FModified = true;  // the user's text: the icon goes
    FCombobox->Invalidate();
  }
  if (!FSettingText && FKeyDown) ShowAutoCompletePopup();
  TCustomWideEdit::Change();
}

// Reached from Change and from the Backspace and Delete keys. Empty or read-only text closes both
// pop-ups. Otherwise the folder tree is closed first, so that the two are not open over each
// other.
void TComboEdit::ShowAutoCompletePopup() {
  auto* Popup = FCombobox->AutoCompleteDropDown();
  if (GetText().empty() || ReadOnly()) {
    Popup->RollUp(false);
    FCombobox->ExplorerDropDown()->RollUp(false);
    return;
  }
  FCombobox->ExplorerDropDown()->RollUp(false);
  // Filled before it opens; while it is open each change refreshes it (the call returns at once).
  Popup->Tree()->UpdateList(GetText());
  Popup->RollDown(this, this, nullptr);
}

void TComboEdit::ShowFolderPopup() {
  auto* Popup = FCombobox->ExplorerDropDown();
  Popup->RollDown(FCombobox, FCombobox, nullptr);
}

void TComboEdit::DoInvalidPath(const std::u16string& Path) {
  const std::u16string Text = GroveResources::STR_ERRORINPATH1 + Path + GroveResources::STR_ERRORINPATH2;
  // Without an application object the message box simply has no owner window.
  HWND Owner = Application ? Application->Handle() : nullptr;
  MessageBoxW(Owner, Text.c_str(), GroveResources::STR_INVALIDPATH.c_str(), MB_OK | MB_ICONWARNING);
}

// Selects from just after the last leading folder that exists to the end (everything when
// even the first is missing); an empty prefix is the root.
void TComboEdit::SelectWrongPart(const std::u16string& Path) {
  // Example: for "C:\Temp\nope\x" with "C:" and "C:\Temp" found, the separators at 2 and 7 move
  // Start to 3 and then 8. The prefix "C:\Temp\nope" at 12 is missing and ends the loop, so 8 to
  // 14, "nope\x", is selected. The part after the last separator is not tested here.
  std::size_t Start = 0;
  for (std::size_t i = 0; i < Path.size(); ++i) {
    if (!IsPathSeparator(Path[i])) continue;
    const std::u16string Prefix = Path.substr(0, i);
    if (!Prefix.empty() && !GroveWideStrings::WideDirectoryExists(Prefix)) break;
    Start = i + 1;
  }
  if (!HandleAllocated()) return;
  SendMessageW(Handle(), EM_SETSEL, Start, static_cast<LPARAM>(Path.size()));
}

// Runs on Enter and when a completion entry is chosen. The lookups go from the most literal
// reading to the loosest: network path, existing directory, folder by display name, existing file,
// desktop item. The first match ends the search, so a real directory wins over a display name
// spelled the same.
void TComboEdit::ExecutePath() {
  // To Windows a bare "d:" means the current directory of that drive, not its root, so it becomes
  // "d:\" before any lookup. The lambdas below hold T by reference and see the lengthened form.
  std::u16string T = GetText();
  if (T.empty()) return;
  // A drive letter alone, or with its colon, is the root of that drive.
  if (T.size() == 1 && std::iswalpha(T[0])) T += u":\\";
  else if (T.size() == 2 && std::iswalpha(T[0]) && T[1] == u':') T += u"\\";
  // SetNamespace keeps a clone, so Folder can be freed when this lambda returns.
  auto Show = [this](std::unique_ptr<TNamespace> Folder) {
    FCombobox->SetNamespace(Folder.get());
    SelectAll();
  };
  auto Invalid = [this, &T] {
    DoInvalidPath(T);
    SelectWrongPart(T);
  };
  // Network paths go straight to the shell's parser without a directory test, and they return
  // either way, so they never reach the lookups by name. Two backslashes alone are too short for
  // this branch.
  if (T.size() > 2 && T[0] == u'\\' && T[1] == u'\\') {
    if (auto Folder = ParsedNamespace(T)) Show(std::move(Folder));
    else Invalid();
    return;
  }
  // A file is opened through the shell; the typed text stays with the documents icon.
  auto Open = [this, &T](TNamespace& File) {
    // The order matters: SetNamespace(nullptr) empties the edit, so the typed text is put back at
    // the end. Paint uses the icon override only while there is no namespace and the edit is
    // unmodified, and SetEditText leaves it unmodified.
    FCombobox->SetNamespace(nullptr);
    FCombobox->SetIconOverride(GroveNamespace::DefaultSystemImageIndex(GroveNamespace::diMyDocuments));
    File.ShellExecute(u"", u"");
    SetEditText(T);
    SelectAll();
  };
  if (GroveWideStrings::WideDirectoryExists(T)) {
    if (auto Folder = ParsedNamespace(T)) return Show(std::move(Folder));
    return Invalid();
  }
  // A folder of the desktop or of the drives by its display name ("Computer", "Home").
  TNamespace* Found = nullptr;
  // A successful search hands over the object in Found, so it goes straight into a unique_ptr.
  if (GroveExplorerTree::FindFolderByName(this, T, Found)) return Show(std::unique_ptr<TNamespace>(Found));
  // A file that exists but cannot be parsed falls through to the desktop lookup instead of failing
  // here.
  if (GroveWideStrings::WideFileExists(T)) {
    if (auto File = ParsedNamespace(T)) return Open(*File);
  }
  // The desktop itself or any item on it by its display name.
  if (GroveExplorerTree::FindDesktopItemByName(this, T, Found)) {
    // Owned at once, so the item is freed on every way out, including when it is neither a folder
    // nor an existing file and the path is reported as invalid.
    std::unique_ptr<TNamespace> Item(Found);
    if (Item->IsFolder()) return Show(std::move(Item));
    if (GroveWideStrings::WideFileExists(Item->ParsingName())) return Open(*Item);
  }
  Invalid();
}

void TComboEdit::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_CHAR:
      if (Message.WParam == VK_RETURN) Message.WParam = 0;  // no beep
      break;
    case WM_KEYDOWN:
      if (Message.WParam == VK_RETURN) {
        ExecutePath();
        return;
      }
      // The key-down message comes before the character it produces, so the flag is already set
      // when that character changes the text and Change decides whether to open the list.
      FKeyDown = true;
      if (Message.WParam == VK_BACK || Message.WParam == VK_DELETE) {
        // The base goes first so that, for Delete, the list is filled from the text left after the
        // deletion.
        TCustomWideEdit::WndProc(Message);
        ShowAutoCompletePopup();
        return;
      }
      break;
    case WM_KEYUP: FKeyDown = false; break;
    case WM_SYSKEYDOWN:
      if (Message.WParam == VK_DOWN) {
        ShowFolderPopup();
        return;
      }
      break;
    case WM_SETFOCUS:
      TCustomWideEdit::WndProc(Message);
      // Taken on each focus gain and put back by WM_KILLFOCUS, so a text or background colour set
      // while the edit has the focus lasts only until it leaves.
      FSavedColor = Color();
      FSavedFontColor = Font()->Color();
      FSavedCursor = Cursor();
      SelectAll();
      return;
    case CM_SYSCOLORCHANGE:
      TCustomWideEdit::WndProc(Message);
      SetColor(FCombobox->Color());
      return;
    case WM_KILLFOCUS:
      TCustomWideEdit::WndProc(Message);
      // Both setters leave an unchanged value alone, so the edit keeps following the
      // combobox's font when nothing was changed while it had the focus.
      SetColor(FSavedColor);
      Font()->SetColor(FSavedFontColor);
      FCombobox->Invalidate();
      return;
    default: break;
  }
  TCustomWideEdit::WndProc(Message);
}

// --- the combobox --------------------------------------------------------------------

TCustomGroveExplorerCombobox::TCustomGroveExplorerCombobox(TComponent* AOwner) : TCustomControl(AOwner) {
  SetBounds(Left(), Top(), 300, 23);
  FEdit = new TComboEdit(this, this);
  FEdit->SetParent(this);
  SetParentColor(false);
  SetColor(clWindow);
  // Without mouse capture a press does not bind later mouse messages to this control, so the
  // button state is tracked from move, hit-test and leave messages instead.
  SetControlStyle(ControlStyle() - TControlStyle{csCaptureMouse});
}

// Runs its body once, with FExplorerDropDown as the marker. The drop-downs must come before the
// option objects, which are built from them, and the completion list copies its options from the
// folder drop-down.
void TCustomGroveExplorerCombobox::MakePopups() const {
  if (FExplorerDropDown) return;
  // The combobox itself is never const: only the making of its parts is deferred.
  auto* Self = const_cast<TCustomGroveExplorerCombobox*>(this);
  Self->FExplorerDropDown = Self->CreateExplorerDropDown();
  FExplorerDropDown->SetOptions(
      {GroveDropDownWnd::poEnabled, GroveDropDownWnd::poRespectSysAnimationFlag, GroveDropDownWnd::poThemeAware});
  // A picked folder takes the same route as any other change of folder, so the text, the linked
  // controls and DoPathChange all follow.
  FExplorerDropDown->OnFolderSelected = [Self](TNamespace* Folder) { Self->SetNamespace(Folder); };
  Self->FAutoCompleteDropDown = Self->CreateAutoCompleteDropDown();
  FAutoCompleteDropDown->SetOptions(FExplorerDropDown->Options());
  FAutoCompleteDropDown->SetEdit(FEdit);
  // A chosen entry is run exactly as if Enter had been pressed in the edit.
  FAutoCompleteDropDown->OnEntryChosen = [Self] { Self->FEdit->ExecutePath(); };
  Self->FExplorerOptions = Self->CreateExplorerOptions();
  Self->FAutoCompleteOptions = Self->CreateAutoCompleteOptions();
}

std::unique_ptr<GroveDropDownWnd::TPopupAutoCompleteOptions> TCustomGroveExplorerCombobox::CreateAutoCompleteOptions() {
  return std::make_unique<GroveDropDownWnd::TPopupAutoCompleteOptions>(FAutoCompleteDropDown);
}

GroveDropDownWnd::TPopupAutoCompleteDropDown* TCustomGroveExplorerCombobox::CreateAutoCompleteDropDown() {
  return new GroveDropDownWnd::TPopupAutoCompleteDropDown(this);
}

std::unique_ptr<GroveDropDownWnd::TPopupExplorerOptions> TCustomGroveExplorerCombobox::CreateExplorerOptions() {
  return std::make_unique<GroveDropDownWnd::TPopupExplorerOptions>(FExplorerDropDown);
}

GroveDropDownWnd::TPopupExplorerDropDown* TCustomGroveExplorerCombobox::CreateExplorerDropDown() {
  return new GroveDropDownWnd::TPopupExplorerDropDown(this);
}

TCustomGroveExplorerCombobox::~TCustomGroveExplorerCombobox() {
  // The window goes in the base's destructor, where DestroyWnd is no longer ours.
  RestoreFontNotification();
  // Drops the links so that later changes are not dispatched to a destroyed combobox. The
  // dispatcher may already be gone at shutdown, hence the test.
  if (ChangeDispatcher) ChangeDispatcher->RemoveLinks(this, this, 3);
}

void TCustomGroveExplorerCombobox::SetCtl3D(bool Value) {
  if (FCtl3D == Value) return;
  FCtl3D = Value;
  Invalidate();
}

// Example with a 16-pixel font and a 1-pixel border: the new style gives 16 + 8 = 24, or 22
// without Ctl3D. The old style, with a 16-pixel system font, gives 4 + 16 / 4 + 16 = 24.
int TCustomGroveExplorerCombobox::PreferredHeight() {
  const int FontHeight = ComboFontHeight(Font()->Handle());
  const int Border = GetSystemMetrics(SM_CYBORDER);
  if (NewStyleControls) return FontHeight + (FCtl3D ? 8 : 6) * Border;
  const int SystemHeight = ComboFontHeight(GetStockObject(SYSTEM_FONT));
  return 4 * Border + std::min(FontHeight, SystemHeight) / 4 + FontHeight;
}

void TCustomGroveExplorerCombobox::FontChange(TObject* Sender) {
  // The handler found first tells the children (the edit follows the font) and repaints.
  if (FSavedFontNotification) FSavedFontNotification(Sender);
  // During destruction the edit and the pop-ups that ApplyFont works on may be going away.
  if (!ComponentState().Contains(csDestroying)) ApplyFont();
}

// The height only grows: a smaller font leaves the control as tall as it was. LayoutEdit is called
// explicitly because a height that stays the same brings no WM_SIZE to do it.
void TCustomGroveExplorerCombobox::ApplyFont() {
  const int Preferred = PreferredHeight();
  if (Height() < Preferred) SetHeight(Preferred);
  LayoutEdit();
  ExplorerDropDown()->SetFont(Font());
  AutoCompleteDropDown()->SetFont(Font());
  Invalidate();
}

// A press that left the button comes back when the mouse does.
void TCustomGroveExplorerCombobox::TrackButtonHover(POINT ScreenPoint) {
  if (!HandleAllocated()) return;
  RECT B = ButtonRect();
  // Moves the button to screen coordinates, which callers must use for ScreenPoint. A button at
  // client (281, 2) whose corner is at screen (481, 302) is shifted by 200 and 300.
  const POINT TopLeft = ClientToScreen(POINT{B.left, B.top});
  OffsetRect(&B, TopLeft.x - B.left, TopLeft.y - B.top);
  const bool Over = PtInRect(&B, ScreenPoint);
  // Stops here unless the mouse crossed the button's edge, so ordinary movement causes no repaint.
  if (Over == static_cast<bool>(FButtonState & bsHot)) return;
  // Does nothing unless From is set, so moving over an unpressed button changes only bsHot.
  auto Swap = [this](std::uint8_t From, std::uint8_t To) {
    if (FButtonState & From) FButtonState = static_cast<std::uint8_t>((FButtonState & ~From) | To);
  };
  if (Over) {
    Swap(bsPressedOff, bsPressed);
    FButtonState |= bsHot;
  } else {
    Swap(bsPressed, bsPressedOff);
    FButtonState &= static_cast<std::uint8_t>(~bsHot);
  }
  Invalidate();
}

void TCustomGroveExplorerCombobox::RestoreFontNotification() {
  // The flag is needed because the saved handler may itself be empty. It also makes a second call
  // harmless, as when both DestroyWnd and the destructor come here.
  if (!FFontHooked) return;
  Font()->OnChange = std::move(FSavedFontNotification);
  FSavedFontNotification = nullptr;
  FFontHooked = false;
}

void TCustomGroveExplorerCombobox::SetIconOverride(int Value) {
  FIconOverride = Value;
  Invalidate();
}

// The caller keeps its object; the combobox holds a clone. Only the very same object is skipped,
// so another object for the same folder goes through the whole update. Null clears the folder and
// the text, and still reaches DoPathChange, but the linked controls are not told.
void TCustomGroveExplorerCombobox::SetNamespace(TNamespace* Folder) {
  if (Folder && Folder == FNamespace.get()) return;
  FNamespace = Folder ? Folder->Clone(true) : nullptr;
  RefreshText(true);
  if (HandleAllocated()) {
    Invalidate();
    // Paints at once, so the new state is visible before linked controls and DoPathChange do their
    // work.
    UpdateWindow(Handle());
  }
  if (FNamespace) NotifyChangeLinks(FNamespace->AbsolutePIDL());
  DoPathChange();
}

void TCustomGroveExplorerCombobox::RefreshText(bool SelectAll) {
  FEdit->SetEditText(FNamespace ? FNamespace->NormalName() : u"");
  if (SelectAll && FEdit->HandleAllocated()) FEdit->PostSelection(0, -1);
}

void TCustomGroveExplorerCombobox::NotifyChangeLinks(LPCITEMIDLIST PIDL) {
  if (ChangeDispatcher) ChangeDispatcher->DispatchChange(this, PIDL);
}

void TCustomGroveExplorerCombobox::ChangeLinkDispatch(TObject* Server, LPCITEMIDLIST PIDL) {
  (void)Server;
  // SetNamespace below dispatches the change again, and a linked control may answer back. The flag
  // breaks that loop. It shares a byte with the button flags, so code that resets those must clear
  // only its own bits.
  if (FButtonState & bsDispatching) return;
  FButtonState |= bsDispatching;
  auto Guard = core::OnScopeExit([this] { FButtonState &= static_cast<std::uint8_t>(~bsDispatching); });
  if (!PIDL || ComponentState().Contains(csDesigning)) {
    SetNamespace(nullptr);
    return;
  }
  // The same folder again is ignored, which leaves text the user is typing untouched.
  if (FNamespace && GrovePIDLTools::ILIsEqual(FNamespace->AbsolutePIDL(), PIDL)) return;
  // Only borrows the caller's PIDL: with freeing switched off, the destructor leaves it alone.
  // SetNamespace clones the object, so it may be a local.
  TNamespace Temporary(const_cast<LPITEMIDLIST>(PIDL), nullptr);
  Temporary.SetFreePIDLOnDestroy(false);
  SetNamespace(&Temporary);
}

void TCustomGroveExplorerCombobox::ChangeLinkFreeing(TGveChangeLink* Link) { (void)Link; }

// Example: in a 300 by 23 client area with a 17-pixel scroll bar width, the frame inside the edge
// is 2 to 298 and 2 to 21, so the button runs from 281 to 298.
RECT TCustomGroveExplorerCombobox::ButtonRect() {
  RECT F = ClientRect();
  InflateRect(&F, -2, -2);
  F.left = F.right - GetSystemMetrics(SM_CXVSCROLL);
  return F;
}

// Example in a 300 by 23 client area with 16-pixel icons, a 17-pixel button and 13-pixel text:
// left is 2 + 16 + 4 = 22, right is 281 - 1 = 280, and top is 2 + (19 - 13) / 2 = 5, with bottom
// at 18. Empty text would measure as zero height, so a sample path stands in. Text as tall as the
// frame or taller gets the whole frame height.
RECT TCustomGroveExplorerCombobox::EditRect() {
  RECT F = ClientRect();
  InflateRect(&F, -2, -2);
  int IconSize = 16;
  if (auto* Images = GroveShellAutoComplete::SmallSysImages()) IconSize = Images->Height();
  const std::u16string Text = FEdit->GetText();
  const int TextHeight = std::max(ComboTextHeight(Font()->Handle(), Text.empty() ? u"C:\\" : Text), 1);
  RECT E{F.left + IconSize + 4, F.top, ButtonRect().left - 1, F.bottom};
  if (TextHeight < F.bottom - F.top) {
    E.top = F.top + (F.bottom - F.top - TextHeight) / 2;
    E.bottom = E.top + TextHeight;
  }
  return E;
}

void TCustomGroveExplorerCombobox::LayoutEdit() {
  RECT E = EditRect();
  FEdit->SetBounds(E.left, E.top, E.right - E.left, E.bottom - E.top);
}

void TCustomGroveExplorerCombobox::CreateWnd() {
  // Must come before ApplyFont, which gives both pop-ups the font.
  MakePopups();
  TCustomControl::CreateWnd();
  // No namespace, or one whose parsing name is not an existing directory, is replaced by the
  // desktop. It is assigned directly rather than through SetNamespace, so making the window
  // notifies no linked control and does not call DoPathChange.
  if (!FNamespace || !GroveWideStrings::WideDirectoryExists(FNamespace->ParsingName())) {
    std::unique_ptr<TNamespace> Desktop = GroveNamespace::DesktopFolder->Clone(true);
    FNamespace = std::move(Desktop);
  }
  FEdit->SetColor(Color());
  // Hooking twice would save our own handler as the earlier one, and FontChange would then call
  // itself without end.
  if (!FFontHooked) {
    FSavedFontNotification = Font()->OnChange;
    Font()->OnChange = [this](TObject* Sender) { FontChange(Sender); };
    FFontHooked = true;
  }
  // A font given before the window existed (a form stream, code before showing) had no
  // hook to see it: it gets the same treatment now.
  ApplyFont();
  RefreshText(false);
}

void TCustomGroveExplorerCombobox::DestroyWnd() {
  // Unhooked with the window; CreateWnd hooks again if the window is made anew.
  RestoreFontNotification();
  TCustomControl::DestroyWnd();
}

void TCustomGroveExplorerCombobox::Paint() {
  HDC DC = Canvas()->Handle();
  RECT C = ClientRect();
  HBRUSH Back = CreateSolidBrush(ColorToRGB(Color()));
  FillRect(DC, &C, Back);
  DeleteObject(Back);
  DrawEdge(DC, &C, EDGE_SUNKEN, BF_RECT);
  RECT B = ButtonRect();
  DrawFrameControl(DC, &B, DFC_SCROLL, DFCS_SCROLLCOMBOBOX | ((FButtonState & bsPressed) ? DFCS_FLAT : 0));
  if (FEdit->Modified()) return;  // the user's text: no icon
  auto* Images = GroveShellAutoComplete::SmallSysImages();
  // The override counts only without a namespace, as after ExecutePath has opened a file. A
  // negative index means no icon.
  int Index = FNamespace ? FNamespace->IconIndex(false, 0, true) : FIconOverride;
  if (!Images || Index < 0) return;
  RECT F = C;
  InflateRect(&F, -2, -2);
  ImageList_DrawEx(Images->Handle(), Index, DC, F.left + 2, (Height() - Images->Height()) / 2, 0, 0,
                   ColorToRGB(Color()), CLR_NONE, ILD_NORMAL);
}

void TCustomGroveExplorerCombobox::DropDownFolders() {
  // With the completion list open, the request only closes it; the folder tree needs another one.
  if (AutoCompleteDropDown()->State() & GroveDropDownWnd::TDropDownWnd::dsOpen) {
    AutoCompleteDropDown()->RollUp(false);
    return;
  }
  if (FEdit->HandleAllocated()) HideCaret(FEdit->Handle());
  // The target folder is set before the tree opens, so that it can open at the current folder.
  ExplorerDropDown()->SetTargetFolder(FNamespace ? FNamespace->AbsolutePIDL() : nullptr, FOptions & 0x04);
  ExplorerDropDown()->RollDown(FEdit, this, nullptr);
  if (FEdit->HandleAllocated()) {
    ::SetFocus(FEdit->Handle());
    FEdit->SelectAll();
    // HideCaret calls add up, so this one must match the hide above or the caret stays invisible.
    ShowCaret(FEdit->Handle());
  }
}

void TCustomGroveExplorerCombobox::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_LBUTTONDOWN: {
      POINT P{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)};
      RECT B = ButtonRect();
      if (!PtInRect(&B, P)) break;
      if (ExplorerDropDown()->State() & GroveDropDownWnd::TDropDownWnd::dsOpen) {
        ExplorerDropDown()->RollUp(false);
        return;
      }
      // The pressed look is painted before the tree opens. Afterwards all the button flags are
      // cleared here, because the release of the mouse may go to the pop-up and never arrive as
      // WM_LBUTTONUP.
      FButtonState |= bsPressed;
      Repaint();
      DropDownFolders();
      FButtonState &= static_cast<std::uint8_t>(~(bsHot | bsPressed | bsPressedOff));
      Invalidate();
      return;
    }
    case WM_LBUTTONUP: FButtonState &= static_cast<std::uint8_t>(~(bsHot | bsPressed | bsPressedOff)); break;
    case WM_LBUTTONDBLCLK:
      // Left of the edit is the icon area, so a double click there opens the folders as the button
      // does.
      if (GET_X_LPARAM(Message.LParam) < EditRect().left) {
        DropDownFolders();
        return;
      }
      break;
    case WM_MOUSEMOVE: {
      POINT P{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)};
      TrackButtonHover(ClientToScreen(P));
      break;
    }
    case WM_NCHITTEST:
      TCustomControl::WndProc(Message);
      // This message already carries screen coordinates, unlike WM_MOUSEMOVE above, so nothing is
      // converted.
      TrackButtonHover(POINT{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)});
      return;
    case CM_MOUSELEAVE:
      if (FButtonState & bsHot) {
        FButtonState &= static_cast<std::uint8_t>(~bsHot);
        Invalidate();
      }
      break;
    case CM_ENABLEDCHANGED:
      TCustomControl::WndProc(Message);
      // In the designer the edit keeps its own state and does not follow the combobox.
      if (!ComponentState().Contains(csDesigning)) FEdit->SetEnabled(Enabled());
      return;
    case WM_SETFOCUS:
      // The combobox never keeps the focus itself but passes it on to the edit, if the edit can
      // take it.
      if (FEdit->CanFocus()) FEdit->SetFocus();
      return;
    case WM_SIZE:
      TCustomControl::WndProc(Message);
      LayoutEdit();
      return;
    case WM_PRINTCLIENT: {
      // The same drawing into the caller's context, kept within the client area.
      HDC DC = reinterpret_cast<HDC>(Message.WParam);
      // The context belongs to the caller, so the clipping set for this drawing is undone
      // afterwards.
      const int Saved = SaveDC(DC);
      const RECT C = ClientRect();
      IntersectClipRect(DC, C.left, C.top, C.right, C.bottom);
      PaintWindow(DC);
      RestoreDC(DC, Saved);
      return;
    }
    default: break;
  }
  TCustomControl::WndProc(Message);
}

}  // namespace GroveExplorerCombobox
