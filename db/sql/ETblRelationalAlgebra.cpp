// The operator base, the base-table operator and the tree services.
#include "db/sql/ETblRelationalAlgebra.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "db/common/ETblConst.h"
#include "db/common/ETblExcept.h"
#include "db/common/ETblSQLTypes.h"
#include "db/engine/ETblEngine.h"
#include "db/engine/ETblEngine_Files.h"
#include "db/engine/ETblEngine_KeyCache.h"
#include "db/engine/QorTable.h"
#include "db/engine/QorTable_Database.h"
#include "db/engine/QorTable_Utils.h"
#include "db/sql/ETblSQLExprNodes.h"
#include "db/sql/ETblSQLKeyRange.h"
#include "db/sql/ETblSQLLimits.h"
#include "platform/core/Threads.h"
#include "platform/rtl/SysUtils.h"

namespace etblrelalgebra {

// The bytes a text value holds: its UTF-8 bytes, or its UTF-16 units' bytes; 0 for NULL
// and for every other type.
std::int64_t TextBytes(const TETblValue& V) {
  if (V.IsNull || !V.Data || V.Size <= 0) return 0;
  if (V.DataType == ftString)
    return std::int64_t(::strnlen(reinterpret_cast<const char*>(V.Data), std::size_t(V.Size)));
  return V.DataType == ftWideString ? V.Size : 0;
}

// The bytes a row of Table holds, for the query's budget: the record less the declared
// width of its text fields, plus the bytes each text holds (Texts[k], TextBytes of the
// value written into field k). A STRING(255) of ten characters declares 1,021 bytes:
// counting those refused joins of short texts that SQLite answers.
std::int64_t RowBytes(TQorDataset& Table, const std::vector<std::int64_t>& Texts) {
  const TQorDataManager* m = Table.GetDataManager();
  if (!m) return 0;
  std::int64_t bytes = m->RecordSize;
  for (std::size_t k = 0; k < m->FieldHeaders.size(); ++k) {
    const FieldHeaderType& h = m->FieldHeaders[k];
    if (h.DataType != ftString && h.DataType != ftWideString) continue;
    bytes += (k < Texts.size() ? Texts[k] : 0) - h.Size;
  }
  return std::max<std::int64_t>(bytes, 0);
}

// Whether two values of one type hold the same bytes, which CompareValues then calls
// equal: a text by its bytes up to its end, a whole number by its bytes. Floating
// values (a NaN is equal to nothing) and every other type answer false, and are
// compared the long way.
bool SameStoredBytes(const TETblValue& A, const TETblValue& B) {
  if (A.IsNull || B.IsNull || A.DataType != B.DataType || !A.Data || !B.Data) return false;
  switch (A.DataType) {
    case ftString: {
      const std::size_t la = ::strnlen(reinterpret_cast<const char*>(A.Data), std::size_t(std::max(A.Size, 0)));
      const std::size_t lb = ::strnlen(reinterpret_cast<const char*>(B.Data), std::size_t(std::max(B.Size, 0)));
      return la == lb && std::memcmp(A.Data, B.Data, la) == 0;
    }
    case ftSmallint:
    case ftInteger:
    case ftAutoInc:
    case ftLargeint:
    case ftWord:
    case ftDate:
    case ftTime: return A.Size == B.Size && A.Size > 0 && std::memcmp(A.Data, B.Data, std::size_t(A.Size)) == 0;
    default: return false;
  }
}

}  // namespace etblrelalgebra

TQorAO::~TQorAO() {
  // A work table goes with the operator that made it.
  if (ResultTable && ResultTable->IsWorkTable()) {
    try {
      ResultTable->DropTemporaryTable();
    } catch (const std::exception&) {
    }
  }
}

bool TQorAO::QualifierMatches(const std::string& Qualifier) const {
  // A table given an alias is named by its alias only, so that in "FROM c, c d" the
  // qualifier c is the bare table and d the other.
  if (Qualifier.empty()) return true;
  return Alias.empty() ? SameText(Qualifier, TableName) : SameText(Qualifier, Alias);
}

std::int32_t TQorAO::FindFields(const std::string& FieldName, const std::string& Qualifier, bool Unhide,
                                TaaIntArray* Into, bool KeepHidden) {
  if (IsBaseTable && !QualifierMatches(Qualifier)) return 0;
  // Distinct matches, each counted once however it is reached.
  std::vector<std::int32_t> found;
  auto take = [&](std::int32_t i) {
    if (Into && Into->Contains(i)) return;
    if (std::find(found.begin(), found.end(), i) == found.end()) found.push_back(i);
  };
  auto fromInputs = [&]() {
    TQorAO* const inputs[2] = {LeftInput.get(), RightInput.get()};
    TaaIntArray scratch[2] = {TaaIntArray(0, 100, 1), TaaIntArray(0, 100, 1)};
    bool use[2] = {false, false};
    for (int k = 0; k < 2; ++k)
      use[k] = inputs[k] && inputs[k]->FindFields(FieldName, Qualifier, false, &scratch[k], true) > 0;
    if (use[0] || use[1]) ChooseInputs(FieldName, Qualifier, use[0], use[1]);
    for (int k = 0; k < 2; ++k) {
      if (!use[k]) continue;
      for (std::int32_t i = 0; i < FieldCount(); ++i)
        if (Fields[std::size_t(i)].Source == inputs[k] && scratch[k].Contains(Fields[std::size_t(i)].FieldNo)) take(i);
    }
  };
  if (FieldName == "*") {
    if (IsBaseTable) {
      for (std::int32_t i = 0; i < FieldCount(); ++i) take(i);
    } else {
      fromInputs();
      for (std::int32_t i = 0; i < FieldCount(); ++i)
        if (Fields[std::size_t(i)].Computed && Qualifier == TableName) take(i);
    }
  } else {
    fromInputs();
    for (std::int32_t i = 0; i < FieldCount(); ++i) {
      const TETblFieldLink& l = Fields[std::size_t(i)];
      // An output name has no qualifier: "c.S" is the column S, not an item named S.
      if ((SameText(l.Name, FieldName) || (Qualifier.empty() && SameText(l.DisplayName, FieldName))) &&
          QualifierMatches(Qualifier)) {
        take(i);
        break;
      }
    }
  }
  for (std::int32_t i : found) {
    if (Into) Into->Append(i);
    if (Unhide && !KeepHidden && !(IsGrouping && FieldName == "*")) Fields[std::size_t(i)].Hidden = false;
  }
  return std::int32_t(found.size());
}

void TQorAO::ChooseInputs(const std::string&, const std::string&, bool&, bool&) {}

