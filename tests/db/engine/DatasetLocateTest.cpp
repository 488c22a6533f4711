// Locate: keys of every kind found by value (also under a decimal-comma locale), partial
// and case rules, several fields, and records hidden by the filter.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/rtl/SysUtils.h"
#include "tests/db/engine/DatasetTestSupport.h"

using namespace datasettest;
using testsupport::MessageOf;

namespace {

// Runs one set of Locate checks twice, on a table with an index for each searched column and on
// one without, so both ways of searching must give the same answers. The helper switches the
// global DecimalSeparator to a comma and its destructor puts the old value back, even when an
// ASSERT leaves the test early.
struct LocaleComma {
  char Saved = DecimalSeparator;
  LocaleComma() { DecimalSeparator = ','; }
  ~LocaleComma() { DecimalSeparator = Saved; }
};

std::unique_ptr<TQorDataset> OpenKeys(FolderDb& Db, bool WithIndexes) {
  std::vector<std::pair<std::string, std::string>> indexes;
  if (WithIndexes) indexes = {{"ByF", "F"}, {"ByD", "D"}, {"ByL", "L"}, {"ByS", "S"}};
  Db.Create("K", {{"Id", ftAutoInc}, {"F", ftFloat}, {"D", ftDateTime}, {"L", ftLargeint}, {"S", ftString, 12}},
            indexes);
  std::unique_ptr<TQorDataset> d(Db.Dataset("K"));
  d->Open();
  return d;
}

// One millisecond as a fraction of a day, the unit of date-time values.
const double Ms = 1.0 / 86400000.0;

}  // namespace

class LocateKeys : public testing::TestWithParam<bool> {};

TEST_P(LocateKeys, FindsEachKeyByItsValue) {
  LocaleComma comma;
  FolderDb db;
  auto d = OpenKeys(db, GetParam());
  // 0.1 + 0.2 is 0.30000000000000004 as a double, not 0.3, so a search by rounded text could stop
  // at row 0 when asked for row 2.
  const double f[] = {0.1 + 0.2, 1e-300, 0.3, 2.5};
  const double dt[] = {46000.5 + 123 * Ms, 46000.5 + 124 * Ms, 46000.5, 46001};
  // 2^53 + 1 and 2^53 become the same number when converted to double, so the keys must be
  // compared as integers.
  const std::int64_t l[] = {(std::int64_t(1) << 53) + 1, std::int64_t(1) << 53, -7, 42};
  const char* s[] = {"O'Brien", "Smithson", "smith", "Brown"};
  for (int i = 0; i < 4; ++i) {
    d->Insert();
    d->FieldByName("F")->SetAsFloat(f[i]);
    d->FieldByName("D")->SetAsDateTime(dt[i]);
    d->FieldByName("L")->SetAsLargeInt(l[i]);
    d->FieldByName("S")->SetAsString(s[i]);
    d->Post();
  }
  auto at = [&] { return d->FieldByName("S")->AsString(); };
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    // Starting from the last row shows that Locate really moves the cursor for the first three
    // keys.
    d->Last();
    ASSERT_TRUE(d->Locate("F", Variant(f[i]), {}));
    EXPECT_EQ(at(), s[i]);
    d->Last();
    ASSERT_TRUE(d->Locate("D", Variant::Date(dt[i]), {}));
    EXPECT_EQ(at(), s[i]);
    d->Last();
    ASSERT_TRUE(d->Locate("L", Variant(static_cast<long long>(l[i])), {}));
    EXPECT_EQ(at(), s[i]);
    d->First();
    ASSERT_TRUE(d->Locate("S", Variant(std::string(s[i])), {}));
    EXPECT_EQ(at(), s[i]);
  }
  // Whole values unless partial keys are asked for; case kept unless told otherwise.
  d->First();
  // "Smithson" is longer and "smith" differs in case, so neither equals "Smith".
  EXPECT_FALSE(d->Locate("S", Variant(std::string("Smith")), {}));
  EXPECT_EQ(at(), "O'Brien");  // not moved
  EXPECT_TRUE(d->Locate("S", Variant(std::string("Smith")), {loPartialKey}));
  EXPECT_EQ(at(), "Smithson");
  // Without loPartialKey the whole value must still match, so "Smithson" is passed over.
  EXPECT_TRUE(d->Locate("S", Variant(std::string("SMITH")), {loCaseInsensitive}));
  EXPECT_EQ(at(), "smith");
  // Several fields; a Null value finds nothing.
  EXPECT_TRUE(d->Locate("L;S", Variant::Array({Variant(42LL), Variant(std::string("Brown"))}), {}));
  EXPECT_EQ(at(), "Brown");
  // 42 and "smith" both exist, but in different rows.
  EXPECT_FALSE(d->Locate("L;S", Variant::Array({Variant(42LL), Variant(std::string("smith"))}), {}));
  EXPECT_FALSE(d->Locate("S", Variant::Null(), {}));
  // A record the filter hides is not found.
  d->SetFilter("L > 0");
  // The row with "smith" has L = -7 and is hidden; "Brown" has 42 and stays.
  d->SetFiltered(true);
  EXPECT_FALSE(d->Locate("S", Variant(std::string("smith")), {}));
  EXPECT_TRUE(d->Locate("S", Variant(std::string("Brown")), {}));
  // An unassigned Variant raises, unlike the explicit Null above, which just finds nothing.
  EXPECT_EQ(MessageOf([&] { d->Locate("S", Variant(), {}); }),
            "TQorDataset.PrepareAndLocate - Unsupported variant type 0");
}

INSTANTIATE_TEST_SUITE_P(Dataset, LocateKeys, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& Info) { return Info.param ? "Indexed" : "Scanned"; });
