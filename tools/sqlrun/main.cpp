// sqlrun DATABASE [SCRIPT|-]: runs an SQL script against a database file and prints
// each result set as CSV. A cross-checking aid for the tests, not a user feature.
//
// The database file is made when absent. The whole script (from SCRIPT, or standard
// input for "-" or no SCRIPT) is parsed first, so a syntax error runs nothing; then the
// statements run in order, queries through TQorQuery.Open and the rest through
// ExecSQL. A result set is a header row of output names and then the rows (RFC 4180,
// UTF-8): NULL as an empty field ("" when it is the row's only field), Boolean
// true/false, Float and Currency as the shortest text that reads back exactly (with
// "."), dates and times in ISO 8601, BLOBs in hexadecimal; one blank line between
// result sets. An error prints the engine's
// message on stderr and exits with 1; usage errors exit with 2.
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "db/engine/QorTable_Database.h"
#include "db/sql/ETblLexer.h"
#include "db/sql/ETblSQLProcessor.h"
#include "db/sql/QorTable_Query.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"

namespace {

constexpr const char* DatabaseName = "SQLRUN";

// The statements of a script, cut at ";" outside quotes, brackets and comments.
std::vector<std::string> SplitStatements(const std::string& S) {
  std::vector<std::string> out;
  std::string cur;
  for (std::size_t i = 0; i < S.size(); ++i) {
    const char c = S[i];
    if (c == '\'' || c == '"' || c == '[') {
      const char close = c == '[' ? ']' : c;
      cur += c;
      for (++i; i < S.size(); ++i) {
        cur += S[i];
        if (S[i] == close) break;
      }
    } else if (c == '-' && i + 1 < S.size() && S[i + 1] == '-') {
      for (; i < S.size() && S[i] != '\n'; ++i) cur += S[i];
      if (i < S.size()) cur += '\n';
    } else if (c == '/' && i + 1 < S.size() && S[i + 1] == '*') {
      const std::size_t end = S.find("*/", i + 2);
      const std::size_t stop = end == std::string::npos ? S.size() : end + 2;
      cur += S.substr(i, stop - i);
      i = stop - 1;
    } else if (c == ';') {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  out.push_back(cur);
  return out;
}

bool IsQuery(const std::string& Statement) {
  TQorLexer lexer(Statement, nullptr);
  if (!lexer.NextStatement()) return false;
  TToken t;
  if (!lexer.CurrentToken(t)) return false;
  return t.TokenType == tktLeftParenthesis || (t.TokenType == tktReservedWord && UpperCase(t.Text) == "SELECT");
}

bool IsBlank(const std::string& Statement) { return TQorLexer(Statement, nullptr).StatementCount == 0; }

std::string CsvField(const std::string& Text) {
  if (Text.find_first_of(",\"\r\n") == std::string::npos) return Text;
  std::string out = "\"";
  for (char c : Text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string Shortest(double D) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, D);
  return std::string(buf, r.ptr);
}

std::string TwoDigits(int N, int Width = 2) {
  std::string s = std::to_string(N);
  while (int(s.size()) < Width) s = "0" + s;
  return s;
}

std::string IsoDate(TDateTime D) {
  int y, m, d;
  DecodeDate(D, y, m, d);
  return TwoDigits(y, 4) + "-" + TwoDigits(m) + "-" + TwoDigits(d);
}

std::string IsoTime(TDateTime D) {
  int h, n, s, ms;
  DecodeTime(D, h, n, s, ms);
  std::string out = TwoDigits(h) + ":" + TwoDigits(n) + ":" + TwoDigits(s);
  if (ms) out += "." + TwoDigits(ms, 3);
  return out;
}

std::string Hex(const std::string& Bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : Bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string FieldText(TQorQuery& Q, TField* F) {
  if (F->IsNull()) return "";
  switch (F->DataType()) {
    case ftBoolean: return F->AsBoolean() ? "true" : "false";
    case ftFloat:
    case ftCurrency:
    case ftBCD: return Shortest(F->AsFloat());
    case ftDate: return IsoDate(F->AsDateTime());
    case ftTime: return IsoTime(F->AsDateTime());
    case ftDateTime: return IsoDate(F->AsDateTime()) + "T" + IsoTime(F->AsDateTime());
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint: return std::to_string(F->AsLargeInt());
    case ftBlob:
    case ftGraphic:
    case ftBytes: {
      std::unique_ptr<TStream> s = Q.CreateBlobStream(F, bmRead);
      std::string bytes(std::size_t(s->Size()), '\0');
      if (!bytes.empty()) s->ReadBuffer(bytes.data(), std::int64_t(bytes.size()));
      return Hex(bytes);
    }
    default: return F->AsString();
  }
}

void PrintResult(TQorQuery& Q, std::ostream& Out) {
  for (int i = 0; i < Q.Fields().Count(); ++i) Out << (i ? "," : "") << CsvField(Q.Fields()[i]->FieldName());
  Out << "\r\n";
  for (Q.First(); !Q.Eof(); Q.Next()) {
    std::string line;
    for (int i = 0; i < Q.Fields().Count(); ++i) line += (i ? "," : "") + CsvField(FieldText(Q, Q.Fields()[i]));
    // A row of one empty field is written quoted, so it is no blank line between sets.
    Out << (line.empty() ? "\"\"" : line) << "\r\n";
  }
}

int Run(const std::string& DatabaseFile, const std::string& Script) {
  // A syntax error anywhere runs nothing.
  { TSQLScriptProcessor check(Script, nullptr); }
  TQorDatabase db(nullptr);
  db.SetDatabaseName(DatabaseName);
  db.SetDatabaseFileName(DatabaseFile);
  if (!FileExists(DatabaseFile)) db.CreateDatabase();
  db.Open();
  bool first = true;
  for (const std::string& statement : SplitStatements(Script)) {
    if (IsBlank(statement)) continue;
    TQorQuery q(nullptr);
    q.DatabaseName = DatabaseName;
    q.SetSQLText(statement);
    if (IsQuery(statement)) {
      q.Open();
      if (!first) std::cout << "\r\n";
      first = false;
      PrintResult(q, std::cout);
      q.Close();
    } else {
      q.ExecSQL();
    }
  }
  std::cout.flush();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: sqlrun DATABASE [SCRIPT|-]\n");
    return 2;
  }
  std::string script;
  const std::string source = argc == 3 ? argv[2] : "-";
  if (source == "-") {
    script.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  } else {
    std::ifstream f(source, std::ios::binary);
    if (!f) {
      std::fprintf(stderr, "sqlrun: cannot read %s\n", source.c_str());
      return 2;
    }
    script.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  try {
    return Run(argv[1], script);
  } catch (const std::exception& e) {
    std::cout.flush();
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
