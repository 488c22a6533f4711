// The rich-edit RTF reader and writer and the stream messages, checked against unrtf
// (and pandoc as an independent RTF writer): RTF streamed into a "RichEdit20W" window
// must stream out as the plain text unrtf reads from it; what we write must read back
// to the same runs and paragraphs, and to the same text in unrtf.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/CodePages.h"
#include "platform/gui/RichEdit.h"
#include "platform/gui/RichEditDoc.h"
#include "platform/gui/WindowDriver.h"

namespace {

// Streams RTF and plain text through a rich-edit window and checks the text, formats and bytes
// that come out. RichStreamIn and RichStreamOut pass a RichBuffer on their stack as the EDITSTREAM
// cookie; the two callbacks read from it at pos or append to it while SendMessageW runs. Unrtf and
// Pandoc run external tools through the shell with temporary files, giving a second reading or a
// source of RTF. RichRuns reads formats back one character at a time and leaves the selection
// changed.
struct RichBuffer {
  std::string data;
  size_t pos = 0;
  size_t block = 0;  // 0: as much as asked
  DWORD failWith = 0;
};

// Gives the smallest of what was asked, what is left and the block size, then moves pos on. Eight
// bytes with a block of 3 arrive as 3, 3, 2 and then 0; that zero count with a zero return ends
// the stream.
DWORD CALLBACK_In(DWORD_PTR cookie, BYTE* buf, LONG cb, LONG* pcb) {
  auto* b = reinterpret_cast<RichBuffer*>(cookie);
  if (b->failWith) return b->failWith;
  size_t n = std::min<size_t>(static_cast<size_t>(cb), b->data.size() - b->pos);
  if (b->block) n = std::min(n, b->block);
  std::copy_n(b->data.data() + b->pos, n, buf);
  b->pos += n;
  *pcb = static_cast<LONG>(n);
  return 0;
}

// Reports the whole piece as taken, so the control goes on to the next one; data grows in call
// order.
DWORD CALLBACK_Out(DWORD_PTR cookie, BYTE* buf, LONG cb, LONG* pcb) {
  auto* b = reinterpret_cast<RichBuffer*>(cookie);
  b->data.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(cb));
  *pcb = cb;
  return 0;
}

// Streams data in; the error the control reported (0 when none).
DWORD RichStreamIn(HWND h, WPARAM format, const std::string& data, size_t block = 0) {
  RichBuffer b;
  b.data = data;
  b.block = block;
  EDITSTREAM es;
  es.dwCookie = reinterpret_cast<DWORD_PTR>(&b);
  es.pfnCallback = CALLBACK_In;
  SendMessageW(h, EM_STREAMIN, format, reinterpret_cast<LPARAM>(&es));
  return es.dwError;
}

// Gives raw bytes in the encoding the format asks for, so UTF-16 output still has to go through
// RichUtf16Le.
std::string RichStreamOut(HWND h, WPARAM format) {
  RichBuffer b;
  EDITSTREAM es;
  es.dwCookie = reinterpret_cast<DWORD_PTR>(&b);
  es.pfnCallback = CALLBACK_Out;
  SendMessageW(h, EM_STREAMOUT, format, reinterpret_cast<LPARAM>(&es));
  return b.data;
}

