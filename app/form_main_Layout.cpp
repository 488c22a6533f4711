// The main window's components, made in code: the top dock with the menu bar, the
// address bar, the view bar and the type tabs; the splitter with the folder tree and the
// file list over the viewer panel; the status bar; the actions.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/ListColumns.h"
#include "app/form_main.h"
#include "app/res/AppImages.h"
#include "fx/FxGrad.h"
#include "grove/GroveTrees.h"
#include "hue/controls/HueFolderDlg.h"
#include "hue/controls/HueImgLst.h"
#include "hue/controls/HuePgCtl.h"
#include "hue/controls/HueStatBar.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/StdCtrls.h"
#include "shell/GroveExplorerTree.h"
#include "tags/Unicode.h"
#include "toolbars/DkSplit.h"
#include "toolbars/TbrDock.h"
#include "toolbars/TbrItem.h"
#include "toolbars/TbrPopup.h"
#include "toolbars/TbrToolWindow.h"
#include "toolbars/TbrToolbar.h"
#include "toolbars/TbrBuild.h"

using namespace GroveExplorerTree;

namespace {

using tbr::ActionItem;
using tbr::Separator;
using tbr::Submenu;

// The toolbars the Toolbars menu lists carry this Tag.
constexpr int kListedBarTag = 5;
// The quick editor's tab picture in Img_16x16: the disk, as the editor saves tags.
constexpr int kEditorTabImage = 52;

// Row and Pos are only a starting order. PackTopDockRows keeps the row and the order of the bars,
// but replaces each visible bar's position with a running length, so small numbers such as 0 and 1
// are enough here.
TTbrToolbar* MakeBar(TFormMain* Form, TTbrDock* Dock, const char* Name, const char* Caption, int Row, int Pos) {
  auto* bar = new TTbrToolbar(Form);
  bar->SetName(Name);
  bar->SetCaption(Caption);
  bar->HideWhenInactive = false;
  bar->SetDockRow(Row);
  bar->SetDockPos(Pos);
  bar->SetParent(Dock);
  return bar;
}

// For entries that have no TAction behind them. Such an item is not covered by the busy gate of
// ActionList1, and the caller sets its check or visible state on the returned pointer. The item
// has no owner; it is handed to Into by Add.
TTbrItem* PlainItem(TTbrCustomItem* Into, const char* Name, const char* Caption, const char* Hint) {
  auto* item = new TTbrItem(nullptr);
  item->SetName(Name);
  item->SetCaption(Caption);
  item->SetHint(Hint);
  Into->Add(item);
  return item;
}

// Key 0 means no shortcut and Image -1 no picture; a bare key code such as VK_F5 is a shortcut
// without modifiers. OnExecute may be nullptr, as for actSave_Prev. The form owns the action, and
// joining List is what puts it behind the gate set in CreateActions. The category is left to the
// caller.
TAction* MakeAction(TFormMain* Form, TActionList* List, const char* Name, const char* Caption, const char* Hint,
                    TShortCut Key, int Image, TNotifyEvent OnExecute) {
  auto* action = new TAction(Form);
  action->SetImageIndex(Image);
  action->SetName(Name);
  action->SetCaption(Caption);
  action->SetHint(Hint);
  action->SetShortCut(Key);
  action->OnExecute = std::move(OnExecute);
  action->SetActionList(List);
  return action;
}

// Caption is UTF-8 and the sheet wants wide text, hence the conversion. Pages makes the sheet
// itself, so there is no parent to set here.
THueTabSheet* Page(THuePageControl* Pages, const char* Name, const char* Caption) {
  THueTabSheet* page = Pages->NewPage();
  page->SetName(Name);
  page->SetCaption(UTF8ToWide(Caption));
  return page;
}

}  // namespace

