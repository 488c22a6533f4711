// FLAC stream reader: the stream-information block after the "fLaC" marker (behind a
// leading ID3v2 tag when there is one); validity, duration and compression ratio.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TStream;

// Contract shared by the stream readers: ReadFromFile/ReadFromStream answer false for a
// file that is not of this format or is too damaged to read, never raise, and bound every
// count they take from the file. An object belongs to one thread at a time.
class TFLACfile {
public:
  TFLACfile();

  void Clear();
  // True when the file could be read, whether or not it was FLAC; false on any error.
  bool ReadStreamInfo(const std::string& FileName);
  bool ReadFromFile(const std::string& FileName) { return ReadStreamInfo(FileName); }
  // The same over an open stream whose tag probes are already known.
  bool ReadFromStream(TStream& Stream, std::int32_t TagSizeID3v2, bool TagID3v1);

  bool IsValid() const;
  double GetDuration() const;  // seconds
  double GetRatio() const;
  // Average kbit/s of the audio frames (the bytes after the metadata, less a trailing
  // ID3v1 tag) over the duration; 0 when there is no valid stream.
  std::int32_t GetBitRate() const;  // file size as a percentage of the raw samples

  std::uint8_t BitsPerSample = 0;
  std::uint8_t Channels = 0;
  std::int64_t FileLength = 0;
  std::uint32_t SampleRate = 0;
  std::int64_t Samples = 0;  // total samples per channel, 0 when the stream does not say
  bool ID3v1Present = false;
  std::int32_t ID3v2Size = 0;
  std::int64_t AudioOffset = 0;  // where the audio frames start; 0 when the metadata is cut short
  // Why no reader would take the file, in words ("FLAC STREAMINFO damaged", "FLAC comment
  // block length disagrees with its content"); empty for a sound file or one not FLAC.
  std::string Damage;
  // The entries ("NAME=value") of the VORBIS_COMMENT blocks after the first, which the
  // format allows one of: a save writes them into the one block it writes.
  std::vector<std::string> LaterComments;
};
