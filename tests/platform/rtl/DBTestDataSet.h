// An in-memory dataset over an array of rows, implementing the dataset contract
// the way a table engine does: fixed-size record images with NULL flags and a row
// identity as the bookmark, a visible list restricted by a master link and filters,
// BLOB values outside the record, and calculated fields behind the record image.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/rtl/DB.h"

class TTestDataSet;

// Follows the master's data source and restricts the detail to the rows whose
// DetailFields equal the master's MasterFields.
class TTestMasterLink : public TDetailDataLink {
public:
  explicit TTestMasterLink(TTestDataSet* Detail) : detail_(Detail) {}
  TDataSet* GetDetailDataSet() override;

  std::string MasterFields;
  std::vector<TField*> LinkedFields;
  int Changes = 0;  // how often the detail was told to follow

protected:
  void ActiveChanged() override;
  void RecordChanged(TField* Field) override;
  void CheckBrowseMode() override;

private:
  TTestDataSet* detail_;
};

class TTestDataSet : public TDataSet {
public:
  struct Column {
    std::string Name;
    TFieldType Type;
    int Size = 0;
    bool Required = false;
  };

  explicit TTestDataSet(TComponent* AOwner = nullptr);
  ~TTestDataSet() override;
  std::string ClassName() const override { return "TTestDataSet"; }

  // The table: columns, then rows of values (Null for NULL, Empty for NULL too).
  void SetColumns(std::vector<Column> Columns);
  void AddRow(const std::vector<Variant>& Values);
  int StoredRows() const { return static_cast<int>(rows_.size()); }

  bool ReadOnlyData = false;
  // Evaluates Filter for the record being asked about (read its fields).
  std::function<bool(TTestDataSet*)> FilterExpression;

  // Master-detail.
  void SetMasterSource(TDataSource* Source) { masterLink_.SetDataSource(Source); }
  void SetMasterFields(const std::string& Fields);
  std::string DetailFields;
  TTestMasterLink& MasterLink() { return masterLink_; }
  void MasterChanged();

  void SetFiltered(bool Value) override;
  void SetFilterText(const std::string& Value) override;
  void SetRecNo(int Value) override;
  bool BookmarkValid(const TBookmark& Bookmark) override;
  int CompareBookmarks(const TBookmark& Bookmark1, const TBookmark& Bookmark2) override;
  bool GetFieldData(TField* Field, void* Buffer) override;
  using TDataSet::GetFieldData;
  void SetFieldData(TField* Field, const void* Buffer) override;
  using TDataSet::SetFieldData;
  std::unique_ptr<TStream> CreateBlobStream(TField* Field, TBlobStreamMode Mode) override;

  // What the framework asked of the contract, in order ("GetRecord(next)", "InternalPost", ...).
  std::vector<std::string> Calls;
  // How often a BLOB stream was closed.
  int BlobsClosed = 0;

protected:
  TRecordBuffer AllocRecordBuffer() override;
  int GetRecordSize() override { return recordSize_; }
  TGetResult GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) override;
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() override { return open_; }
  void InternalInitFieldDefs() override;
  void InternalFirst() override;
  void InternalLast() override;
  void InternalInitRecord(TRecordBuffer Buffer) override;
  void InternalAddRecord(TRecordBuffer Buffer, bool Append) override;
  void InternalDelete() override;
  void InternalPost() override;
  void InternalCancel() override;
  void InternalEdit() override;
  void InternalInsert() override;
  void InternalRefresh() override;
  void InternalGotoBookmark(const void* Bookmark) override;
  void GetBookmarkData(TRecordBuffer Buffer, void* Data) override;
  TBookmarkFlag GetBookmarkFlag(TRecordBuffer Buffer) override;
  void SetBookmarkData(TRecordBuffer Buffer, const void* Data) override;
  void SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value) override;
  void ClearCalcFields(TRecordBuffer Buffer) override;
  void CloseBlob(TField* Field) override;
  bool GetCanModify() const override { return !ReadOnlyData; }
  TDataSource* GetDataSource() const override { return masterLink_.DataSource(); }
  int GetRecordCount() override;
  int GetRecNo() override;
  void DoOnNewRecord() override;

private:
  friend class TTestBlobStream;
  struct Row {
    int Id = 0;
    std::string Image;  // field data then one NULL byte per field
    std::map<int, std::string> Blobs;
  };

  TRecordBuffer CurrentBuffer() const;
  int RowIndexOfId(int Id) const;
  int ListIndexOfId(int Id) const;
  int BufferId(TRecordBuffer Buffer) const;
  bool IsNullIn(TRecordBuffer Buffer, int Field) const;
  void SetNullIn(TRecordBuffer Buffer, int Field, bool Null);
  bool Accepts(const Row& Row);
  void BuildList();
  void WriteRow(Row& Row, TRecordBuffer Buffer);
  std::string BlobValue(TField* Field);

  std::vector<Column> columns_;
  std::vector<int> offsets_, sizes_;
  int dataSize_ = 0;
  int recordSize_ = 0;  // data, NULL bytes, row id, bookmark flag
  std::vector<Row> rows_;
  int nextId_ = 1;
  std::vector<int> list_;  // visible rows (indexes into rows_)
  int cur_ = -1;
  bool open_ = false;
  TRecordBuffer filterBuffer_ = nullptr;
  std::map<int, std::string> pendingBlobs_;
  TTestMasterLink masterLink_;
};

// Collects the dataset's events by name, in order.
struct TEventLog {
  std::vector<std::string> Events;
  void Attach(TDataSet& D);
  std::string Joined() const;
  void Clear() { Events.clear(); }
};
