// HTML export by templates.
#include "engine/QUMA_HTML.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/Homepage.h"
#include "platform/core/CodePages.h"
#include "platform/core/Files.h"
#include "platform/gui/WinUser.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Turns an 8-bit template into an HTML report about a list of audio files, for preview or export.
// Initialise settles folders, template list, names and charset; Run then checks the template, sums
// the totals, places the album picture, walks the template lines and saves the result. These steps
// share one engine, and each load replaces its tag and stream, so ReplaceLine shows whichever file
// was loaded last. The meta line in Charset both goes into the page and picks the code page of the
// saved bytes.
const char16_t* const kHtmlBegin = u"<!-- {repeat_begin} -->";
// Run compares whole trimmed lines with both markers, case included, so a marker that shares its
// line with other markup starts or ends no block.
const char16_t* const kHtmlEnd = u"<!-- {repeat_end} -->";

// Works in one pass over the input, so the ampersands it writes are not escaped again: "a<b" gives
// "a&lt;b", not "a&amp;lt;b".
std::u16string HtmlEscape(const std::u16string& Text) {
  std::u16string out;
  for (char16_t c : Text) {
    switch (c) {
      case u'&': out += u"&amp;"; break;
      case u'<': out += u"&lt;"; break;
      case u'>': out += u"&gt;"; break;
      case u'"': out += u"&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// Lowers the line but not the token, so a token must be passed in lower case to be found.
bool HtmlHas(const std::u16string& Line, const std::u16string& Token) {
  return UnicodeLowerCase(Line).find(Token) != std::u16string::npos;
}

std::u16string HtmlReplace(const std::u16string& Line, const std::u16string& Token, const std::u16string& Value) {
  return WideStringReplace(Line, Token, Value, rfReplaceAll | rfIgnoreCase);
}

std::u16string HtmlNumber(std::int64_t N) { return UTF8ToWide(std::to_string(N)); }

// The template list shows names lower-cased; on a file system that tells case apart the
// file is the one whose lower-cased name that is.
std::string HtmlTemplatePath(const std::string& Folder, const std::string& Listed) {
  // The name as listed is tried first and the folder scanned only when that fails. Without a
  // match, or with an unreadable folder, the listed path comes back and Run's open fails on it.
  std::error_code error;
  if (std::filesystem::exists(Folder + Listed, error)) return Folder + Listed;
  for (const auto& entry : std::filesystem::directory_iterator(Folder, error)) {
    const std::string name = entry.path().filename().string();
    if (AnsiLowerCase(name) == Listed) return Folder + name;
  }
  return Folder + Listed;
}

}  // namespace

// SetDefault takes an index into this table, so the order of the entries matters to its callers.
// "Other" has an empty charset, for which CodePageOfMeta gives 0.
const std::array<std::pair<const char*, const char*>, 18> THTMLWizard::CharsetTable = {{
    {"Western (Latin 1) ", "iso-8859-1"},
    {"Japanese (Shift JIS) ", "Shift_JIS"},
    {"Japanese (JIS) ", "iso-2022-jp"},
    {"Traditional Chinese (Big5) ", "big5"},
    {"Korean (EUC-KR) ", "euc-kr"},
    {"Central European (ISO-8859-2) ", "iso-8859-2"},
    {"Central European (MacCE) ", "x-mac-ce"},
    {"Central European (Windows-1250) ", "windows-1250"},
    {"Cyrillic (ISO-8859-5) ", "iso-8859-5"},
    {"Cyrillic (KOI8-R) ", "KOI8-R"},
    {"Cyrillic (MacCyrillic) ", "x-mac-cyrillic"},
    {"Cyrillic (Windows-1251) ", "windows-1251"},
    {"Greek (ISO-8859-7) ", "iso-8859-7"},
    {"Greek (MacGreek) ", "x-mac-greek"},
    {"Greek (Windows-1253) ", "windows-1253"},
    {"Icelandic Mac (ISO-8859-1) ", "iso-8859-1"},
    {"Windows 1252 ", "windows-1252"},
    {"Other", ""},
}};

std::string THTMLWizard::MetaLine(const std::string& Charset) {
  return "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=" + Charset + "\">";
}

// Cuts the name out after "charset=" (8 characters) up to a quote, semicolon, blank or ">", all in
// lower case: a line ending in charset=Shift_JIS"> gives "shift_jis" and so 932. The names in the
// table below must therefore be lower case too.
unsigned THTMLWizard::CodePageOfMeta(const std::string& Meta) {
  const std::string lower = AnsiLowerCase(Meta);
  const auto at = lower.find("charset=");
  if (at == std::string::npos) return 0;
  std::string name = lower.substr(at + 8);
  name = Trim(name.substr(0, name.find_first_of("\"'; >")));
  static const struct {
    const char* Name;
    unsigned Page;
  } pages[] = {{"iso-8859-1", 28591}, {"shift_jis", 932},     {"iso-2022-jp", 50220},    {"big5", 950},
               {"euc-kr", 51949},     {"iso-8859-2", 28592},  {"x-mac-ce", 10029},       {"windows-1250", 1250},
               {"iso-8859-5", 28595}, {"koi8-r", 20866},      {"x-mac-cyrillic", 10007}, {"windows-1251", 1251},
               {"iso-8859-7", 28597}, {"x-mac-greek", 10006}, {"windows-1253", 1253},    {"windows-1252", 1252},
               {"utf-8", 65001}};
  // Encoding one "A" serves as the test that a converter for the page exists; without one the
  // result falls back to 0.
  for (const auto& p : pages)
    if (name == p.Name) return TextFitsCodePage(p.Page, u"A") ? p.Page : 0;
  return 0;
}

// Characters that fit gather in a run that is converted as a whole. A character that does not fit
// first flushes the run, which keeps the output in order, and is then written as its decimal code
// point.
std::string THTMLWizard::EncodeWithReferences(const std::u16string& Text, unsigned CodePage) {
  std::string out;
  std::u16string run;
  const auto flush = [&] {
    if (!run.empty()) out += CodePage == 0 ? WideToUTF8(run) : WideToMultiByte(CodePage, run);
    run.clear();
  };
  for (std::size_t i = 0; i < Text.size(); ++i) {
    std::size_t n = 1;
    char32_t c = Text[i];
    // A surrogate pair counts as one character, so that it gives one reference: D83D DE00 is
    // 0x10000 + 0xF400 + 0x200 = 0x1F600, written "&#128512;". A surrogate without its partner is
    // taken as a single unit.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < Text.size() && Text[i + 1] >= 0xDC00 && Text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (Text[i + 1] - 0xDC00);
      n = 2;
    }
    const std::u16string piece = Text.substr(i, n);
    // With page 0 only ASCII enters the run, so the UTF-8 conversion in flush yields plain ASCII
    // bytes.
    const bool fits = CodePage == 0 ? c < 128 : TextFitsCodePage(CodePage, piece);
    if (fits) {
      run += piece;
    } else {
      flush();
      out += "&#" + std::to_string(static_cast<std::uint32_t>(c)) + ";";
    }
    i += n - 1;
  }
  flush();
  return out;
}

// The repeat markers and "</body>" stand alone on their lines because Run recognises them only as
// whole lines.
const char* THTMLWizard::DefaultTemplate() {
  return "<html>\r\n"
         "<head>\r\n"
         "<!-- {charset} -->\r\n"
         "<title>{page_title}</title>\r\n"
         "</head>\r\n"
         "<body>\r\n"
         "<h1>{page_title}</h1>\r\n"
         "<p>{image}</p>\r\n"
         "<table border=\"1\">\r\n"
         "<tr><th>#</th><th>Track</th><th>Artist</th><th>Title</th><th>Album</th><th>Year</th><th>Genre</th>"
         "<th>Time</th><th>Bitrate</th><th>Size (KB)</th></tr>\r\n"
         "<!-- {repeat_begin} -->\r\n"
         "<tr><td>{counter}</td><td>{track}</td><td>{artist}</td><td>{title}</td><td>{album}</td><td>{year}</td>"
         "<td>{genre}</td><td>{time}</td><td>{bitrate}</td><td>{size}</td></tr>\r\n"
         "<!-- {repeat_end} -->\r\n"
         "</table>\r\n"
         "<p>Files: {total} / Size: {total_size} KB / Time: {total_time}</p>\r\n"
         "</body>\r\n"
         "</html>\r\n";
}

THTMLWizard::THTMLWizard(const TWideStrings& Files, TEngineDialogs* Dialogs)
    : FEngine(std::make_unique<TAudioFile>()), FDialogs(Dialogs) {
  FEngine->Files.AddStrings(Files);
}

// Tries mode 2, then mode 1 if no tag was found. Each call starts again from mode 2, since the
// previous file may have left the engine in mode 1. CurrentFileName feeds "{file_name}".
void THTMLWizard::LoadTagged(const std::u16string& File) {
  TAudioFile& e = *FEngine;
  e.FileName = File;
  e.SetTagMode(2);
  e.FormatKind = e.GetFormatKind();
  e.LoadFile();
  // A file without an ID3v2 tag that shows its ID3v1 or APEv2 tag in that mode (the tag
  // version names it) has its values already; an ID3v1 load would lose an APEv2 tag's.
  if (!e.HasTag() && e.Tag.TagVersion.empty()) {
    e.SetTagMode(1);
    e.FormatKind = e.GetFormatKind();
    e.LoadFile();
  }
  CurrentFileName = e.GetShortFileName();
}

// The extension must be exactly ".htm" in any case; "list.html" is not listed. The order is the
// one the directory iterator gives, which is unspecified, so index 0 is not necessarily the first
// by name. A missing folder gives an empty list and index -1.
void THTMLWizard::RefreshTemplates() {
  Templates.clear();
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(TemplatesFolder, error)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file(error) && AnsiLowerCase(ExtractFileExt(name)) == ".htm")
      Templates.push_back(AnsiLowerCase(name));
  }
  TemplateIndex = Templates.empty() ? -1 : 0;
}

