// The one way every stream reader opens a file: probe the tags around the audio,
// then read the stream from a shared-read handle. Readers report failure by result,
// so anything thrown on the way becomes a cleared reader and false.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "platform/rtl/Classes.h"
#include "tags/QUMA_ID3v2.h"

namespace tags {

template <class Reader>
bool ReadStreamFile(Reader& reader, const std::string& FileName) {
  reader.Clear();
  try {
    const std::int32_t v2 = ID3v2TagSize(FileName);
    const bool v1 = HasID3v1Tag(FileName);
    TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
    return reader.ReadFromStream(stream, v2, v1);
  } catch (const std::exception&) {
    reader.Clear();
    return false;
  }
}

}  // namespace tags
