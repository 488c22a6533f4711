// The catalogue store: opening and creating a catalogue, the single-row writers through
// ET_Admin, the item readers, the cascading deletes, the album move and the album import.
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "album/form_database_qor_Store.h"
#include "db/engine/ETblEngine.h"
#include "db/engine/QorTable.h"
#include "db/engine/QorTable_Database.h"
#include "db/engine/QorTable_Session.h"
#include "db/sql/QorTable_Query.h"
#include "db/storage/ETblFileManage.h"
#include "platform/core/Process.h"
#include "platform/gui/WinUser.h"
#include "platform/rtl/SysUtils.h"
#include "tags/Unicode.h"

namespace {

// The database, the three queries and the table find each other by this alias, so all of them must
// use the same one.
constexpr const char* CatalogueAlias = "ZEVUD";
constexpr const char* EditorCaption = "Tagvane DB Editor";

void Notice(const std::string& Text, UINT Icon) { MessageBoxA(nullptr, Text.c_str(), EditorCaption, MB_OK | Icon); }

std::string Num(std::int32_t N) { return std::to_string(N); }

// The condition that reads the items of a level, or one item.
std::string LevelCondition(std::int32_t ID, TCatalogLevel Level) {
  // Items carry the IDs of all their parents. Artist 7's own items are therefore "(ID_ARTIST = 7)
  // AND (ID_ALBUM = 0)"; without the second part those of its albums and tracks would come along.
  switch (Level) {
    case clArtist: return "(ID_ARTIST = " + Num(ID) + ") AND (ID_ALBUM = 0)";
    case clAlbum: return "(ID_ALBUM = " + Num(ID) + ") AND (ID_TRACK = 0)";
    case clTrack: return "ID_TRACK = " + Num(ID);
    case clItem: break;
  }
  return "ID = " + Num(ID);
}

std::int32_t IntOf(TDataSet& D, const char* Column) { return D.FieldByName(Column)->AsInteger(); }
std::string TextOf(TDataSet& D, const char* Column) { return D.FieldByName(Column)->AsString(); }
void SetInt(TDataSet& D, const char* Column, std::int32_t V) { D.FieldByName(Column)->SetAsInteger(V); }
void SetText(TDataSet& D, const char* Column, const std::string& V) { D.FieldByName(Column)->SetAsString(V); }

// ET_Admin's controls disabled for a block, enabled again however it ends.
class TControlsOff {
public:
  explicit TControlsOff(TDataSet& D) : D(D) { D.DisableControls(); }
  ~TControlsOff() { D.EnableControls(); }
  // A copy would enable the controls a second time when it is destroyed, so copying is ruled out.
  TControlsOff(const TControlsOff&) = delete;
  TControlsOff& operator=(const TControlsOff&) = delete;

private:
  TDataSet& D;
};

}  // namespace

// Doubles each single quote for use inside an SQL literal: Rock 'n' Roll becomes Rock ''n'' Roll.
// The enclosing quotes are left to the caller.
std::u16string QuoteSQL(const std::u16string& S) {
  std::u16string out;
  out.reserve(S.size());
  for (char16_t c : S) {
    out += c;
    if (c == u'\'') out += u'\'';
  }
  return out;
}

// Takes the part before a slash: "3/12" gives 3, "7" gives 7, and "", "/12" or "abc" give 0.
// Without a slash, find returns npos and substr keeps the whole text.
std::int32_t LeadingNumber(const std::string& S) { return StrToIntDef(S.substr(0, S.find('/')), 0); }

// Sets up the components without opening anything. Each is created with Owner as its owner, which
// is why the destructor deletes none of them.
TCatalogStore::TCatalogStore() {
  DBMain = new TQorDatabase(&Owner);
  DBMain->SetName("DBMain");
  DBMain->SetDatabaseName(CatalogueAlias);
  DBMain->DatabaseFileMode = dfmLarge;
  DBMain->SetInMemory(false);
  DBMain->SetSessionName("Default");
  auto query = [this](const char* Name) {
    auto* q = new TQorQuery(&Owner);
    q->SetName(Name);
    q->DatabaseName = CatalogueAlias;
    // The queries give result sets that are not live; single-row edits go through ET_Admin
    // instead.
    q->RequestLive = false;
    return q;
  };
  SQL_ARTIST = query("SQL_ARTIST");
  SQL_ALBUM = query("SQL_ALBUM");
  SQL_TRACK = query("SQL_TRACK");
  ET_Admin = new TQorTable(&Owner);
  ET_Admin->SetName("ET_Admin");
  ET_Admin->SetDatabaseName(CatalogueAlias);
  ET_Admin->SetTableName("ADMIN");
  ET_Admin->SetCacheEnabled(true);
  // The event is tested at each call, so the window may set or clear its handler at any time after
  // construction.
  DBMain->OnProgress = [this](TComponent*, double Percent, TaaProgressProcess, bool&) {
    if (Events.Progress) Events.Progress(Percent);
  };
}

