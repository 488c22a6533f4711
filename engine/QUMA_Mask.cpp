// Rename masks and file-name-to-tag masks.
#include <vector>

#include "engine/QUMA.h"
#include "platform/core/Errors.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Splits the working texts; no path can hold it, unlike "|".
constexpr char16_t kMaskMark = u'\0';

// Letter case is ignored, so "<Artist>" in a mask works like "<artist>".
std::u16string MaskReplaceAll(const std::u16string& Text, const std::u16string& Token, const std::u16string& Value) {
  return WideStringReplace(Text, Token, Value, rfReplaceAll | rfIgnoreCase);
}

// Without rfReplaceAll a call uses up one occurrence, the leftmost. A second call with the same
// piece then finds the next one, as the mark has taken the first one's place.
std::u16string MaskReplaceFirst(const std::u16string& Text, const std::u16string& Piece) {
  return WideStringReplace(Text, Piece, std::u16string(1, kMaskMark), rfIgnoreCase);
}

std::u16string MaskSlashes(std::u16string Text, char16_t From, char16_t To) {
  for (char16_t& c : Text)
    if (c == From) c = To;
  return Text;
}

// Runs of "/" become one.
std::u16string MaskCollapse(const std::u16string& Path) {
  std::u16string out;
  for (char16_t c : Path)
    if (!(c == u'/' && !out.empty() && out.back() == u'/')) out += c;
  return out;
}

// Every mark ends a piece; a last piece counts only when not empty.
std::vector<std::u16string> MaskSplit(const std::u16string& Text) {
  // "a", mark, mark, "b" gives "a", "" and "b". The empty piece has to stay, because FilenameToTag
  // pairs values with tokens by index.
  std::vector<std::u16string> out;
  std::u16string piece;
  for (char16_t c : Text) {
    if (c == kMaskMark) {
      out.push_back(piece);
      piece.clear();
    } else {
      piece += c;
    }
  }
  if (!piece.empty()) out.push_back(piece);
  return out;
}

// The mark's code lies below the space, so it needs a test of its own: a text of marks alone
// stands for tokens and is not blank.
bool MaskBlank(const std::u16string& Text) {
  for (char16_t c : Text)
    if (c > u' ' || c == kMaskMark) return false;
  return true;
}

// A token used twice joins its values with a space; the trim drops the space put before the first
// value.
void MaskCollect(std::u16string& Field, const std::u16string& Value) { Field = WideTrim(Field + u" " + Value); }

}  // namespace

// NewName is filled with or without Preview. A file without a tag gets the bracketed notice
// instead of a name and is not moved.
void TAudioFile::BuildMaskName(const std::string& CounterText, bool Preview, std::u16string& NewName) {
  if (!HasTag()) {
    NewName = u"[tag not exists]";
    return;
  }
  // The mask's own separators become "\" before any value goes in; a value's "/" is
  // then dropped as unsafe while its "\" still opens a folder.
  const bool absolute = !Mask.empty() && Mask[0] == u'/';
  std::u16string text = MaskSlashes(Mask, u'/', u'\\');
  const struct {
    const char16_t* Token;
    std::u16string Value;
  } values[] = {
      {u"<artist>", Tag.Artist},
      {u"<title>", Tag.Title},
      {u"<album>", Tag.Album},
      {u"<year>", Tag.Year},
      {u"<genre>", UTF8ToWide(Tag.Genre)},
      {u"<track>", UTF8ToWide(::ZeroPad(Tag.TrackNum, FormatTrackLen))},
      {u"<file name>", FileName},
      {u"<counter>", UTF8ToWide(CounterText)},
      {u"<time>", UTF8ToWide(FStrTools.SecondsToTime(Stream.Time, "-"))},
      {u"<bitrate>", UTF8ToWide(std::to_string(Stream.Bitrate))},
  };
  for (const auto& v : values) text = MaskReplaceAll(text, v.Token, v.Value);
  // This comes before the old folder and the extension are added, so it changes spaces in the
  // values and the mask's own text, but not in the existing folder. "My Song" becomes "My_Song" in
  // mode 1, "My%20Song" in mode 2 and "MySong" in mode 3.
  if (ReplaceSpacesMode == 1) text = WideStringReplace(text, u" ", u"_", rfReplaceAll);
  if (ReplaceSpacesMode == 2) text = WideStringReplace(text, u" ", u"%20", rfReplaceAll);
  if (ReplaceSpacesMode == 3) text = WideStringReplace(text, u" ", u"", rfReplaceAll);
  text = FFileTools.MakeFileNameSafe(text);

  // The last "\" parts folder from name: "/music/<artist>/<title>" with Band and Song is
  // "\music\Band\Song" by now, which gives the folder "/music/Band/" and the name "Song".
  const auto slash = text.rfind(u'\\');
  const std::u16string name = slash == std::u16string::npos ? text : text.substr(slash + 1);
  const std::u16string folder =
      slash == std::u16string::npos ? u"" : MaskSlashes(text.substr(0, slash + 1), u'\\', u'/');
  std::u16string target;
  if (absolute) {
    // The folder of such a mask brings its own leading "/"; collapsing turns "//music/Band/" into
    // "/music/Band/".
    target = MaskCollapse(u"/" + WideTrim(folder));
  } else {
    // The file's own folder stays as it is, whatever characters it holds.
    const std::u16string oldFolder = IncludeBackslash(UTF8ToWide(ExtractFilePath(Path8())));
    target = MaskCollapse(oldFolder + WideTrim(folder));
  }
  NewName = target + name + UTF8ToWide(GetLowerExt());
  if (Preview) return;
  // MoveFailureText reads the last error, so a stale code from an earlier call must not be taken
  // for the cause of this move's failure.
  SetLastError(ERROR_SUCCESS);
  if (!FFileTools.MoveFile(FileName, NewName, false)) Fail(MoveFailureText(NewName));
}

