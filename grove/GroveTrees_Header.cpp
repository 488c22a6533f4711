// The tree's header: properties and their effects, the spring rule and the
// column-layout stream (".hdr") with its staged, checked reading.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "grove/GroveTrees.h"
#include "platform/core/ScopeGuard.h"

namespace {

// The header as a layout stream describes it, read whole before anything is applied.
struct THdrColumnRecord {
  std::u16string Text, Hint;
  std::int32_t Width = 0, MinWidth = 0, MaxWidth = 0, ImageIndex = 0, Margin = 0, Spacing = 0, Tag = 0;
  TGroveTreeColumnStyle Style = vsText;
  TGVHeaderColumnLayout Layout = blGlyphLeft;
  TBiDiMode BiDiMode = bdLeftToRight;
  TGVColumnOptions Options;
  // False when the stream's version is too old for the field: tag and alignment need version 1,
  // the colour version 2. LoadFromStream then leaves the new column's own value alone.
  bool HasTag = false, HasAlignment = false, HasColor = false;
  TAlignment Alignment = taLeftJustify;
  TColor Color = clWindow;
};

struct THdrRecord {
  // Stays -1 for a stream that starts directly with the column count.
  int Version = -1;
  std::vector<THdrColumnRecord> Columns;
  // Maps a display position to a column index: a first entry of 2 puts column 2 leftmost.
  std::vector<TColumnIndex> PositionMap;
  std::int32_t AutoSizeIndex = 0, Height = 0;
  TColor Background = clBtnFace, FontColor = clWindowText;
  std::int32_t FontHeight = 0;
  TGVHeaderOptions Options;
  TGVHeaderStyle Style = hsThickButtons;
  std::string FontName;
  TFontPitch FontPitch = fpDefault;
  std::uint8_t FontStyle = 0;
  bool HasSortFields = false;
  std::int32_t MainColumn = -1, SortColumn = -1;
  TSortDirection SortDirection = sdAscending;
};

// Reads little-endian values and keeps its own count of the bytes left, so that a length is
// checked before memory is reserved for it. Every refusal ends in an EReadError.
class THdrReader {
public:
  explicit THdrReader(TStream& S) : FStream(S) {
    std::int64_t pos = S.Position(), size = S.Size();
    FLeft = size > pos ? size - pos : 0;
  }
  std::int32_t Int() {
    std::uint8_t b[4];
    Bytes(b, 4);
    // The top byte is shifted as unsigned, because shifting a value of 128 or more into the sign
    // bit of an int could overflow. Bytes 1, 2, 0, 0 give 1 + 2 * 256 = 513.
    return static_cast<std::int32_t>(b[0] | (b[1] << 8) | (b[2] << 16) | (std::uint32_t{b[3]} << 24));
  }
  // Enumerations are read back from their low byte and must fit their type.
  std::uint8_t Enum(std::uint8_t Highest) {
    // The upper three bytes are dropped, so 0x102 reads as 2, while a stored -1 becomes 255 and is
    // refused if the type ends lower.
    auto v = static_cast<std::uint8_t>(Int() & 0xFF);
    if (v > Highest) Fail();
    return v;
  }
  // A length the rest of the stream can hold, in units of UnitSize bytes.
  std::int32_t Length(int UnitSize) {
    std::int32_t n = Int();
    // FLeft no longer includes the four bytes of the length itself. The product is formed in 64
    // bits, so a huge n cannot wrap around and pass.
    if (n < 0 || static_cast<std::int64_t>(n) * UnitSize > FLeft) Fail();
    return n;
  }
  // The stored length counts 16-bit units, not bytes or characters; a surrogate pair counts as
  // two.
  std::u16string WideText() {
    std::int32_t n = Length(2);
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(n) * 2);
    Bytes(raw.data(), raw.size());
    std::u16string s(static_cast<std::size_t>(n), u'\0');
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char16_t>(raw[2 * i] | (raw[2 * i + 1] << 8));
    return s;
  }
  std::string Text() {
    std::int32_t n = Length(1);
    std::string s(static_cast<std::size_t>(n), '\0');
    Bytes(s.data(), s.size());
    return s;
  }
  // Steps back over the integer just read. FLeft has to be given the same four bytes, or later
  // length checks would refuse good data.
  void Unread4() {
    FStream.Seek(-4, soFromCurrent);
    FLeft += 4;
  }
  [[noreturn]] static void Fail() { throw EReadError("Stream read error"); }

private:
  void Bytes(void* Buffer, std::size_t Count) {
    // Checked before reading, so FLeft cannot become negative.
    if (static_cast<std::int64_t>(Count) > FLeft) Fail();
    FStream.ReadBuffer(Buffer, static_cast<std::int64_t>(Count));
    FLeft -= static_cast<std::int64_t>(Count);
  }
  TStream& FStream;
  std::int64_t FLeft;
};