std::string TQorAO::GetFieldName(std::int32_t FieldNo, bool Deep) {
  if (FieldNo < 0 || FieldNo >= FieldCount())
    throw ETblException::CreateFmt(ecFieldNameNumberInvalid, {TableName, FieldNo});
  const TETblFieldLink& l = Fields[std::size_t(FieldNo)];
  if (l.Dataset) return l.Name;
  if (Deep && l.Source && !l.Computed) return l.Source->GetFieldName(l.FieldNo, true);
  return l.Name;
}

std::uint8_t TQorAO::GetFieldType(std::int32_t FieldNo) {
  if (FieldNo < 0 || FieldNo >= FieldCount())
    throw ETblException::CreateFmt(ecTypeFieldNumberInvalid, {TableName, FieldNo});
  return Fields[std::size_t(FieldNo)].DataType;
}

std::int32_t TQorAO::GetFieldSize(std::int32_t FieldNo) {
  if (FieldNo < 0 || FieldNo >= FieldCount())
    throw ETblException::CreateFmt(ecSizeFieldNumberInvalid, {TableName, FieldNo});
  return Fields[std::size_t(FieldNo)].Size;
}

void TQorAO::GetFieldValue(TETblValue& Value, std::int32_t FieldNo, bool IncludeHidden) {
  ClearValue(Value);
  if (FieldNo < 0 || FieldNo >= FieldCount())
    throw ETblException::CreateFmt(ecValueFieldNumberInvalid, {TableName, FieldNo});
  const TETblFieldLink& l = Fields[std::size_t(FieldNo)];
  if (!l.Dataset && !l.Source && !l.Computed) throw ETblException::CreateFmt(ecFieldLinkInvalid, {TableName, FieldNo});
  if (l.Hidden && !IncludeHidden) throw ETblException::CreateFmt(ecHiddenFieldRead, {TableName, FieldNo});
  if (l.Computed && l.Expression) {
    TETblValue v;
    l.Expression->Evaluate(nullptr, v);
    Value = v;
    Value.Borrowed = 1;
    return;
  }
  if (l.Dataset) {
    l.Dataset->GetFieldValue(Value, l.FieldNo, false);
    return;
  }
  // A padded side has no row: its columns are NULLs of their own types, as a stored
  // NULL is, so that the functions over them answer as over a stored NULL.
  if ((LeftPadded && l.Source == LeftInput.get()) || (RightPadded && l.Source == RightInput.get())) {
    SetNullValue(Value, l.DataType);
    return;
  }
  l.Source->GetFieldValue(Value, l.FieldNo, true);
}

void TQorAO::AndCondition(std::unique_ptr<TETblExpression>& Into, std::unique_ptr<TETblExpression> Added) {
  if (!Added || Added->IsEmpty()) return;
  if (!Into || Into->IsEmpty()) {
    Into = std::move(Added);
    return;
  }
  auto both = std::make_unique<TETblExprNodeBoolean>(opAnd);
  both->Add(std::move(Into->Root));
  both->Add(std::move(Added->Root));
  Into = TETblExpression::CreateFromNode(std::move(both));
}

void TQorAO::SetCondition(std::unique_ptr<TETblExpression> C) { AndCondition(Condition, std::move(C)); }

void TQorAO::SetSortOrder(const std::string& F, const std::string& D, const std::string& C) {
  SortFields = F;
  SortDescFields = D;
  SortCaseInsFields = C;
}

void TQorAO::SetSelectList(const std::vector<TETblSelectListItem>& Items, bool Distinct) {
  SelectionNames.clear();
  SelectionAliases.clear();
  auto select = [&](std::int32_t Link, const std::string& Label) {
    TETblFieldLink& l = Fields[std::size_t(Link)];
    if (l.DisplayName.empty() || !Label.empty()) l.DisplayName = Label.empty() ? l.Name : Label;
    SelectionNames.push_back(l.Name);
    SelectionAliases.push_back(Label.empty() ? l.Name : Label);
  };
  if (Items.empty()) {
    const std::int32_t before = Selected.Count;
    FindFields("*", "", true, &Selected, false);
    for (std::int32_t k = before; k < Selected.Count; ++k) select(Selected.Items[std::size_t(k)], "");
  } else {
    for (const TETblSelectListItem& item : Items) {
      if (item.IsExpression) {
        TETblFieldLink l;
        // The select command owns the expression and outlives the operator tree.
        l.Expression = std::shared_ptr<TETblExpression>(item.Expression, [](TETblExpression*) {});
        l.Expression->Bind(this);
        l.Name = item.Alias.empty() ? MakeTemporaryName("Expr") : item.Alias;
        l.DisplayName = l.Name;
        l.DataType = l.Expression->GetResultType();
        // NULL alone (NULL, MAX(NULL), …) has no type of its own, but its column needs one.
        if (l.DataType == ftUnknown) l.DataType = ftInteger;
        l.Size = l.Expression->GetResultSize();
        l.Source = this;
        l.Hidden = false;
        l.Computed = true;
        l.Aggregate = l.Expression->ContainsAggregate();
        Fields.push_back(l);
        HasComputed = true;
        Selected.Append(FieldCount() - 1);
        select(FieldCount() - 1, l.Name);
        continue;
      }
      const std::string name = item.AllColumns ? std::string("*") : item.FieldName;
      const std::int32_t before = Selected.Count;
      if (FindFields(name, item.Qualifier, true, &Selected, false) == 0) {
        // A column already selected is not matched again over one table: the second
        // item is refused. Over a join it is selected again (its output name gets "_1"
        // when it has no alias of its own).
        TaaIntArray again(0, 100, 1);
        if (item.AllColumns || !SelectsColumnsAgain() || FindFields(name, item.Qualifier, true, &again, false) == 0)
          throw ETblException::CreateFmt(ecSelectFieldNotFound, {name});
        Selected.Append(again.Items[0]);
      }
      if (!item.AllColumns) {
        // Several matches of a plain name: the first one only.
        Selected.SetCount(before + 1);
        select(Selected.Items[std::size_t(before)], item.Alias);
      } else {
        for (std::int32_t k = before; k < Selected.Count; ++k) select(Selected.Items[std::size_t(k)], "");
      }
    }
  }
  DistinctFields.clear();
  if (Distinct)
    for (const std::string& n : SelectionNames) DistinctFields += (DistinctFields.empty() ? "" : ";") + n;
}

void TQorAO::Open(bool AsCursorRoot) {
  AsCursor = AsCursorRoot;
  if (Condition && !Condition->IsEmpty()) Condition->Bind(this);
  for (TQorAO* in : {LeftInput.get(), RightInput.get()})
    if (in) {
      in->Budget = Budget;
      in->OpenAsInput();
    }
  if (!Materialized) {
    if (DeferMaterialize) return;
    Materialize();
  }
  ApplySortOrder();
}

void TQorAO::MaterializeNow() {
  if (Materialized) return;
  DeferMaterialize = false;
  Materialize();
  ApplySortOrder();
}

