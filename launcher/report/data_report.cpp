#include "launcher/report/data_report.h"

#include <cstring>

#include "common/fixed_text.h"
#include "common/log/pivotal_log.h"
#include "launcher/report/report_sender.h"

namespace launcher {

namespace {

constexpr DWORD kRetryPauseMs = 300;
constexpr DWORD kLoopPauseMs = 50;
// One pass of the sending thread: a send at its WinINet time-outs plus the pauses.
constexpr DWORD kSenderEndWaitMs = 3 * 10000 + kRetryPauseMs + kLoopPauseMs;

// The event name of a body, as sent (for the log: the body itself names the player).
std::string EventNameOf(const char* body) {
  const char* start = strstr(body, "eventName=");
  if (!start) return std::string();
  start += strlen("eventName=");
  const char* end = strchr(start, '&');
  return end ? std::string(start, end) : std::string(start);
}

}  // namespace

DataReport& DataReport::Instance() {
  static DataReport* report = new DataReport();
  return *report;
}

void DataReport::Configure(const char* statisticsHost, const StartParams* identity) {
  common::ScopedLock lock(m_lock);
  m_statisticsHost = statisticsHost ? statisticsHost : "";
  m_identity = identity;
}

void DataReport::ForgetIdentity(const StartParams* identity) {
  common::ScopedLock lock(m_lock);
  if (m_identity == identity) m_identity = nullptr;
}

void DataReport::Start() {
  if (m_bRunning) return;
  WaitForSenderEnd();  // a thread stopped but not yet flushed
  HANDLE thread = CreateThread(nullptr, 0, SenderThread, this, CREATE_SUSPENDED, nullptr);
  if (!thread) return;
  m_thread.Reset(thread);
  m_bSuppressed = false;
  m_bRunning = true;
  m_bFlushing = false;
  m_bEnabled = false;
  ResumeThread(thread);
}

void DataReport::Stop() {
  if (!m_bRunning) return;
  // The thread ends at its next loop test. Its handle stays until the final flush,
  // which lets it finish a record it may hold so that none is lost.
  m_bRunning = false;
  m_bFlushing = false;
  m_bSuppressed = true;
}

void DataReport::FlushQueue() {
  if (m_bRunning) return;
  WaitForSenderEnd();
  ReportRecord record;
  while (TakeOldest(&record)) {
    m_bFlushing = true;
    bool sent = false;
    for (int attempt = 0; attempt < kFlushAttemptsPerRecord && !sent; ++attempt) {
      sent = Send(record);
    }
    m_bFlushing = false;
    if (!sent) {
      common::PivotalLogf(256, "=>[error]: event report %s dropped after %d attempts\n",
                          EventNameOf(record.body).c_str(), kFlushAttemptsPerRecord);
    }
  }
}

void DataReport::SetEnabled(bool enabled) { m_bEnabled = enabled; }

bool DataReport::ReportEvent(const char* eventName, bool immediate) {
  if (!m_bEnabled || (!m_bRunning && !m_bFlushing)) return false;
  ReportRecord record;
  MakeRecord(eventName, &record);
  if (immediate) {
    Send(record);  // a failed immediate report is lost
  } else {
    Append(record);
  }
  return true;
}

void DataReport::SetProgressTotal(int total) {
  common::ScopedLock lock(m_lock);
  m_nTotal = total;
}

void DataReport::ReportProgress(int done) {
  if (m_bSuppressed) return;
  common::ScopedLock lock(m_lock);
  if (m_nTotal == 0) return;
  int tenths = ProgressTenths(done, m_nTotal);
  if (tenths <= m_nHighestTenths) return;
  m_nHighestTenths = tenths;
  ReportEvent(ProgressEventName(tenths).c_str(), false);
}

DWORD WINAPI DataReport::SenderThread(void* self) {
  try {
    static_cast<DataReport*>(self)->SendLoop();
  } catch (...) {
    // Nothing may leave a thread body; the reporter just stops sending.
  }
  return 0;
}

void DataReport::SendLoop() {
  while (m_bRunning) {
    ReportRecord record;
    if (TakeOldest(&record) && !Send(record)) {
      Append(record);
      Sleep(kRetryPauseMs);
    }
    Sleep(kLoopPauseMs);
  }
}

bool DataReport::Send(const ReportRecord& record) {
  if (!m_bRunning && !m_bFlushing) return false;
  return PostReportRecord(record);
}

void DataReport::MakeRecord(const char* eventName, ReportRecord* record) {
  common::ScopedLock lock(m_lock);
  if (!m_szHost[0] || !m_szPath[0]) {
    common::CopyText(m_szHost, m_statisticsHost.c_str());
    common::CopyText(m_szPath, kReportPath);
  }
  common::CopyText(record->host, m_szHost);
  common::CopyText(record->path, m_szPath);
  ReportIdentity identity;
  if (m_identity) {
    identity.accountName = m_identity->accountName;
    identity.webId = m_identity->webId;
    identity.sessionId = m_identity->sessionId;
    identity.openId = m_identity->openId;
  }
  // Fits: every value is at most three times its field, far below the body size.
  common::CopyText(record->body, BuildReportBody(identity, eventName).c_str());
}

bool DataReport::TakeOldest(ReportRecord* record) {
  common::ScopedLock lock(m_lock);
  if (m_queue.empty()) return false;
  *record = m_queue.front();
  m_queue.pop_front();
  return true;
}

void DataReport::Append(const ReportRecord& record) {
  common::ScopedLock lock(m_lock);
  m_queue.push_back(record);
}

void DataReport::WaitForSenderEnd() {
  if (!m_thread) return;
  WaitForSingleObject(m_thread.Get(), kSenderEndWaitMs);
  m_thread.Reset();
}

}  // namespace launcher
