// The sound map's check of a registry key name.
#include "hue/HueRegUtils.h"

bool IsValidKeyName(std::string_view Name) {
  for (char c : Name)
    if (static_cast<unsigned char>(c) < ' ' || c == '*' || c == '?') return false;
  return true;
}
