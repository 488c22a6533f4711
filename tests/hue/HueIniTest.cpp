/*
 * Checks the settings store as a tree in memory and in its text, binary and on-disk forms. The
 * first tests build trees through the write calls and read them back by key and name, including
 * the rules for the current key and for converting between kinds. The form tests compare saved
 * bytes with golden files or spelled-out records, then load them again. Random trees go through
 * both forms and are compared entry by entry. The file tests follow Load and Save on disk: events,
 * pending changes written by the destructor, and what survives a failure.
 */
#include "hue/HueIni.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace hue_ini_test {
namespace {

using testsupport::DataDir;
using testsupport::ReadAll;
using testsupport::TempDir;
using testsupport::WriteAll;

// Copies the items into a vector, which the test macros can compare and print.
std::vector<std::string> Lines(TStrings& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.Count(); ++i) out.push_back(list.Get(i));
  return out;
}

// The marker default tells a value that was not delivered from a stored empty string, which would
// otherwise look alike.
std::string ReadStr(THueIniFile& ini, const std::string& key, const std::string& name, bool* found = nullptr) {
  std::string value;
  bool f = ini.ReadString(key, name, "<default>", value);
  if (found) *found = f;
  return value;
}

// ---------------------------------------------------------------------------------
// Keys and values in memory

TEST(HueIni, OpenKeyWalksCreatesAndReportsThePath) {
  THueIniFile ini;
  EXPECT_EQ(ini.CurrentPath(), "\\");
  // The first component is already missing, so the walk never leaves the root.
  EXPECT_FALSE(ini.OpenKey("\\a\\b", false));
  EXPECT_EQ(ini.CurrentPath(), "\\");
  EXPECT_TRUE(ini.OpenKey("\\a\\b\\", true));
  EXPECT_EQ(ini.CurrentPath(), "\\a\\b");
  EXPECT_TRUE(ini.OpenKey("c", true));
  EXPECT_EQ(ini.CurrentPath(), "\\a\\b\\c");
  // A relative name is appended to the current path and loses its trailing delimiter; a name with
  // a leading delimiter ignores the current path.
  EXPECT_EQ(ini.FullKey("d\\"), "\\a\\b\\c\\d");
  EXPECT_EQ(ini.FullKey("\\x"), "\\x");
  EXPECT_EQ(ini.ExtractKeyName("d"), "d");
  EXPECT_EQ(ini.ExtractParentKey("d"), "\\a\\b\\c");
  // The parent of a top-level key comes back as an empty string, not as "\\".
  EXPECT_EQ(ini.ExtractParentKey("\\top"), "");
  EXPECT_TRUE(ini.OpenKey("\\", false));
  EXPECT_EQ(ini.CurrentPath(), "\\");
  EXPECT_EQ(ini.FullKey("x"), "\\x");
  // The walk enters "a", then stops at the empty component. The current key therefore stays at
  // "\\a", and the two KeyExists calls that follow do not move it, as the last check shows.
  EXPECT_FALSE(ini.OpenKey("\\a\\\\b", true));  // empty component
  EXPECT_TRUE(ini.KeyExists("\\A\\B\\C"));  // names match ignoring case
  EXPECT_FALSE(ini.KeyExists("\\a\\z"));
  EXPECT_EQ(ini.CurrentPath(), "\\a");  // a failed direct open stays at the deepest key
}

TEST(HueIni, OperationsWithAKeyReturnToTheCurrentKey) {
  THueIniFile ini;
  ini.OpenKey("\\home", true);
  EXPECT_TRUE(ini.WriteInteger("\\other\\deep", "v", 1));
  EXPECT_TRUE(ini.WriteInteger("rel", "v", 2));
  EXPECT_EQ(ini.CurrentPath(), "\\home");
  int v = 0;
  // The relative name "rel" was resolved against the current key, so the value lies under
  // "\\home".
  EXPECT_TRUE(ini.ReadInteger("\\home\\rel", "v", 0, v));
  EXPECT_EQ(v, 2);
  EXPECT_EQ(ini.CurrentPath(), "\\home");
}

TEST(HueIni, NamesMatchIgnoringCaseAndSurroundingBlanks) {
  THueIniFile ini;
  ini.WriteString("\\", "Foo", "1st");
  // Trimmed and compared without case, this is the same entry as "Foo": the value is replaced,
  // while the name keeps its first spelling.
  ini.WriteString("\\", " foo\t", "2nd");
  EXPECT_EQ(ReadStr(ini, "\\", "FOO"), "2nd");
  TStringList values;
  ini.EnumValues("\\", values);
  EXPECT_EQ(Lines(values), std::vector<std::string>{"Foo"});
}

