// The string tree: cell texts asked for through OnGetText, painted (shortened, wrapped,
// static text), measured with a per-node width cache for the main column, spanning empty
// cells, searched, and streamed as caption chunks; also the small draw tree.
#include <cstring>

#include "grove/GroveTrees.h"

namespace {

// Cell texts are not kept here: DoGetText fills them in on request, and GetText, the measuring,
// the painting, the search and the streaming build on that. Main-column widths are cached in four
// bytes inside each node, where 0 means not measured; InvalidateNode, ReinitNode, CancelEditNode
// and font messages reset them. DoPaintNode draws the normal text and then the static text, with
// PaintInfo.NodeWidth telling the second where the first ends. Captions are appended to the base
// class's chunks and return through SetText. The draw tree leaves painting and measuring to its
// event handlers.
constexpr std::int32_t GroveCaptionChunk = 3;
constexpr char16_t GroveEllipsis[] = u"...";

// Low byte first whatever the machine's own byte order, so 3 goes out as 03 00 00 00.
void PutStringTreeU32(TStream& Stream, std::uint32_t V) {
  const std::uint8_t b[4] = {static_cast<std::uint8_t>(V), static_cast<std::uint8_t>(V >> 8),
                             static_cast<std::uint8_t>(V >> 16), static_cast<std::uint8_t>(V >> 24)};
  Stream.WriteBuffer(b, 4);
}

// Measures one unwrapped line in the font currently selected into DC, so the caller sets the font
// first. The size stays 0 by 0 if the call fails.
SIZE WideExtent(HDC DC, const std::u16string& Text) {
  SIZE size{0, 0};
  GetTextExtentPoint32W(DC, reinterpret_cast<const WCHAR*>(Text.c_str()), static_cast<int>(Text.size()), &size);
  return size;
}

// Left alignment needs no bit, as DT_LEFT is 0.
UINT AlignmentFlag(TAlignment Alignment) {
  switch (Alignment) {
    case taRightJustify: return DT_RIGHT;
    case taCenter: return DT_CENTER;
    default: return 0;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------
// Options

void TCustomStringTreeOptions::SetStringOptions(TGVStringOptions Value) {
  if (Value == FStringOptions) return;
  // Only the static text option alters what is painted; toSaveCaptions matters when streaming, so
  // changing it alone causes no repaint.
  const bool staticChanged = Value.Contains(toShowStaticText) != FStringOptions.Contains(toShowStaticText);
  FStringOptions = Value;
  TBaseGroveTree* tree = Owner();
  if (staticChanged && tree && !tree->ComponentState().Contains(csLoading) && tree->HandleAllocated())
    tree->Invalidate();
}

// Goes through the setter, so the destination repaints if its static text switches. A destination
// of another class gets only what the base class copies.
void TCustomStringTreeOptions::AssignTo(TPersistent* Dest) const {
  if (auto* other = dynamic_cast<TCustomStringTreeOptions*>(Dest)) other->SetStringOptions(FStringOptions);
  TCustomGroveTreeOptions::AssignTo(Dest);
}

// ---------------------------------------------------------------------------------
// Life

TCustomGroveStringTree::TCustomGroveStringTree(TComponent* AOwner) : TBaseGroveTree(AOwner) {
  // Reserves the node's width slot; NodeWidthCache adds this offset to the node's address to find
  // it.
  FInternalDataOffset = AllocateInternalData(sizeof(std::int32_t));
  ReplaceOptions(std::make_unique<TCustomStringTreeOptions>(this));
  // FTextHeight and FEllipsisWidth get values here already, without waiting for a font message.
  MeasureFontMetrics(Font()->Handle());
}

TCustomGroveStringTree::~TCustomGroveStringTree() {
  // Comes before the steps below, so that validation is not at work while the tree is being taken
  // down.
  InterruptValidation();
  // The texts on the clipboard are rendered while this class still renders them.
  FlushOwnClipboardData();
  // The editor must not apply its text to a tree that is half gone.
  if (IsEditing()) DoCancelEdit();
}

TGroveStringTree::TGroveStringTree(TComponent* AOwner) : TCustomGroveStringTree(AOwner) {
  ReplaceOptions(std::make_unique<TStringTreeOptions>(this));
}

// ---------------------------------------------------------------------------------
// Texts

std::u16string TCustomGroveStringTree::GetText(PGroveNode Node, TColumnIndex Column) {
  Assert(Node != nullptr, "Node must not be nil.");
  // Asking for a text can therefore initialise the node, which is why WriteChunks checks
  // nsInitialized before it calls GetText.
  if (!(Node->States & nsInitialized)) InitializeNode(Node);
  // The handler receives the default text and may leave it alone; with no OnGetText every cell
  // reads as FDefaultText.
  std::u16string text = FDefaultText;
  DoGetText(Node, Column, txNormal, text);
  return text;
}

// The text is handed to OnNewText and not stored by the tree, so a later GetText shows it only if
// the application kept it. InvalidateNode follows the handler, so that the old width is dropped
// once the new text is in place.
void TCustomGroveStringTree::SetText(PGroveNode Node, TColumnIndex Column, const std::u16string& Text) {
  DoNewText(Node, Column, Text);
  InvalidateNode(Node);
}

void TCustomGroveStringTree::SetDefaultText(const std::u16string& Value) {
  if (Value == FDefaultText) return;
  FDefaultText = Value;
  if (!ComponentState().Contains(csLoading) && HandleAllocated()) Invalidate();
}

void TCustomGroveStringTree::DoGetText(PGroveNode Node, TColumnIndex Column, TVSTTextType TextType,
                                       std::u16string& Text) {
  if (OnGetText) OnGetText(this, Node, Column, TextType, Text);
}

void TCustomGroveStringTree::DoNewText(PGroveNode Node, TColumnIndex Column, const std::u16string& Text) {
  if (OnNewText) OnNewText(this, Node, Column, Text);
}

void TCustomGroveStringTree::DoPaintText(PGroveNode Node, TCanvas* Canvas, TColumnIndex Column, TVSTTextType TextType) {
  if (OnPaintText) OnPaintText(this, Canvas, Node, Column, TextType);
}

std::u16string TCustomGroveStringTree::DoShortenString(TCanvas* Canvas, PGroveNode Node, TColumnIndex Column,
                                                       const std::u16string& S, int Width, bool RightToLeft,
                                                       int EllipsisWidth) {
  std::u16string result;
  bool done = false;
  // The handler's result counts only if it also sets done; otherwise ShortenString overwrites it.
  if (OnShortenString) OnShortenString(this, Canvas, Node, Column, S, Width, RightToLeft, result, done);
  if (!done) result = ShortenString(Canvas->Handle(), S, Width, RightToLeft, EllipsisWidth);
  return result;
}

// ---------------------------------------------------------------------------------
// Measuring and the width cache

std::int32_t* TCustomGroveStringTree::NodeWidthCache(PGroveNode Node) const {
  // The root has no width entry, so callers that may pass it, or null, must test the result.
  if (!Node || Node == RootNode()) return nullptr;
  // Points at the live slot inside the node: writing through it changes the cache. The offset is
  // in bytes, hence the detour over char*.
  return reinterpret_cast<std::int32_t*>(reinterpret_cast<char*>(Node) + FInternalDataOffset);
}

// For changes that can affect every width at once, such as a new font. Each width is measured
// again when DoGetNodeWidth next needs it.
void TCustomGroveStringTree::ClearWidthCaches() {
  for (PGroveNode run = GetFirstNoInit(); run; run = GetNextWithoutInit(run)) *NodeWidthCache(run) = 0;
}

void TCustomGroveStringTree::MeasureFontMetrics(HFONT Font) {
  // A memory DC serves here, so the font can be measured before the control has a window.
  HDC dc = CreateCompatibleDC(nullptr);
  // A null font, which WM_SETFONT may carry, falls back to the control's own font.
  HGDIOBJ old = SelectObject(dc, Font ? Font : this->Font()->Handle());
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  FTextHeight = metrics.tmHeight;
  FEllipsisWidth = WideExtent(dc, GroveEllipsis).cx;
  // The DC gets its original font back before it is deleted; the measured font belongs to someone
  // else and is not freed here.
  SelectObject(dc, old);
  DeleteDC(dc);
}

int TCustomGroveStringTree::MeasureTextWidth(TCanvas* Canvas, PGroveNode Node, TColumnIndex Column,
                                             const std::u16string& Text) {
  // Both margins are part of the width: with a margin of 4, a text 50 wide gives 58 and an empty
  // one gives 8. DrawCellText and DrawStaticText rely on this when they take margins off or add
  // them.
  int result = 2 * TextMargin();
  if (Text.empty()) return result;
  // Starts from the tree's font and then lets OnPaintText change it, as painting does, so the
  // width matches the font that will be drawn.
  Canvas->SetFont(Font());
  DoPaintText(Node, Canvas, Column, txNormal);
  return result + WideExtent(Canvas->Handle(), Text).cx;
}

int TCustomGroveStringTree::DoGetNodeWidth(PGroveNode Node, TColumnIndex Column, TCanvas* Canvas) {
  TGroveTreeColumns* columns = Header()->Columns();
  // Multiline text wraps inside its column, so the column's width is the answer and no text is
  // fetched.
  if (Column >= 0 && (Node->States & nsMultiline) && columns->ColumnIndexValid(Column))
    return (*columns)[Column]->Width();
  if (!Canvas) Canvas = this->Canvas();
  if (Column == Header()->MainColumn()) {
    std::int32_t* cache = NodeWidthCache(Node);
    // A hit returns without asking for the text, so whatever changes a main-column text must reset
    // this slot, for example through InvalidateNode.
    if (cache && *cache != 0) return *cache;
    const int width = MeasureTextWidth(Canvas, Node, Column, GetText(Node, Column));
    if (cache) *cache = width;
    return width;
  }
  // There is one slot per node, reserved for the main column; other columns are measured on each
  // call.
  return MeasureTextWidth(Canvas, Node, Column, GetText(Node, Column));
}

void TCustomGroveStringTree::InvalidateNode(PGroveNode Node) {
  TBaseGroveTree::InvalidateNode(Node);
  // Null for the root or a null node, which have nothing cached.
  if (std::int32_t* cache = NodeWidthCache(Node)) {
    *cache = 0;
    // Lets the height be measured again too, since a changed text may wrap into a different number
    // of lines. The cast brings the complement, computed as int, back to the 16 bits of States.
    Node->States &= static_cast<std::uint16_t>(~nsHeightMeasured);
  }
}

void TCustomGroveStringTree::ReinitNode(PGroveNode Node, bool Recursive) {
  TBaseGroveTree::ReinitNode(Node, Recursive);
  // A node initialised again may show another text, so neither its old width nor its old height
  // can be relied on.
  if (std::int32_t* cache = NodeWidthCache(Node)) {
    *cache = 0;
    Node->States &= static_cast<std::uint16_t>(~nsHeightMeasured);
  }
}

void TCustomGroveStringTree::CancelEditNode() {
  TBaseGroveTree::CancelEditNode();
  ClearWidthCaches();
}

int TCustomGroveStringTree::ComputeMultilineNodeHeight(TCanvas* Canvas, PGroveNode Node, TColumnIndex Column) {
  int result = Node->NodeHeight;
  // Nodes without wrapping keep the height they have.
  if (!(Node->States & nsMultiline)) return result;
  const std::u16string text = GetText(Node, Column);
  RECT r = GetNodeCellRect(Node, Column, true, false);
  TGroveTreeColumns* columns = Header()->Columns();
  const bool hasColumn = Column >= 0 && columns->ColumnIndexValid(Column);
  // Filled in only so that DetermineNextPaintColumn can widen CellRect over the empty cells the
  // text will span. A column 100 wide followed by an empty one of 60 gives 160; with margins of 4
  // the text then wraps at 152.
  TGVPaintInfo info;
  info.Canvas = Canvas;
  info.Node = Node;
  info.Column = Column;
  info.BidiMode = hasColumn ? (*columns)[Column]->BiDiMode() : BiDiMode();
  info.CellRect = r;
  if (hasColumn) DetermineNextPaintColumn(info);
  r = info.CellRect;
  // Measured in the width the text is painted in (inside the text margins), so the measured
  // height holds every wrapped line.
  r.left += TextMargin();
  r.right -= TextMargin();
  // DT_CALCRECT draws nothing and moves r.bottom to the end of the wrapped text, so bottom minus
  // top is the height. The font is the one already on Canvas; none is set here.
  UINT flags = DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX;
  if (info.BidiMode != bdLeftToRight) flags |= DT_RIGHT | DT_RTLREADING;
  DrawTextW(Canvas->Handle(), reinterpret_cast<const WCHAR*>(text.c_str()), static_cast<int>(text.size()), &r, flags);
  return r.bottom - r.top;
}

// ---------------------------------------------------------------------------------
// Painting

void TCustomGroveStringTree::DoPaintNode(TGVPaintInfo& PaintInfo) {
  // Must be paired with RestoreFontChange at the end. In between, DrawCellText can learn from
  // FontChanged whether the handler altered the font.
  RedirectFontChange(PaintInfo.Canvas);
  const std::u16string text = GetText(PaintInfo.Node, PaintInfo.Column);
  if (!text.empty()) DrawCellText(PaintInfo, text);
  // Static text continues on the line of the normal text, so it is left out for centred trees and
  // for wrapped nodes.
  if (Alignment() != taCenter && !(PaintInfo.Node->States & nsMultiline) &&
      StringOptions().Contains(toShowStaticText)) {
    // Starts empty rather than as the default text, so a handler that leaves txStatic requests
    // alone adds nothing.
    std::u16string staticText;
    DoGetText(PaintInfo.Node, PaintInfo.Column, txStatic, staticText);
    if (!staticText.empty()) DrawStaticText(PaintInfo, staticText);
  }
  RestoreFontChange();
}

// Sets the font before OnPaintText runs, so the handler can still override it. Selection comes
// after hot tracking: a hot selected node can keep the underline but take the highlight colour.
void TCustomGroveStringTree::PrepareNormalTextFont(const TGVPaintInfo& PaintInfo) {
  TCanvas* canvas = PaintInfo.Canvas;
  canvas->SetFont(Font());
  const auto paint = TreeOptions()->PaintOptions();
  if (paint.Contains(toHotTrack) && PaintInfo.Node == HotNode()) {
    canvas->Font()->SetStyle(static_cast<TFontStyles>(canvas->Font()->Style() | FontStyle(fsUnderline)));
    canvas->Font()->SetColor(Colors()->HotColor());
  }
  const bool selected = Selected(PaintInfo.Node);
  if ((PaintInfo.PaintOptions & poDrawSelection) &&
      (PaintInfo.Column == FocusedColumn() || TreeOptions()->SelectionOptions().Contains(toFullRowSelect))) {
    // A drop target turns to the highlight colour only if the drop would land on the node itself
    // or the node is selected; for a drop beside it the colour stays.
    if (PaintInfo.Node == DropTargetNode()) {
      if (LastDropMode() == dmOnNode || selected) canvas->Font()->SetColor(clHighlightText);
    } else if (selected && (Focused() || paint.Contains(toPopupMode))) {
      canvas->Font()->SetColor(clHighlightText);
    }
  }
}

// Text is taken by value because a text too wide for its cell is replaced by its shortened form.
void TCustomGroveStringTree::DrawCellText(TGVPaintInfo& PaintInfo, std::u16string Text) {
  TCanvas* canvas = PaintInfo.Canvas;
  PrepareNormalTextFont(PaintInfo);
  RECT r = PaintInfo.ContentRect;
  r.left += TextMargin();
  r.right -= TextMargin();
  const bool rtl = PaintInfo.BidiMode != bdLeftToRight;
  const bool disabled = (PaintInfo.Node->States & nsDisabled) || !Enabled();
  UINT flags;
  if (PaintInfo.Node->States & nsMultiline) {
    DoPaintText(PaintInfo.Node, canvas, PaintInfo.Column, txNormal);
    // Set after the handler, so the disabled colour wins over any colour the handler chose.
    if (disabled) canvas->Font()->SetColor(Colors()->DisabledColor());
    // With DT_EDITCONTROL a last line that fits only partly is not drawn.
    flags = DT_NOPREFIX | DT_WORDBREAK | DT_END_ELLIPSIS | DT_EDITCONTROL | AlignmentFlag(PaintInfo.Alignment);
    if (rtl) flags |= DT_RTLREADING;
  } else {
    // Cleared after PrepareNormalTextFont, whose own font changes must not be mistaken for the
    // handler's.
    SetFontChanged(false);
    int ellipsisWidth = FEllipsisWidth;
    DoPaintText(PaintInfo.Node, canvas, PaintInfo.Column, txNormal);
    if (FontChanged()) {
      // The handler changed the font: the cached measures are not this font's.
      ellipsisWidth = 0;
      // The new width replaces the one in PaintInfo, margins included, since both the fit test
      // below and the start of the static text use it.
      PaintInfo.NodeWidth = WideExtent(canvas->Handle(), Text).cx + 2 * TextMargin();
    }
    if (disabled) canvas->Font()->SetColor(Colors()->DisabledColor());
    flags = DT_NOPREFIX | DT_VCENTER | DT_SINGLELINE;
    if (rtl) flags |= DT_RTLREADING;
    // Without a column the text is never shortened.
    if (PaintInfo.Column < 0) {
      flags |= AlignmentFlag(PaintInfo.Alignment);
    } else if (r.right - r.left < PaintInfo.NodeWidth - 2 * TextMargin()) {
      Text = DoShortenString(canvas, PaintInfo.Node, PaintInfo.Column, Text, r.right - r.left, rtl, ellipsisWidth);
      // A shortened text keeps only right alignment; a centred one is drawn from the left.
      if (PaintInfo.Alignment == taRightJustify) flags |= DT_RIGHT;
    } else {
      flags |= AlignmentFlag(PaintInfo.Alignment);
    }
  }
  HDC dc = canvas->Handle();
  // Keeps the background already painted, such as a selection, visible behind the letters.
  SetBkMode(dc, TRANSPARENT);
  DrawTextW(dc, reinterpret_cast<const WCHAR*>(Text.c_str()), static_cast<int>(Text.size()), &r, flags);
}

void TCustomGroveStringTree::DrawStaticText(const TGVPaintInfo& PaintInfo, const std::u16string& Text) {
  TCanvas* canvas = PaintInfo.Canvas;
  // Starts again from the tree's font, because the normal text's colour and the handler's changes
  // are still on the canvas.
  canvas->SetFont(Font());
  // The highlight colour is considered only with full-row selection; otherwise the static text
  // keeps the tree's font colour.
  if (TreeOptions()->SelectionOptions().Contains(toFullRowSelect)) {
    const bool selected = Selected(PaintInfo.Node);
    if (PaintInfo.Node == DropTargetNode()) {
      canvas->Font()->SetColor(LastDropMode() == dmOnNode || selected ? clHighlightText : Font()->Color());
    } else if (selected) {
      canvas->Font()->SetColor(Focused() || TreeOptions()->PaintOptions().Contains(toPopupMode) ? clHighlightText
                                                                                                : Font()->Color());
    }
  }
  UINT flags = DT_NOPREFIX | DT_VCENTER | DT_SINGLELINE;
  DoPaintText(PaintInfo.Node, canvas, PaintInfo.Column, txStatic);
  if ((PaintInfo.Node->States & nsDisabled) || !Enabled()) canvas->Font()->SetColor(Colors()->DisabledColor());
  RECT r = PaintInfo.ContentRect;
  // NodeWidth reaches past the normal text and its margins, and one more margin is added as a gap:
  // a left edge of 10, NodeWidth 58 and a margin of 4 start the static text at 72. In a
  // right-aligned cell the right edge moves in by the same amount.
  if (PaintInfo.Alignment == taRightJustify) r.right -= PaintInfo.NodeWidth + TextMargin();
  else r.left += PaintInfo.NodeWidth + TextMargin();
  if (PaintInfo.BidiMode != bdLeftToRight) flags |= DT_RTLREADING;
  HDC dc = canvas->Handle();
  SetBkMode(dc, TRANSPARENT);
  DrawTextW(dc, reinterpret_cast<const WCHAR*>(Text.c_str()), static_cast<int>(Text.size()), &r, flags);
}

// Widens PaintInfo.CellRect as a side effect, so the caller must have set it to the column's own
// cell first. The result is the next column that still has to be painted, negative if none is
// left.
TColumnIndex TCustomGroveStringTree::DetermineNextPaintColumn(TGVPaintInfo& PaintInfo) {
  TGroveTreeColumns* columns = Header()->Columns();
  if (!TreeOptions()->AutoOptions().Contains(toAutoSpanColumns) || !Header()->UsesColumns() ||
      PaintInfo.BidiMode != bdLeftToRight)
    return TBaseGroveTree::DetermineNextPaintColumn(PaintInfo);
  TColumnIndex next = columns->NextVisibleColumn(PaintInfo.Column);
  // Stops at the first cell with content or the first right-to-left column. With columns of 100,
  // 60 and 40 where only the second is empty, the right edge moves by 60 and the third column is
  // returned.
  while (next >= 0 && DoGetCellIsEmpty(PaintInfo.Node, next) && (*columns)[next]->BiDiMode() == bdLeftToRight) {
    PaintInfo.CellRect.right += (*columns)[next]->Width();
    next = columns->NextVisibleColumn(next);
  }
  return next;
}

bool TCustomGroveStringTree::DoGetCellIsEmpty(PGroveNode Node, TColumnIndex Column) {
  // Any text settles the matter; an empty one leaves the decision to the base class.
  if (!GetText(Node, Column).empty()) return false;
  return TBaseGroveTree::DoGetCellIsEmpty(Node, Column);
}

// Returns 0 for a match, as a comparison does. Without a handler the cell must begin with Text in
// the same case: "Oak" matches "Oak tree", "oak" does not, and an empty Text matches every cell.
int TCustomGroveStringTree::DoIncrementalSearch(PGroveNode Node, const std::u16string& Text) {
  if (OnIncrementalSearch) return TBaseGroveTree::DoIncrementalSearch(Node, Text);
  const std::u16string cell = GetText(Node, FocusedColumn());
  return cell.compare(0, Text.size(), Text) == 0 && cell.size() >= Text.size() ? 0 : 1;
}

// ---------------------------------------------------------------------------------
// Hints and editing

void TCustomGroveStringTree::PrepareHintData(PGroveNode Node, TColumnIndex Column, std::u16string& Text, RECT& R,
                                             TFont* Font) {
  Text.clear();
  R = RECT{0, 0, 0, 0};
  if (Font) Font->Assign(this->Font());
  TCanvas* canvas = Canvas();
  canvas->SetFont(Font ? Font : this->Font());
  // Cleared after the font is set, so that only a change made by OnPaintText counts below.
  SetFontChanged(false);
  RedirectFontChange(canvas);
  DoPaintText(Node, canvas, Column, txNormal);
  int textHeight = FTextHeight;
  if (FontChanged()) {
    // Hands the handler's font back to the caller, so the hint can use the font of the cell.
    if (Font) Font->Assign(canvas->Font());
    TEXTMETRICW metrics{};
    GetTextMetricsW(canvas->Handle(), &metrics);
    textHeight = metrics.tmHeight;
  }
  RestoreFontChange();
  Text = GetText(Node, Column);
  R = GetNodeCellRect(Node, Column, true, !(Node->States & nsMultiline));
  // The horizontal grid line takes the bottom row of pixels, which does not belong to the text.
  if (TreeOptions()->PaintOptions().Contains(toShowHorzGridLines)) --R.bottom;
  // Makes the rectangle as high as one text line while keeping its vertical centre. A cell from 0
  // to 18 and a text height of 24 give 3, hence -3 to 21; a taller cell gives a negative value and
  // shrinks. An odd difference leaves it one pixel off.
  InflateRect(&R, 0, (R.top + textHeight - R.bottom) / 2);
}

std::u16string TCustomGroveStringTree::DoGetNodeHint(PGroveNode Node, TColumnIndex Column) {
  std::u16string text = TBaseGroveTree::DoGetNodeHint(Node, Column);
  // The handler sees the base class's hint and may keep, extend or replace it.
  if (OnGetHint) OnGetHint(this, Node, Column, txNormal, text);
  return text;
}

std::u16string TCustomGroveStringTree::DoGetNodeTooltip(PGroveNode Node, TColumnIndex Column) {
  return GetText(Node, Column);
}

void TCustomGroveStringTree::PrepareHintData(PGroveNode Node, TColumnIndex Column, std::u16string& HintText) {
  HintText = GetText(Node, Column);
}

std::shared_ptr<IVTEditLink> TCustomGroveStringTree::DoCreateEditor(PGroveNode Node, TColumnIndex Column) {
  std::shared_ptr<IVTEditLink> link = TBaseGroveTree::DoCreateEditor(Node, Column);
  // The standard text editor steps in only when the base class supplies none.
  if (!link) link = std::make_shared<TStringEditLink>();
  return link;
}

// ---------------------------------------------------------------------------------
// Streams and form entries

void TCustomGroveStringTree::WriteChunks(TStream& Stream, PGroveNode Node) {
  // The base chunks come first and the caption follows inside the same anchor chunk, whose size
  // WriteNode patches once this method has returned.
  TBaseGroveTree::WriteChunks(Stream, Node);
  // GetText would initialise an untouched node, so saving leaves such nodes without a caption.
  if (!StringOptions().Contains(toSaveCaptions) || Node == RootNode() || !(Node->States & nsInitialized)) return;
  const std::u16string text = GetText(Node, Header()->MainColumn());
  if (text.empty()) return;
  PutStringTreeU32(Stream, GroveCaptionChunk);
  // The size counts bytes, not characters: "Oak" is stored as 6.
  PutStringTreeU32(Stream, static_cast<std::uint32_t>(2 * text.size()));
  std::vector<std::uint8_t> bytes(2 * text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Low byte first, matching ReadChunk: 'A' becomes 41 00.
    bytes[2 * i] = static_cast<std::uint8_t>(text[i]);
    bytes[2 * i + 1] = static_cast<std::uint8_t>(text[i] >> 8);
  }
  Stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

bool TCustomGroveStringTree::ReadChunk(TStream& Stream, int Version, PGroveNode Node, int ChunkType, int ChunkSize) {
  if (ChunkType != GroveCaptionChunk) return TBaseGroveTree::ReadChunk(Stream, Version, Node, ChunkType, ChunkSize);
  // Two bytes a character: an odd size cannot be a caption.
  if (ChunkSize % 2 != 0 || ChunkSize > StreamReadLimit() - Stream.Position())
    RaiseTreeError(u"Stream data corrupt. Unexpected data after node's end position.", 2006);
  // The lower bound of 0 keeps a negative size from turning into a huge unsigned one.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max(ChunkSize, 0)));
  if (!bytes.empty() && Stream.Read(bytes.data(), ChunkSize) != ChunkSize)
    RaiseTreeError(u"Stream data corrupt. Unexpected data after node's end position.", 2006);
  std::u16string text(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  // Goes the same way as an edited text, through OnNewText, so without that handler the caption is
  // read but kept nowhere. An empty chunk passes on an empty text.
  if (Node != RootNode()) SetText(Node, Header()->MainColumn(), text);
  return true;
}

void TCustomGroveStringTree::DefineProperties(TFiler* Filer) {
  TBaseGroveTree::DefineProperties(Filer);
  // Written to the form only when it differs from "Node".
  Filer->DefineProperty(
      "WideDefaultText", [this](TReader& R) { ReadWideDefaultText(R); },
      [this](TWriter& W) { WriteWideDefaultText(W); }, FDefaultText != u"Node");
  // Old forms kept the string options under this name; read, never written.
  Filer->DefineProperty(
      "StringOptions", [this](TReader& R) { ReadOldStringOptions(R); }, nullptr, false);
}

// Sets the field directly, without the repaint that SetDefaultText may request.
void TCustomGroveStringTree::ReadWideDefaultText(TReader& Reader) { FDefaultText = Reader.ReadWideString(); }

void TCustomGroveStringTree::WriteWideDefaultText(TWriter& Writer) { Writer.WriteWideString(FDefaultText); }

void TCustomGroveStringTree::ReadOldStringOptions(TReader& Reader) {
  // A value of another kind is skipped whole, so the reader stands at the next property.
  if (Reader.NextValue() != vaSet) {
    Reader.SkipValue();
    return;
  }
  // Consumes the type marker, after which the set's names follow until an empty one ends them.
  Reader.ReadValue();
  TGVStringOptions options;
  for (std::string name = Reader.ReadStr(); !name.empty(); name = Reader.ReadStr()) {
    // The old names carry the prefix "so"; names other than these two are ignored.
    if (name == "soSaveCaptions") options.Include(toSaveCaptions);
    else if (name == "soShowStaticText") options.Include(toShowStaticText);
  }
  StringTreeOptions()->SetStringOptions(options);
}

void TCustomGroveStringTree::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_SETFONT:
      // The base class handles the message first; the new font is measured afterwards, and then
      // the widths taken in the old font are dropped.
      TBaseGroveTree::WndProc(Message);
      MeasureFontMetrics(reinterpret_cast<HFONT>(Message.WParam));
      ClearWidthCaches();
      return;
    case CM_FONTCHANGED:
      TBaseGroveTree::WndProc(Message);
      MeasureFontMetrics(Font()->Handle());
      ClearWidthCaches();
      return;
    default: TBaseGroveTree::WndProc(Message);
  }
}

// ---------------------------------------------------------------------------------
// The draw tree

void TCustomGroveDrawTree::DoPaintNode(TGVPaintInfo& PaintInfo) {
  if (OnDrawCell) OnDrawCell(this, PaintInfo);
}

// The handler starts from the two margins and may change the value; without one they are the whole
// width. Nothing is cached, so the handler runs on each call.
int TCustomGroveDrawTree::DoGetNodeWidth(PGroveNode Node, TColumnIndex Column, TCanvas* Canvas) {
  int width = 2 * TextMargin();
  if (!Canvas) Canvas = this->Canvas();
  if (OnMeasureCellWidth) OnMeasureCellWidth(this, Canvas, Node, Column, width);
  return width;
}

// HintRect keeps the caller's value unless the handler changes it.
void TCustomGroveDrawTree::DoMeasureHint(PGroveNode Node, TColumnIndex Column, RECT& HintRect) {
  if (OnMeasureHint) OnMeasureHint(this, Node, Column, HintRect);
}

void TCustomGroveDrawTree::DoPaintHint(TCanvas* Canvas, PGroveNode Node, const RECT& R, TColumnIndex Column) {
  if (OnPaintHint) OnPaintHint(this, Canvas, Node, R, Column);
}
