// TWebTextParser: field cleaning, block classification, lyrics cleaning and the line
// routines, by tables; CleanField also against a Python model built from the same
// patterns.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "album/WebParser.h"
#include "tags/Unicode.h"
#include "tests/support/TestSupport.h"

namespace {

// Every line gets its own CRLF, the last one too, so Lines({"a"}) is "a\r\n". The expected values
// below rely on that final break.
std::string Lines(std::initializer_list<const char*> lines) {
  std::string out;
  for (const char* l : lines) out += std::string(l) + "\r\n";
  return out;
}

// The tables hold UTF-8 while the line routines take and return UTF-16. Results go back through U
// so that a failed check prints readable text.
std::u16string W(const std::string& s) { return UTF8ToWide(s); }
std::string U(const std::u16string& s) { return WideToUTF8(s); }

// Only digits running from the start up to a slash or the end count: "3/12" gives 3, but the space
// in "3 /4" makes it 0. A number too large for a 32-bit int, such as 99999999999, also gives 0
// instead of wrapping.
TEST(WebParser, TrackNumber) {
  const std::pair<const char*, int> cases[] = {{"3/12", 3}, {"A1", 0},  {"", 0},     {"12", 12},
                                               {"/5", 0},   {"007", 7}, {"3 /4", 0}, {"99999999999", 0}};
  for (auto [text, want] : cases) EXPECT_EQ(TWebTextParser::TrackNumber(text), want) << text;
}

// Kind picks the part to extract: 1 the track number, 2 the title, 3 the performer, 4 the year, 5
// the month and 6 the day.
struct FieldCase {
  const char* Text;
  int Kind;
  const char* Expected;
};

// Kinds 5 and 6 depend on the length of the part: "Mar" is returned as a month but "March" gives
// an empty string, and day 14 is returned but 145 is not. Kinds 1 to 3 give "March 14, 2000" back
// whole.
TEST(WebParser, CleanField) {
  const FieldCase cases[] = {
      {"12. Some Title - 3:45", 2, "Some Title"},
      {"12. Some Title", 1, "12"},
      {"(Intro) Song (live)", 2, "[Intro] Song"},
      {"review 3. Title", 2, "Title"},
      {"7. Track performed by Jane Doe - 3:45", 2, "Track"},
      {"7. Track performed by Jane Doe - 3:45", 3, "Jane Doe"},
      {"5. Song (John Smith)", 3, "John Smith"},
      {"Mar 14, 2000", 4, "2000"},
      {"Mar 14, 2000", 5, "Mar"},
      {"Mar 14, 2000", 6, "14"},
      {"March 14, 2000", 1, "March 14, 2000"},
      {"March 14, 2000", 2, "March 14, 2000"},
      {"March 14, 2000", 3, "March 14, 2000"},
      {"March 14, 2000", 4, "2000"},
      {"March 14, 2000", 5, ""},
      {"March 14, 2000", 6, "14"},
      {"March 14, 2000", 7, ""},
      {"Mar 145, 2000", 6, ""},
      // Lengths count characters: "Mär  " is five of them in six bytes.
      {"Mär 14, 2000", 5, "Mär"},
      {"Июнь 5, 1999", 5, ""},
      {"   ", 1, ""},
  };
  for (const FieldCase& c : cases)
    EXPECT_EQ(TWebTextParser::CleanField(c.Text, c.Kind), c.Expected) << c.Text << " kind " << c.Kind;
}

TEST(WebParser, CleanFieldAgreesWithPythonModel) {
  REQUIRE_TOOL("python3");
  // The fixed seed keeps the corpus the same from run to run of one build. The standard leaves the
  // distribution's algorithm open, so another library may draw other texts, and no check may
  // depend on a particular one.
  std::mt19937 rng(61);
  auto pick = [&](const std::vector<std::string>& v) {
    return v[std::uniform_int_distribution<std::size_t>(0, v.size() - 1)(rng)];
  };
  const std::vector<std::string> numbers = {"1.", "12.", "03.", "", "review 4.", "7", "(2)"};
  const std::vector<std::string> titles = {
      "Song",    "Some Title",      "(Intro) Song (live)",   "Été indien", "Ёлка (ремикс)",
      "A. B. C", "Über (Edit) (2)", "Song performed by Ann", "x.y"};
  const std::vector<std::string> tails = {"",  " - 3:45", " - 12:05", " (Bob Roe)", " performed by Jane Doe - 3:45",
                                          ")", "\t"};
  const std::vector<std::string> dates = {"Mar 14, 2000", "March 14, 2000", "Mär 3, 1999", "Июнь 5, 1999",
                                          "14, 2000",     "2000",           "Dec, 1",      "Jan 145, 20",
                                          ", ,",          "März 1 2001"};
  std::vector<std::pair<int, std::string>> corpus;
  for (int i = 0; i < 3000; ++i) {
    // Every third text is a date and the kinds cycle by seven. As 3 and 7 share no factor, each
    // kind meets both dates and track lines.
    std::string text = i % 3 == 2 ? pick(dates) : pick(numbers) + " " + pick(titles) + pick(tails);
    if (i % 7 == 0) text = "  " + text + " ";
    corpus.emplace_back(1 + i % 7, text);
  }
  testsupport::TempDir dir;
  std::ofstream in(dir.file("fields.txt"));
  for (auto& [kind, text] : corpus) {
    in << kind << '\t';
    // Hex keeps the tab among the tails from being read as the separator after the kind. The byte
    // must be unsigned, since a negative char would index before the digit table; the first byte
    // of "É", 0xC3, becomes "c3".
    for (unsigned char c : text) in << "0123456789abcdef"[c >> 4] << "0123456789abcdef"[c & 15];
    in << '\n';
  }
  // The stream is closed before the model runs, because buffered lines might otherwise not have
  // reached the file yet.
  in.close();
  std::string out;
  // The script path is joined to its neighbours as adjacent literals, so the macro has to expand
  // to a string literal.
  ASSERT_EQ(testsupport::Run("/usr/bin/python3 " TAGVANE_CLEANFIELD_MODEL " " + dir.file("fields.txt"), &out), 0);
  std::istringstream lines(out);
  std::string hex;
  int nonEmpty = 0;
  for (auto& [kind, text] : corpus) {
    // The model answers with one hex line per corpus entry, in the same order. An empty field is
    // an empty line, so a missing line is a failure and stops the test.
    ASSERT_TRUE(std::getline(lines, hex));
    std::string model;
    // Writing the bound as k + 1 < size keeps an empty line from underflowing the unsigned size,
    // and leaves out an unpaired last character.
    for (std::size_t k = 0; k + 1 < hex.size(); k += 2) model += char(std::stoi(hex.substr(k, 2), nullptr, 16));
    std::string ours = TWebTextParser::CleanField(text, kind);
    EXPECT_EQ(ours, model) << "\"" << text << "\" kind " << kind;
    if (!ours.empty()) ++nonEmpty;
  }
  // Two sides that both returned nothing would agree on everything, so a good share of the 3000
  // fields must hold text.
  EXPECT_GT(nonEmpty, 1000);
}

// Name is more than a label: the loop compares it with "new parser" to choose how that case is
// run.
struct KindCase {
  std::string Name;
  std::string Text;
  int Expected;
};

std::string Numbered(int n) {
  std::string out;
  for (int i = 1; i <= n; ++i) out += std::to_string(i) + ". Song\r\n";
  return out;
}

// The cases fix which mark wins. A long first line gives 1 even with a numbered line and "Artist"
// below it, yet a lyrics mark in a block of six lines turns the same start into 3. Kind 4 is the
// result when nothing fits, as with 30 numbered lines where 29 still give 0.
TEST(WebParser, ClassifyText) {
  const std::string longLine(201, 'x');
  const std::vector<KindCase> cases = {
      {"new parser", "", 4},
      {"four characters", "ab\r\n", 4},
      {"five characters, nothing known", "abc\r\n", 4},
      {"29 numbered lines", Numbered(29), 0},
      {"30 numbered lines", Numbered(30), 4},
      {"digit and non-digit", Lines({"1a Song", "2b Song"}), 0},
      {"numbered and Artist", Lines({"1. Song", "Artist: X"}), 2},
      {"Album Title alone", Lines({"Album Title: X", "Label"}), 2},
      {"long first line", Lines({longLine.c_str(), "1. Song", "Artist"}), 1},
      {"long line and lyrics", Lines({longLine.c_str(), "1. a", "b", "c", "d", "Rate this song now"}), 3},
      {"Formed among the first five", Lines({"1. Song", "Formed in 1990"}), 4},
      {"albums with titles", Lines({"1. a", "2. b", "3. c", "4. d", "5. e", "6. f", "x albums with titles"}), 4},
      {"six lines with a lyrics mark", Lines({"la", "la", "la", "la", "la", "send to friend"}), 3},
      {"five lines with a lyrics mark", Lines({"la", "la", "la", "la", "send to friend"}), 4},
      {"blank lines do not count", "\r\n\r\n1. Song\r\n\r\n", 0},
  };
  for (const KindCase& c : cases) {
    TWebTextParser p;
    if (c.Name != "new parser") {
      p.SetText(c.Text);
    } else {
      // A fresh parser already reads 0, the same value as a numbered track list, so the explicit
      // call has to move it to 4. The other cases read the kind straight after SetText, which
      // shows that SetText classifies by itself.
      EXPECT_EQ(p.TextKind, 0);
      p.ClassifyText();
    }
    EXPECT_EQ(p.TextKind, c.Expected) << c.Name;
  }
}

// The order of the arguments does not matter, and case, spaces and punctuation are ignored:
// "A-ha!" matches "aha". A text with nothing left to compare overlaps with nothing, not even with
// itself, as the two blank strings show.
TEST(WebParser, TextsOverlap) {
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"The Band", "band", true}, {"band", "The Band", true},      {"", "band", false},   {"band", "", false},
      {"A-ha!", "aha", true},     {"Björk", "BJÖRK (live)", true}, {"abc", "xyz", false}, {"  ", "  ", false},
  };
  for (auto [a, b, want] : cases) EXPECT_EQ(TWebTextParser::TextsOverlap(W(a), W(b)), want) << a << " / " << b;
  EXPECT_EQ(U(TWebTextParser::MatchKey(W("  The (Best) Of: Ёлка! "))), "thebestofёлка");
  EXPECT_EQ(U(TWebTextParser::SafeFileName(W("a<b>c\"d?e;f:g*h|i/j=k\\l@m#n[o]p{q}r"))), "abcdefghijklmnopqr");
}

