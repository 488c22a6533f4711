// Tables whose records are stored at the size of what they hold: the packed ".dat"
// against a plain image of the same writes, its roots against kills, the size of a table
// of short texts against the same rows in SQLite (the sqlite3 program), and an earlier
// build's table moved to the packed version by a repair.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "db/engine/ETblEngine.h"
#include "db/engine/ETblEngine_PackedFile.h"
#include "db/engine/QorTable.h"
#include "db/engine/QorTable_Database.h"
#include "db/storage/ESFSFileCtrl.h"
#include "db/storage/ETblFileManage.h"
#include "tests/db/engine/DatasetStandIn.h"
#include "tests/db/engine/DatasetTestSupport.h"
#include "tests/db/engine/EngineTestSupport.h"
#include "tests/db/engine/TableCrashLog.h"
#include "platform/core/ScopeGuard.h"
#include "tests/support/TestSupport.h"

namespace {

using enginetest::MessageOf;

constexpr std::int64_t Prefix = 300;

std::string ReadImage(TAbstractFile& F) {
  std::string out(std::size_t(F.GetSize()), '\0');
  F.SetPosition(0);
  if (!out.empty()) F.ReadBuffer(out.data(), std::int32_t(out.size()));
  return out;
}

// Bytes as the pieces of a sparse write: runs of MinZeros zero bytes or more as zeros.
std::vector<TPackedDatFile::TImagePiece> PiecesOf(const std::string& Bytes, std::size_t MinZeros) {
  std::vector<TPackedDatFile::TImagePiece> pieces;
  const auto* b = reinterpret_cast<const std::uint8_t*>(Bytes.data());
  std::size_t literal = 0, i = 0;
  while (i < Bytes.size()) {
    std::size_t end = i;
    while (end < Bytes.size() && b[end] == 0) ++end;
    if (end - i >= MinZeros || end == Bytes.size()) {
      pieces.push_back({b + literal, std::uint32_t(i - literal), std::uint32_t(end - i)});
      literal = end;
    }
    i = end == i ? i + 1 : end;
  }
  if (literal < Bytes.size()) pieces.push_back({b + literal, std::uint32_t(Bytes.size() - literal), 0});
  return pieces;
}

// A file of a folder store, opened afresh.
struct RawFile {
  TDiskPlainFileSystem Store;
  TAbstractFile* File;
  RawFile(const std::string& Folder, const std::string& Name, bool Create)
      : Store(Folder), File(Store.OpenFile(Name, Create, false, false)) {}
  ~RawFile() { Store.CloseFile(File); }
};

}  // namespace

