// INSERT, UPDATE and DELETE. UPDATE and DELETE rewrite their tokens into a SELECT over
// the same table and WHERE clause and change the rows of that cursor.
#include <algorithm>
#include <cstdint>
#include <utility>
#include <cstring>
#include <vector>

#include "db/common/ETblConst.h"
#include "db/common/ETblExcept.h"
#include "db/engine/QorTable.h"
#include "db/sql/ETblLexer.h"
#include "db/sql/ETblRelationalAlgebra.h"
#include "db/sql/ETblSQLCommand.h"
#include "db/sql/ETblSQLKeyRange.h"
#include "db/sql/QorTable_Query.h"
#include "platform/core/ScopeGuard.h"
#include "platform/rtl/SysUtils.h"

namespace etblsqldml {

// The text the lexer puts in place of a BLOB, memo or graphic parameter.
constexpr const char BlobMarker[] = "$Blob$Marker$";
constexpr std::size_t BlobMarkerLength = sizeof(BlobMarker) - 1;

TToken MakeToken(std::uint8_t Type, const std::string& Text, const TToken& At) {
  TToken t;
  t.TokenType = Type;
  t.Text = Text;
  t.Line = At.Line;
  t.Column = At.Column;
  if (Type == tktReservedWord) t.ReservedWord = ReservedWordOf(Text);
  return t;
}

// Stores the rows counted so far in the query's RowsAffected when the walk ends,
// normally or by an exception.
struct TRowsAffectedStore {
  TQorQuery* Query;
  std::int32_t Count = 0;
  ~TRowsAffectedStore() { Query->RowsAffected = Count; }
};

// Adds the condition evaluations the statement's own cursor makes to the query's count,
// so that what a changing statement reads shows as a SELECT's does.
struct TConditionEvaluationsReport {
  TQorDataset& Rows;
  TQorQuery* Query;
  std::int64_t Before = Rows.ConditionEvaluations;
  ~TConditionEvaluationsReport() { Query->ConditionEvaluations += Rows.ConditionEvaluations - Before; }
};

// The value an expression gives for the row, as an owned copy; a BLOB parameter's
// marker becomes the parameter's data (NULL when empty).
void EvaluateInto(TETblExpression& E, TQorDataset* Dataset, TQorQuery* Query, TETblValue& Out) {
  TETblValue v;
  E.Evaluate(Dataset, v);
  AssignValue(v, Out);
  if (Out.IsNull || Out.DataType != ftString) return;
  const std::string text = GetStringValue(Out);
  if (text.size() < BlobMarkerLength || text.compare(0, BlobMarkerLength, BlobMarker) != 0) return;
  TParam* p = Query->GetParam(text.substr(BlobMarkerLength));
  const std::string data = p->AsBlob();
  ClearValue(Out);
  Out.DataType = ftBlob;
  if (data.empty()) return;
  Out.Data = new std::uint8_t[data.size()];
  std::memcpy(Out.Data, data.data(), data.size());
  Out.Size = std::int32_t(data.size());
  Out.IsNull = 0;
}

// The table field number of a dataset field.
std::int32_t TableFieldOf(TQorDataset& T, TField* F) {
  return T.GetDataManager()->InternalGetFieldNo(F->FieldName(), false) >= 0
      ? T.GetDataManager()->InternalGetFieldNo(F->FieldName(), false)
      : T.GetDataManager()->TableHeader.FieldCount;
}

// Raises 2158/2157 when an AutoInc value is already a row identity of the table;
// Whole is an unrestricted cursor on it (T's own list may be filtered).
void CheckAutoIncFree(TQorDataset& T, TQorDataset& Whole, std::int32_t FieldNo, const TETblValue& V,
                      std::int32_t Code) {
  if (FieldNo != T.GetDataManager()->TableHeader.FieldCount || V.IsNull) return;
  TETblValue c;
  TETblValueGuard g(c);
  AssignValue(V, c);
  if (c.DataType != ftAutoInc && c.DataType != ftInteger) ConvertValue(c, ftInteger);
  const std::int32_t id = GetIntegerValue(c);
  Whole.RebuildRecordList();
  // The caller's guard drops the row being written.
  if (id > 0 && Whole.LocateRowId(std::uint32_t(id)) >= 0) throw ETblException::CreateFmt(Code, {id});
}

// The SELECT of DELETE must read one table: a delete through a work table of several
// would be lost while reporting success.
void RequireOneTable(const TQorSQLSelect& S, const char* Statement) {
  if (S.TableRefs.size() == 1 && !S.TableRefs[0]->IsJoin) return;
  std::string names;
  std::vector<const TETblTableReference*> refs;
  for (auto& r : S.TableRefs) refs.push_back(r.get());
  for (std::size_t i = 0; i < refs.size(); ++i) {
    if (refs[i]->IsJoin) {
      refs.push_back(refs[i]->Left.get());
      refs.push_back(refs[i]->Right.get());
    } else {
      names += (names.empty() ? "" : ", ") + refs[i]->TableName;
    }
  }
  throw Exception(std::string(Statement) + " changes one table, but the statement names several: " + names);
}

// The rows of a single-table SELECT of UPDATE or DELETE: its table, filtered by the
// WHERE condition, on its first row. An index on a compared column narrows what is
// read, as for a SELECT.
TQorDataset& PrepareRows(TQorSQLSelect& S) {
  TQorAO* root = S.GetResultOperator();
  TQorDataset& t = *root->GetResultTable();
  t.SetFilterExpression(root->Condition.get());
  PlanKeyRanges(*root, root->Condition.get(), t);
  t.RebuildRecordList();
  t.First();
  return t;
}

// The row identities of the cursor's rows, in its order. A row given a new identity
// by the statement takes one that was free, so no identity of the list comes to stand
// for another row before its own turn.
std::vector<std::uint32_t> MatchingRowIds(TQorDataset& T) {
  std::vector<std::uint32_t> ids;
  ids.reserve(std::size_t(std::max(T.RecordCount(), 0)));
  for (T.First(); !T.Eof(); T.Next()) ids.push_back(T.GetCurrentRowId());
  return ids;
}

// Puts the cursor on the row with identity Id; false when no row has it.
bool MoveToRowId(TQorDataset& T, std::uint32_t Id) {
  const std::int32_t at = T.LocateRowId(Id);
  if (at < 0) return false;
  // The dataset skips a move to the record it believes current, which it still does
  // after running off the end.
  if (T.Eof()) T.First();
  T.SetRecNo(at + 1);
  return true;
}

}  // namespace etblsqldml

