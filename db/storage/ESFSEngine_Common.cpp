// The container's calls into the engine's common library (ciphers, password block, checksums, name
// compare), so that the container's units include none of it.
#include "db/storage/ESFSEngine_Common.h"

#include <cstring>

#include "db/common/ESFSPassword.h"
#include "db/common/ETblCipher.h"
#include "db/common/ETblEngine_Collation.h"

namespace esfscommon {

// Forwards the container's calls to the global functions and classes of the common library. The
// leading :: picks the library's function; without it the name would find the wrapper itself. No
// state is kept between calls, and a password block crosses this interface as raw bytes, so its
// type stays out of the header.
std::uint32_t BlockChecksum(const void* Data, std::uint32_t Count, std::uint8_t Kind) {
  return ::BlockChecksum(Data, Count, Kind);
}

bool VerifyBlockChecksum(const void* Data, std::uint32_t Count, std::uint8_t Kind, std::uint32_t Expected) {
  return ::VerifyBlockChecksum(Data, Count, Kind, Expected);
}

void Encrypt(const std::string& Key, void* Buffer, std::int32_t Size) {
  TCipher_Rijndael cipher(Key);
  cipher.EncryptBuffer(Buffer, Buffer, Size);
}

void Decrypt(const std::string& Key, void* Buffer, std::int32_t Size) {
  TCipher_Rijndael cipher(Key);
  cipher.DecryptBuffer(Buffer, Buffer, Size);
}

void BuildPasswordBlock(std::uint8_t* Block, const std::string& Password, const std::string& Question,
                        const std::string& Answer) {
  PasswordBlock b{};
  ::BuildPasswordBlock(b, Password, Question, Answer);
  // Block must have room for a whole PasswordBlock, since no size is passed to check against.
  std::memcpy(Block, b.data(), b.size());
}

bool UnwrapDataKey(const std::uint8_t* Block, const std::string& Password, std::string& DataKey) {
  PasswordBlock b;
  std::memcpy(b.data(), Block, b.size());
  return ::UnwrapDataKey(b, Password, DataKey);
}

int CompareNames(const char* A, const char* B) { return CompareTextCollated(A, B); }

}  // namespace esfscommon
