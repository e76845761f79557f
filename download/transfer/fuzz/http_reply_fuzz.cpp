// Feeds arbitrary first receives to the response-head parser; every offset it
// returns must lie inside the bytes it was given.
#include <cstdint>
#include <cstdlib>

#include "download/transfer/http_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vmr::HttpHead head;
  if (vmr::ParseHttpHead(reinterpret_cast<const char*>(data), size, &head) != vmr::HeadStatus::kOk) return 0;
  if (head.hasBody && head.bodyOffset > size) abort();
  if (head.hasLocation && head.locationOffset + head.locationLength > size) abort();
  if (head.totalSize > vmr::kMaxAnnouncedSize || head.contentLength > vmr::kMaxAnnouncedSize) abort();
  return 0;
}
