// DataReport: the process-wide event reporter. Reports go to the statistics host
// by HTTP POST, either at once on the caller's thread or through a queue that a
// sending thread works off, retrying failed records behind the others. At exit the
// queue is flushed synchronously, each record tried a bounded number of times.
// Reporting is off until the login page switches it on (SetEnabled).
//
// Any thread may call any member; the queue and the progress state are guarded by
// one critical section, the flags are atomic. Immediate reports and the flush block
// the caller for up to the WinINet time-outs. The instance lives until the process
// ends (never destroyed, so the sending thread never outlives it).
#pragma once
#include <windows.h>

#include <atomic>
#include <deque>
#include <string>

#include "common/critical_section.h"
#include "common/win_handle.h"
#include "launcher/core/start_params.h"
#include "launcher/report/report_text.h"

// The system's ReportEvent (event log) macro would rename our member.
#ifdef ReportEvent
#undef ReportEvent
#endif

namespace launcher {

// One report: destination and form body, NUL-terminated ANSI.
struct ReportRecord {
  char host[kReportHostSize];  // the statistics host, "name" or "name:port"
  char path[kReportPathSize];
  char body[kReportBodySize];
};

class DataReport {
 public:
  static DataReport& Instance();

  // Start-up, before Start: the statistics host setting and the start parameters
  // that the bodies are made of (read when a report is made, so later changes count).
  void Configure(const char* statisticsHost, const StartParams* identity);
  // The owner of `identity` ends: later reports carry empty identity fields.
  void ForgetIdentity(const StartParams* identity);

  void Start();       // start-up, before the windows exist
  void Stop();        // tear-down and the end of the update thread; does not wait
  void FlushQueue();  // tear-down, after Stop
  void SetEnabled(bool enabled);
  bool ReportEvent(const char* eventName, bool immediate);
  void SetProgressTotal(int total);
  void ReportProgress(int done);

  bool IsRunning() const { return m_bRunning; }
  bool IsSuppressed() const { return m_bSuppressed; }
  void SetSuppressed(bool suppressed) { m_bSuppressed = suppressed; }

 private:
  DataReport() = default;
  static DWORD WINAPI SenderThread(void* self);
  void SendLoop();
  bool Send(const ReportRecord& record);
  void MakeRecord(const char* eventName, ReportRecord* record);
  bool TakeOldest(ReportRecord* record);
  void Append(const ReportRecord& record);
  void WaitForSenderEnd();

  common::CriticalSection m_lock;
  std::deque<ReportRecord> m_queue;        // oldest first; under m_lock
  common::ScopedHandle m_thread;           // the sending thread, or none
  std::atomic<bool> m_bRunning{false};     // the sending thread is meant to run
  std::atomic<bool> m_bSuppressed{false};  // callers make no new report
  std::atomic<bool> m_bFlushing{false};    // the final flush is under way
  std::atomic<bool> m_bEnabled{false};     // switched on by the page
  int m_nTotal = 0;                        // files that make 100 %; under m_lock
  int m_nHighestTenths = 0;                // highest tenths reported; under m_lock

  // Destination: filled on the first report, then kept; under m_lock.
  char m_szHost[kReportHostSize] = {};
  char m_szPath[kReportPathSize] = {};
  std::string m_statisticsHost;            // the setting; under m_lock
  const StartParams* m_identity = nullptr;
};

}  // namespace launcher
