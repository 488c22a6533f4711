// The main window: the program-wide engine and settings, the folder tree, the file list,
// the viewer panel, the run-time menus, the busy state of long operations and the
// status line. Built in code from its component table (no form resource).
//
// Topic files: form_main.cpp (creation, first show, activation, close and shut-down),
// form_main_Layout.cpp (the components), form_main_Navigation.cpp (folder choice and the
// address box), form_main_Busy.cpp (progress, busy scope, Stop, status line),
// form_main_Settings.cpp (settings applied and saved), form_main_Menus.cpp (mask lists,
// run-time menus, column layouts, the Toolbars menu), form_main_Tools.cpp (the small
// operations the commands share).
//
// Everything here runs on the thread that runs the windows. The program makes one
// TFormMain, after which the progress window is handed to it (SetProgressWindow);
// until then ShowProgress shows nothing. The form owns its components, the engine, the
// settings object and the store; ShutDown frees the engine, so every handler that runs
// after a close finds AudioFile empty and does nothing with it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/QuickBoxes.h"
#include "platform/gui/ActnList.h"
#include "platform/gui/Forms.h"
#include "platform/rtl/DateTime.h"
#include "tags/QUMA_RECORDS.h"

class TAudioFile;
struct TStartArguments;
class TEngineDialogs;
class THueIniFile;
class TQorOptions;
class TTbrDock;
class TTbrToolbar;
class TTbrToolWindow;
class TTbrCustomItem;
class TTbrItem;
class TTbrSubmenuItem;
class TTbrPopupMenu;
class TDkSplitter;
class TGroveStringTree;
class THueStatusBar;
class THuePageControl;
class THueTabSheet;
class THueFolderDialog;
class THueImageList;
class TFormSearchSplash;
class TFxGradient;
class TLabel;
class TComboBox;
class TPanel;
class TSplitter;
class TMemo;
class TButton;
class TImage;
class TCheckBox;
class TGroupBox;
class TBitmap;
struct TTagFieldMask;
struct TMegaWizardInfo;
class TEngineDialogs;
class TWideStringList;
struct TTagFull;
class TApplicationEvents;
class TFxTrayIcon;
class TFxFolderMonitor;
class TBaseScanner;
class TWinAmpControl;
class TSaveDialog;
class TTimer;
struct IDataObject;
namespace uoole {
class TUOTextSource;
}
class TQorDatabase;
class TQorQuery;
class TQorTable;
class TDataSource;
class TDataSet;
class TField;
struct TMyNodeData;
struct TAlbumReport;
struct TGroveNode;
namespace GroveExplorerTree {
class TGroveExplorerTreeview;
}

// The window's caption (its trailing blank belongs to it).
inline constexpr const char* MAIN_CAPTION = "Norlith Tagvane 2 ";
// The registry key of the toolbar layout.
inline constexpr const char* TOOLBARS_KEY = "Software\\Brelmont\\Norlith Tagvane\\Toolbars";
// The path-road flag (Tree_Shell's Tag): the tree drives the folder choice, or a folder
// is being chosen by path and the tree only follows.
inline constexpr int ROAD_TREE = 0;
inline constexpr int ROAD_PATH = 5;

class TFormMain : public TForm {
public:
  // Runs the creation steps: folders, settings, menus; the window stays hidden.
  explicit TFormMain(TComponent* AOwner);
  ~TFormMain() override;
  std::string ClassName() const override { return "TFormMain"; }

  // The progress window the program block made; not owned. Its Stop area cancels the
  // engine's operation and enables this window's controls.
  void SetProgressWindow(TFormSearchSplash* Window);
  TFormSearchSplash* ProgressWindow() const { return FProgress; }

  // ---- Lifecycle (form_main.cpp)
  // Settings and toolbar layout into the store and the registry, the column layout into
  // "setup/column_default.hdr", the store into "qor.ini"; then the engine is freed.
  // Runs once; a second call does nothing.
  void ShutDown();
  bool FirstShow = true;
  bool SilentSave = false;

  // ---- Busy state (form_main_Busy.cpp)
  // Nothing while the window is hidden; otherwise disables the main controls (or enables
  // them), sets the gauge to 0 of Maximum and shows (or hides) the progress window.
  // Show and hide pair up as the bracket of a long operation: inside it the window is
  // busy (see Busy). Brackets nest: an inner show only sets the gauge, and its hide gives
  // the gauge back as the outer left it; the controls come back and the progress window
  // goes only when the outermost bracket ends.
  void ShowProgress(int Maximum, bool Show);
  // One gauge step; every eleventh call lets the message loop run once.
  void ProgressStep();
  void EnableMainControls(bool Enabled);
  void SetStatusText(const std::string& Text);
  // The engine's per-file callback: the file's name into the status line, a step, a pump.
  void ShowFileProgress(const std::u16string& FileName);
  // The open progress window's gauge from 0 again, for a next stage of Maximum steps.
  void RestartProgress(int Maximum);
  // A long operation runs: every command but Stop is refused, and a close request stops
  // the operation and closes the window once it has ended.
  bool Busy() const { return FBusyDepth > 0; }
  // A long operation from start to end, also when it leaves by an exception: shows the
  // progress window for Maximum steps and hides it again. Nestable.
  class TBusyScope {
  public:
    TBusyScope(TFormMain& Form, int Maximum);
    ~TBusyScope();
    TBusyScope(const TBusyScope&) = delete;
    TBusyScope& operator=(const TBusyScope&) = delete;

  private:
    TFormMain& FForm;
  };
  // The message pump of ProgressStep and ShowFileProgress; unset, the application's
  // (tests count the pumps through it).
  std::function<void()> ProgressPump;

  // ---- Navigation (form_main_Navigation.cpp)
  // Stores the folder (LastFolder, remembered folders) and, on the path road, moves the
  // tree there. Blank paths are ignored.
  void SelectFolder(const std::string& Path);
  // The tree's focused folder, when the tree drives the choice and nothing runs.
  void FolderFromTree();
  // The remembered folders into the address box (its text kept) and the caption; the
  // status totals and the quick editor recomputed.
  void RefreshAddressBox();
  void UpFolder();
  void OpenFolder();

