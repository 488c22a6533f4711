// The cipher base's key set-up and chaining modes, and Rijndael's tables and rounds; separate from
// the hashes and text formats, which use no block cipher.
#include "db/common/ETblCipher.h"
#include "db/common/ByteOrder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

#include "platform/rtl/SysUtils.h"

// Codes buffers with AES in several chaining modes and keeps the list of cipher classes that can
// be created. A text key is hashed, the digest is expanded into round keys in FUserData and the
// start vector is set; EncryptBuffer and DecryptBuffer then run the block functions over the data.
// FFeedback carries the chain from one call to the next, so decoding must start from the same
// feedback as coding did. Coding before key set-up raises ECipherException. The lookup tables are
// constants, and the class list gets Rijndael on first use, under its lock.
THashClass DefaultKeyHashClass = THash_RipeMD256::ClassInfo();

void RaiseCipherError(std::int32_t Code, const std::string& Message) { throw ECipherException(Message, Code); }

namespace {

using dbcommon::LoadLE;
using dbcommon::StoreLE;

// Multiplies in AES's byte field by shift and add; a doubling of A that overflows eight bits is
// reduced with 0x1B. GMul(0x80, 2) doubles 0x80 to 0x100, which reduces to 0x1B.
constexpr std::uint8_t GMul(std::uint8_t A, std::uint8_t B) {
  std::uint8_t r = 0;
  while (B) {
    if (B & 1) r ^= A;
    A = std::uint8_t((A << 1) ^ ((A & 0x80) ? 0x1B : 0));
    B >>= 1;
  }
  return r;
}

constexpr std::uint8_t Rotl8(std::uint8_t X, int N) { return std::uint8_t((X << N) | (X >> (8 - N))); }

struct Tables {
  std::array<std::uint8_t, 256> S{}, InvS{};
  std::array<std::array<std::uint32_t, 256>, 4> Te{}, Td{};
};

// N = 0 is handled apart because shifting a 32-bit value by 32 is undefined.
constexpr std::uint32_t Rotl32(std::uint32_t X, int N) { return N ? (X << N) | (X >> (32 - N)) : X; }

constexpr Tables MakeTables() {
  Tables t;
  for (int x = 0; x < 256; ++x) {
    // Multiplicative inverse as x^254, then the affine map.
    std::uint8_t inv = 1, base = std::uint8_t(x);
    // 254 is 11111110 in binary, so the loop multiplies together the powers 2, 4, 8 up to 128 of
    // x, whose exponents add up to 254.
    for (int e = 254; e; e >>= 1) {
      if (e & 1) inv = GMul(inv, base);
      base = GMul(base, base);
    }
    if (x == 0) inv = 0;
    std::uint8_t s = std::uint8_t(inv ^ Rotl8(inv, 1) ^ Rotl8(inv, 2) ^ Rotl8(inv, 3) ^ Rotl8(inv, 4) ^ 0x63);
    t.S[std::size_t(x)] = s;
    t.InvS[s] = std::uint8_t(x);
  }
  for (int x = 0; x < 256; ++x) {
    std::uint8_t s = t.S[std::size_t(x)];
    // Joins the S-box with the MixColumns factors 2, 1, 1, 3, lowest byte first, so an inner round
    // needs only lookups and XORs. The word d below does the same for decryption with the inverse
    // S-box and 14, 9, 13, 11.
    std::uint32_t e =
        std::uint32_t(GMul(s, 2)) | std::uint32_t(s) << 8 | std::uint32_t(s) << 16 | std::uint32_t(GMul(s, 3)) << 24;
    std::uint8_t v = t.InvS[std::size_t(x)];
    std::uint32_t d = std::uint32_t(GMul(v, 14)) | std::uint32_t(GMul(v, 9)) << 8 | std::uint32_t(GMul(v, 13)) << 16 |
        std::uint32_t(GMul(v, 11)) << 24;
    // Table k is table 0 rotated by k bytes, so a byte taken from row k needs no rotation at run
    // time.
    for (int k = 0; k < 4; ++k) {
      t.Te[std::size_t(k)][std::size_t(x)] = Rotl32(e, 8 * k);
      t.Td[std::size_t(k)][std::size_t(x)] = Rotl32(d, 8 * k);
    }
  }
  return t;
}

constexpr Tables T = MakeTables();

std::uint32_t SubWord(std::uint32_t W) {
  return std::uint32_t(T.S[W & 0xFF]) | std::uint32_t(T.S[(W >> 8) & 0xFF]) << 8 |
      std::uint32_t(T.S[(W >> 16) & 0xFF]) << 16 | std::uint32_t(T.S[W >> 24]) << 24;
}

// Td already applies the inverse S-box, so looking up S first cancels it and leaves only the
// inverse column mix.
std::uint32_t InvMixColumn(std::uint32_t W) {
  return T.Td[0][T.S[W & 0xFF]] ^ T.Td[1][T.S[(W >> 8) & 0xFF]] ^ T.Td[2][T.S[(W >> 16) & 0xFF]] ^
      T.Td[3][T.S[W >> 24]];
}

// Also the offset of the decryption keys in FUserData, whatever the key length: two sets of 60
// four-byte words make the 480 bytes of UserSize.
constexpr int RoundKeyWords = 60;  // 15 round keys of 4 words

// Byte fill through a volatile pointer, so wiping cannot be dropped.
void FillVolatile(void* P, std::size_t N, std::uint8_t V) {
  volatile auto* p = static_cast<volatile std::uint8_t*>(P);
  for (std::size_t i = 0; i < N; ++i) p[i] = V;
}

}  // namespace

