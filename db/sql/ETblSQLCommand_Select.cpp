// SELECT and query expressions: the whole grammar with its error codes, and the plan
// of a SELECT over one base table (plain columns or "*", WHERE, DISTINCT, TOP, ORDER
// BY), which the query opens as a cursor on the table itself.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "db/common/ETblConst.h"
#include "db/common/ETblExcept.h"
#include "db/common/ETblSQLTypes.h"
#include "db/engine/QorTable.h"
#include "db/sql/ETblLexer.h"
#include "db/sql/ETblRelationalAlgebra.h"
#include "db/sql/ETblSQLCommand.h"
#include "db/sql/ETblSQLKeyRange.h"
#include "db/sql/QorTable_Query.h"
#include "platform/core/ScopeGuard.h"
#include "platform/rtl/DB.h"
#include "platform/rtl/SysUtils.h"

namespace etblsqlselect {

// Names every field it is asked about as written (qualifier.name): the text of a
// condition that names fields no operator of the tree has.
class TWrittenNames : public TQorAOInterface {
public:
  std::int32_t FindFields(const std::string& FieldName, const std::string& Qualifier, bool, TaaIntArray* Into,
                          bool) override {
    names_.push_back(Qualifier.empty() ? FieldName : Qualifier + "." + FieldName);
    if (Into) Into->Append(std::int32_t(names_.size()) - 1);
    return 1;
  }
  std::string GetFieldName(std::int32_t FieldNo, bool) override { return names_.at(std::size_t(FieldNo)); }
  std::uint8_t GetFieldType(std::int32_t) override { return 0; }
  std::int32_t GetFieldSize(std::int32_t) override { return 0; }
  void GetFieldValue(TETblValue&, std::int32_t, bool) override {}
  void SetCondition(std::unique_ptr<TETblExpression>) override {}
  TQorAOInterface* GetLeftInput() override { return nullptr; }
  TQorAOInterface* GetRightInput() override { return nullptr; }
  bool IsOuterJoin() const override { return false; }

private:
  std::vector<std::string> names_;
};

// Whether Order asks for the row identity of base table Table in descending order,
// named directly or through a select-list alias. Every index of a table keeps the row
// identity ascending (the stored ones rely on it), so such an order is served by a
// work table, where the row identity is a plain Integer column.
bool SortsRowIdentityDown(TQorAO& Table, const std::vector<TETblSelectListItem>& Items,
                          const std::vector<TETblSortSpecification>& Order) {
  for (const TETblSortSpecification& spec : Order) {
    if (!spec.Descending) continue;
    std::string name = spec.FieldName, qualifier = spec.Qualifier;
    for (const TETblSelectListItem& item : Items)
      if (qualifier.empty() && !item.IsExpression && !item.AllColumns && SameText(item.Alias, name)) {
        name = item.FieldName;
        qualifier = item.Qualifier;
        break;
      }
    TaaIntArray found(0, 100, 1);
    if (Table.FindFields(name, qualifier, false, &found, true) > 0 &&
        Table.Fields[std::size_t(found.Items[0])].DataType == ftAutoInc)
      return true;
  }
  return false;
}

}  // namespace etblsqlselect

using namespace etblsqlselect;

// ---------------------------------------------------------------------------------
// The cursor command

TQorSQLCursorCommand::TQorSQLCursorCommand(TQorLexer* ALexer) : TQorSQLCommand(ALexer) {}

TQorSQLCursorCommand::~TQorSQLCursorCommand() = default;

namespace {

// Whether a select list over one base table may be read straight from it (see
// StreamPlainRows): a work table would hand back every value as it was, with nothing
// cut to a column's width (a computed text could be) and no row identity turned into a
// plain integer.
bool MayStream(const TQorAO& Root) {
  if (!dynamic_cast<const TQorAOTableExpr*>(&Root) || !Root.LeftInput || !Root.LeftInput->IsBaseTable) return false;
  if (!Root.SortFields.empty() || !Root.DistinctFields.empty() || Root.FirstRow >= 0 || Root.MaxRows >= 0) return false;
  for (std::int32_t k = 0; k < Root.Selected.Count; ++k) {
    const TETblFieldLink& l = Root.Fields[std::size_t(Root.Selected.Items[std::size_t(k)])];
    switch (l.DataType) {
      case ftSmallint:
      case ftInteger:
      case ftWord:
      case ftLargeint:
      case ftFloat:
      case ftCurrency:
      case ftBoolean:
      case ftDate:
      case ftTime:
      case ftDateTime: break;
      case ftString:
      case ftWideString:
        if (l.Computed) return false;
        break;
      default: return false;
    }
  }
  return Root.Selected.Count > 0;
}

}  // namespace

