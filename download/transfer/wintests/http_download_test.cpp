// Transfers against the fault server (faults a web server does not make) and a
// real nginx (plain files, a redirect, packed files), checked through the record,
// the notifications, the stored files, the pivotal log and WM_HOST_NET_ERROR.
#include "download/transfer/http_download.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "download/config/protected_files.h"
#include "download/manifest/sha256.h"
#include "common/fixed_text.h"
#include "common/host_messages.h"
#include "download/catalog/section_list_file.h"
#include "common/win_socket.h"
#include "download/transfer/file_store.h"
#include "download/transfer/request_path.h"
#include "download/config/net_error.h"
#include "download/transfer/wintests/transfer_fixture.h"
#include "testbed/testkit/file_text.h"

namespace vmr {
namespace {

using namespace xfer_test;

const char kOkBody[] = "hello from the fault server\n";

// Records every notification; can refuse one kind.
struct Listener {
  std::vector<HttpDownloadNotify> seen;
  std::vector<std::string> localNames;
  uint32_t refuseKind = 0;

  static int Callback(void* context, HttpDownloadNotify* notify) {
    auto* self = static_cast<Listener*>(context);
    self->seen.push_back(*notify);
    self->localNames.push_back(notify->localName ? notify->localName : "");
    return notify->kind == self->refuseKind ? 0 : 1;
  }
  int Count(uint32_t kind) const {
    int count = 0;
    for (const auto& n : seen) count += (n.kind == kind);
    return count;
  }
  const HttpDownloadNotify* Last(uint32_t kind) const {
    for (auto it = seen.rbegin(); it != seen.rend(); ++it) {
      if (it->kind == kind) return &*it;
    }
    return nullptr;
  }
};

HttpDownloadInfo MakeRecord(const std::string& url, const std::string& localPath, Listener* listener) {
  HttpDownloadInfo info{};
  common::CopyText(info.url, url.c_str());
  common::CopyText(info.localPath, localPath.c_str());
  info.localPathCapacity = sizeof info.localPath;
  info.requestTick = GetTickCount();
  info.fileType = 5;
  info.netErrorHook = &PostNetErrorToMainWindow;
  if (listener != nullptr) {
    info.flags = HTTPDF_FLAG_NOTIFY;
    info.callback = &Listener::Callback;
    info.callbackContext = listener;
  }
  return info;
}

// Runs one transfer the way a pool worker does: Init, Execute, destroy.
bool RunTransfer(HttpDownloadInfo* info, uint32_t threadId = 77) {
  HttpDownload transfer;
  if (!transfer.Init(info)) return false;
  return transfer.Execute(threadId);
}

// A request as it must go on the wire to the fault server.
std::string Wire(const std::string& path, const char* connection) {
  return "GET " + path + " HTTP/1.0\r\n"
         "Host: 127.0.0.1:" + std::to_string(FaultPort()) + "\r\n"
         "Accept: */*\r\n"
         "User-Agent: GeneralDownloadApplication\r\n"
         "Connection: " + connection + "\r\n"
         "\r\n";
}

// What the fault server recorded (its /__request and /__next paths), fetched through a
// transfer of our own; "<none>" when it has nothing (yet).
std::string Recorded(const std::string& what) {
  const std::string folder = NewFolder("rec");
  HttpDownloadInfo info = MakeRecord(FaultUrl(what), folder + "\\r.bin", nullptr);
  info.flags |= HTTPDF_FLAG_MISSING_IS_FINAL;
  if (!RunTransfer(&info, 0)) return "<none>";
  return testbed::ReadWholeFile(folder + "\\r.bin");
}

// The exact bytes of the last request for `path`.
std::string RecordedRequest(const std::string& path) { return Recorded("/__request" + path); }

// What the client sent next on the connection of answer number `answer` for `path`:
// the next request, or "" for the close. Waits a moment for the close to arrive.
std::string NextOnConnection(const std::string& path, int answer) {
  std::string next = "<none>";
  for (int tries = 0; tries < 40 && next == "<none>"; ++tries) {
    if (tries > 0) Sleep(50);
    next = Recorded("/__next" + path + "?" + std::to_string(answer));
  }
  return next;
}

struct FaultCase {
  const char* path;
  bool stored;
  uint32_t error;        // record's error after the transfer
  const char* content;   // stored content when `stored`
  const char* pivotal;   // expected pivotal text (nullptr: none checked)
};

class FaultServerTransfer : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultServerTransfer, EndsInItsDocumentedOutcome) {
  const FaultCase& c = GetParam();
  const std::string folder = NewFolder("fault");
  const std::string target = folder + "\\file.bin";
  Listener listener;
  HttpDownloadInfo info = MakeRecord(FaultUrl(c.path), target, &listener);
  TakeNetErrors();
  const size_t mark = PivotalMark();