// Both phrases match without regard to case, and the lines holding them belong to the result,
// while blank lines between them are dropped. An empty start means from the first line and an
// empty stop means through the last.
TEST(WebParser, ExtractBetween) {
  const std::u16string page = W(Lines({"intro", "Start here", "line1", "", "", "line2", "END now", "after"}));
  const std::tuple<const char*, const char*, std::string> cases[] = {
      {"start", "end", Lines({"Start here", "line1", "line2", "END now"})},
      {"", "end", Lines({"intro", "Start here", "line1", "line2", "END now"})},
      {"line2", "", Lines({"line2", "END now", "after"})},
      {"after", "intro", Lines({"intro"})},  // the end phrase comes first
      {"missing", "", ""},
  };
  for (auto [start, stop, want] : cases) {
    // The old content proves that the routine replaces the result, also when the start phrase is
    // missing and the outcome is empty.
    std::u16string result = u"old";
    TWebTextParser::ExtractBetween(page, W(start), result, W(stop));
    EXPECT_EQ(U(result), want) << start << " … " << stop;
  }
  std::u16string result = u"old";
  TWebTextParser::ExtractBetween(u"  \r\n", u"", result, u"");
  EXPECT_EQ(result, u"");
}

// Kind 1 only trims the ends and squeezes blank runs, so "Rate this song!" stays. Kinds 2 and 3
// cut the text at their closing marks, but the sponsor line in kind 3 is skipped and "Chorus"
// after it survives. The result has no line break at its end.
TEST(WebParser, CleanLyrics) {
  struct LyricsCase {
    int Kind;
    std::string Page;
    std::string Expected;
  };
  const std::vector<LyricsCase> cases = {
      {2, Lines({"Line one", "Line two", "", "Rate this song!", "footer", "", "", "more"}), "Line one\r\nLine two"},
      {2, Lines({"Verse", "", "12 votes", "x"}), "Verse"},
      {2, Lines({"Verse", "[made by someone]", "x"}), "Verse"},
      {2, Lines({"Verse", "Rating: 5.", "kept"}), "Verse\r\nRating: 5.\r\nkept"},
      {3, Lines({"Verse", "CLICK ABOVE TO VISIT OUR SPONSORS", "Chorus", "", "Check it out!", "gone"}),
       "Verse\r\nChorus"},
      {3, Lines({"a", "Funny Jokes", "b"}), "a"},
      {1, Lines({"", "a", "", "", "b", "Rate this song!", ""}), "a\r\n\r\nb\r\nRate this song!"},
  };
  for (const LyricsCase& c : cases) {
    TWebTextParser p;
    p.SetText(c.Page);
    // The lyrics come from the page given to SetText; the string passed in is output and its old
    // content must vanish.
    std::u16string text = u"replaced";
    p.CleanLyrics(c.Kind, text);
    EXPECT_EQ(U(text), c.Expected) << c.Page;
  }
  // A page of white space comes back exactly as it was set, neither trimmed nor emptied.
  TWebTextParser blank;
  blank.SetText("  \r\n");
  std::u16string text = u"x";
  blank.CleanLyrics(2, text);
  EXPECT_EQ(U(text), "  \r\n");
}