void TQorSQLCursorCommand::Execute(TQorQuery* AQuery, bool AsCursor) {
  Root = BuildOperatorTree(AQuery);
  if (StreamPlainRows && IntoTable.empty() && MayStream(*Root)) Root->DeferMaterialize = true;
  if (IntoDatabase.empty() && !InMemoryTarget && !AQuery->InMemory) IntoDatabase = AQuery->DatabaseFileName;
  // A live cursor over a base table is edited through; any other result is only read.
  Root->MayListBackwards = !AQuery->RequestLive;
  Root->Open(AsCursor);
  if (Root->IsBaseTable) {
    // The plan kept the table's list empty; it is built when the table is read.
    Root->GetResultTable()->SetRowLimits(-1, -1);
    Root->GetResultTable()->ForgetRecordList();
  }
  // The query's cursor reads the table in the order the plan chose, backwards too.
  AQuery->SetBackwardsIndex(Root->IsBaseTable ? Root->GetResultTable()->GetBackwardsIndex() : std::string());
  if (AsCursor) {
    AQuery->SetReadOnly(false);
    AQuery->SetReadOnly(!(AQuery->RequestLive && Root->IsBaseTable));
  }
  if (!IntoTable.empty()) CopyInto(AQuery);
}

bool TQorSQLCursorCommand::Streams() const { return Root && Root->DeferMaterialize && !Root->Materialized; }

void TQorSQLCursorCommand::MaterializeStreamed() {
  if (Streams()) Root->MaterializeNow();
}

void TQorSQLCursorCommand::ForEachStreamedRow(const std::vector<TShownColumn>& Columns, bool CountRead,
                                              const std::function<void(TETblOwnedValues&)>& Take) {
  // Each value as the operator gives it (a field's borrowed from its record, which stays
  // current until Take returns), without a copy.
  TETblOwnedValues row(Columns.size());
  Root->ForEachRow(CountRead, [&] {
    for (std::size_t i = 0; i < Columns.size(); ++i) {
      ClearValue(row.Items[i]);
      Root->GetFieldValue(row.Items[i], Columns[i].From, true);
    }
    Take(row);
  });
}

std::vector<TQorSQLCursorCommand::TShownColumn> TQorSQLCursorCommand::ShownColumns() {
  if (Streams()) {
    // The selected links themselves, typed as the work table would type them.
    std::vector<TShownColumn> columns;
    for (std::int32_t k = 0; k < Root->Selected.Count; ++k) {
      const std::int32_t j = Root->Selected.Items[std::size_t(k)];
      const TETblFieldLink& l = Root->Fields[std::size_t(j)];
      TShownColumn c;
      c.From = j;
      c.DataType = l.DataType == ftAutoInc ? std::uint8_t(ftInteger) : l.DataType;
      c.Size = l.Size;
      c.Name = std::size_t(k) < Root->SelectionAliases.size() ? Root->SelectionAliases[std::size_t(k)] : l.Name;
      columns.push_back(c);
    }
    return columns;
  }
  TQorDataManager& sm = *Root->GetResultTable()->GetDataManager();
  std::vector<TShownColumn> columns;
  for (std::size_t i = 0; i < Root->SelectionNames.size(); ++i) {
    const std::string& name = Root->SelectionNames[i];
    const bool rowId = SameText(name, sm.TableHeader.IdFieldName);
    TShownColumn c;
    c.From = rowId ? sm.TableHeader.FieldCount : sm.InternalGetFieldNo(name, true);
    c.DataType = rowId ? std::uint8_t(ftAutoInc) : sm.FieldHeaders[std::size_t(c.From)].DataType;
    if (!rowId) c.Size = FieldDefSize(sm.FieldHeaders[std::size_t(c.From)]);
    const std::string label = i < Root->SelectionAliases.size() ? Root->SelectionAliases[i] : name;
    c.Name = label;
    for (int k = 1;
         std::any_of(columns.begin(), columns.end(), [&](const TShownColumn& x) { return SameText(x.Name, c.Name); });
         ++k)
      c.Name = label + "_" + std::to_string(k);
    columns.push_back(c);
  }
  return columns;
}

