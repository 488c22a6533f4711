// The album builder's window: its components, actions, columns and images, the layout
// and header files, the first activation, the states, the busy state, what the list
// shows and its sort. The rows and the commands are in form_filenames_Rows.cpp.
#include "album/form_filenames.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "engine/QUMA.h"
#include "platform/core/Process.h"
#include "platform/gui/ComCtrls.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/WinUser.h"
#include "platform/rtl/SysUtils.h"
#include "tags/Unicode.h"
#include "toolbars/TbrBuild.h"

namespace {

using tbr::ActionItem;
using tbr::Separator;
using tbr::Submenu;

// Row colours ($00BBGGRR): rows without a file light green, rows with one light grey or white.
constexpr TColor kNoFileOdd = static_cast<TColor>(207 | (250 << 8) | (214 << 16));
// Red is in the low byte, so 226, 252 and 231 are red, green and blue, and the value is $00E7FCE2.
// The byte order is the reverse of an RGB hex notation.
constexpr TColor kNoFileEven = static_cast<TColor>(226 | (252 << 8) | (231 << 16));
constexpr TColor kFileOdd = static_cast<TColor>(248 | (248 << 8) | (248 << 16));

// The list's pictures: 0 a row tied to a file, 1 a row without one, 2 a picture, 3 lyrics.
enum TBuilderImage { biFile = 0, biNoFile = 1, biPicture = 2, biLyrics = 3 };

// The builder list's columns by index.
enum TBuilderColumnIndex : int {
  // The values double as column indexes in the tree, because CreateColumns adds the columns in
  // this order. CompareRows switches on plain numbers for the same columns (0, 1, 5, 6, 7, 8), so
  // moving an entry here means changing those cases as well as kColumns.
  bcFilename,
  bcTrack,
  bcTitle,
  bcArtist,
  bcAlbum,
  bcGenre,
  bcYear,
  bcLyrics,
  bcImage,
  bcComment,
  bcOrArtist,
  // Gives kColumns its size. An entry too many there fails to compile, but one too few compiles
  // and leaves a column with a null caption and zero width.
  bcCount
};
struct TBuilderColumn {
  const char* Caption;
  int Width;
};
constexpr TBuilderColumn kColumns[bcCount] = {{"Filename", 180}, {"Track", 45},   {"Title", 150},    {"Artist", 110},
                                              {"Album", 110},    {"Genre", 70},   {"Year", 45},      {"Lyrics", 45},
                                              {"Image", 45},     {"Comment", 90}, {"Or. Artist", 90}};

// Builds one command owned by the form and joins it to the list. The menus, toolbar and buttons
// use the action rather than the method behind it, so one check guards every way in. UpdateStates
// touches the list and the status bar, so no action may be executed before CreateComponents has
// made both.
TAction* MakeAction(TFormSetFilename* Form, TActionList* List, const char* Name, const char* Caption, int Tag,
                    TShortCut Key, std::function<void()> Run) {
  auto* a = new TAction(Form);
  a->SetName(Name);
  a->SetCaption(Caption);
  a->SetHint(Caption);
  a->SetTag(Tag);
  a->SetShortCut(Key);
  // Every command sees the states as they are now, so a stale enabled flag runs nothing.
  a->OnExecute = [Form, Run = std::move(Run)](TObject* Sender) {
    Form->UpdateStates();
    // Relies on Sender being the action itself. The enabled flag is read after UpdateStates has
    // set it: with an empty list, Ctrl+B finds actBuildAlbum disabled and stops here.
    if (!static_cast<TAction*>(Sender)->Enabled()) return;
    Run();
  };
  a->SetActionList(List);
  return a;
}

TButton* MakeButton(TComponent* Owner, TWinControl* Parent, const char* Name, const char* Caption, int Left,
                    int Width) {
  auto* b = new TButton(Owner);
  b->SetName(Name);
  b->SetCaption(Caption);
  b->SetParent(Parent);
  // Top 8 and height 25 leave 8 pixels free below in the 41 pixel button panel.
  b->SetBounds(Left, 8, Width, 25);
  return b;
}

// The four pictures, drawn here: they are plain marks on a 16 x 16 cell.
void DrawImages(THueImageList* List) {
  // One strip holds the four 16 pixel cells side by side, so picture n starts at x = 16 * n. The
  // drawing order has to match TBuilderImage.
  TBitmap strip;
  strip.SetSize(64, 16);
  TCanvas* c = strip.Canvas();
  // Fuchsia is the mask colour handed to AddMasked below, so what stays unpainted becomes
  // transparent. A mark drawn in this colour would vanish.
  c->Brush()->SetColor(clFuchsia);
  c->FillRect(RECT{0, 0, 64, 16});
  // Draws the page outline shared by the pictures, inset in the cell that starts at X. Its brush
  // and pen stay selected afterwards, so each mark drawn next sets its own colours first.
  auto box = [c](int X, TColor Fill, TColor Line) {
    c->Brush()->SetColor(Fill);
    c->Pen()->SetColor(Line);
    c->Rectangle(X + 2, 1, X + 14, 15);
  };
  // A file with a note on it.
  box(0, clWhite, static_cast<TColor>(0x00804000));
  c->Brush()->SetColor(static_cast<TColor>(0x00C06000));
  c->Pen()->SetColor(static_cast<TColor>(0x00C06000));
  c->Ellipse(4, 9, 9, 13);
  c->FillRect(RECT{8, 3, 9, 11});
  c->FillRect(RECT{8, 3, 12, 5});
  // An empty page, dashed.
  box(16, static_cast<TColor>(0x00E0E0E0), static_cast<TColor>(0x00808080));
  // A picture: sky, sun and a hill.
  box(32, static_cast<TColor>(0x00F0C080), static_cast<TColor>(0x00404040));
  c->Brush()->SetColor(static_cast<TColor>(0x0000C0FF));
  c->Pen()->SetColor(static_cast<TColor>(0x0000C0FF));
  c->Ellipse(36, 3, 40, 7);
  c->Brush()->SetColor(static_cast<TColor>(0x00208020));
  c->Pen()->SetColor(static_cast<TColor>(0x00208020));
  c->Polygon({{35, 14}, {40, 8}, {46, 14}});
  // Lyrics: lines of text.
  box(48, clWhite, static_cast<TColor>(0x00404040));
  c->Brush()->SetColor(static_cast<TColor>(0x00000080));
  for (int y = 4; y <= 12; y += 3) c->FillRect(RECT{52, y, y == 12 ? 57 : 60, y + 1});
  // Mask mode and cell size are set before the strip goes in, since the list cuts it by the cell
  // width: 64 / 16 gives images 0 to 3.
  List->SetMasked(true);
  List->Clear();
  List->SetSize(16, 16);
  List->AddMasked(&strip, clFuchsia);
}

// Takes 64 bits so that both the tree's unsigned 32-bit counts and the window's signed
// coordinates, which can be negative, fit unchanged.
std::string Num(std::int64_t N) { return std::to_string(N); }

}  // namespace

