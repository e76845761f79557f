/*
 * Pins down how a start command line becomes StartParams and what is then derived from it. The
 * launch mode and the text together give a CommandForm, which decides which keys or tokens are
 * read. Later steps take the window handle, the ini section and path and the login address from
 * the line or from the filled fields. Tests that parse begin with Fresh(), because rows expect
 * fields their line does not name to be empty. The long inputs also fix the field sizes: a text
 * that does not fit is cut, not refused.
 */
#include "launcher/core/start_params.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>


namespace launcher {
namespace {

// The reset comes first so that a row can expect "" or 0 in a field its command line does not
// name, such as webId in the channel form.
StartParams Fresh() {
  StartParams params;
  ResetStartParams(params);
  return params;
}

// Of the values tried, only 0 (SW_HIDE) gives Hosted; the visible show commands 1, 5 and 10 give
// Standalone.
TEST(LaunchModeTest, HiddenStartMeansHosted) {
  EXPECT_EQ(LaunchModeFromShowCommand(0), LaunchMode::Hosted);
  for (int show : {1, 5, 10}) EXPECT_EQ(LaunchModeFromShowCommand(show), LaunchMode::Standalone);
}

// The mode is part of the input because the same text can have a different form in each mode.
struct FormCase {
  LaunchMode mode;
  const char* text;
  CommandForm form;
};

// Adds nothing of its own: it hands one FormCase to the TEST_P body, which runs once per row of
// the instantiation below.
class CommandFormTest : public ::testing::TestWithParam<FormCase> {};

// The order matters where a text fits more than one form: with ModelID present, ID and Key no
// longer make it Hall, and the exact shortcut text is recognised in both modes.
TEST_P(CommandFormTest, PicksTheFormInOrder) {
  EXPECT_EQ(ClassifyCommandLine(GetParam().mode, GetParam().text), GetParam().form);
}

// StandaloneParseTest and LoginQueryTest classify with this mode too, not just the table below.
constexpr LaunchMode kStandalone = LaunchMode::Standalone;
constexpr LaunchMode kHosted = LaunchMode::Hosted;

// The presence of a key decides, not its value: an empty ModelID= still gives Qzone. ID without
// Key falls through to Channel, as do empty and null text. In hosted mode a '#' counts only as the
// first character, so "w #1" is HostedPlain.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandFormTest,
    ::testing::Values(
        FormCase{kStandalone, "-QQGameShortCut", CommandForm::HallShortcut},
        FormCase{kHosted, "-QQGameShortCut", CommandForm::HallShortcut},
        FormCase{kStandalone, "-QQGameShortCut x", CommandForm::Channel},  // anything added
        FormCase{kHosted, "-QQGameShortCut 12", CommandForm::HostedPlain},
        FormCase{kStandalone, "-qqgameshortcut", CommandForm::Channel},    // case-sensitive
        FormCase{kStandalone, "ID=a Key=b ModelID=", CommandForm::Qzone},  // ModelID wins
        FormCase{kStandalone, "ID=a Key=b", CommandForm::Hall},
        FormCase{kStandalone, "ID=a", CommandForm::Channel},
        FormCase{kStandalone, "", CommandForm::Channel},
        FormCase{kStandalone, nullptr, CommandForm::Channel},
        FormCase{kHosted, "#w 1 a 0 p=1 5", CommandForm::HostedHash},
        FormCase{kHosted, "w #1", CommandForm::HostedPlain}));

// valid is the return value of the parse. The other fields are compared even when it is false, so
// a row also fixes what a refused line leaves behind.
struct StandaloneCase {
  const char* text;
  bool valid;
  const char* platform;
  const char* gameName;
  const char* openId;
  const char* openKey;
  const char* webId;
  const char* extra;  // pfKey for Qzone, procPara for Hall, vdChannel for Channel
};

class StandaloneParseTest : public ::testing::TestWithParam<StandaloneCase> {};

// The form is computed, not given in the row, so a change in ClassifyCommandLine can also fail
// these cases.
TEST_P(StandaloneParseTest, FillsAndValidates) {
  const StandaloneCase& c = GetParam();
  StartParams params = Fresh();
  CommandForm form = ClassifyCommandLine(kStandalone, c.text);
  EXPECT_EQ(ParseStandaloneCommand(form, c.text, params), c.valid);
  EXPECT_STREQ(params.platform, c.platform);
  EXPECT_STREQ(params.gameName, c.gameName);
  EXPECT_STREQ(params.openId, c.openId);
  EXPECT_STREQ(params.openKey, c.openKey);
  EXPECT_STREQ(params.webId, c.webId);
  // Each form has one field of its own, so the row carries a single extra value and the form picks
  // the field to compare it with.
  const char* extra = form == CommandForm::Qzone  ? params.pfKey
                      : form == CommandForm::Hall ? params.procPara
                                                  : params.vdChannel;
  EXPECT_STREQ(extra, c.extra);
}

// Qzone and Hall rows get constant platform and game names, while Channel reads them from pid and
// game. A value ends at a delimiter: "ID=,Key=k" leaves openId empty and fails, and "pid=abc.def"
// stores "abc". In the second row XPID=7 is passed over and webId becomes "8". Both Hall rows
// expect webId "0" although no PID is given.
INSTANTIATE_TEST_SUITE_P(
    Cases, StandaloneParseTest,
    ::testing::Values(
        StandaloneCase{"ID=o1 Key=k1 pfkey=p1 ModelID=m1 PID=w1", true, "zrk-qzone", "kvrq",
                       "o1", "k1", "w1", "p1"},
        StandaloneCase{"ID=o1 Key=k1 ModelID=m1 XPID=7 PID=8", false, "zrk-qzone", "kvrq",
                       "o1", "k1", "8", ""},  // pfkey missing; PID after a delimiter only
        StandaloneCase{"ID=o Key=k PROCPARA=pp", true, "qqgame", "kvrq", "o", "k", "0", "pp"},
        StandaloneCase{"ID=,Key=k", false, "qqgame", "kvrq", "", "k", "0", ""},
        StandaloneCase{"pid=abc.def game=kvrq vdchannel=c1", true, "abc", "kvrq", "", "", "",
                       "c1"},
        StandaloneCase{"pid=x", false, "x", "", "", "", "", ""},
        StandaloneCase{"", false, "", "", "", "", "", ""}));

// TEST derives from ::testing::Test, not from the fixture of the same name, so this runs once
// without a row. Overlong values do not fail the parse: 100 characters of ID leave 63 and 300 of
// PROCPARA leave 127, and the keys behind the long ID are still found.
TEST(StandaloneParseTest, CutsValuesToTheirFields) {
  StartParams params = Fresh();
  std::string id(100, 'i');
  std::string text = "ID=" + id + " Key=k PROCPARA=" + std::string(300, 'p');
  ASSERT_TRUE(ParseStandaloneCommand(CommandForm::Hall, text.c_str(), params));
  EXPECT_EQ(std::string(params.openId), id.substr(0, 63));
  EXPECT_EQ(std::string(params.procPara), std::string(127, 'p'));
}

// gameCommand is put together from the parsed tokens and is not a copy of the line: the window
// handle at the end is left out.
struct HostedCase {
  const char* text;
  const char* gameCommand;
  const char* platform;
  const char* gameName;
  const char* sessionId;
  const char* accountName;
  int testEnv;
};

class HostedParseTest : public ::testing::TestWithParam<HostedCase> {};

// No form is passed in, so ParseHostedCommand has to tell a '#' line from a plain one by the text
// itself.
TEST_P(HostedParseTest, ReadsTokensAndKeys) {
  const HostedCase& c = GetParam();
  StartParams params = Fresh();
  ParseHostedCommand(c.text, params);
  EXPECT_STREQ(params.gameCommand, c.gameCommand);
  EXPECT_STREQ(params.platform, c.platform);
  EXPECT_STREQ(params.gameName, c.gameName);
  EXPECT_STREQ(params.sessionId, c.sessionId);
  EXPECT_STREQ(params.accountName, c.accountName);
  EXPECT_EQ(params.testEnv, c.testEnv);
  EXPECT_EQ(params.hostWindow, 0) << "the handle is taken from the whole line, not here";
}

// A plain line gives a word and a number, so "A 8000 sid=s1 99 pid=p game=g" keeps "A 8000". A '#'
// line gives five tokens: word, number, account, test environment and parameter text. A number
// that cannot be read becomes 0: "A x y -5" yields "A 0", and an empty line yields " 0", an empty
// word before the space.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostedParseTest,
    ::testing::Values(
        HostedCase{"A 8000 pid=qzone,game=kvrq 4242", "A 8000", "qzone", "kvrq", "", "", 0},
        // keys of the plain form come from the whole line
        HostedCase{"A 8000 sid=s1 99 pid=p game=g", "A 8000", "p", "g", "s1", "", 0},
        HostedCase{"#w 8000 acc 1 pid=p,sid=s,game=g 777", "#w 8000 acc 1 pid=p,sid=s,game=g",
                   "p", "g", "s", "acc", 1},
        // in the '#' form keys outside the parameter text are not read
        HostedCase{"#w 1 acc 0 sid=s 5 pid=x", "#w 1 acc 0 sid=s", "", "", "s", "acc", 0},
        HostedCase{"", " 0", "", "", "", "", 0},
        HostedCase{"A x y -5", "A 0", "", "", "", "", 0}));

