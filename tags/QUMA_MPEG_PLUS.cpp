// The Musepack stream reader: stream versions 4 to 8 and the figures derived from their headers.
#include "tags/QUMA_MPEG_PLUS.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

#include "platform/rtl/Classes.h"
#include "tags/QUMA_ID3v2.h"
#include "tags/StreamFile.h"

// Recognises Musepack streams of versions 4 to 8 and derives bit rate, duration and texts from
// their headers. ReadFromStream looks at the twelve bytes after the ID3v2 tag: "MPCK" leads to the
// packet walk of ReadSV8, anything else to StreamVersionOf and the fixed layouts of versions 4 to
// 7. Version 8 fills Samples, the older ones Frames, so the getters branch on StreamVersion. Valid
// tells whether a header was accepted; the return value does not, as a readable file of another
// format also gives true.
const char* const MPP_MODE[3] = {"Unknown", "Stereo", "Joint Stereo"};
const char* const MPP_PROFILE[6] = {"Unknown", "Thumb", "Radio", "Standard", "Xtreme", "Insane"};

namespace {

constexpr std::uint32_t kSamplesPerFrame = 1152;
constexpr std::uint32_t kSampleRates7[4] = {44100, 48000, 37800, 32000};

std::uint32_t LittleEndian32(const std::uint8_t* p) {
  return p[0] | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

std::uint8_t StreamVersionOf(const std::uint8_t* h) {
  // Version 7 and its minor revisions keep 7 in the low nibble of the fourth byte.
  if (h[0] == 'M' && h[1] == 'P' && h[2] == '+' && (h[3] & 0x0F) == 7) return 7;
  // Versions 4 to 6 keep the number in bits 11 to 20 of the first word.
  const std::uint32_t version = (LittleEndian32(h) >> 11) & 0x3FF;
  return version >= 4 && version <= 6 ? static_cast<std::uint8_t>(version) : 0;
}

// A stream version 8 number: 7 bits a byte, most significant first, the top bit set on
// every byte but the last; at most 9 bytes.
bool ReadSV8Number(TStream& stream, std::uint64_t& value, int& length) {
  // Bytes 0x81 0x00 give 128 with length 2. Nine bytes carry 63 bits, so the value cannot
  // overflow. The length is meaningful only on success, and callers need it to check packet sizes.
  value = 0;
  for (length = 1; length <= 9; ++length) {
    std::uint8_t b;
    if (stream.Read(&b, 1) != 1) return false;
    value = (value << 7) | (b & 0x7F);
    if (!(b & 0x80)) return true;
  }
  return false;
}

// Packets looked at before giving up on finding the stream header.
constexpr int kMaxSV8Packets = 64;

}  // namespace

// Stream version 8: "MPCK", then packets of a two-letter key and a size (key and size
// bytes included); the stream header "SH" holds the sample count, the sample rate and
// the channels.
bool TMPEGplus::ReadSV8(TStream& Stream, std::int64_t At) {
  // At is the file position of the first packet, just past the magic. Each round handles one
  // packet and either ends the search or moves At to the next one.
  const std::int64_t size = Stream.Size();
  for (int n = 0; n < kMaxSV8Packets && At + 3 <= size; ++n) {
    char key[2];
    Stream.Seek(At, soFromBeginning);
    if (Stream.Read(key, 2) != 2 || key[0] < 'A' || key[0] > 'Z' || key[1] < 'A' || key[1] > 'Z') return false;
    std::uint64_t packet;
    int length;
    // The lower bound covers the key and size bytes themselves, so the walk always moves forward.
    // The upper bound keeps the packet inside the file, which also makes the later cast to a
    // signed type lossless.
    if (!ReadSV8Number(Stream, packet, length) || packet < std::uint64_t(2 + length) ||
        packet > std::uint64_t(size - At))
      return false;
    if (key[0] == 'S' && key[1] == 'H') {
      std::uint8_t head[5];
      std::uint64_t samples, skipped;
      int l1, l2;
      std::uint8_t tail[2];
      // The first five bytes are read only to get past them. The sum makes sure that the fields
      // just read lie within this packet: with a one-byte size, a four-byte sample count and a
      // one-byte skip it needs at least 15 bytes.
      if (Stream.Read(head, 5) != 5 || !ReadSV8Number(Stream, samples, l1) || !ReadSV8Number(Stream, skipped, l2) ||
          Stream.Read(tail, 2) != 2 || std::uint64_t(2 + length + 5 + l1 + l2 + 2) > packet)
        return false;
      static constexpr std::uint32_t kRates[4] = {44100, 48000, 37800, 32000};
      // Three bits can hold 0 to 7 but the table has four rates, so larger indices are refused
      // before the lookup.
      if ((tail[0] >> 5) > 3) return false;
      SampleRate = kRates[tail[0] >> 5];
      // The comparison guards the unsigned subtraction, which would wrap if more samples were
      // skipped than exist.
      Samples =
          samples > skipped ? static_cast<std::int64_t>(std::min<std::uint64_t>(samples - skipped, 1ULL << 62)) : 0;
      // The high nibble stores the channel count less one: 0x18 means two channels, and its 0x08
      // bit makes them joint stereo. Mono gets the stereo identifier here, so GetChannelMode looks
      // at Channels first.
      Channels = static_cast<std::uint8_t>((tail[1] >> 4) + 1);
      ChannelModeID = Channels == 2 && (tail[1] & 0x08) ? MPP_CM_JOINT_STEREO : MPP_CM_STEREO;
      return true;
    }
    if ((key[0] == 'A' && key[1] == 'P') || (key[0] == 'S' && key[1] == 'E')) return false;  // audio before a header
    At += static_cast<std::int64_t>(packet);
  }
  return false;
}

TMPEGplus::TMPEGplus() { Clear(); }

void TMPEGplus::Clear() {
  Valid = false;
  ChannelModeID = MPP_CM_UNKNOWN;
  FileLength = 0;
  Frames = 0;
  BitRate = 0;
  StreamVersion = 0;
  ProfileID = 0;
  SampleRate = 0;
  ID3v1Present = false;
  ID3v2Size = 0;
  APEv2Size = 0;
  Samples = 0;
  Channels = 0;
}

bool TMPEGplus::ReadFromStream(TStream& Stream, std::int32_t TagSizeID3v2, bool TagID3v1) {
  Clear();
  try {
    ID3v2Size = std::max<std::int32_t>(TagSizeID3v2, 0);
    ID3v1Present = TagID3v1;
    std::uint8_t h[12] = {};
    Stream.Seek(ID3v2Size, soFromBeginning);
    const bool read = Stream.Read(h, sizeof h) == sizeof h;
    const std::int64_t size = Stream.Size();
    if (read && h[0] == 'M' && h[1] == 'P' && h[2] == 'C' && h[3] == 'K') {
      if (ReadSV8(Stream, std::int64_t(ID3v2Size) + 4)) {
        Valid = true;
        StreamVersion = 8;
        FileLength = size;
      } else {
        // Clear also wipes the tag facts, so they are set again. The file was readable, hence the
        // true result, but Valid stays false.
        Clear();
        ID3v2Size = std::max<std::int32_t>(TagSizeID3v2, 0);
        ID3v1Present = TagID3v1;
      }
      return true;
    }
    const std::uint8_t version = StreamVersionOf(h);
    if (read && size > 0 && version != 0) {
      Valid = true;
      StreamVersion = version;
      FileLength = size;
      const std::uint32_t d0 = LittleEndian32(h), d1 = LittleEndian32(h + 4);
      if (version == 7) {
        // Bit 6 of the last byte decides: clear means stereo, set means joint stereo.
        ChannelModeID = (h[11] & 0x7F) < 0x40 ? MPP_CM_STEREO : MPP_CM_JOINT_STEREO;
        Frames = d1;
        // The low two bits pick the rate, so a byte of 0xA1 means 48000 Hz and profile 3,
        // "Standard".
        SampleRate = kSampleRates7[h[10] & 3];
        // The profile is the high nibble; the low bits hold the sample rate.
        switch (h[10] & 0xF0) {
          case 0x80: ProfileID = 1; break;
          case 0x90: ProfileID = 2; break;
          case 0xA0: ProfileID = 3; break;
          case 0xB0: ProfileID = 4; break;
          case 0xC0: ProfileID = 5; break;
          default: ProfileID = 0;
        }
      } else {
        ChannelModeID = (h[2] & 0x7F) == 0 ? MPP_CM_STEREO : MPP_CM_JOINT_STEREO;
        // Version 4 keeps a 16-bit frame count in the upper half of the word: 0x04D20000 means
        // 1234 frames.
        Frames = version == 4 ? d1 >> 16 : d1;
        SampleRate = 44100;
        // Versions 4 and 5 store the rate in the top nine bits, at most 511. For 6 and 7 BitRate
        // stays 0, which makes GetBitRate compute an average.
        if (version <= 5) BitRate = static_cast<std::uint16_t>(d0 >> 23);
      }
    }
    if (Valid) APEv2Size = tags::TrailingAPEv2Size(Stream, size - (ID3v1Present ? 128 : 0), ID3v2Size);
    return read;
  } catch (const std::exception&) {
    Clear();
    return false;
  }
}

bool TMPEGplus::ReadStreamInfo(const std::string& FileName) { return tags::ReadStreamFile(*this, FileName); }

std::uint16_t TMPEGplus::GetBitRate() const {
  if (StreamVersion == 8) {
    const double seconds = GetDuration();
    const std::int64_t audio = FileLength - ID3v2Size - APEv2Size - (ID3v1Present ? 128 : 0);
    if (seconds <= 0 || audio <= 0) return 0;
    // Capping comes before the cast because converting a double beyond the 16-bit range is
    // undefined.
    return static_cast<std::uint16_t>(std::min(std::round(double(audio) * 8 / seconds / 1000), 65535.0));
  }
  // A stored rate wins; without frames or a sample rate there is nothing to average, and 0 is
  // returned.
  if (BitRate != 0 || Frames == 0 || SampleRate == 0) return BitRate;
  const std::int64_t audio = FileLength - ID3v2Size - APEv2Size - (ID3v1Present ? 128 : 0);
  if (audio <= 0) return 0;
  // Bits times kHz over samples gives kbit/s: 1152000 bytes in 2000 frames at 44100 Hz make 176.4,
  // rounded to 176.
  const double kbits = std::round(double(audio) * 8 * (SampleRate / 1000.0) / Frames / kSamplesPerFrame);
  return static_cast<std::uint16_t>(std::min(kbits, 65535.0));
}

double TMPEGplus::GetDuration() const {
  if (!Valid || SampleRate == 0) return 0;
  if (StreamVersion == 8) return double(Samples) / SampleRate;
  // 2000 frames of 1152 samples at 44100 Hz last about 52.2 seconds.
  return double(Frames) * kSamplesPerFrame / SampleRate;
}

std::string TMPEGplus::GetChannelMode() const {
  if (StreamVersion == 8 && Channels == 1) return "Mono";
  return MPP_MODE[std::min<std::uint8_t>(ChannelModeID, 2)];
}

std::string TMPEGplus::GetProfile() const { return MPP_PROFILE[std::min<std::uint8_t>(ProfileID, 5)]; }
