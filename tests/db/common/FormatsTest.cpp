// Text encodings of binary data: hexadecimal, Base64, UU and XX, the registry, and the
// validation that guards decoding.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "db/common/ETblCipher_Formats.h"
#include "tests/support/TestSupport.h"

namespace {

std::string Bin(std::initializer_list<int> Bytes) {
  std::string s;
  for (int b : Bytes) s += char(b);
  return s;
}

std::string RandomBytes(std::mt19937& Rng, std::size_t N) {
  std::string s(N, '\0');
  for (char& c : s) c = char(Rng() & 0xFF);
  return s;
}

}  // namespace

TEST(StringFormats, HexadecimalCases) {
  EXPECT_EQ(EncodeToFormat(Bin({0xAB, 0x0C}), 16), "AB0C");
  EXPECT_EQ(EncodeToFormat(Bin({0xAB, 0x0C}), 1016), "ab0c");
  struct Case {
    const char* Text;
    int Format;
    std::string Bytes;
  } cases[] = {
      {"$AB 0c", 16, Bin({0xAB, 0x0C})},
      {"0x1f", 16, Bin({0x1F})},
      {"0X1F", 1016, Bin({0x1F})},
      {"12, 34; 0xAB", 16, Bin({0xAB})},  // the first prefix drops what came before
      {"$12 $34", 16, Bin({0x12, 0x34})},  // later prefixes are passed over
      {"ABC", 16, Bin({0xAB})},  // a trailing odd digit is dropped
      {"[de:ad]", 1016, Bin({0xDE, 0xAD})},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeFromFormat(c.Text, c.Format), c.Bytes) << c.Text;
  try {
    DecodeFromFormat("12g4", 16);
    FAIL() << "no exception";
  } catch (const EStringFormat& e) {
    EXPECT_EQ(e.Message, "Input is not an valid Hexadecimal Format.");
  }
  EXPECT_THROW(DecodeFromFormat("12G4", 1016), EStringFormat);
}

