// Sealing and unsealing a container's data key under a password, and the page checksums: pure
// functions kept out of the container so that the table engine can use them too.
#include "db/common/ESFSPassword.h"
#include "db/common/ByteOrder.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "db/common/ETblCipher.h"
#include "platform/core/ScopeGuard.h"
#include "platform/rtl/SysUtils.h"

const char* const HintKey = "Tagvane-HintKey17";

namespace {

using dbcommon::LoadLE;
using dbcommon::StoreLE;

constexpr std::size_t OffSealedDataKey = 0;
constexpr std::size_t OffSealedPassword = 32;
constexpr std::size_t OffDataKeyCheck = 64;
constexpr std::size_t OffPasswordCheck = 68;
constexpr std::size_t OffSealedQuestion = 72;
constexpr std::size_t DataKeySize = 32;

// Bytes from the system's cryptographic source.
void SecureRandom(std::uint8_t* Buffer, std::size_t Size) {
  std::size_t got = 0;
  while (got < Size) {
    ssize_t n = getrandom(Buffer + got, Size - got, 0);
    if (n > 0) {
      got += std::size_t(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // No getrandom (very old kernel): the device is the same source.
    std::ifstream dev("/dev/urandom", std::ios::binary);
    if (!dev.read(reinterpret_cast<char*>(Buffer + got), std::streamsize(Size - got)))
      throw Exception("No secure random source available");
    return;
  }
}

// A data key byte: uniform from 1 to 254 (never 0 or 255).
void DrawDataKey(std::uint8_t* Key) {
  std::uint8_t pool[64];
  std::size_t filled = 0;
  while (filled < DataKeySize) {
    SecureRandom(pool, sizeof pool);
    for (std::uint8_t b : pool) {
      if (b >= 254) continue;  // rejection keeps the 254 values equally likely
      Key[filled++] = std::uint8_t(b + 1);
      if (filled == DataKeySize) break;
    }
  }
  WipeMemory(pool, sizeof pool);
}

void Seal(std::uint8_t* Field, std::size_t Size, const std::string& Key) {
  TCipher_Rijndael cipher(Key);
  cipher.EncryptBuffer(Field, Field, std::int32_t(Size));
}

std::uint32_t Crc16(const std::uint8_t* Data, std::size_t Size) { return Crc16Update(0, Data, std::int32_t(Size)); }

}  // namespace

void BuildPasswordBlock(PasswordBlock& Block, const std::string& Password, const std::string& Question,
                        const std::string& Answer) {
  if (Password.size() > MaxPasswordLength)
    throw Exception("Password length should be shorter then " + std::to_string(MaxPasswordLength));
  if (Question.size() > MaxQuestionLength)
    throw Exception("Question length should be shorter then " + std::to_string(MaxQuestionLength));

  PasswordBlock block{};
  DrawDataKey(block.data() + OffSealedDataKey);
  StoreLE(block.data() + OffDataKeyCheck, Crc16(block.data() + OffSealedDataKey, DataKeySize));
  // The local copy holds the data key and the password in the clear until sealed: wiped on
  // every way out.
  auto wipe = core::OnScopeExit([&block] { WipeMemory(block.data(), block.size()); });
  Seal(block.data() + OffSealedDataKey, DataKeySize, Password);
  if (!Question.empty() && !Answer.empty()) {
    std::memcpy(block.data() + OffSealedQuestion, Question.data(), Question.size());
    std::memcpy(block.data() + OffSealedPassword, Password.data(), Password.size());
    Seal(block.data() + OffSealedQuestion, MaxQuestionLength, HintKey);
    StoreLE(block.data() + OffPasswordCheck, Crc16(block.data() + OffSealedPassword, MaxPasswordLength));
    Seal(block.data() + OffSealedPassword, MaxPasswordLength, Answer);
  }
  Block = block;
}

bool UnwrapDataKey(const PasswordBlock& Block, const std::string& Password, std::string& DataKey) {
  return UnwrapDataKey(Block, Password, DataKey, nullptr);
}

bool UnwrapDataKey(const PasswordBlock& Block, const std::string& Password, std::string& DataKey,
                   const std::function<bool(const std::string& DataKey)>& Confirm) {
  if (Password.empty()) return false;
  std::string key(DataKeySize + 1, '\0');
  // Wiped also when Confirm raises.
  auto wipe = core::OnScopeExit([&key] { WipeString(key); });
  std::memcpy(key.data(), Block.data() + OffSealedDataKey, DataKeySize);
  {
    TCipher_Rijndael cipher(Password);
    cipher.DecryptBuffer(key.data(), key.data(), std::int32_t(DataKeySize));
  }
  bool ok =
      Crc16(reinterpret_cast<const std::uint8_t*>(key.data()), DataKeySize) == LoadLE(Block.data() + OffDataKeyCheck);
  key[DataKeySize] = '\0';
  if (ok && Confirm) ok = Confirm(key);
  WipeString(DataKey);
  if (ok) DataKey = key;
  return ok;
}

std::uint32_t BlockChecksum(const void* Data, std::uint32_t Count, std::uint8_t Kind) {
  auto p = static_cast<const std::uint8_t*>(Data);
  switch (Kind) {
    case 0: {
      // The XOR of the little-endian 32-bit words. XOR keeps every byte in its place, so
      // 8-byte words in four lanes fold the page first, whatever the machine's byte
      // order, and the two halves of the result are folded last: a word at a time this
      // took a visible share of every page written and read.
      const std::size_t words = Count / 4;
      const std::size_t whole = words / 2 * 8;  // bytes in 8-byte words
      std::uint64_t lane[4] = {0, 0, 0, 0};
      std::size_t i = 0;
      for (; i + 32 <= whole; i += 32)
        for (int k = 0; k < 4; ++k) lane[k] ^= dbcommon::Load<std::uint64_t>(p + i + 8 * std::size_t(k));
      for (; i < whole; i += 8) lane[0] ^= dbcommon::Load<std::uint64_t>(p + i);
      const std::uint64_t folded = lane[0] ^ lane[1] ^ lane[2] ^ lane[3];
      std::uint8_t bytes[8];
      std::memcpy(bytes, &folded, sizeof bytes);
      std::uint32_t sum = LoadLE(bytes) ^ LoadLE(bytes + 4);
      if (words % 2 != 0) sum ^= LoadLE(p + whole);
      return sum;
    }
    case 1: {
      // Fed in pieces so a count above the 32-bit signed range is still covered.
      std::uint32_t crc = 0;
      for (std::uint32_t done = 0; done < Count;) {
        std::uint32_t n = std::min<std::uint32_t>(Count - done, 1u << 30);
        crc = Crc16Update(crc, p + done, std::int32_t(n));
        done += n;
      }
      return crc;
    }
    default: return 0;
  }
}

bool VerifyBlockChecksum(const void* Data, std::uint32_t Count, std::uint8_t Kind, std::uint32_t Expected) {
  if (Kind > 1) return true;
  return BlockChecksum(Data, Count, Kind) == Expected;
}
