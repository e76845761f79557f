// Named logs and trace lines; runs in the temporary folder that the log test program
// makes current (see pivotal_log_test.cpp), so relative names land there.
#include "download/config/named_logs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "download/config/engine_state.h"
#include "download/config/trace_log.h"
#include "testbed/testkit/file_text.h"

namespace fs = std::filesystem;

namespace vmr {
namespace {

#ifdef _WIN32
// Text-mode streams on Windows turn \n into \r\n, so the expected bytes differ by platform. A
// format ending in \r\n lands there as \r\r\n, which the checks spell as "\r" + kEol.
const std::string kEol = "\r\n";
#else
const std::string kEol = "\n";
#endif

// Named logs stay open between calls in state that outlives a test, so TearDown closes them even
// when an assertion failed midway. The two aliases below give this cleanup to separately named
// suites.
class SwitchesTest : public ::testing::Test {
 protected:
  void TearDown() override { CloseAllNamedLogs(); }
};

using NamedLogTest = SwitchesTest;
using TraceLogTest = SwitchesTest;

// A false first argument stops the call before a file is opened, and the close that follows finds
// no stream to act on.
TEST_F(NamedLogTest, NothingIsCreatedWhileLogEnableIsOff) {
  AppendNamedLog(false, "RequestDownFile.log", "%s\n\n", "C:\\data\\a.pak");
  CloseAllNamedLogs();
  EXPECT_FALSE(fs::exists("RequestDownFile.log"));
}

TEST_F(NamedLogTest, StaysOpenUntilClosedAndGrowsAcrossManagers) {
  AppendNamedLog(true, "DownFileElapse.log", "[%s]\t\t\t\t\t DownTick = %d\r\n", "Data\\ui.pak", 42);
  AppendNamedLog(true, "RequestDownFile.log", "%s\n\n", "C:\\data\\a.pak");
  std::string longText(5000, 'x');  // longer than any fixed buffer
  AppendNamedLog(true, "RequestDownFile.log", "%s\n\n", longText.c_str());
  CloseAllNamedLogs();  // the manager goes away
  AppendNamedLog(true, "RequestDownFile.log", "%s\n\n", "C:\\data\\b.pak");  // the next one
  CloseAllNamedLogs();

  EXPECT_EQ(testbed::ReadWholeFile("DownFileElapse.log"), "[Data\\ui.pak]\t\t\t\t\t DownTick = 42\r" + kEol);
  // Three messages in order: the reopening after the first close appended b.pak and did not
  // truncate what was there.
  EXPECT_EQ(testbed::ReadWholeFile("RequestDownFile.log"), "C:\\data\\a.pak" + kEol + kEol + longText + kEol +
                                                kEol + "C:\\data\\b.pak" + kEol + kEol);
  fs::remove("DownFileElapse.log");
  fs::remove("RequestDownFile.log");
}

TEST_F(NamedLogTest, ClosingWorksEvenWhenTheSwitchWentOff) {
  AppendNamedLog(true, "switch.log", "one\n");
  CloseAllNamedLogs();  // whatever the next run's switch says
  std::error_code error;
  fs::remove("switch.log", error);  // Windows refuses while a stream holds the file
  EXPECT_FALSE(error) << error.message();
}

// Elapse is the gap to the previous line's tick: 1015-1000=15, then 1015-1015=0, then
// 2000-1015=985. The initial 1000 plays the transfer's start.
TEST_F(TraceLogTest, PrefixAndElapsedTime) {
  TraceLog log{"a.pak-download.log", 7, 1000, true};
  WriteTraceLine(&log, 1015, "InitSocket!\r\n");
  WriteTraceLine(&log, 1015, "Request %s\r\n", "GET /a");
  WriteTraceLine(&log, 2000, "HttpDownload Complete!\r\n");
  EXPECT_EQ(log.lastLineTick, 2000u);
  EXPECT_EQ(testbed::ReadWholeFile("a.pak-download.log"),
            "[7][Elapse=15]\t\tInitSocket!\r" + kEol + "[7][Elapse=0]\t\tRequest GET /a\r" + kEol +
                "[7][Elapse=985]\t\tHttpDownload Complete!\r" + kEol);
  fs::remove("a.pak-download.log");
}

TEST_F(TraceLogTest, NothingWithoutPrintLogOrPath) {
  TraceLog log{"b.pak-download.log", 0, 0, false};
  WriteTraceLine(&log, 5, "x\n");
  EXPECT_FALSE(fs::exists("b.pak-download.log"));
  // Still 0 after a call at tick 5: a suppressed line does not move the time base.
  EXPECT_EQ(log.lastLineTick, 0u);
  // printLog is on from here, so the path check alone has to stop the write, for empty and for
  // null.
  TraceLog none{"", 0, 0, true};
  WriteTraceLine(&none, 5, "x\n");
  TraceLog null{nullptr, 0, 0, true};
  WriteTraceLine(&null, 5, "x\n");
}

}  // namespace
}  // namespace vmr