void TQorSQLCursorCommand::ForEachShownRow(const std::vector<TShownColumn>& Columns,
                                           const std::function<void(TETblOwnedValues&)>& Take) {
  ForEachShownRow(Columns, std::vector<char>(Columns.size(), 1),
                  [&](TQorDataset&, TETblOwnedValues& Row) { Take(Row); });
}

void TQorSQLCursorCommand::ForEachShownRow(const std::vector<TShownColumn>& Columns, const std::vector<char>& Read,
                                           const std::function<void(TQorDataset&, TETblOwnedValues&)>& Take) {
  // The result table as the query's cursor reads it: a base table filtered by the WHERE
  // condition (a work table holds only passing rows), DISTINCT and the ORDER BY index as
  // the plan left them, and the TOP limits the plan left to the cursor.
  TQorDataset& src = *Root->GetResultTable();
  src.SetFilterExpression(Root->IsBaseTable ? Root->Condition.get() : nullptr);
  if (Root->IsBaseTable) PlanKeyRanges(*Root, Root->Condition.get(), src);
  src.SetRowLimits(Root->FirstRow, Root->MaxRows);
  src.RebuildRecordList();
  {
    // The table is the plan's: it goes back unfiltered on every way out.
    auto unfilter = core::OnScopeExit([&] {
      src.SetFilterExpression(nullptr);
      src.SetRowLimits(-1, -1);
    });
    // The rows are read as the physical records the list names, not through the
    // framework's cursor: its record window copied every record once more and took a
    // sixth of an INSERT … SELECT's time.
    TQorGivenRecords given(src);
    TETblOwnedValues row(Columns.size());
    for (std::int32_t k = 0;; ++k) {
      const std::int32_t rec = src.GetPhysRecNoAt(k);
      if (rec < 0) break;
      given.Give(rec);
      for (std::size_t i = 0; i < Columns.size(); ++i) {
        if (!Read[i]) continue;
        ClearValue(row.Items[i]);
        src.GetFieldValue(row.Items[i], Columns[i].From, true);
      }
      Take(src, row);
    }
  }
  src.RebuildRecordList();
}

TQorDataset& TQorSQLCursorCommand::ShownRowsTable() const { return *Root->GetResultTable(); }

std::vector<std::unique_ptr<TETblOwnedValues>> TQorSQLCursorCommand::ReadShownRows(
    const std::vector<TShownColumn>& Columns) {
  std::vector<std::unique_ptr<TETblOwnedValues>> rows;
  ForEachShownRow(Columns, [&](TETblOwnedValues& Row) {
    rows.push_back(std::make_unique<TETblOwnedValues>(Columns.size()));
    std::swap(rows.back()->Items, Row.Items);
    Row.Items.assign(Columns.size(), TETblValue{});
  });
  return rows;
}

bool TQorSQLCursorCommand::ReadsTable(const TQorDataset& Table) const {
  if (Streams()) {
    const TQorDataset* base = Root->LeftInput->GetResultTable();
    return base && base->GetDataManager() && base->GetDataManager() == Table.GetDataManager();
  }
  if (!Root || !Root->IsBaseTable || !Root->GetResultTable()) return false;
  const TQorDataManager* dm = Root->GetResultTable()->GetDataManager();
  return dm && dm == Table.GetDataManager();
}

