// Physical and free memory from /proc and the control group's limit, for the engine's caches to
// size themselves by.
#include "platform/core/SysInfo.h"

#include <sys/sysinfo.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/core/Errors.h"

namespace {

// A "Key:  value kB" line of /proc/meminfo, in bytes; 0 when missing.
ULONGLONG MemInfoBytes(const std::string& Text, const std::string& Key) {
  std::istringstream in(Text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, Key.size() + 1, Key + ":") != 0) continue;
    std::istringstream fields(line.substr(Key.size() + 1));
    ULONGLONG kb = 0;
    fields >> kb;
    return kb * 1024;
  }
  return 0;
}

std::string SlurpSmallFile(const char* Path) {
  std::ifstream in(Path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The memory limit and use of this process's control group; false when it has none.
// cgroup v2 names the group in "0::/path"; under v1 a container sees its own group at
// /sys/fs/cgroup/memory, where "no limit" is a huge number.
bool CgroupMemory(ULONGLONG& Limit, ULONGLONG& Used) {
  std::string group = SlurpSmallFile("/proc/self/cgroup");
  std::string max, current;
  auto at = group.find("0::");
  if (at != std::string::npos) {
    std::string path = group.substr(at + 3);
    path = path.substr(0, path.find('\n'));
    std::string base = "/sys/fs/cgroup" + (path == "/" ? std::string() : path);
    max = SlurpSmallFile((base + "/memory.max").c_str());
    current = SlurpSmallFile((base + "/memory.current").c_str());
  }
  if (max.empty()) {
    max = SlurpSmallFile("/sys/fs/cgroup/memory/memory.limit_in_bytes");
    current = SlurpSmallFile("/sys/fs/cgroup/memory/memory.usage_in_bytes");
  }
  if (max.empty() || max.compare(0, 3, "max") == 0) return false;
  auto number = [](const std::string& text, ULONGLONG& value) {
    const char* end = text.data() + text.size();
    return std::from_chars(text.data(), end, value).ec == std::errc();
  };
  Used = 0;
  return number(max, Limit) && (current.empty() || number(current, Used));
}

}  // namespace

BOOL GlobalMemoryStatusEx(MEMORYSTATUSEX* status) {
  if (!status || status->dwLength != sizeof(MEMORYSTATUSEX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  struct sysinfo si {};
  if (sysinfo(&si) != 0) {
    SetLastError(ERROR_GEN_FAILURE);
    return FALSE;
  }
  const ULONGLONG unit = si.mem_unit ? si.mem_unit : 1;
  ULONGLONG total = ULONGLONG(si.totalram) * unit;
  std::string meminfo = SlurpSmallFile("/proc/meminfo");
  // MemAvailable counts reclaimable page cache, as the free figure users expect does.
  ULONGLONG avail = MemInfoBytes(meminfo, "MemAvailable");
  if (avail == 0) avail = ULONGLONG(si.freeram + si.bufferram) * unit;
  ULONGLONG limit = 0, used = 0;
  if (CgroupMemory(limit, used) && limit < total) {
    total = limit;
    avail = std::min(avail, limit > used ? limit - used : 0);
  }
  avail = std::min(avail, total);
  status->ullTotalPhys = total;
  status->ullAvailPhys = avail;
  status->dwMemoryLoad = total ? DWORD((total - avail) * 100 / total) : 0;
  status->ullTotalPageFile = total + ULONGLONG(si.totalswap) * unit;
  status->ullAvailPageFile = avail + ULONGLONG(si.freeswap) * unit;
  // A 64-bit process's user address space.
  status->ullTotalVirtual = ULONGLONG(1) << 47;
  status->ullAvailVirtual = status->ullTotalVirtual;
  status->ullAvailExtendedVirtual = 0;
  return TRUE;
}
