// Cover pictures: payloads built from picture files, payloads of other taggers
// unpacked, and both checked against mutagen and eyeD3.
#include <filesystem>
#include <gtest/gtest.h>

#include "platform/core/Process.h"
#include "platform/rtl/Classes.h"
#include "tags/QUMA_APE2.h"
#include "tags/QUMA_ART.h"
#include "tags/QUMA_ID3v2.h"
#include "tags/Unicode.h"
#include "tests/support/TestSupport.h"

using testsupport::ReadAll;
using testsupport::TempDir;
using testsupport::WriteAll;
namespace fs = std::filesystem;

namespace imgart_test {
namespace {

const std::string kPython = "/usr/bin/python3";

// Taking the literal by array reference keeps its zero bytes, which a conversion from `const
// char*` would cut at the first one. N also counts the terminator the compiler adds, so N - 1
// drops it: B("\0") is a string of one zero byte, not an empty one.
template <std::size_t N>
std::string B(const char (&s)[N]) {
  return std::string(s, N - 1);
}

// Wraps a string for the shell in single quotes, where nothing but the quote itself is special. An
// apostrophe closes the quotes, adds an escaped one and opens them again: it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Only the leading signature matters to these tests, so this and the PNG data below are headers
// without a decodable image. The zero bytes inside also show whether a payload is cut at a
// terminator.
const std::string kJPEGData = B("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x00\x00\xFF\xD9");
const std::string kPNGData = B("\x89PNG\r\n\x1A\n\x00\x00\x00\x0DIHDR\x00\x00\x00\x01");

// A small picture made by ffmpeg; its bytes.
std::string MakePicture(const std::string& file, const char* colour) {
  // The extension of `file` selects the output format. EXPECT is used because ASSERT returns
  // without a value and so cannot stand in a function that returns a string.
  EXPECT_EQ(testsupport::Run("ffmpeg -loglevel error -y -f lavfi -i color=c=" + std::string(colour) +
                             ":s=16x16 -frames:v 1 " + Quote(file)),
            0);
  return ReadAll(file);
}

// A short silent MP3 without tags.
std::string MakeMP3(const std::string& file) {
  // No Xing frame and no ID3v2 tag are written, so a picture found later can only come from the
  // tool or class that tagged the file.
  EXPECT_EQ(testsupport::Run("ffmpeg -loglevel error -y -f lavfi -i anullsrc=r=44100:cl=mono -t 0.3 -c:a libmp3lame "
                             "-b:a 32k -write_xing 0 -id3v2_version 0 " +
                             Quote(file)),
            0);
  return file;
}

}  // namespace

TEST(ImgArt, BuildFromFile) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string data;
    const char* mime;
    const char* extension;
  };
  const Case cases[] = {
      {"cover.JPEG", kJPEGData, "image/jpeg", ".jpg"},
      {"back.png", kPNGData, "image/png", ".png"},
      {"anim.gif", "GIF89a\x01\x00\x01\x00", "image/gif", ".gif"},
      {"pic.bmp", "BM\x3A\x00\x00\x00", "image/bmp", ".bmp"},
      {"misnamed.jpg", kPNGData, "image/png", ".png"},  // the bytes decide
      {"unknown.Png", "????", "image/png", ".png"},  // else the extension
      {"unknown.dat", "????", "image/jpeg", ".jpg"},  // else JPEG
      {"no extension", "????", "image/jpeg", ".jpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteAll(dir.file(c.name), c.data);
    TImgArt art;
    // A type other than the default 3, so that the check after Clear() can tell a reset from a
    // value that was never changed.
    art.PictureType = 4;
    std::string payload = art.BuildFromFile(dir.file(c.name));
    EXPECT_EQ(payload, art.Payload);
    // In order: encoding byte 0, the MIME type and its zero, picture type 4, the lone zero that
    // ends an empty description, then the file's bytes unchanged.
    EXPECT_EQ(payload, B("\0") + c.mime + B("\0\x04\0") + c.data);
    EXPECT_EQ(art.Extension, c.extension);
    art.Clear();
    EXPECT_EQ(art.PictureType, 3);
    EXPECT_EQ(art.Extension, "");
  }
  TImgArt art;
  // A file that can't be opened is reported by an exception, not by an empty payload.
  EXPECT_THROW(art.BuildFromFile(dir.file("missing.jpg")), EFOpenError);
}

