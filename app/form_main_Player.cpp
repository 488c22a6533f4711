// Player control: the media player driven by window messages (TWinAmpControl) or, with no
// such window, the desktop's player over MPRIS; a custom player started with the focused file or a temporary playlist of the selection, their
// actions in the Playlist category, the three bars "Playlist tools", "Custom Player
// Control" and "Winamp Control", and the list popup's four player items.
#include <string>
#include <vector>

#include "app/WinAmpControl.h"
#include "app/form_main.h"
#include "engine/QUMA.h"
#include "shared/MyNodeData.h"
#include "grove/GroveTrees.h"
#include "platform/core/Files.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/MediaPlayers.h"
#include "platform/gui/Menus.h"
#include "platform/rtl/SysUtils.h"
#include "settings/QorOptions.h"
#include "toolbars/TbrItem.h"
#include "toolbars/TbrPopup.h"
#include "toolbars/TbrDock.h"
#include "toolbars/TbrPopup.h"
#include "toolbars/TbrToolbar.h"

namespace {

TAction* PlayerAction(TFormMain* Form, const char* Name, const char* Caption, TShortCut Key, int Tag,
                      TNotifyEvent OnExecute) {
  auto* action = new TAction(Form);
  action->SetName(Name);
  action->SetCaption(Caption);
  action->SetHint(Caption);
  action->SetShortCut(Key);
  action->SetTag(Tag);
  action->SetCategory("Playlist");
  action->OnExecute = std::move(OnExecute);
  action->SetActionList(Form->ActionList1);
  return action;
}

TTbrToolbar* PlayerBar(TFormMain* Form, const char* Name, const char* Caption, int Row,
                       std::initializer_list<TAction*> Actions) {
  auto* bar = new TTbrToolbar(Form);
  bar->SetName(Name);
  bar->SetCaption(Caption);
  bar->SetTag(5);
  bar->HideWhenInactive = false;
  // Side by side in the order made, after the bars made before them on their row.
  bar->SetDockRow(Row);
  bar->SetDockPos(Form->ComponentCount());
  bar->SetParent(Form->TBDockUp);
  for (TAction* a : Actions) {
    auto* item = new TTbrItem(nullptr);
    item->SetAction(a);
    bar->Items()->Add(item);
  }
  return bar;
}

// A program parameter that reaches the program as one argument: in double quotes, inner
// double quotes escaped (the shell layer splits at blanks outside quotes).
std::string QuotedParameter(const std::string& Text) {
  std::string out = "\"";
  for (char c : Text) out += c == '"' ? std::string("\\\"") : std::string(1, c);
  return out + "\"";
}

// As the playlist commands warn of a playlist they could not write: one button, Yes.
void PlayerWarning(const std::string& Text) {
  MessageBoxA(Application->Handle(), Text.c_str(), Application->Title.c_str(), MB_YESONLY | MB_ICONWARNING);
}

// Why a desktop player's command failed, in a user's words.
void DesktopPlayerFailed(const TMediaPlayerInfo& Player, const std::string& Error) {
  const std::string name = Player.Identity.empty() ? "The media player" : Player.Identity;
  std::string text;
  if (MediaPlayerGone(Player.Service, Error)) text = name + " is no longer running.";
  else if (Error.find(".NoReply") != std::string::npos || Error.find(".Timeout") != std::string::npos)
    text = name + " does not answer.";
  else text = name + " refused the command:\r" + Error;
  MessageBoxA(Application->Handle(), text.c_str(), Application->Title.c_str(), MB_OK | MB_ICONWARNING);
}

// The name of a player's program or bus name, lower case, without folder or extension:
// "/usr/bin/vlc" and "org.mpris.MediaPlayer2.vlc.instance42" are both "vlc".
std::string PlayerName(const std::string& Text) {
  std::string name = LowerCase(ExtractFileName(Text));
  static const std::string bus = "org.mpris.mediaplayer2.";
  if (name.rfind(bus, 0) == 0) name = name.substr(bus.size());
  return name.substr(0, name.find('.'));
}

// The options with which the player's program adds files to the list of the instance that
// runs, for a player without a track list on the bus; empty when it has none (mpv starts a
// player of its own for every start).
std::string EnqueueOptions(const std::string& Program) {
  const std::string name = PlayerName(Program);
  if (name == "audacious") return "-e";
  if (name == "vlc") return "--one-instance --playlist-enqueue";
  return "";
}

// How "Add to playlist" reaches the desktop player: its track list, else the command line of
// the program the options name when that program is this player and adds to its list.
// Empty when it can not, with the reason in Why.
std::string AddToPlaylistOptions(const TMediaPlayerInfo& Player, const std::string& Program, std::string& Why) {
  const std::string name = Player.Identity.empty() ? "The media player" : Player.Identity;
  const std::string program = PlayerName(Program);
  const bool same =
      !program.empty() && (PlayerName(Player.Service) == program || PlayerName(Player.DesktopEntry) == program);
  std::string options = same ? EnqueueOptions(Program) : "";
  if (options.empty())
    Why = name + " keeps no track list to add to" +
        (same ? std::string(", and its program adds none from its command line")
              : std::string(", and the Winamp player of the options is another program"));
  return options;
}

// The player commands on a desktop player (MPRIS), by the action's Tag.
void DesktopPlayerExecute(TFormMain& F, const TMediaPlayerInfo& Player, int Tag) {
  std::string error;
  auto command = [&](const char* Method) {
    if (!MediaPlayerCommand(Player.Service, Method, &error)) DesktopPlayerFailed(Player, error);
  };
  switch (Tag) {
    case 1: command("Play"); break;
    case 2: {
      // One file is opened as it is; several as the temporary playlist of the selection.
      F.CollectSelectedFiles();
      std::vector<std::string> files;
      for (int i = 0; i < F.AudioFile->Files.GetCount(); ++i) files.push_back(WideToUTF8(F.AudioFile->Files.Get(i)));
      if (files.empty()) return;
      std::string target = files.front();
      if (files.size() > 1) {
        const int written = F.SavePlaylist(false, true, true, false, true);
        if (written < 0) PlayerWarning("Can not save Playlist to File:\r" + DefaultPlaylistFileName());
        if (written <= 0) return;
        target = DefaultPlaylistFileName();
      }
      if (MediaPlayerOpenUri(Player.Service, FileUri(target), &error)) return;
      if (!MediaPlayerUnknownMethod(error)) {
        DesktopPlayerFailed(Player, error);
        return;
      }
      // A player without OpenUri gets the files on its command line.
      if (!F.PlayerFound(F.Options->Player_Winamp, "Winamp")) return;
      std::string parameters;
      for (const std::string& f : files) parameters += (parameters.empty() ? "" : " ") + QuotedParameter(f);
      F.ExecuteFile(F.Options->Player_Winamp, parameters, SW_SHOWNORMAL, ExtractFilePath(F.Options->Player_Winamp));
      break;
    }
    case 3: command("Previous"); break;
    case 4: command("Next"); break;
    case 5: command("Pause"); break;
    case 6: command("Stop"); break;
    case 11:
      F.CollectSelectedFiles();
      if (!Player.HasTrackList) {
        // No track list on the bus: the player's own program adds the files to its list.
        std::string why;
        const std::string options = AddToPlaylistOptions(Player, F.Options->Player_Winamp, why);
        if (options.empty() || F.AudioFile->Files.GetCount() == 0 || !F.PlayerFound(F.Options->Player_Winamp, "Winamp"))
          return;
        std::string parameters = options;
        for (int i = 0; i < F.AudioFile->Files.GetCount(); ++i)
          parameters += " " + QuotedParameter(WideToUTF8(F.AudioFile->Files.Get(i)));
        F.ExecuteFile(F.Options->Player_Winamp, parameters, SW_SHOWNORMAL, ExtractFilePath(F.Options->Player_Winamp));
        return;
      }
      for (int i = 0; i < F.AudioFile->Files.GetCount(); ++i)
        if (!MediaPlayerAddTrack(Player.Service, FileUri(WideToUTF8(F.AudioFile->Files.Get(i))), &error)) {
          DesktopPlayerFailed(Player, error);
          return;
        }
      break;
    case 20: command("Quit"); break;
    default: break;  // 10: a desktop player has no playlist to clear
  }
}

}  // namespace

