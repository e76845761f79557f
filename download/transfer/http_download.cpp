#include "download/transfer/http_download.h"

#include <wininet.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "common/fixed_text.h"
#include "common/log/pivotal_log.h"
#include "download/config/engine_state.h"
#include "download/config/trace_log.h"
#include "download/transfer/file_store.h"
#include "download/transfer/net_error.h"
#include "download/transfer/request_path.h"

namespace vmr {
namespace {

constexpr int kRequestAttempts = 5;
constexpr int kSaveLoops = 5;
constexpr DWORD kReceiveTimeoutMs = 10000;
constexpr DWORD kSendTimeoutMs = 5000;
constexpr DWORD kConnectWaitMs = 10000;
constexpr DWORD kPollSliceMs = 100;  // how soon a cancelled connect notices
constexpr int kMakeDirsTries = 12;
// A receive into a buffer first touches every page of the room it offers (Wine makes
// sure the buffer is writable), so a receive never offers much more room than it needs:
// a head and the start of its body come in this much room at a time, a body of known
// length in the room its rest needs.
constexpr size_t kHeadReceiveRoom = 65536;
constexpr size_t kRecordTextSize = 260;  // url, localPath, tracePath, dataDir of the record

// Pivotal-log message indices used by Report.
constexpr int kMessageNone = 0;
constexpr int kMessageSaveError = 12;
constexpr int kMessageDownloadFailed = 13;
constexpr int kMessageDigestRefused = 14;

void SetSocketTimeout(SOCKET socket, int option, DWORD milliseconds) {
  const uint32_t block[2] = {milliseconds, 0};
  setsockopt(socket, SOL_SOCKET, option, reinterpret_cast<const char*>(block), sizeof block);
}

void SetSocketInt(SOCKET socket, int option, int value) {
  setsockopt(socket, SOL_SOCKET, option, reinterpret_cast<const char*>(&value), sizeof value);
}

bool SetBlocking(SOCKET socket, bool blocking) {
  u_long nonBlocking = blocking ? 0 : 1;
  return ioctlsocket(socket, FIONBIO, &nonBlocking) == 0;
}

bool ResolveIPv4(const char* host, in_addr* address) {
  const unsigned long dotted = inet_addr(host);
  if (dotted != INADDR_NONE || strcmp(host, "255.255.255.255") == 0) {
    address->s_addr = dotted;
    return true;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr) return false;
  *address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  return true;
}

// Receive buffers are kept for the next transfer: a fresh one per file costs a mapping
// of its own and a page fault for every page it fills. At most this many are kept.
constexpr size_t kKeptReceiveBuffers = 8;

struct SpareReceiveBuffers {
  std::mutex lock;
  std::vector<char*> spare;
};
SpareReceiveBuffers& Spares() {
  static SpareReceiveBuffers* spares = new SpareReceiveBuffers;  // lives to the process's end
  return *spares;
}

char* TakeReceiveBuffer() {
  {
    SpareReceiveBuffers& spares = Spares();
    std::lock_guard<std::mutex> hold(spares.lock);
    if (!spares.spare.empty()) {
      char* buffer = spares.spare.back();
      spares.spare.pop_back();
      return buffer;
    }
  }
  return new (std::nothrow) char[kReceiveBufferSize];
}

void ReturnReceiveBuffer(char* buffer) {
  if (buffer == nullptr) return;
  {
    SpareReceiveBuffers& spares = Spares();
    std::lock_guard<std::mutex> hold(spares.lock);
    if (spares.spare.size() < kKeptReceiveBuffers) {
      try {
        spares.spare.push_back(buffer);
        return;
      } catch (...) {
      }
    }
  }
  delete[] buffer;
}

// Without a line feed of its own: the log adds it.
void LogReceivedFileError() {
  char line[common::kPivotalShortLine];
  // Spelled as the log readers expect; do not correct.
  common::CopyText(line, "=>[error]: received file error when save file!");
  common::WritePivotalLog(line, sizeof line);
}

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
  m_sink.reset();
  ReturnReceiveBuffer(m_receiveBuffer.release());
  m_socket.Reset();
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
  if (!RecordText(info->url, &m_url) || !RecordText(info->localPath, &m_localPathAtInit)) return false;
  if (m_url.empty() || m_localPathAtInit.empty()) return false;
  if ((info->flags & HTTPDF_FLAG_NOTIFY) != 0 && info->callback == nullptr) return false;
  if (!RecordText(info->tracePath, &m_tracePath)) m_tracePath.clear();
  if (!RecordText(info->dataDir, &m_dataDir)) return false;
  // The local name is the requester's, whole: never completed from the URL.
  if (!IsFileLocalPath(m_localPathAtInit)) return false;
  // A pack is the one file it is requested as, below its folder.
  m_packEntry.clear();
  if (info->compressed != 0 && !PackEntryOfRequest(m_localPathAtInit, m_dataDir, &m_packEntry)) return false;
  info->error = HTTPDF_ERR_NONE;
  info->received = 0;
  m_pInfo = info;

