// Non-ASCII text through SQL, checked against SQLite (tools/sqlrun and Python's sqlite3):
// a literal, a function result and a STRING(n) column keep n characters of any script,
// cut after the n-th character and never inside one; and texts are equal only when
// their code points are, in WHERE, DISTINCT, GROUP BY, set operations and unique
// indexes, with or without an index on the column.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/db/sql/SqliteOracle.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

namespace sqlitetexttest {

struct Step {
  std::string Ours, Lite;
  bool Query = false;
};

// A JSON string with every non-ASCII character escaped, so the oracle reads the same
// code points whatever the locale of its standard input.
std::string Json(const std::string& S) {
  std::string out = "\"";
  auto hex = [&](std::uint32_t U) {
    char b[16];
    std::snprintf(b, sizeof b, "\\u%04x", unsigned(U));
    out += b;
  };
  for (std::size_t i = 0; i < S.size();) {
    const auto c = std::uint8_t(S[i]);
    if (c < 0x80) {
      if (c == '"' || c == '\\') out += '\\';
      if (c == '\n') out += "\\n";
      else out += char(c);
      ++i;
      continue;
    }
    const int len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    std::uint32_t cp = c & (len == 4 ? 0x07 : len == 3 ? 0x0F : 0x1F);
    for (int k = 1; k < len; ++k) cp = (cp << 6) | (std::uint8_t(S[i + std::size_t(k)]) & 0x3F);
    i += std::size_t(len);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      hex(0xD800 + (cp >> 10));
      hex(0xDC00 + (cp & 0x3FF));
    } else {
      hex(cp);
    }
  }
  return out + "\"";
}

// "" when sqlrun and SQLite give the same rows for every query, else the first difference.
std::string Compare(const std::vector<Step>& Steps) {
  std::string json = "[";
  for (std::size_t i = 0; i < Steps.size(); ++i) {
    const Step& s = Steps[i];
    json += std::string(i ? "," : "") + "{\"ours\":" + Json(s.Ours) + ",\"lite\":" + Json(s.Lite);
    if (s.Query) json += ",\"query\":true";
    json += "}";
  }
  json += "]";
  return sqltest::RunOracleSteps(json);
}

std::string Repeat(const std::string& S, int N) {
  std::string out;
  for (int i = 0; i < N; ++i) out += S;
  return out;
}

// A literal, and what UPPER, LOWER, TRIM and the rest make of one, keep their whole text
// in any script: a column's width counts characters, not bytes or UTF-16 units.
TEST(SQLiteText, LiteralsAndFunctionResultsKeepTheirText) {
  REQUIRE_TOOL("python3");
  std::vector<Step> steps = {{"CREATE TABLE one (k INTEGER)", "CREATE TABLE one (k INTEGER)"},
                             {"INSERT INTO one VALUES (1)", "INSERT INTO one VALUES (1)"}};
  // SQLite changes the case of ASCII letters only: the texts change nothing else.
  struct Item {
    const char* Ours;
    const char* Lite;
  };
  const Item items[] = {{"'Café'", "'Café'"},
                        {"'é'", "'é'"},
                        {"'東京'", "'東京'"},
                        {"'😀 grin'", "'😀 grin'"},
                        {"UPPER('東京 tokyo')", "UPPER('東京 tokyo')"},
                        {"LOWER('東京 TOKYO')", "LOWER('東京 TOKYO')"},
                        {"RTRIM('東京  ')", "RTRIM('東京  ')"},
                        {"LTRIM('  東京')", "LTRIM('  東京')"},
                        {"TRIM('  Ωμέγα  ')", "TRIM('  Ωμέγα  ')"},
                        {"'Ωμέγα' || ' ' || 'ελληνικά'", "'Ωμέγα' || ' ' || 'ελληνικά'"},
                        {"SUBSTRING('東京都庁' FROM 2 FOR 2)", "substr('東京都庁', 2, 2)"},
                        {"LENGTH('こんにちは')", "LENGTH('こんにちは')"}};
  for (const Item& item : items)
    steps.push_back({std::string("SELECT ") + item.Ours + " AS a FROM one",
                     std::string("SELECT ") + item.Lite + " AS a FROM one", true});
  // A copy made from literals holds them whole.
  steps.push_back({"CREATE TABLE w (s STRING(40))", "CREATE TABLE w (s TEXT)"});
  steps.push_back({"INSERT INTO w (s) SELECT 'Ωμέγα' FROM one", "INSERT INTO w (s) SELECT 'Ωμέγα' FROM one"});
  steps.push_back({"INSERT INTO w (s) SELECT UPPER('ecole ') || '音楽' FROM one",
                   "INSERT INTO w (s) SELECT UPPER('ecole ') || '音楽' FROM one"});
  steps.push_back({"SELECT s FROM w", "SELECT s FROM w", true});
  steps.push_back({"SELECT 'Ωμέγα' AS g, k INTO copied FROM one", "SELECT 'Ωμέγα' AS g, k FROM one", true});
  steps.push_back({"SELECT g FROM copied", "SELECT 'Ωμέγα' AS g", true});
  EXPECT_EQ(Compare(steps), "");
}

