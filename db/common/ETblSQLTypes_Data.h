// Reading the bytes of a TETblValue: the data may be borrowed from a record buffer
// and unaligned, so every read copies.
#pragma once

#include <cstdint>
#include <cstring>

#include "db/common/ETblSQLTypes.h"

namespace etblvalue {

template <class T>
T Read(const TETblValue& V) {
  T out{};
  if (V.Data && V.Size >= std::int32_t(sizeof(T))) std::memcpy(&out, V.Data, sizeof(T));
  return out;
}

// True when V holds a value of its type (not NULL and with data).
inline bool HasData(const TETblValue& V) { return !V.IsNull && V.Data != nullptr; }

}  // namespace etblvalue
