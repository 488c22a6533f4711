// The Ogg Vorbis half: the comment header packet is read and built here, TagLib's Ogg
// layer finds and rewrites the pages that carry it.
#include "platform/companion/InterfaceOGG.h"

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <taglib/tfilestream.h>
#include <taglib/vorbisfile.h>
#include <taglib/vorbisproperties.h>

#include "platform/companion/Companion_Internal.h"

namespace {

constexpr std::string_view kCommentPacketId{"\x03vorbis", 7};

struct CommentPacket {
  std::string Vendor;
  std::vector<std::string> Entries;
};

std::uint32_t ReadLE32(const TagLib::ByteVector& data, std::size_t at) {
  auto b = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(data[static_cast<unsigned int>(at + i)]));
  };
  return b(0) | (b(1) << 8) | (b(2) << 16) | (b(3) << 24);
}

void AppendLE32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The vendor and as many whole entries as the packet holds; nothing when it is not a
// comment header or its vendor string runs past its end.
std::optional<CommentPacket> ParseCommentPacket(const TagLib::ByteVector& packet) {
  const std::size_t size = packet.size();
  if (size < kCommentPacketId.size() + 4 ||
      std::string_view(packet.data(), kCommentPacketId.size()) != kCommentPacketId)
    return std::nullopt;
  std::size_t at = kCommentPacketId.size();
  CommentPacket result;
  const std::uint32_t vendorLength = ReadLE32(packet, at);
  at += 4;
  if (vendorLength > size - at) return std::nullopt;
  result.Vendor.assign(packet.data() + at, vendorLength);
  at += vendorLength;
  if (size - at < 4) return result;
  const std::uint32_t count = ReadLE32(packet, at);
  at += 4;
  for (std::uint32_t i = 0; i < count && size - at >= 4; ++i) {
    const std::uint32_t length = ReadLE32(packet, at);
    at += 4;
    if (length > size - at) break;
    result.Entries.emplace_back(packet.data() + at, length);
    at += length;
  }
  return result;
}

TagLib::ByteVector BuildCommentPacket(const std::string& vendor, const std::vector<std::string>& entries) {
  std::string out(kCommentPacketId);
  AppendLE32(out, static_cast<std::uint32_t>(vendor.size()));
  out += vendor;
  AppendLE32(out, static_cast<std::uint32_t>(entries.size()));
  for (const std::string& entry : entries) {
    AppendLE32(out, static_cast<std::uint32_t>(entry.size()));
    out += entry;
  }
  out += '\x01';  // framing bit
  return TagLib::ByteVector(out.data(), static_cast<unsigned int>(out.size()));
}

std::int32_t Clamp32(long long value) {
  if (value < 0) return 0;
  return static_cast<std::int32_t>(std::min<long long>(value, std::numeric_limits<std::int32_t>::max()));
}

struct ReadState {
  TOGGHeaderInfo Header;
  TOGGTagsInfo Tags;
  std::string Block;
  std::string Vendor;

  ReadState() { Reset(); }
  void Reset() {
    Header = TOGGHeaderInfo{};
    Block.clear();
    Vendor.clear();
    Tags = TOGGTagsInfo{0, Block.c_str(), Vendor.c_str()};
  }
};

thread_local ReadState readState;
thread_local std::vector<std::string> writeSet;

bool ReadFile(const std::string& name) {
  companion::SilenceTagLib();
  std::shared_ptr<core::FileBlocks> blocks = companion::OpenForReading(name);
  if (!blocks) return false;
  companion::BlockIOStream stream(std::move(blocks), name);
  TagLib::Vorbis::File file(&stream, true, TagLib::AudioProperties::Average);
  if (!file.isValid()) return false;
  const auto* properties = file.audioProperties();
  if (!properties) return false;
  std::optional<CommentPacket> comments = ParseCommentPacket(file.packet(1));
  if (!comments) return false;

  TOGGHeaderInfo& h = readState.Header;
  h.Status = 1;
  h.Channels = properties->channels();
  h.SampleRate = properties->sampleRate();
  h.BitRate = properties->bitrateNominal() > 0 ? properties->bitrateNominal() : properties->bitrate() * 1000;
  h.FileSize = Clamp32(file.length());
  h.Duration = static_cast<std::int32_t>(std::lround(properties->lengthInMilliseconds() / 1000.0));

  readState.Vendor = comments->Vendor.substr(0, comments->Vendor.find('\0'));
  for (const std::string& entry : comments->Entries) {
    readState.Block.append(entry, 0, entry.find('\0'));
    readState.Block += '\0';
  }
  readState.Tags.Count = static_cast<std::int32_t>(comments->Entries.size());
  return true;
}

}  // namespace

bool OGG_BeginReadTags(const char* FileName) {
  readState.Reset();
  if (!FileName) return false;
  bool ok = false;
  try {
    ok = ReadFile(FileName);
  } catch (...) {
    // The companion calls answer by result; no error may unwind through them.
    ok = false;
  }
  if (!ok) readState.Reset();
  readState.Tags.Tags = readState.Block.c_str();
  readState.Tags.Vendor = readState.Vendor.c_str();
  return ok;
}

const TOGGHeaderInfo* OGG_GetHeaderInfo() { return &readState.Header; }
const TOGGTagsInfo* OGG_GetTagsInfo() { return &readState.Tags; }
void OGG_EndReadTags() { readState.Reset(); }

void OGG_BeginWriteTags() { writeSet.clear(); }

void OGG_AddTag(const char* Name, const char* Value) {
  if (!Name) return;
  std::string entry = Name;
  if (Value) {
    entry += '=';
    entry += Value;
  }
  writeSet.push_back(std::move(entry));
}

bool OGG_EndWriteTags(const char* FileName) {
  std::vector<std::string> entries = std::move(writeSet);
  writeSet.clear();
  if (!FileName) return false;
  try {
    companion::SilenceTagLib();
    const std::string path = companion::DiskPath(FileName);
    return companion::RewriteThroughCopy(path, [&](const std::string& copy) {
      TagLib::ByteVector wanted;
      {
        TagLib::Vorbis::File file(copy.c_str(), false);
        if (!file.isValid() || file.readOnly()) return false;
        std::optional<CommentPacket> old = ParseCommentPacket(file.packet(1));
        if (!old) return false;
        wanted = BuildCommentPacket(old->Vendor, entries);
        file.setPacket(1, wanted);
        // The pages are rewritten from the packet just set, not from TagLib's own view
        // of the comments, so entries it would not keep survive.
        if (!file.TagLib::Ogg::File::save()) return false;
      }
      TagLib::Vorbis::File check(copy.c_str(), false);
      return check.isValid() && check.packet(1) == wanted && check.packet(2).size() > 0;
    });
  } catch (...) {
    // The companion calls answer by result; no error may unwind through them.
    return false;
  }
}
