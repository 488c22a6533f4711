// Index order against SQLite: random tables of every indexable type (NULLs, ties,
// negatives, row ids with bit 31, dates near day 1, NaN, case variants, UTF-8 and UTF-16
// text) and indexes with mixed directions and case flags. After builds, random writes
// and deletes, and a reopen, each index's records must follow ORDER BY in SQLite, whose
// text collations call our collation (ties in any order: the dense ranks SQLite gives
// must not fall along the index).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <random>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "db/common/ETblEngine_Collation.h"
#include "db/engine/ETblEngine.h"
#include "db/engine/QorTable_DatabaseManager.h"
#include "db/storage/ETblFileManage.h"
#include "db/engine/QorTable_Utils.h"
#include "platform/core/Locale.h"
#include "platform/core/ScopeGuard.h"
#include "tests/db/engine/TableCrashLog.h"
#include "tests/support/TestSupport.h"

namespace {

struct OracleField {
  const char* Name;
  TFieldType Type;
  std::int32_t Size;
};

const OracleField OracleFields[] = {{"S", ftString, 60},  {"I", ftInteger, 0},  {"H", ftSmallint, 0},
                                    {"L", ftLargeint, 0}, {"W", ftWord, 0},     {"B", ftBoolean, 0},
                                    {"F", ftFloat, 0},    {"C", ftCurrency, 0}, {"D", ftDate, 0},
                                    {"T", ftTime, 0},     {"M", ftDateTime, 0}, {"U", ftWideString, 8}};

struct OracleIndex {
  const char* Name;
  const char* Fields;
  const char* Desc;
  const char* CaseIns;
};

const OracleIndex OracleIndexes[] = {
    {"ix_s", "S", "", ""},       {"ix_s_ci_desc", "S", "S", "S"}, {"ix_u_ci", "U", "", "U"},
    {"ix_u_desc", "U", "U", ""}, {"ix_num", "I;H;L", "H", ""},    {"ix_w_b_f", "W,B,F", "W;F", ""},
    {"ix_c_d", "C;D", "D", ""},  {"ix_t_m", "T;M", "T", ""},      {"ix_mix", "B;S;U;RowNo", "S", "S;U"}};

int SqlStrCollation(void*, int La, const void* A, int Lb, const void* B) {
  return CompareStrCollated(std::string_view(static_cast<const char*>(A), std::size_t(La)),
                            std::string_view(static_cast<const char*>(B), std::size_t(Lb)));
}
int SqlTextCollation(void*, int La, const void* A, int Lb, const void* B) {
  return CompareTextCollated(std::string_view(static_cast<const char*>(A), std::size_t(La)),
                             std::string_view(static_cast<const char*>(B), std::size_t(Lb)));
}
template <DWORD Flags>
int SqlWideCollation(void*, int La, const void* A, int Lb, const void* B) {
  const std::u16string a(static_cast<const char16_t*>(A), std::size_t(La) / 2);
  const std::u16string b(static_cast<const char16_t*>(B), std::size_t(Lb) / 2);
  return CompareStringW(LOCALE_USER_DEFAULT, SORT_STRINGSORT | Flags, a, b) - 2;
}

// A table of rows as values; each becomes a record image and an SQLite row.
struct OracleRow {
  std::uint32_t Id = 0;
  bool Null[12] = {};
  std::string S;
  std::u16string U;
  std::int64_t Int[12] = {};  // integer fields by position
  double Real[12] = {};  // F, C, M
};

class IndexOracle {
public:
  IndexOracle() {
    sqlite3_open(":memory:", &db_);
    sqlite3_create_collation(db_, "TVSTR", SQLITE_UTF8, nullptr, SqlStrCollation);
    sqlite3_create_collation(db_, "TVTEXT", SQLITE_UTF8, nullptr, SqlTextCollation);
    sqlite3_create_collation(db_, "TVWIDE", SQLITE_UTF16LE, nullptr, SqlWideCollation<0>);
    sqlite3_create_collation(db_, "TVWIDECI", SQLITE_UTF16LE, nullptr, SqlWideCollation<NORM_IGNORECASE>);
    std::string ddl = "CREATE TABLE r(id INTEGER";
    for (const OracleField& f : OracleFields) ddl += std::string(", ") + f.Name + "_k INTEGER, " + f.Name + "_v";
    Exec(ddl + ")");
  }
  ~IndexOracle() { sqlite3_close(db_); }
  IndexOracle(const IndexOracle&) = delete;
  IndexOracle& operator=(const IndexOracle&) = delete;

  void Exec(const std::string& Sql) {
    char* err = nullptr;
    ASSERT_EQ(sqlite3_exec(db_, Sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "") << " in " << Sql;
  }

  // Puts the rows the table holds into SQLite, replacing what was there.
  void Load(const std::vector<OracleRow>& Rows) {
    Exec("DELETE FROM r");
    std::string sql = "INSERT INTO r VALUES(?";
    for (std::size_t i = 0; i < std::size(OracleFields); ++i) sql += ",?,?";
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db_, (sql + ")").c_str(), -1, &st, nullptr), SQLITE_OK);
    for (const OracleRow& r : Rows) {
      sqlite3_reset(st);
      sqlite3_bind_int64(st, 1, r.Id);
      for (std::size_t f = 0; f < std::size(OracleFields); ++f) {
        const int k = int(2 + 2 * f);
        const TFieldType t = OracleFields[f].Type;
        const bool isReal = t == ftFloat || t == ftCurrency || t == ftDateTime;
        if (r.Null[f]) {
          sqlite3_bind_int(st, k, 0);
          sqlite3_bind_null(st, k + 1);
        } else if (isReal && std::isnan(r.Real[f])) {
          sqlite3_bind_int(st, k, 1);
          sqlite3_bind_null(st, k + 1);
        } else {
          sqlite3_bind_int(st, k, 2);
          if (t == ftString) sqlite3_bind_text(st, k + 1, r.S.c_str(), -1, SQLITE_TRANSIENT);
          else if (t == ftWideString) sqlite3_bind_text16(st, k + 1, r.U.data(), int(r.U.size() * 2), SQLITE_TRANSIENT);
          else if (t == ftDateTime)
            sqlite3_bind_double(st, k + 1, std::round(r.Real[f]));  // kept to whole milliseconds
          else if (isReal) sqlite3_bind_double(st, k + 1, r.Real[f]);
          else if (t == ftDate)
            sqlite3_bind_int64(st, k + 1, std::max<std::int64_t>(r.Int[f], 1));  // day 1 is the first date
          else if (t == ftBoolean) sqlite3_bind_int64(st, k + 1, r.Int[f] != 0);
          else sqlite3_bind_int64(st, k + 1, r.Int[f]);
        }
      }
      ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
    }
    sqlite3_finalize(st);
  }

