// Threads, events, critical sections, waits, interlocked counters and tick counts.
// Every call here is meant for any thread. Handles belong to whoever created them until
// CloseHandle (core::UniqueHandle closes one for a scope); failures report by result and
// GetLastError, and nothing raises but std::bad_alloc. A thread's function must not let
// an exception escape: nothing above it could catch it.
#pragma once

#include <atomic>

#include "platform/core/Handles.h"
#include "platform/core/WinTypes.h"

inline constexpr DWORD INFINITE = 0xFFFFFFFF;
inline constexpr DWORD WAIT_OBJECT_0 = 0;
inline constexpr DWORD WAIT_ABANDONED = 0x80;
inline constexpr DWORD WAIT_TIMEOUT = 258;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
inline constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;
inline constexpr DWORD STILL_ACTIVE = 259;
inline constexpr DWORD CREATE_SUSPENDED = 0x4;

struct SECURITY_ATTRIBUTES;
using LPTHREAD_START_ROUTINE = DWORD (*)(void* parameter);

// Starts a thread running start(parameter). Its handle is signalled when it ends;
// its exit code is the routine's result. The thread runs on when the handle is closed.
HANDLE CreateThread(SECURITY_ATTRIBUTES* security, std::size_t stackSize, LPTHREAD_START_ROUTINE start, void* parameter,
                    DWORD flags, DWORD* threadId);
// Lets a thread made with CREATE_SUSPENDED run; returns the previous suspend count.
DWORD ResumeThread(HANDLE thread);
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);
// Thread priorities. A level below normal raises the thread's nice value (so it runs
// less); levels above normal are remembered, but the system keeps the thread at its
// nice value without the privilege to raise it. GetThreadPriority answers the level
// last set (THREAD_PRIORITY_ERROR_RETURN for a bad handle). There is no way here to
// suspend a running thread: only CREATE_SUSPENDED and ResumeThread.
inline constexpr int THREAD_PRIORITY_IDLE = -15, THREAD_PRIORITY_LOWEST = -2, THREAD_PRIORITY_BELOW_NORMAL = -1,
                     THREAD_PRIORITY_NORMAL = 0, THREAD_PRIORITY_ABOVE_NORMAL = 1, THREAD_PRIORITY_HIGHEST = 2,
                     THREAD_PRIORITY_TIME_CRITICAL = 15, THREAD_PRIORITY_ERROR_RETURN = 0x7FFFFFFF;
BOOL SetThreadPriority(HANDLE thread, int priority);
int GetThreadPriority(HANDLE thread);
DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();

// Events: manual-reset ones stay signalled until reset, auto-reset ones release one
// waiter and reset themselves.
HANDLE CreateEventA(SECURITY_ATTRIBUTES* security, BOOL manualReset, BOOL initialState, LPCSTR name);
inline HANDLE CreateEvent(SECURITY_ATTRIBUTES* s, BOOL m, BOOL i, LPCSTR n = nullptr) {
  return CreateEventA(s, m, i, n);
}
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// Waits on threads and events. WAIT_OBJECT_0 (+ index), WAIT_TIMEOUT or WAIT_FAILED.
// With waitAll, every object is taken at the same moment.
DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll, DWORD milliseconds);

// A lock the owning thread may take again; each Enter needs its Leave.
// The lock lives as long as the object; Initialize and Delete mark its use.
// The engine takes one around every field it reads or writes, so an uncontended take
// is one atomic exchange and a re-take none; a contended one sleeps in the system.
struct CRITICAL_SECTION {
  std::atomic<int> State{0};  // 0 free, 1 held, 2 held with a thread that may be asleep
  std::atomic<DWORD> OwningThread{0};
  LONG RecursionCount = 0;  // written by the owner only
};
void InitializeCriticalSection(CRITICAL_SECTION* section);
void DeleteCriticalSection(CRITICAL_SECTION* section);
void EnterCriticalSection(CRITICAL_SECTION* section);
BOOL TryEnterCriticalSection(CRITICAL_SECTION* section);
void LeaveCriticalSection(CRITICAL_SECTION* section);

// Atomic operations; each returns the value after the change, Exchange and
// CompareExchange the value before.
LONG InterlockedIncrement(volatile LONG* target);
LONG InterlockedDecrement(volatile LONG* target);
LONG InterlockedExchange(volatile LONG* target, LONG value);
LONG InterlockedExchangeAdd(volatile LONG* target, LONG value);  // returns the old value
LONG InterlockedCompareExchange(volatile LONG* target, LONG exchange, LONG comparand);

// Milliseconds since an arbitrary start (a monotonic clock); the 32-bit form wraps.
DWORD GetTickCount();
ULONGLONG GetTickCount64();
void Sleep(DWORD milliseconds);