// Each token is cut on its own, and the rest of an overlong one is skipped. If it spilled over,
// the 2 behind the 40-character account would not arrive as testEnv.
TEST(HostedParseTest, CutsLongTokensWithoutShiftingTheOthers) {
  StartParams params = Fresh();
  std::string word(200, 'w');
  std::string parameterText = "pid=p,game=g," + std::string(300, 'x');
  std::string text = "#" + word + " 7 " + std::string(40, 'a') + " 2 " + parameterText + " 31";
  ParseHostedCommand(text.c_str(), params);
  EXPECT_EQ(params.testEnv, 2);
  EXPECT_EQ(std::string(params.accountName), std::string(31, 'a'));
  // The '#' counts toward the 127 characters kept of the first token, hence 126 of the w's. The
  // parameter text has 13 + 300 characters and keeps 255. The final 31 is the window handle and
  // does not appear.
  std::string expected = "#" + word.substr(0, 126) + " 7 " + std::string(31, 'a') + " 2 " +
                         parameterText.substr(0, 255);
  EXPECT_EQ(std::string(params.gameCommand), expected);
  EXPECT_STREQ(params.platform, "p");
}

// The plugin window is the last token of the whole line, whatever the form and length.
TEST(HostWindowTest, IsTheLastTokenOfTheWholeLine) {
  // text is a std::string because the long rows are built at run time. The last one has 513
  // characters: cut to 511 it would end in "10511", which still looks like a handle, so the number
  // must come from the uncut line.
  struct Case {
    std::string text;
    // Signed, so unsigned handles from 2147483648 upward come out negative.
    int32_t window;
  } cases[] = {
      {"A 8000 pid=qzone,game=kvrq 4242", 4242},
      {"#w 8000 acc 1 pid=p,sid=s,game=g 777", 777},
      {"A 8000 sid=s1 99 pid=p game=g", 0},  // no number last: no handle, not token 4
      {"#w 1 acc 0 sid=s 5 pid=x", 0},
      {"A 8000 pid=x 0", 0},
      {"u1 -5", -5},
      {"u1 4294967295", -1},  // an unsigned 32-bit handle wraps as on the wire
      {"u1 -2147483648", INT32_MIN},
      {"u1\t4242\t", 4242},  // tabs separate tokens too
      {"u1 4242  ", 4242},    // trailing blanks
      {"u1 42x", 0},          // not wholly a number: never a partial handle
      {"u1 4294967296", 0},   // beyond 32 bits
      {"u1 -", 0},
      {"", 0},
      // Longer than the 512-byte field: the handle at the end still counts whole.
      {"A 1 pid=q,game=k," + std::string(600, 'x') + " 1051122", 1051122},
      {std::string(505, 'c') + " 1051122", 1051122},
  };
  for (const Case& c : cases) EXPECT_EQ(HostWindowFromCommandLine(c.text.c_str()), c.window) << c.text;
  // Null gives 0, the same result as a line that ends in no handle.
  EXPECT_EQ(HostWindowFromCommandLine(nullptr), 0);
}

