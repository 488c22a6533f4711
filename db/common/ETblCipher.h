// The block cipher base (key set-up from a text password, initialisation vector,
// chaining modes) and Rijndael (AES), the cipher of container pages, records and BLOBs.
//
// A cipher keeps the chain's feedback between calls, so an object belongs to one thread
// at a time; make one per thread (they are cheap next to the pages they code). Misuse
// raises ECipherException with its code; the class list is guarded by its own lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/common/ETblCipher_Hash.h"
#include "db/common/ETblCipher_Protection.h"

// CipherError: 3 a cipher used before its key was set.
class ECipherException : public Exception {
public:
  ECipherException(std::string Message, std::int32_t Code) : Exception(std::move(Message)), CipherError(Code) {}

  std::int32_t CipherError;
};

[[noreturn]] void RaiseCipherError(std::int32_t Code, const std::string& Message);

// The hash that turns a text key into key bytes, unless a cipher is told otherwise.
extern THashClass DefaultKeyHashClass;

class TCipher : public TProtection {
public:
  // Ready to code when Password is not empty (the key is the digest of its bytes).
  explicit TCipher(const std::string& Password, std::shared_ptr<TProtection> Protection = nullptr);
  ~TCipher() override;

  std::string ClassName() const override { return "TCipher"; }
  static void GetSizes(std::int32_t& BlockSize, std::int32_t& KeySize, std::int32_t& UserSize);

  // Key set-up from a text key: key = digest of its bytes, vector = IVector or the
  // encryption of an all-255 block.
  void InitKey(const std::string& Key, const void* IVector);
  // Key set-up from Size raw bytes (a longer key is cut to KeySize).
  virtual void Init(const void* Key, std::int32_t Size, const void* IVector);

  // Size bytes of any length; Source and Dest may be the same buffer. The chain goes
  // on from the current feedback. Raises ECipherException 3 without a key.
  void EncryptBuffer(const void* Source, void* Dest, std::int32_t Size);
  void DecryptBuffer(const void* Source, void* Dest, std::int32_t Size);

  std::shared_ptr<THash> GetKeyHash();

  virtual void SetStateFlag(int Index, bool Value);
  virtual void FinishKeySetup(const void* IVector);
  virtual const void* SelfTestData() const { return nullptr; }
  virtual void EncryptBlock(void* Block);
  virtual void DecryptBlock(void* Block);
  virtual void ResetChain();
  virtual void WipeState();

  void BeginCoding(TPAction Action) override;
  void EndCoding(TPAction Action) override;
  void ProcessBuffer(void* Buffer, std::int32_t Size, TPAction Action) override;

  std::uint8_t Mode = 0;  // chaining mode 0 to 7
  THashClass KeyHashClass = nullptr;
  std::int32_t KeySize = 0, BlockSize = 0, UserSize = 0;
  std::uint32_t StateFlags = 0;  // bit 0: key from text; bit 1: initialised

  const std::vector<std::uint8_t>& InitVector() const { return FInitVector; }
  const std::vector<std::uint8_t>& Feedback() const { return FFeedback; }

protected:
  // For descendants: sizes come from the class, the key is set by the descendant's
  // constructor (so its own Init runs).
  TCipher(std::shared_ptr<TProtection> Protection, std::int32_t BlockSize, std::int32_t KeySize, std::int32_t UserSize);
  void StartKeySetup(std::int32_t& Size);
  bool Initialized() const { return StateFlags & 2; }
  void CheckInitialized() const;
  void TreatFeedback(TPAction Action);
  std::uint8_t* UserData() { return reinterpret_cast<std::uint8_t*>(FUserData.data()); }

  std::shared_ptr<THash> KeyHash;
  std::vector<std::uint8_t> Scratch, FInitVector, FFeedback;
  std::vector<std::uint32_t> FUserData;  // UserSize bytes, word aligned
};

// AES (FIPS-197) with 10, 12 or 14 rounds by key length; the system's keys are 32
// bytes, so AES-256.
class TCipher_Rijndael : public TCipher {
public:
  explicit TCipher_Rijndael(const std::string& Password, std::shared_ptr<TProtection> Protection = nullptr);

  std::string ClassName() const override { return "TCipher_Rijndael"; }
  static void GetSizes(std::int32_t& BlockSize, std::int32_t& KeySize, std::int32_t& UserSize);
  const void* SelfTestData() const override;
  void Init(const void* Key, std::int32_t Size, const void* IVector) override;
  void EncryptBlock(void* Block) override;
  void DecryptBlock(void* Block) override;

  std::int32_t Rounds = 0;
};

// The registered cipher classes: lines "Name=Description", each with its class.
struct TCipherClassInfo {
  const char* ClassName;
  std::unique_ptr<TCipher> (*New)(const std::string& Password, std::shared_ptr<TProtection> Protection);
};
using TCipherClass = const TCipherClassInfo*;
TCipherClass CipherClass_Rijndael();

struct TCipherClassList {
  std::vector<std::string> Lines;
  std::vector<TCipherClass> Classes;
  int Count() const { return int(Lines.size()); }
};

// Registers (or renames) a class; an empty Name is made from the class name
// ("TCipher_Rijndael" lists as "Rijndael"). False only for a null class. Any thread.
bool AddCipherClass(TCipherClass CipherClass, const std::string& Name, const std::string& Description);
// The list holds Rijndael from the first call. The reference stays valid for the
// program's life; read it while no thread registers another class.
const TCipherClassList& GetCipherClassList();
