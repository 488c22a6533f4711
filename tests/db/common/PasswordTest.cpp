// The password block and the page checksums.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "db/common/ESFSPassword.h"
#include "db/common/ETblCipher.h"

namespace {

// Reads four bytes, lowest first: 3D BB 00 00 gives 0xBB3D. The top byte is cast before the shift,
// since shifting it as a signed int by 24 could reach the sign bit.
std::uint32_t Word(const PasswordBlock& B, std::size_t Offset) {
  return std::uint32_t(B[Offset]) | B[Offset + 1] << 8 | B[Offset + 2] << 16 | std::uint32_t(B[Offset + 3]) << 24;
}

// The range is half open: From is included, To is not.
bool AllZero(const PasswordBlock& B, std::size_t From, std::size_t To) {
  for (std::size_t i = From; i < To; ++i)
    if (B[i]) return false;
  return true;
}

// Decrypts a copy of one field with a fresh cipher, so the block stays as it was and no cipher
// state passes from one call to the next.
std::string Open(const PasswordBlock& B, std::size_t Offset, std::size_t Size, const std::string& Key) {
  std::string s(reinterpret_cast<const char*>(B.data() + Offset), Size);
  TCipher_Rijndael(Key).DecryptBuffer(s.data(), s.data(), std::int32_t(Size));
  return s;
}

}  // namespace

// The tests together show the layout: 0 to 31 the data key sealed with the password, 32 to 63 the
// password sealed with the answer, 64 to 67 the check of the key, 68 to 71 the check of the
// password, 72 to 171 the question sealed with HintKey.
TEST(PasswordBlock, WithoutHintUnwrapsWithItsPasswordOnly) {
  PasswordBlock block;
  BuildPasswordBlock(block, "secret", "", "");
  // Only the sealed key and its check (bytes 64 to 67) are filled in.
  EXPECT_TRUE(AllZero(block, 32, 64));
  EXPECT_TRUE(AllZero(block, 68, 172));

  std::string key;
  ASSERT_TRUE(UnwrapDataKey(block, "secret", key));
  // 32 key bytes and a closing zero. The key bytes themselves run from 1 to 254, so the first zero
  // in the string is its end.
  ASSERT_EQ(key.size(), 33u);
  EXPECT_EQ(key[32], '\0');
  for (int i = 0; i < 32; ++i) {
    auto b = std::uint8_t(key[std::size_t(i)]);
    EXPECT_TRUE(b >= 1 && b <= 254) << i;
  }
  // The check is a CRC-16 with start value 0 over the 32 plain key bytes, without the closing
  // zero.
  EXPECT_EQ(Word(block, 64), Crc16Update(0, key.data(), 32));

  // The two refusals differ: an empty password returns before the output is touched, while a wrong
  // one clears it.
  std::string other = "untouched";
  EXPECT_FALSE(UnwrapDataKey(block, "", other));
  EXPECT_EQ(other, "untouched");
  EXPECT_FALSE(UnwrapDataKey(block, "Secret", other));
  EXPECT_TRUE(other.empty());
}

// The data key is drawn anew for each block. Comparing the unwrapped keys shows that the keys
// themselves differ, not just their sealed form.
TEST(PasswordBlock, FreshKeyEveryTime) {
  PasswordBlock a, b;
  BuildPasswordBlock(a, "pw", "", "");
  BuildPasswordBlock(b, "pw", "", "");
  EXPECT_NE(std::memcmp(a.data(), b.data(), 32), 0);
  std::string ka, kb;
  EXPECT_TRUE(UnwrapDataKey(a, "pw", ka));
  EXPECT_TRUE(UnwrapDataKey(b, "pw", kb));
  EXPECT_NE(ka, kb);
}

TEST(PasswordBlock, HintSealsQuestionAndPassword) {
  PasswordBlock block;
  BuildPasswordBlock(block, "pw-of-32-bytes-xxxxxxxxxxxxxxxxx", "Pet's name?", "Rex");
  std::string question = Open(block, 72, 100, HintKey);
  EXPECT_EQ(question.substr(0, question.find('\0')), "Pet's name?");
  std::string password = Open(block, 32, 32, "Rex");
  EXPECT_EQ(password, "pw-of-32-bytes-xxxxxxxxxxxxxxxxx");  // exactly 32 bytes, no zero byte
  // The second check covers the whole 32-byte password field in plain form, so the field can be
  // verified after opening it with the answer.
  EXPECT_EQ(Word(block, 68), Crc16Update(0, password.data(), 32));
  std::string key;
  EXPECT_TRUE(UnwrapDataKey(block, "pw-of-32-bytes-xxxxxxxxxxxxxxxxx", key));

  // An empty answer or question drops the hint.
  BuildPasswordBlock(block, "pw", "Question?", "");
  // The block still held the hint from the first build, so these zeros show that a rebuild clears
  // the old fields.
  EXPECT_TRUE(AllZero(block, 32, 64));
  EXPECT_TRUE(AllZero(block, 68, 172));
}