// ---------------------------------------------------------------------------------
// Creation and destruction

TFormSetFilename::TFormSetFilename(TComponent* AOwner) : TForm(AOwner), AudioFile(std::make_unique<TAudioFile>()) {
  // Has to come first: ReadLayout loads the header into columns that must already exist, and
  // UpdateStates reads the list and writes to the status bar.
  CreateComponents();
  std::error_code ec;
  // The error_code form reports failure without throwing, so a folder that cannot be made does not
  // stop the window from opening. WriteLayout then finds no file to open and skips its output.
  std::filesystem::create_directories(SetupFolder(), ec);
  std::filesystem::create_directories(ProgramDataFolder() + "Temp/", ec);
  ReadLayout();
  UpdateStates();
}

// The order matters: the timer is stopped before anything it could reach goes away, the layout is
// written while the header still exists, and the rows are freed before the members that RowFreed
// may use.
TFormSetFilename::~TFormSetFilename() {
  TimerEnd->SetEnabled(false);
  WriteLayout();
  // The rows go now, while the window's members that free them are still there.
  TrackList->Clear();
  // The tree itself is destroyed later, by the base class. Without this reset it could still call
  // a handler that points into a form whose members are gone.
  TrackList->OnFreeNode = nullptr;
  // And whatever copy a row left behind when the tag editor gave it another picture.
  for (const std::string& copy : FPictureCopies) {
    std::error_code ec;
    // A copy that is already gone or still locked only sets ec, so one bad file does not keep the
    // others from being removed.
    std::filesystem::remove(copy, ec);
  }
}

