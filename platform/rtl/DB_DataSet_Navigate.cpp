// The record-buffer window and everything that moves through it: fetching,
// navigation, resynchronisation, editing, bookmarks and the framework's own
// locate and lookup.
#include <algorithm>
#include <cstring>

#include "platform/core/ScopeGuard.h"
#include "platform/rtl/DB.h"

using namespace dbconsts;

// ---------------------------------------------------------------------------------
// Buffers

TRecordBuffer TDataSet::AllocRecordBuffer() {
  int size = GetRecordSize();
  // A record size of zero or less still yields one byte, so a window slot holds a usable pointer
  // whatever the size; the trailing () zeroes the memory.
  return new char[static_cast<std::size_t>(size > 0 ? size : 1)]();
}

void TDataSet::FreeRecordBuffer(TRecordBuffer& Buffer) {
  // Pairs with the new char[] in AllocRecordBuffer: an allocation made another way there needs a
  // matching release here.
  delete[] Buffer;
  Buffer = nullptr;
}

void TDataSet::InternalInitRecord(TRecordBuffer Buffer) {
  int size = GetRecordSize();
  if (Buffer && size > 0) std::memset(Buffer, 0, static_cast<std::size_t>(size));
}

void TDataSet::InternalSetToRecord(TRecordBuffer Buffer) {
  // At least one byte is reserved, so data() points at real memory even when bookmarkSize_ is 0.
  std::vector<std::uint8_t> bookmark(static_cast<std::size_t>(std::max(bookmarkSize_, 1)), 0);
  GetBookmarkData(Buffer, bookmark.data());
  // The cursor is moved by bookmark alone, so the buffer must already carry the bookmark of a
  // fetched or inserted record.
  InternalGotoBookmark(bookmark.data());
}

// Where an application object exists it shows the exception; the framework alone
// has nothing to add.
void TDataSet::InternalHandleException() {}

void TDataSet::InternalPost() { CheckRequiredFields(); }

TRecordBuffer TDataSet::ActiveBuffer() const {
  if (buffers_.empty()) return nullptr;
  return buffers_[static_cast<std::size_t>(activeRecord_)];
}

TRecordBuffer TDataSet::Buffers(int Index) const {
  if (Index < 0 || Index >= static_cast<int>(buffers_.size())) return nullptr;
  return buffers_[static_cast<std::size_t>(Index)];
}

void TDataSet::AllocateBuffers(int Count) {
  // One slot more than Count is kept. The slot at index recordCount_ is the spare into which the
  // next fetch is read, so with a window of 5 records there are 6 slots and buffers_[5] exists
  // even when the window is full.
  while (static_cast<int>(buffers_.size()) < Count + 1) {
    // The null goes in before the allocation: if the vector cannot grow, no buffer is lost, and if
    // the allocation throws, FreeBuffers skips the null.
    buffers_.push_back(nullptr);
    buffers_.back() = AllocRecordBuffer();
  }
}

void TDataSet::FreeBuffers() {
  for (TRecordBuffer& b : buffers_)
    if (b) FreeRecordBuffer(b);
  buffers_.clear();
}

void TDataSet::UpdateBufferCount() {
  // The window must serve the link that shows the most rows, and holds one record even when
  // nothing is linked.
  int count = 1;
  for (TDataSource* ds : dataSources_)
    for (TDataLink* link : ds->links_) count = std::max(count, link->BufferCount());
  SetBufferCount(count);
}

