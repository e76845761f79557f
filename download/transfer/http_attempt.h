// vmr::HttpAttempt: one exchange of a transfer with the resource host. A request goes
// on a connection of its own, or, with connection reuse, on one an earlier transfer to
// the same host left open (IdleConnections); the response head is read; a 200 answer's
// body streams into a BodySink as it arrives (a temporary file beside the target, the
// pack decoder's entries, or a delta applied to the target), is checked (length, the sizes the catalog record names,
// the size and SHA-256 the signed manifest names) and put in place. Each step returns
// what happened; whether to ask again, follow a redirect, give up or report a network
// failure is its owner's decision (HttpDownload).
//
// Blocking; the thread of the transfer that owns it. The cancel gate (may be null) is
// shared with whoever cancels: Cancel runs ShutDown, which ends a blocked receive at
// once. Writes what a requester reads back into the record it is given (error, status,
// sizes, the local path); the record outlives it. Winsock must already be started.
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
#include "download/transfer/kept_part.h"
#include "download/transfer/resume_rules.h"
#include "download/transfer/served_digest.h"
#include "download/transfer/thread_request.h"

namespace vmr {

// The per-transfer trace log (download/config/trace_log.h) of one transfer, written by
// the attempt and its owner alike.
struct TransferTrace {
  std::string path;  // empty: none
  uint32_t threadId = 0;
  DWORD lastLineTick = 0;

  void operator()(const char* format, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 2, 3)))
#endif
      ;
};

// The pivotal line of a body that could not be received or saved.
void LogReceivedFileError();

// Sees the body as the attempt takes it.
class AttemptListener {
 public:
  virtual ~AttemptListener() = default;
  // The body of a 200 answer begins (its sink is open).
  virtual void OnBodyBegin() = 0;
  // `bytes` more body bytes were taken (0 for a body that came whole with its head);
  // the body began at tick `bodyStart`. False stops the attempt (kRetry).
  virtual bool OnBodyBytes(uint32_t bytes, DWORD bodyStart) = 0;
};

class HttpAttempt {
 public:
  // How a request ended.
  enum class RequestOutcome {
    kAnswered,    // a head was read: the record's httpStatus says which (3: redirected,
                  // the URL is now the target)
    kKeptClosed,  // a kept connection the host had closed ended before any byte of an answer
    kFailed,      // the record's error says why
  };
  // How a body ended.
  enum class BodyOutcome {
    kStored,
    kRetry,         // receive failure, name too long, refused progress
    kStoreFailed,   // the file (or a pack entry) could not be stored
    kSizeFailed,    // not the size the catalog names, or beyond the size cap
    kDigestFailed,  // not the bytes the manifest names
    kTooLarge,      // beyond the record's maxBodySize
  };

  HttpAttempt(TransferTrace& trace, AttemptListener& listener) : m_trace(trace), m_listener(listener) {}
  ~HttpAttempt();
  HttpAttempt(const HttpAttempt&) = delete;
  HttpAttempt& operator=(const HttpAttempt&) = delete;

  // Takes the checked parts of `info` (url, localPath, dataDir) for the attempts to come.
  void Prepare(HttpDownloadInfo* info, std::string url, std::string localPath, std::string dataDir,
               std::string packEntry);
  void SetBodyObserver(BodyObserver* observer) { m_pObserver = observer; }
  void ReuseConnections(std::shared_ptr<IdleConnections> idle) { m_idle = std::move(idle); }
  bool ReusesConnections() const { return m_idle != nullptr; }
  void AttachCancelGate(CancelGate* gate) { m_pGate = gate; }
  // The cancel action (CancelGate::Action) for `self`, an HttpAttempt.
  static void ShutDown(void* self);