void TQorSQLCursorCommand::CopyInto(TQorQuery* AQuery) {
  // The rows the query shows, read whole first: the target may be the source itself.
  std::vector<TShownColumn> columns = ShownColumns();
  const auto rows = ReadShownRows(columns);
  auto target = MakeQueryTable(AQuery, IntoTable, "", InMemoryTarget);
  if (!target->InMemory && !IntoDatabase.empty() && IntoDatabase != AQuery->DatabaseFileName) {
    target->DatabaseName.clear();
    target->DatabaseFileName = IntoDatabase;
  }
  for (TShownColumn& c : columns) {
    // A copied row identity is a plain number in the new table.
    if (c.DataType == ftAutoInc) c.DataType = ftInteger;
    target->FieldDefs().Add(c.Name, TFieldType(c.DataType), int(c.Size));
  }
  // The new table replaces one of that name.
  target->InternalCreateTable();
  target->Open();
  for (const auto& row : rows) {
    target->Append();
    for (std::size_t i = 0; i < columns.size(); ++i) target->SetFieldValue(row->Items[i], std::int32_t(i));
    target->Post();
  }
  if (Root->IsBaseTable) {
    target->Close();
    return;
  }
  // Over a work table the copy becomes the result: it already holds the shown rows in
  // their order, so the cursor needs no limits, DISTINCT or index of its own.
  target->First();
  Root->ResultTable->DropTemporaryTable();
  Root->ResultTable = std::move(target);
  Root->SelectionNames.clear();
  Root->SelectionAliases.clear();
  Root->Fields.clear();
  Root->Selected.SetCount(0);
  for (std::size_t i = 0; i < columns.size(); ++i) {
    TETblFieldLink l;
    l.Name = l.DisplayName = columns[i].Name;
    l.DataType = columns[i].DataType;
    l.Size = columns[i].Size;
    l.Dataset = Root->ResultTable.get();
    l.FieldNo = std::int32_t(i);
    l.Hidden = false;
    Root->Fields.push_back(l);
    Root->Selected.Append(std::int32_t(i));
    Root->SelectionNames.push_back(columns[i].Name);
    Root->SelectionAliases.push_back(columns[i].Name);
  }
  Root->SetLimits(-1, -1);
  Root->SetSortOrder("", "", "");
  Root->DistinctFields.clear();
}

TQorDataset* TQorSQLCursorCommand::GetResultDataset() { return Root ? Root->GetResultTable() : nullptr; }

void TQorSQLCursorCommand::ParseOrderBy(std::vector<TETblSortSpecification>& Into) {
  AdvanceToken();
  if (!IsWord("BY")) FailExpected(ecOrderByExpected, "BY");
  AdvanceToken();
  for (;;) {
    if (!IsNameToken()) Fail(ecOrderFieldExpected);
    TETblSortSpecification spec;
    spec.FieldName = Token.Text;
    AdvanceToken();
    if (Token.TokenType == tktDot) {
      AdvanceToken();
      if (!IsNameToken()) Fail(ecOrderFieldUnexpected);
      spec.Qualifier = spec.FieldName;
      spec.FieldName = Token.Text;
      AdvanceToken();
    }
    if (IsWord("ASC")) {
      AdvanceToken();
    } else if (IsWord("DESC")) {
      spec.Descending = true;
      AdvanceToken();
    }
    Into.push_back(spec);
    if (Token.TokenType != tktComma) break;
    AdvanceToken();
    if (!IsNameToken()) Fail(ecFieldListUnexpected);
  }
}

// ---------------------------------------------------------------------------------
// SELECT

TQorSQLSelect::~TQorSQLSelect() = default;

