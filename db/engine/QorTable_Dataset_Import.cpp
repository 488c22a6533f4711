// TQorDataset: a table made from any dataset of the framework: its fields with their
// types mapped, its indexes, then every record.
#include <algorithm>
#include <cctype>
#include <memory>

#include "db/engine/QorTable.h"
#include "db/engine/QorTable_Utils.h"
#include "platform/core/ScopeGuard.h"

namespace qordatasetimport {

// Builds a new table from any dataset and fills it with that dataset's records.
// InternalImportTable checks that nobody uses the target, maps each source field through
// MapImportType, takes over the usable indexes, creates and opens the table, and then inserts
// record by record with CopyFieldValue. Wrong starting conditions raise exceptions, while losses
// along the way are written to Log. The dataset must be closed at the start, and it is left open
// after the copying.
std::string LowerText(std::string S) {
  std::transform(S.begin(), S.end(), S.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return S;
}

// The engine's type and size for a source field; false for a type it cannot store.
bool MapImportType(TFieldType Source, int SourceSize, TFieldType& Type, int& Size) {
  // Size stays 0 for types whose width is fixed by the type itself; only text, bytes, float and
  // currency take over the source's size.
  Size = 0;
  switch (Source) {
    case ftString:
    case ftFixedChar: Type = ftString, Size = SourceSize; return true;
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftBoolean:
    case ftLargeint:
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftBlob:
    case ftMemo:
    case ftGraphic:
    case ftFmtMemo:
    case ftAutoInc: Type = Source; return true;
    // BCD becomes a double, so digits beyond a double's precision are not kept.
    case ftBCD: Type = ftFloat; return true;
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary: Type = ftBlob; return true;
    case ftWideString: Type = ftWideString, Size = SourceSize; return true;
    case ftFloat:
    case ftCurrency:
    case ftBytes: Type = Source, Size = SourceSize; return true;
    default: return false;
  }
}

// A range test that relies on the order of the field type enumeration.
bool IsBlobType(TFieldType T) { return T >= ftBlob && T <= ftFmtMemo; }

}  // namespace qordatasetimport

using namespace qordatasetimport;

// By selects the accessor pair used on both fields, so the source converts its value to the form
// the target takes. The import passes the target's type.
void TQorDataset::CopyFieldValue(TField* Target, TField* Source, TFieldType By) {
  switch (By) {
    case ftString:
    case ftFixedChar:
    case ftWideString: Target->SetAsString(Source->AsString()); break;
    case ftSmallint:
    case ftInteger:
    case ftWord: Target->SetAsInteger(Source->AsInteger()); break;
    case ftLargeint: Target->SetAsLargeInt(Source->AsLargeInt()); break;
    case ftBoolean: Target->SetAsBoolean(Source->AsBoolean()); break;
    case ftFloat:
    case ftCurrency:
    case ftBCD: Target->SetAsFloat(Source->AsFloat()); break;
    case ftDate:
    case ftTime:
    case ftDateTime: Target->SetAsDateTime(Source->AsDateTime()); break;
    case ftBytes: Target->SetAsVariant(Source->AsVariant()); break;
    case ftAutoInc: {
      // The record gets the source's row identity, written through the field while
      // the direct flag is on.
      SetLastAutoIncValue(Source->AsInteger());
      // With the flag on, SetFieldData stores the 4 bytes of the row identity, which it otherwise
      // ignores. The former value comes back even if the assignment throws.
      const bool saved = DirectRowId;
      DirectRowId = true;
      const auto restore = core::OnScopeExit([&] { DirectRowId = saved; });
      Target->SetAsInteger(Source->AsInteger());
      break;
    }
    default:
      if (IsBlobType(Target->DataType()) && IsBlobType(Source->DataType())) {
        std::unique_ptr<TStream> from = Source->DataSet()->CreateBlobStream(Source, bmRead);
        // Opening for writing already empties the target, so an empty source needs no copy. The
        // stream's destruction at the end of the block updates the record's NULL flag.
        std::unique_ptr<TStream> to = CreateBlobStream(Target, bmWrite);
        // A count of 0 asks CopyFrom for the whole source from its beginning.
        if (from->Size() > 0) to->CopyFrom(*from, 0);
      }
      break;
  }
}

// Returns true only if no field was cut or skipped and no record failed. A false result can still
// leave a usable table with part of the data, and Log tells what is missing.
bool TQorDataset::InternalImportTable(TDataSource* Source, TIndexDefs* SourceIndexDefs, std::string& Log) {
  if (Active()) throw Exception("Error in TQorDataset.InternalImportTable - table is opened.");
  TQorSessionLock lock(GetSession());
  SetConnectionFlag(crMaintenance, true);
  {
    // Clears the maintenance flag on each way out of the block, including the exception for a busy
    // table.
    const auto done = core::OnScopeExit([this] { SetConnectionFlag(crMaintenance, false); });
    TQorDataManager* dm = aaGetDataManager(TableName, DatabaseManager);
    // Any dataset attached to the table's manager counts as a user of the table.
    const bool busy = !dm->Datasets.empty();
    if (!busy && DataManagerList()) delete dm;
    if (busy) throw Exception("TQorDataSet.InternalImportTable - Table is busy, table " + TableName);
  }
  Log.clear();
  if (!Source) throw Exception("Error in TQorDataset.ImportTable - dataSource 0 pointer.");
  TDataSet* source = Source->DataSet();
  if (!source) throw Exception("Error in TQorDataset.ImportTable - dataSet 0 pointer.");
  if (source->FieldDefs().Count() == 0)
    throw Exception("Error in TQorDataset.ImportTable - dataSet.FieldDefs 0 pointer.");
  bool result = true;
  Close();
  // The old definitions are dropped only after all checks on the source have passed, so a refused
  // import leaves them in place.
  FieldDefs().Clear();
  IndexDefs_.Clear();
  std::vector<std::string> skipped;
  for (int i = 0; i < source->FieldDefs().Count(); ++i) {
    const TFieldDef* def = source->FieldDefs().Items(i);
    std::string name = def->Name;
    // The limit counts bytes: a name of 260 loses its last 7, the field is still created, and the
    // result turns false.
    if (name.size() > 253) {
      name.resize(253);
      result = false;
      Log += "Field name longer than 253 chars is not supported! FieldName = " + name + " is truncated.\r\n";
    }
    TFieldType type;
    int size;
    if (!MapImportType(def->DataType, def->Size, type, size)) {
      result = false;
      // Remembered so that indexes using this field can be left out below.
      skipped.push_back(name);
      Log += "Field type not supported! FieldName = " + name + ". Field skipped.\r\n";
      continue;
    }
    FieldDefs().Add(name, type, size, def->Required);
  }
  if (FieldDefs().Count() == 0) {
    Log += "All fields in table were skipped, so table is also skipped.\r\n";
    throw Exception("Cannot create table without fields");
  }
  if (SourceIndexDefs) {
    for (int i = 0; i < SourceIndexDefs->Count(); ++i) {
      const TIndexDef* def = SourceIndexDefs->Items(i);
      // An index without a name is passed over and not logged.
      if (def->Name.empty()) continue;
      // A field skipped by name, not by a piece of a name: an index on OrderID stays
      // when ID was skipped.
      TStringList fields;
      SplitFieldList(def->Fields, fields);
      bool holdsSkipped = false;
      for (int f = 0; f < fields.Count() && !holdsSkipped; ++f)
        for (const std::string& s : skipped)
          if (LowerText(fields.Strings(f)) == LowerText(s)) holdsSkipped = true;
      // A skipped index is logged but does not turn the result false.
      if (holdsSkipped) {
        Log += "Index contains skipped field! IndexName = " + def->Name + ". Index skipped.\r\n";
        continue;
      }
      TIndexOptions options;
      // Only these four options are carried over; others set on the source index are dropped.
      for (TIndexOption o : {ixPrimary, ixUnique, ixDescending, ixCaseInsensitive})
        if (def->Options.Contains(o)) options.Include(o);
      TIndexDef* added = IndexDefs_.Add(def->Name, def->Fields, options);
      added->DescFields = def->DescFields;
      added->CaseInsFields = def->CaseInsFields;
    }
  }
  try {
    // From here on failures are reported through Log and a false result, no longer by an
    // exception.
    InternalCreateTable();
  } catch (const std::exception&) {
    Log += "\r\nTable cannot be created!";
    return false;
  }
  try {
    Open();
  } catch (const std::exception&) {
    Log += "\r\nTable cannot be opened!";
    return false;
  }
  // BLOB fields whose first value is a stored picture become Graphic fields.
  source->First();
  bool retyped = false;
  // Only the first record is examined, so a picture that first appears in a later record does not
  // change the field's type.
  if (!source->Eof()) {
    for (int i = 0; i < source->Fields().Count(); ++i) {
      TField* f = source->Fields()[i];
      if (f->DataType() < ftBlob || f->DataType() > ftTypedBinary) continue;
      // Fields that were skipped have no column in the new table and are passed over.
      const std::int32_t no = DataManager->InternalGetFieldNo(f->FieldName(), false);
      if (no < 0) continue;
      std::unique_ptr<TStream> s = source->CreateBlobStream(f, bmRead);
      if (s && IsStreamGraphic(*s) && DataManager->FieldHeaders[std::size_t(no)].DataType != ftGraphic) {
        DataManager->FieldHeaders[std::size_t(no)].DataType = ftGraphic;
        retyped = true;
      }
    }
  }
  if (retyped) {
    // The changed type is saved first, then the table is closed and opened so that the dataset's
    // fields are built from the new headers. This happens before any record is inserted.
    DataManager->SaveTableHeaders();
    Close();
    Open();
  }
  ProgressProcess = ppImport;
  PercentDone = 0;
  const int count = source->RecordCount();
  // The tiny divisor avoids a division by zero when the source reports no count. With 200 records
  // each step adds 0.5 percent.
  const double divisor = count > 0 ? double(count) : 0.000001;
  for (source->First(); !source->Eof(); source->Next()) {
    DoProgress(PercentDone);
    // Each record has its own handler, so one that fails is logged and cancelled while the import
    // goes on with the next.
    try {
      Insert();
      for (int i = 0; i < source->Fields().Count(); ++i) {
        TField* from = source->Fields()[i];
        // A NULL source value is not assigned, and the target field stays as Insert left it.
        if (from->IsNull() || FieldDefs().IndexOf(from->FieldName()) < 0) continue;
        TField* to = FindField(from->FieldName());
        // By the target's type; the auto-increment field also sets the row identity.
        if (to) CopyFieldValue(to, from, to->DataType());
      }
      Post();
    } catch (const std::exception&) {
      result = false;
      Log += "Insert records error, record number = !" + std::to_string(source->RecNo()) + "\r\n";
      // A half-filled record is never written.
      if (State() == dsInsert || State() == dsEdit) Cancel();
    }
    PercentDone += 100.0 / divisor;
  }
  DoProgress(100);
  return result;
}
