// TQorDataset: the current index (by name, number or key fields), the index
// definitions read from the table, and adding and dropping indexes of an open table.
#include <algorithm>

#include "db/engine/ETblEngine_KeyCache.h"
#include "db/engine/QorTable.h"
#include "db/engine/QorTable_MasterLink.h"
#include "db/engine/QorTable_Utils.h"
#include "platform/core/ScopeGuard.h"

namespace qordatasetindex {

// Chooses the index that orders the dataset's rows and mirrors the table's index headers as
// definitions. An index can be set by name, by key fields or by number; these ways meet in
// OpenIndex, which records CurrentIndex, while CloseIndex goes back to index 0. After a change the
// record list is rebuilt and ResyncAfterIndexChange brings the visible rows in line. Adding or
// deleting an index reads the definitions again, and a deletion also corrects CurrentIndex,
// because indexes are addressed by their place in the header list.
bool IsHiddenIndexName(const std::string& Name) { return !Name.empty() && (Name[0] == '@' || Name[0] == '$'); }

// The characters are taken as unsigned because toupper is undefined for negative values, which
// bytes above 127 could otherwise give.
bool SameNameNoCase(const std::string& A, const std::string& B) {
  return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](unsigned char x, unsigned char y) {
           return std::toupper(x) == std::toupper(y);
         });
}

}  // namespace qordatasetindex

using namespace qordatasetindex;

// Builds two lists from the headers: IndexDefs_ holds each index, VisibleIndexDefs_ leaves out the
// hidden names. Without a data manager both end up empty.
void TQorDataset::RefreshIndexDefsFromTable() {
  IndexDefs_.Clear();
  VisibleIndexDefs_.Clear();
  if (!DataManager) return;
  TQorDataManager& dm = *DataManager;
  for (const IndexHeaderType& h : dm.IndexHeaders) {
    std::string fields, desc, caseIns;
    for (std::int32_t j = 0; j < h.FieldCount; ++j) {
      const std::int32_t f = h.Fields[std::size_t(j)];
      // A field number outside the header list means the row identity, which has no field header
      // and takes its name from the table header.
      const bool rowId = f < 0 || std::size_t(f) >= dm.FieldHeaders.size();
      const std::string name = rowId ? dm.TableHeader.IdFieldName : dm.FieldHeaders[std::size_t(f)].Name;
      fields += (fields.empty() ? "" : ";") + name;
      // One bit per key field, eight to a byte, and a set bit means ascending. Key field 10 is bit
      // 2 of byte 1; if it is clear, the name joins the descending list.
      if (!rowId && !((h.Ascending[std::size_t(j / 8)] >> (j % 8)) & 1)) desc += (desc.empty() ? "" : ";") + name;
      if ((h.CaseInsensitive[std::size_t(j / 8)] >> (j % 8)) & 1) caseIns += (caseIns.empty() ? "" : ";") + name;
    }
    TIndexOptions o;
    if (h.AllCaseInsensitive == 1) o.Include(ixCaseInsensitive);
    if (h.AllDescending == 1) o.Include(ixDescending);
    if (h.Options & 1) o.Include(ixPrimary);
    if (h.Options & 2) o.Include(ixUnique);
    for (TIndexDefs* defs : {&IndexDefs_, &VisibleIndexDefs_}) {
      if (defs == &VisibleIndexDefs_ && IsHiddenIndexName(h.Name)) continue;
      TIndexDef* d = defs->AddIndexDef();
      d->Name = h.Name;
      d->Fields = fields;
      d->DescFields = desc;
      d->CaseInsFields = caseIns;
      d->Options = o;
    }
  }
  IndexDefsStale = true;  // every open reads the table's definitions again
}

void TQorDataset::RefreshIndexDefs() {
  TQorSessionLock lock(GetSession());
  if (TableOpen) {
    RefreshIndexDefsFromTable();
    return;
  }
  // A closed table is opened just for reading the definitions, and the guard closes it again even
  // if that fails.
  OpenTable();
  const auto close = core::OnScopeExit([this] { CloseTable(); });
  RefreshIndexDefsFromTable();
}

void TQorDataset::GetIndexNames(TStrings& List) {
  RefreshIndexDefs();
  List.Clear();
  // Taken from the full list, so hidden index names are included.
  for (int i = 0; i < IndexDefs_.Count(); ++i) List.Add(IndexDefs_.Items(i)->Name);
}

