// The explorer tree: its keys, the clipboard requests, Assign and the text colours.
#include "shell/GroveExplorerTree.h"

#include "platform/core/ScopeGuard.h"

namespace GroveExplorerTree {

// Copies colours and settings between explorer trees and turns key presses into focus moves,
// clipboard requests and refreshes. A copy is done by Assign on the receiving side; AssignTo hands
// a matching target back to that Assign, so the copying rules stay in one place. Colours go
// through SetColor, which repaints the owner only when a value differs. For keys the base class is
// asked first and its refusal ends the handling; the rest is decided by key code and the Ctrl and
// Shift state.
void TGveColors::SetColor(int Index, TColor Value) {
  if (FColors[Index] == Value) return;
  FColors[Index] = Value;
  if (FOwner) FOwner->Invalidate();
}

void TGveColors::Assign(const TPersistent* Source) {
  if (auto* other = dynamic_cast<const TGveColors*>(Source)) {
    for (int i = 0; i < 3; ++i) SetColor(i, other->FColors[i]);
    return;
  }
  TPersistent::Assign(Source);
}

void TGveColors::AssignTo(TPersistent* Dest) const {
  if (auto* other = dynamic_cast<TGveColors*>(Dest)) {
    other->Assign(this);
    return;
  }
  TPersistent::AssignTo(Dest);
}

void TCustomGroveExplorerTree::Assign(const TPersistent* Source) {
  auto* other = dynamic_cast<const TCustomGroveExplorerTree*>(Source);
  TCustomGroveStringTree::Assign(Source);
  // Tested only after the base has copied its share, so a source of another class still passes on
  // what the base can take from it.
  if (!other) return;
  SetFileObjects(other->FileObjects());
  SetFileSizeFormat(other->FileSizeFormat());
  SetFileSort(other->FileSort());
  // One kind of root is handed over: a custom path wins over a custom item list, and the plain
  // root folder counts when neither is set.
  if (!other->RootFolderCustomPath().empty()) SetRootFolderCustomPath(other->RootFolderCustomPath());
  else if (other->RootFolderCustomPIDL()) SetRootFolderCustomPIDL(other->RootFolderCustomPIDL());
  else SetRootFolder(other->RootFolder());
  TreeOptions()->Assign(other->TreeOptions());
  GveColors()->Assign(other->GveColors());
  // Comes last, so the tree turns active with the source's root and options already in place.
  SetActive(other->Active());
}

void TCustomGroveExplorerTree::AssignTo(TPersistent* Dest) const {
  if (auto* other = dynamic_cast<TCustomGroveExplorerTree*>(Dest)) {
    other->Assign(this);
    return;
  }
  TCustomGroveStringTree::AssignTo(Dest);
}

namespace {

// The last sibling from Top on whose rows, summed, fit in Height; Top itself at least.
PGroveNode LastFittingSibling(TCustomGroveExplorerTree* Tree, PGroveNode Top, int Height) {
  PGroveNode last = Top;
  int used = 0;
  for (PGroveNode n = Top; n; n = Tree->GetNextVisibleSibling(n)) {
    used += Tree->NodeHeight(n);
    // With Height 100 and rows of 30 the sums are 30, 60, 90 and 120, so the third row is
    // returned.
    if (used > Height) break;
    last = n;
  }
  return last;
}

}  // namespace

bool TCustomGroveExplorerTree::DoKeyAction(WORD& CharCode, TShiftState& Shift) {
  if (!TCustomGroveStringTree::DoKeyAction(CharCode, Shift)) return false;
  const bool ctrl = Shift.Contains(ssCtrl), shift = Shift.Contains(ssShift);
  PGroveNode focused = FocusedNode();
  switch (CharCode) {
    case VK_PRIOR:
      if (!ctrl) return true;
      if (!focused) {
        SetFocusedNode(GetFirst());
      } else if (focused == GetTopNode()) {
        // OffsetY grows towards the start of the tree, hence plus here and minus for the next
        // page.
        SetOffsetY(OffsetY() + ClientHeight());
        SetFocusedNode(GetTopNode());
      } else {
        SetFocusedNode(GetTopNode());
      }
      return false;
    case VK_NEXT: {
      if (!ctrl) return true;
      if (!focused) {
        SetFocusedNode(GetFirst());
        return false;
      }
      PGroveNode top = GetTopNode();
      PGroveNode fitting = top ? LastFittingSibling(this, top, ClientHeight()) : nullptr;
      // The view moves on only when the focus already sits on the last fitting row or the last
      // top-level node; otherwise the press just takes the focus to that row.
      if (fitting == focused || focused == GetLastChildNoInit(RootNode())) {
        const int before = OffsetY();
        SetOffsetY(OffsetY() - ClientHeight());
        // An unchanged offset means nothing was left to scroll.
        if (OffsetY() == before) {
          SetFocusedNode(GetLastChildNoInit(RootNode()));
        } else {
          top = GetTopNode();
          if (top) ScrollIntoView(top, false, false);
          SetFocusedNode(top ? LastFittingSibling(this, top, ClientHeight()) : nullptr);
        }
      } else if (fitting) {
        SetFocusedNode(fitting);
      }
      return false;
    }
    case VK_UP:
    case VK_DOWN:
      if (!ctrl) return true;
      if (!focused) SetFocusedNode(GetFirst());
      else if (PGroveNode next = CharCode == VK_UP ? GetPreviousSibling(focused) : GetNextSibling(focused))
        SetFocusedNode(next);
      return false;
    case VK_INSERT:
      if (shift) PasteFromClipboard();
      else if (ctrl) CopyToClipboard();
      return false;
    case VK_DELETE: ShellDeleteSelected(); return true;
    case 'A':
      if (ctrl && shift) {
        InvertSelection(false);
        return false;
      }
      return true;
    case 'C':
      if (ctrl) CopyToClipboard();
      return true;
    case 'V':
      if (ctrl) PasteFromClipboard();
      return true;
    case 'X':
      if (ctrl) CutToClipboard();
      return true;
    case VK_DIVIDE: {
      WaitCursor(true);
      {
        auto cursor = core::OnScopeExit([this] { WaitCursor(false); });
        if (focused) FullCollapse(focused);
      }
      // The result is true, so the key goes on; the zeroed code leaves the caller no key to act
      // on.
      CharCode = 0;
      return true;
    }
    case VK_F3: RefreshNode(GetFirstSelected()); return true;
    case VK_F5: RefreshTree(); return true;
    default: return true;
  }
}

}  // namespace GroveExplorerTree
