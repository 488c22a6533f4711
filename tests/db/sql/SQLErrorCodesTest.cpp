// The native codes the SQL engine raises and the message template each one carries.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "db/common/ETblConst.h"
#include "db/common/ETblExcept.h"

// Builds an exception from each listed code alone, with no SQL run and no arguments given, and
// compares the whole message. A changed space, quote or placeholder in a template therefore fails
// here. The number itself matters elsewhere too: the dialect tests expect 1041 for "a != 1", and
// here 1041 carries the "Boolean expression expected" template.
TEST(SQLErrorCodes, TemplatesByCode) {
  // One expected text with the codes that share it. Codes raised at different places may carry the
  // same words, so the number tells them apart, not the text.
  struct Entry {
    // Each code is checked on its own. A code listed under two different templates would fail for
    // one of them, so moving a code means removing it from its old entry.
    std::vector<int> Codes;
    // Holds the text without the " - Native error: " ending, which the comparison adds.
    const char* Template;
  };
  // The %s and %d marks are expected literally, since nothing fills them in this test. The entry
  // for 49 is two adjacent literals that the compiler joins into one string. The entry for 2157 to
  // 2159 ends in a space that belongs to the template, so its full message has two spaces before
  // the dash.
  const std::vector<Entry> entries = {
      {{1}, "Missing right parenthesis at line %d, column %d"},
      {{2}, "Unexpected symbol ')' found at line %d, column %d"},
      {{3}, "Unterminated string at line %d, column %d"},
      {{4, 50}, "Cannot open table '%s'. DatabaseName = %s, DatabaseFileName = %s, InMemory = %d."},
      {{6, 35}, "Different Length of arrays. Length1 = %d, Length2 = %d."},
      {{11, 42, 45}, "Invalid field number. Table name = '%s', FieldNo = %d"},
      {{14}, "Invalid table name. Table name = '%s', alias = '%s', invalid table name = '%s'"},
      {{15}, "Field link is invalid - AO = Dataset = nil. Table name = '%s', FieldNo = %d"},
      {{17}, "Cannot set index - result dataset does not exists."},
      {{20, 46}, "Invalid field. Table name = '%s', FieldName = '%s', i = %d, FieldExists = %d"},
      {{22, 36, 37}, "Array is empty. ItemCount = %d"},
      {{24, 31}, "Field is hidden. FieldName = '%s', DisplayName = '%s', j = %d"},
      {{25, 51}, "Invalid type cast."},
      {{26, 38}, "Invalid type cast. Field1 = '%s', Field2 = '%s'."},
      {{27}, "Both join fields are from the same table. Field1 = '%s', Field2 = '%s', No1 = %d, No2 = %d."},
      {{28, 52}, "Invalid type - compare is not supported."},
      {{29, 39}, "Invalid type - compare is not supported. Field1 = '%s', Field2 = '%s'."},
      {{30}, "Equal records in joins, while not EOF loop."},
      {{33, 1052, 2048, 2108}, "Field '%s' not found"},
      {{44}, "Invalid numeric symbol '%s' at line %d, column %d"},
      {{47}, "Filter expression should be Boolean. Filter type = %d"},
      {{48}, "Field not found. Table name = '%s', Field name = '%s'"},
      {{49},
       "Field is not included in GROUP BY list. Table name = '%s', Field name = '%s', FieldNo = %d, Found field name = "
       "'%s'"},
      {{1001, 1002, 2037, 2039, 2051, 2070, 2082}, "Blank SQL command"},
      {{1003, 1005, 1059}, "SQL token expected, but '%s' found at line %d, column %d"},
      {{1006, 1034, 1042, 1043, 1046, 2015, 2034, 2043, 2049, 2050, 2061, 2062, 2067, 2068, 2069},
       "Unexpected token '%s' found at line %d, column %d"},
      {{1008, 1039, 2001, 2012, 2036, 2042, 2058, 2060, 2073, 2075, 2076, 2079, 2087},
       "Unexpected end of SQL command found at line %d"},
      {{1010}, "Field pseudonym expected, but '%s' found at line %d, column %d"},
      {{1012, 2003, 2072, 2083, 2152}, "Table name expected, but '%s' found at line %d, column %d"},
      {{1014}, "FROM expected, but '%s' found at line %d, column %d"},
      {{1024, 1044, 1061, 1063, 2064, 2088, 2128, 2135, 2143, 2149},
       "Token '%s' expected, but '%s' found at line %d, column %d"},
      {{1036, 1049, 1066, 2005, 2156}, "Field name expected, but '%s' found at line %d, column %d"},
      {{1037, 1038, 1040, 1041}, "Boolean expression expected, but '%s' found at line %d, column %d"},
      {{1051}, "Column '%s' from ORDER BY clause not found"},
      {{1054}, "Ambiguous field reference to '%s'"},
      {{1062}, "Node is not field"},
      {{1068}, "No cursor in query."},
      {{1069}, "Search condition '%s' is not applicable"},
      {{1070}, "Cannot get expression value"},
      {{1088}, "Error creating cursor handle. Try to use ExecSQL instead of Open method"},
      {{1090}, "Expression expected, but '%s' found at line %d, column %d"},
      {{1091}, "Integer expected, but '%s' found at line %d, column %d"},
      {{1093}, "Duplicate table pseudonym '%s'"},
      {{2002, 2035}, "'TABLE' or 'INDEX' keyword expected, but '%s' found at line %d, column %d"},
      {{2004, 2077, 2094, 2126}, "'(' symbol expected, but '%s' found at line %d, column %d"},
      {{2006}, "Field type expected, but '%s' found at line %d, column %d"},
      {{2007}, "Unknown field type '%s' at line %d, column %d"},
      {{2010, 2095, 2103, 2111, 2116, 2131}, "')' symbol expected, but '%s' found at line %d, column %d"},
      {{2011}, "'NULL' expected (for NOT NULL), but '%s' found at line %d, column %d"},
      {{2014}, "Error creating table: '%s'"},
      {{2017, 2074}, "')' or ',' symbol expected, but '%s' found at line %d, column %d"},
      {{2019}, "Blob Compression Level value expected, but '%s' found at line %d, column %d"},
      {{2020}, "Unknown compress level: '%s' found at line %d, column %d"},
      {{2023}, "Decimal constant expected, but '%s' found at line %d, column %d"},
      {{2033}, "Error dropping table: '%s'"},
      {{2040}, "ADD, DROP or MODIFY keyword expected, but '%s' found at line %d, column %d"},
      {{2047}, "Error dropping column(s): '%s'"},
      {{2052}, "'INDEX' keyword expected, but '%s' found at line %d, column %d"},
      {{2053}, "index name expected, but '%s' found at line %d, column %d"},
      {{2054}, "'ON' keyword expected, but '%s' found at line %d, column %d"},
      {{2071}, "INTO keyword expected, but '%s' found at line %d, column %d"},
      {{2085}, "'SET' keyword expected, but '%s' found at line %d, column %d"},
      {{2086}, "Token '=' expected, but '%s' found at line %d, column %d"},
      {{2089, 2091, 2109}, "Not numeric argument in numeric operator '%s'"},
      {{2092, 2093}, "Can't convert data type from '%s' to '%s'"},
      {{2096}, "String argument expected for function '%s', but '%s' found at line %d, column %d"},
      {{2098, 2099, 2100, 2101, 2102, 2114, 2121, 2122, 2123, 2124, 2125}, "Not string argument in function '%s'"},
      {{2105, 2127, 2134, 2148}, "Argument expected for function '%s' at line %d, column %d"},
      {{2107}, "Not Integer data type"},
      {{2113}, "Not Boolean data type"},
      {{2115}, "Cannot convert an expression to specified type: '%s'"},
      {{2117}, "Cannot create table. Table '%s' already exists"},
      {{2140}, "Not DateTime data type"},
      {{2144}, "Const DateFormat string expected, but '%s' found at line %d, column %d"},
      {{2146}, "AM/PM word expected, but '%s' found"},
      {{2157, 2158, 2159}, "AutoInc uniqueness violation. Update or insert of duplicate AutoInc value (%d) failed "},
      {{2016, 2153}, "Quoted password expected (for PASSWORD \"passwordData\"), but '%s' found at line %d, column %d"},
  };
  for (const Entry& e : entries)
    for (int code : e.Codes) {
      // The message shows the code padded with zeros to five digits: 33 becomes "00033" and 2048
      // becomes "02048".
      std::string digits = std::to_string(code);
      // The count of zeros is unsigned: "33" gives 5 - 2 = 3. A code of six digits or more would
      // wrap to a huge count and make insert throw, so the codes in the table must have at most
      // five digits.
      digits.insert(0, 5 - digits.size(), '0');
      // For code 1 the expected text is "Missing right parenthesis at line %d, column %d - Native
      // error: 00001". The code is printed on failure because the loop would not otherwise show
      // which one differed, and the remaining codes are still checked.
      EXPECT_EQ(ETblException(code).Message, std::string(e.Template) + " - Native error: " + digits) << code;
    }
}