bool TCatalogStore::Connected() const { return DBMain->GetConnected(); }

TCatalogStore::~TCatalogStore() {
  try {
    // Closing also gives back the process lock, so the catalogue can be opened elsewhere. An
    // exception leaving a destructor would end the program, hence the catch for everything.
    CloseDatabase();
  } catch (...) {
    // The window is going; a failed close has nobody left to tell.
  }
}

// Without a converter the text is returned as stored, so callers may still receive rich text.
std::string TCatalogStore::Plain(const std::string& Text) const {
  return Events.RichToPlain ? Events.RichToPlain(Text) : Text;
}

void TCatalogStore::Caption(const std::string& Text) const {
  if (Events.SetCaption) Events.SetCaption(Text);
}

void TCatalogStore::Refresh() const {
  if (Events.RefreshCommands) Events.RefreshCommands();
}

// Ends every open result and edit, while the database itself stays connected.
void TCatalogStore::CloseDatasets() {
  SQL_ARTIST->Close();
  SQL_ALBUM->Close();
  SQL_TRACK->Close();
  ET_Admin->Close();
}

// Runs on SQL_ALBUM, the same query ReadItem uses, so values from an open album result must be
// copied out before a statement is run.
void TCatalogStore::ExecSQL(const std::string& Sql) {
  SQL_ALBUM->Close();
  SQL_ALBUM->SetSQLText(Sql);
  SQL_ALBUM->ExecSQL();
}

// ---------------------------------------------------------------------------------
// Opening, creating, closing

bool TCatalogStore::OpenDatabase(const std::string& Path) {
  Caption(EditorCaption);
  // A missing file also closes the catalogue that was open, so the window does not go on showing
  // another one than was asked for.
  if (!FileExists(Path)) {
    Notice("Database file not found!\r" + Path, MB_ICONWARNING);
    CloseDatabase();
    Refresh();
    return false;
  }
  // The previous catalogue's lock is given back before the new one is requested, which also covers
  // opening the same path again.
  CloseDatabase();
  // Two programs writing one catalogue would each keep its own picture of the tables and the
  // one closed last would write over the other's edits, so the second is turned away.
  if (!HoldProcessLock(LockName(Path))) {
    Notice("The catalogue is open in another window of Norlith Tagvane:\r" + Path + "\rClose it there to use it here.",
           MB_ICONWARNING);
    Refresh();
    return false;
  }
  // Set only once the lock is held and before anything that can throw, so CloseDatabase in the
  // handler below knows which lock to release.
  LockedPath = Path;
  DBMain->SetDatabaseFileName(Path);
  DBMain->SetDatabaseName(CatalogueAlias);
  for (TQorQuery* q : {SQL_ARTIST, SQL_ALBUM, SQL_TRACK}) q->CacheDisabled = false;
  ET_Admin->SetCacheEnabled(true);
  try {
    DBMain->Open();
    Caption(Path);
    std::int32_t format = 0;
    {
      // The block ends before the trees are loaded, so by then the table is closed and its
      // controls are enabled again.
      TControlsOff off(*ET_Admin);
      ET_Admin->SetFiltered(false);
      ET_Admin->SetIndexName("");
      ET_Admin->SetTableName("ADMIN");
      ET_Admin->SetCacheEnabled(true);
      ET_Admin->SetInMemorySetting(false);
      ET_Admin->Open();
      ET_Admin->First();
      // An ADMIN table without rows leaves the format at 0, which is handled below as a lost
      // identity.
      if (ET_Admin->RecordCount() > 0) {
        format = IntOf(*ET_Admin, "vkDB");
        (void)TextOf(*ET_Admin, "vkDS");
      }
      ET_Admin->Close();
    }
    if (format <= 0) {
      // Kept connected: a catalogue that lost its identity row is still usable.
      Notice("Invalid Database format! You may use only Norlith Tagvane Database!", MB_ICONWARNING);
    } else if (format == 1) {
      // Only format 1, the number CreateCatalog writes into vkDB, leads to loading the trees.
      DBMain->SetReadOnly(false);
      if (Events.LoadTrees) Events.LoadTrees();
    }
  } catch (const std::exception& e) {
    // What is wrong with the file: the container's own words where it refused the file
    // (the file and the damage; the engine's one text for a wrong password or a damaged
    // header does not tell them apart), else the engine's.
    std::string reason = e.what();
    const TPFSManager& stores = GetPFSManager();
    if (stores.LastOpenError == pfsErrFailed && !stores.LastErrorMessage.empty()) reason = stores.LastErrorMessage;
    // Drops whatever the engine put in front of the container's message: "Open failed: The
    // container "x" is damaged" is shown from "The container" on. A text without that phrase is
    // shown whole.
    const std::size_t own = reason.find("The container \"");
    if (own != std::string::npos) reason.erase(0, own);
    Notice("Can not open Databse: " + Path + "\r" + reason, MB_ICONERROR);
    // A file that is no catalogue (no ADMIN table, say) must not stay connected: the trees,
    // the commands and the album builder would all act on it.
    try {
      CloseDatabase();
    } catch (const std::exception&) {
      // Nothing more to undo; the message has been shown.
    }
  }
  Refresh();
  // Reports the connection, not the format: a catalogue without its identity row still gives true,
  // and one closed by the handler gives false.
  return DBMain->GetConnected();
}