// UnsafeFolderValue names the offending key, or returns null if there is none. It has to look at
// the raw line, because the parsed fields no longer show the fault: "pid=abc.def" is stored as a
// harmless-looking "abc".
TEST(FolderValueTest, OnlyLettersDigitsUnderscoreAndHyphen) {
  using F = CommandForm;
  struct Case {
    CommandForm form;
    const char* text;
    const char* fault;
  } cases[] = {
      {F::HostedPlain, "A 8000 pid=qzone,game=kvrq 4242", nullptr},
      {F::HostedPlain, "A 8000 pid=zrk-qzone,game=kv_rq2 4242", nullptr},
      {F::HostedPlain, "A 8000 pid=,game=kvrq 4242", nullptr},  // empty: EmptyFolderValue
      {F::HostedPlain, "A 8000 sid=1 4242", nullptr},
      {F::HostedPlain, "A 8000 pid=..\\x,game=kvrq 4242", "pid"},  // scanned as empty
      {F::HostedPlain, "A 8000 pid=abc.def,game=kvrq 4242", "pid"},
      {F::HostedPlain, "A 8000 pid=qzone,game=a/b 4242", "game"},
      {F::HostedPlain, "A 8000 pid=qzone,game=C: 4242", "game"},
      {F::HostedPlain, "A 8000 pid=qzone],game=kvrq 4242", "pid"},
      {F::HostedPlain, "A 8000 pid=\xd6\xd0,game=kvrq 4242", "pid"},  // code page 936
      {F::HostedPlain, "A 8000 pid=q,game=%2e%2e 4242", "game"},
      {F::HostedPlain, "A 8000 xpid=../x,pid=q,game=k 4242", nullptr},  // not the key
      {F::HostedPlain, "A 8000 pid= ..x,game=k 4242", "pid"},  // blanks after '=' skipped
      {F::HostedHash, "#w 1 acc 0 pid=q,game=k 4242", nullptr},
      {F::HostedHash, "#w 1 acc 0 pid=q,game=..\\k 4242", "game"},
      {F::HostedHash, "#w 1 acc 0 pid=q,game=k pid=../x", nullptr},  // outside the parameter text
      {F::Channel, "pid=web game=kvrq vdchannel=a.b/c", nullptr},
      {F::Channel, "pid=web game=kv.rq", "game"},
      {F::Qzone, "ID=o Key=k pfkey=p ModelID=m PID=../w", nullptr},  // constant names
      {F::Hall, "ID=o Key=k pid=../x", nullptr},
  };
  // EXPECT_STREQ takes two null pointers as equal and null as different from any text, ""
  // included, so a nullptr row demands that no key is named.
  for (const Case& c : cases) EXPECT_STREQ(UnsafeFolderValue(c.form, c.text), c.fault) << c.text;
  // A null line holds no value and so no unsafe one; EmptyFolderValue names pid for the same
  // input.
  EXPECT_STREQ(UnsafeFolderValue(CommandForm::HostedPlain, nullptr), nullptr);
}

