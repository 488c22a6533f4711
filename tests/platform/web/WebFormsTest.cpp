// Form submission end to end: the page is loaded, changed the way SetFormField changes it,
// submitted or clicked, and the request the fixture server logged, decoded by Python's
// urllib.parse (and its email parser for multipart), must equal the expected entry list.
#include <gtest/gtest.h>

#include <functional>

#include "platform/web/WebForms.h"
#include "tests/platform/web/LoaderHarness.h"
#include "tests/support/WebFixtureServer.h"

using namespace web;
using webtest::RecordedLoader;

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// Walks the elements in document order and gives the first whose id matches, or nullptr when there
// is none. The cases below dereference the result directly, so an id they name must exist in the
// fixture page.
TWebNode* ById(TWebDocument& doc, const std::string& id) {
  for (TWebNode* e : doc.Elements) {
    if (e->AttrOr("id") == id) return e;
  }
  return nullptr;
}

// Every input named Name with Value, as SetFormField's two modes find them.
std::vector<TWebNode*> Inputs(TWebDocument& doc, const std::string& name, const std::string& value = "") {
  std::vector<TWebNode*> found;
  for (TWebNode* e : doc.Elements) {
    // An empty value matches inputs with any value, so an input cannot be picked out by having an
    // empty one. The comparison uses the control's current value, not its attribute, and callers
    // that take element 0 need at least one match.
    if (e->Is("input") && e->AttrOr("name") == name && (value.empty() || e->ControlValue() == value))
      found.push_back(e);
  }
  return found;
}

// One row of the table. Each row gets a loader of its own, but all share one server, whose log is
// matched to the rows by position.
struct Case {
  const char* Name;
  const char* Page;
  // Changes the page and starts the submission.
  std::function<void(TWebDocument&)> Act;
  const char* Method;
  const char* Query;  // the raw query sent; null: not checked
  // Compared as a prefix, so a multipart row need not know the boundary that follows the type. An
  // empty string matches whatever was sent.
  const char* ContentType;
  // Compared as a sequence: order and repeated names both count, which is why this is a list of
  // pairs and not a map.
  Entries Expected;
};

// What the form "all" sends untouched. The name m comes twice, once per value, and c2 is absent
// because it starts unchecked.
const Entries kAllNoSubmitter = {{"t", "text value"},
                                 {"h", "hidden value"},
                                 {"pw", "secret"},
                                 {"c1", "yes"},
                                 {"c3", "on"},
                                 {"r1", "b"},
                                 {"r2", "x"},
                                 {"s1", "first"},
                                 {"m", "one"},
                                 {"m", "3"},
                                 {"ta", "line one\r\nline two"},
                                 {"_charset_", "UTF-8"},
                                 {"outside", "owned by form attribute"}};

// Takes the list by value, so the shared constant stays as it is. The position must not exceed the
// size: 12 in the 13-entry list puts the new entry just before "outside".
Entries WithAt(Entries e, size_t at, std::pair<std::string, std::string> entry) {
  e.insert(e.begin() + static_cast<long>(at), std::move(entry));
  return e;
}

