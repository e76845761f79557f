// The texts and numbers of an event report: destination, body, progress tenths.
// Portable; no system calls; any thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace launcher {

constexpr size_t kReportHostSize = 256;   // record fields, NUL included
constexpr size_t kReportPathSize = 256;
constexpr size_t kReportBodySize = 1024;
constexpr char kReportPath[] = "/analyse/report";
constexpr uint16_t kDefaultReportPort = 80;

// Sends of one record during the final flush before it is dropped, so that the
// program always ends even when the statistics host stays away.
constexpr int kFlushAttemptsPerRecord = 3;

// The identity fields of a report, from the start parameters.
struct ReportIdentity {
  const char* accountName = "";
  const char* webId = "";
  const char* sessionId = "";
  const char* openId = "";
};

// "accountName=%s&gid=1&pid=%s&eventName=%s&sid=%s&openid=%s&param1=&param2=" with
// every value form-encoded (see launcher/core/form_encoding.h).
std::string BuildReportBody(const ReportIdentity& identity, const char* eventName);

// "DownLoadProgress%d".
std::string ProgressEventName(int tenths);

// Whole tenths of `done` out of `total`: the percentage in single precision, its
// integer part divided by 10. 0 when `total` is 0.
int ProgressTenths(int done, int total);

// "host" or "host:port" (port 1-65535). A text whose part after the last ':' is
// not such a port is taken whole as the host name with the default port.
struct ReportHost {
  std::string name;
  uint16_t port = kDefaultReportPort;
};
ReportHost SplitReportHost(const char* text);

}  // namespace launcher
