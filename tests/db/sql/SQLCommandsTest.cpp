// The SQL commands run through TQorQuery on a folder database: the schema scripts,
// table and index definitions, INSERT, UPDATE and DELETE with their counts, and the
// single-table SELECT cursor.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <utility>

#include "db/common/ETblExcept.h"
#include "db/engine/ETblCompress.h"
#include "db/sql/ETblRelationalAlgebra.h"
#include "db/sql/ETblSQLProcessor.h"
#include "tests/db/sql/SqlTestSupport.h"
#include "tests/support/ExceptionText.h"
#include "tests/support/TestSupport.h"

using sqltest::ErrorOf;
using sqltest::NativeOf;
using sqltest::SqlDb;
using Rows = std::vector<std::string>;

namespace sqlcommandstest {

std::string Script(const std::string& Name) {
  return testsupport::ReadAll(testsupport::DataDir() / ".." / ".." / "app" / "data" / Name);
}

std::string FieldsOf(SqlDb& S, const std::string& Table) {
  std::unique_ptr<TQorDataset> d(S.Db.Dataset(Table));
  d->Open();
  std::string out;
  for (int i = 0; i < d->FieldDefs().Count(); ++i) {
    const TFieldDef* f = d->FieldDefs().Items(i);
    out += (i ? " " : "") + f->Name + ":" + std::to_string(int(f->DataType));
    if (f->Size) out += "(" + std::to_string(f->Size) + ")";
  }
  return out;
}

// "name=fields[/primary][/unique][ desc=..][ nocase=..]" of the table's own indexes.
std::string IndexesOf(SqlDb& S, const std::string& Table) {
  std::unique_ptr<TQorDataset> d(S.Db.Dataset(Table));
  d->Open();
  d->RefreshIndexDefsFromTable();
  std::vector<std::string> out;
  for (int i = 0; i < d->IndexDefs().Count(); ++i) {
    const TIndexDef* x = d->IndexDefs().Items(i);
    if (x->Name[0] == '@') continue;
    std::string name = x->Name.rfind("PK_", 0) == 0 ? "PK" : x->Name;
    std::string s = name + "=" + x->Fields;
    if (x->Options.Contains(ixPrimary)) s += "/primary";
    if (x->Options.Contains(ixUnique)) s += "/unique";
    if (!x->DescFields.empty()) s += " desc=" + x->DescFields;
    if (!x->CaseInsFields.empty()) s += " nocase=" + x->CaseInsFields;
    out.push_back(s);
  }
  std::sort(out.begin(), out.end());
  std::string joined;
  for (auto& s : out) joined += (joined.empty() ? "" : "; ") + s;
  return joined;
}

bool HasAutoIndex(SqlDb& S, const std::string& Table, const std::string& Field) {
  std::unique_ptr<TQorDataset> d(S.Db.Dataset(Table));
  d->Open();
  d->RefreshIndexDefsFromTable();
  for (int i = 0; i < d->IndexDefs().Count(); ++i)
    if (SameText(d->IndexDefs().Items(i)->Name, "@" + Field)) return true;
  return false;
}

TEST(SQLCommands, SchemaScriptsMakeTheirTables) {
  SqlDb s;
  s.Exec(Script("qor_database.sql"));
  s.Exec(Script("track_cfg.sql"));
  EXPECT_EQ(FieldsOf(s, "ADMIN"), "vkDB:3 vkTB:3 vkDS:1(255)");
  EXPECT_EQ(FieldsOf(s, "ALBUMS"), "ID_ARTIST:3 ALB_NAME:1(255) ALB_YEAR:3 ALB_MONTH:3 ALB_DAY:3 ID:14");
  EXPECT_EQ(FieldsOf(s, "LYRICS"), "ID_ARTIST:3 ID_ALBUM:3 ID_TRACK:3 LYR_TEXT:16 LYR_DESCR:1(255) ID:14");
  EXPECT_EQ(FieldsOf(s, "COMMENTS"),
            "ID_ARTIST:3 ID_ALBUM:3 ID_TRACK:3 COM_LNG:1(3) COM_CODE:3 COM_TEXT:16 COM_DESCR:1(255) ID:14");
  EXPECT_EQ(FieldsOf(s, "IMAGES"), "ID_ARTIST:3 ID_ALBUM:3 ID_TRACK:3 IMG_DATA:15 IMG_INFO:1(255) ID:14");
  for (const char* t : {"ARTISTS", "TRACKS", "LINKS"}) EXPECT_NE(FieldsOf(s, t).find(" ID:14"), std::string::npos);
  EXPECT_EQ(IndexesOf(s, "ALBUMS"), "ALBUMS_ARTIST=ID_ARTIST; PK=ID/primary");
  EXPECT_EQ(IndexesOf(s, "ADMIN"), "");
  EXPECT_EQ(FieldsOf(s, "qorTRACK"),
            "aFullFileName:1(1024) aFileType:3 aLastWrite:11 aExistsV1:5 aExistsV2:5 aValidMpeg:5 aArtist:1(255) "
            "aAlbum:1(255) aTitle:1(255) aYear:1(16) aGenre:1(64) aComment:16 aLyrics:16 aTrack:1(12) aTrackNum:3 "
            "aTagVersion:1(32) aEncoder:1(64) aChannel:1(32) aBitrate:3 aSamplerate:3 aTime:3 aFilesize:3 "
            "aExistsArt:5 aExistsLyrics:5 ID:14");
  EXPECT_EQ(IndexesOf(s, "qorTRACK"), "PK=ID/primary");
  // The catalogue's first row, as the catalogue window writes it.
  s.Exec("INSERT INTO ADMIN (vkDB,vkTB,vkDS) VALUES (1,1,'Norlith Tagvane Database')");
  EXPECT_EQ(s.Rows("SELECT * FROM ADMIN"), Rows{"1|1|Norlith Tagvane Database"});
}

TEST(SQLCommands, CreateTableOptions) {
  SqlDb s;
  s.Exec(
      "CREATE TABLE t (ID AUTOINC, Name VARCHAR2(10) NOT NULL, Flag BOOLEAN, LASTAUTOINC 100, "
      "BLOBCOMPRESSIONLEVEL DEFAULT, BLOBBLOCKSIZE 1024, AUTOINDEXES, PRIMARY KEY (ID))");
  EXPECT_EQ(FieldsOf(s, "t"), "Name:1(10) Flag:5 ID:14");
  s.Exec("INSERT INTO t (Name) VALUES ('a')");
  EXPECT_EQ(s.Rows("SELECT ID FROM t"), Rows{"101"});
  EXPECT_TRUE(HasAutoIndex(s, "t", "Flag"));
  {
    std::unique_ptr<TQorDataset> d(s.Db.Dataset("t"));
    d->Open();
    EXPECT_EQ(d->GetDataManager()->TableHeader.BLOBCompression, clDefault);
    EXPECT_TRUE(d->FieldByName("Name")->Required());
  }
  EXPECT_EQ(NativeOf([&] { s.Exec("CREATE TABLE t (x INTEGER)"); }), 2117);
  EXPECT_EQ(testsupport::MessageOf([&] { s.Exec("CREATE TABLE T (x INTEGER)"); }),
            "Cannot create table. Table 'T' already exists - Native error: 02117");
  s.Exec("DROP TABLE t");
  EXPECT_FALSE(std::unique_ptr<TQorDataset>(s.Db.Dataset("t"))->GetExists());
  EXPECT_EQ(NativeOf([&] { s.Exec("DROP TABLE t"); }), 2033);
  // A failure of the engine is wrapped, naming its cause.
  EXPECT_EQ(NativeOf([&] { s.Exec("CREATE TABLE u (a STRING(0), b BYTES(0))"); }), 2014);
}

TEST(SQLCommands, IndexDefinitions) {
  SqlDb s;
  s.Exec("CREATE TABLE t (a STRING(10), b INTEGER)");
  s.Exec("CREATE INDEX i ON t (a DESC NOCASE, b)");
  s.Exec("CREATE UNIQUE INDEX u ON t (b)");
  EXPECT_EQ(IndexesOf(s, "t"), "i=a;b desc=a nocase=a; u=b/unique");
  s.Exec("DROP INDEX t.i");
  EXPECT_EQ(IndexesOf(s, "t"), "u=b/unique");
  s.Exec("INSERT INTO t VALUES ('x', 1)");
  EXPECT_THROW(s.Exec("INSERT INTO t VALUES ('y', 1)"), Exception);
  EXPECT_EQ(s.Rows("SELECT * FROM t"), Rows{"x|1"});
}

// ALTER keeps the rows, the primary index and the automatic indexes unless the
// statement changes them; dropping a key column drops its index.
TEST(SQLCommands, AlterTableKeepsWhatItDoesNotChange) {
  SqlDb s;
  s.Exec("CREATE TABLE t (ID AUTOINC, a INTEGER, b STRING(5), AUTOINDEXES, PRIMARY KEY (ID))");
  s.Exec("CREATE INDEX ib ON t (b)");
  s.Exec("INSERT INTO t (a, b) VALUES (1, 'x'); INSERT INTO t (a, b) VALUES (2, 'y')");
  s.Exec("ALTER TABLE t ADD (c FLOAT)");
  EXPECT_EQ(FieldsOf(s, "t"), "a:3 b:1(5) c:6 ID:14");
  EXPECT_EQ(IndexesOf(s, "t"), "PK=ID/primary; ib=b");
  EXPECT_TRUE(HasAutoIndex(s, "t", "a"));
  EXPECT_EQ(s.Rows("SELECT * FROM t"), (Rows{"1|x|-|1", "2|y|-|2"}));
  s.Exec("INSERT INTO t (a) VALUES (3)");
  EXPECT_EQ(s.Rows("SELECT ID FROM t WHERE a = 3"), Rows{"3"});
  s.Exec("ALTER TABLE t MODIFY (a LARGEINT NOT NULL)");
  EXPECT_EQ(FieldsOf(s, "t"), "a:25 b:1(5) c:6 ID:14");
  s.Exec("ALTER TABLE t DROP (b, nothing)");
  EXPECT_EQ(FieldsOf(s, "t"), "a:25 c:6 ID:14");
  EXPECT_EQ(IndexesOf(s, "t"), "PK=ID/primary");
  s.Exec("ALTER TABLE t ADD (d INTEGER, NOAUTOINDEXES)");
  EXPECT_FALSE(HasAutoIndex(s, "t", "a"));
  EXPECT_EQ(s.Rows("SELECT a, ID FROM t"), (Rows{"1|1", "2|2", "3|3"}));
  EXPECT_EQ(NativeOf([&] { s.Exec("ALTER TABLE t MODIFY (zz INTEGER)"); }), 2047);
  EXPECT_EQ(NativeOf([&] { s.Exec("ALTER TABLE missing ADD (zz INTEGER)"); }), 2047);
}

// An ALTER whose rows do not fit the new structure fails while it builds the new table:
// the table is given back as it was, and nothing else is left in the folder.
TEST(SQLCommands, AlterTableThatFailsLeavesTheTableAsItWas) {
  SqlDb s;
  s.Exec("CREATE TABLE t (ID AUTOINC, s STRING(5), n INTEGER, PRIMARY KEY (ID))");
  s.Exec("INSERT INTO t (s, n) VALUES ('12', 1); INSERT INTO t (s, n) VALUES ('abc', 2)");
  auto files = [&] {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(s.Db.Dir.path()))
      out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  };
  const std::vector<std::string> before = files();
  EXPECT_EQ(testsupport::MessageOf([&] { s.Exec("ALTER TABLE t MODIFY (s INTEGER)"); }),
            "Error dropping column(s): 'Can't convert data type from 'String' to 'Integer' - Native error: 02093' - "
            "Native error: 02047");
  EXPECT_EQ(FieldsOf(s, "t"), "s:1(5) n:3 ID:14");
  EXPECT_EQ(s.Rows("SELECT * FROM t"), (Rows{"12|1|1", "abc|2|2"}));
  EXPECT_EQ(files(), before);
}