void TFormMain::CreatePlayerCommands() {
  WinAmpControl = new TWinAmpControl(this);
  WinAmpControl->SetName("WinAmpControl");
  WinAmpControl->SetWindowClassName("Winamp v1.x");
  auto playlist = [this](bool Ask, bool Selected) {
    return [this, Ask, Selected](TObject*) {
      SavePlaylist(Ask, Selected, false, Options->Playlist_EXTINF, Options->Playlist_FullPath);
    };
  };
  act_m3u_Selected_as = PlayerAction(this, "act_m3u_Selected_as", "Save selection as...",
                                     ShortCut('L', TShiftState{ssCtrl, ssShift}), 0, playlist(true, true));
  act_m3u_All_as = PlayerAction(this, "act_m3u_All_as", "Save all files as...",
                                ShortCut('L', TShiftState{ssCtrl, ssAlt}), 0, playlist(true, false));
  act_m3u_Selected_Quick = PlayerAction(this, "act_m3u_Selected_Quick", "Quick Save selection",
                                        ShortCut('L', TShiftState{ssCtrl}), 0, playlist(false, true));
  act_m3u_All_Quick = PlayerAction(this, "act_m3u_All_Quick", "Quick Save all files", ShortCut('L', TShiftState{ssAlt}),
                                   0, playlist(false, false));

  auto winamp = [this](TObject* Sender) { act_winamp_playExecute(Sender); };
  act_winamp_play =
      PlayerAction(this, "act_winamp_play", "Play in Winamp", ShortCut('P', TShiftState{ssAlt}), 1, winamp);
  act_winamp_play_selected = PlayerAction(this, "act_winamp_play_selected", "Play selection in Winamp",
                                          ShortCut('S', TShiftState{ssAlt}), 2, winamp);
  act_winamp_Prev = PlayerAction(this, "act_winamp_Prev", "Previous", 0, 3, winamp);
  act_winamp_Next = PlayerAction(this, "act_winamp_Next", "Next", 0, 4, winamp);
  act_winamp_Pause = PlayerAction(this, "act_winamp_Pause", "Pause", 0, 5, winamp);
  act_winamp_Stop = PlayerAction(this, "act_winamp_Stop", "Stop", 0, 6, winamp);
  act_winamp_ClearPlaylist = PlayerAction(this, "act_winamp_ClearPlaylist", "Clear playlist",
                                          ShortCut('C', TShiftState{ssCtrl, ssAlt}), 10, winamp);
  act_winamp_addToPlaylist = PlayerAction(this, "act_winamp_addToPlaylist", "Add to playlist",
                                          ShortCut('A', TShiftState{ssCtrl, ssAlt}), 11, winamp);
  act_winamp_RUN =
      PlayerAction(this, "act_winamp_RUN", "Run Winamp", ShortCut('W', TShiftState{ssCtrl, ssAlt}), 20, winamp);
  auto custom = [this](TObject* Sender) { act_play_fileExecute(Sender); };
  act_play_file = PlayerAction(this, "act_play_file", "Play file", ShortCut('P', TShiftState{ssCtrl}), 1, custom);
  act_play_selected =
      PlayerAction(this, "act_play_selected", "Play selected files", ShortCut('S', TShiftState{ssCtrl}), 2, custom);

  // The Playlist menu, before Help.
  mnuPlaylist = new TTbrSubmenuItem(nullptr);
  mnuPlaylist->SetName("mnuPlaylist");
  mnuPlaylist->SetCaption("&Playlist");
  Main_Menu->Items()->Insert(Main_Menu->Items()->IndexOf(mnuHelp), mnuPlaylist);
  auto add = [](TTbrCustomItem* Into, TAction* Action) {
    auto* item = new TTbrItem(nullptr);
    item->SetAction(Action);
    Into->Add(item);
  };
  for (TAction* a : {act_m3u_Selected_as, act_m3u_All_as, act_m3u_Selected_Quick, act_m3u_All_Quick})
    add(mnuPlaylist, a);
  mnuPlaylist->Add(new TTbrSeparatorItem(nullptr));
  for (TAction* a : {act_play_file, act_play_selected}) add(mnuPlaylist, a);
  mnuPlaylist->Add(new TTbrSeparatorItem(nullptr));
  for (TAction* a : {act_winamp_play, act_winamp_play_selected, act_winamp_Prev, act_winamp_Next, act_winamp_Pause,
                     act_winamp_Stop, act_winamp_ClearPlaylist, act_winamp_addToPlaylist, act_winamp_RUN})
    add(mnuPlaylist, a);

  TTB_Playlist = PlayerBar(this, "TTB_Playlist", "Playlist tools", 3,
                           {act_m3u_Selected_as, act_m3u_All_as, act_m3u_Selected_Quick, act_m3u_All_Quick});
  TTB_Player = PlayerBar(this, "TTB_Player", "Custom Player Control", 3, {act_play_file, act_play_selected});
  TTB_PlayerWinamp =
      PlayerBar(this, "TTB_PlayerWinamp", "Winamp Control", 3,
                {act_winamp_play, act_winamp_play_selected, act_winamp_Prev, act_winamp_Next, act_winamp_Pause,
                 act_winamp_Stop, act_winamp_ClearPlaylist, act_winamp_addToPlaylist, act_winamp_RUN});

  // The list popup's player items lead its menu; which pair shows is decided as it opens.
  int at = 0;
  auto popupItem = [&](const char* Name, TAction* Action) {
    auto* item = new TTbrItem(nullptr);
    item->SetName(Name);
    item->SetAction(Action);
    PM_TRackList->Items()->Insert(at++, item);
    return item;
  };
  ttr_play_cus = popupItem("ttr_play_cus", act_play_file);
  ttr_play_cus_sel = popupItem("ttr_play_cus_sel", act_play_selected);
  ttr_play_wmp = popupItem("ttr_play_wmp", act_winamp_play);
  ttr_play_wmp_sel = popupItem("ttr_play_wmp_sel", act_winamp_play_selected);
  PM_TRackList->Items()->Insert(at, new TTbrSeparatorItem(nullptr));
  UpdatePlayerActions();
}

