// The MPEG audio stream reader: finding the first frame, its Xing/Info or VBRI header, the encoder
// guess and the stream figures.
#include "tags/QUMA_MPEG.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>

#include "platform/rtl/Classes.h"
#include "tags/QUMA_ID3v2.h"
#include "tags/StreamFile.h"

const char* const MPEG_CM_MODE[5] = {"Stereo", "Joint Stereo", "Dual Channel", "Mono", "Unknown"};
const char* const MPEG_ENCODER[8] = {"Unknown", "Xing", "FhG", "LAME", "Blade", "GoGo", "Shine", "QDesign"};

namespace {

// kbit/s by [MPEG 1 ? 0 : 1][layer I, II, III][bit-rate index].
constexpr std::uint16_t kBitRates[2][3][16] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}},
};

// Hz by version identifier and sample-rate index.
constexpr std::uint16_t kSampleRates[4][4] = {
    {11025, 12000, 8000, 0},  // MPEG 2.5
    {0, 0, 0, 0},  // reserved
    {22050, 24000, 16000, 0},  // MPEG 2
    {44100, 48000, 32000, 0},  // MPEG 1
};

std::uint32_t BigEndian32(const std::uint8_t* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

// Reads up to n bytes at an absolute position; returns how many were read.
std::size_t ReadAt(TStream& stream, std::int64_t position, std::uint8_t* buffer, std::size_t n) {
  stream.Seek(position, soFromBeginning);
  std::size_t total = 0;
  while (total < n) {
    const std::int64_t got = stream.Read(buffer + total, static_cast<std::int64_t>(n - total));
    if (got <= 0) break;
    total += static_cast<std::size_t>(got);
  }
  return total;
}

// Text up to the first NUL.
std::string TextOf(const std::uint8_t* p, std::size_t n) {
  std::size_t len = 0;
  while (len < n && p[len] != 0) ++len;
  return std::string(reinterpret_cast<const char*>(p), len);
}

// Offset of a Xing/Info header from the frame start: after the four header bytes and
// the side information, whose size depends on version and channel mode.
std::size_t XingOffset(const MpegFrameHeader& f) {
  const bool mono = f.ModeID == MPEG_CM_MONO;
  if (f.VersionID == MPEG_VERSION_1) return mono ? 21 : 36;
  return mono ? 13 : 21;
}

// The VBRI header always sits 32 bytes after the four header bytes.
constexpr std::size_t kVBRIOffset = 36;

// Xing header flags: which of the optional fields follow.
constexpr std::uint32_t kXingFrames = 1, kXingBytes = 2, kXingToc = 4, kXingScale = 8;

// Reads a variable-bit-rate header of the frame at `at`; `end` is the window's size.
VBRData ReadVBR(const std::uint8_t* w, std::size_t end, std::size_t at, const MpegFrameHeader& f) {
  VBRData vbr;
  std::size_t q = at + XingOffset(f);
  if (q + 8 <= end && (std::memcmp(w + q, "Xing", 4) == 0 || std::memcmp(w + q, "Info", 4) == 0)) {
    // The fields present follow the flags; a missing field stays 0.
    const std::uint32_t flags = BigEndian32(w + q + 4);
    std::size_t pos = q + 8;
    auto field = [&](std::uint32_t flag, std::size_t size) -> const std::uint8_t* {
      if (!(flags & flag)) return nullptr;
      const std::uint8_t* p = pos + size <= end ? w + pos : nullptr;
      pos += size;
      return p;
    };
    vbr.Found = true;
    vbr.ID.assign(reinterpret_cast<const char*>(w + q), 4);
    if (const std::uint8_t* p = field(kXingFrames, 4)) vbr.Frames = BigEndian32(p);
    if (const std::uint8_t* p = field(kXingBytes, 4)) vbr.Bytes = BigEndian32(p);
    field(kXingToc, 100);
    if (const std::uint8_t* p = field(kXingScale, 4)) vbr.Scale = p[3];
    if (pos + 8 <= end) vbr.VendorID = TextOf(w + pos, 8);
    return vbr;
  }
  q = at + kVBRIOffset;
  if (q + 18 <= end && std::memcmp(w + q, "VBRI", 4) == 0) {
    vbr.Found = true;
    vbr.ID = "VBRI";
    vbr.Scale = w[q + 9];
    vbr.Bytes = BigEndian32(w + q + 10);
    vbr.Frames = BigEndian32(w + q + 14);
  }
  return vbr;
}

}  // namespace

