// The scan's loader threads: each loads the next file on its own engine into the ring, and the
// window thread takes the results in order.
#include "app/ScanLoader.h"

#include <pthread.h>

#include <algorithm>
#include <utility>

#include "tags/Unicode.h"

void LoadTagAndStream(TAudioFile& Engine, TLoadedFile& File) {
  Engine.FileName = UTF8ToWide(File.Name);
  try {
    File.Loaded = Engine.LoadFile();
  } catch (...) {
    File.Raised = true;
  }
  File.FormatKind = Engine.FormatKind;
  File.Tag = std::move(Engine.Tag);
  File.Stream = std::move(Engine.Stream);
  Engine.ClearRecords();
}

TScanLoader::TScanLoader(std::vector<std::string> Names, const std::vector<TAudioFile*>& Engines, TScanLoadStep Step)
    : names_(std::move(Names)), step_(Step) {
  {
    core::MutexLock lock(mutex_);
    slots_.resize(std::min(kWindow, std::max<std::size_t>(names_.size(), 1)));
  }
  const std::size_t threads = std::min(Engines.size(), names_.size());
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i)
    threads_.emplace_back([this, engine = Engines[i]] {
      // Named, so that a thread listing (top -H, a debugger, the X11 check of Stop) tells
      // the scan's loaders from the program's other threads.
      pthread_setname_np(pthread_self(), kThreadName);
      Work(*engine);
    });
}

TScanLoader::~TScanLoader() {
  Stop();
  for (std::thread& t : threads_) t.join();
}

void TScanLoader::Stop() {
  {
    core::MutexLock lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  room_.notify_all();
}

void TScanLoader::Work(TAudioFile& Engine) {
  for (;;) {
    std::size_t index;
    {
      core::MutexUniqueLock lock(mutex_);
      // A thread runs at most a window ahead of the writer, so that the results held
      // stay few whatever the folder's size.
      while (!stopping_ && next_ < names_.size() && next_ >= taken_ + slots_.size()) {
        ++loadersWaiting_;
        room_.wait(lock);
        --loadersWaiting_;
      }
      if (stopping_ || next_ >= names_.size()) return;
      index = next_++;
    }
    TLoadedFile file;
    file.Name = names_[index];
    step_(Engine, file);
    bool wake;
    {
      core::MutexLock lock(mutex_);
      Slot& slot = slots_[index % slots_.size()];
      slot.File = std::move(file);
      slot.Ready = true;
      wake = writerWaiting_ && index == taken_;
    }
    if (wake) ready_.notify_one();
  }
}

TLoadedFile TScanLoader::Take(std::size_t Index) {
  TLoadedFile out;
  bool wake;
  {
    core::MutexUniqueLock lock(mutex_);
    Slot& slot = slots_[Index % slots_.size()];
    writerWaiting_ = true;
    while (!slot.Ready) ready_.wait(lock);
    writerWaiting_ = false;
    out = std::move(slot.File);
    slot = Slot();
    taken_ = Index + 1;
    // A loader waits only when the ring is full, so the free slots grow by one a take from
    // none and pass the batch at one take; the results still ready keep the writer busy
    // meanwhile.
    const std::size_t room = taken_ + slots_.size() - std::min(next_, taken_ + slots_.size());
    wake = loadersWaiting_ > 0 && room >= std::min(kWakeBatch, slots_.size());
  }
  if (wake) room_.notify_all();
  return out;
}
