// TFormDB_Editor: the catalogue window. An artist tree with the albums as children, the
// track list of the chosen artist or album, and the items (pictures, lyrics, comments,
// links) of the chosen artist, album or track; commands to open, make, close, repair and
// compact a catalogue and to add, edit, delete and move its rows through the full tag
// editor. Other windows make it, set a mode, show it modally and read the chosen album or
// track back; the album builder calls FormActivate on a window it never shows and stores
// an album through AddAlbum/AddTrack. The catalogue's own work is TCatalogStore's; the
// window forwards the store's operations under their names. User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "album/form_database_qor_Store.h"
#include "fx/FxGrad.h"
#include "grove/GroveTrees.h"
#include "hue/controls/HueImgLst.h"
#include "hue/controls/HueStatBar.h"
#include "platform/gui/ActnList.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Forms.h"
#include "toolbars/TbrDock.h"
#include "toolbars/TbrItem.h"
#include "toolbars/TbrPopup.h"
#include "toolbars/TbrToolbar.h"
#include "uni/UniStdCtrls.h"

class TFormTagFull_Editor;
struct TDialogDatabaseFields;
struct TTagFieldMask;
struct TTagFull;
// Kept out of this header: the splitters' names clash with the common controls' (the
// progress bar's and the rich edit's), so no unit may see both.
class TDkSplitter;
class TProgressBar;
class TUniRichEdit;

// What a node of the three trees stands for.
enum TCatalogNodeKind : std::int32_t {
  nkArtist = 1,
  nkAlbum = 2,
  nkTrack = 3,
  nkLyrics = ckLyrics,
  nkComment = ckComment,
  nkPicture = ckPicture,
  nkLink = ckLink
};

// The pictures of DBIMG_16x16 (the other numbers are empty).
enum TCatalogImage : std::int32_t {
  ciArtist = 0,
  ciAlbum = 1,
  ciPicture = 3,
  ciLyrics = 4,
  ciComment = 5,
  ciTrack = 6,
  ciLink = 7,
  ciMoveEntry = 15
};

// The user data of every node of the artist tree, the track list and the item tree.
struct TCatalogNodeData {
  std::int32_t Kind = 0;
  std::int32_t ImageIndex = -1;
  std::int32_t RowID = 0;
  std::int32_t ArtistID = 0;
  std::int32_t AlbumID = 0;
  std::int32_t TrackID = 0;
  std::string Name;
  std::int32_t TrackNum = 0;
  std::string ArtistName;
  std::string AlbumName;
  std::string Year;
  std::string Genre;
  std::int32_t BPM = 0;
  std::string Subtitle;
  std::string OrArtist;
  std::string Composer;
  std::string Lyricist;
  std::string Conductor;
  std::string Band;
  std::string Mood;
  std::string Copyright;
  bool HasLyrics = false;
};

// The window's modes.
enum TCatalogMode : std::uint8_t { cmViewer = 0, cmGetAlbum = 1, cmGetTrack = 2 };

class TFormDB_Editor : public TForm {
public:
  explicit TFormDB_Editor(TComponent* AOwner);
  // Closes the catalogue, which writes the layout file.
  ~TFormDB_Editor() override;
  std::string ClassName() const override { return "TFormDB_Editor"; }

  TCatalogStore Store;

  THueImageList* DBIMG_16x16 = nullptr;
  TActionList* ActionList = nullptr;
  TAction* actNewDatabase = nullptr;
  TAction* actOpenDatabase = nullptr;
  TAction* acdbCloseDB = nullptr;
  TAction* act_DB_Repair = nullptr;
  TAction* act_DB_Compact = nullptr;
  TAction* actAddArtist = nullptr;
  TAction* actArtistEditor = nullptr;
  TAction* actDeleteArtist = nullptr;
  TAction* actAlbumAdd = nullptr;
  TAction* actAlbumEditor = nullptr;
  TAction* actDeleteAlbum = nullptr;
  TAction* actTrackAdd = nullptr;
  TAction* actTrackEditor = nullptr;
  TAction* actTrackDelete = nullptr;
  TAction* actEditItem = nullptr;
  TAction* actDeleteItem = nullptr;
  // "Find..." (Ctrl+F): asks for a text and goes to the next artist, album or track that
  // holds it (FindNext).
  TAction* actFind = nullptr;

  TTbrDock* DockDB_UP = nullptr;
  TTbrDock* DockDB_Left = nullptr;
  TTbrDock* DockDB_Right = nullptr;
  TTbrDock* DockDB_Bottom = nullptr;
  TTbrToolbar* TB_DB_MAIN = nullptr;
  TTbrSubmenuItem* TB_DBTools = nullptr;  // "Database Tools"
  TTbrSubmenuItem* TB_MOVE = nullptr;  // "Move to": one entry per artist
  TTbrPopupMenu* PM_ARTIST = nullptr;
  TTbrPopupMenu* PM_TRACK = nullptr;
  TTbrPopupMenu* PM_ADVTREE = nullptr;
  TTbrItem* tbEditProperties = nullptr;  // "Edit properties": never enabled