using namespace etblsqldml;

// ---------------------------------------------------------------------------------
// INSERT

void TQorSQLInsert::Parse() {
  if (!ReadCurrentToken()) throw ETblException(ecInsertEmpty);
  if (!AdvanceToken() || !IsWord("INTO")) Fail(ecIntoExpected);
  if (!AdvanceToken()) FailEnd(ecInsertTableMissing);
  if (!IsNameToken()) Fail(ecInsertTableExpected);
  if (IsWord("MEMORY")) {
    InMemoryTarget = true;
    if (!AdvanceToken()) FailEnd(ecInsertTableMissing);
    if (!IsNameToken()) Fail(ecInsertMemoryTableExpected);
  }
  TableName = Token.Text;
  if (!AdvanceToken()) FailEnd(ecInsertTableMissing);
  if (IsWord("PASSWORD")) {
    if (!AdvanceToken()) FailEnd(ecInsertPasswordCutShort);
    if (Token.TokenType != tktQuotedString) Fail(ecInsertPasswordExpected);
    Password = Token.Text;
    if (!AdvanceToken()) FailEnd(ecInsertPasswordCutShort);
  }
  if (Token.TokenType == tktLeftParenthesis) {
    for (;;) {
      if (!AdvanceToken()) FailEnd(ecInsertFieldsCutShort);
      if (!IsNameToken()) Fail(ecInsertFieldExpected);
      ColumnNames.push_back(Token.Text);
      if (!AdvanceToken()) FailEnd(ecInsertFieldsCutShort);
      if (Token.TokenType == tktRightParenthesis) break;
      if (Token.TokenType != tktComma) Fail(ecInsertSeparatorExpected);
    }
    if (!AdvanceToken()) FailEnd(ecInsertFieldsCutShort);
  }
  if (IsWord("VALUES")) {
    if (!AdvanceToken()) FailEnd(ecInsertValuesCutShort);
    if (Token.TokenType != tktLeftParenthesis) Fail(ecInsertOpenParen);
    for (;;) {
      if (!AdvanceToken()) FailEnd(ecInsertValuesCutShort);
      auto e = std::make_unique<TETblExpression>(Lexer);
      e->ParseValueExpression();
      if (e->IsEmpty()) Fail(ecExpressionExpected);
      ValueExpressions.push_back(std::move(e));
      if (!ReadCurrentToken()) FailEnd(ecInsertValuesCutShort);
      if (Token.TokenType == tktRightParenthesis) break;
      if (Token.TokenType != tktComma) Fail(ecInsertSeparatorExpected);
    }
    return;
  }
  if (IsWord("SELECT")) {
    SourceSelect = Create<TQorSQLSelect>(Lexer);
    // The processor's trailing test looks past the last token read.
    SetCursor(GetCursor() - 1);
    return;
  }
  Fail(ecInsertOpenParen);
}