TEST(PasswordBlock, LimitsRaiseBeforeWriting) {
  PasswordBlock block;
  // A pattern that is neither zero nor likely output makes any early write visible when the block
  // is compared below.
  block.fill(0xEE);
  try {
    BuildPasswordBlock(block, std::string(33, 'p'), "", "");
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message, "Password length should be shorter then 32");
  }
  try {
    BuildPasswordBlock(block, "pw", std::string(101, 'q'), "a");
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message, "Question length should be shorter then 100");
  }
  PasswordBlock untouched;
  untouched.fill(0xEE);
  EXPECT_EQ(block, untouched);
  BuildPasswordBlock(block, "pw", std::string(100, 'q'), "a");  // the limits themselves pass
}

TEST(PasswordBlock, ChanceMatchOfTheCheckIsRefusedByConfirmation) {
  PasswordBlock block;
  BuildPasswordBlock(block, "right", "", "");
  std::string realKey;
  ASSERT_TRUE(UnwrapDataKey(block, "right", realKey));

  // Something only the real data key opens: a page sealed under it.
  std::string page = "DIRECTORY PAGE..";
  // The text is exactly 16 bytes, one cipher block, so it can be encrypted in place without
  // padding.
  TCipher_Rijndael(realKey).EncryptBuffer(page.data(), page.data(), 16);
  // Works on a copy of the page, so it can be called again with another key.
  auto confirm = [&](const std::string& Key) {
    std::string p = page;
    TCipher_Rijndael(Key).DecryptBuffer(p.data(), p.data(), 16);
    return p == "DIRECTORY PAGE..";
  };

  // A block whose 16-bit check happens to match what the wrong password unseals.
  PasswordBlock forged = block;
  std::string garbage = Open(block, 0, 32, "wrong");
  std::uint32_t crc = Crc16Update(0, garbage.data(), 32);
  // Stores the check lowest byte first, the order Word reads it in.
  for (int i = 0; i < 4; ++i) forged[64 + std::size_t(i)] = std::uint8_t(crc >> (8 * i));

  std::string key;
  EXPECT_TRUE(UnwrapDataKey(forged, "wrong", key));  // the check alone is fooled
  // The confirmation has the last word: when it returns false the unwrap fails and the key is
  // cleared, even though the check matched.
  EXPECT_FALSE(UnwrapDataKey(forged, "wrong", key, confirm));
  EXPECT_TRUE(key.empty());
  EXPECT_TRUE(UnwrapDataKey(block, "right", key, confirm));
  EXPECT_EQ(key, realKey);
}

// Kind 0 is the XOR of 32-bit words, so 1 and 3 give 2; kind 1 is a CRC-16, whose usual check
// value for "123456789" is 0xBB3D; kind 2 computes 0 and accepts whatever is stored.
TEST(PageChecksum, Kinds) {
  const std::uint8_t data[7] = {1, 2, 3, 4, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(BlockChecksum(data, 7, 0), 0x04030201u);  // trailing bytes left out
  const std::uint8_t two[8] = {1, 0, 0, 0, 3, 0, 0, 0};
  EXPECT_EQ(BlockChecksum(two, 8, 0), 2u);
  EXPECT_EQ(BlockChecksum("123456789", 9, 1), 0xBB3Du);
  EXPECT_EQ(BlockChecksum(data, 7, 2), 0u);
  EXPECT_TRUE(VerifyBlockChecksum(data, 7, 2, 12345));
  EXPECT_TRUE(VerifyBlockChecksum("123456789", 9, 1, 0xBB3D));
  EXPECT_FALSE(VerifyBlockChecksum("123456789", 9, 1, 0xBB3E));
  EXPECT_FALSE(VerifyBlockChecksum(data, 7, 0, 0));
}

// The XOR of the little-endian words, for every length and alignment of a buffer.
TEST(PageChecksum, XorOfWordsAtAnyLengthAndPlace) {
  std::mt19937 rng(7);
  // The extra 80 bytes leave room for the longest length, 4096, at the largest offset, 8.
  std::vector<std::uint8_t> buf(4096 + 80);
  for (auto& b : buf) b = std::uint8_t(rng());
  // The reference sum builds each word from single bytes, so it does not depend on alignment or
  // byte order. One to three bytes left at the end are ignored, so a length of 3 gives 0.
  auto plain = [](const std::uint8_t* P, std::size_t N) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 4 <= N; i += 4)
      sum ^= std::uint32_t(P[i]) | std::uint32_t(P[i + 1]) << 8 | std::uint32_t(P[i + 2]) << 16 |
          std::uint32_t(P[i + 3]) << 24;
    return sum;
  };
  for (std::size_t at : {0, 1, 3, 8})
    for (std::size_t n : {0, 3, 4, 7, 8, 12, 28, 31, 32, 36, 40, 63, 64, 68, 4080, 4092, 4096}) {
      SCOPED_TRACE(std::to_string(at) + "+" + std::to_string(n));
      EXPECT_EQ(BlockChecksum(buf.data() + at, std::uint32_t(n), 0), plain(buf.data() + at, n));
    }
}
