// APEv2 cross-checks with mutagen: its tags read here as it reads them, and our saves
// read back in it with the same items, the audio untouched.
#include <algorithm>
#include <gtest/gtest.h>

#include "tags/QUMA_APE2.h"
#include "tags/Unicode.h"
#include "tests/support/TestSupport.h"

using testsupport::DataDir;
using testsupport::ReadAll;
using testsupport::TempDir;
using testsupport::WriteAll;

namespace apev2_tools_test {
namespace {

const std::string kPython = "/usr/bin/python3";

std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string ApeTool(const std::string& command, const std::string& file) {
  std::string out;
  EXPECT_EQ(
      testsupport::Run(
          kPython + " " + Quote((DataDir() / "ape" / "apetool.py").string()) + " " + command + " " + Quote(file), &out),
      0);
  return out;
}

std::string Hex(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) out += {digits[c >> 4], digits[c & 15]};
  return out;
}

// What we read, in the form the mutagen script prints.
std::string Dump(const TDAPEv2& tag) {
  std::vector<std::string> lines;
  for (int row = 0; row < APE2_FIELD_COUNT; ++row) {
    if (row == apePicture) {
      if (!tag.Picture.empty()) lines.push_back(tag.KeyOf(row) + "\tbinary\t" + Hex(tag.Picture));
    } else if (!tag.Fields[row].empty()) {
      // Under the key as the file spelled it: "COMPOSER" is the composer.
      lines.push_back(tag.KeyOf(row) + "\ttext\t" + Hex(WideToUTF8(tag.Fields[row])));
    }
  }
  static const char* kinds[] = {"text", "binary", "external", "reserved"};
  for (int i = 0; i < tag.OtherItems.Count(); ++i)
    lines.push_back(tag.OtherItems[i].Key + "\t" + kinds[(tag.OtherItems[i].Flags >> 1) & 3] + "\t" +
                    Hex(tag.OtherItems[i].Value));
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

std::string AudioMD5(const std::string& file, bool decode) {
  std::string out;
  testsupport::Run(
      "ffmpeg -loglevel error -i " + Quote(file) + " -map 0:a " + (decode ? "" : "-c copy ") + "-f md5 - 2>/dev/null",
      &out);
  return out;
}

int CountOf(const std::string& haystack, const std::string& needle) {
  int n = 0;
  for (std::size_t p = haystack.find(needle); p != std::string::npos; p = haystack.find(needle, p + 1)) ++n;
  return n;
}

}  // namespace

TEST(APEv2Tools, MutagenTagsReadAndOurSavesReadBack) {
  for (const char* tool : {"ffmpeg", "mpcenc", "/usr/bin/python3"}) REQUIRE_TOOL(tool);
  ASSERT_EQ(testsupport::Run(kPython + " -c 'import mutagen.apev2'"), 0) << "mutagen for /usr/bin/python3";
  TempDir dir;
  std::string mp3 = dir.file("base.mp3"), wav = dir.file("base.wav"), mpc = dir.file("base.mpc");
  ASSERT_EQ(testsupport::Run("ffmpeg -loglevel error -f lavfi -i sine=frequency=440:duration=1 -ar 44100 " +
                             Quote(wav) + " && ffmpeg -loglevel error -i " + Quote(wav) +
                             " -c:a libmp3lame -b:a 64k -write_xing 0 -id3v2_version 0 " + Quote(mp3) +
                             " && mpcenc --silent " + Quote(wav) + " " + Quote(mpc) + " 2>/dev/null"),
            0);
  std::string id3v1 = "TAG" + std::string("ID3v1 title");
  id3v1.resize(127, '\0');
  id3v1 += '\x11';

  struct Kind {
    const char* name;
    std::string base;
    bool withID3v1;
    bool decode;  // hash the decoded audio rather than the packets
  };
  const Kind kinds[] = {
      {"MP3", mp3, false, false}, {"MP3 with ID3v1", mp3, true, false}, {"Musepack", mpc, false, true}};
  int n = 0;
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    std::string file = dir.file("f" + std::to_string(n++) + (k.decode ? ".mpc" : ".mp3"));
    std::string audio = ReadAll(k.base);
    WriteAll(file, audio);
    ApeTool("write", file);
    // mutagen's writer drops an ID3v1 tag, so it goes behind the APEv2 tag afterwards.
    if (k.withID3v1) WriteAll(file, ReadAll(file) + id3v1);
    std::string md5 = AudioMD5(file, k.decode);
    ASSERT_NE(md5, "");
    ASSERT_EQ(ReadAll(file).substr(0, audio.size()), audio);

    // Read here as mutagen reads it.
    std::string theirs = ApeTool("dump", file);
    ASSERT_NE(theirs.find("Cover Art (Front)\tbinary"), std::string::npos);
    TDAPEv2 tag;
    ASSERT_TRUE(tag.LoadTag(file));
    EXPECT_TRUE(tag.Exists);
    EXPECT_EQ(tag.ID3v1Exists, k.withID3v1);
    EXPECT_EQ(Dump(tag), theirs);
    EXPECT_EQ(tag.Fields[apeArtist], u"Исполнитель");
    EXPECT_EQ(tag.Fields[apeTitle], u"曲名のテスト \U0001F3B5");
    EXPECT_EQ(tag.Fields[apeComposer], u"Known key in capitals");

    // Saved twice with changes: mutagen reads what we read, items we did not touch
    // are the same bytes, and the audio and the ID3v1 tag are as they were.
    for (int i = 0; i < 2; ++i) {
      tag.Fields[apeTitle] = u"Новое название " + std::u16string(1, char16_t(u'A' + i));
      tag.Fields[apeLyrics] = u"歌詞\U00020B9F";
      tag.Fields[apeAlbum].clear();
      ASSERT_TRUE(tag.SaveTag(file));
      TDAPEv2 back;
      ASSERT_TRUE(back.LoadTag(file));
      EXPECT_EQ(Dump(back), Dump(tag));
      EXPECT_EQ(ApeTool("dump", file), Dump(tag));
      std::string bytes = ReadAll(file);
      EXPECT_EQ(bytes.substr(0, audio.size()), audio);
      EXPECT_EQ(CountOf(bytes, "APETAGEX"), 2);
      if (k.withID3v1) {
        EXPECT_EQ(bytes.substr(bytes.size() - 128), id3v1);
      }
      EXPECT_EQ(AudioMD5(file, k.decode), md5);
    }
    // The untouched items are still mutagen's, byte for byte.
    std::string after = ApeTool("dump", file);
    for (const char* key :
         {"Cover Art (Front)", "Performer", "ReplayGain_Track_Gain", "MixedCaseKey", "COMPOSER", "APIC"}) {
      auto line = [&](const std::string& dump) {
        std::size_t at = dump.find(std::string(key) + "\t");
        return at == std::string::npos ? std::string("<missing>") : dump.substr(at, dump.find('\n', at) - at);
      };
      EXPECT_EQ(line(after), line(theirs)) << key;
    }
    EXPECT_EQ(after.find("Album\t"), std::string::npos);

    // Removed: mutagen finds no tag, the ID3v1 tag stays.
    ASSERT_TRUE(tag.RemoveTag(file));
    EXPECT_EQ(ReadAll(file), audio + (k.withID3v1 ? id3v1 : ""));
    EXPECT_EQ(ApeTool("dump", file), "");
  }
}

}  // namespace apev2_tools_test
