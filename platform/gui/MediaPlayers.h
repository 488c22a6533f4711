// The desktop's media players, free of the toolkit: the players that answer on the session
// bus as org.mpris.MediaPlayer2.* (MPRIS), what they say of themselves, and their commands.
//
// Every call blocks for at most a couple of seconds (a player that stopped answering is
// given up, never waited on) and belongs to the window system's thread. Without a session
// bus (no DBUS_SESSION_BUS_ADDRESS) there are no players and nothing is started to find
// one.
#pragma once

#include <functional>
#include <string>
#include <vector>

// One player as it describes itself.
struct TMediaPlayerInfo {
  std::string Service;  // its bus name, "org.mpris.MediaPlayer2.vlc"
  std::string Identity;  // "VLC media player"
  std::string DesktopEntry;  // "vlc"
  std::string PlaybackStatus;  // "Playing", "Paused" or "Stopped"
  bool CanQuit = false;
  bool CanControl = false;
  bool CanPlay = false;
  bool CanPause = false;
  bool CanGoNext = false;
  bool CanGoPrevious = false;
  bool HasTrackList = false;
};

// The player to address: the one whose bus name, desktop entry or identity names Preferred
// (a program's path or name, compared by its file name without case), else the first by bus
// name. False when no player is there. The answer is kept until a player appears, goes or
// changes, or two seconds have passed.
bool FindMediaPlayer(const std::string& Preferred, TMediaPlayerInfo& Player);

// A command of the player's interface ("Play", "Pause", "Stop", "Next", "Previous") or of the
// player as a whole ("Quit", "Raise"). False with the reason in Error when the call failed
// (the player went, refused it or did not answer in time).
bool MediaPlayerCommand(const std::string& Service, const std::string& Method, std::string* Error = nullptr);

// Opens a file:// (or other) address in the player, which plays it.
bool MediaPlayerOpenUri(const std::string& Service, const std::string& Uri, std::string* Error = nullptr);

// Adds an address at the end of the player's track list (players with HasTrackList).
bool MediaPlayerAddTrack(const std::string& Service, const std::string& Uri, std::string* Error = nullptr);

// The address of a local file for OpenUri and AddTrack: "file://" and the path, its bytes
// other than the unreserved ones and "/" percent-encoded.
std::string FileUri(const std::string& Path);

// Called on the window system's thread when a player appears or goes, or a player's state
// changes; nil stops it.
void SetMediaPlayersListener(std::function<void()> Listener);

// True when the error a call reported was "no such method" (a player without OpenUri).
bool MediaPlayerUnknownMethod(const std::string& Error);

// True when the error a call reported means the player is gone: its name has no owner
// (asked of the bus) or it left the bus before it answered.
bool MediaPlayerGone(const std::string& Service, const std::string& Error);
