// The tag field table against files: every Vorbis field a TOGGFile holds is written under
// the table's name, in the order files have always had, as mutagen reads them; and the
// table's names of each format are the ones the independent test tool fills files with,
// and each reaches a text of its tag class.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "tags/QUMA_APE2.h"
#include "tags/QUMA_ID3v2.h"
#include "tags/QUMA_WMA.h"
#include "tags/TagFields.h"
#include "tags/Unicode.h"
#include "tests/platform/companion/CompanionFixtures.h"

using namespace fixtures;
using testsupport::TempDir;

TEST(TagFields, VorbisCommentsAreWrittenUnderTheirNamesInTheFixedOrder) {
  REQUIRE_TOOL("oggenc");
  REQUIRE_MUTAGEN();
  TempDir dir;
  const std::string file = CopyOf("oggenc", dir, "all.ogg");
  TOGGFile f;
  ASSERT_TRUE(f.LoadTag(file));
  // Each member gets a value of its own, set through the table.
  for (const TTagFieldInfo& row : TagFields()) {
    const std::string value = std::string("v ") + row.Name + " ж";
    if (auto* m = std::get_if<std::u16string TOGGFile::*>(&row.OggMember)) f.*(*m) = UTF8ToWide(value);
    else if (auto* n = std::get_if<std::string TOGGFile::*>(&row.OggMember)) f.*(*n) = value;
  }
  ASSERT_TRUE(f.SaveTag(file));
  // Under the table's names, in its written order (the order files have always had for the
  // older fields; a new one comes after them).
  std::vector<Comment> want;
  for (const TTagFieldInfo* row : VorbisWriteOrder())
    want.push_back({row->Vorbis, std::string("v ") + row->Name + " ж"});
  ASSERT_FALSE(want.empty());
  EXPECT_EQ(DumpOgg(file).Comments, want);

  // And read back into the same members.
  TOGGFile back;
  ASSERT_TRUE(back.LoadTag(file));
  EXPECT_EQ(back.Date, "v Year ж");
  EXPECT_EQ(back.CGDescr, u"v CatDescr ж");
  EXPECT_EQ(back.OtherComments.Count(), 0);
}

// The names of the test tool (tests/data/engine/engine_tool.py), which fills files of
// every kind through mutagen and reads them back, are the table's names.
TEST(TagFields, FormatNamesAreTheOnesTheIndependentToolUses) {
  REQUIRE_TOOL("/usr/bin/python3");
  REQUIRE_MUTAGEN();
  const std::string tool = (testsupport::DataDir() / "engine" / "engine_tool.py").string();
  std::map<std::string, std::map<std::string, std::string>> names;  // format → tool field → name
  for (const auto& row : Lines(Must(kPython + " " + Quote(tool) + " names")))
    if (row.size() == 3) names[row[0]][row[1]] = row[2];
  ASSERT_EQ(names.size(), 4u);
  for (const TTagFieldInfo& row : TagFields()) {
    SCOPED_TRACE(row.Name);
    std::string field;
    for (const char* c = row.Name; *c; ++c) field += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    if (row.Field == tfCatDescr) field = "group";
    auto name = [&](const char* format) {
      const auto& table = names[format];
      const auto it = table.find(field);
      return it == table.end() ? std::string("(none)") : it->second;
    };
    auto ours = [](const char* text) { return text ? std::string(text) : std::string("(none)"); };
    if (row.Field == tfImage) continue;  // pictures are blocks of their own, not named fields
    EXPECT_EQ(ours(row.Vorbis), name("vorbis"));
    EXPECT_EQ(ours(row.APEv2), name("ape"));
    EXPECT_EQ(ours(row.WMA), name("asf"));
    // The tool names text frames only; COMM, USLT and WXXX carry a description.
    const std::string id3 = row.ID3v2 ? std::string(row.ID3v2).substr(0, 4) : "(none)";
    if (id3 != "COMM" && id3 != "USLT" && id3 != "WXXX") {
      EXPECT_EQ(id3, name("id3"));
    }
  }
}

// A row's name in each format reaches a text of its tag class: one the lookups cannot reach
// (a frame of several texts, a picture's name) would be read and written as nothing. The
// comment and lyrics of ID3v2, and the pictures, have rules of their own.
TEST(TagFields, EveryFormatNameReachesAText) {
  for (const TTagFieldInfo& row : TagFields()) {
    if (row.Field == tfImage) continue;
    SCOPED_TRACE(row.Name);
    const std::string id(ID3v2FrameID(row));
    if (!id.empty() && id != "COMM" && id != "USLT") {
      TDID3v2 v2;
      v2.SetText(id, "12");
      EXPECT_EQ(v2.GetText(id), "12") << id;
    }
    if (row.APEv2) {
      TDAPEv2 ape;
      ape.SetText(row.APEv2, u"12");
      EXPECT_EQ(ape.GetText(row.APEv2), u"12") << row.APEv2;
    }
    if (row.WMA) {
      TWMAFile wma;
      wma.SetText(UTF8ToWide(row.WMA), u"12");
      EXPECT_EQ(wma.GetText(UTF8ToWide(row.WMA)), u"12") << row.WMA;
    }
  }
}