// Builds the window in dependency order: pictures before the list that shows them, actions before
// the toolbar, buttons and menus that hold their pointers, columns before the header menu that
// lists them.
void TFormSetFilename::CreateComponents() {
  SetName("FormSetFilename");
  SetCaption("Set filenames");
  SetBounds(120, 80, 820, 520);
  SetShowHint(true);
  // Esc counts only when the form itself has it: the list and the box keep theirs.
  OnKeyDown = [this](TObject*, WORD& Key, TShiftState) {
    if (Key == VK_ESCAPE) {
      SetModalResult(mrCancel);
      // Zeroing the key marks it as used, so nothing after this handler acts on the same Esc.
      Key = 0;
    }
  };
  OnActivate = [this](TObject*) { FormActivate(); };

  IMG_List = new THueImageList(this);
  IMG_List->SetName("IMG_List");
  DrawImages(IMG_List);

  TimerEnd = new TTimer(this);
  TimerEnd->SetName("TimerEnd");
  TimerEnd->SetEnabled(false);
  // Works as a one-shot: the handler switches the timer off before it sets the modal result, so it
  // fires once for each time FormActivate starts it.
  TimerEnd->SetInterval(50);
  TimerEnd->SetOnTimer([this](TObject*) {
    TimerEnd->SetEnabled(false);
    SetModalResult(mrCancel);
  });

  CreateActions();

  PanelCaption = new TPanel(this);
  PanelCaption->SetName("PanelCaption");
  PanelCaption->SetBevelOuter(bvNone);
  PanelCaption->SetAlign(alTop);
  PanelCaption->SetHeight(34);
  PanelCaption->SetParent(this);
  CaptionGradient = new TFxGradient(this);
  CaptionGradient->SetName("CaptionGradient");
  CaptionGradient->SetStartColor(clWhite);
  CaptionGradient->SetEndColor(static_cast<TColor>(0x00F0D8C0));
  CaptionGradient->SetStyle(gsHorizontal);
  CaptionGradient->SetAlign(alClient);
  CaptionGradient->SetParent(PanelCaption);
  lbCaption = new TLabel(this);
  lbCaption->SetName("lbCaption");
  lbCaption->SetCaption("Set filenames");
  lbCaption->SetTransparent(true);
  lbCaption->Font()->SetHeight(-16);
  lbCaption->Font()->SetStyle(TFontStyles{fsBold});
  lbCaption->SetBounds(10, 6, 300, 22);
  lbCaption->SetParent(PanelCaption);

  CreateToolbar();

  StatusBar = new THueStatusBar(this);
  StatusBar->SetName("StatusBar");
  StatusBar->SetAlign(alBottom);
  StatusBar->SetParent(this);
  StatusBar->Panels()->BeginUpdate();
  // Panel 0 takes the row counts and panel 1 the focused row's file name. UpdateStates addresses
  // them by these positions.
  StatusBar->Panels()->Add()->SetWidth(120);
  StatusBar->Panels()->Add()->SetWidth(50);
  StatusBar->Panels()->EndUpdate();
  StatusBar->SetSimplePanel(false);

  ProgressBar = new TProgressBar(this);
  ProgressBar->SetName("ProgressBar");
  ProgressBar->SetAlign(alBottom);
  ProgressBar->SetHeight(14);
  ProgressBar->SetMin(0);
  ProgressBar->SetMax(100);
  ProgressBar->SetStep(1);
  ProgressBar->SetVisible(false);
  ProgressBar->SetParent(this);

  PanelButtons = new TPanel(this);
  PanelButtons->SetName("PanelButtons");
  PanelButtons->SetBevelOuter(bvNone);
  PanelButtons->SetAlign(alBottom);
  PanelButtons->SetHeight(41);
  PanelButtons->SetParent(this);
  btSaveToDatabase = MakeButton(this, PanelButtons, "btSaveToDatabase", "Save to Database", 8, 120);
  // Goes through the action and not straight to SaveAlbumToDatabaseExecute, so a click gets the
  // same state check as the shortcut and the menu.
  btSaveToDatabase->OnClick = [this](TObject*) { actSaveAlbumToDatabase->Execute(); };
  btBuildAlbum = MakeButton(this, PanelButtons, "btBuildAlbum", "Build Album", 136, 100);
  btBuildAlbum->OnClick = [this](TObject*) { actBuildAlbum->Execute(); };
  btClose = MakeButton(this, PanelButtons, "btClose", "Close", 244, 90);
  btClose->SetModalResult(mrCancel);
  btClose->SetCancel(true);

  gbFileName = new TGroupBox(this);
  gbFileName->SetName("gbFileName");
  gbFileName->SetCaption("Filename Editor");
  gbFileName->SetAlign(alBottom);
  gbFileName->SetHeight(50);
  gbFileName->SetParent(this);
  CBFileName = new TComboBox(this);
  CBFileName->SetName("CBFileName");
  // The drop-down list style allows picking but not typing, so FileNameChosen deals only with
  // entries that are in the box.
  CBFileName->SetStyle(csDropDownList);
  CBFileName->SetBounds(8, 18, 600, 21);
  CBFileName->SetAnchors(TAnchors{akLeft, akTop, akRight});
  CBFileName->SetParent(gbFileName);
  CBFileName->OnChange = [this](TObject*) { FileNameChosen(); };

  gbTrackList = new TGroupBox(this);
  gbTrackList->SetName("gbTrackList");
  gbTrackList->SetCaption("TrackList");
  gbTrackList->SetAlign(alClient);
  gbTrackList->SetParent(this);
  TrackList = new TGroveStringTree(this);
  TrackList->SetName("TrackList");
  TrackList->SetAlign(alClient);
  TrackList->SetParent(gbTrackList);
  // Reserves room in each node for one TMyNodeData, which RowData casts back. It must be set
  // before the first row is added, and the type used here and in RowData must stay the same.
  TrackList->SetNodeDataSize(static_cast<int>(sizeof(TMyNodeData)));
  TrackList->SetImages(IMG_List);
  CreateColumns();

  PM_GVHeader = new TTbrPopupMenu(this);
  PM_GVHeader->SetName("PM_GVHeader");
  // The menu is rebuilt each time it opens, so its check marks also follow visibility that came
  // from the saved header and not from ToggleColumn.
  PM_GVHeader->OnPopup = [this](TObject*) { BuildHeaderPopup(); };
  TrackList->Header()->SetPopupMenu(PM_GVHeader);
  PM_Tools = new TTbrPopupMenu(this);
  PM_Tools->SetName("PM_Tools");
  for (TAction* a : {actMoveUp, actMoveDown, addFilenames, actInsertEmptyNode, actDeleteTrack, actTagEditor})
    ActionItem(PM_Tools->Items(), a);
  Separator(PM_Tools->Items());
  for (TAction* a : Tools) ActionItem(PM_Tools->Items(), a);
  Separator(PM_Tools->Items());
  ActionItem(PM_Tools->Items(), actClearTrackList);
  TrackList->SetPopupMenu(PM_Tools);
  WireList();
  BuildHeaderPopup();
}