void TDataSet::SetBufferCount(int Value) {
  if (Value < 1) Value = 1;
  if (!internalOpenComplete_) {
    bufferCount_ = Value;  // the window is made when the dataset opens
    return;
  }
  if (Value >= bufferCount_) {
    AllocateBuffers(Value);
    bool grew = Value > bufferCount_;
    bufferCount_ = Value;
    // A larger window is filled forwards first, then backwards if the end of the data came before
    // the window was full.
    if (grew && state_ == dsBrowse && recordCount_ > 0) {
      GetNextRecords();
      GetPriorRecords();
      DataEvent(deDataSetChange, 0);
    }
    return;
  }
  // Shrinking: keep the active record, dropping records after it first.
  if (recordCount_ > Value) {
    // Example: 10 records, active slot 7, Value 4. The excess is 6; the 2 records after the active
    // one go first, leaving 8. The other 4 leave from the front, so the active record ends in slot
    // 3 of 4.
    int excess = recordCount_ - Value;
    int after = std::min(excess, recordCount_ - 1 - activeRecord_);
    recordCount_ -= after;
    excess -= after;
    while (excess-- > 0) {
      // Rotating slot 0 to the very end keeps the remaining records contiguous from slot 0 and
      // leaves the dropped buffer at the back, where the loop below frees it.
      MoveBuffer(0, static_cast<int>(buffers_.size()) - 1);
      --recordCount_;
      --activeRecord_;
    }
    // The rotations renumber the slots, so the slot remembered for the cursor can no longer be
    // relied on.
    CursorPosChanged();
  }
  // Stops at Value + 1 slots to keep the spare one that fetching needs.
  while (static_cast<int>(buffers_.size()) > Value + 1) {
    TRecordBuffer b = buffers_.back();
    buffers_.pop_back();
    FreeRecordBuffer(b);
  }
  bufferCount_ = Value;
}

// Takes one slot out and puts it back at NewIndex, shifting those between by one. Only pointers
// move, not record contents: on A B C D, (0, 3) gives B C D A and (3, 0) gives D A B C.
void TDataSet::MoveBuffer(int CurIndex, int NewIndex) {
  if (CurIndex == NewIndex) return;
  auto it = buffers_.begin();
  if (CurIndex < NewIndex) std::rotate(it + CurIndex, it + CurIndex + 1, it + NewIndex + 1);
  else std::rotate(it + NewIndex, it + CurIndex, it + CurIndex + 1);
}

void TDataSet::ClearBuffers() {
  // The buffers stay allocated; only the counters are reset. Bof and Eof both true is the mark of
  // an empty dataset, and -1 matches no slot, so the next SetCurrentRecord is forced to position
  // the cursor.
  recordCount_ = 0;
  activeRecord_ = 0;
  currentRecord_ = -1;
  bof_ = true;
  eof_ = true;
}

void TDataSet::ActivateBuffers() {
  // Expects the fetched record in slot 0 with the cursor already standing on it, which is why
  // currentRecord_ can be set without a seek.
  recordCount_ = 1;
  activeRecord_ = 0;
  currentRecord_ = 0;
  bof_ = false;
  eof_ = false;
}

void TDataSet::InitRecord(TRecordBuffer Buffer) {
  InternalInitRecord(Buffer);
  ClearCalcFields(Buffer);
  // Insert and Append replace this flag afterwards where the new record has no neighbour to refer
  // to.
  SetBookmarkFlag(Buffer, bfInserted);
}

// Puts the dataset's cursor on the record held in window slot Index.
void TDataSet::SetCurrentRecord(int Index) {
  // Saves a seek when the cursor is already there. It relies on currentRecord_ being invalidated
  // whenever slots are renumbered or the cursor moves by other means.
  if (currentRecord_ == Index) return;
  TRecordBuffer b = buffers_[static_cast<std::size_t>(Index)];
  switch (GetBookmarkFlag(b)) {
    // The flag tells how the slot can be reached: a real or inserted record through its bookmark,
    // a record placed at either end of the data by going to that end.
    case bfCurrent:
    case bfInserted: InternalSetToRecord(b); break;
    case bfBOF: InternalFirst(); break;
    case bfEOF: InternalLast(); break;
  }
  currentRecord_ = Index;
}

void TDataSet::UpdateCursorPos() {
  if (recordCount_ > 0) SetCurrentRecord(activeRecord_);
}

bool TDataSet::GetNextRecord() {
  TGetMode mode = gmNext;
  if (recordCount_ > 0) {
    // The cursor has to stand on the last record of the window, or gmNext would return the
    // neighbour of some other record.
    SetCurrentRecord(recordCount_ - 1);
    // An inserted record not yet in the cursor: the cursor already stands on the
    // record that follows it.
    if (state_ == dsInsert && currentRecord_ == activeRecord_ && GetBookmarkFlag(ActiveBuffer()) == bfCurrent)
      mode = gmCurrent;
  }
  // Reads into the spare slot, so a failed fetch leaves the records in the window untouched.
  bool ok = GetRecord(buffers_[static_cast<std::size_t>(recordCount_)], mode, true) == grOK;
  if (ok) {
    if (recordCount_ == 0) {
      ActivateBuffers();
    } else if (recordCount_ < bufferCount_) {
      ++recordCount_;
    } else {
      // With a window of 3, A B C and the fetched D become B C D, and A's buffer is the new spare.
      // activeRecord_ is not adjusted here, so the caller has to set it.
      MoveBuffer(0, recordCount_);  // the first record leaves the window
    }
    currentRecord_ = recordCount_ - 1;
  } else {
    // After a failed fetch the cursor's place is unknown, so the next use must seek again.
    CursorPosChanged();
  }
  return ok;
}