// Each chunk reads back exactly from the form this build stores (byte runs) and from
// the forms earlier builds stored: the word tokens bare, deflated (by zlib itself here)
// and as copies of earlier bytes. Stored runs or copies that reach past the chunk are
// refused, as is every cut of them that does not decode.
TEST(PackedDatFile, EveryChunkKindReadsBackExactly) {
  constexpr std::size_t Bytes = TPackedDatFile::ChunkBytes;
  std::mt19937_64 rng(3);
  auto chunk = [&](int Shape) {
    std::vector<std::uint8_t> c(Bytes, 0);
    for (std::size_t r = 0; Shape == 1 && r * 1021 + 16 < Bytes; ++r) {  // padded records of short texts
      const std::string t = "b" + std::to_string(r * 7 % 1009) + "|" + std::to_string(r);
      std::memcpy(&c[r * 1021], t.data(), t.size());
      c[r * 1021 + 12] = std::uint8_t(r);
    }
    if (Shape == 2) std::fill(c.begin() + 8, c.end() - 8, std::uint8_t(0x5A));  // one byte repeated
    if (Shape == 3)
      for (auto& b : c) b = std::uint8_t(rng());  // no copy to be had
    for (std::size_t i = 0; Shape == 4 && i < Bytes; ++i) c[i] = std::uint8_t("abcdefghijklm"[i % 13]);
    if (Shape == 5) std::memcpy(&c[Bytes - 24], "tail tail tail tail tail", 24);  // a copy to the very end
    return c;
  };
  // Every cut of a stored form decodes to the chunk or is refused; some are refused.
  auto cutsRefused = [&](const std::vector<std::uint8_t>& Stored, std::uint32_t Kind) {
    std::vector<std::uint8_t> out(Bytes), scratch;
    int refused = 0;
    for (std::size_t cut = 0; cut < Stored.size(); cut += 1 + cut / 8) try {
        TPackedDatFile::UnpackChunk(Stored.data(), cut, Kind, out.data(), scratch);
      } catch (const Exception&) {
        ++refused;
      }
    return refused;
  };
  const struct {
    int Shape;
    std::uint32_t EarlierKind;  // what an earlier build stored: copies when smaller
  } cases[] = {{0, 1}, {1, 3}, {2, 3}, {3, 1}, {4, 3}, {5, 3}};
  for (const auto& k : cases) {
    SCOPED_TRACE("shape " + std::to_string(k.Shape));
    const std::vector<std::uint8_t> in = chunk(k.Shape);
    std::vector<std::uint8_t> runs, tokens, earlier, scratch, out(Bytes, 0xEE);
    std::uint32_t kind = 0;
    TPackedDatFile::PackChunk(in.data(), runs, kind);
    EXPECT_EQ(kind, 4u);
    EXPECT_EQ(runs.empty(), k.Shape == 0);
    TPackedDatFile::UnpackChunk(runs.data(), runs.size(), kind, out.data(), scratch);
    EXPECT_EQ(out, in);
    if (!runs.empty()) {
      EXPECT_GT(cutsRefused(runs, 4), 0);
    }
    EXPECT_EQ(TPackedDatFile::PackChunkAs(1, in.data(), tokens), 1u);
    EXPECT_EQ(TPackedDatFile::PackChunkAs(3, in.data(), earlier), k.EarlierKind);
    EXPECT_LE(earlier.size(), tokens.size());
    for (const auto& [form, formKind] : {std::pair{&tokens, 1u}, std::pair{&earlier, k.EarlierKind}}) {
      std::fill(out.begin(), out.end(), 0xEE);
      TPackedDatFile::UnpackChunk(form->data(), form->size(), formKind, out.data(), scratch);
      EXPECT_EQ(out, in);
    }
    // Short texts in wide slots: the runs leave out the zeros a word token keeps.
    if (k.Shape == 1) {
      EXPECT_LT(runs.size(), tokens.size());
    }
    if (tokens.empty()) continue;
    z_stream z{};
    ASSERT_EQ(deflateInit2(&z, 6, Z_DEFLATED, -12, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::vector<std::uint8_t> deflated(deflateBound(&z, uLong(tokens.size())));
    z.next_in = tokens.data();
    z.avail_in = uInt(tokens.size());
    z.next_out = deflated.data();
    z.avail_out = uInt(deflated.size());
    ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    deflated.resize(z.total_out);
    deflateEnd(&z);
    std::fill(out.begin(), out.end(), 0xEE);
    TPackedDatFile::UnpackChunk(deflated.data(), deflated.size(), 2, out.data(), scratch);
    EXPECT_EQ(out, in);
    if (k.EarlierKind == 3) {
      EXPECT_GT(cutsRefused(earlier, 3), 0);
    }
  }
  // Four literal bytes, then copies from before the start, of nothing allowed, and past
  // the chunk's tokens' room.
  std::vector<std::uint8_t> out(Bytes), scratch;
  for (const std::vector<std::uint8_t>& bad :
       {std::vector<std::uint8_t>{4, 0, 0, 0, 1, 0, 5}, std::vector<std::uint8_t>{4, 0, 0, 0, 1, 0, 0},
        std::vector<std::uint8_t>{4, 0, 0, 0, 1, 0xFF, 0xFF, 0x7F, 1}}) {
    EXPECT_THROW(TPackedDatFile::UnpackChunk(bad.data(), bad.size(), 3, out.data(), scratch), Exception);
  }
  // Runs past the chunk, and literal bytes past the stored form.
  for (const std::vector<std::uint8_t>& bad :
       {std::vector<std::uint8_t>{0xFF, 0xFF, 0x03, 2, 'a', 'b'}, std::vector<std::uint8_t>{0, 5, 'a'}}) {
    EXPECT_THROW(TPackedDatFile::UnpackChunk(bad.data(), bad.size(), 4, out.data(), scratch), Exception);
  }
}

// Random writes (inside, across and past the end, mostly zeros with a few bytes, like
// padded records; as bytes, or as pieces of literal bytes and zeros), runs of records
// appended in order as pieces (a load's), cuts and growths, flushes and reopens: the
// packed file reads back exactly what a plain image of the same operations holds.
TEST(PackedDatFile, ReadsBackWhatAPlainImageHolds) {
  testsupport::TempDir dir;
  std::mt19937_64 rng(20261216);
  std::string model(std::size_t(Prefix), '\0');
  for (std::size_t i = 0; i < model.size(); ++i) model[i] = char('h' + i % 7);
  {
    RawFile raw(dir.path().string(), "p.dat", true);
    raw.File->WriteBuffer(model.data(), std::int32_t(model.size()));
    TPackedDatFile packed(raw.File, Prefix, true);
    EXPECT_EQ(ReadImage(packed), model);
  }
  std::unique_ptr<RawFile> raw = std::make_unique<RawFile>(dir.path().string(), "p.dat", false);
  std::unique_ptr<TPackedDatFile> packed = std::make_unique<TPackedDatFile>(raw->File, Prefix, false);
  const auto write = [&](std::int64_t At, const std::string& Bytes, bool AsPieces) {
    if (std::int64_t(model.size()) < At + std::int64_t(Bytes.size()))
      model.resize(std::size_t(At) + Bytes.size(), '\0');
    model.replace(std::size_t(At), Bytes.size(), Bytes);
    packed->SetPosition(At);
    if (!AsPieces) {
      packed->WriteBuffer(Bytes.data(), std::int32_t(Bytes.size()));
      return;
    }
    const auto pieces = PiecesOf(Bytes, std::size_t(1) << (rng() % 6));
    ASSERT_TRUE(packed->WriteSparse(pieces.data(), pieces.size(), std::int32_t(Bytes.size())));
  };
  for (int step = 0; step < 700; ++step) {
    const int op = int(rng() % 22);
    if (op < 14) {
      const std::int64_t size = std::int64_t(model.size());
      const std::int64_t at = std::int64_t(rng() % std::uint64_t(size + 3 * TPackedDatFile::ChunkBytes));
      const std::size_t n = std::size_t(1 + rng() % (op < 2 ? 3 * TPackedDatFile::ChunkBytes : 3000));
      std::string bytes(n, '\0');
      for (std::size_t k = 0; k < n; k += 1 + rng() % 97) bytes[k] = char(rng());
      write(at, bytes, op % 2 == 1);
    } else if (op >= 20) {
      // Records of a few bytes in wide slots, appended in order.
      const std::size_t width = 16 + rng() % 3100;
      for (int r = int(rng() % 60); r >= 0; --r) {
        std::string record(width, '\0');
        for (std::size_t k = 0; k < width; k += 1 + rng() % 400) record[k] = char(1 + rng() % 255);
        write(std::int64_t(model.size()), record, true);
      }
    } else if (op < 16) {
      const std::int64_t to = Prefix + std::int64_t(rng() % (model.size() + 2 * TPackedDatFile::ChunkBytes));
      model.resize(std::size_t(to), '\0');
      packed->SetSize(to);
    } else if (op < 18) {
      packed->Flush();
    } else {
      // Reopened from what the last flush left (what was written since, too, when the
      // close flushes it).
      packed->Flush();
      packed.reset();
      raw = std::make_unique<RawFile>(dir.path().string(), "p.dat", false);
      packed = std::make_unique<TPackedDatFile>(raw->File, Prefix, false);
    }
    ASSERT_EQ(packed->GetSize(), std::int64_t(model.size())) << "step " << step;
    if (step % 25 == 0 || op >= 18 || rng() % 8 == 0) {
      ASSERT_TRUE(ReadImage(*packed) == model) << "step " << step;
    }
  }
  packed->Flush();
  EXPECT_TRUE(ReadImage(*packed) == model);
  // Mostly zeros: once its free room is given back, the stored file is a small part of
  // the image.
  packed->Compact();
  EXPECT_TRUE(ReadImage(*packed) == model);
  EXPECT_LT(packed->StoredSize() * 8, std::int64_t(model.size()));
}

// A record's literal bytes as the file gives them (some chunks held as their stored
// runs, some as images being written, records across chunks, texts that fill their
// slot, reach the record's end or meet the next literal) say what the plain image does:
// gathered, every byte; as texts, what the image holds up to its first zero.
TEST(PackedDatFile, RecordLiteralsSayWhatTheImageHolds) {
  testsupport::TempDir dir;
  std::mt19937_64 rng(20261218);
  constexpr std::size_t Width = 1500;  // records of three slots of 500 bytes
  std::string model(std::size_t(Prefix), 'h');
  RawFile raw(dir.path().string(), "p.dat", true);
  raw.File->WriteBuffer(model.data(), std::int32_t(model.size()));
  auto packed = std::make_unique<TPackedDatFile>(raw.File, Prefix, true);
  auto append = [&](int Records) {
    for (int r = 0; r < Records; ++r) {
      std::string record(Width, '\0');
      for (std::size_t slot = 0; slot < 3; ++slot) {
        // Empty, short, long, filling the slot; now and then bytes past a zero.
        const std::size_t n = std::size_t(rng() % 4 == 0 ? 500 : rng() % 3 == 0 ? 0 : rng() % 40);
        for (std::size_t k = 0; k < n; ++k) record[slot * 500 + k] = char('a' + rng() % 26);
        if (rng() % 7 == 0 && n + 3 < 500) record[slot * 500 + n + 1 + rng() % 2] = 'z';
      }
      const auto pieces = PiecesOf(record, std::size_t(1) << (rng() % 6));
      packed->SetPosition(std::int64_t(model.size()));
      ASSERT_TRUE(packed->WriteSparse(pieces.data(), pieces.size(), std::int32_t(Width)));
      model += record;
    }
  };
  auto check = [&](int Reads) {
    std::vector<TPackedDatFile::TLiteral> literals;
    std::vector<std::uint8_t> gathered(Width), scratch(500);
    const std::size_t records = (model.size() - std::size_t(Prefix)) / Width;
    for (int n = 0; n < Reads; ++n) {
      const std::size_t r = std::size_t(rng() % records);
      const std::string_view record(model.data() + Prefix + r * Width, Width);
      ASSERT_TRUE(packed->RecordLiterals(std::int64_t(Prefix + r * Width), std::int32_t(Width), literals));
      TPackedDatFile::GatherLiterals(literals, 0, std::uint32_t(Width), gathered.data());
      ASSERT_EQ(std::string_view(reinterpret_cast<const char*>(gathered.data()), Width), record) << "record " << r;
      for (std::uint32_t slot = 0; slot < 3; ++slot) {
        const std::string_view bytes = record.substr(slot * 500, 500);
        const std::string_view text = bytes.substr(0, std::min(bytes.find('\0'), bytes.size()));
        ASSERT_EQ(TPackedDatFile::TextOfLiterals(literals, slot * 500, 500, scratch.data()), text)
            << "record " << r << " slot " << slot;
      }
    }
  };
  append(300);  // held as the writer made them
  check(400);
  packed->Flush();
  packed.reset();
  packed = std::make_unique<TPackedDatFile>(raw.File, Prefix, false);
  check(400);  // held as their stored runs
  append(100);  // the last stored chunk written on
  check(400);
  // Past the end or in the headers: refused.
  std::vector<TPackedDatFile::TLiteral> literals;
  EXPECT_FALSE(packed->RecordLiterals(std::int64_t(model.size()) - 10, 20, literals));
  EXPECT_FALSE(packed->RecordLiterals(Prefix - 10, 20, literals));
}

// Each close leaves the chunks' entries with the store for the next open, and an open
// takes them only when its root is the one they were counted by: between opens another
// writer (without the store's entries) changes the file now and then, an open cuts it now
// and then, and every open still reads back the plain image, finds the same free room as
// an open that reads every map page, and lays out its changes over nothing in use.
TEST(PackedDatFile, KeptEntriesServeTheNextOpenOnlyWhileItsRootIsTheFiles) {
  testsupport::TempDir dir;
  std::mt19937_64 rng(20261217);
  std::string model(std::size_t(Prefix), 'h');
  TPackedDatFile::TKeptLayouts kept;
  {
    RawFile raw(dir.path().string(), "p.dat", true);
    raw.File->WriteBuffer(model.data(), std::int32_t(model.size()));
    TPackedDatFile packed(raw.File, Prefix, true, &kept);
  }
  // Writes of a few bytes here and there over 48 chunks, as a statement's records.
  auto write = [&](TPackedDatFile& Packed, int Count) {
    for (int n = 0; n < Count; ++n) {
      const std::int64_t at = Prefix + std::int64_t(rng() % std::uint64_t(48 * TPackedDatFile::ChunkBytes));
      std::string bytes(std::size_t(1 + rng() % 600), '\0');
      for (std::size_t k = 0; k < bytes.size(); k += 1 + rng() % 61) bytes[k] = char(1 + rng() % 255);
      if (model.size() < std::size_t(at) + bytes.size()) model.resize(std::size_t(at) + bytes.size(), '\0');
      model.replace(std::size_t(at), bytes.size(), bytes);
      Packed.SetPosition(at);
      Packed.WriteBuffer(bytes.data(), std::int32_t(bytes.size()));
    }
  };
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    if (round % 4 == 3) {
      // Another program's writer: its own root, its own layout.
      RawFile raw(dir.path().string(), "p.dat", false);
      TPackedDatFile other(raw.File, Prefix, false);
      write(other, 8);
      other.Flush();
    }
    RawFile raw(dir.path().string(), "p.dat", false);
    TPackedDatFile packed(raw.File, Prefix, false, &kept);
    ASSERT_TRUE(ReadImage(packed) == model);
    {
      RawFile fresh(dir.path().string(), "p.dat", false);
      TPackedDatFile read(fresh.File, Prefix, false);
      ASSERT_EQ(packed.FreeBytes(), read.FreeBytes());
    }
    if (round % 5 == 4) {
      // Cut inside the chunks it holds from the last open, then grown again by writes:
      // the cut chunks read as zeros.
      const std::int64_t to = Prefix + std::int64_t(rng() % std::uint64_t(model.size() - Prefix));
      model.resize(std::size_t(to));
      packed.SetSize(to);
    }
    write(packed, 30);
    packed.Flush();
    ASSERT_TRUE(ReadImage(packed) == model);
  }
  // An open that reads every map page finds no two extents over each other at its first
  // change, and the image whole.
  RawFile raw(dir.path().string(), "p.dat", false);
  TPackedDatFile packed(raw.File, Prefix, false);
  write(packed, 1);
  packed.Flush();
  EXPECT_TRUE(ReadImage(packed) == model);
}

// A write that covers a chunk whole takes the chunk without reading or zeroing it first:
// over a stored chunk, over one held, and past the end, with partial writes around it,
// the file reads back the plain image's bytes, before and after a flush and a reopen.
TEST(PackedDatFile, WholeChunkWritesReadBackAsThePlainImage) {
  constexpr std::int64_t C = TPackedDatFile::ChunkBytes;
  struct Write {
    std::int64_t At;
    std::int64_t Size;
    char Fill;  // every 13th byte, the rest zero
  };
  const std::vector<std::pair<const char*, std::vector<Write>>> cases = {
      {"over a stored chunk", {{Prefix, 3 * C, 'a'}, {0, 0, 0}, {Prefix + C, C, 'b'}}},
      {"over a held chunk", {{Prefix, 2 * C, 'a'}, {Prefix + C, C, 'b'}, {Prefix + C + 10, 5, 'c'}}},
      {"past the end", {{Prefix, 10, 'a'}, {Prefix + 2 * C, C, 'b'}, {Prefix + 4 * C - 7, C + 14, 'c'}}},
      {"across two chunks whole", {{Prefix + 100, 3 * C, 'a'}, {0, 0, 0}, {Prefix + 50, 2 * C + 200, 'b'}}},
  };
  for (const auto& [name, writes] : cases) {
    SCOPED_TRACE(name);
    testsupport::TempDir dir;
    std::string model(std::size_t(Prefix), 'h');
    {
      RawFile raw(dir.path().string(), "p.dat", true);
      raw.File->WriteBuffer(model.data(), std::int32_t(model.size()));
      TPackedDatFile create(raw.File, Prefix, true);
    }
    auto raw = std::make_unique<RawFile>(dir.path().string(), "p.dat", false);
    auto packed = std::make_unique<TPackedDatFile>(raw->File, Prefix, false);
    for (const Write& w : writes) {
      if (w.Size == 0) {  // a flush and a reopen: the chunks are stored, none held
        packed->Flush();
        packed.reset();
        raw = std::make_unique<RawFile>(dir.path().string(), "p.dat", false);
        packed = std::make_unique<TPackedDatFile>(raw->File, Prefix, false);
        continue;
      }
      std::string bytes(std::size_t(w.Size), '\0');
      for (std::size_t k = 0; k < bytes.size(); k += 13) bytes[k] = w.Fill;
      if (std::int64_t(model.size()) < w.At + w.Size) model.resize(std::size_t(w.At + w.Size), '\0');
      model.replace(std::size_t(w.At), bytes.size(), bytes);
      packed->SetPosition(w.At);
      packed->WriteBuffer(bytes.data(), std::int32_t(bytes.size()));
      ASSERT_TRUE(ReadImage(*packed) == model);
    }
    packed->Flush();
    packed.reset();
    raw = std::make_unique<RawFile>(dir.path().string(), "p.dat", false);
    packed = std::make_unique<TPackedDatFile>(raw->File, Prefix, false);
    EXPECT_TRUE(ReadImage(*packed) == model);
  }
}

// A flush writes nothing the last root counts: a kill before the new root is written, or
// one that tears it, leaves the image of the flush before; a map page changed under the
// root is found damaged, not read as records.
TEST(PackedDatFile, AKillBeforeTheNewRootLeavesTheFlushBefore) {
  testsupport::TempDir dir;
  const std::filesystem::path path = dir.path() / "p.dat";
  std::string first, second;
  {
    RawFile raw(dir.path().string(), "p.dat", true);
    raw.File->WriteBuffer(std::string(std::size_t(Prefix), 'h').data(), std::int32_t(Prefix));
    TPackedDatFile packed(raw.File, Prefix, true);
    for (int r = 0; r < 400; ++r) {
      const std::string rec = "record " + std::to_string(r);
      packed.SetPosition(Prefix + std::int64_t(r) * 1021);
      packed.WriteBuffer(rec.data(), std::int32_t(rec.size()));
    }
    packed.Flush();
    first = ReadImage(packed);
  }
  const std::string afterFirst = testsupport::ReadAll(path);
  {
    RawFile raw(dir.path().string(), "p.dat", false);
    TPackedDatFile packed(raw.File, Prefix, false);
    for (int r = 0; r < 500; r += 3) {
      const std::string rec = "changed " + std::to_string(r * 7);
      packed.SetPosition(Prefix + std::int64_t(r) * 1021 + 5);
      packed.WriteBuffer(rec.data(), std::int32_t(rec.size()));
    }
    packed.Flush();
    second = ReadImage(packed);
  }
  ASSERT_NE(first, second);
  const std::string afterSecond = testsupport::ReadAll(path);
  const std::size_t roots = std::size_t(Prefix), rootArea = std::size_t(TPackedDatFile::RootArea);
  struct Case {
    const char* Name;
    std::string Bytes;
    const std::string* Expected;
  };
  std::string noRoot = afterSecond, tornRoot = afterSecond;
  noRoot.replace(roots, rootArea, afterFirst.substr(roots, rootArea));
  for (std::size_t k = roots; k < roots + rootArea; ++k)
    if (afterSecond[k] != afterFirst[k]) tornRoot[k] = char(tornRoot[k] ^ 0x5A);
  const Case cases[] = {{"the new root never written", noRoot, &first},
                        {"the new root torn", tornRoot, &first},
                        {"the whole flush", afterSecond, &second}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    testsupport::WriteAll(path, c.Bytes);
    RawFile raw(dir.path().string(), "p.dat", false);
    TPackedDatFile packed(raw.File, Prefix, false);
    EXPECT_TRUE(ReadImage(packed) == *c.Expected);
  }
  // The last bytes of the file are the last flush's directory: changed, the open refuses.
  std::string damaged = afterSecond;
  damaged[damaged.size() - 6] = char(damaged[damaged.size() - 6] ^ 1);
  testsupport::WriteAll(path, damaged);
  RawFile raw(dir.path().string(), "p.dat", false);
  EXPECT_NE(MessageOf([&] { TPackedDatFile packed(raw.File, Prefix, false); }).find("p.dat is damaged"),
            std::string::npos);
}

namespace {

// The little-endian number of Width bytes at At of Bytes.
std::uint64_t LittleEndianAt(const std::string& Bytes, std::size_t At, int Width) {
  std::uint64_t v = 0;
  for (int i = Width - 1; i >= 0; --i) v = (v << 8) | std::uint8_t(Bytes[At + std::size_t(i)]);
  return v;
}

// Where the newer of a packed file's two roots stands (64 bytes each, 512 apart after the
// prefix, a sequence number at byte 8: the higher is the newer).
std::size_t NewerRoot(const std::string& Bytes) {
  const std::size_t first = std::size_t(Prefix);
  return LittleEndianAt(Bytes, first + 8, 8) > LittleEndianAt(Bytes, first + 520, 8) ? first : first + 512;
}

// "p.dat" in Dir made as a packed file holding two records at their offsets, flushed; its bytes.
std::string WriteTwoRecords(const testsupport::TempDir& Dir, const std::pair<std::int64_t, std::string>& A,
                            const std::pair<std::int64_t, std::string>& B) {
  {
    RawFile raw(Dir.path().string(), "p.dat", true);
    raw.File->WriteBuffer(std::string(std::size_t(Prefix), 'h').data(), std::int32_t(Prefix));
    TPackedDatFile packed(raw.File, Prefix, true);
    for (const auto* record : {&A, &B}) {
      packed.SetPosition(record->first);
      packed.WriteBuffer(record->second.data(), std::int32_t(record->second.size()));
    }
    packed.Flush();
  }
  return testsupport::ReadAll(Dir.path() / "p.dat");
}

}  // namespace

// Two chunks whose map entries name the same stored bytes (the map page's checksum made
// to fit, with zlib's CRC-32): an open and its reads take the file as it stands, without
// laying out its free room; the first change, which would take room, refuses it before
// anything is written over either chunk.
TEST(PackedDatFile, OverlappingExtentsAreRefusedAtTheFirstChangeNotAtTheOpen) {
  testsupport::TempDir dir;
  const std::filesystem::path path = dir.path() / "p.dat";
  const std::int64_t second = Prefix + TPackedDatFile::ChunkBytes;
  std::string bytes = WriteTwoRecords(dir, {Prefix, "first chunk"}, {second, "second chunk"});
  auto get = [&](std::size_t At, int Width) { return LittleEndianAt(bytes, At, Width); };
  // The newer root names the directory, whose first entry names the map page of both
  // chunks (entries of 16 bytes, CRC last).
  const std::size_t root = NewerRoot(bytes);
  ASSERT_EQ(bytes.substr(root, 4), "TVPK");
  const std::size_t directory = std::size_t(get(root + 24, 8));
  const std::size_t page = std::size_t(get(directory, 8)), pageLength = std::size_t(get(directory + 8, 4));
  ASSERT_EQ(pageLength, 2u * 16 + 4);
  bytes.replace(page + 16, 16, bytes.substr(page, 16));
  const auto crc = std::uint32_t(
      crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.data() + page), uInt(pageLength - 4)));
  for (int i = 0; i < 4; ++i) bytes[page + pageLength - 4 + std::size_t(i)] = char(crc >> (8 * i));
  testsupport::WriteAll(path, bytes);

  RawFile raw(dir.path().string(), "p.dat", false);
  TPackedDatFile packed(raw.File, Prefix, false);
  const std::string image = ReadImage(packed);
  EXPECT_EQ(image.substr(std::size_t(second), 11), "first chunk");
  EXPECT_NE(MessageOf([&] {
              packed.SetPosition(second);
              packed.WriteBuffer("x", 1);
              packed.Flush();
            }).find("p.dat is damaged: two of its extents overlap"),
            std::string::npos);
  EXPECT_EQ(testsupport::ReadAll(path), bytes);
}

