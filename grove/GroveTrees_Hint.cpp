// The trees' hint window and the tree's side of hints: which hint a point gets, where it
// goes, how long the pause is and which animation shows it.
#include <algorithm>

#include "grove/GroveTrees.h"
#include "platform/core/ScopeGuard.h"

// Decides whether the cursor's position in a tree deserves a hint, then measures, places and draws
// it in a custom window. CMHintShow runs the hit test, fills the tree's FHintData and hands over
// its address; CalcHintRect copies that data into the window and settles the text, so it has to
// run before ActivateHint, which shows the window and plays the animation through PaintHintFrame.
// FLastHintRect stops a repeated request for the same spot until the window's hiding clears it.
// The flag below is shared between the windows, their animation steps and the trees' pause
// handling.
bool GroveHintWindowGone = true;

namespace {

// Equals the number of passes in DrawHintShadow: each pass shrinks the strips by one pixel, so
// with 5 the last pass still has one pixel to darken.
constexpr int GroveHintShadow = 5;

bool GroveRightToLeft(std::uint8_t BiDi) { return BiDi != static_cast<std::uint8_t>(bdLeftToRight); }

}  // namespace

// ---------------------------------------------------------------------------------
// TGroveTreeHintWindow

TGroveTreeHintWindow::TGroveTreeHintWindow(TComponent* AOwner)
    : THintWindow(AOwner), FDrawBuffer(std::make_unique<TBitmap>()), FBackground(std::make_unique<TBitmap>()),
      FTarget(std::make_unique<TBitmap>()) {
  for (TBitmap* b : {FDrawBuffer.get(), FBackground.get(), FTarget.get()}) b->SetPixelFormat(pf32bit);
  // The shadow exists only through blending. A size of 0 switches it off throughout, because every
  // size and rectangle below is derived from FShadowSize.
  FShadowSize = BlendingAvailable ? GroveHintShadow : 0;
  GroveHintWindowGone = false;
}

TGroveTreeHintWindow::~TGroveTreeHintWindow() { GroveHintWindowGone = true; }

void TGroveTreeHintWindow::CreateParams(TCreateParams& Params) {
  THintWindow::CreateParams(Params);
  Params.Style = WS_POPUP;
  Params.ExStyle &= ~static_cast<DWORD>(WS_EX_CLIENTEDGE);
}

THintAnimationType TGroveTreeHintWindow::EffectiveAnimation() const {
  return FHintData.HintTree ? FHintData.HintTree->GetEffectiveHintAnimation() : hatNone;
}