bool TDataSet::GetPriorRecord() {
  if (recordCount_ > 0) SetCurrentRecord(0);
  bool ok = GetRecord(buffers_[static_cast<std::size_t>(recordCount_)], gmPrior, true) == grOK;
  if (ok) {
    if (recordCount_ == 0) {
      ActivateBuffers();
    } else {
      MoveBuffer(recordCount_, 0);  // the last record leaves the window when it is full
      // While the window still grows, the older records all move up one slot, and activeRecord_
      // follows its record. In a full window it keeps its number and the caller corrects it.
      if (recordCount_ < bufferCount_) {
        ++recordCount_;
        ++activeRecord_;
      }
    }
    currentRecord_ = 0;
  } else {
    CursorPosChanged();
  }
  return ok;
}

// Stops when the window is full or a fetch fails; with a window already full it reads nothing. The
// result is the number of records added.
int TDataSet::GetNextRecords() {
  int n = 0;
  while (recordCount_ < bufferCount_ && GetNextRecord()) ++n;
  return n;
}

int TDataSet::GetPriorRecords() {
  int n = 0;
  while (recordCount_ < bufferCount_ && GetPriorRecord()) ++n;
  return n;
}

// Rebuilds the window around the record at the cursor. The caller must have put the cursor where
// it wants the active record to be.
void TDataSet::Resync(TResyncMode Mode) {
  TRecordBuffer scratch = buffers_[static_cast<std::size_t>(recordCount_)];
  // With rmExact the record itself must still exist, or an error is raised. Otherwise the next and
  // then the prior record stand in for it, and only when all three fetches fail is the dataset
  // taken as empty.
  if (Mode.Contains(rmExact)) {
    CursorPosChanged();
    if (GetRecord(scratch, gmCurrent, true) != grOK) DatabaseError(SRecordNotFound, this);
  } else if (GetRecord(scratch, gmCurrent, false) != grOK && GetRecord(scratch, gmNext, false) != grOK &&
             GetRecord(scratch, gmPrior, false) != grOK) {
    ClearBuffers();
    DataEvent(deDataSetChange, 0);
    return;
  }
  // The number of records wanted above the active one: with rmCenter and a window of 10 it is (10
  // - 1) / 2 = 4, otherwise the old slot, so the record stays on its row. It must be read before
  // ActivateBuffers resets activeRecord_.
  int before = Mode.Contains(rmCenter) ? (bufferCount_ - 1) / 2 : activeRecord_;
  // Brings the fetched record from the spare slot to the front; this needs the old recordCount_,
  // so it comes before ActivateBuffers.
  MoveBuffer(recordCount_, 0);
  ActivateBuffers();
  // The window was emptied above: its controls hear of it even when a fetch fails half-way.
  auto changed = core::OnScopeExit([this] { DataEvent(deDataSetChange, 0); });
  while (before > 0 && GetPriorRecord()) --before;
  // Fills the rows below, then goes back upwards for rows still free because the data ended early.
  GetNextRecords();
  GetPriorRecords();
}

// ---------------------------------------------------------------------------------
// Navigation

void TDataSet::First() {
  // A pending edit is posted or cancelled here, before ClearBuffers discards the window that holds
  // it.
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  {
    auto changed = core::OnScopeExit([this] {
      // Set in the guard, after the fetches, because ActivateBuffers clears both flags. On an
      // empty dataset eof_ also stays true from ClearBuffers.
      bof_ = true;
      DataEvent(deDataSetChange, 0);
    });
    InternalFirst();
    GetNextRecord();
    GetNextRecords();
  }
  DoAfterScroll();
}

