// Node streaming: the chunked node format (docs/formats.md, "Tree node streams"), written
// and read back. The reader takes bytes from other programs (the clipboard, drags), so each
// count and size is measured against the bytes of the chunk that encloses it before anything
// is made or read.
#include <array>
#include <cstring>

#include "grove/GroveTrees.h"
#include "platform/core/ScopeGuard.h"

namespace {

constexpr std::array<std::uint8_t, 12> GroveStreamHeader{0x45, 0x20, 0x56, 0x00, 0x54, 0x00,
                                                         0x02, 0x00, 0x20, 0x00, 0x46, 0x20};
constexpr int GroveStreamVersion = 2;
constexpr std::int32_t GroveAnchorChunk = 1, GroveBaseChunk = 2, GroveUserChunk = 4;
constexpr std::int64_t GroveChunkHeaderSize = 8;
// Written without these: they describe work in progress, not the node.
constexpr std::uint16_t GroveStreamStateMask =
    nsChecking | nsCutOrCopy | nsDeleting | nsInitialUserData | nsHeightMeasured;
// Never taken from a stream: besides the above, the tree's own bookkeeping.
constexpr std::uint16_t GroveStreamForeignStates = GroveStreamStateMask | nsClearing | nsAllChildrenHidden;
// Deeper nesting is refused, so a hostile stream cannot exhaust the stack of the reader's
// recursion (nor of the tree's walks afterwards).
constexpr int GroveMaxStreamDepth = 2000;

void PutU32(TStream& Stream, std::uint32_t V) {
  const std::uint8_t b[4] = {static_cast<std::uint8_t>(V), static_cast<std::uint8_t>(V >> 8),
                             static_cast<std::uint8_t>(V >> 16), static_cast<std::uint8_t>(V >> 24)};
  Stream.WriteBuffer(b, 4);
}

std::uint32_t U32At(const std::uint8_t* P) {
  return static_cast<std::uint32_t>(P[0]) | static_cast<std::uint32_t>(P[1]) << 8 |
      static_cast<std::uint32_t>(P[2]) << 16 | static_cast<std::uint32_t>(P[3]) << 24;
}

// The base chunk's fixed fields by version.
std::int64_t BaseFieldSize(int Version) { return Version >= 2 ? 17 : 12; }

[[noreturn]] void RaiseNodeCorrupt() {
  RaiseTreeError(u"Stream data corrupt. Unexpected data after node's end position.", 2006);
}

[[noreturn]] void RaiseAnchorMissing() {
  RaiseTreeError(u"Stream data corrupt. A node's anchor chunk is missing.", 2005);
}

// Reads exactly Count bytes that the caller has checked lie before the limit.
void ReadChecked(TStream& Stream, void* Buffer, std::int64_t Count) {
  if (Stream.Read(Buffer, Count) != Count) RaiseNodeCorrupt();
}

// Writes the size of the chunk that starts at Start (everything after its header) and
// returns to the current position.
void PatchChunkSize(TStream& Stream, std::int64_t Start) {
  const std::int64_t end = Stream.Position();
  Stream.SetPosition(Start + 4);
  PutU32(Stream, static_cast<std::uint32_t>(end - Start - GroveChunkHeaderSize));
  Stream.SetPosition(end);
}

}  // namespace

// ---------------------------------------------------------------------------------
// Writing

void TBaseGroveTree::SaveToStream(TStream& Stream, PGroveNode Node) {
  TOperation operation(this);
  Stream.WriteBuffer(GroveStreamHeader.data(), GroveStreamHeader.size());
  if (Node && Node != FRoot) {
    PutU32(Stream, 1);
    WriteNode(Stream, Node);
    return;
  }
  PutU32(Stream, FRoot->ChildCount);
  for (PGroveNode run = FRoot->FirstChild; run; run = run->NextSibling) WriteNode(Stream, run);
}