  // Row id -> dense rank of its key in ORDER BY for index Ix.
  std::map<std::uint32_t, std::int64_t> Ranks(const OracleIndex& Ix) {
    TStringList fields, desc, ci;
    SplitFieldList(Ix.Fields, fields);
    SplitFieldList(Ix.Desc, desc);
    SplitFieldList(Ix.CaseIns, ci);
    std::string order;
    for (int i = 0; i < fields.GetCount(); ++i) {
      const std::string f = fields.Strings(i);
      const std::string dir = desc.IndexOf(f) >= 0 ? " DESC" : "";
      if (!order.empty()) order += ", ";
      if (f == "RowNo") {
        order += "id";  // the row identity is always ascending
        continue;
      }
      std::string coll;
      if (f == "S") coll = ci.IndexOf(f) >= 0 ? " COLLATE TVTEXT" : " COLLATE TVSTR";
      if (f == "U") coll = ci.IndexOf(f) >= 0 ? " COLLATE TVWIDECI" : " COLLATE TVWIDE";
      order += f + "_k" + dir + ", " + f + "_v" + coll + dir;
    }
    std::map<std::uint32_t, std::int64_t> out;
    sqlite3_stmt* st = nullptr;
    const std::string sql = "SELECT id, DENSE_RANK() OVER (ORDER BY " + order + ") FROM r";
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
    while (sqlite3_step(st) == SQLITE_ROW)
      out[std::uint32_t(sqlite3_column_int64(st, 0))] = sqlite3_column_int64(st, 1);
    sqlite3_finalize(st);
    return out;
  }

private:
  sqlite3* db_ = nullptr;
};

// Texts with word marks, case and accent variants, scripts, bytes that are no UTF-8,
// and long runs in common, for the index key tests.
const std::vector<std::string>& MarkedTexts() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> t = {
        "",          "a",        "A",         "co-op",    "coop",         "co'op",    "Co-Op",
        "coop-",     "-coop",    "-",         "'",        "a b",          "ab",       "aB",
        "1",         "10",       "9",         "\xC3\xA4", "\xC3\x84",     "\xFF",     "a\xC3",
        "I",         "i",        "\xC4\xB1",  "\xC4\xB0", "\xE4\xB8\xAD", "\xD0\x96", "\xD0\xB6",
        "e\xCC\x81", "\xC3\xA9", "Artist 12", "Artist 2", "Album 12-3",   "Album 123"};
    const std::string stem = "The Very Long Name Of An Artist Who Shares It ";
    for (const char* tail : {"a", "B", "b", "-b", "\xC3\xA4", "", "1", "10"}) t.push_back(stem + tail);
    return t;
  }();
  return texts;
}

OracleRow RandomOracleRow(std::mt19937_64& Rng, std::uint32_t Id, const std::vector<std::string>* Texts = nullptr) {
  static const char* const texts[] = {"",
                                      "a",
                                      "A",
                                      "ab",
                                      "AB",
                                      "aB",
                                      "b",
                                      "Zed",
                                      "zed",
                                      "z",
                                      "-1",
                                      "10",
                                      "9",
                                      "\xC3\xA9t\xC3\xA9",
                                      "\xC3\x89T\xC3\x89",
                                      "e",
                                      "E",
                                      "\xC3\xBC",
                                      "u"};
  static const std::u16string wides[] = {u"",       u"a", u"A",      u"ab",     u"AB",     u"b", u"\u00e9",
                                         u"\u00c9", u"e", u"\u0416", u"\u0436", u"\u4e2d", u"z", u"Z"};
  OracleRow r;
  r.Id = Id;
  for (std::size_t f = 0; f < std::size(OracleFields); ++f) {
    r.Null[f] = Rng() % 7 == 0;
    const std::int64_t small = std::int64_t(Rng() % 7) - 3;  // ties and negatives
    switch (OracleFields[f].Type) {
      case ftString: r.S = Texts ? (*Texts)[Rng() % Texts->size()] : texts[Rng() % std::size(texts)]; break;
      case ftWideString: r.U = wides[Rng() % std::size(wides)]; break;
      case ftInteger: r.Int[f] = Rng() % 3 ? small : std::int64_t(std::int32_t(Rng())); break;
      case ftSmallint: r.Int[f] = Rng() % 3 ? small : std::int64_t(std::int16_t(Rng())); break;
      case ftLargeint: r.Int[f] = Rng() % 3 ? small : std::int64_t(Rng()); break;
      case ftWord: r.Int[f] = std::int64_t(Rng() % 3 ? std::uint64_t(small + 3) : std::uint16_t(Rng())); break;
      case ftBoolean: r.Int[f] = std::int64_t(Rng() % 2); break;
      case ftDate: r.Int[f] = std::int64_t(Rng() % 5) - 2; break;  // around day 1
      case ftTime: r.Int[f] = Rng() % 2 ? small : std::int64_t(Rng() % 86400000); break;
      case ftFloat:
      case ftCurrency:
      case ftDateTime: {
        const int pick = int(Rng() % 6);
        r.Real[f] = pick == 0 ? std::numeric_limits<double>::quiet_NaN()
            : pick == 1       ? -0.0
            : pick == 2       ? double(small) + 0.25
            : pick == 3       ? double(small) * 1e300
                              : double(std::int64_t(Rng() % 2000000) - 1000000) / 7.0;
        if (OracleFields[f].Type == ftDateTime && pick == 3) r.Real[f] = double(small) * 1e12;
        break;
      }
      default: break;
    }
  }
  return r;
}