// Parses the whole header without touching any TGVHeader, so a bad stream throws before anything
// is changed. The order of the reads must match TGVHeader::SaveToStream and
// TGroveTreeColumn::SaveToStream.
THdrRecord ReadHdrRecord(TStream& Stream) {
  THdrReader r(Stream);
  THdrRecord h;
  std::int32_t first = r.Int();
  // A count is not negative, so a negative first value marks a stream with a version number after
  // it. Otherwise the value is the count itself and is put back to be read again.
  if (first < 0) {
    h.Version = r.Int();
    if (h.Version < 0 || h.Version > 3) THdrReader::Fail();
  } else {
    r.Unread4();
  }
  // Each column record takes at least 44 bytes, so the count is checked against them.
  std::int32_t n = r.Int();
  // Zero or less means no columns, and no position map follows. Otherwise the count is put back,
  // because Length reads it again together with its check.
  if (n > 0) {
    r.Unread4();
    n = r.Length(44);
    h.Columns.resize(static_cast<std::size_t>(n));
    for (THdrColumnRecord& c : h.Columns) {
      c.Text = r.WideText();
      c.Hint = r.WideText();
      c.Width = r.Int();
      c.MinWidth = r.Int();
      c.MaxWidth = r.Int();
      c.Style = static_cast<TGroveTreeColumnStyle>(r.Enum(vsOwnerDraw));
      c.ImageIndex = r.Int();
      c.Layout = static_cast<TGVHeaderColumnLayout>(r.Enum(blGlyphBottom));
      c.Margin = r.Int();
      c.Spacing = r.Int();
      c.BiDiMode = static_cast<TBiDiMode>(r.Enum(bdRightToLeftReadingOnly));
      // The bits are first converted according to the stream's version, then cut to the lowest
      // nine.
      c.Options =
          TGVColumnOptions::FromBits(ConvertStoredOptions(static_cast<std::uint32_t>(r.Int()), h.Version) & 0x1FF);
      if (h.Version > 0) {
        c.HasTag = c.HasAlignment = true;
        c.Tag = r.Int();
        c.Alignment = static_cast<TAlignment>(r.Enum(taCenter));
      }
      if (h.Version > 1) {
        c.HasColor = true;
        c.Color = static_cast<TColor>(r.Int());
      }
    }
    h.PositionMap.resize(static_cast<std::size_t>(n));
    std::vector<bool> seen(static_cast<std::size_t>(n), false);
    for (TColumnIndex& entry : h.PositionMap) {
      entry = r.Int();
      // Together with the fixed number of entries this makes the map a permutation. For three
      // columns 2, 0, 1 passes, while 2, 0, 2 fails at the third entry because 2 has been seen.
      if (entry < 0 || entry >= n || seen[static_cast<std::size_t>(entry)]) THdrReader::Fail();
      seen[static_cast<std::size_t>(entry)] = true;
    }
  }
  h.AutoSizeIndex = r.Int();
  h.Background = static_cast<TColor>(r.Int());
  h.Height = r.Int();
  // Bits above the lowest twelve are dropped rather than refused.
  h.Options = TGVHeaderOptions::FromBits(static_cast<std::uint32_t>(r.Int()) & 0xFFF);
  h.Style = static_cast<TGVHeaderStyle>(r.Enum(hsXPStyle));
  h.FontColor = static_cast<TColor>(r.Int());
  h.FontHeight = r.Int();
  h.FontName = r.Text();
  h.FontPitch = static_cast<TFontPitch>(r.Enum(fpFixed));
  h.FontStyle = static_cast<std::uint8_t>(r.Int() & 0x0F);
  if (h.Version > 0) {
    h.HasSortFields = true;
    h.MainColumn = r.Int();
    h.SortColumn = r.Int();
    h.SortDirection = static_cast<TSortDirection>(r.Enum(sdDescending));
  }
  return h;
}