void TQorAO::ForEachRow(bool CountRead, const std::function<void()>& Take) {
  if (!Materialized && LeftInput && LeftInput->IsBaseTable && !LeftInput->Unlisted && !RightInput &&
      LeftInput->GetResultTable()) {
    // Over one base table the rows are its list's physical records, each read where it
    // lies: the framework's cursor copied every record into its window first.
    TQorDataset& src = *LeftInput->GetResultTable();
    TQorGivenRecords given(src);
    for (std::int32_t k = 0;; ++k) {
      const std::int32_t rec = src.GetPhysRecNoAt(k);
      if (rec < 0) break;
      given.Give(rec);
      if (CountRead) Budget->Read();
      if (ConditionHolds()) Take();
    }
    return;
  }
  for (First(); !Eof(); Next()) {
    if (CountRead) Budget->Read();
    if (ConditionHolds()) Take();
  }
}

void TQorAO::OpenAsInput() {
  IsInput = true;
  Open(false);
  if (!IsBaseTable) return;
  // A base table below the root is read filtered by its own condition.
  ResultTable->SetFilterExpression(Condition.get());
  PlanKeyRanges(*this, Condition.get(), *ResultTable);
  ResultTable->SetRowLimits(FirstRow, Unlisted ? 0 : MaxRows);
  ResultTable->RebuildRecordList();
}

void TQorAO::First() {
  if (Materialized) ResultTable->First();
  else InternalFirst();
}

void TQorAO::Next() {
  if (Materialized) ResultTable->Next();
  else InternalNext();
}

bool TQorAO::Eof() { return Materialized ? ResultTable->Eof() : InternalEof(); }

void TQorAO::MirrorLinks(TQorAO& Input) {
  for (std::int32_t i = 0; i < std::int32_t(Input.Fields.size()); ++i) {
    const TETblFieldLink& in = Input.Fields[std::size_t(i)];
    TETblFieldLink l;
    l.Name = in.Name;
    l.DataType = in.DataType;
    l.Size = in.Size;
    l.Source = &Input;
    l.FieldNo = i;
    l.Hidden = true;
    l.Computed = false;
    l.Aggregate = in.Aggregate;
    Fields.push_back(l);
  }
}

void TQorAO::Materialize() {
  ResultTable = std::make_unique<TQorDataset>(nullptr);
  TQorDataset& rt = *ResultTable;
  std::vector<std::int32_t> visible;
  for (std::int32_t i = 0; i < FieldCount(); ++i)
    if (!Fields[std::size_t(i)].Hidden || WritesHiddenLinks()) visible.push_back(i);
  for (std::int32_t k = 0; k < Selected.Count; ++k) {
    const std::int32_t j = Selected.Items[std::size_t(k)];
    if (Fields[std::size_t(j)].Hidden)
      throw ETblException::CreateFmt(ecMaterializeHiddenField,
                                     {Fields[std::size_t(j)].Name, Fields[std::size_t(j)].DisplayName, j});
  }
  // An INTO target holds the selected columns, in select order, under their output
  // names.
  const bool into = !IntoTableName.empty();
  if (into && Selected.Count > 0) visible.assign(Selected.Items.begin(), Selected.Items.begin() + Selected.Count);
  // Work-table field names are unique; the output names come from the selection.
  std::vector<std::string> names;
  for (std::size_t v = 0; v < visible.size(); ++v) {
    const TETblFieldLink& l = Fields[std::size_t(visible[v])];
    const std::string& base = into && v < SelectionAliases.size() ? SelectionAliases[v] : l.Name;
    std::string name = base;
    for (int k = 1; std::any_of(names.begin(), names.end(), [&](const std::string& n) { return SameText(n, name); });
         ++k)
      name = base + "_" + std::to_string(k);
    names.push_back(name);
    const TFieldType type = l.DataType == ftAutoInc ? ftInteger : TFieldType(l.DataType);
    rt.FieldDefs().Add(name, type, type == ftString || type == ftWideString || type == ftBytes ? l.Size : 0);
  }
  if (into) {
    // The target stays when the walk fails, with the rows written so far.
    rt.TableName = IntoTableName;
    rt.InMemory = IntoInMemory;
    if (IntoInMemory) rt.DatabaseName = "MEMORY";
    else if (!IntoDatabaseName.empty()) rt.DatabaseName = IntoDatabaseName;
    else rt.DatabaseFileName = IntoDatabaseFileName;
    rt.InternalCreateTable();
  } else {
    rt.CreateTemporaryTable(1000);
  }
  rt.Open();
  WriteRows(rt, visible);
  // The selection in select order, then the links read the work table.
  std::vector<std::string> sources, aliases;
  for (std::int32_t k = 0; k < Selected.Count; ++k) {
    const std::int32_t j = Selected.Items[std::size_t(k)];
    const std::size_t at = std::size_t(std::find(visible.begin(), visible.end(), j) - visible.begin());
    sources.push_back(names[at]);
    aliases.push_back(SelectionAliases.size() > std::size_t(k) ? SelectionAliases[std::size_t(k)]
                                                               : Fields[std::size_t(j)].DisplayName);
  }
  SelectionNames = sources;
  SelectionAliases = aliases;
  rt.SetVisibleFields(sources, aliases, true);
  for (std::size_t k = 0; k < visible.size(); ++k) {
    TETblFieldLink& l = Fields[std::size_t(visible[k])];
    l.Dataset = &rt;
    l.FieldNo = std::int32_t(k);  // the table field it was written to
    l.Name = names[k];
    l.Source = nullptr;
    l.Expression.reset();
    l.Computed = l.Aggregate = false;
  }
  if (!DistinctFields.empty()) {
    std::string distinct;
    for (const std::string& n : SelectionNames) distinct += (distinct.empty() ? "" : ";") + n;
    DistinctFields = distinct;
    rt.SetDistinctFields(distinct);
  }
  Materialized = true;
  LeftInput.reset();
  RightInput.reset();
}

bool TQorAO::Holds(TETblExpression* E) {
  TETblValue c;
  E->Evaluate(nullptr, c);
  if (!c.IsNull && c.DataType != ftBoolean) throw ETblException::CreateFmt(ecFilterNotBoolean, {int(c.DataType)});
  return !c.IsNull && GetBooleanValue(c);
}

bool TQorAO::ConditionHolds() { return !Condition || Condition->IsEmpty() || Holds(Condition.get()); }

namespace etblrelalgebra {

std::int64_t BudgetRows = MaxSQLRowsRead, BudgetBytes = MaxSQLWorkBytes;

}  // namespace etblrelalgebra

void TQorWorkBudget::SetLimits(std::int64_t MaxRowsRead, std::int64_t MaxBytesHeld) {
  etblrelalgebra::BudgetRows = MaxRowsRead;
  etblrelalgebra::BudgetBytes = MaxBytesHeld;
}

