// Starts tests/support/web_fixture_server.py for a test: one loopback HTTP (or HTTPS)
// server per site folder of tests/data/web, its ports, and its request log read back as
// decoded by Python's urllib.parse. The server ends when this object does (its standard
// input closes; a server still running 5 s later is killed by its checked pid).
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct LoggedRequest {
  std::string Method, Path, Query, Cookie, ContentType;
  std::vector<std::pair<std::string, std::string>> Entries;  // the form entries, decoded
};

class WebFixtureServer {
public:
  // Root: a folder of site folders (default tests/data/web). With a certificate and key
  // every site speaks HTTPS.
  explicit WebFixtureServer(const std::string& Root = "", const std::string& CertFile = "",
                            const std::string& KeyFile = "");
  ~WebFixtureServer();
  WebFixtureServer(const WebFixtureServer&) = delete;
  WebFixtureServer& operator=(const WebFixtureServer&) = delete;

  bool Ok() const { return !ports_.empty(); }
  int Port(const std::string& Site) const;
  // "http://127.0.0.1:PORT/Path" (https with a certificate); Path starts with "/".
  std::string Url(const std::string& Site, const std::string& Path) const;
  // Every request so far, in order.
  std::vector<LoggedRequest> Requests() const;
  // Forgets the requests so far.
  void ClearLog();

private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  bool https_ = false;
  std::string log_;
  std::map<std::string, int> ports_;
};

// The server script's path in the source tree.
std::string WebFixtureScript();

}  // namespace testsupport