std::vector<Case> Cases() {
  return {
      {"submit() without a submitter, GET replacing the query", "/forms.html",
       [](TWebDocument& d) { ById(d, "all")->submit(); }, "GET", nullptr, "", kAllNoSubmitter},
      {"a button click adds the submitter only", "/forms.html", [](TWebDocument& d) { Inputs(d, "go")[0]->click(); },
       "GET", nullptr, "", WithAt(kAllNoSubmitter, 12, {"go", "Go"})},
      {"SetFormField-style changes are what is sent",
       "/forms.html",
       [](TWebDocument& d) {
         for (TWebNode* e : Inputs(d, "t")) e->put_value(u"changed value");
         // Unchecking c1 must drop its entry altogether rather than send an empty value.
         for (TWebNode* e : Inputs(d, "c1", "yes")) e->put_checked(false);
         for (TWebNode* e : Inputs(d, "c2", "no")) e->put_checked(true);
         // Only "a" is touched here. The expected list holds a single r1, so checking it must also
         // clear "b", the member of the group that was checked.
         for (TWebNode* e : Inputs(d, "r1", "a")) e->put_checked(true);
         ById(d, "all")->submit();
       },
       "GET",
       nullptr,
       "",
       {{"t", "changed value"},
        {"h", "hidden value"},
        {"pw", "secret"},
        {"c2", "no"},
        {"c3", "on"},
        {"r1", "a"},
        {"r2", "x"},
        {"s1", "first"},
        {"m", "one"},
        {"m", "3"},
        {"ta", "line one\r\nline two"},
        {"_charset_", "UTF-8"},
        {"outside", "owned by form attribute"}}},
      {"POST urlencoded with the clicked one of two submit buttons",
       "/forms.html",
       [](TWebDocument& d) { Inputs(d, "action", "delete")[0]->click(); },
       "POST",
       "",
       "application/x-www-form-urlencoded",
       {{"q", "a b&c=d"}, {"action", "delete"}}},
      {"an image submitter sends .x and .y",
       "/forms.html",
       [](TWebDocument& d) { Inputs(d, "pos")[0]->click(); },
       "POST",
       "",
       "application/x-www-form-urlencoded",
       {{"q", "a b&c=d"}, {"pos.x", "0"}, {"pos.y", "0"}}},
      {"multipart",
       "/forms.html",
       [](TWebDocument& d) { ById(d, "multi")->submit(); },
       "POST",
       "",
       "multipart/form-data",
       {{"title", "Album \"One\""}, {"notes", "a\r\nb"}, {"flag", "on"}}},
      {"a UTF-8 page",
       "/forms.html",
       [](TWebDocument& d) { ById(d, "utf8")->submit(); },
       "GET",
       "word=%E2%82%AC+%D0%B6+%C3%A9",
       "",
       {{"word", "\xE2\x82\xAC \xD0\xB6 \xC3\xA9"}}},
      {"a windows-1252 page sends what it lacks as references",
       "/forms_1252.html",
       [](TWebDocument& d) {
         // The euro sign is byte 0x80 in windows-1252 and goes out as %80. U+0436 has no byte
         // there, so it becomes the reference &#1078; (0x436 is 1078), whose &, # and ; are then
         // percent-encoded.
         for (TWebNode* e : Inputs(d, "word", "x")) e->put_value(u"\u20ac \u0436");
         for (TWebNode* e : d.Elements) {
           // Returning here submits the first form only and leaves the loop before the document is
           // used again.
           if (e->Is("form")) return e->submit();
         }
       },
       "GET",
       "word=%80+%26%231078%3B&_charset_=windows-1252",
       "",
       {{"word", "\x80 &#1078;"}, {"_charset_", "windows-1252"}}},
      {"a windows-1252 page's own text goes back in windows-1252",
       "/forms_1252.html",
       [](TWebDocument& d) {
         TWebNode* last = nullptr;
         for (TWebNode* e : d.Elements) {
           // Overwritten at each form, so the last one remains: the POST form, where the case
           // above used the first, a GET form.
           if (e->Is("form")) last = e;
         }
         last->submit();
       },
       "POST",
       "",
       "application/x-www-form-urlencoded",
       {{"word", "\x80 caf\xE9"}}},
  };
}

// Runs in two passes: first every case is loaded and submitted, then the log is read once and
// checked against the table in the same order.
TEST(WebForms, TheServerReceivesTheExpectedEntryLists) {
  testsupport::WebFixtureServer server;
  ASSERT_TRUE(server.Ok());
  std::vector<Case> cases = Cases();
  for (const Case& c : cases) {
    RecordedLoader r;
    ASSERT_TRUE(r.Load(server.Url("forms", c.Page))) << c.Name;
    // Read before the action, so that the wait is for the submission's own load and not the one
    // that brought the page.
    int before = r.Completed;
    r.Call([&] { c.Act(*r.Loader.Document()); });
    ASSERT_TRUE(r.WaitComplete(before)) << c.Name;
    // The document is asked for again because the submission has replaced it. The title shows that
    // the server's answer is now the page.
    EXPECT_EQ(r.Loader.Document()->title(), u"Received") << c.Name;
    EXPECT_FALSE(r.Reentered) << c.Name;
  }
  // One read of the log: each read starts Python.
  // The pages and the submissions; an image button's picture is fetched as well.
  std::vector<testsupport::LoggedRequest> log;
  for (auto& r : server.Requests()) {
    // The size is tested first: for a path under five characters, size() - 5 would wrap round and
    // compare would throw.
    if (r.Path.size() >= 5 && r.Path.compare(r.Path.size() - 5, 5, ".html") == 0) log.push_back(std::move(r));
  }
  // Fatal on a mismatch, since the loop below indexes two entries per case: the page, then its
  // submission. Case 3, for example, is at 6 and 7.
  ASSERT_EQ(log.size(), 2 * cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const testsupport::LoggedRequest& page = log[2 * i];
    const testsupport::LoggedRequest& sent = log[2 * i + 1];
    EXPECT_EQ(page.Path, c.Page);
    EXPECT_EQ(sent.Method, c.Method) << c.Name;
    EXPECT_EQ(sent.Path, "/echo.html") << c.Name;
    // A null skips the check, while an empty string still demands an empty query, as the POST rows
    // do.
    if (c.Query) {
      EXPECT_EQ(sent.Query, c.Query) << c.Name;
    }
    EXPECT_EQ(sent.ContentType.substr(0, std::string(c.ContentType).size()), c.ContentType) << c.Name;
    EXPECT_EQ(sent.Entries, c.Expected) << c.Name;
  }
}

