// Opens a sound container beside an arbitrary journal entry (read-only and read-write)
// and walks it. Entries with a right hash are made from the input too, so the fuzzer
// reaches the checks on where an image may land. Damage must end in an exception of
// ours, never in a crash or a write outside the container's pages.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "db/storage/ESingleFileSystem.h"
#include "platform/rtl/SysUtils.h"

namespace {

std::string ScratchName() {
  static std::string name = "/tmp/fuzz_page_journal_" + std::to_string(getpid()) + ".cnt";
  return name;
}

std::string Slurp(const std::string& Name) {
  std::string out;
  if (FILE* f = std::fopen(Name.c_str(), "rb")) {
    char buf[65536];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
    std::fclose(f);
  }
  return out;
}

void Spill(const std::string& Name, const std::string& Bytes) {
  if (FILE* f = std::fopen(Name.c_str(), "wb")) {
    std::fwrite(Bytes.data(), 1, Bytes.size(), f);
    std::fclose(f);
  }
}

// A small container with a folder and two files, made once.
const std::string& Pristine() {
  static const std::string bytes = [] {
    {
      TESingleFileSystem s(ScratchName(), ESFS_MODE_CREATE, false, "", "", "", 2048, 2);
      s.ForceDirectories("\\d");
      for (const char* path : {"\\d\\a", "\\b"}) {
        std::string data(5000, 'x');
        std::int32_t h = s.FileOpen(path, ESFS_MODE_CREATE);
        s.FileWrite(h, data.data(), std::int32_t(data.size()));
        s.FileClose(h);
      }
    }
    return Slurp(ScratchName());
  }();
  return bytes;
}

void Walk(std::uint16_t Mode) {
  try {
    TESingleFileSystem s(ScratchName(), Mode, false, "", "", "", 2048, 2);
    std::string log;
    s.CheckContainer(log);
    TESFSSearchRec rec;
    for (std::int32_t r = s.FindFirst("\\*.*", 0x3F, rec); r == 0; r = s.FindNext(rec)) {
    }
    s.FindClose(rec);
  } catch (const Exception&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size < 13 || Size > (1 << 16)) return 0;
  const std::string journal = TESFSPageJournal::NameFor(ScratchName());
  Spill(ScratchName(), Pristine());
  if (Data[0] & 1) {
    // Offset, page size, image: recorded the way a writer does it.
    std::int64_t offset;
    std::int32_t pageSize;
    std::memcpy(&offset, Data + 1, 8);
    std::memcpy(&pageSize, Data + 9, 4);
    if (Data[0] & 2) offset = (offset & 0xFFFF) * 2048;
    if (Data[0] & 4) pageSize = 2048;
    std::string entry;
    {
      TESFSPageJournal j(ScratchName());
      if (j.Record(offset, pageSize, Data + 13, std::int32_t(Size - 13))) entry = Slurp(journal);
    }
    Spill(journal, entry);
  } else {
    Spill(journal, std::string(reinterpret_cast<const char*>(Data + 1), Size - 1));
  }
  Walk(ESFS_MODE_READ);
  Walk(ESFS_MODE_READWRITE);
  std::remove(journal.c_str());
  return 0;
}