  // ---- Start arguments (form_main_Start.cpp)
  // Opens the window on the folder the program was started with, as a chosen folder is
  // (the path road, a scan), and selects the files given once the list holds them. Run at
  // the end of the first activation; nothing without a folder.
  void OpenStartArguments(const TStartArguments& Start);
  // The files still waiting from OpenStartArguments, selected among the listed rows (their
  // groups opened, the first focused); the wait ends here even when none is listed.
  void SelectStartFiles();
  // At the start, once the window is painted: the folder tree on Folder (the settings' last
  // folder), and the address box and the remembered folders with it, as a choice of its node
  // in the tree makes them, without a scan. Nothing when the tree cannot reach it.
  void ShowStartFolder(const std::string& Folder);
  void RefreshTracklist();
  int PathRoad() const;
  void SetPathRoad(int Value);

  // ---- Settings (form_main_Settings.cpp)
  void ApplySettings();
  void SaveSettings();
  // A save point (the close, the options' OK): the settings store to "qor.ini" and the
  // registry store to its file, each written once, whole. False when either could not be
  // written (what was not written stays in memory for the next save point); Problem then
  // says so in words for the user.
  bool WriteSettingsFiles(std::string& Problem);
  // The stored window bounds, splitter and viewer sizes brought into the screen's work
  // area and the window (form_main_Settings.cpp).
  void FitStoredLayout();

  // ---- The window's own files (form_main.cpp)
  // A file of the window's own that was set aside, in words for the user (empty: none).
  // The notes of the start are shown together once, at the end of the first activation;
  // later ones at once. A note already given is not given again.
  void NoteKeptFile(const std::string& Note);
  void ShowKeptFileNotes();
  // The notes given, in order (for tests and the debug log).
  const std::vector<std::string>& KeptFileNotes() const { return FKeptFileNotes; }

  // ---- Run-time menus (form_main_Menus.cpp)
  // Writes each missing mask list with its defaults and resets its option.
  void WriteDefaultMaskLists();
  void BuildMenus();
  // The list header's layout to and from a ".hdr" file; errors are swallowed, a missing
  // file loads nothing.
  void SaveColumnLayout(const std::string& FileName);
  void LoadColumnLayout(const std::string& FileName);
  // After a layout is loaded: exactly this build's columns (see form_main_Menus.cpp).
  void MergeListColumns();
  // Folder + name of every entry matching folder/*Extension, in the order the file system
  // gives them.
  void ListFiles(const std::string& Folder, const std::string& Extension, std::vector<std::string>& List);
  void BuildToolbarsMenu();
  void BuildHeaderPopup();
  // "Add current mode...": asks for a name and saves the layout under it.
  void SaveColumnMode();
  // The Structure menu's mask items (all but the editor item and the separator before it).
  std::vector<TTbrCustomItem*> StructureItems() const;

  // ---- Track-list database (form_main_TrackList.cpp)
  // Opens the database (an empty name: "Tracklist/Default.lst" in the program folder),
  // made from "track_cfg.sql" when missing; a file that opens read-only, or the default
  // while another running program holds it (its lock "tracklist.lck" in the program folder),
  // is replaced for this run by a random-named one (in the second case deleted at the
  // shut-down); then lists it.
  void OpenTrackListDatabase(const std::string& FileName);
  // The lock file of the default list, held from its opening to the shut-down.
  static std::string TrackListLockName();
  void CreateTrackListDatabase();
  // Adds to an open track list the columns "track_cfg.sql" has and it lacks (a list an
  // older build wrote); false when the list cannot be brought to the script's columns.
  bool UpgradeTrackList();
  // A copy of a list file (and of the journal of a write in progress beside it); false
  // when it cannot be made.
  static bool CopyTrackListFile(const std::string& From, const std::string& To);
  // Connects to the list file named and brings it to the script's columns; false (closed)
  // when it cannot be opened for writing.
  bool OpenStoredTrackList();
  // A second window on the default list another running program holds: Name (MainDB's file)
  // becomes a second name of the list's file (no copy), connected read-only; false (closed,
  // Name gone) when the list cannot be read so (a write of the other program under way, an
  // older build's columns, a file system without links).
  bool ShareTrackListFile(const std::string& List, const std::string& Name);
  // Before the first write of a window that shares another program's list: the list is
  // copied under its name and connected for writing (an empty list when no copy can be
  // made); the other program's file is never written.
  void OwnTrackList();
  // At the shut-down of a window that stood in for another's list: when no other window
  // holds the default list any more, this window's list becomes it (the settings it just
  // wrote are the next start's); else its list goes.
  void HandOverTrackList();
  // At the start, on the list just built from the stored rows and before it is painted:
  // each row's file compared with the file's status (time and size, ListedFileChange);
  // rows of files that changed are read again, rows of files that are gone are removed.
  void CheckStoredRows();
  // At the start: the tree and the address box on the folder the stored list is the scan
  // of, when it is another than the settings' (written by another window, or by a run that
  // ended without writing its settings) and still there.
  void ShowListFolder(const std::string& Folder);
  // Lets the windows shown so far reach the screen painted before a long step that does not
  // pump (the start's opening of a large stored list).
  void PaintNow();
  void CloseTrackList();
  // Connected; otherwise, outside the first show, "Can not open: Tracklist Database!".
  bool TrackListConnected();
  // A track-list row's tag and stream fields in a dataset (ETTABLE, which WriteTrackRow
  // fills, or the list's query), looked up once for a run of rows: a scan or list build
  // that looked each one up by name at every row spent more on the lookups than on the
  // values.
  // Tag: per list column (TListColumn), the field of its tag field ("a" + the field's Name); null for
  // the columns that show none.
  struct TTrackRowFields {
    explicit TTrackRowFields(TDataSet& Set);
    std::vector<TField*> Tag;
    TField *ExistsV1, *ExistsV2, *ValidMpeg, *Lyrics, *TrackNum, *TagVersion, *Encoder, *Channel, *Bitrate, *SampleRate,
        *Time, *FileSize, *ExistsArt, *ExistsLyrics;
  };
  // The engine's current values into ETTABLE's row being inserted or edited.
  void WriteTrackRow();
  void WriteTrackRow(const TTrackRowFields& Fields);
  // ETTABLE filtered to the row; true when no row matches.
  bool LocateTrackRow(int ID);
  void FillRememberedLists();
  // The database file and its side files, so that a fresh one starts clean.
  static void DeleteTrackListFile(const std::string& FileName);

