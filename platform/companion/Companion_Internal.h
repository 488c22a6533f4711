// Shared by the halves of the companion library: file names, the rewrite through a
// copy, and the Vorbis comments that Ogg and FLAC files both carry. Any thread may call
// these, each on files and objects of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <taglib/audioproperties.h>
#include <taglib/tiostream.h>

#include "platform/companion/InterfaceOGG.h"
#include "platform/core/FileBlocks.h"

namespace companion {

// The name as it exists on disk ('\' separators and case differences resolved).
std::string DiskPath(const std::string& Name);

// Copies the file to a new file in its own folder, lets Edit change the copy, and puts
// the copy in the file's place (keeping its permissions) only when Edit returned true
// and everything reached the disk. Anything else removes the copy and leaves the file
// untouched. A file without write permission is refused. False for every failure, its
// cause as the last error: the system's, or ERROR_INVALID_DATA for an Edit that failed
// without setting one (an Edit that fails for the system's reason sets it); what Edit
// raises passes on.
bool RewriteThroughCopy(const std::string& Path, const std::function<bool(const std::string& Copy)>& Edit);

// TagLib's reads of a file served from memory: the whole file when it is small, else
// blocks read as they are asked for. Read-only; every write is refused.
// Shares the blocks with whoever else holds them; a read past the end gives fewer bytes
// (none), never an error.
class BlockIOStream : public TagLib::IOStream {
public:
  BlockIOStream(std::shared_ptr<core::FileBlocks> Blocks, std::string Name);

  TagLib::FileName name() const override { return name_.c_str(); }
  TagLib::ByteVector readBlock(unsigned long length) override;
  void writeBlock(const TagLib::ByteVector&) override {}
  void insert(const TagLib::ByteVector&, unsigned long = 0, unsigned long = 0) override {}
  void removeBlock(unsigned long = 0, unsigned long = 0) override {}
  bool readOnly() const override { return true; }
  bool isOpen() const override { return true; }
  void seek(long offset, Position p = Beginning) override;
  long tell() const override { return position_; }
  long length() override { return static_cast<long>(blocks_->Size()); }
  void truncate(long) override {}

  core::FileBlocks& Blocks() { return *blocks_; }

private:
  std::shared_ptr<core::FileBlocks> blocks_;
  std::string name_;
  long position_ = 0;
};

// TagLib's reads and writes of a rewrite's copy, on the file itself, keeping the first
// error: TagLib's own file stream drops write errors, and a full disk then cut the copy
// short while the tags in it still read well, so the audio after them would have been lost.
// Error() is the errno of the first failed call (0: none); after one, nothing more is
// written.
class CopyIOStream : public TagLib::IOStream {
public:
  explicit CopyIOStream(const std::string& Name);
  ~CopyIOStream() override;
  CopyIOStream(const CopyIOStream&) = delete;
  CopyIOStream& operator=(const CopyIOStream&) = delete;

  TagLib::FileName name() const override { return name_.c_str(); }
  TagLib::ByteVector readBlock(unsigned long length) override;
  void writeBlock(const TagLib::ByteVector& data) override;
  void insert(const TagLib::ByteVector& data, unsigned long start = 0, unsigned long replace = 0) override;
  void removeBlock(unsigned long start = 0, unsigned long length = 0) override;
  bool readOnly() const override { return false; }
  bool isOpen() const override { return fd_ >= 0; }
  void seek(long offset, Position p = Beginning) override;
  long tell() const override { return position_; }
  long length() override;
  void truncate(long length) override;

  int Error() const { return error_; }
  // Closes the file; false (and Error() set) when that or anything before failed.
  bool Close();

private:
  bool WriteAt(long at, const char* data, std::size_t count);
  bool ReadAt(long at, char* data, std::size_t count);
  // Whether start..start+length lies in the file; a range past it fails the stream.
  bool InFile(unsigned long start, unsigned long length);
  void Fail();

  std::string name_;
  int fd_ = -1;
  long position_ = 0;
  long size_ = 0;  // kept as written: TagLib asks for it at every read
  int error_ = 0;
};

// A file opened for reading by the companion calls, its bytes to be read through a
// BlockIOStream; null when it cannot be opened. Files up to a size cap are read whole
// in one go, larger ones in blocks.
std::shared_ptr<core::FileBlocks> OpenForReading(const std::string& Name);

// Makes TagLib keep quiet about the damaged files it is shown. Idempotent and safe from
// any thread (the first call installs the listener).
void SilenceTagLib();

// --- Vorbis comments (Ogg Vorbis and FLAC) ---------------------------------------------

std::uint32_t ReadLE32(std::string_view Bytes, std::size_t At);
void AppendLE32(std::string& Out, std::uint32_t Value);

// The value clamped to 0 .. 2^31 - 1.
std::int32_t Clamp32(long long Value);

struct CommentList {
  std::string Vendor;
  std::vector<std::string> Entries;
};

// The vendor and as many whole entries as a comment body holds; nothing when the body
// is too short for a vendor length or its vendor string runs past its end.
std::optional<CommentList> ParseCommentBody(std::string_view Body);
// The body of the vendor and entries, as ParseCommentBody reads it.
std::string BuildCommentBody(const std::string& Vendor, const std::vector<std::string>& Entries);

// Sets the header record of a readable stream.
void FillHeader(TOGGHeaderInfo& Header, const TagLib::AudioProperties& Properties, std::int32_t BitRate,
                std::int32_t FileSize);

// What a half's read calls hand out between their begin and end calls. A half that
// hands out more extends Reset.
struct CommentReadState {
  TOGGHeaderInfo Header;
  TOGGTagsInfo Tags;
  std::string Block;
  std::string Vendor;

  CommentReadState() { CommentReadState::Reset(); }
  virtual ~CommentReadState() = default;
  // No file: status 0, no comments, empty vendor.
  virtual void Reset();
  // The vendor and entries, each cut at a zero byte, as the tags record gives them.
  void TakeComments(const CommentList& Comments);
};

// A begin-read call: the state is reset, Read fills it from the file, and a failed read
// (or one that raises) leaves it reset. No error passes on.
bool BeginRead(CommentReadState& State, const char* FileName, bool (*Read)(const std::string& Name));

// An add-tag call: "Name=Value", or Name alone for a null Value; nothing for a null Name.
void AddComment(std::vector<std::string>& Set, const char* Name, const char* Value);

}  // namespace companion
