// TQorQuery: its SQL text and parameters, the master link that refills them, and opening or running
// the script through the processor.
#include "db/sql/QorTable_Query.h"

#include "db/common/ETblConst.h"
#include "db/common/ETblExcept.h"
#include "db/sql/ETblRelationalAlgebra.h"
#include "db/sql/ETblSQLKeyRange.h"
#include "db/sql/ETblSQLProcessor.h"
#include "platform/core/ScopeGuard.h"

// ---------------------------------------------------------------------------------
// TQorQueryDataLink

TDataSet* TQorQueryDataLink::GetDetailDataSet() { return Query; }

void TQorQueryDataLink::ActiveChanged() {
  if (Query->Active()) Query->RefreshParams();
}

void TQorQueryDataLink::RecordChanged(TField* Field) {
  // A null Field means the whole record changed. An edit of one master field does not reopen the
  // query.
  if (!Field && Query->Active()) Query->RefreshParams();
}

void TQorQueryDataLink::CheckBrowseMode() {
  if (Query->Active()) Query->CheckBrowseMode();
}

// ---------------------------------------------------------------------------------
// TQorQuery

TQorQuery::TQorQuery(TComponent* AOwner) : TQorDataset(AOwner) {
  SQL_ = std::make_unique<TStringList>();
  SQL_->OnChange = [this](TObject*) { QueryChanged(); };
  Params_ = std::make_unique<TParams>(this);
  DataLink_ = std::make_unique<TQorQueryDataLink>(this);
}

TQorQuery::~TQorQuery() {
  Destroying = true;
  try {
    // Closing here, while the object is still a TQorQuery, lets its own InternalClose run; from
    // the base destructor the virtual call would no longer reach it.
    Close();
  } catch (...) {
    // Nothing may leave a destructor; the query goes either way.
  }
  // The handler captures this and uses Params_, which is destroyed before SQL_, so it must be
  // unhooked first.
  SQL_->OnChange = nullptr;
  DataLink_->SetDataSource(nullptr);
}

void TQorQuery::SetSQL(const TStrings& Value) {
  // Equal text returns early: an open query stays open and the parameters are untouched.
  if (Value.Text() == SQL_->Text()) return;
  Close();
  // The update bracket turns the clearing and refilling of the list into one change event, so
  // QueryChanged does not parse a half-filled text.
  SQL_->BeginUpdate();
  SQL_->Assign(&Value);
  SQL_->EndUpdate();
}

void TQorQuery::SetSQLText(const std::string& Text) {
  TStringList l;
  l.SetText(Text);
  SetSQL(l);
}

void TQorQuery::QueryChanged() {
  if (ComponentState().Contains(csReading)) {
    // While a form is read the parameters come from the form's own stream.
    ParamText = Params_->ParseSQL(SQL_->Text(), false);
    return;
  }
  Close();
  Data.clear();
  if (ParamCheck) {
    // Parsing into a new list drops parameters the text no longer names, while those that remain
    // keep their values. With A=5 and B=7, a new text naming :A and :C leaves A=5 and an unset C.
    auto fresh = std::make_unique<TParams>(this);
    ParamText = fresh->ParseSQL(SQL_->Text(), true);
    // The old values must be copied before Params_ is cleared, as it is their only source.
    fresh->AssignValues(*Params_);
    Params_->Clear();
    Params_->Assign(fresh.get());
  } else {
    // Without ParamCheck the parameter list stays as the caller built it.
    ParamText = SQL_->Text();
  }
  DataEvent(dePropertyChange, 0);
}

TParam* TQorQuery::GetParam(const std::string& Name) const { return Params_->ParamByName(Name); }

TDataSource* TQorQuery::GetDataSource() const { return DataLink_->DataSource(); }

void TQorQuery::SetDataSource(TDataSource* Value) {
  // Tested before linking, because in a circle of datasets each reopening would trigger the next.
  if (Value && Value->IsLinkedTo(this)) throw ETblException(ecCircularDatalinks);
  DataLink_->SetDataSource(Value);
}

