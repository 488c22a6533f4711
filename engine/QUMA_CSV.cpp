// CSV export and its wizard's model.
#include <fstream>

#include "engine/QUMA.h"
#include "platform/gui/WinUser.h"
#include "platform/rtl/SysUtils.h"

// Writes the listed files out as delimited text, one row per file, with columns chosen and ordered
// in a dialog. ExportCSV fills a TCSVWizardModel from the stored order and check strings, shows
// it, loads each file in turn, asks CSVValue for each checked entry, and stores the strings again
// at the end. One-character codes tie this together: Table pairs each code with a caption, entries
// keep only the caption, and CSVValue switches on the same codes, so both places must agree.
// LoadOrder has to run before LoadChecks because checks are matched by position.
const std::array<std::pair<char, const char*>, 20> TCSVWizardModel::Table = {{
    {'1', "Artist"},    {'2', "Album"},     {'3', "Title"},         {'4', "Track"},      {'5', "Year"},
    {'6', "Genre"},     {'7', "Composer"},  {'8', "Copyright"},     {'9', "Link"},       {'0', "Comment"},
    {'q', "Lyrics"},    {'w', "Encoder"},   {'e', "Lyrics Exists"}, {'r', "Art Exists"}, {'t', "File Path"},
    {'y', "File Name"}, {'u', "File Size"}, {'i', "Time"},          {'o', "Bitrate"},    {'p', "Sample Rate"},
}};

const std::array<const char*, 4> TCSVWizardModel::Formats = {
    "CSV ( , ) Delimeted ( *.csv )", "CSV ( ; ) Delimeted ( *.csv ) MS Excel format", "Text Tab Delimeted ( *.txt )",
    "Text ( | ) Delimeted ( *.txt )"};

// Starts with the table's own order and nothing checked, which is what stays when LoadOrder
// rejects its string.
TCSVWizardModel::TCSVWizardModel() {
  for (const auto& [code, caption] : Table) Entries.push_back({caption, false});
}

char TCSVWizardModel::CodeOfCaption(const std::string& Caption) {
  for (const auto& [code, caption] : Table)
    if (Caption == caption) return code;
  // A space stands for a caption outside the table; CSVValue turns it into an empty value.
  return ' ';
}

std::string TCSVWizardModel::CaptionOfCode(char Code) {
  for (const auto& [code, caption] : Table)
    if (Code == code) return caption;
  return "";
}

void TCSVWizardModel::LoadOrder(const std::string& Codes) {
  // A string with fewer codes than the table is refused whole, so an empty setting keeps the
  // current entries instead of losing fields.
  if (Codes.size() < Table.size()) return;
  Entries.clear();
  for (char code : Codes) Entries.push_back({CaptionOfCode(code), false});
}

void TCSVWizardModel::LoadChecks(const std::string& Checks) {
  // Stops at the shorter of the two, and a character other than 0 or 1 leaves its entry unchanged.
  // "101" checks the first and third entries and clears the second.
  for (std::size_t i = 0; i < Checks.size() && i < Entries.size(); ++i) {
    if (Checks[i] == '1') Entries[i].Checked = true;
    if (Checks[i] == '0') Entries[i].Checked = false;
  }
}

std::string TCSVWizardModel::SaveOrder() const {
  std::string out;
  for (const Entry& e : Entries) out += CodeOfCaption(e.Caption);
  return out;
}

std::string TCSVWizardModel::SaveChecks() const {
  std::string out;
  for (const Entry& e : Entries) out += e.Checked ? '1' : '0';
  return out;
}

std::u16string TCSVWizardModel::WithExtension(const std::u16string& Path, int Format) {
  // Formats 0 and 1 give .csv, the others .txt, and an extension already there is replaced:
  // "list.csv" with format 2 becomes "list.txt".
  return UTF8ToWide(ChangeFileExt(WideToUTF8(Path), Format <= 1 ? ".csv" : ".txt"));
}

std::u16string TCSVWizardModel::AsTyped(const std::u16string& Path, int Format) {
  // A typed extension stays as typed; only a name without one gets the format's.
  const std::string path = WideToUTF8(Path);
  return ExtractFileExt(path).empty() ? WithExtension(Path, Format) : Path;
}

void TCSVWizardModel::SetFormat(int Index) {
  // An index outside Formats changes neither the format nor the path, so the two stay in step.
  if (Index < 0 || Index >= static_cast<int>(Formats.size())) return;
  FormatIndex = Index;
  ExportPath = WithExtension(ExportPath, Index);
}

int TCSVWizardModel::Move(int Selected, int Tag) {
  // Tag 1 moves the entry up, any other value down. The new index is returned so the selection can
  // follow: Move(3, 1) swaps entries 3 and 2 and returns 2, while Move(0, 1) changes nothing and
  // returns 0.
  const int target = Tag == 1 ? Selected - 1 : Selected + 1;
  if (Selected < 0 || Selected >= static_cast<int>(Entries.size()) || target < 0 ||
      target >= static_cast<int>(Entries.size()))
    return Selected;
  std::swap(Entries[static_cast<std::size_t>(Selected)], Entries[static_cast<std::size_t>(target)]);
  return target;
}