std::vector<std::uint8_t> OracleImage(const TQorDataManager& Dm, const OracleRow& R) {
  std::vector<std::uint8_t> img(std::size_t(Dm.RecordSize), 0);
  for (std::size_t f = 0; f < std::size(OracleFields); ++f) {
    std::uint8_t* p = img.data() + Dm.FieldOffsets[f];
    SetNullFlag(img.data() + Dm.NullFlagsOffset, std::int32_t(f), R.Null[f]);
    if (R.Null[f]) continue;
    switch (OracleFields[f].Type) {
      case ftString: std::memcpy(p, R.S.data(), R.S.size()); break;
      case ftWideString:
        for (std::size_t i = 0; i < R.U.size(); ++i) {
          p[2 * i] = std::uint8_t(R.U[i]);
          p[2 * i + 1] = std::uint8_t(R.U[i] >> 8);
        }
        break;
      case ftSmallint:
      case ftWord: std::memcpy(p, &R.Int[f], 2); break;
      case ftBoolean: p[0] = std::uint8_t(R.Int[f]); break;
      case ftLargeint: std::memcpy(p, &R.Int[f], 8); break;
      case ftFloat:
      case ftCurrency:
      case ftDateTime: std::memcpy(p, &R.Real[f], 8); break;
      default: {
        const std::int32_t v = std::int32_t(R.Int[f]);
        std::memcpy(p, &v, 4);
      }
    }
  }
  std::memcpy(img.data() + Dm.DataSize, &R.Id, 4);
  return img;
}

// Every index of Dm (built first where it is not) lists the records Rows (by physical
// record number) in the order SQLite's ORDER BY gives them.
void CheckFollowsOracle(IndexOracle& Oracle, const std::vector<OracleRow>& Rows, TQorDataManager& Dm,
                        const std::string& When) {
  Oracle.Load(Rows);
  for (const OracleIndex& ix : OracleIndexes) {
    const std::int32_t i = Dm.IndexOfName(ix.Name);
    ASSERT_GE(i, 0) << ix.Name;
    if (!Dm.IndexBuilt[std::size_t(i)]) Dm.BuildIndex(i, 0);
    const std::map<std::uint32_t, std::int64_t> ranks = Oracle.Ranks(ix);
    const TaaIntArray& a = *Dm.IndexArrays[std::size_t(i)];
    ASSERT_EQ(a.Count, std::int32_t(Rows.size())) << ix.Name << " " << When;
    std::set<std::int32_t> seen;
    std::int64_t last = 0;
    for (std::int32_t k = 0; k < a.Count; ++k) {
      const std::int32_t r = a.Items[std::size_t(k)];
      ASSERT_TRUE(r >= 0 && r < std::int32_t(Rows.size()) && seen.insert(r).second) << ix.Name << " " << When;
      const std::int64_t rank = ranks.at(Rows[std::size_t(r)].Id);
      ASSERT_GE(rank, last) << ix.Name << " " << When << ": position " << k << ", row id " << Rows[std::size_t(r)].Id;
      last = rank;
    }
  }
}

struct OracleTableDataset : tablecrash::Dataset {};

// Table "o" of the oracle's fields and a row identity, no index yet, in Db's store.
void CreateOracleTable(TQorDatabaseManager& Db) {
  TQorDataManager dm("o", &Db);
  TFieldDefs fields;
  fields.Add("RowNo", ftAutoInc);
  for (const OracleField& f : OracleFields) fields.Add(f.Name, f.Type, f.Size);
  dm.CreateTable(fields, TIndexDefs{}, false, 1000);
}

// A folder store holding table "o", the rows written to it (by physical record number) and
// the oracle they are checked against.
struct OracleFolder {
  testsupport::TempDir Dir;
  TPFSManager Registry;
  TQorDatabaseManager Db{Registry, Dir.path().string(), pfsDiskStore};
  IndexOracle Oracle;
  std::vector<OracleRow> Rows;
  std::uint32_t NextId = 1;
  tablecrash::Dataset Ds;
  OracleFolder() { CreateOracleTable(Db); }
  // Count random rows appended through Dm.
  void Add(TQorDataManager& Dm, std::mt19937_64& Rng, int Count) {
    for (int n = 0; n < Count; ++n) {
      Rows.push_back(RandomOracleRow(Rng, NextId++));
      Dm.aaAddRecord(OracleImage(Dm, Rows.back()).data(), 0);
    }
  }
};

}  // namespace

TEST(IndexOrderOracle, EveryIndexFollowsSqliteOrderBy) {
  testsupport::TempDir dir;
  TPFSManager registry;
  TQorDatabaseManager db(registry, dir.path().string(), pfsDiskStore);
  CreateOracleTable(db);
  IndexOracle oracle;
  std::mt19937_64 rng(77);
  std::vector<OracleRow> rows;  // by physical record number
  std::uint32_t nextId = 0x7FFFFFF0u;  // row ids cross bit 31
  auto check = [&](TQorDataManager& Dm, const std::string& When) { CheckFollowsOracle(oracle, rows, Dm, When); };
  tablecrash::Dataset ds;
  {
    TQorDataManager dm("o", &db);
    ASSERT_EQ(dm.ConnectDataset(&ds), 0);
    for (int n = 0; n < 300; ++n) {
      rows.push_back(RandomOracleRow(rng, nextId++));
      const std::vector<std::uint8_t> img = OracleImage(dm, rows.back());
      dm.aaAddRecord(img.data(), 0);
    }
    for (const OracleIndex& ix : OracleIndexes) dm.AddIndex(ix.Name, ix.Fields, 0, ix.Desc, ix.CaseIns, false);
    check(dm, "after the builds");
    if (HasFatalFailure()) return;
    for (int n = 0; n < 400; ++n) {
      const int kind = int(rng() % 3);
      const std::int32_t count = std::int32_t(rows.size());
      if (kind == 0 || count < 10) {
        rows.push_back(RandomOracleRow(rng, nextId++));
        const std::vector<std::uint8_t> img = OracleImage(dm, rows.back());
        dm.aaAddRecord(img.data(), 0);
      } else if (kind == 1) {
        const std::int32_t r = std::int32_t(rng() % std::uint64_t(count));
        rows[std::size_t(r)] = RandomOracleRow(rng, rows[std::size_t(r)].Id);
        const std::vector<std::uint8_t> img = OracleImage(dm, rows[std::size_t(r)]);
        dm.aaModifyRecord(img.data(), 0, r);
      } else {
        const std::int32_t r = std::int32_t(rng() % std::uint64_t(count));
        dm.aaDeleteRecord(0, r);
        rows[std::size_t(r)] = rows.back();
        rows.pop_back();
      }
    }
    check(dm, "after writes and deletes");
    if (HasFatalFailure()) return;
    dm.DisconnectDataset(&ds);
  }
  TQorDataManager dm("o", &db);
  ASSERT_EQ(dm.ConnectDataset(&ds), 0);
  check(dm, "after a reopen");
  dm.DisconnectDataset(&ds);
}

