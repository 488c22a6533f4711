// Arbitrary bytes as a node stream, loaded into a string tree with multi-selection and a
// user-data reader: either loaded or refused with the tree's own error (the nodes read before
// it stay). Either way the counters agree with the nodes, and what is there saves and loads
// again into the same stream.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "grove/GroveTrees.h"
#include "tests/fuzz/FuzzGroveTree.h"

namespace {

std::string Save(TBaseGroveTree& T) {
  TMemoryStream s;
  T.SaveToStream(s);
  return std::string(static_cast<const char*>(s.Memory()), static_cast<std::size_t>(s.Size()));
}

std::unique_ptr<TGroveStringTree> MakeTree() {
  auto tree = std::make_unique<TGroveStringTree>(nullptr);
  auto texts = std::make_shared<std::map<PGroveNode, std::u16string>>();
  tree->OnGetText = [texts](TBaseGroveTree*, PGroveNode Node, TColumnIndex, TVSTTextType, std::u16string& Text) {
    auto it = texts->find(Node);
    if (it != texts->end()) Text = it->second;
  };
  tree->OnNewText = [texts](TBaseGroveTree*, PGroveNode Node, TColumnIndex, const std::u16string& Text) {
    (*texts)[Node] = Text;
  };
  tree->OnLoadNode = [](TBaseGroveTree*, PGroveNode, TStream* S) {
    char b[3];
    S->Read(b, sizeof b);
  };
  tree->TreeOptions()->SetSelectionOptions({toMultiSelect});
  // Empty captions are not saved: a node without one must read back as empty, not "Node".
  tree->SetDefaultText(u"");
  return tree;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  auto tree = MakeTree();
  TStringStream in(std::string(reinterpret_cast<const char*>(Data), Size));
  try {
    tree->LoadFromStream(in);
  } catch (const EGroveTreeError&) {
  }
  fuzzgrove::Walk(tree->RootNode());
  for (PGroveNode n : tree->GetSelectionArray())
    if (!(n->States & nsSelected)) std::abort();
  // No handler writes user data, so a second tree loaded from the saved stream saves it again.
  const std::string saved = Save(*tree);
  auto again = MakeTree();
  TStringStream second(saved);
  again->LoadFromStream(second);  // an error here escapes and is reported
  if (Save(*again) != saved) std::abort();
  return 0;
}
