// The music catalogue's store: one database file of artists, albums, tracks and the lyrics,
// comments, pictures and links that hang at artist, album or track level, made by
// "qor_database.sql". TCatalogStore owns the database component and the datasets, and does
// every read, write, cascade, move and album import the catalogue window and the album
// builder ask for. Text columns hold UTF-8. User-interface thread only.
//
// This header names the engine's classes without including them: the engine's and the
// window layer's constants clash, and the catalogue window includes this header.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/rtl/Classes.h"
#include "tags/QUMA_RECORDS.h"

class TQorDatabase;
class TQorQuery;
class TQorTable;

// One catalogue item (lyrics, comment, picture or link) in memory.
struct TTextFull {
  bool Found = false;  // a row was read
  std::int32_t ID = 0;  // 0 or less: not stored yet
  std::string Text;  // lyrics, comment rich text, link address; unused for pictures
  std::string Title;  // LYR_DESCR, COM_DESCR, URL_INFO or IMG_INFO
  std::string FileName;  // pictures: the file exported on read, imported on write
  std::int32_t ArtistID = 0;
  std::int32_t AlbumID = 0;
  std::int32_t TrackID = 0;
};

// One ALBUMS row in memory.
struct TFullDBAlbum {
  bool Found = false;
  std::int32_t ArtistID = 0;
  std::string Name;
  std::int32_t Year = 0;
  std::int32_t Month = 0;
  std::int32_t Day = 0;
};

// Where an item hangs, or one item by its own ID.
enum TCatalogLevel { clArtist, clAlbum, clTrack, clItem };

// The kinds of item, numbered as the catalogue window's item nodes.
enum TCatalogItemKind : std::int32_t { ckLyrics = 10, ckComment = 11, ckPicture = 12, ckLink = 13 };

// Every "'" doubled, for a text put between quotes in a statement.
std::u16string QuoteSQL(const std::u16string& S);

// The leading number of a text: the part before the first "/" (all of it without one) read
// as a decimal integer; 0 when that part is not one.
std::int32_t LeadingNumber(const std::string& S);

// What the store does to its window. Empty members do nothing; RichToPlain empty is the
// identity.
struct TCatalogStoreEvents {
  std::function<void(const std::string& Caption)> SetCaption;
  // After a catalogue of the right format opened.
  std::function<void()> LoadTrees;
  std::function<void()> RefreshCommands;
  // Rich text (RTF) to its plain text, other text unchanged. The catalogue window wires its
  // hidden rich edit here. Until then the store passes text through as it is, which is
  // right for everything its own writers put into LYR_TEXT and URL_LINK: it parses no RTF.
  std::function<std::string(const std::string& Text)> RichToPlain;
  // The engine's progress while it works on the file (percent done).
  std::function<void(double Percent)> Progress;
};

// One row of a catalogue query, read by column name.
class TCatalogRow {
public:
  virtual ~TCatalogRow() = default;
  virtual std::int32_t Int(const char* Column) const = 0;
  virtual std::string Text(const char* Column) const = 0;
};

// The store's three queries, for RunQuery.
enum TCatalogQuery { cqArtist, cqAlbum, cqTrack };

class TCatalogStore {
public:
  TCatalogStore();
  ~TCatalogStore();
  TCatalogStore(const TCatalogStore&) = delete;
  TCatalogStore& operator=(const TCatalogStore&) = delete;

  TCatalogStoreEvents Events;

  // The components, named and set as the catalogue window's (DatabaseName "ZEVUD").
  TComponent Owner{nullptr};
  TQorDatabase* DBMain = nullptr;
  TQorQuery* SQL_ARTIST = nullptr;
  TQorQuery* SQL_ALBUM = nullptr;
  TQorQuery* SQL_TRACK = nullptr;
  TQorTable* ET_Admin = nullptr;

  // Where CreateCatalog finds "qor_database.sql"; empty (the default): where the program's
  // shipped files are (ProgramFile).
  std::string ScriptFolder;

  // The artist and album found or made by the last AddAlbum; 0 before.
  std::int32_t ImportArtistID = 0;
  std::int32_t ImportAlbumID = 0;

