// The format enumerator the text data object hands out.
#pragma once

#include <vector>

#include "platform/ole/OleData.h"

namespace uoEnum {

// Holds copies of FORMATETC records and a current index (0 at first). Counted: created
// holding one reference for its creator, freed with the last Release.
class TUOEnumFormatEtc : public ComObject<IEnumFORMATETC> {
public:
  TUOEnumFormatEtc() = default;
  void Add(const FORMATETC& Format);
  void SetIndex(int Index) { index_ = Index; }
  void Clear() { formats_.clear(); }

  // Up to Count records from the index: S_OK when all came, else S_FALSE; *Fetched (when
  // given) receives the number copied.
  HRESULT Next(ULONG Count, FORMATETC* Formats, ULONG* Fetched) override;
  // S_FALSE and no move when index + Count reaches the end or beyond.
  HRESULT Skip(ULONG Count) override;
  // Back to the first record; always S_OK.
  HRESULT Reset() override;
  // A new enumerator with the same records and index (one reference for the caller);
  // E_POINTER without Copy, E_OUTOFMEMORY when it cannot be made.
  HRESULT Clone(IEnumFORMATETC** Copy) override;

private:
  std::vector<FORMATETC> formats_;
  int index_ = 0;
};

}  // namespace uoEnum
