// Engine error messages, the code map and the reserved words.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "db/common/ETblConst.h"
#include "db/common/ETblExcept.h"

namespace {
// Named has no base class and no other members, so the prefix in the messages can only come from a
// member called Name, reached through the pointer a test passes.
struct Named {
  std::string Name;
};
}  // namespace

// The plain constructor looks the code up and builds the text as template, then " - Native error:
// ", then the code padded on the left with zeros to five characters. The sign counts as a
// character, so -1 becomes 000-1. A code with no message of its own gets index 0 and keeps its own
// number.
TEST(ETblException, MessagesByCode) {
  struct Case {
    std::int32_t Code;
    std::int32_t Index;
    // The template with %s and %d still in it: the plain constructor takes no arguments and must
    // leave the placeholders as they are.
    const char* Message;
  } cases[] = {
      {0, 0, "Unknown error - Native error: 00000"},
      {5000, 0, "Unknown error - Native error: 05000"},
      {-1, 0, "Unknown error - Native error: 000-1"},
      {123456, 0, "Unknown error - Native error: 123456"},  // long codes are written in full
      {1003, 72, "SQL token expected, but '%s' found at line %d, column %d - Native error: 01003"},
      {1066, 74, "Field name expected, but '%s' found at line %d, column %d - Native error: 01066"},
      {2016, 160,
       "Quoted password expected (for PASSWORD \"passwordData\"), but '%s' found at line %d, column %d"
       " - Native error: 02016"},
      {2159, 188,
       "AutoInc uniqueness violation. Update or insert of duplicate AutoInc value (%d) failed "
       " - Native error: 02159"},
      {50, 4, "Cannot open table '%s'. DatabaseName = %s, DatabaseFileName = %s, InMemory = %d. - Native error: 00050"},
      {1094, 0, "Unknown error - Native error: 01094"},
  };
  for (const Case& c : cases) {
    // The code 1003 gives index 72 while the exception still carries 1003, so both numbers are
    // checked: one selects the text, the other is what callers test.
    ETblException e(c.Code);
    EXPECT_EQ(e.NativeError, c.Code);
    EXPECT_EQ(e.MessageIndex, c.Index) << c.Code;
    EXPECT_EQ(e.Message, c.Message);
  }
}

// Shows the two additions to a message: a prefix "Name: " from the component, and arguments put
// into the template. The prefix has to vanish whole, colon included, when there is no name.
TEST(ETblException, ComponentPrefixAndFormatting) {
  Named session{"S1"}, unnamed{""};
  EXPECT_EQ(ETblException(1076, &session).Message, "S1: Session name missing - Native error: 01076");
  EXPECT_EQ(ETblException(1076, &unnamed).Message, "Session name missing - Native error: 01076");
  // The cast gives the null pointer a type that has a Name member. The constructor has to test the
  // pointer before it reads the name.
  EXPECT_EQ(ETblException(1076, static_cast<const Named*>(nullptr)).Message,
            "Session name missing - Native error: 01076");

  // Arguments fill the placeholders in order and must match their kinds: %s takes "FROM", the two
  // %d take 3 and 14. The prefix and the native error suffix are added around the formatted text.
  ETblException e = ETblException::CreateFmt(1003, {"FROM", 3, 14}, &session);
  EXPECT_EQ(e.Message, "S1: SQL token expected, but 'FROM' found at line 3, column 14 - Native error: 01003");
  EXPECT_EQ(ETblException::CreateFmt(7, {"T"}).Message, "Table is not opened, table name = 'T'. - Native error: 00007");
  // A template that does not fit its arguments is a format error, never garbage.
  EXPECT_THROW(ETblException::CreateFmt(1003, {1, 2, 3}), EConvertError);
  // Code 7 has one %s, so an empty argument list is too short and must raise EConvertError, not an
  // ETblException with a half-filled text.
  EXPECT_THROW(ETblException::CreateFmt(7, {}), EConvertError);

  // Callers can catch and translate by code.
  try {
    throw ETblException(25);
  } catch (const Exception& ex) {
    // The catch takes a reference to the base class, so the object is not sliced and its real type
    // can be recovered here along with the code.
    auto* tbl = dynamic_cast<const ETblException*>(&ex);
    ASSERT_NE(tbl, nullptr);
    EXPECT_EQ(tbl->NativeError, 25);
    // Index and code are separate numberings: code 25 has its text at index 20.
    EXPECT_EQ(tbl->MessageIndex, 20);
  }
}