// The order of the calls matters. The image lists come first because bars and pages take
// Img_16x16; the actions come before the menus and buttons that hold their pointers; the dock
// comes before CreateFilterBar, which puts its bars into TBDockUp. A step moved ahead of what it
// uses would pass on a pointer that is not yet set.
void TFormMain::CreateComponents() {
  SetName("FormMain");
  SetCaption(MAIN_CAPTION);
  SetBounds(50, 50, 800, 600);
  SetKeyPreview(true);
  SetShowHint(true);

  CreateImageLists();
  CreateActions();
  CreateTopDock();
  CreateFilterBar();
  CreateEditCommands();
  CreateTrackList();

  StatusBar = new THueStatusBar(this);
  StatusBar->SetName("StatusBar");
  StatusBar->SetAlign(alBottom);
  StatusBar->SetParent(this);
  // Fixed is stored inverted as Resizable: the two middle panels, with Fixed true, keep their
  // width of 220, while the first (180) and the last (80) can be resized. Only the last panel
  // shows plain text instead of HTML.
  struct {
    int Width;
    bool Html, Fixed;
  } panels[4] = {{180, true, false}, {220, true, true}, {220, true, true}, {80, false, false}};
  for (const auto& p : panels) {
    THueStatusPanel* panel = StatusBar->Panels()->Add();
    panel->SetWidth(p.Width);
    panel->IsHTML = p.Html;
    panel->Resizable = !p.Fixed;
  }
  // After the panels: a bar without panels stays a simple one.
  StatusBar->SetSimplePanel(false);

  // The splitter takes the area left by the dock and the status bar. Its Pane(1) holds the folder
  // tree; Pane(2) holds the file list with the viewer panel, so the splitter has to exist before
  // CreateViewer and the list.
  DkSplitter = new TDkSplitter(this);
  DkSplitter->SetName("DkSplitter");
  DkSplitter->SetAlign(alClient);
  DkSplitter->SetParent(this);
  DkSplitter->SetHotSpotVisible(true);
  DkSplitter->OnHotSpotClick = [this](TObject*) { SplitterHotSpotClick(); };

  Tree_Shell = new TGroveExplorerTreeview(this);
  Tree_Shell->SetName("Tree_Shell");
  Tree_Shell->SetFileObjects({foFolders, foHidden});
  Tree_Shell->SetRootFolder(rfDesktop);
  Tree_Shell->TreeOptions()->SetGveSyncOptions({toCollapseTargetFirst, toExpandTarget, toSelectTarget});
  Tree_Shell->SetAlign(alClient);
  Tree_Shell->SetParent(DkSplitter->Pane(1));
  // Allowed is a reference, so TreeFocusChanging can refuse the move before the focus leaves the
  // old folder. TreeFocusChanged runs only after a move has taken place.
  Tree_Shell->OnFocusChanging = [this](TBaseGroveTree*, PGroveNode, PGroveNode, TColumnIndex, TColumnIndex,
                                       bool& Allowed) { TreeFocusChanging(Allowed); };
  Tree_Shell->OnFocusChanged = [this](TBaseGroveTree*, PGroveNode, TColumnIndex) { TreeFocusChanged(); };
  Tree_Shell->OnDblClick = [this](TObject*) { TreeDblClick(); };

  CreateViewer();

  LIST_Main = NewFileList();
  LIST_Main->SetName("LIST_Main");
  LIST_Main->SetParent(DkSplitter->Pane(2));
  // The columns are added to the header of LIST_Main, so this has to follow NewFileList;
  // FillListFromQuery later sorts by the sort column set there.
  CreateListColumns();
  WireListEvents();
  CreateListCommands();
  CreateQuickEditor();
  // Adds its actions to ActionList1 and its items to the end of mnuTools, so it needs both
  // CreateActions and CreateMenus done. Its entries therefore stand below Prev and Next in the
  // Tools menu.
  CreateEditorCommands();

  FolderDialog = new THueFolderDialog(this);
  FolderDialog->SetName("FolderDialog");

  ApplicationEvents = new TApplicationEvents(this);
  ApplicationEvents->OnHint = [this](TObject*) { ApplicationHint(); };
}

void TFormMain::CreateImageLists() {
  struct {
    // A reference to the form's own pointer: assigning l.List in the loop sets IMG_TREE, IMG_72x72
    // or Img_16x16 itself. With a plain pointer here the members would stay unset.
    THueImageList*& List;
    const char* Name;
    const char* Strip;
  } lists[3] = {{IMG_TREE, "IMG_TREE", app::RES_IMG_TREE},
                {IMG_72x72, "IMG_72x72", app::RES_IMG_72X72},
                {Img_16x16, "Img_16x16", app::RES_IMG_16X16}};
  for (auto& l : lists) {
    l.List = new THueImageList(this);
    l.List->SetName(l.Name);
    app::LoadImageStrip(*l.List, l.Strip);
  }
}

