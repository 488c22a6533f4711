// The windows the engine's batch operations open, behind one replaceable interface.
// Each call takes a record or a window-free model, lets the user change it and answers
// true for OK, false for Cancel. The models compute what the windows would show, so a
// window only draws its model; tests script the interface. An engine without dialogs
// treats every window as cancelled.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/QUMA_LYRICS.h"
#include "tags/QUMA_RECORDS.h"
#include "tags/TagFields.h"

// The tag-field chooser: ten boxes, each bound to a field index.
struct TTagFieldsModel {
  // Artist, Album, Track, Title, Genre, Year, Comment, Lyrics, Image, Or. Artist.
  static constexpr std::array<int, 10> Boxes = {tfArtist, tfAlbum,   tfTrack,  tfTitle, tfGenre,
                                                tfYear,   tfComment, tfLyrics, tfImage, tfOrArtist};
  TTagFieldMask Enabled;  // a box is enabled when its field is set here
  TTagFieldMask Checked;  // the boxes' checks; only the ten box fields are read back

  // Tag 1 checks every box, 2 unchecks every box, 3 flips every box (disabled ones too).
  void SelectAll(int Tag);
};

// The track-number format dialog.
struct TTrackFormatModel {
  std::vector<std::int32_t> Numbers;  // each file's track number
  std::vector<std::string> Titles;  // each file's title
  bool Single = true;  // "Single ( # )", else "Advanced ( ##/## )"
  int Length = 1;  // number of "#" in the chosen format; 0 when none is chosen
  bool AutoFill = false;
  std::int32_t Start = 1;

  // Remembered type (1 single, else advanced) and length (1 to 3 selects that format,
  // 0 selects none, a longer one keeps the first).
  void Initialise(int Type, int RememberedLength);
  // n zero-padded to Length digits; the advanced form adds "/" and the padded count.
  std::string NumberText(std::int64_t N, std::int64_t Count) const;
  // The preview lines: number text + "  - " + title, one per file.
  std::vector<std::string> Preview() const;

  // The dialog is being made until its first activation; meanwhile its preview list
  // stays empty.
  bool Creating = true;
  void Activate() { Creating = false; }
  // What the preview list shows now: nothing while creating, else Preview().
  std::vector<std::string> Shown() const;
};

// The ID3 synchronisation wizard.
struct TID3SyncModel {
  // Track, title, album, artist, year, genre, comment.
  std::array<bool, 7> Checks{true, true, true, true, true, true, true};
  int Mode = 3;  // 1 v1 → v2, 2 v2 → v1, 3 blanks both ways
  int Rule = 2;  // 1 overwrite, 2 only blank fields, 3 skip
  void SelectAll(int Tag);
};

// The advanced file wizard. The seven-flag arrays run track, title, album, artist,
// year, genre, comment.
struct TAdvWizardModel {
  std::vector<std::u16string> Files;  // names without folders
  std::vector<std::u16string> MoveFolders, RenameMasks, FilenameToTagMasks;
  std::vector<std::u16string> Titles, Albums, Artists, Years, Genres;
  bool Move = false, MultiTag = false, FilenameToTag = false, Rename = false;
  std::u16string MoveFolder, RenameMask, FilenameToTagMask;
  std::array<bool, 7> ftFields{};
  std::array<bool, 7> mtFields{};
  TTagFull Values;

  // The window's own start from the record: common-value checks for artist, album,
  // genre and year, the multi-tag group when any is set, the move group when the
  // record carries a move folder.
  void Initialise(const TMegaWizardInfo& Info);

  // Which controls the group checks enable: each group's combo with its group, the ft…
  // boxes with "Filename to Tags", the mt… boxes with "Fill multi file tags:", and each
  // value combo when that group and its own mt… box are checked.
  struct TEnables {
    bool MoveCombo = false, RenameCombo = false, FilenameToTagCombo = false;
    bool ftBoxes = false, mtBoxes = false;
    std::array<bool, 7> Values{};
  };
  TEnables Enables() const;
};

// The quick rename dialog.
struct TRenameModel {
  std::u16string OldName;
  std::vector<std::u16string> Suggestions;
  std::u16string NewName;  // the first suggestion when the dialog opens
};

