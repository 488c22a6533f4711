// Wide text: the platform's DrawTextExW does the line work; this layer adds what the
// controls rely on beyond it (measuring against an open rectangle, the single-line
// ellipses as the controls cut them, and writing the shortened text back).
#include <algorithm>
#include <string>

#include "hue/controls/HueVCLUtils_Draw.h"

namespace {

constexpr UINT kHueEllipsisFlags = DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS;

int HueTextWidth(HDC DC, const std::u16string& s, UINT Flags) {
  RECT r{0, 0, 32767, 32767};
  if (s.empty()) return 0;
  DrawTextExW(DC, s.c_str(), static_cast<int>(s.size()), &r,
              (Flags & (DT_NOPREFIX | DT_EXPANDTABS | DT_TABSTOP | 0xFF00u)) | DT_CALCRECT | DT_SINGLELINE, nullptr);
  return r.right - r.left;
}

// The longest start of s (at least 3 units) that fits in Width.
std::size_t HueFitLength(HDC DC, const std::u16string& s, int Width, UINT Flags) {
  std::size_t n = s.size();
  while (n > 3 && HueTextWidth(DC, s.substr(0, n), Flags) > Width) --n;
  return n;
}

// The single line shortened with "..." to fit Width, as the controls cut it.
std::u16string HueEllipsize(HDC DC, const std::u16string& text, int Width, UINT Flags) {
  if (HueTextWidth(DC, text, Flags) <= Width) return text;
  if (Flags & DT_PATH_ELLIPSIS) {
    const auto slash = text.find_last_of(u"\\/");
    const std::u16string file = slash == std::u16string::npos ? text : text.substr(slash);
    const std::u16string dir = slash == std::u16string::npos ? std::u16string() : text.substr(0, slash);
    const std::u16string s = u"..." + file + dir;
    const std::size_t kept = HueFitLength(DC, s, Width, Flags) - 3;
    if (kept > file.size()) return dir.substr(0, kept - file.size()) + u"..." + file;
    return s.substr(3, kept) + u"...";
  }
  const std::u16string s = u"..." + text;
  const std::size_t kept = HueFitLength(DC, s, Width, Flags) - 3;
  return text.substr(0, kept) + u"...";
}

}  // namespace

int DrawTextWideEx(HDC DC, WCHAR* Text, int Length, RECT& R, UINT Flags, DRAWTEXTPARAMS* TabParams) {
  if (!Text) Length = 0;
  if (Length < 0) Length = static_cast<int>(std::char_traits<char16_t>::length(Text));
  if (Length == 0) {
    R.right = R.left;
    R.bottom = R.top;
    return 0;
  }
  if (Flags & DT_CALCRECT) {
    if (R.right == 0) R.right = 32767;
    if (R.bottom == 0) R.bottom = 32767;
    Flags |= DT_NOCLIP;
  }
  std::u16string line(Text, Text + Length);
  if ((Flags & DT_SINGLELINE) && (Flags & kHueEllipsisFlags)) {
    int width = R.right - R.left;
    if (TabParams) {
      TEXTMETRICW tm;
      GetTextMetricsW(DC, &tm);
      width -= (TabParams->iLeftMargin + TabParams->iRightMargin) * tm.tmAveCharWidth;
    }
    line = HueEllipsize(DC, line, width, Flags);
    Flags &= ~kHueEllipsisFlags;
    if (Flags & DT_MODIFYSTRING) {
      std::copy(line.begin(), line.end(), Text);
      Text[line.size()] = 0;
    }
  }
  Flags &= ~DT_MODIFYSTRING;
  if (!(Flags & DT_SINGLELINE)) {
    // A break at the very end closes the last line; it does not open an empty one.
    if (!line.empty() && line.back() == u'\n') line.pop_back();
    if (!line.empty() && line.back() == u'\r') line.pop_back();
    if (line.empty()) {
      R.right = R.left;
      R.bottom = R.top;
      return 0;
    }
  }
  if ((Flags & DT_SINGLELINE) && (Flags & DT_VCENTER) && !(Flags & DT_CALCRECT)) {
    // Centred on the rectangle's middle row: Top + height div 2 - line height div 2.
    TEXTMETRICW tm;
    if (!GetTextMetricsW(DC, &tm)) return 0;
    const int lineHeight = tm.tmHeight + ((Flags & DT_EXTERNALLEADING) ? tm.tmExternalLeading : 0);
    RECT at = R;
    at.top = R.top + (R.bottom - R.top) / 2 - lineHeight / 2;
    const int h = DrawTextExW(DC, line.c_str(), static_cast<int>(line.size()), &at, Flags & ~DT_VCENTER, TabParams);
    return h ? at.top - R.top + h : 0;
  }
  return DrawTextExW(DC, line.c_str(), static_cast<int>(line.size()), &R, Flags, TabParams);
}

int DrawTextWide(HDC DC, WCHAR* Text, int Length, RECT& R, UINT Flags) {
  return DrawTextWideEx(DC, Text, Length, R, Flags, nullptr);
}