  // ---- Folder scan (form_main_Scan.cpp)
  void RescanFolder();
  int SelectedFileType() const;
  void LoadScannedFiles();
  void SelectFileType(int Number);
  void TABS_TypesChange();
  void tbtID3_DefaultClick(TObject* Sender);
  // The thread road ("Thread scanning"): the scanner walks the folder and each hit is
  // loaded, written and shown at once; the list is built when the walk ends. A walk asked
  // for while an older one still runs starts when that one has ended, and the older one's
  // hits are dropped.
  void StartThreadScan();
  void FileScannerFileFound(const std::string& AName, const std::string& APath, int AAttr, std::int64_t ASize,
                            TDateTime ADateTime);
  void FileScannerProcessDone(std::uint64_t ACount, std::uint64_t ASize);
  // A thread scan is running or waiting for an older walk to end.
  bool ThreadScanRunning() const { return FThreadBusy; }
  // Stops a running walk and waits for its end, serving its hand-overs (which it drops).
  void StopThreadScan();
  // Made with the window's first thread scan; owned by the window.
  TBaseScanner* FileScanner = nullptr;

  // ---- File list (form_main_List.cpp)
  void FillFilterFields();
  void FilterFieldChanged();
  std::string BuildFilterSQL();
  void BuildList();
  void FillListFromQuery();
  TGroveNode* AddFileNode(const std::string& FullFileName);
  std::u16string BuildGroupPath(const std::string& Mask);
  TGroveNode* GroupByMask(const std::string& FileName, const std::u16string& GroupPath);
  TGroveNode* GroupByFolders(const std::string& FileName, const std::string& Root);
  bool FindGroupNode(const std::string& Key, TGroveNode*& Node);
  void StoreStructureChoice();
  void StructureItemClick(TObject* Sender);
  std::uint8_t GetIconIndex(std::uint8_t FormatKind, bool OwnTag, bool ID3v2) const;
  // A new child of Parent (null: the top level) with its record made in place.
  TGroveNode* NewListNode(TGroveNode* Parent);
  static TMyNodeData* NodeData(TGroveStringTree* Tree, TGroveNode* Node);
  TMyNodeData* NodeData(TGroveNode* Node) const;
  // Said by BuildList when its statement was refused (the tests read it).
  std::string LastFilterStatement;
  // The statement of the rows listed now.
  std::string ListStatement;

  // ---- File-list display (form_main_Display.cpp)
  std::u16string ListText(TGroveNode* Node, int Column);
  int ListImageIndex(TGroveNode* Node, int Column);
  TColor ListRowColor(TGroveNode* Node);
  int CompareListNodes(TGroveNode* Node1, TGroveNode* Node2, int Column);
  // Sorts the list as SortTree does, a text column through one collation key per row
  // made before the sort (CompareListNodes compares those while FListKeyed).
  void SortList(int Column, bool Descending);
  void ListHeaderClick(int Column, TMouseButton Button);
  std::u16string ListHint(TGroveNode* Node, int Column);
  void ListDblClick();
  void OpenDefaultEditor();
  void BuildAlbumReport(TGroveNode* Node, TAlbumReport& Report);
  void ListCommand(int Command);
  void QuickRefresh();
  // A file row whose file changed since it was listed, with the file's new time.
  struct TChangedRow {
    TMyNodeData* Data = nullptr;
    TDateTime Date = 0;
    bool HasRecord = false;  // its track-list row was found
  };
  // Quick Refresh's second step: the changed rows' files read again (on the loader threads
  // when there are several) into their nodes and their track-list rows, in one walk of
  // the table.
  void ReadChangedRows(std::vector<TChangedRow>& Rows);
  void FillNodeFromEngine(TMyNodeData& Data);
  void ReplacePathPrefix(TGroveNode* First, const std::string& OldPath, const std::string& NewPath);
  // The lyrics of a file through an engine of the hint's own ("No Lyrics." when none).
  std::u16string LyricsOf(const std::string& FileName);
  // Called before the engine loads a file (the tests count the loads). A scan that loads
  // on several threads calls it as it writes the file's row, in the scan's order.
  std::function<void(const std::string&)> OnLoadFile;
  // The threads a folder scan loads files with: 0 one per core, 1 the scan loads each
  // file itself (the tests compare both).
  int ScanThreads = 0;
  // Hears every status text (the tests record their order).
  std::function<void(const std::string&)> OnStatusText;

  // ---- Tag commands (form_main_Commands.cpp). Every command hands files to the engine only
  // through AudioFile->Files, refilled from the selection by CollectSelectedFiles.
  // SelectChildFiles, then the selected file rows in tree order into Files.
  void CollectSelectedFiles();
  // Every selected folder or group row selects all file rows below it, at any depth.
  void SelectChildFiles();
  // First and its following siblings: their file rows into Files and, when not yet
  // selected, into Selecting (SelectChildFiles selects them all at once); then the same
  // walk below every sibling that is no file row.
  void AddFolderFiles(TGroveNode* First, std::vector<TGroveNode*>& Selecting);
  // The same, the rows selected at once.
  void AddFolderFiles(TGroveNode* First);
  // The row to edit: from the first selected row (else the focused, else the first row)
  // forward to the first file row, which becomes the engine's current file. Off the end:
  // the last row visited, the current file unchanged. Null for an empty list.
  TMyNodeData* GetFocusedFileData();
  // The focused row's next (previous) file sibling becomes the selected, focused row.
  // Without one the row stays as it is, selected.
  void GoToFile(bool Forward);
  // True, after the warning "No Selected Files!", when no row is selected.
  bool NoFilesSelected();
  // The save every editor ends on: the fields of AudioFile->Tag chosen in
  // AudioFile->Fields into every selected file. The action "Save Tag(s)" (menu, toolbar)
  // is the quick editor's save, which fills both first.
  void SaveTagExecute();
  void DeleteTagExecute();
  // The files the engine's last batch could not finish, one warning with a line per file
  // (Lead + path + reason); true when there were any.
  bool ReportFailures(const std::string& Lead);
  // How a batch of the engine ended: the files it reached (its progress calls, each file
  // handled once reached) and whether a Stop ended it before its last file.
  struct TBatchEnd {
    int Reached = 0;
    int Count = 0;
    bool Stopped = false;
    std::u16string FirstLeft;
  };
  // Before an engine batch: nothing reached, no Stop pending.
  void BeginBatch();
  // Right after the batch, before a refresh (which clears the engine's Stop).
  TBatchEnd EndBatch() const;
  void RunSaveBatch(int Count, const std::function<void()>& Save);
  // The batch's report: its failures in one warning (Lead), then the status line: after a
  // Stop "Stopped: D of N files VERB." (the first file left named in the log), else "OK."
  // when nothing failed and SayOK.
  void ReportBatch(const TBatchEnd& End, const std::string& Lead, const std::string& Verb, bool SayOK = true);
  // The text of a stopped batch's status line.
  static std::string StoppedText(const TBatchEnd& End, std::size_t Failed, const std::string& Verb);
  // A question with Yes and No; true for Yes.
  bool AskYesNo(const std::string& Text);

