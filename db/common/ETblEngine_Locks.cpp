#include "db/common/ETblEngine_Locks.h"

TLockRecord AllocCriticalSection() { return std::make_unique<CRITICAL_SECTION>(); }
void InitCriticalSection(CRITICAL_SECTION* Section) { InitializeCriticalSection(Section); }
void LockCriticalSection(CRITICAL_SECTION* Section) { EnterCriticalSection(Section); }
void UnlockCriticalSection(CRITICAL_SECTION* Section) { LeaveCriticalSection(Section); }
void DoneCriticalSection(CRITICAL_SECTION* Section) { DeleteCriticalSection(Section); }
void FreeCriticalSection(TLockRecord& Section) { Section.reset(); }
