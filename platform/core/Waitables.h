// The base of every object a wait can name (threads, events, change notifications).
#pragma once

#include <condition_variable>
#include <mutex>

#include "platform/core/Handles.h"

namespace core {

// All waitable objects change state under one lock and one condition, so a wait on
// several objects of different kinds needs no more than that.
std::mutex& WaitMutex();
std::condition_variable& WaitChanged();

class Waitable : public KernelObject {
public:
  // Called with the wait lock held.
  virtual bool Signalled() const = 0;
  // Called with the wait lock held once a wait has been satisfied by this object.
  virtual void Acquire() {}
};

}  // namespace core
