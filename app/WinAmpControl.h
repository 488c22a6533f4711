// Remote control of a media player by window messages to its main window, found by the
// window's class: play, pause, stop, previous and next, its playlist, closing it.
//
// Here the window is looked for among the top-level windows of the program's own window
// system; no Linux player makes one, so the commands find a window only where something
// registered the class (the tests' recording window). Without one the desktop's player is
// addressed over MPRIS (DesktopPlayer; the main window's player commands). Every call
// belongs to the thread that runs the windows.
#pragma once

#include <string>

#include "platform/gui/MediaPlayers.h"
#include "platform/gui/WinUser.h"
#include "platform/rtl/Classes.h"

class TWinAmpControl;

// Finds the player's window for a TWinAmpControl.
class TWinAmpCustomPlugin : public TComponent {
public:
  explicit TWinAmpCustomPlugin(TComponent* AOwner) : TComponent(AOwner) {}
  std::string ClassName() const override { return "TWinAmpCustomPlugin"; }
  // The player's window, or null.
  virtual HWND GetWindowHandle() = 0;
  // A second answer of the plug-in kind; nothing asks it.
  virtual int GetPluginVersion() = 0;
  virtual void SetDescription(const std::string& Value) { Description = Value; }
  std::string Description;
};

// The default finder: the top-level window whose class is the control's WindowClassName.
class TWinAmpNonePlugin : public TWinAmpCustomPlugin {
public:
  TWinAmpNonePlugin(TComponent* AOwner, TWinAmpControl* Control) : TWinAmpCustomPlugin(AOwner), FControl(Control) {}
  std::string ClassName() const override { return "TWinAmpNonePlugin"; }
  HWND GetWindowHandle() override;
  int GetPluginVersion() override { return 0; }

private:
  TWinAmpControl* FControl;
};

class TWinAmpControl : public TComponent {
public:
  explicit TWinAmpControl(TComponent* AOwner);
  ~TWinAmpControl() override;
  std::string ClassName() const override { return "TWinAmpControl"; }

  const std::string& WindowClassName() const { return FWindowClassName; }
  void SetWindowClassName(const std::string& Value);
  TWinAmpCustomPlugin* GetPlugin() const { return FPlugin; }
  // The control forgets the plug-in when it is freed.
  void SetPlugin(TWinAmpCustomPlugin* Value);

  // The plug-in's window when it gives one, else the none plug-in's.
  HWND GetWindowHandle();
  bool IsRunning() { return GetWindowHandle() != nullptr; }
  // The desktop's media player (MPRIS): the one the program Preferred names, else the first
  // there. False when none runs.
  bool DesktopPlayer(const std::string& Preferred, TMediaPlayerInfo& Player) {
    return FindMediaPlayer(Preferred, Player);
  }

  // Each sends one message to the player's window; nothing (and 0) without one.
  int GetPlaylistLength();
  void ClearPlaylist();
  void StartPlay();
  // The UTF-8 name with its zero: cbData = bytes + 1, dwData 100.
  void AddFile(const std::string& FileName);
  void PreviousTrack();
  void Play();
  void Pause();
  void Stop(bool FadeOut = false, bool AfterCurrent = false);
  void NextTrack();
  void GoToPlaylistStart();
  void ClosePlayer();

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  LRESULT Send(UINT Msg, WPARAM WParam, LPARAM LParam);
  std::string FWindowClassName = "Winamp v1.x";
  TWinAmpCustomPlugin* FPlugin = nullptr;
  TWinAmpNonePlugin* FNonePlugin = nullptr;
};

// The player's message numbers.
inline constexpr UINT WA_USER_GETLISTLENGTH = 124, WA_USER_DELETE = 101, WA_USER_STARTPLAY = 102;
inline constexpr ULONG_PTR WA_COPYDATA_PLAYFILE = 100;
inline constexpr WPARAM WA_BUTTON_PREV = 40044, WA_BUTTON_PLAY = 40045, WA_BUTTON_PAUSE = 40046, WA_BUTTON_STOP = 40047,
                        WA_BUTTON_NEXT = 40048, WA_STOP_FADEOUT = 40147, WA_STOP_AFTER_CURRENT = 40157,
                        WA_START_OF_PLAYLIST = 40154, WA_FILE_CLOSE = 40001;
