// The per-file audio engine: TAudioFile puts one face on every format class of the tag
// library (reading stream figures and one tag, writing that tag under a field mask,
// removing it), lists folders, and owns the helpers the batch operations use: case
// conversion (TCase), text, file and system tools, and the debug log.
//
// Paths are POSIX paths; "\" and "/" both separate folders. 8-bit text is UTF-8.
// Everything here runs on the user-interface thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <utility>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gui/Graphics.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/DateTime.h"
#include "tags/QUMA_AAC.h"
#include "tags/QUMA_APE2.h"
#include "tags/QUMA_ART.h"
#include "tags/QUMA_FLAC.h"
#include "tags/QUMA_ID3v1.h"
#include "tags/QUMA_ID3v2.h"
#include "tags/QUMA_MONKEY.h"
#include "tags/QUMA_MPEG.h"
#include "tags/QUMA_MPEG_PLUS.h"
#include "tags/QUMA_OGG.h"
#include "tags/QUMA_QL.h"
#include "tags/QUMA_RECORDS.h"
#include "tags/QUMA_WMA.h"
#include "tags/TagFiles.h"
#include "tags/Unicode.h"
#include "engine/EngineDialogs.h"
#include "engine/FormatKinds.h"
#include "engine/QUMA_WORDSLIST.h"

// ---------------------------------------------------------------------------------
// Tables

// Format kinds: 0 unknown, 1 MP3 with ID3v1, 2 MP3 with ID3v2, 3 Ogg Vorbis, 4 WMA,
// 5 WMV, 6 ASF, 7 Monkey's Audio, 8 Musepack, 9 AAC, 10 FLAC.
inline constexpr int QUMA_FORMAT_KINDS = 11;

struct TFormatDescription {
  const char* Extension;
  const char* Description;
};
// Indexed by format kind; the file list shows the description of a row's kind.
extern const std::array<TFormatDescription, QUMA_FORMAT_KINDS> QUMA_FORMATS;

// The file-type tabs: number, extension list for TAudioFile::SetExtensions (made from
// QUMA_AUDIO_EXTENSIONS), name, description.
struct TFileTypeGroup {
  const char* Number;
  const char* Extensions;
  const char* Name;
  const char* Description;
};
inline constexpr int kFileTypeCount = 8;
extern const std::array<TFileTypeGroup, kFileTypeCount> QUMA_FILE_TYPES;

// What each file extension the program takes means, declared here once: the format kind it
// loads as (an MP3's by the tag mode), the file-type tab it belongs to, whether "All Music
// Files" and the list scanned for a type without one take it, and the MIME types the
// desktop entry offers the program for (app/desktop, checked against this table by the
// engine tests). Row order is the order of QUMA_EXTENSIONS.
struct TAudioExtension {
  const char* Extension;  // ".mp3"
  std::uint8_t Kind;  // TFormatKind; fkMpegID3v2 stands for both MP3 kinds
  bool ByTagMode;  // the tag mode picks the kind (fkMpegID3v1 in mode 1)
  int FileType;  // the number of its QUMA_FILE_TYPES row
  bool AllMusic;  // in "All Music Files"
  bool DefaultScan;  // in the list a scan takes for a file type without one
  const char* MimeTypes;  // ";"-separated, "" for none
};
inline constexpr TAudioExtension QUMA_AUDIO_EXTENSION_ROWS[] = {
    {".mp3", fkMpegID3v2, true, 1, true, true, "audio/mpeg;audio/x-mp3"},
    {".wma", fkWma, false, 2, true, true, "audio/x-ms-wma"},
    {".ogg", fkOggVorbis, false, 3, true, true, "audio/ogg;audio/x-vorbis+ogg"},
    {".ape", fkMonkey, false, 4, true, true, "audio/x-ape"},
    {".mpc", fkMusepack, false, 5, true, false, "audio/x-musepack"},
    {".asf", fkAsf, false, 2, false, false, ""},
    {".wmv", fkWmv, false, 2, false, false, ""},
    {".aac", fkAac, false, 6, true, false, "audio/aac;audio/x-aac"},
    {".flac", fkFlac, false, 7, true, false, "audio/flac;audio/x-flac"},
    {".mp2", fkMpegID3v2, true, 1, true, false, ""},
    {".mp1", fkMpegID3v2, true, 1, true, false, ""},
};
// The rows above as an array whose size is their count: a row added is counted everywhere.
inline constexpr auto QUMA_AUDIO_EXTENSIONS = std::to_array(QUMA_AUDIO_EXTENSION_ROWS);

