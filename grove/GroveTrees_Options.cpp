// The tree's option sets, colours and scroll-bar settings: stored values and the
// immediate effects of a change on the owner tree.
#include "grove/GroveTrees.h"
#include "grove/ThemeSrv.h"

namespace grove_options {

// The effects of a setting change reach a tree only when it has a window and is not
// being read from its form.
bool TreeTakesEffects(const TBaseGroveTree* Tree) {
  // The setters that ask this have stored their value already, so skipping the effects loses no
  // setting; a later paint reads the stored one.
  return Tree->HandleAllocated() && !Tree->ComponentState().Contains(csLoading);
}

}  // namespace grove_options

using grove_options::TreeTakesEffects;

void TCustomGroveTreeOptions::SetPaintOptions(TGVPaintOptions Value) {
  if (FPaintOptions == Value) return;
  TGVPaintOptions old = FPaintOptions;
  FPaintOptions = Value;
  if (!TreeTakesEffects(FOwner)) return;
  // PrepareBitmaps looks at the UseThemes state when it draws the buttons, so the theme state has
  // to be brought up to date before the bitmaps are rebuilt.
  if (old.Contains(toThemeAware) != Value.Contains(toThemeAware)) {
    FOwner->UpdateThemedState();
    FOwner->PrepareBitmaps();
    RedrawWindow(FOwner->Handle(), nullptr, nullptr, RDW_FRAME | RDW_VALIDATE | RDW_INVALIDATE);
  } else {
    FOwner->Invalidate();
  }
}

void TCustomGroveTreeOptions::SetAutoOptions(TGVAutoOptions Value) {
  if (FAutoOptions == Value) return;
  TGVAutoOptions old = FAutoOptions;
  FAutoOptions = Value;
  // Spanning changes which cells and grid lines are painted, so this flag asks for a repaint. A
  // change in the other automatic options is just stored.
  if (TreeTakesEffects(FOwner) && old.Contains(toAutoSpanColumns) != Value.Contains(toAutoSpanColumns))
    FOwner->Invalidate();
}

// There is no early return for an equal value: the last statement puts the focused column right on
// each call.
void TCustomGroveTreeOptions::SetSelectionOptions(TGVSelectionOptions Value) {
  TGVSelectionOptions old = FSelectionOptions;
  FSelectionOptions = Value;
  // The selection is cleared when multiple selection changes in either direction, but for the
  // level and sibling constraints just when they are switched on. Lifting a constraint cannot make
  // the selected nodes break it.
  if (old.Contains(toMultiSelect) != Value.Contains(toMultiSelect) ||
      (!old.Contains(toLevelSelectConstraint) && Value.Contains(toLevelSelectConstraint)) ||
      (!old.Contains(toSiblingSelectConstraint) && Value.Contains(toSiblingSelectConstraint)))
    FOwner->ClearSelection();
  const TColumnIndex main = FOwner->Header()->MainColumn();
  // The focus rectangle is painted in the focused column, so moving the focus back to the main
  // column needs a repaint.
  if (old.Contains(toExtendedFocus) && !Value.Contains(toExtendedFocus) && FOwner->FocusedColumn() > 0 &&
      FOwner->HandleAllocated()) {
    FOwner->StoreFocusedColumn(main);
    FOwner->Invalidate();
  }
  // Without extended focus the focused column is the main column. This is stored even when the
  // tree has no window yet.
  if (!Value.Contains(toExtendedFocus)) FOwner->StoreFocusedColumn(main);
}

void TCustomGroveTreeOptions::SetMiscOptions(TGVMiscOptions Value) {
  if (FMiscOptions == Value) return;
  TGVMiscOptions old = FMiscOptions;
  FMiscOptions = Value;
  if (!TreeTakesEffects(FOwner)) return;
  if (old.Contains(toCheckSupport) != Value.Contains(toCheckSupport)) FOwner->Invalidate();
  // A change of this flag is applied by building the window anew, which is left out while the tree
  // sits in a form designer.
  if (!FOwner->ComponentState().Contains(csDesigning) &&
      old.Contains(toFullRepaintOnResize) != Value.Contains(toFullRepaintOnResize))
    FOwner->RecreateWnd();
  // Comes after the possible RecreateWnd, so that the drop target is registered or withdrawn for
  // the window that remains.
  if (old.Contains(toAcceptOLEDrop) != Value.Contains(toAcceptOLEDrop)) FOwner->UpdateDropTargetRegistration();
}

