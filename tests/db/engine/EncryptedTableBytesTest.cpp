// The stored bytes of an encrypted table against an independent reference: each record
// and each BLOB run, read raw from the store (a folder, and an encrypted container),
// decrypted with the cipher tests' reference (AES from OpenSSL keyed with the RIPEMD-256
// of the password, the chaining C = E(P xor F), F = C xor F, a tail XORed with E(F),
// the vector starting as E(16 bytes of 255) for each record and each BLOB), gives the
// plain record, the Base64 of its CRC-32 (zlib's) in the check area beside it, and each BLOB's
// plain bytes (level 0) or a zlib stream of them (level 1).
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "db/common/ETblCipher_Hash.h"
#include "db/engine/QorTable.h"
#include "db/engine/QorTable_Database.h"
#include "tests/db/engine/DatasetTestSupport.h"
#include "tests/db/engine/EngineTestSupport.h"
#include "tests/db/engine/TableCrashLog.h"

namespace encryptedbytes_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes AesBlock(const Bytes& Key, const std::uint8_t* In, bool Encrypt) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_CipherInit_ex(ctx, EVP_aes_256_ecb(), nullptr, Key.data(), nullptr, Encrypt ? 1 : 0);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  Bytes out(32);
  int n = 0, m = 0;
  EVP_CipherUpdate(ctx, out.data(), &n, In, 16);
  EVP_CipherFinal_ex(ctx, out.data() + n, &m);
  EVP_CIPHER_CTX_free(ctx);
  out.resize(16);
  return out;
}

// The reference decryption of one stored run of bytes.
Bytes ReferenceDecrypt(const std::string& Password, const std::uint8_t* In, std::size_t Size) {
  const std::string raw = THash_RipeMD256::DigestStringAsText(Password, nullptr, 1);
  const Bytes key(raw.begin(), raw.end());
  EXPECT_EQ(key.size(), 32u);
  Bytes chain = AesBlock(key, Bytes(16, 0xFF).data(), true);
  Bytes out(Size);
  std::size_t pos = 0;
  for (; pos + 16 <= Size; pos += 16) {
    const Bytes d = AesBlock(key, In + pos, false);
    for (std::size_t i = 0; i < 16; ++i) {
      out[pos + i] = d[i] ^ chain[i];
      chain[i] ^= In[pos + i];
    }
  }
  if (pos < Size) {
    const Bytes k = AesBlock(key, chain.data(), true);
    for (std::size_t i = pos; i < Size; ++i) out[i] = In[i] ^ k[i - pos];
  }
  return out;
}

// The check text: the CRC-32 of the bytes as a little-endian word, in Base64.
std::string CrcText(const std::uint8_t* P, std::size_t N) {
  const uLong crc = crc32(crc32(0, nullptr, 0), P, uInt(N));
  const std::uint8_t le[4] = {std::uint8_t(crc), std::uint8_t(crc >> 8), std::uint8_t(crc >> 16),
                              std::uint8_t(crc >> 24)};
  unsigned char text[16] = {};
  const int n = EVP_EncodeBlock(text, le, 4);
  return std::string(reinterpret_cast<char*>(text), std::size_t(n));
}

std::string CheckArea(const std::uint8_t* Area) {
  return std::string(reinterpret_cast<const char*>(Area + 1), std::min<std::size_t>(Area[0], 12));
}

std::string Inflate(const Bytes& In, std::size_t Expected) {
  std::string out(Expected, '\0');
  uLongf size = uLongf(Expected);
  if (uncompress(reinterpret_cast<Bytef*>(out.data()), &size, In.data(), uLong(In.size())) != Z_OK) return "<no zlib>";
  out.resize(size);
  return out;
}

std::string ReadStoreFile(TQorDatabaseManager& Db, const std::string& Name) {
  TAbstractFile* f = Db.OpenFile(Name, 0, false, false, true);
  std::string bytes(std::size_t(f->GetSize()), '\0');
  if (!bytes.empty()) f->Read(bytes.data(), std::int32_t(bytes.size()));
  Db.CloseFile(f);
  return bytes;
}

std::string RowText(int N) { return "row " + std::to_string(N) + " \xC3\xA9t\xC3\xA9"; }
std::string BlobOf(int N) {
  std::string v;
  while (v.size() < std::size_t(50 + N * 613)) v += "blob " + std::to_string(N) + " of the table; ";
  return v.substr(0, std::size_t(50 + N * 613));
}

}  // namespace

