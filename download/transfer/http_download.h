// vmr::HttpDownload: one file from the resource host to the local disk, as the pool
// runs it. It makes the attempts (HttpAttempt: one request, its head, its body) and
// decides between them: another request when one got no answer (5 per round), another
// round when a body was not stored (5 rounds), a redirect followed (10 per request), a
// kept connection the host had closed replaced, a 404 the requester expects taken as
// the answer, a large body kept when cut and continued from where it stopped (by this
// transfer's next round, or a later run's; download/transfer/kept_part.h), and what is final (a body that is not the catalog's or the manifest's, a
// store that failed). A transfer that fails for good writes its pivotal lines and
// reports the network failure through the record's netErrorHook (the requester's run
// decides who hears of it), then sends its final notification. A delta body
// (HTTPDF_FLAG_DELTA) that cannot be applied reports nothing of the kind: it ends with
// error HTTPDF_ERR_DELTA and its own pivotal line, and the requester asks for the whole
// file. Deltas being applied share a bound of memory: a transfer waits for its room
// before its first request.
//
// Blocking; one thread at a time: the requester until it is queued, then the pool
// worker that runs Execute and destroys it (the pool's lock hands it over, so no
// field below needs a lock of its own). The callback and the hook run on that thread;
// a transfer that ran sends exactly one final notification (COMPLETE or FAILED). Only
// the cancel gate is shared, with whoever cancels it (the pool's Stop, or the
// requester's own gate): cancelling shuts the connection down, so a blocked receive
// ends at once. Owns the record when the record's `owned` is set (the record must then
// come from `new`). Winsock must already be started.
#pragma once
#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "download/transfer/body_sink.h"
#include "download/transfer/delta_memory.h"
#include "download/transfer/http_attempt.h"
#include "download/transfer/http_download_info.h"
#include "download/transfer/idle_connections.h"
#include "download/transfer/kept_part.h"
#include "download/transfer/thread_request.h"

namespace vmr {

class HttpDownload : public ThreadRequest, private AttemptListener {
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
  void SetBodyObserver(BodyObserver* observer) { m_attempt.SetBodyObserver(observer); }
  // Asks the host to keep the connection ("Connection: keep-alive"), takes a kept one
  // from `idle` when there is one and leaves it there after a body read whole;
  // optional, before Execute. Without it: one connection per file, closed after it.
  void ReuseConnections(std::shared_ptr<IdleConnections> idle) { m_attempt.ReuseConnections(std::move(idle)); }
  // The memory the requester's deltas share while they are applied; optional, before
  // Execute. Without it a delta transfer keeps to a budget of its own.
  void ShareDeltaMemory(std::shared_ptr<DeltaMemory> memory) { m_deltaMemory = std::move(memory); }
  // After Init: the bytes of a kept part the transfer will ask the rest for (0: none);
  // read only, whatever the transfer then does with the part.
  uint64_t KeptBytes() const { return m_kept.KeptBytes(); }

 private:
  // How one round (a response, then its body) ended.
  enum class RoundOutcome {
    kStored,
    kRetry,         // receive failure, status not 200, name too long, refused progress
    kStoreFailed,   // the file (or a pack entry) could not be stored
    kSizeFailed,    // not the size the catalog names, or beyond the size cap
    kDigestFailed,  // not the bytes the manifest names
    kMissing,       // 404, and the requester takes that as an answer
    kTooLarge,      // beyond the record's maxBodySize
  };

  bool Run(uint32_t threadId);
  bool OpenResponse();
  RoundOutcome SaveFile();
  void OnBodyBegin() override;
  bool OnBodyBytes(uint32_t bytes, DWORD bodyStart) override;
  bool FailBody(uint32_t error, int messageIndex);
  void Report(int messageIndex, uint32_t number);
  void NotifyFailure(const char* localName = nullptr);  // null: the name saving began with
  int Notify();
  bool DigestChecked() const;
  bool IsDelta() const;
  uint64_t DeltaMemoryNeed() const;
  void FallBackFromDelta(const char* reason);
  void PrepareKeptPart(const std::string& localPath, const std::string& dataDir, const std::string& packEntry);
  void StartOver(const char* why);

  HttpDownloadInfo* m_pInfo = nullptr;
  HttpDownloadNotify m_notify{};
  TransferTrace m_trace;
  HttpAttempt m_attempt{m_trace, *this};
  KeptPart m_kept;
  std::shared_ptr<DeltaMemory> m_deltaMemory;
  std::string m_storeError;  // why the last body could not be stored
  uint64_t m_resumeFrom = 0;  // this round asks for the kept body from here (0: whole)
  DWORD m_dwStartTick = 0;
  bool m_bReady = false;
  bool m_bRan = false;
  bool m_bFinalSent = false;
};

}  // namespace vmr