RECT TGroveTreeHintWindow::CalcHintRect(int MaxWidth, const std::string&, void* AData) {
  if (!AData) return RECT{0, 0, 0, 0};
  // The window works on its own copy. The text, reading direction and alignment written below
  // therefore stay out of the tree's record, and AData must really point to a TGVHintData.
  FHintData = *static_cast<TGVHintData*>(AData);
  TBaseGroveTree* tree = FHintData.HintTree;
  if (!tree) return RECT{0, 0, 0, 0};
  PGroveNode node = FHintData.HintNode;
  const TColumnIndex column = FHintData.HintColumn;
  // A draw tree has no text to measure; its bounds were already filled by DoMeasureHint in
  // CMHintShow.
  if (node && dynamic_cast<TCustomGroveDrawTree*>(tree)) return FHintData.HintBounds;

  TGroveTreeColumns* columns = tree->Header()->Columns();
  TBiDiMode bidi = tree->BiDiMode();
  TAlignment alignment = tree->Alignment();
  if (column > ColumnNone && column < columns->Count()) {
    bidi = (*columns)[column]->BiDiMode();
    alignment = (*columns)[column]->Alignment();
  }
  // Left and right trade places for a right-to-left cell, while centred text stays centred.
  if (bidi != bdLeftToRight && alignment != taCenter)
    alignment = alignment == taLeftJustify ? taRightJustify : taLeftJustify;
  FHintData.TextBiDiMode = static_cast<std::uint8_t>(bidi);
  FHintData.TextAlignment = static_cast<std::uint8_t>(alignment);

  // The tooltip's font is the cell's as painting styles it; other hints use the hint font.
  const bool tooltip = tree->HintMode() == hmTooltip && node;
  TFont font;
  font.Assign(Screen->HintFont());
  if (tooltip) {
    std::u16string cellText;
    RECT cell{};
    tree->PrepareHintData(node, column, cellText, cell, &font);
  }
  // A memory DC is enough for measuring. The scope exit puts the old font back before the DC goes,
  // and it runs before the local font is destroyed, so the font is no longer selected by then.
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ oldFont = SelectObject(dc, font.Handle());
  auto release = core::OnScopeExit([&] {
    SelectObject(dc, oldFont);
    DeleteDC(dc);
  });
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  FTextHeight = metrics.tmHeight;

  // A reference into FHintData: the string chosen here is the one ComposeHint draws later. Preset
  // text, from a column header or the control's own hint, wins over asking the tree for the node's
  // text.
  std::u16string& text = FHintData.ShownText;
  if (!FHintData.PresetText.empty()) text = FHintData.PresetText;
  else if (tooltip) text = tree->DoGetNodeTooltip(node, column);
  else text = tree->DoGetNodeHint(node, column);
  // An empty rectangle is the way to decline at this late stage; ActivateHint cancels the hint
  // when it gets one.
  if (text.empty()) return RECT{0, 0, 0, 0};

  RECT r;
  if (tooltip) {
    // A multiline cell keeps its width and only the height is recalculated, by wrapping the text
    // the way ComposeHint will draw it.
    if (node->States & nsMultiline) {
      r = tree->GetNodeCellRect(node, column, true, false);
      RECT wrapped = r;
      DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &wrapped, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
      r.bottom = wrapped.bottom;
      ++r.right;
      const RECT client = tree->ClientRect();
      RECT inside{};
      // A wrapped text that fits its row and shows whole needs no tooltip.
      if (static_cast<int>(node->NodeHeight) + 2 >= r.bottom - r.top && IntersectRect(&inside, &r, &client) &&
          EqualRect(&inside, &r))
        return RECT{0, 0, 0, 0};
    } else {
      r = tree->GetNodeCellRect(node, column, true, true);
      if (tree->TreeOptions()->PaintOptions().Contains(toShowHorzGridLines)) --r.bottom;
    }
    // One pixel on each side makes room for the frame, and the origin becomes (-1, -1) so that the
    // text covers the cell's own text once the rectangle is moved to HintPos. A cell at {40, 20,
    // 140, 38} grows to {39, 19, 141, 39} and ends as {-1, -1, 101, 19}.
    InflateRect(&r, 1, 1);
    OffsetRect(&r, -1 - r.left, -1 - r.top);
  } else {
    r = RECT{0, 0, MaxWidth, FTextHeight};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_NOPREFIX);
    r.bottom += 6;
    // Matches the inset in ComposeHint, which takes TextMargin + 1 from each side: a margin of 4
    // adds 10 here and loses 5 left and 5 right there.
    r.right += 2 * tree->TextMargin() + 2;
  }
  // The shadow lies inside the window, so it enlarges the rectangle; the drawing code subtracts it
  // again to find the hint proper.
  if (FShadowSize > 0) {
    r.right += FShadowSize;
    r.bottom += FShadowSize;
  }
  return r;
}

void TGroveTreeHintWindow::ActivateHintData(RECT Rect, const std::string& AHint, void*) { ActivateHint(Rect, AHint); }