// Makes the file, runs the table script, writes the identity row and then opens the result like
// any other catalogue. Whatever was open before is closed first, even if creation then fails.
void TCatalogStore::CreateCatalog(const std::string& Path) {
  CloseDatabase();
  // Anything at the path (a folder, a link) is not this call's to remove on failure.
  std::error_code status;
  // The status is that of the path itself and follows no link, so a link pointing nowhere also
  // counts as something that was there.
  const bool existed = std::filesystem::exists(std::filesystem::symlink_status(Path, status));
  try {
    DBMain->SetDatabaseFileName(Path);
    DBMain->Close();
    DBMain->CreateDatabase();
    SQL_ARTIST->Close();
    // The folder and file name are joined as they are, so a ScriptFolder that is set must end with
    // its separator.
    SQL_ARTIST->SQL().LoadFromFile(ScriptFolder.empty() ? ProgramFile("qor_database.sql")
                                                        : ScriptFolder + "qor_database.sql");
    SQL_ARTIST->ExecSQL();
    DBMain->Open();
    // OpenDatabase looks for this row: without vkDB = 1 the new catalogue would be announced as
    // invalid and its trees would stay unloaded.
    ExecSQL(std::string("INSERT INTO ADMIN (vkDB,vkTB,vkDS) VALUES (") + Num(1) + "," + Num(1) + ",'" +
            "Norlith Tagvane Database" + "')");
    CloseDatabase();
  } catch (const std::exception&) {
    Notice("Create database Error!", MB_ICONERROR);
    // A half-made file would fail to open ever after and block "New" at this path.
    try {
      // The file must be closed before the removal below, as Windows does not delete one that is
      // open.
      CloseDatabase();
    } catch (const std::exception&) {
    }
    // Only the file this call made, never what was there before it.
    std::error_code ec;
    if (!existed && std::filesystem::is_regular_file(std::filesystem::symlink_status(Path, ec)))
      std::filesystem::remove(Path, ec);
    return;
  }
  // Going through OpenDatabase gives the new file the same lock, format check and tree loading as
  // an existing one.
  OpenDatabase(Path);
}

// The lock name is the catalogue's path with a suffix, so "Music.db" is locked as "Music.db.lck"
// and two catalogues never share a lock.
std::string TCatalogStore::LockName(const std::string& Path) { return Path + ".lck"; }

// May be called with nothing open. The lock goes last, after the tables and the database are
// closed, so no other program gets in while this one may still be writing. If a close throws, the
// lock stays held and LockedPath still names it for a later call.
void TCatalogStore::CloseDatabase() {
  CloseDatasets();
  DBMain->SetInMemory(false);
  DBMain->Close();
  if (!LockedPath.empty()) {
    ReleaseProcessLock(LockName(LockedPath));
    LockedPath.clear();
  }
}

// ---------------------------------------------------------------------------------
// Single rows through ET_Admin

bool TCatalogStore::EditRow(const std::string& Table, std::int32_t ID, bool MustExist) {
  // Puts ET_Admin on one row in edit or insert state. After true the caller sets the columns and
  // calls PostRow, and must not use the table for anything else in between.
  ET_Admin->Close();
  ET_Admin->SetTableName(Table);
  if (ID > 0) {
    ET_Admin->SetFilter("(ID = " + Num(ID) + ")");
    ET_Admin->SetFiltered(true);
    ET_Admin->Open();
    // Tracks, comments and images ask for this: a row deleted meanwhile is not brought back. The
    // table is open but not in edit state, so the caller must leave without posting.
    if (MustExist && ET_Admin->RecordCount() == 0) return false;
    // On an empty filtered table this inserts: a stale artist, album, lyrics or link ID
    // makes a new row.
    ET_Admin->Edit();
  } else {
    // The filter of an earlier edit would otherwise still apply to the table during the insert.
    ET_Admin->SetFiltered(false);
    ET_Admin->Open();
    ET_Admin->Insert();
  }
  return true;
}