void TQorQuery::RefreshParams() {
  DisableControls();
  const auto ended = core::OnScopeExit([&] { EnableControls(); });
  TDataSource* ds = DataLink_->DataSource();
  // In the key-editing state the master's fields hold search values, not a record. When the master
  // is closed, nothing happens here and the query keeps its present rows.
  if (ds && ds->DataSet() && ds->DataSet()->Active() && ds->DataSet()->State() != dsSetKey) {
    Close();
    Open();
  }
}

void TQorQuery::SetParamsFromMaster() {
  TDataSource* ds = DataLink_->DataSource();
  if (!ds || !ds->DataSet()) return;
  TDataSet* master = ds->DataSet();
  for (int i = 0; i < Params_->Count(); ++i) {
    TParam* p = Params_->Items(i);
    // A bound parameter has a value set explicitly, which the master must not overwrite.
    if (p->Bound) continue;
    p->AssignField(master->FieldByName(p->Name));
    // AssignField marks the parameter as bound. Unless the mark is taken off, the next refresh
    // would skip it and the query would stay on the first master record's value.
    p->Bound = false;
  }
}

void TQorQuery::ListParamLinkFields(std::vector<TField*>& MasterFields, std::vector<TField*>& DetailFields) {
  MasterFields.clear();
  DetailFields.clear();
  TDataSource* ds = DataLink_->DataSource();
  if (!ds || !ds->DataSet()) return;
  for (int i = 0; i < Params_->Count(); ++i) {
    TField* m = ds->DataSet()->FindField(Params_->Items(i)->Name);
    if (!m) continue;
    MasterFields.push_back(m);
    // The lists need not pair up by position: if the master has A and B but the query only B, they
    // come out as {A, B} and {B}.
    if (TField* d = FindField(Params_->Items(i)->Name)) DetailFields.push_back(d);
  }
}

void TQorQuery::ExecSQL() {
  SetConnectionFlag(crSQLStatement, true);
  auto reason = core::OnScopeExit([this] { SetConnectionFlag(crSQLStatement, false); });
  ParamText = SQL_->Text();
  if (GetDataSource()) SetParamsFromMaster();
  // The processor is local, so the commands and any result table are gone when this returns.
  TSQLScriptProcessor processor(ParamText, Params_.get());
  processor.Execute(this);
}

void TQorQuery::InternalOpen() {
  // With a processor in place the script has already run, so only the table is opened and no
  // statement is repeated.
  if (Processor) {
    OpenTableDirect();
    return;
  }
  ParamText = SQL_->Text();
  if (GetDataSource()) SetParamsFromMaster();
  Processor = std::make_unique<TSQLScriptProcessor>(ParamText, Params_.get());
  // The three database properties are lent to the result table for the opening and then given
  // back. TableName and IndexName are not saved and keep the result's values.
  const std::string ownName = DatabaseName, ownFile = DatabaseFileName;
  const bool ownInMemory = InMemory;
  auto restore = [&] {
    DatabaseName = ownName;
    DatabaseFileName = ownFile;
    InMemory = ownInMemory;
  };
  BeginUpdate();
  // A failed open leaves no half-made result behind; either way the names are given back
  // before the update ends.
  auto undo = core::OnScopeFailure([&] {
    restore();
    SetFilterExpression(nullptr);
    ResultTable = nullptr;
    FieldSelectionActive = false;
    EndUpdate(true);
    // Last, because the filter and ResultTable point at objects the processor owns.
    Processor.reset();
  });
  // Runs every statement, so when the last one is no SELECT, the exception below comes after the
  // earlier changes were made.
  Processor->Execute(this);
  ResultTable = Processor->GetResultDataset();
  if (!ResultTable) throw ETblException(ecCursorNotCreated);
  TQorAO* root = Processor->GetResultOperator();
  DatabaseName = ResultTable->DatabaseName;
  DatabaseFileName = ResultTable->DatabaseFileName;
  InMemory = ResultTable->InMemory;
  TableName = ResultTable->TableName;
  // A single base table: the query is a cursor on that table, filtered record by
  // record with the WHERE condition.
  SetFilterExpression(root && root->IsBaseTable ? root->Condition.get() : nullptr);
  // Key ranges are planned only for a cursor on the base table, from the same condition that
  // serves as its filter.
  if (root && root->IsBaseTable) PlanKeyRanges(*root, root->Condition.get(), *this);
  if (root) SetRowLimits(root->FirstRow, root->MaxRows);
  IndexName = ResultTable->GetIndexName();
  SetDistinctFields(ResultTable->GetDistinctFields());
  SetConnectionFlag(crOpenCursor, false);
  SetConnectionFlag(crOpenCursor, true);
  // An empty list means no field selection, and the flag is then left as it is.
  if (!ResultTable->VisibleSourceNames.empty()) {
    VisibleSourceNames = ResultTable->VisibleSourceNames;
    VisibleAliases = ResultTable->VisibleAliases;
    FieldSelectionActive = true;
  }
  // Must come before restore, while the database properties still name the result table's
  // database.
  OpenTableDirect();
  restore();
  // Dismissed before EndUpdate, so an exception from there cannot run the undo and end the update
  // twice.
  undo.Dismiss();
  EndUpdate(false);
}

