// Any bytes streamed into a rich-edit window as RTF: a clean error or a document, in
// bounded time and memory, and what is read can be written and laid out again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/gui/RichEdit.h"

namespace {

struct Source {
  const uint8_t* data;
  size_t size, pos;
};

DWORD CALLBACK_Read(DWORD_PTR cookie, BYTE* buf, LONG cb, LONG* pcb) {
  auto* s = reinterpret_cast<Source*>(cookie);
  size_t n = std::min(static_cast<size_t>(cb), s->size - s->pos);
  std::copy_n(s->data + s->pos, n, buf);
  s->pos += n;
  *pcb = static_cast<LONG>(n);
  return 0;
}

DWORD CALLBACK_Write(DWORD_PTR cookie, BYTE*, LONG cb, LONG* pcb) {
  *reinterpret_cast<size_t*>(cookie) += static_cast<size_t>(cb);
  *pcb = cb;
  return 0;
}

HWND Window() {
  static HWND h = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    LoadRichEditLibrary(u"RICHED20.DLL");
    HWND w = CreateWindowExW(0, u"RichEdit20W", u"", WS_POPUP | ES_MULTILINE, 0, 0, 200, 100, nullptr, nullptr, nullptr,
                             nullptr);
    SendMessageW(w, EM_EXLIMITTEXT, 0, 1 << 20);
    return w;
  }();
  return h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  HWND h = Window();
  Source src{data, size, 0};
  EDITSTREAM es;
  es.dwCookie = reinterpret_cast<DWORD_PTR>(&src);
  es.pfnCallback = CALLBACK_Read;
  SendMessageW(h, EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&es));
  size_t written = 0;
  EDITSTREAM out;
  out.dwCookie = reinterpret_cast<DWORD_PTR>(&written);
  out.pfnCallback = CALLBACK_Write;
  SendMessageW(h, EM_STREAMOUT, SF_RTF, reinterpret_cast<LPARAM>(&out));
  SendMessageW(h, EM_GETLINECOUNT, 0, 0);
  return 0;
}