std::int32_t TCatalogStore::PostRow() {
  // Taken while the written row is certainly the current one. For a new row this relies on the
  // engine having numbered it at Insert.
  const std::int32_t id = IntOf(*ET_Admin, "ID");
  ET_Admin->Post();
  // The table stays open between edits, so its write log would otherwise reach the file only
  // when the window closes: an edit the user confirmed must survive a crash right after OK.
  if (TQorDataManager* dm = ET_Admin->GetDataManager()) dm->FlushBuffers();
  return id;
}

// Uses ET_Admin too, so it must not be called between EditRow and PostRow. When no row matches,
// Found stays false and the other fields keep their defaults.
TFullDBAlbum TCatalogStore::ReadAlbumRow(std::int32_t ID) {
  TFullDBAlbum a;
  ET_Admin->Close();
  ET_Admin->SetTableName("ALBUMS");
  ET_Admin->SetFilter("(ID = " + Num(ID) + ")");
  ET_Admin->SetFiltered(true);
  ET_Admin->Open();
  if (ET_Admin->RecordCount() > 0) {
    ET_Admin->First();
    a.Found = true;
    a.Name = TextOf(*ET_Admin, "ALB_NAME");
    a.Year = IntOf(*ET_Admin, "ALB_YEAR");
    a.Month = IntOf(*ET_Admin, "ALB_MONTH");
    a.Day = IntOf(*ET_Admin, "ALB_DAY");
    a.ArtistID = IntOf(*ET_Admin, "ID_ARTIST");
  }
  ET_Admin->Close();
  return a;
}

// Returns the ID the row really has, which differs from the argument for a new or a stale artist.
// Callers must go on with the returned one.
std::int32_t TCatalogStore::WriteArtist(std::int32_t ID, const std::string& Name) {
  EditRow("ARTISTS", ID, false);
  SetText(*ET_Admin, "ART_NAME", Name);
  return PostRow();
}

// Every column is overwritten, so the caller has to fill the whole record; Album.Found is not
// looked at.
std::int32_t TCatalogStore::WriteAlbum(std::int32_t ID, const TFullDBAlbum& Album) {
  EditRow("ALBUMS", ID, false);
  SetText(*ET_Admin, "ALB_NAME", Album.Name);
  SetInt(*ET_Admin, "ALB_YEAR", Album.Year);
  SetInt(*ET_Admin, "ALB_MONTH", Album.Month);
  SetInt(*ET_Admin, "ALB_DAY", Album.Day);
  SetInt(*ET_Admin, "ID_ARTIST", Album.ArtistID);
  return PostRow();
}

std::int32_t TCatalogStore::WriteTrack(std::int32_t ID, std::int32_t ArtistID, std::int32_t AlbumID,
                                       const TTagFull& Tag) {
  // Returns 0 when an edited track no longer exists. With ID 0 the row is inserted, so the test
  // does not apply.
  if (!EditRow("TRACKS", ID, true)) return 0;
  // A numeric TrackNum wins. Only when it is 0 is the text parsed, so "3/12" is stored as 3 and a
  // blank text as 0.
  std::int32_t number = Tag.TrackNum;
  if (number == 0 && !Trim(Tag.Track.str()).empty()) number = LeadingNumber(Tag.Track.str());
  TDataSet& t = *ET_Admin;
  SetInt(t, "ID_ARTIST", ArtistID);
  SetInt(t, "ID_ALBUM", AlbumID);
  SetText(t, "TR_TITLE", WideToUTF8(Tag.Title));
  // The artist text is kept beside ID_ARTIST, so a track can name another performer than the
  // artist its album belongs to.
  SetText(t, "TR_ARTIST", WideToUTF8(Tag.Artist));
  SetText(t, "TR_SUBTITLE", WideToUTF8(Tag.Subtitle));
  SetInt(t, "TR_NUMBER", number);
  SetText(t, "TR_GENRE", Tag.Genre);
  SetInt(t, "TR_BPM", Tag.BPM);
  SetText(t, "TR_ORARTIST", WideToUTF8(Tag.OrArtist));
  SetText(t, "TR_COMPOSER", WideToUTF8(Tag.Composer));
  SetText(t, "TR_LYRICIST", WideToUTF8(Tag.Lyricist));
  SetText(t, "TR_CONDUCTOR", WideToUTF8(Tag.Conductor));
  SetText(t, "TR_BAND", WideToUTF8(Tag.Band));
  SetText(t, "TR_MOOD", WideToUTF8(Tag.Mood));
  SetText(t, "TR_COPYRIGHT", WideToUTF8(Tag.Copyright));
  return PostRow();
}

