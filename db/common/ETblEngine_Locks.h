// The engine's lock records: heap-held critical sections that the table engine and
// the storage container's store registry allocate, initialise, take and free.
// A record is the platform's critical section: any thread may take it, the thread that
// holds it may take it again, and each take needs its own release on that thread. Only
// allocation raises (std::bad_alloc); Done and Free need a record no thread holds.
#pragma once

#include <memory>

#include "platform/core/Threads.h"

using TLockRecord = std::unique_ptr<CRITICAL_SECTION>;

// A new, not yet initialised record.
TLockRecord AllocCriticalSection();
void InitCriticalSection(CRITICAL_SECTION* Section);
// Taken around every field a dataset reads or writes: inline, a call less each time.
inline void LockCriticalSection(CRITICAL_SECTION* Section) { EnterCriticalSection(Section); }
inline void UnlockCriticalSection(CRITICAL_SECTION* Section) { LeaveCriticalSection(Section); }
void DoneCriticalSection(CRITICAL_SECTION* Section);
// Releases the record; the holder's reference becomes empty.
void FreeCriticalSection(TLockRecord& Section);

// Takes a record for one scope; the record must outlive the guard.
class TLockRecordGuard {
public:
  explicit TLockRecordGuard(CRITICAL_SECTION* Section) : Section_(Section) { LockCriticalSection(Section_); }
  ~TLockRecordGuard() { UnlockCriticalSection(Section_); }
  TLockRecordGuard(const TLockRecordGuard&) = delete;
  TLockRecordGuard& operator=(const TLockRecordGuard&) = delete;

private:
  CRITICAL_SECTION* Section_;
};