// Writes the low 32 bits, lowest byte first, as THdrReader::Int expects; -1 becomes four bytes of
// 0xFF.
void PutInt(TStream& S, std::int64_t V) {
  auto u = static_cast<std::uint32_t>(V);
  std::uint8_t b[4] = {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8),
                       static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 24)};
  S.WriteBuffer(b, 4);
}

// Counterpart of WideText: the number of 16-bit units, then each unit with its low byte first. An
// empty text is just the four bytes of its zero length.
void PutWide(TStream& S, const std::u16string& T) {
  PutInt(S, static_cast<std::int64_t>(T.size()));
  std::vector<std::uint8_t> raw(T.size() * 2);
  for (std::size_t i = 0; i < T.size(); ++i) {
    raw[2 * i] = static_cast<std::uint8_t>(T[i]);
    raw[2 * i + 1] = static_cast<std::uint8_t>(T[i] >> 8);
  }
  if (!raw.empty()) S.WriteBuffer(raw.data(), static_cast<std::int64_t>(raw.size()));
}

}  // namespace

TGVHeader::TGVHeader(TBaseGroveTree* AOwner) : FOwner(AOwner), FFont(std::make_unique<TFont>()) {
  FColumns.reset(GetColumnsClass());
  // Edits made directly on the font object do not pass through the header's setters; this hook
  // gets the header redrawn for them.
  FFont->OnChange = [this](TObject*) { InvalidateColumn(ColumnNone); };
  FColumnDragImage = std::make_unique<TGVDragImage>(AOwner);
  FColumnDragImage->SetOpacity(140);
  FColumnDragImage->SetImageBias(-50);
}

TGVHeader::~TGVHeader() {
  // Unhooked first, so that a late font change cannot call into a header that is being destroyed.
  FFont->OnChange = nullptr;
  FColumns->ClearColumns();
}

bool TGVHeader::TreeLoading() const { return FOwner->ComponentState().Contains(csLoading); }

// Reports -1 while there are no columns, whatever index FMainColumn still holds.
TColumnIndex TGVHeader::MainColumn() const { return FColumns->Count() > 0 ? FMainColumn : -1; }

void TGVHeader::SetAutoSizeIndex(TColumnIndex Value) {
  if (FAutoSizeIndex == Value) return;
  // The index is stored without a range check; the columns are only resized while hoAutoResize is
  // on.
  FAutoSizeIndex = Value;
  if (FOptions.Contains(hoAutoResize)) FColumns->ApplyAutoSizeRule(ColumnNotFound, false);
}

void TGVHeader::SetBackground(TColor Value) {
  if (FBackground == Value) return;
  FBackground = Value;
  InvalidateColumn(ColumnNone);
}

void TGVHeader::SetFont(const TFont* Value) {
  FFont->Assign(Value);
  // An explicitly set font ends the link to the tree's font. SetParentFont therefore assigns to
  // FFont directly and not through here.
  FParentFont = false;
}

void TGVHeader::SetImages(TCustomImageList* Value) {
  if (FImages == Value) return;
  FImages = Value;
  if (!TreeLoading()) InvalidateColumn(ColumnNone);
}

void TGVHeader::SetHeight(int Value) {
  if (FHeight == Value) return;
  FHeight = Value;
  if (!TreeLoading()) RecalculateHeader();
}

