// The relational operators a SELECT runs as: the base of every operator with its field
// links (where each output column takes its value), and the base-table operator, whose
// result table is the base table itself opened directly, so a query over one table
// reads that table live. Operators are built by the SELECT planner, opened once and
// owned by their parent (the root by its command). Single-threaded, like the query.
// Errors are ETblException with the engine's codes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/common/ETblEngine_Arrays.h"
#include "db/engine/ETblEngine_KeyCache.h"
#include "db/sql/ETblSQLOperator.h"

class TQorDataset;

// One output column of an operator.
struct TETblFieldLink {
  std::string Name;
  std::uint8_t DataType = 0;
  std::int32_t Size = 0;
  std::string DisplayName;  // the output label once the select list is bound
  class TQorAO* Source = nullptr;  // the input operator the value comes from
  TQorDataset* Dataset = nullptr;  // the table the value is read from directly
  std::int32_t FieldNo = 0;  // index in Source's links, or field number in Dataset
  bool Hidden = true;
  bool Computed = false;
  bool Aggregate = false;
  std::shared_ptr<TETblExpression> Expression;  // owned by the link
};

// What the operators of one query may do in all, so that no query runs without end or
// takes the memory: rows their walks read (each pair a join looks at counts) and bytes of
// rows their work tables hold. Shared by every operator of a tree from its root down;
// past either bound the query is refused (ETblException 2163, 2162). ETblSQLLimits.h
// holds the bounds.
struct TQorWorkBudget {
  std::int64_t RowsRead = 0, BytesHeld = 0;
  void Read(std::int64_t Rows = 1);
  void Hold(std::int64_t Bytes);
  // The bounds of budgets made from now on (ETblSQLLimits.h's until changed): a fuzz
  // target lowers them so that a runaway query ends within its time limit. Set before
  // queries run, from one thread.
  static void SetLimits(std::int64_t MaxRowsRead, std::int64_t MaxBytesHeld);
};

class TQorAO : public TObject, public TQorAOInterface {
public:
  TQorAO() = default;
  ~TQorAO() override;
  std::string ClassName() const override { return "TQorAO"; }

  // --- TQorAOInterface
  std::int32_t FindFields(const std::string& FieldName, const std::string& Qualifier, bool Unhide, TaaIntArray* Into,
                          bool KeepHidden) override;
  std::string GetFieldName(std::int32_t FieldNo, bool Deep) override;
  std::uint8_t GetFieldType(std::int32_t FieldNo) override;
  std::int32_t GetFieldSize(std::int32_t FieldNo) override;
  void GetFieldValue(TETblValue& Value, std::int32_t FieldNo, bool IncludeHidden) override;
  // Conditions placed on one operator are joined by AND; none replaces another.
  void SetCondition(std::unique_ptr<TETblExpression> Condition) override;
  TQorAOInterface* GetLeftInput() override { return LeftInput.get(); }
  TQorAOInterface* GetRightInput() override { return RightInput.get(); }
  bool IsOuterJoin() const override { return false; }