// Each fault of a function has a code of its own, known to the code map, whose message
// names the function; and no two faults share a code.
TEST(SQLErrorCodes, FunctionFaultsHaveCodesOfTheirOwn) {
  // Collects the codes met so far. It covers this one table only, so an overlap with a code from
  // the template list above goes unnoticed here.
  std::set<std::int32_t> seen;
  for (const TSQLFunctionCode& c : kSQLFunctionCodes) {
    // insert returns a pair whose second part is false when the code was already in the set, which
    // is how a duplicate shows up.
    EXPECT_TRUE(seen.insert(c.Code).second) << c.Code << " is taken twice";
    try {
      // The function name is passed as the only format argument. An exception of another type
      // would miss the catch below and fail the test.
      throw ETblException::CreateFmt(c.Code, {std::string(c.Function)});
    } catch (const ETblException& e) {
      // The number must come through formatting unchanged, since callers tell faults apart by it.
      EXPECT_EQ(e.NativeError, c.Code);
      // Only the presence of the name is checked, at any position, so the wording around it may
      // change freely. An empty name would be found in every message and prove nothing.
      EXPECT_NE(e.Message.find(c.Function), std::string::npos) << c.Code << ": " << e.Message;
    }
  }
  // The codes callers know stay.
  EXPECT_EQ(SQLFunctionCode(NotStringFault(opUpper)).Code, 2098);
  // The lookup takes two steps: NotStringFault turns the operator into a fault, and
  // SQLFunctionCode finds the entry for that fault. The number is written out because the loop
  // above checks only that codes differ, so a consistent renumbering would pass there and fail
  // here.
  EXPECT_EQ(SQLFunctionCode(NotStringFault(opRTrim)).Code, 2102);
  // This fault is named directly instead of being derived from an operator. Its code belongs to
  // the same "Not string argument in function" group as 2098 and 2102.
  EXPECT_EQ(SQLFunctionCode(TSQLFunctionFault::SubstringNotText).Code, 2125);
}
