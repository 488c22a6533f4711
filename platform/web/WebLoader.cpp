// Navigation of one view: history, the page's transfers (document, style sheets, images) and the
// notifications to the view's client, in order.
#include "platform/web/WebLoader.h"

#include <cctype>
#include <deque>
#include <mutex>
#include <new>
#include <thread>

#include "platform/gui/Forms.h"
#include "platform/gui/WinUser.h"
#include "platform/net/Urls.h"
#include "platform/web/WebStrings.h"

namespace web {

namespace {

// Carries a navigation from an address to a finished page. Go may rewrite a request or only move
// within the shown page; otherwise Begin starts the transfer, Arrived hands the body to a parsing
// thread, Parsed installs the document and requests its style sheets and images, and Complete
// closes the navigation once none is pending. Worker threads reach the loader only through actions
// queued in the mailbox, which its window runs one per message. FNav holds the navigation under
// way, and its serial number lets results of a stopped or replaced one be recognised and dropped.
constexpr UINT kRunQueued = WM_APP + 0x3A1;

}  // namespace

// The queue between the worker thread (and the loader's own calls) and the loader's
// window. It outlives the loader when a transfer still holds it: then Window is null and
// whatever arrives is dropped.
struct TWebLoader::TMailbox {
  // Guards Window and Queue, which worker threads and the loader's thread both use.
  std::mutex Lock;
  HWND Window = nullptr;
  std::deque<std::function<void()>> Queue;