// Has to run before CreateTopDock, since the menus and the address bar are built from these
// pointers. The list comes first because MakeAction puts each new action into it.
void TFormMain::CreateActions() {
  ActionList1 = new TActionList(this);
  ActionList1->SetName("ActionList1");
  // One gate for every action, whichever way it comes (menu, button, shortcut).
  ActionList1->OnExecute = [this](TBasicAction* Action, bool& Handled) {
    // The list's handler runs ahead of the action's own, and Handled = true ends the execution
    // there. While an operation runs, F5 or a menu click thus does nothing, but Escape still
    // reaches actStop; without that exception a running operation could not be stopped from here.
    if (Busy() && Action != actStop) Handled = true;
  };
  actRefreshTracklist = MakeAction(this, ActionList1, "actRefreshTracklist", "Refresh", "Refresh folder", VK_F5,
                                   app::IMG_REFRESH, [this](TObject*) { RefreshTracklist(); });
  actStop = MakeAction(this, ActionList1, "actStop", "Stop", "Stop the running operation", VK_ESCAPE, app::IMG_STOP,
                       [this](TObject*) { StopExecute(); });
  actUpFolder = MakeAction(this, ActionList1, "actUpFolder", "Up", "Up one folder", 0, app::IMG_UP,
                           [this](TObject*) { UpFolder(); });
  actOpenFolder = MakeAction(this, ActionList1, "actOpenFolder", "Open Folder...", "Open a folder", 0,
                             app::IMG_OPEN_FOLDER, [this](TObject*) { OpenFolder(); });
  ah_About = MakeAction(this, ActionList1, "ah_About", "About", "About", 0, app::IMG_ABOUT,
                        [this](TObject*) { AboutExecute(); });
  ah_About->SetCategory("Help");
  act_Exit = MakeAction(this, ActionList1, "act_Exit", "Close", "Close Norlith Tagvane", 0, app::IMG_CLOSE,
                        [this](TObject*) { Close(); });
  act_Exit->SetCategory("Navigate");
  actViewerShowHide =
      MakeAction(this, ActionList1, "actViewerShowHide", "Show / Hide Viewer - Editor", "Show / Hide Viewer - Editor",
                 VK_F9, app::IMG_VIEWER, [this](TObject*) { ViewerShowHideExecute(); });
  CreateTagActions();
  CreateBatchActions();
}

void TFormMain::CreateTagActions() {
  actSaveTag =
      MakeAction(this, ActionList1, "actSaveTag", "Save Tag(s)", "Save Tag(s)", 0, kEditorTabImage, [this](TObject*) {
        // The menu and the toolbar save what the quick editor shows; the
        // engine's tag then holds whatever file it read last.
        if (!Busy()) QuickSaveClick();
      });
  act_DeleteTag = MakeAction(this, ActionList1, "act_DeleteTag", "&Delete Tag(s)", "Delete Tag(s)", 0, -1,
                             [this](TObject*) { DeleteTagExecute(); });
  // Prev and Next share GoToFile, with false for back and true for forward. EditorSaveAndMove
  // executes these same actions after a save, so a change here also changes the step made by the
  // tag editors.
  actPrevFile = MakeAction(this, ActionList1, "actPrevFile", "P&rev", "Previous file", 0, -1,
                           [this](TObject*) { GoToFile(false); });
  actNextFile =
      MakeAction(this, ActionList1, "actNextFile", "N&ext", "Next file", 0, -1, [this](TObject*) { GoToFile(true); });
  // Saving and stepping are the tag editors' buttons; these two only name the pair.
  actSave_Prev = MakeAction(this, ActionList1, "actSave_Prev", "Save and &Prev", "Save and Prev", 0, -1, nullptr);
  actSave_Next = MakeAction(this, ActionList1, "actSave_Next", "Save and &Next", "Save and Next", 0, -1, nullptr);
  for (TAction* a : {actSaveTag, actSave_Prev, actSave_Next, actPrevFile, actNextFile}) a->SetCategory("Navigate");
}