  TDkSplitter* SPLIT_MAIN = nullptr;
  TDkSplitter* SPLIT_ARTIST = nullptr;
  TGroveStringTree* TreeArtist = nullptr;
  TPanel* PanelInformation = nullptr;
  TGroveStringTree* TreeAdvanced = nullptr;
  TPanel* PanelHeader = nullptr;
  TFxGradient* HeaderGradient = nullptr;
  TUniLabel* lbArtist = nullptr;
  TUniLabel* lbAlbum = nullptr;
  TUniLabel* lbTrack = nullptr;
  TGroveStringTree* TrackList = nullptr;
  TPanel* PanelButtons = nullptr;
  TUniButton* btClose = nullptr;
  TUniButton* btGetAlbum = nullptr;
  TUniButton* btGetLyrics = nullptr;
  TUniButton* btGetTrack = nullptr;
  THueStatusBar* StatusBar = nullptr;
  TProgressBar* ProgressBarDB = nullptr;
  TUniRichEdit* RE_RTF = nullptr;  // hidden: rich text to plain text

  // Called by other windows before showing it.
  void SetModeViewer();
  void SetModeGetAlbum();
  void SetModeGetTrack();
  TCatalogMode Mode() const { return FMode; }
  // The album focused in the artist tree (Month left empty).
  void GetAlbum(TAlbumFull& Album);
  // Track row N (1 to the row count, in the list's order) or, for 0, the focused row.
  void GetTrack(int N, TTagFull& Tag);
  void GetFocusedTrack(TTagFull& Tag) { GetTrack(0, Tag); }
  // Opens the catalogue on the first call; works on a window never shown.
  void FormActivate();

  // The store's operations, under their names.
  bool OpenDatabase(const std::string& Path) { return Store.OpenDatabase(Path); }
  void CreateCatalog(const std::string& Path) { Store.CreateCatalog(Path); }
  // Disconnects, clears the trees, writes the layout file and resets the caption.
  void CloseDatabase();
  TFullDBAlbum ReadAlbumRow(std::int32_t ID) { return Store.ReadAlbumRow(ID); }
  std::int32_t WriteArtist(std::int32_t ID, const std::string& Name) { return Store.WriteArtist(ID, Name); }
  std::int32_t WriteAlbum(std::int32_t ID, const TFullDBAlbum& Album) { return Store.WriteAlbum(ID, Album); }
  std::int32_t WriteTrack(std::int32_t ID, std::int32_t ArtistID, std::int32_t AlbumID, const TTagFull& Tag) {
    return Store.WriteTrack(ID, ArtistID, AlbumID, Tag);
  }
  TTextFull ReadComment(std::int32_t ID, TCatalogLevel Level) { return Store.ReadComment(ID, Level); }
  TTextFull ReadLink(std::int32_t ID, TCatalogLevel Level) { return Store.ReadLink(ID, Level); }
  TTextFull ReadLyrics(std::int32_t ID, TCatalogLevel Level) { return Store.ReadLyrics(ID, Level); }
  TTextFull ReadImage(std::int32_t ID, TCatalogLevel Level) { return Store.ReadImage(ID, Level); }
  std::int32_t WriteComment(const TTextFull& Item) { return Store.WriteComment(Item); }
  std::int32_t WriteLink(const TTextFull& Item) { return Store.WriteLink(Item); }
  std::int32_t WriteLyrics(const TTextFull& Item) { return Store.WriteLyrics(Item); }
  std::int32_t WriteImage(const TTextFull& Item) { return Store.WriteImage(Item); }
  void DeleteItem(TCatalogItemKind Kind, std::int32_t ID) { Store.DeleteItem(Kind, ID); }
  void DeleteArtistRows(std::int32_t ID) { Store.DeleteArtistRows(ID); }
  void DeleteAlbumRows(std::int32_t ID) { Store.DeleteAlbumRows(ID); }
  void DeleteTrackRows(std::int32_t ID) { Store.DeleteTrackRows(ID); }
  void MoveAlbum(std::int32_t AlbumID, std::int32_t OldArtistID, std::int32_t NewArtistID) {
    Store.MoveAlbum(AlbumID, OldArtistID, NewArtistID);
  }
  TTextFull ReadTrackLyrics(std::int32_t TrackID) { return Store.ReadTrackLyrics(TrackID); }
  void AddAlbum(const TAlbumFull& Album) { Store.AddAlbum(Album); }
  void AddTrack(const TTagFull& Tag) { Store.AddTrack(Tag); }