TEST(WebForms, EncodersAndTheSubmissionRequest) {
  // Calls the builder directly, with no server. The document's address matters: '/post?x=1'
  // resolves from the host's root, 'other.html' from /dir/.
  auto doc = TWebDocument::FromHtml(
      "<form id=f action='/post?x=1' method=post enctype=text/plain target=_blank>"
      "<input name=a value='1 2'><input name=b value='\xE2\x82\xAC'>"
      "<button name=btn value=v formmethod=get formaction='other.html'>b</button>"
      "<button type=button name=plain>no</button></form>"
      "<form id=d method=dialog><input name=z></form>",
      "http://h/dir/page.html");
  TWebNode* form = doc->First("form");
  TFormSubmission s;
  // With no submitter the form's own attributes decide, and the button gives no entry.
  ASSERT_TRUE(BuildSubmission(*form, nullptr, s));
  EXPECT_EQ(s.Request.Method, "POST");
  EXPECT_EQ(s.Request.Url, "http://h/post?x=1") << "a POST keeps the action's query";
  EXPECT_EQ(s.Request.ContentType, "text/plain");
  // text/plain escapes nothing: the space and the euro sign's UTF-8 bytes stay as they are, and
  // each entry ends in CRLF.
  EXPECT_EQ(s.Request.Body, "a=1 2\r\nb=\xE2\x82\xAC\r\n");
  EXPECT_EQ(s.Target, "_blank");
  // The submitter's formmethod and formaction win.
  TWebNode* button = nullptr;
  for (TWebNode* e : doc->Elements) {
    // Keeps the first button, the submitting one; the type=button one comes later.
    if (e->Is("button") && !button) button = e;
  }
  ASSERT_TRUE(BuildSubmission(*form, button, s));
  EXPECT_EQ(s.Request.Method, "GET");
  EXPECT_EQ(s.Request.Url, "http://h/dir/other.html?a=1+2&b=%E2%82%AC&btn=v");
  // The last element is the input z, so its owner is the dialog form, for which no request is
  // built.
  EXPECT_FALSE(BuildSubmission(*doc->Elements.back()->FormOwner(), nullptr, s)) << "method=dialog";
  // An empty action is the document's address.
  auto bare = TWebDocument::FromHtml("<form><input name=q value=x></form>", "http://h/search?old=1");
  ASSERT_TRUE(BuildSubmission(*bare->First("form"), nullptr, s));
  // A GET replaces the address's query, so old=1 is gone.
  EXPECT_EQ(s.Request.Url, "http://h/search?q=x");
  std::vector<TFormEntry> entries = {{"n\"ame", "line\nbreak"}};
  // The quote in the name becomes %22 and the lone line feed in the value becomes CRLF. Passing
  // the boundary in makes the whole body predictable.
  EXPECT_EQ(MultipartEncode(entries, "UTF-8", "B"),
            "--B\r\nContent-Disposition: form-data; name=\"n%22ame\"\r\n\r\nline\r\nbreak\r\n--B--\r\n");
}

TEST(WebForms, SelectsAndCheckedness) {
  auto doc = TWebDocument::FromHtml(
      "<form><select name=s><option disabled>x<option>y<option>z</select>"
      "<select name=e></select>"
      "<select name=m multiple><option>p<option>q</select>"
      "<input type=radio name=r value=1 checked><input type=radio name=r value=2>"
      "<input type=checkbox name=c></form>",
      "http://h/");
  std::vector<TFormEntry> list = ConstructEntryList(*doc->First("form"), nullptr);
  ASSERT_EQ(list.size(), 2u) << "the first enabled option; an empty select and a multiple one give nothing";
  EXPECT_EQ(list[0].Name, "s");
  EXPECT_EQ(list[0].Value, "y");
  // The checked radio. Its unchecked partner and the unchecked checkbox add nothing, which keeps
  // the list at two.
  EXPECT_EQ(list[1].Value, "1");
  std::vector<TWebNode*> radios, boxes;
  for (TWebNode* e : doc->Elements) {
    if (e->Is("input") && e->InputType() == "radio") radios.push_back(e);
    if (e->Is("input") && e->InputType() == "checkbox") boxes.push_back(e);
  }
  // The click must move the check within the group, clearing the first radio as well as setting
  // the second.
  radios[1]->click();
  EXPECT_FALSE(radios[0]->checked());
  EXPECT_TRUE(radios[1]->checked());
  boxes[0]->click();
  EXPECT_TRUE(boxes[0]->checked());
  // A second click undoes the first, where a radio would have stayed checked.
  boxes[0]->click();
  EXPECT_FALSE(boxes[0]->checked());
  // "on" stands in for the missing value attribute, even while the box is unchecked.
  EXPECT_EQ(boxes[0]->value(), u"on");
  EXPECT_EQ(boxes[0]->type(), u"checkbox");
}

}  // namespace
