// Ciphers and hashes: known answers, the chaining modes against a reference built on
// OpenSSL's AES, key set-up from a password, and the protection chain.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>
#include <string>
#include <vector>

#include "db/common/ETblCipher.h"
#include "db/common/ETblCipher_Formats.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Format 1016 serves both directions of these helpers. It writes lower-case digits, as the
// expected strings do, whereas format 16 gives upper-case ones, so swapping the two would fail
// text compares even where the bytes agree.
Bytes FromHex(const std::string& Hex) {
  std::string raw = DecodeFromFormat(Hex, 1016);
  return Bytes(raw.begin(), raw.end());
}

std::string ToHex(const void* Data, std::size_t Size) { return EncodeToFormat(Data, std::int32_t(Size), 1016); }
std::string ToHex(const Bytes& B) { return ToHex(B.data(), B.size()); }

// One AES block through OpenSSL, the independent reference.
Bytes OpenSslEcb(const Bytes& Key, const Bytes& In, bool Encrypt) {
  // The key's length alone picks the variant: 16 bytes give AES-128, 24 give AES-192 and any other
  // length AES-256. OpenSSL then reads as many key bytes as the variant needs, so callers must
  // pass 16, 24 or 32.
  const EVP_CIPHER* type = Key.size() == 16 ? EVP_aes_128_ecb()
      : Key.size() == 24                    ? EVP_aes_192_ecb()
                                            : EVP_aes_256_ecb();
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_CipherInit_ex(ctx, type, nullptr, Key.data(), nullptr, Encrypt ? 1 : 0);
  // Without padding the output is as long as the input, which must then be whole 16-byte blocks.
  // With padding on, one 16-byte block would come back as 32 bytes and no compare could succeed.
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  // OpenSSL may need up to a block of room beyond the input while it writes; the vector is cut to
  // the bytes really produced, n + m, at the end.
  Bytes out(In.size() + 16);
  int n = 0, m = 0;
  EVP_CipherUpdate(ctx, out.data(), &n, In.data(), int(In.size()));
  EVP_CipherFinal_ex(ctx, out.data() + n, &m);
  EVP_CIPHER_CTX_free(ctx);
  out.resize(std::size_t(n + m));
  return out;
}

// Encrypts in whatever mode Type names; ECB takes no notice of Iv. Padding is off here too, so
// block modes need whole blocks, while a byte-wise mode such as CFB8 accepts any length.
Bytes OpenSsl(const EVP_CIPHER* Type, const Bytes& Key, const Bytes& Iv, const Bytes& In) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(ctx, Type, nullptr, Key.data(), Iv.data());
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  Bytes out(In.size() + 16);
  int n = 0, m = 0;
  EVP_EncryptUpdate(ctx, out.data(), &n, In.data(), int(In.size()));
  EVP_EncryptFinal_ex(ctx, out.data() + n, &m);
  EVP_CIPHER_CTX_free(ctx);
  out.resize(std::size_t(n + m));
  return out;
}

// A cipher keyed with raw bytes (and a given vector, or the derived one).
std::unique_ptr<TCipher_Rijndael> RawCipher(const Bytes& Key, const Bytes* Iv = nullptr) {
  // An empty password leaves the cipher without a key, which NoKeyRaisesCode3 relies on, so Init
  // has to run before any buffer is coded.
  auto c = std::make_unique<TCipher_Rijndael>("");
  c->Init(Key.data(), std::int32_t(Key.size()), Iv ? Iv->data() : nullptr);
  return c;
}

// Format 1 returns the digest as raw bytes. There are 32 of them, so used as a key they make
// OpenSslEcb choose AES-256.
Bytes RipeMD256(const std::string& S) {
  std::string raw = THash_RipeMD256::DigestStringAsText(S, nullptr, 1);
  return Bytes(raw.begin(), raw.end());
}

}  // namespace

