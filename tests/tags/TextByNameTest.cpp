// The tag classes' text by frame identifier, item key or attribute name, against files
// mutagen made and read back: a name the class keeps a member for reaches that member,
// any other reaches the file's own frame, item or attribute, which keeps its bytes until
// it is given a new text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tags/QUMA_APE2.h"
#include "tags/QUMA_ID3v2.h"
#include "tags/QUMA_ID3v2_Internal.h"
#include "tags/QUMA_WMA.h"
#include "tags/Unicode.h"
#include "tests/platform/companion/CompanionFixtures.h"

using namespace fixtures;
using testsupport::ReadAll;
using testsupport::TempDir;

namespace {

// Runs a mutagen script on a file (sys.argv[1]); what it prints.
std::string Mutagen(const std::string& script, const std::string& file) {
  return Must(kPython + " -c " + Quote("import sys\n" + script) + " " + Quote(file));
}

std::string ID3FrameBody(const std::string& file, const std::string& id) {
  tags::id3::ParsedTag parsed;
  tags::id3::ParseTag(ReadAll(file), parsed);
  for (const auto& f : parsed.Frames)
    if (f.ID == id) return f.Body;
  return "<none>";
}

// Some bytes standing for audio behind or in front of a tag.
std::string AudioFile(const TempDir& dir, const std::string& name) {
  const std::string file = dir.file(name);
  testsupport::WriteAll(file, std::string(3000, '\x5A'));
  return file;
}

const std::string kAwkward =
    "Ow\xE2\x80\x99ner \xE2\x80\x94 \xE2\x82\xAC"
    "5";  // "Ow’ner — €5"

}  // namespace

TEST(TextByName, ID3v2FramesBesideTheMembers) {
  REQUIRE_MUTAGEN();
  TempDir dir;
  const std::string file = AudioFile(dir, "a.mp3");
  Mutagen(
      "from mutagen import id3\n"
      "t = id3.ID3()\n"
      "t.add(id3.TCOM(encoding=0, text='Comp'))\n"
      "t.add(id3.TORY(encoding=1, text='1987'))\n"
      "t.add(id3.TOWN(encoding=0, text='Owner'))\n"
      "t.add(id3.TBPM(encoding=0, text='128'))\n"
      "t.add(id3.TXXX(encoding=0, desc='Key', text='Value'))\n"
      "t.save(sys.argv[1], v2_version=3)\n",
      file);
  const std::string toryAsRead = ID3FrameBody(file, "TORY");
  ASSERT_EQ(toryAsRead.substr(0, 3), std::string("\x01\xFF\xFE", 3));

  TDID3v2 v2;
  ASSERT_TRUE(v2.LoadTag(file));
  // Members and frames alike; a frame of several texts has no one text to give.
  EXPECT_EQ(v2.GetText("TCOM"), "Comp");
  EXPECT_EQ(v2.GetText("TBPM"), "128");
  EXPECT_EQ(v2.GetText("TORY"), "1987");
  EXPECT_EQ(v2.GetText("TOWN"), "Owner");
  EXPECT_EQ(v2.GetText("TXXX"), "");
  EXPECT_EQ(v2.GetText("TPE1"), "");

  v2.SetText("TCOM", "New composer");
  EXPECT_EQ(v2.Composer, "New composer");
  v2.SetText("TBPM", "96");
  EXPECT_EQ(v2.BPM, 96);
  v2.SetText("TORY", "1987");  // the text it had: the UTF-16 frame stays as it was
  v2.SetText("TOWN", kAwkward);
  v2.SetText("TPUB", "Label");  // a frame the file does not have
  v2.SetText("TXXX", "ignored");
  ASSERT_TRUE(v2.SaveTag(file));

  EXPECT_EQ(ID3FrameBody(file, "TORY"), toryAsRead);
  EXPECT_EQ(ID3FrameBody(file, "TOWN")[0], '\x01');  // beyond ISO-8859-1: UTF-16
  EXPECT_EQ(Mutagen("from mutagen import id3\n"
                    "t = id3.ID3(sys.argv[1], translate=False)\n"
                    "for k in ('TCOM', 'TBPM', 'TORY', 'TOWN', 'TPUB'): print(k, t.getall(k)[0].text)\n"
                    "print(t.version, [f.text for f in t.getall('TXXX')])\n",
                    file),
            "TCOM ['New composer']\nTBPM ['96']\nTORY ['1987']\nTOWN ['" + kAwkward +
                "']\nTPUB ['Label']\n(2, 3, 0) [['Value']]\n");

  // An empty text removes a frame the class keeps no member for.
  ASSERT_TRUE(v2.LoadTag(file));
  v2.SetText("TOWN", "");
  v2.SetText("TBPM", "");
  EXPECT_EQ(v2.BPM, 0);
  ASSERT_TRUE(v2.SaveTag(file));
  EXPECT_EQ(ID3FrameBody(file, "TOWN"), "<none>");
  EXPECT_EQ(ID3FrameBody(file, "TBPM"), "<none>");
  EXPECT_EQ(ID3FrameBody(file, "TORY"), toryAsRead);
}

