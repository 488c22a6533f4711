// The join operator: cross joins as a nested loop, equi-joins as a merge over both
// inputs read in key order.
#include <algorithm>
#include <vector>

#include "db/common/ETblConst.h"
#include "db/common/ETblExcept.h"
#include "db/engine/QorTable.h"
#include "db/engine/QorTable_Utils.h"
#include "db/sql/ETblRelationalAlgebra.h"
#include "platform/rtl/SysUtils.h"

namespace etblrelalgebrajoin {

// Moves Table to its RecNo-th record (1-based). The dataset skips a move to the record
// it believes current, which it still does after running off the end, so the end is
// left first.
void SeekRecord(TQorDataset& Table, std::int32_t RecNo) {
  if (Table.Eof()) Table.First();
  Table.SetRecNo(RecNo);
}

// Past the RecNo-1-th record: on RecNo, or at the end when there is none.
void SeekFrom(TQorDataset& Table, std::int32_t RecNo) {
  if (RecNo <= Table.RecordCount()) {
    SeekRecord(Table, RecNo);
  } else {
    Table.Last();
    Table.Next();
  }
}

// Copies of one row's key values, and whether another row's are the same.
struct TKeyCopies {
  std::vector<TETblValue> Values;
  ~TKeyCopies() {
    for (TETblValue& v : Values) ClearValue(v);
  }
  void Take(TQorAO& Op, const TaaIntArray& Keys) {
    Values.resize(std::size_t(Keys.Count));
    for (std::int32_t k = 0; k < Keys.Count; ++k) {
      TETblValue v;
      Op.GetFieldValue(v, Keys.Items[std::size_t(k)], true);
      ClearValue(Values[std::size_t(k)]);
      AssignValue(v, Values[std::size_t(k)]);
    }
  }
  // Equal as the merge compares keys (CompareValues 0); a NULL is equal to nothing.
  bool Equal(TQorAO& Op, const TaaIntArray& Keys) {
    for (std::int32_t k = 0; k < Keys.Count; ++k) {
      TETblValue v, c, w;
      TETblValueGuard gv(v), gc(c), gw(w);
      Op.GetFieldValue(v, Keys.Items[std::size_t(k)], true);
      AssignValue(v, c);
      AssignValue(Values[std::size_t(k)], w);
      if (CompareValues(c, w, false, false) != 0) return false;
    }
    return true;
  }
};

}  // namespace etblrelalgebrajoin

using namespace etblrelalgebrajoin;

