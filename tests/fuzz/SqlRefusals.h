// The SQL engine's documented refusals, as the SQL fuzz targets accept them: its own error
// (ETblException), conversions, parameters, arithmetic, and the plain errors whose words it
// documents (the parser's and the lexer's bounds of db/sql/ETblSQLLimits.h, shapes the
// planner does not support yet, a DELETE or UPDATE naming several tables, the table engine's refusals to open
// a table LASTAUTOINC names and to hold a column whose name its rules refuse). Anything
// else is a finding.
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "db/common/ETblExcept.h"
#include "db/sql/ETblSQLLimits.h"
#include "platform/rtl/DB.h"
#include "platform/rtl/SysUtils.h"

namespace fuzzsql {

inline bool IsDocumentedRefusal(const std::exception& e) {
  if (dynamic_cast<const ETblException*>(&e) || dynamic_cast<const EConvertError*>(&e) ||
      dynamic_cast<const EDatabaseError*>(&e) || dynamic_cast<const EMathError*>(&e))
    return true;
  const auto* ex = dynamic_cast<const Exception*>(&e);
  if (!ex) return false;
  const std::string& m = ex->Message;
  auto starts = [&](std::string_view words) { return m.compare(0, words.size(), words) == 0; };
  return starts(SQLNestedTooDeeply) || starts(SQLInListTooLong) || starts(SQLLiteralTooLong) ||
      m.find(" is not supported yet") != std::string::npos ||
      m.find(" changes one table, but the statement names several: ") != std::string::npos ||
      starts("TQorDataset.OpenTable - ") || starts("Field name must have <= 253 chars.") ||
      starts("Index name must have <= 253 chars.") || starts("Invalid field name \"") ||
      starts("Invalid index name \"");
}

}  // namespace fuzzsql
