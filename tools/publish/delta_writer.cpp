/*
 * Builds a delta body by compressing the new content segment by segment against windows of the old
 * content, and holds the rules for when such a body is worth having. MakeDelta checks the pair
 * first, then takes the plan from PlanDeltaSegments and appends a reference frame and a compressed
 * frame for each segment to one buffer. That buffer is only as large as a paying delta, so running
 * out of room is the answer "does not pay" rather than an error. One zstd context serves the
 * segments in turn, and `error` is filled only with kFailed.
 */
#include "tools/publish/delta_writer.h"

#include "common/install_layout.h"
#include "tools/publish/delta_segments.h"

#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <memory>

namespace publish {
namespace {

constexpr int kMinWindowLog = 10;  // zstd's smallest window (ZSTD_WINDOWLOG_MIN)

struct CompressContextFree {
  void operator()(ZSTD_CCtx* context) const { ZSTD_freeCCtx(context); }
};
using CompressContext = std::unique_ptr<ZSTD_CCtx, CompressContextFree>;

}  // namespace

bool DeltaPairFits(uint64_t oldSize, uint64_t newSize) {
  return std::max(oldSize, newSize) < kMaxDeltaPairSize;
}

// Rounds the span up to a power of two: a 32 MiB window and a 16 MiB segment span 48 MiB, 2^25 is
// too small, so the result is 26.
int DeltaWindowLog(uint64_t referenceLength, uint64_t segmentLength) {
  const uint64_t span = referenceLength + segmentLength;
  int log = kMinWindowLog;
  while (log < 63 && (uint64_t(1) << log) < span) ++log;
  return log;
}

// Halving the served size avoids doubling `deltaSize`, which could overflow, and the zero test
// keeps the subtraction from wrapping. A served size of 100 allows 49 bytes, 101 allows 50.
bool DeltaPays(uint64_t deltaSize, uint64_t newServedSize) {
  return newServedSize > 0 && deltaSize <= (newServedSize - 1) / 2;  // 2 x delta < served
}

std::string DeltaServedName(const std::string& relativePath, const std::string& game, int version,
                            const vmr::Sha256Digest& oldContentDigest) {
  std::string served = common::ServedName(relativePath, game, version);
  served.resize(served.size() - 4);  // ".txf"
  return served + "." + vmr::DigestHex(oldContentDigest).substr(0, 16) + ".txd";
}

namespace {

// Compresses one segment against its window into `out` (at most `room` bytes); `written`
// is what it took. kDoesNotPay: it does not fit the room.
DeltaResult CompressSegment(ZSTD_CCtx* cctx, const std::vector<uint8_t>& oldContent, const uint8_t* segment,
                            const DeltaSegment& plan, int level, uint8_t* out, size_t room, size_t& written,
                            std::string& error) {
  // Ends the previous segment's session so that parameters may be set again; the context itself is
  // kept.
  ZSTD_CCtx_reset(cctx, ZSTD_reset_session_only);
  const struct {
    ZSTD_cParameter parameter;
    int value;
  } settings[] = {
      {ZSTD_c_compressionLevel, level},
      {ZSTD_c_windowLog, DeltaWindowLog(plan.reference.length, plan.length)},
      {ZSTD_c_enableLongDistanceMatching, 1},
      {ZSTD_c_checksumFlag, 1},
      {ZSTD_c_contentSizeFlag, 1},
  };
  for (const auto& setting : settings) {
    size_t status = ZSTD_CCtx_setParameter(cctx, setting.parameter, setting.value);
    if (ZSTD_isError(status)) {
      error = std::string("delta parameters refused: ") + ZSTD_getErrorName(status);
      return DeltaResult::kFailed;
    }
  }
  const uint8_t* window = plan.reference.length == 0 ? nullptr : oldContent.data() + plan.reference.offset;
  size_t status = ZSTD_CCtx_setPledgedSrcSize(cctx, plan.length);
  // A prefix holds for one frame only, so it is given again for each segment. zstd refers to these
  // bytes without copying them: `oldContent` must stay unchanged until the compression returns.
  if (!ZSTD_isError(status)) status = ZSTD_CCtx_refPrefix(cctx, window, size_t(plan.reference.length));
  if (ZSTD_isError(status)) {
    error = std::string("delta prefix refused: ") + ZSTD_getErrorName(status);
    return DeltaResult::kFailed;
  }
  // Until it is tested, `written` may be an error code instead of a size; callers use it only
  // after kMade.
  written = ZSTD_compress2(cctx, out, room, segment, size_t(plan.length));
  if (!ZSTD_isError(written)) return DeltaResult::kMade;
  if (ZSTD_getErrorCode(written) == ZSTD_error_dstSize_tooSmall) return DeltaResult::kDoesNotPay;
  error = std::string("delta failed: ") + ZSTD_getErrorName(written);
  return DeltaResult::kFailed;
}

}  // namespace

DeltaResult MakeDelta(const std::vector<uint8_t>& oldContent, const std::vector<uint8_t>& newContent,
                      int level, uint64_t newServedSize, std::vector<uint8_t>& delta,
                      std::string& error) {
  delta.clear();
  if (!DeltaPairFits(oldContent.size(), newContent.size()) || newServedSize < 2 || newContent.empty())
    return DeltaResult::kDoesNotPay;
  CompressContext context(ZSTD_createCCtx());
  if (!context) {
    error = "no memory for a delta";
    return DeltaResult::kFailed;
  }
  // Room for exactly what pays: a larger delta stops with "destination too small".
  const size_t room = size_t((newServedSize - 1) / 2);
  delta.resize(room);
  size_t used = 0;
  DeltaResult result = DeltaResult::kMade;
  for (const DeltaSegment& plan :
       PlanDeltaSegments(oldContent.data(), oldContent.size(), newContent.data(), newContent.size())) {
    // `used` never passes `room`, since the header is checked here and the frame is limited to
    // what remains, so this subtraction cannot wrap.
    if (room - used < vmr::kDeltaReferenceFrameSize) {
      result = DeltaResult::kDoesNotPay;
      break;
    }
    uint8_t header[vmr::kDeltaReferenceFrameSize];
    vmr::EncodeDeltaReference(plan.reference, header);
    std::copy(header, header + sizeof header, delta.begin() + ptrdiff_t(used));
    used += sizeof header;
    size_t written = 0;
    result = CompressSegment(context.get(), oldContent, newContent.data() + plan.offset, plan, level,
                             delta.data() + used, room - used, written, error);
    if (result != DeltaResult::kMade) break;
    used += written;
  }
  if (result != DeltaResult::kMade) {
    // Drops the segments already written, so a caller never receives a partial delta.
    delta.clear();
    return result;
  }
  delta.resize(used);
  delta.shrink_to_fit();
  return DeltaResult::kMade;
}

}  // namespace publish