TQorAOJoin::TQorAOJoin(std::unique_ptr<TQorAO> Left, std::unique_ptr<TQorAO> Right, TJoinKind Kind, bool Natural,
                       const TETblFields* RightKeyFields, const TETblFields* LeftKeyFields) {
  LeftInput = std::move(Left);
  RightInput = std::move(Right);
  JoinKind = Kind;
  IsCross = Kind == TJoinKind::Cross;
  const std::int32_t leftCount = LeftKeyFields ? LeftKeyFields->Count : 0,
                     rightCount = RightKeyFields ? RightKeyFields->Count : 0;
  if (!IsCross && !Natural && leftCount != rightCount)
    throw ETblException::CreateFmt(ecJoinKeyCountsDiffer, {leftCount, rightCount});
  // The left input's links, then the right input's.
  for (TQorAO* in : {LeftInput.get(), RightInput.get()})
    for (std::int32_t i = 0; i < std::int32_t(in->Fields.size()); ++i) {
      const TETblFieldLink& from = in->Fields[std::size_t(i)];
      TETblFieldLink l;
      l.Name = from.Name;
      l.DataType = from.DataType;
      l.Size = from.Size;
      l.Source = in;
      l.FieldNo = i;
      l.Hidden = from.Hidden;
      l.Computed = from.Computed;
      l.Aggregate = from.Aggregate;
      Fields.push_back(l);
    }
  const std::int32_t leftLinks = std::int32_t(LeftInput->Fields.size());
  if (Natural) {
    for (std::int32_t r = leftLinks; r < FieldCount(); ++r)
      for (std::int32_t l = 0; l < leftLinks; ++l) {
        if (!SameText(Fields[std::size_t(l)].Name, Fields[std::size_t(r)].Name)) continue;
        LeftKeys.Append(l);
        RightKeys.Append(r);
        Fields[std::size_t(l)].Hidden = Fields[std::size_t(r)].Hidden = false;
        LeftInput->Fields[std::size_t(l)].Hidden = false;
        RightInput->Fields[std::size_t(r - leftLinks)].Hidden = false;
        CommonColumns.push_back(Fields[std::size_t(r)].Name);
      }
  } else if (!IsCross) {
    for (std::int32_t i = 0; i < leftCount; ++i)
      LeftKeys.Append(FindKey(LeftKeyFields->Items[std::size_t(i)], true, 20, i));
    for (std::int32_t i = 0; i < rightCount; ++i)
      RightKeys.Append(FindKey(RightKeyFields->Items[std::size_t(i)], false, 21, i));
  }
  if (!IsCross) {
    if (LeftKeys.Count != RightKeys.Count)
      throw ETblException::CreateFmt(ecJoinKeyListsDiffer, {LeftKeys.Count, RightKeys.Count});
    if (LeftKeys.Count == 0) throw ETblException::CreateFmt(ecJoinWithoutKeys, {0});
    std::string leftOrder, rightOrder;
    for (std::int32_t k = 0; k < LeftKeys.Count; ++k) {
      std::int32_t& a = LeftKeys.Items[std::size_t(k)];
      std::int32_t& b = RightKeys.Items[std::size_t(k)];
      if ((a < leftLinks) == (b < leftLinks))
        throw ETblException::CreateFmt(ecJoinKeysFromOneTable,
                                       {Fields[std::size_t(a)].Name, Fields[std::size_t(b)].Name, a, b});
      if (a >= leftLinks) std::swap(a, b);
      // Keys are read through indexes and compared in a common type: a pair that
      // cannot be is refused before any row is read.
      auto plain = [](std::uint8_t T) { return T == ftAutoInc ? std::uint8_t(ftInteger) : T; };
      const std::uint8_t ta = plain(Fields[std::size_t(a)].DataType), tb = plain(Fields[std::size_t(b)].DataType);
      if (!IsIndexableType(ta) || !IsIndexableType(tb))
        throw ETblException::CreateFmt(ecJoinKeyTypeNotComparable,
                                       {Fields[std::size_t(a)].Name, Fields[std::size_t(b)].Name});
      if (ta != tb && !CommonType(ta, tb))
        throw ETblException::CreateFmt(ecJoinKeyTypesIncompatible,
                                       {Fields[std::size_t(a)].Name, Fields[std::size_t(b)].Name});
      // Each input is read in the order of its own key columns.
      leftOrder += (leftOrder.empty() ? "" : ";") + LeftInput->Fields[std::size_t(a)].Name;
      rightOrder += (rightOrder.empty() ? "" : ";") + RightInput->Fields[std::size_t(b - leftLinks)].Name;
    }
    LeftInput->SetSortOrder(leftOrder, "", "");
    RightInput->SetSortOrder(rightOrder, "", "");
  }
  MakeUniqueNames();
}