TEST(HueIni, ReadsConvertBetweenKinds) {
  THueIniFile ini;
  const BYTE bytes[] = {0x01, 0xAB, 0xFF};
  TStringList list;
  list.Add("x");
  list.Add("y");
  ini.WriteBool("\\", "b", true);
  ini.WriteInteger("\\", "i", -7);
  ini.WriteString("\\", "s", "12");
  ini.WriteString("\\", "t", "twelve");
  ini.WriteMultiString("\\", "l", list);
  ini.WriteBinary("\\", "bin", bytes, 3);
  THueIniEntry* pair = ini.CreateValue("\\", "p");
  // The pair is made by setting the kind on a created entry. It converts to none of the kinds read
  // below, so each read delivers its default.
  pair->ValueKind = hvkIntPair;

  struct Case {
    const char* name;
    bool boolFound, boolValue;
    bool intFound;
    int intValue;
    bool strFound;
    std::string strValue;
  };
  const Case cases[] = {
      {"b", true, true, false, 5, true, "true"},
      {"i", true, true, true, -7, true, "-7"},
      {"s", false, false, false, 12, true, "12"},  // a number in a string is delivered, not found
      {"t", false, false, false, 5, true, "twelve"},
      {"l", false, false, false, 5, true, "x\r\ny\r\n"},
      {"bin", false, false, false, 5, true, "454C 3 01 AB FF "},
      {"p", false, false, false, 5, false, "<default>"},
      {"missing", false, false, false, 5, false, "<default>"},
  };
  for (const auto& c : cases) {
    // Both variables start with something other than the default passed in (true against false, 0
    // against 5), so a read that left them untouched would show.
    bool b = true;
    EXPECT_EQ(ini.ReadBool("\\", c.name, false, b), c.boolFound) << c.name;
    EXPECT_EQ(b, c.boolValue) << c.name;
    int i = 0;
    EXPECT_EQ(ini.ReadInteger("\\", c.name, 5, i), c.intFound) << c.name;
    EXPECT_EQ(i, c.intValue) << c.name;
    bool found;
    EXPECT_EQ(ReadStr(ini, "\\", c.name, &found), c.strValue) << c.name;
    EXPECT_EQ(found, c.strFound) << c.name;
  }

  TStringList got;
  EXPECT_TRUE(ini.ReadMultiString("\\", "l", got));
  EXPECT_EQ(Lines(got), (std::vector<std::string>{"x", "y"}));
  EXPECT_FALSE(ini.ReadMultiString("\\", "t", got));

  BYTE buffer[8] = {};
  // Two bytes of room for three: the read fails but reports the size needed, so a caller can retry
  // with a larger buffer.
  int size = 2;
  EXPECT_FALSE(ini.ReadBinary("\\", "bin", buffer, size));
  EXPECT_EQ(size, 3);
  size = 8;
  EXPECT_TRUE(ini.ReadBinary("\\", "bin", buffer, size));
  EXPECT_EQ(size, 3);
  EXPECT_EQ(std::vector<BYTE>(buffer, buffer + 3), std::vector<BYTE>(bytes, bytes + 3));
}

TEST(HueIni, StringValuesEndAtTheirFirstNul) {
  THueIniFile ini;
  // The explicit length 5 is needed to get the NUL and "cd" into the argument at all; a plain
  // literal would already end at "ab".
  ini.WriteString("\\", "s", std::string("ab\0cd", 5));
  EXPECT_EQ(ReadStr(ini, "\\", "s"), "ab");
}

TEST(HueIni, DeleteClearAndRename) {
  THueIniFile ini;
  ini.WriteInteger("\\a\\b", "v", 1);
  ini.WriteInteger("\\a", "w", 2);
  ini.WriteInteger("\\c", "x", 3);

  // An empty value name stands for the key itself. The root has no such entry to hand out and
  // cannot be deleted.
  EXPECT_EQ(ini.GetValueEntry("\\", ""), nullptr);
  EXPECT_FALSE(ini.Delete("\\", ""));  // the root stays
  EXPECT_NE(ini.GetValueEntry("\\a", ""), nullptr);
  EXPECT_EQ(ini.GetValueEntry("\\a", "")->Name, "a");

  EXPECT_FALSE(ini.RenameKey("\\a", "c"));  // a sibling key has that name
  // A new name may not contain the delimiter, as it would read as a path of two keys.
  EXPECT_FALSE(ini.RenameKey("\\a", "x\\y"));
  ini.OpenKey("\\a\\b", false);
  EXPECT_TRUE(ini.RenameKey("\\a", "A2"));
  EXPECT_EQ(ini.CurrentPath(), "\\A2\\b");  // the current key follows the rename
  EXPECT_TRUE(ini.KeyExists("\\a2\\b"));

  // Keys and values share one set of names within a key, so a value cannot take the name of the
  // sub-key "b".
  EXPECT_FALSE(ini.RenameValue("\\A2", "w", "b"));  // a child of that name exists
  EXPECT_TRUE(ini.RenameValue("\\A2", "w", "w2"));
  int v = 0;
  EXPECT_TRUE(ini.ReadInteger("\\A2", "w2", 0, v));
  EXPECT_EQ(v, 2);

  // Deleting a key above the current one moves the current key out of it.
  EXPECT_TRUE(ini.Delete("\\A2", ""));
  EXPECT_EQ(ini.CurrentPath(), "\\");
  EXPECT_FALSE(ini.KeyExists("\\A2"));

  EXPECT_FALSE(ini.ClearKey("\\"));
  EXPECT_FALSE(ini.ClearKey("\\missing"));
  ini.OpenKey("\\c", false);
  // An empty key argument means the current key, here "\\c". Clearing removes its contents but not
  // the key, so the current path still holds.
  EXPECT_TRUE(ini.ClearKey(""));
  TStringList names;
  ini.EnumValues("\\c", names);
  EXPECT_TRUE(names.Count() == 0);
  EXPECT_EQ(ini.CurrentPath(), "\\c");
  // A key can also be deleted as a named entry of its parent.
  EXPECT_TRUE(ini.Delete("\\", "c"));
}

