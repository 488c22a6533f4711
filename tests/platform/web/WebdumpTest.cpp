// tools/webdump against the fixture server: the event lines, the walk, a tag's text, and
// the request a form submission makes.
#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"
#include "tests/support/WebFixtureServer.h"

namespace {

// Runs the webdump program as a child process, with this process serving its pages, and checks its
// exit status and what it prints. The runs cover a walk with a tag's text, a form submission, a
// followed link and a call without arguments.
TEST(Webdump, PrintsEventsWalkTextAndTheSubmission) {
  testsupport::WebFixtureServer server;
  ASSERT_TRUE(server.Ok());
  std::string out;
  std::string page = server.Url("site", "/tables.html");
  ASSERT_EQ(testsupport::Run(std::string(TAGVANE_WEBDUMP) + " '" + page + "' --walk --text TBODY", &out), 0);
  // Position 0 means the output starts with these lines; the text stops at ProgressChange, leaving
  // its numbers unchecked.
  EXPECT_EQ(out.find("event: DownloadBegin\nevent: StatusTextChange " + page + "\nevent: ProgressChange"), 0u) << out;
  EXPECT_NE(out.find("event: TitleChange Tables\nevent: DownloadComplete\nevent: DocumentComplete " + page +
                     "\nevent: StatusTextChange Done\nHTML\nHEAD\nTITLE\nBODY\nTABLE\nTBODY\nTR\n"),
            std::string::npos)
      << out;
  // The last TBODY's text ends the output.
  std::string last = testsupport::ReadAll(testsupport::DataDir() / "web/innertext/tables.tbody3.txt");
  // The extra character is the newline printed after the text.
  EXPECT_EQ(out.substr(out.size() - last.size() - 1), last + "\n");

  // The value is the euro sign in UTF-8. The form submits as windows-1252, where that sign is the
  // single byte 80 hex, hence word=%80 in the request.
  ASSERT_EQ(testsupport::Run(std::string(TAGVANE_WEBDUMP) + " '" + server.Url("forms", "/forms_1252.html") +
                                 "' --set 'word=\xE2\x82\xAC' --submit 1",
                             &out),
            0);
  EXPECT_NE(out.find("request: GET " + server.Url("forms", "/echo.html?word=%80&_charset_=windows-1252")),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("event: DocumentComplete " + server.Url("forms", "/echo.html?word=%80&_charset_=windows-1252")),
            std::string::npos);
  ASSERT_EQ(testsupport::Run(std::string(TAGVANE_WEBDUMP) + " '" + server.Url("site", "/plain.html") +
                                 "' --click-link 'Page A' --text P",
                             &out),
            0);
  EXPECT_NE(out.find("request: GET " + server.Url("site", "/a.html")), std::string::npos);
  // Sixteen characters are the fourteen of the text and a newline on either side, so the text
  // stands on a line of its own.
  EXPECT_EQ(out.substr(out.size() - 16), "\nto A to B to C\n") << out;
  EXPECT_EQ(testsupport::Run(std::string(TAGVANE_WEBDUMP) + " 2>/dev/null"), 2);
}

}  // namespace
