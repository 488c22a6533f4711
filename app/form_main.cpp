// The main window's life: creation in its fixed steps, the first show, activation, the
// close request and the shut-down in its fixed order.
#include "app/FScanner.h"
#include "app/StartArguments.h"
#include "app/TrackListDb.h"
#include "app/form_main.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "shared/MyNodeData.h"
#include "app/form_search_splash.h"
#include "toolbars/TbrItem.h"
#include "engine/QUMA.h"
#include "engine/forms/EngineWindows.h"
#include "platform/rtl/DB.h"
#include "grove/GroveTrees.h"
#include "hue/HueIni.h"
#include "hue/controls/HuePgCtl.h"
#include "platform/core/Files.h"
#include "platform/core/Process.h"
#include "platform/core/Registry.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/WinUser.h"
#include "platform/rtl/SysUtils.h"
#include "settings/QorOptions.h"
#include "shell/GroveExplorerTree.h"
#include "tags/QUMA_QL.h"
#include "toolbars/DkSplit.h"
#include "toolbars/TbrToolbar.h"

TFormMain::TFormMain(TComponent* AOwner) : TForm(AOwner) {
  CreateComponents();
  CreateWebCommands();
  OnCloseQuery = [this](TObject*, bool& CanClose) { CloseQuery(CanClose); };
  FormCreate();
}

TFormMain::~TFormMain() {
  // The components go while the window is still whole: their last events (a focus
  // change of the tree, a hint) may reach its handlers.
  // The list's popup menu is younger than the list and goes first; siblings are not told.
  if (LIST_Main) LIST_Main->SetPopupMenu(nullptr);
  DestroyComponents();
}

void TFormMain::ForceDataFolders() {
  // The file layer matches an existing folder ignoring case, so an existing "Setup"
  // stays the one settings folder.
  // The scripts and the help page are read where they ship (ProgramFile), never copied.
  for (const char* name : DATA_FOLDERS) CreateDirectoryA((ProgramDataFolder() + name).c_str(), nullptr);
}

void TFormMain::FormCreate() {
  FirstShow = true;
  SilentSave = false;
  AudioFile = std::make_unique<TAudioFile>();
  EngineWindows = std::make_unique<TEngineWindows>();
  AudioFile->Dialogs = EngineWindows.get();
  NoteKeptFile(AudioFile->QuickList().FoldersNote);
  LIST_Main->SetAlign(alClient);
  ForceDataFolders();

  INIFILE = std::make_unique<THueIniFile>(this);
  INIFILE->SetBinaryMode(false);
  INIFILE->SetComment(";");
  INIFILE->SetDelimiter('\\');
  INIFILE->SetRegRoot(rrtHKEY_CURRENT_USER);
  INIFILE->SetWarningMessage("Automatically generated file. DO NOT MODIFY!!!");
  INIFILE->SetPath(ProgramSettingsFolder() + "qor.ini");
  // A store that cannot be read, or is refused or garbled, leaves the defaults and the
  // first start's layout; the user learns what became of the file with the start's notes.
  bool loaded = false;
  if (FileExists(INIFILE->Path())) {
    try {
      loaded = INIFILE->Load();
    } catch (...) {
    }
    NoteKeptFile(INIFILE->LastLoadProblem());
  }
  FFirstLayout = !loaded || INIFILE->Root()->ChildCount() == 0;
  Options = std::make_unique<TQorOptions>();
  Options->SetStorage(INIFILE.get());
  Options->StorageType = eosElIni;
  try {
    Options->Load();
  } catch (...) {
  }
  ApplySettings();
  // The toolbars' places were the first look at the registry store.
  NoteKeptFile(core::RegistryLoadProblem());
  RefreshAddressBox();
  ClearViewer();
  FillFilterFields();
  LIST_Main->SetNodeDataSize(static_cast<int>(sizeof(TMyNodeData)));
  OnStructureClick = [this](TObject* S) { StructureItemClick(S); };
  OnFileTypeClick = [this](TObject* S) {
    auto* item = static_cast<TTbrCustomItem*>(S);
    if (!item->Checked() || static_cast<int>(item->Tag()) != SelectedFileType())
      SelectFileType(static_cast<int>(item->Tag()));
  };
  OnID3Click = [this](TObject* S) { tbtID3_DefaultClick(S); };
  AudioFile->OnFile = [this](const std::u16string& FileName) {
    ++FBatchReached;
    ShowFileProgress(FileName);
  };
  WireBatchCommands();
  CreatePlayerCommands();
  PackTopDockRows();
  CreateDragDrop();
  for (TCheckBox* c : cbmte_Box) c->SetChecked(false);
  AdvEditorFields = TTagFieldMask{};
  UpdateActions();
}