// Fills the action members and the Tools vector. CreateToolbar and the context menu read both, so
// this runs before them.
void TFormSetFilename::CreateActions() {
  ActionList = new TActionList(this);
  ActionList->SetName("ActionList");
  // The enabled states follow the rows at every update, so a shortcut or a call never
  // meets a state left from before the last change.
  ActionList->OnUpdate = [this](TBasicAction*, bool& Handled) {
    UpdateStates();
    // Tells the action list that the update is done. One UpdateStates call covers all the actions,
    // so none needs a handler of its own.
    Handled = true;
  };
  const TShiftState ctrl{ssCtrl};
  actMoveUp = MakeAction(this, ActionList, "actMoveUp", "Move UP", 1, ShortCut(VK_UP, ctrl), [this] { MoveRow(true); });
  actMoveDown =
      MakeAction(this, ActionList, "actMoveDown", "Move DOWN", 2, ShortCut(VK_DOWN, ctrl), [this] { MoveRow(false); });
  addFilenames =
      MakeAction(this, ActionList, "addFilenames", "Add Files", 0, ShortCut('O', ctrl), [this] { AddFilesExecute(); });
  // The empty shift state makes this the plain Delete key, unlike the Ctrl combinations around it.
  actDeleteTrack = MakeAction(this, ActionList, "actDeleteTrack", "Delete Track", 0, ShortCut(VK_DELETE, {}),
                              [this] { DeleteTrack(); });
  actInsertEmptyNode = MakeAction(this, ActionList, "actInsertEmptyNode", "Add Empty", 0, ShortCut(VK_INSERT, {}),
                                  [this] { InsertEmptyRow(); });
  actClearTrackList = MakeAction(this, ActionList, "actClearTrackList", "Clear Tracklist", 0, ShortCut('W', ctrl),
                                 [this] { ClearTrackList(); });
  actBuildAlbum = MakeAction(this, ActionList, "actBuildAlbum", "Build Album", 0, ShortCut('B', ctrl),
                             [this] { BuildAlbumExecute(); });
  actTagEditor = MakeAction(this, ActionList, "actTagEditor", "Tag Editor", 0, ShortCut('E', ctrl),
                            [this] { TagEditorExecute(); });
  actGetAlbumInternet = MakeAction(this, ActionList, "actGetAlbumInternet", "Get Album", 0, ShortCut(VK_F5, {}),
                                   [this] { GetAlbumInternetExecute(); });
  actGetLyricsFromInternet = MakeAction(this, ActionList, "actGetLyricsFromInternet", "Get Lyrics", 0,
                                        ShortCut(VK_F6, {}), [this] { GetLyricsExecute(); });
  actGetAlbumFromDatabase = MakeAction(this, ActionList, "actGetAlbumFromDatabase", "Get Album from Database", 0,
                                       ShortCut(VK_F9, {}), [this] { GetAlbumFromDatabaseExecute(); });
  actSaveAlbumToDatabase = MakeAction(this, ActionList, "actSaveAlbumToDatabase", "Save to Database", 0,
                                      ShortCut('S', ctrl), [this] { SaveAlbumToDatabaseExecute(); });
  struct TTool {
    const char* Name;
    const char* Caption;
    int Tag;
  };
  // The tag is what ToolExecute gets to tell the tools apart, and it jumps from 6 to 10. The
  // position in the table matters separately: CreateToolbar places its separators by index.
  static constexpr TTool tools[9] = {{"actToolAutoNumber", "Auto fill tracks numbers [1..x]", 1},
                                     {"actToolAlbum", "Selected Album to all tracks", 2},
                                     {"actToolArtist", "Selected Artist to all tracks", 3},
                                     {"actToolYear", "Selected Year to all tracks", 4},
                                     {"actToolGenre", "Selected Genre to all tracks", 5},
                                     {"actToolComment", "Selected Comment to all tracks", 6},
                                     {"actToolClearLyrics", "Clear all Lyrics", 10},
                                     {"actToolClearComments", "Clear all Comments", 11},
                                     {"actToolClearImages", "Clear all Images", 12}};
  for (const TTool& t : tools) {
    const int tag = t.Tag;
    // Only tag 1, the numbering tool, gets Ctrl+T; 0 means no shortcut. The lambda holds the tag
    // by value, so each action keeps its own number after the loop has moved on.
    Tools.push_back(MakeAction(this, ActionList, t.Name, t.Caption, tag, tag == 1 ? ShortCut('T', ctrl) : 0,
                               [this, tag] { ToolExecute(tag); }));
  }
}