std::int32_t TCatalogStore::WriteItem(const std::string& Table, const std::string& TextColumn,
                                      const std::string& TitleColumn, const TTextFull& Item, bool MustExist) {
  // A new item with neither text nor title makes no row. One with an ID is written even when
  // blank, as deleting is StoreItem's decision.
  if (Item.ID <= 0 && Trim(Item.Title).empty() && Trim(Item.Text).empty()) return 0;
  if (!EditRow(Table, Item.ID, MustExist)) return 0;
  TDataSet& t = *ET_Admin;
  // The parent IDs are rewritten at every edit, so an item passed with a wrong or zero ID would
  // move to another level.
  SetInt(t, "ID_ARTIST", Item.ArtistID);
  SetInt(t, "ID_ALBUM", Item.AlbumID);
  SetInt(t, "ID_TRACK", Item.TrackID);
  // Only this table has these two columns, and both get the same fixed values at every write,
  // including edits.
  if (Table == "COMMENTS") {
    SetText(t, "COM_LNG", "eng");
    SetInt(t, "COM_CODE", 1);
  }
  SetText(t, TextColumn.c_str(), Item.Text);
  SetText(t, TitleColumn.c_str(), Item.Title);
  return PostRow();
}

std::int32_t TCatalogStore::WriteComment(const TTextFull& Item) {
  return WriteItem("COMMENTS", "COM_TEXT", "COM_DESCR", Item, true);
}

std::int32_t TCatalogStore::WriteLyrics(const TTextFull& Item) {
  return WriteItem("LYRICS", "LYR_TEXT", "LYR_DESCR", Item, false);
}

std::int32_t TCatalogStore::WriteLink(const TTextFull& Item) {
  return WriteItem("LINKS", "URL_LINK", "URL_INFO", Item, false);
}

std::int32_t TCatalogStore::WriteImage(const TTextFull& Item) {
  // The same rule as in WriteItem, with the file name in place of the text.
  if (Item.ID <= 0 && Trim(Item.FileName).empty() && Trim(Item.Title).empty()) return 0;
  if (!EditRow("IMAGES", Item.ID, true)) return 0;
  TDataSet& t = *ET_Admin;
  // Without a file name only the title and the parent IDs change; the stored picture stays.
  if (!Item.FileName.empty()) {
    try {
      // The file is opened before the BLOB, so a file that cannot be read leaves the
      // stored picture as it was.
      TFileStream file(Item.FileName, fmOpenRead | fmShareDenyNone);
      std::string bytes(std::size_t(file.Size()), '\0');
      if (!bytes.empty()) file.ReadBuffer(bytes.data(), std::int64_t(bytes.size()));
      // The stream is released at the end of this block, before PostRow posts the row it belongs
      // to.
      std::unique_ptr<TStream> blob = ET_Admin->CreateBlobStream(t.FieldByName("IMG_DATA"), bmWrite);
      if (!bytes.empty()) blob->WriteBuffer(bytes.data(), std::int64_t(bytes.size()));
    } catch (const std::exception&) {
      // Execution goes on after the notice: the title and parent IDs are still written and posted.
      Notice("Cannot open image file: '" + Item.FileName + "'", MB_ICONERROR);
    }
  }
  SetInt(t, "ID_ARTIST", Item.ArtistID);
  SetInt(t, "ID_ALBUM", Item.AlbumID);
  SetInt(t, "ID_TRACK", Item.TrackID);
  SetText(t, "IMG_INFO", Item.Title);
  return PostRow();
}

// ---------------------------------------------------------------------------------
// Item readers