  // ---- The tag editor, copy and paste of a tag, the "Select / Edit" bar
  // (form_main_Commands.cpp)
  // Their actions, the Edit menu, the Tools menu's "Export tools" submenu and the bar;
  // made after the menu bar.
  void CreateEditCommands();
  // "Tag Editor": "No Selected Files!" when nothing is selected; otherwise a selected
  // folder or group row selects its files, the editor runs, and its OK saves.
  void ShowTagEditorExecute();
  // Copy (Tag 1) and paste (Tag 2) of the focused file row's tag. The paste writes the
  // copied values of the fields the chooser ticks (none ticked at first).
  void CopyTagExecute(int Tag);
  // The keyboard focus is in a text box, whose Ctrl+C and Ctrl+V are its own.
  static bool TextBoxFocused();
  // After a save's refresh: the quick editor's one file row into its boxes again, so
  // that its next save does not write the values from before.
  void ShowRefreshedRow();
  TAction* actShowTagEditor = nullptr;
  TAction* actCopyTag = nullptr;
  TAction* actPasteTag = nullptr;
  TTbrSubmenuItem* mnuEdit = nullptr;
  TTbrSubmenuItem* tbsm_ExportTools = nullptr;
  // "Genres List Editor" in the Tools menu.
  TTbrItem* TBItem58 = nullptr;
  void TBItem58Click(TObject* Sender);
  TTbrToolbar* tbt_editor = nullptr;
  // The tag the last copy took; empty at creation.
  std::unique_ptr<TTagFull> CopiedTag;
  // The engine's windows (the tag-field chooser, the batch dialogs): AudioFile->Dialogs
  // unless a test scripts its own.
  std::unique_ptr<TEngineDialogs> EngineWindows;

  // ---- Viewer, quick editor, status totals, action states (form_main_Viewer.cpp)
  // More than one row selected, or one row with child rows.
  bool QuickEditorInUse();
  // In use: the check boxes into their fields' mask flags; otherwise those flags set.
  void GetQuickEditorFieldMask(TTagFieldMask& Mask);
  // In use: the check boxes from their flags; otherwise nothing.
  void SetQuickEditorFieldMask(const TTagFieldMask& Mask);
  void GetQuickEditorTag(TTagFull& Tag);
  // The quick editor's box of a field; null when it has none.
  TComboBox* QuickBox(TTagField Field) const;
  void UpdateQuickEditor();
  bool IsQuickEditorFieldChecked(int Tag);
  void EnableQuickEditorField(int Tag, bool Enabled);
  // The boxes from a file row.
  void SetQuickEditorFromRow(const TMyNodeData& Data);
  // The row's values again from its file when the file changed after the row was listed
  // or one of the boxes' texts fills its track-list column (it may have been cut); true
  // when it was read again.
  bool RefreshStaleRow(TMyNodeData& Data);
  // The one row read again from its file, into the node and the track list.
  void RefreshRow(TMyNodeData& Data, TDateTime Date);
  // RefreshRow's step: the file loaded into the node and its track-list row.
  void ReadRowAgain(TMyNodeData& Data, TDateTime Date);
  void QuickSaveClick();
  void FillQuickEditorLists();
  void ShowViewer();
  void ClearViewer();
  void UpdateStatusTotals();
  // The action states by the selection and the focused row's kind (the form's own update first).
  void UpdateActions() override;
  void ListFocusChanged(TGroveNode* Node);
  void ListSelectionChanged();
  void StatusBarHTMLImageNeeded(const std::u16string& Src, TBitmap*& Image);
  int LastSelectedCount = -1;
  // The single file row the quick editor's boxes show (fault-safe: never the focus alone).
  TGroveNode* QuickEditorRow = nullptr;

  // ---- Tag editors and options (form_main_Editors.cpp)
  // The advanced tag editor's field choice of its last multi-file save; kept for the run,
  // never stored.
  TTagFieldMask AdvEditorFields;
  // Both ID3 versions of every selected file from the record (no question): quietly
  // while SilentSave, else under the progress window and followed by Quick Refresh.
  void WriteTagSynchronizator(const TTagSynchronizator& Sync);
  // The editors' "Save and Prev/Next": Save runs with SilentSave on (and, for a single
  // file, the save question off), then the focus moves; both are put back afterwards,
  // also when Save raises.
  void EditorSaveAndMove(bool Forward, bool MultiFile, const std::function<void()>& Save);
  void AdvTagEditorExecute();
  void TagEditorV1V2Execute();
  // "Program Options": the dialog loaded from the options; OK stores, saves and applies.
  void OptionsExecute();
  // The windows of the engine's dialogs (the tag-field chooser of the copy buttons …),
  // made on first use when nobody set the engine's.
  void EnsureEngineDialogs();
  TAction* actAdvTagEditor = nullptr;
  TAction* actTagEditor_V1V2 = nullptr;
  TAction* actOptions = nullptr;