// STRING(n) holds n characters of any script; longer text keeps its first n characters
// (SQLite's substr counts characters too), never part of one.
TEST(SQLiteText, StringColumnsHoldCharacters) {
  REQUIRE_TOOL("python3");
  struct Case {
    int Width;
    std::string Text;
  };
  const std::string jp = "日本語の歌", cyr = "Москва", emoji = "😀🎵";
  const std::vector<Case> cases = {
      {5, "äöüäö"},
      {5, "äöüäöx"},
      {3, "😀😀😀😀"},
      {4, "a😀b😀c"},
      {255, Repeat(jp, 51)},
      {255, Repeat(jp, 60)},
      {255, Repeat(cyr, 50)},
      {1, "é"},
      {2, "aé"},
      {6, Repeat(emoji, 3)},
      {12, "Grüße 音楽 ok"},
      {10, "plain ascii text"},
  };
  std::vector<Step> steps;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string table = "t" + std::to_string(i), w = std::to_string(cases[i].Width);
    steps.push_back({"CREATE TABLE " + table + " (s STRING(" + w + "))", "CREATE TABLE " + table + " (s TEXT)"});
    steps.push_back({"INSERT INTO " + table + " VALUES ('" + cases[i].Text + "')",
                     "INSERT INTO " + table + " VALUES (substr('" + cases[i].Text + "', 1, " + w + "))"});
    steps.push_back(
        {"UPDATE " + table + " SET s = s || 'ü東'", "UPDATE " + table + " SET s = substr(s || 'ü東', 1, " + w + ")"});
    steps.push_back({"INSERT INTO " + table + " (s) SELECT s FROM " + table,
                     "INSERT INTO " + table + " (s) SELECT s FROM " + table});
    steps.push_back({"SELECT s, LENGTH(s) AS n FROM " + table, "SELECT s, LENGTH(s) AS n FROM " + table, true});
  }
  EXPECT_EQ(Compare(steps), "");
}