// A save after writes hashes and writes only the blocks past the entries nothing changed
// since the array was read or saved: whatever the writes (appends, changed keys that move
// entries, deletes), the file it leaves holds what a save into an empty file writes, and
// a reopen gives every index in SQLite's order.
TEST(IndexOrderOracle, ASaveAfterAnyWritesLeavesWhatAWholeSaveWrites) {
  OracleFolder f;
  std::vector<OracleRow>& rows = f.Rows;
  std::mt19937_64 rng(79);
  auto bytes = [](TAbstractFile& F) {
    std::vector<std::uint8_t> b(std::size_t(F.GetSize()));
    F.SetPosition(0);
    F.ReadBuffer(b.data(), std::int32_t(b.size()));
    return b;
  };
  // Enough rows for several blocks of entries per array.
  constexpr int Rows = 3 * TQorIndexArrays::IndexHashBlock;
  {
    TQorDataManager dm("o", &f.Db);
    ASSERT_EQ(dm.ConnectDataset(&f.Ds), 0);
    f.Add(dm, rng, Rows);
    for (const OracleIndex& ix : OracleIndexes) dm.AddIndex(ix.Name, ix.Fields, 0, ix.Desc, ix.CaseIns, false);
    // Unique: its writes are made at once, not merged later, and a delete writes the
    // place of the record moved into the hole, anywhere in the array.
    dm.AddIndex("ux_s_rowno", "S;RowNo", std::uint8_t(1u << ixUnique), "", "", false);
    dm.DisconnectDataset(&f.Ds);
  }
  const char* kinds[] = {"appends", "changed keys", "deletes", "all three"};
  // Rounds of many writes, and of one: one write leaves most of each array unchanged.
  for (int round = 0; round < 24; ++round) {
    const int kind = round % 4, writes = round % 8 < 4 ? 40 : 1;
    SCOPED_TRACE(std::string(kinds[kind]) + ", round " + std::to_string(round));
    TQorDataManager dm("o", &f.Db);
    ASSERT_EQ(dm.ConnectDataset(&f.Ds), 0);
    // Read as a statement does before it writes: the arrays are marked as the file's.
    for (std::size_t i = 0; i < dm.IndexHeaders.size(); ++i) ASSERT_TRUE(dm.IndexArrays[i]);
    for (int n = 0; n < writes; ++n) {
      const int op = kind == 3 ? int(rng() % 3) : kind;
      const std::int32_t r = std::int32_t(rng() % rows.size());
      if (op == 0) {
        f.Add(dm, rng, 1);
      } else if (op == 1) {
        rows[std::size_t(r)] = RandomOracleRow(rng, rows[std::size_t(r)].Id);
        dm.aaModifyRecord(OracleImage(dm, rows[std::size_t(r)]).data(), 0, r);
      } else {
        dm.aaDeleteRecord(0, r);
        rows[std::size_t(r)] = rows.back();
        rows.pop_back();
      }
    }
    dm.SaveIndexes();
    const std::vector<std::uint8_t> saved = bytes(*dm.IdxFile);
    TAbstractFile* const real = dm.IdxFile;
    TMemoryFile whole(nullptr, "whole.idx", false, false);
    whole.Open(true);
    dm.IdxFile = &whole;
    dm.SaveIndexes();
    dm.IdxFile = real;
    // The room past each array's entries holds whatever earlier saves left there: the
    // entries, the blocks' hashes and the seal are compared (the seal names the room
    // and the records; the file header the arrays).
    const std::vector<std::uint8_t> w = bytes(whole);
    ASSERT_EQ(saved.size(), w.size());
    auto le32 = [](const std::vector<std::uint8_t>& B, std::size_t At) {
      return std::uint32_t(B[At]) | std::uint32_t(B[At + 1]) << 8 | std::uint32_t(B[At + 2]) << 16 |
          std::uint32_t(B[At + 3]) << 24;
    };
    constexpr std::size_t Seal = 24;
    const std::size_t arrays = le32(w, 4), room = le32(w, w.size() - Seal + 8), records = le32(w, w.size() - Seal + 12);
    ASSERT_EQ(records, rows.size());
    const std::size_t tail =
        arrays * ((records + TQorIndexArrays::IndexHashBlock - 1) / TQorIndexArrays::IndexHashBlock) * 8 + Seal;
    const std::size_t start = w.size() - tail - arrays * room * 4;
    auto part = [](const std::vector<std::uint8_t>& B, std::size_t From, std::size_t Size) {
      return std::vector<std::uint8_t>(B.begin() + std::ptrdiff_t(From), B.begin() + std::ptrdiff_t(From + Size));
    };
    EXPECT_TRUE(part(saved, 0, start) == part(w, 0, start)) << "the head";
    EXPECT_TRUE(part(saved, w.size() - tail, tail) == part(w, w.size() - tail, tail)) << "the hashes and the seal";
    for (std::size_t n = 0; n < arrays; ++n)
      EXPECT_TRUE(part(saved, start + n * room * 4, records * 4) == part(w, start + n * room * 4, records * 4))
          << "array " << n;
    dm.DisconnectDataset(&f.Ds);
  }
  TQorDataManager dm("o", &f.Db);
  ASSERT_EQ(dm.ConnectDataset(&f.Ds), 0);
  CheckFollowsOracle(f.Oracle, rows, dm, "after the rounds");
  dm.DisconnectDataset(&f.Ds);
}