void TQorWorkBudget::Read(std::int64_t Rows) {
  RowsRead += Rows;
  if (RowsRead > etblrelalgebra::BudgetRows)
    throw ETblException::CreateFmt(ecQueryReadsTooMuch, {std::int32_t(etblrelalgebra::BudgetRows / 1000000)});
}

void TQorWorkBudget::Hold(std::int64_t Bytes) {
  BytesHeld += Bytes;
  if (BytesHeld > etblrelalgebra::BudgetBytes)
    throw ETblException::CreateFmt(ecQueryHoldsTooMuch, {std::int32_t(etblrelalgebra::BudgetBytes >> 20)});
}

bool TQorAO::OfferRow(TQorDataset& Table, const std::vector<std::int32_t>& Visible, TWalkCount& Count) {
  Budget->Read();
  if (!ConditionHolds()) return true;
  if (Count.Limit) {
    ++Count.Passed;
    if (FirstRow > 0 && Count.Passed < FirstRow) return true;
    if (MaxRows >= 0 && Count.Kept >= MaxRows) return false;
  }
  WriteRow(Table, Visible);
  ++Count.Kept;
  return !(Count.Limit && MaxRows >= 0 && Count.Kept >= MaxRows);
}

void TQorAO::WriteRow(TQorDataset& Table, const std::vector<std::int32_t>& Visible) {
  std::int64_t bytes = 0;
  std::vector<std::int64_t> texts(Visible.size(), 0);
  Table.BeginDirectInsert();
  for (std::size_t k = 0; k < Visible.size(); ++k) {
    TETblValue read;
    TETblValueGuard gr(read);  // a BLOB value arrives owned
    GetFieldValue(read, Visible[k], true);
    TETblValue v;
    TETblValueGuard g(v);
    AssignValue(read, v);
    if (v.DataType >= ftBlob && v.DataType <= ftFmtMemo) bytes += v.Size;  // held beside the record
    texts[k] = etblrelalgebra::TextBytes(v);
    Table.SetFieldValue(v, std::int32_t(k));
  }
  Table.EndDirectInsert();
  Budget->Hold(bytes + etblrelalgebra::RowBytes(Table, texts));
}

void TQorAO::WriteRows(TQorDataset& Table, const std::vector<std::int32_t>& Visible) {
  // Without a sort order the row limits apply here, to the rows that pass; with one
  // they stay for the cursor, which applies them in index order.
  TWalkCount count;
  count.Limit = SortFields.empty();
  for (First(); !Eof(); Next())
    if (!OfferRow(Table, Visible, count)) break;
  if (count.Limit) FirstRow = MaxRows = -1;
}

void TQorAO::MakeUniqueNames() {
  for (std::int32_t i = 0; i < FieldCount(); ++i) {
    std::string name = GetFieldName(i, true);
    if (name.empty()) name = "EXPR" + std::to_string((std::rand() + GetTickCount()) % 100000);
    Fields[std::size_t(i)].Name = name;
  }
  // The names before, as SameText compares them: a chain of joins repeats a column once
  // a table, and each try would otherwise compare it with every name before.
  std::set<std::string> before;
  for (TETblFieldLink& field : Fields) {
    std::string& name = field.Name;
    auto taken = [&] { return before.count(UpperCase(name)) > 0; };
    const std::string base = name;
    for (std::int32_t attempt = 1; taken(); ++attempt) {
      name += attempt == 1 ? "_1" : std::to_string(attempt);
      // The appended digits grow with every column of the name before it: past the
      // longest field name a work table takes, the column is numbered instead.
      if (name.size() > MaxSQLNameLength) {
        std::size_t keep = std::min(base.size(), MaxSQLNameLength - 12);
        while (keep > 0 && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80) --keep;  // whole characters
        const std::string stem = base.substr(0, keep) + "_";
        name = stem + "1";
        for (std::int32_t n = 2; taken(); ++n) name = stem + std::to_string(n);
        break;
      }
    }
    before.insert(UpperCase(name));
  }
}

TQorAOTableExpr::TQorAOTableExpr(std::unique_ptr<TQorAO> Input) {
  MirrorLinks(*Input);
  LeftInput = std::move(Input);
}

namespace etblrelalgebra {

std::vector<std::string> SplitSortNames(const std::string& Names) {
  std::vector<std::string> out;
  std::size_t from = 0;
  while (from <= Names.size() && !Names.empty()) {
    const std::size_t end = std::min(Names.find(';', from), Names.size());
    out.push_back(Names.substr(from, end - from));
    from = end + 1;
  }
  return out;
}

// The index of Dm whose order is exactly the reverse of the sort order (Fields, the
// descending ones among them DescFields): the same fields, each the other way, texts
// with case; -1 when there is none. A last field that is the row identity ascending may
// be missing from the index, as the walk lists equal keys by row identity. An index
// holding the row identity cannot serve: it keeps it ascending either way.
std::int32_t ReversedIndexOf(const TQorDataManager& Dm, const std::string& Fields, const std::string& DescFields) {
  const std::vector<std::string> names = SplitSortNames(Fields), desc = SplitSortNames(DescFields);
  std::vector<std::pair<std::int32_t, bool>> order;  // field number (-1 row identity), descending
  for (const std::string& name : names) {
    const bool down = std::any_of(desc.begin(), desc.end(), [&](const std::string& D) { return SameText(D, name); });
    if (SameText(name, Dm.TableHeader.IdFieldName)) {
      order.emplace_back(-1, down);
      continue;
    }
    const std::int32_t f = Dm.InternalGetFieldNo(name, false);
    if (f < 0 || f >= Dm.TableHeader.FieldCount) return -1;
    order.emplace_back(f, down);
  }
  if (!order.empty() && order.back().first == -1 && !order.back().second) order.pop_back();
  if (order.empty()) return -1;
  for (const auto& [f, down] : order)
    if (f == -1) return -1;
  auto bit = [](const std::vector<std::uint8_t>& Bits, std::size_t J) {
    return J / 8 < Bits.size() && ((Bits[J / 8] >> (J % 8)) & 1u) != 0;
  };
  for (std::size_t i = 0; i < Dm.IndexHeaders.size(); ++i) {
    const IndexHeaderType& h = Dm.IndexHeaders[i];
    if (h.FieldCount != std::int32_t(order.size()) || h.Fields.size() < order.size() || h.AllCaseInsensitive) continue;
    bool reversed = true;
    for (std::size_t j = 0; j < order.size() && reversed; ++j) {
      const bool ascending = bit(h.Ascending, j) && !h.AllDescending;
      reversed = h.Fields[j] == order[j].first && ascending == order[j].second && !bit(h.CaseInsensitive, j);
    }
    if (reversed) return std::int32_t(i);
  }
  return -1;
}

}  // namespace etblrelalgebra