// An empty or missing pid or game of a hosted start would read the section "Default"
// and make the program folder's parent the data folder.
TEST(FolderValueTest, HostedFormsNeedBothValues) {
  using F = CommandForm;
  // missing is the first key without a value, with pid tested before game: "A 8000 sid=1 4242"
  // lacks both and gives "pid".
  struct Case {
    CommandForm form;
    const char* text;
    const char* missing;
  } cases[] = {
      {F::HostedPlain, "A 8000 pid=qzone,game=kvrq 4242", nullptr},
      {F::HostedPlain, "x 1 game=,pid=launcher 4242", "game"},
      {F::HostedPlain, "x 1 pid=,game=kvrq 4242", "pid"},
      {F::HostedPlain, "A 8000 sid=1 4242", "pid"},
      {F::HostedPlain, "A 8000 pid=qzone 4242", "game"},
      {F::HostedPlain, "A 8000 pid= ,game=kvrq 4242", "pid"},  // blanks after '=' skipped
      {F::HostedPlain, "A 8000 xpid=q,game=kvrq 4242", "pid"},  // not the key
      {F::HostedHash, "#w 1 acc 0 pid=q,game=k 4242", nullptr},
      {F::HostedHash, "#w 1 acc 0 game=,pid=launcher 4242", "game"},
      // only the parameter text is read: values elsewhere do not count
      {F::HostedHash, "#w 1 pid=q,game=k 0 sid=1 4242", "pid"},
      {F::HostedHash, "#w 1 acc 0 pid=q 4242 game=k", "game"},
      // the standalone channel form requires both through its parse; others are constant
      {F::Channel, "pid=web", nullptr},
      {F::Qzone, "ID=o Key=k pfkey=p ModelID=m", nullptr},
  };
  for (const Case& c : cases) EXPECT_STREQ(EmptyFolderValue(c.form, c.text), c.missing) << c.text;
  EXPECT_STREQ(EmptyFolderValue(CommandForm::HostedPlain, nullptr), "pid");
}