TTextFull TCatalogStore::ReadItem(const std::string& Table, const std::string& Order, const std::string& TextColumn,
                                  const std::string& TitleColumn, bool PlainText, std::int32_t ID,
                                  TCatalogLevel Level) {
  TTextFull r;
  // A comment that is not found still comes back with the ID of its level filled in; a found row
  // replaces these values below.
  if (Table == "COMMENTS") {
    if (Level == clArtist) r.ArtistID = ID;
    if (Level == clAlbum) r.AlbumID = ID;
    if (Level == clTrack) r.TrackID = ID;
  }
  // A level may hold several items: the one whose title sorts first is taken. The table and column
  // names come from the four readers below, not from the user.
  SQL_ALBUM->Close();
  SQL_ALBUM->SetSQLText("SELECT * FROM " + Table + " WHERE " + LevelCondition(ID, Level) + " ORDER BY " + Order);
  SQL_ALBUM->Open();
  if (SQL_ALBUM->Eof()) return r;
  SQL_ALBUM->First();
  // Must run while SQL_ALBUM stands on the row, as the export reads that row's BLOB. After a
  // failure Found stays false and the editors treat the picture as gone; an empty BLOB is found,
  // but with no file name.
  if (Table == "IMAGES" && !ExportPicture(r.FileName)) return r;
  r.Found = true;
  r.Title = TextOf(*SQL_ALBUM, TitleColumn.c_str());
  // Pictures pass no text column; their content is the exported file.
  if (!TextColumn.empty()) {
    const std::string text = TextOf(*SQL_ALBUM, TextColumn.c_str());
    r.Text = PlainText ? Plain(text) : text;
  }
  r.ID = IntOf(*SQL_ALBUM, "ID");
  r.ArtistID = IntOf(*SQL_ALBUM, "ID_ARTIST");
  r.AlbumID = IntOf(*SQL_ALBUM, "ID_ALBUM");
  r.TrackID = IntOf(*SQL_ALBUM, "ID_TRACK");
  return r;
}

TTextFull TCatalogStore::ReadComment(std::int32_t ID, TCatalogLevel Level) {
  // Comments keep their rich text, because the editor's memo loads it through the exchange file.
  // Links and lyrics are converted to plain text.
  return ReadItem("COMMENTS", "COM_DESCR", "COM_TEXT", "COM_DESCR", false, ID, Level);
}

TTextFull TCatalogStore::ReadLink(std::int32_t ID, TCatalogLevel Level) {
  return ReadItem("LINKS", "URL_INFO", "URL_LINK", "URL_INFO", true, ID, Level);
}

TTextFull TCatalogStore::ReadLyrics(std::int32_t ID, TCatalogLevel Level) {
  return ReadItem("LYRICS", "LYR_DESCR", "LYR_TEXT", "LYR_DESCR", true, ID, Level);
}

TTextFull TCatalogStore::ReadImage(std::int32_t ID, TCatalogLevel Level) {
  return ReadItem("IMAGES", "IMG_INFO", "", "IMG_INFO", false, ID, Level);
}

// Fills only Found, Title and Text. The row's ID is selected but not returned, so the result is
// for display and cannot be stored back as an edit.
TTextFull TCatalogStore::ReadTrackLyrics(std::int32_t TrackID) {
  TTextFull r;
  SQL_ALBUM->Close();
  SQL_ALBUM->SetSQLText("SELECT ID, LYR_TEXT, LYR_DESCR FROM LYRICS WHERE ID_TRACK = " + Num(TrackID) +
                        " ORDER BY LYR_DESCR");
  SQL_ALBUM->Open();
  if (SQL_ALBUM->Eof()) return r;
  SQL_ALBUM->First();
  r.Found = true;
  r.Title = TextOf(*SQL_ALBUM, "LYR_DESCR");
  r.Text = Plain(TextOf(*SQL_ALBUM, "LYR_TEXT"));
  return r;
}

// ---------------------------------------------------------------------------------
// Deletes and the move

void TCatalogStore::DeleteItem(TCatalogItemKind Kind, std::int32_t ID) {
  const char* table = Kind == ckLyrics ? "LYRICS"
      : Kind == ckComment              ? "COMMENTS"
      : Kind == ckPicture              ? "IMAGES"
                                       : "LINKS";
  CloseDatasets();
  ExecSQL(std::string("DELETE FROM ") + table + " WHERE ID = " + Num(ID));
}

// Albums, tracks and items all carry ID_ARTIST, so one statement per table clears everything below
// the artist without walking through its albums.
void TCatalogStore::DeleteArtistRows(std::int32_t ID) {
  CloseDatasets();
  ExecSQL("DELETE FROM ARTISTS WHERE ID = " + Num(ID));
  for (const char* t : {"ALBUMS", "TRACKS", "LYRICS", "COMMENTS", "IMAGES", "LINKS"})
    ExecSQL(std::string("DELETE FROM ") + t + " WHERE ID_ARTIST = " + Num(ID));
}

