// The request record of one transfer and the notification block handed to the
// requester's callback. Plain data shared by the requester and the transfer.
#pragma once
#include <cstdint>

namespace vmr {

constexpr uint32_t HTTPDF_FLAG_NOTIFY = 0x02;  // `callback` is present and is called
// `expectedSize` (and for a packed body `expectedDataSize`) are checked: the catalog
// record of the file names them.
constexpr uint32_t HTTPDF_FLAG_CHECK_SIZES = 0x04;
// The served bytes must be `expectedSize` bytes whose SHA-256 is `expectedDigest`: the
// signed manifest names them. Judged once the body (and a pack's decoding) is whole,
// before anything is put in place.
constexpr uint32_t HTTPDF_FLAG_CHECK_DIGEST = 0x08;
// A 404 answer is final: no retry, no pivotal line, no network failure reported; the record
// keeps error 7 and httpStatus 404 for the requester to judge (a file a host may lack).
constexpr uint32_t HTTPDF_FLAG_MISSING_IS_FINAL = 0x10;
// The body is a delta (a plain body, with HTTPDF_FLAG_CHECK_DIGEST): the new content is
// rebuilt from the file now at localPath and must be `expectedDataSize` bytes whose
// SHA-256 is `expectedDataDigest` before it replaces that file. A delta that cannot be
// applied, whatever the reason, ends with error HTTPDF_ERR_DELTA and reports no network
// failure: the requester asks for the whole file instead.
constexpr uint32_t HTTPDF_FLAG_DELTA = 0x20;

// Notification kinds.
enum : uint32_t {
  HTTPDF_STATUS_PROGRESS = 2,
  HTTPDF_STATUS_COMPLETE = 3,
  HTTPDF_STATUS_FAILED = 4,
};

// Error codes of a transfer, stored in HttpDownloadInfo::error. There is no code 5.
enum : uint32_t {
  HTTPDF_ERR_NONE = 0,            // no error; reset at the start of every request attempt
  HTTPDF_ERR_SOCKET = 1,          // socket creation failed
  HTTPDF_ERR_URL = 2,             // URL malformed, not http, or a bare "/" path
  HTTPDF_ERR_CONNECT = 3,         // connection failed
  HTTPDF_ERR_SEND = 4,            // sending the request failed
  HTTPDF_ERR_RECEIVE = 6,         // no usable response head, receive error, early close
  HTTPDF_ERR_STATUS = 7,          // response status is not 200
  HTTPDF_ERR_PATH_TOO_LONG = 8,   // the local path does not fit localPathCapacity
  HTTPDF_ERR_ABORTED = 9,         // the requester's callback returned 0 (or the pool stopped)
  HTTPDF_ERR_INVALID = 10,        // Init refused the record
  HTTPDF_ERR_SIZE = 11,           // the body is not the size the catalog record names
  HTTPDF_ERR_FAULT = 12,          // an exception inside the transfer (a failed allocation, ...)
  HTTPDF_ERR_DIGEST = 13,         // the served bytes are not the size or SHA-256 the manifest names
  HTTPDF_ERR_TOO_LARGE = 14,      // the body is longer than the record's maxBodySize
  HTTPDF_ERR_DELTA = 15,          // the delta was not applied (with HTTPDF_FLAG_DELTA only)
};

struct HttpDownloadNotify;
typedef int (*HttpDownloadCallback)(void* context, HttpDownloadNotify* notify);
// Reports that a transfer failed for good (the requester's run restarts the update on
// it); `runTag` is the record's. At most once per transfer, on the transfer's thread,
// never after the transfer was cancelled.
// `kind`: a HostNetErrorKind (common/host_messages.h): the network failed, or a body was refused.
typedef void (*NetErrorHook)(void* context, uint32_t runTag, unsigned kind);

// Filled by the requester (in), written back by the transfer (out). Text fields are
// NUL-terminated; the requester refuses what does not fit rather than cut it.
struct HttpDownloadInfo {
  uint32_t flags;              // in: HTTPDF_FLAG_NOTIFY
  char url[260];               // in: absolute http:// URL
  // in: the file's path, whole (a path ending in a separator is refused by Init); for a
  // packed body, the path below dataDir of the one file the pack must hold
  char localPath[260];
  char tracePath[260];         // in: per-transfer trace log; empty: none
  uint32_t localPathCapacity;  // in/out: room for localPath; on error 8 the need
  uint32_t httpStatus;         // out: status of the last response (3 while redirected)
  uint64_t totalSize;          // out: announced size of the last response
  uint64_t received;           // out: body bytes held for storing
  uint32_t error;              // out: HTTPDF_ERR_* of the last failure
  uint32_t fileType;           // in: copied into every notification
  uint32_t requestTick;        // in: tick of the request, for the completion's elapsed time
  uint32_t compressed;         // in: non-zero: the body is a packed file
  uint32_t owned;              // in: non-zero: the transfer deletes this record
  void* callbackContext;       // in: first argument of `callback`
  uint32_t threadId;           // out: thread that ran the transfer (0: synchronous)
  HttpDownloadCallback callback;  // in: returns 0 to stop
  char dataDir[260];           // in: where a packed body's entries go (required when compressed)
  uint64_t expectedSize;       // in, with HTTPDF_FLAG_CHECK_SIZES: body bytes the host must serve
  uint64_t expectedDataSize;   // in, with HTTPDF_FLAG_CHECK_SIZES and compressed: the entries' bytes;
                               // with HTTPDF_FLAG_DELTA: the rebuilt content's
  uint32_t runTag;             // in: the manager run, handed to netErrorHook (0: none)
  NetErrorHook netErrorHook;   // in: hears of a failure for good; null: nobody does
  void* netErrorContext;       // in: first argument of `netErrorHook`
  uint8_t expectedDigest[32];  // in, with HTTPDF_FLAG_CHECK_DIGEST: SHA-256 of the served bytes
  // in, for a packed body: where the data folder lies and the step of the update
  // (vmr::DataFolderKind, vmr::UpdatePhase); an entry that would overwrite a file they
  // protect fails the pack. 0 and 0: a folder of its own, the catalog step.
  uint32_t dataFolderKind;
  uint32_t updatePhase;
  // in: non-zero: the most body bytes taken (a small file of known purpose). A longer
  // announced length is refused before any byte is stored, a body without one as soon
  // as it passes the cap: error HTTPDF_ERR_TOO_LARGE, final.
  uint64_t maxBodySize;
  // in: non-zero: the run's PrintLog switch is on, and trace lines go to tracePath.
  uint32_t printLog;
  // in, with HTTPDF_FLAG_DELTA: SHA-256 of the rebuilt content.
  uint8_t expectedDataDigest[32];
};

// One per transfer, filled in place before each callback. A transfer that ran ends with
// exactly one COMPLETE or one FAILED notification.
struct HttpDownloadNotify {
  uint32_t kind;            // HTTPDF_STATUS_*
  uint32_t httpStatus;      // progress: status of the response being received
  const char* url;          // final failure: URL last requested
  const char* localName;    // local file name once saving has begun
  uint64_t totalSize;       // progress: announced size
  uint32_t chunkBytes;      // progress: bytes added by this step
  uint64_t receivedBytes;   // body bytes received so far, over all attempts
  uint64_t answerBytes;     // progress: body bytes of the answer being received, this chunk included
  uint64_t contentLength;   // last Content-Length value
  uint32_t elapsedMs;       // progress: since the body began; complete: since requestTick
  uint32_t fileType;        // copy of the record's fileType
  uint32_t errorCode;       // final failure notification only
  uint32_t threadId;        // copy of the record's threadId
};

}  // namespace vmr
