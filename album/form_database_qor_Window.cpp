// The catalogue window: its components, the layout file, the first activation, the three
// lists and what they show, the track list's sort, the command states, the busy state,
// the modes, the database commands and the album and track hand-over to other windows.
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "album/formRepairCompact.h"
#include "album/form_database_qor.h"
#include "platform/gui/ComCtrls.h"
#include "uni/UniComCtrls.h"
#include "platform/core/Files.h"
#include "platform/core/Process.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/WinUser.h"
#include "platform/rtl/SysUtils.h"
#include "tags/Unicode.h"
#include "toolbars/TbrBuild.h"

// Made by the build with the library's resources; calling it keeps them linked.
void TagvaneLinkResources_album();

namespace {

using tbr::ActionItem;
using tbr::Separator;
using tbr::Submenu;

constexpr const char* kEditorCaption = "Tagvane DB Editor";
constexpr const char* kCatalogFilter = "QOR database (*.mbd)|*.mbd|All files (*.*)|*.*";

// A TColor holds red in its low byte, then green, then blue. With 248 in each the result is
// 0xF8F8F8, a near-white grey that TrackRowColor puts behind every second row.
constexpr TColor kOddRow = static_cast<TColor>(248 | (248 << 8) | (248 << 16));

std::string Num(std::int64_t N) { return std::to_string(N); }

int Sign3(std::int32_t A, std::int32_t B) { return A < B ? -1 : A > B ? 1 : 0; }

// The form owns the action and frees it. A Key of 0 means no shortcut and an Image of -1 no
// picture. The Tag tells apart actions that share one handler: act_DB_RepairExecute, for instance,
// gets the action as Sender and takes Tag 2 as compacting.
TAction* MakeAction(TFormDB_Editor* Form, TActionList* List, const char* Name, const char* Caption, int Tag,
                    TShortCut Key, int Image, TNotifyEvent OnExecute) {
  auto* a = new TAction(Form);
  a->SetName(Name);
  a->SetCaption(Caption);
  a->SetHint(Caption);
  a->SetTag(Tag);
  a->SetShortCut(Key);
  a->SetImageIndex(Image);
  a->OnExecute = std::move(OnExecute);
  a->SetActionList(List);
  return a;
}

// The link shows Target's own entries instead of copies, so a submenu filled later, such as
// TB_MOVE in LoadArtists, needs filling once for the toolbar and the popup menu together. The link
// is still an item of its own: its OnPopup and enabled state are separate from Target's and have
// to be set on it as well.
TTbrSubmenuItem* LinkedSubmenu(TTbrCustomItem* Into, const char* Caption, TTbrCustomItem* Target) {
  auto* link = new TTbrSubmenuItem(nullptr);
  link->SetCaption(Caption);
  link->SetLinkSubitems(Target);
  Into->Add(link);
  return link;
}

// A node with its record made. The node is initialised first, so that the tree frees the
// record (OnFreeNode) even when the node was never shown.
TCatalogNodeData* NewNode(TGroveStringTree* Tree, PGroveNode Parent, PGroveNode* Node = nullptr) {
  // The record is built by placement new in the node's data area, which SetNodeDataSize must have
  // made large enough beforehand. Nothing deletes it as an object; the OnFreeNode handler set in
  // WireTrees runs its destructor, so a tree that uses NewNode needs that handler too, or the
  // strings in its records leak.
  PGroveNode n = Tree->AddChild(Parent);
  Tree->InitializeSubtree(n, false);
  if (Node) *Node = n;
  return new (Tree->GetNodeData(n)) TCatalogNodeData();
}

// The node data size has to be set before the first node is added, because NewNode constructs a
// TCatalogNodeData in that space.
TGroveStringTree* MakeTree(TComponent* Owner, TWinControl* Parent, const char* Name) {
  auto* t = new TGroveStringTree(Owner);
  t->SetName(Name);
  t->SetAlign(alClient);
  t->SetParent(Parent);
  t->SetNodeDataSize(static_cast<int>(sizeof(TCatalogNodeData)));
  t->SetRootNodeCount(0);
  t->Clear();
  return t;
}

// A negative font height asks for the height of the characters themselves, without the leading
// above them. The box is 6 pixels taller than that: a FontHeight of 18 gives a label 24 high. The
// right anchor lets the label widen with the header panel.
TUniLabel* MakeLabel(TComponent* Owner, TWinControl* Parent, const char* Name, int Top, int FontHeight, bool Bold) {
  auto* l = new TUniLabel(Owner);
  l->SetName(Name);
  l->SetTransparent(true);
  l->SetParent(Parent);
  l->SetBounds(10, Top, 520, FontHeight + 6);
  l->SetAnchors(TAnchors{akLeft, akTop, akRight});
  l->Font()->SetHeight(-FontHeight);
  if (Bold) l->Font()->SetStyle(TFontStyles{fsBold});
  return l;
}

TUniButton* MakeButton(TComponent* Owner, TWinControl* Parent, const char* Name, const char* Caption, int Left,
                       TModalResult Result) {
  auto* b = new TUniButton(Owner);
  b->SetName(Name);
  b->SetCaption(UTF8ToWide(Caption));
  b->SetModalResult(Result);
  b->SetParent(Parent);
  b->SetBounds(Left, 8, 90, 25);
  return b;
}

// The track list's columns: caption, width, header picture.
enum TTrackColumnIndex : int {
  // The values are the column indexes of TrackList, so they must stay in the order of
  // kTrackColumns, from which CreateTrackColumns adds the columns. TrackText, TrackImage and
  // TrackListCompareNodes choose by these values. A new column goes into both lists at the same
  // place, before tcCount.
  tcTitle,
  tcTrack,
  tcArtist,
  tcAlbum,
  tcGenre,
  tcSubtitle,
  tcLyrics,
  tcBPM,
  tcOrArtist,
  tcComposer,
  tcLyricist,
  tcConductor,
  tcBand,
  tcMood,
  tcCopyright,
  tcCount
};
struct TTrackColumn {
  const char* Caption;
  int Width;
  int Image;
};
// The array's size is tcCount, so a row too many does not compile. A row too few does compile and
// leaves a null Caption at the end, which CreateTrackColumns would then try to convert.
constexpr TTrackColumn kTrackColumns[tcCount] = {
    {"Title", 220, ciTrack}, {"Track", 50, -1},    {"Artist", 100, ciArtist}, {"Album", 100, ciAlbum},
    {"Genre", 50, -1},       {"Subtitle", 50, -1}, {"Lyrics", 50, ciLyrics},  {"BPM", 50, -1},
    {"Or. Artist", 100, -1}, {"Composer", 80, -1}, {"Lyricist", 50, -1},      {"Conductor", 50, -1},
    {"Band", 50, -1},        {"Mood", 50, -1},     {"Copyright", 50, -1}};

}  // namespace

// ---------------------------------------------------------------------------------
// Creation and the components

TFormDB_Editor::TFormDB_Editor(TComponent* AOwner) : TForm(AOwner) {
  // The order matters here: ReadLayout moves the window and the splitters, and the store's events
  // and RefreshCommands reach actions, trees and the progress bar, so the components come first.
  // No catalogue is opened yet; that waits for FormActivate.
  CreateComponents();
  const std::string data = ProgramDataFolder();
  std::error_code ec;
  std::filesystem::create_directories(data + "Temp/", ec);
  std::filesystem::create_directories(data + "Setup/DBEditor/", ec);
  for (TGroveStringTree* t : {TreeArtist, TrackList, TreeAdvanced}) {
    t->SetNodeDataSize(static_cast<int>(sizeof(TCatalogNodeData)));
    t->SetRootNodeCount(0);
    t->Clear();
  }
  for (TUniLabel* l : {lbArtist, lbAlbum, lbTrack}) l->SetCaption(u"");
  ApplyModeButtons();
  // The saved placement replaces the default bounds set in CreateComponents. The catalogue's path
  // is read here too and is used by the first activation.
  ReadLayout();

  Store.Events.SetCaption = [this](const std::string& Text) { SetCaption(Text); };
  Store.Events.LoadTrees = [this] { LoadArtists(); };
  Store.Events.RefreshCommands = [this] { RefreshCommands(); };
  Store.Events.RichToPlain = [this](const std::string& Text) { return RichToPlain(Text); };
  Store.Events.Progress = [this](double Percent) {
    try {
      // Adding 0.5 before the cast rounds to the nearest whole percent: 49.6 becomes 50.1 and then
      // 50. The bar's maximum must be 100 for this to be right, which is why SetBusy(false, 100)
      // ends each load.
      ProgressBarDB->SetPosition(static_cast<int>(Percent + 0.5));
    } catch (...) {
      // A progress report never stops the engine's work.
    }
  };
  RefreshCommands();
}

// Closing also saves the layout, through CloseDatabase. The exception is swallowed because one
// that leaves a destructor ends the program.
TFormDB_Editor::~TFormDB_Editor() {
  try {
    CloseDatabase();
  } catch (...) {
    // The window is going; the store closes what is left.
  }
  // The store's callbacks reach the controls, which go before the store does.
  Store.Events = TCatalogStoreEvents{};
}