TEST(HueIni, EnumeratingCreatesTheKeyAndSplitsKeysFromValues) {
  THueIniFile ini;
  ini.WriteInteger("\\k\\sub", "v", 1);
  ini.WriteInteger("\\k", "val", 1);
  TStringList keys, values;
  EXPECT_TRUE(ini.EnumSubKeys("\\k", keys));
  EXPECT_TRUE(ini.EnumValues("\\k", values));
  EXPECT_EQ(Lines(keys), std::vector<std::string>{"sub"});
  EXPECT_EQ(Lines(values), std::vector<std::string>{"val"});
  // Enumerating a missing key succeeds and leaves the key behind, unlike KeyExists, which does not
  // create it.
  EXPECT_TRUE(ini.EnumSubKeys("\\new", keys));
  EXPECT_TRUE(ini.KeyExists("\\new"));
}

TEST(HueIni, SimpleModeKeepsOneLevelOfKeys) {
  THueIniFile ini;
  ini.WriteInteger("\\a\\b", "w", 7);
  ini.WriteBool("\\a", "flag", true);
  // The switch converts the tree already there: the nested key "a\\b" becomes one top-level key
  // whose name contains the delimiter, beside "a".
  ini.SetSimple(true);
  EXPECT_TRUE(ini.KeyExists("\\a\\b"));  // one flat name now
  TStringList keys;
  ini.EnumSubKeys("\\", keys);
  EXPECT_EQ(Lines(keys), (std::vector<std::string>{"a", "a\\b"}));
  int w = 0;
  EXPECT_TRUE(ini.ReadInteger("a\\b", "w", 0, w));
  EXPECT_EQ(w, 7);
  // Booleans and binary data are refused in simple mode, while integers are still taken. The flag
  // written before the switch is saved as 1.
  EXPECT_FALSE(ini.WriteBool("a", "x", true));
  EXPECT_FALSE(ini.WriteBinary("a", "x", "1", 1));
  EXPECT_TRUE(ini.WriteInteger("a", "x", 1));
  std::string text = ini.SaveToText();
  EXPECT_NE(text.find("\r\nflag=1\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\n[a\\b]\r\nw=7\r\n"), std::string::npos);

  // Switching back splits the flat name at the delimiter, so "b" is a child of "a" again.
  ini.SetSimple(false);
  keys.Clear();
  ini.EnumSubKeys("\\a", keys);
  EXPECT_EQ(Lines(keys), std::vector<std::string>{"b"});
  bool flag = false;
  EXPECT_TRUE(ini.ReadBool("\\a", "flag", false, flag));  // "1" came back as an integer
  EXPECT_TRUE(flag);
}

TEST(HueIni, RegistryOnlyOperationsRaiseInTheFileFormsNever) {
  THueIniFile ini;
  EXPECT_NO_THROW(ini.SetDelimiter('/'));
  ini.WriteInteger("/a/b", "v", 1);
  ini.OpenKey("/a/b", false);
  EXPECT_EQ(ini.CurrentPath(), "/a/b");
  // The delimiter is not stored in the tree: the same current key is reported with whichever one
  // is set.
  ini.SetDelimiter('\\');
  EXPECT_EQ(ini.CurrentPath(), "\\a\\b");
}

// ---------------------------------------------------------------------------------
// Text form

TEST(HueIniText, GoldenFilesByteForByte) {
  {
    THueIniFile ini;
    ini.WriteInteger("\\", "Main_Width", 800);
    EXPECT_EQ(ini.SaveToText(), ReadAll(DataDir() / "hue" / "main_width.ini"));
  }
  THueIniFile ini;
  const BYTE bytes[] = {0x01, 0xAB, 0xFF};
  TStringList order;
  order.Add("Title");
  order.Add("Artist");
  ini.WriteString("\\", "Title", "Norlith");
  ini.WriteInteger("\\", "Count", -12);
  ini.WriteBool("\\Columns", "Visible", true);
  ini.WriteInteger("\\Columns\\Main", "Width", 120);
  ini.WriteBinary("\\Columns\\Main", "State", bytes, 3);
  ini.WriteMultiString("\\Columns", "Order", order);
  THueIniEntry* split = ini.CreateValue("\\Columns", "Split");
  split->ValueKind = hvkIntPair;
  split->IntValue = 3;
  split->IntValue2 = -4;
  // A string entry named "#" and a number is written as a bare line without its name. That is why
  // the reloaded tree has it as "#17", after its place in the golden file.
  ini.CreateValue("\\Notes", "#1")->SetString("free text line");
  ini.OpenKey("\\Empty", true);
  ini.WriteBool("\\", "Flag", false);
  const std::string golden = ReadAll(DataDir() / "hue" / "all_kinds.ini");
  EXPECT_EQ(ini.SaveToText(), golden);

  // Loading the golden file gives the same tree back.
  THueIniFile back;
  ASSERT_TRUE(back.LoadFromText(golden));
  EXPECT_EQ(back.SaveToText(), golden);
  EXPECT_EQ(back.GetValueEntry("\\Columns", "Split")->ValueKind, hvkIntPair);
  EXPECT_EQ(ReadStr(back, "\\Notes", "#17"), "free text line");  // bare lines are named by line number
}

