// Measuring the viewers and laying them out: separator rules, chevron hiding, wrapping,
// floating margins and vertical bars.
#include <algorithm>
#include <cassert>
#include <vector>

#include "toolbars/TbrView.h"

namespace {

bool TbrIsSeparator(const TTbrItemViewer* V) { return V->Item->Traits().Contains(tbtSeparator); }
// Null for an item of another kind. A control item may itself have no control at the moment, so
// callers test Control() too, unless step 1 has already shown the viewer.
TTbrControlItem* TbrControlItemOf(const TTbrItemViewer* V) { return dynamic_cast<TTbrControlItem*>(V->Item); }

// A canvas on the screen's device context, for measuring.
class TbrMeasureCanvas {
public:
  // The canvas borrows the screen's device context for its lifetime. The destructor detaches the
  // handle before releasing it, so the canvas is not left holding a released one.
  TbrMeasureCanvas() : dc_(GetDC(nullptr)) { canvas_.SetHandle(dc_); }
  ~TbrMeasureCanvas() {
    canvas_.SetHandle(nullptr);
    ReleaseDC(nullptr, dc_);
  }
  TCanvas* Canvas() { return &canvas_; }

private:
  HDC dc_;
  TCanvas canvas_;
};

// OffEdge marks viewers hidden to make room for the chevron, with Show false; a separator dropped
// on the way has Show false alone. LineBreak marks a separator that stays shown but lies between
// two lines.
struct TbrWork {
  RECT R{};
  bool Show = false;
  bool OffEdge = false;
  bool LineBreak = false;
};

int TbrWidth(const RECT& R) { return R.right - R.left; }
int TbrHeight(const RECT& R) { return R.bottom - R.top; }

}  // namespace

// ---------------------------------------------------------------------------------
// Measuring

bool TTbrItemViewer::IsToolbarStyle() { return View->IsToolbar() || Item->ResolvedOptions().Contains(tboToolbarStyle); }

bool TTbrItemViewer::UsesToolbarSize() { return View->IsToolbar() || Item->ResolvedOptions().Contains(tboToolbarSize); }

void TTbrItemViewer::GetCaptionText(std::string& Text) {
  Text = Item->Caption();
  auto tab = Text.find('\t');
  if (tab != std::string::npos) Text.erase(tab);
}

bool TTbrItemViewer::CaptionShown() {
  std::string text;
  GetCaptionText(text);
  const TTbrItemDisplayMode mode = Item->DisplayMode();
  // Outside toolbar size a non-empty caption is shown in any mode. In toolbar size an item with an
  // image needs one of the two text modes: with nbdmDefault, image index 0 leaves the caption out
  // here and -1 keeps it.
  if (!text.empty() &&
      (!UsesToolbarSize() || Item->ImageIndex() < 0 || mode == nbdmTextOnly || mode == nbdmImageAndText))
    return true;
  // With this option the caption counts as shown even when it is empty, so CalcSize still reserves
  // a line of text.
  return Item->ResolvedOptions().Contains(tboImageAboveCaption);
}

bool TTbrItemViewer::ImageShown() {
  // Tests the image index, not whether there is a list to draw from: a caller must check
  // ImageListFor for null as well, as CalcSize does.
  const TTbrItemDisplayMode mode = Item->DisplayMode();
  return Item->ImageIndex() >= 0 &&
      (mode == nbdmDefault || mode == nbdmImageAndText || (IsToolbarStyle() && mode == nbdmTextOnlyInMenus));
}

TCustomImageList* TTbrItemViewer::ImageListFor() {
  if (Item->Images()) return Item->Images();
  // The nearest view wins, and within one view the root item's list goes before the parent item's.
  // Either item may be null.
  for (TTbrView* v = View; v; v = v->ParentView()) {
    if (v->RootItem() && v->RootItem()->SubMenuImages()) return v->RootItem()->SubMenuImages();
    if (v->ParentItem() && v->ParentItem()->SubMenuImages()) return v->ParentItem()->SubMenuImages();
  }
  return nullptr;
}

