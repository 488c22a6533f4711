// TStream and the memory and string streams.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/rtl/Classes.h"

// ---------------------------------------------------------------------------------
// TStream

std::int64_t TStream::Size() {
  // Each Seek returns the resulting position, so seeking zero bytes from the current point only
  // reads it. It is saved before the jump to the end so that the last Seek can put the stream
  // back.
  std::int64_t pos = Seek(0, soFromCurrent);
  std::int64_t size = Seek(0, soFromEnd);
  Seek(pos, soFromBeginning);
  return size;
}

void TStream::SetSize(std::int64_t) {}

void TStream::ReadBuffer(void* Buffer, std::int64_t Count) {
  // Read may deliver less than asked. Here a short count is an error, so the caller gets all the
  // bytes or an exception; a zero count does not reach Read.
  if (Count != 0 && Read(Buffer, Count) != Count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* Buffer, std::int64_t Count) {
  if (Count != 0 && Write(Buffer, Count) != Count) throw EWriteError("Stream write error");
}

std::int64_t TStream::CopyFrom(TStream& Source, std::int64_t Count) {
  // Zero means the whole source from its start, wherever it stood; a positive count copies from
  // the source's current position.
  if (Count == 0) {
    Source.SetPosition(0);
    Count = Source.Size();
  }
  std::int64_t result = Count;
  // For 100000 bytes the buffer holds 61441, so the loop copies 61441 and then 38559. If a block
  // fails, the ones before it stay written.
  std::vector<char> buffer(static_cast<std::size_t>(std::min<std::int64_t>(Count, 0xF000)) + 1);
  while (Count > 0) {
    std::int64_t n = std::min<std::int64_t>(Count, static_cast<std::int64_t>(buffer.size()));
    Source.ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.data(), n);
    Count -= n;
  }
  return result;
}

namespace {
// New position for a seek, or -1 when it would land before the start.
std::int64_t SeekTarget(std::int64_t offset, int origin, std::int64_t position, std::int64_t size) {
  std::int64_t base = origin == soFromBeginning ? 0 : origin == soFromCurrent ? position : size;
  // The positions and sizes passed in are not negative, so only a positive offset can overflow,
  // and it is tested before adding. With size 10, an offset of -12 from the end gives -2, reported
  // as -1.
  if (offset > 0 && base > INT64_MAX - offset) return -1;
  std::int64_t target = base + offset;
  return target < 0 ? -1 : target;
}
}  // namespace

// ---------------------------------------------------------------------------------
// TMemoryStream

std::int64_t TMemoryStream::Read(void* Buffer, std::int64_t Count) {
  if (Count <= 0 || position_ >= size_) return 0;
  std::int64_t n = std::min(Count, size_ - position_);
  std::memcpy(Buffer, data_.data() + position_, static_cast<std::size_t>(n));
  position_ += n;
  return n;
}

std::int64_t TMemoryStream::Write(const void* Buffer, std::int64_t Count) {
  if (Count <= 0) return 0;
  std::int64_t end = position_ + Count;
  if (end > size_) {
    // The vector's size is the capacity, while size_ marks the end of the content. With 100 bytes
    // held, a write ending at 101 grows it to max(101, 100 * 5 / 4 + 64) = 189.
    if (end > static_cast<std::int64_t>(data_.size())) {
      // Grow by at least a quarter so that many small writes stay cheap.
      std::int64_t capacity = std::max<std::int64_t>(end, static_cast<std::int64_t>(data_.size()) * 5 / 4 + 64);
      data_.resize(static_cast<std::size_t>(capacity));
    }
    // Seek may leave the position past the end. With size 10 and position 15, bytes 10 to 14 are
    // zeroed here, as the reserve can hold old content from before a shrink.
    if (position_ > size_) std::memset(data_.data() + size_, 0, static_cast<std::size_t>(position_ - size_));
    size_ = end;
  }
  std::memcpy(data_.data() + position_, Buffer, static_cast<std::size_t>(Count));
  position_ = end;
  return Count;
}

