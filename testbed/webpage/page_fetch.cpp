/*
 * Fetches one address synchronously through WinINet and returns the outcome by value. A session
 * handle and then a request handle are opened, the final address and numeric status are queried
 * from the request, and the body is read in chunks. Failing to open either handle ends the fetch
 * early with the error code set.
 */
#include "testbed/webpage/page_fetch.h"

#include <windows.h>
#include <wininet.h>

#include <cwchar>

#include "common/win_handle.h"

namespace testbed {
namespace {

struct InternetHandleTraits {
  using Type = HINTERNET;
  static Type Empty() { return nullptr; }
  static bool IsValid(Type h) { return h != nullptr; }
  static bool Close(Type h) { return InternetCloseHandle(h) != FALSE; }
};
using ScopedInternet = common::UniqueHandle<InternetHandleTraits>;

}  // namespace

PageFetch FetchPage(const std::wstring& url) {
  PageFetch fetch;
  ScopedInternet session(InternetOpenW(L"ZwPageStandin", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
  if (!session) {
    fetch.error = GetLastError();
    return fetch;
  }
  DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_UI |
                INTERNET_FLAG_NO_COOKIES;
  ScopedInternet request(InternetOpenUrlW(session.Get(), url.c_str(), nullptr, 0, flags, 0));
  if (!request) {
    fetch.error = GetLastError();
    return fetch;
  }
  // The address after any redirect, which is the document's own address.
  DWORD urlSize = 0;
  // With no buffer this call only reports, in urlSize, how many bytes the address needs.
  InternetQueryOptionW(request.Get(), INTERNET_OPTION_URL, nullptr, &urlSize);
  if (urlSize > 0) {
    // Bytes become characters plus one spare for the terminator: 40 bytes give 21 characters, so
    // 42 bytes are offered.
    std::wstring finalUrl(urlSize / sizeof(wchar_t) + 1, L'\0');
    urlSize = static_cast<DWORD>(finalUrl.size() * sizeof(wchar_t));
    if (InternetQueryOptionW(request.Get(), INTERNET_OPTION_URL, &finalUrl[0], &urlSize)) {
      // Cuts at the first null, or the padding would stay part of the string.
      finalUrl.resize(wcslen(finalUrl.c_str()));
      fetch.finalUrl = finalUrl;
    }
  }
  if (fetch.finalUrl.empty()) fetch.finalUrl = url;
  DWORD status = 0;
  DWORD size = sizeof status;
  if (HttpQueryInfoW(request.Get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size,
                     nullptr)) {
    fetch.status = status;
  }
  char buffer[8192];
  DWORD got = 0;
  // A successful read of zero bytes marks the end of the response.
  while (InternetReadFile(request.Get(), buffer, sizeof buffer, &got) && got > 0) {
    fetch.body.append(buffer, got);
  }
  // Independent of the HTTP status: a 404 page also arrives here, with status 404.
  fetch.ok = true;
  return fetch;
}

}  // namespace testbed