  EXPECT_EQ(RunTransfer(&info), c.stored);
  EXPECT_EQ(info.error, c.error);
  const std::string pivotal = PivotalSince(mark);
  if (c.stored) {
    EXPECT_EQ(testbed::ReadWholeFile(target), c.content);
    EXPECT_EQ(info.received, strlen(c.content));
    EXPECT_EQ(listener.Count(HTTPDF_STATUS_COMPLETE), 1);
    EXPECT_EQ(listener.Count(HTTPDF_STATUS_FAILED), 0);
    EXPECT_EQ(TakeNetErrors(), 0);
    EXPECT_EQ(CountOf(pivotal, "    [step-6.3]: download finished:" + FaultUrl(c.path) + "\r\n"), 1);
  } else {
    EXPECT_FALSE(testbed::PathExists(target));
    // One final notification, with the code.
    ASSERT_EQ(listener.Count(HTTPDF_STATUS_FAILED), 1);
    EXPECT_EQ(listener.seen.back().kind, HTTPDF_STATUS_FAILED);
    EXPECT_EQ(listener.seen.back().errorCode, c.error);
    EXPECT_STRNE(listener.seen.back().url, nullptr);
    EXPECT_EQ(listener.Count(HTTPDF_STATUS_COMPLETE), 0);
    EXPECT_EQ(TakeNetErrors(), 1);
    EXPECT_EQ(CountOf(pivotal, "File: " + FaultUrl(c.path) + "\r\n"), 1) << pivotal;
  }
  if (c.pivotal != nullptr) {
    EXPECT_NE(pivotal.find(c.pivotal), std::string::npos) << pivotal;
  }
  // Names are sent percent-encoded (their own rows check the encoded bytes).
  EXPECT_EQ(RecordedRequest(c.path), Wire(EncodeRequestPath(c.path), "close"));
}

const char kDownloadFailed6[] = "=>[error]: game resource file download failed, errorid = [6].";
const char kDownloadFailed2[] = "=>[error]: game resource file download failed, errorid = [2].";

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultServerTransfer,
    ::testing::Values(
        FaultCase{"/ok.txt", true, 0, kOkBody, nullptr},
        FaultCase{"/empty", true, 0, "", nullptr},
        FaultCase{"/nolength", true, 0, "", nullptr},
        // A body without a length runs to the close; header names in any case.
        FaultCase{"/nolength-body", true, 0, "streamed until the close\n", nullptr},
        FaultCase{"/lowercase", true, 0, "lowercase", nullptr},
        // A head that comes in several receives.
        FaultCase{"/split-head", true, 0, "after a head in pieces\n", nullptr},
        FaultCase{"/split-head-redirect", true, 0, kOkBody, nullptr},
        FaultCase{"/longer", true, 0, "12345", nullptr},
        FaultCase{"/flaky", true, 0, kOkBody, nullptr},
        FaultCase{"/redirect", true, 0, kOkBody, nullptr},
        FaultCase{"/chain/9", true, 0, kOkBody, nullptr},  // 10 redirects: the bound
        // 11 redirects: the first save loop stops at the bound, the next one goes on
        // from the last target it was given.
        FaultCase{"/chain/10", true, 0, kOkBody, nullptr},
        // The name's blank, '#', '%' and high bytes go out as %XX; a redirect's target
        // is the host's own, sent as it came (not encoded twice).
        FaultCase{"/a b#c%d\xb5\xd8.txt", true, 0, "encoded name\n", nullptr},
        FaultCase{"/redirect-encoded", true, 0, "encoded name\n", nullptr},
        FaultCase{"/loop", false, 7, nullptr, nullptr},
        FaultCase{"/noloc", false, 7, nullptr, nullptr},
        FaultCase{"/redirect-relative", false, 2, nullptr, kDownloadFailed2},
        FaultCase{"/redirect-https", false, 2, nullptr, kDownloadFailed2},
        FaultCase{"/close", false, 6, nullptr, kDownloadFailed6},
        FaultCase{"/badhead", false, 6, nullptr, kDownloadFailed6},
        FaultCase{"/nohead-end", false, 6, nullptr, kDownloadFailed6},
        FaultCase{"/huge", false, 6, nullptr, kDownloadFailed6},
        FaultCase{"/overcap", false, 6, nullptr, kDownloadFailed6},
        FaultCase{"/negative", false, 6, nullptr, kDownloadFailed6},
        // Two lengths that disagree leave no way to tell where the body ends; an answer
        // of another protocol is none.
        FaultCase{"/two-lengths", false, 6, nullptr, kDownloadFailed6},
        FaultCase{"/not-http1", false, 6, nullptr, kDownloadFailed6},
        FaultCase{"/early", false, 6, nullptr, "=>[error]: received file error when save file!\r\n"},
        FaultCase{"/203", false, 7, nullptr, nullptr},
        FaultCase{"/206", false, 7, nullptr, nullptr},
        FaultCase{"/404", false, 7, nullptr, nullptr},
        FaultCase{"/500", false, 7, nullptr, nullptr},
        FaultCase{"/503", false, 7, nullptr, nullptr}),
    [](const ::testing::TestParamInfo<FaultCase>& info) {
      std::string name;
      for (const char* p = info.param.path; *p; ++p) name += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

int Hits(const std::string& path) {
  // The fault server counts requests per path; ask it through a transfer of our own.
  const std::string folder = NewFolder("hits");
  HttpDownloadInfo info = MakeRecord(FaultUrl("/__hits" + path), folder + "\\n.txt", nullptr);
  if (!RunTransfer(&info, 0)) return -1;
  return atoi(testbed::ReadWholeFile(folder + "\\n.txt").c_str());
}

TEST(HttpDownloadRetries, StatusFailureRunsFiveSaveLoopsAndEarlyCloseRetriesToo) {
  HttpDownloadInfo notFound = MakeRecord(FaultUrl("/404"), NewFolder("r") + "\\x", nullptr);
  const int before404 = Hits("/404");
  EXPECT_FALSE(RunTransfer(&notFound));
  EXPECT_EQ(Hits("/404") - before404, 5);  // one good attempt per save loop

  const int beforeClose = Hits("/close");
  HttpDownloadInfo closed = MakeRecord(FaultUrl("/close"), NewFolder("r") + "\\x", nullptr);
  EXPECT_FALSE(RunTransfer(&closed));
  EXPECT_EQ(Hits("/close") - beforeClose, 5);  // five attempts, then the save loop gives up

  const int beforeLoop = Hits("/loop");
  HttpDownloadInfo loop = MakeRecord(FaultUrl("/loop"), NewFolder("r") + "\\x", nullptr);
  EXPECT_FALSE(RunTransfer(&loop));
  EXPECT_EQ(Hits("/loop") - beforeLoop, 5 * 11);  // 1 + 10 redirects in each save loop
  TakeNetErrors();
}

// A loopback port that was free a moment ago: a connection to it is refused.
uint16_t FreedLoopbackPort() {
  common::ScopedSocket probe(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof address;
  bind(probe.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(probe.Get(), reinterpret_cast<sockaddr*>(&address), &length);
  probe.Close();
  return ntohs(address.sin_port);
}

TEST(HttpDownloadFaults, UnreachableAndMalformedUrls) {
  const std::string refused = "http://127.0.0.1:" + std::to_string(FreedLoopbackPort()) + "/x";

  struct Case { std::string url; uint32_t error; };
  const Case cases[] = {
      {refused, HTTPDF_ERR_CONNECT},
      {"https://127.0.0.1/x", HTTPDF_ERR_URL},
      {FaultUrl("/"), HTTPDF_ERR_URL},
      {"not a url", HTTPDF_ERR_URL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    Listener listener;
    HttpDownloadInfo info = MakeRecord(c.url, NewFolder("u") + "\\x", &listener);
    const size_t mark = PivotalMark();
    EXPECT_FALSE(RunTransfer(&info));
    EXPECT_EQ(info.error, c.error);
    EXPECT_EQ(TakeNetErrors(), 1);
    const std::string pivotal = PivotalSince(mark);
    EXPECT_EQ(CountOf(pivotal, "errorid = [" + std::to_string(c.error) + "]."), 1) << pivotal;
    EXPECT_EQ(CountOf(pivotal, "File: " + c.url), 1);
  }
}

// The line after "errorid" says what the last attempt met, for the operator to act on.
TEST(HttpDownloadFaults, TheFailureLinesNameTheLastAttemptsStatusOrSocketError) {
  const uint16_t freedPort = FreedLoopbackPort();

  // A status failure has no errorid line: its status line comes before the address.
  struct Case { std::string url; const char* lines; };
  const Case cases[] = {
      {FaultUrl("/404"), "=>[error]: last attempt: HTTP status [404].\r\nFile: "},
      {FaultUrl("/503"), "=>[error]: last attempt: HTTP status [503].\r\nFile: "},
      {FaultUrl("/loop"), "=>[error]: last attempt: HTTP status [3].\r\nFile: "},  // still redirected
      {FaultUrl("/close"), "errorid = [6].\r\n=>[error]: last attempt: socket error [0].\r\nFile: "},
      {FaultUrl("/badhead"), "errorid = [6].\r\n=>[error]: last attempt: socket error [0].\r\nFile: "},
      {"http://127.0.0.1:" + std::to_string(freedPort) + "/x",
       "errorid = [3].\r\n=>[error]: last attempt: socket error [10061].\r\nFile: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    HttpDownloadInfo info = MakeRecord(c.url, NewFolder("l") + "\\x", nullptr);
    const size_t mark = PivotalMark();
    EXPECT_FALSE(RunTransfer(&info));
    const std::string pivotal = PivotalSince(mark);
    EXPECT_EQ(CountOf(pivotal, c.lines), 1) << pivotal;
    EXPECT_EQ(CountOf(pivotal, "last attempt"), 1) << pivotal;
  }
  TakeNetErrors();
}

TEST(HttpDownloadFaults, SilentServerTimesOutEveryAttempt) {
  Listener listener;
  HttpDownloadInfo info = MakeRecord(FaultUrl("/silent"), NewFolder("s") + "\\x", &listener);
  TakeNetErrors();
  EXPECT_FALSE(RunTransfer(&info));
  EXPECT_EQ(info.error, HTTPDF_ERR_RECEIVE);
  EXPECT_EQ(listener.Count(HTTPDF_STATUS_FAILED), 1);
  EXPECT_EQ(TakeNetErrors(), 1);
}

TEST(HttpDownloadInit, RefusesUnusableRecords) {
  HttpDownload transfer;
  EXPECT_FALSE(transfer.Init(nullptr));

  struct Case { const char* url; const char* local; bool notifyWithoutCallback; };
  const Case cases[] = {{"", "C:\\x", false}, {"http://127.0.0.1/x", "", false},
                        {"http://127.0.0.1/x", "C:\\x", true}};
  for (const Case& c : cases) {
    HttpDownloadInfo info = MakeRecord(c.url, c.local, nullptr);
    if (c.notifyWithoutCallback) info.flags = HTTPDF_FLAG_NOTIFY;
    HttpDownload refused;
    EXPECT_FALSE(refused.Init(&info));
    EXPECT_EQ(info.error, HTTPDF_ERR_INVALID);
    const size_t mark = PivotalMark();
    EXPECT_FALSE(refused.Execute(1));
    EXPECT_EQ(PivotalSince(mark), "");
  }
  EXPECT_EQ(TakeNetErrors(), 0);
}

TEST(HttpDownloadNotifications, ProgressAndCompletionCarryTheirFields) {
  const std::string folder = NewFolder("n");
  Listener listener;
  const std::string stored = folder + "\\big.bin";
  HttpDownloadInfo info = MakeRecord(NginxUrl("/res/big.bin"), stored, &listener);
  ASSERT_TRUE(RunTransfer(&info, 4242));
  EXPECT_STREQ(info.localPath, stored.c_str());
  EXPECT_EQ(testbed::ReadWholeFile(stored), testbed::ReadWholeFile(NginxRoot() + "\\res\\big.bin"));
  EXPECT_EQ(info.totalSize, 3u * 1024 * 1024);
  EXPECT_EQ(info.threadId, 4242u);

  uint32_t chunks = 0;
  for (size_t i = 0; i < listener.seen.size(); ++i) {
    const HttpDownloadNotify& n = listener.seen[i];
    EXPECT_EQ(n.fileType, 5u);
    EXPECT_EQ(n.threadId, 4242u);
    if (n.kind != HTTPDF_STATUS_PROGRESS) continue;
    chunks += n.chunkBytes;
    EXPECT_EQ(n.receivedBytes, chunks);
    EXPECT_EQ(n.totalSize, info.totalSize);
    EXPECT_EQ(n.httpStatus, 200u);
    EXPECT_EQ(listener.localNames[i], stored);
  }
  EXPECT_EQ(chunks, info.totalSize);
  ASSERT_EQ(listener.seen.back().kind, HTTPDF_STATUS_COMPLETE);
  EXPECT_EQ(listener.seen.back().contentLength, info.totalSize);
}

TEST(HttpDownloadNotifications, RefusalsBecomeCode9) {
  // A refused progress fails that save loop (all five, then the plain report); a
  // refused completion is reported with code 9 at once. Either way one FAILED follows.
  struct Case { uint32_t refuse; int failedNotes; bool stored; int code9Lines; };
  const Case cases[] = {{HTTPDF_STATUS_PROGRESS, 1, false, 0}, {HTTPDF_STATUS_COMPLETE, 1, true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refuse);
    const std::string target = NewFolder("refuse") + "\\f.txt";
    Listener listener;
    listener.refuseKind = c.refuse;
    HttpDownloadInfo info = MakeRecord(FaultUrl("/ok.txt"), target, &listener);
    const size_t mark = PivotalMark();
    TakeNetErrors();
    EXPECT_FALSE(RunTransfer(&info));
    EXPECT_EQ(info.error, HTTPDF_ERR_ABORTED);
    EXPECT_EQ(listener.Count(HTTPDF_STATUS_FAILED), c.failedNotes);
    EXPECT_EQ(listener.seen.back().errorCode, HTTPDF_ERR_ABORTED);
    EXPECT_EQ(testbed::PathExists(target), c.stored);  // a refused completion comes after storing
    EXPECT_EQ(TakeNetErrors(), 1);
    const std::string pivotal = PivotalSince(mark);
    EXPECT_EQ(CountOf(pivotal, "errorid = [9]."), c.code9Lines) << pivotal;
    EXPECT_EQ(CountOf(pivotal, "File: " + FaultUrl("/ok.txt")), 1) << pivotal;
  }
}

// The local name is the requester's, whole: a folder is refused before any request, and
// nothing of the URL or a redirect target ever names a file.
TEST(HttpDownloadPaths, AFolderIsNoLocalName) {
  const std::string folder = NewFolder("p");
  for (const std::string& local : {folder + "\\", folder + "/"}) {
    HttpDownloadInfo info = MakeRecord(FaultUrl("/ok.txt"), local, nullptr);
    HttpDownload transfer;
    EXPECT_FALSE(transfer.Init(&info)) << local;
    EXPECT_EQ(info.error, HTTPDF_ERR_INVALID);
  }
  HttpDownloadInfo moved = MakeRecord(FaultUrl("/split-head-redirect"), folder + "\\mine.txt", nullptr);
  ASSERT_TRUE(RunTransfer(&moved));
  EXPECT_EQ(std::string(moved.localPath), folder + "\\mine.txt");
  EXPECT_EQ(testbed::ReadWholeFile(folder + "\\mine.txt"), kOkBody);
  EXPECT_FALSE(testbed::PathExists(folder + "\\ok.txt"));
}

TEST(HttpDownloadNginx, PlainFileAndRedirectFromARealServer) {
  const std::string folder = NewFolder("ng");
  const size_t mark = PivotalMark();
  HttpDownloadInfo plain = MakeRecord(NginxUrl("/hello.txt"), folder + "\\sub\\dir\\hello.txt", nullptr);
  ASSERT_TRUE(RunTransfer(&plain, 0));
  EXPECT_EQ(testbed::ReadWholeFile(folder + "\\sub\\dir\\hello.txt"), "hello from nginx\n");
  EXPECT_EQ(PivotalSince(mark), "");  // a synchronous success writes no pivotal line

  // nginx answers /moved with a 301 to the absolute /moved/ URL.
  const std::string trace = folder + "\\moved-download.log";
  HttpDownloadInfo moved = MakeRecord(NginxUrl("/moved"), folder + "\\moved.html", nullptr);
  common::CopyText(moved.tracePath, trace.c_str());
  moved.printLog = 1;
  const bool ok = RunTransfer(&moved, 0);
  ASSERT_TRUE(ok);
  EXPECT_EQ(testbed::ReadWholeFile(folder + "\\moved.html"), "moved here\n");
  const std::string lines = testbed::ReadWholeFile(trace);
  EXPECT_NE(lines.find("reloaction=====> " + NginxUrl("/moved/") + "\r\r\n"), std::string::npos) << lines;
  EXPECT_EQ(lines.find("[0][Elapse="), 0u);
  EXPECT_NE(lines.find("Not Speed Limit!\r\r\n"), std::string::npos);
  EXPECT_NE(lines.find("Parse HttpHeaderInfo, dwHTTPStatusCode = 3!"), std::string::npos);
  EXPECT_NE(lines.find("Request GET /moved/ HTTP/1.0\r\r\nHost: 127.0.0.1:"), std::string::npos);
  EXPECT_NE(lines.find("HttpDownload Complete!\r\r\n"), std::string::npos);
}

TEST(HttpDownloadNginx, NoTraceWhilePrintLogIsOff) {
  const std::string folder = NewFolder("nt");
  HttpDownloadInfo info = MakeRecord(NginxUrl("/hello.txt"), folder + "\\h.txt", nullptr);
  common::CopyText(info.tracePath, (folder + "\\h-download.log").c_str());
  ASSERT_TRUE(RunTransfer(&info, 0));
  EXPECT_FALSE(testbed::PathExists(folder + "\\h-download.log"));
}

void CollectFiles(const std::string& folder, const std::string& prefix, std::vector<std::string>* files) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::string name = found.cFileName;
    if (name == "." || name == "..") continue;
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      CollectFiles(folder + "\\" + name, prefix + name + "\\", files);
    } else {
      files->push_back(prefix + name);
    }
  } while (FindNextFileA(search, &found));
  FindClose(search);
}

std::vector<std::string> FilesBelow(const std::string& folder) {
  std::vector<std::string> files;
  CollectFiles(folder, "", &files);
  std::sort(files.begin(), files.end());
  return files;
}

TEST(HttpDownloadPacked, UnpacksTheRequestedFileBelowTheDataDirectory) {
  const std::string dataDir = NewFolder("pk");
  // Letter case aside, the request names the pack's one file.
  const std::string local = dataDir + "\\PackDir\\ONE.txt";
  HttpDownloadInfo info = MakeRecord(NginxUrl("/res/pack.bin"), local, nullptr);
  info.compressed = 1;
  common::CopyText(info.dataDir, dataDir.c_str());
  ASSERT_TRUE(RunTransfer(&info));
  EXPECT_EQ(testbed::ReadWholeFile(dataDir + "\\packdir\\one.txt"), "0123456789");  // the entry, not the body
  EXPECT_EQ(std::vector<std::string>{"PackDir\\one.txt"}, FilesBelow(dataDir));  // folder made as requested
  EXPECT_FALSE(testbed::PathExists(WorkDir() + "\\packdir\\one.txt"));  // not the process's folder

  // A packed request without its folder, or for a file outside it, is refused at Init.
  struct Refused { std::string local, dataDir; } const refused[] = {
      {local, ""},
      {NewFolder("elsewhere") + "\\packdir\\one.txt", dataDir},
      {dataDir + "\\.\\packdir\\one.txt", dataDir},
  };
  for (const Refused& r : refused) {
    HttpDownloadInfo record = MakeRecord(NginxUrl("/res/pack.bin"), r.local, nullptr);
    record.compressed = 1;
    common::CopyText(record.dataDir, r.dataDir.c_str());
    HttpDownload transfer;
    EXPECT_FALSE(transfer.Init(&record)) << r.local;
    EXPECT_EQ(record.error, HTTPDF_ERR_INVALID);
  }
}

// A pack is the one file it is fetched as. Anything else is refused as soon as its
// table says so: no file of it (and no temporary file) is made, and a file of the
// name it carries keeps its bytes.
TEST(HttpDownloadPacked, APackOfOtherFilesIsRefusedBeforeAnyFileIsMade) {
  struct Case {
    const char* path;
    const char* requested;  // below the data folder
    UpdatePhase phase;
    const char* pivotal;
  } const cases[] = {
      {"/res/two.bin", "packdir\\one.txt", UpdatePhase::kCatalogs,
       "=>[error]: pack refused (not exactly one entry): packdir\\one.txt\r\n"},
      {"/res/none.bin", "packdir\\one.txt", UpdatePhase::kCatalogs,
       "=>[error]: pack refused (not exactly one entry): packdir\\one.txt\r\n"},
      {"/res/many.bin", "packdir\\one.txt", UpdatePhase::kCatalogs,
       "=>[error]: pack refused (not exactly one entry): packdir\\one.txt\r\n"},
      // A pack for one file that holds another (here the version file, in the step that
      // may write it) replaces neither.
      {"/res/protect.bin", "DownloadCfg\\SrvResource.txt", UpdatePhase::kCatalogs,
       "=>[error]: pack refused (the entry is not the requested file): DownloadCfg\\SrvResource.txt\r\n"},
      {"/res/pack.bin", "packdir\\two.txt", UpdatePhase::kResources,
       "=>[error]: pack refused (the entry is not the requested file): packdir\\two.txt\r\n"},
      // The version file under a spelling of its own.
      {"/res/dotted.bin", "version.cfg", UpdatePhase::kCatalogs,
       "=>[error]: game resource file write failed, the errorid = [123].\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string dataDir = NewFolder("forged");
    testbed::WriteWholeFile(dataDir + "\\version.cfg", "[Version]\r\nVersion=4\r\n");
    const bool versionFile = std::string(c.requested) == "version.cfg";
    if (!versionFile) testbed::WriteWholeFile(dataDir + "\\" + c.requested, "old bytes");
    const std::vector<std::string> before = FilesBelow(dataDir);
    HttpDownloadInfo info = MakeRecord(NginxUrl(c.path), dataDir + "\\" + c.requested, nullptr);
    info.compressed = 1;
    info.updatePhase = static_cast<uint32_t>(c.phase);
    common::CopyText(info.dataDir, dataDir.c_str());
    TakeNetErrors();
    const size_t mark = PivotalMark();
    EXPECT_FALSE(RunTransfer(&info));
    EXPECT_EQ(before, FilesBelow(dataDir));  // no temporary file either
    EXPECT_EQ(testbed::ReadWholeFile(dataDir + "\\version.cfg"), "[Version]\r\nVersion=4\r\n");
    if (!versionFile) {
      EXPECT_EQ(testbed::ReadWholeFile(dataDir + "\\" + c.requested), "old bytes");
    }
    const std::string pivotal = PivotalSince(mark);
    EXPECT_NE(pivotal.find(c.pivotal), std::string::npos) << pivotal;
    EXPECT_EQ(CountOf(pivotal, "=>[error]: received file error when save file!\r\n"), 1) << pivotal;
    EXPECT_EQ(TakeNetErrors(), 1);
  }
}

TEST(HttpDownloadPacked, BadPacksFailWithTheirText) {
  struct Case { const char* path; const char* requested; const char* traceText; const char* pivotal; };
  const Case cases[] = {
      {"/res/cut.bin", "packdir\\cut.txt", "WriteFile Failed! Uncompress failed!", nullptr},
      {"/res/evil.bin", "packdir\\first.txt", "WriteFile Failed! CreateFile file ",
       "=>[error]: game resource file write failed, the errorid = ["},
      {"/res/two.bin", "packdir\\one.txt", "WriteFile Failed! Pack is not the requested file!",
       "=>[error]: pack refused ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string folder = NewFolder("bad");
    HttpDownloadInfo info = MakeRecord(NginxUrl(c.path), WorkDir() + "\\" + c.requested, nullptr);
    common::CopyText(info.tracePath, (folder + "\\p-download.log").c_str());
    common::CopyText(info.dataDir, WorkDir().c_str());
    info.compressed = 1;
    const size_t mark = PivotalMark();
    info.printLog = 1;
    EXPECT_FALSE(RunTransfer(&info));
    EXPECT_NE(testbed::ReadWholeFile(folder + "\\p-download.log").find(c.traceText), std::string::npos);
    const std::string pivotal = PivotalSince(mark);
    EXPECT_EQ(CountOf(pivotal, "=>[error]: received file error when save file!\r\n"), 1) << pivotal;
    if (c.pivotal != nullptr) {
    EXPECT_NE(pivotal.find(c.pivotal), std::string::npos) << pivotal;
  }
    EXPECT_EQ(TakeNetErrors(), 1);
  }
  // A failed pack puts none of its entries in place, not even those before the fault;
  // nothing left the data directory.
  EXPECT_FALSE(testbed::PathExists(WorkDir() + "\\packdir\\first.txt"));
  EXPECT_FALSE(testbed::PathExists(WorkDir() + "\\packdir\\one.txt"));
  char parent[MAX_PATH];
  GetFullPathNameA((WorkDir() + "\\..\\escaped.txt").c_str(), sizeof parent, parent, nullptr);
  EXPECT_FALSE(testbed::PathExists(parent));
  EXPECT_FALSE(testbed::PathExists(WorkDir() + "\\packdir\\cut.txt"));
}

TEST(HttpDownloadSaving, ReadOnlyTargetFailsWithTheSystemCode) {
  const std::string target = NewFolder("ro") + "\\locked.txt";
  testbed::WriteWholeFile(target, "old");
  SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_READONLY);
  HttpDownloadInfo info = MakeRecord(FaultUrl("/ok.txt"), target, nullptr);
  const size_t mark = PivotalMark();
  EXPECT_FALSE(RunTransfer(&info));
  const std::string pivotal = PivotalSince(mark);
  EXPECT_NE(pivotal.find("=>[error]: game resource file write failed, the errorid = [5].\r\nFile: " + target),
            std::string::npos) << pivotal;
  EXPECT_NE(pivotal.find("=>[error]: received file error when save file!\r\nFile: " + FaultUrl("/ok.txt")),
            std::string::npos) << pivotal;
  SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(testbed::ReadWholeFile(target), "old");
  EXPECT_EQ(TakeNetErrors(), 1);
}


uint32_t ServedSize(const std::string& treePath) {
  return static_cast<uint32_t>(testbed::ReadWholeFile(NginxRoot() + treePath).size());
}

TEST(HttpDownloadSizes, TheCatalogSizesDecideWhatIsStored) {
  struct Case {
    const char* shows;
    std::string url;
    bool packed;
    uint32_t expectedSize, expectedDataSize;
    bool stored;
  };
  const uint32_t packSize = ServedSize("\\res\\pack.bin");
  const Case cases[] = {
      {"a length as named", FaultUrl("/ok.txt"), false, 28, 0, true},
      {"a shorter length than named", FaultUrl("/ok.txt"), false, 5, 0, false},
      {"a body to the close as named", FaultUrl("/nolength-body"), false, 25, 0, true},
      {"a body to the close, longer than named", FaultUrl("/nolength-body"), false, 10, 0, false},
      {"a body to the close, shorter than named", FaultUrl("/nolength-body"), false, 40, 0, false},
      {"a pack as named", NginxUrl("/res/pack.bin"), true, packSize, 10, true},
      {"a pack whose entries hold other sizes", NginxUrl("/res/pack.bin"), true, packSize, 11, false},
      {"a pack served at another size", NginxUrl("/res/pack.bin"), true, packSize + 1, 10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    const std::string dataDir = NewFolder("size");
    const std::string target = dataDir + (c.packed ? "\\packdir\\one.txt" : "\\file.bin");
    Listener listener;
    HttpDownloadInfo info = MakeRecord(c.url, target, &listener);
    info.flags |= HTTPDF_FLAG_CHECK_SIZES;
    info.expectedSize = c.expectedSize;
    info.expectedDataSize = c.expectedDataSize;
    info.compressed = c.packed ? 1 : 0;
    common::CopyText(info.dataDir, dataDir.c_str());
    testbed::WriteWholeFile(target, "the installed bytes");  // a refused body leaves them be
    TakeNetErrors();
    EXPECT_EQ(RunTransfer(&info), c.stored);
    EXPECT_EQ(testbed::ReadWholeFile(target) == "the installed bytes", !c.stored);
    if (c.stored) {
      EXPECT_EQ(info.received, c.expectedSize);
      EXPECT_EQ(listener.Count(HTTPDF_STATUS_COMPLETE), 1);
    } else {
      EXPECT_EQ(info.error, HTTPDF_ERR_SIZE);
      ASSERT_EQ(listener.Count(HTTPDF_STATUS_FAILED), 1);
      EXPECT_EQ(listener.Count(HTTPDF_STATUS_COMPLETE), 0);
      EXPECT_EQ(listener.seen.back().errorCode, HTTPDF_ERR_SIZE);
      EXPECT_EQ(TakeNetErrors(), 1);
    }
  }
}

// A small file of known purpose has a cap: a longer announced length is refused before
// anything is stored (its folder is not even made), a body without a length as soon as
// it passes the cap. Final, with its own pivotal line.
TEST(HttpDownloadSizes, ABodyBeyondTheRecordsCapIsRefused) {
  struct Case {
    const char* shows;
    std::string url;
    uint32_t cap;
    bool stored;
  };
  const Case cases[] = {
      {"a length at the cap", FaultUrl("/ok.txt"), 28, true},
      {"a length beyond the cap", FaultUrl("/ok.txt"), 27, false},
      {"a length beyond the cap, from nginx", NginxUrl("/hello.txt"), 5, false},
      {"a body to the close within the cap", FaultUrl("/big-nolength"), 300000, true},
      {"a body to the close beyond the cap", FaultUrl("/big-nolength"), 299999, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    const std::string folder = NewFolder("cap");
    const std::string target = folder + "\\sub\\f.txt";
    HttpDownloadInfo info = MakeRecord(c.url, target, nullptr);
    info.maxBodySize = c.cap;
    const std::string path = c.url.substr(c.url.find('/', 7));
    const bool fault = c.url.rfind(FaultUrl("/"), 0) == 0;
    const int hitsBefore = fault ? Hits(path) : 0;
    TakeNetErrors();
    const size_t mark = PivotalMark();
    EXPECT_EQ(RunTransfer(&info), c.stored);
    if (c.stored) {
      EXPECT_EQ(testbed::ReadWholeFile(target).size(), c.cap);
      continue;
    }
    EXPECT_EQ(info.error, HTTPDF_ERR_TOO_LARGE);
    EXPECT_FALSE(testbed::PathExists(target));
    if (c.url.find("nolength") == std::string::npos) {
      EXPECT_FALSE(testbed::PathExists(folder + "\\sub"));  // refused at the head
    } else {
      EXPECT_TRUE(FilesBelow(folder).empty());  // no temporary file left
    }
    if (fault) {
      EXPECT_EQ(Hits(path), hitsBefore + 1) << "a refused body is not fetched again";
    }
    const std::string pivotal = PivotalSince(mark);
    EXPECT_EQ(CountOf(pivotal, "=>[error]: file beyond " + std::to_string(c.cap) + " bytes, refused!\r\n"), 1)
        << pivotal;
    EXPECT_EQ(CountOf(pivotal, "errorid = [14].\r\nFile: " + c.url + "\r\n"), 1) << pivotal;
    EXPECT_EQ(TakeNetErrors(), 1);
  }
}

// In a folder so deep that no temporary name fits beside its files, a file is refused
// with its own pivotal line before its body is read: a file there is never opened for
// writing, so it keeps its bytes.
TEST(HttpDownloadSaving, NoTemporaryNameFitsTheTargetKeepsItsBytes) {
  std::string folder = NewFolder("deep");
  while (folder.size() + 1 < 245) {
    folder += "\\" + std::string(std::min<size_t>(40, 245 - folder.size() - 1), 'd');
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr)) << folder;
  }
  const std::string target = folder + "\\v.cfg";
  testbed::WriteWholeFile(target, "[Version]\r\nVersion=4\r\n");
  HttpDownloadInfo info = MakeRecord(FaultUrl("/ok.txt"), target, nullptr);
  TakeNetErrors();
  const size_t mark = PivotalMark();
  EXPECT_FALSE(RunTransfer(&info));
  EXPECT_EQ(testbed::ReadWholeFile(target), "[Version]\r\nVersion=4\r\n");
  EXPECT_EQ(std::vector<std::string>{"v.cfg"}, FilesBelow(folder));
  const std::string pivotal = PivotalSince(mark);
  // (The path line is cut at the log's line size.)
  EXPECT_NE(pivotal.find("=>[error]: resource path too long for a temporary file, refused! (length=[" +
                         std::to_string(target.size()) + "])\r\nFile: " + target.substr(0, 200)),
            std::string::npos)
      << pivotal;
  EXPECT_EQ(TakeNetErrors(), 1);
}

// A body to the close is cut at the smaller of the catalog's size and the size cap: a
// size beyond the cap (a catalog's -1 among them) neither lifts the cap nor wraps the
// limit, and the body is judged on what came.
TEST(HttpDownloadSizes, ACatalogSizeBeyondTheCapKeepsTheCap) {
  const uint64_t sizes[] = {~uint64_t(0), uint64_t(0xFFFFFFFF), kMaxAnnouncedSize + 1};
  for (const uint64_t size : sizes) {
    SCOPED_TRACE(size);
    const std::string folder = NewFolder("bigsize");
    const std::string trace = folder + "\\t-download.log";
    HttpDownloadInfo info = MakeRecord(FaultUrl("/big-nolength"), folder + "\\big.txt", nullptr);
    info.flags |= HTTPDF_FLAG_CHECK_SIZES;
    info.expectedSize = size;
    common::CopyText(info.tracePath, trace.c_str());
    info.printLog = 1;
    TakeNetErrors();
    EXPECT_FALSE(RunTransfer(&info));
    EXPECT_EQ(info.error, HTTPDF_ERR_SIZE);
    const std::string lines = testbed::ReadWholeFile(trace);
    EXPECT_NE(lines.find("Size 300000 received, " + std::to_string(size) + " expected!"), std::string::npos)
        << lines;
    EXPECT_EQ(lines.find("Body beyond"), std::string::npos) << lines;
    EXPECT_EQ(TakeNetErrors(), 1);
  }
}

// The size limit of a body is the checked manifest's size when one gives it (a body
// announced past 4 GiB is taken; another size is not the manifest's file), else the
// cap: a catalog's size does not lift it. The host announces 5 GiB and closes after
// 1 MiB.
TEST(HttpDownloadSizes, AManifestSizeIsTheLimitElseTheCap) {
  const uint64_t announced = 5ull << 30;
  const uint32_t manifest = HTTPDF_FLAG_CHECK_SIZES | HTTPDF_FLAG_CHECK_DIGEST;
  const struct {
    const char* shows;
    uint32_t flags;
    uint64_t expectedSize;
    const char* traceLine;  // why the body was not taken; null: it was
    uint32_t error;         // 0: not checked
  } cases[] = {
      {"no manifest and no catalog size: the cap", 0, 0, "Bad HttpHeaderInfo: announced size over the limit!", 0},
      {"a catalog's size past the cap keeps the cap", HTTPDF_FLAG_CHECK_SIZES, announced,
       "Bad HttpHeaderInfo: announced size over the limit!", 0},
      {"the manifest's size is the limit", manifest, announced, nullptr, 0},
      {"one byte over the manifest's size", manifest, announced - 1,
       "Size 5368709120 announced, 5368709119 expected!", HTTPDF_ERR_DIGEST},
      {"the manifest alone, without catalog sizes", HTTPDF_FLAG_CHECK_DIGEST, announced + 1,
       "Size 5368709120 announced, 5368709121 expected!", HTTPDF_ERR_DIGEST},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shows);
    const std::string folder = NewFolder("limit");
    const std::string trace = folder + "\\t-download.log";
    HttpDownloadInfo info = MakeRecord(FaultUrl("/announce-5g"), folder + "\\big.bin", nullptr);
    info.flags |= c.flags;
    info.expectedSize = c.expectedSize;
    common::CopyText(info.tracePath, trace.c_str());
    info.printLog = 1;
    TakeNetErrors();
    EXPECT_FALSE(RunTransfer(&info));
    TakeNetErrors();
    if (c.error != 0) {
      EXPECT_EQ(info.error, c.error);
    }
    const std::string lines = testbed::ReadWholeFile(trace);
    if (c.traceLine != nullptr) {
      EXPECT_NE(lines.find(c.traceLine), std::string::npos) << lines.substr(0, 2000);
    } else {
      EXPECT_EQ(lines.find("Bad HttpHeaderInfo"), std::string::npos) << lines.substr(0, 2000);
      EXPECT_EQ(lines.find(" expected!"), std::string::npos) << lines.substr(0, 2000);
    }
    // Taken: the body streams until the host closes, and is then asked for again.
    EXPECT_EQ(lines.find("Received file size") != std::string::npos, c.traceLine == nullptr)
        << lines.substr(0, 2000);
    EXPECT_FALSE(testbed::PathExists(folder + "\\big.bin"));
  }
}

TEST(HttpDownloadSizes, WithoutCatalogSizesABodyToTheCloseIsTakenWhole) {
  const std::string target = NewFolder("close") + "\\big.txt";
  HttpDownloadInfo info = MakeRecord(FaultUrl("/big-nolength"), target, nullptr);
  ASSERT_TRUE(RunTransfer(&info));
  EXPECT_EQ(testbed::ReadWholeFile(target), std::string(300000, 'x'));
  EXPECT_EQ(info.received, 300000u);
}

TEST(HttpDownloadPacked, AnEntryWhoseFoldersCannotBeMadeFailsThePack) {
  const std::string dataDir = NewFolder("blocked");
  testbed::WriteWholeFile(dataDir + "\\blockfile", "a file where a folder must go");
  HttpDownloadInfo info = MakeRecord(NginxUrl("/res/blocked.bin"), dataDir + "\\blockfile\\inner.txt", nullptr);
  info.compressed = 1;
  common::CopyText(info.dataDir, dataDir.c_str());
  common::CopyText(info.tracePath, (dataDir + "\\p-download.log").c_str());
  TakeNetErrors();
  const size_t mark = PivotalMark();
  info.printLog = 1;
  EXPECT_FALSE(RunTransfer(&info));
  EXPECT_EQ(testbed::ReadWholeFile(dataDir + "\\blockfile"), "a file where a folder must go");
  const std::string trace = testbed::ReadWholeFile(dataDir + "\\p-download.log");
  EXPECT_NE(trace.find("WriteFile Failed! CreateDirectory failed!"), std::string::npos) << trace;
  const std::string pivotal = PivotalSince(mark);
  EXPECT_NE(pivotal.find("=>[error]: received file error when save file!"), std::string::npos) << pivotal;
  EXPECT_EQ(TakeNetErrors(), 1);
}

TEST(HttpDownloadPacked, ALargePackStreamsIntoPlace) {
  const std::string dataDir = NewFolder("bigpack");
  HttpDownloadInfo info = MakeRecord(NginxUrl("/res/bigpack.bin"), dataDir + "\\bigdir\\big.bin", nullptr);
  info.compressed = 1;
  common::CopyText(info.dataDir, dataDir.c_str());
  ASSERT_TRUE(RunTransfer(&info));
  std::string expected(1500000, '\0');
  for (size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<char>((i * 31 + i / 1000) & 0xFF);
  EXPECT_TRUE(testbed::ReadWholeFile(dataDir + "\\bigdir\\big.bin") == expected);
}

TEST(HttpDownloadSaving, OurStaleTemporaryFilesAreSweptAndNothingElse) {
  const std::string folder = NewFolder("sweep");
  // The earlier temporary name ("~zw" + 8 hex + ".part") was publishable: a file of
  // that name may be a delivered resource and is never swept.
  const std::vector<std::string> kept = {"keep.part", "~zw%notours.part", "dlt1.tmp", "~zw%0000abcd.tmp",
                                         "~zw0000abcd.part"};
  for (const std::string& name : kept) testbed::WriteWholeFile(folder + "\\" + name, "other");
  testbed::WriteWholeFile(folder + "\\~zw%0000abcd.part", "left by a killed run");
  testbed::WriteWholeFile(folder + "\\~zw%0000abce.part", "being written now");
  common::ScopedHandle live(CreateFileA((folder + "\\~zw%0000abce.part").c_str(), GENERIC_WRITE, 0, nullptr,
                                        OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(live.Valid());
  EXPECT_TRUE(IsTemporaryFileName("~zw%0000abcd.part"));
  EXPECT_FALSE(IsTemporaryFileName("~zw0000abcd.part"));

  HttpDownloadInfo info = MakeRecord(FaultUrl("/ok.txt"), folder + "\\ok.txt", nullptr);
  ASSERT_TRUE(RunTransfer(&info));
  EXPECT_FALSE(testbed::PathExists(folder + "\\~zw%0000abcd.part"));
  EXPECT_TRUE(testbed::PathExists(folder + "\\~zw%0000abce.part"));  // open: not stale
  for (const std::string& name : kept) EXPECT_EQ(testbed::ReadWholeFile(folder + "\\" + name), "other") << name;
  live.Close();
  EXPECT_EQ(SweepTemporaryFiles(folder), 1);  // our own left nothing else behind
}

// Throws out of the first progress notification, as a requester's fault would.
int ThrowOnProgress(void* context, HttpDownloadNotify* notify) {
  auto* listener = static_cast<Listener*>(context);
  Listener::Callback(context, notify);
  if (notify->kind == HTTPDF_STATUS_PROGRESS && listener->Count(HTTPDF_STATUS_PROGRESS) == 1)
    throw std::runtime_error("requester fault");
  return 1;
}

TEST(HttpDownloadFaults, AnExceptionInsideFailsTheTransferWithOneNotification) {
  const std::string target = NewFolder("throw") + "\\f.txt";
  Listener listener;
  HttpDownloadInfo info = MakeRecord(FaultUrl("/ok.txt"), target, &listener);
  info.callback = &ThrowOnProgress;
  TakeNetErrors();
  const size_t mark = PivotalMark();
  EXPECT_FALSE(RunTransfer(&info));
  EXPECT_EQ(info.error, HTTPDF_ERR_FAULT);
  EXPECT_EQ(listener.Count(HTTPDF_STATUS_FAILED), 1);
  EXPECT_EQ(listener.Count(HTTPDF_STATUS_COMPLETE), 0);
  EXPECT_FALSE(testbed::PathExists(target));
  EXPECT_EQ(TakeNetErrors(), 1);
  EXPECT_NE(PivotalSince(mark).find("errorid = [12]."), std::string::npos);
  EXPECT_EQ(SweepTemporaryFiles(target.substr(0, target.rfind('\\'))), 0);  // its temporary file went too
}

// Throws out of the completion notification, as a requester's fault would.
int ThrowOnComplete(void* context, HttpDownloadNotify* notify) {
  Listener::Callback(context, notify);
  if (notify->kind == HTTPDF_STATUS_COMPLETE) throw std::runtime_error("requester fault");
  return 1;
}

// A completion the requester has been handed is its final report: a fault of the
// requester's while it takes it brings no FAILED after it.
TEST(HttpDownloadFaults, ACompletionCallbackThatThrowsGetsNoFailureAfterIt) {
  const std::string target = NewFolder("throwdone") + "\\f.txt";
  Listener listener;
  HttpDownloadInfo info = MakeRecord(FaultUrl("/ok.txt"), target, &listener);
  info.callback = &ThrowOnComplete;
  TakeNetErrors();
  RunTransfer(&info);
  EXPECT_EQ(listener.Count(HTTPDF_STATUS_COMPLETE), 1);
  EXPECT_EQ(listener.Count(HTTPDF_STATUS_FAILED), 0);
  EXPECT_EQ(listener.seen.back().kind, HTTPDF_STATUS_COMPLETE);
  EXPECT_EQ(testbed::ReadWholeFile(target), kOkBody);
  EXPECT_EQ(TakeNetErrors(), 0);
}

// Every file below `folder` (temporary ones included), as paths below it.

Sha256Digest DigestOfServed(const std::string& treePath) {
  const std::string body = testbed::ReadWholeFile(NginxRoot() + treePath);
  return Sha256::Of(body.data(), body.size());
}

// The manifest's verdict on a body: only the bytes it names are put in place; any
// other body leaves no file, no temporary file and no pack entry, is not fetched
// again, and fails with code 13 and its own pivotal lines.
TEST(HttpDownloadDigest, OnlyTheBytesTheManifestNamesArePutInPlace) {
  struct Case {
    const char* shows;
    std::string url;
    bool packed;
    uint32_t expectedSize;
    Sha256Digest digest;
    bool stored;
    uint32_t error = HTTPDF_ERR_DIGEST;  // of a body not stored
    bool checkSizes = false;             // the catalog's size check too, as the engine asks
  };
  const std::string ok(kOkBody);
  const Sha256Digest okDigest = Sha256::Of(ok.data(), ok.size());
  Sha256Digest otherDigest = okDigest;
  otherDigest[31] ^= 1;
  const uint32_t packSize = ServedSize("\\res\\pack.bin");
  const Sha256Digest packDigest = DigestOfServed("\\res\\pack.bin");
  Sha256Digest otherPackDigest = packDigest;
  otherPackDigest[0] ^= 0x80;
  const Case cases[] = {
      {"a plain file as named", FaultUrl("/ok.txt"), false, uint32_t(ok.size()), okDigest, true},
      {"a plain file with other bytes", FaultUrl("/ok.txt"), false, uint32_t(ok.size()), otherDigest, false},
      {"a plain file of another size", FaultUrl("/ok.txt"), false, uint32_t(ok.size() + 1), okDigest, false},
      {"a body to the close with other bytes", FaultUrl("/nolength-body"), false, 25, otherDigest, false},
      {"a pack as named", NginxUrl("/res/pack.bin"), true, packSize, packDigest, true},
      {"a pack with other bytes", NginxUrl("/res/pack.bin"), true, packSize, otherPackDigest, false},
      // Another size than the manifest's, found by the size check before any byte.
      {"a plain file of another size, sizes checked", FaultUrl("/ok.txt"), false, uint32_t(ok.size() + 1),
       okDigest, false, HTTPDF_ERR_DIGEST, true},
      // Forged packs that do not even decode: judged by the manifest, whether the
      // decoder refuses them at their first bytes or at their end.
      {"a pack refused at its first bytes", NginxUrl("/res/badprops.bin"), true, packSize, packDigest, false},
      {"a pack refused at its end", NginxUrl("/res/longsize.bin"), true, packSize, packDigest, false},
      // The signed bytes themselves do not decode: the publisher's fault, not a forgery.
      {"a signed pack that does not decode", NginxUrl("/res/badprops.bin"), true, packSize,
       DigestOfServed("\\res\\badprops.bin"), false, HTTPDF_ERR_NONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    const std::string dataDir = NewFolder("digest");
    const std::string target = dataDir + (c.packed ? "\\packdir\\one.txt" : "\\file.bin");
    Listener listener;
    HttpDownloadInfo info = MakeRecord(c.url, target, &listener);
    info.flags |= HTTPDF_FLAG_CHECK_DIGEST | (c.checkSizes ? HTTPDF_FLAG_CHECK_SIZES : 0);
    info.expectedSize = c.expectedSize;
    memcpy(info.expectedDigest, c.digest.data(), sizeof info.expectedDigest);
    info.compressed = c.packed ? 1 : 0;
    common::CopyText(info.dataDir, dataDir.c_str());
    const std::string path = c.url.substr(c.url.find('/', 7));
    const int hitsBefore = c.packed ? 0 : Hits(path);
    TakeNetErrors();
    const size_t mark = PivotalMark();

    EXPECT_EQ(RunTransfer(&info), c.stored);
    const std::vector<std::string> files = FilesBelow(dataDir);
    if (c.stored) {
      EXPECT_EQ(listener.Count(HTTPDF_STATUS_COMPLETE), 1);
      if (c.packed) {
        EXPECT_EQ((std::vector<std::string>{"packdir\\one.txt"}), files);
      } else {
        EXPECT_EQ(testbed::ReadWholeFile(target), ok);
        EXPECT_EQ(std::vector<std::string>{"file.bin"}, files);
      }
      continue;
    }
    EXPECT_TRUE(files.empty()) << files.front();
    EXPECT_EQ(info.error, c.error);
    ASSERT_EQ(listener.Count(HTTPDF_STATUS_FAILED), 1);
    EXPECT_EQ(listener.Count(HTTPDF_STATUS_COMPLETE), 0);
    EXPECT_EQ(listener.seen.back().errorCode, c.error);
    EXPECT_EQ(TakeNetErrors(), 1);
    const std::string pivotal = PivotalSince(mark);
    EXPECT_EQ(CountOf(pivotal, "=>[error]: file differs from the manifest, refused! (error=[13])\r\nURL: " + c.url +
                                   "\r\n"),
              c.error == HTTPDF_ERR_DIGEST ? 1 : 0)
        << pivotal;
    if (c.error != HTTPDF_ERR_DIGEST) continue;
    if (!c.packed) {
      EXPECT_EQ(Hits(path), hitsBefore + 1) << "the same body was fetched again";
    }
  }
}

// A pack of a file the phase protects is refused; the catalog step may write it.
TEST(HttpDownloadPacked, AnEntryOverAProtectedFileFailsThePack) {
  struct Case {
    UpdatePhase phase;
    bool stored;
  } const cases[] = {{UpdatePhase::kResources, false}, {UpdatePhase::kCatalogs, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored ? "catalog phase" : "resource phase");
    const std::string dataDir = NewFolder("protect");
    testbed::WriteWholeFile(dataDir + "\\version.cfg", "[Version]\r\nVersion=4\r\n");
    HttpDownloadInfo info = MakeRecord(NginxUrl("/res/protect.bin"), dataDir + "\\version.cfg", nullptr);
    info.compressed = 1;
    info.updatePhase = static_cast<uint32_t>(c.phase);
    common::CopyText(info.dataDir, dataDir.c_str());
    TakeNetErrors();
    const size_t mark = PivotalMark();
    EXPECT_EQ(RunTransfer(&info), c.stored);
    const std::string pivotal = PivotalSince(mark);
    if (c.stored) {
      EXPECT_EQ(testbed::ReadWholeFile(dataDir + "\\version.cfg"), "[Version]\r\nVersion=99\r\n");
      continue;
    }
    EXPECT_EQ(testbed::ReadWholeFile(dataDir + "\\version.cfg"), "[Version]\r\nVersion=4\r\n");
    EXPECT_EQ(std::vector<std::string>{"version.cfg"}, FilesBelow(dataDir));
    EXPECT_NE(pivotal.find("=>[error]: resource entry refused (" +
                           std::string(ProtectedKindText(ProtectedKind::kEngineState)) + "): version.cfg\r\n"),
              std::string::npos)
        << pivotal;
    EXPECT_EQ(CountOf(pivotal, "=>[error]: received file error when save file!\r\n"), 1) << pivotal;
    EXPECT_EQ(TakeNetErrors(), 1);
  }
}

// A file the host may lack (the manifest of a host published before it existed): one
// request, and the 404 is left to the requester, with no failure reported.
TEST(HttpDownloadRetries, A404TheRequesterExpectsIsFinalAndQuiet) {
  HttpDownloadInfo info = MakeRecord(FaultUrl("/404"), NewFolder("missing") + "\\x", nullptr);
  info.flags |= HTTPDF_FLAG_MISSING_IS_FINAL;
  const int before = Hits("/404");
  TakeNetErrors();
  const size_t mark = PivotalMark();
  EXPECT_FALSE(RunTransfer(&info));
  EXPECT_EQ(info.error, HTTPDF_ERR_STATUS);
  EXPECT_EQ(info.httpStatus, 404u);
  EXPECT_EQ(Hits("/404"), before + 1);
  EXPECT_EQ(TakeNetErrors(), 0);
  EXPECT_EQ(PivotalSince(mark), "");
  // Any other failure stays a failure.
  HttpDownloadInfo broken = MakeRecord(FaultUrl("/500"), NewFolder("missing") + "\\x", nullptr);
  broken.flags |= HTTPDF_FLAG_MISSING_IS_FINAL;
  EXPECT_FALSE(RunTransfer(&broken));
  EXPECT_EQ(TakeNetErrors(), 1);
}

TEST(HttpDownloadFaults, OneNetErrorPerRunTaggedWithTheRun) {
  TakeNetErrors();
  const uint32_t run = BeginNetErrorRun();
  for (int i = 0; i < 3; ++i) {
    HttpDownloadInfo info = MakeRecord(FaultUrl("/404"), NewFolder("tag") + "\\x", nullptr);
    info.runTag = run;
    EXPECT_FALSE(RunTransfer(&info));
  }
  EXPECT_EQ(TakeNetErrorTags(), std::vector<unsigned>{run});
  const uint32_t next = BeginNetErrorRun();
  EXPECT_NE(next, run);
  HttpDownloadInfo late = MakeRecord(FaultUrl("/404"), NewFolder("tag") + "\\x", nullptr);
  late.runTag = run;  // a transfer of the earlier run that fails after the new one began
  EXPECT_FALSE(RunTransfer(&late));
  EXPECT_TRUE(TakeNetErrorTags().empty());
  HttpDownloadInfo current = MakeRecord(FaultUrl("/404"), NewFolder("tag") + "\\x", nullptr);
  current.runTag = next;
  EXPECT_FALSE(RunTransfer(&current));
  EXPECT_EQ(TakeNetErrorTags(), std::vector<unsigned>{next});
}

// One transfer as a worker runs it, with connection reuse through `idle`.
bool RunReusing(HttpDownloadInfo* info, const std::shared_ptr<IdleConnections>& idle) {
  HttpDownload transfer;
  transfer.ReuseConnections(idle);
  if (!transfer.Init(info)) return false;
  return transfer.Execute(0);
}

// The local port of the connection kept in `idle` (left there), or 0.
int KeptLocalPort(IdleConnections* idle) {
  common::ScopedSocket kept = idle->Take("127.0.0.1", static_cast<uint16_t>(NginxPort()));
  if (!kept.Valid()) return 0;
  sockaddr_in local{};
  int length = sizeof local;
  const int port = getsockname(kept.Get(), reinterpret_cast<sockaddr*>(&local), &length) == 0 ? ntohs(local.sin_port) : 0;
  idle->Give("127.0.0.1", static_cast<uint16_t>(NginxPort()), std::move(kept));
  return port;
}

TEST(HttpDownloadKeepAlive, NginxCarriesEveryFileOnOneConnection) {
  const std::string folder = NewFolder("ka");
  auto idle = std::make_shared<IdleConnections>();
  const std::string trace = folder + "\\first-download.log";
  const std::string big = testbed::ReadWholeFile(NginxRoot() + "\\res\\big.bin");
  int firstPort = 0;
  for (int i = 0; i < 6; ++i) {
    const bool large = i % 2 == 1;
    const std::string local = folder + "\\file" + std::to_string(i) + ".bin";
    HttpDownloadInfo info = MakeRecord(NginxUrl(large ? "/res/big.bin" : "/hello.txt"), local, nullptr);
    if (i == 0) common::CopyText(info.tracePath, trace.c_str());
    info.printLog = (i == 0) ? 1 : 0;
    const bool stored = RunReusing(&info, idle);
    ASSERT_TRUE(stored) << i << " error " << info.error << " status " << info.httpStatus;
    EXPECT_EQ(testbed::ReadWholeFile(local), large ? big : "hello from nginx\n") << i;
    ASSERT_EQ(idle->IdleCount(), 1u) << i;
    const int port = KeptLocalPort(idle.get());
    if (i == 0) firstPort = port;
    EXPECT_EQ(port, firstPort) << "file " << i << " came on another connection";
  }
  EXPECT_NE(testbed::ReadWholeFile(trace).find("\r\nConnection: keep-alive\r\r\n"), std::string::npos);

  // Closed for good (the manager's shutdown): nothing is kept any more.
  idle->Close();
  EXPECT_EQ(idle->IdleCount(), 0u);
  HttpDownloadInfo after = MakeRecord(NginxUrl("/hello.txt"), folder + "\\after.txt", nullptr);
  EXPECT_TRUE(RunReusing(&after, idle));
  EXPECT_EQ(idle->IdleCount(), 0u);
}

// A host that said keep-alive and closed anyway: the next file goes on a new
// connection, with no error, no network failure posted and no extra request.
TEST(HttpDownloadKeepAlive, AConnectionTheHostClosedIsReplacedQuietly) {
  const std::string folder = NewFolder("kc");
  auto idle = std::make_shared<IdleConnections>();
  TakeNetErrors();
  const int hitsBefore = Hits("/kept-then-closed");
  const size_t mark = PivotalMark();
  HttpDownloadInfo first = MakeRecord(FaultUrl("/kept-then-closed"), folder + "\\one.txt", nullptr);
  ASSERT_TRUE(RunReusing(&first, idle));
  EXPECT_EQ(idle->IdleCount(), 1u);  // taken at its word
  Sleep(200);                        // the close arrives

  const std::string trace = folder + "\\second-download.log";
  HttpDownloadInfo second = MakeRecord(FaultUrl("/kept-then-closed"), folder + "\\two.txt", nullptr);
  common::CopyText(second.tracePath, trace.c_str());
  second.printLog = 1;
  const bool stored = RunReusing(&second, idle);
  ASSERT_TRUE(stored);
  EXPECT_EQ(testbed::ReadWholeFile(folder + "\\two.txt"), "kept, then closed\n");
  EXPECT_NE(testbed::ReadWholeFile(trace).find("Kept connection closed by the host!"), std::string::npos);
  EXPECT_EQ(PivotalSince(mark), "");
  EXPECT_EQ(TakeNetErrors(), 0);
  EXPECT_EQ(Hits("/kept-then-closed") - hitsBefore, 2);
}

// Only a body read to its length, with nothing of the connection read beyond it,
// from a host that offers keep-alive, leaves its connection.
TEST(HttpDownloadKeepAlive, OnlyAnAnswerReadExactlyLeavesItsConnection) {
  struct Case {
    std::string url;
    bool stored;
    const char* content;
    size_t kept;
  } const cases[] = {
      {NginxUrl("/hello.txt"), true, "hello from nginx\n", 1},
      {FaultUrl("/ok.txt"), true, kOkBody, 0},            // HTTP/1.0 without keep-alive
      {FaultUrl("/kept-longer"), true, "12345", 0},        // bytes past the length were read
      {FaultUrl("/kept-404"), false, nullptr, 0},          // not stored: its body was not read
  };
  const std::string folder = NewFolder("ke");
  int index = 0;
  for (const Case& c : cases) {
    auto idle = std::make_shared<IdleConnections>();
    const std::string local = folder + "\\f" + std::to_string(index++) + ".txt";
    HttpDownloadInfo info = MakeRecord(c.url, local, nullptr);
    EXPECT_EQ(RunReusing(&info, idle), c.stored) << c.url;
    if (c.stored) {
      EXPECT_EQ(testbed::ReadWholeFile(local), c.content) << c.url;
    }
    EXPECT_EQ(idle->IdleCount(), c.kept) << c.url;
  }
  TakeNetErrors();
}

// Byte for byte what goes on the wire: the request of a file, of the target it is
// redirected to, and what a connection the host keeps open carries next: the next
// file's request when the connection was kept, else nothing but the close.
TEST(HttpDownloadWire, RequestsAndWhatAKeptConnectionSendsNext) {
  enum class Next { kNotKept, kClosed, kSecondRequest };
  struct Case {
    const char* first;
    bool reuse;           // through one pool of kept connections
    const char* target;   // where `first` redirects to (nullptr: nowhere)
    bool stored;          // `first` is stored
    const char* second;   // the next file, through the same pool (nullptr: none)
    Next next;            // what came next on the connection of `first`'s answer
  } const cases[] = {
      {"/ok.txt", false, nullptr, true, nullptr, Next::kNotKept},
      {"/redirect", false, "/ok.txt", true, nullptr, Next::kNotKept},
      {"/ok.txt", true, nullptr, true, nullptr, Next::kNotKept},  // HTTP/1.0 without keep-alive
      {"/kept-open", true, nullptr, true, "/ok.txt", Next::kSecondRequest},
      {"/kept-open", true, nullptr, true, "/kept-open", Next::kSecondRequest},
      {"/kept-open-longer", true, nullptr, true, nullptr, Next::kClosed},  // bytes past the length were read
      {"/kept-open-404", true, nullptr, false, nullptr, Next::kClosed},    // the next round takes a new one
  };
  const std::string folder = NewFolder("wire");
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first) + (c.reuse ? " reusing" : ""));
    const char* connection = c.reuse ? "keep-alive" : "close";
    auto idle = c.reuse ? std::make_shared<IdleConnections>() : nullptr;
    const int answer = Hits(c.first) + 1;
    HttpDownloadInfo first = MakeRecord(FaultUrl(c.first), folder + "\\f" + std::to_string(index++) + ".bin", nullptr);
    const bool stored = RunReusing(&first, idle);
    EXPECT_EQ(stored, c.stored);
    EXPECT_EQ(RecordedRequest(c.first), Wire(c.first, connection));
    if (c.target != nullptr) {
      EXPECT_EQ(RecordedRequest(c.target), Wire(c.target, connection));
    }
    if (c.second != nullptr) {
      HttpDownloadInfo second = MakeRecord(FaultUrl(c.second), folder + "\\f" + std::to_string(index++) + ".bin", nullptr);
      EXPECT_TRUE(RunReusing(&second, idle)) << "error " << second.error;
    }
    if (idle) idle->Close();
    switch (c.next) {
      case Next::kNotKept:
        break;
      case Next::kClosed:
        EXPECT_EQ(NextOnConnection(c.first, answer), "");
        break;
      case Next::kSecondRequest:
        EXPECT_EQ(NextOnConnection(c.first, answer), Wire(c.second, connection));
        break;
    }
  }
  TakeNetErrors();
}

// A kept connection is taken again only when nothing waits on it: bytes the host sent
// after the answer it was kept after (stray ones, or a whole second answer) would be
// read as the next file's answer. Nor is one kept after an answer that names its length
// twice. The next file then comes on a new connection, right.
TEST(HttpDownloadWire, AKeptConnectionIsTakenAgainOnlyWhenNothingWaitsOnIt) {
  struct Case {
    const char* first;
    const char* firstContent;
  } const cases[] = {
      {"/kept-stray", "first file\n"},
      {"/kept-second-answer", "first file\n"},
      {"/kept-two-lengths", "twice\n"},
  };
  const std::string folder = NewFolder("stray");
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    auto idle = std::make_shared<IdleConnections>();
    const int answer = Hits(c.first) + 1;
    const std::string firstLocal = folder + "\\f" + std::to_string(index++) + ".bin";
    HttpDownloadInfo first = MakeRecord(FaultUrl(c.first), firstLocal, nullptr);
    ASSERT_TRUE(RunReusing(&first, idle));
    EXPECT_EQ(testbed::ReadWholeFile(firstLocal), c.firstContent);
    Sleep(500);  // what the host sends after its answer has come

    const std::string secondLocal = folder + "\\f" + std::to_string(index++) + ".bin";
    HttpDownloadInfo second = MakeRecord(FaultUrl("/ok.txt"), secondLocal, nullptr);
    EXPECT_TRUE(RunReusing(&second, idle)) << "error " << second.error;
    EXPECT_EQ(testbed::ReadWholeFile(secondLocal), kOkBody);
    idle->Close();
    EXPECT_EQ(NextOnConnection(c.first, answer), "");  // closed, never asked again
  }
  EXPECT_EQ(TakeNetErrors(), 0);
}

// The store's file calls, watched: flushes and renames in the order they come, and a
// disk that fills up once a chosen number of bytes has been written.
struct StoreWatch {
  std::mutex lock;
  std::vector<std::string> events;
  uint64_t written = 0;
  uint64_t roomBytes = UINT64_MAX;  // then every write fails with ERROR_DISK_FULL
  bool flushFails = false;
};
StoreWatch* g_watch = nullptr;

std::string HandleText(HANDLE file) { return std::to_string(reinterpret_cast<uintptr_t>(file)); }

BOOL WINAPI WatchedWrite(HANDLE file, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED overlapped) {
  std::lock_guard<std::mutex> hold(g_watch->lock);
  const uint64_t room = g_watch->roomBytes - std::min(g_watch->roomBytes, g_watch->written);
  if (room == 0) {
    *written = 0;
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
  }
  const DWORD take = static_cast<DWORD>(std::min<uint64_t>(size, room));  // a short write first
  const BOOL ok = ::WriteFile(file, data, take, written, overlapped);
  g_watch->written += *written;
  return ok;
}

BOOL WINAPI WatchedFlush(HANDLE file) {
  std::lock_guard<std::mutex> hold(g_watch->lock);
  g_watch->events.push_back("flush " + HandleText(file));
  if (!g_watch->flushFails) return ::FlushFileBuffers(file);
  SetLastError(ERROR_DISK_FULL);
  return FALSE;
}

bool WatchedRename(HANDLE file, const std::string& target) {
  {
    std::lock_guard<std::mutex> hold(g_watch->lock);
    g_watch->events.push_back("rename " + HandleText(file) + " " + target);
  }
  return RenameOpenFile(file, target);
}

// Installs the watch for the life of the object.
class WatchedStore {
 public:
  WatchedStore() {
    g_watch = &m_watch;
    FileStoreCalls calls;
    calls.writeFile = &WatchedWrite;
    calls.flushFile = &WatchedFlush;
    calls.renameOpenFile = &WatchedRename;
    m_before = SetFileStoreCalls(calls);
  }
  ~WatchedStore() {
    SetFileStoreCalls(m_before);
    g_watch = nullptr;
  }
  StoreWatch& Watch() { return m_watch; }
  void Event(const std::string& text) {
    std::lock_guard<std::mutex> hold(m_watch.lock);
    m_watch.events.push_back(text);
  }

 private:
  StoreWatch m_watch;
  FileStoreCalls m_before;
};

// Records a completed file in a catalog and writes the catalog at once, as the batch
// that names it would be written.
struct RecordingRequester {
  WatchedStore* store;
  SectionListFile catalog;

  static int Callback(void* context, HttpDownloadNotify* notify) {
    auto* self = static_cast<RecordingRequester*>(context);
    if (notify->kind != HTTPDF_STATUS_COMPLETE) return 1;
    const std::string name = notify->localName;
    self->store->Event("record " + name);
    self->catalog.Set(name, "1|0|0|28|0|x");
    if (self->catalog.Save()) self->store->Event("catalog " + name);
    return 1;
  }
};

// Our temporary files anywhere below `folder`.
int TemporaryFilesBelow(const std::string& folder) {
  int count = 0;
  for (const std::string& path : FilesBelow(folder)) {
    const size_t slash = path.find_last_of('\\');
    count += IsTemporaryFileName(path.substr(slash == std::string::npos ? 0 : slash + 1).c_str()) ? 1 : 0;
  }
  return count;
}

size_t IndexOf(const std::vector<std::string>& events, const std::string& event) {
  return static_cast<size_t>(std::find(events.begin(), events.end(), event) - events.begin());
}

TEST(HttpDownloadDurable, AFilesBytesAreFlushedBeforeItIsRenamedAndRecorded) {
  const std::string folder = NewFolder("durable");
  WatchedStore store;
  RecordingRequester requester{&store, {}};
  requester.catalog.Load(folder + "\\Client.txt");
  const std::vector<std::string> targets = {folder + "\\a.txt", folder + "\\b.txt", folder + "\\c.txt"};
  for (const std::string& target : targets) {
    HttpDownloadInfo info = MakeRecord(FaultUrl("/ok.txt"), target, nullptr);
    info.flags = HTTPDF_FLAG_NOTIFY;
    info.callback = &RecordingRequester::Callback;
    info.callbackContext = &requester;
    ASSERT_TRUE(RunTransfer(&info)) << target;
  }
  const std::vector<std::string> events = store.Watch().events;
  std::string all;
  for (const std::string& event : events) all += event + "\n";
  for (const std::string& target : targets) {
    SCOPED_TRACE(target);
    // The handle the file was renamed through names its flush.
    std::string handle;
    for (const std::string& event : events) {
      const size_t cut = event.find(' ', 7);
      if (event.compare(0, 7, "rename ") == 0 && event.substr(cut + 1) == target) handle = event.substr(7, cut - 7);
    }
    ASSERT_FALSE(handle.empty()) << all;
    const size_t flushed = IndexOf(events, "flush " + handle);
    const size_t renamed = IndexOf(events, "rename " + handle + " " + target);
    const size_t recorded = IndexOf(events, "record " + target);
    const size_t written = IndexOf(events, "catalog " + target);
    ASSERT_LT(written, events.size()) << all;
    EXPECT_LT(flushed, renamed) << all;
    EXPECT_LT(renamed, recorded) << all;
    EXPECT_LT(recorded, written) << all;
    EXPECT_EQ(testbed::ReadWholeFile(target), kOkBody);
  }
  EXPECT_GE(FileFlushTotals().files, targets.size());
}

// A disk that fills up while a body is stored fails that file with the disk named:
// no completion (nothing to record), the old file and no temporary file left, the
// lines and the failure kind of a full disk, not of the network. With room again the
// same transfer stores the file.
TEST(HttpDownloadDurable, AFullDiskFailsTheFileAsAFullDisk) {
  struct Case {
    const char* shows;
    uint64_t roomBytes;
    bool flushFails;
    bool packed;
  } const cases[] = {
      {"no room at all", 0, false, false},
      {"room for part of the body", 10, false, false},
      {"the flush finds no room", UINT64_MAX, true, false},
      {"a pack's entry finds no room", 4, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    const std::string folder = NewFolder("full");
    const std::string target = c.packed ? folder + "\\PackDir\\one.txt" : folder + "\\r.txt";
    if (!c.packed) testbed::WriteWholeFile(target, "old");
    const std::string url = c.packed ? NginxUrl("/res/pack.bin") : FaultUrl("/ok.txt");
    auto record = [&](Listener* listener) {
      HttpDownloadInfo info = MakeRecord(url, target, listener);
      info.compressed = c.packed ? 1 : 0;
      common::CopyText(info.dataDir, folder.c_str());
      return info;
    };
    TakeNetErrors();
    const size_t mark = PivotalMark();
    {
      WatchedStore store;
      store.Watch().roomBytes = c.roomBytes;
      store.Watch().flushFails = c.flushFails;
      Listener listener;
      HttpDownloadInfo info = record(&listener);
      EXPECT_FALSE(RunTransfer(&info));
      EXPECT_EQ(listener.Count(HTTPDF_STATUS_COMPLETE), 0);
      EXPECT_EQ(listener.Count(HTTPDF_STATUS_FAILED), 1);
    }
    const std::string pivotal = PivotalSince(mark);
    EXPECT_NE(pivotal.find("=>[error]: the disk is full, the file was not stored!"), std::string::npos) << pivotal;
    EXPECT_EQ(TakeNetErrorKinds(), std::vector<unsigned>{kNetErrorDiskFull});
    EXPECT_EQ(TemporaryFilesBelow(folder), 0);
    if (c.packed) {
      EXPECT_FALSE(testbed::PathExists(target));
    } else {
      EXPECT_EQ(testbed::ReadWholeFile(target), "old");
    }

    HttpDownloadInfo again = record(nullptr);
    EXPECT_TRUE(RunTransfer(&again));
    EXPECT_EQ(testbed::ReadWholeFile(target), c.packed ? "0123456789" : kOkBody);
    EXPECT_EQ(TakeNetErrors(), 0);
  }
}

}  // namespace
}  // namespace vmr
