// Picture and lyrics extraction checked against mutagen's bytes, and the lyrics tools.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/QUMA.h"
#include "engine/QUMA_LYRICS.h"
#include "platform/gui/WinUser.h"
#include "tests/engine/EngineFixtures.h"

using namespace enginetest;
using testsupport::ReadAll;
using testsupport::TempDir;
using testsupport::WriteAll;
namespace fs = std::filesystem;

namespace {

// Answers the engine's dialogs from preset values; ok = false plays the user's Cancel.
// ChooseFolder fills in the folder even then, so the caller has to heed the result. LyricsViewer
// copies the model before it edits the text, so shown holds what the viewer was given.
struct FolderAndLyrics : TEngineDialogs {
  std::u16string folder;
  bool ok = true;
  TLyricsViewerModel shown;
  std::u16string edited;
  bool ChooseFolder(std::u16string& f) override {
    f = folder;
    return ok;
  }
  bool LyricsViewer(TLyricsViewerModel& m) override {
    shown = m;
    if (ok) m.Text = edited;
    return ok;
  }
};

// An MP3 whose tag has the given title, album, year, track 3, lyrics and a JPEG picture.
std::string Prepared(TAudioFile& engine, const TempDir& dir, const std::string& name, const std::u16string& title,
                     const std::u16string& album, const std::u16string& year) {
  const std::string file = CopyOf("mp3v2", dir, name);
  const std::string jpeg = dir.file(name + "_cover.jpg");
  Must("ffmpeg -v error -y -f lavfi -i color=c=red:s=8x8 -frames:v 1 " + Quote(jpeg));
  engine.SetTagMode(2);
  engine.FileName = W(file);
  engine.FormatKind = engine.GetFormatKind();
  EXPECT_TRUE(engine.LoadFile());
  engine.Tag.Title = title;
  engine.Tag.Album = album;
  engine.Tag.Year = year;
  engine.Tag.Track = "3";
  // Mixes the three line breaks (CR, LF, CRLF), so the exported text shows whether they are made
  // alike.
  engine.Tag.Lyrics = u"one\rtwo\nthree\r\nfour";
  engine.SetImageFile(jpeg);
  // A save writes the fields selected here, so all are chosen to get the lyrics and picture into
  // the file.
  engine.SelectAllFields(engine.Fields);
  EXPECT_TRUE(engine.SaveFile());
  return file;
}

}  // namespace

TEST(Extract, PicturesAndLyricsByMode) {
  REQUIRE_ENGINE_TOOLS();
  TempDir dir;
  TAudioFile engine;
  FolderAndLyrics dialogs;
  engine.Dialogs = &dialogs;
  const std::string a = Prepared(engine, dir, "a", u"Intro", u"Live/Dead", u"1999");
  // The title has characters that must not reach a file name: "Wh:at?" becomes "What" below. The
  // empty album and year lead to the fallback name.
  const std::string b = Prepared(engine, dir, "b", u"Wh:at?", u"", u"");
  engine.Files.Add(W(a));
  engine.Files.Add(W(b));
  // Pads the track number in the names: "3" becomes "03".
  engine.FormatTrackLen = 2;
  // Read from the first file but compared with the second's exports as well, since the same ffmpeg
  // command makes both covers.
  const std::string picture = Dump("mp3v2", a).at("picture");
  ASSERT_EQ(picture.substr(0, 2), "\xFF\xD8");

  // The first argument picks the place (1 a chosen folder, 2 beside the files, 3 the Images
  // folder), the second the name (1 year and album, 2 track and title).
  engine.ExtractImages(2, 2);
  EXPECT_EQ(ReadAll(dir.file("03 Intro.jpg")), picture);
  EXPECT_EQ(ReadAll(dir.file("03 What.jpg")), picture);
  // Album names: a "/" in the album is dropped, no year and album is "Untitled".
  engine.ExtractImages(3, 1);
  EXPECT_EQ(ReadAll(dir.file("Images/1999 LiveDead.jpg")), picture);
  EXPECT_EQ(ReadAll(dir.file("Images/Untitled.jpg")), picture);
  // With year and album both empty, a name built without the fallback would be the bare extension.
  EXPECT_FALSE(fs::exists(dir.file("Images/.jpg")));
  // Mode 1 asks once for the folder; a cancelled chooser writes nothing.
  dialogs.folder = W(dir.file("chosen"));
  dialogs.ok = false;
  engine.ExtractImages(1, 2);
  EXPECT_FALSE(fs::exists(dir.file("chosen")));
  dialogs.ok = true;
  // The folder does not exist until now; the extraction has to create it.
  engine.ExtractImages(1, 2);
  EXPECT_EQ(ReadAll(dir.file("chosen/03 Intro.jpg")), picture);

  engine.ExtractLyrics(3);
  // Each line break comes out as CRLF, and the last line gets one too, though the tag's text ends
  // without it.
  EXPECT_EQ(ReadAll(dir.file("Lyrics/03 - Intro.txt")), "one\r\ntwo\r\nthree\r\nfour\r\n");
  EXPECT_TRUE(fs::exists(dir.file("Lyrics/03 - What.txt")));
  engine.ExtractLyrics(2);
  EXPECT_TRUE(fs::exists(dir.file("03 - Intro.txt")));
  EXPECT_TRUE(engine.Failures.empty());

  // A file without lyrics or picture is skipped.
  engine.Files.Clear();
  const std::string plain = CopyOf("mp3v2", dir, "plain");
  engine.FileName = W(plain);
  ASSERT_TRUE(engine.RemoveTag());
  engine.Files.Add(W(plain));
  // Counts the entries directly in the folder. Mode 2 writes beside the file, so even an empty
  // text or picture file would raise the number.
  const auto before = std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator());
  engine.ExtractLyrics(2);
  engine.ExtractImages(2, 1);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), before);
}

