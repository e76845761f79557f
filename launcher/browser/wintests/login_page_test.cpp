// The login page host with the page stand-in as its WebBrowser control: pages served
// by nginx call the external object, and the recorded effects, start parameters and
// styling are checked. Runs under Wine with the stand-in registered in the test prefix.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "launcher/browser/login_page_browser.h"
#include "launcher/browser/wintests/login_page_support.h"
#include "testbed/testkit/file_text.h"
#include "testbed/webpage/web_browser_class.h"

namespace launcher {
namespace {

using pagetest::PageUrl;
using Calls = std::vector<std::string>;

constexpr DWORD kLoadTimeoutMs = 20000;

// Members are destroyed in reverse order, so the host goes first, while the actions, session and
// windows it was created with still exist; the control override goes last. Keep m_host at the end
// when adding members.
class LoginPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_override.Active()) << m_override.Error();
    // An empty name still yields a URL when the port is known, so an empty result can only mean
    // that the port is missing. A failed assertion here skips the test body.
    ASSERT_FALSE(PageUrl("").empty()) << "the page server of the fixture does not run";
  }

  // A fresh host loads `page`; true once the stand-in reports the document complete.
  bool Load(const std::string& page) {
    // The old host has to be gone before the next one is created, so that its release lines cannot
    // mix with the new host's creation lines.
    m_host.reset();
    m_url = PageUrl(page);
    m_host = launcher::CreateLoginPageHost(m_windows.State(), m_windows.Browser(), m_url.c_str(), m_actions);
    // The wait looks for the line anywhere in the record, which suits the first load of a page in
    // a test. Tests that show one page several times compare counts instead.
    return pagetest::PumpUntil([&] { return m_record.Has("complete " + m_url); }, kLoadTimeoutMs);
  }

  testbed::ScopedWebBrowserOverride m_override{pagetest::StandinDll()};
  pagetest::StandinRecord m_record;
  pagetest::StandaloneWindows m_windows;
  pagetest::RecordingActions m_actions{m_windows.State()};
  std::string m_url;
  std::unique_ptr<launcher::MyStWebBrowser> m_host;
};

TEST_F(LoginPageTest, CreatesTheControlAndLetsGoOfItInOrder) {
  ASSERT_TRUE(Load("plain.html"));
  EXPECT_TRUE(m_host->HasControl());
  const std::string url = m_url;
  const std::vector<std::string> creation = {
      "storage", "activate 0 0 635 430", "advise", "silent 1", "navigate " + url,
      "extent 635 430", "rects 0 0 635 430 clip 0 0 635 430", "complete " + url};
  // Each line must have a higher index than the one before it. Starting at -1 makes a missing
  // first line fail too: IndexOf gives -1, and -1 is not greater than -1.
  int previous = -1;
  for (const std::string& line : creation) {
    int at = m_record.IndexOf(line);
    EXPECT_GT(at, previous) << line;
    previous = at;
  }
  EXPECT_TRUE(m_record.Has("hostinfo flags=0x200000"));
  EXPECT_TRUE(m_record.Has("external yes"));
  EXPECT_TRUE(m_actions.Calls().empty());

  // Destroying the host is what triggers the release. The search starts from the completed line,
  // so a control that was let go of before the page finished loading would fail here.
  m_host.reset();
  const std::vector<std::string> release = {"unadvise", "deactivate", "close", "client-site cleared"};
  previous = m_record.IndexOf("complete " + url);
  for (const std::string& line : release) {
    int at = m_record.IndexOf(line);
    EXPECT_GT(at, previous) << line;
    previous = at;
  }
}

TEST_F(LoginPageTest, EveryCompletedDocumentIsStyled) {
  ASSERT_TRUE(Load("plain.html"));
  EXPECT_TRUE(m_windows.State().pageLoaded);
  for (const char* line : {"body scroll=no", "style overflow=hidden", "style border=none"}) {
    EXPECT_EQ(m_record.Count(line), 1) << line;
  }
  // A later navigation of the page is styled again.
  std::string next = PageUrl("reporting_off.html");
  // The same host and record are used again, so the counts add up: one styling from the first page
  // plus one from this page makes 2.
  m_host->Navigate(next.c_str());
  ASSERT_TRUE(pagetest::PumpUntil([&] { return m_record.Has("complete " + next); }, kLoadTimeoutMs));
  EXPECT_EQ(m_record.Count("body scroll=no"), 2);
  EXPECT_EQ(m_record.Count("style border=none"), 2);
}