// Values go to the named columns; any other count is refused before a row is written.
TEST(SQLCommands, InsertPairsValuesWithColumns) {
  SqlDb s;
  s.Exec("CREATE TABLE t (ID AUTOINC, a INTEGER, b STRING(10), c FLOAT)");
  s.Exec("INSERT INTO t (c, a) VALUES (2.5, 7)");
  s.Exec("INSERT INTO t VALUES (1, 'one')");
  EXPECT_EQ(s.Rows("SELECT a, b, c FROM t"), (Rows{"7|-|2.5", "1|one|-"}));
  EXPECT_EQ(testsupport::MessageOf([&] { s.Exec("INSERT INTO t (a, b, c) VALUES (1, 'x')"); }),
            "INSERT INTO t: 3 columns named but 2 values given");
  EXPECT_EQ(testsupport::MessageOf([&] { s.Exec("INSERT INTO t (a) VALUES (1, 2)"); }),
            "INSERT INTO t: 1 columns named but 2 values given");
  EXPECT_EQ(testsupport::MessageOf([&] { s.Exec("INSERT INTO t VALUES (1, 'x', 2.0, 9, 10)"); }),
            "INSERT INTO t: 5 values given but the table has 4 fields");
  EXPECT_EQ(s.Rows("SELECT a FROM t").size(), 2u);
  // An explicit AutoInc: a taken one is refused with nothing written, a free one is
  // used and moves the counter.
  EXPECT_EQ(testsupport::MessageOf([&] { s.Exec("INSERT INTO t (ID, a) VALUES (1, 5)"); }),
            "AutoInc uniqueness violation. Update or insert of duplicate AutoInc value (1) failed  - Native error: "
            "02158");
  s.Exec("INSERT INTO t (ID, a) VALUES (50, 5)");
  s.Exec("INSERT INTO t (a) VALUES (6)");
  EXPECT_EQ(s.Rows("SELECT ID, a FROM t"), (Rows{"1|7", "2|1", "50|5", "51|6"}));
  // MEMORY: the in-memory table of that name.
  s.Exec("CREATE TABLE MEMORY m (x INTEGER)");
  s.Exec("INSERT INTO MEMORY m VALUES (3)");
  EXPECT_EQ(s.Rows("SELECT * FROM MEMORY m"), Rows{"3"});
  s.Exec("DROP TABLE MEMORY m");
}