// A map page is read and checked when a chunk it maps is first read: a page changed on
// disk (here the second of two, 1,024 chunks each) leaves the open and reads of the first
// page's chunks whole, and the first read through it refuses the file.
TEST(PackedDatFile, AMapPageIsCheckedWhenFirstRead) {
  testsupport::TempDir dir;
  const std::filesystem::path path = dir.path() / "p.dat";
  const std::int64_t far = Prefix + std::int64_t(TPackedDatFile::ChunkBytes) * TPackedDatFile::MapPageChunks;
  std::string bytes = WriteTwoRecords(dir, {Prefix, "near"}, {far, "far"});
  auto get = [&](std::size_t At, int Width) { return LittleEndianAt(bytes, At, Width); };
  const std::size_t root = NewerRoot(bytes);
  ASSERT_EQ(bytes.substr(root, 4), "TVPK");
  const std::size_t secondPage = std::size_t(get(std::size_t(get(root + 24, 8)) + 12, 8));
  bytes[secondPage + 3] = char(bytes[secondPage + 3] ^ 0x40);
  testsupport::WriteAll(path, bytes);

  RawFile raw(dir.path().string(), "p.dat", false);
  TPackedDatFile packed(raw.File, Prefix, false);
  std::string near(4, '\0');
  packed.SetPosition(Prefix);
  packed.ReadBuffer(near.data(), 4);
  EXPECT_EQ(near, "near");
  EXPECT_NE(MessageOf([&] {
              std::string text(3, '\0');
              packed.SetPosition(far);
              packed.ReadBuffer(text.data(), 3);
            }).find("p.dat is damaged: a map page's checksum does not match"),
            std::string::npos);
}