void TGVHeader::SetMainColumn(TColumnIndex Value) {
  // During loading the columns may not exist yet, so the index is stored as given instead of being
  // clamped to them.
  if (TreeLoading()) {
    FMainColumn = Value;
    return;
  }
  Value = std::clamp(Value, 0, FColumns->Count() - 1);
  if (FColumns->Count() == 0) Value = -1;
  if (Value == FMainColumn) return;
  FMainColumn = Value;
  // An edit in the old main column stops; texts measured for it no longer apply.
  FOwner->CancelEditNode();
  FOwner->Invalidate();
}

void TGVHeader::SetOptions(TGVHeaderOptions Value) {
  TGVHeaderOptions old = FOptions;
  // Stored before the calls below, so that they already work with the new options.
  FOptions = Value;
  bool autoResizeChanged = old.Contains(hoAutoResize) != Value.Contains(hoAutoResize);
  if (autoResizeChanged && FColumns->Count() > 0) {
    FColumns->ApplyAutoSizeRule(ColumnNotFound, false);
    if (FOwner->HandleAllocated()) {
      FOwner->UpdateHorizontalScrollBar(false);
      if (Value.Contains(hoAutoResize)) FOwner->Invalidate();
    }
  }
  if (TreeLoading() || !FOwner->HandleAllocated()) return;
  // Showing or hiding the header changes the room left for the rows, so the window frame is
  // recalculated. InvalidateColumn alone would do nothing for a header just hidden.
  if (old.Contains(hoVisible) != Value.Contains(hoVisible)) RecalculateHeader();
  InvalidateColumn(ColumnNone);
  FOwner->Invalidate();
}

void TGVHeader::SetParentFont(bool Value) {
  if (FParentFont == Value) return;
  FParentFont = Value;
  if (Value) FFont->Assign(FOwner->Font());
}

void TGVHeader::SetSortColumn(TColumnIndex Value) {
  if (TreeLoading()) {
    FSortColumn = Value;
    return;
  }
  // The lower limit of -1 stands for no sort column. With three columns, 7 becomes 2 and -5
  // becomes -1.
  Value = std::clamp(Value, -1, FColumns->Count() - 1);
  if (Value == FSortColumn) return;
  // Both the column losing the role and the one gaining it are redrawn. If either is -1,
  // InvalidateColumn redraws the whole header.
  InvalidateColumn(FSortColumn);
  FSortColumn = Value;
  InvalidateColumn(FSortColumn);
  // Inside an update block no sort is started here; only the field and the display change.
  if (FOwner->TreeOptions()->AutoOptions().Contains(toAutoSort) && FOwner->UpdateCount() == 0)
    FOwner->SortTree(FSortColumn, FSortDirection, true);
}

void TGVHeader::SetSortDirection(TSortDirection Value) {
  if (Value == FSortDirection) return;
  FSortDirection = Value;
  InvalidateColumn(ColumnNone);
  if (FOwner->TreeOptions()->AutoOptions().Contains(toAutoSort) && FOwner->UpdateCount() == 0)
    FOwner->SortTree(FSortColumn, FSortDirection, true);
}

void TGVHeader::SetStyle(TGVHeaderStyle Value) {
  if (FStyle == Value) return;
  FStyle = Value;
  if (!TreeLoading()) InvalidateColumn(ColumnNone);
}

void TGVHeader::Assign(const TPersistent* Source) {
  auto* src = dynamic_cast<const TGVHeader*>(Source);
  if (!src) {
    TPersistent::Assign(Source);
    return;
  }
  SetAutoSizeIndex(src->FAutoSizeIndex);
  SetBackground(src->FBackground);
  // The columns must come before the main and sort column, whose setters clamp to the current
  // count. In an empty header a sort column of 2 would end up as -1.
  SetColumns(src->FColumns.get());
  SetFont(src->FFont.get());
  SetHeight(src->FHeight);
  SetMainColumn(src->FMainColumn);
  SetOptions(src->FOptions);
  // Must follow SetFont, which clears the flag. If the source follows its parent, the setter now
  // sees a change and replaces the copied font with that of this header's own tree.
  SetParentFont(src->FParentFont);
  FPopupMenu = src->FPopupMenu;
  SetSortColumn(src->FSortColumn);
  SetSortDirection(src->FSortDirection);
  SetStyle(src->FStyle);
}