TEST(TextByName, APEv2ItemsBesideTheKnownKeys) {
  REQUIRE_MUTAGEN();
  TempDir dir;
  const std::string file = AudioFile(dir, "a.ape");
  Mutagen(
      "from mutagen.apev2 import APEv2, APEBinaryValue\n"
      "t = APEv2()\n"
      "t['Composer'] = 'Comp'\n"
      "t['ORIGINAL YEAR'] = '1987'\n"
      "t['Cover Art (Back)'] = APEBinaryValue(b'bin')\n"
      "t['Publisher2'] = 'Pub'\n"
      "t.save(sys.argv[1])\n",
      file);

  TDAPEv2 ape;
  ASSERT_TRUE(ape.LoadTag(file));
  EXPECT_EQ(ape.GetText("Composer"), u"Comp");
  // Keys are the same whatever their case; a binary item has no text.
  EXPECT_EQ(ape.GetText("Original Year"), u"1987");
  EXPECT_EQ(ape.GetText("Cover Art (Back)"), u"");
  EXPECT_EQ(ape.GetText("APIC"), u"");

  ape.SetText("Composer", u"Новый");
  EXPECT_EQ(ape.Fields[apeComposer], u"Новый");
  ape.SetText("Original Year", u"1988");
  ape.SetText("Original Artist", UTF8ToWide(kAwkward));  // a key the file does not have
  ape.SetText("Publisher2", u"");
  ape.SetText("Cover Art (Back)", u"");  // not a text: stays
  ASSERT_TRUE(ape.SaveTag(file));

  EXPECT_EQ(Mutagen("from mutagen.apev2 import APEv2\n"
                    "t = APEv2(sys.argv[1])\n"
                    "for k in sorted(t.keys()): print(k, t[k].kind, bytes(t[k].value) if t[k].kind else str(t[k]))\n",
                    file),
            "Composer 0 Новый\nCover Art (Back) 1 b'bin'\nORIGINAL YEAR 0 1988\nOriginal Artist 0 " + kAwkward + "\n");
}

TEST(TextByName, WMAAttributesBesideTheMembers) {
  REQUIRE_TOOL("ffmpeg");
  REQUIRE_MUTAGEN();
  TempDir dir;
  const std::string file = CopyOf("wma128", dir, "a.wma");
  TagAsf(file,
         {{"WM/Composer", "str", "Comp"},
          {"WM/OriginalReleaseYear", "str", "1987"},
          {"WM/Mood", "str", "Calm"},
          {"WM/Mood", "str", "Second"},
          {"WM/Publisher", "str", "Pub"}});

  TWMAFile wma;
  ASSERT_TRUE(wma.LoadTag(file));
  EXPECT_EQ(wma.GetText(u"wm/composer"), u"Comp");
  EXPECT_EQ(wma.GetText(u"WM/OriginalReleaseYear"), u"1987");
  EXPECT_EQ(wma.GetText(u"WM/Mood"), u"Calm");  // the first value of a name

  wma.SetText(u"WM/Composer", u"Новый");
  EXPECT_EQ(wma.Composer, u"Новый");
  wma.SetText(u"WM/OriginalReleaseYear", u"1988");
  wma.SetText(u"WM/Mood", u"Calm");  // as it was: both values stay
  wma.SetText(u"WM/Producer", UTF8ToWide(kAwkward));  // a name the file does not have
  wma.SetText(u"WM/Publisher", u"");
  ASSERT_TRUE(wma.SaveTag(file));

  const AsfDump after = DumpAsf(file);
  EXPECT_EQ(after.Named("WM/Composer"), (std::vector<AsfValue>{{"WM/Composer", "str", "Новый"}}));
  EXPECT_EQ(after.Named("WM/OriginalReleaseYear"), (std::vector<AsfValue>{{"WM/OriginalReleaseYear", "str", "1988"}}));
  EXPECT_EQ(after.Named("WM/Mood"), (std::vector<AsfValue>{{"WM/Mood", "str", "Calm"}, {"WM/Mood", "str", "Second"}}));
  EXPECT_EQ(after.Named("WM/Producer"), (std::vector<AsfValue>{{"WM/Producer", "str", kAwkward}}));
  EXPECT_TRUE(after.Named("WM/Publisher").empty());
}
