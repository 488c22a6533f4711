// Arbitrary bytes as a dropped or pasted "Grove Tree Data" block (the first byte picks the
// target and the attach mode): inserted or refused with the tree's own error, never read
// past the block, the counters agreeing with the nodes afterwards. The same bytes as a
// "Grove Tree Reference" never name a tree.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "grove/GroveTrees.h"
#include "tests/fuzz/FuzzGroveTree.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size < 1) return 0;
  TGroveStringTree tree(nullptr);
  tree.TreeOptions()->SetSelectionOptions({toMultiSelect});
  tree.OnLoadNode = [](TBaseGroveTree*, PGroveNode, TStream* S) {
    char b[3];
    S->Read(b, sizeof b);
  };
  tree.SetRootNodeCount(3);
  const TGVNodeAttachMode mode = static_cast<TGVNodeAttachMode>(Data[0] % 5);
  PGroveNode target = (Data[0] / 5) % 2 ? tree.GetFirst() : nullptr;
  const std::string block(reinterpret_cast<const char*>(Data + 1), Size - 1);
  IDataObject* data = CreateBlockDataObject({{CF_GROVETREE, block}, {CF_GROVETREE_REF, block}});
  try {
    tree.ProcessOLEData(nullptr, data, target, mode, false);
  } catch (const EGroveTreeError&) {
  }
  if (TBaseGroveTree::GetTreeFromDataObject(data)) std::abort();
  data->Release();
  fuzzgrove::Walk(tree.RootNode());
  for (PGroveNode n : tree.GetSelectionArray())
    if (!(n->States & nsSelected)) std::abort();
  return 0;
}