namespace {

// The type of table field FieldNo (the row identity past the last field).
std::uint8_t TargetTypeOf(const TQorDataManager& Dm, std::int32_t FieldNo) {
  if (FieldNo < 0 || std::size_t(FieldNo) >= Dm.FieldHeaders.size()) return ftAutoInc;
  return Dm.FieldHeaders[std::size_t(FieldNo)].DataType;
}

// What a streamed INSERT … SELECT lets wait in the table's write-back log before it
// flushes: four times the records of a usual flush, so a quarter of the syncs. A larger
// log cost more in fresh memory than the syncs it saved (32 MB took twice the time of
// 4 MB over 300,000 rows).
constexpr std::int64_t StatementLogBytes = std::int64_t(4) << 20;

// Whether every value of a column of type From fits a field of type To unchanged: a
// column that is no narrow integer, or an integer source no wider than the field.
bool AlwaysFits(std::uint8_t From, std::uint8_t To) {
  auto narrow = [](std::uint8_t T) { return T == ftSmallint || T == ftWord || T == ftInteger || T == ftAutoInc; };
  if (To == ftLargeint || !narrow(To)) return true;
  if (From == To) return true;
  return narrow(From) && (To == ftInteger || To == ftAutoInc);
}

}  // namespace

void TQorSQLInsert::Execute(TQorQuery* Query, bool AsCursor) {
  // The rows to write: the one row of VALUES, or the rows of the SELECT as it reads
  // them.
  std::size_t n = ValueExpressions.size();
  std::vector<TQorSQLCursorCommand::TShownColumn> columns;
  if (SourceSelect) {
    // Computed columns over one table are read from it as the rows are written, not
    // first written whole into a work table (below).
    SourceSelect->StreamPlainRows = true;
    SourceSelect->Execute(Query, AsCursor);
    columns = SourceSelect->ShownColumns();
    n = columns.size();
  }
  std::unique_ptr<TQorDataset> t = MakeQueryTable(Query, TableName, Password, InMemoryTarget);
  t->CacheDisabled = true;
  // No row of the table is shown: its open lists none (a list of every row, made at each
  // statement, was the whole index copied), and the rows written join no list.
  t->SetRowLimits(1, 0);
  t->Open();
  // A statement that writes the table it reads takes its rows from a work table.
  if (SourceSelect && SourceSelect->Streams() && SourceSelect->ReadsTable(*t)) {
    SourceSelect->MaterializeStreamed();
    columns = SourceSelect->ShownColumns();
  }
  // Values go to the named columns or, without names, to the fields in order: any
  // other pairing would silently fill fields nobody named.
  if (!ColumnNames.empty() && ColumnNames.size() != n)
    throw Exception("INSERT INTO " + TableName + ": " + std::to_string(ColumnNames.size()) + " columns named but " +
                    std::to_string(n) + " values given");
  if (ColumnNames.empty() && n > std::size_t(t->Fields().Count()))
    throw Exception("INSERT INTO " + TableName + ": " + std::to_string(n) + " values given but the table has " +
                    std::to_string(t->Fields().Count()) + " fields");
  std::vector<std::int32_t> fieldNos;
  TQorDataManager& dm = *t->GetDataManager();
  for (std::size_t i = 0; i < n; ++i) {
    if (!ColumnNames.empty())
      fieldNos.push_back(SameText(ColumnNames[i], dm.TableHeader.IdFieldName)
                             ? dm.TableHeader.FieldCount
                             : dm.InternalGetFieldNo(ColumnNames[i], true));
    else fieldNos.push_back(TableFieldOf(*t, t->Fields()[int(i)]));
  }
  // A row identity given is looked for among the table's rows, through the list.
  if (std::find(fieldNos.begin(), fieldNos.end(), dm.TableHeader.FieldCount) != fieldNos.end()) t->SetRowLimits(1, -1);
  // Each row goes straight to the table, past the framework's insert sequence and its
  // record window, which nobody reads here: the table is closed when the rows are in.
  auto write = [&](const TETblOwnedValues& Row) {
    t->BeginDirectInsert();
    auto cancel = core::OnScopeFailure([&] { t->CancelDirectInsert(); });
    for (std::size_t i = 0; i < n; ++i) {
      CheckAutoIncFree(*t, *t, fieldNos[i], Row.Items[i],
                       SourceSelect ? ecAutoIncTakenByInsertSelect : ecAutoIncTakenByInsert);
      t->SetFieldValue(Row.Items[i], fieldNos[i]);
    }
    t->EndDirectInsert(false);
  };
  // A value that does not fit its column refuses the statement before any row is written.
  auto check = [&](const TETblOwnedValues& Row) {
    for (std::size_t i = 0; i < n; ++i) t->CheckFieldValue(Row.Items[i], fieldNos[i]);
  };
  if (!SourceSelect) {
    // Every value first, so a failing expression leaves no half-written row.
    TETblOwnedValues row(n);
    for (std::size_t i = 0; i < n; ++i) EvaluateInto(*ValueExpressions[i], Query, Query, row.Items[i]);
    check(row);
    write(row);
  } else if (SourceSelect->Streams()) {
    // The source is walked twice: first every value is evaluated and checked, so that a
    // value that fails (an overflow, a value its column cannot hold) writes no row, as
    // when a work table was filled first; then the rows are written. Both walks read only
    // the source table, each value where it lies, where a work table held every row at its
    // columns' full width.
    TQorSessionLock lock(t->GetSession());
    dm.HoldWriteBack(StatementLogBytes);
    auto release = core::OnScopeExit([&] { dm.ReleaseWriteBack(); });
    std::int32_t rows = 0;
    SourceSelect->ForEachStreamedRow(columns, true, [&](TETblOwnedValues& Row) {
      check(Row);
      ++rows;
    });
    t->ReserveForInserts(rows);
    SourceSelect->ForEachStreamedRow(columns, false, [&](TETblOwnedValues& Row) { write(Row); });
  } else if (SourceSelect->ReadsTable(*t)) {
    // The source is the target itself: its rows are read whole first, or the walk
    // would meet the rows it writes.
    const auto rows = SourceSelect->ReadShownRows(columns);
    for (const auto& row : rows) check(*row);
    for (const auto& row : rows) write(*row);
  } else {
    // Row by row: memory stays that of one row however many the SELECT gives. A column
    // whose stored bytes are already what the target field would store is copied from
    // the source record as it is; only the others are read as values and converted.
    TQorDataset& src = SourceSelect->ShownRowsTable();
    std::vector<TQorDataset::TStoredFieldCopy> copies;
    std::vector<char> read(n, 1);
    for (std::size_t i = 0; i < n; ++i) {
      // A field named twice keeps the later value: that order is SetFieldValue's alone.
      if (std::count(fieldNos.begin(), fieldNos.end(), fieldNos[i]) != 1) continue;
      if (!t->StoresFieldAsIs(src, columns[i].From, fieldNos[i])) continue;
      copies.push_back({columns[i].From, fieldNos[i]});
      read[i] = 0;
    }
    // One hold of the session for the statement: every call below takes it again for
    // the price of a count.
    TQorSessionLock lock(t->GetSession());
    // The written records wait in the write-back log by its size alone, neither by their
    // count nor by age, so that fewer flushes, each with its sync, go out meanwhile; the
    // close below writes the rest.
    dm.HoldWriteBack(StatementLogBytes);
    auto release = core::OnScopeExit([&] { dm.ReleaseWriteBack(); });
    // Only when a column could receive a number its type cannot hold does a first walk
    // check them all.
    bool mayNotFit = false;
    for (std::size_t i = 0; i < n; ++i)
      mayNotFit = mayNotFit || (read[i] && !AlwaysFits(columns[i].DataType, TargetTypeOf(dm, fieldNos[i])));
    if (mayNotFit)
      SourceSelect->ForEachShownRow(columns, read, [&](TQorDataset&, TETblOwnedValues& Row) {
        for (std::size_t i = 0; i < n; ++i)
          if (read[i]) t->CheckFieldValue(Row.Items[i], fieldNos[i]);
      });
    bool first = true;
    SourceSelect->ForEachShownRow(columns, read, [&](TQorDataset& From, TETblOwnedValues& Row) {
      // The source's list is built by now: its length is the number of rows to come.
      if (std::exchange(first, false)) t->ReserveForInserts(From.RecordCount());
      t->BeginDirectInsert();
      auto cancel = core::OnScopeFailure([&] { t->CancelDirectInsert(); });
      t->CopyStoredFields(From, copies);
      for (std::size_t i = 0; i < n; ++i) {
        if (!read[i]) continue;
        CheckAutoIncFree(*t, *t, fieldNos[i], Row.Items[i], ecAutoIncTakenByInsertSelect);
        t->SetFieldValue(Row.Items[i], fieldNos[i]);
      }
      t->EndDirectInsert(false);
    });
  }
  t->Close();
}

