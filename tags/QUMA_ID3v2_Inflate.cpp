// Decompression of compressed ID3v2 frames (a zlib stream). Untrusted input: the
// output is capped, so a small frame cannot claim gigabytes.
#include <zlib.h>

#include "tags/QUMA_ID3v2_Internal.h"

namespace tags::id3 {

bool ZlibInflate(std::string_view in, std::size_t limit, std::string& out, bool* tooLarge) {
  out.clear();
  if (tooLarge) *tooLarge = false;
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return false;
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  zs.avail_in = static_cast<uInt>(in.size());
  char chunk[16384];
  int rc = Z_OK;
  while (rc == Z_OK) {
    zs.next_out = reinterpret_cast<Bytef*>(chunk);
    zs.avail_out = sizeof chunk;
    rc = inflate(&zs, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) break;
    std::size_t produced = sizeof chunk - zs.avail_out;
    if (out.size() + produced > limit) {
      if (tooLarge) *tooLarge = true;
      rc = Z_BUF_ERROR;
      break;
    }
    out.append(chunk, produced);
    if (rc == Z_OK && produced == 0 && zs.avail_in == 0) {
      rc = Z_DATA_ERROR;  // truncated stream: no input left and no end marker
    }
  }
  inflateEnd(&zs);
  if (rc != Z_STREAM_END) out.clear();
  return rc == Z_STREAM_END;
}

}  // namespace tags::id3