// Every SET expression reads the row as it was before the statement; every row that
// qualified is visited once, also when the change takes it out of the WHERE.
TEST(SQLCommands, UpdateReadsTheRowsOldValues) {
  SqlDb s;
  s.Exec("CREATE TABLE t (ID AUTOINC, a INTEGER, b INTEGER, PRIMARY KEY (ID))");
  for (int i = 1; i <= 5; ++i)
    s.Exec("INSERT INTO t (a, b) VALUES (" + std::to_string(i) + ", " + std::to_string(10 * i) + ")");
  EXPECT_EQ(s.Exec("UPDATE t SET a = b, b = a WHERE ID <= 2"), 2);
  EXPECT_EQ(s.Rows("SELECT a, b FROM t WHERE ID <= 2"), (Rows{"10|1", "20|2"}));
  EXPECT_EQ(s.Exec("UPDATE t SET a = a + 100 WHERE a < 50"), 5);
  EXPECT_EQ(s.Rows("SELECT a FROM t"), (Rows{"110", "120", "103", "104", "105"}));
  EXPECT_EQ(s.Exec("UPDATE t SET b = 0 WHERE a > 1000"), 0);
  // A row identity taken by another row: -1 and the engine's error.
  TQorQuery* q = s.Query("UPDATE t SET ID = 1 WHERE ID = 3");
  EXPECT_EQ(NativeOf([&] { q->ExecSQL(); }), 2157);
  EXPECT_EQ(q->RowsAffected, -1);
  delete q;
  EXPECT_EQ(NativeOf([&] { s.Exec("UPDATE t SET nothing = 1"); }), 33);
}

// A SET that takes a row out of the WHERE or moves it in an index's order still
// changes each row that matched at the start exactly once. The rows and counts are
// SQLite's for the same statements.
TEST(SQLCommands, UpdateChangesEachMatchingRowOnce) {
  struct Case {
    const char* Statement;
    int Count;
    Rows After;  // ID|R
  };
  const Case cases[] = {
      {"UPDATE t SET R = R + 5 WHERE R < 2000", 4, {"1|1970", "2|2003", "3|1995", "4|2002"}},
      {"UPDATE t SET R = R - 10 WHERE R > 1990", 2, {"1|1965", "2|1988", "3|1990", "4|1987"}},
      {"UPDATE t SET R = 3990 - R WHERE R BETWEEN 1990 AND 2000", 3, {"1|1965", "2|1992", "3|2000", "4|1993"}},
      {"UPDATE t SET R = R + 1 WHERE R > 1000", 4, {"1|1966", "2|1999", "3|1991", "4|1998"}},
      {"UPDATE t SET ID = ID + 10 WHERE ID > 1", 3, {"1|1965", "12|1998", "13|1990", "14|1997"}},
      {"DELETE FROM t WHERE R < 1995", 2, {"2|1998", "4|1997"}},
  };
  for (const bool indexed : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.Statement) + (indexed ? " (index on R)" : ""));
      SqlDb s;
      s.Exec("CREATE TABLE t (ID AUTOINC, R INTEGER, PRIMARY KEY (ID))");
      if (indexed) s.Exec("CREATE INDEX ir ON t (R)");
      for (int r : {1965, 1998, 1990, 1997}) s.Exec("INSERT INTO t (R) VALUES (" + std::to_string(r) + ")");
      EXPECT_EQ(s.Exec(c.Statement), c.Count);
      EXPECT_EQ(s.Rows("SELECT ID, R FROM t ORDER BY ID"), c.After);
    }
}

// A value its integer column cannot hold is refused with the column's name, and
// nothing of the statement is stored: no row of an INSERT, no row of an UPDATE, also
// those before the one that does not fit.
TEST(SQLCommands, ValuesOutOfTheColumnsRangeAreRefused) {
  SqlDb s;
  s.Exec("CREATE TABLE n (ID AUTOINC, SM SMALLINT, W WORD, I INTEGER, L LARGEINT, PRIMARY KEY (ID))");
  s.Exec("INSERT INTO n (SM, W, I, L) VALUES (1, 1, 1, 1)");
  s.Exec("INSERT INTO n (SM, W, I, L) VALUES (40, 2, 1000000, 2)");
  const Rows before = {"1|1|1|1|1", "2|40|2|1000000|2"};
  const std::pair<const char*, const char*> refused[] = {
      {"INSERT INTO n (SM) VALUES (40000)", "value 40000 out of range for SMALLINT column SM"},
      {"INSERT INTO n (SM) VALUES (-32769)", "value -32769 out of range for SMALLINT column SM"},
      {"INSERT INTO n (SM) VALUES ('40000')", "value 40000 out of range for SMALLINT column SM"},
      {"INSERT INTO n (SM) VALUES (32767.5)", "value 32767.5 out of range for SMALLINT column SM"},
      {"INSERT INTO n (W) VALUES (-1)", "value -1 out of range for WORD column W"},
      {"INSERT INTO n (W) VALUES (65536)", "value 65536 out of range for WORD column W"},
      {"INSERT INTO n (I) VALUES (CAST(3000000 AS LARGEINT) * 1000)",
       "value 3000000000 out of range for INTEGER column I"},
      {"INSERT INTO n (L) VALUES (100000.0 * 100000 * 100000 * 100000)",
       "value 1E20 out of range for LARGEINT column L"},
      {"INSERT INTO n (I) SELECT CAST(I AS LARGEINT) * 3000 FROM n",
       "value 3000000000 out of range for INTEGER column I"},
      // The first row would fit (1000), the second not: neither changes.
      {"UPDATE n SET SM = SM * 1000", "value 40000 out of range for SMALLINT column SM"},
      {"UPDATE n SET SM = SM + 32740 WHERE ID >= 1", "value 32780 out of range for SMALLINT column SM"},
      {"UPDATE n SET I = CAST(I AS LARGEINT) * 3000", "value 3000000000 out of range for INTEGER column I"},
      {"UPDATE n SET ID = CAST(3000000 AS LARGEINT) * 1000 + ID",
       "value 3000000001 out of range for AUTOINC column ID"},
  };
  for (const auto& [statement, message] : refused) {
    SCOPED_TRACE(statement);
    const std::string sql = statement;
    EXPECT_EQ(testsupport::MessageOf([&] { s.Exec(sql); }), message);
    EXPECT_EQ(s.Rows("SELECT ID, SM, W, I, L FROM n"), before);
  }
  // A column made narrower than a value it holds: the table stays as it was.
  EXPECT_NE(testsupport::MessageOf([&] {
              s.Exec("ALTER TABLE n MODIFY (I SMALLINT)");
            }).find("value 1000000 out of range for SMALLINT column I"),
            std::string::npos);
  EXPECT_EQ(s.Rows("SELECT ID, SM, W, I, L FROM n"), before);
  EXPECT_NE(FieldsOf(s, "n").find(" I:" + std::to_string(int(ftInteger))), std::string::npos);
  // The bounds themselves fit, a Float rounded into them too.
  s.Exec("INSERT INTO n (SM, W, I, L) VALUES (-32768, 65535, -2147483647 - 1, CAST(3000000 AS LARGEINT) * 1000)");
  s.Exec("INSERT INTO n (SM, W, I) VALUES (32767.4, 0, 2147483647)");
  EXPECT_EQ(s.Rows("SELECT SM, W, I, L FROM n WHERE ID > 2"),
            (Rows{"-32768|65535|-2147483648|3000000000", "32767|0|2147483647|-"}));
}