namespace mpeg {

bool IsFrameHeader(const std::uint8_t* b) {
  return b[0] == 0xFF && b[1] >= 0xE0 && ((b[1] >> 3) & 3) != 1 && ((b[1] >> 1) & 3) != 0 && b[2] < 0xF0 &&
      b[2] > 0x0F && ((b[2] >> 2) & 3) != 3 && (b[3] & 3) != 2;
}

MpegFrameHeader DecodeHeader(const std::uint8_t* b) {
  MpegFrameHeader f;
  std::memcpy(f.Data, b, 4);
  f.VersionID = (b[1] >> 3) & 3;
  f.LayerID = (b[1] >> 1) & 3;
  f.ProtectionBit = (b[1] & 1) == 0;
  f.BitRateID = b[2] >> 4;
  f.SampleRateID = (b[2] >> 2) & 3;
  f.PaddingBit = (b[2] & 2) != 0;
  f.PrivateBit = (b[2] & 1) != 0;
  f.ModeID = b[3] >> 6;
  f.ModeExtensionID = (b[3] >> 4) & 3;
  f.CopyrightBit = (b[3] & 8) != 0;
  f.OriginalBit = (b[3] & 4) != 0;
  f.EmphasisID = b[3] & 3;
  return f;
}

std::uint16_t BitRateOf(const MpegFrameHeader& f) {
  if (f.VersionID > 3 || f.VersionID == MPEG_VERSION_UNKNOWN || f.LayerID == MPEG_LAYER_UNKNOWN || f.LayerID > 3 ||
      f.BitRateID > 15)
    return 0;
  return kBitRates[f.VersionID == MPEG_VERSION_1 ? 0 : 1][3 - f.LayerID][f.BitRateID];
}

std::uint16_t SampleRateOf(const MpegFrameHeader& f) {
  if (f.VersionID > 3 || f.SampleRateID > 3) return 0;
  return kSampleRates[f.VersionID][f.SampleRateID];
}

std::uint8_t CoefficientOf(const MpegFrameHeader& f) {
  switch (f.LayerID) {
    case MPEG_LAYER_I: return 48;  // 384 samples per frame in every version
    case MPEG_LAYER_II: return 144;
    case MPEG_LAYER_III: return f.VersionID == MPEG_VERSION_1 ? 144 : 72;
    default: return 0;
  }
}

std::uint8_t PaddingOf(const MpegFrameHeader& f) {
  if (!f.PaddingBit) return 0;
  return f.LayerID == MPEG_LAYER_I ? 4 : 1;
}

std::uint32_t FrameLengthOf(const MpegFrameHeader& f) {
  const std::uint32_t rate = SampleRateOf(f);
  const std::uint32_t bits = BitRateOf(f) * 1000u;
  const std::uint32_t coefficient = CoefficientOf(f);
  if (rate == 0 || bits == 0 || coefficient == 0) return 0;
  // Layer I counts in four-byte slots, so the truncation happens before the scaling.
  if (f.LayerID == MPEG_LAYER_I) return 12 * bits / rate * 4 + PaddingOf(f);
  return coefficient * bits / rate + PaddingOf(f);
}

MpegFrameHeader FindFrame(const std::uint8_t* w, std::size_t size, VBRData& vbr) {
  vbr = VBRData();
  for (std::size_t p = 0; p <= MPEG_MAX_FRAME && p + 4 <= size; ++p) {
    if (!IsFrameHeader(w + p)) continue;
    MpegFrameHeader f = DecodeHeader(w + p);
    const std::size_t length = FrameLengthOf(f);
    // A header counts only when another one follows it where it ends.
    if (length == 0 || p + length + 4 > size || !IsFrameHeader(w + p + length)) continue;
    f.Found = true;
    f.Position = static_cast<std::int64_t>(p);
    f.Size = static_cast<std::uint16_t>(length);
    f.Empty = p + 10 <= size && std::all_of(w + p + 4, w + p + 10, [](std::uint8_t c) { return c == 0; });
    vbr = ReadVBR(w, size, p, f);
    return f;
  }
  return MpegFrameHeader();
}

std::string FindEncoderSignature(const std::uint8_t* w, std::size_t size, std::uint16_t frameSize) {
  if (size < 8) return {};
  const std::size_t candidates = std::min<std::size_t>(std::size_t(frameSize) * 5 + 1, size - 7);
  for (std::size_t i = 0; i < candidates; ++i) {
    const std::uint8_t* g = w + size - 8 - i;
    if (std::memcmp(g, "LAME", 4) == 0) return std::string(reinterpret_cast<const char*>(g), 8);
    if (std::memcmp(g, "GOGO", 4) == 0) return "GOGO";
  }
  return {};
}

}  // namespace mpeg