void THTMLWizard::SetDefault(int Index) {
  if (Index < 0 || Index >= static_cast<int>(CharsetTable.size())) return;
  DefaultIndex = Index;
  Charset = MetaLine(CharsetTable[static_cast<std::size_t>(Index)].second);
}

// Must be called before Run, which does nothing while Initialising is true. Folders, product name
// and Charset set beforehand are kept, but with at least one file FileName, Title and ImageName
// are overwritten.
void THTMLWizard::Initialise() {
  DefaultIndex = 0;
  Initialising = false;
  const std::string app = WideToUTF8(FEngine->FileTools().GetAppFolder());
  if (TemplatesFolder.empty()) TemplatesFolder = app + "Templates/";
  if (HomePage.empty()) HomePage = TAGVANE_HOMEPAGE;
  if (TempFolder.empty()) TempFolder = app + "temp/";
  if (ProductName.empty()) ProductName = "Norlith Tagvane";
  RefreshTemplates();
  if (Templates.empty()) {
    // The shipped template, so a first export has one to use.
    std::error_code ignored;
    std::filesystem::create_directories(TemplatesFolder, ignored);
    std::ofstream(TemplatesFolder + "default.htm", std::ios::binary) << DefaultTemplate();
    RefreshTemplates();
  }
  if (FEngine->Files.Count() > 0) {
    const std::u16string first = FEngine->Files.Get(0);
    // Loaded as the report loads it: ID3v2 first, ID3v1 when there is none.
    LoadTagged(first);
    // Trimming covers a missing half: year "1999" and album "Blue" give "1999 Blue", no year gives
    // "Blue". Title keeps this text as it is; the file names use the form returned by
    // SafeNamePart.
    const std::u16string album =
        FEngine->HasTag() ? WideTrim(FEngine->Tag.Year + u" " + FEngine->Tag.Album) : std::u16string(u"Untitled");
    const std::u16string name = SafeNamePart(FEngine->FileTools(), album);
    FileName = IncludeBackslash(UTF8ToWide(ExtractFilePath(WideToUTF8(first)))) + name + u".htm";
    Title = album;
    ImageName = name + u".jpg";
  }
  if (Charset.empty()) SetDefault(DefaultIndex);
}