TEST(HueIniText, ValuesThatWouldReadBackDifferentlyAreQuoted) {
  THueIniFile ini;
  // Many of these would change if written bare: "1.5" would read as a pair, "TRUE" as a boolean,
  // "12" as an integer, the text after a semicolon would be lost, and a line break would split the
  // value.
  const std::vector<std::pair<std::string, std::string>> values = {
      {"Number", "1.5"},       {"Flag", "TRUE"},          {"Int", "12"},       {"Hex", "454C 1 00 "},
      {"Lead", "007"},         {"Path", "C:\\Music;Old"}, {"Lines", "a\r\nb"}, {"Quoted", "\"x\""},
      {"Plain", "say \"hi\""}, {"Spaces", " padded "},    {"Inner", "x\";\""}, {"Empty", ""},
  };
  for (const auto& [name, value] : values) ini.WriteString("\\Tricky", name, value);
  TStringList items;
  // The empty item and the one with a line break inside must each come back as a single item.
  for (const char* item : {"1.5", "a;b", "", "two\nlines"}) items.Add(item);
  ini.WriteMultiString("\\Tricky", "List", items);
  const std::string golden = ReadAll(DataDir() / "hue" / "tricky.ini");
  EXPECT_EQ(ini.SaveToText(), golden);

  THueIniFile back;
  ASSERT_TRUE(back.LoadFromText(golden));
  for (const auto& [name, value] : values) {
    bool found;
    EXPECT_EQ(ReadStr(back, "\\Tricky", name, &found), value) << name;
    // The kind needs its own check: a "12" that came back as an integer would still read as the
    // text "12".
    EXPECT_EQ(back.GetValueEntry("\\Tricky", name)->ValueKind, hvkString) << name;
  }
  TStringList got;
  ASSERT_TRUE(back.ReadMultiString("\\Tricky", "List", got));
  EXPECT_EQ(Lines(got), Lines(items));
}

TEST(HueIniText, ReadingTypesValuesByTheirLook) {
  // The three line endings are mixed on purpose, since CR LF, a lone LF and a lone CR each end a
  // line. The bare line is the twelfth, hence its name "#12" below.
  const std::string file =
      "; comment line\r\n"
      "a[5]=x\n"
      "a[0]=y\r"
      "pair=1.5\r\n"
      "lead=007\r\n"
      "big=99999999999\r\n"
      "plus=+5\r\n"
      "hex=$10\r\n"
      "b=TRUE\r\n"
      "bin=454C 2 00 0A\r\n"
      "badbin=454C 7FFFFFFF 00\r\n"
      "bare line\r\n"
      "cut=b;c\r\n"
      "kept=x\"b;c\" ;tail\r\n"
      "oldquoted=\"C:\\dir\"\r\n"
      "spaced = v \r\n"
      "=ignored\r\n"
      "[sec\r\n"
      "s=1\r\n"
      "[a\\\\b]\r\n"
      "lost=1\r\n"
      "[\\abs]\r\n"
      "k=2\r\n";
  THueIniFile ini;
  ASSERT_TRUE(ini.LoadFromText(file));

  TStringList list;
  ASSERT_TRUE(ini.ReadMultiString("\\", "a", list));
  // The items follow the order of their lines, not their indexes: a[5] comes before a[0], so "x"
  // is first.
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"x", "y"}));

  struct Case {
    const char* key;
    const char* name;
    BYTE kind;
    const char* text;  // ReadString
  };
  // A leading zero, a plus sign, a dollar prefix or a number beyond 32 bits leaves a string. So
  // does "badbin", whose count claims far more than the one byte that follows. In "kept" the
  // quotes protect the first semicolon and the second starts the comment, so the blank before it
  // stays in the value. The section line without its closing bracket still opens "sec".
  const Case cases[] = {
      {"\\", "pair", hvkIntPair, "<default>"},   {"\\", "lead", hvkString, "007"},
      {"\\", "big", hvkString, "99999999999"},   {"\\", "plus", hvkString, "+5"},
      {"\\", "hex", hvkString, "$10"},           {"\\", "b", hvkBoolean, "true"},
      {"\\", "bin", hvkBinary, "454C 2 00 0A "}, {"\\", "badbin", hvkString, "454C 7FFFFFFF 00"},
      {"\\", "#12", hvkString, "bare line"},     {"\\", "cut", hvkString, "b"},
      {"\\", "kept", hvkString, "x\"b;c\" "},    {"\\", "oldquoted", hvkString, "\"C:\\dir\""},
      {"\\", "spaced ", hvkString, " v "},       {"\\sec", "s", hvkInteger, "1"},
  };
  for (const auto& c : cases) {
    THueIniEntry* e = ini.GetValueEntry(c.key, c.name);
    ASSERT_NE(e, nullptr) << c.name;
    EXPECT_EQ(e->ValueKind, c.kind) << c.name;
    EXPECT_EQ(ReadStr(ini, c.key, c.name), c.text) << c.name;
  }
  EXPECT_EQ(ini.Root()->FindChild(""), nullptr);  // "=ignored" made nothing
  EXPECT_FALSE(ini.KeyExists("\\a\\\\b"));
  // Values below a section that cannot be opened are dropped; they do not fall into the root or
  // the section before it.
  EXPECT_EQ(ini.GetValueEntry("\\", "lost"), nullptr);
  EXPECT_EQ(ini.GetValueEntry("\\", "k"), nullptr);  // "[\abs]" names an empty first component
  TStringList keys;
  ini.EnumSubKeys("\\", keys);
  EXPECT_EQ(Lines(keys), (std::vector<std::string>{"a", "sec"}));  // "a" was entered before the empty component

  // The list is written back by position, the bare line as itself.
  std::string text = ini.SaveToText();
  // Saving renumbers the list from zero, so indexes 5 and 0 become 0 and 1.
  EXPECT_NE(text.find("\r\na[0]=x\r\na[1]=y\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\nbare line\r\n"), std::string::npos);
}

