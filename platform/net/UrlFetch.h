// Fetching over libcurl: http, https and file: addresses, one cookie store per process,
// at most 20 redirects (301/302/303 turn a POST into a GET, 307/308 keep it), 30 s for the
// connection and 30 s without data counted as failure (AnswerSeconds), 120 s for the whole
// transfer (TFetchRequest::TimeoutSeconds), a cap on the bytes kept, and certificates
// checked against the system store.
//
// FetchUrl runs one transfer on the caller's thread. TUrlFetcher runs many at once on one
// worker thread (curl's multi interface); its callbacks are called on that thread, so a
// caller that owns windows forwards them as posted messages. An HTTP error status is a
// finished transfer (Ok with the status); Ok is false only when no answer arrived.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace net {

inline constexpr std::size_t kDocumentByteCap = 32u << 20;
inline constexpr std::size_t kImageByteCap = 16u << 20;
inline constexpr long kTransferSeconds = 120;
// Seconds a transfer waits for its connection, and then for each next byte, before it ends:
// a server that accepts and never answers is "no answer" after this long.
inline constexpr long kAnswerSeconds = 30;

// The wait of transfers started from now on (kAnswerSeconds unless set; tests lower it).
long AnswerSeconds();
void SetAnswerSeconds(long Seconds);

struct TFetchRequest {
  std::string Url;
  std::string Method = "GET";  // GET or POST
  std::string Body;  // sent with POST
  std::string ContentType;  // of the body
  std::string Referer;
  std::string Agent;  // empty: DefaultUserAgent()
  std::size_t MaxBytes = kDocumentByteCap;
  // The whole transfer's deadline (a server may trickle a byte at a time, never stalling).
  long TimeoutSeconds = kTransferSeconds;
};

// Why no answer arrived.
enum class TFetchFailure {
  None,
  Connect,
  Resolve,
  Timeout,
  Secure,
  Redirects,
  File,
  Scheme,
  NotHttp,  // the server answered with bytes that are no HTTP
  BadAddress,
  TooLarge,
  Stopped,
  Other
};

struct TFetchResult {
  bool Ok = false;
  TFetchFailure Failure = TFetchFailure::None;
  std::string Error;  // why no answer arrived: "Cannot connect to the server", "No answer from host within 30 s", …
  long Status = 0;  // the HTTP status; 0 for file: addresses
  std::string FinalUrl;
  std::string ContentType;  // the header's value; guessed from the extension for file:
  std::string Body;
};

// (received, expected); expected is 0 while unknown. Return false to abort the transfer.
using TFetchProgress = std::function<bool(std::uint64_t Received, std::uint64_t Expected)>;

// One transfer on this thread, start to end.
TFetchResult FetchUrl(const TFetchRequest& Request, const TFetchProgress& Progress = {});

// The agent string: the view's own, followed by the value names under the current
// user's "…\Internet Settings\User Agent\Post Platform" key as further tokens.
std::string DefaultUserAgent();

// Forgets every cookie of the process's store.
void ClearCookies();

// Transfers on one worker thread. Start and Cancel may be called from any thread; the
// callbacks run on the worker thread and must not call back into the fetcher.
class TUrlFetcher {
public:
  using TProgress = std::function<void(std::uint64_t Id, std::uint64_t Received, std::uint64_t Expected)>;
  using TDone = std::function<void(std::uint64_t Id, TFetchResult Result)>;

  // The process's one fetcher.
  static TUrlFetcher& Instance();

  // Queues a transfer; its id is never 0. Done is called exactly once unless the transfer
  // is cancelled first.
  std::uint64_t Start(TFetchRequest Request, TProgress Progress, TDone Done);
  // Ends a transfer: after Cancel returns neither of its callbacks runs again. An unknown
  // or finished id is ignored.
  void Cancel(std::uint64_t Id);

  ~TUrlFetcher();
  TUrlFetcher(const TUrlFetcher&) = delete;
  TUrlFetcher& operator=(const TUrlFetcher&) = delete;

private:
  TUrlFetcher();
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

}  // namespace net
