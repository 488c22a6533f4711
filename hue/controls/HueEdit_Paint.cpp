// The edit's painting: background, the visible display lines with selection, masking
// and tab expansion through one off-screen bitmap, and the self-drawn border.
#include <algorithm>

#include "hue/controls/HueEdit.h"
#include "hue/controls/HueImgFrm.h"
#include "platform/gui/WinGdi.h"

// Each repaint is composed in a bitmap the size of the client area and copied to the window at the
// end, so half-drawn lines are not seen. The backdrop is what the canvas already holds, a tiled
// picture or a plain fill, and ImageFormPaints keeps PaintBackground and Paint agreed on that
// choice. Text is walked by display line from FTopLine, reordered by VisualLayout and drawn in
// runs that share one advancing x. The border uses a window DC of its own, since the frame lies
// outside the client bitmap.
bool TCustomElEdit::ImageFormPaints() const {
  return FImageForm && !FImageForm->ComponentState().Contains(csDesigning) &&
      FImageForm->BackgroundType() != bgtColorFill;
}

void TCustomElEdit::PaintBackground(HDC DC, const RECT& R) {
  // The image form outranks both transparency and the theme. When no branch applies, nothing is
  // drawn here and Paint fills its own bitmap.
  if (ImageFormPaints()) {
    PaintImageFormBackground(this, FImageForm, DC, R);
    return;
  }
  if (FTransparent && !IsThemeApplied()) {
    HuePaintParentBackground(this, DC, R);
  } else if (IsThemeApplied() && HueThemeApi.DrawThemeBackground) {
    // The edit-text part: disabled wins, then read-only, focused, normal.
    const int state = !Enabled() ? 4 : ReadOnly ? 6 : Focused() ? 5 : 1;
    HueThemeApi.DrawThemeBackground(Theme(), DC, 1, state, &R, nullptr);
  }
}

