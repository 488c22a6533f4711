// What the container takes from the engine's common library (ciphers, the
// password block, page checksums and the collated name compare), in one place.
#pragma once

#include <cstdint>
#include <string>

namespace esfscommon {

std::uint32_t BlockChecksum(const void* Data, std::uint32_t Count, std::uint8_t Kind);
bool VerifyBlockChecksum(const void* Data, std::uint32_t Count, std::uint8_t Kind, std::uint32_t Expected);
// Rijndael over Size bytes in place, keyed with Key as the cipher's password.
void Encrypt(const std::string& Key, void* Buffer, std::int32_t Size);
void Decrypt(const std::string& Key, void* Buffer, std::int32_t Size);
void BuildPasswordBlock(std::uint8_t* Block, const std::string& Password, const std::string& Question,
                        const std::string& Answer);
bool UnwrapDataKey(const std::uint8_t* Block, const std::string& Password, std::string& DataKey);
// Case-insensitive collated order of two names.
int CompareNames(const char* A, const char* B);

}  // namespace esfscommon