// Loads every file once and leaves the engine on the last one, so a caller that needs another file
// must load it again. Sizes are already rounded to KB per file: three MPEG files of 1500 bytes add
// 1 each and total 3, though 4500 bytes alone would round to 4.
void THTMLWizard::ComputeTotals() {
  if (TotalsComputed) return;
  TotalSize = TotalTime = 0;
  for (int i = 0; i < FEngine->Files.Count(); ++i) {
    FEngine->FileName = FEngine->Files.Get(i);
    FEngine->FormatKind = FEngine->GetFormatKind();
    FEngine->LoadFile();
    TotalSize += FEngine->Stream.FileSize;
    TotalTime += FEngine->Stream.Time;
  }
  TotalsComputed = true;
}

// Not a pure function: it advances Counter and sets ImageUsed, so each output line must pass
// through it exactly once.
std::u16string THTMLWizard::ReplaceLine(const std::u16string& Line) {
  if (Line.find(u'{') == std::u16string::npos) return Line;
  const TTagFull& tag = FEngine->Tag;
  const TMpegTotal& stream = FEngine->Stream;
  // Escaping comes before the line breaks are put in; the other way round the "<br>" itself would
  // be escaped and shown as text.
  const auto breaks = [](const std::u16string& Text) {
    return WideStringReplace(HtmlEscape(Text), u"\r", u"<br>", rfReplaceAll);
  };
  // Replaces the whole comment, not just the braces, and leaves the value unescaped because it is
  // markup.
  std::u16string r = HtmlReplace(Line, u"<!-- {charset} -->", UTF8ToWide(Charset));
  const std::pair<const char16_t*, std::u16string> values[] = {
      {u"{page_title}", HtmlEscape(Title)},
      {u"{artist}", HtmlEscape(tag.Artist)},
      {u"{album}", HtmlEscape(tag.Album)},
      {u"{year}", HtmlEscape(tag.Year)},
      {u"{genre}", HtmlEscape(UTF8ToWide(tag.Genre))},
      {u"{track}", HtmlEscape(UTF8ToWide(tag.Track.str()))},
      {u"{title}", HtmlEscape(tag.Title)},
      {u"{link}", HtmlEscape(tag.Link)},
      {u"{comment}", breaks(tag.Comment)},
      {u"{lyrics}", breaks(tag.Lyrics)},
      {u"{time}", HtmlEscape(UTF8ToWide(stream.TimeText))},
      {u"{size}", HtmlNumber(stream.FileSize)},
      {u"{bitrate}", HtmlNumber(stream.Bitrate)},
      {u"{sample_rate}", HtmlNumber(stream.SampleRate)},
      {u"{file_name}", HtmlEscape(CurrentFileName)},
      {u"{total}", HtmlNumber(Total)},
      {u"{total_size}", UTF8ToWide(FEngine->StrTools().FormatThousands(TotalSize, " "))},
  };
  for (const auto& [token, value] : values) r = HtmlReplace(r, token, value);
  if (HtmlHas(r, u"{total_time}"))
    r = HtmlReplace(r, u"{total_time}", UTF8ToWide(FEngine->StrTools().SecondsToTime(TotalTime, ":")));
  // Counts lines, not files: every "{counter}" in one line gets the same number, and a block with
  // two such lines numbers the first file 1 and 2.
  if (HtmlHas(r, u"{counter}")) {
    r = HtmlReplace(r, u"{counter}", HtmlNumber(Counter));
    ++Counter;
  }
  // Only a picture that lies beside the report is named: a report never links a missing file.
  if (HtmlHas(r, u"{image}")) {
    r = HtmlReplace(r, u"{image}", ImageWritten ? u"<img src=\"" + HtmlEscape(ImageName) + u"\">" : u"");
    ImageUsed = true;
  }
  // The closing brace is part of each token, so "{image}" above does not match inside
  // "{image_name}".
  if (HtmlHas(r, u"{image_name}")) {
    r = HtmlReplace(r, u"{image_name}", ImageWritten ? HtmlEscape(ImageName) : u"");
    ImageUsed = true;
  }
  return r;
}

