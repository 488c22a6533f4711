// TQorQuery: the engine's SQL component. It holds an SQL text and its parameters,
// hands the text to a TSQLScriptProcessor, and either opens the result of the last
// statement (a SELECT) as its own cursor, or only runs the statements (ExecSQL). A
// single-table SELECT gives a cursor on the base table itself: the WHERE condition
// is its SQL filter, TOP its row limits, ORDER BY its index, the select list its field
// selection. Parameters can follow a master dataset through DataSource; the data link
// TQorQueryDataLink reopens an open query when the master moves. It lives in the SQL
// engine's library because it needs the processor; the table engine never includes it.
// User-interface thread only. Errors: the SQL engine's ETblException and the table
// engine's exceptions pass through Open and ExecSQL.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/engine/QorTable.h"

class TSQLScriptProcessor;
class TQorQuery;

class TQorQueryDataLink : public TDetailDataLink {
public:
  explicit TQorQueryDataLink(TQorQuery* Query) : Query(Query) {}
  std::string ClassName() const override { return "TQorQueryDataLink"; }
  TDataSet* GetDetailDataSet() override;
  TQorQuery* Query;

protected:
  void ActiveChanged() override;
  void RecordChanged(TField* Field) override;
  void CheckBrowseMode() override;
};

class TQorQuery : public TQorDataset {
public:
  explicit TQorQuery(TComponent* AOwner);
  ~TQorQuery() override;
  std::string ClassName() const override { return "TQorQuery"; }

  TStrings& SQL() { return *SQL_; }
  // Replaces the SQL text when it differs (closing the query first).
  void SetSQL(const TStrings& Value);
  void SetSQLText(const std::string& Text);
  TParams& Params() { return *Params_; }
  // Copies the values of same-named parameters of Value.
  void SetParams(const TParams& Value) { Params_->AssignValues(Value); }
  // The parameter of that name; the framework's lookup raises when there is none.
  TParam* GetParam(const std::string& Name) const;
  TDataSource* GetDataSource() const override;
  // ETblException 1056 for a data source whose dataset is linked back to this query.
  void SetDataSource(TDataSource* Value);

  // Runs the statements without opening a cursor.
  void ExecSQL();
  // With controls disabled: closes and opens an open query whose master is active
  // and not in the key-editing state.
  void RefreshParams();
  // Each unbound parameter takes the value and type of the master field of its name.
  void SetParamsFromMaster();
  // The master fields the parameters name, and the query's fields of those names.
  void ListParamLinkFields(std::vector<TField*>& MasterFields, std::vector<TField*>& DetailFields);

  // The binary "Data" stream of a form, carried through unchanged.
  std::vector<std::uint8_t> Data;
  bool ParamCheck = true;
  bool RequestLive = false;
  std::int32_t RowsAffected = -1;
  // The last statement's result table while open; owned by the processor, never freed
  // through this pointer.
  TQorDataset* ResultTable = nullptr;

  // The form's extra streams: "Data" (the block, when there is one) and "ParamData"
  // (the parameters: when they differ from an ancestor's, or without one when there is
  // at least one), each parameter as its name, type, direction, NULL flag and text.
  void DefineProperties(TFiler* Filer) override;

protected:
  void InternalOpen() override;
  void InternalClose() override;
  // The SQL list's change event.
  void QueryChanged();

private:
  std::unique_ptr<TStringList> SQL_;
  std::unique_ptr<TParams> Params_;
  std::unique_ptr<TQorQueryDataLink> DataLink_;
  std::unique_ptr<TSQLScriptProcessor> Processor;
  std::string ParamText;
  bool Destroying = false;
};
