// The byte layer of ID3v2: header, 7-bit sizes, unsynchronisation.
#include "tags/QUMA_ID3v2_Internal.h"

#include <cstring>

namespace tags::id3 {

void PutBigEndian32(std::string& out, std::uint32_t value) {
  out.push_back(static_cast<char>(value >> 24));
  out.push_back(static_cast<char>(value >> 16));
  out.push_back(static_cast<char>(value >> 8));
  out.push_back(static_cast<char>(value));
}

// Each byte takes seven bits, so 257 becomes 00 00 02 01. Four bytes hold 28 bits, so the value
// must stay below 2^28.
void PutSyncSafe32(std::string& out, std::uint32_t value) {
  out.push_back(static_cast<char>((value >> 21) & 0x7F));
  out.push_back(static_cast<char>((value >> 14) & 0x7F));
  out.push_back(static_cast<char>((value >> 7) & 0x7F));
  out.push_back(static_cast<char>(value & 0x7F));
}

std::string Deunsynchronise(std::string_view data) {
  std::string out;
  out.reserve(data.size());
  for (std::size_t i = 0; i < data.size(); ++i) {
    out.push_back(data[i]);
    // Skips just the one 00 behind an FF, so FF 00 00 becomes FF 00. An FF at the very end has
    // nothing to drop and is kept.
    if (static_cast<unsigned char>(data[i]) == 0xFF && i + 1 < data.size() && data[i + 1] == 0) ++i;
  }
  return out;
}

std::string Unsynchronise(std::string_view data) {
  std::string out;
  out.reserve(data.size() + data.size() / 16);
  for (std::size_t i = 0; i < data.size(); ++i) {
    out.push_back(data[i]);
    if (static_cast<unsigned char>(data[i]) != 0xFF) continue;
    // A trailing FF would join the byte that follows the frame into a false sync.
    if (i + 1 == data.size() || data[i + 1] == 0 || (static_cast<unsigned char>(data[i + 1]) & 0xE0) == 0xE0)
      out.push_back('\0');
  }
  return out;
}

bool ParseTagHeader(const unsigned char* bytes, std::size_t count, TagHeader& header) {
  if (count < 10 || std::memcmp(bytes, "ID3", 3) != 0) return false;
  if (bytes[3] == 0xFF || bytes[4] == 0xFF) return false;
  // A set top bit is refused here because SyncSafe32 masks it off and would return a plausible but
  // wrong size.
  for (int i = 6; i < 10; ++i)
    if (bytes[i] & 0x80) return false;
  header.Version = bytes[3];
  header.Revision = bytes[4];
  header.Flags = bytes[5];
  header.BodySize = SyncSafe32(bytes + 6);
  // Only version 2.4 defines a footer.
  bool footer = header.Version >= 4 && (header.Flags & 0x10);
  // Size bytes 00 00 02 01 give a BodySize of 257 and a TotalSize of 267, or 277 with a footer.
  // BodySize stays below 2^28, so the sum cannot overflow.
  header.TotalSize = 10 + header.BodySize + (footer ? 10 : 0);
  return true;
}

}  // namespace tags::id3