// The search and replace wizard.
struct TReplaceModel {
  std::vector<std::pair<std::u16string, std::u16string>> Rows;
  // By the tag field table's replace wizard places: Artist, Title, Album, Year, Comment,
  // Composer, Copyright, Link.
  std::array<bool, kReplaceWizardFields> Checks{true, true, true, true, false, false, false, false};

  // Items 0, 2, 4 … of the TAB-split text that have a following item become rows.
  void LoadPairs(const std::u16string& Text);
  // search TAB replacement per row, rows joined by TAB.
  std::u16string PairsText() const;
  // Adds a row when Search is not empty.
  void Add(const std::u16string& Search, const std::u16string& Replacement);
  // False (the window says "You must select word!") when Selected names no row.
  bool Delete(int Selected);
  // The eight chosen fields set, every other flag clear.
  TTagFieldMask FieldMask() const;
};

// The CSV export wizard: the field list (order and checks), the format and the file.
struct TCSVWizardModel {
  struct Entry {
    std::string Caption;
    bool Checked = false;
  };
  // The 20 field codes and captions in table order.
  static const std::array<std::pair<char, const char*>, 20> Table;
  // "CSV ( , ) Delimeted ( *.csv )" … "Text ( | ) Delimeted ( *.txt )".
  static const std::array<const char*, 4> Formats;

  TCSVWizardModel();  // the 20 captions, unchecked, in table order

  std::vector<Entry> Entries;
  int FormatIndex = 0;
  bool Captions = true;  // "Include Fields Caption"
  std::u16string ExportPath;

  // A code string of at least 20 characters rebuilds the list, one entry per code
  // (an unknown code gives an empty caption); a shorter one is ignored.
  void LoadOrder(const std::string& Codes);
  // "1" checks, "0" unchecks the entry at that position; anything else changes nothing.
  void LoadChecks(const std::string& Checks);
  // The codes in list order, a blank for an entry without one.
  std::string SaveOrder() const;
  std::string SaveChecks() const;
  // Chooses a format and gives the file name its extension (".csv" for 0 and 1, else
  // ".txt"); an index outside the list changes nothing.
  void SetFormat(int Index);
  // "Up" (Tag 1) or "Down" (Tag 2) on the selected entry: it moves one place with its
  // check; the new selection. At the ends nothing moves.
  int Move(int Selected, int Tag);
  static char CodeOfCaption(const std::string& Caption);  // ' ' when none
  static std::string CaptionOfCode(char Code);  // "" when none
  static std::u16string WithExtension(const std::u16string& Path, int Format);
  // The path the export writes: Path as typed, the format's extension added to a name
  // that has none.
  static std::u16string AsTyped(const std::u16string& Path, int Format);
};

class THTMLWizard;
class TMaskEditorModel;

class TEngineDialogs {
public:
  virtual ~TEngineDialogs() = default;
  virtual bool TagFields(TTagFieldsModel& Model) {
    (void)Model;
    return false;
  }
  virtual bool TrackFormat(TTrackFormatModel& Model) {
    (void)Model;
    return false;
  }
  virtual bool ID3Sync(TID3SyncModel& Model) {
    (void)Model;
    return false;
  }
  virtual bool AdvWizard(TAdvWizardModel& Model) {
    (void)Model;
    return false;
  }
  virtual bool QuickRename(TRenameModel& Model) {
    (void)Model;
    return false;
  }
  virtual bool ReplaceWizard(TReplaceModel& Model) {
    (void)Model;
    return false;
  }
  virtual bool CSVWizard(TCSVWizardModel& Model) {
    (void)Model;
    return false;
  }
  // The wizard's window runs Run(0) on a template change or "Preview" and Run(1) on
  // "Export"; its answer is only whether it was closed.
  virtual bool HTMLWizard(THTMLWizard& Wizard) {
    (void)Wizard;
    return false;
  }
  // The browser showing a written preview file.
  virtual bool HTMLPreview(const std::u16string& FileName) {
    (void)FileName;
    return false;
  }
  virtual bool MaskEditor(TMaskEditorModel& Model) {
    (void)Model;
    return false;
  }
  virtual bool LyricsViewer(TLyricsViewerModel& Model) {
    (void)Model;
    return false;
  }
  // The folder chooser (it may create a missing folder); Folder holds the choice.
  virtual bool ChooseFolder(std::u16string& Folder) {
    (void)Folder;
    return false;
  }
};