// --- TCipher --------------------------------------------------------------------------

TCipher::TCipher(std::shared_ptr<TProtection> Protection_, std::int32_t BlockSize_, std::int32_t KeySize_,
                 std::int32_t UserSize_)
    : TProtection(std::move(Protection_)), KeyHashClass(DefaultKeyHashClass), KeySize(KeySize_), BlockSize(BlockSize_),
      UserSize(UserSize_), Scratch(std::size_t(BlockSize_)), FInitVector(std::size_t(BlockSize_)),
      FFeedback(std::size_t(BlockSize_)), FUserData((std::size_t(UserSize_) + 3) / 4) {
  WipeState();
}

TCipher::TCipher(const std::string& Password, std::shared_ptr<TProtection> Protection_)
    : TCipher(std::move(Protection_), 0, 0, 0) {
  if (!Password.empty()) InitKey(Password, nullptr);
}

// The round keys sit in the base's FUserData, so they are wiped here although the descendant's
// part is already gone.
TCipher::~TCipher() { WipeState(); }

void TCipher::GetSizes(std::int32_t& BlockSize_, std::int32_t& KeySize_, std::int32_t& UserSize_) {
  BlockSize_ = KeySize_ = UserSize_ = 0;
}

void TCipher::SetStateFlag(int Index, bool Value) {
  if (Value) StateFlags |= 1u << Index;
  else StateFlags &= ~(1u << Index);
}

// Leaves the object without a key: both flags off, the vectors at 255, the scratch and user data
// at 0.
void TCipher::WipeState() {
  SetStateFlag(0, false);
  SetStateFlag(1, false);
  std::uint8_t* user = UserData();
  std::size_t userBytes = std::size_t(UserSize);
  // 170 and 85 are complementary bit patterns, so each bit is written once as 1 and once as 0.
  for (std::uint8_t v : {std::uint8_t(170), std::uint8_t(85)}) {
    FillVolatile(FInitVector.data(), FInitVector.size(), v);
    FillVolatile(FFeedback.data(), FFeedback.size(), v);
    FillVolatile(Scratch.data(), Scratch.size(), v);
    FillVolatile(user, userBytes, v);
  }
  // This value matters beyond wiping: FinishKeySetup encrypts the all-255 block when no vector is
  // given, so another fill would change the default vector and everything coded with it.
  FillVolatile(FInitVector.data(), FInitVector.size(), 255);
  FillVolatile(FFeedback.data(), FFeedback.size(), 255);
  FillVolatile(Scratch.data(), Scratch.size(), 0);
  FillVolatile(user, userBytes, 0);
}