// The prefix is removed as plain letters at the start of a trimmed line, so "reviewed" becomes
// "ed" while "no review" is untouched. A duration goes only together with its digits and colon,
// and the dot before it stays: "Other.12:05 x" becomes "Other. x".
TEST(WebParser, ReviewPrefixAndDurations) {
  EXPECT_EQ(U(TWebTextParser::StripReviewPrefix(W("review: great\r\n\r\n  reviewed \r\nno review"))),
            Lines({": great", "ed", "no review"}));
  EXPECT_EQ(U(TWebTextParser::StripDurations(W("1. Song.3:45\r\n\r\n2. Other.12:05 x\r\n.1:00"))),
            Lines({"1. Song.", "2. Other. x", "."}));
}

TEST(WebParser, IsNotFoundPage) {
  const std::pair<const char*, bool> cases[] = {
      {"Sorry, nothing found.", true},
      {"Nothing Found", false},
      {"\r\n\r\nbad result\r\n", true},
      {"no", false},
      {"\r\n \r\n", false},
      {"Results: 3 songs", false},
      {"did you spell the words correctly?", true},
  };
  for (auto [text, want] : cases) EXPECT_EQ(TWebTextParser::IsNotFoundPage(text), want) << text;
  // These sizes pin the built-in lists, so adding or removing an entry means changing the number
  // here as well.
  EXPECT_EQ(NotFoundPhrases().size(), 9u);
  EXPECT_EQ(AlbumSiteAddresses().Count(), 3);
  EXPECT_EQ(LyricsSiteAddresses().Count(), 9);
}