// Joins byte pairs low byte first: 2F 04 becomes 0x042F. The unsigned casts keep bytes from 0x80
// up from being sign-extended into the other half, and an odd last byte is dropped by the
// division.
std::u16string RichUtf16Le(const std::string& bytes) {
  std::u16string t(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < t.size(); ++i)
    t[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                 (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  return t;
}

// Paragraph breaks come as CR LF here, whereas WM_GETTEXT gives CR alone. Pictures and objects
// leave no character in this text.
std::u16string RichPlainOf(HWND h) { return RichUtf16Le(RichStreamOut(h, SF_TEXT | SF_UNICODE)); }

// Blanks (spaces, tabs, line breaks, no-break spaces) collapsed to one space, trimmed;
// quotes dropped, as unrtf prints a link's target in quotes where the text shows its result.
std::u16string RichNormalised(const std::u16string& t) {
  std::u16string out;
  // A blank is just remembered and written when the next visible character comes, which is what
  // trims the end; the empty check below trims the start. A dropped quote leaves the flag alone,
  // so a, space, quote, b gives "a b".
  bool blank = false;
  for (char16_t c : t) {
    if (c == u'"') continue;
    if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0xA0) {
      blank = true;
      continue;
    }
    if (blank && !out.empty()) out += u' ';
    blank = false;
    out += c;
  }
  return out;
}

// The process id keeps test programs running side by side apart. Within one process the same name
// gives the same path, so a later call overwrites the earlier file. An empty TMPDIR counts as
// unset.
std::string RichTempPath(const std::string& name) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/tagvane_rich_" + std::to_string(getpid()) + "_" + name;
}

