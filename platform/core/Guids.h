// GUIDs: random ones and their registry text form {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.
// Any thread; results by HRESULT and bool (a null out-pointer is E_POINTER).
#pragma once

#include <string>
#include <string_view>

#include "platform/core/WinTypes.h"

// A new random (version 4) GUID.
HRESULT CoCreateGuid(GUID* guid);

// The braced, upper-case text form; StringFromGUID2 returns the characters written with
// the NUL (39), or 0 when the buffer is too small.
std::string GuidToString(const GUID& guid);
int StringFromGUID2(const GUID& guid, char16_t* buffer, int size);

// Reads the braced text form (either case); false for anything else.
bool GuidFromString(std::string_view text, GUID* guid);
inline bool IsEqualGUID(const GUID& a, const GUID& b) { return a == b; }
