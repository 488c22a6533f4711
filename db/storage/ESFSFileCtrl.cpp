// The container's host file as a chain of part files on disk or in memory: part headers, and reads
// and writes across part boundaries.
#include "db/storage/ESFSFileCtrl.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "db/storage/ESFSFileCtrl_Os.h"
#include "platform/rtl/SysUtils.h"

namespace {

// These eight bytes have no terminating zero, so they are copied and compared by length.
// BuildPartHeader writes them at the start of a part header and PartHeaderMagicOk looks for them
// there.
const char PartMagic[8] = {'A', 'A', 'M', 'V', 'H', 'F', 'S', 'S'};
// Stands directly behind the part header where a container begins. IsContainerHeaderAt asks for
// both marks, so a chance run of the part magic in foreign bytes is not enough.
const char ContainerSignature[8] = {'A', 'A', 'S', 'F', 'S', 'S', 'G', 'N'};
constexpr std::int64_t CopyBlockSize = 61440;
constexpr std::int32_t HeaderSearchBlock = 65535;

std::size_t LastDelimiter(const std::string& S) {
  std::size_t p = S.find_last_of("\\/");
  return p;
}

// The delimiter stays on the result, so folder + name needs nothing in between: "C:\data\base.dat"
// gives "C:\data\". A bare name gives an empty folder.
std::string FolderOf(const std::string& S) {
  std::size_t p = LastDelimiter(S);
  return p == std::string::npos ? std::string() : S.substr(0, p + 1);
}

std::string NameOf(const std::string& S) {
  std::size_t p = LastDelimiter(S);
  return p == std::string::npos ? S : S.substr(p + 1);
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

// Ignores case for A to Z alone; bytes outside that range, such as accented letters, must match
// exactly.
bool SameTextAscii(const std::string& A, const std::string& B) {
  if (A.size() != B.size()) return false;
  for (std::size_t i = 0; i < A.size(); ++i)
    if (LowerAscii(A[i]) != LowerAscii(B[i])) return false;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------
// Part header

void BuildPartHeader(TESFSPartHeader& Header, std::int64_t MaxPartSize, const std::string& Next) {
  // Clearing the block first gives the next name its terminating zero and leaves no tail of a
  // longer name behind a shorter one.
  std::memset(Header.Bytes, 0, sizeof Header.Bytes);
  std::memcpy(Header.Bytes, PartMagic, 8);
  // Stored lowest byte first whatever the host's byte order: 2147483647 becomes FF FF FF 7F 00 00
  // 00 00. PartHeaderMaxPartSize reads it back in the same order.
  for (int i = 0; i < 8; ++i) Header.Bytes[8 + i] = std::uint8_t(std::uint64_t(MaxPartSize) >> (8 * i));
  // PartHeaderNext scans up to 261 bytes; a name cut at 260 leaves at least one zero there to stop
  // at.
  std::size_t n = std::min<std::size_t>(Next.size(), 260);
  std::memcpy(Header.Bytes + 16, Next.data(), n);
}

bool PartHeaderMagicOk(const TESFSPartHeader& Header) { return std::memcmp(Header.Bytes, PartMagic, 8) == 0; }

std::int64_t PartHeaderMaxPartSize(const TESFSPartHeader& Header) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | Header.Bytes[8 + i];
  return std::int64_t(v);
}

// The scan is bounded, so a damaged header without a zero cannot lead it past the name field. An
// empty result marks the last part of the chain.
std::string PartHeaderNext(const TESFSPartHeader& Header) {
  const char* p = reinterpret_cast<const char*>(Header.Bytes + 16);
  std::size_t n = 0;
  while (n < 261 && p[n] != 0) ++n;
  return std::string(p, n);
}

// ---------------------------------------------------------------------------------
// TESFSAbstractFile

TESFSAbstractFile::TESFSAbstractFile(std::string FileName, bool ReadOnly, bool Exclusive)
    : FileName(std::move(FileName)), Exclusive(Exclusive), ReadOnly(ReadOnly) {}

// The base class stores the flag alone; TESFSDiskFile also reopens, since its handle took the flag
// when it was opened.
void TESFSAbstractFile::SetExclusive(bool Value) { Exclusive = Value; }
void TESFSAbstractFile::SetPosition(std::int64_t Offset) { Seek(0, Offset); }

// This default goes through Seek and Read, so it moves the current position to the end of the
// bytes read.
std::int32_t TESFSAbstractFile::ReadAt(std::int64_t Offset, void* Buffer, std::int32_t Count) {
  Seek(0, Offset);
  return Read(Buffer, Count);
}

std::int32_t TESFSAbstractFile::WriteAt(std::int64_t Offset, const void* Buffer, std::int32_t Count) {
  Seek(0, Offset);
  return Write(Buffer, Count);
}
std::int64_t TESFSAbstractFile::GetPosition() { return Seek(1, 0); }
void TESFSAbstractFile::SetReadOnly(bool Value) { ReadOnly = Value; }

// Finds the size by seeking to the end, then puts the position back, so a caller in the middle of
// a read or write is not disturbed.
std::int64_t TESFSAbstractFile::GetSize() {
  std::int64_t keep = Seek(1, 0);
  std::int64_t size = Seek(2, 0);
  Seek(0, keep);
  return size;
}

// Turns a short read into an exception; a Count of 0 does not reach Read at all.
void TESFSAbstractFile::ReadBuffer(void* Buffer, std::int32_t Count) {
  if (Count != 0 && Read(Buffer, Count) != Count) throw Exception("TESFSAbstractFile.ReadBuffer - Stream read error");
}

void TESFSAbstractFile::WriteBuffer(const void* Buffer, std::int32_t Count) {
  if (Count != 0 && Write(Buffer, Count) != Count)
    throw Exception("TESFSAbstractFile.WriteBuffer - Stream write error");
}

// A Count of 0 means the whole source from its start; any other Count is taken from the source's
// current position. A short read or write throws, so a normal return means all Count bytes were
// copied. 150000 bytes go in steps of 61440, 61440 and 27120.
std::int64_t TESFSAbstractFile::CopyFrom(TESFSAbstractFile& Source, std::int64_t Count) {
  if (Count == 0) {
    Source.SetPosition(0);
    Count = Source.GetSize();
  }
  std::int64_t blockSize = std::min(Count, CopyBlockSize);
  std::vector<std::uint8_t> block(std::size_t(std::max<std::int64_t>(blockSize, 0)));
  std::int64_t rest = Count;
  while (rest > 0) {
    std::int32_t n = std::int32_t(std::min(blockSize, rest));
    Source.ReadBuffer(block.data(), n);
    WriteBuffer(block.data(), n);
    rest -= n;
  }
  return Count;
}

// The position is lost with the old handle, so it is read before Close and set again afterwards.
// Open(false) keeps the contents.
void TESFSAbstractFile::Reopen() {
  std::int64_t keep = GetPosition();
  Close();
  Open(false);
  Seek(0, keep);
}

// ---------------------------------------------------------------------------------
// TESFSDiskFile

TESFSDiskFile::TESFSDiskFile(std::string FileName, bool ReadOnly, bool Exclusive)
    : TESFSAbstractFile(std::move(FileName), ReadOnly, Exclusive) {}

TESFSDiskFile::~TESFSDiskFile() { Close(); }

// A handle still open is closed first, which also flushes its pending changes; otherwise it would
// be overwritten and leak.
bool TESFSDiskFile::Open(bool Create) {
  if (Handle != -1) Close();
  Handle = esfsos::OpenFile(FileName, ReadOnly, Exclusive, Create);
  // A file just made (or emptied) is a change of its own.
  Unsynced = Create && Handle != -1;
  return Handle != -1;
}

// Flush needs the handle, so it comes before CloseFile. With Handle back at -1 a second Close,
// such as the destructor's, does nothing.
void TESFSDiskFile::Close() {
  if (Handle != -1) {
    Flush();
    esfsos::CloseFile(Handle);
  }
  Handle = -1;
}

// Skips the costly system call when nothing changed since the last one. SyncCount therefore counts
// flushes passed to the system, not calls of this method.
void TESFSDiskFile::Flush() {
  if (Handle == -1 || !Unsynced) return;
  esfsos::FlushFile(Handle);
  Unsynced = false;
  SyncCount += 1;
}

std::int32_t TESFSDiskFile::Read(void* Buffer, std::int32_t Count) {
  if (Handle == -1 || Count <= 0) return 0;
  return esfsos::ReadFile(Handle, Buffer, Count);
}

// Returns the bytes written, 0 when the file is closed. WriteBuffer passes over a Count of 0, so
// the cut below is reached by a direct call of Write.
std::int32_t TESFSDiskFile::Write(const void* Buffer, std::int32_t Count) {
  if (Handle == -1) return 0;
  if (Count == 0) {
    // A zero-byte write marks the end of the file at the current position.
    Unsynced = true;
    // Seeking by 0 from origin 1 moves nothing and returns the current position, which becomes the
    // file's new length.
    esfsos::SetEndOfFile(Handle, esfsos::SeekFile(Handle, 0, 1));
    return 0;
  }
  if (Count < 0) return 0;
  Unsynced = true;
  return esfsos::WriteFile(Handle, Buffer, Count);
}

std::int32_t TESFSDiskFile::ReadAt(std::int64_t Offset, void* Buffer, std::int32_t Count) {
  if (Handle == -1 || Count <= 0) return 0;
  return esfsos::ReadFileAt(Handle, Offset, Buffer, Count);
}

// Unlike Write, a Count of 0 does nothing here and never cuts the file.
std::int32_t TESFSDiskFile::WriteAt(std::int64_t Offset, const void* Buffer, std::int32_t Count) {
  if (Handle == -1 || Count <= 0) return 0;
  // Set before the write, because a write that fails or stops halfway may still have changed the
  // file.
  Unsynced = true;
  return esfsos::WriteFileAt(Handle, Offset, Buffer, Count);
}

// Origin 0 counts from the start, 1 from the current position and 2 from the end. A closed file
// answers -1.
std::int64_t TESFSDiskFile::Seek(std::uint16_t Origin, std::int64_t Offset) {
  if (Handle == -1) return -1;
  return esfsos::SeekFile(Handle, Offset, Origin);
}

// Leaves the position at the new end, whether the file grew or shrank.
void TESFSDiskFile::SetSize(std::int64_t NewSize) {
  if (Handle == -1) RaiseLastOSError();
  Unsynced = true;
  if (!esfsos::SetEndOfFile(Handle, NewSize)) RaiseLastOSError();
  esfsos::SeekFile(Handle, NewSize, 0);
}

// The flag takes effect when the handle is opened, so a change needs a reopen. The early return
// spares an unchanged value the flush and close.
void TESFSDiskFile::SetExclusive(bool Value) {
  if (Value == Exclusive) return;
  Exclusive = Value;
  Reopen();
}

void TESFSDiskFile::SetReadOnly(bool Value) {
  if (Value == ReadOnly) return;
  ReadOnly = Value;
  Reopen();
}

// ---------------------------------------------------------------------------------
// TESFSMemoryFile

TESFSMemoryFile::TESFSMemoryFile(std::string FileName, bool ReadOnly, bool Exclusive)
    : TESFSAbstractFile(std::move(FileName), ReadOnly, Exclusive) {}

TESFSMemoryFile::~TESFSMemoryFile() { Close(); }

// Each open starts with an empty stream, so there is no existing content to open. OpenParts
// therefore creates the memory part and then copies the disk file into it.
bool TESFSMemoryFile::Open(bool Create) {
  if (!Create) throw Exception("TESFSMemoryFile.Open - File cannot be open, only creation is available.");
  try {
    Stream = std::make_unique<TMemoryStream>();
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// The stream is the only store of the bytes, so closing a memory file discards its contents.
void TESFSMemoryFile::Close() { Stream.reset(); }
void TESFSMemoryFile::Flush() {}

// The position may lie at or behind the end, which reads as 0 bytes; a request across the end is
// cut to what is left.
std::int32_t TESFSMemoryFile::Read(void* Buffer, std::int32_t Count) {
  if (!Stream || Count <= 0) return 0;
  std::int64_t size = std::int64_t(Stream->Data.size());
  if (Stream->Position >= size) return 0;
  std::int32_t n = std::int32_t(std::min<std::int64_t>(Count, size - Stream->Position));
  std::memcpy(Buffer, Stream->Data.data() + Stream->Position, std::size_t(n));
  Stream->Position += n;
  return n;
}

// Writing behind the end fills the gap with zeros: with 10 bytes of data and the position at 15,
// writing 5 bytes makes the size 20 and bytes 10 to 14 zero. When memory runs out the result is 0,
// and the data and position stay as they were.
std::int32_t TESFSMemoryFile::Write(const void* Buffer, std::int32_t Count) {
  if (!Stream || Count <= 0) return 0;
  std::int64_t end = Stream->Position + Count;
  try {
    if (end > std::int64_t(Stream->Data.size())) Stream->Data.resize(std::size_t(end), 0);
  } catch (const std::bad_alloc&) {
    return 0;
  } catch (const std::length_error&) {
    return 0;
  }
  std::memcpy(Stream->Data.data() + Stream->Position, Buffer, std::size_t(Count));
  Stream->Position = end;
  return Count;
}

std::int64_t TESFSMemoryFile::Seek(std::uint16_t Origin, std::int64_t Offset) {
  if (!Stream) return -1;
  switch (Origin) {
    case 0: Stream->Position = Offset; break;
    case 1: Stream->Position += Offset; break;
    case 2: Stream->Position = std::int64_t(Stream->Data.size()) + Offset; break;
    default: break;
  }
  // A move to before the start stops at 0 instead of failing.
  if (Stream->Position < 0) Stream->Position = 0;
  return Stream->Position;
}

// Added bytes are zero. The position is pulled back only when it would lie behind the new end,
// whereas TESFSDiskFile moves it to the end in all cases.
void TESFSMemoryFile::SetSize(std::int64_t NewSize) {
  if (!Stream) throw Exception("TESFSMemoryFile.SetSize - File is not open.");
  if (NewSize < 0) NewSize = 0;
  Stream->Data.resize(std::size_t(NewSize), 0);
  if (Stream->Position > NewSize) Stream->Position = NewSize;
}

// ---------------------------------------------------------------------------------
// DefaultPartSize

std::int64_t DefaultPartSizeFor(const std::string& FsName, int OsMajor, int OsMinor, const std::string& Root,
                                std::int64_t FreeBytes) {
  // The system version matters for FAT32 alone: 5.0, 5.1 and 5.2 get 4294967295, all others
  // 2147483647.
  bool nt5 = OsMajor == 5 && (OsMinor == 0 || OsMinor == 1 || OsMinor == 2);
  if (FsName == "FAT32") return nt5 ? 4294967295LL : 2147483647LL;
  if (FsName == "NTFS") return 9223372036854775806LL;
  if (FsName == "FAT16") return 2147483647LL;
  // Zero means there is no usable default, as for an unknown file system below. The TESFSHugeFile
  // constructor then takes 2147483647.
  if (FsName == "CDFS") return 0;
  if (FsName == "FS_UDF") return FreeBytes;
  if (FsName == "FAT") {
    // Upper-cased on a copy, so "a:\" is matched as well as "A:\" and gets the small diskette
    // size.
    std::string r = Root;
    for (char& c : r) c = char(std::toupper(static_cast<unsigned char>(c)));
    return (r == "A:\\" || r == "B:\\") ? 1457664 : 2147483647LL;
  }
  return 0;
}

std::int64_t DefaultPartSize(const std::string& FileName) {
  // An operating system of a version we do not know still gets a part size: the
  // volume's file system alone decides, and unknown ones fall back to the default.
  int major = -1, minor = -1;
  // If the call leaves both at -1, DefaultPartSizeFor takes the branch for any other system, and
  // FAT32 gets the lower limit.
  esfsos::GetOsVersion(major, minor);
  std::string root;
  std::string fs;
  if (!esfsos::GetVolumeFileSystem(FileName, root, fs)) return 0;
  // The free space is asked for only where DefaultPartSizeFor uses it.
  std::int64_t freeBytes = fs == "FS_UDF" ? esfsos::GetFreeBytes(FileName) : 0;
  return DefaultPartSizeFor(fs, major, minor, root, freeBytes);
}

// ---------------------------------------------------------------------------------
// TESFSHugeFile

TESFSHugeFile::TESFSHugeFile(std::string FileName, bool ReadOnly, bool Exclusive, bool InMemory,
                             std::int64_t MaxPartSize)
    : FileName(std::move(FileName)), ReadOnly(ReadOnly), Exclusive(Exclusive), InMemory(InMemory),
      MaxPartSize(MaxPartSize) {
  // -1 asks for the volume's default. The members need this-> because the parameters have the same
  // names; the FileName parameter has already been moved from here.
  if (this->MaxPartSize == -1) {
    this->MaxPartSize = DefaultPartSize(this->FileName);
    if (this->MaxPartSize <= 0) this->MaxPartSize = 2147483647LL;
  }
  // The payload of a full part, and the divisor in Locate. The minimum of 100 keeps it above zero.
  PartDataSize = this->MaxPartSize - ESFSPartHeaderSize;
  if (PartDataSize < 100)
    throw Exception("File part size is too small. Minimal part size is " + std::to_string(ESFSMinPartSize));
}

TESFSHugeFile::~TESFSHugeFile() {
  // Close keeps the parts of an in-memory file for a later Open; with the flag cleared it drops
  // them.
  InMemory = false;
  Close();
}

std::string TESFSHugeFile::Folder() const { return FolderOf(FileName); }

std::unique_ptr<TESFSAbstractFile> TESFSHugeFile::MakePart(const std::string& Name) const {
  if (InMemory) return std::make_unique<TESFSMemoryFile>(Name, ReadOnly, Exclusive);
  return std::make_unique<TESFSDiskFile>(Name, ReadOnly, Exclusive);
}

// Maps offset L of the container to part k and offset r in that part's payload. HeaderOffset is
// added because part 0 may begin with foreign bytes. With a PartDataSize of 1000 and a
// HeaderOffset of 200, L = 900 gives q = 1100, so k = 1 and r = 100. Callers add
// ESFSPartHeaderSize to r to get the position in the host file.
void TESFSHugeFile::Locate(std::int64_t L, std::int64_t& k, std::int64_t& r) const {
  std::int64_t q = L + HeaderOffset;
  k = q / PartDataSize;
  r = q - k * PartDataSize;
}

// Accepts this container's own file name followed by one to ten digits, such as "base.dat1" for
// "base.dat". That leaves no room for a folder, so a name from a header stays beside the first
// part.
bool TESFSHugeFile::IsValidNextName(const std::string& Next) const {
  std::string base = NameOf(FileName);
  if (Next.size() <= base.size() || Next.size() > base.size() + 10) return false;
  if (!SameTextAscii(Next.substr(0, base.size()), base)) return false;
  for (std::size_t i = base.size(); i < Next.size(); ++i)
    if (Next[i] < '0' || Next[i] > '9') return false;
  return true;
}

std::int64_t TESFSHugeFile::ComputeSize() const {
  if (Parts.empty()) return 0;
  // Parts before the last one hold exactly PartDataSize bytes each as the mapping
  // sees them; counting them that way keeps Size and the mapping in step.
  std::int64_t last = Parts.back()->GetSize() - ESFSPartHeaderSize;
  if (last < 0) last = 0;
  // Three parts with a PartDataSize of 1000, 300 payload bytes in the last and a HeaderOffset of
  // 200 give 2 * 1000 + 300 - 200 = 2100.
  return std::int64_t(Parts.size() - 1) * PartDataSize + last - HeaderOffset;
}

bool TESFSHugeFile::Open(bool Create, bool IgnoreErrors) { return InternalOpen(FileName, Create, IgnoreErrors); }

bool TESFSHugeFile::InternalOpen(const std::string& Name, bool Create, bool IgnoreErrors) {
  if (IsOpen) throw Exception("TESFSHugeFile.InternalOpen - File is already open.");
  bool result = false;
  // Parts in memory outlive Close, and Close leaves their Size alone, so opening again just takes
  // them up.
  if (InMemory && !Parts.empty() && !Create) {
    result = true;
  } else {
    if (!Parts.empty()) throw Exception("TESFSHugeFile.InternalOpen - File was not closed.");
    if (Create) {
      // The old chain goes first, so that no later parts of it stay behind. The result is not
      // checked, since a file that does not exist yet also gives false.
      DeleteFiles();
      result = AddPartFile();
      Size = 0;
    } else {
      bool ok = OpenParts(Name);
      // With IgnoreErrors a chain that breaks later on opens with the parts before the break; a
      // bad first part leaves Parts empty and still fails.
      if ((ok || IgnoreErrors) && !Parts.empty()) {
        Size = ComputeSize();
        result = true;
      }
    }
  }
  Position = 0;
  IsOpen = result;
  return result;
}

// Follows the chain from part to part through the next name in each header. False means it broke;
// the good parts before the break stay in Parts.
bool TESFSHugeFile::OpenParts(const std::string& Name) {
  std::string folder = FolderOf(Name);
  std::string name = NameOf(Name);
  std::set<std::string> seen;
  for (;;) {
    // Entered before the header is read, so a part that names itself is refused like any longer
    // loop.
    seen.insert(name);
    std::string path = folder + name;
    std::unique_ptr<TESFSAbstractFile> part = MakePart(path);
    bool opened = false;
    if (InMemory) {
      // In memory mode the disk file is a read-only source; later changes go to the copy.
      TESFSDiskFile disk(path, true, false);
      if (disk.Open(false)) {
        try {
          if (part->Open(true)) {
            part->CopyFrom(disk, 0);
            part->Seek(0, 0);
            opened = true;
          }
        } catch (const Exception&) {
          // A failed copy counts as a part that did not open, and the common check below handles
          // it.
          opened = false;
        }
      }
    } else {
      opened = part->Open(false);
    }
    // The part joins the chain before it is checked, because FindHeaderOffset works on Parts[0]. A
    // bad one is taken off again below.
    Parts.push_back(std::move(part));
    TESFSAbstractFile& p = *Parts.back();
    bool first = Parts.size() == 1;
    bool good = opened;
    std::string next;
    if (good) {
      if (first) {
        FindHeaderOffset();
        p.Seek(0, HeaderOffset);
      } else {
        p.Seek(0, 0);
      }
      TESFSPartHeader h;
      std::int64_t partSize = p.GetSize();
      // The order matters: the magic is compared only after a full header was read, as the bytes
      // of h are not set otherwise.
      good = p.Read(h.Bytes, std::int32_t(ESFSPartHeaderSize)) == ESFSPartHeaderSize && PartHeaderMagicOk(h) &&
          partSize >= ESFSPartHeaderSize;
      if (good && first) {
        std::int64_t mps = PartHeaderMaxPartSize(h);
        // The size stored in the file replaces the constructor's, so it must pass the same minimum
        // before Locate divides by it.
        if (mps - ESFSPartHeaderSize < 100) {
          good = false;
        } else {
          MaxPartSize = mps;
          PartDataSize = MaxPartSize - ESFSPartHeaderSize;
        }
      }
      if (good) {
        next = PartHeaderNext(h);
        // A part with a successor must be full, since Locate counts PartDataSize bytes for each
        // part before the last.
        if (partSize < MaxPartSize && !next.empty()) good = false;
        // A damaged header must never lead us to some other file.
        if (!next.empty() && (!IsValidNextName(next) || seen.count(next) != 0)) good = false;
        // Offset 0 must fall into part 0. With a PartDataSize of 1000, a HeaderOffset of 1200
        // would make Locate send it to part 1.
        if (first && HeaderOffset >= PartDataSize) good = false;
      }
    }
    if (!good) {
      Parts.pop_back();
      return false;
    }
    if (next.empty()) return true;
    name = next;
  }
}

// Puts the part's position back on both outcomes, so the check can be made in the middle of a
// scan.
bool TESFSHugeFile::IsContainerHeaderAt(std::int64_t P) {
  TESFSAbstractFile& part = *Parts[0];
  std::int64_t keep = part.GetPosition();
  bool ok = false;
  if (part.GetSize() - P > 287) {
    std::uint8_t buf[ESFSPartHeaderSize + 8];
    part.Seek(0, P);
    if (part.Read(buf, sizeof buf) == std::int32_t(sizeof buf))
      ok = std::memcmp(buf, PartMagic, 8) == 0 && std::memcmp(buf + ESFSPartHeaderSize, ContainerSignature, 8) == 0;
  }
  part.Seek(0, keep);
  return ok;
}

void TESFSHugeFile::FindHeaderOffset() {
  // Stays 0 when the scan finds nothing; OpenParts then checks the magic at the start of the file
  // and decides there.
  HeaderOffset = 0;
  TESFSAbstractFile& part = *Parts[0];
  std::vector<std::uint8_t> block(HeaderSearchBlock);
  std::int64_t blockStart = 0;
  part.Seek(0, 0);
  for (;;) {
    part.Seek(0, blockStart);
    std::int32_t n = part.Read(block.data(), HeaderSearchBlock);
    if (n <= 0) break;
    for (std::int32_t i = 0; i + 4 <= n; ++i) {
      // Four bytes are compared in the block first; the full check, which seeks and reads, runs
      // only on a hit.
      if (std::memcmp(block.data() + i, PartMagic, 4) == 0 && IsContainerHeaderAt(blockStart + i)) {
        HeaderOffset = blockStart + i;
        part.Seek(0, 0);
        return;
      }
    }
    if (n < HeaderSearchBlock) break;
    blockStart += n;
  }
  part.Seek(0, 0);
}

std::string TESFSHugeFile::NextPartName() const {
  std::string base = FileName;
  // Counting starts at the number of parts, so "base.dat" is first followed by "base.dat1", and
  // names already in use are passed over. Numbers may thus have gaps, and the chain must be
  // followed through the headers, not by counting.
  for (std::size_t n = Parts.size();; ++n) {
    std::string candidate = base + std::to_string(n);
    bool taken = false;
    if (InMemory) {
      for (const auto& p : Parts)
        if (SameTextAscii(p->FileName, candidate)) taken = true;
    } else {
      taken = esfsos::FileExists(candidate);
    }
    if (!taken) return candidate;
  }
}

// Rewrites the whole header of part k; an empty Next makes it the last part. The part's position
// is kept.
void TESFSHugeFile::WriteNextName(std::size_t k, const std::string& Next) {
  TESFSAbstractFile& part = *Parts[k];
  std::int64_t keep = part.GetPosition();
  TESFSPartHeader h;
  BuildPartHeader(h, MaxPartSize, Next);
  part.Seek(0, PartHeaderPos(k));
  part.WriteBuffer(h.Bytes, std::int32_t(ESFSPartHeaderSize));
  part.Seek(0, keep);
}

bool TESFSHugeFile::AddPartFile() {
  std::string name = Parts.empty() ? FileName : NextPartName();
  Parts.push_back(MakePart(name));
  TESFSAbstractFile& part = *Parts.back();
  if (!part.Open(true)) {
    // A part that never opened is not kept in the chain.
    Parts.pop_back();
    return false;
  }
  TESFSPartHeader h;
  BuildPartHeader(h, MaxPartSize, std::string());
  std::size_t k = Parts.size() - 1;
  part.Seek(0, PartHeaderPos(k));
  part.WriteBuffer(h.Bytes, std::int32_t(ESFSPartHeaderSize));
  // The new part has its own header before the old last part names it, so the chain does not point
  // to a part without one. The name is stored without its folder, so the parts can be moved
  // together.
  if (k > 0) WriteNextName(k - 1, NameOf(name));
  return true;
}

void TESFSHugeFile::DeleteLastPartFile() {
  if (Parts.size() < 2) throw Exception("TESFSHugeFile.DeleteLastPartFile - No parts to delete.");
  std::string name = Parts.back()->FileName;
  // Destroying the part closes its handle before the file is deleted; its name was copied first
  // because it goes with the object.
  Parts.pop_back();
  if (!InMemory) esfsos::DeleteFile(name);
  WriteNextName(Parts.size() - 1, std::string());
}

void TESFSHugeFile::SetSize(std::int64_t NewSize) {
  if (NewSize < 0) NewSize = 0;
  if (NewSize != Size && !Parts.empty()) {
    std::int64_t k, r;
    // Growing from 500 to 2300 with a PartDataSize of 1000 and no HeaderOffset gives k = 2 and r =
    // 300: two parts are added, and the last gets 300 bytes behind its header.
    Locate(NewSize, k, r);
    if (NewSize > Size) {
      while (k > std::int64_t(Parts.size()) - 1) {
        // Filled to the full size before a successor is added, because OpenParts refuses a shorter
        // part that names a next one.
        Parts.back()->SetSize(MaxPartSize);
        if (!AddPartFile()) {
          // The file keeps what it reached.
          Size = ComputeSize();
          Position = Size;
          return;
        }
      }
    } else {
      while (std::int64_t(Parts.size()) - 1 > k) DeleteLastPartFile();
    }
    // r already counts the header offset for part 0.
    Parts[std::size_t(k)]->SetSize(r + ESFSPartHeaderSize);
  }
  Size = NewSize;
  Position = NewSize;
}

// Moves the position only and touches no part. It may end up behind Size, where Read throws and
// Write extends the file, or below zero through origins 1 and 2, where both transfer nothing.
std::int64_t TESFSHugeFile::Seek(std::uint16_t Origin, std::int64_t Offset) {
  switch (Origin) {
    case 0:
      if (Offset < 0) throw Exception("TESFSHugeFile.Seek - Offset < 0 from file beginning.");
      Position = Offset;
      break;
    case 1: Position += Offset; break;
    case 2: Position = Size + Offset; break;
    default: break;
  }
  return Position;
}

std::int32_t TESFSHugeFile::Read(void* Buffer, std::int32_t Count) {
  if (Position > Size) throw Exception("TESFSHugeFile.Read - Stream read error.");
  std::int32_t done = 0;
  auto* out = static_cast<std::uint8_t*>(Buffer);
  while (done < Count && Position < Size && Position >= 0) {
    std::int64_t k, r;
    Locate(Position, k, r);
    if (k >= std::int64_t(Parts.size())) break;
    // One pass stays within one part: with a PartDataSize of 1000, no HeaderOffset and enough
    // data, reading 300 bytes at 900 takes 100 from part 0 and 200 from part 1.
    std::int64_t n = std::min<std::int64_t>({PartDataSize - r, Count - done, Size - Position});
    TESFSAbstractFile& part = *Parts[std::size_t(k)];
    std::int32_t got = part.ReadAt(r + ESFSPartHeaderSize, out + done, std::int32_t(n));
    if (got <= 0) break;
    done += got;
    Position += got;
    // A short read ends the loop, and the caller gets the count so far; ReadBuffer turns that into
    // an exception.
    if (got < n) break;
  }
  return done;
}

void TESFSHugeFile::ReadBuffer(void* Buffer, std::int32_t Count) {
  if (Count != 0 && Read(Buffer, Count) != Count) throw Exception("TESFSHugeFile.ReadBuffer - Stream read error");
}

std::int32_t TESFSHugeFile::Write(const void* Buffer, std::int32_t Count) {
  if (Count <= 0 || Parts.empty() || Position < 0) return 0;
  if (Position > Size) {
    std::int64_t p = Position;
    SetPosition(0);
    SetSize(p);
    SetPosition(p);
    // SetSize stops early when a part cannot be added; then nothing is written, as the bytes would
    // not land at the wanted position.
    if (Position != p || Size != p) return 0;
  }
  std::int32_t done = 0;
  auto* in = static_cast<const std::uint8_t*>(Buffer);
  while (done < Count) {
    std::int64_t k, r;
    Locate(Position, k, r);
    // Happens when the last part is exactly full: one part, a PartDataSize of 1000 and Position
    // 1000 give k = 1.
    if (k >= std::int64_t(Parts.size())) {
      // Only the part right behind a full last part can be started here.
      if (k != std::int64_t(Parts.size()) || !AddPartFile()) break;
    }
    std::int64_t n = std::min<std::int64_t>(PartDataSize - r, Count - done);
    TESFSAbstractFile& part = *Parts[std::size_t(k)];
    std::int32_t put = part.WriteAt(r + ESFSPartHeaderSize, in + done, std::int32_t(n));
    if (put <= 0) break;
    done += put;
    Position += put;
    // Raised in each pass, so a write that breaks off later still leaves Size covering what was
    // written. Overwriting inside the file does not change it.
    if (Position > Size) Size = Position;
    if (put < n) break;
  }
  return done;
}

void TESFSHugeFile::WriteBuffer(const void* Buffer, std::int32_t Count) {
  if (Count != 0 && Write(Buffer, Count) != Count) throw Exception("TESFSHugeFile.WriteBuffer - Stream write error");
}

void TESFSHugeFile::Flush() {
  for (auto& p : Parts) p->Flush();
}

void TESFSHugeFile::Close() {
  // Dropping the disk parts flushes and closes them through their destructors. Parts in memory
  // hold the only copy of the data, so they and Size stay for the next Open.
  if (!InMemory) {
    Parts.clear();
    Size = 0;
  }
  Position = 0;
  IsOpen = false;
}

// Renames the first part, then walks the chain, renaming each next part and rewriting the name in
// the header before it. The folder in NewName is ignored; the files stay where they are.
bool TESFSHugeFile::RenameFile(const std::string& NewName) {
  std::string folder = Folder();
  std::string oldName = NameOf(FileName);
  std::string newName = NameOf(NewName);
  if (newName.empty()) return false;
  if (InMemory) {
    if (Parts.empty()) throw Exception("TESFSHugeFile.RenameFile - No memory files exist.");
    Parts[0]->FileName = folder + newName;
  } else {
    if (!esfsos::RenameFile(folder + oldName, folder + newName)) return false;
  }
  FileName = folder + newName;
  std::string current = folder + newName;
  std::size_t k = 0;
  std::set<std::string> seen;
  for (;; ++k) {
    TESFSAbstractFile* part = nullptr;
    std::unique_ptr<TESFSDiskFile> disk;
    if (InMemory) {
      if (k >= Parts.size()) return false;
      part = Parts[k].get();
    } else if (IsOpen && k < Parts.size()) {
      part = Parts[k].get();
    } else {
      // Without an open part object the file is opened here under its new name, writable because
      // its header may change, and is closed again at the end of the pass.
      disk = std::make_unique<TESFSDiskFile>(current, false, false);
      if (!disk->Open(false)) return false;
      part = disk.get();
    }
    std::int64_t keep = part->GetPosition();
    std::int64_t hpos = k == 0 ? HeaderOffset : 0;
    TESFSPartHeader h;
    part->Seek(0, hpos);
    if (part->Read(h.Bytes, std::int32_t(ESFSPartHeaderSize)) != ESFSPartHeaderSize || !PartHeaderMagicOk(h)) {
      part->Seek(0, keep);
      // An unreadable header is a failure in the first part; in a later one it ends the walk as
      // complete.
      return k > 0;
    }
    std::string next = PartHeaderNext(h);
    if (next.empty()) {
      part->Seek(0, keep);
      return true;
    }
    // Only names of this chain are followed; anything else ends the walk.
    bool valid = next.size() > oldName.size() && SameTextAscii(next.substr(0, oldName.size()), oldName) &&
        std::all_of(next.begin() + std::ptrdiff_t(oldName.size()), next.end(),
                    [](char c) { return c >= '0' && c <= '9'; }) &&
        seen.insert(next).second;
    if (!valid) {
      part->Seek(0, keep);
      return false;
    }
    // Keeps the part's number: renaming "base.dat" to "copy.dat" turns "base.dat1" into
    // "copy.dat1".
    std::string newNext = newName + next.substr(oldName.size());
    if (InMemory) {
      if (k + 1 >= Parts.size()) return false;
      Parts[k + 1]->FileName = folder + newNext;
    } else {
      if (!esfsos::RenameFile(folder + next, folder + newNext)) {
        part->Seek(0, keep);
        return false;
      }
      if (IsOpen && k + 1 < Parts.size()) Parts[k + 1]->FileName = folder + newNext;
    }
    // The old size is read from h as an argument, before BuildPartHeader clears the same block.
    BuildPartHeader(h, PartHeaderMaxPartSize(h), newNext);
    part->Seek(0, hpos);
    if (part->Write(h.Bytes, std::int32_t(ESFSPartHeaderSize)) < ESFSPartHeaderSize) {
      // The old name is restored, since the header that could not be rewritten still refers to it.
      if (!InMemory) esfsos::RenameFile(folder + newNext, folder + next);
      part->Seek(0, keep);
      return false;
    }
    part->Seek(0, keep);
    current = folder + newNext;
  }
}

// Deletes the chain part by part. True means its end was reached, false that a file could not be
// opened or deleted.
bool TESFSHugeFile::DeleteFiles() {
  if (InMemory) {
    Parts.clear();
    Size = 0;
    return true;
  }
  std::string folder = Folder();
  std::string current = FileName;
  std::set<std::string> seen;
  bool first = true;
  for (;;) {
    TESFSDiskFile disk(current, true, false);
    if (!disk.Open(false)) return false;
    TESFSPartHeader h;
    disk.Seek(0, first ? HeaderOffset : 0);
    // The header is read before the file is deleted, because it holds the only link to the next
    // part.
    bool read = disk.Read(h.Bytes, std::int32_t(ESFSPartHeaderSize)) == ESFSPartHeaderSize;
    disk.Close();
    if (!esfsos::DeleteFile(current)) return false;
    // The file itself is already deleted here, even when it has no valid header; without one there
    // is no next name to follow.
    if (!read || !PartHeaderMagicOk(h)) return true;
    std::string next = PartHeaderNext(h);
    if (next.empty()) return true;
    // A damaged header can never make us delete a file outside this chain.
    if (!IsValidNextName(next) || !seen.insert(next).second) return true;
    current = folder + next;
    first = false;
  }
}
