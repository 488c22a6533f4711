// The WinInet calls (open, read, query, close) over FetchUrl, with their handles and error codes,
// for the cover-picture download.
#include "platform/net/WinInet.h"

#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "platform/core/Errors.h"
#include "platform/net/UrlFetch.h"
#include "platform/net/Urls.h"

namespace {

// One kind of object for both handle kinds; the live ones are kept in a set, so a stale
// or foreign pointer is refused instead of being used.
struct TInternetHandle {
  // True for a handle from InternetOpenA, false for one that holds a fetched answer. HINTERNET is
  // a plain void*, so this flag is all that tells the two kinds apart, and each call that takes a
  // handle, except the close, checks it.
  bool IsSession = false;
  std::string Agent;
  net::TFetchResult Result;
  // The next unread byte of Result.Body. InternetReadFile moves it by at most what is left, so it
  // never passes Body.size() and the subtraction there cannot wrap.
  std::size_t Offset = 0;
};

// Guards the set, not the objects in it: Live gives its pointer back after the lock is released,
// so a handle must not be closed while another thread is still in a call with it.
std::mutex gHandlesLock;
std::set<TInternetHandle*> gHandles;

// The pointer is only compared with the set's entries, never followed, so null or any value that
// is not registered gives nullptr.
TInternetHandle* Live(HINTERNET h) {
  std::lock_guard<std::mutex> guard(gHandlesLock);
  auto* p = static_cast<TInternetHandle*>(h);
  return gHandles.count(p) ? p : nullptr;
}

HINTERNET Register(TInternetHandle* p) {
  std::lock_guard<std::mutex> guard(gHandlesLock);
  gHandles.insert(p);
  return p;
}

// The default also takes in any failure kind without a case of its own, so a newly added kind
// reads as an aborted connection until it gets one.
DWORD ErrorCodeOf(const net::TFetchResult& r) {
  switch (r.Failure) {
    case net::TFetchFailure::Connect: return ERROR_INTERNET_CANNOT_CONNECT;
    case net::TFetchFailure::Resolve: return ERROR_INTERNET_NAME_NOT_RESOLVED;
    case net::TFetchFailure::Timeout: return ERROR_INTERNET_TIMEOUT;
    case net::TFetchFailure::Secure: return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
    case net::TFetchFailure::Scheme: return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
    case net::TFetchFailure::NotHttp: return ERROR_HTTP_INVALID_SERVER_RESPONSE;
    case net::TFetchFailure::BadAddress: return ERROR_INTERNET_INVALID_URL;
    default: return ERROR_INTERNET_CONNECTION_ABORTED;
  }
}

}  // namespace

HINTERNET InternetOpenA(const char* agent, DWORD, const char*, const char*, DWORD) {
  auto* h = new TInternetHandle;
  h->IsSession = true;
  if (agent) h->Agent = agent;
  return Register(h);
}

HINTERNET InternetOpenUrlA(HINTERNET session, const char* url, const char*, DWORD, DWORD, DWORD_PTR) {
  TInternetHandle* s = Live(session);
  if (!s || !s->IsSession) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (!url) {
    SetLastError(ERROR_INTERNET_INVALID_URL);
    return nullptr;
  }
  net::TUrl parsed = net::ParseUrl(url);
  if (!parsed.Valid) {
    SetLastError(ERROR_INTERNET_INVALID_URL);
    return nullptr;
  }
  if (!net::IsFollowedScheme(parsed.Scheme)) {
    SetLastError(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
    return nullptr;
  }
  net::TFetchRequest request;
  // The address is rebuilt from its components, so the request carries the trimmed and
  // percent-encoded form, not the caller's raw text.
  request.Url = parsed.ToString();
  request.Agent = s->Agent;
  // gHandlesLock is not held here, so other threads can use their handles while this fetch blocks.
  net::TFetchResult result = net::FetchUrl(request);
  if (!result.Ok) {
    SetLastError(ErrorCodeOf(result));
    return nullptr;
  }
  auto* h = new TInternetHandle;
  h->Result = std::move(result);
  return Register(h);
}

BOOL InternetReadFile(HINTERNET file, void* buffer, DWORD toRead, DWORD* read) {
  TInternetHandle* h = Live(file);
  if (!h || h->IsSession) {
    // Null means the handle is not registered; otherwise it is a live session, which has no body
    // to read.
    SetLastError(h ? ERROR_INTERNET_INCORRECT_HANDLE_TYPE : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!read || (!buffer && toRead)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // With a body of 10 bytes and toRead 4, successive calls give 4, 4, 2 and then 0, still with
  // TRUE; the zero count marks the end.
  std::size_t n = std::min<std::size_t>(toRead, h->Result.Body.size() - h->Offset);
  if (n) std::memcpy(buffer, h->Result.Body.data() + h->Offset, n);
  h->Offset += n;
  *read = static_cast<DWORD>(n);
  return TRUE;
}

BOOL InternetCloseHandle(HINTERNET handle) {
  std::lock_guard<std::mutex> guard(gHandlesLock);
  auto* p = static_cast<TInternetHandle*>(handle);
  // Lookup and removal happen under one lock, so of two closes of the same handle only one reaches
  // the delete. Live cannot be called here, as it would lock the same non-recursive mutex again.
  if (!gHandles.erase(p)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  delete p;
  return TRUE;
}

BOOL HttpQueryInfoA(HINTERNET request, DWORD infoLevel, void* buffer, DWORD* length, DWORD* index) {
  TInternetHandle* h = Live(request);
  if (!h || h->IsSession) {
    SetLastError(h ? ERROR_INTERNET_INCORRECT_HANDLE_TYPE : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!length) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The low 16 bits name the item and the flags sit above them: 0x20000013 gives level 19 with
  // number set.
  DWORD level = infoLevel & 0xFFFF;
  bool number = (infoLevel & HTTP_QUERY_FLAG_NUMBER) != 0;
  // A file: address has no HTTP header to ask about.
  bool http = h->Result.Status != 0;
  if (!http || (level != HTTP_QUERY_STATUS_CODE && level != HTTP_QUERY_CONTENT_TYPE) ||
      (number && level != HTTP_QUERY_STATUS_CODE)) {
    SetLastError(ERROR_HTTP_HEADER_NOT_FOUND);
    return FALSE;
  }
  if (index) *index = 0;
  if (number) {
    // A null buffer counts as too small, so a caller can ask for the size first.
    if (*length < sizeof(DWORD) || !buffer) {
      *length = sizeof(DWORD);
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
    DWORD status = static_cast<DWORD>(h->Result.Status);
    std::memcpy(buffer, &status, sizeof status);
    *length = sizeof status;
    return TRUE;
  }
  std::string text = level == HTTP_QUERY_STATUS_CODE ? std::to_string(h->Result.Status) : h->Result.ContentType;
  // The size asked for counts the NUL, the length reported on success does not: "200" needs 4
  // bytes and reports 3.
  if (*length < text.size() + 1 || !buffer) {
    *length = static_cast<DWORD>(text.size() + 1);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  *length = static_cast<DWORD>(text.size());
  return TRUE;
}
