// TFormSetFilename: the modal album builder. A list of tracks, each optionally tied to an
// audio file, filled from the files the main window hands over, from an album of the web
// grabber or of the catalogue, edited (numbering, one field copied to every track, the full
// tag editor per track), then written into the files' tags ("Build Album") or stored as a
// new album of the catalogue ("Save to Database"). It owns an engine of its own; the tag-
// field chooser of that engine is the caller's (SetEngineDialogs). User-interface thread
// only.
//
// The caller sets the search texts, the tag version and a start code, adds its files
// (AddFile), shows the window modally and reads AlbumBuilt afterwards.
//
// Each row keeps its own picture: the engine writes every picture it reads to one fixed
// "tmp_image.<ext>", so AddFile copies it to "Temp/" under a name of the row's own. The
// copy goes with its row or, at the latest, with the window.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "shared/MyNodeData.h"
#include "fx/FxGrad.h"
#include "grove/GroveTrees.h"
#include "hue/controls/HueImgLst.h"
#include "hue/controls/HueStatBar.h"
#include "platform/gui/ActnList.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"
#include "tags/QUMA_RECORDS.h"
#include "toolbars/TbrDock.h"
#include "toolbars/TbrItem.h"
#include "toolbars/TbrPopup.h"
#include "toolbars/TbrToolbar.h"

class TAudioFile;
class TEngineDialogs;
// Kept out of this header: the common controls' names clash with the splitters' and the
// tree's in other units.
class TProgressBar;

class TFormSetFilename : public TForm {
public:
  explicit TFormSetFilename(TComponent* AOwner);
  // Writes the layout and header files (errors ignored), removes the rows' picture copies.
  ~TFormSetFilename() override;
  std::string ClassName() const override { return "TFormSetFilename"; }

  // ---- Called by the main window before the window is shown.
  void SetAlbumInfo(const std::u16string& Artist, const std::u16string& Album, const std::u16string& Title);
  // 1 or 2: the ID3 version the engine reads and writes MP3 files with.
  void SetID3Version(std::uint8_t Version) { FTagVersion = Version; }
  std::uint8_t ID3Version() const { return FTagVersion; }
  void SetStartGetAlbumInternet() { FStartCode = 1; }
  void SetStartGetAlbumFromDatabase() { FStartCode = 2; }
  void SetStartSaveAlbumToDatabase() { FStartCode = 3; }
  std::uint8_t StartCode() const { return FStartCode; }
  // The windows of the engine's tag-field chooser; not owned. Unset, Build Album is
  // always cancelled.
  void SetEngineDialogs(TEngineDialogs* Dialogs);
  // Set by Build Album once its chooser was confirmed; read after the window closed.
  bool AlbumBuilt() const { return FAlbumBuilt; }
  // What the last Save to Database did, in words for a status line; empty before one ran.
  const std::string& SaveReport() const { return FSaveReport; }
  const std::u16string& SearchArtist() const { return FArtist; }
  const std::u16string& SearchAlbum() const { return FAlbum; }
  const std::u16string& SearchTitle() const { return FTitle; }

  // ---- Rows
  // A row from the file's tag (or with only its name when the tag cannot be read but the
  // stream is valid); nothing for a file that is no audio file. False when no row came.
  bool AddFile(const std::string& FileName);
  PGroveNode AddRowFromTag(const TTagFull& Tag);
  TTagFull GetRowTag(PGroveNode Node) const;
  TMyNodeData* RowData(PGroveNode Node) const;
  // Ties every row to the first entry of CBFileName whose name matches it (rule of
  // matching in the .cpp); an untied row's file is emptied.
  void AssignFileNames();
  // Whether a file name (without folder) is the one for a row: the title pass, and the
  // track-number pass used only when no entry matched the title.
  static bool TitleMatches(const std::u16string& Title, const std::string& Name);
  static bool NumberMatches(const std::string& TrackText, const std::string& Name);
  // The 31 separators removed and the text lower-cased.
  static std::string NormaliseName(const std::string& Text);
  // The integer before the first "/" of a track text; 0 when that is no number.
  static int LeadingTrackNumber(const std::string& Track);
  void RebuildFileNameList();
  void UpdateStates();
  void SetBusy(bool On, int Maximum = 100);
  bool Busy() const { return FBusy; }
  // Busy from construction to destruction, whichever way the scope is left.
  class TBusyScope {
  public:
    TBusyScope(TFormSetFilename& Form, int Maximum) : FForm(Form) { FForm.SetBusy(true, Maximum); }
    ~TBusyScope() { FForm.SetBusy(false); }
    TBusyScope(const TBusyScope&) = delete;
    TBusyScope& operator=(const TBusyScope&) = delete;

  private:
    TFormSetFilename& FForm;
  };
  void ProgressStep();
  // After every step of the bar, for watchers of a long command.
  std::function<void()> OnProgressStep;
  int ProgressPosition() const;
  int ProgressMax() const;
  bool ProgressVisible() const;

