// The lyrics tools.
#include "engine/QUMA_LYRICS.h"

#include <fstream>
#include <iterator>

#include "engine/EngineDialogs.h"
#include "platform/core/CodePages.h"
#include "platform/gui/WinUser.h"
#include "platform/rtl/SysUtils.h"
#include "tags/Unicode.h"

namespace {

// 8-bit text in the ANSI page, or UTF-16 after a byte-order mark.
std::u16string LyricsDecode(const std::string& Bytes) {
  // The cast matters where char is signed: 0xFF would otherwise read as -1 and never match the
  // mark.
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(Bytes[i]); };
  if (Bytes.size() >= 2 && ((b(0) == 0xFF && b(1) == 0xFE) || (b(0) == 0xFE && b(1) == 0xFF))) {
    const bool big = b(0) == 0xFE;
    std::u16string out;
    // Starts behind the two mark bytes and drops an odd last byte. FE FF 00 41 and FF FE 41 00
    // both give "A".
    for (std::size_t i = 2; i + 1 < Bytes.size(); i += 2)
      out += static_cast<char16_t>(big ? (b(i) << 8 | b(i + 1)) : (b(i + 1) << 8 | b(i)));
    return out;
  }
  return AnsiToWide(Bytes);
}

}  // namespace

// An unreadable file still opens the viewer, so text can be typed in. Rich text goes in as raw
// bytes, yet the result is read from the model's Text.
std::u16string TLyricsTools::EditLyricsFile(const std::u16string& FileName) {
  Changed = false;
  TLyricsViewerModel model;
  const std::string path = WideToUTF8(FileName);
  std::ifstream in(path, std::ios::binary);
  if (in) {
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (AnsiLowerCase(ExtractFileExt(path)) == ".rtf") model.RichText = bytes;
    else model.Text = LyricsDecode(bytes);
  } else {
    MessageBoxW(nullptr, (u"Load Lyrics from file ERROR!\r" + FileName).c_str(), u"", MB_OK | MB_ICONERROR);
  }
  // Cancelling and confirming an emptied text both return an empty string; a caller tells them
  // apart by Changed.
  if (!Dialogs || !Dialogs->LyricsViewer(model)) return u"";
  Changed = true;
  return model.Text;
}

// Changed means OK was pressed, not that the text differs from the one given.
std::u16string TLyricsTools::EditLyricsText(const std::u16string& Text) {
  Changed = false;
  TLyricsViewerModel model;
  model.Text = WideTrim(Text);
  if (!Dialogs || !Dialogs->LyricsViewer(model)) return u"";
  Changed = true;
  return model.Text;
}

bool TLyricsTools::IsLyricsFile(const std::u16string& FileName) const {
  const std::string ext = AnsiLowerCase(ExtractFileExt(WideToUTF8(FileName)));
  return ext == ".txt" || ext == ".rtf";
}