// Judges a bare value, and here the empty string and null fail, whereas UnsafeFolderValue finds no
// fault in "pid=".
TEST(FolderValueTest, IsFolderValue) {
  for (const char* good : {"web", "zrk-qzone", "kv_rq2", "Launcher"}) EXPECT_TRUE(IsFolderValue(good)) << good;
  // The last entry consists of bytes above 0x7F, which count as neither letters nor digits.
  for (const char* bad : {"", "a.b", "..", "a\\b", "a/b", "C:", "a b", "\xd6\xd0"})
    EXPECT_FALSE(IsFolderValue(bad)) << bad;
  EXPECT_FALSE(IsFolderValue(nullptr));
}

// CopyPlatformToWebId reads the platform field, so the parse has to run before it.
TEST(HostedParseTest, WebIdIsThePlatformCut) {
  StartParams params = Fresh();
  ParseHostedCommand("A 1 pid=qzone 9", params);
  CopyPlatformToWebId(params);
  EXPECT_STREQ(params.webId, "qzone");
}

// The names are written straight into the fields so that each can be empty on its own. One empty
// name is enough for "Default"; otherwise an underscore joins the two.
TEST(ServerIniSectionTest, NeedsBothNames) {
  struct Case {
    const char* platform;
    const char* gameName;
    const char* section;
  } cases[] = {{"qzone", "kvrq", "qzone_kvrq"}, {"", "kvrq", "Default"}, {"qzone", "", "Default"},
               {"", "", "Default"}};
  for (const Case& c : cases) {
    StartParams params = Fresh();
    snprintf(params.platform, sizeof params.platform, "%s", c.platform);
    snprintf(params.gameName, sizeof params.gameName, "%s", c.gameName);
    char section[80];
    ServerIniSection(params, section, sizeof section);
    EXPECT_STREQ(section, c.section) << c.platform << "/" << c.gameName;
  }
}

// usesModelId is the return value of AppendLoginQuery, true in the rows where ModelID has a value.
struct QueryCase {
  const char* commandLine;
  const char* vdHost;
  const char* pf;  // looked up in config.ini ("" = no entry)
  const char* url;
  bool usesModelId;
};

class LoginQueryTest : public ::testing::TestWithParam<QueryCase> {};

// The order counts: the parse fills the keys, pf is settled next, and the query is built last from
// all of them.
TEST_P(LoginQueryTest, BuildsTheAddress) {
  const QueryCase& c = GetParam();
  StartParams params = Fresh();
  CommandForm form = ClassifyCommandLine(kStandalone, c.commandLine);
  ParseStandaloneCommand(form, c.commandLine, params);
  // An empty pf stands for a failed lookup, and ApplyPfFallback turns it into "qzone"; a value
  // that was found, such as "pfw", stays.
  if (form == CommandForm::Qzone) {
    snprintf(params.pf, sizeof params.pf, "%s", c.pf);
    ApplyPfFallback(params);
  }
  // loginPageUrl is both input and output: it holds the bare address first, and the query is
  // appended in place.
  snprintf(params.loginPageUrl, sizeof params.loginPageUrl, "%s", c.vdHost);
  EXPECT_EQ(AppendLoginQuery(params), c.usesModelId);
  EXPECT_STREQ(params.loginPageUrl, c.url);
}

