// Monkey's Audio stream reader: the header of old files and the descriptor and header
// of files of version 3.98 and later; validity, sample count, duration, ratio.
#pragma once

#include <cstdint>
#include <string>

class TStream;

extern const char* const MONKEY_COMPRESSION[6];
extern const char* const MONKEY_MODE[3];

// Contract shared by the stream readers: ReadFromFile/ReadFromStream answer false for a
// file that is not of this format or is too damaged to read, never raise, and bound every
// count they take from the file. An object belongs to one thread at a time.
class TMonkeyFile {
public:
  TMonkeyFile();

  void Clear();
  // True when the header was read; any error clears the reader and gives false.
  bool ReadStreamInfo(const std::string& FileName);
  bool ReadFromFile(const std::string& FileName) { return ReadStreamInfo(FileName); }
  // The same over an open stream whose tag probes are already known.
  bool ReadFromStream(TStream& Stream, std::int32_t TagSizeID3v2, bool TagID3v1);

  bool IsValid() const;
  std::uint8_t GetBits() const;
  std::uint32_t GetBlocksPerFrame() const;
  std::int64_t GetSamples() const;
  double GetDuration() const;  // seconds
  double GetRatio() const;  // file size as a percentage of the decoded WAV file
  std::string GetChannelMode() const;
  std::string GetCompression() const;
  std::string GetVersionText() const;  // "3.99"; empty when Version is 0
  std::string GetVersion() const { return GetVersionText(); }
  std::uint32_t GetSampleRate() const { return SampleRate; }

  std::int64_t FileLength = 0;
  char ID[4] = {0, 0, 0, 0};
  std::uint16_t Version = 0;  // 3990 for 3.99
  std::uint16_t CompressionLevel = 0;  // 1000, 2000, 3000, 4000, 5000
  std::uint16_t FormatFlags = 0;
  std::uint16_t Channels = 0;
  std::uint32_t SampleRate = 0;
  std::uint32_t HeaderBytes = 0;
  std::uint32_t TerminatingBytes = 0;
  std::uint32_t TotalFrames = 0;
  std::uint32_t FinalFrameBlocks = 0;
  std::uint32_t PeakLevel = 0;
  std::uint32_t SeekElements = 0;
  // Stored in the header from version 3.98 on; derived from the version and the
  // format flags for older files.
  std::uint32_t BlocksPerFrame = 0;
  std::uint16_t BitsPerSample = 0;
  bool ID3v1Present = false;
  std::int32_t ID3v2Size = 0;
};
