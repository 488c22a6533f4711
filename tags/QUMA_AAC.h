// AAC stream reader for ADIF and ADTS streams: header type, MPEG version, profile,
// sample rate, channels, bit rate (averaged over up to 1000 ADTS frames) and duration.
#pragma once

#include <cstdint>
#include <string>

class TStream;

constexpr std::uint8_t AAC_HEADER_TYPE_UNKNOWN = 0;
constexpr std::uint8_t AAC_HEADER_TYPE_ADIF = 1;
constexpr std::uint8_t AAC_HEADER_TYPE_ADTS = 2;
constexpr std::uint8_t AAC_BITRATE_TYPE_UNKNOWN = 0;
constexpr std::uint8_t AAC_BITRATE_TYPE_CBR = 1;
constexpr std::uint8_t AAC_BITRATE_TYPE_VBR = 2;
constexpr std::uint8_t AAC_MPEG_VERSION_UNKNOWN = 0;
constexpr std::uint8_t AAC_MPEG_VERSION_2 = 1;
constexpr std::uint8_t AAC_MPEG_VERSION_4 = 2;

extern const char* const AAC_HEADER_TYPE[3];
extern const char* const AAC_PROFILE[5];
extern const std::uint32_t AAC_SAMPLE_RATE[16];

// Contract shared by the stream readers: ReadFromFile/ReadFromStream answer false for a
// file that is not of this format or is too damaged to read, never raise, and bound every
// count they take from the file. An object belongs to one thread at a time.
class TAACfile {
public:
  TAACfile();

  void Clear();
  // True when the file was examined; false on any error.
  bool ReadStreamInfo(const std::string& FileName);
  bool ReadFromFile(const std::string& FileName) { return ReadStreamInfo(FileName); }
  // The same over an open stream whose tag probes are already known.
  bool ReadFromStream(TStream& Stream, std::int32_t TagSizeID3v2, bool TagID3v1);

  bool IsValid() const;
  double GetDuration() const;  // seconds
  std::string GetHeaderType() const;
  std::string GetProfile() const;

  std::uint32_t BitRate = 0;  // bit/s
  std::uint8_t BitRateTypeID = AAC_BITRATE_TYPE_UNKNOWN;
  std::uint8_t Channels = 0;
  std::int64_t FileLength = 0;
  std::uint8_t HeaderTypeID = AAC_HEADER_TYPE_UNKNOWN;
  std::uint8_t MPEGVersionID = AAC_MPEG_VERSION_UNKNOWN;
  std::uint8_t ProfileID = 0;  // 0 unknown, 1 Main, 2 LC, 3 SSR, 4 LTP
  std::uint32_t SampleRate = 0;
  std::int32_t ID3v2Size = 0;
  bool ID3v1Present = false;

private:
  void ReadADIF(TStream& Stream);
  void ReadADTS(TStream& Stream);
};