TEST(HueIniText, ParseLineSplitsOnceAndHonoursQuotes) {
  THueIniFile ini;
  struct Case {
    const char* line;
    const char* name;
    const char* value;
    bool divider;
  };
  // The first equals sign outside quotes divides name from value, and later ones belong to the
  // value. A semicolon outside quotes ends the line's content. Quotes and blanks are handed back
  // as they stand.
  const Case cases[] = {
      {"a = b", "a ", " b", true},         {"a=b=c", "a", "b=c", true},           {"a=b;c", "a", "b", true},
      {"\"a=b\"=c", "\"a=b\"", "c", true}, {"a=\"b;c\";d", "a", "\"b;c\"", true}, {"plain", "plain", "", false},
      {";all comment", "", "", false},
  };
  for (const auto& c : cases) {
    std::string name, value;
    bool divider;
    ini.ParseLine(c.line, name, value, divider);
    EXPECT_EQ(name, c.name) << c.line;
    EXPECT_EQ(value, c.value) << c.line;
    EXPECT_EQ(divider, c.divider) << c.line;
  }
}

// ---------------------------------------------------------------------------------
// Binary form

TEST(HueIniBinary, LayoutOfKeyAndValueRecords) {
  THueIniFile ini;
  ini.WriteInteger("\\", "i", 258);
  ini.WriteString("\\k", "s", "ab");
  // A key record is the byte 1, a four-byte length and the path. A value record is the byte 0, the
  // name's length and the name, a kind byte, the data's length and the data. Numbers have their
  // low byte first: 258 is 2 + 1 * 256, so it is stored as 2, 1, 0, 0. The string's data is 6
  // long, a four-byte count and two characters. The sizes 5, 15, 6 and 17 are those of the four
  // records; without a total, the text would end at its first NUL.
  const std::string expected(
      "\1"
      "\0\0\0\0"
      "\0"
      "\1\0\0\0"
      "i"
      "\2"
      "\4\0\0\0"
      "\2\1\0\0"
      "\1"
      "\1\0\0\0"
      "k"
      "\0"
      "\1\0\0\0"
      "s"
      "\3"
      "\6\0\0\0"
      "\2\0\0\0"
      "ab",
      5 + 15 + 6 + 17);
  EXPECT_EQ(ini.SaveToBinary(), expected);
}

TEST(HueIniBinary, MalformedFilesAreRefusedAndTheTreeIsKept) {
  const std::string good = [] {
    THueIniFile ini;
    ini.WriteString("\\k", "s", "ab");
    return ini.SaveToBinary();
  }();
  struct Case {
    const char* what;
    std::string bytes;
  };
  // Each entry breaks one rule of the layout, with its length given because of the NULs inside.
  // The truncated path announces 5 characters and has 2; the name length of four FF bytes is -1
  // when signed; the integer has 2 bytes where 4 are needed; the binary value counts 65535 bytes
  // and none follow; the string counts 9 characters with no data left.
  const std::vector<Case> cases = {
      {"unknown record", std::string("\2", 1)},
      {"truncated key path", std::string("\1\5\0\0\0ab", 7)},
      {"negative name length", std::string("\0\xFF\xFF\xFF\xFF", 5)},
      {"huge data length", std::string("\0\1\0\0\0n\3\xFF\xFF\xFF\x7F", 11)},
      {"unknown kind", std::string("\0\1\0\0\0n\x09\0\0\0\0", 11)},
      {"integer too short", std::string("\0\1\0\0\0n\2\2\0\0\0\1\2", 13)},
      {"binary count beyond its data", std::string("\0\1\0\0\0n\5\4\0\0\0\xFF\xFF\0\0", 15)},
      {"string longer than its data", std::string("\0\1\0\0\0n\3\4\0\0\0\x09\0\0\0", 15)},
      {"list item beyond its data", std::string("\0\1\0\0\0n\4\6\0\0\0\1\0\0\0ab", 17)},
      {"cut short", good.substr(0, good.size() - 1)},
  };
  for (const auto& c : cases) {
    THueIniFile ini;
    // A value and a current key below the root are set up first, so a load that cleared or moved
    // anything before it failed would show.
    ini.WriteInteger("\\keep", "me", 42);
    ini.OpenKey("\\keep", false);
    EXPECT_FALSE(ini.LoadFromBinary(c.bytes)) << c.what;
    int v = 0;
    EXPECT_TRUE(ini.ReadInteger("\\keep", "me", 0, v)) << c.what;
    EXPECT_EQ(v, 42) << c.what;
    EXPECT_EQ(ini.CurrentPath(), "\\keep") << c.what;
  }
  THueIniFile ini;
  EXPECT_TRUE(ini.LoadFromBinary(good));
  EXPECT_EQ(ReadStr(ini, "\\k", "s"), "ab");
}