std::string TAudioFile::CSVValue(char Code) const {
  switch (Code) {
    case '1': return WideToUTF8(Tag.Artist);
    case '2': return WideToUTF8(Tag.Album);
    case '3': return WideToUTF8(Tag.Title);
    // The track text wins; the number is used only when the text is empty, and a zero number gives
    // an empty value rather than "0".
    case '4': return Tag.Track.empty() && Tag.TrackNum != 0 ? std::to_string(Tag.TrackNum) : Tag.Track.str();
    case '5': return WideToUTF8(Tag.Year);
    case '6': return Tag.Genre;
    case '7': return WideToUTF8(Tag.Composer);
    case '8': return WideToUTF8(Tag.Copyright);
    case '9': return WideToUTF8(Tag.Link);
    case '0': return WideToUTF8(Tag.Comment);
    case 'q': return WideToUTF8(Tag.Lyrics);
    case 'w': return Stream.Encoder;
    case 'e': return Tag.ExistsLyrics ? "+" : "-";
    case 'r': return Tag.ExistsArt ? "+" : "-";
    case 't': return Path8();
    case 'y': return ExtractFileName(Path8());
    case 'u': return std::to_string(Stream.FileSize);
    case 'i': return Stream.TimeText;
    case 'o': return std::to_string(Stream.Bitrate);
    case 'p': return std::to_string(Stream.SampleRate);
    default: return "";
  }
}

void TAudioFile::ExportCSV() {
  Cancel = false;
  Failures.clear();
  TCSVWizardModel model;
  model.LoadOrder(ExportCSVFields);
  model.LoadChecks(ExportCSVChecked);
  // A stored index out of range is ignored, and the model keeps the format it was built with.
  if (CSVExportFormatIndex >= 0 && CSVExportFormatIndex < static_cast<int>(TCSVWizardModel::Formats.size()))
    model.FormatIndex = CSVExportFormatIndex;
  if (Files.Count() == 0) {
    model.ExportPath = FFileTools.GetAppFolder() + u"untitled_export.csv";
  } else {
    const std::u16string first = Files.Get(0);
    const std::u16string folder = IncludeBackslash(UTF8ToWide(ExtractFilePath(WideToUTF8(first))));
    model.ExportPath = folder + SafeNamePart(FFileTools, GetAlbumName(first)) + u".csv";
  }
  // Leaving here keeps the stored format, order and checks as they were.
  if (!Dialogs || !Dialogs->CSVWizard(model)) return;

  const int format = model.FormatIndex;
  const std::u16string path = TCSVWizardModel::AsTyped(WideTrim(model.ExportPath), format);
  CSVExportFormatIndex = format;
  // Only the comma and semicolon formats quote their values; tab and bar values are written as
  // they are.
  const bool quoted = format <= 1;
  const std::string separator = format == 0 ? "," : format == 1 ? ";" : format == 2 ? "\t" : "|";
  const auto field = [&](const std::string& value) {
    if (!quoted) return value;
    std::string out = "\"";
    // A quote inside a quoted value is doubled, so 12" mix is written as "12"" mix".
    for (char c : value) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
  };
  const auto line = [&](const std::function<std::string(const TCSVWizardModel::Entry&)>& value) {
    std::string out;
    // Tracks the first column written, not the first entry, so unchecked entries at the front
    // leave no stray separator.
    bool first = true;
    for (const auto& entry : model.Entries) {
      if (!entry.Checked) continue;
      if (!first) out += separator;
      first = false;
      out += field(value(entry));
    }
    return out;
  };
  std::string text;
  if (model.Captions) text += line([](const TCSVWizardModel::Entry& e) { return e.Caption; }) + "\r\n";
  for (int i = 0; i < Files.Count(); ++i) {
    FileName = Files.Get(i);
    FormatKind = GetFormatKind();
    DoProgress();
    // A failed load is recorded, yet the file still gets its row.
    if (!LoadFile()) Fail(LoadFailure());
    text += line([&](const TCSVWizardModel::Entry& e) { return CSVValue(TCSVWizardModel::CodeOfCaption(e.Caption)); }) +
        "\r\n";
    // Cancelling ends the loop after the current row; the rows gathered so far are still saved
    // below.
    if (Cancel) break;
  }
  // Binary mode keeps the CR LF already in the text from being expanded again on Windows.
  std::ofstream out(WideToUTF8(path), std::ios::binary | std::ios::trunc);
  out << text;
  if (!out.flush() || !out.is_open())
    MessageBoxW(nullptr, (u"Can`t save file:\r" + path).c_str(), u"", MB_OK | MB_ICONWARNING);
  ExportCSVFields = model.SaveOrder();
  ExportCSVChecked = model.SaveChecks();
}
