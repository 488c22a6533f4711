// The full tag-field editor as its callers drive it: the field mask as a table of boxes,
// flags and colours, every field through SetTagFull and GetTagFull (rich text read back as
// unrtf reads it), the track and day numbers, keys through the window system, the geometry
// file, pictures made by PIL through the Load, Save and Clear buttons, the comment's
// exchange file, and the six pages' look.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "shared/form_TagFull_Editor.h"
#include "platform/core/Process.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/WinUser.h"
#include "platform/gui/WindowDriver.h"
#include "tags/Unicode.h"
#include "tests/platform/gui/Golden.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// The plain text unrtf reads from an RTF file, its header lines dropped.
std::string UnrtfText(const std::string& RtfFile) {
  std::string out;
  testsupport::Run("unrtf --nopict --text '" + RtfFile + "' 2>/dev/null", &out);
  const std::size_t body = out.find("-----------------\n");
  return body == std::string::npos ? out : out.substr(body + 18);
}

// unrtf ends every paragraph with LF; the editor's plain text breaks lines with CR LF.
std::string WithCRLF(const std::string& Text) {
  std::string out;
  for (char c : Text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

std::string TrimBreaks(std::string S) {
  while (!S.empty() && (S.back() == '\n' || S.back() == '\r')) S.pop_back();
  return S;
}

// A picture drawn by PIL: Width × Height in one colour, in the format of the extension.
void MakePicture(const std::string& Path, int Width, int Height) {
  ASSERT_EQ(
      testsupport::Run("/usr/bin/python3 -c 'import sys; from PIL import Image; "
                       "Image.new(\"RGB\", (int(sys.argv[2]), int(sys.argv[3])), (200, 40, 30)).save(sys.argv[1])' '" +
                       Path + "' " + std::to_string(Width) + " " + std::to_string(Height)),
      0);
}

// What PIL reads from a picture file: "FORMAT WxH".
std::string PictureInfo(const std::string& Path) {
  std::string out;
  testsupport::Run(
      "/usr/bin/python3 -c 'import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
      "print(im.format, \"%dx%d\" % im.size, end=\"\")' '" +
          Path + "' 2>&1",
      &out);
  return out;
}

// The month list's chosen entry.
std::u16string MonthShown(TFormTagFull_Editor& E) {
  const int i = E.edmonth->ItemIndex();
  return i < 0 ? u"(none)" : E.edmonth->Items()->Strings(i);
}

class TagFullEditor : public ::testing::Test {
protected:
  void SetUp() override {
    SetProgramDataFolder(dir.path().string());
    editor = std::make_unique<TFormTagFull_Editor>(nullptr);
  }
  void TearDown() override {
    editor.reset();
    SetDialogAnswerer({});
    windriver::Pump();
    SetProgramDataFolder("");
  }
  void ShowEditor() {
    editor->Show();
    windriver::Pump();
  }
  // Answers the next file dialog with Name typed in its name box and OK.
  void AnswerFileDialog(const std::string& Name) {
    SetDialogAnswerer([Name](TCustomForm& d) {
      auto& f = dynamic_cast<dialogs::TFileDialogForm&>(d);
      f.NameEdit->SetText(Name);
      windriver::Click(f.OkButton->Handle(), POINT{10, 10});
      windriver::Pump();
      return d.ModalResult();
    });
  }
  testsupport::TempDir dir;
  std::unique_ptr<TFormTagFull_Editor> editor;
};

TEST_F(TagFullEditor, FieldMaskEnablesAndColoursEachBoxByItsFlag) {
  TFormTagFull_Editor& e = *editor;
  const std::vector<std::pair<TWinControl*, int>> table = {
      {e.edArtist, 1},    {e.edAlbum, 0},    {e.edTrack, 23},    {e.edTitle, 22},    {e.edYear, 24},
      {e.edGenre, 9},     {e.edBPM, 3},      {e.edComposer, 5},  {e.edConductor, 6}, {e.edBand, 2},
      {e.edLyricist, 13}, {e.edMood, 15},    {e.edOrArtist, 17}, {e.edOrAlbum, 16},  {e.edOrLyricist, 18},
      {e.edRecDate, 19},  {e.edRemixed, 20}, {e.edSubtitle, 21}, {e.edCopyright, 7}, {e.mComment, 4},
      {e.mLyrics, 14},    {e.btLoad, 10},    {e.btSave, 10},     {e.btClear, 10},    {e.edLink, 12}};
  for (int flag = 0; flag < TagFieldCount; ++flag) {
    SCOPED_TRACE("flag " + std::to_string(flag));
    TTagFieldMask mask;
    mask[flag] = true;
    e.SetFieldMask(mask);
    for (auto [box, boxFlag] : table) {
      SCOPED_TRACE(box->Name());
      EXPECT_EQ(box->Enabled(), boxFlag == flag);
      if (dynamic_cast<TButton*>(box)) continue;  // buttons keep their face colour
      EXPECT_EQ(box->Color(), boxFlag == flag ? TColor(0xFFFFFF) : TColor(0xFED7CD));
    }
  }
  // The catalogue boxes: disabled, emptied, month "<no>", day "0", whatever they held.
  TDialogDatabaseFields fields;
  fields.DayEnabled = fields.MonthEnabled = fields.TitleCommentEnabled = true;
  fields.ArtTitleEnabled = fields.LinkTitleEnabled = fields.TitleLyricsEnabled = true;
  fields.Values = {14, 3, u"c", u"a", u"l", u"y"};
  e.SetDialogFields(fields);
  for (TWinControl* box : {static_cast<TWinControl*>(e.edDay), static_cast<TWinControl*>(e.edmonth),
                           static_cast<TWinControl*>(e.edTitleComment), static_cast<TWinControl*>(e.edArtTitle),
                           static_cast<TWinControl*>(e.edLinkTitle), static_cast<TWinControl*>(e.edTitleLyrics)}) {
    EXPECT_TRUE(box->Enabled()) << box->Name();
    EXPECT_EQ(box->Color(), TColor(0xFFFFFF)) << box->Name();
  }
  EXPECT_EQ(MonthShown(e), u"Mar");
  EXPECT_EQ(e.edDay->Text(), u"14");
  e.SetFieldMask(TTagFieldMask::SelectAll());
  for (TWinControl* box : {static_cast<TWinControl*>(e.edDay), static_cast<TWinControl*>(e.edmonth),
                           static_cast<TWinControl*>(e.edTitleComment), static_cast<TWinControl*>(e.edArtTitle),
                           static_cast<TWinControl*>(e.edLinkTitle), static_cast<TWinControl*>(e.edTitleLyrics)}) {
    EXPECT_FALSE(box->Enabled()) << box->Name();
    EXPECT_EQ(box->Color(), TColor(0xFED7CD)) << box->Name();
  }
  EXPECT_EQ(e.edDay->Text(), u"0");
  EXPECT_EQ(e.edmonth->ItemIndex(), 0);
  EXPECT_EQ(MonthShown(e), u"<no>");
  EXPECT_EQ(e.edTitleComment->Text(), u"");
  EXPECT_FALSE(e.edMood->Enabled());  // select-all leaves mood out
}

TEST_F(TagFullEditor, DialogFieldsRoundTripAndDayNumbers) {
  TFormTagFull_Editor& e = *editor;
  TDialogDatabaseFields in;
  in.DayEnabled = in.MonthEnabled = true;
  in.Values = {28, 12, u"Заметка", u"Обложка", u"Ссылка", u"Текст"};
  e.SetFieldMask({});
  e.SetDialogFields(in);
  TDialogDatabaseFields out;
  out.DayEnabled = out.TitleLyricsEnabled = true;  // zero-filled by the call
  e.GetDialogFields(out);
  EXPECT_FALSE(out.DayEnabled || out.MonthEnabled || out.TitleCommentEnabled || out.ArtTitleEnabled ||
               out.LinkTitleEnabled || out.TitleLyricsEnabled);
  EXPECT_EQ(out.Values.Day, 28);
  EXPECT_EQ(out.Values.Month, 12);
  EXPECT_EQ(MonthShown(e), u"Dec");
  EXPECT_EQ(out.Values.TitleComment, u"Заметка");
  EXPECT_EQ(out.Values.ArtTitle, u"Обложка");
  EXPECT_EQ(out.Values.LinkTitle, u"Ссылка");
  EXPECT_EQ(out.Values.TitleLyrics, u"Текст");
  for (auto [text, day] : std::vector<std::pair<std::u16string, int>>{{u"<no>", 0}, {u"7", 7}, {u"x7", 0}, {u"", 0}}) {
    e.edDay->SetText(text);
    e.GetDialogFields(out);
    EXPECT_EQ(out.Values.Day, day) << WideToUTF8(text);
  }
}

TEST_F(TagFullEditor, EveryFieldRoundTripsWithRichCommentAsUnrtfReadsIt) {
  REQUIRE_TOOL("unrtf");
  TTagFull in;
  in.Artist = u"Ария";
  in.Album = u"Герой асфальта";
  in.Track = "3/12";
  in.TrackNum = 99;  // recomputed from the track text
  in.Title = u"Улица роз";
  in.Year = u"1987";
  in.Genre = "Heavy Metal";
  in.BPM = 140;
  in.Composer = u"Composer";
  in.Conductor = u"Conductor";
  in.Band = u"Band";
  in.Lyricist = u"Lyricist";
  in.Mood = u"Mood";
  in.OrArtist = u"OrArtist";
  in.OrAlbum = u"OrAlbum";
  in.OrLyricist = u"OrLyricist";
  in.RecDate = u"1987-05-01";
  in.Remixed = u"Remixed";
  in.Subtitle = u"Subtitle";
  in.Copyright = u"(c) 1987";
  in.Link = u"http://example.invalid/a";
  in.Lyrics = u"Line one\r\nСтрока два";
  in.ExistsLyrics = true;
  in.Language = "rus";  // not shown: must come back untouched
  in.TagVersion = "ID3v2.3";
  const std::string rtf =
      "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}{\\b Bold words} and plain\\par Second {\\i line}\\par}";
  in.Comment = UTF8ToWide(rtf);
  editor->SetFieldMask(TTagFieldMask::SelectAll());
  editor->SetTagFull(in);
  // The comment shows formatted: its text without the markup.
  EXPECT_EQ(editor->mComment->Lines()->Strings(0), "Bold words and plain");
  TTagFull out = in;
  editor->GetTagFull(out);
  testsupport::WriteAll(dir.file("c.rtf"), rtf);
  const std::string oracle = UnrtfText(dir.file("c.rtf"));
  ASSERT_NE(oracle.find("Bold words and plain"), std::string::npos) << oracle;
  EXPECT_EQ(TrimBreaks(WideToUTF8(out.Comment)), TrimBreaks(WithCRLF(oracle)));
  TTagFull expected = in;
  expected.TrackNum = 3;
  expected.Comment = out.Comment;
  EXPECT_EQ(out, expected);
  // Rich lyrics come in as their plain text.
  in.Lyrics = UTF8ToWide(rtf);
  editor->SetTagFull(in);
  editor->GetTagFull(out);
  EXPECT_EQ(TrimBreaks(WideToUTF8(out.Lyrics)), TrimBreaks(WithCRLF(oracle)));
  // Plain text is not rich text and stays as it is.
  EXPECT_EQ(editor->RichToPlain(u"{not rich} \\par Ω"), u"{not rich} \\par Ω");
}

TEST_F(TagFullEditor, TrackBpmAndLyricsRules) {
  struct Case {
    std::u16string Track;
    int TrackNum;
    std::string Stored;
  };
  for (const Case& c : std::vector<Case>{{u"7/12", 7, "7/12"},
                                         {u"A7", 0, "A7"},
                                         {u"12", 12, "12"},
                                         {u"", 0, ""},
                                         {u"1234567890123456", 0, "123456789012"},
                                         {u"5/ЖЖЖЖЖЖЖЖЖЖЖЖ", 5, "5/ЖЖЖЖЖ"}}) {
    SCOPED_TRACE(WideToUTF8(c.Track));
    editor->edTrack->SetText(c.Track);
    TTagFull out;
    editor->GetTagFull(out);
    EXPECT_EQ(out.TrackNum, c.TrackNum);
    EXPECT_EQ(out.Track.str(), c.Stored);
  }
  for (auto [bpm, value] : std::vector<std::pair<std::u16string, int>>{{u"120", 120}, {u"fast", 0}, {u"90/2", 90}}) {
    editor->edBPM->SetText(bpm);
    TTagFull out;
    editor->GetTagFull(out);
    EXPECT_EQ(out.BPM, value);
  }
  // Lyrics of blanks only: empty, and the flag cleared.
  TTagFull out;
  out.Lyrics = u"old";
  out.ExistsLyrics = true;
  editor->mLyrics->SetText(u"  \r\n\t ");
  editor->GetTagFull(out);
  EXPECT_EQ(out.Lyrics, u"");
  EXPECT_FALSE(out.ExistsLyrics);
}

TEST_F(TagFullEditor, PagesTitleAndKeys) {
  editor->SetTitle("Edit: Album");
  EXPECT_EQ(editor->Caption(), "Edit: Album");
  EXPECT_EQ(editor->LBNAME->Caption(), "Edit: Album");
  ShowEditor();
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(WideToUTF8(editor->Tabs[i]->Caption()),
              std::string(std::vector<const char*>{"Common (1)", "Advanced (2)", "Comment (3)", "Lyrics (4)", "Art (5)",
                                                   "Web (6)"}[i]));
  }
  editor->edTitle->SetFocus();
  windriver::Pump();
  for (int i : {3, 5, 0, 4, 1, 2}) {
    windriver::PressKey(editor->ActiveControl() ? editor->ActiveControl()->Handle() : editor->Handle(), '1' + i,
                        MK_CONTROL);
    windriver::Pump();
    EXPECT_EQ(editor->GetActivePage(), i);
  }
  // The shortcut is not also typed: neither in a combo box's field nor in the lyrics box,
  // whether it keeps the page or changes it.
  for (const auto& [field, fieldPage] : {std::pair<TWinControl*, int>{editor->edTitle, 0}, {editor->mLyrics, 3}}) {
    TWinControl* box = field;
    const int page = fieldPage;
    SCOPED_TRACE(box->Name());
    editor->SetActivePage(page);
    windriver::Pump();
    box->SetFocus();
    windriver::Pump();
    const auto text = [&] { return box == editor->mLyrics ? editor->mLyrics->Text() : editor->edTitle->Text(); };
    windriver::Type(GetFocus(), u"T 1");
    windriver::Pump();
    ASSERT_EQ(text(), u"T 1");
    for (int digit : {page, page == 0 ? 2 : 0}) {
      // As the X server sends it: the key with its digit as text.
      const UINT key = '1' + digit;
      windriver::KeyDown(GetFocus(), key, MK_CONTROL, std::u16string(1, static_cast<char16_t>(key)));
      windriver::KeyUp(GetFocus(), key, MK_CONTROL);
      windriver::Pump();
      EXPECT_EQ(editor->GetActivePage(), digit);
    }
    EXPECT_EQ(text(), u"T 1");
    box == editor->mLyrics ? editor->mLyrics->SetText(u"") : editor->edTitle->SetText(u"");
  }
  editor->SetActivePage(2);
  // A larger index leaves the page; a negative one cannot be selected and gives page 0.
  editor->SetActivePage(6);
  EXPECT_EQ(editor->GetActivePage(), 2);
  editor->SetActivePage(-1);
  EXPECT_EQ(editor->GetActivePage(), 0);

  // Enter in the comment and lyrics boxes is a line break; in the title box it is OK.
  for (TWinControl* box : {static_cast<TWinControl*>(editor->mComment), static_cast<TWinControl*>(editor->mLyrics)}) {
    SCOPED_TRACE(box->Name());
    editor->SetActivePage(box == editor->mComment ? 2 : 3);
    windriver::Pump();
    box->SetFocus();
    windriver::Pump();
    windriver::Type(box->Handle(), u"ab");
    windriver::PressKey(box->Handle(), VK_RETURN);
    windriver::Type(box->Handle(), u"cd");
    windriver::Pump();
    EXPECT_EQ(editor->ModalResult(), mrNone);
    // The rich edit's window breaks lines with CR alone; its lines are what callers read.
    if (box == editor->mComment) EXPECT_EQ(editor->mComment->Lines()->Text(), "ab\r\ncd\r\n");
    else EXPECT_EQ(editor->mLyrics->Text(), u"ab\r\ncd");
  }
  editor->SetActivePage(0);
  windriver::Pump();
  editor->edTitle->SetFocus();
  windriver::Pump();
  windriver::PressKey(editor->edTitle->Handle(), VK_RETURN);
  windriver::Pump();
  EXPECT_EQ(editor->ModalResult(), mrOk);
  editor->SetModalResult(mrNone);
  windriver::PressKey(editor->edTitle->Handle(), VK_ESCAPE);
  windriver::Pump();
  EXPECT_EQ(editor->ModalResult(), mrCancel);
}

TEST_F(TagFullEditor, GeometryWrittenOnDestructionAndReadOnFirstShow) {
  const std::string file = dir.file("Setup/TagFields/Default.set");
  EXPECT_TRUE(fs::is_directory(dir.path() / "Setup/TagFields"));  // made at creation
  EXPECT_EQ(TFormTagFull_Editor::GeometryFileName(), file);
  ShowEditor();
  editor->SetBounds(40, 30, 500, 450);
  editor.reset();
  EXPECT_EQ(testsupport::ReadAll(file), "01:30\r\n02:40\r\n03:450\r\n04:500\r\n");

  // A height line of letters keeps the designed height; the others apply; unknown keys are ignored.
  testsupport::WriteAll(file, "01:50\r\n02:60\r\n03:abc\r\n04:520\r\n09:1\r\n");
  editor = std::make_unique<TFormTagFull_Editor>(nullptr);
  const int designedHeight = editor->Height();
  ShowEditor();
  EXPECT_EQ(editor->Top(), 50);
  EXPECT_EQ(editor->Left(), 60);
  EXPECT_EQ(editor->Width(), 520);
  EXPECT_EQ(editor->Height(), designedHeight);
  // Only the first show reads the file.
  editor->Hide();
  editor->SetBounds(10, 10, 480, 430);
  ShowEditor();
  EXPECT_EQ(editor->Left(), 10);
}

TEST_F(TagFullEditor, PicturesLoadSaveAndClear) {
  REQUIRE_TOOL("python3");
  const std::string png = dir.file("cover.png"), jpeg = dir.file("back.jpg");
  MakePicture(png, 40, 30);
  MakePicture(jpeg, 64, 48);
  editor->SetFieldMask(TTagFieldMask::SelectAll());
  // A record naming a picture file shows it; the art title takes its name.
  TTagFull tag;
  tag.ExistsArt = true;
  tag.Image = png;
  editor->SetTagFull(tag);
  EXPECT_TRUE(editor->HasPicture());
  EXPECT_EQ(editor->IMG->Picture()->Width(), 40);
  EXPECT_EQ(editor->edArtTitle->Text(), u"cover.png");
  // Picture bytes from a tag (no file name) are not a picture file.
  tag.Image = std::string("\xFF\xD8\xFF\xE0", 4);
  editor->SetTagFull(tag);
  EXPECT_FALSE(editor->HasPicture());
  TTagFull out = tag;
  editor->GetTagFull(out);
  EXPECT_EQ(out.Image, tag.Image);  // untouched, kept
  EXPECT_TRUE(out.ExistsArt);

  ShowEditor();
  editor->SetActivePage(4);
  windriver::Pump();
  AnswerFileDialog(jpeg);
  windriver::Click(editor->btLoad->Handle(), POINT{10, 10});
  windriver::Pump();
  EXPECT_EQ(editor->PictureFile(), jpeg);
  EXPECT_EQ(editor->IMG->Picture()->Width(), 64);
  editor->GetTagFull(out);
  EXPECT_EQ(out.Image, jpeg);

  // Save: the shown picture to the chosen file, which PIL reads.
  AnswerFileDialog(dir.file("saved.jpg"));
  windriver::Click(editor->btSave->Handle(), POINT{10, 10});
  windriver::Pump();
  EXPECT_EQ(PictureInfo(dir.file("saved.jpg")), "JPEG 64x48");
  editor->SetPicture(png, u"Front");
  EXPECT_EQ(editor->edArtTitle->Text(), u"Front");
  AnswerFileDialog(dir.file("saved.png"));
  windriver::Click(editor->btSave->Handle(), POINT{10, 10});
  windriver::Pump();
  EXPECT_EQ(PictureInfo(dir.file("saved.png")), "PNG 40x30");

  // Clear: the picture goes from the record too.
  windriver::Click(editor->btClear->Handle(), POINT{10, 10});
  windriver::Pump();
  EXPECT_FALSE(editor->HasPicture());
  EXPECT_EQ(editor->IMG->Picture()->Graphic(), nullptr);
  EXPECT_EQ(editor->edArtTitle->Text(), u"");
  out.Image = png;
  out.ExistsArt = true;
  editor->GetTagFull(out);
  EXPECT_EQ(out.Image, "");
  EXPECT_FALSE(out.ExistsArt);
  // A picture loaded after Clear is the one the record gets.
  AnswerFileDialog(png);
  windriver::Click(editor->btLoad->Handle(), POINT{10, 10});
  windriver::Pump();
  out.ExistsArt = true;
  editor->GetTagFull(out);
  EXPECT_EQ(out.Image, png);
  // A file that is no picture: the name is taken, nothing is shown, nothing raises.
  testsupport::WriteAll(dir.file("broken.png"), "not a picture");
  editor->SetPicture(dir.file("broken.png"), u"");
  EXPECT_FALSE(editor->LoadPicture());
}

TEST_F(TagFullEditor, CommentExchangeFileReadsBackAndUnrtfReadsIt) {
  REQUIRE_TOOL("unrtf");
  REQUIRE_TOOL("pandoc");
  std::string rtf;
  testsupport::WriteAll(dir.file("c.md"), "**Strong** opening\n\nSecond *paragraph* here\n");
  ASSERT_EQ(testsupport::Run("pandoc -s -f markdown -t rtf '" + dir.file("c.md") + "'", &rtf), 0);
  const std::string exchange = dir.file("Temp/temprtf.dat");
  fs::create_directories(dir.path() / "Temp");
  testsupport::WriteAll(exchange, rtf);
  editor->mComment->Lines()->LoadFromFile(exchange);
  std::u16string lines;
  editor->GetCommentText(lines);
  EXPECT_EQ(lines, u"Strong opening\r\nSecond paragraph here\r\n");
  fs::remove(exchange);
  editor->mComment->Lines()->SaveToFile(exchange);
  const std::string saved = testsupport::ReadAll(exchange);
  EXPECT_EQ(saved.rfind("{\\rtf", 0), 0u) << saved;
  EXPECT_EQ(TrimBreaks(UnrtfText(exchange)), "Strong opening\nSecond paragraph here");
  editor->mComment->Clear();
  editor->mComment->Lines()->LoadFromFile(exchange);
  editor->GetCommentText(lines);
  EXPECT_EQ(lines, u"Strong opening\r\nSecond paragraph here\r\n");
  // Plain text in the exchange file goes in as it is.
  testsupport::WriteAll(exchange, "просто текст\r\n");
  editor->mComment->Lines()->LoadFromFile(exchange);
  editor->GetCommentText(lines);
  EXPECT_EQ(lines, u"просто текст\r\n");
  EXPECT_TRUE(editor->mComment->Lines()->StreamMode.Contains(smUnicode));
}

TEST_F(TagFullEditor, LookOfTheSixPages) {
  REQUIRE_TOOL("python3");
  const std::string png = dir.file("cover.png");
  MakePicture(png, 120, 120);
  TTagFull tag;
  tag.Artist = u"Кино";
  tag.Album = u"Группа крови";
  tag.Track = "1/11";
  tag.Title = u"Группа крови";
  tag.Year = u"1988";
  tag.Genre = "Rock";
  tag.BPM = 132;
  tag.Composer = u"Виктор Цой";
  tag.Lyricist = u"Виктор Цой";
  tag.Mood = u"Bright";
  tag.Comment = u"{\\rtf1\\ansi{\\b Studio} album, {\\i 1988}.\\par Recorded in Leningrad.\\par}";
  tag.Lyrics = u"Тёплое место, но улицы ждут\r\nОтпечатков наших ног";
  tag.ExistsLyrics = true;
  tag.Link = u"http://example.invalid/kino";
  tag.ExistsArt = true;
  tag.Image = png;
  TTagFieldMask mask = TTagFieldMask::SelectAll();
  mask[tfMood] = true;
  mask[tfCopyright] = false;  // one disabled box on the advanced page
  editor->SetFieldMask(mask);
  TDialogDatabaseFields fields;
  fields.DayEnabled = fields.MonthEnabled = fields.TitleCommentEnabled = true;
  fields.TitleLyricsEnabled = fields.LinkTitleEnabled = fields.ArtTitleEnabled = true;
  fields.Values = {5, 1, u"Review", u"", u"Home page", u"Words"};
  editor->SetDialogFields(fields);
  editor->SetTagFull(tag);
  editor->SetTitle("Edit: Track");
  editor->SetBounds(100, 100, 486, 458);
  ShowEditor();
  static constexpr const char* names[6] = {"tagfull_common", "tagfull_advanced", "tagfull_comment",
                                           "tagfull_lyrics", "tagfull_art",      "tagfull_web"};
  for (int i = 0; i < 6; ++i) {
    editor->SetActivePage(i);
    windriver::Pump();
    HBITMAP shot = windriver::Capture(editor->Handle());
    EXPECT_TRUE(goldens::Matches(shot, names[i], 64, 300)) << names[i];
    DeleteObject(shot);
  }
}

}  // namespace