// The row of an extension (".MP3" too), or null.
const TAudioExtension* AudioExtensionOf(std::string_view Extension);

// Every extension the program accepts (dropped files are checked against it): the
// extensions of QUMA_AUDIO_EXTENSIONS in its order.
extern const std::array<const char*, QUMA_AUDIO_EXTENSIONS.size()> QUMA_EXTENSIONS;

// The tokens of the rename and file-name-to-tag masks, in the mask code's order.
extern const std::array<const char*, 16> QUMA_MASK_TOKENS;

// ---------------------------------------------------------------------------------
// Unit routines

class TFileTools;

// The path with a trailing separator: unchanged when it ends with "\" or "/", else the
// path + "/". An empty path stays empty (it names no folder).
std::u16string IncludeBackslash(const std::u16string& Path);
// The shell's file operation on a folder: Operation 0 copy, 1 delete (to the trash),
// 2 move, 3 rename; undo is always allowed. False, with nothing done, when FromPath is
// not an existing folder; otherwise true when the shell reports that everything was
// done. Paths of any length.
bool ShellFileOperation(int Operation, bool RenameOnCollision, bool NoConfirmation, bool Silent, bool SimpleProgress,
                        const std::u16string& FromPath, const std::u16string& ToPath);
// Decimal digits with Separator before every group of three counted from the right
// ("1 234 567"); a negative number keeps its sign in front.
std::string FormatDigitGroups(std::int64_t Number, const std::string& Separator);
// "Mono" for 1, "Stereo" for 2, else the decimal count.
std::string ChannelText(int Count);
// The decimal number with "0" in front up to Width characters; a longer one stays whole.
std::string ZeroPad(std::int64_t Number, int Width);
// The path when no file has it; else folder + base + "_copy_" + three digits + extension
// for the first free number from 000 on.
std::u16string UniqueCopyName(const std::u16string& Path);
// The pieces between the characters; empty inner pieces are kept, an empty last piece
// is dropped, an empty text gives no piece.
std::unique_ptr<TStringList> SplitText8(const std::string& Text, char Separator);
// The decimal number before the first "/" (the whole text without one); 0 when that is
// no valid number.
std::int32_t TrackNumberOf(const std::string& TrackText);
// A and B trimmed; the trimmed A when not empty, else the trimmed B.
std::u16string FirstNotBlank(const std::u16string& A, const std::u16string& B);
// Every "_" and every "%20" replaced by a blank.
std::u16string RestoreSpaces(const std::u16string& Text);
// A file name made from tag values: trimmed, the tools' unsafe characters and both
// folder separators dropped; "Untitled" when nothing is left.
std::u16string SafeNamePart(const TFileTools& Tools, const std::u16string& Text);
// The name is "." or "..".
bool IsDotFolder(const std::u16string& Name);

// ---------------------------------------------------------------------------------
// Tools

class TStrTools {
public:
  // The text without its first / last N characters; empty when it has no more than N.
  std::u16string CutLeft(const std::u16string& Text, int N) const;
  std::u16string CutRight(const std::u16string& Text, int N) const;
  std::string ZeroPad(std::int64_t Number, int Width) const { return ::ZeroPad(Number, Width); }
  // Minutes and seconds "mm:ss" while the minutes are at most 60 (so 3600 s is
  // "60:00"), else "hh:mm:ss"; each field is two digits, cut to its first two.
  std::string SecondsToTime(std::int64_t Seconds, const std::string& Separator) const;
  std::string FormatThousands(std::int64_t Number, const std::string& Separator) const {
    return FormatDigitGroups(Number, Separator);
  }
};