// A closed table's index arrays are kept by its store for the next open, and taken again
// only while the index file holds them: when another manager of the same folder (as a
// second program would) changes keys in between, or adds and deletes rows, the next open
// reads the file's arrays, and every index still follows SQLite's order.
TEST(IndexOrderOracle, ArraysKeptAtACloseServeTheNextOpenOnlyWhileTheFileHoldsThem) {
  OracleFolder f;
  TQorDatabaseManager& mine = f.Db;
  TQorDatabaseManager other(f.Registry, f.Dir.path().string(), pfsDiskStore);
  std::vector<OracleRow>& rows = f.Rows;
  std::mt19937_64 rng(78);
  {
    TQorDataManager dm("o", &mine);
    ASSERT_EQ(dm.ConnectDataset(&f.Ds), 0);
    f.Add(dm, rng, 600);
    for (const OracleIndex& ix : OracleIndexes) dm.AddIndex(ix.Name, ix.Fields, 0, ix.Desc, ix.CaseIns, false);
    dm.DisconnectDataset(&f.Ds);
  }
  const std::size_t kept = mine.KeptIndexArrays().KeptBytes();
  EXPECT_GE(kept, std::size(OracleIndexes) * rows.size() * 4);
  // Another writer between two opens: none, keys changed (as many rows as before), rows
  // added and deleted.
  const char* rounds[] = {"nobody else wrote", "keys changed", "rows added and deleted"};
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(rounds[round]);
    if (round > 0) {
      TQorDataManager dm("o", &other);
      ASSERT_EQ(dm.ConnectDataset(&f.Ds), 0);
      for (int n = 0; n < 80; ++n) {
        const std::int32_t r = std::int32_t(rng() % rows.size());
        if (round == 1) {
          rows[std::size_t(r)] = RandomOracleRow(rng, rows[std::size_t(r)].Id);
          dm.aaModifyRecord(OracleImage(dm, rows[std::size_t(r)]).data(), 0, r);
        } else if (n % 2 == 0) {
          f.Add(dm, rng, 1);
        } else {
          dm.aaDeleteRecord(0, r);
          rows[std::size_t(r)] = rows.back();
          rows.pop_back();
        }
      }
      dm.DisconnectDataset(&f.Ds);
    }
    TQorDataManager dm("o", &mine);
    ASSERT_EQ(dm.ConnectDataset(&f.Ds), 0);
    CheckFollowsOracle(f.Oracle, rows, dm, rounds[round]);
    if (HasFatalFailure()) return;
    // Every array asked for (the row identity's too): each kept one was taken, and used
    // only if it matched.
    for (std::size_t i = 0; i < dm.IndexHeaders.size(); ++i) ASSERT_TRUE(dm.IndexArrays[i]);
    EXPECT_EQ(mine.KeptIndexArrays().KeptBytes(), 0u);
    dm.DisconnectDataset(&f.Ds);
    EXPECT_GE(mine.KeptIndexArrays().KeptBytes(), std::size(OracleIndexes) * rows.size() * 4);
  }
}

namespace {

// Indexes of the key cache tests: the oracle's, and text-first ones over more fields.
const OracleIndex KeyCacheIndexes[] = {{"ix_s_ci", "S", "", "S"},
                                       {"ix_s_i", "S;I", "I", ""},
                                       {"ix_s_desc_m", "S;M;RowNo", "S;M", ""},
                                       {"ix_rowno_s", "RowNo;S", "", ""}};

std::vector<const OracleIndex*> AllKeyCacheIndexes() {
  std::vector<const OracleIndex*> out;
  for (const OracleIndex& ix : OracleIndexes) out.push_back(&ix);
  for (const OracleIndex& ix : KeyCacheIndexes) out.push_back(&ix);
  return out;
}

// A table of the oracle's fields with every key cache index, open through Ds.
struct KeyCacheTable {
  testsupport::TempDir Dir;
  TPFSManager Registry;
  TQorDatabaseManager Db{Registry, Dir.path().string(), pfsDiskStore};
  tablecrash::Dataset Ds;
  std::unique_ptr<TQorDataManager> Dm;
  KeyCacheTable() {
    {
      TQorDataManager dm("k", &Db);
      TFieldDefs fields;
      fields.Add("RowNo", ftAutoInc);
      for (const OracleField& f : OracleFields) fields.Add(f.Name, f.Type, f.Size);
      dm.CreateTable(fields, TIndexDefs{}, false, 1000);
    }
    Dm = std::make_unique<TQorDataManager>("k", &Db);
    EXPECT_EQ(Dm->ConnectDataset(&Ds), 0);
    for (const OracleIndex* ix : AllKeyCacheIndexes())
      Dm->AddIndex(ix->Name, ix->Fields, 0, ix->Desc, ix->CaseIns, false);
  }
  ~KeyCacheTable() {
    if (Dm->Opened) Dm->DisconnectDataset(&Ds);
  }
};

// Restores the collation of the user's locale, which the other tests expect.
struct CollationRestore {
  ~CollationRestore() { InitCollation(); }
};

int SignOf(int V) { return (V > 0) - (V < 0); }

}  // namespace

// For every ordered pair of records: keys that decide must give the record compare's
// order, whole keys always decide, and keys decide most pairs of every index whose
// first field has a key.
TEST(IndexKeyCache, KeysDecideAsTheRecordCompare) {
  KeyCacheTable t;
  CollationRestore restore;
  std::mt19937_64 rng(5150);
  std::vector<std::vector<std::uint8_t>> images;
  for (std::uint32_t id = 0; id < 140; ++id)
    images.push_back(OracleImage(*t.Dm, RandomOracleRow(rng, id * 977u + 0x7FFFFF00u, &MarkedTexts())));
  for (LCID locale : {LCID(0x0409), LCID(1055)}) {
    InitCollation(locale);
    for (const OracleIndex* ix : AllKeyCacheIndexes()) {
      const std::int32_t i = t.Dm->IndexOfName(ix->Name);
      ASSERT_GE(i, 0);
      const IndexHeaderType& index = t.Dm->IndexHeaders[std::size_t(i)];
      const bool cached = TIndexKeyCache::CanCache(*t.Dm, index);
      // Only the two indexes led by a wide text have no keys.
      ASSERT_EQ(cached, std::string(ix->Fields).substr(0, 1) != "U") << ix->Name;
      if (!cached) continue;
      std::vector<std::array<std::uint8_t, TIndexKeyCache::SlotSize>> keys(images.size());
      std::string scratch;
      TTextKeyMemo texts;
      for (std::size_t r = 0; r < images.size(); ++r)
        TIndexKeyCache::MakeKey(*t.Dm, index, images[r].data(), keys[r].data(), scratch, texts);
      std::size_t differing = 0, decidedDiffering = 0;
      for (std::size_t a = 0; a < images.size(); ++a)
        for (std::size_t b = 0; b < images.size(); ++b) {
          bool decided = false;
          const int byKeys = TIndexKeyCache::Compare(keys[a].data(), keys[b].data(), decided);
          const int byRecords = SignOf(t.Dm->CompareKeys(index, images[a].data(), images[b].data()));
          if (decided) {
            ASSERT_EQ(byKeys, byRecords) << ix->Name << " " << a << " " << b << " locale " << locale;
          }
          if (keys[a][0] == TIndexKeyCache::Whole && keys[b][0] == TIndexKeyCache::Whole) {
            ASSERT_TRUE(decided) << ix->Name << " " << a << " " << b;
          }
          if (byRecords != 0) ++differing;
          if (byRecords != 0 && decided) ++decidedDiffering;
        }
      EXPECT_GT(decidedDiffering * 10, differing * 7) << ix->Name << " locale " << locale;
    }
  }
}