  // ---- Commands
  void MoveRow(bool Up);
  void AddFilesExecute();
  void InsertEmptyRow();
  void DeleteTrack();
  void ClearTrackList();
  void TagEditorExecute();
  void GetLyricsExecute();
  // Tags 1 to 6 and 10 to 12.
  void ToolExecute(int Tag);
  void GetAlbumInternetExecute();
  void GetAlbumFromDatabaseExecute();
  void BuildAlbumExecute();
  void SaveAlbumToDatabaseExecute();
  // The header popup's entries: one per column from the second on.
  void BuildHeaderPopup();
  void ToggleColumn(int Index);
  void FileNameChosen();
  // Runs the start code on the first activation only; later calls do nothing.
  void FormActivate();

  // ---- Display
  std::u16string RowText(PGroveNode Node, TColumnIndex Column) const;
  int RowImage(PGroveNode Node, TColumnIndex Column) const;
  TColor RowColor(PGroveNode Node) const;
  int CompareRows(PGroveNode A, PGroveNode B, TColumnIndex Column) const;
  void HeaderClick(TColumnIndex Column, TMouseButton Button);

  // ---- Files under ProgramDataFolder()
  static std::string SetupFolder();  // "Setup/SetFilename/"
  static std::string LayoutFileName();  // + "Default.set"
  static std::string HeaderFileName();  // + "header.set"
  void ReadLayout();
  void WriteLayout();

  std::unique_ptr<TAudioFile> AudioFile;

  // ---- Components (owned by the form)
  THueImageList* IMG_List = nullptr;
  TActionList* ActionList = nullptr;
  TAction* actMoveUp = nullptr;
  TAction* actMoveDown = nullptr;
  TAction* addFilenames = nullptr;
  TAction* actDeleteTrack = nullptr;
  TAction* actInsertEmptyNode = nullptr;
  TAction* actClearTrackList = nullptr;
  TAction* actBuildAlbum = nullptr;
  TAction* actTagEditor = nullptr;
  TAction* actGetAlbumInternet = nullptr;
  TAction* actGetLyricsFromInternet = nullptr;
  TAction* actGetAlbumFromDatabase = nullptr;
  TAction* actSaveAlbumToDatabase = nullptr;
  // The nine tools in menu order.
  std::vector<TAction*> Tools;
  TPanel* PanelCaption = nullptr;
  TFxGradient* CaptionGradient = nullptr;
  TLabel* lbCaption = nullptr;
  TTbrDock* DockTop = nullptr;
  TTbrToolbar* ttbTrackListMain = nullptr;
  TTbrSubmenuItem* tbsmInternet = nullptr;
  TTbrSubmenuItem* tbsmDatabase = nullptr;
  TTbrSubmenuItem* tbsmTools = nullptr;
  TTbrItem* tbiDatabaseLyrics = nullptr;  // "Get Lyrics" under Database: never enabled
  TGroupBox* gbTrackList = nullptr;
  TGroveStringTree* TrackList = nullptr;
  TTbrPopupMenu* PM_GVHeader = nullptr;
  TTbrPopupMenu* PM_Tools = nullptr;
  TGroupBox* gbFileName = nullptr;
  TComboBox* CBFileName = nullptr;
  TPanel* PanelButtons = nullptr;
  TButton* btSaveToDatabase = nullptr;
  TButton* btBuildAlbum = nullptr;
  TButton* btClose = nullptr;
  TProgressBar* ProgressBar = nullptr;
  THueStatusBar* StatusBar = nullptr;
  TTimer* TimerEnd = nullptr;

  // The page the tag editor showed last.
  // The picture copies the rows own now.
  const std::set<std::string>& PictureCopies() const { return FPictureCopies; }

private:
  void CreateComponents();
  void CreateActions();
  void CreateToolbar();
  void CreateColumns();
  void WireList();
  PGroveNode NewRow();
  // The engine's picture copied to a file of the row's own; "" when the copy fails.
  std::string CopyPicture(const std::string& Source);
  void RowFreed(PGroveNode Node);
  void ShowSaveError(const std::string& Path, const std::string& Failure);
  void FocusChanged(PGroveNode Node);

  std::u16string FArtist, FAlbum, FTitle;
  std::set<std::string> FPictureCopies;
  // Per row, the fields the user changed in the tag editor: Build Album writes them even
  // where the field chooser offers no box for them (the composer, the band, …).
  std::map<PGroveNode, TTagFieldMask> FEditedFields;
  TEngineDialogs* FDialogs = nullptr;
  std::uint8_t FTagVersion = 2;
  std::uint8_t FStartCode = 0;
  bool FFirstActivation = true;
  bool FAlbumBuilt = false;
  std::string FSaveReport;
  bool FBusy = false;
  int FEditorPage = 0;
  unsigned FCopySerial = 0;
};