// CreateMenus has to run inside this method before the view bar is built, because that bar links
// to the submenus made there. The filter bar is not made here: CreateFilterBar adds it later to
// row 2, position 1, beside the type tabs.
void TFormMain::CreateTopDock() {
  TBDockUp = new TTbrDock(this);
  TBDockUp->SetName("TBDockUp");
  TBDockUp->SetParent(this);

  // The first layout (a stored one replaces it): the menu and the address bar on rows of
  // their own, the type tabs with the filter, then the select / edit bar, the view bar,
  // the tools and the player bars (PackTopDockRows); the dock wraps what a narrow window
  // cannot hold.
  Main_Menu = MakeBar(this, TBDockUp, "Main_Menu", "Main menu", 0, 0);
  Main_Menu->SetMenuBar(true);
  Main_Menu->SetProcessShortCuts(true);
  // The menu bar has neither a close button nor kListedBarTag, unlike the bars the user may hide:
  // once hidden, it would take with it the Toolbars menu needed to bring bars back.
  Main_Menu->SetCloseButton(false);
  Main_Menu->SetImages(Img_16x16);
  CreateMenus();

  tbtPath = MakeBar(this, TBDockUp, "tbtPath", "Address", 1, 0);
  tbtPath->SetTag(kListedBarTag);
  tbtPath->SetFullSize(true);
  tbtPath->SetImages(Img_16x16);
  lbAddress = new TLabel(this);
  lbAddress->SetName("lbAddress");
  lbAddress->SetCaption(" Address ");
  lbAddress->SetParent(tbtPath);
  edPath = new TComboBox(this);
  edPath->SetName("edPath");
  edPath->SetBounds(0, 0, 400, 21);
  edPath->SetParent(tbtPath);
  // Goes through the action and not straight to RefreshTracklist, so that a choice made while an
  // operation runs is stopped by the gate of ActionList1.
  edPath->OnSelect = [this](TObject*) { actRefreshTracklist->Execute(); };
  // A typed path goes there on Enter, as on F5.
  edPath->OnKeyDown = [this](TObject*, WORD& Key, TShiftState Shift) {
    // Only a plain Enter counts. With Ctrl, Shift or Alt held, or while busy, the key is left as
    // it is for the box to handle.
    if (Key != VK_RETURN || !Shift.Empty() || Busy()) return;
    // Zero marks the key as used, so the box does not process the Enter any further.
    Key = 0;
    actRefreshTracklist->Execute();
  };
  ActionItem(tbtPath->Items(), actUpFolder);
  ActionItem(tbtPath->Items(), actRefreshTracklist);
  // The quick refresh re-reads changed files without a scan; its button on this bar stays
  // hidden.
  tbiQuickRefresh = PlainItem(tbtPath->Items(), "tbiQuickRefresh", "Quick Refresh", "Quick Refresh");
  tbiQuickRefresh->SetVisible(false);
  ActionItem(tbtPath->Items(), actOpenFolder);
  tbtPath->OnResize = [this](TObject*) { AddressBarResize(); };

  tbtViewType = MakeBar(this, TBDockUp, "tbtViewType", "View (Types, Structure, Columns, Panels)", 3, 1);
  tbtViewType->SetTag(kListedBarTag);
  // The view bar shows the View menu's submenus themselves.
  const std::pair<const char*, TTbrCustomItem*> views[] = {
      {"Types", tbsm_FileType}, {"Structure", tbsm_Structure}, {"Columns", tbsm_Columns}, {"Panels", TBS_Toolbars}};
  for (const auto& [caption, menu] : views) {
    auto* link = new TTbrSubmenuItem(nullptr);
    link->SetCaption(caption);
    // The link shows the submenu's own items, not copies: what is added to or checked in the View
    // menu later is seen here as well. The menu must outlive this bar's use of it.
    link->SetLinkSubitems(menu);
    tbtViewType->Items()->Add(link);
  }

  // A tool window and not a toolbar, since it holds a single control, the page control, and no
  // items.
  tbt_Formats_Tabs = new TTbrToolWindow(this);
  tbt_Formats_Tabs->SetName("tbt_Formats_Tabs");
  tbt_Formats_Tabs->SetCaption("Types (tabs)");
  tbt_Formats_Tabs->SetTag(kListedBarTag);
  tbt_Formats_Tabs->HideWhenInactive = false;
  // The tabs lie in one flat row, 372 wide and 24 high, so the docks at the left and right sides
  // are left out.
  tbt_Formats_Tabs->DockableTo = TTbrDockableTo{dpTop, dpBottom};
  // As wide as the eight type tabs, so that the filter bar fits beside them.
  tbt_Formats_Tabs->SetClientAreaSize(372, 24);
  // A stored size comes back no smaller than this: the tab row's own height.
  tbt_Formats_Tabs->MinClientHeight = 24;
  tbt_Formats_Tabs->SetDockRow(2);
  tbt_Formats_Tabs->SetDockPos(0);
  tbt_Formats_Tabs->SetParent(TBDockUp);
  TABS_Types = new THuePageControl(this);
  TABS_Types->SetName("TABS_Types");
  TABS_Types->SetAlign(alClient);
  TABS_Types->SetParent(tbt_Formats_Tabs);
  TABS_Types->OnChange = [this](TObject*) { TABS_TypesChange(); };
  CreateBatchMenus();
}

