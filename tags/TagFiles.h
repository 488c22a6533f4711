// File access shared by the tag classes: one guarded open of an audio file and one
// safe rewrite. Names go through the platform's file layer, so '\' and '/' both
// separate folders and a component that does not exist exactly is found ignoring case.
// Everything here reports failure by result and raises only std::bad_alloc; any thread
// may call the free functions, an object belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/FileBlocks.h"
#include "platform/core/WinTypes.h"
#include "platform/rtl/Classes.h"

namespace tags {

// An open regular file, closed on destruction. Opened for reading, it lets others of
// this program read (and rename) it but not write it; opened for update, it is
// exclusive. A failed call leaves its reason in GetLastError. Opened for reading inside
// a TagReadScope of that name, it reads through the scope's blocks.
class TagFile {
public:
  TagFile() = default;
  ~TagFile();
  TagFile(const TagFile&) = delete;
  TagFile& operator=(const TagFile&) = delete;
  TagFile(TagFile&& other) noexcept;
  TagFile& operator=(TagFile&& other) noexcept;

  // An existing regular file; a folder, a pipe or a missing file gives a closed TagFile.
  static TagFile OpenForRead(const std::string& name);
  static TagFile OpenForUpdate(const std::string& name);

  bool IsOpen() const;
  // Size of the file; -1 on failure.
  std::int64_t Size() const;
  // Reads or writes exactly `count` bytes at `offset`; false on any shortfall.
  bool ReadAt(std::int64_t offset, void* buffer, std::size_t count) const;
  bool WriteAt(std::int64_t offset, const void* buffer, std::size_t count);
  // Cuts the file at `size`.
  bool Truncate(std::int64_t size);
  // Forces written data to the disk; inside a TagWriteBatch of this thread, leaves that
  // to the batch's end.
  bool Flush();
  // Closes and reports whether the close succeeded.
  bool Close();

private:
  static TagFile Open(const std::string& name, DWORD access, DWORD share);
  HANDLE handle_ = nullptr;
  std::shared_ptr<core::FileBlocks> blocks_;  // instead of a handle, in a TagReadScope
  std::string name_;  // as opened, for a TagWriteBatch to flush later
  // The size learnt by a read-only open; -1 for an open for update, whose size can change.
  std::int64_t size_ = -1;
};

// The sharing of every read of an audio file: others of this program may read (and
// rename) it meanwhile but not write it.
inline constexpr DWORD kTagReadShare = 0x1 | 0x4;  // FILE_SHARE_READ | FILE_SHARE_DELETE

// A read-only stream over the blocks of an open file: the readers' seeks and small
// reads are served from memory. Seeking past the end is allowed and reads nothing;
// writing is refused (EWriteError from WriteBuffer).
class TagFileStream : public TStream {
public:
  // Shares Blocks (never null) with whoever else reads the file.
  explicit TagFileStream(std::shared_ptr<core::FileBlocks> Blocks) : blocks_(std::move(Blocks)) {}
  std::string ClassName() const override { return "TagFileStream"; }

  std::int64_t Read(void* Buffer, std::int64_t Count) override;
  std::int64_t Write(const void*, std::int64_t) override { return 0; }
  // -1 for a position before the start, as the file layer refuses it.
  std::int64_t Seek(std::int64_t Offset, int Origin) override;
  std::int64_t Size() override { return blocks_->Size(); }