TEST(SQLCommands, DeleteCountsItsRows) {
  SqlDb s;
  s.Exec("CREATE TABLE t (ID AUTOINC, a INTEGER); CREATE TABLE u (x INTEGER)");
  for (int i = 1; i <= 6; ++i) s.Exec("INSERT INTO t (a) VALUES (" + std::to_string(i % 3) + ")");
  s.Exec("INSERT INTO u VALUES (1)");
  EXPECT_EQ(s.Exec("DELETE FROM t WHERE a = 1"), 2);
  EXPECT_EQ(s.Rows("SELECT a FROM t"), (Rows{"2", "0", "2", "0"}));
  // More than one table: refused before anything is deleted.
  EXPECT_EQ(testsupport::MessageOf([&] { s.Exec("DELETE FROM t, u"); }),
            "DELETE changes one table, but the statement names several: t, u");
  EXPECT_EQ(testsupport::MessageOf([&] { s.Exec("DELETE FROM t JOIN u ON t.a = u.x"); }),
            "DELETE changes one table, but the statement names several: t, u");
  EXPECT_EQ(s.Rows("SELECT a FROM t").size(), 4u);
  EXPECT_EQ(s.Exec("DELETE FROM t"), 4);
  EXPECT_TRUE(s.Rows("SELECT * FROM t").empty());
  EXPECT_EQ(s.Exec("DELETE FROM t"), 0);
}

}  // namespace sqlcommandstest

namespace sqlcommandstest {

// A qorTRACK table with a few rows for the cursor tests.
struct TrackTable : SqlDb {
  TrackTable() {
    Exec(Script("track_cfg.sql"));
    const char* rows[][4] = {{"Love Song", "3", "5", "01/12"},
                             {"Other", "3", "2", "2"},
                             {"Glove Box", "1", "9", "9"},
                             {"My LOVE", "3", "1", "10"},
                             {"lovely", "3", "7", "7"}};
    for (auto& r : rows)
      Exec(std::string("INSERT INTO qorTRACK (aArtist, aFileType, aTrackNum, aTrack) VALUES ('") + r[0] + "', " + r[1] +
           ", " + r[2] + ", '" + r[3] + "')");
  }
};

const char* const LoveFilter =
    "Select * from qorTRACK Where LOWER(aArtist) LIKE '%love%' and (aFileType =3) order by aTrackNum";

// The main list's filter opens a cursor on qorTRACK itself: read-only, the WHERE as its
// filter, the ORDER BY as its index; a row written elsewhere shows after a refresh
// only when it matches.
TEST(SQLCursor, FilterQueryIsACursorOnTheTable) {
  TrackTable s;
  std::unique_ptr<TQorQuery> q(s.Query(LoveFilter));
  q->Open();
  EXPECT_EQ(q->TableName, "qorTRACK");
  EXPECT_FALSE(q->CanModify());
  EXPECT_FALSE(q->GetIndexName().empty());
  EXPECT_EQ(q->RecordCount(), 3);
  Rows artists;
  for (q->First(); !q->Eof(); q->Next()) artists.push_back(q->FieldByName("aArtist")->AsString());
  EXPECT_EQ(artists, (Rows{"My LOVE", "Love Song", "lovely"}));
  {
    std::unique_ptr<TQorDataset> t(s.Db.Dataset("qorTRACK"));
    t->Open();
    EXPECT_EQ(t->RecordCount(), 5);
    t->AppendRecord({Variant(std::string("/x.mp3")), Variant(3)});
    t->Append();
    t->FieldByName("aArtist")->SetAsString("Lovecraft");
    t->FieldByName("aFileType")->SetAsInteger(3);
    t->FieldByName("aTrackNum")->SetAsInteger(4);
    t->Post();
  }
  q->Refresh();
  artists.clear();
  for (q->First(); !q->Eof(); q->Next()) artists.push_back(q->FieldByName("aArtist")->AsString());
  EXPECT_EQ(artists, (Rows{"My LOVE", "Lovecraft", "Love Song", "lovely"}));
  EXPECT_THROW(q->Edit(), Exception);
}

TEST(SQLCursor, RequestLiveWritesThrough) {
  TrackTable s;
  std::unique_ptr<TQorQuery> q(s.Query("SELECT * FROM qorTRACK WHERE aTrackNum > 6"));
  q->RequestLive = true;
  q->Open();
  EXPECT_TRUE(q->CanModify());
  q->First();
  q->Edit();
  q->FieldByName("aTitle")->SetAsString("edited");
  q->Post();
  q->Close();
  EXPECT_EQ(s.Rows("SELECT aArtist, aTitle FROM qorTRACK WHERE aTitle = 'edited'"), Rows{"Glove Box|edited"});
}

TEST(SQLCursor, SelectListTopDistinctAndOrder) {
  TrackTable s;
  std::unique_ptr<TQorQuery> q(
      s.Query("SELECT aTrackNum, aArtist AS who, aTrack FROM qorTRACK ORDER BY aTrackNum DESC"));
  q->Open();
  EXPECT_EQ(SqlDb::Names(*q), "aTrackNum,who,aTrack");
  EXPECT_EQ(SqlDb::RowsOf(*q), (Rows{"9|Glove Box|9", "7|lovely|7", "5|Love Song|01/12", "2|Other|2", "1|My LOVE|10"}));
  q.reset();
  // One column of one table selected twice: the second item is refused, before an ORDER
  // BY looks for the first one's name.
  const std::pair<const char*, const char*> twice[] = {
      {"SELECT aTrackNum AS a, aTrackNum AS b FROM qorTRACK", "aTrackNum"},
      {"SELECT aTrackNum AS a, aTrackNum AS b FROM qorTRACK ORDER BY a", "aTrackNum"},
      {"SELECT aTrackNum, aArtist, aTrackNum FROM qorTRACK", "aTrackNum"},
      {"SELECT ID AS a, aArtist, qorTRACK.ID AS b FROM qorTRACK WHERE aTrackNum > 1", "ID"},
      {"SELECT aArtist AS a, UPPER(aArtist) AS u, aArtist AS b FROM qorTRACK", "aArtist"}};
  for (const auto& t : twice)
    EXPECT_EQ(testsupport::MessageOf([&] { s.Rows(t.first); }),
              std::string("Field '") + t.second + "' not found - Native error: 00033")
        << t.first;
  EXPECT_EQ(s.Rows("SELECT TOP 2, 2 aTrackNum FROM qorTRACK ORDER BY aTrackNum"), (Rows{"2", "5"}));
  EXPECT_EQ(s.Rows("SELECT TOP 2 aArtist AS who FROM qorTRACK ORDER BY who"), (Rows{"Glove Box", "Love Song"}));
  EXPECT_EQ(NativeOf([&] { s.Rows("SELECT * FROM qorTRACK ORDER BY nothing"); }), 1051);
  Rows types = s.Rows("SELECT DISTINCT aFileType FROM qorTRACK");
  std::sort(types.begin(), types.end());
  EXPECT_EQ(types, (Rows{"1", "3"}));
  EXPECT_EQ(s.Rows("SELECT DISTINCT aFileType FROM qorTRACK ORDER BY aFileType"), (Rows{"1", "3"}));
  // WHERE and ORDER BY read columns the list does not show.
  EXPECT_EQ(s.Rows("SELECT aTrack FROM qorTRACK WHERE aTrack >= 5 ORDER BY aTrackNum DESC"), (Rows{"9", "7"}));
  EXPECT_EQ(testsupport::MessageOf([&] { s.Rows("SELECT * FROM qorTRACK WHERE aTrackNum > 1 AND other.x = 1"); }),
            "Search condition 'other.x = 1' is not applicable - Native error: 01069");
  EXPECT_EQ(NativeOf([&] { s.Rows("SELECT * FROM qorTRACK q WHERE q.nothing = 1"); }), 1069);
  EXPECT_EQ(NativeOf([&] { s.Rows("SELECT * FROM missing"); }), 4);
}

}  // namespace sqlcommandstest