// Checks the map from codes to messages as data. Add new codes in rising order and point them at
// an existing, non-empty message, or this test fails.
TEST(ETblConst, TablesAreWhole) {
  std::set<std::int32_t> codes;
  // Starting at -1 lets the first code be 0. The strict comparison in the loop then rules out
  // duplicates as well as disorder.
  std::int32_t previous = -1;
  for (const TETblCodePair& p : ETblCodeMap) {
    EXPECT_GT(p.Code, previous);
    previous = p.Code;
    codes.insert(p.Code);
    // These two are ASSERTs because the index is used as a subscript below; a bad one must end the
    // test before the read.
    ASSERT_GE(p.MessageIndex, 0);
    ASSERT_LT(p.MessageIndex, ETblMessageCount);
    // These three codes may point at an empty text. 1094 is also seen above to come out as
    // "Unknown error" with index 0.
    if (p.Code != 1094 && p.Code != 2160 && p.Code != 2161) {
      EXPECT_STRNE(ETblMessages[std::size_t(p.MessageIndex)], "") << p.Code;
    }
  }
  EXPECT_EQ(codes.count(0), 1u);  // "Unknown error" stays code 0
  // The numeric values are pinned, so reordering the constants shows up here.
  EXPECT_EQ(dfmCompact, 0);
  EXPECT_EQ(dfmNormal, 1);
  EXPECT_EQ(dfmLarge, 2);
}

// A named code means what its name says: its number stays, and it raises the message
// that names its fault.
TEST(ETblConst, NamedCodesKeepTheirMeaning) {
  const struct {
    TETblCode code;
    std::int32_t number;
    const char* message;
  } cases[] = {
      {ecMissingRightParenthesis, 1, "Missing right parenthesis at line %d, column %d"},
      {ecNoCommonType, 25, "Invalid type cast."},
      {ecFieldNotInGroupBy, 49,
       "Field is not included in GROUP BY list. Table name = '%s', Field name = '%s', FieldNo = %d, Found field name = "
       "'%s'"},
      {ecNoStatement, 1001, "Blank SQL command"},
      {ecFromExpected, 1014, "FROM expected, but '%s' found at line %d, column %d"},
      {ecDuplicateTableAlias, 1093, "Duplicate table pseudonym '%s'"},
      {ecCreateTableFailed, 2014, "Error creating table: '%s'"},
      {ecConversionFailed, 2093, "Can't convert data type from '%s' to '%s'"},
      {ecUpperNotString, 2098, "Not string argument in function '%s'"},
      {ecSubstringTextMissing, 2127, "Argument expected for function '%s' at line %d, column %d"},
      {ecTableExists, 2117, "Cannot create table. Table '%s' already exists"},
      {ecAmPmExpected, 2146, "AM/PM word expected, but '%s' found"},
      {ecAutoIncTakenByInsertSelect, 2159,
       "AutoInc uniqueness violation. Update or insert of duplicate AutoInc value (%d) failed "},
      {ecQueryHoldsTooMuch, 2162, "Query result too large: its intermediate rows pass %d MB"},
      {ecQueryReadsTooMuch, 2163, "Query result too large: it reads more than %d million rows"},
  };
  // The template is read from ETblMessages through the exception's index, so the native error
  // suffix takes no part in the comparison. For ecNoCommonType the path is 25, index 20, "Invalid
  // type cast."
  for (const auto& c : cases) {
    EXPECT_EQ(std::int32_t(c.code), c.number) << c.message;
    const ETblException e(c.code);
    EXPECT_EQ(e.NativeError, c.number);
    EXPECT_EQ(std::string(ETblMessages[std::size_t(e.MessageIndex)]), c.message) << c.number;
  }
}

TEST(ETblConst, ReservedWords) {
  // Each row's text finds its word, in any case, and the word gives back its text.
  for (const TSQLWordText& row : SQLReservedWords) {
    EXPECT_EQ(ReservedWordOf(row.Text), row.Word) << row.Text;
    std::string lower = row.Text;
    // tolower is undefined for negative arguments, and char may be signed, hence the cast to
    // unsigned char.
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(ReservedWordOf(lower), row.Word) << lower;
    EXPECT_EQ(ReservedWordText(row.Word), row.Text);
  }
  const struct {
    const char* text;
    TSQLWord word;
  } cases[] = {
      {"Select", TSQLWord::Select},     {"CHAR_LENGTH", TSQLWord::CharLength},
      {"END-EXEC", TSQLWord::EndExec},  {"noautoindexes", TSQLWord::NoAutoIndexes},
      {"LTrim", TSQLWord::LTrim},       {"ABSOLUTE", TSQLWord::Absolute},
      {"SELECTS", AnyReservedWord},     {"", AnyReservedWord},
      {"CHAR LENGTH", AnyReservedWord}, {"\xC4\xB0NSERT", AnyReservedWord},  // dotted capital I
  };
  for (const auto& c : cases) EXPECT_EQ(ReservedWordOf(c.text), c.word) << c.text;
  // The value that means "no word found" gives back an empty text, so it can be passed on without
  // a check.
  EXPECT_EQ(ReservedWordText(AnyReservedWord), "");
}