void TFormSetFilename::CreateToolbar() {
  DockTop = new TTbrDock(this);
  DockTop->SetName("DockTop");
  DockTop->SetPosition(dpTop);
  DockTop->SetParent(this);
  ttbTrackListMain = new TTbrToolbar(this);
  ttbTrackListMain->SetName("ttbTrackListMain");
  ttbTrackListMain->SetCaption("TrackList");
  ttbTrackListMain->HideWhenInactive = false;
  ttbTrackListMain->SetParent(DockTop);
  TTbrCustomItem* root = ttbTrackListMain->Items();
  for (TAction* a : {actMoveUp, actMoveDown, addFilenames, actInsertEmptyNode, actDeleteTrack}) ActionItem(root, a);
  TTbrItem* editor = ActionItem(root, actTagEditor);
  // Only this toolbar item gets the shorter text. The context menu builds its own item from the
  // same action, captioned "Tag Editor".
  editor->SetCaption("Editor");
  Separator(root);
  tbsmInternet = Submenu(root, "tbsmInternet", "Internet");
  ActionItem(tbsmInternet, actGetAlbumInternet);
  ActionItem(tbsmInternet, actGetLyricsFromInternet);
  tbsmDatabase = Submenu(root, "tbsmDatabase", "Database");
  ActionItem(tbsmDatabase, actGetAlbumFromDatabase);
  tbiDatabaseLyrics = new TTbrItem(nullptr);
  tbiDatabaseLyrics->SetName("tbiDatabaseLyrics");
  tbiDatabaseLyrics->SetCaption("Get Lyrics");
  tbiDatabaseLyrics->SetEnabled(false);
  tbsmDatabase->Add(tbiDatabaseLyrics);
  tbsmTools = Submenu(root, "tbsmTools", "Tools");
  for (std::size_t i = 0; i < Tools.size(); ++i) {
    // Splits the nine tools into three groups by index: 0 numbers the tracks, 1 to 5 copy a value
    // to all tracks, 6 to 8 clear one. A tool inserted into the table shifts these borders.
    if (i == 1 || i == 6) Separator(tbsmTools);
    ActionItem(tbsmTools, Tools[i]);
  }
  Separator(root);
  ActionItem(root, actClearTrackList);
}

void TFormSetFilename::CreateColumns() {
  TGVHeader* header = TrackList->Header();
  for (const TBuilderColumn& c : kColumns) {
    TGroveTreeColumn* column = header->Columns()->AddColumn();
    column->SetText(UTF8ToWide(c.Caption));
    column->SetWidth(c.Width);
  }
  header->SetOptions({hoColumnResize, hoDrag, hoShowHint, hoShowSortGlyphs, hoVisible, hoHotTrack});
}

// Connects the tree to the form. The tree asks for text, pictures, colours and comparisons through
// these handlers, which read the node data on demand, so a changed row shows its new values once
// it is repainted.
void TFormSetFilename::WireList() {
  TCustomGroveTreeOptions* o = TrackList->TreeOptions();
  // The options are added to the tree's defaults, not put in their place. Multi-select is why
  // UpdateStates has to test for exactly one selected row before it allows a move.
  o->SetSelectionOptions(o->SelectionOptions() +
                         TGVSelectionOptions{toFullRowSelect, toRightClickSelect, toMultiSelect});
  // Root lines, tree lines and expand buttons are taken out so that the tree looks like a flat
  // list.
  o->SetPaintOptions(o->PaintOptions() - TGVPaintOptions{toShowRoot, toShowTreeLines, toShowButtons});
  TrackList->OnFreeNode = [this](TBaseGroveTree*, PGroveNode Node) { RowFreed(Node); };
  TrackList->OnGetText = [this](TBaseGroveTree*, PGroveNode Node, TColumnIndex Column, TVSTTextType,
                                std::u16string& Text) { Text = RowText(Node, Column); };
  TrackList->OnGetImageIndex = [this](TBaseGroveTree*, PGroveNode Node, TGVImageKind Kind, TColumnIndex Column, bool&,
                                      int& Index) {
    // Other image kinds, such as state or overlay pictures, keep the index the tree passed in.
    // Answering them too would draw the same picture twice in a cell.
    if (Kind == ikNormal || Kind == ikSelected) Index = RowImage(Node, Column);
  };
  TrackList->OnBeforeItemErase = [this](TBaseGroveTree*, TCanvas*, PGroveNode Node, const RECT&, TColor& Color,
                                        int& Action) {
    Color = RowColor(Node);
    // The colour is used only with this action set; both values go back through reference
    // parameters.
    Action = eaColor;
  };
  TrackList->OnCompareNodes = [this](TBaseGroveTree*, PGroveNode A, PGroveNode B, TColumnIndex Column, int& Result) {
    Result = CompareRows(A, B, Column);
  };
  TrackList->OnHeaderClick = [this](TGVHeader*, TColumnIndex Column, TMouseButton Button, TShiftState, int, int) {
    HeaderClick(Column, Button);
  };
  TrackList->OnFocusChanged = [this](TBaseGroveTree*, PGroveNode Node, TColumnIndex) { FocusChanged(Node); };
  TrackList->OnChange = [this](TBaseGroveTree*, PGroveNode) { UpdateStates(); };
  // Through the action again, so a double click in an empty list does nothing.
  TrackList->OnDblClick = [this](TObject*) { actTagEditor->Execute(); };
}

