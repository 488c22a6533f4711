// The FLAC half: TagLib checks the stream and gives its figures; the metadata blocks
// are walked, read and rebuilt here, so that nothing but the comment and picture
// blocks (and the padding that absorbs their change in size) is ever touched.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <taglib/flacfile.h>
#include <taglib/flacproperties.h>
#include <taglib/id3v2framefactory.h>

#include "platform/companion/Companion_Internal.h"
#include "platform/core/Errors.h"
#include "platform/companion/InterfaceOGG.h"
#include "platform/core/FileBlocks.h"

namespace {
namespace flac_half {

// Reads and rewrites the metadata blocks of a FLAC file behind the FLAC_ calls. A read walks the
// blocks, has TagLib check the stream and give its figures, then copies comments and pictures into
// readState, which the getters point into until the next read or FLAC_EndReadTags. A write gathers
// entries and pictures first; FLAC_EndWriteTags then builds the new metadata and puts it over the
// old bytes or rebuilds the file, in both cases on a copy. The state is thread_local, so the calls
// of one read or one write must stay on one thread.
constexpr std::uint8_t kStreamInfo = 0;
constexpr std::uint8_t kPadding = 1;
constexpr std::uint8_t kVorbisComment = 4;
constexpr std::uint8_t kPicture = 6;
// More metadata blocks than any encoder writes: a longer walk is a damaged file.
constexpr int kMaxBlocks = 4096;
// The padding a rebuilt file gets, room for later edits without another rebuild.
constexpr std::uint32_t kNewPadding = 4096;
// A block header has 24 bits for the length, so a longer body cannot be described.
constexpr std::uint32_t kMaxBlockLength = 0xFFFFFF;

// A metadata block without its four header bytes. The last-block flag is not kept, because
// BuildMetadata sets it anew from the final order.
struct Block {
  std::uint8_t Type = 0;
  std::string Body;
};

// The metadata of a FLAC file: where the marker is, its blocks in order, where the
// audio starts.
struct Layout {
  std::int64_t MarkerAt = 0;  // bytes in front of "fLaC" (an ID3v2 tag)
  std::int64_t AudioAt = 0;
  std::vector<Block> Blocks;
};

// FLAC numbers are big-endian, unlike the lengths inside a comment body, which go through
// ReadLE32.
std::uint32_t BE32(const unsigned char* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

void PutBE32(std::string& out, std::uint32_t v) {
  for (int i = 3; i >= 0; --i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Size of the ID3v2 tags in front of the marker (a tag may follow another).
std::int64_t SkipID3v2(core::FileBlocks& file) {
  std::int64_t at = 0;
  for (int n = 0; n < 8; ++n) {
    unsigned char h[10];
    if (!file.ReadExactly(at, h, sizeof h) || std::string_view(reinterpret_cast<char*>(h), 3) != "ID3") break;
    // Each size byte carries seven bits; a set top bit means this is no valid tag header, and the
    // skipping stops in front of it.
    if ((h[6] | h[7] | h[8] | h[9]) & 0x80) break;
    // Size bytes 00 00 02 01 give 2 * 128 + 1 = 257, so without a footer the next position is 267
    // bytes further on.
    const std::int64_t size = (std::int64_t(h[6]) << 21) | (h[7] << 14) | (h[8] << 7) | h[9];
    // The stored size leaves out the ten header bytes and the ten-byte footer that flag 0x10
    // announces.
    at += 10 + size + ((h[5] & 0x10) ? 10 : 0);
  }
  return at;
}

// The layout, or nothing with the damage named as the last error.
std::optional<Layout> ReadLayout(core::FileBlocks& file) {
  auto damaged = [](DWORD code, const char* what) -> std::optional<Layout> {
    SetLastErrorDetail(code, what);
    return std::nullopt;
  };
  Layout layout;
  layout.MarkerAt = SkipID3v2(file);
  char marker[4];
  if (!file.ReadExactly(layout.MarkerAt, marker, 4) || std::string_view(marker, 4) != "fLaC")
    return damaged(ERROR_BAD_FORMAT, "no FLAC stream marker");
  std::int64_t at = layout.MarkerAt + 4;
  for (int n = 0;; ++n) {
    unsigned char h[4];
    if (n >= kMaxBlocks) return damaged(ERROR_FILE_CORRUPT, "FLAC has more than 4096 metadata blocks");
    if (!file.ReadExactly(at, h, 4)) return damaged(ERROR_FILE_CORRUPT, "FLAC metadata ends before its last block");
    const std::uint32_t length = (std::uint32_t(h[1]) << 16) | (std::uint32_t(h[2]) << 8) | h[3];
    // Checked before the body is resized, so a damaged length does not allocate memory for bytes
    // the file does not have.
    if (at + 4 + std::int64_t(length) > file.Size())
      return damaged(ERROR_FILE_CORRUPT, "FLAC block length past the end of the file");
    Block block;
    // The top bit is the last-block flag, which is tested at the end of the loop and must not leak
    // into the type.
    block.Type = h[0] & 0x7F;
    if (n == 0 && block.Type != kStreamInfo) return damaged(ERROR_FILE_CORRUPT, "FLAC without STREAMINFO");
    block.Body.resize(length);
    if (length > 0 && !file.ReadExactly(at + 4, block.Body.data(), length))
      return damaged(ERROR_FILE_CORRUPT, "FLAC block length past the end of the file");
    layout.Blocks.push_back(std::move(block));
    at += 4 + std::int64_t(length);
    if (h[0] & 0x80) break;
  }
  layout.AudioAt = at;
  return layout;
}

// Owns its strings and data, whereas the TFLACPictureInfo records built by ReadFile only point
// into it.
struct Picture {
  std::int32_t Type = 0;
  std::string MIMEType;
  std::string Description;
  std::int32_t Width = 0, Height = 0, ColorDepth = 0, Colors = 0;
  std::string Data;
};

// Takes the fields in the order they are stored, which the chain of conditions below must keep.
// One field that does not fit gives nothing; bytes after the picture data are ignored.
std::optional<Picture> ParsePicture(std::string_view body) {
  const auto* p = reinterpret_cast<const unsigned char*>(body.data());
  const std::size_t size = body.size();
  std::size_t at = 0;
  auto number = [&](std::uint32_t& v) {
    // The position never passes the size, so this subtraction cannot wrap around.
    if (size - at < 4) return false;
    v = BE32(p + at);
    at += 4;
    return true;
  };
  auto text = [&](std::string& s) {
    std::uint32_t length;
    if (!number(length) || length > size - at) return false;
    s.assign(body.substr(at, length));
    at += length;
    return true;
  };
  Picture picture;
  std::uint32_t type, w, h, d, c;
  if (!number(type) || !text(picture.MIMEType) || !text(picture.Description) || !number(w) || !number(h) ||
      !number(d) || !number(c) || !text(picture.Data))
    return std::nullopt;
  picture.Type = static_cast<std::int32_t>(type);
  picture.Width = static_cast<std::int32_t>(w);
  picture.Height = static_cast<std::int32_t>(h);
  picture.ColorDepth = static_cast<std::int32_t>(d);
  picture.Colors = static_cast<std::int32_t>(c);
  return picture;
}

// Writes the fields in the order ParsePicture reads them; the two must change together.
std::string BuildPicture(const Picture& picture) {
  std::string out;
  PutBE32(out, static_cast<std::uint32_t>(picture.Type));
  PutBE32(out, static_cast<std::uint32_t>(picture.MIMEType.size()));
  out += picture.MIMEType;
  PutBE32(out, static_cast<std::uint32_t>(picture.Description.size()));
  out += picture.Description;
  for (std::int32_t v : {picture.Width, picture.Height, picture.ColorDepth, picture.Colors})
    PutBE32(out, static_cast<std::uint32_t>(v));
  PutBE32(out, static_cast<std::uint32_t>(picture.Data.size()));
  out += picture.Data;
  return out;
}

// The flag and type share the first byte and the length follows, high byte first: a last comment
// block of 300 bytes gets 84 00 01 2C. The length must fit in 24 bits or its upper part is lost.
void PutBlockHeader(std::string& out, std::uint8_t type, bool last, std::size_t length) {
  out += static_cast<char>(type | (last ? 0x80 : 0));
  out += static_cast<char>((length >> 16) & 0xFF);
  out += static_cast<char>((length >> 8) & 0xFF);
  out += static_cast<char>(length & 0xFF);
}

// The metadata blocks after the marker: those kept in their order, then the new
// comments and pictures, then padding. `room` is the length the old blocks took; the
// new ones fill it exactly when they fit (padding makes up the rest), else they get
// fresh padding and `rebuild` is set.
std::optional<std::string> BuildMetadata(const Layout& layout, const std::vector<std::string>& entries,
                                         const std::vector<Picture>& pictures, std::int64_t room, bool& rebuild) {
  std::vector<Block> blocks;
  std::string vendor;
  bool vendorFound = false;
  for (const Block& b : layout.Blocks) {
    if (b.Type == kVorbisComment) {
      // The first comment block supplies the vendor, and later ones are dropped. If that first
      // block is damaged the vendor becomes empty, not the default, since vendorFound is set all
      // the same.
      if (!vendorFound) vendor = companion::ParseCommentBody(b.Body).value_or(companion::CommentList{}).Vendor;
      vendorFound = true;
    } else if (b.Type != kPicture && b.Type != kPadding) {
      // Kept blocks hold their order, so STREAMINFO, which ReadLayout requires in front, stays
      // first.
      blocks.push_back(b);
    }
  }
  if (!vendorFound) vendor = "Norlith Tagvane";
  blocks.push_back({kVorbisComment, companion::BuildCommentBody(vendor, entries)});
  for (const Picture& p : pictures) blocks.push_back({kPicture, BuildPicture(p)});

  std::int64_t used = 0;
  for (const Block& b : blocks) {
    if (b.Body.size() > kMaxBlockLength) return std::nullopt;
    used += 4 + static_cast<std::int64_t>(b.Body.size());
  }
  // Padding needs four bytes for its own header. With a room of 1000, 1000 used bytes fit exactly
  // and 996 leave an empty padding block, but 998 leave two bytes that nothing can fill, so the
  // file is rebuilt.
  rebuild = !(used == room || used + 4 <= room);
  // Here -1 means no padding block at all, while 0 is a block with a header and no body.
  const std::int64_t padding = rebuild ? kNewPadding : used == room ? -1 : room - used - 4;
  if (padding >= 0) blocks.push_back({kPadding, std::string(static_cast<std::size_t>(padding), '\0')});

  std::string out;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    PutBlockHeader(out, blocks[i].Type, i + 1 == blocks.size(), blocks[i].Body.size());
    out += blocks[i].Body;
  }
  return out;
}

// A write may take fewer bytes than asked, so the loop goes on from where it stopped, and a call
// interrupted by a signal is repeated.
bool WriteAll(int fd, const char* p, std::size_t count) {
  while (count > 0) {
    const ssize_t n = ::write(fd, p, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

bool WriteAt(int fd, std::int64_t at, const std::string& bytes) {
  return ::lseek(fd, at, SEEK_SET) == at && WriteAll(fd, bytes.data(), bytes.size());
}

// Rebuilds the copy: the bytes before the metadata, the new metadata, then the audio and
// everything after it, copied from the original.
bool Rebuild(const std::string& original, const std::string& copy, const Layout& layout, const std::string& metadata) {
  std::shared_ptr<core::FileBlocks> source = companion::OpenForReading(original);
  if (!source) return false;
  // There is no O_CREAT, so the copy must already exist; O_TRUNC drops its content because every
  // byte is written again below.
  const int fd = ::open(copy.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = true;
  std::vector<char> buffer(1 << 20);
  // The lambda shares ok with the function, so after one failure the later ranges copy nothing.
  auto copyRange = [&](std::int64_t from, std::int64_t to) {
    while (ok && from < to) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(to - from, std::int64_t(buffer.size())));
      ok = source->ReadExactly(from, buffer.data(), n) && WriteAll(fd, buffer.data(), n);
      from += static_cast<std::int64_t>(n);
    }
  };
  // This range takes in the ID3v2 tags in front as well as the four marker bytes.
  copyRange(0, layout.MarkerAt + 4);
  ok = ok && WriteAll(fd, metadata.data(), metadata.size());
  copyRange(layout.AudioAt, source->Size());
  // The close comes first in the condition so that the descriptor is released even after a
  // failure, and a close that reports an error fails the rebuild too.
  return ::close(fd) == 0 && ok;
}

// PictureInfos holds pointers into Pictures, so both are cleared together. BeginRead calls Reset
// through the base type, and this override is what makes that call drop the pictures.
struct ReadState : companion::CommentReadState {
  std::vector<Picture> Pictures;
  std::vector<TFLACPictureInfo> PictureInfos;

  void Reset() override {
    CommentReadState::Reset();
    Pictures.clear();
    PictureInfos.clear();
  }
};

thread_local ReadState readState;
thread_local std::vector<std::string> writeSet;
thread_local std::vector<Picture> writePictures;

// Meant to run under BeginRead, which clears readState beforehand and again when this returns
// false; that is why the early returns need not undo what they have filled.
bool ReadFile(const std::string& name) {
  companion::SilenceTagLib();
  std::shared_ptr<core::FileBlocks> blocks = companion::OpenForReading(name);
  if (!blocks) return false;
  std::optional<Layout> layout = ReadLayout(*blocks);
  if (!layout) return false;
  {
    companion::BlockIOStream stream(blocks, name);
    // The third argument asks TagLib to read the audio properties; WriteFile passes false because
    // it only needs the validity check.
    TagLib::FLAC::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), true, TagLib::AudioProperties::Average);
    if (!file.isValid()) {
      SetLastErrorDetail(ERROR_FILE_CORRUPT, "FLAC stream damaged");
      return false;
    }
    const auto* properties = file.audioProperties();
    if (!properties) return false;
    companion::FillHeader(readState.Header, *properties,
                          companion::Clamp32(static_cast<long long>(properties->bitrate()) * 1000),
                          companion::Clamp32(blocks->Size()));
  }
  bool commentsTaken = false;
  for (const Block& b : layout->Blocks) {
    // Only the first comment block counts, as in BuildMetadata. A damaged one gives an empty
    // vendor and no entries but does not fail the read.
    if (b.Type == kVorbisComment && !commentsTaken) {
      commentsTaken = true;
      readState.TakeComments(companion::ParseCommentBody(b.Body).value_or(companion::CommentList{}));
    } else if (b.Type == kPicture) {
      // A picture block that cannot be parsed is left out, and the read goes on.
      if (std::optional<Picture> p = ParsePicture(b.Body)) readState.Pictures.push_back(std::move(*p));
    }
  }
  // The records are built in a second pass because a growing Pictures vector moves its elements,
  // which could leave earlier string pointers dangling.
  for (const Picture& p : readState.Pictures) {
    TFLACPictureInfo info;
    info.Type = p.Type;
    info.MIMEType = p.MIMEType.c_str();
    info.Description = p.Description.c_str();
    info.Width = p.Width;
    info.Height = p.Height;
    info.ColorDepth = p.ColorDepth;
    info.Colors = p.Colors;
    // The data may contain zero bytes, so a reader has to go by Length.
    info.Data = p.Data.data();
    info.Length = static_cast<std::uint32_t>(p.Data.size());
    readState.PictureInfos.push_back(info);
  }
  return true;
}

// Replaces the comments and pictures of the file with the given ones; nothing is merged with the
// old set. The new metadata is complete before a copy is asked for, so a damaged stream or an
// oversized block ends the call before any writing.
bool WriteFile(const std::string& path, const std::vector<std::string>& entries, const std::vector<Picture>& pictures) {
  std::optional<Layout> layout;
  std::string metadata;
  bool rebuild = false;
  {
    std::shared_ptr<core::FileBlocks> blocks = companion::OpenForReading(path);
    if (!blocks) return false;
    layout = ReadLayout(*blocks);
    if (!layout) return false;
    // TagLib must agree that this is a FLAC stream before anything is written.
    companion::BlockIOStream stream(blocks, path);
    TagLib::FLAC::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
    if (!file.isValid()) {
      SetLastErrorDetail(ERROR_FILE_CORRUPT, "FLAC stream damaged");
      return false;
    }
    // The room runs from behind the marker to the audio: with the marker at 0 and the audio at
    // 8192 it is 8188 bytes.
    const std::int64_t room = layout->AudioAt - (layout->MarkerAt + 4);
    std::optional<std::string> built = BuildMetadata(*layout, entries, pictures, room, rebuild);
    if (!built) return false;
    metadata = std::move(*built);
    if (!rebuild) {
      std::string old(static_cast<std::size_t>(room), '\0');
      if (!blocks->ReadExactly(layout->MarkerAt + 4, old.data(), old.size())) return false;
      if (old == metadata) return true;  // nothing to change: the file is left alone
    }
  }
  return companion::RewriteThroughCopy(path, [&](const std::string& copy) {
    // Every failure here is a call the system refused.
    bool ok;
    if (rebuild) {
      ok = Rebuild(path, copy, *layout, metadata);
    } else {
      // Opened without O_TRUNC, since this path counts on the copy already holding the file's
      // bytes. BuildMetadata made the metadata exactly as long as the room, so the audio behind it
      // keeps its place.
      const int fd = ::open(copy.c_str(), O_WRONLY | O_CLOEXEC);
      ok = fd >= 0 && WriteAt(fd, layout->MarkerAt + 4, metadata);
      if (fd >= 0 && ::close(fd) != 0) ok = false;
    }
    // EIO stands in when errno is zero, so that a failure is not reported with a success code.
    if (!ok) SetLastError(ErrorFromErrno(errno != 0 ? errno : EIO));
    return ok;
  });
}

}  // namespace flac_half
}  // namespace

bool FLAC_BeginReadTags(const char* FileName) {
  return companion::BeginRead(flac_half::readState, FileName, flac_half::ReadFile);
}

const TOGGHeaderInfo* FLAC_GetHeaderInfo() { return &flac_half::readState.Header; }
const TOGGTagsInfo* FLAC_GetTagsInfo() { return &flac_half::readState.Tags; }

std::int32_t FLAC_GetPictureCount() { return static_cast<std::int32_t>(flac_half::readState.PictureInfos.size()); }

// An index outside the list gives nullptr. The record and what it points to last until readState
// is next reset.
const TFLACPictureInfo* FLAC_GetPicture(std::int32_t Index) {
  const auto& infos = flac_half::readState.PictureInfos;
  if (Index < 0 || static_cast<std::size_t>(Index) >= infos.size()) return nullptr;
  return &infos[static_cast<std::size_t>(Index)];
}

void FLAC_EndReadTags() { flac_half::readState.Reset(); }

// Drops whatever was gathered on this thread and not yet written. Ending the write without adding
// anything gives a comment block with no entries and removes the pictures.
void FLAC_BeginWriteTags() {
  flac_half::writeSet.clear();
  flac_half::writePictures.clear();
}

void FLAC_AddTag(const char* Name, const char* Value) { companion::AddComment(flac_half::writeSet, Name, Value); }

// Copies the strings and the data, so the caller's buffers may go once this returns. Null strings
// become empty, and null Data gives a picture without data whatever Length says.
void FLAC_AddPicture(const TFLACPictureInfo& Picture) {
  flac_half::Picture p;
  p.Type = Picture.Type;
  p.MIMEType = Picture.MIMEType ? Picture.MIMEType : "";
  p.Description = Picture.Description ? Picture.Description : "";
  p.Width = Picture.Width;
  p.Height = Picture.Height;
  p.ColorDepth = Picture.ColorDepth;
  p.Colors = Picture.Colors;
  if (Picture.Data) p.Data.assign(Picture.Data, Picture.Length);
  flac_half::writePictures.push_back(std::move(p));
}

bool FLAC_EndWriteTags(const char* FileName) {
  // The gathered set is taken out before anything can fail, so a failed call uses it up as well
  // and a retry has to add everything again.
  std::vector<std::string> entries = std::move(flac_half::writeSet);
  std::vector<flac_half::Picture> pictures = std::move(flac_half::writePictures);
  // A moved-from vector has no promised content, so both are cleared explicitly.
  FLAC_BeginWriteTags();
  if (!FileName) return false;
  try {
    companion::SilenceTagLib();
    return flac_half::WriteFile(companion::DiskPath(FileName), entries, pictures);
  } catch (...) {
    // The companion calls answer by result; no error may unwind through them.
    return false;
  }
}