void TQorAO::ApplySortOrder() {
  if (SortFields.empty()) return;
  if (!ResultTable) throw ETblException(ecIndexWithoutResult);
  if (!ResultTable->GetIndexName().empty()) return;
  ResultTable->SetBackwardsIndex("");
  ResultTable->RefreshIndexDefsFromTable();
  const std::int32_t at = FindIndexDefByFields(ResultTable->IndexDefs(), SortFields, SortDescFields, SortCaseInsFields);
  // A temporary index one statement sorted for this order serves the next ones too;
  // an index of the table itself is kept for its order.
  if (at >= 0 && ResultTable->IndexDefs().Items(at)->Name.rfind('$', 0) != 0) {
    ResultTable->SetIndexName(ResultTable->IndexDefs().Items(at)->Name);
    return;
  }
  // A limited read of the base table in the reverse of one of its indexes walks that
  // index from its end and reads only what the limit needs, where sorting a temporary
  // index would read every row. Only a result nobody edits: the list then does not
  // follow the current index's order, which the edits keep up.
  if (IsBaseTable && MayListBackwards && MaxRows >= 0 && DistinctFields.empty() && SortCaseInsFields.empty())
    if (const TQorDataManager* dm = ResultTable->GetDataManager()) {
      const std::int32_t back = etblrelalgebra::ReversedIndexOf(*dm, SortFields, SortDescFields);
      if (back >= 0) {
        const std::string name = dm->IndexHeaders[std::size_t(back)].Name;
        ResultTable->SetIndexName(name);
        ResultTable->SetBackwardsIndex(name);
        return;
      }
    }
  if (at >= 0) {
    ResultTable->SetIndexName(ResultTable->IndexDefs().Items(at)->Name);
    return;
  }
  // Rows of equal keys follow their row identity, as the walk from an index's end lists
  // them: a TOP read that way is then the first rows of the same statement's full order.
  // A sort is unstable without it, and the full order could list ties otherwise.
  std::string fields = SortFields;
  if (const TQorDataManager* dm = ResultTable->GetDataManager()) {
    const std::vector<std::string> names = etblrelalgebra::SplitSortNames(SortFields);
    if (std::none_of(names.begin(), names.end(),
                     [&](const std::string& N) { return SameText(N, dm->TableHeader.IdFieldName); }))
      fields += ";" + dm->TableHeader.IdFieldName;
  }
  const std::int32_t tied = FindIndexDefByFields(ResultTable->IndexDefs(), fields, SortDescFields, SortCaseInsFields);
  if (tied >= 0) {
    ResultTable->SetIndexName(ResultTable->IndexDefs().Items(tied)->Name);
    return;
  }
  std::string name;
  ResultTable->CreateTemporaryIndex(fields, SortDescFields, SortCaseInsFields, name);
  ResultTable->SetIndexName(name);
}

// ---------------------------------------------------------------------------------
// TQorAOTable

TQorAOTable::TQorAOTable(const std::string& ATableName, const std::string& AAlias, const std::string& DatabaseName,
                         const std::string& DatabaseFileName, const std::string& SessionName, bool InMemory,
                         const std::string& Password) {
  TableName = ATableName;
  Alias = AAlias;
  Materialized = true;
  IsBaseTable = true;
  ResultTable = std::make_unique<TQorDataset>(nullptr);
  TQorDataset& t = *ResultTable;
  t.TableName = TableName;
  t.InMemory = InMemory;
  t.Password = Password;
  t.Encrypted = !Password.empty();
  t.SessionName = SessionName;
  if (!DatabaseName.empty()) t.DatabaseName = DatabaseName;
  else t.DatabaseFileName = DatabaseFileName;
  if (InMemory) {
    // An in-memory table lives in the "MEMORY" store unless its database is in memory.
    TQorDatabase* db = nullptr;
    try {
      db = t.GetSession()->FindDatabase(DatabaseName, DatabaseFileName);
    } catch (const std::exception&) {
      db = nullptr;
    }
    if (!db || !db->GetInMemory()) {
      t.DatabaseName = "MEMORY";
      t.DatabaseFileName.clear();
    }
  }
  // While the plan is made the table's list is rebuilt at every step (the open, the
  // field selection, DISTINCT, the index): empty, each costs nothing. Whoever reads the
  // table sets the limits it reads with (OpenAsInput, the command's Execute).
  t.SetRowLimits(-1, 0);
  try {
    t.Open();
  } catch (const std::exception&) {
    throw ETblException::CreateFmt(ecCannotOpenSortTable,
                                   {TableName, t.DatabaseName, t.DatabaseFileName, InMemory ? 1 : 0});
  }
  for (int i = 0; i < t.FieldDefs().Count(); ++i) {
    TFieldDef* d = t.FieldDefs().Items(i);
    TETblFieldLink l;
    l.Name = d->Name;
    l.DataType = std::uint8_t(d->DataType);
    l.Size = d->Size;
    l.Dataset = &t;
    // The row identity, a visible AutoInc, is the last definition: the field count.
    l.FieldNo = i;
    l.Hidden = true;
    Fields.push_back(std::move(l));
  }
}

void TQorAOTable::SetSelectList(const std::vector<TETblSelectListItem>& Items, bool Distinct) {
  if (Items.empty()) {
    TQorAO::SetSelectList(Items, Distinct);
    return;
  }
  for (const TETblSelectListItem& item : Items)
    if (!QualifierMatches(item.Qualifier))
      throw ETblException::CreateFmt(ecSelectQualifierInvalid, {TableName, Alias, item.Qualifier});
  for (const TETblSelectListItem& item : Items)
    if (item.AllColumns) {
      // A qualified "*" selects everything; the other items then have no effect.
      TQorAO::SetSelectList({}, Distinct);
      return;
    }
  TQorAO::SetSelectList(Items, Distinct);
  ResultTable->SetVisibleFields(SelectionNames, SelectionAliases, true);
}

// ---------------------------------------------------------------------------------

void GetDbInfo(TQorAOInterface* Root, std::string& SessionName, std::string& DatabaseName) {
  for (TQorAOInterface* p = Root; p; p = p->GetLeftInput() ? p->GetLeftInput() : p->GetRightInput()) {
    if (auto* t = dynamic_cast<TQorAOTable*>(p)) {
      SessionName = t->GetResultTable()->SessionName;
      DatabaseName = t->GetResultTable()->DatabaseName;
      return;
    }
  }
  throw Exception("Internal Error: GetDbInfo: can't find TQorTable in AOTree");
}

namespace etblrelalgebra {

void CollectAliases(TQorAO* Op, std::vector<std::string>& Into) {
  if (!Op) return;
  if (!Op->Alias.empty()) Into.push_back(Op->Alias);
  CollectAliases(Op->LeftInput.get(), Into);
  CollectAliases(Op->RightInput.get(), Into);
}

}  // namespace etblrelalgebra

