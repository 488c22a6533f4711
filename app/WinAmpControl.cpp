// The media player's remote control.
#include "app/WinAmpControl.h"

#include "platform/gui/Forms.h"

// Drives a media player by messages to its main window. Each command goes through Send, which
// looks the window up anew, so a player started or closed between two commands needs no handling.
// A plug-in set on the control is asked first, then the built-in finder, which searches by window
// class.
HWND TWinAmpNonePlugin::GetWindowHandle() { return FindWindowA(FControl->WindowClassName().c_str(), nullptr); }

TWinAmpControl::TWinAmpControl(TComponent* AOwner) : TComponent(AOwner) {
  // Owned by nobody but this control, which frees it.
  FNonePlugin = new TWinAmpNonePlugin(nullptr, this);
  // A desktop player that comes, goes or changes wakes the program's loop, whose idle step
  // brings the commands' states up to date.
  SetMediaPlayersListener([] {
    // Posted, not sent, so the listener returns without waiting for the loop.
    if (Application) PostMessageA(Application->Handle(), WM_NULL, 0, 0);
  });
}

// The listener goes first, so no change is reported during the teardown. SetPlugin(nullptr) then
// withdraws the free notification, or a plug-in that outlives the control would notify a freed
// object.
TWinAmpControl::~TWinAmpControl() {
  SetMediaPlayersListener(nullptr);
  SetPlugin(nullptr);
  delete FNonePlugin;
}

void TWinAmpControl::SetWindowClassName(const std::string& Value) {
  if (Value != FWindowClassName) FWindowClassName = Value;
}

void TWinAmpControl::SetPlugin(TWinAmpCustomPlugin* Value) {
  if (Value == FPlugin) return;
  if (FPlugin) FPlugin->RemoveFreeNotification(this);
  FPlugin = Value;
  if (FPlugin) FPlugin->FreeNotification(this);
}

void TWinAmpControl::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  // The plug-in is being freed: only the pointer is dropped, and GetWindowHandle falls back to the
  // built-in finder.
  if (Operation == opRemove && AComponent == FPlugin) FPlugin = nullptr;
}

HWND TWinAmpControl::GetWindowHandle() {
  if (FPlugin)
    if (HWND w = FPlugin->GetWindowHandle()) return w;
  return FNonePlugin->GetWindowHandle();
}

// SendMessageA returns only when the window has handled the message, so AddFile may pass pointers
// to its own locals.
LRESULT TWinAmpControl::Send(UINT Msg, WPARAM WParam, LPARAM LParam) {
  HWND w = GetWindowHandle();
  return w ? SendMessageA(w, Msg, WParam, LParam) : 0;
}

int TWinAmpControl::GetPlaylistLength() { return static_cast<int>(Send(WM_USER, 0, WA_USER_GETLISTLENGTH)); }
void TWinAmpControl::ClearPlaylist() { Send(WM_USER, 0, WA_USER_DELETE); }
void TWinAmpControl::StartPlay() { Send(WM_USER, 0, WA_USER_STARTPLAY); }

void TWinAmpControl::AddFile(const std::string& FileName) {
  COPYDATASTRUCT data;
  data.dwData = WA_COPYDATA_PLAYFILE;
  // The closing zero is counted: "a.mp3" gives 6.
  data.cbData = static_cast<DWORD>(FileName.size() + 1);
  data.lpData = const_cast<char*>(FileName.c_str());
  Send(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
}

void TWinAmpControl::PreviousTrack() { Send(WM_COMMAND, WA_BUTTON_PREV, 0); }
void TWinAmpControl::Play() { Send(WM_COMMAND, WA_BUTTON_PLAY, 0); }
void TWinAmpControl::Pause() { Send(WM_COMMAND, WA_BUTTON_PAUSE, 0); }

void TWinAmpControl::Stop(bool FadeOut, bool AfterCurrent) {
  // FadeOut wins when both flags are set.
  Send(WM_COMMAND, FadeOut ? WA_STOP_FADEOUT : AfterCurrent ? WA_STOP_AFTER_CURRENT : WA_BUTTON_STOP, 0);
}

void TWinAmpControl::NextTrack() { Send(WM_COMMAND, WA_BUTTON_NEXT, 0); }
void TWinAmpControl::GoToPlaylistStart() { Send(WM_COMMAND, WA_START_OF_PLAYLIST, 0); }
void TWinAmpControl::ClosePlayer() { Send(WM_COMMAND, WA_FILE_CLOSE, 0); }