// Returns standard output alone. The exit status is dropped and a failed popen gives an empty
// string, so callers judge success by the text.
std::string ShellOut(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// The shell prints a path or name for a command it finds and nothing otherwise, so output of any
// length means the tool is there.
bool RichHave(const char* tool) { return ShellOut(std::string("command -v ") + tool + " 2>/dev/null").size() > 0; }

// unrtf's text output with a configuration that prints every character it knows as
// "&#N;" (the stock one turns them into "?"), decoded; its header lines dropped.
std::u16string Unrtf(const std::string& rtf) {
  std::string conf = RichTempPath("unrtf");
  // The stock file is copied afresh on each call; without that, the lines appended below would
  // pile up from call to call.
  ShellOut("mkdir -p " + conf + " && cp /usr/share/unrtf/text.conf " + conf + "/");
  {
    // The enclosing block closes this stream, so the added settings are written out before unrtf
    // starts.
    std::ofstream c(conf + "/text.conf", std::ios::app);
    c << "unisymbol_print\n\t&#%;\n";
    const char* chars[][2] = {{"right_quote", "8217"},    {"left_quote", "8216"},      {"right_dbl_quote", "8221"},
                              {"left_dbl_quote", "8220"}, {"endash", "8211"},          {"emdash", "8212"},
                              {"bullet", "8226"},         {"nonbreaking_space", "160"}};
    for (auto& ch : chars) c << "chars." << ch[0] << "\n\t&#" << ch[1] << ";\n";
  }
  std::string file = RichTempPath("in.rtf");
  std::ofstream(file, std::ios::binary) << rtf;
  std::string out = ShellOut("cd " + conf + " && unrtf -P " + conf + " --nopict --text " + file + " 2>/dev/null");
  std::remove(file.c_str());
  // The header ends with a dashed rule, and 18 is the length of that rule with its line break.
  // When no rule is found the whole output is kept.
  size_t body = out.find("-----------------\n");
  out = body == std::string::npos ? out : out.substr(body + 18);
  std::u16string wide = MultiByteToWide(CP_UTF8, out);
  std::u16string decoded;
  for (size_t i = 0; i < wide.size(); ++i) {
    if (wide.compare(i, 2, u"&#") == 0) {
      size_t e = wide.find(u';', i);
      // The distance limit leaves room for seven digits after "&#"; with a semicolon further away,
      // the ampersand is ordinary text.
      if (e != std::u16string::npos && e - i < 10) {
        char32_t v = 0;
        for (size_t k = i + 2; k < e; ++k) v = v * 10 + (wide[k] - u'0');
        // Characters above 0xFFFF need two UTF-16 units. 128512 is 0x1F600; less 0x10000 it is
        // 0xF600, whose upper bits give 0xD83D and whose lower ten give 0xDE00.
        if (v > 0xFFFF) {
          v -= 0x10000;
          decoded += static_cast<char16_t>(0xD800 + (v >> 10));
          decoded += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
        } else {
          decoded += static_cast<char16_t>(v);
        }
        // Stops on the semicolon; the loop's own increment then steps past it.
        i = e;
        continue;
      }
    }
    decoded += wide[i];
  }
  // unrtf's own comments ("### picture data found ..."), wherever they start.
  for (size_t at; (at = decoded.find(u"###")) != std::u16string::npos;) {
    // Removes the comment with its line break, or to the end of the text when no break follows.
    // Each pass takes out one marker, so the loop ends.
    size_t nl = decoded.find(u'\n', at);
    decoded.erase(at, nl == std::u16string::npos ? std::u16string::npos : nl - at + 1);
  }
  return decoded;
}

// The -s option makes a standalone document with the "{\rtf" header, which the reader insists on.
// If pandoc fails, the result is empty or incomplete.
std::string Pandoc(const std::string& markdown) {
  std::string md = RichTempPath("in.md");
  std::ofstream(md, std::ios::binary) << markdown;
  std::string rtf = ShellOut("pandoc -f markdown -t rtf -s " + md + " 2>/dev/null");
  std::remove(md.c_str());
  return rtf;
}

// Gives every test its own empty multiline window, so no text, format or selection carries over
// between tests.
class RichRtf : public ::testing::Test {
protected:
  void SetUp() override {
    // Loading the library comes first because it provides the window class created next.
    ASSERT_NE(LoadRichEditLibrary(u"riched20.dll"), nullptr);
    h = CreateWindowExW(0, u"RichEdit20W", u"", WS_POPUP | ES_MULTILINE, 0, 0, 300, 200, nullptr, nullptr, nullptr,
                        nullptr);
    ASSERT_NE(h, nullptr);
    // Set far above the length of any text here, so the control's text limit plays no part in the
    // results.
    SendMessageW(h, EM_EXLIMITTEXT, 0, 0x7FFFFFF);
  }
  void TearDown() override { DestroyWindow(h); }
  HWND h = nullptr;
};

// Mixes character styles, both list kinds, a link and several scripts. The last line is repeated
// word for word in PandocDocumentReadsAsUnrtfReadsIt, so change both together.
const char* const kPandocMarkdown =
    "# Title\n\nSome *emphasis*, **strong** and ***both*** text.\n\n"
    "- item one\n- item two\n\n1. first\n2. second\n\n"
    "A link <http://example.org> here.\n\n"
    "Привет мир and Ελληνικά γράμματα and 漢字とかなのテスト end\n";

// Holds no expected text: what unrtf reads from the same RTF is the expectation.
struct HandCase {
  const char* name;
  const char* rtf;
};

const HandCase kHandCases[] = {
    {"ansicpg1251", "{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0 Arial;}}\\f0 \\'e0\\'f2 \\'c0\\'c1\\par}"},
    {"fcharset204",
     "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0\\fcharset204 Arial;}{\\f1 Arial;}}\\f0 \\'e0\\f1 "
     "\\'e0\\par}"},
    {"uc1", "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\uc1\\u1071?\\u-3937? end\\par}"},
    {"bin", "{\\rtf1\\ansi a{\\*\\x\\bin3 }}}b}c\\par}"},
    {"nested star", "{\\rtf1\\ansi a{\\*\\foo x{\\*\\bar y}z}b{\\*\\generator Me;}\\par}"},
    {"hyperlink",
     "{\\rtf1\\ansi see {\\field{\\*\\fldinst HYPERLINK \"http://x.org\"}{\\fldrslt http://x.org}} "
     "now\\par}"},
    {"table", "{\\rtf1\\ansi\\trowd\\cellx1000\\cellx2000 a\\cell b\\cell\\row c\\par}"},
    {"pict", "{\\rtf1\\ansi before{\\pict\\pngblip\\picwgoal200\\pichgoal200 89504e470d0a}after\\par}"},
    {"line", "{\\rtf1\\ansi x\\line y\\par z\\par}"},
    {"extra brace", "{\\rtf1\\ansi a}b}"},
    {"missing brace", "{\\rtf1\\ansi a{\\b b"},
    {"specials",
     "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 a\\emdash b\\endash c\\lquote d\\rquote "
     "\\ldblquote e\\rdblquote\\bullet f\\~g\\par}"},
    {"stylesheet and info", "{\\rtf1\\ansi{\\stylesheet{\\s0 Normal;}}{\\info{\\title T}{\\author A}}body\\par}"},
    {"escapes", "{\\rtf1\\ansi x\\} \\\\ y\\par}"},
};

TEST_F(RichRtf, HandWrittenFilesReadAsUnrtfReadsThem) {
  // A machine without the tool fails the test instead of passing it unchecked.
  ASSERT_TRUE(RichHave("unrtf"));
  for (const HandCase& c : kHandCases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(RichStreamIn(h, SF_RTF, c.rtf), 0u);
    EXPECT_EQ(RichNormalised(RichPlainOf(h)), RichNormalised(Unrtf(c.rtf)));
  }
}

// Where unrtf is wrong: it skips one character after \u whatever \ucN says (the reader
// skips N), and it drops an escaped "{".
TEST_F(RichRtf, UnicodeSkipCountFollowsUcAndBracesEscape) {
  ASSERT_EQ(RichStreamIn(h, SF_RTF, "{\\rtf1 \\{x\\}}"), 0u);
  EXPECT_EQ(RichPlainOf(h), u"{x}");
  ASSERT_EQ(RichStreamIn(h, SF_RTF,
                         "{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0 Arial;}}\\f0 \\uc2\\u1071\\'df\\'df z "
                         "\\uc0\\u1071 \\u-10179\\u-8704\\par}"),
            0u);
  EXPECT_EQ(RichPlainOf(h), u"\u042F z \u042F\U0001F600");
}

TEST_F(RichRtf, PandocDocumentReadsAsUnrtfReadsIt) {
  ASSERT_TRUE(RichHave("pandoc"));
  std::string rtf = Pandoc(kPandocMarkdown);
  // Stops here if pandoc gave no RTF.
  ASSERT_NE(rtf.find("{\\rtf"), std::string::npos);
  ASSERT_EQ(RichStreamIn(h, SF_RTF, rtf), 0u);
  std::u16string ours = RichNormalised(RichPlainOf(h));
  EXPECT_EQ(ours, RichNormalised(Unrtf(rtf)));
  // Agreement with unrtf would also hold if both readers lost the same letters, so the text itself
  // is looked for too.
  EXPECT_NE(ours.find(u"Привет мир and Ελληνικά γράμματα and 漢字とかなのテスト end"), std::u16string::npos);
}

// The runs of a window's document: text, format and paragraph format of each stretch
// whose formats do not change, read through the messages a caller has.
struct Run_ {
  std::u16string text;
  DWORD effects;
  LONG height;
  std::u16string face;
  COLORREF color;
  WORD align;
  LONG start, offset;
  WORD numbering;
  // Compares text as well as formats, so RichRuns has to level the text before asking whether two
  // formats match.
  bool operator==(const Run_&) const = default;
};

// GoogleTest finds this by argument lookup and uses it to print runs when a comparison fails.
void PrintTo(const Run_& r, std::ostream* os) {
  *os << "[" << WideToMultiByte(CP_UTF8, r.text) << "] fx=" << std::hex << r.effects << std::dec << " h=" << r.height
      << " " << WideToMultiByte(CP_UTF8, r.face) << " c=" << r.color << " a=" << r.align << " si=" << r.start
      << " o=" << r.offset << " n=" << r.numbering;
}

// Asks for the formats of one character at a time and joins neighbours that match. Paragraph
// breaks are characters too and take part in the runs.
std::vector<Run_> RichRuns(HWND h) {
  std::vector<Run_> runs;
  auto len = static_cast<LONG>(SendMessageW(h, WM_GETTEXTLENGTH, 0, 0));
  // WM_GETTEXT counts and writes a terminating null, so the buffer has one unit more than the
  // text; the resize afterwards drops it.
  std::u16string text(static_cast<size_t>(len) + 1, u'\0');
  SendMessageW(h, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(len));
  for (LONG i = 0; i < len; ++i) {
    // A selection of a single character cannot mix formats, so the answers below belong to exactly
    // that character.
    CHARRANGE r{i, i + 1};
    SendMessageW(h, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&r));
    CHARFORMAT2W cf;
    SendMessageW(h, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
    PARAFORMAT2 pf;
    SendMessageW(h, EM_GETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&pf));
    Run_ run{std::u16string(1, text[static_cast<size_t>(i)]),
             cf.dwEffects & (CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE | CFE_STRIKEOUT | CFE_LINK | CFE_AUTOCOLOR),
             cf.yHeight,
             cf.szFaceName,
             (cf.dwEffects & CFE_AUTOCOLOR) ? 0 : cf.crTextColor,
             pf.wAlignment,
             pf.dxStartIndent,
             pf.dxOffset,
             pf.wNumbering};
    if (!runs.empty()) {
      Run_ prev = runs.back();
      // With the new character's text borrowed, the comparison depends on the formats alone.
      prev.text = run.text;
      if (prev == run) {
        runs.back().text += run.text;
        continue;
      }
    }
    runs.push_back(run);
  }
  return runs;
}

