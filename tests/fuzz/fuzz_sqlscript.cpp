// Scripts come from files and from users: parsing a whole script into commands may only
// fail with one of the engine's documented refusals (SqlRefusals.h: its errors, conversions,
// parameters, the parser's bounds, a DELETE naming several tables), and nothing leaks,
// whatever the text. A script of SELECTs alone (no INTO) is then run over two small
// in-memory tables, so joins, grouping and set operations planned from any text meet the
// same rule (arithmetic errors and the shapes the planner does not support yet included).
// Its budget of work and memory is lowered.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include "db/common/ETblExcept.h"
#include "db/sql/ETblRelationalAlgebra.h"
#include "db/sql/ETblSQLLimits.h"
#include "db/sql/ETblSQLProcessor.h"
#include "db/sql/QorTable_Query.h"
#include "platform/rtl/DB.h"
#include "tests/fuzz/SqlRefusals.h"

namespace {

// In-memory tables a (k, x) and b (k, y, n), made once; duplicate and NULL keys.
TQorQuery& FuzzQuery() {
  static TQorQuery* query = [] {
    // A query's budget a hundredth of the program's, so that a runaway join is refused well
    // within the fuzzer's time limit under the sanitizers.
    TQorWorkBudget::SetLimits(MaxSQLRowsRead / 100, MaxSQLWorkBytes / 100);
    auto* q = new TQorQuery(nullptr);
    q->DatabaseName = "MEMORY";
    q->InMemory = true;
    q->SetSQLText(
        "CREATE TABLE a (k INTEGER, x STRING(10)); CREATE TABLE b (k INTEGER, y STRING(10), n INTEGER);"
        "INSERT INTO a VALUES (1, 'p'); INSERT INTO a VALUES (1, 'q'); INSERT INTO a VALUES (NULL, 'r');"
        "INSERT INTO b VALUES (1, 'p', 2); INSERT INTO b VALUES (3, NULL, NULL); INSERT INTO b VALUES (NULL, 'r', 5)");
    q->ExecSQL();
    return q;
  }();
  return *query;
}

// Only reading statements run: nothing is written, so every input sees the same tables.
bool ReadsOnly(const TSQLScriptProcessor& Processor) {
  for (const auto& c : Processor.Commands) {
    auto* u = dynamic_cast<TQorSQLUnion*>(c.get());
    if (!u || !u->IntoTable.empty()) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  static TParams* params = [] {
    auto* p = new TParams;
    p->CreateParam(ftString, "a", ptInput)->SetAsString("text");
    p->CreateParam(ftInteger, "n", ptInput)->SetAsInteger(7);
    p->CreateParam(ftBlob, "b", ptInput)->SetAsBlob("xyz");
    return p;
  }();
  TQorQuery& query = FuzzQuery();
  const std::string text(reinterpret_cast<const char*>(Data), Size);
  std::unique_ptr<TSQLScriptProcessor> processor;
  try {
    processor = std::make_unique<TSQLScriptProcessor>(text, params);
  } catch (const std::exception& e) {
    if (!fuzzsql::IsDocumentedRefusal(e)) std::abort();
  }
  if (!processor || !ReadsOnly(*processor)) return 0;
  try {
    processor->Execute(&query);
  } catch (const std::exception& e) {
    if (!fuzzsql::IsDocumentedRefusal(e)) std::abort();
  }
  return 0;
}