void CheckAliases(TQorAO* Root) {
  std::vector<std::string> aliases;
  etblrelalgebra::CollectAliases(Root, aliases);
  for (std::size_t i = 0; i < aliases.size(); ++i)
    for (std::size_t j = i + 1; j < aliases.size(); ++j)
      if (SameText(aliases[i], aliases[j])) throw ETblException::CreateFmt(ecDuplicateTableAlias, {aliases[i]});
}

// ---------------------------------------------------------------------------------
// TQorAOGroupBy

TQorAOGroupBy::TQorAOGroupBy(std::unique_ptr<TQorAO> Input, const TETblFields* GroupBy) {
  IsGrouping = true;
  MirrorLinks(*Input);
  LeftInput = std::move(Input);
  NoGroupFields = !GroupBy || GroupBy->Count == 0;
  if (NoGroupFields) return;
  std::string order;
  for (std::int32_t i = 0; i < GroupBy->Count; ++i) {
    const TETblSelectListItem& item = GroupBy->Items[std::size_t(i)];
    TaaIntArray found(0, 100, 1);
    const std::int32_t n = FindFields(item.FieldName, item.Qualifier, true, &found, false);
    if (n != 1) throw ETblException::CreateFmt(ecGroupFieldNotUnique, {TableName, item.FieldName, i, n > 0 ? 1 : 0});
    // Groups are read through an index on their columns and compared row to row.
    const std::uint8_t type = Fields[std::size_t(found.Items[0])].DataType;
    if (type != ftAutoInc && !IsIndexableType(type)) throw ETblException(ecGroupTypeNotComparable);
    GroupKeys.Append(found.Items[0]);
    order += (order.empty() ? "" : ";") + GetFieldName(found.Items[0], true);
  }
  // The input is read grouped.
  GroupOrder = order;
  LeftInput->SetSortOrder(order, "", "");
}

bool TQorAOGroupBy::MayCountGroups() {
  TQorAO& in = *LeftInput;
  if (NoGroupFields || !in.IsBaseTable || (in.Condition && !in.Condition->IsEmpty()) || in.FirstRow >= 0 ||
      in.MaxRows >= 0 || !in.DistinctFields.empty())
    return false;
  // Every aggregate must be fed without the row: its count is then all it needs.
  bool fromRow = false;
  ForEachAggregate([&](TETblExpression& E) { fromRow = fromRow || (E.Root && E.Root->AccumulatesFromRow()); });
  return !fromRow;
}

void TQorAOGroupBy::Open(bool AsCursorRoot) {
  // Counted, the table is neither sorted nor listed: each group's row is read by its
  // record number.
  CountsGroups = MayCountGroups() && LeftInput->ResultTable->GroupRowsByKey(GroupOrder, KeyGroups);
  if (CountsGroups) {
    LeftInput->SetSortOrder("", "", "");
    LeftInput->Unlisted = true;
  }
  TQorAO::Open(AsCursorRoot);
}

void TQorAOGroupBy::SetSelectList(const std::vector<TETblSelectListItem>& Items, bool) {
  for (const TETblSelectListItem& item : Items) {
    if (item.IsExpression || item.AllColumns) continue;
    TaaIntArray found(0, 100, 1);
    if (FindFields(item.FieldName, item.Qualifier, false, &found, true) == 0)
      throw ETblException::CreateFmt(ecGroupFieldNotFound, {TableName, item.FieldName});
    for (std::int32_t k = 0; k < found.Count; ++k)
      if (!GroupKeys.Contains(found.Items[std::size_t(k)]))
        throw ETblException::CreateFmt(ecFieldNotInGroupBy,
                                       {TableName, item.FieldName, found.Items[std::size_t(k)],
                                        Fields[std::size_t(found.Items[std::size_t(k)])].Name});
  }
  TQorAO::SetSelectList(Items, false);
}

void TQorAOGroupBy::ForEachAggregate(const std::function<void(TETblExpression&)>& Step) {
  for (TETblFieldLink& l : Fields)
    if (l.Computed && l.Aggregate && l.Expression) Step(*l.Expression);
  if (Condition && !Condition->IsEmpty()) Step(*Condition);
}

void TQorAOGroupBy::WriteRows(TQorDataset& Table, const std::vector<std::int32_t>& Visible) {
  TQorDataset& input = *LeftInput->GetResultTable();
  std::vector<TETblValue> keys(std::size_t(GroupKeys.Count)), current(keys.size());
  struct Clear {
    std::vector<TETblValue>& A;
    std::vector<TETblValue>& B;
    ~Clear() {
      for (auto& v : A) ClearValue(v);
      for (auto& v : B) ClearValue(v);
    }
  } clear{keys, current};
  // The current row's keys are borrowed from its record (no copy per row); the
  // group's are copies, made once a group.
  auto readKeys = [&](std::vector<TETblValue>& Into) {
    for (std::int32_t k = 0; k < GroupKeys.Count; ++k)
      GetFieldValue(Into[std::size_t(k)], GroupKeys.Items[std::size_t(k)], true);
  };
  auto sameKeys = [&] {
    for (std::size_t k = 0; k < keys.size(); ++k) {
      if (etblrelalgebra::SameStoredBytes(keys[k], current[k])) continue;
      TETblValue a, b;
      TETblValueGuard ga(a), gb(b);
      AssignValue(keys[k], a);
      AssignValue(current[k], b);
      const std::int32_t c = CompareValues(a, b, false, false);
      if (c != 0 && c != 5) return false;
    }
    return true;
  };
  // A group ends when the next row's keys differ; its row is written with the cursor
  // back on the group's last row, where plain columns and HAVING read their values.
  const bool limit = SortFields.empty();
  std::int32_t passed = 0, kept = 0;
  auto emit = [&](bool StepBack) {
    if (StepBack) input.Prior();
    bool write = ConditionHolds();
    if (write && limit) {
      // Without a sort order TOP counts the groups written here.
      ++passed;
      write = !(FirstRow > 0 && passed < FirstRow) && !(MaxRows >= 0 && kept >= MaxRows);
    }
    if (write) {
      WriteRow(Table, Visible);
      ++kept;
    }
    if (StepBack) input.Next();
  };
  if (CountsGroups) {
    // Each group's keys are read from its last row, where its row is written; groups
    // next to each other whose keys compare equal are one, as the sorted read would
    // have found them.
    TQorGivenRecords given(input);
    std::int64_t rows = 0;
    for (std::size_t g = 0; g < KeyGroups.size(); ++g) {
      rows += KeyGroups[g].Rows;
      bool last = g + 1 == KeyGroups.size();
      if (!last) {
        given.Give(KeyGroups[g].LastRecNo);
        readKeys(current);
        for (std::size_t k = 0; k < keys.size(); ++k) {
          ClearValue(keys[k]);
          AssignValue(current[k], keys[k]);
        }
        given.Give(KeyGroups[g + 1].LastRecNo);
        readKeys(current);
        last = !sameKeys();
      }
      if (!last) continue;
      ForEachAggregate([](TETblExpression& E) { E.ResetAggregates(); });
      for (std::int64_t r = 0; r < rows; ++r) ForEachAggregate([](TETblExpression& E) { E.Accumulate(); });
      rows = 0;
      given.Give(KeyGroups[g].LastRecNo);
      emit(false);
    }
    if (limit) FirstRow = MaxRows = -1;
    return;
  }
  bool open = false;
  for (First(); !Eof(); Next()) {
    readKeys(current);
    if (open && !sameKeys()) {
      emit(true);
      // The step back and forth may leave the row in another buffer than the one
      // the borrowed keys point into.
      readKeys(current);
      open = false;
    }
    if (!open) {
      ForEachAggregate([](TETblExpression& E) { E.ResetAggregates(); });
      for (std::size_t k = 0; k < keys.size(); ++k) {
        ClearValue(keys[k]);
        AssignValue(current[k], keys[k]);
      }
      open = true;
    }
    ForEachAggregate([](TETblExpression& E) { E.Accumulate(); });
  }
  if (open) {
    emit(false);
  } else if (NoGroupFields) {
    // Aggregates over no rows still give their one row.
    ForEachAggregate([](TETblExpression& E) { E.ResetAggregates(); });
    if (ConditionHolds()) {
      Table.BeginDirectInsert();
      for (std::size_t k = 0; k < Visible.size(); ++k) {
        TETblFieldLink& l = Fields[std::size_t(Visible[k])];
        if (!l.Computed || !l.Expression) continue;
        TETblValue read, v;
        TETblValueGuard g(v);
        l.Expression->Evaluate(nullptr, read);
        AssignValue(read, v);
        Table.SetFieldValue(v, std::int32_t(k));
      }
      Table.EndDirectInsert();
    }
  }
  if (limit) FirstRow = MaxRows = -1;
}

