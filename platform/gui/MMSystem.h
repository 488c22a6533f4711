// Sounds of the system's sound scheme. There is no sound output here: a request to play
// is recorded, so the program's decisions about when to play stay observable. Any thread
// may ask (the record is locked).
#pragma once

#include <functional>
#include <string>

#include "platform/core/WinTypes.h"

inline constexpr DWORD SND_SYNC = 0x0, SND_ASYNC = 0x1, SND_NODEFAULT = 0x2, SND_MEMORY = 0x4, SND_LOOP = 0x8,
                       SND_NOSTOP = 0x10, SND_NOWAIT = 0x2000, SND_ALIAS = 0x10000, SND_FILENAME = 0x20000,
                       SND_RESOURCE = 0x40004;

// Plays a sound alias or file (UTF-8). Always TRUE: nothing is actually played.
BOOL PlaySoundA(const char* sound, HMODULE module, DWORD flags);
inline BOOL PlaySound(const char* sound, HMODULE module, DWORD flags) { return PlaySoundA(sound, module, flags); }

// Who hears the requests (tests record them); returns the previous listener. Calls come
// on the thread that asked to play.
using TPlaySoundListener = std::function<void(const std::string& Sound, DWORD Flags)>;
TPlaySoundListener SetPlaySoundListener(TPlaySoundListener Listener);