// The order of the steps follows what each one uses. The image list is needed by the toolbar, the
// menus and the trees; the actions by the toolbar and the menus; TB_MOVE and TB_DBTools, made with
// the toolbar, by the links in the popup menus. The trees must exist before CreatePopups attaches
// menus to them and WireTrees sets their handlers.
void TFormDB_Editor::CreateComponents() {
  SetName("FormDB_Editor");
  SetCaption(kEditorCaption);
  SetBounds(80, 60, 860, 580);
  SetKeyPreview(true);
  SetShowHint(true);
  OnActivate = [this](TObject*) { FormActivate(); };
  // Enter anywhere is OK, Esc Cancel, whatever has the focus: the form sees the key first.
  OnKeyDown = [this](TObject*, WORD& Key, TShiftState) {
    // Setting Key to 0 marks the key as used, so that the focused control does not act on it as
    // well.
    if (Key == VK_RETURN) {
      SetModalResult(mrOk);
      Key = 0;
    } else if (Key == VK_ESCAPE) {
      SetModalResult(mrCancel);
      Key = 0;
    }
  };

  DBIMG_16x16 = new THueImageList(this);
  DBIMG_16x16->SetName("DBIMG_16x16");
  {
    TagvaneLinkResources_album();
    TBitmap strip;
    strip.LoadFromResourceName(HInstance(), "DBIMG_16X16");
    // The strip is cut into 16 by 16 tiles, with fuchsia as the transparent colour. The ci
    // constants given as image indexes to actions, nodes and column headers count these tiles, so
    // the strip and the constants have to change together.
    DBIMG_16x16->SetMasked(true);
    DBIMG_16x16->Clear();
    DBIMG_16x16->SetSize(16, 16);
    DBIMG_16x16->AddMasked(&strip, clFuchsia);
  }

  CreateActions();
  CreateToolbar();

  StatusBar = new THueStatusBar(this);
  StatusBar->SetName("StatusBar");
  StatusBar->SetAlign(alBottom);
  StatusBar->SetParent(this);
  StatusBar->Panels()->BeginUpdate();
  THueStatusPanel* status = StatusBar->Panels()->Add();
  status->SetWidth(200);
  status->SetText(u"Status");
  THueStatusPanel* progress = StatusBar->Panels()->Add();
  progress->SetWidth(300);
  StatusBar->Panels()->EndUpdate();
  ProgressBarDB = new TProgressBar(this);
  ProgressBarDB->SetName("ProgressBarDB");
  ProgressBarDB->SetMin(0);
  ProgressBarDB->SetMax(100);
  ProgressBarDB->SetStep(1);
  // The bar is a child of the status bar and is also given to the second panel as its control, so
  // that it sits inside that panel.
  ProgressBarDB->SetParent(StatusBar);
  progress->SetStyle(epsControl);
  progress->SetControl(ProgressBarDB);
  // Panels first: a bar without panels stays a simple one.
  StatusBar->SetSimplePanel(false);

  // FArtistPane, FItemPane and FRightPane are used as parents from here on, so this call has to
  // stay ahead of the controls placed in them.
  CreateSplitters();

  TreeArtist = MakeTree(this, FArtistPane, "TreeArtist");
  PanelInformation = new TPanel(this);
  PanelInformation->SetName("PanelInformation");
  PanelInformation->SetCaption("Information");
  PanelInformation->SetAlign(alTop);
  PanelInformation->SetHeight(20);
  PanelInformation->SetParent(FItemPane);
  TreeAdvanced = MakeTree(this, FItemPane, "TreeAdvanced");

  TWinControl* right = FRightPane;
  PanelHeader = new TPanel(this);
  PanelHeader->SetName("PanelHeader");
  PanelHeader->SetBevelOuter(bvNone);
  PanelHeader->SetAlign(alTop);
  PanelHeader->SetHeight(68);
  PanelHeader->SetParent(right);
  HeaderGradient = new TFxGradient(this);
  HeaderGradient->SetName("HeaderGradient");
  HeaderGradient->SetStartColor(clWhite);
  HeaderGradient->SetEndColor(static_cast<TColor>(0x00F0D8C0));
  HeaderGradient->SetStyle(gsHorizontal);
  HeaderGradient->SetAlign(alClient);
  HeaderGradient->SetParent(PanelHeader);
  lbArtist = MakeLabel(this, PanelHeader, "lbArtist", 4, 18, true);
  lbAlbum = MakeLabel(this, PanelHeader, "lbAlbum", 30, 13, false);
  lbTrack = MakeLabel(this, PanelHeader, "lbTrack", 48, 13, false);

  PanelButtons = new TPanel(this);
  PanelButtons->SetName("PanelButtons");
  PanelButtons->SetBevelOuter(bvNone);
  PanelButtons->SetAlign(alBottom);
  PanelButtons->SetHeight(41);
  PanelButtons->SetParent(right);
  btClose = MakeButton(this, PanelButtons, "btClose", "Close", 8, mrCancel);
  // The three Get buttons all end the dialog with mrOk, so the result does not tell which one was
  // pressed. ApplyModeButtons enables at most one of them, and the caller knows the choice from
  // the mode it set. It then fetches the data with GetAlbum or GetTrack.
  btGetAlbum = MakeButton(this, PanelButtons, "btGetAlbum", "Get Album", 110, mrOk);
  btGetLyrics = MakeButton(this, PanelButtons, "btGetLyrics", "Get Lyrics", 206, mrOk);
  btGetTrack = MakeButton(this, PanelButtons, "btGetTrack", "Get Track", 302, mrOk);

  TrackList = MakeTree(this, right, "TrackList");
  CreateTrackColumns();

  // This control is never shown; RichToPlain uses it to turn rich text into plain text.
  RE_RTF = new TUniRichEdit(this);
  RE_RTF->SetName("RE_RTF");
  RE_RTF->SetVisible(false);
  RE_RTF->SetParent(this);

  CreatePopups();
  WireTrees();
}

void TFormDB_Editor::CreateActions() {
  ActionList = new TActionList(this);
  ActionList->SetName("ActionList");
  actNewDatabase = MakeAction(this, ActionList, "actNewDatabase", "New", 0, ShortCut('N', TShiftState{ssCtrl}), -1,
                              [this](TObject*) { actNewDatabaseExecute(); });
  actOpenDatabase = MakeAction(this, ActionList, "actOpenDatabase", "Open...", 0, ShortCut('O', TShiftState{ssCtrl}),
                               -1, [this](TObject*) { actOpenDatabaseExecute(); });
  acdbCloseDB = MakeAction(this, ActionList, "acdbCloseDB", "Close", 0, ShortCut('W', TShiftState{ssCtrl}), -1,
                           [this](TObject*) { CloseDatabase(); });
  // Where two actions share a handler, the handler gets the action as Sender and can read its Tag.
  // Repair has 1 and Compact 2; the Edit actions below have 1 and the Add actions 2.
  auto repair = [this](TObject* Sender) { act_DB_RepairExecute(Sender); };
  act_DB_Repair = MakeAction(this, ActionList, "act_DB_Repair", "Repair Database", 1, 0, -1, repair);
  act_DB_Compact = MakeAction(this, ActionList, "act_DB_Compact", "Compact Database", 2, 0, -1, repair);
  auto artist = [this](TObject* Sender) { actArtistEditorExecute(Sender); };
  actAddArtist = MakeAction(this, ActionList, "actAddArtist", "Add", 2, 0, ciArtist, artist);
  actArtistEditor = MakeAction(this, ActionList, "actArtistEditor", "Edit", 1, 0, ciArtist, artist);
  actDeleteArtist = MakeAction(this, ActionList, "actDeleteArtist", "Delete", 0, 0, ciArtist,
                               [this](TObject*) { actDeleteArtistExecute(); });
  auto album = [this](TObject* Sender) { actAlbumEditorExecute(Sender); };
  actAlbumAdd = MakeAction(this, ActionList, "actAlbumAdd", "Add", 2, 0, ciAlbum, album);
  actAlbumEditor = MakeAction(this, ActionList, "actAlbumEditor", "Edit", 1, 0, ciAlbum, album);
  actDeleteAlbum = MakeAction(this, ActionList, "actDeleteAlbum", "Delete", 0, 0, ciAlbum,
                              [this](TObject*) { actDeleteAlbumExecute(); });
  auto track = [this](TObject* Sender) { actTrackEditorExecute(Sender); };
  actTrackAdd = MakeAction(this, ActionList, "actTrackAdd", "Add", 2, 0, ciTrack, track);
  actTrackEditor = MakeAction(this, ActionList, "actTrackEditor", "Edit", 1, 0, ciTrack, track);
  actTrackDelete = MakeAction(this, ActionList, "actTrackDelete", "Delete", 0, 0, ciTrack,
                              [this](TObject*) { actTrackDeleteExecute(); });
  actEditItem =
      MakeAction(this, ActionList, "actEditItem", "Edit item", 0, 0, -1, [this](TObject*) { actEditItemExecute(); });
  actDeleteItem = MakeAction(this, ActionList, "actDeleteItem", "Delete item", 0, 0, -1,
                             [this](TObject*) { actDeleteItemExecute(); });
  actFind =
      MakeAction(this, ActionList, "actFind", "Find...", 0, ShortCut('F', TShiftState{ssCtrl}), -1, [this](TObject*) {
        // FFindText is both the text offered and the text returned, so the next search starts with
        // the last one. Cancelling the question starts no search.
        if (InputQuery("Find", "Artist, album or track:", FFindText)) FindNext(FFindText);
      });
}

