// The explorer tree's node storage and its state snapshot and named views read back from a stream: every length and count is
// checked against the bytes left, so a bad stream ends in EReadError and nothing else.
#include <cstddef>
#include <cstdint>
#include <string>

#include "shell/GroveExplorerTree.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TStringStream stream(std::string(reinterpret_cast<const char*>(data), size));
  GroveExplorerTree::TRootNodeStorage storage;
  try {
    storage.LoadFromStream(stream, 3, true);
    // What was read writes again.
    TStringStream out("");
    storage.SaveToStream(out, 3, true);
  } catch (const EReadError&) {
  }
  TStringStream again(std::string(reinterpret_cast<const char*>(data), size));
  GroveExplorerTree::TGvePersistent snapshot;
  try {
    snapshot.LoadFromStream(again, 3, true);
  } catch (const EReadError&) {
  }
  TStringStream views(std::string(reinterpret_cast<const char*>(data), size));
  GroveExplorerTree::TGlobalViewManager manager;
  try {
    manager.LoadFromStream(views, 3, true);
  } catch (const EReadError&) {
  }
  return 0;
}
