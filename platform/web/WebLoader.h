// Navigation of one view: the address, the history, the transfers of a page (the document,
// its linked style sheets, its images while the ambient download control allows them) and
// the notifications to the view's client.
//
// A loader belongs to the thread that made it, which must run a message loop: transfers
// run on the fetcher's worker thread and their results come back as posted messages to the
// loader's own hidden window. Every notification is posted too and fired from the message
// loop, never inside a call the client makes (Navigate, Stop, click, submit, …), so a
// handler may call any of them. Per navigation the order is DownloadBegin,
// StatusTextChange (the address), ProgressChange (repeated), NavigateError (only when the
// document did not come as asked), TitleChange, DownloadComplete, DocumentComplete (the
// address), StatusTextChange ("Done").
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/gui/WinUser.h"
#include "platform/web/WebDocument.h"

namespace web {

// The ambient download-control flags the engine honours (the others are accepted and
// ignored: the view runs no scripts, plays no media).
inline constexpr DWORD DLCTL_DLIMAGES = 0x10, DLCTL_VIDEOS = 0x20, DLCTL_BGSOUNDS = 0x40;

struct TWebEvents {
  std::function<void()> OnDownloadBegin;
  std::function<void()> OnDownloadComplete;
  std::function<void(const std::u16string& Text)> OnStatusTextChange;
  std::function<void(long Progress, long ProgressMax)> OnProgressChange;
  std::function<void(const std::u16string& Title)> OnTitleChange;
  // A link or form aims at "_blank" or an unknown window name; Cancel refuses it,
  // otherwise this view navigates.
  std::function<void(const std::u16string& Url, bool& Cancel)> OnNewWindow2;
  std::function<void(const std::u16string& Url)> OnDocumentComplete;
  // The navigation's document is not the one asked for: no answer came (StatusCode 0,
  // Reason says why; the error page follows) or the server answered with an HTTP error
  // status (400 and above, Reason empty; the server's own page follows). Url is the
  // address after redirects.
  std::function<void(const std::u16string& Url, long StatusCode, const std::u16string& Reason)> OnNavigateError;
};

class TWebLoader final : public IWebDocumentHost {
public:
  TWebLoader();
  ~TWebLoader() override;
  TWebLoader(const TWebLoader&) = delete;
  TWebLoader& operator=(const TWebLoader&) = delete;

  TWebEvents Events;
  // Asked at each navigation for the download-control set; unset means images, videos
  // and background sounds (112).
  std::function<DWORD()> OnAmbientDownloadControl;

  // The view's say over navigations. These are questions and news for the view, not the
  // client's notifications, so they are asked inside the call that starts a navigation.
  // The address a navigation goes to (typed, a link, a submission; "" keeps it). An
  // address of a scheme that is not followed stops the navigation.
  std::function<std::string(const std::string& Url)> OnTranslateUrl;
  // The shown document is about to be left: once per shown document, before the first
  // transfer that would replace it (a move to its own fragment does not leave it).
  std::function<void()> OnUnload;
  // A navigation only moved to a fragment of the shown document (its address changed).
  std::function<void()> OnFragmentMove;
  // The navigation's document arrived and is the shown one (its style sheets and images
  // may still come), and then each of its style sheets and images that arrived.
  std::function<void()> OnDocumentShown;
  std::function<void()> OnSubresource;

  // A typed address ("http://" is put before one without a scheme). Addresses of other
  // schemes (mailto:, javascript:, …) are not followed: nothing happens.
  void Navigate(const std::u16string& Url);
  // An address with an optional body (then POSTed; Headers may carry its Content-Type).
  void Navigate2(const std::u16string& Url, const std::string& PostData = {}, const std::string& Headers = {});
  // Moves in the history; false when there is no such entry. The entry is fetched again
  // with GET.
  bool GoBack();
  bool GoForward();
  // Fetches the current address again with GET.
  void Refresh();
  // Ends every transfer. A document already parsed completes at once; a navigation whose
  // document had not arrived fires no DocumentComplete and keeps the previous document.
  void Stop();

  bool Busy() const { return FNav != nullptr; }
  std::u16string LocationURL() const;
  std::u16string LocationName() const;
  // The shown document: null until a first one arrived; the previous one while a
  // navigation is pending.
  std::shared_ptr<TWebDocument> Document() const { return FDocument; }

  // The error page's markup for an address and a reason (the view shows it for failures).
  static std::string ErrorPageHtml(const std::string& Url, const std::string& Reason);

  void NavigateFromDocument(net::TFetchRequest Request, const std::string& Target) override;

private:
  struct TMailbox;
  struct TNavigation {
    std::uint64_t Serial = 0;
    net::TFetchRequest Request;
    int HistoryIndex = -1;  // the entry it returns to; -1 for a new one
    std::uint64_t Transfer = 0;
    std::shared_ptr<TWebDocument> Doc;  // parsed, waiting for its style sheets and images
    std::set<std::uint64_t> Pending;
    long LastProgress = -1;  // the document's last byte count when it was complete, else -1
    bool ReportedProgress = false;
    bool Parsing = false;  // the document arrived and is being parsed on its own thread
  };

  void Post(std::function<void()> Action);
  void Begin(net::TFetchRequest Request, int HistoryIndex);
  void CancelTransfers();
  void Arrived(std::uint64_t Serial, net::TFetchResult Result);
  // The navigation's document, parsed: shown, then its style sheets and images fetched.
  void Parsed(std::uint64_t Serial, std::shared_ptr<TWebDocument> Doc, const std::string& Url, long Size, bool Ok);
  void SubresourceArrived(std::uint64_t Serial, std::uint64_t Id, const std::string& Url, bool Image,
                          net::TFetchResult Result);
  void Complete();
  bool ScrollsOnly(const net::TFetchRequest& Request) const;
  // Translates, then moves within the document or begins a transfer.
  void Go(net::TFetchRequest Request);

  HWND FWindow = nullptr;
  std::shared_ptr<TMailbox> FMailbox;
  std::unique_ptr<TNavigation> FNav;
  std::uint64_t FSerial = 0;
  std::shared_ptr<TWebDocument> FDocument;
  std::vector<net::TFetchRequest> FHistory;
  int FHistoryIndex = -1;
  bool FUnloadTold = false;  // OnUnload was told for the shown document
};

}  // namespace web