// Must run before any round key is written, since it wipes FUserData. Size is corrected in place
// for the caller: 40 becomes 32 for a 32-byte KeySize, and a negative size becomes 0.
void TCipher::StartKeySetup(std::int32_t& Size) {
  SetStateFlag(1, false);
  WipeState();
  Size = std::clamp(Size, 0, KeySize);
}

// Must run after the round keys are ready, because the default vector comes from EncryptBlock. A
// given IVector must supply BlockSize bytes.
void TCipher::FinishKeySetup(const void* IVector) {
  if (IVector) std::memcpy(FInitVector.data(), IVector, FInitVector.size());
  else EncryptBlock(FInitVector.data());
  FFeedback = FInitVector;
  SetStateFlag(1, true);
}

// The base has no algorithm: this Init leaves the initialised flag off, so coding raises until a
// descendant's Init has run.
void TCipher::Init(const void*, std::int32_t, const void*) {}
void TCipher::EncryptBlock(void*) {}
void TCipher::DecryptBlock(void*) {}

// The hash is created once and kept, so changing KeyHashClass after the first call has no effect.
std::shared_ptr<THash> TCipher::GetKeyHash() {
  if (!KeyHash) KeyHash = (KeyHashClass ? KeyHashClass : DefaultKeyHashClass)->New(nullptr);
  return KeyHash;
}

void TCipher::InitKey(const std::string& Key, const void* IVector) {
  std::shared_ptr<THash> hash = GetKeyHash();
  hash->BeginDigest();
  hash->AddData(Key.data(), std::int32_t(Key.size()));
  hash->EndDigest();
  // A digest longer than KeySize is cut and a shorter one gives a shorter key, which in Rijndael
  // can also mean fewer rounds.
  std::int32_t n = std::min(hash->DigestSize(), KeySize);
  Init(hash->DigestBytes(), n, IVector);
  // No plain key material may stay behind in the hash object.
  EncryptBuffer(hash->DigestBytes(), hash->DigestBytes(), hash->DigestSize());
  // Coding the digest has moved the feedback on; without this reset the first real buffer would
  // start from a different chain than after a later ResetChain.
  ResetChain();
  // Set last because Init wipes the state and clears both flags.
  SetStateFlag(0, true);
}

// Returns the chain to the start vector, so the next buffer is coded as if it were the first; the
// old feedback stays in Scratch.
void TCipher::ResetChain() {
  if (FInitVector != FFeedback) {
    Scratch = FFeedback;
    FFeedback = FInitVector;
  }
}

void TCipher::CheckInitialized() const {
  if (!Initialized()) RaiseCipherError(3, ClassName() + " is not initialized call Init() or InitKey() before.");
}

