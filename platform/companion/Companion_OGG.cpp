// The Ogg Vorbis half: the comment header packet is read and built here, TagLib's Ogg
// layer finds and rewrites the pages that carry it.
#include "platform/companion/InterfaceOGG.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <taglib/tfilestream.h>
#include <taglib/vorbisfile.h>
#include <taglib/vorbisproperties.h>

#include "platform/companion/Companion_Internal.h"

namespace {

constexpr std::string_view kCommentPacketId{"\x03vorbis", 7};

// The vendor and as many whole entries as the packet holds; nothing when it is not a
// comment header or its vendor string runs past its end.
std::optional<companion::CommentList> ParseCommentPacket(const TagLib::ByteVector& packet) {
  const std::string_view bytes(packet.data(), packet.size());
  if (bytes.substr(0, kCommentPacketId.size()) != kCommentPacketId) return std::nullopt;
  return companion::ParseCommentBody(bytes.substr(kCommentPacketId.size()));
}

TagLib::ByteVector BuildCommentPacket(const std::string& vendor, const std::vector<std::string>& entries) {
  std::string out(kCommentPacketId);
  out += companion::BuildCommentBody(vendor, entries);
  out += '\x01';  // framing bit
  return TagLib::ByteVector(out.data(), static_cast<unsigned int>(out.size()));
}

thread_local companion::CommentReadState readState;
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
  std::optional<companion::CommentList> comments = ParseCommentPacket(file.packet(1));
  if (!comments) return false;

  companion::FillHeader(readState.Header, *properties,
                        properties->bitrateNominal() > 0 ? properties->bitrateNominal() : properties->bitrate() * 1000,
                        companion::Clamp32(file.length()));
  readState.TakeComments(*comments);
  return true;
}

}  // namespace

bool OGG_BeginReadTags(const char* FileName) { return companion::BeginRead(readState, FileName, ReadFile); }

const TOGGHeaderInfo* OGG_GetHeaderInfo() { return &readState.Header; }
const TOGGTagsInfo* OGG_GetTagsInfo() { return &readState.Tags; }
void OGG_EndReadTags() { readState.Reset(); }

void OGG_BeginWriteTags() { writeSet.clear(); }

void OGG_AddTag(const char* Name, const char* Value) { companion::AddComment(writeSet, Name, Value); }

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
        std::optional<companion::CommentList> old = ParseCommentPacket(file.packet(1));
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
