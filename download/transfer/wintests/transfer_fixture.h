// Shared set-up of the transfer tests under Wine: Winsock, a work folder that is
// also the current directory (so pivotal.log and the data directory live there),
// a message-only window standing in for the launcher's main window (the network
// failures the transfers report are posted to it, as the manager does), and the ports
// of the fault server and nginx started by the CTest fixture. Whole files come from
// the test kit (testbed/testkit/file_text.h).
#pragma once
#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace xfer_test {

std::string WorkDir();                    // current directory of the test process
std::string NewFolder(const char* name);  // fresh folder below WorkDir()
int FaultPort();
int NginxPort();
std::string FaultUrl(const std::string& path);  // "http://127.0.0.1:<port><path>"
std::string NginxUrl(const std::string& path);
std::string NginxRoot();                  // the served tree (Windows path)
std::string FixturesDir();                // the servers' state folder (Windows path)
int ThrottledNginxPort();                 // the same tree at 2 MB/s per connection
std::string ThrottledNginxUrl(const std::string& path);

// pivotal.log of this process; Mark() then Since() gives the lines written after it.
size_t PivotalMark();
std::string PivotalSince(size_t mark);
int CountOf(const std::string& text, const std::string& needle);

// The records' netErrorHook: posts WM_HOST_NET_ERROR to the stand-in main window.
void PostNetErrorToMainWindow(void* context, uint32_t runTag, unsigned kind);
// The stand-in main window: the run's window for WM_HOST_NET_ERROR.
HWND MainWindow();
// WM_HOST_NET_ERROR posts received by the stand-in main window since the last call.
int TakeNetErrors();
// The same, as the run tags (wParam) of the posts.
std::vector<unsigned> TakeNetErrorTags();
// The same, as the kinds (lParam, a HostNetErrorKind) of the posts.
std::vector<unsigned> TakeNetErrorKinds();

}  // namespace xfer_test
