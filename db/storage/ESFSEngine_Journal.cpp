// The side journal of the container's writes. The file holds at most one entry, at its
// start:
//   8 bytes  tag "PGJOURNL" (one page or the header), "PGJRNRUN" (a run of whole
//            neighbouring pages), "PGJRNSET" (pages anywhere: per page its 8-byte offset
//            and its image); earlier readers pass the last two over; zeros once cleared
//   8 bytes  offset of the image in the container's stream
//   4 bytes  image length
//   4 bytes  page size of the container
//   16 bytes the identity of the container that wrote it, in entries tagged "PGJTONE1",
//            "PGJTRUN1", "PGJTSET1" (the same three kinds, tied to their container);
//            earlier readers pass those over
//   image
//   8 bytes  hash of everything before it
#include <cstring>

#include "db/storage/ESFSEngine.h"
#include "db/storage/ESFSFileCtrl_Os.h"
#include "platform/core/Handles.h"

namespace {

const char EntryTag[8] = {'P', 'G', 'J', 'O', 'U', 'R', 'N', 'L'};
const char RunTag[8] = {'P', 'G', 'J', 'R', 'N', 'R', 'U', 'N'};
const char SetTag[8] = {'P', 'G', 'J', 'R', 'N', 'S', 'E', 'T'};
const char TiedEntryTag[8] = {'P', 'G', 'J', 'T', 'O', 'N', 'E', '1'};
const char TiedRunTag[8] = {'P', 'G', 'J', 'T', 'R', 'U', 'N', '1'};
const char TiedSetTag[8] = {'P', 'G', 'J', 'T', 'S', 'E', 'T', '1'};
constexpr std::size_t EntryHeadSize = 24;
constexpr std::size_t TieSize = sizeof(TESFSIdentity);

bool IsTie(const TESFSIdentity& Id) {
  for (std::uint8_t b : Id)
    if (b) return true;
  return false;
}
constexpr std::size_t EntryHashSize = 8;

// Four lanes of eight-byte words, each word mixed in by a multiply and a shift: the lanes'
// multiplies overlap, where one chain waited on each in turn (a flush hashes every page
// it writes). A torn entry differs in whole runs of bytes, which this catches but for a
// chance of 2^-64.
std::uint64_t Hash(const std::uint8_t* P, std::size_t N) {
  constexpr std::uint64_t K = 0xFF51AFD7ED558CCDull;
  const auto mix = [](std::uint64_t H, std::uint64_t W) {
    H = (H ^ W) * K;
    return H ^ (H >> 32);
  };
  std::uint64_t a = 0x9E3779B97F4A7C15ull ^ N, b = 0xC2B2AE3D27D4EB4Full, c = 0x165667B19E3779F9ull,
                d = 0x27D4EB2F165667C5ull;
  std::size_t i = 0;
  for (; i + 32 <= N; i += 32) {
    std::uint64_t w[4];
    std::memcpy(w, P + i, sizeof w);
    a = mix(a, w[0]);
    b = mix(b, w[1]);
    c = mix(c, w[2]);
    d = mix(d, w[3]);
  }
  std::uint64_t h = mix(mix(mix(a, b), c), d);
  for (; i + 8 <= N; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, P + i, 8);
    h = mix(h, w);
  }
  for (; i < N; ++i) h = (h ^ P[i]) * 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  h *= K;
  h ^= h >> 33;
  return h;
}

// The single-chain hash of earlier builds: an entry one of them left behind is still
// put back.
std::uint64_t EarlierHash(const std::uint8_t* P, std::size_t N) {
  std::uint64_t h = 0x9E3779B97F4A7C15ull ^ N;
  std::size_t i = 0;
  for (; i + 8 <= N; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, P + i, 8);
    h = (h ^ w) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  }
  for (; i < N; ++i) h = (h ^ P[i]) * 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  return h;
}

}  // namespace

TESFSPageJournal::TESFSPageJournal(std::string ContainerName) : FileName(NameFor(ContainerName)) {}

TESFSPageJournal::~TESFSPageJournal() { Close(); }

std::string TESFSPageJournal::NameFor(const std::string& ContainerName) { return ContainerName + "-journal"; }

