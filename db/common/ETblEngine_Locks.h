// The engine's lock records: heap-held critical sections that the table engine and
// the storage container's store registry allocate, initialise, take and free.
#pragma once

#include <memory>

#include "platform/core/Threads.h"

using TLockRecord = std::unique_ptr<CRITICAL_SECTION>;

// A new, not yet initialised record.
TLockRecord AllocCriticalSection();
void InitCriticalSection(CRITICAL_SECTION* Section);
void LockCriticalSection(CRITICAL_SECTION* Section);
void UnlockCriticalSection(CRITICAL_SECTION* Section);
void DoneCriticalSection(CRITICAL_SECTION* Section);
// Releases the record; the holder's reference becomes empty.
void FreeCriticalSection(TLockRecord& Section);

// Takes a record for one scope.
class TLockRecordGuard {
public:
  explicit TLockRecordGuard(CRITICAL_SECTION* Section) : Section_(Section) { LockCriticalSection(Section_); }
  ~TLockRecordGuard() { UnlockCriticalSection(Section_); }
  TLockRecordGuard(const TLockRecordGuard&) = delete;
  TLockRecordGuard& operator=(const TLockRecordGuard&) = delete;

private:
  CRITICAL_SECTION* Section_;
};