// Thousands of random writes through the data manager, each index checked against the
// record compare after every step; with reopens, and another manager changing keys
// while the table is closed here.
TEST(IndexKeyCache, IndexesStayInOrderThroughWritesReopensAndAnotherManager) {
  KeyCacheTable t;
  std::mt19937_64 rng(2718);
  std::vector<OracleRow> rows;
  std::uint32_t nextId = 1;
  const std::vector<const OracleIndex*> indexes = AllKeyCacheIndexes();
  auto check = [&](TQorDataManager& Dm, int Step) {
    for (const OracleIndex* ix : indexes) {
      const std::int32_t i = Dm.IndexOfName(ix->Name);
      if (!Dm.IndexBuilt[std::size_t(i)]) Dm.BuildIndex(i, 0);
      const TaaIntArray& a = *Dm.IndexArrays[std::size_t(i)];
      ASSERT_EQ(a.Count, std::int32_t(rows.size())) << ix->Name << " step " << Step;
      for (std::int32_t k = 1; k < a.Count; ++k)
        ASSERT_LE(
            Dm.CompareKeys(Dm.IndexHeaders[std::size_t(i)], Dm.RecordsCache->GetRecordPtr(a.Items[std::size_t(k - 1)]),
                           Dm.RecordsCache->GetRecordPtr(a.Items[std::size_t(k)])),
            0)
            << ix->Name << " step " << Step << " position " << k;
    }
  };
  auto write = [&](TQorDataManager& Dm) {
    const std::int32_t count = std::int32_t(rows.size());
    const int kind = count < 40 ? 0 : count > 160 ? 2 : int(rng() % 3);
    const std::int32_t r = count ? std::int32_t(rng() % std::uint64_t(count)) : 0;
    if (kind == 0) {
      rows.push_back(RandomOracleRow(rng, nextId++, &MarkedTexts()));
      Dm.aaAddRecord(OracleImage(Dm, rows.back()).data(), 0);
    } else if (kind == 1) {
      rows[std::size_t(r)] = RandomOracleRow(rng, rows[std::size_t(r)].Id, &MarkedTexts());
      Dm.aaModifyRecord(OracleImage(Dm, rows[std::size_t(r)]).data(), 0, r);
    } else {
      Dm.aaDeleteRecord(0, r);
      rows[std::size_t(r)] = rows.back();
      rows.pop_back();
    }
  };
  for (int step = 0; step < 2400; ++step) {
    write(*t.Dm);
    check(*t.Dm, step);
    if (HasFatalFailure()) return;
    if (step % 400 == 399) {
      t.Dm->DisconnectDataset(&t.Ds);
      if (step % 800 == 799) {
        // Another manager edits keys, the record count staying the same.
        TQorDataManager other("k", &t.Db);
        tablecrash::Dataset ds;
        ASSERT_EQ(other.ConnectDataset(&ds), 0);
        for (int n = 0; n < 40; ++n) {
          const std::int32_t r = std::int32_t(rng() % rows.size());
          rows[std::size_t(r)] = RandomOracleRow(rng, rows[std::size_t(r)].Id, &MarkedTexts());
          other.aaModifyRecord(OracleImage(other, rows[std::size_t(r)]).data(), 0, r);
        }
        other.DisconnectDataset(&ds);
      }
      ASSERT_EQ(t.Dm->ConnectDataset(&t.Ds), 0);
      check(*t.Dm, step);
      if (HasFatalFailure()) return;
    }
  }
  // The searches since the last reopen went through the keys of the text-led and
  // number-led indexes.
  for (int step = 0; step < 20; ++step) write(*t.Dm);
  check(*t.Dm, 2400);
  for (const char* name : {"ix_s", "ix_num", "ix_s_ci"}) {
    const std::int32_t i = t.Dm->IndexOfName(name);
    ASSERT_LT(std::size_t(i), t.Dm->KeyCaches.size()) << name;
    EXPECT_TRUE(t.Dm->KeyCaches[std::size_t(i)].InUse()) << name;
  }
}

// Stale keys must never be used: after another manager rewrote every key while the
// table was closed here, after edits and after deletes, a search for each record's
// own image must land on that record (keys are unique: reversed, they mislead).
TEST(IndexKeyCache, SearchesAfterChangesFindEveryRecord) {
  struct Case {
    const char* Name;
    int Change;  // 0 another manager while closed, 1 edits, 2 deletes
  };
  for (const Case& c : {Case{"another manager", 0}, Case{"edits", 1}, Case{"deletes", 2}}) {
    KeyCacheTable t;
    const std::int32_t ix = t.Dm->IndexOfName("ix_s_i");
    constexpr int Count = 64;
    auto rowOf = [&](std::uint32_t Id, int Key) {
      OracleRow r;
      r.Id = Id;
      char text[16];
      std::snprintf(text, sizeof text, "key %03d", Key);
      r.S = text;
      return r;
    };
    for (int k = 0; k < Count; ++k) t.Dm->aaAddRecord(OracleImage(*t.Dm, rowOf(std::uint32_t(k + 1), k)).data(), ix);
    auto expectFound = [&](TQorDataManager& Dm) {
      const std::int32_t n = Dm.TableHeader.RecordCount;
      const TaaIntArray& a = *Dm.IndexArrays[std::size_t(ix)];
      for (std::int32_t p = 0; p < n; ++p) {
        const std::int32_t rec = a.Items[std::size_t(p)];
        const std::vector<std::uint8_t> image(Dm.RecordsCache->GetRecordPtr(rec),
                                              Dm.RecordsCache->GetRecordPtr(rec) + Dm.RecordSize);
        ASSERT_EQ(Dm.FindInsertPosition(ix, image.data(), n), p) << c.Name << " record " << rec;
      }
    };
    expectFound(*t.Dm);  // fills every slot
    if (c.Change == 0) {
      t.Dm->DisconnectDataset(&t.Ds);
      TQorDataManager other("k", &t.Db);
      tablecrash::Dataset ds;
      ASSERT_EQ(other.ConnectDataset(&ds), 0);
      for (int k = 0; k < Count; ++k)
        other.aaModifyRecord(OracleImage(other, rowOf(std::uint32_t(k + 1), Count - 1 - k)).data(), ix, k);
      other.DisconnectDataset(&ds);
      ASSERT_EQ(t.Dm->ConnectDataset(&t.Ds), 0);
    } else if (c.Change == 1) {
      for (int k = 0; k < Count; ++k)
        t.Dm->aaModifyRecord(OracleImage(*t.Dm, rowOf(std::uint32_t(k + 1), Count - 1 - k)).data(), ix, k);
    } else {
      for (int k = 0; k < Count / 2; ++k) t.Dm->aaDeleteRecord(ix, k);
    }
    expectFound(*t.Dm);
  }
}

