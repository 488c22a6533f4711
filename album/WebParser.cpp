// The grabbers' page-text routines: the site lists, block classification and the cleaning of lines
// into track numbers, titles, performers, dates and lyrics.
#include "album/WebParser.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>

#include "platform/rtl/SysUtils.h"
#include "regex/Regex.h"
#include "tags/Unicode.h"

namespace {

// Every match of Expr removed.
std::string WebRemove(std::string_view Expr, std::string_view Text) {
  std::string out;
  RegexReplaceAll(Expr, Text, "", out, false);
  return out;
}

// The regex routines take UTF-8, so wide text is converted on the way in and back on the way out.
std::u16string WebRemoveWide(std::string_view Expr, std::u16string_view Text) {
  return UTF8ToWide(WebRemove(Expr, WideToUTF8(Text)));
}

bool WebMatches(std::string_view Expr, std::u16string_view Text) { return RegexMatches(Expr, WideToUTF8(Text)); }

// Characters (not bytes) of UTF-8 text.
std::size_t WebCharCount(std::string_view Text) {
  // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so "é", stored as C3 A9,
  // counts as one. The length limits in CleanField and ClassifyText depend on this.
  std::size_t n = 0;
  for (unsigned char c : Text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// A string list does the splitting, so line breaks are recognised just as in the parser's own
// Lines.
std::vector<std::u16string> WebSplitLines(std::u16string_view Text) {
  TWideStringList list;
  list.SetTextStr(Text);
  std::vector<std::u16string> lines;
  lines.reserve(std::size_t(list.Count()));
  for (int i = 0; i < list.Count(); ++i) lines.push_back(list.Strings(i));
  return lines;
}

// Lines each followed by CR LF, as a string list gives its text.
std::u16string WebJoinLines(const std::vector<std::u16string>& Lines) {
  // The last line gets its CR LF too, and no lines at all give an empty string. SqueezeBlankLines
  // trims that final break off again; DropBlankLines leaves it on.
  std::u16string out;
  for (const std::u16string& l : Lines) {
    out += l;
    out += u"\r\n";
  }
  return out;
}

// Text is taken by value and serves as the working copy; the caller's string is untouched.
std::u16string WebRemoveChars(std::u16string Text, std::u16string_view Chars) {
  for (char16_t c : Chars) std::erase(Text, c);
  return Text;
}

bool WebContains(std::u16string_view Text, std::u16string_view Part) {
  return Text.find(Part) != std::u16string_view::npos;
}

}  // namespace

const std::vector<std::string>& NotFoundPhrases() {
  static const std::vector<std::string> phrases = {
      "no songs in our database matched",
      "did you spell the words correctly",
      "try searching by bands",
      "try searching by song title",
      "try browsing our lyrics instead",
      "nothing found",
      "page to find out what are",
      "not found",
      "bad result",
  };
  return phrases;
}

namespace {

// The presets, placeholders of the reserved ".invalid" domain until real sites are
// chosen; the lists' sizes and order of use are what the grabbers rely on.
constexpr const char* kAlbumPresets[] = {"http://music-guide.invalid/", "http://cd-database.invalid/",
                                         "http://search.invalid/"};
constexpr const char* kLyricsPresets[] = {
    "http://lyrics-one.invalid/",   "http://lyrics-two.invalid/",   "http://search.invalid/",
    "http://lyrics-three.invalid/", "http://lyrics-four.invalid/",  "http://lyrics-five.invalid/search?q=",
    "http://lyrics-six.invalid/",   "http://lyrics-seven.invalid/", "http://lyrics-eight.invalid/"};

// Filled once: the presets, then TAGVANE_SITES over them.
void WebFillSiteLists(TStringList& Album, TStringList& Lyrics) {
  static bool filled = false;
  if (filled) return;
  // Must be set before SetSiteAddresses runs below: that function asks for both lists through the
  // public accessors, which come back here. With the flag still false the filling would recurse
  // and add the presets again.
  filled = true;
  for (const char* a : kAlbumPresets) Album.Add(a);
  for (const char* a : kLyricsPresets) Lyrics.Add(a);
  if (const char* env = std::getenv("TAGVANE_SITES")) SetSiteAddresses(env);
}

// Hands out the bare list without filling it, so the filling itself can reach the list. Outside
// callers go through AlbumSiteAddresses, which fills first.
TStringList& WebAlbumList() {
  static TStringList list;
  return list;
}

TStringList& WebLyricsList() {
  static TStringList list;
  return list;
}

}  // namespace

TStringList& AlbumSiteAddresses() {
  // Asking for either list fills both, since TAGVANE_SITES is one string that spans the two.
  WebFillSiteLists(WebAlbumList(), WebLyricsList());
  return WebAlbumList();
}

TStringList& LyricsSiteAddresses() {
  WebFillSiteLists(WebAlbumList(), WebLyricsList());
  return WebLyricsList();
}

void SetSiteAddresses(std::string_view Spec) {
  TStringList& album = AlbumSiteAddresses();
  TStringList& lyrics = LyricsSiteAddresses();
  // Entries are replaced in place and none are added, so these counts stay valid through the loop.
  // Addresses beyond the total are ignored.
  const int albumCount = album.Count(), total = albumCount + lyrics.Count();
  std::string_view rest = Spec;
  for (int i = 0; i < total; ++i) {
    const std::size_t semi = rest.find(';');
    const std::string entry = Trim(rest.substr(0, semi));
    if (!entry.empty()) {
      if (i < albumCount) album.Put(i, entry);
      else lyrics.Put(i - albumCount, entry);
    }
    if (semi == std::string_view::npos) break;
    rest.remove_prefix(semi + 1);
  }
}

void TWebTextParser::SetText(std::string_view Text) {
  lines_.SetText(Text);
  ClassifyText();
}

std::string TWebTextParser::GetText() const { return lines_.Text(); }

std::int32_t TWebTextParser::TrackNumber(std::string_view Text) {
  // "7/12" gives the head "7"; without a slash find answers npos and the whole text is the head.
  // Blanks are not trimmed, so " 7" yields 0.
  std::string_view head = Text.substr(0, Text.find('/'));
  std::size_t i = 0;
  bool negative = false;
  if (i < head.size() && (head[i] == '-' || head[i] == '+')) negative = head[i++] == '-';
  if (i == head.size()) return 0;
  std::int64_t v = 0;
  for (; i < head.size(); ++i) {
    if (head[i] < '0' || head[i] > '9') return 0;
    v = v * 10 + (head[i] - '0');
    // Testing after each digit keeps the 64-bit value from overflowing on long digit strings.
    // 2147483648 itself must pass here, because with a minus sign it is the lowest 32-bit value;
    // the check after the loop rejects it when positive.
    if (v > 2147483648LL) return 0;
  }
  if (negative) v = -v;
  if (v > 2147483647LL) return 0;
  return std::int32_t(v);
}

std::string TWebTextParser::RandomAgent() {
  // The seed is the clock count cut to unsigned, so two calls in the same clock tick give the same
  // agent. Both distributions include their upper bound.
  std::mt19937 rng(unsigned(std::chrono::system_clock::now().time_since_epoch().count()));
  int major = std::uniform_int_distribution<int>(0, 1)(rng);
  int minor = std::uniform_int_distribution<int>(0, 29)(rng);
  return "Mozilla " + std::to_string(major) + "." + std::to_string(minor);
}

void TWebTextParser::ClearElementInfo(THTMLElementInfo& Info) { Info = THTMLElementInfo(); }

std::string TWebTextParser::CleanField(std::string_view Text, int Kind) {
  if (Trim(Text).empty()) return std::string();
  std::string t;
  switch (Kind) {
    case 1:
      // "7.Song" becomes "7": everything from the first dot on is removed.
      t = WebRemove("^review", Trim(Text));
      t = WebRemove("\\..+", t);
      break;
    case 2:
      t = WebRemove("^review", Trim(Text));
      t = WebRemove("^\\d+\\.", Trim(t));
      if (RegexMatches("^\\(", Trim(t))) {
        // A title that opens with a parenthesis gets square brackets first; otherwise the removal
        // of "(" and what follows, a few lines down, would delete the whole title. "3.(Intro) Song
        // (Live)" goes through "(Intro) Song (Live)" and "[Intro] Song (Live)" to "[Intro] Song".
        RegexReplaceAll("^\\(", Trim(t), "[", t, false);
        std::size_t close = t.find(')');
        if (close != std::string::npos) t[close] = ']';
      }
      t = WebRemove("\\(.+", t);
      t = WebRemove(" performed by.+", t);
      // Trimmed first so that "$" meets the duration even when blanks follow it: "Song - 3:45"
      // becomes "Song".
      t = WebRemove(" \\- \\d+\\:\\d+$", Trim(t));
      break;
    case 3:
      // The performer is what stands in parentheses or after " performed by". "3.Song (Band)" goes
      // to "Song (Band)", "Band)" and "Band"; "3.Song performed by Band - 3:45" ends as "Band".
      t = WebRemove("^\\d+\\.", Text);
      t = WebRemove(".+\\(", t);
      t = WebRemove("\\)", t);
      t = WebRemove(".+ performed by", t);
      t = WebRemove(" - \\d\\:\\d\\d", t);
      break;
    case 4:
      // For "Mar 5, 1998" the part up to the comma goes, then all non-digits, leaving "1998".
      t = WebRemove(".+\\,", Text);
      t = WebRemove("\\D", t);
      break;
    case 5:
      t = WebRemove("\\d+", Text);
      t = WebRemove("\\,", t);
      // The length is taken before the final trim, so blanks count: "Mar 5, 1998" leaves "Mar" and
      // two blanks, exactly the five allowed. Anything longer is not taken as a month.
      if (WebCharCount(t) > 5) t.clear();
      break;
    case 6:
      t = WebRemove("\\,.+", Text);
      t = WebRemove("\\D", t);
      // "Mar 5, 1998" is cut at the comma and gives "5". A bare "1998" has no comma to cut at,
      // keeps four digits and is dropped as no day.
      if (WebCharCount(t) > 2) t.clear();
      break;
    default: return std::string();
  }
  return Trim(t);
}

std::u16string TWebTextParser::SqueezeBlankLines(std::u16string_view Text) {
  std::vector<std::u16string> lines = WebSplitLines(WideTrim(Text));
  std::vector<std::u16string> kept;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::u16string line = WideTrim(lines[i]);
    // The last line has no successor to look at, so it is handled apart; this also keeps lines[i +
    // 1] below in range.
    if (i + 1 == lines.size()) {
      if (!line.empty()) kept.push_back(line);
    } else if (!line.empty() || !WideTrim(lines[i + 1]).empty()) {
      // A blank line survives when the next line has text, so a run of three blanks shrinks to its
      // last one.
      kept.push_back(line);
    }
  }
  return WideTrim(WebJoinLines(kept));
}

std::u16string TWebTextParser::DropBlankLines(std::u16string_view Text) {
  std::vector<std::u16string> kept;
  for (const std::u16string& l : WebSplitLines(WideTrim(Text))) {
    std::u16string line = WideTrim(l);
    if (!line.empty()) kept.push_back(line);
  }
  return WebJoinLines(kept);
}

std::u16string TWebTextParser::SafeFileName(std::u16string_view Text) {
  // The characters are deleted, not replaced, so "AC/DC" becomes "ACDC" and a text made up of them
  // alone becomes empty.
  return WebRemoveChars(std::u16string(Text), u"<>\"?;:*|/\"=\\@#[]{}");
}

std::u16string TWebTextParser::MatchKey(std::u16string_view Text) {
  // "Don't Stop!" becomes "dontstop". A text of punctuation alone gives an empty key.
  return WebRemoveChars(UnicodeLowerCase(WideTrim(Text)), u"~`!@#$%^&*()_+-=|\\?/>.<, :;\"'{}[]");
}

std::u16string TWebTextParser::StripReviewPrefix(std::u16string_view Text) {
  // DropBlankLines trims the lines too, which lets "^" find the word after leading blanks. A line
  // that was just "review" stays as an empty line.
  std::vector<std::u16string> lines = WebSplitLines(DropBlankLines(Text));
  for (std::u16string& l : lines)
    if (!l.empty()) l = WebRemoveWide("^review", l);
  return WebJoinLines(lines);
}

std::u16string TWebTextParser::StripDurations(std::u16string_view Text) {
  std::vector<std::u16string> lines = WebSplitLines(DropBlankLines(Text));
  for (std::u16string& l : lines) {
    if (l.empty()) continue;
    std::string out;
    // The dot is put back because it also ends the track number: "3.4:15 Song" becomes "3. Song",
    // which CleanField can still split.
    RegexReplaceAll("\\.\\d+\\:\\d\\d", WideToUTF8(l), ".", out, false);
    l = UTF8ToWide(out);
  }
  return DropBlankLines(WebJoinLines(lines));
}

bool TWebTextParser::TextsOverlap(std::u16string_view A, std::u16string_view B) {
  std::string a = WideToUTF8(MatchKey(A));
  std::string b = WideToUTF8(MatchKey(B));
  // Tried both ways round, as either text may be the longer: "The Wall" matches "The Wall (Live)"
  // because "thewall" lies within "thewalllive".
  return AnsiTextPos(a, b) > 0 || AnsiTextPos(b, a) > 0;
}

void TWebTextParser::CleanLyrics(int Kind, std::u16string& Text) const {
  // Text is output alone; what the caller had in it is overwritten by the parser's lines.
  Text = UTF8ToWide(GetText());
  if (WideTrim(Text).empty()) return;
  std::vector<std::u16string> lines = WebSplitLines(Text);
  std::vector<std::u16string> kept;
  bool ended = false;
  if (Kind == 2 || Kind == 3) {
    for (const std::u16string& line : lines) {
      // Empty lines are kept even after the closing line; SqueezeBlankLines trims them from the
      // end.
      if (line.empty()) {
        kept.push_back(line);
        continue;
      }
      // Once set, ended stays set, and the closing line itself is dropped along with the text
      // after it. The regular expressions may match anywhere in the line, while the lower-cased
      // comparisons need the whole line, so a verse that merely mentions "text version" does not
      // end the lyrics.
      if (!ended) {
        std::u16string trimmed = WideTrim(line);
        std::u16string lower = UnicodeLowerCase(line);
        if (Kind == 2)
          ended = WebMatches("\\d votes", trimmed) || WebMatches("Rating: \\5\\.", trimmed) ||
              WebMatches("\\[made by ", trimmed) || lower == u"rate this song!" || lower == u"text version" ||
              lower == u"printable version" || lower == u"send corrections" || lower == u"send to friend";
        else
          ended = WebMatches("Check it out\\!", trimmed) || lower == u"check it out!" || lower == u"funny jokes" ||
              lower == u"back to search" || lower == u"browse all lyrics";
      }
      if (!ended) kept.push_back(line);
    }
    // The sponsor line can stand among the lyrics, so it is taken out by itself and does not end
    // them.
    if (Kind == 3)
      std::erase_if(kept, [](const std::u16string& l) {
        return !l.empty() && UnicodeUpperCase(WideTrim(l)) == u"CLICK ABOVE TO VISIT OUR SPONSORS";
      });
  } else {
    kept = lines;
  }
  Text = SqueezeBlankLines(WebJoinLines(kept));
}

void TWebTextParser::ExtractBetween(std::u16string_view Text, std::u16string_view Start, std::u16string& Result,
                                    std::u16string_view Stop) {
  // Result is emptied before Text is read, so Text must not be a view into the same string.
  Result.clear();
  if (WideTrim(Text).empty()) return;
  const std::u16string start = UnicodeLowerCase(Start);
  const std::u16string stop = UnicodeLowerCase(Stop);
  bool copying = Start.empty();
  std::vector<std::u16string> copied;
  for (const std::u16string& line : WebSplitLines(SqueezeBlankLines(Text))) {
    const std::u16string lower = UnicodeLowerCase(line);
    // Start is tested before Stop, and the Stop branch leaves the loop, so a line holding both is
    // copied once. With an empty Stop the copy runs to the end of the text.
    if (!start.empty() && WebContains(lower, start)) copying = true;
    if (!stop.empty() && WebContains(lower, stop)) {
      copied.push_back(line);
      break;
    }
    if (copying) copied.push_back(line);
  }
  Result = DropBlankLines(WebJoinLines(copied));
}

void TWebTextParser::ClassifyText() {
  TextKind = tkUnknown;
  const std::string text = GetText();
  // The count includes the CR LF after each line, so a single line of two characters stays
  // tkUnknown.
  if (WebCharCount(text) < 5) return;
  std::vector<std::string> lines;
  for (const std::u16string& l : WebSplitLines(DropBlankLines(UTF8ToWide(text)))) lines.push_back(WideToUTF8(l));
  const std::size_t count = lines.size();
  bool track = false, header = false, review = false, lyrics = false;
  if (count >= 1 && count < 30) {
    for (std::size_t i = 0; i < std::min<std::size_t>(count, 10); ++i) {
      const std::string& l = lines[i];
      if (RegexMatches("^\\d+\\.", l) || RegexMatches("^\\d\\D", l) || RegexMatches("^\\d\\.\\d\\:\\d", l))
        track = true;
      // These phrases mark a search result or a band page, whose numbered lines are no track list.
      // The scan ends here so that later lines cannot set track again; a header already found
      // stays.
      if (l.find("albums with titles") != std::string::npos || (i < 5 && l.find("Formed") != std::string::npos)) {
        track = false;
        break;
      }
      if (RegexMatches("^Artist", l) || RegexMatches("^Album Title", l) || RegexMatches("^Album", l)) header = true;
    }
    if (WebCharCount(lines[0]) > 200) review = true;
  }
  // Lyrics pages are recognised by their closing lines, sought in the whole text rather than the
  // first ten lines, and with no upper limit on the line count.
  if (count > 5) {
    static const char* const marks[] = {"Rate this song",     "^send to friend", "^send corrections",
                                        "^printable version", "^text version",   "^CLICK ABOVE TO VISIT OUR SPONSORS",
                                        "^Check it out!",     "^Back To Search", "^Browse All Lyrics"};
    for (const std::string& l : lines) {
      for (const char* m : marks)
        if (RegexMatches(m, l)) lyrics = true;
      if (lyrics) break;
    }
  }
  // Several flags can be set at once and the last assignment wins, so the order is the priority:
  // lyrics over review over header over track list. A numbered list that ends in "Rate this song"
  // is therefore tkLyrics.
  if (track) TextKind = tkTrackList;
  if (header) TextKind = tkAlbumHeader;
  if (review) TextKind = tkReview;
  if (lyrics) TextKind = tkLyrics;
}

bool TWebTextParser::IsNotFoundPage(std::string_view Text) {
  const std::u16string kept = DropBlankLines(UTF8ToWide(Text));
  // A kept line has at least one character plus CR LF, so a count of two or less means the page
  // text was blank, which does not count as "not found".
  if (WebCharCount(WideToUTF8(kept)) <= 2) return false;
  for (const std::u16string& l : WebSplitLines(kept)) {
    const std::string line = WideToUTF8(l);
    for (const std::string& phrase : NotFoundPhrases())
      if (RegexMatches(phrase, line)) return true;
  }
  return false;
}
