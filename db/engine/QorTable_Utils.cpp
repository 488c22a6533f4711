// Small stateless helpers the data manager and the dataset layer share: field lists, indexable
// types, index lookup by fields and date conversion.
#include "db/engine/QorTable_Utils.h"

#include <cstring>

#include "platform/rtl/DB.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"

// Field-list, index, type, stream and date helpers that depend on nothing but their arguments and
// one constant table. FieldTypeNames decides what IsSupportedFieldType accepts, while
// IsIndexableType has its own fixed codes, so a change to one does not reach the other. The rest
// stand alone and report through a count, an index, a bool or the caller's buffer.
std::int32_t SplitFieldList(const std::string& Text, TStrings& List) {
  if (Text.empty()) return 0;
  auto separator = [](char c) { return c == ',' || c == ';'; };
  std::int32_t added = 0;
  std::size_t start = 0, i = 0;
  while (i < Text.size()) {
    if (!separator(Text[i])) {
      ++i;
      continue;
    }
    List.Add(Trim(std::string_view(Text).substr(start, i - start)));
    ++added;
    while (i < Text.size() && separator(Text[i])) ++i;
    // Start moves past the whole run, so "A;;B;" adds A and B, and the trailing separator leaves
    // nothing for the last step.
    start = i;
  }
  if (start < Text.size()) {
    List.Add(Trim(std::string_view(Text).substr(start)));
    ++added;
  }
  return added;
}

bool IsIndexableType(std::int32_t FieldType) {
  return (FieldType >= 1 && FieldType <= 11) || FieldType == 24 || FieldType == 25;
}

const std::array<TFieldTypeName, 19> FieldTypeNames = {{
    {14, "AUTOINC"}, {3, "INTEGER"},   {1, "STRING"},   {24, "WIDESTRING"}, {9, "DATE"},
    {10, "TIME"},    {11, "DATETIME"}, {7, "CURRENCY"}, {5, "LOGICAL"},     {16, "MEMO"},
    {18, "FMTMEMO"}, {17, "GRAPHIC"},  {15, "BLOB"},    {2, "SMALLINT"},    {4, "WORD"},
    {6, "FLOAT"},    {8, "BCD"},       {12, "BYTES"},   {25, "LARGEINT"},
}};

bool IsSupportedFieldType(std::int32_t FieldType) {
  for (const TFieldTypeName& e : FieldTypeNames)
    if (e.Code == FieldType) return true;
  return false;
}

std::int32_t FindIndexDefByFields(const TIndexDefs& IndexDefs, const std::string& Fields, const std::string& DescFields,
                                  const std::string& CaseInsFields) {
  const std::string fields = UpperCase(Fields), desc = UpperCase(DescFields), caseIns = UpperCase(CaseInsFields);
  for (int i = 0; i < IndexDefs.Count(); ++i) {
    const TIndexDef& d = *IndexDefs.Items(i);
    // The lists are compared as whole text, so field order and separator both count: "A;B" matches
    // neither "B;A" nor "A,B".
    if (UpperCase(d.Fields) == fields && UpperCase(d.DescFields) == desc && UpperCase(d.CaseInsFields) == caseIns)
      return i;
  }
  return -1;
}

bool IsStreamGraphic(TStream& Stream) {
  std::uint8_t head[10] = {};
  Stream.SetPosition(0);
  const bool whole = Stream.Size() >= 10 && Stream.Read(head, 10) == 10;
  Stream.SetPosition(0);
  return whole && head[0] == 1 && head[1] == 0 && head[2] == 0 && head[3] == 1 && head[8] == 'B' && head[9] == 'M';
}

// Noon on 30 December 1899 (Value 0.5) is stored as 693594 for type 9, 43200000 for type 10 and
// 59926564800000.0 for the rest.
void DateTimeToNative(std::int32_t FieldType, void* Buffer, double Value) {
  const TTimeStamp stamp = DateTimeToTimeStamp(Value);
  TDateTimeRec rec;
  if (FieldType == 9) {
    rec.Date = stamp.Date;
    // Copying bytes asks no alignment of Buffer.
    std::memcpy(Buffer, &rec.Date, 4);
  } else if (FieldType == 10) {
    rec.Time = stamp.Time;
    std::memcpy(Buffer, &rec.Time, 4);
  } else {
    rec.DateTime = TimeStampToMSecs(stamp);
    std::memcpy(Buffer, &rec.DateTime, 8);
  }
}
