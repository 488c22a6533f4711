// The web grabbers' toolbox for page text: classifying text blocks (track list, review,
// album header, lyrics page), cleaning page lines into track numbers, titles,
// performers and date parts, cleaning lyrics, comparing names loosely, and the preset
// phrase and address lists. Most cleaning steps are regular-expression replacements
// (regex/Regex.h) with the engine's default modifiers.
//
// The routines that read or drive the page shown in the browser control (form fields,
// body text, element info, form submission) and the resource download live in
// WebParser_Browser.cpp, apart from the unity batches: they see the window layer.
//
// A parser is used on the user-interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/Classes.h"

namespace web {
class TWebBrowser;
struct IHTMLDocument2;
}  // namespace web

// One element of a page: its inner text, outer HTML, tag name and string form.
struct THTMLElementInfo {
  std::string InnerText;
  std::string OuterHTML;
  std::string TagName;
  std::string AsString;
};

// The nine phrases of a "nothing found" page, in the order they are tried; each is used
// as a regular expression.
const std::vector<std::string>& NotFoundPhrases();
// Home addresses of the album sites (music guide, CD database, web search) and of the
// lyrics sites (the two driven ones, a web search, six more), read by the grabbers for
// their address lists. Both lists may be changed, so tests can point the grabbers at
// local pages. The presets are placeholders under the reserved ".invalid" domain; the
// environment variable TAGVANE_SITES, read when a list is first asked for, holds up to
// twelve addresses separated by ";" that replace, in order, the three album presets and
// the nine lyrics presets (an empty entry keeps its preset).
TStringList& AlbumSiteAddresses();
TStringList& LyricsSiteAddresses();
// Replaces entries of both lists from Spec, written as TAGVANE_SITES is: up to twelve
// addresses separated by ";", the three album sites then the nine lyrics sites; an empty
// entry keeps what is there.
void SetSiteAddresses(std::string_view Spec);

class TWebTextParser : public TObject {
public:
  // TextKind values set by ClassifyText.
  static constexpr std::uint8_t tkTrackList = 0;
  static constexpr std::uint8_t tkReview = 1;
  static constexpr std::uint8_t tkAlbumHeader = 2;
  static constexpr std::uint8_t tkLyrics = 3;
  static constexpr std::uint8_t tkUnknown = 4;

  TWebTextParser() = default;
  std::string ClassName() const override { return "TWebTextParser"; }

  // The text block last given to SetText, one line per item.
  TStringList& Lines() { return lines_; }
  const TStringList& Lines() const { return lines_; }
  // Kind of that block (tkTrackList … tkUnknown); 0 for a new parser.
  std::uint8_t TextKind = tkTrackList;

  // Lines := Text, then ClassifyText.
  void SetText(std::string_view Text);
  // The lines, each followed by CR LF.
  std::string GetText() const;
  // Sets TextKind from Lines.
  void ClassifyText();

  // The text before the first "/" (all of it without one) as a decimal integer; 0 when
  // it is not one.
  static std::int32_t TrackNumber(std::string_view Text);
  // "Mozilla " + 0..1 + "." + 0..29, from a generator seeded by the clock at each call.
  static std::string RandomAgent();
  static void ClearElementInfo(THTMLElementInfo& Info);
  // One field out of a page line: 1 track number, 2 title, 3 performer, 4 year, 5 month
  // and 6 day of a date; "" for any other kind or a blank text.
  static std::string CleanField(std::string_view Text, int Kind);
  // Blank runs shrunk to one blank line, none at the ends.
  static std::u16string SqueezeBlankLines(std::u16string_view Text);
  // Every line trimmed, blank lines dropped; each kept line followed by CR LF.
  static std::u16string DropBlankLines(std::u16string_view Text);
  // Without the characters file names cannot hold.
  static std::u16string SafeFileName(std::u16string_view Text);
  // Trimmed, lower-cased, without blanks and punctuation: the key of a loose comparison.
  static std::u16string MatchKey(std::u16string_view Text);
  // DropBlankLines, then a leading "review" removed from each line.
  static std::u16string StripReviewPrefix(std::u16string_view Text);
  // DropBlankLines, then ".m:ss" durations turned into "." on each line.
  static std::u16string StripDurations(std::u16string_view Text);
  // True when the match key of one text holds that of the other (an empty key never).
  static bool TextsOverlap(std::u16string_view A, std::u16string_view B);
  // Text := the text of Lines cleaned of a lyrics site's trailer: kind 2 and 3 drop
  // everything after the site's closing lines; every kind squeezes blank lines.
  void CleanLyrics(int Kind, std::u16string& Text) const;
  // Result := the lines from the one holding Start (the first when Start is empty) to
  // the one holding Stop, compared ignoring case; blank lines dropped.
  static void ExtractBetween(std::u16string_view Text, std::u16string_view Start, std::u16string& Result,
                             std::u16string_view Stop);
  // True when a line of the text holds one of the NotFoundPhrases.
  static bool IsNotFoundPage(std::string_view Text);

  // ---- The page in a browser (WebParser_Browser.cpp). Without a document each does
  // nothing and answers false or empty; errors of the document model reach the caller.

  // Every INPUT named Name: mode 0 sets its value to the trimmed Value; mode 1 sets its
  // checked state to Checked when its value equals Value. True when one was treated.
  static bool SetFormField(const std::u16string& Value, const std::u16string& Name, int Mode, bool Checked,
                           web::TWebBrowser* Browser);
  // The inner text of the BODY element.
  static std::u16string GetBodyText(web::TWebBrowser* Browser);
  // Info := the last element whose tag name is Tag exactly (cleared first).
  static void GetElementInfo(web::TWebBrowser* Browser, const std::string& Tag, THTMLElementInfo& Info);
  // Submits the Index-th FORM of the page (1-based); false when there are fewer.
  static bool SubmitForm(web::TWebBrowser* Browser, int Index);
  // The same over a document (null: none), as the browser versions use them.
  static bool SetFormField(const std::u16string& Value, const std::u16string& Name, int Mode, bool Checked,
                           web::IHTMLDocument2* Document);
  static std::u16string GetBodyText(web::IHTMLDocument2* Document);
  static void GetElementInfo(web::IHTMLDocument2* Document, const std::string& Tag, THTMLElementInfo& Info);
  static bool SubmitForm(web::IHTMLDocument2* Document, int Index);
  // Copies the resource at Url into FileName through WinInet, agent RandomAgent. False
  // when the address cannot be opened, the server answers a status outside 200-299, or a
  // read fails; then no file is left behind. A file that cannot be created or written
  // raises EInOutError.
  static bool DownloadFile(const std::string& Url, const std::string& FileName);

private:
  TStringList lines_;
};
