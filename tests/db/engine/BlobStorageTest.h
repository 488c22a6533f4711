// A table with BLOB fields for the BLOB storage tests: a text field, a Blob, a Memo
// and a Graphic, in a folder (journalled flushes) or the memory store.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "db/engine/ETblEngine.h"
#include "platform/rtl/DB.h"
#include "tests/support/TestSupport.h"

namespace blobtest {

// Creates a small table with the chosen BLOB compression, block size and password, then opens it
// through a data manager so that tests can write, read and delete BLOB values. The dataset client
// answers the engine's questions on password, caching and read-only state while it is connected.
// Record calls go to the one current data manager, so the table must be open when they are made.
struct BlobDataset : TQorDataManagerClient {
  std::string Password;
  bool ReadOnly = false;
  bool GetInMemory() const override { return false; }
  bool GetTemporaryMode() const override { return false; }
  std::string GetPassword() const override { return Password; }
  bool GetEncrypted() override { return !Password.empty(); }
  bool GetReadOnly() const override { return ReadOnly; }
  void SetReadOnly(bool Value) override { ReadOnly = Value; }
  std::int32_t GetRecordCountHint() const override { return 1000; }
  bool GetCacheEnabled() const override { return true; }
  void DoBuildIndexesProgress(bool, bool, std::int32_t) override {}
};

// Field numbers of the BLOB fields (the row identity is not a field header).
inline constexpr std::int32_t BlobFieldNos[] = {1, 2, 3};
// These follow the order in which the constructor adds the fields, with Title as 0; reordering the
// fields there means changing these too.
inline constexpr std::int32_t CoverField = 1, NotesField = 2, PictureField = 3;

class BlobTable {
public:
  BlobTable(bool Memory, std::uint8_t Level, const std::string& Password, std::int32_t BlockSize,
            const std::string& Name = "tracks")
      : Name_(Name), Password_(Password) {
    const std::string path = Memory ? "MEMORY" : dir_.path().string();
    db_ = std::make_unique<TQorDatabaseManager>(registry_, path, Memory ? pfsMemoryStore : pfsDiskStore);
    db_->OpenContainer();
    // This manager only creates the table, so the settings go on it before CreateTable; Open makes
    // another for the actual work.
    TQorDataManager dm(Name_, db_.get());
    dm.EncryptionOn = !Password.empty();
    dm.Password = Password;
    dm.RequestedBLOBCompression = Level;
    dm.RequestedBLOBBlockSize = BlockSize;
    TFieldDefs fields;
    fields.Add("Title", ftString, 20);
    fields.Add("Cover", ftBlob);
    fields.Add("Notes", ftMemo);
    fields.Add("Picture", ftGraphic);
    dm.CreateTable(fields, TIndexDefs{}, true, 1000);
    Open();
  }
  ~BlobTable() { Close(); }

  void Open() {
    dm_ = std::make_unique<TQorDataManager>(Name_, db_.get());
    // With no password the client still holds "none", so its GetEncrypted answers true even for a
    // table created unencrypted.
    ds_.Password = Password_.empty() ? "none" : Password_;
    const std::int32_t result = dm_->ConnectDataset(&ds_);
    if (result != 0) throw Exception("open result " + std::to_string(result));
  }
  void Close() {
    // A second Close, or one after a failed connect, skips the disconnect.
    if (dm_ && dm_->Opened) dm_->DisconnectDataset(&ds_);
    dm_.reset();
  }
  void Reopen() {
    Close();
    Open();
  }

  // Adds a record with its BLOB record; returns its number.
  std::int32_t Add(const std::string& Title = "t") {
    std::vector<std::uint8_t> r(std::size_t(dm_->RecordSize), 0);
    // A title over 20 bytes is cut; a shorter one leaves the field's zeros behind it.
    std::memcpy(r.data() + dm_->FieldOffsets[0], Title.data(), std::min<std::size_t>(Title.size(), 20));
    const std::int32_t id = dm_->TableHeader.LastAutoInc + 1;
    // The row identity goes right after the field data, as 4 bytes.
    std::memcpy(r.data() + dm_->DataSize, &id, 4);
    dm_->aaAddRecord(r.data(), 0);
    dm_->aaAddBLOBRecord();
    // Record numbers start at 0: a count of 3 after the add returns 2.
    return dm_->TableHeader.RecordCount - 1;
  }
  void Delete(std::int32_t RecNo) {
    dm_->aaDeleteRecord(0, RecNo);
    dm_->aaDeleteBLOBRecord(RecNo);
  }
  void Write(std::int32_t FieldNo, std::int32_t RecNo, const std::string& Value) {
    TStringStream s(Value);
    dm_->WriteBLOBValue(&s, FieldNo, RecNo);
  }
  std::string Read(std::int32_t FieldNo, std::int32_t RecNo) {
    // Starting with text shows up a read that leaves the stream untouched: it returns "stale", not
    // an empty value.
    TStringStream s("stale");
    dm_->ReadBLOBValue(&s, FieldNo, RecNo);
    return s.DataString();
  }

  // The reference does not outlive Close or Reopen, which destroy this manager.
  TQorDataManager& Dm() { return *dm_; }
  TQorDatabaseManager& Db() { return *db_; }
  std::string File(const std::string& Ext) const { return dir_.file(Name_ + Ext); }

private:
  // Members are destroyed in reverse order, so the managers go before the registry and folder they
  // were given.
  testsupport::TempDir dir_;
  TPFSManager registry_;
  std::unique_ptr<TQorDatabaseManager> db_;
  std::unique_ptr<TQorDataManager> dm_;
  BlobDataset ds_;
  std::string Name_, Password_;
};

}  // namespace blobtest