void TQorSQLSelect::Parse() {
  if (!ReadCurrentToken()) throw ETblException(ecCommandEmpty);
  if (!IsWord("SELECT")) Fail(ecSelectExpected);
  AdvanceToken();
  if (IsWord("ALL")) {
    AdvanceToken();
  } else if (IsWord("DISTINCT")) {
    Distinct = true;
    AdvanceToken();
  }
  if (IsWord("TOP")) {
    AdvanceToken();
    if (Token.TokenType != tktInt) Fail(ecTopCountExpected);
    TopCount = StrToInt(Token.Text);
    AdvanceToken();
    if (Token.TokenType == tktComma) {
      AdvanceToken();
      if (Token.TokenType != tktInt) Fail(ecTopOffsetExpected);
      TopFirst = StrToInt(Token.Text);
      AdvanceToken();
    }
  }
  // The select list.
  if (IsText("*")) {
    SelectAll = true;
    AdvanceToken();
  } else {
    for (;;) {
      auto e = std::make_unique<TETblExpression>(Lexer);
      e->ParseValueExpression();
      if (e->IsEmpty()) Fail(ecExpressionExpected);
      ReadCurrentToken();
      TETblSelectListItem item;
      if (IsWord("AS")) {
        AdvanceToken();
        if (!IsIdentifier()) Fail(ecColumnAliasExpected);
        item.Alias = Token.Text;
        AdvanceToken();
      } else if (IsIdentifier() && !IsText("*")) {
        item.Alias = Token.Text;
        AdvanceToken();
      }
      if (e->IsFieldReference()) {
        e->GetFieldReference(item.Qualifier, item.FieldName);
        if (item.FieldName == "*" && !item.Qualifier.empty()) {
          item.AllColumns = true;
          item.FieldName.clear();
        }
      } else {
        item.IsExpression = true;
        item.Expression = e.get();
        SelectExpressions.push_back(std::move(e));
      }
      SelectList.push_back(item);
      if (Token.TokenType != tktComma) break;
      AdvanceToken();
    }
  }
  if (IsWord("INTO")) {
    AdvanceExpecting(NameTypes, ecFromTableExpected, true);
    if (IsWord("MEMORY")) {
      InMemoryTarget = true;
      AdvanceExpecting(NameTypes, ecFromTableExpected, true);
    }
    std::string first = Token.Text;
    AdvanceToken();
    if (Token.TokenType == tktDot) {
      AdvanceExpecting(IdentifierTypes, ecFromTableExpected, true);
      IntoDatabase = first;
      IntoTable = Token.Text;
      AdvanceToken();
    } else {
      IntoTable = first;
    }
  }
  if (Token.TokenType == tktNone || !IsWord("FROM")) Fail(ecFromExpected);
  AdvanceExpecting(NameTypes | TokenTypeBit(tktLeftParenthesis), 1015, true);
  // The items are joined left-deep when the query is planned: each one past the first
  // is a level more.
  std::int32_t fromHeight = 0;
  for (;;) {
    auto ref = ParseTableReference();
    if (!ref) Fail(TableRefs.empty() ? ecFirstTableExpected : ecNextTableExpected);
    fromHeight = std::max(fromHeight, ref->Height) + (TableRefs.empty() ? 0 : 1);
    CheckHeight(fromHeight);
    TableRefs.push_back(std::move(ref));
    if (Token.TokenType != tktComma) break;
    AdvanceExpecting(NameTypes | TokenTypeBit(tktLeftParenthesis), 1016, true);
  }
  if (IsWord("WHERE")) {
    AdvanceToken();
    Where = std::make_unique<TETblExpression>(Lexer);
    Where->ParseCondition();
    ReadCurrentToken();
  }
  if (IsWord("GROUP")) {
    AdvanceToken();
    if (!IsWord("BY")) FailExpected(ecGroupByExpected, "BY");
    AdvanceToken();
    ParseFieldList(GroupBy);
    ReadCurrentToken();
  }
  if (IsWord("HAVING")) {
    AdvanceToken();
    Having = std::make_unique<TETblExpression>(Lexer);
    Having->ParseCondition();
    ReadCurrentToken();
  }
  if (IsWord("ORDER")) ParseOrderBy(OrderBy);
  if (!SelectAll && !SelectList.empty()) {
    const std::int32_t last = std::int32_t(SelectList.size()) - 1;
    if (Where) Where->ApplySelectAliases(SelectList.data(), last);
    if (Having) Having->ApplySelectAliases(SelectList.data(), last);
    std::vector<TETblTableReference*> refs;
    for (auto& r : TableRefs) refs.push_back(r.get());
    while (!refs.empty()) {
      TETblTableReference* r = refs.back();
      refs.pop_back();
      if (!r->IsJoin) continue;
      if (r->OnCondition) r->OnCondition->ApplySelectAliases(SelectList.data(), last);
      refs.push_back(r->Left.get());
      refs.push_back(r->Right.get());
    }
  }
}

