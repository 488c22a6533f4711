// Fetching over libcurl on one worker thread: the shared cookie store, redirects, timeouts and size
// caps, and the failure texts.
#include "platform/net/UrlFetch.h"

#include <curl/curl.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "platform/core/Registry.h"
#include "platform/net/Urls.h"

namespace net {

namespace {

// Runs libcurl transfers in two ways that share one setup: FetchUrl blocks its caller, while
// TUrlFetcher queues transfers for a worker thread that drives a curl multi handle. TTransfer
// holds a request, its curl handle and the growing result, and its Finish turns curl's outcome
// into a status or a failure with a text. Start registers the callbacks, then queues the transfer;
// the worker adds it to the multi handle, and the finished result goes to Done. Cancel first
// removes the callbacks, then tells the worker to drop the transfer. Handles on all threads share
// one cookie store behind per-kind locks.
constexpr long kMaxRedirects = 20;

// Atomic because any thread may set it while others build transfers. A transfer reads it once, in
// its constructor, so a change leaves the running ones alone.
std::atomic<long> gAnswerSeconds{kAnswerSeconds};

// The process's cookie store, shared by every handle. curl asks for a lock per kind of
// shared data; the handles live on the fetcher's thread and on FetchUrl's callers.
struct TShared {
  CURLSH* Share = nullptr;
  // Indexed by curl's lock kind. Cookies are the one kind of data shared here, but curl also locks
  // the share object itself, so there is a mutex for each kind.
  std::mutex Locks[CURL_LOCK_DATA_LAST];

  TShared() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    Share = curl_share_init();
    curl_share_setopt(Share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    curl_share_setopt(Share, CURLSHOPT_USERDATA, this);
    // The unary plus turns the lambda into a plain function pointer. curl_share_setopt takes
    // variable arguments, so the closure object itself would be passed without it.
    curl_share_setopt(
        Share, CURLSHOPT_LOCKFUNC, +[](CURL*, curl_lock_data data, curl_lock_access, void* self) {
          static_cast<TShared*>(self)->Locks[data].lock();
        });
    curl_share_setopt(
        Share, CURLSHOPT_UNLOCKFUNC,
        +[](CURL*, curl_lock_data data, void* self) { static_cast<TShared*>(self)->Locks[data].unlock(); });
  }
  // Left to the process's end on purpose: handles of the fetcher's thread may still hold it.
};

// The first call builds the store; C++ makes that initialization happen once even when several
// threads arrive together.
TShared& Shared() {
  static TShared* shared = new TShared;
  return *shared;
}

std::string GuessFileType(const std::string& url) {
  std::string name = LastPathSegment(url);
  size_t dot = name.rfind('.');
  std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == "htm" || ext == "html") return "text/html";
  if (ext == "css") return "text/css";
  if (ext == "png") return "image/png";
  if (ext == "gif") return "image/gif";
  if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
  if (ext == "bmp") return "image/bmp";
  return "text/plain";
}

bool IsHttpAddress(const std::string& url) {
  TUrl u = ParseUrl(url);
  return u.Valid && (u.Scheme == "http" || u.Scheme == "https");
}

// Expects a code other than CURLE_OK. A write error counts as too large because the write callback
// refuses data for no other reason than the byte cap, and an abort by callback comes from a
// progress function that returned false.
TFetchFailure FailureOf(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_CONNECT: return TFetchFailure::Connect;
    case CURLE_COULDNT_RESOLVE_HOST: return TFetchFailure::Resolve;
    case CURLE_OPERATION_TIMEDOUT: return TFetchFailure::Timeout;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CONNECT_ERROR: return TFetchFailure::Secure;
    case CURLE_TOO_MANY_REDIRECTS: return TFetchFailure::Redirects;
    case CURLE_FILE_COULDNT_READ_FILE: return TFetchFailure::File;
    case CURLE_UNSUPPORTED_PROTOCOL: return TFetchFailure::Scheme;
    case CURLE_WEIRD_SERVER_REPLY: return TFetchFailure::NotHttp;
    case CURLE_URL_MALFORMAT: return TFetchFailure::BadAddress;
    case CURLE_WRITE_ERROR:
    case CURLE_FILESIZE_EXCEEDED: return TFetchFailure::TooLarge;
    case CURLE_ABORTED_BY_CALLBACK: return TFetchFailure::Stopped;
    default: return TFetchFailure::Other;
  }
}