  // The lists.
  void LoadArtists();
  // LoadArtists after an edit, a delete or a move: the artists open before stay open, and
  // the focus goes to the album AlbumID of the artist ArtistID, else to that artist (the
  // track list follows the focus); none when neither is there.
  void ReloadTrees(std::int32_t ArtistID, std::int32_t AlbumID);
  // The next artist, album or track title after the focus (artists and albums in tree
  // order, each album followed by its tracks by title; from the top again at the end) that
  // holds Text, whatever its case: it gets the focus (a track in the track list, its album
  // in the tree). False, with a message, when nothing holds it.
  bool FindNext(const std::string& Text);
  void LoadTracks(PGroveNode Node);
  void LoadItems(std::int32_t ArtistID, std::int32_t AlbumID, TCatalogNodeKind Level, std::int32_t TrackID);
  // Node data of a node of any of the three trees; nil for nil.
  static TCatalogNodeData* NodeData(TBaseGroveTree* Tree, PGroveNode Node);
  // The texts and images the trees show.
  std::u16string TreeText(TBaseGroveTree* Tree, PGroveNode Node) const;
  std::u16string TrackText(PGroveNode Node, TColumnIndex Column) const;
  int TrackImage(PGroveNode Node, TColumnIndex Column) const;
  TColor TrackRowColor(PGroveNode Node) const;
  int TrackListCompareNodes(PGroveNode A, PGroveNode B, TColumnIndex Column) const;
  void TrackListHeaderClick(TColumnIndex Column, TMouseButton Button);
  // Rule of the command states, after every change that can move them.
  void RefreshCommands();
  void SetBusy(bool On, int Maximum);
  bool Busy() const { return FBusy; }
  // Rich text to its plain text through RE_RTF; other text as it is.
  std::string RichToPlain(const std::string& Text);

  // Action handlers.
  void actNewDatabaseExecute();
  void actOpenDatabaseExecute();
  void act_DB_RepairExecute(TObject* Sender);
  void actDeleteArtistExecute();
  void actDeleteAlbumExecute();
  void actTrackDeleteExecute();
  void actDeleteItemExecute();
  void TB_MOVEPopup();
  void tbMoveAlbumClick(TObject* Sender);
  // The editors (form_database_qor_Editors.cpp).
  void actArtistEditorExecute(TObject* Sender);
  void actAlbumEditorExecute(TObject* Sender);
  void actTrackEditorExecute(TObject* Sender);
  void actEditItemExecute();
  void TreeAdvancedDblClick() { actEditItemExecute(); }

  // Folders and files, under ProgramDataFolder().
  static std::string LayoutFileName();  // "Setup/DBEditor/Default.set"
  static std::string DefaultCatalogPath();  // "Database/Default.mbd"
  static std::string ExchangeFileName();  // "Temp/temprtf.dat"
  const std::u16string& CatalogPath() const { return FCatalogPath; }
  // The pages the three editors reopen.
  int ArtistPage() const { return FArtistPage; }
  int AlbumPage() const { return FAlbumPage; }
  int TrackPage() const { return FTrackPage; }

  // After every row a load adds (the progress bar has stepped), for watchers of a long load.
  std::function<void()> OnLoadStep;

private:
  void CreateComponents();
  // The splitters and their panes (form_database_qor_Panes.cpp).
  void CreateSplitters();
  // Layout keys 5 (SPLIT_MAIN position) and 6 (SPLIT_ARTIST percentage).
  void ApplySplitter(int Key, int Value);
  int SplitterValue(int Key) const;
  void CreateActions();
  void CreateToolbar();
  void CreatePopups();
  void CreateTrackColumns();
  void WireTrees();
  void ApplyModeButtons();
  void ReadLayout();
  void WriteLayout();
  void TreeArtistFocusChanged(PGroveNode Node);
  void TrackListFocusChanged(PGroveNode Node);
  // The artist tree's node for an album ID; nil when none.
  TCatalogNodeData* FocusedArtistData() const;
  TCatalogNodeData* FocusedTrackData() const;
  std::string FFindText;
  std::int32_t FFoundTrack = 0;
  TCatalogNodeData* FocusedItemData() const;
  bool Confirm(const std::string& Text);
  // The album comment as plain text and the album picture's export, for GetAlbum/GetTrack.
  void FocusedAlbumExtras(std::u16string& Comment, std::string& Picture);

  // Editors' shared steps (form_database_qor_Editors.cpp).
  int RunEditor(TFormTagFull_Editor& Editor);
  // The comment's rich text through the exchange file into mComment. False (after the file
  // error was shown) when the file cannot be written.
  bool LoadExchange(TFormTagFull_Editor& Editor, const std::string& Text);
  // mComment through the exchange file back to rich text; false (after the error) when the
  // round fails, and then nothing may be stored.
  bool SaveExchange(TFormTagFull_Editor& Editor, std::string& Text);
  void StoreItem(TCatalogItemKind Kind, const TTextFull& Item, bool PlainTextTest = false);
  bool EditWithItems(int& Page, const TTagFieldMask& Mask, const std::string& Caption, TTagFull& Tag,
                     TDialogDatabaseFields& Fields, TTextFull& Comment, TTextFull& Link, TTextFull& Picture);

  TWinControl* FArtistPane = nullptr;
  TWinControl* FItemPane = nullptr;
  TWinControl* FRightPane = nullptr;
  std::u16string FCatalogPath;
  TCatalogMode FMode = cmViewer;
  bool FFirstActivation = true;
  bool FBusy = false;
  int FArtistPage = 0;
  int FAlbumPage = 0;
  int FTrackPage = 0;
};