// The pointer is kept here and in AudioFile, and the destructor does not delete it. The caller
// keeps ownership, and both copies have to change together.
void TFormSetFilename::SetEngineDialogs(TEngineDialogs* Dialogs) {
  FDialogs = Dialogs;
  AudioFile->Dialogs = Dialogs;
}

void TFormSetFilename::SetAlbumInfo(const std::u16string& Artist, const std::u16string& Album,
                                    const std::u16string& Title) {
  FArtist = Artist;
  FAlbum = Album;
  FTitle = Title;
}

// ---------------------------------------------------------------------------------
// Layout files

std::string TFormSetFilename::SetupFolder() { return ProgramDataFolder() + "Setup/SetFilename/"; }

std::string TFormSetFilename::LayoutFileName() { return SetupFolder() + "Default.set"; }

std::string TFormSetFilename::HeaderFileName() { return SetupFolder() + "header.set"; }

// Reads the four window bounds, one "NN:value" per line, then the header's state from its own
// file. Unknown keys and unreadable lines are skipped, and without Default.set the header file is
// not tried either.
void TFormSetFilename::ReadLayout() {
  const std::string file = LayoutFileName();
  if (!FileExists(file)) return;
  try {
    TStringList lines;
    lines.LoadFromFile(file);
    for (int i = 0; i < lines.Count(); ++i) {
      const std::string line = lines.Strings(i);
      const std::string key = line.substr(0, 2);
      int n = 0;
      // The shortest useful line has four characters, such as "01:5", and the size test comes
      // first because substr(3) throws on a shorter line than three. "03:520" gives key "03" and n
      // = 520, the height.
      if (line.size() < 4 || !TryStrToInt(line.substr(3), n)) continue;
      if (key == "01") SetTop(n);
      else if (key == "02") SetLeft(n);
      else if (key == "03") SetHeight(n);
      else if (key == "04") SetWidth(n);
    }
    // Opened after the bounds are applied, so if header.set is missing, the exception ends the
    // reading but the window keeps its restored place and size.
    TFileStream header(HeaderFileName(), fmOpenRead);
    TrackList->Header()->LoadFromStream(header);
  } catch (const std::exception&) {
    // A layout that cannot be read leaves the window as it was made.
  }
}

// Writes what ReadLayout reads, with the same keys. The destructor calls it, and an exception
// leaving a destructor ends the program, which is why standard exceptions stop in here.
void TFormSetFilename::WriteLayout() {
  try {
    // Binary mode keeps the explicit "\r\n" as it is; in text mode Windows would turn it into
    // "\r\r\n".
    std::ofstream out(LayoutFileName(), std::ios::binary | std::ios::trunc);
    if (out)
      out << "01:" << Num(Top()) << "\r\n"
          << "02:" << Num(Left()) << "\r\n"
          << "03:" << Num(Height()) << "\r\n"
          << "04:" << Num(Width()) << "\r\n";
    out.close();
    TFileStream header(HeaderFileName(), fmCreate);
    TrackList->Header()->SaveToStream(header);
  } catch (const std::exception&) {
    // Costs only the next window's layout.
  }
}

// ---------------------------------------------------------------------------------
// First activation, states, busy

void TFormSetFilename::FormActivate() {
  // Activation comes again whenever the user returns to the window, but the start command may run
  // only once.
  if (!FFirstActivation) return;
  // Cleared first: the commands below show windows, whose closing activates this one again.
  FFirstActivation = false;
  // 1 fetches the album from the internet, 2 from the database, 3 saves to the database and then
  // closes the window. Any other value just shows it.
  const std::uint8_t code = FStartCode;
  if (code == 1 || code == 2) {
    // Lets the pending messages through, so the window is painted before a command opens another
    // one or keeps the thread busy.
    Application->ProcessMessages();
    if (code == 1) actGetAlbumInternet->Execute();
    else actGetAlbumFromDatabase->Execute();
  } else if (code == 3) {
    Application->ProcessMessages();
    Repaint();
    actSaveAlbumToDatabase->Execute();
    // The closing is left to the timer, about 50 ms later, so it happens after this activation
    // handler has returned. With no rows the save action does nothing, but the window still
    // closes.
    TimerEnd->SetEnabled(true);
  }
  TrackList->Repaint();
  UpdateStates();
}