void TGroveTreeHintWindow::ActivateHint(RECT Rect, const std::string&) {
  TBaseGroveTree* tree = FHintData.HintTree;
  if (IsRectEmpty(&Rect) || !tree) {
    Application->CancelHint();
    return;
  }
  using S = TGroveTreeState;
  // A hint still animating makes room for this one and is told to stop afterwards.
  const bool cancelOlder = tree->HasState(S::Animating);
  if (cancelOlder) tree->DoStateChange({}, {S::Animating});

  const int width = Rect.right - Rect.left, height = Rect.bottom - Rect.top;
  const RECT desk = Screen->DesktopRect();
  // The order decides what happens to a hint larger than the desktop: the top and left corrections
  // come last and win. On a desktop of 0 to 1080, a hint from 100 to 1300 first moves to -120 to
  // 1080, then to 0 to 1200, so its beginning stays visible.
  if (Rect.bottom > desk.bottom) OffsetRect(&Rect, 0, desk.bottom - Rect.bottom);
  if (Rect.top < desk.top) OffsetRect(&Rect, 0, desk.top - Rect.top);
  if (Rect.right > desk.right) OffsetRect(&Rect, desk.right - Rect.right, 0);
  if (Rect.left < desk.left) OffsetRect(&Rect, desk.left - Rect.left, 0);
  SetBounds(Rect.left, Rect.top, width, height);

  for (TBitmap* b : {FDrawBuffer.get(), FBackground.get(), FTarget.get()}) b->SetSize(width, height);
  // Pending tree painting is finished first, otherwise the screen copy below would hold stale
  // pixels.
  tree->Update();
  {
    HDC screen = GetDC(nullptr);
    auto release = core::OnScopeExit([&] { ReleaseDC(nullptr, screen); });
    // This copy has to be made before the window is shown, or it would contain the hint itself.
    // Shadow, fade and slide all take the screen beneath the hint from it.
    BitBlt(FBackground->Canvas()->Handle(), 0, 0, width, height, screen, Rect.left, Rect.top, SRCCOPY);
  }
  // The window appears without taking activation, so the focus stays where it was.
  SetWindowPos(Handle(), HWND_TOPMOST, Rect.left, Rect.top, width, height, SWP_SHOWWINDOW | SWP_NOACTIVATE);

  // Set by HintAnimationStep once a frame is drawn; if it is still false after the animation, the
  // window is invalidated and Paint does the work.
  FAnimationPainted = false;
  const THintAnimationType animation = EffectiveAnimation();
  auto step = [this](int Step, int StepSize, void* Data) { return HintAnimationStep(Step, StepSize, Data); };
  if (animation == hatFade || animation == hatSlide) {
    // Drops the pending paint. The steps process messages, and a WM_PAINT among them would show
    // the complete hint too early.
    ValidateRect(Handle(), nullptr);
    // A fade counts opacity up to 255 and takes twice the tree's duration; a slide counts pixel
    // rows up to the window's height.
    if (animation == hatFade) tree->Animate(255, 2 * tree->AnimationDuration(), step, nullptr);
    else tree->Animate(height, tree->AnimationDuration(), step, nullptr);
  }
  // No animation, or one that could not run (no duration, another one busy), paints plainly.
  if (!FAnimationPainted && HandleAllocated()) Invalidate();
  // HintAnimationStep refuses to run while this state is set, so it is raised only after this
  // hint's own steps are through.
  if (cancelOlder) tree->DoStateChange({S::AnimationCancel});
}

// Draws one frame and reports whether to go on. Hiding the window clears FHintData, so a hint
// dismissed while messages are processed fails the tree test or the visibility test at the next
// step.
bool TGroveTreeHintWindow::HintAnimationStep(int Step, int StepSize, void*) {
  TBaseGroveTree* tree = FHintData.HintTree;
  const bool go = !GroveHintWindowGone && HandleAllocated() && IsWindowVisible(Handle()) && tree &&
      !tree->HasState(TGroveTreeState::AnimationCancel);
  if (!go) return false;
  PaintHintFrame(Step, StepSize);
  FAnimationPainted = true;
  // Keys and a newer hint are handled between the steps, not after the animation.
  Application->ProcessMessages();
  return true;
}

bool TGroveTreeHintWindow::IsHintMsg(const MSG& Msg) {
  // False means the message does not dismiss the hint: non-client mouse moves and this range of
  // key messages leave it standing. A window that is not visible claims no message either.
  if (Msg.message == WM_NCMOUSEMOVE || (Msg.message >= WM_KEYFIRST && Msg.message <= 0x108)) return false;
  return HandleAllocated() && IsWindowVisible(Handle()) && THintWindow::IsHintMsg(Msg);
}

void TGroveTreeHintWindow::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    // Swallowed because neither size nor content depends on the caption here: ActivateHint sets
    // the bounds and ShownText holds the text.
    case CM_TEXTCHANGED: return;
    // Reported as done, since PaintHintFrame covers the whole window and erasing first would only
    // flicker.
    case WM_ERASEBKGND: Message.Result = 1; return;
    // There is no system frame to draw; the border is part of the picture from ComposeHint.
    case WM_NCPAINT: Message.Result = 0; return;
    case WM_SHOWWINDOW:
      if (Message.WParam == 0) {
        // Forgetting the rectangle lets CMHintShow offer a hint for the same cell again; with it
        // still set, the cursor inside it would be turned away at once.
        if (FHintData.HintTree) FHintData.HintTree->ClearLastHintRect();
        FHintData = TGVHintData{};
        GroveHintWindowGone = false;
      }
      break;
    case WM_DESTROY:
      // The framework hides a hint by destroying its window: that is a hiding too. Without
      // a window the data would outlive the tree it names.
      if (FHintData.HintTree) FHintData.HintTree->ClearLastHintRect();
      FHintData = TGVHintData{};
      break;
    default: break;
  }
  THintWindow::WndProc(Message);
}

