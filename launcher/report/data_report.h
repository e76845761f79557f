// DataReport: the process-wide event reporter (statistics endpoint).
// This build carries the reporter's switches and bookkeeping only: no report is
// sent, so every ReportEvent answers false. Thread-safe flags; any thread.
#pragma once
#include <windows.h>

#include <atomic>

// The system's ReportEvent (event log) macro would rename our member.
#ifdef ReportEvent
#undef ReportEvent
#endif

class DataReport {
 public:
  static DataReport& Instance();

  void Start();       // start-up, before the windows exist
  void Stop();        // tear-down and the end of the update thread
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
  std::atomic<bool> m_bRunning{false};
  std::atomic<bool> m_bSuppressed{false};
  std::atomic<bool> m_bEnabled{false};
  std::atomic<int> m_nTotal{0};
};
