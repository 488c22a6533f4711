/*
 * Keeps one Python child process per object and exchanges framed messages with it over two pipes.
 * Call starts the child when none runs, writes the request to to_, then reads a status line and a
 * body of the announced length from from_. When that exchange breaks off, Call goes through Stop,
 * which closes both pipes, reaps the child and resets the fields, so a later Call starts a new
 * one. The mutex held through a Call keeps a request and its answer together on the pipes.
 */
#include "tests/support/ScriptServer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

namespace {

// A pipe may take fewer bytes than offered, so at tracks what has gone out and the rest is written
// again. False can leave a request half sent, after which the stream is out of step.
bool WriteAllTo(int Fd, const std::string& Bytes) {
  std::size_t at = 0;
  while (at < Bytes.size()) {
    const ssize_t n = write(Fd, Bytes.data() + at, Bytes.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += std::size_t(n);
  }
  return true;
}

bool ReadExactly(int Fd, std::size_t Size, std::string& Out) {
  Out.resize(Size);
  std::size_t at = 0;
  while (at < Size) {
    const ssize_t n = read(Fd, Out.data() + at, Size - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += std::size_t(n);
  }
  return true;
}

// Reads byte by byte so that nothing after the newline is consumed: the body that follows belongs
// to ReadExactly.
bool ReadLine(int Fd, std::string& Line) {
  Line.clear();
  char c;
  for (;;) {
    const ssize_t n = read(Fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    if (c == '\n') return true;
    Line += c;
  }
}

}  // namespace

ScriptServer::ScriptServer(std::string Script) : script_(std::move(Script)) {}

ScriptServer::~ScriptServer() { Stop(); }

bool ScriptServer::Start(std::string& Why) {
  int in[2], out[2];
  // Close-on-exec: the programs the tests start must not hold the script's input open.
  if (pipe2(in, O_CLOEXEC) != 0) {
    Why = "pipe failed";
    return false;
  }
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    Why = "pipe failed";
    return false;
  }
  const std::string python = "/usr/bin/python3";
  const pid_t pid = fork();
  if (pid == 0) {
    // The copies on 0 and 1 lose close-on-exec and so outlive execl, unlike the originals.
    dup2(in[0], 0);
    dup2(out[1], 1);
    // Nothing else of the test's: a pipe to another helper kept open here would hold that
    // helper past its end until this script ends.
    close_range(3, ~0U, 0);
    execl(python.c_str(), python.c_str(), script_.c_str(), "serve", static_cast<char*>(nullptr));
    _exit(127);
  }
  // The parent must drop the child's ends: with its own out[1] open, a read from from_ would never
  // see the end of a dead script.
  close(in[0]);
  close(out[1]);
  if (pid < 0) {
    close(in[1]);
    close(out[0]);
    Why = "fork failed";
    return false;
  }
  pid_ = pid;
  to_ = in[1];
  from_ = out[0];
  return true;
}

void ScriptServer::Stop() {
  // Closing comes before waiting, since the script runs until its input ends.
  if (to_ >= 0) close(to_);
  if (from_ >= 0) close(from_);
  to_ = from_ = -1;
  if (pid_ > 0) {  // only the script this object started
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  pid_ = -1;
}

int ScriptServer::Call(const std::vector<std::string>& Args, std::string* Out) {
  std::lock_guard<std::mutex> hold(lock_);
  std::string why;
  if (pid_ < 0 && !Start(why)) {
    if (Out) *Out = why;
    return -1;
  }
  // The arguments {"tag", "a b"} become "2\n3\ntag3\na b"; lengths count bytes, so a newline
  // inside an argument needs no escape.
  std::string request = std::to_string(Args.size()) + "\n";
  for (const std::string& a : Args) request += std::to_string(a.size()) + "\n" + a;
  // A write to a script that ended must fail, not end the test process.
  struct sigaction ignore {
  }, old{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &old);
  const bool sent = WriteAllTo(to_, request);
  sigaction(SIGPIPE, &old, nullptr);
  std::string head, body;
  if (!sent || !ReadLine(from_, head)) {
    Stop();
    if (Out) *Out = script_ + " ended without an answer";
    return -1;
  }
  const std::size_t space = head.find(' ');
  // For the head "0 12" the length is read after the space, giving 12, and atoi below stops at the
  // space, giving status 0.
  if (space == std::string::npos || !ReadExactly(from_, std::strtoul(head.c_str() + space + 1, nullptr, 10), body)) {
    Stop();
    if (Out) *Out = script_ + " answered \"" + head + "\"";
    return -1;
  }
  if (Out) *Out = std::move(body);
  return std::atoi(head.c_str());
}

}  // namespace testsupport
