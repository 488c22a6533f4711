/*
 * Runs the Python fixture server as a child process and reads back what it logged. The constructor
 * starts the script, then waits for one line on its output that maps site names to ports; when any
 * step fails, ports_ stays empty, and that is how callers see the failure. The server's input pipe
 * stays open for the life of the object, and closing it in the destructor asks the server to end.
 * Requests runs the same script again in decode mode over the log file and parses the
 * tab-separated, percent-quoted lines it prints.
 */
#include "tests/support/WebFixtureServer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/TestSupport.h"

namespace testsupport {

namespace {

// In "a%20b" the two digits after the percent sign become one space and are skipped. A percent
// sign with fewer than two characters after it is copied as it is, and so is "+".
std::string Unquote(const std::string& s) {
  std::string r;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      r += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      r += s[i];
    }
  }
  return r;
}

std::vector<std::string> Split(const std::string& s, char by) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(s);
  while (std::getline(in, part, by)) parts.push_back(part);
  // getline reports no empty part after a final separator, so it is added here: "a\t" gives "a"
  // and "". Without it a request line whose last field is empty would have five fields and be
  // dropped by Requests.
  if (!s.empty() && s.back() == by) parts.emplace_back();
  return parts;
}

// Reads a line from fd, waiting at most two minutes: the wait ends with the line, and the
// deadline only bounds a server that never answers (on a loaded machine python3 took over
// 20 s to start and print its ports).
std::string ReadLine(int fd) {
  std::string line;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < deadline) {
    char c;
    ssize_t n = read(fd, &c, 1);
    if (n == 1) {
      if (c == '\n') return line;
      line += c;
    } else if (n == 0) {
      // End of file: the server closed its output or ended, so waiting longer brings nothing.
      return line;
    } else {
      // The descriptor is non-blocking, so a failed read usually means that nothing has arrived
      // yet.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  return line;
}

}  // namespace

std::string WebFixtureScript() { return (DataDir().parent_path() / "support" / "web_fixture_server.py").string(); }

WebFixtureServer::WebFixtureServer(const std::string& root, const std::string& cert, const std::string& key) {
  static int serial = 0;
  // The process id and the serial keep logs apart between test processes and between servers
  // within one. A file left under the same name by an earlier process is removed below.
  log_ = (std::filesystem::temp_directory_path() /
          ("web_fixture_" + std::to_string(getpid()) + "_" + std::to_string(++serial) + ".log"))
             .string();
  std::remove(log_.c_str());
  https_ = !cert.empty();
  std::string folder = root.empty() ? (DataDir() / "web").string() : root;
  std::string script = WebFixtureScript();
  int in[2], out[2];
  // Close-on-exec keeps other programs started by the test from inheriting the writing end, which
  // would hold the server's input open after the destructor closes it.
  if (pipe2(in, O_CLOEXEC) != 0) return;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return;
  }
  pid_ = fork();
  if (pid_ == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    if (https_) {
      execlp("python3", "python3", script.c_str(), "--root", folder.c_str(), "--log", log_.c_str(), "--https",
             cert.c_str(), key.c_str(), static_cast<char*>(nullptr));
    } else {
      execlp("python3", "python3", script.c_str(), "--root", folder.c_str(), "--log", log_.c_str(),
             static_cast<char*>(nullptr));
    }
    _exit(127);
  }
  close(in[0]);
  // With this end still open here, a server that died before printing would never show as end of
  // file, and ReadLine would wait out its full deadline.
  close(out[1]);
  stdin_ = in[1];
  if (pid_ < 0) {
    close(out[0]);
    return;
  }
  // ReadLine checks its deadline between reads, so a read must not block.
  fcntl(out[0], F_SETFL, O_NONBLOCK);
  std::string ports = ReadLine(out[0]);
  close(out[0]);
  // {"site": 12345, "other": 23456}
  for (std::string item : Split(ports.substr(ports.empty() ? 0 : 1, ports.size() > 1 ? ports.size() - 2 : 0), ',')) {
    // The braces are already cut off. In the item ' "other": 23456' the quotes are at 1 and 7 and
    // the colon at 8, which gives the name "other"; atoi skips the space and reads 23456.
    size_t q1 = item.find('"'), q2 = item.find('"', q1 + 1), colon = item.find(':', q2);
    if (q1 == std::string::npos || q2 == std::string::npos || colon == std::string::npos) continue;
    ports_[item.substr(q1 + 1, q2 - q1 - 1)] = std::atoi(item.c_str() + colon + 1);
  }
}

WebFixtureServer::~WebFixtureServer() {
  if (stdin_ >= 0) close(stdin_);
  if (pid_ > 0) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    // Zero means that the child is still running; any other result ends the loop.
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        // The child has not been reaped yet, so its pid cannot have passed to another process.
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  std::remove(log_.c_str());
}

int WebFixtureServer::Port(const std::string& site) const {
  // An unknown site gives 0, which Url then puts into the address as the port.
  auto it = ports_.find(site);
  return it == ports_.end() ? 0 : it->second;
}

std::string WebFixtureServer::Url(const std::string& site, const std::string& path) const {
  return std::string(https_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(Port(site)) + path;
}

std::vector<LoggedRequest> WebFixtureServer::Requests() const {
  std::string out;
  Run("python3 '" + WebFixtureScript() + "' --decode '" + log_ + "' 2>/dev/null", &out);
  std::vector<LoggedRequest> requests;
  for (const std::string& line : Split(out, '\n')) {
    std::vector<std::string> f = Split(line, '\t');
    // Also skips the empty last part that Split adds after the final newline.
    if (f.size() != 6) continue;
    LoggedRequest r{Unquote(f[0]), Unquote(f[1]), Unquote(f[2]), Unquote(f[3]), Unquote(f[4]), {}};
    // The entries are quoted twice, so separators inside a name or value survive the splitting.
    // The field "k%3Dx%2526y" first becomes "k=x%26y", is split at "=", and then gives the name
    // "k" and the value "x&y".
    std::string entries = Unquote(f[5]);
    if (!entries.empty()) {
      for (const std::string& pair : Split(entries, '&')) {
        size_t eq = pair.find('=');
        // An entry without "=" becomes a name with an empty value, since substr up to npos takes
        // the whole pair.
        r.Entries.emplace_back(Unquote(pair.substr(0, eq)),
                               eq == std::string::npos ? "" : Unquote(pair.substr(eq + 1)));
      }
    }
    requests.push_back(std::move(r));
  }
  return requests;
}

void WebFixtureServer::ClearLog() { std::ofstream(log_, std::ios::trunc); }

}  // namespace testsupport