// In the block modes a tail shorter than a block ends with its own feedback step, so one call of
// 20 bytes gives other output than two calls of 10. Data must be decoded in the same pieces as it
// was coded. Modes 2 and 3 work by byte and may be cut anywhere.
void TCipher::EncryptBuffer(const void* Source, void* Dest, std::int32_t Size) {
  CheckInitialized();
  if (Size <= 0) return;
  const std::int32_t B = BlockSize;
  auto in = static_cast<const std::uint8_t*>(Source);
  auto out = static_cast<std::uint8_t*>(Dest);
  std::uint8_t* F = FFeedback.data();
  std::vector<std::uint8_t> K(std::size_t(B), 0);

  // Encrypts the feedback block for each single byte, uses only its first byte as key stream, then
  // shifts the feedback left by one and appends a byte. 100 bytes cost 100 block encryptions.
  auto byteWise = [&](int Kind) {
    for (std::int32_t i = 0; i < Size; ++i) {
      std::memcpy(K.data(), F, std::size_t(B));
      EncryptBlock(K.data());
      // Read before out[i] is written, so Source and Dest may be the same buffer.
      std::uint8_t x = in[i];
      std::uint8_t y = std::uint8_t(x ^ K[0]);
      std::memmove(F, F + 1, std::size_t(B - 1));
      if (Kind == 2) F[B - 1] = y;  // cipher byte
      else if (Kind == 3) F[B - 1] = K[0];
      else F[B - 1] = y;  // 7: in xor key byte; no output
      if (Kind != 7) out[i] = y;
    }
  };
  if (Mode == 2 || Mode == 3 || Mode == 7) {
    byteWise(Mode);
    WipeMemory(K.data(), K.size());
    return;
  }

  std::int32_t pos = 0;
  for (; pos + B <= Size; pos += B) {
    switch (Mode) {
      case 0:
      case 1:
        XorBlocks(in + pos, F, B, out + pos);
        EncryptBlock(out + pos);
        // Mode 0 feeds back the cipher block XORed with the old feedback, so the feedback gathers
        // all earlier cipher blocks; mode 1 is plain CBC.
        if (Mode == 0) XorBlocks(out + pos, F, B, F);
        else std::memcpy(F, out + pos, std::size_t(B));
        break;
      case 4:
        if (out + pos != in + pos) std::memcpy(out + pos, in + pos, std::size_t(B));
        EncryptBlock(out + pos);
        break;
      case 5:
      case 6:
        // Modes 5 and 6 leave Dest untouched; their result is the final feedback.
        XorBlocks(in + pos, F, B, K.data());
        EncryptBlock(K.data());
        if (Mode == 5) XorBlocks(K.data(), F, B, F);
        else std::memcpy(F, K.data(), std::size_t(B));
        break;
      default: break;
    }
  }
  // The tail is XORed with the encrypted feedback, so the output keeps the input's length. With 20
  // bytes and 16-byte blocks, pos is 16 and the last 4 bytes take the first 4 of K.
  if (std::int32_t n = Size - pos; n > 0) {
    std::memcpy(K.data(), F, std::size_t(B));
    EncryptBlock(K.data());
    if (Mode != 5 && Mode != 6) XorBlocks(in + pos, K.data(), n, out + pos);
    // A partial block of the block-only mode is coded like the other modes' tails, so
    // it can be decoded.
    if (Mode != 4) XorBlocks(K.data(), F, B, F);
  }
  WipeMemory(K.data(), K.size());
}

// Undoes EncryptBuffer when Mode, key, starting feedback and piece sizes are the same.
void TCipher::DecryptBuffer(const void* Source, void* Dest, std::int32_t Size) {
  CheckInitialized();
  if (Size <= 0) return;
  if (Mode >= 5) {  // the digest-only modes run the encrypt side
    EncryptBuffer(Source, Dest, Size);
    return;
  }
  const std::int32_t B = BlockSize;
  auto in = static_cast<const std::uint8_t*>(Source);
  auto out = static_cast<std::uint8_t*>(Dest);
  std::uint8_t* F = FFeedback.data();
  std::vector<std::uint8_t> K(std::size_t(B), 0);

  if (Mode == 2 || Mode == 3) {
    for (std::int32_t i = 0; i < Size; ++i) {
      std::memcpy(K.data(), F, std::size_t(B));
      // Encryption here too: both directions need the same key stream, and XOR undoes itself.
      EncryptBlock(K.data());
      std::uint8_t x = in[i];
      std::memmove(F, F + 1, std::size_t(B - 1));
      // Mode 2 feeds back the cipher byte, which is the input here and the output when encrypting.
      F[B - 1] = Mode == 2 ? x : K[0];
      out[i] = std::uint8_t(x ^ K[0]);
    }
    WipeMemory(K.data(), K.size());
    return;
  }

  if (out != in) std::memmove(out, in, std::size_t(Size));
  std::int32_t pos = 0;
  for (; pos + B <= Size; pos += B) {
    std::uint8_t* block = out + pos;
    if (Mode == 4) {
      DecryptBlock(block);
      continue;
    }
    // DecryptBlock overwrites the block in place, but the next feedback needs the cipher text, so
    // it is saved first.
    std::memcpy(K.data(), block, std::size_t(B));  // the cipher block
    DecryptBlock(block);
    XorBlocks(block, F, B, block);
    if (Mode == 0) XorBlocks(K.data(), F, B, F);
    else std::memcpy(F, K.data(), std::size_t(B));
  }
  if (std::int32_t n = Size - pos; n > 0) {
    std::memcpy(K.data(), F, std::size_t(B));
    // The tail was coded with the encrypted feedback, so DecryptBlock would give the wrong key
    // stream here.
    EncryptBlock(K.data());
    XorBlocks(out + pos, K.data(), n, out + pos);
    if (Mode != 4) XorBlocks(K.data(), F, B, F);
  }
  WipeMemory(K.data(), K.size());
}