// Works on whatever rows and order the bars have at the time, so it suits the first layout as well
// as one changed since. It changes positions only, never a bar's row or visibility.
void TFormMain::PackTopDockRows() {
  // Each bar wants the place right after the bars before it in its row at their whole
  // length: a row that is too long then gives up space from its end (the last bars shrink
  // to their chevrons), and a row with room has no gaps.
  std::vector<TTbrCustomDockableWindow*> bars = TBDockUp->DockList();
  // Sorts a copy, so the dock's own list is not disturbed while positions change. The sort is
  // stable: two bars with the same row and position keep the order the dock lists them in.
  std::stable_sort(bars.begin(), bars.end(), [](TTbrCustomDockableWindow* A, TTbrCustomDockableWindow* B) {
    return A->DockRow() != B->DockRow() ? A->DockRow() < B->DockRow() : A->DockPos() < B->DockPos();
  });
  // Arranging is held until all positions are set; otherwise the dock could lay out a row in which
  // some bars have new positions and others old ones. The matching end call must be reached, so an
  // early return in between would leave the dock held.
  TBDockUp->BeginArrangeUpdate();
  // No bar is docked in row -1, so the first visible bar always opens a new row at position 0.
  int row = -1, pos = 0;
  for (TTbrCustomDockableWindow* bar : bars) {
    // A hidden bar takes no room and would leave a gap if counted. It keeps its old position,
    // which is on the old scale until the next packing with the bar shown.
    if (!bar->Visible()) continue;
    if (bar->DockRow() != row) row = bar->DockRow(), pos = 0;
    POINT size{};
    bar->GetBaseSize(size);
    bar->SetDockPos(pos);
    // The next bar starts where this one ends, frame included. If the type tabs are 372 wide and
    // their docked frame adds 12, the filter bar after them in row 2 gets position 384.
    pos += size.x + bar->GetDockedNCWidth();
  }
  TBDockUp->EndArrangeUpdate();
}

// The actions must exist already, as the items are bound to them here. File Type, Structure,
// Columns, Rename and Filename to Tag are left empty at this point, yet they have to be made now
// because other code keeps and links their pointers.
void TFormMain::CreateMenus() {
  TTbrCustomItem* root = Main_Menu->Items();
  mnuFile = Submenu(root, "mnuFile", "&File");
  ActionItem(mnuFile, actOpenFolder);
  ActionItem(mnuFile, actRefreshTracklist);
  Separator(mnuFile);
  ttb_SearchSubfolders = PlainItem(mnuFile, "ttb_SearchSubfolders", "Search Subfolders", "Scan the subfolders too");
  // The item toggles its own check mark on a click, so no handler is needed; the mark itself is
  // the setting.
  ttb_SearchSubfolders->SetAutoCheck(true);
  tbi_ThreadScanning = PlainItem(mnuFile, "tbi_ThreadScanning", "Thread scanning", "Scan folders on a worker thread");
  tbi_ThreadScanning->SetAutoCheck(true);
  Separator(mnuFile);
  ActionItem(mnuFile, act_Exit);

  mnuView = Submenu(root, "mnuView", "&View");
  tbsm_FileType = Submenu(mnuView, "tbsm_FileType", "File Type");
  tbsm_Structure = Submenu(mnuView, "tbsm_Structure", "Structure");
  tbsm_Columns = Submenu(mnuView, "tbsm_Columns", "Columns");
  TBS_Toolbars = Submenu(mnuView, "TBS_Toolbars", "Toolbars");
  // The list of bars is built each time the menu opens, so its check marks can follow bars that
  // were closed or shown in some other way since.
  TBS_Toolbars->OnPopup = [this](TTbrCustomItem*, bool) { BuildToolbarsMenu(); };
  Separator(mnuView);
  ActionItem(mnuView, actViewerShowHide);

  mnuTools = Submenu(root, "mnuTools", "&Tools");
  tbsm_Rename = Submenu(mnuTools, "tbsm_Rename", "Rename");
  tbsm_FilenameToTag = Submenu(mnuTools, "tbsm_FilenameToTag", "Filename to Tag");
  Separator(mnuTools);
  ActionItem(mnuTools, actSaveTag);
  ActionItem(mnuTools, act_DeleteTag);
  Separator(mnuTools);
  ActionItem(mnuTools, actPrevFile);
  ActionItem(mnuTools, actNextFile);

  mnuHelp = Submenu(root, "mnuHelp", "&Help");
  ActionItem(mnuHelp, ah_About);
}

