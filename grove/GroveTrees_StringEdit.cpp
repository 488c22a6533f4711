// The string tree's inline editor: TStringEditLink and its TGVEdit over the UTF-16 edit
// control. The text goes in and comes out as UTF-16 with no conversion, so a cell keeps
// every unit it had (a folder name with an unpaired surrogate included).
#include "grove/GroveTrees.h"
#include "platform/core/ScopeGuard.h"

namespace {

// Posted to the edit after each change of its text: fit the edit to the text.
constexpr UINT GroveFitEditMessage = 0xB7D5;
// SetBounds widens narrower rectangles to this many pixels, so an empty or very short text still
// leaves room for the caret.
constexpr int GroveMinimumEditWidth = 30;

}  // namespace

// ---------------------------------------------------------------------------------
// The edit

TGVEdit::TGVEdit(TStringEditLink* Link) : TCustomEdit(nullptr), FLink(Link), FOwnerLink(Link) {}

// FOwnerLink outlives FLink, which ClearLinks resets when an edit ends. Through it the link learns
// that the edit has gone, for instance with its parent window, and its later calls find a null
// FEdit.
TGVEdit::~TGVEdit() {
  if (FOwnerLink) FOwnerLink->FEdit = nullptr;
}

// FLink goes first, so messages that still arrive find no running edit. Moving FRefLink into a
// local empties the member before the link's destructor can run.
void TGVEdit::ClearLinks() {
  FLink = nullptr;
  // Last: this may free the link.
  std::shared_ptr<IVTEditLink> keep = std::move(FRefLink);
}

// A posted CM_RELEASE lets the edit finish the message it is handling; WndProc deletes the object
// when the post arrives. An edit with neither window nor parent is deleted at once, so callers
// must not touch it afterwards.
void TGVEdit::ReleaseLater() {
  if (HandleAllocated()) PostMessageW(Handle(), CM_RELEASE, 0, 0);
  // A parented edit without a window goes with its parent; freeing it here could pull it
  // from under a message it is handling.
  else if (!Parent()) delete this;
}

void TGVEdit::CreateParams(TCreateParams& Params) {
  TCustomEdit::CreateParams(Params);
  // The formatting rectangle needs a multi-line edit.
  Params.Style |= ES_MULTILINE;
  // FLink and its node must be set before the window is created, because the style is chosen here.
  // Multiline nodes lose horizontal scrolling, so their lines wrap; other nodes scroll sideways on
  // one line.
  if (FLink && FLink->FNode && (FLink->FNode->States & nsMultiline)) {
    Params.Style &= ~static_cast<DWORD>(WS_HSCROLL | ES_AUTOHSCROLL);
    Params.Style |= WS_VSCROLL | ES_AUTOVSCROLL;
  } else {
    Params.Style |= ES_AUTOHSCROLL;
  }
  if (FLink && FLink->FTree && FLink->FTree->HasState(TGroveTreeState::UseThemes)) {
    Params.Style &= ~static_cast<DWORD>(WS_BORDER);
    Params.ExStyle |= WS_EX_CLIENTEDGE;
  } else {
    Params.Style |= WS_BORDER;
    Params.ExStyle &= ~static_cast<DWORD>(WS_EX_CLIENTEDGE);
  }
}

// Measures the whole text in the edit's own font and hands the new rectangle to SetBounds, which
// applies the limits. Multiline nodes keep their size.
void TGVEdit::FitToText() {
  TStringEditLink* link = FLink;
  if (!link || !link->FTree || !link->FNode || (link->FNode->States & nsMultiline) || !HandleAllocated()) return;
  TCustomGroveStringTree* tree = link->FTree;
  HWND hwnd = Handle();
  // Redrawing is off while the edit is measured and moved, so the steps in between don't flicker.
  // It must be turned on again below.
  SendMessageW(hwnd, WM_SETREDRAW, FALSE, 0);
  HDC dc = GetDC(hwnd);
  HGDIOBJ oldFont = SelectObject(dc, Font()->Handle());
  const std::u16string text = WideText();
  SIZE size{0, 0};
  GetTextExtentPoint32W(dc, reinterpret_cast<const WCHAR*>(text.c_str()), static_cast<int>(text.size()), &size);
  // One text margin is added on each side: a text 50 pixels wide with a margin of 4 gives 58.
  const int width = size.cx + 2 * tree->TextMargin();
  RECT r = BoundsRect();
  // A narrower edit uncovers part of the cell, which repaints.
  if (width < r.right - r.left) tree->InvalidateNode(link->FNode);
  // The edge the text is aligned to stays put, so right-aligned text grows to the left.
  if (link->FAlignment == taRightJustify) r.left = r.right - width;
  else r.right = r.left + width;
  link->SetBounds(r);
  // The device context must have its old font back before it is released.
  SelectObject(dc, oldFont);
  ReleaseDC(hwnd, dc);
  SendMessageW(hwnd, WM_SETREDRAW, TRUE, 0);
  // Turning redrawing on repaints nothing by itself, so the whole edit is invalidated.
  InvalidateRect(hwnd, nullptr, TRUE);
}

