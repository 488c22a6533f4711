// The protection chain every cipher and hash derives from, with the CRC tables, the buffer
// scrambler and the wiping helpers they all share.
#include "db/common/ETblCipher_Protection.h"
#include "platform/core/ScopeGuard.h"

#include <array>
#include <chrono>
#include <cstring>
#include <ctime>

#include "db/common/ETblCipher_Formats.h"

namespace {

// Entry i is the register after byte i is shifted through from zero, lowest bit first. For i =
// 0x80, seven shifts bring the bit down to 1 and the eighth yields Poly itself.
constexpr std::array<std::uint32_t, 256> MakeCrcTable(std::uint32_t Poly) {
  std::array<std::uint32_t, 256> t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ Poly : c >> 1;
    t[i] = c;
  }
  return t;
}

constexpr auto Crc16Table = MakeCrcTable(0xA001);
constexpr auto Crc32Table = MakeCrcTable(0xEDB88320);

// Tables for eight bytes a step: Slices[k][b] is the register after b then k zero bytes,
// so eight lookups replace eight dependent steps with the same result.
constexpr std::array<std::array<std::uint32_t, 256>, 8> MakeCrcSlices(const std::array<std::uint32_t, 256>& T) {
  std::array<std::array<std::uint32_t, 256>, 8> s{};
  s[0] = T;
  // Each table feeds one more zero byte into the one before it, so k must run upwards.
  for (std::size_t k = 1; k < 8; ++k)
    for (std::size_t b = 0; b < 256; ++b) s[k][b] = (s[k - 1][b] >> 8) ^ T[s[k - 1][b] & 0xFF];
  return s;
}

constexpr auto Crc32Slices = MakeCrcSlices(Crc32Table);

}  // namespace

TProtection::TProtection(std::shared_ptr<TProtection> Protection_) { SetProtection(std::move(Protection_)); }

TProtection::~TProtection() = default;

// The base passes each call straight down the chain and ends quietly where no protection is
// linked. ActionMask is not consulted here.
void TProtection::BeginCoding(TPAction Action) {
  if (Protection) Protection->BeginCoding(Action);
}

void TProtection::EndCoding(TPAction Action) {
  if (Protection) Protection->EndCoding(Action);
}

void TProtection::ProcessBuffer(void* Buffer, std::int32_t Size, TPAction Action) {
  if (Protection) Protection->ProcessBuffer(Buffer, Size, Action);
}

std::int32_t TProtection::ProcessWholeBuffer(void* Buffer, std::int32_t Size, TPAction Action) {
  BeginCoding(Action);
  // Set up only after BeginCoding has returned, so a BeginCoding that raises gets no matching
  // EndCoding.
  const auto ended = core::OnScopeExit([&] { EndCoding(Action); });
  ProcessBuffer(Buffer, Size, Action);
  return Size;
}

// Text is decoded before processing and encoded after it, so the chain always sees raw bytes. An
// empty S returns at once, without BeginCoding or EndCoding.
std::string TProtection::ProcessString(const std::string& S, TPAction Action, std::int32_t Format) {
  if (S.empty()) return {};
  std::string data = Action == actDecode ? DecodeFromFormat(S.data(), std::int32_t(S.size()), Format) : S;
  // Processed block by block, as a stream of the bytes would be.
  constexpr std::size_t Block = 4096;
  {
    // The inner scope makes EndCoding run before the result is returned or encoded. Within it,
    // 10000 bytes arrive as calls of 4096, 4096 and 1808, so an override must carry its state from
    // one ProcessBuffer to the next.
    BeginCoding(Action);
    const auto ended = core::OnScopeExit([&] { EndCoding(Action); });
    for (std::size_t pos = 0; pos < data.size(); pos += Block) {
      std::size_t n = std::min(Block, data.size() - pos);
      ProcessBuffer(data.data() + pos, std::int32_t(n), Action);
    }
  }
  if (Action == actDecode) return data;
  return EncodeToFormat(data.data(), std::int32_t(data.size()), Format);
}

void TProtection::SetProtection(std::shared_ptr<TProtection> Value) {
  if (Value == Protection) return;
  // The walk starts at Value itself, so linking an object to itself is caught too. It precedes the
  // assignment, so a refused call keeps the old chain. A loop would make the forwarding calls
  // recurse without end and keep its shared objects alive forever.
  for (const TProtection* p = Value.get(); p; p = p->Protection.get())
    if (p == this) throw EProtection("Circular Protection detected, Protection Object is invalid.");
  Protection = std::move(Value);
}