  // Connects to an existing catalogue and checks its identity row; true when connected.
  // A file that is no catalogue at all is reported and left disconnected, and so is one that
  // another program holds open (its lock, LockName(Path), is held until CloseDatabase).
  bool OpenDatabase(const std::string& Path);
  static std::string LockName(const std::string& Path);
  // Makes a new catalogue at Path (nothing may exist there) from "qor_database.sql"
  // (ScriptFolder), then opens it. A failed creation removes the file it made.
  void CreateCatalog(const std::string& Path);
  void CloseDatabase();
  bool Connected() const;

  TFullDBAlbum ReadAlbumRow(std::int32_t ID);
  // Upserts; the row's ID is returned (0 when nothing was written).
  std::int32_t WriteArtist(std::int32_t ID, const std::string& Name);
  std::int32_t WriteAlbum(std::int32_t ID, const TFullDBAlbum& Album);
  std::int32_t WriteTrack(std::int32_t ID, std::int32_t ArtistID, std::int32_t AlbumID, const TTagFull& Tag);

  // The first item of a level (owner ID) or one item (its ID), ordered by title.
  TTextFull ReadComment(std::int32_t ID, TCatalogLevel Level);
  TTextFull ReadLink(std::int32_t ID, TCatalogLevel Level);
  TTextFull ReadLyrics(std::int32_t ID, TCatalogLevel Level);
  // The picture is exported to "Temp/" under ProgramDataFolder(); FileName names the file.
  TTextFull ReadImage(std::int32_t ID, TCatalogLevel Level);
  std::int32_t WriteComment(const TTextFull& Item);
  std::int32_t WriteLink(const TTextFull& Item);
  std::int32_t WriteLyrics(const TTextFull& Item);
  std::int32_t WriteImage(const TTextFull& Item);

  void DeleteItem(TCatalogItemKind Kind, std::int32_t ID);
  void DeleteArtistRows(std::int32_t ID);
  void DeleteAlbumRows(std::int32_t ID);
  void DeleteTrackRows(std::int32_t ID);
  void MoveAlbum(std::int32_t AlbumID, std::int32_t OldArtistID, std::int32_t NewArtistID);

  TTextFull ReadTrackLyrics(std::int32_t TrackID);

  // The album import: AddAlbum finds or makes the artist, makes the album and stores its
  // picture, keeping both IDs; AddTrack files each track under them.
  void AddAlbum(const TAlbumFull& Album);
  void AddTrack(const TTagFull& Tag);
  // The ID of an album of the catalogue with the record's artist and album names as the
  // import would store them; 0 when there is none.
  std::int32_t FindAlbum(const TAlbumFull& Album);

  // Opens Sql on one of the three queries, tells Count the number of rows, then hands every
  // row in order to Row, and closes the query. A query may run inside another's Row.
  void RunQuery(TCatalogQuery Which, const std::string& Sql, const std::function<void(int Rows)>& Count,
                const std::function<void(const TCatalogRow& Row)>& Row);

private:
  std::string LockedPath;  // the catalogue whose lock this store holds; empty: none
  std::string Plain(const std::string& Text) const;
  void Caption(const std::string& Text) const;
  void Refresh() const;
  void CloseDatasets();
  void ExecSQL(const std::string& Sql);
  // Puts ET_Admin on Table; for ID > 0 filtered on that row. False when the row must exist
  // (MustExist) and does not.
  bool EditRow(const std::string& Table, std::int32_t ID, bool MustExist);
  std::int32_t PostRow();
  TTextFull ReadItem(const std::string& Table, const std::string& Order, const std::string& TextColumn,
                     const std::string& TitleColumn, bool PlainText, std::int32_t ID, TCatalogLevel Level);
  std::int32_t WriteItem(const std::string& Table, const std::string& TextColumn, const std::string& TitleColumn,
                         const TTextFull& Item, bool MustExist);
  std::int32_t LastID(const std::string& Table);
  // Exports the current IMAGES row's picture; false (after the error box) when it cannot.
  bool ExportPicture(std::string& FileName);
};