// The one place that derives the enabled states from the list. It runs on selection changes, on
// action updates and before each command made by MakeAction, so it has to stay cheap and must not
// execute an action itself.
void TFormSetFilename::UpdateStates() {
  // The rows are counted as top-level nodes, so a child node would not be included in the total.
  const std::uint32_t rows = TrackList->RootNodeCount();
  const std::uint32_t selected = TrackList->SelectedCount();
  StatusBar->Panels()->Items(0)->SetText(UTF8ToWide("Total: " + Num(rows) + " Selected: " + Num(selected)));
  // A move needs exactly one row: with none there is nothing to move, and with several it would be
  // unclear which one is meant.
  actMoveUp->SetEnabled(selected == 1);
  actMoveDown->SetEnabled(selected == 1);
  for (TAction* a : {actTagEditor, actBuildAlbum}) a->SetEnabled(rows > 0);
  for (TAction* a : Tools) a->SetEnabled(rows > 0);
  // Save to Database and Delete Track need a row too: with none there is nothing to store
  // or delete.
  actSaveAlbumToDatabase->SetEnabled(rows > 0);
  // Asks for the focused row and not for a selection. The two can differ, since rows can be
  // deselected while one keeps the focus.
  actDeleteTrack->SetEnabled(TrackList->FocusedNode() != nullptr);
  actGetLyricsFromInternet->SetEnabled(TrackList->FocusedNode() != nullptr);
  if (const TMyNodeData* d = RowData(TrackList->FocusedNode()))
    StatusBar->Panels()->Items(1)->SetText(UTF8ToWide("Filename: " + d->FileName));
}

// Called with true and the number of steps before long work, and with false after it. Calls do not
// nest: the first false ends the busy state, however many times true was passed.
void TFormSetFilename::SetBusy(bool On, int Maximum) {
  FBusy = On;
  ProgressBar->SetPosition(0);
  // The maximum is kept at 1 or more, so work with no steps still gives the bar a valid range.
  if (On) ProgressBar->SetMax(Maximum > 0 ? Maximum : 1);
  ProgressBar->SetVisible(On);
  // The element type is spelled out because the four pointers have different classes and could not
  // be deduced as one list. The Close button is not among them and stays usable.
  for (TControl* c : std::initializer_list<TControl*>{btSaveToDatabase, btBuildAlbum, ttbTrackListMain, TrackList})
    c->SetEnabled(!On);
}

void TFormSetFilename::ProgressStep() {
  ProgressBar->StepIt();
  // Called after the bar has moved, so a listener that asks ProgressPosition sees the new value:
  // after SetBusy(true, 12) and three steps it reads 3. The hook may be unset.
  if (OnProgressStep) OnProgressStep();
}
int TFormSetFilename::ProgressPosition() const { return ProgressBar->Position(); }
int TFormSetFilename::ProgressMax() const { return ProgressBar->Max(); }
bool TFormSetFilename::ProgressVisible() const { return ProgressBar->Visible(); }

// ---------------------------------------------------------------------------------
// What the list shows

TMyNodeData* TFormSetFilename::RowData(PGroveNode Node) const {
  // Null in gives null out, so callers can pass FocusedNode directly and test just the result. The
  // pointer leads into the node's own memory and is good only until that row is freed.
  return Node ? static_cast<TMyNodeData*>(TrackList->GetNodeData(Node)) : nullptr;
}

std::u16string TFormSetFilename::RowText(PGroveNode Node, TColumnIndex Column) const {
  const TMyNodeData* d = RowData(Node);
  if (!d) return u"";
  switch (Column) {
    // The placeholder exists only on screen. FileName itself stays empty, so code that needs to
    // know whether a name is set must test the field and not this text.
    case bcFilename: return d->FileName.empty() ? u"<No Filename>" : UTF8ToWide(d->FileName);
    case bcTrack: return UTF8ToWide(d->Track);
    case bcTitle: return d->Title;
    case bcArtist: return d->Artist;
    case bcAlbum: return d->Album;
    case bcGenre: return UTF8ToWide(d->Genre);
    case bcYear: return UTF8ToWide(d->Year);
    case bcComment: return d->Comment;
    case bcOrArtist: return d->OriginalArtist;
    default: return u"";  // Lyrics and Image show a picture only
  }
}

// Returns an index into IMG_List, or -1 for no picture. The file column always has one, while the
// Lyrics and Image columns show theirs only when the row has such content.
int TFormSetFilename::RowImage(PGroveNode Node, TColumnIndex Column) const {
  const TMyNodeData* d = RowData(Node);
  if (!d) return -1;
  // Tests the full path, as RowColor does, so icon and row colour agree. RowText tests FileName
  // instead, so a row can show a name and still count as having no file.
  if (Column == bcFilename) return d->FullFileName.empty() ? biNoFile : biFile;
  if (Column == bcLyrics && d->ExistsLyrics) return biLyrics;
  if (Column == bcImage && d->ExistsArt) return biPicture;
  return -1;
}

