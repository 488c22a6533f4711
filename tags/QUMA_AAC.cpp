// The AAC stream reader: ADIF and ADTS headers, averaging the bit rate over the first frames, and
// the figures derived.
#include "tags/QUMA_AAC.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

#include "platform/rtl/Classes.h"
#include "tags/QUMA_ID3v2.h"
#include "tags/StreamFile.h"

// Identifies the stream by the four bytes after any ID3v2 tag and passes it to the ADIF or ADTS
// parser, which picks fields out of a small bit buffer. ReadFromStream sets the tag sizes and file
// length before parsing, because the parsers find the audio by them. IsValid and GetDuration then
// work only from the stored fields.
const char* const AAC_HEADER_TYPE[3] = {"Unknown", "ADIF", "ADTS"};
const char* const AAC_PROFILE[5] = {"Unknown", "AAC Main", "AAC LC", "AAC SSR", "AAC LTP"};
// Indexed by a 4-bit header field, so 16 entries cover every value; the zero rates make IsValid
// answer false.
const std::uint32_t AAC_SAMPLE_RATE[16] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050,
                                           16000, 12000, 11025, 8000,  0,     0,     0,     0};

namespace {

constexpr int kMaxFrames = 1000;
constexpr std::uint32_t kADTSHeaderSize = 7;
constexpr std::uint32_t kVariableFullness = 0x7FF;

// A run of bytes read from the file, addressed by bit; bits past its end read as 0.
class TBits {
public:
  void Load(TStream& stream, std::int64_t position, std::size_t count) {
    // Clearing first means a short read leaves zeros, not bytes of the previous frame.
    std::memset(data_, 0, sizeof data_);
    stream.Seek(position, soFromBeginning);
    const std::int64_t got = stream.Read(data_, static_cast<std::int64_t>(std::min(count, sizeof data_)));
    size_ = got > 0 ? static_cast<std::size_t>(got) : 0;
  }
  std::size_t Size() const { return size_; }
  // n bits (n <= 25) from bit p, most significant first.
  std::uint32_t Get(std::size_t p, int n) const {
    std::uint32_t value = 0;
    for (int i = 0; i < n; ++i) {
      const std::size_t bit = p + i;
      const std::size_t byte = bit / 8;
      // Bit 0 is the top bit of the first byte: bit 12 is in byte 1, shifted down by 3.
      const std::uint32_t b = byte < sizeof data_ ? (data_[byte] >> (7 - bit % 8)) & 1 : 0;
      value = (value << 1) | b;
    }
    return value;
  }

private:
  std::uint8_t data_[64] = {};
  std::size_t size_ = 0;
};

}  // namespace

TAACfile::TAACfile() { Clear(); }

void TAACfile::Clear() {
  BitRate = 0;
  BitRateTypeID = AAC_BITRATE_TYPE_UNKNOWN;
  Channels = 0;
  FileLength = 0;
  HeaderTypeID = AAC_HEADER_TYPE_UNKNOWN;
  MPEGVersionID = AAC_MPEG_VERSION_UNKNOWN;
  ProfileID = 0;
  SampleRate = 0;
  ID3v2Size = 0;
  ID3v1Present = false;
}

void TAACfile::ReadADIF(TStream& Stream) {
  TBits bits;
  bits.Load(Stream, ID3v2Size, 64);
  // After "ADIF": an optional 72-bit copyright identifier, then the original and
  // home flags.
  std::size_t p = bits.Get(32, 1) ? 107 : 35;
  BitRateTypeID = bits.Get(p, 1) ? AAC_BITRATE_TYPE_VBR : AAC_BITRATE_TYPE_CBR;
  BitRate = bits.Get(p + 1, 23);
  // A constant-rate header has 20 more bits, the buffer fullness, before the profile, hence 52
  // against 32.
  p += BitRateTypeID == AAC_BITRATE_TYPE_CBR ? 52 : 32;
  MPEGVersionID = AAC_MPEG_VERSION_4;
  ProfileID = static_cast<std::uint8_t>(bits.Get(p, 2) + 1);
  SampleRate = AAC_SAMPLE_RATE[bits.Get(p + 2, 4)];
  // The sum is at most 15 + 15 + 15 + 3 = 48, so it fits the byte.
  Channels =
      static_cast<std::uint8_t>(bits.Get(p + 6, 4) + bits.Get(p + 10, 4) + bits.Get(p + 14, 4) + bits.Get(p + 18, 2));
}