// actCalculate lets the chain run on, actWipe overwrites the feedback with scrambled bytes, and
// other actions go back to the start vector.
void TCipher::TreatFeedback(TPAction Action) {
  if (Action == actCalculate) return;
  if (Action == actWipe) ScrambleBuffer(TimeSeed(), FFeedback.data(), BlockSize);
  else ResetChain();
}

void TCipher::BeginCoding(TPAction Action) {
  CheckInitialized();
  TreatFeedback(Action);
  TProtection::BeginCoding(Action);
}

void TCipher::EndCoding(TPAction Action) {
  TProtection::EndCoding(Action);
  TreatFeedback(Action);
}

// Coding runs the base step first and encrypts last, so decoding decrypts first. Swapping either
// order would break the round trip when the base step changes the data.
void TCipher::ProcessBuffer(void* Buffer, std::int32_t Size, TPAction Action) {
  if (Action == actDecode) {
    if (ActionEnabled(Action)) DecryptBuffer(Buffer, Buffer, Size);
    TProtection::ProcessBuffer(Buffer, Size, Action);
  } else {
    TProtection::ProcessBuffer(Buffer, Size, Action);
    if (ActionEnabled(Action)) EncryptBuffer(Buffer, Buffer, Size);
  }
}

// --- Rijndael -------------------------------------------------------------------------

TCipher_Rijndael::TCipher_Rijndael(const std::string& Password, std::shared_ptr<TProtection> Protection_)
    : TCipher(std::move(Protection_), 16, 32, 480) {
  // The key is set here and not in the base constructor, where the virtual Init would still be the
  // empty base one.
  if (!Password.empty()) InitKey(Password, nullptr);
}

void TCipher_Rijndael::GetSizes(std::int32_t& BlockSize_, std::int32_t& KeySize_, std::int32_t& UserSize_) {
  BlockSize_ = 16;
  KeySize_ = 32;
  UserSize_ = 480;
}

const void* TCipher_Rijndael::SelfTestData() const {
  // FIPS-197 C.3: key 00..1F, plain 00112233..FF, cipher below.
  static constexpr std::uint8_t Data[16] = {0x8e, 0xa2, 0xb7, 0xca, 0x51, 0x67, 0x45, 0xbf,
                                            0xea, 0xfc, 0x49, 0x90, 0x4b, 0x49, 0x60, 0x89};
  return Data;
}

// Expands the key into encryption round keys at the start of FUserData and decryption round keys
// from word 60.
void TCipher_Rijndael::Init(const void* Key, std::int32_t Size, const void* IVector) {
  StartKeySetup(Size);
  // Up to 16 bytes give 10 rounds, 17 to 24 give 12, and 25 to 32 give 14. A length in between is
  // padded with zeros: 20 bytes become a 24-byte key.
  Rounds = Size <= 16 ? 10 : Size > 24 ? 14 : 12;
  const int nk = Rounds == 10 ? 4 : Rounds == 12 ? 6 : 8;
  std::uint8_t key[32] = {};
  if (Key && Size > 0) std::memcpy(key, Key, std::size_t(Size));
  std::uint32_t* ek = FUserData.data();
  std::uint32_t* dk = FUserData.data() + RoundKeyWords;
  const int total = 4 * (Rounds + 1);
  for (int i = 0; i < nk; ++i) ek[i] = LoadLE(key + 4 * i);
  std::uint8_t rcon = 1;
  for (int i = nk; i < total; ++i) {
    std::uint32_t t = ek[i - 1];
    if (i % nk == 0) {
      // Words are loaded little-endian, so the standard's left rotation by a byte is a right
      // rotation here, and the round constant goes into the lowest byte.
      t = SubWord((t >> 8) | (t << 24)) ^ rcon;
      rcon = GMul(rcon, 2);
    } else if (nk > 6 && i % nk == 4) {
      t = SubWord(t);
    }
    ek[i] = ek[i - nk] ^ t;
  }
  // Decryption keys in reverse round order, inner ones through InvMixColumns.
  for (int r = 0; r <= Rounds; ++r)
    for (int j = 0; j < 4; ++j) {
      // With 14 rounds, decryption key 0 is taken from ek[56..59] and key 14 from ek[0..3]. Mixing
      // the inner keys lets DecryptBlock use the same round shape as EncryptBlock.
      std::uint32_t w = ek[4 * (Rounds - r) + j];
      dk[4 * r + j] = (r == 0 || r == Rounds) ? w : InvMixColumn(w);
    }
  WipeMemory(key, sizeof key);
  FinishKeySetup(IVector);
}