void TQorQuery::InternalClose() {
  // The filter belongs to the processor's operator: forget it before either goes.
  SetFilterExpression(nullptr);
  // Takes off the limits InternalOpen set from the operator, so they do not carry over to the next
  // opening.
  SetRowLimits(-1, -1);
  CloseTableDirect();
  ResultTable = nullptr;
  Processor.reset();
}

void TQorQuery::DefineProperties(TFiler* Filer) {
  TQorDataset::DefineProperties(Filer);
  Filer->DefineBinaryProperty(
      "Data",
      [this](TStream& S) {
        Data.assign(std::size_t(S.Size()), 0);
        if (!Data.empty()) S.ReadBuffer(Data.data(), std::int64_t(Data.size()));
      },
      [this](TStream& S) {
        if (!Data.empty()) S.WriteBuffer(Data.data(), std::int64_t(Data.size()));
      },
      !Data.empty());
  const auto* ancestor = dynamic_cast<const TQorQuery*>(Filer->Ancestor());
  // An inherited form stores only a difference. If the ancestor has parameters and this query
  // none, an empty list is still written, and reading it clears the inherited ones.
  const bool write = ancestor ? !Params_->IsEqual(*ancestor->Params_) : Params_->Count() > 0;
  Filer->DefineProperty(
      "ParamData",
      [this](TReader& R) {
        Params_->Clear();
        R.ReadListBegin();
        while (!R.EndOfList()) {
          const std::string name = R.ReadString();
          // Type and direction are stored as enum ordinals, so renumbering either enum would
          // change the meaning of saved forms.
          const auto type = TFieldType(R.ReadInteger());
          const auto direction = TParamType(R.ReadInteger());
          const bool isNull = R.ReadBoolean();
          const std::string text = R.ReadString();
          TParam* p = Params_->CreateParam(type, name, direction);
          // A NULL parameter gets no text, which keeps it distinct from one holding an empty
          // string.
          if (!isNull) p->SetText(text);
        }
        R.ReadListEnd();
      },
      [this](TWriter& W) {
        W.WriteListBegin();
        for (int i = 0; i < Params_->Count(); ++i) {
          const TParam* p = Params_->Items(i);
          W.WriteString(p->Name);
          W.WriteInteger(int(p->DataType()));
          W.WriteInteger(int(p->ParamType));
          W.WriteBoolean(p->IsNull());
          // Text is written even for NULL, because the reader takes five values per parameter in
          // this order.
          W.WriteString(p->IsNull() ? std::string() : p->Text());
        }
        W.WriteListEnd();
      },
      write);
}