std::int32_t TQorDataset::GetIndexKeyFieldCount() const {
  // The cast turns a negative CurrentIndex into a huge number, so this one comparison rejects both
  // ends of the range.
  if (!IndexChosen || !DataManager || std::size_t(CurrentIndex) >= DataManager->IndexHeaders.size()) return 0;
  return DataManager->IndexHeaders[std::size_t(CurrentIndex)].FieldCount;
}

bool TQorDataset::GetIsIndexField(TField* Field) {
  TQorSessionLock lock(GetSession());
  if (!Field || Field->FieldNo() <= 0 || !DataManager || std::size_t(CurrentIndex) >= DataManager->IndexHeaders.size())
    return false;
  const std::int32_t n = TableFieldNo(Field);
  const IndexHeaderType& h = DataManager->IndexHeaders[std::size_t(CurrentIndex)];
  for (std::int32_t j = 0; j < h.FieldCount; ++j)
    if (h.Fields[std::size_t(j)] == n) return true;
  return false;
}

void TQorDataset::ResyncAfterIndexChange() {
  // Does nothing while an update is running, which is why the setters call it again after their
  // EndUpdate.
  if (!Active() || IsUpdating()) return;
  RereadActiveRecord();
  // With rows present the current record is kept and placed in the middle of the visible rows; an
  // empty list has no record to hold on to.
  if (!IsEmpty()) Resync({rmExact, rmCenter});
  else Resync({});
}

// Number -1 means search by Name without regard to case; any other number is used directly and
// Name is ignored.
void TQorDataset::OpenIndex(const std::string& Name, std::int32_t Number) {
  TQorSessionLock lock(GetSession());
  if (!TableOpen || !DataManager) throw Exception("Error in TQorDataSet.OpenIndex - table is not opened.");
  TQorDataManager& dm = *DataManager;
  if (dm.IndexHeaders.empty()) throw Exception("Error in TQorDataSet.OpenIndex - empty index header list.");
  if (Number == -1) {
    Number = -1;
    for (std::size_t i = 0; i < dm.IndexHeaders.size() && Number < 0; ++i)
      if (SameNameNoCase(dm.IndexHeaders[i].Name, Name)) Number = std::int32_t(i);
    if (Number < 0) throw Exception("Error in TQorDataSet.OpenIndex - index \"" + Name + "\" not found!");
  } else if (Number < 0 || std::size_t(Number) >= dm.IndexHeaders.size()) {
    throw Exception("Error in TQorDataSet.OpenIndex - index number \"" + std::to_string(Number) + "\" not found!");
  }
  // Set only after the checks have passed, so a name or number that is not found leaves the
  // current index as it was.
  CurrentIndex = Number;
  IndexChosen = true;
  // During an update or on an inactive dataset only the choice is recorded, with no rebuild here.
  if (!Active() || IsUpdating()) return;
  // The master link is refreshed before the list is rebuilt, since the rebuild depends on its
  // condition.
  RefreshMaster();
  RebuildRecordList();
  ResyncAfterIndexChange();
}

void TQorDataset::CloseIndex() {
  TQorSessionLock lock(GetSession());
  IndexChosen = true;
  CurrentIndex = 0;
  RebuildRecordList();
  ResyncAfterIndexChange();
}

// The index name and the key field list exclude each other, so setting one clears the other. On a
// table that is not open the name is only remembered.
void TQorDataset::SetIndexName(const std::string& Value) {
  TQorSessionLock lock(GetSession());
  // Both are copied before the change because only one of them can be filled, and the failure path
  // restores whichever was in use.
  const std::string oldName = IndexName, oldFields = IndexFieldNames;
  IndexName = Value;
  IndexFieldNames.clear();
  if (!TableOpen || !DataManager) return;
  // The index is already current, so the costly rebuild and resync are spared.
  if (std::size_t(CurrentIndex) < DataManager->IndexHeaders.size() && !Value.empty() &&
      SameNameNoCase(DataManager->IndexHeaders[std::size_t(CurrentIndex)].Name, Value))
    return;
  if (Value.empty()) {
    CloseIndex();
    return;
  }
  {
    BeginUpdate();
    // The old choice comes back; the failure passes on. Declared first, so it runs after
    // the update ends.
    const auto back = core::OnScopeFailure([&] {
      if (!oldName.empty()) SetIndexName(oldName);
      else SetIndexFieldNames(oldFields);
    });
    const auto ended = core::OnScopeExit([this] { EndUpdate(false); });
    // Returning to index 0 first makes the switch start from the same state whichever index was
    // current.
    CloseIndex();
    OpenIndex(Value, -1);
  }
  ResyncAfterIndexChange();
}