// The value of ModelID picks the query, not the form: "ModelID=" is classified as Qzone but gets
// pf=qqgame and webid=0. vdchannel is joined with '?', or with '&' if the address already has a
// '?'; without it the address stays as it is.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoginQueryTest,
    ::testing::Values(
        QueryCase{"ID=o Key=k pfkey=p ModelID=m PID=w", "http://h/l", "",
                  "http://h/l?openid=o&openkey=k&pfkey=p&pf=qzone&webid=w", true},
        QueryCase{"ID=o Key=k pfkey=p ModelID=m PID=w", "http://h/l", "pfw",
                  "http://h/l?openid=o&openkey=k&pfkey=p&pf=pfw&webid=w", true},
        QueryCase{"ID=o Key=k pfkey=p ModelID=m", "http://h/l", "",
                  "http://h/l?openid=o&openkey=k&pfkey=p&pf=qzone", true},  // no PID: no webid
        // ModelID present but empty: the hall query
        QueryCase{"ID=o Key=k pfkey=p ModelID=", "http://h/l", "",
                  "http://h/l?openid=o&openkey=k&pf=qqgame&webid=0", false},
        QueryCase{"ID=o Key=k", "http://h/l", "", "http://h/l?openid=o&openkey=k&pf=qqgame&webid=0",
                  false},
        QueryCase{"pid=p game=g vdchannel=c1", "http://h/l", "", "http://h/l?c1", false},
        QueryCase{"pid=p game=g vdchannel=c1", "http://h/l?a=1", "", "http://h/l?a=1&c1", false},
        QueryCase{"pid=p game=g", "http://h/l", "", "http://h/l", false}));

// 500 characters of host leave room for 11 more, so the address ends in "?openid=o&o". The
// expected text can omit webid because that part lies beyond the cut.
TEST(LoginQueryTest, AddressIsCutToItsField) {
  StartParams params = Fresh();
  ParseStandaloneCommand(CommandForm::Hall, "ID=o Key=k", params);
  std::string host(500, 'h');
  snprintf(params.loginPageUrl, sizeof params.loginPageUrl, "%s", host.c_str());
  AppendLoginQuery(params);
  EXPECT_EQ(std::string(params.loginPageUrl), (host + "?openid=o&openkey=k&pf=qqgame").substr(0, 511));
}

// When the program name is not found, the whole path is left in folder and only the false result
// tells. BuildServerIniPath does not check: it appends "\server.ini" to whatever it is given.
TEST(ProgramFolderTest, CutsBeforeTheProgramName) {
  struct Case {
    const char* path;
    bool found;
    const char* folder;
    const char* serverIni;
  } cases[] = {
      {"Z:\\tmp\\inst\\Pulldock.exe", true, "Z:\\tmp\\inst", "Z:\\tmp\\inst\\server.ini"},
      {"C:\\Pulldock.exe", true, "C:", "C:\\server.ini"},
      {"Z:\\tmp\\a b\\Pulldock.exe", true, "Z:\\tmp\\a b", "Z:\\tmp\\a b\\server.ini"},
      {"Z:\\tmp\\Updater.exe", false, "Z:\\tmp\\Updater.exe", "Z:\\tmp\\Updater.exe\\server.ini"},
      {"Z:\\tmp\\pulldock.exe", false, "Z:\\tmp\\pulldock.exe",
       "Z:\\tmp\\pulldock.exe\\server.ini"},  // the name is case-sensitive
  };
  for (const Case& c : cases) {
    char folder[512];
    EXPECT_EQ(CutProgramFolder(c.path, folder, sizeof folder), c.found) << c.path;
    EXPECT_STREQ(folder, c.folder);
    StartParams params = Fresh();
    BuildServerIniPath(folder, params);
    EXPECT_STREQ(params.serverIniPath, c.serverIni);
  }
}

}  // namespace
}  // namespace launcher