TColor TFormSetFilename::RowColor(PGroveNode Node) const {
  const TMyNodeData* d = RowData(Node);
  if (!d) return clWhite;
  // The index is the row's place in the list and starts at 0, so the stripes still alternate after
  // sorting or moving. Row 3 without a file gets kNoFileOdd, and row 0 with one gets white.
  const bool odd = Node->Index % 2 == 1;
  if (d->FullFileName.empty()) return odd ? kNoFileOdd : kNoFileEven;
  return odd ? kFileOdd : clWhite;
}

int TFormSetFilename::CompareRows(PGroveNode A, PGroveNode B, TColumnIndex Column) const {
  const TMyNodeData* a = RowData(A);
  const TMyNodeData* b = RowData(B);
  if (!a || !b) return 0;
  switch (Column) {
    // Compares the stored name and not the shown text, so rows without a name sort as empty
    // strings and not under "<No Filename>".
    case 0: return AnsiCompareStr(a->FileName, b->FileName);
    case 1: {
      // The numbers decide only when both rows have one. The second comparison yields 0 or 1, so
      // the result is -1, 0 or 1: tracks 2 and 10 give -1, where a text comparison would put "10"
      // first.
      if (a->TrackNum > 0 && b->TrackNum > 0) return a->TrackNum < b->TrackNum ? -1 : a->TrackNum > b->TrackNum;
      // Otherwise both rows fall back to the number at the start of their track text. Each is cut
      // to 0..255, so the difference lies between -255 and 255 and cannot overflow.
      const int x = static_cast<std::uint8_t>(LeadingTrackNumber(a->Track));
      const int y = static_cast<std::uint8_t>(LeadingTrackNumber(b->Track));
      return x - y;
    }
    case 5: return AnsiCompareStr(a->Genre, b->Genre);
    case 6: return AnsiCompareStr(a->Year, b->Year);
    // False counts as 0 and true as 1, so ascending order puts the rows without lyrics first.
    case 7: return int(a->ExistsLyrics) - int(b->ExistsLyrics);
    case 8: return int(a->ExistsArt) - int(b->ExistsArt);
    // The remaining columns, such as title and artist, compare by the text they show, turned into
    // UTF-8 for the same comparison routine as the others.
    default: return AnsiCompareStr(WideToUTF8(RowText(A, Column)), WideToUTF8(RowText(B, Column)));
  }
}

void TFormSetFilename::HeaderClick(TColumnIndex Column, TMouseButton Button) {
  // A negative column means the click hit the header beside the columns. Other buttons are ignored
  // because the right one opens the header's menu.
  if (Button != mbLeft || Column < 0) return;
  TGVHeader* header = TrackList->Header();
  if (header->SortColumn() != Column) {
    header->SetSortColumn(Column);
    header->SetSortDirection(sdAscending);
  } else {
    // A second click on the same column turns the order round: the first click on Title sorts
    // ascending, the next descending, the third ascending again. Changing to another column starts
    // at ascending.
    header->SetSortDirection(header->SortDirection() == sdAscending ? sdDescending : sdAscending);
  }
  TrackList->SortTree(header->SortColumn(), header->SortDirection());
}

void TFormSetFilename::BuildHeaderPopup() {
  TTbrRootItem* items = PM_GVHeader->Items();
  items->Clear();
  TGroveTreeColumns* columns = TrackList->Header()->Columns();
  // Starts at 1, which leaves the Filename column out of the menu, so it cannot be hidden from
  // here.
  for (int i = 1; i < columns->Count(); ++i) {
    TGroveTreeColumn* column = columns->GetColumn(i);
    auto* item = new TTbrItem(nullptr);
    item->SetCaption(WideToUTF8(column->Text()));
    item->SetChecked(column->Options().Contains(coVisible));
    // Carries the column index to the click handler, which reads it from the clicked item. The
    // menu position would be one lower, as column 0 is left out.
    item->SetTag(i);
    item->SetOnClick(
        [this](TObject* Sender) { ToggleColumn(static_cast<int>(static_cast<TTbrCustomItem*>(Sender)->Tag())); });
    items->Add(item);
  }
}

void TFormSetFilename::ToggleColumn(int Index) {
  TGroveTreeColumn* c = TrackList->Header()->Columns()->GetColumn(Index);
  if (!c) return;
  // This is a copy of the column's set, so the column does not change until SetOptions hands it
  // back. The other options pass through untouched.
  TGVColumnOptions options = c->Options();
  if (options.Contains(coVisible)) options.Exclude(coVisible);
  else options.Include(coVisible);
  c->SetOptions(options);
  BuildHeaderPopup();
}