void TGroveTreeHintWindow::Paint() {
  // Tells PaintHintFrame that the canvas holds a valid paint DC; the scope exit resets the flag
  // even if painting throws.
  FInPaint = true;
  auto leave = core::OnScopeExit([this] { FInPaint = false; });
  PaintHintFrame(0, 0);
}

// Renders the finished hint, without its shadow, into FDrawBuffer. Nothing reaches the screen
// here; PaintHintFrame copies or blends the result.
void TGroveTreeHintWindow::ComposeHint() {
  TBaseGroveTree* tree = FHintData.HintTree;
  const int width = FDrawBuffer->Width(), height = FDrawBuffer->Height(), shadow = FShadowSize;
  TCanvas* canvas = FDrawBuffer->Canvas();
  PGroveNode node = FHintData.HintNode;
  const bool tooltip = tree && tree->HintMode() == hmTooltip && node;
  const bool multiline = node && (node->States & nsMultiline);
  int textTop = 2;
  if (tooltip) {
    std::u16string text;
    RECT r{};
    TFont font;
    tree->PrepareHintData(node, FHintData.HintColumn, text, r, &font);
    canvas->SetFont(&font);
    // Centres a single line in the hint without its shadow: a cell rectangle 18 high in a window
    // 25 high with a shadow of 5 gives (25 - 18 - 5) / 2 = 1.
    textTop = multiline ? 1 : (r.top + height - r.bottom - shadow) / 2;
  } else {
    canvas->SetFont(Screen->HintFont());
  }
  RECT area{0, 0, width - shadow, height - shadow};
  // A draw tree paints the entire area itself, so the frame, background and text below are
  // skipped.
  if (auto* draw = dynamic_cast<TCustomGroveDrawTree*>(tree); draw && node) {
    draw->DoPaintHint(canvas, node, area, FHintData.HintColumn);
    return;
  }
  canvas->Font()->SetColor(clInfoText);
  canvas->Pen()->SetColor(clBlack);
  canvas->Brush()->SetColor(clInfoBk);
  canvas->Rectangle(area);
  const int margin = tree ? tree->TextMargin() : 0;
  InflateRect(&area, -(margin + 1), -1);
  UINT format = DT_NOPREFIX;
  if (GroveRightToLeft(FHintData.TextBiDiMode)) {
    format |= DT_RIGHT | DT_RTLREADING;
    ++area.right;
  }
  if (multiline) format |= DT_WORDBREAK;
  SetBkMode(canvas->Handle(), TRANSPARENT);
  area.top = textTop;
  const std::u16string& text = FHintData.ShownText;
  DrawTextW(canvas->Handle(), text.c_str(), static_cast<int>(text.size()), &area, format);
}

void TGroveTreeHintWindow::DrawHintShadow(HDC DC, int Width, int Height) {
  const int s = FShadowSize;
  if (s <= 0) return;
  // Five passes toward black: the pixels next to the hint get all five, the outermost one.
  static constexpr int alphas[] = {5, 10, 20, 35, 50};
  // The bottom strip includes the lower right corner and the right strip ends above it, so no
  // pixel is darkened by both. With a shadow of 5 the strips go from 5 pixels thick in the first
  // pass to 1 in the last.
  RECT bottom{s, Height - s, Width, Height};
  RECT right{Width - s, s, Width, Height - s};
  for (int alpha : alphas) {
    BlendRect(nullptr, DC, bottom, POINT{0, 0}, bmConstantAlphaAndColor, alpha, static_cast<int>(clBlack));
    BlendRect(nullptr, DC, right, POINT{0, 0}, bmConstantAlphaAndColor, alpha, static_cast<int>(clBlack));
    ++bottom.left;
    --bottom.right;
    --bottom.bottom;
    ++right.top;
    --right.right;
  }
}