  void SetLimits(std::int32_t First, std::int32_t Max) {
    FirstRow = First;
    MaxRows = Max;
  }
  // Binds the select items (an empty list is a bare "*"); ETblException 33 for a field
  // the operator does not have, or one selected a second time outside a join.
  virtual void SetSelectList(const std::vector<TETblSelectListItem>& Items, bool Distinct);
  void SetSortOrder(const std::string& Fields, const std::string& DescFields, const std::string& CaseInsFields);
  // Materialise into this table (replacing one of that name; in MEMORY, in the
  // named database when one is given, else in that database file) instead of a work table: the selected columns
  // under their output names. A failure in mid-walk leaves it with the rows written.
  void SetIntoTarget(bool InMemory, const std::string& TableName, const std::string& DatabaseFileName,
                     const std::string& DatabaseName = "") {
    IntoInMemory = InMemory;
    IntoTableName = TableName;
    IntoDatabaseFileName = DatabaseFileName;
    IntoDatabaseName = DatabaseName;
  }
  // Binds the condition; an operator that is not a base table opens its inputs and
  // materialises its rows into an in-memory work table (ETblException 47 for a
  // condition that is not Boolean). Then the sort order becomes the result table's
  // index (ETblException 17 without a result table).
  virtual void Open(bool AsCursor);
  // Open below the root: a base table is then filtered by its own condition.
  void OpenAsInput();
  // Set before Open: the rows stay where they are, no work table written; a caller reads
  // them by ForEachRow, or has them written after all by MaterializeNow.
  bool DeferMaterialize = false;
  // Calls Take for each row of the walk that passes Condition, the operator current on
  // it (no row limits: a caller defers only a walk without them). CountRead: each row
  // read counts against the budget.
  void ForEachRow(bool CountRead, const std::function<void()>& Take);
  // The work table Open deferred, written now.
  void MaterializeNow();
  // Renames the links to their underlying table fields' names, then makes them unique
  // (case-insensitive) by appending "_1", then "2", "3", ... to the name tried last:
  // three columns ID give ID, ID_1 and ID_12.
  void MakeUniqueNames();
  void ApplySortOrder();
  // Rows of the operator: of the result table once materialised, else its own walk.
  void First();
  void Next();
  bool Eof();
  TQorDataset* GetResultTable() const { return ResultTable.get(); }

  bool AsCursor = false;
  // The result is only read (never edited through its cursor): a limited order that is
  // the reverse of a base table's index may then be listed by walking that index from
  // its end (ApplySortOrder).
  bool MayListBackwards = false;
  bool IsBaseTable = false;
  bool IsGrouping = false;
  std::unique_ptr<TETblExpression> Condition;
  std::int32_t MaxRows = -1;
  std::int32_t FirstRow = -1;
  std::string TableName, Alias;
  bool IntoInMemory = false;
  std::string IntoTableName, IntoDatabaseFileName, IntoDatabaseName;
  bool Materialized = false;
  std::unique_ptr<TQorDataset> ResultTable;
  TaaIntArray Selected{0, 100, 1};
  std::string SortFields, SortDescFields, SortCaseInsFields;
  std::string DistinctFields;  // ";"-separated output names when DISTINCT was asked
  bool HasComputed = false;
  // The current row has no partner on that side: the side's columns read NULL.
  bool LeftPadded = false, RightPadded = false;
  // Opened as the input of another operator, which may read any of its columns.
  bool IsInput = false;
  // A base table input its parent reads only by physical record (TQorGivenRecords):
  // its record list is left empty.
  bool Unlisted = false;
  // The query's budget: the root's, handed to each input before it opens.
  std::shared_ptr<TQorWorkBudget> Budget = std::make_shared<TQorWorkBudget>();
  std::vector<TETblFieldLink> Fields;
  std::unique_ptr<TQorAO> LeftInput, RightInput;
  // The selected links' source names and output names, as the result table's field
  // selection.
  std::vector<std::string> SelectionNames, SelectionAliases;

protected:
  std::int32_t FieldCount() const { return std::int32_t(Fields.size()); }
  bool QualifierMatches(const std::string& Qualifier) const;
  virtual void InternalFirst() {}
  virtual void InternalNext() {}
  virtual bool InternalEof() { return true; }
  // Materialize writes the hidden links too (a join read by its parent).
  virtual bool WritesHiddenLinks() const { return false; }
  // Which inputs' matches of a name FindFields takes, given whether each input has it
  // (a join refuses an ambiguous one). Each input is searched once per lookup: a tree
  // of joins is then searched in time linear in its tables.
  virtual void ChooseInputs(const std::string& FieldName, const std::string& Qualifier, bool& Left, bool& Right);
  // Whether a select list may name a column a second time: over a join (whose columns
  // are its inputs'), also through operators above it; over one table the second item
  // is ETblException 33.
  virtual bool SelectsColumnsAgain() const {
    return (LeftInput && LeftInput->SelectsColumnsAgain()) || (RightInput && RightInput->SelectsColumnsAgain());
  }
  // Rows kept so far by a walk, for the row limits.
  struct TWalkCount {
    bool Limit = false;
    std::int32_t Passed = 0, Kept = 0;
  };
  // Writes the current row when it passes Condition and, without a sort order, the
  // row limits; false once the limit is reached and the walk may stop.
  bool OfferRow(TQorDataset& Table, const std::vector<std::int32_t>& Visible, TWalkCount& Count);
  // Into := Into AND Added (either may be empty; Added is taken over).
  static void AndCondition(std::unique_ptr<TETblExpression>& Into, std::unique_ptr<TETblExpression> Added);
  // Evaluates E for the current row: true only for a Boolean true (ETblException 47
  // for a result that is not Boolean).
  static bool Holds(TETblExpression* E);
  // Writes every row that passes Condition (and the row limits when there is no sort
  // order) into a new work table, then reads the selected columns from it.
  void Materialize();
  // One link per link of Input, hidden, reading from it.
  void MirrorLinks(TQorAO& Input);
  // The walk of Materialize: every row that passes, within the row limits.
  virtual void WriteRows(TQorDataset& Table, const std::vector<std::int32_t>& Visible);
  // The current row's visible links, one direct insert.
  void WriteRow(TQorDataset& Table, const std::vector<std::int32_t>& Visible);
  // Condition for the current row (true without one; ETblException 47 when not Boolean).
  bool ConditionHolds();
};