bool TTbrItemViewer::InButtonPart(int X, int Y) {
  (void)Y;
  // Tested before the submenu trait, because a split button can carry both. The 11 is the width
  // CalcSize adds for the arrow: a toolbar-style button 40 wide is clicked at X 0 to 28 and opens
  // its menu from 29 on.
  if (Item->Traits().Contains(tbtSplitButton))
    return X < (BoundsRect.right - BoundsRect.left) - (IsToolbarStyle() ? 11 : GetSystemMetrics(SM_CXMENUCHECK));
  return !Item->Traits().Contains(tbtSubmenu);
}

// Adds up caption, image and arrow. In toolbar style on a horizontal bar, a caption of 30 by 13
// gives 6+30+6 = 42 by 19; a 16 by 16 image beside it makes 59 by 22, and one above it 42 by 35.
void TTbrItemViewer::CalcSize(TCanvas* Canvas, int& AWidth, int& AHeight) {
  const bool ts = IsToolbarStyle();
  const bool vertical = View->Orientation() == voVertical;
  const TTbrItemOptions opts = Item->ResolvedOptions();
  HDC dc = Canvas->Handle();
  AWidth = AHeight = ts ? 6 : 0;
  TCustomImageList* images = ImageListFor();
  if (!ts || CaptionShown()) {
    std::string text;
    GetCaptionText(text);
    // A caption under its image stays upright on a vertical bar too; the others are rotated there,
    // so text height counts as width and text width as height.
    if (!vertical || opts.Contains(tboImageAboveCaption)) {
      AHeight += TextHeightOf(dc);
      AWidth += TextWidthOf(dc, text, true);
      if (ts) AWidth += 6;
    } else {
      // Measured in the rotated font the caption is drawn in (the same font when that
      // cannot be made).
      HFONT rotated = CreateVerticalFont(dc);
      HGDIOBJ old = rotated ? SelectObject(dc, rotated) : nullptr;
      AWidth += TextHeightOf(dc);
      AHeight += TextWidthOf(dc, text, true);
      if (ts) AHeight += 6;
      if (rotated) {
        // The old font goes back into the device context first, since a GDI font must not be
        // deleted while it is selected.
        SelectObject(dc, old);
        DeleteObject(rotated);
      }
    }
  }
  if (ts && images && ImageShown()) {
    if (vertical || opts.Contains(tboImageAboveCaption)) {
      AHeight += images->Height();
      AWidth = std::max(AWidth, images->Width() + 7);
    } else {
      AWidth += images->Width() + 1;
      AHeight = std::max(AHeight, images->Height() + 6);
    }
  }
  if (ts && Item->Traits().Contains(tbtSubmenu)) {
    // The split arrow takes its 11 from the width in both orientations, which is where
    // InButtonPart looks for it. The plain drop-down arrow lengthens the button along the bar.
    if (Item->Traits().Contains(tbtSplitButton)) AWidth += 11;
    else if (opts.Contains(tboDropdownArrow)) (vertical ? AHeight : AWidth) += 8;
  }
  if (!ts) {
    TEXTMETRICA tm;
    GetTextMetricsA(dc, &tm);
    AHeight += tm.tmExternalLeading + 4;
    int s;
    if (images) {
      // The image column is reserved whenever the view has a list, even if this item shows no
      // image, so captions in one menu can line up.
      AHeight = std::max(AHeight, images->Height() + 3);
      // The column grows in proportion to the row: with 16 by 16 images a row 19 high gets a
      // column of 19, and a row 28 high one of 28.
      s = MulDiv(images->Width() + 3, AHeight, images->Height() + 3);
    } else {
      s = AHeight;
    }
    AWidth += s + 6;
    const std::string sc = Item->ShortCutText();
    // For a row 19 high, a shortcut 30 wide adds 30+19-6 = 43.
    if (!sc.empty()) AWidth += TextWidthOf(dc, sc, false) + AHeight - 6;
    AWidth += AHeight;  // the submenu arrow's column
  }
}