void TFormMain::DoShow() {
  TForm::DoShow();
  if (!FirstShow) return;
  SetHelpCaption("For HELP press F1");
  WriteDefaultMaskLists();
  ApplySettings();
  Tree_Shell->SetActive(true);
  SetPathRoad(ROAD_TREE);
  // The tree reaches the last folder at the first activation, once the window is painted
  // (ShowStartFolder): opening a folder's node reads and looks up every entry of the
  // folder, most of a second for a folder of 120,000 files.
  if (FFirstLayout) FitFolderTree();
}

void TFormMain::FitFolderTree() {
  // Room for the widest shown name and for the names one level below it ("File System"
  // under "Computer"), with a scroll bar; never more than a third of the window. The
  // splitter's place is stored at the close, so later starts keep what the user made of it.
  const int frame = Tree_Shell->Width() - Tree_Shell->ClientWidth();
  const int wanted = Tree_Shell->GetMaxColumnWidth(-1) + Tree_Shell->Indent() + frame + GetSystemMetrics(SM_CXVSCROLL);
  const int position = std::min(wanted, Width() / 3);
  if (position > DkSplitter->Position()) DkSplitter->SetPosition(position);
}

void TFormMain::Activate() {
  TForm::Activate();
  // Listing the database pumps messages, which may activate the window again.
  if (FirstShow && !FFirstActivation) {
    FFirstActivation = true;
    SetHelpCaption("For HELP press F1");
    SetPathRoad(ROAD_TREE);
    OpenTrackListDatabase("");
    SetPathRoad(ROAD_TREE);
    PAGE_VIEWER->SetActivePageIndex(Options->Viewer_Index_TAB);
    FirstShow = false;
    const TStartArguments start = CommandLineStartArguments();
    OpenStartArguments(start);
    ShowKeptFileNotes();
    // A stored list that was set aside is built again by a scan, unless the start's own
    // folder was just scanned.
    if (FRescanStoredList && start.Folder.empty() && !Trim(edPath->Text()).empty()) RefreshTracklist();
  }
  UpdateActions();
  // While an operation runs its progress window stays in front. Only the stacking
  // changes: taking the activation from this window would bring it straight back here.
  if ((Busy() || !Main_Menu->Enabled()) && FProgress && FProgress->HandleAllocated())
    SetWindowPos(FProgress->Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TFormMain::CloseQuery(bool& CanClose) {
  if (!Busy()) return;
  // The running operation uses the engine and the window: it stops first, and the
  // window closes when it has ended.
  CanClose = false;
  FClosePending = true;
  if (AudioFile) AudioFile->Cancel = true;
  if (FileScanner) FileScanner->Stop();
}

void TFormMain::DoClose(TCloseAction& Action) {
  TForm::DoClose(Action);
  if (Action == caNone) return;
  SetHelpCaption("For HELP press F1");
  ShutDown();
}

void TFormMain::ShutDown() {
  if (FShutDown) return;
  FShutDown = true;
  // A walk still running would hand its hits to a window going away.
  StopThreadScan();
  // Fixed order: the window's values into the options, the options into the store, the
  // store to its file; the engine goes only after its values were copied.
  SaveSettings();
  // No window is left to tell of a failure: the next start keeps the last saved settings.
  std::string problem;
  if (!WriteSettingsFiles(problem)) std::fprintf(stderr, "tagvane: %s\n", problem.c_str());
  AudioFile.reset();
  try {
    CloseTrackList();
  } catch (...) {
  }
  // The stand-in for another running program's list becomes the default list when this
  // window closes last, else it goes; the default list is free for the next program.
  try {
    HandOverTrackList();
  } catch (...) {
  }
  ReleaseProcessLock(TrackListLockName());
}

void TFormMain::NoteKeptFile(const std::string& Note) {
  if (Note.empty() || std::find(FKeptFileNotes.begin(), FKeptFileNotes.end(), Note) != FKeptFileNotes.end()) return;
  FKeptFileNotes.push_back(Note);
  std::fprintf(stderr, "tagvane: %s\n", Note.c_str());
  if (!FirstShow) ShowKeptFileNotes();
}

void TFormMain::ShowKeptFileNotes() {
  if (FKeptNotesShown >= FKeptFileNotes.size()) return;
  std::string text = "Some of the program's own files could not be used:";
  for (std::size_t i = FKeptNotesShown; i < FKeptFileNotes.size(); ++i) text += "\n\n" + FKeptFileNotes[i];
  FKeptNotesShown = FKeptFileNotes.size();
  MessageBoxA(Application->Handle(), text.c_str(), Application->Title.c_str(), MB_OK | MB_ICONWARNING);
}

void TFormMain::SetHelpCaption(const std::string& Text) {
  Panel_V_Grad->SetCaption(Text);
  lbViewerHelp->SetCaption(Text);
}