TEST_F(LoginPageTest, HallPlayerHandsOverTheCommandWithTheLaunchersWindow) {
  ASSERT_TRUE(Load("hall_start.html"));
  // The whole list is compared, so order matters as well as content: reporting and its event come
  // first, then the step with its start parameters, and the download last.
  EXPECT_EQ(m_actions.Calls(), (Calls{"reporting on", "event LaunchPulldock",
                                      "step pid=qqgame game=kvrq", "progress-view",
                                      "start-download"}));
  // The command carries the window handle as a signed decimal int, so a handle of 0x1A2B4 appears
  // as 107188. The cast loses nothing, as window handles have only 32 significant bits.
  std::string handle = std::to_string(static_cast<int>(reinterpret_cast<intptr_t>(m_windows.Main())));
  EXPECT_EQ(std::string(m_windows.State().startParams.gameCommand),
            "#Zarn 8000 player7 1 pulldockhandle=" + handle + ";pid=qqgame,sid=s1,game=kvrq");
  EXPECT_STREQ(m_windows.State().startParams.platform, "qqgame");
  EXPECT_STREQ(m_windows.State().startParams.sessionId, "s1");
  EXPECT_STREQ(m_windows.State().startParams.gameName, "kvrq");
  EXPECT_STREQ(m_windows.State().startParams.accountName, "player7");
  EXPECT_EQ(m_windows.State().startParams.testEnv, 1);
  EXPECT_TRUE(m_windows.State().intoGameCalled);
}

TEST_F(LoginPageTest, PlainCommandsThroughWindowExternalAndASecondIntoGame) {
  ASSERT_TRUE(Load("channel_start.html"));
  // The second call has no game key: platform and game stay; the download control is
  // asked again and keeps a running download.
  EXPECT_EQ(m_actions.Calls(),
            (Calls{"step pid=x game=y", "progress-view", "start-download", "step pid=x game=y",
                   "progress-view", "start-download"}));
  // Checked after both calls have run, so x and y must have survived the second one.
  EXPECT_STREQ(m_windows.State().startParams.gameCommand, "B 9000");
  EXPECT_STREQ(m_windows.State().startParams.platform, "x");
  EXPECT_STREQ(m_windows.State().startParams.gameName, "y");
}

TEST_F(LoginPageTest, IntoGameRefusesFolderValuesOutsideLettersDigitsAndDashes) {
  ASSERT_TRUE(Load("folder_values.html"));
  // The two unsafe commands change nothing and start nothing; the third one runs.
  EXPECT_EQ(m_actions.Calls(), (Calls{"step pid=web game=kvrq", "progress-view", "start-download"}));
  EXPECT_STREQ(m_windows.State().startParams.gameCommand, "B 9000");
  EXPECT_STREQ(m_windows.State().startParams.platform, "web");
  EXPECT_STREQ(m_windows.State().startParams.gameName, "kvrq");
}

TEST_F(LoginPageTest, LoginFailTellsThePlayerAndEndsTheLauncher) {
  ASSERT_TRUE(Load("login_fail.html"));
  // The player is told before the launcher ends. The word "owned" is recorded only when the
  // message's owner is the session's main window.
  EXPECT_EQ(m_actions.Calls(), (Calls{"login-failure owned", "end-launcher"}));
  EXPECT_FALSE(m_windows.State().intoGameCalled);
}

TEST_F(LoginPageTest, AnUnknownNameFailsInThePageOnly) {
  ASSERT_TRUE(Load("unknown_name.html"));
  int errors = 0;
  // rfind with position 0 can match only at the start of the line, and the comparison adds 1 or 0.
  for (const std::string& line : m_record.Lines()) errors += line.rfind("script-error ", 0) == 0;
  // Names are matched with their case: IntoGame exists for the page, intogame does not.
  EXPECT_EQ(errors, 2) << "Foo and intogame must be name errors in the page's script";
  // The failed blocks stop at the unknown name; the last block runs.
  EXPECT_EQ(m_actions.Calls(), (Calls{"reporting off"}));
  EXPECT_FALSE(m_windows.State().intoGameCalled);
}

