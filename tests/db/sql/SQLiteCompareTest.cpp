// The statements the program sends (the track list's filters, the catalogue's reads,
// writes, deletes and moves) give SQLite's rows on the same ASCII data, through
// tools/sqlrun and Python's sqlite3; UPDATE and DELETE count the rows SQLite's
// changes() counts. A model-based random sequence of INSERT, UPDATE, DELETE and SELECT
// keeps both tables equal after every step.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/db/sql/SqliteOracle.h"
#include "tests/db/sql/SqlTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

namespace sqlitecomparetest {

struct Step {
  std::string Ours, Lite;
  bool Query = false;
  std::vector<std::string> Order = {};  // ORDER BY columns (ascending)
  bool Count = false;  // compare the rows changed
  bool Refused = false;  // both must refuse it
};

using sqltest::Json;

std::string Script(const std::string& Name) {
  return testsupport::ReadAll(testsupport::DataDir() / ".." / ".." / "app" / "data" / Name);
}

// Runs the steps here too (for the rows each UPDATE and DELETE changed), then through
// sqlrun and SQLite; "" when they agree, else the first difference.
std::string Compare(const std::vector<Step>& Steps) {
  sqltest::SqlDb local;
  std::string json = "[";
  for (std::size_t i = 0; i < Steps.size(); ++i) {
    const Step& s = Steps[i];
    json += std::string(i ? "," : "") + "{\"ours\":" + Json(s.Ours) + ",\"lite\":" + Json(s.Lite);
    if (s.Refused) {
      json += ",\"refused\":true";
    } else if (s.Query) {
      json += ",\"query\":true,\"order\":[";
      for (std::size_t k = 0; k < s.Order.size(); ++k)
        json += (k ? "," : "") + std::string("[") + Json(s.Order[k]) + ",false]";
      json += "]";
    } else {
      const int n = local.Exec(s.Ours);
      if (s.Count) json += ",\"changes\":" + std::to_string(n);
    }
    json += "}";
  }
  json += "]";
  return sqltest::RunOracleSteps(json);
}

const char* const LiteTrack =
    "CREATE TABLE qorTRACK (ID INTEGER PRIMARY KEY AUTOINCREMENT, aFullFileName TEXT, aFileType INTEGER, "
    "aLastWrite TEXT, aExistsV1 INTEGER, aExistsV2 INTEGER, aValidMpeg INTEGER, aArtist TEXT, aAlbum TEXT, "
    "aTitle TEXT, aYear TEXT, aGenre TEXT, aComment TEXT, aLyrics TEXT, aTrack TEXT, aTrackNum INTEGER, "
    "aTagVersion TEXT, aEncoder TEXT, aChannel TEXT, aBitrate INTEGER, aSamplerate INTEGER, aTime INTEGER, "
    "aFilesize INTEGER, aExistsArt INTEGER, aExistsLyrics INTEGER)";

TEST(SQLiteCompare, TrackListFilters) {
  REQUIRE_TOOL("python3");
  std::vector<Step> steps = {{Script("track_cfg.sql"), LiteTrack}};
  // Rows as the scanner writes them; text ASCII, so both sides order it alike.
  const char* rows[] = {
      "'/m/a.mp3', 3, 'love song', 'first', 'hello', '1999', 'rock', '01/12', 1, 128, 44100, 200, 3000, 1, 0, 1, 1",
      "'/m/b.mp3', 3, 'rock ''n'' roll', 'second', 'glove', '2001', 'pop', '5', 5, 192, 48000, 180, 4200, 0, 1, 1, 0",
      "'/m/c.ogg', 5, 'lovely', 'first', 'x', '2001', 'rock', '10', 10, 160, 44100, 60, 900, 1, 1, 0, 1",
      "'/m/d.mp3', 3, 'other', 'third', 'lover', '1980', 'jazz', '7', 7, 128, 22050, 300, 6000, 0, 0, 1, 0",
      "'/m/e.wma', 7, 'zed', 'third', 'love', '2010', 'pop', '3', 3, 320, 44100, 250, 8000, 1, 1, 0, 0",
      "'/m/f.mp3', 3, 'my love', 'fourth', 'rain', '1999', 'rock', '9', 5, 256, 44100, 210, 4500, 1, 0, 1, 1",
  };
  const char* cols =
      "aFullFileName, aFileType, aArtist, aAlbum, aTitle, aYear, aGenre, aTrack, aTrackNum, aBitrate, aSamplerate, "
      "aTime, aFilesize, aExistsV1, aExistsV2, aExistsArt, aExistsLyrics";
  for (const char* r : rows) {
    // Booleans are 1/0 in SQLite and TRUE/FALSE here.
    std::string values = r, ourValues;
    std::size_t start = 0;
    std::vector<std::string> parts;
    bool quoted = false;
    for (std::size_t i = 0; i <= values.size(); ++i) {
      if (i < values.size() && values[i] == '\'') quoted = !quoted;
      if (i == values.size() || (values[i] == ',' && !quoted)) {
        parts.push_back(values.substr(start, i - start));
        start = i + 1;
      }
    }
    for (std::size_t k = 0; k < parts.size(); ++k) {
      std::string p = parts[k];
      if (k >= 13) p = p == " 1" ? " TRUE" : " FALSE";
      ourValues += (k ? "," : "") + p;
    }
    steps.push_back({std::string("INSERT INTO qorTRACK (") + cols + ") VALUES (" + ourValues + ")",
                     std::string("INSERT INTO qorTRACK (") + cols + ") VALUES (" + r + ")"});
  }
  auto filter = [&](const std::string& Where, const std::string& LiteWhere = "") {
    const std::string ours = "Select * from qorTRACK Where " + Where + " order by aTrackNum";
    const std::string lite =
        "Select * from qorTRACK Where " + (LiteWhere.empty() ? Where : LiteWhere) + " order by aTrackNum";
    steps.push_back({ours, lite, true, {"aTrackNum"}});
  };
  filter("LOWER(aArtist) = 'love song' and (aFileType >0)");
  filter("LOWER(aAlbum) <> 'first' and (aFileType =3)");
  filter("LOWER(aTitle) LIKE '%love%' and (aFileType >0)");
  filter("LOWER(aArtist) = 'rock ''n'' roll' and (aFileType >0)");
  filter("LOWER(aYear) = '2001' and (aFileType =5)");
  filter("LOWER(aGenre) LIKE '%o%' and (aFileType =3)");
  filter("aBitrate >= 160 and (aFileType >0)");
  filter("aSamplerate = 44100 and (aFileType =3)");
  filter("aFilesize < 4500 and (aFileType >0)");
  filter("aTrack >= 5 and (aFileType >0)");
  filter("aTrack < 5 and (aFileType >0)");
  filter("aExistsArt = True and (aFileType >0)", "aExistsArt = 1 and (aFileType >0)");
  filter("aExistsLyrics <> False and (aFileType =3)", "aExistsLyrics <> 0 and (aFileType =3)");
  // An empty "Include" value keeps rows whose field is empty (NULL takes part as empty
  // text here, as empty text is stored as NULL).
  filter("LOWER(aComment) LIKE '%%' and (aFileType >0)", "IFNULL(LOWER(aComment), '') LIKE '%%' and (aFileType >0)");
  filter(" ID > 0");
  filter("aFileType=3");
  steps.push_back({"Select * from qorTRACK where ID = 0", "Select * from qorTRACK where ID = 0", true});
  EXPECT_EQ(Compare(steps), "");
}

// The catalogue's tables in SQLite's terms (shared with the catalogue store's tests).
std::string LiteCatalogue() {
  return testsupport::ReadAll(testsupport::DataDir() / ".." / "db" / "sql" / "lite_catalogue.sql");
}

TEST(SQLiteCompare, CatalogueStatements) {
  REQUIRE_TOOL("python3");
  std::vector<Step> steps = {{Script("qor_database.sql"), LiteCatalogue()}};
  auto same = [&](const std::string& Sql, bool Query = false, std::vector<std::string> Order = {}) {
    Step s{Sql, Sql, Query, std::move(Order)};
    s.Count = !Query && (Sql.rfind("UPDATE", 0) == 0 || Sql.rfind("DELETE", 0) == 0);
    steps.push_back(s);
  };
  same("INSERT INTO ADMIN (vkDB,vkTB,vkDS) VALUES (1,1,'Norlith Tagvane Database')");
  same("SELECT * FROM ADMIN", true);
  // The album import: artists found or made, albums made, IDs read as the last row.
  for (const char* artist : {"rock ''n'' roll", "abba", "zz top"}) {
    same(std::string("SELECT * FROM ARTISTS WHERE ART_NAME = '") + artist + "'", true);
    same(std::string("INSERT INTO ARTISTS (ART_NAME) VALUES ('") + artist + "')");
    same("SELECT ID FROM ARTISTS WHERE ID > 0 ", true, {"ID"});
  }
  same("SELECT * FROM ARTISTS WHERE ART_NAME = 'rock ''n'' roll'", true);
  const char* albums[][5] = {{"1", "1999", "0", "0", "first"},
                             {"1", "2001", "5", "2", "second"},
                             {"2", "1976", "0", "0", "arrival"},
                             {"3", "1983", "4", "1", "eliminator"}};
  for (auto& a : albums) {
    same(std::string("INSERT INTO ALBUMS (ID_ARTIST, ALB_YEAR, ALB_MONTH, ALB_DAY, ALB_NAME) VALUES (") + a[0] + ", " +
         a[1] + ", " + a[2] + ", " + a[3] + ", '" + a[4] + "')");
    same("SELECT ID FROM ALBUMS WHERE ID > 0 ", true, {"ID"});
  }
  for (int t = 1; t <= 6; ++t) {
    const std::string album = std::to_string((t + 1) / 2), artist = t <= 4 ? "1" : "2";
    same("INSERT INTO TRACKS (ID_ARTIST, ID_ALBUM, TR_TITLE, TR_NUMBER, TR_GENRE, TR_BPM) VALUES (" + artist + ", " +
         album + ", 'title " + std::to_string(t) + "', " + std::to_string(t) + ", 'rock', " + std::to_string(100 + t) +
         ")");
  }
  // Items at each level.
  const char* items[][4] = {{"1", "0", "0", "b"}, {"1", "1", "0", "a"}, {"1", "1", "1", "c"},
                            {"1", "2", "3", "d"}, {"2", "3", "5", "e"}, {"1", "1", "0", "f"}};
  for (auto& it : items) {
    const std::string owners = std::string(it[0]) + ", " + it[1] + ", " + it[2];
    same("INSERT INTO LYRICS (ID_ARTIST, ID_ALBUM, ID_TRACK, LYR_TEXT, LYR_DESCR) VALUES (" + owners + ", 'text " +
         it[3] + "', 'lyr " + it[3] + "')");
    same("INSERT INTO COMMENTS (ID_ARTIST, ID_ALBUM, ID_TRACK, COM_LNG, COM_CODE, COM_TEXT, COM_DESCR) VALUES (" +
         owners + ", 'eng', 1, '{\\rtf1 " + it[3] + "}', 'com " + it[3] + "')");
    same("INSERT INTO LINKS (ID_ARTIST, ID_ALBUM, ID_TRACK, URL_LINK, URL_INFO) VALUES (" + owners + ", 'http://x/" +
         it[3] + "', 'url " + it[3] + "')");
    same("INSERT INTO IMAGES (ID_ARTIST, ID_ALBUM, ID_TRACK, IMG_INFO) VALUES (" + owners + ", 'img " + it[3] + "')");
  }
  for (const char* cond :
       {"(ID_ARTIST = 1) AND (ID_ALBUM = 0)", "(ID_ALBUM = 1) AND (ID_TRACK = 0)", "ID_TRACK = 3", "ID = 2"}) {
    same(std::string("SELECT * FROM COMMENTS WHERE ") + cond + " ORDER BY COM_DESCR", true, {"COM_DESCR"});
    same(std::string("SELECT * FROM LINKS WHERE ") + cond + " ORDER BY URL_INFO", true, {"URL_INFO"});
    same(std::string("SELECT * FROM LYRICS WHERE ") + cond + " ORDER BY LYR_DESCR", true, {"LYR_DESCR"});
    same(std::string("SELECT * FROM IMAGES WHERE ") + cond + " ORDER BY IMG_INFO", true, {"IMG_INFO"});
  }
  same("SELECT ID, LYR_TEXT, LYR_DESCR FROM LYRICS WHERE ID_TRACK = 1 ORDER BY LYR_DESCR", true, {"LYR_DESCR"});
  // The album move, then the deletes: one item, a track, an album, an artist.
  const std::string w = " WHERE ((ID_ARTIST = 1) AND (ID_ALBUM = 2))";
  same("UPDATE ALBUMS SET ID_ARTIST = 3 WHERE ID = 2");
  for (const char* t : {"TRACKS", "COMMENTS", "LYRICS", "IMAGES", "LINKS"})
    same(std::string("UPDATE ") + t + " SET ID_ARTIST = 3" + w);
  same("SELECT * FROM TRACKS", true);
  same("DELETE FROM LYRICS WHERE ID = 2");
  for (const char* t : {"TRACKS", "LYRICS", "COMMENTS", "IMAGES", "LINKS"})
    same(std::string("DELETE FROM ") + t + " WHERE " + (std::string(t) == "TRACKS" ? "ID" : "ID_TRACK") + " = 1");
  same("DELETE FROM ALBUMS WHERE ID = 1");
  for (const char* t : {"TRACKS", "LYRICS", "COMMENTS", "IMAGES", "LINKS"})
    same(std::string("DELETE FROM ") + t + " WHERE ID_ALBUM = 1");
  same("DELETE FROM ARTISTS WHERE ID = 3");
  for (const char* t : {"ALBUMS", "TRACKS", "LYRICS", "COMMENTS", "IMAGES", "LINKS"})
    same(std::string("DELETE FROM ") + t + " WHERE ID_ARTIST = 3");
  for (const char* t : {"ARTISTS", "ALBUMS", "TRACKS", "LYRICS", "COMMENTS", "IMAGES", "LINKS"})
    same(std::string("SELECT * FROM ") + t, true);
  EXPECT_EQ(Compare(steps), "");
}

// Computed columns and grouping over one table, with aliases so both sides name them.
TEST(SQLiteCompare, ComputedColumnsAndGroups) {
  REQUIRE_TOOL("python3");
  std::vector<Step> steps = {{"CREATE TABLE g (ID AUTOINC, k STRING(5), a INTEGER, f FLOAT)",
                              "CREATE TABLE g (ID INTEGER PRIMARY KEY AUTOINCREMENT, k TEXT, a INTEGER, f REAL)"}};
  const char* rows[] = {"'x', 1, 0.5", "'y', 5, 1.25", "'x', 3, NULL", "'z', NULL, 2",
                        "'y', 2, -1",  "'x', 3, 4",    "NULL, 7, 0.25"};
  for (const char* r : rows) {
    const std::string sql = std::string("INSERT INTO g (k, a, f) VALUES (") + r + ")";
    steps.push_back({sql, sql});
  }
  auto same = [&](const std::string& Sql, std::vector<std::string> Order = {}) {
    steps.push_back({Sql, Sql, true, std::move(Order)});
  };
  // "||" joins a NULL as empty text here.
  steps.push_back({"SELECT a * 2 AS d, k || '!' AS e, ID FROM g WHERE a > 1 ORDER BY d",
                   "SELECT a * 2 AS d, IFNULL(k, '') || '!' AS e, ID FROM g WHERE a > 1 ORDER BY d",
                   true,
                   {"d"}});
  same("SELECT UPPER(k) AS u, a + f AS s FROM g");
  same("SELECT k, COUNT(*) AS n, COUNT(a) AS c, SUM(a) AS s, MIN(f) AS lo, MAX(a) AS hi FROM g GROUP BY k");
  same("SELECT COUNT(*) AS n, SUM(a) AS s, MAX(f) AS m FROM g");
  same("SELECT COUNT(*) AS n FROM g WHERE a > 100");
  same("SELECT k, SUM(a) AS s FROM g WHERE f > 0 GROUP BY k HAVING COUNT(*) > 1");
  same("SELECT k, COUNT(DISTINCT a) AS n FROM g GROUP BY k ORDER BY k", {"k"});
  EXPECT_EQ(Compare(steps), "");
}

// Every function and aggregate over the NULL side of LEFT, RIGHT and FULL joins: a
// padded column is a NULL of its column's type, as a stored NULL is. SQLite's side
// spells the dialect's differences (LENGTH and POS of NULL text are 0, "||" takes
// NULL as empty text, empty text is NULL).
TEST(SQLiteCompare, FunctionsOverOuterJoinPadding) {
  REQUIRE_TOOL("python3");
  std::vector<Step> steps = {
      {"CREATE TABLE owners (ID AUTOINC, CODE INTEGER, NAME STRING(8))",
       "CREATE TABLE owners (ID INTEGER PRIMARY KEY AUTOINCREMENT, CODE INTEGER, NAME TEXT)"},
      {"CREATE TABLE pets (ID AUTOINC, CODE INTEGER, PET STRING(8), AGE INTEGER, W FLOAT)",
       "CREATE TABLE pets (ID INTEGER PRIMARY KEY AUTOINCREMENT, CODE INTEGER, PET TEXT, AGE INTEGER, W REAL)"}};
  for (const char* r : {"1, 'ann'", "2, 'bob'", "3, 'cyd'", "NULL, 'dee'"}) {
    const std::string sql = std::string("INSERT INTO owners (CODE, NAME) VALUES (") + r + ")";
    steps.push_back({sql, sql});
  }
  for (const char* r :
       {"1, 'cat', 3, 4.5", "1, 'emu', NULL, 2", "4, 'dog', 5, NULL", "NULL, 'owl', 1, 1.5", "2, NULL, 2, 0.5"}) {
    const std::string sql = std::string("INSERT INTO pets (CODE, PET, AGE, W) VALUES (") + r + ")";
    steps.push_back({sql, sql});
  }
  // (ours, SQLite) of a function over the column x of the padded side.
  const std::pair<const char*, const char*> functions[] = {
      {"SUBSTRING(x FROM 1 FOR 2)", "nullif(substr(x, 1, 2), '')"},
      {"SUBSTRING(x, 2)", "nullif(substr(x, 2), '')"},
      {"LENGTH(x)", "coalesce(length(x), 0)"},
      {"POSITION('o' IN x)", "coalesce(instr(x, 'o'), 0)"},
      {"POS('a', x)", "coalesce(instr(x, 'a'), 0)"},
      {"UPPER(x)", "upper(x)"},
      {"LOWER(x)", "lower(x)"},
      {"TRIM(x)", "trim(x)"},
      {"LTRIM(x)", "ltrim(x)"},
      {"RTRIM(x)", "rtrim(x)"},
      {"x || '!'", "coalesce(x, '') || '!'"},
  };
  const std::pair<const char*, const char*> numeric[] = {
      {"y + 1", "y + 1"},
      {"y * 2", "y * 2"},
      {"-y", "-y"},
      {"w / 2", "w / 2.0"},
      {"y * w", "y * w"},
      {"CAST(y AS FLOAT)", "CAST(y AS REAL)"},
      {"CAST(y AS STRING)", "CAST(y AS TEXT)"},
  };
  // Which side pads: the right one's columns in a LEFT join, the left one's in a RIGHT
  // join, either in a FULL join.
  struct Side {
    const char* Join;
    const char* Text;  // the padded text column
    const char* Int;
    const char* Float;
  };
  const Side sides[] = {{"LEFT JOIN", "p.PET", "p.AGE", "p.W"},
                        {"RIGHT JOIN", "o.NAME", "o.CODE", "o.CODE"},
                        {"FULL JOIN", "p.PET", "p.AGE", "p.W"},
                        {"FULL JOIN", "o.NAME", "o.CODE", "o.ID"}};
  auto with = [](std::string Text, const std::string& Name, const std::string& Column) {
    for (std::size_t at; (at = Text.find(Name)) != std::string::npos;) Text.replace(at, Name.size(), Column);
    return Text;
  };
  for (const Side& side : sides) {
    const std::string from = std::string(" FROM owners o ") + side.Join + " pets p ON o.CODE = p.CODE";
    for (const auto& [ours, lite] : functions) {
      const std::string o = with(ours, "x", side.Text), l = with(lite, "x", side.Text);
      steps.push_back({"SELECT o.ID AS oid, p.ID AS pid, " + o + " AS v" + from,
                       "SELECT o.ID AS oid, p.ID AS pid, " + l + " AS v" + from, true});
      // The same in WHERE.
      steps.push_back({"SELECT o.ID AS oid, p.ID AS pid" + from + " WHERE " + o + " IS NULL OR " + o + " = " + o,
                       "SELECT o.ID AS oid, p.ID AS pid" + from + " WHERE " + l + " IS NULL OR " + l + " = " + l,
                       true});
    }
    steps.push_back({"SELECT o.ID AS oid, p.ID AS pid" + from + " WHERE LENGTH(" + side.Text + ") = 0",
                     "SELECT o.ID AS oid, p.ID AS pid" + from + " WHERE coalesce(length(" + side.Text + "), 0) = 0",
                     true});
    for (const auto& [ours, lite] : numeric) {
      const std::string o = with(with(ours, "y", side.Int), "w", side.Float);
      const std::string l = with(with(lite, "y", side.Int), "w", side.Float);
      steps.push_back({"SELECT o.ID AS oid, p.ID AS pid, " + o + " AS v" + from,
                       "SELECT o.ID AS oid, p.ID AS pid, " + l + " AS v" + from, true});
    }
    // Aggregates, of the column and of expressions over it, whole and per group.
    const std::string t = side.Text, i = side.Int, f = side.Float;
    const std::string aggregates = "COUNT(" + t + ") AS c, COUNT(*) AS n, SUM(" + i + ") AS s, AVG(" + f +
        ") AS a, MIN(" + t + ") AS lo, MAX(" + i + ") AS hi, SUM(" + i + " * 2) AS s2, MAX(LENGTH(" + t + ")) AS ml";
    const std::string liteAggregates = "COUNT(" + t + ") AS c, COUNT(*) AS n, SUM(" + i + ") AS s, AVG(" + f +
        ") AS a, MIN(" + t + ") AS lo, MAX(" + i + ") AS hi, SUM(" + i + " * 2) AS s2, MAX(coalesce(length(" + t +
        "), 0)) AS ml";
    steps.push_back({"SELECT " + aggregates + from, "SELECT " + liteAggregates + from, true});
    steps.push_back({"SELECT o.NAME AS who, " + aggregates + from + " GROUP BY o.NAME",
                     "SELECT o.NAME AS who, " + liteAggregates + from + " GROUP BY o.NAME", true});
  }
  EXPECT_EQ(Compare(steps), "");
}

// ORDER BY the row identity descending, with and without TOP, over one table and over
// joins: the stored indexes keep it ascending, the query's order is the user's.
TEST(SQLiteCompare, RowIdentityDescending) {
  REQUIRE_TOOL("python3");
  std::vector<Step> steps = {
      {"CREATE TABLE notes (ID AUTOINC, GRP INTEGER, TXT STRING(8), PRIMARY KEY (ID))",
       "CREATE TABLE notes (ID INTEGER PRIMARY KEY AUTOINCREMENT, GRP INTEGER, TXT TEXT)"},
      {"CREATE TABLE grps (GRP INTEGER, NAME STRING(8))", "CREATE TABLE grps (GRP INTEGER, NAME TEXT)"}};
  const char* rows[] = {"2, 'ant'", "1, 'bee'", "2, 'cow'", "NULL, 'doe'", "1, 'elk'", "3, 'fox'", "2, 'gnu'"};
  for (const char* r : rows) {
    const std::string sql = std::string("INSERT INTO notes (GRP, TXT) VALUES (") + r + ")";
    steps.push_back({sql, sql});
  }
  steps.push_back({"DELETE FROM notes WHERE TXT = 'cow'", "DELETE FROM notes WHERE TXT = 'cow'"});
  for (const char* r : {"1, 'one'", "2, 'two'", "3, 'three'"}) {
    const std::string sql = std::string("INSERT INTO grps VALUES (") + r + ")";
    steps.push_back({sql, sql});
  }
  // (ours, SQLite, order columns)
  const std::tuple<const char*, const char*, std::vector<std::string>> queries[] = {
      {"SELECT TOP 1 ID, TXT FROM notes ORDER BY ID DESC",
       "SELECT ID, TXT FROM notes ORDER BY ID DESC LIMIT 1",
       {"ID"}},
      {"SELECT TOP 1 TXT FROM notes ORDER BY ID DESC", "SELECT TXT FROM notes ORDER BY ID DESC LIMIT 1", {"TXT"}},
      {"SELECT ID, TXT FROM notes ORDER BY ID DESC", "SELECT ID, TXT FROM notes ORDER BY ID DESC", {"ID"}},
      {"SELECT * FROM notes ORDER BY ID DESC", "SELECT * FROM notes ORDER BY ID DESC", {"ID"}},
      {"SELECT GRP, ID FROM notes ORDER BY GRP, ID DESC",
       "SELECT GRP, ID FROM notes ORDER BY GRP, ID DESC",
       {"GRP", "ID"}},
      {"SELECT TOP 3 GRP, ID FROM notes ORDER BY GRP DESC, ID DESC",
       "SELECT GRP, ID FROM notes ORDER BY GRP DESC, ID DESC LIMIT 3",
       {"GRP", "ID"}},
      {"SELECT ID AS n, TXT FROM notes ORDER BY n DESC", "SELECT ID AS n, TXT FROM notes ORDER BY n DESC", {"n"}},
      {"SELECT TOP 2, 2 ID FROM notes WHERE GRP > 0 ORDER BY ID DESC",
       "SELECT ID FROM notes WHERE GRP > 0 ORDER BY ID DESC LIMIT 2 OFFSET 1",
       {"ID"}},
      {"SELECT TOP 2 ID, UPPER(TXT) AS u FROM notes ORDER BY ID DESC",
       "SELECT ID, upper(TXT) AS u FROM notes ORDER BY ID DESC LIMIT 2",
       {"ID"}},
      {"SELECT DISTINCT ID, GRP FROM notes ORDER BY ID DESC",
       "SELECT DISTINCT ID, GRP FROM notes ORDER BY ID DESC",
       {"ID"}},
      {"SELECT n.ID, g.NAME FROM notes n JOIN grps g ON n.GRP = g.GRP ORDER BY n.ID DESC",
       "SELECT n.ID, g.NAME FROM notes n JOIN grps g ON n.GRP = g.GRP ORDER BY n.ID DESC",
       {"ID"}},
      {"SELECT TOP 2 n.ID, g.NAME FROM notes n JOIN grps g ON n.GRP = g.GRP ORDER BY n.ID DESC",
       "SELECT n.ID, g.NAME FROM notes n JOIN grps g ON n.GRP = g.GRP ORDER BY n.ID DESC LIMIT 2",
       {"ID"}},
      {"SELECT g.NAME, n.ID FROM notes n LEFT JOIN grps g ON n.GRP = g.GRP ORDER BY g.NAME, n.ID DESC",
       "SELECT g.NAME, n.ID FROM notes n LEFT JOIN grps g ON n.GRP = g.GRP ORDER BY g.NAME, n.ID DESC",
       {"NAME", "ID"}},
      {"SELECT TOP 1 g.GRP, n.ID FROM grps g, notes n WHERE g.GRP = n.GRP ORDER BY n.ID DESC",
       "SELECT g.GRP, n.ID FROM grps g, notes n WHERE g.GRP = n.GRP ORDER BY n.ID DESC LIMIT 1",
       {"ID"}},
  };
  for (const auto& [ours, lite, order] : queries) steps.push_back({ours, lite, true, order});
  EXPECT_EQ(Compare(steps), "");
}

// SUM and AVG (and quotients, MIN, MAX, HAVING) over products of nullable columns: a
// product with a NULL is an untyped NULL, and the argument's expression says it is
// numeric; the NULL rows are skipped.
TEST(SQLiteCompare, AggregatesOverProductsWithNulls) {
  REQUIRE_TOOL("python3");
  std::vector<Step> steps = {
      {"CREATE TABLE sales (ID AUTOINC, ITEM STRING(8), QTY INTEGER, PRICE FLOAT)",
       "CREATE TABLE sales (ID INTEGER PRIMARY KEY AUTOINCREMENT, ITEM TEXT, QTY INTEGER, PRICE REAL)"}};
  for (const char* r : {"'pen', 2, 1.5", "'pen', NULL, 2", "'ink', 4, NULL", "'ink', NULL, NULL", "'cap', NULL, 3",
                        "NULL, 5, 0.25", "'pen', 7, 1"}) {
    const std::string sql = std::string("INSERT INTO sales (ITEM, QTY, PRICE) VALUES (") + r + ")";
    steps.push_back({sql, sql});
  }
  auto same = [&](const std::string& Ours, const std::string& Lite = "") {
    steps.push_back({Ours, Lite.empty() ? Ours : Lite, true});
  };
  same("SELECT SUM(QTY * 3) AS s FROM sales");
  same("SELECT SUM(QTY * PRICE) AS s, AVG(QTY * PRICE) AS a FROM sales");
  same("SELECT SUM(QTY / 2) AS s, AVG(PRICE / QTY) AS a FROM sales",
       "SELECT SUM(QTY / 2.0) AS s, AVG(PRICE / QTY) AS a FROM sales");
  same("SELECT MIN(QTY * 2) AS lo, MAX(QTY * PRICE) AS hi, COUNT(QTY * PRICE) AS c FROM sales");
  same("SELECT SUM(-QTY * 2 + 1) AS s FROM sales");
  same("SELECT ITEM, SUM(QTY * 3) AS s, AVG(QTY * PRICE) AS a, MAX(QTY / 4) AS m FROM sales GROUP BY ITEM",
       "SELECT ITEM, SUM(QTY * 3) AS s, AVG(QTY * PRICE) AS a, MAX(QTY / 4.0) AS m FROM sales GROUP BY ITEM");
  same("SELECT ITEM, COUNT(*) AS n FROM sales GROUP BY ITEM HAVING SUM(QTY * PRICE) > 3");
  same("SELECT ITEM FROM sales GROUP BY ITEM HAVING AVG(QTY * 2) >= 4 OR MIN(QTY * PRICE) IS NULL");
  same("SELECT SUM(QTY * 3) AS s FROM sales WHERE QTY IS NULL");
  EXPECT_EQ(Compare(steps), "");
}

// Set operations by position and by corresponding names.
TEST(SQLiteCompare, SetOperations) {
  REQUIRE_TOOL("python3");
  std::vector<Step> steps = {
      {"CREATE TABLE a (ID AUTOINC, x INTEGER, s STRING(5)); CREATE TABLE b (y INTEGER, s STRING(5))",
       "CREATE TABLE a (ID INTEGER PRIMARY KEY AUTOINCREMENT, x INTEGER, s TEXT); CREATE TABLE b (y INTEGER, s TEXT)"}};
  for (const char* r : {"1, 'p'", "2, 'q'", "2, 'q'", "NULL, 'n'", "5, NULL"})
    steps.push_back({std::string("INSERT INTO a (x, s) VALUES (") + r + ")",
                     std::string("INSERT INTO a (x, s) VALUES (") + r + ")"});
  for (const char* r : {"2, 'q'", "3, 'r'", "NULL, 'n'", "2, 'z'"})
    steps.push_back({std::string("INSERT INTO b VALUES (") + r + ")", std::string("INSERT INTO b VALUES (") + r + ")"});
  auto same = [&](const std::string& Sql) { steps.push_back({Sql, Sql, true}); };
  same("SELECT x, s FROM a UNION SELECT y, s FROM b");
  same("SELECT x, s FROM a UNION ALL SELECT y, s FROM b");
  same("SELECT x, s FROM a INTERSECT SELECT y, s FROM b");
  same("SELECT x FROM a EXCEPT SELECT y FROM b");
  same("SELECT s FROM a WHERE x > 1 UNION SELECT s FROM b WHERE y < 3 EXCEPT SELECT s FROM b WHERE s = 'z'");
  // SQLite reads the parentheses of a compound SELECT as a subquery.
  steps.push_back({"(SELECT x FROM a UNION SELECT y FROM b) EXCEPT SELECT x FROM a WHERE x = 1",
                   "SELECT * FROM (SELECT x FROM a UNION SELECT y FROM b) EXCEPT SELECT x FROM a WHERE x = 1", true});
  steps.push_back(
      {"SELECT x, s FROM a UNION CORRESPONDING BY (s) SELECT * FROM b", "SELECT s FROM a UNION SELECT s FROM b", true});
  EXPECT_EQ(Compare(steps), "");
}

// NULL and the other literals as select items, alone and in aggregates, set operations,
// DISTINCT, ORDER BY and a table made from them: each column has a type.
TEST(SQLiteCompare, LiteralsInTheSelectList) {
  REQUIRE_TOOL("python3");
  std::vector<Step> steps = {{"CREATE TABLE a (k INTEGER, x STRING(10))", "CREATE TABLE a (k INTEGER, x TEXT)"}};
  for (const char* r : {"1, 'p'", "NULL, 'r'", "3, NULL"})
    steps.push_back({std::string("INSERT INTO a VALUES (") + r + ")", std::string("INSERT INTO a VALUES (") + r + ")"});
  auto same = [&](const std::string& Sql, std::vector<std::string> Order = {}) {
    steps.push_back({Sql, Sql, true, std::move(Order)});
  };
  same("SELECT k, NULL AS z FROM a");
  same("SELECT NULL AS z FROM a");
  same("SELECT k, NULL AS z, x FROM a ORDER BY k", {"k"});
  same("SELECT DISTINCT NULL AS z FROM a");
  same("SELECT k, 1 AS i, 'text' AS t, 2.5 AS f, CAST(NULL AS INTEGER) AS c FROM a");
  same("SELECT k, MAX(NULL) AS hi, MIN(NULL) AS lo, COUNT(NULL) AS n FROM a GROUP BY k");
  same("SELECT k, NULL AS z FROM a UNION SELECT k, 2 FROM a");
  same("SELECT k, NULL AS z FROM a UNION ALL SELECT k, x FROM a");
  same("SELECT k, NULL AS z FROM a INTERSECT SELECT k, NULL FROM a");
  // The INTO shows the rows it copies, and the new table holds them.
  steps.push_back({"SELECT k, NULL AS z INTO t2 FROM a", "SELECT k, NULL AS z FROM a", true});
  steps.push_back({"SELECT * FROM t2", "SELECT k, NULL AS z FROM a", true});
  EXPECT_EQ(Compare(steps), "");
}

// A table named both bare and under an alias in one FROM: the alias alone names the
// aliased one, whatever other table it is named like, in the select list, in ON and
// WHERE, in keys, groups and sorts; a name two items share stays ambiguous.
TEST(SQLiteCompare, TableNamedBareAndByAlias) {
  REQUIRE_TOOL("python3");
  std::vector<Step> steps = {
      {"CREATE TABLE c (ID AUTOINC, K INTEGER, S STRING(8), PRIMARY KEY (ID)); "
       "CREATE TABLE d (ID AUTOINC, K INTEGER, PRIMARY KEY (ID))",
       "CREATE TABLE c (ID INTEGER PRIMARY KEY AUTOINCREMENT, K INTEGER, S TEXT); "
       "CREATE TABLE d (ID INTEGER PRIMARY KEY AUTOINCREMENT, K INTEGER)"}};
  for (const char* r : {"1, 'ann'", "2, 'bob'", "2, 'cyd'", "NULL, 'dee'", "3, NULL"})
    steps.push_back({std::string("INSERT INTO c (K, S) VALUES (") + r + ")",
                     std::string("INSERT INTO c (K, S) VALUES (") + r + ")"});
  for (const char* r : {"2", "3", "5"})
    steps.push_back(
        {std::string("INSERT INTO d (K) VALUES (") + r + ")", std::string("INSERT INTO d (K) VALUES (") + r + ")"});
  auto same = [&](const std::string& Sql, std::vector<std::string> Order = {}) {
    steps.push_back({Sql, Sql, true, std::move(Order)});
  };
  auto refused = [&](const std::string& Sql) { steps.push_back({Sql, Sql, true, {}, false, true}); };
  // The bare table and the aliased one (d is a table's name too), joined every way.
  same("SELECT c.ID AS a, d.ID AS b FROM c, c d WHERE c.K = d.K");
  same("SELECT c.ID AS a, d.ID AS b FROM c d, c WHERE c.K = d.K AND c.S < d.S");
  for (const char* join : {"JOIN", "LEFT JOIN", "RIGHT JOIN", "FULL JOIN"}) {
    same(std::string("SELECT c.ID AS a, d.ID AS b, d.S AS t FROM c ") + join + " c d ON c.K = d.K");
    same(std::string("SELECT c.ID AS a, d.ID AS b FROM c ") + join + " c d ON c.K = d.K + 1 WHERE c.S <> 'cyd'");
  }
  same("SELECT c.ID AS a, d.ID AS b, K FROM c JOIN c d USING (K)");
  same("SELECT x.ID AS a, d.ID AS b FROM c x, c d WHERE x.K = d.K AND x.ID < d.ID");
  // An alias named like another table of the FROM, and two tables swapping names.
  same("SELECT d.ID AS a, c.ID AS b FROM d, d c WHERE d.K = c.K");
  same("SELECT c.ID AS a, d.ID AS b FROM c d, d c WHERE c.K = d.K");
  same("SELECT c.S, d.ID AS b, x.ID AS e FROM c, d, c x WHERE c.K = d.K AND x.K = d.K - 1");
  same("SELECT c.ID AS a, d.ID AS b, e.ID AS e FROM c, c d, c e WHERE c.K = d.K AND d.K = e.K AND c.ID <> e.ID");
  // Conditions on one side only, groups, sorts and a copy over the self-join.
  same("SELECT c.ID AS a, d.ID AS b FROM c, c d WHERE c.K = 2 AND d.S = 'ann'");
  same("SELECT c.K, COUNT(*) AS n, MAX(d.S) AS m FROM c JOIN c d ON c.K = d.K GROUP BY c.K");
  same("SELECT c.ID AS a, d.ID AS b FROM c JOIN c d ON c.K <= d.K ORDER BY d.ID DESC, c.ID", {"b", "a"});
  steps.push_back({"CREATE TABLE pairs (a INTEGER, b INTEGER)", "CREATE TABLE pairs (a INTEGER, b INTEGER)"});
  for (const char* sql : {"INSERT INTO pairs (a, b) SELECT c.ID, d.ID FROM c, c d WHERE c.K = d.K",
                          "INSERT INTO pairs (a, b) SELECT d.ID, c.ID FROM c JOIN c d ON c.K + 1 = d.K"})
    steps.push_back({sql, sql});
  same("SELECT a, b FROM pairs");
  same("SELECT pairs.a AS p, x.b AS q FROM pairs, pairs x WHERE pairs.a = x.b");
  // A statement on one table may qualify its columns with the table's name.
  steps.push_back({"UPDATE c SET K = c.K + 10 WHERE c.S >= 'bob'",
                   "UPDATE c SET K = c.K + 10 WHERE c.S >= 'bob'",
                   false,
                   {},
                   true});
  steps.push_back({"DELETE FROM c WHERE c.K = 12", "DELETE FROM c WHERE c.K = 12", false, {}, true});
  same("SELECT c.ID, c.K, c.S FROM c");
  // Still refused: a bare name both have, a table named by its name once aliased, and a
  // qualifier two items share.
  refused("SELECT c.ID FROM c, c d WHERE K = 1");
  refused("SELECT K FROM c, c d");
  refused("SELECT c.K FROM c x");
  refused("SELECT x.ID FROM c x WHERE c.K = 1");
  refused("SELECT c.ID FROM c x JOIN c d ON c.K = d.K");
  refused("SELECT c.K FROM c, c");
  refused("SELECT d.K FROM d, c d");
  refused("SELECT c.ID FROM c JOIN d c ON c.K = 1");
  same("SELECT COUNT(*) AS n FROM c");
  EXPECT_EQ(Compare(steps), "");
}

// A qualified name in WHERE, ON or HAVING is the table's column even when a select item
// is named like it: only a bare name may be an output name.
TEST(SQLiteCompare, QualifiedNamesAreColumnsNotOutputNames) {
  REQUIRE_TOOL("python3");
  std::vector<Step> steps = {{"CREATE TABLE f (T STRING(8), N INTEGER); CREATE TABLE g (S STRING(8), T INTEGER)",
                              "CREATE TABLE f (T TEXT, N INTEGER); CREATE TABLE g (S TEXT, T INTEGER)"}};
  for (const char* r : {"'bob', 1", "'cyd', 2", "NULL, 3"})
    steps.push_back({std::string("INSERT INTO f VALUES (") + r + ")", std::string("INSERT INTO f VALUES (") + r + ")"});
  for (const char* r : {"'bob', 2", "'cyd', NULL", "'dee', 1"})
    steps.push_back({std::string("INSERT INTO g VALUES (") + r + ")", std::string("INSERT INTO g VALUES (") + r + ")"});
  auto same = [&](const std::string& Sql) { steps.push_back({Sql, Sql, true}); };
  same("SELECT f.T AS s, g.S AS t FROM f, g WHERE f.T = 'bob'");
  same("SELECT f.T AS s, g.S AS t FROM f, g WHERE f.T = 'bob' AND g.S = 'cyd'");
  same("SELECT f.T AS S, g.S AS T FROM f, g WHERE g.S <> f.T");
  same("SELECT f.N AS T, g.S AS N FROM f JOIN g ON f.N = g.T WHERE g.T > 1 OR f.T = 'cyd'");
  same("SELECT f.T AS s, g.S AS t FROM f LEFT JOIN g ON g.S = f.T");
  same("SELECT x.T AS S, y.S AS T FROM f x, g y WHERE x.T = y.S");
  same("SELECT g.S AS N, COUNT(*) AS c FROM f, g WHERE f.N < g.T GROUP BY g.S HAVING MAX(f.N) >= 1");
  same("SELECT f.N AS T, f.T AS N FROM f WHERE f.T > 'bob' AND f.N > 1");
  // Over one table too, whichever column comes first.
  same("SELECT f.T AS N FROM f WHERE f.N = 2");
  same("SELECT g.S AS T, g.T AS u FROM g WHERE g.T <> 2");
  steps.push_back(
      {"SELECT f.T AS N, f.N AS x FROM f ORDER BY f.N", "SELECT f.T AS N, f.N AS x FROM f ORDER BY f.N", true, {"x"}});
  EXPECT_EQ(Compare(steps), "");
}

// INSERT ... SELECT copies texts as stored bytes into one record buffer kept from row to
// row: a text after a wider one, a NULL after a text, and rows whose other columns are
// converted, each read back as itself.
TEST(SQLiteCompare, InsertSelectRowsAfterWiderRowsReadBackExactly) {
  REQUIRE_TOOL("python3");
  const std::string wide(255, 'x'), full40(40, 'y'), mid(200, 'z');
  std::vector<Step> steps = {
      {"CREATE TABLE s (K INTEGER, A STRING(255), B STRING(40))", "CREATE TABLE s (K INTEGER, A TEXT, B TEXT)"},
      {"CREATE TABLE u (K INTEGER, A STRING(255), B STRING(255), D FLOAT)",
       "CREATE TABLE u (K INTEGER, A TEXT, B TEXT, D REAL)"}};
  auto same = [&](const std::string& Sql) { steps.push_back({Sql, Sql}); };
  const std::string rows[][3] = {{"1", "'" + wide + "'", "'" + full40 + "'"},
                                 {"2", "'ab'", "'c'"},
                                 {"3", "NULL", "'yy'"},
                                 {"4", "'abcdefgh'", "NULL"},
                                 {"5", "'a'", "'b'"},
                                 {"6", "'" + mid + "'", "'q'"},
                                 {"7", "'zz'", "NULL"},
                                 {"8", "'" + wide + "'", "'" + full40 + "'"},
                                 {"9", "NULL", "NULL"}};
  for (const auto& r : rows) same("INSERT INTO s (K, A, B) VALUES (" + r[0] + ", " + r[1] + ", " + r[2] + ")");
  same("INSERT INTO u (K, A, B) SELECT K, A, B FROM s");
  same("INSERT INTO u SELECT K + 100, A, B, NULL FROM s");
  // An integer into a FLOAT is converted and written as a value, the texts still copied.
  same("INSERT INTO u (K, A, B, D) SELECT K + 400, A, B, K FROM s");
  same("INSERT INTO u (K, B, A) SELECT K + 200, A, B FROM s");
  same("INSERT INTO u (K, A, B) SELECT K + 300, A, B FROM s ORDER BY K DESC");
  // Computed columns over one table, with a condition; then the table into itself.
  same("INSERT INTO u (K, D, A) SELECT K * 3 + 500, K / 2.0, B FROM s WHERE K > 3 OR A IS NULL");
  same("INSERT INTO u (K, A, B, D) SELECT K + 600, B, A, D * 2 FROM u WHERE K < 200");
  steps.push_back({"SELECT * FROM u ORDER BY K", "SELECT * FROM u ORDER BY K", true, {"K"}});
  EXPECT_EQ(Compare(steps), "");
}

// Random INSERT, UPDATE, DELETE and SELECT sequences through sqlrun and SQLite; the
// whole table is compared after every step. TAGVANE_SQL_RANDOM_STEPS sets the length.
TEST(SQLiteCompare, RandomStatementsKeepTheTablesEqual) {
  REQUIRE_TOOL("python3");
  const int steps = testsupport::EnvInt("TAGVANE_SQL_RANDOM_STEPS", 100);
  for (int seed : {11, 12}) {
    testsupport::TempDir work;
    std::string out;
    const int rc =
        testsupport::Run(std::string("python3 ") + SQLITE_ORACLE + " " + TAGVANE_SQLRUN + " " + work.path().string() +
                             " random " + std::to_string(seed) + " " + std::to_string(steps) + " 2>&1",
                         &out);
    EXPECT_EQ(rc, 0) << "seed " << seed << ": " << out;
  }
}

}  // namespace sqlitecomparetest