// ---------------------------------------------------------------------------------
// TQorAOUnion

namespace etblrelalgebra {

// The selected columns of an opened operator: their output names and link numbers.
struct TSideColumns {
  std::vector<std::string> Names;
  std::vector<std::int32_t> Links;
};

TSideColumns SideColumns(TQorAO& Op) {
  TSideColumns c;
  for (std::int32_t k = 0; k < Op.Selected.Count; ++k) {
    c.Links.push_back(Op.Selected.Items[std::size_t(k)]);
    c.Names.push_back(std::size_t(k) < Op.SelectionAliases.size() ? Op.SelectionAliases[std::size_t(k)]
                                                                  : Op.GetFieldName(c.Links.back(), false));
  }
  return c;
}

using TRow = std::vector<TETblValue>;

// 0 equal (both NULL counts as equal), 1 left greater, 2 left less; a NULL sorts first.
int CompareRows(const TRow& A, const TRow& B) {
  for (std::size_t i = 0; i < A.size(); ++i) {
    TETblValue a, b;
    TETblValueGuard ga(a), gb(b);
    AssignValue(A[i], a);
    AssignValue(B[i], b);
    std::int32_t c;
    try {
      c = CompareValues(a, b, false, false);
    } catch (const ETblException& e) {
      if (e.NativeError != 28) throw;
      throw ETblException::CreateFmt(ecColumnTypeNotComparable, {std::to_string(i), std::to_string(i)});
    }
    if (c == 0 || c == 5) continue;
    if (c == 3) return 2;
    if (c == 4) return 1;
    return c;
  }
  return 0;
}

// The positions of Rows in ascending order, equal rows in their own order.
std::vector<std::size_t> SortedOrder(const std::vector<TRow>& Rows) {
  std::vector<std::size_t> order(Rows.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t x, std::size_t y) { return CompareRows(Rows[x], Rows[y]) == 2; });
  return order;
}

}  // namespace etblrelalgebra

TQorAOUnion::TQorAOUnion(std::unique_ptr<TQorAO> Left, std::unique_ptr<TQorAO> Right, std::uint8_t Operation,
                         bool ACorresponding, bool ADistinct, const std::vector<std::string>* Columns)
    : SetOperation(Operation), Corresponding(ACorresponding), Distinct(ADistinct) {
  LeftInput = std::move(Left);
  RightInput = std::move(Right);
  if (Columns) {
    if (Columns->empty()) throw ETblException::CreateFmt(ecSortWithoutColumns, {0});
    CorrespondingNames = *Columns;
    HasColumnList = true;
  }
}

