// Report texts and progress tenths, without a network.
#include "launcher/report/report_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using launcher::ReportIdentity;

// Only the pointers are stored, so the strings passed in must outlive the returned identity.
ReportIdentity Identity(const char* account, const char* web, const char* session,
                        const char* open) {
  ReportIdentity identity;
  identity.accountName = account;
  identity.webId = web;
  identity.sessionId = session;
  identity.openId = open;
  return identity;
}

TEST(ReportBodyTest, OrdinaryValuesKeepTheFieldsAndTheirOrderByteForByte) {
  EXPECT_EQ(launcher::BuildReportBody(Identity("a", "w", "s", "o"), "LaunchGame"),
            "accountName=a&gid=1&pid=w&eventName=LaunchGame&sid=s&openid=o&param1=&param2=");
  // Empty values keep their field names, as in a report made while no identity is configured.
  EXPECT_EQ(launcher::BuildReportBody(Identity("", "", "", ""), "Pulldock_Exit"),
            "accountName=&gid=1&pid=&eventName=Pulldock_Exit&sid=&openid=&param1=&param2=");
}

TEST(ReportBodyTest, AValueCannotAddOrBreakAField) {
  // The & and = in the account become %26 and %3D, so the forged pid stays inside accountName. A
  // space is sent as +, which is why a literal + has to become %2B.
  std::string body = launcher::BuildReportBody(
      Identity("a&pid=evil", "w=1", "100% sure", "o+\xd5\xc5"), "DownLoadProgress3");
  EXPECT_EQ(body,
            "accountName=a%26pid%3Devil&gid=1&pid=w%3D1&eventName=DownLoadProgress3"
            "&sid=100%25+sure&openid=o%2B%D5%C5&param1=&param2=");
}

TEST(ReportBodyTest, LongestFieldsStillFitTheRecord) {
  // Every identity field at its size in the start parameters, each byte escaped.
  std::string account(31, '&'), web(31, '&'), session(31, '&'), open(63, '&');
  std::string body = launcher::BuildReportBody(
      Identity(account.c_str(), web.c_str(), session.c_str(), open.c_str()), "DownLoadProgress10");
  EXPECT_LT(body.size(), launcher::kReportBodySize);
}

TEST(ProgressTenthsTest, FollowsTheWholeTenthsOfTheTotal) {
  // The rows sit on both sides of a step: 3 of 40 is 7.5 percent and gives 0, 4 of 40 is 10 and
  // gives 1. A total of 0 must return before the division.
  struct Case {
    int done, total, tenths;
  } cases[] = {
      {3, 40, 0},  {4, 40, 1},  {7, 40, 1},    {39, 40, 9}, {40, 40, 10},
      {0, 40, 0},  {5, 0, 0},   {1, 3, 3},     {2, 3, 6},   {3, 3, 10},
      {99, 1000, 0}, {100, 1000, 1}, {999, 1000, 9},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(launcher::ProgressTenths(c.done, c.total), c.tenths) << c.done << "/" << c.total;
  }
  EXPECT_EQ(launcher::ProgressEventName(10), "DownLoadProgress10");
}

TEST(ReportHostTest, TakesAnOptionalPortAndDefaultsTo80) {
  // Ports 0 and 65536 lie just outside the range. A refused port stays in the name, colon
  // included, and the default port applies.
  struct Case {
    const char* text;
    const char* name;
    int port;
  } cases[] = {
      {"stats.example.com", "stats.example.com", 80},
      {"127.0.0.1:8081", "127.0.0.1", 8081},
      {"host:65535", "host", 65535},
      {"host:0", "host:0", 80},
      {"host:65536", "host:65536", 80},
      {"host:", "host:", 80},
      {"host:8o", "host:8o", 80},
      {"", "", 80},
  };
  for (const Case& c : cases) {
    launcher::ReportHost host = launcher::SplitReportHost(c.text);
    EXPECT_EQ(host.name, c.name) << c.text;
    EXPECT_EQ(host.port, c.port) << c.text;
  }
}

}  // namespace