TEST(HueIniBinary, ValuesOfAKeyThatCannotBeOpenedAreSteppedOver) {
  // The first key has an empty component and cannot be opened, so its value "n" must be skipped by
  // its length for the reader to find the next record. The key record with an empty path then
  // leads back to the root, where "m" belongs.
  std::string bytes(
      "\1\4\0\0\0a\\\\b"
      "\0\1\0\0\0n\2\4\0\0\0\1\0\0\0"
      "\1\0\0\0\0"
      "\0\1\0\0\0m\1\1\0\0\0\1",
      9 + 15 + 5 + 12);
  THueIniFile ini;
  ASSERT_TRUE(ini.LoadFromBinary(bytes));
  EXPECT_EQ(ini.GetValueEntry("\\", "n"), nullptr);
  bool m = false;
  EXPECT_TRUE(ini.ReadBool("\\", "m", false, m));
  EXPECT_TRUE(m);
}

// ---------------------------------------------------------------------------------
// Round trips of random trees

struct TValue {
  BYTE kind;
  bool b = false;
  std::int32_t i = 0, j = 0;
  std::string s;
  std::vector<std::string> items;
  std::vector<BYTE> bytes;
};

// Builds a tree from a seed through the store's own write calls. The same seed repeats the same
// tree with the same standard library; another library's distributions may draw differently.
class TRandomTree {
public:
  // Empty lists are optional because the text form shows a list through its item lines; the
  // round-trip test allows them for the binary form alone.
  TRandomTree(unsigned seed, bool allowEmptyLists) : rng(seed), emptyLists(allowEmptyLists) {}

  // Adds up to six entries below the path and descends into about a quarter of them. From depth 4
  // on it writes values only, which ends the recursion.
  void Fill(THueIniFile& ini, const std::string& path, int depth) {
    int n = Pick(0, 6);
    for (int k = 0; k < n; ++k) {
      std::string name = Name();
      // The store ignores case in names, so "ab" after "AB" would hit the same entry; such a draw
      // is skipped.
      if (used[path].count(UpperCase(name))) continue;
      used[path].insert(UpperCase(name));
      if (depth < 4 && Pick(0, 3) == 0) {
        std::string child = path + "\\" + name;
        ASSERT_TRUE(ini.OpenKey(child, true));
        // Back to the root at once, because at the top level the path is empty and an empty key
        // means the current one. Without this the next top-level value would land in the child.
        ini.OpenKey("\\", false);
        if (Pick(0, 4) == 0) WriteValue(ini, path, name);  // a key that holds a value too
        Fill(ini, child, depth + 1);
      } else {
        WriteValue(ini, path, name);
      }
    }
  }

private:
  // Both bounds are included.
  int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

  std::string Name() {
    static const char chars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
    std::string s;
    int n = Pick(1, 8);
    // The array holds 63 characters and a terminating NUL, so sizeof is 64 and the last usable
    // index is 62.
    for (int k = 0; k < n; ++k) s += chars[Pick(0, sizeof chars - 2)];
    return s;
  }

  std::string Text(bool lineBreaks) {
    // Mostly pieces the text form gives a meaning to, such as dividers, quotes, comment marks,
    // number and boolean looks and line breaks, so that joining them tests the quoting. None
    // contains a NUL, at which a string value would be cut.
    static const std::vector<std::string> pieces = {
        "a", "Z", " ",    ";",          "\"",   "\\",    "=",   "[",  "]", "#",    ".",  "-",  "+",    "$",  "0",   "1",
        "7", "x", "454C", "454C 1 00 ", "TRUE", "false", "1.5", "\t", "é", "日本", "\r", "\n", "\r\n", ";c", "\"\""};
    std::string s;
    int n = Pick(0, 6);
    for (int k = 0; k < n; ++k) {
      const std::string& p = pieces[Pick(0, static_cast<int>(pieces.size()) - 1)];
      if (!lineBreaks && p.find_first_of("\r\n") != std::string::npos) continue;
      s += p;
    }
    return s;
  }

  void WriteValue(THueIniFile& ini, const std::string& path, const std::string& name) {
    // Drawn before the kind is chosen, so it uses up one number for every value. The cast makes
    // half of the range negative.
    std::int32_t big = static_cast<std::int32_t>(rng());
    switch (Pick(1, 6)) {
      case 1: ini.WriteBool(path, name, Pick(0, 1) == 1); break;
      case 2: ini.WriteInteger(path, name, Pick(0, 1) ? big : Pick(-3, 3)); break;
      case 3: ini.WriteString(path, name, Text(true)); break;
      case 4: {
        TStringList list;
        int n = Pick(emptyLists ? 0 : 1, 4);
        for (int k = 0; k < n; ++k) list.Add(Text(true));
        ini.WriteMultiString(path, name, list);
        break;
      }
      case 5: {
        // The size may be 0, in which case data() may be null and the store gets it with a length
        // of 0.
        std::vector<BYTE> bytes(static_cast<std::size_t>(Pick(0, 20)));
        for (BYTE& b : bytes) b = static_cast<BYTE>(rng());
        ini.WriteBinary(path, name, bytes.data(), static_cast<int>(bytes.size()));
        break;
      }
      case 6: {
        THueIniEntry* e = ini.CreateValue(path, name);
        e->ValueKind = hvkIntPair;
        e->IntValue = Pick(0, 1) ? big : Pick(0, 9);
        e->IntValue2 = Pick(-100, 100000);
        break;
      }
    }
  }

  std::mt19937 rng;
  bool emptyLists;
  // Upper-cased names already taken, listed by the path of their key.
  std::map<std::string, std::set<std::string>> used;
};

