// MPEG audio stream reader (MPEG 1, 2 and 2.5, layers I-III): finds the first frame,
// reads a Xing/Info or VBRI header carried by that frame, guesses the encoder, and
// gives bit rate, sample rate, channel mode, duration and an encoder text. Read-only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class TStream;

// The first frame found and its decoded header fields.
struct MpegFrameHeader {
  bool Found = false;
  // Absolute offset of the frame in the file.
  std::int64_t Position = 0;
  // Frame length in bytes.
  std::uint16_t Size = 0;
  // The six bytes after the four header bytes are all zero.
  bool Empty = false;
  std::uint8_t Data[4] = {0, 0, 0, 0};
  std::uint8_t VersionID = 0;  // 0 MPEG 2.5, 1 reserved, 2 MPEG 2, 3 MPEG 1
  std::uint8_t LayerID = 0;  // 0 reserved, 1 layer III, 2 layer II, 3 layer I
  bool ProtectionBit = false;  // a CRC follows the header
  std::uint16_t BitRateID = 0;
  std::uint16_t SampleRateID = 0;
  bool PaddingBit = false;
  bool PrivateBit = false;
  std::uint8_t ModeID = 0;  // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
  std::uint8_t ModeExtensionID = 0;
  bool CopyrightBit = false;
  bool OriginalBit = false;
  std::uint8_t EmphasisID = 0;
};

// The variable-bit-rate header of the first frame.
struct VBRData {
  bool Found = false;
  std::string ID;  // "Xing", "Info" or "VBRI"
  std::uint32_t Frames = 0;
  std::uint32_t Bytes = 0;
  std::uint8_t Scale = 0;
  std::string VendorID;
};

// Version, layer and sample-rate identifiers.
constexpr std::uint8_t MPEG_VERSION_2_5 = 0;
constexpr std::uint8_t MPEG_VERSION_UNKNOWN = 1;
constexpr std::uint8_t MPEG_VERSION_2 = 2;
constexpr std::uint8_t MPEG_VERSION_1 = 3;
constexpr std::uint8_t MPEG_LAYER_UNKNOWN = 0;
constexpr std::uint8_t MPEG_LAYER_III = 1;
constexpr std::uint8_t MPEG_LAYER_II = 2;
constexpr std::uint8_t MPEG_LAYER_I = 3;
constexpr std::uint8_t MPEG_CM_STEREO = 0;
constexpr std::uint8_t MPEG_CM_JOINT_STEREO = 1;
constexpr std::uint8_t MPEG_CM_DUAL_CHANNEL = 2;
constexpr std::uint8_t MPEG_CM_MONO = 3;
constexpr std::uint8_t MPEG_CM_UNKNOWN = 4;

// Encoder indices of GetEncoderIndex.
constexpr std::uint8_t MPEG_ENCODER_UNKNOWN = 0;
constexpr std::uint8_t MPEG_ENCODER_XING = 1;
constexpr std::uint8_t MPEG_ENCODER_FHG = 2;
constexpr std::uint8_t MPEG_ENCODER_LAME = 3;
constexpr std::uint8_t MPEG_ENCODER_BLADE = 4;
constexpr std::uint8_t MPEG_ENCODER_GOGO = 5;
constexpr std::uint8_t MPEG_ENCODER_SHINE = 6;
constexpr std::uint8_t MPEG_ENCODER_QDESIGN = 7;

extern const char* const MPEG_CM_MODE[5];
extern const char* const MPEG_ENCODER[8];

// Search window: twice the largest MPEG 1 frame.
constexpr std::size_t MPEG_MAX_FRAME = 1729;
constexpr std::size_t MPEG_WINDOW = 2 * MPEG_MAX_FRAME;

// Header-level helpers over bytes, shared by the reader and its tests.
namespace mpeg {
// The four bytes pass the frame-header test.
bool IsFrameHeader(const std::uint8_t* b);
// Decodes the four header bytes into a fresh record (Found stays false).
MpegFrameHeader DecodeHeader(const std::uint8_t* b);
std::uint16_t BitRateOf(const MpegFrameHeader& f);  // kbit/s, 0 when invalid
std::uint16_t SampleRateOf(const MpegFrameHeader& f);  // Hz, 0 when invalid
// Bytes per (8 × samples per frame): 48 for layer I, 144 for layer II and MPEG 1
// layer III, 72 for MPEG 2/2.5 layer III; 0 for reserved values.
std::uint8_t CoefficientOf(const MpegFrameHeader& f);
std::uint8_t PaddingOf(const MpegFrameHeader& f);
// Length of the frame in bytes, padding included; 0 when the header is invalid.
std::uint32_t FrameLengthOf(const MpegFrameHeader& f);
// Searches the first frame in a window; positions in the result are window offsets.
MpegFrameHeader FindFrame(const std::uint8_t* window, std::size_t size, VBRData& vbr);
// Searches "LAME" or "GOGO" backwards from the end of the window.
std::string FindEncoderSignature(const std::uint8_t* window, std::size_t size, std::uint16_t frameSize);
}  // namespace mpeg

// Contract shared by the stream readers: ReadFromFile/ReadFromStream answer false for a
// file that is not of this format or is too damaged to read, never raise, and bound every
// count they take from the file. An object belongs to one thread at a time.
class TMPEGaudio {
public:
  TMPEGaudio();

  void Clear();
  // Analyses the file; true when the file could be read, even if no frame was found
  // (`Frame.Found` tells).
  bool ReadStreamInfo(const std::string& FileName);
  bool ReadFromFile(const std::string& FileName) { return ReadStreamInfo(FileName); }

  // kbit/s: averaged from a Xing or VBRI header's counts, the first audio frame's rate
  // behind an "Info" header (constant bit rate), else the first frame's own rate.
  std::uint16_t GetBitRate() const;
  std::uint16_t GetSampleRate() const;  // Hz
  std::string GetChannelMode() const;
  double GetDuration() const;  // seconds
  std::uint8_t GetEncoderIndex() const;
  std::string GetEncoder() const;

  std::int64_t FileLength = 0;
  MpegFrameHeader Frame;
  VBRData VBR;
  std::string EncoderID;
  std::int32_t ID3v2Size = 0;
  bool ID3v1Present = false;
  // Bytes of an APEv2 tag after the audio (in front of an ID3v1 tag), 0 without one.
  std::int64_t APEv2Size = 0;
  // Bit rate (kbit/s) of the frame that follows a frame carrying a VBR header; 0 when
  // there is none. An encoder may write its "Info" frame at another rate than the audio.
  std::uint16_t AudioBitRate = 0;

  // The analysis itself, over an open stream whose leading ID3v2 tag size and
  // trailing ID3v1 presence are already known. Used by ReadStreamInfo and the fuzz target.
  bool ReadFromStream(TStream& Stream, std::int32_t TagSizeID3v2, bool TagID3v1);

private:
  std::uint8_t CBREncoderGuess() const;
};
