// The framework's bit map: a growable array of bits. Reading past the end gives
// false; writing past the end grows the map. OpenBit is the first clear bit (Size
// when none is clear). One thread at a time; a negative index raises EBitsError.
#pragma once

#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

class EBitsError : public Exception {
public:
  using Exception::Exception;
};

class TBits : public TObject {
public:
  std::string ClassName() const override { return "TBits"; }
  int Size() const { return static_cast<int>(bits_.size()); }
  // Raises EBitsError "Bits index out of range" for a negative size.
  void SetSize(int Value) {
    if (Value < 0) throw EBitsError("Bits index out of range");
    bits_.resize(static_cast<size_t>(Value), false);
  }
  // Raises EBitsError for a negative index.
  bool Bits(int Index) const {
    if (Index < 0) throw EBitsError("Bits index out of range");
    return Index < Size() && bits_[static_cast<size_t>(Index)];
  }
  void SetBits(int Index, bool Value) {
    if (Index < 0) throw EBitsError("Bits index out of range");
    if (Index >= Size()) SetSize(Index + 1);
    bits_[static_cast<size_t>(Index)] = Value;
  }
  int OpenBit() const {
    for (int i = 0; i < Size(); ++i)
      if (!bits_[static_cast<size_t>(i)]) return i;
    return Size();
  }

private:
  std::vector<bool> bits_;
};
