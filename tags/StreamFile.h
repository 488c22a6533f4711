// The one way every stream reader opens a file: one open, then the probes for the tags
// around the audio and the reader itself all read through the same blocks of the file.
// Readers report failure by result, so anything thrown on the way becomes a cleared
// reader and false. Any thread, for a reader that thread alone uses.
#pragma once

#include <cstdint>
#include <cstring>
#include <exception>
#include <string>

#include "platform/core/FileBlocks.h"
#include "platform/rtl/Classes.h"
#include "tags/QUMA_ID3v2.h"
#include "tags/TagFiles.h"

namespace tags {

// Clears `reader`, then fills it from FileName; false (reader cleared) when the file
// cannot be opened or the reader refuses it.
template <class Reader>
bool ReadStreamFile(Reader& reader, const std::string& FileName) {
  reader.Clear();
  try {
    std::shared_ptr<core::FileBlocks> blocks = OpenReadBlocks(FileName);
    if (!blocks) return false;
    TagFileStream stream(std::move(blocks));
    const std::int32_t v2 = ID3v2TagSize(stream);
    const bool v1 = HasID3v1Tag(stream);
    return reader.ReadFromStream(stream, v2, v1);
  } catch (const std::exception&) {
    reader.Clear();
    return false;
  }
}

// The bytes of an APEv2 tag (header included) whose footer ends at End, which is the
// file's end or the start of its ID3v1 tag; 0 when there is none or it would reach below
// Floor (the end of a leading ID3v2 tag). Those bytes are no audio.
inline std::int64_t TrailingAPEv2Size(TStream& Stream, std::int64_t End, std::int64_t Floor) {
  std::uint8_t f[32] = {};
  const std::int64_t footer = End - 32;
  if (footer < Floor || Stream.Seek(footer, soFromBeginning) != footer || Stream.Read(f, 32) != 32 ||
      std::memcmp(f, "APETAGEX", 8) != 0)
    return 0;
  // The size field counts the items and the footer; a flag says a header comes first.
  const std::int64_t size =
      std::int64_t(f[12]) | std::int64_t(f[13]) << 8 | std::int64_t(f[14]) << 16 | std::int64_t(f[15]) << 24;
  const std::int64_t tag = size + ((f[23] & 0x80) ? 32 : 0);
  return tag >= 32 && tag <= End - Floor ? tag : 0;
}

}  // namespace tags
