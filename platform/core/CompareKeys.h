// Sort keys that order texts exactly as CompareStringW does, word marks included, for
// sorts that make one key per item instead of collating at every comparison.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/Locale.h"

// Appends to out a key of text (UTF-16) whose bytes compare as CompareStringW compares
// the texts with flags: the key of the text without its hyphens and apostrophes (unless
// flags hold SORT_STRINGSORT), a zero byte, the key of the whole text and a zero byte.
// False, with out as it was, when the locale has no collator or gave no usable key.
bool AppendCompareKeyW(LCID locale, DWORD flags, std::u16string_view text, std::string& out);
