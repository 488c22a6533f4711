// TQorDataset: fetching records into the framework's buffers, the ends, record counts
// and numbers, bookmarks (the row identity) and the find over the Filter text.
#include <algorithm>
#include <cstring>

#include "db/engine/QorTable.h"
#include "platform/core/ScopeGuard.h"

namespace qordatasetnav {

// For each quoted literal of a filter text, in order: whether it ends in "*". Bracketed
// field names are stepped over; a doubled quote inside a literal is one character.
std::vector<bool> StarredLiterals(const std::string& Text) {
  std::vector<bool> out;
  std::size_t p = 0;
  while (p < Text.size()) {
    const char c = Text[p];
    if (c == '[') {
      const std::size_t close = Text.find(']', p);
      if (close == std::string::npos) break;
      p = close + 1;
      continue;
    }
    if (c != '\'' && c != '"') {
      ++p;
      continue;
    }
    std::string value;
    std::size_t q = p + 1;
    for (;;) {
      if (q >= Text.size()) return out;
      if (Text[q] == c) {
        if (q + 1 < Text.size() && Text[q + 1] == c) {
          value += c;
          q += 2;
          continue;
        }
        break;
      }
      value += Text[q++];
    }
    out.push_back(!value.empty() && value.back() == '*');
    p = q + 1;
  }
  return out;
}

// Partial comparison belongs to each string literal: one ending in "*" matches as a
// prefix (the parser dropped the "*"), any other exactly. Quoted literals are the
// conditions the parser marked partial, in text order.
void MarkPartialLiterals(TSearchOperations& Operations, const std::vector<bool>& Starred) {
  std::size_t k = 0;
  for (TSearchOperation& op : Operations) {
    if (op.Kind != skCondition || !op.PartialMatch) continue;
    op.PartialMatch = k < Starred.size() && Starred[k] ? 1 : 0;
    ++k;
  }
}

}  // namespace qordatasetnav

void TQorDataset::GoBeforeFirst() { Position = -1; }

void TQorDataset::GoAfterLast() {
  TQorSessionLock lock(GetSession());
  RebuildIfStale();
  Position = std::int32_t(RecordList.size());
}

TGetResult TQorDataset::GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) {
  TQorSessionLock lock(GetSession());
  TGetResult result = grError;
  if (!TableOpen || !DataManager) throw Exception("Error in TQorDataSet.GetRecord - no table was opened.");
  RebuildIfStale();
  const std::int32_t count = std::int32_t(RecordList.size());
  if (count == 0) return grEOF;
  TQorDataManager& dm = *DataManager;
  if (!Rereading) {
    bool have = false;
    std::uint32_t id = 0;
    TRecordBuffer active = ActiveBuffer();
    if (active && Active() && CurrentRecord() >= 0 && CurrentRecord() < BufferCount()) {
      if (TRecordBuffer cur = Buffers(CurrentRecord())) {
        id = RowIdOf(cur);
        have = true;
      }
    }
    if (PendingBookmark != -1) {
      id = std::uint32_t(PendingBookmark);
      PendingBookmark = -1;
      have = true;
    }
    // The list position still holding that row (the usual step to the next row) needs
    // no search: finding a row in a filtered list is a pass over the list.
    if (have && Position >= 0 && Position < count &&
        RowIdOf(dm.RecordsCache->GetRecordPtr(RecordList[std::size_t(Position)])) == id)
      have = false;
    if (have) {
      if (id < std::uint32_t(dm.TableHeader.LastAutoInc) + 1) {
        const std::int32_t p = LocateRowId(id);
        if (p != -1) Position = p;
      } else {
        Position = count;
      }
    }
  }
  FreeBlobStreams();
  for (;;) {
    switch (GetMode) {
      case gmNext:
        if (Position < count - 1) {
          ++Position;
          result = grOK;
        } else {
          result = grEOF;
        }
        break;
      case gmPrior:
        if (Position > 0) {
          --Position;
          result = grOK;
        } else {
          result = grBOF;
          Position = -1;
        }
        break;
      case gmCurrent: result = Position < 0 || Position >= count ? grError : grOK; break;
    }
    if (result != grOK) break;
    // The record's image covers all that a new record's preparation would set: zeroing
    // it first cost a pass over a table of wide records a sixth of its time.
    std::memcpy(Buffer, dm.RecordsCache->GetRecordPtr(RecordList[std::size_t(Position)]), std::size_t(dm.RecordSize));
    ZeroCalcFields(Buffer);
    GetCalcFields(Buffer);
    const std::uint32_t id = RowIdOf(Buffer);
    std::memcpy(Buffer + dm.RecordSize, &id, 4);
    Buffer[dm.RecordSize + 4] = char(bfCurrent);
    if (RecordPassesFilterEvent(Buffer)) break;
    // A record the filter event turns down is stepped over; the current one is an error.
    if (GetMode == gmCurrent) {
      result = grError;
      break;
    }
  }
  if (result == grError && DoCheck) throw Exception("TQorDataSet.GetRecord - No records");
  return result;
}