// Takes the picture of the first file only and puts it in TempFolder under ImageName, replacing an
// earlier one (FALSE lets CopyFileA overwrite). The engine is left on that first file.
bool THTMLWizard::CopyAlbumPicture() {
  if (FEngine->Files.Count() == 0) return false;
  LoadTagged(FEngine->Files.Get(0));
  if (!FEngine->Tag.ExistsArt) return false;
  const std::string temp = FEngine->GetImageFile();
  std::error_code ignored;
  std::filesystem::create_directories(TempFolder, ignored);
  const std::string target = TempFolder + WideToUTF8(ImageName);
  return !temp.empty() && CopyFileA(temp.c_str(), target.c_str(), FALSE);
}

// The page is encoded by the same meta line that "{charset}" puts into it, so the two agree.
// Binary mode keeps the CR LF pairs as built. The check after flush also catches a failed open, as
// the stream keeps its error state.
void THTMLWizard::Save(const std::string& Path) const {
  std::u16string text;
  for (const auto& line : FLines) text += line + u"\r\n";
  std::ofstream out(Path, std::ios::binary | std::ios::trunc);
  out << EncodeWithReferences(text, CodePageOfMeta(Charset));
  if (!out.flush()) throw EFCreateError("Cannot create file \"" + Path + "\"");
}

