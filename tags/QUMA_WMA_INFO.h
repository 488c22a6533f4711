// Stream figures of Windows Media files (wma, wmv, asf), read from the ASF header
// object: the play time from the file properties, the audio format from the first
// audio stream. Video and other streams are passed over.
#pragma once

#include <cstdint>
#include <string>

class TStream;

// Reports by result, never raises (a damaged header is Valid == false); every count taken
// from the file is bounded. An object belongs to one thread at a time.
class TWMAInfoFile {
public:
  TWMAInfoFile() { Clear(); }

  void Clear();
  // True unless the file could not be read; `Valid` tells whether it held an ASF
  // header with an audio stream.
  bool ReadStreamInfo(const std::string& FileName);
  // The same over a stream, from its start.
  bool ReadFromStream(TStream& Stream);
  // "Unknown" for 0 channels, "Mono", "Stereo", else the count.
  std::string GetChannelMode() const;

  bool Valid = false;
  std::int32_t BitRate = 0;  // kbit/s, from the audio stream's average byte rate
  std::uint16_t Channels = 0;
  double Duration = 0;  // seconds: the play time less the preroll
  std::int64_t FileSize = 0;  // bytes
  std::int32_t SampleRate = 0;  // Hz
};
