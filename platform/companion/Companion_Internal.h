// Shared by the two halves of the companion library: file names and the rewrite
// through a copy. Any thread may call these, each on files and objects of its own.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include <taglib/tiostream.h>

#include "platform/core/FileBlocks.h"

namespace companion {

// The name as it exists on disk ('\' separators and case differences resolved).
std::string DiskPath(const std::string& Name);

// Copies the file to a new file in its own folder, lets Edit change the copy, and puts
// the copy in the file's place (keeping its permissions) only when Edit returned true
// and everything reached the disk. Anything else removes the copy and leaves the file
// untouched. A file without write permission is refused. False for every failure; what
// Edit raises passes on.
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

// A file opened for reading by the companion calls, its bytes to be read through a
// BlockIOStream; null when it cannot be opened. Files up to a size cap are read whole
// in one go, larger ones in blocks.
std::shared_ptr<core::FileBlocks> OpenForReading(const std::string& Name);

// Makes TagLib keep quiet about the damaged files it is shown. Idempotent and safe from
// any thread (the first call installs the listener).
void SilenceTagLib();

}  // namespace companion
