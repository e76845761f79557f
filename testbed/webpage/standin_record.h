// The page stand-in's record of what happened: one line per event, appended to the
// file named by ZW_WEBPAGE_RECORD (nothing when it is not set). The file is opened
// and closed per line, so a test may read it at any time. With ZW_WEBPAGE_TRACE set,
// each line also goes to stderr with its tick count. Main thread.
#pragma once
#include <string>

namespace testbed {

void Record(const std::string& line);
// A wide text as UTF-8, for record lines.
std::string Utf8(const std::wstring& text);

}  // namespace testbed