// Two inputs joined: CROSS as a nested loop, INNER, LEFT, RIGHT and FULL as a merge
// over both inputs read in key order, a group of equal right keys re-read by record
// number once per left row with that key. The links are the left input's followed by
// the right input's, names made unique.
class TQorAOJoin : public TQorAO {
public:
  // The key lists are (qualifier, name) pairs of the two sides, not kept; NATURAL pairs
  // the columns of equal names.
  // ETblException 6/23 for lists of different lengths, 20/21 for a key that matches
  // no column or several, 22 for no key, 27 for a pair from one input.
  TQorAOJoin(std::unique_ptr<TQorAO> Left, std::unique_ptr<TQorAO> Right, TJoinKind Kind, bool Natural,
             const TETblFields* RightKeyFields, const TETblFields* LeftKeyFields);
  std::string ClassName() const override { return "TQorAOJoin"; }
  bool IsOuterJoin() const override { return IsOuterKind(JoinKind); }
  // A join's own column name, unique among its links, is also the name below it: the
  // name of its result table's field and of the column an enclosing operator orders by.
  std::string GetFieldName(std::int32_t FieldNo, bool Deep) override;
  // The rest of an ON condition: it decides which pairs match, so an outer join pads a
  // row whose partners all fail it (a condition from WHERE, SetCondition, filters the
  // joined rows afterwards). Joined by AND with an earlier one.
  void SetJoinCondition(std::unique_ptr<TETblExpression> Condition);
  // Makes a cross join pad like outer join Kind: a nested loop over every pair, matched
  // by the join condition; for an outer join without equality keys.
  void SetOuterKind(TJoinKind Kind);
  // Names of USING columns: nameable without qualifier, giving the left column.
  void SetUsingColumns(const std::vector<std::string>& Names);
  void Open(bool AsCursor) override;

  // Cross also for an outer join without equality keys, which then pads as JoinKind.
  bool IsCross = false;
  TJoinKind JoinKind = TJoinKind::Cross;
  TaaIntArray LeftKeys{0, 100, 1}, RightKeys{0, 100, 1};
  std::unique_ptr<TETblExpression> JoinCondition;
  std::vector<std::string> CommonColumns;  // NATURAL and USING names

protected:
  bool WritesHiddenLinks() const override { return IsInput; }
  bool SelectsColumnsAgain() const override { return true; }
  void ChooseInputs(const std::string& FieldName, const std::string& Qualifier, bool& Left, bool& Right) override;
  void WriteRows(TQorDataset& Table, const std::vector<std::int32_t>& Visible) override;

private:
  // 0 equal, 1 left greater, 2 left less, 3 left NULL, 4 right NULL, 5 both NULL, for
  // the first key position that is not equal (ETblException 26/29 naming the keys).
  std::int32_t CompareKeys();
  // Calls Emit(LeftPadded, RightPadded) per joined row; stops when it returns false.
  void Walk(const std::function<bool(bool, bool)>& Emit);
  std::int32_t FindKey(const TETblSelectListItem& Key, bool LeftSide, std::int32_t Code, std::int32_t Position);
};