void TFormMain::UpdatePlayerActions() {
  if (!WinAmpControl) return;
  const bool window = WinAmpControl->IsRunning();
  TMediaPlayerInfo p;
  const bool desktop = !window && WinAmpControl->DesktopPlayer(Options ? Options->Player_Winamp : "", p);
  act_winamp_RUN->SetCaption(window || desktop ? "Close Winamp" : "Run Winamp");
  act_winamp_RUN->SetHint(act_winamp_RUN->Caption());
  act_winamp_addToPlaylist->SetHint(act_winamp_addToPlaylist->Caption());
  if (!desktop) {
    for (TAction* a : {act_winamp_ClearPlaylist, act_winamp_addToPlaylist, act_winamp_play, act_winamp_play_selected,
                       act_winamp_Prev, act_winamp_Next, act_winamp_Pause, act_winamp_Stop})
      a->SetEnabled(window);
    return;
  }
  // A desktop player: what it says it can do now. It has no playlist to clear.
  const bool playing = p.PlaybackStatus == "Playing";
  act_winamp_play->SetEnabled(p.CanPlay && !playing);
  act_winamp_Pause->SetEnabled(p.CanPause && playing);
  act_winamp_Stop->SetEnabled(p.CanControl && (playing || p.PlaybackStatus == "Paused"));
  act_winamp_Next->SetEnabled(p.CanGoNext);
  act_winamp_Prev->SetEnabled(p.CanGoPrevious);
  act_winamp_play_selected->SetEnabled(p.CanControl);
  // Without a track list the player's program may add the files; else the hint says why not.
  std::string why;
  const bool canAdd = p.HasTrackList || !AddToPlaylistOptions(p, Options ? Options->Player_Winamp : "", why).empty();
  act_winamp_addToPlaylist->SetEnabled(p.CanControl && canAdd);
  if (!canAdd) act_winamp_addToPlaylist->SetHint(act_winamp_addToPlaylist->Caption() + ": " + why);
  act_winamp_ClearPlaylist->SetEnabled(false);
}