TEST(ImgArt, ParsePayloadsOfEveryEncoding) {
  struct Case {
    const char* name;
    std::string payload;
    std::string data;  // empty: no picture
    const char* extension;
  };
  // Literals are split after some hex escapes because an escape takes every hex digit that
  // follows: "\x03Cover" would swallow the C. In the UTF-16 case the description ends in 42 00 00
  // 00; a search for two zeros at any offset would stop one byte early and leave a stray zero
  // before the picture.
  const Case cases[] = {
      {"latin-1 description",
       B("\0image/jpeg\0\x03"
         "Cover\0") +
           kJPEGData,
       kJPEGData, ".jpg"},
      {"utf-16 description with zero bytes",
       B("\x01image/png\0\x03\xFF\xFE"
         "A\0B\0\0\0") +
           kPNGData,
       kPNGData, ".png"},
      // "\x00A" then "\x00\x00": the terminator starts on a unit boundary, not inside "A".
      {"utf-16be",
       B("\x02image/jpeg\0\x00\x00"
         "A\0\0") +
           kJPEGData,
       kJPEGData, ".jpg"},
      {"utf-8 description", B("\x03image/gif\0\x00\xD0\x9E\0") + "GIF89a", "GIF89a", ".gif"},
      {"short jpg subtype", B("\0image/jpg\0\x03\0") + kJPEGData, kJPEGData, ".jpg"},
      {"bitmap", B("\0image/x-ms-bmp\0\x03\0BMxx"), "BMxx", ".bmp"},
      {"no MIME type: the bytes tell", B("\0\0\x03\0") + kPNGData, kPNGData, ".png"},
      {"version 2.2 body", B("\0JPG\x03\0") + kJPEGData, "", ""},
      {"a link", B("\0-->\0\x03\0http://example.com/a.jpg"), "", ""},
      {"no description terminator",
       B("\x01image/png\0\x03\xFF\xFE"
         "A\0"),
       "", ""},
      {"cut after the MIME type", B("\0image/png\0"), "", ""},
      {"no data", B("\0image/png\0\x03\0"), "", ""},
      {"empty", "", "", ""},
      {"unknown encoding", B("\x07image/png\0\x03\0") + kPNGData, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TImgArt art;
    // The payload is set directly, as if it came from a tag; ParsePayload() returns the picture's
    // bytes and sets Extension as it goes. For a rejected payload both must be empty.
    art.Payload = c.payload;
    EXPECT_EQ(art.ParsePayload(), c.data);
    EXPECT_EQ(art.Extension, c.extension);
  }
}

TEST(ImgArt, SaveAndExtractToTheProgramFolder) {
  TempDir dir;
  TImgArt art;
  art.Payload = B("\0image/png\0\x03\0") + kPNGData;
  // The name is passed without an extension; the one found in the payload is added, and the full
  // name is returned.
  std::string saved = art.SaveToFile(dir.file("cover"));
  EXPECT_EQ(saved, dir.file("cover.png"));
  EXPECT_EQ(ReadAll(saved), kPNGData);

  std::string temp = art.ExtractToTemp();
  EXPECT_EQ(temp, ProgramDataFolder() + "tmp_image.png");
  EXPECT_EQ(ReadAll(temp), kPNGData);
  // This file is written to the program's folder under a fixed name, not to the test's own folder,
  // so the test removes it itself.
  fs::remove(temp);

  // The same object now holds a version 2.2 body, which is refused. The PNG extension left by the
  // earlier payload must not lead to a file being written.
  art.Payload = B("\0JPG\x03\0") + kJPEGData;
  EXPECT_EQ(art.ExtractToTemp(), "");
  EXPECT_EQ(art.SaveToFile(dir.file("none")), "");
  EXPECT_FALSE(fs::exists(dir.file("none")));
}

TEST(ImgArt, IsImageFile) {
  // Case and a trailing space don't matter, but the dot does, and an extension on a folder doesn't
  // count. GIF is refused here although BuildFromFile accepts it.
  const std::pair<const char16_t*, bool> cases[] = {
      {u"C:\\Music\\front.JPG", true}, {u"a.jpeg", true}, {u"b.Png", true},         {u"c.bmp ", true},
      {u"front.gif", false},           {u"jpg", false},   {u"dir.jpg/file", false}, {u"", false},
  };
  for (auto [name, expected] : cases) EXPECT_EQ(TImgArt::IsImageFile(name), expected) << WideToUTF8(name);
}

TEST(ImgArtTools, PicturesFromMutagenAndEyeD3AreExtractedExactly) {
  for (const char* tool : {"ffmpeg", "eyeD3", "/usr/bin/python3"}) REQUIRE_TOOL(tool);
  TempDir dir;
  std::string jpg = dir.file("src.jpg"), png = dir.file("src.png");
  const std::string jpgBytes = MakePicture(jpg, "red"), pngBytes = MakePicture(png, "blue");
  ASSERT_EQ(jpgBytes.substr(0, 3), "\xFF\xD8\xFF");
  ASSERT_EQ(pngBytes.substr(0, 4), "\x89PNG");

  struct Writer {
    const char* name;
    std::string command;  // FILE is the MP3 to tag
    // Points at the local byte strings above, which outlive this table.
    const std::string* picture;
    const char* extension;
  };
  // The script sits in double quotes for the shell, so its Python strings use single ones.
  // Encodings 2 (UTF-16BE) and 3 (UTF-8) exist only in ID3v2.4, so the table pairs them with
  // version 4.
  auto mutagen = [&](const std::string& image, const char* mime, int encoding, int version) {
    return kPython +
        " -c \"import sys; from mutagen.id3 import ID3, APIC; t = ID3(); "
        "t.add(APIC(encoding=" +
        std::to_string(encoding) + ", mime='" + mime +
        "', type=3, desc='Обложка front', data=open(sys.argv[1], 'rb').read())); "
        "t.save(sys.argv[2], v2_version=" +
        std::to_string(version) + ")\" " + Quote(image) + " FILE";
  };
  const Writer writers[] = {
      {"mutagen JPEG UTF-16 v2.3", mutagen(jpg, "image/jpeg", 1, 3), &jpgBytes, ".jpg"},
      {"mutagen PNG UTF-16BE v2.4", mutagen(png, "image/png", 2, 4), &pngBytes, ".png"},
      {"mutagen PNG UTF-8 v2.4", mutagen(png, "image/png", 3, 4), &pngBytes, ".png"},
      {"eyeD3 JPEG",
       "eyeD3 -Q --no-color --encoding utf16 --add-image " + Quote(jpg + ":FRONT_COVER:Обложка") +
           " FILE >/dev/null 2>&1",
       &jpgBytes, ".jpg"},
      {"eyeD3 PNG v2.3",
       "eyeD3 -Q --no-color --to-v2.3 --encoding utf16 --add-image " + Quote(png + ":FRONT_COVER:Описание") +
           " FILE >/dev/null 2>&1",
       &pngBytes, ".png"},
  };
  int n = 0;
  for (const Writer& w : writers) {
    SCOPED_TRACE(w.name);
    std::string file = MakeMP3(dir.file("w" + std::to_string(n++) + ".mp3"));
    std::string command = w.command;
    // Replaces the first match, so nothing ahead of the placeholder, the image's path included,
    // may contain FILE.
    command.replace(command.find("FILE"), 4, Quote(file));
    ASSERT_EQ(testsupport::Run(command), 0) << command;
    TDID3v2 tag;
    ASSERT_TRUE(tag.LoadTag(file));
    ASSERT_EQ(tag.Pictures.Count(), 1);
    TImgArt art;
    art.Payload = tag.GetPicture(0);
    // Compared inside EXPECT_TRUE so that a failure doesn't print whole binary pictures.
    EXPECT_TRUE(art.ParsePayload() == *w.picture);
    EXPECT_EQ(art.Extension, w.extension);
  }
}

TEST(ImgArtTools, PacketsWeBuildReadBackInMutagen) {
  for (const char* tool : {"ffmpeg", "/usr/bin/python3"}) REQUIRE_TOOL(tool);
  TempDir dir;
  struct Source {
    const char* name;
    const char* colour;
    const char* mime;
  };
  const Source sources[] = {{"a.jpg", "red", "image/jpeg"},
                            {"b.png", "green", "image/png"},
                            {"c.bmp", "yellow", "image/bmp"},
                            {"d.gif", "white", "image/gif"}};
  int n = 0;
  for (const Source& s : sources) {
    SCOPED_TRACE(s.name);
    std::string image = dir.file(s.name);
    std::string bytes = MakePicture(image, s.colour);
    ASSERT_FALSE(bytes.empty());
    TImgArt art;
    art.PictureType = 4;  // back cover
    std::string payload = art.BuildFromFile(image);

    // Through an ID3v2 tag into mutagen.
    std::string file = MakeMP3(dir.file("p" + std::to_string(n++) + ".mp3"));
    TDID3v2 tag;
    // Loading must succeed even though the new MP3 has no tag yet.
    ASSERT_TRUE(tag.LoadTag(file));
    tag.SetPicture(payload, 0);
    ASSERT_TRUE(tag.SaveTag(file));
    std::string out;
    // The picture goes through a file because standard output carries the text fields; repr makes
    // an empty description visible as ''.
    ASSERT_EQ(
        testsupport::Run(kPython +
                             " -c \"import sys; from mutagen.id3 import ID3; p = ID3(sys.argv[1]).getall('APIC')[0]; "
                             "open(sys.argv[2], 'wb').write(p.data); print(p.mime, int(p.type), repr(p.desc))\" " +
                             Quote(file) + " " + Quote(dir.file("out.bin")),
                         &out),
        0);
    EXPECT_EQ(out, std::string(s.mime) + " 4 ''\n");
    EXPECT_TRUE(ReadAll(dir.file("out.bin")) == bytes);

    // And as the APEv2 picture item.
    std::string ape = dir.file("p.ape");
    // The file is rewritten for each source, so the picture read back is this round's. Its content
    // need not be audio for the tag to be saved and loaded.
    WriteAll(ape, std::string(1000, 'a'));
    TDAPEv2 apeTag;
    apeTag.Picture = payload;
    ASSERT_TRUE(apeTag.SaveTag(ape));
    TDAPEv2 back;
    ASSERT_TRUE(back.LoadTag(ape));
    TImgArt parsed;
    // The item need only come back in a form ParsePayload() understands: the picture's bytes are
    // compared, not the payload around them.
    parsed.Payload = back.Picture;
    EXPECT_TRUE(parsed.ParsePayload() == bytes);
  }
}

}  // namespace imgart_test
