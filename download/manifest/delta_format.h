// The served form of a delta body: the new content in segments, each one zstd frame made
// with one window of the older content as its raw prefix, and each preceded by a zstd
// skippable frame that names that window:
//
//   magic 0x184D2A5D (u32 LE), payload size 16 (u32 LE), offset (u64 LE), length (u64 LE)
//
// A client so holds one window of the older content and one segment's zstd window at a
// time, whatever the file's size. The limits below are what a client accepts; the
// publisher stays well inside them.
//
// Portable C++17, no system calls, no shared state.
#pragma once
#include <cstddef>
#include <cstdint>

namespace vmr {

constexpr uint32_t kDeltaReferenceMagic = 0x184D2A5D;
constexpr size_t kDeltaReferenceFrameSize = 24;
// The largest window of the older content one segment may name.
constexpr uint64_t kMaxDeltaReference = uint64_t(64) << 20;
// The largest zstd window a segment's frame may ask for (64 MiB).
constexpr int kMaxDeltaWindowLog = 26;

struct DeltaReference {
  uint64_t offset = 0;
  uint64_t length = 0;
};

void EncodeDeltaReference(const DeltaReference& reference, uint8_t (&frame)[kDeltaReferenceFrameSize]);
// False when the bytes are not a reference frame (another magic or payload size).
bool DecodeDeltaReference(const uint8_t* frame, DeltaReference& reference);

// What applying a delta holds at most, besides small buffers: one window of the older
// content and one zstd window (never more than the result itself).
uint64_t DeltaMemoryBound(uint64_t referenceSize, uint64_t resultSize);

}  // namespace vmr