void TCatalogStore::DeleteAlbumRows(std::int32_t ID) {
  CloseDatasets();
  ExecSQL("DELETE FROM ALBUMS WHERE ID = " + Num(ID));
  for (const char* t : {"TRACKS", "LYRICS", "COMMENTS", "IMAGES", "LINKS"})
    ExecSQL(std::string("DELETE FROM ") + t + " WHERE ID_ALBUM = " + Num(ID));
}

// A track's items are found by ID_TRACK alone, the same condition that reads them at track level.
void TCatalogStore::DeleteTrackRows(std::int32_t ID) {
  CloseDatasets();
  ExecSQL("DELETE FROM TRACKS WHERE ID = " + Num(ID));
  for (const char* t : {"LYRICS", "COMMENTS", "IMAGES", "LINKS"})
    ExecSQL(std::string("DELETE FROM ") + t + " WHERE ID_TRACK = " + Num(ID));
}

void TCatalogStore::MoveAlbum(std::int32_t AlbumID, std::int32_t OldArtistID, std::int32_t NewArtistID) {
  CloseDatasets();
  // Moving album 5 from artist 2 to 9 gives "SET ID_ARTIST = 9 WHERE ((ID_ARTIST = 2) AND
  // (ID_ALBUM = 5))". The ALBUMS row is matched by its own ID instead.
  const std::string w = " WHERE ((ID_ARTIST = " + Num(OldArtistID) + ") AND (ID_ALBUM = " + Num(AlbumID) + "))";
  ExecSQL("UPDATE ALBUMS SET ID_ARTIST = " + Num(NewArtistID) + " WHERE ID = " + Num(AlbumID));
  for (const char* t : {"TRACKS", "COMMENTS", "LYRICS", "IMAGES", "LINKS"})
    ExecSQL(std::string("UPDATE ") + t + " SET ID_ARTIST = " + Num(NewArtistID) + w);
}

// ---------------------------------------------------------------------------------
// The album import

std::int32_t TCatalogStore::LastID(const std::string& Table) {
  // Meant to be called directly after an insert, and relies on Last landing on the row just added.
  // It reuses SQL_ARTIST, so a result open there is lost.
  SQL_ARTIST->Close();
  SQL_ARTIST->SetSQLText("SELECT ID FROM " + Table + " WHERE ID > 0 ");
  SQL_ARTIST->Open();
  SQL_ARTIST->Last();
  const std::int32_t id = IntOf(*SQL_ARTIST, "ID");
  SQL_ARTIST->Close();
  return id;
}

namespace {

// A name column keeps 255 characters: a name is looked up as it will be stored, or a
// longer one would never be found again.
std::string StoredName(const std::u16string& Name) {
  std::string name = WideToUTF8(Name);
  std::size_t characters = 0;
  // Counts the bytes that start a UTF-8 character: in C3 A9 (é) only C3 counts, as A9 masked with
  // C0 gives 80. The cut falls at the first byte of character 256, so no character is split.
  for (std::size_t i = 0; i < name.size(); ++i)
    if ((static_cast<unsigned char>(name[i]) & 0xC0) != 0x80 && ++characters > 255) {
      name.resize(i);
      break;
    }
  // Quoting comes after the cut: doubled quotes would otherwise count towards the 255 and shorten
  // the name too far.
  return WideToUTF8(QuoteSQL(UTF8ToWide(name)));
}

// Empty text is stored as NULL, so "= ''" would never find a nameless row.
std::string NameIs(const std::string& Column, const std::string& Quoted) {
  // The name must already be quoted. An empty one gives "ART_NAME IS NULL", and AC''DC gives
  // "ART_NAME = 'AC''DC'".
  return Quoted.empty() ? Column + " IS NULL" : Column + " = '" + Quoted + "'";
}

}  // namespace

// Several artists may share a name, so each of them is searched for the album. The first match is
// returned, or 0 when there is none.
std::int32_t TCatalogStore::FindAlbum(const TAlbumFull& Album) {
  const std::string artist = StoredName(Album.Artist);
  const std::string album = StoredName(Album.Album);
  std::vector<std::int32_t> artists;
  RunQuery(cqArtist, "SELECT ID FROM ARTISTS WHERE " + NameIs("ART_NAME", artist), nullptr,
           [&](const TCatalogRow& Row) { artists.push_back(Row.Int("ID")); });
  std::int32_t found = 0;
  for (std::int32_t id : artists) {
    if (found) break;
    RunQuery(cqAlbum,
             "SELECT ID FROM ALBUMS WHERE (ID_ARTIST = " + Num(id) + ") AND (" + NameIs("ALB_NAME", album) + ")",
             nullptr, [&](const TCatalogRow& Row) {
               if (!found) found = Row.Int("ID");
             });
  }
  return found;
}

