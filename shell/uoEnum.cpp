// The text data object's format enumerator.
#include "shell/uoEnum.h"

#include <new>

namespace uoEnum {

void TUOEnumFormatEtc::Add(const FORMATETC& Format) { formats_.push_back(Format); }

HRESULT TUOEnumFormatEtc::Next(ULONG Count, FORMATETC* Formats, ULONG* Fetched) {
  ULONG copied = 0;
  if (Formats) {
    // SetIndex takes any int, so both ends are tested before the index is used.
    while (copied < Count && index_ >= 0 && static_cast<std::size_t>(index_) < formats_.size()) {
      Formats[copied++] = formats_[static_cast<std::size_t>(index_)];
      ++index_;
    }
  }
  if (Fetched) *Fetched = copied;
  // With three records and index 1, a Count of 5 copies two, leaves the index at 3 and gives
  // S_FALSE; so does a Count of 0.
  return copied == Count && Count > 0 ? S_OK : S_FALSE;
}

HRESULT TUOEnumFormatEtc::Skip(ULONG Count) {
  // Adding in 64 bits keeps a huge Count from wrapping round to a small sum.
  if (static_cast<std::uint64_t>(index_) + Count >= formats_.size()) return S_FALSE;
  index_ += static_cast<int>(Count);
  return S_OK;
}

HRESULT TUOEnumFormatEtc::Reset() {
  index_ = 0;
  return S_OK;
}

HRESULT TUOEnumFormatEtc::Clone(IEnumFORMATETC** Copy) {
  if (!Copy) return E_POINTER;
  auto* clone = new (std::nothrow) TUOEnumFormatEtc;
  if (!clone) {
    *Copy = nullptr;
    return E_OUTOFMEMORY;
  }
  // The records are copied, so a later Add or Clear on one enumerator leaves the other alone.
  clone->formats_ = formats_;
  clone->index_ = index_;
  *Copy = clone;
  return S_OK;
}

}  // namespace uoEnum
