// One HTTP POST of an event report through WinINet. Blocks the calling thread for
// up to the time-outs (10 s per phase). Any thread; no shared state.
#pragma once

namespace launcher {

struct ReportRecord;

// True when WinINet reports the request as sent; the response is not read.
bool PostReportRecord(const ReportRecord& record);

}  // namespace launcher