void TBaseGroveTree::WriteNode(TStream& Stream, PGroveNode Node) {
  if (FOptions->MiscOptions().Contains(toInitOnSave)) {
    if (!(Node->States & nsInitialized)) InitializeNode(Node);
    if ((Node->States & nsHasChildren) && Node->ChildCount == 0) InitChildren(Node);
  }
  const std::int64_t start = Stream.Position();
  PutU32(Stream, GroveAnchorChunk);
  PutU32(Stream, 0);
  WriteChunks(Stream, Node);
  PatchChunkSize(Stream, start);
}

void TBaseGroveTree::WriteChunks(TStream& Stream, PGroveNode Node) {
  // Children of a node never initialised are not written (they would be made anew on demand),
  // so its count is 0: a count without the children could not be read back.
  const bool withChildren = (Node->States & nsInitialized) != 0;
  const std::int64_t baseStart = Stream.Position();
  PutU32(Stream, GroveBaseChunk);
  PutU32(Stream, 0);
  PutU32(Stream, withChildren ? Node->ChildCount : 0);
  PutU32(Stream, Node->NodeHeight);
  const std::uint16_t states = static_cast<std::uint16_t>(Node->States & ~GroveStreamStateMask);
  const std::uint8_t fields[9] = {static_cast<std::uint8_t>(states),
                                  static_cast<std::uint8_t>(states >> 8),
                                  Node->Align,
                                  static_cast<std::uint8_t>(Node->CheckState),
                                  static_cast<std::uint8_t>(Node->CheckType),
                                  0,
                                  0,
                                  0,
                                  0};
  Stream.WriteBuffer(fields, sizeof fields);
  if (withChildren)
    for (PGroveNode run = Node->FirstChild; run; run = run->NextSibling) WriteNode(Stream, run);
  PatchChunkSize(Stream, baseStart);

  const std::int64_t userStart = Stream.Position();
  PutU32(Stream, GroveUserChunk);
  PutU32(Stream, 0);
  DoSaveNode(Node == FRoot ? nullptr : Node, &Stream);
  if (Stream.Position() == userStart + GroveChunkHeaderSize) {
    Stream.SetSize(userStart);
    Stream.SetPosition(userStart);
  } else {
    PatchChunkSize(Stream, userStart);
  }
}

// ---------------------------------------------------------------------------------
// Reading

void TBaseGroveTree::LoadFromFile(const std::string& FileName) {
  TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(stream);
}

void TBaseGroveTree::LoadFromStream(TStream& Stream) {
  TOperation operation(this);
  if (FOptions->MiscOptions().Contains(toReadOnly)) return;
  Clear();
  std::array<std::uint8_t, 12> header{};
  if (Stream.Read(header.data(), header.size()) < static_cast<std::int64_t>(header.size()))
    RaiseTreeError(u"Unable to load tree structure, not enough data available.", 2004);
  if (std::memcmp(header.data(), GroveStreamHeader.data(), 6) != 0 || header[10] != 0x46 || header[11] != 0x20)
    RaiseTreeError(u"Unable to load tree structure, the format is wrong.", 2002);
  const int version = header[6] | header[7] << 8;
  if (version > GroveStreamVersion) RaiseTreeError(u"Unable to load tree structure, the version is unknown.", 2003);
  {
    TGroveUpdateBracket bracket(this);
    InterruptValidation();
    // The positions change whatever happens below; the bracket's end rebuilds them.
    auto invalidate = core::OnScopeExit([this] { InvalidateCache(); });
    const std::int64_t end = Stream.Size();
    std::uint64_t count = UINT64_MAX;
    if (version >= 2) {
      std::uint8_t b[4];
      if (Stream.Read(b, 4) != 4) RaiseTreeError(u"Unable to load tree structure, not enough data available.", 2004);
      count = U32At(b);
    }
    for (; count > 0 && Stream.Position() < end; --count) {
      // No anchor where a node should start: nothing is made for it.
      if (end - Stream.Position() < GroveChunkHeaderSize) RaiseAnchorMissing();
      std::uint8_t type[4];
      ReadChecked(Stream, type, 4);
      Stream.Seek(-4, soFromCurrent);
      if (static_cast<std::int32_t>(U32At(type)) != GroveAnchorChunk) RaiseAnchorMissing();
      PGroveNode node = MakeNewNode();
      InsertNodeAt(node, FRoot, amAddChildLast);
      FReadLimit = end;
      ReadNodeIntoTree(Stream, version, node);
    }
  }
  if (OnNodeCopied) OnNodeCopied(this, nullptr);
}