TEST_F(RichRtf, WhatWeWriteReadsBackRunByRunAndInUnrtf) {
  ASSERT_TRUE(RichHave("unrtf"));
  const char* sources[] = {
      "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}{\\f1 Courier New;}}{\\colortbl ;\\red200\\green10\\blue30;}"
      "\\f0\\fs24 plain {\\b bold {\\i both}} {\\ul under} {\\strike gone} {\\cf1 red} {\\f1\\fs32 mono}\\par"
      "\\pard\\qc centred\\par\\pard\\qr\\li720\\fi-360 right and indented\\par"
      "\\pard{\\*\\pn\\pnlvlblt{\\pntxtb\\'B7}}\\li360 bullet\\par\\pard last \\u1071?\\u-10179?\\u-8704?}",
      "{\\rtf1\\ansi a\\tab b {\\field{\\*\\fldinst HYPERLINK \"http://x.org\"}{\\fldrslt http://x.org}} c}",
  };
  for (const char* src : sources) {
    SCOPED_TRACE(src);
    ASSERT_EQ(RichStreamIn(h, SF_RTF, src), 0u);
    std::vector<Run_> before = RichRuns(h);
    std::u16string text = RichPlainOf(h);
    // Without SFF_SELECTION the whole document is written, whatever selection RichRuns left
    // behind.
    std::string written = RichStreamOut(h, SF_RTF);
    EXPECT_EQ(RichNormalised(Unrtf(written)), RichNormalised(text));
    ASSERT_EQ(RichStreamIn(h, SF_RTF, written), 0u);
    // The runs were taken before writing, so this compares the document before and after a full
    // trip through our own RTF.
    EXPECT_EQ(RichRuns(h), before);
    EXPECT_EQ(RichPlainOf(h), text);
  }
}