  // Takes a receive buffer for the attempts of this transfer; false when there is none.
  bool TakeReceiveBuffer();
  // Connects (or, with `takeKept`, takes a kept connection to the host), sends the
  // request and reads the response head. Resets the record's error first.
  RequestOutcome Request(bool takeKept);
  // Takes the body of a 200 answer into its sink, judges it and puts it in place. With
  // `continueFrom`, the answer is a confirmed 206 for the rest of the kept part's body:
  // the part's bytes are read back first and the rest is written behind them.
  BodyOutcome ReceiveBody(uint64_t continueFrom = 0);
  // Where a body may be kept across attempts and runs (null: nowhere); the owner's.
  void UseKeptPart(KeptPart* kept) { m_kept = kept; }
  // The next requests ask for the kept part's body from byte `from` on (0: whole).
  void AskFrom(uint64_t from) { m_rangeFrom = from; }
  // Content-Range and validators of the last 200/206/416 head.
  const RangeAnswer& LastRangeAnswer() const { return m_rangeAnswer; }
  // Drops a body not put in place (its temporary files go with it).
  void DropBody();
  // After a stored body: leaves the connection for the next transfer to this host when
  // the host keeps it open and nothing of another answer was read from it.
  void KeepConnection();

  const std::string& Url() const { return m_url; }
  const std::string& LocalName() const { return m_localName; }
  const std::string& LocalPathAtInit() const { return m_localPathAtInit; }
  uint64_t ContentLength() const { return m_contentLength; }  // of the last head
  uint64_t BodyReceived() const { return m_bodyReceived; }    // of the current body
  int SocketError() const { return m_socketError; }            // of the last request, 0: none
  // Why the body could not be stored (a sink's text, or the folders' failure).
  const char* StoreErrorText() const { return m_sink ? m_sink->ErrorText() : "CreateDirectory failed!"; }
  bool UnpackedSizeMismatch() const { return m_sink && m_sink->SizeMismatch(); }
  bool StoreDiskFull() const { return m_sink && m_sink->DiskFull(); }

 private:
  bool IsCancelled() const { return m_pGate != nullptr && m_pGate->IsCancelled(); }
  template <typename Call>
  void UnderGate(Call&& call) {
    if (m_pGate != nullptr) {
      m_pGate->Exclusive(call);
    } else {
      call(false);
    }
  }
  bool AnalyzeURLStep();
  bool SendAndReceiveHead();
  bool TakeKeptConnection();
  bool OpenSocket();
  void CloseSocket();
  bool AnalyzeURL();
  bool Connect();
  bool Send();
  bool ReceiveHead();
  bool ReadResponseHead(const HttpHead& head);
  bool OpenSink(uint64_t continueFrom, uint64_t bodyLength, bool lengthKnown);
  bool OpenKeptSink(FileBodySink* file, BodySink* keeper, uint64_t continueFrom, uint64_t bodyLength,
                    bool lengthKnown);
  BodyOutcome StreamBody(uint64_t bodyLength, bool lengthKnown, uint64_t startAt);
  bool StoreOrDrain(const uint8_t* data, size_t size);
  void ReceiveFailure();
  int Receive(char* buffer, int size, int* socketError);
  bool SizesChecked() const;
  bool DigestChecked() const;
  bool Delta() const;
  uint64_t SizeLimit() const;

  TransferTrace& m_trace;
  AttemptListener& m_listener;
  CancelGate* m_pGate = nullptr;
  HttpDownloadInfo* m_pInfo = nullptr;
  BodyObserver* m_pObserver = nullptr;
  std::unique_ptr<ServedDigest> m_digest;  // with HTTPDF_FLAG_CHECK_DIGEST: the body's served bytes
  bool m_bDraining = false;  // the sink refused the body's content: the rest is only hashed
  std::unique_ptr<BodySink> m_sink;
  common::ScopedSocket m_socket;
  std::shared_ptr<IdleConnections> m_idle;  // null: one connection per file
  bool m_bKeepAliveOffered = false;  // the last head kept the connection open
  bool m_bBodyExact = false;         // the body was read to its length, no byte beyond
  std::unique_ptr<char[]> m_receiveBuffer;  // kReceiveBufferSize, taken by TakeReceiveBuffer
  size_t m_dwHeadBytes = 0;                 // bytes of the last head receive(s) in the buffer
  size_t m_dwBodyOffset = 0;                // where the body starts among them
  uint64_t m_bodyReceived = 0;              // body bytes of the current response
  uint64_t m_contentLength = 0;             // the last head's Content-Length (0: none)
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
  uint32_t m_dwLocalPathCapacity = 0;  // the requester's room for localPath
  KeptPart* m_kept = nullptr;  // the owner's; null: bodies are not kept
  uint64_t m_rangeFrom = 0;    // asked for the kept part's body from here (0: whole)
  RangeAnswer m_rangeAnswer;
};

}  // namespace vmr
