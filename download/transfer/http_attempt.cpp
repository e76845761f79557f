#include "download/transfer/http_attempt.h"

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
#include "download/config/trace_log.h"
#include "download/transfer/file_store.h"
#include "download/transfer/request_path.h"

namespace vmr {
namespace {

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

// What an idle connection holds, seen by a poll that does not wait.
enum class Waiting { kNothing, kClose, kBytes };

Waiting WaitingOn(SOCKET socket) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(socket, &readable);
  timeval now{0, 0};
  const int ready = select(0, &readable, nullptr, nullptr, &now);
  if (ready == 0) return Waiting::kNothing;
  if (ready < 0) return Waiting::kClose;  // not usable either way
  char first = 0;
  return recv(socket, &first, 1, MSG_PEEK) > 0 ? Waiting::kBytes : Waiting::kClose;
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

char* TakeSpareBuffer() {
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

void ReturnSpareBuffer(char* buffer) {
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

}  // namespace

void TransferTrace::operator()(const char* format, ...) {
  TraceLog log{path.c_str(), threadId, lastLineTick, true};  // Init kept the path only under PrintLog
  va_list arguments;
  va_start(arguments, format);
  WriteTraceLineV(&log, GetTickCount(), format, arguments);
  va_end(arguments);
  lastLineTick = log.lastLineTick;
}

// Without a line feed of its own: the log adds it.
void LogReceivedFileError() {
  char line[common::kPivotalShortLine];
  // Spelled as the log readers expect; do not correct.
  common::CopyText(line, "=>[error]: received file error when save file!");
  common::WritePivotalLog(line, sizeof line);
}

HttpAttempt::~HttpAttempt() {
  m_sink.reset();
  ReturnSpareBuffer(m_receiveBuffer.release());
  m_socket.Reset();
}

void HttpAttempt::Prepare(HttpDownloadInfo* info, std::string url, std::string localPath, std::string dataDir,
                          std::string packEntry) {
  m_pInfo = info;
  m_url = std::move(url);
  m_localPathAtInit = std::move(localPath);
  m_dataDir = std::move(dataDir);
  m_packEntry = std::move(packEntry);
  m_socket.Reset();
  m_host.clear();
  m_requestPath.clear();
  m_localName.clear();
  m_port = 0;
  m_contentLength = 0;
  m_dwLocalPathCapacity = info->localPathCapacity;
}

bool HttpAttempt::TakeReceiveBuffer() {
  ReturnSpareBuffer(m_receiveBuffer.release());
  m_receiveBuffer.reset(TakeSpareBuffer());
  return m_receiveBuffer != nullptr;
}

HttpAttempt::RequestOutcome HttpAttempt::Request(bool takeKept) {
  CloseSocket();
  m_pInfo->error = HTTPDF_ERR_NONE;
  m_socketError = 0;
  // A kept connection is chosen by the host, so with reuse the URL is read first;
  // without it, the socket is made first.
  bool reused = false;
  if (m_idle) {
    if (!AnalyzeURLStep()) return RequestOutcome::kFailed;
    reused = takeKept && TakeKeptConnection();
  }
  if (!reused) {
    m_trace("InitSocket!\r\n");
    if (!OpenSocket()) {
      m_pInfo->error = HTTPDF_ERR_SOCKET;
      return RequestOutcome::kFailed;
    }
    if (!m_idle && !AnalyzeURLStep()) return RequestOutcome::kFailed;
    m_trace("Connect!\r\n");
    if (!Connect()) {
      m_pInfo->error = HTTPDF_ERR_CONNECT;
      return RequestOutcome::kFailed;
    }
  }
  if (SendAndReceiveHead()) return RequestOutcome::kAnswered;
  // Nothing at all came back on a kept connection: the host had closed it meanwhile.
  const bool keptClosed = reused && !IsCancelled() && m_dwHeadBytes == 0;
  return keptClosed ? RequestOutcome::kKeptClosed : RequestOutcome::kFailed;
}

bool HttpAttempt::AnalyzeURLStep() {
  m_trace("AnalyzeURL!\r\n");
  if (AnalyzeURL()) return true;
  m_pInfo->error = HTTPDF_ERR_URL;
  return false;
}

bool HttpAttempt::SendAndReceiveHead() {
  m_dwHeadBytes = 0;
  m_trace("Request!\r\n");
  if (!Send()) {
    m_pInfo->error = HTTPDF_ERR_SEND;
    return false;
  }
  m_trace("Receive HttpHeaderInfo!\r\n");
  if (!ReceiveHead()) {
    m_pInfo->error = HTTPDF_ERR_RECEIVE;
    return false;
  }
  return true;
}

// Moves a connection kept for this host into m_socket (under the gate, which may shut
// it down from now on). One with anything waiting on it is closed instead: bytes the
// host sent after the answer it was kept after (or its close) would be read as the
// next answer.
bool HttpAttempt::TakeKeptConnection() {
  common::ScopedSocket kept = m_idle->Take(m_host, m_port);
  if (!kept.Valid()) return false;
  switch (WaitingOn(kept.Get())) {
    case Waiting::kNothing:
      break;
    case Waiting::kClose:
      m_trace("Kept connection closed by the host!\r\n");
      return false;
    case Waiting::kBytes:
      m_trace("Kept connection holds bytes of no request, closed!\r\n");
      return false;
  }
  bool adopted = false;
  UnderGate([&](bool gateClosed) {
    if (gateClosed) return;
    m_socket = std::move(kept);
    adopted = true;
  });
  return adopted;
}

void HttpAttempt::KeepConnection() {
  if (!m_idle || !m_bKeepAliveOffered || !m_bBodyExact) return;
  common::ScopedSocket keeping;
  UnderGate([&](bool gateClosed) {
    if (!gateClosed) keeping = std::move(m_socket);
  });
  m_idle->Give(m_host, m_port, std::move(keeping));
}

// Receives until the head is whole; it may come in several pieces. Each piece is
// searched for the head's end once; the head is parsed when it is whole.
bool HttpAttempt::ReceiveHead() {
  char* buffer = m_receiveBuffer.get();
  m_dwHeadBytes = 0;
  HeadEndScan scan;
  for (;;) {
    int socketError = 0;
    const size_t room = std::min(kReceiveBufferSize - m_dwHeadBytes, kHeadReceiveRoom);
    const int received = Receive(buffer + m_dwHeadBytes, static_cast<int>(room), &socketError);
    if (received < 0) {
      m_socketError = socketError;
      m_trace("SOCKET ERROR CODE = [%d]! PARAM = [%s]!\r\n", socketError, "recv");
      return false;
    }
    if (received == 0) return false;  // closed before the head was whole
    m_dwHeadBytes += static_cast<size_t>(received);
    const HeadEndScan::Result end = scan.Scan(buffer, m_dwHeadBytes);
    if (end == HeadEndScan::Result::kWhole) {
      HttpHead head;
      // A size the manifest signed is judged once the head is read (another size is not
      // its file); any other body is refused at the head beyond the cap.
      const uint64_t headLimit = DigestChecked() ? kMaxBodySizeLimit : kMaxAnnouncedSize;
      const HeadStatus parsed = ParseHttpHead(buffer, m_dwHeadBytes, &head, headLimit);
      if (parsed == HeadStatus::kOk) return ReadResponseHead(head);
      m_trace("Bad HttpHeaderInfo: %s!\r\n", HeadStatusText(parsed));
      return false;
    }
    // A NUL ends the head's text for good; so does a full buffer.
    if (end == HeadEndScan::Result::kNul || m_dwHeadBytes == kReceiveBufferSize) {
      m_trace("Bad HttpHeaderInfo: %s!\r\n", HeadStatusText(HeadStatus::kIncomplete));
      return false;
    }
  }
}

bool HttpAttempt::ReadResponseHead(const HttpHead& head) {
  if (head.hasLocation) {
    // A target too long for a URL is dropped: the next attempt fails as a bad URL.
    if (head.locationLength < kUrlSize) {
      m_url.assign(m_receiveBuffer.get() + head.locationOffset, head.locationLength);
    } else {
      m_url.clear();
    }
    m_trace("reloaction=====> %s\r\n", m_url.c_str());  // spelled as the trace readers expect; do not correct
  }
  m_pInfo->httpStatus = head.status;
  m_pInfo->totalSize = head.totalSize;
  m_bKeepAliveOffered = head.keepAlive && head.hasBody;
  m_contentLength = head.contentLength;
  m_trace("Parse HttpHeaderInfo, dwHTTPStatusCode = %d!\r\n", static_cast<int>(head.status));
  // What a range is judged by, and what a body kept for a resume is tied to.
  m_rangeAnswer = RangeAnswer();
  m_rangeAnswer.status = head.status;
  const bool rangeAnswer = head.status == 200 || head.status == 206 || head.status == 416;
  if (m_kept != nullptr && rangeAnswer && (m_rangeFrom != 0 || head.totalSize >= kMinKeptBodySize))
    ReadRangeAnswer(m_receiveBuffer.get(), m_dwHeadBytes, &m_rangeAnswer);
  if (head.status == 3) CloseSocket();
  m_dwBodyOffset = head.hasBody ? head.bodyOffset : m_dwHeadBytes;
  const size_t bodyBytes = m_dwHeadBytes - m_dwBodyOffset;
  if (bodyBytes != 0) m_trace("GetHttpHeaderInfo: m_dwBytesToWrite = %d\r\n", static_cast<int>(bodyBytes));
  m_bLengthKnown = !head.hasBody || head.hasLength;  // without a length the body runs to the close
  return true;
}

bool HttpAttempt::OpenSocket() {
  bool cancelled = false;
  UnderGate([&](bool gateClosed) {
    cancelled = gateClosed;
    if (!cancelled) m_socket.Reset(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  });
  if (cancelled) return false;
  if (!m_socket.Valid()) {
    m_socketError = WSAGetLastError();
    m_trace("SOCKET ERROR CODE = [%d]!\r\n", m_socketError);
    return false;
  }
  // Only what changes the transfer: each option is a call into the system (the request
  // is small, so the send buffer stays as it is).
  SetSocketInt(m_socket.Get(), SO_RCVBUF, static_cast<int>(kReceiveBufferSize));
  SetSocketTimeout(m_socket.Get(), SO_RCVTIMEO, kReceiveTimeoutMs);
  SetSocketTimeout(m_socket.Get(), SO_SNDTIMEO, kSendTimeoutMs);
  return true;
}

void HttpAttempt::CloseSocket() {
  UnderGate([&](bool) { m_socket.Reset(); });
}

// The cancel action, under the gate's lock: ends the connection's receives and sends
// at once; the handle stays this attempt's to close.
void HttpAttempt::ShutDown(void* self) {
  auto* attempt = static_cast<HttpAttempt*>(self);
  if (attempt->m_socket.Valid()) shutdown(attempt->m_socket.Get(), SD_BOTH);
}

bool HttpAttempt::AnalyzeURL() {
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

bool HttpAttempt::Connect() {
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

bool HttpAttempt::Send() {
  // The requester's URL holds names as they are stored; a redirect's target is the
  // host's own URL, already encoded.
  const bool redirected = m_url != m_pInfo->url;
  std::string text = FormatHttpRequest(redirected ? m_requestPath : EncodeRequestPath(m_requestPath), m_host,
                                       m_port, m_idle != nullptr);
  if (m_rangeFrom != 0 && m_kept != nullptr && !text.empty()) text = WithRangeLines(text, m_rangeFrom, m_kept->Record());
  if (text.empty()) return false;
  if (send(m_socket.Get(), text.data(), static_cast<int>(text.size()), 0) == SOCKET_ERROR) {
    m_socketError = WSAGetLastError();
    m_trace("SOCKET ERROR CODE = [%d]!\r\n", m_socketError);
    return false;
  }
  m_trace("Request %s\r\n", text.c_str());
  return true;
}

int HttpAttempt::Receive(char* buffer, int size, int* socketError) {
  if (IsCancelled()) {
    *socketError = WSAEINTR;
    return -1;
  }
  const int received = recv(m_socket.Get(), buffer, size, 0);
  if (received < 0) *socketError = WSAGetLastError();
  return received;
}

bool HttpAttempt::SizesChecked() const { return (m_pInfo->flags & HTTPDF_FLAG_CHECK_SIZES) != 0; }

bool HttpAttempt::DigestChecked() const { return (m_pInfo->flags & HTTPDF_FLAG_CHECK_DIGEST) != 0; }

bool HttpAttempt::Delta() const { return (m_pInfo->flags & HTTPDF_FLAG_DELTA) != 0; }

// A checked manifest's size is the limit of the body it lists; any other body has the cap.
uint64_t HttpAttempt::SizeLimit() const { return BodySizeLimit(DigestChecked(), m_pInfo->expectedSize); }

void HttpAttempt::DropBody() {
  m_sink.reset();
  m_digest.reset();
}

HttpAttempt::BodyOutcome HttpAttempt::ReceiveBody(uint64_t continueFrom) {
  DropBody();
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

  // The rest of a kept body runs to the end its Content-Range names.
  const bool lengthKnown = m_bLengthKnown || continueFrom != 0;
  const uint64_t bodyLength = lengthKnown ? m_pInfo->totalSize : 0;
  if ((SizesChecked() || DigestChecked()) && lengthKnown && bodyLength != m_pInfo->expectedSize) {
    m_trace("Size %llu announced, %llu expected!\r\n", static_cast<unsigned long long>(bodyLength),
            static_cast<unsigned long long>(m_pInfo->expectedSize));
    return BodyOutcome::kSizeFailed;
  }
  if (m_pInfo->maxBodySize != 0 && lengthKnown && bodyLength > m_pInfo->maxBodySize) {
    m_trace("Size %llu announced, at most %llu taken!\r\n", static_cast<unsigned long long>(bodyLength),
            static_cast<unsigned long long>(m_pInfo->maxBodySize));
    return BodyOutcome::kTooLarge;
  }
  if (!OpenSink(continueFrom, bodyLength, lengthKnown)) return BodyOutcome::kStoreFailed;
  if (continueFrom != 0) m_trace("Resumed at %llu of %llu!\r\n", static_cast<unsigned long long>(continueFrom),
                                 static_cast<unsigned long long>(bodyLength));
  return StreamBody(bodyLength, lengthKnown, continueFrom);
}

// Opens where the body goes; false (storing failed) leaves m_sink null when even the
// folders cannot be made.
bool HttpAttempt::OpenSink(uint64_t continueFrom, uint64_t bodyLength, bool lengthKnown) {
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
    auto* pack = new PackBodySink(observer, placement, limits);
    m_sink.reset(pack);
    return OpenKeptSink(nullptr, pack, continueFrom, bodyLength, lengthKnown) || continueFrom == 0;
  }
  if (Delta()) {
    DeltaTarget target;
    target.path = m_localName;
    target.resultSize = m_pInfo->expectedDataSize;
    memcpy(target.resultDigest.data(), m_pInfo->expectedDataDigest, target.resultDigest.size());
    auto* delta = new DeltaBodySink(observer, std::move(target));
    m_sink.reset(delta);
    if (!delta->Open()) return false;
    return OpenKeptSink(nullptr, delta, continueFrom, bodyLength, lengthKnown) || continueFrom == 0;
  }
  auto* file = new FileBodySink(observer, m_localName);
  m_sink.reset(file);
  if (OpenKeptSink(file, nullptr, continueFrom, bodyLength, lengthKnown)) return true;
  return continueFrom == 0 && file->Open();
}

// Opens the kept part as where the body (or a pack's copy of it) goes: the rest of it
// behind the bytes kept, or a body of its own that may be kept. False: not kept (the
// part's bytes could not be taken again, or the body is not one to keep).
bool HttpAttempt::OpenKeptSink(FileBodySink* file, BodySink* keeper, uint64_t continueFrom, uint64_t bodyLength,
                               bool lengthKnown) {
  if (m_kept == nullptr) return false;
  const bool continuing = continueFrom != 0;
  if (!continuing && !(lengthKnown && m_pInfo->httpStatus == 200 &&
                       m_kept->Begin(bodyLength, m_rangeAnswer.etag, m_rangeAnswer.lastModified))) {
    return false;
  }
  const bool opened = file != nullptr
                          ? file->OpenKept(m_kept->PartPath(), continuing, continueFrom)
                          : keeper->KeepServed(m_kept->Target(), m_kept->PartPath(), continuing, continueFrom);
  // The part is empty before its record says what it will hold.
  if (opened && !continuing && !m_kept->WriteRecord()) m_trace("Kept part record not written!\r\n");
  return opened;
}

// Hands the body to the sink as it arrives: first the bytes that came with the head,
// then every receive, up to the announced length or, without one, to the close.
HttpAttempt::BodyOutcome HttpAttempt::StreamBody(uint64_t bodyLength, bool lengthKnown, uint64_t startAt) {
  // Without a length: up to the size the catalog names (one byte more shows a longer
  // body), else the size limit; never beyond the size limit or the record's own cap
  // (and one byte), whatever size the catalog names.
  const uint64_t sizeLimit = SizeLimit();
  const uint64_t named = SizesChecked() ? std::min<uint64_t>(m_pInfo->expectedSize, sizeLimit) : sizeLimit;
  uint64_t limit = lengthKnown ? bodyLength : named + 1;
  const uint64_t cap = m_pInfo->maxBodySize;
  if (!lengthKnown && cap != 0) limit = std::min<uint64_t>(limit, cap + 1);
  m_listener.OnBodyBegin();
  m_bodyReceived = startAt;
  m_bDraining = false;
  m_bBodyExact = false;
  bool beyondBody = false;  // bytes of the connection past this body were read
  const DWORD bodyStart = GetTickCount();
  const char* chunk = m_receiveBuffer.get() + m_dwBodyOffset;
  uint64_t chunkSize = m_dwHeadBytes - m_dwBodyOffset;
  for (;;) {
    const uint32_t take = static_cast<uint32_t>(std::min<uint64_t>(chunkSize, limit - m_bodyReceived));
    if (take < chunkSize) beyondBody = true;
    // Field names spelled as the trace readers expect; do not correct.
    // Offsets past 2 GiB are written whole: the same digits as before below it.
    m_trace("nSegmentBuffLen = %lld, m_dwSegmentBytesToWritten = %lld, m_dwBytesToWrite = %d\r\n",
            static_cast<long long>(bodyLength + 1), static_cast<long long>(m_bodyReceived), static_cast<int>(take));
    if (take != 0 && !StoreOrDrain(reinterpret_cast<const uint8_t*>(chunk), take)) return BodyOutcome::kStoreFailed;
    m_bodyReceived += take;
    if (!m_listener.OnBodyBytes(take, bodyStart)) {
      m_sink.reset();
      return BodyOutcome::kRetry;
    }
    if (!lengthKnown && m_bodyReceived >= limit) {
      m_trace("Body beyond %llu bytes!\r\n", static_cast<unsigned long long>(limit - 1));
      return cap != 0 && m_bodyReceived > cap ? BodyOutcome::kTooLarge : BodyOutcome::kSizeFailed;
    }
    if (lengthKnown && m_bodyReceived == bodyLength) break;  // bytes beyond the length are dropped
    int socketError = 0;
    const uint64_t room = lengthKnown ? std::min<uint64_t>(kReceiveBufferSize, bodyLength - m_bodyReceived)
                                      : kReceiveBufferSize;
    const int received = Receive(m_receiveBuffer.get(), static_cast<int>(room), &socketError);
    if (received < 0 && !IsCancelled()) {
      m_trace("SOCKET ERROR CODE = [%d]! PARAM = [%s]!\r\n", socketError, "recv");
    }
    if (received == 0 && !lengthKnown && !IsCancelled()) break;  // the close ends it
    if (received <= 0) {
      ReceiveFailure();
      return BodyOutcome::kRetry;
    }
    m_trace("Received file size %d\r\n", received);
    chunk = m_receiveBuffer.get();
    chunkSize = static_cast<uint64_t>(received);
  }
  if (SizesChecked() && m_bodyReceived != m_pInfo->expectedSize) {
    m_trace("Size %llu received, %llu expected!\r\n", static_cast<unsigned long long>(m_bodyReceived),
            static_cast<unsigned long long>(m_pInfo->expectedSize));
    return BodyOutcome::kSizeFailed;
  }
  if (!lengthKnown) m_pInfo->totalSize = m_bodyReceived;
  m_bBodyExact = lengthKnown && !beyondBody;
  if (m_bDraining || !m_sink->Finish()) {
    // Served bytes the sink refused are judged against the manifest first.
    const bool contentFault = m_bDraining || m_sink->ContentRejected();
    if (m_digest && contentFault && !m_digest->Matches(m_pInfo->expectedSize, m_pInfo->expectedDigest))
      return BodyOutcome::kDigestFailed;
    return BodyOutcome::kStoreFailed;
  }
  if (m_digest && !m_digest->Matches(m_pInfo->expectedSize, m_pInfo->expectedDigest)) {
    m_trace("Digest differs from the manifest!\r\n");
    return BodyOutcome::kDigestFailed;
  }
  if (!m_sink->Commit()) return BodyOutcome::kStoreFailed;
  return BodyOutcome::kStored;
}

// Hands served bytes to the sink. When the sink refuses what a signed body holds, the
// rest is only hashed: the verdict then says whether the host served another file than
// the manifest's (a forgery, with the manifest's own line) or the signed file is bad.
bool HttpAttempt::StoreOrDrain(const uint8_t* data, size_t size) {
  if (m_bDraining) {
    m_digest->OnServedBytes(data, size);
    return true;
  }
  if (m_sink->Write(data, size)) return true;
  m_bDraining = m_digest != nullptr && m_sink->ContentRejected();
  return m_bDraining;
}

void HttpAttempt::ReceiveFailure() {
  m_sink.reset();
  m_pInfo->error = IsCancelled() ? HTTPDF_ERR_ABORTED : HTTPDF_ERR_RECEIVE;
  m_pInfo->received = 0;
  if (IsCancelled()) return;
  LogReceivedFileError();
  common::PivotalLogf(common::kPivotalLongLine, "File: %s\n", m_pInfo->localPath);
}

}  // namespace vmr