std::int64_t TMemoryStream::Seek(std::int64_t Offset, int Origin) {
  std::int64_t target = SeekTarget(Offset, Origin, position_, size_);
  // A refused target leaves the position as it was. One past the end is accepted: Read then
  // returns 0 and Write fills the gap.
  if (target >= 0) position_ = target;
  return position_;
}

void TMemoryStream::SetSize(std::int64_t NewSize) {
  if (NewSize < 0) NewSize = 0;
  // Shrinking keeps the capacity: a writer that takes back a few bytes and goes on writing
  // (a chunk header left empty) must not re-clear the reserve on every growth.
  if (NewSize > static_cast<std::int64_t>(data_.size())) data_.resize(static_cast<std::size_t>(NewSize));
  // Capacity kept by an earlier shrink still holds its old bytes, which must not reappear as
  // content.
  if (NewSize > size_) std::memset(data_.data() + size_, 0, static_cast<std::size_t>(NewSize - size_));
  size_ = NewSize;
  if (position_ > size_) position_ = size_;
}

void TMemoryStream::Clear() {
  // Unlike SetSize(0), this also gives up the reserve.
  data_.clear();
  data_.shrink_to_fit();
  size_ = 0;
  position_ = 0;
}

void TMemoryStream::LoadFromStream(TStream& Stream) {
  Stream.SetPosition(0);
  std::int64_t count = Stream.Size();
  // Sizing comes first so that data_ has room for the read; the old content is overwritten from
  // the start.
  SetSize(count);
  if (count != 0) Stream.ReadBuffer(data_.data(), count);
  position_ = 0;
}

void TMemoryStream::SaveToStream(TStream& Stream) {
  // Writes the whole content whatever position_ is, and leaves position_ alone.
  if (size_ != 0) Stream.WriteBuffer(data_.data(), size_);
}

// ---------------------------------------------------------------------------------
// TStringStream

std::int64_t TStringStream::Read(void* Buffer, std::int64_t Count) {
  std::int64_t size = Size();
  if (Count <= 0 || position_ >= size) return 0;
  std::int64_t n = std::min(Count, size - position_);
  std::memcpy(Buffer, data_.data() + position_, static_cast<std::size_t>(n));
  position_ += n;
  return n;
}

std::int64_t TStringStream::Write(const void* Buffer, std::int64_t Count) {
  if (Count <= 0) return 0;
  std::int64_t end = position_ + Count;
  if (end > Size()) data_.resize(static_cast<std::size_t>(end), '\0');
  std::memcpy(data_.data() + position_, Buffer, static_cast<std::size_t>(Count));
  position_ = end;
  return Count;
}

std::int64_t TStringStream::Seek(std::int64_t Offset, int Origin) {
  std::int64_t target = SeekTarget(Offset, Origin, position_, Size());
  // Unlike the memory stream, the position is held at the end. ReadString depends on this, because
  // substr throws when its start lies beyond the string.
  if (target >= 0) position_ = std::min(target, Size());
  return position_;
}

void TStringStream::SetSize(std::int64_t NewSize) {
  data_.resize(static_cast<std::size_t>(std::max<std::int64_t>(NewSize, 0)), '\0');
  if (position_ > Size()) position_ = Size();
}

std::string TStringStream::ReadString(std::int64_t Count) {
  // With size 10 and position 7, a Count of 5 yields the 3 bytes left; a negative Count yields an
  // empty string.
  std::int64_t n = std::max<std::int64_t>(0, std::min(Count, Size() - position_));
  std::string r = data_.substr(static_cast<std::size_t>(position_), static_cast<std::size_t>(n));
  position_ += n;
  return r;
}

void TStringStream::WriteString(std::string_view AString) {
  Write(AString.data(), static_cast<std::int64_t>(AString.size()));
}