// Bytes of a stored file changed at random (the roots, the map, the chunks): the open
// either refuses the file as damaged or reads an image of the size its root gives,
// never past what it holds.
TEST(PackedDatFile, ChangedBytesAreRefusedOrReadWithinTheImage) {
  testsupport::TempDir dir;
  const std::filesystem::path path = dir.path() / "p.dat";
  {
    RawFile raw(dir.path().string(), "p.dat", true);
    raw.File->WriteBuffer(std::string(std::size_t(Prefix), 'h').data(), std::int32_t(Prefix));
    TPackedDatFile packed(raw.File, Prefix, true);
    for (int r = 0; r < 300; ++r) {
      const std::string rec = "row " + std::to_string(r * 31);
      packed.SetPosition(Prefix + std::int64_t(r) * 1021);
      packed.WriteBuffer(rec.data(), std::int32_t(rec.size()));
      if (r % 100 == 99) packed.Flush();
    }
    packed.Flush();
  }
  const std::string good = testsupport::ReadAll(path);
  std::mt19937_64 rng(138);
  int refused = 0, read = 0;
  for (int round = 0; round < 300; ++round) {
    std::string bytes = good;
    for (int k = 0; k < 1 + int(rng() % 4); ++k) {
      const std::size_t at = std::size_t(Prefix) + rng() % (bytes.size() - std::size_t(Prefix));
      bytes[at] = char(bytes[at] ^ char(1 + rng() % 255));
    }
    testsupport::WriteAll(path, bytes);
    RawFile raw(dir.path().string(), "p.dat", false);
    try {
      TPackedDatFile packed(raw.File, Prefix, false);
      const std::string image = ReadImage(packed);
      ASSERT_EQ(std::int64_t(image.size()), packed.GetSize());
      ++read;
    } catch (const Exception& e) {
      ASSERT_NE(std::string(e.Message).find("p.dat is damaged"), std::string::npos) << e.Message;
      ++refused;
    }
  }
  EXPECT_GT(refused, 0);
  EXPECT_GT(read, 0);
}

