/*
 * Builds the texts a queued report carries and splits its destination again when it is sent,
 * keeping no state between calls. Field names and separators are appended raw and values only
 * through AppendFormValue, so a value cannot open a field of its own.
 */
#include "launcher/report/report_text.h"

#include <cstdio>
#include <cstring>

#include "launcher/core/form_encoding.h"

namespace launcher {

std::string BuildReportBody(const ReportIdentity& identity, const char* eventName) {
  std::string body = "accountName=";
  AppendFormValue(body, identity.accountName);
  body += "&gid=1&pid=";
  AppendFormValue(body, identity.webId);
  body += "&eventName=";
  AppendFormValue(body, eventName);
  body += "&sid=";
  AppendFormValue(body, identity.sessionId);
  body += "&openid=";
  AppendFormValue(body, identity.openId);
  body += "&param1=&param2=";
  return body;
}

std::string ProgressEventName(int tenths) {
  char name[32];
  snprintf(name, sizeof name, "DownLoadProgress%d", tenths);
  return name;
}

int ProgressTenths(int done, int total) {
  if (total == 0) return 0;
  // The 100.0 makes the product a double, so a large count cannot overflow int; 39 of 40 gives
  // 97.5, then 97, then 9.
  float percent = static_cast<float>(done * 100.0 / total);
  return static_cast<int>(percent) / 10;
}

ReportHost SplitReportHost(const char* text) {
  ReportHost host;
  host.name = text ? text : "";
  size_t colon = host.name.rfind(':');
  if (colon == std::string::npos) return host;
  std::string port = host.name.substr(colon + 1);
  // Five digits at most keep std::stoul from throwing; 65536 passes here and fails the range test.
  if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) {
    return host;
  }
  unsigned long number = std::stoul(port);
  if (number == 0 || number > 65535) return host;
  host.port = static_cast<uint16_t>(number);
  host.name.resize(colon);
  return host;
}

}  // namespace launcher