void TFormMain::UpdatePlayerPopupItems() {
  if (!WinAmpControl) return;
  TMediaPlayerInfo p;
  const bool running =
      WinAmpControl->IsRunning() || WinAmpControl->DesktopPlayer(Options ? Options->Player_Winamp : "", p);
  ttr_play_cus->SetVisible(!running);
  ttr_play_cus_sel->SetVisible(!running);
  ttr_play_wmp->SetVisible(running);
  ttr_play_wmp_sel->SetVisible(running);
}

bool TFormMain::PlayerFound(const std::string& Path, const char* Name) {
  if (FileExists(Path)) return true;
  const std::string question =
      std::string(Name) + " Player not found:" + Path + "\r" + "Do you want to set " + Name + " Player path?";
  if (MessageBoxA(Application->Handle(), question.c_str(), Application->Title.c_str(), MB_YESNO | MB_ICONQUESTION) !=
      IDYES)
    return false;
  OptionsExecute();
  return FileExists(std::string(Name) == "Winamp" ? Options->Player_Winamp : Options->Player_Custom);
}

void TFormMain::act_winamp_playExecute(TObject* Sender) {
  TWinAmpControl& w = *WinAmpControl;
  const int tag = static_cast<TAction*>(Sender)->Tag();
  // Without a player window the desktop's player takes the commands; its program's path
  // is asked for only where it must be started.
  TMediaPlayerInfo p;
  if (!w.IsRunning() && w.DesktopPlayer(Options->Player_Winamp, p)) {
    DesktopPlayerExecute(*this, p, tag);
    UpdateActions();
    return;
  }
  if (!PlayerFound(Options->Player_Winamp, "Winamp")) return;
  switch (tag) {
    case 1:
      if (w.GetPlaylistLength() <= 0) w.Play();
      else w.StartPlay();
      break;
    case 2:
      w.ClearPlaylist();
      CollectSelectedFiles();
      for (int i = 0; i < AudioFile->Files.GetCount(); ++i) w.AddFile(WideToUTF8(AudioFile->Files.Get(i)));
      w.GoToPlaylistStart();
      if (w.GetPlaylistLength() > 0) w.StartPlay();
      break;
    case 3: w.PreviousTrack(); break;
    case 4: w.NextTrack(); break;
    case 5:  // "Pause", as its caption says
      w.Pause();
      break;
    case 6:  // "Stop"
      w.Stop(false, false);
      break;
    case 10: w.ClearPlaylist(); break;
    case 11:
      CollectSelectedFiles();
      for (int i = 0; i < AudioFile->Files.GetCount(); ++i) w.AddFile(WideToUTF8(AudioFile->Files.Get(i)));
      break;
    case 20: {
      if (w.IsRunning()) {
        w.ClosePlayer();
        break;
      }
      const std::string player = Options->Player_Winamp;
      ExecuteFile(ShortPathName(player), "", SW_SHOWNORMAL, ExtractFilePath(player));
      break;
    }
    default: break;
  }
  UpdateActions();
}

void TFormMain::act_play_fileExecute(TObject* Sender) {
  if (!PlayerFound(Options->Player_Custom, "Custom")) return;
  const std::string player = Options->Player_Custom;
  switch (static_cast<TAction*>(Sender)->Tag()) {
    case 1: {
      TGroveNode* focused = LIST_Main->FocusedNode();
      if (!focused || NodeData(focused)->NodeKind != NODE_FILE) return;
      ExecuteFile(player, QuotedParameter(ShortPathName(NodeData(focused)->FullFileName)), SW_SHOWNORMAL,
                  ExtractFilePath(player));
      break;
    }
    case 2: {
      // The player must not play an older playlist: a list that could not be written
      // starts nothing.
      const int written = SavePlaylist(false, true, true, false, true);
      if (written < 0) PlayerWarning("Can not save Playlist to File:\r" + DefaultPlaylistFileName());
      if (written <= 0) return;
      ExecuteFile(player, QuotedParameter(ShortPathName(DefaultPlaylistFileName())), SW_SHOWNORMAL,
                  ExtractFilePath(player));
      break;
    }
    default: break;
  }
}