std::unique_ptr<TETblTableReference> TQorSQLSelect::ParseTableReference() {
  TNestingGuard nesting(*this);
  std::unique_ptr<TETblTableReference> ref;
  if (Token.TokenType == tktLeftParenthesis) {
    AdvanceToken();
    ref = ParseTableReference();
    if (!ref) Fail(ecTableReferenceExpected);
    if (Token.TokenType == tktRightParenthesis) AdvanceToken();
  } else if (IsNameToken()) {
    ref = std::make_unique<TETblTableReference>();
    if (IsWord("MEMORY")) {
      ref->InMemory = true;
      if (!AdvanceToken() || !IsNameToken()) return nullptr;
    }
    std::string first = Token.Text;
    AdvanceToken();
    if (Token.TokenType == tktDot) {
      AdvanceToken();
      if (!IsNameToken()) return nullptr;
      ref->DatabaseName = first;
      first = Token.Text;
      AdvanceToken();
    }
    ref->TableName = first;
    if (IsWord("AS")) {
      AdvanceToken();
      if (!IsIdentifier()) Fail(ecTableAliasExpected);
      ref->Alias = Token.Text;
      AdvanceToken();
    } else if ((Token.TokenType == tktString && !IsText("*") && !IsText("=")) ||
               Token.TokenType == tktBracketedString) {
      ref->Alias = Token.Text;
      AdvanceToken();
    }
    if (IsWord("PASSWORD")) {
      AdvanceToken();
      if (Token.TokenType != tktQuotedString) Fail(ecSelectPasswordExpected);
      ref->Password = Token.Text;
      AdvanceToken();
    }
  } else {
    return nullptr;
  }
  ParseJoins(ref);
  return ref;
}

void TQorSQLSelect::ParseJoins(std::unique_ptr<TETblTableReference>& Ref) {
  auto isJoinWord = [&] {
    return IsWord("CROSS") || IsWord("NATURAL") || IsWord("INNER") || IsWord("LEFT") || IsWord("RIGHT") ||
        IsWord("FULL") || IsWord("OUTER") || IsWord("JOIN");
  };
  auto nextReserved = [&](std::int32_t Code) { AdvanceExpecting(TokenTypeBit(tktReservedWord), Code, true); };
  while (isJoinWord()) {
    auto join = std::make_unique<TETblTableReference>();
    join->IsJoin = true;
    join->JoinKind = TJoinKind::Inner;
    if (IsWord("CROSS")) {
      join->JoinKind = TJoinKind::Cross;
      nextReserved(ecAfterCrossUnexpected);
    } else {
      if (IsWord("NATURAL")) {
        join->Natural = true;
        nextReserved(ecAfterNaturalUnexpected);
      }
      bool outerKind = false;
      if (IsWord("INNER")) {
        nextReserved(ecAfterInnerUnexpected);
      } else if (IsWord("LEFT")) {
        join->JoinKind = TJoinKind::Left;
        outerKind = true;
        nextReserved(ecAfterLeftUnexpected);
      } else if (IsWord("RIGHT")) {
        join->JoinKind = TJoinKind::Right;
        outerKind = true;
        nextReserved(ecAfterRightUnexpected);
      } else if (IsWord("FULL")) {
        join->JoinKind = TJoinKind::Full;
        outerKind = true;
        nextReserved(ecAfterFullUnexpected);
      }
      if ((outerKind || IsWord("OUTER")) && IsWord("OUTER")) nextReserved(ecAfterOuterUnexpected);
    }
    if (!IsWord("JOIN")) FailExpected(ecJoinExpected, "JOIN");
    CheckHeight(Ref->Height + 1);
    AdvanceToken();
    auto right = ParseTableReference();
    if (!right) Fail(ecJoinedTableExpected);
    join->Height = std::max(Ref->Height, right->Height) + 1;
    CheckHeight(join->Height);
    if (IsWord("ON")) {
      AdvanceToken();
      join->OnCondition = std::make_unique<TETblExpression>(Lexer);
      join->OnCondition->ParseCondition();
      ReadCurrentToken();
    } else if (IsWord("USING")) {
      AdvanceToken();
      if (Token.TokenType != tktLeftParenthesis) FailExpected(ecJoinOpenParen, "(");
      AdvanceToken();
      ParseIdentifierList(join->UsingColumns);
      if (Token.TokenType == tktRightParenthesis) AdvanceToken();
    }
    join->Left = std::move(Ref);
    join->Right = std::move(right);
    Ref = std::move(join);
  }
}