  // ---- Batch commands (form_main_Batch.cpp): the Tools commands that hand the selection
  // to the engine and its windows, the mask menus, the mask editors, quick rename and
  // the two mask previews. Each refuses to run without an engine; the files the engine
  // could not finish are shown in one warning and the status line then does not say "OK.".
  // The advanced file wizard's record: the remembered lists, the two mask lists (owned by
  // Masks), the focused file row's seven basic values.
  struct TMegaWizardLists {
    std::unique_ptr<TWideStringList> RenameMasks, FilenameToTagMasks;
  };
  void FillMegaWizardInfo(TMegaWizardInfo& Info, TMegaWizardLists& Masks);
  void MegaWizardExecute();
  // Sender Tag 99 (the previews): the selection they gathered is used as it is.
  void FileNameToTagExecute(TObject* Sender);
  void RenameFilesExecute(TObject* Sender);
  void ID3SynchronizationExecute();
  // By the item's Tag: 1 a chosen folder, 2 the file's folder, 3 its "Lyrics" folder.
  void ExtractLyricsClick(TObject* Sender);
  // Tags 1-3 album pictures, 4-6 track pictures, to the same three folder kinds.
  void ExtractImageClick(TObject* Sender);
  void FormatTrackNumbersExecute();
  void WizardCSVExecute();
  void WizardHTMLExecute();
  void ReplaceWizardExecute();
  void RenameFileFormExecute();
  void RenameFolderFormExecute();
  // A mask item: checked, the option, the viewer's box and the submenu's hint; then the
  // command, or "No Selected Files!" without a selection.
  void tbi_RenameMaskClick(TObject* Sender);
  void tbi_filenameToTagClick(TObject* Sender);
  // Mode 0 rename, 1 file name to tag, 2 structure; the menus are built again afterwards.
  void MaskEditorExecute(int Mode);
  void acren_Test_RenameExecute();
  void acfn_FilenameToTagExecute();
  TAction* actMegaWizard = nullptr;
  TAction* actFileNameToTag = nullptr;
  TAction* actRenameFiles = nullptr;
  TAction* actID3Synchronization = nullptr;
  TAction* actFormatTrackNumbers = nullptr;
  TAction* actWizard_CSV = nullptr;
  TAction* actWizard_HTML = nullptr;
  TAction* actReplaceWizard = nullptr;
  TAction* actRenameFileForm = nullptr;
  TAction* actRenameFolderForm = nullptr;
  // The extraction submenus of "Export tools".
  TTbrSubmenuItem* tbsm_ExtractLyrics = nullptr;
  TTbrSubmenuItem* tbsm_ExtractImages = nullptr;
  TTbrToolbar* TB_Tools = nullptr;
  // The previews' buttons on the viewer's Rename and Filename to Tag pages (Tag 99).
  TButton* btn_Test_rename = nullptr;
  TButton* btn_Test_FNT = nullptr;

  // ---- Web, catalogue, help, file and tray commands (form_main_Web.cpp)
  // Their actions, the "Web / DB" menu, the Help items, the list's popup menu, the keys,
  // the tray icon with its menu and the folder monitor; made after the other components.
  void CreateWebCommands();
  // Tags 1 (web), 2 (from the catalogue), 3 (into the catalogue): the album builder on
  // the selected files; Quick Refresh when it built the album.
  void acweb_GetAlbumExecute(TObject* Sender);
  // The builder's search texts come from this row: the focused row (its first child when
  // it is no file row and has children), else the first selected row.
  TGroveNode* AlbumSourceRow();
  // The lyrics grabber for the focused row; the lyrics written into its file alone.
  void acweb_GetLyricsExecute();
  void acdb_GetTrackExecute();
  void acdb_DatabaseViewerExecute();
  // Tags 1-4: the help file, the home page, a suggestion mail, a mail to a friend.
  void ah_HelpExecute(TObject* Sender);
  static std::string HelpTarget(int Tag);
  void act_DeleteFileExecute();
  void act_DeleteFolderExecute();
  void act_FilePropertiesExecute();
  void PM_TRackListPopup();
  void FormKeyPress(char16_t& Key);
  void ApplicationEventsMinimize();
  void ApplicationEventsRestore();
  void TrayIconClick();
  void act_RestoreExecute();
  // With MinimazeToTray: hidden with the tray icon on, or shown with it off. With no tray
  // on the desktop the window only minimises, as without the option.
  void ShowInTray(bool Minimized);
  // The desktop's trays changed: an icon that is on is added again, and a minimised window
  // goes where it now can be, into the tray or back to a plain minimise; never hidden with
  // no icon to bring it back.
  void TrayAreaChanged();
  // The folder to the trash (the shell asks first); true when it went.
  bool RecycleFolder(const std::string& Path);
  void ShowFileProperties(const std::string& Path);
  bool FocusedIsFile();
  bool FocusedIsFolder();
  // The focused row's full path; empty for a group row or no focused row.
  std::string GetFocusedPath();
  TAction* acweb_GetAlbum = nullptr;
  TAction* acweb_GetLyrics = nullptr;
  TAction* acdb_GetAlbum = nullptr;
  TAction* acdb_SaveAlbum = nullptr;
  TAction* acdb_GetTrack = nullptr;
  TAction* acdb_DatabaseViewer = nullptr;
  TAction* ah_Help = nullptr;
  TAction* ah_OpenHomepage = nullptr;
  TAction* ah_SendSuggestion = nullptr;
  TAction* ah_SendFriend = nullptr;
  TAction* act_DeleteFile = nullptr;
  TAction* act_DeleteFolder = nullptr;
  TAction* act_FileProperties = nullptr;
  TAction* act_Restore = nullptr;
  TTbrSubmenuItem* mnuWebDB = nullptr;
  TTbrItem* tbi_WebGetAlbum = nullptr;
  TTbrPopupMenu* PM_TRackList = nullptr;
  TTbrItem* ttb_OpenFolder = nullptr;
  TTbrItem* tbi_RenameFolder = nullptr;
  TTbrItem* tbi_RenameFile = nullptr;
  TTbrPopupMenu* PM_Tray = nullptr;
  TFxTrayIcon* TrayIcon = nullptr;
  TFxFolderMonitor* FxFolderMonitorMain = nullptr;

  // ---- Playlists (form_main_Playlist.cpp)
  // The list's file rows (all, or the selected ones, a selected folder or group row
  // standing for its files) into an M3U file: the temporary one, one asked for, or one
  // named after the address folder (all) or the first row's artist and album (selection).
  // 1 written, 0 nothing written (no rows, nothing selected, cancelled, not replaced), -1
  // the file could not be written (a warning says so, except for the temporary one).
  int SavePlaylist(bool AskName, bool SelectedOnly, bool Temporary, bool Extended, bool FullPaths);
  // The file's path relative to the playlist's folder ("../" up); a path that is not
  // absolute comes back as it is.
  static std::string MakeRelativePath(const std::string& Playlist, const std::string& File);
  TSaveDialog* SaveDialog = nullptr;

