// Shell_NotifyIcon: the notification area's requests, handed to the tray edge.
#include <cstring>
#include <string>

#include "platform/gui/TrayArea.h"
#include "platform/shell/ShellAPI.h"

namespace {

// Checks a tray icon request, copies it into a record and hands it to the current tray area, whose
// answer becomes the result.
template <class Data>
bool Forward(DWORD Message, const Data* D, std::string Tip) {
  if (!D || Message > NIM_DELETE) return false;
  if (D->cbSize != NOTIFYICONDATA_V1_SIZE && D->cbSize != sizeof(Data)) return false;
  TTrayIconRecord r;
  r.Window = D->hWnd;
  r.Id = D->uID;
  r.Flags = D->uFlags;
  // These fields go into the record only when their flag is set; otherwise the record keeps its
  // defaults.
  if (D->uFlags & NIF_MESSAGE) r.CallbackMessage = D->uCallbackMessage;
  if (D->uFlags & NIF_ICON) r.Icon = D->hIcon;
  if (D->uFlags & NIF_TIP) r.Tip = std::move(Tip);
  return CurrentTrayArea().Request(Message, r);
}

}  // namespace

BOOL Shell_NotifyIconA(DWORD message, NOTIFYICONDATAA* data) {
  if (!data) return FALSE;
  return Forward(message, data, std::string(data->szTip, strnlen(data->szTip, sizeof data->szTip))) ? TRUE : FALSE;
}
