// Feeds arbitrary bytes to the readers of transferred data: a file-drop block (both
// name widths), the header of an HTML block, and the MIME data other programs offer.
// The first byte picks which MIME type the rest poses as.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/ole/DesktopFormats.h"
#include "platform/ole/DropFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!h) return 0;
  if (size) std::memcpy(GlobalLock(h), data, size);
  GlobalUnlock(h);
  UINT n = DragQueryFileW(h, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < n && i < 8; ++i) {
    char16_t w[16];
    char a[16];
    DragQueryFileW(h, i, w, 16);
    DragQueryFileA(h, i, a, 16);
  }
  POINT pt;
  DragQueryPoint(h, &pt);
  DragFinish(h);

  HtmlFormatToHtml(bytes);
  static const char* const types[] = {"text/plain",
                                      "text/html",
                                      "text/rtf",
                                      "text/uri-list",
                                      "x-special/gnome-copied-files",
                                      "application/x-tagvane-a%2"};
  if (!bytes.empty()) {
    const char* type = types[static_cast<unsigned char>(bytes[0]) % 6];
    auto formats = FormatsFromDesktopData({{type, bytes.substr(1)}});
    DesktopOfferOf(formats);
  }
  return 0;
}