void TDataSet::Last() {
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  {
    auto changed = core::OnScopeExit([this] {
      eof_ = true;
      DataEvent(deDataSetChange, 0);
    });
    InternalLast();
    // The window is filled backwards from the end. Each further record goes in front and raises
    // activeRecord_, so the last record stays the active one.
    GetPriorRecord();
    GetPriorRecords();
  }
  DoAfterScroll();
}

// Returns the signed number of records really moved, which is smaller in size than Distance when
// either end is reached.
int TDataSet::MoveBy(int Distance) {
  CheckBrowseMode();
  int moved = 0;
  DoBeforeScroll();
  if ((Distance > 0 && !eof_) || (Distance < 0 && !bof_)) {
    // A flag comes back only when a fetch finds nothing further. Arriving on the last record
    // therefore leaves Eof false; one more step sets it.
    bof_ = false;
    eof_ = false;
    int oldCount = recordCount_;
    int shifted = 0;  // records the window content moved towards its start
    {
      // A failed fetch leaves the window in an unknown shape: its controls redraw all of it.
      auto failed = core::OnScopeFailure([this] { DataEvent(deDataSetChange, 0); });
      while (Distance > 0) {
        if (activeRecord_ < recordCount_ - 1) {
          ++activeRecord_;
        } else {
          // Must be read before the fetch, which may itself fill the window. Only a window that
          // was already full loses its first record and so shifts its content.
          bool full = recordCount_ >= bufferCount_;
          if (!GetNextRecord()) {
            eof_ = true;
            break;
          }
          // Example: window of 3, active slot 2, MoveBy(2): two fetches give shifted = 2, the
          // active slot is still 2, and the result is 2.
          if (full) ++shifted;
          activeRecord_ = recordCount_ - 1;
        }
        --Distance;
        ++moved;
      }
      while (Distance < 0) {
        if (activeRecord_ > 0) {
          --activeRecord_;
        } else {
          bool full = recordCount_ >= bufferCount_;
          if (!GetPriorRecord()) {
            bof_ = true;
            break;
          }
          if (full) --shifted;
          activeRecord_ = 0;
        }
        ++Distance;
        --moved;
      }
    }
    // A changed record count alters the rows themselves, so controls redraw in full; otherwise the
    // shift lets each link move its view along with the window.
    if (recordCount_ != oldCount) DataEvent(deDataSetChange, 0);
    else DataEvent(deDataSetScroll, shifted);
    DoAfterScroll();
  }
  return moved;
}

// ---------------------------------------------------------------------------------
// Editing

void TDataSet::CheckCanModify() {
  if (!CanModify()) DatabaseError(SDataSetReadOnly, this);
}

void TDataSet::CheckRequiredFields() {
  for (int i = 0; i < fields_.Count(); ++i) {
    TField* f = fields_.Fields(i);
    if (f->Required() && !f->ReadOnly() && f->FieldKind() == fkData && f->IsNull()) {
      // The focus moves before the error is raised, so the user is already at the field that needs
      // a value.
      f->FocusControl();
      DatabaseErrorFmt(SFieldRequired, {f->DisplayName()}, this);
    }
  }
}

// Runs Operation until it succeeds or the handler gives up. Without a handler the action stays
// daFail and the error goes on to the caller. Since daRetry runs Operation again from its start,
// it must be repeatable. Exceptions other than EDatabaseError pass straight through.
void TDataSet::CheckOperation(const std::function<void()>& Operation, const TDataSetErrorEvent& ErrorEvent) {
  for (;;) {
    try {
      Operation();
      return;
    } catch (EDatabaseError& E) {
      TDataAction action = daFail;
      if (ErrorEvent) ErrorEvent(this, E, action);
      if (action == daFail) throw;
      if (action == daAbort) throw EAbort();
      // daRetry: once more
    }
  }
}

void TDataSet::CheckBrowseMode() {
  CheckActive();
  DataEvent(deCheckBrowseMode, 0);
  switch (state_) {
    case dsEdit:
    case dsInsert:
      // Linked controls hand over their pending input first, as that may be what makes modified_
      // true.
      UpdateRecord();
      if (modified_) Post();
      else Cancel();
      break;
    case dsSetKey: Post(); break;
    default: break;
  }
}