void TGroveTreeHintWindow::PaintHintFrame(int Step, int StepSize) {
  if (!HandleAllocated()) return;
  const int width = FDrawBuffer->Width(), height = FDrawBuffer->Height(), shadow = FShadowSize;
  if (width <= 0 || height <= 0) return;
  // Later animation steps reuse the picture composed at step 0, which spares them asking the tree
  // and drawing the text again.
  if (Step == 0) ComposeHint();
  // A paint draws into the paint DC (which also serves printing the window); animation
  // steps draw straight onto the window.
  const bool painting = StepSize < 1 && FInPaint;
  HDC window = painting ? Canvas()->Handle() : GetDC(Handle());
  // Only a DC obtained by GetDC is given back; the canvas handle belongs to the running paint.
  auto release = core::OnScopeExit([&] {
    if (!painting) ReleaseDC(Handle(), window);
  });
  HDC buffer = FDrawBuffer->Canvas()->Handle();
  HDC background = FBackground->Canvas()->Handle();
  HDC target = FTarget->Canvas()->Handle();
  const THintAnimationType animation = EffectiveAnimation();
  // Paint passes a step size of 0 and so gets the full picture, whichever animation is set.
  if (StepSize < 1 || animation == hatNone) {
    // The plain picture is composed in the work bitmap: the background keeps the screen as
    // it was, so repeated paints do not darken the shadow again.
    if (shadow > 0) {
      BitBlt(target, 0, 0, width, height, background, 0, 0, SRCCOPY);
      BitBlt(target, 0, 0, width - shadow, height - shadow, buffer, 0, 0, SRCCOPY);
      DrawHintShadow(target, width, height);
      BitBlt(window, 0, 0, width, height, target, 0, 0, SRCCOPY);
    } else {
      BitBlt(window, 0, 0, width, height, buffer, 0, 0, SRCCOPY);
    }
    return;
  }
  if (animation == hatFade) {
    // Each fade step starts again from the saved screen, so neither the blending nor the shadow
    // builds up from frame to frame.
    BitBlt(target, 0, 0, width, height, background, 0, 0, SRCCOPY);
    BlendRect(buffer, target, RECT{0, 0, width - shadow, height - shadow}, POINT{0, 0}, bmConstantAlpha,
              MulDiv(Step, 256, 255), 0);
    DrawHintShadow(target, width, height);
    BitBlt(window, 0, 0, width, height, target, 0, 0, SRCCOPY);
    return;
  }
  // A slide: the hint's lowest Step rows at the top, the screen under the rest.
  const int area = height - shadow;
  // The step count runs to the full window height, shadow included, so it is capped at the hint
  // proper. With a height of 45 and a shadow of 5, step 10 copies buffer rows 30 to 39 to the
  // window's rows 0 to 9, and steps 40 to 45 all show the 40 rows.
  const int rows = std::clamp(Step, 0, area);
  BitBlt(window, 0, 0, width - shadow, rows, buffer, 0, area - rows, SRCCOPY);
  const int below = std::max(rows, 0);
  BitBlt(window, width - shadow, 0, shadow, below, background, width - shadow, 0, SRCCOPY);
  BitBlt(window, 0, below, width, height - below, background, 0, below, SRCCOPY);
}

// ---------------------------------------------------------------------------------
// The tree's side

void TBaseGroveTree::PrepareHintData(PGroveNode, TColumnIndex, std::u16string& Text, RECT& R, TFont* Font) {
  Text.clear();
  R = RECT{0, 0, 0, 0};
  if (Font) Font->Assign(this->Font());
}

// Node and column play no part here: the result is the short part of the control's Hint, converted
// from UTF-8.
std::u16string TBaseGroveTree::DoGetNodeHint(PGroveNode, TColumnIndex) {
  return typinfo::Utf8ToWide(GetShortHint(Hint()));
}

std::u16string TBaseGroveTree::DoGetNodeTooltip(PGroveNode, TColumnIndex) {
  return typinfo::Utf8ToWide(GetShortHint(Hint()));
}

THintAnimationType TBaseGroveTree::GetEffectiveHintAnimation() {
  THintAnimationType result = FHintAnimation;
  if (result == hatSystemDefault) {
    if (!RunningOnNT) {
      result = hatSlide;
    } else {
      // Both start as FALSE, so a query that fails counts as switched off. With animation off the
      // result is hatNone even if fading is enabled.
      BOOL animation = FALSE, fade = FALSE;
      SystemParametersInfo(SPI_GETTOOLTIPANIMATION, 0, &animation, 0);
      SystemParametersInfo(SPI_GETTOOLTIPFADE, 0, &fade, 0);
      result = !animation ? hatNone : fade ? hatFade : hatSlide;
    }
  }
  // Comes after the system default is resolved, so it catches a fade from either source.
  if (result == hatFade && !BlendingAvailable) result = hatSlide;
  return result;
}