// Shares a change of the header's width equally among the coAutoSpring columns. Whole pixels are
// applied and fractions carried over in FSpringRest. The first call, with FLastWidth still 0, only
// records the width.
void TGVHeader::ApplySpringResize() {
  RECT r = FOwner->HeaderRect();
  int width = r.right - r.left;
  if (FLastWidth != 0 && width != FLastWidth) {
    float delta = static_cast<float>(width - FLastWidth);
    int sign = delta > 0 ? 1 : -1;
    float rest = std::fabs(delta);
    int springs = 0;
    for (int i = 0; i < FColumns->Count(); ++i)
      if ((*FColumns)[i]->FOptions.Contains(coAutoSpring)) ++springs;
    if (springs > 0) {
      float share = rest / static_cast<float>(springs);
      for (int i = 0; i < FColumns->Count() && rest >= 0; ++i) {
        TGroveTreeColumn* column = (*FColumns)[i];
        if (!column->FOptions.Contains(coAutoSpring)) continue;
        // Growing from 200 to 207 with two springs gives each a share of 3.5: the width rises by 3
        // and 0.5 is kept. At 208 the share is 0.5, which makes 1.0 with the remainder, so each
        // grows by 1 and keeps 0.
        float part = column->FSpringRest + share;
        if (part >= 1) column->SetWidth(column->FWidth + sign * static_cast<int>(std::trunc(part)));
        column->FSpringRest = part - std::trunc(part);
        rest -= share;
      }
    }
  }
  FLastWidth = width;
}

// Finds the column whose right edge lies near P and records it in FTrackIndex, with its left edge
// in FTrackStart. A miss leaves FTrackIndex at -1.
bool TGVHeader::HitColumnDivider(POINT P) {
  FColumns->FTrackIndex = -1;
  if (FColumns->Count() == 0) return false;
  // Starts at the right end of the last column and moves left by one visible width per step. Going
  // this way, a column of width 0 is met before the neighbour sharing its edge, so it can still be
  // grabbed.
  int x0 = FOwner->OffsetX() + FColumns->ColumnsWidth();
  const std::vector<TColumnIndex>& map = FColumns->PositionMap();
  for (auto it = map.rbegin(); it != map.rend(); ++it) {
    TGroveTreeColumn* column = (*FColumns)[*it];
    if (!column->FOptions.Contains(coVisible)) continue;
    // Both limits are exclusive: for an edge at 100, x from 98 to 104 counts as a hit.
    if (x0 - 3 < P.x && P.x < x0 + 5) {
      // A fixed column ends the search, even if the next edge to the left would also be within
      // reach.
      if (!column->FOptions.Contains(coResizable)) return false;
      FColumns->FTrackIndex = *it;
      FTrackStart = x0 - column->FWidth;
      return true;
    }
    x0 -= column->FWidth;
  }
  return false;
}

void TGVHeader::RecalculateHeader() {
  if (!FOwner->HandleAllocated()) return;
  // The rectangle has to be current before the frame change below makes Windows ask the window for
  // its client area again. SWP_FRAMECHANGED forces that although neither size nor position
  // changes.
  FOwner->UpdateHeaderRect();
  SetWindowPos(FOwner->Handle(), nullptr, 0, 0, 0, 0,
               SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED | SWP_NOOWNERZORDER |
                   SWP_NOSENDCHANGING);
}

