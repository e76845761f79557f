#include "download/transfer/http_download.h"

#include <wininet.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "download/transfer/file_store.h"
#include "common/fixed_text.h"
#include "common/host_messages.h"
#include "common/log/pivotal_log.h"
#include "download/config/engine_state.h"
#include "download/config/trace_log.h"

namespace vmr {
namespace {

constexpr int kRequestAttempts = 5;
constexpr int kSaveLoops = 5;
constexpr DWORD kReceiveTimeoutMs = 10000;
constexpr DWORD kSendTimeoutMs = 5000;
constexpr DWORD kConnectWaitMs = 10000;
constexpr DWORD kPollSliceMs = 100;  // how soon a cancelled transfer notices
constexpr int kMakeDirsTries = 12;
constexpr size_t kErrorTextSize = 256;

// Pivotal-log message indices used by Report.
constexpr int kMessageNone = 0;
constexpr int kMessageSaveError = 12;
constexpr int kMessageDownloadFailed = 13;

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

// Without a line feed of its own: the log adds it.
void LogReceivedFileError() {
  char line[common::kPivotalShortLine];
  // Spelled as the log readers expect; do not correct.
  common::CopyText(line, "=>[error]: received file error when save file!");
  common::WritePivotalLog(line, sizeof line);
}

}  // namespace

HttpDownload::HttpDownload() = default;

HttpDownload::~HttpDownload() {
  m_fileBuffer.reset();
  m_segmentBuffer.reset();
  m_requestBuffer.reset();
  m_receiveBuffer.reset();
  m_socket.Reset();
  if (m_pInfo != nullptr) {
    if ((m_pInfo->flags & HTTPDF_FLAG_NOTIFY) != 0 && m_pInfo->error != 0) {
      m_notify.localName = localName;
      m_notify.kind = HTTPDF_STATUS_FAILED;
      m_notify.url = url;
      m_notify.threadId = m_pInfo->threadId;
      m_notify.errorCode = m_pInfo->error;
      if (Notify() == 0) m_pInfo->error = HTTPDF_ERR_ABORTED;
    }
    if (m_pInfo->owned != 0) delete m_pInfo;
    m_pInfo = nullptr;
  }
  m_threadId = 0;
  m_dwLastTraceTick = 0;
}

bool HttpDownload::Init(HttpDownloadInfo* info) {
  if (info == nullptr) return false;
  info->error = HTTPDF_ERR_INVALID;
  if (info->url[0] == '\0' || info->localPath[0] == '\0') return false;
  if ((info->flags & HTTPDF_FLAG_NOTIFY) != 0 && info->callback == nullptr) return false;
  info->error = HTTPDF_ERR_NONE;
  info->received = 0;
  m_pInfo = info;

  // The 544 KiB of I/O buffers are taken by Execute, so queued transfers stay small.
  m_notify = HttpDownloadNotify{};
  common::CopyText(url, info->url);
  m_socket.Reset();
  host[0] = requestPath[0] = m_urlPath[0] = localName[0] = '\0';
  port = 0;
  common::CopyText(localPathAtInit, info->localPath);
  m_dwLocalPathCapacity = info->localPathCapacity;
  bodyPtr = nullptr;
  m_dwBytesToWrite = m_dwSegmentBytesToWritten = 0;

  m_notify.threadId = info->threadId;
  m_notify.fileType = info->fileType;
  common::CopyText(m_tracePath, info->tracePath);
  m_dwStartTick = info->requestTick;
  m_dwLastTraceTick = GetTickCount();
  m_bReady = true;
  return true;
}

bool HttpDownload::Execute(uint32_t threadId) {
  if (!m_bReady || m_pInfo == nullptr) return false;
  m_bReady = false;  // runs once
  m_dwLastTraceTick = GetTickCount();
  m_threadId = threadId;
  m_pInfo->threadId = threadId;

  Trace("==========\r\n");
  Trace("Not Speed Limit!\r\n");  // worded as the trace readers expect; do not correct
  m_pInfo->totalSize = 0;
  m_pInfo->received = 0;

  m_requestBuffer.reset(new (std::nothrow) char[kRequestBufferSize]);
  m_receiveBuffer.reset(new (std::nothrow) char[kReceiveBufferSize + 1]);
  if (!m_requestBuffer || !m_receiveBuffer) {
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
    saved = SaveFile();
    if (IsCancelled()) {
      m_pInfo->error = HTTPDF_ERR_ABORTED;
      return false;
    }
    if (!saved) Trace("SaveFile Failed! SaveLoop = %d!\r\n", saveLoop);
  }
  if (!saved) {
    Trace("SaveFile Failed!\r\n");
    Report(kMessageNone, 0);
    return false;
  }

  // The segment buffer holds exactly the body: it becomes the file buffer.
  m_fileBuffer = std::move(m_segmentBuffer);
  m_pInfo->received += m_dwSegmentBytesToWritten;
  m_fileBuffer[m_pInfo->totalSize] = '\0';

  char errorText[kErrorTextSize] = "";
  if (!WriteFile(errorText, sizeof errorText)) {
    Trace("WriteFile Failed! %s\r\n", errorText);
    Report(kMessageSaveError, m_pInfo->error);
    return false;
  }

  if ((m_pInfo->flags & HTTPDF_FLAG_NOTIFY) != 0) {
    Trace("HTTPDF_STATUS_COMPLETE!\r\n");
    m_notify.kind = HTTPDF_STATUS_COMPLETE;
    m_notify.threadId = m_pInfo->threadId;
    m_notify.elapsedMs = GetTickCount() - m_dwStartTick;
    if (Notify() == 0) {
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
  for (;;) {
    m_socket.Reset();
    m_pInfo->error = HTTPDF_ERR_NONE;
    Trace("InitSocket!\r\n");
    if (!InitSocket()) {
      m_pInfo->error = HTTPDF_ERR_SOCKET;
      return false;
    }
    Trace("AnalyzeURL!\r\n");
    if (!AnalyzeURL()) {
      m_pInfo->error = HTTPDF_ERR_URL;
      return false;
    }
    Trace("Connect!\r\n");
    if (!Connect()) {
      m_pInfo->error = HTTPDF_ERR_CONNECT;
      return false;
    }
    Trace("Request!\r\n");
    if (!Request()) {
      m_pInfo->error = HTTPDF_ERR_SEND;
      return false;
    }
    Trace("Receive HttpHeaderInfo!\r\n");
    memset(m_receiveBuffer.get(), 0, kReceiveBufferSize + 1);
    int socketError = 0;
    const int received = Receive(m_receiveBuffer.get(), static_cast<int>(kReceiveBufferSize),
                                 &socketError);
    if (received < 0) {
      Trace("SOCKET ERROR CODE = [%d]! PARAM = [%s]!\r\n", socketError, "recv");
      m_pInfo->error = HTTPDF_ERR_RECEIVE;
      return false;
    }
    if (received == 0 || m_receiveBuffer[0] == '\0' || !ReadResponseHead(received)) {
      m_pInfo->error = HTTPDF_ERR_RECEIVE;
      return false;
    }
    if (m_pInfo->httpStatus == 3 && MayFollowRedirect(redirects)) {
      ++redirects;
      continue;
    }
    return true;  // the status is judged by SaveFile
  }
}

bool HttpDownload::ReadResponseHead(int received) {
  HttpHead head;
  const HeadStatus parsed = ParseHttpHead(m_receiveBuffer.get(), static_cast<size_t>(received), &head);
  if (parsed != HeadStatus::kOk) {
    Trace("Bad HttpHeaderInfo: %s!\r\n", HeadStatusText(parsed));
    return false;
  }
  if (head.hasLocation) {
    // A target too long for `url` is dropped: the next attempt fails as a bad URL.
    if (head.locationLength < sizeof url) {
      memcpy(url, m_receiveBuffer.get() + head.locationOffset, head.locationLength);
      url[head.locationLength] = '\0';
    } else {
      url[0] = '\0';
    }
    Trace("reloaction=====> %s\r\n", url);  // spelled as the trace readers expect; do not correct
  }
  m_pInfo->httpStatus = head.status;
  m_pInfo->totalSize = head.totalSize;
  m_notify.contentLength = head.contentLength;
  Trace("Parse HttpHeaderInfo, dwHTTPStatusCode = %d!\r\n", static_cast<int>(head.status));
  if (head.status == 3) m_socket.Reset();
  bodyPtr = head.hasBody ? m_receiveBuffer.get() + head.bodyOffset : nullptr;
  m_dwBytesToWrite = head.hasBody ? static_cast<uint32_t>(received - static_cast<int>(head.bodyOffset)) : 0;
  if (m_dwBytesToWrite != 0) {
    Trace("GetHttpHeaderInfo: m_dwBytesToWrite = %d\r\n", static_cast<int>(m_dwBytesToWrite));
  }
  return true;
}

bool HttpDownload::InitSocket() {
  if (!m_socket.Valid()) {
    m_socket.Reset(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    if (!m_socket.Valid()) {
      Trace("SOCKET ERROR CODE = [%d]!\r\n", WSAGetLastError());
      return false;
    }
  }
  SetSocketInt(m_socket.Get(), SO_DEBUG, 1);
  SetSocketInt(m_socket.Get(), SO_SNDBUF, static_cast<int>(kRequestBufferSize));
  SetSocketInt(m_socket.Get(), SO_RCVBUF, static_cast<int>(kReceiveBufferSize));
  SetSocketTimeout(m_socket.Get(), SO_RCVTIMEO, kReceiveTimeoutMs);
  SetSocketTimeout(m_socket.Get(), SO_SNDTIMEO, kSendTimeoutMs);
  return true;
}

bool HttpDownload::AnalyzeURL() {
  char scheme[32], hostPart[kUrlSize], user[256], password[256], path[kUrlSize], extra[kUrlSize];
  URL_COMPONENTSA parts{};
  parts.dwStructSize = sizeof parts;
  parts.lpszScheme = scheme;
  parts.dwSchemeLength = sizeof scheme;
  parts.lpszHostName = hostPart;
  parts.dwHostNameLength = sizeof hostPart;
  parts.lpszUserName = user;
  parts.dwUserNameLength = sizeof user;
  parts.lpszPassword = password;
  parts.dwPasswordLength = sizeof password;
  parts.lpszUrlPath = path;
  parts.dwUrlPathLength = sizeof path;
  parts.lpszExtraInfo = extra;
  parts.dwExtraInfoLength = sizeof extra;
  if (url[0] == '\0' || !InternetCrackUrlA(url, 0, 0, &parts)) return false;
  if (parts.nScheme != INTERNET_SCHEME_HTTP || parts.dwUrlPathLength == 1) return false;
  if (parts.dwHostNameLength == 0) return false;  // would resolve to this machine
  common::CopyText(host, hostPart);
  BuildRequestPath(requestPath, sizeof requestPath, path, extra);
  common::CopyText(m_urlPath, requestPath);
  port = parts.nPort != 0 ? parts.nPort : INTERNET_DEFAULT_HTTP_PORT;
  return true;
}

bool HttpDownload::Connect() {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  if (!ResolveIPv4(host, &address.sin_addr)) return false;
  if (!SetBlocking(m_socket.Get(), false)) return false;
  if (connect(m_socket.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (WSAGetLastError() != WSAEWOULDBLOCK) return false;
    // Wait in slices so a cancelled transfer stops promptly.
    for (DWORD waited = 0; waited < kConnectWaitMs && !IsCancelled(); waited += kPollSliceMs) {
      fd_set writable, failed;
      FD_ZERO(&writable);
      FD_ZERO(&failed);
      FD_SET(m_socket.Get(), &writable);
      FD_SET(m_socket.Get(), &failed);
      timeval slice{0, static_cast<long>(kPollSliceMs * 1000)};
      const int ready = select(0, nullptr, &writable, &failed, &slice);
      if (ready < 0 || FD_ISSET(m_socket.Get(), &failed)) return false;
      if (ready == 0) continue;
      int pending = 0;
      int length = sizeof pending;
      getsockopt(m_socket.Get(), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&pending), &length);
      if (pending != 0) return false;
      break;
    }
    if (IsCancelled()) return false;
  }
  return SetBlocking(m_socket.Get(), true);
}

bool HttpDownload::Request() {
  char* text = m_requestBuffer.get();
  memset(text, 0, kRequestBufferSize);
  const size_t length = FormatHttpRequest(text, kRequestBufferSize, requestPath, host, port);
  if (length == 0) return false;
  if (send(m_socket.Get(), text, static_cast<int>(length), 0) == SOCKET_ERROR) {
    Trace("SOCKET ERROR CODE = [%d]!\r\n", WSAGetLastError());
    return false;
  }
  Trace("Request %s\r\n", text);
  return true;
}

bool HttpDownload::WaitReadable(int* socketError) {
  for (DWORD waited = 0; waited < kReceiveTimeoutMs; waited += kPollSliceMs) {
    if (IsCancelled()) {
      *socketError = WSAEINTR;
      return false;
    }
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(m_socket.Get(), &readable);
    timeval slice{0, static_cast<long>(kPollSliceMs * 1000)};
    const int ready = select(0, &readable, nullptr, nullptr, &slice);
    if (ready < 0) {
      *socketError = WSAGetLastError();
      return false;
    }
    if (ready > 0) return true;
  }
  *socketError = WSAETIMEDOUT;  // what the receive time-out gives
  return false;
}

int HttpDownload::Receive(char* buffer, int size, int* socketError) {
  if (!WaitReadable(socketError)) return -1;
  const int received = recv(m_socket.Get(), buffer, size, 0);
  if (received < 0) *socketError = WSAGetLastError();
  return received;
}

bool HttpDownload::SaveFile() {
  if (m_pInfo->httpStatus != 200) {
    m_pInfo->error = HTTPDF_ERR_STATUS;
    return false;
  }
  // A name that does not fit is refused rather than cut: a cut name is another file.
  const size_t length = CompleteLocalName(localName, sizeof localName, localPathAtInit, m_urlPath);
  // The room is the one given at Init: the need written back on failure is no room.
  if (length + 1 > m_dwLocalPathCapacity || length + 1 > sizeof localName) {
    m_pInfo->localPathCapacity = static_cast<uint32_t>(length + 1);
    m_pInfo->error = HTTPDF_ERR_PATH_TOO_LONG;
    return false;
  }
  common::CopyText(m_pInfo->localPath, std::min<size_t>(m_dwLocalPathCapacity, sizeof m_pInfo->localPath),
               localName);

  m_notify.kind = HTTPDF_STATUS_PROGRESS;
  m_notify.localName = localName;
  m_notify.totalSize = m_pInfo->totalSize;
  m_notify.httpStatus = m_pInfo->httpStatus;

  const uint32_t bodyLength = m_pInfo->totalSize;  // at most kMaxAnnouncedSize
  nSegmentBuffLen = bodyLength + 1;
  m_segmentBuffer.reset(new (std::nothrow) char[nSegmentBuffLen]);
  if (!m_segmentBuffer) return false;
  memset(m_segmentBuffer.get(), 0, nSegmentBuffLen);
  m_dwSegmentBytesToWritten = 0;
  const DWORD bodyStart = GetTickCount();

  while (m_dwSegmentBytesToWritten < bodyLength) {
    // Field names spelled as the trace readers expect; do not correct.
    Trace("nSegmentBuffLen = %d, m_dwSegmentBytesToWritten = %d, m_dwBytesToWrite = %d\r\n",
          static_cast<int>(nSegmentBuffLen), static_cast<int>(m_dwSegmentBytesToWritten),
          static_cast<int>(m_dwBytesToWrite));
    // Bytes beyond the announced length are dropped.
    const uint32_t take = std::min(m_dwBytesToWrite, bodyLength - m_dwSegmentBytesToWritten);
    if (take != 0) memcpy(m_segmentBuffer.get() + m_dwSegmentBytesToWritten, bodyPtr, take);
    m_dwSegmentBytesToWritten += take;
    if ((m_pInfo->flags & HTTPDF_FLAG_NOTIFY) != 0) {
      m_notify.receivedBytes += take;
      m_notify.chunkBytes = take;
      m_notify.elapsedMs = GetTickCount() - bodyStart;
      m_notify.threadId = m_pInfo->threadId;
      if (Notify() == 0) {
        m_segmentBuffer.reset();
        m_pInfo->error = HTTPDF_ERR_ABORTED;
        m_pInfo->received = 0;
        return false;
      }
    }
    memset(m_receiveBuffer.get(), 0, kReceiveBufferSize + 1);
    int socketError = 0;
    const int received = Receive(m_receiveBuffer.get(), static_cast<int>(kReceiveBufferSize), &socketError);
    if (received < 0 && !IsCancelled()) {
      Trace("SOCKET ERROR CODE = [%d]! PARAM = [%s]!\r\n", socketError, "recv");
    }
    if (received < 0 || (received == 0 && m_dwSegmentBytesToWritten < bodyLength)) {
      ReceiveFailure();
      return false;
    }
    Trace("Received file size %d\r\n", received);
    bodyPtr = m_receiveBuffer.get();
    m_dwBytesToWrite = static_cast<uint32_t>(received);
  }
  m_segmentBuffer[nSegmentBuffLen - 1] = '\0';
  return true;
}

void HttpDownload::ReceiveFailure() {
  m_segmentBuffer.reset();
  m_pInfo->error = IsCancelled() ? HTTPDF_ERR_ABORTED : HTTPDF_ERR_RECEIVE;
  m_pInfo->received = 0;
  if (IsCancelled()) return;
  LogReceivedFileError();
  common::PivotalLogf(common::kPivotalLongLine, "File: %s\n", m_pInfo->localPath);
}

bool HttpDownload::WriteFile(char* errorText, size_t errorTextSize) {
  bool folders = false;
  for (int attempt = 0; attempt < kMakeDirsTries && !folders; ++attempt) {
    if (attempt > 0) Sleep(5);
    folders = MakeDirs(localPathAtInit);
  }
  if (!folders) {
    common::CopyText(errorText, errorTextSize, "CreateDirectory failed!");
    return false;
  }
  if (m_pInfo->compressed != 0) {
    return StorePackedFile(m_fileBuffer.get(), m_pInfo->received, errorText, errorTextSize);
  }
  DWORD systemError = 0;
  switch (StoreFileReplacing(m_pInfo->localPath, m_fileBuffer.get(), m_pInfo->received, &systemError)) {
    case StoreResult::kOk:
      return true;
    case StoreResult::kCreateFailed:
      LogCreateFailure(systemError, m_pInfo->localPath);
      common::FormatText(errorText, errorTextSize, "CreateFile file %s failed!", m_pInfo->localPath);
      return false;
    case StoreResult::kWriteFailed:
      common::CopyText(errorText, errorTextSize, "call ::WriteFile failed!");
      return false;
  }
  return false;
}

void HttpDownload::Report(int messageIndex, uint32_t number) {
  if (IsCancelled()) return;  // the pool stopped: not a network failure
  if (messageIndex == kMessageSaveError) {
    LogReceivedFileError();
  } else if (messageIndex == kMessageDownloadFailed) {
    common::PivotalLogf(common::kPivotalLongLine,
                        "=>[error]: game resource file download failed, errorid = [%d].\n",
                        static_cast<int>(number));
  }
  common::PivotalLogf(common::kPivotalLongLine, "File: %s\n", m_pInfo->url);
  CallRequester([] {
    if (g_mainWindow != nullptr) PostMessageA(g_mainWindow, WM_HOST_NET_ERROR, 0, 0);
  });
  if ((m_pInfo->flags & HTTPDF_FLAG_NOTIFY) != 0) {
    m_notify.kind = HTTPDF_STATUS_FAILED;
    m_notify.threadId = m_pInfo->threadId;
    Notify();
  }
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
  TraceLog log{m_tracePath, m_threadId, m_dwLastTraceTick};
  va_list arguments;
  va_start(arguments, format);
  WriteTraceLineV(&log, GetTickCount(), format, arguments);
  va_end(arguments);
  m_dwLastTraceTick = log.lastLineTick;
}

}  // namespace vmr