// LParam points to the pause to be changed. Tooltips appear without delay, as do header hints
// while GroveHintWindowGone is set; other cases keep the pause they came with.
void TBaseGroveTree::CMHintShowPause(TMessage& Message) {
  int* pause = reinterpret_cast<int*>(Message.LParam);
  if (!pause) return;
  POINT p{0, 0};
  GetCursorPos(&p);
  p = ScreenToClient(p);
  const bool overHeader =
      FHeader->Options().Contains(hoVisible) && FHeader->Options().Contains(hoShowHint) && FHeader->InHeader(p);
  if (FHintMode == hmTooltip || (overHeader && GroveHintWindowGone)) *pause = 0;
}

void TBaseGroveTree::CMHintShow(TMessage& Message) {
  using S = TGroveTreeState;
  // 1 refuses the hint and 0 allows it. Refusal is the starting value, so the early returns below
  // need not set it.
  Message.Result = 1;
  THintInfo& info = *reinterpret_cast<THintInfo*>(Message.LParam);
  const POINT cursor = info.CursorPos;
  // The cursor is still inside the area of the last hint, so that hint stays as it is and no state
  // changes.
  if (PtInRect(&FLastHintRect, cursor)) return;

  THitInfo hit;
  GetHitTestInfoAt(cursor.x, cursor.y, true, hit);
  bool allowed;
  // During editing the focused node gets no hint, though other nodes may. Otherwise the form or
  // the application has to be active, or, without a parent form, the tree has to have the focus.
  if (HasState(S::Editing)) {
    allowed = hit.HitNode != FFocusedNode;
  } else {
    TCustomForm* form = GetParentForm(this);
    allowed = form ? (form->Active() || (Application && Application->Active())) : Focused();
  }
  const bool headerBusy =
      FHeader->States().Contains(THeaderState::Dragging) || FHeader->States().Contains(THeaderState::Tracking);
  if (GetCapture() || !ShowHint() || HasState(S::OLEDragging) || HasState(S::VCLDragging) ||
      HasState(S::DrawSelecting) || HasState(S::Scrolling) || headerBusy || !allowed) {
    FLastHintRect = RECT{0, 0, 0, 0};
    DoStateChange({}, {S::HintShowing});
    return;
  }

  Message.Result = 0;
  // A blank keeps the framework from dropping the hint as empty; the hint window ignores this
  // string and draws ShownText.
  info.HintStr = " ";
  // Starting from a fresh record keeps the node, column or preset text of an earlier hint from
  // leaking into this one.
  FHintData = TGVHintData{};
  FHintData.HintTree = this;
  bool shown = false;
  TGroveTreeColumns* columns = FHeader->Columns();
  if (FHeader->Options().Contains(hoVisible) && FHeader->Options().Contains(hoShowHint) && FHeader->InHeader(cursor)) {
    // The header's column hint; the hint never covers the header.
    RECT header = FHeaderRect;
    // The header rectangle is moved from window to client coordinates. With the window at (100,
    // 200) and the client origin at (102, 222), a header of {2, 2, 302, 22} becomes {0, -20, 300,
    // 0}, just above the client area.
    RECT window;
    GetWindowRect(FHandle, &window);
    POINT origin{0, 0};
    ::ClientToScreen(FHandle, &origin);
    OffsetRect(&header, window.left - origin.x, window.top - origin.y);
    info.CursorRect = header;
    int left = 0, right = 0;
    const TColumnIndex column = columns->ColumnAndBoundsAt(POINT{cursor.x, 0}, true, left, right);
    // No header hint while the left button is down, as the user is then clicking or dragging.
    if (column >= 0 && !(*columns)[column]->Hint().empty() && !(GetKeyState(VK_LBUTTON) & 0x8000)) {
      FHintData.HintColumn = column;
      FHintData.PresetText = (*columns)[column]->Hint();
      info.HintPos.y = std::max<int>(info.HintPos.y, ClientToScreen(POINT{0, header.bottom}).y);
      shown = true;
    }
  } else if (FHintMode == hmDefault) {
    // The framework's own hint with the control's short hint.
    info.HintStr = GetShortHint(Hint());
    shown = !info.HintStr.empty();
    // The framework's own window never tells the tree that it went: no remembered rectangle,
    // or the hint could never come back.
    FLastHintRect = RECT{0, 0, 0, 0};
    if (!shown) Message.Result = 1;
    DoStateChange(shown ? TGroveTreeStates{S::HintShowing} : TGroveTreeStates{},
                  shown ? TGroveTreeStates{} : TGroveTreeStates{S::HintShowing});
    return;
  } else if (FHintMode == hmHintAndDefault) {
    FHintData.PresetText = typinfo::Utf8ToWide(GetShortHint(Hint()));
    shown = !FHintData.PresetText.empty();
  } else if (hit.HitNode && hit.HitColumn >= ColumnNone) {
    PGroveNode node = hit.HitNode;
    FHintData.HintNode = node;
    FHintData.HintColumn = hit.HitColumn;
    bool sized = true;
    if (auto* draw = dynamic_cast<TCustomGroveDrawTree*>(this)) {
      draw->DoMeasureHint(node, hit.HitColumn, FHintData.HintBounds);
      // An empty measurement is the draw tree's way to decline a hint for this cell.
      sized = !IsRectEmpty(&FHintData.HintBounds);
    }
    // The cell's horizontal extent (client coordinates), over empty neighbours when spanning.
    int cellLeft = 0, cellRight = ClientWidth();
    if (hit.HitColumn >= 0 && FHeader->UsesColumns()) {
      // Takes the left edges of the neighbours, so only cellRight grows: a cell from 100 to 200
      // followed by an empty one up to 260 ends with cellRight at 260.
      int dummy = 0;
      columns->ColumnBounds(hit.HitColumn, cellLeft, cellRight);
      if (FOptions->AutoOptions().Contains(toAutoSpanColumns))
        for (TColumnIndex next = columns->NextVisibleColumn(hit.HitColumn); next >= 0 && DoGetCellIsEmpty(node, next);
             next = columns->NextVisibleColumn(next))
          columns->ColumnBounds(next, dummy, cellRight);
    }
    if (sized && FHintMode == hmTooltip) {
      // Multiline cells are accepted without testing the fit, because only CalcHintRect wraps the
      // text; it returns an empty rectangle if the cell already shows everything.
      if (node->States & nsMultiline) {
        const RECT r = GetNodeCellRect(node, hit.HitColumn, true, false);
        info.CursorRect = r;
        info.HintPos = ClientToScreen(POINT{r.left, r.top});
        shown = true;
      } else {
        const RECT r = GetNodeCellRect(node, hit.HitColumn, true, true);
        // A single-line tooltip needs text that is really cut off by its cell or the client area.
        // In a cell from 0 to 100, text from 4 to 130 qualifies and text from 4 to 90 does not.
        const bool cutOff = r.right > std::min(cellRight, ClientWidth()) || r.left < std::max(cellLeft, 0);
        if (PtInRect(&r, cursor) && cursor.x >= cellLeft && cursor.x < cellRight && cutOff) {
          info.CursorRect = r;
          info.HintPos = ClientToScreen(POINT{r.left, r.top});
          shown = true;
        }
      }
    } else if (sized) {
      // A hint, unlike a tooltip, holds for the whole row within the cell's extent and sits 2
      // pixels below it, leaving the row readable.
      RECT row = GetNodeCellRect(node, ColumnNone);
      row.left = std::max<int>(row.left, cellLeft);
      row.right = std::min<int>(row.right, cellRight);
      info.CursorRect = row;
      info.HintPos.y = ClientToScreen(POINT{0, row.bottom}).y + 2;
      shown = true;
    }
  }
  if (shown) {
    info.HintWindowClass = [](TComponent* AOwner) -> THintWindow* { return new TGroveTreeHintWindow(AOwner); };
    // Passes the address of the tree's member, not a copy; CalcHintRect takes its copy when it
    // runs.
    info.HintData = &FHintData;
    // Remembered for the test at the top of this method, which then ignores further requests from
    // inside this area.
    FLastHintRect = info.CursorRect;
    DoStateChange({S::HintShowing});
  } else {
    Message.Result = 1;
    FLastHintRect = RECT{0, 0, 0, 0};
    DoStateChange({}, {S::HintShowing});
  }
}