// The track list's and the catalogue's own tables keep a long CJK title and a deep path
// of CJK folder names whole.
TEST(SQLiteText, TrackListAndCatalogueKeepLongCjkText) {
  REQUIRE_TOOL("python3");
  auto script = [](const std::string& Name) {
    return testsupport::ReadAll(testsupport::DataDir() / ".." / ".." / "app" / "data" / Name);
  };
  // 249 characters, 747 bytes; a path of 60 CJK folders, 486 characters and 1,208 bytes.
  const std::string title = Repeat("夜明けの歌を", 41) + "終わり";
  std::string path;
  for (int i = 0; i < 60; ++i) path += "/音楽フォルダ" + std::to_string(i % 10);
  path += "/曲.mp3";
  std::vector<Step> steps = {
      {script("track_cfg.sql"), "CREATE TABLE qorTRACK (aFullFileName TEXT, aTitle TEXT, aArtist TEXT)"},
      {"INSERT INTO qorTRACK (aFullFileName, aTitle, aArtist) VALUES ('" + path + "', '" + title + "', '" + title +
           "')",
       "INSERT INTO qorTRACK (aFullFileName, aTitle, aArtist) VALUES ('" + path + "', '" + title + "', '" + title +
           "')"},
      {"SELECT aFullFileName, aTitle, aArtist FROM qorTRACK", "SELECT aFullFileName, aTitle, aArtist FROM qorTRACK",
       true},
      {"SELECT aTitle FROM qorTRACK WHERE aFullFileName = '" + path + "'",
       "SELECT aTitle FROM qorTRACK WHERE aFullFileName = '" + path + "'", true},
  };
  EXPECT_EQ(Compare(steps), "");
  // The catalogue: names, titles and links.
  steps = {
      {script("qor_database.sql"),
       "CREATE TABLE ARTISTS (ID INTEGER PRIMARY KEY AUTOINCREMENT, ART_NAME TEXT); "
       "CREATE TABLE TRACKS (ID INTEGER PRIMARY KEY AUTOINCREMENT, ID_ARTIST INTEGER, ID_ALBUM INTEGER, "
       "TR_TITLE TEXT); CREATE TABLE LINKS (ID INTEGER PRIMARY KEY AUTOINCREMENT, ID_ARTIST INTEGER, "
       "ID_ALBUM INTEGER, ID_TRACK INTEGER, URL_LINK TEXT, URL_INFO TEXT)"},
      {"INSERT INTO ARTISTS (ART_NAME) VALUES ('" + title + "')",
       "INSERT INTO ARTISTS (ART_NAME) VALUES ('" + title + "')"},
      {"INSERT INTO TRACKS (ID_ARTIST, ID_ALBUM, TR_TITLE) VALUES (1, 1, '" + title + "')",
       "INSERT INTO TRACKS (ID_ARTIST, ID_ALBUM, TR_TITLE) VALUES (1, 1, '" + title + "')"},
      {"INSERT INTO LINKS (ID_ARTIST, ID_ALBUM, ID_TRACK, URL_LINK, URL_INFO) VALUES (1, 1, 1, 'file://" + path +
           "', '" + title + "')",
       "INSERT INTO LINKS (ID_ARTIST, ID_ALBUM, ID_TRACK, URL_LINK, URL_INFO) VALUES (1, 1, 1, 'file://" + path +
           "', '" + title + "')"},
      {"SELECT ART_NAME FROM ARTISTS", "SELECT ART_NAME FROM ARTISTS", true},
      {"SELECT ID, TR_TITLE FROM TRACKS WHERE TR_TITLE = '" + title + "'",
       "SELECT ID, TR_TITLE FROM TRACKS WHERE TR_TITLE = '" + title + "'", true},
      {"SELECT URL_LINK, URL_INFO FROM LINKS", "SELECT URL_LINK, URL_INFO FROM LINKS", true},
  };
  EXPECT_EQ(Compare(steps), "");
}