TEST_F(RichRtf, PandocReadWrittenAndReadAgainKeepsTheModel) {
  ASSERT_TRUE(RichHave("pandoc"));
  ASSERT_EQ(RichStreamIn(h, SF_RTF, Pandoc(kPandocMarkdown)), 0u);
  std::vector<Run_> first = RichRuns(h);
  // Two empty or nearly plain lists would match without proving anything.
  ASSERT_GT(first.size(), 5u);
  // The inner call finishes and returns its own string before the window's content is replaced.
  ASSERT_EQ(RichStreamIn(h, SF_RTF, RichStreamOut(h, SF_RTF)), 0u);
  EXPECT_EQ(RichRuns(h), first);
}

TEST_F(RichRtf, PicturesComeBackByteForByteOrNotAtAll) {
  // The nested group and the split hex digits have to survive as written, so the picture's source
  // must be kept and not rebuilt from decoded bytes.
  const std::string pict = "{\\pict\\pngblip\\picw10\\pich10\\picwgoal300\\pichgoal300 89504e47{\\*\\x }0d0a}";
  // The two braces after \bin2 are data; the next two close the data group and the object.
  const std::string obj = "{\\object\\objemb{\\*\\objclass Paint}{\\*\\objdata 0102\\bin2 }}}}";
  ASSERT_EQ(RichStreamIn(h, SF_RTF, "{\\rtf1\\ansi a" + pict + "b" + obj + "c\\par}"), 0u);
  // Five positions: a, the picture, b, the object and c. An embedded item takes one position, and
  // the closing \par adds none.
  EXPECT_EQ(SendMessageW(h, WM_GETTEXTLENGTH, 0, 0), 5);
  EXPECT_EQ(RichPlainOf(h), u"abc");
  std::string withObjects = RichStreamOut(h, SF_RTF);
  EXPECT_NE(withObjects.find(pict), std::string::npos);
  EXPECT_NE(withObjects.find(obj), std::string::npos);
  std::string without = RichStreamOut(h, SF_RTFNOOBJS);
  EXPECT_EQ(without.find("\\pict"), std::string::npos);
  EXPECT_EQ(without.find("\\object"), std::string::npos);
  // Read back, written again: the same bytes.
  ASSERT_EQ(RichStreamIn(h, SF_RTF, withObjects), 0u);
  EXPECT_EQ(RichStreamOut(h, SF_RTF), withObjects);
  // The selection type sees the object.
  SendMessageW(h, EM_SETSEL, 1, 2);
  // Position 1 to 2 is the picture alone, so the text flag must not be set beside SEL_OBJECT.
  EXPECT_EQ(SendMessageW(h, EM_SELECTIONTYPE, 0, 0), SEL_OBJECT);
}