TMPEGaudio::TMPEGaudio() { Clear(); }

void TMPEGaudio::Clear() {
  FileLength = 0;
  Frame = MpegFrameHeader();
  Frame.VersionID = MPEG_VERSION_UNKNOWN;
  Frame.SampleRateID = 3;
  Frame.ModeID = MPEG_CM_UNKNOWN;
  Frame.ModeExtensionID = 4;
  Frame.EmphasisID = 2;
  VBR = VBRData();
  EncoderID.clear();
  ID3v2Size = 0;
  ID3v1Present = false;
  APEv2Size = 0;
  AudioBitRate = 0;
}

bool TMPEGaudio::ReadFromStream(TStream& Stream, std::int32_t TagSizeID3v2, bool TagID3v1) {
  Clear();
  bool ok = true;
  try {
    ID3v2Size = std::max<std::int32_t>(TagSizeID3v2, 0);
    ID3v1Present = TagID3v1;
    FileLength = Stream.Size();
    const std::int64_t audioStart = std::min<std::int64_t>(ID3v2Size, FileLength);
    APEv2Size = tags::TrailingAPEv2Size(Stream, FileLength - (ID3v1Present ? 128 : 0), audioStart);

    auto window = std::make_unique<std::uint8_t[]>(MPEG_WINDOW);
    std::memset(window.get(), 0, MPEG_WINDOW);
    std::size_t got = ReadAt(Stream, audioStart, window.get(), MPEG_WINDOW);
    Frame = mpeg::FindFrame(window.get(), got, VBR);
    std::int64_t windowStart = audioStart;
    if (!Frame.Found && got == MPEG_WINDOW) {
      // Junk before the audio: try once more in the middle of what follows the tag.
      windowStart = audioStart + (FileLength - audioStart) / 2;
      std::memset(window.get(), 0, MPEG_WINDOW);
      got = ReadAt(Stream, windowStart, window.get(), MPEG_WINDOW);
      Frame = mpeg::FindFrame(window.get(), got, VBR);
    }
    if (Frame.Found && VBR.Found) {
      // The search made sure a frame header follows the first frame.
      const std::size_t next = static_cast<std::size_t>(Frame.Position) + Frame.Size;
      if (next + 4 <= got && mpeg::IsFrameHeader(window.get() + next))
        AudioBitRate = mpeg::BitRateOf(mpeg::DecodeHeader(window.get() + next));
    }
    if (Frame.Found) {
      Frame.Position += windowStart;
      if (!VBR.Found) {
        // The encoder signature sits near the end of the audio, before the tags there.
        const std::int64_t end = std::max<std::int64_t>(FileLength - (ID3v1Present ? 128 : 0) - APEv2Size, 0);
        const std::int64_t start = std::max<std::int64_t>(end - std::int64_t(MPEG_WINDOW), 0);
        std::memset(window.get(), 0, MPEG_WINDOW);
        got = ReadAt(Stream, start, window.get(), static_cast<std::size_t>(end - start));
        EncoderID = mpeg::FindEncoderSignature(window.get(), got, Frame.Size);
      }
    }
  } catch (const std::exception&) {
    ok = false;
  }
  if (!Frame.Found) Clear();
  return ok;
}

bool TMPEGaudio::ReadStreamInfo(const std::string& FileName) { return tags::ReadStreamFile(*this, FileName); }

