// vmr::HttpDownload: moves one file from the resource host to the local disk with
// HTTP/1.0 GET on a socket of its own, or, with connection reuse, on a connection an
// earlier transfer to the same host left open (IdleConnections). The body streams into a BodySink as it
// arrives (a temporary file beside the target, or the pack decoder's entries), is
// checked (length, the sizes the catalog record names, and the size and SHA-256 the
// signed manifest names), then put in place.
//
// Blocking; one thread at a time: the requester until it is queued, then the pool
// worker that runs Execute and destroys it (the pool's lock hands it over, so no
// field below needs a lock of its own). The callback runs on that thread; a transfer
// that ran sends exactly one final notification (COMPLETE or FAILED). Only the cancel
// gate is shared, with whoever cancels it (the pool's Stop, or the requester's own
// gate): cancelling shuts the connection down, so a blocked receive ends at once.
// Owns the record when the record's `owned` is set (the record must then come from
// `new`). Winsock must already be started.
#pragma once
#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "common/win_socket.h"
#include "download/transfer/body_sink.h"
#include "download/transfer/http_download_info.h"
#include "download/transfer/http_reply.h"
#include "download/transfer/idle_connections.h"
#include "download/transfer/served_digest.h"
#include "download/transfer/thread_request.h"

namespace vmr {

class HttpDownload : public ThreadRequest {
 public:
  HttpDownload();
  ~HttpDownload() override;
  HttpDownload(const HttpDownload&) = delete;
  HttpDownload& operator=(const HttpDownload&) = delete;

  // Validates and keeps the record; false (error 10) when it cannot be used.
  bool Init(HttpDownloadInfo* info);
  // The whole transfer on the calling thread; true when the file is stored. Never throws:
  // an exception inside fails the transfer (error 12).
  bool Execute(uint32_t threadId) override;
  // Sees every byte of the body that is stored; optional, before Execute.
  void SetBodyObserver(BodyObserver* observer) { m_pObserver = observer; }
  // Asks the host to keep the connection ("Connection: keep-alive"), takes a kept one
  // from `idle` when there is one and leaves it there after a body read whole;
  // optional, before Execute. Without it: one connection per file, closed after it.
  void ReuseConnections(std::shared_ptr<IdleConnections> idle) { m_idle = std::move(idle); }

 private:
  // How one pass over a response body ended.
  enum class BodyOutcome {
    kStored,
    kRetry,        // receive failure, status not 200, name too long, refused progress
    kStoreFailed,  // the file (or a pack entry) could not be stored
    kSizeFailed,   // not the size the catalog names, or beyond the size cap
    kDigestFailed,  // not the bytes the manifest names
    kMissing,       // 404, and the requester takes that as an answer
    kTooLarge,      // beyond the record's maxBodySize
  };

  bool Run(uint32_t threadId);
  bool OpenResponse();
  bool AnalyzeURLStep();  // AnalyzeURL with its trace and error
  bool SendAndReceiveHead();
  bool TakeKeptConnection();
  void KeepConnection();
  bool OpenSocket();
  void CloseSocket();
  static void ShutDownSocket(void* self);
  bool AnalyzeURL();
  bool Connect();
  bool Request();
  bool ReceiveHead();
  bool ReadResponseHead(const HttpHead& head);
  BodyOutcome SaveFile();
  bool OpenSink();
  BodyOutcome ReceiveBody(uint32_t bodyLength, bool lengthKnown);
  bool StoreOrDrain(const uint8_t* data, size_t size);
  bool Progress(uint32_t bytes, DWORD bodyStart);
  void ReceiveFailure();
  bool FailBody(uint32_t error, int messageIndex);
  void Report(int messageIndex, uint32_t number);
  void NotifyFailure();
  int Notify();
  int Receive(char* buffer, int size, int* socketError);
  bool SizesChecked() const;
  bool DigestChecked() const;
  void Trace(const char* format, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 2, 3)))
#endif
      ;

  HttpDownloadInfo* m_pInfo = nullptr;
  HttpDownloadNotify m_notify{};
  BodyObserver* m_pObserver = nullptr;
  std::unique_ptr<ServedDigest> m_digest;  // with HTTPDF_FLAG_CHECK_DIGEST: the body's served bytes
  bool m_bDraining = false;  // the sink refused the body's content: the rest is only hashed
  std::unique_ptr<BodySink> m_sink;
  common::ScopedSocket m_socket;
  std::shared_ptr<IdleConnections> m_idle;  // null: one connection per file
  bool m_bKeepAliveOffered = false;  // the last head kept the connection open
  bool m_bBodyExact = false;         // the body was read to its length, no byte beyond
  std::unique_ptr<char[]> m_receiveBuffer;  // kReceiveBufferSize, allocated by Execute
  size_t m_dwHeadBytes = 0;                 // bytes of the last head receive(s) in the buffer
  size_t m_dwBodyOffset = 0;                // where the body starts among them
  uint32_t m_dwBodyReceived = 0;            // body bytes of the current response
  bool m_bLengthKnown = true;               // false: the body runs to the close
  int m_socketError = 0;  // the current attempt's socket error (0: none, or closed before a whole head)
  std::string m_url;          // the URL being requested (a redirect replaces it)
  std::string m_host;
  std::string m_requestPath;  // path and query as sent
  uint16_t m_port = 0;
  std::string m_localName;
  std::string m_localPathAtInit;
  std::string m_packEntry;  // a packed body: the one entry it may hold
  std::string m_dataDir;
  std::string m_tracePath;
  uint32_t m_dwLocalPathCapacity = 0;  // the requester's room for localPath, from Init
  DWORD m_dwLastTraceTick = 0;
  DWORD m_dwStartTick = 0;
  uint32_t m_threadId = 0;
  bool m_bReady = false;
  bool m_bRan = false;
  bool m_bFinalSent = false;
};

}  // namespace vmr