// The docks are made before the toolbar that sits in one of them. TB_DBTools and TB_MOVE are kept
// in fields because the popup menus link to them later. TB_MOVE starts empty and gets one entry
// per artist in LoadArtists.
void TFormDB_Editor::CreateToolbar() {
  auto dock = [this](const char* Name, TTbrDockPosition Position) {
    auto* d = new TTbrDock(this);
    d->SetName(Name);
    d->SetPosition(Position);
    d->SetParent(this);
    return d;
  };
  DockDB_UP = dock("DockDB_UP", dpTop);
  DockDB_Left = dock("DockDB_Left", dpLeft);
  DockDB_Right = dock("DockDB_Right", dpRight);
  DockDB_Bottom = dock("DockDB_Bottom", dpBottom);

  TB_DB_MAIN = new TTbrToolbar(this);
  TB_DB_MAIN->SetName("TB_DB_MAIN");
  TB_DB_MAIN->SetCaption("Catalogue");
  TB_DB_MAIN->HideWhenInactive = false;
  TB_DB_MAIN->SetImages(DBIMG_16x16);
  TB_DB_MAIN->SetParent(DockDB_UP);
  TTbrCustomItem* root = TB_DB_MAIN->Items();
  TB_DBTools = Submenu(root, "TB_DBTools", "Database Tools");
  ActionItem(TB_DBTools, actNewDatabase);
  ActionItem(TB_DBTools, actOpenDatabase);
  ActionItem(TB_DBTools, acdbCloseDB);
  Separator(TB_DBTools);
  ActionItem(TB_DBTools, act_DB_Repair);
  ActionItem(TB_DBTools, act_DB_Compact);
  Separator(TB_DBTools);
  ActionItem(TB_DBTools, actFind);
  Separator(root);
  auto group = [&](const char* Name, const char* Caption, std::initializer_list<TAction*> Actions) {
    TTbrSubmenuItem* menu = Submenu(root, Name, Caption);
    for (TAction* a : Actions) ActionItem(menu, a);
    return menu;
  };
  group("TB_ARTIST", "Artist", {actAddArtist, actArtistEditor, actDeleteArtist});
  // The album menu is built in two steps so that "Move to" stands between Edit and Delete: the
  // group adds the first two actions, then come the submenu and the delete action.
  TTbrSubmenuItem* albums = group("TB_ALBUM", "Album", {actAlbumAdd, actAlbumEditor});
  TB_MOVE = Submenu(albums, "TB_MOVE", "Move to");
  TB_MOVE->OnPopup = [this](TTbrCustomItem*, bool) { TB_MOVEPopup(); };
  ActionItem(albums, actDeleteAlbum);
  group("TB_TRACK", "Track", {actTrackAdd, actTrackEditor, actTrackDelete});
}

void TFormDB_Editor::CreatePopups() {
  auto popup = [this](const char* Name) {
    auto* p = new TTbrPopupMenu(this);
    p->SetName(Name);
    p->SetImages(DBIMG_16x16);
    return p;
  };
  PM_ARTIST = popup("PM_ARTIST");
  for (TAction* a : {actAddArtist, actArtistEditor, actDeleteArtist}) ActionItem(PM_ARTIST->Items(), a);
  Separator(PM_ARTIST->Items());
  ActionItem(PM_ARTIST->Items(), actAlbumAdd);
  ActionItem(PM_ARTIST->Items(), actAlbumEditor);
  // This link shows the entries of TB_MOVE. It has its own OnPopup so that the album's present
  // artist is greyed out from this menu too, and its name matters: RefreshCommands finds the item
  // by "PM_MOVE" to enable or disable it.
  TTbrSubmenuItem* move = LinkedSubmenu(PM_ARTIST->Items(), "Move...", TB_MOVE);
  move->SetName("PM_MOVE");
  move->OnPopup = [this](TTbrCustomItem*, bool) { TB_MOVEPopup(); };
  ActionItem(PM_ARTIST->Items(), actDeleteAlbum);
  Separator(PM_ARTIST->Items());
  LinkedSubmenu(PM_ARTIST->Items(), "Database tools...", TB_DBTools);
  TreeArtist->SetPopupMenu(PM_ARTIST);

  PM_TRACK = popup("PM_TRACK");
  for (TAction* a : {actAddArtist, actArtistEditor, actDeleteArtist}) ActionItem(PM_TRACK->Items(), a);
  Separator(PM_TRACK->Items());
  for (TAction* a : {actAlbumAdd, actAlbumEditor, actDeleteAlbum}) ActionItem(PM_TRACK->Items(), a);
  Separator(PM_TRACK->Items());
  for (TAction* a : {actTrackAdd, actTrackEditor, actTrackDelete}) ActionItem(PM_TRACK->Items(), a);
  Separator(PM_TRACK->Items());
  LinkedSubmenu(PM_TRACK->Items(), "Database tools..", TB_DBTools);
  TrackList->SetPopupMenu(PM_TRACK);

  PM_ADVTREE = popup("PM_ADVTREE");
  ActionItem(PM_ADVTREE->Items(), actEditItem);
  tbEditProperties = new TTbrItem(nullptr);
  tbEditProperties->SetName("tbEditProperties");
  tbEditProperties->SetCaption("Edit properties");
  tbEditProperties->SetEnabled(false);
  PM_ADVTREE->Items()->Add(tbEditProperties);
  ActionItem(PM_ADVTREE->Items(), actDeleteItem);
  TreeAdvanced->SetPopupMenu(PM_ADVTREE);
}

void TFormDB_Editor::CreateTrackColumns() {
  TGVHeader* header = TrackList->Header();
  header->SetImages(DBIMG_16x16);
  // AddColumn gives out the indexes in order, so the first row of the table becomes column 0,
  // tcTitle, the second column 1, tcTrack, and so on.
  for (const TTrackColumn& c : kTrackColumns) {
    TGroveTreeColumn* column = header->Columns()->AddColumn();
    column->SetText(UTF8ToWide(c.Caption));
    column->SetWidth(c.Width);
    column->SetImageIndex(c.Image);
  }
  header->SetOptions({hoColumnResize, hoDrag, hoShowHint, hoShowImages, hoShowSortGlyphs, hoVisible, hoHotTrack});
}