namespace sqlcommandstest {

TEST(SQLQuery, ScriptsRunInOrderAndOnlyTheLastResultOpens) {
  SqlDb s;
  std::unique_ptr<TQorQuery> q(
      s.Query("CREATE TABLE t (ID AUTOINC, a INTEGER); INSERT INTO t (a) VALUES (4); SELECT a FROM t; "
              "SELECT ID, a FROM t WHERE a = 4"));
  q->Open();
  EXPECT_EQ(SqlDb::Names(*q), "ID,a");
  EXPECT_EQ(SqlDb::RowsOf(*q), Rows{"1|4"});
  q->Close();
  // A script ending in a statement without rows runs, then cannot open.
  q->SetSQLText("DELETE FROM t");
  EXPECT_EQ(NativeOf([&] { q->Open(); }), 1088);
  EXPECT_FALSE(q->Active());
  EXPECT_TRUE(s.Rows("SELECT * FROM t").empty());
  TSQLScriptProcessor p("INSERT INTO t (a) VALUES (1)", nullptr);
  EXPECT_EQ(NativeOf([&] { p.GetResultOperator(); }), 1068);
  EXPECT_EQ(p.GetResultDataset(), nullptr);
  // LASTAUTOINC bound to the query's operator reads the table of its database.
  s.Exec("INSERT INTO t (a) VALUES (5); INSERT INTO t (a) VALUES (6)");
  EXPECT_EQ(s.Rows("SELECT a FROM t WHERE ID = LASTAUTOINC(t)"), Rows{"6"});
  // Setting the same text leaves an open query open.
  q->SetSQLText("SELECT a FROM t");
  q->Open();
  q->SetSQLText("SELECT a FROM t");
  EXPECT_TRUE(q->Active());
  q->SetSQLText("SELECT ID FROM t");
  EXPECT_FALSE(q->Active());
}

TEST(SQLQuery, ParametersFollowTheText) {
  SqlDb s;
  s.Exec("CREATE TABLE t (a INTEGER, b STRING(10), m MEMO)");
  std::unique_ptr<TQorQuery> q(s.Query("SELECT * FROM t WHERE a = :A AND b = :B"));
  ASSERT_EQ(q->Params().Count(), 2);
  q->GetParam("B")->SetAsString("kept");
  q->SetSQLText("SELECT * FROM t WHERE b = :B OR a = :C");
  ASSERT_EQ(q->Params().Count(), 2);
  EXPECT_EQ(q->GetParam("B")->AsString(), "kept");
  EXPECT_TRUE(q->GetParam("C")->IsNull());
  EXPECT_THROW(q->GetParam("A"), Exception);
  q->ParamCheck = false;
  q->SetSQLText("SELECT * FROM t WHERE a = :Z");
  EXPECT_EQ(q->Params().Count(), 2);
  // A BLOB parameter is written from the parameter's own data.
  std::unique_ptr<TQorQuery> ins(s.Query("INSERT INTO t (a, b, m) VALUES (:A, :B, :M)"));
  ins->GetParam("A")->SetAsInteger(7);
  ins->GetParam("B")->SetAsString("it's");
  ins->GetParam("M")->SetAsMemo(std::string("line 1\r\nline 2\0x", 17));
  ins->ExecSQL();
  q->ParamCheck = true;
  q->SetSQLText("SELECT a, b, m FROM t WHERE a = :A");
  q->GetParam("A")->SetAsInteger(7);
  q->Open();
  EXPECT_EQ(q->FieldByName("b")->AsString(), "it's");
  EXPECT_EQ(q->FieldByName("m")->AsString(), std::string("line 1\r\nline 2\0x", 17));
}

// A query whose parameters name a master's fields reopens when the master moves.
TEST(SQLQuery, MasterDetailReopensWithTheMastersValues) {
  SqlDb s;
  s.Exec(
      "CREATE TABLE artists (ID AUTOINC, name STRING(20)); CREATE TABLE albums (ID AUTOINC, owner INTEGER, "
      "title STRING(20))");
  s.Exec("INSERT INTO artists (name) VALUES ('a'); INSERT INTO artists (name) VALUES ('b')");
  s.Exec(
      "INSERT INTO albums (owner, title) VALUES (1, 'a1'); INSERT INTO albums (owner, title) VALUES (2, 'b1'); "
      "INSERT INTO albums (owner, title) VALUES (2, 'b2')");
  std::unique_ptr<TQorDataset> master(s.Db.Dataset("artists"));
  TDataSource source(&s.Db.Form);
  source.SetDataSet(master.get());
  master->Open();
  std::unique_ptr<TQorQuery> q(s.Query("SELECT title FROM albums WHERE owner = :ID"));
  q->SetDataSource(&source);
  q->Open();
  EXPECT_EQ(SqlDb::RowsOf(*q), Rows{"a1"});
  master->Next();
  EXPECT_EQ(SqlDb::RowsOf(*q), (Rows{"b1", "b2"}));
  TDataSource back(&s.Db.Form);
  back.SetDataSet(q.get());
  std::unique_ptr<TQorQuery> loop(s.Query("SELECT * FROM artists"));
  TDataSource toLoop(&s.Db.Form);
  toLoop.SetDataSet(loop.get());
  q->Close();
  q->SetDataSource(&toLoop);
  EXPECT_EQ(NativeOf([&] { loop->SetDataSource(&back); }), 1056);
  master->Close();
}

}  // namespace sqlcommandstest