void TGVEdit::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case GroveFitEditMessage: FitToText(); return;
    case CM_EXIT:
      // Losing the focus ends the edit, with the text kept or dropped by option. An exit that
      // comes while the link is already stopping is passed over, so ending doesn't start twice.
      if (FLink && !FLink->FStopping) {
        TCustomGroveStringTree* tree = FLink->FTree;
        if (tree->StringOptions().Contains(toAutoAcceptEditChange)) tree->DoEndEdit();
        else tree->DoCancelEdit();
      }
      break;
    case CM_RELEASE: delete this; return;
    case CN_COMMAND:
      // EN_UPDATE arrives while the control is still handling the change, so the fitting is posted
      // and runs afterwards. With toGridExtensions the edit keeps its size.
      if (HIWORD(Message.WParam) == EN_UPDATE && FLink && FLink->FTree &&
          !FLink->FTree->TreeOptions()->MiscOptions().Contains(toGridExtensions) && FLink->FNode &&
          !(FLink->FNode->States & nsMultiline))
        PostMessageW(Handle(), GroveFitEditMessage, 0, 0);
      break;
    case WM_CHAR:
      // Tab and Escape act on the edit; they are never typed.
      if (Message.WParam == VK_TAB || Message.WParam == VK_ESCAPE) return;
      break;
    case WM_DESTROY:
      // The window is going while the edit still runs. Changed text is stored only if the option
      // accepts it, and this must come before ClearLinks, which drops the link, node and column
      // needed for it.
      if (FLink && !FLink->FStopping) {
        TStringEditLink* link = FLink;
        if (link->FTree->StringOptions().Contains(toAutoAcceptEditChange) && Modified())
          link->FTree->SetText(link->FNode, link->FColumn, WideText());
      }
      ClearLinks();
      break;
    case WM_GETDLGCODE:
      TCustomEdit::WndProc(Message);
      // Asks for arrows, Tab, Enter and Escape as ordinary key messages; dialog navigation would
      // otherwise take them before WM_KEYDOWN below sees them.
      Message.Result |= DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTALLKEYS;
      return;
    case WM_KEYDOWN: {
      if (!FLink) break;
      TCustomGroveStringTree* tree = FLink->FTree;
      const bool multiline = FLink->FNode && (FLink->FNode->States & nsMultiline);
      switch (Message.WParam) {
        case VK_RETURN:
          // Enter ends a single-line edit. In a multiline node it types a line break, and
          // Ctrl+Enter ends the edit; a negative GetKeyState means the key is down.
          if (!multiline || GetKeyState(VK_CONTROL) < 0) {
            tree->InvalidateNode(FLink->FNode);
            tree->DoEndEdit();
            tree->SetFocus();
            return;
          }
          break;
        case VK_ESCAPE:
          tree->DoCancelEdit();
          tree->SetFocus();
          return;
        case VK_UP:
        case VK_DOWN:
          // A single-line edit has no line above or below, so Up and Down move the caret one
          // character left or right.
          if (!multiline) Message.WParam = Message.WParam == VK_UP ? VK_LEFT : VK_RIGHT;
          break;
        default: break;
      }
      break;
    }
    default: break;
  }
  TCustomEdit::WndProc(Message);
}

// ---------------------------------------------------------------------------------
// The link

TStringEditLink::TStringEditLink() : FEdit(new TGVEdit(this)) {
  FEdit->SetVisible(false);
  FEdit->SetBorderStyle(bsSingle);
}

// Both back pointers are cleared before the release, since the edit may live on until its posted
// message and must not reach into a freed link.
TStringEditLink::~TStringEditLink() {
  if (!FEdit) return;
  TGVEdit* edit = FEdit;
  FEdit = nullptr;
  edit->FOwnerLink = nullptr;
  edit->FLink = nullptr;
  edit->ReleaseLater();
}

