// The digests: MD4, RIPEMD-256, the XOR checksum, CRC-32 and the keyed protection TMAC, each a
// block transform under the common begin/add/end steps.
#include "db/common/ETblCipher_Hash.h"
#include "db/common/ByteOrder.h"

#include <algorithm>
#include <cstring>

#include "db/common/ETblCipher_Formats.h"

namespace {

using dbcommon::LoadLE;
using dbcommon::StoreLE;

// Computes digests and also uses them as a stream cipher and as a wipe pattern. BeginDigest sets
// the start values, AddData takes in bytes and EndDigest completes the result, which DigestBytes
// then gives. THash joins these steps to the coding calls of TProtection and lets an attached
// protection act at the start and end of a digest. RIPEMD-256 shares the buffering and padding of
// MD4 and replaces the block transform, while CRC-32 shares the register of the XOR checksum. TMAC
// keys a digest by hashing its password with the same hash class.
constexpr std::uint32_t Rol(std::uint32_t X, int N) { return (X << N) | (X >> (32 - N)); }

// Builds the description of one hash class, with a factory that makes a T and hands it the
// protection. Each ClassInfo keeps its record in a static, so the address stays the same and can
// serve as the class reference.
template <class T>
THashClassInfo MakeInfo(const char* Name, std::int32_t Size) {
  return THashClassInfo{Name, Size, [](std::shared_ptr<TProtection> p) -> std::shared_ptr<THash> {
                          return std::make_shared<T>(std::move(p));
                        }};
}

// Digests of "abc", the classes' known answers.
constexpr std::uint8_t MD4SelfTest[16] = {0xa4, 0x48, 0x01, 0x7a, 0xaf, 0x21, 0xd8, 0x52,
                                          0x5f, 0xc1, 0x0a, 0xe8, 0x7a, 0xa6, 0x72, 0x9d};
constexpr std::uint8_t RipeMD256SelfTest[32] = {0xaf, 0xbd, 0x6e, 0x22, 0x8b, 0x9d, 0x8c, 0xbb, 0xce, 0xf5, 0xca,
                                                0x2d, 0x03, 0xe6, 0xdb, 0xa1, 0x0a, 0xc0, 0xbc, 0x7d, 0xcb, 0xe4,
                                                0x68, 0x0e, 0x1e, 0x42, 0xd2, 0xe9, 0x75, 0x45, 0x9b, 0x65};
// The checksum of "abc" is 0x352441C2, stored here with the least significant byte first.
constexpr std::uint8_t CRC32SelfTest[4] = {0xc2, 0x41, 0x24, 0x35};

}  // namespace

// --- THash ----------------------------------------------------------------------------

void THash::BeginDigest() { ApplyProtection(true); }
// The base class takes in nothing; each digest overrides this with its own input step.
void THash::AddData(const void*, std::int32_t) {}
void THash::EndDigest() { ApplyProtection(false); }

// A TMAC acts twice, mixing in its key at the start and sealing at the end. Another protection
// only transforms the finished digest.
void THash::ApplyProtection(bool Begin) {
  if (!Protection) return;
  if (auto* mac = dynamic_cast<TMAC*>(Protection.get())) {
    if (Begin) mac->KeyDigest(*this);
    else mac->SealDigest(*this);
  } else if (!Begin) {
    Protection->ProcessWholeBuffer(DigestBytes(), DigestSize(), actDigestProtect);
  }
}

void THash::BeginCoding(TPAction Action) {
  BeginDigest();
  // Comes after BeginDigest, which would set the start values again over the scrambled bytes.
  if (Action == actWipe) ScrambleBuffer(TimeSeed(), DigestBytes(), DigestSize());
  TProtection::BeginCoding(Action);
}

void THash::EndCoding(TPAction Action) {
  TProtection::EndCoding(Action);
  // Only a calculation leaves a result to read. The other actions have already used their digests,
  // so the state goes back to its start.
  if (Action == actCalculate) EndDigest();
  else BeginDigest();
}