namespace sqlcommandstest {

// The query's extra form streams carry the Data block unchanged and the parameters
// with their types and values.
TEST(SQLQuery, DataAndParamDataStreamsRoundTrip) {
  SqlDb s;
  std::unique_ptr<TQorQuery> q(s.Query("SELECT * FROM t WHERE a = :A AND b = :B AND c = :C"));
  q->SetName("Q1");
  q->GetParam("A")->SetAsInteger(42);
  q->GetParam("B")->SetAsString("it's, text");
  q->Data = {0, 1, 2, 255, 7};
  TMemoryStream ms;
  TWriter w(ms);
  w.WriteRootComponent(q.get());
  ms.SetPosition(0);
  auto copy = std::make_unique<TQorQuery>(nullptr);
  TReader r(ms);
  r.ReadRootComponent(copy.get());
  EXPECT_EQ(copy->Data, q->Data);
  ASSERT_EQ(copy->Params().Count(), 3);
  EXPECT_EQ(copy->GetParam("A")->DataType(), ftInteger);
  EXPECT_EQ(copy->GetParam("A")->AsInteger(), 42);
  EXPECT_EQ(copy->GetParam("B")->AsString(), "it's, text");
  EXPECT_TRUE(copy->GetParam("C")->IsNull());
  // Nothing to carry: neither stream is written.
  std::unique_ptr<TQorQuery> bare(s.Query("SELECT * FROM t"));
  TMemoryStream empty;
  TWriter w2(empty);
  w2.WriteRootComponent(bare.get());
  const std::string bytes(static_cast<const char*>(empty.Memory()), std::size_t(empty.Size()));
  EXPECT_EQ(bytes.find("ParamData"), std::string::npos);
  EXPECT_EQ(bytes.find("Data"), std::string::npos);
  EXPECT_NE(std::string(static_cast<const char*>(ms.Memory()), std::size_t(ms.Size())).find("ParamData"),
            std::string::npos);
}

}  // namespace sqlcommandstest

namespace sqlcommandstest {

// INSERT ... SELECT over one table: its WHERE, TOP and ORDER BY apply, the rows are read
// before any is written (a table copied into itself doubles once), columns pair up as
// for VALUES.
TEST(SQLCommands, InsertSelectCopiesRows) {
  SqlDb s;
  s.Exec(
      "CREATE TABLE src (ID AUTOINC, a INTEGER, b STRING(10)); CREATE TABLE dst (ID AUTOINC, x INTEGER, "
      "y STRING(10))");
  for (int i = 1; i <= 5; ++i)
    s.Exec("INSERT INTO src (a, b) VALUES (" + std::to_string(i) + ", 'r" + std::to_string(i) + "')");
  s.Exec("INSERT INTO dst (x, y) SELECT a, b FROM src WHERE a > 2");
  EXPECT_EQ(s.Rows("SELECT x, y FROM dst"), (Rows{"3|r3", "4|r4", "5|r5"}));
  s.Exec("INSERT INTO dst (y, x) SELECT TOP 2 b AS name, a FROM src ORDER BY a DESC");
  EXPECT_EQ(s.Rows("SELECT x, y FROM dst WHERE ID > 3"), (Rows{"5|r5", "4|r4"}));
  s.Exec("INSERT INTO src (a, b) SELECT a, b FROM src");
  EXPECT_EQ(s.Rows("SELECT a FROM src").size(), 10u);
  EXPECT_EQ(testsupport::MessageOf([&] { s.Exec("INSERT INTO dst (x) SELECT a, b FROM src"); }),
            "INSERT INTO dst: 1 columns named but 2 values given");
  EXPECT_EQ(NativeOf([&] { s.Exec("INSERT INTO dst (ID, x) SELECT ID, a FROM src"); }), 2159);
  EXPECT_EQ(s.Rows("SELECT x FROM dst").size(), 5u);
}

}  // namespace sqlcommandstest

namespace sqlcommandstest {

// SELECT ... INTO over one table copies the rows its WHERE keeps into a new table,
// while the query shows the source table.
TEST(SQLCommands, SelectIntoCopiesTheFilteredRows) {
  SqlDb s;
  s.Exec("CREATE TABLE src (ID AUTOINC, a INTEGER, b STRING(10))");
  for (int i = 1; i <= 4; ++i)
    s.Exec("INSERT INTO src (a, b) VALUES (" + std::to_string(i) + ", 'r" + std::to_string(i) + "')");
  std::unique_ptr<TQorQuery> q(s.Query("SELECT a AS x, b, ID INTO copied FROM src WHERE a > 2"));
  q->Open();
  EXPECT_EQ(q->TableName, "src");
  EXPECT_EQ(SqlDb::RowsOf(*q), (Rows{"3|r3|3", "4|r4|4"}));
  q->Close();
  EXPECT_EQ(FieldsOf(s, "copied"), "x:3 b:1(10) ID:3");
  EXPECT_EQ(s.Rows("SELECT * FROM copied"), (Rows{"3|r3|3", "4|r4|4"}));
  // Again: the copy replaces the table; MEMORY puts it in the in-memory store.
  s.Exec("SELECT * INTO copied FROM src WHERE a = 1");
  EXPECT_EQ(s.Rows("SELECT a, b FROM copied"), Rows{"1|r1"});
  s.Exec("SELECT b INTO MEMORY mem FROM src");
  EXPECT_EQ(s.Rows("SELECT * FROM MEMORY mem"), (Rows{"r1", "r2", "r3", "r4"}));
  s.Exec("DROP TABLE MEMORY mem");
}

}  // namespace sqlcommandstest