  // ---- Player control (form_main_Player.cpp)
  void CreatePlayerCommands();
  // The media player's actions by its Tag; the custom player's by its Tag.
  void act_winamp_playExecute(TObject* Sender);
  void act_play_fileExecute(TObject* Sender);
  // The player step of UpdateActions: "Run Winamp"/"Close Winamp", the media player's
  // actions enabled while its window exists.
  void UpdatePlayerActions();
  // The list popup's player items: the custom player's while the media player's window
  // does not exist, the media player's while it does. For the popup's OnPopup.
  void UpdatePlayerPopupItems();
  // The player program exists; otherwise asks to set it and runs the options on Yes.
  bool PlayerFound(const std::string& Path, const char* Name);
  TWinAmpControl* WinAmpControl = nullptr;
  TTbrSubmenuItem* mnuPlaylist = nullptr;
  TAction* act_m3u_Selected_as = nullptr;
  TAction* act_m3u_All_as = nullptr;
  TAction* act_m3u_Selected_Quick = nullptr;
  TAction* act_m3u_All_Quick = nullptr;
  TAction* act_winamp_play = nullptr;
  TAction* act_winamp_play_selected = nullptr;
  TAction* act_winamp_Prev = nullptr;
  TAction* act_winamp_Next = nullptr;
  TAction* act_winamp_Pause = nullptr;
  TAction* act_winamp_Stop = nullptr;
  TAction* act_winamp_ClearPlaylist = nullptr;
  TAction* act_winamp_addToPlaylist = nullptr;
  TAction* act_winamp_RUN = nullptr;
  TAction* act_play_file = nullptr;
  TAction* act_play_selected = nullptr;
  TTbrToolbar* TTB_Playlist = nullptr;
  TTbrToolbar* TTB_Player = nullptr;
  TTbrToolbar* TTB_PlayerWinamp = nullptr;
  // The four player items at the head of the list popup.
  TTbrItem* ttr_play_cus = nullptr;
  TTbrItem* ttr_play_cus_sel = nullptr;
  TTbrItem* ttr_play_wmp = nullptr;
  TTbrItem* ttr_play_wmp_sel = nullptr;

  // ---- Drops on the file list (form_main_DragDrop.cpp)
  void CreateDragDrop();
  // A drop on Target (Mode: TGVDropMode): rows of the list itself dropped beside a sibling
  // reorder; otherwise files (15) when offered, else the first text format (13 or 1).
  void LIST_MainDragDrop(TObject* Source, IDataObject* Data, const std::vector<WORD>& Formats, int Mode,
                         TGroveNode* Target);
  // Format 13, else format 1 (UTF-8): the pieces between zeros and line ends, joined by CR LF.
  std::u16string GetDroppedText(IDataObject* Data);
  // The dropped files: audio files into the engine's list for the wizard (TimerDrag), one
  // picture to the advanced editor, one lyrics file to the lyrics viewer.
  void DropFiles(IDataObject* Data);
  void TimerDragTimer();
  void SaveDroppedLyrics(bool Changed, const std::u16string& Text);
  TTimer* TimerDrag = nullptr;
  TGroveNode* DropTarget = nullptr;
  bool InternalMove = false;
  bool DropBusy = false;
  // Dragging rows out: the list's drag runs only its start-drag event (LIST_MainStartDrag),
  // whose StartDragOut is the one drag loop; a drop of it back on the list is known by
  // UOTextSource1 dragging. The list is made by NewFileList (form_main_DragDrop.cpp).
  TGroveStringTree* NewFileList();
  void LIST_MainStartDrag();
  // The list's question whether a drag may start: always yes.
  void OLEDragManager1SourceDragAllow(bool& AllowDrag);
  // Ctrl held: copy and link, else move and link; the selected rows' paths (a group row's
  // file rows) as a file drop list and a shell item list; after a move the file rows go.
  void StartDragOut();
  uoole::TUOTextSource* UOTextSource1 = nullptr;

  // ---- Small operations (form_main_Tools.cpp)
  void OpenDocument(const std::string& FileName);
  void ExecuteFile(const std::string& FileName, const std::string& Parameters, int ShowCmd, const std::string& Folder);

  // ---- Commands
  void AboutExecute();
  void ViewerShowHideExecute();
  void StopExecute();
  void SplitterHotSpotClick();

  // ---- Program-wide objects
  std::unique_ptr<TAudioFile> AudioFile;
  std::unique_ptr<THueIniFile> INIFILE;
  std::unique_ptr<TQorOptions> Options;

  // ---- Components (owned by the form)
  TTbrDock* TBDockUp = nullptr;
  TTbrToolbar* Main_Menu = nullptr;
  TTbrToolbar* tbtPath = nullptr;
  TTbrToolbar* tbtViewType = nullptr;
  TTbrToolWindow* tbt_Formats_Tabs = nullptr;
  THuePageControl* TABS_Types = nullptr;
  TLabel* lbAddress = nullptr;
  TComboBox* edPath = nullptr;
  TDkSplitter* DkSplitter = nullptr;
  GroveExplorerTree::TGroveExplorerTreeview* Tree_Shell = nullptr;
  TGroveStringTree* LIST_Main = nullptr;
  TSplitter* Splitter_Tracklist_Viewer = nullptr;
  TPanel* tbViewer = nullptr;
  THuePageControl* PAGE_VIEWER = nullptr;
  THueTabSheet* TAB_Viewer = nullptr;
  THueTabSheet* TAB_Editor = nullptr;
  THueTabSheet* TAB_Rename = nullptr;
  THueTabSheet* Tab_Filename_to_Tag = nullptr;
  TPanel* Panel_Picture = nullptr;
  TImage* edvIMG = nullptr;
  TPanel* Panel_Lyrics = nullptr;
  TMemo* edvLyrics = nullptr;
  TPanel* Panel_V_Grad = nullptr;
  TFxGradient* Viewer_Gradient = nullptr;
  TLabel* lbViewerHelp = nullptr;
  TButton* SPD_ViewerClose = nullptr;
  TComboBox* CB_REN_Mask = nullptr;
  TComboBox* cb_FNT_Mask = nullptr;
  THueStatusBar* StatusBar = nullptr;
  THueFolderDialog* FolderDialog = nullptr;
  TTbrPopupMenu* PM_GVHeaderPopup = nullptr;
  TApplicationEvents* ApplicationEvents = nullptr;
  // The image lists: the file list's rows, the viewer's row kinds, the tool buttons.
  THueImageList* IMG_TREE = nullptr;
  THueImageList* IMG_72x72 = nullptr;
  THueImageList* Img_16x16 = nullptr;

