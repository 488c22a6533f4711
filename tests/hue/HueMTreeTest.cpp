/*
 * Checks the tree's binary stream format, its deletion order and its handling of bad input. The
 * tree leaves node data to callbacks, so the tests install a matching save and load pair that uses
 * one byte per node. Top-level nodes are children of a built-in root that Count leaves out. Round
 * trips go through a string, which lets the tests compare exact bytes and feed damaged ones to the
 * loader.
 */
#include "hue/HueMTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hue_mtree_test {
namespace {

// Node data are small integers written as one byte each.
void UseByteData(THueMTree& tree) {
  // Only the low byte of Data is kept, so test values must stay within 0 to 255. The stream holds
  // no data length, so the load handler must read exactly what this one writes.
  tree.OnItemSave = [](THueMTree*, THueMTreeItem* item, TStream& s) {
    auto b = static_cast<std::uint8_t>(reinterpret_cast<std::intptr_t>(item->Data));
    s.WriteBuffer(&b, 1);
  };
  tree.OnItemLoad = [](THueMTree*, THueMTreeItem* item, TStream& s) {
    std::uint8_t b;
    s.ReadBuffer(&b, 1);
    item->Data = reinterpret_cast<void*>(static_cast<std::intptr_t>(b));
  };
}

void* D(std::intptr_t v) { return reinterpret_cast<void*>(v); }
std::intptr_t V(const THueMTreeItem* item) { return reinterpret_cast<std::intptr_t>(item->Data); }

std::string Saved(THueMTree& tree) {
  TStringStream s;
  tree.SaveToStream(s);
  return s.DataString();
}

// The root contributes only its child count. Each node then writes a four-byte child count, low
// byte first, its data and its children, so an empty tree is four zero bytes.
TEST(HueMTree, StreamLayoutIsPreOrderWithChildCounts) {
  THueMTree tree;
  UseByteData(tree);
  EXPECT_EQ(Saved(tree), std::string(4, '\0'));

  THueMTreeItem* a = tree.AddItem(nullptr, D('A'));
  tree.AddItem(a, D('B'));
  tree.AddItem(a, D('C'));
  EXPECT_EQ(tree.Count(), 3);
  // The length is passed explicitly because the text contains zero bytes, which would otherwise
  // end it early.
  const std::string expected(
      "\1\0\0\0"
      "\2\0\0\0"
      "A"
      "\0\0\0\0"
      "B"
      "\0\0\0\0"
      "C",
      4 + 4 + 1 + 4 + 1 + 4 + 1);
  EXPECT_EQ(Saved(tree), expected);
}

TEST(HueMTree, DeleteReleasesChildrenFirstDeepestFirst) {
  // Declared before the tree so that it outlives the tree, whose handler refers to it.
  std::vector<std::intptr_t> deleted;
  THueMTree tree;
  tree.OnItemDelete = [&](THueMTree*, THueMTreeItem*, void* data) {
    deleted.push_back(reinterpret_cast<std::intptr_t>(data));
  };
  THueMTreeItem* a = tree.AddItem(nullptr, D(1));
  THueMTreeItem* b = tree.AddItem(a, D(2));
  tree.AddItem(b, D(3));
  tree.AddItem(a, D(4));
  THueMTreeItem* e = tree.AddItem(nullptr, D(5));
  tree.DeleteItem(a);
  // Node 3 goes before its parent 2, then sibling 4, and node 1 last, once its subtree is gone.
  EXPECT_EQ(deleted, (std::vector<std::intptr_t>{3, 2, 4, 1}));
  EXPECT_EQ(tree.Count(), 1);
  ASSERT_EQ(tree.Root()->Children->Count(), 1);
  EXPECT_EQ(tree.Root()->Child(0), e);
  // Deleting nullptr has no effect; it does not stand for the root.
  tree.DeleteItem(nullptr);
  EXPECT_EQ(tree.Count(), 1);
}

TEST(HueMTree, LoadAppendsAfterExistingNodes) {
  THueMTree source;
  UseByteData(source);
  THueMTreeItem* x = source.AddItem(nullptr, D(10));
  source.AddItem(x, D(11));
  std::string bytes = Saved(source);

  THueMTree tree;
  UseByteData(tree);
  tree.AddItem(nullptr, D(1));
  TStringStream in(bytes);
  // Loading adds to the existing content: one node plus two loaded ones makes the final count of
  // 3.
  tree.LoadFromStream(in);
  ASSERT_EQ(tree.Root()->Children->Count(), 2);
  EXPECT_EQ(V(tree.Root()->Child(0)), 1);
  THueMTreeItem* loaded = tree.Root()->Child(1);
  EXPECT_EQ(V(loaded), 10);
  EXPECT_EQ(loaded->Parent, tree.Root());
  ASSERT_EQ(loaded->Children->Count(), 1);
  EXPECT_EQ(V(loaded->Child(0)), 11);
  EXPECT_EQ(loaded->Child(0)->Parent, loaded);
  EXPECT_EQ(tree.Count(), 3);
}

TEST(HueMTree, MalformedStreamsRaiseAndAddNothing) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::vector<Case> cases = {
      {"negative count", std::string("\xFF\xFF\xFF\xFF", 4)},
      {"count beyond the data", std::string("\xFF\xFF\xFF\x7F", 4) + std::string(64, '\0')},
      {"truncated count", std::string("\1\0", 2)},
      {"child missing",
       std::string("\2\0\0\0"
                   "\0\0\0\0"
                   "A",
                   9)},
      {"data missing",
       std::string("\1\0\0\0"
                   "\0\0\0\0",
                   8)},
  };
  for (const auto& c : cases) {
    THueMTree tree;
    UseByteData(tree);
    // A node present beforehand shows that a failed load neither attaches partial nodes nor
    // disturbs old ones.
    tree.AddItem(nullptr, D(1));
    TStringStream in(c.bytes);
    EXPECT_THROW(tree.LoadFromStream(in), EReadError) << c.what;
    EXPECT_EQ(tree.Count(), 1) << c.what;
    EXPECT_EQ(tree.Root()->Children->Count(), 1) << c.what;
  }
}

// A chain of 100000 nodes would need as many nested calls if saving, loading or deleting recursed
// per level, which could exhaust the call stack.
TEST(HueMTree, DeepTreesStreamAndDeleteWithoutRecursion) {
  THueMTree tree;
  UseByteData(tree);
  THueMTreeItem* node = nullptr;
  const int depth = 100000;
  // The mask keeps the value within one byte.
  for (int i = 0; i < depth; ++i) node = tree.AddItem(node, D(i & 0x7F));
  std::string bytes = Saved(tree);
  // Four bytes for the root count, then five per node: 500004 in total.
  EXPECT_EQ(bytes.size(), 4u + depth * 5u);

  THueMTree copy;
  UseByteData(copy);
  TStringStream in(bytes);
  copy.LoadFromStream(in);
  EXPECT_EQ(copy.Count(), depth);
  EXPECT_EQ(Saved(copy), bytes);
  copy.Clear();
  EXPECT_EQ(copy.Count(), 0);
}

}  // namespace

}  // namespace hue_mtree_test
