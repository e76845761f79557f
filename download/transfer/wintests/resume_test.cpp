// Resuming a cut transfer: against nginx (a connection its worker drops mid-body, a
// transfer stopped at half, a process killed at half, a kept part that no longer
// belongs to the body, a packed body) and the fault server (answers to the range
// request a web server does not give). Bytes on the wire are counted in nginx's log.
#include "download/transfer/http_download.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "common/fixed_text.h"
#include "download/manifest/sha256.h"
#include "download/transfer/file_store.h"
#include "download/transfer/kept_part.h"
#include "download/transfer/wintests/transfer_fixture.h"
#include "testbed/testkit/file_text.h"
#include "testbed/testkit/windows_path.h"

namespace vmr {
namespace {

using namespace xfer_test;

const char kChildVariable[] = "ZW_RESUME_CHILD";  // "<url>|<target>": the killed child's transfer

// Once `at` body bytes have come: refuses every progress from then on (each round
// ends, and the transfer fails with its part kept), or has the nginx workers ended.
struct HalfWay {
  enum Action { kNone, kStop, kCutHost } action = kNone;
  uint64_t at = 0;
  bool done = false;

  static int Callback(void* context, HttpDownloadNotify* notify) {
    auto* self = static_cast<HalfWay*>(context);
    if (notify->kind != HTTPDF_STATUS_PROGRESS) return 1;
    if (self->done) return self->action == kStop ? 0 : 1;
    if (notify->receivedBytes < self->at) return 1;
    self->done = true;
    if (self->action == kStop) return 0;
    if (self->action == kCutHost) testbed::WriteWholeFile(FixturesDir() + "\\cut-nginx", "cut");
    return 1;
  }
};

HttpDownloadInfo Record(const std::string& url, const std::string& target, HalfWay* halfWay) {
  HttpDownloadInfo info{};
  common::CopyText(info.url, url.c_str());
  common::CopyText(info.localPath, target.c_str());
  info.localPathCapacity = sizeof info.localPath;
  info.requestTick = GetTickCount();
  if (halfWay != nullptr) {
    info.flags = HTTPDF_FLAG_NOTIFY;
    info.callback = &HalfWay::Callback;
    info.callbackContext = halfWay;
  }
  return info;
}

bool Transfer(HttpDownloadInfo* info) {
  HttpDownload transfer;
  return transfer.Init(info) && transfer.Execute(7);
}

std::string Served(const char* name) { return testbed::ReadWholeFile(NginxRoot() + "\\res\\" + name); }

// Where the part of `target` is kept, and its record.
std::string PartOf(const std::string& target) {
  KeptPart part;
  part.Prepare(target, KeptPartRecord());
  return part.PartPath();
}
bool PartKept(const std::string& target) {
  return testbed::PathExists(PartOf(target)) && testbed::PathExists(KeptRecordPath(PartOf(target)));
}
uint64_t PartSize(const std::string& target) { return testbed::ReadWholeFile(PartOf(target)).size(); }

// Read without opening the file: the transfer holds it without sharing.
uint64_t FileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

struct LogLine {
  int status;
  uint64_t bytes;
};
// nginx's access log lines for `uri` (status and body bytes sent), in order; waits a
// moment for `count` of them (nginx writes a line once the connection is done with it).
std::vector<LogLine> NginxLog(const std::string& uri, size_t count) {
  std::vector<LogLine> lines;
  for (int tries = 0; tries < 40; ++tries) {
    lines.clear();
    std::istringstream log(testbed::ReadWholeFile(FixturesDir() + "\\nginx\\access.log"));
    std::string port, status, bytes, path;
    while (log >> port >> status >> bytes >> path) {
      if (path == uri) lines.push_back({atoi(status.c_str()), std::stoull(bytes)});
    }
    if (lines.size() >= count) break;
    Sleep(50);
  }
  return lines;
}
// Once the lines of connections just closed are written.
size_t NginxLogCount(const std::string& uri) {
  size_t count = NginxLog(uri, 0).size();
  for (int tries = 0; tries < 20; ++tries) {
    Sleep(150);
    const size_t now = NginxLog(uri, 0).size();
    if (now == count) break;
    count = now;
  }
  return count;
}

// The answer fetched on resume is the rest only: at most 55 % of the body, as the
// cut came at half.
void ExpectRestOnly(const LogLine& line, uint64_t size) {
  EXPECT_EQ(line.status, 206);
  EXPECT_GT(line.bytes, 0u);
  EXPECT_LE(line.bytes * 100, size * 55) << line.bytes << " of " << size;
}

TEST(ResumeAgainstNginx, ADroppedConnectionIsContinuedByTheNextRound) {
  const std::string target = NewFolder("drop") + "\\large.bin";
  const std::string body = Served("large.bin");
  const size_t before = NginxLogCount("/res/large.bin");
  HalfWay halfWay;
  halfWay.action = HalfWay::kCutHost;
  halfWay.at = body.size() / 2;
  HttpDownloadInfo info = Record(ThrottledNginxUrl("/res/large.bin"), target, &halfWay);
  ASSERT_TRUE(Transfer(&info));
  EXPECT_TRUE(halfWay.done);
  EXPECT_TRUE(testbed::ReadWholeFile(target) == body);
  EXPECT_EQ(info.received, body.size());
  EXPECT_FALSE(PartKept(target));  // the part became the file; its record went
  EXPECT_FALSE(testbed::PathExists(KeptRecordPath(PartOf(target))));
  // The dropped answer is not in the log (its worker ended): one answer, the rest.
  const std::vector<LogLine> lines = NginxLog("/res/large.bin", before + 1);
  ASSERT_EQ(lines.size(), before + 1);
  ExpectRestOnly(lines.back(), body.size());
}

// A transfer stopped at half keeps its part for the next one; what the next one does
// with it depends on whether the part still belongs to the body asked for.
TEST(ResumeAgainstNginx, APartKeptByAnEarlierTransferIsContinuedOnlyWhenItStillBelongs) {
  const std::string body = Served("large.bin");
  Sha256Digest digest = Sha256::Of(body.data(), body.size());
  struct Case {
    const char* name;
    bool signedDigest;     // the manifest's digest is checked
    const char* nextUrl;   // the next transfer's request
    bool corruptPart;      // a byte of the kept part changed on disk meanwhile
    std::vector<int> statuses;  // nginx's answers to the next transfer
  };
  const Case cases[] = {
      {"same body", false, "/res/large.bin", false, {206}},
      {"same body, manifest checked", true, "/res/large.bin", false, {206}},
      {"another version asked for", false, "/res/large.bin?v=2", false, {200}},
      {"kept bytes changed, the manifest refuses them", true, "/res/large.bin", true, {206, 200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string target = NewFolder("kept") + "\\large.bin";
    HalfWay halfWay;
    halfWay.action = HalfWay::kStop;
    halfWay.at = body.size() / 2;
    HttpDownloadInfo first = Record(NginxUrl("/res/large.bin"), target, &halfWay);
    if (c.signedDigest) {
      first.flags |= HTTPDF_FLAG_CHECK_DIGEST | HTTPDF_FLAG_CHECK_SIZES;
      first.expectedSize = body.size();
      memcpy(first.expectedDigest, digest.data(), digest.size());
    }
    EXPECT_FALSE(Transfer(&first));
    ASSERT_TRUE(PartKept(target));
    EXPECT_FALSE(testbed::PathExists(target));  // nothing under the file's own name
    const uint64_t kept = PartSize(target);
    EXPECT_GE(kept, body.size() / 2);
    if (c.corruptPart) {
      std::string part = testbed::ReadWholeFile(PartOf(target));
      part[1000] = static_cast<char>(part[1000] ^ 0x5A);
      ASSERT_TRUE(testbed::WriteWholeFile(PartOf(target), part));
    }

    const size_t before = NginxLogCount(c.nextUrl);
    HttpDownloadInfo next = first;
    next.flags &= ~HTTPDF_FLAG_NOTIFY;
    next.callback = nullptr;
    common::CopyText(next.url, NginxUrl(c.nextUrl).c_str());
    ASSERT_TRUE(Transfer(&next));
    EXPECT_TRUE(testbed::ReadWholeFile(target) == body);
    EXPECT_FALSE(PartKept(target));
    const std::vector<LogLine> lines = NginxLog(c.nextUrl, before + c.statuses.size());
    ASSERT_EQ(lines.size(), before + c.statuses.size());
    for (size_t i = 0; i < c.statuses.size(); ++i) EXPECT_EQ(lines[before + i].status, c.statuses[i]);
    if (c.statuses.front() == 206) {
      EXPECT_EQ(lines[before].bytes, body.size() - kept);
    }
  }
}

TEST(ResumeAgainstNginx, APackedBodyIsDecodedAgainFromItsKeptPart) {
  const std::string dataDir = NewFolder("packed");
  const std::string entry = dataDir + "\\largedir\\noise.bin";
  const std::string served = Served("largepack.bin");
  HalfWay halfWay;
  halfWay.action = HalfWay::kStop;
  halfWay.at = served.size() / 2;
  HttpDownloadInfo first = Record(NginxUrl("/res/largepack.bin"), entry, &halfWay);
  first.compressed = 1;
  common::CopyText(first.dataDir, dataDir.c_str());
  EXPECT_FALSE(Transfer(&first));
  ASSERT_TRUE(PartKept(entry));
  EXPECT_FALSE(testbed::PathExists(entry));

  const size_t before = NginxLogCount("/res/largepack.bin");
  HttpDownloadInfo next = first;
  next.flags &= ~HTTPDF_FLAG_NOTIFY;
  ASSERT_TRUE(Transfer(&next));
  EXPECT_TRUE(testbed::ReadWholeFile(entry) == Served("noise.bin"));
  EXPECT_FALSE(PartKept(entry));
  EXPECT_FALSE(testbed::PathExists(PartOf(entry)));  // the served copy goes with the pack's success
  const std::vector<LogLine> lines = NginxLog("/res/largepack.bin", before + 1);
  ASSERT_EQ(lines.size(), before + 1);
  ExpectRestOnly(lines.back(), served.size());
}

// Not a test of its own: the transfer of a process the next test kills.
TEST(ResumeChild, RunsOneTransferUntilKilled) {
  const char* job = getenv(kChildVariable);
  if (job == nullptr) GTEST_SKIP() << "run by ResumeAgainstNginx.AKilledProcessLeavesAPartTheNextOneContinues";
  const std::string text = job;
  const size_t bar = text.find('|');
  HttpDownloadInfo info = Record(text.substr(0, bar), text.substr(bar + 1), nullptr);
  Transfer(&info);
}

TEST(ResumeAgainstNginx, AKilledProcessLeavesAPartTheNextOneContinues) {
  const std::string target = NewFolder("killed") + "\\large.bin";
  const std::string body = Served("large.bin");
  const std::string job = ThrottledNginxUrl("/res/large.bin") + "|" + target;
  ASSERT_TRUE(SetEnvironmentVariableA(kChildVariable, job.c_str()));
  std::string command = "\"" + testbed::ProgramPath() + "\" --gtest_filter=ResumeChild.*";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  const BOOL started = CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                      &startup, &child);
  SetEnvironmentVariableA(kChildVariable, nullptr);
  ASSERT_TRUE(started);
  // Killed as soon as half the body is on disk.
  const std::string part = PartOf(target);
  for (int tries = 0; tries < 2000 && FileSize(part) < body.size() / 2; ++tries) Sleep(5);
  TerminateProcess(child.hProcess, 9);
  WaitForSingleObject(child.hProcess, 10000);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  ASSERT_TRUE(PartKept(target));
  ASSERT_GE(PartSize(target), body.size() / 2);
  ASSERT_LT(PartSize(target), body.size());

  const size_t before = NginxLogCount("/res/large.bin");
  HttpDownloadInfo info = Record(NginxUrl("/res/large.bin"), target, nullptr);
  ASSERT_TRUE(Transfer(&info));
  EXPECT_TRUE(testbed::ReadWholeFile(target) == body);
  EXPECT_FALSE(PartKept(target));
  const std::vector<LogLine> lines = NginxLog("/res/large.bin", before + 1);
  ASSERT_GE(lines.size(), before + 1);
  ExpectRestOnly(lines.back(), body.size());
}

TEST(KeptPartSweep, AStaleSweepLeavesAPartWithItsRecordAlone) {
  const std::string folder = NewFolder("sweep");
  const std::string stale = TemporaryPathWithId(folder, 0x1234abcd);
  const std::string kept = TemporaryPathWithId(folder, 0x5678ef01);
  ASSERT_TRUE(testbed::WriteWholeFile(stale, "left by a killed run"));
  ASSERT_TRUE(testbed::WriteWholeFile(kept, "kept for a resume"));
  ASSERT_TRUE(testbed::WriteWholeFile(KeptRecordPath(kept), "url=..."));
  // A record whose part was put in place (the run ended before the record went).
  const std::string orphan = KeptRecordPath(TemporaryPathWithId(folder, 0x0badf00d));
  ASSERT_TRUE(testbed::WriteWholeFile(orphan, "url=..."));
  EXPECT_EQ(SweepTemporaryFiles(folder), 1);
  EXPECT_FALSE(testbed::PathExists(stale));
  EXPECT_TRUE(testbed::PathExists(kept));
  EXPECT_TRUE(testbed::PathExists(KeptRecordPath(kept)));
  EXPECT_FALSE(testbed::PathExists(orphan));
}

// The fault server cuts a 2 MiB body at 1 MiB, then gives the case's answer to the
// range request, then (when asked again) the whole body.
std::string FaultRecorded(const std::string& what) {
  const std::string file = NewFolder("rec") + "\\r.bin";
  HttpDownloadInfo info = Record(FaultUrl(what), file, nullptr);
  info.flags |= HTTPDF_FLAG_MISSING_IS_FINAL;
  return Transfer(&info) ? testbed::ReadWholeFile(file) : "<none>";
}

TEST(ResumeAgainstFaultServer, OnlyARestTheHostConfirmedIsAppended) {
  struct Case {
    const char* path;
    int requests;  // 2: the answer to the range was taken; 3: started over
  };
  FaultRecorded("/__reset");  // hits counted from here
  const Case cases[] = {
      {"/range/rest", 2},          {"/range/whole-instead", 2}, {"/range/other-start", 3},
      {"/range/short-end", 3},     {"/range/other-total", 3},   {"/range/changed-etag", 3},
      {"/range/not-satisfiable", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string target = NewFolder("range") + "\\cut.bin";
    HttpDownloadInfo info = Record(FaultUrl(c.path), target, nullptr);
    ASSERT_TRUE(Transfer(&info));
    EXPECT_TRUE(testbed::ReadWholeFile(target) == std::string(2 << 20, 'x'));
    EXPECT_FALSE(PartKept(target));
    EXPECT_EQ(FaultRecorded("/__hits" + std::string(c.path)), std::to_string(c.requests));
    const std::string last = FaultRecorded("/__request" + std::string(c.path));
    if (c.requests == 2) {
      EXPECT_NE(last.find("\r\nRange: bytes=1048576-\r\nIf-Range: \"r1\"\r\n\r\n"), std::string::npos) << last;
    } else {
      EXPECT_EQ(last.find("Range:"), std::string::npos) << last;  // the whole body, asked anew
    }
  }
}

}  // namespace
}  // namespace vmr
