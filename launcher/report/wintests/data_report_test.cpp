// The event reporter against the statistics host stand-in (testbed/statistics),
// over real WinINet connections: what a report looks like on the wire, which
// reports are made, the progress tenths, retries while the host is away, and the
// final flush with its bound.
#include "launcher/report/data_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/fixed_text.h"
#include "common/win_internet.h"

namespace launcher {}

namespace {

using namespace launcher;  // NOLINT: the start parameters move into it

constexpr DWORD kWaitMs = 20000;

// "/work/x" (as CTest passes it) -> "Z:\work\x".
std::string WindowsPath(const char* path) {
  std::string result = path && path[0] == '/' ? std::string("Z:") + path : std::string(path ? path : "");
  for (char& c : result) {
    if (c == '/') c = '\\';
  }
  return result;
}

std::string ReadFile(const std::string& path) {
  std::string bytes;
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) return bytes;
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
  fclose(file);
  return bytes;
}

// One POST as the stand-in recorded it.
struct Post {
  std::string request;
  std::vector<std::string> headers;
  std::string body;
  std::vector<std::pair<std::string, std::string>> fields;

  std::string Field(const char* name) const {
    for (const auto& field : fields) {
      if (field.first == name) return field.second;
    }
    return "(missing)";
  }
};

// The stand-in started by the CTest fixture; its ports are in the build folder.
class StatisticsHost {
 public:
  StatisticsHost() {
    const char* build = getenv("ZW_BINARY_DIR");
    m_state = WindowsPath(build) + "\\report-fixtures\\statistics";
    m_port = atoi(ReadFile(m_state + "\\port").c_str());
    m_controlPort = atoi(ReadFile(m_state + "\\control.port").c_str());
  }

  bool Ready() const { return m_port > 0 && m_controlPort > 0; }
  std::string Address() const { return "127.0.0.1:" + std::to_string(m_port); }

  // An order on the control port (see statistics_host.py); returns the answer.
  std::string Order(const std::string& path) const {
    common::ScopedInternetHandle internet(
        InternetOpenA("zw-test", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
    std::string url = "http://127.0.0.1:" + std::to_string(m_controlPort) + path;
    common::ScopedInternetHandle request(InternetOpenUrlA(
        internet.Get(), url.c_str(), nullptr, 0,
        INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE, 0));
    std::string answer;
    char buffer[512];
    DWORD got = 0;
    while (request && InternetReadFile(request.Get(), buffer, sizeof buffer, &got) && got > 0) {
      answer.append(buffer, got);
    }
    return answer;
  }

  std::vector<Post> Posts() const {
    std::vector<Post> posts;
    std::string text = ReadFile(m_state + "\\posts.log");
    size_t start = 0;
    Post post;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) break;  // a block still being written
      std::string line = text.substr(start, end - start);
      start = end + 1;
      auto rest = [&](size_t prefix) { return line.substr(prefix); };
      if (line.compare(0, 8, "request ") == 0) {
        post = Post();
        post.request = rest(8);
      } else if (line.compare(0, 7, "header ") == 0) {
        post.headers.push_back(rest(7));
      } else if (line.compare(0, 5, "body ") == 0) {
        post.body = rest(5);
      } else if (line.compare(0, 6, "field ") == 0) {
        std::string field = rest(6);
        size_t equals = field.find('=');
        post.fields.emplace_back(field.substr(0, equals), field.substr(equals + 1));
      } else if (line == "end") {
        posts.push_back(post);
      }
    }
    return posts;
  }

  std::vector<std::string> EventNames() const {
    std::vector<std::string> names;
    for (const Post& post : Posts()) names.push_back(post.Field("eventName"));
    return names;
  }

  bool WaitForPosts(size_t count) const {
    for (DWORD waited = 0; waited < kWaitMs; waited += 50) {
      if (Posts().size() >= count) return true;
      Sleep(50);
    }
    return Posts().size() >= count;
  }

