#include "launcher/report/report_sender.h"

#include <cstring>

#include "common/win_internet.h"
#include "launcher/report/data_report.h"
#include "launcher/report/report_text.h"

namespace launcher {

namespace {

constexpr char kUserAgent[] = "Mozilla/4.0 (Compatible; MSIE 6.0;)";
constexpr char kContentType[] = "Content-Type: application/x-www-form-urlencoded";
constexpr DWORD kTimeoutMs = 10000;
constexpr DWORD kConnectRetries = 1;

void SetNumberOption(HINTERNET handle, DWORD option, DWORD value) {
  InternetSetOptionA(handle, option, &value, sizeof value);
}

}  // namespace

bool PostReportRecord(const ReportRecord& record) {
  common::ScopedInternetHandle internet(
      InternetOpenA(kUserAgent, INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
  if (!internet) return false;
  SetNumberOption(internet.Get(), INTERNET_OPTION_CONNECT_TIMEOUT, kTimeoutMs);
  SetNumberOption(internet.Get(), INTERNET_OPTION_SEND_TIMEOUT, kTimeoutMs);
  SetNumberOption(internet.Get(), INTERNET_OPTION_RECEIVE_TIMEOUT, kTimeoutMs);
  SetNumberOption(internet.Get(), INTERNET_OPTION_CONNECT_RETRIES, kConnectRetries);

  ReportHost host = SplitReportHost(record.host);
  common::ScopedInternetHandle connection(InternetConnectA(
      internet.Get(), host.name.c_str(), host.port, "", "", INTERNET_SERVICE_HTTP, 0, 0));
  if (!connection) return false;
  common::ScopedInternetHandle request(HttpOpenRequestA(connection.Get(), "POST", record.path,
                                                        "HTTP/1.0", nullptr, nullptr,
                                                        INTERNET_FLAG_DONT_CACHE, 0));
  if (!request) return false;
  // WinINet takes the body as a mutable pointer but does not write it.
  char body[kReportBodySize];
  memcpy(body, record.body, sizeof body);
  if (!HttpSendRequestA(request.Get(), kContentType, static_cast<DWORD>(-1), body,
                        static_cast<DWORD>(strlen(body))))
    return false;
  // A host that reset the connection may still leave the send reported as done: only an
  // answer of its own says the report arrived (otherwise it would be lost, not retried).
  DWORD status = 0, size = sizeof status;
  return HttpQueryInfoA(request.Get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr) &&
         status >= 200 && status < 300;
}

}  // namespace launcher