// ---------------------------------------------------------------------------------
// UPDATE

void TQorSQLUpdate::Parse() {
  if (!ReadCurrentToken()) throw ETblException(ecUpdateEmpty);
  const TToken start = Token;
  if (!AdvanceToken() || !IsNameToken()) Fail(ecUpdateTableExpected);
  if (IsWord("MEMORY")) {
    InMemoryTarget = true;
    if (!AdvanceToken() || !IsNameToken()) Fail(ecUpdateMemoryTableExpected);
  }
  const TToken tableToken = Token;
  TableName = Token.Text;
  AdvanceToken();
  TToken passwordToken;
  if (IsWord("PASSWORD")) {
    if (!AdvanceToken() || Token.TokenType != tktQuotedString) Fail(ecUpdatePasswordExpected);
    Password = Token.Text;
    passwordToken = Token;
    AdvanceToken();
  }
  if (Token.TokenType == tktNone || !IsWord("SET")) Fail(ecSetExpected);
  std::vector<TToken> columns;
  std::int32_t whereAt = -1;
  for (;;) {
    if (!AdvanceToken()) FailEnd(ecUpdateAssignmentCutShort);
    columns.push_back(Token);
    ColumnNames.push_back(Token.Text);
    if (!AdvanceToken() || !IsText("=")) Fail(ecAssignmentExpected);
    if (!AdvanceToken()) FailEnd(ecUpdateAssignmentCutShort);
    auto e = std::make_unique<TETblExpression>(Lexer);
    e->ParseValueExpression();
    if (e->IsEmpty()) Fail(ecExpressionExpected);
    ValueExpressions.push_back(std::move(e));
    if (!ReadCurrentToken()) break;
    if (IsWord("WHERE")) {
      whereAt = GetCursor();
      break;
    }
    if (Token.TokenType != tktComma) FailExpected(ecUpdateSeparatorExpected, ",");
  }
  // The statement becomes SELECT columns FROM [MEMORY] table [PASSWORD 'p'] WHERE ...
  TSQLCommand& st = Lexer->Statements[std::size_t(Lexer->CurrentStatement)];
  std::vector<TToken> tokens;
  tokens.push_back(MakeToken(tktReservedWord, "select", start));
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i) tokens.push_back(MakeToken(tktComma, ",", columns[i]));
    tokens.push_back(columns[i]);
  }
  tokens.push_back(MakeToken(tktReservedWord, "from", tableToken));
  if (InMemoryTarget) tokens.push_back(MakeToken(tktReservedWord, "memory", tableToken));
  tokens.push_back(tableToken);
  if (!Password.empty()) {
    tokens.push_back(MakeToken(tktReservedWord, "password", passwordToken));
    tokens.push_back(passwordToken);
  }
  if (whereAt >= 0) tokens.insert(tokens.end(), st.Tokens.begin() + whereAt, st.Tokens.begin() + st.TokenCount);
  st.Tokens = std::move(tokens);
  st.TokenCount = std::int32_t(st.Tokens.size());
  SetCursor(0);
  RowSelect = Create<TQorSQLSelect>(Lexer);
  SetCursor(GetCursor() - 1);
}