void TBaseGroveTree::ReadNodeIntoTree(TStream& Stream, int Version, PGroveNode Node) {
  // The nodes that arrive selected are added to the selection at once as the base chunk is
  // read (nsSelected never stands on a node outside the selection array), so there is
  // nothing left to repair here, even after an error.
  ReadNodeWithin(Stream, Version, Node, FReadLimit > 0 ? FReadLimit : Stream.Size());
}

void TBaseGroveTree::ReadNode(TStream& Stream, int Version, PGroveNode Node) {
  TOperation operation(this);
  // The worker must not walk nodes whose states and heights change under it.
  InterruptValidation();
  InvalidateCache();
  ReadNodeWithin(Stream, Version, Node, Stream.Size());
}

void TBaseGroveTree::ReadNodeWithin(TStream& Stream, int Version, PGroveNode Node, std::int64_t Limit) {
  if (FReadDepth >= GroveMaxStreamDepth) RaiseNodeCorrupt();
  ++FReadDepth;
  const std::int64_t outerLimit = FReadLimit;
  auto restore = core::OnScopeExit([this, outerLimit] {
    --FReadDepth;
    FReadLimit = outerLimit;
  });
  std::uint8_t head[8];
  if (Limit - Stream.Position() < GroveChunkHeaderSize) RaiseAnchorMissing();
  ReadChecked(Stream, head, 8);
  if (static_cast<std::int32_t>(U32At(head)) != GroveAnchorChunk) RaiseAnchorMissing();
  const std::int64_t anchorSize = U32At(head + 4);
  if (anchorSize > Limit - Stream.Position()) RaiseNodeCorrupt();
  const std::int64_t anchorEnd = Stream.Position() + anchorSize;
  while (Stream.Position() < anchorEnd) {
    if (anchorEnd - Stream.Position() < GroveChunkHeaderSize) RaiseNodeCorrupt();
    ReadChecked(Stream, head, 8);
    const std::int32_t type = static_cast<std::int32_t>(U32At(head));
    const std::int64_t size = U32At(head + 4);
    if (size > anchorEnd - Stream.Position() || size > INT32_MAX) RaiseNodeCorrupt();
    const std::int64_t chunkEnd = Stream.Position() + size;
    FReadLimit = chunkEnd;
    ReadChunk(Stream, Version, Node, type, static_cast<int>(size));
    FReadLimit = anchorEnd;
    // A handler that read less leaves the rest of its chunk unread; one that read past it
    // has taken bytes of the next chunk.
    if (Stream.Position() > chunkEnd) RaiseNodeCorrupt();
    Stream.SetPosition(chunkEnd);
  }
  if (Stream.Position() != anchorEnd) RaiseNodeCorrupt();
}

