// webdump URL [--walk] [--text TAG] [--set NAME=VALUE]... [--check NAME=VALUE] [--submit N]
//             [--click-link TEXT]
// Loads URL headless and prints, one per line: the events as they fire ("event: …"), the
// request a submission or click makes ("request: …", "body: …"), then for the last document
// the element walk (tag names) and the innerText of the last element of TAG. Exit status 1
// when the page did not complete within a minute, 2 for bad arguments.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/gui/WinUser.h"
#include "platform/web/WebForms.h"
#include "platform/web/WebLoader.h"
#include "platform/web/WebText.h"

namespace {

using namespace web;

// Drives one page through a TWebLoader from the command line and prints what happens. main parses
// the options, attaches event handlers, navigates, and then pumps messages in RunUntil until those
// handlers set the shared flag complete. Field values and checks are applied to the loaded
// document first, then the chosen form or link is reported as a request and acted on, which starts
// a second wait. The element walk and the inner text come last, from whichever document is then
// current.
void Print(const std::string& line) { std::fwrite(line.data(), 1, line.size(), stdout), std::fputc('\n', stdout); }
void Print(const std::string& prefix, const std::u16string& text) { Print(prefix + Utf16ToUtf8(text)); }

// Runs the message loop until Done is true or a minute passed.
bool RunUntil(const bool& done) {
  // Each call gets its own 60 seconds, so a run with a submission or click can wait twice. The
  // steady clock keeps changes of the system time from moving the deadline.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // done is a reference to a flag that the loader's handlers set while this loop runs, so it must
  // be read again on each pass.
  while (!done && std::chrono::steady_clock::now() < deadline) {
    MSG m;
    if (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      DispatchMessage(&m);
    } else {
      // Sleeps only when the queue is empty, which avoids a busy loop without delaying messages
      // already waiting.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  return done;
}

int Usage() {
  std::fputs(
      "usage: webdump URL [--walk] [--text TAG] [--set NAME=VALUE]... [--check NAME=VALUE] [--submit N] "
      "[--click-link TEXT]\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  std::string url = argv[1], textTag, clickText;
  bool walk = false;
  // Forms are counted from 1 in document order; 0 means no submission was asked for.
  int submit = 0;
  std::vector<std::pair<std::string, std::string>> sets, checks;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    // Advances i past the value, so the value is not parsed as an option itself. An option at the
    // end of the line gets "".
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    // Splits at the first '=' only: "q=a=b" gives the name "q" and the value "a=b". Without '='
    // the whole text is the name and the value is empty.
    auto pair = [](const std::string& s) {
      size_t eq = s.find('=');
      return eq == std::string::npos ? std::make_pair(s, std::string())
                                     : std::make_pair(s.substr(0, eq), s.substr(eq + 1));
    };
    if (a == "--walk") walk = true;
    else if (a == "--text") textTag = next();
    else if (a == "--set") sets.push_back(pair(next()));
    else if (a == "--check") checks.push_back(pair(next()));
    else if (a == "--submit") submit = std::atoi(next().c_str());
    else if (a == "--click-link") clickText = next();
    else return Usage();
  }

  TWebLoader loader;
  // A navigation is over with the "Done" that follows its DocumentComplete.
  bool documentComplete = false, complete = false;
  loader.Events.OnDownloadBegin = [] { Print("event: DownloadBegin"); };
  loader.Events.OnDownloadComplete = [] { Print("event: DownloadComplete"); };
  loader.Events.OnStatusTextChange = [&](const std::u16string& t) {
    Print("event: StatusTextChange ", t);
    if (documentComplete && t == u"Done") complete = true;
  };
  loader.Events.OnProgressChange = [](long p, long m) {
    Print("event: ProgressChange " + std::to_string(p) + " " + std::to_string(m));
  };
  loader.Events.OnTitleChange = [](const std::u16string& t) { Print("event: TitleChange ", t); };
  loader.Events.OnNewWindow2 = [](const std::u16string& u, bool&) { Print("event: NewWindow2 ", u); };
  loader.Events.OnDocumentComplete = [&](const std::u16string& u) {
    Print("event: DocumentComplete ", u);
    documentComplete = true;
  };
  // The handlers are attached before this call, so the first events of the load are printed too.
  loader.Navigate(Utf8ToUtf16(url));
  if (!RunUntil(complete)) return 1;

  auto doc = loader.Document();
  // Every input with the name gets the value, not just the first one.
  for (const auto& [name, value] : sets) {
    for (TWebNode* e : doc->Elements) {
      if (e->Is("input") && e->AttrOr("name") == name) e->SetControlValue(value);
    }
  }
  // Runs after the --set edits, so the value compared here is the edited one.
  for (const auto& [name, value] : checks) {
    for (TWebNode* e : doc->Elements) {
      if (e->Is("input") && e->AttrOr("name") == name && e->ControlValue() == value) e->SetChecked(true);
    }
  }
  TWebNode* act = nullptr;
  if (submit > 0) {
    int seen = 0;
    for (TWebNode* e : doc->Elements) {
      // seen grows only on forms, because && stops at other elements. With --submit 2 the second
      // form matches; later ones take seen to 3 and beyond, so act keeps its value.
      if (e->Is("form") && ++seen == submit) act = e;
    }
    if (!act) {
      std::fprintf(stderr, "webdump: the page has no form %d\n", submit);
      return 1;
    }
    // Built only to print the request; the submission itself is made by submit() further down.
    TFormSubmission s;
    if (BuildSubmission(*act, nullptr, s)) {
      Print("request: " + s.Request.Method + " " + s.Request.Url);
      if (s.Request.Method == "POST") Print("body: " + s.Request.Body);
    }
  } else if (!clickText.empty()) {
    for (TWebNode* e : doc->Elements) {
      // A case-sensitive substring match; the first link in document order wins.
      if (e->Is("a") && InnerText(*e).find(clickText) != std::string::npos) {
        act = e;
        break;
      }
    }
    if (!act) {
      std::fprintf(stderr, "webdump: no link shows \"%s\"\n", clickText.c_str());
      return 1;
    }
    Print("request: GET " + act->ResolvedAttr("href"));
  }
  if (act) {
    // Both flags are still true from the first page. Without the reset, RunUntil would return at
    // once and the old document would be printed.
    documentComplete = complete = false;
    if (submit > 0) act->submit();
    else act->click();
    if (!RunUntil(complete)) return 1;
    doc = loader.Document();
  }
  if (walk) {
    for (TWebNode* e : doc->Elements) Print(Utf16ToUtf8(e->tagName()));
  }
  if (!textTag.empty()) {
    TWebNode* last = nullptr;
    for (TWebNode* e : doc->Elements) {
      // The comparison is exact, so TAG must be spelled as tagName() returns it. When no element
      // matches, nothing is printed and the exit status is still 0.
      if (Utf16ToUtf8(e->tagName()) == textTag) last = e;
    }
    if (last) Print(InnerText(*last));
  }
  return 0;
}