void TQorSQLUpdate::Execute(TQorQuery* Query, bool AsCursor) {
  RowSelect->Execute(Query, AsCursor);
  TQorAO* root = RowSelect->GetResultOperator();
  TConditionEvaluationsReport evaluations{*root->GetResultTable(), Query};
  TQorDataset& t = PrepareRows(*RowSelect);
  for (auto& e : ValueExpressions) e->Bind(root);
  std::vector<std::int32_t> fieldNos;
  TQorDataManager& dm = *t.GetDataManager();
  for (const std::string& c : ColumnNames)
    fieldNos.push_back(SameText(c, dm.TableHeader.IdFieldName) ? dm.TableHeader.FieldCount
                                                               : dm.InternalGetFieldNo(c, true));
  TQorSessionLock lock(t.GetSession());
  TRowsAffectedStore store{Query};
  std::int32_t& count = store.Count;
  const std::vector<std::uint32_t> rows = MatchingRowIds(t);
  // From here the cursor shows the whole table, so that a row the SET takes out of the
  // filter or moves in the order is still found by its identity.
  t.SetFilterExpression(nullptr);
  t.RebuildRecordList();
  TETblOwnedValues owned(ValueExpressions.size());
  std::vector<TETblValue>& values = owned.Items;
  // Every SET expression reads the row as it was before the statement.
  auto evaluate = [&] {
    for (std::size_t i = 0; i < values.size(); ++i) {
      ClearValue(values[i]);
      EvaluateInto(*ValueExpressions[i], nullptr, Query, values[i]);
    }
  };
  // A value that does not fit its column refuses the statement before any row changes.
  for (std::uint32_t id : rows) {
    if (!MoveToRowId(t, id)) continue;
    evaluate();
    for (std::size_t i = 0; i < values.size(); ++i) t.CheckFieldValue(values[i], fieldNos[i]);
  }
  std::unique_ptr<TQorDataset> whole;  // opened when a row identity is assigned
  for (std::uint32_t id : rows) {
    if (!MoveToRowId(t, id)) continue;
    evaluate();
    // A table only read because another program writes its container says so.
    if (!t.CanModify() && !dm.ReadOnlyReason.empty()) throw Exception(dm.ReadOnlyReason);
    t.Edit();
    auto cancel = core::OnScopeFailure([&] {
      if (t.State() == dsEdit) t.Cancel();
    });
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (fieldNos[i] == dm.TableHeader.FieldCount && !values[i].IsNull) {
        TETblValue c;
        TETblValueGuard g(c);
        AssignValue(values[i], c);
        if (c.DataType != ftAutoInc && c.DataType != ftInteger) ConvertValue(c, ftInteger);
        const std::int32_t newId = GetIntegerValue(c);
        TETblValue own;
        TETblValueGuard go(own);
        t.GetFieldValue(own, -1, true);
        if (newId != GetIntegerValue(own)) {
          // A refused identity leaves RowsAffected at -1, not the rows changed before it.
          auto refused = core::OnScopeFailure([&] { count = -1; });
          if (!whole) {
            whole = MakeQueryTable(Query, TableName, Password, InMemoryTarget);
            whole->Open();
          }
          CheckAutoIncFree(t, *whole, fieldNos[i], values[i], ecAutoIncTakenByUpdate);
        }
      }
      t.SetFieldValue(values[i], fieldNos[i]);
    }
    t.Post();
    ++count;
  }
}