TEST_F(LoginPageTest, NewUserSwitchesReportingAndQueuesOneEvent) {
  struct Case {
    bool suppressed;
    Calls calls;
  } cases[] = {
      {false, {"reporting on", "event LaunchPulldock", "reporting off"}},
      {true, {"reporting on", "reporting off"}},  // a suppressed reporter queues nothing
  };
  for (const Case& c : cases) {
    pagetest::RecordingActions actions(m_windows.State());
    // Suppression removes only the event; both reporting switches still reach the launcher.
    actions.SetSuppressed(c.suppressed);
    std::string url = PageUrl("reporting_off.html");
    // Declared after actions, so each round destroys the host before the object that receives its
    // calls.
    auto host = launcher::CreateLoginPageHost(m_windows.State(), m_windows.Browser(), url.c_str(), actions);
    // Both cases load the same page into one record, so the line's presence proves nothing in the
    // second round. Only a rising count shows that this load has completed.
    int before = m_record.Count("complete " + url);
    ASSERT_TRUE(pagetest::PumpUntil([&] { return m_record.Count("complete " + url) > before; },
                                    kLoadTimeoutMs));
    EXPECT_EQ(actions.Calls(), c.calls) << "suppressed " << c.suppressed;
  }
}

TEST_F(LoginPageTest, ArgumentsThatAreNotTextsLeaveTheCommandAsItIs) {
  // Values set beforehand tell a command that was kept from one that was cleared, since an
  // untouched session has an empty command.
  snprintf(m_windows.State().startParams.gameCommand, sizeof m_windows.State().startParams.gameCommand, "kept 1");
  snprintf(m_windows.State().startParams.platform, sizeof m_windows.State().startParams.platform, "web");
  ASSERT_TRUE(Load("not_a_string.html"));
  // NewUser(1) does nothing; IntoGame(5) starts the download with the command it had.
  EXPECT_EQ(m_actions.Calls(), (Calls{"step pid=web game=", "progress-view", "start-download"}));
  EXPECT_STREQ(m_windows.State().startParams.gameCommand, "kept 1");
}

TEST_F(LoginPageTest, HostedModeOrNoBrowserWindowLimitTheCalls) {
  struct Case {
    const char* name;
    LaunchMode mode;
    bool browserWindowKnown;
    const char* page;
    Calls calls;
  } cases[] = {
      {"hosted", LaunchMode::Hosted, true, "hall_start.html", {}},
      {"hosted", LaunchMode::Hosted, true, "login_fail.html", {}},
      // NewUser needs only the standalone mode; IntoGame and LoginFail the browser window
      {"no window", LaunchMode::Standalone, false, "hall_start.html",
       {"reporting on", "event LaunchPulldock"}},
      {"no window", LaunchMode::Standalone, false, "login_fail.html", {}},
  };
  for (const Case& c : cases) {
    pagetest::RecordingActions actions(m_windows.State());
    // The cases share one session, so each round sets both the mode and the window; nothing
    // carries over from the case before.
    m_windows.State().launchMode = c.mode;
    m_windows.State().browserWindow = c.browserWindowKnown ? m_windows.Browser() : nullptr;
    std::string url = PageUrl(c.page);
    // The host gets the real browser window even when the session knows none. The page therefore
    // loads in each case, and only its calls are limited.
    auto host = launcher::CreateLoginPageHost(m_windows.State(), m_windows.Browser(), url.c_str(), actions);
    int before = m_record.Count("complete " + url);
    ASSERT_TRUE(pagetest::PumpUntil([&] { return m_record.Count("complete " + url) > before; },
                                    kLoadTimeoutMs));
    EXPECT_EQ(actions.Calls(), c.calls) << c.name << " " << c.page;
    EXPECT_FALSE(m_windows.State().intoGameCalled) << c.name << " " << c.page;
    EXPECT_STREQ(m_windows.State().startParams.gameCommand, "") << c.name << " " << c.page;
  }
}

// The refusals the login page host wrote to pivotal.log since `from` lines.
std::vector<std::string> RefusalsSince(size_t from) {
  std::vector<std::string> refusals;
  std::vector<std::string> lines;
  std::string text = testbed::ReadWholeFile("pivotal.log");
  // A last line without a line break is kept, and a final line break adds no empty line: "a\nb"
  // and "a\nb\n" both give two lines.
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  // Skips the lines counted before the case began; a start beyond the end gives an empty list.
  for (size_t i = from; i < lines.size(); ++i) {
    if (lines[i].find("refused: calling page") != std::string::npos) {
      std::string line = lines[i];
      // The split leaves the carriage return on the line, and the expected texts have none.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      refusals.push_back(line);
    }
  }
  return refusals;
}