TEST(EncryptedTableBytes, RecordsAndBlobsDecryptWithTheReference) {
  // The reference reads the records where the fixed-width layout puts them.
  enginetest::FixedWidthTables fixedWidth;
  const std::string password = "table pass \xE2\x82\xAC";
  for (const bool container : {false, true}) {
    for (const TCompressionLevel level : {clNone, clFastest}) {
      SCOPED_TRACE(std::string(container ? "encrypted container" : "folder") + ", level " + std::to_string(level));
      testsupport::TempDir dir;
      datasettest::Owner form;
      const std::string path = container ? dir.file("enc.mbd") : dir.path().string();
      const std::string outer = container ? "outer pass" : "";
      auto* db = new TQorDatabase(&form);
      db->SetDatabaseName(container ? "ENCBYTES" : path);
      if (container) db->SetDatabaseFileName(path);
      db->Password = outer;
      db->Open();
      const int rows = 12;
      {
        TQorTable t(&form);
        t.SetDatabaseName(db->DatabaseName);
        t.SetTableName("T");
        t.Password = password;
        t.FieldDefs().Add("Id", ftAutoInc);
        t.FieldDefs().Add("S", ftString, 24);
        t.FieldDefs().Add("N", ftInteger);
        t.FieldDefs().Add("B", ftBlob);
        t.SetEncryptedSetting(true);
        t.SetBLOBCompression(level);
        t.CreateTable();
        t.Open();
        for (int n = 0; n < rows; ++n) {
          t.Insert();
          t.FieldByName("S")->SetAsString(RowText(n));
          t.FieldByName("N")->SetAsInteger(n * 1000 + 7);
          datasettest::PutBlobValue(t, "B", BlobOf(n));
          t.Post();
        }
        t.Close();
      }
      db->Close();

      TPFSManager registry;
      TQorDatabaseManager raw(registry, path, container ? pfsContainerStore : pfsDiskStore, outer);
      raw.OpenContainer();
      TQorDataManager dm("T", &raw);
      tablecrash::Dataset client;
      client.Password = password;
      client.Encrypted = true;
      ASSERT_EQ(dm.ConnectDataset(&client), 0);
      ASSERT_EQ(dm.TableHeader.RecordCount, rows);
      const std::int32_t s = dm.InternalGetFieldNo("S", true), n = dm.InternalGetFieldNo("N", true);
      const std::int32_t b = dm.InternalGetFieldNo("B", true);
      std::vector<Bytes> plainRecords;
      for (std::int32_t r = 0; r < rows; ++r)
        plainRecords.emplace_back(dm.RecordsCache->GetRecordPtr(r), dm.RecordsCache->GetRecordPtr(r) + dm.RecordSize);
      const TaaBLOBHeadersArray headers = dm.BLOBHeaders;
      const std::int32_t blockSize = dm.BLOBFileHeader.BLOBBlockSize, blobCount = dm.BLOBFileHeader.RecordCount;
      const std::int32_t dataOffset = dm.DataOffset, recordSize = dm.RecordSize, dataSize = dm.DataSize;
      const std::int32_t crcOffset = dm.CrcOffset, sOffset = dm.FieldOffsets[std::size_t(s)],
                         nOffset = dm.FieldOffsets[std::size_t(n)];
      ASSERT_EQ(b, 2);
      dm.DisconnectDataset(&client);

      const std::string dat = ReadStoreFile(raw, "T.dat");
      const std::string bdf = ReadStoreFile(raw, "T.bdf");
      ASSERT_EQ(dat.size(), std::size_t(dataOffset) + std::size_t(rows) * std::size_t(recordSize));
      ASSERT_GE(headers.Headers.size(), std::size_t(rows));
      EXPECT_EQ(blobCount, rows);
      for (int r = 0; r < rows; ++r) {
        SCOPED_TRACE("record " + std::to_string(r));
        const auto* stored = reinterpret_cast<const std::uint8_t*>(dat.data()) + dataOffset + r * recordSize;
        // The field bytes are not stored in the clear.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(stored), std::size_t(recordSize)).find(RowText(r)),
                  std::string::npos);
        const Bytes plain = ReferenceDecrypt(password, stored, std::size_t(dataSize));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(plain.data() + sOffset)), RowText(r));
        std::int32_t value;
        std::memcpy(&value, plain.data() + nOffset, 4);
        EXPECT_EQ(value, r * 1000 + 7);
        EXPECT_TRUE(std::equal(plain.begin(), plain.end(), plainRecords[std::size_t(r)].begin()));
        // The check area stays outside the encrypted part, as the engine wrote it.
        EXPECT_EQ(CheckArea(stored + crcOffset), CrcText(plain.data(), plain.size()));

        const BLOBHeaderType& h = headers.Headers[std::size_t(r)];
        ASSERT_GT(h.PartCount, 0);
        std::string runs;
        for (const BLOBPartType& p : headers.Parts[std::size_t(r)])
          runs += bdf.substr(std::size_t(p.FirstBlock) * std::size_t(blockSize),
                             std::size_t(p.BlockCount) * std::size_t(blockSize));
        ASSERT_GE(runs.size(), std::size_t(h.StoredSize));
        const Bytes value8 =
            ReferenceDecrypt(password, reinterpret_cast<const std::uint8_t*>(runs.data()), std::size_t(h.StoredSize));
        const std::string blob =
            level == clNone ? std::string(value8.begin(), value8.end()) : Inflate(value8, std::size_t(h.DataSize));
        EXPECT_EQ(blob, BlobOf(r));
        EXPECT_EQ(h.DataSize, std::int32_t(BlobOf(r).size()));
        EXPECT_EQ(CheckArea(h.Crc), CrcText(reinterpret_cast<const std::uint8_t*>(blob.data()), blob.size()));
      }
    }
  }
}

}  // namespace encryptedbytes_test
