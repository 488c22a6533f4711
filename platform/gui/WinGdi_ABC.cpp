// GetCharABCWidthsW: a character's ABC widths from its advance; apart from the drawing layer's text
// unit, which it needs nothing else of.
#include <vector>

#include "platform/gui/WinGdi.h"

BOOL GetCharABCWidthsW(HDC hdc, UINT first, UINT last, ABC* widths) {
  if (!widths || last < first) return FALSE;
  std::vector<int> advances(last - first + 1);
  if (!GetCharWidth32W(hdc, first, last, advances.data())) return FALSE;
  for (std::size_t i = 0; i < advances.size(); ++i) widths[i] = ABC{0, static_cast<UINT>(advances[i]), 0};
  return TRUE;
}
