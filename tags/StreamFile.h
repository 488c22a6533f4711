// The one way every stream reader opens a file: one open, then the probes for the tags
// around the audio and the reader itself all read through the same blocks of the file.
// Readers report failure by result, so anything thrown on the way becomes a cleared
// reader and false. Any thread, for a reader that thread alone uses.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "platform/core/FileBlocks.h"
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

}  // namespace tags