 private:
  std::string m_state;
  int m_port = 0;
  int m_controlPort = 0;
};

class DataReportTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // pivotal.log goes to the current folder: a folder of this test.
    char temp[MAX_PATH] = {};
    GetTempPathA(sizeof temp, temp);
    folder_ = std::string(temp) + "zw-report-test-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(folder_.c_str(), nullptr);
    SetCurrentDirectoryA(folder_.c_str());
  }

  void SetUp() override {
    ASSERT_TRUE(host_.Ready()) << "statistics host stand-in not started";
    host_.Order("/accept");
    host_.Order("/clear");
    memset(&params_, 0, sizeof params_);
    SetIdentity("a", "w", "s", "o");
    report_.Configure(host_.Address().c_str(), &params_);
    report_.Start();
    ASSERT_TRUE(report_.IsRunning());
    ASSERT_FALSE(report_.IsSuppressed());
    report_.SetEnabled(true);
  }

  void TearDown() override {
    report_.Stop();
    report_.FlushQueue();
    host_.Order("/accept");
  }

  void SetIdentity(const char* account, const char* web, const char* session, const char* open) {
    common::CopyText(params_.accountName, account);
    common::CopyText(params_.webId, web);
    common::CopyText(params_.sessionId, session);
    common::CopyText(params_.openId, open);
  }

  static std::string folder_;
  StatisticsHost host_;
  StartParams params_;
  DataReport& report_ = DataReport::Instance();
};

std::string DataReportTest::folder_;

TEST_F(DataReportTest, AReportIsAFormPostOfTheFieldsInTheirOrder) {
  EXPECT_TRUE(report_.ReportEvent("LaunchGame", true));
  // Immediate: on the wire before the call returns.
  std::vector<Post> posts = host_.Posts();
  ASSERT_EQ(posts.size(), 1u);
  const Post& post = posts[0];
  EXPECT_EQ(post.request, "POST /analyse/report HTTP/1.0");
  EXPECT_EQ(post.body, "accountName=a&gid=1&pid=w&eventName=LaunchGame&sid=s&openid=o&param1=&param2=");
  auto hasHeader = [&](const std::string& header) {
    for (const std::string& each : post.headers) {
      if (each == header) return true;
    }
    return false;
  };
  EXPECT_TRUE(hasHeader("Content-Type: application/x-www-form-urlencoded"));
  EXPECT_TRUE(hasHeader("User-Agent: Mozilla/4.0 (Compatible; MSIE 6.0;)"));
  EXPECT_TRUE(hasHeader("Content-Length: " + std::to_string(post.body.size())));
}

TEST_F(DataReportTest, ValuesWithFormCharactersArriveAsOneFieldEach) {
  // Also read when the report is made: the page may change the parameters later.
  SetIdentity("a&b=c", "w 1", "100%", "o+\xd5\xc5");
  EXPECT_TRUE(report_.ReportEvent("LaunchPulldock", false));
  ASSERT_TRUE(host_.WaitForPosts(1));
  Post post = host_.Posts()[0];
  ASSERT_EQ(post.fields.size(), 8u) << post.body;
  EXPECT_EQ(post.Field("accountName"), "a&b=c");
  EXPECT_EQ(post.Field("gid"), "1");
  EXPECT_EQ(post.Field("pid"), "w 1");
  EXPECT_EQ(post.Field("eventName"), "LaunchPulldock");
  EXPECT_EQ(post.Field("sid"), "100%");
  EXPECT_EQ(post.Field("openid"), "o+\xd5\xc5");
  EXPECT_EQ(post.Field("param1"), "");
  EXPECT_EQ(post.Field("param2"), "");
}

