// The loading stage of a folder scan spread over several threads: each thread loads
// files through an engine of its own, the writer (the user-interface thread) takes the
// results in the scan's order and is the only one to touch the track list.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "engine/QUMA.h"
#include "platform/core/Mutex.h"
#include "platform/rtl/DateTime.h"

// One file's load as the scan lists it.
struct TLoadedFile {
  std::string Name;
  // The load raised: the file is listed by its name only.
  bool Raised = false;
  // LoadFile's own answer (false leaves the engine's cleared records).
  bool Loaded = false;
  int FileType = 0;
  // The last-write time; 0 when it could not be read, DateRaised when reading it raised.
  TDateTime LastWrite = 0;
  bool DateRaised = false;
  std::uint8_t FormatKind = 0;
  TTagFull Tag;
  TMpegTotal Stream;
};

// The part of a load step every list shares: FileName set, LoadFile (a raise noted in
// Raised; the tag and stream are what the engine then holds), the format kind, tag and
// stream taken, the engine's records cleared.
void LoadTagAndStream(TAudioFile& Engine, TLoadedFile& File);

// Loads one file with Engine as the scan does (FileName set, LoadFile, type, date).
using TScanLoadStep = void (*)(TAudioFile& Engine, TLoadedFile& File);

class TScanLoader {
public:
  // Starts one thread per engine over Names (at most one per file). Each engine belongs
  // to its thread until this object is gone.
  TScanLoader(std::vector<std::string> Names, const std::vector<TAudioFile*>& Engines, TScanLoadStep Step);
  ~TScanLoader();
  TScanLoader(const TScanLoader&) = delete;
  TScanLoader& operator=(const TScanLoader&) = delete;

  std::size_t Count() const { return names_.size(); }
  // The file at Index, waiting for its load; called in order, 0, 1, 2, …, each once.
  TLoadedFile Take(std::size_t Index);
  // Ends the loads: the threads finish the file each holds and stop.
  void Stop();

  // How far the threads may run ahead of the writer: the results held at once.
  static constexpr std::size_t kWindow = 512;
  // Loaders that wait for room are woken once this many slots are free (or all of a smaller
  // ring): a wake-up at every slot cost the writer a system call at every file whenever the
  // loaders ran a window ahead of it.
  static constexpr std::size_t kWakeBatch = 64;
  // The loader threads' name (at most 15 bytes, the system's limit).
  static constexpr const char* kThreadName = "scan loader";

private:
  struct Slot {
    bool Ready = false;
    TLoadedFile File;
  };
  void Work(TAudioFile& Engine);

  const std::vector<std::string> names_;
  const TScanLoadStep step_;
  core::Mutex mutex_;
  // The writer is woken only when the file it waits for is ready, and the loaders when the
  // writer has freed a batch of slots: a wake-up of every thread at every file cost more
  // than the hand-over itself.
  std::condition_variable_any ready_;  // the writer's
  std::condition_variable_any room_;  // the loaders'
  bool writerWaiting_ TAGVANE_GUARDED_BY(mutex_) = false;
  int loadersWaiting_ TAGVANE_GUARDED_BY(mutex_) = 0;
  std::size_t next_ TAGVANE_GUARDED_BY(mutex_) = 0;  // the next file a thread claims
  std::size_t taken_ TAGVANE_GUARDED_BY(mutex_) = 0;  // files the writer has taken
  bool stopping_ TAGVANE_GUARDED_BY(mutex_) = false;
  std::vector<Slot> slots_ TAGVANE_GUARDED_BY(mutex_);  // file i in slot i % kWindow
  std::vector<std::thread> threads_;
};
