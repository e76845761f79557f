// Where each segment of a delta finds its older bytes: the new content is cut into
// segments of kDeltaSegmentSize, and each is given one window of the older content of at
// most kDeltaReferenceWindow bytes, placed where most of the segment's content-defined
// anchors are found in the older content (so an insertion or a removal before it, which
// shifts everything after, is followed), with room on both sides. An older content that
// fits one window is every segment's window.
//
// Portable C++17, no shared state, deterministic.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "download/manifest/delta_format.h"

namespace publish {

constexpr uint64_t kDeltaSegmentSize = uint64_t(16) << 20;
constexpr uint64_t kDeltaReferenceWindow = uint64_t(32) << 20;
static_assert(kDeltaReferenceWindow <= vmr::kMaxDeltaReference, "a client refuses a larger window");
static_assert(kDeltaReferenceWindow + kDeltaSegmentSize <= (uint64_t(1) << vmr::kMaxDeltaWindowLog),
              "a client refuses a larger zstd window");

struct DeltaSegment {
  uint64_t offset = 0;  // in the new content
  uint64_t length = 0;
  vmr::DeltaReference reference;  // the window of the older content
};

std::vector<DeltaSegment> PlanDeltaSegments(const uint8_t* oldContent, size_t oldSize, const uint8_t* newContent,
                                            size_t newSize, uint64_t segmentSize = kDeltaSegmentSize,
                                            uint64_t window = kDeltaReferenceWindow);

}  // namespace publish