size_t PivotalLineCount() {
  std::string text = testbed::ReadWholeFile("pivotal.log");
  size_t count = 0;
  // Counts finished lines, which is also the index of the next one: after "a\nb\n" the result is
  // 2, and lines[2] is the first new line.
  for (char c : text) count += c == '\n';
  return count;
}

// Only documents of the login page's own origin may call, and only inside a top page
// of that origin. The same nginx serves 127.0.0.1 (the login page's origin) and
// 127.0.0.2 (another site); /other-origin/NAME redirects to NAME on 127.0.0.2.
TEST_F(LoginPageTest, OnlyTheLoginPagesOwnOriginMayCall) {
  const std::string own = PageUrl("");  // "http://127.0.0.1:PORT/"
  const std::string ownOrigin = own.substr(0, own.size() - 1);
  std::string other = own;
  other.replace(other.find("127.0.0.1"), 9, "127.0.0.2");
  const std::string otherOrigin = other.substr(0, other.size() - 1);
  // Builds the complete log line. The caller is the document whose script made the call, the top
  // is the outermost page, and the origin allowed to call is the login page's own in each case.
  auto refusal = [&](const char* method, const std::string& caller, const std::string& top) {
    return "=>[error]: external." + std::string(method) + " refused: calling page [" + caller +
           "] in top page [" + top + "], only [" + ownOrigin + "] may call!";
  };
  struct Case {
    const char* what;
    std::string address;   // what the host is told to show
    std::string document;  // the top document it ends up with
    Calls calls;           // what the allowed documents made the launcher do
    std::vector<std::string> refusals;
    std::vector<std::string> recorded;  // stand-in lines that show the path taken
  } cases[] = {
      {"a frame of another site beside a frame of the page's own site", own + "frames.html",
       own + "frames.html",
       {"reporting off", "reporting on", "event LaunchPulldock"},
       {refusal("IntoGame", otherOrigin, ownOrigin), refusal("NewUser", otherOrigin, ownOrigin),
        refusal("LoginFail", otherOrigin, ownOrigin)},
       {"frame " + other + "frame_calls.html", "frame " + own + "own_frame.html"}},
      {"a redirect to another site", own + "other-origin/hall_start.html", other + "hall_start.html",
       {},
       {refusal("NewUser", otherOrigin, otherOrigin)},
       {"redirect " + other + "hall_start.html"}},
      {"the page's own site framed by another site", own + "other-origin/foreign_top.html",
       other + "foreign_top.html",
       {},
       {refusal("IntoGame", otherOrigin, otherOrigin), refusal("NewUser", ownOrigin, otherOrigin)},
       {"redirect " + other + "foreign_top.html", "frame " + own + "own_frame.html"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pagetest::RecordingActions actions(m_windows.State());
    // Both marks are taken before the host exists, so nothing this case logs or loads can be
    // counted as old.
    size_t logged = PivotalLineCount();
    int before = m_record.Count("complete " + c.document);
    m_host = launcher::CreateLoginPageHost(m_windows.State(), m_windows.Browser(), c.address.c_str(), actions);
    // Waits for the document the case ends up with: after a redirect the completed line names the
    // other site, not the address the host was given.
    ASSERT_TRUE(pagetest::PumpUntil([&] { return m_record.Count("complete " + c.document) > before; },
                                    kLoadTimeoutMs));
    for (const std::string& line : c.recorded) EXPECT_TRUE(m_record.Has(line)) << line;
    EXPECT_EQ(actions.Calls(), c.calls);
    // Order and number must match. The redirected hall page lists only NewUser, although it also
    // calls IntoGame when allowed: the refused call fails and its script goes no further.
    EXPECT_EQ(RefusalsSince(logged), c.refusals);
    // A refused call fails in the calling script, as any failed call does.
    int errors = 0;
    // The record runs on through the cases, so this total includes errors from earlier ones; the
    // check is therefore a lower bound.
    for (const std::string& line : m_record.Lines()) errors += line.rfind("script-error ", 0) == 0;
    EXPECT_GE(errors, static_cast<int>(c.refusals.size()));
    EXPECT_FALSE(m_windows.State().intoGameCalled);
    EXPECT_STREQ(m_windows.State().startParams.gameCommand, "");
    EXPECT_STREQ(m_windows.State().startParams.platform, "");
    EXPECT_STREQ(m_windows.State().startParams.accountName, "");
    EXPECT_FALSE(m_windows.CloseRequested());
    // The host is a fixture member but was given this round's actions, so it has to go before they
    // leave scope.
    m_host.reset();
  }
}

}  // namespace
}  // namespace launcher
