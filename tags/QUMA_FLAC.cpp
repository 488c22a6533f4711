// The FLAC stream reader: the stream-information block and the duration, bit rate and ratio from
// it.
#include "tags/QUMA_FLAC.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

#include "platform/rtl/Classes.h"
#include "tags/QUMA_ID3v2.h"
#include "tags/StreamFile.h"

namespace {

constexpr std::uint8_t kStreamInfo = 0;
constexpr std::uint8_t kVorbisComment = 4;
// A comment block larger than this is not looked into (the format's limit is 16 MiB).
constexpr std::uint32_t kMaxCommentBlock = 16u << 20;
constexpr std::uint32_t kStreamInfoSize = 34;
// Metadata blocks looked at before giving up on finding where the audio starts.
constexpr int kMaxBlocks = 4096;

bool ReadExactly(TStream& stream, std::int64_t position, std::uint8_t* buffer, std::size_t n) {
  stream.Seek(position, soFromBeginning);
  return stream.Read(buffer, static_cast<std::int64_t>(n)) == static_cast<std::int64_t>(n);
}

std::uint32_t Little32(const std::string& b, std::size_t at) {
  return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
      std::uint32_t(std::uint8_t(b[at + 2])) << 16 | std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}

// The entries of a comment block's body; false when its own lengths do not fill the body
// exactly (a length field that disagrees with the block's is read differently by every
// reader).
bool CommentEntries(const std::string& body, std::vector<std::string>& entries) {
  std::size_t at = 0;
  auto take = [&](std::string* out) {
    if (body.size() - at < 4) return false;
    const std::uint32_t n = Little32(body, at);
    at += 4;
    if (body.size() - at < n) return false;
    if (out) *out = body.substr(at, n);
    at += n;
    return true;
  };
  if (!take(nullptr) || body.size() - at < 4) return false;
  const std::uint32_t count = Little32(body, at);
  at += 4;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::string entry;
    if (!take(&entry)) return false;
    entries.push_back(std::move(entry));
  }
  return at == body.size();
}

}  // namespace

TFLACfile::TFLACfile() { Clear(); }

void TFLACfile::Clear() {
  BitsPerSample = 0;
  Channels = 0;
  FileLength = 0;
  SampleRate = 0;
  Samples = 0;
  ID3v1Present = false;
  ID3v2Size = 0;
  AudioOffset = 0;
  Damage.clear();
  LaterComments.clear();
}

bool TFLACfile::ReadFromStream(TStream& Stream, std::int32_t TagSizeID3v2, bool TagID3v1) {
  Clear();
  try {
    ID3v2Size = std::max<std::int32_t>(TagSizeID3v2, 0);
    ID3v1Present = TagID3v1;
    std::uint8_t marker[4];
    // The marker plus the first block header and stream information must be there.
    std::uint8_t first[26];
    if (!ReadExactly(Stream, ID3v2Size, first, sizeof first)) {
      Clear();
      return false;
    }
    FileLength = Stream.Size();
    std::memcpy(marker, first, 4);
    if (std::memcmp(marker, "fLaC", 4) != 0) return true;

    // The stream information is the first block; walk the blocks in case it is not, and
    // on to the last, where the audio frames start.
    std::int64_t at = std::int64_t(ID3v2Size) + 4;
    bool found = false;
    int commentBlocks = 0;
    for (int n = 0; n < kMaxBlocks && at + 4 <= FileLength; ++n) {
      std::uint8_t header[4];
      if (!ReadExactly(Stream, at, header, sizeof header)) break;
      const std::uint32_t length = (std::uint32_t(header[1]) << 16) | (header[2] << 8) | header[3];
      const bool fits = at + 4 + std::int64_t(length) <= FileLength;
      if ((header[0] & 0x80) != 0 && fits) AudioOffset = at + 4 + std::int64_t(length);
      if ((header[0] & 0x7F) == kStreamInfo && !found) {
        found = true;
        std::uint8_t s[kStreamInfoSize];
        if (length < kStreamInfoSize || !ReadExactly(Stream, at + 4, s, sizeof s)) break;
        SampleRate = (std::uint32_t(s[10]) << 12) | (s[11] << 4) | (s[12] >> 4);
        Channels = static_cast<std::uint8_t>(((s[12] >> 1) & 7) + 1);
        BitsPerSample = static_cast<std::uint8_t>(((s[12] & 1) << 4 | (s[13] >> 4)) + 1);
        Samples =
            (std::int64_t(s[13] & 0x0F) << 32) | (std::int64_t(s[14]) << 24) | (s[15] << 16) | (s[16] << 8) | s[17];
        // What the decoders refuse: a block of another size, no sample rate, block sizes
        // below the format's least or the largest below the least.
        const unsigned minBlock = (s[0] << 8) | s[1], maxBlock = (s[2] << 8) | s[3];
        // (A block running past the file is the tag reader's to name.)
        if (fits &&
            (length != kStreamInfoSize || SampleRate == 0 || SampleRate > 655350 || minBlock < 16 ||
             maxBlock < minBlock))
          Damage = "FLAC STREAMINFO damaged";
      } else if ((header[0] & 0x7F) == kVorbisComment && fits && length <= kMaxCommentBlock) {
        std::string body(length, '\0');
        std::vector<std::string> entries;
        if (!ReadExactly(Stream, at + 4, reinterpret_cast<std::uint8_t*>(body.data()), body.size()) ||
            !CommentEntries(body, entries)) {
          if (Damage.empty()) Damage = "FLAC comment block length disagrees with its content";
        } else if (commentBlocks++ > 0) {
          LaterComments.insert(LaterComments.end(), entries.begin(), entries.end());
        }
      }
      if ((header[0] & 0x80) || !fits) break;  // that was the last metadata block
      at += 4 + std::int64_t(length);
    }
    return true;
  } catch (const std::exception&) {
    Clear();
    return false;
  }
}

bool TFLACfile::ReadStreamInfo(const std::string& FileName) { return tags::ReadStreamFile(*this, FileName); }

bool TFLACfile::IsValid() const { return Channels != 0 && SampleRate > 0 && BitsPerSample != 0 && Samples > 0; }

double TFLACfile::GetDuration() const { return IsValid() ? double(Samples) / SampleRate : 0; }

std::int32_t TFLACfile::GetBitRate() const {
  const double seconds = GetDuration();
  if (AudioOffset <= 0 || seconds <= 0) return 0;
  const std::int64_t audio = FileLength - AudioOffset - (ID3v1Present ? 128 : 0);
  if (audio <= 0) return 0;
  return static_cast<std::int32_t>(std::lround(double(audio) * 8 / seconds / 1000));
}

double TFLACfile::GetRatio() const {
  if (!IsValid()) return 0;
  return double(FileLength) / (double(Channels) * double(Samples) * BitsPerSample / 8) * 100;
}