TEST(Rijndael, Fips197KnownAnswers) {
  const Bytes plain = FromHex("00112233445566778899aabbccddeeff");
  struct Case {
    const char* Key;
    const char* Cipher;
    // AES runs as many rounds as the key has 4-byte words, plus 6: 16 bytes are 4 words and 10
    // rounds, 24 bytes give 12, 32 bytes give 14.
    int Rounds;
  } cases[] = {
      {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a", 10},
      {"000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191", 12},
      {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "8ea2b7ca516745bfeafc49904b496089", 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Key);
    Bytes key = FromHex(c.Key);
    auto cipher = RawCipher(key);
    EXPECT_EQ(cipher->Rounds, c.Rounds);
    // Both block calls work in place, so plain is copied first. The same buffer holds the cipher
    // text after EncryptBlock and must be back at plain after DecryptBlock.
    Bytes block = plain;
    cipher->EncryptBlock(block.data());
    EXPECT_EQ(ToHex(block), c.Cipher);
    // The published answer above and OpenSSL must both agree with the result, which also proves
    // the OpenSslEcb helper that later tests build on.
    EXPECT_EQ(block, OpenSslEcb(key, plain, true));
    cipher->DecryptBlock(block.data());
    EXPECT_EQ(block, plain);
  }
  // The self-test data is the 256-bit answer.
  TCipher_Rijndael c("");
  EXPECT_EQ(ToHex(c.SelfTestData(), 16), "8ea2b7ca516745bfeafc49904b496089");
}

TEST(Rijndael, Sp80038aBlockAndChainedModes) {
  const Bytes plain = FromHex(
      "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
      "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
  const Bytes key256 = FromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
  const Bytes key128 = FromHex("2b7e151628aed2a6abf7158809cf4f3c");
  const Bytes iv = FromHex("000102030405060708090a0b0c0d0e0f");

  struct Case {
    const char* Name;
    const Bytes* Key;
    // The rows pair the cipher's own mode numbers with the standard modes: 4 with ECB, 1 with CBC
    // and 2 with CFB using 8-bit feedback.
    std::uint8_t Mode;
    // Bytes taken from the start of plain. The 64-byte rows are four whole blocks; CFB8 works byte
    // by byte, so its 18 bytes also cover one block and a part of the next.
    std::size_t Len;
    const char* Cipher;
    const EVP_CIPHER* Ref;
  } cases[] = {
      {"ECB-AES256", &key256, 4, 64,
       "f3eed1bdb5d2a03c064b5a7e3db181f8591ccb10d410ed26dc5ba74a31362870"
       "b6ed21b99ca6f4f9f153e7b1beafed1d23304b7a39f9f3ff067d8d8f9e24ecc7",
       EVP_aes_256_ecb()},
      {"CBC-AES256", &key256, 1, 64,
       "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
       "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b",
       EVP_aes_256_cbc()},
      {"ECB-AES128", &key128, 4, 64,
       "3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf"
       "43b1cd7f598ece23881b00e3ed0306887b0c785e27e8ad3f8223207104725dd4",
       EVP_aes_128_ecb()},
      {"CFB8-AES128", &key128, 2, 18, "3b79424c9c0dd436bace9e0ed4586a4f32b9", EVP_aes_128_cfb8()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Bytes in(plain.begin(), plain.begin() + std::ptrdiff_t(c.Len));
    auto enc = RawCipher(*c.Key, &iv);
    enc->Mode = c.Mode;
    Bytes out(in.size());
    enc->EncryptBuffer(in.data(), out.data(), std::int32_t(in.size()));
    EXPECT_EQ(ToHex(out), c.Cipher);
    EXPECT_EQ(out, OpenSsl(c.Ref, *c.Key, iv, in));

    // A second object starts from iv again, so the result does not depend on the feedback that
    // encrypting left in the first one.
    auto dec = RawCipher(*c.Key, &iv);
    dec->Mode = c.Mode;
    // Coding in place is the harder case for CBC: each block needs the previous cipher block,
    // which the output has just overwritten, so DecryptBuffer has to keep a copy.
    dec->DecryptBuffer(out.data(), out.data(), std::int32_t(out.size()));  // in place
    EXPECT_EQ(out, in);
  }
}

TEST(Rijndael, PasswordKeyAndContainerModeMatchReference) {
  // Key = RIPEMD-256 of the password's bytes; vector = AES of 16 bytes of 255 under it.
  const std::string password = "s3cret \xC3\xA9t\xC3\xA9";
  const Bytes key = RipeMD256(password);
  Bytes F = OpenSslEcb(key, Bytes(16, 0xFF), true);

  TCipher_Rijndael probe(password);
  EXPECT_EQ(probe.InitVector(), F);
  // Before any coding the feedback equals the start vector, so the first block is chained with F.
  EXPECT_EQ(probe.Feedback(), F);
  EXPECT_EQ(probe.StateFlags & 3u, 3u);

  // The sizes cover no data, a tail alone (1, 15), whole blocks alone (16, 4096), and blocks with
  // a tail: 17 is one block and 1 byte, 100 is six blocks and 4 bytes, 4100 is 256 blocks and 4
  // bytes.
  for (std::size_t size : {0u, 1u, 15u, 16u, 17u, 100u, 4096u, 4100u}) {
    SCOPED_TRACE(size);
    Bytes plain(size);
    // The pattern repeats only after 256 bytes, because 7 is odd, so 16 blocks in a row all differ
    // and a swapped or repeated block shows up.
    for (std::size_t i = 0; i < size; ++i) plain[i] = std::uint8_t(i * 7 + 3);

    // Reference: C = E(P xor F), F = C xor F per block; a tail is XORed with E(F).
    Bytes ref(size), chain = F;
    // pos outlives the loop because it marks where the tail starts. For size 17 the loop runs
    // once, pos becomes 16, and the last byte is plain[16] xor k[0].
    std::size_t pos = 0;
    for (; pos + 16 <= size; pos += 16) {
      Bytes block(16);
      for (int i = 0; i < 16; ++i) block[std::size_t(i)] = plain[pos + std::size_t(i)] ^ chain[std::size_t(i)];
      Bytes c = OpenSslEcb(key, block, true);
      std::copy(c.begin(), c.end(), ref.begin() + std::ptrdiff_t(pos));
      // The chain gathers every cipher block so far: after two blocks it is F xor C1 xor C2. In
      // CBC only C2 would be carried on.
      for (int i = 0; i < 16; ++i) chain[std::size_t(i)] ^= c[std::size_t(i)];
    }
    if (pos < size) {
      // The tail uses the encrypted chain as a key stream and takes just the bytes it needs, so
      // the output keeps the input's length and no padding has to be stored.
      Bytes k = OpenSslEcb(key, chain, true);
      for (std::size_t i = pos; i < size; ++i) ref[i] = plain[i] ^ k[i - pos];
    }

    // Mode is left as the constructor set it, so this also pins the default mode. Encrypting runs
    // in place and decrypting into a second buffer, which covers both ways of calling.
    TCipher_Rijndael enc(password);
    Bytes out = plain;
    enc.EncryptBuffer(out.data(), out.data(), std::int32_t(out.size()));
    EXPECT_EQ(out, ref);

    TCipher_Rijndael dec(password);
    Bytes back(size);
    dec.DecryptBuffer(out.data(), back.data(), std::int32_t(size));
    EXPECT_EQ(back, plain);
  }
}

TEST(Rijndael, EveryModeRoundTripsAndDigestModesLeaveDestAlone) {
  const Bytes plain = [] {
    Bytes b(100);
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = std::uint8_t(i ^ 0x5A);
    return b;
  }();
  for (std::uint8_t mode = 0; mode <= 7; ++mode) {
    SCOPED_TRACE(int(mode));
    TCipher_Rijndael enc("pw"), dec("pw");
    enc.Mode = dec.Mode = mode;
    // The filler 0xEE does not occur in plain, where it would need i = 180 while i stops at 99. A
    // mode that copied its input to the destination would therefore be noticed.
    Bytes out(plain.size(), 0xEE);
    enc.EncryptBuffer(plain.data(), out.data(), std::int32_t(plain.size()));
    if (mode >= 5) {
      EXPECT_EQ(out, Bytes(plain.size(), 0xEE));
      Bytes dummy(plain.size(), 0xEE);
      // Modes 5 to 7 yield no cipher text to decrypt, so dec is given the same plain bytes as enc
      // and the two feedbacks can be compared.
      dec.DecryptBuffer(plain.data(), dummy.data(), std::int32_t(plain.size()));
      EXPECT_EQ(dec.Feedback(), enc.Feedback());  // decrypting runs the encrypt side
      // Without this check a mode that did nothing at all would pass, since both feedbacks would
      // still stand at the start vector.
      EXPECT_NE(enc.Feedback(), enc.InitVector());
      continue;
    }
    EXPECT_NE(out, plain);
    Bytes back(plain.size());
    dec.DecryptBuffer(out.data(), back.data(), std::int32_t(out.size()));
    EXPECT_EQ(back, plain);
  }
}

TEST(Rijndael, SamePasswordSameOutputAndSizeZero) {
  Bytes a(48, 1), b(48, 1);
  TCipher_Rijndael(std::string("x")).EncryptBuffer(a.data(), a.data(), 48);
  TCipher_Rijndael(std::string("x")).EncryptBuffer(b.data(), b.data(), 48);
  EXPECT_EQ(a, b);
  Bytes c(48, 1);
  TCipher_Rijndael(std::string("y")).EncryptBuffer(c.data(), c.data(), 48);
  EXPECT_NE(a, c);

  TCipher_Rijndael z("x");
  Bytes keep(16, 9);
  // With size zero neither the buffer nor the chain may move: the 9s stay and the feedback remains
  // at the start vector.
  z.EncryptBuffer(keep.data(), keep.data(), 0);
  EXPECT_EQ(keep, Bytes(16, 9));
  EXPECT_EQ(z.Feedback(), z.InitVector());
}

TEST(Rijndael, NoKeyRaisesCode3) {
  TCipher_Rijndael c("");
  Bytes b(16);
  // The catch block is needed to look at the error code and the text, which EXPECT_THROW can't
  // show. FAIL leaves the test at once if nothing was thrown.
  try {
    c.EncryptBuffer(b.data(), b.data(), 16);
    FAIL() << "no exception";
  } catch (const ECipherException& e) {
    EXPECT_EQ(e.CipherError, 3);
    EXPECT_EQ(e.Message, "TCipher_Rijndael is not initialized call Init() or InitKey() before.");
  }
  EXPECT_THROW(c.DecryptBuffer(b.data(), b.data(), 16), ECipherException);
  EXPECT_THROW(c.ProcessWholeBuffer(b.data(), 16, actEncode), ECipherException);
}

TEST(Rijndael, ProcessStringRoundTripThroughText) {
  auto enc = std::make_shared<TCipher_Rijndael>("pw");
  std::string text = enc->ProcessString("hello, world", actEncode, 16);
  // The 12 bytes become 24 hex digits, so coding added no length. The text is shorter than a block
  // and goes through the tail step alone.
  EXPECT_EQ(text.size(), 24u);
  EXPECT_EQ(text.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  // The same object starts a new chain for every coding run.
  EXPECT_EQ(enc->ProcessString("hello, world", actEncode, 16), text);
  EXPECT_EQ(TCipher_Rijndael("pw").ProcessString(text, actDecode, 16), "hello, world");
}

TEST(CipherClassList, HoldsRijndael) {
  const TCipherClassList& list = GetCipherClassList();
  ASSERT_GE(list.Count(), 1);
  EXPECT_EQ(list.Lines[0], "Rijndael=");
  EXPECT_EQ(list.Classes[0], CipherClass_Rijndael());
  EXPECT_FALSE(AddCipherClass(nullptr, "x", "y"));
  // Adding a class that is already listed replaces its line and trims the blanks around the name.
  // The count of 1 at the end proves that nothing was appended.
  EXPECT_TRUE(AddCipherClass(CipherClass_Rijndael(), " AES ", "256-bit"));
  EXPECT_EQ(GetCipherClassList().Lines[0], "AES=256-bit");
  // An empty name falls back to the one derived from the class. It also puts back the line this
  // test began with, which matters because the list is shared by the whole program.
  EXPECT_TRUE(AddCipherClass(CipherClass_Rijndael(), "", ""));
  EXPECT_EQ(GetCipherClassList().Lines[0], "Rijndael=");
  EXPECT_EQ(GetCipherClassList().Count(), 1);
}

// --- hashes ---------------------------------------------------------------------------

namespace {
std::string HexDigest(THashClass Class, const std::string& S) {
  std::string raw = THash::DigestStringAsText(Class, S, nullptr, 1);
  return ToHex(raw.data(), raw.size());
}
// These 62 characters, with the 9 bytes or more that MD4 and RIPEMD pad with, no longer fit one
// 64-byte block, so the padding spills into a second one. Eight times ten digits make 80 bytes,
// one full block and 16 more.
const std::string Alnum = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
std::string Repeat(const std::string& S, int N) {
  std::string r;
  for (int i = 0; i < N; ++i) r += S;
  return r;
}
}  // namespace

TEST(Hash, MD4Rfc1320) {
  const std::pair<std::string, const char*> cases[] = {
      {"", "31d6cfe0d16ae931b73c59d7e0c089c0"},
      {"a", "bde52cb31de33e46245e05fbdbd6fb24"},
      {"abc", "a448017aaf21d8525fc10ae87aa6729d"},
      {"message digest", "d9130a8164549fe818874806e1c7014b"},
      {"abcdefghijklmnopqrstuvwxyz", "d79e1c308aa5bbcdeea8ed63df412da9"},
      {Alnum, "043f8582f241db351ce627e153e7f0e4"},
      {Repeat("1234567890", 8), "e33b4ddc9c38f2199c3e7b164fcc0536"},
  };
  for (const auto& [in, digest] : cases) EXPECT_EQ(HexDigest(THash_MD4::ClassInfo(), in), digest) << in;
}

TEST(Hash, RipeMD256KnownAnswers) {
  // The 56-letter row is the shortest length whose padding needs a second block, as 56 + 9 is 65.
  // The million letters are exactly 15625 blocks, so there the padding fills a block of its own.
  const std::pair<std::string, const char*> cases[] = {
      {"", "02ba4c4e5f8ecd1877fc52d64d30e37a2d9774fb1e5d026380ae0168e3c5522d"},
      {"a", "f9333e45d857f5d90a91bab70a1eba0cfb1be4b0783c9acfcd883a9134692925"},
      {"abc", "afbd6e228b9d8cbbcef5ca2d03e6dba10ac0bc7dcbe4680e1e42d2e975459b65"},
      {"message digest", "87e971759a1ce47a514d5c914c392c9018c7c46bc14465554afcdf54a5070c0e"},
      {"abcdefghijklmnopqrstuvwxyz", "649d3034751ea216776bf9a18acc81bc7896118a5197968782dd1fd97d8d5133"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "3843045583aac6c8c8d9128573e7a9809afb2a0f34ccc36ea9e72f16f6368e3f"},
      {Alnum, "5740a408ac16b720b84424ae931cbb1fe363d1d0bf4017f1a89f7ea6de77a0b8"},
      {Repeat("1234567890", 8), "06fdcc7a409548aaf91368c06a6275b553e3f099bf0ea4edfd6778df89a890dd"},
      {std::string(1000000, 'a'), "ac953744e10e31514c150d4d8d7b677342e33399788296e43ae4850ce4f97978"},
  };
  for (const auto& [in, digest] : cases)
    EXPECT_EQ(HexDigest(THash_RipeMD256::ClassInfo(), in), digest) << in.substr(0, 20);
}

TEST(Hash, PiecewiseFeedingAndRestartGiveTheSameDigest) {
  std::string data = Repeat("The quick brown fox ", 13);  // crosses block edges
  for (THashClass cls : {THash_MD4::ClassInfo(), THash_RipeMD256::ClassInfo(), THash_CRC32::ClassInfo()}) {
    SCOPED_TRACE(cls->ClassName);
    std::shared_ptr<THash> h = cls->New(nullptr);
    h->BeginDigest();
    h->AddData("junk", 4);
    h->EndDigest();
    h->BeginDigest();  // a second digest starts afresh
    // pos moves on by the old step before step grows, so the pieces are 1, 2, 3 bytes and so on.
    // The 260 bytes are used up by 22 pieces, 253 bytes in all, and a last one cut to 7.
    for (std::size_t pos = 0, step = 1; pos < data.size(); pos += step, step = step % 70 + 1)
      h->AddData(data.data() + pos, std::int32_t(std::min(step, data.size() - pos)));
    h->EndDigest();
    EXPECT_EQ(ToHex(h->DigestBytes(), std::size_t(h->DigestSize())), HexDigest(cls, data));
    EXPECT_EQ(h->DigestSize(), cls->DigestSize);
    // SelfTestData holds the digest of "abc" for each of these classes.
    EXPECT_EQ(HexDigest(cls, "abc"), ToHex(h->SelfTestData(), std::size_t(cls->DigestSize)));
  }
}

TEST(Hash, Crc32DigestAndText) {
  EXPECT_EQ(HexDigest(THash_CRC32::ClassInfo(), "123456789"), "2639f4cb");  // CBF43926, little-endian
  // The default text format is Base64, and -1 below gives the same. The four digest bytes 26 39 f4
  // cb become "Jjn0yw=="; the CRC of no data is zero, hence "AAAAAA==".
  EXPECT_EQ(THash_CRC32::DigestStringAsText("123456789"), "Jjn0yw==");
  EXPECT_EQ(THash_CRC32::DigestBufferAsText("", 0, nullptr, -1), "AAAAAA==");
  // Crc32Update does neither the start value nor the final inversion; the caller supplies both.
  // That is what lets a result be passed on as the start for the next piece.
  EXPECT_EQ(Crc32Update(0xFFFFFFFF, "123456789", 9) ^ 0xFFFFFFFF, 0xCBF43926u);
}

// Eight bytes a step must give what one bit at a time gives, for every length and
// alignment and when a buffer is fed in pieces.
TEST(Hash, Crc32AgreesWithTheBitwiseDefinition) {
  auto bitwise = [](std::uint32_t Crc, const std::uint8_t* P, std::size_t N) {
    for (std::size_t i = 0; i < N; ++i) {
      Crc ^= P[i];
      for (int k = 0; k < 8; ++k) Crc = (Crc & 1) ? (Crc >> 1) ^ 0xEDB88320u : Crc >> 1;
    }
    return Crc;
  };
  std::vector<std::uint8_t> data(300);
  std::uint32_t seed = 12345;
  // Bits 16 to 23 are taken because the low bits of such a generator repeat after a few steps. The
  // fixed seed gives the same data on every run.
  for (auto& b : data) b = std::uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
  // Nine start offsets cover each position within an 8-byte step. The lengths run 0 to 8 one by
  // one and then widen: 10, 12, 14, 16, 19 and on.
  for (std::size_t from = 0; from < 9; ++from)
    for (std::size_t n = 0; from + n <= data.size(); n += 1 + n / 8) {
      const std::uint32_t expect = bitwise(0xFFFFFFFFu, data.data() + from, n);
      ASSERT_EQ(Crc32Update(0xFFFFFFFFu, data.data() + from, std::int32_t(n)), expect) << from << " " << n;
      // Cutting at a third makes the second piece start at uneven places: for n = 16 the pieces
      // are 5 and 11 bytes.
      const std::size_t cut = n / 3;
      const std::uint32_t first = Crc32Update(0xFFFFFFFFu, data.data() + from, std::int32_t(cut));
      ASSERT_EQ(Crc32Update(first, data.data() + from + cut, std::int32_t(n - cut)), expect) << from << " " << n;
    }
}

TEST(Hash, Xor32NeverReadsPastItsInput) {
  // Exact-size heap blocks so that the address sanitizer sees any read past the end.
  auto digest = [](const Bytes& In) {
    auto buf = std::make_unique<std::uint8_t[]>(In.size());
    std::memcpy(buf.get(), In.data(), In.size());
    THash_XOR32 h;
    h.BeginDigest();
    h.AddData(buf.get(), std::int32_t(In.size()));
    h.EndDigest();
    const std::uint8_t* d = h.DigestBytes();
    // The top byte is made unsigned before its shift, since 0x80 or more moved up by 24 would not
    // fit a signed int.
    return std::uint32_t(d[0]) | d[1] << 8 | d[2] << 16 | std::uint32_t(d[3]) << 24;
  };
  EXPECT_EQ(digest({0xAB}), 0xABu);
  EXPECT_EQ(digest({0x01, 0x02}), 0x0201u);
  // With an odd length the last word overlaps the one before: bytes 1, 2, 3 are read as 0x0201 and
  // then 0x0302. The first word, shifted by 5, is 0x4020, and the result is 0x4322.
  EXPECT_EQ(digest({0x01, 0x02, 0x03}), ((0x0201u << 5) ^ 0x0302u));
  EXPECT_EQ(digest({0x01, 0x02, 0x03, 0x04}), ((0x0201u << 5) ^ 0x0403u));
}

TEST(Hash, MacKeysTheDigest) {
  auto mac = std::make_shared<TMAC>();
  std::string plain = THash_MD4::DigestStringAsText("data", nullptr, 16);
  EXPECT_EQ(THash_MD4::DigestStringAsText("data", mac, 16), plain);  // no password: no change
  mac->MacPassword = "key";
  std::string keyed = THash_MD4::DigestStringAsText("data", mac, 16);
  EXPECT_NE(keyed, plain);
  // Keying must not leave anything behind in the shared object: a second digest with the same
  // password has to come out equal.
  EXPECT_EQ(THash_MD4::DigestStringAsText("data", mac, 16), keyed);
}

TEST(Protection, ChainsMayNotLoop) {
  auto a = std::make_shared<THash_MD4>();
  auto b = std::make_shared<THash_MD4>(a);
  EXPECT_EQ(b->GetProtection(), a);
  try {
    a->SetProtection(a);
    FAIL() << "no exception";
  } catch (const EProtection& e) {
    EXPECT_EQ(e.Message, "Circular Protection detected, Protection Object is invalid.");
  }
  // b already points to a, so this link would close the ring a, b, a. The check has to follow the
  // whole chain and not just compare the two ends.
  EXPECT_THROW(a->SetProtection(b), EProtection);
  auto c = std::make_shared<THash_MD4>();
  a->SetProtection(c);
  EXPECT_EQ(a->GetProtection(), c);
  a->SetProtection(nullptr);
  EXPECT_EQ(a->GetProtection(), nullptr);
}

TEST(Protection, ChainedCipherProtectsTheFinishedDigest) {
  auto cipher = std::make_shared<TCipher_Rijndael>("pw");
  std::string raw = THash_MD4::DigestStringAsText("abc", nullptr, 1);
  std::string sealed = THash_MD4::DigestStringAsText("abc", cipher, 1);
  Bytes expect(raw.begin(), raw.end());
  // The 16 digest bytes are exactly one block. A new cipher from the same password gives the
  // expected value, which shows that protection works on the finished digest and not on the input.
  TCipher_Rijndael("pw").EncryptBuffer(expect.data(), expect.data(), 16);
  EXPECT_EQ(Bytes(sealed.begin(), sealed.end()), expect);
}

TEST(Crc, Crc16ArcAndEdges) {
  EXPECT_EQ(Crc16Update(0, "123456789", 9), 0xBB3Du);
  // Null data, size zero and a negative size all return the start value unchanged, for both CRC
  // functions as far as these lines go.
  EXPECT_EQ(Crc16Update(0, nullptr, 5), 0u);
  EXPECT_EQ(Crc16Update(0x1234, "x", 0), 0x1234u);
  EXPECT_EQ(Crc32Update(77, "x", -1), 77u);
}

TEST(Crc, ScrambleBufferFollowsItsGenerator) {
  std::uint8_t b[2] = {0, 0};
  // seed 0 -> 1 (top byte 0); low byte 1 xor 0 -> seed 0x08088406 (top byte 8).
  EXPECT_EQ(ScrambleBuffer(0, b, 2), 0x08088406u);
  EXPECT_EQ(b[0], 0);
  EXPECT_EQ(b[1], 8);
  EXPECT_EQ(ScrambleBuffer(42, nullptr, 3), 42u);
  std::uint8_t c[3] = {1, 2, 3};
  // The result is the difference of the first unequal bytes, 3 - 5 = -2, and not merely a sign.
  EXPECT_EQ(CompareBytes(c, "\x01\x02\x05", 3), -2);
  // Both sources and the destination are the same buffer, so each byte is xored with itself and
  // must become zero.
  XorBlocks(c, c, 3, c);
  EXPECT_EQ(CompareBytes(c, "\0\0\0", 3), 0);
}
