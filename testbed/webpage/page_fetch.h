// HTTP GET of a page for the page stand-in (WinINet, no cache; redirects are followed
// as a browser follows them). Any thread; blocks until the page has arrived or failed.
#pragma once
#include <string>

namespace testbed {

struct PageFetch {
  bool ok = false;        // a response arrived
  unsigned status = 0;    // its HTTP status
  std::string body;       // its bytes
  unsigned long error = 0;  // WinINet error when !ok
  std::wstring finalUrl;    // the address the response came from, after redirects
};

PageFetch FetchPage(const std::wstring& url);

}  // namespace testbed