void TAudioFile::RenameByMask() {
  if (WideTrim(Mask).empty()) return;
  Cancel = false;
  Failures.clear();
  for (int i = 0; i < Files.Count(); ++i) {
    FileName = Files.Get(i);
    FormatKind = GetFormatKind();
    DoProgress();
    // A failed load is recorded but does not skip the file: BuildMaskName still runs, and HasTag
    // decides there whether it is moved.
    if (!LoadFile()) Fail(LoadFailure());
    std::u16string newName;
    BuildMaskName(::ZeroPad(Counter, CounterDigits), false, newName);
    // Files that were not moved count too, as in PreviewRename, so equal starting counters give a
    // file the same number in both. The counter stays raised after the run.
    ++Counter;
    if (Cancel) break;
  }
}

std::vector<std::pair<std::u16string, std::u16string>> TAudioFile::PreviewRename() {
  std::vector<std::pair<std::u16string, std::u16string>> rows;
  // Restored at the end, so that a rename after the preview starts from the number the preview
  // started from.
  const std::int32_t start = Counter;
  for (int i = 0; i < Files.Count(); ++i) {
    FileName = Files.Get(i);
    FormatKind = GetFormatKind();
    LoadFile();
    std::u16string newName;
    BuildMaskName(::ZeroPad(Counter, CounterDigits), true, newName);
    rows.emplace_back(FileName, newName);
    ++Counter;
  }
  Counter = start;
  return rows;
}