// Texts the locale's collation weighs alike but whose code points differ: a zero-width
// space, a soft hyphen, a decomposed accent. Equality, DISTINCT, GROUP BY, the set
// operations and a unique index tell them apart, as SQLite does, with and without an
// index on the column.
TEST(SQLiteText, TextsAreEqualOnlyWhenTheirCodePointsAre) {
  REQUIRE_TOOL("python3");
  const std::vector<std::string> texts = {"ab", "a\u200Bb", "a\u00ADb", "\u00E9t\u00E9", "e\u0301te\u0301"};
  for (const char* indexed : {"", "CREATE INDEX ts ON t (s)"}) {
    SCOPED_TRACE(*indexed ? "indexed" : "no index");
    std::vector<Step> steps = {{"CREATE TABLE t (k INTEGER, s STRING(20))", "CREATE TABLE t (k INTEGER, s TEXT)"},
                               {"CREATE TABLE u (s STRING(20))", "CREATE TABLE u (s TEXT)"}};
    if (*indexed) steps.push_back({indexed, indexed});
    int k = 0;
    for (const std::string& s : texts)
      for (int copy = 0; copy < 2; ++copy) {
        const std::string sql = "INSERT INTO t VALUES (" + std::to_string(++k) + ", '" + s + "')";
        steps.push_back({sql, sql});
      }
    for (std::size_t i = 0; i < texts.size(); i += 2) {
      const std::string sql = "INSERT INTO u VALUES ('" + texts[i] + "')";
      steps.push_back({sql, sql});
    }
    auto same = [&](const std::string& Sql) { steps.push_back({Sql, Sql, true}); };
    for (const std::string& s : texts) {
      same("SELECT k FROM t WHERE s = '" + s + "'");
      same("SELECT k FROM t WHERE s <> '" + s + "'");
      same("SELECT COUNT(*) AS n FROM t WHERE s >= '" + s + "' AND s <= '" + s + "'");
    }
    same("SELECT COUNT(DISTINCT s) AS n FROM t");
    same("SELECT DISTINCT s FROM t");
    same("SELECT s, COUNT(*) AS n, MIN(k) AS lo FROM t GROUP BY s");
    same("SELECT s FROM t UNION SELECT s FROM u");
    same("SELECT s FROM t INTERSECT SELECT s FROM u");
    same("SELECT s FROM t EXCEPT SELECT s FROM u");
    same("SELECT t.k AS k, u.s AS us FROM t INNER JOIN u ON t.s = u.s");
    EXPECT_EQ(Compare(steps), "");
  }
  // A unique index takes each of them once, and refuses only a true duplicate.
  std::vector<Step> steps = {{"CREATE TABLE q (s STRING(20)); CREATE UNIQUE INDEX qs ON q (s)",
                              "CREATE TABLE q (s TEXT); CREATE UNIQUE INDEX qs ON q (s)"}};
  for (const std::string& s : texts)
    steps.push_back({"INSERT INTO q VALUES ('" + s + "')", "INSERT INTO q VALUES ('" + s + "')"});
  steps.push_back({"SELECT s FROM q", "SELECT s FROM q", true});
  EXPECT_EQ(Compare(steps), "");
}

// A table written before widths counted characters: its STRING(5) column keeps five
// bytes as it did, and its index, sealed when texts the locale weighs alike were kept as
// ties (ZWSP, soft hyphen, "ab" in the order the old compare left them), is ordered
// again on open, so the ties come by their bytes and each is found by its own text.
TEST(SQLiteText, TablesOfEarlierBuildsReadAsBefore) {
  testsupport::TempDir dir;
  const auto db = dir.path() / "old.qdb";
  testsupport::WriteAll(db, testsupport::ReadAll(testsupport::DataDir() / "db" / "tied_texts_byte_widths.qdb"));
  const std::string zwsp = "a\u200Bb", shy = "a\u00ADb";
  const std::string script =
      "SELECT k, s FROM names ORDER BY s;\n"
      "SELECT k FROM names WHERE s = 'ab';\n"
      "SELECT k FROM names WHERE s = '" +
      zwsp +
      "';\n"
      "INSERT INTO names VALUES (6, 'äöüäö');\n"
      "INSERT INTO names VALUES (7, 'a"
      "\u200B"
      "b');\n"
      "SELECT k, s FROM names WHERE k >= 6;\n"
      "SELECT COUNT(DISTINCT s) AS n FROM names";
  testsupport::WriteAll(dir.path() / "s.sql", script);
  std::string out;
  ASSERT_EQ(
      testsupport::Run(
          std::string(TAGVANE_SQLRUN) + " " + db.string() + " " + (dir.path() / "s.sql").string() + " 2>&1", &out),
      0)
      << out;
  EXPECT_EQ(out,
            "k,s\r\n2,ab\r\n5," + shy + "\r\n1," + zwsp + "\r\n3,äö\r\n4,zz\r\n\r\n" + "k\r\n2\r\n\r\nk\r\n1\r\n\r\n" +
                "k,s\r\n6,äö\r\n7," + zwsp + "\r\n\r\nn\r\n5\r\n");
}

}  // namespace sqlitetexttest