// ---------------------------------------------------------------------------------
// Colours

TGVColors::TGVColors(TBaseGroveTree* AOwner)
    : FOwner(AOwner), FColors{clBtnShadow, clHighlight, clHighlight, clHighlight,  clBtnFace,
                              clBtnShadow, clBtnFace,   clBtnFace,   clWindowText, clHighlight,
                              clBtnFace,   clHighlight, clHighlight, clHighlight,  clBtnShadow} {}

// Index must lie in 0 to ColorCount - 1. The value is stored first, because the bitmaps rebuilt
// below read it back.
void TGVColors::SetColor(int Index, TColor Value) {
  if (FColors[Index] == Value) return;
  FColors[Index] = Value;
  if (!TreeTakesEffects(FOwner)) return;
  // The rectangular buttons have this colour drawn into their bitmaps, so a repaint alone would
  // still show the old one.
  if (Index == TreeLineColorIndex) {
    FOwner->PrepareBitmaps();
    FOwner->Invalidate();
  } else if (Index == BorderColorIndex) {
    // The border belongs to the window's frame, outside the client area that Invalidate covers, so
    // the frame is redrawn explicitly.
    RedrawWindow(FOwner->Handle(), nullptr, nullptr, RDW_FRAME | RDW_NOCHILDREN | RDW_NOERASE | RDW_INVALIDATE);
  } else {
    FOwner->Invalidate();
  }
}

void TGVColors::Assign(const TPersistent* Source) {
  auto* other = dynamic_cast<const TGVColors*>(Source);
  if (!other) {
    // Taken for a null source as well as for one of another type; the base class decides what
    // happens then.
    TPersistent::Assign(Source);
    return;
  }
  // Written straight into the array and not through SetColor, so the tree is invalidated once at
  // the end and not for each colour that differs. Nothing is invalidated while an update is in
  // progress.
  for (int i = 0; i < ColorCount; ++i) FColors[i] = other->FColors[i];
  if (FOwner->UpdateCount() == 0 && FOwner->HandleAllocated()) FOwner->Invalidate();
}

// ---------------------------------------------------------------------------------
// Scroll bars

void TScrollBarOptions::RecreateTreeWindow() {
  // Scroll-bar changes are applied by rebuilding the window. Without a window, or while the form
  // is loading, there is nothing to rebuild and the stored value simply stands.
  if (!FOwner->ComponentState().Contains(csLoading) && FOwner->HandleAllocated()) FOwner->RecreateWnd();
}

void TScrollBarOptions::SetAlwaysVisible(bool Value) {
  if (FAlwaysVisible == Value) return;
  FAlwaysVisible = Value;
  RecreateTreeWindow();
}

void TScrollBarOptions::SetScrollBars(TScrollStyle Value) {
  if (FScrollBars == Value) return;
  FScrollBars = Value;
  RecreateTreeWindow();
}

void TScrollBarOptions::SetScrollBarStyle(TScrollBarStyle Value) {
  Assert(Value == sbmRegular,
         "Flat scrollbars styles are disabled. Enable UseFlatScrollbars in GroveTrees forflat scrollbar support.");
  FScrollBarStyle = Value;
}

void TScrollBarOptions::Assign(const TPersistent* Source) {
  auto* other = dynamic_cast<const TScrollBarOptions*>(Source);
  if (!other) {
    TPersistent::Assign(Source);
    return;
  }
  // The settings that affect the window go through their setters, which ignore an equal value: a
  // source with the same settings causes no rebuild, one that differs in both visibility and bars
  // can cause two. The increments are plain values and are copied directly.
  SetAlwaysVisible(other->FAlwaysVisible);
  FHorizontalIncrement = other->FHorizontalIncrement;
  SetScrollBars(other->FScrollBars);
  SetScrollBarStyle(other->FScrollBarStyle);
  FVerticalIncrement = other->FVerticalIncrement;
}
