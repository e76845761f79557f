/*
 * Compresses new content against old content with libzstd and keeps the result only when it is
 * smaller than half of what a client would otherwise fetch. MakeDelta checks the pair's sizes,
 * sets up a context and compresses into a buffer that is itself the size limit, so an unprofitable
 * delta stops early instead of being finished and measured.
 */
#include "tools/publish/delta_writer.h"

#include "common/install_layout.h"

#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <memory>

namespace publish {
namespace {

constexpr int kMinWindowLog = 10;  // zstd's smallest window (ZSTD_WINDOWLOG_MIN)

// Lets the unique_ptr free the context on every early return of MakeDelta.
struct CompressContextFree {
  void operator()(ZSTD_CCtx* context) const { ZSTD_freeCCtx(context); }
};
using CompressContext = std::unique_ptr<ZSTD_CCtx, CompressContextFree>;

}  // namespace

bool DeltaPairFits(uint64_t oldSize, uint64_t newSize) {
  // The strict comparison keeps the larger size below 2^29, so its highest bit is at most 28 and
  // the window log at most 29.
  return std::max(oldSize, newSize) < kMaxDeltaPairSize;
}

int DeltaWindowLog(uint64_t oldSize, uint64_t newSize) {
  // For a larger size of 1000000 the highest set bit is 19, which gives 20, a window of 1048576
  // bytes. Two empty contents leave highBit at -1, and the minimum of 10 applies.
  uint64_t larger = std::max(oldSize, newSize);
  int highBit = -1;
  while (larger) {
    ++highBit;
    larger >>= 1;
  }
  return std::max(kMinWindowLog, highBit + 1);
}

bool DeltaPays(uint64_t deltaSize, uint64_t newServedSize) {
  // Halving the served size avoids the overflow that doubling the delta could cause, and the first
  // test keeps 0 - 1 from wrapping. Served sizes of 101 and 100 allow deltas of up to 50 and 49
  // bytes.
  return newServedSize > 0 && deltaSize <= (newServedSize - 1) / 2;  // 2 x delta < served
}

std::string DeltaServedName(const std::string& relativePath, const std::string& game, int version,
                            const vmr::Sha256Digest& oldContentDigest) {
  std::string served = common::ServedName(relativePath, game, version);
  served.resize(served.size() - 4);  // ".txf"
  // The digest part keeps deltas from different older contents to the same new version under
  // separate names.
  return served + "." + vmr::DigestHex(oldContentDigest).substr(0, 16) + ".txd";
}

DeltaResult MakeDelta(const std::vector<uint8_t>& oldContent, const std::vector<uint8_t>& newContent,
                      int level, uint64_t newServedSize, std::vector<uint8_t>& delta,
                      std::string& error) {
  delta.clear();
  // The test on newServedSize also protects the subtraction further down, where 0 - 1 would wrap
  // to a huge buffer.
  if (!DeltaPairFits(oldContent.size(), newContent.size()) || newServedSize < 2)
    return DeltaResult::kDoesNotPay;
  CompressContext context(ZSTD_createCCtx());
  if (!context) {
    error = "no memory for a delta";
    return DeltaResult::kFailed;
  }
  ZSTD_CCtx* cctx = context.get();
  const struct {
    ZSTD_cParameter parameter;
    int value;
  } settings[] = {
      {ZSTD_c_compressionLevel, level},
      {ZSTD_c_windowLog, DeltaWindowLog(oldContent.size(), newContent.size())},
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
  size_t status = ZSTD_CCtx_setPledgedSrcSize(cctx, newContent.size());
  // libzstd refers to the prefix without copying it, so oldContent must stay unchanged until
  // ZSTD_compress2 returns. The prefix serves that one frame only.
  if (!ZSTD_isError(status)) status = ZSTD_CCtx_refPrefix(cctx, oldContent.data(), oldContent.size());
  if (ZSTD_isError(status)) {
    error = std::string("delta prefix refused: ") + ZSTD_getErrorName(status);
    return DeltaResult::kFailed;
  }
  // Room for exactly what pays: a larger frame stops with "destination too small".
  const size_t room = size_t((newServedSize - 1) / 2);
  delta.resize(room);
  size_t written = ZSTD_compress2(cctx, delta.data(), delta.size(), newContent.data(), newContent.size());
  if (ZSTD_isError(written)) {
    delta.clear();
    // Running out of room is the expected sign of a delta that does not pay, so it is no failure
    // and error stays unset.
    if (ZSTD_getErrorCode(written) == ZSTD_error_dstSize_tooSmall) return DeltaResult::kDoesNotPay;
    error = std::string("delta failed: ") + ZSTD_getErrorName(written);
    return DeltaResult::kFailed;
  }
  delta.resize(written);
  // Without this the vector could keep its full room, up to half the served size, for a small
  // delta.
  delta.shrink_to_fit();
  return DeltaResult::kMade;
}

}  // namespace publish