// Encoding runs the inherited step first and decoding runs it last, so the layers come off in the
// reverse order. With a null buffer only the inherited step can run, and for decoding not even
// that.
void THash::ProcessBuffer(void* Buffer, std::int32_t Size, TPAction Action) {
  if (Action != actDecode) TProtection::ProcessBuffer(Buffer, Size, Action);
  if (!Buffer) return;
  if (ActionEnabled(Action)) {
    auto p = static_cast<std::uint8_t*>(Buffer);
    const std::int32_t d = DigestSize();
    switch (Action) {
      // The digest stays open here, so data may come in several calls; EndCoding completes it.
      case actCalculate: AddData(p, Size); break;
      case actDigestProtect:
      case actWipe:
        // Replaces each piece with the digest that follows from it. There is no BeginDigest
        // between pieces, so each digest also depends on the ones before. With a 16-byte digest,
        // 40 bytes go as 16, 16 and 8.
        for (std::int32_t pos = 0; pos < Size; pos += d) {
          std::int32_t n = std::min(d, Size - pos);
          AddData(p + pos, n);
          EndDigest();
          std::memcpy(p + pos, DigestBytes(), std::size_t(n));
        }
        break;
      case actEncode:
      case actDecode:
        // Both directions run the same loop: the digest feeds only on itself, never on the data,
        // so a second XOR with the same stream restores the bytes. A short last piece still uses
        // up a whole digest, so decoding must split the data as encoding did: 20 and then 12 bytes
        // do not match one call of 32.
        for (std::int32_t pos = 0; pos < Size; pos += d) {
          std::int32_t n = std::min(d, Size - pos);
          // The source is the digest itself. The 16 and 32-byte digests divide the 64-byte block,
          // so each is copied whole before a transform can change it.
          AddData(DigestBytes(), d);
          EndDigest();
          XorBlocks(p + pos, DigestBytes(), n, p + pos);
        }
        break;
      default: break;
    }
  }
  if (Action == actDecode) TProtection::ProcessBuffer(Buffer, Size, Action);
}

// Runs the three digest steps directly on a fresh object, without the coding calls. Class must not
// be null; format 0 gives an empty text.
std::string THash::DigestBufferAsText(THashClass Class, const void* Buffer, std::int32_t Size,
                                      std::shared_ptr<TProtection> Protection, std::int32_t Format) {
  std::shared_ptr<THash> hash = Class->New(std::move(Protection));
  hash->BeginDigest();
  hash->AddData(Buffer, Size);
  hash->EndDigest();
  return EncodeToFormat(hash->DigestBytes(), hash->DigestSize(), Format);
}

std::string THash::DigestStringAsText(THashClass Class, const std::string& S, std::shared_ptr<TProtection> Protection,
                                      std::int32_t Format) {
  // Passes the length explicitly, so zero bytes inside S are hashed too.
  return DigestBufferAsText(Class, S.data(), std::int32_t(S.size()), std::move(Protection), Format);
}

// --- MD4 ------------------------------------------------------------------------------

THash_MD4::THash_MD4(std::shared_ptr<TProtection> Protection) : THash(std::move(Protection)) {}

// The state and the last partial block can reveal hashed data, so both are cleared before the
// memory is released.
THash_MD4::~THash_MD4() {
  WipeMemory(DigestArea.data(), DigestArea.size());
  WipeMemory(Buffer.data(), Buffer.size());
}

THashClass THash_MD4::ClassInfo() {
  static const THashClassInfo info = MakeInfo<THash_MD4>("THash_MD4", 16);
  return &info;
}

const void* THash_MD4::SelfTestData() const { return MD4SelfTest; }

// The state is kept as bytes, least significant first, so it already is the digest and needs no
// conversion at the end. 0x67452301 is stored as 01 23 45 67.
std::uint32_t THash_MD4::StateWord(int I) const { return LoadLE(&DigestArea[std::size_t(I) * 4]); }
void THash_MD4::SetStateWord(int I, std::uint32_t Value) { StoreLE(&DigestArea[std::size_t(I) * 4], Value); }

void THash_MD4::BeginDigest() {
  Buffer.fill(0);
  Count = 0;
  static constexpr std::uint32_t Init[4] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};
  DigestArea.fill(0);
  for (int i = 0; i < 4; ++i) SetStateWord(i, Init[i]);
  // Must follow the start values: a TMAC XORs its key into the digest bytes, and setting the words
  // afterwards would erase it.
  THash::BeginDigest();
}