std::uint16_t TMPEGaudio::GetBitRate() const {
  if (!Frame.Found) return 0;
  const double rate = mpeg::SampleRateOf(Frame);
  const double coefficient = mpeg::CoefficientOf(Frame);
  // An "Info" header marks a constant bit rate: the audio frames' own rate is exact,
  // and the frame carrying the header may have been written at another.
  if (VBR.Found && VBR.ID == "Info") return AudioBitRate ? AudioBitRate : mpeg::BitRateOf(Frame);
  if (VBR.Found && VBR.Frames > 0 && coefficient > 0) {
    const double average = double(VBR.Bytes) / VBR.Frames - mpeg::PaddingOf(Frame);
    const double kbits = std::round(average * rate / coefficient / 1000.0);
    return static_cast<std::uint16_t>(std::clamp(kbits, 0.0, 65535.0));
  }
  return mpeg::BitRateOf(Frame);
}

std::uint16_t TMPEGaudio::GetSampleRate() const { return mpeg::SampleRateOf(Frame); }

std::string TMPEGaudio::GetChannelMode() const { return MPEG_CM_MODE[std::min<std::uint8_t>(Frame.ModeID, 4)]; }

double TMPEGaudio::GetDuration() const {
  if (!Frame.Found) return 0;
  const double rate = mpeg::SampleRateOf(Frame);
  if (rate <= 0) return 0;
  if (VBR.Found && VBR.Frames > 0) return double(mpeg::CoefficientOf(Frame)) * VBR.Frames * 8 / rate;
  const double bits = mpeg::BitRateOf(Frame) * 1000.0;
  if (bits <= 0) return 0;
  // The audio runs from the first frame to the end of the file, less the tags there: an
  // APEv2 tag of a cover picture counted as audio made a 3 s file last 28 s.
  const std::int64_t audio = FileLength - (ID3v1Present ? 128 : 0) - APEv2Size - Frame.Position;
  return audio > 0 ? double(audio) * 8 / bits : 0;
}

std::uint8_t TMPEGaudio::CBREncoderGuess() const {
  std::uint8_t index = Frame.OriginalBit && Frame.ProtectionBit ? MPEG_ENCODER_LAME : MPEG_ENCODER_FHG;
  if (mpeg::BitRateOf(Frame) <= 160 && Frame.ModeID == MPEG_CM_STEREO) index = MPEG_ENCODER_BLADE;
  if (Frame.CopyrightBit && Frame.OriginalBit && !Frame.ProtectionBit) index = MPEG_ENCODER_XING;
  if (Frame.Empty && Frame.OriginalBit) index = MPEG_ENCODER_XING;
  if (Frame.LayerID == MPEG_LAYER_II) index = MPEG_ENCODER_QDESIGN;
  if (Frame.ModeID == MPEG_CM_DUAL_CHANNEL && Frame.ProtectionBit) index = MPEG_ENCODER_SHINE;
  if (EncoderID.compare(0, 4, "GOGO") == 0) index = MPEG_ENCODER_GOGO;
  if (EncoderID.compare(0, 4, "LAME") == 0) index = MPEG_ENCODER_LAME;
  return index;
}

std::uint8_t TMPEGaudio::GetEncoderIndex() const {
  if (!Frame.Found) return MPEG_ENCODER_UNKNOWN;
  if (!VBR.Found) return CBREncoderGuess();
  const std::string vendor = VBR.VendorID.substr(0, 4);
  std::uint8_t index = MPEG_ENCODER_UNKNOWN;
  if (vendor == "GOGO" || vendor == "MPGE") index = MPEG_ENCODER_GOGO;
  else if (vendor == "LAME") index = MPEG_ENCODER_LAME;
  else if (VBR.ID == "Xing") index = MPEG_ENCODER_XING;
  if (VBR.ID == "VBRI") index = MPEG_ENCODER_FHG;
  return index;
}

std::string TMPEGaudio::GetEncoder() const {
  const std::uint8_t index = GetEncoderIndex();
  std::string result = MPEG_ENCODER[index];
  const std::string version = EncoderID.empty() ? VBR.VendorID : EncoderID;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (index == MPEG_ENCODER_LAME && version.size() > 7 && digit(version[4]) && version[5] == '.' && digit(version[6]) &&
      digit(version[7])) {
    result += ' ';
    result.append(version, 4, 4);
  }
  return result;
}
