// The Ogg Vorbis half: the comment header packet is read and built here, TagLib's Ogg
// layer finds and rewrites the pages that carry it.
#include "platform/companion/InterfaceOGG.h"

#include <cerrno>
#include <cstring>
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
#include "platform/core/Errors.h"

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

// The pages the three header packets (identification, comments, setup) may span and the
// bytes they may hold. TagLib keeps a record of every page it walks, which cost 2.5 KB a
// page: a comment header cut into 100,000 tiny pages took seconds and hundreds of MB. The
// bytes are held several times over on the way to the tag record and back: 16 MiB keeps a
// load and save under 256 MB and still takes a cover picture of 11 MB among the comments.
constexpr std::int64_t kMaxHeaderPages = 16384;
constexpr std::int64_t kMaxHeaderBytes = 16 << 20;

thread_local std::string capError;

std::uint32_t Le32(const unsigned char* p) {
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

// Walks the pages from the start of the file until the three header packets are whole,
// reading only the page headers. Empty when the headers keep within the caps (or the
// walk ends early on something that is no page: TagLib judges that); else why not.
std::string HeaderCapError(core::FileBlocks& blocks) {
  const std::int64_t size = blocks.Size();
  std::int64_t at = 0, pages = 0, bytes = 0;
  int packets = 0;
  std::uint32_t serial = 0;
  unsigned char head[27 + 255];
  while (packets < 3 && at + 27 <= size) {
    if (!blocks.ReadExactly(at, head, 27) || std::memcmp(head, "OggS", 4) != 0) break;
    const std::uint32_t pageSerial = Le32(head + 14);
    if (pages == 0) serial = pageSerial;
    const int segments = head[26];
    if (!blocks.ReadExactly(at + 27, head + 27, static_cast<std::size_t>(segments))) break;
    std::int64_t body = 0;
    for (int i = 0; i < segments; ++i) {
      body += head[27 + i];
      if (pageSerial == serial && head[27 + i] < 255) ++packets;
    }
    if (pageSerial == serial) {
      if (++pages > kMaxHeaderPages) return "Ogg headers span more than " + std::to_string(kMaxHeaderPages) + " pages";
      bytes += body;
      if (bytes > kMaxHeaderBytes)
        return "Ogg headers hold more than " + std::to_string(kMaxHeaderBytes >> 20) + " MiB";
    }
    at += 27 + segments + body;
  }
  return {};
}

thread_local companion::CommentReadState readState;
thread_local std::vector<std::string> writeSet;

bool ReadFile(const std::string& name) {
  companion::SilenceTagLib();
  std::shared_ptr<core::FileBlocks> blocks = companion::OpenForReading(name);
  if (!blocks) return false;
  capError = HeaderCapError(*blocks);
  if (!capError.empty()) {
    SetLastErrorDetail(ERROR_FILE_TOO_LARGE, capError);
    return false;
  }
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

bool OGG_BeginReadTags(const char* FileName) {
  capError.clear();
  return companion::BeginRead(readState, FileName, ReadFile);
}

const char* OGG_GetCapError() { return capError.c_str(); }

const TOGGHeaderInfo* OGG_GetHeaderInfo() { return &readState.Header; }
const TOGGTagsInfo* OGG_GetTagsInfo() { return &readState.Tags; }
void OGG_EndReadTags() { readState.Reset(); }

void OGG_BeginWriteTags() { writeSet.clear(); }

void OGG_AddTag(const char* Name, const char* Value) { companion::AddComment(writeSet, Name, Value); }

bool OGG_EndWriteTags(const char* FileName) {
  std::vector<std::string> entries = std::move(writeSet);
  writeSet.clear();
  capError.clear();
  if (!FileName) return false;
  try {
    companion::SilenceTagLib();
    const std::string path = companion::DiskPath(FileName);
    // A file the reader refuses is not rewritten either.
    if (std::shared_ptr<core::FileBlocks> blocks = companion::OpenForReading(path)) {
      capError = HeaderCapError(*blocks);
      if (!capError.empty()) {
        SetLastErrorDetail(ERROR_FILE_TOO_LARGE, capError);
        return false;
      }
    }
    return companion::RewriteThroughCopy(path, [&](const std::string& copy) {
      TagLib::ByteVector wanted;
      {
        companion::CopyIOStream stream(copy);
        bool saved = false;
        {
          TagLib::Vorbis::File file(&stream, false);
          if (!file.isValid() || file.readOnly()) return false;
          std::optional<companion::CommentList> old = ParseCommentPacket(file.packet(1));
          if (!old) return false;
          wanted = BuildCommentPacket(old->Vendor, entries);
          file.setPacket(1, wanted);
          // The pages are rewritten from the packet just set, not from TagLib's own view
          // of the comments, so entries it would not keep survive.
          saved = file.TagLib::Ogg::File::save();
        }
        if (!stream.Close()) {
          SetLastError(ErrorFromErrno(stream.Error()));
          return false;
        }
        if (!saved) return false;
      }
      TagLib::Vorbis::File check(copy.c_str(), false);
      return check.isValid() && check.packet(1) == wanted && check.packet(2).size() > 0;
    });
  } catch (...) {
    // The companion calls answer by result; no error may unwind through them.
    return false;
  }
}
