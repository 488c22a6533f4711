// The lock records the engine and the container's store registry take from the heap: a thin layer
// over the platform's critical section.
#include "db/common/ETblEngine_Locks.h"

TLockRecord AllocCriticalSection() { return std::make_unique<CRITICAL_SECTION>(); }
void InitCriticalSection(CRITICAL_SECTION* Section) { InitializeCriticalSection(Section); }
void DoneCriticalSection(CRITICAL_SECTION* Section) { DeleteCriticalSection(Section); }
void FreeCriticalSection(TLockRecord& Section) { Section.reset(); }