TEST(StringFormats, Base64Rfc4648) {
  const std::pair<const char*, const char*> cases[] = {{"f", "Zg=="},         {"fo", "Zm8="},
                                                       {"foo", "Zm9v"},       {"foob", "Zm9vYg=="},
                                                       {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
  for (const auto& [plain, text] : cases) {
    EXPECT_EQ(EncodeToFormat(plain, 4196), text);
    EXPECT_EQ(EncodeToFormat(plain, -1), text);  // the default format
    EXPECT_EQ(DecodeFromFormat(text, 4196), plain);
    std::string bare = text;
    std::erase(bare, '=');
    EXPECT_EQ(DecodeFromFormat(bare, 4196), plain) << bare;  // padding may be left out
  }
  EXPECT_EQ(DecodeFromFormat("Zm9v\r\nYmFy", 4196), "foobar");
  EXPECT_EQ(DecodeFromFormat("Zm9\r\nvYg", 4196), "foob");
  EXPECT_THROW(DecodeFromFormat("Zm9v!", 4196), EStringFormat);
}

TEST(StringFormats, UUMatchesPythonBinascii) {
  REQUIRE_TOOL("python3");
  std::mt19937 rng(1234);
  std::vector<std::string> samples;
  std::string hexList;
  for (std::size_t n : {1u, 2u, 3u, 44u, 45u, 46u, 90u, 200u}) {
    samples.push_back(RandomBytes(rng, n));
    hexList += EncodeToFormat(samples.back(), 1016) + " ";
  }
  // binascii encodes at most 45 bytes a line; our text is its lines without breaks.
  std::string out;
  ASSERT_EQ(testsupport::Run("python3 -c \"import binascii,sys\n"
                             "for h in sys.argv[1].split():\n"
                             "  d=bytes.fromhex(h)\n"
                             "  print(''.join(binascii.b2a_uu(d[i:i+45], backtick=True).decode().rstrip('\\\\n')"
                             " for i in range(0, len(d), 45)))\" '" +
                                 hexList + "'",
                             &out),
            0);
  std::vector<std::string> expect;
  for (std::size_t start = 0, nl; (nl = out.find('\n', start)) != std::string::npos; start = nl + 1)
    expect.push_back(out.substr(start, nl - start));
  ASSERT_EQ(expect.size(), samples.size()) << out;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    SCOPED_TRACE(samples[i].size());
    EXPECT_EQ(EncodeToFormat(samples[i], 21845), expect[i]);
    EXPECT_EQ(DecodeFromFormat(expect[i], 21845), samples[i]);
  }
}

TEST(StringFormats, UUAndXXKnownTextAndLines) {
  EXPECT_EQ(EncodeToFormat("Cat", 21845), "#0V%T");
  EXPECT_EQ(EncodeToFormat("Cat", 22616), "1Eq3o");
  EXPECT_EQ(DecodeFromFormat("1Eq3o", 22616), "Cat");
  // Text with line breaks between lines, as other encoders write it, decodes too.
  EXPECT_EQ(DecodeFromFormat("#0V%T\r\n#0V%T\n", 21845), "CatCat");
  // Blanks inside a line are passed over.
  EXPECT_EQ(DecodeFromFormat("#0V %T", 21845), "Cat");

  std::mt19937 rng(99);
  for (int format : {21845, 22616}) {
    std::string data = RandomBytes(rng, 1000);
    std::string text = EncodeToFormat(data, format);
    EXPECT_EQ(text.size(), 22u * 61 + 1 + 4 * 4);  // 22 full lines, then 10 bytes
    EXPECT_EQ(DecodeFromFormat(text, format), data);
  }
}

TEST(StringFormats, UURejectsBrokenLines) {
  const std::pair<const char*, int> bad[] = {
      {"#0V%", 21845},  // a line shorter than its count
      {"n0V%T", 21845},  // count character above 45 (not a UU digit at all)
      {"_0V%T", 21845},  // count 63
      {"#0V%Tz", 21845},  // trailing garbage
      {"1Eq3", 22616},
  };
  for (const auto& [text, format] : bad) {
    SCOPED_TRACE(text);
    try {
      DecodeFromFormat(text, format);
      FAIL() << "no exception";
    } catch (const EStringFormat& e) {
      EXPECT_EQ(e.Message,
                std::string("Input is not an valid ") + (format == 21845 ? "UU Coding" : "XX Coding") + " Format.");
    }
  }
  // Decoding without validation stops at the end instead of reading past it.
  EXPECT_EQ(TStringFormat_UU::Class()->DecodeText("#0V", 3), "");
  EXPECT_THROW(TStringFormat_UU::Class()->DecodeText("n", 1), EStringFormat);
}

TEST(StringFormats, RegistryAndSpecialNumbers) {
  EXPECT_EQ(EncodeToFormat("abc", 0), "");
  EXPECT_EQ(DecodeFromFormat("abc", 0), "");
  EXPECT_EQ(EncodeToFormat("", 7), "");  // nothing to do for no input
  try {
    EncodeToFormat("abc", 7);
    FAIL() << "no exception";
  } catch (const EStringFormat& e) {
    EXPECT_EQ(e.Message, "String Format \"7\" not exists.");
  }
  EXPECT_EQ(EncodeToFormat("abc", 1), "abc");
  const char zeroTerminated[] = "ab\0cd";
  EXPECT_EQ(EncodeToFormat(zeroTerminated, -1, 1), "ab");  // Len -1: up to the first zero

  EXPECT_EQ(FindStringFormat(-1), TStringFormat_MIME64::Class());
  const std::pair<int, const char*> names[] = {
      {1, "copy Input to Output"}, {16, "Hexadecimal"},  {1016, "Hexadecimal lowercase"},
      {4196, "MIME Base 64"},      {21845, "UU Coding"}, {22616, "XX Coding"}};
  for (const auto& [id, name] : names) {
    ASSERT_NE(FindStringFormat(id), nullptr);
    EXPECT_EQ(FindStringFormat(id)->DisplayName(), name);
  }

  // A class with a registered number takes that entry's place.
  struct Upper : TStringFormat_HEXL {
    std::int32_t FormatId() const override { return 16; }
  };
  static const Upper upper;
  TStringFormatClass list[] = {&upper, nullptr};
  AddStringFormats(list, 2);
  EXPECT_EQ(EncodeToFormat(Bin({0xAB}), 16), "ab");
  TStringFormatClass restore[] = {TStringFormat_HEX::Class()};
  AddStringFormats(restore, 1);
  EXPECT_EQ(EncodeToFormat(Bin({0xAB}), 16), "AB");
}