void TCipher_Rijndael::EncryptBlock(void* Block) {
  auto b = static_cast<std::uint8_t*>(Block);
  const std::uint32_t* rk = FUserData.data();
  std::uint32_t s0 = LoadLE(b) ^ rk[0], s1 = LoadLE(b + 4) ^ rk[1], s2 = LoadLE(b + 8) ^ rk[2],
                s3 = LoadLE(b + 12) ^ rk[3];
  for (int r = 1; r < Rounds; ++r) {
    rk += 4;
    // The bytes come from s0, s1, s2 and s3 in turn, which does the row shift. New columns go to
    // t0 to t3 because each one reads all four old columns.
    std::uint32_t t0 =
        T.Te[0][s0 & 0xFF] ^ T.Te[1][(s1 >> 8) & 0xFF] ^ T.Te[2][(s2 >> 16) & 0xFF] ^ T.Te[3][s3 >> 24] ^ rk[0];
    std::uint32_t t1 =
        T.Te[0][s1 & 0xFF] ^ T.Te[1][(s2 >> 8) & 0xFF] ^ T.Te[2][(s3 >> 16) & 0xFF] ^ T.Te[3][s0 >> 24] ^ rk[1];
    std::uint32_t t2 =
        T.Te[0][s2 & 0xFF] ^ T.Te[1][(s3 >> 8) & 0xFF] ^ T.Te[2][(s0 >> 16) & 0xFF] ^ T.Te[3][s1 >> 24] ^ rk[2];
    std::uint32_t t3 =
        T.Te[0][s3 & 0xFF] ^ T.Te[1][(s0 >> 8) & 0xFF] ^ T.Te[2][(s1 >> 16) & 0xFF] ^ T.Te[3][s2 >> 24] ^ rk[3];
    s0 = t0, s1 = t1, s2 = t2, s3 = t3;
  }
  rk += 4;
  // The last round has no column mix, so it uses the plain S-box instead of Te.
  auto last = [&](std::uint32_t a, std::uint32_t b1, std::uint32_t c, std::uint32_t d, std::uint32_t k) {
    return (std::uint32_t(T.S[a & 0xFF]) | std::uint32_t(T.S[(b1 >> 8) & 0xFF]) << 8 |
            std::uint32_t(T.S[(c >> 16) & 0xFF]) << 16 | std::uint32_t(T.S[d >> 24]) << 24) ^
        k;
  };
  StoreLE(b, last(s0, s1, s2, s3, rk[0]));
  StoreLE(b + 4, last(s1, s2, s3, s0, rk[1]));
  StoreLE(b + 8, last(s2, s3, s0, s1, rk[2]));
  StoreLE(b + 12, last(s3, s0, s1, s2, rk[3]));
}

