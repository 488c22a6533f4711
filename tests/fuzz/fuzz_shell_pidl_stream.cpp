// ID list stream records and TPIDLList streams read back from a stream.
#include <cstddef>
#include <cstdint>
#include <string>

#include "shell/GrovePIDLTools.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  {
    GrovePIDLTools::TPIDLList list;
    TStringStream stream(bytes);
    list.LoadFromStream(stream);
    // Every list read is whole: measuring and copying it stays inside it.
    for (int i = 0; i < list.Count(); ++i) {
      LPITEMIDLIST copy = list.PIDLManager()->CopyIDList(list.Items(i));
      GrovePIDLTools::TPIDLManager::ItemCount(copy);
      GrovePIDLTools::TPIDLManager::LastItem(copy);
      list.PIDLManager()->FreeIDList(copy);
    }
  }
  TStringStream stream(bytes);
  auto manager = GrovePIDLTools::TPIDLManager::Create();
  try {
    LPITEMIDLIST list = manager->ReadIDList(&stream);
    GrovePIDLTools::TPIDLManager::TruncateLastItem(list);
    manager->FreeIDList(list);
  } catch (const EReadError&) {
  }
  return 0;
}