  core::FileBlocks& Blocks() { return *blocks_; }

private:
  std::shared_ptr<core::FileBlocks> blocks_;
  std::int64_t position_ = 0;
};

// One open of a file for all the reads of one load and save. While a scope is alive on
// a thread, that thread's opens for reading of the very same name (TagFile::OpenForRead
// and OpenReadBlocks: the stream readers, the tag readers, the probes, a writer's look
// at the old tag) share one open of the file and its cached blocks, so a load that reads
// the stream figures, a tag and a probe opens and states the file once instead of three
// times. A write of that name (TagFile::OpenForUpdate, ReplaceFileRange) ends the
// sharing, so no read after it sees the old bytes; and when the name stands for another
// file by then (another program put one in its place), the write is refused, since the
// writer decided on bytes of the file it read. Other names are not affected; when
// the file cannot be opened, nothing is shared and each reader fails on its own as it
// would have. A scope inside another of the same name shares the outer one's open.
class TagReadScope {
public:
  // With Share false the scope does nothing (for callers that share only some files).
  explicit TagReadScope(const std::string& name, bool Share = true);
  ~TagReadScope();
  TagReadScope(const TagReadScope&) = delete;
  TagReadScope& operator=(const TagReadScope&) = delete;

private:
  friend std::shared_ptr<core::FileBlocks> ScopeBlocks(const std::string& name);
  friend bool EndSharedReads(const std::string& name);
  std::string name_;
  std::shared_ptr<core::FileBlocks> blocks_;
  TagReadScope* outer_;
};

// The blocks the innermost TagReadScope of this thread holds for that name; null when
// no scope has it open.
std::shared_ptr<core::FileBlocks> ScopeBlocks(const std::string& name);
// The blocks of a file opened for reading with the tag readers' sharing: the blocks a
// TagReadScope of this thread holds for that name, else a new open. Null (the reason
// in GetLastError) when the file cannot be opened.
std::shared_ptr<core::FileBlocks> OpenReadBlocks(const std::string& name,
                                                 std::size_t blockSize = core::FileBlocks::kDefaultBlockSize);

// Tag writes of many files made durable once, at the end, rather than file by file: a
// flush per file costs a journal commit each, which made a batch of saves wait on the
// disk thousands of times. While a batch is alive on a thread, that thread's in-place
// tag writes are not flushed one by one and a rewrite's folder entry is not flushed
// after its rename (the rewrite's new copy still is, before the rename, so an
// interrupted rewrite never costs the original). Finish, called by the outermost batch
// of the thread, flushes each file system written once and names the files whose data
// could not be written back. Batches nest: an inner one leaves the flush to the outer.
class TagWriteBatch {
public:
  TagWriteBatch();
  // Finishes when Finish was not called (on an exception, say); failures are then lost.
  ~TagWriteBatch();
  TagWriteBatch(const TagWriteBatch&) = delete;
  TagWriteBatch& operator=(const TagWriteBatch&) = delete;

  // Flushes what the thread wrote since the outermost batch began; the names (as the
  // writers were given them) of the files that did not reach the disk. Empty for an
  // inner batch and on a second call.
  std::vector<std::string> Finish();

private:
  bool finished_ = false;
};

// True when the file exists and has no write permission; ERROR_ACCESS_DENIED is then the
// last error, so a writer that refuses on it reports why.
bool IsReadOnlyFile(const std::string& name);

// Replaces `count` bytes at `offset` of the file by `bytes` and keeps everything
// around them. The new content goes to a new file in the same folder, which is
// flushed and renamed over the original; the original's permissions are kept, and on
// any failure the original is left as it was. `expectedSize` (when not negative) is
// the size the caller measured: a file of another size is not touched. The folder is
// flushed after the rename, or at the end of the thread's TagWriteBatch. A failure
// leaves its reason in GetLastError: the system's (ERROR_DISK_FULL, ERROR_ACCESS_DENIED,
// ...), or ERROR_FILE_INVALID when the file was replaced or changed since it was read.
bool ReplaceFileRange(const std::string& name, std::int64_t offset, std::int64_t count, std::string_view bytes,
                      std::int64_t expectedSize = -1);

// What a file holds, told by its first bytes behind any leading ID3v2 tag rather than by
// its name: an MP4 file renamed ".mp3" is no MPEG file, and an ID3v2 tag put in front of
// it would make it unreadable to every player.
enum class TContentKind { Unknown, Mpeg, Adts, Flac, OggVorbis, Monkey, Musepack, Asf, Other };
struct TContentFormat {
  TContentKind Kind = TContentKind::Unknown;
  std::string Name;  // what it holds, in words ("MP4 (M4A)", "Ogg Opus"); empty when Unknown
};
// Unknown when the bytes name no format (nor an MPEG or ADTS frame header), or the file
// cannot be read.
TContentFormat ContentFormat(const std::string& name);

// The hidden copy a rewrite makes beside a file: "." + the file's name + ".tagvane-" and
// six to eight letters or digits. True for such a name (without its folder).
bool IsRewriteCopyName(std::string_view Name);

// Removes from Folder the copies of rewrites that were cut off (the program killed
// mid-way): files named as IsRewriteCopyName says and last written before this process
// started, so that a rewrite still under way in another program is left alone. Names
// (without folder) are the folder's entries as the caller listed them; the others are not
// looked at. The number of files removed.
int RemoveLeftoverCopies(const std::string& Folder, const std::vector<std::string>& Names);
// The same for a folder listed here, at most once per folder in a process: a save calls
// it before writing, and a batch saves thousands of files of one folder.
void RemoveLeftoverCopiesOnce(const std::string& Folder);

}  // namespace tags
