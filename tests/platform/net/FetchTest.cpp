// Fetching and the WinInet calls against the local fixture server only: bytes equal the
// file, HTTP errors open a handle with their status, a closed port fails, file: reads,
// redirects change POST into GET where the status says so, cookies go to the next
// request, the agent carries the registry's tokens, the byte cap holds.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/core/Errors.h"
#include "platform/core/Registry.h"
#include "platform/net/UrlFetch.h"
#include "platform/net/Urls.h"
#include "platform/net/WinInet.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WebFixtureServer.h"

using testsupport::WebFixtureServer;

namespace {

// Fetches pages two ways, through the WinInet calls and through net::FetchUrl, and compares what
// comes back with the fixture files, the expected failure kinds or the server's own request log.
// Tests that use the fixture server assert server.Ok() before the first request. Cookies and the
// answer wait belong to the process, not to a request, so the tests that touch them clear or
// restore them. ReadWhole drains an open handle: a successful read of zero bytes marks the end,
// and a failed read also stops the loop, leaving the bytes received so far.
std::string ReadWhole(HINTERNET file) {
  std::string bytes;
  char buffer[1024];
  DWORD read = 0;
  while (InternetReadFile(file, buffer, sizeof buffer, &read) && read > 0) bytes.append(buffer, read);
  return bytes;
}

// GoogleTest builds a new fixture object for each TEST_F, so a test works with a server member of
// its own and not with one another test has used.
class FetchTest : public ::testing::Test {
protected:
  WebFixtureServer server;
};

TEST_F(FetchTest, WinInetReadsA200WholeAndTellsA404) {
  ASSERT_TRUE(server.Ok());
  HINTERNET session = InternetOpenA("Mozilla 1.17", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  ASSERT_NE(session, nullptr);
  HINTERNET file = InternetOpenUrlA(session, server.Url("site", "/pic.png").c_str(), nullptr, 0, 0, 0);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(ReadWhole(file), testsupport::ReadAll(testsupport::DataDir() / "web/site/pic.png"));
  char status[16];
  // In and out: it goes in as the size of the buffer and comes back as the size of the answer.
  DWORD length = sizeof status;
  ASSERT_TRUE(HttpQueryInfoA(file, HTTP_QUERY_STATUS_CODE, status, &length, nullptr));
  EXPECT_STREQ(status, "200");
  EXPECT_TRUE(InternetCloseHandle(file));

  HINTERNET missing = InternetOpenUrlA(session, server.Url("site", "/no-such.html").c_str(), nullptr, 0, 0, 0);
  ASSERT_NE(missing, nullptr) << "an HTTP error still opens a handle";
  DWORD number = 0;
  // The earlier query may have changed length, so it is set again, now to the 4 bytes of the DWORD
  // that receives the number.
  length = sizeof number;
  // The number flag makes the call write a binary DWORD instead of digits, which is why this
  // status is compared with 404u and the first one with the text "200".
  ASSERT_TRUE(HttpQueryInfoA(missing, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &number, &length, nullptr));
  EXPECT_EQ(number, 404u);
  EXPECT_NE(ReadWhole(missing).find("Not found"), std::string::npos);
  EXPECT_TRUE(InternetCloseHandle(missing));
  EXPECT_FALSE(InternetCloseHandle(missing)) << "a closed handle is refused";
  // Read straight after the refused close, before another call can replace the thread's last
  // error.
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

  // Both requests reached the server, once each.
  auto log = server.Requests();
  // An assertion, not an expectation, because the next lines index both entries.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].Path, "/pic.png");
  EXPECT_EQ(log[1].Path, "/no-such.html");
  EXPECT_TRUE(InternetCloseHandle(session));
}

TEST_F(FetchTest, WinInetFailsOnAClosedPortAndReadsFileAddresses) {
  HINTERNET session = InternetOpenA(nullptr, 0, nullptr, nullptr, 0);
  // The loopback address makes a refused connection come back at once, so the expected error is
  // the one for connecting and not the one for a timeout. The fixture server plays no part in this
  // test.
  EXPECT_EQ(InternetOpenUrlA(session, "http://127.0.0.1:9/x.html", nullptr, 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_CANNOT_CONNECT);
  // An address that parses but has a scheme that cannot be opened gets its own error, distinct
  // from a failed connection.
  EXPECT_EQ(InternetOpenUrlA(session, "mailto:a@b", nullptr, 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_UNRECOGNIZED_SCHEME);

  // The same path feeds both sides: turned into a file: address for the open call, and read
  // directly for the bytes to compare.
  std::string path = (testsupport::DataDir() / "web/site/plain.html").string();
  HINTERNET file = InternetOpenUrlA(session, net::PathToFileUrl(path).c_str(), nullptr, 0, 0, 0);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(ReadWhole(file), testsupport::ReadAll(path));
  char status[16];
  DWORD length = sizeof status;
  EXPECT_FALSE(HttpQueryInfoA(file, HTTP_QUERY_STATUS_CODE, status, &length, nullptr)) << "a file has no status";
  InternetCloseHandle(file);
  EXPECT_EQ(InternetOpenUrlA(session, "file:///no/such/file.html", nullptr, 0, 0, 0), nullptr);
  InternetCloseHandle(session);
}

TEST_F(FetchTest, RedirectsTurnPostIntoGetOnlyFor301To303) {
  ASSERT_TRUE(server.Ok());
  // Each pair holds the redirect's status and the method expected on the request that follows it.
  // For 307 and 308 the POST must be repeated together with its body.
  const std::pair<int, const char*> cases[] = {{301, "GET"}, {302, "GET"}, {303, "GET"}, {307, "POST"}, {308, "POST"}};
  server.ClearLog();
  for (const auto& [code, method] : cases) {
    net::TFetchRequest request;
    request.Url = server.Url("site", "/redirect?code=" + std::to_string(code) + "&to=/a.html");
    request.Method = "POST";
    request.Body = "k=v";
    net::TFetchResult result = net::FetchUrl(request);
    ASSERT_TRUE(result.Ok) << code;
    // The status and address are those of the page at the end of the redirect, not the 30x answer
    // or the address asked for.
    EXPECT_EQ(result.Status, 200);
    EXPECT_EQ(result.FinalUrl, server.Url("site", "/a.html"));
  }
  // Read once: each read starts Python.
  auto log = server.Requests();
  // Five cases with two requests each give 10 entries: entry 2i is the POST to /redirect, entry 2i
  // + 1 the request that followed it. For 307, i is 3, so its pair is entries 6 and 7.
  ASSERT_EQ(log.size(), 2 * std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(log[2 * i].Method, "POST");
    EXPECT_EQ(log[2 * i].Query, "code=" + std::to_string(cases[i].first) + "&to=/a.html");
    EXPECT_EQ(log[2 * i + 1].Method, cases[i].second) << cases[i].first;
    EXPECT_EQ(log[2 * i + 1].Path, "/a.html");
    if (std::string(cases[i].second) == "POST") {
      EXPECT_EQ(log[2 * i + 1].Entries.size(), 1u) << "the body goes along";
    }
  }
}

TEST_F(FetchTest, TwentyRedirectsAreFollowedTwentyOneAreNot) {
  ASSERT_TRUE(server.Ok());
  net::TFetchRequest request;
  // The hops value sets the length of the chain, so 20 is the last length that must still reach
  // /b.html, and 21 below is the first that must fail.
  request.Url = server.Url("site", "/redirect?code=302&hops=20&to=/b.html");
  net::TFetchResult result = net::FetchUrl(request);
  ASSERT_TRUE(result.Ok);
  EXPECT_EQ(result.FinalUrl, server.Url("site", "/b.html"));
  request.Url = server.Url("site", "/redirect?code=302&hops=21&to=/b.html");
  result = net::FetchUrl(request);
  EXPECT_FALSE(result.Ok);
  // The failure kind sets a chain that is too long apart from a timeout or an oversized body.
  EXPECT_EQ(result.Failure, net::TFetchFailure::Redirects);
}

TEST_F(FetchTest, CookiesOfOnePageGoToTheNextAndClearCookiesForgetsThem) {
  ASSERT_TRUE(server.Ok());
  // The cookie store outlives a request, so whatever earlier tests left is dropped before this one
  // starts.
  net::ClearCookies();
  net::TFetchRequest set;
  set.Url = server.Url("site", "/setcookie?flavour=plain");
  ASSERT_TRUE(net::FetchUrl(set).Ok);
  net::TFetchRequest echo;
  echo.Url = server.Url("site", "/echocookie");
  // The echo page puts the cookies it received into its body, which shows what the client really
  // sent. The same request is repeated after the clearing, so only the store differs between the
  // two answers.
  EXPECT_NE(net::FetchUrl(echo).Body.find("flavour=plain"), std::string::npos);
  net::ClearCookies();
  EXPECT_EQ(net::FetchUrl(echo).Body.find("flavour"), std::string::npos);
}

TEST_F(FetchTest, TheAgentCarriesTheRegistryTokens) {
  ASSERT_TRUE(server.Ok());
  // A store of its own, so the user's registry is never touched.
  testsupport::TempDir dir;
  // Must be in place before the first registry call below, so that the key is created under the
  // temporary directory.
  testsupport::ScopedEnv config("XDG_CONFIG_HOME", dir.file("config"));
  const char* kKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\User Agent\\Post Platform";
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The token is the value's name: TagvaneProbe is what has to turn up in the agent.
  ASSERT_EQ(RegSetValueExA(key, "TagvaneProbe", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1), ERROR_SUCCESS);
  std::string agent = net::DefaultUserAgent();
  // The agent text was taken while the value existed. Deleting it now lets the last check show
  // that DefaultUserAgent reads the registry again on a later call and does not keep an old
  // answer.
  RegDeleteValueA(key, "TagvaneProbe");
  RegCloseKey(key);
  // The closing parenthesis in the pattern requires the token to come last inside the agent's
  // comment.
  EXPECT_NE(agent.find("; TagvaneProbe)"), std::string::npos) << agent;
  EXPECT_EQ(net::DefaultUserAgent().find("TagvaneProbe"), std::string::npos);
}

TEST_F(FetchTest, TheByteCapEndsATransferAsAFailure) {
  ASSERT_TRUE(server.Ok());
  net::TFetchRequest request;
  request.Url = server.Url("site", "/tables.html");
  // The page has to be longer than 100 bytes for the cap to strike.
  request.MaxBytes = 100;
  net::TFetchResult result = net::FetchUrl(request);
  EXPECT_FALSE(result.Ok);
  EXPECT_EQ(result.Failure, net::TFetchFailure::TooLarge);
  // A capped transfer hands out no partial body, so a caller cannot mistake the first bytes for a
  // whole page.
  EXPECT_TRUE(result.Body.empty());
}

TEST_F(FetchTest, TheWholeTransferHasADeadlineBesidesTheStallCheck) {
  ASSERT_TRUE(server.Ok());
  // Checks the default on an untouched request, before the test shortens its own.
  EXPECT_EQ(net::TFetchRequest().TimeoutSeconds, 120);
  // A byte every tenth of a second never stalls, yet the transfer ends at its deadline: at 1 s,
  // so that the 10 s allowed are ten times it and still half the trickle's 20.
  net::TFetchRequest request;
  request.Url = server.Url("site", "/trickle?seconds=20");
  request.TimeoutSeconds = 1;
  // The steady clock does not jump when the system time is set, so the measured span is real
  // elapsed time.
  auto start = std::chrono::steady_clock::now();
  net::TFetchResult result = net::FetchUrl(request);
  auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_FALSE(result.Ok);
  EXPECT_EQ(result.Failure, net::TFetchFailure::Timeout);
  EXPECT_EQ(result.Error, "The server did not answer in time");
  EXPECT_LT(seconds, 10);
}

TEST_F(FetchTest, ASilentServerAndOneSpeakingNoHttpAreNamedAsSuch) {
  ASSERT_TRUE(server.Ok());
  // Checks the default wait before it is lowered. The setting is global, so it has to be put back
  // at the end of the test.
  EXPECT_EQ(net::AnswerSeconds(), 30);
  // The wait lowered to 1 s: the silent server holds the connection for 120 s.
  net::SetAnswerSeconds(1);
  // One address with what both ways of fetching must report: failure kind and message from
  // FetchUrl, last error from WinInet.
  struct Case {
    std::string Path;
    net::TFetchFailure Failure;
    std::string Error;
    DWORD WinInetError;
  };
  // The timeout message names host and port, and the port is known only from the running server.
  const std::string site = "127.0.0.1:" + std::to_string(server.Port("site"));
  const Case cases[] = {
      {"/silent?seconds=20", net::TFetchFailure::Timeout, "No answer from " + site + " within 1 s",
       ERROR_INTERNET_TIMEOUT},
      {"/nothttp", net::TFetchFailure::NotHttp, "The server's answer is not HTTP", ERROR_HTTP_INVALID_SERVER_RESPONSE},
      // A redirect to a scheme that is not followed stays a scheme the view does not support.
      {"/redirect?code=302&to=ftp://127.0.0.1/x", net::TFetchFailure::Scheme, "The address's scheme is not supported",
       ERROR_INTERNET_UNRECOGNIZED_SCHEME},
  };
  HINTERNET session = InternetOpenA("Mozilla 1.17", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Path);
    net::TFetchRequest request;
    request.Url = server.Url("site", c.Path);
    auto start = std::chrono::steady_clock::now();
    net::TFetchResult result = net::FetchUrl(request);
    // A hang guard only: ten times the wait.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 10);
    EXPECT_FALSE(result.Ok);
    EXPECT_EQ(result.Failure, c.Failure);
    EXPECT_EQ(result.Error, c.Error);
    // Clears the code left by the previous case, so that the value read below must have been set
    // by this call.
    SetLastError(0);
    EXPECT_EQ(InternetOpenUrlA(session, request.Url.c_str(), nullptr, 0, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), c.WinInetError);
  }
  InternetCloseHandle(session);
  // The loop above uses expectations, which do not leave the test on failure, so a failed case
  // still reaches this line.
  net::SetAnswerSeconds(net::kAnswerSeconds);
}

TEST_F(FetchTest, TheWorkerRunsTransfersAndCancelSilencesOne) {
  ASSERT_TRUE(server.Ok());
  std::mutex lock;
  std::condition_variable done;
  std::vector<std::string> bodies;
  auto& fetcher = net::TUrlFetcher::Instance();
  for (const char* page : {"/a.html", "/b.html", "/c.html"}) {
    net::TFetchRequest request;
    request.Url = server.Url("site", page);
    // The callback captures the test's locals by reference and shares bodies with the waiting
    // test, so it takes the lock before touching the vector.
    fetcher.Start(request, {}, [&](std::uint64_t, net::TFetchResult r) {
      std::lock_guard<std::mutex> guard(lock);
      bodies.push_back(r.Body);
      done.notify_all();
    });
  }
  net::TFetchRequest slow;
  slow.Url = server.Url("site", "/slow?seconds=20");
  bool slowCalled = false;
  std::uint64_t id = fetcher.Start(slow, {}, [&](std::uint64_t, net::TFetchResult) { slowCalled = true; });
  std::unique_lock<std::mutex> guard(lock);
  // Waiting releases the lock, so callbacks can add their bodies. The condition is tested before
  // the first sleep, so pages that finished earlier are not missed.
  ASSERT_TRUE(done.wait_for(guard, std::chrono::seconds(30), [&] { return bodies.size() == 3; }));
  fetcher.Cancel(id);
  EXPECT_FALSE(slowCalled);
  // Checks that three pages arrived but not their order, which transfers need not keep.
  for (const std::string& b : bodies) EXPECT_NE(b.find("This is page"), std::string::npos);
}

}  // namespace