  // The receive buffer is taken by Execute, so queued transfers stay small.
  m_notify = HttpDownloadNotify{};
  m_socket.Reset();
  m_host.clear();
  m_requestPath.clear();
  m_localName.clear();
  m_port = 0;
  m_dwLocalPathCapacity = info->localPathCapacity;
  m_notify.threadId = info->threadId;
  m_notify.fileType = info->fileType;
  m_dwStartTick = info->requestTick;
  m_dwLastTraceTick = GetTickCount();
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
      m_sink.reset();
      m_pInfo->error = HTTPDF_ERR_FAULT;
      m_pInfo->received = 0;
      Trace("Transfer fault!\r\n");
      if (!m_bFinalSent) Report(kMessageDownloadFailed, HTTPDF_ERR_FAULT);
    } catch (...) {
    }
    return false;
  }
}

bool HttpDownload::Run(uint32_t threadId) {
  m_dwLastTraceTick = GetTickCount();
  m_threadId = threadId;
  m_pInfo->threadId = threadId;
  if (Gate() != nullptr) Gate()->SetCancelAction(&HttpDownload::ShutDownSocket, this);

  Trace("==========\r\n");
  Trace("Not Speed Limit!\r\n");  // worded as the trace readers expect; do not correct
  m_pInfo->totalSize = 0;
  m_pInfo->received = 0;

  ReturnReceiveBuffer(m_receiveBuffer.release());
  m_receiveBuffer.reset(TakeReceiveBuffer());
  if (!m_receiveBuffer) {
    m_pInfo->error = HTTPDF_ERR_RECEIVE;
    Report(kMessageDownloadFailed, m_pInfo->error);
    return false;
  }

  bool saved = false;
  for (int saveLoop = 1; saveLoop <= kSaveLoops && !saved; ++saveLoop) {
    bool opened = false;
    for (int attempt = 1; attempt <= kRequestAttempts && !opened; ++attempt) {
      opened = OpenResponse();
      if (IsCancelled()) {
        m_pInfo->error = HTTPDF_ERR_ABORTED;
        return false;
      }
      if (!opened) Trace("SaveLoop = %d, Request = %d!\r\n", saveLoop, attempt);
    }
    if (!opened) {
      Report(kMessageDownloadFailed, m_pInfo->error);
      return false;
    }
    BodyOutcome outcome = SaveFile();
    // The expected size is the one the manifest signed: another size is not its file.
    if (outcome == BodyOutcome::kSizeFailed && DigestChecked()) outcome = BodyOutcome::kDigestFailed;
    if (IsCancelled()) {
      m_sink.reset();
      m_pInfo->error = HTTPDF_ERR_ABORTED;
      return false;
    }
    switch (outcome) {
      case BodyOutcome::kStored:
        saved = true;
        break;
      case BodyOutcome::kRetry:
        Trace("SaveFile Failed! SaveLoop = %d!\r\n", saveLoop);
        break;
      case BodyOutcome::kMissing:
        Trace("Not found, final!\r\n");
        NotifyFailure();
        return false;
      case BodyOutcome::kDigestFailed:
        return FailBody(HTTPDF_ERR_DIGEST, kMessageDigestRefused);  // the same bytes would come again
      case BodyOutcome::kStoreFailed:
        Trace("WriteFile Failed! %s\r\n", m_sink ? m_sink->ErrorText() : "CreateDirectory failed!");
        return FailBody(m_sink && m_sink->SizeMismatch() ? HTTPDF_ERR_SIZE : m_pInfo->error, kMessageSaveError);
      case BodyOutcome::kSizeFailed:
        return FailBody(HTTPDF_ERR_SIZE, kMessageDownloadFailed);
      case BodyOutcome::kTooLarge:
        // The next lines name the address.
        common::PivotalLogf(common::kPivotalShortLine, "=>[error]: file beyond %u bytes, refused!\n",
                            static_cast<unsigned>(m_pInfo->maxBodySize));
        return FailBody(HTTPDF_ERR_TOO_LARGE, kMessageDownloadFailed);
    }
  }
  if (!saved) {
    Trace("SaveFile Failed!\r\n");
    Report(kMessageNone, 0);
    return false;
  }
  m_sink.reset();
  KeepConnection();
  m_pInfo->received = m_dwBodyReceived;

  if ((m_pInfo->flags & HTTPDF_FLAG_NOTIFY) != 0) {
    Trace("HTTPDF_STATUS_COMPLETE!\r\n");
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
  Trace("HttpDownload Complete!\r\n");
  return true;
}

bool HttpDownload::OpenResponse() {
  int redirects = 0;
  bool takeKept = m_idle != nullptr;
  for (;;) {
    CloseSocket();
    m_pInfo->error = HTTPDF_ERR_NONE;
    m_socketError = 0;
    // A kept connection is chosen by the host, so with reuse the URL is read first;
    // without it, the socket is made first.
    bool reused = false;
    if (m_idle) {
      if (!AnalyzeURLStep()) return false;
      reused = takeKept && TakeKeptConnection();
    }
    if (!reused) {
      Trace("InitSocket!\r\n");
      if (!OpenSocket()) {
        m_pInfo->error = HTTPDF_ERR_SOCKET;
        return false;
      }
      if (!m_idle && !AnalyzeURLStep()) return false;
      Trace("Connect!\r\n");
      if (!Connect()) {
        m_pInfo->error = HTTPDF_ERR_CONNECT;
        return false;
      }
    }
    if (!SendAndReceiveHead()) {
      // A kept connection the host closed meanwhile ends before any byte of an answer:
      // the request goes once more on a new connection, and that is no new attempt.
      if (!reused || IsCancelled() || m_dwHeadBytes != 0) return false;
      Trace("Kept connection closed by the host!\r\n");
      takeKept = false;
      continue;
    }
    if (m_pInfo->httpStatus == 3 && MayFollowRedirect(redirects)) {
      ++redirects;
      continue;
    }
    return true;  // the status is judged by SaveFile
  }
}

bool HttpDownload::AnalyzeURLStep() {
  Trace("AnalyzeURL!\r\n");
  if (AnalyzeURL()) return true;
  m_pInfo->error = HTTPDF_ERR_URL;
  return false;
}

bool HttpDownload::SendAndReceiveHead() {
  m_dwHeadBytes = 0;
  Trace("Request!\r\n");
  if (!Request()) {
    m_pInfo->error = HTTPDF_ERR_SEND;
    return false;
  }
  Trace("Receive HttpHeaderInfo!\r\n");
  if (!ReceiveHead()) {
    m_pInfo->error = HTTPDF_ERR_RECEIVE;
    return false;
  }
  return true;
}

// Moves a connection kept for this host into m_socket (under the gate, which may shut
// it down from now on).
bool HttpDownload::TakeKeptConnection() {
  common::ScopedSocket kept = m_idle->Take(m_host, m_port);
  if (!kept.Valid()) return false;
  bool adopted = false;
  UnderGate([&](bool gateClosed) {
    if (gateClosed) return;
    m_socket = std::move(kept);
    adopted = true;
  });
  return adopted;
}

// After a stored body: leaves the connection for the next transfer to this host when
// the host keeps it open and nothing of another answer was read from it.
void HttpDownload::KeepConnection() {
  if (!m_idle || !m_bKeepAliveOffered || !m_bBodyExact) return;
  common::ScopedSocket keeping;
  UnderGate([&](bool gateClosed) {
    if (!gateClosed) keeping = std::move(m_socket);
  });
  m_idle->Give(m_host, m_port, std::move(keeping));
}

// Receives until the head is whole; it may come in several pieces.
bool HttpDownload::ReceiveHead() {
  char* buffer = m_receiveBuffer.get();
  m_dwHeadBytes = 0;
  HttpHead head;
  for (;;) {
    int socketError = 0;
    const size_t room = std::min(kReceiveBufferSize - m_dwHeadBytes, kHeadReceiveRoom);
    const int received = Receive(buffer + m_dwHeadBytes, static_cast<int>(room), &socketError);
    if (received < 0) {
      m_socketError = socketError;
      Trace("SOCKET ERROR CODE = [%d]! PARAM = [%s]!\r\n", socketError, "recv");
      return false;
    }
    if (received == 0) return false;  // closed before the head was whole
    m_dwHeadBytes += static_cast<size_t>(received);
    const HeadStatus parsed = ParseHttpHead(buffer, m_dwHeadBytes, &head);
    if (parsed == HeadStatus::kOk) return ReadResponseHead(head);
    // A NUL ends the head's text for good; so does a full buffer.
    const bool stuck = memchr(buffer, 0, m_dwHeadBytes) != nullptr || m_dwHeadBytes == kReceiveBufferSize;
    if (parsed != HeadStatus::kIncomplete || stuck) {
      Trace("Bad HttpHeaderInfo: %s!\r\n", HeadStatusText(parsed));
      return false;
    }
  }
}

bool HttpDownload::ReadResponseHead(const HttpHead& head) {
  if (head.hasLocation) {
    // A target too long for a URL is dropped: the next attempt fails as a bad URL.
    if (head.locationLength < kUrlSize) {
      m_url.assign(m_receiveBuffer.get() + head.locationOffset, head.locationLength);
    } else {
      m_url.clear();
    }
    Trace("reloaction=====> %s\r\n", m_url.c_str());  // spelled as the trace readers expect; do not correct
  }
  m_pInfo->httpStatus = head.status;
  m_pInfo->totalSize = head.totalSize;
  m_bKeepAliveOffered = head.keepAlive && head.hasBody;
  m_notify.contentLength = head.contentLength;
  Trace("Parse HttpHeaderInfo, dwHTTPStatusCode = %d!\r\n", static_cast<int>(head.status));
  if (head.status == 3) CloseSocket();
  m_dwBodyOffset = head.hasBody ? head.bodyOffset : m_dwHeadBytes;
  const size_t bodyBytes = m_dwHeadBytes - m_dwBodyOffset;
  if (bodyBytes != 0) Trace("GetHttpHeaderInfo: m_dwBytesToWrite = %d\r\n", static_cast<int>(bodyBytes));
  m_bLengthKnown = !head.hasBody || head.hasLength;  // without a length the body runs to the close
  return true;
}

bool HttpDownload::OpenSocket() {
  bool cancelled = false;
  UnderGate([&](bool gateClosed) {
    cancelled = gateClosed;
    if (!cancelled) m_socket.Reset(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  });
  if (cancelled) return false;
  if (!m_socket.Valid()) {
    m_socketError = WSAGetLastError();
    Trace("SOCKET ERROR CODE = [%d]!\r\n", m_socketError);
    return false;
  }
  // Only what changes the transfer: each option is a call into the system (the request
  // is small, so the send buffer stays as it is).
  SetSocketInt(m_socket.Get(), SO_RCVBUF, static_cast<int>(kReceiveBufferSize));
  SetSocketTimeout(m_socket.Get(), SO_RCVTIMEO, kReceiveTimeoutMs);
  SetSocketTimeout(m_socket.Get(), SO_SNDTIMEO, kSendTimeoutMs);
  return true;
}

void HttpDownload::CloseSocket() {
  UnderGate([&](bool) { m_socket.Reset(); });
}

// The cancel action, under the gate's lock: ends the connection's receives and sends
// at once; the handle stays this transfer's to close.
void HttpDownload::ShutDownSocket(void* self) {
  auto* transfer = static_cast<HttpDownload*>(self);
  if (transfer->m_socket.Valid()) shutdown(transfer->m_socket.Get(), SD_BOTH);
}

bool HttpDownload::AnalyzeURL() {
  if (m_url.empty() || m_url.size() >= kUrlSize) return false;
  std::unique_ptr<char[]> parts(new char[3 * kUrlSize]);
  char* hostPart = parts.get();
  char* path = hostPart + kUrlSize;
  char* extra = path + kUrlSize;
  char scheme[32], user[256], password[256];
  URL_COMPONENTSA components{};
  components.dwStructSize = sizeof components;
  components.lpszScheme = scheme;
  components.dwSchemeLength = sizeof scheme;
  components.lpszHostName = hostPart;
  components.dwHostNameLength = kUrlSize;
  components.lpszUserName = user;
  components.dwUserNameLength = sizeof user;
  components.lpszPassword = password;
  components.dwPasswordLength = sizeof password;
  components.lpszUrlPath = path;
  components.dwUrlPathLength = kUrlSize;
  components.lpszExtraInfo = extra;
  components.dwExtraInfoLength = kUrlSize;
  if (!InternetCrackUrlA(m_url.c_str(), 0, 0, &components)) return false;
  if (components.nScheme != INTERNET_SCHEME_HTTP || components.dwUrlPathLength == 1) return false;
  if (components.dwHostNameLength == 0) return false;  // would resolve to this machine
  m_host = hostPart;
  m_requestPath = BuildRequestPath(path, extra);
  m_port = components.nPort != 0 ? components.nPort : INTERNET_DEFAULT_HTTP_PORT;
  return true;
}

bool HttpDownload::Connect() {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(m_port);
  if (!ResolveIPv4(m_host.c_str(), &address.sin_addr)) {
    m_socketError = WSAHOST_NOT_FOUND;
    return false;
  }
  if (!SetBlocking(m_socket.Get(), false)) return false;
  if (connect(m_socket.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    m_socketError = WSAGetLastError();
    if (m_socketError != WSAEWOULDBLOCK) return false;
    m_socketError = WSAETIMEDOUT;  // unless the wait below ends otherwise
    // Wait in slices so a cancelled transfer stops promptly.
    for (DWORD waited = 0; waited < kConnectWaitMs && !IsCancelled(); waited += kPollSliceMs) {
      fd_set writable, failed;
      FD_ZERO(&writable);
      FD_ZERO(&failed);
      FD_SET(m_socket.Get(), &writable);
      FD_SET(m_socket.Get(), &failed);
      timeval slice{0, static_cast<long>(kPollSliceMs * 1000)};
      const int ready = select(0, nullptr, &writable, &failed, &slice);
      if (ready == 0) continue;
      int pending = 0;
      int length = sizeof pending;
      getsockopt(m_socket.Get(), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&pending), &length);
      if (ready < 0 || FD_ISSET(m_socket.Get(), &failed) || pending != 0) {
        m_socketError = pending != 0 ? pending : WSAGetLastError();
        return false;
      }
      m_socketError = 0;
      break;
    }
    if (IsCancelled()) return false;
  }
  return SetBlocking(m_socket.Get(), true);
}

bool HttpDownload::Request() {
  // The requester's URL holds names as they are stored; a redirect's target is the
  // host's own URL, already encoded.
  const bool redirected = m_url != m_pInfo->url;
  const std::string text = FormatHttpRequest(redirected ? m_requestPath : EncodeRequestPath(m_requestPath), m_host,
                                             m_port, m_idle != nullptr);
  if (text.empty()) return false;
  if (send(m_socket.Get(), text.data(), static_cast<int>(text.size()), 0) == SOCKET_ERROR) {
    m_socketError = WSAGetLastError();
    Trace("SOCKET ERROR CODE = [%d]!\r\n", m_socketError);
    return false;
  }
  Trace("Request %s\r\n", text.c_str());
  return true;
}

int HttpDownload::Receive(char* buffer, int size, int* socketError) {
  if (IsCancelled()) {
    *socketError = WSAEINTR;
    return -1;
  }
  const int received = recv(m_socket.Get(), buffer, size, 0);
  if (received < 0) *socketError = WSAGetLastError();
  return received;
}

bool HttpDownload::SizesChecked() const { return (m_pInfo->flags & HTTPDF_FLAG_CHECK_SIZES) != 0; }

bool HttpDownload::DigestChecked() const { return (m_pInfo->flags & HTTPDF_FLAG_CHECK_DIGEST) != 0; }

HttpDownload::BodyOutcome HttpDownload::SaveFile() {
  m_sink.reset();
  m_digest.reset();
  if (m_pInfo->httpStatus != 200) {
    m_pInfo->error = HTTPDF_ERR_STATUS;
    const bool missing = m_pInfo->httpStatus == 404 && (m_pInfo->flags & HTTPDF_FLAG_MISSING_IS_FINAL) != 0;
    return missing ? BodyOutcome::kMissing : BodyOutcome::kRetry;
  }
  // A name that does not fit is refused rather than cut: a cut name is another file.
  m_localName = m_localPathAtInit;
  const size_t length = m_localName.size();
  if (length + 1 > m_dwLocalPathCapacity || length + 1 > kLocalPathSize) {
    m_pInfo->localPathCapacity = static_cast<uint32_t>(length + 1);
    m_pInfo->error = HTTPDF_ERR_PATH_TOO_LONG;
    return BodyOutcome::kRetry;
  }
  common::CopyText(m_pInfo->localPath, std::min<size_t>(m_dwLocalPathCapacity, sizeof m_pInfo->localPath),
                   m_localName.c_str());

  const bool lengthKnown = m_bLengthKnown;
  const uint32_t bodyLength = lengthKnown ? m_pInfo->totalSize : 0;
  if (SizesChecked() && lengthKnown && bodyLength != m_pInfo->expectedSize) {
    Trace("Size %u announced, %u expected!\r\n", bodyLength, m_pInfo->expectedSize);
    return BodyOutcome::kSizeFailed;
  }
  if (m_pInfo->maxBodySize != 0 && lengthKnown && bodyLength > m_pInfo->maxBodySize) {
    Trace("Size %u announced, at most %u taken!\r\n", bodyLength, m_pInfo->maxBodySize);
    return BodyOutcome::kTooLarge;
  }
  if (!OpenSink()) return BodyOutcome::kStoreFailed;
  return ReceiveBody(bodyLength, lengthKnown);
}

// Opens where the body goes; false (storing failed) leaves m_sink null when even the
// folders cannot be made.
bool HttpDownload::OpenSink() {
  bool folders = false;
  for (int attempt = 0; attempt < kMakeDirsTries && !folders; ++attempt) {
    if (attempt > 0) Sleep(5);
    folders = MakeDirs(m_localPathAtInit.c_str());
  }
  if (!folders) return false;
  BodyObserver* observer = m_pObserver;
  if (DigestChecked()) {
    m_digest.reset(new ServedDigest(m_pObserver));
    observer = m_digest.get();
  }
  if (m_pInfo->compressed != 0) {
    PackLimits limits;
    limits.checkDataSize = SizesChecked();
    limits.dataSize = m_pInfo->expectedDataSize;
    limits.requestedEntry = m_packEntry;
    PackPlacement placement;
    placement.dataDir = m_dataDir;
    placement.folder = static_cast<DataFolderKind>(m_pInfo->dataFolderKind);
    placement.phase = static_cast<UpdatePhase>(m_pInfo->updatePhase);
    m_sink.reset(new PackBodySink(observer, placement, limits));
    return true;
  }
  auto* file = new FileBodySink(observer, m_localName);
  m_sink.reset(file);
  return file->Open();
}

// Hands the body to the sink as it arrives: first the bytes that came with the head,
// then every receive, up to the announced length or, without one, to the close.
HttpDownload::BodyOutcome HttpDownload::ReceiveBody(uint32_t bodyLength, bool lengthKnown) {
  m_notify.kind = HTTPDF_STATUS_PROGRESS;
  m_notify.localName = m_localName.c_str();
  m_notify.totalSize = m_pInfo->totalSize;
  m_notify.httpStatus = m_pInfo->httpStatus;
  // Without a length: up to the size the catalog names (one byte more shows a longer
  // body), else the size cap; never beyond the record's own cap (and one byte).
  uint64_t limit = lengthKnown ? bodyLength
                               : (SizesChecked() ? uint64_t(m_pInfo->expectedSize) + 1
                                                 : uint64_t(kMaxAnnouncedSize) + 1);
  const uint32_t cap = m_pInfo->maxBodySize;
  if (!lengthKnown && cap != 0) limit = std::min<uint64_t>(limit, uint64_t(cap) + 1);
  m_dwBodyReceived = 0;
  m_bDraining = false;
  m_bBodyExact = false;
  bool beyondBody = false;  // bytes of the connection past this body were read
  const DWORD bodyStart = GetTickCount();
  const char* chunk = m_receiveBuffer.get() + m_dwBodyOffset;
  uint64_t chunkSize = m_dwHeadBytes - m_dwBodyOffset;
  for (;;) {
    const uint32_t take = static_cast<uint32_t>(std::min<uint64_t>(chunkSize, limit - m_dwBodyReceived));
    if (take < chunkSize) beyondBody = true;
    // Field names spelled as the trace readers expect; do not correct.
    Trace("nSegmentBuffLen = %d, m_dwSegmentBytesToWritten = %d, m_dwBytesToWrite = %d\r\n",
          static_cast<int>(bodyLength + 1), static_cast<int>(m_dwBodyReceived), static_cast<int>(take));
    if (take != 0 && !StoreOrDrain(reinterpret_cast<const uint8_t*>(chunk), take)) return BodyOutcome::kStoreFailed;
    m_dwBodyReceived += take;
    if (!Progress(take, bodyStart)) return BodyOutcome::kRetry;
    if (!lengthKnown && m_dwBodyReceived >= limit) {
      Trace("Body beyond %u bytes!\r\n", static_cast<unsigned>(limit - 1));
      return cap != 0 && m_dwBodyReceived > cap ? BodyOutcome::kTooLarge : BodyOutcome::kSizeFailed;
    }
    if (lengthKnown && m_dwBodyReceived == bodyLength) break;  // bytes beyond the length are dropped
    int socketError = 0;
    const uint64_t room = lengthKnown ? std::min<uint64_t>(kReceiveBufferSize, bodyLength - m_dwBodyReceived)
                                      : kReceiveBufferSize;
    const int received = Receive(m_receiveBuffer.get(), static_cast<int>(room), &socketError);
    if (received < 0 && !IsCancelled()) {
      Trace("SOCKET ERROR CODE = [%d]! PARAM = [%s]!\r\n", socketError, "recv");
    }
    if (received == 0 && !lengthKnown && !IsCancelled()) break;  // the close ends it
    if (received <= 0) {
      ReceiveFailure();
      return BodyOutcome::kRetry;
    }
    Trace("Received file size %d\r\n", received);
    chunk = m_receiveBuffer.get();
    chunkSize = static_cast<uint64_t>(received);
  }
  if (SizesChecked() && m_dwBodyReceived != m_pInfo->expectedSize) {
    Trace("Size %u received, %u expected!\r\n", m_dwBodyReceived, m_pInfo->expectedSize);
    return BodyOutcome::kSizeFailed;
  }
  if (!lengthKnown) m_pInfo->totalSize = m_dwBodyReceived;
  m_bBodyExact = lengthKnown && !beyondBody;
  if (m_bDraining || !m_sink->Finish()) {
    // Served bytes the sink refused are judged against the manifest first.
    const bool contentFault = m_bDraining || m_sink->ContentRejected();
    if (m_digest && contentFault && !m_digest->Matches(m_pInfo->expectedSize, m_pInfo->expectedDigest))
      return BodyOutcome::kDigestFailed;
    return BodyOutcome::kStoreFailed;
  }
  if (m_digest && !m_digest->Matches(m_pInfo->expectedSize, m_pInfo->expectedDigest)) {
    Trace("Digest differs from the manifest!\r\n");
    return BodyOutcome::kDigestFailed;
  }
  if (!m_sink->Commit()) return BodyOutcome::kStoreFailed;
  return BodyOutcome::kStored;
}

// Hands served bytes to the sink. When the sink refuses what a signed body holds, the
// rest is only hashed: the verdict then says whether the host served another file than
// the manifest's (a forgery, with the manifest's own line) or the signed file is bad.
bool HttpDownload::StoreOrDrain(const uint8_t* data, size_t size) {
  if (m_bDraining) {
    m_digest->OnServedBytes(data, size);
    return true;
  }
  if (m_sink->Write(data, size)) return true;
  m_bDraining = m_digest != nullptr && m_sink->ContentRejected();
  return m_bDraining;
}

bool HttpDownload::Progress(uint32_t bytes, DWORD bodyStart) {
  if ((m_pInfo->flags & HTTPDF_FLAG_NOTIFY) == 0) return true;
  m_notify.receivedBytes += bytes;
  m_notify.chunkBytes = bytes;
  m_notify.elapsedMs = GetTickCount() - bodyStart;
  m_notify.threadId = m_pInfo->threadId;
  if (Notify() != 0) return true;
  m_sink.reset();
  m_pInfo->error = HTTPDF_ERR_ABORTED;
  m_pInfo->received = 0;
  return false;
}

void HttpDownload::ReceiveFailure() {
  m_sink.reset();
  m_pInfo->error = IsCancelled() ? HTTPDF_ERR_ABORTED : HTTPDF_ERR_RECEIVE;
  m_pInfo->received = 0;
  if (IsCancelled()) return;
  LogReceivedFileError();
  common::PivotalLogf(common::kPivotalLongLine, "File: %s\n", m_pInfo->localPath);
}

// A body that is not stored, final for this transfer: no retry.
bool HttpDownload::FailBody(uint32_t error, int messageIndex) {
  m_sink.reset();
  m_pInfo->error = error;
  m_pInfo->received = 0;
  Report(messageIndex, error);
  return false;
}

void HttpDownload::Report(int messageIndex, uint32_t number) {
  if (IsCancelled()) return;  // stopped: not a network failure, and nobody listens
  if (messageIndex == kMessageSaveError) {
    LogReceivedFileError();
  } else if (messageIndex == kMessageDownloadFailed) {
    common::PivotalLogf(common::kPivotalLongLine,
                        "=>[error]: game resource file download failed, errorid = [%d].\n",
                        static_cast<int>(number));
  }
  if (messageIndex == kMessageDownloadFailed || messageIndex == kMessageNone)
    LogLastAttempt(m_pInfo->error, m_socketError, m_pInfo->httpStatus);
  if (messageIndex == kMessageDigestRefused) {
    common::PivotalLogf(common::kPivotalShortLine, "=>[error]: file differs from the manifest, refused! (error=[%d])\n",
                        static_cast<int>(number));
    common::PivotalLogf(common::kPivotalLongLine, "URL: %s\n", m_pInfo->url);
  } else {
    common::PivotalLogf(common::kPivotalLongLine, "File: %s\n", m_pInfo->url);
  }
  const uint32_t runTag = m_pInfo->runTag;
  const unsigned kind = messageIndex == kMessageDigestRefused ? kNetErrorRefused : kNetErrorNetwork;
  CallRequester([runTag, kind] { PostNetError(g_mainWindow, runTag, kind); });
  NotifyFailure();
}

// The one final failure notification.
void HttpDownload::NotifyFailure() {
  if ((m_pInfo->flags & HTTPDF_FLAG_NOTIFY) == 0 || m_bFinalSent) return;
  m_bFinalSent = true;
  m_notify.kind = HTTPDF_STATUS_FAILED;
  m_notify.localName = m_localName.c_str();
  m_notify.url = m_url.c_str();
  m_notify.threadId = m_pInfo->threadId;
  m_notify.errorCode = m_pInfo->error;
  if (Notify() == 0) m_pInfo->error = HTTPDF_ERR_ABORTED;
}

// Calls the requester's callback; 0 (stop) when there is none to call or the
// pool has cancelled this transfer.
int HttpDownload::Notify() {
  if ((m_pInfo->flags & HTTPDF_FLAG_NOTIFY) == 0 || m_pInfo->callback == nullptr) return 1;
  int result = 0;
  CallRequester([&] { result = m_pInfo->callback(m_pInfo->callbackContext, &m_notify); });
  return result;
}

void HttpDownload::Trace(const char* format, ...) {
  TraceLog log{m_tracePath.c_str(), m_threadId, m_dwLastTraceTick};
  va_list arguments;
  va_start(arguments, format);
  WriteTraceLineV(&log, GetTickCount(), format, arguments);
  va_end(arguments);
  m_dwLastTraceTick = log.lastLineTick;
}

}  // namespace vmr