// Redraws one column, or from its left edge to the end of the header with ToRightBorder. An index
// outside the columns leaves the rectangle whole, so the entire header is redrawn.
void TGVHeader::InvalidateColumn(TColumnIndex Column, bool ToRightBorder) {
  if (!FOptions.Contains(hoVisible) || !FOwner->HandleAllocated()) return;
  RECT r = FOwner->HeaderRect();
  if (Column >= 0 && Column < FColumns->Count()) {
    TGroveTreeColumn* column = (*FColumns)[Column];
    int left = r.left + column->FLeft + FOwner->OffsetX();
    if (!ToRightBorder) r.right = left + column->FWidth;
    r.left = left;
  }
  // Window coordinates to client coordinates: the header lies above the client origin.
  RECT window;
  GetWindowRect(FOwner->Handle(), &window);
  POINT origin{0, 0};
  ::ClientToScreen(FOwner->Handle(), &origin);
  // RedrawWindow expects client coordinates. With the window's top at 50 and the client origin at
  // 70 on the screen, a header top of 0 becomes -20.
  OffsetRect(&r, window.left - origin.x, window.top - origin.y);
  RedrawWindow(FOwner->Handle(), &r, nullptr,
               RDW_INVALIDATE | RDW_VALIDATE | RDW_NOINTERNALPAINT | RDW_NOERASE | RDW_NOCHILDREN | RDW_FRAME);
}

// Writes the layout that ReadHdrRecord reads back; a change of fields or order here needs the same
// change there, tied to a new version number so that stored layouts stay readable.
void TGVHeader::SaveToStream(TStream& Stream) const {
  // The negative marker tells the reader that a version number follows instead of the column
  // count.
  PutInt(Stream, -1);
  PutInt(Stream, 3);
  int n = FColumns->Count();
  PutInt(Stream, n);
  for (int i = 0; i < n; ++i) (*FColumns)[i]->SaveToStream(Stream);
  // Has no length of its own; the reader expects exactly as many entries as there are columns.
  for (TColumnIndex entry : FColumns->PositionMap()) PutInt(Stream, entry);
  PutInt(Stream, FAutoSizeIndex);
  PutInt(Stream, FBackground);
  PutInt(Stream, FHeight);
  PutInt(Stream, static_cast<std::int64_t>(FOptions.Bits()));
  PutInt(Stream, FStyle);
  PutInt(Stream, FFont->Color());
  PutInt(Stream, FFont->Height());
  std::string name = FFont->Name();
  PutInt(Stream, static_cast<std::int64_t>(name.size()));
  if (!name.empty()) Stream.WriteBuffer(name.data(), static_cast<std::int64_t>(name.size()));
  PutInt(Stream, FFont->Pitch());
  PutInt(Stream, FFont->Style());
  PutInt(Stream, FMainColumn);
  PutInt(Stream, FSortColumn);
  PutInt(Stream, FSortDirection);
}

// Writes the fields unconditionally, including the tag, alignment and colour that the reader
// expects from versions 1 and 2 on. With empty text and hint a record takes 8 + 13 * 4 = 60 bytes;
// each 16-bit unit of text adds two.
void TGroveTreeColumn::SaveToStream(TStream& Stream) const {
  PutWide(Stream, FText);
  PutWide(Stream, FHint);
  PutInt(Stream, FWidth);
  PutInt(Stream, FMinWidth);
  PutInt(Stream, FMaxWidth);
  PutInt(Stream, FStyle);
  PutInt(Stream, FImageIndex);
  PutInt(Stream, FLayout);
  PutInt(Stream, FMargin);
  PutInt(Stream, FSpacing);
  PutInt(Stream, FBiDiMode);
  PutInt(Stream, static_cast<std::int64_t>(FOptions.Bits()));
  PutInt(Stream, FTag);
  PutInt(Stream, FAlignment);
  PutInt(Stream, FColor);
}

// Writes the records alone, without the count and position map that ReadHdrRecord needs.
void TGroveTreeColumns::SaveToStream(TStream& Stream) const {
  for (int i = 0; i < Count(); ++i) (*this)[i]->SaveToStream(Stream);
}

