// The Monkey's Audio stream reader: the old header and the newer descriptor, and the figures
// derived from them.
#include "tags/QUMA_MONKEY.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>

#include "platform/rtl/Classes.h"
#include "tags/QUMA_ID3v2.h"
#include "tags/StreamFile.h"

// Reads the header of a Monkey's Audio stream into public fields and works out length, ratio and
// display texts from them on request. ReadFromStream clears the object, loads a block that starts
// right after the ID3v2 tag, and takes either the descriptor path or the old fixed layout,
// depending on the magic and the version. A true result means only that the header bytes could be
// read; IsValid then checks the magic, sample rate and channel count, and the numeric getters
// return 0 when it fails. The text getters skip that check and work on a cleared object.
const char* const MONKEY_COMPRESSION[6] = {"Unknown", "Fast", "Normal", "High", "Extra High", "Insane"};
const char* const MONKEY_MODE[3] = {"Unknown", "Mono", "Stereo"};

namespace {

// Format flags.
constexpr std::uint16_t kFlag8Bit = 0x01;
constexpr std::uint16_t kFlagPeakLevel = 0x04;
constexpr std::uint16_t kFlag24Bit = 0x08;
constexpr std::uint16_t kFlagSeekElements = 0x10;

// From this version on the file starts with a descriptor and the header follows it.
constexpr std::uint16_t kDescriptorVersion = 3980;
constexpr std::size_t kOldHeaderSize = 40;
constexpr std::size_t kDescriptorSize = 52;
constexpr std::size_t kNewHeaderSize = 24;

std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t Le32(const std::uint8_t* p) {
  return p[0] | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

bool MonkeyReadExactly(TStream& stream, std::int64_t position, std::uint8_t* buffer, std::size_t n) {
  // Tag size and header offset come from outside, so the position is checked before seeking. A
  // short read counts as failure, which means callers never decode a partly filled buffer.
  if (position < 0) return false;
  stream.Seek(position, soFromBeginning);
  return stream.Read(buffer, static_cast<std::int64_t>(n)) == static_cast<std::int64_t>(n);
}

}  // namespace

TMonkeyFile::TMonkeyFile() { Clear(); }

void TMonkeyFile::Clear() {
  FileLength = 0;
  std::memset(ID, 0, sizeof ID);
  Version = CompressionLevel = FormatFlags = Channels = 0;
  SampleRate = HeaderBytes = TerminatingBytes = TotalFrames = FinalFrameBlocks = 0;
  PeakLevel = SeekElements = BlocksPerFrame = 0;
  BitsPerSample = 0;
  ID3v1Present = false;
  ID3v2Size = 0;
}

bool TMonkeyFile::ReadFromStream(TStream& Stream, std::int32_t TagSizeID3v2, bool TagID3v1) {
  Clear();
  try {
    ID3v2Size = std::max<std::int32_t>(TagSizeID3v2, 0);
    ID3v1Present = TagID3v1;
    FileLength = Stream.Size();
    std::uint8_t d[kDescriptorSize] = {};
    if (!MonkeyReadExactly(Stream, ID3v2Size, d, kOldHeaderSize)) {
      Clear();
      return false;
    }
    // ID holds four characters without a terminator, so it has to be compared with memcmp, not as
    // a string.
    std::memcpy(ID, d, 4);
    Version = Le16(d + 4);
    if (std::memcmp(ID, "MAC ", 4) == 0 && Version >= kDescriptorVersion) {
      // Descriptor, then the header at the offset the descriptor gives.
      std::uint8_t h[kNewHeaderSize];
      if (!MonkeyReadExactly(Stream, ID3v2Size, d, kDescriptorSize)) {
        Clear();
        return false;
      }
      const std::uint32_t descriptorBytes = Le32(d + 8);
      // The offset counts from the start of the descriptor, not of the file: with a 1000-byte tag
      // and a 52-byte descriptor the header is read at 1052. Widening to 64 bits first keeps a
      // huge offset from wrapping back into the file.
      if (descriptorBytes < 8 || !MonkeyReadExactly(Stream, std::int64_t(ID3v2Size) + descriptorBytes, h, sizeof h)) {
        Clear();
        return false;
      }
      HeaderBytes = Le32(d + 20);
      // The descriptor gives the seek table in bytes and an entry takes four, so 4000 bytes become
      // 1000 elements. PeakLevel stays 0 on this path.
      SeekElements = Le32(d + 16) / 4;
      TerminatingBytes = Le32(d + 32);
      CompressionLevel = Le16(h);
      FormatFlags = Le16(h + 2);
      BlocksPerFrame = Le32(h + 4);
      FinalFrameBlocks = Le32(h + 8);
      TotalFrames = Le32(h + 12);
      BitsPerSample = Le16(h + 16);
      Channels = Le16(h + 18);
      SampleRate = Le32(h + 20);
      return true;
    }
    CompressionLevel = Le16(d + 6);
    FormatFlags = Le16(d + 8);
    Channels = Le16(d + 10);
    SampleRate = Le32(d + 12);
    HeaderBytes = Le32(d + 16);
    TerminatingBytes = Le32(d + 20);
    TotalFrames = Le32(d + 24);
    FinalFrameBlocks = Le32(d + 28);
    // These two fields count only when their flag is set; otherwise the bytes at that place are
    // not taken as values.
    PeakLevel = FormatFlags & kFlagPeakLevel ? Le32(d + 32) : 0;
    SeekElements = FormatFlags & kFlagSeekElements ? Le32(d + 36) : 0;
    // The 24-bit flag wins if both depth flags are set; with neither, the depth is 16.
    BitsPerSample = FormatFlags & kFlag24Bit ? 24 : FormatFlags & kFlag8Bit ? 8 : 16;
    // Old headers do not store the frame size. Version 3990 gives 294912 blocks; version 3850
    // gives 73728 at level 4000 but 9216 at level 3000.
    if (Version >= 3950) BlocksPerFrame = 73728 * 4;
    else if (Version >= 3900 || (Version >= 3800 && CompressionLevel == 4000)) BlocksPerFrame = 73728;
    else BlocksPerFrame = 9216;
    return true;
  } catch (const std::exception&) {
    Clear();
    return false;
  }
}

bool TMonkeyFile::ReadStreamInfo(const std::string& FileName) { return tags::ReadStreamFile(*this, FileName); }

bool TMonkeyFile::IsValid() const { return std::memcmp(ID, "MAC ", 4) == 0 && SampleRate >= 1 && Channels != 0; }

std::uint8_t TMonkeyFile::GetBits() const {
  return IsValid() ? static_cast<std::uint8_t>(std::min<std::uint16_t>(BitsPerSample, 255)) : 0;
}

std::uint32_t TMonkeyFile::GetBlocksPerFrame() const { return IsValid() ? BlocksPerFrame : 0; }

std::int64_t TMonkeyFile::GetSamples() const {
  // Without the zero test, TotalFrames - 1 would wrap to the largest 32-bit value. All frames but
  // the last are full: 10 frames of 294912 blocks with 1000 in the last make 2655208 samples.
  if (!IsValid() || TotalFrames == 0) return 0;
  // Two 32-bit counts from the file: their product needs all 64 bits unsigned.
  const std::uint64_t samples = std::uint64_t(BlocksPerFrame) * (TotalFrames - 1) + FinalFrameBlocks;
  return static_cast<std::int64_t>(std::min<std::uint64_t>(samples, INT64_MAX));
}

double TMonkeyFile::GetDuration() const { return IsValid() ? double(GetSamples()) / SampleRate : 0; }

double TMonkeyFile::GetRatio() const {
  if (!IsValid()) return 0;
  // Starting from a double keeps the product from overflowing. The 44 bytes of a plain WAV header
  // also keep the divisor above zero when there are no samples.
  const double wav = double(GetSamples()) * Channels * GetBits() / 8 + 44;
  return double(FileLength) / wav * 100;
}

std::string TMonkeyFile::GetChannelMode() const {
  if (Channels <= 2) return MONKEY_MODE[Channels];
  return std::to_string(Channels);
}

// Level 4000 gives index 4, "Extra High"; levels under 1000 give "Unknown" and those above 5000
// are held at "Insane".
std::string TMonkeyFile::GetCompression() const { return MONKEY_COMPRESSION[std::min(CompressionLevel / 1000, 5)]; }

std::string TMonkeyFile::GetVersionText() const {
  if (Version == 0) return {};
  char text[16];
  std::snprintf(text, sizeof text, "%.2f", Version / 1000.0);
  return text;
}