std::unique_ptr<TQorAO> TQorSQLSelect::BuildOperatorTree(TQorQuery* AQuery) {
  Query = AQuery;
  std::unique_ptr<TQorAO> root = BuildFrom(AQuery);
  // HAVING alone groups too (all rows one group), so its condition is never dropped.
  const bool grouping = GroupBy.Count > 0 || Having ||
      (!SelectAll && std::any_of(SelectList.begin(), SelectList.end(), [](const TETblSelectListItem& I) {
                          return I.IsExpression && I.Expression->ContainsAggregate();
                        }));
  if (grouping) {
    if (Where) Where->DistributeConditions(root.get());
    root = std::make_unique<TQorAOGroupBy>(std::move(root), &GroupBy);
    if (Having) root->SetCondition(std::move(Having));
  } else {
    // Computed columns are written into a work table over the base table, and so are
    // the rows of an order that wants the row identity descending.
    const bool computed = !SelectAll &&
        std::any_of(SelectList.begin(), SelectList.end(), [](const TETblSelectListItem& I) { return I.IsExpression; });
    if (root->IsBaseTable && (computed || SortsRowIdentityDown(*root, SelectList, OrderBy)))
      root = std::make_unique<TQorAOTableExpr>(std::move(root));
    if (Where) Where->DistributeConditions(root.get());
  }
  root->SetSelectList(SelectAll ? std::vector<TETblSelectListItem>{} : SelectList, Distinct);
  if (root->IsBaseTable) root->GetResultTable()->SetDistinctFields(root->DistinctFields);
  CheckAliases(root.get());
  if (Where && !Where->IsEmpty()) {
    Where->DistributeConditions(root.get());
    if (!Where->IsEmpty()) {
      TWrittenNames names;
      throw ETblException::CreateFmt(ecConditionNotApplicable, {Where->GetConditionText(&names)});
    }
  }
  std::string fields, desc;
  for (const TETblSortSpecification& spec : OrderBy) {
    TaaIntArray found(0, 100, 1);
    // A grouped result has only its group columns and selected items: any other input
    // column has no value per group, so it is refused here and not in the index build.
    const bool grouped = root->IsGrouping;
    root->FindFields(spec.FieldName, spec.Qualifier, !grouped, &found, false);
    std::int32_t at = found.Count > 0 ? found.Items[0] : -1;
    if (grouped) {
      at = -1;
      for (std::int32_t k = 0; k < found.Count && at < 0; ++k)
        if (!root->Fields[std::size_t(found.Items[std::size_t(k)])].Hidden) at = found.Items[std::size_t(k)];
    }
    if (at < 0) throw ETblException::CreateFmt(ecOrderColumnNotFound, {spec.FieldName});
    const std::string name = root->GetFieldName(at, true);
    fields += (fields.empty() ? "" : ";") + name;
    if (spec.Descending) desc += (desc.empty() ? "" : ";") + name;
  }
  root->SetSortOrder(fields, desc, "");
  if (TopCount >= 0) root->SetLimits(TopFirst, TopCount);
  return root;
}

// ---------------------------------------------------------------------------------
// Query expressions

void TQorSQLUnion::Parse() {
  ReadCurrentToken();
  Tree = ParseExpression();
  std::vector<TETblSortSpecification>* order = &OrderBy;
  if (Tree->Operation == 0) {
    IntoTable = Tree->Select->IntoTable;
    IntoDatabase = Tree->Select->IntoDatabase;
    InMemoryTarget = Tree->Select->InMemoryTarget;
    order = &Tree->Select->OrderBy;
  } else {
    TETblQueryExprNode* last = Tree->Right.get();
    while (last->Operation != 0 && !last->Parenthesised) last = last->Right.get();
    if (!last->Parenthesised) OrderBy = std::move(last->Select->OrderBy);
  }
  // After a closing parenthesis ORDER BY can only belong to the whole expression; a
  // second one is left to the trailing-token check.
  if (order->empty() && Token.TokenType != tktNone && IsWord("ORDER")) ParseOrderBy(*order);
}