// Readies the edit for one cell and leaves it hidden; BeginEdit shows it. False means that the
// tree isn't a string tree or the edit is already gone.
bool TStringEditLink::PrepareEdit(TBaseGroveTree* Tree, PGroveNode Node, TColumnIndex Column) {
  auto* tree = dynamic_cast<TCustomGroveStringTree*>(Tree);
  if (!tree || !FEdit) return false;
  FTree = tree;
  FNode = Node;
  FColumn = Column;
  // Both must be set before the window is made, as CreateParams reads the node through FLink. The
  // shared reference keeps the link alive until ClearLinks, so the link must be owned by a
  // shared_ptr.
  FEdit->FLink = this;
  FEdit->FRefLink = shared_from_this();
  std::u16string text;
  tree->PrepareHintData(Node, Column, text, FTextBounds, FEdit->Font());
  FEdit->Font()->SetColor(clBlack);
  FEdit->SetParent(tree);
  FEdit->RecreateWnd();
  FEdit->HandleNeeded();
  FEdit->SetWideText(text);
  // Loading the text is no user change. EndEdit stores the text only when this flag has been set
  // since.
  FEdit->SetModified(false);
  TGroveTreeColumns* columns = tree->Header()->Columns();
  TBiDiMode bidi = tree->BiDiMode();
  FAlignment = tree->Alignment();
  if (Column >= 0 && columns->ColumnIndexValid(Column)) {
    bidi = (*columns)[Column]->BiDiMode();
    FAlignment = (*columns)[Column]->Alignment();
  }
  // Left and right swap in a right-to-left cell, so a left-justified column is edited
  // right-justified and grows to the left. Centred text stays centred.
  if (bidi != bdLeftToRight && FAlignment != taCenter)
    FAlignment = FAlignment == taLeftJustify ? taRightJustify : taLeftJustify;
  return true;
}

bool TStringEditLink::BeginEdit() {
  if (FStopping || !FEdit) return false;
  FEdit->Show();
  FEdit->SelectAll();
  FEdit->SetFocus();
  return true;
}

bool TStringEditLink::CancelEdit() {
  if (FStopping || !FEdit) return false;
  // Set before hiding, so that a focus change caused by it doesn't come back through CM_EXIT and
  // end the edit a second time.
  FStopping = true;
  FEdit->Hide();
  FTree->CancelEditing();
  // The link may be freed by this call, so no member may be used after it.
  FEdit->ClearLinks();
  return true;
}

bool TStringEditLink::EndEdit() {
  if (FStopping || !FEdit) return false;
  FStopping = true;
  // Applying may raise: the link then still runs, to be ended or cancelled again.
  auto undo = core::OnScopeExit([this] { FStopping = false; });
  if (FEdit->Modified()) FTree->SetText(FNode, FColumn, FEdit->WideText());
  FEdit->Hide();
  // From here the edit counts as ended and FStopping stays true, so later calls to end or cancel
  // return false.
  undo.Dismiss();
  FEdit->ClearLinks();
  return true;
}

RECT TStringEditLink::GetBounds() { return FEdit ? FEdit->BoundsRect() : RECT{0, 0, 0, 0}; }

void TStringEditLink::ProcessMessage(TMessage& Message) {
  if (FEdit) Message.Result = FEdit->Perform(Message.Msg, Message.WParam, Message.LParam);
}

void TStringEditLink::SetBounds(RECT R) {
  if (FStopping || !FEdit || !FTree) return;
  R.left = std::max<LONG>(R.left, 0);
  // With a minimum of 30, a cell from 100 to 110 becomes 100 to 130, or 80 to 110 when
  // right-justified.
  if (R.right - R.left < GroveMinimumEditWidth) {
    if (FAlignment == taRightJustify) R.left = R.right - GroveMinimumEditWidth;
    else R.right = R.left + GroveMinimumEditWidth;
  }
  // The client width wins over the minimum: an edit starting at 100 in a client area 115 wide ends
  // up 15 wide.
  R.right = std::min<LONG>(R.right, FTree->ClientWidth());
  FEdit->SetBoundsRect(R);
  // The text stands where the painted text stood.
  RECT format{0, 0, 0, 0};
  GetClientRect(FEdit->Handle(), &format);
  const int offset = FTree->HasState(TGroveTreeState::UseThemes) ? 3 : 2;
  // A negative amount shrinks the rectangle: unthemed with a text margin of 4, each side moves in
  // by 2 pixels, while top and bottom move out by 2.
  InflateRect(&format, offset - FTree->TextMargin(), offset);
  if (!(FNode->States & nsMultiline)) OffsetRect(&format, 0, FTextBounds.top - FEdit->Top());
  // EM_SETRECTNP works only on multi-line edits, hence ES_MULTILINE in CreateParams, and it
  // doesn't redraw.
  SendMessageW(FEdit->Handle(), EM_SETRECTNP, 0, reinterpret_cast<LPARAM>(&format));
}