// Trees compared by name (order of keys and values may differ after a load).
void ExpectSameTree(const THueIniEntry* a, const THueIniEntry* b, const std::string& path) {
  // Sorting both sides by upper-cased name makes the comparison independent of the order of the
  // children.
  std::map<std::string, const THueIniEntry*> ma, mb;
  for (int i = 0; i < a->ChildCount(); ++i) ma[UpperCase(a->Child(i)->Name)] = a->Child(i);
  for (int i = 0; i < b->ChildCount(); ++i) mb[UpperCase(b->Child(i)->Name)] = b->Child(i);
  // Two children whose names differ only in case would share one map slot and make the map smaller
  // than the child count.
  ASSERT_EQ(ma.size(), static_cast<std::size_t>(a->ChildCount())) << path;
  std::vector<std::string> na, nb;
  for (auto& [k, v] : ma) na.push_back(k);
  for (auto& [k, v] : mb) nb.push_back(k);
  // This must stop the function: the lookup in the loop would insert a null pointer for a name the
  // second tree lacks, and the next line would read through it.
  ASSERT_EQ(na, nb) << path;
  for (auto& [k, x] : ma) {
    const THueIniEntry* y = mb[k];
    std::string where = path + "\\" + x->Name;
    EXPECT_EQ(x->Name, y->Name) << where;
    EXPECT_EQ(x->IsKey, y->IsKey) << where;
    // Fatal as well, since the kind decides which fields of both entries are compared.
    ASSERT_EQ(x->ValueKind, y->ValueKind) << where;
    switch (x->ValueKind) {
      case hvkBoolean: EXPECT_EQ(x->BoolValue, y->BoolValue) << where; break;
      case hvkInteger: EXPECT_EQ(x->IntValue, y->IntValue) << where; break;
      case hvkString: EXPECT_EQ(x->StrValue, y->StrValue) << where; break;
      case hvkStrings: {
        TStringList& la = *x->ListValue;
        TStringList& lb = *y->ListValue;
        EXPECT_EQ(Lines(la), Lines(lb)) << where;
        break;
      }
      case hvkBinary:
        EXPECT_EQ(x->BinSize, y->BinSize) << where;
        EXPECT_EQ(x->BinValue, y->BinValue) << where;
        break;
      case hvkIntPair:
        EXPECT_EQ(x->IntValue, y->IntValue) << where;
        EXPECT_EQ(x->IntValue2, y->IntValue2) << where;
        break;
    }
    // Done for values too, as an entry can hold a value and children at once.
    ExpectSameTree(x, y, where);
  }
}

TEST(HueIniRoundTrip, RandomTreesThroughTextAndBinaryForms) {
  for (bool binary : {false, true}) {
    for (unsigned seed = 1; seed <= 150; ++seed) {
      THueIniFile ini;
      TRandomTree(seed, binary).Fill(ini, "", 0);
      std::string data = binary ? ini.SaveToBinary() : ini.SaveToText();
      THueIniFile back;
      ASSERT_TRUE(binary ? back.LoadFromBinary(data) : back.LoadFromText(data)) << seed;
      SCOPED_TRACE((binary ? "binary seed " : "text seed ") + std::to_string(seed));
      ExpectSameTree(ini.Root(), back.Root(), "");
      // Ends at the first tree that differs; the trace above names its form and seed, which is
      // enough to build it again.
      if (HasFailure()) return;
      // From the first load on, saving and loading changes nothing, bytes included.
      std::string again = binary ? back.SaveToBinary() : back.SaveToText();
      THueIniFile third;
      ASSERT_TRUE(binary ? third.LoadFromBinary(again) : third.LoadFromText(again));
      // Compared with the second save, not the first, because the first load may put keys and
      // values in another order.
      EXPECT_EQ(binary ? third.SaveToBinary() : third.SaveToText(), again);
    }
  }
}

// ---------------------------------------------------------------------------------
// Files

TEST(HueIniFile, SaveAndLoadThroughTheFileWithEvents) {
  TempDir dir;
  std::vector<std::string> events;
  {
    THueIniFile ini;
    ini.OnBeforeSave = [&](TObject*) { events.push_back("before save"); };
    ini.OnAfterSave = [&](TObject*) { events.push_back("after save"); };
    // Fails for want of a path, yet still fires both events. They are the first pair in the list
    // checked below; the second pair comes from the real save. The destructor adds none, as
    // nothing is pending by then.
    EXPECT_FALSE(ini.Save());  // no Path
    ini.SetPath(dir.file("qor.ini"));
    ini.WriteInteger("\\", "Main_Width", 800);
    EXPECT_TRUE(ini.Modified());
    EXPECT_TRUE(ini.Save());
    EXPECT_FALSE(ini.Modified());
  }
  EXPECT_EQ(events, (std::vector<std::string>{"before save", "after save", "before save", "after save"}));
  EXPECT_EQ(ReadAll(dir.path() / "qor.ini"), ReadAll(DataDir() / "hue" / "main_width.ini"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);  // no temporary left

  events.clear();
  THueIniFile ini;
  ini.OnBeforeLoad = [&](TObject*) { events.push_back("before load"); };
  ini.OnAfterLoad = [&](TObject*) { events.push_back("after load"); };
  ini.SetPath(dir.file("QOR.INI"));  // the platform finds the file ignoring case
  // Moves the current key off the root, to show that a load returns it there.
  ini.OpenKey("\\x", true);
  EXPECT_TRUE(ini.Load());
  EXPECT_EQ(ini.CurrentPath(), "\\");
  EXPECT_FALSE(ini.Modified());
  int w = 0;
  EXPECT_TRUE(ini.ReadInteger("", "main_width", 0, w));
  EXPECT_EQ(w, 800);
  EXPECT_EQ(events, (std::vector<std::string>{"before load", "after load"}));
}

TEST(HueIniFile, DestructorSavesPendingChangesAndWritingAtOnceWithoutLazyWrite) {
  TempDir dir;
  {
    THueIniFile ini;
    ini.SetPath(dir.file("lazy.ini"));
    // By default a write only marks the store as changed; the file appears when the scope ends and
    // the destructor saves.
    ini.WriteInteger("\\", "v", 1);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "lazy.ini"));
  }
  EXPECT_NE(ReadAll(dir.path() / "lazy.ini").find("v=1\r\n"), std::string::npos);

  THueIniFile ini;
  ini.SetPath(dir.file("eager.ini"));
  ini.SetLazyWrite(false);
  ini.WriteInteger("\\", "v", 2);
  // Read while the store is still alive, so the file must come from the write itself and not from
  // the destructor.
  EXPECT_NE(ReadAll(dir.path() / "eager.ini").find("v=2\r\n"), std::string::npos);
}