void TFormDB_Editor::WireTrees() {
  for (TGroveStringTree* t : {TreeArtist, TrackList, TreeAdvanced}) {
    t->SetImages(DBIMG_16x16);
    // The records were made by placement new, so their destructor has to be called by hand when a
    // node goes, whether through Clear or singly. The tree itself frees the memory of the node but
    // knows nothing of the strings in it.
    t->OnFreeNode = [](TBaseGroveTree* Sender, PGroveNode Node) {
      static_cast<TCatalogNodeData*>(Sender->GetNodeData(Node))->~TCatalogNodeData();
    };
  }
  TCustomGroveTreeOptions* o = TrackList->TreeOptions();
  // Right-click selection makes the popup menu's commands apply to the row under the mouse, as
  // they work on the row that is current in the list. The options are added to the present set, so
  // the tree's defaults stay.
  o->SetSelectionOptions(o->SelectionOptions() + TGVSelectionOptions{toFullRowSelect, toRightClickSelect});
  // A flat list: no root lines or buttons.
  o->SetPaintOptions(o->PaintOptions() - TGVPaintOptions{toShowRoot, toShowTreeLines, toShowButtons});
  for (TGroveStringTree* t : {TreeArtist, TreeAdvanced}) {
    t->OnGetText = [this](TBaseGroveTree* Sender, PGroveNode Node, TColumnIndex, TVSTTextType, std::u16string& Text) {
      Text = TreeText(Sender, Node);
    };
    t->OnGetImageIndex = [](TBaseGroveTree* Sender, PGroveNode Node, TGVImageKind Kind, TColumnIndex, bool&,
                            int& Index) {
      const TCatalogNodeData* d = NodeData(Sender, Node);
      // For other image kinds, such as state or overlay pictures, Index keeps the value the tree
      // passed in, so the node's icon is not drawn a second time.
      if (d && (Kind == ikNormal || Kind == ikSelected)) Index = d->ImageIndex;
    };
    TCustomGroveTreeOptions* to = t->TreeOptions();
    to->SetSelectionOptions(to->SelectionOptions() + TGVSelectionOptions{toRightClickSelect});
  }
  // Typing in the tree or the track list goes to the next row whose text starts with the
  // letters typed, whatever their case.
  for (TGroveStringTree* t : {TreeArtist, TrackList}) {
    t->SetIncrementalSearch(isAll);
    // Result 0 tells the tree that the row matches; anything else lets it go on searching. Both
    // texts are put in upper case first: typing "lo" finds "Love" but not "Slow", since only the
    // start of the cell is compared. Without a focused column, column 0 is used.
    t->OnIncrementalSearch = [t](TBaseGroveTree*, PGroveNode Node, const std::u16string& Text, int& Result) {
      const TColumnIndex column = t->FocusedColumn() < 0 ? 0 : t->FocusedColumn();
      const std::u16string cell = UnicodeUpperCase(t->GetText(Node, column));
      const std::u16string typed = UnicodeUpperCase(Text);
      Result = cell.size() >= typed.size() && cell.compare(0, typed.size(), typed) == 0 ? 0 : 1;
    };
  }
  // A change of focus in the artist tree drives the rest of the window: it loads the tracks, and
  // LoadTracks then loads the items. A change in the track list reloads the items alone, and one
  // in the item tree just refreshes the commands.
  TreeArtist->OnFocusChanged = [this](TBaseGroveTree*, PGroveNode Node, TColumnIndex) { TreeArtistFocusChanged(Node); };
  TreeAdvanced->OnFocusChanged = [this](TBaseGroveTree*, PGroveNode, TColumnIndex) { RefreshCommands(); };
  TreeAdvanced->OnDblClick = [this](TObject*) { TreeAdvancedDblClick(); };
  TrackList->OnGetText = [this](TBaseGroveTree*, PGroveNode Node, TColumnIndex Column, TVSTTextType,
                                std::u16string& Text) { Text = TrackText(Node, Column); };
  TrackList->OnGetImageIndex = [this](TBaseGroveTree*, PGroveNode Node, TGVImageKind Kind, TColumnIndex Column, bool&,
                                      int& Index) {
    if (Kind == ikNormal || Kind == ikSelected) Index = TrackImage(Node, Column);
  };
  // The colour takes effect only because Action is set to eaColor as well; setting Color alone
  // would leave the row's background as it was.
  TrackList->OnBeforeItemErase = [this](TBaseGroveTree*, TCanvas*, PGroveNode Node, const RECT&, TColor& Color,
                                        int& Action) {
    Color = TrackRowColor(Node);
    Action = eaColor;
  };
  TrackList->OnCompareNodes = [this](TBaseGroveTree*, PGroveNode A, PGroveNode B, TColumnIndex Column, int& Result) {
    Result = TrackListCompareNodes(A, B, Column);
  };
  TrackList->OnHeaderClick = [this](TGVHeader*, TColumnIndex Column, TMouseButton Button, TShiftState, int, int) {
    TrackListHeaderClick(Column, Button);
  };
  TrackList->OnFocusChanged = [this](TBaseGroveTree*, PGroveNode Node, TColumnIndex) { TrackListFocusChanged(Node); };
  TrackList->OnDblClick = [this](TObject*) {
    // A double click goes through the action, so it obeys the same enabled state as the menus and
    // does nothing without a focused track.
    if (actTrackEditor->Enabled()) actTrackEditor->Execute();
  };
}

// ---------------------------------------------------------------------------------
// Folders, the layout file, activation, closing

std::string TFormDB_Editor::LayoutFileName() { return ProgramDataFolder() + "Setup/DBEditor/Default.set"; }

// FormActivate compares the remembered path with this text as a string to decide whether a missing
// catalogue may be created. The spelling must therefore be the same wherever the default path is
// stored.
std::string TFormDB_Editor::DefaultCatalogPath() { return ProgramDataFolder() + "Database/" + "Default" + ".mbd"; }

std::string TFormDB_Editor::ExchangeFileName() { return ProgramDataFolder() + "Temp/temprtf.dat"; }

// Each line is a two-digit key, one separator and a value: "03:580" gives key "03" and value
// "580". Lines with unknown keys or with a value that is no number are skipped, so a damaged line
// costs one setting and the window keeps its default for it. A file that cannot be loaded is
// treated like a missing one.
void TFormDB_Editor::ReadLayout() {
  const std::string file = LayoutFileName();
  if (FileExists(file)) {
    TStringList lines;
    bool loaded = true;
    try {
      lines.LoadFromFile(file);
    } catch (const std::exception&) {
      loaded = false;
    }
    for (int i = 0; loaded && i < lines.Count(); ++i) {
      const std::string line = lines.Strings(i);
      const std::string key = line.substr(0, 2);
      const std::string value = line.size() > 3 ? line.substr(3) : std::string();
      // The path is taken before the numeric check below, which would reject it.
      if (key == "10") {
        FCatalogPath = UTF8ToWide(value);
        continue;
      }
      int n = 0;
      // Comparing as text is enough, because the key has at most two characters: only "01" to "06"
      // lie in this range, and an empty or one-character key sorts outside it. The switch can
      // therefore read key[1] without a length check.
      if (key < "01" || key > "06" || !TryStrToInt(value, n)) continue;
      switch (key[1]) {
        case '1': SetTop(n); break;
        case '2': SetLeft(n); break;
        case '3': SetHeight(n); break;
        case '4': SetWidth(n); break;
        case '5':
        case '6': ApplySplitter(key[1] - '0', n); break;
        default: break;
      }
    }
  }
  // A missing file, a missing path line and a blank path all end here, so FCatalogPath is not
  // blank after ReadLayout.
  if (TrimRight(WideToUTF8(FCatalogPath)).empty()) FCatalogPath = UTF8ToWide(DefaultCatalogPath());
}

// The keys and the three-character prefix must match what ReadLayout parses. CloseDatabase calls
// this each time, so the file gets the placement and path current at that moment, and not just at
// the end of the program.
void TFormDB_Editor::WriteLayout() {
  const std::pair<const char*, std::string> lines[7] = {{"01:", Num(Top())},
                                                        {"02:", Num(Left())},
                                                        {"03:", Num(Height())},
                                                        {"04:", Num(Width())},
                                                        {"05:", Num(SplitterValue(5))},
                                                        {"06:", Num(SplitterValue(6))},
                                                        {"10:", WideToUTF8(FCatalogPath)}};
  std::string text;
  for (const auto& [key, value] : lines) text += key + value + "\r\n";
  // A layout that cannot be written costs only the next window's placement.
  std::ofstream out(LayoutFileName(), std::ios::binary | std::ios::trunc);
  if (out) out << text;
}

// The flag is cleared before the work starts, so that an activation caused by a message box during
// the opening does not start it again.
void TFormDB_Editor::FormActivate() {
  if (!FFirstActivation) return;
  FFirstActivation = false;
  // The open dialog also offers all files, so the remembered path may have another extension. Such
  // a path is not reopened at the start; the default catalogue takes its place.
  if (ExtractFileExt(WideToUTF8(FCatalogPath)) != ".mbd") FCatalogPath = UTF8ToWide(DefaultCatalogPath());
  const std::string path = WideToUTF8(FCatalogPath);
  // A fresh install has no catalogue yet: the default one is made at its first use, and
  // opened by its creation.
  if (path == DefaultCatalogPath() && !FileExists(path)) {
    std::error_code ec;
    std::filesystem::create_directories(ExtractFilePath(path), ec);
    CreateCatalog(path);
    return;
  }
  if (OpenDatabase(path)) LoadArtists();
}

// The trees are cleared because their nodes hold IDs of the catalogue that has just been closed.
// FCatalogPath is kept: act_DB_RepairExecute reads it after closing to find the file, and
// WriteLayout saves it for the next start.
void TFormDB_Editor::CloseDatabase() {
  Store.CloseDatabase();
  for (TGroveStringTree* t : {TreeArtist, TrackList, TreeAdvanced}) t->Clear();
  WriteLayout();
  SetCaption(kEditorCaption);
  RefreshCommands();
}

// ---------------------------------------------------------------------------------
// The lists

TCatalogNodeData* TFormDB_Editor::NodeData(TBaseGroveTree* Tree, PGroveNode Node) {
  // A null node gives a null record, so callers can pass a tree's focused node straight in and
  // test the result once. The pointer is valid just as long as the node: after a Clear or a reload
  // of that tree it must not be used.
  return Node ? static_cast<TCatalogNodeData*>(Tree->GetNodeData(Node)) : nullptr;
}

