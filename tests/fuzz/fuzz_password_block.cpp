// Unsealing the data key of an untrusted password block with a password taken from
// the input: true or false, never a crash; an accepted key always has the page-key
// shape (33 bytes ending in a zero byte).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "db/common/ESFSPassword.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size < PasswordBlockSize) return 0;
  PasswordBlock block;
  std::memcpy(block.data(), Data, PasswordBlockSize);
  std::string password(reinterpret_cast<const char*>(Data + PasswordBlockSize), Size - PasswordBlockSize);
  std::string key;
  if (UnwrapDataKey(block, password, key)) {
    if (key.size() != 33 || key[32] != '\0') std::abort();
  } else if (!password.empty() && !key.empty()) {
    std::abort();
  }
  std::uint32_t kind0 = BlockChecksum(block.data(), PasswordBlockSize, 0);
  if (!VerifyBlockChecksum(block.data(), PasswordBlockSize, 0, kind0)) std::abort();
  return 0;
}
