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
#include <string>
#include <vector>

#include "platform/gui/ActnList.h"
#include "platform/gui/Forms.h"

class TAudioFile;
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
class TApplicationEvents;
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
  // busy (see Busy).
  void ShowProgress(int Maximum, bool Show);
  // One gauge step; every eleventh call lets the message loop run once.
  void ProgressStep();
  void EnableMainControls(bool Enabled);
  void SetStatusText(const std::string& Text);
  // The engine's per-file callback: the file's name into the status line, a step, a pump.
  void ShowFileProgress(const std::u16string& FileName);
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
  // The remembered folders into the address box (its text kept) and the caption.
  void RefreshAddressBox();
  void UpFolder();
  void OpenFolder();
  void RefreshTracklist();
  int PathRoad() const;
  void SetPathRoad(int Value);

  // ---- Settings (form_main_Settings.cpp)
  void ApplySettings();
  void SaveSettings();

  // ---- Run-time menus (form_main_Menus.cpp)
  // Writes each missing mask list with its defaults and resets its option.
  void WriteDefaultMaskLists();
  void BuildMenus();
  // The list header's layout to and from a ".hdr" file; errors are swallowed, a missing
  // file loads nothing.
  void SaveColumnLayout(const std::string& FileName);
  void LoadColumnLayout(const std::string& FileName);
  // Folder + name of every entry matching folder/*Extension, in the order the file system
  // gives them.
  void ListFiles(const std::string& Folder, const std::string& Extension, std::vector<std::string>& List);
  void BuildToolbarsMenu();
  void BuildHeaderPopup();
  // "Add current mode...": asks for a name and saves the layout under it.
  void SaveColumnMode();
  // The Structure menu's mask items (all but the editor item and the separator before it).
  std::vector<TTbrCustomItem*> StructureItems() const;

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

private:
  friend class TBusyScope;
  void FormCreate();
  void CreateComponents();
  void CreateMenus();
  void CreateActions();
  void CreateTopDock();
  void CreateViewer();
  void CreateListColumns();
  void CreateImageLists();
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
  bool FClosePending = false;
  bool FShutDown = false;
  std::uint8_t FStepCounter = 0;
};

// ---- Small operations shared by the commands (form_main_Tools.cpp)

// An information box with one OK button.
void ShowInfo(const std::string& Message);
// The integer before the first "/" (the whole text without one); 0 when that is no number.
int LeadingNumber(const std::string& Text);
// Blank after trimming, "[empty]", or a "<token>".
bool IsEmptyOrToken(const std::string& Text);
// The program folder + "Temp/Default.m3u".
std::string DefaultPlaylistFileName();
// The system gives no short names here: the path itself.
std::string ShortPathName(const std::string& Path);
// The program's data folders, made at start when missing.
inline constexpr const char* DATA_FOLDERS[5] = {"Database", "Templates", "setup", "Temp", "Tracklist"};