std::int32_t TQorAOJoin::FindKey(const TETblSelectListItem& Key, bool LeftSide, std::int32_t Code,
                                 std::int32_t Position) {
  TaaIntArray found(0, 100, 1);
  const std::int32_t leftLinks = std::int32_t(LeftInput->Fields.size());
  // An unqualified key both inputs have (USING over a join item) is its own side's.
  TQorAO& side = LeftSide ? *LeftInput : *RightInput;
  const bool both = Key.Qualifier.empty() && LeftInput->FindFields(Key.FieldName, "", false, nullptr, true) > 0 &&
      RightInput->FindFields(Key.FieldName, "", false, nullptr, true) > 0;
  std::int32_t n = 0;
  if (both) {
    TaaIntArray inSide(0, 100, 1);
    n = side.FindFields(Key.FieldName, "", false, &inSide, true);
    for (std::int32_t k = 0; k < inSide.Count; ++k)
      found.Append(inSide.Items[std::size_t(k)] + (LeftSide ? 0 : leftLinks));
  } else {
    n = FindFields(Key.FieldName, Key.Qualifier, false, &found, true);
  }
  if (n != 1 || found.Count != 1)
    throw ETblException::CreateFmt(Code, {TableName, Key.FieldName, Position, n > 0 ? 1 : 0});
  const std::int32_t link = found.Items[0];
  Fields[std::size_t(link)].Hidden = false;
  return link;
}

void TQorAOJoin::ChooseInputs(const std::string& FieldName, const std::string& Qualifier, bool& Left, bool& Right) {
  if (FieldName == "*" || !Left || !Right) return;
  // A name both inputs have: an unqualified USING or NATURAL column is the left one;
  // any other is ambiguous, qualified too ("FROM c, c" names two tables c).
  if (Qualifier.empty() && std::any_of(CommonColumns.begin(), CommonColumns.end(), [&](const std::string& C) {
        return SameText(C, FieldName);
      })) {
    Right = false;
    return;
  }
  throw ETblException::CreateFmt(ecJoinLeftFieldAmbiguous, {FieldName});
}

std::string TQorAOJoin::GetFieldName(std::int32_t FieldNo, bool Deep) {
  if (FieldNo < 0 || FieldNo >= FieldCount())
    throw ETblException::CreateFmt(ecFieldNameNumberInvalid, {TableName, FieldNo});
  return Deep ? Fields[std::size_t(FieldNo)].Name : TQorAO::GetFieldName(FieldNo, false);
}

void TQorAOJoin::SetJoinCondition(std::unique_ptr<TETblExpression> C) { AndCondition(JoinCondition, std::move(C)); }

void TQorAOJoin::SetOuterKind(TJoinKind Kind) { JoinKind = Kind; }

void TQorAOJoin::SetUsingColumns(const std::vector<std::string>& Names) {
  CommonColumns.insert(CommonColumns.end(), Names.begin(), Names.end());
}

void TQorAOJoin::Open(bool AsCursorRoot) {
  if (JoinCondition && !JoinCondition->IsEmpty()) JoinCondition->Bind(this);
  TQorAO::Open(AsCursorRoot);
}

std::int32_t TQorAOJoin::CompareKeys() {
  for (std::int32_t k = 0; k < LeftKeys.Count; ++k) {
    const std::int32_t a = LeftKeys.Items[std::size_t(k)], b = RightKeys.Items[std::size_t(k)];
    TETblValue va, vb, ca, cb;
    TETblValueGuard ga(ca), gb(cb), gva(va), gvb(vb);
    GetFieldValue(va, a, true);
    AssignValue(va, ca);
    GetFieldValue(vb, b, true);
    AssignValue(vb, cb);
    std::int32_t c;
    try {
      c = CompareValues(ca, cb, false, false);
    } catch (const ETblException& e) {
      if (e.NativeError != ecNoCommonType && e.NativeError != ecCompareNotSupported &&
          e.NativeError != ecConversionHasNoRule && e.NativeError != ecConversionFailed)
        throw;
      throw ETblException::CreateFmt(
          e.NativeError == ecCompareNotSupported ? ecJoinKeyTypeNotComparable : ecJoinKeyTypesIncompatible,
          {Fields[std::size_t(a)].Name, Fields[std::size_t(b)].Name});
    }
    if (c != 0) return c;
  }
  return 0;
}