void TDataSet::UpdateRecord() {
  if (state_ != dsEdit && state_ != dsInsert && state_ != dsSetKey) DatabaseError(SNotEditing, this);
  // Travels through the data sources to each active link, whose UpdateRecord then writes its data
  // into the record.
  DataEvent(deUpdateRecord, 0);
}

void TDataSet::Edit() {
  if (state_ == dsEdit || state_ == dsInsert) return;
  // There is no record to edit in an empty dataset, so editing begins as an insert.
  if (recordCount_ == 0) {
    Insert();
    return;
  }
  CheckBrowseMode();
  CheckCanModify();
  Fire(BeforeEdit);
  CheckOperation(
      [this] {
        // Part of the operation, so a retry also puts the cursor back on the active record.
        UpdateCursorPos();
        InternalEdit();
      },
      OnEditError);
  GetCalcFields(ActiveBuffer());
  SetState(dsEdit);
  DataEvent(deRecordChange, 0);
  Fire(AfterEdit);
}

// The checks come before the events: a read-only dataset raises its error without BeforeInsert
// having fired.
void TDataSet::BeginInsertAppend() {
  CheckBrowseMode();
  CheckCanModify();
  Fire(BeforeInsert);
  DoBeforeScroll();
}

void TDataSet::EndInsertAppend() {
  SetState(dsInsert);
  {
    // The insert never took place: the dataset hears of its end as of a cancel.
    auto failed = core::OnScopeFailure([this] {
      UpdateCursorPos();
      try {
        InternalCancel();
      } catch (...) {
        // The error that ended the insert is the one to report; a failed cancel must not
        // keep the dataset from returning to browsing.
      }
      SetState(dsBrowse);
      Resync({});
    });
    DoOnNewRecord();
  }
  // Values given by the new-record handler do not count as changes, so CheckBrowseMode cancels a
  // new record that nobody has touched since.
  modified_ = false;
  DataEvent(deDataSetChange, 0);
  Fire(AfterInsert);
  DoAfterScroll();
}

void TDataSet::Insert() {
  BeginInsertAppend();
  // Taken before the slots move, while the active slot still holds the record the new one is to
  // precede.
  TBookmark old = GetBookmark();
  // The spare slot moves into the active place and pushes the current record down: A B C with B
  // active becomes A, new, B, C. In a full window C thereby becomes the spare.
  MoveBuffer(recordCount_, activeRecord_);
  CursorPosChanged();
  TRecordBuffer b = ActiveBuffer();
  InitRecord(b);
  // With no neighbour to refer to, bfBOF makes SetCurrentRecord go to the start; otherwise the new
  // record borrows the bookmark of the record it precedes.
  if (recordCount_ == 0) SetBookmarkFlag(b, bfBOF);
  else SetBookmarkData(b, old.empty() ? nullptr : old.data());
  if (recordCount_ < bufferCount_) ++recordCount_;
  InternalInsert();
  EndInsertAppend();
}

void TDataSet::Append() {
  BeginInsertAppend();
  ClearBuffers();
  TRecordBuffer b = buffers_[0];
  InitRecord(b);
  // Makes SetCurrentRecord go to the end of the data, so the GetPriorRecords call below begins
  // with the last existing record and fills the rows above the new one.
  SetBookmarkFlag(b, bfEOF);
  recordCount_ = 1;
  bof_ = false;
  GetPriorRecords();
  InternalInsert();
  EndInsertAppend();
}

void TDataSet::AddRecordValues(const std::vector<Variant>& Values, bool Append) {
  BeginInsertAppend();
  if (!Append) UpdateCursorPos();
  MoveBuffer(recordCount_, activeRecord_);
  CursorPosChanged();
  TRecordBuffer b = ActiveBuffer();
  InitRecord(b);
  if (recordCount_ < bufferCount_) ++recordCount_;
  // Assigned directly, and reset the same way in the guard, not through SetState as in Insert.
  state_ = dsInsert;
  {
    // Declared first, so it runs after the cancel below on a failure.
    auto browse = core::OnScopeExit([this] {
      state_ = dsBrowse;
      modified_ = false;
      Resync({});
    });
    auto failed = core::OnScopeFailure([this] {
      try {
        InternalCancel();
      } catch (...) {
        // The add's own error is the one to report; the dataset returns to browsing anyway.
      }
    });
    DoOnNewRecord();
    // Values are matched to fields by position. An empty value leaves what the new-record handler
    // set, and values beyond the last field are ignored.
    for (std::size_t i = 0; i < Values.size() && static_cast<int>(i) < fields_.Count(); ++i)
      if (!Values[i].IsEmpty()) fields_.Fields(static_cast<int>(i))->SetValue(Values[i]);
    Fire(BeforePost);
    InternalAddRecord(b, Append);
  }
  // Fired after the guards have run, so handlers find the dataset browsing and its window rebuilt.
  Fire(AfterPost);
  DoAfterScroll();
}

