#include "launcher/report/data_report.h"

DataReport& DataReport::Instance() {
  static DataReport report;
  return report;
}

void DataReport::Start() {
  m_bSuppressed = false;
  m_bEnabled = false;
  m_bRunning = true;
}

void DataReport::Stop() {
  if (!m_bRunning) return;
  m_bRunning = false;
  m_bSuppressed = true;
}

void DataReport::FlushQueue() {}

void DataReport::SetEnabled(bool enabled) { m_bEnabled = enabled; }

bool DataReport::ReportEvent(const char*, bool) { return false; }

void DataReport::SetProgressTotal(int total) { m_nTotal = total; }

void DataReport::ReportProgress(int) {}