namespace {

// Text values of row N: short ASCII of the kind a track list holds, or Japanese.
std::string AsciiText(int Column, int N) {
  static const char* const words[] = {"Title", "Artist", "Album"};
  return std::string(words[Column]) + " " + std::to_string((N * 7919 + Column * 104729) % 100000);
}
std::string JapaneseText(int N) {
  return "\xE6\x9D\xB1\xE4\xBA\xAC\xE3\x81\xAE\xE6\xAD\x8C " + std::to_string(N % 9973);  // a song of Tokyo
}

std::string SqlQuoted(const std::string& S) {
  std::string out = "'";
  for (char c : S) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

}  // namespace

// Many rows of short texts in STRING(255) columns take at most twice the file the same
// rows take in SQLite, and read back as written.
TEST(PackedTable, ShortTextsTakeAtMostTwiceWhatSqliteTakes) {
  REQUIRE_TOOL("sqlite3");
  constexpr int Rows = 20000;
  struct Case {
    const char* Name;
    int Columns;
    bool Japanese;
  } cases[] = {{"three short ASCII texts", 3, false}, {"one Japanese text", 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    testsupport::TempDir dir;
    auto text = [&](int Column, int N) { return c.Japanese ? JapaneseText(N) : AsciiText(Column, N); };
    {
      TPFSManager registry;
      TQorDatabaseManager db(registry, dir.path().string(), pfsDiskStore);
      TQorDataManager dm("t", &db);
      TFieldDefs fields;
      fields.Add("Id", ftAutoInc);
      for (int k = 0; k < c.Columns; ++k) fields.Add("C" + std::to_string(k), ftString, 255);
      dm.CreateTable(fields, TIndexDefs(), false, Rows);
      standin::Dataset ds;
      ASSERT_EQ(dm.ConnectDataset(&ds), 0);
      ASSERT_EQ(dm.TableHeader.Version, internalCurrentVersion);
      std::vector<std::uint8_t> r(std::size_t(dm.RecordSize));
      for (int n = 0; n < Rows; ++n) {
        std::fill(r.begin(), r.end(), 0);
        for (int k = 0; k < c.Columns; ++k) {
          const std::string v = text(k, n);
          std::copy(v.begin(), v.end(), r.begin() + dm.FieldOffsets[std::size_t(k)]);
        }
        const std::int32_t id = dm.TableHeader.LastAutoInc + 1;
        std::memcpy(r.data() + dm.DataSize, &id, 4);
        dm.aaAddRecord(r.data(), 0);
      }
      dm.DisconnectDataset(&ds);
    }
    std::uintmax_t ours = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) ours += e.file_size();

    const std::string script = dir.file("rows.sql"), lite = dir.file("rows.db");
    {
      std::ofstream sql(script);
      sql << "CREATE TABLE t (Id INTEGER PRIMARY KEY";
      for (int k = 0; k < c.Columns; ++k) sql << ", C" << k << " VARCHAR(255)";
      sql << ");\nBEGIN;\n";
      for (int n = 0; n < Rows; ++n) {
        sql << "INSERT INTO t VALUES (" << n + 1;
        for (int k = 0; k < c.Columns; ++k) sql << ", " << SqlQuoted(text(k, n));
        sql << ");\n";
      }
      sql << "COMMIT;\n";
    }
    ASSERT_EQ(std::system(("sqlite3 '" + lite + "' < '" + script + "'").c_str()), 0);
    const std::uintmax_t theirs = std::filesystem::file_size(lite);
    std::printf("%s: %ju bytes against SQLite's %ju\n", c.Name, ours, theirs);
    EXPECT_LE(ours, 2 * theirs);

    // Read back through a reopen.
    TPFSManager registry;
    TQorDatabaseManager db(registry, dir.path().string(), pfsDiskStore);
    TQorDataManager dm("t", &db);
    standin::Dataset ds;
    ASSERT_EQ(dm.ConnectDataset(&ds), 0);
    ASSERT_EQ(dm.TableHeader.RecordCount, Rows);
    int wrong = 0;
    for (int n = 0; n < Rows; ++n) {
      const std::uint8_t* p = dm.RecordsCache->GetRecordPtr(n);
      for (int k = 0; k < c.Columns; ++k)
        if (reinterpret_cast<const char*>(p + dm.FieldOffsets[std::size_t(k)]) != text(k, n)) ++wrong;
    }
    EXPECT_EQ(wrong, 0);
    dm.DisconnectDataset(&ds);
  }
}

// A table an earlier build wrote keeps its version through reads and writes; a repair
// writes it anew in the packed version, every row kept.
TEST(PackedTable, RepairMovesAnEarlierTableToThePackedVersion) {
  datasettest::FolderDb db;
  const std::filesystem::path data = ENGINE_TEST_DATA;
  for (const auto& e : std::filesystem::directory_iterator(data / "first-format"))
    std::filesystem::copy(e.path(), db.Dir.path() / e.path().filename());
  std::map<int, int> listed;
  {
    std::istringstream in(testsupport::ReadAll(data / "plain-folder.rows"));
    int id, num;
    while (in >> id >> num) listed[id] = num;
  }
  auto rows = [&](TQorTable& T) {
    std::map<int, int> out;
    for (T.First(); !T.Eof(); T.Next()) {
      const int num = T.FieldByName("Num")->AsInteger();
      EXPECT_EQ(T.FieldByName("Text")->AsString(), tablecrash::TextOf(num));
      out[T.FieldByName("RowNo")->AsInteger()] = num;
    }
    return out;
  };
  auto t = db.Table("plain");
  t->Open();
  EXPECT_EQ(t->GetDataManager()->TableHeader.Version, FixedRecordsVersion);
  EXPECT_EQ(rows(*t), listed);
  t->Close();
  std::string log;
  ASSERT_TRUE(t->InternalRepairTable(log)) << log;
  t->Open();
  EXPECT_EQ(t->GetDataManager()->TableHeader.Version, internalCurrentVersion);
  EXPECT_EQ(rows(*t), listed);
  t->Close();
}

namespace {

// The process's resident bytes now.
std::int64_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::int64_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * std::int64_t(sysconf(_SC_PAGESIZE));
}

}  // namespace