  void Push(std::function<void()> action) {
    std::lock_guard<std::mutex> guard(Lock);
    if (!Window) return;
    Queue.push_back(std::move(action));
    // Posted while the lock is held: the destructor clears Window under the same lock before it
    // destroys the window, so the handle tested above is still alive here.
    PostMessage(Window, kRunQueued, 0, 0);
  }
};

TWebLoader::TWebLoader() : FMailbox(std::make_shared<TMailbox>()) {
  FWindow = AllocateHWnd([this](TMessage& m) {
    if (m.Msg != kRunQueued) {
      m.Result = DefWindowProc(FWindow, m.Msg, m.WParam, m.LParam);
      return;
    }
    // One action per message, so a handler's own loop (a message box) keeps the order.
    std::function<void()> action;
    {
      std::lock_guard<std::mutex> guard(FMailbox->Lock);
      if (FMailbox->Queue.empty()) return;
      action = std::move(FMailbox->Queue.front());
      FMailbox->Queue.pop_front();
    }
    // Runs with the lock released, because an action may call Post, and locking the same mutex
    // again on this thread would deadlock.
    action();
  });
  FMailbox->Window = FWindow;
}

// The order matters: the mailbox is closed first, so no action holding this loader's pointer can
// be queued or run afterwards; then the transfers are cancelled, the document is detached and the
// window goes last.
TWebLoader::~TWebLoader() {
  {
    std::lock_guard<std::mutex> guard(FMailbox->Lock);
    FMailbox->Window = nullptr;
    FMailbox->Queue.clear();
  }
  CancelTransfers();
  // The document is shared and may outlive the loader, so its pointer back is cleared.
  if (FDocument) FDocument->Host = nullptr;
  DeallocateHWnd(FWindow);
}

void TWebLoader::Post(std::function<void()> action) { FMailbox->Push(std::move(action)); }

std::u16string TWebLoader::LocationURL() const { return FDocument ? Utf8ToUtf16(FDocument->Url) : u""; }

// The title, or the address when the title is empty; an empty string before the first document.
std::u16string TWebLoader::LocationName() const {
  if (!FDocument) return u"";
  std::string title = FDocument->Title();
  return Utf8ToUtf16(title.empty() ? FDocument->Url : title);
}

// Address and reason are both escaped, so a quote or angle bracket in them shows as text instead
// of ending the attribute or opening a tag.
std::string TWebLoader::ErrorPageHtml(const std::string& url, const std::string& reason) {
  return "<!DOCTYPE html><html><head><title>Cannot open the page</title></head><body><h1>Cannot open the page</h1>"
         "<p>The page <a href=\"" +
      EscapeMarkup(url) + "\">" + EscapeMarkup(url) + "</a> cannot be shown.</p><p>" + EscapeMarkup(reason) +
      "</p></body></html>";
}

void TWebLoader::Navigate(const std::u16string& url) { Navigate2(url); }

void TWebLoader::Navigate2(const std::u16string& url, const std::string& postData, const std::string& headers) {
  std::string address = net::NormalizeTypedAddress(Utf16ToUtf8(url));
  net::TUrl parsed = net::ParseUrl(address);
  if (!parsed.Valid || !net::IsFollowedScheme(parsed.Scheme)) return;
  net::TFetchRequest request;
  request.Url = parsed.ToString();
  if (!postData.empty()) {
    request.Method = "POST";
    request.Body = postData;
    std::string lower = AsciiLower(headers);
    // The name is searched in the lowercased copy but the value is cut from the original, so its
    // case is kept. The offset fits both strings because ASCII lowercasing changes no length.
    size_t at = lower.find("content-type:");
    if (at != std::string::npos) {
      size_t end = headers.find_first_of("\r\n", at);
      // 13 is the length of "content-type:". For "Content-Type: text/plain" followed by a line
      // break, at is 0 and end is 24, so 11 characters are taken and the loop below drops the
      // leading space.
      std::string value = headers.substr(at + 13, end == std::string::npos ? std::string::npos : end - at - 13);
      while (!value.empty() && value.front() == ' ') value.erase(0, 1);
      request.ContentType = value;
    }
  }
  Go(std::move(request));
}

void TWebLoader::Go(net::TFetchRequest request) {
  // The translated address is parsed and its scheme checked again, since the handler may return
  // anything; an empty or unchanged answer leaves the request as it was.
  if (OnTranslateUrl) {
    std::string translated = OnTranslateUrl(request.Url);
    if (!translated.empty() && translated != request.Url) {
      net::TUrl parsed = net::ParseUrl(translated);
      if (!parsed.Valid || !net::IsFollowedScheme(parsed.Scheme)) return;
      request.Url = parsed.ToString();
    }
  }
  if (ScrollsOnly(request)) {
    // Only the position in the page changes: no transfer and no notification.
    FDocument->Url = request.Url;
    // Moving on from the middle of the history drops the entries ahead: with 5 entries and index
    // 2, three stay, the new one is added and the index becomes 3.
    if (FHistoryIndex + 1 < static_cast<int>(FHistory.size())) FHistory.resize(FHistoryIndex + 1);
    FHistory.push_back(request);
    FHistoryIndex = static_cast<int>(FHistory.size()) - 1;
    if (OnFragmentMove) OnFragmentMove();
    return;
  }
  Begin(std::move(request), -1);
}

bool TWebLoader::ScrollsOnly(const net::TFetchRequest& request) const {
  if (!FDocument || request.Method != "GET") return false;
  net::TUrl to = net::ParseUrl(request.Url), from = net::ParseUrl(FDocument->Url);
  // An address without a fragment is never a mere scroll, so asking for the shown page's plain
  // address fetches it again.
  return to.HasFragment && to.WithoutFragment() == from.WithoutFragment();
}

void TWebLoader::NavigateFromDocument(net::TFetchRequest request, const std::string& target) {
  std::string t = AsciiLower(target);
  // These names, like an empty target, all mean this view, which has no frames to tell apart here.
  if (!t.empty() && t != "_self" && t != "_top" && t != "_parent") {
    // Another window is asked for first; the answer comes from the client's handler,
    // which runs from the message loop.
    Post([this, request, target]() mutable {
      bool cancel = false;
      if (Events.OnNewWindow2) Events.OnNewWindow2(Utf8ToUtf16(request.Url), cancel);
      // The empty target sends the second call straight to Go, so the client is asked once.
      // Without a handler cancel stays false and this view navigates.
      if (!cancel) NavigateFromDocument(std::move(request), "");
    });
    return;
  }
  Go(std::move(request));
}

bool TWebLoader::GoBack() {
  if (FHistoryIndex <= 0) return false;
  net::TFetchRequest request;
  request.Url = FHistory[FHistoryIndex - 1].Url;
  // FHistoryIndex itself moves only in Parsed, when the document is in. A navigation stopped
  // earlier leaves the position alone, and a second GoBack before then aims at the same entry.
  Begin(std::move(request), FHistoryIndex - 1);
  return true;
}

bool TWebLoader::GoForward() {
  if (FHistoryIndex + 1 >= static_cast<int>(FHistory.size())) return false;
  net::TFetchRequest request;
  request.Url = FHistory[FHistoryIndex + 1].Url;
  Begin(std::move(request), FHistoryIndex + 1);
  return true;
}

void TWebLoader::Refresh() {
  if (!FDocument) return;
  net::TFetchRequest request;
  request.Url = net::ParseUrl(FDocument->Url).WithoutFragment();
  // Goes to Begin directly, past OnTranslateUrl and the fragment test, and gives the current index
  // so that the entry is replaced rather than a new one added.
  Begin(std::move(request), FHistoryIndex);
}

// Leaves FNav in place; callers decide whether it completes or is dropped. Clearing Pending also
// makes SubresourceArrived ignore results already queued.
void TWebLoader::CancelTransfers() {
  if (!FNav) return;
  if (FNav->Transfer) net::TUrlFetcher::Instance().Cancel(FNav->Transfer);
  for (std::uint64_t id : FNav->Pending) net::TUrlFetcher::Instance().Cancel(id);
  FNav->Transfer = 0;
  FNav->Pending.clear();
}

void TWebLoader::Stop() {
  if (!FNav) return;
  CancelTransfers();
  if (FNav->Doc) {
    Complete();
    return;
  }
  // Parsing may still be running on its thread; with FNav gone its result no longer matches and is
  // dropped on arrival.
  FNav.reset();
  FUnloadTold = false;  // the shown document stays
  Post([this] {
    if (Events.OnDownloadComplete) Events.OnDownloadComplete();
  });
}

void TWebLoader::Begin(net::TFetchRequest request, int historyIndex) {
  // Told first, so a navigation the host starts from it is replaced by this one.
  if (FDocument && !FUnloadTold) {
    // Set before the call, since a handler that navigates enters Begin again and must not be told
    // a second time.
    FUnloadTold = true;
    if (OnUnload) OnUnload();
  }
  if (FNav) {
    // A newer navigation replaces the pending one; that one's download ends here.
    CancelTransfers();
    FNav.reset();
    // The replaced navigation gets no DocumentComplete, even when its document was already shown
    // and only style sheets or images were outstanding.
    Post([this] {
      if (Events.OnDownloadComplete) Events.OnDownloadComplete();
    });
  }
  FNav = std::make_unique<TNavigation>();
  FNav->Serial = ++FSerial;
  FNav->Request = request;
  FNav->HistoryIndex = historyIndex;
  std::u16string address = Utf8ToUtf16(request.Url);
  Post([this] {
    if (Events.OnDownloadBegin) Events.OnDownloadBegin();
  });
  Post([this, address] {
    if (Events.OnStatusTextChange) Events.OnStatusTextChange(address);
  });
  std::uint64_t serial = FNav->Serial;
  // The callbacks share ownership of the mailbox because they may run after the loader is gone.
  // They only pass the loader's pointer along; it is used inside the queued action, on the
  // loader's thread.
  std::shared_ptr<TMailbox> mailbox = FMailbox;
  FNav->Transfer = net::TUrlFetcher::Instance().Start(
      std::move(request),
      [this, mailbox, serial](std::uint64_t, std::uint64_t received, std::uint64_t expected) {
        mailbox->Push([this, serial, received, expected] {
          if (!FNav || FNav->Serial != serial || FNav->Doc) return;
          long r = static_cast<long>(received);
          // With no expected length the maximum is kept one above the count, so the bar never
          // looks full: 500 bytes received gives 500 of 501.
          long max = expected ? static_cast<long>(expected) : r + 1;
          FNav->LastProgress = max == r ? r : -1;
          FNav->ReportedProgress = true;
          if (Events.OnProgressChange) Events.OnProgressChange(r, max);
        });
      },
      [this, mailbox, serial](std::uint64_t, net::TFetchResult result) {
        mailbox->Push([this, serial, result = std::move(result)]() mutable { Arrived(serial, std::move(result)); });
      });
}

void TWebLoader::Arrived(std::uint64_t serial, net::TFetchResult result) {
  // Accepts one result per navigation: a stale serial, a document already in place or a parse
  // under way all turn it away.
  if (!FNav || FNav->Serial != serial || FNav->Doc || FNav->Parsing) return;
  FNav->Transfer = 0;
  std::string url = result.FinalUrl.empty() ? FNav->Request.Url : result.FinalUrl;
  long size = static_cast<long>(result.Body.size());
  if (!result.Ok || result.Status >= 400) {
    // Told before the page that stands in for the document, so a client knows what it
    // is about to read.
    const std::u16string address = Utf8ToUtf16(url), reason = Utf8ToUtf16(result.Error);
    const long status = result.Ok ? result.Status : 0;
    Post([this, address, status, reason] {
      if (Events.OnNavigateError) Events.OnNavigateError(address, status, reason);
    });
  }
  if (!result.Ok) {
    // The error page is short and made here, so it skips the parsing thread. The false flag keeps
    // its progress from being reported as complete.
    Parsed(serial, TWebDocument::FromHtml(ErrorPageHtml(url, result.Error), url), url, size, false);
    return;
  }
  // The page is parsed on a thread of its own, so the window answers meanwhile (Stop among
  // the rest); the document comes back through the mailbox, whole, and belongs to this
  // thread from then on. A navigation stopped or replaced meanwhile drops it.
  FNav->Parsing = true;
  std::shared_ptr<TMailbox> mailbox = FMailbox;
  std::thread([this, mailbox, serial, url, size, body = std::move(result.Body), type = result.ContentType]() mutable {
    std::shared_ptr<TWebDocument> doc;
    // An exception leaving a thread's function ends the program, so running out of memory is
    // turned into an error page.
    try {
      doc = TWebDocument::FromBytes(std::move(body), type, url);
      if (!doc)
        doc = TWebDocument::FromHtml(ErrorPageHtml(url, "The document's type (" + type + ") cannot be shown."), url);
    } catch (const std::bad_alloc&) {
      doc = TWebDocument::FromHtml(ErrorPageHtml(url, "There is not enough memory to show the page."), url);
    }
    mailbox->Push([this, serial, doc = std::move(doc), url, size]() mutable {
      if (FNav && FNav->Serial == serial && FNav->Parsing) Parsed(serial, std::move(doc), url, size, true);
    });
  }).detach();
}

void TWebLoader::Parsed(std::uint64_t serial, std::shared_ptr<TWebDocument> doc, const std::string& url, long size,
                        bool ok) {
  FNav->Parsing = false;
  // Holders of the previous document may keep it alive, so it is detached before the new one gets
  // this loader as its host.
  if (FDocument) FDocument->Host = nullptr;
  FUnloadTold = false;
  doc->Host = this;
  FDocument = doc;
  FNav->Doc = doc;
  net::TFetchRequest entry = FNav->Request;
  entry.Url = url;
  // A new navigation cuts the entries ahead and appends; a history move or refresh overwrites its
  // own entry. Either way the entry takes the address the document finally came from.
  if (FNav->HistoryIndex < 0) {
    if (FHistoryIndex + 1 < static_cast<int>(FHistory.size())) FHistory.resize(FHistoryIndex + 1);
    FHistory.push_back(std::move(entry));
    FHistoryIndex = static_cast<int>(FHistory.size()) - 1;
  } else {
    FHistoryIndex = FNav->HistoryIndex;
    FHistory[FHistoryIndex] = std::move(entry);
  }
  // The transfer's last report may have said "unknown length"; the end is told once.
  // Every navigation that arrives reports progress at least once.
  if ((ok && FNav->LastProgress != size) || !FNav->ReportedProgress) {
    long max = ok ? size : size + 1;
    Post([this, size, max] {
      if (Events.OnProgressChange) Events.OnProgressChange(size, max);
    });
  }
  std::string title = doc->Title();
  std::u16string shownTitle = Utf8ToUtf16(title.empty() ? url : title);
  Post([this, shownTitle] {
    if (Events.OnTitleChange) Events.OnTitleChange(shownTitle);
  });

  // Style sheets always; images only while the client allows them.
  DWORD control =
      OnAmbientDownloadControl ? OnAmbientDownloadControl() : DLCTL_DLIMAGES | DLCTL_VIDEOS | DLCTL_BGSOUNDS;
  std::set<std::string> wanted;
  std::vector<std::pair<std::string, bool>> fetches;
  for (TWebNode* e : doc->Elements) {
    std::string address;
    bool image = false;
    if (e->Is("link") && e->HasAttr("href")) {
      // Padding with spaces, and turning other white space into spaces below, matches whole words:
      // "alternate stylesheet" counts, "stylesheets" does not.
      std::string rel = " " + AsciiLower(e->AttrOr("rel")) + " ";
      for (char& c : rel) {
        if (c == '\t' || c == '\n' || c == '\r' || c == '\f') c = ' ';
      }
      if (rel.find(" stylesheet ") == std::string::npos) continue;
      address = e->ResolvedAttr("href");
    } else if ((e->Is("img") || (e->Is("input") && e->InputType() == "image")) && e->HasAttr("src") &&
               (control & DLCTL_DLIMAGES) && doc->Kind != TDocumentKind::Image) {
      address = e->ResolvedAttr("src");
      image = true;
    } else {
      continue;
    }
    net::TUrl parsed = net::ParseUrl(address);
    if (!parsed.Valid || !net::IsFollowedScheme(parsed.Scheme)) continue;
    // The fragment is dropped because the painter looks sheets and pictures up by address without
    // it, and the same key serves to fetch repeated ones once.
    address = parsed.WithoutFragment();
    if (wanted.insert(address).second) fetches.emplace_back(address, image);
  }
  if (OnDocumentShown) OnDocumentShown();
  std::shared_ptr<TMailbox> mailbox = FMailbox;
  for (const auto& fetch : fetches) {
    const std::string address = fetch.first;
    const bool image = fetch.second;
    net::TFetchRequest request;
    request.Url = address;
    request.Referer = url;
    request.MaxBytes = image ? net::kImageByteCap : net::kDocumentByteCap;
    std::uint64_t id = net::TUrlFetcher::Instance().Start(
        std::move(request), {}, [this, mailbox, serial, address, image](std::uint64_t id, net::TFetchResult r) {
          mailbox->Push([this, serial, id, address, image, r = std::move(r)]() mutable {
            SubresourceArrived(serial, id, address, image, std::move(r));
          });
        });
    // The id is recorded in time even if the transfer ends at once, since its result waits in the
    // queue until this thread returns to its message loop.
    FNav->Pending.insert(id);
  }
  if (FNav->Pending.empty()) Complete();
}

void TWebLoader::SubresourceArrived(std::uint64_t serial, std::uint64_t id, const std::string& url, bool image,
                                    net::TFetchResult result) {
  // The erase both checks that the id is still awaited and takes it off the list, so a cancelled
  // or repeated result stops here.
  if (!FNav || FNav->Serial != serial || !FNav->Pending.erase(id)) return;
  // A failed style sheet or image leaves its place empty; the page completes all the same.
  if (result.Ok && (result.Status == 0 || result.Status < 400)) {
    (image ? FNav->Doc->Images : FNav->Doc->StyleSheets)[url] = std::move(result.Body);
    if (OnSubresource) OnSubresource();
  }
  if (FNav && FNav->Pending.empty()) Complete();
}

void TWebLoader::Complete() {
  // Needs a navigation whose document is parsed. The address is copied before the reset, and the
  // reset comes before the posts, so this navigation no longer counts as busy when the client's
  // handlers run.
  std::u16string url = Utf8ToUtf16(FNav->Doc->Url);
  FNav.reset();
  Post([this] {
    if (Events.OnDownloadComplete) Events.OnDownloadComplete();
  });
  Post([this, url] {
    if (Events.OnDocumentComplete) Events.OnDocumentComplete(url);
  });
  Post([this] {
    if (Events.OnStatusTextChange) Events.OnStatusTextChange(u"Done");
  });
}

}  // namespace web