void TDataSet::Post() {
  // Raises an error unless a record or key is being edited. In dsSetKey only the controls' data is
  // collected and the method ends on the next line.
  UpdateRecord();
  if (state_ != dsEdit && state_ != dsInsert) return;
  DataEvent(deCheckBrowseMode, 0);
  Fire(BeforePost);
  // If this fails the state is still edit or insert, so the user's values stay and can be
  // corrected.
  CheckOperation([this] { InternalPost(); }, OnPostError);
  SetState(dsBrowse);
  // The posted record may now sort elsewhere, so its neighbours are fetched anew.
  Resync({});
  Fire(AfterPost);
}

void TDataSet::Cancel() {
  if (state_ != dsEdit && state_ != dsInsert) return;
  DataEvent(deCheckBrowseMode, 0);
  Fire(BeforeCancel);
  UpdateCursorPos();
  InternalCancel();
  SetState(dsBrowse);
  Resync({});
  Fire(AfterCancel);
}

void TDataSet::Delete() {
  CheckActive();
  if (state_ == dsInsert || state_ == dsSetKey) {
    // A record that was never posted needs no deletion; dropping the insert is enough and no
    // delete events fire.
    Cancel();
    return;
  }
  if (recordCount_ == 0) DatabaseError(SDataSetEmpty, this);
  DataEvent(deCheckBrowseMode, 0);
  Fire(BeforeDelete);
  DoBeforeScroll();
  CheckOperation(
      [this] {
        UpdateCursorPos();
        InternalDelete();
      },
      OnDeleteError);
  SetState(dsBrowse);
  // The order of attempts in Resync makes the following record active, or the preceding one when
  // the last record was deleted.
  Resync({});
  Fire(AfterDelete);
  DoAfterScroll();
}

void TDataSet::Refresh() {
  Fire(BeforeRefresh);
  CheckBrowseMode();
  UpdateCursorPos();
  {
    // Runs even when InternalRefresh throws, so the window matches the cursor again in either
    // case.
    auto resync = core::OnScopeExit([this] { Resync({}); });
    InternalRefresh();
  }
  Fire(AfterRefresh);
}

void TDataSet::ClearFields() {
  if (state_ != dsEdit && state_ != dsInsert && state_ != dsSetKey) DatabaseError(SNotEditing, this);
  DataEvent(deCheckBrowseMode, 0);
  for (int i = 0; i < fields_.Count(); ++i) {
    TField* f = fields_.Fields(i);
    if (f->FieldKind() == fkData && !f->ReadOnly()) f->Clear();
  }
  DataEvent(deRecordChange, 0);
}

// ---------------------------------------------------------------------------------
// Bookmarks

TBookmark TDataSet::GetBookmark() {
  // An empty bookmark means there is no place to return to; callers test empty() before using it.
  if (!Active() || recordCount_ == 0 || (state_ != dsBrowse && state_ != dsEdit && state_ != dsInsert)) return {};
  TRecordBuffer b = ActiveBuffer();
  // A new record has no bookmark of its own yet.
  if (GetBookmarkFlag(b) != bfCurrent) return {};
  TBookmark bm(static_cast<std::size_t>(std::max(bookmarkSize_, 1)), 0);
  GetBookmarkData(b, bm.data());
  return bm;
}

void TDataSet::GotoBookmark(const TBookmark& Bookmark) {
  if (Bookmark.empty()) return;
  CheckBrowseMode();
  DoBeforeScroll();
  InternalGotoBookmark(Bookmark.data());
  // rmExact raises an error if the bookmarked record is gone, instead of settling on a neighbour.
  Resync({rmExact, rmCenter});
  DoAfterScroll();
}

bool TDataSet::BookmarkValid(const TBookmark& /*Bookmark*/) { return false; }