// Computed select-list columns over one base table.
class TQorAOTableExpr : public TQorAO {
public:
  explicit TQorAOTableExpr(std::unique_ptr<TQorAO> Input);
  std::string ClassName() const override { return "TQorAOTableExpr"; }

protected:
  void InternalFirst() override { LeftInput->First(); }
  void InternalNext() override { LeftInput->Next(); }
  bool InternalEof() override { return LeftInput->Eof(); }
};

// Groups of rows equal on the GROUP BY columns (all rows when there are none), one
// output row each; the aggregates of the select list and of HAVING (its condition)
// are fed row by row. The input is read in the order of the group columns.
class TQorAOGroupBy : public TQorAO {
public:
  // ETblException 46 for a GROUP BY field that matches no link or more than one.
  TQorAOGroupBy(std::unique_ptr<TQorAO> Input, const TETblFields* GroupBy);
  std::string ClassName() const override { return "TQorAOGroupBy"; }
  // DISTINCT is ignored; a plain field must exist (48) and be a group column (49).
  void SetSelectList(const std::vector<TETblSelectListItem>& Items, bool Distinct) override;

  // A base table read whole, with aggregates that only count rows, is grouped by its
  // keys' bytes in one pass (TQorDataset::GroupRowsByKey) instead of read sorted.
  void Open(bool AsCursorRoot) override;

  TaaIntArray GroupKeys{0, 100, 1};
  bool NoGroupFields = false;

protected:
  void InternalFirst() override { LeftInput->First(); }
  void InternalNext() override { LeftInput->Next(); }
  bool InternalEof() override { return LeftInput->Eof(); }
  void WriteRows(TQorDataset& Table, const std::vector<std::int32_t>& Visible) override;

private:
  void ForEachAggregate(const std::function<void(TETblExpression&)>& Step);
  // Whether the input may be grouped without its sorted read (see Open).
  bool MayCountGroups();
  std::string GroupOrder;  // the group columns' names, the input's sort order
  bool CountsGroups = false;
  std::vector<TKeyGroup> KeyGroups;  // the input's groups when counted
};

// A base table. Its result table is opened at construction (ETblException 4 when that
// fails) and stays open until the operator goes.
class TQorAOTable : public TQorAO {
public:
  TQorAOTable(const std::string& TableName, const std::string& Alias, const std::string& DatabaseName,
              const std::string& DatabaseFileName, const std::string& SessionName, bool InMemory,
              const std::string& Password);
  std::string ClassName() const override { return "TQorAOTable"; }
  // ETblException 14 for a qualifier that names neither the table nor its alias; the
  // items' names and aliases are stored on the table as its selection, not applied.
  void SetSelectList(const std::vector<TETblSelectListItem>& Items, bool Distinct) override;
};

// The session and database names of the first base table on the left path below Root;
// a plain Exception "Internal Error: GetDbInfo: can't find TQorTable in AOTree" when
// there is none.
void GetDbInfo(TQorAOInterface* Root, std::string& SessionName, std::string& DatabaseName);
// ETblException 1093 for the first two equal table aliases of the tree (preorder).
void CheckAliases(TQorAO* Root);

// UNION, INTERSECT and EXCEPT of two queries, by position or by corresponding names;
// the rows are read whole from both inputs and the result written into a work table.
class TQorAOUnion : public TQorAO {
public:
  // Operation 0 UNION, 1 INTERSECT, 2 EXCEPT. Columns: the CORRESPONDING BY names or
  // nullptr (ETblException 37 for an empty list).
  TQorAOUnion(std::unique_ptr<TQorAO> Left, std::unique_ptr<TQorAO> Right, std::uint8_t Operation, bool Corresponding,
              bool Distinct, const std::vector<std::string>* Columns);
  std::string ClassName() const override { return "TQorAOUnion"; }
  // Opens both inputs, pairs their columns (a pair of other types is dropped;
  // ETblException 35/36 when none is left) and writes the rows.
  void Open(bool AsCursor) override;

  std::uint8_t SetOperation;
  bool Corresponding, Distinct;
  std::vector<std::string> CorrespondingNames;
  bool HasColumnList = false;
};