  TActionList* ActionList1 = nullptr;
  TAction* actRefreshTracklist = nullptr;
  TAction* actStop = nullptr;
  TAction* actUpFolder = nullptr;
  TAction* actOpenFolder = nullptr;
  TAction* ah_About = nullptr;
  TAction* act_Exit = nullptr;
  TAction* actViewerShowHide = nullptr;
  // The viewer's labels and icon, the quick editor (the boxes of kQuickBoxes with their
  // check boxes) and its Control group.
  TLabel* lbv_Tag[5] = {};
  TImage* ImgViewerIco = nullptr;
  TComboBox* mte_Box[kQuickBoxCount] = {};
  TCheckBox* cbmte_Box[kQuickBoxCount] = {};
  // The boxes' captions while their check boxes are hidden (one file row).
  TLabel* lbmte_Box[kQuickBoxCount] = {};
  TComboBox* mte_Track = nullptr;
  TComboBox* mte_Title = nullptr;
  TComboBox* mte_Year = nullptr;
  TComboBox* mte_Genre = nullptr;
  TComboBox* mte_Artist = nullptr;
  TComboBox* mte_Album = nullptr;
  TComboBox* mte_Comment = nullptr;
  TGroupBox* gbControl = nullptr;
  TButton* bt_mte_Save = nullptr;
  TButton* bt_mte_Delete = nullptr;
  std::unique_ptr<TBitmap> StatusImage;
  TAction* actSaveTag = nullptr;
  TAction* act_DeleteTag = nullptr;
  TAction* actSave_Prev = nullptr;
  TAction* actSave_Next = nullptr;
  TAction* actPrevFile = nullptr;
  TAction* actNextFile = nullptr;
  // Made by the commands that own them; while null, the menu items bound to them stay
  // hidden.
  TAction* actMaskEditor_Structure = nullptr;
  TAction* actMaskEditor_Rename = nullptr;
  TAction* actMaskEditor_FilenameToTag = nullptr;
  TAction* acren_Test_Rename = nullptr;
  TAction* acfn_FilenameToTag = nullptr;

  // Menu bar and the items the settings and menus reach.
  TTbrSubmenuItem* mnuFile = nullptr;
  TTbrSubmenuItem* mnuView = nullptr;
  TTbrSubmenuItem* mnuTools = nullptr;
  TTbrSubmenuItem* mnuHelp = nullptr;
  TTbrSubmenuItem* tbsm_FileType = nullptr;
  TTbrSubmenuItem* tbsm_Structure = nullptr;
  TTbrSubmenuItem* tbsm_Columns = nullptr;
  TTbrSubmenuItem* TBS_Toolbars = nullptr;
  TTbrSubmenuItem* tbsm_Rename = nullptr;
  TTbrSubmenuItem* tbsm_FilenameToTag = nullptr;
  TTbrItem* ttb_SearchSubfolders = nullptr;
  TTbrItem* tbi_ThreadScanning = nullptr;
  TTbrItem* tbiQuickRefresh = nullptr;

  // The track list.
  TQorDatabase* MainDB = nullptr;
  TQorQuery* ETSQL = nullptr;
  TQorTable* ETTABLE = nullptr;
  TDataSource* DSSQL = nullptr;
  // The query's and the table's dataset side.
  TDataSet* SQLSet = nullptr;
  TDataSet* TableSet = nullptr;
  // The filter bar and the file-type buttons.
  TTbrToolbar* tbtSQLFilter = nullptr;
  TComboBox* ef1 = nullptr;
  TComboBox* ef2 = nullptr;
  TComboBox* ef3 = nullptr;
  TTbrItem* tbtApplyFilter = nullptr;
  TTbrToolbar* tbt_Types = nullptr;
  TLabel* Label_TypesInfo = nullptr;
  TAction* actQuickRefresh = nullptr;
  // The list commands, by Tag 1 to 6.
  TAction* tracklist_ExpandAll = nullptr;
  TAction* tracklist_CollapseAll = nullptr;
  TAction* tracklist_SelectAll = nullptr;
  TAction* tracklist_UnselectAll = nullptr;
  TAction* tracklist_Inver = nullptr;
  TAction* tracklist_SelectFolder = nullptr;

  // Click handlers of the run-time items that the commands of other parts of the window
  // give; unset, a click does nothing. Every click passes the busy check first.
  TNotifyEvent OnStructureClick;
  TNotifyEvent OnFileTypeClick;
  TNotifyEvent OnID3Click;
  TNotifyEvent OnRenameMaskClick;
  TNotifyEvent OnFilenameToTagMaskClick;

  // Wraps a command so that it is refused while busy.
  TNotifyEvent Guarded(TNotifyEvent Handler);

protected:
  void DoShow() override;
  void Activate() override;
  void DoClose(TCloseAction& Action) override;
  void WndProc(TMessage& Message) override;

private:
  friend class TBusyScope;
  void FormCreate();
  void CreateComponents();
  void CreateMenus();
  void CreateActions();
  void CreateTagActions();
  void CreateEditorCommands();
  void CreateBatchActions();
  void CreateBatchMenus();
  void WireBatchCommands();
  void CreateQuickEditor();
  // Places the quick editor's boxes and its "Control" group inside the page as it is.
  void LayoutQuickEditor();
  void CreateTopDock();
  void CreateViewer();
  void CreateListColumns();
  void CreateImageLists();
  void CreateTrackList();
  void CreateFilterBar();
  void CreateListCommands();
  void WireListEvents();
  void BuildTypeButtons();
  void ForceDataFolders();
  void CloseQuery(bool& CanClose);
  void EnterBusy();
  void LeaveBusy();
  void TreeFocusChanging(bool& Allowed);
  void TreeFocusChanged();
  void TreeDblClick();
  void AddressBarResize();
  void SetHelpCaption(const std::string& Text);
  void ApplicationHint();
  std::string SetupFolder() const;

