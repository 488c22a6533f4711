// A loader for a test: its notifications recorded as lines, a message loop run until a
// condition holds, and a check that no notification fires inside a call the test makes.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/gui/WinUser.h"
#include "platform/web/WebLoader.h"

namespace webtest {

inline std::u16string Utf16(const std::string& s) { return web::Utf8ToUtf16(s); }

// Runs the thread's message loop until Done answers true (false after 60 s).
inline bool PumpUntil(const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    MSG m;
    if (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      DispatchMessage(&m);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  return true;
}

class RecordedLoader {
public:
  web::TWebLoader Loader;
  // "DownloadBegin", "StatusTextChange <text>", "TitleChange <title>", "DownloadComplete",
  // "DocumentComplete <url>", "NewWindow2 <url>", "NavigateError <url> <status> <reason>",
  // "ProgressChange" for a run of progress
  // reports (whose figures are kept in Progress).
  std::vector<std::string> Events;
  std::vector<std::pair<long, long>> Progress;
  int Completed = 0;
  bool Reentered = false;  // a notification fired inside a call made through Call
  bool RefuseNewWindows = false;

  RecordedLoader() {
    auto& e = Loader.Events;
    e.OnDownloadBegin = [this] { Note("DownloadBegin"); };
    e.OnDownloadComplete = [this] { Note("DownloadComplete"); };
    e.OnStatusTextChange = [this](const std::u16string& t) { Note("StatusTextChange " + web::Utf16ToUtf8(t)); };
    e.OnTitleChange = [this](const std::u16string& t) { Note("TitleChange " + web::Utf16ToUtf8(t)); };
    e.OnProgressChange = [this](long p, long m) {
      // A run of progress reports is one line: how many there are depends on the transfer.
      if (Events.empty() || Events.back() != "ProgressChange") Note("ProgressChange");
      else if (inCall_) Reentered = true;
      Progress.emplace_back(p, m);
    };
    e.OnNewWindow2 = [this](const std::u16string& u, bool& cancel) {
      Note("NewWindow2 " + web::Utf16ToUtf8(u));
      cancel = RefuseNewWindows;
    };
    e.OnNavigateError = [this](const std::u16string& u, long status, const std::u16string& reason) {
      Note("NavigateError " + web::Utf16ToUtf8(u) + " " + std::to_string(status) + " " + web::Utf16ToUtf8(reason));
    };
    e.OnDocumentComplete = [this](const std::u16string& u) {
      Note("DocumentComplete " + web::Utf16ToUtf8(u));
      ++Completed;
      if (AfterComplete) AfterComplete();
    };
  }

  // Runs one of the loader's (or a document's) operations, watching for notifications.
  void Call(const std::function<void()>& f) {
    inCall_ = true;
    f();
    inCall_ = false;
  }

  void Navigate(const std::string& url) {
    Call([&] { Loader.Navigate(web::Utf8ToUtf16(url)); });
  }

  // Navigates and runs the loop until that navigation's document completed.
  bool Load(const std::string& url) {
    int before = Completed;
    Navigate(url);
    return WaitComplete(before);
  }

  bool WaitComplete(int before) {
    // "Done" comes after DocumentComplete: wait for it too, so the next step starts clean.
    return PumpUntil([&] { return Completed > before && !Events.empty() && Events.back() == "StatusTextChange Done"; });
  }

  // Called from DocumentComplete's handler (which may call the loader).
  std::function<void()> AfterComplete;

private:
  void Note(std::string line) {
    if (inCall_) Reentered = true;
    Events.push_back(std::move(line));
  }
  bool inCall_ = false;
};

// The notifications of one plain navigation to Url titled Title; Error, when given, is the
// NavigateError line's status and reason ("404 ").
inline std::vector<std::string> PlainSequence(const std::string& url, const std::string& title,
                                              const std::string& finalUrl = "", const std::string& error = "") {
  const std::string& shown = finalUrl.empty() ? url : finalUrl;
  std::vector<std::string> events = {"DownloadBegin",        "StatusTextChange " + url, "ProgressChange",
                                     "TitleChange " + title, "DownloadComplete",        "DocumentComplete " + shown,
                                     "StatusTextChange Done"};
  if (!error.empty()) events.insert(events.begin() + 3, "NavigateError " + shown + " " + error);
  return events;
}

}  // namespace webtest