class TFileTools {
public:
  TFileTools() { LoadDefaults(); }

  // Replacement "_", drop set < > ? ; : * | / and the double quote, replace set "|".
  void LoadDefaults();
  // The characters from the 1-based Position to the end; empty past the end.
  std::u16string CopyFrom(const std::u16string& Text, int Position) const;
  // Moves (or, within one folder, renames) a file; makes the target's folders first.
  // Without Overwrite the target becomes the first free "_copy_NNN" name (the file
  // itself under another letter case is no collision), and a target that appears
  // meanwhile is never replaced: the next free number is taken. With Overwrite the
  // name stays and an existing target fails the move. Equal paths succeed at once.
  // False when the system refused; the reason is in GetLastError().
  bool MoveFile(const std::u16string& OldPath, const std::u16string& NewPath, bool Overwrite) const;
  // Drop-set characters removed, then replace-set characters replaced; folder
  // separators survive.
  std::u16string MakeFileNameSafe(const std::u16string& Text) const;
  // Renames a folder through the shell; an existing target is never replaced.
  bool RenameFolder(const std::u16string& OldPath, const std::u16string& NewPath) const;
  // The program's data folder, with a trailing separator.
  std::u16string GetAppFolder() const;
  std::u16string AddBackslash(const std::u16string& Path) const { return IncludeBackslash(Path); }
  // The file's last-write time as stored (UTC); the current time when the path is blank,
  // the file is not found or the time cannot be converted.
  TDateTime GetFileDate(const std::string& Path) const;
  // The last name of a path (one trailing separator ignored); the path itself when it
  // has no separator or is the root.
  std::u16string ExtractLastName(const std::u16string& Path) const;
  // The folder above a path (one trailing separator ignored): "/music" for
  // "/music/album", "/" for "/music"; the path itself when it has no separator or is
  // the root.
  std::u16string ExtractParentFolder(const std::u16string& Path) const;

  std::string FReplacement;
  std::int32_t FReserved = 0;
  std::u16string FDropChars;
  std::u16string FReplaceChars;
};

class TSysTools {
public:
  // The window colour for an enabled edit, the button-face colour for a disabled one.
  TColor EditColor(bool Enabled) const;
  // The Ctrl key is held, by the keyboard state.
  bool IsCtrlDown() const;
};

// The debug log beside the executable, on with the command-line parameter "debug".
class TDebuger {
public:
  // Names the log after the executable; with the parameter "debug" turns the log on,
  // writes the header and tells the user where the log is (a warning box).
  void Check();
  // Five lines: a rule, the start line, date and time, the executable, a rule.
  void WriteHeader();
  // Appends the current time + " : " + the text as one line (the file is made when
  // missing). Raises EInOutError when the file cannot be written.
  void WriteLine(const std::string& Text);

  std::string FFileName;
  std::uint8_t FWritingHeader = 0;
  std::uint8_t FEnabled = 0;
};

// ---------------------------------------------------------------------------------
// Case conversion

class TCase {
public:
  TCase() { LoadDefaults(); }

  // Mode 0 unchanged, 1 lower, 2 upper, 3 sentence, 4 title, other values unchanged;
  // then the word pass when UseWordsList. An empty text stays empty.
  std::u16string ConvertCase(const std::u16string& Text, std::uint8_t Mode);
  std::u16string ToLower(const std::u16string& Text) const;
  std::u16string ToUpper(const std::u16string& Text) const;
  // Lower case with the first character upper-cased.
  std::u16string ToSentence(const std::u16string& Text) const;
  // The first character and every character after a symbol upper-cased, the rest lower.
  std::u16string ToTitle(const std::u16string& Text) const;
  // Forces the spelling of every listed word (upper words first) wherever it stands as
  // a whole word.
  std::u16string ApplyExceptions(const std::u16string& Text);
  bool IsSymbol(char16_t C) const;
  // n inner separators give n + 1 items, a separator at the very end adds none, an
  // empty text gives one empty item.
  std::unique_ptr<TWideStringList> SplitText(const std::u16string& Text, char Separator) const;
  // WideStringReplace: flag 1 every occurrence, flag 2 ignore case.
  std::u16string ReplaceText(const std::u16string& Text, const std::u16string& Search,
                             const std::u16string& Replacement, unsigned Flags) const;
  void LoadDefaults();

