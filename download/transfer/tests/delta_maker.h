// Test helper: deltas in the served form (download/manifest/delta_format.h), made with
// libzstd directly, segment by segment as the test names them.
#pragma once
#include <zstd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "download/manifest/delta_format.h"

namespace delta_test {

using Bytes = std::vector<uint8_t>;

// One segment of a delta: bytes [offset, offset + length) of the new content, against
// the window [refOffset, refOffset + refLength) of the older one.
struct Segment {
  size_t offset, length, refOffset, refLength;
};

// Per segment, the frame naming its window, then one zstd frame (content size and
// checksum on, long-distance matching) with that window as a raw prefix. Empty when
// libzstd refuses.
inline Bytes MakeDelta(const Bytes& older, const Bytes& newer, const std::vector<Segment>& segments) {
  ZSTD_CCtx* context = ZSTD_createCCtx();
  Bytes delta;
  for (const Segment& segment : segments) {
    uint8_t header[vmr::kDeltaReferenceFrameSize];
    vmr::EncodeDeltaReference({segment.refOffset, segment.refLength}, header);
    delta.insert(delta.end(), header, header + sizeof header);
    ZSTD_CCtx_reset(context, ZSTD_reset_session_only);
    ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, 3);
    ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1);
    ZSTD_CCtx_setParameter(context, ZSTD_c_contentSizeFlag, 1);
    ZSTD_CCtx_setParameter(context, ZSTD_c_enableLongDistanceMatching, 1);
    ZSTD_CCtx_setParameter(context, ZSTD_c_windowLog, 24);
    ZSTD_CCtx_refPrefix(context, older.data() + segment.refOffset, segment.refLength);
    Bytes frame(ZSTD_compressBound(segment.length));
    const size_t size =
        ZSTD_compress2(context, frame.data(), frame.size(), newer.data() + segment.offset, segment.length);
    if (ZSTD_isError(size)) {
      delta.clear();
      break;
    }
    delta.insert(delta.end(), frame.begin(), frame.begin() + ptrdiff_t(size));
  }
  ZSTD_freeCCtx(context);
  return delta;
}

// One segment: the whole new content against the whole older one.
inline Bytes MakeDelta(const Bytes& older, const Bytes& newer) {
  return MakeDelta(older, newer, {{0, newer.size(), 0, older.size()}});
}

}  // namespace delta_test
