// The password block of a container or of a protected file inside it (a random data
// key sealed under the password, with a check value), and the page checksums.
// Pure functions over their arguments: any thread may call them. Key material in their
// local buffers is wiped before they return, also when they raise.
// On-disk format: docs/formats.md#password-block
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

// 172 bytes, little-endian:
//   0  SealedDataKey   32  the data key, encrypted under the password
//  32  SealedPassword  32  the zero-padded password, encrypted under the hint answer
//  64  DataKeyCheck     4  CRC-16 of the plain data key
//  68  PasswordCheck    4  CRC-16 of the plain zero-padded password (0 without a hint)
//  72  SealedQuestion 100  the zero-padded hint question, encrypted under HintKey
using PasswordBlock = std::array<std::uint8_t, 172>;

inline constexpr std::size_t PasswordBlockSize = 172;
inline constexpr std::size_t MaxPasswordLength = 32;
inline constexpr std::size_t MaxQuestionLength = 100;

// The fixed key of the hint question, so a question can be shown without the password.
extern const char* const HintKey;

// Fills Block for Password; the hint (question and password sealed under the answer)
// only when both Question and Answer are given. A password over 32 bytes or a question
// over 100 bytes raises Exception before Block is touched.
void BuildPasswordBlock(PasswordBlock& Block, const std::string& Password, const std::string& Question,
                        const std::string& Answer);

// Unseals the data key with Password. True when its check value matches; DataKey is
// then the 33-byte key text of the pages (32 key bytes and a zero byte). An empty
// Password gives false and leaves DataKey alone; any other failure empties it.
bool UnwrapDataKey(const PasswordBlock& Block, const std::string& Password, std::string& DataKey);

// As above, but a 16-bit check can pass by chance with a wrong password: the key is
// accepted only when Confirm also accepts it (the container decrypts and parses its
// first directory page with it).
bool UnwrapDataKey(const PasswordBlock& Block, const std::string& Password, std::string& DataKey,
                   const std::function<bool(const std::string& DataKey)>& Confirm);

// Kind 0: XOR of the whole little-endian 32-bit words; kind 1: CRC-16 (0 start);
// other kinds: 0, and every verification succeeds.
std::uint32_t BlockChecksum(const void* Data, std::uint32_t Count, std::uint8_t Kind);
bool VerifyBlockChecksum(const void* Data, std::uint32_t Count, std::uint8_t Kind, std::uint32_t Expected);