void THTMLWizard::Run(int Mode) {
  if (Initialising) return;
  // A missing template is reported by a message and a disabled preview, while a listed one that
  // cannot be opened raises further down.
  if (TemplateIndex < 0 || TemplateIndex >= static_cast<int>(Templates.size())) {
    MessageBoxW(
        nullptr,
        (u"HTML Templates not found! You may download Templates from our web site: " + UTF8ToWide(HomePage)).c_str(),
        u"", MB_OK | MB_ICONWARNING);
    PreviewEnabled = false;
    return;
  }
  PreviewEnabled = true;
  ImageUsed = false;
  ImageWritten = false;
  if (ImageName.empty()) ImageName = u"image.jpg";
  Counter = 1;
  ComputeTotals();
  TAudioFile& e = *FEngine;
  Total = e.Files.Count();

  const std::string templatePath =
      HtmlTemplatePath(TemplatesFolder, Templates[static_cast<std::size_t>(TemplateIndex)]);
  std::ifstream in(templatePath, std::ios::binary);
  if (!in) throw EFOpenError("Cannot open file \"" + templatePath + "\"");
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  TWideStringList source;
  source.SetTextStr(AnsiToWide(bytes));

  // The album picture is written before the lines that name it, so that they name it only
  // when it is there: the preview's in the temp folder, the export's beside the report
  // (and only when the template names it).
  // A name is kept as typed ("export.html" stays); only a name without an extension gets one.
  std::string report = WideToUTF8(WideTrim(FileName));
  if (ExtractFileExt(report).empty()) report += ".htm";
  if (Mode == 0) {
    ImageWritten = CopyAlbumPicture();
  } else if (AnsiLowerCase(bytes).find("{image") != std::string::npos) {
    std::error_code ignored;
    std::filesystem::create_directories(ExtractFilePath(report), ignored);
    const std::string from = TempFolder + WideToUTF8(WideTrim(ImageName));
    const std::string to = ExtractFilePath(report) + WideToUTF8(WideTrim(ImageName));
    ImageWritten = CopyAlbumPicture() && CopyFileA(from.c_str(), to.c_str(), FALSE);
  }
  // ComputeTotals may have left the engine on the last file. Lines ahead of the first block show
  // the first file's values; lines after a block show those of the last file it loaded.
  if (Total > 0) LoadTagged(e.Files.Get(0));

  // The steps of the walk below: each line outside a block, each begin line and each
  // file of its block.
  int count = 0;
  for (int k = 0; k < source.Count(); ++k) {
    ++count;
    if (WideTrim(source.Get(k)) != kHtmlBegin) continue;
    count += e.Files.Count();
    while (++k < source.Count() && WideTrim(source.Get(k)) != kHtmlEnd) {
    }
  }
  int position = 0;
  const auto step = [&] {
    if (OnProgress) OnProgress(++position, count);
  };
  if (OnProgress) OnProgress(0, count);

  FLines.clear();
  const std::u16string generated = u"<p align=\"center\">Generated by <a href=\"" + UTF8ToWide(HomePage) +
      u"\" class=\"link_001\">" + UTF8ToWide(ProductName) + u"</a> / Date: " + UTF8ToWide(DateToStr(Date())) + u"</p>";
  int i = 0;
  while (i < source.Count()) {
    const std::u16string line = WideTrim(source.Get(i));
    if (line != kHtmlBegin) {
      const std::u16string r = ReplaceLine(line);
      // Only a line that is exactly "</body>" gets the generated line before it; "</BODY>" or
      // "</body></html>" does not.
      if (r == u"</body>") FLines.push_back(generated);
      FLines.push_back(r);
      ++i;
      step();
      continue;
    }
    // Numbering restarts with each block.
    Counter = 1;
    std::vector<std::u16string> block;
    // Collects the block with both markers, which the loop below skips, and leaves i behind the
    // end marker. Without an end marker the rest of the template belongs to the block.
    while (i < source.Count()) {
      block.push_back(WideTrim(source.Get(i++)));
      if (block.back() == kHtmlEnd) break;
    }
    step();
    for (int f = 0; f < e.Files.Count(); ++f) {
      LoadTagged(e.Files.Get(f));
      for (const auto& b : block)
        if (b != kHtmlBegin && b != kHtmlEnd) FLines.push_back(ReplaceLine(b));
      step();
    }
  }

  // The preview is saved in TempFolder, where CopyAlbumPicture put the picture, so the bare image
  // name in the page resolves.
  if (Mode == 0) {
    std::error_code ignored;
    std::filesystem::create_directories(TempFolder, ignored);
    const std::string preview = TempFolder + "album_preview.htm";
    Save(preview);
    if (FDialogs) FDialogs->HTMLPreview(UTF8ToWide(preview));
    return;
  }
  std::error_code ignored;
  std::filesystem::create_directories(ExtractFilePath(report), ignored);
  Save(report);
}

// The stored charset is set before Initialise, which picks the default only for an empty one. Run
// is not called here but left to the dialog; without Dialogs no report is written. The wizard's
// charset is stored afterwards whatever the dialog's outcome.
void TAudioFile::ExportHTML() {
  if (Files.Count() == 0) return;
  THTMLWizard wizard(Files, Dialogs);
  if (!Trim(HTMLCharset).empty()) wizard.Charset = HTMLCharset;
  wizard.Initialise();
  if (Dialogs) Dialogs->HTMLWizard(wizard);
  HTMLCharset = wizard.Charset;
}
