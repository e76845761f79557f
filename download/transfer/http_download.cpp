#include "download/transfer/http_download.h"

#include <cstring>

#include "common/fixed_text.h"
#include "common/host_messages.h"
#include "common/log/pivotal_log.h"
#include "download/transfer/file_store.h"
#include "download/manifest/sha256.h"
#include "download/manifest/delta_format.h"
#include "download/transfer/http_reply.h"

namespace vmr {
namespace {

constexpr int kRequestAttempts = 5;
constexpr int kSaveLoops = 5;
constexpr size_t kRecordTextSize = 260;  // url, localPath, tracePath, dataDir of the record

// Pivotal-log message indices used by Report.
constexpr int kMessageNone = 0;
constexpr int kMessageSaveError = 12;
constexpr int kMessageDownloadFailed = 13;
constexpr int kMessageDigestRefused = 14;
constexpr int kMessageDiskFull = 15;  // a save error: the disk had no room

// What the last request attempt met, when it failed there: the socket's error (0: the
// connection closed before a whole answer head) or the host's status (3: still
// redirected).
void LogLastAttempt(uint32_t error, int socketError, uint32_t httpStatus) {
  if (error == HTTPDF_ERR_SOCKET || error == HTTPDF_ERR_CONNECT || error == HTTPDF_ERR_SEND ||
      error == HTTPDF_ERR_RECEIVE) {
    common::PivotalLogf(common::kPivotalShortLine, "=>[error]: last attempt: socket error [%d].\n", socketError);
  } else if (error == HTTPDF_ERR_STATUS) {
    common::PivotalLogf(common::kPivotalShortLine, "=>[error]: last attempt: HTTP status [%u].\n",
                        static_cast<unsigned>(httpStatus));
  }
}

// A record's text field, or false when it has no terminating zero (never cut).
bool RecordText(const char (&field)[kRecordTextSize], std::string* out) {
  const void* end = memchr(field, 0, kRecordTextSize);
  if (end == nullptr) return false;
  out->assign(field, static_cast<const char*>(end) - field);
  return true;
}

}  // namespace

HttpDownload::HttpDownload() = default;

HttpDownload::~HttpDownload() {
  // The gate may outlive this object: nothing of it may be touched by a late Cancel.
  if (Gate() != nullptr) Gate()->SetCancelAction(nullptr, nullptr);
  m_attempt.DropBody();
  if (m_pInfo != nullptr) {
    // A run that ended without its final notification (it cannot, short of a fault).
    if (m_bRan && !m_bFinalSent && m_pInfo->error != 0) NotifyFailure();
    if (m_pInfo->owned != 0) delete m_pInfo;
    m_pInfo = nullptr;
  }
}

bool HttpDownload::Init(HttpDownloadInfo* info) {
  if (info == nullptr) return false;
  info->error = HTTPDF_ERR_INVALID;
  std::string url, localPath, dataDir, packEntry;
  if (!RecordText(info->url, &url) || !RecordText(info->localPath, &localPath)) return false;
  if (url.empty() || localPath.empty()) return false;
  if ((info->flags & HTTPDF_FLAG_NOTIFY) != 0 && info->callback == nullptr) return false;
  // Without the run's PrintLog switch no trace is written, whatever the path.
  if (!RecordText(info->tracePath, &m_trace.path) || info->printLog == 0) m_trace.path.clear();
  if (!RecordText(info->dataDir, &dataDir)) return false;
  // The local name is the requester's, whole: never completed from the URL.
  if (!IsFileLocalPath(localPath)) return false;
  // A pack is the one file it is requested as, below its folder.
  if (info->compressed != 0 && !PackEntryOfRequest(localPath, dataDir, &packEntry)) return false;
  // A delta is a plain body that a checked manifest lists.
  if ((info->flags & HTTPDF_FLAG_DELTA) != 0 &&
      (info->compressed != 0 || (info->flags & HTTPDF_FLAG_CHECK_DIGEST) == 0))
    return false;
  info->error = HTTPDF_ERR_NONE;
  info->received = 0;
  m_pInfo = info;

  // The receive buffer is taken by Execute, so queued transfers stay small.
  m_notify = HttpDownloadNotify{};
  PrepareKeptPart(localPath, dataDir, packEntry);
  m_attempt.Prepare(info, std::move(url), std::move(localPath), std::move(dataDir), std::move(packEntry));
  m_notify.threadId = info->threadId;
  m_notify.fileType = info->fileType;
  m_dwStartTick = info->requestTick;
  m_trace.lastLineTick = GetTickCount();
  m_bReady = true;
  return true;
}

bool HttpDownload::Execute(uint32_t threadId) {
  if (!m_bReady || m_pInfo == nullptr) return false;
  m_bReady = false;  // runs once
  m_bRan = true;
  try {
    return Run(threadId);
  } catch (...) {
    // Whatever failed inside (an allocation, a callback) fails this transfer only.
    try {
      m_attempt.DropBody();
      m_pInfo->error = HTTPDF_ERR_FAULT;
      m_pInfo->received = 0;
      m_trace("Transfer fault!\r\n");
      if (!m_bFinalSent) Report(kMessageDownloadFailed, HTTPDF_ERR_FAULT);
    } catch (...) {
    }
    return false;
  }
}

bool HttpDownload::Run(uint32_t threadId) {
  m_trace.lastLineTick = GetTickCount();
  m_trace.threadId = threadId;
  m_pInfo->threadId = threadId;
  m_attempt.AttachCancelGate(Gate());
  if (Gate() != nullptr) Gate()->SetCancelAction(&HttpAttempt::ShutDown, &m_attempt);

  m_trace("==========\r\n");
  m_trace("Not Speed Limit!\r\n");  // worded as the trace readers expect; do not correct
  m_pInfo->totalSize = 0;
  m_pInfo->received = 0;

  if (!m_attempt.TakeReceiveBuffer()) {
    m_pInfo->error = HTTPDF_ERR_RECEIVE;
    Report(kMessageDownloadFailed, m_pInfo->error);
    return false;
  }
  // A transfer given no budget of its requester's has one of its own.
  if (IsDelta() && !m_deltaMemory) m_deltaMemory = std::make_shared<DeltaMemory>();
  DeltaMemoryHeld deltaMemory;
  if (IsDelta() && !deltaMemory.Take(*m_deltaMemory, DeltaMemoryNeed(), [this] { return IsCancelled(); })) {
    m_pInfo->error = HTTPDF_ERR_ABORTED;
    return false;
  }

  bool saved = false;
  for (int saveLoop = 1; saveLoop <= kSaveLoops && !saved; ++saveLoop) {
    m_resumeFrom = m_kept.ResumableBytes();
    m_attempt.AskFrom(m_resumeFrom);
    if (m_resumeFrom != 0) m_trace("Kept part of %llu bytes, asking for the rest!\r\n",
                                   static_cast<unsigned long long>(m_resumeFrom));
    bool opened = false;
    for (int attempt = 1; attempt <= kRequestAttempts && !opened; ++attempt) {
      opened = OpenResponse();
      if (IsCancelled()) {
        m_pInfo->error = HTTPDF_ERR_ABORTED;
        return false;
      }
      if (!opened) m_trace("SaveLoop = %d, Request = %d!\r\n", saveLoop, attempt);
    }
    if (!opened) {
      Report(kMessageDownloadFailed, m_pInfo->error);
      return false;
    }
    RoundOutcome outcome = SaveFile();
    // The expected size is the one the manifest signed: another size is not its file.
    if (outcome == RoundOutcome::kSizeFailed && DigestChecked()) outcome = RoundOutcome::kDigestFailed;
    if (IsCancelled()) {
      m_attempt.DropBody();
      m_pInfo->error = HTTPDF_ERR_ABORTED;
      return false;
    }
    switch (outcome) {
      case RoundOutcome::kStored:
        saved = true;
        break;
      case RoundOutcome::kRetry:
        m_trace("SaveFile Failed! SaveLoop = %d!\r\n", saveLoop);
        break;
      case RoundOutcome::kMissing:
        m_trace("Not found, final!\r\n");
        if (IsDelta()) {
          FallBackFromDelta("not found on the host");
          return false;
        }
        NotifyFailure();
        return false;
      case RoundOutcome::kDigestFailed:
        return FailBody(HTTPDF_ERR_DIGEST, kMessageDigestRefused);  // the same bytes would come again
      case RoundOutcome::kStoreFailed:
        m_trace("WriteFile Failed! %s\r\n", m_attempt.StoreErrorText());
        m_storeError = m_attempt.StoreErrorText();  // the body goes before the failure is reported
        return FailBody(m_attempt.UnpackedSizeMismatch() ? HTTPDF_ERR_SIZE : m_pInfo->error,
                        m_attempt.StoreDiskFull() ? kMessageDiskFull : kMessageSaveError);
      case RoundOutcome::kSizeFailed:
        return FailBody(HTTPDF_ERR_SIZE, kMessageDownloadFailed);
      case RoundOutcome::kTooLarge:
        // The next lines name the address.
        common::PivotalLogf(common::kPivotalShortLine, "=>[error]: file beyond %llu bytes, refused!\n",
                            static_cast<unsigned long long>(m_pInfo->maxBodySize));
        return FailBody(HTTPDF_ERR_TOO_LARGE, kMessageDownloadFailed);
    }
  }
  if (!saved) {
    m_trace("SaveFile Failed!\r\n");
    Report(kMessageNone, 0);
    return false;
  }
  m_attempt.DropBody();
  m_kept.Finished();
  m_attempt.KeepConnection();
  m_pInfo->received = m_attempt.BodyReceived();

  if ((m_pInfo->flags & HTTPDF_FLAG_NOTIFY) != 0) {
    m_trace("HTTPDF_STATUS_COMPLETE!\r\n");
    m_notify.kind = HTTPDF_STATUS_COMPLETE;
    m_notify.threadId = m_pInfo->threadId;
    m_notify.elapsedMs = GetTickCount() - m_dwStartTick;
    m_bFinalSent = true;
    if (Notify() == 0) {
      m_bFinalSent = false;
      m_pInfo->error = HTTPDF_ERR_ABORTED;
      Report(kMessageDownloadFailed, m_pInfo->error);
      return false;
    }
    common::PivotalLogf(common::kPivotalLongLine, "    [step-6.3]: download finished:%s\n", m_pInfo->url);
  }
  m_trace("HttpDownload Complete!\r\n");
  return true;
}

// One request attempt: requests until an answer that is not a redirect to follow.
bool HttpDownload::OpenResponse() {
  int redirects = 0;
  bool takeKept = m_attempt.ReusesConnections();
  for (;;) {
    switch (m_attempt.Request(takeKept)) {
      case HttpAttempt::RequestOutcome::kFailed:
        return false;
      case HttpAttempt::RequestOutcome::kKeptClosed:
        // The request goes once more on a new connection, and that is no new attempt.
        m_trace("Kept connection closed by the host!\r\n");
        takeKept = false;
        continue;
      case HttpAttempt::RequestOutcome::kAnswered:
        break;
    }
    if (m_pInfo->httpStatus == 3 && MayFollowRedirect(redirects)) {
      ++redirects;
      continue;
    }
    return true;  // the status is judged by SaveFile
  }
}

bool HttpDownload::DigestChecked() const { return (m_pInfo->flags & HTTPDF_FLAG_CHECK_DIGEST) != 0; }

// What a body kept for a resume is tied to: the URL (served path and version), the
// sizes the catalog names and the digest the manifest names. Bodies the catalog names
// as small are never kept.
void HttpDownload::PrepareKeptPart(const std::string& localPath, const std::string& dataDir,
                                   const std::string& packEntry) {
  const bool sizes = (m_pInfo->flags & HTTPDF_FLAG_CHECK_SIZES) != 0;
  if (sizes && m_pInfo->expectedSize < kMinKeptBodySize) return;
  KeptPartRecord wanted;
  wanted.url = m_pInfo->url;
  wanted.servedSize = sizes ? m_pInfo->expectedSize : 0;
  wanted.packed = m_pInfo->compressed != 0;
  if (DigestChecked()) {
    Sha256Digest digest;
    memcpy(digest.data(), m_pInfo->expectedDigest, digest.size());
    wanted.digestHex = DigestHex(digest);
  }
  m_kept.Prepare(wanted.packed ? dataDir + "\\" + packEntry : localPath, wanted);
  m_attempt.UseKeptPart(&m_kept);
}

// The kept part is not continued: it goes, and the next request asks for the whole body.
void HttpDownload::StartOver(const char* why) {
  m_trace("Kept part dropped (%s), starting over!\r\n", why);
  m_kept.Discard();
  m_resumeFrom = 0;
  m_attempt.AskFrom(0);
}

HttpDownload::RoundOutcome HttpDownload::SaveFile() {
  m_attempt.DropBody();
  const uint32_t status = m_pInfo->httpStatus;
  uint64_t continueFrom = 0;
  if (m_resumeFrom != 0 && (status == 200 || status == 206 || status == 416)) {
    // Only bytes the host confirmed as the rest of the same body are appended.
    switch (JudgeRangeAnswer(m_attempt.LastRangeAnswer(), m_resumeFrom, m_kept.Record())) {
      case RangeVerdict::kContinue:
        continueFrom = m_resumeFrom;
        break;
      case RangeVerdict::kWhole:
        StartOver("the whole body came");  // and is taken below
        break;
      case RangeVerdict::kStartOver:
        StartOver("not the rest asked for");
        m_pInfo->error = HTTPDF_ERR_STATUS;
        return RoundOutcome::kRetry;
    }
  }
  if (continueFrom != 0) {
    const HttpAttempt::BodyOutcome outcome = m_attempt.ReceiveBody(continueFrom);
    if (outcome == HttpAttempt::BodyOutcome::kStored) return RoundOutcome::kStored;
    if (outcome == HttpAttempt::BodyOutcome::kRetry || outcome == HttpAttempt::BodyOutcome::kTooLarge)
      return outcome == HttpAttempt::BodyOutcome::kRetry ? RoundOutcome::kRetry : RoundOutcome::kTooLarge;
    // The kept bytes could not be read back, or with the rest are not the body: the
    // whole body is asked for once more before anything is judged final.
    m_attempt.DropBody();
    StartOver("the continued body was refused");
    return RoundOutcome::kRetry;
  }
  if (status != 200) {
    m_pInfo->error = HTTPDF_ERR_STATUS;
    const bool missing = m_pInfo->httpStatus == 404 && (m_pInfo->flags & HTTPDF_FLAG_MISSING_IS_FINAL) != 0;
    return missing ? RoundOutcome::kMissing : RoundOutcome::kRetry;
  }
  switch (m_attempt.ReceiveBody()) {
    case HttpAttempt::BodyOutcome::kStored: return RoundOutcome::kStored;
    case HttpAttempt::BodyOutcome::kRetry: return RoundOutcome::kRetry;
    case HttpAttempt::BodyOutcome::kStoreFailed: return RoundOutcome::kStoreFailed;
    case HttpAttempt::BodyOutcome::kSizeFailed: return RoundOutcome::kSizeFailed;
    case HttpAttempt::BodyOutcome::kDigestFailed: return RoundOutcome::kDigestFailed;
    case HttpAttempt::BodyOutcome::kTooLarge: return RoundOutcome::kTooLarge;
  }
  return RoundOutcome::kStoreFailed;
}

void HttpDownload::OnBodyBegin() {
  m_notify.kind = HTTPDF_STATUS_PROGRESS;
  m_notify.localName = m_attempt.LocalName().c_str();
  m_notify.totalSize = m_pInfo->totalSize;
  m_notify.httpStatus = m_pInfo->httpStatus;
  m_notify.answerBytes = 0;
}

bool HttpDownload::OnBodyBytes(uint32_t bytes, DWORD bodyStart) {
  if ((m_pInfo->flags & HTTPDF_FLAG_NOTIFY) == 0) return true;
  m_notify.receivedBytes += bytes;
  m_notify.answerBytes += bytes;
  m_notify.chunkBytes = bytes;
  m_notify.elapsedMs = GetTickCount() - bodyStart;
  m_notify.threadId = m_pInfo->threadId;
  if (Notify() != 0) return true;
  m_pInfo->error = HTTPDF_ERR_ABORTED;
  m_pInfo->received = 0;
  return false;
}

// A body that is not stored, final for this transfer: no retry.
bool HttpDownload::FailBody(uint32_t error, int messageIndex) {
  m_attempt.DropBody();
  m_kept.Discard();
  m_pInfo->error = error;
  m_pInfo->received = 0;
  Report(messageIndex, error);
  return false;
}

void HttpDownload::Report(int messageIndex, uint32_t number) {
  if (IsCancelled()) return;  // stopped: not a network failure, and nobody listens
  if (IsDelta()) {
    char reason[BodySink::kErrorTextSize + 32];
    if (messageIndex == kMessageDigestRefused) {
      common::CopyText(reason, "the delta differs from the manifest");
    } else if (messageIndex == kMessageSaveError || messageIndex == kMessageDiskFull) {
      common::CopyText(reason, m_storeError.c_str());
    } else {
      snprintf(reason, sizeof reason, "transfer failed, errorid = [%d]", static_cast<int>(m_pInfo->error));
    }
    FallBackFromDelta(reason);
    return;
  }
  if (messageIndex == kMessageSaveError || messageIndex == kMessageDiskFull) {
    LogReceivedFileError();
    if (messageIndex == kMessageDiskFull)
      common::PivotalLogf(common::kPivotalShortLine, "=>[error]: the disk is full, the file was not stored!\n");
  } else if (messageIndex == kMessageDownloadFailed) {
    common::PivotalLogf(common::kPivotalLongLine,
                        "=>[error]: game resource file download failed, errorid = [%d].\n",
                        static_cast<int>(number));
  }
  if (messageIndex == kMessageDownloadFailed || messageIndex == kMessageNone)
    LogLastAttempt(m_pInfo->error, m_attempt.SocketError(), m_pInfo->httpStatus);
  if (messageIndex == kMessageDigestRefused) {
    common::PivotalLogf(common::kPivotalShortLine, "=>[error]: file differs from the manifest, refused! (error=[%d])\n",
                        static_cast<int>(number));
    common::PivotalLogf(common::kPivotalLongLine, "URL: %s\n", m_pInfo->url);
  } else {
    common::PivotalLogf(common::kPivotalLongLine, "File: %s\n", m_pInfo->url);
  }
  const NetErrorHook hook = m_pInfo->netErrorHook;
  if (hook != nullptr) {
    void* const context = m_pInfo->netErrorContext;
    const uint32_t runTag = m_pInfo->runTag;
    const unsigned kind = messageIndex == kMessageDigestRefused ? kNetErrorRefused
                          : messageIndex == kMessageDiskFull    ? kNetErrorDiskFull
                                                                : kNetErrorNetwork;
    CallRequester([hook, context, runTag, kind] { hook(context, runTag, kind); });
  }
  NotifyFailure();
}

bool HttpDownload::IsDelta() const { return (m_pInfo->flags & HTTPDF_FLAG_DELTA) != 0; }

// What applying the delta holds at most: a window of the reference (the local file)
// and the decoder's window.
uint64_t HttpDownload::DeltaMemoryNeed() const {
  WIN32_FILE_ATTRIBUTE_DATA attributes{};
  uint64_t reference = 0;
  if (GetFileAttributesExA(m_attempt.LocalPathAtInit().c_str(), GetFileExInfoStandard, &attributes))
    reference = (uint64_t(attributes.nFileSizeHigh) << 32) | attributes.nFileSizeLow;
  return DeltaMemoryBound(reference, m_pInfo->expectedDataSize);
}

// A delta not applied, for whatever reason, is no failure of the update: no network
// failure is reported, the kept part goes (the whole file's body is another), and the
// final notification's error HTTPDF_ERR_DELTA tells the requester to fetch the whole file.
void HttpDownload::FallBackFromDelta(const char* reason) {
  m_attempt.DropBody();
  m_kept.Discard();
  m_pInfo->error = HTTPDF_ERR_DELTA;
  m_pInfo->received = 0;
  m_trace("Delta not applied (%s)!\r\n", reason);
  common::PivotalLogf(common::kPivotalLongLine, "=>[delta]: not applied (%s), the whole file is fetched: %s\n",
                      reason, m_attempt.LocalPathAtInit().c_str());
  // The requester learns which file to fetch whole, even when no body began.
  NotifyFailure(m_attempt.LocalPathAtInit().c_str());
}

// The one final failure notification.
void HttpDownload::NotifyFailure(const char* localName) {
  if ((m_pInfo->flags & HTTPDF_FLAG_NOTIFY) == 0 || m_bFinalSent) return;
  m_bFinalSent = true;
  m_notify.kind = HTTPDF_STATUS_FAILED;
  m_notify.localName = localName != nullptr ? localName : m_attempt.LocalName().c_str();
  m_notify.url = m_attempt.Url().c_str();
  m_notify.threadId = m_pInfo->threadId;
  m_notify.errorCode = m_pInfo->error;
  if (Notify() == 0) m_pInfo->error = HTTPDF_ERR_ABORTED;
}

// Calls the requester's callback; 0 (stop) when there is none to call or the
// pool has cancelled this transfer.
int HttpDownload::Notify() {
  if ((m_pInfo->flags & HTTPDF_FLAG_NOTIFY) == 0 || m_pInfo->callback == nullptr) return 1;
  m_notify.contentLength = m_attempt.ContentLength();
  int result = 0;
  CallRequester([&] { result = m_pInfo->callback(m_pInfo->callbackContext, &m_notify); });
  return result;
}

}  // namespace vmr