// Gathers input into 64-byte blocks. With 60 bytes waiting, 10 more first fill the block with 4,
// which is transformed, and then 6 wait.
void THash_MD4::AddData(const void* Data, std::int32_t Size) {
  if (!Data || Size <= 0) return;
  auto p = static_cast<const std::uint8_t*>(Data);
  // Taken before Count grows, since it is the position where the new bytes start.
  std::size_t used = Count % 64;
  Count += std::uint32_t(Size);
  std::size_t n = std::size_t(Size);
  while (n > 0) {
    std::size_t take = std::min(n, 64 - used);
    std::memcpy(Buffer.data() + used, p, take);
    used += take;
    p += take;
    n -= take;
    // A full block is transformed at once, so fewer than 64 bytes are ever waiting; EndDigest
    // relies on this to have room for its marker byte.
    if (used == 64) {
      TransformBlock(Buffer.data());
      used = 0;
    }
  }
}

// Adds the marker, zeros and length, then transforms the last block. Count and the state are kept,
// so THash::ProcessBuffer can go on adding data without a new BeginDigest.
void THash_MD4::EndDigest() {
  std::size_t used = Count % 64;
  Buffer[used++] = 0x80;
  // The length needs the last 8 bytes. After 55 data bytes the marker ends at 56 and everything
  // fits; after 56 it does not, and a second block is needed.
  if (used > 56) {
    std::fill(Buffer.begin() + std::ptrdiff_t(used), Buffer.end(), 0);
    TransformBlock(Buffer.data());
    used = 0;
  }
  std::fill(Buffer.begin() + std::ptrdiff_t(used), Buffer.end(), 0);
  // Length in bits; the byte count is 32-bit, so the high half of the field is 0.
  StoreLE(&Buffer[56], Count << 3);
  StoreLE(&Buffer[60], 0);
  TransformBlock(Buffer.data());
  Buffer.fill(0);
  // The protection comes last, as it must work on the finished digest and not on a state that is
  // still to be transformed.
  THash::EndDigest();
}