void TFormDB_Editor::LoadArtists() {
  // The "Move to" entries are filled anew in place: a move reloads from inside the click
  // of one of them, which must not be freed under its own handler.
  int entries = 0;
  TreeAdvanced->Clear();
  TrackList->Clear();
  // Every album in one query, grouped by artist: a query per artist reads the whole
  // table once per artist, which makes a large catalogue's load quadratic.
  struct TAlbumEntry {
    std::int32_t ID;
    std::string Name;
    std::int32_t Year;
  };
  std::map<std::int32_t, std::vector<TAlbumEntry>> albumsOf;
  Store.RunQuery(cqAlbum, "SELECT * FROM ALBUMS ORDER BY ID_ARTIST, ALB_NAME, ALB_YEAR", nullptr,
                 [&albumsOf](const TCatalogRow& Album) {
                   // The query's order by name and year survives the grouping, since each album is
                   // appended to its artist's list. This query has run to its end before the one
                   // for the artists begins.
                   albumsOf[Album.Int("ID_ARTIST")].push_back(
                       TAlbumEntry{Album.Int("ID"), Album.Text("ALB_NAME"), Album.Int("ALB_YEAR")});
                 });
  {
    TGroveUpdateBracket bracket(TreeArtist);
    TreeArtist->Clear();
    // The number of rows becomes the bar's maximum, and each row steps it once, so 200 artists
    // fill it in 200 steps. SetBusy also disables the trees until the closing call at the end.
    Store.RunQuery(
        cqArtist, "SELECT * FROM ARTISTS ORDER BY ART_NAME", [this](int Rows) { SetBusy(true, Rows); },
        [this, &entries, &albumsOf](const TCatalogRow& Row) {
          const std::int32_t id = Row.Int("ID");
          const std::string name = Row.Text("ART_NAME");
          PGroveNode artist = nullptr;
          TCatalogNodeData* a = NewNode(TreeArtist, nullptr, &artist);
          a->Kind = nkArtist;
          a->ImageIndex = ciArtist;
          a->RowID = id;
          a->ArtistID = id;
          a->Name = name;
          // The first entries of the menu are reused one by one and a new one is made when they
          // run out. The caption and tag are set again each time, because an entry may now stand
          // for another artist.
          TTbrCustomItem* entry = entries < TB_MOVE->Count() ? TB_MOVE->GetItem(entries) : nullptr;
          if (!entry) {
            entry = new TTbrItem(nullptr);
            entry->SetImageIndex(ciMoveEntry);
            entry->SetOnClick([this](TObject* Sender) { tbMoveAlbumClick(Sender); });
            TB_MOVE->Add(entry);
          }
          ++entries;
          entry->SetCaption(name);
          // The tag carries the artist's ID. TB_MOVEPopup compares it with the album's artist, and
          // tbMoveAlbumClick uses it as the target of the move.
          entry->SetTag(id);
          entry->SetEnabled(true);
          if (auto found = albumsOf.find(id); found != albumsOf.end())
            for (const TAlbumEntry& album : found->second) {
              TCatalogNodeData* d = NewNode(TreeArtist, artist);
              d->Kind = nkAlbum;
              d->ImageIndex = ciAlbum;
              d->RowID = album.ID;
              d->ArtistID = id;
              d->AlbumID = album.ID;
              d->Name = album.Name;
              d->ArtistName = name;
              d->AlbumName = album.Name;
              d->Year = Num(album.Year);
            }
          ProgressBarDB->StepIt();
          if (OnLoadStep) OnLoadStep();
        });
  }
  // Entries left over from a longer list are taken off the end. With five entries before and three
  // artists now, index 4 goes and then index 3. Each is removed from the menu first and freed
  // afterwards, so the menu never holds a freed item.
  while (TB_MOVE->Count() > entries) {
    TTbrCustomItem* surplus = TB_MOVE->GetItem(TB_MOVE->Count() - 1);
    TB_MOVE->Delete(TB_MOVE->Count() - 1);
    delete surplus;
  }
  SetBusy(false, 100);
}

// Shows the tracks of an artist, or of one album when the node is an album, and then the items of
// the same level. The record n belongs to TreeArtist, which this method does not change, so it can
// still be read at the end. A null node leaves the lists as they are.
void TFormDB_Editor::LoadTracks(PGroveNode Node) {
  const TCatalogNodeData* n = NodeData(TreeArtist, Node);
  if (!n) return;
  std::string albumCondition;
  {
    TGroveUpdateBracket bracket(TrackList);
    TrackList->Clear();
    if (n->Kind == nkAlbum) {
      lbArtist->SetCaption(UTF8ToWide(n->ArtistName));
      lbAlbum->SetCaption(UTF8ToWide(n->Name));
      lbTrack->SetCaption(u"");
      albumCondition = " AND ID_ALBUM = " + Num(n->AlbumID);
    } else {
      lbArtist->SetCaption(UTF8ToWide(n->Name));
      lbAlbum->SetCaption(u"");
      lbTrack->SetCaption(u"");
    }
    btGetAlbum->SetEnabled(FMode == cmGetAlbum);
    // Album names by ID, once per load rather than a tree search per row.
    std::map<std::int32_t, std::string> albums;
    // GetNext also goes down into child nodes, so the walk meets the albums beneath the artists. A
    // track whose album is not in the tree simply gets no album name.
    for (PGroveNode a = TreeArtist->GetFirst(); a; a = TreeArtist->GetNext(a)) {
      const TCatalogNodeData* d = NodeData(TreeArtist, a);
      if (d->Kind == nkAlbum) albums.emplace(d->AlbumID, d->Name);
    }
    Store.RunQuery(
        cqTrack,
        "SELECT * FROM TRACKS WHERE ID_ARTIST = " + Num(n->ArtistID) + albumCondition +
            " ORDER BY ID_ALBUM, TR_NUMBER, TR_TITLE",
        [this](int Rows) { SetBusy(true, Rows); },
        [&](const TCatalogRow& Row) {
          TCatalogNodeData* d = NewNode(TrackList, nullptr);
          d->Kind = nkTrack;
          d->ImageIndex = ciTrack;
          d->RowID = Row.Int("ID");
          d->TrackID = d->RowID;
          d->ArtistID = Row.Int("ID_ARTIST");
          d->AlbumID = Row.Int("ID_ALBUM");
          d->Name = Row.Text("TR_TITLE");
          d->TrackNum = Row.Int("TR_NUMBER");
          d->ArtistName = Row.Text("TR_ARTIST");
          const auto album = albums.find(d->AlbumID);
          if (album != albums.end()) d->AlbumName = album->second;
          d->Genre = Row.Text("TR_GENRE");
          d->BPM = Row.Int("TR_BPM");
          d->Subtitle = Row.Text("TR_SUBTITLE");
          d->OrArtist = Row.Text("TR_ORARTIST");
          d->Composer = Row.Text("TR_COMPOSER");
          d->Lyricist = Row.Text("TR_LYRICIST");
          d->Conductor = Row.Text("TR_CONDUCTOR");
          d->Band = Row.Text("TR_BAND");
          d->Mood = Row.Text("TR_MOOD");
          d->Copyright = Row.Text("TR_COPYRIGHT");
          ProgressBarDB->StepIt();
          if (OnLoadStep) OnLoadStep();
        });
  }
  // The items come after the track rows, because LoadItems marks rows of TrackList that have
  // lyrics. The track query is closed by now, so LoadItems can use cqTrack again.
  LoadItems(n->ArtistID, n->AlbumID, static_cast<TCatalogNodeKind>(n->Kind), 0);
}

void TFormDB_Editor::LoadItems(std::int32_t ArtistID, std::int32_t AlbumID, TCatalogNodeKind Level,
                               std::int32_t TrackID) {
  // The artist condition alone also matches rows that hang at the artist's albums and tracks, as
  // those carry the artist's ID too; each deeper level narrows it. For artist 3, album 7 and track
  // 12 the track level gives "(ID_ARTIST = 3) AND (ID_ALBUM = 7) AND (ID_TRACK = 12)".
  std::string condition = "ID_ARTIST = " + Num(ArtistID);
  if (Level == nkAlbum) condition = "(ID_ARTIST = " + Num(ArtistID) + ") AND (ID_ALBUM = " + Num(AlbumID) + ")";
  else if (Level == nkTrack)
    condition = "(ID_ARTIST = " + Num(ArtistID) + ") AND (ID_ALBUM = " + Num(AlbumID) +
        ") AND (ID_TRACK = " + Num(TrackID) + ")";
  struct TItemTable {
    const char* Table;
    const char* Title;
    TCatalogNodeKind Kind;
    TCatalogImage Image;
  };
  // The four tables differ for this list only in name, title column, node kind and picture, so one
  // loop reads them all. The order here is the order in the tree: pictures, lyrics, comments,
  // links, each sorted by title.
  static constexpr TItemTable tables[4] = {{"IMAGES", "IMG_INFO", nkPicture, ciPicture},
                                           {"LYRICS", "LYR_DESCR", nkLyrics, ciLyrics},
                                           {"COMMENTS", "COM_DESCR", nkComment, ciComment},
                                           {"LINKS", "URL_INFO", nkLink, ciLink}};
  {
    TGroveUpdateBracket bracket(TreeAdvanced);
    TreeAdvanced->Clear();
    for (const TItemTable& t : tables) {
      std::set<std::int32_t> lyricTracks;
      Store.RunQuery(
          cqTrack, std::string("SELECT * FROM ") + t.Table + " WHERE " + condition + " ORDER BY " + t.Title,
          [this](int Rows) { SetBusy(true, Rows); },
          [&](const TCatalogRow& Row) {
            TCatalogNodeData* d = NewNode(TreeAdvanced, nullptr);
            d->Kind = t.Kind;
            d->ImageIndex = t.Image;
            d->RowID = Row.Int("ID");
            d->ArtistID = Row.Int("ID_ARTIST");
            d->AlbumID = Row.Int("ID_ALBUM");
            d->TrackID = Row.Int("ID_TRACK");
            d->Name = Row.Text(t.Title);
            if (t.Kind == nkLyrics) lyricTracks.insert(d->TrackID);
            ProgressBarDB->StepIt();
            if (OnLoadStep) OnLoadStep();
          });
      // The marks are set but never cleared here. When one track is focused, the query finds the
      // lyrics of that track alone, and clearing would take the mark from the other rows. The
      // marks go when LoadTracks rebuilds the rows.
      if (t.Kind == nkLyrics) {
        for (PGroveNode r = TrackList->GetFirst(); r; r = TrackList->GetNextSibling(r)) {
          TCatalogNodeData* d = NodeData(TrackList, r);
          if (lyricTracks.count(d->TrackID)) d->HasLyrics = true;
        }
        // The cell picture is worked out from HasLyrics while painting, so a repaint is needed for
        // the new marks to show.
        TrackList->Invalidate();
      }
    }
  }
  SetBusy(false, 100);
}