void TTbrSeparatorItemViewer::CalcSize(TCanvas* Canvas, int& AWidth, int& AHeight) {
  if (IsToolbarStyle()) {
    AWidth = AHeight = 6;
    return;
  }
  // A menu separator asks for no width of its own; on a popup, finishLine widens it to the widest
  // entry. Its height is two thirds of a text line, 10 for a text height of 15.
  AWidth = 0;
  AHeight = DivRoundAway(TextHeightOf(Canvas->Handle()) * 2, 3);
}

// ---------------------------------------------------------------------------------
// Layout

// Lays out the view's viewers for AOrientation; true when a viewer's place, visibility or
// line break would change. Invariants:
// - work[i] is viewer i's outcome; the viewers themselves change only with CanMoveControls
//   (a viewer to be made anew is otherwise measured on a temporary one).
// - Among the shown items no separator comes first, last or after another separator, after
//   the visibility steps (1-2) and again after chevron hiding (4-5).
// - While chevron hiding runs, sum is the length of the shown items along the bar; it ends
//   within the room before the chevron, or with fewer than two non-separators shown.
// - Placement (6-8) only moves rectangles: sizes are those measured in step 3, except the
//   separators stretched to their line and the line-break separators.
bool TTbrView::ComputeLayout(bool CanMoveControls, TTbrViewOrientation AOrientation, int& LineCount, POINT& NewSize,
                             POINT& ABaseSize, int AChevronSize, int AChevronOffset, int AWrapWidth) {
  const TTbrViewOrientation savedOrientation = FOrientation;
  // CalcSize reads the orientation from the view, so the requested one is set while measuring.
  // Restore puts the old one back on every way out, including an exception from a viewer.
  FOrientation = AOrientation;
  struct Restore {
    TTbrView* v;
    TTbrViewOrientation o;
    ~Restore() { v->FOrientation = o; }
  } restore{this, savedOrientation};

  const bool vertical = AOrientation == voVertical;
  const bool floating = AOrientation == voFloating;
  const bool designing = ComponentState().Contains(csDesigning);
  TTbrCustomItem* chevron = ChevronItem();
  const std::size_t n = FViewers.size();
  std::vector<TbrWork> work(n);
  LineCount = 1;

  TbrMeasureCanvas measure;
  TCanvas* canvas = measure.Canvas();
  canvas->SetFont(GetFont());
  // Kept because step 3 switches the same font to bold for default items and has to return to this
  // style before the next viewer.
  const TFontStyles plainStyle = canvas->Font()->Style();

  auto len = [&](std::size_t i) { return vertical ? TbrHeight(work[i].R) : TbrWidth(work[i].R); };

  // 1. Visibility.
  bool prevWasSeparator = true;
  // prevWasSeparator starts true, so a leading separator is dropped like a doubled one: separator,
  // A, separator, separator, B becomes A, separator, B. Hidden items leave the flag alone, so
  // separators around them also merge.
  for (std::size_t i = 0; i < n; ++i) {
    TTbrItemViewer* v = FViewers[i].get();
    TTbrCustomItem* item = v->Item;
    // The chevron stays hidden and unmeasured here; step 13 shows it once hiding has taken place.
    if (chevron && item == chevron) continue;
    if (FChevronOwnerView) {
      if (TbrControlItemOf(v)) continue;
      TTbrView* owner = FChevronOwnerView;
      // Viewers are matched by position, so this relies on both views listing the same items in
      // the same order. An index beyond the owner's viewers counts as not hidden there.
      const bool ownerHidden =
          static_cast<int>(i) < owner->ViewerCount() && owner->Viewers(static_cast<int>(i))->OffEdge;
      if (!ownerHidden && !TbrIsSeparator(v)) continue;
    }
    if (TTbrControlItem* ci = TbrControlItemOf(v)) {
      TControl* c = ci->Control();
      // A control parented in another window is left out here. At design time an invisible control
      // is laid out as well.
      work[i].Show = c && c->Parent() == FWindow && (c->Visible() || designing);
      if (work[i].Show) prevWasSeparator = false;
      continue;
    }
    bool show = item->Visible();
    const bool sep = TbrIsSeparator(v);
    if (show && sep && prevWasSeparator) show = false;
    work[i].Show = show;
    if (show) prevWasSeparator = sep;
  }

  auto hideTrailingSeparators = [&] {
    // Does not reduce sum. Inside the chevron loop separators therefore have to go through the
    // code that does.
    for (std::size_t i = n; i-- > 0;) {
      if (!work[i].Show) continue;
      if (!TbrIsSeparator(FViewers[i].get())) break;
      work[i].Show = false;
    }
  };
  // True when no shown separator comes first, last or right after another.
  [[maybe_unused]] auto separatorsNormal = [&] {
    bool prevSep = true;
    for (std::size_t i = 0; i < n; ++i) {
      if (!work[i].Show) continue;
      const bool sep = TbrIsSeparator(FViewers[i].get());
      if (sep && prevSep) return false;
      prevSep = sep;
    }
    return !prevSep || std::none_of(work.begin(), work.end(), [](const TbrWork& W) { return W.Show; });
  };
  // 2.
  hideTrailingSeparators();
  assert(separatorsNormal());

  // 3. Sizes.
  int sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (!work[i].Show) continue;
    TTbrItemViewer* v = FViewers[i].get();
    int w = 0, h = 0;
    if (TTbrControlItem* ci = TbrControlItemOf(v)) {
      // Step 1 shows a control item only when it has a control, so Control() is not null here.
      w = ci->Control()->Width();
      h = ci->Control()->Height();
    } else {
      const bool bold = v->Item->ResolvedOptions().Contains(tboDefault);
      canvas->Font()->SetStyle(bold ? static_cast<TFontStyles>(plainStyle | FontStyle(fsBold)) : plainStyle);
      if (v->Item->ViewerNeedsRecreate(v)) {
        if (CanMoveControls) {
          FViewers[i] = MakeViewer(v->Item);
          v = FViewers[i].get();
          v->CalcSize(canvas, w, h);
        } else {
          std::unique_ptr<TTbrItemViewer> temp = MakeViewer(v->Item);
          temp->CalcSize(canvas, w, h);
        }
      } else {
        v->CalcSize(canvas, w, h);
      }
      canvas->Font()->SetStyle(plainStyle);
    }
    work[i].R = RECT{0, 0, w, h};
    sum += len(i);
  }
  // The base length is taken before chevron hiding, so it remains the full length of the bar; the
  // other dimension is filled in after step 5 from the viewers still shown.
  ABaseSize = POINT{0, 0};
  (vertical ? ABaseSize.y : ABaseSize.x) = sum;

  // 4. Chevron hiding.
  bool chevronHiding = false, hidNonControl = false;
  int available = 0;
  // An offset of 0 turns hiding off, and a bar that just fits is left alone. With sum 96, offset
  // 80 and chevron size 12, the items must shrink to 68, not 80.
  if (chevron && AChevronOffset > 0 && AChevronOffset < sum) {
    chevronHiding = true;
    available = AChevronOffset - AChevronSize;
    auto normaliseSeparators = [&] {
      bool prevSep = true;
      for (std::size_t i = 0; i < n; ++i) {
        if (!work[i].Show) continue;
        const bool sep = TbrIsSeparator(FViewers[i].get());
        if (sep && prevSep) {
          work[i].Show = false;
          // The assertion after the loop and the loop's own test depend on sum following each
          // separator hidden here.
          sum -= len(i);
          continue;
        }
        prevSep = sep;
      }
    };
    // Take A 20, a separator 6, B 30, C 40 and room for 68, with A least recently used. Hiding A
    // also drops the now leading separator, leaving 70; B goes next and C remains with 40.
    while (available < sum) {
      int nonSeparators = 0;
      std::size_t last = n;
      for (std::size_t i = 0; i < n; ++i)
        if (work[i].Show) {
          last = i;
          if (!TbrIsSeparator(FViewers[i].get())) ++nonSeparators;
        }
      // One item stays however little room there is. A separator may still follow it; step 5
      // removes that.
      if (nonSeparators < 2) break;
      // A separator at the end goes first, since dropping it costs the user no item and may
      // already free enough room.
      if (TbrIsSeparator(FViewers[last].get())) {
        work[last].Show = false;
        sum -= len(last);
      } else {
        // The least recently used shown item goes first.
        std::vector<TTbrItemViewer*> order;
        if (FPriorityList) order = *FPriorityList;
        else
          for (auto& v : FViewers) order.push_back(v.get());
        // Walks from the back, where the least recently promoted viewers are. Without a priority
        // list the order is the bar's own, so the last item on the bar goes first.
        for (auto it = order.rbegin(); it != order.rend(); ++it) {
          std::size_t i = 0;
          while (i < n && FViewers[i].get() != *it) ++i;
          if (i == n || !work[i].Show || TbrIsSeparator(FViewers[i].get())) continue;
          work[i].Show = false;
          work[i].OffEdge = true;
          sum -= len(i);
          // A chevron popup skips control items, so hiding nothing but controls leaves it without
          // entries; step 13 then disables the chevron.
          if (!TbrControlItemOf(FViewers[i].get())) hidNonControl = true;
          break;
        }
      }
      normaliseSeparators();
    }
  }
