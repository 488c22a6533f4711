// Helpers of the SQL engine's tests over real tables.
#pragma once

#include <string>

#include "db/common/ETblExcept.h"

namespace sqltest {

// The native code of the ETblException Call raises; -1 when it raises none.
template <class F>
int NativeOf(F&& Call) {
  try {
    Call();
  } catch (const ETblException& e) {
    return e.NativeError;
  }
  return -1;
}

// "code|message" of the ETblException Call raises; "" when it raises none.
template <class F>
std::string ErrorOf(F&& Call) {
  try {
    Call();
  } catch (const ETblException& e) {
    return std::to_string(e.NativeError) + "|" + e.Message;
  }
  return "";
}

}  // namespace sqltest

#include <memory>
#include <vector>

#include "db/sql/QorTable_Query.h"
#include "tests/db/engine/DatasetTestSupport.h"

namespace sqltest {

// A folder database and queries on it.
struct SqlDb {
  datasettest::FolderDb Db;
  // A new query on the database (owned by the database's form).
  TQorQuery* Query(const std::string& Sql) {
    auto* q = new TQorQuery(&Db.Form);
    q->DatabaseName = Db.Name();
    q->SetSQLText(Sql);
    return q;
  }
  // Runs Sql with ExecSQL; returns the query's RowsAffected.
  int Exec(const std::string& Sql) {
    std::unique_ptr<TQorQuery> q(Query(Sql));
    q->ExecSQL();
    return q->RowsAffected;
  }
  // The rows Sql opens, each as its fields' texts joined by "|" (NULL as "-").
  std::vector<std::string> Rows(const std::string& Sql) {
    std::unique_ptr<TQorQuery> q(Query(Sql));
    q->Open();
    return RowsOf(*q);
  }
  static std::vector<std::string> RowsOf(TDataSet& D) {
    std::vector<std::string> out;
    for (D.First(); !D.Eof(); D.Next()) {
      std::string row;
      for (int i = 0; i < D.Fields().Count(); ++i)
        row += (i ? "|" : "") + (D.Fields()[i]->IsNull() ? std::string("-") : D.Fields()[i]->AsString());
      out.push_back(row);
    }
    return out;
  }
  static std::string Names(TDataSet& D) {
    std::string out;
    for (int i = 0; i < D.Fields().Count(); ++i) out += (i ? "," : "") + D.Fields()[i]->FieldName();
    return out;
  }
};

}  // namespace sqltest