// A packed table's file is cut at some flushes and grown again at the next: a container
// file cut and grown again and again keeps a page list of its size, where it took room
// for a growth twice the last one each time (a gigabyte after some twenty).
TEST(PackedTable, AContainerFileCutAndGrownAgainKeepsItsListSmall) {
  testsupport::TempDir dir;
  const std::string file = dir.file("db.mbd");
  TPFSManager registry;
  ASSERT_TRUE(registry.CreateContainer(file, "", false, dfmNormal));
  TQorDatabaseManager db(registry, file, pfsContainerStore);
  db.OpenContainer();
  TAbstractFile* f = db.OpenFile("grown.dat", 0, true, false, false);
  const std::int64_t before = ResidentBytes();
  const std::string page(4096, 'p');
  // Ends on a growth: the list then holds the room its last growth took.
  for (int round = 0; round < 30; ++round) {
    f->SetSize(4096);
    f->SetPosition(std::int64_t(round % 3) * 4096 + 8192);
    f->WriteBuffer(page.data(), std::int32_t(page.size()));
  }
  const std::int64_t grown = ResidentBytes() - before;
  db.CloseFile(f);
  EXPECT_LT(grown, std::int64_t(64) << 20) << "resident bytes grew by " << grown;
}

// A compaction writes the tables of an earlier build (a container as that build left it)
// anew in the packed version, every row, text and BLOB kept, and gives a packed table's
// free room back; the tables then take writes that a reopen reads.
TEST(PackedTable, CompactionMovesEarlierTablesToThePackedVersionAndGivesFreeRoomBack) {
  testsupport::TempDir dir;
  const std::filesystem::path data = ENGINE_TEST_DATA;
  std::filesystem::copy(data / "first-format.mbd", dir.file("first-format.mbd"));
  datasettest::Owner form;
  auto* db = new TQorDatabase(&form);
  db->SetDatabaseName("FIRST");
  db->SetDatabaseFileName(dir.file("first-format.mbd"));
  TablePasswordPrompt = [](TQorDataManager* Dm, const std::string& Name) {
    if (Name != "\"secret\"") return false;
    Dm->Password = "crash-pass";
    return true;
  };
  const auto noPrompt = core::OnScopeExit([] { TablePasswordPrompt = nullptr; });
  struct Case {
    const char* Name;
    const char* Password;
    const char* Rows;
  };
  const Case cases[] = {{"plain", "", "plain-container.rows"}, {"secret", "crash-pass", "secret-container.rows"}};
  auto open = [&](const Case& c) {
    auto t = std::make_unique<TQorTable>(&form);
    t->SetDatabaseName("FIRST");
    t->SetTableName(c.Name);
    t->Password = c.Password;
    t->Open();
    return t;
  };
  // RowNo -> Num of every row, its text and BLOB checked against Num.
  auto rows = [](TQorTable& T) {
    std::map<int, int> out;
    for (T.First(); !T.Eof(); T.Next()) {
      const int num = T.FieldByName("Num")->AsInteger();
      EXPECT_EQ(T.FieldByName("Text")->AsString(), tablecrash::TextOf(num));
      EXPECT_EQ(datasettest::BlobValue(T, "Data"), tablecrash::BlobOf(num));
      out[T.FieldByName("RowNo")->AsInteger()] = num;
    }
    return out;
  };
  std::map<std::string, std::map<int, int>> listed;
  for (const Case& c : cases) {
    std::istringstream in(testsupport::ReadAll(data / c.Rows));
    int id, num;
    while (in >> id >> num) listed[c.Name][id] = num;
    auto t = open(c);
    EXPECT_EQ(t->GetDataManager()->TableHeader.Version, FixedRecordsVersion) << c.Name;
    EXPECT_EQ(rows(*t), listed[c.Name]) << c.Name;
  }
  std::string log;
  db->Close();
  ASSERT_TRUE(db->CompactDatabase(log)) << log;
  EXPECT_EQ(log.find("Table"), std::string::npos) << log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    {
      auto t = open(c);
      TQorDataManager& dm = *t->GetDataManager();
      EXPECT_EQ(dm.TableHeader.Version, internalCurrentVersion);
      ASSERT_NE(dm.PackedDat, nullptr);
      EXPECT_EQ(dm.PackedDat->FreeBytes(), 0);
      EXPECT_EQ(rows(*t), listed[c.Name]);
      t->Insert();
      t->FieldByName("Num")->SetAsInteger(777);
      t->FieldByName("Text")->SetAsString(tablecrash::TextOf(777));
      datasettest::PutBlobValue(*t, "Data", tablecrash::BlobOf(777));
      t->Post();
      listed[c.Name][t->FieldByName("RowNo")->AsInteger()] = 777;
      // Most rows go: the file's room is free until a compaction gives it back.
      int n = 0;
      for (t->First(); !t->Eof();) {
        if (n++ % 4 == 0) {
          t->Next();
          continue;
        }
        listed[c.Name].erase(t->FieldByName("RowNo")->AsInteger());
        t->Delete();
      }
    }
    auto t = open(c);
    EXPECT_EQ(rows(*t), listed[c.Name]);
    EXPECT_GT(t->GetDataManager()->PackedDat->FreeBytes(), 0);
  }
  db->Close();
  ASSERT_TRUE(db->CompactDatabase(log)) << log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto t = open(c);
    EXPECT_EQ(t->GetDataManager()->PackedDat->FreeBytes(), 0);
    EXPECT_EQ(rows(*t), listed[c.Name]);
  }
}