// Texts' keys from memory are the collation's own, in both case modes, past the memory's
// limits (kept texts dropped, long texts not kept) and after the collation changes.
TEST(IndexKeyCache, TextKeysFromMemoryAreTheCollationsKeys) {
  CollationRestore restore;
  TTextKeyMemo memo;
  auto expectKeys = [&](const std::vector<std::string>& Texts, const char* When) {
    for (int pass = 0; pass < 2; ++pass)
      for (const std::string& text : Texts)
        for (bool ignoreCase : {false, true}) {
          std::string expected = "x", got = "x";
          ASSERT_TRUE(AppendCollatedSortKey(text, ignoreCase, expected));
          ASSERT_TRUE(memo.Append(text, ignoreCase, got));
          ASSERT_EQ(got, expected) << text << " " << ignoreCase << " pass " << pass << " " << When;
        }
  };
  // The marked texts stay in memory from one collation to the next ("I" and "i" differ).
  InitCollation(0x0409);
  expectKeys(MarkedTexts(), "English");
  InitCollation(1055);
  expectKeys(MarkedTexts(), "Turkish");
  std::vector<std::string> many;
  for (int i = 0; i < 9000; ++i) many.push_back("Track " + std::to_string(i * 7919 % 100000) + (i % 3 ? "-x" : "'s"));
  many.push_back(std::string(300, 'a') + "b");
  many.push_back(std::string(300, 'a') + "B");
  expectKeys(many, "past the limits");
}

namespace {

// A text of Count copies of Unit.
std::string Times(const std::string& Unit, int Count) {
  std::string out;
  for (int i = 0; i < Count; ++i) out += Unit;
  return out;
}

// Texts as STRING(255) holds them: long runs in common that end differently (past any
// fixed prefix a key could keep), by one character, in case, in a word mark, in a
// non-ASCII letter; one the start of another; 255 characters of 2, 3 and 4 bytes.
std::vector<std::string> LongKeyTexts() {
  std::vector<std::string> t = {"", "a", "A", "ab", "a-b", "b", "\xC3\xA4", "co-op", "coop", "co'op"};
  const std::string words = Times("The Very Long Name Of An Artist ", 7);  // 224 characters
  const std::string accents = Times("\xC3\xA9", 250);
  const std::string han = Times("\xE4\xB8\xAD", 250);
  const std::string clef = Times("\xF0\x9D\x84\x9E", 250);  // four bytes each, outside the BMP
  for (const std::string& stem : {words, accents, han, clef})
    for (const char* tail : {"", "a", "A", "b", "-b", "b-", "\xC3\xA4", "\xC3\x84", "10", "9", "a b", "ab"})
      t.push_back(stem + tail);
  t.push_back(Times("a", 255));
  t.push_back(Times("a", 254) + "b");
  t.push_back(Times("A", 255));
  t.push_back(Times("\xF0\x9D\x84\x9E", 255));
  return t;
}

std::u16string LongWide(const std::string& Ascii, char16_t Tail) {
  std::u16string w(Ascii.begin(), Ascii.end());
  if (Tail) w += Tail;
  return w;
}

struct LongKeyRow {
  std::uint32_t Id = 0;
  std::optional<std::string> S, T;
  std::optional<std::u16string> U;
  std::int32_t I = 0;
};

}  // namespace