namespace sqlitecomparetest {

struct SqlRunResult {
  int Status;
  std::string Out;
};

SqlRunResult SqlRun(const testsupport::TempDir& Dir, const std::string& Script, const std::string& Extra = "") {
  testsupport::WriteAll(Dir.path() / "s.sql", Script);
  SqlRunResult r;
  r.Status = testsupport::Run(std::string(TAGVANE_SQLRUN) + " " + (Dir.path() / "db.qdb").string() + " " +
                                  (Dir.path() / "s.sql").string() + Extra + " 2>" + (Dir.path() / "err").string(),
                              &r.Out);
  r.Out += testsupport::ReadAll(Dir.path() / "err");
  return r;
}

// sqlrun's output format and exit codes.
TEST(SqlRun, PrintsResultSetsAsCsv) {
  testsupport::TempDir dir;
  SqlRunResult r = SqlRun(dir,
                          "CREATE TABLE t (ID AUTOINC, s STRING(20), f FLOAT, b BOOLEAN, n INTEGER);\n"
                          "INSERT INTO t (s, f, b) VALUES ('Grüße, \"q\"', 0.1, TRUE);\n"
                          "INSERT INTO t (s, f, b) VALUES ('音楽', 1e300, FALSE);\n"
                          "SELECT s, f, b, ID FROM t; SELECT n FROM t");
  EXPECT_EQ(r.Status, 0) << r.Out;
  EXPECT_EQ(r.Out, "s,f,b,ID\r\n\"Grüße, \"\"q\"\"\",0.1,true,1\r\n音楽,1e+300,false,2\r\n\r\nn\r\n\"\"\r\n\"\"\r\n");
  // A syntax error anywhere runs nothing.
  r = SqlRun(dir, "INSERT INTO t (s) VALUES ('x'); SELECT * FROM t ORDER BY 1");
  EXPECT_EQ(r.Status, 1) << r.Out;
  EXPECT_EQ(r.Out, "Field name expected, but '1' found at line 1, column 58 - Native error: 01049\n");
  r = SqlRun(dir, "SELECT s FROM t WHERE ID = 3");
  EXPECT_EQ(r.Out, "s\r\n");
  // An engine error stops the run with its message.
  r = SqlRun(dir, "SELECT * FROM missing");
  EXPECT_EQ(r.Status, 1);
  EXPECT_NE(r.Out.find("Cannot open table 'missing'"), std::string::npos) << r.Out;
  r = SqlRun(dir, "", " extra");
  EXPECT_EQ(r.Status, 2) << r.Out;
}

// SELECT … INTO and INSERT … SELECT take a join's rows like any other plan's; an INSERT
// whose counts do not pair changes nothing.
TEST(SqlRun, JoinsCopyIntoTablesAndInserts) {
  testsupport::TempDir dir;
  ASSERT_EQ(SqlRun(dir,
                   "CREATE TABLE a (x INTEGER); CREATE TABLE b (y INTEGER); INSERT INTO a VALUES (1); "
                   "INSERT INTO a VALUES (2); INSERT INTO b VALUES (5)")
                .Status,
            0);
  SqlRunResult r = SqlRun(dir, "SELECT x, y INTO c FROM a, b; SELECT x, y FROM c ORDER BY x");
  EXPECT_EQ(r.Status, 0) << r.Out;
  EXPECT_NE(r.Out.find("x,y\r\n1,5\r\n2,5\r\n"), std::string::npos) << r.Out;
  r = SqlRun(dir, "INSERT INTO b SELECT * FROM a, b");
  EXPECT_EQ(r.Status, 1) << r.Out;
  EXPECT_NE(r.Out.find("2 values given but the table has 1 fields"), std::string::npos) << r.Out;
  EXPECT_EQ(SqlRun(dir, "SELECT * FROM b").Out, "y\r\n5\r\n");
  r = SqlRun(dir, "INSERT INTO b SELECT x FROM a JOIN b ON x < y; SELECT y FROM b ORDER BY y");
  EXPECT_EQ(r.Status, 0) << r.Out;
  EXPECT_NE(r.Out.find("y\r\n1\r\n2\r\n5\r\n"), std::string::npos) << r.Out;
}

}  // namespace sqlitecomparetest