bool TESFSPageJournal::ReadEntry(const std::string& ContainerName, TEntry& Entry) {
  const std::string name = NameFor(ContainerName);
  if (!esfsos::FileExists(name)) return false;
  // The part-file layer's handles are the platform's, with -1 for none.
  const core::UniqueHandle owner{reinterpret_cast<HANDLE>(esfsos::OpenFile(name, true, false, false))};
  if (!owner) return false;
  const auto handle = reinterpret_cast<std::intptr_t>(owner.Get());
  std::uint8_t head[EntryHeadSize + TieSize];
  if (esfsos::ReadFile(handle, head, std::int32_t(EntryHeadSize)) != std::int32_t(EntryHeadSize)) return false;
  const bool tied = std::memcmp(head, TiedEntryTag, 8) == 0 || std::memcmp(head, TiedRunTag, 8) == 0 ||
      std::memcmp(head, TiedSetTag, 8) == 0;
  const bool run = std::memcmp(head, RunTag, 8) == 0 || std::memcmp(head, TiedRunTag, 8) == 0;
  const bool set = std::memcmp(head, SetTag, 8) == 0 || std::memcmp(head, TiedSetTag, 8) == 0;
  if (!tied && !run && !set && std::memcmp(head, EntryTag, 8) != 0) return false;
  const std::size_t headSize = EntryHeadSize + (tied ? TieSize : 0);
  if (tied && esfsos::ReadFile(handle, head + EntryHeadSize, std::int32_t(TieSize)) != std::int32_t(TieSize))
    return false;
  std::int64_t offset;
  std::int32_t count, pageSize;
  std::memcpy(&offset, head + 8, 8);
  std::memcpy(&count, head + 16, 4);
  std::memcpy(&pageSize, head + 20, 4);
  if (offset < 0 || count <= 0 || count > MaxImageSize || pageSize <= 0) return false;
  if (run && count % pageSize != 0) return false;
  if (set && count % (pageSize + 8) != 0) return false;
  std::vector<std::uint8_t> all(headSize + std::size_t(count) + EntryHashSize);
  std::memcpy(all.data(), head, headSize);
  const std::int32_t rest = count + std::int32_t(EntryHashSize);
  if (esfsos::ReadFile(handle, all.data() + headSize, rest) != rest) return false;
  std::uint64_t stored;
  std::memcpy(&stored, all.data() + headSize + std::size_t(count), 8);
  const std::size_t hashed = headSize + std::size_t(count);
  if (stored != Hash(all.data(), hashed) && (tied || stored != EarlierHash(all.data(), hashed))) return false;
  Entry.Offset = offset;
  Entry.PageSize = pageSize;
  Entry.Run = run;
  Entry.Set = set;
  Entry.Tie = {};
  if (tied) std::memcpy(Entry.Tie.data(), head + EntryHeadSize, TieSize);
  Entry.Image.assign(all.begin() + std::ptrdiff_t(headSize), all.begin() + std::ptrdiff_t(headSize) + count);
  return true;
}

void TESFSPageJournal::Remove(const std::string& ContainerName) {
  const std::string name = NameFor(ContainerName);
  if (esfsos::FileExists(name)) esfsos::DeleteFile(name);
}

bool TESFSPageJournal::Record(std::int64_t Offset, std::int32_t PageSize, const void* Data, std::int32_t Count,
                              bool Run) {
  if (Count <= 0 || Count > MaxImageSize) return false;
  // A run holds whole pages only: the open puts each back on its own.
  if (Run && (PageSize <= 0 || Count % PageSize != 0)) return false;
  const std::size_t head = EntryHeadSize + (IsTie(Tie) ? TieSize : 0);
  Buffer.resize(head + std::size_t(Count) + EntryHashSize);
  std::memcpy(Buffer.data() + head, Data, std::size_t(Count));
  return WriteEntry(Run ? RunTag : EntryTag, Offset, PageSize, Count);
}

bool TESFSPageJournal::RecordSet(std::int32_t PageSize, const std::int64_t* Offsets, const void* Images,
                                 std::int32_t Pages) {
  if (PageSize <= 0 || Pages <= 0 || std::int64_t(Pages) * (PageSize + 8) > MaxImageSize) return false;
  const std::int32_t count = Pages * (PageSize + 8);
  const std::size_t head = EntryHeadSize + (IsTie(Tie) ? TieSize : 0);
  Buffer.resize(head + std::size_t(count) + EntryHashSize);
  for (std::int32_t k = 0; k < Pages; ++k) {
    std::uint8_t* at = Buffer.data() + head + std::size_t(k) * std::size_t(PageSize + 8);
    std::memcpy(at, &Offsets[k], 8);
    std::memcpy(at + 8, static_cast<const std::uint8_t*>(Images) + std::size_t(k) * std::size_t(PageSize),
                std::size_t(PageSize));
  }
  return WriteEntry(SetTag, Offsets[0], PageSize, count);
}

bool TESFSPageJournal::WriteEntry(const char* Tag, std::int64_t Offset, std::int32_t PageSize, std::int32_t Count) {
  if (Handle < 0) {
    Handle = esfsos::OpenFile(FileName, false, false, true);
    if (Handle < 0) return false;
  }
  // A container with an identity ties every entry to it: a journal copied beside
  // another container is then refused there instead of played into it.
  const bool tied = IsTie(Tie);
  const std::size_t head = EntryHeadSize + (tied ? TieSize : 0);
  const std::size_t total = head + std::size_t(Count) + EntryHashSize;
  std::uint8_t* b = Buffer.data();
  if (tied) Tag = Tag == RunTag ? TiedRunTag : Tag == SetTag ? TiedSetTag : TiedEntryTag;
  std::memcpy(b, Tag, 8);
  std::memcpy(b + 8, &Offset, 8);
  std::memcpy(b + 16, &Count, 4);
  std::memcpy(b + 20, &PageSize, 4);
  if (tied) std::memcpy(b + EntryHeadSize, Tie.data(), TieSize);
  const std::uint64_t h = Hash(b, head + std::size_t(Count));
  std::memcpy(b + head + std::size_t(Count), &h, 8);
  if (esfsos::WriteFileAt(Handle, 0, b, std::int32_t(total)) != std::int32_t(total)) {
    // A short entry fails its hash anyway; the cleared tag makes sure of it.
    Retire();
    return false;
  }
  return true;
}

void TESFSPageJournal::Retire() {
  if (Handle < 0) return;
  static const std::uint8_t zeros[8] = {};
  esfsos::WriteFileAt(Handle, 0, zeros, 8);
}

void TESFSPageJournal::Close() {
  if (Handle < 0) return;
  esfsos::CloseFile(Handle);
  Handle = -1;
  esfsos::DeleteFile(FileName);
}