// The load disables the trees through SetBusy, which can cost this tree the keyboard focus. It is
// given back at the end so that the arrow keys go on working in the tree.
void TFormDB_Editor::TreeArtistFocusChanged(PGroveNode Node) {
  LoadTracks(Node);
  RefreshCommands();
  try {
    if (TreeArtist->CanFocus()) TreeArtist->SetFocus();
  } catch (const std::exception&) {
    // A window not shown keeps its focus where it is.
  }
}

void TFormDB_Editor::TrackListFocusChanged(PGroveNode Node) {
  const TCatalogNodeData* d = NodeData(TrackList, Node);
  if (!d) {
    RefreshCommands();
    return;
  }
  lbAlbum->SetCaption(UTF8ToWide(d->AlbumName));
  // Track 3 with the title "Intro" shows as "3 Intro"; Trim removes the trailing space when the
  // title is empty.
  lbTrack->SetCaption(UTF8ToWide(Trim(Num(d->TrackNum) + " " + d->Name)));
  // Only the items are loaded again. Calling LoadTracks here would clear the list whose row has
  // just been focused.
  LoadItems(d->ArtistID, d->AlbumID, nkTrack, d->TrackID);
  RefreshCommands();
  try {
    if (TrackList->CanFocus()) TrackList->SetFocus();
  } catch (const std::exception&) {
  }
}

std::u16string TFormDB_Editor::TreeText(TBaseGroveTree* Tree, PGroveNode Node) const {
  const TCatalogNodeData* d = NodeData(Tree, Node);
  if (!d) return u"";
  if (d->Kind == nkAlbum) {
    const std::string year = Trim(d->Year);
    // An album without a year is stored with 0, and LoadArtists turns that into the text "0", so
    // both "0" and a blank year leave the name alone. With 1984 the node reads "Name (1984)".
    return UTF8ToWide(year.empty() || year == "0" ? d->Name : d->Name + " (" + d->Year + ")");
  }
  return UTF8ToWide(d->Name);
}

std::u16string TFormDB_Editor::TrackText(PGroveNode Node, TColumnIndex Column) const {
  const TCatalogNodeData* d = NodeData(TrackList, Node);
  if (!d) return u"";
  std::string t;
  switch (Column) {
    case tcTitle: t = d->Name; break;
    case tcTrack: t = Num(d->TrackNum); break;
    case tcArtist: t = d->ArtistName; break;
    case tcAlbum: t = d->AlbumName; break;
    case tcGenre: t = d->Genre; break;
    case tcSubtitle: t = d->Subtitle; break;
    // A BPM of 0 stands for no value and shows as an empty cell, whereas a track number of 0 is
    // shown.
    case tcBPM: t = d->BPM == 0 ? std::string() : Num(d->BPM); break;
    case tcOrArtist: t = d->OrArtist; break;
    case tcComposer: t = d->Composer; break;
    case tcLyricist: t = d->Lyricist; break;
    case tcConductor: t = d->Conductor; break;
    case tcBand: t = d->Band; break;
    case tcMood: t = d->Mood; break;
    case tcCopyright: t = d->Copyright; break;
    default: break;  // "Lyrics" shows a picture only
  }
  return UTF8ToWide(t);
}

int TFormDB_Editor::TrackImage(PGroveNode Node, TColumnIndex Column) const {
  const TCatalogNodeData* d = NodeData(TrackList, Node);
  if (!d) return -1;
  if (Column == tcTitle) return ciTrack;
  if (Column == tcLyrics && d->HasLyrics) return ciComment;
  return -1;
}

// Node->Index counts from 0, so the first row is white and the second grey.
TColor TFormDB_Editor::TrackRowColor(PGroveNode Node) const { return Node && Node->Index % 2 == 1 ? kOddRow : clWhite; }

int TFormDB_Editor::TrackListCompareNodes(PGroveNode A, PGroveNode B, TColumnIndex Column) const {
  const TCatalogNodeData* a = NodeData(TrackList, A);
  const TCatalogNodeData* b = NodeData(TrackList, B);
  if (!a || !b) return 0;
  // Three-way: a difference of two numbers can overflow.
  if (Column == tcTrack) return Sign3(a->TrackNum, b->TrackNum);
  // Numbers are compared as numbers: as text, 10 would come before 9.
  if (Column == tcBPM) return Sign3(a->BPM, b->BPM);
  // The flags count as 0 and 1, so in ascending order the tracks without lyrics come first.
  if (Column == tcLyrics) return int(a->HasLyrics) - int(b->HasLyrics);
  // The remaining columns are sorted by the text shown in the cell, so a column added to TrackText
  // is sorted with no more code. The comparison takes account of case.
  return AnsiCompareStr(WideToUTF8(TrackText(A, Column)), WideToUTF8(TrackText(B, Column)));
}

// A click on another column sorts it in ascending order; a click on the column already sorted
// turns the direction round. A negative column means the click hit no column, and other mouse
// buttons do not sort.
void TFormDB_Editor::TrackListHeaderClick(TColumnIndex Column, TMouseButton Button) {
  if (Button != mbLeft || Column < 0) return;
  TGVHeader* header = TrackList->Header();
  if (header->SortColumn() != Column) {
    header->SetSortColumn(Column);
    header->SetSortDirection(sdAscending);
  } else {
    header->SetSortDirection(header->SortDirection() == sdAscending ? sdDescending : sdAscending);
  }
  TrackList->SortTree(header->SortColumn(), header->SortDirection());
}

// ---------------------------------------------------------------------------------
// States, busy, modes, keys

TCatalogNodeData* TFormDB_Editor::FocusedArtistData() const { return NodeData(TreeArtist, TreeArtist->FocusedNode()); }

TCatalogNodeData* TFormDB_Editor::FocusedTrackData() const { return NodeData(TrackList, TrackList->FocusedNode()); }

TCatalogNodeData* TFormDB_Editor::FocusedItemData() const {
  return NodeData(TreeAdvanced, TreeAdvanced->FocusedNode());
}

// Works the states out afresh from the focused nodes and the connection, so it can be called at
// any moment and in any order. Artist commands need a tree node or a track, album commands an
// album node or a track, and track and item commands their own row. It leaves actOpenDatabase
// alone, whose state belongs to SetBusy.
void TFormDB_Editor::RefreshCommands() {
  const TCatalogNodeData* node = FocusedArtistData();
  const bool A = node != nullptr;
  const bool B = node && node->Kind == nkAlbum;
  const bool T = FocusedTrackData() != nullptr;
  const bool C = Store.Connected();
  const bool I = FocusedItemData() != nullptr;
  for (TAction* a : {act_DB_Repair, act_DB_Compact, acdbCloseDB, actAddArtist, actFind}) a->SetEnabled(C);
  for (TAction* a : {actArtistEditor, actDeleteArtist, actAlbumAdd}) a->SetEnabled(T || A);
  for (TAction* a : {actAlbumEditor, actDeleteAlbum, actTrackAdd}) a->SetEnabled(T || B);
  for (TAction* a : {actTrackEditor, actTrackDelete}) a->SetEnabled(T);
  for (TAction* a : {actEditItem, actDeleteItem}) a->SetEnabled(I);
  TB_MOVE->SetEnabled(B);
  // The link in the popup menu is not kept in a field, so it is looked up by the name given in
  // CreatePopups. It needs an album node, as TB_MOVE does.
  for (int i = 0; i < PM_ARTIST->Items()->Count(); ++i) {
    TTbrCustomItem* item = PM_ARTIST->Items()->GetItem(i);
    if (item->Name() == "PM_MOVE") item->SetEnabled(B);
  }
}

// The calls come in pairs: On with the number of rows before a load, off with 100 after it, which
// restores the percent scale used by the store's Progress event. The trees are disabled so that
// the user cannot change the focus and start another load while rows are still being added.
void TFormDB_Editor::SetBusy(bool On, int Maximum) {
  FBusy = On;
  for (TGroveStringTree* t : {TreeArtist, TrackList, TreeAdvanced}) t->SetEnabled(!On);
  actOpenDatabase->SetEnabled(!On);
  // The position goes back to 0 before the maximum changes, so that a position left from a longer
  // load is not above the new maximum.
  ProgressBarDB->SetPosition(0);
  ProgressBarDB->SetMax(Maximum);
  RefreshCommands();
}