void TQorDataset::RereadActiveRecord() {
  TRecordBuffer b = ActiveBuffer();
  if (!b) return;
  Rereading = true;
  const auto done = core::OnScopeExit([this] { Rereading = false; });
  GetRecord(b, gmCurrent, false);
}

void TQorDataset::SyncCursorToBuffer(TRecordBuffer Buffer) {
  TQorSessionLock lock(GetSession());
  const std::uint32_t id = RowIdOf(Buffer);
  InternalGoToBookmark(&id);
}

void TQorDataset::InternalGoToBookmark(const void* Bookmark) {
  TQorSessionLock lock(GetSession());
  RebuildIfStale();
  if (!Bookmark) throw Exception("Error in TQorDataSet.InternalGoToBookmark - 0 pointer Bookmark");
  if (Bof() && Eof() && WindowRecordCount() == 0 && RecordList.empty()) return;
  std::uint32_t id;
  std::memcpy(&id, Bookmark, 4);
  PendingBookmark = std::int32_t(id);
  const std::int32_t before = Position;
  const std::int32_t p = LocateRowId(id);
  const std::int32_t count = std::int32_t(RecordList.size());
  Position = p < 0 ? -1 : std::min(p, count - 1);
  if (Position != before && State() != dsInsert) FreeBlobStreams();
}

void TQorDataset::GetBookmarkData(TRecordBuffer Buffer, void* Data) {
  if (!Data) throw Exception("Error in TQorDataSet.GetBookmarkData - 0 pointer Data");
  if (!Buffer) throw Exception("Error in TQorDataSet.GetBookmarkData - 0 pointer Buffer");
  std::memcpy(Data, Buffer + DataManager->RecordSize, 4);
}

void TQorDataset::SetBookmarkData(TRecordBuffer Buffer, const void* Data) {
  if (!Data) return;
  if (!Buffer) throw Exception("Error in TQorDataSet.SetBookmarkData - 0 pointer to Buffer.");
  std::memcpy(Buffer + DataManager->RecordSize, Data, 4);
}

TBookmarkFlag TQorDataset::GetBookmarkFlag(TRecordBuffer Buffer) {
  if (!Buffer) throw Exception("Error in TQorDataSet.GetBookmarkFlag - 0 pointer Buffer");
  return TBookmarkFlag(std::uint8_t(Buffer[DataManager->RecordSize + 4]));
}

void TQorDataset::SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value) {
  if (!Buffer) throw Exception("Error in TQorDataSet.SetBookmarkFlag - 0 pointer Buffer");
  Buffer[DataManager->RecordSize + 4] = char(Value);
}

bool TQorDataset::IsBookmarkValid(const TBookmark& Bookmark) {
  if (Bookmark.size() < 4 || !TableOpen) return false;
  TQorSessionLock lock(GetSession());
  RebuildIfStale();
  std::uint32_t id;
  std::memcpy(&id, Bookmark.data(), 4);
  const std::int32_t p = LocateRowId(id);
  return p >= 0 && p < std::int32_t(RecordList.size());
}

int TQorDataset::OrderBookmarks(const TBookmark& Bookmark1, const TBookmark& Bookmark2) {
  TQorSessionLock lock(GetSession());
  const bool nil1 = Bookmark1.size() < 4, nil2 = Bookmark2.size() < 4;
  if (nil1 || nil2) {
    if (nil1 && nil2) return 0;
    return nil1 ? 1 : -1;
  }
  if (!TableOpen) return 0;
  std::uint32_t a, b;
  std::memcpy(&a, Bookmark1.data(), 4);
  std::memcpy(&b, Bookmark2.data(), 4);
  if (a == b) return 0;
  const std::int32_t pa = LocateRowId(a), pb = LocateRowId(b);
  if (pa == pb) return 0;
  return pa > pb ? 1 : -1;
}