TEST(WebParser, RandomAgentStaysInRange) {
  std::set<std::string> seen;
  for (int i = 0; i < 300; ++i) {
    std::string a = TWebTextParser::RandomAgent();
    ASSERT_EQ(a.rfind("Mozilla ", 0), 0u) << a;
    // "Mozilla " is eight characters long, which leaves only "major.minor".
    std::string rest = a.substr(8);
    std::size_t dot = rest.find('.');
    ASSERT_NE(dot, std::string::npos) << a;
    int major = std::stoi(rest.substr(0, dot));
    int minor = std::stoi(rest.substr(dot + 1));
    EXPECT_TRUE(major == 0 || major == 1) << a;
    EXPECT_TRUE(minor >= 0 && minor <= 29) << a;
    // std::stoi ignores leading zeros and trailing text, so the parts are put together again and
    // compared: "0.07" would pass the range check but rebuild as "0.7".
    EXPECT_EQ(rest, std::to_string(major) + "." + std::to_string(minor));
    seen.insert(a);
  }
  // Two majors and thirty minors allow 60 strings; more than ten distinct ones in 300 draws rules
  // out a constant or nearly constant answer.
  EXPECT_GT(seen.size(), 10u);
}

TEST(WebParser, BlankLineRoutinesLeaveNoBlankRuns) {
  std::mt19937 rng(7);
  // The lone "\r" puts a stray carriage return in front of a normal line break. The index drawn
  // below runs from 0 to 7, so its bound must follow any change in the number of pieces.
  const char* pieces[] = {"", " ", "\t", "word", "two words", " padded ", "é", "\r"};
  for (int round = 0; round < 500; ++round) {
    std::string text;
    int n = std::uniform_int_distribution<int>(0, 12)(rng);
    for (int i = 0; i < n; ++i) text += std::string(pieces[std::uniform_int_distribution<int>(0, 7)(rng)]) + "\r\n";
    const std::u16string squeezed = TWebTextParser::SqueezeBlankLines(W(text));
    const std::u16string dropped = TWebTextParser::DropBlankLines(W(text));
    // Running either routine on its own output must change nothing.
    EXPECT_EQ(TWebTextParser::SqueezeBlankLines(squeezed), squeezed);
    EXPECT_EQ(TWebTextParser::DropBlankLines(dropped), dropped);
    TWideStringList s, d;
    s.SetTextStr(squeezed);
    d.SetTextStr(dropped);
    // Squeezing may leave single blank lines, but only between two lines of text; dropping,
    // checked further down, leaves none.
    for (int i = 0; i < s.Count(); ++i) {
      EXPECT_EQ(s.Strings(i), WideTrim(s.Strings(i)));
      if (s.Strings(i).empty()) {
        EXPECT_TRUE(i > 0 && i + 1 < s.Count()) << "blank line at an end of " << U(squeezed);
        // A failed EXPECT does not stop the test, so this guard still keeps the next index inside
        // the list.
        if (i + 1 < s.Count()) {
          EXPECT_FALSE(s.Strings(i + 1).empty()) << "blank run in " << U(squeezed);
        }
      }
    }
    for (int i = 0; i < d.Count(); ++i) {
      EXPECT_FALSE(d.Strings(i).empty());
      EXPECT_EQ(d.Strings(i), WideTrim(d.Strings(i)));
    }
  }
}

}  // namespace