void TAudioFile::FilenameToTag(const std::string& MaskText) {
  if (Trim(MaskText).empty()) return;
  const std::u16string mask = MaskSlashes(UTF8ToWide(MaskText), u'/', u'\\');
  // With each token turned into a mark, what remains is the literal text between them: "<artist> -
  // <title>" leaves " - " once the outer marks are stripped.
  std::u16string separators = mask;
  for (const char16_t* token :
       {u"<title>", u"<album>", u"<artist>", u"<genre>", u"<year>", u"<track>", u"<skip>", u"<comment>"})
    separators = MaskReplaceAll(separators, token, std::u16string(1, kMaskMark));
  if (MaskBlank(separators)) return;
  while (separators.size() >= 2 && separators.front() == kMaskMark) separators.erase(0, 1);
  while (separators.size() >= 2 && separators.back() == kMaskMark) separators.pop_back();

  // A mask with folders describes the whole path below "/".
  std::u16string source;
  // For "/music/Band/Song.mp3" the mask "<skip>/<artist>/<title>" is matched against
  // "music\Band\Song"; a mask without folders sees just "Song".
  const std::string path = Path8();
  if (mask.find(u'\\') == std::u16string::npos) source = UTF8ToWide(ChangeFileExt(ExtractFileName(path), ""));
  else source = MaskSlashes(FStrTools.CutLeft(UTF8ToWide(ChangeFileExt(path, "")), 1), u'/', u'\\');

  std::u16string pattern = mask;
  for (const std::u16string& separator : MaskSplit(separators)) {
    // Tokens side by side have no text between them to split at. They stay one piece, which
    // matches no field below.
    if (separator.empty()) continue;
    // Source and pattern are cut at the same separator, which keeps value and token at the same
    // index. "Band - Song - Live" under "<artist> - <title>" is cut once, so the title is "Song -
    // Live".
    source = MaskReplaceFirst(source, separator);
    pattern = MaskReplaceFirst(pattern, separator);
  }
  const std::vector<std::u16string> values = MaskSplit(source);
  const std::vector<std::u16string> tokens = MaskSplit(pattern);
  // A name with fewer separators than the mask yields fewer values; the tokens left over leave
  // their fields empty.
  const std::size_t n = std::min(values.size(), tokens.size());

  Tag.Title.clear();
  Tag.Album.clear();
  Tag.Artist.clear();
  Tag.Genre.clear();
  Tag.Year.clear();
  Tag.Track.clear();
  Tag.Comment.clear();
  std::u16string genre, track;
  for (std::size_t i = 0; i < n; ++i) {
    // Tokens were found in any letter case, so they are lowered before comparing. "<skip>" has no
    // branch, which discards its value.
    const std::u16string token = UnicodeLowerCase(tokens[i]);
    if (token == u"<title>") MaskCollect(Tag.Title, values[i]);
    else if (token == u"<album>") MaskCollect(Tag.Album, values[i]);
    else if (token == u"<artist>") MaskCollect(Tag.Artist, values[i]);
    else if (token == u"<genre>") MaskCollect(genre, values[i]);
    else if (token == u"<year>") MaskCollect(Tag.Year, values[i]);
    else if (token == u"<comment>") MaskCollect(Tag.Comment, values[i]);
    else if (token == u"<track>") MaskCollect(track, values[i]);
  }
  if (SpacesDetector != 0) {
    for (std::u16string* field : {&Tag.Title, &Tag.Album, &Tag.Artist, &genre, &Tag.Comment})
      *field = RestoreSpaces(*field);
  }
  Tag.Genre = WideToUTF8(genre);
  Tag.Track = WideToUTF8(track);  // at most 12 characters
}

void TAudioFile::GetMaskFields(const std::string& MaskText, TTagFieldMask& Result) const {
  SelectNoFields(Result);
  const struct {
    const char* Token;
    int Field;
  } tokens[] = {{"<track>", tfTrack}, {"<title>", tfTitle}, {"<artist>", tfArtist},  {"<album>", tfAlbum},
                {"<genre>", tfGenre}, {"<year>", tfYear},   {"<comment>", tfComment}};
  for (const auto& t : tokens)
    if (MaskText.find(t.Token) != std::string::npos) Result[t.Field] = true;
}

void TAudioFile::FilenameToTags(const std::string& MaskText) {
  Cancel = false;
  Failures.clear();
  tags::TagWriteBatch writes;
  for (int i = 0; i < Files.Count(); ++i) {
    FileName = Files.Get(i);
    DoProgress();
    FilenameToTag(MaskText);
    // LoadFile fills the same Tag, so the parsed values are copied out first; the selected ones
    // then replace those loaded.
    const TTagFull parsed = Tag;
    FormatKind = GetFormatKind();
    tags::TagReadScope reads(Path8(), SharesReads());
    const bool loaded = LoadFile();
    if (!loaded) Fail(LoadFailure());
    if (Fields[tfArtist]) Tag.Artist = parsed.Artist;
    if (Fields[tfAlbum]) Tag.Album = parsed.Album;
    if (Fields[tfTitle]) Tag.Title = parsed.Title;
    if (Fields[tfYear]) Tag.Year = parsed.Year;
    if (Fields[tfTrack]) Tag.Track = parsed.Track;
    if (Fields[tfGenre]) Tag.Genre = parsed.Genre;
    if (Fields[tfComment]) Tag.Comment = parsed.Comment;
    // A save is tried even after a failed load, but its failure is recorded only when the load
    // succeeded, so one file does not report both.
    if (!SaveFile() && loaded) Fail(SaveFailure());
    if (Cancel) break;
  }
  // Cancelling leaves the loop by break, so the batch is finished for the files already handled.
  FinishWrites(writes);
}