bool TBaseGroveTree::ReadChunk(TStream& Stream, int Version, PGroveNode Node, int ChunkType, int ChunkSize) {
  const std::int64_t chunkEnd = Stream.Position() + ChunkSize;
  switch (ChunkType) {
    case GroveBaseChunk: {
      const std::int64_t fieldSize = BaseFieldSize(Version);
      if (ChunkSize < fieldSize) RaiseNodeCorrupt();
      std::uint8_t b[17] = {};
      ReadChecked(Stream, b, fieldSize);
      const std::uint32_t childCount = U32At(b);
      const std::uint32_t height = U32At(b + 4);
      std::uint16_t states;
      std::uint8_t align, checkState, checkType;
      if (Version >= 2) {
        states = static_cast<std::uint16_t>(b[8] | b[9] << 8);
        align = b[10];
        checkState = b[11];
        checkType = b[12];
      } else {
        // An 8-bit state: its top bit marked selection then; every such node is shown.
        states = b[8];
        if (states & 0x80) states |= nsSelected;
        else states |= nsVisible;
        align = b[9];
        checkState = b[10];
        checkType = b[11];
      }
      // Each child needs at least its anchor header and a base chunk.
      const std::int64_t childMinimum = 2 * GroveChunkHeaderSize + fieldSize;
      if (static_cast<std::int64_t>(childCount) > (chunkEnd - Stream.Position()) / childMinimum) RaiseNodeCorrupt();
      if (Node == FRoot) {
        for (std::uint32_t i = 0; i < childCount; ++i) {
          PGroveNode child = MakeNewNode();
          InsertNodeAt(child, Node, amAddChildLast);
          ReadNodeWithin(Stream, Version, child, chunkEnd);
        }
        return true;
      }
      ApplyStoredNodeFields(Node, states, height, align, checkState, checkType);
      // Also after an error in a child: the node keeps what it got and stays consistent.
      auto settle = core::OnScopeExit([this, Node] {
        if (Node->ChildCount == 0) Node->States &= static_cast<std::uint16_t>(~nsExpanded);
        else UpdateChildrenHidden(Node);
      });
      for (std::uint32_t i = 0; i < childCount; ++i) {
        PGroveNode child = MakeNewNode();
        InsertNodeAt(child, Node, amAddChildLast);
        ReadNodeWithin(Stream, Version, child, chunkEnd);
      }
      return true;
    }
    case GroveUserChunk:
      if (ChunkSize > 0) {
        const std::int64_t start = Stream.Position();
        DoLoadNode(Node == FRoot ? nullptr : Node, &Stream);
        return Stream.Position() != start;
      }
      return true;
    default: Stream.SetPosition(chunkEnd); return false;
  }
}

void TBaseGroveTree::ApplyStoredNodeFields(PGroveNode Node, std::uint16_t States, std::uint32_t Height,
                                           std::uint8_t Align, std::uint8_t CheckState, std::uint8_t CheckType) {
  // The node is a fresh leaf already counted as its parent's child: take its old share of
  // the parent's height and the visible count out, change it, and put the new share in.
  PGroveNode parent = Node->Parent;
  auto shown = [&] { return (Node->States & nsVisible) && (parent->States & nsExpanded); };
  if (shown()) AdjustTotalHeight(parent, -static_cast<std::int64_t>(Node->TotalHeight), true);
  if (IsFullyVisible(Node)) --FVisibleCount;
  const bool selected = (States & nsSelected) != 0;
  Node->States = static_cast<std::uint16_t>(States & ~(GroveStreamForeignStates | nsSelected));
  Node->NodeHeight = static_cast<std::uint16_t>(std::min<std::uint32_t>(Height, UINT16_MAX));
  Node->TotalHeight = Node->NodeHeight;
  Node->Align = Align;
  Node->CheckState = CheckState <= csMixedPressed ? static_cast<TCheckState>(CheckState) : csUncheckedNormal;
  Node->CheckType = CheckType <= ctButton ? static_cast<TCheckType>(CheckType) : ctNone;
  if (shown()) AdjustTotalHeight(parent, Node->TotalHeight, true);
  if (IsFullyVisible(Node)) ++FVisibleCount;
  if (parent != FRoot && (Node->States & nsVisible)) parent->States &= static_cast<std::uint16_t>(~nsAllChildrenHidden);
  // A single-selection tree takes no stored selection.
  if (selected && FOptions->SelectionOptions().Contains(toMultiSelect)) InternalAddToSelection(Node, true);
}

void TBaseGroveTree::SkipNode(TStream& Stream) {
  std::uint8_t head[8];
  if (Stream.Read(head, 8) != 8 || static_cast<std::int32_t>(U32At(head)) != GroveAnchorChunk) RaiseAnchorMissing();
  const std::int64_t size = U32At(head + 4);
  if (size > Stream.Size() - Stream.Position()) RaiseNodeCorrupt();
  Stream.Seek(size, soFromCurrent);
}