TEST_F(DataReportTest, NoReportWhileSwitchedOffOrStopped) {
  report_.SetEnabled(false);
  EXPECT_FALSE(report_.ReportEvent("LaunchPulldock", false));
  EXPECT_FALSE(report_.ReportEvent("LaunchGame", true));
  report_.SetEnabled(true);
  report_.SetProgressTotal(0);
  report_.ReportProgress(5);  // no total: no progress event
  report_.Stop();
  EXPECT_TRUE(report_.IsSuppressed());
  // The update thread has stopped the reporter: the exit report is not made.
  EXPECT_FALSE(report_.ReportEvent("Pulldock_Exit", true));
  report_.FlushQueue();
  Sleep(500);
  EXPECT_TRUE(host_.Posts().empty());
}

TEST_F(DataReportTest, ProgressTenthsAreReportedOncePerProcess) {
  // An update of 40 files that breaks off at 20, then a restarted one of 40.
  report_.SetSuppressed(true);  // the update flow holds events back at its start
  report_.SetProgressTotal(40);
  report_.ReportProgress(12);
  report_.SetSuppressed(false);
  for (int done : {3, 4, 20}) report_.ReportProgress(done);

  report_.SetSuppressed(true);
  report_.SetProgressTotal(40);
  report_.SetSuppressed(false);
  for (int done = 1; done <= 40; ++done) report_.ReportProgress(done);

  std::vector<std::string> expected = {"DownLoadProgress1", "DownLoadProgress5", "DownLoadProgress6",
                                       "DownLoadProgress7", "DownLoadProgress8", "DownLoadProgress9",
                                       "DownLoadProgress10"};
  ASSERT_TRUE(host_.WaitForPosts(expected.size()));
  Sleep(300);
  EXPECT_EQ(host_.EventNames(), expected);
}

// How the statistics host is away while reports are queued.
class HostAwayTest : public DataReportTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(HostAwayTest, QueuedReportsArriveOnceEachWhenItIsBack) {
  host_.Order(std::string("/") + GetParam() + "?ms=1500");
  for (const char* name : {"first", "second", "third"}) EXPECT_TRUE(report_.ReportEvent(name, false));
  ASSERT_TRUE(host_.WaitForPosts(3));
  Sleep(1000);  // a report sent twice would show up now
  std::vector<std::string> names = host_.EventNames();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"first", "second", "third"}));
}

INSTANTIATE_TEST_SUITE_P(Ways, HostAwayTest, ::testing::Values("refuse", "reset"));

TEST_F(DataReportTest, FinalFlushSendsWhatIsStillQueued) {
  host_.Order("/refuse");
  for (const char* name : {"first", "second"}) EXPECT_TRUE(report_.ReportEvent(name, false));
  report_.Stop();
  host_.Order("/accept");
  report_.FlushQueue();
  // Synchronous: everything is there when the flush returns.
  std::vector<std::string> names = host_.EventNames();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"first", "second"}));
}

TEST_F(DataReportTest, FinalFlushGivesUpOnAHostThatStaysAway) {
  host_.Order("/reset");
  for (const char* name : {"first", "second"}) EXPECT_TRUE(report_.ReportEvent(name, false));
  report_.Stop();
  // The sending thread ends after its current pass (one failed send and 350 ms);
  // only the flush's own attempts are counted.
  Sleep(2000);
  host_.Order("/clear");
  report_.FlushQueue();
  char expected[64];
  snprintf(expected, sizeof expected, "posts 0 resets %d", 2 * launcher::kFlushAttemptsPerRecord);
  EXPECT_EQ(host_.Order("/counts"), expected);

  // Dropped, not kept: nothing arrives once the host is back.
  host_.Order("/accept");
  Sleep(1000);
  EXPECT_EQ(host_.Order("/counts"), expected);
  std::string log = ReadFile(folder_ + "\\pivotal.log");
  for (const char* name : {"first", "second"}) {
    std::string line = std::string("=>[error]: event report ") + name + " dropped after " +
                       std::to_string(launcher::kFlushAttemptsPerRecord) + " attempts";
    EXPECT_NE(log.find(line), std::string::npos) << log;
  }
}

}  // namespace