// The code matters just for failures without a text of their own, where curl's description is
// used. Finish writes its own text for a timeout before any header arrived, so the Timeout line
// here serves answers that had begun.
std::string FailureText(TFetchFailure failure, CURLcode code) {
  switch (failure) {
    case TFetchFailure::Connect: return "Cannot connect to the server";
    case TFetchFailure::Resolve: return "The server name was not found";
    case TFetchFailure::Timeout: return "The server did not answer in time";
    case TFetchFailure::Secure: return "The secure connection failed (certificate or TLS)";
    case TFetchFailure::Redirects: return "Too many redirects";
    case TFetchFailure::File: return "The file cannot be read";
    case TFetchFailure::Scheme: return "The address's scheme is not supported";
    case TFetchFailure::NotHttp: return "The server's answer is not HTTP";
    case TFetchFailure::BadAddress: return "The address is not valid";
    case TFetchFailure::TooLarge: return "The document is too large";
    case TFetchFailure::Stopped: return "Stopped";
    default: return curl_easy_strerror(code);
  }
}

// One transfer's handle with its buffers; the same for both ways of running it.
struct TTransfer {
  std::uint64_t Id = 0;
  TFetchRequest Request;
  TFetchResult Result;
  CURL* Easy = nullptr;
  // Owned here: curl uses the list during the transfer without copying it.
  curl_slist* Headers = nullptr;
  bool TooLarge = false;
  // The wait this transfer was started with, kept so that the error text names the right number
  // even if the setting changes meanwhile.
  long AnswerWait = kAnswerSeconds;
  // Starts at a value no byte count reaches, so that the first report, even of 0 bytes, goes
  // through.
  std::uint64_t LastReported = ~std::uint64_t{0};
  std::function<bool(std::uint64_t, std::uint64_t)> Progress;