// Everything here lies in the lower part of Pane(2). The panel, its splitter and the list share
// that pane as parent, which is what lets the splitter trade height between them.
void TFormMain::CreateViewer() {
  TWinControl* pane = DkSplitter->Pane(2);
  tbViewer = new TPanel(this);
  tbViewer->SetName("tbViewer");
  tbViewer->SetBevelOuter(bvNone);
  tbViewer->SetAlign(alBottom);
  tbViewer->SetHeight(125);
  tbViewer->SetParent(pane);

  // A splitter resizes the neighbour on the side it is aligned to, so it needs the same parent and
  // the same bottom alignment as tbViewer. Being horizontal, its height of 4 is its thickness.
  Splitter_Tracklist_Viewer = new TSplitter(this);
  Splitter_Tracklist_Viewer->SetName("Splitter_Tracklist_Viewer");
  Splitter_Tracklist_Viewer->SetAlign(alBottom);
  Splitter_Tracklist_Viewer->SetHeight(4);
  Splitter_Tracklist_Viewer->SetParent(pane);

  PAGE_VIEWER = new THuePageControl(this);
  PAGE_VIEWER->SetName("PAGE_VIEWER");
  PAGE_VIEWER->SetAlign(alClient);
  PAGE_VIEWER->SetParent(tbViewer);
  // Tab pictures are indexes into this list: kEditorTabImage on the Editor tab means picture 52 of
  // Img_16x16, the same one that actSaveTag shows.
  PAGE_VIEWER->SetImages(Img_16x16);
  TAB_Viewer = Page(PAGE_VIEWER, "TAB_Viewer", "Viewer");
  TAB_Editor = Page(PAGE_VIEWER, "TAB_Editor", "Editor");
  // The quick editor's tab shows its picture beside its caption.
  TAB_Editor->SetImageIndex(kEditorTabImage);
  TAB_Rename = Page(PAGE_VIEWER, "TAB_Rename", "Rename files");
  Tab_Filename_to_Tag = Page(PAGE_VIEWER, "Tab_Filename_to_Tag", "Filename to Tag");

  // The Viewer tab is split in three: the picture takes 110 at the left, the lyrics 200 at the
  // right, and Panel_V_Grad, aligned to the client area, whatever width is left between them.
  Panel_Picture = new TPanel(this);
  Panel_Picture->SetName("Panel_Picture");
  Panel_Picture->SetBevelOuter(bvLowered);
  Panel_Picture->SetAlign(alLeft);
  Panel_Picture->SetWidth(110);
  Panel_Picture->SetParent(TAB_Viewer);
  edvIMG = new TImage(this);
  edvIMG->SetName("edvIMG");
  edvIMG->SetAlign(alClient);
  edvIMG->SetCenter(true);
  edvIMG->SetParent(Panel_Picture);

  Panel_Lyrics = new TPanel(this);
  Panel_Lyrics->SetName("Panel_Lyrics");
  Panel_Lyrics->SetBevelOuter(bvNone);
  Panel_Lyrics->SetAlign(alRight);
  Panel_Lyrics->SetWidth(200);
  Panel_Lyrics->SetParent(TAB_Viewer);
  edvLyrics = new TMemo(this);
  edvLyrics->SetName("edvLyrics");
  edvLyrics->SetReadOnly(true);
  edvLyrics->SetScrollBars(ssVertical);
  edvLyrics->SetAlign(alClient);
  edvLyrics->SetParent(Panel_Lyrics);

  Panel_V_Grad = new TPanel(this);
  Panel_V_Grad->SetName("Panel_V_Grad");
  Panel_V_Grad->SetBevelOuter(bvNone);
  Panel_V_Grad->SetAlign(alClient);
  Panel_V_Grad->SetParent(TAB_Viewer);
  Viewer_Gradient = new TFxGradient(this);
  Viewer_Gradient->SetName("Viewer_Gradient");
  Viewer_Gradient->SetStartColor(clWhite);
  // A TColor holds its bytes as blue, green, red from the high end: FD, EF, E1 is blue 253, green
  // 239, red 225, a very light blue. Read as an RGB web colour it would come out as a light cream.
  Viewer_Gradient->SetEndColor(static_cast<TColor>(0x00FDEFE1));
  Viewer_Gradient->SetStyle(gsCornerBottomRight);
  Viewer_Gradient->SetAlign(alClient);
  Viewer_Gradient->SetParent(Panel_V_Grad);
  // The panel's caption shows over the gradient that fills it.
  lbViewerHelp = new TLabel(this);
  lbViewerHelp->SetName("lbViewerHelp");
  // Without this the label would paint its own background as a flat box over the gradient.
  lbViewerHelp->SetTransparent(true);
  lbViewerHelp->SetBounds(8, 8, 96, 16);
  lbViewerHelp->SetParent(Panel_V_Grad);
  SPD_ViewerClose = new TButton(this);
  SPD_ViewerClose->SetName("SPD_ViewerClose");
  // The action hands its own caption and hint to the button, "Show / Hide Viewer - Editor", so the
  // shorter texts must be set after it. Set before, they would be overwritten.
  SPD_ViewerClose->SetAction(actViewerShowHide);
  SPD_ViewerClose->SetCaption("Hide Viewer");
  SPD_ViewerClose->SetHint("Hide Viewer");
  SPD_ViewerClose->SetBounds(8, 30, 90, 23);
  SPD_ViewerClose->SetParent(Panel_V_Grad);

  // Both mask pages have the same layout: a label at 12 and the box below it at 30. Only the box
  // is returned, since the label is not needed again; the form owns it and frees it.
  auto maskBox = [this](THueTabSheet* PageOn, const char* Name, const char* LabelText) {
    auto* label = new TLabel(this);
    label->SetCaption(LabelText);
    label->SetBounds(8, 12, 120, 16);
    label->SetParent(PageOn);
    auto* box = new TComboBox(this);
    box->SetName(Name);
    box->SetBounds(8, 30, 360, 21);
    box->SetParent(PageOn);
    return box;
  };
  CB_REN_Mask = maskBox(TAB_Rename, "CB_REN_Mask", "Rename mask:");
  cb_FNT_Mask = maskBox(Tab_Filename_to_Tag, "cb_FNT_Mask", "Filename to Tag mask:");
}

