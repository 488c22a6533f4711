// A mutex the compiler can check: clang's -Wthread-safety proves at compile time that data
// marked TAGVANE_GUARDED_BY(m) is only touched with m held. Other compilers see plain
// std::mutex code. Use it for locks that guard shared tables and queues.
#pragma once

#include <mutex>

#if defined(__clang__)
#define TAGVANE_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define TAGVANE_THREAD_ANNOTATION(x)
#endif

#define TAGVANE_CAPABILITY(name) TAGVANE_THREAD_ANNOTATION(capability(name))
#define TAGVANE_SCOPED_CAPABILITY TAGVANE_THREAD_ANNOTATION(scoped_lockable)
#define TAGVANE_GUARDED_BY(m) TAGVANE_THREAD_ANNOTATION(guarded_by(m))
#define TAGVANE_PT_GUARDED_BY(m) TAGVANE_THREAD_ANNOTATION(pt_guarded_by(m))
#define TAGVANE_REQUIRES(...) TAGVANE_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define TAGVANE_EXCLUDES(...) TAGVANE_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define TAGVANE_ACQUIRE(...) TAGVANE_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define TAGVANE_RELEASE(...) TAGVANE_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define TAGVANE_NO_THREAD_SAFETY_ANALYSIS TAGVANE_THREAD_ANNOTATION(no_thread_safety_analysis)

namespace core {

// std::mutex with the capability annotations. Not recursive.
class TAGVANE_CAPABILITY("mutex") Mutex {
public:
  void lock() TAGVANE_ACQUIRE() { mutex_.lock(); }
  void unlock() TAGVANE_RELEASE() { mutex_.unlock(); }
  // For std::condition_variable, which waits on the std::mutex itself.
  std::mutex& native() { return mutex_; }

private:
  std::mutex mutex_;
};

// Holds a Mutex for the rest of the scope.
class TAGVANE_SCOPED_CAPABILITY MutexLock {
public:
  explicit MutexLock(Mutex& mutex) TAGVANE_ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
  ~MutexLock() TAGVANE_RELEASE() { mutex_.unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

private:
  Mutex& mutex_;
};

// Holds a Mutex for the scope and can let go of it meanwhile: the lock a
// std::condition_variable_any waits with.
class TAGVANE_SCOPED_CAPABILITY MutexUniqueLock {
public:
  explicit MutexUniqueLock(Mutex& mutex) TAGVANE_ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
  ~MutexUniqueLock() TAGVANE_RELEASE() {
    if (held_) mutex_.unlock();
  }
  MutexUniqueLock(const MutexUniqueLock&) = delete;
  MutexUniqueLock& operator=(const MutexUniqueLock&) = delete;
  void lock() TAGVANE_ACQUIRE() {
    mutex_.lock();
    held_ = true;
  }
  void unlock() TAGVANE_RELEASE() {
    held_ = false;
    mutex_.unlock();
  }

private:
  Mutex& mutex_;
  bool held_ = true;
};

}  // namespace core
