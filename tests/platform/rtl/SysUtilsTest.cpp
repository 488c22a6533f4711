/*
 * Tests the runtime helpers for exceptions, formatting, number parsing, text comparison, file
 * names and the command line. Most of it is table-driven: a local array pairs inputs with expected
 * results, a loop runs them, and the input is added to the failure message to identify the row.
 * Error cases compare the full message text as well as the exception type. Separators, the last
 * system error, LC_ALL and the stored command line are process-wide state; the separator and
 * locale tests put the former values back because other tests depend on them.
 */
#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <utility>

#include "platform/core/Errors.h"

// Catching by std::exception proves the base class as well as the text.
TEST(Exception, MessageIsWhatTheCatcherSees) {
  try {
    throw Exception("List index out of bounds (3)");
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "List index out of bounds (3)");
  }
}

// With an argument the given code is used: ERROR_FILE_NOT_FOUND is the 2 in the message, followed
// by the system's own text. Without one the code comes from the last error, which is why
// SetLastError stands directly before that call.
TEST(Exception, RaiseLastOSErrorCarriesCodeAndSystemText) {
  try {
    RaiseLastOSError(ERROR_FILE_NOT_FOUND);
    FAIL() << "no exception";
  } catch (const EOSError& e) {
    EXPECT_EQ(e.ErrorCode, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(e.Message, "System Error.  Code: 2.\r\n" + SystemErrorMessage(ERROR_FILE_NOT_FOUND));
  }
  SetLastError(ERROR_ACCESS_DENIED);
  EXPECT_THROW(RaiseLastOSError(), EOSError);
}

// One row for Format. The mismatch test reuses it with an empty expected text, which it does not
// look at.
struct FormatCase {
  const char* tmpl;
  std::vector<TVarRec> args;
  const char* expected;
};

TEST(Format, ConversionsWidthsPrecisionsAndIndexes) {
  // An invented address that is only printed, not dereferenced. It is padded with zeros to the
  // pointer's width: 16 digits for 8 bytes, 8 digits for 4.
  const void* p = reinterpret_cast<const void*>(std::uintptr_t{0xBEEF});
  // Rows worth tracing: "%.4d" of -42 pads the digits, not the sign, giving -0042. "%x" follows
  // the argument's width, so an int -1 has 8 digits and a 64-bit value 16. In "%1:s %0:s %s" an
  // index also moves the position, so the last %s takes argument 1 again. "*" consumes an argument
  // before the value: 4, 7 prints 7 in width 4. "%.3e" counts significant digits, not decimals.
  // -0.001 rounds to 0.00 without a minus. "%g" turns to an exponent at 1E15 and at 1E-6.
  const std::vector<FormatCase> cases = {
      {"%d", {42}, "42"},
      {"%5d|", {-42}, "  -42|"},
      {"%-5d|", {42}, "42   |"},
      {"%.4d", {-42}, "-0042"},
      {"%d", {std::numeric_limits<std::int64_t>::min()}, "-9223372036854775808"},
      {"%d", {std::numeric_limits<std::uint64_t>::max()}, "18446744073709551615"},
      {"%u", {-1}, "4294967295"},
      {"%x", {255}, "FF"},
      {"%.4X", {255}, "00FF"},
      {"%x", {-1}, "FFFFFFFF"},
      {"%x", {std::int64_t{-2} * 0x100000000LL}, "FFFFFFFE00000000"},
      {"%s and %s", {"one", std::string("two")}, "one and two"},
      {"%8s|%-4s|", {"abc", "d"}, "     abc|d   |"},
      {"%.2s", {"abcdef"}, "ab"},
      {"%.2s", {"\xC3\xA9\xC3\xA9"}, "\xC3\xA9"},  // a precision never splits a character
      {"%.3s", {"\xC3\xA9\xC3\xA9"}, "\xC3\xA9"},
      {"%s", {std::u16string(u"\u00E9t\u00E9")}, "\xC3\xA9t\xC3\xA9"},
      {"%s", {u"\u00E9"}, "\xC3\xA9"},
      {"%1:s %0:s %s", {"a", "b"}, "b a b"},
      {"%*d|%-*d|", {4, 7, 3, 8}, "   7|8  |"},
      {"%.*f", {3, 1.5}, "1.500"},
      {"%f", {2.0 / 3}, "0.67"},
      {"%f", {-0.001}, "0.00"},
      {"%e", {1.5}, "1.50000000000000E+000"},
      {"%.3e", {-12345.678}, "-1.23E+004"},
      {"%e", {1e-300}, "1.00000000000000E-300"},
      {"%g", {0.5}, "0.5"},
      {"%g", {100.0}, "100"},
      {"%g", {1e20}, "1E20"},
      {"%g", {0.00001}, "0.00001"},
      {"%g", {0.000001}, "1E-6"},
      {"%g", {1e14}, "100000000000000"},
      {"%g", {1e15}, "1E15"},
      {"%g", {0.0001}, "0.0001"},
      {"%n", {1234567.891}, "1,234,567.89"},
      {"%.0n", {-999.6}, "-1,000"},
      {"%m", {-1234.5}, "($1,234.50)"},
      {"%m", {12.0}, "$12.00"},
      {"100%%", {}, "100%"},
      {"%p", {p}, sizeof(void*) == 8 ? "000000000000BEEF" : "0000BEEF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Format(c.tmpl, c.args), c.expected) << c.tmpl;
  }
  EXPECT_EQ(Format("%d-%s", {7, "x"}), "7-x");
}

// The separators are global variables that Format reads at each call. EXPECT instead of ASSERT
// lets a failed comparison run on to the lines that restore them; the other Format tests expect a
// comma for thousands and a point for decimals.
TEST(Format, NumbersTakeTheUsersSeparators) {
  const char thousands = ThousandSeparator, decimal = DecimalSeparator;
  ThousandSeparator = '.';
  DecimalSeparator = ',';
  EXPECT_EQ(Format("%n", {1234567.891}), "1.234.567,89");
  EXPECT_EQ(Format("%.0n KB", {1024.0}), "1.024 KB");
  EXPECT_EQ(Format("%m", {-1234.5}), "($1.234,50)");
  // Zero means no grouping at all, not a zero byte between the groups.
  ThousandSeparator = 0;
  EXPECT_EQ(Format("%.0n", {1234567.0}), "1234567");
  ThousandSeparator = thousands;
  DecimalSeparator = decimal;
}

// No argument is converted to suit the template: the integer 12 is refused by both %s and %f.
// Other rows are too few arguments, a template that ends inside a conversion, an unknown letter, a
// width argument that is text, and index 3 with two arguments. The message quotes the whole
// template, not just the faulty part.
TEST(Format, MismatchRaisesInsteadOfPrinting) {
  const std::vector<FormatCase> bad = {
      {"%d", {"text"}, ""}, {"%s", {12}, ""},      {"%f", {12}, ""},   {"%x", {1.5}, ""},
      {"%d %d", {1}, ""},   {"%", {}, ""},         {"%5", {1}, ""},    {"%q", {1}, ""},
      {"%p", {"s"}, ""},    {"%*d", {"w", 1}, ""}, {"%.s", {"a"}, ""}, {"%3:d", {1, 2}, ""},
  };
  for (const auto& c : bad) {
    try {
      Format(c.tmpl, c.args);
      ADD_FAILURE() << "accepted " << c.tmpl;
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message, std::string("Format '") + c.tmpl + "' invalid or incompatible with argument");
    }
  }
}

// Blanks are accepted before the number but not after it or after the sign. The sign comes before
// the hex prefix, so "-$10" is -16, and a prefix without digits is refused. One past either limit
// of int is an error, not a wrapped value.
TEST(Numbers, StrToIntAcceptsDecimalAndHexOnly) {
  struct Case {
    const char* text;
    bool ok;
    int value;
  };
  const Case cases[] = {
      {"12", true, 12},
      {"  -12", true, -12},
      {"+7", true, 7},
      {"$1F", true, 31},
      {"0x1f", true, 31},
      {"-$10", true, -16},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, std::numeric_limits<int>::min()},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"", false, 0},
      {"12 ", false, 0},
      {"1a", false, 0},
      {"$", false, 0},
      {"- 1", false, 0},
      {"0x", false, 0},
  };
  for (const auto& c : cases) {
    int v = 0;
    EXPECT_EQ(TryStrToInt(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
      EXPECT_EQ(StrToInt(c.text), c.value);
    } else {
      // -99 is the parsed value of no row, so getting it back shows that the default was used.
      EXPECT_EQ(StrToIntDef(c.text, -99), -99) << c.text;
      try {
        StrToInt(c.text);
        ADD_FAILURE() << c.text;
      } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message, std::string("'") + c.text + "' is not a valid integer value");
      }
    }
  }
  // The same limits for 64 bits: the largest value is accepted and one more raises.
  EXPECT_EQ(StrToInt64("9223372036854775807"), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(StrToInt64("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
  EXPECT_THROW(StrToInt64("9223372036854775808"), EConvertError);
  EXPECT_EQ(StrToInt64Def("x", 5), 5);
}

// The second argument of IntToHex is a minimum, so 0x1234 with 2 keeps four digits. A negative
// number is shown in two's complement at the width of its type: 8 digits for int, 16 for
// std::int64_t.
TEST(Numbers, IntToStrAndHex) {
  EXPECT_EQ(IntToStr(-12345678901LL), "-12345678901");
  EXPECT_EQ(IntToHex(255, 4), "00FF");
  EXPECT_EQ(IntToHex(0x1234, 2), "1234");
  EXPECT_EQ(IntToHex(-1, 2), "FFFFFFFF");
  EXPECT_EQ(IntToHex(std::int64_t{-1}, 2), "FFFFFFFFFFFFFFFF");
}

// Trimming removes the space and the control characters below it, such as \x01, but not a no-break
// space, which is two bytes in UTF-8. UpperCase, LowerCase and CompareText map ASCII letters only,
// so the bytes of an umlaut pass through unchanged.
TEST(Strings, TrimAndAsciiCase) {
  EXPECT_EQ(Trim(" \t\r\nab c\x01 "), "ab c");
  EXPECT_EQ(Trim("\xC2\xA0x"), "\xC2\xA0x");  // only blanks up to the space
  EXPECT_EQ(TrimLeft("  a "), "a ");
  EXPECT_EQ(TrimRight("  a "), "  a");
  EXPECT_EQ(UpperCase("abz\xC3\xA4"), "ABZ\xC3\xA4");
  EXPECT_EQ(LowerCase("ABZ\xC3\x84"), "abz\xC3\x84");
  EXPECT_EQ(CompareText("abc", "ABD"), -1);
  EXPECT_TRUE(SameText("Tag", "tAG"));
}

// The texts are UTF-8, and case mapping covers Cyrillic and Greek as well as Latin letters. The
// Text variants ignore case, whereas AnsiCompareStr tells the two umlauts apart.
TEST(Strings, AnsiFunctionsFollowTheLocaleAndEveryScript) {
  EXPECT_EQ(AnsiUpperCase("\xD0\xBF\xD1\x80\xD0\xB8 \xC3\xA4x"), "\xD0\x9F\xD0\xA0\xD0\x98 \xC3\x84X");
  EXPECT_EQ(AnsiLowerCase("\xCE\xA3\xCE\x9F"), "\xCF\x83\xCE\xBF");
  EXPECT_EQ(AnsiCompareText("\xC3\x84rger", "\xC3\xA4RGER"), 0);
  EXPECT_NE(AnsiCompareStr("\xC3\x84rger", "\xC3\xA4rger"), 0);
  EXPECT_LT(AnsiCompareText("apple", "Banana"), 0);  // not byte order, where 'B' < 'a'
  EXPECT_GT(AnsiCompareText("Cherry", "banana"), 0);
  // The literals are broken after \x9F because the e or E that follows is a hex digit and would be
  // taken into the escape.
  EXPECT_TRUE(
      AnsiSameText("Stra\xC3\x9F"
                   "e",
                   "STRA\xC3\x9F"
                   "E"));
  // At most MaxLen bytes, never half a character: "é" (2 bytes) is dropped whole.
  EXPECT_EQ(AnsiStrLComp("ab\xC3\xA9", "abc", 3), AnsiCompareStr("ab", "abc"));
  // The texts differ only in the fourth byte, outside the limit of 3. The last check raises the
  // limit to 4, and the difference counts.
  EXPECT_EQ(AnsiStrLComp("abcX", "abcY", 3), 0);
  EXPECT_EQ(AnsiStrLIComp("ABCx", "abcy", 3), 0);
  EXPECT_NE(AnsiStrLIComp("ABCx", "abcy", 4), 0);
}

// ASCII names are compared and case-mapped without the collator; the answers are the
// collator's, also where the locale decides (i and I in Turkish).
TEST(Strings, AsciiTextsAnswerAsTheCollatorDoes) {
  // The pairs mix case-only differences, a longer text, different letters, and punctuation or
  // digits, where a byte comparison and a collator could disagree.
  const std::pair<const char*, const char*> pairs[] = {
      {"aFileType", "AFILETYPE"}, {"aGenre", "aGenres"}, {"ab", "ac"}, {"a_b", "A_B"}, {"x1", "X1"}, {"ID", "id"},
      {"a-bc", "ab-c"},           {"Title", "title"}};
  for (const auto& [a, b] : pairs) {
    // The expected answer is not written down but taken from AnsiCompareText, so the shortcut is
    // held to whatever the collator says in the current locale.
    EXPECT_EQ(AnsiSameText(a, b), AnsiCompareText(a, b) == 0) << a << " " << b;
    // A name sought through a list answers as the pairwise compare.
    EXPECT_EQ(TAnsiSameTextWith(b).Matches(a), AnsiSameText(a, b)) << a << " " << b;
  }
  // The sought text is given once and then matched against several candidates. It contains a
  // non-ASCII letter, so this object covers the path where the ASCII shortcut does not apply.
  TAnsiSameTextWith street(
      "STRA\xC3\x9F"
      "E");
  EXPECT_TRUE(
      street.Matches("Stra\xC3\x9F"
                     "e"));
  // Whether "ss" equals the sharp s is left open; the check demands only that both functions give
  // the same answer.
  EXPECT_TRUE(street.Matches("strasse") ==
              AnsiSameText("strasse",
                           "STRA\xC3\x9F"
                           "E"));
  EXPECT_FALSE(street.Matches("Strand"));
  EXPECT_EQ(AnsiLowerCase("aFileType 42"), "afiletype 42");
  EXPECT_EQ(AnsiUpperCase("aFileType 42"), "AFILETYPE 42");
  const char* old = std::getenv("LC_ALL");
  // Copied before setenv, which may invalidate the pointer returned by getenv. Afterwards old
  // serves only to tell whether the variable was set.
  const std::string saved = old ? old : "";
  // LC_ALL overrides the other locale variables. The results are collected while it is in force
  // and checked after it has been restored, so a failing check cannot leave the Turkish locale
  // behind.
  setenv("LC_ALL", "tr_TR.UTF-8", 1);
  const bool turkishFile = AnsiSameText("FILE", "file"), turkishFold = AnsiSameText("FOLD", "fold");
  const bool turkishFileSought = TAnsiSameTextWith("file").Matches("FILE");
  const int collated = AnsiCompareText("FILE", "file");
  if (old) setenv("LC_ALL", saved.c_str(), 1);
  else unsetenv("LC_ALL");
  EXPECT_EQ(turkishFile, collated == 0);
  EXPECT_EQ(turkishFileSought, turkishFile);
  EXPECT_FALSE(turkishFile);  // dotless I is not the capital of i there
  EXPECT_TRUE(turkishFold);
}

// A quote inside the text is doubled, and dequoting turns the pair back into one. Dequoting stops
// at the closing quote, so "tail" is dropped; text without an opening quote, or without a closing
// one, comes back unchanged.
TEST(Strings, Quoting) {
  EXPECT_EQ(AnsiQuotedStr("a\"b", '"'), "\"a\"\"b\"");
  EXPECT_EQ(AnsiDequotedStr("\"a\"\"b\"tail", '"'), "a\"b");
  EXPECT_EQ(AnsiDequotedStr("plain", '"'), "plain");
  EXPECT_EQ(AnsiDequotedStr("\"open", '"'), "\"open");
}

// Path and file name add up to the full name, with the last slash, backslash or colon ending the
// path. The extension is sought in the file name only, so the dot in the directory x.y does not
// count, and it starts at the last dot: .gz, not .tar.gz.
TEST(FileNames, BothSeparators) {
  struct Case {
    const char* name;
    const char* path;
    const char* file;
    const char* ext;
    const char* changed;  // ChangeFileExt(name, ".txt")
  };
  const Case cases[] = {
      {"C:\\Music\\a.mp3", "C:\\Music\\", "a.mp3", ".mp3", "C:\\Music\\a.txt"},
      {"/home/u/x.y/song", "/home/u/x.y/", "song", "", "/home/u/x.y/song.txt"},
      {"setup/struct_list.dat", "setup/", "struct_list.dat", ".dat", "setup/struct_list.txt"},
      {"mixed\\dir/file.tar.gz", "mixed\\dir/", "file.tar.gz", ".gz", "mixed\\dir/file.tar.txt"},
      {"noext", "", "noext", "", "noext.txt"},
      {"C:a.b", "C:", "a.b", ".b", "C:a.txt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExtractFilePath(c.name), c.path) << c.name;
    EXPECT_EQ(ExtractFileName(c.name), c.file) << c.name;
    EXPECT_EQ(ExtractFileExt(c.name), c.ext) << c.name;
    EXPECT_EQ(ChangeFileExt(c.name, ".txt"), c.changed) << c.name;
  }
  // The directory loses its trailing separator, except for the root, which would otherwise become
  // empty.
  EXPECT_EQ(ExtractFileDir("/a/b/c.txt"), "/a/b");
  EXPECT_EQ(ExtractFileDir("/c.txt"), "/");
  // The separator added follows the name: a backslash if the name already uses backslashes,
  // otherwise a slash, as for "setup". A name that ends in either kind is left alone.
  EXPECT_EQ(IncludeTrailingPathDelimiter("C:\\Music"), "C:\\Music\\");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/home/u"), "/home/u/");
  EXPECT_EQ(IncludeTrailingPathDelimiter("setup"), "setup/");
  EXPECT_EQ(IncludeTrailingPathDelimiter("a/"), "a/");
  EXPECT_EQ(IncludeTrailingPathDelimiter("a\\"), "a\\");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("a\\"), "a");
  // The index counts from zero, so 1 is the backslash. An index past the end answers false instead
  // of reading beyond the text.
  EXPECT_TRUE(IsPathDelimiter("a\\b", 1));
  EXPECT_FALSE(IsPathDelimiter("a\\b", 9));
}

// A 0 forces a digit and a # shows one only if it is needed: 5 under "0,000" is 0,005, and 2 under
// "0.##" loses even the point. 2.005 gives 2.01 although the nearest double lies slightly below
// 2.005, so rounding goes by the decimal value. The percent sign is plain text; 12.4 is not
// multiplied by 100.
TEST(Numbers, FormatFloatPictures) {
  struct Case {
    const char* picture;
    double value;
    const char* expected;
  } cases[] = {
      {"0.00", 3.14159, "3.14"},       {"0.00", 2.005, "2.01"},  {"0.00", 0, "0.00"},
      {"0.00", -1.5, "-1.50"},         {"0.00", -0.001, "0.00"}, {"0.00", 1234567.891, "1234567.89"},
      {"0,000", 2000, "2,000"},        {"0,000", 5, "0,005"},    {"0,000", 1234567, "1,234,567"},
      {"#,##0.0#", 1234.5, "1,234.5"}, {"0.##", 2, "2"},         {"0%", 12.4, "12%"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatFloat(c.picture, c.value), c.expected) << c.picture << " " << c.value;
}

// The program name is not counted, so three arguments make a ParamCount of 2. An index outside the
// range, negative ones included, yields an empty text. For index 0 only a non-empty result is
// required.
TEST(CommandLine, ParamStrAsMainStoredIt) {
  const char* args[] = {"/opt/tagvane/tagvane", "debug", "two words"};
  SetCommandLine(3, args);
  EXPECT_EQ(ParamCount(), 2);
  EXPECT_EQ(ParamStr(1), "debug");
  EXPECT_EQ(ParamStr(2), "two words");
  EXPECT_EQ(ParamStr(3), "");
  EXPECT_EQ(ParamStr(-1), "");
  EXPECT_FALSE(ParamStr(0).empty());
  // A new call replaces the stored line: "debug" is still in the array, but a count of 1 puts it
  // out of reach.
  SetCommandLine(1, args);
  EXPECT_EQ(ParamCount(), 0);
  EXPECT_EQ(ParamStr(1), "");
}