// Columns are added in the order of kListColumns, so column index i is entry i of the table. The
// position loop below depends on that match; the place on screen is a separate value, taken from
// Position.
void TFormMain::CreateListColumns() {
  TGVHeader* header = LIST_Main->Header();
  for (const TListColumnDefault& c : kListColumns) {
    TGroveTreeColumn* column = header->Columns()->AddColumn();
    column->SetText(UTF8ToWide(c.Caption));
    column->SetWidth(c.Width);
    // Options() is read, changed and written back whole, so a column keeps its other default
    // options and only coVisible follows the table. Both branches are needed because the default
    // may already hold coVisible.
    TGVColumnOptions options = column->Options();
    if (c.Shown) options.Include(coVisible);
    else options.Exclude(coVisible);
    column->SetOptions(options);
  }
  // Positions after all columns exist, so that each can take its place.
  for (int i = 0; i < lcCount; ++i)
    header->Columns()->GetColumn(i)->SetPosition(static_cast<TColumnPosition>(kListColumns[i].Position));
  // This replaces the whole set, so an option not named here is off; without hoVisible the header
  // would not be shown at all.
  header->SetOptions(
      {hoColumnResize, hoDrag, hoShowHint, hoShowImages, hoShowSortGlyphs, hoVisible, hoDblClickResize, hoHotTrack});
  // FillListFromQuery sorts by this column after each build, as long as it is not negative. A new
  // list thus starts ordered by column 0, not by the track number order of the query.
  header->SetSortColumn(0);
  PM_GVHeaderPopup = new TTbrPopupMenu(this);
  PM_GVHeaderPopup->SetName("PM_GVHeaderPopup");
  // Filled each time it opens, so the menu can show the columns as they are at that moment.
  PM_GVHeaderPopup->OnPopup = [this](TObject*) { BuildHeaderPopup(); };
  header->SetPopupMenu(PM_GVHeaderPopup);
}
