// Arbitrary bytes as the registry's store file: reading must never crash nor recurse
// without bound, and what the store writes after reading must read back as itself.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/Registry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string written = core::RegistryStoreText(bytes);
  if (core::RegistryStoreText(written) != written) __builtin_trap();
  return 0;
}
