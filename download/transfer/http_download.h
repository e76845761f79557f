// vmr::HttpDownload: moves one file from the resource host to the local disk with
// HTTP/1.0 GET on a socket of its own, holding the whole body in memory, then
// stores it (plain file, or a packed file unpacked below the data directory).
//
// Blocking; one thread at a time: the requester until it is queued, then the pool
// worker that runs Execute and destroys it (the pool's lock hands it over, so no
// field below needs a lock of its own). The callback runs on that thread (and in the
// destructor); only the cancel gate is shared, with the pool's Stop. Owns the record
// when the record's `owned` is set (the record must then come from `new`). Winsock
// must already be started.
#pragma once
#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <memory>

#include "common/win_socket.h"
#include "download/transfer/http_download_info.h"
#include "download/transfer/http_reply.h"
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
  // The whole transfer on the calling thread; true when the file is stored.
  bool Execute(uint32_t threadId) override;

 private:
  bool OpenResponse();
  bool InitSocket();
  bool AnalyzeURL();
  bool Connect();
  bool Request();
  bool ReadResponseHead(int received);
  bool SaveFile();
  bool WriteFile(char* errorText, size_t errorTextSize);
  void Report(int messageIndex, uint32_t number);
  int Notify();
  bool WaitReadable(int* socketError);
  int Receive(char* buffer, int size, int* socketError);
  void ReceiveFailure();
  void Trace(const char* format, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 2, 3)))
#endif
      ;

  HttpDownloadInfo* m_pInfo = nullptr;
  HttpDownloadNotify m_notify{};
  const char* bodyPtr = nullptr;
  std::unique_ptr<char[]> m_fileBuffer;
  std::unique_ptr<char[]> m_segmentBuffer;
  uint32_t nSegmentBuffLen = 0;
  uint32_t m_dwBytesToWrite = 0;
  uint32_t m_dwSegmentBytesToWritten = 0;
  common::ScopedSocket m_socket;
  std::unique_ptr<char[]> m_requestBuffer;  // kRequestBufferSize, allocated by Execute
  std::unique_ptr<char[]> m_receiveBuffer;  // kReceiveBufferSize + 1, allocated by Execute
  char url[kUrlSize] = {};
  char host[kUrlSize] = {};
  char requestPath[kUrlSize] = {};
  uint16_t port = 0;
  char m_urlPath[kUrlSize] = {};
  char localName[kLocalPathSize] = {};
  char localPathAtInit[kLocalPathSize] = {};
  uint32_t m_dwLocalPathCapacity = 0;  // the requester's room for localPath, from Init
  char m_tracePath[kLocalPathSize] = {};
  DWORD m_dwLastTraceTick = 0;
  DWORD m_dwStartTick = 0;
  uint32_t m_threadId = 0;
  bool m_bReady = false;
};

}  // namespace vmr
