// The WinInet calls the cover-picture download uses, over FetchUrl. Every call is
// synchronous on the caller's thread, as WinInet's are: InternetOpenUrlA fetches the whole
// answer (at most 32 MB) before it returns. An HTTP error status still opens a handle; its
// status is read with HttpQueryInfoA(HTTP_QUERY_STATUS_CODE). Failures return null/FALSE
// with the reason in GetLastError (the ERROR_INTERNET_… codes below). Handles are owned by
// the caller until InternetCloseHandle; a handle is used by one thread at a time.
#pragma once

#include "platform/core/WinTypes.h"

using HINTERNET = void*;

inline constexpr DWORD INTERNET_OPEN_TYPE_PRECONFIG = 0, INTERNET_OPEN_TYPE_DIRECT = 1;
inline constexpr DWORD HTTP_QUERY_STATUS_CODE = 19, HTTP_QUERY_CONTENT_TYPE = 1;
inline constexpr DWORD HTTP_QUERY_FLAG_NUMBER = 0x20000000;

inline constexpr DWORD ERROR_INTERNET_TIMEOUT = 12002, ERROR_INTERNET_INVALID_URL = 12005,
                       ERROR_INTERNET_UNRECOGNIZED_SCHEME = 12006, ERROR_INTERNET_NAME_NOT_RESOLVED = 12007,
                       ERROR_INTERNET_INCORRECT_HANDLE_TYPE = 12018, ERROR_INTERNET_CANNOT_CONNECT = 12029,
                       ERROR_INTERNET_CONNECTION_ABORTED = 12030, ERROR_INTERNET_SECURITY_CHANNEL_ERROR = 12157,
                       ERROR_HTTP_HEADER_NOT_FOUND = 12150, ERROR_HTTP_INVALID_SERVER_RESPONSE = 12152;

// A session handle; Agent (null: the view's agent string) goes with every request.
HINTERNET InternetOpenA(const char* Agent, DWORD AccessType, const char* Proxy, const char* ProxyBypass, DWORD Flags);
// Fetches Url (http, https or file) whole; the handle reads its bytes. Headers are not sent
// (the callers pass none).
HINTERNET InternetOpenUrlA(HINTERNET Session, const char* Url, const char* Headers, DWORD HeadersLength, DWORD Flags,
                           DWORD_PTR Context);
// Copies up to ToRead bytes; *Read is 0 at the end.
BOOL InternetReadFile(HINTERNET File, void* Buffer, DWORD ToRead, DWORD* Read);
BOOL InternetCloseHandle(HINTERNET Handle);
// HTTP_QUERY_STATUS_CODE (and HTTP_QUERY_CONTENT_TYPE) as text, or as a DWORD with
// HTTP_QUERY_FLAG_NUMBER. *Length is in bytes; too small a buffer answers
// ERROR_INSUFFICIENT_BUFFER with the size needed.
BOOL HttpQueryInfoA(HINTERNET Request, DWORD InfoLevel, void* Buffer, DWORD* Length, DWORD* Index);