// Runs 48 steps in three rounds of 16, each round with its own mixing function, constant and word
// order. Step 17, for example, is round 1, j = 1: it uses word R2[1] = 4 and rotates by 5.
void THash_MD4::TransformBlock(const std::uint8_t* Block) {
  std::uint32_t X[16];
  for (int i = 0; i < 16; ++i) X[i] = LoadLE(Block + 4 * i);
  std::uint32_t a = StateWord(0), b = StateWord(1), c = StateWord(2), d = StateWord(3);
  static constexpr int R2[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
  static constexpr int R3[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
  static constexpr int S[3][4] = {{3, 7, 11, 19}, {3, 5, 9, 13}, {3, 9, 11, 15}};
  for (int i = 0; i < 48; ++i) {
    int round = i / 16, j = i % 16;
    std::uint32_t f, k;
    int w;
    if (round == 0) {
      f = (b & c) | (~b & d);
      k = 0;
      w = j;
    } else if (round == 1) {
      f = (b & c) | (b & d) | (c & d);
      k = 0x5A827999;
      w = R2[j];
    } else {
      f = b ^ c ^ d;
      k = 0x6ED9EBA1;
      w = R3[j];
    }
    // Unsigned addition wraps at 32 bits, which the algorithm requires. The result becomes b and
    // the other words move along by one.
    std::uint32_t t = Rol(a + f + X[w] + k, S[round][j % 4]);
    a = d;
    d = c;
    c = b;
    b = t;
  }
  // The old state is added to the result, which chains each block to those before it.
  SetStateWord(0, StateWord(0) + a);
  SetStateWord(1, StateWord(1) + b);
  SetStateWord(2, StateWord(2) + c);
  SetStateWord(3, StateWord(3) + d);
  WipeMemory(X, sizeof X);
}

// --- RIPEMD-256 -----------------------------------------------------------------------

THashClass THash_RipeMD256::ClassInfo() {
  static const THashClassInfo info = MakeInfo<THash_RipeMD256>("THash_RipeMD256", 32);
  return &info;
}

const void* THash_RipeMD256::SelfTestData() const { return RipeMD256SelfTest; }

// Sets eight words where MD4 has four. The digest is 32 bytes, so words 8 and 9 lie outside it and
// are only cleared; the area must hold at least 40 bytes.
void THash_RipeMD256::BeginDigest() {
  Buffer.fill(0);
  Count = 0;
  static constexpr std::uint32_t Init[8] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476,
                                            0x76543210, 0xFEDCBA98, 0x89ABCDEF, 0x01234567};
  for (int i = 0; i < 8; ++i) SetStateWord(i, Init[i]);
  SetStateWord(8, 0);
  SetStateWord(9, 0);
  THash::BeginDigest();
}

// Runs two lines of 64 steps over the same block, the left from words 0 to 3 and the right from
// words 4 to 7. Step 16 takes word 7 rotated by 7 on the left, and word 6 rotated by 9 on the
// right.
void THash_RipeMD256::TransformBlock(const std::uint8_t* Block) {
  static constexpr int RL[64] = {0,  1,  2,  3,  4, 5, 6,  7,  8,  9, 10, 11, 12, 13, 14, 15, 7,  4, 13, 1, 10, 6,
                                 15, 3,  12, 0,  9, 5, 2,  14, 11, 8, 3,  10, 14, 4,  9,  15, 8,  1, 2,  7, 0,  6,
                                 13, 11, 5,  12, 1, 9, 11, 10, 0,  8, 12, 4,  13, 3,  7,  15, 14, 5, 6,  2};
  static constexpr int RR[64] = {5,  14, 7,  0,  9, 2,  11, 4, 13, 6,  15, 8, 1, 10, 3, 12, 6, 11, 3,  7, 0,  13,
                                 5,  10, 14, 15, 8, 12, 4,  9, 1,  2,  15, 5, 1, 3,  7, 14, 6, 9,  11, 8, 12, 2,
                                 10, 0,  4,  13, 8, 6,  4,  1, 3,  11, 15, 0, 5, 12, 2, 13, 9, 7,  10, 14};
  static constexpr int SL[64] = {11, 14, 15, 12, 5,  8,  7,  9,  11, 13, 14, 15, 6, 7,  9,  8, 7,  6,  8,  13, 11, 9,
                                 7,  15, 7,  12, 15, 9,  11, 7,  13, 12, 11, 13, 6, 7,  14, 9, 13, 15, 14, 8,  13, 6,
                                 5,  12, 7,  5,  11, 12, 14, 15, 14, 15, 9,  8,  9, 14, 5,  6, 8,  6,  5,  12};
  static constexpr int SR[64] = {8,  9,  9, 11, 13, 15, 15, 5,  7,  7,  8, 11, 14, 14, 12, 6, 9,  13, 15, 7,  12, 8,
                                 9,  11, 7, 7,  12, 7,  6,  15, 13, 11, 9, 7,  15, 11, 8,  6, 6,  14, 12, 13, 5,  14,
                                 13, 13, 7, 5,  15, 5,  8,  11, 14, 14, 6, 14, 6,  9,  12, 9, 12, 5,  15, 8};
  static constexpr std::uint32_t KL[4] = {0x00000000, 0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC};
  static constexpr std::uint32_t KR[4] = {0x50A28BE6, 0x5C4DD124, 0x6D703EF3, 0x00000000};
  // The left line takes these functions in the order 0 to 3 and the right line from 3 down to 0.
  auto F = [](int Round, std::uint32_t x, std::uint32_t y, std::uint32_t z) -> std::uint32_t {
    switch (Round) {
      case 0: return x ^ y ^ z;
      case 1: return (x & y) | (~x & z);
      case 2: return (x | ~y) ^ z;
      default: return (x & z) | (y & ~z);
    }
  };
  std::uint32_t X[16];
  for (int i = 0; i < 16; ++i) X[i] = LoadLE(Block + 4 * i);
  std::uint32_t a = StateWord(0), b = StateWord(1), c = StateWord(2), d = StateWord(3);
  std::uint32_t a2 = StateWord(4), b2 = StateWord(5), c2 = StateWord(6), d2 = StateWord(7);
  for (int i = 0; i < 64; ++i) {
    int round = i / 16;
    std::uint32_t t = Rol(a + F(round, b, c, d) + X[RL[i]] + KL[round], SL[i]);
    a = d;
    d = c;
    c = b;
    b = t;
    t = Rol(a2 + F(3 - round, b2, c2, d2) + X[RR[i]] + KR[round], SR[i]);
    a2 = d2;
    d2 = c2;
    c2 = b2;
    b2 = t;
    // The two lines trade one chaining word after each round.
    if (i == 15) std::swap(a, a2);
    else if (i == 31) std::swap(b, b2);
    else if (i == 47) std::swap(c, c2);
    else if (i == 63) std::swap(d, d2);
  }
  const std::uint32_t add[8] = {a, b, c, d, a2, b2, c2, d2};
  // The exchanged words are not swapped back: each sum goes to the position its variable holds
  // after the last exchange.
  for (int i = 0; i < 8; ++i) SetStateWord(i, StateWord(i) + add[i]);
  WipeMemory(X, sizeof X);
}

// --- XOR32 and CRC-32 -----------------------------------------------------------------

THash_XOR32::~THash_XOR32() {
  Register = 0;
  WipeMemory(Digest.data(), Digest.size());
}

THashClass THash_XOR32::ClassInfo() {
  static const THashClassInfo info = MakeInfo<THash_XOR32>("THash_XOR32", 4);
  return &info;
}

void THash_XOR32::BeginDigest() {
  Register = 0;
  THash::BeginDigest();
}

// Rotates the register by 5 bits before each 16-bit word. The bytes 01 02 03 give 0x0201, then
// 0x4020 after rotation, and 0x4322 after XOR with 0x0302. The same bytes given as 1 and then 2
// yield 0x0322, so the split between calls matters.
void THash_XOR32::AddData(const void* Data, std::int32_t Size) {
  if (!Data || Size <= 0) return;
  auto p = static_cast<const std::uint8_t*>(Data);
  std::int32_t i = 0;
  if (Size & 1) {
    // The leading word of an odd-sized input overlaps the next byte; a lone byte has
    // no next byte, so only the byte itself counts.
    std::uint32_t w = p[0] | (Size > 1 ? std::uint32_t(p[1]) << 8 : 0);
    Register ^= w;
    // Leaves an even number of bytes, so the loop never reads past the end.
    i = 1;
  }
  for (; i + 1 < Size; i += 2) {
    Register = Rol(Register, 5);
    Register ^= std::uint32_t(p[i]) | std::uint32_t(p[i + 1]) << 8;
  }
}

// Register holds the running value; this writes it out as bytes, least significant first.
std::uint8_t* THash_XOR32::DigestBytes() {
  StoreLE(Digest.data(), Register);
  return Digest.data();
}

THashClass THash_CRC32::ClassInfo() {
  static const THashClassInfo info = MakeInfo<THash_CRC32>("THash_CRC32", 4);
  return &info;
}

const void* THash_CRC32::SelfTestData() const { return CRC32SelfTest; }

void THash_CRC32::BeginDigest() {
  // CRC-32 starts from all ones and inverts at the end, so leading zero bytes change the result
  // too.
  Register = 0xFFFFFFFF;
  THash::BeginDigest();
}

void THash_CRC32::AddData(const void* Data, std::int32_t Size) { Register = Crc32Update(Register, Data, Size); }

void THash_CRC32::EndDigest() {
  // Inverts in place, so the standard checksum can be read only after this step.
  Register = ~Register;
  THash::EndDigest();
}

// --- TMAC -----------------------------------------------------------------------------

namespace {
// The first two patterns, 10101010 and 01010101, set every bit both ways before the zeros.
void OverwriteThrice(std::string& S) {
  for (char v : {char(170), char(85), char(0)}) std::fill(S.begin(), S.end(), v);
  WipeString(S);
}
}  // namespace

TMAC::~TMAC() { OverwriteThrice(MacPassword); }

// XORs the digest of the password over the start values of Hash. An empty password leaves them
// unchanged.
void TMAC::KeyDigest(THash& Hash) {
  if (MacPassword.empty()) return;
  // Passes on the inner protection and not this object, so hashing the password does not lead back
  // here. Format 1 gives the raw digest bytes.
  std::string key = THash::DigestStringAsText(Hash.Class(), MacPassword, Protection, 1);
  std::int32_t n = std::min<std::int32_t>(Hash.DigestSize(), std::int32_t(key.size()));
  XorBlocks(Hash.DigestBytes(), key.data(), n, Hash.DigestBytes());
  OverwriteThrice(key);
}

// The key went in at the start, so without an inner protection nothing remains to be done here.
void TMAC::SealDigest(THash& Hash) {
  if (Protection) Protection->ProcessWholeBuffer(Hash.DigestBytes(), Hash.DigestSize(), actDigestProtect);
}