// LoadTracks sets btGetAlbum by the same test, so the two places must stay alike.
void TFormDB_Editor::ApplyModeButtons() {
  btGetAlbum->SetEnabled(FMode == cmGetAlbum);
  btGetLyrics->SetEnabled(false);
  btGetTrack->SetEnabled(FMode == cmGetTrack);
}

void TFormDB_Editor::SetModeViewer() {
  FMode = cmViewer;
  ApplyModeButtons();
}

void TFormDB_Editor::SetModeGetAlbum() {
  FMode = cmGetAlbum;
  ApplyModeButtons();
}

void TFormDB_Editor::SetModeGetTrack() {
  FMode = cmGetTrack;
  ApplyModeButtons();
}

std::string TFormDB_Editor::RichToPlain(const std::string& Text) {
  // The order is the whole trick. With plain text off, the control parses the RTF it is given;
  // with plain text on, it hands back the bare characters. Setting the text after the switch would
  // return the RTF codes unchanged.
  RE_RTF->SetPlainText(false);
  RE_RTF->SetText(UTF8ToWide(Text));
  RE_RTF->SetPlainText(true);
  return WideToUTF8(RE_RTF->Text());
}

// ---------------------------------------------------------------------------------
// Database commands

bool TFormDB_Editor::Confirm(const std::string& Text) {
  return MessageBoxW(HandleAllocated() ? Handle() : nullptr, UTF8ToWide(Text).c_str(), u"Confirm",
                     MB_YESNO | MB_ICONQUESTION) != IDNO;
}

void TFormDB_Editor::actOpenDatabaseExecute() {
  TOpenDialog dialog(this);
  dialog.Filter = kCatalogFilter;
  if (!dialog.Execute()) return;
  // The path is kept in the field before the opening, because the repair commands and WriteLayout
  // take it from there.
  FCatalogPath = UTF8ToWide(dialog.FileName);
  OpenDatabase(dialog.FileName);
}

void TFormDB_Editor::actNewDatabaseExecute() {
  TSaveDialog dialog(this);
  dialog.Filter = kCatalogFilter;
  dialog.DefaultExt = "mbd";
  // Catalogues live beside the default one.
  dialog.InitialDir = ExtractFilePath(DefaultCatalogPath());
  if (!dialog.Execute()) return;
  // The store makes a catalogue only where no file exists, so a name already in use is refused
  // here, while the present catalogue is still open and untouched.
  if (FileExists(dialog.FileName)) {
    MessageBoxA(HandleAllocated() ? Handle() : nullptr, "Error : File exists!", kEditorCaption, MB_OK | MB_ICONWARNING);
    return;
  }
  // The old catalogue is closed before FCatalogPath changes, so the layout written by the closing
  // still names the old file. The new path is saved by the next close.
  CloseDatabase();
  FCatalogPath = UTF8ToWide(dialog.FileName);
  CreateCatalog(dialog.FileName);
}

void TFormDB_Editor::act_DB_RepairExecute(TObject* Sender) {
  const bool compact = Sender && static_cast<TBasicAction*>(Sender)->Tag() == 2;
  // The file has to be released before it can be worked on. Afterwards it is opened again whatever
  // came of the work, so the user gets the catalogue back. The path comes from FCatalogPath, which
  // closing does not clear.
  CloseDatabase();
  const std::string path = WideToUTF8(FCatalogPath);
  ExecuteCompactRepair(kEditorCaption, path, "", compact);
  OpenDatabase(path);
}

// LoadArtists frees all the nodes, so the open artists are remembered by ID and not by node.
// Afterwards they are expanded again and the wanted node is focused. ReloadTrees(5, 12) opens
// artist 5 and focuses album 12; if that album is not there, the focus stays on the artist. An
// ArtistID of 0 or less focuses nothing.
void TFormDB_Editor::ReloadTrees(std::int32_t ArtistID, std::int32_t AlbumID) {
  std::set<std::int32_t> open;
  for (PGroveNode a = TreeArtist->GetFirst(); a; a = TreeArtist->GetNextSibling(a))
    if (TreeArtist->Expanded(a)) open.insert(NodeData(TreeArtist, a)->ArtistID);
  LoadArtists();
  PGroveNode focus = nullptr;
  for (PGroveNode a = TreeArtist->GetFirst(); a; a = TreeArtist->GetNextSibling(a)) {
    const TCatalogNodeData* d = NodeData(TreeArtist, a);
    if (open.count(d->ArtistID)) TreeArtist->SetExpanded(a, true);
    if (d->ArtistID != ArtistID || ArtistID <= 0) continue;
    focus = a;
    for (PGroveNode b = TreeArtist->GetFirstChild(a); b && AlbumID > 0; b = TreeArtist->GetNextSibling(b))
      if (NodeData(TreeArtist, b)->AlbumID == AlbumID) {
        TreeArtist->SetExpanded(a, true);
        focus = b;
      }
  }
  if (!focus) return;
  TreeArtist->ClearSelection();
  // Setting the focused node triggers TreeArtistFocusChanged, which fills the track list and the
  // item tree that LoadArtists has emptied.
  TreeArtist->SetFocusedNode(focus);
  TreeArtist->SetSelected(focus, true);
  TreeArtist->ScrollIntoView(focus, false);
}

// Finds the next artist, album or track whose name contains the text, whatever its case, going
// round to the start after the last one. An empty text or a closed catalogue returns false without
// a message; a search that finds nothing tells the user.
bool TFormDB_Editor::FindNext(const std::string& Text) {
  const std::u16string sought = UnicodeUpperCase(UTF8ToWide(Trim(Text)));
  if (sought.empty() || !Store.Connected()) return false;
  auto holds = [&sought](const std::string& S) {
    return UnicodeUpperCase(UTF8ToWide(S)).find(sought) != std::u16string::npos;
  };
  // One query reads all the titles and groups them by album, so that tracks can be found in albums
  // whose tracks are not loaded in TrackList.
  std::map<std::int32_t, std::vector<std::pair<std::int32_t, std::string>>> tracksOf;
  Store.RunQuery(cqTrack, "SELECT ID, ID_ALBUM, TR_TITLE FROM TRACKS ORDER BY TR_TITLE", nullptr,
                 [&tracksOf](const TCatalogRow& Row) {
                   tracksOf[Row.Int("ID_ALBUM")].emplace_back(Row.Int("ID"), Row.Text("TR_TITLE"));
                 });
  // Every place in order: a node of the tree (track 0), or a track of an album node.
  struct TPlace {
    PGroveNode Node;
    std::int32_t TrackID;
    bool Match;
  };
  std::vector<TPlace> places;
  for (PGroveNode n = TreeArtist->GetFirst(); n; n = TreeArtist->GetNext(n)) {
    const TCatalogNodeData* d = NodeData(TreeArtist, n);
    places.push_back({n, 0, holds(d->Name)});
    if (d->Kind != nkAlbum) continue;
    // An album's tracks follow right after the album, so the search order is artist, album, its
    // tracks by title, next album. The node kept for a track is its album's, which has to be
    // focused before the track can be shown.
    if (auto found = tracksOf.find(d->AlbumID); found != tracksOf.end())
      for (const auto& [id, title] : found->second) places.push_back({n, id, holds(title)});
  }
  // The search goes on from the track the user is on, or from the one it found last.
  const TCatalogNodeData* track = FocusedTrackData();
  // A focused track counts as the present place if the list has the keyboard or if the last search
  // put it there. Otherwise the user has moved on to the tree, and the search starts from the
  // tree's node.
  if (track && !TrackList->Focused() && track->TrackID != FFoundTrack) track = nullptr;
  const PGroveNode here = TreeArtist->FocusedNode();
  const std::int32_t hereTrack = track ? track->TrackID : 0;
  // The start is the place after the present one, or 0 when that is unknown. With five places and
  // the user on index 3, the order tried is 4, 0, 1, 2, 3. The present place comes last, so a sole
  // match is found again. When the user is on the last place, start equals the size and the
  // remainder brings it back to 0.
  std::size_t start = 0;
  for (std::size_t i = 0; i < places.size(); ++i)
    if (places[i].Node == here && places[i].TrackID == hereTrack) start = i + 1;
  for (std::size_t k = 0; k < places.size(); ++k) {
    const TPlace& p = places[(start + k) % places.size()];
    if (!p.Match) continue;
    if (p.Node->Parent != TreeArtist->RootNode()) TreeArtist->SetExpanded(p.Node->Parent, true);
    TreeArtist->ClearSelection();
    // Focusing the node loads its tracks into TrackList, which the loop below then searches, so
    // this must come first. The load does not touch TreeArtist, and the nodes kept in places stay
    // valid.
    TreeArtist->SetFocusedNode(p.Node);
    TreeArtist->SetSelected(p.Node, true);
    TreeArtist->ScrollIntoView(p.Node, false);
    TGroveStringTree* tree = TreeArtist;
    // This is 0 when the match is an artist or album, so a track found earlier no longer counts as
    // the place to go on from.
    FFoundTrack = p.TrackID;
    if (p.TrackID)
      for (PGroveNode t = TrackList->GetFirst(); t; t = TrackList->GetNextSibling(t))
        if (NodeData(TrackList, t)->TrackID == p.TrackID) {
          TrackList->ClearSelection();
          TrackList->SetFocusedNode(t);
          TrackList->SetSelected(t, true);
          TrackList->ScrollIntoView(t, false);
          tree = TrackList;
        }
    try {
      if (tree->CanFocus()) tree->SetFocus();
    } catch (const std::exception&) {
      // A window not shown keeps its focus where it is.
    }
    return true;
  }
  const std::string text = "Not found: \"" + Trim(Text) + "\"";
  MessageBoxA(HandleAllocated() ? Handle() : nullptr, text.c_str(), "Find", MB_OK | MB_ICONINFORMATION);
  return false;
}