// ---------------------------------------------------------------------------------
// DELETE

void TQorSQLDelete::Parse() {
  if (!ReadCurrentToken()) throw ETblException(ecDeleteUnexpected);
  // DELETE ... reads as SELECT * ...: the rest is the SELECT grammar's.
  TSQLCommand& st = Lexer->Statements[std::size_t(Lexer->CurrentStatement)];
  const TToken del = st.Tokens[0];
  st.Tokens[0] = MakeToken(tktString, "*", del);
  st.Tokens.insert(st.Tokens.begin(), MakeToken(tktReservedWord, "select", del));
  st.TokenCount = std::int32_t(st.Tokens.size());
  SetCursor(0);
  RowSelect = Create<TQorSQLSelect>(Lexer);
  RequireOneTable(*RowSelect, "DELETE");
  SetCursor(GetCursor() - 1);
}

void TQorSQLDelete::Execute(TQorQuery* Query, bool AsCursor) {
  RowSelect->Execute(Query, AsCursor);
  TConditionEvaluationsReport evaluations{*RowSelect->GetResultOperator()->GetResultTable(), Query};
  TQorDataset& t = PrepareRows(*RowSelect);
  TQorSessionLock lock(t.GetSession());
  TRowsAffectedStore store{Query};
  while (!t.Eof() && t.RecordCount() > 0) {
    t.Delete();
    ++store.Count;
  }
}
