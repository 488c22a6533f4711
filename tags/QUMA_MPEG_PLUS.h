// Musepack stream reader (stream versions 4 to 8): validity, bit rate, duration,
// channel mode and profile (version 7).
#pragma once

#include <cstdint>
#include <string>

class TStream;

constexpr std::uint8_t MPP_CM_UNKNOWN = 0;
constexpr std::uint8_t MPP_CM_STEREO = 1;
constexpr std::uint8_t MPP_CM_JOINT_STEREO = 2;

extern const char* const MPP_MODE[3];
extern const char* const MPP_PROFILE[6];

// Contract shared by the stream readers: ReadFromFile/ReadFromStream answer false for a
// file that is not of this format or is too damaged to read, never raise, and bound every
// count they take from the file. An object belongs to one thread at a time.
class TMPEGplus {
public:
  TMPEGplus();

  void Clear();
  // True when the 12 header bytes could be read; `Valid` tells whether they were a
  // Musepack header of a known stream version.
  bool ReadStreamInfo(const std::string& FileName);
  bool ReadFromFile(const std::string& FileName) { return ReadStreamInfo(FileName); }
  // The same over an open stream whose tag probes are already known.
  bool ReadFromStream(TStream& Stream, std::int32_t TagSizeID3v2, bool TagID3v1);

  std::uint16_t GetBitRate() const;  // kbit/s
  double GetDuration() const;  // seconds
  std::uint32_t GetSampleRate() const { return SampleRate; }
  std::string GetChannelMode() const;
  std::string GetProfile() const;

  bool Valid = false;
  std::uint8_t ChannelModeID = MPP_CM_UNKNOWN;
  std::int64_t FileLength = 0;
  std::uint32_t Frames = 0;
  std::uint16_t BitRate = 0;  // from the header of versions 4 and 5
  std::uint8_t StreamVersion = 0;  // 0, 4, 5, 6, 7 or 8
  std::uint8_t ProfileID = 0;  // 0-5
  std::uint32_t SampleRate = 0;  // Hz
  bool ID3v1Present = false;
  std::int32_t ID3v2Size = 0;
  // Bytes of an APEv2 tag at the end of the file (before an ID3v1 tag): no audio.
  std::int64_t APEv2Size = 0;
  std::int64_t Samples = 0;  // version 8: samples per channel, the skipped ones left out
  std::uint8_t Channels = 0;  // version 8

private:
  bool ReadSV8(TStream& Stream, std::int64_t At);
};