  TFormSearchSplash* FProgress = nullptr;
  int FBusyDepth = 0;
  // One entry per open ShowProgress bracket: the gauge as the enclosing bracket had it.
  struct TProgressFrame {
    int Maximum = 0, Position = 0;
  };
  std::vector<TProgressFrame> FProgressFrames;
  // An open bracket found the window visible, disabled the controls and showed the
  // progress window: the outermost one's end undoes it.
  bool FProgressShown = false;
  bool FClosePending = false;
  bool FShutDown = false;
  std::uint8_t FStepCounter = 0;
  // The files the engine's batch reached (its OnFile calls since BeginBatch).
  int FBatchReached = 0;
  // When ShowFileProgress last put a file's name on the status line (GetTickCount64).
  std::uint64_t FFileShownAt = 0;
  // The group and folder rows of the build that runs, by their FullFileName.
  std::unordered_map<std::string, TGroveNode*> FGroupNodes;
  // What every row of the build that runs shares (the address box's text, the query's
  // fields of the group path), read once for the build; null outside a build.
  struct TListFill;
  const TListFill* FListFill = nullptr;
  // SortList's rows carry their keys of the sorted column.
  bool FListKeyed = false;
  // The program folder's "Tracklist/" file of this run when the default one is read-only or
  // another running program's.
  bool FRandomDatabase = false;
  // Another running program holds the default list (and keeps it for its whole run).
  bool FLockedOut = false;
  // MainDB reads the default list of another running program, read-only, through a name of
  // its own (ShareTrackListFile) until its first write (OwnTrackList); reads of this window's
  // own (FReadingSharedList above 0) leave it so.
  bool FSharedList = false;
  int FReadingSharedList = 0;
  bool FFirstActivation = false;
  // The files of the start arguments, until the scan of their folder has listed them.
  std::vector<std::string> FStartFiles;
  std::vector<std::string> FKeptFileNotes;
  // The stored track list was set aside: the first activation scans the last folder.
  bool FRescanStoredList = false;
  std::size_t FKeptNotesShown = 0;
  // No "qor.ini" at creation: the first show fits the folder tree to its names.
  bool FFirstLayout = false;
  void FitFolderTree();
  void PackTopDockRows();
  // The thread road: the newest scan asked for, the one whose walk runs, and whether the
  // road holds the busy state.
  void RecreateTrackList();
  void BeginWalk();
  void ThreadScanEnded();
  int FScanNumber = 0;
  int FWalkNumber = 0;
  bool FThreadBusy = false;
  // The default road's loader engines, one per loading thread, made on first use; the
  // quick refresh reads changed files on them too.
  std::vector<std::unique_ptr<TAudioFile>> FLoaderEngines;
  // The loading threads of a scan or refresh (ScanThreads, else one per usable core).
  int LoaderThreads() const;
  // The first Threads loader engines, made when missing, in the main engine's tag mode.
  std::vector<TAudioFile*> LoaderEngines(int Threads);
  void LoadScannedFilesInOrder();
  void LoadScannedFilesOnThreads(int Threads);
};

// The summary of a folder or group row that its hint shows.
struct TAlbumReport {
  std::u16string Text;
  std::int32_t Count = 0;
  std::int32_t Size = 0;
  std::int32_t Time = 0;
  std::int32_t AvgBitrate = 0;
  std::int32_t AvgSampleRate = 0;
};

// The filter bar's fixed rows: list code, kind ("-" none, "S" text, "N" number, "B"
// Boolean), caption, column.
struct TFilterField {
  const char* Code;
  char Kind;
  const char* Caption;
  const char* Column;
};
extern const TFilterField FILTER_FIELDS[12];

// The file-type number of an extension with its dot, compared lower-cased: 1 MPEG audio,
// 2 Windows Media, 3 Ogg, 4 Monkey's Audio, 5 Musepack, 6 AAC, 7 FLAC, -10 any other.
int FileTypeOfExtension(const std::string& Extension);
// The last-write time TFileTools::GetFileDate gives, read from the file's own status (the
// same local time; a name the status call cannot take goes the engine's way): the scan and
// Quick Refresh compare the two for equality.
TDateTime ListedFileDate(TAudioFile& Engine, const std::string& Name);
// Whether a listed file changed since it was listed: gone, changed (its time differs, or
// its size in KB when the row holds one: a write within the time's resolution), or as
// listed. Now is the file's time (ListedFileDate).
enum class TListedChange { Same, Changed, Gone };
TListedChange ListedFileChange(TAudioFile& Engine, const std::string& Name, TDateTime ListedDate, std::int32_t ListedKB,
                               TDateTime& Now);
// The filter value inside quotes: every "'" doubled.
std::string QuoteFilterValue(const std::string& Value);
// Whether the format kind's own tag is present: the own-tag flag, the ID3v2 flag, or by
// the tag mode for AAC and FLAC.
bool GetTagExists(std::uint8_t FormatKind, bool OwnTag, bool ID3v2, std::uint8_t TagMode);
// The main column's kind of token of a structure-mask part.
std::uint8_t TokenKind(const std::string& Part);

// ---- Small operations shared by the commands (form_main_Tools.cpp)

// An information box with one OK button.
void ShowInfo(const std::string& Message);
// The integer before the first "/" (the whole text without one); 0 when that is no number.
// Defined with the catalogue store (album/form_database_qor_Store.h), which reads it alike.
int LeadingNumber(const std::string& Text);
// Blank after trimming, "[empty]", or a "<token>".
bool IsEmptyOrToken(const std::string& Text);
// The program folder + "Temp/Default.m3u".
std::string DefaultPlaylistFileName();
// The system's short name of an existing path (the path itself here), else the path.
std::string ShortPathName(const std::string& Path);
// The program's data folders, made at start when missing.
inline constexpr const char* DATA_FOLDERS[5] = {"Database", "Templates", "setup", "Temp", "Tracklist"};
