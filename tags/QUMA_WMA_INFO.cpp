// The ASF header reader: the play time and the first audio stream's format of a Windows Media file.
#include "tags/QUMA_WMA_INFO.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "tags/TagFiles.h"

namespace {

using Guid = std::array<unsigned char, 16>;

// The object identifiers as they are stored in the file.
constexpr Guid kHeaderObject = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr Guid kFilePropertiesObject = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                        0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr Guid kStreamPropertiesObject = {0x91, 0x07, 0xDC, 0xB7, 0xB7, 0xA9, 0xCF, 0x11,
                                          0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr Guid kAudioMedia = {0x40, 0x9E, 0x69, 0xF8, 0x4D, 0x5B, 0xCF, 0x11,
                              0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};

constexpr std::int64_t kObjectHeaderSize = 24;  // identifier and 64-bit size

// Builds the value from the last byte down, so the result does not depend on the machine's byte
// order: the two bytes 10 27 give 0x2710, which is 10000. `bytes` must not exceed 8, the width of
// the result.
std::uint64_t LE(const unsigned char* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// A short read counts as a failure, so the callers never look at a partly filled buffer.
bool ReadWholeAt(TStream& stream, std::int64_t at, void* buffer, std::int64_t count) {
  return stream.Seek(at, soFromBeginning) == at && stream.Read(buffer, count) == count;
}

// `p` must have 16 readable bytes.
bool Is(const unsigned char* p, const Guid& id) { return std::memcmp(p, id.data(), id.size()) == 0; }

}  // namespace

void TWMAInfoFile::Clear() {
  Valid = false;
  BitRate = 0;
  Channels = 0;
  Duration = 0;
  FileSize = 0;
  SampleRate = 0;
}

bool TWMAInfoFile::ReadStreamInfo(const std::string& FileName) {
  Clear();
  try {
    std::shared_ptr<core::FileBlocks> blocks = core::FileBlocks::Open(FileName, tags::kTagReadShare);
    if (!blocks) return false;
    tags::TagFileStream stream(std::move(blocks));
    return ReadFromStream(stream);
  } catch (const Exception&) {
    return false;
  }
}

bool TWMAInfoFile::ReadFromStream(TStream& Stream) {
  Clear();
  const std::int64_t fileSize = Stream.Size();
  unsigned char head[30];
  if (fileSize < 0 || !ReadWholeAt(Stream, 0, head, sizeof head)) return false;
  // Another kind of file was read without trouble, so the result is true while `Valid` stays
  // false. A file shorter than 30 bytes has already returned false.
  if (!Is(head, kHeaderObject)) return true;

  // Objects are looked for only inside the header object (and the file).
  const std::uint64_t declared = LE(head + 16, 8);
  // The smaller value is chosen while both are unsigned: a declared size above INT64_MAX becomes
  // the file size instead of a negative end.
  const std::int64_t headerEnd =
      static_cast<std::int64_t>(std::min<std::uint64_t>(declared, static_cast<std::uint64_t>(fileSize)));
  const std::uint32_t objects = static_cast<std::uint32_t>(LE(head + 24, 4));

  bool haveFile = false, haveAudio = false;
  double playSeconds = 0;
  std::uint32_t avgBytesPerSecond = 0;
  std::int64_t at = sizeof head;
  // The count from the file cannot prolong the walk: each round moves at least 24 bytes on, and
  // the walk stops once no whole object header fits before headerEnd.
  for (std::uint32_t i = 0; i < objects && at + kObjectHeaderSize <= headerEnd; ++i) {
    unsigned char object[kObjectHeaderSize];
    if (!ReadWholeAt(Stream, at, object, sizeof object)) return false;
    const std::uint64_t size = LE(object + 16, 8);
    // A size that cannot be right ends the walk rather than looping or leaving it.
    if (size < kObjectHeaderSize || size > static_cast<std::uint64_t>(headerEnd - at)) break;

    // The fields read below need 104 bytes. A shorter object is passed over, and a later one may
    // still serve.
    if (Is(object, kFilePropertiesObject) && !haveFile && size >= 104) {
      unsigned char p[104];
      if (!ReadWholeAt(Stream, at, p, sizeof p)) return false;
      const std::uint64_t playDuration = LE(p + 64, 8);  // 100 ns units
      const std::uint64_t preroll = LE(p + 80, 8);  // ms
      // A play time of 1850000000 units with a preroll of 5000 ms gives 185 - 5 = 180 seconds. A
      // preroll longer than the play time gives 0, not a negative duration.
      playSeconds = std::max(0.0, static_cast<double>(playDuration) / 1e7 - static_cast<double>(preroll) / 1000.0);
      haveFile = true;
    } else if (Is(object, kStreamPropertiesObject) && !haveAudio && size >= 78 + 14) {
      unsigned char p[78 + 14];
      if (!ReadWholeAt(Stream, at, p, sizeof p)) return false;
      const std::uint32_t typeSpecificLength = static_cast<std::uint32_t>(LE(p + 64, 4));
      // haveAudio stays false for a video stream, so a later audio stream is still found.
      if (Is(p + 24, kAudioMedia) && typeSpecificLength >= 14) {
        Channels = static_cast<std::uint16_t>(LE(p + 80, 2));
        // Capped so that a huge rate cannot turn negative; it then fails the 96000 limit below.
        SampleRate = static_cast<std::int32_t>(std::min<std::uint64_t>(LE(p + 82, 4), INT32_MAX));
        avgBytesPerSecond = static_cast<std::uint32_t>(LE(p + 86, 4));
        haveAudio = true;
      }
    }
    at += static_cast<std::int64_t>(size);
  }

  if (haveFile && haveAudio && Channels >= 1 && SampleRate >= 8000 && SampleRate <= 96000 && avgBytesPerSecond > 0) {
    Valid = true;
    FileSize = fileSize;
    Duration = playSeconds;
    // 16000 bytes a second give 128 kbit/s. The product is 64-bit because eight times a large
    // 32-bit rate would overflow.
    BitRate = static_cast<std::int32_t>(static_cast<std::uint64_t>(avgBytesPerSecond) * 8 / 1000);
  } else {
    // The walk writes these two straight into the members, so they are taken back when the figures
    // as a whole are refused.
    Channels = 0;
    SampleRate = 0;
  }
  return true;
}

std::string TWMAInfoFile::GetChannelMode() const {
  switch (Channels) {
    case 0: return "Unknown";
    case 1: return "Mono";
    case 2: return "Stereo";
    default: return std::to_string(Channels);
  }
}
