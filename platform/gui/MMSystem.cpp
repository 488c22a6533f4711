// PlaySound: no sound output here; each request is handed to a listener so that tests can see when
// the program would play.
#include "platform/gui/MMSystem.h"

#include <mutex>
#include <utility>

namespace {

std::mutex& SoundListenerLock() {
  static std::mutex m;
  return m;
}
TPlaySoundListener& SoundListener() {
  static auto* l = new TPlaySoundListener;
  return *l;
}

}  // namespace

BOOL PlaySoundA(const char* sound, HMODULE, DWORD flags) {
  TPlaySoundListener l;
  {
    std::lock_guard<std::mutex> g(SoundListenerLock());
    l = SoundListener();
  }
  if (l) l(sound ? std::string(sound) : std::string(), flags);
  return TRUE;
}

TPlaySoundListener SetPlaySoundListener(TPlaySoundListener Listener) {
  std::lock_guard<std::mutex> g(SoundListenerLock());
  return std::exchange(SoundListener(), std::move(Listener));
}