TEST(Extract, LyricsTools) {
  TempDir dir;
  TLyricsTools tools;
  FolderAndLyrics dialogs;
  tools.Dialogs = &dialogs;
  // The extension is matched in any case and taken from the file name alone: the ".txt" in
  // "/a.txt/b" belongs to a folder.
  for (const auto& [name, yes] : std::vector<std::pair<std::u16string, bool>>{
           {u"LYRICS.TXT", true}, {u"song.Rtf", true}, {u"song.doc", false}, {u"/a.txt/b", false}})
    EXPECT_EQ(tools.IsLyricsFile(name), yes) << WideToUTF8(name);

  dialogs.edited = u"new words";
  // The viewer gets the text without its outer blanks and line breaks, and the accepted edit is
  // the result.
  EXPECT_EQ(tools.EditLyricsText(u"  \told words\r\n "), u"new words");
  EXPECT_EQ(dialogs.shown.Text, u"old words");
  EXPECT_TRUE(tools.Changed);

  // The length is given because the text holds zero bytes, which would end a plain literal early.
  // FF FE marks UTF-16 little-endian, so the six bytes read as "hi".
  WriteAll(dir.file("w.txt"), std::string("\xFF\xFEh\0i\0", 6));
  EXPECT_EQ(tools.EditLyricsFile(W(dir.file("w.txt"))), u"new words");
  EXPECT_EQ(dialogs.shown.Text, u"hi");
  WriteAll(dir.file("r.rtf"), "{\\rtf1 hi}");
  tools.EditLyricsFile(W(dir.file("r.rtf")));
  // An .rtf file reaches the viewer as its source in RichText, not as converted text.
  EXPECT_EQ(dialogs.shown.RichText, "{\\rtf1 hi}");

  std::u16string box;
  // Catches the message box so the test does not wait for a click. The lambda refers to the local
  // box, so the old answerer is put back before the test ends.
  auto old = SetMessageBoxAnswerer([&](HWND, const std::u16string& text, const std::u16string&, UINT) {
    box = text;
    return IDOK;
  });
  dialogs.ok = false;
  EXPECT_EQ(tools.EditLyricsFile(W(dir.file("missing.txt"))), u"");
  SetMessageBoxAnswerer(old);
  EXPECT_EQ(box, u"Load Lyrics from file ERROR!\r" + W(dir.file("missing.txt")));
  EXPECT_EQ(dialogs.shown.Text, u"");
  // Changed was true after the first edit, so a cancelled call has to reset it.
  EXPECT_FALSE(tools.Changed);
}