void TQorAOUnion::Open(bool AsCursorRoot) {
  using namespace etblrelalgebra;
  AsCursor = AsCursorRoot;
  for (TQorAO* in : {LeftInput.get(), RightInput.get()}) {
    in->Budget = Budget;
    in->OpenAsInput();
  }
  const TSideColumns left = SideColumns(*LeftInput), right = SideColumns(*RightInput);
  auto find = [](const TSideColumns& C, const std::string& Name) {
    for (std::size_t i = 0; i < C.Names.size(); ++i)
      if (SameText(C.Names[i], Name)) return std::int32_t(i);
    return -1;
  };
  std::vector<std::pair<std::int32_t, std::int32_t>> candidates;
  if (HasColumnList) {
    for (const std::string& n : CorrespondingNames)
      if (find(left, n) >= 0 && find(right, n) >= 0) candidates.emplace_back(find(left, n), find(right, n));
  } else if (Corresponding) {
    for (std::size_t i = 0; i < left.Names.size(); ++i)
      if (find(right, left.Names[i]) >= 0) candidates.emplace_back(std::int32_t(i), find(right, left.Names[i]));
  } else {
    for (std::size_t i = 0; i < left.Names.size() && i < right.Names.size(); ++i)
      candidates.emplace_back(std::int32_t(i), std::int32_t(i));
  }
  // Paired columns are carried in their common type; the operations that compare rows
  // through an index need a type an index key may use.
  const bool indexable = SetOperation != 0 || Distinct;
  std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
  std::vector<TFieldType> types;
  std::vector<std::int32_t> sizes;
  for (const auto& [l, r] : candidates) {
    const std::int32_t ll = left.Links[std::size_t(l)], rl = right.Links[std::size_t(r)];
    auto plain = [](std::uint8_t T) { return T == ftAutoInc ? std::uint8_t(ftInteger) : T; };
    const std::uint8_t a = plain(LeftInput->GetFieldType(ll)), b = plain(RightInput->GetFieldType(rl));
    std::uint8_t common = a == b ? a : CommonType(a, b);
    if (!common) common = CommonType(b, a);
    const std::string names[2] = {left.Names[std::size_t(l)], right.Names[std::size_t(r)]};
    if (!common) throw ETblException::CreateFmt(ecUnionColumnTypesIncompatible, {names[0], names[1]});
    if (indexable && !IsIndexableType(common))
      throw ETblException::CreateFmt(ecColumnTypeNotComparable, {names[0], names[1]});
    std::int32_t size = 0;
    if (common == ftString || common == ftWideString || common == ftBytes) {
      // A number carried as text needs room for its digits.
      auto width = [&](std::uint8_t T, std::int32_t Size) { return T == common ? Size : 32; };
      size = std::max(width(a, LeftInput->GetFieldSize(ll)), width(b, RightInput->GetFieldSize(rl)));
    }
    pairs.emplace_back(l, r);
    types.push_back(TFieldType(common));
    sizes.push_back(size);
  }
  if (pairs.empty()) throw ETblException::CreateFmt(ecUnionWithoutColumns, {0});
  // Both sides read whole, as owned values of the paired columns' types; the rows
  // belong to the guarded lists from their first value on.
  std::vector<TRow> a, b;
  struct Clear {
    std::vector<TRow>& A;
    std::vector<TRow>& B;
    ~Clear() {
      for (auto* rows : {&A, &B})
        for (TRow& r : *rows)
          for (TETblValue& v : r) ClearValue(v);
    }
  } clear{a, b};
  auto readSide = [&](TQorAO& In, const TSideColumns& C, bool IsLeft, std::vector<TRow>& Rows) {
    for (In.First(); !In.Eof(); In.Next()) {
      Rows.emplace_back();
      for (std::size_t k = 0; k < pairs.size(); ++k) {
        TETblValue v;
        TETblValueGuard gv(v);
        In.GetFieldValue(v, C.Links[std::size_t(IsLeft ? pairs[k].first : pairs[k].second)], true);
        Rows.back().emplace_back();
        AssignValue(v, Rows.back().back());
        Budget->Hold(std::int64_t(sizeof(TETblValue)) + v.Size);
        try {
          ConvertValue(Rows.back().back(), std::uint8_t(types[k]));
        } catch (const ETblException&) {
          throw ETblException::CreateFmt(
              38, {left.Names[std::size_t(pairs[k].first)], right.Names[std::size_t(pairs[k].second)]});
        }
      }
    }
  };
  readSide(*LeftInput, left, true, a);
  readSide(*RightInput, right, false, b);
  std::vector<const TRow*> out;
  if (SetOperation == 0) {
    for (const TRow& r : a) out.push_back(&r);
    for (const TRow& r : b) out.push_back(&r);
  } else {
    // A merge over both sides in row order, group by group of equal rows: m left and
    // n right copies keep min(m, n) (INTERSECT ALL) or max(m - n, 0) (EXCEPT ALL) of
    // the left ones, one or none without ALL.
    const std::vector<std::size_t> sa = SortedOrder(a), sb = SortedOrder(b);
    std::vector<bool> keep(a.size(), false);
    std::size_t j = 0;
    for (std::size_t i = 0; i < sa.size();) {
      const TRow& key = a[sa[i]];
      std::size_t m = 1;
      while (i + m < sa.size() && CompareRows(a[sa[i + m]], key) == 0) ++m;
      while (j < sb.size() && CompareRows(b[sb[j]], key) == 2) ++j;
      std::size_t n = 0;
      while (j + n < sb.size() && CompareRows(b[sb[j + n]], key) == 0) ++n;
      std::size_t take;
      if (SetOperation == 1) take = Distinct ? (n > 0 ? 1 : 0) : std::min(m, n);
      else take = Distinct ? (n == 0 ? 1 : 0) : (m > n ? m - n : 0);
      for (std::size_t t = 0; t < take; ++t) keep[sa[i + t]] = true;
      i += m;
      j += n;
    }
    for (std::size_t i = 0; i < a.size(); ++i)
      if (keep[i]) out.push_back(&a[i]);
  }
  if (Distinct && SetOperation == 0) {
    // The first of each run of equal rows stays, in the written order.
    std::vector<std::size_t> order(out.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t x, std::size_t y) { return CompareRows(*out[x], *out[y]) == 2; });
    std::vector<bool> first(out.size(), false);
    for (std::size_t k = 0; k < order.size(); ++k)
      first[order[k]] = k == 0 || CompareRows(*out[order[k - 1]], *out[order[k]]) != 0;
    std::vector<const TRow*> unique;
    for (std::size_t i = 0; i < out.size(); ++i)
      if (first[i]) unique.push_back(out[i]);
    out = std::move(unique);
  }
  // The work table takes the left side's names and types.
  ResultTable = std::make_unique<TQorDataset>(nullptr);
  TQorDataset& rt = *ResultTable;
  Fields.clear();
  Selected.SetCount(0);
  SelectionNames.clear();
  SelectionAliases.clear();
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    std::string name = left.Names[std::size_t(pairs[k].first)];
    const std::string base = name;
    for (int n = 1; std::any_of(SelectionNames.begin(), SelectionNames.end(),
                                [&](const std::string& x) { return SameText(x, name); });
         ++n)
      name = base + "_" + std::to_string(n);
    const TFieldType type = types[k];
    const std::int32_t size = sizes[k];
    rt.FieldDefs().Add(name, type, size);
    TETblFieldLink l;
    l.Name = l.DisplayName = name;
    l.DataType = std::uint8_t(type);
    l.Size = size;
    l.Dataset = &rt;
    l.FieldNo = std::int32_t(k);
    l.Hidden = false;
    Fields.push_back(l);
    Selected.Append(std::int32_t(k));
    SelectionNames.push_back(name);
    SelectionAliases.push_back(name);
  }
  rt.CreateTemporaryTable(1000);
  rt.Open();
  for (const TRow* r : out) {
    std::vector<std::int64_t> texts;
    for (const TETblValue& v : *r) texts.push_back(TextBytes(v));
    Budget->Hold(RowBytes(rt, texts));
    rt.BeginDirectInsert();
    for (std::size_t k = 0; k < r->size(); ++k) rt.SetFieldValue((*r)[k], std::int32_t(k));
    rt.EndDirectInsert();
  }
  Materialized = true;
  LeftInput.reset();
  RightInput.reset();
  // An ORDER BY over the whole expression names its output columns, known only now.
  auto outputNames = [&](const std::string& List) {
    std::string out;
    for (std::size_t at = 0; at < List.size();) {
      const std::size_t end = std::min(List.find(';', at), List.size());
      const std::string name = List.substr(at, end - at);
      const auto it = std::find_if(SelectionNames.begin(), SelectionNames.end(),
                                   [&](const std::string& n) { return SameText(n, name); });
      if (it == SelectionNames.end()) throw ETblException::CreateFmt(ecOrderColumnNotFound, {name});
      out += (out.empty() ? "" : ";") + *it;
      at = end + 1;
    }
    return out;
  };
  SetSortOrder(outputNames(SortFields), outputNames(SortDescFields), "");
  ApplySortOrder();
}