  explicit TTransfer(TFetchRequest request) : Request(std::move(request)) {
    Easy = curl_easy_init();
    // Reads the member, as the parameter has just been moved from.
    const TFetchRequest& r = Request;
    curl_easy_setopt(Easy, CURLOPT_URL, r.Url.c_str());
    curl_easy_setopt(Easy, CURLOPT_SHARE, Shared().Share);
    curl_easy_setopt(Easy, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(Easy, CURLOPT_PROTOCOLS_STR, "http,https,file");
    // Narrower than the list for the first address: a web server must not be able to redirect a
    // transfer to a local file.
    curl_easy_setopt(Easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(Easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(Easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    AnswerWait = AnswerSeconds();
    curl_easy_setopt(Easy, CURLOPT_CONNECTTIMEOUT, AnswerWait);
    // Together with the next option this ends a transfer that stays below 1 byte per second for
    // AnswerWait seconds. The connect timeout above covers the phase before that.
    curl_easy_setopt(Easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(Easy, CURLOPT_LOW_SPEED_TIME, AnswerWait);
    // Zero or less leaves curl's default, which is no deadline for the whole transfer.
    if (r.TimeoutSeconds > 0) curl_easy_setopt(Easy, CURLOPT_TIMEOUT, r.TimeoutSeconds);
    // Keeps curl from using signals for its timeouts, which would not be sound with transfers on
    // several threads.
    curl_easy_setopt(Easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(Easy, CURLOPT_ACCEPT_ENCODING, "");
    // Stops early when the server announces a size over the cap. Answers without a length, or that
    // grow when decompressed, are caught by the write callback.
    curl_easy_setopt(Easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(r.MaxBytes));
    std::string agent = r.Agent.empty() ? DefaultUserAgent() : r.Agent;
    curl_easy_setopt(Easy, CURLOPT_USERAGENT, agent.c_str());  // curl copies strings
    if (!r.Referer.empty()) curl_easy_setopt(Easy, CURLOPT_REFERER, r.Referer.c_str());
    if (r.Method == "POST") {
      // The size has to be set before the body is copied; otherwise curl would measure it with
      // strlen and cut a body at its first zero byte.
      curl_easy_setopt(Easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.Body.size()));
      curl_easy_setopt(Easy, CURLOPT_COPYPOSTFIELDS, r.Body.c_str());
      std::string type =
          "Content-Type: " + (r.ContentType.empty() ? "application/x-www-form-urlencoded" : r.ContentType);
      Headers = curl_slist_append(Headers, type.c_str());
      Headers = curl_slist_append(Headers, "Expect:");  // the body goes at once, no 100-continue round
      curl_easy_setopt(Easy, CURLOPT_HTTPHEADER, Headers);
    }
    curl_easy_setopt(Easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(
        Easy, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* self) -> size_t {
          auto* t = static_cast<TTransfer*>(self);
          size_t n = size * count;
          // A body of exactly MaxBytes passes. With a cap of 10 and 8 bytes held, a chunk of 3
          // makes 11, so nothing is stored, and returning 0 instead of 3 makes curl end the
          // transfer with a write error.
          if (t->Result.Body.size() + n > t->Request.MaxBytes) {
            t->TooLarge = true;
            return 0;
          }
          t->Result.Body.append(data, n);
          return n;
        });
    // curl calls the progress function only once this is switched off.
    curl_easy_setopt(Easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(Easy, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(
        Easy, CURLOPT_XFERINFOFUNCTION,
        +[](void* self, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) -> int {
          auto* t = static_cast<TTransfer*>(self);
          // curl calls this many times a second, also when nothing arrived; repeats of the same
          // count are dropped here, so a false from Progress takes effect at the next change of
          // the count.
          if (!t->Progress || static_cast<std::uint64_t>(now) == t->LastReported) return 0;
          t->LastReported = static_cast<std::uint64_t>(now);
          return t->Progress(static_cast<std::uint64_t>(now), static_cast<std::uint64_t>(total)) ? 0 : 1;
        });
  }

  // The handle goes first because it still refers to the header list. A handle run by the worker
  // must have left the multi handle before this.
  ~TTransfer() {
    curl_easy_cleanup(Easy);
    curl_slist_free_all(Headers);
  }

  // Call once the transfer has ended and while the handle lives, since the details are read from
  // it. An HTTP error such as 404 arrives as CURLE_OK and stays Ok with its status.
  void Finish(CURLcode code) {
    if (code == CURLE_OK) {
      Result.Ok = true;
      curl_easy_getinfo(Easy, CURLINFO_RESPONSE_CODE, &Result.Status);
      // The string belongs to the handle and is null when the answer had no such header, so it is
      // copied after a check.
      char* type = nullptr;
      curl_easy_getinfo(Easy, CURLINFO_CONTENT_TYPE, &type);
      if (type) Result.ContentType = type;
    } else {
      Result.Ok = false;
      Result.Failure = TooLarge ? TFetchFailure::TooLarge : FailureOf(code);
      long status = 0, headerBytes = 0;
      curl_easy_getinfo(Easy, CURLINFO_RESPONSE_CODE, &status);
      curl_easy_getinfo(Easy, CURLINFO_HEADER_SIZE, &headerBytes);
      // curl refuses an answer without a status line as an unsupported protocol (HTTP/0.9):
      // for an http(s) address that did not redirect elsewhere, it is a server speaking no HTTP.
      if (Result.Failure == TFetchFailure::Scheme && status == 0 && IsHttpAddress(Request.Url))
        Result.Failure = TFetchFailure::NotHttp;
      // No header at all means the server stayed silent, so the text names it: host "example.org"
      // with port 8080 and a wait of 30 gives "No answer from example.org:8080 within 30 s".
      if (Result.Failure == TFetchFailure::Timeout && headerBytes == 0) {
        TUrl u = ParseUrl(Request.Url);
        std::string site = u.Valid && !u.Host.empty() ? u.Host + (u.Port.empty() ? "" : ":" + u.Port) : Request.Url;
        Result.Error = "No answer from " + site + " within " + std::to_string(AnswerWait) + " s";
      } else {
        Result.Error = FailureText(Result.Failure, code);
      }
      // Part of a body may have arrived before the failure; callers do not get it.
      Result.Body.clear();
    }
    char* url = nullptr;
    curl_easy_getinfo(Easy, CURLINFO_EFFECTIVE_URL, &url);
    Result.FinalUrl = url ? url : Request.Url;
    // curl gives no content type for local files. An http answer without one keeps it empty.
    if (Result.Ok && Result.ContentType.empty() && ParseUrl(Result.FinalUrl).Scheme == "file") {
      Result.ContentType = GuessFileType(Result.FinalUrl);
    }
  }
};

}  // namespace

long AnswerSeconds() { return gAnswerSeconds.load(); }

// Zero or a negative number restores the default.
void SetAnswerSeconds(long Seconds) { gAnswerSeconds.store(Seconds > 0 ? Seconds : kAnswerSeconds); }

// Progress is called directly on this thread. The result is moved out explicitly, since a member
// of a local object would otherwise be copied, body and all.
TFetchResult FetchUrl(const TFetchRequest& request, const TFetchProgress& progress) {
  TTransfer t(request);
  t.Progress = progress;
  t.Finish(curl_easy_perform(t.Easy));
  return std::move(t.Result);
}

// Without the registry key the base string is just closed with its bracket. Value names "A" and
// "B" would add "; A; B" before it.
std::string DefaultUserAgent() {
  std::string agent = "Mozilla/5.0 (compatible; Tagvane web view";
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER,
                    "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\User Agent\\Post Platform", 0,
                    KEY_READ, &key) == ERROR_SUCCESS) {
    for (DWORD i = 0;; ++i) {
      char name[256];
      // Set anew on each round: the call takes the buffer's size in it and overwrites it with the
      // name's length, without the final zero.
      DWORD length = sizeof name;
      if (RegEnumValueA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      // A token is a value's name; the key's default value (no name) adds nothing.
      if (length > 0) agent += "; " + std::string(name, length);
    }
    RegCloseKey(key);
  }
  return agent + ")";
}

// curl clears cookies through an easy handle, so a short-lived one is attached to the store. The
// share's lock callbacks keep this apart from transfers in progress.
void ClearCookies() {
  CURL* easy = curl_easy_init();
  curl_easy_setopt(easy, CURLOPT_SHARE, Shared().Share);
  curl_easy_setopt(easy, CURLOPT_COOKIELIST, "ALL");
  curl_easy_cleanup(easy);
}

// ---------------------------------------------------------------------------------
// The worker

struct TUrlFetcher::TImpl {
  // Also guards NextId and Stopping. Start and Cancel take this and CallbackLock one after the
  // other, not nested.
  std::mutex Lock;  // the queues below
  std::deque<std::unique_ptr<TTransfer>> Pending;
  std::set<std::uint64_t> Cancelled;
  std::uint64_t NextId = 1;
  bool Stopping = false;
  // Held while a callback runs, so Cancel can promise that none runs after it returns.
  std::mutex CallbackLock;
  // Guarded by CallbackLock. An entry stands for a transfer neither cancelled nor finished; a
  // missing one silences both callbacks.
  std::map<std::uint64_t, std::pair<TProgress, TDone>> Callbacks;
  CURLM* Multi = nullptr;
  std::thread Worker;

  void Run() {
    // Touched by the worker alone, so it needs no lock. The key is the curl handle, which is what
    // curl's messages name.
    std::map<CURL*, std::unique_ptr<TTransfer>> running;
    while (true) {
      {
        std::lock_guard<std::mutex> guard(Lock);
        if (Stopping) break;
        while (!Pending.empty()) {
          auto t = std::move(Pending.front());
          Pending.pop_front();
          curl_multi_add_handle(Multi, t->Easy);
          running.emplace(t->Easy, std::move(t));
        }
        // Runs after the pending ones were taken in, so a transfer started and cancelled within
        // one round is found here.
        for (std::uint64_t id : Cancelled) {
          for (auto it = running.begin(); it != running.end(); ++it) {
            if (it->second->Id == id) {
              curl_multi_remove_handle(Multi, it->first);
              running.erase(it);
              break;
            }
          }
        }
        // Ids of transfers already finished matched nothing and are dropped too; ids are not
        // reused, so they cannot hit a later transfer.
        Cancelled.clear();
      }
      int still = 0;
      // Write and progress callbacks run in here, with Lock released, so Start and Cancel need not
      // wait for network work.
      curl_multi_perform(Multi, &still);
      while (true) {
        int left = 0;
        CURLMsg* msg = curl_multi_info_read(Multi, &left);
        if (!msg) break;
        if (msg->msg != CURLMSG_DONE) continue;
        auto it = running.find(msg->easy_handle);
        if (it == running.end()) continue;
        std::unique_ptr<TTransfer> t = std::move(it->second);
        running.erase(it);
        curl_multi_remove_handle(Multi, t->Easy);
        t->Finish(msg->data.result);
        // Held through Done, which is why a callback must not call Start or Cancel: both lock this
        // mutex, and it is not recursive.
        std::lock_guard<std::mutex> guard(CallbackLock);
        auto cb = Callbacks.find(t->Id);
        if (cb != Callbacks.end()) {
          TDone done = std::move(cb->second.second);
          // The entry is gone before Done runs, so Done cannot be called a second time.
          Callbacks.erase(cb);
          if (done) done(t->Id, std::move(t->Result));
        }
      }
      // Waits for socket activity, a wakeup or at most 200 ms. A wakeup sent before the wait
      // begins is remembered by curl, so a transfer queued just now is not left waiting.
      curl_multi_poll(Multi, nullptr, 0, 200, nullptr);
    }
    // curl wants handles removed before they are cleaned up, which happens when the map goes out
    // of scope.
    for (auto& [easy, t] : running) curl_multi_remove_handle(Multi, easy);
  }
};

TUrlFetcher::TUrlFetcher() : FImpl(std::make_unique<TImpl>()) {
  Shared();
  FImpl->Multi = curl_multi_init();
  // Started last, because Run uses Multi at once.
  FImpl->Worker = std::thread([impl = FImpl.get()] { impl->Run(); });
}

// The worker must have ended before the multi handle is freed, hence the flag, the wakeup that
// cuts its wait short, and the join.
TUrlFetcher::~TUrlFetcher() {
  {
    std::lock_guard<std::mutex> guard(FImpl->Lock);
    FImpl->Stopping = true;
  }
  curl_multi_wakeup(FImpl->Multi);
  FImpl->Worker.join();
  curl_multi_cleanup(FImpl->Multi);
}

TUrlFetcher& TUrlFetcher::Instance() {
  static TUrlFetcher fetcher;
  return fetcher;
}

std::uint64_t TUrlFetcher::Start(TFetchRequest request, TProgress progress, TDone done) {
  auto t = std::make_unique<TTransfer>(std::move(request));
  std::uint64_t id;
  {
    std::lock_guard<std::mutex> guard(FImpl->Lock);
    id = FImpl->NextId++;
  }
  t->Id = id;
  TImpl* impl = FImpl.get();
  // Called by the worker from inside curl. The raw pointer holds because the destructor joins the
  // worker before the state goes away.
  t->Progress = [impl, id](std::uint64_t received, std::uint64_t expected) {
    std::lock_guard<std::mutex> guard(impl->CallbackLock);
    auto cb = impl->Callbacks.find(id);
    if (cb == impl->Callbacks.end()) return false;  // cancelled meanwhile: end the transfer
    if (cb->second.first) cb->second.first(id, received, expected);
    return true;
  };
  {
    // The callbacks must be in place before the transfer is queued; a quick transfer could
    // otherwise finish, find no entry and lose its Done.
    std::lock_guard<std::mutex> guard(FImpl->CallbackLock);
    FImpl->Callbacks.emplace(id, std::make_pair(std::move(progress), std::move(done)));
  }
  {
    std::lock_guard<std::mutex> guard(FImpl->Lock);
    FImpl->Pending.push_back(std::move(t));
  }
  curl_multi_wakeup(FImpl->Multi);
  return id;
}

void TUrlFetcher::Cancel(std::uint64_t id) {
  {
    // Taking this lock waits for a callback that is running. Once the entry is erased, a transfer
    // still moving gets false from its progress function, and a finished one finds no Done.
    std::lock_guard<std::mutex> guard(FImpl->CallbackLock);
    FImpl->Callbacks.erase(id);
  }
  {
    std::lock_guard<std::mutex> guard(FImpl->Lock);
    FImpl->Cancelled.insert(id);
  }
  curl_multi_wakeup(FImpl->Multi);
}

}  // namespace net