TEST_F(RichRtf, NotRtfIsAnErrorAndChangesNothing) {
  SetWindowTextW(h, u"kept");
  // Nothing at all, no opening brace, a header cut short, and a control word that merely starts
  // like rtf.
  for (const char* bad : {"", "plain text", "  {\\rt", "{\\rtx1}"}) {
    SCOPED_TRACE(bad);
    EXPECT_NE(RichStreamIn(h, SF_RTF, bad), 0u);
    EXPECT_EQ(RichPlainOf(h), u"kept");
  }
  // Leading blanks are allowed, so "  {\rt" above is refused for its broken header and not for its
  // spaces.
  EXPECT_EQ(RichStreamIn(h, SF_RTF, " \r\n\t{\\rtf1 ok}"), 0u);
  EXPECT_EQ(RichPlainOf(h), u"ok");
}

// ------------------------------------------------------------------------------
// Plain streams and EM_SETTEXTEX

TEST_F(RichRtf, PlainStreamsInAndOut) {
  struct Case {
    const char* name;
    WPARAM format;
    std::string in;
    std::u16string text;  // WM_GETTEXT afterwards (CR breaks)
    std::string out;  // streamed out again in the same format
  };
  // Writes the low byte first whatever the machine's byte order, matching what the Unicode stream
  // carries.
  auto le = [](std::u16string_view t) {
    std::string b;
    for (char16_t c : t) {
      b += static_cast<char>(c & 0xFF);
      b += static_cast<char>(c >> 8);
    }
    return b;
  };
  // CR LF, LF and CR each count as one break on the way in, are held as CR, and go out as CR LF.
  // That is why the first case does not come back as the bytes it was given.
  const Case cases[] = {
      {"utf-8", SF_TEXT, "a\xC3\xA9\r\nb\nc\rd", u"a\u00E9\rb\rc\rd", "a\xC3\xA9\r\nb\r\nc\r\nd"},
      {"utf-16", SF_TEXT | SF_UNICODE, le(u"\u042F\U0001F600\nx"), u"\u042F\U0001F600\rx",
       le(u"\u042F\U0001F600\r\nx")},
      {"empty", SF_TEXT, "", u"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Three-byte pieces cut through UTF-16 units and the surrogate pair: 2F 04 3D, then D8 00 DE.
    // The reader has to carry the leftover bytes from one callback to the next.
    ASSERT_EQ(RichStreamIn(h, c.format, c.in, 3), 0u);
    wchar_t dummy = 0;
    (void)dummy;
    std::u16string got(64, u'\0');
    // The message returns the length without the terminator, which cuts the 64-unit buffer down to
    // the text.
    got.resize(static_cast<size_t>(SendMessageW(h, WM_GETTEXT, got.size(), reinterpret_cast<LPARAM>(got.data()))));
    EXPECT_EQ(got, c.text);
    EXPECT_EQ(RichStreamOut(h, c.format), c.out);
  }
}

TEST_F(RichRtf, SelectionStreamsReplaceAndGiveTheSelectionOnly) {
  struct Case {
    const char* name;
    WPARAM format;
    std::string in;
    std::u16string after;
  };
  const Case cases[] = {
      {"text", SF_TEXT | SFF_SELECTION, "XY", u"aXYd"},
      {"rtf", SF_RTF | SFF_SELECTION, "{\\rtf1 {\\b XY}}", u"aXYd"},
      {"two paragraphs", SF_TEXT | SFF_SELECTION, "X\r\nY", u"aX\rYd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetWindowTextW(h, u"abcd");
    // Selects "bc". Streaming out first shows that reading leaves the selection in place for the
    // replacement that follows.
    SendMessageW(h, EM_SETSEL, 1, 3);
    EXPECT_EQ(RichStreamOut(h, SF_TEXT | SFF_SELECTION), "bc");
    ASSERT_EQ(RichStreamIn(h, c.format, c.in), 0u);
    // The expected text has CR breaks while the stream gives CR LF, so the breaks are widened
    // before comparing.
    EXPECT_EQ(RichUtf16Le(RichStreamOut(h, SF_TEXT | SF_UNICODE)), [&] {
      std::u16string t;
      for (char16_t ch : c.after) t += ch == u'\r' ? std::u16string(u"\r\n") : std::u16string(1, ch);
      return t;
    }());
  }
}

TEST_F(RichRtf, SetTextExTakesItsCodePage) {
  struct Case {
    const char* name;
    UINT cp;
    std::string bytes;  // for the 8-bit pages
    std::u16string wide;  // for 1200
    std::u16string text;
  };
  // RTF is recognised by its opening in 8-bit and UTF-16 text alike, with leading blanks allowed.
  // In page 1251 the bytes DF and E0 are U+042F and U+0430.
  const Case cases[] = {
      {"1200", 1200, "", u"\u042F\U0001F600", u"\u042F\U0001F600"},
      {"65001", 65001, "\xD0\xAF\xF0\x9F\x98\x80", u"", u"\u042F\U0001F600"},
      {"1251", 1251, "\xDF\xE0", u"", u"\u042F\u0430"},
      {"rtf in 1251", 1251, "{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0 Arial;}}\\f0 \\'df}", u"", u"\u042F"},
      {"rtf as utf-16", 1200, "", u"  {\\rtf1 {\\b bold}}", u"bold"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SETTEXTEX st;
    st.flags = ST_DEFAULT;
    st.codepage = c.cp;
    // Page 1200 takes a pointer to UTF-16 units and the others a pointer to bytes; the message has
    // one untyped parameter for both, so the code page decides how it is read.
    LPARAM text = c.cp == 1200 ? reinterpret_cast<LPARAM>(c.wide.c_str()) : reinterpret_cast<LPARAM>(c.bytes.c_str());
    EXPECT_EQ(SendMessageW(h, EM_SETTEXTEX, reinterpret_cast<WPARAM>(&st), text), 1);
    EXPECT_EQ(RichPlainOf(h), c.text);
  }
  // ST_SELECTION replaces the selection only.
  SetWindowTextW(h, u"abcd");
  // Positions 1 to 3 hold "bc", so replacing them with Z leaves "aZd".
  SendMessageW(h, EM_SETSEL, 1, 3);
  SETTEXTEX st;
  st.flags = ST_SELECTION;
  st.codepage = 1200;
  SendMessageW(h, EM_SETTEXTEX, reinterpret_cast<WPARAM>(&st), reinterpret_cast<LPARAM>(u"Z"));
  EXPECT_EQ(RichPlainOf(h), u"aZd");
}

}  // namespace