namespace sqlcommandstest {

// Computed columns over one table are written into an in-memory work table, which the
// query opens and which goes when it closes; WHERE, ORDER BY (also on a column not
// shown), TOP and DISTINCT apply.
TEST(SQLCursor, ComputedColumnsOverOneTable) {
  TrackTable s;
  std::unique_ptr<TQorQuery> q(
      s.Query("SELECT UPPER(aArtist) AS who, aTrackNum * 10 AS t10, ID FROM qorTRACK WHERE aFileType = 3 ORDER BY "
              "aTrackNum DESC"));
  q->Open();
  EXPECT_EQ(SqlDb::Names(*q), "who,t10,ID");
  EXPECT_EQ(SqlDb::RowsOf(*q), (Rows{"LOVELY|70|5", "LOVE SONG|50|1", "OTHER|20|2", "MY LOVE|10|4"}));
  EXPECT_EQ(q->TableName.rfind("@TABLE", 0), 0u);
  EXPECT_FALSE(q->CanModify());
  const std::string work = q->TableName;
  q->Close();
  EXPECT_EQ(q->TableName, work);
  TQorDataset gone(nullptr);
  gone.DatabaseName = "MEMORY";
  gone.InMemory = true;
  gone.TableName = work;
  EXPECT_FALSE(gone.GetExists());
  EXPECT_EQ(s.Rows("SELECT TOP 2, 2 aTrackNum + 1 AS n FROM qorTRACK ORDER BY n"), (Rows{"3", "6"}));
  EXPECT_EQ(s.Rows("SELECT TOP 2 LENGTH(aTrack) AS n FROM qorTRACK WHERE aTrackNum > 1"), (Rows{"5", "1"}));
  Rows lengths = s.Rows("SELECT DISTINCT LENGTH(aTrack) AS n FROM qorTRACK");
  std::sort(lengths.begin(), lengths.end());
  EXPECT_EQ(lengths, (Rows{"1", "2", "5"}));
  EXPECT_EQ(NativeOf([&] { s.Rows("SELECT aTrackNum + 1 FROM qorTRACK WHERE nothing = 1"); }), 1069);
}

}  // namespace sqlcommandstest

namespace sqlcommandstest {

// UPPER and LOWER run per row into one result: texts of every length in turn, ASCII
// and not, and NULL each give their own row's text, in the list and in a filter.
TEST(SQLCursor, CaseFunctionsGiveEachRowItsOwnText) {
  TrackTable s;
  s.Exec(
      "INSERT INTO qorTRACK (aArtist, aFileType, aTrackNum, aTrack) VALUES ('\xC3\x89"
      "clair Band', 3, 3, '3')");
  s.Exec("INSERT INTO qorTRACK (aArtist, aFileType, aTrackNum, aTrack) VALUES ('', 3, 4, '4')");
  EXPECT_EQ(s.Rows("SELECT LOWER(aArtist) AS l, UPPER(aArtist) AS u FROM qorTRACK ORDER BY aTrackNum"),
            (Rows{"my love|MY LOVE", "other|OTHER",
                  "\xC3\xA9"
                  "clair band|\xC3\x89"
                  "CLAIR BAND",
                  "-|-", "love song|LOVE SONG", "lovely|LOVELY", "glove box|GLOVE BOX"}));
  EXPECT_EQ(s.Rows("SELECT aTrackNum FROM qorTRACK WHERE LOWER(aArtist) = 'my love' OR UPPER(aArtist) = 'LOVELY' "
                   "OR LOWER(aArtist) = '\xC3\xA9"
                   "clair band' ORDER BY aTrackNum"),
            (Rows{"1", "3", "7"}));
  EXPECT_EQ(s.Rows("SELECT aTrackNum FROM qorTRACK WHERE LOWER(aArtist) = 'My LOVE'"), Rows{});
}

TEST(SQLCursor, GroupsAndAggregates) {
  TrackTable s;
  EXPECT_EQ(s.Rows("SELECT aFileType, COUNT(*) AS n, SUM(aTrackNum) AS total FROM qorTRACK GROUP BY aFileType"),
            (Rows{"1|1|9", "3|4|15"}));
  EXPECT_EQ(s.Rows("SELECT aFileType FROM qorTRACK GROUP BY aFileType HAVING MAX(aTrackNum) > 8"), Rows{"1"});
  EXPECT_EQ(s.Rows("SELECT TOP 1 aFileType, COUNT(*) AS n FROM qorTRACK GROUP BY aFileType ORDER BY n DESC"),
            Rows{"3|4"});
  EXPECT_EQ(s.Rows("SELECT COUNT(*) AS n, AVG(aTrackNum) AS v FROM qorTRACK WHERE aFileType = 3"), Rows{"4|3.75"});
  // A plain column must be a group column; a group column must exist.
  EXPECT_EQ(NativeOf([&] { s.Rows("SELECT aArtist, COUNT(*) FROM qorTRACK GROUP BY aFileType"); }), 49);
  EXPECT_EQ(NativeOf([&] { s.Rows("SELECT COUNT(*) FROM qorTRACK GROUP BY nothing"); }), 46);
  EXPECT_EQ(NativeOf([&] { s.Rows("SELECT nothing, COUNT(*) FROM qorTRACK GROUP BY aFileType"); }), 48);
  // SUM and AVG take numbers: a text argument is refused, a NULL text (aAlbum is
  // NULL everywhere) and a product with a text alike; a product of numbers with NULLs
  // is taken over its non-NULL rows.
  for (const char* text : {"SELECT SUM(aArtist) AS x FROM qorTRACK", "SELECT AVG(aAlbum) AS x FROM qorTRACK",
                           "SELECT SUM(aAlbum * 2) AS x FROM qorTRACK",
                           "SELECT aFileType FROM qorTRACK GROUP BY aFileType HAVING AVG(UPPER(aArtist)) > 1"})
    EXPECT_EQ(NativeOf([&] { s.Rows(text); }), 2109) << text;
  EXPECT_EQ(s.Rows("SELECT SUM(aTrackNum * aBitrate) AS x, AVG(aTrackNum * 2) AS y FROM qorTRACK"), Rows{"-|9.6"});
}

}  // namespace sqlcommandstest