void TQorSQLUnion::ParseSetOptions(TETblQueryExprNode& Node) {
  AdvanceToken();
  if (IsWord("ALL")) {
    Node.All = true;
    AdvanceToken();
  }
  if (IsWord("CORRESPONDING")) {
    Node.Corresponding = true;
    AdvanceToken();
    if (IsWord("BY")) {
      AdvanceToken();
      if (Token.TokenType != tktLeftParenthesis) FailExpected(ecSetOptionsOpenParen, "(");
      AdvanceToken();
      ParseIdentifierList(Node.Columns);
      if (Token.TokenType == tktRightParenthesis) AdvanceToken();
    }
  }
}

std::unique_ptr<TETblQueryExprNode> TQorSQLUnion::ParseExpression() {
  auto node = ParseTerm();
  while (IsWord("UNION") || IsWord("EXCEPT") || IsWord("MINUS")) {
    auto op = std::make_unique<TETblQueryExprNode>();
    op->Operation = IsWord("UNION") ? 1 : 2;
    CheckHeight(node->Height + 1);
    ParseSetOptions(*op);
    op->Left = std::move(node);
    op->Right = ParseTerm();
    op->Height = std::max(op->Left->Height, op->Right->Height) + 1;
    CheckHeight(op->Height);
    node = std::move(op);
  }
  return node;
}

std::unique_ptr<TETblQueryExprNode> TQorSQLUnion::ParseTerm() {
  auto node = ParsePrimary();
  while (IsWord("INTERSECT")) {
    auto op = std::make_unique<TETblQueryExprNode>();
    op->Operation = 3;
    CheckHeight(node->Height + 1);
    ParseSetOptions(*op);
    op->Left = std::move(node);
    op->Right = ParsePrimary();
    op->Height = std::max(op->Left->Height, op->Right->Height) + 1;
    CheckHeight(op->Height);
    node = std::move(op);
  }
  return node;
}

std::unique_ptr<TETblQueryExprNode> TQorSQLUnion::ParsePrimary() {
  TNestingGuard nesting(*this);
  if (Token.TokenType == tktLeftParenthesis) {
    AdvanceToken();
    auto inner = ParseExpression();
    if (Token.TokenType == tktRightParenthesis) AdvanceToken();
    inner->Parenthesised = true;
    return inner;
  }
  if (Token.TokenType == tktNone || !IsWord("SELECT")) FailExpected(ecSetOperandSelectExpected, "SELECT");
  auto node = std::make_unique<TETblQueryExprNode>();
  node->Select = Create<TQorSQLSelect>(Lexer);
  ReadCurrentToken();
  return node;
}

std::unique_ptr<TQorAO> TQorSQLUnion::BuildOperatorTree(TQorQuery* AQuery) {
  Query = AQuery;
  auto root = BuildNode(*Tree, AQuery);
  // The union's columns are known once it runs; it resolves the names then (1051).
  std::string fields, desc;
  for (const TETblSortSpecification& spec : OrderBy) {
    fields += (fields.empty() ? "" : ";") + spec.FieldName;
    if (spec.Descending) desc += (desc.empty() ? "" : ";") + spec.FieldName;
  }
  if (!fields.empty()) root->SetSortOrder(fields, desc, "");
  return root;
}

std::unique_ptr<TQorAO> TQorSQLUnion::BuildNode(TETblQueryExprNode& Node, TQorQuery* AQuery) {
  if (Node.Operation == 0) return Node.Select->BuildOperatorTree(AQuery);
  auto left = BuildNode(*Node.Left, AQuery);
  auto right = BuildNode(*Node.Right, AQuery);
  std::vector<std::string> names;
  if (Node.Columns)
    for (int i = 0; i < Node.Columns->Count(); ++i) names.push_back(Node.Columns->Get(i));
  // Operation codes of the operator: UNION 0, INTERSECT 1, EXCEPT 2.
  const std::uint8_t op = Node.Operation == 1 ? 0 : Node.Operation == 3 ? 1 : 2;
  return std::make_unique<TQorAOUnion>(std::move(left), std::move(right), op, Node.Corresponding, !Node.All,
                                       Node.Columns ? &names : nullptr);
}
