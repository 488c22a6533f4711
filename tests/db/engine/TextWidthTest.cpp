// A String field's width counts characters through the dataset: the definition shows n,
// the field object holds the column's bytes, and a text set through it keeps its first n
// characters of any script, also after the table is opened again. A table file of an
// earlier build (no width in characters in its field header) keeps its byte width.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "db/engine/ETblEngine_Files.h"
#include "db/engine/QorTable.h"
#include "tests/db/engine/DatasetTestSupport.h"

namespace textwidthtest {

using datasettest::FolderDb;

std::string Repeat(const std::string& S, int N) {
  std::string out;
  for (int i = 0; i < N; ++i) out += S;
  return out;
}

TEST(TextWidth, StringFieldsKeepTheirCharacters) {
  FolderDb db;
  db.Create("T", {{"S", ftString, 5}, {"L", ftString, 255}});
  struct Case {
    std::string Given, Short;  // Short: what S (5 characters) keeps
  };
  const std::vector<Case> cases = {
      {"äöüäö", "äöüäö"},   {"äöüäöx", "äöüäö"},   {"😀😀😀😀😀😀", "😀😀😀😀😀"},
      {"a😀b€c音", "a😀b€c"}, {"abcdefgh", "abcde"}, {"東京", "東京"},
  };
  const std::string jp = Repeat("日本語の歌", 60);  // 300 characters, 900 bytes
  {
    std::unique_ptr<TQorDataset> d(db.Dataset("T"));
    d->Open();
    EXPECT_EQ(d->FieldDefs().Items(0)->Size, 5);
    EXPECT_EQ(d->FieldDefs().Items(1)->Size, 255);
    EXPECT_EQ(d->FieldByName("S")->Size(), 20);  // the bytes of five characters
    for (const Case& c : cases) {
      d->Append();
      d->FieldByName("S")->SetAsString(c.Given);
      d->FieldByName("L")->SetAsString(jp);
      d->Post();
      EXPECT_EQ(d->FieldByName("S")->AsString(), c.Short) << c.Given;
    }
    d->Close();
  }
  std::unique_ptr<TQorDataset> d(db.Dataset("T"));
  d->Open();
  EXPECT_EQ(d->FieldDefs().Items(0)->Size, 5);
  d->First();
  for (const Case& c : cases) {
    ASSERT_FALSE(d->Eof());
    EXPECT_EQ(d->FieldByName("S")->AsString(), c.Short) << c.Given;
    EXPECT_EQ(d->FieldByName("L")->AsString(), jp.substr(0, 255 * 3));
    d->Next();
  }
}

// A String field written before widths counted characters (no width in its header)
// holds its Size - 1 bytes; one of this build holds its width in characters.
TEST(TextWidth, FieldHeadersKeepOrLackTheWidth) {
  FieldHeaderType old;
  old.Name = "S";
  old.DataType = ftString;
  old.Size = 6;
  EXPECT_EQ(FieldDefSize(old), 5);
  EXPECT_EQ(StoredTextSize(old, "aé€x"), 3u);  // "aé": the € would end past five bytes
  FieldHeaderType now = old;
  now.CharWidth = 3;
  now.Size = StringFieldBytes(3);
  EXPECT_EQ(FieldDefSize(now), 3);
  EXPECT_EQ(StoredTextSize(now, "aé€x"), 6u);
  EXPECT_EQ(StoredTextSize(now, "😀😀😀😀"), 12u);
  EXPECT_EQ(StoredTextSize(now, "ab"), 2u);
}

}  // namespace textwidthtest
