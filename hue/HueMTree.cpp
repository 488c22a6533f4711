// THueMTree: adding and deleting nodes and streaming the tree's shape, leaving each node's data to
// the owner's events.
#include "hue/HueMTree.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/core/ScopeGuard.h"

namespace {

void WriteInt32(TStream& Stream, std::int32_t Value) {
  auto v = static_cast<std::uint32_t>(Value);
  const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                                 static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
  Stream.WriteBuffer(bytes, 4);
}

std::int32_t ReadInt32(TStream& Stream) {
  std::uint8_t b[4];
  Stream.ReadBuffer(b, 4);
  return static_cast<std::int32_t>(std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
                                   std::uint32_t(b[3]) << 24);
}

}  // namespace

THueMTree::THueMTree() : FRoot(std::make_unique<THueMTreeItem>()) {}

THueMTree::~THueMTree() { Clear(); }

THueMTreeItem* THueMTree::AddItem(THueMTreeItem* Parent, void* Data) {
  if (Parent == nullptr) Parent = FRoot.get();
  auto node = std::make_unique<THueMTreeItem>();
  node->Parent = Parent;
  node->Data = Data;
  Parent->Children->Add(node.get());
  ++FCount;
  return node.release();  // owned by the tree through its parent's child list
}

void THueMTree::DeleteItem(THueMTreeItem* Item) {
  if (Item == nullptr) return;
  if (Item == FRoot.get()) {
    Clear();
    return;
  }
  // Post-order without recursion, so a deep tree cannot exhaust the stack.
  THueMTreeItem* node = Item;
  for (;;) {
    if (node->Children->Count() > 0) {
      node = node->Child(0);
      continue;
    }
    THueMTreeItem* parent = node->Parent;
    if (parent) parent->Children->Remove(node);
    std::unique_ptr<THueMTreeItem> owned(node);
    --FCount;
    DoItemDelete(node, node->Data);
    if (node == Item) break;
    node = parent;
  }
}

void THueMTree::Clear() {
  while (FRoot->Children->Count() > 0) DeleteItem(FRoot->Child(0));
}

void THueMTree::SaveToStream(TStream& Stream) { SaveSubTreeToStream(FRoot.get(), Stream); }

void THueMTree::LoadFromStream(TStream& Stream) { LoadSubTreeFromStream(FRoot.get(), Stream); }

void THueMTree::SaveSubTreeToStream(THueMTreeItem* Item, TStream& Stream) {
  if (Item == nullptr) Item = FRoot.get();
  auto writeNode = [&](THueMTreeItem* node) {
    WriteInt32(Stream, node->Children->Count());
    if (node != FRoot.get()) DoItemSave(node, Stream);
  };
  std::vector<std::pair<THueMTreeItem*, int>> stack;
  writeNode(Item);
  stack.emplace_back(Item, 0);
  while (!stack.empty()) {
    auto& [node, next] = stack.back();
    if (next < node->Children->Count()) {
      THueMTreeItem* child = node->Child(next++);
      writeNode(child);
      stack.emplace_back(child, 0);
    } else {
      stack.pop_back();
    }
  }
}

void THueMTree::LoadSubTreeFromStream(THueMTreeItem* Item, TStream& Stream) {
  if (Item == nullptr) Item = FRoot.get();
  const int before = Item->Children->Count();
  // Children announced but not read yet; each needs at least its own 4-byte count,
  // so the total is bounded by what is left of the stream.
  std::int64_t pending = 0;
  auto readNode = [&](THueMTreeItem* node) {
    std::int32_t count = ReadInt32(Stream);
    std::int64_t left = Stream.Size() - Stream.Position();
    if (count < 0 || (pending + count) * 4 > left) throw EReadError("Stream read error");
    pending += count;
    if (node != FRoot.get()) DoItemLoad(node, Stream);
    return count;
  };
  // A stream that fails part way adds nothing: the children read so far go again.
  auto undo = core::OnScopeFailure([&] {
    while (Item->Children->Count() > before) DeleteItem(Item->Child(Item->Children->Count() - 1));
  });
  std::vector<std::pair<THueMTreeItem*, std::int32_t>> stack;  // node, children still to read
  stack.emplace_back(Item, readNode(Item));
  while (!stack.empty()) {
    auto& [node, left] = stack.back();
    if (left == 0) {
      stack.pop_back();
      continue;
    }
    --left;
    --pending;
    THueMTreeItem* child = AddItem(node, nullptr);
    std::int32_t count = readNode(child);
    stack.emplace_back(child, count);
  }
}

void THueMTree::DoItemSave(THueMTreeItem* Item, TStream& Stream) {
  if (OnItemSave) OnItemSave(this, Item, Stream);
}

void THueMTree::DoItemLoad(THueMTreeItem* Item, TStream& Stream) {
  if (OnItemLoad) OnItemLoad(this, Item, Stream);
}

void THueMTree::DoItemDelete(THueMTreeItem* Item, void* Data) {
  if (OnItemDelete) OnItemDelete(this, Item, Data);
}
