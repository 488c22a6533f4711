// The grabbers' reading of a page through the web engine: every TBODY's innerText of an
// album page, classified by the page-text parser, gives the header, the track list and the
// review, in document order, as the album grabber's walk expects.
#include <gtest/gtest.h>

#include "album/WebParser.h"
#include "platform/web/WebDocument.h"
#include "platform/web/WebText.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(WebPageText, TbodyTextsOfAnAlbumPageClassifyAsHeaderTracksAndReview) {
  auto doc = web::TWebDocument::FromBytes(testsupport::ReadAll(testsupport::DataDir() / "web/site/album.html"),
                                          "text/html", "http://127.0.0.1/album.html");
  ASSERT_TRUE(doc);
  std::vector<int> kinds;
  std::vector<std::string> texts;
  TWebTextParser parser;
  for (web::TWebNode* e : doc->Elements) {
    if (!e->Is("tbody")) continue;
    texts.push_back(web::InnerText(*e));
    parser.SetText(texts.back());
    kinds.push_back(parser.TextKind);
  }
  EXPECT_EQ(kinds,
            (std::vector<int>{TWebTextParser::tkAlbumHeader, TWebTextParser::tkTrackList, TWebTextParser::tkReview}));
  ASSERT_EQ(texts.size(), 3u);
  // The track block as the site reader cleans it: one line per row, cells apart by TAB,
  // the title's white space collapsed.
  parser.SetText(texts[1]);
  ASSERT_EQ(parser.Lines().Count(), 3);
  EXPECT_EQ(TWebTextParser::CleanField(parser.Lines().Strings(1), 1), "2");
  EXPECT_EQ(TWebTextParser::CleanField(parser.Lines().Strings(1), 2), "Middle Part\t4:01");
}

}  // namespace