TEST(HueIniFile, MissingFileRaisesAndKeepsTheTree) {
  // Declared before the store and so destroyed after it: the store still has an unsaved change at
  // the end, and its destructor writes into this folder.
  TempDir dir;
  THueIniFile ini;
  int afterLoad = 0;
  ini.OnAfterLoad = [&](TObject*) { ++afterLoad; };
  ini.WriteInteger("\\", "keep", 1);
  ini.SetPath(dir.file("missing.ini"));
  EXPECT_THROW(ini.Load(), EFOpenError);
  // The event fires even though Load raised.
  EXPECT_EQ(afterLoad, 1);
  int v = 0;
  EXPECT_TRUE(ini.ReadInteger("\\", "keep", 0, v));
  ini.Loaded();  // the form-loading hook swallows the error
  EXPECT_TRUE(ini.ReadInteger("\\", "keep", 0, v));
}

TEST(HueIniFile, MalformedBinaryFileReportsFailureAndKeepsTheTree) {
  TempDir dir;
  // A value record whose data length, 0x7FFFFFFF, runs far past the end of the file.
  WriteAll(dir.path() / "bad.bin", std::string("\0\1\0\0\0n\3\xFF\xFF\xFF\x7F", 11));
  THueIniFile ini;
  ini.SetBinaryMode(true);
  ini.WriteInteger("\\", "keep", 1);
  ini.SetPath(dir.file("bad.bin"));
  EXPECT_FALSE(ini.Load());
  int v = 0;
  EXPECT_TRUE(ini.ReadInteger("\\", "keep", 0, v));

  // Saving the kept tree under another name and loading it into a second store shows that it is
  // still whole after the failed load.
  ini.SetPath(dir.file("good.bin"));
  EXPECT_TRUE(ini.Save());
  THueIniFile back;
  back.SetBinaryMode(true);
  back.SetPath(dir.file("good.bin"));
  EXPECT_TRUE(back.Load());
  EXPECT_TRUE(back.ReadInteger("\\", "keep", 0, v));
}

TEST(HueIniFile, SaveReplacesTheFileInsteadOfRewritingIt) {
  TempDir dir;
  const auto file = dir.path() / "qor.ini";
  const auto link = dir.path() / "old-copy";
  WriteAll(file, "old contents\r\n");
  // Both names now lead to the same file on disk. Writing in place would change what the link
  // shows, while putting a new file under the name leaves it alone.
  std::filesystem::create_hard_link(file, link);
  THueIniFile ini;
  ini.SetPath(file.string());
  ini.WriteInteger("\\", "v", 1);
  ASSERT_TRUE(ini.Save());
  // The old file was never opened for writing: its other name still shows it whole.
  EXPECT_EQ(ReadAll(link), "old contents\r\n");
  EXPECT_NE(ReadAll(file).find("v=1"), std::string::npos);
  // Just the settings file and the link; no temporary is left over.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

TEST(HueIniFile, FailedSaveLeavesTheTargetAndNoTemporary) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "target");
  // With something inside, the folder also shows that the failed save did not empty it.
  WriteAll(dir.path() / "target" / "inside", "x");
  int afterSave = 0;
  THueIniFile ini;
  ini.SetPath((dir.path() / "target").string());  // a folder cannot be replaced by a file
  ini.WriteInteger("\\", "v", 1);
  ini.OnAfterSave = [&](TObject*) { ++afterSave; };
  EXPECT_THROW(ini.Save(), EStreamError);
  EXPECT_EQ(afterSave, 1);
  // After a failed save the change still counts as unsaved.
  EXPECT_TRUE(ini.Modified());
  EXPECT_EQ(ReadAll(dir.path() / "target" / "inside"), "x");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

  // Here the failure comes earlier, when a file is to be created in a folder that does not exist,
  // so a different exception is raised than for the failed replacement.
  ini.SetPath((dir.path() / "no-such-folder" / "qor.ini").string());
  EXPECT_THROW(ini.Save(), EFCreateError);
  // The store is still modified and its destructor would try to save again. Without a path, Save
  // just answers false.
  ini.SetPath("");
}

}  // namespace

}  // namespace hue_ini_test
