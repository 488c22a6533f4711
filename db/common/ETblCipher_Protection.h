// The base of every cipher and hash (a shareable object that may chain to another
// one and processes data under an action), the CRC routines and the buffer scrambler.
// The CRC routines are pure (any thread). A protection chain belongs to one thread at a
// time; a chain that would loop back to itself raises EProtection.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/rtl/SysUtils.h"

// What a protection does with the data it is given. Only 0 to 7 can be enabled.
using TPAction = std::uint8_t;
inline constexpr TPAction actEncode = 0;
inline constexpr TPAction actDecode = 1;
inline constexpr TPAction actDigestProtect = 2;  // a finished digest, processed in place
inline constexpr TPAction actCalculate = 3;  // data is read, nothing is written
inline constexpr TPAction actWipe = 4;  // state is scrambled

using TPActions = std::uint8_t;  // bit n set = action n enabled

class EProtection : public Exception {
public:
  using Exception::Exception;
};

// Shared (reference-counted) through std::shared_ptr: a chained protection lives as
// long as the last protection that chains to it.
class TProtection {
public:
  explicit TProtection(std::shared_ptr<TProtection> Protection = nullptr);
  virtual ~TProtection();
  TProtection(const TProtection&) = delete;
  TProtection& operator=(const TProtection&) = delete;

  virtual std::string ClassName() const { return "TProtection"; }

  virtual void BeginCoding(TPAction Action);
  virtual void EndCoding(TPAction Action);
  // Processes Size bytes in place.
  virtual void ProcessBuffer(void* Buffer, std::int32_t Size, TPAction Action);
  // Processes the bytes of S; for decoding S is text in Format and the result the raw
  // bytes, otherwise S is raw and the result text in Format (see EncodeToFormat).
  virtual std::string ProcessString(const std::string& S, TPAction Action, std::int32_t Format);
  // BeginCoding, ProcessBuffer, EndCoding (the last also when processing raises).
  virtual std::int32_t ProcessWholeBuffer(void* Buffer, std::int32_t Size, TPAction Action);

  const std::shared_ptr<TProtection>& GetProtection() const { return Protection; }
  // Raises EProtection when Value's chain already reaches this object.
  void SetProtection(std::shared_ptr<TProtection> Value);

  TPActions ActionMask = 31;  // actions 0 to 4

protected:
  bool ActionEnabled(TPAction Action) const { return Action < 8 && (ActionMask >> Action) & 1; }

  std::shared_ptr<TProtection> Protection;  // the chained protection, or none
};

// CRC-16 with the reflected polynomial A001 and CRC-32 with EDB88320, table driven,
// no inversion (the caller supplies start value and final complement). A null Data or
// a Len <= 0 returns CRC unchanged.
std::uint32_t Crc16Update(std::uint32_t CRC, const void* Data, std::int32_t Len);
std::uint32_t Crc32Update(std::uint32_t CRC, const void* Data, std::int32_t Len);

// Overwrites the buffer with a stream of a seeded linear congruential generator mixed
// with the old bytes; returns the final seed.
std::uint32_t ScrambleBuffer(std::uint32_t Seed, void* Buffer, std::int32_t Len);
// Milliseconds of the UTC day mixed with a high-resolution counter.
std::uint32_t TimeSeed();

// Dest[i] := A[i] xor B[i]; any of them may coincide.
void XorBlocks(const void* A, const void* B, std::int32_t Count, void* Dest);
// 0 when equal, else the difference of the first unequal bytes (A minus B, unsigned).
std::int32_t CompareBytes(const void* A, const void* B, std::int32_t Count);

// Overwrites memory in a way the compiler may not drop (key material).
void WipeMemory(void* Buffer, std::size_t Size);
void WipeString(std::string& S);
