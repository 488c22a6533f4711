// Helpers of the table engine's tests: files in a memory store, and byte images built
// at literal offsets (so fixtures follow the file layouts, not our writer).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "db/engine/ETblEngine_Files.h"
#include "db/storage/ETblFileManage.h"
#include "tests/support/ExceptionText.h"

namespace enginetest {

// While it lives, tables made are of the fixed-width version: for checks of that
// layout's bytes, which tables of earlier builds keep.
struct FixedWidthTables {
  FixedWidthTables() { SetNewTableVersion(FixedRecordsVersion); }
  ~FixedWidthTables() { SetNewTableVersion(internalCurrentVersion); }
  FixedWidthTables(const FixedWidthTables&) = delete;
  FixedWidthTables& operator=(const FixedWidthTables&) = delete;
};

// A byte image written field by field at the offsets a layout gives.
struct ByteImage {
  std::string Bytes;
  explicit ByteImage(std::size_t Size = 0) : Bytes(Size, '\0') {}
  void Grow(std::size_t End) {
    if (Bytes.size() < End) Bytes.resize(End, '\0');
  }
  void U8(std::size_t At, std::uint8_t V) {
    Grow(At + 1);
    Bytes[At] = char(V);
  }
  void I32(std::size_t At, std::int32_t V) {
    Grow(At + 4);
    for (int i = 0; i < 4; ++i) Bytes[At + std::size_t(i)] = char(std::uint32_t(V) >> (8 * i));
  }
  void F64(std::size_t At, double V) {
    std::uint64_t bits;
    std::memcpy(&bits, &V, 8);
    Grow(At + 8);
    for (int i = 0; i < 8; ++i) Bytes[At + std::size_t(i)] = char(bits >> (8 * i));
  }
  // Characters only, as a String field holds them.
  void Text(std::size_t At, const std::string& S) {
    Grow(At + S.size());
    std::memcpy(&Bytes[At], S.data(), S.size());
  }
  // A short string: length byte, characters.
  void Str(std::size_t At, const std::string& S) {
    U8(At, std::uint8_t(S.size()));
    Grow(At + 1 + S.size());
    std::memcpy(&Bytes[At + 1], S.data(), S.size());
  }
};

// A file of the memory store holding Bytes, positioned at 0.
inline TAbstractFile& MemoryFile(TMemoryPlainFileSystem& Store, const std::string& Name, const std::string& Bytes) {
  TAbstractFile* f = Store.OpenFile(Name, true, false, false);
  f->SetSize(0);
  if (!Bytes.empty()) f->WriteBuffer(Bytes.data(), std::int32_t(Bytes.size()));
  f->SetPosition(0);
  return *f;
}

inline std::string WholeFile(TAbstractFile& F) {
  std::string out(std::size_t(F.GetSize()), '\0');
  F.SetPosition(0);
  if (!out.empty()) F.ReadBuffer(out.data(), std::int32_t(out.size()));
  return out;
}

// A file that counts the syncs asked of it and the bytes written through it, passing
// everything on.
class TCountedFile : public TAbstractFile {
public:
  explicit TCountedFile(TAbstractFile& Inner)
      : TAbstractFile(Inner.FileSystem, Inner.FileName, Inner.ReadOnly, Inner.Exclusive), Inner(Inner) {}
  void SetPosition(std::int64_t Pos) override { Inner.SetPosition(Pos); }
  std::int64_t GetPosition() override { return Inner.GetPosition(); }
  void SetSize(std::int64_t Size) override { Inner.SetSize(Size); }
  std::int64_t GetSize() override { return Inner.GetSize(); }
  void Close() override { Inner.Close(); }
  void Flush() override {
    ++Syncs;
    Inner.Flush();
  }
  void Open(bool Create) override { Inner.Open(Create); }
  std::int32_t Read(void* Buffer, std::int32_t Count) override { return Inner.Read(Buffer, Count); }
  std::int64_t Seek(std::int64_t Offset, int Origin) override { return Inner.Seek(Offset, Origin); }
  std::int32_t Write(const void* Buffer, std::int32_t Count) override {
    Written += std::max(Count, 0);
    return Inner.Write(Buffer, Count);
  }
  TAbstractFile& Inner;
  int Syncs = 0;
  std::int64_t Written = 0;
};

using testsupport::MessageOf;

}  // namespace enginetest