void TCustomElEdit::DrawBorder() {
  if (!HandleAllocated()) return;
  if (IsThemeApplied()) {
    // A themed frame belongs to the window's non-client painting, so this asks for that at once
    // instead of drawing here.
    RedrawWindow(FHandle, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    return;
  }
  if (FBorderStyle != bsSingle) return;
  HDC dc = GetWindowDC(FHandle);
  if (!dc) return;
  const bool active = Focused() || FMouseOver;
  const THueFlatBorderType type = !FFlat ? fbtSunken : active ? FActiveBorderType : FInactiveBorderType;
  const RECT r{0, 0, Width(), Height()};
  DrawFlatBorder(dc, r, active ? FLineBorderActiveColor : FLineBorderInactiveColor, Color(), false, false, FBorderSides,
                 type);
  if (FMultiline && !FUseCustomScrollBars && FScrollBars != ssNone && (FFlatFocusedScrollBars || !active)) {
    // The system bars in the frame, drawn flat.
    DWORD style = static_cast<DWORD>(GetWindowLongPtrW(FHandle, GWL_STYLE));
    DWORD ex = static_cast<DWORD>(GetWindowLongPtrW(FHandle, GWL_EXSTYLE));
    // These bits change in the local copies, to describe the frame to DrawFlatScrollBars; the
    // window's real styles stay as they are.
    if (Ctl3D) ex |= WS_EX_CLIENTEDGE;
    else style |= WS_BORDER;
    const int which = FScrollBars == ssBoth ? 3 : FScrollBars == ssVertical ? 2 : 1;
    DrawFlatScrollBars(FHandle, dc, r, style, ex, which, 0, false);
  }
  ReleaseDC(FHandle, dc);
}

void TCustomElEdit::Paint() {
  if (!HandleAllocated()) return;
  // A themed border must stay out of this path: its RedrawWindow call invalidates and updates at
  // once, which would ask for another paint from inside this one.
  if (FFlat && !IsThemeApplied()) DrawBorder();
  TCanvas* target = Canvas();
  RECT client = ClientRect();
  const bool ownBars = FMultiline && FUseCustomScrollBars;
  const bool vBar = ownBars && (FScrollBars == ssVertical || FScrollBars == ssBoth);
  const bool hBar = ownBars && (FScrollBars == ssHorizontal || FScrollBars == ssBoth);
  if (vBar && FVertBar) client.right -= FVertBar->Width();
  if (hBar && FHorzBar) client.bottom -= FHorzBar->Height();
  RECT clip = target->ClipRect();
  if (IsRectEmpty(&clip)) clip = client;
  const int w = std::max<int>(1, client.right), h = std::max<int>(1, client.bottom);
  TBitmap buffer;
  buffer.SetSize(w, h);
  TCanvas* c = buffer.Canvas();
  HDC dc = c->Handle();
  // Background.
  if (ImageFormPaints() || FTransparent) {
    // The pixels already on the target become the backdrop; otherwise the final copy would cover
    // the image or parent background with a blank bitmap.
    BitBlt(dc, 0, 0, w, h, target->Handle(), 0, 0, SRCCOPY);
  } else if (FUseBackground && !FBackground->Empty()) {
    // A step of at least 1 keeps both loops moving even if the picture reports a zero size.
    for (int y = 0; y < h; y += std::max(1, FBackground->Height()))
      for (int x = 0; x < w; x += std::max(1, FBackground->Width()))
        BitBlt(dc, x, y, FBackground->Width(), FBackground->Height(), FBackground->Canvas()->Handle(), 0, 0, SRCCOPY);
  } else {
    c->Brush()->SetColor(Color());
    c->FillRect(RECT{0, 0, w, h});
  }
  // Lines.
  if (FCaretCreated) HideCaret(FHandle);
  c->Font()->Assign(Font());
  SelectObject(dc, Font()->Handle());
  const TColor textColor = !Enabled() && FChangeDisabledText ? clGrayText : Font()->Color();
  const bool showSelection = FHasSelection && !(FHideSelection && !Focused()) &&
      (FSelStartPos.x != FSelEndPos.x || FSelStartPos.y != FSelEndPos.y);
  const int avail = (FEditRect.right - FEditRect.left) - FLeftMargin - FRightMargin;
  const RECT textClip{FEditRect.left + FLeftMargin, FEditRect.top, FEditRect.right - FRightMargin, FEditRect.bottom};
  const int count = FLines->GetDisplayLineCount();
  SetTextAlign(dc, TA_BOTTOM | TA_LEFT);
  for (int i = std::max(0, FTopLine); i < std::min(FTopLine + FVisibleLines, count); ++i) {
    const THueFString stored = FLines->GetDisplayLine(i);
    const TVisualLine layout = VisualLayout(stored);
    THueFString full;
    full.reserve(stored.size());
    for (int k : layout.Source) full += stored[static_cast<size_t>(k)];
    full = Masked(full);
    const int from = std::min(FHorzOffset, static_cast<int>(full.size()));
    // One character more than fits is taken, so a glyph cut by the right edge still shows its
    // visible part. At the line's end substr shortens the count.
    const int n = FitCount(avail + 1, full, from) + 1;
    const THueFString t = full.substr(static_cast<size_t>(from), static_cast<size_t>(n));
    // With TA_BOTTOM, y is the bottom of the line's cell, hence the + 1. For FLineHeight 18,
    // FTopMargin 2, a rectangle top of 0 and the second visible line, y is 2 * 18 + 2 = 38 and the
    // highlight spans 20 to 38.
    const int y = (i - FTopLine + 1) * FLineHeight + FTopMargin + FEditRect.top;
    int x = FEditRect.left + FLeftMargin + (FAlignment == taLeftJustify ? 0 : AlignShift(GetTextSize(stored).cx));
    const auto draw = [&](const THueFString& part, bool selected) {
      if (part.empty()) return;
      const THueFString e = Expanded(part);
      SIZE s{};
      GetTextExtentPoint32W(dc, reinterpret_cast<const WCHAR*>(e.c_str()), static_cast<int>(e.size()), &s);
      if (selected) {
        // The highlight covers the part's own cell, inside the text area.
        RECT cell{x, y - FLineHeight, x + s.cx, y}, shown{};
        IntersectRect(&shown, &cell, &textClip);
        c->Brush()->SetColor(clHighlight);
        c->FillRect(shown);
      }
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, ColorToRGB(selected ? clHighlightText : textColor));
      ExtTextOutW(dc, x, y, ETO_CLIPPED, &textClip, reinterpret_cast<const WCHAR*>(e.c_str()),
                  static_cast<UINT>(e.size()), nullptr);
      // The next run of the same line starts where this one ended, so runs must be drawn from left
      // to right.
      x += s.cx;
    };
    if (!showSelection || i < FSelStartPos.y || i > FSelEndPos.y) {
      draw(t, false);
      continue;
    }
    // The selected columns of this line count in storage order; on the screen they may
    // lie in several pieces, so the shown units are drawn in runs of one state.
    const int fullLen = static_cast<int>(full.size());
    const int selA = std::clamp(i == FSelStartPos.y ? FSelStartPos.x : 0, 0, fullLen);
    const int selB = std::clamp(i == FSelEndPos.y ? FSelEndPos.x : fullLen, 0, fullLen);
    const auto selected = [&](size_t k) {
      const int source = layout.Source[static_cast<size_t>(from) + k];
      return source >= selA && source < selB;
    };
    for (size_t k = 0; k < t.size();) {
      size_t j = k + 1;
      while (j < t.size() && selected(j) == selected(k)) ++j;
      draw(t.substr(k, j - k), selected(k));
      k = j;
    }
  }
  BitBlt(target->Handle(), clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top, dc, clip.left, clip.top,
         SRCCOPY);
  if (vBar && hBar && FVertBar && FHorzBar) {
    // The corner where the two bars meet.
    target->Brush()->SetColor(FVertBar->Color());
    target->FillRect(RECT{FVertBar->Left(), FHorzBar->Top(), FVertBar->Left() + FVertBar->Width(),
                          FHorzBar->Top() + FHorzBar->Height()});
  }
  // Pairs with the HideCaret above. Windows counts hides, so leaving this out would keep the caret
  // invisible.
  if (FCaretCreated) ShowCaret(FHandle);
}