  TWordsList FWords;
  std::u16string Symbols;
  std::u16string LowerWords;
  std::u16string UpperWords;
  bool UseWordsList = false;
};

// ---------------------------------------------------------------------------------
// The engine

// One file a batch could not finish, and why.
// The cause of a failed save as the window names it ("disk full", "permission denied",
// "file changed or removed", ...): a clause for the system error code; empty for 0.
std::string SaveErrorText(DWORD Code);
// "cannot move to Target" with the system's reason for the last error, when there is one.
std::string MoveFailureText(const std::u16string& Target);

struct TBatchFailure {
  std::u16string FileName;
  std::string Reason;
};

// Called before each file of a batch with the file's path.
using TFileEvent = std::function<void(const std::u16string& FileName)>;

class TAudioFile {
public:
  // Creates the helpers and the format objects, loads the remembered lists, runs the
  // debug check (a box when the program was started with "debug").
  TAudioFile();
  // An engine that only loads files, for a scan's loader threads: no remembered lists
  // (QuickList() must not be called) and no debug check.
  struct TReaderOnly {};
  explicit TAudioFile(TReaderOnly);
  ~TAudioFile();
  TAudioFile(const TAudioFile&) = delete;
  TAudioFile& operator=(const TAudioFile&) = delete;

  // 1 for mode 1, else 2.
  void SetTagMode(std::uint8_t Mode);
  void SetCaseExceptions(bool On) { FCase.UseWordsList = On; }
  // From the lower-cased extension of FileName (and TagMode for MPEG audio).
  std::uint8_t GetFormatKind() const;
  // 1 MPEG audio, 2 Windows Media, 3 Ogg, 4 Monkey's Audio, 5 Musepack, 6 AAC, 7 FLAC,
  // −10 anything else. Needs no file: the track list numbers its rows by it too.
  static int GetFileTypeGroup(const std::string& Extension);

  // Reads FileName's stream figures into Stream and its one tag into Tag. False for a
  // missing file, kind 0 or a failed stream read, with both records empty; a missing or
  // damaged tag leaves the tag fields empty.
  bool LoadFile();
  // Writes the fields of Tag selected in Fields through the writer of FormatKind (kinds
  // 9 and 10 by the current TagMode). The writer's other values are the ones it read
  // from this file; when it last read another file (or none), nothing is written and
  // the result is false. False also for a missing file or kind 0. Before writing, the
  // copies that killed saves left in the file's folder are removed (tags::RemoveLeftoverCopiesOnce).
  bool SaveFile();
  // Removes the tag FormatKind uses; the remover's result.
  bool RemoveTag();
  // The cause of the last failed SaveFile or RemoveTag as a system error code (ERROR_DISK_FULL,
  // ERROR_ACCESS_DENIED, ERROR_FILE_INVALID for a file changed or removed since it was read,
  // ...); 0 when the writer gave none, and after a write that succeeded.
  DWORD SaveError = 0;
  // Words for the cause where the code alone cannot say it: what is damaged in the file
  // ("FLAC without STREAMINFO"), "not an audio file"; empty otherwise.
  std::string SaveErrorDetail;
  // What failed with its cause, as batches list it: "cannot save: disk full", "cannot save:
  // ID3v2 extended header larger than the tag"; What alone when there is no cause.
  std::string SaveFailure(const std::string& What = "cannot save") const;
  // Why the last LoadFile of FileName failed, as batches list it: "cannot load: not an MPEG
  // audio file: it holds MP4 (M4A)", "cannot load: FLAC STREAMINFO damaged" (the words of
  // the reader that refused the file), "cannot load: file changed or removed"; "cannot
  // load" alone when no reader gave words.
  std::string LoadFailure() const;
  // Whether the last load found the tag the current kind uses.
  bool HasTag() const;
  // Both ID3 versions of FileName; TagMode is kept, FormatKind becomes mode 2's.
  void ReadSync(TTagSynchronizator& Sync);
  // Writes TagV1 under FieldsV1 when ExistsV1, then TagV2 under FieldsV2 when ExistsV2.
  void WriteSync(const TTagSynchronizator& Sync);
  // The seven basic fields (track, title, album, artist, year, genre, comment) of
  // Source over Target: mode 1 overwrite, mode 2 fill blanks, else Target whole. In
  // modes 1 and 2 Result keeps its other fields.
  void MergeTags(const TTagFull& Target, const TTagFull& Source, int Mode, TTagFull& Result) const;