namespace sqlcommandstest {

// A small table for the plan tests: a (with ties and a NULL), s.
struct PlanTable : SqlDb {
  PlanTable() {
    Exec("CREATE TABLE t (ID AUTOINC, a INTEGER, s STRING(5))");
    for (const char* r : {"3, 'x'", "1, 'y'", "2, 'y'", "2, 'z'", "NULL, 'n'"})
      Exec(std::string("INSERT INTO t (a, s) VALUES (") + r + ")");
  }
};

// INTO and INSERT ... SELECT copy exactly the rows the SELECT shows: TOP with and
// without ORDER BY, DISTINCT, computed and grouped results. Over a work table the copy
// becomes the query's result.
TEST(SQLCommands, CopiesHoldTheRowsTheSelectShows) {
  PlanTable s;
  s.Exec("SELECT TOP 2 a, s INTO top2 FROM t ORDER BY a DESC, s");
  EXPECT_EQ(s.Rows("SELECT * FROM top2"), (Rows{"3|x", "2|y"}));
  s.Exec("SELECT TOP 2, 2 ID INTO skip1 FROM t");
  EXPECT_EQ(s.Rows("SELECT * FROM skip1"), (Rows{"2", "3"}));
  s.Exec("SELECT DISTINCT s INTO dist FROM t WHERE a > 1");
  EXPECT_EQ(s.Rows("SELECT * FROM dist"), (Rows{"x", "y", "z"}));
  std::unique_ptr<TQorQuery> q(s.Query("SELECT s, COUNT(*) AS n INTO grouped FROM t GROUP BY s ORDER BY n DESC, s"));
  q->Open();
  EXPECT_EQ(q->TableName, "grouped");
  EXPECT_EQ(SqlDb::Names(*q), "s,n");
  EXPECT_EQ(SqlDb::RowsOf(*q), (Rows{"y|2", "n|1", "x|1", "z|1"}));
  q->Close();
  EXPECT_EQ(FieldsOf(s, "grouped").substr(0, 9), "s:1(5) n:");
  EXPECT_EQ(s.Rows("SELECT * FROM grouped"), (Rows{"y|2", "n|1", "x|1", "z|1"}));
  s.Exec("SELECT TOP 1 a * 10 AS big INTO MEMORY calc FROM t WHERE a < 3 ORDER BY big DESC");
  EXPECT_EQ(s.Rows("SELECT * FROM MEMORY calc"), Rows{"20"});
  s.Exec("CREATE TABLE dst (x INTEGER, y STRING(5))");
  s.Exec("INSERT INTO dst SELECT TOP 2 a, s FROM t WHERE a IS NOT NULL");
  s.Exec("INSERT INTO dst SELECT COUNT(*), MAX(s) FROM t");
  s.Exec("INSERT INTO dst (y) SELECT DISTINCT s FROM t WHERE a = 2");
  s.Exec("INSERT INTO dst SELECT TOP 1 a + 100, s FROM t ORDER BY a");
  EXPECT_EQ(s.Rows("SELECT * FROM dst"), (Rows{"3|x", "1|y", "5|z", "-|y", "-|z", "-|n"}));
}

// The planner: ORDER BY with grouping names a group column or a selected item (1051
// otherwise, before anything runs); HAVING alone groups; INTERSECT binds tighter than
// UNION, each level from the left, parentheses first; an ORDER BY after the last SELECT
// sorts the whole set operation; duplicate aliases and conditions on other tables fail.
TEST(SQLCursor, PlansGroupsSetOperationsAndOrder) {
  PlanTable s;
  EXPECT_EQ(ErrorOf([&] { s.Rows("SELECT s, COUNT(*) AS n FROM t GROUP BY s ORDER BY a"); }),
            "1051|Column 'a' from ORDER BY clause not found - Native error: 01051");
  EXPECT_EQ(ErrorOf([&] { s.Rows("SELECT COUNT(*) AS n FROM t GROUP BY s ORDER BY ID"); }),
            "1051|Column 'ID' from ORDER BY clause not found - Native error: 01051");
  EXPECT_EQ(s.Rows("SELECT s, COUNT(*) AS n FROM t GROUP BY s ORDER BY n DESC, s"), (Rows{"y|2", "n|1", "x|1", "z|1"}));
  EXPECT_EQ(s.Rows("SELECT COUNT(*) AS n FROM t HAVING COUNT(*) > 9"), Rows{});
  EXPECT_EQ(s.Rows("SELECT COUNT(*) AS n FROM t HAVING MIN(a) = 1"), Rows{"5"});
  EXPECT_EQ(NativeOf([&] { s.Rows("SELECT s FROM t HAVING COUNT(*) > 1"); }), 49);
  // x: 3; y: 1, 2; z: 2.  {1,2,3} UNION ({2} INTERSECT {2}) = {1,2,3}, then EXCEPT {1}.
  EXPECT_EQ(s.Rows("SELECT a FROM t WHERE a > 0 UNION SELECT a FROM t WHERE s = 'z' INTERSECT SELECT a FROM t "
                   "WHERE s = 'y' EXCEPT SELECT a FROM t WHERE a = 1 ORDER BY a"),
            (Rows{"2", "3"}));
  // Left association: ({3} EXCEPT {3}) UNION {3} is {3}; with the parentheses moved, empty.
  EXPECT_EQ(s.Rows("SELECT a FROM t WHERE s = 'x' EXCEPT SELECT a FROM t WHERE a = 3 UNION SELECT a FROM t WHERE "
                   "s = 'x'"),
            Rows{"3"});
  EXPECT_EQ(s.Rows("SELECT a FROM t WHERE s = 'x' EXCEPT (SELECT a FROM t WHERE a = 3 UNION SELECT a FROM t WHERE "
                   "s = 'x')"),
            Rows{});
  EXPECT_EQ(s.Rows("(SELECT a FROM t WHERE s = 'y' UNION SELECT a FROM t WHERE s = 'x') INTERSECT SELECT a FROM t "
                   "WHERE a >= 2 ORDER BY A DESC"),
            (Rows{"3", "2"}));
  EXPECT_EQ(s.Rows("SELECT s, a FROM t UNION ALL SELECT s, a FROM t WHERE a = 3 ORDER BY s DESC, a"),
            (Rows{"z|2", "y|1", "y|2", "x|3", "x|3", "n|-"}));
  EXPECT_EQ(NativeOf([&] { s.Rows("SELECT a FROM t UNION SELECT a FROM t ORDER BY nothing"); }), 1051);
  EXPECT_EQ(ErrorOf([&] { s.Rows("SELECT a FROM t x WHERE x.a = 1 AND u.a = 2"); }),
            "1069|Search condition 'u.a = 2' is not applicable - Native error: 01069");
  EXPECT_EQ(NativeOf([&] { s.Rows("SELECT a FROM t WHERE a = 1 UNION SELECT a FROM t WHERE a = 2 ORDER BY a"); }), -1);
}

}  // namespace sqlcommandstest