// Starts an import: finds or makes the artist, inserts the album and keeps both IDs for the
// AddTrack calls that must follow. It does not look for an existing album; FindAlbum does that.
void TCatalogStore::AddAlbum(const TAlbumFull& Album) {
  // Cleared first, so an import that fails on the way does not leave the previous album's IDs for
  // AddTrack.
  ImportArtistID = 0;
  ImportAlbumID = 0;
  // Every import of a long name would otherwise make another artist.
  const std::string artist = StoredName(Album.Artist);
  // The name is only inserted here, not looked up, so it is quoted without being cut to the
  // column's length first.
  const std::string album = WideToUTF8(QuoteSQL(Album.Album));
  SQL_ARTIST->Close();
  // The nameless artist made by an import before is found again.
  SQL_ARTIST->SetSQLText("SELECT * FROM ARTISTS WHERE " + NameIs("ART_NAME", artist));
  SQL_ARTIST->Open();
  if (!SQL_ARTIST->Eof()) {
    SQL_ARTIST->First();
    ImportArtistID = IntOf(*SQL_ARTIST, "ID");
    SQL_ARTIST->Close();
  } else {
    // The result is closed before the insert, and LastID then uses the same query object again.
    SQL_ARTIST->Close();
    ExecSQL("INSERT INTO ARTISTS (ART_NAME) VALUES ('" + artist + "')");
    ImportArtistID = LastID("ARTISTS");
  }
  ExecSQL("INSERT INTO ALBUMS (ID_ARTIST, ALB_YEAR, ALB_MONTH, ALB_DAY, ALB_NAME) VALUES (" + Num(ImportArtistID) +
          ", " + Num(LeadingNumber(Album.Year)) + ", " + Num(LeadingNumber(Album.Month)) + ", " +
          Num(LeadingNumber(Album.Day)) + ", '" + album + "')");
  ImportAlbumID = LastID("ALBUMS");
  if (!Album.Image.empty()) {
    // No track ID is set, so the cover belongs to the album itself.
    TTextFull picture;
    picture.FileName = Album.Image;
    // Taken without quoting, since WriteImage sets it through a field and not through SQL text.
    picture.Title = WideToUTF8(Album.Album);
    picture.ArtistID = ImportArtistID;
    picture.AlbumID = ImportAlbumID;
    WriteImage(picture);
  }
}

void TCatalogStore::AddTrack(const TTagFull& Tag) {
  // An ID of 0 always inserts. The row is posted before the lyrics are written, as both go through
  // ET_Admin and the lyrics need the track's ID.
  const std::int32_t track = WriteTrack(0, ImportArtistID, ImportAlbumID, Tag);
  if (!Tag.ExistsLyrics) return;
  TTextFull lyrics;
  lyrics.Text = WideToUTF8(Tag.Lyrics);
  // Imported lyrics take the track's title as their own.
  lyrics.Title = WideToUTF8(Tag.Title);
  lyrics.ArtistID = ImportArtistID;
  lyrics.AlbumID = ImportAlbumID;
  lyrics.TrackID = track;
  WriteLyrics(lyrics);
}

// ---------------------------------------------------------------------------------
// Queries for the window's lists

namespace {

// A view of the query's current record, holding only a reference: it is valid during the callback
// and must not be kept.
class TQueryRow : public TCatalogRow {
public:
  explicit TQueryRow(TDataSet& D) : D(D) {}
  std::int32_t Int(const char* Column) const override { return IntOf(D, Column); }
  std::string Text(const char* Column) const override { return TextOf(D, Column); }

private:
  TDataSet& D;
};

}  // namespace

// Which selects the query object. A callback that runs another query must choose a different one,
// or it closes the result being walked; during cqAlbum it must not call ReadItem or ExecSQL
// either.
void TCatalogStore::RunQuery(TCatalogQuery Which, const std::string& Sql, const std::function<void(int Rows)>& Count,
                             const std::function<void(const TCatalogRow& Row)>& Row) {
  TQorQuery* q = Which == cqArtist ? SQL_ARTIST : Which == cqAlbum ? SQL_ALBUM : SQL_TRACK;
  q->Close();
  q->SetSQLText(Sql);
  q->Open();
  // Called once before the first row, also with 0, so a list can be sized or cleared in advance.
  if (Count) Count(q->RecordCount());
  TQueryRow row(*q);
  for (q->First(); !q->Eof(); q->Next()) Row(row);
  q->Close();
}