  void ClearRecords();
  void ClearTag(TTagFull& Tag) const;
  void ClearStream(TMpegTotal& Stream) const;

  // Field-mask presets; mood keeps its flag.
  void SelectDefaultFields(TTagFieldMask& Mask) const;
  void SelectNoFields(TTagFieldMask& Mask) const { SetAllFields(Mask, false); }
  void SelectAllFields(TTagFieldMask& Mask) const { SetAllFields(Mask, true); }
  void SetAllFields(TTagFieldMask& Mask, bool Value) const;
  // Fields' flags other than mood.
  void GetFieldMask(TTagFieldMask& Mask) const;

  // "mp3;ogg" → ".mp3", ".ogg"; every ";" ends an item, a last item without one counts
  // when not empty. ".*" lets every extension through.
  void SetExtensions(const std::string& List);
  // Lists Folder's files whose extension is in Extensions into Files (each folder's
  // files before its sub-folders', sub-folders when Recursive), calling the pump after
  // each entry. A folder reached again through a link is not walked twice.
  void ScanFolder(const std::u16string& Folder, bool Recursive);

  void DoProgress();
  std::u16string GetShortFileName() const;
  // ".ext" lower-cased; empty when FileName has fewer than 5 characters.
  std::string GetLowerExt() const;
  // The picture of Tag written to "tmp_image.<ext>" in the program folder; "" when
  // there is none.
  std::string GetImageFile();
  // Tag's picture from a picture file (cleared for an empty path); raises EFOpenError
  // when the file cannot be read.
  void SetImageFile(const std::string& Path);
  // Loads File and gives "year album" trimmed, or "Untitled" without a tag.
  std::u16string GetAlbumName(const std::u16string& File);

  // ---- Masks. Built paths use "/"; "\\" and "/" in a mask's own text both separate
  // folders. A mask starting with "/" is absolute, any other is below the file's
  // folder, which is kept as it is.

  // The new full path of FileName by Mask; "[tag not exists]" (nothing moved) without
  // the tag. Unless Preview, the file is moved there without overwriting; a failed
  // move is listed in Failures.
  void BuildMaskName(const std::string& CounterText, bool Preview, std::u16string& NewName);
  // Renames every file of Files by Mask (nothing for a blank mask); Files keeps the
  // old names. The counter advances for every file.
  void RenameByMask();
  // The rename preview's rows, old full name and new full name, for every file of Files
  // by Mask; no file moves. The counter runs on for each row as in RenameByMask and is
  // then put back, so every preview and the rename that follows number alike.
  std::vector<std::pair<std::u16string, std::u16string>> PreviewRename();
  // Parses FileName (its name, or its path below "/" when the mask has a folder
  // separator) into the seven basic fields of Tag.
  void FilenameToTag(const std::string& MaskText);
  // The fields the mask's lower-case tokens fill.
  void GetMaskFields(const std::string& MaskText, TTagFieldMask& Result) const;
  // Parses each file's name and writes the fields selected in Fields.
  void FilenameToTags(const std::string& MaskText);

  // ---- Batch operations. Each walks Files in order and calls DoProgress once per
  // file; a load, save, move or removal that fails is listed in Failures (cleared at
  // the start) and the loop goes on. Exceptions of the format objects end the batch.
  // The tags a batch writes reach the disk together when it ends (one flush per file
  // system, tags::TagWriteBatch); a file whose data could not be written back is listed
  // in Failures as "not written to the disk".