int TQorDataset::GetRecordCount() {
  TQorSessionLock lock(GetSession());
  if (!TableOpen) throw Exception("Error in TQorDataSet.GetRecordCount - no table was opened.");
  RebuildIfStale();
  return std::int32_t(RecordList.size());
}

int TQorDataset::GetRecNo() {
  TQorSessionLock lock(GetSession());
  if (!TableOpen) throw Exception("Error in TQorDataSet.GetRecNo - no table was opened.");
  CheckActive();
  RebuildIfStale();
  if (RecordList.empty()) return 0;
  TRecordBuffer b = ActiveBuffer();
  if (!b) return 1;
  Position = LocateRowId(RowIdOf(b));
  int result;
  if (Position >= 0) result = Position + 1;
  else if (State() == dsInsert) result = DataManager->TableHeader.RecordCount + 1;
  else result = 0;
  // The BLOB cache belongs to the record at the position; in edit and insert state it
  // holds unsaved values of the record being edited and stays.
  if (State() != dsEdit && State() != dsInsert) FreeBlobStreams();
  return result;
}

void TQorDataset::SetRecNo(int Value) {
  TQorSessionLock lock(GetSession());
  if (!TableOpen) throw Exception("Error in TQorDataSet.SetRecNo - no table was opened.");
  RebuildIfStale();
  if (Value < 1 || Value > std::int32_t(RecordList.size()) || !Active() || Value == GetRecNo()) return;
  DoBeforeScroll();
  Position = Value - 1;
  Resync({rmExact, rmCenter});
  DoAfterScroll();
}

bool TQorDataset::FindFilteredRecord(bool Restart, bool GoForward) {
  TQorSessionLock lock(GetSession());
  CheckBrowseMode();
  DoBeforeScroll();
  SetFound(false);
  UpdateCursorPos();
  CursorPosChanged();
  RebuildIfStale();
  bool result = false;
  std::string text = Filter();
  const bool blank = std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; });
  if (blank || (BDELikeFilter && !Filtered())) {
    if (Restart) {
      if (GoForward) First();
      else Last();
    } else if (GoForward) {
      Next();
    } else {
      Prior();
    }
    result = GoForward ? !Eof() : !Bof();
    SetFound(result);
    if (result) DoAfterScroll();
    return result;
  }
  auto buildList = [&] {
    FindParser->Parse();
    FindList.clear();
    const TBitsArray& bits = *FindParser->ResultStack[0];
    for (std::int32_t rec : RecordList)
      if (rec < bits.Count && bits.GetItem(rec)) FindList.push_back(rec);
  };
  if (Restart) {
    FindListStale = false;
    std::uint8_t options = 0;
    if (FilterOptions().Contains(foCaseInsensitive)) options |= FilterCaseInsensitive;
    if (FilterOptions().Contains(foNoPartialCompare)) options |= FilterNoPartialCompare;
    FindParser->Options = options;
    FindParser->SetExpression(text);
    // The user's foNoPartialCompare keeps every literal exact; otherwise each literal
    // decides for itself, and the options no longer widen it.
    qordatasetnav::MarkPartialLiterals(FindParser->Operations, qordatasetnav::StarredLiterals(text));
    FindParser->Options |= FilterNoPartialCompare;
    buildList();
  } else if (FindListStale) {
    FindListStale = false;
    buildList();
    FindPosition = std::min<std::int32_t>(FindPosition, std::int32_t(FindList.size()));
  }
  std::int32_t found = -1;
  const std::int32_t n = std::int32_t(FindList.size());
  if (Restart) {
    if (n > 0) {
      FindPosition = GoForward ? 0 : n - 1;
      found = FindPhysRecNoPosition(FindList[std::size_t(FindPosition)]);
    }
  } else if (GoForward) {
    while (found < 0 && FindPosition < n - 1) found = FindPhysRecNoPosition(FindList[std::size_t(++FindPosition)]);
  } else {
    while (found < 0 && FindPosition > 0) found = FindPhysRecNoPosition(FindList[std::size_t(--FindPosition)]);
  }
  if (found >= 0) {
    Position = found;
    result = true;
  }
  if (result && Active()) {
    const std::uint32_t id = RowIdOf(DataManager->RecordsCache->GetRecordPtr(RecordList[std::size_t(Position)]));
    PendingBookmark = std::int32_t(id);
    Resync({rmExact, rmCenter});
  }
  SetFound(result);
  if (result) DoAfterScroll();
  return result;
}
