// Arbitrary bytes loaded by the engine under each of the supported extensions (the
// first byte picks it): the load fails with empty records or gives a sound record.
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "engine/QUMA.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static TAudioFile engine;
  const std::string ext = QUMA_EXTENSIONS[data[0] % QUMA_EXTENSIONS.size()];
  const std::string file = "/dev/shm/fuzz_audiofile." + std::to_string(getpid()) + ext;
  FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data + 1, 1, size - 1, f);
  std::fclose(f);
  engine.SetTagMode(data[0] & 0x80 ? 1 : 2);
  engine.FileName = UTF8ToWide(file);
  const bool loaded = engine.LoadFile();
  if (!loaded) {
    if (!(engine.Tag == TTagFull{}) || !(engine.Stream == TMpegTotal{})) __builtin_trap();
  } else {
    const TTagFull& t = engine.Tag;
    const TMpegTotal& s = engine.Stream;
    if (t.Track.str().size() > 12) __builtin_trap();
    if (engine.FormatKind == 0) __builtin_trap();
    if (s.ValidMpeg && s.TimeText != engine.StrTools().SecondsToTime(s.Time, ":")) __builtin_trap();
    if (s.FileSize < 0 || s.FileSize > static_cast<std::int32_t>(size / 1024 + 1)) __builtin_trap();
    if (engine.HasTag() && !t.ExistsV1 && !t.ExistsV2) __builtin_trap();
  }
  std::remove(file.c_str());
  return 0;
}
