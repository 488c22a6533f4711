// Opens arbitrary bytes as a container and walks its directory and the pages of
// every file. Damage must end in an exception of ours, never in a crash.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "db/storage/ESFSEngine.h"
#include "platform/rtl/SysUtils.h"

namespace {

std::string ScratchName() {
  static std::string name = "/tmp/fuzz_container_" + std::to_string(getpid()) + ".cnt";
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size < 1 || Size > (1 << 20)) return 0;
  // First byte picks the password; the rest is the logical container. The header
  // checksum is made right so the fuzzer gets past it.
  std::string body(reinterpret_cast<const char*>(Data + 1), Size - 1);
  if (body.size() >= 256) {
    std::memcpy(body.data(), "AASFSSGN", 8);
    TESFSHeader h;
    std::memcpy(&h, body.data(), sizeof h);
    std::uint32_t sum = TPageFileManager::HeaderChecksumOf(h);
    std::memcpy(body.data() + 8, &sum, 4);
  }
  TESFSPartHeader part;
  BuildPartHeader(part, 2147483647LL, "");
  std::string file(reinterpret_cast<const char*>(part.Bytes), sizeof part.Bytes);
  file += body;
  FILE* f = std::fopen(ScratchName().c_str(), "wb");
  if (!f) return 0;
  std::fwrite(file.data(), 1, file.size(), f);
  std::fclose(f);

  std::string password = (Data[0] & 1) ? "fuzz" : "";
  try {
    TPageFileManager pfm(ScratchName(), 0, password, "", "", (Data[0] & 2) != 0, 2048, 2, -1);
    TFreeSpaceManager fsm(pfm);
    TDIRManager dir(pfm, fsm);
    TUserFilePageMapManager ufm(pfm, fsm);
    TESFSSearchRec rec;
    for (std::int32_t r = dir.FindFirst("\\*.*", 0x1E, rec); r == 0; r = dir.FindNext(rec)) {
    }
    dir.FindClose(rec);
    for (std::int32_t i = 0; i < dir.ItemCount(); ++i) {
      TDIRItem item;
      dir.ReadItem(i, item);
      std::string path;
      dir.GetFullPath(i, path);
      dir.FindPath(path);
      if (item.Deleted || item.IsDirectory || item.FirstMapPageNo == -1) continue;
      try {
        TIntegerArray pages(0, 10, 100);
        const std::int64_t size = item.Size;
        std::int64_t n = std::min<std::int64_t>(size, 1 << 20);
        if (!ufm.GetPageList(item, false, pages, n, 0)) continue;
        TESFSPage page;
        pfm.InitPage(page);
        for (std::int32_t k = 0; k < pages.Count && k < 64; ++k) pfm.ReadPage(page, pages.Items[k], false, "", -1);
      } catch (const Exception&) {
      }
    }
  } catch (const Exception&) {
  }
  return 0;
}
