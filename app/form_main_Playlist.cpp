// M3U playlists of the list or the selection: UTF-8 text, CR LF, "/" paths, absolute or
// relative to the playlist's folder, optionally with "#EXTM3U" and "#EXTINF:" lines.
#include <fstream>
#include <string>
#include <vector>

#include "shared/MyNodeData.h"
#include "app/form_main.h"
#include "engine/QUMA.h"
#include "grove/GroveTrees.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/StdCtrls.h"
#include "platform/rtl/SysUtils.h"
#include "tags/Unicode.h"

namespace {

void PlaylistWarning(const std::string& Text, UINT Buttons = MB_OK) {
  MessageBoxA(Application->Handle(), Text.c_str(), Application->Title.c_str(), Buttons | MB_ICONWARNING);
}

// The folder of a path without its trailing separator ("" for a file in the root).
std::string PlaylistFolderOf(const std::string& Path) {
  const size_t slash = Path.rfind('/');
  return slash == std::string::npos ? std::string() : Path.substr(0, slash);
}

bool WriteLines(const std::string& FileName, const std::vector<std::string>& Lines) {
  std::ofstream out(FileName, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  for (const std::string& line : Lines) out << line << "\r\n";
  out.flush();
  return static_cast<bool>(out);
}

}  // namespace

std::string TFormMain::MakeRelativePath(const std::string& Playlist, const std::string& File) {
  // Two absolute paths share the root; anything else is left as it is.
  if (Playlist.empty() || File.empty() || Playlist[0] != '/' || File[0] != '/') return File;
  std::string l = PlaylistFolderOf(Playlist);
  const std::string d = PlaylistFolderOf(File);
  auto within = [&d](const std::string& Folder) {
    return d == Folder ||
        (d.size() > Folder.size() && d.compare(0, Folder.size(), Folder) == 0 && d[Folder.size()] == '/');
  };
  std::string prefix;
  while (!l.empty() && !within(l)) {
    prefix += "../";
    l = PlaylistFolderOf(l);
  }
  const std::string below = d == l ? std::string() : d.substr(l.size() + 1) + "/";
  return prefix + below + File.substr(File.rfind('/') + 1);
}

int TFormMain::SavePlaylist(bool AskName, bool SelectedOnly, bool Temporary, bool Extended, bool FullPaths) {
  if (!AudioFile || !LIST_Main->GetFirst()) return 0;
  if (SelectedOnly && LIST_Main->SelectedCount() == 0) {
    PlaylistWarning("No Selected files!");
    return 0;
  }
  SetStatusText("Start...");
  // A selected folder or group row stands for its files.
  if (SelectedOnly) SelectChildFiles();

  // M: the first selected row's (or its first child's) artist and album, safe for a name.
  std::string proposed, folder;
  try {
    TGroveNode* r = LIST_Main->GetFirstSelected();
    if (r && NodeData(r)->NodeKind != NODE_FILE && r->FirstChild) r = r->FirstChild;
    if (!r) throw Exception("no row");
    const TMyNodeData& d = *NodeData(r);
    proposed = WideToUTF8(AudioFile->FileTools().MakeFileNameSafe(d.Artist + u" - " + d.Album));
    folder = ExtractFilePath(d.FullFileName);
  } catch (...) {
    proposed.clear();
  }
  std::string name;
  const std::string address = IncludeTrailingPathDelimiter(edPath->Text());
  if (Temporary) {
    name = DefaultPlaylistFileName();
  } else if (AskName) {
    if (!SaveDialog) {
      SaveDialog = new TSaveDialog(this);
      SaveDialog->SetName("SaveDialog");
    }
    SaveDialog->Filter = "Playlist files (*.m3u)|*.m3u|All files (*.*)|*.*";
    SaveDialog->DefaultExt = "m3u";
    SaveDialog->FileName = proposed.empty() ? std::string("playlist.m3u") : proposed + ".m3u";
    SaveDialog->InitialDir = folder;
    if (!SaveDialog->Execute()) return 0;
    name = SaveDialog->FileName;
  } else if (SelectedOnly) {
    name = address + proposed;
  } else {
    name =
        address + WideToUTF8(AudioFile->FileTools().ExtractLastName(UTF8ToWide(ExcludeTrailingPathDelimiter(address))));
  }
  name = ChangeFileExt(name, ".m3u");

  std::vector<std::string> lines;
  int result = 1;
  {
    TBusyScope busy(*this, static_cast<int>(SelectedOnly ? LIST_Main->SelectedCount() : LIST_Main->TotalCount()));
    if (Extended) lines.push_back("#EXTM3U");
    for (TGroveNode* n = LIST_Main->GetFirst(); n; n = LIST_Main->GetNext(n)) {
      if (SelectedOnly && !LIST_Main->Selected(n)) continue;
      const TMyNodeData& d = *NodeData(n);
      if (d.NodeKind == NODE_FILE) {
        if (Extended)
          lines.push_back("#EXTINF:" + std::to_string(d.Time) + "," + WideToUTF8(d.Artist) + " - " +
                          WideToUTF8(d.Title));
        lines.push_back(FullPaths ? d.FullFileName : MakeRelativePath(name, d.FullFileName));
      }
      ProgressStep();
    }
    bool write = true;
    if (!Temporary && FileExists(name)) write = AskYesNo("File already exists! Do you want to REPLACE file?\r" + name);
    if (!write) result = 0;
    else if (!WriteLines(name, lines)) {
      result = -1;
      // The temporary list's caller decides what a failure means.
      if (!Temporary) PlaylistWarning("Can not save Playlist to File:\r" + name, MB_YESONLY);
    }
  }
  if (!Temporary) SetStatusText("Playlist: " + name);
  return result;
}