// Works in two stages: the stream is read and checked in full, and only then are the existing
// columns cleared and the values applied.
void TGVHeader::LoadFromStream(TStream& Stream) {
  std::int64_t start = Stream.Position();
  THdrRecord h;
  {
    // A refused stream leaves its position where it was, like the header.
    auto rewind = core::OnScopeFailure([&] { Stream.SetPosition(start); });
    h = ReadHdrRecord(Stream);
  }
  FStates.Include(THeaderState::LoadingColumns);
  TGVHeaderOptions oldOptions = FOptions;
  // With the options empty, SetAutoSizeIndex only stores its value and InvalidateColumn returns at
  // once, so the half-built header is neither resized nor drawn.
  FOptions = {};
  auto endLoading = core::OnScopeExit([this] { FStates.Exclude(THeaderState::LoadingColumns); });
  FColumns->ClearColumns();
  if (!h.Columns.empty()) {
    FColumns->BeginUpdate();
    auto endUpdate = core::OnScopeExit([this] { FColumns->EndUpdate(); });
    for (const THdrColumnRecord& c : h.Columns) {
      TGroveTreeColumn* column = FColumns->AddColumn();
      column->FText = c.Text;
      column->FHint = c.Hint;
      column->SetWidth(c.Width);
      column->SetMinWidth(c.MinWidth);
      column->SetMaxWidth(c.MaxWidth);
      column->SetStyle(c.Style);
      column->SetImageIndex(c.ImageIndex);
      column->SetLayout(c.Layout);
      column->SetMargin(c.Margin);
      column->SetSpacing(c.Spacing);
      column->SetBiDiMode(c.BiDiMode);
      column->SetOptions(c.Options);
      if (c.HasTag) column->SetTag(c.Tag);
      if (c.HasAlignment) column->SetAlignment(c.Alignment);
      if (c.HasColor) column->SetColor(c.Color);
    }
    // Already checked to be a permutation of the column indexes, so it replaces the map as a
    // whole. It has to wait until all columns exist, and the left edges are recomputed because
    // they depend on this order.
    FColumns->FPositionToIndex = h.PositionMap;
    FColumns->RecomputeLeftEdges(true);
  }
  // Values no one chooses: a header taller than the screen hides every row, a caption
  // font of millions of pixels every caption. What is kept is what the next save writes.
  h.Height = std::clamp(h.Height, kLayoutHeightMin, kLayoutHeightMax);
  // A height out of range is replaced by the current one, not clamped. Comparing with both limits
  // avoids negating the value, which would overflow for the lowest 32-bit integer.
  if (h.FontHeight < -kLayoutFontHeightMax || h.FontHeight > kLayoutFontHeightMax) h.FontHeight = FFont->Height();
  SetAutoSizeIndex(h.AutoSizeIndex);
  SetBackground(h.Background);
  SetHeight(h.Height);
  // The old options are put back first, so that SetOptions compares them with the loaded ones and
  // reacts to what really changed. Against the empty set, hiding a visible header would go
  // unnoticed.
  FOptions = oldOptions;
  SetOptions(h.Options);
  SetStyle(h.Style);
  // These go to the font object directly, so unlike SetFont they leave FParentFont as it is.
  FFont->SetColor(h.FontColor);
  FFont->SetHeight(h.FontHeight);
  FFont->SetName(h.FontName);
  FFont->SetPitch(h.FontPitch);
  FFont->SetStyle(h.FontStyle);
  // Applied after the columns are in place, because the setters clamp the indexes to the current
  // count.
  if (h.HasSortFields) {
    SetMainColumn(h.MainColumn);
    SetSortColumn(h.SortColumn);
    SetSortDirection(h.SortDirection);
  }
  // A stream without these fields, or with fewer columns, must not leave them naming
  // columns that are gone.
  if (FSortColumn >= FColumns->Count()) SetSortColumn(-1);
  // Passing the stale index back lets the setter's clamp choose the last column: with two columns
  // left, 4 becomes 1.
  if (FMainColumn >= FColumns->Count()) SetMainColumn(FMainColumn);
}

// Replaces the columns with those of a form's stored collection. The LoadingColumns state is
// removed on leaving the scope, also when reading throws.
void TGVHeader::LoadFormColumns(TReader& Reader) {
  FStates.Include(THeaderState::LoadingColumns);
  auto endLoading = core::OnScopeExit([this] { FStates.Exclude(THeaderState::LoadingColumns); });
  FColumns->ClearColumns();
  Reader.ReadCollection(FColumns.get());
}

void TGVHeader::StoreFormColumns(TWriter& Writer) const { Writer.WriteCollection(FColumns.get()); }
