// The Vorbis comments both the Ogg and the FLAC half read and write: the comment body,
// the read state the getters hand out, and the calls' shared steps.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <taglib/audioproperties.h>

#include "platform/companion/Companion_Internal.h"
#include "platform/companion/InterfaceOGG.h"

namespace companion {

// Converts the body of a Vorbis comment block to a vendor string with a list of entries and back,
// and holds steps that reads and writes share. ParseCommentBody and BuildCommentBody mirror each
// other over little-endian length prefixes. BeginRead clears the state, runs the reader it is
// given, which can fill the state through TakeComments, and sets the Tags pointers last.
std::uint32_t ReadLE32(std::string_view Bytes, std::size_t At) {
  const auto* p = reinterpret_cast<const unsigned char*>(Bytes.data()) + At;
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

void AppendLE32(std::string& Out, std::uint32_t Value) {
  for (int i = 0; i < 4; ++i) Out += static_cast<char>((Value >> (8 * i)) & 0xFF);
}

std::int32_t Clamp32(long long Value) {
  if (Value < 0) return 0;
  return static_cast<std::int32_t>(std::min<long long>(Value, std::numeric_limits<std::int32_t>::max()));
}

// A vendor string that does not fit gives nothing, while damage further on keeps the entries read
// so far.
std::optional<CommentList> ParseCommentBody(std::string_view Body) {
  const std::size_t size = Body.size();
  if (size < 4) return std::nullopt;
  const std::uint32_t vendorLength = ReadLE32(Body, 0);
  std::size_t at = 4;
  // Comparing with the bytes left, not with a sum, keeps a huge length from overflowing.
  if (vendorLength > size - at) return std::nullopt;
  CommentList result;
  result.Vendor.assign(Body.substr(at, vendorLength));
  at += vendorLength;
  if (size - at < 4) return result;
  const std::uint32_t count = ReadLE32(Body, at);
  at += 4;
  for (std::uint32_t i = 0; i < count && size - at >= 4; ++i) {
    const std::uint32_t length = ReadLE32(Body, at);
    at += 4;
    if (length > size - at) break;
    result.Entries.emplace_back(Body.substr(at, length));
    at += length;
  }
  return result;
}

std::string BuildCommentBody(const std::string& Vendor, const std::vector<std::string>& Entries) {
  std::string out;
  AppendLE32(out, static_cast<std::uint32_t>(Vendor.size()));
  out += Vendor;
  AppendLE32(out, static_cast<std::uint32_t>(Entries.size()));
  for (const std::string& entry : Entries) {
    AppendLE32(out, static_cast<std::uint32_t>(entry.size()));
    out += entry;
  }
  return out;
}

// The duration is in whole seconds with halves rounded up: 2500 ms gives 3.
void FillHeader(TOGGHeaderInfo& Header, const TagLib::AudioProperties& Properties, std::int32_t BitRate,
                std::int32_t FileSize) {
  Header.Status = 1;
  Header.Channels = Properties.channels();
  Header.SampleRate = Properties.sampleRate();
  Header.BitRate = BitRate;
  Header.FileSize = FileSize;
  // Granule positions that run backwards give TagLib a negative length: no length.
  Header.Duration = static_cast<std::int32_t>(std::lround(std::max(0, Properties.lengthInMilliseconds()) / 1000.0));
}

void CommentReadState::Reset() {
  Header = TOGGHeaderInfo{};
  Block.clear();
  Vendor.clear();
  Tags = TOGGTagsInfo{0, Block.c_str(), Vendor.c_str()};
}

void CommentReadState::TakeComments(const CommentList& Comments) {
  Vendor = Comments.Vendor.substr(0, Comments.Vendor.find('\0'));
  for (const std::string& entry : Comments.Entries) {
    // Each entry is cut at its first NUL and then closed with one, so "A=1" and "B=2" lie in Block
    // as two C strings in a row, and Count says how many to walk.
    Block.append(entry, 0, entry.find('\0'));
    Block += '\0';
  }
  Tags.Count = static_cast<std::int32_t>(Comments.Entries.size());
}

bool BeginRead(CommentReadState& State, const char* FileName, bool (*Read)(const std::string& Name)) {
  State.Reset();
  if (!FileName) return false;
  bool ok = false;
  try {
    ok = Read(FileName);
  } catch (...) {
    // The companion calls answer by result; no error may unwind through them.
    ok = false;
  }
  if (!ok) State.Reset();
  // Filling the strings may have moved their storage, so the pointers set by Reset are taken
  // again.
  State.Tags.Tags = State.Block.c_str();
  State.Tags.Vendor = State.Vendor.c_str();
  return ok;
}

void AddComment(std::vector<std::string>& Set, const char* Name, const char* Value) {
  if (!Name) return;
  std::string entry = Name;
  // A null Value leaves the bare name, while an empty one gives "Name=".
  if (Value) {
    entry += '=';
    entry += Value;
  }
  Set.push_back(std::move(entry));
}

}  // namespace companion
