#include "db/engine/ETblEngine_Journal.h"

#include <cstring>

#include "db/common/ETblCipher_Protection.h"

namespace {

constexpr char JournalMagic[4] = {'N', 'T', 'R', 'J'};
constexpr std::size_t JournalHeadSize = 4 + 4 + 8 + 4;

void JournalPut(std::vector<std::uint8_t>& Out, std::uint64_t V, int Bytes) {
  for (int i = 0; i < Bytes; ++i) Out.push_back(std::uint8_t(V >> (8 * i)));
}

std::uint64_t JournalGet(const std::uint8_t* P, int Bytes) {
  std::uint64_t v = 0;
  for (int i = 0; i < Bytes; ++i) v |= std::uint64_t(P[i]) << (8 * i);
  return v;
}

std::uint32_t JournalCrc(const std::uint8_t* P, std::size_t N) {
  std::uint32_t crc = 0xFFFFFFFFu;
  // Crc32Update takes 32-bit counts.
  while (N > 0) {
    const std::size_t part = N > 0x40000000u ? 0x40000000u : N;
    crc = Crc32Update(crc, P, std::int32_t(part));
    P += part;
    N -= part;
  }
  return ~crc;
}

}  // namespace

std::vector<std::uint8_t> EncodeRedoJournal(const std::vector<TaaJournalChange>& Changes) {
  std::vector<std::uint8_t> body;
  for (const TaaJournalChange& c : Changes) {
    body.push_back(c.Target);
    body.push_back(c.Kind);
    JournalPut(body, std::uint64_t(c.Offset), 8);
    const std::size_t n = c.Kind == JournalChangeWrite ? c.Bytes.size() : 0;
    JournalPut(body, n, 4);
    body.insert(body.end(), c.Bytes.begin(), c.Bytes.begin() + std::ptrdiff_t(n));
  }
  std::vector<std::uint8_t> out(JournalMagic, JournalMagic + 4);
  JournalPut(out, 1, 4);
  JournalPut(out, body.size(), 8);
  JournalPut(out, JournalCrc(body.data(), body.size()), 4);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

bool DecodeRedoJournal(const std::uint8_t* Data, std::size_t Size, std::vector<TaaJournalChange>& Changes) {
  Changes.clear();
  if (!Data || Size < JournalHeadSize || std::memcmp(Data, JournalMagic, 4) != 0 || JournalGet(Data + 4, 4) != 1)
    return false;
  const std::uint64_t length = JournalGet(Data + 8, 8);
  if (length > Size - JournalHeadSize) return false;
  const std::uint8_t* body = Data + JournalHeadSize;
  if (JournalCrc(body, std::size_t(length)) != JournalGet(Data + 16, 4)) return false;
  std::size_t at = 0;
  std::vector<TaaJournalChange> out;
  while (at < length) {
    if (length - at < 14) return false;
    TaaJournalChange c;
    const std::uint8_t target = body[at];
    c.Kind = body[at + 1];
    const std::int64_t offset = std::int64_t(JournalGet(body + at + 2, 8));
    const std::uint64_t n = JournalGet(body + at + 10, 4);
    at += 14;
    if (target > JournalTargetBlobIndex || c.Kind > JournalChangeSize || offset < 0 || offset > (std::int64_t(1) << 40))
      return false;
    if (c.Kind == JournalChangeSize && n != 0) return false;
    if (n > length - at) return false;
    c.Offset = offset;
    c.Target = target;
    c.Bytes.assign(body + at, body + at + n);
    at += std::size_t(n);
    out.push_back(std::move(c));
  }
  Changes = std::move(out);
  return true;
}
