// Test helper: makes the page stand-in the WebBrowser control of the current Wine
// test prefix, and puts Wine's own control back.
//   webpage_class set DLL-PATH   override CLSID_WebBrowser's in-process server
//   webpage_class restore        put the saved entry back
//   webpage_class show           print the current entry
// Exit status: 0 done, 1 refused or failed, 2 usage.
#include <cstdio>
#include <cstring>
#include <string>

#include "testbed/webpage/web_browser_class.h"

int main(int argc, char** argv) {
  if (argc == 3 && strcmp(argv[1], "set") == 0) {
    std::string error;
    if (testbed::OverrideWebBrowserServer(argv[2], error)) return 0;
    fprintf(stderr, "webpage_class: %s\n", error.c_str());
    return 1;
  }
  if (argc == 2 && strcmp(argv[1], "restore") == 0) {
    std::string error;
    if (testbed::RestoreWebBrowserServer(error)) return 0;
    fprintf(stderr, "webpage_class: %s\n", error.c_str());
    return 1;
  }
  if (argc == 2 && strcmp(argv[1], "show") == 0) {
    testbed::WebBrowserServer server = testbed::CurrentWebBrowserServer();
    printf("%s|%s\n", server.path.c_str(), server.threadingModel.c_str());
    return server.exists ? 0 : 1;
  }
  fprintf(stderr, "usage: webpage_class set DLL-PATH | restore | show\n");
  return 2;
}