void TQorAOJoin::Walk(const std::function<bool(bool, bool)>& Emit) {
  TQorDataset& L = *LeftInput->GetResultTable();
  TQorDataset& R = *RightInput->GetResultTable();
  // Every pair looked at counts against the query's budget, matched or not.
  auto matches = [&] {
    Budget->Read();
    return !JoinCondition || JoinCondition->IsEmpty() || Holds(JoinCondition.get());
  };
  const bool padLeftRows = KeepsLeftRows(JoinKind), padRightRows = KeepsRightRows(JoinKind);
  std::vector<bool> rightMatched;
  etblrelalgebrajoin::TKeyCopies groupKeys;
  L.First();
  R.First();
  if (IsCross) {
    // Every pair; an outer kind also pads the rows no pair matched.
    for (; !L.Eof(); L.Next()) {
      bool any = false;
      std::size_t k = 0;
      for (R.First(); !R.Eof(); R.Next(), ++k) {
        if (k == rightMatched.size()) rightMatched.push_back(false);
        if (!matches()) continue;
        any = true;
        rightMatched[k] = true;
        if (!Emit(false, false)) return;
      }
      if (!any && padLeftRows && !Emit(false, true)) return;
    }
    if (padRightRows) {
      std::size_t k = 0;
      for (R.First(); !R.Eof(); R.Next(), ++k)
        if ((k >= rightMatched.size() || !rightMatched[k]) && !Emit(true, false)) return;
    }
    return;
  }
  while (!L.Eof() && !R.Eof()) {
    const std::int32_t c = CompareKeys();
    if (c == 2 || c == 3) {
      if (padLeftRows && !Emit(false, true)) return;
      L.Next();
      continue;
    }
    if (c != 0) {
      if (padRightRows && !Emit(true, false)) return;
      R.Next();
      continue;
    }
    // A group of equal keys: its right rows are read once per left row of that key.
    const std::int32_t groupStart = R.RecNo();
    std::int32_t groupSize = -1;
    rightMatched.clear();
    // Whether R still stands just past the group, where the merge goes on.
    bool pastGroup = false;
    for (;;) {
      bool any = false;
      std::int32_t k = 0;
      while (!R.Eof() && (groupSize < 0 ? CompareKeys() == 0 : k < groupSize)) {
        if (std::size_t(k) == rightMatched.size()) rightMatched.push_back(false);
        if (matches()) {
          any = true;
          rightMatched[std::size_t(k)] = true;
          if (!Emit(false, false)) return;
        }
        R.Next();
        ++k;
      }
      groupSize = k;
      pastGroup = true;
      if (!any && padLeftRows && !Emit(false, true)) return;
      // The left rows come in key order: a next row whose keys are not the group's is
      // past the group, and R is not moved back to it (a seek and a read for every
      // row of a join on a unique key).
      groupKeys.Take(*this, LeftKeys);
      L.Next();
      if (L.Eof() || !groupKeys.Equal(*this, LeftKeys)) break;
      SeekRecord(R, groupStart);
      pastGroup = false;
      if (CompareKeys() != 0) break;
    }
    if (padRightRows)
      for (std::int32_t k = 0; k < groupSize; ++k) {
        if (rightMatched[std::size_t(k)]) continue;
        SeekRecord(R, groupStart + k);
        pastGroup = false;
        if (!Emit(true, false)) return;
      }
    if (!pastGroup) SeekFrom(R, groupStart + groupSize);
  }
  for (; padLeftRows && !L.Eof(); L.Next())
    if (!Emit(false, true)) return;
  for (; padRightRows && !R.Eof(); R.Next())
    if (!Emit(true, false)) return;
}

void TQorAOJoin::WriteRows(TQorDataset& Table, const std::vector<std::int32_t>& Visible) {
  TWalkCount count;
  count.Limit = SortFields.empty();
  struct Unpad {
    TQorAO& Op;
    ~Unpad() { Op.LeftPadded = Op.RightPadded = false; }
  } unpad{*this};
  Walk([&](bool PadLeft, bool PadRight) {
    LeftPadded = PadLeft;
    RightPadded = PadRight;
    const bool more = OfferRow(Table, Visible, count);
    LeftPadded = RightPadded = false;
    return more;
  });
  if (count.Limit) FirstRow = MaxRows = -1;
}