int TDataSet::CompareBookmarks(const TBookmark& Bookmark1, const TBookmark& Bookmark2) {
  // Two empty bookmarks are equal, and an empty one orders after one that is set.
  if (Bookmark1.empty() || Bookmark2.empty()) {
    if (Bookmark1.empty() && Bookmark2.empty()) return 0;
    return Bookmark1.empty() ? 1 : -1;
  }
  return 0;
}

// ---------------------------------------------------------------------------------
// Locate and lookup by scanning

namespace {

bool IsTextType(TFieldType t) {
  return t == ftString || t == ftFixedChar || t == ftWideString || t == ftMemo || t == ftFmtMemo;
}

bool FieldMatches(TField* Field, const Variant& Key, TLocateOptions Options) {
  // A null or empty key finds null fields only, not empty text.
  if (Key.IsNull() || Key.IsEmpty()) return Field->IsNull();
  if (Field->IsNull()) return false;
  // Case and partial-key options have no effect on types other than text.
  if (!IsTextType(Field->DataType())) return Field->Value() == Key;
  std::string text = Field->AsString();
  std::string key = VarToStr(Key);
  bool caseless = Options.Contains(loCaseInsensitive);
  if (Options.Contains(loPartialKey)) {
    // The key "Smi" finds "Smith", but a key longer than the text cannot be its beginning.
    if (text.size() < key.size()) return false;
    return caseless ? AnsiStrLIComp(text, key, key.size()) == 0 : text.compare(0, key.size(), key) == 0;
  }
  return caseless ? AnsiSameText(text, key) : text == key;
}

}  // namespace

bool TDataSet::LocateScan(const std::vector<TField*>& Keys, const Variant& KeyValues, TLocateOptions Options) {
  // Scans from the first record and stops on the match, or at Eof without one. It really moves the
  // dataset, so callers save and restore the position and silence the events.
  First();
  while (!Eof()) {
    bool match = true;
    for (std::size_t i = 0; i < Keys.size() && match; ++i) {
      // A single key field may be given a plain value; several fields need an array with one
      // element for each, in the same order.
      const Variant& key = Keys.size() == 1 && !KeyValues.IsArray() ? KeyValues : KeyValues[static_cast<int>(i)];
      match = FieldMatches(Keys[i], key, Options);
    }
    if (match) return true;
    Next();
  }
  return false;
}

bool TDataSet::Locate(const std::string& KeyFields, const Variant& KeyValues, TLocateOptions Options) {
  CheckBrowseMode();
  std::vector<TField*> keys;
  GetFieldList(keys, KeyFields);
  TBookmark start = GetBookmark();
  TBookmark hit;
  DisableControls();
  {
    auto enable = core::OnScopeExit([this] { EnableControls(); });
    {
      ++muted_;
      auto unmute = core::OnScopeExit([this] { --muted_; });
      if (LocateScan(keys, KeyValues, Options)) hit = GetBookmark();
      // Goes back before the scroll event below, so its handler still sees the record the user is
      // leaving.
      if (!start.empty()) GotoBookmark(start);
    }
    if (hit.empty()) return false;
    // Scroll events around the move itself only.
    DoBeforeScroll();
    ++muted_;
    // GotoBookmark announces scrolling itself, which would repeat the events fired here. At the
    // end of the block this guard runs first, then the controls are enabled again, and only then
    // does DoAfterScroll follow.
    auto unmute = core::OnScopeExit([this] { --muted_; });
    GotoBookmark(hit);
  }
  DoAfterScroll();
  return true;
}

Variant TDataSet::Lookup(const std::string& KeyFields, const Variant& KeyValues, const std::string& ResultFields) {
  CheckBrowseMode();
  std::vector<TField*> keys;
  GetFieldList(keys, KeyFields);
  TBookmark start = GetBookmark();
  Variant result = Null();
  DisableControls();
  {
    auto enable = core::OnScopeExit([this] { EnableControls(); });
    ++muted_;
    auto unmute = core::OnScopeExit([this] { --muted_; });
    // The result fields must be read while the dataset stands on the match, before the return to
    // the start; without a match the result stays Null.
    if (LocateScan(keys, KeyValues, {})) result = FieldValues(ResultFields);
    if (!start.empty()) GotoBookmark(start);
  }
  return result;
}
