// Deltas between two contents of one resource file: what a client that holds the older
// content fetches instead of the newer one, and rebuilds with libzstd's prefix decoder.
//
// Served body (download/manifest/delta_format.h): the new content in segments
// (tools/publish/delta_segments.h), each one zstd frame (content size and checksum set)
// compressed with its window of the old content as a raw prefix, long-distance matching
// on, window log DeltaWindowLog of the window and the segment, each after the skippable
// frame that names its window. Served name: <path>.<game>.<v>.<first 16 hex digits of the old
// content's SHA-256>.txd, beside the new file <path>.<game>.<v>.txf.
// Portable, no shared state; deterministic: the same inputs and level give the same
// bytes on any thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "download/manifest/sha256.h"

namespace publish {

// A pair is delta-encoded only when its larger content is below this size.
constexpr uint64_t kMaxDeltaPairSize = uint64_t(512) << 20;

// zstd level of the deltas unless the operator asks otherwise (see the README's figures).
constexpr int kDefaultDeltaLevel = 3;
constexpr int kMinDeltaLevel = 1;
constexpr int kMaxDeltaLevel = 19;

// Whether contents of these sizes may have a delta (the larger below kMaxDeltaPairSize).
bool DeltaPairFits(uint64_t oldSize, uint64_t newSize);

// The smallest zstd window log (at least 10) whose window spans a segment and its window
// of the old content.
int DeltaWindowLog(uint64_t referenceLength, uint64_t segmentLength);

// Whether a delta of `deltaSize` is worth serving beside a new file served in
// `newServedSize` bytes: it must be smaller than half of it.
bool DeltaPays(uint64_t deltaSize, uint64_t newServedSize);

std::string DeltaServedName(const std::string& relativePath, const std::string& game, int version,
                            const vmr::Sha256Digest& oldContentDigest);

enum class DeltaResult {
  kMade,
  kDoesNotPay,  // not smaller than half the new served size (or the pair does not fit)
  kFailed,      // libzstd refused (memory, parameters): `error` says why
};

// The delta from `oldContent` to `newContent` at zstd `level`, when it pays against
// `newServedSize`. The output buffer never exceeds what would pay.
DeltaResult MakeDelta(const std::vector<uint8_t>& oldContent, const std::vector<uint8_t>& newContent,
                      int level, uint64_t newServedSize, std::vector<uint8_t>& delta,
                      std::string& error);

}  // namespace publish
