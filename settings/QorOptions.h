// The program's settings object: each published property is one value of "qor.ini".
// On-disk format: docs/formats.md#settings-file
#pragma once

#include <cstdint>
#include <string>

#include "hue/HueOpts.h"

// One per program, made, loaded, saved and freed on the thread that runs the windows; the
// fields are plain values that thread reads and writes directly. Load leaves a field
// whose value is missing or unusable as it was; Save raises what its store raises when
// it cannot write. The destructor saves when AutoSave is on and cannot report a failure
// (it is dropped), so a caller that must know saves first.
class TQorOptions : public THueOptions {
public:
  // The owner is ignored: the object has none, no section (so its values are the
  // top-level values of the store) and the registry as its store until the caller
  // chooses another.
  explicit TQorOptions(TComponent* AOwner = nullptr);
  ~TQorOptions() override;
  std::string ClassName() const override { return "TQorOptions"; }

  // The names are the keys of the settings file, spelled as the file has them.
  std::int32_t ATE_ActuveTab = 0;
  std::string CaseLowerWords;
  std::string CaseSymbols;
  std::string CaseUpperWords;
  std::uint8_t Case_Mode = 0;
  bool Case_UseWordsList = false;
  std::int32_t CSV_Export_Format_Index = 0;
  std::int32_t DefaultFileType = 0;
  std::uint8_t DefaultID3 = 2;
  bool DLG_DeleteTags = true;
  bool DLG_FilenameToTag = true;
  bool DLG_RenameFiles = true;
  bool DLG_SaveTags = true;
  std::uint8_t DoubleClickMode = 0;
  bool Enable_ScanOnStart = true;
  std::string Export_CSV_Checked;
  std::string Export_CSV_Fields;
  bool Filename_to_Tag_Spaces_Detector = true;
  bool FoldersTree_DblClick = false;
  std::uint8_t FormatTrack_Len = 2;
  std::uint8_t FormatTrack_Type = 1;
  std::string HTML_Charset;
  std::string LastFolder;
  std::int32_t Main_Height = 600;
  std::int32_t Main_Left = 50;
  std::int32_t Main_Top = 50;
  std::int32_t Main_Width = 800;
  std::string Mask_FilenameToTag;
  std::string Mask_Rename;
  std::string Mask_Structure = "Folders";
  bool Maximize = false;
  bool MinimazeToTray = false;
  std::string Player_Custom;
  // Made when the object is created: the full path of "audacious" or else "vlc" on the PATH.
  std::string Player_Winamp;
  bool Playlist_EXTINF = true;
  bool Playlist_FullPath = false;
  std::int32_t Replace_Spaces_Mode = 0;
  std::string Replace_Words;
  bool Scan_Subfolders = true;
  bool Scan_Thread = false;
  std::uint8_t TabOptions = 0;
  bool Tracklist_ShowHint = true;
  std::int32_t TreeFolders_Width = 100;
  std::int32_t Viewer_Height = 0;
  std::int32_t Viewer_Image_Panel = 0;
  std::int32_t Viewer_Index_TAB = 0;
  std::int32_t Viewer_Lyrics = 200;
  bool Viewer_Visible = true;

  PUBLISHED(TQorOptions, THueOptions, PUBLISHED_FIELD(ATE_ActuveTab), PUBLISHED_FIELD(CaseLowerWords),
            PUBLISHED_FIELD(CaseSymbols), PUBLISHED_FIELD(CaseUpperWords), PUBLISHED_FIELD(Case_Mode),
            PUBLISHED_FIELD(Case_UseWordsList), PUBLISHED_FIELD(CSV_Export_Format_Index),
            PUBLISHED_FIELD(DefaultFileType), PUBLISHED_FIELD(DefaultID3), PUBLISHED_FIELD(DLG_DeleteTags),
            PUBLISHED_FIELD(DLG_FilenameToTag), PUBLISHED_FIELD(DLG_RenameFiles), PUBLISHED_FIELD(DLG_SaveTags),
            PUBLISHED_FIELD(DoubleClickMode), PUBLISHED_FIELD(Enable_ScanOnStart), PUBLISHED_FIELD(Export_CSV_Checked),
            PUBLISHED_FIELD(Export_CSV_Fields), PUBLISHED_FIELD(Filename_to_Tag_Spaces_Detector),
            PUBLISHED_FIELD(FoldersTree_DblClick), PUBLISHED_FIELD(FormatTrack_Len), PUBLISHED_FIELD(FormatTrack_Type),
            PUBLISHED_FIELD(HTML_Charset), PUBLISHED_FIELD(LastFolder), PUBLISHED_FIELD(Main_Height),
            PUBLISHED_FIELD(Main_Left), PUBLISHED_FIELD(Main_Top), PUBLISHED_FIELD(Main_Width),
            PUBLISHED_FIELD(Mask_FilenameToTag), PUBLISHED_FIELD(Mask_Rename), PUBLISHED_FIELD(Mask_Structure),
            PUBLISHED_FIELD(Maximize), PUBLISHED_FIELD(MinimazeToTray), PUBLISHED_FIELD(Player_Custom),
            PUBLISHED_FIELD(Player_Winamp), PUBLISHED_FIELD(Playlist_EXTINF), PUBLISHED_FIELD(Playlist_FullPath),
            PUBLISHED_FIELD(Replace_Spaces_Mode), PUBLISHED_FIELD(Replace_Words), PUBLISHED_FIELD(Scan_Subfolders),
            PUBLISHED_FIELD(Scan_Thread), PUBLISHED_FIELD(TabOptions), PUBLISHED_FIELD(Tracklist_ShowHint),
            PUBLISHED_FIELD(TreeFolders_Width), PUBLISHED_FIELD(Viewer_Height), PUBLISHED_FIELD(Viewer_Image_Panel),
            PUBLISHED_FIELD(Viewer_Index_TAB), PUBLISHED_FIELD(Viewer_Lyrics), PUBLISHED_FIELD(Viewer_Visible))
};