void TAACfile::ReadADTS(TStream& Stream) {
  const std::int64_t end = FileLength - (ID3v1Present ? 128 : 0);
  std::int64_t total = 0;
  std::int64_t blocks = 0;  // 1024-sample blocks in the frames read
  int frames = 0;
  TBits bits;
  while (frames < kMaxFrames && ID3v2Size + total < end) {
    bits.Load(Stream, ID3v2Size + total, kADTSHeaderSize);
    // A truncated header or lost sync ends the scan, but the frames already counted still give a
    // bit rate.
    if (bits.Size() < kADTSHeaderSize || bits.Get(0, 12) != 0xFFF) break;
    // The length includes the header, so adding it to total lands on the next frame.
    const std::uint32_t length = bits.Get(30, 13);
    if (length < kADTSHeaderSize) break;  // a frame cannot be shorter than its header
    MPEGVersionID = bits.Get(12, 1) ? AAC_MPEG_VERSION_2 : AAC_MPEG_VERSION_4;
    ProfileID = static_cast<std::uint8_t>(bits.Get(16, 2) + 1);
    SampleRate = AAC_SAMPLE_RATE[bits.Get(18, 4)];
    Channels = static_cast<std::uint8_t>(bits.Get(23, 3));
    BitRateTypeID = bits.Get(43, 11) == kVariableFullness ? AAC_BITRATE_TYPE_VBR : AAC_BITRATE_TYPE_CBR;
    total += length;
    // The header stores the number of blocks less one, so each frame adds at least 1 and the
    // division below never meets zero.
    blocks += bits.Get(54, 2) + 1;
    ++frames;
    // A constant bit rate is known from one frame.
    if (BitRateTypeID == AAC_BITRATE_TYPE_CBR) break;
  }
  // Average bits per sample times samples per second. One 372-byte frame of one block at 44100 Hz
  // gives 372 * 8 / 1024 * 44100, rounded to 128166.
  if (frames > 0) BitRate = static_cast<std::uint32_t>(std::lround(SampleRate * (double(total) * 8 / 1024 / blocks)));
}

bool TAACfile::ReadFromStream(TStream& Stream, std::int32_t TagSizeID3v2, bool TagID3v1) {
  Clear();
  try {
    // A negative tag size counts as no tag, which keeps the seek below from going before the
    // start.
    ID3v2Size = std::max<std::int32_t>(TagSizeID3v2, 0);
    ID3v1Present = TagID3v1;
    FileLength = Stream.Size();
    std::uint8_t h[4] = {};
    Stream.Seek(ID3v2Size, soFromBeginning);
    if (Stream.Read(h, 4) == 4) {
      if (std::memcmp(h, "ADIF", 4) == 0) HeaderTypeID = AAC_HEADER_TYPE_ADIF;
      else if (h[0] == 0xFF && (h[1] & 0xF0) == 0xF0) HeaderTypeID = AAC_HEADER_TYPE_ADTS;
    }
    if (HeaderTypeID == AAC_HEADER_TYPE_ADIF) ReadADIF(Stream);
    if (HeaderTypeID == AAC_HEADER_TYPE_ADTS) ReadADTS(Stream);
    // True even when no header was recognised; IsValid tells whether usable figures were found.
    return true;
  } catch (const std::exception&) {
    // Drops whatever was filled in before the failure, so no partial figures remain.
    Clear();
    return false;
  }
}

bool TAACfile::ReadStreamInfo(const std::string& FileName) { return tags::ReadStreamFile(*this, FileName); }

bool TAACfile::IsValid() const {
  return HeaderTypeID != AAC_HEADER_TYPE_UNKNOWN && Channels != 0 && SampleRate != 0 && BitRate != 0;
}

double TAACfile::GetDuration() const {
  if (BitRate == 0) return 0;
  // The audio is what lies between the tags.
  const std::int64_t audio = FileLength - ID3v2Size - (ID3v1Present ? 128 : 0);
  // Bytes times 8 over bit/s: 1,600,000 bytes at 128000 give 100 seconds. Tags that outweigh the
  // file give 0, not a negative time.
  return audio > 0 ? double(audio) * 8 / BitRate : 0;
}

// The ID is a public field, so it is clamped to the table's last index.
std::string TAACfile::GetHeaderType() const { return AAC_HEADER_TYPE[std::min<std::uint8_t>(HeaderTypeID, 2)]; }

std::string TAACfile::GetProfile() const { return AAC_PROFILE[std::min<std::uint8_t>(ProfileID, 4)]; }