void TFormDB_Editor::actDeleteArtistExecute() {
  if (!Confirm("Do you want to DELETE: Artist from database?")) return;
  const TCatalogNodeData* d = FocusedArtistData();
  if (!d) return;
  // The focus goes on to the next artist, or back to the one before at the end.
  PGroveNode artist = TreeArtist->FocusedNode();
  // With an album focused, the whole artist is still what gets deleted, so the neighbour is looked
  // for among the artists and not among the albums.
  if (artist && d->Kind == nkAlbum) artist = artist->Parent;
  PGroveNode next = artist ? TreeArtist->GetNextSibling(artist) : nullptr;
  if (!next && artist) next = TreeArtist->GetPreviousSibling(artist);
  // The neighbour is kept as an ID because the reload frees its node. For the sole artist this is
  // 0, and ReloadTrees then focuses nothing.
  const std::int32_t nextID = next ? NodeData(TreeArtist, next)->ArtistID : 0;
  DeleteArtistRows(d->ArtistID);
  ReloadTrees(nextID, 0);
}

void TFormDB_Editor::actDeleteAlbumExecute() {
  if (!Confirm("Do you want to DELETE: Album from database?")) return;
  const TCatalogNodeData* d = FocusedArtistData();
  if (!d || d->Kind != nkAlbum) return;
  // The album's artist is the node to return to, and its ID is read before the reload frees the
  // record.
  const std::int32_t artistID = d->ArtistID;
  DeleteAlbumRows(d->AlbumID);
  ReloadTrees(artistID, 0);
}

void TFormDB_Editor::actTrackDeleteExecute() {
  if (!Confirm("Do you want to DELETE: Track from database?")) return;
  const TCatalogNodeData* d = FocusedTrackData();
  if (!d) return;
  DeleteTrackRows(d->TrackID);
  // Only the tracks and items have changed, so the artist tree is left standing and the focused
  // node is loaded again.
  LoadTracks(TreeArtist->FocusedNode());
}

void TFormDB_Editor::actDeleteItemExecute() {
  const TCatalogNodeData* d = FocusedItemData();
  if (!d) return;
  const char* what = d->Kind == nkLyrics ? "Lyrics"
      : d->Kind == nkComment             ? "Comment"
      : d->Kind == nkPicture             ? "Image"
                                         : "Link";
  // The cast works because the item node kinds and TCatalogItemKind share their numbers. A new
  // kind needs the same number in both. Kind and ID are copied here, so the deletion does not
  // depend on the node's record once the question has been shown.
  const auto kind = static_cast<TCatalogItemKind>(d->Kind);
  const std::int32_t id = d->RowID;
  if (!Confirm(std::string("Do you want to DELETE: ") + what + " from database?")) return;
  DeleteItem(kind, id);
  // The track list is rebuilt along with the items, because deleting lyrics may have to take the
  // mark off a track, and LoadItems alone does not clear marks.
  LoadTracks(TreeArtist->FocusedNode());
}

void TFormDB_Editor::TB_MOVEPopup() {
  const TCatalogNodeData* d = FocusedArtistData();
  if (!d || d->Kind != nkAlbum) return;
  for (int i = 0; i < TB_MOVE->Count(); ++i) {
    TTbrCustomItem* entry = TB_MOVE->GetItem(i);
    // The artist who already has the album is greyed out: for an album of artist 5, the entry with
    // tag 5 is disabled. The states are set again each time the menu opens, since the focused
    // album may have changed.
    entry->SetEnabled(entry->Tag() != d->ArtistID);
  }
}

void TFormDB_Editor::tbMoveAlbumClick(TObject* Sender) {
  // The sender is the menu entry that was clicked. The reload below fills the entries again, so
  // the target is read out at the start.
  const auto target = static_cast<std::int32_t>(static_cast<TTbrCustomItem*>(Sender)->Tag());
  if (!Confirm("Do you want to Move selected album?")) return;
  const TCatalogNodeData* d = FocusedArtistData();
  if (!d || d->Kind != nkAlbum) return;
  // ReloadTrees frees the record d points to, so the album's ID is copied to find the album again
  // under its new artist.
  const std::int32_t albumID = d->AlbumID;
  MoveAlbum(d->AlbumID, d->ArtistID, target);
  ReloadTrees(target, albumID);
}

// ---------------------------------------------------------------------------------
// The album and track hand-over

void TFormDB_Editor::FocusedAlbumExtras(std::u16string& Comment, std::string& Picture) {
  // Both results are emptied first, so without a focused album the caller gets empty texts and not
  // the values of an earlier call.
  Comment.clear();
  Picture.clear();
  const TCatalogNodeData* d = FocusedArtistData();
  if (!d || d->Kind != nkAlbum) return;
  // The first comment of the album by title is taken, and its rich text is turned into plain text.
  // The picture comes as the name of a file exported to the "Temp/" folder, not as data; without
  // one the name stays empty.
  Comment = UTF8ToWide(RichToPlain(ReadComment(d->AlbumID, clAlbum).Text));
  const TTextFull picture = ReadImage(d->AlbumID, clAlbum);
  if (picture.Found) Picture = picture.FileName;
}

void TFormDB_Editor::GetAlbum(TAlbumFull& Album) {
  Album = TAlbumFull{};
  Album.Day.clear();
  // No month travels with an album node; the builder reads only the count and the picture.
  Album.Month.clear();
  const TCatalogNodeData* d = FocusedArtistData();
  if (d) {
    Album.Album = UTF8ToWide(d->AlbumName);
    Album.Year = d->Year;
  }
  FocusedAlbumExtras(Album.Comment, Album.Image);
  // The list is flat, so its root nodes are its rows. With an album focused this is the number of
  // its tracks, and the caller can fetch them with GetTrack(1) up to GetTrack(TrackCount).
  Album.TrackCount = static_cast<std::int32_t>(TrackList->RootNodeCount());
}

// N counts rows from 1 in the order the list shows; 0 or less means the focused row. The comment,
// year and picture come from the focused album and are the same for each of its tracks. Each call
// reads them anew, exporting the picture too.
void TFormDB_Editor::GetTrack(int N, TTagFull& Tag) {
  Tag = TTagFull{};
  std::u16string comment;
  std::string picture;
  FocusedAlbumExtras(comment, picture);
  const TCatalogNodeData* node = FocusedArtistData();
  const std::string year = node ? node->Year : std::string();
  PGroveNode row = nullptr;
  if (N >= 1) {
    row = TrackList->GetFirst();
    // For N = 3 the walk goes two steps from the first row. Past the end row becomes null, and the
    // method returns with Tag still in its default state.
    for (int i = 1; row && i < N; ++i) row = TrackList->GetNextSibling(row);
  } else {
    row = TrackList->FocusedNode();
  }
  const TCatalogNodeData* d = NodeData(TrackList, row);
  if (!d) return;
  Tag.ExistsV1 = true;
  Tag.TrackNum = d->TrackNum;
  Tag.Track = Num(d->TrackNum).substr(0, 12);
  Tag.Title = UTF8ToWide(d->Name);
  Tag.Artist = UTF8ToWide(d->ArtistName);
  Tag.Album = UTF8ToWide(d->AlbumName);
  Tag.Genre = d->Genre;
  Tag.Band = UTF8ToWide(d->Band);
  Tag.BPM = d->BPM;
  Tag.Composer = UTF8ToWide(d->Composer);
  Tag.Lyricist = UTF8ToWide(d->Lyricist);
  Tag.Conductor = UTF8ToWide(d->Conductor);
  Tag.Mood = UTF8ToWide(d->Mood);
  Tag.Copyright = UTF8ToWide(d->Copyright);
  Tag.Comment = comment;
  Tag.Year = UTF8ToWide(year);
  // HasLyrics is set by LoadItems, so the database is asked only for tracks known to have lyrics.
  if (d->HasLyrics) Tag.Lyrics = UTF8ToWide(ReadTrackLyrics(d->TrackID).Text);
  if (!picture.empty()) {
    Tag.Image = picture;
    Tag.ExistsArt = true;
  }
}