void TCipher_Rijndael::DecryptBlock(void* Block) {
  auto b = static_cast<std::uint8_t*>(Block);
  const std::uint32_t* rk = FUserData.data() + RoundKeyWords;
  std::uint32_t s0 = LoadLE(b) ^ rk[0], s1 = LoadLE(b + 4) ^ rk[1], s2 = LoadLE(b + 8) ^ rk[2],
                s3 = LoadLE(b + 12) ^ rk[3];
  for (int r = 1; r < Rounds; ++r) {
    rk += 4;
    // Rows shift the other way here, so the columns are taken in the order s0, s3, s2, s1.
    std::uint32_t t0 =
        T.Td[0][s0 & 0xFF] ^ T.Td[1][(s3 >> 8) & 0xFF] ^ T.Td[2][(s2 >> 16) & 0xFF] ^ T.Td[3][s1 >> 24] ^ rk[0];
    std::uint32_t t1 =
        T.Td[0][s1 & 0xFF] ^ T.Td[1][(s0 >> 8) & 0xFF] ^ T.Td[2][(s3 >> 16) & 0xFF] ^ T.Td[3][s2 >> 24] ^ rk[1];
    std::uint32_t t2 =
        T.Td[0][s2 & 0xFF] ^ T.Td[1][(s1 >> 8) & 0xFF] ^ T.Td[2][(s0 >> 16) & 0xFF] ^ T.Td[3][s3 >> 24] ^ rk[2];
    std::uint32_t t3 =
        T.Td[0][s3 & 0xFF] ^ T.Td[1][(s2 >> 8) & 0xFF] ^ T.Td[2][(s1 >> 16) & 0xFF] ^ T.Td[3][s0 >> 24] ^ rk[3];
    s0 = t0, s1 = t1, s2 = t2, s3 = t3;
  }
  rk += 4;
  auto last = [&](std::uint32_t a, std::uint32_t b1, std::uint32_t c, std::uint32_t d, std::uint32_t k) {
    return (std::uint32_t(T.InvS[a & 0xFF]) | std::uint32_t(T.InvS[(b1 >> 8) & 0xFF]) << 8 |
            std::uint32_t(T.InvS[(c >> 16) & 0xFF]) << 16 | std::uint32_t(T.InvS[d >> 24]) << 24) ^
        k;
  };
  StoreLE(b, last(s0, s3, s2, s1, rk[0]));
  StoreLE(b + 4, last(s1, s0, s3, s2, rk[1]));
  StoreLE(b + 8, last(s2, s1, s0, s3, rk[2]));
  StoreLE(b + 12, last(s3, s2, s1, s0, rk[3]));
}

// --- cipher class list ------------------------------------------------------------------

TCipherClass CipherClass_Rijndael() {
  // A single static record, because the class list recognises a class by this address.
  static const TCipherClassInfo info{
      "TCipher_Rijndael", [](const std::string& Password, std::shared_ptr<TProtection> Protection) {
        return std::unique_ptr<TCipher>(new TCipher_Rijndael(Password, std::move(Protection)));
      }};
  return &info;
}

namespace {
// Not recursive: code that already holds it must call AddCipherClassLocked, since AddCipherClass
// would lock it again.
std::mutex CipherListLock;

TCipherClassList& CipherList() {
  static TCipherClassList list;
  return list;
}

// The caller holds CipherListLock. A class already listed keeps its position and gets the new
// line; names are not compared, so two classes may share one.
bool AddCipherClassLocked(TCipherClass CipherClass, const std::string& Name, const std::string& Description) {
  if (!CipherClass) return false;
  std::string name = Trim(Name);
  if (name.empty()) {
    // "TCipher_Rijndael" is listed as "Rijndael".
    name = CipherClass->ClassName;
    if (!name.empty() && name[0] == 'T') name.erase(0, 1);
    if (auto p = name.find('_'); p != std::string::npos) name.erase(0, p + 1);
  }
  std::string line = name + "=" + Description;
  TCipherClassList& list = CipherList();
  for (std::size_t i = 0; i < list.Classes.size(); ++i)
    if (list.Classes[i] == CipherClass) {
      list.Lines[i] = line;
      return true;
    }
  // Lines and Classes grow together, as an index in one must name the same class in the other.
  list.Lines.push_back(line);
  list.Classes.push_back(CipherClass);
  return true;
}

void EnsureCipherList() {
  // The static initialiser runs once, so a later renaming of Rijndael is not undone by the default
  // entry.
  static bool filled = [] { return AddCipherClassLocked(CipherClass_Rijndael(), "", ""); }();
  (void)filled;
}
}  // namespace

bool AddCipherClass(TCipherClass CipherClass, const std::string& Name, const std::string& Description) {
  std::lock_guard lock(CipherListLock);
  // Filling first keeps Rijndael at index 0, even when the first call registers another class.
  EnsureCipherList();
  return AddCipherClassLocked(CipherClass, Name, Description);
}

const TCipherClassList& GetCipherClassList() {
  std::lock_guard lock(CipherListLock);
  EnsureCipherList();
  return CipherList();
}