std::uint32_t Crc16Update(std::uint32_t CRC, const void* Data, std::int32_t Len) {
  if (!Data || Len <= 0) return CRC;
  auto p = static_cast<const std::uint8_t*>(Data);
  // Only 16 bits of the start value take part. The result can be passed back in to continue over
  // the next piece of data.
  CRC &= 0xFFFF;
  for (std::int32_t i = 0; i < Len; ++i) CRC = (CRC >> 8) ^ Crc16Table[(CRC ^ p[i]) & 0xFF];
  return CRC & 0xFFFF;
}

std::uint32_t Crc32Update(std::uint32_t CRC, const void* Data, std::int32_t Len) {
  if (!Data || Len <= 0) return CRC;
  auto p = static_cast<const std::uint8_t*>(Data);
  std::int32_t i = 0;
  // The register is folded into the first four bytes. The first byte has seven more after it in
  // the step and so uses table 7, the last uses table 0. A Len of 20 takes two such steps and four
  // single bytes.
  for (; i + 8 <= Len; i += 8) {
    const std::uint32_t lo = CRC ^
        (std::uint32_t(p[i]) | std::uint32_t(p[i + 1]) << 8 | std::uint32_t(p[i + 2]) << 16 |
         std::uint32_t(p[i + 3]) << 24);
    const std::uint8_t* hi = p + i + 4;
    CRC = Crc32Slices[7][lo & 0xFF] ^ Crc32Slices[6][(lo >> 8) & 0xFF] ^ Crc32Slices[5][(lo >> 16) & 0xFF] ^
        Crc32Slices[4][lo >> 24] ^ Crc32Slices[3][hi[0]] ^ Crc32Slices[2][hi[1]] ^ Crc32Slices[1][hi[2]] ^
        Crc32Slices[0][hi[3]];
  }
  for (; i < Len; ++i) CRC = (CRC >> 8) ^ Crc32Table[(CRC ^ p[i]) & 0xFF];
  return CRC;
}

std::uint32_t ScrambleBuffer(std::uint32_t Seed, void* Buffer, std::int32_t Len) {
  if (!Buffer || Len <= 0) return Seed;
  auto p = static_cast<std::uint8_t*>(Buffer);
  for (std::int32_t i = 0; i < Len; ++i) {
    // The old byte enters the low end of the seed before the multiplication, so each output byte
    // depends on all earlier contents. With Seed 0, two zero bytes become 0 and 8: the seed goes
    // to 1, then to 0x08088406.
    Seed = (Seed & ~0xFFu) | ((Seed ^ p[i]) & 0xFF);
    Seed = Seed * 0x08088405u + 1;
    p[i] = std::uint8_t(Seed >> 24);
  }
  return Seed;
}

std::uint32_t TimeSeed() {
  using namespace std::chrono;
  auto now = system_clock::now();
  auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count();
  // A day has 86,400,000 milliseconds, so the remainder fits in 32 bits.
  std::uint32_t dayMs = std::uint32_t(ms % (24LL * 60 * 60 * 1000));
  std::uint64_t counter = std::uint64_t(steady_clock::now().time_since_epoch().count());
  return dayMs ^ std::uint32_t(counter) ^ std::uint32_t(counter >> 32);
}

void XorBlocks(const void* A, const void* B, std::int32_t Count, void* Dest) {
  auto a = static_cast<const std::uint8_t*>(A);
  auto b = static_cast<const std::uint8_t*>(B);
  auto d = static_cast<std::uint8_t*>(Dest);
  // Both inputs are read at i before Dest is written there, which is why Dest may be A or B
  // itself.
  for (std::int32_t i = 0; i < Count; ++i) d[i] = a[i] ^ b[i];
}

std::int32_t CompareBytes(const void* A, const void* B, std::int32_t Count) {
  auto a = static_cast<const std::uint8_t*>(A);
  auto b = static_cast<const std::uint8_t*>(B);
  for (std::int32_t i = 0; i < Count; ++i)
    if (a[i] != b[i]) return std::int32_t(a[i]) - std::int32_t(b[i]);
  return 0;
}

void WipeMemory(void* Buffer, std::size_t Size) {
  if (!Buffer || !Size) return;
  // Volatile writes count as side effects, so they stay even when the buffer is freed right
  // afterwards.
  volatile auto* p = static_cast<volatile std::uint8_t*>(Buffer);
  for (std::size_t i = 0; i < Size; ++i) p[i] = 0;
}

void WipeString(std::string& S) {
  // Must come before clear, which sets the length to 0 and would leave nothing for the wipe to
  // cover.
  WipeMemory(S.data(), S.size());
  S.clear();
}
