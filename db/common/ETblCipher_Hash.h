// Hash classes: MD4, RIPEMD-256, the 16-bit-word XOR checksum and CRC-32, and the
// keyed-digest protection TMAC. A hash object holds a running digest, so it belongs to
// one thread at a time; the class infos are constants any thread may read. Only text
// formats that do not exist raise (EStringFormat, from the format layer).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "db/common/ETblCipher_Protection.h"

class THash;

// A hash "class": what a caller needs to make a new object of it.
struct THashClassInfo {
  const char* ClassName;
  std::int32_t DigestSize;
  std::shared_ptr<THash> (*New)(std::shared_ptr<TProtection> Protection);
};
using THashClass = const THashClassInfo*;

class THash : public TProtection {
public:
  using TProtection::TProtection;

  virtual THashClass Class() const = 0;
  virtual const void* SelfTestData() const { return nullptr; }
  virtual void BeginDigest();
  virtual void AddData(const void* Data, std::int32_t Size);
  virtual void EndDigest();
  virtual std::uint8_t* DigestBytes() = 0;
  virtual std::int32_t DigestSize() const = 0;

  void BeginCoding(TPAction Action) override;
  void EndCoding(TPAction Action) override;
  void ProcessBuffer(void* Buffer, std::int32_t Size, TPAction Action) override;

  // The digest of Size bytes, encoded in text format Format (-1 = Base64, 1 = raw).
  static std::string DigestBufferAsText(THashClass Class, const void* Buffer, std::int32_t Size,
                                        std::shared_ptr<TProtection> Protection, std::int32_t Format);
  static std::string DigestStringAsText(THashClass Class, const std::string& S, std::shared_ptr<TProtection> Protection,
                                        std::int32_t Format);

protected:
  // Lets a chained TMAC key the digest at its start and seal it at its end; any
  // other chained protection processes the finished digest in place.
  void ApplyProtection(bool Begin);
};

// The class-level members every concrete hash has: its class record and the digest
// helpers bound to it.
#define TAGVANE_HASH_CLASS_MEMBERS                                                                                     \
  static THashClass ClassInfo();                                                                                       \
  THashClass Class() const override { return ClassInfo(); }                                                            \
  static std::string DigestBufferAsText(const void* Buffer, std::int32_t Size,                                         \
                                        std::shared_ptr<TProtection> Protection = nullptr, std::int32_t Format = -1) { \
    return THash::DigestBufferAsText(ClassInfo(), Buffer, Size, std::move(Protection), Format);                        \
  }                                                                                                                    \
  static std::string DigestStringAsText(const std::string& S, std::shared_ptr<TProtection> Protection = nullptr,       \
                                        std::int32_t Format = -1) {                                                    \
    return THash::DigestStringAsText(ClassInfo(), S, std::move(Protection), Format);                                   \
  }

// MD4 (RFC 1320); also the buffering and padding that RIPEMD-256 shares.
class THash_MD4 : public THash {
public:
  TAGVANE_HASH_CLASS_MEMBERS
  explicit THash_MD4(std::shared_ptr<TProtection> Protection = nullptr);
  ~THash_MD4() override;

  std::string ClassName() const override { return "THash_MD4"; }
  const void* SelfTestData() const override;
  void BeginDigest() override;
  void AddData(const void* Data, std::int32_t Size) override;
  void EndDigest() override;
  std::uint8_t* DigestBytes() override { return DigestArea.data(); }
  std::int32_t DigestSize() const override { return 16; }

protected:
  virtual void TransformBlock(const std::uint8_t* Block);
  std::uint32_t StateWord(int I) const;
  void SetStateWord(int I, std::uint32_t Value);

  std::uint32_t Count = 0;  // bytes fed (32-bit: the length field's high half stays 0)
  std::array<std::uint8_t, 64> Buffer{};
  // Ten little-endian 32-bit words; the digest is their first bytes.
  std::array<std::uint8_t, 40> DigestArea{};
};

class THash_RipeMD256 : public THash_MD4 {
public:
  explicit THash_RipeMD256(std::shared_ptr<TProtection> Protection = nullptr) : THash_MD4(std::move(Protection)) {}

  TAGVANE_HASH_CLASS_MEMBERS

  std::string ClassName() const override { return "THash_RipeMD256"; }
  const void* SelfTestData() const override;
  void BeginDigest() override;
  std::int32_t DigestSize() const override { return 32; }

protected:
  void TransformBlock(const std::uint8_t* Block) override;
};

class TChecksum : public THash {
public:
  using THash::THash;
};

// XOR of 16-bit little-endian words with a 5-bit rotation between them.
class THash_XOR32 : public TChecksum {
public:
  explicit THash_XOR32(std::shared_ptr<TProtection> Protection = nullptr) : TChecksum(std::move(Protection)) {}
  ~THash_XOR32() override;

  TAGVANE_HASH_CLASS_MEMBERS

  std::string ClassName() const override { return "THash_XOR32"; }
  void BeginDigest() override;
  void AddData(const void* Data, std::int32_t Size) override;
  std::uint8_t* DigestBytes() override;
  std::int32_t DigestSize() const override { return 4; }

protected:
  std::uint32_t Register = 0;
  std::array<std::uint8_t, 4> Digest{};
};

// Standard CRC-32; the digest is the value in little-endian byte order.
class THash_CRC32 : public THash_XOR32 {
public:
  explicit THash_CRC32(std::shared_ptr<TProtection> Protection = nullptr) : THash_XOR32(std::move(Protection)) {}

  TAGVANE_HASH_CLASS_MEMBERS

  std::string ClassName() const override { return "THash_CRC32"; }
  const void* SelfTestData() const override;
  void BeginDigest() override;
  void AddData(const void* Data, std::int32_t Size) override;
  void EndDigest() override;
};

// Keys a digest with a password at its start and seals it with the MAC's own chained
// protection at its end.
class TMAC : public TProtection {
public:
  using TProtection::TProtection;
  ~TMAC() override;
  std::string ClassName() const override { return "TMAC"; }

  virtual void KeyDigest(THash& Hash);
  virtual void SealDigest(THash& Hash);

  std::string MacPassword;
};