// Indexes built over keys of mixed lengths: long texts that part only at their ends,
// texts that start others, two text fields whose bytes run on into each other, NULLs,
// descending and case-blind fields, wide texts: every index's records follow ORDER BY
// in SQLite, whose text collations call our collation, in two locales.
TEST(IndexOrderOracle, LongAndMixedKeysFollowSqliteOrderBy) {
  CollationRestore restore;
  const std::vector<std::string> texts = LongKeyTexts();
  const std::vector<std::u16string> wides = {u"",
                                             u"a",
                                             u"A",
                                             LongWide(Times("x", 100), 0),
                                             LongWide(Times("x", 100), u'a'),
                                             LongWide(Times("x", 100), u'\u00e9'),
                                             LongWide(Times("x", 100), u'E'),
                                             LongWide(Times("x", 120), u'b')};
  struct Case {
    const char* Name;
    const char* Fields;
    const char* Desc;
    const char* CaseIns;
    const char* OrderBy;  // SQLite's, with the row identity last where the index has it
  };
  const Case cases[] = {
      {"s", "S", "", "", "s IS NULL DESC, s COLLATE TVSTR"},
      {"s_desc", "S", "S", "", "s IS NULL, s COLLATE TVSTR DESC"},
      {"s_ci", "S", "", "S", "s IS NULL DESC, s COLLATE TVTEXT"},
      {"s_ci_desc_id", "S;RowNo", "S", "S", "s IS NULL, s COLLATE TVTEXT DESC, id"},
      {"s_t", "S;T", "", "", "s IS NULL DESC, s COLLATE TVSTR, t IS NULL DESC, t COLLATE TVSTR"},
      {"t_s_desc", "T;S", "S", "T", "t IS NULL DESC, t COLLATE TVTEXT, s IS NULL, s COLLATE TVSTR DESC"},
      {"i_s_id", "I;S;RowNo", "I", "", "i DESC, s IS NULL DESC, s COLLATE TVSTR, id"},
      {"u_s", "U;S", "U", "", "u IS NULL, u COLLATE TVWIDE DESC, s IS NULL DESC, s COLLATE TVSTR"},
  };
  testsupport::TempDir dir;
  TPFSManager registry;
  TQorDatabaseManager db(registry, dir.path().string(), pfsDiskStore);
  {
    TQorDataManager dm("w", &db);
    TFieldDefs fields;
    fields.Add("RowNo", ftAutoInc);
    fields.Add("S", ftString, 255);
    fields.Add("T", ftString, 255);
    fields.Add("U", ftWideString, 255);
    fields.Add("I", ftInteger);
    dm.CreateTable(fields, TIndexDefs{}, false, 1000);
  }
  std::mt19937_64 rng(4242);
  std::vector<LongKeyRow> rows;
  for (std::uint32_t id = 1; id <= 400; ++id) {
    LongKeyRow r;
    r.Id = id;
    if (rng() % 9) r.S = texts[rng() % texts.size()];
    // T is often the rest of a text S starts: "a" + "b..." against "ab" + "...".
    if (rng() % 9) r.T = rng() % 2 ? texts[rng() % texts.size()] : std::string(texts[rng() % 10]).substr(0, 1);
    if (rng() % 9) r.U = wides[rng() % wides.size()];
    r.I = std::int32_t(rng() % 5) - 2;
    rows.push_back(r);
  }
  sqlite3* lite = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &lite), SQLITE_OK);
  const auto closeLite = core::OnScopeExit([&] { sqlite3_close(lite); });
  sqlite3_create_collation(lite, "TVSTR", SQLITE_UTF8, nullptr, SqlStrCollation);
  sqlite3_create_collation(lite, "TVTEXT", SQLITE_UTF8, nullptr, SqlTextCollation);
  sqlite3_create_collation(lite, "TVWIDE", SQLITE_UTF16LE, nullptr, SqlWideCollation<0>);
  ASSERT_EQ(
      sqlite3_exec(lite, "CREATE TABLE w(id INTEGER, s TEXT, t TEXT, u TEXT, i INTEGER)", nullptr, nullptr, nullptr),
      SQLITE_OK);
  sqlite3_stmt* insert = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(lite, "INSERT INTO w VALUES(?,?,?,?,?)", -1, &insert, nullptr), SQLITE_OK);
  for (const LongKeyRow& r : rows) {
    sqlite3_reset(insert);
    sqlite3_bind_int64(insert, 1, r.Id);
    for (int k = 0; k < 2; ++k) {
      const std::optional<std::string>& v = k == 0 ? r.S : r.T;
      if (v) sqlite3_bind_text(insert, 2 + k, v->c_str(), int(v->size()), SQLITE_TRANSIENT);
      else sqlite3_bind_null(insert, 2 + k);
    }
    if (r.U) sqlite3_bind_text16(insert, 4, r.U->data(), int(r.U->size() * 2), SQLITE_TRANSIENT);
    else sqlite3_bind_null(insert, 4);
    sqlite3_bind_int64(insert, 5, r.I);
    ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
  }
  sqlite3_finalize(insert);

  tablecrash::Dataset ds;
  TQorDataManager dm("w", &db);
  ASSERT_EQ(dm.ConnectDataset(&ds), 0);
  for (const LongKeyRow& r : rows) {
    std::vector<std::uint8_t> img(std::size_t(dm.RecordSize), 0);
    auto text = [&](std::int32_t F, const std::optional<std::string>& V) {
      SetNullFlag(img.data() + dm.NullFlagsOffset, F, !V);
      if (V) std::memcpy(img.data() + dm.FieldOffsets[std::size_t(F)], V->data(), V->size());
    };
    text(0, r.S);
    text(1, r.T);
    SetNullFlag(img.data() + dm.NullFlagsOffset, 2, !r.U);
    if (r.U)
      for (std::size_t i = 0; i < r.U->size(); ++i) {
        img[std::size_t(dm.FieldOffsets[2]) + 2 * i] = std::uint8_t((*r.U)[i]);
        img[std::size_t(dm.FieldOffsets[2]) + 2 * i + 1] = std::uint8_t((*r.U)[i] >> 8);
      }
    SetNullFlag(img.data() + dm.NullFlagsOffset, 3, false);
    std::memcpy(img.data() + dm.FieldOffsets[3], &r.I, 4);
    std::memcpy(img.data() + dm.DataSize, &r.Id, 4);
    dm.aaAddRecord(img.data(), 0);
  }
  for (const Case& c : cases) dm.AddIndex(c.Name, c.Fields, 0, c.Desc, c.CaseIns, true);
  for (LCID locale : {LCID(0x0409), LCID(1055)}) {
    InitCollation(locale);
    for (const Case& c : cases) {
      const std::int32_t i = dm.IndexOfName(c.Name);
      ASSERT_GE(i, 0) << c.Name;
      dm.UnbuildIndex(std::size_t(i));
      dm.BuildIndex(i, 0);
      std::map<std::uint32_t, std::int64_t> ranks;
      sqlite3_stmt* st = nullptr;
      const std::string sql = std::string("SELECT id, DENSE_RANK() OVER (ORDER BY ") + c.OrderBy + ") FROM w";
      ASSERT_EQ(sqlite3_prepare_v2(lite, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(lite);
      while (sqlite3_step(st) == SQLITE_ROW)
        ranks[std::uint32_t(sqlite3_column_int64(st, 0))] = sqlite3_column_int64(st, 1);
      sqlite3_finalize(st);
      const TaaIntArray& a = *dm.IndexArrays[std::size_t(i)];
      ASSERT_EQ(a.Count, std::int32_t(rows.size())) << c.Name;
      std::set<std::int32_t> seen;
      std::int64_t last = 0;
      for (std::int32_t k = 0; k < a.Count; ++k) {
        const std::int32_t r = a.Items[std::size_t(k)];
        ASSERT_TRUE(r >= 0 && r < std::int32_t(rows.size()) && seen.insert(r).second) << c.Name;
        const std::int64_t rank = ranks.at(rows[std::size_t(r)].Id);
        // Equal keys share a rank: ties may come in any order, nothing else may.
        ASSERT_GE(rank, last) << c.Name << " locale " << locale << ": position " << k << ", row id "
                              << rows[std::size_t(r)].Id;
        last = rank;
      }
      // The ranks are not all one: the order was really checked.
      EXPECT_GT(last, std::int64_t(rows.size() / 8)) << c.Name;
    }
  }
  dm.DisconnectDataset(&ds);
}