  // Puts the fields of Tag selected in Fields into every file.
  void SaveTags();
  // Removes the current kind's tag from every file.
  void DeleteTags();
  // Search and replace in tag text through the replace wizard; Confirmed tells OK.
  void ReplaceWizard();
  // Track numbering through the format dialog; true when it was confirmed. The chosen
  // number format is remembered either way.
  bool NumberTracks();
  // ID3v1/ID3v2 synchronisation through its wizard; Confirmed tells OK.
  void SyncWizard();
  // The selected fields of the record's two tags into every file.
  void ApplySync(const TTagSynchronizator& Sync);
  // Move, fill common tags, file name to tags and rename, each when switched on in the
  // advanced wizard; Confirmed tells OK. A blank move folder skips the move.
  void MegaWizard(const TMegaWizardInfo& Info);
  // The chooser's ten fields over a copy of Fields: an enabled box gives its check, a
  // disabled one an unset flag; Confirmed tells OK.
  void ChooseFields(const TTagFieldMask& Enabled, TTagFieldMask& Result);
  void ChooseFieldsDefault(TTagFieldMask& Result);
  // The path the file or folder now has; empty when cancelled or not renamed.
  void QuickRenameFile(const std::u16string& OldPath, std::u16string& NewPath);
  void QuickRenameFolder(const std::u16string& OldPath, std::u16string& NewPath);

  // ---- Extraction. Folder mode 1 a folder chosen once (nothing happens when the
  // chooser is cancelled), 2 each file's folder, 3 its "Images" or "Lyrics" sub-folder.
  // Naming mode 1 "year album", 2 "track title". Existing files are replaced; files
  // without a picture or lyrics are skipped; a failed write is listed in Failures.
  void ExtractImages(int FolderMode, int NamingMode);
  // "track - title.txt", 8-bit text with CR LF line ends.
  void ExtractLyrics(int FolderMode);

  // ---- Export. One line per file of the fields the CSV wizard checks, in its order;
  // the choices are remembered in ExportCSVFields, ExportCSVChecked and
  // CSVExportFormatIndex. A failed save shows "Can`t save file:" and the file name.
  void ExportCSV();
  // The CSV value of a field code for the loaded file.
  std::string CSVValue(char Code) const;

  // The HTML wizard over a copy of Files (nothing without files); HTMLCharset is the
  // meta line shown first and, afterwards, the last one chosen.
  void ExportHTML();

  // The mask editor on a list file (mode 0 rename, 1 file name to tag, 2 structure);
  // Result is its mask after OK, empty after Cancel; Confirmed tells OK.
  void EditMask(int Mode, const std::string& ListFile, std::string& Result);

  // The windows of the operations above; not owned. Unset, every window is Cancel.
  TEngineDialogs* Dialogs = nullptr;
  // The files the last batch could not finish.
  std::vector<TBatchFailure> Failures;

  TFileEvent OnFile;
  // Called once per directory entry of ScanFolder to let the message loop run; by default
  // the application's message pump, run at most once every 10 ms. Tests replace it (and
  // may set Cancel from it).
  std::function<void()> ScanPump;
  bool Recursive = false;
  std::uint8_t CaseMode = 0;
  std::int32_t CounterDigits = 0;
  std::int32_t Counter = 0;
  std::int32_t CSVExportFormatIndex = 0;
  std::string ExportCSVChecked;
  std::string ExportCSVFields;
  std::uint8_t TagMode = 1;
  std::u16string FileName;
  std::uint8_t SpacesDetector = 1;
  std::uint8_t FormatKind = 0;
  std::uint8_t FormatTrackLen = 0;
  std::uint8_t FormatTrackType = 0;
  std::string HTMLCharset;
  TMpegTotal Stream;
  TWideStringList Extensions;
  TWideStringList Files;
  std::u16string Mask;
  std::int32_t ReplaceSpacesMode = 0;
  std::u16string ReplaceWords;
  bool Cancel = false;
  TTagFieldMask Fields;
  TTagFull Tag;
  bool Confirmed = false;
  std::u16string DroppedImage;