#ifndef NDEBUG
  {
    int shown = 0, nonSeparators = 0;
    for (std::size_t i = 0; i < n; ++i)
      if (work[i].Show) {
        shown += len(i);
        if (!TbrIsSeparator(FViewers[i].get())) ++nonSeparators;
      }
    assert(shown == sum);
    assert(!chevronHiding || sum <= available || nonSeparators < 2);
  }
#endif

  // 5.
  hideTrailingSeparators();
  assert(separatorsNormal());
  for (std::size_t i = 0; i < n; ++i)
    if (work[i].Show) {
      if (vertical) ABaseSize.x = std::max<LONG>(ABaseSize.x, TbrWidth(work[i].R));
      else ABaseSize.y = std::max<LONG>(ABaseSize.y, TbrHeight(work[i].R));
    }

  // 6.-8. Placement.
  const int leftMargin = floating ? 4 : 0, topMargin = floating ? 2 : 0;
  int wrapWidth = AWrapWidth;
  // The left margin comes off the wrap width, but at least 1 is left because 0 means no wrapping:
  // 100 becomes 96 and 3 becomes 1.
  if (floating && wrapWidth > 0) wrapWidth = std::max(1, wrapWidth - 4);
  int curX = leftMargin, curY = topMargin;
  bool lineOpen = false, anyWrap = false, overflow = false;
  std::size_t lineStart = 0;
  int lineMaxW = 0, lineMaxH = 0;
  bool prevToolbarSize = false;
  std::vector<bool> toolbarSize(n, false);

  // Aligns the viewers from..to-1 once the extent of their line is known. It must run before
  // lineMaxW and lineMaxH are reset for the next line.
  auto finishLine = [&](std::size_t from, std::size_t to, bool lastLine) {
    // A wrapped bar is at least as long as the wrap width, even if its lines all end short of it.
    if (anyWrap) (vertical ? NewSize.y : NewSize.x) = std::max<LONG>(vertical ? NewSize.y : NewSize.x, wrapWidth);
    int lw = lineMaxW, lh = lineMaxH;
    // A docked toolbar that did not wrap aligns to the whole size, including any minimum the
    // caller passed in NewSize.
    if (FIsToolbar && lastLine && !anyWrap && !floating) {
      lw = NewSize.x;
      lh = NewSize.y;
    }
    for (std::size_t i = from; i < to; ++i) {
      if (!work[i].Show || work[i].LineBreak) continue;
      RECT& r = work[i].R;
      if (toolbarSize[i]) {
        if (TbrIsSeparator(FViewers[i].get())) {
          if (vertical) r.right = r.left + lw;
          else r.bottom = r.top + lh;
        } else if (vertical) {
          OffsetRect(&r, (lw - TbrWidth(r)) / 2, 0);
        } else {
          OffsetRect(&r, 0, (lh - TbrHeight(r)) / 2);
        }
      } else if (FIsPopup) {
        // Menu entries get the width of the widest one.
        r.right = r.left + lineMaxW;
      }
    }
  };

  for (std::size_t i = 0; i < n; ++i) {
    if (!work[i].Show) continue;
    TTbrItemViewer* v = FViewers[i].get();
    const bool ts = FIsToolbar || v->Item->ResolvedOptions().Contains(tboToolbarSize);
    toolbarSize[i] = ts;
    // A menu entry after a run of toolbar-sized ones starts a row of its own, below everything
    // placed so far.
    if (prevToolbarSize && !ts) {
      curX = leftMargin;
      curY = NewSize.y;
    }
    // Place it.
    if (!lineOpen) {
      lineOpen = true;
      lineStart = i;
      lineMaxW = lineMaxH = 0;
    }
    const int pos = vertical ? curY : curX;
    bool lineBreakSeparator = false;
    // At position 0 nothing wraps: an item longer than the wrap width stays there, since a new
    // line would give it no more room.
    if (wrapWidth > 0 && pos > 0) {
      const int end = pos + len(i);
      if (TbrIsSeparator(v)) {
        int after = 0;
        for (std::size_t j = i + 1; j < n; ++j) {
          if (!work[j].Show) continue;
          if (TbrIsSeparator(FViewers[j].get())) break;
          after += len(j);
        }
        // A separator breaks the line when the group up to the next separator would not fit. With
        // wrap width 100 and the separator ending at 66, a group of 40 breaks (106) and one of 30
        // does not (96).
        if (overflow || wrapWidth < end + after) {
          ++LineCount;
          anyWrap = true;
          if (vertical) {
            curY = 0;
            curX += lineMaxW;
          } else {
            curX = 0;
            curY += lineMaxH;
          }
          finishLine(lineStart, i, false);
          // The separator belongs to no line: the next shown viewer opens the new one, so
          // finishLine does not stretch or centre the separator.
          lineOpen = false;
          work[i].R = vertical ? RECT{0, 0, 6, 0} : RECT{0, 0, 0, 6};
          work[i].LineBreak = true;
          lineBreakSeparator = true;
          overflow = false;
        }
      } else if (wrapWidth < end) {
        ++LineCount;
        anyWrap = true;
        if (vertical) {
          curY = topMargin;
          curX += lineMaxW;
        } else {
          curX = leftMargin;
          curY += lineMaxH;
        }
        // A group was split in the middle, so the next separator breaks the line even if the group
        // after it would fit.
        overflow = true;
        finishLine(lineStart, i, false);
        lineStart = i;
        lineMaxW = lineMaxH = 0;
      }
    }
    if (!lineBreakSeparator) {
      lineMaxW = std::max(lineMaxW, TbrWidth(work[i].R));
      lineMaxH = std::max(lineMaxH, TbrHeight(work[i].R));
    }
    // Rectangles still sit at the origin from step 3; this moves them without changing their size.
    OffsetRect(&work[i].R, std::max(curX, 0) - work[i].R.left, std::max(curY, 0) - work[i].R.top);
    if (lineBreakSeparator) {
      if (vertical) {
        curY = topMargin;
        curX += 6;
      } else {
        curX = leftMargin;
        curY += 6;
      }
    }
    // Toolbar-sized viewers run on to the right; menu entries, and everything on a vertical bar,
    // go downwards.
    if (ts && !vertical) curX += TbrWidth(work[i].R);
    else curY += TbrHeight(work[i].R);
    // NewSize only grows from what the caller passed in, so the caller must initialise it, and its
    // values act as a minimum.
    NewSize.x = std::max(NewSize.x, work[i].R.right);
    NewSize.y = std::max(NewSize.y, work[i].R.bottom);
    prevToolbarSize = ts;
  }
  if (lineOpen) finishLine(lineStart, n, true);

  // 9. Vertical bars: the first column ends up at the right.
  if (vertical)
    for (std::size_t i = 0; i < n; ++i)
      if (work[i].Show) {
        RECT& r = work[i].R;
        // The left edge is saved because it is overwritten before the right one is computed. In a
        // width of 50, a viewer at 0 to 22 moves to 28 to 50.
        const LONG l = r.left;
        r.left = NewSize.x - r.right;
        r.right = NewSize.x - l;
      }

  // 10. Controls follow their items; one hidden by the chevron is parked out of sight.
  if (CanMoveControls)
    for (std::size_t i = 0; i < n; ++i) {
      TTbrControlItem* ci = TbrControlItemOf(FViewers[i].get());
      if (!ci || !ci->Control()) continue;
      TControl* c = ci->Control();
      if (work[i].Show) {
        RECT b = c->BoundsRect();
        // A control already in place is not touched, which spares it a needless move.
        if (!EqualRect(&b, &work[i].R)) c->SetBoundsRect(work[i].R);
      } else if (work[i].OffEdge && FWindow) {
        RECT cr = FWindow->ClientRect();
        // It is moved just beyond the client area instead of being made invisible: step 1 reads
        // Visible at the next layout and would otherwise leave the control out even when there is
        // room again.
        c->SetBounds(cr.right, cr.bottom, c->Width(), c->Height());
      }
    }

  // 11.
  if (floating) {
    // Closes the floating margins: an item of 50 by 22 starts at (4, 2), ends at (54, 24) and
    // gives a size of 58 by 25.
    NewSize.x += 4;
    NewSize.y += 1;
  }

  // 12. A line break spans the whole bar.
  if (FIsToolbar)
    for (std::size_t i = 0; i < n; ++i)
      if (work[i].Show && work[i].LineBreak) {
        if (vertical) {
          work[i].R.top = 0;
          work[i].R.bottom = NewSize.y;
        } else {
          // Runs after step 11, so the break covers the floating margins as well.
          work[i].R.left = 0;
          work[i].R.right = NewSize.x;
        }
      }

  // 13. The chevron.
  if (chevronHiding && n > 0 && FViewers[n - 1]->Item == chevron) {
    if (CanMoveControls) chevron->SetEnabled(hidNonControl);
    const std::size_t ci = n - 1;
    work[ci].Show = true;
    if (vertical) {
      const int pos = std::max<int>(available, NewSize.y);
      work[ci].R = RECT{0, pos, NewSize.x, pos + AChevronSize};
    } else {
      // Normally the chevron ends at AChevronOffset: room 68 plus size 12 is 80. If the one
      // remaining item is longer than the room, the chevron goes behind it instead of over it.
      const int pos = std::max<int>(available, NewSize.x);
      work[ci].R = RECT{pos, 0, pos + AChevronSize, NewSize.y};
    }
  }

  // 14.
  bool changed = false;
  // The comparison is also made without CanMoveControls, so a trial layout reports whether a real
  // one would change something and leaves the viewers' fields alone.
  for (std::size_t i = 0; i < n; ++i) {
    TTbrItemViewer* v = FViewers[i].get();
    if (!EqualRect(&v->BoundsRect, &work[i].R) || v->Show != work[i].Show || v->LineBreak != work[i].LineBreak)
      changed = true;
    if (CanMoveControls) {
      // A hidden viewer's rectangle is empty or still at the origin, so BoundsRect gives a place
      // only while Show is true.
      v->BoundsRect = work[i].R;
      v->Show = work[i].Show;
      v->OffEdge = work[i].OffEdge;
      v->LineBreak = work[i].LineBreak;
    }
  }

  // 15. An empty bar keeps a usable size.
  if (ABaseSize.x == 0 || ABaseSize.y == 0) {
    // 23 by 22 is what CalcSize gives a toolbar button with a 16 by 16 image and no caption. The
    // base size is replaced outright, while NewSize is only raised to it.
    ABaseSize = POINT{23, 22};
    NewSize.x = std::max<LONG>(NewSize.x, 23);
    NewSize.y = std::max<LONG>(NewSize.y, 22);
  }
  return changed;
}