void TQorDataset::SetIndexFieldNames(const std::string& Value) {
  TQorSessionLock lock(GetSession());
  IndexFieldNames = Value;
  IndexName.clear();
  if (!TableOpen || !DataManager) return;
  {
    BeginUpdate();
    const auto ended = core::OnScopeExit([this] { EndUpdate(false); });
    CloseIndex();
    // An empty field list leaves the dataset on index 0, which CloseIndex has just chosen.
    if (!Value.empty()) {
      const std::int32_t n = FindIndexForFieldNames(Value);
      if (n < 0) throw Exception("Index for fields \"" + Value + "\" does not exist.");
      OpenIndex("", n);
    }
  }
  ResyncAfterIndexChange();
}

// Gives -1 both when no index fits and when there is no search object; SetIndexFieldNames turns
// that into an exception.
std::int32_t TQorDataset::FindIndexForFieldNames(const std::string& Fields) {
  // Any descending fields; for string keys only a case-sensitive index.
  return SearchOps ? SearchOps->FindIndexByFields(Fields, "*", true) : -1;
}

void TQorDataset::SetIndexNumber(std::int32_t Value) {
  if (!Active()) {
    // On an inactive dataset the number is stored unchecked.
    CurrentIndex = Value;
    return;
  }
  TQorSessionLock lock(GetSession());
  // Settles a pending edit or insert before the rows are reordered.
  CheckBrowseMode();
  OpenIndex("", Value);
  // Index 0 is the default order and is shown as an empty name.
  IndexName = Value == 0 ? std::string() : DataManager->IndexHeaders[std::size_t(Value)].Name;
  IndexFieldNames.clear();
}

void TQorDataset::InternalAddIndex(const std::string& Name, const std::string& Fields, TIndexOptions Options,
                                   const std::string& DescFields, const std::string& CaseInsFields) {
  TQorSessionLock lock(GetSession());
  if (!TableOpen || !DataManager) throw Exception("Error in TQorDataset.InternalAddIndex - table is not opened.");
  std::uint8_t options = 0;
  // Each option becomes the bit of its ordinal, so ordinal 3 gives 8. The header's Options are
  // read back as such bits when the definitions are refreshed.
  for (int b = 0; b < 6; ++b)
    if (Options.Contains(TIndexOption(b))) options |= std::uint8_t(1u << b);
  DataManager->AddIndex(Name, Fields, options, DescFields, CaseInsFields, false);
  RefreshIndexDefsFromTable();
  CopyChangeCounter();
}

void TQorDataset::InternalDeleteIndex(const std::string& Name) {
  TQorSessionLock lock(GetSession());
  if (!TableOpen || !DataManager) throw Exception("Error in TQorDataset.InternalDeleteIndex - table is not opened.");
  // Other datasets on the same table keep their own index numbers, which a deletion would shift.
  if (DataManager->Datasets.size() > 1)
    throw Exception("TQorDataSet.InternalDeleteIndex - Table is busy, table " + TableName);
  const std::int32_t d = DataManager->DeleteIndex(Name, false);
  // Deleting moves the later indexes down by one. With index 3 current, deleting 1 makes it 2,
  // deleting 4 leaves it at 3, and deleting 3 itself falls back to index 0.
  if (CurrentIndex == d || d <= 0) CurrentIndex = 0;
  else if (CurrentIndex > d) --CurrentIndex;
  if (CurrentIndex == 0) IndexName.clear();
  // The definitions are read again and the list rebuilt before the resync, which works on the new
  // rows.
  RefreshIndexDefsFromTable();
  RebuildRecordList();
  ResyncAfterIndexChange();
}

// False tells the caller that no grouping was done here. The grouping works on the whole table
// through its data manager, so it is refused under a master link, filter, key range or distinct
// list, where rows outside the dataset's list would be counted too.
bool TQorDataset::GroupRowsByKey(const std::string& Fields, std::vector<TKeyGroup>& Groups) {
  TQorSessionLock lock(GetSession());
  if (!TableOpen || !DataManager || (MasterLink->Active() && !MasterLink->LinkedFields.empty()) || Filtered() ||
      FilterExpression || !KeyRanges.empty() || !DistinctFields.empty())
    return false;
  return GroupRecordsByKey(*DataManager, Fields, Groups);
}