  TCase& Case() { return FCase; }
  TDebuger& Debuger() { return FDebuger; }
  TFileTools& FileTools() { return FFileTools; }
  TStrTools& StrTools() { return FStrTools; }
  TSysTools& SysTools() { return FSysTools; }
  TQuickList& QuickList() { return *FQuickList; }
  TImgArt& ImgArt() { return FImgArt; }

private:
  // A format object and the file whose values it holds ("" for none); when its last load
  // failed, the file it refused and the words it gave for that.
  template <class T>
  struct Reader {
    T Object;
    std::u16string ReadFile;
    std::u16string RefusedFile;
    std::string Refusal;
    DWORD RefusalCode = 0;
  };
  // Keeps the result of a load by R: the file it now holds, or the file it refused and why
  // (Words, else the words set with the last error).
  template <class T>
  void Loaded(Reader<T>& R, bool Read, const std::string& Words = {});
  // Whether R holds the values of the current file; else false, with the last error saying
  // why (the reader's words for the file it refused, or "not an audio file").
  template <class T>
  bool Holds(const Reader<T>& R) const;

  bool ReadMpeg();
  bool ReadMusepack();
  bool ReadMonkey();
  bool ReadFlac();
  bool ReadAac();
  bool ReadOgg();
  bool ReadWma();
  void ReadFlacTag();
  // Fills the fields the row's own tag left empty from an ID3v2 tag in front of the
  // stream (of ID3v2Size bytes; none at 10 or less), then an ID3v1 tag behind it.
  void ShowID3Blanks(std::int32_t ID3v2Size, bool ID3v1);
  void ShowOtherMpegTag();
  void CopyVorbisTag(const TOGGFile& Vorbis);
  // Each reads its tag and probes for the other one, unless the stream read already did
  // (a size or presence of -1 is not known).
  void ReadID3v1(std::int32_t KnownID3v2Size = -1);
  void ReadID3v2(int KnownID3v1 = -1);
  void ReadAPEv2();
  // SaveFile's and RemoveTag's work, without the leftovers and the cause.
  bool WriteByKind();
  bool RemoveByKind();
  bool WriteID3v1();
  bool WriteID3v2();
  bool WriteOgg();
  bool WriteFlac();
  bool WriteVorbis(Reader<TOGGFile>& Vorbis);
  bool WriteWma();
  bool WriteAPEv2();
  void FinishStream(double Seconds, std::int64_t Bytes);
  void ScanOne(const std::string& Folder, std::vector<std::pair<std::uint64_t, std::uint64_t>>& Walked);
  // Whether the stream reader and the tag readers of FormatKind read through one open
  // of the file (a tags::TagReadScope): a load, and a load and save, then open it once.
  bool SharesReads() const;
  // Ends a batch's tag writes: the files whose tags did not reach the disk join Failures.
  void FinishWrites(tags::TagWriteBatch& Writes);
  std::string Path8() const { return WideToUTF8(FileName); }
  void Fail(const std::string& Reason) { Failures.push_back({FileName, Reason}); }
  bool HoldsCurrentFile(const std::u16string& ReadFile) const { return !ReadFile.empty() && ReadFile == FileName; }

  TDebuger FDebuger;
  TCase FCase;
  TFileTools FFileTools;
  TStrTools FStrTools;
  TSysTools FSysTools;
  Reader<TID3v1> FID3v1;
  Reader<TDID3v2> FID3v2;
  Reader<TDAPEv2> FAPEv2;
  Reader<TOGGFile> FOGG;
  Reader<TOGGFile> FFLACTag{TOGGFile(TVorbisContainer::Flac), u"", u"", {}, 0};
  Reader<TWMAFile> FWMA;
  TMPEGaudio FMPEG;
  TMPEGplus FMPEGplus;
  TMonkeyFile FMonkey;
  TFLACfile FFLAC;
  TAACfile FAAC;
  TImgArt FImgArt;
  std::unique_ptr<TQuickList> FQuickList;
};
