// What the table crash harness's child and the test share: the table they use, the
// record image of a row, the stand-in dataset, and the log the child writes around
// each post and flush.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "db/engine/ETblEngine.h"
#include "platform/rtl/DB.h"

namespace tablecrash {

struct Dataset : TQorDataManagerClient {
  std::string Password;
  bool Encrypted = false;
  bool ReadOnly = false;
  bool GetInMemory() const override { return false; }
  bool GetTemporaryMode() const override { return false; }
  std::string GetPassword() const override { return Password; }
  bool GetEncrypted() override { return Encrypted; }
  bool GetReadOnly() const override { return ReadOnly; }
  void SetReadOnly(bool Value) override { ReadOnly = Value; }
  std::int32_t GetRecordCountHint() const override { return 1000; }
  bool GetCacheEnabled() const override { return true; }
  void DoBuildIndexesProgress(bool, bool, std::int32_t) override {}
};

inline void CreateCrashTable(TQorDatabaseManager& Db, const std::string& Name, const std::string& Password) {
  TQorDataManager dm(Name, &Db);
  dm.EncryptionOn = !Password.empty();
  dm.Password = Password;
  TFieldDefs fields;
  fields.Add("RowNo", ftAutoInc);
  fields.Add("Num", ftInteger);
  fields.Add("Text", ftString, 12);
  fields.Add("Data", ftBlob);
  TIndexDefs indexes;
  indexes.Add("ByNum", "Num", TIndexOptions{});
  indexes.Add("ByText", "Text", TIndexOptions{ixDescending});
  dm.CreateTable(fields, indexes, false, 1000);
}

// A row's text follows from its number, so a torn record shows.
inline std::string TextOf(std::int32_t Num) { return "t" + std::to_string(Num % 1000003); }

// The BLOB field's number and the value a row carries there, which follows from its
// number too (empty for some): a value from another version or a torn one shows.
inline constexpr std::int32_t DataField = 2;
// The number whose BLOB is empty: a row of it needs no BLOB write.
inline constexpr std::int32_t EmptyBlobNum = -1000;
inline std::string BlobOf(std::int32_t Num) {
  const std::size_t size = std::size_t((Num + 1000) * 37 % 2600);
  std::string v;
  const std::string unit = TextOf(Num) + ":";
  while (v.size() < size) v += unit + char('A' + (v.size() / unit.size()) % 26);
  v.resize(size);
  return v;
}

inline std::vector<std::uint8_t> RowImage(const TQorDataManager& Dm, std::uint32_t RowId, std::int32_t Num) {
  std::vector<std::uint8_t> r(std::size_t(Dm.RecordSize), 0);
  std::memcpy(r.data() + Dm.FieldOffsets[0], &Num, 4);
  const std::string text = TextOf(Num);
  std::memcpy(r.data() + Dm.FieldOffsets[1], text.data(), text.size());
  std::memcpy(r.data() + Dm.DataSize, &RowId, 4);
  return r;
}

// One logged step: 'A' add (Id, Num), 'M' modify (Id, Num), 'D' delete (Id), 'F' flush.
struct Step {
  char Kind = 0;
  std::uint32_t Id = 0;
  std::int32_t Num = 0;
  std::string Line(char Tag) const {
    std::ostringstream s;
    s << Tag << ' ' << Kind << ' ' << Id << ' ' << Num << '\n';
    return s.str();
  }
  void Apply(std::map<std::uint32_t, std::int32_t>& Rows) const {
    if (Kind == 'A' || Kind == 'M') Rows[Id] = Num;
    if (Kind == 'D') Rows.erase(Id);
  }
};

// The steps that returned, the one under way ("B" without "E"; Kind 0 when none), and
// the number of steps done when the last flush returned.
struct Log {
  std::vector<Step> Done;
  Step Pending;
  std::size_t LastFlush = 0;

  static Log Read(const std::string& Text) {
    Log l;
    std::istringstream s(Text);
    std::string line;
    while (std::getline(s, line)) {
      std::istringstream ls(line);
      char tag = 0;
      Step st;
      if (!(ls >> tag >> st.Kind >> st.Id >> st.Num)) continue;  // a line cut by the kill
      if (tag == 'B') {
        l.Pending = st;
      } else if (tag == 'E' && l.Pending.Kind) {
        l.Done.push_back(l.Pending);
        if (st.Kind == 'F') l.LastFlush = l.Done.size();
        l.Pending = Step();
      }
    }
    return l;
  }
};

}  // namespace tablecrash
